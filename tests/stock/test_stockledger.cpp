// The stock ledger of one goods item and the single-goods search: opening
// balance and running balance, the red filter, prefixes, the cost right,
// opening bills, and literal matching of the search text.
#include "../support/fixture.h"
#include "common/billwindows.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "platform/stringgrid.h"
#include "query/dateselectfrm.h"
#include "stock/goodsstockdetailfrm.h"
#include "stock/qryonegoodsfrm.h"
#include "stock/register.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

namespace {

// Checks the stock ledger window and the goods search window against a small hand-made stock.
// SetUp writes goods, current stock and posted bills through goods(), stock(), bill() and move();
// ledger() then prepares a window for March 2024, its FormShow loads it, and rows() flattens the
// grid for comparison. Bills lie before, inside and after that month, because the opening balance
// is worked back from the current stock. The expected figures rest on these rows, so a changed
// quantity or date here shifts opening and running balances in several tests.
class StockLedger : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        state->LoadSysData();
        state->IsAdmin = true;
        // A child's id starts with its parent's id: 0000100001 lies under 00001. That lets a
        // ledger ask for a whole folder by prefix. The folder has sonsum 2, the leaves 0.
        goods("00001", "00000", 2, "G", "文具", "WJ");
        goods("0000100001", "00001", 0, "G1", "钢笔", "GB");
        goods("0000100002", "00001", 0, "G2", "铅笔", "QB");
        // This name and the next three are bait for the search tests. As a LIKE pattern a_b would
        // also match axb, a bare percent sign would match everything, and the apostrophe would end
        // a quoted SQL string.
        goods("00002", "00000", 0, "G3", "100%纸", "Z");
        goods("00003", "00000", 0, "G4", "a_b", "AB");
        goods("00004", "00000", 0, "G5", "axb", "AXB");
        goods("00005", "00000", 0, "G6", "O'Brien", "OB");
        // Flagged deleted. The name contains 钢 and the initials contain GB, so a search that
        // ignored the flag would list it.
        goods("00006", "00000", 0, "G7", "旧钢笔", "JGB", 1);
        db().exec("insert into b_btype(typeid, parid, usercode, fullname) values('00001', '00000', 'B1', '华东公司')");
        for (const char* k : {"00001", "00002"})
            db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {k, k, QString("库") + k});
        // 钢笔 in 库00001: 10 at 10 now.
        stock("00001", "0000100001", 10, 100);
        stock("00002", "0000100001", 5, 60);
        stock("00001", "0000100002", 7, 14);
        move(bill("X0", "34", "2024-02-20"), "2024-02-20", "0000100001", 6, 60);      // before the range
        move(bill("X1", "34", "2024-03-02"), "2024-03-02", "0000100001", 4, 40);      // purchase
        move(bill("X2", "11", "2024-03-05"), "2024-03-05", "0000100001", -2, -20);    // sale
        // The reversed sale and its red bill both carry redword 1 and move -1 and +1. They cancel
        // out, so a filter can drop the two without shifting the opening balance.
        move(bill("X3", "11", "2024-03-10", 1), "2024-03-10", "0000100001", -1, -10); // reversed sale
        move(bill("X4", "11", "2024-03-11", 1), "2024-03-11", "0000100001", 1, 10);   // its red bill
        // Lies after the range, yet counts when working back from the current stock: with this -3
        // the opening is 10 + 1 = 11, without it 10 - 2 = 8.
        move(bill("X5", "11", "2024-04-02"), "2024-04-02", "0000100001", -3, -30);    // after the range
        const int b6 = bill("X6", "34", "2024-03-15");
        // One bill with two lines for different goods and warehouses. move() numbers them 1 and 2,
        // and the listing order of X6 in the all-goods case follows that.
        move(b6, "2024-03-15", "0000100002", 2, 4);
        move(b6, "2024-03-15", "0000100001", 1, 10, "00002"); // other warehouse
        ClearBillWindows();
    }
    void TearDown() override
    {
        // A test may have registered a bill window whose callback refers to its own local
        // variables, so the registrations must not outlive it.
        ClearBillWindows();
        ProgramFixture::TearDown();
    }
    void goods(const QString& id, const QString& par, int sonsum, const QString& code, const QString& name,
               const QString& py, int deleted = 0)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, deleted) "
                  "values(?,?,?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, code, name, py, deleted});
    }
    // The price is derived as total / q, so q must not be zero. Goods without stock get no row at
    // all.
    void stock(const QString& k, const QString& p, double q, double total)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, total / q, total});
    }
    // Takes the next free billid, 1 in an empty table, and returns it for move(). The header is
    // written with ifcheck 1, and red goes into redword, which is set on both halves of a
    // reversal.
    int bill(const QString& code, const QString& type, const QString& date, int red = 0)
    {
        const int id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toInt();
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ifcheck, redword, summary) "
                  "values(?,?,?,?,'00001',1,?,?)",
                  {id, code, type, date, red, "摘要" + code});
        return id;
    }
    // Adds one journal line to an existing bill. The type is copied from the header, so bill() has
    // to run first. Quantity and cost are signed, negative when goods leave, and the unit cost is
    // their quotient: -20 / -2 = 10. A zero quantity gets cost price 0 instead of a division by
    // zero.
    void move(int billId, const QString& date, const QString& p, double q, double cost, const QString& k = "00001")
    {
        const int order = db().scalar("select count(*) from inout where billid=?", {billId}).toInt() + 1;
        const QString type = db().scalar("select billtype from billindex where billid=?", {billId}).toString();
        db().exec("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, ktypeid, qty, "
                  "costprice, costtotal) values(?,?,?,?,?,'00001',?,?,?,?)",
                  {billId, order, date, type, p, k, q, q == 0 ? 0.0 : cost / q, cost});
    }
    // Columns 2, 6, 8, 11, 14, 15 of the listed rows, "|" between.
    static QStringList rows(const TGoodsStockDetailFrm& f)
    {
        // Row 0 holds the titles, so reading starts at 1. The columns are bill code, goods name,
        // quantity in, quantity out, balance quantity and balance amount.
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            QStringList cells;
            for (int c : {2, 6, 8, 11, 14, 15})
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
    // Only fills in the filters. The caller runs FormShow itself and can set further fields, such
    // as the labels, before that.
    std::unique_ptr<TGoodsStockDetailFrm> ledger(const QString& k, const QString& p)
    {
        auto f = std::make_unique<TGoodsStockDetailFrm>();
        f->KtypeId = k;
        f->PtypeId = p;
        f->BeginDate = "2024-03-01";
        f->EndDate = "2024-03-31";
        return f;
    }
};

