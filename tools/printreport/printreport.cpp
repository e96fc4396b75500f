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
//               [--db DATA_DIR [--shared-folder]] -o OUT.pdf|OUT.xls|OUT.html
//   printreport --help [--db DATA_DIR]     the usage and the keys, exit 0
//                                          (1 when the keys cannot be read)
//
// A DATA_DIR with books in it is held for the run by the books' marker
// "kvrdb.fdb.inuse", as the program holds it: beside programs of this
// computer on a local disk, alone on a shared network folder
// (--shared-folder: taken for one, whatever the system says); books another
// program holds are refused, naming its computer (exit 1).
//
// File names are taken as the system gives them, any bytes, relative ones
// too. OUT must end in one of the endings above (letter case aside):
// another is refused before anything is read.
//
// CSV files are UTF-8 (a byte order mark allowed), the field names in the
// first row, each once (letter case aside), every row with as many fields as
// that. The template decides what a column holds: a field it names must be
// a column; a field it adds up or shows as a number holds a number of at most
// 15 significant digits (trailing zeros not counting) in every cell that is
// not blank, plain or grouped by threes ("1,234.50"), and holds it as a
// number with the digits written; every other column is
// text, printed as written. A file that breaks one of these, a quote left
// open or a total that cannot be added to its last digit fails the run,
// naming the file and the field, row or line, before anything is written.
//
// Exit 0 on success, 1 on a template or data error (also one loading or
// preparation reports, such as an unreadable template or a record taller
// than the paper), 2 on bad arguments. No dialog is ever shown.

#include "platform/db.h"
#include "platform/env.h"
#include "platform/errortext.h"
#include "platform/filewriter.h"
#include "platform/fskind.h"
#include "platform/inuse.h"
#include "platform/numbers.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/visibleline.h"
#include "report/output/qelreportengine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// A failed run: the message goes to stderr.
class Failure : public std::runtime_error {
public:
    // A quoted cell's control characters are written out, so none cuts the line.
    explicit Failure(const QString& message) : std::runtime_error(plat::VisibleText(message).toUtf8().toStdString()) { }
};

