// The books reconcile: amounts are whole numbers of 0.0001, every issue is
// costed by its stock row and every stock row moves by exactly its stock
// journal, so the stock account equals the sum of the stock rows after every
// bill, and reversing posted bills in any order puts every stored figure
// back. Expected figures are exact decimals (worked with Python's decimal
// module), compared with the shortest text of the stored doubles.
#include "common/amounts.h"
#include "common/pub.h"
#include "masterdata/balances.h"
#include "masterdata/opening.h"
#include "posting/rebuild.h"
#include "posting/redreverse.h"
#include "postingfixture.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <random>
#include <tuple>

using plat::num::Decimal;
using plat::ui::Expect;

namespace {

// Answers every question Yes and every cost prompt with 5; shows nothing.
class AnswerAll : public PostDialogs {
public:
    void show(const PostPrompt& p) override { shown = p.text; }
    QString shown; // the last message
    bool ask(const PostPrompt&) override { return true; }
    std::optional<QString> input(const PostPrompt&) override { return QStringLiteral("5"); }
};

// A stored double as the decimal its shortest text writes.
Decimal exact(double v)
{
    return *Decimal::fromText(QString::number(v, 'g', QLocale::FloatingPointShortest));
}
QString plain(double v)
{
    return exact(v).text();
}

using Bills = std::vector<std::pair<long long, QString>>;

class Reconcile : public PostingFixture {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K2', '00000', 'K2', '分仓')");
        setSwitch("Sys_UnderCostAudi", true);
        setSwitch("Sys_UnderCost", false);
        setSwitch("Sys_AllowNeg", true);
        setPostDialogs(&answers);
    }

    // Every balance as stored: accounts, partners, stock rows.
    QString figures()
    {
        QString out;
        for (const char* sql : {"select typeid, total, totalsum from b_atype order by typeid",
                                "select typeid, artotal, aptotal from b_btype order by typeid",
                                "select ktypeid || '/' || ptypeid, qty, price, total, lastprice from goodsstocks "
                                "order by ktypeid, ptypeid"})
            for (const plat::Row r : db().query(sql)) {
                out += r.str(0);
                for (int i = 1; i < r.size(); ++i)
                    out += QLatin1Char(' ') + plain(r.value(i).toDouble());
                out += QLatin1Char('\n');
            }
        return out;
    }

    // The stock account is the exact sum of the stock rows' values, and
    // every amount the books hold is a whole number of units.
    void expectReconciled(const std::string& where)
    {
        Decimal rows;
        for (const plat::Row r : db().query("select total from goodsstocks"))
            rows += exact(r.num("total"));
        EXPECT_EQ(plain(atotal(AtypeStock)), rows.text()) << where;
        const char* amounts[] = {
            "select 'journal ' || atypeid, total from listtable",
            "select 'stock journal cost ' || ptypeid, costtotal from inout",
            "select 'stock journal amount ' || ptypeid, total from inout",
            "select 'account ' || typeid, total from b_atype",
            "select 'account sum ' || typeid, totalsum from b_atype",
            "select 'receivable ' || typeid, artotal from b_btype",
            "select 'payable ' || typeid, aptotal from b_btype",
            "select 'stock value ' || ktypeid || '/' || ptypeid, total from goodsstocks",
            "select 'settled ' || btypeid, total from balance",
        };
        for (const char* sql : amounts)
            for (const plat::Row r : db().query(sql)) {
                const Decimal d = exact(r.value(1).toDouble());
                EXPECT_EQ(d.roundedTo(4), d) << where << ": " << r.str(0).toStdString() << " holds "
                                             << d.text().toStdString();
            }
        // No row left at quantity and value 0.
        EXPECT_EQ(count("select count(*) from goodsstocks where qty=0 and total=0 and ptypeid not in "
                        "(select ptypeid from inout where billtype='34')"),
                  0)
            << where;
    }

    QString stockRow(const QString& k, const QString& p)
    {
        const Stock s = stock(k, p);
        if (!s.found) return QStringLiteral("none");
        return plain(s.qty) + " " + plain(s.price) + " " + plain(s.total);
    }
    QStringList costs(long long id)
    {
        QStringList out;
        for (const plat::Row r : db().query("select ktypeid, costtotal from inout where billid=? order by rowid", {id}))
            out << r.str(0) + ":" + plain(r.num("costtotal"));
        return out;
    }
    QStringList rows(long long id)
    {
        QStringList out;
        for (const plat::Row r : db().query("select atypeid, total from listtable where billid=? order by rowid", {id}))
            out << r.str(0) + ":" + plain(r.num("total"));
        return out;
    }

    long long posted(long long id, const QString& type)
    {
        EXPECT_TRUE(PostBill(QString::number(id), type)) << type.toStdString();
        expectReconciled("after posting " + type.toStdString());
        return id;
    }

    // Reverses the posted bills in every order, each order from the posted
    // state: every figure comes back to `before`.
    void reverseInEveryOrder(Bills bills, const QString& before)
    {
        std::sort(bills.begin(), bills.end());
        do {
            std::string order;
            for (const auto& b : bills)
                order += std::to_string(b.first) + " ";
            plat::Transaction t(db());
            for (const auto& [id, type] : bills) {
                ASSERT_TRUE(RedReverseBill(QString::number(id), type)) << order;
                expectReconciled("reversing in the order " + order);
            }
            EXPECT_EQ(figures(), before) << order;
            t.rollback();
        } while (std::next_permutation(bills.begin(), bills.end()));
    }

    AnswerAll answers;
};

// Three pieces bought for 1.00: average 0.333333333333333.
constexpr double kThird = 0.333333333333333;

