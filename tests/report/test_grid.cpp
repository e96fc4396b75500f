// Page grid operations and the cell kind registry.

#include "report/cells/qelformats.h"
#include "report/common/qelerror.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

// Swaps in a fixed text measurer, so that row heights in these tests don't depend on the fonts
// installed.
class Grid : public ::testing::Test {
protected:
    // SetQelMeasurer returns the measurer it replaces. It is kept here and put back in TearDown,
    // so that tests running later in the same process get the real one.
    void SetUp() override { previous = SetQelMeasurer(std::make_shared<TQelFixedMeasurer>()); }
    void TearDown() override { SetQelMeasurer(previous); }
    std::shared_ptr<TQelTextMeasurer> previous;
};

TEST_F(Grid, NewTableAndInsertingRows)
{
    TQelReport page;
    page.SetMargins(200, 200, 200, 200);
    page.NewTable(7, 3);
    ASSERT_EQ(page.Rows.size(), 3);
    const qint32 printable = page.PageWidth - page.MarginPixels[0] - page.MarginPixels[2];
    // Each of the seven columns gets the same rounded width, so the table can miss the printable
    // width by up to 3 pixels (7 times at most half a pixel). The remainder isn't given to a last
    // column.
    const qint32 w = qint32(std::nearbyint(double(printable) / 7));
    for (int r = 0; r < 3; ++r) {
        const TQelReportLine* line = page.Rows.at(r);
        ASSERT_EQ(line->Cells.size(), 7);
        EXPECT_EQ(line->Cells.first()->CellLeft, page.MarginPixels[0]);
        for (const TQelReportCell* c : line->Cells)
            EXPECT_EQ(c->CellWidth, w);
        // Row tops form a chain: the first row starts at the top margin, and each later one starts
        // where the row above ends.
        EXPECT_EQ(line->Top,
                  r == 0 ? page.MarginPixels[1] : page.Rows.at(r - 1)->Top + page.Rows.at(r - 1)->GetHeight());
    }

    TQelReport big;
    big.NewTable(2, 400);
    big.CellAt(300, 0)->SetText(QStringLiteral("x"));
    // The new row goes in before row 300: the "x" typed there moves to row 301, and LineIndex has
    // to follow the shift.
    big.InsertLine(300);
    EXPECT_EQ(big.Rows.size(), 401);
    EXPECT_TRUE(big.CellAt(300, 0)->GetText().isEmpty());
    EXPECT_EQ(big.CellAt(301, 0)->GetText(), QStringLiteral("x"));
    EXPECT_EQ(big.Rows.at(301)->LineIndex, 301);
    // 401 is one past the last row (0 to 400). Such an index is ignored, not taken as a request to
    // append.
    big.InsertLine(401);
    EXPECT_EQ(big.Rows.size(), 401);
}

TEST_F(Grid, MergingCells)
{
    TQelReport page;
    page.NewTable(4, 3);
    // Spans with different left edges: none, nothing changes.
    EXPECT_EQ(page.MergeCells({page.CellAt(0, 0), page.CellAt(0, 1), page.CellAt(1, 1), page.CellAt(1, 2)}), nullptr);
    // The refusal has to come before any cells are joined, so both rows still hold their four
    // cells.
    EXPECT_EQ(page.Rows.at(0)->Cells.size(), 4);
    EXPECT_EQ(page.Rows.at(1)->Cells.size(), 4);

    // A 2 x 2 square: one master twice as wide, the lower joined cell merged into it.
    const qint32 w = page.CellAt(0, 0)->CellWidth;
    page.CellAt(1, 1)->SetText(QStringLiteral("b"));
    TQelReportCell* master =
        page.MergeCells({page.CellAt(0, 0), page.CellAt(0, 1), page.CellAt(1, 0), page.CellAt(1, 1)});
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master, page.CellAt(0, 0));
    EXPECT_EQ(master->CellWidth, 2 * w);
    // The merge works in two steps. Within each row the two cells become one, leaving three in the
    // row; then the lower joined cell stays in its own row and points to the upper one through
    // Master.
    EXPECT_EQ(page.Rows.at(0)->Cells.size(), 3);
    ASSERT_EQ(master->Merged.size(), 1);
    EXPECT_EQ(master->Merged.first(), page.CellAt(1, 0));
    EXPECT_EQ(page.CellAt(1, 0)->CellWidth, 2 * w);
    EXPECT_EQ(page.CellAt(1, 0)->Master, master);

    // Deleting the master's row releases the merged cell.
    TQelReportCell* lower = page.CellAt(1, 0);
    // Both ends of the range are row indexes and inclusive, so (0, 0) deletes one row. `lower`
    // stays a valid pointer because its row survives, moving up to index 0 and to the top margin.
    page.DeleteLines(0, 0);
    EXPECT_EQ(lower->Master, nullptr);
    EXPECT_EQ(page.Rows.size(), 2);
    EXPECT_EQ(page.Rows.first()->Top, page.MarginPixels[1]);
}

