// A list report of 10,000 rows x 8 columns prepared to pages: pages per
// second, and the cost of a page early and late in the report.

#include "benchboxes.h"
#include "listreport.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

void setUp()
{
    static bool done = false;
    if (done) return;
    done = true;
    SetQelMeasurer(std::make_shared<TQelFixedMeasurer>());
    InstallReportParser();
    QelRegisterStyles();
    takeBenchBoxes();
}

void BM_ListReport(benchmark::State& state)
{
    setUp();
    ListReport list(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        list.report.Prepare();
        endIfBenchSaidAnything("preparing");
        pages = list.report.PreparedPages.size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Linear in records: the time per page at 1,000 and at 10,000 rows agree.
BENCHMARK(BM_ListReport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The cost of a page early and late in one report: the time between the
// first pages and between the last pages written.
void BM_PageCostEarlyAndLate(benchmark::State& state)
{
    setUp();
    ListReport list(10000);
    using Clock = std::chrono::steady_clock;
    double early = 0, late = 0;
    for (auto _ : state) {
        std::vector<Clock::time_point> stamps;
        list.report.OnNewPage = nullptr;
        list.report.PreparedPages.clear();
        rpt::QelDataSet* ds = &list.ds;
        int seen = 0;
        ds->afterScroll = [&] {
            if (list.report.PreparedPages.size() != seen) {
                seen = list.report.PreparedPages.size();
                stamps.push_back(Clock::now());
            }
        };
        list.report.Prepare();
        endIfBenchSaidAnything("preparing");
        ds->afterScroll = nullptr;
        const size_t n = stamps.size();
        if (n > 40) {
            early = std::chrono::duration<double, std::micro>(stamps[20] - stamps[10]).count() / 10;
            late = std::chrono::duration<double, std::micro>(stamps[n - 1] - stamps[n - 11]).count() / 10;
        }
    }
    state.counters["early_us_per_page"] = early;
    state.counters["late_us_per_page"] = late;
}
BENCHMARK(BM_PageCostEarlyAndLate)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
