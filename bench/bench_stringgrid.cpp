// Loading, sorting and folding a large string grid; filling it beside a
// plain list.
#include "platform/stringgrid.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <random>

namespace {

constexpr int kCols = 12;

// Texts for one row as a query window would load them.
QStringList rowTexts(int i)
{
    static const QStringList names = {QStringLiteral("苹果"), QStringLiteral("香蕉"), QStringLiteral("橙子"),
                                      QStringLiteral("葡萄"), QStringLiteral("西瓜"), QStringLiteral("梨")};
    QStringList r;
    r << QString::number(i) << QStringLiteral("SP%1").arg(i, 6, 10, QLatin1Char('0'))
      << names[i % names.size()] + QString::number(i % 97) << QStringLiteral("箱");
    for (int c = 4; c < kCols; ++c)
        r << QString::number((i * 7919 + c * 104729) % 100000 / 100.0);
    r << QString::number(i); // hidden id
    return r;
}

const std::vector<QStringList>& texts(int rows)
{
    static std::vector<QStringList> all;
    while (int(all.size()) < rows)
        all.push_back(rowTexts(int(all.size()) + 1));
    return all;
}

void fill(plat::StringGrid& g, int rows)
{
    const auto& src = texts(rows);
    g.beginUpdate();
    g.setColCount(kCols);
    g.setRowCount(rows + 1);
    for (int r = 0; r < rows; ++r) {
        const QStringList& t = src[size_t(r)];
        for (int c = 0; c < t.size(); ++c)
            g.setCell(c, r + 1, t[c]);
    }
    g.endUpdate();
}

void BM_Fill(benchmark::State& st)
{
    const int rows = int(st.range(0));
    texts(rows);
    for (auto _ : st) {
        st.PauseTiming();
        auto g = std::make_unique<plat::StringGrid>();
        st.ResumeTiming();
        fill(*g, rows);
        st.PauseTiming();
        g.reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * rows);
}
BENCHMARK(BM_Fill)->Arg(100000)->Unit(benchmark::kMillisecond);

// The figure columns of a filled grid fitted to their widest figures: every
// cell read once, beside BM_Fill of the same rows.
void BM_FitFigures(benchmark::State& st)
{
    const int rows = int(st.range(0));
    texts(rows);
    for (auto _ : st) {
        st.PauseTiming();
        auto g = std::make_unique<plat::StringGrid>();
        fill(*g, rows);
        st.ResumeTiming();
        g->fitFigures();
        st.PauseTiming();
        g.reset();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * rows);
}
BENCHMARK(BM_FitFigures)->Arg(100000)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// 1,000,000 rows of 13 texts: into a plain list of string lists (the floor),
// into the grid cell by cell, and into the grid as whole rows. The time is
// the cell-by-cell fill's; the ratios are each fill over the plain list.
// Each starts on a heap trimmed back to the system, so that each takes its
// memory fresh; freeing is not timed.
void BM_FillVsPlainList(benchmark::State& st)
{
    const int rows = int(st.range(0));
    const auto& src = texts(rows);
    double plain = 0, cells = 0, whole = 0;
    for (auto _ : st) {
        malloc_trim(0);
        const auto t0 = Clock::now();
        std::vector<QStringList> list;
        list.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const QStringList& t = src[size_t(r)];
            QStringList l;
            l.reserve(t.size());
            for (const QString& c : t)
                l.append(c);
            list.push_back(std::move(l));
        }
        const auto t1 = Clock::now();
        list = {};

        auto g = std::make_unique<plat::StringGrid>();
        malloc_trim(0);
        const auto t2 = Clock::now();
        fill(*g, rows);
        const auto t3 = Clock::now();
        g.reset();

        g = std::make_unique<plat::StringGrid>();
        g->setColCount(kCols);
        malloc_trim(0);
        const auto t4 = Clock::now();
        std::vector<QStringList> body;
        body.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            const QStringList& t = src[size_t(r)];
            QStringList l;
            l.reserve(t.size());
            for (const QString& c : t)
                l.append(c);
            body.push_back(std::move(l));
        }
        g->setRows(std::move(body));
        const auto t5 = Clock::now();
        g.reset();

