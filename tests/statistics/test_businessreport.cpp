// The business daily, monthly and yearly report.
#include "../support/exactsum.h"
#include "../support/figuresfit.h"
#include "../support/fixture.h"
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "common/billtypes.h"
#include "common/commands.h"
#include "query/dateselectfrm.h"
#include "platform/stringgrid.h"
#include "shell/mainfrm.h"
#include "statistics/businessreport.h"
#include "statistics/businessreportfrm.h"
#include "query/saledatefrm.h"
#include "report/output/qelui.h"
#include "statistics/register.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

namespace {

using plat::ui::Expect;

// Books are built by hand through bill, goods, account and sale, so each expected figure can be
// worked out on paper. Some tests call the report functions, others drive the windows or the menu
// commands.
class BusinessReport : public ProgramFixture {
protected:
    // The flag is written before LoadSysData so that the loaded state sees it. Tests that put a
    // TMainFrm into state set its login and rights again, because these belong to the replaced
    // object.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        db().exec("update sysdata set subvalue='1' where subname='ifbegin'");
        state->LoadSysData();
        state->LoggedIn = true;
        state->IsAdmin = true;
    }
    // Takes the next free id, 1 in an empty table, and returns it for the journal rows. The
    // defaults make a posted, unreversed bill of period 1; ifcheck 0 makes a draft.
    int bill(const char* code, const char* type, const char* date, int ifcheck = 1, int redword = 0, int period = 1)
    {
        const int id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toInt();
        db().exec("insert into billindex(billid, billcode, billtype, billdate, ifcheck, redword, period) "
                  "values(?,?,?,?,?,?,?)",
                  {id, code, type, date, ifcheck, redword, period});
        return id;
    }
    // A goods line of a sale: amounts as the stock journal holds them.
    void goods(int billId, const char* date, const char* type, double total, double cost)
    {
        // Signs are the caller's: negative for goods sold, positive for goods returned.
        db().exec("insert into inout(billid, billdate, billtype, total, costtotal) values(?,?,?,?,?)",
                  {billId, date, type, total, cost});
    }
    void account(int billId, const QString& atype, double total)
    {
        // Date and type are left empty here, yet the tests expect these rows under their bill's
        // day, so they have to be found through the bill.
        db().exec("insert into listtable(billid, atypeid, total) values(?,?,?)", {billId, atype, total});
    }
    // A posted sale of amount/cost with its stock journal row.
    int sale(const char* code, const char* date, double amount, double cost, int period = 1, const char* type = "21")
    {
        // Callers give positive figures and the sign is turned here: 1000 at cost 600 is stored as
        // -1000 and -600.
        const int id = bill(code, type, date, 1, 0, period);
        goods(id, date, type, -amount, -cost);
        return id;
    }
};

// Six bills on one day fold into one row. Sales are 1000 - 200 = 800, cost 600 - 120 = 480, gross
// profit 320 and the rate 320 / 800 = 0.4.
TEST_F(BusinessReport, MeasuresFromTheJournals)
{
    const char* d = "2024-03-05";
    sale("XS-1", d, 1000, 600);
    const int ret = bill("XT-1", "22", d); // a return of 200 at cost 120
    goods(ret, d, "22", 200, 120);
    account(bill("SK-1", "23", d), "000010000400001", 500); // received into the bank
    account(bill("FK-1", "13", d), AtypeCash, -300);        // paid from cash
    const int exp = bill("FY-1", "41", d);                  // a cash expense of 100
    // One bill feeds two measures: its cash row joins the 300 above to make 400 paid, and its
    // expense row gives the 100 of expenses.
    account(exp, AtypeCash, -100);
    account(exp, "000040000300001", 100);
    // Without a money row, other income raises the profit but not the money received, which stays
    // 500.
    account(bill("QT-1", "55", d), "000030000300001", 40); // other income, no money row
    const auto rows = MonthlyBusiness("2024-03-01", "2024-03-31");
    ASSERT_EQ(rows.size(), 1u);
    const BusinessMeasures& m = rows[0].m;
    EXPECT_EQ(rows[0].key, "2024-03-05");
    EXPECT_EQ(m.total, plat::num::Decimal(800));
    EXPECT_EQ(m.costTotal, plat::num::Decimal(480));
    EXPECT_EQ(m.lr, plat::num::Decimal(320));
    EXPECT_DOUBLE_EQ(m.lrl(), 0.4);
    EXPECT_EQ(m.hk, plat::num::Decimal(500));
    EXPECT_EQ(m.fk, plat::num::Decimal(400));
    EXPECT_EQ(m.fy, plat::num::Decimal(100));
    EXPECT_EQ(m.qtsr, plat::num::Decimal(40));
    // Net profit: 320 gross + 40 other income - 100 expenses = 260.
    EXPECT_EQ(m.cl(), plat::num::Decimal(260));
}

