// The list report of the report benchmark (10,000 and 100,000 rows x 8
// columns) exported to a spreadsheet file: cells per second of the whole
// export (pages read, cells placed, the file written) beside the spreadsheet
// writer's own figure for the same cells in the same run, the cost of a page
// early and late in the export, and how the export grows from 10,000 to
// 100,000 rows, all by the processor time of the calling thread (the
// export's wall time beside it), so that other work on the machine does not
// blur the ratios. The 100,000-row report runs only when asked ("large" as
// the argument), its pages past the memory budget of page objects being
// packed: the cost of a page kept as an object and of one read back from
// its packed form are printed apart, with how many pages were kept as
// their changes to an earlier page, as a page read back costing more than
// one kept would make the large export grow faster than its rows. Set
// KEEP_XLS to a file name to keep the 10,000-row export.
//
// "year" as the argument prepares the list at a year's size instead,
// 1,000,000 rows whose grand totals (about 5·10¹²) are wider than their
// columns can widen within the paper: the time, the pages, the peak memory
// and the totals' texts and font sizes, then the report printed to a PDF
// file whole, with its time, size and peak memory.
//
// "scale" prepares the list, group and master-detail reports (group and
// master-detail of bench_styles, the number columns widened alike) at
// 100,000 and 1,000,000 records and writes each to .xls, to HTML and to
// PDF, each (report, size, output) in a process of its own, so that the
// peak memory of one output is its own: the time of preparing and its peak,
// then for each output its time (processor time of the calling thread, the
// wall time beside it), the file's size, the peak while it ran, what it
// took above the memory it started from, and the child's whole peak
// (ru_maxrss); then the growth per 10x records of time and memory against
// the goals. The records are computed from their number when read, none
// held, so that the memory is the report's ("held": the records held in
// memory, as a query's are, their memory shown as the data). Arguments pick
// a part of it, in any order:
//   bench_export scale [list|group|master-detail] [RECORDS] [prepare|xls|html|pdf] [held]
// Run it pinned (taskset -c N-M): the figures are the process's own.
// KEEP_OUTPUT=FOLDER keeps each output file there.

#include "benchboxes.h"
#include "listreport.h"
#include "stylereports.h"
#include "report/export/bixworkbook.h"
#include "report/model/qelreportparser.h"
#include "report/model/qellayout.h"
#include "report/model/qelprint.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelprinter.h"
#include "report/output/qelexportxls.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qelstyles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Figures {
    double exportS = 0, exportWallS = 0, writeS = 0, fillWriteS = 0;
    double early = 0, late = 0;
    // Pages kept as objects and pages read back from their packed records:
    // how many, and the cost of each.
    int objectPages = 0, changePages = 0;
    double objectPage = 0, recordPage = 0;
    int pages = 0;
    qint64 cells = 0, bytes = 0;
};

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time of the calling thread from start().
struct CpuTimer {
    double from = 0;
    void start() { from = threadSeconds(); }
    double seconds() const { return threadSeconds() - from; }
};