// Expected figures pass through the program's own formatter, so the tests need not repeat the
// configured decimals. The ledger's in and out quantities and its amounts are expected in this
// form, the balance quantity in column 14 in that of prc().
QString ledgerAmt(double v)
{
    return FormatAmount(plat::num::numberText(v));
}
// A body cell's font colour (fixed row 0 and column 0 are not in the model).
QColor fontColor(const plat::StringGrid& g, int col, int row)
{
    // The row's own colour, else the grid's text colour it shows in.
    const QVariant own = g.model()->index(row - 1, col - 1).data(Qt::ForegroundRole);
    return own.isValid() ? own.value<QColor>() : g.palette().color(QPalette::Text);
}
QString prc(double v)
{
    return FormatPrice(plat::num::numberText(v));
}

TEST_F(StockLedger, OpeningBalanceIsComputedBackAndRowsRunFromIt)
{
    auto f = ledger("00001", "0000100001");
    ASSERT_TRUE(f->FormShow());
    // Now 10 / 100; since the begin date 4 - 2 - 1 + 1 - 3 = -1 and -10.
    EXPECT_EQ(f->labQty->text(), "11");
    EXPECT_DOUBLE_EQ(f->OpeningTotal, 110);
    EXPECT_EQ(f->LabDate->text(), "查询时间：2024-03-01 至 2024-03-31      ");
    // From the opening 11 the balance runs 11 + 4 = 15, 15 - 2 = 13, 13 - 1 = 12, 12 + 1 = 13, and
    // the amount likewise from 110 to 150, 130, 120 and 130. X0 and X5 are outside the dates, and
    // X6 concerns other goods or another warehouse. The in or out column that does not apply stays
    // empty.
    EXPECT_EQ(rows(*f),
              QStringList({"X1|钢笔|" + ledgerAmt(4) + "||" + prc(15) + "|" + ledgerAmt(150),
                           "X2|钢笔||" + ledgerAmt(2) + "|" + prc(13) + "|" + ledgerAmt(130),
                           "X3|钢笔||" + ledgerAmt(1) + "|" + prc(12) + "|" + ledgerAmt(120),
                           "X4|钢笔|" + ledgerAmt(1) + "||" + prc(13) + "|" + ledgerAmt(130)}));
    // The closing balance is the stock at the end of the end date.
    EXPECT_EQ(f->sg->cell(14, 4), prc(10 + 3));
    // Outbound rows turn the journal's signs; cost price and partner.
    EXPECT_EQ(f->sg->cell(13, 2), ledgerAmt(20));
    EXPECT_EQ(f->sg->cell(12, 2), FormatPrice("10"));
    EXPECT_EQ(f->sg->cell(5, 2), "华东公司");
    EXPECT_EQ(f->sg->cell(3, 2), BillTypeName("11"));
    EXPECT_EQ(f->sg->cell(4, 1), "摘要X1");
    EXPECT_EQ(f->sg->cell(1, 1), "2024-03-02");
    // Red rows (the reversed bill and its red bill) are red, others black.
    EXPECT_EQ(fontColor(*f->sg, 2, 3), QColor(Qt::red));
    EXPECT_EQ(fontColor(*f->sg, 2, 4), QColor(Qt::red));
    EXPECT_EQ(fontColor(*f->sg, 2, 1), QColor(Qt::black));
}

