// The windows that read the journal by a date range, over 100,000 goods in
// three levels, 5 warehouses with 500,000 stock rows and a journal of
// 100,000 or 1,000,000 lines (three bills in ten lines, listtable one row a
// bill) over a year, its bills posted in date order or out of it: each
// window's statement as the program builds it beside the same statement
// read by a plain scan (the date index set aside), over the year and over
// the journal's last day; and the stock movement statement's level beside
// the same facts read once; and the bill list over the year from OK to a
// painted window beside its statement. Goals (benchgoals.h: a judged miss
// makes the exit status 1): over the year within 1.5x the scan, over one
// day at most half of it (the date index serves it); the year's bill list
// within 1.5x its statement.
#include "benchgoals.h"
#include "journals/billlistfrm.h"
#include "platform/stringgrid.h"
#include "query/billcondfrm.h"
#include "statistics/backmoneyfrm.h"
#include "statistics/businessreport.h"
#include "statistics/buystatfrm.h"
#include "statistics/qrybillstartdetailfrm.h"
#include "statistics/qrysaledetailfrm.h"
#include "statistics/salerankfrm.h"
#include "stock/qrymovefrm.h"
#include "stock/qryquannengjxcfrm.h"
#include "stock/stockstatfrm.h"
#include "stockcatalogue.h"

#include <sqlite3.h>

