// The books in decimal: bills of every type whose figures add in binary to
// something other than their decimal sum (0.1 + 0.2, 3 × 1.1, 33 × 0.01,
// 3.3 × 0.7) post without a figure below a cent, keep every balance the
// exact sum of its journal, and their red reversal puts every balance back
// as it was stored.
#include "posting/redreverse.h"
#include "postingfixture.h"

#include "../support/exactsum.h"

using plat::ui::Expect;

namespace {

class DecimalBooks : public PostingFixture {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K2', '00000', 'K2', '分仓')");
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname) values('P4', '00000', 'P4', '墨水')");
        // Averages of whole cents.
        setStock("K1", "P1", 3, 0.1, 0.3, 0.1);
        setStock("K1", "P2", 3, 1.1, 3.3, 1.1);
        setStock("K1", "P3", 33, 0.01, 0.33, 0.01);
        setStock("K1", "P4", 10, 0.7, 7, 0.7);
        setPartner("B1", 0, 0.3);
        setPartner("B2", 0.63, 0);
    }

    // A bill of the type whose lines drift in binary.
    long long bill(const QString& t)
    {
        const QString Bank = "000010000400001", Rent = "000040000300001", Interest = "000030000300001",
                      Office = "000010000200001";
        const QString d = "2024-03-05";
        if (t == "11") return draft(t, 0.3, 0, 0.1, {{"P1", 1, 0.1, 0.1}, {"P1", 1, 0.2, 0.2}});
        if (t == "12") return draft(t, 3.6, 0.1, 0, {{"P1", 3, 0.1, 0.3}, {"P2", 3, 1.1, 3.3}});
        if (t == "13") return draft(t, 0.3, 0, 0, {{AtypeCash, 0, 0, 0.1}, {Bank, 0, 0, 0.2}});
        if (t == "21") return draft(t, 4.26, 0.1, 0, {{"P3", 33, 0.02, 0.66}, {"P2", 3, 1.2, 3.6}}, d, "B2");
        if (t == "22") return draft(t, 3.3, 0, 0.3, {{"P2", 3, 1.1, 3.3}}, d, "B2");
        if (t == "23") return draft(t, 0.63, 0, 0, {{AtypeCash, 0, 0, 0.3}, {Bank, 0, 0, 0.33}}, d, "B2");
        if (t == "31") return stockDraft(t, {{"P1", 1, 0.1, 0.1}, {"P1", 2, 0.1, 0.2}});
        if (t == "32") return stockDraft(t, {{"P2", 3, 1.1, 3.3}, {"P3", 33, 0.01, 0.33}});
        if (t == "33") return stockDraft(t, {{"P2", 3, 1.1, 3.3}, {"P4", 3.3, 0.7, 2.31}}, "K2");
        if (t == "34")
            return stockDraft(t, {{"P1", 3, 0.1, 0.3}, {"P4", 3.3, 0.7, 2.31}, {"P3", 33, 0.02, 0.66}}, "K2");
        if (t == "35") return stockDraft(t, {{"P1", 1, 0.1, 0.1}, {"P1", 2, 0.1, 0.2}}, {}, "B1");
        if (t == "36") return stockDraft(t, {{"P2", 3, 1.1, 3.3}, {"P4", 3.3, 0.7, 2.31}}, {}, "B2");
        if (t == "37") return adpriceDraft({{"P2", 3, 1.1, 1.2}, {"P3", 33, 0.01, 0.02}});
        if (t == "38")
            return produceDraft({{"P1", 1, 0.1, 0.1}, {"P1", 2, 0.1, 0.2}, {"P3", 33, 0.01, 0.33}},
                                {{"P4", 1, 0.63, 0.63}});
        if (t == "41") return draft(t, 0.3, 0, 0.3, {{Rent, 0, 0, 0.1}, {Rent, 0, 0, 0.2}});
        if (t == "42") return draft(t, 0.3, 0, 0.1, {{Rent, 0, 0, 0.1}, {Rent, 0, 0, 0.2}});
        if (t == "43") return draft(t, 0.63, 0, 0.63, {{AtypeCash, 0, 0, 0.3}, {AtypeCash, 0, 0, 0.33}}, d, "B1", Bank);
        if (t == "44") return draft(t, 0.3, 0.1, 0, {{Interest, 0, 0, 0.1}, {Interest, 0, 0, 0.2}}, d, "B2", Bank);
        if (t == "45") return draft(t, 0.3, 0, 0.3, {{AtypeCash, 0, 0, 0.1}, {AtypeCash, 0, 0, 0.2}});
        if (t == "46") return draft(t, 0.3, 0, 0.3, {{Rent, 0, 0, 0.1}, {Rent, 0, 0, 0.2}}, d, "B1", "");
        if (t == "51") return draft(t, 0.3, 0, 0, {{Interest, 0, 0, 0.1}, {Interest, 0, 0, 0.2}}, d, "B1", "");
        if (t == "52") return draft(t, 0.63, 0, 0, {{Rent, 0, 0, 0.3}, {Rent, 0, 0, 0.33}}, d, "B2", "");
        if (t == "53") return draft(t, 0.3, 0, 0, {{Rent, 0, 0, 0.1}, {Rent, 0, 0, 0.2}}, d, "B1", "");
        if (t == "54") return draft(t, 0.3, 0, 0, {{Interest, 0, 0, 0.1}, {Interest, 0, 0, 0.2}}, d, "B1", "");
        if (t == "55") return draft(t, 0.3, 0.3, 0, {{Interest, 0, 0, 0.1}, {Interest, 0, 0, 0.2}}, d, "B1", Bank);
        if (t == "56") return draft(t, 0.63, 0, 0.63, {{Rent, 0, 0, 0.3}, {Rent, 0, 0, 0.33}});
        if (t == "57") return draft(t, 3.3, 0, 0.1, {{Office, 0, 0, 1.1}, {Office, 0, 0, 2.2}}, d, "B1", Bank);
        if (t == "58") return draft(t, 0.3, 0.1, 0, {{Office, 0, 0, 0.1}, {Office, 0, 0, 0.2}}, d, "B2");
        if (t == "59") return draft(t, 0.3, 0, 0, {{Office, 0, 0, 0.1}, {Office, 0, 0, 0.2}});
        ADD_FAILURE() << "no bill of type " << t.toStdString();
        return 0;
    }

    // Every balance as stored, as text: accounts, partners, stock rows.
    QString balances()
    {
        QString out;
        for (const char* sql : {"select typeid, total, totalsum from b_atype order by typeid",
                                "select typeid, artotal, aptotal from b_btype order by typeid",
                                "select ktypeid || '/' || ptypeid, qty, price, total from goodsstocks "
                                "order by ktypeid, ptypeid"})
            for (const plat::Row r : db().query(sql)) {
                for (int i = 0; i < r.size(); ++i)
                    out += (i == 0 ? r.str(i) : QString::number(r.value(i).toDouble(), 'g', 17)) + QLatin1Char(' ');
                out += QLatin1Char('\n');
            }
        return out;
    }

    // Every figure the books hold is a whole number of cents: no noise.
    void expectWholeCents()
    {
        const char* figures[] = {
            "select 'journal ' || atypeid, total from listtable",
            "select 'stock journal ' || ptypeid, costtotal from inout",
            "select 'stock journal price ' || ptypeid, costprice from inout",
            "select 'stock journal amount ' || ptypeid, total from inout",
            "select 'account ' || typeid, total from b_atype",
            "select 'account sum ' || typeid, totalsum from b_atype",
            "select 'receivable ' || typeid, artotal from b_btype",
            "select 'payable ' || typeid, aptotal from b_btype",
            "select 'stock value ' || ptypeid, total from goodsstocks",
            "select 'average ' || ptypeid, price from goodsstocks",
            "select 'quantity ' || ptypeid, qty from goodsstocks",
            "select 'settled ' || btypeid, total from balance",
        };
        for (const char* sql : figures)
            for (const plat::Row r : db().query(sql)) {
                // The shortest text of the stored double: noise shows as 17 digits.
                const QString t = QString::number(r.value(1).toDouble(), 'g', 17);
                const QString shortest = QString::number(r.value(1).toDouble(), 'g', QLocale::FloatingPointShortest);
                EXPECT_LE(plat::num::decimalCount(shortest), 2)
                    << r.str(0).toStdString() << " holds " << t.toStdString();
            }
    }
};

