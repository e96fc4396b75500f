// The stock movement statement over 100,000 goods in three levels, 5
// warehouses with 500,000 stock rows and 1,000,000 journal rows of 300,000
// posted bills spread over a year (one in a hundred red): a level of the
// statement beside the raw aggregate of the same facts in the same run, the
// journal rows from the begin date on and the stock rows, each summed per
// child of the level.
#include "platform/stringgrid.h"
#include "stock/qryquannengjxcfrm.h"
#include "stockcatalogue.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

struct Book : StockCatalogue {
    QueryCondition cond;
    Book() : StockCatalogue(5)
    {
        plat::Database& db = data.adocon;
        plat::Transaction tr(db);
        // Bill i: one of the twelve stock types in turn, dated over 2026.
        db.exec(QStringLiteral(
            "with recursive n(i) as (select 1 union all select i+1 from n where i<300000) "
            "insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, ifcheck, redword) "
            "select i, 'B'||i, substr('111221223132333435363738', (i%12)*2+1, 2), "
            "date('2026-01-01', '+'||(i%360)||' days'), '', '00001', '', 1, case when i%100=0 then 1 else 0 end "
            "from n"));
        // Row j: bill j%300000+1, a goods item spread over the tree, one of
        // the 5 warehouses; outflows and the first leg of a two-leg bill
        // negative.
        db.exec(QStringLiteral(
            "with recursive n(j) as (select 1 union all select j+1 from n where j<1000000), "
            "r as (select j, j%300000+1 as billid, (j*7919)%100000 as g, j%9+1 as q from n) "
            "insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, etypeid, ktypeid, qty, "
            "costprice, costtotal, price, total) "
            "select r.billid, r.j, b.billdate, b.billtype, '0000100001', "
            "printf('%05d%05d%05d', r.g/5000+1, (r.g/100)%50+1, r.g%100+1), '', '', printf('%05d', r.j%5+1), "
            "case when b.billtype in ('12','21','32','36') or (b.billtype in ('33','34','37','38') and r.j%2=0) "
            "then -r.q else r.q end, 2.5, 0, 3, 0 from r join billindex b on b.billid=r.billid"));
        db.exec(QStringLiteral("update inout set costtotal=qty*costprice, total=qty*price"));
        tr.commit();
        MainFrm->IsAdmin = true;
        cond.beginDate = QStringLiteral("2026-03-01");
        cond.endDate = QStringLiteral("2026-06-30");
    }
    static Book& get()
    {
        static Book b;
        return b;
    }
};

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs a statement to its end, reading every value as text.
size_t rawRows(plat::Database& db, const plat::Sql& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.text().toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) std::abort();
    int i = 0;
    for (const QVariant& v : sql.values()) {
        if (v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st, ++i, v.toLongLong());
        } else {
            const QByteArray b = v.toString().toUtf8();
            sqlite3_bind_text(st, ++i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
    }
    size_t rows = 0, bytes = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c)
            bytes += size_t(sqlite3_column_bytes(st, c)); // the value as text
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(st);
    return rows;
}

// The floor: the journal rows of the level's subtree from the begin date
// on, of unreversed bills, and the stock rows, each summed per child.
std::pair<plat::Sql, plat::Sql> floorStatements(const QString& node, const QString& begin, const QString& ktype)
{
    const int len = node == QLatin1String("00000") ? 5 : int(node.size()) + 5;
    plat::Sql journal(QStringLiteral("select substr(i.ptypeid,1,?) k, sum(i.qty), sum(i.costtotal) from inout i "
                                     "join billindex b on b.billid=i.billid where b.redword=0 and "
                                     "coalesce(i.billdate,'')>=?"),
                      {len, begin});
    plat::Sql stock(QStringLiteral("select substr(ptypeid,1,?) k, sum(qty), sum(total) from goodsstocks where 1=1"),
                    {len});
    if (node != QLatin1String("00000")) {
        journal.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"i.ptypeid", node));
        stock.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"ptypeid", node));
    }
    if (!ktype.isEmpty()) {
        journal.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"i.ktypeid", ktype));
        stock.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"ktypeid", ktype));
    }
    journal.append(QStringLiteral(" group by 1"));
    stock.append(QStringLiteral(" group by 1"));
    return {journal, stock};
}

// Arguments: the level (0 the top with 20 folders, 1 a folder of 100
// goods) and whether one warehouse is chosen. The time is the level's;
// "ratio" the level over the floor.
void BM_MovementLevelVsRawAggregate(benchmark::State& st)
{
    Book& b = Book::get();
    const QString node = st.range(0) == 1 ? QStringLiteral("0001000025") : QStringLiteral("00000");
    QueryCondition cond = b.cond;
    cond.ktypeId = st.range(1) ? QStringLiteral("00003") : QString();
    const auto [journal, stock] = floorStatements(node, cond.beginDate, cond.ktypeId);
    TQryQuanNengJXCFrm frm(nullptr, cond);
    double floor = 0, level = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        rawRows(b.data.adocon, journal);
        rawRows(b.data.adocon, stock);
        const auto t1 = Clock::now();
        frm.LoadLevel(node);
        const auto t2 = Clock::now();
        floor += ms(t0, t1);
        level += ms(t1, t2);
        st.SetIterationTime(ms(t1, t2) / 1000);
    }
    st.counters["rows"] = frm.sg->rowCount() - 3;
    st.counters["floor_ms"] = floor / double(st.iterations());
    st.counters["level_ms"] = level / double(st.iterations());
    st.counters["ratio"] = level / floor;
}
BENCHMARK(BM_MovementLevelVsRawAggregate)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
