// Receivables and payables against the books: a few hundred generated bills
// of all types posted (and some reversed) by postdrafts, then the partner
// list, the ledgers, the collections and the balance sheet agree.
#include "common/billtypes.h"
#include "draftgen.h"
#include "platform/stringgrid.h"
#include "statfixture.h"
#include "statistics/arapfrm.h"
#include "statistics/backmoneyfrm.h"
#include "statistics/statements.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <map>

namespace {

class ArApBooks : public StatFixture {
protected:
    void SetUp() override
    {
        StatFixture::SetUp();
        db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
        MainFrm->LoadSysData();
    }
    // Runs postdrafts on the database; the result of each bill by id.
    std::map<QString, QString> postdrafts(const QStringList& args, const QByteArray& answers = {})
    {
        QStringList all = {db().path()};
        if (!answers.isEmpty()) {
            QFile f(path("answers.json"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(answers);
            f.close();
            all << "--answers" << path("answers.json");
        }
        QProcess p;
        p.start(POSTDRAFTS_EXE, all + args);
        EXPECT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        std::map<QString, QString> out;
        for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
            if (!l.isEmpty()) {
                const QJsonObject o = QJsonDocument::fromJson(l).object();
                out[QString::number(o["billid"].toInteger())] = o["result"].toString();
            }
        return out;
    }
    // The partner's net receivable from its journal rows before a date.
    double journalNet(const QString& b, const QString& before)
    {
        return db().scalar("select coalesce(sum(case when atypeid='0000100005' then total else 0-total end),0) "
                           "from listtable where atypeid in ('0000100005','0000200001') and btypeid=? and billdate<?",
                           {b, before})
            .toDouble();
    }
};

TEST_F(ArApBooks, ListLedgersAndBalanceSheetAgreeAfterGeneratedBills)
{
    draftgen::Options o;
    o.first = QDate(2024, 1, 5);
    o.last = QDate(2024, 3, 28);
    const draftgen::Drafts d = draftgen::generate(db(), 300, 20240313, o);
    // Opening balances, one partner on each side and one with none.
    const std::map<QString, double> opening = {{"C1", 500}, {"C2", -200}, {"C3", 0}};
    for (const auto& [b, net] : opening)
        db().exec("update b_btype set artotal=?, aptotal=? where typeid=?", {std::max(net, 0.0), std::max(-net, 0.0), b});
    const auto posted = postdrafts({}, d.answers);
    ASSERT_EQ(posted.size(), 300u);
    // Some receipts, payments, sales and purchases reversed, latest first.
    QStringList reverse;
    for (const plat::Row r : db().query("select billid from billindex where ifcheck=1 and billtype in "
                                        "('11','13','21','23') order by billid desc limit 12"))
        reverse << "--reverse" << r.str(0);
    const auto reversed = postdrafts(reverse);
    EXPECT_GT(std::count_if(reversed.begin(), reversed.end(), [](const auto& kv) { return kv.second == "reversed"; }),
              0);
    ASSERT_GT(db().scalar("select count(*) from billindex where redword=1").toInt(), 0);

    // The balance sheet's receivable and payable rows are the list's totals.
    RefreshArApAccounts();
    double receivable = 0, payable = 0;
    for (const StatementRow& r : BalanceSheetRows("1", "1")) {
        if (r.typeId == AtypeReceivable) receivable = r.amount;
        if (r.typeId == AtypePayable) payable = r.amount;
    }
    TBtypeArApFrm list;
    list.FormShow();
    const int total = list.sg->rowCount() - 1;
    ASSERT_EQ(list.sg->cell(0, total), "合计");
    EXPECT_NEAR(list.sg->cell(7, total).toDouble(), receivable, 1e-6);
    EXPECT_NEAR(list.sg->cell(8, total).toDouble(), payable, 1e-6);
    QueryCondition year;
    year.beginDate = "2024-01-01";
    year.endDate = "2024-12-31";
    TQryBEBackMoneyStatFrm collections(nullptr, "B", year);
    collections.FormShow();
    const int ctotal = collections.sg->rowCount() - 1;
    EXPECT_NEAR(collections.sg->cell(7, ctotal).toDouble(), receivable, 1e-6);
    EXPECT_NEAR(collections.sg->cell(8, ctotal).toDouble(), payable, 1e-6);

    // Each partner's ledger opens at its balance from the journal and ends at
    // its live balance; the payable ledger mirrors the receivable one.
    for (int r = 1; r < total; ++r) {
        const QString b = list.sg->cell(13, r);
        SCOPED_TRACE(b.toStdString());
        const double live = list.sg->cell(7, r).toDouble() - list.sg->cell(8, r).toDouble();
        struct Range {
            const char* begin;
            const char* end;
        };
        for (const Range range : {Range{"2024-02-01", "2024-02-29"}, Range{"2024-01-01", "2024-12-31"}}) {
            QueryCondition dates;
            dates.beginDate = range.begin;
            dates.endDate = range.end;
            TBtypeArApDetailFrm ar(nullptr, "AR", dates), ap(nullptr, "AP", dates);
            ar.BtypeId = ap.BtypeId = b;
            ASSERT_TRUE(ar.FormShow());
            ASSERT_TRUE(ap.FormShow());
            const double open = opening.at(b) + journalNet(b, range.begin);
            EXPECT_NEAR(ar.labtotal->text().toDouble(), open, 1e-6);
            EXPECT_NEAR(ap.labtotal->text().toDouble(), -open, 1e-6);
            const int last = ar.billRows();
            const QString after = QDate::fromString(range.end, Qt::ISODate).addDays(1).toString(Qt::ISODate);
            const double end = opening.at(b) + journalNet(b, after);
            EXPECT_NEAR(ar.sg->cell(10, last).toDouble(), end, 1e-6);
            EXPECT_NEAR(ap.sg->cell(10, last).toDouble(), -end, 1e-6);
            if (QLatin1String(range.end) == QLatin1String("2024-12-31")) {
                EXPECT_NEAR(end, live, 1e-6);
            }
        }
    }
}

} // namespace