TEST_F(StockLedger, RedFilterDropsReversedPairsKeepingTheOpeningBalance)
{
    auto f = ledger("00001", "0000100001");
    ASSERT_TRUE(f->FormShow());
    // Changing the index reloads the open window. X3 and X4 go, the opening stays 11, and the last
    // balance is still 13 because the dropped pair adds up to zero.
    f->CbSearchType->setCurrentIndex(1);
    EXPECT_EQ(f->labQty->text(), "11");
    EXPECT_EQ(rows(*f),
              QStringList({"X1|钢笔|" + ledgerAmt(4) + "||" + prc(15) + "|" + ledgerAmt(150),
                           "X2|钢笔||" + ledgerAmt(2) + "|" + prc(13) + "|" + ledgerAmt(130)}));
    f->CbSearchType->setCurrentIndex(0);
    // Title row plus the four rows X1 to X4, so switching back restores the hidden pair.
    EXPECT_EQ(f->sg->rowCount(), 5);
}

// Tiny and huge figures: plain digits under their column's decimals, never
// an exponent, in the rows, the running balances and the opening; the
// ledger reached as a clerk reaches it, from the single-goods search.
TEST_F(StockLedger, NoFigureInExponentForm)
{
    state->PriceDecimal = "2";
    state->TotalDecimal = "2";
    // Looks for a digit, an e in either case, an optional sign and a digit, as in 1e-05. Requiring
    // digits on both sides keeps ordinary words with an e from matching.
    const QRegularExpression exponent(QStringLiteral("[0-9][eE][-+]?[0-9]"));
    // Stands in for the user at the date dialog: types the March range and clicks OK. The dialog's
    // own result is returned, so a refused OK would also reach the caller.
    hooks.onWindow("TDateSelectFrm", [](QDialog* d) {
        auto* dlg = static_cast<TDateSelectFrm*>(d);
        dlg->FormShow();
        typeDateField(dlg->DtpBeginDate, "2024-03-01");
        typeDateField(dlg->DtpEndDate, "2024-03-31");
        QTest::mouseClick(dlg->BtnOK, Qt::LeftButton);
        return dlg->result();
    });
    QString opening;
    QStringList cells;
    // The figures are copied to outer variables while the ledger exists, for comparison after the
    // click returns. The loops check the title row and fixed column too.
    hooks.onWindow("TGoodsStockDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TGoodsStockDetailFrm*>(d);
        opening = f->labQty->text();
        cells = {f->sg->cell(2, 1), f->sg->cell(8, 1), f->sg->cell(11, 1), f->sg->cell(14, 1), f->sg->cell(15, 1)};
        for (int r = 0; r < f->sg->rowCount(); ++r)
            for (int col = 0; col < f->sg->colCount(); ++col)
                EXPECT_FALSE(exponent.match(f->sg->cell(col, r)).hasMatch()) << f->sg->cell(col, r).toStdString();
        return int(QDialog::Rejected);
    });
    // Stock is 2v and the March move is v, so the opening is 2v - v = v and the balance after the
    // row is 2v. For 123456789012.3456 the balance is 246913578024.6912, shown as 246913578024.69.
    // The negative case fills the out column instead of the in column, and its sign is turned
    // there.
    const struct {
        double v;
        const char *opening, *in, *out, *balance, *value;
    } cases[] = {
        {4e-15, "0", "0", "", "0", "0"},
        {1e-5, "0", "0.00", "", "0", "0.00"},
        {123456789012.3456, "123456789012.35", "123456789012.35", "", "246913578024.69", "246913578024.69"},
        {-0.00005, "0", "", "0.00", "0", "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        // 2v now at cost 2v, v of it moved in the range: v before it.
        db().exec("delete from goodsstocks where ptypeid='00002'");
        // Clears the previous case's move, which would otherwise count into the opening and add a
        // row. The old V1 headers stay in billindex without journal lines.
        db().exec("delete from inout where ptypeid='00002'");
        stock("00001", "00002", 2 * c.v, 2 * c.v);
        move(bill("V1", "34", "2024-03-20"), "2024-03-20", "00002", c.v, c.v);
        // Emptied so that a ledger that fails to open shows up as a mismatch and cannot pass on
        // the previous case's values.
        opening.clear();
        cells.clear();
        TQryOneGoodsFrm f;
        f.KtypeId = "00001";
        f.KtypeName = "库00001";
        f.resize(1280, 800);
        f.show();
        f.FormShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.EdtSearch->setFocus();
        // Sent as separate key events carrying the text, since a character such as 纸 has no key
        // code of its own. Return then starts the search as it would for a user.
        for (const QChar ch : QStringLiteral("100%纸"))
            QTest::sendKeyEvent(QTest::Click, f.EdtSearch, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::keyClick(f.EdtSearch, Qt::Key_Return);
        int row = -1;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            if (f.sg->cell(2, r) == "100%纸") row = r;
        // The row keeps -1 when the goods were not found. Stopping here avoids clicking a row that
        // does not exist.
        ASSERT_GT(row, 0);
        ClickCell(*f.sg, 1, row);
        QTest::mouseClick(f.btnDetail, Qt::LeftButton);
        EXPECT_EQ(opening, c.opening);
        EXPECT_EQ(cells, QStringList({"V1", c.in, c.out, c.balance, c.value}));
    }
}

// An empty goods id means all goods, a folder id its subtree, and warehouse "0" all warehouses.
// Rows and opening balance must follow the same selection, so each case checks both.
TEST_F(StockLedger, PrefixesSelectGoodsSubtreeAndWarehouses)
{
    struct Case {
        const char* k;
        const char* p;
        const char* opening;
        QStringList codesAndGoods;
    };
    // Openings are stock now less the moves since the begin date. The folder has 17 - 1 = 16. The
    // pen in all warehouses has 15 now and moves of -1 + 1 = 0, so 15. Warehouse 00002 has 5 - 1 =
    // 4. Everything together has 22 now and moves of -1 + 1 + 2 = 2, so 20.
    const Case cases[] = {
        // Folder: both goods of 库00001; 10 + 7 now, since B -1 + 2.
        {"00001", "00001", "16", {"X1|钢笔", "X2|钢笔", "X3|钢笔", "X4|钢笔", "X6|铅笔"}},
        // Every warehouse: the other warehouse's line too.
        {"0", "0000100001", "15", {"X1|钢笔", "X2|钢笔", "X3|钢笔", "X4|钢笔", "X6|钢笔"}},
        {"00002", "0000100001", "4", {"X6|钢笔"}},
        // All goods everywhere.
        {"0", "", "20", {"X1|钢笔", "X2|钢笔", "X3|钢笔", "X4|钢笔", "X6|铅笔", "X6|钢笔"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.k) + "/" + c.p);
        auto f = ledger(c.k, c.p);
        ASSERT_TRUE(f->FormShow());
        EXPECT_EQ(f->labQty->text(), c.opening);
        QStringList got;
        for (int r = 1; r < f->sg->rowCount(); ++r)
            got << f->sg->cell(2, r) + "|" + f->sg->cell(6, r);
        EXPECT_EQ(got, c.codesAndGoods);
    }
}

TEST_F(StockLedger, EmptyRangeShowsTheMessageAndNoWindow)
{
    // Queued before the call because the notice appears inside it. The goods do have stock here;
    // what is missing is a move in January 2025, and that alone keeps the window closed.
    hooks.expect(plat::ui::Expect::notice("该时间段内没有明细单据！"));
    ShowStockLedger(nullptr, {"00001", "0000100001", "库00001", "钢笔", "2025-01-01", "2025-01-31"});
    EXPECT_TRUE(hooks.modalsShown.empty());
}

TEST_F(StockLedger, WithoutCostRightCostsAreStarsQuantitiesStay)
{
    state->IsAdmin = false;
    state->UserRights = QString(100, '1');
    // Rights are counted from 1 and the string from 0, so index 89 is right 90. The administrator
    // flag is cleared first so that the string decides.
    state->UserRights[89] = '0';
    auto f = ledger("00001", "0000100001");
    ASSERT_TRUE(f->FormShow());
    EXPECT_EQ(f->labQty->text(), "11");
    // Row 1 is the inbound X1, with its costs in columns 9 and 10; row 2 is the outbound X2, with
    // its costs in 12 and 13. Column 15 is the running amount in both.
    for (int c : {9, 10, 15})
        EXPECT_EQ(f->sg->cell(c, 1), "*") << c;
    for (int c : {12, 13, 15})
        EXPECT_EQ(f->sg->cell(c, 2), "*") << c;
    EXPECT_EQ(f->sg->cell(8, 1), ledgerAmt(4));
    EXPECT_EQ(f->sg->cell(14, 1), prc(15));
}

TEST_F(StockLedger, RowOpensItsBillReadOnly)
{
    std::vector<std::pair<QString, int>> opened;
    // The callback is registered for type 11 only, the type of X2 in row 2. It records the bill id
    // and mode instead of opening a window.
    RegisterBillWindow("11", [&](const QString& id, TBillFormMode mode) { opened.push_back({id, int(mode)}); });
    auto f = ledger("00001", "0000100001");
    ASSERT_TRUE(f->FormShow());
    f->sg->setCurrentCell(1, 2);
    f->ShowBill();
    const QString billX2 = db().scalar("select billid from billindex where billcode='X2'").toString();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, billX2);
    EXPECT_EQ(opened[0].second, int(bfmView));
    // A row without bill id opens nothing.
    f->sg->setCell(16, 1, "");
    f->sg->setCurrentCell(1, 1);
    f->ShowBill();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(StockLedger, StockStatusOpenersShowTheWindows)
{
    RegisterStockWindows();
    // Both windows are reached through their registered keys with a typed request. The range must
    // contain moves, because a ledger without rows shows a notice and no window.
    OpenWindow(kStockLedgerWindow, nullptr, StockLedgerRequest{"00001", "0000100001", "库00001      ", "钢笔      ",
                                                                "2024-03-01", "2024-03-31"});
    OpenWindow(kOneGoodsSearchWindow, nullptr, OneGoodsSearchRequest{"00001", "库00001"});
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TGoodsStockDetailFrm", "TQryOneGoodsFrm"}));
}

TEST_F(StockLedger, SearchMatchesTheTextLiterally)
{
    struct Case {
        const char* text;
        QStringList names;
    };
    // Name, pinyin initials and user code are all searched. "g" finds G1 to G6 but neither the
    // folder, whose code is G, nor the deleted G7. Blanks around the text are dropped. Hits are
    // expected in goods id order.
    const Case cases[] = {
        {"钢", {"钢笔"}},                                           // the deleted 旧钢笔 is not listed
        {"gb", {"钢笔"}},                                           // pinyin initials, any case
        {"g", {"钢笔", "铅笔", "100%纸", "a_b", "axb", "O'Brien"}}, // user codes; no folder
        {"%", {"100%纸"}},
        {"_", {"a_b"}},
        {"'", {"O'Brien"}},
        {" a_b ", {"a_b"}},
    };
    TQryOneGoodsFrm f;
    f.KtypeId = "0";
    f.FormShow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.EdtSearch->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(f.Search(), c.names.size());
        QStringList got;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            got << f.sg->cell(2, r);
        EXPECT_EQ(got, c.names);
    }
}

