// Red reversal: the dispatcher's refusals, the red bill, the stock rules of
// goods and stock bills, payments and receipts, money bills; every type
// reversed after later bills, failing at each write first, against the books
// before it; a bill reversed twice, settled or on another workstation.
#include "platform/env.h"
#include "posting/redreverse.h"
#include "postingfixture.h"

#include <map>
#include <set>

using plat::ui::Expect;

namespace {

class RedReverse : public PostingFixture {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K2', '00000', 'K2', '分仓')");
    }
    bool reverse(long long id, const QString& type)
    {
        const bool ok = RedReverseBill(QString::number(id), type);
        checkBooks();
        return ok;
    }
    // The id of the red bill of a reversed bill.
    long long red(long long id)
    {
        return db()
            .scalar("select r.billid from billindex r join billindex b on b.billcode=r.billcode "
                    "where b.billid=? and r.billid<>b.billid and r.redword=1 and r.redold=0",
                    {id})
            .toLongLong();
    }
    int billcount() { return count("select billcount from monthproc where period=1"); }
    std::tuple<double, double, double, double> row(const QString& k, const QString& p)
    {
        const Stock s = stock(k, p);
        EXPECT_TRUE(s.found) << k.toStdString() << "/" << p.toStdString();
        return {s.qty, s.price, s.total, s.lastprice};
    }
    // Reverses the bill failing at its first, second, ... write until it
    // succeeds: each failed attempt must leave every row as it was.
    void reverseFailingEachWrite(long long id, const QString& type)
    {
        bool done = false;
        int k = 1;
        for (; k < 400 && !done; ++k) {
            failWriteAt(k);
            const QString before = snapshot();
            errorOf([&] { done = RedReverseBill(QString::number(id), type); });
            if (!done) {
                EXPECT_EQ(snapshot(), before) << "failure at write " << k;
            }
        }
        failWriteAt(-1);
        EXPECT_TRUE(done);
        EXPECT_GT(k, 3);
        checkBooks();
    }
    const char* negRefusal = "红冲以后库存将变成负值，目前系统不允许负库存！";
};

TEST_F(RedReverse, PurchaseWorkedExample)
{
    const long long id = draft("11", 50, 0, 0, {{"P1", 10, 5, 50}});
    db().exec("update billindex set summary='月初进货', comment='备注' where billid=?", {id});
    ASSERT_TRUE(post(id, "11"));
    const int count0 = billcount();
    const int logs = count("select count(*) from syslog");
    const long long top = db().scalar("select max(billid) from billindex").toLongLong();
    ASSERT_TRUE(reverse(id, "11"));
    EXPECT_EQ(db().scalar("select summary from syslog order by id desc limit 1").toString(),
              "单据红冲billid:" + QString::number(id) + " billtype:11");
    EXPECT_EQ(count("select count(*) from syslog"), logs + 1);
    const long long n = red(id);
    EXPECT_EQ(n, top + 1);
    const plat::Rows hs =
        db().query("select billcode, billtype, billdate, btypeid, ktypeid, ifcheck, etypeid, "
                   "etypeid2, bille, total, atypeid, comment, period, detailcount, qty, intotal, outtotal, ktypeid2, "
                   "redword, "
                   "redold, summary, passtime from billindex where billid in (?, ?) order by billid",
                   {id, n});
    ASSERT_EQ(hs.count(), 2);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(hs.row(0).str(i), hs.row(1).str(i)) << hs.columns[i].toStdString();
    EXPECT_EQ(hs.row(0).str("redword") + hs.row(0).str("redold"), "11");
    EXPECT_EQ(hs.row(1).str("redword") + hs.row(1).str("redold"), "10");
    EXPECT_EQ(hs.row(1).str("summary"), "月初进货-红字反冲");
    EXPECT_EQ(hs.row(1).str("passtime"), plat::env::nowText());
    EXPECT_EQ(
        db().query("select orderid, ptypeid, qty, price, total from buybill where billid=?", {n}).first().values(),
        QVariantList({1, "P1", 10.0, 5.0, 50.0}));
    EXPECT_EQ(db().query("select qty, total, costtotal, costprice, ktypeid, billtype, btypeid from inout "
                         "where billid=?",
                         {n})
                  .first()
                  .values(),
              QVariantList({-10.0, -50.0, -50.0, 5.0, "K1", "11", "B1"}));
    EXPECT_EQ(journal(n), QStringList({"0000100001:-50", "0000200001:-50"}));
    EXPECT_FALSE(stock("K1", "P1").found); // emptied exactly: deleted
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 0.0));
    EXPECT_EQ(atotal(AtypeStock), openTotal[AtypeStock]);
    EXPECT_EQ(billcount(), count0 + 1);
}