// One record of a CSV text from `at`: fields split at commas, quoted
// fields with doubled quotes; `at` moves past the record's line end. A
// quote still open at the end of the text sets `openQuote` to where it
// opened. `field` is scratch kept between calls.
QStringList csvRecord(QByteArrayView text, qsizetype& at, qsizetype& openQuote, std::string& field)
{
    QStringList fields;
    field.clear();
    bool quoted = false, any = false;
    qsizetype quoteAt = -1;
    const char* data = text.data();
    const qsizetype size = text.size();
    const auto take = [&] {
        fields << QString::fromUtf8(field.data(), qsizetype(field.size()));
        field.clear();
    };
    while (at < size) {
        if (!quoted) {
            // An unquoted stretch up to the next comma, quote or line end.
            qsizetype end = at;
            while (end < size) {
                const char u = data[end];
                if (u == ',' || u == '"' || u == '\n' || u == '\r') break;
                ++end;
            }
            if (end > at) {
                field.append(data + at, size_t(end - at));
                any = true;
                at = end;
            }
            if (at >= size) break;
        }
        const char c = data[at++];
        if (quoted) {
            if (c == '"') {
                if (at < size && data[at] == '"') {
                    field += c;
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            quoteAt = at - 1;
            any = true;
        } else if (c == ',') {
            take();
            any = true;
        } else {
            if (c == '\r' && at < size && data[at] == '\n') ++at;
            break;
        }
    }
    if (quoted) openQuote = quoteAt;
    if (any || !field.empty()) take();
    return fields;
}

const char kUsage[] = "usage: printreport --list FILE.csv [--title T] -o OUT.pdf|OUT.xls|OUT.html\n"
                      "       printreport --key KEY --data NAME=FILE.csv... [--var NAME=VALUE]... "
                      "[--db DATA_DIR [--shared-folder]] -o OUT.pdf|OUT.xls|OUT.html\n"
                      "       printreport --help [--db DATA_DIR]\n";

int usage(const QString& why)
{
    std::fprintf(stderr, "printreport: %s\n%s", plat::VisibleText(why).toUtf8().constData(), kUsage);
    return 2;
}

// The template store of the data folder given, or of the program's.
QString storeFile(const QString& dbDir)
{
    return (dbDir.isEmpty() ? plat::env::dataDir() : dbDir + QLatin1Char('/')) + QStringLiteral("rpt.mdb");
}

// --help: the usage and the keys of the template store; exit 0 when the
// keys were printed, 1 when the store could not be read (said so).
int help(const QString& dbDir)
{
    std::fputs(kUsage, stdout);
    const QString store = storeFile(dbDir);
    plat::Database db;
    QString error;
    if (!db.open(store, &error)) {
        std::fprintf(stderr, "printreport: cannot open %s: %s\n", plat::VisibleLine(store).toUtf8().constData(),
                     plat::VisibleText(error).toUtf8().constData());
        return 1;
    }
    QList<std::pair<QString, QString>> keys;
    try {
        for (const plat::Row& r : db.query(QStringLiteral("select FormClass, min(RptName) from printdbf where "
                                                           "FormClass is not null group by FormClass order by "
                                                           "FormClass")))
            keys.append({r.str(0), r.str(1)});
    } catch (const plat::DbError& e) {
        std::fprintf(stderr, "printreport: cannot read the keys in %s: %s\n",
                     plat::VisibleLine(store).toUtf8().constData(), plat::VisibleText(e.text()).toUtf8().constData());
        return 1;
    }
    std::printf("keys in %s:\n", plat::VisibleLine(store).toUtf8().constData());
    for (const auto& [key, name] : std::as_const(keys))
        std::printf("  %s  %s\n", plat::VisibleLine(key).toUtf8().constData(),
                    plat::VisibleLine(name).toUtf8().constData());
    return 0;
}

// The endings OUT may have, and what each writes.
const char* const kEndings[] = {".pdf", ".xls", ".html", ".htm"};

bool knownEnding(const QString& out)
{
    for (const char* ending : kEndings)
        if (out.endsWith(QLatin1String(ending), Qt::CaseInsensitive) && out.size() > qsizetype(std::strlen(ending)) &&
            out.at(out.size() - qsizetype(std::strlen(ending)) - 1) != QLatin1Char('/'))
            return true;
    return false;
}

// A CSV file read a record at a time: its bytes are held, each record's
// fields are made as it is read.
struct Csv {
    QString path;
    QStringList fields;
    QList<bool> numeric; // columns the template adds up or shows as numbers
    QByteArray bytes;
    qsizetype at = 0;
    int number = 1; // of the last record read, the field names' row being 1
    std::string scratch;
};

// The line of the text at a position, from 1: lines end in "\n", "\r\n"
// or a lone "\r".
qsizetype lineAt(QByteArrayView text, qsizetype at)
{
    const QByteArrayView before = text.first(at);
    qsizetype lines = before.count('\n') + 1;
    for (qsizetype i = before.indexOf('\r'); i >= 0; i = before.indexOf('\r', i + 1))
        if (i + 1 >= text.size() || text.at(i + 1) != '\n') ++lines;
    return lines;
}

// Whether the bytes are UTF-8 as written: decoding them loses nothing, so
// that nothing is replaced and no sequence is cut off.
bool isUtf8(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The file's bytes: UTF-8, a byte order mark allowed and taken off. Bytes
// that are not UTF-8 (a file saved as GBK) fail the file, naming their
// line. Checked a stretch of lines at a time, never the whole file as text.
QByteArray readUtf8(const QString& path)
{
    QByteArray bytes;
    try {
        bytes = plat::ReadUserFile(path);
    } catch (const plat::FileError& e) {
        throw Failure(QStringLiteral("cannot read %1: %2").arg(plat::VisibleLine(path), e.message()));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    constexpr qsizetype kStretch = qsizetype(1) << 20;
    bool whole = true;
    for (qsizetype from = 0; from < bytes.size() && whole;) {
        qsizetype end = from + kStretch >= bytes.size() ? bytes.size() : bytes.indexOf('\n', from + kStretch);
        end = end < 0 ? bytes.size() : std::min(bytes.size(), end + 1);
        whole = isUtf8(QByteArrayView(bytes).sliced(from, end - from));
        from = end;
    }
    if (!whole) {
        qsizetype line = 1;
        for (qsizetype from = 0; from < bytes.size(); ++line) {
            // A line ends at "\n", "\r\n" or a lone "\r".
            qsizetype end = from;
            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                ++end;
            if (!isUtf8(QByteArrayView(bytes).sliced(from, end - from))) break;
            from = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
        }
        throw Failure(QStringLiteral("%1: line %2 is not UTF-8 text; save the file as UTF-8")
                          .arg(plat::VisibleLine(path), QString::number(line)));
    }
    return bytes;
}

// Fields are found by name, letter case aside: a name given twice would
// show the first column's values in the second's place.
void refuseRepeatedNames(const QStringList& fields, const QString& path)
{
    QStringList repeated;
    QList<bool> told(fields.size(), false);
    for (qsizetype c = 0; c < fields.size(); ++c) {
        if (told.at(c)) continue;
        QStringList same;
        for (qsizetype d = c + 1; d < fields.size(); ++d)
            if (fields.at(d).compare(fields.at(c), Qt::CaseInsensitive) == 0) {
                told[d] = true;
                same << QStringLiteral("\"%1\" (column %2)").arg(fields.at(d), QString::number(d + 1));
            }
        if (!same.isEmpty())
            repeated << QStringLiteral("\"%1\" (column %2) and %3")
                            .arg(fields.at(c), QString::number(c + 1), same.join(QStringLiteral(" and ")));
    }
    if (!repeated.isEmpty())
        throw Failure(QStringLiteral("%1: the first row names a column more than once: %2; each column needs a "
                                     "name of its own")
                          .arg(plat::VisibleLine(path), plat::VisibleLine(repeated.join(QStringLiteral("; ")))));
}

// The file and its field names; the records are read by nextRecord().
Csv openCsv(const QString& path)
{
    Csv csv;
    csv.path = path;
    csv.bytes = readUtf8(path);
    qsizetype openQuote = -1;
    csv.fields = csvRecord(csv.bytes, csv.at, openQuote, csv.scratch);
    if (csv.fields.isEmpty())
        throw Failure(QStringLiteral("%1: no field names in the first row").arg(plat::VisibleLine(path)));
    refuseRepeatedNames(csv.fields, path);
    if (openQuote >= 0)
        throw Failure(QStringLiteral("%1: line %2: the quote opened there is not closed")
                          .arg(plat::VisibleLine(path), QString::number(lineAt(csv.bytes, openQuote))));
    csv.numeric = QList<bool>(csv.fields.size(), false);
    return csv;
}

// The next record into `r`; false at the end of the file. A record is read
// whole or not at all.
bool nextRecord(Csv& csv, QStringList& r)
{
    const qsizetype width = csv.fields.size();
    qsizetype openQuote = -1;
    while (csv.at < csv.bytes.size()) {
        const qsizetype start = csv.at;
        r = csvRecord(csv.bytes, csv.at, openQuote, csv.scratch);
        ++csv.number;
        if (openQuote >= 0)
            throw Failure(QStringLiteral("%1: line %2: the quote opened there is not closed")
                              .arg(plat::VisibleLine(csv.path), QString::number(lineAt(csv.bytes, openQuote))));
        if (r.isEmpty()) continue;
        // A field more or less is most often a comma of a value left
        // unquoted ("1,000.50").
        if (r.size() != width)
            throw Failure(QStringLiteral("%1: line %2 has %3 fields, the header has %4; a value holding a comma "
                                         "is written in quotes (\"1,000.50\")")
                              .arg(plat::VisibleLine(csv.path), QString::number(lineAt(csv.bytes, start)),
                                   QString::number(r.size()), QString::number(width)));
        return true;
    }
    return false;
}

// The significant digits of a number text isNumber() accepts, counted by
// the platform's one rule on its digits before any exponent: "100.50" has
// 4, "1000000000000000.00" 1, "1e308" 1.
int significantDigits(QStringView number)
{
    if (number.startsWith(u'+')) number = number.mid(1);
    const qsizetype e = std::max(number.indexOf(u'e'), number.indexOf(u'E'));
    return plat::num::significantDigits(e < 0 ? number : number.left(e));
}

// The bytes of page objects a run keeps at most, and of packed pages held
// in memory; the rest are packed in the run's page file.
constexpr qint64 kObjectBudget = qint64(8) << 20;

// The most significant digits a number keeps: more print as other digits.
constexpr qint64 kNumberDigits = 15;

// The most significant digits a total keeps to its last digit.
constexpr qsizetype kTotalDigits = 36;

// A column's total added exactly in its decimal digits, whatever their
// number, to tell whether the report's total holds it to its last digit.
class ExactTotal {
public:
    // Adds a number text isNumber() accepts (plain or with an exponent).
    void add(QStringView number)
    {
        number = number.trimmed();
        bool neg = false;
        if (!number.isEmpty() && (number.front() == u'-' || number.front() == u'+')) {
            neg = number.front() == u'-';
            number = number.mid(1);
        }
        const qsizetype e = std::max(number.indexOf(u'e'), number.indexOf(u'E'));
        long long scale = e < 0 ? 0 : number.mid(e + 1).toLongLong();
        const QStringView mantissa = e < 0 ? number : number.left(e);
        std::string digits;
        for (const QChar c : mantissa)
            if (c != u'.') digits += char(c.unicode());
        const qsizetype dot = mantissa.indexOf(u'.');
        if (dot >= 0) scale -= mantissa.size() - dot - 1;
        addDigits(neg, digits, scale);
    }
    // Significant digits of the total: from its first nonzero digit to its last.
    qsizetype digits() const { return qsizetype(m_digits.size()); }
    // Whether the total is past the largest number a double holds.
    bool tooLarge() const
    {
        if (m_digits.empty() || top() < 308) return false;
        if (top() > 308) return true;
        const QString text = QString::fromStdString(m_digits) + QLatin1Char('e') + QString::number(m_scale);
        bool ok = false;
        const double d = text.toDouble(&ok);
        return !ok || !std::isfinite(d);
    }

private:
    static void trim(std::string& d, long long& scale)
    {
        const size_t first = d.find_first_not_of('0');
        if (first == std::string::npos) {
            d.clear();
            scale = 0;
            return;
        }
        d.erase(0, first);
        const size_t last = d.find_last_not_of('0');
        scale += (long long)(d.size() - 1 - last);
        d.erase(last + 1);
    }
    // a - b for magnitudes a >= b of the same length.
    static std::string minus(const std::string& a, const std::string& b)
    {
        std::string r(a.size(), '0');
        int borrow = 0;
        for (size_t i = a.size(); i-- > 0;) {
            int d = (a[i] - '0') - (b[i] - '0') - borrow;
            borrow = d < 0;
            r[i] = char('0' + (d + 10) % 10);
        }
        return r;
    }
    void addDigits(bool neg, std::string d, long long scale)
    {
        trim(d, scale);
        if (d.empty()) return;
        if (m_digits.empty()) {
            m_neg = neg, m_digits = d, m_scale = scale;
            return;
        }
        // Both at the lower scale, then at the same length.
        std::string a = m_digits;
        const long long low = std::min(m_scale, scale);
        a.append(size_t(m_scale - low), '0');
        d.append(size_t(scale - low), '0');
        const size_t width = std::max(a.size(), d.size()) + 1;
        a.insert(0, width - a.size(), '0');
        d.insert(0, width - d.size(), '0');
        std::string r;
        if (neg == m_neg) {
            r.assign(width, '0');
            int carry = 0;
            for (size_t i = width; i-- > 0;) {
                const int s = (a[i] - '0') + (d[i] - '0') + carry;
                carry = s / 10;
                r[i] = char('0' + s % 10);
            }
        } else if (a >= d) {
            r = minus(a, d);
        } else {
            r = minus(d, a);
            m_neg = neg;
        }
        m_scale = low;
        trim(r, m_scale);
        m_digits = r;
    }

    long long top() const { return m_scale + (long long)m_digits.size() - 1; }

    bool m_neg = false;
    std::string m_digits; // no leading or trailing zeros; empty for 0
    long long m_scale = 0; // the total is m_digits x 10^m_scale
};

bool among(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The template decides what the columns of the dataset hold: a field it
// names must be a column; a field it adds up or shows as a number holds a
// number of at most 15 significant digits in every cell that is not blank
// ("1,234.50" read without its separators), else the cell fails the file; a
// total it adds up is held to its last digit. Every other column is text, as
// written.
void applyUses(Csv& csv, const QString& dataSet, const QelFieldUses& uses)
{
    for (const QString& f : uses.named)
        if (!among(csv.fields, f))
            throw Failure(QStringLiteral("%1: the template uses the field %2.%3, which the file has no column for "
                                         "(its columns: %4)")
                              .arg(plat::VisibleLine(csv.path), dataSet, plat::VisibleLine(f),
                                   plat::VisibleLine(csv.fields.join(QStringLiteral(", ")))));
    for (qsizetype c = 0; c < csv.fields.size(); ++c)
        if (among(uses.summed, csv.fields.at(c)) || among(uses.shownAsNumber, csv.fields.at(c))) csv.numeric[c] = true;
}

// What a number column holds, checked record by record as the file is read.
class NumberColumns {
public:
    NumberColumns(const Csv& csv, const QelFieldUses& uses) : m_csv(csv), m_totals(csv.fields.size())
    {
        for (qsizetype c = 0; c < csv.fields.size(); ++c)
            m_summed << among(uses.summed, csv.fields.at(c));
    }
    // The record's number cells as numbers, or the failure naming the cell.
    void check(QStringList& r)
    {
        for (qsizetype c = 0; c < r.size(); ++c) {
            if (!m_csv.numeric.at(c)) continue;
            const bool summed = m_summed.at(c);
            const QString& name = m_csv.fields.at(c);
            QString& v = r[c];
            if (v.trimmed().isEmpty()) {
                v.clear();
                continue;
            }
            const QString written = v;
            const auto cell = [&] {
                return QStringLiteral("%1: row %2, column %3 (%4): \"%5\"")
                    .arg(plat::VisibleLine(m_csv.path), QString::number(m_csv.number), QString::number(c + 1),
                         plat::VisibleLine(name), plat::VisibleLine(written));
            };
            const QString use = summed ? QStringLiteral("adds up") : QStringLiteral("shows as a number");
            if (const auto plain = plat::num::ungroupedNumber(v))
                v = *plain;
            else if (plat::num::isNumber(v))
                v = v.trimmed();
            else
                throw Failure(QStringLiteral("%1 is not a number, and the template %2 this field (plain \"1234.50\" "
                                             "or grouped by threes \"1,234.50\")")
                                  .arg(cell(), use));
            if (const qint64 digits = significantDigits(v); digits > kNumberDigits)
                throw Failure(QStringLiteral("%1 has %2 significant digits, and the template %3 this field: a number "
                                             "keeps %4, so it would print other digits")
                                  .arg(cell(), QString::number(digits), use, QString::number(kNumberDigits)));
            if (!summed) continue;
            // A total the report cannot hold to its last digit, or past the
            // largest number, counted apart from the report's arithmetic.
            ExactTotal& total = m_totals[size_t(c)];
            total.add(v);
            if (total.digits() > kTotalDigits || total.tooLarge())
                throw Failure(QStringLiteral("%1: the total of column %2 (%3) has more digits than a total keeps at "
                                             "row %4 (\"%5\")")
                                  .arg(plat::VisibleLine(m_csv.path), QString::number(c + 1), plat::VisibleLine(name),
                                       QString::number(m_csv.number), plat::VisibleLine(v)));
        }
    }

private:
    const Csv& m_csv;
    QList<bool> m_summed;
    std::vector<ExactTotal> m_totals;
};

// The dataset's fields and the file's records, read one at a time. A
// number column holds numbers, compared and added as such, with the digits
// the file gives: "100.50" prints as "100.50", and a column's total is
// written with the decimals its values have. A blank is Null. The file's
// bytes go once its records are held.
void fill(rpt::QelMemDataSet& ds, Csv& csv, const QelFieldUses& uses = {})
{
    for (int c = 0; c < csv.fields.size(); ++c)
        ds.addField(csv.fields.at(c), QString(), csv.numeric[c] ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
    NumberColumns numbers(csv, uses);
    QStringList r;
    QList<rpt::Variant> values;
    while (nextRecord(csv, r)) {
        numbers.check(r);
        values.clear();
        for (int c = 0; c < csv.fields.size(); ++c) {
            if (!csv.numeric[c])
                values << rpt::Variant(r.at(c));
            else if (r.at(c).isEmpty())
                values << rpt::Variant::null();
            else
                values << rpt::Variant::writtenNumber(r.at(c));
        }
        ds.append(values);
    }
    csv.bytes = QByteArray();
    csv.scratch = std::string();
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
void printReport(TQelReportEngine& report, const QString& out, const std::function<void()>& prepared = {})
{
    QElapsedTimer timer;
    timer.start();
    const int pages = report.Prepare();
    failOnMessages();
    if (prepared) prepared();
    const qint64 prepareMs = timer.elapsed();
    if (pages == 0) throw Failure(QStringLiteral("the report has no pages"));

    timer.restart();
    const QString ext = QFileInfo(out).suffix().toLower();
    if (ext == QLatin1String("xls") || ext == QLatin1String("html") || ext == QLatin1String("htm")) {
        const QelExportOutcome exported = report.ExportPrepared(out);
        if (!exported.saved) throw Failure(exported.failure);
        if (!exported.notice.isEmpty()) std::fprintf(stderr, "printreport: %s\n", plat::VisibleText(exported.notice).toUtf8().constData());
        std::printf("{\"pages\": %d, \"prepare_ms\": %lld, \"export_ms\": %lld}\n", pages, qlonglong(prepareMs),
                    qlonglong(timer.elapsed()));
        return;
    }
    if (!report.PrintPreparedToPdf(out))
        throw Failure(QStringLiteral("printing to %1 failed").arg(plat::VisibleLine(out)));
    const qint64 drawMs = timer.elapsed();
    std::printf("{\"pages\": %d, \"prepare_ms\": %lld, \"draw_ms\": %lld}\n", pages, qlonglong(prepareMs),
                qlonglong(drawMs));
}

// A delivered template by key, with the datasets and variables given.
void printKey(const QString& key, const QList<std::pair<QString, QString>>& data,
              const QList<std::pair<QString, QString>>& vars, const QString& dbDir, const QString& out)
{
    const QString store = storeFile(dbDir);
    plat::Database db;
    QString error;
    if (!db.open(store, &error))
        throw Failure(QStringLiteral("cannot open %1: %2").arg(plat::VisibleLine(store), error));
    const plat::Rows rows =
        db.query(QStringLiteral("select RptDoc from printdbf where FormClass = ? order by orderid, id limit 1"), {key});
    if (rows.empty() || rows.first().value("RptDoc").isNull())
        throw Failure(
            QStringLiteral("no template for key %1 in %2").arg(plat::VisibleLine(key), plat::VisibleLine(store)));
    TQelReportEngine report;
    if (!report.Load(rows.first().value("RptDoc").toByteArray()))
        failOnMessages(QStringLiteral("the template of %1 cannot be read").arg(key));
    failOnMessages();

    std::vector<std::unique_ptr<rpt::QelMemDataSet>> sets;
    for (const auto& [name, file] : data) {
        Csv csv = openCsv(file);
        const QelFieldUses uses = report.FieldUses(name);
        applyUses(csv, name, uses);
        sets.push_back(std::make_unique<rpt::QelMemDataSet>(name));
        fill(*sets.back(), csv, uses);
        report.AddDataSet(name, sets.back().get());
    }
    for (const auto& [name, value] : vars)
        report.SetVariable(name, value);
    report.FitList();
    // The pages hold what they print: the records go before the pages are
    // drawn or exported, and their memory serves the drawing.
    printReport(report, out, [&] {
        report.ClearDataSets();
        sets.clear();
    });
}

} // namespace

int main(int argc, char** argv)
{
    plat::IgnoreFileSizeSignal(); // a size limit is a write error, not the end
    plat::RemoveOwnFilesOnSignal(); // SIGTERM, SIGINT, SIGHUP: the run's temporary files go with it
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // File names as the system gives them, any bytes.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << plat::FileNameFromBytes(argv[i]);
    QString csv, title, out, key, dbDir;
    QList<std::pair<QString, QString>> data, vars;
    bool wantHelp = false;
    bool shared = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            wantHelp = true;
        } else if (a == QLatin1String("--list") && hasValue) {
            csv = args.at(++i);
        } else if (a == QLatin1String("--title") && hasValue) {
            title = args.at(++i);
        } else if (a == QLatin1String("-o") && hasValue) {
            out = args.at(++i);
        } else if (a == QLatin1String("--key") && hasValue) {
            key = args.at(++i);
        } else if (a == QLatin1String("--db") && hasValue) {
            dbDir = args.at(++i);
        } else if (a == QLatin1String("--shared-folder")) {
            shared = true;
        } else if ((a == QLatin1String("--data") || a == QLatin1String("--var")) && hasValue) {
            const QString pair = args.at(++i);
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) return usage(a + QStringLiteral(" takes NAME=VALUE: ") + pair);
            (a == QLatin1String("--data") ? data : vars).append({pair.left(eq), pair.mid(eq + 1)});
        } else {
            return usage(QStringLiteral("unknown or incomplete argument: ") + a);
        }
    }
    if (shared && dbDir.isEmpty()) return usage(QStringLiteral("--shared-folder goes with --db"));
    // The books of the data folder are held while its store is read (a
    // folder without books has nothing to hold), their marker renewed on a
    // thread of its own; the drawing threads are started where the system
    // grants them, and the work they leave is done on this one.
    const QString booksFile =
        dbDir.isEmpty() ? QString() : plat::AbsoluteFileName(dbDir + QStringLiteral("/kvrdb.fdb"));
    const bool holdBooks = !dbDir.isEmpty() && QFileInfo::exists(booksFile);
    plat::ReadyQtThreadPool(holdBooks ? 1 : 0); // before the progress window is drawn
    if (holdBooks && !plat::ThreadsGranted(1)) {
        std::fprintf(stderr, "printreport: %s\n", plat::NoThreadText().toUtf8().constData());
        return 1;
    }
    plat::BooksMarker books;
    if (holdBooks) {
        if (shared) plat::fs::setNetworkFolder(dbDir);
        QString refusal;
        if (books.take(booksFile, nullptr, &refusal) == plat::BooksMarker::Result::Refused) {
            std::fprintf(stderr, "printreport: %s\n", plat::VisibleText(refusal).toUtf8().constData());
            return 1;
        }
    }
    if (wantHelp) return help(dbDir);
    if (out.isEmpty()) return usage(QStringLiteral("-o is required"));
    if (!knownEnding(out))
        return usage(
            QStringLiteral("-o %1: the name must end in .pdf, .xls, .html or .htm").arg(plat::VisibleLine(out)));
    out = plat::AbsoluteFileName(out);
    if (csv.isEmpty() == key.isEmpty()) return usage(QStringLiteral("give either --list or --key"));
    if (!csv.isEmpty() && (!data.isEmpty() || !vars.isEmpty() || !dbDir.isEmpty()))
        return usage(QStringLiteral("--data, --var and --db go with --key"));

    plat::ui::setTestHooks(&said());
    try {
        TQelReportEngine::Initialize();
        // A run prepares and prints one report, each page read once: pages
        // kept as objects or held packed past the first few dozen draw
        // little faster than packed ones read from the page file, while a
        // year's records want the room as the report is prepared.
        TQelReportEngine::KeepPageObjectsWithin(kObjectBudget);
        if (!key.isEmpty()) {
            printKey(key, data, vars, dbDir, out);
            return 0;
        }
        Csv table = openCsv(csv);
        const QStringList fields = table.fields;
        auto data = std::make_unique<rpt::QelMemDataSet>(QString::fromUtf8(QelBodyDataSet));
        auto head = std::make_unique<rpt::QelMemDataSet>(QString::fromUtf8(QelHeaderDataSet));
        rpt::QelMemDataSet& body = *data;
        rpt::QelMemDataSet& header = *head;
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
        // The pages hold what they print: the rows go before the pages are
        // drawn, and their memory serves the drawing.
        printReport(report, out, [&] {
            report.ClearDataSets();
            data.reset();
            head.reset();
        });
        // The file is closed: what is left is memory the system frees faster
        // than the destructors of the report, its pages and its rows, and
        // the folder of page files.
        TQelReportEngine::RemoveTemporaryFiles();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "printreport: %s\n", plat::VisibleText(QString::fromUtf8(e.what())).toUtf8().constData());
        return 1;
    }
}
