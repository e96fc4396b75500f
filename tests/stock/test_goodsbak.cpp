// Stock snapshots: the list creates, deletes and opens them; the view
// browses one snapshot over the goods tree.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "common/querywindows.h"
#include "masterdata/treegrid.h"
#include "platform/stringgrid.h"
#include "shell/mainfrm.h"
#include "stock/goodsbakfrm.h"
#include "stock/register.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>

namespace {

// Checks stock snapshots on a small goods tree with known stock. Taking a snapshot writes one
// header to goodsbakindex and copies the goodsstocks rows to goodsbakdetail; the list window then
// shows, deletes or opens the headers, and the view sums the copied rows over the goods tree.
// Message and input boxes are scripted with hooks.expect before the action that raises them, and
// hooks.verify confirms them afterwards. The helpers turn grid rows into joined strings, so that a
// whole grid is compared at once.
class GoodsBak : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->LoadSysData();
        // Stored with each snapshot as its user and shown in the list, where the tests expect 张三.
        MainFrm->CurrentUserName = "张三";
        // 文具 is a group with two goods below it, while 纸 is a single item on the top level. So the
        // view has both a row to drill into and one without children.
        goods("00001", "00000", 2, "文具");
        goods("0000100001", "00001", 0, "钢笔");
        goods("0000100002", "00001", 0, "铅笔");
        goods("00002", "00000", 0, "纸");
        db().exec("update b_ptype set sonsum=3, soncount=3 where typeid='00000'");
        // Three rows, so each full snapshot has three detail rows. 钢笔 lies in two warehouses and
        // sums to 5 pieces worth 22, a price of 22 / 5 = 4.4; 铅笔 has no stock; 纸 is negative, at
        // -3 / -1 = 3.
        stock("00001", "0000100001", 2, 10);
        stock("00002", "0000100001", 3, 12);
        stock("00002", "00002", -1, -3);
    }
    void goods(const QString& id, const QString& par, int sonsum, const QString& name)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, deleted) "
                  "values(?,?,?,?,?,?,0)",
                  {id, par, sonsum, sonsum, id, name});
    }
    void stock(const QString& k, const QString& p, double q, double total)
    {
        // The price is derived from the value, so 10 for 2 pieces gives 5. A quantity of 0 gets
        // the price 0 and avoids the division.
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, q == 0 ? 0.0 : total / q, total});
    }
    void create(TGoodsstockBakSelectFrm& f, std::optional<QString> comment)
    {
        // The boxes are expected in the order they appear: first the input for the comment, then
        // the notice. A comment of nullopt stands for a cancelled input box, which still leads to
        // a snapshot.
        hooks.expect(plat::ui::Expect::input("请输入库存备份的备注说明(可选项)", comment));
        hooks.expect(plat::ui::Expect::notice("库存备份成功！"));
        f.CreateBak();
        EXPECT_TRUE(hooks.verify());
    }
    static QStringList listed(const TGoodsstockBakSelectFrm& f)
    {
        QStringList out;
        // Starts below the header row. An empty list keeps one blank body row, which comes out as
        // two bare separators. The backup time in column 1 is left out.
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << QStringList{f.sg->cell(0, r), f.sg->cell(2, r), f.sg->cell(3, r)}.join('|');
        return out;
    }
    // Columns 0, 2, 10, 11, 12 of the body rows.
    static QStringList rows(const TGoodsstockBakFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            QStringList cells;
            for (int c : {0, 2, 10, 11, 12})
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
};