TEST_F(RedReverse, RefusedBeforeAnyChange)
{
    const long long id = draft("41", 10, 0, 10, {{"000040000300001", 0, 0, 10}});
    ASSERT_TRUE(post(id, "41"));
    const int logs = count("select count(*) from syslog");
    const QString before = snapshot();
    // A bill of a closed period.
    state->CurrentPeriod = "2";
    hooks.expect(Expect::notice("说明：\n\n已经做过月结存的单据不能被红冲！"));
    EXPECT_FALSE(reverse(id, "41"));
    state->CurrentPeriod = "1";
    // A bill that is gone.
    hooks.expect(Expect::notice("说明：\n\n系统没有找见所有过账的单据，可能已经被删掉！"));
    EXPECT_FALSE(reverse(999, "41"));
    // A type outside the table: no message.
    EXPECT_FALSE(reverse(id, "99"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count("select count(*) from syslog"), logs + 3);
    EXPECT_EQ(watch.prompts.size(), 2u);
    for (const PostPrompt& p : watch.prompts)
        EXPECT_EQ(p.caption, "失败");
}

// A posted bill whose line another program set beyond exact cents is not
// reversed: its amount would swallow the balances it is taken from.
TEST_F(RedReverse, LinesBeyondExactCentsAreRefused)
{
    const long long buy = draft("11", 50, 0, 0, {{"P2", 1, 5, 5}, {"P1", 9, 5, 45}}, "2024-03-05", "B2");
    ASSERT_TRUE(post(buy, "11"));
    const long long pay = draft("13", 30, 0, 0, {{AtypeCash, 0, 0, 30}}, "2024-03-05", "B2");
    ASSERT_TRUE(post(pay, "13"));
    db().exec("update buybill set qty=99999999999999, total=499999999999995 where billid=? and ptypeid='P1'", {buy});
    db().exec("update billindex set total=1e308 where billid=?", {pay});
    const QString before = snapshot();
    const auto code = [this](long long id) {
        return db().scalar("select billcode from billindex where billid=?", {id}).toString();
    };
    hooks.expect(Expect::notice("单据【" + code(buy) +
                                "】第2行的【数量】超出范围（绝对值不能超过10000000000000），不能红冲！"));
    EXPECT_FALSE(RedReverseBill(QString::number(buy), "11"));
    hooks.expect(
        Expect::notice("单据【" + code(pay) + "】的【金额】超出范围（绝对值不能超过10000000000000），不能红冲！"));
    EXPECT_FALSE(RedReverseBill(QString::number(pay), "13"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(red(buy), 0);
}

TEST_F(RedReverse, NegativeStockGuard)
{
    const long long buy = draft("11", 50, 0, 0, {{"P1", 10, 5, 50}});
    ASSERT_TRUE(post(buy, "11"));
    ASSERT_TRUE(post(draft("21", 72, 0, 0, {{"P1", 6, 12, 72}}), "21"));
    const QString before = snapshot();
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(reverse(buy, "11"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(watch.prompts.back().caption, "提示");
    // A warehouse without the goods at all is refused too.
    const long long buy3 = draft("11", 4, 0, 0, {{"P3", 2, 2, 4}});
    ASSERT_TRUE(post(buy3, "11"));
    db().exec("delete from goodsstocks where ptypeid='P3'");
    openQty[{"K1", "P3"}] -= 2;
    const QString before3 = snapshot();
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(reverse(buy3, "11"));
    EXPECT_EQ(snapshot(), before3);

    setSwitch("Sys_AllowNeg", true);
    ASSERT_TRUE(reverse(buy, "11"));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(-6.0, -30.0 / -6.0, -30.0, 5.0));
}

TEST_F(RedReverse, GuardOnALaterLineRollsBackTheEarlierOnes)
{
    const long long sb = draft("22", 40, 0, 0, {{"P1", 2, 10, 20}, {"P2", 2, 10, 20}});
    setStock("K1", "P1", 5, 4, 20);
    setStock("K1", "P2", 5, 4, 20);
    ASSERT_TRUE(post(sb, "22"));
    db().exec("update goodsstocks set qty=1, total=4 where ptypeid='P2'");
    openQty[{"K1", "P2"}] -= 6;
    const QString before = snapshot();
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(reverse(sb, "22"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RedReverse, SaleStockRules)
{
    // Sale of the whole stock: the row is gone; the reversal inserts it at cost.
    setStock("K1", "P1", 3, 4, 12, 4);
    const long long sale = draft("21", 30, 0, 0, {{"P1", 3, 10, 30}});
    ASSERT_TRUE(post(sale, "21"));
    ASSERT_FALSE(stock("K1", "P1").found);
    ASSERT_TRUE(reverse(sale, "21"));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(3.0, 4.0, 12.0, 4.0));
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 0.0));
    // Quantity back to 0 while the value is not: the row stays at its rate.
    const long long buy = draft("11", 20, 0, 0, {{"P2", 4, 5, 20}});
    ASSERT_TRUE(post(buy, "11"));
    db().exec("update goodsstocks set total=22, price=5.5 where ptypeid='P2'");
    ASSERT_TRUE(reverse(buy, "11"));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(0.0, 5.5, 2.0, 5.0));
    // Two lines of one goods item meet the same stock row one after the other.
    const long long two = draft("11", 25, 0, 0, {{"P3", 2, 5, 10}, {"P3", 3, 5, 15}});
    ASSERT_TRUE(post(two, "11"));
    ASSERT_EQ(row("K1", "P3"), std::make_tuple(5.0, 5.0, 25.0, 5.0));
    ASSERT_TRUE(reverse(two, "11"));
    EXPECT_FALSE(stock("K1", "P3").found);
    // Lines of two goods items interleaved: each row gets back its own lines,
    // and the red stock journal keeps the lines' order.
    setStock("K1", "P4", 10, 2, 20, 2);
    const long long mixed = draft("21", 60, 0, 0, {{"P4", 1, 10, 10}, {"P1", 2, 10, 20}, {"P4", 3, 10, 30}});
    ASSERT_TRUE(post(mixed, "21"));
    ASSERT_EQ(row("K1", "P4"), std::make_tuple(6.0, 2.0, 12.0, 2.0));
    ASSERT_TRUE(reverse(mixed, "21"));
    EXPECT_EQ(row("K1", "P4"), std::make_tuple(10.0, 2.0, 20.0, 2.0));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(3.0, 4.0, 12.0, 4.0));
    QStringList lines;
    for (const plat::Row r :
         db().query("select ptypeid, qty, costtotal from inout where billid=? order by rowid", {red(mixed)}))
        lines << r.str(0) + ":" + r.str(1) + ":" + r.str(2);
    EXPECT_EQ(lines, QStringList({"P4:1:2", "P1:2:8", "P4:3:6"}));
}

TEST_F(RedReverse, GoodsBillWithoutStockJournal)
{
    const long long id = draft("11", 0, 0, 0, {});
    db().exec("update billindex set ifcheck=1 where billid=?", {id});
    const QString before = snapshot();
    hooks.expect(Expect::notice("该单据的明细不存在"));
    EXPECT_FALSE(RedReverseBill(QString::number(id), "11"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RedReverse, StockBills)
{
    // Overflow of 5, 3 sold: reversing it would leave -3 pieces, refused
    // while negative stock is; allowed, the row goes to -3.
    const long long over = stockDraft("31", {{"P1", 5, 8, 40}});
    ASSERT_TRUE(post(over, "31"));
    ASSERT_TRUE(post(draft("21", 30, 0, 0, {{"P1", 3, 10, 30}}), "21"));
    const QString before = snapshot();
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(reverse(over, "31"));
    EXPECT_EQ(snapshot(), before);
    setSwitch("Sys_AllowNeg", true);
    ASSERT_TRUE(reverse(over, "31"));
    setSwitch("Sys_AllowNeg", false);
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(-3.0, -24.0 / -3.0, -24.0, 8.0));
    EXPECT_EQ(journal(red(over)), QStringList({"000030000200001:-40", "0000100001:-40"}));

    // Same-price transfer of 4 from K1 to K2: no account rows; each
    // warehouse gets back or gives up the transfer's value and its rate.
    setStock("K1", "P2", 10, 3, 30);
    setStock("K2", "P2", 2, 5, 10);
    const long long move = stockDraft("33", {{"P2", 4, 3, 12}}, "K2");
    ASSERT_TRUE(post(move, "33"));
    ASSERT_TRUE(reverse(move, "33"));
    EXPECT_EQ(journal(red(move)), QStringList());
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(2.0, 5.0, 10.0, 3.0));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(10.0, 3.0, 30.0, 0.0));
    // A receiving warehouse holding exactly the pieces at another value keeps
    // its row at 0 pieces with the value left, at its rate.
    const long long move2 = stockDraft("34", {{"P2", 2, 3, 6}}, "K2");
    ASSERT_TRUE(post(move2, "34"));
    db().exec("update goodsstocks set qty=2, total=9, price=4.5 where ktypeid='K2' and ptypeid='P2'");
    openQty[{"K2", "P2"}] -= 2;
    ASSERT_TRUE(reverse(move2, "34"));
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(0.0, 4.5, 3.0, 3.0));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(10.0, 3.0, 30.0, 0.0));

    // Loss of all 6 pieces: the deleted row comes back.
    setStock("K2", "P3", 6, 2, 12, 2);
    const long long loss = stockDraft("32", {{"P3", 6, 2, 12}});
    db().exec("update billindex set ktypeid='K2' where billid=?", {loss});
    ASSERT_TRUE(post(loss, "32"));
    ASSERT_FALSE(stock("K2", "P3").found);
    ASSERT_TRUE(reverse(loss, "32"));
    EXPECT_EQ(row("K2", "P3"), std::make_tuple(6.0, 2.0, 12.0, 2.0));
}

