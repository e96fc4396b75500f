// Red reversal: the dispatcher's refusals, the red bill, the stock rules of
// goods and stock bills, payments and receipts, money bills, and a failure
// at any write.
#include "platform/env.h"
#include "posting/redreverse.h"
#include "postingfixture.h"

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
            done = RedReverseBill(QString::number(id), type);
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
    // Quantity back to 0 while the value is not: the row stays at price 0.
    const long long buy = draft("11", 20, 0, 0, {{"P2", 4, 5, 20}});
    ASSERT_TRUE(post(buy, "11"));
    db().exec("update goodsstocks set total=22, price=5.5 where ptypeid='P2'");
    ASSERT_TRUE(reverse(buy, "11"));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(0.0, 0.0, 2.0, 5.0));
    // Two lines of one goods item meet the same stock row one after the other.
    const long long two = draft("11", 25, 0, 0, {{"P3", 2, 5, 10}, {"P3", 3, 5, 15}});
    ASSERT_TRUE(post(two, "11"));
    ASSERT_EQ(row("K1", "P3"), std::make_tuple(5.0, 5.0, 25.0, 5.0));
    ASSERT_TRUE(reverse(two, "11"));
    EXPECT_FALSE(stock("K1", "P3").found);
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
    // Overflow of 5, 3 sold, reversed with negative stock not allowed.
    const long long over = stockDraft("31", {{"P1", 5, 8, 40}});
    ASSERT_TRUE(post(over, "31"));
    ASSERT_TRUE(post(draft("21", 30, 0, 0, {{"P1", 3, 10, 30}}), "21"));
    ASSERT_TRUE(reverse(over, "31"));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(-3.0, -24.0 / -3.0, -24.0, 8.0));
    EXPECT_EQ(journal(red(over)), QStringList({"000030000200001:-40", "0000100001:-40"}));

    // Same-price transfer of 4 from K1 to K2: no account rows.
    setStock("K1", "P2", 10, 3, 30);
    setStock("K2", "P2", 2, 5, 10);
    const long long move = stockDraft("33", {{"P2", 4, 3, 12}}, "K2");
    ASSERT_TRUE(post(move, "33"));
    ASSERT_TRUE(reverse(move, "33"));
    EXPECT_EQ(journal(red(move)), QStringList());
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(2.0, 3.6666666666666665, 3.6666666666666665 * 2, 0.0)); // lastprice kept
    EXPECT_EQ(std::get<0>(row("K1", "P2")), 10.0);
    // A receiving warehouse holding exactly the pieces at another value keeps
    // its row at 0 pieces and value 0.
    const long long move2 = stockDraft("34", {{"P2", 2, 3, 6}}, "K2");
    ASSERT_TRUE(post(move2, "34"));
    db().exec("update goodsstocks set qty=2, total=9, price=4.5 where ktypeid='K2' and ptypeid='P2'");
    openQty[{"K2", "P2"}] -= 2;
    ASSERT_TRUE(reverse(move2, "34"));
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(0.0, 4.5, 0.0, 0.0));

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

TEST_F(RedReverse, FailureAtAnyWriteChangesNothing)
{
    setStock("K1", "P1", 10, 5, 50, 5);
    setStock("K1", "P2", 10, 3, 30, 3);
    const long long buy = draft("11", 45, 0, 20, {{"P1", 2, 5, 10}, {"P2", 5, 7, 35}});
    ASSERT_TRUE(post(buy, "11"));
    reverseFailingEachWrite(buy, "11");
    const long long move = stockDraft("34", {{"P1", 4, 6, 24}}, "K2");
    ASSERT_TRUE(post(move, "34"));
    reverseFailingEachWrite(move, "34");
    const long long pay = draft("13", 30, 0, 0, {{AtypeCash, 0, 0, 30}});
    db().exec(
        "insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?, -1, 'B1', 30, 1, 1)",
        {pay});
    ASSERT_TRUE(post(pay, "13"));
    reverseFailingEachWrite(pay, "13");
    const long long pr = produceDraft({{"P2", 3, 3, 9}}, {{"P3", 1, 9, 9}});
    ASSERT_TRUE(post(pr, "38"));
    reverseFailingEachWrite(pr, "38");
}

} // namespace