#include <QApplication>
#include <QDateEdit>
#include <QPixmap>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The catalogue once, and the journal of the size and order asked last.
struct Book : StockCatalogue {
    int rows = 0;
    bool ordered = false;
    Book() : StockCatalogue(5)
    {
        plat::Database& db = data.adocon;
        plat::Transaction tr(db);
        for (int i = 1; i <= 20; ++i) {
            const QString code = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
            db.exec(QStringLiteral("insert into b_btype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)"),
                    {code, code, QStringLiteral("单位%1").arg(i)});
        }
        tr.commit();
        MainFrm->IsAdmin = true;
    }
    // Bill i (1 to rows*3/10): one of the twelve stock types in turn, dated
    // over 2026 in the order of the ids or scattered; line j belongs to
    // bill (j-1)*bills/rows+1, so a bill's lines lie together. Outflows and
    // the first leg of a two-leg bill are negative. One listtable row a bill.
    static Book& get(int rows, bool ordered)
    {
        static Book b;
        if (b.rows != rows || b.ordered != ordered) {
            plat::Database& db = b.data.adocon;
            {
                plat::Transaction tr(db);
                for (const char* t : {"inout", "listtable", "billindex"})
                    db.exec(QStringLiteral("delete from ") + QLatin1String(t));
                const int bills = rows / 10 * 3;
                db.exec(QStringLiteral(
                            "with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                            "insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, "
                            "etypeid2, ifcheck, redword) "
                            "select i, 'B'||i, substr('111221223132333435363738', (i%12)*2+1, 2), "
                            "date('2026-01-01', '+'||(case when ? then (i-1)*360/? else (i*104729)%1000003%360 end)"
                            "||' days'), printf('%05d', i%20+1), printf('%05d', i%5+1), '', '', 1, "
                            "case when i%100=0 then 1 else 0 end from n"),
                        {bills, ordered ? 1 : 0, bills});
                db.exec(
                    QStringLiteral("with recursive n(j) as (select 1 union all select j+1 from n where j<?), "
                                   "r as (select j, (j-1)*?/?+1 as billid, (j*7919)%100000 as g, j%9+1 as q from n), "
                                   "s as (select r.*, case when b.billtype in ('12','21','32','36') or "
                                   "(b.billtype in ('33','34','37','38') and r.j%2=0) then -r.q else r.q end as qty "
                                   "from r join billindex b on b.billid=r.billid) "
                                   "insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                                   "etypeid, etypeid2, ktypeid, qty, costprice, costtotal, price, total) "
                                   "select s.billid, s.j, b.billdate, b.billtype, '0000100001', "
                                   "printf('%05d%05d%05d', s.g/5000+1, (s.g/100)%50+1, s.g%100+1), b.btypeid, '', '', "
                                   "printf('%05d', s.j%5+1), s.qty, 2.5, s.qty*2.5, 3, s.qty*3 "
                                   "from s join billindex b on b.billid=s.billid"),
                    {rows, bills, rows});
                db.exec(QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, "
                                       "etypeid2, atypeid, total, costtotal) "
                                       "select billid, billdate, billtype, btypeid, '', '', "
                                       "case when billid%2=0 then ? else ? end, (billid%997)*10, 0 from billindex"),
                        {QStringLiteral("0000100003"), QStringLiteral("0000300001")});
                tr.commit();
            }
            // As a book grown by posting: the tables' pages in their order.
            db.vacuum();
            b.rows = rows;
            b.ordered = ordered;
        }
        return b;
    }
};

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs a statement to its end, reading every value as text; with PLANS set
// in the environment, the statement and its plan go to stderr first.
size_t rawRows(plat::Database& db, const plat::Sql& sql)
{
    if (qEnvironmentVariableIsSet("PLANS")) {
        QStringList p;
        for (const plat::Row r : db.query(QStringLiteral("explain query plan ") + sql.text(), sql.values()))
            p << r.str("detail");
        std::fprintf(stderr, "%s\n  %s\n", qPrintable(sql.text().left(300)), qPrintable(p.join("\n  ")));
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.text().toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) std::abort();
    int i = 0;
    for (const QVariant& v : sql.values()) {
        const int id = v.typeId();
        if (id == QMetaType::Int || id == QMetaType::LongLong) {
            sqlite3_bind_int64(st, ++i, v.toLongLong());
        } else if (id == QMetaType::Double) {
            sqlite3_bind_double(st, ++i, v.toDouble());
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

const QString kRoot = QStringLiteral("00000");


// A window's read under the condition: it builds its statement (the date
// condition as the connection's reading has it) and reads it whole.
using WindowRead = std::function<std::function<size_t()>(const QueryCondition&)>;

template <class Frm, class... Args> std::function<size_t()> treeLevel(Args... args)
{
    auto f = std::make_shared<Frm>(nullptr, args...);
    return [f] { return rawRows(AppDb(), f->Statement(kRoot)); };
}

struct WindowCase {
    const char* name;
    WindowRead read;
    double dayGoal = 0.5; // the day's read over the year's scan at most
};

const std::vector<WindowCase>& windows()
{
    static const std::vector<WindowCase> w = {
        // It reads every stock row whatever the dates: the journal's part
        // goes, the stock rows' stays.
        {"quanneng", [](const QueryCondition& c) { return treeLevel<TQryQuanNengJXCFrm>(c); }, 0.8},
        {"stockstat", [](const QueryCondition& c) { return treeLevel<TQueryStockStatFrm>(QStringLiteral("32"), c); }},
        {"stockstatdetail",
         [](const QueryCondition& c) {
             auto f = std::make_shared<TQueryStockStatDetailFrm>(nullptr, QStringLiteral("32"), QStringLiteral("报损"),
                                                                 c, QString());
             return std::function<size_t()>([f] { return rawRows(AppDb(), f->Statement()); });
         }},
        {"qrymove", [](const QueryCondition& c) { return treeLevel<TQryMoveFrm>(QStringLiteral("34"), c); }},
        {"salerank",
         [](const QueryCondition& c) {
             QueryCondition s = c;
             s.billTypes = plat::Sql::in(u"billtype", QStringList{QStringLiteral("21"), QStringLiteral("22")});
             return treeLevel<TQryPtypeSaleStatFrm>(s);
         }},
        {"buystat",
         [](const QueryCondition& c) {
             QueryCondition s = c;
             s.billTypes = plat::Sql::in(u"billtype", QStringList{QStringLiteral("11"), QStringLiteral("12")});
             return treeLevel<TQryPtypeBuyStatFrm>(s);
         }},
        {"billstartdetail",
         [](const QueryCondition& c) {
             auto f = std::make_shared<TQryBillStartDetailFrm>();
             f->Condition = c;
             f->Condition.billTypes =
                 plat::Sql::in(u"billtype", QStringList{QStringLiteral("11"), QStringLiteral("12")});
             f->DetailMode = QStringLiteral("btypebuy");
             return std::function<size_t()>([f] { return rawRows(AppDb(), f->Statement()); });
         }},
        {"backmoney",
         [](const QueryCondition& c) { return treeLevel<TQryBEBackMoneyStatFrm>(QStringLiteral("B"), c); }},
        {"businessmonths",
         [](const QueryCondition& c) {
             return std::function<size_t()>([c] { return MonthlyBusiness(c.beginDate, c.endDate).size(); });
         }},
        {"saledetail",
         [](const QueryCondition& c) {
             QueryCondition s = c;
             s.billTypes = plat::Sql::in(u"billtype", QStringList{QStringLiteral("21"), QStringLiteral("22")});
             auto f = std::make_shared<TQrySaleDetailFrm>(nullptr, s);
             return std::function<size_t()>([f] { return rawRows(AppDb(), f->Statement()); });
         }},
        {"billlist",
         [](const QueryCondition& c) {
             // The condition as the dialog's OK writes it, then the list.
             auto dlg = std::make_shared<TBillConfitionFrm>();
             dlg->DtpBeginDate->setDate(QDate::fromString(c.beginDate, Qt::ISODate));
             dlg->DtpEndDate->setDate(QDate::fromString(c.endDate, Qt::ISODate));
             auto f = std::make_shared<TBillListFrm>();
             return std::function<size_t()>([dlg, f] {
                 dlg->OkClick();
                 f->Condition = {dlg->BeginDate, dlg->EndDate, *dlg->Where};
                 return rawRows(AppDb(), f->Statement());
             });
         }},
    };
    return w;
}

QueryCondition yearCondition()
{
    QueryCondition c;
    c.beginDate = QStringLiteral("2026-01-01");
    c.endDate = QStringLiteral("2026-12-31");
    return c;
}

// The last day of the journal.
QueryCondition dayCondition()
{
    QueryCondition c;
    c.beginDate = c.endDate = QStringLiteral("2026-12-26");
    return c;
}

// Reads the window's statement, the connection's page cache emptied first
// (as a window opened afresh finds it; the file stays in the system's).
double timed(plat::Database& db, plat::RangeReading reading, const std::function<size_t()>& read, size_t* rows)
{
    db.setRangeReading(reading);
    db.exec(QStringLiteral("pragma shrink_memory"));
    const auto t0 = Clock::now();
    *rows = read();
    const double t = ms(t0, Clock::now());
    db.setRangeReading(plat::RangeReading::ByShare);
    return t;
}

void goal(const char* what, const WindowCase& w, int rows, bool ordered, double ratio, double most)
{
    char line[200];
    std::snprintf(line, sizeof line, "%s %s, %d rows %s, over the scan", w.name, what, rows,
                  ordered ? "in date order" : "out of date order");
    BenchGoals::get().checkTime(line, ratio, most);
}

// The window over the year as the program reads it beside the same
// statement read by a plain scan, in turns, and over the journal's last
// day; the best of `repeats` each. year_ms/scan_ms within 1.5, day_ms/scan_ms
// at most the window's day goal.
void BM_WindowVsScan(benchmark::State& st, int rows, bool ordered, const WindowCase& w, int repeats)
{
    Book& b = Book::get(rows, ordered);
    plat::Database& db = b.data.adocon;
    const std::function<size_t()> year = w.read(yearCondition());
    const std::function<size_t()> day = w.read(dayCondition());
    constexpr double none = std::numeric_limits<double>::max();
    double best[3] = {none, none, none}; // the year, its scan, the day
    size_t got[3] = {};
    for (auto _ : st) {
        for (int k = 0; k < repeats; ++k) {
            best[0] = std::min(best[0], timed(db, plat::RangeReading::ByShare, year, &got[0]));
            best[1] = std::min(best[1], timed(db, plat::RangeReading::Scan, year, &got[1]));
            best[2] = std::min(best[2], timed(db, plat::RangeReading::ByShare, day, &got[2]));
        }
        st.SetIterationTime(best[0] / 1000);
    }
    if (got[0] != got[1]) st.SkipWithError("the readings differ");
    st.counters["rows"] = double(got[0]);
    st.counters["year_ms"] = best[0];
    st.counters["scan_ms"] = best[1];
    st.counters["day_ms"] = best[2];
    st.counters["ratio"] = best[0] / best[1];
    st.counters["day_ratio"] = best[2] / best[1];
    goal("over the year", w, rows, ordered, best[0] / best[1], 1.5);
    goal("over a day", w, rows, ordered, best[2] / best[1], w.dayGoal);
}

// The loss statistics over the year through the date index, as they were
// read before, beside the plain scan: one run each.
void BM_DateIndexVsScan(benchmark::State& st, int rows, bool ordered)
{
    Book& b = Book::get(rows, ordered);
    const std::function<size_t()> read = windows().at(1).read(yearCondition()); // stockstat
    double t[2] = {};
    size_t got = 0;
    for (auto _ : st) {
        t[0] = timed(b.data.adocon, plat::RangeReading::Index, read, &got);
        t[1] = timed(b.data.adocon, plat::RangeReading::Scan, read, &got);
        st.SetIterationTime(t[0] / 1000);
    }
    st.counters["index_ms"] = t[0];
    st.counters["scan_ms"] = t[1];
    st.counters["ratio"] = t[0] / t[1];
}

// The floor: the journal rows of the level's subtree from the begin date
// on, of unreversed bills, and the stock rows, each read once and summed
// per child (the journal also per bill type and "up to the end date") in
// one hashed pass with the same decsum: no sorter, as the window needs
// none. The date range is read as the window has it read.
std::pair<plat::Sql, plat::Sql> floorStatements(const QString& node, const QueryCondition& cond)
{
    const int len = node == QLatin1String("00000") ? 5 : int(node.size()) + 5;
    const QString& ktype = cond.ktypeId;
    plat::Sql journal(QStringLiteral("select decsumgroups(3, substr(i.ptypeid,1,?), i.billtype, i.billdate<=?, "
                                     "i.qty, i.costtotal) from inout i join billindex b on b.billid=i.billid "
                                     "where b.redword=0 and "),
                      {len, cond.endDate});
    journal.append(
        AppDb().rangeCondition(QStringLiteral("inout"), QStringLiteral("i.billdate"), cond.beginDate, QVariant()));
    plat::Sql stock(QStringLiteral("select decsumgroups(1, substr(ptypeid,1,?), qty, total) from goodsstocks "
                                   "where 1=1"),
                    {len});
    if (node != QLatin1String("00000")) {
        journal.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"i.ptypeid", node));
        stock.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"ptypeid", node));
    }
    if (!ktype.isEmpty()) {
        journal.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"i.ktypeid", ktype));
        stock.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"ktypeid", ktype));
    }
    return {journal, stock};
}

