// Amounts on the books' unit of 0.0001 in the bill windows: what a window
// computes is rounded to it, and a typed amount the books cannot hold whole
// or reaching their limit of 10^11 is refused when the bill is saved, naming
// the line, with nothing written.
#include "common/amounts.h"
#include "moneyfixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using plat::ui::Expect;

namespace {

class AmountUnit : public MoneyFixture {
protected:
    QStringList rows(const QString& sql)
    {
        QStringList out;
        for (const plat::Row& r : db().query(sql)) {
            QStringList cells;
            for (int i = 0; i < r.size(); ++i)
                cells << r.str(i);
            out << cells.join(',');
        }
        return out;
    }
};

} // namespace

// A quantity of 15 digits that does not terminate × a price, in the moulds
// that compute the amount from a typed price and from the stock's cost: the
// cell, the stored line and the header hold it on the unit (or on the amount
// decimals the settings show).
TEST_F(AmountUnit, ComputedAmountsAreOnTheUnit)
{
    db().exec("update goodsstocks set price=70, total=qty*70 where ptypeid='00001'");
    db().exec("update goodsstocks set price=3, total=qty*3 where ptypeid='00002'");
    const struct {
        const char *type, *table, *decimals;
        QStringList first, second; // typed after the picks of G1 and G2
        const char *cell, *stored, *secondCell, *head;
    } cases[] = {
        {"11", "buybill", "0", {"3.33333333333333", "70"}, {"0.333333333333333", "3"}, "233.3333", "233.3333", "1",
         "234.3333"},
        {"11", "buybill", "4", {"3.33333333333333", "70"}, {"0.333333333333333", "3"}, "233.3333", "233.3333",
         "1.0000", "234.3333"},
        {"11", "buybill", "2", {"3.33333333333333", "70"}, {"0.333333333333333", "3"}, "233.33", "233.33", "1.00",
         "234.33"},
        {"21", "salebill", "0", {"3.33333333333333", "70"}, {"0.333333333333333", "3"}, "233.3333", "233.3333", "1",
         "234.3333"},
        // The overflow prices its lines at the stock's cost.
        {"31", "overflowbill", "0", {"3.33333333333333"}, {"0.333333333333333"}, "233.3333", "233.3333", "1",
         "234.3333"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " decimals " + c.decimals);
        db().exec("delete from billindex");
        db().exec(QStringLiteral("delete from ") + QLatin1String(c.table));
        state->TotalDecimal = QString::fromLatin1(c.decimals);
        auto w = open(QString::fromLatin1(c.type));
        ASSERT_NO_FATAL_FAILURE(shown(w.get()));
        fillAnyHead(w.get());
        ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00001", c.first));
        ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 2, "00002", c.second));
        EXPECT_EQ(cell(w.get(), goodscol::Total, 1), c.cell);
        EXPECT_EQ(cell(w.get(), goodscol::Total, 2), c.secondCell);
        EXPECT_EQ(w->totalsum->text(), c.head);
        hooks.expect(Expect::notice("单据保存成功！"));
        key(Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        EXPECT_EQ(rows(QStringLiteral("select total from %1 order by orderid").arg(QLatin1String(c.table))),
                  QStringList({c.stored, "1"}));
        EXPECT_EQ(rows("select total from billindex"), QStringList({c.head}));
        w->BillMode = bfmView;
        w->close();
    }
}

// The cost adjustment computes its old and new amounts from the quantity
// and the adjustment from them, each on the unit.
TEST_F(AmountUnit, CostAdjustmentAmountsAreOnTheUnit)
{
    state->TotalDecimal = "0";
    auto w = open("37");
    ASSERT_NO_FATAL_FAILURE(shown(w.get()));
    fillAnyHead(w.get());
    // G1 at the stock's cost of 8, to 70.
    ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00001", {"3.33333333333333", "70"}));
    EXPECT_EQ(cell(w.get(), goodscol::Total, 1), "26.6667");
    EXPECT_EQ(cell(w.get(), goodscol::NewTotal, 1), "233.3333");
    EXPECT_EQ(cell(w.get(), goodscol::Adjust, 1), "206.6666");
    hooks.expect(Expect::notice("单据保存成功！"));
    key(Qt::Key_F7);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(rows("select oldtotal, newtotal, total from adpricebill"), QStringList({"26.6667,233.3333,206.6666"}));
    EXPECT_EQ(rows("select total from billindex"), QStringList({"206.6666"}));
    w->BillMode = bfmView;
    w->close();
}