// Net profit adds gross profit, other income and expenses exactly: 0.1 +
// 0.2 - 0.3 is 0, not the 5.6e-17 of doubles.
TEST_F(BusinessReport, NetProfitIsExact)
{
    const char* d = "2024-03-05";
    // The amounts enter as doubles, yet the report has to give the decimals as written, so 0.1 is
    // read as exactly 0.1.
    sale("XS-1", d, 0.1, 0);
    account(bill("QT-1", "55", d), "000030000300001", 0.2);
    const int exp = bill("FY-1", "41", d);
    account(exp, AtypeCash, -0.3);
    account(exp, "000040000300001", 0.3);
    // Net profit is summed over the rows because the yearly report may list several periods, while
    // the monthly one has a single day here.
    for (const auto& rows : {MonthlyBusiness("2024-03-01", "2024-03-31"), YearlyBusiness()}) {
        plat::num::Decimal net;
        for (const BusinessRow& r : rows)
            net += r.m.cl();
        EXPECT_TRUE(net.isZero()) << net.text().toStdString();
    }
    const auto rows = MonthlyBusiness("2024-03-01", "2024-03-31");
    ASSERT_EQ(rows.size(), 1u);
    // Expected values are made from text; one built from the double 0.1 could carry its binary
    // error into the check.
    EXPECT_EQ(rows[0].m.lr, *plat::num::Decimal::fromText(u"0.1"));
    EXPECT_EQ(rows[0].m.qtsr + rows[0].m.lr, *plat::num::Decimal::fromText(u"0.3"));
}

// Drafts and reversed bills are listed too, but with zero figures, so only XS-1 of the five rows
// has amounts.
TEST_F(BusinessReport, DailyRowsForEveryBillOfTheDay)
{
    const char* d = "2024-03-05";
    sale("XS-1", d, 300, 100);
    bill("XS-2", "21", d, 0); // a draft
    // A reversed bill and its reversal share a code and are both marked, so both rows show zero
    // rather than 50 and -50.
    const int reversed = bill("XS-3", "21", d, 1, 1);
    goods(reversed, d, "21", -50, -20);
    const int red = bill("XS-3", "21", d, 1, 1);
    goods(red, d, "21", 50, 20);
    // This bill counts, but its sales are 0, so the rate must come out as 0 instead of a division
    // by zero.
    sale("XS-4", d, 0, 0);              // no sales amount: rate 0
    sale("XS-5", "2024-03-06", 999, 1); // another day
    const auto rows = DailyBusiness(d);
    // Asserted before the rows are read by index; the bill of the next day is the one left out.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].key, "XS-1");
    EXPECT_EQ(rows[0].m.total, plat::num::Decimal(300));
    EXPECT_EQ(rows[0].m.lr, plat::num::Decimal(200));
    for (int i : {1, 2, 3, 4}) {
        EXPECT_TRUE(rows[size_t(i)].m.total.isZero()) << i;
        EXPECT_EQ(rows[size_t(i)].m.lrl(), 0) << i;
    }
    // The draft keeps its bill type although its figures are zero.
    EXPECT_EQ(rows[1].type, "21");
}