class DecimalEachType : public DecimalBooks, public ::testing::WithParamInterface<const char*> { };

TEST_P(DecimalEachType, PostsWholeCentsAndReversesExactly)
{
    const QString type = GetParam();
    const QString before = balances();
    const long long id = bill(type);
    ASSERT_TRUE(post(id, type)); // also checks each balance against the exact sum of its journal
    expectWholeCents();
    // No row of a zero difference, gain or stock move.
    EXPECT_EQ(count("select count(*) from listtable where billid=? and total=0", {id}), 0);
    EXPECT_NE(balances(), before);
    ASSERT_TRUE(RedReverseBill(QString::number(id), type));
    checkBooks();
    expectWholeCents();
    EXPECT_EQ(balances(), before);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, DecimalEachType, EachBillType(), BillTypeTestName);

// The cases where binary sums left a row of float noise: a difference, gain
// or stock row is written only for a real difference.
TEST_F(DecimalBooks, EqualFiguresWriteNoDifferenceRow)
{
    // Purchase return at its average cost: T = C.
    const long long back = draft("12", 3.6, 0, 0, {{"P1", 3, 0.1, 0.3}, {"P2", 3, 1.1, 3.3}});
    ASSERT_TRUE(post(back, "12"));
    EXPECT_EQ(journal(back), QStringList({AtypeStock + ":-3.6", AtypeReceivable + ":3.6"}));
    // Changed-price transfer with a = c × q: no rows; one real difference: two.
    setStock("K1", "P1", 3, 0.1, 0.3, 0.1);
    const long long same = stockDraft("34", {{"P1", 3, 0.1, 0.3}, {"P4", 3.3, 0.7, 2.31}}, "K2");
    ASSERT_TRUE(post(same, "34"));
    EXPECT_EQ(journal(same), QStringList());
    const long long moved = stockDraft("34", {{"P3", 33, 0.02, 0.66}}, "K2");
    ASSERT_TRUE(post(moved, "34"));
    EXPECT_EQ(journal(moved), QStringList({AtypeMoveDiffGain + ":0.33", AtypeStock + ":0.33"}));
    // Production at T = M: two stock rows that cancel.
    setStock("K1", "P1", 3, 0.1, 0.3, 0.1);
    const long long made = produceDraft({{"P1", 1, 0.1, 0.1}, {"P1", 2, 0.1, 0.2}}, {{"P4", 1, 0.3, 0.3}});
    ASSERT_TRUE(post(made, "38"));
    EXPECT_EQ(journal(made), QStringList({AtypeStock + ":-0.3", AtypeStock + ":0.3"}));
    EXPECT_EQ(count("select count(*) from listtable where atypeid in (?, ?)", {AtypeBuybackGain, AtypeProduceGain}), 0);
}

