// Statistics windows printed through their own 打印 at a user's sizes: 1, 25
// and 300 rows of 30-character names and 11-digit amounts, read back with
// pdftotext -bbox and xlrd.
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "common/billtypes.h"
#include "common/printrequest.h"
#include "platform/db.h"
#include "platform/stringgrid.h"
#include "platform/utf8.h"
#include "report/output/qelui.h"
#include "statfixture.h"
#include "statistics/arapfrm.h"
#include "statistics/backmoneyfrm.h"
#include "statistics/buystatfrm.h"
#include "statistics/salerankfrm.h"

#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

class PrintSizes : public StatFixture {
protected:
    QueryCondition sales, buys;
    void SetUp() override
    {
        StatFixture::SetUp();
        sales.beginDate = buys.beginDate = "2026-01-01";
        sales.endDate = buys.endDate = "2026-12-31";
        sales.billTypes = plat::Sql::in(u"billtype", QStringList{"21", "22"});
        buys.billTypes = plat::Sql::in(u"billtype", QStringList{"11", "12"});
    }
    void TearDown() override
    {
        SetPrintFrontEnd({});
        StatFixture::TearDown();
    }
    // Goods and partners from+1 to `to` at the root, 30 characters a name,
    // each with a sale, a purchase, a balance and a sales income of 11
    // digits; the amounts go round three whose sum in doubles is noisy.
    void grow(int from, int to)
    {
        static const double amounts[] = {12345678901.23, -12345678900.93, 5.11};
        const QString name = u8("华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店");
        plat::Transaction t(db());
        for (int r = from + 1; r <= to; ++r) {
            const QString id = QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0'));
            const QString full = u8("𪚥") + name + QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0'));
            const double a = amounts[(r - 1) % 3];
            for (const char* table : {"b_ptype", "b_btype"})
                db().exec(QStringLiteral("insert into %1(typeid, parid, sonsum, soncount, usercode, fullname) "
                                         "values(?, '00000', 0, 0, ?, ?)")
                              .arg(QLatin1String(table)),
                          {id, QStringLiteral("SP%1").arg(r, 8, 10, QLatin1Char('0')), full});
            db().exec("update b_btype set tel1='0571-88886666', artotal=?, aptotal=? where typeid=?", {a, -a, id});
            fact("2026-03-05", "21", id, id, -3, -a, -a / 2);
            fact("2026-03-06", "11", id, id, 7, a);
            db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ifcheck, redword) "
                      "values(?, ?, '21', '2026-03-05', ?, 1, 0)",
                      {1000 + r, QStringLiteral("XS-2026-03-05-%1").arg(r, 4, 10, QLatin1Char('0')), id});
            db().exec("insert into listtable(billid, billdate, billtype, btypeid, etypeid, atypeid, total) "
                      "values(?, '2026-03-05', '21', ?, '00001', ?, ?)",
                      {1000 + r, id, AtypeSalesIncome, a});
        }
        t.commit();
    }
};

