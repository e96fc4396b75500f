// The picker over 100,000 goods with 500,000 stock rows in 5 warehouses,
// against one grouped scan of the stock table; its search beside a
// statement that filters the goods first and then sums their stock.
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"
#include "stockcatalogue.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

struct Catalogue : StockCatalogue {
    std::unique_ptr<TSelectFrm> frm;
    Catalogue() : StockCatalogue(5)
    {
        frm = std::make_unique<TSelectFrm>();
        // The catalogue is a static object and outlives main, but a widget must be destroyed while
        // the QApplication still exists. The hook therefore drops the window earlier. Capturing
        // this is sound because the static object never moves.
        BeforeAppEnds().push_back([this] { frm.reset(); });
    }
    static Catalogue& get()
    {
        static Catalogue c;
        return c;
    }
};

// The yardstick for browsing: one pass over all stock rows with a sum per product, and no window
// involved.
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
    // The benchmarks share one window and its settings persist, so each sets kind, filter and
    // warehouse itself and does not depend on which ran before.
    c.frm->SelectKind = QStringLiteral("ptype");
    c.frm->SelectFilter.clear();
    // Argument 0 leaves the warehouse empty, argument 1 restricts the list to warehouse 00003.
    c.frm->SelectKtypeId = st.range(0) ? QStringLiteral("00003") : QString();
    for (auto _ : st) {
        c.frm->CurParId = QStringLiteral("00000");
        c.frm->ListLevel();
    }
    st.counters["rows"] = c.frm->sg->rowCount() - 1;
}
BENCHMARK(BM_BrowseTopLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the matching goods first, each joined to its stock rows.
const QString kGoodsFirst = QStringLiteral(
    "select p.typeid, p.parid, p.sonsum, p.soncount, p.usercode, p.fullname, p.standard, p.type, p.area, p.unit1, "
    "p.saleprice1, p.saleprice2, p.saleprice3, p.saleprice4, p.downprice, sum(g.qty), sum(g.total) "
    "from b_ptype p left join goodsstocks g on g.ptypeid=p.typeid "
    "where p.deleted=0 and p.sonsum=0 and (p.usercode like ? or p.fullname like ? or p.pycode like ?) "
    "group by p.typeid order by p.typeid");

void BM_FlatSearch(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    c.frm->SelectKind = QStringLiteral("ptype");
    c.frm->SelectFilter = QStringLiteral("商品9999");
    // The comparison statement sums stock over all warehouses, so the window must not be
    // restricted to one either.
    c.frm->SelectKtypeId.clear();
    const QString like = QStringLiteral("%商品9999%");
    double floor = 0, own = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        // The same pattern is bound three times, for the user code, the full name and pycode.
        // Running this in the same pass as the window's search exposes both to the same machine
        // load.
        benchmark::DoNotOptimize(c.data.adocon.query(kGoodsFirst, {like, like, like}));
        const auto t1 = std::chrono::steady_clock::now();
        c.frm->ListLevel();
        const auto t2 = std::chrono::steady_clock::now();
        floor += std::chrono::duration<double, std::milli>(t1 - t0).count();
        own += std::chrono::duration<double, std::milli>(t2 - t1).count();
        // Only the window's search counts as the benchmark's time, given in seconds; the statement
        // shows up in floor_ms and ratio.
        st.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    st.counters["rows"] = c.frm->sg->rowCount() - 1;
    st.counters["floor_ms"] = floor / double(st.iterations());
    st.counters["ratio"] = own / floor;
}
BENCHMARK(BM_FlatSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
