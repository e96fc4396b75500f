// One current cost: a stock row's price is its moving-average rate, set by
// goods coming in and kept by goods going out, so the cost the picker
// offers, the posting's cost check and the costing read one figure. A clerk buys 3 erasers for 1.00, writes one
// off as lost and gives another away (or transfers it) at the cost the
// window offers: it posts. The cost adjustment sets the value typed.
// Figures are exact decimals compared with the shortest text of the stored
// doubles.
#include "billfixture.h"

#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "stock/goodsstockfrm.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

using plat::ui::Expect;

namespace {

class CurrentCost : public BillFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        BillFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
                  "'分仓', 'FC')");
        state->PriceDecimal = QString::fromLatin1(GetParam());
    }
    // A bill of the type for the eraser, typed and posted with F6.
    void postBill(const QString& type, const QStringList& typed, const std::function<void(TGoodsBillFrm*)>& more = {})
    {
        auto w = open(type);
        ASSERT_NO_FATAL_FAILURE(shown(w.get()));
        fillAnyHead(w.get());
        ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00003", typed));
        if (more) more(w.get());
        hooks.expect(Expect::notice("单据审核过账成功！"));
        key(Qt::Key_F6);
        ASSERT_TRUE(hooks.verify()) << type.toStdString();
        w->BillMode = bfmView;
        w->close();
    }
    static QString plain(double v) { return plat::num::plainText(v); }
    // The eraser's stock row in a warehouse: quantity, price, value.
    QString row(const QString& k)
    {
        const plat::Rows r =
            db().query("select qty, price, total from goodsstocks where ktypeid=? and ptypeid='00003'", {k});
        if (r.empty()) return QStringLiteral("none");
        return plain(r.first().num("qty")) + " " + plain(r.first().num("price")) + " " + plain(r.first().num("total"));
    }
    QStringList journal(const QString& type)
    {
        QStringList out;
        for (const plat::Row r :
             db().query("select l.atypeid, l.total from listtable l join billindex i on i.billid=l.billid "
                        "where i.billtype=? order by l.rowid",
                        {type}))
            out << r.str(0) + ":" + plain(r.num("total"));
        return out;
    }
    // The purchase of 3 for 1.00 and the loss of 1.
    void buyThreeLoseOne()
    {
        ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
        EXPECT_EQ(row("00001"), "3 0.333333333333333 1");
        ASSERT_NO_FATAL_FAILURE(postBill("32", {"1"}));
        EXPECT_EQ(row("00001"), "2 0.333333333333333 0.6667");
    }
};

TEST_P(CurrentCost, AGiftOrTransferAtTheCostOfferedPosts)
{
    const bool two = QString::fromLatin1(GetParam()) == "2";
    const QString offered = two ? "0.33" : "0.3333";
    for (const char* t : {"36", "33"}) {
        SCOPED_TRACE(t);
        db().exec("delete from goodsstocks where ptypeid='00003'");
        ASSERT_NO_FATAL_FAILURE(buyThreeLoseOne());
        ASSERT_NO_FATAL_FAILURE(postBill(t, {"1"}, [&](TGoodsBillFrm* w) {
            EXPECT_EQ(cell(w, goodscol::Price, 1), offered);
            EXPECT_EQ(cell(w, goodscol::Total, 1), "0.33");
        }));
        // The bill keeps the amount its issue books.
        EXPECT_EQ(db().scalar("select b.total from billindex b where b.billtype=?", {QString::fromLatin1(t)})
                      .toDouble(),
                  0.3333);
        // 1 of 2 at the rate kept costs 0.3333; what is left keeps the rate.
        EXPECT_EQ(db().scalar("select costtotal from inout i join billindex b on b.billid=i.billid "
                              "where b.billtype=? and i.ktypeid='00001'",
                              {QString::fromLatin1(t)})
                      .toDouble(),
                  -0.3333);
        EXPECT_EQ(row("00001"), "1 0.333333333333333 0.3334");
        EXPECT_EQ(row("00002"), QString(t) == "33" ? "1 0.3333 0.3333" : "none");
    }
}

