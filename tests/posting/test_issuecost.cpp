// A stock value moves by exactly the cost its journal carries: three pieces
// worth 1.00 (1 × 0.33 + 2 × 0.335, average 0.333333333333333) issued whole
// cost 1.00, not 0.999999999999999, one of them 0.3333 (the average times
// the quantity on the unit of 0.0001); no difference row arises and the
// stock account holding no goods holds 0; the red reversal puts every
// figure back as stored. The same at 10,000,000,000.00. Expected figures are exact
// decimals (worked with Python's decimal module) compared with the shortest
// text of the stored doubles.
#include "masterdata/balances.h"
#include "posting/periodclose.h"
#include "posting/redreverse.h"
#include "postingfixture.h"

using plat::num::Decimal;
using plat::ui::Expect;

namespace {

// Three pieces bought as 1 × unit1 + 2 × unit2, worth `value`.
struct Scale {
    const char* name;
    double unit1, unit2, part2; // part2: 2 × unit2
    const char *value, *average;
    const char *first, *rest; // a partial issue of 1, then the other 2
    double sale;              // a sale or return amount for the 3
};

const Scale kScales[] = {
    {"cents", 0.33, 0.335, 0.67, "1", "0.333333333333333", "0.3333", "0.6667", 1.5},
    {"billions", 3333333333.34, 3333333333.33, 6666666666.66, "10000000000", "3333333333.33333", "3333333333.3333",
     "6666666666.6667", 15000000000},
};

class IssueCost : public PostingFixture, public ::testing::WithParamInterface<Scale> {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K2', '00000', 'K2', '分仓')");
        setSwitch("Sys_UnderCostAudi", true);
        setSwitch("Sys_UnderCost", false);
        setSwitch("Sys_AllowNeg", true);
        stockBefore = plain(atotal(AtypeStock));
    }

    // The stored double's shortest text as plain decimal digits.
    static QString plain(double v)
    {
        return Decimal::fromText(QString::number(v, 'g', QLocale::FloatingPointShortest))->text();
    }
    static QString sum(const QString& a, const QString& b)
    {
        return (*Decimal::fromText(a) + *Decimal::fromText(b)).text();
    }

    // K1 holds the three pieces, bought in two purchases.
    void buyThree()
    {
        const Scale& s = GetParam();
        ASSERT_TRUE(post(draft("11", s.unit1, 0, 0, {{"P1", 1, s.unit1, s.unit1}}), "11"));
        ASSERT_TRUE(post(draft("11", s.part2, 0, 0, {{"P1", 2, s.unit2, s.part2}}), "11"));
        expectStock("K1", "3", s.average, s.value);
    }

    void expectStock(const QString& k, const QString& qty, const QString& price, const QString& value)
    {
        const Stock st = stock(k, "P1");
        ASSERT_TRUE(st.found) << k.toStdString();
        EXPECT_EQ(plain(st.qty), qty) << k.toStdString();
        EXPECT_EQ(plain(st.price), price) << k.toStdString();
        EXPECT_EQ(plain(st.total), value) << k.toStdString();
    }

    // The account journal of a bill as "account:amount", exactly as stored.
    QStringList rows(long long id)
    {
        QStringList out;
        for (const plat::Row r : db().query("select atypeid, total from listtable where billid=? order by rowid", {id}))
            out << r.str(0) + ":" + plain(r.num("total"));
        return out;
    }
    QStringList costs(long long id)
    {
        QStringList out;
        for (const plat::Row r : db().query("select ktypeid, costtotal from inout where billid=? order by rowid", {id}))
            out << r.str(0) + ":" + plain(r.num("costtotal"));
        return out;
    }

