// The account lists and the account ledger: balance before the range and
// running balances, folders, the red filter, opening bills, and the way from
// the lists and the balance sheet to the ledger.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "masterdata/balances.h"
#include "platform/stringgrid.h"
#include "query/dateselectfrm.h"
#include "shell/mainfrm.h"
#include "statistics/bankfrm.h"
#include "statistics/register.h"
#include "statistics/statementfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {

using plat::ui::Expect;

// The first account is expected in the fixture's database and SetUp only gives it a total; the
// second is added by SetUp.
const QString Bank1 = QStringLiteral("000010000400001");
const QString Bank2 = QStringLiteral("000010000400002");

// Sets up accounts whose totals and journal rows are written separately: journal() does not change
// a total. A total set here is therefore the balance after all the journal rows, later ones
// included, and the ledger has to work back from it to the opening of its range.
class AccountLedger : public ProgramFixture {
protected:
    // ledger() copies these when it is called, so a test that wants another range sets them first.
    QString begin, end; // the ledgers' dates
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        state->LoadSysData();
        state->LoggedIn = true;
        state->IsAdmin = true;
        begin = "2024-03-01";
        end = "2024-03-31";
        db().exec("insert into b_atype(typeid, parid, usercode, fullname) values(?, ?, '10402', '农行账户')",
                  {Bank2, AtypeBank});
        // A deleted account in the same folder, so that the account list has something to leave
        // out.
        db().exec("insert into b_atype(typeid, parid, usercode, fullname, deleted) "
                  "values('000010000400003', ?, '10403', '旧账户', 1)",
                  {AtypeBank});
        // The accounts are inserted directly, so the folder's child counts are set by hand. They
        // count the two live children, not the deleted one.
        db().exec("update b_atype set sonsum=2, soncount=2 where typeid=?", {AtypeBank});
        setTotal(AtypeCash, 500);
        // The folder's 300 is the sum of its two accounts, 200 and 100. setTotal() does not carry
        // a change up to the parent, so the three have to be kept in step here.
        setTotal(AtypeBank, 300);
        setTotal(Bank1, 200);
        setTotal(Bank2, 100);
        db().exec("insert into b_btype(typeid, parid, usercode, fullname) values('00001', '00000', 'B1', '华东公司')");
        db().exec("insert into b_employee(typeid, parid, usercode, fullname) values('00001', '00000', 'E1', '张三')");
        db().exec("insert into b_employee(typeid, parid, usercode, fullname) values('00002', '00000', 'E2', '李四')");
        // The rows cover the cases a ledger must tell apart: before, inside and after the range, a
        // second account, a reversed bill with its red counterpart that cancels it (-20 and 20),
        // and a row of 0. Several tests work out their openings from these amounts, so a change
        // here changes them too.
        journal(bill("X0", "13", "2024-02-20"), Bank1, 50);     // before the range
        journal(bill("X1", "23", "2024-03-02"), Bank1, 80);     // into the first account
        journal(bill("X2", "13", "2024-03-05"), Bank2, -30);    // out of the second
        journal(bill("X3", "13", "2024-03-10", 1), Bank1, -20); // reversed
        journal(bill("X4", "13", "2024-03-11", 1), Bank1, 20);  // its red bill
        journal(bill("X5", "23", "2024-04-02"), Bank1, 40);     // after the range
        journal(bill("X6", "23", "2024-03-15"), Bank1, 0);      // nothing moved
        // A test that opens bills registers its own windows, and starts from none.
        ClearBillWindows();
    }
    void TearDown() override
    {
        ClearBillWindows();
        SetPrintFrontEnd({});
        ProgramFixture::TearDown();
    }
    void setTotal(const QString& id, double v) { db().exec("update b_atype set total=? where typeid=?", {v, id}); }
    // Adds a posted bill (ifcheck 1) and returns its id for journal(). The id is the highest one
    // plus 1, so 1 in an empty table. The summary and comment are made from the code, "X1" giving
    // 摘要X1 and 说明X1, so a cell in the ledger can be traced to its bill.
    int bill(const QString& code, const QString& type, const QString& date, int red = 0)
    {
        const int id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toInt();
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, bille, ifcheck, redword, "
                  "summary, comment) values(?,?,?,?,'00001','00002',1,?,?,?)",
                  {id, code, type, date, red, "摘要" + code, "说明" + code});
        return id;
    }
    // Copies date, type and partner from the bill at the moment of the call, so a bill must be
    // changed before it is journalled. With an unknown bill id the select finds nothing and no row
    // is added. The employee is 00001 while the bill's own is 00002, so the two name columns of
    // the ledger cannot be confused.
    void journal(int billId, const QString& atype, double total)
    {
        db().exec("insert into listtable(billid, billdate, billtype, btypeid, etypeid, atypeid, total) "
                  "select billid, billdate, billtype, btypeid, '00001', ?, ? from billindex where billid=?",
                  {atype, total, billId});
    }
    // Code, increase, decrease and balance of every listed row, "|" between.
    static QStringList rows(const TBankDetailFrm& f)
    {
        // A positive movement stands in the increase column and a negative one in the decrease
        // column without its sign: -20 reads "X3||20|" followed by the balance. Title row 0 is
        // skipped.
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            QStringList cells;
            for (int c : {2, 10, 11, 12})
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
    // The ledger comes back with its fields set but not loaded; the caller runs FormShow, and may
    // set captions before that.
    std::unique_ptr<TBankDetailFrm> ledger(const QString& id)
    {
        auto f = std::make_unique<TBankDetailFrm>();
        f->AtypeId = id;
        f->BeginDate = begin;
        f->EndDate = end;
        return f;
    }
};