// Receipts of 0.30 and 0.33 leave cash at exactly 0.63; 33 × 0.01 in stock
// is worth exactly 0.33.
TEST_F(DecimalBooks, BalancesAreTheirDecimalSums)
{
    const double cash = atotal(AtypeCash);
    ASSERT_TRUE(post(draft("23", 0.3, 0, 0, {{AtypeCash, 0, 0, 0.3}}, "2024-03-05", "B2"), "23"));
    ASSERT_TRUE(post(draft("23", 0.33, 0, 0, {{AtypeCash, 0, 0, 0.33}}, "2024-03-05", "B2"), "23"));
    EXPECT_EQ(figure(atotal(AtypeCash)), figure(exactDecimalSum({figure(cash), "0.63"}).toDouble()));
    EXPECT_EQ(arap("B2"), std::make_pair(0.0, 0.0));
    db().exec("delete from goodsstocks where ptypeid='P3'");
    openQty[{"K1", "P3"}] = 0;
    for (int i = 0; i < 33; ++i)
        ASSERT_TRUE(post(stockDraft("31", {{"P3", 1, 0.01, 0.01}}), "31"));
    EXPECT_EQ(stock("K1", "P3").total, 0.33);
    EXPECT_EQ(stock("K1", "P3").price, 0.01);
    expectWholeCents();
}