    // After the issues: the stock account is back where it was before the
    // purchases, plus `left`; then each bill is reversed, last first, and
    // the three pieces are back as stored.
    void reverseAndExpectThree(const std::vector<std::pair<long long, QString>>& bills)
    {
        const Scale& s = GetParam();
        for (auto it = bills.rbegin(); it != bills.rend(); ++it)
            ASSERT_TRUE(RedReverseBill(QString::number(it->first), it->second));
        checkBooks();
        expectStock("K1", "3", s.average, s.value);
        EXPECT_EQ(plain(atotal(AtypeStock)), sum(stockBefore, s.value));
    }

    QString stockBefore;
};

TEST_P(IssueCost, PurchaseReturnOfAllTakesTheWholeValue)
{
    const Scale& s = GetParam();
    buyThree();
    const double total = Decimal::fromText(QString::fromLatin1(s.value))->toDouble();
    const long long id = draft("12", total, 0, 0, {{"P1", 3, Decimal::fromText(QString::fromLatin1(s.average))->toDouble(), total}});
    ASSERT_TRUE(post(id, "12"));
    EXPECT_EQ(rows(id), QStringList({AtypeStock + ":-" + s.value, AtypeReceivable + ":" + s.value}));
    EXPECT_EQ(costs(id), QStringList({"K1:-" + QString::fromLatin1(s.value)}));
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(plain(atotal(AtypeStock)), stockBefore);
    reverseAndExpectThree({{id, "12"}});
}

TEST_P(IssueCost, SaleOfAllCostsTheWholeValue)
{
    const Scale& s = GetParam();
    buyThree();
    const long long id = draft("21", s.sale, 0, 0, {{"P1", 3, s.sale / 3, s.sale}});
    ASSERT_TRUE(post(id, "21"));
    const QString sale = plain(s.sale);
    EXPECT_EQ(rows(id), QStringList({AtypeStock + ":-" + s.value, AtypeSalesCost + ":" + s.value,
                                     AtypeSalesIncome + ":" + sale, AtypeReceivable + ":" + sale}));
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(plain(atotal(AtypeStock)), stockBefore);
    reverseAndExpectThree({{id, "21"}});
}

TEST_P(IssueCost, PartialSaleThenTheRest)
{
    const Scale& s = GetParam();
    buyThree();
    const long long one = draft("21", s.sale / 3, 0, 0, {{"P1", 1, s.sale / 3, s.sale / 3}});
    ASSERT_TRUE(post(one, "21"));
    EXPECT_EQ(costs(one), QStringList({"K1:-" + QString::fromLatin1(s.first)}));
    // The value is the value less the cost; the rate stays.
    expectStock("K1", "2", s.average, s.rest);
    const long long two = draft("21", s.sale / 3 * 2, 0, 0, {{"P1", 2, s.sale / 3, s.sale / 3 * 2}});
    ASSERT_TRUE(post(two, "21"));
    EXPECT_EQ(costs(two), QStringList({"K1:-" + QString::fromLatin1(s.rest)}));
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(plain(atotal(AtypeStock)), stockBefore);
    reverseAndExpectThree({{one, "21"}, {two, "21"}});
}

TEST_P(IssueCost, TransferOfAllAtAChangedPriceWritesNoDifference)
{
    const Scale& s = GetParam();
    buyThree();
    const double total = Decimal::fromText(QString::fromLatin1(s.value))->toDouble();
    const long long id =
        stockDraft("34", {{"P1", 3, Decimal::fromText(QString::fromLatin1(s.average))->toDouble(), total}}, "K2");
    ASSERT_TRUE(post(id, "34"));
    EXPECT_EQ(rows(id), QStringList());
    EXPECT_EQ(costs(id), QStringList({"K1:-" + QString::fromLatin1(s.value), "K2:" + QString::fromLatin1(s.value)}));
    // The sending row stays, empty: no quantity and no value.
    expectStock("K1", "0", s.average, "0");
    expectStock("K2", "3", s.average, s.value);
    EXPECT_EQ(plain(atotal(AtypeStock)), sum(stockBefore, s.value));
    ASSERT_TRUE(RedReverseBill(QString::number(id), "34"));
    checkBooks();
    expectStock("K1", "3", s.average, s.value);
    EXPECT_FALSE(stock("K2", "P1").found);
}