QString amt(double v)
{
    // Expected balances go through FormatAmount, so the tests that use amt() do not depend on a
    // fixed number of decimals.
    return FormatAmount(plat::num::numberText(v));
}

// A body cell's font colour (fixed row 0 and column 0 are not in the model).
QColor bankFontColor(const plat::StringGrid& g, int col, int row)
{
    // The row's own colour, else the grid's text colour it shows in.
    const QVariant own = g.model()->index(row - 1, col - 1).data(Qt::ForegroundRole);
    return own.isValid() ? own.value<QColor>() : g.palette().color(QPalette::Text);
}

TEST_F(AccountLedger, RunningBalanceStartsFromTheBalanceBeforeTheRange)
{
    // 200 now, less 80 - 20 + 20 + 40 + 0 moved since the begin date.
    auto f = ledger(Bank1);
    f->FormShow();
    EXPECT_EQ(f->labtotal->text(), "80");
    EXPECT_EQ(f->LabDate->text(), "查询时间：2024-03-01 至 2024-03-31      ");
    // From 80 the balance runs 160, 140, 160 and 160. X0 lies before the range and is already part
    // of the 80. The movement of 0 in X6 is listed too, with its 0 in the decrease column.
    EXPECT_EQ(rows(*f),
              QStringList({"X1|80||" + amt(160), "X3||20|" + amt(140), "X4|20||" + amt(160), "X6||0|" + amt(160)}));
    // The row after the end date is missing from the last balance only.
    EXPECT_EQ(f->sg->cell(12, 4), amt(200 - 40));
    // The bill's data on the row.
    EXPECT_EQ(f->sg->cell(1, 1), "2024-03-02");
    EXPECT_EQ(f->sg->cell(3, 1), BillTypeName("23"));
    EXPECT_EQ(f->sg->cell(4, 1), "摘要X1");
    EXPECT_EQ(f->sg->cell(5, 1), "华东公司");
    EXPECT_EQ(f->sg->cell(6, 1), "基本存款账户");
    // Column 7 comes from the journal row's employee, column 8 from the bill's.
    EXPECT_EQ(f->sg->cell(7, 1), "张三");
    EXPECT_EQ(f->sg->cell(8, 1), "李四");
    EXPECT_EQ(f->sg->cell(9, 1), "说明X1");
    // Both halves of the reversal are red, the reversed bill X3 and its red bill X4.
    EXPECT_EQ(bankFontColor(*f->sg, 12, 2), QColor(Qt::red));
    EXPECT_EQ(bankFontColor(*f->sg, 12, 3), QColor(Qt::red));
    EXPECT_EQ(bankFontColor(*f->sg, 12, 1), QColor(Qt::black));
}