TEST_F(Reconcile, LossFromARowOfANonTerminatingAverage)
{
    const QString before = figures();
    const long long buy = posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
    const long long loss = posted(stockDraft("32", {{"P1", 1, kThird, 0.33}}), "32");
    EXPECT_EQ(costs(loss), QStringList({"K1:-0.3333"}));
    EXPECT_EQ(rows(loss), QStringList({AtypeLossExpense + ":0.3333", AtypeStock + ":-0.3333"}));
    // The issue keeps the rate: its rounding never becomes the price.
    EXPECT_EQ(stockRow("K1", "P1"), "2 0.333333333333333 0.6667");
    EXPECT_EQ(plain(atotal(AtypeStock)), "0.6667");
    reverseInEveryOrder({{buy, "11"}, {loss, "32"}}, before);
}

TEST_F(Reconcile, LossesIntoNegativeStockMoveByTheirCosts)
{
    const QString before = figures();
    // No row: the line's own amount; then the row's price times 1.
    const long long first = posted(stockDraft("32", {{"P1", 2, 0.335, 0.67}}), "32");
    EXPECT_EQ(stockRow("K1", "P1"), "-2 0.335 -0.67");
    const long long second = posted(stockDraft("32", {{"P1", 1, 0.335, 0.34}}), "32");
    EXPECT_EQ(costs(second), QStringList({"K1:-0.335"}));
    EXPECT_EQ(stockRow("K1", "P1"), "-3 0.335 -1.005");
    EXPECT_EQ(plain(atotal(AtypeStock)), "-1.005");
    reverseInEveryOrder({{first, "32"}, {second, "32"}}, before);
}

TEST_F(Reconcile, GiftReceivedThenReversedLeavesNoRow)
{
    const QString before = figures();
    const long long buy = posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
    const long long gift = posted(stockDraft("35", {{"P1", 1, kThird, 0.33}}, {}, "B1"), "35");
    EXPECT_EQ(stockRow("K1", "P1"), "4 0.3325 1.33");
    reverseInEveryOrder({{buy, "11"}, {gift, "35"}}, before);
}

TEST_F(Reconcile, ReturnsAtTheAverageReversedInAnyOrder)
{
    const QString before = figures();
    const long long buy = posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
    const long long one = posted(draft("22", 0.5, 0, 0, {{"P1", 1, 0.5, 0.5}}), "22");
    const long long two = posted(draft("22", 1, 0, 0, {{"P1", 2, 0.5, 1}}), "22");
    EXPECT_EQ(costs(one), QStringList({"K1:0.3333"}));
    EXPECT_EQ(costs(two), QStringList({"K1:0.6667"}));
    EXPECT_EQ(stockRow("K1", "P1"), "6 0.333333333333333 2");
    EXPECT_EQ(plain(atotal(AtypeStock)), "2");
    reverseInEveryOrder({{buy, "11"}, {one, "22"}, {two, "22"}}, before);
}

TEST_F(Reconcile, ChangedPriceTransferAmongSalesAndReturns)
{
    const QString before = figures();
    const long long buy = posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
    const long long sale = posted(draft("21", 0.5, 0, 0, {{"P1", 1, 0.5, 0.5}}), "21");
    const long long back = posted(draft("22", 0.5, 0, 0, {{"P1", 1, 0.5, 0.5}}), "22");
    const long long move = posted(stockDraft("34", {{"P1", 2, 0.4, 0.8}}, "K2"), "34");
    EXPECT_EQ(costs(sale), QStringList({"K1:-0.3333"}));
    // Back at the rate the sale kept: the row is back at 3 worth 1.
    EXPECT_EQ(costs(back), QStringList({"K1:0.3333"}));
    EXPECT_EQ(costs(move), QStringList({"K1:-0.6667", "K2:0.8"}));
    EXPECT_EQ(rows(move), QStringList({AtypeMoveDiffGain + ":0.1333", AtypeStock + ":0.1333"}));
    EXPECT_EQ(stockRow("K1", "P1"), "1 0.333333333333333 0.3333");
    EXPECT_EQ(stockRow("K2", "P1"), "2 0.4 0.8");
    EXPECT_EQ(plain(atotal(AtypeStock)), "1.1333");
    reverseInEveryOrder({{buy, "11"}, {sale, "21"}, {back, "22"}, {move, "34"}}, before);
}

// Sales keep the rate and returns come back at it, so the rounding of each
// sale's cost never becomes the rate: sold and returned, the row is back at
// its value and the sales cost at 0.
TEST_F(Reconcile, SalesAndTheirReturnsRestoreTheRow)
{
    posted(draft("11", 10, 0, 0, {{"P1", 30, kThird, 10}}), "11");
    for (int i = 0; i < 29; ++i)
        posted(draft("21", 1, 0, 0, {{"P1", 1, 1, 1}}), "21");
    EXPECT_EQ(stockRow("K1", "P1"), "1 0.333333333333333 0.3343");
    for (int i = 0; i < 29; ++i)
        posted(draft("22", 1, 0, 0, {{"P1", 1, 1, 1}}), "22");
    EXPECT_EQ(stockRow("K1", "P1"), "30 0.333333333333333 10");
    EXPECT_EQ(plain(atotal(AtypeSalesCost)), "0");

    posted(draft("11", 1000000, 0, 0, {{"P2", 3000000, kThird, 1000000}}), "11");
    posted(draft("21", 2999999, 0, 0, {{"P2", 2999999, 1, 2999999}}), "21");
    EXPECT_EQ(stockRow("K1", "P2"), "1 0.333333333333333 0.3333");
    posted(draft("22", 2999999, 0, 0, {{"P2", 2999999, 1, 2999999}}), "22");
    EXPECT_EQ(stockRow("K1", "P2"), "3000000 0.333333333333333 1000000");
    EXPECT_EQ(plain(atotal(AtypeSalesCost)), "0");
}

