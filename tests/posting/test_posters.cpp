// The posters of purchases, purchase returns, payments, receipts, sales and
// sale returns, with the examples of their rules.
#include "postingfixture.h"

using plat::ui::Expect;
using plat::ui::No;
using plat::ui::Yes;

namespace {

// Each test saves a draft bill, posts it and then reads back what the posting wrote: journal rows,
// stock rows, settlement rows in balance and the partner's receivable and payable. Dialogs the
// poster will raise are queued in hooks before the call to post, with the answer to give. Several
// tests post more than one bill against the same database, so later expectations build on the
// stock and partner amounts left by earlier ones. Refusals are checked by comparing snapshots or
// counting rows, since a refused bill must leave the books as they were.
class Posters : public PostingFixture { };

// One row of a settlement table, used for purchases and for sales. A purchase passes paid as the
// draft's fourth argument and a sale passes it as the third, so the same field means money out in
// one and money in in the other.
struct Settle {
    double total, paid;
    QStringList journal;
    int balanceRows;
    // Negative when more becomes owed to the partner, so 100 bought and 30 paid gives -70.
    double partnerNet; // change of artotal - aptotal
};

TEST_F(Posters, PurchaseSettlementAtOnce)
{
    // The last journal row is what remains after payment: 100 - 30 leaves 70 payable, and paying
    // 130 leaves -30, which moves the partner by +30. A bill of 0 still writes its money row, but
    // no settlement row.
    const std::vector<Settle> cases = {
        {100, 100, {"0000100001:100", "0000100003:-100"}, 1, 0},
        {100, 0, {"0000100001:100", "0000200001:100"}, 0, -100},
        {100, 30, {"0000100001:100", "0000100003:-30", "0000200001:70"}, 1, -70},
        {100, 130, {"0000100001:100", "0000100003:-130", "0000200001:-30"}, 1, 30},
        {0, 0, {"0000100001:0", "0000100003:0"}, 0, 0},
    };
    for (const Settle& c : cases) {
        SCOPED_TRACE(c.paid);
        // The cases share partner B1 and their effects add up, so the test compares the change
        // made by one bill and not the absolute amounts.
        const auto [a0, p0] = arap("B1");
        const long long id = draft("11", c.total, 0, c.paid, {{"P1", 10, c.total / 10, c.total}});
        ASSERT_TRUE(post(id, "11"));
        EXPECT_EQ(journal(id), c.journal);
        // A bill paid at once settles itself, which is why billid and oldbillid are both its own
        // id.
        EXPECT_EQ(count("select count(*) from balance where billid=? and oldbillid=? and direction=1 and orderid=1 "
                        "and total=?",
                        {id, id, c.paid}),
                  c.balanceRows);
        const auto [a1, p1] = arap("B1");
        EXPECT_DOUBLE_EQ((a1 - p1) - (a0 - p0), c.partnerNet);
    }
}

TEST_F(Posters, PurchaseStockReceiptAndPriceFollow)
{
    // P1 averages to (30 + 50) / (10 + 10) = 4. P2 goes from -4 worth -20 to 0 worth 0, and its
    // row is deleted. P3 receives 24 against -20, which leaves quantity 0 with a value of 4.
    setStock("K1", "P1", 10, 3, 30);
    setStock("K1", "P2", -4, 5, -20);
    setStock("K1", "P3", -4, 5, -20);
    // An existing row for P1 makes the poster update it, while P2 and P3 have none and must be
    // inserted; that gives the count of 3 below.
    db().exec("insert into pricefollow(btypeid, ptypeid, saleprice, saledate) values('B1', 'P1', 9, '2024-01-02')");
    const long long id = draft("11", 94, 0, 0, {{"P1", 10, 5, 50}, {"P2", 4, 5, 20}, {"P3", 4, 6, 24}});
    ASSERT_TRUE(post(id, "11"));
    const Stock p1 = stock("K1", "P1");
    EXPECT_EQ(p1.qty, 20);
    EXPECT_EQ(p1.total, 80);
    EXPECT_EQ(p1.price, 4);
    EXPECT_EQ(p1.lastprice, 5);
    EXPECT_FALSE(stock("K1", "P2").found);
    const Stock p3 = stock("K1", "P3");
    // Brought to quantity 0 holding a value, the row keeps its rate.
    EXPECT_EQ(p3.qty, 0);
    EXPECT_EQ(p3.total, 4);
    // No average can be worked out by dividing by a quantity of 0, so the rate of 5 from before
    // the bill stays.
    EXPECT_EQ(p3.price, 5);
    // Stock journal copies the line.
    const plat::Rows jRows = db().query("select * from inout where billid=? and ptypeid='P1'", {id});
    const plat::Row j = jRows.first();
    EXPECT_EQ(j.str("billtype"), "11");
    EXPECT_EQ(j.str("atypeid"), AtypeStock);
    // Five columns joined without a separator: 10, 5, 50, 5, 50. For a purchase the cost columns
    // equal the price columns.
    EXPECT_EQ(j.str("qty") + j.str("costprice") + j.str("costtotal") + j.str("price") + j.str("total"), "10550550");
    EXPECT_EQ(j.str("billdate"), "2024-03-05");
    EXPECT_EQ(j.str("ktypeid"), "K1");
    EXPECT_EQ(j.str("etypeid2"), "E2");
    // The purchase price is recorded; the sale price stays.
    const plat::Rows fRows = db().query("select * from pricefollow where btypeid='B1' and ptypeid='P1'");
    const plat::Row f = fRows.first();
    EXPECT_EQ(f.str("buyprice") + "|" + f.str("buydate") + "|" + f.str("saleprice") + "|" + f.str("saledate"),
              "5|2024-03-05 10:20:30|9|2024-01-02");
    EXPECT_EQ(count("select count(*) from pricefollow"), 3);
    // Without the switch nothing is recorded.
    setSwitch("Sys_PriceFollow", false);
    // B2 has no price rows yet, so a count of 0 shows that this bill recorded none.
    const long long id2 = draft("11", 7, 0, 0, {{"P1", 1, 7, 7}}, "2024-03-05", "B2");
    ASSERT_TRUE(post(id2, "11"));
    EXPECT_EQ(count("select count(*) from pricefollow where btypeid='B2'"), 0);
}

TEST_F(Posters, PurchaseHeaderCheckAndNoLines)
{
    const long long id = draft("11", 0, 0, 0, {});
    hooks.expect(Expect::notice("该单据的明细不存在"));
    EXPECT_FALSE(post(id, "11"));
    // Posted meanwhile: the poster's own check.
    const long long id2 = draft("11", 5, 0, 0, {{"P1", 1, 5, 5}});
    // The flag is set behind the draft's back and PostBuyBill is called directly, so the refusal
    // has to come from the poster itself.
    db().exec("update billindex set ifcheck=1 where billid=?", {id2});
    hooks.expect(Expect::notice("该单据已经过账了！"));
    EXPECT_FALSE(PostBuyBill(QString::number(id2)));
    EXPECT_EQ(count("select count(*) from listtable"), 0);
}

// Goods leave at their stock cost, not at the price of the return: 5 pieces cost 10 and are
// returned for 15, so the difference of 5 gets a journal row of its own. The amount due is booked
// as a receivable row, yet the partner's open payable is reduced first, from 40 to 25.
TEST_F(Posters, PurchaseReturn)
{
    setStock("K1", "P1", 10, 2, 20);
    setPartner("B1", 0, 40);
    const long long id = draft("12", 15, 0, 0, {{"P1", 5, 3, 15}});
    ASSERT_TRUE(post(id, "12"));
    EXPECT_EQ(journal(id), QStringList({"0000100001:-10", "000030000200004:5", "0000100005:15"}));
    EXPECT_EQ(stock("K1", "P1").qty, 5);
    EXPECT_EQ(stock("K1", "P1").total, 10);
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 25.0));
    const plat::Rows jRows =
        db().query("select qty, costprice, costtotal, price, total from inout where billid=?", {id});
    const plat::Row j = jRows.first();
    // Quantity and totals are negative for goods going out; the unit cost and price keep their
    // positive sign.
    EXPECT_EQ(j.str(0) + "|" + j.str(1) + "|" + j.str(2) + "|" + j.str(3) + "|" + j.str(4), "-5|2|-10|3|-15");
    // At cost: no gain row; received in full; the whole stock deletes the row.
    const long long id2 = draft("12", 10, 10, 0, {{"P1", 5, 2, 10}});
    ASSERT_TRUE(post(id2, "12"));
    EXPECT_EQ(journal(id2), QStringList({"0000100001:-10", "0000100003:10"}));
    // The settlement row of a purchase return has direction 1, like that of a purchase, although
    // money comes in here.
    EXPECT_EQ(count("select count(*) from balance where billid=? and direction=1 and total=10", {id2}), 1);
    EXPECT_FALSE(stock("K1", "P1").found);
    // Part received.
    setStock("K1", "P2", 10, 2, 20);
    // With cost and price both 2 there is no difference row, and the 15 not yet received stays as
    // a receivable.
    const long long id3 = draft("12", 20, 5, 0, {{"P2", 10, 2, 20}});
    ASSERT_TRUE(post(id3, "12"));
    EXPECT_EQ(journal(id3), QStringList({"0000100001:-20", "0000100003:5", "0000100005:15"}));
}

