// The settlement windows beside their floors, in the same run:
// - the settlement query over 300,000 posted bills (half with money at
//   once, a third of the rest partly settled by receipts and payments, some
//   of those reversed) against the raw settled-sum aggregate of the same
//   bills (and, as "wide", that aggregate carrying the listed columns);
//   once the statement read into strings, once the whole list window;
// - the unsettled-sales table with 100,000 goods, 2,000 unsettled sales of
//   5 lines and 2,000 settled ones, against the raw query of the unsettled
//   bills' lines, found as the window finds them (and of the goods), with
//   the same cells built.
// "ratio" is the measured time over the floor's. Goals (benchgoals.h; a
// judged miss makes the exit status 1): the settlement query, its
// statement and its window, within 1.5x the wide aggregate (the honest
// floor: the same columns and sums), the unsettled table within 1.5x the
// raw lines.
#include "benchgoals.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "statistics/billbalancefrm.h"
#include "statistics/settlement.h"
#include "statistics/unsettledsales.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Books {
    QTemporaryDir dir;
    Tdm data;
    TMainFrmState state;
    QueryCondition cond; // the settlement query's
    Books()
    {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString file = dir.path() + QStringLiteral("/data/kvrdb.fdb");
        QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), file);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        use();
        if (!data.Connect()) std::abort();
        state.IsAdmin = true;
        cond.beginDate = QStringLiteral("2024-01-01");
        cond.endDate = QStringLiteral("2024-12-31");
    }
    // The program's database, state and folder are these books' own: each
    // benchmark points them here before it runs, whatever ran before it.
    void use()
    {
        plat::env::setProgramDir(dir.path() + QLatin1Char('/'));
        dm = &data;
        MainFrm = &state;
    }
    plat::Database& db() { return data.adocon; }
    void partners(int n)
    {
        for (int b = 1; b <= n; ++b)
            db().exec(QStringLiteral("insert into b_btype(typeid, parid, usercode, fullname, artotalini) "
                                     "values(?, '00000', ?, ?, ?)"),
                      {code(b), code(b), QStringLiteral("单位%1").arg(b), b % 10 == 0 ? 1000 : 0});
    }
    static QString code(int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }
    static QString date(int i) { return QStringLiteral("2024-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')); }
    void bill(long long id, const QString& type, int partner, double total, int redword = 0)
    {
        db().exec(QStringLiteral("insert into billindex(billid, billcode, billtype, billdate, btypeid, etypeid, "
                                 "etypeid2, ifcheck, redword, total, summary) values(?,?,?,?,?,'','',1,?,?,'')"),
                  {id, QStringLiteral("D-%1").arg(id), type, date(int(id)), code(partner), redword, total});
    }
    void balance(long long id, long long old, int partner, double total, int direction)
    {
        db().exec(QStringLiteral("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                                 "values(?,?,?,?,?,1)"),
                  {id, old, code(partner), total, direction});
    }
};

// 300,000 partner bills and their settlements.
struct BillBooks : Books {
    static constexpr int kBills = 300000;
    BillBooks()
    {
        plat::Transaction tr(db());
        partners(200);
        const char* types[] = {"11", "21", "12", "22", "42", "44", "51", "53"};
        long long id = 0;
        for (int i = 0; i < kBills; ++i) {
            const QString t = QString::fromLatin1(types[i % 8]);
            const int b = i % 200 + 1;
            bill(++id, t, b, 100 + i % 50);
            if (i % 2 == 0) balance(id, id, b, 100 + i % 50, t.startsWith('1') ? 1 : 2);
        }
        // Receipts and payments, one in ten reversed, each settling two bills.
        const long long last = id;
        for (long long old = 2; old + 2 <= last; old += 6) {
            const int b = int((old - 1) % 200) + 1;
            const bool red = old % 10 == 0;
            bill(++id, QStringLiteral("23"), b, 60, red ? 1 : 0);
            balance(id, old, b, 30, 2);
            balance(id, old + 2, b, 30, 2);
        }
        tr.commit();
        db().exec(QStringLiteral("analyze"));
    }
    static BillBooks& get()
    {
        static BillBooks b;
        b.use();
        return b;
    }
};

// The raw aggregate: each bill of the range with its settled sum.
const QString kRawAggregate = QStringLiteral(
    "select n.billid, n.total - coalesce(sum(c.total), 0) from billindex n left join "
    "(balance c join billindex c2 on c2.billid=c.billid and c2.redword=0) on c.oldbillid=n.billid "
    "where n.ifcheck=1 and n.redword=0 and n.billtype in ('11','12','21','22','42','44','51','52','53','54','57','58') "
    "and n.billdate between ? and ? group by n.billid");

// The same aggregate carrying the columns the list shows, its sums exact
// as the list's must be.
const QString kRawAggregateWide = QStringLiteral(
    "select n.billid, n.billtype, n.billdate, n.billcode, n.btypeid, b.fullname, e.fullname, n.summary, n.total, "
    "decsum(n.total, 0-coalesce(decsum(c.total), 0)) from billindex n left join "
    "(balance c join billindex c2 on c2.billid=c.billid and c2.redword=0) on c.oldbillid=n.billid "
    "left join b_btype b on b.typeid=n.btypeid left join b_employee e on e.typeid=n.etypeid "
    "where n.ifcheck=1 and n.redword=0 and n.billtype in ('11','12','21','22','42','44','51','52','53','54','57','58') "
    "and n.billdate between ? and ? group by n.billid");

// Rows of a statement as strings, as a list would hold them.
size_t readAll(plat::Database& db, const plat::Sql& sql)
{
    std::vector<QStringList> rows;
    db.each(sql, [&](const plat::Cursor& c) {
        QStringList r;
        for (int i = 0; i < c.count(); ++i)
            r << c.text(i);
        rows.push_back(std::move(r));
    });
    return rows.size();
}

// Argument 0: the statement read into strings; 1: the whole list window.
void BM_SettlementQueryVsAggregate(benchmark::State& st)
{
    BillBooks& b = BillBooks::get();
    const plat::Sql raw(kRawAggregate, {b.cond.beginDate, b.cond.endDate});
    std::unique_ptr<TQryBillBalanceFrm> frm;
    if (st.range(0) == 1) {
        frm = std::make_unique<TQryBillBalanceFrm>(nullptr, b.cond);
        frm->FormShow();
    }
    BillBalanceQuery q;
    q.begin = b.cond.beginDate;
    q.end = b.cond.endDate;
    const plat::Sql wide(kRawAggregateWide, {b.cond.beginDate, b.cond.endDate});
    double floor = 0, wideFloor = 0, own = 0;
    size_t rows = 0;
    for (auto _ : st) {
        Clock::time_point t0, t1, t2, t3;
        FastCores::run([&] {
            t0 = Clock::now();
            benchmark::DoNotOptimize(readAll(b.db(), raw));
            t1 = Clock::now();
            rows = frm ? size_t(frm->LoadBillBalances()) : readAll(b.db(), BillBalanceStatement(q));
            t2 = Clock::now();
            benchmark::DoNotOptimize(readAll(b.db(), wide));
            t3 = Clock::now();
        });
        floor += ms(t0, t1);
        own += ms(t1, t2);
        wideFloor += ms(t2, t3);
        st.SetIterationTime(ms(t1, t2) / 1000);
    }
    st.counters["rows"] = double(rows);
    st.counters["floor_ms"] = floor / double(st.iterations());
    st.counters["ratio"] = own / floor;
    st.counters["wide_floor_ms"] = wideFloor / double(st.iterations());
    st.counters["ratio_wide"] = own / wideFloor;
    BenchGoals::get().checkTime(std::string(st.range(0) ? "settlement window" : "settlement statement") +
                                    " over 300,000 bills against the wide aggregate",
                                own / wideFloor, 1.5);
}
BENCHMARK(BM_SettlementQueryVsAggregate)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 goods, 2,000 unsettled sales of 5 lines, 2,000 settled ones.
struct SaleBooks : Books {
    static constexpr int kGoods = 100000, kUnsettled = 2000;
    SaleBooks()
    {
        plat::Transaction tr(db());
        partners(200);
        for (int g = 1; g <= kGoods; ++g)
            db().exec(QStringLiteral("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)"),
                      {QStringLiteral("00001") + code(g), code(g), QStringLiteral("商品%1").arg(g)});
        db().exec(QStringLiteral("update b_ptype set sonsum=?, soncount=? where typeid='00000'"), {kGoods, kGoods});
        long long id = 0;
        auto sale = [&](bool settled) {
            const int b = int(id % 200) + 1;
            ++id;
            bill(id, id % 10 == 0 ? QStringLiteral("22") : QStringLiteral("21"), b, 500);
            for (int l = 0; l < 5; ++l)
                db().exec(QStringLiteral("insert into inout(billid, orderid, billtype, ptypeid, qty, total) "
                                         "values(?,?,'21',?,?,?)"),
                          {id, l + 1, QStringLiteral("00001") + code(int((id * 37 + l * 7919) % kGoods) + 1), -2,
                           -100});
            if (settled) balance(id, id, b, 500, 2);
        };
        for (int i = 0; i < kUnsettled; ++i)
            sale(true);
        for (int i = 0; i < kUnsettled; ++i)
            sale(false);
        tr.commit();
        db().exec(QStringLiteral("analyze"));
    }
    static SaleBooks& get()
    {
        static SaleBooks b;
        b.use();
        return b;
    }
};

// The floor: the goods and the lines of the unsettled bills, found as the
// window finds them (checked sales and returns, not reversed, with nothing
// settled by one grouped pass over the settlements), with the same sparse
// cells built.
size_t rawCells(SaleBooks& b)
{
    UnsettledTable t;
    QHash<QString, int> index;
    b.db().each(QStringLiteral("select typeid, fullname from b_ptype where sonsum=0 and deleted=0 order by rowid"), {},
                [&](const plat::Cursor& c) {
                    index.insert(c.text(0), int(t.goods.size()));
                    t.goods.push_back({c.text(0), c.text(1)});
                });
    QString last;
    b.db().each(plat::Sql(QStringLiteral("select n.billid, n.billtype, n.billdate, n.billcode, n.summary, n.comment, "
                                         "i.ptypeid, -i.qty, -i.total from billindex n join inout i on "
                                         "i.billid=n.billid left join (select c.oldbillid, decsum(c.total) s from "
                                         "balance c join billindex c2 on c2.billid=c.billid and c2.redword=0 "
                                         "group by c.oldbillid) st on st.oldbillid=n.billid where n.redword=0 and "
                                         "n.ifcheck=1 and n.billtype in ('21','22') and coalesce(st.s, 0)=0 "
                                         "order by n.billid")),
                [&](const plat::Cursor& c) {
                    if (t.bills.empty() || c.text(0) != last) {
                        UnsettledBill& u = t.bills.emplace_back();
                        u.billid = last = c.text(0);
                        u.billtype = c.text(1);
                        u.billdate = c.text(2);
                        u.billcode = c.text(3);
                        u.summary = c.text(4);
                        u.comment = c.text(5);
                    }
                    const auto it = index.constFind(c.text(6));
                    if (it != index.cend()) t.bills.back().cells.push_back({it.value(), c.number(7), c.number(8)});
                });
    return t.bills.size();
}

void BM_UnsettledTableVsLines(benchmark::State& st)
{
    SaleBooks& b = SaleBooks::get();
    double floor = 0, own = 0;
    size_t rows = 0;
    for (auto _ : st) {
        Clock::time_point t0, t1, t2;
        FastCores::run([&] {
            t0 = Clock::now();
            benchmark::DoNotOptimize(rawCells(b));
            t1 = Clock::now();
            rows = LoadUnsettledTable(UnsettledOrder::Entry).bills.size();
            t2 = Clock::now();
        });
        floor += ms(t0, t1);
        own += ms(t1, t2);
        st.SetIterationTime(ms(t1, t2) / 1000);
    }
    st.counters["rows"] = double(rows);
    st.counters["floor_ms"] = floor / double(st.iterations());
    st.counters["ratio"] = own / floor;
    BenchGoals::get().checkTime("unsettled table against the raw lines", own / floor, 1.5);
}
BENCHMARK(BM_UnsettledTableVsLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole window: the table, its widths and the view.
void BM_UnsettledWindow(benchmark::State& st)
{
    SaleBooks::get();
    TBP_wjs_DetailFrm f;
    for (auto _ : st)
        f.LoadTable();
    st.counters["columns"] = f.table().colCount();
}
BENCHMARK(BM_UnsettledWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

// BENCH_SETTLE_DUMP=FILE writes every figure the windows read from both
// books (the settlement statement in every state, the unsettled table in
// every order, each cell as shown) to FILE and runs nothing else: the
// same books before and after a change to compare exactly.
void dump(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    QTextStream out(&f);
    {
        BillBooks& b = BillBooks::get();
        for (int state = 0; state < BillBalanceStateItems().size(); ++state) {
            BillBalanceQuery q;
            q.begin = b.cond.beginDate;
            q.end = b.cond.endDate;
            q.stateItem = state;
            out << "settlement, state " << state << "\n";
            b.db().each(BillBalanceStatement(q), [&](const plat::Cursor& c) {
                for (int i = 0; i < c.count(); ++i)
                    out << c.text(i) << '\t';
                out << '\n';
            });
        }
    }
    SaleBooks::get();
    for (const UnsettledOrder order : {UnsettledOrder::Entry, UnsettledOrder::Partner, UnsettledOrder::Employee}) {
        const UnsettledTable t = LoadUnsettledTable(order);
        out << "unsettled, order " << int(order) << "\n";
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.colCount(); ++c)
                if (const QString v = t.cell(c, r); !v.isEmpty()) out << c << '=' << v << '\t';
            out << '\n';
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("BENCH_SETTLE_DUMP")) {
        dump(qEnvironmentVariable("BENCH_SETTLE_DUMP"));
        return 0;
    }
    BenchGoals& goals = BenchGoals::get(); // the load before the books are built
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    goals.summary();
    return goals.exitStatus();
}
