// Sums of money as the books hold them, against exact decimals: the account
// ledger's opening after receipts of tenths, its amounts as plain number
// text, a tree level over 15,000 amounts measured by Python's decimal, and a
// settlement whose parts add up to the cent.
#include "settlefixture.h"
#include "statfixture.h"

#include "common/amounts.h"
#include "common/pub.h"
#include "platform/stringgrid.h"
#include "query/dateselectfrm.h"
#include "statistics/bankfrm.h"
#include "statistics/billbalancefrm.h"
#include "statistics/buystatfrm.h"
#include "statistics/register.h"

#include <QComboBox>
#include <QDateEdit>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

#include <random>

namespace {

const QString kFarmBank = QStringLiteral("000010000400002");

// The sum of decimal texts by Python's decimal module.
QString decimalSumByPython(const QStringList& amounts)
{
    QTemporaryFile f;
    if (!f.open()) return QStringLiteral("no file");
    f.write(amounts.join('\n').toUtf8());
    f.close();
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, decimal\n"
                            "print(sum(decimal.Decimal(l) for l in open(sys.argv[1]).read().split()))"),
             f.fileName()});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// 15,000 amounts of cents below 1,000,000,000.00 as decimal texts.
QStringList manyAmounts()
{
    std::mt19937_64 rng(87);
    QStringList amounts;
    for (int i = 0; i < 15000; ++i) {
        const long long cents = (long long)(rng() % 100000000000ULL);
        amounts << QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    }
    return amounts;
}

class ExactBooks : public SettleFixture {
protected:
    void SetUp() override
    {
        SettleFixture::SetUp();
        hooks.strictNotices = true;
        db().exec("insert into b_atype(typeid, parid, usercode, fullname) values(?, ?, '10402', '农行账户')",
                  {kFarmBank, AtypeBank});
        db().exec("update b_atype set sonsum=2, soncount=2 where typeid=?", {AtypeBank});
    }
};

// Receipts of 0.10, 0.20 and 0.30 into an empty account: the ledger from
// their date opens at 0, reached from the account list as a user does.
TEST_F(ExactBooks, ReceiptsOfTenthsOpenTheAccountLedgerAtZero)
{
    for (double a : {0.1, 0.2, 0.3})
        moneyBill("23", a, {}, "B1", kFarmBank);
    EXPECT_EQ(db().scalar("select total from b_atype where typeid=?", {kFarmBank}).toDouble(), 0.6);
    RegisterStatisticsWindows();
    hooks.onWindow("TDateSelectFrm", [&](QDialog* d) {
        auto* dlg = static_cast<TDateSelectFrm*>(d);
        dlg->FormShow();
        dlg->DtpBeginDate->setDate(QDate(2024, 3, 5));
        dlg->DtpEndDate->setDate(QDate(2024, 3, 31));
        dlg->CbxRem->setChecked(false);
        dlg->OkClick();
        return int(QDialog::Accepted);
    });
    QString opening;
    QStringList listed;
    hooks.onWindow("TBankDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TBankDetailFrm*>(d);
        opening = f->labtotal->text();
        for (int r = 1; r < f->sg->rowCount(); ++r)
            listed << f->sg->cell(10, r) + "|" + f->sg->cell(11, r) + "|" + f->sg->cell(12, r);
        return int(QDialog::Rejected);
    });
    TBankFrm list;
    list.Mode = "bank";
    list.resize(1280, 800);
    list.show();
    list.FormShow();
    int row = -1;
    for (int r = 1; r < list.sg->rowCount(); ++r)
        if (list.sg->cell(13, r) == kFarmBank) row = r;
    ASSERT_GT(row, 0);
    ClickCell(*list.sg, 1, row);
    QTest::mouseClick(list.btnDetail, Qt::LeftButton);
    EXPECT_EQ(opening, "0");
    EXPECT_EQ(listed, QStringList({"0.1||" + FormatAmount(QString("0.1")), "0.2||" + FormatAmount(QString("0.3")),
                                   "0.3||" + FormatAmount(QString("0.6"))}));
}

// The ledger's increase and decrease columns are the journal amount's plain
// number text: all its 15 digits, never money-rounded, never an exponent.
TEST_F(ExactBooks, AccountLedgerAmountsArePlainNumberText)
{
    const long long id = header("13", "B1", 0, 0, 0, 1, "2024-03-06", "");
    db().exec("update billindex set ifcheck=1 where billid=?", {id});
    for (double v : {3.33333333333333, -0.00001, 12345678901.23, 0.0})
        db().exec("insert into listtable(billid, billdate, billtype, btypeid, etypeid, atypeid, total) "
                  "values(?, '2024-03-06', '13', 'B1', 'E1', ?, ?)",
                  {id, kFarmBank, v});
    TBankDetailFrm f;
    f.AtypeId = kFarmBank;
    f.BeginDate = "2024-03-01";
    f.EndDate = "2024-03-31";
    f.FormShow();
    QStringList cells;
    for (int r = 1; r <= 4; ++r)
        cells << f.sg->cell(10, r) + "|" + f.sg->cell(11, r);
    EXPECT_EQ(cells, QStringList({"3.33333333333333|", "|0.00001", "12345678901.23|", "|0"}));
    EXPECT_EQ(f.labtotal->text(), "-12345678904.5633");
}

