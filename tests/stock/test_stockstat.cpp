// The loss, overflow and gift statistics: per mode over posted journal rows,
// the leaf lists, the keys, the detail and the menu commands.
#include "../support/fixture.h"
#include "common/commands.h"
#include "platform/stringgrid.h"
#include "query/conditionfrm.h"
#include "shell/mainfrm.h"
#include "stock/register.h"
#include "stock/stockstatfrm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using plat::ui::Expect;

// Checks the four statistics windows, their detail windows and the menu commands that open them.
// SetUp enters a folder with two goods, a third item on its own and one posted bill for each mode,
// plus a reversed pair and a bill outside 2026. tree() and bill() write this data, cond carries
// the date range into each window, and rows() and detailRows() flatten the grids for comparison.
// Modes are the bill types 32, 31, 35 and 36, and the journal keeps outgoing quantities negative
// while the windows show them positive.
class StockStat : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        // Goods: folder 食品 with 甲 and 乙, and 丙 on its own.
        tree("00001", "00000", 2, "食品");
        tree("0000100001", "00001", 0, "甲");
        tree("0000100002", "00001", 0, "乙");
        tree("00002", "00000", 0, "丙");
        // Loss and gift given leave the warehouse: negative rows.
        bill(1, "32", "0000100001", -5, -10);
        bill(2, "31", "0000100001", 7, 21);
        bill(3, "35", "0000100002", 4, 12);
        bill(4, "36", "00002", -2, -6);
        // A loss of 乙 and its red bill.
        bill(5, "32", "0000100002", -3, -3, 1);
        // Cancels bill 5, -3 + 3 = 0, so 乙 sums to nothing in mode 32 yet still has journal rows.
        // The lists with and without rows depend on that difference.
        bill(6, "32", "0000100002", 3, 3, 1);
        // Outside the range.
        bill(7, "32", "0000100001", -100, -100, 0, "2025-12-31");
        cond.beginDate = "2026-01-01";
        cond.endDate = "2026-12-31";
    }
    QueryCondition cond;
    // sonsum fills both child counters, 0 marking a leaf, and the id doubles as the user code.
    void tree(const QString& id, const QString& par, int sonsum, const QString& name)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, id, name});
    }
    // A posted stock bill of one line: price = cost price, amount = cost amount.
    void bill(int id, const QString& type, const QString& p, double q, double total, int red = 0,
              const QString& date = "2026-03-01")
    {
        // Bill n gets the code Bn, which the detail tests look for. Price is total / q, so q must
        // not be zero, and quantity and total share a sign to keep the price positive.
        const QString code = QString("B%1").arg(id);
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, etypeid2, "
                  "ifcheck, redword, summary) values(?,?,?,?,'','00001','00001','00001',1,?,?)",
                  {id, code, type, date, red, "摘要" + code});
        db().exec("insert into inout(billid, billdate, billtype, ptypeid, btypeid, etypeid, etypeid2, ktypeid, qty, "
                  "price, total, costprice, costtotal) values(?,?,?,?,'','00001','00001','00001',?,?,?,?,?)",
                  {id, date, type, p, q, total / q, total, total / q, total});
    }
    // Columns 0, 2 and 7 to 9 of each row below the titles.
    static QStringList rows(const TTreeLevelFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << QStringList(
                       {f.sg->cell(0, r), f.sg->cell(2, r), f.sg->cell(7, r), f.sg->cell(8, r), f.sg->cell(9, r)})
                       .join('|');
        return out;
    }
    // Date, code, goods, quantity, price and amount of each detail row.
    static QStringList detailRows(const TBillRowListFrm& f)
    {
        QStringList out;
        // Stops at billRows() and not at the grid's row count, so rows after the bills are left
        // out.
        for (int r = 1; r <= f.billRows(); ++r)
            out << QStringList({f.sg->cell(1, r), f.sg->cell(2, r), f.sg->cell(5, r), f.sg->cell(10, r),
                                f.sg->cell(11, r), f.sg->cell(12, r)})
                       .join('|');
        return out;
    }
};