// Tiny and huge figures in the account list and the ledger: plain digits,
// never an exponent. The opening is a balance as the books hold it (to the
// unit of 0.0001), the moves their plain number text, the balances under the
// amount decimals.
TEST_F(AccountLedger, NoFigureInExponentForm)
{
    state->TotalDecimal = "2";
    // A digit, an e in either case, an optional sign and a digit, as in 4e-15. Codes such as E1 do
    // not match, as no digit stands before the letter.
    const QRegularExpression exponent(QStringLiteral("[0-9][eE][-+]?[0-9]"));
    // Goes over the whole grid, title row and hidden columns included.
    auto noExponent = [&](const plat::StringGrid* g) {
        for (int r = 0; r < g->rowCount(); ++r)
            for (int col = 0; col < g->colCount(); ++col)
                EXPECT_FALSE(exponent.match(g->cell(col, r)).hasMatch()) << g->cell(col, r).toStdString();
    };
    RegisterStatisticsWindows();
    // Answers with the same March dates that ledger() uses; here the ledger is opened by the
    // program and not by the test.
    hooks.onWindow("TDateSelectFrm", [&](QDialog* d) {
        auto* dlg = static_cast<TDateSelectFrm*>(d);
        dlg->FormShow();
        dlg->DtpBeginDate->setDate(QDate(2024, 3, 1));
        dlg->DtpEndDate->setDate(QDate(2024, 3, 31));
        dlg->CbxRem->setChecked(false);
        dlg->OkClick();
        return int(QDialog::Accepted);
    });
    // Filled by the ledger's hook below while the window is open, and compared after the click has
    // returned.
    QString opening;
    QStringList cells;
    hooks.onWindow("TBankDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TBankDetailFrm*>(d);
        opening = f->labtotal->text();
        cells = {f->sg->cell(2, 1), f->sg->cell(10, 1), f->sg->cell(11, 1), f->sg->cell(12, 1)};
        noExponent(f->sg);
        return int(QDialog::Rejected);
    });
    // For the large figure the total is read as 246913578024.691 and the move as 123456789012.346,
    // which leaves the opening 123456789012.345; their sum, cut to two decimals, shows as
    // 246913578024.69. For -0.00005 the opening rounds to -0.0001 at four decimals, while the
    // balance shows as 0.00 without a minus sign.
    const struct {
        double v;
        const char *opening, *increase, *decrease, *balance, *listed;
    } cases[] = {
        {4e-15, "0", "0.000000000000004", "", "0", "0.00"},
        {1e-5, "0", "0.00001", "", "0.00", "0.00"},
        // 16 digits: the books read each stored figure as its 15.
        {123456789012.3456, "123456789012.345", "123456789012.346", "", "246913578024.69", "246913578024.69"},
        {-0.00005, "-0.0001", "", "0.00005", "0.00", "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        // Twice v now, v of it moved in the range: v before it.
        db().exec("delete from listtable where atypeid=?", {Bank2});
        // The rows of SetUp and of the case before are removed first, so V1 is the one movement of
        // this account and the opening is 2v - v = v.
        setTotal(Bank2, 2 * c.v);
        journal(bill("V1", "23", "2024-03-20"), Bank2, c.v);
        // Emptied so that a ledger that fails to open cannot pass with the figures of the case
        // before.
        opening.clear();
        cells.clear();
        // From the account list, shown on the clerk's screen, to the ledger.
        TBankFrm list;
        list.resize(1280, 800);
        list.show();
        list.FormShow();
        int row = -1;
        // Looks the account up by the id in column 13, so the test does not depend on its place in
        // the list.
        for (int r = 1; r < list.sg->rowCount(); ++r)
            if (list.sg->cell(13, r) == Bank2) row = r;
        // Ends the test before a click on row -1 when the account is not listed.
        ASSERT_GT(row, 0);
        EXPECT_EQ(list.sg->cell(3, row), c.listed);
        noExponent(list.sg);
        // The click makes the row current, and the button then opens the ledger for it by way of
        // the date dialog.
        ClickCell(*list.sg, 1, row);
        QTest::mouseClick(list.btnDetail, Qt::LeftButton);
        EXPECT_EQ(opening, c.opening);
        EXPECT_EQ(cells, QStringList({"V1", c.increase, c.decrease, c.balance}));
    }
}

