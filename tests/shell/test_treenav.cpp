// Walking a master tree: where "up" leads, and one level's facts summed per
// child over the whole subtree below it.
#include "../support/fixture.h"
#include "common/treenav.h"
#include "platform/stringgrid.h"

namespace {

// Each level adds five characters to the id, so 000010000100001 lies under 0000100001, which lies
// under 00001. The one deleted row, 0000100002, still has a live child with stock, so the tests
// can tell lookups that refuse deleted nodes from sums that keep them.
class TreeNav : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        for (const char* row :
             {"'00001', '00000', 0", "'0000100001', '00001', 0", "'000010000100001', '0000100001', 0",
              "'0000100002', '00001', 1", "'000010000200001', '0000100002', 0", "'00002', '00000', 0"})
            db().exec(QStringLiteral("insert into b_ptype(typeid, parid, deleted) values(%1)").arg(QLatin1String(row)));
        // Stock two levels down counts for its first-level folder.
        for (const char* row : {"'K1', '000010000100001', 2, 20", "'K2', '000010000100001', 3, 30",
                                "'K1', '000010000200001', 5, 50", "'K1', '00002', 7, 70"})
            db().exec(QStringLiteral("insert into goodsstocks(ktypeid, ptypeid, qty, total) values(%1)")
                          .arg(QLatin1String(row)));
    }
    plat::StringGrid grid;
    // Declared after grid, whose address it takes: members are destroyed in reverse order, so the
    // pointer stays valid as long as nav lives.
    TreeNavigator nav{QStringLiteral("b_ptype"), QStringLiteral("p"), &grid, {1, 2, 3, 4}};
};

TEST_F(TreeNav, UpLeadsToTheFolderAboveOrSaysWhyNot)
{
    EXPECT_EQ(nav.up("00000").kind, TreeNavigator::Up::Top);
    const TreeNavigator::UpStep up = nav.up("000010000100001");
    EXPECT_EQ(up.kind, TreeNavigator::Up::Folder);
    EXPECT_EQ(up.folder, "0000100001");
    EXPECT_EQ(nav.up("0000100002").kind, TreeNavigator::Up::Gone); // deleted
    EXPECT_EQ(nav.up("0000900009").kind, TreeNavigator::Up::Gone);
    EXPECT_EQ(nav.node("0000100002")->typeId, "0000100002"); // deleted rows are still found
    EXPECT_FALSE(nav.node("0000900009"));
    EXPECT_EQ(nav.pathText("0000100001"), "当前路径：\\全部商品\\\\\\");
}

TEST_F(TreeNav, ChildSumsGroupTheSubtreeByChildAndFurtherColumns)
{
    auto sums = [&](const QString& node, const plat::Sql& where, const QStringList& also) {
        QStringList out;
        const plat::Sql sql = TreeNavigator::childSums(
            node,
            {QStringLiteral("goodsstocks"), QStringLiteral("ptypeid"), where, {QStringLiteral("sum(qty) as q")}, also});
        // Text and bound values are passed separately, so the ordering can be appended without
        // touching the parameters; without it the database could return the rows in another order.
        // Further columns come between child id and sum, which moves the sum from column 1 to
        // column 2.
        for (const plat::Row r : db().query(sql.text() + QStringLiteral(" order by 1, 2"), sql.values()))
            out << r.str(0) + QLatin1Char(' ') + r.str(1) + (also.isEmpty() ? QString() : QLatin1Char(' ') + r.str(2));
        return out;
    };
    // 00001 gets 2 + 3 + 5 = 10 from the stock two levels down; 00002 holds its 7 itself.
    EXPECT_EQ(sums("00000", {}, {}), QStringList({"00001 10", "00002 7"}));
    // The deleted child 0000100002 still reports the 5 stocked beneath it.
    EXPECT_EQ(sums("00001", {}, {}), QStringList({"0000100001 5", "0000100002 5"}));
    // The condition applies before summing: the 3 in K2 drop out and 2 remain.
    EXPECT_EQ(sums("00001", plat::Sql("ktypeid=?", {"K1"}), {}), QStringList({"0000100001 2", "0000100002 5"}));
    EXPECT_EQ(sums("00001", {}, {QStringLiteral("ktypeid")}),
              QStringList({"0000100001 K1 2", "0000100001 K2 3", "0000100002 K1 5"}));
}

} // namespace
