// Account totals with their roll-up, opening totals and partner netting.
#include "../support/fixture.h"
#include "common/amounts.h"
#include "common/billtypes.h"
#include "masterdata/balances.h"

#include <tuple>

namespace {

using plat::num::Decimal;

Decimal dec(const char* t)
{
    return *Decimal::fromText(QString::fromLatin1(t));
}

class Balances : public ProgramFixture {
protected:
    double col(const QString& id, const char* column = "total")
    {
        return db()
            .scalar(QStringLiteral("select %1 from b_atype where typeid=?").arg(QLatin1String(column)), {id})
            .toDouble();
    }
    void set(const QString& id, const char* column, double v)
    {
        db().exec(QStringLiteral("update b_atype set %1=? where typeid=?").arg(QLatin1String(column)), {v, id});
    }
    void addPartner(const QString& id, double ar, double ap, double arIni = 0, double apIni = 0)
    {
        db().exec("insert into b_btype(typeid, parid, fullname, artotal, aptotal, artotalini, aptotalini) "
                  "values(?, '00000', ?, ?, ?, ?, ?)",
                  {id, id, ar, ap, arIni, apIni});
    }
    std::pair<double, double> arap(const QString& id)
    {
        const plat::Rows r = db().query("select artotal, aptotal from b_btype where typeid=?", {id});
        return {r.first().num("artotal"), r.first().num("aptotal")};
    }
};

TEST_F(Balances, ChangeRollsUpThroughEveryFolder)
{
    state->BooksOpened = "1";
    set(AtypeCash, "total", 50);
    set(AtypeCash, "totalsum", 50);
    set("000010000400001", "total", 30); // bank account under the bank folder
    set(AtypePayable, "total", 20);
    set(AtypeCapital, "total", 40);
    ChangeAtypeTotal(AtypeCash, "100");
    EXPECT_EQ(col(AtypeCash), 150);
    EXPECT_EQ(col(AtypeCash, "totalsum"), 150);
    EXPECT_EQ(col(AtypeBank), 30);
    EXPECT_EQ(col(AtypeAssets), 180);
    EXPECT_EQ(col(AtypeLiabilities), 20);
    EXPECT_EQ(col(AtypeEquity), 160); // assets - liabilities
    EXPECT_EQ(col(AtypeProfit), 120); // equity - capital
    EXPECT_EQ(col(AtypeCapital), 40); // never summed
    EXPECT_EQ(col(AtypeRoot), 0);     // never written
    EXPECT_EQ(col(AtypeAssets, "totalsum"), 0);

    // the expense tree rolls up two levels and leaves equity alone
    ChangeAtypeTotal(AtypeDepreciation, dec("-7.5"));
    EXPECT_EQ(col(AtypeExpenseTypes), -7.5);
    EXPECT_EQ(col(AtypeExpenses), -7.5);
    EXPECT_EQ(col(AtypeEquity), 160);

    // an empty amount still runs the roll-up; an unknown account changes nothing
    set(AtypeCash, "total", 1);
    ChangeAtypeTotal("nosuch", "");
    EXPECT_EQ(col(AtypeAssets), 31);
    EXPECT_THROW(ChangeAtypeTotal(AtypeCash, "1O0"), ConversionError);
}

TEST_F(Balances, DeletedChildrenAreLeftOut)
{
    state->BooksOpened = "1";
    db().exec("update b_atype set sonsum=3, soncount=203 where typeid=?", {AtypeExpenseTypes});
    db().exec("update b_atype set total=10 where typeid='000040000300001'");
    db().exec("update b_atype set total=20 where typeid='000040000300003'");
    db().exec("insert into b_atype(typeid, parid, fullname, total, deleted) values('000040000300201', ?, 'x', 5, 1)",
              {AtypeExpenseTypes});
    RecalcAtypeTotals();
    EXPECT_EQ(col(AtypeExpenseTypes), 30);
}

TEST_F(Balances, OpeningTotalsFollowTheOpeningEntries)
{
    state->BooksOpened = "0";
    ChangeAtypeTotal(AtypeCash, "80");
    ChangeAtypeTotal(AtypeCash, "80");
    EXPECT_EQ(col(AtypeCash, "totalini"), 80); // replaces, does not add
    EXPECT_EQ(col(AtypeCash, "total"), 0);

    db().exec("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) values('p', 'k', 2, 10, 20)");
    addPartner("00001", 0, 0, 15, 0);
    addPartner("00002", 0, 0, 0, 25);
    ChangeAtypeTotal("000010000400001", ""); // empty counts as 0
    EXPECT_EQ(col(AtypeStock, "totalini"), 20);
    EXPECT_EQ(col(AtypeReceivable, "totalini"), 15);
    EXPECT_EQ(col(AtypePayable, "totalini"), 25);
    EXPECT_EQ(col(AtypeAssets, "totalini"), 115);
    EXPECT_EQ(col(AtypeLiabilities, "totalini"), 25);
    EXPECT_EQ(col(AtypeCapital, "totalini"), 90);
    EXPECT_EQ(col(AtypeEquity, "totalini"), 90); // capital + profit

    // books in any other state: nothing
    state->BooksOpened = "";
    ChangeAtypeTotal(AtypeCash, "5");
    EXPECT_EQ(col(AtypeCash, "totalini"), 80);

    // without opening stock the stock account opens at 0
    db().exec("delete from inigoodsstocks");
    RecalcIniAtypeTotals();
    EXPECT_EQ(col(AtypeStock, "totalini"), 0);
}

TEST(NetArAp, Table)
{
    const struct {
        double a, p;
        bool rec;
        double x;
        double na, np;
    } cases[] = {
        {0, 0, false, 30, 0, 30},    {0, 0, false, -30, 30, 0},   {0, 0, true, 30, 30, 0},
        {0, 0, true, -40, 0, 40},    {0, 0, true, 0, 0, 0},       {0, 50, false, 10, 0, 60},
        {0, 50, false, -20, 0, 30},  {0, 50, false, -50, 0, 0},   {0, 50, false, -70, 20, 0},
        {0, 50, true, -20, 0, 70},   {0, 50, true, 20, 0, 30},    {0, 50, true, 80, 30, 0},
        {0, 50, true, 0, 0, 50},     {100, 0, false, 30, 70, 0},  {100, 0, false, 100, 0, 0},
        {100, 0, false, 130, 0, 30}, {100, 0, false, -5, 105, 0}, {100, 0, true, 5, 105, 0},
        {100, 0, true, -40, 60, 0},  {100, 0, true, -140, 0, 40}, {100, 0, false, 0, 100, 0},
        {10, 20, true, 5, 10, 20},
    };
    for (const auto& c : cases) {
        const DecimalArAp n = NetArAp(Decimal(c.a), Decimal(c.p), c.rec, Decimal(c.x));
        EXPECT_EQ(n.ar, Decimal(c.na)) << c.a << " " << c.p << " " << c.rec << " " << c.x;
        EXPECT_EQ(n.ap, Decimal(c.np)) << c.a << " " << c.p << " " << c.rec << " " << c.x;
    }
}

TEST_F(Balances, ChangeBtypeArApWritesThePartnerOnly)
{
    addPartner("00001", 100, 0);
    ChangeBtypeArAp(AtypePayable, "00001", dec("130"));
    EXPECT_EQ(arap("00001"), std::make_pair(0.0, 30.0));
    ChangeBtypeArAp(AtypeCash, "00001", dec("500"));
    EXPECT_EQ(arap("00001"), std::make_pair(0.0, 30.0));
    ChangeBtypeArAp(AtypeReceivable, "00001", dec("-20"));
    EXPECT_EQ(arap("00001"), std::make_pair(0.0, 50.0));
    ChangeBtypeArAp(AtypeReceivable, "nosuch", dec("5")); // no row: nothing happens
    EXPECT_EQ(col(AtypeReceivable), 0);
    EXPECT_EQ(col(AtypePayable), 0);
}

TEST_F(Balances, RecalcArApAtypeFromThePartners)
{
    addPartner("00001", 100, 0);
    addPartner("00002", 0, 40);
    addPartner("00003", 10, 0);
    db().exec("update b_btype set deleted=1 where typeid='00003'");
    EXPECT_TRUE(RecalcArApAtype());
    EXPECT_EQ(col(AtypeReceivable), 110);
    EXPECT_EQ(col(AtypeReceivable, "totalsum"), 110);
    EXPECT_EQ(col(AtypePayable), 40);
    EXPECT_EQ(col(AtypeAssets), 110);
    EXPECT_EQ(col(AtypeEquity), 70);
    EXPECT_EQ(col(AtypeProfit), 70);
}

} // namespace