// Arguments: the level (0 the top with 20 folders, 1 a folder of 100
// goods) and whether one warehouse is chosen, over 1,000,000 lines out of
// date order from March to June. The time is the level's; "ratio" the
// level over the floor.
void BM_MovementLevelVsRawAggregate(benchmark::State& st, int level, bool oneWarehouse)
{
    Book& b = Book::get(1000000, false);
    const QString node = level == 1 ? QStringLiteral("0001000025") : QStringLiteral("00000");
    QueryCondition cond;
    cond.beginDate = QStringLiteral("2026-03-01");
    cond.endDate = QStringLiteral("2026-06-30");
    cond.ktypeId = oneWarehouse ? QStringLiteral("00003") : QString();
    const auto [journal, stock] = floorStatements(node, cond);
    TQryQuanNengJXCFrm frm(nullptr, cond);
    double floor = 0, levelMs = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        rawRows(b.data.adocon, journal);
        rawRows(b.data.adocon, stock);
        const auto t1 = Clock::now();
        frm.LoadLevel(node);
        const auto t2 = Clock::now();
        floor += ms(t0, t1);
        levelMs += ms(t1, t2);
        st.SetIterationTime(ms(t1, t2) / 1000);
    }
    st.counters["rows"] = frm.sg->rowCount() - 3;
    st.counters["floor_ms"] = floor / double(st.iterations());
    st.counters["level_ms"] = levelMs / double(st.iterations());
    st.counters["ratio"] = levelMs / floor;
}

