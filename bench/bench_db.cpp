// Bill-code generation against many bills, small statements in a loop
// with and without the kept prepared statements, the sums of a tree level
// and a ledger opening with the decimal aggregate beside SQLite's sum(), and
// a ledger's opening and rows beside one plain scan of the same rows; the
// integrity check at a million journal lines, and the exit backup beside the
// copy alone at 100,000 and a million, the local way and the network way
// (the program exits 1 when the backup takes over 1.5x the copy on a quiet
// machine; see benchgoals.h); with CORVANE_BENCH_SHARE naming a mounted
// network folder, the exit backup of books there beside cp to that folder.
#include "benchgoals.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/treenav.h"
#include "platform/sqlfrag.h"
#include "query/billrowlist.h"
#include "shell/backup.h"
#include "platform/env.h"
#include "platform/fskind.h"
#include "platform/safety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A copy of the delivered database in the program folder `dir`, connected.
void connectCopy(const QTemporaryDir& dir, Tdm& data, TMainFrmState& state)
{
    QDir(dir.path()).mkpath("data");
    QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), dir.path() + "/data/kvrdb.fdb");
    QFile(dir.path() + "/data/kvrdb.fdb").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    plat::env::setProgramDir(dir.path());
    dm = &data;
    MainFrm = &state;
    if (!data.Connect()) std::abort();
}