TEST_F(AccountLedger, FolderListsItsSubtreeAndRedFilterKeepsTheOpening)
{
    // The folder's 300 less 80 - 30 - 20 + 20 + 40 + 0.
    auto f = ledger(AtypeBank);
    f->FormShow();
    EXPECT_EQ(f->labtotal->text(), "210");
    EXPECT_EQ(rows(*f),
              QStringList({"X1|80||" + amt(290), "X2||30|" + amt(260), "X3||20|" + amt(240), "X4|20||" + amt(260),
                           "X6||0|" + amt(260)}));
    // For a folder, column 6 names the account that the row was posted to, not the folder.
    EXPECT_EQ(f->sg->cell(6, 2), "农行账户");
    // The filter hides X3 and X4 without counting them in the running balance. As they cancel, -20
    // and 20, the last balance is 260 with and without them.
    f->CbSearchType->setCurrentIndex(1); // reloads
    EXPECT_EQ(f->labtotal->text(), "210");
    EXPECT_EQ(rows(*f), QStringList({"X1|80||" + amt(290), "X2||30|" + amt(260), "X6||0|" + amt(260)}));
}

// Such an account may hold less than was posted since the begin date. With 10 now and 25 moved in
// March, the opening is 10 - 25 = -15, and the row of 25 brings the balance back to 10.
TEST_F(AccountLedger, IncomeTypeAfterMonthEndCanOpenNegative)
{
    const QString fee = "000040000300001";
    setTotal(fee, 10); // this period's amount only
    journal(bill("F1", "13", "2024-03-05"), fee, 25);
    auto f = ledger(fee);
    f->FormShow();
    EXPECT_EQ(f->labtotal->text(), "-15");
    EXPECT_EQ(rows(*f), QStringList({"F1|25||" + amt(10)}));
}

// No row lies on or after 1 May, so nothing is taken off the total and the opening is the full
// 200. The empty result brings a notice, which has to be announced before FormShow.
TEST_F(AccountLedger, EmptyRangeSaysSoAndKeepsTheOpening)
{
    begin = "2024-05-01";
    end = "2024-05-31";
    hooks.expect(Expect::notice("该时间段内没有明细单据！"));
    auto f = ledger(Bank1);
    f->FormShow();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(f->labtotal->text(), "200");
    EXPECT_EQ(f->sg->cell(2, 1), "");
}

TEST_F(AccountLedger, OpensTheSelectedBillReadOnly)
{
    std::vector<std::pair<QString, int>> opened;
    for (const char* t : {"13", "23"})
        RegisterBillWindow(t, [&, t](const QString& id, TBillFormMode mode) {
            opened.push_back({QString(t) + ":" + id, int(mode)});
        });
    auto f = ledger(AtypeBank);
    f->FormShow();
    // The column comes first, then the row: this is row 2 of the folder's ledger, bill X2.
    f->sg->setCurrentCell(1, 2);
    f->ShowBill();
    // Bill ids are given out as the highest plus 1, so the id is looked up by code and not written
    // down.
    const QString x2 = db().scalar("select billid from billindex where billcode='X2'").toString();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "13:" + x2);
    EXPECT_EQ(opened[0].second, int(bfmView));
    // The ledger has five bill rows, so with eight rows in the grid the last, row 7, holds no
    // bill. ShowBill must open nothing there.
    f->sg->setRowCount(8); // a row without a bill
    f->sg->setCurrentCell(1, 7);
    f->ShowBill();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(AccountLedger, PrintsWithItsHeaderPairs)
{
    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    auto f = ledger(Bank1);
    // The label and title are normally set by whoever opens the ledger, so the test sets them
    // itself. Their text goes into the print pairs below.
    f->labatype->setText("基本存款账户      ");
    f->setWindowTitle("【基本存款账户】 明细账本");
    f->FormShow();
    f->PrintClick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "BankDeail");
    using P = std::pair<QString, QString>;
    // The labels are padded with blanks on screen, but the pairs hold them without: "基本存款账户      "
    // is printed as 基本存款账户.
    EXPECT_EQ(got[0].pairs,
              (std::vector<P>{{"查询时间", "查询时间：2024-03-01 至 2024-03-31"},
                              {"科目名称", "基本存款账户"},
                              {"此前余额", "80"},
                              {"报表标题", "【基本存款账户】 明细账本"}}));
    // The request points to the window's own grid and not to a copy of it.
    EXPECT_EQ(got[0].grid, f->sg);
}