TEST_F(GoodsBak, CreateListsAndDeleteSnapshots)
{
    TGoodsstockBakSelectFrm f;
    EXPECT_EQ(f.sg->cell(1, 0), "备份时间");
    EXPECT_EQ(f.sg->colWidth(4), 0);
    EXPECT_EQ(listed(f), QStringList({"||"}));
    create(f, QString("月底"));
    create(f, std::nullopt); // a cancelled input box: an empty comment
    EXPECT_EQ(listed(f), QStringList({"1|月底|张三", "2||张三"}));
    // Two snapshots of three stock rows each.
    EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail").toInt(), 6);

    // A blank row deletes nothing and says nothing.
    f.sg->setRowCount(4);
    // Rows 1 and 2 hold the snapshots, so row 3 is the blank one just added.
    SelectBodyRow(f.sg, 3);
    // The two creations have already recorded messages, so the count is compared with this value
    // and not with zero.
    const size_t shown = hooks.messages.size();
    f.DeleteBak();
    EXPECT_EQ(hooks.messages.size(), shown);
    EXPECT_EQ(db().scalar("select count(*) from goodsbakindex").toInt(), 2);

    // Row 1 is deleted both times, as the list moves up after the first deletion. The detail rows
    // must go with their header: 3 are left after the first pass and none after the second.
    for (int left : {1, 0}) {
        SelectBodyRow(f.sg, 1);
        hooks.expect(plat::ui::Expect::notice("成功删除库存备份！"));
        f.DeleteBak();
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(db().scalar("select count(*) from goodsbakindex").toInt(), left);
        EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail").toInt(), 3 * left);
    }
    EXPECT_EQ(listed(f), QStringList({"||"}));
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(GoodsBak, ASnapshotHoldsTheStockOfItsMoment)
{
    ASSERT_NO_THROW(BackupGoodsStock("月底"));
    db().exec("delete from goodsstocks where ptypeid='00002'");
    ASSERT_NO_THROW(BackupGoodsStock("再次"));
    // The ids rise with each backup, so row 0 is 月底 and row 1 is 再次.
    const plat::Rows h = db().query("select bakid, bakdate, comment, user from goodsbakindex order by bakid");
    ASSERT_EQ(h.count(), 2);
    EXPECT_EQ(h.row(1).str("bakdate"), "2024-03-05 10:20:30");
    EXPECT_EQ(h.row(1).str("comment"), "再次");
    EXPECT_EQ(h.row(1).str("user"), "张三");
    // The 纸 row was deleted between the two backups. The first snapshot still has its three rows
    // and the second has two.
    EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail where bakid=?", {h.row(0).value("bakid")}).toInt(), 3);
    EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail where bakid=?", {h.row(1).value("bakid")}).toInt(), 2);
}

// A database that refuses the write: the message names the cause, nothing
// is left half written and no transaction stays open.
TEST_F(GoodsBak, FailuresShowTheirCause)
{
    TGoodsstockBakSelectFrm f;
    create(f, QString("a"));
    const QString readOnly = "数据库文件或其所在的文件夹是只读的";
    // SQLite now refuses writes on this connection but still answers queries, so the list can be
    // read while creating and deleting fail.
    db().exec("pragma query_only=1");
    // This text is shorter than the prompt used in create; an expectation needs only part of the
    // message.
    hooks.expect(plat::ui::Expect::input("请输入库存备份的备注说明", QString("x")));
    hooks.expect(plat::ui::Expect::notice("库存备份失败！"));
    f.CreateBak();
    EXPECT_TRUE(hooks.verify());
    // Stops the test here if no message was recorded, since the next lines dereference it.
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->caption, "失败");
    EXPECT_EQ(hooks.last()->icon, plat::ui::Icon::Critical);
    EXPECT_TRUE(hooks.last()->text.startsWith("库存备份失败！\n" + readOnly)) << hooks.last()->text.toStdString();
    // After the readable cause the message also carries SQLite's own error text, which contains
    // this word.
    EXPECT_TRUE(hooks.last()->text.contains("readonly")) << hooks.last()->text.toStdString();

    SelectBodyRow(f.sg, 1);
    hooks.expect(plat::ui::Expect::notice("删除数据备份失败！"));
    f.DeleteBak();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(hooks.last()->text.startsWith("删除数据备份失败！\n" + readOnly)) << hooks.last()->text.toStdString();
    db().exec("pragma query_only=0");

    EXPECT_FALSE(db().inTransaction());
    // Snapshot a survives the failed deletion, and the failed backup has added no header.
    EXPECT_EQ(listed(f), QStringList({"1|a|张三"}));
    EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail").toInt(), 3);
}