TEST_P(IssueCost, ProductionUsingAllWritesNoGain)
{
    const Scale& s = GetParam();
    buyThree();
    const double total = Decimal::fromText(QString::fromLatin1(s.value))->toDouble();
    // The material drafted at a rounded average: its stored line takes the
    // row's value.
    const long long id = produceDraft({{"P1", 3, 0.33, 0.99}}, {{"P3", 1, total, total}});
    ASSERT_TRUE(post(id, "38"));
    EXPECT_EQ(rows(id), QStringList({AtypeStock + ":-" + s.value, AtypeStock + ":" + s.value}));
    const plat::Row m = db().query("select price, total from producebill where billid=? and direction=0", {id}).first();
    EXPECT_EQ(plain(m.num("price")), s.average);
    EXPECT_EQ(plain(m.num("total")), s.value);
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(plain(atotal(AtypeStock)), sum(stockBefore, s.value));
    reverseAndExpectThree({{id, "38"}});
}

// Two material lines of one goods: the second takes what the first left.
TEST_P(IssueCost, ProductionInTwoLinesTakesTheRest)
{
    const Scale& s = GetParam();
    buyThree();
    const double total = Decimal::fromText(QString::fromLatin1(s.value))->toDouble();
    const long long id = produceDraft({{"P1", 1, 0.33, 0.33}, {"P1", 2, 0.33, 0.66}}, {{"P3", 1, total, total}});
    ASSERT_TRUE(post(id, "38"));
    QStringList lines;
    for (const plat::Row m : db().query("select total from producebill where billid=? and direction=0 order by rowid",
                                        {id}))
        lines << plain(m.num("total"));
    EXPECT_EQ(lines, QStringList({s.first, s.rest}));
    EXPECT_EQ(rows(id), QStringList({AtypeStock + ":-" + s.value, AtypeStock + ":" + s.value}));
    EXPECT_FALSE(stock("K1", "P1").found);
    reverseAndExpectThree({{id, "38"}});
}

// A sales return at cost that brings a negative row to 0 takes back minus
// its value.
TEST_P(IssueCost, SalesReturnEmptyingANegativeRow)
{
    const Scale& s = GetParam();
    buyThree();
    const long long sold = draft("21", s.sale, 0, 0, {{"P1", 6, s.sale / 6, s.sale}});
    hooks.expect(Expect::question("第1行商品【钢笔】库存不足，是否继续过账？", plat::ui::Yes));
    ASSERT_TRUE(post(sold, "21"));
    // 3 at the average past the three held: minus 3 worth minus the value
    // less what the row held.
    const Stock after = stock("K1", "P1");
    ASSERT_TRUE(after.found);
    EXPECT_EQ(plain(after.qty), "-3");
    const QString negative = plain(after.total);
    const long long back = draft("22", s.sale, 0, 0, {{"P1", 3, s.sale / 3, s.sale}});
    ASSERT_TRUE(post(back, "22"));
    EXPECT_EQ(costs(back), QStringList({"K1:" + Decimal::fromText(negative)->abs().text()}));
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(plain(atotal(AtypeStock)), stockBefore);
    reverseAndExpectThree({{sold, "21"}, {back, "22"}});
}

INSTANTIATE_TEST_SUITE_P(Scales, IssueCost, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// What the books cannot hold is refused, naming what and where, and the
// books stay as they were.
class BooksRefuse : public PostingFixture {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        setStock("K1", "P1", 10, 1, 10, 1);
    }

    void expectRefused(long long id, const QString& type, const QString& message)
    {
        const QString before = snapshot();
        hooks.expect(Expect::notice(message));
        EXPECT_FALSE(PostBill(QString::number(id), type)) << message.toStdString();
        EXPECT_EQ(snapshot(), before) << message.toStdString();
        checkBooks();
    }
    // A red reversal refused by the limit as a bill is, nothing changed.
    void expectReversalRefused(long long id, const QString& type, const QString& message)
    {
        const QString before = snapshot();
        hooks.expect(Expect::notice(message));
        EXPECT_FALSE(RedReverseBill(QString::number(id), type)) << message.toStdString();
        EXPECT_EQ(snapshot(), before) << message.toStdString();
        checkBooks();
    }
};