TEST_F(Reconcile, TwoSalesFromElevenBoughtForEighty)
{
    const QString before = figures();
    const long long buy = posted(draft("11", 0.8, 0, 0, {{"P1", 11, 0.0727272727272727, 0.8}}), "11");
    const long long one = posted(draft("21", 0.1, 0, 0, {{"P1", 1, 0.1, 0.1}}), "21");
    const long long two = posted(draft("21", 0.1, 0, 0, {{"P1", 1, 0.1, 0.1}}), "21");
    EXPECT_EQ(costs(one), QStringList({"K1:-0.0727"}));
    EXPECT_EQ(rows(two).first(), AtypeStock + ":-0.0727");
    EXPECT_EQ(stockRow("K1", "P1"), "9 0.0727272727272727 0.6546");
    EXPECT_EQ(plain(atotal(AtypeStock)), "0.6546");
    reverseInEveryOrder({{buy, "11"}, {one, "21"}, {two, "21"}}, before);
}

// Same-price transfer and gift given cost by the row; production materials
// re-priced to the row's rate, costed on the unit (the rest of the row at
// its whole value) in the line, the journal and the materials' total.
TEST_F(Reconcile, SamePriceTransferGiftAndProductionCostByTheRow)
{
    const QString before = figures();
    const long long buy = posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
    const long long move = posted(stockDraft("33", {{"P1", 1, kThird, 0.33}}, "K2"), "33");
    EXPECT_EQ(costs(move), QStringList({"K1:-0.3333", "K2:0.3333"}));
    // K2 received at its value over its quantity; K1 keeps its rate.
    EXPECT_EQ(stockRow("K2", "P1"), "1 0.3333 0.3333");
    EXPECT_EQ(stockRow("K1", "P1"), "2 0.333333333333333 0.6667");
    const long long give = posted(stockDraft("36", {{"P1", 1, kThird, 0.33}}, {}, "B1"), "36");
    EXPECT_EQ(costs(give), QStringList({"K1:-0.3333"}));
    const long long made = posted(produceDraft({{"P1", 1, 0.33, 0.33}}, {{"P2", 1, 0.5, 0.5}}), "38");
    // What is left in K1 is its whole value: 1 - 0.3333 - 0.3333.
    EXPECT_EQ(costs(made), QStringList({"K1:-0.3334", "K2:0.5"}));
    const plat::Row m = db().query("select price, total from producebill where billid=? and direction=0", {made}).first();
    EXPECT_EQ(plain(m.num("price")), "0.333333333333333");
    EXPECT_EQ(plain(m.num("total")), "0.3334");
    EXPECT_EQ(rows(made), QStringList({AtypeStock + ":-0.3334", AtypeStock + ":0.5", AtypeProduceGain + ":0.1666"}));
    EXPECT_EQ(stockRow("K1", "P1"), "none");
    reverseInEveryOrder({{buy, "11"}, {move, "33"}, {give, "36"}, {made, "38"}}, before);
}

// The cost adjustment sets the value typed: of the whole quantity, the row
// holds the new total, whatever old total the window wrote at the price
// decimals (3 × 0.33); of a part, the part leaves at the row's cost of it.
TEST_F(Reconcile, CostAdjustmentSetsTheValueTyped)
{
    const QString before = figures();
    const long long buy = posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
    const long long whole = posted(adpriceDraft({{"P1", 3, 0.33, 0.5}}), "37");
    EXPECT_EQ(costs(whole), QStringList({"K1:-1", "K1:1.5"}));
    EXPECT_EQ(rows(whole), QStringList({AtypeAdPriceGain + ":0.5", AtypeStock + ":0.5"}));
    EXPECT_EQ(stockRow("K1", "P1"), "3 0.5 1.5");
    const long long part = posted(adpriceDraft({{"P1", 1, 0.5, 0.8}}), "37");
    EXPECT_EQ(costs(part), QStringList({"K1:-0.5", "K1:0.8"}));
    EXPECT_EQ(stockRow("K1", "P1"), "3 0.6 1.8");
    reverseInEveryOrder({{buy, "11"}, {whole, "37"}, {part, "37"}}, before);
}

// One goods on two lines: both offered the cost the bill found, both costed
// at the rate the row keeps.
TEST_F(Reconcile, TwoLinesOfOneGoodsAtTheCostOffered)
{
    state->PriceDecimal = "4";
    const QString before = figures();
    const long long buy = posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
    const long long loss = posted(stockDraft("32", {{"P1", 1, 0.3333, 0.3333}, {"P1", 1, 0.3333, 0.3333}}), "32");
    EXPECT_EQ(costs(loss), QStringList({"K1:-0.3333", "K1:-0.3333"}));
    EXPECT_EQ(stockRow("K1", "P1"), "1 0.333333333333333 0.3334");
    reverseInEveryOrder({{buy, "11"}, {loss, "32"}}, before);
}