TEST_F(AccountLedger, ListsEachModesAccounts)
{
    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    // A folder's accounts follow it with five blanks before the name, which the comparison
    // includes. An empty list of ids means that the ids are not checked for that mode. The deleted
    // 旧账户 must not turn up under 银行存款.
    const struct {
        const char* mode;
        const char* caption;
        const char* printKey;
        QStringList names;
        QStringList ids;
    } cases[] = {
        {"bank",
         "现金银行查询",
         "BankQry",
         {"现金", "银行存款", "     基本存款账户", "     农行账户"},
         {AtypeCash, AtypeBank, Bank1, Bank2}},
        {"income", "本期其它收入查询", "IncomeQry", {"其他收入", "     利息收入", "     调账收益"}, {}},
        {"fixed", "固定资产查询", "FixedQry", {"固定资产", "     办公设备"}, {}},
        {"expense", "本期费用查询", "ExpenseQry", {"费用类型", "     优惠", "     折旧费", "     调账亏损"}, {}},
    };
    for (const auto& c : cases) {
        TBankFrm f;
        f.Mode = c.mode;
        f.FormShow();
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.caption)) << c.mode;
        QStringList names, ids;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            names << f.sg->cell(2, r);
            ids << f.sg->cell(13, r);
        }
        EXPECT_EQ(names, c.names) << c.mode;
        if (!c.ids.isEmpty()) {
            EXPECT_EQ(ids, c.ids) << c.mode;
        }
        EXPECT_EQ(f.sg->cell(0, 1), "1") << c.mode;
        f.PrintClick();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().key, QString::fromUtf8(c.printKey));
        EXPECT_EQ(got.back().grid, f.sg);
    }
    // Without a mode set, the window lists cash and bank.
    TBankFrm f;
    f.FormShow();
    EXPECT_EQ(f.sg->cell(1, 2), "104");
    EXPECT_EQ(f.sg->cell(3, 2), amt(300));
    // Column 14 holds the parent's id. Row 3 is the first bank account, so it names the bank
    // folder.
    EXPECT_EQ(f.sg->cell(14, 3), AtypeBank);
    EXPECT_EQ(f.sg->colWidth(13), 0);
}

TEST_F(AccountLedger, ListOpensTheLedgerAfterTheDateDialog)
{
    std::vector<std::pair<QString, QString>> ledgers;
    // Registered in place of the real ledger window, so the test sees what the list asks for
    // without opening a ledger.
    RegisterWindow(kAccountLedgerWindow,
                   [&](QWidget*, const AccountLedgerRequest& r) { ledgers.emplace_back(r.atypeId, r.name); });
    // The hook reads this by reference, so the same hook cancels the first dialog and accepts the
    // second.
    bool confirm = false;
    int dialogs = 0;
    hooks.onWindow("TDateSelectFrm", [&](QDialog*) {
        ++dialogs;
        return int(confirm ? QDialog::Accepted : QDialog::Rejected);
    });
    // One live fixed asset leaves the design's second row empty.
    db().exec("update b_atype set deleted=1 where typeid='000010000200001'");
    TBankFrm fixed;
    fixed.Mode = "fixed";
    fixed.FormShow();
    ASSERT_EQ(fixed.sg->rowCount(), 3);
    fixed.sg->setCurrentCell(1, 2);
    fixed.Detail();
    // A row without an account must not even ask for the dates.
    EXPECT_EQ(dialogs, 0);

    TBankFrm f;
    f.FormShow();
    // Row 3 is the first bank account, after cash and the bank folder.
    f.sg->setCurrentCell(1, 3);
    f.Detail(); // cancelled
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(ledgers.empty());
    confirm = true;
    f.Detail();
    ASSERT_EQ(ledgers.size(), 1u);
    // The name is handed over without the five blanks that indent it in the list.
    EXPECT_EQ(ledgers[0], std::make_pair(Bank1, QString("基本存款账户")));
}

