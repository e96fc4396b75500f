// Every report style beside the plain list of the same rows, in one run, at
// 10,000 and 100,000 records: the group style (groups of 20, sums in the
// group, page and report footers), master-detail (20 details a master), the
// label style (a row a record; and with every tenth record's name merged
// over two rows), a cross of 80 column records beside a list
// of the same number of cells, the HTML export of the list, and a page
// script of many statements beside one of a single statement. Preparing is
// timed by the processor time of the calling thread (wall time beside it),
// the median of the runs; each style is printed as a multiple of its list
// and with its growth per 10x records (from the least run of each size, as
// a shared machine slows a run but never speeds one), beside what the same
// work (the script of one statement) grows between the sizes. Each task
// starts with no text widths kept, as a first printing does.
//
//   bench_styles [SIZE...]   sizes in records; 10000 100000 when none given
// BENCH_STYLES_RUNS sets the runs (3); each run builds and times every
// size in turn, so that a machine whose speed drifts slows both alike.
// BENCH_STYLES_ONLY=TEXT runs only the tasks whose names contain TEXT
// (=NAME: the task of that name).
// The machine may be shared: compare the ratios of one run, and pin it
// (taskset -c N). Each task runs held to the cores near the fastest, again
// where one of them slowed over it (see FastCores). A figure that misses its goal makes the exit status 1,
// where the machine is quiet enough to judge it (see benchgoals.h).

#include "benchboxes.h"
#include "benchcount.h"
#include "benchgoals.h"
#include "listreport.h"
#include "stylereports.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelreport.h"
#include "report/output/qelexportxls.h"
#include "report/styles/qelstyles.h"
#include "platform/ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <vector>


namespace {

constexpr int kCrossColumns = 80;
// Cross rows per 100 records: 600 and 6,000 rows of 80 column records at
// 10,000 and 100,000.
constexpr int kCrossRowsPer100 = 6;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Time {
    double cpu = 0, wall = 0;
    int pages = 0;
    double leastCpu = 0; // of the runs: what the growth is taken from
};

Time timed(const std::function<int()>& run)
{
    QElapsedTimer wall;
    wall.start();
    const double from = threadSeconds();
    const int pages = run();
    return {threadSeconds() - from, double(wall.nsecsElapsed()) / 1e9, pages};
}

// Rows x 80 column records: a row title, then the area of one cell, a
// figure of the row and the column. Every row's figures differ, and are as
// long at every size: wider than their cells, widened on every page. (Of
// the row's index itself they would be a digit longer at 100,000 records
// than at 10,000: wrapped and widened there only.)
struct CrossReport {
    rpt::QelMemDataSet rows{QStringLiteral("r")};
    rpt::QelMemDataSet cols{QStringLiteral("c")};
    TQelReport report;
    explicit CrossReport(int rowCount)
    {
        rows.addField(QStringLiteral("name"));
        rows.addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
        for (int i = 0; i < rowCount; ++i)
            rows.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("r%1").arg(i)), rpt::Variant(100000 + i)});
        cols.addField(QStringLiteral("name"));
        cols.addField(QStringLiteral("k"), QString(), rpt::QelFieldKind::Number);
        for (int j = 0; j < kCrossColumns; ++j)
            cols.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("c%1").arg(j)), rpt::Variant(j + 1)});
        report.NewTable(2, 5);
        for (int row = 0; row < 5; ++row)
            for (TQelReportCell* cell : std::as_const(report.Rows.at(row)->Cells))
                cell->CellWidth = 60;
        report.CellAt(0, 0)->Memo = {QString::fromUtf8("标题")};
        report.CellAt(1, 0)->Memo = {QString::fromUtf8("行")};
        report.CellAt(1, 1)->Memo = {QStringLiteral("'c.name")};
        report.CellAt(2, 0)->Memo = {QStringLiteral("'r.name")};
        report.CellAt(2, 1)->Memo = {QStringLiteral("=r.v*c.k")};
        report.CellAt(4, 0)->Memo = {QString::fromUtf8("合计")};
        report.CellAt(4, 1)->Memo = {QStringLiteral("=sum(r, r.v)*c.k")};
        auto* style = new TQELStyleCross;
        for (int band = 0; band < 5; ++band)
            style->SetBandStart(band, band);
        style->RowDataSet = rows.name();
        style->ColDataSet = cols.name();
        style->SetDataSetName(2, QStringLiteral("2:2,5:2"));
        report.SetStyle(style);
        finish(report, {&rows, &cols});
    }
};