TEST_F(BusinessReport, DailyWindowTotalsAndEmptyDay)
{
    const char* d = "2024-03-05";
    sale("XS-1", d, 300, 100);
    sale("XS-2", d, 100, 100);
    TQrySaleYMDStatFrm frm;
    frm.Mode = "D";
    frm.Day = d;
    frm.FormShow();
    EXPECT_EQ(frm.windowTitle(), "经营日报");
    // Title row, two bills and the total row. cell takes the column first, then the row.
    EXPECT_EQ(frm.sg->rowCount(), 4);
    EXPECT_EQ(frm.sg->cell(10, 0), "单据类型");
    EXPECT_EQ(frm.sg->cell(1, 1), "XS-1");
    EXPECT_EQ(frm.sg->cell(10, 1), "销售单");
    EXPECT_EQ(frm.sg->cell(0, 3), "合计");
    EXPECT_EQ(frm.sg->cell(2, 3), "400");
    EXPECT_EQ(frm.sg->cell(4, 3), "200");
    EXPECT_EQ(frm.sg->cell(5, 1), "0.67");
    // 200 / 400 = 0.5. Averaging the rows' rates of 0.67 and 0 would give about 0.33.
    EXPECT_EQ(frm.sg->cell(5, 3), "0.5"); // total gross profit over total sales
    EXPECT_EQ(frm.sg->cell(10, 3), "");

    // The notice has to be announced before FormShow, which raises it while loading.
    hooks.expect(Expect::notice("该时间段内没有业务单据！"));
    TQrySaleYMDStatFrm empty;
    empty.Mode = "D";
    empty.Day = "2024-03-07";
    empty.FormShow();
    // An empty day leaves the title row and one blank row, with no total row.
    EXPECT_EQ(empty.sg->rowCount(), 2);
    EXPECT_EQ(empty.sg->cell(1, 1), "");
}

// The daily and the monthly report printed through the print front end with
// their delivered templates: the total row holds the window's sums and its
// rate of the totals.
TEST_F(BusinessReport, PrintedTotalRowIsTheWindows)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    // Cents beside a 12-digit amount make a rounded or cut total show up in print. The daily run
    // prints the first two sales, the monthly run also the one of the 9th.
    sale("XS-1", "2024-03-05", 300.5, 100.25);
    sale("XS-2", "2024-03-05", 123456789012.25, 100);
    sale("XS-3", "2024-03-09", 200, 150);
    for (const char* mode : {"D", "M"}) {
        TQrySaleYMDStatFrm frm;
        // Day and both range dates are set for either mode, so one loop body serves both.
        frm.Mode = mode;
        frm.Day = "2024-03-05";
        frm.BeginDate = "2024-03-01";
        frm.EndDate = "2024-03-31";
        frm.FormShow();
        frm.resize(1280, 800);
        frm.show();
        const PrintedTotals p = printThroughFrontEnd(hooks, path(QStringLiteral("ymd%1.pdf").arg(mode)),
                                                     [&] { QTest::mouseClick(frm.btnPrint, Qt::LeftButton); });
        // The two titles name rate columns, whose total is a ratio of the totals and not the sum
        // of the column.
        expectWindowTotals(p, *frm.sg, frm.windowTitle(), {QStringLiteral("毛利率"), QStringLiteral("销售毛利率")});
        expectPrintReadsWhole(p, *frm.sg, true, frm.windowTitle());
    }
}

