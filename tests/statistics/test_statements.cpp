// The balance sheet, the profit statement and the period picker.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "common/printrequest.h"
#include "common/querywindows.h"
#include "masterdata/balances.h"
#include "platform/stringgrid.h"
#include "query/monthinfoselectfrm.h"
#include "statistics/statementfrm.h"
#include "statistics/statements.h"

#include <QLabel>
#include <map>

namespace {

using plat::ui::Expect;

// Checks the figures of the balance sheet and profit statement, then the windows that show them.
// Tests store balances in the account table's period columns, where total belongs to the current
// period and total1, total2 and so on to closed ones, and add partners whose receivables and
// payables roll up into accounts. The row functions take the period wanted and the current period,
// and derive profit instead of reading it. Balances have to be stored before a statement is
// computed or a window's FormShow loads it. Window tests find rows by account id, drill into
// ledgers, pick periods and print.
class Statements : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        db().exec("update sysdata set subvalue='1' where subname='ifbegin'");
        // Period 4 is current, so 1 to 3 count as closed and 5 onwards as not begun.
        db().exec("update sysdata set subvalue='4' where subname='period'");
        db().exec("update monthproc set monthname='一月', begindate='2024-01-01', enddate='2024-01-31' where period=1");
        db().exec("update monthproc set monthname='二月', begindate='2024-02-01', enddate='2024-02-29' where period=2");
        db().exec("update monthproc set monthname='三月', begindate='2024-03-01', enddate='2024-03-31' where period=3");
        db().exec("update monthproc set monthname='本期', begindate='2024-04-01', enddate='2024-04-30' where period=4");
        // The state is loaded only after the updates above, so that it takes up the period set
        // here.
        state->LoadSysData();
        state->LoggedIn = true;
        state->IsAdmin = true;
    }
    void setColumn(const char* col, const QString& typeId, double v)
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text; the value and
        // id are bound. An id that is not in the table updates nothing and raises no error.
        db().exec(QStringLiteral("update b_atype set %1=? where typeid=?").arg(QLatin1String(col)), {v, typeId});
    }
    void partner(const char* id, double ar, double ap)
    {
        // The id also serves as user code and full name, as the tests look only at the two totals.
        db().exec("insert into b_btype(typeid, parid, usercode, fullname, artotal, aptotal) "
                  "values(?, '00000', ?, ?, ?, ?)",
                  {id, id, id, ar, ap});
    }
    // Current balances: leaves set, the rest rolled up from the partners.
    void seedCurrent()
    {
        // Assets come to 1000 stock + 500 cash + 200 bank + 350 receivable = 2050. Less 100
        // payable that leaves equity 1950, and less 1200 capital a profit of 750.
        setColumn("total", AtypeStock, 1000);
        setColumn("total", AtypeCash, 500);
        // This account lies under the bank account, whose own balance is not set: its 200 must
        // arrive by rolling up.
        setColumn("total", "000010000400001", 200);
        setColumn("total", AtypeCapital, 1200);
        setColumn("total", AtypeProfit, 99999); // a stale stored value
        partner("00001", 300, 0);
        partner("00002", 0, 100);
        partner("00003", 50, 0);
    }
    static std::map<QString, double> byId(const std::vector<StatementRow>& rows, bool ytd = false)
    {
        // Indexing the map with an id that has no row gives 0 and adds the key. Tests for a
        // missing row therefore use count on ids they have not indexed.
        std::map<QString, double> m;
        for (const StatementRow& r : rows)
            m[r.typeId] = ytd ? r.yearToDate : r.amount;
        return m;
    }
    static int rowOf(plat::StringGrid* sg, const QString& typeId)
    {
        // Column 13 of the grid holds the account id. The result is -1 when the account has no
        // row.
        for (int r = 1; r < sg->rowCount(); ++r)
            if (sg->cell(13, r) == typeId) return r;
        return -1;
    }
};