TEST_F(Posters, PurchaseReturnWithoutStock)
{
    const long long id = draft("12", 15, 0, 0, {{"P1", 5, 3, 15}});
    hooks.expect(Expect::notice("商品【钢笔】的库存将会出现负库存，而当前系统设置不允许负库存"));
    EXPECT_FALSE(post(id, "12"));
    setSwitch("Sys_AllowNeg", true);
    // No to the cost prompt's question rolls back.
    hooks.expect(Expect::question("第1行商品【钢笔】库存不足，是否继续过账？", Yes));
    hooks.expect(Expect::input("请输入【钢笔】的成本价", "-1"));
    hooks.expect(Expect::question("您输入的成本单价不能小于等于0，是否继续过账？", No));
    // Taken after the switch is changed, so that the comparison covers the posting alone.
    const QString before = snapshot();
    EXPECT_FALSE(post(id, "12"));
    EXPECT_EQ(snapshot(), before);
    // The same bill is posted again, which works because the refusals left it a draft.
    hooks.expect(Expect::question("库存不足", Yes));
    hooks.expect(Expect::input("请输入成本价", "4"));
    ASSERT_TRUE(post(id, "12"));
    EXPECT_EQ(hooks.messages.back().caption, "请输入成本价");
    const Stock s = stock("K1", "P1");
    EXPECT_EQ(s.qty, -5);
    EXPECT_EQ(s.price, 4);
    EXPECT_EQ(s.total, -20);
    // The typed cost of 4 makes 5 pieces worth 20 while they are returned for 15, so the
    // difference row is -5 and the stock row goes to -20.
    EXPECT_EQ(journal(id), QStringList({"0000100001:-20", "000030000200004:-5", "0000100005:15"}));
}