TEST_F(BusinessReport, MonthlyMasksCostsWithoutTheRight)
{
    sale("XS-1", "2024-03-05", 300, 100);
    sale("XS-2", "2024-03-09", 200, 150);
    sale("XS-3", "2024-04-01", 999, 1); // outside
    state->IsAdmin = false;
    // One character per right, counted from 1 while the string counts from 0, so index 89 is right
    // 90. The user must not be an administrator for the missing right to matter.
    state->UserRights = QString(100, QLatin1Char('1'));
    state->UserRights[89] = QLatin1Char('0'); // right 90
    TQrySaleYMDStatFrm frm;
    frm.Mode = "M";
    frm.BeginDate = "2024-03-01";
    frm.EndDate = "2024-03-31";
    frm.FormShow();
    EXPECT_EQ(frm.sg->rowCount(), 4);
    EXPECT_EQ(frm.sg->cell(4, 0), "销售毛利");
    EXPECT_EQ(frm.sg->cell(9, 0), "其他收入");
    EXPECT_EQ(frm.sg->cell(1, 2), "2024-03-09");
    // Cost, gross profit, rate and net profit are hidden together, since cost could be worked out
    // from sales and any profit figure left visible.
    for (int c : {3, 4, 5, 10})
        EXPECT_EQ(frm.sg->cell(c, 1), "*") << c;
    // Sales stay readable: 300 + 200, without the 999 of April.
    EXPECT_EQ(frm.sg->cell(2, 3), "500");
    // In the total row a hidden column shows 0, not the star of the rows above.
    for (int c : {3, 4, 5})
        EXPECT_EQ(frm.sg->cell(c, 3), "0") << c;
    EXPECT_EQ(frm.sg->cell(10, 3), "0"); // net profit is masked too

    frm.BeginDate = "2024-05-01";
    frm.EndDate = "2024-05-31";
    hooks.expect(Expect::notice("该时间段内没有业务单据！"));
    // Showing the same window again reloads it, and the four rows of the first load must give way
    // to the title and one blank row.
    frm.FormShow();
    EXPECT_EQ(frm.sg->rowCount(), 2);
}

// Bills are grouped by their posted period, not their date. The grid has 14 rows: the title,
// twelve periods and the total, so row r holds period r, with zeros where nothing was posted.
TEST_F(BusinessReport, YearlyListsEveryPeriodByBillPeriod)
{
    sale("XS-1", "2024-03-05", 300, 100, 3);
    sale("XS-2", "2024-01-31", 100, 40, 2); // dated in January, posted in period 2
    const int exp = bill("FY-1", "41", "2024-03-06", 1, 0, 3);
    account(exp, "000040000300001", 50);
    TQrySaleYMDStatFrm frm;
    frm.Mode = "Y";
    frm.FormShow();
    EXPECT_EQ(frm.windowTitle(), "经营年报");
    ASSERT_EQ(frm.sg->rowCount(), 14);
    EXPECT_EQ(frm.sg->cell(1, 0), "会计月份");
    EXPECT_EQ(frm.sg->cell(1, 2), "2");
    EXPECT_EQ(frm.sg->cell(2, 2), "100");
    EXPECT_EQ(frm.sg->cell(10, 3), "150"); // 200 gross profit less 50 expenses
    // Period 1 stays at zero although XS-2 is dated in January.
    EXPECT_EQ(frm.sg->cell(2, 1), "0");
    EXPECT_EQ(frm.sg->cell(0, 13), "合计");
    // 150 from period 3 and 100 - 40 = 60 from period 2.
    EXPECT_EQ(frm.sg->cell(10, 13), "210");
}

// Day is an optional: showing the dialog clears the value set before, and only OkClick fills it
// from the date field. A caller can therefore tell a cancelled dialog by its empty answer.
TEST_F(BusinessReport, DayDialogEmptiesTheDayOnShowing)
{
    TSaleSearchdateFrm dlg;
    dlg.Day = "2024-01-01";
    dlg.FormShow();
    EXPECT_FALSE(dlg.Day);
    dlg.DtpDate->setDate(QDate(2024, 3, 5));
    dlg.OkClick();
    EXPECT_EQ(dlg.Day.value_or(""), "2024-03-05");
    EXPECT_FALSE(RunSaleSearchDate(nullptr)); // closed without a choice
}