TEST_F(AccountLedger, BalanceSheetReachesTheLedgerWindow)
{
    // The balance sheet reaches the ledger through the table of registered windows, so the real
    // windows have to be registered before Detail is called.
    RegisterStatisticsWindows();
    hooks.onWindow("TDateSelectFrm", [&](QDialog* d) {
        auto* dlg = static_cast<TDateSelectFrm*>(d);
        dlg->FormShow();
        dlg->DtpBeginDate->setDate(QDate(2024, 3, 1));
        dlg->DtpEndDate->setDate(QDate(2024, 3, 31));
        dlg->CbxRem->setChecked(false);
        dlg->OkClick();
        return int(QDialog::Accepted);
    });
    QString caption, label, opening;
    QStringList listed;
    hooks.onWindow("TBankDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TBankDetailFrm*>(d);
        caption = f->windowTitle();
        label = f->labatype->text();
        opening = f->labtotal->text();
        // The hook reads the ledger as its opener has filled it, and closes it by returning.
        listed = rows(*f);
        return int(QDialog::Rejected);
    });
    TBalanceTreeFrm bs;
    bs.FormShow();
    int row = -1;
    for (int r = 1; r < bs.sg->rowCount(); ++r)
        if (bs.sg->cell(13, r) == Bank1) row = r;
    ASSERT_GT(row, 0);
    bs.sg->setCurrentCell(1, row);
    bs.Detail();
    EXPECT_EQ(caption, "【基本存款账户】 明细账本");
    EXPECT_EQ(label, "基本存款账户      ");
    EXPECT_EQ(opening, "80");
    // X1, X3, X4 and X6, as when the ledger is opened directly with the same dates.
    EXPECT_EQ(listed.size(), 4);
}

