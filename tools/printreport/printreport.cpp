// The report engine's command-line printer: a list over a CSV file with the
// list template builder, or a delivered template of the template store with
// the datasets and variables given, printed to a PDF file, or, when OUT ends
// in .xls, .html or .htm, exported as the preview's export button does (one
// sheet, page after page). Prints one JSON line with the page count and the
// times of preparing and drawing or exporting. What an export tells about
// its file (cell texts cut to the format's limit) goes to stderr.
//
//   printreport --list FILE.csv [--title T] -o OUT.pdf|OUT.xls|OUT.html
//   printreport --key KEY --data NAME=FILE.csv... [--var NAME=VALUE]...
//               [--db DATA_DIR] -o OUT.pdf|OUT.xls|OUT.html
//
// Exit 0 on success, 1 on a template or data error (also one loading or
// preparation reports, such as an unreadable template or a record taller
// than the paper), 2 on bad arguments. No dialog is ever shown.

#include "platform/db.h"
#include "platform/env.h"
#include "platform/filewriter.h"
#include "platform/numbers.h"
#include "platform/ui.h"
#include "report/output/qelreportengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A failed run: the message goes to stderr.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) { }
};

// One record of a CSV text from `at`: fields split at commas, quoted
// fields with doubled quotes; `at` moves past the record's line end.
QStringList csvRecord(const QString& text, qsizetype& at)
{
    QStringList fields;
    QString field;
    bool quoted = false, any = false;
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    while (at < size) {
        if (!quoted) {
            // An unquoted stretch up to the next comma, quote or line end.
            qsizetype end = at;
            while (end < size) {
                const char16_t u = data[end].unicode();
                if (u == u',' || u == u'"' || u == u'\n' || u == u'\r') break;
                ++end;
            }
            if (end > at) {
                if (field.isEmpty())
                    field = text.mid(at, end - at);
                else
                    field.append(data + at, end - at);
                any = true;
                at = end;
            }
            if (at >= size) break;
        }
        const QChar c = data[at++];
        if (quoted) {
            if (c == u'"') {
                if (at < size && data[at] == u'"') {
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
        } else {
            if (c == u'\r' && at < size && data[at] == u'\n') ++at;
            break;
        }
    }
    if (any || !field.isEmpty()) fields << field;
    return fields;
}

int usage(const char* why)
{
    std::fprintf(stderr,
                 "printreport: %s\nusage: printreport --list FILE.csv [--title T] -o OUT.pdf|OUT.xls|OUT.html\n"
                 "       printreport --key KEY --data NAME=FILE.csv... [--var NAME=VALUE]... [--db DATA_DIR] "
                 "-o OUT.pdf|OUT.xls|OUT.html\n",
                 why);
    return 2;
}

struct Csv {
    QStringList fields;
    QList<QStringList> rows;
    QList<int> rowNumbers; // of each row in the file, the field names' row being 1
    QList<bool> numeric;   // every value of the column a number
};

// Numeric columns: every value a number, "1,234.50" read without its
// separators. A value written like a number whose separators are out of
// place ("1,23.4", "12,34") fails the file, naming its cell: read as text,
// its column would print but add up to 0.
void readNumbers(Csv& csv, const QString& path)
{
    static const QRegularExpression numberLike(QStringLiteral("^\\s*[+-]?(?=[.,]*[0-9])[0-9,]*(\\.[0-9,]*)?\\s*\\z"));
    for (qsizetype c = 0; c < csv.fields.size(); ++c) {
        bool numeric = !csv.rows.isEmpty();
        qsizetype bad = -1;
        for (qsizetype r = 0; numeric && r < csv.rows.size(); ++r) {
            const QString& v = csv.rows.at(r).at(c);
            if (v.isEmpty()) continue;
            bool ok = false;
            v.toDouble(&ok);
            if (ok || plat::num::ungroupedNumber(v)) continue;
            if (numberLike.match(v).hasMatch()) {
                if (bad < 0) bad = r;
            } else {
                numeric = false;
            }
        }
        csv.numeric[c] = numeric;
        if (!numeric) continue;
        if (bad >= 0)
            throw Failure(QStringLiteral("%1: row %2, column %3 (%4): \"%5\" is not a number; thousands separators "
                                         "go between groups of three digits (\"1,234.50\")")
                              .arg(path)
                              .arg(csv.rowNumbers.at(bad))
                              .arg(c + 1)
                              .arg(csv.fields.at(c), csv.rows.at(bad).at(c)));
        for (QStringList& r : csv.rows)
            if (const auto plain = plat::num::ungroupedNumber(r.at(c))) r[c] = *plain;
    }
}

Csv readCsv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw Failure(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    Csv csv;
    qsizetype at = 0;
    csv.fields = csvRecord(text, at);
    if (csv.fields.isEmpty()) throw Failure(QStringLiteral("%1: no field names in the first row").arg(path));
    const qsizetype width = csv.fields.size();
    int number = 1;
    while (at < text.size()) {
        QStringList r = csvRecord(text, at);
        ++number;
        if (r.isEmpty()) continue;
        while (r.size() < width)
            r << QString();
        if (r.size() > width) r.resize(width);
        csv.rows << r;
        csv.rowNumbers << number;
    }
    csv.numeric = QList<bool>(width, false);
    readNumbers(csv, path);
    return csv;
}

void fill(rpt::QelMemDataSet& ds, const Csv& csv)
{
    for (int c = 0; c < csv.fields.size(); ++c)
        ds.addField(csv.fields.at(c), QString(), csv.numeric[c] ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
    // Values keep the text the file gives: "100.50" prints as "100.50", and
    // a column's total is written with the decimals its values have.
    for (const QStringList& r : std::as_const(csv.rows)) {
        QList<rpt::Variant> values;
        values.reserve(csv.fields.size());
        for (int c = 0; c < csv.fields.size(); ++c)
            values << rpt::Variant(r.at(c));
        ds.append(values);
    }
    ds.first();
}

// Nothing is shown by a headless run: what loading or preparation says (an
// unreadable template, paper without room, a record that does not fit, an
// expression error) is recorded here and fails the run instead.
plat::ui::TestHooks& said()
{
    static plat::ui::TestHooks hooks;
    return hooks;
}

// Raises what was said, with `otherwise` when nothing was.
void failOnMessages(const QString& otherwise = {})
{
    QStringList texts;
    for (const plat::ui::Message& m : said().messages)
        texts << m.text;
    said().messages.clear();
    if (texts.isEmpty() && !otherwise.isEmpty()) texts << otherwise;
    if (!texts.isEmpty()) throw Failure(texts.join(QLatin1Char('\n')));
}

// Prepares and prints or exports the report to the file; the JSON line.
void printReport(TQelReportEngine& report, const QString& out)
{
    QElapsedTimer timer;
    timer.start();
    const int pages = report.Prepare();
    failOnMessages();
    const qint64 prepareMs = timer.elapsed();
    if (pages == 0) throw Failure(QStringLiteral("the report has no pages"));

    timer.restart();
    const QString ext = QFileInfo(out).suffix().toLower();
    if (ext == QLatin1String("xls") || ext == QLatin1String("html") || ext == QLatin1String("htm")) {
        const QelExportOutcome exported = report.ExportPrepared(out);
        if (!exported.saved) throw Failure(exported.failure);
        if (!exported.notice.isEmpty()) std::fprintf(stderr, "printreport: %s\n", exported.notice.toUtf8().constData());
        std::printf("{\"pages\": %d, \"prepare_ms\": %lld, \"export_ms\": %lld}\n", pages, qlonglong(prepareMs),
                    qlonglong(timer.elapsed()));
        return;
    }
    if (!report.PrintPreparedToPdf(out))
        throw Failure(QStringLiteral("printing to %1 failed").arg(out));
    const qint64 drawMs = timer.elapsed();
    std::printf("{\"pages\": %d, \"prepare_ms\": %lld, \"draw_ms\": %lld}\n", pages, qlonglong(prepareMs),
                qlonglong(drawMs));
}

// A delivered template by key, with the datasets and variables given.
void printKey(const QString& key, const QList<std::pair<QString, QString>>& data,
              const QList<std::pair<QString, QString>>& vars, const QString& dbDir, const QString& out)
{
    const QString store =
        (dbDir.isEmpty() ? plat::env::dataDir() : dbDir + QLatin1Char('/')) + QStringLiteral("rpt.mdb");
    plat::Database db;
    QString error;
    if (!db.open(store, &error)) throw Failure(QStringLiteral("cannot open %1: %2").arg(store, error));
    const plat::Rows rows =
        db.query(QStringLiteral("select RptDoc from printdbf where FormClass = ? order by orderid, id limit 1"), {key});
    if (rows.empty() || rows.first().value("RptDoc").isNull())
        throw Failure(QStringLiteral("no template for key %1 in %2").arg(key, store));
    TQelReportEngine report;
    if (!report.Load(rows.first().value("RptDoc").toByteArray()))
        failOnMessages(QStringLiteral("the template of %1 cannot be read").arg(key));
    failOnMessages();

    std::vector<std::unique_ptr<rpt::QelMemDataSet>> sets;
    for (const auto& [name, file] : data) {
        const Csv csv = readCsv(file);
        sets.push_back(std::make_unique<rpt::QelMemDataSet>(name));
        fill(*sets.back(), csv);
        report.AddDataSet(name, sets.back().get());
    }
    for (const auto& [name, value] : vars)
        report.SetVariable(name, value);
    report.FitList();
    printReport(report, out);
}

} // namespace

int main(int argc, char** argv)
{
    plat::IgnoreFileSizeSignal(); // a size limit is a write error, not the end
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString csv, title, out, key, dbDir;
    QList<std::pair<QString, QString>> data, vars;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--list") && hasValue) {
            csv = args.at(++i);
        } else if (a == QLatin1String("--title") && hasValue) {
            title = args.at(++i);
        } else if (a == QLatin1String("-o") && hasValue) {
            out = args.at(++i);
        } else if (a == QLatin1String("--key") && hasValue) {
            key = args.at(++i);
        } else if (a == QLatin1String("--db") && hasValue) {
            dbDir = args.at(++i);
        } else if ((a == QLatin1String("--data") || a == QLatin1String("--var")) && hasValue) {
            const QString pair = args.at(++i);
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) return usage(qPrintable(a + QStringLiteral(" takes NAME=VALUE: ") + pair));
            (a == QLatin1String("--data") ? data : vars).append({pair.left(eq), pair.mid(eq + 1)});
        } else {
            return usage(qPrintable(QStringLiteral("unknown or incomplete argument: ") + a));
        }
    }
    if (out.isEmpty()) return usage("-o is required");
    if (csv.isEmpty() == key.isEmpty()) return usage("give either --list or --key");
    if (!csv.isEmpty() && (!data.isEmpty() || !vars.isEmpty() || !dbDir.isEmpty()))
        return usage("--data, --var and --db go with --key");

    plat::ui::setTestHooks(&said());
    try {
        TQelReportEngine::Initialize();
        if (!key.isEmpty()) {
            printKey(key, data, vars, dbDir, out);
            return 0;
        }
        const Csv table = readCsv(csv);
        const QStringList& fields = table.fields;
        rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
        rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
        fill(body, table);
        header.append();

        // Columns as wide as their title or widest value, numbers at the right.
        const QelColumnNeeds needs = QelMeasureColumns(body, fields);
        TQelReportEngine report;
        QelListTemplate t;
        t.title = title;
        t.columns = fields;
        t.columnWidths = needs.widths;
        QelUseColumnNeeds(t, needs);
        t.landscape = fields.size() > 8;
        report.BuildList(t);
        report.AddDataSet(body.name(), &body);
        report.AddDataSet(header.name(), &header);
        printReport(report, out);
        // The file is closed: what is left is memory the system frees faster
        // than the destructors of the report, its pages and its rows.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "printreport: %s\n", e.what());
        return 1;
    }
}