// The label style: a row of its own for each record (code, name, amount)
// under a title row, then a row summing the amounts; merged, every tenth
// record's name goes on over the next record's row.
struct LabelReport {
    rpt::QelMemDataSet ds{QStringLiteral("d")};
    TQelReport report;
    explicit LabelReport(int records, bool merged = false)
    {
        ds.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
        report.NewTable(3, records + 2);
        setRow(report, 0, [](int c) { return c == 0 ? QString::fromUtf8("标签") : QString(); });
        for (int i = 0; i < records; ++i) {
            ds.append(QList<rpt::Variant>{rpt::Variant(i * 10 + 7)});
            setRow(report, i + 1, [i](int c) {
                return c == 0 ? QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0'))
                              : c == 1 ? QString::fromUtf8("标签名称%1").arg(i % 977)
                                       : QString::number(i * 10 + 7);
            });
        }
        setRow(report, records + 1,
               [](int c) { return c == 2 ? QStringLiteral("=sum(d, d.amount)") : QString::fromUtf8(c ? "" : "合计"); });
        for (int i = 0; merged && i + 1 < records; i += 10)
            report.CellAt(i + 1, 1)->AddMergedCell(report.CellAt(i + 2, 1));
        report.SetStyle(new TQELStyleLabel);
        finish(report, {&ds});
        // Read from its record, as the program reads every template: the
        // form's cells then lie in memory as a read form's do, not as they
        // were made among the records.
        report.LoadFromBlob(report.SaveToBlob());
    }
};

