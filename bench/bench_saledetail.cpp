// The sales details over 100,000 sale lines (20,000 bills of 5 lines, every
// tenth bill a return) on the goods catalogue of 100,000 goods: the window's
// load beside its own statement read into strings in the same run, then
// grouping by partner, collapsing and expanding all, and ungrouping.
#include "platform/stringgrid.h"
#include "statistics/qrysaledetailfrm.h"
#include "stockcatalogue.h"

#include <QMenu>

#include <sqlite3.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kBills = 20000;
constexpr int kLines = 5;

// Both benchmarks read this one filled database. The constructor writes partners, staff,
// warehouses and then the bills with their lines, all derived from the running number alone, so
// each run measures the same data.
struct Book : StockCatalogue {
    QueryCondition cond; // the window's
    Book()
    {
        MainFrm->IsAdmin = true;
        plat::Database& db = data.adocon;
        // One transaction holds all of the roughly 120,000 inserts. Without it SQLite would commit
        // after each statement, and filling the tables would take far longer.
        plat::Transaction tr(db);
        // Pads a number to the five digits of one id level: 7 gives "00007". Numbering starts at 1
        // because "00000" is used as the parent id of the top level.
        auto code = [](int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); };
        for (int b = 1; b <= 200; ++b)
            db.exec(QStringLiteral("insert into b_btype(typeid, parid, sonsum, soncount, usercode, fullname) "
                                   "values(?,'00000',0,0,?,?)"),
                    {code(b), code(b), QStringLiteral("客户%1").arg(b)});
        for (int e = 1; e <= 5; ++e)
            db.exec(QStringLiteral("insert into b_employee(typeid, parid, sonsum, soncount, usercode, fullname) "
                                   "values(?,'00000',0,0,?,?)"),
                    {code(e), code(e), QStringLiteral("职员%1").arg(e)});
        for (int k = 1; k <= 5; ++k)
            db.exec(QStringLiteral("insert into b_ktype(typeid, parid, sonsum, soncount, usercode, fullname) "
                                   "values(?,'00000',0,0,?,?)"),
                    {code(k), code(k), QStringLiteral("仓库%1").arg(k)});
        for (int id = 1; id <= kBills; ++id) {
            const bool ret = id % 10 == 0;
            // The offset runs from 0 to 359 days, so the dates stay between 1 January and 26
            // December 2026, inside the range set in cond below. Bill 360 falls on 1 January
            // again.
            const QString date = QDate(2026, 1, 1).addDays(id % 360).toString(Qt::ISODate);
            // 200 is a multiple of 5 and of 10, so a partner always meets the same warehouse and
            // employee, and has either sales only or returns only. Partner 1 gets bills 200, 400
            // and so on, all returns. Each partner ends up with 100 bills, that is 500 lines.
            const QString b = code(id % 200 + 1), k = code(id % 5 + 1), e = code(id % 5 + 1);
            db.exec(QStringLiteral("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, "
                                   "etypeid, etypeid2, ifcheck, redword) values(?,?,?,?,?,?,?,?,1,0)"),
                    {id, QStringLiteral("XS-%1").arg(id, 6, 10, QLatin1Char('0')),
                     ret ? QStringLiteral("22") : QStringLiteral("21"), date, b, k, e, e});
            for (int l = 0; l < kLines; ++l) {
                // Over all bills this takes each value from 0 to 99,999 exactly once, so every
                // line names a different product. Changing kBills or kLines breaks that one-to-one
                // spread.
                const int n = (id * kLines + l) % 100000;
                // Three id levels of 20, 50 and 100 entries. For n = 12345 the parts are 00003,
                // 00024 and 00046, joined to a 15-digit id.
                const QString p = code(n / 5000 + 1) + code(n / 100 % 50 + 1) + code(n % 100 + 1);
                // Sales carry a negative quantity and returns a positive one, and both totals take
                // the same sign. Bill 1, first line: n = 5 gives quantity -6, price 10 and cost 5,
                // so total -60 and cost total -30.
                const double q = (ret ? 1 : -1) * (n % 9 + 1), price = 5 + n % 7, cost = 3 + n % 3;
                db.exec(QStringLiteral("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, "
                                       "etypeid, etypeid2, ktypeid, qty, price, total, costprice, costtotal) "
                                       "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {id, l + 1, date, ret ? QStringLiteral("22") : QStringLiteral("21"), p, b, e, e, k, q, price,
                         q * price, cost, q * cost});
            }
        }
        tr.commit();
        cond.beginDate = QStringLiteral("2026-01-01");
        cond.endDate = QStringLiteral("2026-12-31");
        cond.billTypes = plat::Sql::in(u"billtype", QStringList{QStringLiteral("21"), QStringLiteral("22")});
    }
    static Book& get()
    {
        // Built on the first call and shared afterwards. The benchmarks call this ahead of their
        // loops, which keeps the filling out of the measured times.
        static Book b;
        return b;
    }
};

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The rows of a statement as texts straight from SQLite: the floor.
std::vector<QStringList> rawRows(plat::Database& db, const plat::Sql& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.text().toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) std::abort();
    int i = 0;
    // SQLite numbers parameters from 1, hence the increment before use. The bytes die at the end
    // of each pass while the statement still needs them, so SQLITE_TRANSIENT makes SQLite take its
    // own copy.
    for (const QVariant& v : sql.values()) {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, ++i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    const int n = sqlite3_column_count(st);
    std::vector<QStringList> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList r;
        r.reserve(n);
        // The byte count is passed along, so the text is not scanned for its end. A NULL column
        // has no text and length 0 and becomes a null string.
        for (int c = 0; c < n; ++c)
            r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                   sqlite3_column_bytes(st, c));
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
}

