// Bill totals of amounts typed and picked from the keyboard on the shown
// windows: the footer shows and the saved header holds the exact sum of the
// lines, formatted like the amount column, where adding the amounts as
// doubles would drift.
#include "moneyfixture.h"

#include <QApplication>
#include <QTest>

namespace {

using plat::ui::Expect;

class ExactTotals : public MoneyFixture {
protected:
    double saved(const char* column)
    {
        return db()
            .scalar(QStringLiteral("select %1 from billindex where billid=(select max(billid) from billindex)")
                        .arg(QLatin1String(column)))
            .toDouble();
    }
    // F7 on the window's focused widget.
    void saveDraft(QWidget* w)
    {
        ShowActive(w);
        hooks.expect(Expect::notice("单据保存成功！"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
        EXPECT_TRUE(hooks.verify());
    }
};

// 0.1 + 0.2 and two 11-digit amounts whose double sum is off in its last bit;
// the cost-priced bills store the sum of their lines, the others the footer.
TEST_F(ExactTotals, GoodsBillsShowAndStoreTheExactSumOfTheirLines)
{
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
              "'分仓', 'FC')");
    const struct {
        const char* type;
        const char *first, *second; // stock cost, or the typed price where the bill takes one
        const char* footer;
        double total;
    } cases[] = {
        {"31", "0.1", "0.2", "0.30", 0.3},
        {"32", "0.1", "0.2", "0.30", 0.3},
        {"33", "0.1", "0.2", "0.30", 0.3},
        {"35", "0.1", "0.2", "0.30", 0.3},
        {"36", "0.1", "0.2", "0.30", 0.3},
        {"31", "12781582939.56", "15164915886.68", "27946498826.24", 27946498826.24},
        {"11", "12781582939.56", "15164915886.68", "27946498826.24", 27946498826.24},
        {"21", "46937964510.55", "44122038670.99", "91060003181.54", 91060003181.54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.first);
        db().exec("update goodsstocks set price=?, total=qty*? where ktypeid='00001' and ptypeid='00001'",
                  {c.first, c.first});
        db().exec("update goodsstocks set price=?, total=qty*? where ktypeid='00001' and ptypeid='00002'",
                  {c.second, c.second});
        auto w = open(QString::fromLatin1(c.type));
        ShowActive(w.get());
        fillAnyHead(w.get());
        plat::StringGrid* g = w->sg;
        int row = 1;
        for (const auto& [goods, price] : {std::pair{"00001", c.first}, std::pair{"00002", c.second}}) {
            pickGoods(g, row, QString::fromLatin1(goods));
            ASSERT_TRUE(typeInGrid(g, goodscol::Qty, row, QStringLiteral("1")));
            if (g->isCellEditable(goodscol::Price, row)) {
                ASSERT_TRUE(typeInGrid(g, goodscol::Price, row, QString::fromLatin1(price)));
            }
            ++row;
        }
        EXPECT_EQ(w->totalsum->text(), c.footer);
        EXPECT_EQ(w->qtysum->text(), "2");
        saveDraft(w.get());
        EXPECT_EQ(saved("total"), c.total);
        EXPECT_EQ(saved("qty"), 2);
        w->close();
    }
}

// Seventeen lines of 2600262229.71 add up to 44204457905.07; as doubles
// they come to ...905.06999, shown as it is.
TEST_F(ExactTotals, MoneyBillsShowAndStoreTheExactSumOfTheirLines)
{
    state->TotalDecimal = "0";
    const QString amount = QStringLiteral("2600262229.71");
    for (const char* type : {"13", "42"}) {
        SCOPED_TRACE(type);
        auto w = openMoney(QString::fromLatin1(type));
        ShowActive(w.get());
        head(w.get());
        plat::StringGrid* g = w->sg;
        for (int row = 1; row <= 17; ++row) {
            answerPicker(QString::compare(type, "13") == 0 ? kBank : kDiscount);
            keyInGrid(g, moneycol::Code, row, Qt::Key_Return);
            ASSERT_TRUE(typeInGrid(g, moneycol::Amount, row, amount)) << row;
            keyInGrid(g, moneycol::Comment, row, Qt::Key_Return);
        }
        EXPECT_EQ(w->totalsum->text(), "44204457905.07");
        if (auto* s = dynamic_cast<TSettleBillFrm*>(w.get())) {
            EXPECT_EQ(s->LblAllotTotal->text(), "44204457905.07");
        }
        saveDraft(w.get());
        EXPECT_EQ(saved("total"), 44204457905.07);
        w->close();
    }
}

} // namespace