// Drafts whose figures are text, NULL, empty or of 16 significant digits.
TEST_F(BooksRefuse, FiguresThatAreNoNumberOrTooLong)
{
    const struct {
        const char* type;
        const char* table; // the header, or the last line of the detail table
        const char* set;
        const char* message; // %1: the bill's code
    } cases[] = {
        {"21", "billindex", "total='abc'", "单据【%1】的【金额】不是数字，不能过账！"},
        {"21", "billindex", "total=NULL", "单据【%1】的【金额】不是数字，不能过账！"},
        {"11", "billindex", "total='6元'", "单据【%1】的【金额】不是数字，不能过账！"},
        {"11", "billindex", "intotal=''", "单据【%1】的【收款金额】不是数字，不能过账！"},
        {"21", "salebill", "qty=''", "单据【%1】第2行的【数量】不是数字，不能过账！"},
        {"11", "buybill", "price=NULL", "单据【%1】第2行的【单价】不是数字，不能过账！"},
        {"13", "paybill", "total='12.5x'", "单据【%1】第2行的【金额】不是数字，不能过账！"},
        {"11", "buybill", "qty=1234567890.123456", "单据【%1】第2行的【数量】超过15位有效数字，不能过账！"},
        {"21", "salebill", "total=1234567890123.456", "单据【%1】第2行的【金额】超过15位有效数字，不能过账！"},
        {"11", "billindex", "total=0.1234567890123456", "单据【%1】的【金额】超过15位有效数字，不能过账！"},
    };
    for (const auto& c : cases) {
        const long long id = spoiledDraft(c.type, c.table, c.set);
        const QString code = db().scalar("select billcode from billindex where billid=?", {id}).toString();
        expectRefused(id, c.type, QString::fromUtf8(c.message).arg(code));
    }
    // Binary noise is its figure: 0.1 + 0.2 posts as 0.3.
    const long long noise = draft("11", 0.1 + 0.2, 0, 0, {{"P2", 3, 0.1, 0.1 + 0.2}});
    ASSERT_TRUE(post(noise, "11"));
    EXPECT_EQ(stock("K1", "P2").total, 0.3);
    EXPECT_EQ(journal(noise).first(), AtypeStock + ":0.3");
}

