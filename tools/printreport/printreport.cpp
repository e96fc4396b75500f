// The report engine's command-line printer: a list over a CSV file with the
// list template builder, printed to a PDF file. Prints one JSON line with
// the page count and the times of preparing and drawing.
//
//   printreport --list FILE.csv [--title T] -o OUT.pdf
//
// Exit 0 on success, 1 on a template or data error, 2 on bad arguments.

#include "report/common/qelerror.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/expr/qelreportparser.h"
#include "report/model/qellayout.h"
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
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

// One record of a CSV text from `at`: fields split at commas, quoted
// fields with doubled quotes; `at` moves past the record's line end.
QStringList csvRecord(const QString& text, qsizetype& at)
{
    QStringList fields;
    QString field;
    bool quoted = false, any = false;
    while (at < text.size()) {
        const QChar c = text.at(at++);
        if (quoted) {
            if (c == u'"') {
                if (at < text.size() && text.at(at) == u'"') {
                    field += c;
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && at < text.size() && text.at(at) == u'\n') ++at;
            break;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) fields << field;
    return fields;
}

// Page records of a report's prepared pages.
class StorePages : public TQelPageList {
public:
    explicit StorePages(QelPageStore& store) : m_store(store) { }
    int Count() const override { return m_store.size(); }
    QByteArray Page(int index) const override { return m_store.at(index); }
    void SetPage(int index, const QByteArray& record) override { m_store.replace(index, record); }

private:
    QelPageStore& m_store;
};

int usage(const char* why)
{
    std::fprintf(stderr, "printreport: %s\nusage: printreport --list FILE.csv [--title T] -o OUT.pdf\n", why);
    return 2;
}

bool isNumber(const QString& s)
{
    bool ok = false;
    s.toDouble(&ok);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString csv, title, out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--list") && hasValue)
            csv = args.at(++i);
        else if (a == QLatin1String("--title") && hasValue)
            title = args.at(++i);
        else if (a == QLatin1String("-o") && hasValue)
            out = args.at(++i);
        else
            return usage(qPrintable(QStringLiteral("unknown or incomplete argument: ") + a));
    }
    if (csv.isEmpty() || out.isEmpty()) return usage("--list and -o are required");

    try {
        QFile f(csv);
        if (!f.open(QIODevice::ReadOnly)) throw EQelError(QStringLiteral("cannot read %1: %2").arg(csv, f.errorString()));
        QString text = QString::fromUtf8(f.readAll());
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        qsizetype at = 0;
        const QStringList fields = csvRecord(text, at);
        if (fields.isEmpty()) throw EQelError(QStringLiteral("%1: no field names in the first row").arg(csv));
        QList<QStringList> rows;
        while (at < text.size()) {
            QStringList r = csvRecord(text, at);
            if (r.isEmpty()) continue;
            while (r.size() < fields.size())
                r << QString();
            rows << r.mid(0, fields.size());
        }
        // A column whose every value is a number is a number field.
        QList<bool> numeric(fields.size(), !rows.isEmpty());
        for (const QStringList& r : std::as_const(rows))
            for (int c = 0; c < fields.size(); ++c)
                if (numeric[c] && !r.at(c).isEmpty() && !isNumber(r.at(c))) numeric[c] = false;

        InstallReportParser();
        QelRegisterStyles();
        rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
        rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
        for (int c = 0; c < fields.size(); ++c)
            body.addField(fields.at(c), QString(), numeric[c] ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
        for (const QStringList& r : std::as_const(rows)) {
            QList<rpt::Variant> values;
            for (int c = 0; c < fields.size(); ++c)
                values << (numeric[c] && !r.at(c).isEmpty() ? rpt::Variant(r.at(c).toDouble()) : rpt::Variant(r.at(c)));
            body.append(values);
        }
        header.append();

        // Columns as wide as their title or widest value (at most 20
        // characters), the widths relative to each other.
        QList<int> widths;
        {
            QFont font = QApplication::font();
            font.setPixelSize(13);
            QFont bold = font;
            bold.setBold(true);
            const TQelTextMeasurer& m = QelMeasurer();
            const int cap = m.TextWidth(font, QString(20, QLatin1Char('0')));
            for (int c = 0; c < fields.size(); ++c) {
                int w = m.TextWidth(bold, fields.at(c));
                for (const QStringList& r : std::as_const(rows))
                    w = std::max(w, std::min(cap, m.TextWidth(font, r.at(c))));
                widths << w + 12;
            }
        }
        TQelReport report;
        QelListTemplate t;
        t.title = title;
        t.columns = fields;
        t.columnWidths = widths;
        t.landscape = fields.size() > 8;
        QelBuildListTemplate(report, t);
        report.DataList().AddDataSet(body.name(), &body);
        report.DataList().AddDataSet(header.name(), &header);

        QElapsedTimer timer;
        timer.start();
        report.Prepare();
        const qint64 prepareMs = timer.elapsed();
        const int pages = report.PreparedPages.size();

        timer.restart();
        QelPrinter().Attach(nullptr); // the virtual printer: a PDF file
        QPrinter printer(QPrinter::HighResolution);
        TQelPrinterTarget target(printer);
        target.PdfFileName = out;
        StorePages list(report.PreparedPages);
        TQelPrinting printing(report, list, target);
        if (!printing.PrintPages(0, pages - 1, 1) || target.Failed)
            throw EQelError(QStringLiteral("printing to %1 failed").arg(out));
        const qint64 drawMs = timer.elapsed();
        std::printf("{\"pages\": %d, \"prepare_ms\": %lld, \"draw_ms\": %lld}\n", pages, qlonglong(prepareMs),
                    qlonglong(drawMs));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "printreport: %s\n", e.what());
        return 1;
    }
}