TEST_F(Grid, CopyingRowsKeepsMerges)
{
    TQelReport page;
    page.NewTable(2, 4);
    // The merge covers rows 0 to 2 of column 0; row 3 stays outside it.
    TQelReportCell* master = page.MergeCells({page.CellAt(0, 0), page.CellAt(1, 0), page.CellAt(2, 0)});
    ASSERT_NE(master, nullptr);
    master->SetText(QStringLiteral("m"));
    // One copied row with a master spanning three rows: the copy joins the source's merge.
    page.CopyLinesBefore(0, 0);
    // The copy is placed above its source, so the master now sits in row 1 while the copy in row 0
    // refers down to it.
    ASSERT_EQ(page.Rows.size(), 5);
    TQelReportCell* copy = page.CellAt(0, 0);
    EXPECT_EQ(copy->Master, master);
    EXPECT_TRUE(master->Merged.contains(copy));
    EXPECT_EQ(master->GetText(), QStringLiteral("m"));

    // Copying the whole merge: the copies merge into the master's copy.
    TQelReport second;
    second.NewTable(2, 3);
    TQelReportCell* m2 = second.MergeCells({second.CellAt(0, 0), second.CellAt(1, 0)});
    second.CellAt(2, 1)->SetText(QStringLiteral("z"));
    // The copies take rows 0 and 1, the original merge moves to rows 2 and 3, and "z" to row 4.
    second.CopyLinesBefore(0, 1);
    ASSERT_EQ(second.Rows.size(), 5);
    EXPECT_EQ(second.CellAt(1, 0)->Master, second.CellAt(0, 0));
    // The original merge must not gain the copied cells: they belong to the new master in row 0.
    EXPECT_EQ(m2->Merged.size(), 1);
    EXPECT_EQ(second.CellAt(3, 0)->Master, m2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(second.Rows.at(i)->LineIndex, i);

    // Rows 3 (the lower part of the merge) and 4 ("z") are copied to rows 5 and 6.
    second.CopyLinesAfter(3, 4);
    ASSERT_EQ(second.Rows.size(), 7);
    EXPECT_EQ(second.CellAt(6, 1)->GetText(), QStringLiteral("z"));
    EXPECT_EQ(second.CellAt(5, 0)->Master, m2); // the master stays outside the copied rows
}

TEST_F(Grid, CellsInARectangleAndCellCopies)
{
    TQelReport page;
    page.NewTable(3, 2);
    // The list starts with a cell in it to show that GetCellsInRect empties it even when it finds
    // nothing.
    QList<TQelReportCell*> list{page.CellAt(0, 0)};
    page.GetCellsInRect(list, {0, 0, 3, 1}, false); // bottom-right cell missing
    EXPECT_TRUE(list.isEmpty());
    // The rectangle is left column, top row, right column, bottom row, all inclusive: columns 1
    // and 2 of rows 0 and 1. The cells come back row by row.
    page.GetCellsInRect(list, {1, 0, 2, 1}, false);
    EXPECT_EQ(list,
              (QList<TQelReportCell*>{page.CellAt(0, 1), page.CellAt(0, 2), page.CellAt(1, 1), page.CellAt(1, 2)}));

    // A range's rectangle runs from its top-left cell to its bottom-right one.
    page.CellAt(0, 1)->Borders[sdLeft].Width = 3;
    page.CellAt(1, 2)->Borders[sdBottom].Width = 2;
    // The border widths were changed directly on the cells, so the layout is recalculated before
    // rectangles are read.
    page.RecalcLines();
    for (int kind : {0, 1, 2}) {
        const TQelRect a = page.CellAt(0, 1)->GetRect(kind), b = page.CellAt(1, 2)->GetRect(kind);
        EXPECT_EQ(page.GetRangeRect({1, 0, 2, 1}, kind), (TQelRect{a.Left, a.Top, b.Right, b.Bottom})) << kind;
    }
    // Guards the loop above: with these border widths kinds 1 and 2 really differ, so a range that
    // ignored `kind` could not pass.
    EXPECT_NE(page.GetRangeRect({1, 0, 2, 1}, 1), page.GetRangeRect({1, 0, 2, 1}, 2));
    EXPECT_EQ(page.GetRangeBounds({1, 0, 2, 1}), page.GetRangeRect({1, 0, 2, 1}, 0));
    // A range reaching past the table gives an empty rectangle; it isn't clipped to the cells that
    // exist.
    EXPECT_EQ(page.GetRangeBounds({1, 0, 3, 1}), TQelRect{}); // no cell 3
    EXPECT_EQ(page.GetRangeRect({0, 0, 0, 2}, 2), TQelRect{}); // no row 2

    page.CellAt(0, 1)->SetText(QStringLiteral("a"));
    QList<TQelReportCell*> made;
    // The copy goes in right after its source and widens that row alone from three cells to four.
    // `made` receives the new cell.
    page.InsertCellCopies({page.CellAt(0, 1)}, &made, false);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(page.CellAt(0, 2), made.first());
    EXPECT_EQ(made.first()->GetText(), QStringLiteral("a"));
    EXPECT_EQ(page.Rows.first()->Cells.size(), 4);

    QList<TQelReportCell*> doomed{page.CellAt(1, 0), page.CellAt(1, 1), page.CellAt(1, 2)};
    // Deleting all three cells of row 1 removes the row too. The list is emptied, so the caller
    // isn't left holding pointers to deleted cells.
    page.DeleteCells(doomed);
    EXPECT_TRUE(doomed.isEmpty());
    ASSERT_EQ(page.Rows.size(), 1);

    QList<TQelReportLine*> out;
    // ExtractLines takes the rows off the page into `out`; AppendLines puts them back and empties
    // the list.
    page.ExtractLines(0, 0, out);
    EXPECT_TRUE(page.Rows.isEmpty());
    page.AppendLines(out);
    EXPECT_EQ(page.Rows.size(), 1);
    EXPECT_TRUE(out.isEmpty());
}

// Pages joined side by side: every row edge of either page is a row edge of
// the joined page; a row cut by the other page's edges keeps its cells whole.
TEST_F(Grid, AppendColumnJoinsPagesByRowEdges)
{
    // Gives every row the same fixed height, so that the row edges the joins below depend on are
    // known.
    const auto table = [](TQelReport& page, int cols, int rows, int height) {
        page.NewTable(cols, rows);
        for (TQelReportLine* row : std::as_const(page.Rows))
            row->FixedHeight = height;
        page.RecalcLines();
    };
    {
        TQelReport left, right;
        table(left, 2, 2, 60);
        table(right, 3, 2, 60);
        right.CellAt(1, 0)->SetText(QStringLiteral("r"));
        // Both pages have row edges at 60 and 120, so rows pair up one to one and each holds 2 + 3
        // cells. Column 0 of the right page becomes column 2.
        left.AppendColumn(right);
        ASSERT_EQ(left.Rows.size(), 2);
        EXPECT_EQ(left.Rows.at(0)->Cells.size(), 5);
        EXPECT_EQ(left.CellAt(1, 2)->GetText(), QStringLiteral("r"));
        // The moved cells are shifted to start where the left table ends.
        EXPECT_EQ(left.CellAt(1, 2)->CellLeft, left.CellAt(1, 1)->CellLeft + left.CellAt(1, 1)->CellWidth);
        EXPECT_TRUE(right.Rows.isEmpty());
    }
    {
        // Rows of 60 beside rows of 30: four rows of 30; each row of the left
        // page spans two of them.
        TQelReport left, right;
        table(left, 2, 2, 60);
        table(right, 3, 4, 30);
        left.CellAt(1, 0)->SetText(QStringLiteral("l"));
        // Left edges at 60 and 120 and right edges at 30, 60, 90 and 120 combine into four rows.
        // The left page's second row starts at 60, so "l" ends up in row 2.
        left.AppendColumn(right);
        ASSERT_EQ(left.Rows.size(), 4);
        for (const TQelReportLine* row : std::as_const(left.Rows))
            EXPECT_EQ(row->GetHeight(), 30);
        EXPECT_EQ(left.Rows.at(0)->Cells.size(), 5);
        EXPECT_EQ(left.Rows.at(2)->Cells.size(), 5);
        EXPECT_EQ(left.CellAt(2, 0)->GetText(), QStringLiteral("l"));
        // A left cell is kept whole across two rows by a cell in the lower one merged into it; the
        // right page's rows aren't cut and need no merge.
        ASSERT_EQ(left.CellAt(0, 0)->Merged.size(), 1);
        EXPECT_EQ(left.CellAt(0, 0)->Merged.first()->Line, left.Rows.at(1));
        EXPECT_EQ(left.CellAt(2, 0)->Merged.size(), 1);
        EXPECT_TRUE(left.CellAt(0, 2)->Merged.isEmpty());
        EXPECT_EQ(left.CellAt(3, 2)->Line, left.Rows.at(3));
    }
    {
        // A longer page beside a shorter one: its rows go on below.
        TQelReport left, right;
        table(left, 2, 1, 30);
        table(right, 1, 3, 30);
        // Edges at 30, 60 and 90 give three rows. Below the left page's single row, one filler
        // stands for both of its columns.
        left.AppendColumn(right);
        ASSERT_EQ(left.Rows.size(), 3);
        EXPECT_EQ(left.Rows.at(2)->Cells.size(), 2); // a filler in the left page's place, the right page's cell
    }
}

TEST(CellKinds, CaptionsAndFormats)
{
    TQELFormatManager& m = QelFormatManager();
    QStringList names;
    m.GetNames(&names);
    ASSERT_EQ(names.size(), 9);
    EXPECT_EQ(names.first(), u8("图表对象"));
    EXPECT_EQ(names.last(), u8("子报表"));
    // A null list must be accepted; the call passes if it returns.
    m.GetNames(nullptr);

    QStringList formats, examples;
    // The two lists run in parallel: examples.at(i) describes formats.at(i).
    m.GetFormats(u8("数值"), formats, examples);
    EXPECT_EQ(formats,
              (QStringList{u8("无"), u8("0.00"), u8(",0.00"), u8(",0.000"), u8("#.##"), u8(",#.##"), u8(",0.##")}));
    ASSERT_EQ(examples.size(), 7);
    EXPECT_EQ(examples.at(0), QStringLiteral("None"));
    EXPECT_EQ(examples.at(1), u8("12.10/总是固定两位小数点，有利于对齐。"));
    // The same lists are passed again and end with one entry each, so GetFormats replaces their
    // contents and doesn't add to them.
    m.GetFormats(u8("常规"), formats, examples);
    EXPECT_EQ(formats, QStringList{u8("无")});
    EXPECT_EQ(examples, QStringList{QStringLiteral("None")});
    EXPECT_EQ(m.FindByCaption(u8("rich文本")), m.FindByCaption(u8("Rich文本")));
    // Needed beside the comparison above, which two null results would also satisfy.
    ASSERT_NE(m.FindByCaption(u8("rich文本")), nullptr);
    EXPECT_EQ(m.FindByCaption(u8("没有")), nullptr);
    // An unknown caption is null from FindByCaption but an exception from GetFormats and
    // ItemByCaption.
    EXPECT_THROW(m.GetFormats(u8("没有"), formats, examples), EQelError);
    EXPECT_THROW(m.ItemByCaption(u8("没有")), EQelError);
    // FormatsOf returns a pointer to the list inside the registered item, not to a copy. A class
    // that isn't a cell kind gives null.
    EXPECT_EQ(m.FormatsOf(TQelReportCell::StaticClass()), &m.ItemByCaption(u8("常规")).Formats);
    EXPECT_EQ(m.FormatsOf(TQelReport::StaticClass()), nullptr);
}

} // namespace