TEST_F(RedReverse, CostAdjustmentAndProduction)
{
    setStock("K1", "P1", 10, 5, 50, 5);
    const long long ad = adpriceDraft({{"P1", 10, 5, 6}});
    ASSERT_TRUE(post(ad, "37"));
    ASSERT_EQ(stock("K1", "P1").total, 60);
    ASSERT_TRUE(reverse(ad, "37"));
    const Stock s = stock("K1", "P1");
    EXPECT_EQ(s.qty, 10);
    EXPECT_EQ(s.total, 50);
    EXPECT_EQ(s.price, 5);
    EXPECT_EQ(
        db().query("select oldtotal, newtotal, total from adpricebill where billid=?", {red(ad)}).first().values(),
        QVariantList({50.0, 60.0, 10.0}));

    setStock("K1", "P2", 8, 2, 16, 2);
    const long long pr = produceDraft({{"P2", 3, 2, 6}}, {{"P3", 1, 6, 6}});
    ASSERT_TRUE(post(pr, "38"));
    const Stock m0 = stock("K1", "P2");
    ASSERT_TRUE(reverse(pr, "38"));
    EXPECT_EQ(stock("K1", "P2").qty, m0.qty + 3);
    EXPECT_EQ(stock("K1", "P2").total, m0.total + 6);
    EXPECT_FALSE(stock("K2", "P3").found);
    EXPECT_EQ(count("select count(*) from producebill where billid=? and direction=1", {red(pr)}), 1);
    EXPECT_EQ(count("select count(*) from producebill where billid=? and direction=0", {red(pr)}), 1);
}