// An opening receivable of 99,999,999.99 paid by 99,999,999.90 and 0.09 is
// settled: nothing stays open, in the settlement query and in the list of a
// new receipt.
TEST_F(ExactBooks, AnOpeningPaidInTwoPartsIsSettled)
{
    opening("B2", 99999999.99, 0);
    moneyBill("23", 99999999.90, {{-1, 99999999.90}}, "B2");
    moneyBill("23", 0.09, {{-1, 0.09}}, "B2");
    QueryCondition cond;
    cond.beginDate = "2024-03-01";
    cond.endDate = "2024-03-31";
    cond.btypeName = "全部单位";
    cond.etypeName = "全部职员";
    TQryBillBalanceFrm f(nullptr, cond);
    ASSERT_TRUE(f.FormShow());
    auto rowsOf = [&f] {
        QStringList out;
        for (int r = 1; r <= f.billRows(); ++r)
            if (f.sg->cell(4, r) == "乙工厂") out << f.sg->cell(7, r) + "|" + f.sg->cell(8, r);
        return out;
    };
    f.CbbQueryType->setCurrentIndex(2); // 显示结算完成单据
    EXPECT_EQ(rowsOf(), QStringList({"99999999.99|0"}));
    hooks.expect(plat::ui::Expect::notice("该时间段内没有明细单据！"));
    f.CbbQueryType->setCurrentIndex(3); // 显示未结算完成单据: nothing open
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(rowsOf(), QStringList());
    // SQLite's binary sum leaves a residue where the books hold none.
    EXPECT_NE(db().scalar("select 99999999.99 - sum(total) from balance where oldbillid=-1").toDouble(), 0.0);
}

// An opening receivable of the exact sum of 15,000 amounts, settled by one
// receipt allocating each of them: settled to the cent.
TEST_F(ExactBooks, FifteenThousandAllocationsSettleAnOpening)
{
    const QStringList amounts = manyAmounts();
    const QString exact = decimalSumByPython(amounts);
    ASSERT_FALSE(exact.isEmpty());
    opening("B2", exact.toDouble(), 0);
    const long long receipt = header("23", "B2", exact.toDouble(), 0, 0, 1, "2024-03-05", "");
    {
        plat::Transaction t(db());
        db().exec("update billindex set ifcheck=1 where billid=?", {receipt});
        int order = 0;
        for (const QString& a : amounts)
            db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                      "values(?, -1, 'B2', ?, 2, ?)",
                      {receipt, a.toDouble(), ++order});
        t.commit();
    }
    EXPECT_NE(BookDecimal(db().scalar("select sum(total) from balance").toDouble()).fixed(2), exact)
        << "the data should show the drift of a binary sum";
    QueryCondition cond;
    cond.beginDate = "2024-03-01";
    cond.endDate = "2024-03-31";
    TQryBillBalanceFrm f(nullptr, cond);
    ASSERT_TRUE(f.FormShow());
    f.CbbQueryType->setCurrentIndex(2); // 显示结算完成单据
    QStringList settled;
    for (int r = 1; r <= f.billRows(); ++r)
        if (f.sg->cell(4, r) == "乙工厂") settled << f.sg->cell(8, r);
    EXPECT_EQ(settled, QStringList({"0"}));
}

class ExactTrees : public StatFixture {
};

// 15,000 purchases through the goods tree: the row and the status total are
// the exact sum, as Python's decimal adds the amounts, where SQLite's sum()
// drifts.
TEST_F(ExactTrees, FifteenThousandAmountsAddUpToTheCent)
{
    tree("b_ptype", "00001", "00000", 0, "甲");
    tree("b_btype", "00001", "00000", 0, "A");
    const QStringList amounts = manyAmounts();
    {
        plat::Transaction t(db());
        for (const QString& a : amounts)
            fact("2026-03-01", "11", "00001", "00001", 1, a.toDouble());
        t.commit();
    }
    const QString exact = decimalSumByPython(amounts);
    ASSERT_FALSE(exact.isEmpty());
    const QString binary = BookDecimal(db().scalar("select sum(total) from inout").toDouble()).fixed(2);
    EXPECT_NE(binary, exact) << "the data should show the drift of a binary sum";
    QueryCondition cond;
    cond.beginDate = "2026-01-01";
    cond.endDate = "2026-12-31";
    cond.billTypes = plat::Sql::in(u"billtype", QStringList{"11"});
    TQryPtypeBuyStatFrm f(nullptr, cond);
    f.FormShow();
    EXPECT_EQ(f.sg->cell(9, 1), FormatAmount(exact));
    EXPECT_EQ(f.sg->cell(7, 1), "15000");
    EXPECT_EQ(f.stb[2]->text(), "金额合计：" + FormatAmount(exact));
}

} // namespace
