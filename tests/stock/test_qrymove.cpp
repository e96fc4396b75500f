// The transfer, cost-adjustment and production statistics: the figures of
// each mode over posted journal rows, the red pairs left out, the keys and
// the detail's conditions.
#include "../support/fixture.h"
#include "common/commands.h"
#include "platform/stringgrid.h"
#include "query/conditionfrm.h"
#include "shell/mainfrm.h"
#include "stock/qrymovefrm.h"
#include "stock/register.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using plat::ui::Expect;

// Checks the statistics window in modes 33, 34, 37 and 38, together with its detail window and the
// condition dialogs before it. The fixture writes goods, bills and journal rows straight into the
// database; a test then builds a window from the shared cond and compares grid cells, flattened to
// text by the static helpers. Modal windows are answered by callbacks on hooks, which must be
// registered before the click or command that opens them. A bill must be inserted before its rows,
// since a row reads its type back from the bill.
class QryMove : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        // Goods: folder 食品 with 甲, 乙 and 丁, and 丙 on its own.
        tree("00001", "00000", 3, "食品");
        tree("0000100001", "00001", 0, "甲");
        tree("0000100002", "00001", 0, "乙");
        tree("0000100003", "00001", 0, "丁");
        tree("00002", "00000", 0, "丙");
        // The period encloses 2026-03-01, the date that bill and row write, so no figure drops out
        // because of its date.
        cond.beginDate = "2026-01-01";
        cond.endDate = "2026-12-31";
    }
    QueryCondition cond;
    void tree(const QString& id, const QString& par, int sonsum, const QString& name)
    {
        // One number fills both sonsum and soncount: 3 makes 食品 a folder with three children, 0
        // makes a leaf. The id doubles as the user code.
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, id, name});
    }
    // A posted bill from warehouse 00001 to 00002.
    void bill(int id, const QString& type, int red = 0)
    {
        const QString code = QString("B%1").arg(id);
        // The partner is left empty, so a partner condition that took effect would exclude the
        // bill; the detail test depends on this.
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, etypeid, "
                  "etypeid2, ifcheck, redword, summary) values(?,?,?,'2026-03-01','','00001','00002','00001',"
                  "'00001',1,?,?)",
                  {id, code, type, red, "摘要" + code});
    }
    // A journal row of the bill.
    void row(int id, int order, const QString& p, double q, double price, double total, double costprice,
             double costtotal)
    {
        const QString type = db().scalar("select billtype from billindex where billid=?", {id}).toString();
        // Outgoing legs lie in 00001 and incoming ones in 00002, except that both legs of a cost
        // adjustment (37) stay in 00001. The product leg of a 38 bill therefore lands in 00002.
        const QString k = q < 0 || type == "37" ? "00001" : "00002";
        db().exec("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, etypeid, etypeid2, "
                  "ktypeid, qty, price, total, costprice, costtotal) "
                  "values(?,?,'2026-03-01',?,?,'','00001','00001',?,?,?,?,?,?)",
                  {id, order, type, p, k, q, price, total, costprice, costtotal});
    }
    void row(int id, int order, const QString& p, double q, double price)
    {
        // Cost equals price here: 10 at 6 gives 60 for both total and costtotal. Use the longer
        // overload when the two must differ.
        row(id, order, p, q, price, q * price, price, q * price);
    }
    // Columns 0, 2 and 7 to 12 of each listed row below the titles.
    static QStringList rows(const TTreeLevelFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            // Rows without a number are skipped, so an empty grid yields an empty list.
            if (f.sg->cell(0, r).isEmpty()) continue;
            QStringList cells{f.sg->cell(0, r), f.sg->cell(2, r)};
            for (int c = 7; c <= 12; ++c)
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
    static QStringList titles(const TTreeLevelFrm& f)
    {
        QStringList out;
        for (int c = 7; c <= 12; ++c)
            out << f.sg->cell(c, 0);
        return out;
    }
    // Date, code, warehouses and columns 10 to 15 of each detail row.
    static QStringList detailRows(const TBillRowListFrm& f)
    {
        QStringList out;
        for (int r = 1; r <= f.billRows(); ++r) {
            // Columns 2 to 4 give the bill code and the two warehouses, so a joined row has nine
            // cells and keeps its separators where cells are empty.
            QStringList cells{f.sg->cell(2, r), f.sg->cell(3, r), f.sg->cell(4, r)};
            for (int c = 10; c <= 15; ++c)
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
};

TEST_F(QryMove, FiguresOfEachMode)
{
    db().exec("insert into b_ktype(typeid, parid, sonsum, soncount, usercode, fullname) values('00001','00000',0,0,"
              "'00001','总库'),('00002','00000',0,0,'00002','分库')");
    // Same price: 3 of 甲 at 2 on the transfer's lines.
    bill(1, "33");
    // Mode 33 gets its figures from movebill: bill 1 has no journal row at all, yet 3 at 2 giving
    // 6 is expected.
    db().exec("insert into movebill(billid, orderid, ptypeid, qty, price, total) values(1,1,'0000100001',3,2,6)");
    // Changed price: 10 of 甲 costing 5 moved at 6; a reversed pair of 乙.
    bill(2, "34");
    // The outgoing side is expected at cost and the incoming side at the new price: 10 at 5 is 50,
    // 10 at 6 is 60, difference 10.
    row(2, 1, "0000100001", -10, 6, -60, 5, -50);
    row(2, 2, "0000100001", 10, 6);
    bill(3, "34", 1);
    // Both bills of the pair carry redword 1. If either were counted, 乙 would no longer be all
    // zeros in mode 34.
    row(3, 1, "0000100002", -4, 6, -24, 5, -20);
    bill(4, "34", 1);
    row(4, 1, "0000100002", 4, 6, 24, 5, 20);
    // Cost adjustment: 4 of 乙 from 5 to 7.
    bill(5, "37");
    row(5, 1, "0000100002", -4, 5);
    row(5, 2, "0000100002", 4, 7);
    // Production: 甲 and 乙 consumed, 丁 made, all in 食品; 丙 made.
    bill(6, "38");
    // The folder's average is weighted: 2 at 3 and 2 at 5 make 4 pieces for 16, so 4 each. The 丁
    // made adds 2 at 10, or 20, on the incoming side.
    row(6, 1, "0000100001", -2, 3);
    row(6, 2, "0000100002", -2, 5);
    row(6, 3, "0000100003", 2, 10);
    row(6, 4, "00002", 1, 8);

    const struct Case {
        const char* mode;
        const char* title;
        // The expected rows for sort index 0 (the top level with its folder), 1 (leaf goods that
        // have figures) and 2 (leaf goods that have none). In mode 38 the last list is empty
        // because all four goods moved.
        QStringList titles, top, leaves, without;
    } cases[] = {
        {"33", "同价调拨单统计", {"调拨数量", "调拨均价", "调拨金额", "", "", ""},
         {"1...↘|食品|3|2|6|||", "2|丙|0|0|0|||"}, {"1|甲|3|2|6|||"},
         {"1|乙|0|0|0|||", "2|丁|0|0|0|||", "3|丙|0|0|0|||"}},
        {"34", "变价调拨单统计", {"调拨数量", "出库均价", "出库金额", "入库均价", "入库金额", "调拨差额"},
         {"1...↘|食品|10|5|50|6|60|10", "2|丙|0|0|0|0|0|0"}, {"1|甲|10|5|50|6|60|10"},
         {"1|乙|0|0|0|0|0|0", "2|丁|0|0|0|0|0|0", "3|丙|0|0|0|0|0|0"}},
        {"37", "成本调价单统计", {"调整数量", "调整前均价", "调整前金额", "调整后均价", "调整后金额", "调价差额"},
         {"1...↘|食品|4|5|20|7|28|8", "2|丙|0|0|0|0|0|0"}, {"1|乙|4|5|20|7|28|8"},
         {"1|甲|0|0|0|0|0|0", "2|丁|0|0|0|0|0|0", "3|丙|0|0|0|0|0|0"}},
        {"38", "拆装单统计", {"出库数量", "出库均价", "出库金额", "入库数量", "入库单价", "入库金额"},
         {"1...↘|食品|4|4|16|2|10|20", "2|丙|0|0|0|1|8|8"},
         {"1|甲|2|3|6|0|0|0", "2|乙|2|5|10|0|0|0", "3|丁|0|0|0|2|10|20", "4|丙|0|0|0|1|8|8"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TQryMoveFrm f(nullptr, c.mode, cond);
        f.FormShow();
        EXPECT_EQ(f.windowTitle(), c.title);
        EXPECT_EQ(titles(f), c.titles);
        EXPECT_EQ(f.sg->cell(13, 0), "typeid");
        EXPECT_EQ(rows(f), c.top);
        f.CbSortType->setCurrentIndex(1);
        EXPECT_EQ(rows(f), c.leaves);
        f.CbSortType->setCurrentIndex(2);
        EXPECT_EQ(rows(f), c.without);
    }
    // A warehouse condition: the receiving warehouse tests the product leg
    // only, and cost adjustments have none.
    cond.ktype2Id = "00009";
    TQryMoveFrm produce(nullptr, "38", cond);
    produce.FormShow();
    // The products were written to 00002, so asking for 00009 clears their columns, while the
    // consumed 6 + 10 = 16 remains.
    EXPECT_EQ(rows(produce), QStringList({"1...↘|食品|4|4|16|0|0|0", "2|丙|0|0|0|0|0|0"}));
    TQryMoveFrm adjust(nullptr, "37", cond);
    adjust.FormShow();
    EXPECT_EQ(adjust.LabKtype2, nullptr);
    EXPECT_EQ(rows(adjust), QStringList({"1...↘|食品|4|5|20|7|28|8", "2|丙|0|0|0|0|0|0"}));
}

TEST_F(QryMove, DetailTakesTheListsConditionsAndLeavesNoGoods)
{
    bill(2, "34");
    row(2, 1, "0000100001", -10, 6, -60, 5, -50);
    row(2, 2, "0000100001", 10, 6);
    bill(5, "37");
    row(5, 1, "0000100001", -4, 5);
    row(5, 2, "0000100001", 4, 7);
    // A partner left by an earlier dialog does not apply.
    cond.btypeId = "00009";
    QStringList seen;
    QString title, goods;
    QueryCondition detailCond;
    hooks.onWindow("TQryMoveDetailFrm", [&](QDialog* d) {
        auto* w = static_cast<TQryMoveDetailFrm*>(d);
        // The values are copied out while the detail window is open; the checks run after the
        // callback has closed it.
        detailCond = w->Condition;
        seen = detailRows(*w);
        title = w->windowTitle();
        goods = w->PtypeId;
        return int(QDialog::Rejected);
    });
    // Each pass overwrites seen, title and goods, so the checks after the loop see the detail of
    // mode 37, the last one opened.
    for (const char* mode : {"34", "37"}) {
        SCOPED_TRACE(mode);
        TQryMoveFrm f(nullptr, mode, cond);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        QTest::keyClick(f.sg, Qt::Key_Return); // Enter: nothing
        EXPECT_EQ(f.CurParId, "00000");
        f.btnDown->click(); // 食品
        EXPECT_EQ(f.CurParId, "00001");
        f.btnDown->click(); // 甲
        EXPECT_EQ(goods, "0000100001");
        // The goods travel in the detail's PtypeId, while the condition's own ptypeId stays empty
        // and only its name is filled, padded with four spaces.
        EXPECT_EQ(detailCond.ptypeId, "");
        EXPECT_EQ(detailCond.ptypeName, "甲    ");
        // Esc goes up, then closes at the top.
        QTest::keyClick(f.sg, Qt::Key_Escape);
        EXPECT_EQ(f.CurParId, "00000");
        EXPECT_TRUE(f.isVisible());
        QTest::keyClick(f.sg, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
    {
        // On an empty top level Esc goes up, which does nothing there.
        db().exec("update b_ptype set deleted=1 where typeid<>'00000'");
        TQryMoveFrm f(nullptr, "33", cond);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        EXPECT_EQ(f.sg->cell(1, 1), "");
        QTest::keyClick(f.sg, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        db().exec("update b_ptype set deleted=0");
    }
    EXPECT_EQ(title, "成本调价单明细账本");
    // The before price of the same line, the after price; the bill's
    // warehouse in both warehouse columns.
    EXPECT_EQ(seen, QStringList({"B5|||4|5|7|||"}));

    // The receiving warehouse applies to the transfer's detail.
    cond.ktype2Id = "00009";
    TQryMoveFrm f(nullptr, "34", cond);
    f.FormShow();
    f.DoubleClick();
    // Registered between the two calls because the first only enters 食品. The second asks for the
    // detail of 甲, whose incoming leg is in 00002 and not 00009, so nothing is found.
    hooks.expect(Expect::notice("该时间段内没有明细单据！"));
    f.DoubleClick();
    EXPECT_TRUE(hooks.verify());
}

TEST_F(QryMove, CommandsAskTheirConditions)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterStockCommands(w);
    // Must precede LoadSysData, which would otherwise load the old values.
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    w->LoadSysData();
    const struct Case {
        const char* command;
        const char* dialog;
    } cases[] = {{"同价调拨单统计", "TMoveQueryConditionFrm"},
                 {"变价调拨单统计", "TMoveQueryConditionFrm"},
                 {"成本调价单统计", "TQueryConditionFrm"},
                 {"拆装单统计", "TMoveQueryConditionFrm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QString title;
        // The callbacks of the previous pass hold a reference to that pass's title, which no
        // longer exists, so they are dropped before new ones are registered.
        hooks.windows.clear();
        hooks.onWindow(c.dialog, [&](QDialog* d) {
            // Both dialog names go through this one type, so the move dialog has to remain derived
            // from TQueryConditionFrm; the static cast does not check it.
            auto* dlg = static_cast<TQueryConditionFrm*>(d);
            dlg->FormShow();
            if (QString(c.dialog) == "TQueryConditionFrm") {
                EXPECT_FALSE(dlg->edtPtype->isEnabled());
            }
            dlg->Ok();
            return int(QDialog::Accepted);
        });
        hooks.onWindow("TQryMoveFrm", [&](QDialog* d) {
            title = d->windowTitle();
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(RunCommand(QString::fromUtf8(c.command)));
        // title starts empty on each pass, so this also fails when the command never reaches the
        // statistics window.
        EXPECT_EQ(title, QString::fromUtf8(c.command));
    }
    // The command table is a shared instance; resetting it keeps the commands registered with w
    // from reaching later tests.
    CommandTable::instance().reset();
}

} // namespace