TEST_F(RedReverse, PaymentAndReceipt)
{
    setPartner("B1", 0, 300);
    const long long pay = draft("13", 300, 0, 0, {{AtypeCash, 0, 0, 300}});
    db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
              "values(?, 7, 'B1', 200, 1, 1), (?, 8, 'B1', 100, 1, 2)",
              {pay, pay});
    ASSERT_TRUE(post(pay, "13"));
    ASSERT_EQ(arap("B1"), std::make_pair(0.0, 0.0));
    ASSERT_TRUE(reverse(pay, "13"));
    const long long n = red(pay);
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 300.0));
    EXPECT_EQ(atotal(AtypeCash), openTotal[AtypeCash]);
    const plat::Rows b = db().query("select oldbillid, btypeid, total, direction, orderid from balance "
                                    "where billid=? order by orderid",
                                    {n});
    ASSERT_EQ(b.count(), 2);
    EXPECT_EQ(b.row(0).values(), QVariantList({7, "B1", 200.0, 1, 1}));
    EXPECT_EQ(b.row(1).values(), QVariantList({8, "B1", 100.0, 1, 2}));
    EXPECT_EQ(count("select count(*) from balance where billid=?", {pay}), 2);

    // A receipt: no balance rows for the red bill, the receivable grows back.
    setPartner("B2", 80, 0);
    const long long rec = draft("23", 80, 0, 0, {{AtypeCash, 0, 0, 80}}, "2024-03-05", "B2");
    ASSERT_TRUE(post(rec, "23"));
    ASSERT_TRUE(reverse(rec, "23"));
    EXPECT_EQ(count("select count(*) from balance where billid=?", {red(rec)}), 0);
    EXPECT_EQ(arap("B2"), std::make_pair(80.0, 0.0));
    // A payment for a partner holding a receivable nets it first.
    setPartner("B2", 50, 0);
    const long long pay2 = draft("13", 120, 0, 0, {{AtypeCash, 0, 0, 120}}, "2024-03-05", "B2");
    ASSERT_TRUE(post(pay2, "13")); // receivable 170
    db().exec("update b_btype set artotal=50 where typeid='B2'");
    openArAp -= 120;
    ASSERT_TRUE(reverse(pay2, "13"));
    EXPECT_EQ(arap("B2"), std::make_pair(0.0, 70.0));
}

TEST_F(RedReverse, MoneyBills)
{
    const QString Rent = "000040000300001";
    // Expense of 100, 40 paid in cash.
    const long long e = draft("42", 100, 0, 40, {{Rent, 0, 0, 100}});
    ASSERT_TRUE(post(e, "42"));
    ASSERT_TRUE(reverse(e, "42"));
    EXPECT_EQ(journal(red(e)), QStringList({Rent + ":-100", AtypeCash + ":40", AtypePayable + ":-60"}));
    EXPECT_EQ(atotal(Rent), openTotal[Rent]);
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 0.0));
    EXPECT_EQ(count("select count(*) from balance where billid=? and total=40", {e}), 1);
    EXPECT_EQ(count("select count(*) from balance where billid=?", {red(e)}), 0);
    // A receivable increase for a partner holding only a payable.
    setPartner("B2", 0, 30);
    const long long ar = draft("51", 50, 0, 0, {{"000030000300001", 0, 0, 50}}, "2024-03-05", "B2");
    ASSERT_TRUE(post(ar, "51"));
    ASSERT_TRUE(reverse(ar, "51"));
    EXPECT_EQ(arap("B2"), std::make_pair(0.0, 30.0));
    // A bill of amount 0 without journal rows: header and lines only.
    const long long zero = draft("56", 0, 0, 0, {{Rent, 0, 0, 0}});
    ASSERT_TRUE(post(zero, "56"));
    db().exec("delete from listtable where billid=?", {zero});
    const QString atypes = db().query("select group_concat(total) from b_atype").first().str(0);
    ASSERT_TRUE(reverse(zero, "56"));
    EXPECT_EQ(journal(red(zero)), QStringList());
    EXPECT_EQ(count("select count(*) from adjustbill where billid=?", {red(zero)}), 1);
    EXPECT_EQ(db().query("select group_concat(total) from b_atype").first().str(0), atypes);
}

// The figures a reversal must put back: account totals and sums, each
// partner's net balance, each stock row's quantity and value, each bill's
// settled sum (allocations of payments and receipts that stand, drafts
// included), and the gap between the stock values and the stock account.
struct Books {
    std::map<QString, double> v;
    double gap = 0;
};

Books books(plat::Database& db)
{
    Books b;
    for (const plat::Row r : db.query("select typeid, total, totalsum from b_atype")) {
        b.v["account " + r.str(0)] = r.num("total");
        b.v["account sum " + r.str(0)] = r.num("totalsum");
    }
    for (const plat::Row r : db.query("select typeid, artotal - aptotal as net from b_btype"))
        b.v["partner " + r.str(0)] = r.num("net");
    for (const plat::Row r : db.query("select ktypeid, ptypeid, qty, total from goodsstocks")) {
        b.v["qty " + r.str(0) + "/" + r.str(1)] = r.num("qty");
        b.v["value " + r.str(0) + "/" + r.str(1)] = r.num("total");
    }
    for (const plat::Row r : db.query("select s.oldbillid, s.btypeid, s.direction, sum(s.total) as settled "
                                      "from balance s join billindex o on o.billid=s.billid where o.redword=0 "
                                      "group by s.oldbillid, s.btypeid, s.direction"))
        b.v["settled " + r.str(0) + " " + r.str(1) + " " + r.str(2)] = r.num("settled");
    b.gap = db.scalar("select coalesce(sum(total),0) from goodsstocks").toDouble() -
        db.scalar("select total from b_atype where typeid=?", {AtypeStock}).toDouble();
    return b;
}

// After the reversal (y) every figure is where the later bills (x) left it,
// less what posting the bill (p, from s0) moved.
void expectUndone(const Books& s0, const Books& p, const Books& x, const Books& y)
{
    std::set<QString> keys;
    for (const Books* b : {&s0, &p, &x, &y})
        for (const auto& [k, v] : b->v)
            keys.insert(k);
    auto at = [](const Books& b, const QString& k) {
        const auto it = b.v.find(k);
        return it == b.v.end() ? 0.0 : it->second;
    };
    for (const QString& k : keys)
        EXPECT_NEAR(at(y, k), at(x, k) - (at(p, k) - at(s0, k)), 1e-6) << k.toStdString();
    EXPECT_NEAR(y.gap, x.gap, 1e-6);
}

