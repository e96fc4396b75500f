// The list report of the report benchmark (10,000 and 100,000 rows x 8
// columns) exported to a spreadsheet file: cells per second of the whole
// export (pages read, cells placed, the file written) beside its floor: the
// same pages read alone, and the spreadsheet writer alone on the same cells
// (the same export run again with no file, so that every cell it wrote
// stays in its workbook, then that workbook written); beside them the same
// cells placed as plain ranges and written. Then the cost of a page early
// and late in the export, and how the export grows from 10,000 to 100,000
// rows, all by processor time (the whole process's, the export's wall time
// beside it), each the least of five runs, so that other work on the
// machine does not blur the ratios. The 100,000-row report runs only when
// asked ("large" as the argument), its pages past the memory budget of page
// objects being packed: the cost of a page kept as an object and of one
// read back from its packed form are printed apart, with how many pages
// were kept as their changes to an earlier page; as every page of 10,000
// rows is kept, the growth is held to its goal with the pages' reading
// aside, and shown with it. Set KEEP_XLS to a file name to keep the
// 10,000-row export. A figure that misses its goal makes the exit status 1
// where the machine is quiet enough to judge it (see benchgoals.h).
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
// then for each output its time (processor time of the whole process, the
// wall time beside it; the least of three runs over the same prepared
// report, runs=N for another count), the cost of a page in the first and in
// the last tenth of the pages, the file's size, the peak while it ran, what
// it took above the memory it started from, and the child's whole peak
// (ru_maxrss). The sizes run up, down and up again, the largest once, each
// keeping its turn of least processor time and its least peak; then the
// growth per 10x records of time and memory against the goals, every miss
// named and the exit status 1. The records are computed from their number
// when read, none held, so that the memory is
// the report's ("held": the records held in memory, as a query's are, their
// memory shown as the data). Arguments pick a part of it, in any order:
//   bench_export scale [list|group|master-detail] [RECORDS] [prepare|xls|html|pdf] [held] [runs=N]
// Run it pinned (taskset -c N-M): the figures are the process's own.
// KEEP_OUTPUT=FOLDER keeps each output file there.

#include "benchboxes.h"
#include "benchcount.h"
#include "benchgoals.h"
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
    double exportS = 0, exportWallS = 0, writeS = 0, fillWriteS = 0, readS = 0;
    double early = 0, late = 0;
    // Pages kept as objects and pages read back from their packed records:
    // how many, and the cost of each.
    int objectPages = 0, changePages = 0;
    double objectPage = 0, recordPage = 0;
    int pages = 0;
    // Cells the export wrote; the sizes of its file and of the kept
    // workbook's, written again.
    qint64 cells = 0, bytes = 0, writtenBytes = 0;
};

// The export keeping every row in its workbook: a spreadsheet file's
// sheets, no file written.
class KeptExport : public TQELExportXls {
public:
    using TQELExportXls::TQELExportXls;

protected:
    QelExportFormat FormatOf(const QString&) const override { return QelExportFormat::Xls; }
};

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Processor time of the whole process, every thread's.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time of the process spent in the system (writing files).
double systemSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

// Processor time of the process (every thread's) from start().
struct CpuTimer {
    double from = 0;
    void start() { from = processSeconds(); }
    double seconds() const { return processSeconds() - from; }
};