TEST_F(Posters, PaymentAndReceipt)
{
    setPartner("B1", 0, 100);
    // The lines of a payment name money accounts where other bills name products, and each line
    // becomes a journal row of its own.
    const long long pay = draft("13", 150, 0, 0, {{AtypeCash, 0, 0, 100}, {"000010000400001", 0, 0, 50}});
    // A settlement row against bill 7 is in place before posting. The count of 1 afterwards shows
    // that the payment poster neither adds a row nor removes this one.
    db().exec(
        "insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?, 7, 'B1', 150, 1, 1)",
        {pay});
    ASSERT_TRUE(post(pay, "13"));
    EXPECT_EQ(journal(pay), QStringList({"0000100003:-100", "000010000400001:-50", "0000200001:-150"}));
    EXPECT_EQ(arap("B1"), std::make_pair(50.0, 0.0)); // the excess becomes a receivable
    EXPECT_EQ(count("select count(*) from balance where billid=?", {pay}), 1);
    // The receipt of 80 meets the receivable of 50 left by the payment, so the partner ends with a
    // payable of 30. Cash stands at -100 + 80 = -20.
    const long long rec = draft("23", 80, 0, 0, {{AtypeCash, 0, 0, 80}});
    ASSERT_TRUE(post(rec, "23"));
    EXPECT_EQ(journal(rec), QStringList({"0000100003:80", "0000100005:-80"}));
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 30.0));
    EXPECT_EQ(atotal(AtypeCash), -20);
    const long long empty = draft("23", 0, 0, 0, {});
    hooks.expect(Expect::notice("该单据的明细不存在"));
    EXPECT_FALSE(post(empty, "23"));
}