// The bill list over the year as the user opens it: the condition
// dialog's OK, the window shown at 1280x800, until its rows are in the grid
// and painted; beside its own statement read whole, the best of three each.
// Meanwhile a 20 ms timer on the window's thread counts how long the thread
// went without answering, and the long-read window's first showing is
// noted. Goals: the list within 1.5x the statement, the long-read window
// there by 0.5 s when the read takes longer, no pause of the window's
// thread over 0.25 s.
void BM_BillListVsStatement(benchmark::State& st, int rows)
{
    Book& b = Book::get(rows, false);
    plat::Database& db = b.data.adocon;
    TBillConfitionFrm dlg;
    dlg.DtpBeginDate->setDate(QDate(2026, 1, 1));
    dlg.DtpEndDate->setDate(QDate(2026, 12, 31));
    constexpr double none = std::numeric_limits<double>::max();
    double best[2] = {none, none}; // the list, its statement
    double shownAt = -1, longestPause = 0, loadMs = 0;
    size_t statementRows = 0;
    int listed = 0;
    QStringList firstRow, totalRow;
    for (auto _ : st) {
        for (int k = 0; k < 3; ++k) {
            db.exec(QStringLiteral("pragma shrink_memory"));
            auto t0 = Clock::now();
            TBillListFrm w;
            w.resize(1280, 800);
            dlg.OkClick();
            w.Condition = {dlg.BeginDate, dlg.EndDate, *dlg.Where};
            // The window's thread answering: the longest gap between ticks.
            auto last = Clock::now();
            double pause = 0, longWindow = -1;
            QTimer tick;
            tick.setInterval(20);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                pause = std::max(pause, ms(last, now));
                last = now;
                if (longWindow < 0)
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (top->objectName() == QLatin1String("LongRead") && top->isVisible())
                            longWindow = ms(t0, now);
            });
            tick.start();
            last = t0 = Clock::now();
            w.show(); // lists its rows as it shows
            const double loaded = ms(t0, Clock::now());
            QCoreApplication::processEvents(); // what the show queued
            QPixmap painted = w.grab();
            benchmark::DoNotOptimize(painted);
            const auto t1 = Clock::now();
            pause = std::max(pause, ms(last, t1));
            tick.stop();
            if (ms(t0, t1) < best[0]) {
                best[0] = ms(t0, t1);
                loadMs = loaded;
            }
            longestPause = std::max(longestPause, pause);
            if (longWindow >= 0 && (shownAt < 0 || longWindow > shownAt)) shownAt = longWindow;
            listed = w.billRows();
            firstRow = w.sg->rowTexts(1);
            totalRow = w.sg->rowTexts(listed + 1);
            w.hide();

            db.exec(QStringLiteral("pragma shrink_memory"));
            const auto t2 = Clock::now();
            statementRows = rawRows(db, w.Statement());
            best[1] = std::min(best[1], ms(t2, Clock::now()));
        }
        st.SetIterationTime(best[0] / 1000);
    }
    if (size_t(listed) != statementRows) st.SkipWithError("the list and its statement differ");
    st.counters["rows"] = double(listed);
    st.counters["list_ms"] = best[0];
    st.counters["load_ms"] = loadMs;
    st.counters["statement_ms"] = best[1];
    st.counters["ratio"] = best[0] / best[1];
    st.counters["window_ms"] = shownAt;
    st.counters["pause_ms"] = longestPause;
    if (qEnvironmentVariableIsSet("LISTROWS"))
        std::fprintf(stderr, "first: %s\ntotal: %s\n", qPrintable(firstRow.join(QLatin1Char('|'))),
                     qPrintable(totalRow.join(QLatin1Char('|'))));
    std::printf("bill list %d bills: %.0f ms from OK to a painted list, statement %.0f ms: %.2fx; long-read window "
                "at %.0f ms; longest pause %.0f ms\n",
                listed, best[0], best[1], best[0] / best[1], shownAt, longestPause);
    BenchGoals& goals = BenchGoals::get();
    const std::string at = "bill list, " + std::to_string(listed) + " bills";
    // The goal is a year's list. A tenth of it reads in about 0.1 s, and
    // drawing the window at 1280x800 (about 50 ms) is then half the margin:
    // its ratio is shown, not judged.
    if (rows >= 1000000)
        goals.checkTime(at + ", over its statement", best[0] / best[1], 1.5);
    else
        std::printf("  %s, over its statement: %.2fx (no goal: the goal is at a year's size)\n", at.c_str(),
                    best[0] / best[1]);
    if (best[0] > 500) goals.checkTime(at + ", the long-read window", shownAt < 0 ? best[0] : shownAt, 500, " ms");
    goals.checkTime(at + ", the window's thread's longest pause", longestPause, 250, " ms");
}

