// Bill-code generation and a bound insert against a database with many bills.
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/env.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct BenchDb {
    QTemporaryDir dir;
    Tdm data;
    TMainFrmState state;
    explicit BenchDb(int bills)
    {
        QDir(dir.path()).mkpath("data");
        QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), dir.path() + "/data/kvrdb.fdb");
        QFile(dir.path() + "/data/kvrdb.fdb").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        plat::env::setProgramDir(dir.path());
        dm = &data;
        MainFrm = &state;
        data.Connect();
        plat::Transaction tr(data.adocon);
        for (int i = 1; i <= bills; ++i)
            data.adocon.exec("insert into billindex(billid, billtype, billcode) values(?, '11', ?)",
                             {i, QStringLiteral("JH-2024-01-01-%1").arg(i % 10000, 4, 10, QLatin1Char('0'))});
        tr.commit();
    }
};

void BM_NextBillCode(benchmark::State& st)
{
    BenchDb b(int(st.range(0)));
    for (auto _ : st)
        benchmark::DoNotOptimize(b.data.NextBillCode("JH", "11"));
}
BENCHMARK(BM_NextBillCode)->Arg(1000)->Arg(50000);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