TEST_F(Statements, CurrentBalanceSheetBalancesWithPartnersRolledUp)
{
    seedCurrent();
    // Partner totals reach the receivable and payable accounts through this call, so it must
    // precede the computation.
    RefreshArApAccounts();
    auto m = byId(BalanceSheetRows("4", "4"));
    EXPECT_EQ(m[AtypeReceivable], 350);
    EXPECT_EQ(m[AtypePayable], 100);
    EXPECT_EQ(m[AtypeBank], 200);
    EXPECT_EQ(m[AtypeAssets], 2050);
    EXPECT_EQ(m[AtypeLiabilities], 100);
    EXPECT_EQ(m[AtypeEquity], 1950);
    EXPECT_EQ(m[AtypeAssets], m[AtypeLiabilities] + m[AtypeEquity]);
    EXPECT_EQ(m[AtypeProfit], 750); // equity minus capital
    // Income and expense accounts belong to the profit statement and must have no row here, not
    // even one with 0.
    EXPECT_EQ(m.count(AtypeIncome), 0u);
    EXPECT_EQ(m.count(AtypeExpenses), 0u);
}

TEST_F(Statements, ClosedPeriodShowsStoredBalancesAndDerivedProfit)
{
    seedCurrent();
    // Column total3 holds period 3. These balances differ from the current ones, so a mix-up of
    // columns would show.
    setColumn("total3", AtypeAssets, 800);
    setColumn("total3", AtypeReceivable, 70);
    setColumn("total3", AtypeEquity, 800);
    setColumn("total3", AtypeCapital, 500);
    setColumn("total3", AtypeProfit, 12345);
    RefreshArApAccounts();
    auto m = byId(BalanceSheetRows("3", "4"));
    EXPECT_EQ(m[AtypeAssets], 800);
    EXPECT_EQ(m[AtypeReceivable], 70); // not the partners' current 350
    // Equity 800 less capital 500; the stored 12345 is ignored.
    EXPECT_EQ(m[AtypeProfit], 300);
    // A period not begun yet: every balance 0.
    for (const StatementRow& r : BalanceSheetRows("7", "4"))
        EXPECT_EQ(r.amount, 0) << r.typeId.toStdString();
}

TEST_F(Statements, PeriodOutsideTheYearIsRefused)
{
    // The period ends up in a column name, so a number outside 1 to 12 or a text such as "total"
    // is refused with an exception before it can form one.
    EXPECT_ANY_THROW(BalanceSheetRows("13", "4"));
    EXPECT_ANY_THROW(ProfitStatementRows("0", "4"));
    EXPECT_ANY_THROW(BalanceSheetRows("total", "4"));
    // The current period maps to the plain column, a closed one to its numbered column, and the
    // year to date of period 2 adds columns 1 and 2.
    EXPECT_EQ(StatementColumn("4", "4"), "total");
    EXPECT_EQ(StatementColumn("2", "4"), "total2");
    EXPECT_EQ(YearToDateSum("2", "4"), "total1+total2");
}