TEST_F(StockLedger, SearchTextBackslashIsLiteral)
{
    goods("00007", "00000", 0, "G8", "a\\b", "AB2");
    goods("00008", "00000", 0, "G9", "a%b\\", "AB3");
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"\\", {"a\\b", "a%b\\"}},
        {"a\\b", {"a\\b"}},
        {"b\\", {"a%b\\"}},
        {"\\%", {}},
    };
    TQryOneGoodsFrm f;
    f.KtypeId = "0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.names.isEmpty()) hooks.expect(plat::ui::Expect::notice(QString("没有找到包含【") + c.text + "】的数据"));
        f.EdtSearch->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(f.Search(), c.names.size());
        QStringList got;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            if (!f.sg->cell(2, r).isEmpty()) got << f.sg->cell(2, r);
        EXPECT_EQ(got, c.names);
    }
}

TEST_F(StockLedger, SearchSumsTheWarehousesOfThePrefix)
{
    TQryOneGoodsFrm f;
    f.KtypeId = "0";
    // The text is set before FormShow, which searches for it at once; the next check relies on
    // that.
    f.EdtSearch->setText("钢笔");
    f.FormShow();
    ASSERT_EQ(f.sg->rowCount(), 2);
    EXPECT_EQ(f.sg->cell(10, 1), "15");
    // The price is the average over the warehouses, total amount by total quantity: (100 + 60) /
    // (10 + 5), about 10.67, not the mean of 10 and 12.
    EXPECT_EQ(f.sg->cell(11, 1), FormatPrice(plat::num::numberText(160.0 / 15)));
    EXPECT_EQ(f.sg->cell(12, 1), FormatAmount("160"));
    EXPECT_EQ(f.RowTypeId(1), "0000100001");
    f.KtypeId = "00002";
    f.Search();
    EXPECT_EQ(f.sg->cell(10, 1), "5");
    // Without stock: zeros, not a division by zero.
    f.EdtSearch->setText("a_b");
    f.Search();
    EXPECT_EQ(f.sg->cell(10, 1), "0");
    EXPECT_EQ(f.sg->cell(11, 1), FormatPrice("0"));
}