int prepare(TQelReport& report)
{
    report.Prepare();
    endIfBenchSaidAnything("preparing");
    return int(report.PreparedPages.size());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The tasks of one size, built afresh and each timed once.
std::map<QString, Time> runSize(int records, const QString& html)
{
    ListReport list(records);
    GroupReport group(records);
    MasterDetailReport md(records);
    const int crossRows = records / 100 * kCrossRowsPer100;
    CrossReport cross(crossRows);
    LabelReport label(records);
    LabelReport mergedLabel(records, true);
    ListReport cells(crossRows * kCrossColumns / kListColumns);
    // The list of 600 rows with a page script of one statement, and of
    // 15,000 and 30,000 empty statements.
    ListReport scripted(600);
    for (TQelReport* r : {&list.report, &cells.report, &scripted.report})
        widenNumberColumns(*r);

    std::vector<std::pair<QString, std::function<int()>>> tasks = {
        {QStringLiteral("list"), [&] { return prepare(list.report); }},
        {QStringLiteral("group"), [&] { return prepare(group.report); }},
        {QStringLiteral("master-detail"), [&] { return prepare(md.report); }},
        {QStringLiteral("list, the cross's cells"), [&] { return prepare(cells.report); }},
        {QStringLiteral("cross"), [&] { return prepare(cross.report); }},
        {QStringLiteral("label"), [&] { return prepare(label.report); }},
        {QStringLiteral("label, merged"), [&] { return prepare(mergedLabel.report); }},
        {QStringLiteral("list, HTML export"),
         [&] {
             TQELExportXls exporter(&list.report);
             exporter.OpenWhenDone = false;
             exporter.ShowMessages = false;
             exporter.Run(html);
             if (!exporter.Saved) std::printf("HTML export FAILED: %s\n", qPrintable(exporter.Failure));
             QFile::remove(html);
             return int(list.report.PreparedPages.size());
         }},
    };
    for (const auto& [name, statements] :
         std::vector<std::pair<QString, int>>{{QStringLiteral("script, 1 statement"), 1},
                                              {QStringLiteral("script, 15,000 statements"), 15000},
                                              {QStringLiteral("script, 30,000 statements"), 30000}})
        tasks.push_back({name, [&, n = statements] {
                             scripted.report.PageScript = {n == 1 ? QStringLiteral("x := 1;") : QString(n, u';')};
                             return prepare(scripted.report);
                         }});

    // BENCH_STYLES_ONLY: the tasks whose names contain it (for a profile).
    const QString only = qEnvironmentVariable("BENCH_STYLES_ONLY");
    if (!only.isEmpty())
        std::erase_if(tasks, [&](const auto& task) {
            return only.startsWith(u'=') ? task.first != only.mid(1) : !task.first.contains(only);
        });
    // Fonts, caches and the heap warmed by one list first, so that the
    // first task timed pays nothing the others do not (the heap grows to
    // hold the pages once); of other values, so that none of the timed
    // texts is measured before, their sums as long as the list's.
    for (int half = 0; half < 2; ++half) {
        ListReport warm(records / 2, records + half * records / 2);
        widenNumberColumns(warm.report);
        prepare(warm.report);
    }
    std::map<QString, Time> out;
    for (const auto& [name, task] : tasks) {
        // The HTML export exports the list prepared just before it. Every
        // task measures its texts as a first printing does: the widths an
        // earlier task kept are dropped.
        const QByteArray what = QStringLiteral("%1 at %2").arg(name).arg(records).toUtf8();
        FastCores::run([&] {
            QelForgetTextWidths();
            COUNT_TASK_START;
            out[name] = timed(task);
            COUNT_TASK_END(what.constData());
        });
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (const int n = QString::fromLocal8Bit(argv[i]).toInt(); n >= 100) sizes.push_back(n);
    QApplication app(argc, argv);
    QelRegisterStyles();
    InstallReportParser();
    takeBenchBoxes();
    if (sizes.empty()) sizes = {10000, 100000};
    // BENCH_STYLES_BUDGET_MB: the memory budget of page objects (the
    // program's own unless given), to see what packing pages past it costs.
    if (qEnvironmentVariableIsSet("BENCH_STYLES_BUDGET_MB"))
        QelPageStore::setObjectBudget(qint64(qEnvironmentVariableIntValue("BENCH_STYLES_BUDGET_MB")) << 20);
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("list.html"));

    const int runs = qEnvironmentVariableIsSet("BENCH_STYLES_RUNS")
                         ? std::max(1, qEnvironmentVariableIntValue("BENCH_STYLES_RUNS"))
                         : 3;
    BenchGoals& goals = BenchGoals::get(); // the machine's load before the runs
    std::map<int, std::map<QString, std::vector<Time>>> samples;
    for (int run = 0; run < runs; ++run)
        for (const int records : sizes)
            for (const auto& [name, t] : runSize(records, html))
                samples[records][name].push_back(t);
    std::map<int, std::map<QString, Time>> results;
    for (const auto& [records, tasks] : samples)
        for (const auto& [name, times] : tasks) {
            std::vector<double> cpu, wall;
            for (const Time& t : times) {
                cpu.push_back(t.cpu);
                wall.push_back(t.wall);
            }
            results[records][name] = {median(cpu), median(wall), times.back().pages,
                                      *std::min_element(cpu.begin(), cpu.end())};
        }
    std::printf("\n%d runs, each of every size in turn\n", runs);
    for (const int records : sizes) {
        std::printf("\n%d records, median of %d runs\n", records, runs);
        std::printf("  %-28s %8s %8s %7s %10s\n", "task", "cpu s", "wall s", "pages", "x its peer");
        const auto& r = results[records];
        const std::map<QString, QString> peers = {
            {QStringLiteral("group"), QStringLiteral("list")},
            {QStringLiteral("master-detail"), QStringLiteral("list")},
            {QStringLiteral("cross"), QStringLiteral("list, the cross's cells")},
            {QStringLiteral("list, HTML export"), QStringLiteral("list")},
            {QStringLiteral("label"), QStringLiteral("list")},
            {QStringLiteral("label, merged"), QStringLiteral("label")},
            {QStringLiteral("script, 15,000 statements"), QStringLiteral("script, 1 statement")},
            {QStringLiteral("script, 30,000 statements"), QStringLiteral("script, 1 statement")},
        };
        for (const auto& [name, t] : r) {
            const auto peer = peers.find(name);
            const double ratio = peer == peers.end() || !r.count(peer->second) ? 0 : t.cpu / r.at(peer->second).cpu;
            std::printf("  %-28s %8.3f %8.3f %7d", qPrintable(name), t.cpu, t.wall, t.pages);
            if (ratio > 0) std::printf(" %9.2fx", ratio);
            std::printf("\n");
        }
    }
    // Each figure against its goal; a judged miss makes the exit status 1.
    constexpr double kGrowthGoal = 12, kPeerGoal = 2, kScriptGoal = 2.5;
    // Growth per 10x records.
    for (const auto& [small, r] : results) {
        const auto large = results.find(small * 10);
        if (large == results.end()) continue;
        std::printf("\ngrowth from %d to %d records, the least run of each size (goal: at most %.0fx)\n", small,
                    small * 10, kGrowthGoal);
        for (const auto& [name, t] : r)
            if (!name.startsWith(QStringLiteral("script")) && large->second.count(name)) {
                const double growth = large->second.at(name).leastCpu / t.leastCpu;
                goals.checkTime(QStringLiteral("%1 grows").arg(name, -22).toStdString(), growth, kGrowthGoal);
            }
        // The same work at both sizes: what it grows is the machine's drift.
        const QString same = QStringLiteral("script, 1 statement");
        if (r.count(same) && large->second.count(same))
            std::printf("  (%s, the same work at both sizes: %.2fx)\n", qPrintable(same),
                        large->second.at(same).leastCpu / r.at(same).leastCpu);
    }
    // A task against its peer at one size.
    const auto against = [&](int records, const QString& name, const QString& peer, double goal) {
        const auto at = results.find(records);
        if (at == results.end() || !at->second.count(name) || !at->second.count(peer)) return;
        const double ratio = at->second.at(name).cpu / at->second.at(peer).cpu;
        goals.checkTime(QStringLiteral("%1 against %2 at %3 records").arg(name, peer).arg(records).toStdString(), ratio,
                        goal);
    };
    std::printf("\nbeside its peer\n");
    for (const int records : sizes) {
        if (records == 100000) {
            against(records, QStringLiteral("group"), QStringLiteral("list"), kPeerGoal);
            against(records, QStringLiteral("master-detail"), QStringLiteral("list"), kPeerGoal);
        }
        against(records, QStringLiteral("cross"), QStringLiteral("list, the cross's cells"), kPeerGoal);
        against(records, QStringLiteral("script, 30,000 statements"), QStringLiteral("script, 15,000 statements"),
                kScriptGoal);
    }
    std::printf("(goals: group and master-detail within %.0fx the list at 100,000; the cross within %.0fx the list "
                "of its cells; scripts: 30,000 statements at most %.1fx 15,000, compiled once a print)\n",
                kPeerGoal, kPeerGoal, kScriptGoal);
    goals.summary();
    return goals.exitStatus();
}