// Every type, reversed after later bills of the same goods and partners have
// moved stock, average costs and balances, failing at each of its writes
// first.
class ReverseEachType : public RedReverse, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        RedReverse::SetUp();
        setStock("K1", "P1", 20, 5, 100, 5);
        setStock("K1", "P2", 10, 4, 40, 4);
        setStock("K2", "P1", 5, 5, 25, 5);
        setStock("K2", "P3", 10, 6, 60, 6);
        setPartner("B1", 0, 100);
        setPartner("B2", 200, 0);
        purchase = draft("11", 40, 0, 0, {{"P2", 10, 4, 40}});
        ASSERT_TRUE(post(purchase, "11"));
        sale = draft("21", 60, 0, 0, {{"P1", 4, 15, 60}}, "2024-03-05", "B2");
        ASSERT_TRUE(post(sale, "21"));
    }
    // The bill of the type; averages: K1 P1 5, K1 P2 4, K2 P1 5, K2 P3 6.
    long long bill(const QString& t)
    {
        const QString Bank = "000010000400001", Rent = "000040000300001", Interest = "000030000300001",
                      Office = "000010000200001";
        const QString d = "2024-03-05";
        if (t == "11") return draft(t, 82, 0, 30, {{"P1", 10, 6, 60}, {"P2", 5, 4.4, 22}});
        if (t == "12") return draft(t, 30, 10, 0, {{"P2", 5, 6, 30}});
        if (t == "13") {
            const long long id = draft(t, 30, 0, 0, {{AtypeCash, 0, 0, 30}});
            db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                      "values(?, ?, 'B1', 30, 1, 1)",
                      {id, purchase});
            return id;
        }
        if (t == "21") return draft(t, 75, 25, 0, {{"P1", 3, 15, 45}, {"P2", 2, 15, 30}}, d, "B2");
        if (t == "22") return draft(t, 30, 0, 10, {{"P1", 2, 15, 30}}, d, "B2");
        if (t == "23") {
            const long long id = draft(t, 40, 0, 0, {{Bank, 0, 0, 40}}, d, "B2");
            db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                      "values(?, ?, 'B2', 40, 2, 1)",
                      {id, sale});
            return id;
        }
        if (t == "31") return stockDraft(t, {{"P1", 5, 5, 25}});
        if (t == "32") return stockDraft(t, {{"P2", 3, 4, 12}});
        if (t == "33") return stockDraft(t, {{"P1", 4, 5, 20}}, "K2");
        if (t == "34") return stockDraft(t, {{"P1", 4, 3, 12}}, "K2");
        if (t == "35") return stockDraft(t, {{"P2", 2, 4, 8}}, {}, "B1");
        if (t == "36") return stockDraft(t, {{"P1", 2, 5, 10}}, {}, "B2");
        if (t == "37") return adpriceDraft({{"P1", 10, 5, 6}});
        if (t == "38") return produceDraft({{"P2", 3, 4, 12}}, {{"P3", 1, 15, 15}});
        if (t == "41") return draft(t, 100, 0, 100, {{Rent, 0, 0, 60}, {Rent, 0, 0, 40}});
        if (t == "42") return draft(t, 100, 0, 40, {{Rent, 0, 0, 100}});
        if (t == "43") return draft(t, 50, 0, 50, {{AtypeCash, 0, 0, 50}}, d, "B1", Bank);
        if (t == "44") return draft(t, 80, 30, 0, {{Interest, 0, 0, 80}}, d, "B2", Bank);
        if (t == "45") return draft(t, 70, 0, 70, {{AtypeCash, 0, 0, 70}});
        if (t == "46") return draft(t, 20, 0, 20, {{Rent, 0, 0, 20}}, d, "B1", "");
        if (t == "51") return draft(t, 50, 0, 0, {{Interest, 0, 0, 50}}, d, "B1", "");
        if (t == "52") return draft(t, 30, 0, 0, {{Rent, 0, 0, 30}}, d, "B2", "");
        if (t == "53") return draft(t, 25, 0, 0, {{Rent, 0, 0, 25}}, d, "B1", "");
        if (t == "54") return draft(t, 150, 0, 0, {{Interest, 0, 0, 150}}, d, "B1", "");
        if (t == "55") return draft(t, 90, 90, 0, {{Interest, 0, 0, 90}}, d, "B1", Bank);
        if (t == "56") return draft(t, 35, 0, 35, {{Rent, 0, 0, 35}});
        if (t == "57") return draft(t, 500, 0, 200, {{Office, 0, 0, 500}}, d, "B1", Bank);
        if (t == "58") return draft(t, 300, 100, 0, {{Office, 0, 0, 300}}, d, "B2");
        if (t == "59") return draft(t, 40, 0, 0, {{Office, 0, 0, 40}});
        ADD_FAILURE() << "no bill of type " << t.toStdString();
        return 0;
    }
    // Later bills: purchases into both warehouses at other prices, a sale,
    // money paid and received.
    void laterBills()
    {
        ASSERT_TRUE(post(draft("11", 30, 0, 0, {{"P1", 3, 7, 21}, {"P2", 2, 4.5, 9}}), "11"));
        const long long k2 = draft("11", 20, 0, 0, {{"P1", 2, 6, 12}, {"P3", 1, 8, 8}});
        db().exec("update billindex set ktypeid='K2' where billid=?", {k2});
        ASSERT_TRUE(post(k2, "11"));
        ASSERT_TRUE(post(draft("21", 40, 0, 0, {{"P1", 2, 20, 40}}, "2024-03-05", "B2"), "21"));
        ASSERT_TRUE(post(draft("13", 10, 0, 0, {{AtypeCash, 0, 0, 10}}), "13"));
        ASSERT_TRUE(post(draft("23", 15, 0, 0, {{AtypeCash, 0, 0, 15}}, "2024-03-05", "B2"), "23"));
    }
    long long purchase = 0, sale = 0;
};