Figures run(TQelReport& report, const QTemporaryDir& dir, bool rowProgress)
{
    Figures fig;
    fig.pages = report.PreparedPages.size();
    TQELExportXls exporter(&report);
    exporter.OpenWhenDone = false;
    exporter.RowProgress = rowProgress;
    std::vector<double> stamps;
    exporter.AfterPage = [&](int) { stamps.push_back(processSeconds()); };
    const QString file = dir.filePath(QStringLiteral("list.xls"));
    QElapsedTimer wall;
    CpuTimer timer;
    wall.start();
    timer.start();
    COUNT_TASK_START;
    exporter.Run(file);
    COUNT_TASK_END(rowProgress ? "export, row progress on" : "export, row progress off");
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

    // The writer's floor on the cells the export wrote: the same export
    // with no file, so that no row leaves its workbook, then the writer
    // alone on that workbook, and the same values placed as plain ranges
    // and written (the writer's own benchmark way).
    KeptExport whole(&report);
    whole.OpenWhenDone = false;
    whole.RowProgress = rowProgress;
    whole.Run(QString());
    endIfBenchSaidAnything("exporting the kept workbook");
    const TBixXLSWorkbook& book = whole.Workbook();
    for (int i = 0; i < book.SheetCount(); ++i)
        fig.cells += book.Sheet(i)->RangeCount();
    timer.start();
    COUNT_TASK_START;
    book.SaveAsXLS(dir.filePath(QStringLiteral("again.xls")));
    COUNT_TASK_END("the writer alone on the export's cells");
    fig.writeS = timer.seconds();
    fig.writtenBytes = QFileInfo(dir.filePath(QStringLiteral("again.xls"))).size();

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

    // The pages read alone, as the export reads them: kept objects, or read
    // back from their packed records.
    timer.start();
    {
        QelPageReader pages(report.PreparedPages);
        for (int i = 0; i < report.PreparedPages.size(); ++i)
            pages.page(i);
    }
    fig.readS = timer.seconds();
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
// Each output is written this many times over in its child (runs=N).
constexpr int kScaleRuns = 3;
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
int scaleChild(const std::string& name, int records, const std::string& output, Records held, int runs)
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
    // The output written `runs` times over: the figures of the run of least
    // processor time, so that a moment of load on the machine does not
    // count. Processor time is the whole process's, threads included.
    double outCpu = -1, outWall = 0, outSys = 0;
    std::vector<double> stamps, best; // processor time after each page exported
    stamps.reserve(size_t(pages));
    for (int run = 0; run < runs; ++run) {
        bool saved = false;
        QString failure;
        stamps.clear();
        wall.start();
        const double sysFrom = systemSeconds();
        const double cpuFrom = processSeconds();
        if (output == "pdf") {
            QelPrinter().Attach(nullptr);
            TQelStorePageList all(report->PreparedPages);
            saved = QelPrintPages(*report, all, 0, pages - 1, 1, file);
        } else {
            TQELExportXls exporter(report);
            exporter.OpenWhenDone = false;
            exporter.ShowMessages = false;
            exporter.AfterPage = [&](int) { stamps.push_back(processSeconds() - cpuFrom); };
            exporter.Run(file);
            saved = exporter.Saved;
            failure = exporter.Failure;
        }
        const double runCpu = processSeconds() - cpuFrom, runWall = seconds(wall), runSys = systemSeconds() - sysFrom;
        endIfBenchSaidAnything(output.c_str());
        if (!saved) {
            std::printf("FAILED (%s): %s\n", output.c_str(), qPrintable(failure));
            return 1;
        }
        if (outCpu < 0 || runCpu < outCpu) {
            outCpu = runCpu;
            outWall = runWall;
            outSys = runSys;
            best = stamps;
        }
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
    std::printf("@ cpu %.3f\n@ sys %.3f\n@ wall %.3f\n@ bytes %lld\n@ from %.1f\n@ peak %.1f\n@ runs %d\n", outCpu,
                outSys, outWall, static_cast<long long>(bytes), from, reset ? highWaterMb() : -1.0, runs);
    // An export's pages: those the store keeps as objects, then those read
    // back from their packed records, each with its cost; and the cost of a
    // page in the first and in the last tenth of the pages, which differ
    // when a page costs more the more pages went before it.
    if (best.size() == size_t(pages) && pages >= 20) {
        int objects = 0;
        while (objects < pages && report->PreparedPages.object(objects))
            ++objects;
        const int kept = std::max(objects, 1);
        std::printf("@ object_pages %d\n@ object_page_us %.1f\n", objects,
                    kept > 1 ? (best[size_t(kept) - 1] - best[0]) * 1e6 / (kept - 1) : 0.0);
        std::printf("@ record_page_us %.1f\n",
                    pages > kept ? (best.back() - best[size_t(kept) - 1]) * 1e6 / (pages - kept) : 0.0);
        const size_t tenth = size_t(pages) / 10, n = best.size();
        std::printf("@ first_tenth_us %.1f\n@ last_tenth_us %.1f\n", (best[tenth] - best[0]) * 1e6 / double(tenth),
                    (best[n - 1] - best[n - 1 - tenth]) * 1e6 / double(tenth));
    }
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
                       Records held, int runs)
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
        const std::string size = std::to_string(records), times = std::to_string(runs);
        execl(self, self, "scale-child", name.c_str(), size.c_str(), output.c_str(),
              held == Records::Held ? "held" : "generated", times.c_str(), static_cast<char*>(nullptr));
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
    int times = kScaleRuns;
    for (const std::string& a : args) {
        if (a == "held") held = Records::Held;
        else if (a.rfind("runs=", 0) == 0 && std::atoi(a.c_str() + 5) > 0) times = std::atoi(a.c_str() + 5);
        else if (std::find(kScaleReports.begin(), kScaleReports.end(), a) != kScaleReports.end()) reports.push_back(a);
        else if (a == "prepare" || std::find(kScaleOutputs.begin(), kScaleOutputs.end(), a) != kScaleOutputs.end())
            outputs.push_back(a);
        else if (const int n = std::atoi(a.c_str()); n > 0) sizes.push_back(n);
        else {
            std::printf("unknown argument %s: give list, group or master-detail, a number of records, prepare, xls, "
                        "html or pdf, held, runs=N\n", a.c_str());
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
    bool failed = false;
    // The sizes up, down and up again, the largest once: what a smaller
    // size is compared with ran between its turns, and each keeps the turn
    // of least processor time and, apart, its least peak, as a shared
    // machine slows a turn but never speeds one.
    std::vector<int> order = sizes;
    for (size_t i = sizes.size(); i-- > 1;)
        order.push_back(sizes[i - 1]);
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        order.push_back(sizes[i]);
    std::map<std::tuple<std::string, int, std::string>, double> leastPeak;
    for (const std::string& name : reports)
        for (const int records : order) {
            bool preparedShown = false;
            for (const std::string& output : outputs) {
                const ScaleRun r = runScaleChild(self, name, records, output, held, times);
                if (!r.ok) {
                    failed = true;
                    continue;
                }
                for (const std::string& task : {output, std::string("prepare")}) {
                    const double peak = task == "prepare" ? r["prepare_peak"] : r["peak"];
                    const auto least = leastPeak.find({name, records, task});
                    if (peak >= 0 && (least == leastPeak.end() || peak < least->second))
                        leastPeak[{name, records, task}] = peak;
                }
                const auto kept = runs.find({name, records, output});
                if (kept == runs.end() || (output == "prepare" ? r["prepare_cpu"] < kept->second["prepare_cpu"]
                                                                : r["cpu"] < kept->second["cpu"]))
                    runs[{name, records, output}] = r;
                budget = r["budget"];
                if (!preparedShown) {
                    preparedShown = true;
                    std::printf("%s, %d records: data %.0f MB; prepared in %.1f s (cpu %.1f s), %d pages, peak "
                                "%.0f MB, %.0f MB resident after\n",
                                name.c_str(), records, r["data"], r["prepare_wall"], r["prepare_cpu"],
                                int(r["pages"]), r["prepare_peak"], r["prepared"]);
                    const auto prepared = runs.find({name, records, "prepare"});
                    if (prepared == runs.end() || r["prepare_cpu"] < prepared->second["prepare_cpu"])
                        runs[{name, records, "prepare"}] = r;
                }
                if (output == "prepare") continue;
                std::printf("  %-5s cpu %7.2f s (%.2f s of it in the system), wall %7.2f s (the least of %d runs), "
                            "file %7.1f MB, peak %6.0f MB (from %4.0f MB: %5.0f MB of its own), child's peak %6.0f "
                            "MB\n",
                            output.c_str(), r["cpu"], r["sys"], r["wall"], int(r["runs"]), r["bytes"] / 1e6,
                            r["peak"], r["from"], r["peak"] - r["from"], r.childPeak);
                if (r["object_pages"] >= 0)
                    std::printf("        %d pages kept as objects, %.0f us a page; %d read back, %.0f us a page; "
                                "first tenth of the pages %.0f us a page, last tenth %.0f us\n",
                                int(r["object_pages"]), r["object_page_us"], int(r["pages"] - r["object_pages"]),
                                r["record_page_us"], r["first_tenth_us"], r["last_tenth_us"]);
                std::fflush(stdout);
            }
        }

    std::printf("\nthe page store's object budget: %.0f MB; memory in MB: peak is the process's while the task "
                "ran, data what the records took before preparing, own what the output took above what it started "
                "from; processor time is the whole process's, every thread's\n", budget);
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

    // Each figure beside its goal; a judged miss makes the exit status 1.
    BenchGoals& goals = BenchGoals::get();
    const auto name3 = [](const std::string& name, int records, const std::string& output) {
        return name + " of " + std::to_string(records) + " records to " + output;
    };
    std::printf("\ngrowth per 10x records (goal: at most %.0fx in processor time and in memory)\n", kGrowthGoal);
    std::printf("%-14s %-17s %-7s %7s %7s %7s %7s %7s\n", "report", "records", "output", "cpu", "wall", "peak",
                "-data", "own");
    for (const auto& [key, r] : runs) {
        const auto& [name, records, output] = key;
        if (records % 10) continue;
        const auto small = runs.find({name, records / 10, output});
        if (small == runs.end()) continue;
        const Task l = task(r, output), s = task(small->second, output);
        const auto least = [&](int n, const Task& t) {
            const auto at = leastPeak.find({name, n, output});
            return at == leastPeak.end() ? t.peak : at->second;
        };
        const double cpu = ratio(l.cpu, s.cpu), peak = ratio(least(records, l), least(records / 10, s));
        std::printf("%-14s %7d->%-8d %-7s %6.1fx %6.1fx %6.1fx %6.1fx", name.c_str(), records / 10, records,
                    output.c_str(), cpu, ratio(l.wall, s.wall), peak, ratio(l.peak - l.data, s.peak - s.data));
        if (l.own >= 0) std::printf(" %6.1fx", ratio(l.own, s.own));
        std::printf("\n");
    }
    std::printf("\n");
    for (const auto& [key, r] : runs) {
        const auto& [name, records, output] = key;
        const auto small = runs.find({name, records / 10, output});
        if (records % 10 || small == runs.end()) continue;
        const Task l = task(r, output), s = task(small->second, output);
        const auto least = [&](int n, const Task& t) {
            const auto at = leastPeak.find({name, n, output});
            return at == leastPeak.end() ? t.peak : at->second;
        };
        const std::string what = name3(name, records, output) + ", growth from " + std::to_string(records / 10);
        goals.checkTime(what + " in processor time", ratio(l.cpu, s.cpu), kGrowthGoal);
        goals.checkAlways(what + " in peak memory", ratio(least(records, l), least(records / 10, s)), kGrowthGoal,
                          "x");
    }
    std::printf("\ngoals: .xls and HTML within %.0f MB peak; PDF within the prepared report (the page store's "
                "budget of %.0f MB and its packed pages) plus %.0f MB and %.0f KB a page of its own; each "
                "at most %.0fx per 10x records\n",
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
        if (output == "xls" || output == "html")
            goals.checkAlways(name3(name, records, output) + ", its peak", t.peak, kExportPeakGoalMb, " MB");
        if (output == "pdf")
            goals.checkAlways(name3(name, records, output) + ", memory of its own", t.own,
                              pdfBoundMb(int(r["pages"])), " MB");
    }
    if (failed) goals.fail("a child of the scale runs");
    goals.summary();
    return goals.exitStatus();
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
    if (argc == 7 && QByteArray(argv[1]) == "scale-child")
        return scaleChild(argv[2], std::atoi(argv[3]), argv[4],
                          QByteArray(argv[5]) == "held" ? Records::Held : Records::Generated,
                          std::max(1, std::atoi(argv[6])));
    QTemporaryDir dir;
    if (argc > 1 && QByteArray(argv[1]) == "year") {
        QelPrinter().Attach(nullptr);
        year(dir);
        return 0;
    }
    // Goals: the export within 1.5x its floor (the same pages read, the
    // writer alone on the same cells), and 100,000 rows within 11x the time
    // of 10,000, the pages' reading aside. Each figure is the least of five
    // runs.
    constexpr double kFloorGoal = 1.5, kGrowth = 11;
    BenchGoals& goals = BenchGoals::get();
    double export10k = 0, read10k = 0;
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
            for (int i = 0; i < 5; ++i) { // the export and its floors held to the same cores
                Figures f;
                FastCores::run([&] { f = run(list.report, dir, rowProgress); });
                runs.push_back(f);
            }
            const auto least = [&](double Figures::*f) {
                double best = runs.front().*f;
                for (const Figures& x : runs)
                    best = std::min(best, x.*f);
                return best;
            };
            // The page figures of the run of the fastest export.
            const Figures& m = *std::min_element(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) {
                return a.exportS < b.exportS;
            });
            const double cells = double(m.cells);
            const double exportS = least(&Figures::exportS), writeS = least(&Figures::writeS),
                         fillWriteS = least(&Figures::fillWriteS), readS = least(&Figures::readS);
            std::printf("list report: %d rows x %d columns, %d pages (prepared in %.1f s), %lld cells written, file "
                        "%.1f MB (the kept workbook written again: %.1f MB), row progress %s (the least of %zu runs)\n",
                        records, kListColumns, m.pages, prepareS, static_cast<long long>(m.cells),
                        double(m.bytes) / 1e6, double(m.writtenBytes) / 1e6, rowProgress ? "on" : "off", runs.size());
            std::printf("  export to .xls:            %.3f s, %.0f cells/s (wall %.3f s)\n", exportS, cells / exportS,
                        m.exportWallS);
            std::printf("  the pages read alone:      %.3f s\n", readS);
            std::printf("  writer, the same cells kept in a workbook: %.3f s, %.0f cells/s\n", writeS, cells / writeS);
            std::printf("  writer, the same cells placed and written: %.3f s, %.0f cells/s\n", fillWriteS,
                        cells / fillWriteS);
            // The floor: the same pages read and the same cells written by
            // the writer alone; beside it the writer alone, and what placing
            // the cells in a workbook adds.
            const double floorRatio = exportS / (readS + writeS);
            std::printf("  export / the writer alone: %.2fx; export / the cells placed and written: %.2fx\n",
                        exportS / writeS, exportS / fillWriteS);
            goals.checkTime("export of " + std::to_string(records) + " rows, row progress " +
                                (rowProgress ? "on" : "off") +
                                " / its floor (the pages read, the writer alone on the same cells)",
                            floorRatio, kFloorGoal);
            std::printf("  cost per page: early (pages 10-20) %.0f us, late (last ten) %.0f us\n", m.early, m.late);
            std::printf("  pages kept as objects: %d, %.0f us a page; read back packed: %d (%d of them as changes to an "
                        "earlier page), %.0f us a page\n",
                        m.objectPages, m.objectPage, m.pages - m.objectPages, m.changePages, m.recordPage);
            if (records == 10000 && rowProgress) export10k = exportS, read10k = readS;
            if (records > 10000 && export10k > 0) {
                // At 10,000 rows every page is kept as an object, past the
                // page budget most are read back from their packed records:
                // the export's own growth is that of its time less the
                // pages' reading.
                const double growth = (exportS - readS) / (export10k - read10k);
                std::printf("  export of %d rows / export of 10000 rows with the pages' reading: %.1fx\n", records,
                            exportS / export10k);
                goals.checkTime("export of " + std::to_string(records) +
                                    " rows / export of 10000 rows, the pages' reading aside",
                                growth, kGrowth);
            }
        }
    }
    goals.summary();
    return goals.exitStatus();
}
