// A list report of 8 columns, built as `printreport --list` builds it and
// printed to a PDF file with the real text measurer, on the calling thread:
// pages per second preparing and drawing (by the clock and by the thread's
// processor time), beside their floor in the same run, the cost of a page
// at page 10 and at page 1,000, and peak memory. Then the whole process of
// `printreport --list`: its peak memory over 100,000 rows, and its time over
// 10,000 rows (five runs) and 100,000 rows (three runs) beside, when a
// spreadsheet program is installed ("soffice"), the spreadsheet program
// turning the same rows into a PDF file on its own profile through its CSV
// import filter, alternating; the 10,000 rows again with 𪚥 in every name
// (its text completed in the file); and how the whole process grows from
// 10,000 to 100,000 rows, by the least of each size's runs. The whole
// process draws long runs of pages on threads of their own, as printing
// does. A figure that misses its goal makes the exit status 1 (a time goal
// only where the machine is quiet; see benchgoals.h).
//
// The floor is what Qt alone needs for the same pages: preparing, each
// value's text measured once; drawing, the same texts drawn at the same
// places and the same rules as one path per page, on the same printer.
// BENCH_PRINT_ROWS sets the rows of the in-process list (51,000: past page
// 1,000), BENCH_PRINT_BUDGET_MB the memory budget of page objects (1 GB
// unless given, so that every page stays an object the floors can read),
// BENCH_PRINT_NO_PROCESS leaves out the whole-process runs,
// BENCH_PRINT_ROUNDS the rounds of preparing and drawing, each taking
// turns with its floor (3).

#include "benchgoals.h"
#include "benchboxes.h"
#include "report/data/dataset.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <limits>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kColumns = 8;
constexpr int kProcessRows = 10000;
constexpr int kMemoryRows = 100000;
// The goals: pages a second of processor time preparing, preparing within
// this many times its floor, drawing within this many times its floor, the
// peak of the whole process over kMemoryRows rows, and its growth from
// kProcessRows rows.
constexpr double kPagesGoal = 300, kFloorGoal = 2, kDrawFloorGoal = 1.5, kPeakGoalMb = 300, kGrowthGoal = 11;

// Notes a miss when `over` (of a time goal unless `time` is false: judged
// only on a quiet machine); what to print after the figure.
const char* check(bool over, const std::string& what, bool time = true)
{
    return BenchGoals::get().verdict(over, what, time);
}

QStringList fieldNames()
{
    return {QString::fromUtf8("商品编号"), QString::fromUtf8("商品名称"), QString::fromUtf8("规格"),
            QString::fromUtf8("单位"),     QString::fromUtf8("数量"),     QString::fromUtf8("单价"),
            QString::fromUtf8("金额"),     QString::fromUtf8("备注")};
}