TEST_P(ReverseEachType, PutsBackWhatPostingMoved)
{
    const QString type = GetParam();
    const Books s0 = books(db());
    const long long id = bill(type);
    ASSERT_TRUE(post(id, type));
    const Books p = books(db());
    laterBills();
    const Books x = books(db());
    reverseFailingEachWrite(id, type);
    const Books y = books(db());
    expectUndone(s0, p, x, y);
    // The red bill's journal rows cancel the bill's, key by key.
    const long long n = red(id);
    for (const plat::Row r :
         db().query("select ktypeid, ptypeid, sum(qty) as q, sum(costtotal) as c, sum(total) as t from inout "
                    "where billid in (?, ?) group by ktypeid, ptypeid",
                    {id, n}))
        for (const char* f : {"q", "c", "t"})
            EXPECT_NEAR(r.num(f), 0, 1e-9) << r.str(0).toStdString() << "/" << r.str(1).toStdString() << " " << f;
    for (const plat::Row r :
         db().query("select atypeid, sum(total) as t from listtable where billid in (?, ?) group by atypeid", {id, n}))
        EXPECT_NEAR(r.num("t"), 0, 1e-9) << r.str(0).toStdString();
    EXPECT_EQ(count("select count(*) from goodsstocks where round(qty*1e6)=0 and round(total*1e6)=0"), 0);
    // Netting keeps one side of each partner's balance at 0.
    EXPECT_EQ(count("select count(*) from b_btype where artotal<>0 and aptotal<>0"), 0);
}

// The reversal rule of the type's record names what posting the type writes:
// stock journal rows for a stock rule, account journal rows when it copies them.
TEST_P(ReverseEachType, RecordStatesWhatPostingWrites)
{
    const QString type = GetParam();
    const ReversalRule& rule = FindBillType(type)->reversal;
    const long long id = bill(type);
    ASSERT_TRUE(post(id, type));
    EXPECT_EQ(count("select count(*) from inout where billid=?", {id}) > 0, rule.stock != StockReversal::None);
    EXPECT_EQ(count("select count(*) from listtable where billid=?", {id}) > 0, rule.journal);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ReverseEachType, EachBillType(), BillTypeTestName);

// A transfer is reversed by the values its journal rows record: the sending
// warehouse gets back what it gave, however its average moved since.
TEST_F(RedReverse, TransferPutsBackItsOwnValues)
{
    for (const char* type : {"33", "34"}) {
        SCOPED_TRACE(type);
        setStock("K1", "P1", 10, 5, 50, 5);
        const Books before = books(db());
        const bool same = QString(type) == "33";
        const long long move = stockDraft(type, {{"P1", 4, same ? 5.0 : 3.0, same ? 20.0 : 12.0}}, "K2");
        ASSERT_TRUE(post(move, type));
        ASSERT_TRUE(post(draft("11", 42, 0, 0, {{"P1", 6, 7, 42}}), "11"));
        ASSERT_EQ(row("K1", "P1"), std::make_tuple(12.0, 6.0, 72.0, 7.0));
        ASSERT_TRUE(reverse(move, type));
        EXPECT_EQ(row("K1", "P1"), std::make_tuple(16.0, 92.0 / 16, 92.0, 5.0));
        EXPECT_FALSE(stock("K2", "P1").found);
        // The gap between the stock values and the stock account is where it was.
        EXPECT_NEAR(books(db()).gap, before.gap, 1e-9);
    }
}

// A reversed bill is refused a second time, also when the second call comes
// from another workstation whose journal still showed it unreversed.
TEST_F(RedReverse, ABillIsReversedOnce)
{
    for (const bool otherConnection : {false, true}) {
        SCOPED_TRACE(otherConnection);
        const long long buy = draft("11", 50, 0, 0, {{"P1", 10, 5, 50}});
        ASSERT_TRUE(post(buy, "11"));
        const auto arap0 = arap("B1");
        Tdm other;
        if (otherConnection) {
            ASSERT_TRUE(other.adocon.open(db().path()));
            Tdm* mine = dm;
            dm = &other;
            const bool ok = RedReverseBill(QString::number(buy), "11");
            dm = mine;
            ASSERT_TRUE(ok);
        } else {
            ASSERT_TRUE(reverse(buy, "11"));
        }
        ASSERT_EQ(arap("B1"), std::make_pair(arap0.first, arap0.second - 50));
        const QString before = snapshot();
        hooks.expect(Expect::notice("该单据已经是单据红冲了，不能再次被红字反冲！"));
        EXPECT_FALSE(reverse(buy, "11"));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(watch.prompts.back().caption, "失败");
        // The red bill is refused the same way.
        hooks.expect(Expect::notice("该单据已经是单据红冲了，不能再次被红字反冲！"));
        EXPECT_FALSE(reverse(red(buy), "11"));
        EXPECT_EQ(snapshot(), before);
    }
}