namespace {

// A balance reaching 10^11 is refused, naming it, before it is written: a
// unit of 0.0001 is never dropped to fit 15 significant digits.
TEST_F(Balances, ABalanceReachingTheLimitIsRefused)
{
    state->BooksOpened = "1";
    set(AtypeCash, "total", 99999999999.99);
    set(AtypeCash, "totalsum", 99999999999.99);
    try {
        ChangeAtypeTotal(AtypeCash, dec("0.02"));
        ADD_FAILURE() << "posted past the limit";
    } catch (const BalanceTooLarge& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("科目【现金】的余额将为100000000000.01，达到或超过100000000000，不能处理！"));
    }
    EXPECT_EQ(col(AtypeCash), 99999999999.99);
    ChangeAtypeTotal(AtypeCash, dec("-0.99"));
    EXPECT_EQ(col(AtypeCash), 99999999999.0);
    EXPECT_THROW(ChangeAtypeTotal(AtypeCash, dec("1")), BalanceTooLarge); // 10^11 itself

    addPartner("00001", 0, 0);
    ChangeBtypeArAp(AtypeReceivable, "00001", dec("60000000000.01"));
    try {
        ChangeBtypeArAp(AtypeReceivable, "00001", dec("60000000000.01"));
        ADD_FAILURE() << "posted past the limit";
    } catch (const BalanceTooLarge& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("单位【00001】的应收款将为120000000000.02，达到或超过100000000000，不能处理！"));
    }
    EXPECT_EQ(arap("00001"), std::make_pair(60000000000.01, 0.0));
    ChangeBtypeArAp(AtypePayable, "00001", dec("-39999999999.98"));
    EXPECT_EQ(arap("00001"), std::make_pair(99999999999.99, 0.0));

    // The opening column alike.
    state->BooksOpened = "0";
    EXPECT_THROW(ChangeAtypeTotal(AtypeCash, "100000000000"), BalanceTooLarge);
    EXPECT_EQ(col(AtypeCash, "totalini"), 0);
}

} // namespace