// The whole remaining quantity takes the row's whole value, whatever price
// the line is costed at (the last price, a cost typed): the row goes.
TEST_F(Reconcile, TheWholeQuantityTakesTheWholeValue)
{
    const struct {
        const char* type;
        double qty, price, total, lastprice; // the row before
        double line;                         // the line's quantity
        const char* cost;                    // the stock journal's cost, as stored
    } cases[] = {
        {"21", 3, -0.0777666666666667, -0.2333, 0.1, 3, "0.2333"}, // costed at the last price
        {"21", 2, 0, 0, 0.5, 2, "0"},
        // A cost typed, 5. A row the issue removed comes back from the
        // reversal with the cost as its last price: the rows here
        // hold it before.
        {"12", 2, 0, 0, 5, 2, "0"},
        {"22", -2, 0, 0, 5, 2, "0"},
        {"22", -2, -0.25, 0.5, -0.25, 2, "-0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.total));
        setStock("K1", "P3", c.qty, c.price, c.total, c.lastprice);
        ChangeAtypeTotal(AtypeStock, BookDecimal(c.total));
        const QString before = figures();
        const long long id = posted(draft(c.type, 1, 0, 0, {{"P3", c.line, 0.5, 1}}), c.type);
        EXPECT_EQ(costs(id), QStringList({"K1:" + QString::fromLatin1(c.cost)}));
        EXPECT_EQ(stockRow("K1", "P3"), "none");
        reverseInEveryOrder({{id, c.type}}, before);
    }
}

// Bills of all 29 types at random: small quantities, so rows come to 0 and
// below, and averages that do not terminate; negative stock allowed or not.
// After every posting and every reversal the books reconcile, and every
// stock row is what a decimal model of the rate makes of the stock journal:
// quantity and value move by the journal's quantity and cost; goods in set
// the rate to the value over the quantity (a return at the row's own rate
// keeps it), goods out keep it and cost the rate times the quantity on the
// unit, the whole value for the whole quantity; a row at quantity 0 keeps
// its rate. Reversed in a random order, every figure is back.
class RandomBooks : public Reconcile, public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {
protected:
    void SetUp() override
    {
        Reconcile::SetUp();
        setSwitch("Sys_AllowNeg", std::get<1>(GetParam()));
    }
    std::mt19937 rng{std::get<0>(GetParam())};

    // The model: each stock row by "warehouse/goods".
    struct ModelRow {
        Decimal qty, price, total;
    };
    std::map<QString, ModelRow> model;
    QSet<long long> applied;

    struct JournalRow {
        QString key;
        Decimal qty, costprice, cost;
    };
    std::vector<JournalRow> journalOf(long long id)
    {
        std::vector<JournalRow> out;
        for (const plat::Row r : db().query("select ktypeid || '/' || ptypeid, qty, costprice, costtotal from inout "
                                            "where billid=? order by rowid",
                                            {id}))
            out.push_back({r.str(0), exact(r.num("qty")), exact(r.num("costprice")), exact(r.num("costtotal"))});
        return out;
    }
    static Decimal rateOf(const Decimal& total, const Decimal& qty) { return total.quotient(qty).value_or(Decimal()); }
    // Moves the model's row; `set` sets the rate, else it is kept.
    void move(const QString& key, const Decimal& q, const Decimal& cost, bool set, const Decimal& priceAtZero,
              bool removeEmpty)
    {
        auto it = model.find(key);
        if (it == model.end()) {
            const Decimal qty = q.rounded();
            model[key] = {qty, qty.isZero() ? priceAtZero : rateOf(cost, qty), cost};
            return;
        }
        ModelRow& m = it->second;
        m.qty = (m.qty + q).rounded();
        m.total = m.total + cost;
        if (removeEmpty && m.qty.isZero() && m.total.isZero()) {
            model.erase(it);
            return;
        }
        if (set && !m.qty.isZero()) m.price = rateOf(m.total, m.qty);
    }
    void applyPosting(long long id, const QString& type, const std::string& where)
    {
        const std::vector<JournalRow> rows = journalOf(id);
        if (type == "37") {
            // Two rows a line, the part out at the row's cost and back at the
            // new total: one change of value, which sets the rate.
            for (size_t i = 0; i + 1 < rows.size(); i += 2) {
                const ModelRow& m = model.at(rows[i].key);
                const Decimal q = -rows[i].qty;
                EXPECT_EQ(-rows[i].cost, q == m.qty ? m.total : (m.price * q).roundedTo(4)) << where;
                move(rows[i].key, Decimal(), rows[i].cost + rows[i + 1].cost, true, m.price, true);
            }
            return;
        }
        for (const JournalRow& r : rows) {
            const auto it = model.find(r.key);
            const bool found = it != model.end();
            if (r.qty.sign() < 0) {
                // An issue costed by a row with a rate.
                if (found && it->second.price.sign() > 0) {
                    const ModelRow& m = it->second;
                    const Decimal q = -r.qty;
                    EXPECT_EQ(-r.cost, q == m.qty ? m.total : (m.price * q).roundedTo(4))
                        << where << " " << r.key.toStdString();
                }
                move(r.key, r.qty, r.cost, false, r.costprice, type != "34");
            } else {
                const bool atRowRate = type == "22" && found && !it->second.price.isZero();
                move(r.key, r.qty, r.cost, !atRowRate, r.costprice, true);
            }
        }
    }
    // A red bill: its rows netted by warehouse and goods; goods coming back
    // set the rate, goods going out at the row's rate keep it, at a cost of
    // their own set it.
    void applyReversal(long long red)
    {
        std::vector<JournalRow> net;
        for (const JournalRow& r : journalOf(red)) {
            auto it = std::find_if(net.begin(), net.end(), [&](const JournalRow& n) { return n.key == r.key; });
            if (it == net.end()) it = net.insert(net.end(), {r.key, {}, {}, {}});
            it->qty = (it->qty + r.qty).rounded();
            it->cost += r.cost;
            it->costprice = r.costprice;
        }
        for (const JournalRow& r : net) {
            const auto it = model.find(r.key);
            if (it == model.end() && r.qty.isZero() && r.cost.isZero()) continue;
            const bool keep = r.qty.sign() < 0 && it != model.end() && it->second.price == r.costprice;
            move(r.key, r.qty, r.cost, !keep, r.costprice, true);
        }
    }
    // Applies the bills posted since, in their order, and compares.
    void expectModel(const std::string& where)
    {
        for (const plat::Row r : db().query("select billid, billtype, redword, redold from billindex "
                                            "where ifcheck=1 order by billid")) {
            const long long id = r.value(0).toLongLong();
            if (applied.contains(id)) continue;
            applied.insert(id);
            if (r.integer("redword") != 0 && r.integer("redold") == 0)
                applyReversal(id);
            else
                applyPosting(id, r.str(1), where);
        }
        QStringList stored, expected;
        for (const plat::Row r : db().query("select ktypeid || '/' || ptypeid, qty, price, total from goodsstocks "
                                            "order by 1"))
            stored << r.str(0) + " " + plain(r.num("qty")) + " " + plain(r.num("price")) + " " + plain(r.num("total"));
        for (const auto& [key, m] : model)
            expected << key + " " + m.qty.text() + " " + m.price.text() + " " + m.total.text();
        stored.sort();
        expected.sort();
        EXPECT_EQ(stored, expected) << where;
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // An amount of whole cents from 0.01 to hi.
    double cents(int hi) { return (1 + pick(hi * 100)) / 100.0; }
    QString goods() { return QStringLiteral("P%1").arg(1 + pick(3)); }
    QString warehouse() { return pick(2) ? QStringLiteral("K1") : QStringLiteral("K2"); }

    // A line of q pieces whose price is the row's average where the poster
    // checks it, the amount q times the price on whole cents.
    DraftLine costed(const QString& k, const QString& p, int q)
    {
        const Stock s = stock(k, p);
        const double price = s.found ? s.price : cents(3);
        const double total = (Decimal(q) * exact(price)).roundedTo(2).toDouble();
        return {p, double(q), price, total};
    }
    DraftLine priced(const QString& p, int q)
    {
        const double price = cents(3);
        return {p, double(q), price, (Decimal(q) * exact(price)).roundedTo(2).toDouble()};
    }
    static double sum(const std::vector<DraftLine>& lines)
    {
        Decimal s;
        for (const DraftLine& l : lines)
            s += exact(l.total);
        return s.toDouble();
    }
    long long moveFrom(const QString& type, const QString& k, std::vector<DraftLine> lines, const QString& k2 = {},
                       const QString& btype = {})
    {
        const long long id = stockDraft(type, lines, k2, btype);
        db().exec("update billindex set ktypeid=? where billid=?", {k, id});
        return id;
    }

    long long bill(const QString& t)
    {
        const QString Bank = "000010000400001", Rent = "000040000300001", Interest = "000030000300001",
                      Office = "000010000200001", d = "2024-03-05";
        const QString b = pick(2) ? QStringLiteral("B1") : QStringLiteral("B2");
        const double a = cents(50), c = cents(50);
        const double ac = (exact(a) + exact(c)).toDouble();
        auto settled = [&](double total) { return pick(2) ? total : 0.0; };
        if (t == "11" || t == "12" || t == "21" || t == "22") {
            std::vector<DraftLine> ls{priced(goods(), 1 + pick(4))};
            if (pick(2)) ls.push_back(priced(goods(), 1 + pick(4)));
            const double T = sum(ls);
            const double in = (t == "12" || t == "21") ? settled(T) : 0, out = (t == "11" || t == "22") ? settled(T) : 0;
            return draft(t, T, in, out, ls, d, b);
        }
        if (t == "13") return draft(t, a, 0, 0, {{AtypeCash, 0, 0, a}}, d, b);
        if (t == "23") return draft(t, ac, 0, 0, {{AtypeCash, 0, 0, a}, {Bank, 0, 0, c}}, d, b);
        if (t == "31" || t == "32" || t == "35" || t == "36") {
            const QString k = warehouse();
            return moveFrom(t, k, {costed(k, goods(), 1 + pick(3))}, {}, t == "35" || t == "36" ? b : QString());
        }
        if (t == "33" || t == "34") {
            const QString k = warehouse(), k2 = k == "K1" ? "K2" : "K1";
            const DraftLine l = t == "33" ? costed(k, goods(), 1 + pick(3)) : priced(goods(), 1 + pick(3));
            return moveFrom(t, k, {l}, k2);
        }
        if (t == "37") {
            // A goods held in K1 (a purchase first where none is).
            QString p;
            for (const plat::Row r : db().query("select ptypeid from goodsstocks where ktypeid='K1' and qty<>0 "
                                                "order by ptypeid"))
                p = r.str(0);
            if (p.isEmpty()) {
                posted(draft("11", 1, 0, 0, {{"P1", 3, kThird, 1}}), "11");
                p = "P1";
            }
            const Stock s = stock("K1", p);
            const Decimal q = exact(s.qty), oldprice = exact(s.price), newprice = exact(cents(3));
            const Decimal oldtotal = (q * oldprice).roundedTo(4), newtotal = (q * newprice).roundedTo(2);
            const long long id = draft("11", (newtotal - oldtotal).toDouble(), 0, 0, {}, d, "");
            db().exec("update billindex set billtype='37', billcode=?, atypeid='', detailcount=1 where billid=?",
                      {"TJ-" + QString::number(id), id});
            db().exec("insert into adpricebill(billid, orderid, ptypeid, qty, oldprice, oldtotal, newprice, newtotal, "
                      "total, comment) values(?,1,?,?,?,?,?,?,?,'')",
                      {id, p, q.toDouble(), oldprice.toDouble(), oldtotal.toDouble(), newprice.toDouble(),
                       newtotal.toDouble(), (newtotal - oldtotal).toDouble()});
            return id;
        }
        if (t == "38") {
            std::vector<DraftLine> ms{priced(goods(), 1 + pick(3))};
            if (pick(2)) ms.push_back(priced(goods(), 1 + pick(2)));
            return produceDraft(ms, {priced(goods(), 1 + pick(3))});
        }
        if (t == "41") return draft(t, ac, 0, ac, {{Rent, 0, 0, a}, {Rent, 0, 0, c}});
        if (t == "42") return draft(t, ac, 0, settled(ac), {{Rent, 0, 0, a}, {Rent, 0, 0, c}}, d, b);
        if (t == "43") return draft(t, a, 0, a, {{AtypeCash, 0, 0, a}}, d, "B1", Bank);
        if (t == "44") return draft(t, ac, settled(ac), 0, {{Interest, 0, 0, a}, {Interest, 0, 0, c}}, d, b, Bank);
        if (t == "45") return draft(t, a, 0, a, {{AtypeCash, 0, 0, a}});
        if (t == "46") return draft(t, a, 0, a, {{Rent, 0, 0, a}}, d, "B1", "");
        if (t == "51" || t == "54") return draft(t, a, 0, 0, {{Interest, 0, 0, a}}, d, b, "");
        if (t == "52" || t == "53") return draft(t, a, 0, 0, {{Rent, 0, 0, a}}, d, b, "");
        if (t == "55") return draft(t, a, a, 0, {{Interest, 0, 0, a}}, d, "B1", Bank);
        if (t == "56") return draft(t, a, 0, a, {{Rent, 0, 0, a}});
        if (t == "57") return draft(t, a, 0, settled(a), {{Office, 0, 0, a}}, d, b, Bank);
        if (t == "58") return draft(t, a, settled(a), 0, {{Office, 0, 0, a}}, d, b);
        if (t == "59") return draft(t, a, 0, 0, {{Office, 0, 0, a}});
        ADD_FAILURE() << "no bill of type " << t.toStdString();
        return 0;
    }
};

TEST_P(RandomBooks, PostedThenReversedInARandomOrder)
{
    const QString before = figures();
    std::vector<QString> types;
    for (const BillTypeInfo& t : BillTypes())
        for (int i = 0; i < 4; ++i)
            types.push_back(t.codeText());
    std::shuffle(types.begin(), types.end(), rng);
    const bool allowNeg = std::get<1>(GetParam());
    Bills bills;
    for (const QString& t : types) {
        const long long id = bill(t);
        const std::string where = t.toStdString() + " " + std::to_string(id);
        if (!allowNeg) {
            // Refused for want of stock, or posted.
            if (!PostBill(QString::number(id), t)) {
                EXPECT_TRUE(answers.shown.contains("负库存") || answers.shown.contains("库存数量为零")) << where;
                expectModel("after refusing " + where);
                continue;
            }
        } else {
            ASSERT_TRUE(PostBill(QString::number(id), t)) << where << answers.shown.toStdString();
        }
        expectReconciled("after posting " + where);
        expectModel("after posting " + where);
        bills.push_back({id, t});
    }
    // Bills posted on the way (37 asking for stock) are reversed too.
    for (const plat::Row r : db().query("select billid, billtype from billindex where ifcheck=1 and redword=0"))
        if (std::none_of(bills.begin(), bills.end(),
                         [&](const auto& b) { return b.first == r.value(0).toLongLong(); }))
            bills.push_back({r.value(0).toLongLong(), r.str(1)});
    std::shuffle(bills.begin(), bills.end(), rng);
    // Reversals in any order may pass through negative stock.
    setSwitch("Sys_AllowNeg", true);
    for (const auto& [id, t] : bills) {
        ASSERT_TRUE(RedReverseBill(QString::number(id), t)) << t.toStdString() << " " << id << answers.shown.toStdString();
        expectReconciled("after reversing " + t.toStdString() + " " + std::to_string(id));
        expectModel("after reversing " + t.toStdString() + " " + std::to_string(id));
    }
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(count("select count(*) from goodsstocks"), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBooks,
                         ::testing::Values(std::tuple{1u, true}, std::tuple{7u, true}, std::tuple{23u, true},
                                           std::tuple{1u, false}, std::tuple{7u, false}));

// What the books cannot hold is refused, naming the bill, line and column,
// with nothing written.
class UnitRefusals : public PostingFixture {
protected:
    void expectRefused(long long id, const QString& type, const QString& message)
    {
        const QString before = snapshot();
        hooks.expect(Expect::notice(message));
        EXPECT_FALSE(PostBill(QString::number(id), type)) << message.toStdString();
        EXPECT_EQ(snapshot(), before) << message.toStdString();
    }
};

TEST_F(UnitRefusals, AmountsFinerThanTheUnit)
{
    setStock("K1", "P1", 10, 1, 10);
    setStock("K1", "P3", 10, 1, 10);
    const struct {
        const char* type;
        const char* table;
        const char* set;
        const char* message; // %1: the bill's code
    } cases[] = {
        {"11", "buybill", "total=20.00001", "单据【%1】第2行的【金额】超过4位小数，不能过账！"},
        {"13", "paybill", "total=0.12345", "单据【%1】第2行的【金额】超过4位小数，不能过账！"},
        {"21", "billindex", "total=30.00005", "单据【%1】的【金额】超过4位小数，不能过账！"},
        {"11", "billindex", "outtotal=0.00001", "单据【%1】的【付款金额】超过4位小数，不能过账！"},
        {"21", "billindex", "intotal=-1.23456", "单据【%1】的【收款金额】超过4位小数，不能过账！"},
        // A figure that is no number is named first.
        {"11", "billindex", "total=0.00001, intotal='x'", "单据【%1】的【金额】超过4位小数，不能过账！"},
        {"11", "billindex", "total='x', intotal=0.00001", "单据【%1】的【金额】不是数字，不能过账！"},
        {"21", "salebill", "qty=1.00001, price=20, total=20.00002", "单据【%1】第2行的【金额】超过4位小数，不能过账！"},
    };
    for (const auto& c : cases) {
        const long long id = spoiledDraft(c.type, c.table, c.set);
        const QString code = db().scalar("select billcode from billindex where billid=?", {id}).toString();
        expectRefused(id, c.type, QString::fromUtf8(c.message).arg(code));
    }
    // Quantities and prices keep their 15 digits (the header adds up).
    const long long fine = spoiledDraft("11", "buybill", "qty=1.00001, price=20, total=20.0002");
    db().exec("update billindex set total=30.0002 where billid=?", {fine});
    ASSERT_TRUE(post(fine, "11"));
    // The adjustment's amounts by their captions; its prices are not checked.
    const long long ad = draft("11", 0, 0, 0, {}, "2024-03-05", "");
    db().exec("update billindex set billtype='37', billcode='TJ-9' where billid=?", {ad});
    db().exec("insert into adpricebill(billid, orderid, ptypeid, qty, oldprice, oldtotal, newprice, newtotal, total, "
              "comment) values(?,1,'P3',10,1,10,1.234567,12.34567,2.34567,'')",
              {ad});
    expectRefused(ad, "37", "单据【TJ-9】第1行的【调整后金额】超过4位小数，不能过账！");
    db().exec("update adpricebill set newtotal=12.3457, total=2.3457 where billid=?", {ad});
    db().exec("update billindex set total=2.3457, detailcount=1 where billid=?", {ad});
    ASSERT_TRUE(post(ad, "37"));
    // Binary noise is its figure: 0.1 + 0.2 is 0.3.
    const long long noise = draft("11", 0.1 + 0.2, 0, 0, {{"P2", 3, 0.1, 0.1 + 0.2}});
    ASSERT_TRUE(post(noise, "11"));
    EXPECT_EQ(stock("K1", "P2").total, 0.3);
}

// A draft adds up as its window makes it: a header total other than the sum
// of its lines (of the products on a production bill), a cash expense not
// paid in whole, or a settlement amount off the unit is refused, naming the
// bill, with nothing written.
TEST_F(UnitRefusals, DraftsThatDoNotAddUp)
{
    setStock("K1", "P1", 10, 1, 10);
    const QString sum = "单据【%1】的【金额】与明细合计不一致，不能过账！";
    const std::vector<DraftLine> goods{{"P1", 1, 0.5, 0.5}, {"P1", 1, 0.4, 0.4}};
    const struct {
        const char* type;
        long long id;
        QString message;
    } cases[] = {
        {"11", draft("11", 1, 0, 0, goods), sum},
        {"31", stockDraft("31", goods), sum},
        {"35", stockDraft("35", goods, {}, "B1"), sum},
        {"38", produceDraft({{"P1", 1, 1, 1}}, goods), sum},
        {"13", draft("13", 1, 0, 0, {{AtypeCash, 0, 0, 0.5}}), sum},
        {"43", draft("43", 1, 0, 0, {{"000010000400001", 0, 0, 0.5}}), sum},
        {"41", draft("41", 0.5, 0, 1, {{"000040000300001", 0, 0, 0.5}}),
         "单据【%1】的【付款金额】与明细合计不一致，不能过账！"},
    };
    for (const auto& c : cases) {
        // The stock drafts' headers are the sums of their lines: set apart.
        db().exec("update billindex set total=1 where billid=? and billtype in ('31','35','38')", {c.id});
        const QString code = db().scalar("select billcode from billindex where billid=?", {c.id}).toString();
        expectRefused(c.id, c.type, c.message.arg(code));
    }
    // A receipt settling a sale by 9.99995.
    const long long sale = draft("21", 10, 0, 0, {{"P1", 1, 10, 10}});
    ASSERT_TRUE(post(sale, "21"));
    const long long receipt = draft("23", 10, 0, 0, {{AtypeCash, 0, 0, 10}});
    db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?,?,'B1',?,2,1)",
              {receipt, sale, 9.99995});
    const QString code = db().scalar("select billcode from billindex where billid=?", {receipt}).toString();
    expectRefused(receipt, "23", "单据【" + code + "】第1行的【结算金额】超过4位小数，不能过账！");
    db().exec("update balance set total=1e400 where billid=?", {receipt});
    expectRefused(receipt, "23", "单据【" + code + "】第1行的【结算金额】不是数字，不能过账！");
    db().exec("update balance set total=9.9999 where billid=?", {receipt});
    ASSERT_TRUE(post(receipt, "23"));
}

// A journal amount reaching 10^11 is refused, naming its account, though
// the balance it goes to stays below.
TEST_F(UnitRefusals, AJournalAmountReachingTheLimit)
{
    db().exec("update b_atype set total=?, totalsum=? where typeid=?", {-99999999999.0, -99999999999.0, AtypeCash});
    const long long id = draft("23", 150000000000, 0, 0, {{AtypeCash, 0, 0, 150000000000}}, "2024-03-05", "B2");
    expectRefused(id, "23", "科目【现金】的金额将为150000000000，达到或超过100000000000，不能处理！");
}

// A draft the program wrote without a code (a stocktake's) is named by
// its summary.
TEST_F(UnitRefusals, ADraftWithoutACodeIsNamedBySummary)
{
    const long long id = stockDraft("31", {{"P1", 7, 33.3333333333333, 233.333}});
    db().exec("update overflowbill set total=233.3333333333331 where billid=?", {id});
    db().exec("update billindex set billcode='', summary='盘点自动生成的报溢单' where billid=?", {id});
    expectRefused(id, "31", "单据【盘点自动生成的报溢单】第1行的【金额】超过15位有效数字，不能过账！");
    db().exec("update overflowbill set total=233.33333 where billid=?", {id});
    expectRefused(id, "31", "单据【盘点自动生成的报溢单】第1行的【金额】超过4位小数，不能过账！");
}

// Books written before amounts had a unit: a figure off it reads as its
// nearest unit, a bill posted on top writes on the unit; the rebuild and
// the opening refuse an opening off the unit and put binary noise on it.
TEST_F(UnitRefusals, OlderBooksOffTheUnit)
{
    setSwitch("Sys_UnderCostAudi", true);
    setSwitch("Sys_UnderCost", false);
    setStock("K1", "P1", 3, kThird, 0.999999999999999, kThird);
    db().exec("update b_atype set total=?, totalsum=? where typeid=?", {0.999999999999999, 0.999999999999999, AtypeStock});
    db().exec("update b_atype set total=?, totalsum=? where typeid=?", {0.30000000000001, 0.30000000000001, AtypeCash});
    // A sale of two, then of the last one: its whole value as read, 1.
    const long long two = draft("21", 1, 1, 0, {{"P1", 2, 0.5, 1}});
    ASSERT_TRUE(PostBill(QString::number(two), "21"));
    EXPECT_EQ(plain(stock("K1", "P1").total), "0.3333");
    EXPECT_EQ(plain(atotal(AtypeCash)), "1.3");
    const long long one = draft("21", 0.5, 0, 0, {{"P1", 1, 0.5, 0.5}});
    ASSERT_TRUE(PostBill(QString::number(one), "21"));
    EXPECT_FALSE(stock("K1", "P1").found);
    EXPECT_EQ(plain(atotal(AtypeStock)), "0");
    EXPECT_EQ(plain(db().scalar("select costtotal from inout where billid=?", {one}).toDouble()), "-0.3333");
    // A bill those books posted with an amount off the unit reverses, read
    // at its nearest unit.
    db().exec("update salebill set total=0.500001 where billid=?", {one});
    db().exec("update billindex set total=0.500001 where billid=?", {one});
    db().exec("update inout set costtotal=-0.33333333 where billid=?", {one});
    ASSERT_TRUE(RedReverseBill(QString::number(one), "21"));
    EXPECT_EQ(plain(stock("K1", "P1").qty), "1");
    EXPECT_EQ(plain(stock("K1", "P1").total), "0.3333");
    EXPECT_EQ(plain(atotal(AtypeStock)), "0.3333");

    // Opening values off the unit: the rebuild refuses the first, naming
    // its line, and changes nothing; binary noise is rebuilt on its unit.
    db().exec("insert into inigoodsstocks(ktypeid, ptypeid, qty, price, total) values('K1', 'P1', 3, ?, ?)",
              {kThird, 0.999999999999999});
    db().exec("insert into inigoodsstocks(ktypeid, ptypeid, qty, price, total) values('K1', 'P2', 1, 0.12345, 0.12345)");
    db().exec("update b_btype set artotalini=0.123456, aptotalini=0 where typeid='B1'");
    db().exec("update b_btype set artotalini=0, aptotalini=2.00005 where typeid='B2'");
    db().exec("update b_atype set totalini=? where typeid=?", {100.00004, AtypeCash});
    const QString name = db().scalar("select fullname from b_ptype where typeid='P2'").toString();
    const QString store = db().scalar("select fullname from b_ktype where typeid='K1'").toString();
    const auto partner = [&](const char* id) {
        return db().scalar("select fullname from b_btype where typeid=?", {QString::fromLatin1(id)}).toString();
    };
    const struct {
        QString line;
        const char* putRight;
    } offUnit[] = {
        {"商品【" + name + "】在仓库【" + store + "】的期初成本金额为0.12345，最多只能有4位小数！",
         "update inigoodsstocks set total=0.1235 where ptypeid='P2'"},
        {"单位【" + partner("B1") + "】的期初应收款为0.123456，最多只能有4位小数！",
         "update b_btype set artotalini=0.1235 where typeid='B1'"},
        {"单位【" + partner("B2") + "】的期初应付款为2.00005，最多只能有4位小数！",
         "update b_btype set aptotalini=2.0001 where typeid='B2'"},
        {"科目【现金】的期初金额为100.00004，最多只能有4位小数！", "update b_atype set totalini=100 where typeid='0000100003'"},
    };
    for (const auto& c : offUnit) {
        const QString before = snapshot();
        EXPECT_EQ(errorOf([] { RebuildBooks(false, false, false, false); }), c.line);
        EXPECT_EQ(snapshot(), before);
        db().exec(QString::fromLatin1(c.putRight));
    }
    db().exec("update b_btype set aptotalini=? where typeid='B1'", {0.1 + 0.2 - 0.3}); // 5.55e-17
    RebuildBooks(false, false, false, false);
    QStringList ini;
    for (const plat::Row r : db().query("select ptypeid, total from inigoodsstocks order by ptypeid"))
        ini << r.str(0) + ":" + plain(r.num("total"));
    EXPECT_EQ(ini, QStringList({"P1:1", "P2:0.1235"}));
    EXPECT_EQ(db().scalar("select aptotalini from b_btype where typeid='B1'").toDouble(), 0.0);
    auto ini_of = [&](const QString& a) {
        return plain(db().scalar("select totalini from b_atype where typeid=?", {a}).toDouble());
    };
    EXPECT_EQ(ini_of(AtypeCash), "100");
    EXPECT_EQ(ini_of(AtypeStock), "1.1235");
    EXPECT_EQ(ini_of(AtypeReceivable), "0.1235");
    EXPECT_EQ(ini_of(AtypePayable), "2.0001");
    EXPECT_EQ(count("select count(*) from goodsstocks"), 0);

    // Opening the books rounds nothing either: an opening off the unit is
    // refused, naming its line, and nothing is opened; noise opens as its
    // unit.
    db().exec("update inigoodsstocks set total=? where ptypeid='P1'", {0.99999});
    db().exec("update b_btype set artotalini=0.123456 where typeid='B1'");
    const QString p1 = db().scalar("select fullname from b_ptype where typeid='P1'").toString();
    EXPECT_EQ(errorOf([] { BeginAccounts("2024-01-01"); }),
              "商品【" + p1 + "】在仓库【" + store + "】的期初成本金额为0.99999，最多只能有4位小数！");
    EXPECT_EQ(count("select count(*) from goodsstocks"), 0);
    EXPECT_EQ(sysdata("ifbegin"), "0");
    db().exec("update inigoodsstocks set total=? where ptypeid='P1'", {0.999999999999999});
    EXPECT_EQ(errorOf([] { BeginAccounts("2024-01-01"); }),
              "单位【" + partner("B1") + "】的期初应收款为0.123456，最多只能有4位小数！");
    db().exec("update b_btype set artotalini=0.1235 where typeid='B1'");
    BeginAccounts("2024-01-01");
    EXPECT_EQ(plain(stock("K1", "P1").total), "1");
    EXPECT_EQ(plain(atotal(AtypeStock)), "1.1235");
    EXPECT_EQ(plain(arap("B1").first), "0.1235");
}

} // namespace
