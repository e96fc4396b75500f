// Stocktaking over 100,000 goods, each beside its raw floor in the same run:
// starting a stocktake against the bare insert ... select of its lines, and
// saving 100,000 counts from the sheet against prepared updates in one
// transaction.
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "stock/checkfrm.h"
#include "stock/stocktake.h"
#include "stockcatalogue.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// The result is in whole and fractional seconds, the unit SetIterationTime takes; the counters in
// milliseconds multiply it by 1000.
double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Ends the process on an SQL error, so that a statement that failed early never passes for a fast
// one.
void run(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// Built at the first call and shared by both benchmarks, so stocktakes left by one are still there
// when the next starts; each clears them first.
StockCatalogue& catalogue()
{
    static StockCatalogue c;
    return c;
}

// The bare statement that fills the lines, with its values bound, in one
// transaction.
double rawStart(sqlite3* db)
{
    // The clock covers the begin and the commit too, so the cost of writing the transaction out is
    // part of the floor.
    const auto t0 = Clock::now();
    run(db, "begin immediate");
    run(db, "insert into checkindex(checkdate, ktypeid, checkflag, ifok) values('2024-03-01','00001',0,0)");
    // Read before the lines go in: their insert would move the last rowid on from the head's.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    sqlite3_stmt* st = nullptr;
    // The left join keeps goods without a stock row in warehouse 00001: they get qty 0, realqty 0
    // and a null price. Goods with 7 in stock get 7 in both, with diff 0.
    const char* sql = "insert into checkdetail(checkid, ptypeid, ktypeid, qty, price, realqty, diff, flag) "
                      "select ?, p.typeid, ?, coalesce(g.qty,0), g.price, coalesce(g.qty,0), 0, 0 "
                      "from b_ptype p left join goodsstocks g on g.ptypeid=p.typeid and g.ktypeid=? "
                      "where p.soncount=0 and p.deleted=0 and p.typeid<>'00000'";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_text(st, 2, "00001", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, "00001", -1, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_finalize(st);
    run(db, "commit");
    return seconds(t0, Clock::now());
}

// Empties both tables whole, not one stocktake; callers keep it outside their clocks.
void clearStocktakes(sqlite3* db)
{
    run(db, "delete from checkdetail");
    run(db, "delete from checkindex");
}

void BM_StartStocktakeVsInsertSelect(benchmark::State& state)
{
    StockCatalogue& c = catalogue();
    sqlite3* db = c.data.adocon.handle();
    double ours = 0, raw = 0;
    for (auto _ : state) {
        // Cleared before each side, so that both insert into empty tables and neither pays for the
        // other's rows.
        clearStocktakes(db);
        raw += rawStart(db);
        clearStocktakes(db);
        const auto t0 = Clock::now();
        const QString id = CreateStocktake(c.data.adocon, QStringLiteral("00001"), QStringLiteral("2024-03-01"));
        const double t = seconds(t0, Clock::now());
        ours += t;
        benchmark::DoNotOptimize(id);
        state.SetIterationTime(t);
    }
    state.counters["raw_ms"] = raw * 1000 / double(state.iterations());
    // A ratio of sums over the same passes, so the number of iterations cancels out.
    state.counters["ratio"] = ours / raw;
    // Clearing comes at the start of a pass, so the tables still hold the last CreateStocktake,
    // and this counts the lines of that one alone.
    state.counters["lines"] =
        double(c.data.adocon.scalar(QStringLiteral("select count(*) from checkdetail")).toInt());
}
BENCHMARK(BM_StartStocktakeVsInsertSelect)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Prepared updates of every line of the stocktake in one transaction.
double rawSave(sqlite3* db, sqlite3_int64 checkId, const std::vector<QByteArray>& codes)
{
    const auto t0 = Clock::now();
    run(db, "begin immediate");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "update checkdetail set realqty=?, diff=?, flag=? where checkid=? and ptypeid=?", -1,
                           &st, nullptr) != SQLITE_OK)
        std::abort();
    double q = 0;
    for (const QByteArray& code : codes) {
        // Each line gets its own figures: the third code is saved with realqty 3 and diff 2. The
        // diff is not worked out from the stored qty.
        q += 1;
        sqlite3_bind_double(st, 1, q);
        sqlite3_bind_double(st, 2, q - 1);
        sqlite3_bind_int(st, 3, 1);
        sqlite3_bind_int64(st, 4, checkId);
        // Bound without a copy: the bytes belong to codes, which outlives the statement.
        sqlite3_bind_text(st, 5, code.constData(), int(code.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        // A stepped statement must be reset before values can be bound to it again.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    run(db, "commit");
    return seconds(t0, Clock::now());
}

void BM_SaveCountsVsPreparedUpdates(benchmark::State& state)
{
    StockCatalogue& c = catalogue();
    sqlite3* db = c.data.adocon.handle();
    clearStocktakes(db);
    const QString id = CreateStocktake(c.data.adocon, QStringLiteral("00001"), QStringLiteral("2024-03-01"));
    // Fetched and converted before any clock starts, so the raw side pays for neither.
    std::vector<QByteArray> codes;
    for (const plat::Row& r :
         c.data.adocon.query(QStringLiteral("select ptypeid from checkdetail where checkid=?"), {id}))
        codes.push_back(r.str(0).toUtf8());

    plat::ui::TestHooks hooks;
    // Only the pointer is handed over, so hooks must live until it is set back to null below.
    plat::ui::setTestHooks(&hooks);
    TCheckListFrm sheet;
    sheet.CheckId = id;
    sheet.KtypeId = QStringLiteral("00001");
    sheet.FormShow();
    double ours = 0, raw = 0;
    for (auto _ : state) {
        raw += rawSave(db, id.toLongLong(), codes);
        // Every row counted, as "未盘转已盘" marks them.
        hooks.expect(plat::ui::Expect::question(QString(), plat::ui::Yes));
        // Run before the clock starts, so marking the rows is not part of the save's time. Each
        // pass asks again, hence one expected answer a pass.
        sheet.ChangeToCounted();
        const auto t0 = Clock::now();
        const bool ok = sheet.SaveData();
        const double t = seconds(t0, Clock::now());
        if (!ok) std::abort();
        ours += t;
        state.SetIterationTime(t);
    }
    plat::ui::setTestHooks(nullptr);
    state.counters["rows"] = double(codes.size());
    state.counters["raw_ms"] = raw * 1000 / double(state.iterations());
    state.counters["ratio"] = ours / raw;
}
BENCHMARK(BM_SaveCountsVsPreparedUpdates)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