TEST_F(StockLedger, AllWarehousesTakeEveryWarehouseCode)
{
    // A warehouse whose code does not begin with "0".
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('10001', '00000', '10001', '远库')");
    stock("10001", "0000100001", 5, 50);
    move(bill("X7", "34", "2024-03-20"), "2024-03-20", "0000100001", 5, 50, "10001");
    auto f = ledger("0", "0000100001");
    ASSERT_TRUE(f->FormShow());
    EXPECT_EQ(f->labQty->text(), "15");
    // This row shows that "0" is not used as a code prefix, which would leave out 10001. The
    // opening alone would not reveal it: 20 - 5 and 15 - 0 both give 15.
    EXPECT_EQ(f->sg->cell(2, f->sg->rowCount() - 1), "X7");
    TQryOneGoodsFrm s;
    s.KtypeId = "0";
    s.EdtSearch->setText("钢笔");
    s.FormShow();
    EXPECT_EQ(s.sg->cell(10, 1), "20");
}

TEST_F(StockLedger, SearchBlankDoesNothingAndMissReportsTheText)
{
    TQryOneGoodsFrm f;
    f.FormShow();
    f.EdtSearch->setText("钢笔");
    f.Search();
    f.EdtSearch->setText("   ");
    // Blank text returns 0 without a notice and leaves the grid alone, while a real miss also
    // returns 0 but clears the first row.
    EXPECT_EQ(f.Search(), 0);
    EXPECT_EQ(f.sg->cell(2, 1), "钢笔"); // the last hits stay
    // The notice quotes the text as typed, with its blanks, although the search itself ignores
    // them.
    hooks.expect(plat::ui::Expect::notice("没有找到包含【 zzz 】的数据"));
    f.EdtSearch->setText(" zzz ");
    EXPECT_EQ(f.Search(), 0);
    EXPECT_EQ(f.sg->cell(2, 1), "");
}