TEST_F(StockStat, EachModeSumsItsOwnBillTypePositive)
{
    // In mode 32, 甲 has 5 for 10, hence price 2, and the folder takes over that sum. 乙 appears
    // among the goods with rows although its pair cancels to 0, and only 丙 is without rows. Bill 7
    // would make the quantity 105 if the dates were ignored. Goods with quantity 0 show price 0.
    const struct Case {
        const char* mode;
        const char* title;
        const char* qtyTitle;
        QStringList tree, withRows, withoutRows;
        const char* status;
    } cases[] = {
        {"32", "报损单统计", "报损数量", {"1...↘|食品|5|2|10", "2|丙|0|0|0"}, {"1|甲|5|2|10", "2|乙|0|0|0"},
         {"1|丙|0|0|0"}, "数量合计：5|金额合计：10"},
        {"31", "报溢单统计", "报溢数量", {"1...↘|食品|7|3|21", "2|丙|0|0|0"}, {"1|甲|7|3|21"},
         {"1|乙|0|0|0", "2|丙|0|0|0"}, "数量合计：7|金额合计：21"},
        {"35", "获赠单统计", "获赠数量", {"1...↘|食品|4|3|12", "2|丙|0|0|0"}, {"1|乙|4|3|12"},
         {"1|甲|0|0|0", "2|丙|0|0|0"}, "数量合计：4|金额合计：12"},
        {"36", "赠送单统计", "赠送数量", {"1...↘|食品|0|0|0", "2|丙|2|3|6"}, {"1|丙|2|3|6"},
         {"1|甲|0|0|0", "2|乙|0|0|0"}, "数量合计：2|金额合计：6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TQueryStockStatFrm f(nullptr, c.mode, cond);
        f.FormShow();
        EXPECT_EQ(f.windowTitle(), c.title);
        EXPECT_EQ(f.sg->cell(7, 0), c.qtyTitle);
        EXPECT_EQ(f.sg->cell(13, 0), "typeid");
        EXPECT_EQ(rows(f), c.tree);
        EXPECT_EQ(f.stb[1]->text() + "|" + f.stb[2]->text(), c.status);
        // Index 0 is the tree, 1 the leaves with rows of this bill type in the range, 2 the leaves
        // without. Both leaf lists ignore the folders, so their numbering runs across them.
        f.CbSortType->setCurrentIndex(1);
        EXPECT_EQ(rows(f), c.withRows);
        f.CbSortType->setCurrentIndex(2);
        EXPECT_EQ(rows(f), c.withoutRows);
    }
}

TEST_F(StockStat, KeysOpenTheDetailWhichLeavesTheGoodsConditionEmpty)
{
    cond.ktypeName = "总库";
    TQueryStockStatFrm f(nullptr, "32", cond);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.LabKtype->text(), "总库    ");
    QTest::keyClick(f.sg, Qt::Key_Return); // Enter: nothing
    EXPECT_EQ(f.CurParId, "00000");
    f.btnDetail->click(); // a folder: nothing
    EXPECT_TRUE(hooks.modalsShown.empty());
    // The same button acts by the kind of row: on the folder 食品 it goes down one level, on the
    // leaf 甲 below it opens the detail.
    f.btnDown->click();
    EXPECT_EQ(f.CurParId, "00001");

    QStringList seen;
    QString goods, title, label;
    QueryCondition detailCond;
    // Copies what the detail window was given, since it can only be read while the handler runs.
    hooks.onWindow("TQueryStockStatDetailFrm", [&](QDialog* d) {
        auto* w = static_cast<TQueryStockStatDetailFrm*>(d);
        goods = w->PtypeId;
        detailCond = w->Condition;
        title = w->windowTitle();
        label = w->LblSearchname->text();
        seen = detailRows(*w);
        return int(QDialog::Rejected);
    });
    f.btnDown->click(); // 甲
    EXPECT_EQ(goods, "0000100001");
    EXPECT_EQ(title, "报损单明细账本");
    EXPECT_EQ(label, "甲    ");
    EXPECT_EQ(seen, QStringList({"2026-03-01|B1|甲    |5|2|10"}));
    // The goods id travels in PtypeId, while the detail's condition receives only the name for
    // display. An id stored in the list's condition would narrow its next load to that item.
    EXPECT_EQ(detailCond.ptypeId, "");
    EXPECT_EQ(detailCond.ptypeName, "甲    ");
    EXPECT_EQ(detailCond.ktypeName, "总库");
    EXPECT_EQ(f.Condition().ptypeName, "");
    // The list's own condition is unchanged.
    f.LoadLevel(f.CurParId);
    // Both goods are still listed after a reload, so opening the detail did not narrow the list.
    EXPECT_EQ(rows(f), QStringList({"1|甲|5|2|10", "2|乙|0|0|0"}));

    // Esc closes below the top level.
    QTest::keyClick(f.sg, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(StockStat, DetailListsARedPairAndHidesItOnRequest)
{
    TQueryStockStatFrm f(nullptr, "32", cond);
    f.FormShow();
    // On a folder a double click goes down a level; on a leaf, as further below, it opens the
    // detail.
    f.DoubleClick(); // 食品
    f.SelectRow(2);  // 乙
    int shown = 0;
    hooks.onWindow("TQueryStockStatDetailFrm", [&](QDialog* d) {
        auto* w = static_cast<TQueryStockStatDetailFrm*>(d);
        ++shown;
        // The journal holds -3 and +3, but both rows show 3, so the detail does not net the pair
        // as the statistics do.
        EXPECT_EQ(detailRows(*w), QStringList({"2026-03-01|B5|乙    |3|1|3", "2026-03-01|B6|乙    |3|1|3"}));
        w->show();
        // Both bills of 乙 are red, so hiding red rows leaves none and the reload raises the
        // notice. It has to be queued before the index changes.
        hooks.expect(Expect::notice("该时间段内没有明细单据！"));
        w->CbSearchType->setCurrentIndex(1);
        QTest::keyClick(w->sg, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
        return int(QDialog::Rejected);
    });
    f.DoubleClick();
    EXPECT_EQ(shown, 1);
    // Confirms that the first notice was used up before the same text is expected again for 丙.
    EXPECT_TRUE(hooks.verify());
    // A goods item without rows: the notice.
    hooks.windows.clear();
    f.LevelUp();
    f.SelectRow(2); // 丙
    hooks.expect(Expect::notice("该时间段内没有明细单据！"));
    f.DoubleClick();
    EXPECT_EQ(f.Condition().ptypeId, "");
}

TEST_F(StockStat, CommandsAskTheConditionWithoutGoods)
{
    auto* w = new TMainFrm;
    // The fixture's state takes ownership of the new main form, and w stays usable as a plain
    // pointer. The commands below are registered on this form.
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterStockCommands(w);
    // Written before LoadSysData so that the form picks up the changed settings.
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    w->LoadSysData();
    w->SysSysLog = true;
    // Remembers the last log row, so that only entries written by the commands below are compared.
    const int logBefore = db().scalar("select coalesce(max(rowid),0) from syslog").toInt();
    for (const char* command : {"报损单统计", "报溢单统计", "获赠单统计", "赠送单统计"}) {
        SCOPED_TRACE(command);
        bool goodsDisabled = false;
        QString title, shownDates;
        // Answers the condition dialog with February 2026. The dates are compared later with those
        // of the statistics window, which shows that the answer is passed on.
        hooks.onWindow("TQueryConditionFrm", [&](QDialog* d) {
            auto* dlg = static_cast<TQueryConditionFrm*>(d);
            dlg->FormShow();
            goodsDisabled = !dlg->edtPtype->isEnabled();
            dlg->DtpBegin->setDate(QDate(2026, 2, 1));
            dlg->DtpEnd->setDate(QDate(2026, 2, 28));
            dlg->Ok();
            return int(QDialog::Accepted);
        });
        hooks.onWindow("TQueryStockStatFrm", [&](QDialog* d) {
            title = d->windowTitle();
            const QueryCondition& c = static_cast<TQueryStockStatFrm*>(d)->Condition();
            shownDates = c.beginDate + "|" + c.endDate;
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(RunCommand(QString::fromUtf8(command)));
        EXPECT_TRUE(goodsDisabled);
        EXPECT_EQ(title, QString::fromUtf8(command));
        // The window takes the dialog's answer.
        EXPECT_EQ(shownDates, "2026-02-01|2026-02-28");
    }
    const plat::Rows log = db().query("select summary from syslog where rowid>? order by rowid", {logBefore});
    QStringList lines;
    for (int i = 0; i < log.count(); ++i)
        lines << log.row(i).str("summary");
    EXPECT_EQ(lines, QStringList({"打开报损单统计", "打开报溢单统计", "打开获赠单统计", "打开赠送单统计"}));
    // A cancelled condition opens nothing.
    hooks.modalsShown.clear();
    hooks.onWindow("TQueryConditionFrm", [](QDialog*) { return int(QDialog::Rejected); });
    RunCommand("赠送单统计");
    // The one window shown is the condition dialog itself; no statistics window follows.
    EXPECT_EQ(hooks.modalsShown.size(), 1u);
    // Without right 46 the command refuses.
    w->IsAdmin = false;
    w->UserRights = QString(100, '1');
    // Index 45 holds right 46. The command must return false and stop before the condition dialog,
    // so no window is recorded.
    w->UserRights[45] = '0';
    hooks.modalsShown.clear();
    hooks.expect(Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("报损单统计"));
    EXPECT_TRUE(hooks.modalsShown.empty());
    // The command table is shared beyond this test and its entries were registered with this main
    // form, so they are dropped before the form goes.
    CommandTable::instance().reset();
}

} // namespace
