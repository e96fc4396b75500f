// Every statistics and settlement window over a year and over a month of a
// journal of 100,000 and of 1,000,000 lines (100,000 goods in three levels,
// 5 warehouses with 500,000 stock rows; three bills in ten lines, each
// with two account rows, half of the partner bills settled at once and a
// sixth in part by a later bill), beside its floor in the same run: the same
// facts read once, one grouped pass with the same decsum, the rows read as
// text. Each figure is the least of several runs, in CPU time, each run on
// the cores that were fastest and kept their speed (see FastCores); the
// window and its floor take turns.
//
// Goals (the program exits 1 on a judged miss; see benchgoals.h): each
// window within 1.5x its floor and within 2 s of CPU. A window that takes under 50 ms is immediate to
// its user: its fixed costs (the tree, the grid's widths) are not a read,
// and the ratio is reported without a goal. "growth" is a window's
// 1,000,000 figure over its 100,000 one, each the least of its runs.
#include "benchgoals.h"
#include "platform/sqlsum.h"
#include "platform/stringgrid.h"
#include "statistics/billbalancefrm.h"
#include "statistics/businessreport.h"
#include "statistics/qrybillstartdetailfrm.h"
#include "statistics/unsettledsales.h"
#include "stock/qryquannengjxcfrm.h"
#include "stockcatalogue.h"

#include <QComboBox>
#include <QDate>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The catalogue once, and the journal of the size asked last.
struct Book : StockCatalogue {
    int rows = 0;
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
        MainFrm->UserRights = QString(200, QLatin1Char('1'));
    }
    // Bill i (1 to rows*3/10): one of the twelve stock types in turn,
    // scattered over 2026, its period the month of its date; line j belongs
    // to bill (j-1)*bills/rows+1. Outflows and the first leg of a two-leg
    // bill are negative. Each bill has a cash or bank row and an expense,
    // other-income or payable row.
    static Book& get(int rows)
    {
        static Book b;
        if (b.rows == rows) return b;
        plat::Database& db = b.data.adocon;
        {
            plat::Transaction tr(db);
            for (const char* t : {"inout", "listtable", "billindex", "balance"})
                db.exec(QStringLiteral("delete from ") + QLatin1String(t));
            const int bills = rows / 10 * 3;
            db.exec(QStringLiteral(
                        "with recursive n(i) as (select 1 union all select i+1 from n where i<?), "
                        "d as (select i, date('2026-01-01', '+'||((i*104729)%1000003%360)||' days') as day from n) "
                        "insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, "
                        "etypeid2, ifcheck, redword, period, total, summary) "
                        "select i, 'B'||i, substr('111221223132333435363738', (i%12)*2+1, 2), day, "
                        "printf('%05d', i%20+1), printf('%05d', i%5+1), '', '', 1, "
                        "case when i%100=0 then 1 else 0 end, cast(strftime('%m', day) as integer), "
                        "(i%997)*10+0.25, '' from d"),
                    {bills});
            db.exec(QStringLiteral("with recursive n(j) as (select 1 union all select j+1 from n where j<?), "
                                   "r as (select j, (j-1)*?/?+1 as billid, (j*7919)%100000 as g, j%9+1 as q from n), "
                                   "s as (select r.*, case when b.billtype in ('12','21','32','36') or "
                                   "(b.billtype in ('33','34','37','38') and r.j%2=0) then -r.q else r.q end as qty "
                                   "from r join billindex b on b.billid=r.billid) "
                                   "insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                                   "etypeid, etypeid2, ktypeid, qty, costprice, costtotal, price, total) "
                                   "select s.billid, s.j, b.billdate, b.billtype, '0000100001', "
                                   "printf('%05d%05d%05d', s.g/5000+1, (s.g/100)%50+1, s.g%100+1), b.btypeid, '', '', "
                                   "printf('%05d', s.j%5+1), s.qty, 2.5, s.qty*2.5, 3.17, s.qty*3.17 "
                                   "from s join billindex b on b.billid=s.billid"),
                    {rows, bills, rows});
            db.exec(QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, "
                                   "atypeid, total, costtotal) "
                                   "select billid, billdate, billtype, btypeid, '', '', "
                                   "case when billid%2=0 then ? else ? end, (billid%997)*10+0.25, 0 from billindex "
                                   "union all select billid, billdate, billtype, btypeid, '', '', "
                                   "case billid%3 when 0 then ? when 1 then ? else ? end, -((billid%997)*10+0.25), 0 "
                                   "from billindex order by 1"),
                    {QStringLiteral("0000100003"), QStringLiteral("000010000400001"), QStringLiteral("000040000300001"),
                     QStringLiteral("000030000300001"), QStringLiteral("0000200001")});
            db.exec(QStringLiteral("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                                   "select billid, billid, btypeid, total, case when billtype like '1%' then 1 else 2 "
                                   "end, 1 from billindex where billid%2=0 and billtype in ('11','12','21','22') "
                                   "union all select billid+1, billid, btypeid, 30, 2, 1 from billindex "
                                   "where billid%6=1 and billtype in ('11','12','21','22') order by 1"));
            tr.commit();
        }
        // As a book grown by posting: the tables' pages in their order.
        db.vacuum();
        db.exec(QStringLiteral("analyze"));
        b.rows = rows;
        return b;
    }
};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// With PLANS set in the environment, a statement and its plan go to stderr.
void printPlan(const plat::Sql& sql)
{
    if (!qEnvironmentVariableIsSet("PLANS")) return;
    QStringList p;
    for (const plat::Row r : AppDb().query(QStringLiteral("explain query plan ") + sql.text(), sql.values()))
        p << r.str("detail");
    std::fprintf(stderr, "%s\n  %s\n", qPrintable(sql.text()), qPrintable(p.join("\n  ")));
}