TEST_F(StockLedger, SearchRowOpensTheLedgerAfterTheDateDialog)
{
    std::vector<StockLedgerRequest> got;
    hooks.onWindow("TDateSelectFrm", [](QDialog* d) {
        auto* dlg = static_cast<TDateSelectFrm*>(d);
        dlg->FormShow();
        typeDateField(dlg->DtpBeginDate, "2024-03-01");
        typeDateField(dlg->DtpEndDate, "2024-03-31");
        QTest::mouseClick(dlg->BtnOK, Qt::LeftButton);
        return dlg->result();
    });
    TQryOneGoodsFrm f;
    f.KtypeId = "00001";
    f.KtypeName = "库00001";
    f.EdtSearch->setText("铅笔");
    f.FormShow();
    // The ledger is recorded in a request struct while it is open, then rejected. ShowDetail
    // passes through the date dialog first, so both handlers must be in place before it is called.
    hooks.onWindow("TGoodsStockDetailFrm", [&](QDialog* d) {
        auto* l = static_cast<TGoodsStockDetailFrm*>(d);
        got.push_back({l->KtypeId, l->PtypeId, l->LabKtype->text(), l->labPtype->text(), l->BeginDate, l->EndDate});
        return int(QDialog::Rejected);
    });
    f.ShowDetail();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ktypeId, "00001");
    EXPECT_EQ(got[0].ptypeId, "0000100002");
    EXPECT_EQ(got[0].ktypeLabel, "库00001      ");
    EXPECT_EQ(got[0].ptypeLabel, "铅笔      ");
    // The dialog's dates go with the request.
    EXPECT_EQ(got[0].beginDate + "|" + got[0].endDate, "2024-03-01|2024-03-31");
}

} // namespace