// The sale has two sides: 10 pieces leave stock at cost 8, giving 80 in the stock and cost rows,
// and they are sold at 12, giving 120 in the revenue and receivable rows.
TEST_F(Posters, SaleExample)
{
    setStock("K1", "P1", 30, 8, 240);
    const long long id = draft("21", 120, 0, 0, {{"P1", 10, 12, 120}});
    ASSERT_TRUE(post(id, "21"));
    const plat::Rows jRows =
        db().query("select qty, costprice, costtotal, price, total from inout where billid=?", {id});
    const plat::Row j = jRows.first();
    EXPECT_EQ(j.str(0) + "|" + j.str(1) + "|" + j.str(2) + "|" + j.str(3) + "|" + j.str(4), "-10|8|-80|12|-120");
    EXPECT_EQ(stock("K1", "P1").qty, 20);
    EXPECT_EQ(stock("K1", "P1").total, 160);
    EXPECT_EQ(journal(id), QStringList({"0000100001:-80", "0000400001:80", "0000300001:120", "0000100005:120"}));
    EXPECT_EQ(arap("B1"), std::make_pair(120.0, 0.0));
    EXPECT_EQ(count("select count(*) from balance"), 0);
    // Price follow-up: sale columns only.
    EXPECT_EQ(db().query("select saleprice, saledate, buydate from pricefollow").first().values(),
              QVariantList({12.0, "2024-03-05 10:20:30", QVariant()}));
    // Selling exactly the stock deletes the row without a warning.
    const long long all = draft("21", 240, 0, 0, {{"P1", 20, 12, 240}});
    ASSERT_TRUE(post(all, "21"));
    EXPECT_FALSE(stock("K1", "P1").found);
}

TEST_F(Posters, SaleSettlementAtOnce)
{
    const std::vector<Settle> cases = {
        {100, 100, {"0000100003:100"}, 1, 0},
        {100, 30, {"0000100003:30", "0000100005:70"}, 1, 70},
        {100, 120, {"0000100003:120", "0000100005:-20"}, 1, -20},
        {0, 0, {"0000100003:0"}, 0, 0},
    };
    for (const Settle& c : cases) {
        SCOPED_TRACE(c.paid);
        // Every case sells all 10 pieces, so the stock has to be set up again each time round.
        setStock("K1", "P1", 10, 1, 10);
        const auto [a0, p0] = arap("B1");
        const long long id = draft("21", c.total, c.paid, 0, {{"P1", 10, c.total / 10, c.total}});
        // The cost is 1, so the case priced at 0 raises the below-cost notice; the others sell at
        // 10.
        if (c.total == 0) {
            hooks.expect(Expect::notice("第1行商品【钢笔】的售价低于成本价！"));
        }
        ASSERT_TRUE(post(id, "21"));
        QStringList j = journal(id);
        // The first three rows are stock, cost and revenue; the settlement rows under test start
        // at the fourth.
        EXPECT_EQ(j.mid(3), c.journal);
        EXPECT_EQ(count("select count(*) from balance where billid=? and oldbillid=? and direction=2 and total=?",
                        {id, id, c.paid}),
                  c.balanceRows);
        const auto [a1, p1] = arap("B1");
        EXPECT_DOUBLE_EQ((a1 - p1) - (a0 - p0), c.partnerNet);
    }
}