// A cost price asked at saving: the line's amount is quantity × that price on
// the unit, and the header adds the stored lines.
TEST_F(AmountUnit, AskedCostAmountIsOnTheUnit)
{
    state->TotalDecimal = "0";
    auto w = open("31");
    ASSERT_NO_FATAL_FAILURE(shown(w.get()));
    fillAnyHead(w.get());
    ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00001", {"1"}));  // at the stock's cost, 8
    ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 2, "00003", {"7"})); // no stock row: no cost
    hooks.expect(Expect::input("请输入【橡皮】的成本价", "33.3333333333333"));
    hooks.expect(Expect::notice("单据保存成功！"));
    key(Qt::Key_F7);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(rows("select qty, price, total from overflowbill order by orderid"),
              QStringList({"1,8,8", "7,33.3333333333333,233.3333"}));
    EXPECT_EQ(rows("select total from billindex"), QStringList({"241.3333"}));
    w->BillMode = bfmView;
    w->close();
}

// An amount typed with a fifth decimal, or with 16 digits, is refused at
// saving, naming the line, whatever decimals the settings show; the cell
// keeps what was typed and nothing is written.
TEST_F(AmountUnit, TypedAmountTheBooksCannotHoldIsRefusedByLine)
{
    for (const char* decimals : {"0", "2"}) {
        SCOPED_TRACE(decimals);
        state->TotalDecimal = QString::fromLatin1(decimals);
        const struct {
            const char *amount, *refusal;
        } goods[] = {{"1.23456", "第 1行商品钢笔 的金额最多只能有4位小数！"},
                     {"1234567890.123456", "第 1行商品钢笔 的金额最多只能有15位有效数字！"}};
        for (const auto& c : goods) {
            SCOPED_TRACE(c.amount);
            auto w = open("11");
            ASSERT_NO_FATAL_FAILURE(shown(w.get()));
            fillAnyHead(w.get());
            ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00001", {"3", "2", c.amount}));
            EXPECT_EQ(cell(w.get(), goodscol::Total, 1), c.amount);
            hooks.expect(Expect::notice(c.refusal));
            key(Qt::Key_F7);
            ASSERT_TRUE(hooks.verify());
            EXPECT_EQ(w->sg->currentRow(), 1);
            EXPECT_EQ(count("select count(*) from billindex"), 0);
            EXPECT_EQ(count("select count(*) from buybill"), 0);
            w->BillMode = bfmView;
            w->close();
        }
        // The money bills: a plain one and a payment with its settlement list.
        const struct {
            const char *type, *table;
            QString account;
            const char *amount, *refusal;
        } money[] = {
            {"42", "expensebill", kDiscount, "1234567890.123456", "第 1行金额最多只能有15位有效数字！"},
            {"42", "expensebill", kDiscount, "0.00001", "第 1行金额最多只能有4位小数！"},
            {"13", "paybill", kCash, "1234567890.123456", "第 1行金额最多只能有15位有效数字！"},
            {"13", "paybill", kCash, "12.34567", "第 1行金额最多只能有4位小数！"},
        };
        for (const auto& c : money) {
            SCOPED_TRACE(std::string(c.type) + " " + c.amount);
            auto w = openMoney(QString::fromLatin1(c.type));
            ASSERT_NO_FATAL_FAILURE(shown(w.get()));
            head(w.get());
            w->sg->setFocus();
            w->sg->setCurrentCell(moneycol::Code, 1);
            answerPicker(c.account);
            key(Qt::Key_Return);
            ASSERT_EQ(w->sg->currentCol(), moneycol::Amount);
            keys(QString::fromLatin1(c.amount));
            key(Qt::Key_Return);
            EXPECT_EQ(w->sg->cell(moneycol::Amount, 1), c.amount);
            hooks.expect(Expect::notice(c.refusal));
            key(Qt::Key_F7);
            ASSERT_TRUE(hooks.verify());
            EXPECT_EQ(w->sg->currentRow(), 1);
            EXPECT_EQ(count("select count(*) from billindex"), 0);
            EXPECT_EQ(count(QStringLiteral("select count(*) from ") + QLatin1String(c.table)), 0);
            w->BillMode = bfmView;
            w->close();
        }
    }
}

// The amount paid at once is refused in the same way, in its field.
TEST_F(AmountUnit, PaymentAtOnceOffTheUnitIsRefused)
{
    state->TotalDecimal = "0";
    auto w = open("11");
    ASSERT_NO_FATAL_FAILURE(shown(w.get()));
    fillAnyHead(w.get());
    ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), 1, "00001", {"3", "2"}));
    w->EdtPayMoney->setFocus();
    w->EdtPayMoney->selectAll();
    keys("5.00005");
    hooks.expect(Expect::notice("金额最多只能有4位小数！"));
    key(Qt::Key_F7);
    ASSERT_TRUE(hooks.verify());
    EXPECT_EQ(QApplication::focusWidget(), w->EdtPayMoney);
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    w->BillMode = bfmView;
    w->close();
}