Figures run(TQelReport& report, const QTemporaryDir& dir, bool rowProgress)
{
    Figures fig;
    fig.pages = report.PreparedPages.size();
    TQELExportXls exporter(&report);
    exporter.OpenWhenDone = false;
    exporter.RowProgress = rowProgress;
    std::vector<double> stamps;
    exporter.AfterPage = [&](int) { stamps.push_back(threadSeconds()); };
    const QString file = dir.filePath(QStringLiteral("list.xls"));
    QElapsedTimer wall;
    CpuTimer timer;
    wall.start();
    timer.start();
    exporter.Run(file);
    endIfBenchSaidAnything("exporting");
    fig.exportS = timer.seconds();
    fig.exportWallS = seconds(wall);
    fig.bytes = QFileInfo(file).size();
    const QString keep = qEnvironmentVariable("KEEP_XLS");
    if (!keep.isEmpty() && report.PreparedPages.size() < 1000) {
        QFile::remove(keep);
        QFile::copy(file, keep);
    }
    if (!exporter.Saved) std::printf("the export FAILED\n");
    const size_t n = stamps.size();
    if (n > 40) {
        fig.early = (stamps[20] - stamps[10]) * 1e6 / 10;
        fig.late = (stamps[n - 1] - stamps[n - 11]) * 1e6 / 10;
    }
    while (fig.objectPages < fig.pages && report.PreparedPages.object(fig.objectPages))
        ++fig.objectPages;
    for (int i = fig.objectPages; i < fig.pages; ++i)
        fig.changePages += report.PreparedPages.isChange(i) ? 1 : 0;
    // Page i's cost is stamps[i] - stamps[i - 1]; the first page's is left out.
    const int kept = std::min<int>(fig.objectPages, int(n));
    if (kept > 1) fig.objectPage = (stamps[size_t(kept) - 1] - stamps[0]) * 1e6 / (kept - 1);
    if (kept > 0 && int(n) > kept)
        fig.recordPage = (stamps[n - 1] - stamps[size_t(kept) - 1]) * 1e6 / double(int(n) - kept);

    // The writer alone on the exported workbook.
    const TBixXLSWorkbook& book = exporter.Workbook();
    for (int i = 0; i < book.SheetCount(); ++i)
        fig.cells += book.Sheet(i)->RangeCount();
    timer.start();
    book.SaveAsXLS(dir.filePath(QStringLiteral("again.xls")));
    fig.writeS = timer.seconds();

    // The writer's own benchmark way: the same values placed as plain
    // ranges, then written.
    timer.start();
    {
        TBixXLSWorkbook plain;
        for (int k = 0; k < book.SheetCount(); ++k) {
            const TBixXLSWorksheet& sheet = *book.Sheet(k);
            TBixXLSWorksheet* s = plain.AddSheet();
            for (int i = 0; i < sheet.RangeCount(); ++i) {
                const TBixXLSRange* r = sheet.Range(i);
                s->AddRange(r->Left, r->Top, r->Right, r->Bottom)->SetValue(r->Value());
            }
        }
        plain.SaveAsXLS(dir.filePath(QStringLiteral("plain.xls")));
    }
    fig.fillWriteS = timer.seconds();
    return fig;
}

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The list at a year's size, prepared and printed whole.
void year(const QTemporaryDir& dir)
{
    ListReport list(1000000);
    QElapsedTimer t;
    t.start();
    list.report.Prepare();
    endIfBenchSaidAnything("preparing");
    const int pages = list.report.PreparedPages.size();
    std::printf("list of 1000000 rows x %d columns: prepared in %.1f s, %d pages, peak %.0f MB\n", kListColumns,
                seconds(t), pages, peakMb());
    TQelReport last;
    list.report.PreparedPages.load(pages - 1, last);
    for (TQelReportCell* c : std::as_const(last.Rows.last()->Cells))
        if (c->CellIndex % 2)
            std::printf("  total %s: width %d, text mode %d%s\n", qPrintable(c->GetDisplayText()), c->CellWidth,
                        c->TextMode, c->TextMode == 1 ? " (drawn smaller to fit)" : "");
    const QString pdf = dir.filePath(QStringLiteral("year.pdf"));
    TQelStorePageList all(list.report.PreparedPages);
    t.start();
    const bool printed = QelPrintPages(list.report, all, 0, pages - 1, 1, pdf);
    endIfBenchSaidAnything("printing");
    std::printf("  printed to PDF %s in %.1f s, %.1f MB, peak %.0f MB\n", printed ? "whole" : "FAILED", seconds(t),
                double(QFileInfo(pdf).size()) / 1e6, peakMb());
}


// ---- "scale": each (report, size, output) in a process of its own.