TEST_F(Statements, ProfitPerPeriodAndYearToDate)
{
    // Income 00003 / sales income, costs 00004 / an expense type, per period
    // column: periods 1 to 3 closed, 4 current.
    struct Col {
        const char* col;
        double income, cost;
    } cols[] = {{"total1", 100, 60}, {"total2", 200, 150}, {"total3", 50, 80}, {"total", 400, 100}};
    for (const Col& c : cols) {
        // The head account and one account below it get the same figure. Adding both would double
        // the result: period 4 would give a profit of 600, not 400 - 100 = 300.
        for (const QString& id : {AtypeIncome, AtypeSalesIncome})
            setColumn(c.col, id, c.income);
        for (const QString& id : {AtypeExpenses, QStringLiteral("000040000300001")})
            setColumn(c.col, id, c.cost);
        setColumn(c.col, AtypeProfit, 7777); // never shown
    }
    struct Case {
        const char* period;
        const char* current;
        double income, incomeYtd, profit, profitYtd;
    } cases[] = {
        {"4", "4", 400, 750, 300, 360}, // current: total plus every closed column
        {"2", "4", 200, 300, 50, 90},   // closed: its own column, periods 1 and 2
        {"3", "4", 50, 350, -30, 60},   // a loss in the period
        {"1", "4", 100, 100, 40, 40},   // period 1: its column only
    };
    // For period 4 the year to date is income 100 + 200 + 50 + 400 = 750 less costs 60 + 150 + 80
    // + 100 = 390, which is 360. In period 3, 50 - 80 gives -30, yet 350 - 290 still leaves 60 for
    // the year.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        const auto rows = ProfitStatementRows(c.period, c.current);
        auto m = byId(rows), y = byId(rows, true);
        EXPECT_EQ(m[AtypeSalesIncome], c.income);
        EXPECT_EQ(y[AtypeSalesIncome], c.incomeYtd);
        EXPECT_EQ(m[AtypeProfit], c.profit);
        EXPECT_EQ(y[AtypeProfit], c.profitYtd);
        // Profit closes the statement; the profit window test relies on the same position.
        EXPECT_EQ(rows.back().typeId, AtypeProfit);
        EXPECT_EQ(m.count(AtypeCapital), 0u);
        EXPECT_EQ(m.count(AtypeAssets), 0u);
    }
}

TEST_F(Statements, CurrentPeriodOneYearToDateEqualsPeriod)
{
    db().exec("update sysdata set subvalue='1' where subname='period'");
    // No numbered column is filled: with period 1 current there is no closed period to add, so
    // both figures come from total alone.
    setColumn("total", AtypeIncome, 90);
    setColumn("total", AtypeExpenses, 30);
    const auto rows = ProfitStatementRows("1", "1");
    for (const StatementRow& r : rows)
        EXPECT_EQ(r.amount, r.yearToDate) << r.typeId.toStdString();
    // Income 90 less expenses 30.
    EXPECT_EQ(byId(rows)[AtypeProfit], 60);
}

// Older books whose two suppliers' payables add past 10^11: the balance
// sheet shows them as they are held, and nothing is refused.
TEST_F(Statements, BalanceSheetShowsPayablesPastTheLimit)
{
    partner("00001", 0, 60000000000);
    // The half checks that the fraction survives at this size: the sum 120000000000.5 is still
    // exact in a double and shows with two decimals.
    partner("00002", 0, 60000000000.5);
    TBalanceTreeFrm frm;
    frm.resize(1280, 800);
    frm.FormShow();
    ShowActive(&frm);
    EXPECT_EQ(frm.sg->cell(3, rowOf(frm.sg, AtypePayable)), "120000000000.50");
    EXPECT_EQ(frm.sg->cell(3, rowOf(frm.sg, AtypeLiabilities)), "120000000000.50");
}