namespace {

TEST_F(StockLedger, PrintHandsTheKeysAndHeaderPairs)
{
    std::vector<PrintRequest> got;
    // Replaces the real print front end with one that collects the requests, so nothing is
    // printed.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    auto f = ledger("00001", "0000100001");
    f->LabKtype->setText("库00001      ");
    f->labPtype->setText("钢笔      ");
    ASSERT_TRUE(f->FormShow());
    f->PrintClick();
    TQryOneGoodsFrm q;
    q.KtypeName = "库00001      ";
    q.PrintClick();
    // The collector refers to the local vector got, so it is removed before the ASSERT below can
    // leave the test body.
    SetPrintFrontEnd({});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].key, "GoodsStockDetail");
    EXPECT_EQ(got[0].grid, f->sg);
    using Pairs = std::vector<std::pair<QString, QString>>;
    // Trailing blanks of the labels are cut for printing. The first value is the whole date label,
    // so it repeats its own caption.
    EXPECT_EQ(got[0].pairs,
              Pairs({{"查询时间", "查询时间：2024-03-01 至 2024-03-31"},
                     {"商品", "钢笔"},
                     {"此前余量", "11"},
                     {"当前仓库", "库00001"}}));
    EXPECT_EQ(got[1].key, "GoodsStock");
    EXPECT_EQ(got[1].pairs, Pairs({{"查询仓库", "库00001"}}));
}

} // namespace
