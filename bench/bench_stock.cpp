// Stock status over 100,000 goods with stock in 5 warehouses: the top
// level, a folder of 100 goods and the leaf list, for every warehouse or one.
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "stock/goodsstockfrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// 20 folders of 50 folders of 100 goods; every goods item has stock in one
// of the 5 warehouses.
struct Catalogue {
    QTemporaryDir dir;
    Tdm data;
    TMainFrmState state;
    std::unique_ptr<TGoodsStockFrm> frm;
    Catalogue()
    {
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        const QString file = dir.path() + QStringLiteral("/data/kvrdb.fdb");
        QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), file);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        plat::env::setProgramDir(dir.path() + QLatin1Char('/'));
        dm = &data;
        MainFrm = &state;
        if (!data.Connect()) std::abort();
        plat::Database& db = data.adocon;
        plat::Transaction tr(db);
        const QString goods = QStringLiteral(
            "insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, pycode) values(?,?,?,?,?,?,?)");
        auto code = [](int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); };
        int serial = 0;
        for (int a = 1; a <= 20; ++a) {
            const QString ta = code(a);
            db.exec(goods, {ta, QStringLiteral("00000"), 50, 50, ta, QStringLiteral("类别%1").arg(a), ta});
            for (int b = 1; b <= 50; ++b) {
                const QString tb = ta + code(b);
                db.exec(goods, {tb, ta, 100, 100, tb, QStringLiteral("小类%1").arg(b), tb});
                for (int c = 1; c <= 100; ++c) {
                    const QString tc = tb + code(c);
                    ++serial;
                    db.exec(goods,
                            {tc, tb, 0, 0, QStringLiteral("SP%1").arg(serial), QStringLiteral("商品%1").arg(serial),
                             QStringLiteral("SP")});
                    db.exec(QStringLiteral("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) "
                                           "values(?,?,?,?,?)"),
                            {code(serial % 5 + 1), tc, serial % 7 + 1, 2.5, 2.5 * (serial % 7 + 1)});
                }
            }
        }
        tr.commit();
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