TEST_F(Statements, BalanceSheetWindowShowsCurrentAndPickedPeriod)
{
    seedCurrent();
    setColumn("total3", AtypeEquity, 800);
    setColumn("total3", AtypeCapital, 500);
    TBalanceTreeFrm frm;
    EXPECT_EQ(frm.windowTitle(), "资产负债表（树形）");
    // RefreshArApAccounts is not called here, yet the receivable row must show the partners' 350
    // once the window has loaded.
    frm.FormShow();
    EXPECT_EQ(frm.LblMonthname->text(), "本期     ");
    EXPECT_EQ(frm.sg->cell(3, 0), "余额");
    const int ar = rowOf(frm.sg, AtypeReceivable);
    ASSERT_GT(ar, 0);
    EXPECT_EQ(frm.sg->cell(3, ar), "350");
    // The name is indented by five blanks a level: 5 for this account, 10 for the one under the
    // bank account.
    EXPECT_EQ(frm.sg->cell(2, ar), "     应收账款");
    EXPECT_EQ(frm.sg->cell(2, rowOf(frm.sg, "000010000400001")), "          基本存款账户");
    EXPECT_EQ(frm.sg->cell(3, rowOf(frm.sg, AtypeProfit)), "750");
    EXPECT_EQ(frm.sg->cell(0, 1), "1");

    // The hook plays the user. It has to call FormShow itself to fill the picker before it can
    // select row 3, which is period 3, and Choose must run before the dialog is accepted.
    hooks.onWindow("TMonthInfoSelectFrm", [](QDialog* d) {
        auto* pick = static_cast<TMonthInfoSelectFrm*>(d);
        pick->FormShow();
        pick->sg->setCurrentCell(1, 3);
        pick->Choose();
        return int(QDialog::Accepted);
    });
    frm.History();
    EXPECT_EQ(frm.LblMonthname->text(), "三月【2024-03-01－2024-03-31】     ");
    // Equity 800 less capital 500 from the period 3 columns, no longer the current 750.
    EXPECT_EQ(frm.sg->cell(3, rowOf(frm.sg, AtypeProfit)), "300");

    // The picker closed without a choice keeps the period shown.
    hooks.onWindow("TMonthInfoSelectFrm", [](QDialog*) { return int(QDialog::Rejected); });
    // The picture must stay on period 3; falling back to the current period would show 750.
    frm.History();
    EXPECT_EQ(frm.sg->cell(3, rowOf(frm.sg, AtypeProfit)), "300");
}

TEST_F(Statements, LedgerFromStatementRows)
{
    std::vector<std::pair<QString, QString>> ledgers;
    RegisterWindow(kAccountLedgerWindow,
                   [&](QWidget*, const AccountLedgerRequest& r) { ledgers.emplace_back(r.atypeId, r.name); });
    bool confirm = false;
    // The hook reads confirm by reference at each opening, so setting it later turns the same hook
    // from cancel to accept.
    hooks.onWindow("TDateSelectFrm", [&](QDialog*) { return int(confirm ? QDialog::Accepted : QDialog::Rejected); });
    TBalanceTreeFrm bs;
    bs.FormShow();
    const struct {
        QString typeId;
        const char* notice;
    } refused[] = {{AtypeReceivable, "应收应付类科目请在应收应付报表内查询！"},
                   {AtypePayable, "应收应付类科目请在应收应付报表内查询！"},
                   {AtypeEquity, "权益＝资产－负债，无明细账！"},
                   {AtypeCapital, "权益＝资产－负债，无明细账！"},
                   {AtypeProfit, "权益＝资产－负债，无明细账！"}};
    for (const auto& r : refused) {
        // The notice is announced before Detail raises it. These rows are refused, so no ledger
        // may be recorded for them.
        hooks.expect(Expect::notice(QString::fromUtf8(r.notice)));
        bs.sg->setCurrentCell(1, rowOf(bs.sg, r.typeId));
        bs.Detail();
    }
    // Confirms that the five notices appeared before the test goes on to a row that does open a
    // ledger.
    EXPECT_TRUE(hooks.verify());
    bs.sg->setCurrentCell(1, rowOf(bs.sg, "000010000400001"));
    bs.Detail(); // date dialog cancelled
    EXPECT_TRUE(ledgers.empty());
    confirm = true;
    bs.Detail();
    ASSERT_EQ(ledgers.size(), 1u);
    EXPECT_EQ(ledgers[0].first, "000010000400001");
    // The ledger gets the plain account name, without the ten blanks that indent it in the grid.
    EXPECT_EQ(ledgers[0].second, "基本存款账户");

    TGainBillFrm gain;
    gain.FormShow();
    hooks.expect(Expect::notice("利润＝收入－成本，无明细账！"));
    gain.sg->setCurrentCell(1, rowOf(gain.sg, AtypeProfit));
    gain.Detail();
    EXPECT_TRUE(hooks.verify());
    // A cost account has a ledger. The date dialog is still set to accept, so this adds the second
    // entry.
    gain.sg->setCurrentCell(1, rowOf(gain.sg, AtypeSalesCost));
    gain.Detail();
    ASSERT_EQ(ledgers.size(), 2u);
    EXPECT_EQ(ledgers[1].first, AtypeSalesCost);
}

