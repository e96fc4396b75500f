// A list report of 10,000 rows x 8 columns, built with the list template
// builder and printed to a PDF file with the real text measurer: pages per
// second preparing and drawing, the cost of a page early and late in each,
// and peak memory. When a spreadsheet program is installed ("soffice"), the
// whole process of `printreport` and of the spreadsheet program turning the
// same rows into a PDF file, alternating, five runs each.

#include "report/data/dataset.h"
#include "report/expr/qelreportparser.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;
constexpr int kColumns = 8;

QStringList fieldNames()
{
    return {QString::fromUtf8("商品编号"), QString::fromUtf8("商品名称"), QString::fromUtf8("规格"),
            QString::fromUtf8("单位"),     QString::fromUtf8("数量"),     QString::fromUtf8("单价"),
            QString::fromUtf8("金额"),     QString::fromUtf8("备注")};
}

QStringList rowValues(int i)
{
    return {QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0')),
            QString::fromUtf8("商品名称%1").arg(i),
            QStringLiteral("M%1").arg(i % 20),
            QString::fromUtf8("个"),
            QString::number(i % 97),
            QString::number((i % 500) / 7.0, 'f', 4),
            QString::number(i * 1.5, 'f', 2),
            i % 3 == 0 ? QString::fromUtf8("备注") : QString()};
}

// Microseconds per page between pages 10 and 20 and over the last ten.
struct PageCost {
    double early = 0, late = 0;
    static PageCost of(const std::vector<Clock::time_point>& stamps)
    {
        PageCost c;
        const size_t n = stamps.size();
        if (n <= 40) return c;
        c.early = std::chrono::duration<double, std::micro>(stamps[20] - stamps[10]).count() / 10;
        c.late = std::chrono::duration<double, std::micro>(stamps[n - 1] - stamps[n - 11]).count() / 10;
        return c;
    }
};

class StampedTarget : public TQelPrinterTarget {
public:
    using TQelPrinterTarget::TQelPrinterTarget;
    void PageDone(int) override { stamps.push_back(Clock::now()); }
    std::vector<Clock::time_point> stamps;
};

void inProcess(const QString& pdf)
{
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    const QStringList fields = fieldNames();
    for (int c = 0; c < kColumns; ++c)
        body.addField(fields.at(c), QString(), c >= 4 && c <= 6 ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
    for (int i = 0; i < kRows; ++i) {
        const QStringList v = rowValues(i);
        QList<rpt::Variant> values;
        for (int c = 0; c < kColumns; ++c)
            values << (c >= 4 && c <= 6 ? rpt::Variant(v.at(c).toDouble()) : rpt::Variant(v.at(c)));
        body.append(values);
    }
    header.append();
    TQelReport report;
    QelListTemplate t;
    t.title = QString::fromUtf8("商品清单");
    t.columns = fields;
    t.columnWidths = {80, 90, 40, 30, 40, 60, 70, 40};
    QelBuildListTemplate(report, t);
    report.DataList().AddDataSet(body.name(), &body);
    report.DataList().AddDataSet(header.name(), &header);

    std::vector<Clock::time_point> prepStamps;
    report.PreparedPages.onAppend = [&] { prepStamps.push_back(Clock::now()); };
    QElapsedTimer timer;
    timer.start();
    report.Prepare();
    const double prepareS = timer.nsecsElapsed() / 1e9;
    const int pages = report.PreparedPages.size();

    QelPrinter().Attach(nullptr);
    QPrinter printer(QPrinter::HighResolution);
    StampedTarget target(printer);
    target.PdfFileName = pdf;
    TQelStorePageList list(report.PreparedPages);
    TQelPrinting printing(report, list, target);
    timer.restart();
    const bool ok = printing.PrintPages(0, pages - 1, 1);
    const double drawS = timer.nsecsElapsed() / 1e9;

    const PageCost prep = PageCost::of(prepStamps), draw = PageCost::of(target.stamps);
    std::printf("in process: %d rows, %d pages%s\n", kRows, pages, ok ? "" : " (printing FAILED)");
    std::printf("  preparing: %.3f s, %.0f pages/s (floor 300); us/page early %.0f, late %.0f\n", prepareS,
                pages / prepareS, prep.early, prep.late);
    std::printf("  drawing:   %.3f s, %.0f pages/s (floor 300); us/page early %.0f, late %.0f\n", drawS,
                pages / drawS, draw.early, draw.late);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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

void sideBySide(const QTemporaryDir& dir)
{
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(fieldNames().join(QLatin1Char(',')).toUtf8() + "\n");
        for (int i = 0; i < kRows; ++i)
            f.write(rowValues(i).join(QLatin1Char(',')).toUtf8() + "\n");
    }
    const QString printreport = QStringLiteral(PRINTREPORT_EXE);
    std::vector<double> ours;
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    std::vector<double> theirs;
    for (int run = 0; run < 5; ++run) {
        ours.push_back(timed(printreport, {QStringLiteral("--list"), csv, QStringLiteral("-o"),
                                           dir.filePath(QStringLiteral("ours.pdf"))}));
        if (!office.isEmpty())
            theirs.push_back(timed(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                            QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), csv}));
    }
    std::printf("whole process, printreport --list: median %.3f s of 5 runs\n", median(ours));
    if (office.isEmpty()) {
        std::printf("spreadsheet program comparison: skipped (LibreOffice not installed)\n");
        return;
    }
    const double m = median(theirs);
    std::printf("whole process, LibreOffice headless: median %.3f s of 5 runs; ratio %.2fx (goal 5x)\n", m,
                m / median(ours));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallReportParser();
    QelRegisterStyles();
    QTemporaryDir dir;
    inProcess(dir.filePath(QStringLiteral("list.pdf")));
    sideBySide(dir);
    return 0;
}
