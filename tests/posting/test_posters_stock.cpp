// The posters of overflow, loss, transfers, gifts, cost adjustment and
// production, with the examples of their rules.
#include "common/pub.h"
#include "postingfixture.h"

using plat::ui::Expect;
using plat::ui::No;
using plat::ui::Yes;

namespace {

class StockPosters : public PostingFixture {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K2', '00000', 'K2', '分仓')");
    }
    // The stock journal rows of a bill as "warehouse|orderid|qty|costprice|costtotal|price|total|btypeid".
    QStringList inout(long long id)
    {
        QStringList out;
        for (const plat::Row r :
             db().query("select ktypeid, orderid, qty, costprice, costtotal, price, total, btypeid from inout "
                        "where billid=? order by rowid",
                        {id})) {
            QStringList f;
            for (int i = 0; i < r.size(); ++i)
                f << r.str(i);
            out << f.join('|');
        }
        return out;
    }
    std::tuple<double, double, double, double> row(const QString& k, const QString& p)
    {
        const Stock s = stock(k, p);
        EXPECT_TRUE(s.found) << k.toStdString() << "/" << p.toStdString();
        return {s.qty, s.price, s.total, s.lastprice};
    }
    const char* costRefusal = "单据上商品【钢笔】的成本价和当前成本价不一致，不允许过账！";
    const char* negRefusal = "商品【钢笔】的库存将会出现负库存，而当前系统设置不允许负库存";
};

TEST_F(StockPosters, LossAndOverflowExamples)
{
    setStock("K1", "P1", 10, 8, 80, 7);
    const long long loss = stockDraft("32", {{"P1", 3, 8, 24}});
    ASSERT_TRUE(post(loss, "32"));
    EXPECT_EQ(inout(loss), QStringList({"K1|1|-3|8|-24|8|-24|"}));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(7.0, 8.0, 56.0, 7.0));
    EXPECT_EQ(journal(loss), QStringList({"000040000200001:24", "0000100001:-24"}));
    EXPECT_EQ(db().scalar("select billtype from listtable where billid=?", {loss}).toString(), "32");

    const long long over = stockDraft("31", {{"P1", 5, 8, 40}});
    ASSERT_TRUE(post(over, "31"));
    EXPECT_EQ(inout(over), QStringList({"K1|1|5|8|40|8|40|"}));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(12.0, 8.0, 96.0, 7.0)); // lastprice unchanged
    EXPECT_EQ(journal(over), QStringList({"000030000200001:40", "0000100001:40"}));
    EXPECT_EQ(count("select count(*) from balance"), 0);

    // An overflow into a row of -2 worth -5 moves it by exactly 2 and 6: it
    // stays at quantity 0 holding 1, keeping its rate.
    setStock("K1", "P2", -2, 3, -5);
    ASSERT_TRUE(post(stockDraft("31", {{"P2", 2, 3, 6}}), "31"));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(0.0, 3.0, 1.0, 0.0));
    // An overflow of goods without a row inserts one at the line's cost.
    ASSERT_TRUE(post(stockDraft("31", {{"P3", 4, 2.5, 10}}), "31"));
    EXPECT_EQ(row("K1", "P3"), std::make_tuple(4.0, 2.5, 10.0, 2.5));
}

TEST_F(StockPosters, LossChecks)
{
    setStock("K1", "P1", 10, 8, 80);
    // More than the stock: refused unless negative stock is allowed, then no question.
    const long long big = stockDraft("32", {{"P1", 12, 8, 96}});
    const QString before = snapshot();
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(post(big, "32"));
    EXPECT_EQ(snapshot(), before);
    setSwitch("Sys_AllowNeg", true);
    ASSERT_TRUE(post(big, "32"));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(-2.0, 8.0, -16.0, 0.0));
    // Goods without a row: a row of -q at the bill's cost.
    ASSERT_TRUE(post(stockDraft("32", {{"P2", 3, 4, 12}}), "32"));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(-3.0, 4.0, -12.0, 4.0));
    // The whole quantity deletes the row; a row priced 0 warns first.
    setStock("K1", "P3", 5, 0, 0);
    hooks.expect(Expect::notice("若过账后，第【1】行商品的成本单价是 0 ，为异常现象！"));
    ASSERT_TRUE(post(stockDraft("32", {{"P3", 5, 0, 0}}), "32"));
    EXPECT_FALSE(stock("K1", "P3").found);
}