QStringList rowValues(int i, bool rare = false)
{
    return {QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0')),
            QString::fromUtf8(rare ? "商品名称𪚥%1" : "商品名称%1").arg(i),
            QStringLiteral("M%1").arg(i % 20),
            QString::fromUtf8("个"),
            QString::number(i % 97),
            QString::number((i % 500) / 7.0, 'f', 4),
            QString::number(i * 1.5, 'f', 2),
            i % 3 == 0 ? QString::fromUtf8("备注") : QString()};
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Wall and thread seconds of a phase.
struct Timed {
    double wall = 0, cpu = 0;
    QElapsedTimer timer;
    double cpuStart = 0;
    void start()
    {
        timer.start();
        cpuStart = threadSeconds();
    }
    void stop()
    {
        wall = timer.nsecsElapsed() / 1e9;
        cpu = threadSeconds() - cpuStart;
    }
};

// Microseconds of processor time per page over pages from..from+9
// (counted from 1); 0 when there are too few pages.
double pageCost(const std::vector<double>& stamps, int from)
{
    if (int(stamps.size()) < from + 10) return 0;
    return (stamps[size_t(from + 9)] - stamps[size_t(from - 1)]) * 1e6 / 10;
}

class StampedTarget : public TQelPrinterTarget {
public:
    using TQelPrinterTarget::TQelPrinterTarget;
    // The job's own work for a page (its sheet noted for the text's
    // completion, the events) counts with the page.
    void PageDone(int index) override
    {
        TQelPrinterTarget::PageDone(index);
        stamps.push_back(threadSeconds());
    }
    std::vector<double> stamps;
};

void fill(rpt::QelMemDataSet& body, int rows)
{
    const QStringList fields = fieldNames();
    for (int c = 0; c < kColumns; ++c)
        body.addField(fields.at(c), QString(), c >= 4 && c <= 6 ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
    for (int i = 0; i < rows; ++i) {
        const QStringList v = rowValues(i);
        QList<rpt::Variant> values;
        for (int c = 0; c < kColumns; ++c)
            values << (c >= 4 && c <= 6 ? rpt::Variant(v.at(c).toDouble()) : rpt::Variant(v.at(c)));
        body.append(values);
    }
    body.first();
}

// Preparing's floor: each value of the prepared pages as text, measured.
double prepareFloor(TQelReport& report)
{
    TQelReport* first = report.PreparedPages.isEmpty() ? nullptr : report.PreparedPages.object(0);
    if (!first || first->Rows.isEmpty() || first->Rows.last()->Cells.isEmpty()) return -1;
    const QFontMetrics metrics(first->Rows.last()->Cells.first()->GetFont());
    qint64 sum = 0;
    Timed t;
    t.start();
    for (int i = 0; i < report.PreparedPages.size(); ++i) {
        TQelReport* page = report.PreparedPages.object(i);
        if (!page) continue;
        for (const TQelReportLine* row : std::as_const(page->Rows))
            for (TQelReportCell* cell : row->Cells)
                sum += metrics.horizontalAdvance(cell->GetDisplayText());
    }
    t.stop();
    return sum > 0 ? t.cpu : -1;
}

// Drawing's floor: the same texts at the same places, one line each, and
// the frame lines as one path per page, on a PDF printer like the report's.
double drawFloor(TQelReport& report, const QString& pdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p;
    Timed t;
    t.start();
    if (!p.begin(&printer)) return -1;
    for (int i = 0; i < report.PreparedPages.size(); ++i) {
        TQelReport* page = report.PreparedPages.object(i);
        if (!page) continue;
        if (i > 0) printer.newPage();
        QelSetCanvasScale(p, page->PageWidth, page->PageHeight, printer.width(), printer.height());
        QList<QRectF> rules;
        QFont current;
        // The rules of the page before left no pen: text draws with one.
        p.setPen(Qt::black);
        for (const TQelReportLine* row : std::as_const(page->Rows))
            for (TQelReportCell* cell : row->Cells) {
                const QRect r = QelToQRect(cell->CellRect);
                rules << QRectF(r.left() - 0.5, r.top() - 0.5, r.width(), 1)
                      << QRectF(r.left() - 0.5, r.top() - 0.5, 1, r.height());
                const QString text = cell->GetDisplayText();
                if (text.isEmpty()) continue;
                const QFont font = cell->GetFont();
                if (font != current) p.setFont(current = font);
                p.drawText(QPointF(cell->TextRect.Left, cell->TextRect.Bottom - 4), text);
            }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRects(rules.constData(), int(rules.size()));
    }
    p.end();
    t.stop();
    return t.cpu;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void inProcess(const QString& pdf, int rows)
{
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    fill(body, rows);
    header.append();
    const QStringList fields = fieldNames();
    const QelColumnNeeds needs = QelMeasureColumns(body, fields);
    TQelReport report;
    QelListTemplate t;
    t.title = QString::fromUtf8("商品清单");
    t.columns = fields;
    t.columnWidths = needs.widths;
    QelUseColumnNeeds(t, needs);
    QelBuildListTemplate(report, t);
    report.DataList().AddDataSet(body.name(), &body);
    report.DataList().AddDataSet(header.name(), &header);

    const double loadBefore = loadAverage();
    std::vector<double> prepStamps;
    report.PreparedPages.onAppend = [&] { prepStamps.push_back(threadSeconds()); };
    // Preparing and its floor take turns: the medians of the rounds.
    const int asked = qEnvironmentVariableIntValue("BENCH_PRINT_ROUNDS");
    const int rounds = asked > 0 ? asked : 3;
    std::vector<double> prepWall, prepCpu, prepFloors;
    int pages = 0, kept = 0;
    for (int round = 0; round < rounds; ++round) {
        prepStamps.clear();
        Timed prepare;
        prepare.start();
        report.Prepare();
        prepare.stop();
        endIfBenchSaidAnything("preparing");
        prepWall.push_back(prepare.wall);
        prepCpu.push_back(prepare.cpu);
        pages = report.PreparedPages.size();
        kept = 0;
        for (int i = 0; i < pages; ++i)
            kept += report.PreparedPages.object(i) ? 1 : 0;
        // The floor reads the kept page objects: none without them.
        if (kept == pages) prepFloors.push_back(prepareFloor(report));
    }

    QelPrinter().Attach(nullptr);
    // Every page on this thread, as its floor draws them; the whole-process
    // runs draw runs of pages apart. Drawing and its floor take turns: the
    // least of each, as a shared machine slows a round but never speeds one.
    const int apart = TQelPrinting::ApartPages();
    TQelPrinting::SetApartPages(std::numeric_limits<int>::max());
    bool ok = true;
    Timed draw;
    double drawFloorS = -1;
    std::vector<double> drawStamps;
    for (int round = 0; round < rounds; ++round) {
        QPrinter printer(QPrinter::HighResolution);
        StampedTarget target(printer);
        target.PdfFileName = pdf;
        TQelStorePageList list(report.PreparedPages);
        TQelPrinting printing(report, list, target);
        Timed t;
        t.start();
        ok = printing.PrintPages(0, pages - 1, 1) && ok;
        t.stop();
        if (round == 0 || t.cpu < draw.cpu) {
            draw = t;
            drawStamps = target.stamps;
        }
        // The floor reads the kept page objects: none without them.
        if (kept == pages) {
            const double f = drawFloor(report, pdf + QStringLiteral(".floor.pdf"));
            if (f > 0 && (drawFloorS < 0 || f < drawFloorS)) drawFloorS = f;
        }
    }
    TQelPrinting::SetApartPages(apart);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = usage.ru_maxrss / 1024.0;

    const double prepFloor = prepFloors.empty() ? -1 : median(prepFloors);
    const double loadAfter = loadAverage();

    std::printf("in process, one thread: %d rows, %d pages (%d kept as page objects)%s; load average %.1f / %.1f\n",
                rows, pages, kept, ok ? "" : " (printing FAILED)", loadBefore, loadAfter);
    const double prepCpuS = median(prepCpu);
    const double prepPages = pages / prepCpuS, prepRatio = prepFloor > 0 ? prepCpuS / prepFloor : 0.0;
    const char* prepMissed = check(prepPages < kPagesGoal, "preparing: pages a second of processor time");
    const char* floorMissed = check(prepRatio > kFloorGoal, "preparing: the floor's time");
    std::printf("  preparing, median of %d rounds taking turns with its floor: %6.0f pages/s by the clock, %6.0f by "
                "processor time (goal %.0f)%s; floor %6.0f pages/s; %.2fx the floor's time (goal %.0fx)%s\n",
                rounds, pages / median(prepWall), prepPages, kPagesGoal, prepMissed,
                prepFloor > 0 ? pages / prepFloor : 0.0, prepRatio, kFloorGoal, floorMissed);
    if (prepFloors.size() == prepCpu.size()) {
        std::printf("             each round, the first with fresh memory:");
        for (size_t i = 0; i < prepCpu.size(); ++i)
            std::printf(" %.2fx", prepCpu[i] / prepFloors[i]);
        std::printf("\n");
    }
    std::printf("             us/page at page 10: %.0f, at page 1,000: %.0f\n", pageCost(prepStamps, 10),
                pageCost(prepStamps, 1000));
    // Drawing against Qt's own floor for the same pages, measured here: a
    // fixed rate is one the machine's load may keep even the floor from.
    const double drawRatio = drawFloorS > 0 ? draw.cpu / drawFloorS : 0.0;
    const char* drawMissed = check(!ok || drawFloorS <= 0 || drawRatio > kDrawFloorGoal, "drawing: the floor's time");
    std::printf("  drawing, the least of %d rounds taking turns with its floor: %6.0f pages/s by the clock, %6.0f by "
                "processor time; floor %6.0f pages/s; %.2fx the floor's time (goal %.1fx)%s\n",
                rounds, pages / draw.wall, pages / draw.cpu, drawFloorS > 0 ? pages / drawFloorS : 0.0, drawRatio,
                kDrawFloorGoal, drawMissed);
    std::printf("             us/page at page 10: %.0f, at page 1,000: %.0f\n", pageCost(drawStamps, 10),
                pageCost(drawStamps, 1000));
    std::printf("  peak memory after printing: %.1f MB (page objects %.1f MB estimated, budget %.0f MB)\n", peak,
                QelPageStore::objectBytes() / 1048576.0, QelPageStore::objectBudget() / 1048576.0);
}


// Seconds for a whole process; negative when it failed.
double timed(const QString& program, const QStringList& args)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    return timer.nsecsElapsed() / 1e9;
}

bool writeCsv(const QString& csv, int rows, bool rare = false)
{
    QFile f(csv);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(fieldNames().join(QLatin1Char(',')).toUtf8() + "\n");
    for (int i = 0; i < rows; ++i)
        f.write(rowValues(i, rare).join(QLatin1Char(',')).toUtf8() + "\n");
    return true;
}

// The peak memory of printreport over 100,000 rows: run before any other
// child, so the largest child waited for is this one.
double memoryOfLargeList(const QTemporaryDir& dir)
{
    const QString csv = dir.filePath(QStringLiteral("rows100k.csv"));
    if (!writeCsv(csv, kMemoryRows)) return -1;
    const double s = timed(QStringLiteral(PRINTREPORT_EXE),
                           {QStringLiteral("--list"), csv, QStringLiteral("-o"), dir.filePath(QStringLiteral("large.pdf"))});
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double peak = children.ru_maxrss / 1024.0;
    const char* missed = check(s < 0 || peak > kPeakGoalMb, "the peak memory of the whole process", false);
    std::printf("whole process, printreport --list over %d rows: %.1f s, peak memory %.1f MB (goal %.0f MB)%s\n",
                kMemoryRows, s, peak, kPeakGoalMb, missed);
    QFile::remove(csv);
    return s;
}

// Seconds of runs of the whole process: the median and the least.
struct Runs {
    double median = -1, least = -1;
};

// printreport beside LibreOffice over `rows` rows, alternating, `runs`
// runs each. Returns ours, negative when a run failed.
Runs sideBySide(const QTemporaryDir& dir, int rows, int runs, double goal)
{
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    if (!writeCsv(csv, rows)) return {};
    const QString printreport = QStringLiteral(PRINTREPORT_EXE);
    std::vector<double> ours;
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    std::vector<double> theirs;
    // Its own profile, so that no other running instance takes the call,
    // and the CSV import filter named (comma, double quote, UTF-8, from
    // line 1); a run counts only when it wrote the PDF file.
    const QStringList officeArgs = {QStringLiteral("-env:UserInstallation=") +
                                        QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                                    QStringLiteral("--headless"),
                                    QStringLiteral("--norestore"),
                                    QStringLiteral("--infilter=CSV:44,34,76,1"),
                                    QStringLiteral("--convert-to"),
                                    QStringLiteral("pdf:calc_pdf_Export"),
                                    QStringLiteral("--outdir"),
                                    dir.path(),
                                    csv};
    const QString officePdf = dir.filePath(QStringLiteral("rows.pdf"));
    auto runOffice = [&] {
        QFile::remove(officePdf);
        const double s = timed(office, officeArgs);
        return QFileInfo(officePdf).size() > 0 ? s : -1;
    };
    // The profile is made on the first start: not timed.
    if (!office.isEmpty() && runOffice() < 0) {
        std::printf("spreadsheet program comparison: skipped (LibreOffice wrote no PDF file)\n");
        office.clear();
    }
    const double loadBefore = loadAverage();
    // Each pair held to the cores near the fastest (the children start with
    // its mask), again where one of them slowed (see FastCores).
    for (int run = 0; run < runs; ++run) {
        double own = -1, other = -1;
        FastCores::run([&] {
            own = timed(printreport,
                        {QStringLiteral("--list"), csv, QStringLiteral("-o"), dir.filePath(QStringLiteral("ours.pdf"))});
            if (!office.isEmpty()) other = runOffice();
        });
        ours.push_back(own);
        if (!office.isEmpty()) theirs.push_back(other);
    }
    std::printf("whole process, printreport --list over %d rows: median %.3f s of %d runs; load average %.1f / %.1f\n",
                rows, median(ours), runs, loadBefore, loadAverage());
    QFile::remove(csv);
    if (office.isEmpty()) {
        std::printf("spreadsheet program comparison over %d rows: skipped (LibreOffice not installed)\n", rows);
    } else if (std::count(theirs.begin(), theirs.end(), -1.0) > 0) {
        std::printf("spreadsheet program comparison over %d rows: a run of LibreOffice wrote no PDF file\n", rows);
    } else {
        const double m = median(theirs);
        const char* missed = check(m / median(ours) < goal, "faster than the spreadsheet program over " +
                                                                std::to_string(rows) + " rows");
        std::printf("whole process, LibreOffice headless over %d rows: median %.3f s of %d runs; ours %.2fx faster "
                    "(goal %.0fx)%s\n",
                    rows, m, runs, m / median(ours), goal, missed);
    }
    if (std::count(ours.begin(), ours.end(), -1.0) > 0) {
        BenchGoals::get().fail("a run of printreport over " + std::to_string(rows) + " rows");
        return {};
    }
    return {median(ours), *std::min_element(ours.begin(), ours.end())};
}

// printreport over `rows` rows with a character beyond the basic plane in
// every name, whose text the printed file completes, beside `plain`, the
// median of the same rows without it.
void rareRows(const QTemporaryDir& dir, int rows, int runs, double plain)
{
    const QString csv = dir.filePath(QStringLiteral("rare.csv"));
    if (!writeCsv(csv, rows, true)) return;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(timed(QStringLiteral(PRINTREPORT_EXE), {QStringLiteral("--list"), csv, QStringLiteral("-o"),
                                                                dir.filePath(QStringLiteral("rare.pdf"))}));
    QFile::remove(csv);
    if (std::count(times.begin(), times.end(), -1.0) > 0) {
        std::printf("whole process, %d rows with 𪚥 in every name: a run failed\n", rows);
        return;
    }
    std::printf("whole process, %d rows with 𪚥 in every name: median %.3f s of %d runs, %.2fx the same rows "
                "without it\n",
                rows, median(times), runs, plain > 0 ? median(times) / plain : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchGoals::get(); // the load before the runs
    InstallReportParser();
    QelRegisterStyles();
    takeBenchBoxes();
    QTemporaryDir dir;
    const qint64 budgetMb =
        qEnvironmentVariableIsSet("BENCH_PRINT_BUDGET_MB") ? qEnvironmentVariableIntValue("BENCH_PRINT_BUDGET_MB") : 1024;
    QelPageStore::setObjectBudget(budgetMb << 20);
    const int rows = qEnvironmentVariableIsSet("BENCH_PRINT_ROWS") ? qEnvironmentVariableIntValue("BENCH_PRINT_ROWS")
                                                                    : 51000;
    // First, while this process is small: a child's peak counts what it
    // shares with its parent until it starts the program.
    const bool processes = !qEnvironmentVariableIsSet("BENCH_PRINT_NO_PROCESS");
    if (processes) memoryOfLargeList(dir);
    inProcess(dir.filePath(QStringLiteral("list.pdf")), rows);
    if (processes) {
        const Runs small = sideBySide(dir, kProcessRows, 5, 8);
        rareRows(dir, kProcessRows, 5, small.median);
        const Runs large = sideBySide(dir, kMemoryRows, 3, 4);
        // The least of each size's runs: what load on the machine added the
        // least; the medians beside.
        if (large.least > 0 && small.least > 0) {
            const double growth = large.least / small.least;
            const char* missed = check(growth > kGrowthGoal, "the whole process's growth");
            std::printf("whole process, %d rows / %d rows: %.1fx the least of their runs (goal: within %.0fx)%s; "
                        "%.1fx their medians\n",
                        kMemoryRows, kProcessRows, growth, kGrowthGoal, missed, large.median / small.median);
        }
    }
    BenchGoals::get().summary();
    return BenchGoals::get().exitStatus();
}