// With an unknown mode not even the column titles are set, though the book has a sale.
TEST_F(BusinessReport, OtherModeLoadsNothing)
{
    sale("XS-1", "2024-03-05", 300, 100);
    TQrySaleYMDStatFrm frm;
    frm.Mode = "X";
    frm.FormShow();
    EXPECT_EQ(frm.sg->cell(0, 0), "");
}

TEST_F(BusinessReport, MenuCommandsAskTheirConditionFirst)
{
    auto* main = new TMainFrm;
    // state takes ownership and destroys the earlier object; the raw pointer stays good as long as
    // state holds the window.
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = false;
    // An ordinary user with each of 100 rights granted, so the commands pass their rights check
    // without the administrator flag.
    main->UserRights = QString(100, '1');
    main->BooksOpened = "1";
    RegisterStatisticsCommands(main);
    QStringList modes;
    QString monthDates;
    // A handler runs in place of the modal loop and its return value is the dialog's result: 0
    // rejected, 1 accepted. This one notes the mode and closes.
    hooks.onWindow("TQrySaleYMDStatFrm", [&](QDialog* d) {
        auto* f = static_cast<TQrySaleYMDStatFrm*>(d);
        modes << f->Mode;
        if (f->Mode == "M") monthDates = f->BeginDate + "|" + f->EndDate;
        return 0;
    });
    QString dialogDates;
    hooks.onWindow("TDateSelectFrm", [&](QDialog* d) {
        auto* f = static_cast<TDateSelectFrm*>(d);
        f->OkClick();
        // The answer is read after OkClick and kept, to be compared with the dates the monthly
        // report receives.
        dialogDates = f->Answer().beginDate + "|" + f->Answer().endDate;
        return 1;
    });
    hooks.onWindow("TSaleSearchdateFrm", [](QDialog* d) { return static_cast<TSaleSearchdateFrm*>(d)->OkClick(), 1; });
    hooks.onWindow("TBalanceTreeFrm", [](QDialog*) { return 0; });
    hooks.onWindow("TGainBillFrm", [](QDialog*) { return 0; });
    for (const char* c : {"经营日报", "经营月报", "经营年报", "资产负债表", "利润表"})
        EXPECT_TRUE(RunCommand(c)) << c;
    EXPECT_EQ(modes, (QStringList{"D", "M", "Y"}));
    EXPECT_FALSE(dialogDates.isEmpty());
    EXPECT_EQ(monthDates, dialogDates); // the monthly report takes the dialog's dates
    // The order matters: the daily and monthly reports each follow their condition dialog, while
    // the yearly report opens directly.
    EXPECT_EQ(hooks.modalsShown,
              (std::vector<QString>{"TSaleSearchdateFrm", "TQrySaleYMDStatFrm", "TDateSelectFrm", "TQrySaleYMDStatFrm",
                                    "TQrySaleYMDStatFrm", "TBalanceTreeFrm", "TGainBillFrm"}));

    // Cancelled conditions open nothing; the statements need opened books.
    hooks.modalsShown.clear();
    // Without its handler a dialog is still recorded as shown but yields no choice, so no report
    // window may follow it.
    hooks.windows.erase("TSaleSearchdateFrm");
    hooks.windows.erase("TDateSelectFrm");
    // A cancelled command still counts as run and returns true; a refused one, as below with
    // closed books, returns false.
    EXPECT_TRUE(RunCommand("经营日报"));
    EXPECT_TRUE(RunCommand("经营月报"));
    main->BooksOpened = "0";
    // Two notices are announced, one for each of the two refused statements.
    hooks.expect(Expect::notice("系统没有开账，不能打开此功能！"));
    hooks.expect(Expect::notice("系统没有开账，不能打开此功能！"));
    EXPECT_FALSE(RunCommand("利润表"));
    EXPECT_FALSE(RunCommand("资产负债表"));
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TSaleSearchdateFrm", "TDateSelectFrm"}));
    // The command table is shared by the process, so commands bound to this test's main window
    // must not remain for the next test.
    CommandTable::instance().reset();
}