// The cost check compares with the stored rate, which the picker offers;
// both go through the price decimals.
TEST_F(StockPosters, CostPriceCheck)
{
    struct Case {
        double average, billPrice;
        bool passes;
    };
    const std::vector<Case> cases = {
        {8, 8, true},
        {8.004, 8, true},            // two price decimals
        {8.5, 8, false},             // a purchase moved the average
        {16.62498701, 16.62, true},  // the rate at the price decimals
        {16.62498701, 16.63, false}, // not the rate
        {3.33333333, 3.33, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.average);
        setStock("K1", "P1", 100, c.average, 100 * c.average);
        for (const char* type : {"31", "32", "33", "35", "36"}) {
            SCOPED_TRACE(type);
            const long long id = stockDraft(type, {{"P1", 1, c.billPrice, c.billPrice}}, "K2");
            if (!c.passes) hooks.expect(Expect::notice(costRefusal));
            EXPECT_EQ(post(id, type), c.passes);
            if (!c.passes) {
                EXPECT_EQ(hooks.last()->caption, "过账提示");
            }
            setStock("K1", "P1", 100, c.average, 100 * c.average);
        }
    }
    EXPECT_EQ(CostPriceText(16.62498701), "16.625");
    EXPECT_EQ(CostPriceText(2.5), "2.5");
}

TEST_F(StockPosters, SamePriceTransfer)
{
    setStock("K1", "P1", 6, 5, 30);
    const long long id = stockDraft("33", {{"P1", 6, 5, 30}}, "K2");
    ASSERT_TRUE(post(id, "33"));
    EXPECT_EQ(inout(id), QStringList({"K1|1|-6|5|-30|5|-30|", "K2|1|6|5|30|5|30|"}));
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(row("K2", "P1"), std::make_tuple(6.0, 5.0, 30.0, 5.0));
    EXPECT_TRUE(journal(id).isEmpty());
    // Into a row of exactly -q: it gets the sender's cost and stays at
    // quantity 0 with what is left of its value, keeping its rate.
    setStock("K1", "P2", 10, 2, 20);
    setStock("K2", "P2", -4, 3, -12);
    ASSERT_TRUE(post(stockDraft("33", {{"P2", 4, 2, 8}}, "K2"), "33"));
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(0.0, 3.0, -4.0, 0.0));
    // Into a row averaged with it.
    setStock("K2", "P2", 2, 5, 10);
    ASSERT_TRUE(post(stockDraft("33", {{"P2", 3, 2, 6}}, "K2"), "33"));
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(5.0, 3.2, 16.0, 0.0));
    // Not enough in the sending warehouse.
    hooks.expect(Expect::notice("商品【铅笔】的库存将会出现负库存"));
    EXPECT_FALSE(post(stockDraft("33", {{"P2", 4, 2, 8}}, "K2"), "33"));
}

TEST_F(StockPosters, ChangedPriceTransfer)
{
    setStock("K1", "P1", 4, 5, 20);
    const long long id = stockDraft("34", {{"P1", 4, 6, 24}}, "K2");
    ASSERT_TRUE(post(id, "34"));
    EXPECT_EQ(inout(id), QStringList({"K1|1|-4|5|-20|6|-24|", "K2|1|4|6|24|6|24|"}));
    // The sending row stays empty at its old price; the new row remembers the sending cost.
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(0.0, 5.0, 0.0, 0.0));
    EXPECT_EQ(row("K2", "P1"), std::make_tuple(4.0, 6.0, 24.0, 5.0));
    EXPECT_EQ(journal(id), QStringList({"000030000200005:4", "0000100001:4"}));
    // At cost: no account rows; below cost: a negative difference.
    setStock("K1", "P2", 10, 2, 20);
    const long long same = stockDraft("34", {{"P2", 2, 2, 4}}, "K2");
    ASSERT_TRUE(post(same, "34"));
    EXPECT_TRUE(journal(same).isEmpty());
    const long long below = stockDraft("34", {{"P2", 2, 1.5, 3}}, "K2");
    ASSERT_TRUE(post(below, "34"));
    EXPECT_EQ(journal(below), QStringList({"000030000200005:-1", "0000100001:-1"}));
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(4.0, 1.75, 7.0, 2.0));
}