// A program folder with the delivered database and `bills` bills of type 11
// spread over many days, among bills of other types.
struct BenchDb {
    QTemporaryDir dir;
    Tdm data;
    TMainFrmState state;
    explicit BenchDb(int bills)
    {
        connectCopy(dir, data, state);
        plat::Transaction tr(data.adocon);
        const QString ins = QStringLiteral("insert into billindex(billid, billtype, billcode) values(?, ?, ?)");
        int id = 0;
        for (int i = 1; i <= bills; ++i) {
            const QString day = QStringLiteral("2024-%1-%2")
                                    .arg(1 + (i / 10000) % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + (i / 400) % 28, 2, 10, QLatin1Char('0'));
            const QString serial = QStringLiteral("%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
            data.adocon.exec(ins,
                             {++id, QStringLiteral("11"), QStringLiteral("JH-") + day + QLatin1Char('-') + serial});
            if (i % 10 == 0)
                data.adocon.exec(ins,
                                 {++id, QStringLiteral("12"), QStringLiteral("JT-") + day + QLatin1Char('-') + serial});
        }
        tr.commit();
    }
};

// Built once per size; the benchmark function runs several times.
template <class Db>
Db& cachedDb(int size)
{
    static std::unique_ptr<Db> db;
    static int built = -1;
    if (built != size) {
        db.reset();
        db = std::make_unique<Db>(size);
        built = size;
    }
    return *db;
}

BenchDb& benchDb(int bills)
{
    return cachedDb<BenchDb>(bills);
}

void BM_NextBillCode(benchmark::State& st)
{
    BenchDb& b = benchDb(int(st.range(0)));
    for (auto _ : st)
        benchmark::DoNotOptimize(b.data.NextBillCode("JH", "11"));
}
BENCHMARK(BM_NextBillCode)->Arg(1000)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// An empty database of its own.
struct SmallDb {
    QTemporaryDir dir;
    plat::Database db;
    SmallDb()
    {
        const QString file = dir.path() + "/t.db";
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.close();
        if (!db.open(file)) std::abort();
        db.execScript(QStringLiteral("create table t (id integer primary key, k text, v real, d text)"));
    }
};

constexpr int kRows = 10000;

// 10,000 inserts in one transaction; range(0): 1 with kept statements, 0 without.
void BM_Inserts(benchmark::State& st)
{
    SmallDb s;
    s.db.setStatementCacheSize(st.range(0) ? plat::Database::kStatementCacheSize : 0);
    const QString sql = QStringLiteral("insert into t(k, v, d) values(?, ?, ?)");
    for (auto _ : st) {
        plat::Transaction tr(s.db);
        for (int i = 0; i < kRows; ++i)
            s.db.exec(sql, {QStringLiteral("k%1").arg(i), i * 1.5, QStringLiteral("2024-01-02")});
        tr.commit();
        st.PauseTiming();
        s.db.exec(QStringLiteral("delete from t"));
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * kRows);
}
BENCHMARK(BM_Inserts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 10,000 selects by key in one transaction.
void BM_Selects(benchmark::State& st)
{
    SmallDb s;
    s.db.setStatementCacheSize(st.range(0) ? plat::Database::kStatementCacheSize : 0);
    {
        plat::Transaction tr(s.db);
        for (int i = 0; i < kRows; ++i)
            s.db.exec(QStringLiteral("insert into t(id, k, v) values(?, ?, ?)"), {i, QStringLiteral("k%1").arg(i), i});
        tr.commit();
    }
    const QString sql = QStringLiteral("select k, v from t where id=?");
    for (auto _ : st) {
        plat::Transaction tr(s.db);
        double sum = 0;
        for (int i = 0; i < kRows; ++i)
            sum += s.db.query(sql, {i}).first().num("v");
        tr.commit();
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kRows);
}
BENCHMARK(BM_Selects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The insert helper with a journal-sized row (15 columns).
void BM_InsertHelper(benchmark::State& st)
{
    SmallDb s;
    s.db.execScript(QStringLiteral("create table j (id integer primary key, c1, c2, c3, c4, c5, c6, c7, c8, c9, "
                                   "c10, c11, c12, c13, c14, c15)"));
    for (auto _ : st) {
        plat::Transaction tr(s.db);
        for (int i = 0; i < kRows; ++i)
            s.db.insert(u"j",
                        {{"c1", i},
                         {"c2", QStringLiteral("JH-2024-01-02-0001")},
                         {"c3", QStringLiteral("11")},
                         {"c4", QDate(2024, 1, 2)},
                         {"c5", QStringLiteral("00001")},
                         {"c6", QStringLiteral("00002")},
                         {"c7", QStringLiteral("00003")},
                         {"c8", 0},
                         {"c9", 0},
                         {"c10", 150.0},
                         {"c11", 3.0},
                         {"c12", QString()},
                         {"c13", QStringLiteral("x")},
                         {"c14", 1},
                         {"c15", QDateTime(QDate(2024, 1, 2), QTime(9, 0))}});
        tr.commit();
    }
    st.SetItemsProcessed(st.iterations() * kRows);
}
BENCHMARK(BM_InsertHelper)->Unit(benchmark::kMillisecond);

// The same rows through exec with the statement written out.
void BM_InsertExec(benchmark::State& st)
{
    SmallDb s;
    s.db.execScript(QStringLiteral("create table j (id integer primary key, c1, c2, c3, c4, c5, c6, c7, c8, c9, "
                                   "c10, c11, c12, c13, c14, c15)"));
    const QString sql = QStringLiteral("insert into j(c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, "
                                       "c15) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (auto _ : st) {
        plat::Transaction tr(s.db);
        for (int i = 0; i < kRows; ++i)
            s.db.exec(sql,
                      {i, QStringLiteral("JH-2024-01-02-0001"), QStringLiteral("11"), QDate(2024, 1, 2),
                       QStringLiteral("00001"), QStringLiteral("00002"), QStringLiteral("00003"), 0, 0, 150.0, 3.0,
                       QString(), QStringLiteral("x"), 1, QDateTime(QDate(2024, 1, 2), QTime(9, 0))});
        tr.commit();
    }
    st.SetItemsProcessed(st.iterations() * kRows);
}
BENCHMARK(BM_InsertExec)->Unit(benchmark::kMillisecond);

// The delivered database with `rows` stock journal rows of cents amounts over
// a three-level goods tree (20 x 50 x 100 items), dated over 2024.
struct JournalDb : BenchDb {
    explicit JournalDb(int rows) : BenchDb(0)
    {
        plat::Transaction tr(data.adocon);
        data.adocon.exec(QStringLiteral(
                             "with recursive n(j) as (select 1 union all select j+1 from n where j<?), "
                             "r as (select j, (j*7919)%100000 as g, (j*104729)%2000000 - 1000000 as c from n) "
                             "insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                             "etypeid, ktypeid, qty, costprice, costtotal, price, total) "
                             "select j, j, date('2024-01-01', '+'||(j%360)||' days'), '21', '0000100001', "
                             "printf('%05d%05d%05d', g/5000+1, (g/100)%50+1, g%100+1), '', '', '00001', "
                             "j%9+1, 0, c/100.0, 0, c/100.0 from r"),
                         {rows});
        tr.commit();
    }
};

JournalDb& journalDb(int rows)
{
    return cachedDb<JournalDb>(rows);
}

// A tree level over the journal (its children's quantity and amount sums) and
// a ledger's opening (the sum of an account's rows from a date on, every row
// here); range(0): the journal rows, range(1): 0 with SQLite's sum(), 1 with
// the decimal decsum().
void BM_TreeSums(benchmark::State& st)
{
    JournalDb& j = journalDb(int(st.range(0)));
    const QString f = st.range(1) ? QStringLiteral("decsum") : QStringLiteral("sum");
    const plat::Sql level = TreeNavigator::childSums(
        TreeNavigator::kRoot,
        {QStringLiteral("inout"), QStringLiteral("ptypeid"), plat::Sql(),
         {f + QStringLiteral("(qty) as q"), f + QStringLiteral("(costtotal) as t"), f + QStringLiteral("(total) as s")},
         {}});
    for (auto _ : st) {
        double sum = 0;
        for (const plat::Row r : j.data.adocon.query(level))
            sum += r.num("t");
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_TreeSums)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_LedgerOpening(benchmark::State& st)
{
    JournalDb& j = journalDb(int(st.range(0)));
    const QString f = st.range(1) ? QStringLiteral("decsum") : QStringLiteral("sum");
    plat::Sql s(QStringLiteral("select coalesce(") + f + QStringLiteral("(costtotal),0) from inout where "));
    s.append(plat::Sql::subtree(u"atypeid", QStringLiteral("0000100001")));
    s.append(QStringLiteral(" and billdate>=?"), {QStringLiteral("2024-01-01")});
    for (auto _ : st)
        benchmark::DoNotOptimize(j.data.adocon.scalar(s));
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_LedgerOpening)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

// The stock ledger of every goods in every warehouse, its rows spread over
// the year as a busy book's are: the opening (the sum of the rows from the
// begin date on) and the listing of the year; range(0): the journal rows;
// range(1): 0 the statement through the date index, 1 the ledger's
// statement, 2 the floor: one plain scan of the same rows (NOT INDEXED).
void BM_LedgerOpeningVsScan(benchmark::State& st)
{
    JournalDb& j = journalDb(int(st.range(0)));
    const QString begin = QStringLiteral("2024-01-01");
    plat::Sql s;
    switch (st.range(1)) {
    case 0:
        s = plat::Sql(QStringLiteral("select coalesce(decsum(costtotal),0) from inout where billdate>=?"), {begin});
        break;
    case 1:
        s = JournalSumSince(QStringLiteral("inout"), QStringLiteral("costtotal"), plat::Sql(), begin);
        break;
    default:
        s = plat::Sql(QStringLiteral("select coalesce(decsum(costtotal),0) from inout not indexed where billdate>=?"),
                      {begin});
    }
    const double expected =
        j.data.adocon.scalar(JournalSumSince(QStringLiteral("inout"), QStringLiteral("costtotal"), plat::Sql(), begin))
            .toDouble();
    for (auto _ : st) {
        // Each opening starts with the connection's page cache empty, as a
        // window opened afresh finds it (the file itself in the system's).
        st.PauseTiming();
        j.data.adocon.exec(QStringLiteral("pragma shrink_memory"));
        st.ResumeTiming();
        const double got = j.data.adocon.scalar(s).toDouble();
        if (got != expected) st.SkipWithError("the sums differ");
        benchmark::DoNotOptimize(got);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_LedgerOpeningVsScan)
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The ledger's rows of the year in its order, read whole: range(1) 1 the
// date condition as the connection chooses it, 2 the floor (NOT INDEXED);
// the date index itself takes minutes at a million rows.
void BM_LedgerRowsVsScan(benchmark::State& st)
{
    JournalDb& j = journalDb(int(st.range(0)));
    const QString from = st.range(1) == 2 ? QStringLiteral("inout g not indexed") : QStringLiteral("inout g");
    plat::Sql s(QStringLiteral("select i.billid, g.billdate, g.qty, g.costtotal from ") + from +
                QStringLiteral(" left join billindex i on i.billid=g.billid where "));
    if (st.range(1) == 2)
        s.append(QStringLiteral("g.billdate between ? and ?"), {QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")});
    else
        s.append(j.data.adocon.rangeCondition(QStringLiteral("inout"), QStringLiteral("g.billdate"),
                                              QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")));
    s.append(QStringLiteral(" order by g.billid, g.orderid, g.rowid"));
    for (auto _ : st) {
        st.PauseTiming();
        j.data.adocon.exec(QStringLiteral("pragma shrink_memory"));
        st.ResumeTiming();
        double sum = 0;
        long long n = 0;
        j.data.adocon.each(s, [&](const plat::Cursor& c) {
            sum += c.number(3);
            ++n;
        });
        if (n != st.range(0)) st.SkipWithError("rows missing");
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_LedgerRowsVsScan)->ArgsProduct({{100000, 1000000}, {1, 2}})->Unit(benchmark::kMillisecond);

} // namespace

// A working database whose journal holds `rows` lines, for the checks the
// program leaves with: the integrity check reads every index against its
// table, and the exit backup follows it.
struct CheckedJournalDb {
    QTemporaryDir dir;
    Tdm data;
    TMainFrmState state;
    explicit CheckedJournalDb(int rows)
    {
        connectCopy(dir, data, state);
        plat::Transaction tr(data.adocon);
        const QString ins = QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, "
                                           "etypeid2, atypeid, total, costtotal) values(?, ?, '11', ?, '00001', "
                                           "'00001', ?, ?, 0)");
        for (int i = 1; i <= rows; ++i) {
            const QString day = QStringLiteral("2024-%1-%2")
                                    .arg(1 + (i / 80000) % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + (i / 3000) % 28, 2, 10, QLatin1Char('0'));
            data.adocon.exec(ins,
                             {i / 3, day, QStringLiteral("0000%1").arg(1 + i % 500),
                              QStringLiteral("00001000%1").arg(1 + i % 9), (i % 997) * 10});
        }
        tr.commit();
    }
};

void BM_IntegrityCheck(benchmark::State& st)
{
    CheckedJournalDb& b = cachedDb<CheckedJournalDb>(int(st.range(0)));
    for (auto _ : st)
        if (!b.data.adocon.integrityFault().isEmpty()) st.SkipWithError("integrity check failed");
}
BENCHMARK(BM_IntegrityCheck)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The login's check on a network folder after a clean end, beside the full
// one above: the quick check, given up after its time.
void BM_LoginQuickCheck(benchmark::State& st)
{
    CheckedJournalDb& b = cachedDb<CheckedJournalDb>(int(st.range(0)));
    const QString file = b.dir.path() + QStringLiteral("/data/kvrdb.fdb");
    for (auto _ : st)
        if (!plat::quickCheckDatabaseFile(file, {}).isEmpty()) st.SkipWithError("quick check failed");
}
BENCHMARK(BM_LoginQuickCheck)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Bytes this process has read and written through system calls so far
// (what a network folder without a cache of its own carries).
std::pair<double, double> ioMb()
{
    QFile io(QStringLiteral("/proc/self/io"));
    double r = 0, w = 0;
    if (io.open(QIODevice::ReadOnly))
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:")) r = line.mid(6).trimmed().toDouble() / 1e6;
            if (line.startsWith("wchar:")) w = line.mid(6).trimmed().toDouble() / 1e6;
        }
    return {r, w};
}

// The exit backup as the program makes it (the copy checked before it takes
// its place, off the calling thread) beside the copy alone through the
// backup interface, in turns, five runs each held to the fast cores (see
// FastCores); the least wall time of each, and the bytes each read and
// wrote. Goal: the backup within 1.5x the copy.
void BM_ExitBackupVsCopy(benchmark::State& st)
{
    CheckedJournalDb& b = cachedDb<CheckedJournalDb>(int(st.range(0)));
    const QString backup = b.dir.path() + QStringLiteral("/backup/exit.db");
    const QString copy = b.dir.path() + QStringLiteral("/backup/copy.db");
    QDir(b.dir.path()).mkpath(QStringLiteral("backup"));
    // The backup folder taken for a network folder: the copy made and
    // checked in memory, then written in large blocks.
    struct Folder {
        ~Folder() { plat::fs::setNetworkFolder(QString()); }
    } folder;
    plat::fs::setNetworkFolder(st.range(1) ? b.dir.path() + QStringLiteral("/backup") : QString());
    constexpr double none = std::numeric_limits<double>::max();
    double wall[2] = {none, none}, cpu[2] = {none, none}, readMb[2] = {0, 0}, writtenMb[2] = {0, 0};
    const auto run = [&](int k) {
        double c = 0, w = 0;
        bool ok = false;
        FastCores::run([&] {
            QFile::remove(backup);
            QFile::remove(copy);
            const auto w0 = std::chrono::steady_clock::now();
            const double c0 = cpuMs();
            const auto io0 = ioMb();
            ok = k == 0 ? BackupDatabase(backup) : b.data.adocon.backupTo(copy);
            c = cpuMs() - c0;
            readMb[k] = ioMb().first - io0.first;
            writtenMb[k] = ioMb().second - io0.second;
            w = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
        });
        if (!ok) st.SkipWithError("backup failed");
        wall[k] = std::min(wall[k], w);
        cpu[k] = std::min(cpu[k], c);
    };
    for (auto _ : st) {
        for (int i = 0; i < 5; ++i) {
            run(1);
            run(0);
        }
        st.SetIterationTime(wall[0] / 1000);
    }
    st.counters["copy_ms"] = wall[1];
    st.counters["ratio"] = wall[0] / wall[1];
    st.counters["cpu_ms"] = cpu[0];
    st.counters["copy_cpu_ms"] = cpu[1];
    st.counters["read_mb"] = readMb[0];
    st.counters["copy_read_mb"] = readMb[1];
    st.counters["written_mb"] = writtenMb[0];
    st.counters["copy_written_mb"] = writtenMb[1];
    BenchGoals::get().checkTime("exit backup at " + std::to_string(st.range(0)) + " rows" +
                                    (st.range(1) ? " (network way)" : "") + " (" + std::to_string(int(wall[0])) +
                                    " ms) / the copy (" + std::to_string(int(wall[1])) + " ms)",
                                wall[0] / wall[1], 1.5);
}
BENCHMARK(BM_ExitBackupVsCopy)->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);


// The exit backup with the books on a mounted network folder (the folder
// named by CORVANE_BENCH_SHARE, e.g. an sshfs mount; not run without it):
// the books put there and opened through it as the program opens them, the
// backup into the backup folder there beside a plain copy of the books file
// into the same folder (cp), in turns; the least wall time of each. Goal:
// the backup within 2x the copy.
void BM_ExitBackupOnShare(benchmark::State& st, const QString& share)
{
    CheckedJournalDb& b = cachedDb<CheckedJournalDb>(int(st.range(0)));
    QDir(share).mkpath(QStringLiteral("data"));
    QDir(share).mkpath(QStringLiteral("backup"));
    const QString books = share + QStringLiteral("/data/kvrdb.fdb");
    const QString backup = share + QStringLiteral("/backup/exit.db");
    const QString copy = share + QStringLiteral("/backup/copy.db");
    QFile::remove(books);
    if (!QFile::copy(b.dir.path() + QStringLiteral("/data/kvrdb.fdb"), books)) {
        st.SkipWithError("cannot put the books on the share");
        return;
    }
    Tdm data;
    TMainFrmState state;
    Tdm* const kept = dm;
    TMainFrmState* const keptState = MainFrm;
    plat::env::setProgramDir(share);
    dm = &data;
    MainFrm = &state;
    struct Back {
        Tdm* d;
        TMainFrmState* s;
        QString dir;
        ~Back()
        {
            dm = d;
            MainFrm = s;
            plat::env::setProgramDir(dir);
        }
    } back{kept, keptState, b.dir.path()};
    if (!data.Connect()) {
        st.SkipWithError("cannot open the books on the share");
        return;
    }
    const double mb = double(QFileInfo(books).size()) / 1e6;
    constexpr double none = std::numeric_limits<double>::max();
    double wall[2] = {none, none};
    const auto run = [&](int k) {
        QFile::remove(backup);
        QFile::remove(copy);
        const auto w0 = std::chrono::steady_clock::now();
        bool ok;
        if (k == 0) {
            ok = BackupDatabase(backup);
        } else {
            QProcess cp;
            cp.start(QStringLiteral("cp"), {books, copy});
            ok = cp.waitForFinished(-1) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
        }
        const double w = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
        if (!ok) st.SkipWithError(k == 0 ? "backup failed" : "cp failed");
        wall[k] = std::min(wall[k], w);
    };
    for (auto _ : st) {
        for (int i = 0; i < 3; ++i) {
            run(1);
            run(0);
        }
        st.SetIterationTime(wall[0] / 1000);
    }
    data.adocon.close();
    QFile::remove(backup);
    QFile::remove(copy);
    QFile::remove(books);
    st.counters["mb"] = mb;
    st.counters["copy_ms"] = wall[1];
    st.counters["ratio"] = wall[0] / wall[1];
    BenchGoals::get().checkTime("exit backup of " + std::to_string(int(mb)) + " MB on the share (" +
                                    std::to_string(int(wall[0])) + " ms) / cp to the share (" +
                                    std::to_string(int(wall[1])) + " ms)",
                                wall[0] / wall[1], 2.0);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchGoals& goals = BenchGoals::get(); // the load before the runs
    benchmark::Initialize(&argc, argv);
    if (const QString share = qEnvironmentVariable("CORVANE_BENCH_SHARE"); !share.isEmpty())
        benchmark::RegisterBenchmark("BM_ExitBackupOnShare", BM_ExitBackupOnShare, share)
            ->Arg(2000000)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    goals.summary();
    return goals.exitStatus();
}