namespace {

// A bill's journal is checked on what it leaves: a folder passing the limit
// half-way through its rows is no refusal, a move toward zero and a
// reversal never are.
TEST_F(Balances, TheLimitIsCheckedOnWhatTheBillLeaves)
{
    state->BooksOpened = "1";
    const QString bank = "000010000400001";
    const auto limit = [](const char* balance, const char* value) {
        return QStringLiteral("%1将为%2，达到或超过100000000000，不能处理！")
            .arg(QString::fromUtf8(balance), QLatin1String(value));
    };
    struct Case {
        const char* name;
        double cash, bank;
        std::vector<std::pair<double, double>> partners; // receivable, payable (B1, B2, ...)
        std::vector<JournalMove> rows;
        QString refusal; // empty: posts
    } cases[] = {
        {"a transfer from the bank to cash",
         0,
         60000000000,
         {},
         {{AtypeCash, "", dec("50000000000")}, {bank, "", dec("-50000000000")}},
         {}},
        {"the assets past it",
         99999999999.99,
         0,
         {},
         {{bank, "", dec("0.01")}},
         limit("科目【资产】的余额", "100000000000")},
        {"cash past it",
         99999999999.99,
         0,
         {},
         {{AtypeCash, "", dec("0.02")}},
         limit("科目【现金】的余额", "100000000000.01")},
        {"cash past it by a reversal, as by a bill", 99999999999.99, 0, {}, {{AtypeCash, "", dec("0.02")}},
         limit("科目【现金】的余额", "100000000000.01")},
        {"a payable paid down by 1",
         1,
         0,
         {{0, 60000000000}, {0, 60000000000}},
         {{AtypePayable, "B1", dec("-1")}, {AtypeCash, "", dec("-1")}},
         {}},
        {"a payable raised by 1",
         1,
         0,
         {{0, 60000000000}, {0, 60000000000}},
         {{AtypePayable, "B1", dec("1")}, {AtypeCash, "", dec("1")}},
         limit("科目【应付账款】的余额", "120000000001")},
        {"a partner past it",
         0,
         0,
         {{60000000000, 0}},
         {{AtypeReceivable, "B1", dec("60000000000.01")}, {AtypeCash, "", dec("-60000000000.01")}},
         limit("单位【B1】的应收款", "120000000000.01")},
        {"a partner past it half-way",
         0,
         0,
         {{60000000000, 0}},
         {{AtypeReceivable, "B1", dec("60000000000")}, {AtypePayable, "B1", dec("60000000000")}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("delete from b_btype where typeid<>'00000'");
        db().exec("update b_atype set total=0, totalsum=0");
        set(AtypeCash, "total", c.cash);
        set(AtypeCash, "totalsum", c.cash);
        set(bank, "total", c.bank);
        set(bank, "totalsum", c.bank);
        int n = 0;
        for (const auto& [ar, ap] : c.partners)
            addPartner(QStringLiteral("B%1").arg(++n), ar, ap);
        RecalcArApAtype();
        const auto books = [this] {
            return plat::valueText(db().scalar("select group_concat(typeid||'='||total||'/'||totalsum, ';') "
                                               "from b_atype")) +
                plat::valueText(db().scalar("select group_concat(artotal||'/'||aptotal, ';') from b_btype"));
        };
        const QString before = books();
        QString refusal;
        {
            plat::Transaction t(db());
            try {
                ApplyJournalRows(c.rows);
                t.commit();
            } catch (const BalanceTooLarge& e) {
                refusal = e.text();
            }
        }
        EXPECT_EQ(refusal, c.refusal);
        if (!refusal.isEmpty()) {
            EXPECT_EQ(books(), before);
        }
    }
    // The last bill's rows net out on the partner.
    EXPECT_EQ(arap("B1"), std::make_pair(60000000000.0, 0.0));
}

} // namespace

namespace {

// The receivable, payable and stock accounts as month end derives them from
// the partners and the stock rows, with their folders, checked against the
// limit without writing: a bill bringing one to 10^11 is refused, one unit
// below passes; month end closes them all. The books hold the stock
// account equal to the rows; the receivable and payable accounts as the
// last month end left them (here 0), so the partners' sums decide.
TEST_F(Balances, DerivedAccountsAreCheckedAtTheLimit)
{
    state->BooksOpened = "1";
    const auto limit = [](const char* account, const char* value) {
        return QStringLiteral("科目【%1】的余额将为%2，达到或超过100000000000，不能处理！")
            .arg(QString::fromUtf8(account), QLatin1String(value));
    };
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> partners; // receivable, payable
        std::vector<double> stockRows;
        double cash;
        QString refusal; // empty: passes
    } cases[] = {
        {"payables below", {{0, 60000000000}, {0, 39999999999.9999}}, {}, 0, {}},
        {"payables at the limit", {{0, 60000000000}, {0, 40000000000}}, {}, 0, limit("应付账款", "100000000000")},
        {"two payables of 6e10", {{0, 60000000000}, {0, 60000000000}}, {}, 0, limit("应付账款", "120000000000")},
        {"receivables past by a unit", {{99999999999.9999, 0}, {0.0001, 0}}, {}, 0, limit("应收账款", "100000000000")},
        {"receivables past with all units",
         {{60000000000.0001, 0}, {40000000000.0002, 0}},
         {},
         0,
         limit("应收账款", "100000000000.0003")},
        {"receivables below", {{99999999999.9998, 0}, {0.0001, 0}}, {}, 0, {}},
        {"stock rows below", {}, {50000000000, 49999999999.9999, -0.5, 0.5}, 0, {}},
        {"stock rows at the limit", {}, {50000000000, 50000000000}, 0, limit("库存商品", "100000000000")},
        {"assets below", {{49999999999.9999, 0}}, {}, 50000000000, {}},
        {"assets at the limit", {{50000000000, 0}}, {}, 50000000000, limit("资产", "100000000000")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("delete from b_btype where typeid<>'00000'");
        db().exec("delete from goodsstocks");
        db().exec("update b_atype set total=0, totalsum=0");
        set(AtypeCash, "total", c.cash);
        for (const auto& [ar, ap] : c.partners)
            addPartner(QStringLiteral("B%1").arg(++n), ar, ap);
        Decimal stock;
        for (double v : c.stockRows) {
            db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('K', ?, 1, ?, ?)",
                      {QStringLiteral("P%1").arg(++n), v, v});
            stock += BookDecimal(v);
        }
        set(AtypeStock, "total", BookDouble(stock));
        RecalcAtypeTotals();
        const QString before =
            plat::valueText(db().scalar("select group_concat(typeid||'='||total||'/'||totalsum, ';') from b_atype"));
        // The bill brought every figure from 0.
        BalanceMoves moves;
        for (const auto& [ar, ap] : c.partners) {
            moves.accounts[AtypeReceivable] += BookDecimal(ar);
            moves.accounts[AtypePayable] += BookDecimal(ap);
        }
        for (double v : c.stockRows)
            moves.accounts[AtypeStock] += BookDecimal(v);
        moves.accounts[AtypeCash] = BookDecimal(c.cash);
        QString refusal;
        try {
            CheckBillBalances(moves);
        } catch (const BalanceTooLarge& e) {
            refusal = e.text();
        }
        EXPECT_EQ(refusal, c.refusal);
        // Had the bill brought them nearer zero, nothing is refused.
        moves = {};
        EXPECT_NO_THROW(CheckBillBalances(moves));
        EXPECT_EQ(
            plat::valueText(db().scalar("select group_concat(typeid||'='||total||'/'||totalsum, ';') from b_atype")),
            before);
        // Month end closes whatever the partners hold.
        if (c.stockRows.empty()) {
            EXPECT_TRUE(RecalcArApAtype());
            Decimal ar;
            for (const auto& pr : c.partners)
                ar += BookDecimal(pr.first);
            EXPECT_EQ(col(AtypeReceivable), BookDouble(ar));
        }
    }
}

} // namespace

namespace {

// The balances a bill left on the rows it touched: its partners, its
// accounts with their folders, equity and profit, and its stock rows,
// refused where the bill took them to the limit, naming the row and its
// exact value; a row past the limit that the bill did not touch is not
// named (the receivable and payable accounts sum every partner as it is
// now). Nothing is written.
TEST_F(Balances, BillBalancesAreCheckedOnTheRowsTheBillTouched)
{
    state->BooksOpened = "1";
    const auto limit = [](const char* balance, const char* value, const char* max = "100000000000") {
        return QString::fromUtf8(balance) +
            QStringLiteral("将为%1，达到或超过%2，不能处理！").arg(QLatin1String(value), QLatin1String(max));
    };
    const QString bankAccount = "000010000400001", expense = "000040000300001";
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> journal; // account, partner
        std::vector<QString> stockJournal;                // goods, in warehouse K
        QString table, column, row;                       // the figure set, on the row
        double value;
        QString refusal; // empty: passes
    } cases[] = {
        {"receivable touched at the limit",
         {{AtypeReceivable, "B1"}},
         {},
         "b_btype",
         "artotal",
         "B1",
         1e11,
         limit("单位【B1】的应收款", "100000000000")},
        {"payable touched past",
         {{AtypePayable, "B1"}},
         {},
         "b_btype",
         "aptotal",
         "B1",
         100000000000.5,
         limit("单位【B1】的应付款", "100000000000.5")},
        {"payable touched below", {{AtypePayable, "B1"}}, {}, "b_btype", "aptotal", "B1", 99999999999.9999, {}},
        // A partner the bill did not touch is not named; the accounts that
        // sum it are, where the bill moved them farther from zero.
        {"partner untouched",
         {{AtypePayable, "B1"}},
         {},
         "b_btype",
         "aptotal",
         "B2",
         2e11,
         limit("科目【应付账款】的余额", "200000000005")},
        {"partner on another account",
         {{AtypeCash, "B2"}},
         {},
         "b_btype",
         "artotal",
         "B2",
         2e11,
         limit("科目【资产】的余额", "200000000000")},
        {"payables past, a bill moving the equity nearer zero",
         {{AtypeCash, "B2"}},
         {},
         "b_btype",
         "aptotal",
         "B2",
         2e11,
         {}},
        {"account touched",
         {{AtypeCash, "B1"}},
         {},
         "b_atype",
         "total",
         AtypeCash,
         -1e11,
         limit("科目【现金】的余额", "-100000000000")},
        {"folder above the account touched",
         {{bankAccount, ""}},
         {},
         "b_atype",
         "total",
         AtypeAssets,
         1e11,
         limit("科目【资产】的余额", "100000000000")},
        {"profit with any bill",
         {{AtypeCash, ""}},
         {},
         "b_atype",
         "total",
         AtypeProfit,
         1e11,
         limit("科目【本年利润】的余额", "100000000000")},
        {"account untouched", {{AtypeCash, ""}}, {}, "b_atype", "total", expense, 1e11, {}},
        {"stock value touched",
         {{AtypeStock, ""}},
         {"P1"},
         "goodsstocks",
         "total",
         "P1",
         1e11,
         limit("仓库【K】商品【P1】的库存金额", "100000000000")},
        {"stock quantity touched",
         {{AtypeStock, ""}},
         {"P2", "P1"},
         "goodsstocks",
         "qty",
         "P1",
         1e13,
         limit("仓库【K】商品【P1】的库存数量", "10000000000000", "10000000000000")},
        {"stock row untouched", {{AtypeStock, ""}}, {"P2"}, "goodsstocks", "total", "P1", 1e11, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("delete from b_btype where typeid<>'00000'");
        db().exec("delete from goodsstocks");
        db().exec("delete from listtable");
        db().exec("delete from inout");
        db().exec("update b_atype set total=0, totalsum=0");
        addPartner("B1", 0, 5);
        addPartner("B2", 5, 0);
        RecalcArApAtype(); // as month end leaves the books
        for (const char* goods : {"P1", "P2"})
            db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('K', ?, 1, 1, 1)", {goods});
        const QString key = c.table == "b_btype" || c.table == "b_atype" ? "typeid" : "ptypeid";
        db().exec(QStringLiteral("update %1 set %2=? where %3=?").arg(c.table, c.column, key), {c.value, c.row});
        for (const auto& [account, partner] : c.journal)
            db().exec("insert into listtable(billid, billdate, billtype, btypeid, atypeid, total) "
                      "values(7, '2024-03-05', '11', ?, ?, 1)",
                      {partner, account});
        for (const QString& goods : c.stockJournal)
            db().exec("insert into inout(billid, billdate, billtype, atypeid, ptypeid, ktypeid, qty, total) "
                      "values(7, '2024-03-05', '11', ?, ?, 'K', 1, 1)",
                      {AtypeStock, goods});
        // Another bill's rows are not this bill's.
        db().exec("insert into listtable(billid, billdate, billtype, btypeid, atypeid, total) "
                  "values(8, '2024-03-05', '11', 'B2', ?, 1)",
                  {AtypeReceivable});
        db().exec("insert into inout(billid, billdate, billtype, atypeid, ptypeid, ktypeid, qty, total) "
                  "values(8, '2024-03-05', '11', ?, 'P1', 'K', 1, 1)",
                  {AtypeStock});
        const QString before =
            plat::valueText(db().scalar("select group_concat(typeid||'='||total||'/'||totalsum, ';') from b_atype"));
        // The bill moved each figure it touched by 1 toward the figure set.
        const Decimal m = c.value < 0 ? Decimal(-1) : Decimal(1);
        BalanceMoves moves;
        for (const auto& [account, partner] : c.journal) {
            moves.accounts[account] += m;
            if (account == AtypeReceivable) moves.partners[partner].ar += m;
            if (account == AtypePayable) moves.partners[partner].ap += m;
        }
        for (const QString& goods : c.stockJournal)
            moves.stock.push_back({"K", goods, m, m});
        QString refusal;
        try {
            CheckBillBalances(moves);
        } catch (const BalanceTooLarge& e) {
            refusal = e.text();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(
            plat::valueText(db().scalar("select group_concat(typeid||'='||total||'/'||totalsum, ';') from b_atype")),
            before);
    }
}

// A stock row past the limit, as older books may hold it: a bill that took
// it nearer zero passes, one that took it farther is refused, a reversal
// passes, in value and in quantity alike.
TEST_F(Balances, StockRowsPastTheLimitCanBeBroughtDown)
{
    db().exec("delete from goodsstocks");
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('K', 'P1', 2e13, 6, 1.2e11)");
    const Decimal one(1);
    for (const auto& [qty, total, refusal] : std::vector<std::tuple<Decimal, Decimal, QString>>{
             {Decimal(), -one, {}},
             {-one, Decimal(), {}},
             {Decimal(), one, "仓库【K】商品【P1】的库存金额将为120000000000，达到或超过100000000000，不能处理！"},
             {one, Decimal(),
              "仓库【K】商品【P1】的库存数量将为20000000000000，达到或超过10000000000000，不能处理！"}}) {
        BalanceMoves moves;
        moves.stock.push_back({"K", "P1", qty, total});
        QString text;
        try {
            CheckBillBalances(moves);
        } catch (const BalanceTooLarge& e) {
            text = e.text();
        }
        EXPECT_EQ(text, refusal);
    }
}

// The receivable and payable accounts are checked at the partners' sums as
// they are now, the books holding them as the last month end left them,
// whatever changed the partners since: this connection, another program
// on the same books, a restore into this connection, compaction, the
// connection reopened; partners past what a count of units holds are summed exactly.
TEST_F(Balances, PartnerSumsFollowEveryChange)
{
    state->BooksOpened = "1";
    db().exec("delete from b_btype where typeid<>'00000'");
    db().exec("update b_atype set total=0, totalsum=0");
    addPartner("B1", 0, 60000000000);
    RecalcArApAtype(); // the payable account held at 6×10^10 from here on
    // A bill that raised B1's payable by 1, or lowered it.
    const auto refusal = [](int by) {
        BalanceMoves moves;
        moves.accounts[AtypePayable] = Decimal(by);
        moves.partners[QStringLiteral("B1")].ap = Decimal(by);
        try {
            CheckBillBalances(moves);
        } catch (const BalanceTooLarge& e) {
            return e.text();
        }
        return QString();
    };
    const auto limit = [](const char* value) {
        return QStringLiteral("科目【应付账款】的余额将为%1，达到或超过100000000000，不能处理！")
            .arg(QLatin1String(value));
    };
    EXPECT_EQ(refusal(1), "");
    addPartner("B2", 0, 40000000000);
    EXPECT_EQ(refusal(1), limit("100000000000"));
    EXPECT_EQ(refusal(-1), "");
    db().exec("delete from b_btype where typeid='B2'");
    EXPECT_EQ(refusal(1), "");

    // Another program's commit.
    {
        plat::Database other;
        ASSERT_TRUE(other.open(db().path()));
        other.exec("insert into b_btype(typeid, parid, fullname, aptotal) values('B3', '00000', 'B3', ?)",
                   {50000000000.0});
    }
    EXPECT_EQ(refusal(1), limit("110000000000"));

    // A copy holding B3 restored over the books without it.
    const QString copy = path("copy.fdb");
    ASSERT_TRUE(db().backupTo(copy));
    db().exec("update b_btype set aptotal=0 where typeid='B3'");
    EXPECT_EQ(refusal(1), "");
    db().restoreFrom(copy);
    EXPECT_EQ(refusal(1), limit("110000000000"));

    // Compacted, then reopened, the connection keeps following its own
    // changes.
    db().vacuum();
    EXPECT_EQ(refusal(1), limit("110000000000"));
    const QString books = db().path();
    db().close();
    ASSERT_TRUE(db().open(books));
    EXPECT_EQ(refusal(1), limit("110000000000"));
    db().exec("update b_btype set aptotal=? where typeid='B3'", {30000000000.0});
    EXPECT_EQ(refusal(1), "");

    // Payables whose count of units passes 64 bits, alone and added.
    addPartner("B4", 0, 1e15);
    EXPECT_EQ(refusal(1), limit("1000090000000000"));
    EXPECT_EQ(refusal(-1), "");
    db().exec("update b_btype set aptotal=? where typeid='B4'", {9e14});
    addPartner("B5", 0, 9e14);
    EXPECT_EQ(refusal(1), limit("1800090000000000"));
    db().exec("delete from b_btype where typeid in ('B4', 'B5')");
    EXPECT_EQ(refusal(1), "");
}

} // namespace
