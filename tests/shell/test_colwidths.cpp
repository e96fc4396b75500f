// Column widths kept per grid key; help topics.
#include "../support/fixture.h"
#include "common/colwidths.h"
#include "platform/stringgrid.h"

#include <QDir>

namespace {

using ColWidths = ProgramFixture;

TEST_F(ColWidths, SaveThenLoad)
{
    plat::StringGrid g;
    g.setColCount(5);
    const int widths[] = {40, 120, 0, 75, 90};
    // The width at index 0 differs from the 60 used for the second grid below, so the later check
    // can tell a column that was skipped from one that was restored.
    for (int i = 0; i < 5; ++i)
        g.setColWidth(i, widths[i]);
    SaveColWidths(&g, "mygrid");
    EXPECT_EQ(db().scalar("select w1 from colconfig where billtype='mygrid'").toInt(), 120);
    EXPECT_EQ(db().scalar("select w4 from colconfig where billtype='mygrid'").toInt(), 90);
    // Field wN holds the width of column N. Five columns end at index 4, so w5 has no column
    // behind it and is stored as 0.
    EXPECT_EQ(db().scalar("select w5 from colconfig where billtype='mygrid'").toInt(), 0);

    plat::StringGrid h;
    h.setColCount(5);
    for (int i = 0; i < 5; ++i)
        h.setColWidth(i, 60);
    LoadColWidths(&h, "MYGRID");  // keys ignore letter case
    EXPECT_EQ(h.colWidth(0), 60); // the row-number column is never stored
    EXPECT_EQ(h.colWidth(1), 120);
    EXPECT_EQ(h.colWidth(2), 0); // hidden by the user, stays hidden
    EXPECT_EQ(h.colWidth(3), 75);

    // saving again edits the same row
    h.setColWidth(1, 33);
    SaveColWidths(&h, "mygrid");
    EXPECT_EQ(db().scalar("select count(*) from colconfig where billtype='mygrid'").toInt(), 1);
    EXPECT_EQ(db().scalar("select w1 from colconfig where billtype='mygrid'").toInt(), 33);
}

// A key without a row must leave the grid alone. Treating missing widths as 0 would hide both
// columns, since 0 means hidden.
TEST_F(ColWidths, KeyWithoutRowKeepsTheDesignedWidths)
{
    plat::StringGrid g;
    g.setColCount(3);
    g.setColWidth(1, 111);
    g.setColWidth(2, 222);
    LoadColWidths(&g, "nosuchkey");
    EXPECT_EQ(g.colWidth(1), 111);
    EXPECT_EQ(g.colWidth(2), 222);
}

TEST_F(ColWidths, DeliveredKeyShowsItsColumns)
{
    plat::StringGrid g;
    g.setColCount(8);
    LoadColWidths(&g, "buybill");
    for (int i = 1; i <= 6; ++i)
        EXPECT_GT(g.colWidth(i), 0) << i;
    EXPECT_EQ(g.colWidth(7), 0); // hidden by design
}

TEST_F(ColWidths, HelpTopicOpensOnlyWithAHelpFolder)
{
    ShowHelpTopic("软件介绍");
    EXPECT_TRUE(hooks.opened.empty());
    QDir().mkpath(path("help"));
    // The same call now opens one file, its path built from the help folder, the topic and ".htm".
    ShowHelpTopic("软件介绍");
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], path("help/软件介绍.htm"));
}

} // namespace