const std::vector<std::string> kScaleReports = {"list", "group", "master-detail"};
const std::vector<std::string> kScaleOutputs = {"xls", "html", "pdf"};
const std::vector<int> kScaleSizes = {100000, 1000000};
// The goals: .xls and HTML within this peak; every output's time and
// memory at most this many times per 10x records.
constexpr double kExportPeakGoalMb = 500;
constexpr double kGrowthGoal = 12;
// Printing to PDF takes at most this much above the prepared report (the
// records and the page store: its page objects within its budget, the
// pages past it packed): a fixed part, the runs drawn on threads (each with
// its writer and a page) and the read back (a thousand pages and the
// file's table at a time), and a part per page: the join of the runs'
// files reads and writes a window of pages at a time, and keeps for every
// page only where its objects went in the joined file.
constexpr double kPdfFixedMb = 32;
constexpr double kPdfKbPerPage = 8;

double pdfBoundMb(int pages)
{
    return kPdfFixedMb + kPdfKbPerPage * pages / 1024;
}

// Resident memory now, in MB.
double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The resident high-water mark since the process began or since
// resetHighWater(), in MB.
double highWaterMb()
{
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
        std::fclose(f);
    }
    return kb / 1024;
}

// Sets the high-water mark to the memory resident now; false when the
// system cannot.
bool resetHighWater()
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool done = write(fd, "5", 1) == 1;
    close(fd);
    return done;
}

// The report of that name over `records` records; `report` points at it.
std::shared_ptr<void> buildReport(const std::string& name, int records, Records held, TQelReport*& report)
{
    if (name == "group") {
        auto r = std::make_shared<GroupReport>(records, held);
        report = &r->report;
        return r;
    }
    if (name == "master-detail") {
        auto r = std::make_shared<MasterDetailReport>(records, held);
        report = &r->report;
        return r;
    }
    auto r = std::make_shared<ListReport>(records, 0, held);
    widenNumberColumns(r->report);
    report = &r->report;
    return r;
}

// The child: builds the report, prepares it and writes the output, its
// figures on lines "@ key value".
int scaleChild(const std::string& name, int records, const std::string& output, Records held)
{
    QTemporaryDir dir;
    TQelReport* report = nullptr;
    const std::shared_ptr<void> keep = buildReport(name, records, held, report);
    std::printf("@ data %.1f\n", residentMb());
    QElapsedTimer wall;
    CpuTimer cpu;
    wall.start();
    cpu.start();
    report->Prepare();
    endIfBenchSaidAnything("preparing");
    const int pages = report->PreparedPages.size();
    std::printf("@ pages %d\n@ prepare_cpu %.3f\n@ prepare_wall %.3f\n@ prepare_peak %.1f\n@ prepared %.1f\n", pages,
                cpu.seconds(), seconds(wall), highWaterMb(), residentMb());
    std::printf("@ budget %.1f\n", double(QelPageStore::objectBudget()) / (1 << 20));
    if (output == "prepare") return 0;
    std::fflush(stdout);
    const bool reset = resetHighWater();
    const double from = residentMb();
    const QString file = dir.filePath(QStringLiteral("out.") + QString::fromStdString(output));
    bool saved = false;
    QString failure;
    wall.start();
    cpu.start();
    if (output == "pdf") {
        QelPrinter().Attach(nullptr);
        TQelStorePageList all(report->PreparedPages);
        saved = QelPrintPages(*report, all, 0, pages - 1, 1, file);
    } else {
        TQELExportXls exporter(report);
        exporter.OpenWhenDone = false;
        exporter.ShowMessages = false;
        exporter.Run(file);
        saved = exporter.Saved;
        failure = exporter.Failure;
    }
    const double outCpu = cpu.seconds(), outWall = seconds(wall);
    endIfBenchSaidAnything(output.c_str());
    if (!saved) {
        std::printf("FAILED (%s): %s\n", output.c_str(), qPrintable(failure));
        return 1;
    }
    // KEEP_OUTPUT: a folder the output is copied into.
    if (const QString keep = qEnvironmentVariable("KEEP_OUTPUT"); !keep.isEmpty()) {
        const QString to = keep + QStringLiteral("/%1-%2.").arg(QString::fromStdString(name)).arg(records) +
                           QString::fromStdString(output);
        QFile::remove(to);
        QFile::copy(file, to);
    }
    // The HTML export writes a frame file and a folder of sheets beside it.
    qint64 bytes = 0;
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        bytes += it.nextFileInfo().size();
    std::printf("@ cpu %.3f\n@ wall %.3f\n@ bytes %lld\n@ from %.1f\n@ peak %.1f\n", outCpu, outWall,
                static_cast<long long>(bytes), from, reset ? highWaterMb() : -1.0);
    return 0;
}

