// Every bill printed through the print front end with its delivered
// template: the total row holds the sum of each column the bill totals, as
// pdftotext reads the PDF back.

#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "moneyfixture.h"
#include "report/output/qelui.h"

#include <QPushButton>

namespace {

const QString kTotalsAsset = QStringLiteral("000010000200001");
const QString kTotalsGain = QStringLiteral("000030000300002");

// The account of a line of a money bill type.
QString totalsAccount(const QString& type, int row)
{
    if (type == "13" || type == "23" || type == "43" || type == "45") return row == 1 ? kBank : kCash;
    if (type == "44") return kInterest;
    if (type == "51" || type == "54" || type == "55") return row == 1 ? kInterest : kTotalsGain;
    if (type == "57" || type == "58" || type == "59") return kTotalsAsset;
    return row == 1 ? kDiscount : kAdjLoss;
}

class BillTotals : public MoneyFixture {
protected:
    void SetUp() override
    {
        MoneyFixture::SetUp();
        state->CurrentUserName = QStringLiteral("张会计");
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
                  "'分仓', 'FC')");
    }
    void TearDown() override
    {
        MoneyFixture::TearDown();
    }
    // Clicks the bill's print button; the front end prints to a PDF.
    PrintedTotals print(TBillFrame* w, const QString& name)
    {
        ShowActive(w);
        return printThroughFrontEnd(hooks, path(name + QStringLiteral(".pdf")),
                                    [&] { QTest::mouseClick(w->BtnPrint, Qt::LeftButton); });
    }
    // Each column's sum is printed on the total row, and nothing else is.
    void expectTotals(const PrintedTotals& p, const QString& type, const QStringList& columns)
    {
        ASSERT_TRUE(p.printed) << type.toStdString();
        for (const QString& c : columns) {
            const std::optional<double> sum = p.sumOf(c);
            ASSERT_TRUE(sum) << type.toStdString() << ": no column " << c.toStdString() << " in "
                             << p.fields.join(',').toStdString();
            EXPECT_TRUE(p.totalHas(*sum)) << type.toStdString() << " " << c.toStdString() << " " << *sum << ": "
                                          << p.totals.join(' ').toStdString();
        }
        EXPECT_EQ(p.totals.size(), columns.size()) << type.toStdString() << ": " << p.totals.join(' ').toStdString();
    }
    ScopedUiOf<TQelWidgetsUi> ui;
};

TEST_F(BillTotals, EveryMoneyBillPrintsTheSumOfItsAmounts)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    for (const char* type : {"13", "23", "41", "42", "43", "44", "45", "46", "51", "52", "53", "54", "55", "56", "57",
                             "58", "59"}) {
        auto w = openMoney(type);
        head(w.get());
        line(w.get(), 1, totalsAccount(type, 1), "98765432101.25");
        line(w.get(), 2, totalsAccount(type, 2), "100.5");
        if (!w->BtnPrint->isEnabled()) { // 应收款减少 prints a saved bill only
            hooks.expect(plat::ui::Expect::notice(QStringLiteral("单据保存成功！")));
            ASSERT_TRUE(w->BtnSaveDftClick()) << type;
            w = openMoney(type, bfmView, db().scalar("select max(billid) from billindex").toString());
        }
        const PrintedTotals p = print(w.get(), QString::fromLatin1(type));
        // The amount column is the third, under the window's own title.
        expectTotals(p, type, {w->sg->cell(moneycol::Amount, 0)});
        EXPECT_TRUE(p.totalHas(98765432201.75)) << type << ": " << p.totals.join(' ').toStdString();
    }
}

TEST_F(BillTotals, GoodsBillsPrintTheSumsOfQuantityAndAmount)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    for (const char* type : {"11", "12", "21", "22", "31", "32", "33", "34", "35", "36"}) {
        SCOPED_TRACE(type);
        auto w = open(type);
        fillAnyHead(w.get());
        addLine(w.get(), 1, "00001", "3", "2.5");
        addLine(w.get(), 2, "00003", "2", "4");
        const PrintedTotals p = print(w.get(), QString::fromLatin1(type));
        expectTotals(p, type, {QStringLiteral("数量"), QStringLiteral("金额")});
    }
}

} // namespace
