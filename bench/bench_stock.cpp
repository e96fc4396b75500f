// Stock status over 100,000 goods with stock in 5 warehouses, 500,000 stock
// rows (CORVANE_BENCH_STOCK_ROWS=1..4 gives each goods item that many stock
// rows instead, for a shorter run): the top level, a folder of 100 goods and
// the leaf list, for every warehouse or one; and, each beside its floor in
// the same run, the top level against the grouped scan and the leaf list
// against its own statement read into strings, with a reload against the
// first load in time and memory.
#include "platform/stringgrid.h"
#include "stock/goodsstockfrm.h"
#include "stockcatalogue.h"

#include <sqlite3.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <memory>

namespace {

int stockRows()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("CORVANE_BENCH_STOCK_ROWS", &ok);
    return ok ? std::clamp(n, 1, 5) : 5;
}

struct Catalogue : StockCatalogue {
    std::unique_ptr<TGoodsStockFrm> frm;
    Catalogue() : StockCatalogue(stockRows())
    {
        MainFrm->IsAdmin = true;
        frm = std::make_unique<TGoodsStockFrm>();
        BeforeAppEnds().push_back([this] { frm.reset(); });
    }
    static Catalogue& get()
    {
        static Catalogue c;
        return c;
    }
};

// The combo's item without the load its change runs.
void setItem(TGoodsStockFrm& f, int item)
{
    const bool blocked = f.CbSortType->blockSignals(true);
    f.CbSortType->setCurrentIndex(item);
    f.CbSortType->blockSignals(blocked);
}

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The rows of a statement as texts straight from SQLite: the floor of a list.
std::vector<QStringList> rawRows(plat::Database& db, const plat::Sql& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.text().toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) std::abort();
    int i = 0;
    for (const QVariant& v : sql.values()) {
        if (v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st, ++i, v.toLongLong());
        } else {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, ++i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
    }
    const int n = sqlite3_column_count(st);
    std::vector<QStringList> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList r;
        r.reserve(n);
        for (int c = 0; c < n; ++c)
            r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                   sqlite3_column_bytes(st, c));
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
}

// Memory of this process in kB from /proc/self/status ("VmRSS", "VmHWM").
double kb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Resets the peak (VmHWM) to the current resident size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Arguments: the node (0 the top, 1 a folder of 100 goods, 2 the leaf list
// of stocked goods) and whether one warehouse is chosen.
void BM_StockLevel(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    const QString node = st.range(0) == 1 ? QStringLiteral("0001000025") : QStringLiteral("00000");
    c.frm->KtypeId = st.range(1) ? QStringLiteral("00003") : QStringLiteral("0");
    setItem(*c.frm, st.range(0) == 2 ? 1 : 0);
    for (auto _ : st)
        c.frm->LoadLevel(node);
    st.counters["rows"] = c.frm->sg->rowCount() - 1;
}
BENCHMARK(BM_StockLevel)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The top level for every warehouse against the grouped scan of the stock
// rows; the time is the level's, "ratio" the level over the scan.
void BM_TopLevelVsGroupedScan(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    c.frm->KtypeId = QStringLiteral("0");
    setItem(*c.frm, 0);
    const plat::Sql scan(
        QStringLiteral("select substr(ptypeid,1,5) k, sum(qty), sum(total) from goodsstocks group by k"));
    double floor = 0, level = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(rawRows(c.data.adocon, scan));
        const auto t1 = Clock::now();
        c.frm->LoadLevel(QStringLiteral("00000"));
        const auto t2 = Clock::now();
        floor += ms(t0, t1);
        level += ms(t1, t2);
        st.SetIterationTime(ms(t1, t2) / 1000);
    }
    st.counters["scan_ms"] = floor / double(st.iterations());
    st.counters["level_ms"] = level / double(st.iterations());
    st.counters["ratio"] = level / floor;
}
BENCHMARK(BM_TopLevelVsGroupedScan)->UseManualTime()->Unit(benchmark::kMillisecond);

// The leaf list "数量不为0" for every warehouse (one row per stock row):
// its own statement read into strings; the first load into a shown window
// at the top level; a reload of the list while it shows; the way back to
// the tree. The time is the first load's. Memory is the process's peak resident size during each
// load above its size before the first (kernel high-water mark, reset
// before each load; freed heap trimmed before the baseline).
void BM_LeafListVsItsStatement(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    double statement = 0, first = 0, reload = 0, back = 0, firstKb = 0, reloadKb = 0;
    double rows = 0;
    for (auto _ : st) {
        plat::Sql sql;
        {
            TGoodsStockFrm probe;
            setItem(probe, 1);
            sql = probe.Statement(QStringLiteral("00000"));
        }
        const auto t0 = Clock::now();
        std::vector<QStringList> raw = rawRows(c.data.adocon, sql);
        const auto t1 = Clock::now();
        rows = double(raw.size());
        raw = {};

        auto f = std::make_unique<TGoodsStockFrm>();
        f->show();
        QCoreApplication::processEvents();
        malloc_trim(0);
        const double base = kb("VmRSS");
        resetPeak();
        const auto t2 = Clock::now();
        f->CbSortType->setCurrentIndex(1);
        const auto t3 = Clock::now();
        firstKb += kb("VmHWM") - base;
        QCoreApplication::processEvents();
        resetPeak();
        const auto t4 = Clock::now();
        f->LoadLevel(f->CurParId);
        const auto t5 = Clock::now();
        reloadKb += kb("VmHWM") - base;
        QCoreApplication::processEvents();
        const auto t6 = Clock::now();
        f->CbSortType->setCurrentIndex(0);
        back += ms(t6, Clock::now());
        f.reset();
        malloc_trim(0);

        statement += ms(t0, t1);
        first += ms(t2, t3);
        reload += ms(t4, t5);
        st.SetIterationTime(ms(t2, t3) / 1000);
    }
    const double n = double(st.iterations());
    st.counters["rows"] = rows;
    st.counters["statement_ms"] = statement / n;
    st.counters["first_ms"] = first / n;
    st.counters["reload_ms"] = reload / n;
    st.counters["back_to_tree_ms"] = back / n;
    st.counters["first/statement"] = first / statement;
    st.counters["reload/first"] = reload / first;
    st.counters["first_MB"] = firstKb / n / 1024;
    st.counters["reload_MB"] = reloadKb / n / 1024;
    st.counters["reload/first_mem"] = reloadKb / firstKb;
}
BENCHMARK(BM_LeafListVsItsStatement)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