TEST_F(Statements, ProfitWindowHeadersAndPickedPeriod)
{
    setColumn("total1", AtypeIncome, 100);
    setColumn("total2", AtypeIncome, 200);
    setColumn("total", AtypeIncome, 400);
    setColumn("total2", AtypeExpenses, 50);
    TGainBillFrm frm;
    EXPECT_EQ(frm.windowTitle(), "利润表");
    frm.FormShow();
    EXPECT_EQ(frm.sg->cell(3, 0), "本月发生额");
    EXPECT_EQ(frm.sg->cell(4, 0), "累计金额");
    const int profit = rowOf(frm.sg, AtypeProfit);
    EXPECT_EQ(profit, frm.sg->rowCount() - 1);
    EXPECT_EQ(frm.sg->cell(3, profit), "400");
    // Year to date: 100 + 200 + 400 income less the 50 expenses of period 2. The period itself has
    // no expenses and shows 400.
    EXPECT_EQ(frm.sg->cell(4, profit), "650");
    // Loads a period directly, without the picker. Period 2 gives 200 - 50 = 150, and the year up
    // to it 300 - 50 = 250. The row number found earlier is reused, so the row order must not
    // depend on the period.
    frm.LoadPeriod("2", "本期");
    EXPECT_EQ(frm.sg->cell(3, profit), "150");
    EXPECT_EQ(frm.sg->cell(4, profit), "250");
}

TEST_F(Statements, PrintHandsKeyLabelAndGrid)
{
    std::vector<PrintRequest> printed;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { printed.push_back(r); });
    TBalanceTreeFrm bs;
    bs.FormShow();
    bs.Print();
    TGainBillFrm gain;
    gain.FormShow();
    gain.Print();
    // The handler captures the local vector, so it is removed while that still exists.
    SetPrintFrontEnd({});
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].key, "BalanceTree");
    ASSERT_EQ(printed[0].pairs.size(), 1u);
    EXPECT_EQ(printed[0].pairs[0].first, "查询区间");
    // The period label is handed over with its trailing blanks.
    EXPECT_EQ(printed[0].pairs[0].second, "本期     ");
    EXPECT_EQ(printed[0].grid, bs.sg);
    EXPECT_EQ(printed[1].key, "GainBill");
    // The two statements print the period under different keys, 查询区间 for the balance sheet and
    // 查询时间 here.
    EXPECT_EQ(printed[1].pairs[0].first, "查询时间");
}

TEST_F(Statements, PeriodPickerLabelsAndRowsWithoutPeriod)
{
    TMonthInfoSelectFrm pick;
    pick.FormShow();
    // Twelve periods and the header; periods without dates are listed too.
    EXPECT_EQ(pick.sg->rowCount(), 13);
    EXPECT_EQ(pick.sg->cell(1, 0), "期间");
    pick.sg->setCurrentCell(1, 4);
    pick.Choose();
    // Chosen is empty until a choice is made, so it is tested before it is read.
    ASSERT_TRUE(pick.Chosen);
    EXPECT_EQ(pick.Chosen->period, "4");
    EXPECT_EQ(pick.Chosen->label, "本期【2024-04-01－2024-04-30】");
    pick.sg->setCurrentCell(1, 9); // not begun: no dates
    pick.Choose();
    ASSERT_TRUE(pick.Chosen);
    EXPECT_EQ(pick.Chosen->period, "9");
    // Name and dates are empty, which leaves just the brackets and the dash. The row still counts
    // as a choice and replaces the earlier one.
    EXPECT_EQ(pick.Chosen->label, "【－】");

    db().exec("delete from monthproc");
    TMonthInfoSelectFrm empty;
    empty.FormShow();
    empty.sg->setCurrentCell(1, 1);
    empty.Choose();
    // With no periods in the table, row 1 is blank, and choosing it must leave the result empty.
    EXPECT_FALSE(empty.Chosen);
}

} // namespace