// The assets' ledger opened from the balance sheet: it opens at the assets
// as the books hold them (stock 23, cash 1000, a customer's 100.5: 1123.5,
// though the receivable account keeps its figure of the month's start)
// and moves by its children's rows, a partner row by what it moved on the
// partner: a purchase return's receivable row of 0.5 on a supplier lowers
// the supplier's payable and moves no asset.
TEST_F(AccountLedger, FolderLedgerMovesByWhatItsChildrenMove)
{
    // Removes what SetUp posted and its totals, so that the figures below come from this test
    // alone.
    db().exec("delete from listtable");
    db().exec("delete from billindex");
    db().exec("update b_atype set total=0, totalsum=0");
    db().exec("insert into b_btype(typeid, parid, usercode, fullname, artotal, aptotal) "
              "values('00002', '00000', 'B2', '供应商乙', 0, 9.5)");
    db().exec("update b_btype set artotal=100.5 where typeid='00001'");
    // Stock 23 less the 0.5 returned; cash 1000; the receivable and payable
    // accounts as opened (posting leaves them to the partners).
    setTotal(AtypeStock, 22.5);
    setTotal(AtypeCash, 1000);
    setTotal(AtypeReceivable, 100.5);
    setTotal(AtypePayable, 10);
    // The folders' totals are worked out from the accounts and partners set above, so this has to
    // come after them.
    RecalcAtypeTotals();
    const int ret = bill("R1", "12", "2024-03-05");
    // bill() puts 华东公司 on the bill. The supplier must be set before journal() copies the partner
    // into its rows.
    db().exec("update billindex set btypeid='00002' where billid=?", {ret});
    journal(ret, AtypeStock, -0.5);
    journal(ret, AtypeReceivable, 0.5);
    RegisterStatisticsWindows();
    hooks.onWindow("TDateSelectFrm", [&](QDialog* d) {
        auto* dlg = static_cast<TDateSelectFrm*>(d);
        dlg->FormShow();
        dlg->DtpBeginDate->setDate(QDate(2024, 3, 1));
        dlg->DtpEndDate->setDate(QDate(2024, 3, 31));
        dlg->CbxRem->setChecked(false);
        dlg->OkClick();
        return int(QDialog::Accepted);
    });
    // The assets are now 22.5 + 1000 + 100.5 = 1123. The return took 0.5 from the stock, so they
    // opened at 1123.5; the receivable row is listed with a movement of 0. On the liabilities'
    // side the same row counts as a decrease of 0.5, from 10 to 9.5.
    struct Case {
        QString account;
        const char* opening;
        QStringList rows; // code|increase|decrease|balance
    } cases[] = {
        {AtypeAssets, "1123.5", {"R1||0.5|" + amt(1123), "R1||0|" + amt(1123)}},
        {AtypeLiabilities, "10", {"R1||0.5|" + amt(9.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString());
        QString opening;
        QStringList listed;
        // Set again for each case because it refers to the opening and the rows of that pass of
        // the loop.
        hooks.onWindow("TBankDetailFrm", [&](QDialog* d) {
            auto* f = static_cast<TBankDetailFrm*>(d);
            f->resize(1280, 800);
            ShowActive(f);
            opening = f->labtotal->text();
            listed = rows(*f);
            return int(QDialog::Rejected);
        });
        TBalanceTreeFrm bs;
        bs.resize(1280, 800);
        bs.FormShow();
        ShowActive(&bs);
        int row = -1;
        for (int r = 1; r < bs.sg->rowCount(); ++r)
            if (bs.sg->cell(13, r) == c.account) row = r;
        ASSERT_GT(row, 0);
        bs.sg->setCurrentCell(1, row);
        bs.Detail();
        EXPECT_EQ(opening, c.opening);
        EXPECT_EQ(listed, c.rows);
    }
}

TEST_F(AccountLedger, MenuCommandsCheckTheirRightLogAndSetTheMode)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoadSysData();
    w->LoggedIn = true;
    w->IsAdmin = false;
    w->SysSysLog = true;
    w->UserRights = QString(100, '1');
    // The rights string is counted from 0 and the rights from 1, so right 53 is character 52. The
    // others stay granted.
    w->UserRights[52] = '0'; // right 53
    RegisterStatisticsCommands(w);
    // Remembers the last log entry, so that the entries read below are those written by the
    // commands run here.
    const int logBefore = db().scalar("select coalesce(max(rowid),0) from syslog").toInt();
    QStringList modes;
    hooks.onWindow("TBankFrm", [&](QDialog* d) {
        modes << static_cast<TBankFrm*>(d)->Mode + ":" + d->windowTitle();
        return int(QDialog::Rejected);
    });
    for (const char* name : {"现金银行查询", "其他收入统计", "固定资产查询"})
        EXPECT_TRUE(RunCommand(QString::fromUtf8(name)));
    EXPECT_EQ(modes, QStringList({"bank:现金银行查询", "income:本期其它收入查询", "fixed:固定资产查询"}));
    const plat::Rows log = db().query("select summary from syslog where rowid>? order by rowid", {logBefore});
    QStringList lines;
    for (int i = 0; i < log.count(); ++i)
        lines << log.row(i).str("summary");
    // The logged wording follows neither the command names nor the window titles throughout:
    // 其他收入统计 is logged as 打开其它收入统计, while its window is titled 本期其它收入查询.
    EXPECT_EQ(lines, QStringList({"打开现金银行查询", "打开其它收入统计", "打开固定资产统计"}));
    hooks.expect(Expect::notice("没有此项功能的权限!"));
    // Without its right the command gives the notice, returns false and opens no window, so modes
    // stays at three.
    EXPECT_FALSE(RunCommand("费用支出统计"));
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(modes.size(), 3);
    // An administrator is let through although right 53 is still 0.
    w->IsAdmin = true;
    EXPECT_TRUE(RunCommand("费用支出统计"));
    EXPECT_EQ(modes.last(), "expense:本期费用查询");
    // Empties the shared command table, which holds commands registered for this test's main
    // window.
    CommandTable::instance().reset();
}

} // namespace