TEST_F(GoodsBak, ViewShowsTheSnapshotNotTheCurrentStock)
{
    BackupGoodsStock("a");
    // Later changes do not reach the snapshot.
    db().exec("update goodsstocks set qty=100, total=100");
    TGoodsstockBakFrm v;
    // The snapshot has to be set before show, which loads the rows.
    v.BakId = db().scalar("select max(bakid) from goodsbakindex").toString();
    v.show(); // loads the top level
    // No right to see costs, and the costs are shown all the same.
    EXPECT_EQ(rows(v), QStringList({"1...↘|文具|5|4.4|22", "2|纸|-1|3|-3"}));
    // The totals add up the rows on display: 5 - 1 = 4 pieces and 22 - 3 = 19 in value.
    EXPECT_EQ(v.stb[1]->text(), "数量合计：4");
    EXPECT_EQ(v.stb[2]->text(), "金额合计：19");
    // Opens the current row, which after loading is the first one, 文具.
    v.DoubleClick();
    // 铅笔 has no row in the snapshot and is listed with zeros, because the rows come from the goods
    // tree and not from the snapshot alone.
    EXPECT_EQ(rows(v), QStringList({"1|钢笔|5|4.4|22", "2|铅笔|0|0|0"}));

    hooks.onWindow("TSelectFrm", [](QDialog* d) {
        static_cast<TSelectFrm*>(d)->Choice = PickedRow("00002", "二库");
        return int(QDialog::Accepted);
    });
    v.ChooseKtype();
    // Choosing a warehouse keeps the current level and counts only that warehouse: 3 pieces for
    // 12, a price of 4.
    EXPECT_EQ(rows(v), QStringList({"1|钢笔|3|4|12", "2|铅笔|0|0|0"}));

    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    v.btnPrint->click();
    // The callback refers to the local vector, so it is removed before the vector goes out of
    // scope.
    SetPrintFrontEnd({});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "GoodsBak");
    EXPECT_EQ(got[0].pairs, (std::vector<std::pair<QString, QString>>{{"仓库", "二库"}}));

    // Up goes to the top level, and from there closes the view.
    v.btnUp->click();
    EXPECT_EQ(v.CurParId, "00000");
    EXPECT_TRUE(v.isVisible());
    v.btnUp->click();
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(v.result(), int(QDialog::Rejected));
}

TEST_F(GoodsBak, AnEmptySnapshotShowsTheTreeWithZeros)
{
    db().exec("delete from goodsstocks");
    BackupGoodsStock("");
    EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail").toInt(), 0);
    TGoodsstockBakFrm v;
    v.BakId = db().scalar("select max(bakid) from goodsbakindex").toString();
    v.FormShow();
    EXPECT_EQ(rows(v), QStringList({"1...↘|文具|0|0|0", "2|纸|0|0|0"}));
}

TEST_F(GoodsBak, OpeningASnapshotEndsTheList)
{
    BackupGoodsStock("a");
    const QString id = db().scalar("select max(bakid) from goodsbakindex").toString();
    const QString date = db().scalar("select bakdate from goodsbakindex").toString();
    TGoodsstockBakSelectFrm f;
    f.show();
    QString caption, bak;
    hooks.onWindow("TGoodsstockBakFrm", [&](QDialog* d) {
        caption = d->windowTitle();
        bak = static_cast<TGoodsstockBakFrm*>(d)->BakId;
        return int(QDialog::Rejected);
    });
    // The viewer runs inside this click, and the list closes itself with Rejected once it returns.
    f.btnView->click();
    EXPECT_EQ(bak, id);
    EXPECT_EQ(caption, "历史库存查询－【" + date + "】");
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), int(QDialog::Rejected));
}

TEST_F(GoodsBak, CommandChecksTheRightAndLogs)
{
    auto* w = new TMainFrm;
    // The fixture's state takes ownership of the new main window, so the test does not delete it.
    state.reset(w);
    w->LoggedIn = true;
    // One character for each right, all refused. The command depends on the character at index 44,
    // which is switched on further down.
    w->UserRights = QString(100, '0');
    w->SysSysLog = true;
    RegisterStockCommands(w);
    hooks.expect(plat::ui::Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("库存备份与查询"));
    EXPECT_TRUE(hooks.modalsShown.empty());
    w->UserRights[44] = '1';
    EXPECT_TRUE(RunCommand("库存备份与查询"));
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TGoodsstockBakSelectFrm"}));
    // One entry after two calls: the refused one is not logged as an opening.
    EXPECT_EQ(db().scalar("select count(*) from syslog where summary='打开库存备份与查询'").toInt(), 1);
}

TEST_F(GoodsBak, ViewEnterDrillsEscGoesUpThenCloses)
{
    BackupGoodsStock("a");
    TGoodsstockBakFrm v;
    v.BakId = db().scalar("select max(bakid) from goodsbakindex").toString();
    v.show();
    QTest::keyClick(v.sg, Qt::Key_Return); // into 文具
    EXPECT_EQ(v.CurParId, "00001");
    QTest::keyClick(v.sg, Qt::Key_Return); // a leaf: nothing
    EXPECT_EQ(v.CurParId, "00001");
    // Enter on a leaf must neither change the level nor open another window.
    EXPECT_TRUE(hooks.modalsShown.empty());
    QTest::keyClick(v.sg, Qt::Key_Escape);
    EXPECT_EQ(v.CurParId, "00000");
    EXPECT_TRUE(v.isVisible());
    QTest::keyClick(v.sg, Qt::Key_Escape);
    EXPECT_FALSE(v.isVisible());
}

} // namespace
