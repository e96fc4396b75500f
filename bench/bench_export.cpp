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

#include "benchboxes.h"
#include "listreport.h"
#include "report/export/bixworkbook.h"
#include "report/model/qelreportparser.h"
#include "report/model/qellayout.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/output/qelexportxls.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qelstyles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetQelMeasurer(std::make_shared<TQelFixedMeasurer>());
    InstallReportParser();
    QelRegisterStyles();
    takeBenchBoxes();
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
