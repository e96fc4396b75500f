// The picker over 100,000 goods with stock in 5 warehouses, against one
// grouped scan of the stock table.
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"
#include "stockcatalogue.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Catalogue : StockCatalogue {
    std::unique_ptr<TSelectFrm> frm;
    Catalogue() { frm = std::make_unique<TSelectFrm>(); }
    static Catalogue& get()
    {
        static Catalogue c;
        return c;
    }
};

void BM_GroupedStockScan(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    for (auto _ : st)
        benchmark::DoNotOptimize(c.data.adocon.query(
            QStringLiteral("select ptypeid, sum(qty), sum(total) from goodsstocks group by ptypeid")));
}
BENCHMARK(BM_GroupedStockScan)->Unit(benchmark::kMillisecond);

void BM_BrowseTopLevel(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    c.frm->SelectKind = QStringLiteral("ptype");
    c.frm->SelectFilter.clear();
    c.frm->SelectKtypeId = st.range(0) ? QStringLiteral("00003") : QString();
    for (auto _ : st) {
        c.frm->CurParId = QStringLiteral("00000");
        c.frm->ListLevel();
    }
    st.counters["rows"] = c.frm->sg->rowCount() - 1;
}
BENCHMARK(BM_BrowseTopLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FlatSearch(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    c.frm->SelectKind = QStringLiteral("ptype");
    c.frm->SelectFilter = QStringLiteral("商品9999");
    c.frm->SelectKtypeId.clear();
    for (auto _ : st)
        c.frm->ListLevel();
    st.counters["rows"] = c.frm->sg->rowCount() - 1;
}
BENCHMARK(BM_FlatSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