// A line left at the cost offered is saved at the rate with all its digits
// (shown at the price decimals) and costs what its issue books: 2 of a row
// of 3 worth 1.00 cost 0.6667, not 2 × 0.33 or 2 × 0.3333. The reopened
// draft shows it so again and posts it as saved. Goods coming in at the
// rate (overflow, gift received) take the same figures.
TEST_P(CurrentCost, ALineAtTheCostOfferedSavesTheWholeRate)
{
    const QString offered = QString::fromLatin1(GetParam()) == "2" ? "0.33" : "0.3333";
    const QString out = "1 0.333333333333333 0.3333", in = "5 0.33334 1.6667";
    const struct {
        const char* type;
        const char* table;
        double cost;
        QString rowAfter;
    } bills[] = {{"32", "lossbill", -0.6667, out},    {"36", "givebill", -0.6667, out},
                 {"33", "movebill", -0.6667, out},    {"34", "movebill", -0.6667, out},
                 {"31", "overflowbill", 0.6667, in}, {"35", "givebill", 0.6667, in}};
    for (const auto& b : bills) {
        const QString t = QString::fromLatin1(b.type);
        SCOPED_TRACE(b.type);
        db().exec("delete from goodsstocks where ptypeid='00003'");
        ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
        const auto line = [&] {
            const plat::Row r = db().query(QStringLiteral("select d.price, d.total, b.ifcheck from %1 d join billindex "
                                                          "b on b.billid=d.billid where b.billtype=? order by "
                                                          "d.billid desc")
                                               .arg(QString::fromLatin1(b.table)),
                                           {t})
                                    .first();
            return plain(r.num("price")) + " " + plain(r.num("total")) + " " + r.str("ifcheck");
        };
        auto w = open(t);
        ASSERT_NO_FATAL_FAILURE(shown(w.get()));
        fillAnyHead(w.get());
        ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00003", {"2"}));
        EXPECT_EQ(cell(w.get(), goodscol::Price, 1), offered);
        EXPECT_EQ(cell(w.get(), goodscol::Total, 1), "0.67");
        hooks.expect(Expect::notice("单据保存成功！"));
        key(Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        w->BillMode = bfmView;
        w->close();
        EXPECT_EQ(line(), "0.333333333333333 0.6667 0");

        const QString draft = db().scalar("select max(billid) from billindex where billtype=?", {t}).toString();
        auto e = open(t, bfmEditDraft, draft);
        ASSERT_NO_FATAL_FAILURE(shown(e.get()));
        EXPECT_EQ(cell(e.get(), goodscol::Price, 1), offered);
        // The stored amount in the amount format.
        EXPECT_EQ(cell(e.get(), goodscol::Total, 1), "0.67");
        hooks.expect(Expect::notice("单据审核过账成功！"));
        key(Qt::Key_F6);
        ASSERT_TRUE(hooks.verify());
        e->BillMode = bfmView;
        e->close();
        EXPECT_EQ(line(), "0.333333333333333 0.6667 1");
        EXPECT_EQ(db().scalar("select costtotal from inout i join billindex b on b.billid=i.billid "
                              "where b.billtype=? and i.ktypeid='00001'",
                              {t})
                      .toDouble(),
                  b.cost);
        EXPECT_EQ(row("00001"), b.rowAfter);
    }
}

// The cost adjustment's old price and the production bill's materials and
// products take the rate offered the same way.
TEST_P(CurrentCost, AdjustmentAndProductionKeepTheRateOffered)
{
    const QString offered = QString::fromLatin1(GetParam()) == "2" ? "0.33" : "0.3333";
    ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
    ASSERT_NO_FATAL_FAILURE(postBill("37", {"2", "", "1.00"}, [&](TGoodsBillFrm* w) {
        EXPECT_EQ(cell(w, goodscol::Price, 1), offered);
        EXPECT_EQ(cell(w, goodscol::Total, 1), "0.67");
    }));
    EXPECT_EQ(plain(db().scalar("select oldprice from adpricebill").toDouble()), "0.333333333333333");

    db().exec("delete from goodsstocks where ptypeid='00003'");
    ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
    auto w = open("38");
    ASSERT_NO_FATAL_FAILURE(shown(w.get()));
    fillAnyHead(w.get());
    ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00003", {"2"}));
    EXPECT_EQ(cell(w.get(), goodscol::Price, 1), offered);
    EXPECT_EQ(cell(w.get(), goodscol::Total, 1), "0.67");
    // A product is offered the same cost; 3 at it come to 1.
    answerPicker(QStringLiteral("00003"));
    keyInGrid(w->sg1, goodscol::Code, 1, Qt::Key_Return);
    EXPECT_EQ(w->sg1->cell(goodscol::Price, 1), offered);
    keys("3");
    key(Qt::Key_Return);
    EXPECT_EQ(w->sg1->cell(goodscol::Total, 1), "1.00");
    hooks.expect(Expect::notice("单据审核过账成功！"));
    key(Qt::Key_F6);
    ASSERT_TRUE(hooks.verify());
    w->BillMode = bfmView;
    w->close();
    QStringList saved;
    for (const plat::Row r : db().query("select direction, price, total from producebill order by orderid"))
        saved << r.str("direction") + " " + plain(r.num("price")) + " " + plain(r.num("total"));
    EXPECT_EQ(saved, QStringList({"0 0.333333333333333 0.6667", "1 0.333333333333333 1"}));
}

// A price the clerk types over the cost offered is the line's price, also
// when it shows as the figure offered; an edit that leaves the figure shown
// as it was keeps the rate.
TEST_P(CurrentCost, APriceTypedOverTheCostOfferedIsSavedAsTyped)
{
    const QString offered = QString::fromLatin1(GetParam()) == "2" ? "0.33" : "0.3333";
    ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
    const struct {
        QString typed, shown, saved;
    } cases[] = {{"0.5", "0.5", "0.5"}, {offered + "0", offered, offered}, {offered, offered, "0.333333333333333"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto w = open("34");
        ASSERT_NO_FATAL_FAILURE(shown(w.get()));
        fillAnyHead(w.get());
        ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00003", {"1", c.typed}));
        EXPECT_EQ(cell(w.get(), goodscol::Price, 1), c.shown);
        hooks.expect(Expect::notice("单据保存成功！"));
        key(Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        w->BillMode = bfmView;
        w->close();
        EXPECT_EQ(plain(db().scalar("select price from movebill order by billid desc").toDouble()), c.saved);
    }
}

// The adjustment of a row's whole quantity: the old total is the row's
// cost of it, its whole value 1.00 (not 3 × the price shown), so the bill
// is saved with the figures it posts: old total 1, adjustment 0.5, header
// total 0.5, equal to its journal.
TEST_P(CurrentCost, CostAdjustmentSetsTheValueTyped)
{
    ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
    ASSERT_NO_FATAL_FAILURE(postBill("37", {"3", "", "1.50"}, [&](TGoodsBillFrm* w) {
        EXPECT_EQ(cell(w, goodscol::Total, 1), "1");
        EXPECT_EQ(cell(w, goodscol::NewTotal, 1), "1.50");
        EXPECT_EQ(cell(w, goodscol::Adjust, 1), "0.50");
    }));
    const auto saved = [this] {
        QStringList out;
        for (const plat::Row r :
             db().query("select d.oldtotal, d.total, b.total as header from adpricebill d "
                        "join billindex b on b.billid=d.billid order by d.rowid"))
            out << plain(r.num("oldtotal")) + " " + plain(r.num("total")) + " " + plain(r.num("header"));
        return out;
    };
    EXPECT_EQ(saved(), QStringList({"1 0.5 0.5"}));
    EXPECT_EQ(row("00001"), "3 0.5 1.5");
    EXPECT_EQ(journal("37"), QStringList({"000030000200003:0.5", "0000100001:0.5"}));
    // Part of the row: the part leaves at the row's cost of it, 0.5 × 2.
    ASSERT_NO_FATAL_FAILURE(postBill("37", {"2", "", "1.40"}));
    EXPECT_EQ(saved(), QStringList({"1 0.5 0.5", "1 0.4 0.4"}));
    EXPECT_EQ(row("00001"), "3 0.633333333333333 1.9");
    // Of a rate that does not end: 1 of 3 worth 1.9 costs 0.6333, shown at
    // the amount decimals and saved whole.
    ASSERT_NO_FATAL_FAILURE(postBill("37", {"1", "", "1.00"}, [&](TGoodsBillFrm* w) {
        EXPECT_EQ(cell(w, goodscol::Total, 1), "0.63");
        EXPECT_EQ(cell(w, goodscol::Adjust, 1), "0.37");
        EXPECT_EQ(w->totalsum->text(), "0.37");
    }));
    EXPECT_EQ(saved().last(), "0.6333 0.3667 0.3667");
    EXPECT_EQ(journal("37").mid(4), QStringList({"000030000200003:0.3667", "0000100001:0.3667"}));
    EXPECT_EQ(row("00001"), "3 0.755566666666667 2.2667");
}

// A sale of all but one and its return, through the windows: the sale keeps
// the rate, the return comes back at it, so the row is back at exactly
// 3,000 worth 1,000 and the sales cost at 0.
TEST_P(CurrentCost, ASaleAndItsReturnRestoreTheRow)
{
    ASSERT_NO_FATAL_FAILURE(postBill("11", {"3000", "", "1000.00"}));
    ASSERT_NO_FATAL_FAILURE(postBill("21", {"2999", "1"}));
    EXPECT_EQ(row("00001"), "1 0.333333333333333 0.3333");
    ASSERT_NO_FATAL_FAILURE(postBill("22", {"2999", "1"}));
    EXPECT_EQ(row("00001"), "3000 0.333333333333333 1000");
    EXPECT_EQ(db().scalar("select total from b_atype where typeid=?", {AtypeSalesCost}).toDouble(), 0);
    EXPECT_EQ(db().scalar("select total from b_atype where typeid=?", {AtypeStock}).toDouble(), 1000);
}

// A changed-price transfer of a warehouse's whole quantity leaves its row
// empty at its rate; the picker offers that rate there and an overflow at
// it posts.
TEST_P(CurrentCost, AnOverflowAfterAWholeTransferPostsAtTheRateOffered)
{
    const bool two = QString::fromLatin1(GetParam()) == "2";
    ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
    ASSERT_NO_FATAL_FAILURE(postBill("34", {"3", "0.5"}));
    EXPECT_EQ(row("00001"), "0 0.333333333333333 0");
    ASSERT_NO_FATAL_FAILURE(postBill("31", {"1"}, [&](TGoodsBillFrm* w) {
        EXPECT_EQ(cell(w, goodscol::Price, 1), two ? "0.33" : "0.3333");
        // The amount at the rate, in the amount format.
        EXPECT_EQ(cell(w, goodscol::Total, 1), "0.33");
    }));
    EXPECT_EQ(row("00001"), "1 0.3333 0.3333");
}

// A line at a stock row's rate shows its amount in the amount format, as the
// footer shows the total, and keeps behind the cell the figure its issue
// books: 1 of 3 worth 1.00 shows 0.33 at 2 amount decimals and 0.3333 at 4,
// and every cost-priced window posts 0.3333.
TEST_P(CurrentCost, ALineAtTheRateShowsItsAmountAtTheAmountDecimals)
{
    const struct {
        const char* type;
        const char* table;
    } bills[] = {{"32", "lossbill"}, {"36", "givebill"}, {"33", "movebill"}, {"31", "overflowbill"}, {"35", "givebill"}};
    for (const char* decimals : {"2", "4"}) {
        state->TotalDecimal = QString::fromLatin1(decimals);
        const QString shownAmount = QString::fromLatin1(decimals) == "2" ? "0.33" : "0.3333";
        for (const auto& b : bills) {
            const QString t = QString::fromLatin1(b.type);
            SCOPED_TRACE(std::string(b.type) + " at amount decimals " + decimals);
            db().exec("delete from goodsstocks where ptypeid='00003'");
            ASSERT_NO_FATAL_FAILURE(postBill("11", {"3", "", "1.00"}));
            ASSERT_NO_FATAL_FAILURE(postBill(t, {"1"}, [&](TGoodsBillFrm* w) {
                EXPECT_EQ(cell(w, goodscol::Total, 1), shownAmount);
                EXPECT_EQ(w->totalsum->text(), shownAmount);
            }));
            const plat::Row r = db().query(QStringLiteral("select d.total, b.total as header from %1 d join billindex b "
                                                          "on b.billid=d.billid where b.billtype=? order by d.billid "
                                                          "desc")
                                               .arg(QString::fromLatin1(b.table)),
                                           {t})
                                    .first();
            EXPECT_EQ(plain(r.num("total")), "0.3333");
            EXPECT_EQ(plain(r.num("header")), "0.3333");
        }
    }
}

// The clerk reads the eraser's cost in 库存状况's list "数量不为0" (2 left
// worth 0.6667 at the rate 0.333333333333333, whose value over quantity
// is 0.33335) and types it on a loss and on a gift: the figure shown is
// the rate the cost check compares, so both post.
TEST_P(CurrentCost, ALossAndAGiftTypedAtTheCostTheStockStatusShowsPost)
{
    const QString shownCost = QString::fromLatin1(GetParam()) == "2" ? "0.33" : "0.3333";
    for (const char* t : {"32", "36"}) {
        SCOPED_TRACE(t);
        db().exec("delete from goodsstocks where ptypeid='00003'");
        ASSERT_NO_FATAL_FAILURE(buyThreeLoseOne());
        QString cost;
        {
            TGoodsStockFrm f;
            f.resize(1280, 800);
            f.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
            f.FormShow();
            f.CbSortType->setCurrentIndex(1);
            for (int r = 1; r < f.sg->rowCount(); ++r)
                if (f.sg->cell(2, r) == "橡皮") cost = f.sg->cell(11, r);
            f.close();
        }
        EXPECT_EQ(cost, shownCost);
        ASSERT_NO_FATAL_FAILURE(postBill(t, {"1", cost}));
        EXPECT_EQ(row("00001"), "1 0.333333333333333 0.3334");
    }
}

INSTANTIATE_TEST_SUITE_P(PriceDecimals, CurrentCost, ::testing::Values("2", "4"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string("d") + i.param; });

} // namespace
