// Stock status over 100,000 goods with stock in 5 warehouses: the top
// level, a folder of 100 goods and the leaf list, for every warehouse or one.
#include "platform/stringgrid.h"
#include "stock/goodsstockfrm.h"
#include "stockcatalogue.h"

#include <QComboBox>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Catalogue : StockCatalogue {
    std::unique_ptr<TGoodsStockFrm> frm;
    Catalogue()
    {
        MainFrm->IsAdmin = true;
        frm = std::make_unique<TGoodsStockFrm>();
    }
    static Catalogue& get()
    {
        static Catalogue c;
        return c;
    }
};

// Arguments: the node (0 the top, 1 a folder of 100 goods, 2 the leaf list
// of stocked goods) and whether one warehouse is chosen.
void BM_StockLevel(benchmark::State& st)
{
    Catalogue& c = Catalogue::get();
    const QString node = st.range(0) == 1 ? QStringLiteral("0001000025") : QStringLiteral("00000");
    c.frm->KtypeId = st.range(1) ? QStringLiteral("00003") : QStringLiteral("0");
    c.frm->CbSortType->setCurrentIndex(st.range(0) == 2 ? 1 : 0);
    for (auto _ : st)
        c.frm->LoadLevel(node);
    st.counters["rows"] = c.frm->sg->rowCount() - 1;
}
BENCHMARK(BM_StockLevel)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