// A unit is never dropped to fit 15 significant digits: a bill leaving a
// balance at 10^11 or beyond, farther from zero, is refused; its reversal
// and the month end never are.
TEST_F(BooksRefuse, BalancesReachingTheLimit)
{
    db().exec("update b_atype set total=?, totalsum=? where typeid=?", {99999999999.99, 99999999999.99, AtypeCash});
    openTotal[AtypeCash] = 99999999999.99;
    const long long receipt = draft("23", 0.02, 0, 0, {{AtypeCash, 0, 0, 0.02}});
    expectRefused(receipt, "23", "科目【现金】的余额将为100000000000.01，达到或超过100000000000，不能处理！");
    EXPECT_EQ(atotal(AtypeCash), 99999999999.99);

    // A payment of 0.02 posts; its reversal would take cash back past the
    // limit and is refused as a bill is.
    const long long pay = draft("13", 0.02, 0, 0, {{AtypeCash, 0, 0, 0.02}});
    ASSERT_TRUE(post(pay, "13"));
    db().exec("update b_atype set total=?, totalsum=? where typeid=?", {99999999999.99, 99999999999.99, AtypeCash});
    openTotal[AtypeCash] = 100000000000.01;
    RecalcAtypeTotals();
    expectReversalRefused(pay, "13", "科目【现金】的余额将为100000000000.01，达到或超过100000000000，不能处理！");
    EXPECT_EQ(atotal(AtypeCash), 99999999999.99);

    // Two adjustments of 60,000,000,000.01 to one partner; cash at 0, so
    // the assets stay below the limit.
    db().exec("update b_atype set total=0, totalsum=0 where typeid=?", {AtypeCash});
    openTotal[AtypeCash] = 0.02; // the payment stands
    RecalcAtypeTotals();
    const QString interest = "000030000300001";
    ASSERT_TRUE(post(draft("51", 60000000000.01, 0, 0, {{interest, 0, 0, 60000000000.01}}, "2024-03-05", "B2", ""),
                     "51"));
    setPartner("B2", 60000000000.01, 0);
    db().exec("update b_atype set total=0, totalsum=0 where typeid=?", {interest});
    openTotal[interest] = -60000000000.01;
    const long long second =
        draft("51", 60000000000.01, 0, 0, {{interest, 0, 0, 60000000000.01}}, "2024-03-05", "B2", "");
    expectRefused(second, "51", "单位【B2】的应收款将为120000000000.02，达到或超过100000000000，不能处理！");
    EXPECT_EQ(arap("B2"), std::make_pair(60000000000.01, 0.0));

    // The month end sums the partners into the receivable account, past the
    // limit too.
    setPartner("B1", 39999999999.99, 0);
    EXPECT_TRUE(CloseMonth("2024-03-31", "三月"));
    EXPECT_EQ(db().scalar("select total1 from b_atype where typeid=?", {AtypeReceivable}).toDouble(), 100000000000.0);
}

// Bills whose rows pass the limit on a folder half-way, and never at the
// end, post, as do their reversals: an internal transfer of 5×10^10 from a
// bank holding 6×10^10 to cash, a prepaid of 5×10^10 from cash.
TEST_F(BooksRefuse, FoldersAreCheckedOnWhatTheBillLeaves)
{
    const QString bank = "000010000400001";
    db().exec("update b_atype set total=?, totalsum=? where typeid=?", {60000000000.0, 60000000000.0, bank});
    openTotal[bank] = 60000000000;
    RecalcAtypeTotals();
    const long long transfer = draft("43", 50000000000, 0, 50000000000, {{AtypeCash, 0, 0, 50000000000}},
                                     "2024-03-05", "B1", bank);
    ASSERT_TRUE(post(transfer, "43"));
    EXPECT_EQ(atotal(AtypeCash), 50000000000.0 + openTotal[AtypeCash]);
    EXPECT_EQ(atotal(bank), 10000000000.0);
    checkBooks();

    const long long prepaid = draft("45", 50000000000, 0, 50000000000, {{AtypeCash, 0, 0, 50000000000}});
    ASSERT_TRUE(post(prepaid, "45"));
    EXPECT_EQ(atotal(AtypePrepaid), 50000000000.0 + openTotal[AtypePrepaid]);
    checkBooks();
    EXPECT_TRUE(RedReverseBill(QString::number(prepaid), "45"));
    EXPECT_EQ(atotal(AtypePrepaid), openTotal[AtypePrepaid]);
    EXPECT_TRUE(RedReverseBill(QString::number(transfer), "43"));
    EXPECT_EQ(atotal(bank), 60000000000.0);
    checkBooks();
}