struct ScaleRun {
    std::map<std::string, double> v;
    double childPeak = 0; // ru_maxrss of the child, MB
    bool ok = false;
    double operator[](const std::string& key) const
    {
        const auto it = v.find(key);
        return it == v.end() ? -1 : it->second;
    }
};

// Runs this program as a child for one (report, size, output): its lines
// passed on but for the figures, read from "@" lines.
ScaleRun runScaleChild(const char* self, const std::string& name, int records, const std::string& output,
                       Records held)
{
    ScaleRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string size = std::to_string(records);
        execl(self, self, "scale-child", name.c_str(), size.c_str(), output.c_str(),
              held == Records::Held ? "held" : "generated", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return run;
    }
    FILE* in = fdopen(fds[0], "r");
    char line[4096];
    while (in && std::fgets(line, sizeof line, in)) {
        char key[64];
        double value = 0;
        if (line[0] == '@' && std::sscanf(line, "@ %63s %lf", key, &value) == 2) run.v[key] = value;
        else std::fputs(line, stdout);
    }
    if (in) std::fclose(in);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
        run.childPeak = double(usage.ru_maxrss) / 1024;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!run.ok) std::printf("  %s of %d records, %s: the child FAILED (status %d)\n", name.c_str(), records,
                             output.c_str(), status);
    return run;
}

double ratio(double large, double small)
{
    return small > 0 && large >= 0 ? large / small : 0;
}