namespace {
const QString kBookLimit = QString::fromUtf8(kBookAmountTooLarge);
} // namespace

// An amount reaching 10^11, typed, computed from quantity × price (typed or
// the stock's cost), asked as a cost, added up by the lines or paid at once,
// is refused at saving with the books' limit, the focus on the figure at
// fault, and nothing is written; 99999999999.9999 is saved as it stands.
TEST_F(AmountUnit, GoodsAmountReachingTheBooksLimitIsRefused)
{
    using namespace goodscol;
    state->TotalDecimal = "4";
    const QString line = "第 1行商品钢笔 " + kBookLimit, total = "合计" + kBookLimit;
    const QString askAgain = kBookLimit + "是否继续保存该单据？";
    constexpr int kPay = -1;   // the focus on the payment field
    constexpr int kGrid = -2;  // on the grid, in any cell
    constexpr int kAsked = -3; // after the cost prompt: not looked at
    const struct {
        const char* type;
        std::vector<QStringList> lines; // typed after the picks of G1, G2 (G3 on 31's second line)
        const char *pay, *asked;        // typed into the payment field, answered as G3's cost
        QString refusal;                // empty: saved
        int focus;                      // the column a refusal leaves current
        const char* head;               // the stored total
    } cases[] = {
        {"11", {{"1", "1", "200000000000"}}, nullptr, nullptr, line, Total, nullptr},
        {"11", {{"1", "1", "-200000000000"}}, nullptr, nullptr, line, Total, nullptr},
        {"11", {{"1", "1", "99999999999.9999"}}, nullptr, nullptr, {}, 0, "99999999999.9999"},
        {"11", {{"1000000000000", "1"}}, nullptr, nullptr, line, Total, nullptr},
        {"11", {{"3", "33333333333.3333"}}, nullptr, nullptr, {}, 0, "99999999999.9999"},
        {"21", {{"1000000000000", "1"}}, nullptr, nullptr, line, Total, nullptr},
        // Two lines within the limit whose total reaches it.
        {"11", {{"1", "60000000000"}, {"1", "40000000000"}}, nullptr, nullptr, total, kGrid, nullptr},
        {"11", {{"1", "2"}}, "200000000000", nullptr, kBookLimit, kPay, nullptr},
        {"11", {{"1", "99999999999.9999"}}, "99999999999.9999", nullptr, {}, 0, "99999999999.9999"},
        // At the stock's cost of 8: the amount cell is not typed, the
        // quantity is where it is mended.
        {"31", {{"12500000000"}}, nullptr, nullptr, line, Qty, nullptr},
        {"31", {{"12499999999.9999"}}, nullptr, nullptr, {}, 0, "99999999999.9992"},
        // G3 has no stock: its cost is asked.
        {"31", {{"1"}, {"1"}}, nullptr, "200000000000", askAgain, kAsked, nullptr},
        {"31", {{"1"}, {"1"}}, nullptr, "99999999999.9999", total, kAsked, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.lines[0].join('|').toStdString() + " " + (c.pay ? c.pay : "") + " " +
                     (c.asked ? c.asked : ""));
        db().exec("delete from billindex");
        auto w = open(QString::fromLatin1(c.type));
        const QString table = DetailTableOf(w->Desc());
        db().exec(QStringLiteral("delete from ") + table);
        ASSERT_NO_FATAL_FAILURE(shown(w.get()));
        fillAnyHead(w.get());
        const bool stockCost = QLatin1String(c.type) == QLatin1String("31");
        for (size_t i = 0; i < c.lines.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(goodsLine(w.get(), int(i) + 1,
                                              i == 0          ? "00001"
                                                  : stockCost ? "00003"
                                                              : "00002",
                                              c.lines[i]));
        if (c.pay) {
            w->EdtPayMoney->setFocus();
            w->EdtPayMoney->selectAll();
            keys(QString::fromLatin1(c.pay));
        }
        if (c.asked) hooks.expect(Expect::input("请输入【橡皮】的成本价", QString::fromLatin1(c.asked)));
        if (c.refusal.isEmpty())
            hooks.expect(Expect::notice("单据保存成功！"));
        else if (c.refusal == askAgain)
            hooks.expect(Expect::question(askAgain, plat::ui::No));
        else
            hooks.expect(Expect::notice(c.refusal));
        if (c.asked && !c.refusal.isEmpty()) hooks.expect(Expect::notice("单据保存失败！"));
        key(Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        if (c.head) {
            EXPECT_EQ(rows("select total from billindex"), QStringList({c.head}));
            if (c.pay) {
                EXPECT_EQ(rows("select outtotal from billindex"), QStringList({c.pay}));
            }
        } else {
            EXPECT_EQ(count("select count(*) from billindex"), 0);
            EXPECT_EQ(count(QStringLiteral("select count(*) from ") + table), 0);
            if (c.focus == kPay) {
                EXPECT_EQ(QApplication::focusWidget(), w->EdtPayMoney);
            } else if (c.focus != kAsked) {
                EXPECT_EQ(QApplication::focusWidget(), w->sg);
            }
            if (c.focus >= 0) {
                EXPECT_EQ(w->sg->currentRow(), 1);
                EXPECT_EQ(w->sg->currentCol(), c.focus);
            }
        }
        w->BillMode = bfmView;
        w->close();
    }
}

// The money bills: a line, the lines' total and a settlement reaching 10^11
// are refused at saving, the focus on the line at fault; 99999999999.9999
// is saved.
TEST_F(AmountUnit, MoneyAmountReachingTheBooksLimitIsRefused)
{
    state->TotalDecimal = "4";
    // A purchase of the partner to settle.
    postedBill(5, "11", "2024-02-10", 99999999999.9999);
    const struct {
        const char *type, *table;
        QStringList amounts; // line 1 on the first account, line 2 on the second
        const char* allot;   // typed against the purchase; nullptr: none
        QString refusal;     // empty: saved
        const char* head;
    } cases[] = {
        {"42", "expensebill", {"200000000000"}, nullptr, "第 1行" + kBookLimit, nullptr},
        {"42", "expensebill", {"99999999999.9999"}, nullptr, {}, "99999999999.9999"},
        {"42", "expensebill", {"60000000000", "40000000000"}, nullptr, "合计" + kBookLimit, nullptr},
        {"13", "paybill", {"200000000000"}, nullptr, "第 1行" + kBookLimit, nullptr},
        // A receipt takes negative lines, not past the limit.
        {"23", "gatheringbill", {"-100000000000"}, nullptr, "第 1行" + kBookLimit, nullptr},
        {"13", "paybill", {"99999999999.9999"}, "200000000000", "第 1行结算" + kBookLimit, nullptr},
        {"13", "paybill", {"99999999999.9999"}, "99999999999.9999", {}, "99999999999.9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.amounts.join('|').toStdString() + " " + (c.allot ? c.allot : ""));
        db().exec("delete from billindex where ifcheck=0");
        db().exec("delete from balance");
        db().exec(QStringLiteral("delete from ") + QLatin1String(c.table));
        const bool expense = QLatin1String(c.type) == QLatin1String("42");
        auto w = openMoney(QString::fromLatin1(c.type));
        ASSERT_NO_FATAL_FAILURE(shown(w.get()));
        head(w.get());
        for (int i = 0; i < c.amounts.size(); ++i) {
            w->sg->setFocus();
            w->sg->setCurrentCell(moneycol::Code, i + 1);
            answerPicker(expense ? (i ? kAdjLoss : kDiscount) : (i ? kBank : kCash));
            key(Qt::Key_Return);
            ASSERT_EQ(w->sg->currentCol(), moneycol::Amount);
            keys(c.amounts[i]);
            key(Qt::Key_Return);
        }
        auto* settle = dynamic_cast<TSettleBillFrm*>(w.get());
        if (c.allot) {
            ASSERT_TRUE(settle);
            ASSERT_EQ(settle->sg1->cell(settlecol::ListedId, 1), "5");
            typeInGrid(settle->sg1, settlecol::Allot, 1, QString::fromLatin1(c.allot));
            w->sg->setFocus();
        }
        hooks.expect(Expect::notice(c.refusal.isEmpty() ? QStringLiteral("单据保存成功！") : c.refusal));
        key(Qt::Key_F7);
        ASSERT_TRUE(hooks.verify());
        if (c.head) {
            EXPECT_EQ(rows("select total from billindex where ifcheck=0"), QStringList({c.head}));
            EXPECT_EQ(rows("select total from balance"),
                      c.allot ? QStringList({QString::fromLatin1(c.allot)}) : QStringList());
        } else {
            EXPECT_EQ(count("select count(*) from billindex where ifcheck=0"), 0);
            EXPECT_EQ(count(QStringLiteral("select count(*) from ") + QLatin1String(c.table)), 0);
            EXPECT_EQ(count("select count(*) from balance"), 0);
            const bool settlement = c.refusal.contains("结算");
            plat::StringGrid* g = settlement ? settle->sg1 : w->sg;
            EXPECT_EQ(QApplication::focusWidget(), g);
            if (!c.refusal.startsWith("合计")) {
                EXPECT_EQ(g->currentRow(), 1);
                EXPECT_EQ(g->currentCol(), settlement ? settlecol::Allot : moneycol::Amount);
            }
        }
        w->BillMode = bfmView;
        w->close();
    }
}