// A stock row is checked on what the whole bill leaves it, like a balance:
// two lines that pass the limit only half-way post, an older row past the
// limit can be sold down, a bill taking a row past it is refused naming the
// row, and a reversal never is.
TEST_F(BooksRefuse, StockRowsAreCheckedOnWhatTheBillLeaves)
{
    // P1 holds 10 for 10: +6×10^10, then -2×10^10 on the same row.
    const long long twoLines =
        draft("11", 40000000000, 0, 0, {{"P1", 1, 60000000000, 60000000000}, {"P1", -1, 20000000000, -20000000000}});
    ASSERT_TRUE(post(twoLines, "11"));
    EXPECT_EQ(stock("K1", "P1").qty, 10.0);
    EXPECT_EQ(stock("K1", "P1").total, 40000000010.0);
    checkBooks();

    // A purchase leaving P1 at exactly 10^11 is refused naming the row.
    const long long over = draft("11", 59999999990, 0, 0, {{"P1", 1, 59999999990, 59999999990}});
    expectRefused(over, "11", "仓库【总仓】商品【钢笔】的库存金额将为100000000000，达到或超过100000000000，不能处理！");

    // Older books: P2 holds 10 pieces worth 1.2×10^11. A sale of one piece
    // posts (below its cost: the assets are past the limit too); another
    // purchase into the row is refused.
    setStock("K1", "P2", 10, 12000000000, 120000000000, 12000000000);
    db().exec("update b_atype set total=total+?, totalsum=totalsum+? where typeid=?",
              {120000000000.0, 120000000000.0, AtypeStock});
    openTotal[AtypeStock] += 120000000000;
    RecalcAtypeTotals();
    const long long sale = draft("21", 1, 0, 0, {{"P2", 1, 1, 1}});
    hooks.expect(Expect::notice("第1行商品【铅笔】的售价低于成本价！"));
    ASSERT_TRUE(post(sale, "21"));
    EXPECT_EQ(stock("K1", "P2").qty, 9.0);
    EXPECT_EQ(stock("K1", "P2").total, 108000000000.0);
    checkBooks();
    const long long more = draft("11", 1, 0, 0, {{"P2", 1, 1, 1}});
    expectRefused(more, "11", "仓库【总仓】商品【铅笔】的库存金额将为108000000001，达到或超过100000000000，不能处理！");

    // The sale's reversal would bring P2 back to 1.2×10^11: refused as a
    // purchase there is.
    expectReversalRefused(sale, "21",
                          "仓库【总仓】商品【铅笔】的库存金额将为120000000000，达到或超过100000000000，不能处理！");
    EXPECT_EQ(stock("K1", "P2").total, 108000000000.0);
}

// Older books whose two partners' payables already add past 10^11: a
// payment lowering one posts, as does the month end; one raising it is
// refused.
TEST_F(BooksRefuse, OlderPayablesPastTheLimitArePaidDown)
{
    setPartner("B1", 0, 60000000000);
    setPartner("B2", 0, 60000000000);
    RecalcArApAtype(); // as their last month end left them
    const long long pay = draft("13", 1, 0, 0, {{AtypeCash, 0, 0, 1}});
    ASSERT_TRUE(post(pay, "13"));
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 59999999999.0));
    checkBooks();
    const QString asset = "000010000200001";
    const long long more = draft("57", 1, 0, 0, {{asset, 0, 0, 1}}, "2024-03-05", "B2", "");
    expectRefused(more, "57", "科目【应付账款】的余额将为120000000000，达到或超过100000000000，不能处理！");
    EXPECT_TRUE(CloseMonth("2024-03-31", "三月"));
    EXPECT_EQ(db().scalar("select total1 from b_atype where typeid=?", {AtypePayable}).toDouble(), 119999999999.0);
}