void registerAll()
{
    const std::pair<int, bool> books[] = {{100000, true}, {100000, false}, {1000000, true}, {1000000, false}};
    for (const auto& [rows, ordered] : books) {
        const std::string book = std::to_string(rows) + (ordered ? "/dated" : "/scattered");
        for (const WindowCase& w : windows())
            benchmark::RegisterBenchmark(("BM_WindowVsScan/" + book + "/" + w.name).c_str(), BM_WindowVsScan, rows,
                                         ordered, std::cref(w), 3)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DateIndexVsScan/" + book + "/stockstat/year").c_str(), BM_DateIndexVsScan,
                                     rows, ordered)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (int rows : {100000, 1000000})
        benchmark::RegisterBenchmark(("BM_BillListVsStatement/" + std::to_string(rows / 10 * 3) + "bills").c_str(),
                                     BM_BillListVsStatement, rows)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (int level : {0, 1})
        for (bool one : {false, true})
            benchmark::RegisterBenchmark(
                ("BM_MovementLevelVsRawAggregate/" + std::to_string(level) + "/" + std::to_string(int(one))).c_str(),
                BM_MovementLevelVsRawAggregate, level, one)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    BenchGoals& goals = BenchGoals::get(); // the load before the books are built
    registerAll();
    const int rc = RunWidgetBenchmarks(argc, argv);
    goals.summary();
    return rc != 0 ? 1 : goals.exitStatus();
}