// Each window with and without a total row, at 1, 25 and 300 rows: the
// total row, where the window has one, in the table's font, whole and equal
// to the window's, money to the cent; none of blanks where it has none;
// every figure and title whole.
TEST_F(PrintSizes, QueryWindowsPrintWholeAtAUsersSizes)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    struct Window {
        const char* what;
        std::function<std::unique_ptr<TTreeLevelFrm>()> open;
        bool totalRow;
        QStringList notSums, money;
    };
    const QStringList salesMoney{u8("销售金额"), u8("成本金额"), u8("利润")};
    const std::vector<Window> windows = {
        {"QryPtypeSaleStat", [&] { return std::make_unique<TQryPtypeSaleStatFrm>(nullptr, sales); }, true,
         {u8("利润率")}, salesMoney},
        {"QryBtypeSaleStat", [&] { return std::make_unique<TQryBtypeSaleStatFrm>(nullptr, sales); }, true,
         {u8("利润率")}, salesMoney},
        {"BtypeArAp", [] { return std::make_unique<TBtypeArApFrm>(); }, true, {}, {u8("应收款"), u8("应付款")}},
        {"QryBBackMoneyStat", [&] { return std::make_unique<TQryBEBackMoneyStatFrm>(nullptr, "B", sales); }, true,
         {},
         {u8("销售金额"), u8("回款金额"), u8("应收发生额"), u8("应付发生额"), u8("应收余额"), u8("应付余额")}},
        {"QryPtypeBuyStat", [&] { return std::make_unique<TQryPtypeBuyStatFrm>(nullptr, buys); }, false, {}, {}},
        {"QryBtypeBuyStat", [&] { return std::make_unique<TQryBtypeBuyStatFrm>(nullptr, "buy", buys); }, false, {},
         {}},
        {"QryBtypeBuyBack", [&] { return std::make_unique<TQryBtypeBuyStatFrm>(nullptr, "buyback", buys); }, false,
         {}, {}},
    };
    int rows = 0;
    for (int n : {1, 25, 300}) {
        grow(rows, n);
        rows = n;
        for (const Window& w : windows) {
            const std::unique_ptr<TTreeLevelFrm> f = w.open();
            f->resize(1280, 800);
            f->show();
            const QString what = QStringLiteral("%1 at %2 rows").arg(QLatin1String(w.what)).arg(n);
            ASSERT_EQ(f->sg->rowCount(), f->sg->fixedRows() + n + (w.totalRow ? 1 : 0)) << what.toStdString();
            const PrintedTotals p = printThroughFrontEnd(hooks, path(QStringLiteral("%1.pdf").arg(w.what)),
                                                         [&] { QTest::mouseClick(f->btnPrint, Qt::LeftButton); });
            if (w.totalRow) expectWindowTotals(p, *f->sg, what, w.notSums);
            expectPrintReadsWhole(p, *f->sg, w.totalRow, what, w.money);
            if (HasFailure()) return;
        }
    }
}

// The partner ledger's running balance over 300 movements of 11 digits
// whose doubles sum with noise: every balance and the opening to the cent,
// and its print whole, with no total row.
TEST_F(PrintSizes, PartnerLedgerBalancesToTheCent)
{
    static const double amounts[] = {12345678901.23, -12345678900.93, 5.11};
    const QString partner = QStringLiteral("00001");
    db().exec("insert into b_btype(typeid, parid, sonsum, soncount, usercode, fullname, artotal, aptotal) "
              "values(?, '00000', 0, 0, 'SP00000001', ?, 541, 0)",
              {partner, u8("𪚥华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店001")});
    {
        plat::Transaction t(db());
        for (int r = 1; r <= 300; ++r) {
            db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ifcheck, redword, summary) "
                      "values(?, ?, '21', '2026-03-05', ?, 1, 0, ?)",
                      {r, QStringLiteral("XS-2026-03-05-%1").arg(r, 4, 10, QLatin1Char('0')), partner,
                       u8("到货后检验入库，破损另计，包装完好，请于月底前结清全部货款")});
            db().exec("insert into listtable(billid, billdate, billtype, btypeid, etypeid, atypeid, total) "
                      "values(?, '2026-03-05', '21', ?, '00001', ?, ?)",
                      {r, partner, AtypeReceivable, amounts[(r - 1) % 3]});
        }
        t.commit();
    }
    TBtypeArApDetailFrm f(nullptr, "AR", sales);
    f.BtypeId = partner;
    ASSERT_TRUE(f.FormShow());
    EXPECT_EQ(f.labtotal->text(), "0");
    ASSERT_EQ(f.sg->rowCount(), 301);
    EXPECT_EQ(f.sg->cell(10, 300), "541");
    for (int r = 1; r <= 300; ++r)
        ASSERT_LE(plat::num::decimalCount(f.sg->cell(10, r)), 2) << r << ": " << f.sg->cell(10, r).toStdString();
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    f.resize(1280, 800);
    f.show();
    const PrintedTotals p = printThroughFrontEnd(hooks, path(QStringLiteral("ledger.pdf")),
                                                 [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
    expectPrintReadsWhole(p, *f.sg, false, QStringLiteral("BtypeArApDetail"));
}

} // namespace