// Enter in the day of "经营日报", on the shown dialog, presses 确定: the
// daily report opens on the day typed.
TEST_F(BusinessReport, EnterInTheDayPressesOk)
{
    auto* main = new TMainFrm;
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = true;
    RegisterStatisticsCommands(main);
    QString day;
    // The comma expression stores the day and then returns 0 to close the report.
    hooks.onWindow("TQrySaleYMDStatFrm", [&](QDialog* d) { return day = static_cast<TQrySaleYMDStatFrm*>(d)->Day, 0; });
    hooks.onWindow("TSaleSearchdateFrm", [](QDialog* d) {
        ShowActive(d);
        typeDateField(static_cast<TSaleSearchdateFrm*>(d)->DtpDate, "2024-03-01");
        // Focus goes to the date field first, and the key is sent to whichever widget then holds
        // it, as real typing would be.
        static_cast<TSaleSearchdateFrm*>(d)->DtpDate->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Hidden means that Enter closed the dialog. Its own result is handed on, so the report
        // opens only if it was accepted and not merely closed.
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    EXPECT_TRUE(RunCommand("经营日报"));
    EXPECT_EQ(day, "2024-03-01");
    CommandTable::instance().reset();
}

// 经营日报 opened by its command on the day typed, with 12-digit amounts:
// every figure shows whole, and each total is the exact sum of its column.
TEST_F(BusinessReport, DailyFiguresShowWholeAndAddUp)
{
    const char* d = "2024-03-05";
    sale("XS-1", d, 123456789012.34, 98765432109.87);
    sale("XS-2", d, 987654321098.76, 12345678901.23);
    // Half a cent adds a third decimal place to the 12-digit sums, which a total rounded to cents
    // would lose.
    sale("XS-3", d, 0.005, 0.001);
    auto* main = new TMainFrm;
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = true;
    RegisterStatisticsCommands(main);
    // The checks sit inside the report's handler, so this flag proves that they ran at all.
    bool shown = false;
    hooks.onWindow("TSaleSearchdateFrm", [](QDialog* dlg) {
        ShowActive(dlg);
        typeDateField(static_cast<TSaleSearchdateFrm*>(dlg)->DtpDate, "2024-03-05");
        static_cast<TSaleSearchdateFrm*>(dlg)->DtpDate->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return dlg->result();
    });
    hooks.onWindow("TQrySaleYMDStatFrm", [&](QDialog* dlg) {
        auto* f = static_cast<TQrySaleYMDStatFrm*>(dlg);
        ShowActive(f);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        // Pending layout and paint events are handled first, because the check for cut figures
        // depends on the final column widths.
        QCoreApplication::processEvents();
        plat::StringGrid* g = f->sg;
        const int total = g->rowCount() - 1;
        EXPECT_EQ(g->cell(0, total), "合计");
        // Three bills in rows 1 to 3 put the total in row 4.
        EXPECT_EQ(total, 4);
        // These columns add up. Column 5 is the rate and is left out, as are the text columns.
        for (int c : {2, 3, 4, 6, 7, 8, 9}) {
            QStringList cells;
            for (int r = 1; r < total; ++r)
                cells << g->cell(c, r);
            // The shown cells are summed as decimals, and trailing zeros are dropped on both sides
            // so that 1.10 and 1.1 count as equal.
            EXPECT_EQ(plat::num::trimZeros(g->cell(c, total)), plat::num::trimZeros(exactDecimalSum(cells))) << c;
        }
        // 123456789012.34 + 987654321098.76 + 0.005.
        EXPECT_EQ(g->cell(2, total), "1111111110111.105"); // 16 digits, exact
        EXPECT_EQ(cutFigures(*g), QStringList());
        shown = true;
        return 0;
    });
    EXPECT_TRUE(RunCommand("经营日报"));
    EXPECT_TRUE(shown);
    CommandTable::instance().reset();
}

} // namespace