// A sale of 0.30 with 0.10 received, then a receipt of 0.20: the customer's
// receivable is exactly 0.
TEST_F(DecimalBooks, APartnerSettledInPartsIsAtZero)
{
    setPartner("B2", 0, 0);
    setSwitch("Sys_UnderCostAudi", true);
    setSwitch("Sys_UnderCost", false);
    ASSERT_TRUE(post(draft("21", 0.3, 0.1, 0, {{"P1", 3, 0.1, 0.3}}, "2024-03-05", "B2"), "21"));
    ASSERT_TRUE(post(draft("23", 0.2, 0, 0, {{AtypeCash, 0, 0, 0.2}}, "2024-03-05", "B2"), "23"));
    EXPECT_EQ(arap("B2"), std::make_pair(0.0, 0.0));
    EXPECT_EQ(count("select count(*) from b_btype where typeid='B2' and artotal=0 and aptotal=0"), 1);
}

// The below-cost refusal compares the decimal average: an average built by
// an overflow of 1 × 0.1 and 2 × 0.1 is exactly 0.1, as one set directly.
TEST_F(DecimalBooks, BelowCostDecidedAlikeAfterAnOverflow)
{
    setSwitch("Sys_UnderCostAudi", false);
    setSwitch("Sys_UnderCost", false);
    const char* refusal = "第1行商品【钢笔】的售价低于成本价！\n系统设置低于成本价不许过账！";
    const long long direct = draft("21", 0.1, 0, 0, {{"P1", 1, 0.1, 0.1}});
    hooks.expect(Expect::notice(refusal));
    EXPECT_FALSE(post(direct, "21"));

    db().exec("delete from goodsstocks where ktypeid='K1' and ptypeid='P1'");
    openQty[{"K1", "P1"}] = 0;
    ASSERT_TRUE(post(stockDraft("31", {{"P1", 1, 0.1, 0.1}, {"P1", 2, 0.1, 0.2}}), "31"));
    EXPECT_EQ(stock("K1", "P1").price, 0.1);
    EXPECT_EQ(stock("K1", "P1").total, 0.3);
    const long long after = draft("21", 0.1, 0, 0, {{"P1", 1, 0.1, 0.1}});
    hooks.expect(Expect::notice(refusal));
    EXPECT_FALSE(post(after, "21"));
    // A price above the average posts.
    ASSERT_TRUE(post(draft("21", 0.11, 0, 0, {{"P1", 1, 0.11, 0.11}}), "21"));
}

// Books posted before: noise already stored stays until the balance next
// changes, which stores its decimal value.
TEST_F(DecimalBooks, OlderNoiseGoesAtTheNextChange)
{
    db().exec("update b_atype set total=?, totalsum=? where typeid=?", {0.1 + 0.2, 0.1 + 0.2, AtypeCash});
    db().exec("update b_btype set artotal=?, aptotal=0 where typeid='B2'", {0.1 + 0.2 - 0.3 + 0.2});
    setStock("K1", "P3", 3, 0.1, 0.1 + 0.2, 0.1);
    openTotal[AtypeCash] = 0.3;
    openArAp = -0.1; // B1 owed 0.3, B2 owes 0.2
    ASSERT_EQ(atotal(AtypeCash), 0.30000000000000004);
    // Cash and the customer change: their sums are stored in decimal.
    ASSERT_TRUE(post(draft("23", 0.2, 0, 0, {{AtypeCash, 0, 0, 0.2}}, "2024-03-05", "B2"), "23"));
    EXPECT_EQ(atotal(AtypeCash), 0.5);
    EXPECT_EQ(arap("B2"), std::make_pair(0.0, 0.0));
    // Three pieces worth 0.30000000000000004 issued: the row goes.
    ASSERT_TRUE(post(stockDraft("32", {{"P3", 3, 0.1, 0.3}}), "32"));
    EXPECT_FALSE(stock("K1", "P3").found);
}

} // namespace