TEST_F(Posters, SaleCosts)
{
    // Price 0 with last price 5: cost 5 without a prompt; the row moves by
    // the cost its journal carries and keeps its rate, which the warning
    // reads.
    setStock("K1", "P1", 10, 0, 0, 5);
    const long long a = draft("21", 40, 0, 0, {{"P1", 4, 10, 40}});
    hooks.expect(Expect::notice("若过账后，第【1】行商品的成本单价是 0 ，"));
    ASSERT_TRUE(post(a, "21"));
    EXPECT_EQ(db().scalar("select costprice from inout where billid=?", {a}).toDouble(), 5);
    EXPECT_EQ(stock("K1", "P1").price, 0);
    EXPECT_EQ(stock("K1", "P1").total, -20);
    // No stock row, negative stock allowed: question, then 6.5 typed.
    setSwitch("Sys_AllowNeg", true);
    const long long b = draft("21", 30, 0, 0, {{"P2", 3, 10, 30}});
    hooks.expect(Expect::question("第1行商品【铅笔】库存不足，是否继续过账？", Yes));
    hooks.expect(Expect::input("请输入【铅笔】的成本价", "6.5"));
    ASSERT_TRUE(post(b, "21"));
    const Stock s = stock("K1", "P2");
    EXPECT_EQ(s.qty, -3);
    EXPECT_EQ(s.price, 6.5);
    EXPECT_EQ(s.lastprice, 6.5);
    // 3 pieces at the typed cost of 6.5 make 19.5.
    EXPECT_EQ(journal(b).first(), "0000100001:-19.5");
}

TEST_F(Posters, SaleBelowCost)
{
    setStock("K1", "P1", 10, 8, 80);
    // Equal to the cost counts as below it: refused with the audit switch off.
    setSwitch("Sys_UnderCostAudi", false);
    const long long id = draft("21", 8, 0, 0, {{"P1", 1, 8, 8}});
    hooks.expect(Expect::notice("第1行商品【钢笔】的售价低于成本价！\n系统设置低于成本价不许过账！"));
    EXPECT_FALSE(post(id, "21"));
    // The refusal and the mere warning open with the same sentence, so the caption is what tells
    // them apart.
    EXPECT_EQ(hooks.last()->caption, "警告");
    // With it on and the warning switched on: warned, posted.
    setSwitch("Sys_UnderCostAudi", true);
    hooks.expect(Expect::notice("第1行商品【钢笔】的售价低于成本价！"));
    EXPECT_TRUE(post(id, "21"));
    EXPECT_EQ(hooks.last()->caption, "提示");
    // A line priced 0 without a stock row is below cost too.
    setSwitch("Sys_UnderCostAudi", false);
    setSwitch("Sys_AllowNeg", true);
    // The typed cost of 2 is what the price of 0 is compared with, so the check has to come after
    // the cost prompt.
    const long long zero = draft("21", 0, 0, 0, {{"P2", 1, 0, 0}});
    hooks.expect(Expect::question("库存不足", Yes));
    hooks.expect(Expect::input("成本价", "2"));
    hooks.expect(Expect::notice("系统设置低于成本价不许过账！"));
    EXPECT_FALSE(post(zero, "21"));
}

TEST_F(Posters, SaleRefusalOnTheThirdLineLeavesNoTrace)
{
    setStock("K1", "P1", 10, 2, 20);
    setStock("K1", "P2", 10, 2, 20);
    const long long id = draft("21", 90, 0, 0, {{"P1", 3, 10, 30}, {"P2", 3, 10, 30}, {"P3", 3, 10, 30}});
    const QString before = snapshot();
    hooks.expect(Expect::notice("商品【橡皮】的库存将会出现负库存"));
    EXPECT_FALSE(post(id, "21"));
    EXPECT_EQ(snapshot(), before);
    // And No to the shortage question.
    setSwitch("Sys_AllowNeg", true);
    hooks.expect(Expect::question("第3行商品【橡皮】库存不足", No));
    EXPECT_FALSE(post(id, "21"));
    EXPECT_EQ(snapshot(), before);
}