        plain += ms(t0, t1);
        cells += ms(t2, t3);
        whole += ms(t4, t5);
        st.SetIterationTime(ms(t2, t3) / 1000);
    }
    const double n = double(st.iterations());
    st.counters["plain_ms"] = plain / n;
    st.counters["setCell_ms"] = cells / n;
    st.counters["setRows_ms"] = whole / n;
    st.counters["setCell/plain"] = cells / plain;
    st.counters["setRows/plain"] = whole / plain;
}
BENCHMARK(BM_FillVsPlainList)->Arg(1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Sorts by an amount column (numeric) or the name column (text), keeping
// the last row as a total; the key column is shuffled before each run.
void sortBench(benchmark::State& st, int col, bool numeric)
{
    const int rows = int(st.range(0));
    plat::StringGrid g;
    fill(g, rows);
    std::vector<QString> keys;
    for (int r = 1; r <= rows; ++r)
        keys.push_back(g.cell(col, r));
    std::mt19937 rng(42);
    for (auto _ : st) {
        st.PauseTiming();
        std::shuffle(keys.begin(), keys.end(), rng);
        g.beginUpdate();
        for (int r = 1; r <= rows; ++r)
            g.setCell(col, r, keys[size_t(r - 1)]);
        g.endUpdate();
        st.ResumeTiming();
        g.sortByColumn(col, true, numeric, true);
    }
    st.SetItemsProcessed(st.iterations() * rows);
}

void BM_SortNumeric(benchmark::State& st)
{
    sortBench(st, 5, true);
}
BENCHMARK(BM_SortNumeric)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortText(benchmark::State& st)
{
    sortBench(st, 2, false);
}
BENCHMARK(BM_SortText)->Arg(100000)->Unit(benchmark::kMillisecond);

// Painting a shown window of a large grid.
void BM_Paint(benchmark::State& st)
{
    plat::StringGrid g;
    fill(g, int(st.range(0)));
    g.resize(1000, 700);
    g.scrollToBottom();
    for (auto _ : st)
        benchmark::DoNotOptimize(g.grab());
}
BENCHMARK(BM_Paint)->Arg(100000)->Unit(benchmark::kMillisecond);

// A shown grid scrolled to its middle, painted and then reloaded, with its
// last row kept in view as a total (1) beside the same grid without (0).
void BM_TotalRowShown(benchmark::State& st)
{
    const int rows = int(st.range(0));
    plat::StringGrid g;
    g.setTotalRow(st.range(1) != 0);
    fill(g, rows);
    g.resize(1000, 700);
    g.show();
    QCoreApplication::processEvents();
    g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum() / 2);
    double paint = 0, load = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(g.grab());
        const auto t1 = Clock::now();
        std::vector<QStringList> body(texts(rows).begin(), texts(rows).begin() + rows);
        const auto t2 = Clock::now();
        g.setRows(std::move(body));
        QCoreApplication::processEvents();
        const auto t3 = Clock::now();
        paint += ms(t0, t1);
        load += ms(t2, t3);
        st.SetIterationTime((ms(t0, t1) + ms(t2, t3)) / 1000);
    }
    st.counters["paint_ms"] = paint / double(st.iterations());
    st.counters["load_ms"] = load / double(st.iterations());
}
BENCHMARK(BM_TotalRowShown)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Folding every group and unfolding them again on a shown grid grouped by
// the name column (about 600 groups), the first columns frozen as the sales
// detail window has them; beside the floor, a grid that hides nothing
// taking the same rows (what every load of a query window costs), and the
// bare reset of that grid. The time is the fold's.
void BM_FoldVsFloor(benchmark::State& st)
{
    const int rows = int(st.range(0));
    const auto& src = texts(rows);
    const auto shown = [](plat::StringGrid& g) {
        g.resize(1000, 700);
        g.setFrozen(0, 2);
        g.show();
    };
    plat::StringGrid g;
    fill(g, rows);
    shown(g);
    plat::StringGrid flat;
    flat.setColCount(kCols);
    shown(flat);
    QCoreApplication::processEvents();
    plat::StringGrid::Grouping grouping;
    grouping.sumCols = {5, 6};
    g.groupBy(2, grouping);
    QCoreApplication::processEvents();
    double fold = 0, unfold = 0, load = 0, reset = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        g.setGroupsExpanded(false);
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        g.setGroupsExpanded(true);
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        std::vector<QStringList> body(src.begin(), src.begin() + rows);
        const auto t3 = Clock::now();
        flat.setRows(std::move(body));
        QCoreApplication::processEvents();
        const auto t4 = Clock::now();
        flat.beginUpdate();
        flat.endUpdate();
        QCoreApplication::processEvents();
        const auto t5 = Clock::now();
        fold += ms(t0, t1);
        unfold += ms(t1, t2);
        load += ms(t3, t4);
        reset += ms(t4, t5);
        st.SetIterationTime(ms(t0, t1) / 1000);
    }
    const double n = double(st.iterations());
    st.counters["fold_ms"] = fold / n;
    st.counters["unfold_ms"] = unfold / n;
    st.counters["load_ms"] = load / n;
    st.counters["reset_ms"] = reset / n;
    st.counters["fold/load"] = fold / load;
    st.counters["unfold/load"] = unfold / load;
}
BENCHMARK(BM_FoldVsFloor)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