int scale(const char* self, const std::vector<std::string>& args)
{
    std::vector<std::string> reports, outputs;
    std::vector<int> sizes;
    Records held = Records::Generated;
    for (const std::string& a : args) {
        if (a == "held") held = Records::Held;
        else if (std::find(kScaleReports.begin(), kScaleReports.end(), a) != kScaleReports.end()) reports.push_back(a);
        else if (a == "prepare" || std::find(kScaleOutputs.begin(), kScaleOutputs.end(), a) != kScaleOutputs.end())
            outputs.push_back(a);
        else if (const int n = std::atoi(a.c_str()); n > 0) sizes.push_back(n);
        else {
            std::printf("unknown argument %s: give list, group or master-detail, a number of records, prepare, xls, "
                        "html or pdf, held\n", a.c_str());
            return 2;
        }
    }
    if (reports.empty()) reports = kScaleReports;
    if (outputs.empty()) outputs = kScaleOutputs;
    if (sizes.empty()) sizes = kScaleSizes;
    std::sort(sizes.begin(), sizes.end());

    // (report, size, output) -> figures.
    std::map<std::tuple<std::string, int, std::string>, ScaleRun> runs;
    double budget = 0;
    for (const std::string& name : reports)
        for (const int records : sizes) {
            bool preparedShown = false;
            for (const std::string& output : outputs) {
                const ScaleRun r = runScaleChild(self, name, records, output, held);
                if (!r.ok) continue;
                runs[{name, records, output}] = r;
                budget = r["budget"];
                if (!preparedShown) {
                    preparedShown = true;
                    std::printf("%s, %d records: data %.0f MB; prepared in %.1f s (cpu %.1f s), %d pages, peak "
                                "%.0f MB, %.0f MB resident after\n",
                                name.c_str(), records, r["data"], r["prepare_wall"], r["prepare_cpu"],
                                int(r["pages"]), r["prepare_peak"], r["prepared"]);
                    runs[{name, records, "prepare"}] = r;
                }
                if (output == "prepare") continue;
                std::printf("  %-5s cpu %7.2f s, wall %7.2f s, file %7.1f MB, peak %6.0f MB (from %4.0f MB: %5.0f MB of "
                            "its own), child's peak %6.0f MB\n",
                            output.c_str(), r["cpu"], r["wall"], r["bytes"] / 1e6, r["peak"], r["from"],
                            r["peak"] - r["from"], r.childPeak);
                std::fflush(stdout);
            }
        }

    std::printf("\nthe page store's object budget: %.0f MB; memory in MB: peak is the process's while the task "
                "ran, data what the records took before preparing, own what the output took above what it started "
                "from\n", budget);
    std::printf("\n%-14s %8s %-7s %8s %8s %8s %8s %8s %8s %8s\n", "report", "records", "output", "cpu s", "wall s",
                "peak", "data", "-data", "own", "file MB");
    // Figures of a task: preparing, or an output after it.
    struct Task {
        double cpu, wall, peak, data, own, bytes;
    };
    const auto task = [](const ScaleRun& r, const std::string& output) {
        if (output == "prepare")
            return Task{r["prepare_cpu"], r["prepare_wall"], r["prepare_peak"], r["data"], -1, -1};
        return Task{r["cpu"], r["wall"], r["peak"], r["data"], r["peak"] - r["from"], r["bytes"]};
    };
    for (const auto& [key, r] : runs) {
        const auto& [name, records, output] = key;
        const Task t = task(r, output);
        std::printf("%-14s %8d %-7s %8.2f %8.2f %8.0f %8.0f %8.0f", name.c_str(), records, output.c_str(), t.cpu,
                    t.wall, t.peak, t.data, t.peak - t.data);
        if (t.own >= 0) std::printf(" %8.0f %8.1f", t.own, t.bytes / 1e6);
        std::printf("\n");
    }

    std::printf("\ngrowth per 10x records (goal: at most %.0fx in time and in memory)\n", kGrowthGoal);
    std::printf("%-14s %-17s %-7s %7s %7s %7s %7s %7s\n", "report", "records", "output", "cpu", "wall", "peak",
                "-data", "own");
    for (const auto& [key, r] : runs) {
        const auto& [name, records, output] = key;
        if (records % 10) continue;
        const auto small = runs.find({name, records / 10, output});
        if (small == runs.end()) continue;
        const Task l = task(r, output), s = task(small->second, output);
        std::printf("%-14s %7d->%-8d %-7s %6.1fx %6.1fx %6.1fx %6.1fx", name.c_str(), records / 10, records,
                    output.c_str(), ratio(l.cpu, s.cpu), ratio(l.wall, s.wall), ratio(l.peak, s.peak),
                    ratio(l.peak - l.data, s.peak - s.data));
        if (l.own >= 0) std::printf(" %6.1fx", ratio(l.own, s.own));
        std::printf("\n");
    }
    std::printf("\ngoals: .xls and HTML within %.0f MB peak; PDF within the prepared report (the page store's "
                "budget of %.0f MB and its packed pages) plus %.0f MB and %.0f KB a page of its own; each "
                "at most %.0fx per 10x "
                "records\n",
                kExportPeakGoalMb, budget, kPdfFixedMb, kPdfKbPerPage, kGrowthGoal);
    for (const auto& [key, r] : runs) {
        const auto& [name, records, output] = key;
        if (output == "pdf")
            std::printf("  PDF of %s, %d records: the prepared report %.0f MB above the data (%.0f MB past the "
                        "budget), printing %.0f MB of its own (%.1f KB a page) within %.0f MB for %d pages\n",
                        name.c_str(), records, r["from"] - r["data"], std::max(0.0, r["from"] - r["data"] - budget),
                        r["peak"] - r["from"], (r["peak"] - r["from"]) * 1024 / std::max(1.0, r["pages"]),
                        pdfBoundMb(int(r["pages"])), int(r["pages"]));
    }
    for (const auto& [key, r] : runs) {
        const auto& [name, records, output] = key;
        const Task t = task(r, output);
        if ((output == "xls" || output == "html") && t.peak > kExportPeakGoalMb)
            std::printf("  over: %s of %d records to %s peaks at %.0f MB (%.0f MB above the data)\n", name.c_str(),
                        records, output.c_str(), t.peak, t.peak - t.data);
        if (output == "pdf" && t.own > pdfBoundMb(int(r["pages"])))
            std::printf("  over: %s of %d records to PDF takes %.0f MB of its own, above %.0f MB for %d pages\n",
                        name.c_str(), records, t.own, pdfBoundMb(int(r["pages"])), int(r["pages"]));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The driver of "scale" runs its children before any of Qt is made.
    if (argc > 1 && QByteArray(argv[1]) == "scale")
        return scale("/proc/self/exe", std::vector<std::string>(argv + 2, argv + argc));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetQelMeasurer(std::make_shared<TQelFixedMeasurer>());
    InstallReportParser();
    QelRegisterStyles();
    takeBenchBoxes();
    if (argc == 6 && QByteArray(argv[1]) == "scale-child")
        return scaleChild(argv[2], std::atoi(argv[3]), argv[4],
                          QByteArray(argv[5]) == "held" ? Records::Held : Records::Generated);
    QTemporaryDir dir;
    if (argc > 1 && QByteArray(argv[1]) == "year") {
        QelPrinter().Attach(nullptr);
        year(dir);
        return 0;
    }
    double export10k = 0;
    std::vector<int> sizes = {10000};
    if (argc > 1 && QByteArray(argv[1]) == "large") sizes.push_back(100000);
    for (const int records : sizes) {
        ListReport list(records);
        QElapsedTimer prepare;
        prepare.start();
        list.report.Prepare();
        endIfBenchSaidAnything("preparing");
        const double prepareS = seconds(prepare);
        for (const bool rowProgress : {true, false}) {
            if (records > 10000 && !rowProgress) continue; // compared as the filter runs by default
            std::vector<Figures> runs;
            for (int i = 0; i < 5; ++i)
                runs.push_back(run(list.report, dir, rowProgress));
            std::sort(runs.begin(), runs.end(),
                      [](const Figures& a, const Figures& b) { return a.exportS < b.exportS; });
            const Figures& m = runs[runs.size() / 2];
            const double cells = double(m.cells);
            std::printf("list report: %d rows x %d columns, %d pages (prepared in %.1f s), %lld cells, file %.1f MB, "
                        "row progress %s (median of %zu runs)\n",
                        records, kListColumns, m.pages, prepareS, static_cast<long long>(m.cells),
                        double(m.bytes) / 1e6, rowProgress ? "on" : "off", runs.size());
            std::printf("  export to .xls:            %.3f s, %.0f cells/s (wall %.3f s)\n", m.exportS,
                        cells / m.exportS, m.exportWallS);
            std::printf("  writer, the same workbook: %.3f s, %.0f cells/s\n", m.writeS, cells / m.writeS);
            std::printf("  writer, the same cells placed and written: %.3f s, %.0f cells/s\n", m.fillWriteS,
                        cells / m.fillWriteS);
            std::printf("  export / cells placed and written: %.2fx (goal: within 2x)\n", m.exportS / m.fillWriteS);
            std::printf("  cost per page: early (pages 10-20) %.0f us, late (last ten) %.0f us\n", m.early, m.late);
            std::printf("  pages kept as objects: %d, %.0f us a page; read back packed: %d (%d of them as changes to an "
                        "earlier page), %.0f us a page\n",
                        m.objectPages, m.objectPage, m.pages - m.objectPages, m.changePages, m.recordPage);
            if (records == 10000 && rowProgress) export10k = m.exportS;
            if (records > 10000 && export10k > 0)
                std::printf("  export of %d rows / export of 10000 rows: %.1fx (goal: within 11x)\n", records,
                            m.exportS / export10k);
        }
    }
    return 0;
}