// The window's statement as its load puts it together.
plat::Sql statement(const TQrySaleDetailFrm& f)
{
    const BillRowListDesc& d = f.Desc();
    plat::Sql sql = d.select();
    sql.append(QStringLiteral(" where "));
    sql.append(d.where());
    sql.append(QStringLiteral(" ") + d.orderBy);
    return sql;
}

// The window's opening (titles, widths and the load into a fresh, shown
// window) and a reload, against the statement read into strings; the time
// is the opening's.
void BM_LoadVsStatement(benchmark::State& st)
{
    Book& b = Book::get();
    plat::Sql sql;
    {
        // This window only lends its description to build the statement. It is gone before the
        // first measurement.
        TQrySaleDetailFrm probe(nullptr, b.cond);
        sql = statement(probe);
    }
    double floor = 0, open = 0, reload = 0, rows = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        std::vector<QStringList> raw = rawRows(b.data.adocon, sql);
        const auto t1 = Clock::now();
        rows = double(raw.size());
        raw = {};
        malloc_trim(0); // the freed rows given back, as before a first load
        // Construction and show() come before t2, so neither counts towards the opening time.
        auto f = std::make_unique<TQrySaleDetailFrm>(nullptr, b.cond);
        f->show();
        const auto t2 = Clock::now();
        f->FormShow();
        const auto t3 = Clock::now();
        f->LoadList();
        const auto t4 = Clock::now();
        // The window is destroyed in every pass, so the next opening starts with a new one and not
        // with rows already loaded.
        f.reset();
        malloc_trim(0);
        floor += ms(t0, t1);
        open += ms(t2, t3);
        reload += ms(t3, t4);
        // The framework expects seconds, while ms() returns milliseconds.
        st.SetIterationTime(ms(t2, t3) / 1000);
    }
    const double n = double(st.iterations());
    st.counters["rows"] = rows;
    st.counters["statement_ms"] = floor / n;
    st.counters["open_ms"] = open / n;
    st.counters["reload_ms"] = reload / n;
    // A ratio of the sums over all passes; dividing both by n would change nothing.
    st.counters["open/statement"] = open / floor;
    st.counters["reload/statement"] = reload / floor;
}
// UseManualTime makes the reported time the one set in the loop, leaving out the raw read and the
// reload. These appear in the counters only.
BENCHMARK(BM_LoadVsStatement)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Grouping the loaded rows by partner, collapsing and expanding every group
// and ungrouping; the time is the grouping's.
void BM_GroupByPartner(benchmark::State& st)
{
    const Book& b = Book::get();
    TQrySaleDetailFrm f(nullptr, b.cond);
    f.show();
    f.FormShow();
    double group = 0, collapse = 0, expand = 0, ungroup = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        // The group time spans opening the popup, the grouping itself and hiding the menu.
        f.PopupAt(7, 1, QPoint());
        f.GroupClick();
        f.pm1->hide();
        const auto t1 = Clock::now();
        f.sg->setGroupsExpanded(false);
        const auto t2 = Clock::now();
        f.sg->setGroupsExpanded(true);
        const auto t3 = Clock::now();
        // Ungrouping last puts the rows back, so that the next pass again groups an ungrouped
        // list. The window itself is kept for all passes.
        f.UngroupClick();
        const auto t4 = Clock::now();
        group += ms(t0, t1);
        collapse += ms(t1, t2);
        expand += ms(t2, t3);
        ungroup += ms(t3, t4);
        st.SetIterationTime(ms(t0, t1) / 1000);
    }
    const double n = double(st.iterations());
    st.counters["group_ms"] = group / n;
    st.counters["collapse_ms"] = collapse / n;
    st.counters["expand_ms"] = expand / n;
    st.counters["ungroup_ms"] = ungroup / n;
}
BENCHMARK(BM_GroupByPartner)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