// Posting leaves the receivable and payable accounts' own figures to month
// end, so between month ends the books hold them stale (here the payable
// account at 0); a bill is checked on the partners' sums as they are now.
// Payables of 6×10^10 to two partners are refused naming the payable
// account; what another program wrote to the partners meanwhile counts;
// with older payables past the limit a payment and a red reversal post,
// and month end holds the sum.
TEST_F(BooksRefuse, EachPartnerTheBillTouchesIsChecked)
{
    const QString discount = "000040000300001", asset = "000010000200001";
    const double held = atotal(AtypePayable);
    ASSERT_TRUE(post(draft("53", 60000000000, 0, 0, {{discount, 0, 0, 60000000000}}, "2024-03-05", "B1", ""), "53"));
    EXPECT_EQ(atotal(AtypePayable), held);
    // An asset bought on account.
    expectRefused(draft("57", 60000000000, 0, 0, {{asset, 0, 0, 60000000000}}, "2024-03-05", "B2", ""), "57",
                  "科目【应付账款】的余额将为120000000000，达到或超过100000000000，不能处理！");
    ASSERT_TRUE(post(draft("57", 30000000000, 0, 0, {{asset, 0, 0, 30000000000}}, "2024-03-05", "B2", ""), "57"));
    EXPECT_EQ(arap("B2"), std::make_pair(0.0, 30000000000.0));
    checkBooks();

    // Another program on the same books raises B2's payable by 2×10^10.
    {
        plat::Database other;
        ASSERT_TRUE(other.open(db().path()));
        other.exec("update b_btype set aptotal=aptotal+? where typeid='B2'", {20000000000.0});
    }
    openArAp -= 20000000000;
    expectRefused(draft("57", 1, 0, 0, {{asset, 0, 0, 1}}, "2024-03-05", "B1", ""), "57",
                  "科目【应付账款】的余额将为110000000001，达到或超过100000000000，不能处理！");

    // Past the limit: a payment lowering the payables posts; its red
    // reversal, raising them again, is refused as a bill is.
    const long long pay = draft("13", 1, 0, 0, {{AtypeCash, 0, 0, 1}});
    ASSERT_TRUE(post(pay, "13"));
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 59999999999.0));
    expectReversalRefused(pay, "13", "科目【应付账款】的余额将为110000000000，达到或超过100000000000，不能处理！");
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 59999999999.0));
    ASSERT_TRUE(CloseMonth("2024-03-31", "三月"));
    EXPECT_EQ(db().scalar("select total1 from b_atype where typeid=?", {AtypePayable}).toDouble(), 109999999999.0);
}

} // namespace

namespace {

// A header total that is NULL, or a line count other than the lines', is
// refused as the other mismatches of a draft are, on every kind of bill
// (a payment's count is of its settlement rows).
TEST_F(BooksRefuse, NullTotalAndWrongLineCount)
{
    setStock("K1", "P1", 10, 5, 50, 5);
    const std::vector<std::pair<QString, std::function<long long()>>> drafts = {
        {"11", [this] { return draft("11", 10, 0, 0, {{"P1", 1, 10, 10}}); }},
        {"21", [this] { return draft("21", 10, 0, 0, {{"P1", 1, 10, 10}}); }},
        {"32", [this] { return stockDraft("32", {{"P1", 1, 5, 5}}); }},
        {"33", [this] { return stockDraft("33", {{"P1", 1, 5, 5}}, "K2"); }},
        {"37", [this] { return adpriceDraft({{"P1", 10, 5, 6}}); }},
        {"38", [this] { return produceDraft({{"P1", 1, 5, 5}}, {{"P2", 1, 5, 5}}); }},
        {"41", [this] { return draft("41", 10, 0, 10, {{"000040000300001", 0, 0, 10}}); }},
        {"51", [this] { return draft("51", 10, 0, 0, {{"000030000300001", 0, 0, 10}}, "2024-03-05", "B1", ""); }},
    };
    for (const auto& [type, make] : drafts) {
        SCOPED_TRACE(type.toStdString());
        for (const auto& [set, message] :
             std::vector<std::pair<QString, QString>>{{"total=NULL", "单据【%1】的【金额】不是数字，不能过账！"},
                                                      {"detailcount=5", "单据【%1】的【明细行数】与明细不一致，不能过账！"},
                                                      {"detailcount=NULL", "单据【%1】的【明细行数】与明细不一致，不能过账！"},
                                                      {"detailcount=0", "单据【%1】的【明细行数】与明细不一致，不能过账！"}}) {
            const long long id = make();
            db().exec(QStringLiteral("update billindex set %1 where billid=?").arg(set), {id});
            const QString code = db().scalar("select billcode from billindex where billid=?", {id}).toString();
            expectRefused(id, type, message.arg(code));
            db().exec("delete from billindex where billid=?", {id});
        }
    }
}

} // namespace