TEST_F(StockPosters, ChangedPriceTransferCostsAndRefusals)
{
    // Goods the sender does not stock: refused, or with negatives allowed the cost is asked.
    const long long id = stockDraft("34", {{"P1", 2, 6, 12}}, "K2");
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(post(id, "34"));
    setSwitch("Sys_AllowNeg", true);
    hooks.expect(Expect::input("请输入【钢笔】的成本价", "4"));
    ASSERT_TRUE(post(id, "34"));
    EXPECT_EQ(hooks.last()->caption, "请输入成本价");
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(-2.0, 4.0, -8.0, 4.0));
    EXPECT_EQ(journal(id), QStringList({"000030000200005:4", "0000100001:4"}));
    // No at the prompt's question leaves nothing.
    setStock("K1", "P2", 5, 0, 0);
    const long long no = stockDraft("34", {{"P2", 1, 6, 6}}, "K2");
    const QString before = snapshot();
    hooks.expect(Expect::input("请输入【铅笔】的成本价", "x"));
    hooks.expect(Expect::question("您输入的成本单价格式不合法，是否继续过账？", No));
    EXPECT_FALSE(post(no, "34"));
    EXPECT_EQ(snapshot(), before);
    // A receiving row brought to quantity 0 with an amount left stays, at its rate.
    setStock("K1", "P3", 10, 2, 20);
    setStock("K2", "P3", -3, 2, -5);
    ASSERT_TRUE(post(stockDraft("34", {{"P3", 3, 2, 6}}, "K2"), "34"));
    EXPECT_EQ(row("K2", "P3"), std::make_tuple(0.0, 2.0, 1.0, 0.0));
    // Quantity and amount both to 0: the row goes.
    setStock("K2", "P3", -3, 2, -6);
    ASSERT_TRUE(post(stockDraft("34", {{"P3", 3, 2, 6}}, "K2"), "34"));
    EXPECT_FALSE(stock("K2", "P3").found);
}

TEST_F(StockPosters, TransferWarnsOncePerExistingSide)
{
    setSwitch("Sys_AllowNeg", true);
    setStock("K1", "P1", 5, 0, 0);
    setStock("K2", "P1", 5, 0, 0);
    hooks.expect(Expect::notice("若过账后，第【1】行商品的成本单价是 0"));
    hooks.expect(Expect::notice("若过账后，第【1】行商品的成本单价是 0"));
    ASSERT_TRUE(post(stockDraft("33", {{"P1", 5, 0, 0}}, "K2"), "33"));
    EXPECT_FALSE(stock("K1", "P1").found);
}

TEST_F(StockPosters, Gifts)
{
    // Received into a row priced 4 (an older row worth 41): the value moves
    // by the amount, the price follows it (61 / 15).
    setStock("K1", "P1", 10, 4, 41);
    const long long me = stockDraft("35", {{"P1", 5, 4, 20}}, {}, "B1");
    ASSERT_TRUE(post(me, "35"));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(15.0, 4.06666666666667, 61.0, 0.0));
    EXPECT_EQ(inout(me), QStringList({"K1|1|5|4|20|4|20|"}));
    EXPECT_EQ(journal(me), QStringList({"000030000200002:20", "0000100001:20"}));
    EXPECT_EQ(db().scalar("select btypeid from listtable where billid=? limit 1", {me}).toString(), "B1");
    // Received without a row: any price passes.
    ASSERT_TRUE(post(stockDraft("35", {{"P2", 2, 9.99, 19.98}}), "35"));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(2.0, 9.99, 19.98, 9.99));
    // Given at the cost offered: the whole stock costs the row's whole value
    // and deletes the row.
    const long long give = stockDraft("36", {{"P1", 15, 4.07, 61.05}}, {}, "B1");
    ASSERT_TRUE(post(give, "36"));
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(inout(give), QStringList({"K1|1|-15|4.06666666666667|-61|4.07|-61.05|"}));
    EXPECT_EQ(journal(give), QStringList({"000040000200002:61", "0000100001:-61"}));
    // Given without stock: refused unless allowed.
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(post(stockDraft("36", {{"P1", 1, 3, 3}}), "36"));
    setSwitch("Sys_AllowNeg", true);
    ASSERT_TRUE(post(stockDraft("36", {{"P1", 1, 3, 3}}), "36"));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(-1.0, 3.0, -3.0, 3.0));
    // The account rows carry the row's cost; a negative cost is negated as
    // a number.
    setStock("K1", "P3", 3, -5, -15);
    const long long zero = stockDraft("36", {{"P3", 1, 0, 0}});
    db().exec("update givebill set price=-5, total=-5 where billid=?", {zero});
    db().exec("update billindex set total=-5 where billid=?", {zero});
    hooks.expect(Expect::notice("若过账后，第【1】行商品的成本单价是 -5 ，"));
    ASSERT_TRUE(post(zero, "36"));
    EXPECT_EQ(journal(zero), QStringList({"000040000200002:-5", "0000100001:5"}));
    const long long negative = stockDraft("36", {{"P3", 1, -5, -5}});
    hooks.expect(Expect::notice("若过账后，第【1】行商品的成本单价是 -5 ，"));
    ASSERT_TRUE(post(negative, "36"));
    EXPECT_EQ(journal(negative), QStringList({"000040000200002:-5", "0000100001:5"}));
}