// Runs a statement to its end, every value read as text; its plan first
// (see printPlan).
size_t readAll(const plat::Sql& sql)
{
    printPlan(sql);
    size_t rows = 0, chars = 0;
    AppDb().each(sql, [&](const plat::Cursor& c) {
        ++rows;
        for (int i = 0; i < c.count(); ++i)
            chars += size_t(c.text(i).size());
    });
    benchmark::DoNotOptimize(chars);
    return rows;
}

struct Range {
    const char* name;
    QString begin, end;
};

const Range kYear{"year", QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31")};
const Range kMonth{"month", QStringLiteral("2026-11-01"), QStringLiteral("2026-11-30")};

QueryCondition condition(const Range& r)
{
    QueryCondition c;
    c.beginDate = r.begin;
    c.endDate = r.end;
    return c;
}

// A window's read and its floor's, each returning the rows it read.
struct Reading {
    std::function<size_t()> window, floor;
};

// The business report's floor: the sales of the bills counted, and their
// account rows by kind, each one pass grouped by bill in bill order with
// the report's key (no sorter: the window needs none).
Reading business(const QString& key, std::function<std::vector<BusinessRow>()> report, const Range* dates)
{
    auto floor = [key, dates] {
        plat::Sql datesOn;
        if (dates)
            datesOn = AppDb().rangeCondition(
                QStringLiteral("billindex"), QStringLiteral("i.billdate"), dates->begin,
                QDate::fromString(dates->end, Qt::ISODate).addDays(1).toString(Qt::ISODate), false);
        else
            datesOn = plat::Sql(QStringLiteral("1=1"));
        plat::Sql sales(QStringLiteral("select ") + key +
                        QStringLiteral(", count(*), decsum(o.total), decsum(o.costtotal) from billindex i join inout o "
                                       "on o.billid=i.billid where i.ifcheck=1 and i.redword=0 and "
                                       "i.billtype in ('21','22') and "));
        sales.append(datesOn).append(QStringLiteral(" group by i.billid"));
        plat::Sql accounts(QStringLiteral("select ") + key +
                               QStringLiteral(", substr(l.atypeid,1,10) k, count(*), decsum(l.total) from billindex i "
                                              "join listtable l on l.billid=i.billid where i.ifcheck=1 and "
                                              "i.redword=0 and substr(l.atypeid,1,10) in (?,?,?,?) and "),
                           {QStringLiteral("0000100003"), QStringLiteral("0000100004"), QStringLiteral("0000400003"),
                            QStringLiteral("0000300003")});
        accounts.append(datesOn).append(QStringLiteral(" group by i.billid"));
        return readAll(sales) + readAll(accounts);
    };
    return {[report] { return report().size(); }, floor};
}

// The settlement query's floor: each listed bill with its columns and its
// settled sum.
Reading settlement(const Range& r)
{
    auto frm = std::make_shared<TQryBillBalanceFrm>(nullptr, condition(r));
    BeforeAppEnds().push_back([frm]() mutable { frm.reset(); });
    frm->FormShow();
    const plat::Sql floor(
        QStringLiteral("select n.billid, n.billtype, n.billdate, n.billcode, n.btypeid, b.fullname, e.fullname, "
                       "n.summary, n.total, decsum(n.total, 0-coalesce(decsum(c.total), 0)) from billindex n left join "
                       "(balance c join billindex c2 on c2.billid=c.billid and c2.redword=0) on c.oldbillid=n.billid "
                       "left join b_btype b on b.typeid=n.btypeid left join b_employee e on e.typeid=n.etypeid "
                       "where n.ifcheck=1 and n.redword=0 and n.billtype in "
                       "('11','12','21','22','42','44','51','52','53','54','57','58') "
                       "and substr(n.billdate,1,10) between ? and ? group by n.billid"),
        {r.begin, r.end});
    printPlan(frm->Statement());
    return {[frm] { return size_t(frm->LoadBillBalances()); }, [floor] { return readAll(floor); }};
}

// The unsettled sales (the whole book, whatever the dates) beside the lines
// of the bills with nothing settled, known by one grouped pass over the
// settlements, and the goods.
Reading unsettled()
{
    const plat::Sql lines(QStringLiteral(
        "select n.billid, n.billtype, n.billdate, n.billcode, n.summary, n.comment, b.fullname, e.fullname, "
        "i.ptypeid, decsum(-i.qty), decsum(-i.total) from billindex n "
        "left join (select c.oldbillid, decsum(c.total) s from balance c join billindex c2 on c2.billid=c.billid "
        "and c2.redword=0 group by c.oldbillid) st on st.oldbillid=n.billid "
        "left join inout i on i.billid=n.billid left join b_btype b on b.typeid=n.btypeid "
        "left join b_employee e on e.typeid=n.etypeid where n.redword=0 and n.ifcheck=1 and "
        "n.billtype in ('21','22') and coalesce(st.s, 0)=0 group by n.billid, i.ptypeid order by n.billid"));
    const plat::Sql goods(
        QStringLiteral("select typeid, fullname from b_ptype where sonsum=0 and deleted=0 order by rowid"));
    return {[] { return LoadUnsettledTable(UnsettledOrder::Entry).bills.size(); },
            [lines, goods] { return readAll(goods) + readAll(lines); }};
}

// The purchase detail of partners: the window's list beside its statement
// read as text.
Reading billStartDetail(const Range& r)
{
    auto frm = std::make_shared<TQryBillStartDetailFrm>();
    BeforeAppEnds().push_back([frm]() mutable { frm.reset(); });
    frm->Condition = condition(r);
    frm->Condition.billTypes = plat::Sql::in(u"billtype", QStringList{QStringLiteral("11"), QStringLiteral("12")});
    frm->DetailMode = QStringLiteral("btypebuy");
    frm->FormShow(); // opened as the program opens it; each read then loads it again
    return {[frm] {
                printPlan(frm->Statement());
                return size_t(frm->LoadList());
            },
            [frm] { return readAll(frm->Statement()); }};
}

// The stock movement statement's level beside the same facts read once:
// the journal rows from the begin date on of unreversed bills, summed per
// child, bill type and "up to the end date" in one hashed pass with the
// same decsum (no sorter: the window needs none), and the stock rows summed
// per child in the same way. The date range is read as the engine has a
// range read (a year by a scan, a month through the date index).
Reading movement(const Range& r, const QString& node)
{
    auto frm = std::make_shared<TQryQuanNengJXCFrm>(nullptr, condition(r));
    BeforeAppEnds().push_back([frm]() mutable { frm.reset(); });
    const int len = node == QLatin1String("00000") ? 5 : int(node.size()) + 5;
    plat::Sql journal(QStringLiteral("select decsumgroups(3, substr(i.ptypeid,1,?), i.billtype, i.billdate<=?, i.qty, "
                                     "i.costtotal) from inout i join billindex b on b.billid=i.billid "
                                     "where b.redword=0 and "),
                      {len, r.end});
    journal.append(AppDb().rangeCondition(QStringLiteral("inout"), QStringLiteral("i.billdate"), r.begin, QVariant()));
    plat::Sql stock(QStringLiteral("select decsumgroups(1, substr(ptypeid,1,?), qty, total) from goodsstocks"), {len});
    if (node != QLatin1String("00000")) {
        journal.append(QStringLiteral(" and ")).append(plat::Sql::subtree(u"i.ptypeid", node));
        stock.append(QStringLiteral(" where ")).append(plat::Sql::subtree(u"ptypeid", node));
    }
    return {[frm, node] {
                printPlan(frm->Statement(node));
                frm->LoadLevel(node);
                return size_t(frm->sg->rowCount());
            },
            [journal, stock] { return readAll(journal) + readAll(stock); }};
}

struct Case {
    std::string name;
    std::function<Reading()> make;
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    c.push_back({"business/yearly", [] { return business(QStringLiteral("i.period"), YearlyBusiness, nullptr); }});
    for (const Range* r : {&kYear, &kMonth}) {
        const Range range = *r;
        c.push_back({std::string("business/monthly/") + r->name, [range] {
                         return business(
                             QStringLiteral("substr(i.billdate,1,10)"),
                             [range] { return MonthlyBusiness(range.begin, range.end); }, &range);
                     }});
        c.push_back({std::string("settlement/") + r->name, [range] { return settlement(range); }});
        c.push_back({std::string("billstartdetail/") + r->name, [range] { return billStartDetail(range); }});
        c.push_back(
            {std::string("movement/top/") + r->name, [range] { return movement(range, QStringLiteral("00000")); }});
        c.push_back({std::string("movement/folder/") + r->name,
                     [range] { return movement(range, QStringLiteral("0001000025")); }});
    }
    c.push_back({"unsettled/all", unsettled});
    return c;
}

// Below this a window is immediate (ms of CPU).
constexpr double kImmediateMs = 50;

struct Result {
    std::string name;
    int rows;
    double cpu, floor;
};

std::vector<Result>& results()
{
    static std::vector<Result> r;
    return r;
}

// The least CPU time of each case at each size: the growth's parts.
std::map<std::string, std::map<int, double>>& least()
{
    static std::map<std::string, std::map<int, double>> m;
    return m;
}

// Runs the window and its floor in turns, `repeats` times each, the
// connection's page cache emptied before each, each run held to the fast
// cores (see FastCores); keeps the least CPU time of each and the wall time
// of the window's least.
void BM_WindowVsFloor(benchmark::State& st, int rows, const Case& c, int repeats)
{
    Book& b = Book::get(rows);
    plat::Database& db = b.data.adocon;
    const Reading r = c.make();
    constexpr double none = std::numeric_limits<double>::max();
    double cpu[2] = {none, none}, wall = none;
    size_t got[2] = {};
    auto run = [&](const std::function<size_t()>& read, int k) {
        double spent = 0, w = 0;
        FastCores::run([&] {
            db.exec(QStringLiteral("pragma shrink_memory"));
            const auto w0 = std::chrono::steady_clock::now();
            const double c0 = cpuMs();
            got[k] = read();
            spent = cpuMs() - c0;
            w = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
        });
        if (spent < cpu[k]) {
            cpu[k] = spent;
            if (k == 0) wall = w;
        }
    };
    for (auto _ : st) {
        for (int k = 0; k < repeats; ++k) {
            run(r.window, 0);
            run(r.floor, 1);
        }
        st.SetIterationTime(cpu[0] / 1000);
    }
    st.counters["rows"] = double(got[0]);
    st.counters["cpu_ms"] = cpu[0];
    st.counters["wall_ms"] = wall;
    st.counters["floor_ms"] = cpu[1];
    st.counters["ratio"] = cpu[0] / cpu[1];
    least()[c.name][rows] = cpu[0];
    // Checked once every case has run (see main): the goals beside their
    // figures, judged where the machine is quiet.
    results().push_back({c.name, rows, cpu[0], cpu[1]});
}

void registerAll()
{
    static const std::vector<Case> all = cases();
    for (int rows : {100000, 1000000})
        for (const Case& c : all)
            benchmark::RegisterBenchmark(("BM_WindowVsFloor/" + std::to_string(rows) + "/" + c.name).c_str(),
                                         BM_WindowVsFloor, rows, std::cref(c), 3)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    BenchGoals& goals = BenchGoals::get(); // the load before the books are built
    registerAll();
    const int rc = RunWidgetBenchmarks(argc, argv);
    for (const auto& [name, sizes] : least())
        if (sizes.count(100000) && sizes.count(1000000))
            std::printf("growth %s: %.1fx from 100,000 to 1,000,000 rows\n", name.c_str(),
                        sizes.at(1000000) / sizes.at(100000));
    std::printf("\ngoals: each window within 1.5x its floor (under %.0f ms of CPU immediate, no goal) and within "
                "2000 ms of CPU\n",
                kImmediateMs);
    for (const Result& r : results()) {
        const std::string at = r.name + " at " + std::to_string(r.rows) + " rows";
        if (r.cpu >= kImmediateMs)
            goals.checkTime(at + ", its floor " + std::to_string(int(r.floor)) + " ms", r.cpu / r.floor, 1.5);
        goals.checkTime(at + ", CPU", r.cpu, 2000, " ms");
    }
    goals.summary();
    return rc != 0 ? 1 : goals.exitStatus();
}
