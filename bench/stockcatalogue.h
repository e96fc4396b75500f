#pragma once
// A program folder with a copy of the delivered database and 20 folders of
// 50 folders of 100 goods; every goods item has stock in one of the 5
// warehouses, or with stockRows 2 to 5 in that many (5: 500,000 stock rows).

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <vector>

// Work to do once the benchmarks ran, while the application still lives:
// the windows a benchmark keeps between its runs close there, none after
// the application.
inline std::vector<std::function<void()>>& BeforeAppEnds()
{
    static std::vector<std::function<void()>> work;
    return work;
}

struct StockCatalogue {
    QTemporaryDir dir;
    Tdm data;
    TMainFrmState state;
    explicit StockCatalogue(int stockRows = 1)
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
                    for (int k = 0; k < stockRows; ++k) {
                        const int qty = (serial + k) % 7 + 1;
                        db.exec(QStringLiteral("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) "
                                               "values(?,?,?,?,?)"),
                                {code((serial + k) % 5 + 1), tc, qty, 2.5, 2.5 * qty});
                    }
                }
            }
        }
        tr.commit();
    }
};

// main() of a widget benchmark: an offscreen application, then the benchmarks.
inline int RunWidgetBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto it = BeforeAppEnds().rbegin(); it != BeforeAppEnds().rend(); ++it)
        (*it)();
    BeforeAppEnds().clear();
    return 0;
}