// Purchases of 0.1 and 0.2 reversed in either order, or sold together, leave
// no row behind for the float remainder.
TEST_F(RedReverse, NoResidueRows)
{
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder);
        const long long a = draft("11", 0.3, 0, 0, {{"P1", 0.1, 3, 0.3}});
        const long long b = draft("11", 0.6, 0, 0, {{"P1", 0.2, 3, 0.6}});
        ASSERT_TRUE(post(a, "11"));
        ASSERT_TRUE(post(b, "11"));
        ASSERT_TRUE(reverse(inOrder ? a : b, "11"));
        ASSERT_TRUE(reverse(inOrder ? b : a, "11"));
        EXPECT_FALSE(stock("K1", "P1").found);
    }
    ASSERT_TRUE(post(draft("11", 0.3, 0, 0, {{"P2", 0.1, 3, 0.3}}), "11"));
    ASSERT_TRUE(post(draft("11", 0.6, 0, 0, {{"P2", 0.2, 3, 0.6}}), "11"));
    ASSERT_TRUE(post(draft("21", 3, 0, 0, {{"P2", 0.3, 10, 3}}), "21"));
    EXPECT_FALSE(stock("K1", "P2").found);
    // A quantity that comes to a remainder while value is left: 0 pieces
    // at the last rate (0.6 / 0.1 after the first receipt is taken back),
    // and no refusal for the remainder.
    const long long c1 = draft("11", 0.3, 0, 0, {{"P3", 0.1, 3, 0.3}});
    const long long c2 = draft("11", 0.6, 0, 0, {{"P3", 0.2, 3, 0.6}});
    ASSERT_TRUE(post(c1, "11"));
    ASSERT_TRUE(post(c2, "11"));
    ASSERT_TRUE(post(adpriceDraft({{"P3", 0.3, 3, 4}}), "37"));
    ASSERT_TRUE(reverse(c2, "11"));
    ASSERT_TRUE(reverse(c1, "11"));
    const Stock s = stock("K1", "P3");
    EXPECT_EQ(s.qty, 0);
    EXPECT_EQ(s.price, 6);
    EXPECT_NEAR(s.total, 0.3, 1e-9);
}

// A bill that a payment or receipt standing settles is reversed only after
// that payment or receipt, which frees what it had allocated.
TEST_F(RedReverse, SettledBillWaitsForItsSettlement)
{
    struct Case {
        const char *type, *settle, *kind;
        QString partner;
        int direction;
    };
    for (const Case& c : {Case{"21", "23", "收款单", "B2", 2}, Case{"11", "13", "付款单", "B1", 1}}) {
        SCOPED_TRACE(c.type);
        setStock("K1", "P1", 100, 5, 500, 5);
        const long long bill = draft(c.type, 6330, 0, 0, {{"P1", 30, 211, 6330}}, "2024-03-05", c.partner);
        ASSERT_TRUE(post(bill, c.type));
        const long long money = draft(c.settle, 1925, 0, 0, {{AtypeCash, 0, 0, 1925}}, "2024-03-05", c.partner);
        db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?,?,?,1925,?,1)",
                  {money, bill, c.partner, c.direction});
        ASSERT_TRUE(post(money, c.settle));
        const QString code = db().scalar("select billcode from billindex where billid=?", {money}).toString();
        const QString before = snapshot();
        hooks.expect(Expect::notice(QString("该单据已经被") + c.kind + "【" + code + "】结算，请先红冲该结算单据！"));
        EXPECT_FALSE(reverse(bill, c.type));
        EXPECT_EQ(snapshot(), before);
        ASSERT_TRUE(reverse(money, c.settle));
        ASSERT_TRUE(reverse(bill, c.type));
        // Nothing of the partner's stays allocated to either bill.
        EXPECT_EQ(count("select count(*) from balance s join billindex o on o.billid=s.billid "
                        "where s.btypeid=? and o.redword=0",
                        {c.partner}),
                  0);
    }
}

// While negative stock is refused, every reversal that takes goods out of a
// warehouse is refused when they are no longer there.
TEST_F(RedReverse, ReversalsThatLowerStockKeepTheSwitch)
{
    struct Case {
        const char* type;
        QString warehouse; // where the goods came in
    };
    setStock("K1", "P2", 100, 4, 400, 4);
    for (const Case& c : {Case{"31", "K1"}, Case{"35", "K1"}, Case{"33", "K2"}, Case{"34", "K2"}, Case{"38", "K2"}}) {
        SCOPED_TRACE(c.type);
        const QString t = c.type, g = "G" + t;
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)", {g, g, g});
        setStock("K1", g, 10, 5, 50, 5);
        const long long id = t == "38"
            ? produceDraft({{"P2", 2, 4, 8}}, {{g, 2, 4, 8}})
            : stockDraft(t, {{g, 2, 5, 10}}, c.warehouse == "K2" ? "K2" : "", t == "35" ? "B1" : "");
        ASSERT_TRUE(post(id, t));
        // Everything of the goods in that warehouse is sold.
        const double q = stock(c.warehouse, g).qty;
        const long long sale = draft("21", q * 20, 0, 0, {{g, q, 20, q * 20}}, "2024-03-05", "B2");
        db().exec("update billindex set ktypeid=? where billid=?", {c.warehouse, sale});
        ASSERT_TRUE(post(sale, "21"));
        ASSERT_FALSE(stock(c.warehouse, g).found);
        const QString before = snapshot();
        hooks.expect(Expect::notice(negRefusal));
        EXPECT_FALSE(reverse(id, t));
        EXPECT_EQ(snapshot(), before);
        setSwitch("Sys_AllowNeg", true);
        ASSERT_TRUE(reverse(id, t));
        setSwitch("Sys_AllowNeg", false);
        EXPECT_EQ(stock(c.warehouse, g).qty, -2);
    }
}
} // namespace