TEST_F(StockPosters, HeaderTotalThatIsNotANumberIsRefused)
{
    setStock("K1", "P1", 10, 4, 40);
    const long long id = stockDraft("36", {{"P1", 1, 4, 4}});
    db().exec("update billindex set total='' where billid=?", {id});
    const QString before = snapshot();
    const QString code = db().scalar("select billcode from billindex where billid=?", {id}).toString();
    hooks.expect(plat::ui::Expect::notice(QStringLiteral("单据【%1】的【金额】不是数字，不能过账！").arg(code)));
    EXPECT_FALSE(PostBill(QString::number(id), "36"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(StockPosters, CostAdjustment)
{
    setStock("K1", "P1", 10, 5, 50, 4);
    setStock("K1", "P2", 10, 5, 50);
    const long long id = adpriceDraft({{"P1", 10, 5, 6}, {"P2", 5, 5, 7}});
    ASSERT_TRUE(post(id, "37"));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(10.0, 6.0, 60.0, 4.0));
    EXPECT_EQ(row("K1", "P2"), std::make_tuple(10.0, 6.0, 60.0, 0.0));
    EXPECT_EQ(
        inout(id),
        QStringList({"K1|1|-10|5|-50|5|-50|", "K1|2|10|6|60|6|60|", "K1|3|-5|5|-25|5|-25|", "K1|4|5|7|35|7|35|"}));
    EXPECT_EQ(journal(id), QStringList({"000030000200003:20", "0000100001:20"}));
    // Amounts summing to 0 still write both rows.
    const long long nil = adpriceDraft({{"P1", 1, 6, 8}, {"P2", 1, 6, 4}});
    ASSERT_TRUE(post(nil, "37"));
    EXPECT_EQ(journal(nil), QStringList({"000030000200003:0", "0000100001:0"}));
    // Refusals: the old price moved, more than the stock, no row, a row of quantity 0.
    struct Refused {
        QString goods;
        double qty, oldprice;
        bool allowNeg;
        QString message;
    };
    setStock("K1", "P1", 10, 5, 50);
    setStock("K1", "P2", 10, 7, 70);
    setStock("K1", "P3", 0, 5, 5);
    const std::vector<Refused> refused = {
        {"P1", 1, 4, false, costRefusal},
        {"P1", 11, 5, false, negRefusal},
        {"P3", 1, 5, true, "第2个商品的库存为零,不能调整成本单价!"}, // P3 in K2 has no row
        {"P3", 1, 5, true, "第2行商品【橡皮】库存数量为零，不能过账！"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message.toStdString());
        setSwitch("Sys_AllowNeg", r.allowNeg);
        const long long bad = adpriceDraft({{"P2", 1, 7, 7}, {r.goods, r.qty, r.oldprice, 9}});
        if (r.message.startsWith("第2个")) db().exec("update billindex set ktypeid='K2' where billid=?", {bad});
        if (r.message.startsWith("第2个")) setStock("K2", "P2", 5, 7, 35);
        const QString before = snapshot();
        hooks.expect(Expect::notice(r.message));
        EXPECT_FALSE(post(bad, "37"));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(StockPosters, Production)
{
    setStock("K1", "P1", 10, 3, 30);
    setStock("K1", "P2", 4, 2, 8);
    setStock("K2", "P3", -2, 5, -7);
    // Materials saved at 2.5 and 2 go at the averages 3 and 2; P2 taken whole.
    const long long id = produceDraft({{"P1", 2, 2.5, 5}, {"P2", 4, 2, 8}}, {{"P3", 2, 10, 20}});
    ASSERT_TRUE(post(id, "38"));
    EXPECT_EQ(db().query("select price, total from producebill where billid=? and orderid=1", {id}).first().values(),
              QVariantList({3.0, 6.0}));
    EXPECT_EQ(inout(id), QStringList({"K1|1|-2|3|-6|3|-6|", "K1|2|-4|2|-8|2|-8|", "K2|3|2|10|20|10|20|"}));
    EXPECT_EQ(row("K1", "P1"), std::make_tuple(8.0, 3.0, 24.0, 0.0));
    EXPECT_FALSE(stock("K1", "P2").found);
    EXPECT_EQ(row("K2", "P3"), std::make_tuple(0.0, 5.0, 13.0, 0.0)); // at quantity 0, holding a value, at its rate
    EXPECT_EQ(journal(id), QStringList({"0000100001:-14", "0000100001:20", "000030000200006:6"}));
    // Products worth the materials: the two stock rows alone; new rows at the line's price.
    const long long even = produceDraft({{"P1", 1, 3, 3}}, {{"P2", 1, 3, 3}});
    ASSERT_TRUE(post(even, "38"));
    EXPECT_EQ(journal(even), QStringList({"0000100001:-3", "0000100001:3"}));
    EXPECT_EQ(row("K2", "P2"), std::make_tuple(1.0, 3.0, 3.0, 3.0));
    // No materials; a material beyond the stock (its re-pricing undone too).
    hooks.expect(Expect::notice("该单据的明细不存在"));
    EXPECT_FALSE(post(produceDraft({}, {{"P2", 1, 3, 3}}), "38"));
    const long long big = produceDraft({{"P1", 1, 1, 1}, {"P1", 50, 3, 150}}, {{"P2", 1, 3, 3}});
    const QString before = snapshot();
    hooks.expect(Expect::notice(negRefusal));
    EXPECT_FALSE(post(big, "38"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(StockPosters, NoLines)
{
    for (const char* type : {"31", "32", "33", "34", "35", "36"}) {
        hooks.expect(Expect::notice("该单据的明细不存在"));
        EXPECT_FALSE(post(stockDraft(type, {}, "K2"), type));
    }
    hooks.expect(Expect::notice("该单据的明细不存在"));
    EXPECT_FALSE(post(adpriceDraft({}), "37"));
}

TEST_F(StockPosters, InjectedFailureAtAnyWriteLeavesNoRowChanged)
{
    setSwitch("Sys_AllowNeg", true);
    setStock("K1", "P1", 30, 8, 240);
    setStock("K1", "P2", 5, 2, 10);
    setStock("K2", "P1", 3, 6, 18);
    const std::vector<std::pair<const char*, std::vector<DraftLine>>> bills = {
        {"31", {{"P1", 2, 8, 16}, {"P3", 1, 4, 4}}},
        {"34", {{"P1", 2, 9, 18}, {"P2", 1, 4, 4}}},
        {"32", {{"P1", 2, 8, 16}, {"P2", 4, 2, 8}}},
        {"33", {{"P1", 2, 8, 16}, {"P3", 1, 4, 4}}},
        {"35", {{"P1", 2, 8, 16}}},
        {"36", {{"P1", 2, 8, 16}, {"P3", 1, 4, 4}}},
    };
    for (const auto& [type, lines] : bills) {
        SCOPED_TRACE(type);
        postFailingEachWrite(stockDraft(type, lines, "K2"), type);
    }
    setStock("K1", "P2", 5, 2, 10);
    SCOPED_TRACE("37");
    postFailingEachWrite(adpriceDraft({{"P1", 2, 8, 9}, {"P2", 1, 2, 3}}), "37");
    SCOPED_TRACE("38");
    postFailingEachWrite(produceDraft({{"P1", 1, 7, 7}, {"P2", 1, 2, 2}}, {{"P3", 1, 12, 12}}), "38");
    checkBooks();
}

} // namespace