// The goods come back at the stock's average cost: 4 pieces at 8 add 32 and keep the average at
// 192 / 24 = 8. The 48 owed is booked as a payable row, but it lowers the partner's receivable
// from 100 to 52.
TEST_F(Posters, SaleReturn)
{
    setStock("K1", "P1", 20, 8, 160);
    setPartner("B1", 100, 0);
    const long long id = draft("22", 48, 0, 0, {{"P1", 4, 12, 48}});
    ASSERT_TRUE(post(id, "22"));
    const plat::Rows jRows =
        db().query("select qty, costprice, costtotal, price, total from inout where billid=?", {id});
    const plat::Row j = jRows.first();
    EXPECT_EQ(j.str(0) + "|" + j.str(1) + "|" + j.str(2) + "|" + j.str(3) + "|" + j.str(4), "4|8|32|12|48");
    EXPECT_EQ(stock("K1", "P1").qty, 24);
    EXPECT_EQ(stock("K1", "P1").total, 192);
    EXPECT_EQ(journal(id), QStringList({"0000100001:32", "0000400001:-32", "0000300001:-48", "0000200001:48"}));
    EXPECT_EQ(arap("B1"), std::make_pair(52.0, 0.0));
    // Paid back 20 of 48, and 60 of 48.
    const long long part = draft("22", 48, 0, 20, {{"P1", 4, 12, 48}});
    ASSERT_TRUE(post(part, "22"));
    // The payable row is the amount returned less the money paid back: 48 - 20 = 28, and 48 - 60 =
    // -12.
    EXPECT_EQ(journal(part).mid(3), QStringList({"0000100003:-20", "0000200001:28"}));
    EXPECT_EQ(count("select count(*) from balance where billid=? and direction=2 and total=20", {part}), 1);
    const long long over = draft("22", 48, 0, 60, {{"P1", 4, 12, 48}});
    ASSERT_TRUE(post(over, "22"));
    EXPECT_EQ(journal(over).mid(3), QStringList({"0000100003:-60", "0000200001:-12"}));
}

TEST_F(Posters, SaleReturnCosts)
{
    // No stock row: typed 7.
    const long long a = draft("22", 30, 0, 30, {{"P1", 3, 10, 30}});
    // An input of nullopt counts as an invalid cost. Answering Yes to the question that follows
    // brings the prompt up again, and the 7 typed then gives 3 * 7 = 21.
    hooks.expect(Expect::input("请输入【钢笔】的成本价", std::nullopt));
    hooks.expect(Expect::question("您输入的成本单价格式不合法，是否继续过账？", Yes));
    hooks.expect(Expect::input("请输入【钢笔】的成本价", "7"));
    ASSERT_TRUE(post(a, "22"));
    EXPECT_EQ(stock("K1", "P1").qty, 3);
    EXPECT_EQ(stock("K1", "P1").lastprice, 7);
    EXPECT_EQ(journal(a).first(), "0000100001:21");
    // Negative average price: used without a prompt, warned.
    setStock("K1", "P2", 5, -2, -10);
    const long long b = draft("22", 10, 0, 0, {{"P2", 1, 10, 10}});
    hooks.expect(Expect::notice("成本单价是 -2 ，"));
    ASSERT_TRUE(post(b, "22"));
    // A stock of -4 and four returned: row deleted, no warning.
    setStock("K1", "P3", -4, 3, -12);
    const long long c = draft("22", 40, 0, 0, {{"P3", 4, 10, 40}});
    ASSERT_TRUE(post(c, "22"));
    EXPECT_FALSE(stock("K1", "P3").found);
}

} // namespace