// Goods coming back at the rate they left at keep it: posting bills and
// reversing them in any order gives back every stored figure of the rows,
// as stored, when no receipt came between; a deleted row comes back at its
// rate.
TEST_F(RedReverse, ReversalsAtTheRateGiveBackEveryFigure)
{
    const auto rows = [this] {
        return db().query("select ktypeid, ptypeid, qty, price, total, lastprice from goodsstocks "
                          "order by ktypeid, ptypeid").data;
    };
    const double third = 0.333333333333333;
    using Bill = std::pair<QString, std::function<long long()>>;
    const auto sale = [this](double q) { return Bill{"21", [=, this] { return draft("21", 10 * q, 0, 0, {{"P1", q, 10, 10 * q}}); }}; };
    const auto out = [this](const char* type, std::vector<DraftLine> lines) {
        return Bill{type, [=, this] { return stockDraft(type, lines, "K2"); }};
    };
    struct Case {
        const char* name;
        double qty, price, total, lastprice;
        std::vector<Bill> bills;
        std::vector<std::vector<int>> orders; // of reversal
    };
    const std::vector<Case> cases = {
        {"a sale", 2, third, 0.6667, 0.3, {sale(1)}, {{0}}},
        {"a loss", 2, third, 0.6667, 0.3, {out("32", {{"P1", 1, third, 0.3333}})}, {{0}}},
        {"a gift", 2, third, 0.6667, 0.3, {out("36", {{"P1", 1, third, 0.3333}})}, {{0}}},
        {"a purchase return", 2, third, 0.6667, 0.3,
         {{"12", [this] { return draft("12", 0.5, 0, 0, {{"P1", 1, 0.5, 0.5}}); }}}, {{0}}},
        {"a transfer", 2, third, 0.6667, 0.3, {out("33", {{"P1", 1, third, 0.3333}})}, {{0}}},
        {"a transfer at another price", 2, third, 0.6667, 0.3, {out("34", {{"P1", 1, 0.5, 0.5}})}, {{0}}},
        {"the whole row", 2, third, 0.6667, third, {sale(2)}, {{0}}},
        {"three bills to the last piece",
         3,
         third,
         1,
         third,
         {sale(1), out("32", {{"P1", 1, third, 0.3333}}), out("36", {{"P1", 1, third, 0.3334}})},
         {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}}},
        {"tenths and thirds of 1.1",
         4,
         1.1,
         4.4,
         1.1,
         {{"21", [this] { return draft("21", 3, 0, 0, {{"P1", 0.1, 10, 1}, {"P1", 0.2, 10, 2}}); }},
          out("32", {{"P1", 1.1, 1.1, 1.21}, {"P1", 1.1, 1.1, 1.21}, {"P1", 1.1, 1.1, 1.21}})},
         {{0, 1}, {1, 0}}},
    };
    setSwitch("Sys_AllowNeg", true);
    for (const Case& c : cases)
        for (const std::vector<int>& order : c.orders) {
            SCOPED_TRACE(std::string(c.name) + " reversed in order " + std::to_string(order.front()));
            setStock("K1", "P1", c.qty, c.price, c.total, c.lastprice);
            const auto before = rows();
            std::vector<long long> ids;
            for (const Bill& b : c.bills) {
                ids.push_back(b.second());
                ASSERT_TRUE(post(ids.back(), b.first));
            }
            for (int i : order)
                ASSERT_TRUE(reverse(ids[size_t(i)], c.bills[size_t(i)].first));
            EXPECT_EQ(rows(), before);
        }
    // The next sale of one of 2 worth 0.6667 costs 0.3333 again.
    setStock("K1", "P1", 2, third, 0.6667, third);
    const long long first = draft("21", 10, 0, 0, {{"P1", 1, 10, 10}});
    ASSERT_TRUE(post(first, "21"));
    ASSERT_TRUE(reverse(first, "21"));
    const long long next = draft("21", 10, 0, 0, {{"P1", 1, 10, 10}});
    ASSERT_TRUE(post(next, "21"));
    EXPECT_EQ(db().scalar("select costtotal from inout where billid=?", {next}).toDouble(), -0.3333);
}

// A reversal is held to the limit as a bill is: taken out of order it may
// leave a balance at 10^11 farther from zero, and is refused naming it; one
// bringing a balance nearer zero passes, and then the first.
TEST_F(RedReverse, OutOfOrderReversalPastTheLimit)
{
    const QString interest = "000030000300001", rent = "000040000300001";
    const auto bill = [this](const char* type, const QString& account) {
        const long long id = draft(type, 60000000000, 0, 0, {{account, 0, 0, 60000000000}}, "2024-03-05", "B1", "");
        EXPECT_TRUE(post(id, type));
        return id;
    };
    setPartner("B1", 60000000000, 0);
    const long long down = bill("52", rent);
    const long long again = bill("51", interest);
    ASSERT_EQ(arap("B1"), std::make_pair(60000000000.0, 0.0));
    const QString before = snapshot();
    hooks.expect(Expect::notice("单位【B1】的应收款将为120000000000，达到或超过100000000000，不能处理！"));
    EXPECT_FALSE(RedReverseBill(QString::number(down), "52"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count("select count(*) from billindex where redword<>0"), 0);
    // The other bill first: toward zero, then the first is within the limit.
    ASSERT_TRUE(reverse(again, "51"));
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 0.0));
    ASSERT_TRUE(reverse(down, "52"));
    EXPECT_EQ(arap("B1"), std::make_pair(60000000000.0, 0.0));
}
