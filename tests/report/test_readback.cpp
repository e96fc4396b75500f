// Every style written to every output and read back by outside readers:
// generated records at a user's sizes (names of 2 to 30 characters with
// characters outside the basic plane, wrapping to 1 to 4 lines; figures of
// 11 and 12 digits; groups; cross tables of 3 and 80 column records; merged
// cells; "第n页/共m页" of a second pass) prepared, printed to PDF and
// exported to .xls and HTML; read back with pdftotext -bbox, xlrd and
// Python's html.parser. Every value must be there once, in its record's row
// and its title's column; every total the exact sum of its column; every
// page number once.
//
// QEL_READBACK_LARGE=1 runs each style past the page budget (about 500
// pages and more each) in place of the CI size.
// QEL_READBACK_PAGEFILE=1 packs every page and keeps every packed page in
// the page store's file, as printreport keeps those past its budgets.
// QEL_READBACK_OFFICE=1 also reads every .xls with LibreOffice, where it
// is installed, and holds it to what xlrd reads.
#include "fixtures.h"
#include "listreport.h"
#include "memdata.h"
#include "../support/exactsum.h"
#include "../support/python.h"
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/utf8.h"
#include "report/cells/qelcellkinds.h"
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelpagestore.h"
#include "report/output/qelexportxls.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qelstyles.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <random>

namespace {

bool large()
{
    return qEnvironmentVariableIntValue("QEL_READBACK_LARGE") == 1;
}

// ---- generated data

class Generator {
public:
    explicit Generator(quint32 seed) : m_rng(seed) { }
    int below(int n) { return int(m_rng() % quint32(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // A name of lo..hi characters, now and then one outside the basic
    // plane; never one given before.
    QString name(int lo, int hi)
    {
        static const QStringList common = u8("甲乙丙丁戊己庚辛壬癸东南西北中华货品号区红黄蓝白黑青紫绿发客")
                                               .split(QString(), Qt::SkipEmptyParts);
        static const QStringList rare = {u8("𪚥"), u8("𠀀"), u8("𠮷")};
        for (;;) {
            QString s;
            const int n = between(lo, hi);
            for (int i = 0; i < n; ++i)
                s += below(12) == 0 ? rare.at(below(int(rare.size()))) : common.at(below(int(common.size())));
            // Unlike any other with or without those outside the plane.
            QString basic;
            for (QChar c : std::as_const(s))
                if (!c.isSurrogate()) basic += c;
            if (!basic.isEmpty() && !m_used.contains(s) && !m_used.contains(basic)) {
                m_used.insert(s);
                m_used.insert(basic);
                return s;
            }
        }
    }
    // An amount of 11 or 12 digits with its cents, in cents; never one
    // given before.
    qint64 amount()
    {
        for (;;) {
            const qint64 whole = below(20) == 0 ? between(1000000000, 1999999999) : between(100000000, 999999999);
            const qint64 cents = whole * 100 + below(100);
            if (!m_amounts.contains(cents)) {
                m_amounts.insert(cents);
                return cents;
            }
        }
    }

private:
    std::mt19937 m_rng;
    QSet<QString> m_used;
    QSet<qint64> m_amounts;
};

QString centsText(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// A text as compared: without spaces, line breaks or thousands separators;
// a decimal figure without trailing zeros.
QString norm(QString s)
{
    s.remove(QLatin1Char(','));
    QString out;
    for (QChar c : std::as_const(s))
        if (!c.isSpace()) out += c;
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    if (decimal.match(out).hasMatch()) {
        while (out.endsWith(u'0'))
            out.chop(1);
        if (out.endsWith(u'.')) out.chop(1);
    }
    return out;
}

// ---- what the readers give: tables of rows of cell texts

using Table = QList<QStringList>;

struct ReadBack {
    QString what; // "PDF", ".xls", "HTML"
    QList<Table> tables; // PDF: one a page; otherwise one a sheet
    QStringList problems; // what the reader could not place
};

QList<Table> tablesFromJson(const QByteArray& json)
{
    QList<Table> out;
    for (const QJsonValue& t : QJsonDocument::fromJson(json).array()) {
        Table table;
        for (const QJsonValue& r : t.toArray()) {
            QStringList row;
            for (const QJsonValue& c : r.toArray())
                row << c.toString();
            table << row;
        }
        out << table;
    }
    return out;
}

// QEL_READBACK_OFFICE=1, where LibreOffice is installed: a second reader
// of every .xls. It writes each sheet as CSV of the cells' values, and every
// cell must be the text xlrd reads, sheet for sheet.
QStringList officeDisagrees(const QString& file)
{
    if (qEnvironmentVariableIntValue("QEL_READBACK_OFFICE") != 1) return {};
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) return {QStringLiteral("QEL_READBACK_OFFICE=1, but LibreOffice is not installed")};
    static QTemporaryDir profile;
    QTemporaryDir out;
    QProcess p;
    p.start(office, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                     QStringLiteral("--outdir"), out.path(), file});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {QStringLiteral("LibreOffice did not convert ") + file};
    const PythonRun py = runPython(QStringLiteral(R"(
import sys, csv, os, xlrd
book = xlrd.open_workbook(sys.argv[1])
base = os.path.join(sys.argv[2], os.path.splitext(os.path.basename(sys.argv[1]))[0])
for s in book.sheets():
    name = base + '-' + s.name + '.csv'
    if not os.path.exists(name):
        print('LibreOffice wrote no sheet ' + s.name); continue
    rows = list(csv.reader(open(name, encoding='utf-8', newline='')))
    for r in range(max(s.nrows, len(rows))):
        for c in range(max(s.ncols, len(rows[r]) if r < len(rows) else 0)):
            v = s.cell_value(r, c) if r < s.nrows and c < s.ncols else ''
            mine = repr(v) if isinstance(v, float) else str(v)
            theirs = rows[r][c] if r < len(rows) and c < len(rows[r]) else ''
            if mine != theirs:
                print('LibreOffice reads sheet %s row %d column %d as %r, xlrd as %r' % (s.name, r + 1, c + 1, theirs, mine))
)"),
                                   {file, out.path()}, 600000);
    QStringList problems = QString::fromUtf8(py.out).split(u'\n', Qt::SkipEmptyParts);
    if (!py.ok) problems << QStringLiteral("LibreOffice compare: ") + py.err;
    return problems;
}

ReadBack readXls(const QString& file)
{
    const PythonRun py = runPython(QStringLiteral(R"(
import sys, json, xlrd
out = []
for s in xlrd.open_workbook(sys.argv[1]).sheets():
    out.append([[repr(v) if isinstance(v, float) else str(v) for v in s.row_values(r)] for r in range(s.nrows)])
sys.stdout.write(json.dumps(out))
)"),
                                   {file}, 600000);
    ReadBack r{QStringLiteral(".xls"), {}, {}};
    if (!py.ok) r.problems << QStringLiteral("xlrd: ") + py.err;
    r.tables = tablesFromJson(py.out);
    r.problems += officeDisagrees(file);
    return r;
}

// The sheets of an HTML export, their cells placed by their row and column
// spans.
ReadBack readHtml(const QString& file)
{
    const PythonRun py = runPython(QStringLiteral(R"(
import sys, json, glob, os, re
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []; self.cell = None; self.style = False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'tr': self.rows.append([])
        elif tag == 'td':
            self.cell = {'text': '', 'rs': int(a.get('rowspan') or 1), 'cs': int(a.get('colspan') or 1)}
            self.rows[-1].append(self.cell)
        elif tag == 'style': self.style = True
    def handle_endtag(self, tag):
        if tag == 'td': self.cell = None
        elif tag == 'style': self.style = False
    def handle_data(self, d):
        if self.cell is not None and not self.style: self.cell['text'] += d
folder = os.path.splitext(sys.argv[1])[0] + '_files'
sheets = sorted(glob.glob(os.path.join(folder, 'Sheet*.htm')), key=lambda f: int(re.findall(r'\d+', os.path.basename(f))[0]))
out = []
for f in sheets:
    p = P(); p.feed(open(f, 'rb').read().decode('utf-8')); p.close()
    taken = set(); grid = {}; width = 0
    for r, row in enumerate(p.rows):
        c = 0
        for cell in row:
            while (r, c) in taken: c += 1
            grid[(r, c)] = cell['text']
            for i in range(cell['rs']):
                for j in range(cell['cs']): taken.add((r + i, c + j))
            c += cell['cs']
            width = max(width, c)
    out.append([[grid.get((r, c), '') for c in range(width)] for r in range(len(p.rows))])
sys.stdout.write(json.dumps(out))
)"),
                                   {file}, 600000);
    ReadBack r{QStringLiteral("HTML"), {}, {}};
    if (!py.ok) r.problems << QStringLiteral("html.parser: ") + py.err;
    r.tables = tablesFromJson(py.out);
    return r;
}

// The words of the PDF placed in the cells of the prepared pages: a table
// a page, a row each of its rows, a column each of its cells' left edges;
// a word in no cell is a problem.
ReadBack readPdf(TQelReport& report, const QString& pdf)
{
    ReadBack out{QStringLiteral("PDF"), {}, {}};
    const QList<PdfWord> words = pdfWords(pdf);
    QList<QList<const PdfWord*>> byPage(report.PreparedPages.size());
    for (const PdfWord& w : words) {
        if (w.page >= byPage.size()) {
            out.problems << QStringLiteral("word %1 on page %2 past the last").arg(w.text).arg(w.page + 1);
            continue;
        }
        byPage[w.page] << &w;
    }
    QelPageReader reader(report.PreparedPages);
    for (int i = 0; i < report.PreparedPages.size(); ++i) {
        TQelReport& page = *reader.page(i);
        struct Place {
            int row, left;
            QRectF box; // pixels
            QList<const PdfWord*> words;
        };
        std::vector<Place> places;
        QList<int> lefts;
        for (int row = 0; row < page.Rows.size(); ++row) {
            const TQelReportLine* line = page.Rows.at(row);
            for (const TQelReportCell* cell : line->Cells) {
                if (cell->Master) continue;
                QRectF box(cell->CellLeft, line->Top, cell->CellWidth, line->GetHeight());
                for (const TQelReportCell* m : cell->Merged)
                    box |= QRectF(m->CellLeft, m->Line ? m->Line->Top : line->Top, m->CellWidth,
                                  m->Line ? m->Line->GetHeight() : line->GetHeight());
                places.push_back({row, cell->CellLeft, box, {}});
                if (!lefts.contains(cell->CellLeft)) lefts << cell->CellLeft;
            }
        }
        std::sort(lefts.begin(), lefts.end());
        const QRectF paper(0, 0, page.PageWidth, page.PageHeight);
        for (const PdfWord* w : std::as_const(byPage[i])) {
            const QPointF c = w->box.center() / 0.75;
            const QRectF box(w->box.topLeft() / 0.75, w->box.bottomRight() / 0.75);
            if (!paper.contains(box.adjusted(1, 1, -1, -1)))
                out.problems << QStringLiteral("word %1 on page %2 off the paper").arg(w->text).arg(i + 1);
            auto it = std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.box.contains(c); });
            if (it == places.end())
                out.problems << QStringLiteral("word %1 on page %2 in no cell").arg(w->text).arg(i + 1);
            else
                it->words << w;
        }
        Table table(page.Rows.size(), QStringList(lefts.size()));
        for (Place& p : places) {
            std::sort(p.words.begin(), p.words.end(), [](const PdfWord* a, const PdfWord* b) {
                if (std::abs(a->box.center().y() - b->box.center().y()) > a->box.height() / 2)
                    return a->box.center().y() < b->box.center().y();
                return a->box.left() < b->box.left();
            });
            QString text;
            for (const PdfWord* w : std::as_const(p.words))
                text += w->text;
            // A figure is printed on one line.
            static const QRegularExpression figure(QStringLiteral("^[-+]?\\d[\\d,]*(\\.\\d+)?$"));
            if (p.words.size() > 1 && figure.match(text).hasMatch() &&
                std::abs(p.words.first()->box.center().y() - p.words.last()->box.center().y()) >
                    p.words.first()->box.height() / 2)
                out.problems << QStringLiteral("figure %1 on page %2 wraps").arg(text).arg(i + 1);
            table[p.row][lefts.indexOf(p.left)] = text;
        }
        out.tables << table;
    }
    return out;
}

// ---- the checks

// Pages printed side by side (报表栏数) read one after another: a table is
// cut into blocks at each row that heads a column already headed in the
// block (a page's header, with the key field's `title`), and each block
// into lanes, from each column that `title` heads to the next; every lane
// becomes a table of its own, left to right.
QList<Table> sideBySide(const QList<Table>& tables, const QString& title,
                        const std::function<bool(const QString&)>& isKey = {})
{
    QList<Table> out;
    for (const Table& t : tables) {
        int blockStart = 0;
        QList<int> starts;
        const auto flush = [&](int end) {
            if (end <= blockStart) return;
            QList<int> lanes = starts;
            std::sort(lanes.begin(), lanes.end());
            if (lanes.isEmpty()) lanes << 0;
            lanes[0] = 0;
            for (int k = 0; k < lanes.size(); ++k) {
                const int from = lanes[k], to = k + 1 < lanes.size() ? lanes[k + 1] : 1 << 30;
                Table lane;
                for (int r = blockStart; r < end; ++r)
                    lane << t[r].mid(from, to - from);
                out << lane;
            }
        };
        for (int r = 0; r < t.size(); ++r) {
            QList<int> heads;
            for (int c = 0; c < t[r].size(); ++c)
                if (norm(t[r][c]) == title) heads << c;
            bool again = false;
            for (int c : std::as_const(heads))
                again = again || starts.contains(c);
            if (again) {
                flush(r);
                blockStart = r;
                starts.clear();
            }
            for (int c : std::as_const(heads))
                if (!starts.contains(c)) starts << c;
            // A page without a header (a form's later page) begins its
            // lane with a record's key.
            for (int c = 0; isKey && c < t[r].size(); ++c)
                if (!starts.contains(c) && isKey(norm(t[r][c]))) starts << c;
        }
        flush(int(t.size()));
    }
    return out;
}

// Where a record's fields are: titles in the page header, each field in
// its title's column, `below` rows under the record's key.
struct Field {
    QString title;
    int below = 0;
};

struct Record {
    QString key;
    QStringList values; // by field, the key first
    qint64 cents = 0;
    QString owner; // its group or master; empty for none
    // Its name goes on over rows and pages (checked on its own).
    bool carried = false;
};

struct Expected {
    QList<Field> fields;
    int amountField = 2;
    QList<Record> records;
    // Owner rows (group heads, masters) show these keys in the key column.
    QStringList owners;
    bool pageTotals = false;  // "页计" sums the records since the one before
    bool ownerTotals = false; // "小计" sums the records since the one before
    bool grandTotal = true;   // "合计" once, the sum of all
    bool pageNumbers = true;  // "第n页/共m页" once a page
    // A 页计 each prepared page: not so for pages side by side.
    bool totalEachPage = true;
    // One table down one sheet: every page header's titles in the columns
    // of the first one.
    bool columnsKept = false;
};

// Problems of one output against the records, at most a few of each kind.
QStringList checkRecords(const ReadBack& out, const Expected& e, int pages)
{
    QStringList problems = out.problems;
    QSet<QString> keys;
    for (const Record& rec : e.records)
        keys.insert(rec.key);
    QList<Table> tables = sideBySide(out.tables, e.fields[0].title, [&](const QString& c) { return keys.contains(c); });
    for (Table& t : tables)
        for (QStringList& row : t)
            for (QString& c : row)
                c = norm(c);
    QHash<QString, int> byKey;
    for (int i = 0; i < e.records.size(); ++i)
        byKey.insert(e.records[i].key, i);
    QSet<QString> ownerKeys;
    for (const QString& o : e.owners)
        ownerKeys.insert(norm(o));
    QHash<QString, int> counts;
    QList<int> seen(e.records.size(), 0);
    QStringList pageRun, ownerRun, all;
    QString owner;
    int pageTotals = 0, ownerTotals = 0, grandTotals = 0;
    QMap<int, int> pageNumbers;
    QList<int> columns; // of the fields, from the last page header
    QList<int> firstColumns;
    static const QRegularExpression pageNumber(u8("^第(\\d+)页/共(\\d+)页$"));
    const auto problem = [&](const QString& where, const QString& what) {
        if (problems.size() < 40) problems << where + QStringLiteral(": ") + what;
    };
    for (int t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        for (int row = 0; row < table.size(); ++row) {
            const QStringList& cells = table[row];
            const QString where = QStringLiteral("%1 %2 %3, row %4")
                                      .arg(out.what, out.what == u"PDF" ? QStringLiteral("page") : QStringLiteral("sheet"))
                                      .arg(t + 1)
                                      .arg(row + 1);
            const QString key = columns.isEmpty() ? QString() : cells.value(columns[0]);
            const bool totalRow = key == u8("页计") || key == u8("小计") || key == u8("合计");
            for (const QString& n : cells) {
                if (n.isEmpty()) continue;
                if (!totalRow) ++counts[n];
                if (const auto m = pageNumber.match(n); m.hasMatch()) {
                    ++pageNumbers[m.captured(1).toInt()];
                    if (m.captured(2).toInt() != pages) problem(where, n + QStringLiteral(" of %1 pages").arg(pages));
                }
            }
            // The page header: the column of each title, the titles of the
            // rows below in the next rows.
            const qsizetype keyTitle = cells.indexOf(e.fields[0].title);
            if (keyTitle >= 0) {
                columns.clear();
                for (const Field& f : e.fields) {
                    qsizetype c = -1;
                    for (int r = row; r < table.size() && r <= row + 2 && c < 0; ++r)
                        c = table[r].indexOf(f.title);
                    columns << int(c);
                }
                if (firstColumns.isEmpty()) firstColumns = columns;
                if (e.columnsKept && out.what != u"PDF" && columns != firstColumns) {
                    const auto names = [](const QList<int>& l) {
                        QStringList t;
                        for (const int c : l)
                            t << QString::number(c);
                        return t.join(u',');
                    };
                    problem(where, QStringLiteral("titles in columns %1, the first page's in %2")
                                       .arg(names(columns), names(firstColumns)));
                }
                continue;
            }
            if (columns.isEmpty()) continue;
            const QString amount = norm(cells.value(columns[e.amountField]));
            if (ownerKeys.contains(key)) {
                owner = key;
            } else if (byKey.contains(key)) {
                const Record& rec = e.records[byKey.value(key)];
                ++seen[byKey.value(key)];
                for (int f = 1; f < e.fields.size(); ++f) {
                    if (f == 1 && rec.carried) continue;
                    const QString got = norm(table.value(row + e.fields[f].below).value(columns[f]));
                    if (got != norm(rec.values[f]))
                        problem(where, QStringLiteral("%1 %2 reads %3, not %4")
                                           .arg(key, e.fields[f].title, got, rec.values[f]));
                }
                if (!rec.owner.isEmpty() && norm(rec.owner) != owner)
                    problem(where, QStringLiteral("%1 of %2 under %3").arg(key, rec.owner, owner));
                pageRun << centsText(rec.cents);
                ownerRun << centsText(rec.cents);
                all << centsText(rec.cents);
            } else if (key == u8("页计") || key == u8("小计") || key == u8("合计")) {
                QStringList& run = key == u8("页计") ? pageRun : key == u8("小计") ? ownerRun : all;
                (key == u8("页计") ? pageTotals : key == u8("小计") ? ownerTotals : grandTotals)++;
                const QString sum = norm(exactDecimalSum(run));
                if (amount != sum) problem(where, QStringLiteral("%1 %2, the column sums to %3").arg(key, amount, sum));
                if (key != u8("合计")) run.clear();
            }
        }
    }
    for (int i = 0; i < e.records.size(); ++i) {
        const Record& rec = e.records[i];
        if (seen[i] != 1) problem(rec.key, QStringLiteral("read %1 times").arg(seen[i]));
        for (const QString& v : {rec.carried ? QString() : rec.values[1], centsText(rec.cents)})
            if (!norm(v).isEmpty() && counts.value(norm(v)) != 1)
                problem(rec.key, QStringLiteral("%1 is there %2 times").arg(v).arg(counts.value(norm(v))));
    }
    if (e.pageTotals && e.totalEachPage && pageTotals != pages) problem(out.what, QStringLiteral("%1 页计 for %2 pages").arg(pageTotals).arg(pages));
    if (e.ownerTotals && ownerTotals != e.owners.size())
        problem(out.what, QStringLiteral("%1 小计 for %2 groups").arg(ownerTotals).arg(e.owners.size()));
    if (e.grandTotal && grandTotals != 1) problem(out.what, QStringLiteral("合计 %1 times").arg(grandTotals));
    if (e.pageNumbers) {
        for (int n = 1; n <= pages; ++n)
            if (pageNumbers.value(n) != 1) problem(out.what, QStringLiteral("page number %1 there %2 times").arg(n).arg(pageNumbers.value(n)));
        if (pageNumbers.size() != pages)
            problem(out.what, QStringLiteral("%1 page numbers for %2 pages").arg(pageNumbers.size()).arg(pages));
    }
    return problems;
}

// ---- templates

class ReadBackTest : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        QelRegisterCellKinds();
        ASSERT_TRUE(dir.isValid());
        budget = QelPageStore::objectBudget();
        if (qEnvironmentVariableIntValue("QEL_READBACK_PAGEFILE") == 1) {
            QelPageStore::setObjectBudget(0);
            QelPageStore::setPackedBudget(0);
        }
        if (qEnvironmentVariableIsSet("QEL_READBACK_KEEP")) {
            dir.setAutoRemove(false);
            std::cout << "[ readback ] files in " << dir.path().toStdString() << std::endl;
        }
    }
    void TearDown() override
    {
        QelPrinter() = TQELPrinter();
        QelPrinter().Attach(nullptr);
        QelPageStore::setObjectBudget(budget);
        QelPageStore::setPackedBudget(-1);
        PrintFixture::TearDown();
    }
    qint64 budget = 0;

    // A template of one row for each of `rows`, columns `widths` wide,
    // those of `rightAligned` right-aligned; a text of "<" merges the cell
    // into the one on its left.
public:
    static void layout(TQelReport& r, const QList<int>& widths, const QList<int>& rightAligned,
                       const QList<QStringList>& rows)
    {
        r.NewTable(int(widths.size()), int(rows.size()));
        for (int row = 0; row < rows.size(); ++row) {
            r.Rows.at(row)->FixedHeight = 24;
            for (int c = 0; c < widths.size(); ++c) {
                r.CellAt(row, c)->CellWidth = widths[c];
                if (rightAligned.contains(c)) r.CellAt(row, c)->HAlign = 2;
            }
        }
        r.RecalcLines();
        QList<QList<TQelReportCell*>> merges;
        for (int row = 0; row < rows.size(); ++row)
            for (int c = 0; c < rows[row].size(); ++c) {
                TQelReportCell* cell = r.CellAt(row, c);
                if (rows[row][c] != u"<") {
                    cell->SetMemo({rows[row][c]});
                    if (c + 1 < rows[row].size() && rows[row][c + 1] == u"<") merges.append({cell});
                } else if (!merges.isEmpty()) {
                    merges.last() << cell;
                }
            }
        for (const QList<TQelReportCell*>& cells : std::as_const(merges))
            r.MergeCells(cells);
        r.RecalcLines();
    }
public:
    static QString pageNumberFormula() { return u8("='第' + STR(页码#) + '页/共' + STR(总页数#) + '页'"); }

    // Prepares, prints, exports, reads back: the problems of each output.
    void expectReadBack(TQelReport& r, const std::function<QStringList(const ReadBack&, int)>& check,
                        const QStringList& outputs = {QStringLiteral("pdf"), QStringLiteral("xls"), QStringLiteral("html")})
    {
        r.Prepare();
        const auto said = hooks.messages;
        hooks.messages.clear();
        ASSERT_TRUE(said.empty()) << said.front().text.toStdString();
        const int pages = int(r.PreparedPages.size());
        ASSERT_GT(pages, 0);
        if (large()) {
            EXPECT_GE(pages, leastLargePages);
        }
        std::cout << "[ readback ] " << pages << " pages" << std::endl;
        for (const QString& kind : outputs) {
            const QString file = dir.filePath(QStringLiteral("report.") + kind);
            ReadBack back;
            if (kind == u"pdf") {
                if (!pdftotextInstalled()) {
                    ADD_FAILURE() << "pdftotext not installed";
                    continue;
                }
                TQelStorePageList list(r.PreparedPages);
                ASSERT_TRUE(QelPrintPages(r, list, 0, pages - 1, 1, file));
                QelPrinter() = TQELPrinter();
                QelPrinter().Attach(nullptr);
                back = readPdf(r, file);
                EXPECT_EQ(back.tables.size(), pages);
            } else {
                // "xls" or "html"; "-sheets": a sheet per page; "-ranges":
                // the pages in two ranges, read back one after the other.
                const QString format = kind.section(u'-', 0, 0);
                QList<std::pair<int, int>> ranges{{0, 0}};
                if (kind.endsWith(u"-ranges") && pages > 1) {
                    // Cut where a row of pages begins.
                    int cut = pages / 2;
                    while (cut < pages - 1 && r.PreparedPages.place(cut) && r.PreparedPages.place(cut)->Part > 0)
                        ++cut;
                    ranges = {{1, cut}, {cut + 1, pages}};
                }
                back.what = format == u"xls" ? QStringLiteral(".xls") : QStringLiteral("HTML");
                for (int i = 0; i < ranges.size(); ++i) {
                    const QString part = dir.filePath(QStringLiteral("report%1.%2").arg(i).arg(format));
                    TQELExportXls x(&r);
                    x.OpenWhenDone = false;
                    x.ShowMessages = false;
                    x.MultipleSheets = kind.endsWith(u"-sheets");
                    x.RangeFrom = ranges[i].first;
                    x.RangeTo = ranges[i].second;
                    x.Run(part);
                    ASSERT_TRUE(x.Saved) << kind.toStdString() << ": " << x.Failure.toStdString();
                    const ReadBack one = format == u"xls" ? readXls(part) : readHtml(part);
                    back.tables += one.tables;
                    back.problems += one.problems;
                }
            }
            ASSERT_FALSE(back.tables.isEmpty()) << kind.toStdString() << ": " << back.problems.join('\n').toStdString();
            const QStringList problems = check(back, pages);
            if (!problems.isEmpty() && qEnvironmentVariableIsSet("QEL_READBACK_DUMP"))
                for (const QStringList& row : back.tables.first().mid(0, 14))
                    std::cout << row.join(u'|').toStdString() << std::endl;
            EXPECT_TRUE(problems.isEmpty()) << kind.toStdString() << ", " << problems.size() << " problems:\n"
                                            << problems.join('\n').toStdString();
        }
    }

    void masterDetail(int longest);
    // Pages the large size must reach: past the page budget.
    int leastLargePages = 500;
    void cross(int rowCount, int columnCount, const QStringList& outputs);

    QTemporaryDir dir;
};

// Records of the list, group and master-detail styles: code, name (2 to 30
// characters), amount, note (0 to 30).
struct Records {
    TestDataSet ds{QStringLiteral("d")};
    Expected e;
    Records()
    {
        ds.addField(QStringLiteral("grp"));
        ds.addField(QStringLiteral("code"));
        ds.addField(QStringLiteral("name"));
        ds.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
        ds.addField(QStringLiteral("note"));
        ds.addField(QStringLiteral("gid"), QString(), rpt::QelFieldKind::Number);
        e.fields = {{u8("编号")}, {u8("名称")}, {u8("金额")}};
    }
    // `groups` of sizes 1 to `most`, the last of one record.
    void generate(Generator& g, int count, int most, const QString& ownerPrefix = QString(), int longest = 30)
    {
        int left = 0, group = 0;
        QString owner;
        for (int i = 0; i < count; ++i) {
            if (!ownerPrefix.isEmpty() && (left == 0 || i == count - 1)) {
                owner = ownerPrefix + QStringLiteral("%1").arg(++group, 4, 10, QLatin1Char('0'));
                e.owners << owner;
                left = g.between(1, most);
            }
            --left;
            Record rec;
            rec.key = QStringLiteral("D%1").arg(e.records.size() + 1, 6, 10, QLatin1Char('0'));
            rec.cents = g.amount();
            rec.values = {rec.key, g.name(2, longest), centsText(rec.cents), g.below(4) ? g.name(1, longest) : QString()};
            rec.owner = owner;
            add(rec, group);
        }
    }
    // The dataset again from the records, after they were changed.
    void reload()
    {
        ds.clearRecords();
        const QList<Record> all = e.records;
        e.records.clear();
        for (const Record& rec : all)
            add(rec, int(e.owners.indexOf(rec.owner)) + 1);
    }
    void add(const Record& rec, int group = 0)
    {
        e.records << rec;
        ds.append(QList<rpt::Variant>{rpt::Variant(rec.owner), rpt::Variant(rec.key), rpt::Variant(rec.values[1]),
                                      rpt::Variant(double(rec.cents) / 100), rpt::Variant(rec.values[3]),
                                      rpt::Variant(group)});
    }
};

// 39 records end with the last record carried on with the report foot.
TEST_F(ReadBackTest, ListStyle)
{
    for (const int count : large() ? QList<int>{14000} : QList<int>{39, 1000}) {
        SCOPED_TRACE(count);
        Generator g(71001);
        Records d;
        d.generate(g, count, 0);
        d.e.pageTotals = true;
        TQelReport r;
        layout(r, {90, 110, 150}, {2},
               {{u8("商品清单"), u8("<"), u8("<")},
                {u8("编号"), u8("名称"), u8("金额")},
                {QStringLiteral("'d.code"), QStringLiteral("'d.name"), QStringLiteral("'d.amount")},
                {u8("页计"), QString(), QStringLiteral("=sum(d, d.amount)")},
                {pageNumberFormula(), u8("<"), u8("<")},
                {u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")}});
        r.TwoPass = true;
        useListStyle(r, d.ds, {0, 1, 2, 3, 5});
        expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); });
    }
}

// A total whose cell has no display format prints with the decimals its
// values have, trailing zeros kept, in every output: each page's 页计 of its
// two records and the 合计 of all, in a plain cell and in a number cell;
// the .xls cell a text of those digits under the General format.
TEST_F(ReadBackTest, ATotalKeepsTheDecimalsItsValuesHave)
{
    leastLargePages = 1; // the case at its own size
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    const struct {
        QStringList amounts, pageTotals;
        QString total;
    } cases[] = {
        {{"1.05", "1.05", "7.90"}, {"2.10", "7.90"}, "10.00"},
        {{"1.1005", "1.0005"}, {"2.1010"}, "2.1010"},
        {{"12", "30", "0.5"}, {"42", "0.5"}, "42.5"},
        {{"123456789012.30", "-0.30"}, {"123456789012.00"}, "123456789012.00"},
        {{".50", "2"}, {"2.50"}, "2.50"},
        {{"1.50e1", "2"}, {"17.0"}, "17.0"},
    };
    for (const bool numberCell : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(((numberCell ? QStringLiteral("number cell, ") : QStringLiteral("plain cell, ")) + c.total).toStdString());
            TestDataSet ds{QStringLiteral("d")};
            ds.addField(QStringLiteral("code"));
            ds.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
            for (int i = 0; i < c.amounts.size(); ++i)
                ds.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("D%1").arg(i + 1)),
                                              rpt::Variant::writtenNumber(c.amounts.at(i))});
            TQelReport r;
            layout(r, {90, 150}, {1},
                   {{u8("清单"), u8("<")},
                    {u8("编号"), u8("金额")},
                    {QStringLiteral("'d.code"), QStringLiteral("'d.amount")},
                    {u8("页计"), QStringLiteral("=sum(d, d.amount)")},
                    {pageNumberFormula(), u8("<")},
                    {u8("合计"), QStringLiteral("=sum(d, d.amount)")}});
            if (numberCell)
                for (const int row : {3, 5}) {
                    TQelReportCell* cell = r.ChangeCellClass(1, row, TQELNumeric::StaticClass());
                    ASSERT_NE(cell, nullptr);
                    cell->SetMemo({QStringLiteral("=sum(d, d.amount)")});
                    cell->HAlign = 2;
                }
            r.TwoPass = true;
            useListStyle(r, ds, {0, 1, 2, 3, 5}).DtCount = 2;
            expectReadBack(r, [&](const ReadBack& out, int) {
                // The figure beside each label, in reading order.
                QStringList pageTotals, totals;
                for (const Table& t : out.tables)
                    for (QStringList row : t) {
                        for (QString& text : row)
                            text = text.trimmed();
                        const qsizetype at = std::max(row.indexOf(u8("页计")), row.indexOf(u8("合计")));
                        if (at < 0) continue;
                        QString figure;
                        for (qsizetype i = at + 1; i < row.size(); ++i)
                            if (!row.at(i).isEmpty()) figure = row.at(i);
                        (row.at(at) == u8("页计") ? pageTotals : totals) << figure;
                    }
                QStringList problems = out.problems;
                if (pageTotals != c.pageTotals)
                    problems << out.what + QStringLiteral(": 页计 ") + pageTotals.join(u' ') + QStringLiteral(", not ") +
                                    c.pageTotals.join(u' ');
                if (totals != QStringList{c.total})
                    problems << out.what + QStringLiteral(": 合计 ") + totals.join(u' ') + QStringLiteral(", not ") + c.total;
                return problems;
            });
            // The .xls cells of the totals: texts of their digits, General.
            const PythonRun py = runPython(QStringLiteral(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for r in range(s.nrows):
    labels = [v for v in s.row_values(r) if v in ('页计', '合计')]
    if not labels: continue
    cell = [s.cell(r, c) for c in range(s.ncols) if s.cell_value(r, c) not in ('页计', '合计', '')][-1]
    fmt = b.format_map[b.xf_list[cell.xf_index].format_key].format_str
    print(labels[0], cell.ctype, cell.value, fmt)
)"),
                                           {dir.filePath(QStringLiteral("report0.xls"))});
            ASSERT_TRUE(py.ok) << py.err.toStdString();
            QString expected;
            for (const QString& t : c.pageTotals)
                expected += u8("页计 1 %1 General\n").arg(t);
            expected += u8("合计 1 %1 General\n").arg(c.total);
            EXPECT_EQ(QString::fromUtf8(py.out), expected);
        }
}

// One sheet for all pages: 300 records over 8 pages, the last page's
// figure column widened by the 合计 below it. The columns of the sheet are
// planned over every page, so every page's titles head the same columns,
// each over its own figures, and the 合计 stands under its column.
TEST_F(ReadBackTest, OneSheetKeepsItsColumnsWhenALastPageWidens)
{
    leastLargePages = 1; // the case at its own size
    Generator g(92001);
    Records d;
    d.generate(g, 300, 0);
    d.e.fields = {{u8("编号")}, {u8("原样")}, {u8("无小数")}};
    d.e.amountField = 1;
    d.e.columnsKept = true;
    qint64 widest = 0;
    for (Record& rec : d.e.records) {
        // Cents that tell the two columns apart and round one way.
        if (rec.cents % 50 == 0) ++rec.cents;
        rec.values = {rec.key, centsText(rec.cents), QString::number(std::llround(double(rec.cents) / 100)), QString()};
        widest = std::max(widest, rec.cents);
    }
    d.reload();
    // The figure column as wide as its widest record, narrower than the
    // total.
    TQelReport probe;
    probe.NewTable(1, 1);
    const TQelReportCell* figure = probe.CellAt(0, 0);
    const int need = QelMeasurer().TextWidth(figure->GetFont(), centsText(widest)) + 2 * figure->Indent + 2;
    TQelReport r;
    layout(r, {90, need, 60, 60}, {1, 2},
           {{u8("编号"), u8("原样"), u8("无小数"), u8("<")},
            {QStringLiteral("'d.code"), QStringLiteral("'d.amount"), QStringLiteral("'d.amount"), u8("<")},
            {pageNumberFormula(), u8("<"), u8("<"), u8("<")},
            {u8("合计"), QStringLiteral("=sum(d, d.amount)"), QString(), u8("<")}});
    auto* whole = static_cast<TQELNumeric*>(r.Rows.at(1)->ChangeCellClass(2, TQELNumeric::StaticClass()));
    ASSERT_NE(whole, nullptr);
    whole->SetMemo({QStringLiteral("'d.amount")});
    whole->SetDisplayFormat(QStringLiteral("0"));
    whole->HAlign = 2;
    useListStyle(r, d.ds, {-1, 0, 1, 2, 3});
    r.TwoPass = true;
    expectReadBack(r, [&](const ReadBack& out, int pages) {
        QStringList problems = checkRecords(out, d.e, pages);
        if (pages < 8) problems << QStringLiteral("%1 pages, not 8").arg(pages);
        return problems;
    });
    // Only the last page was widened.
    const int pages = int(r.PreparedPages.size());
    ASSERT_GE(pages, 8);
    TQelReport first, last;
    ASSERT_TRUE(r.PreparedPages.load(0, first));
    ASSERT_TRUE(r.PreparedPages.load(pages - 1, last));
    EXPECT_EQ(first.Rows.at(0)->Cells.at(1)->CellWidth, need);
    EXPECT_GT(last.Rows.at(0)->Cells.at(1)->CellWidth, need);
}

// A list as wide as the paper: the 合计 of its figure column cannot widen
// the column, so it is drawn in a smaller font and the report prints whole;
// a column too narrow for its figures even at the least font size refuses
// the report, naming the page, the row and the figure.
TEST_F(ReadBackTest, AFigureShrinksBeforeTheReportIsRefused)
{
    leastLargePages = 1; // the case at its own size
    Generator g(92002);
    Records d;
    d.generate(g, 60, 0);
    qint64 widest = 0;
    for (const Record& rec : std::as_const(d.e.records))
        widest = std::max(widest, rec.cents);
    TQelReport probe;
    probe.NewTable(1, 1);
    const TQelReportCell* cell = probe.CellAt(0, 0);
    const int need = QelMeasurer().TextWidth(cell->GetFont(), centsText(widest)) + 2 * cell->Indent + 2;
    const int printable = probe.PageWidth - probe.MarginPixels[0] - probe.MarginPixels[2];
    const auto list = [&](TQelReport& r, int figureWidth) {
        layout(r, {90, printable - 90 - figureWidth, figureWidth}, {2},
               {{u8("编号"), u8("名称"), u8("金额")},
                {QStringLiteral("'d.code"), QStringLiteral("'d.name"), QStringLiteral("'d.amount")},
                {pageNumberFormula(), u8("<"), u8("<")},
                {u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")}});
        useListStyle(r, d.ds, {-1, 0, 1, 2, 3});
        r.TwoPass = true;
    };
    {
        TQelReport r;
        list(r, need);
        expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); });
        const int pages = int(r.PreparedPages.size());
        TQelReport last;
        ASSERT_TRUE(r.PreparedPages.load(pages - 1, last));
        const TQelReportCell* total = last.Rows.last()->Cells.last();
        EXPECT_EQ(total->CellWidth, need);
        EXPECT_EQ(total->TextMode, 1); // drawn smaller to fit
        EXPECT_LE(qint64(total->CellLeft) + total->CellWidth, last.PageWidth - last.MarginPixels[2]);
    }
    {
        TQelReport r;
        list(r, 40);
        r.Prepare();
        ASSERT_EQ(hooks.messages.size(), 1u);
        const Record& first = d.e.records.first();
        EXPECT_TRUE(hooks.messages.front().text.endsWith(
            u8("报表第1页第2行的数字%1缩小到6磅后仍超出纸张宽度，无法打印!").arg(norm(centsText(first.cents)))))
            << hooks.messages.front().text.toStdString();
        hooks.messages.clear();
    }
}

// The group style by "grp" over `ds`: the report head from row 0, the page
// head from 1, the group head 3, the detail 4, the group foot 6, the page
// foot 7, the report foot `rptFoot`.
void useGroupStyle(TQelReport& r, rpt::QelMemDataSet& ds, int rptFoot)
{
    useGroupStyleBands(r, ds, {0, 1, 3, 4, 6, 7, rptFoot});
}

// Groups of 1 to 12 records, the last group of one record; the detail is
// two rows (code, name, amount; the note below, merged over two columns).
void groupTemplate(TQelReport& r, rpt::QelMemDataSet& ds)
{
    ReadBackTest::layout(r, {90, 110, 150}, {2},
                         {{u8("分组清单"), u8("<"), u8("<")},
                          {u8("编号"), u8("名称"), u8("金额")},
                          {QString(), u8("备注"), u8("<")},
                          {QStringLiteral("'d.grp"), u8("<"), u8("<")},
                          {QStringLiteral("'d.code"), QStringLiteral("'d.name"), QStringLiteral("'d.amount")},
                          {QString(), QStringLiteral("'d.note"), u8("<")},
                          {u8("小计"), QString(), QStringLiteral("=sum(d, d.amount)")},
                          {u8("页计"), QString(), QStringLiteral("=sum(d, d.amount)")},
                          {ReadBackTest::pageNumberFormula(), u8("<"), u8("<")},
                          {u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")}});
    r.TwoPass = true;
    useGroupStyle(r, ds, 9);
}

void groupExpected(Expected& e)
{
    e.fields << Field{u8("备注"), 1};
    e.pageTotals = true;
    e.ownerTotals = true;
}

TEST_F(ReadBackTest, GroupStyle)
{
    Generator g(71002);
    Records d;
    d.generate(g, large() ? 9000 : 800, 12, QStringLiteral("G"));
    groupExpected(d.e);
    TQelReport r;
    groupTemplate(r, d.ds);
    expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); });
}

// Masters ("m") of the details of `d` ("dt") under `title`.
struct MasterDetailReport {
    Records d;
    rpt::QelMemDataSet master{QStringLiteral("m")};
    void generate(Generator& g, int count, int longest = 30)
    {
        d.ds.setName(QStringLiteral("dt"));
        d.generate(g, count, 45, QStringLiteral("B"), longest);
        d.e.ownerTotals = true;
        d.e.grandTotal = false;
        master.addField(QStringLiteral("id"), QString(), rpt::QelFieldKind::Number);
        master.addField(QStringLiteral("no"));
        master.addField(QStringLiteral("partner"));
        for (int i = 0; i < d.e.owners.size(); ++i)
            master.append(QList<rpt::Variant>{rpt::Variant(i + 1), rpt::Variant(d.e.owners[i]), rpt::Variant(g.name(2, 30))});
    }
    void page(TQelReport& r, const QString& title)
    {
        ReadBackTest::layout(r, {70, 90, 120}, {2},
                             {{title, u8("<"), u8("<")},
                              {u8("编号"), u8("名称"), u8("金额")},
                              {QStringLiteral("'m.no"), QStringLiteral("'m.partner"), u8("<")},
                              {QStringLiteral("'dt.code"), QStringLiteral("'dt.name"), QStringLiteral("'dt.amount")},
                              {u8("小计"), QString(), QStringLiteral("=sum(dt, dt.amount)")}});
        useMasterDetailStyle(r, master, d.ds, QStringLiteral("id"), QStringLiteral("gid"), {0, 1, 2, 3, 4, -1, -1});
    }
};

// Masters of 1 to 45 details, each on pages of its own, and the report's
// total; names of up to `longest` characters.
void ReadBackTest::masterDetail(int longest)
{
    Generator g(71003);
    MasterDetailReport md;
    md.generate(g, large() ? 10000 : 600, longest);
    Records& d = md.d;
    rpt::QelMemDataSet& master = md.master;
    TQelReport r;
    layout(r, {90, 110, 150}, {2},
           {{u8("单据清单"), u8("<"), u8("<")},
            {u8("编号"), u8("名称"), u8("金额")},
            {QStringLiteral("'m.no"), QStringLiteral("'m.partner"), u8("<")},
            {QStringLiteral("'dt.code"), QStringLiteral("'dt.name"), QStringLiteral("'dt.amount")},
            {u8("小计"), QString(), QStringLiteral("=sum(dt, dt.amount)")},
            {pageNumberFormula(), u8("<"), u8("<")},
            {u8("合计"), QString(), QStringLiteral("=sum(dt, dt.amount)")}});
    r.TwoPass = true;
    useMasterDetailStyle(r, master, d.ds, QStringLiteral("id"), QStringLiteral("gid"), {0, 1, 2, 3, 4, 5, 6});
    // The report footer sums every master's details.
    d.e.grandTotal = true;
    expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); });
}

// Names of one line.
TEST_F(ReadBackTest, MasterDetailStyle)
{
    masterDetail(6);
}

// Names wrapping to four lines: a tall record at a page break goes on to
// the next page.
TEST_F(ReadBackTest, MasterDetailStyleWrappedNames)
{
    masterDetail(30);
}

// A fixed form of one row a record, its cells written in the template, cut
// into pages by height; the total sums a dataset of the same amounts.
TEST_F(ReadBackTest, LabelStyle)
{
    Generator g(71004);
    Records d;
    d.generate(g, large() ? 12000 : 400, 0);
    d.e.pageNumbers = false;
    QList<QStringList> rows = {{u8("标签"), u8("<"), u8("<")}, {u8("编号"), u8("名称"), u8("金额")}};
    for (const Record& rec : std::as_const(d.e.records))
        rows << QStringList{rec.key, rec.values[1], rec.values[2]};
    rows << QStringList{u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")};
    TQelReport r;
    layout(r, {90, 110, 150}, {2}, rows);
    r.DataList().AddDataSet(QStringLiteral("d"), &d.ds);
    expectReadBack(r, [&](const ReadBack& out, int pages) {
        QStringList problems = checkRecords(out, d.e, pages);
        // Only the last page is calculated: the form's title is on it.
        return problems;
    });
}

// The same form with a note merged over three rows every 17 rows: where a
// page would end inside one, it ends before it, and the note prints once,
// whole, on the next page.
TEST_F(ReadBackTest, LabelStyleMergesCrossingPageEnds)
{
    leastLargePages = 100;
    Generator g(71005);
    Records d;
    d.generate(g, large() ? 3000 : 400, 0);
    d.e.pageNumbers = false;
    QList<QStringList> rows = {{u8("标签"), u8("<"), u8("<"), u8("<")}, {u8("编号"), u8("名称"), u8("金额"), u8("备注")}};
    for (const Record& rec : std::as_const(d.e.records))
        rows << QStringList{rec.key, rec.values[1], rec.values[2], QString()};
    rows << QStringList{u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)"), QString()};
    TQelReport r;
    layout(r, {90, 110, 150, 110}, {2}, rows);
    QStringList notes;
    for (int row = 2; row + 2 < r.Rows.size() - 1; row += 17) {
        TQelReportCell* note = r.MergeCells({r.CellAt(row, 3), r.CellAt(row + 1, 3), r.CellAt(row + 2, 3)});
        ASSERT_TRUE(note);
        notes << u8("合并块%1号").arg(notes.size() + 1);
        note->SetMemo({notes.last()});
    }
    r.RecalcLines();
    r.DataList().AddDataSet(QStringLiteral("d"), &d.ds);
    expectReadBack(r, [&](const ReadBack& out, int pages) {
        QStringList problems = checkRecords(out, d.e, pages);
        for (const QString& note : std::as_const(notes)) {
            int n = 0;
            for (const Table& t : out.tables)
                for (const QStringList& row : t)
                    for (const QString& c : row)
                        n += int(norm(c).count(note));
            if (n != 1) problems << QStringLiteral("%1: %2 is there %3 times").arg(out.what, note).arg(n);
        }
        return problems;
    });
}

// ---- the cross style

struct CrossData {
    QStringList rowNames, columnNames;
    QList<qint64> v, k;
    qint64 figure(int r, int c) const { return v[r] * 1000 + k[c]; }
    qint64 total(int c) const
    {
        qint64 sum = 0;
        for (int r = 0; r < v.size(); ++r)
            sum += figure(r, c);
        return sum;
    }
};

// A cross of row records "r" and column records "c" under 交叉表.
struct CrossReport {
    CrossData d;
    rpt::QelMemDataSet rowsDs{QStringLiteral("r")}, colsDs{QStringLiteral("c")};
    void generate(Generator& g, int rowCount, int columnCount)
    {
        rowsDs.addField(QStringLiteral("name"));
        rowsDs.addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
        colsDs.addField(QStringLiteral("name"));
        colsDs.addField(QStringLiteral("k"), QString(), rpt::QelFieldKind::Number);
        for (int i = 0; i < rowCount; ++i) {
            d.rowNames << g.name(2, 30);
            d.v << (g.below(40) == 0 ? g.between(100000000, 199999999) : g.between(10000000, 99999999));
            rowsDs.append(QList<rpt::Variant>{rpt::Variant(d.rowNames.last()), rpt::Variant(d.v.last())});
        }
        for (int j = 0; j < columnCount; ++j) {
            d.columnNames << g.name(2, 6);
            d.k << g.between(1, 999);
            colsDs.append(QList<rpt::Variant>{rpt::Variant(d.columnNames.last()), rpt::Variant(d.k.last())});
        }
    }
    void page(TQelReport& r)
    {
        ReadBackTest::layout(r, {120, 90}, {1},
                             {{u8("交叉表"), u8("<")},
                              {u8("名称"), QStringLiteral("'c.name")},
                              {QStringLiteral("'r.name"), QStringLiteral("=r.v*1000+c.k")},
                              {u8("合计"), QStringLiteral("=sum(r, r.v)*1000+c.k*%1").arg(d.rowNames.size())}});
        useCrossStyle(r, rowsDs, colsDs, 0, 1, 2, 3, QStringLiteral("2:2,4:2"));
    }
};


// Every figure once, in its row title's row and its heading's column; a
// 合计 row of the column sums. Exported (`whole`), the cross is one table:
// each row title once.
QStringList checkCross(const ReadBack& out, const CrossData& d, bool whole)
{
    QStringList problems = out.problems;
    QHash<QString, int> rowOf, columnOf;
    for (int i = 0; i < d.rowNames.size(); ++i)
        rowOf.insert(norm(d.rowNames[i]), i);
    for (int i = 0; i < d.columnNames.size(); ++i)
        columnOf.insert(norm(d.columnNames[i]), i);
    QHash<qint64, int> seen; // r * columns + c
    QList<int> titles(d.rowNames.size(), 0), totals(d.columnNames.size(), 0);
    const auto problem = [&](const QString& what) {
        if (problems.size() < 40) problems << what;
    };
    const QList<Table> tables = sideBySide(out.tables, u8("名称"));
    for (int t = 0; t < tables.size(); ++t) {
        QHash<int, int> headings; // cell index -> column record
        for (int row = 0; row < tables[t].size(); ++row) {
            QStringList cells = tables[t][row];
            for (QString& c : cells)
                c = norm(c);
            const QString where = QStringLiteral("%1 %2, row %3").arg(out.what).arg(t + 1).arg(row + 1);
            QHash<int, int> found;
            for (int i = 0; i < cells.size(); ++i)
                if (columnOf.contains(cells[i])) found.insert(i, columnOf.value(cells[i]));
            if (!found.isEmpty()) {
                headings = found;
                continue;
            }
            int r = -1;
            bool total = false;
            for (const QString& c : std::as_const(cells)) {
                if (rowOf.contains(c)) {
                    r = rowOf.value(c);
                    break;
                }
                if (c == u8("合计")) {
                    total = true;
                    break;
                }
            }
            if (r < 0 && !total) continue;
            if (r >= 0) ++titles[r];
            for (auto it = headings.cbegin(); it != headings.cend(); ++it) {
                const int c = it.value();
                const QString got = cells.value(it.key());
                const QString want = QString::number(total ? d.total(c) : d.figure(r, c));
                if (total) ++totals[c];
                else ++seen[qint64(r) * d.columnNames.size() + c];
                if (got != want)
                    problem(where + QStringLiteral(": %1 × %2 reads \"%3\", not %4")
                                        .arg(total ? u8("合计") : d.rowNames[r], d.columnNames[c], got, want));
            }
        }
    }
    for (int r = 0; r < d.rowNames.size(); ++r) {
        for (int c = 0; c < d.columnNames.size(); ++c)
            if (const int n = seen.value(qint64(r) * d.columnNames.size() + c); n != 1)
                problem(QStringLiteral("%1 × %2 read %3 times").arg(d.rowNames[r], d.columnNames[c]).arg(n));
        if (whole && titles[r] != 1) problem(QStringLiteral("row title %1 %2 times").arg(d.rowNames[r]).arg(titles[r]));
    }
    for (int c = 0; c < d.columnNames.size(); ++c) {
        // The figures expected add up to the total expected, exactly.
        QStringList figures;
        for (int r = 0; r < d.rowNames.size(); ++r)
            figures << QString::number(d.figure(r, c));
        if (exactDecimalSum(figures) != QString::number(d.total(c))) problem(QStringLiteral("total of %1 inexact").arg(c));
        if (totals[c] != 1) problem(QStringLiteral("total of %1 read %2 times").arg(d.columnNames[c]).arg(totals[c]));
    }
    return problems;
}

// Row titles of 2 to 30 characters in a column 120 wide, headings of 2 to
// 6 in columns 90 wide; figures r.v * 1000 + c.k of 11 and 12 digits.
void ReadBackTest::cross(int rowCount, int columnCount, const QStringList& outputs)
{
    Generator g(71005 + quint32(columnCount));
    CrossReport c;
    c.generate(g, rowCount, columnCount);
    TQelReport r;
    c.page(r);
    expectReadBack(
        r, [&](const ReadBack& out, int) { return checkCross(out, c.d, out.what != u"PDF"); }, outputs);
}

const QStringList pdfOnly{QStringLiteral("pdf")}, exports{QStringLiteral("xls"), QStringLiteral("html")};

TEST_F(ReadBackTest, CrossThreeColumnsPdf)
{
    cross(large() ? 11000 : 60, 3, pdfOnly);
}

TEST_F(ReadBackTest, CrossEightyColumnsPdf)
{
    cross(large() ? 600 : 120, 80, pdfOnly);
}

// Exported as one table: a column that a later page widened keeps its
// figures, and side pages stand beside their rows.
TEST_F(ReadBackTest, CrossThreeColumnsExported)
{
    cross(large() ? 11000 : 60, 3, exports);
}

TEST_F(ReadBackTest, CrossEightyColumnsExported)
{
    cross(large() ? 600 : 120, 80, exports);
}

// The group template over the fixture's records, its title over the
// columns given; its report foot (row 8 on) the rows given.
QList<QStringList> fixtureGroupRows(int columns, const QList<QStringList>& foot)
{
    QStringList title{u8("分组清单")};
    while (title.size() < columns)
        title << u8("<");
    return QList<QStringList>{title,
                              {u8("编号"), u8("名称"), u8("金额")},
                              {QString(), u8("备注")},
                              {QStringLiteral("'d.grp"), u8("<"), u8("<")},
                              {QStringLiteral("'d.code"), QStringLiteral("'d.name"), QStringLiteral("'d.amount")},
                              {QString(), QStringLiteral("'d.note")},
                              {u8("小计"), QString(), QStringLiteral("=sum(d, d.amount)")},
                              {QString()}} +
           foot;
}

// 30 records of five groups, the last starting a group of its own; names
// and notes wrapping to 1 to 4 lines; the detail two rows (code, name,
// amount; the note below).
TEST_F(ReadBackTest, GroupWrappedLastRecordNewGroup)
{
    leastLargePages = 1; // a fixture of its own size
    const QString csv = fixtureText("group-wrapped-last-record-new-group.csv");
    ASSERT_FALSE(csv.isEmpty());
    Records d;
    QStringList lines = csv.split(u'\n', Qt::SkipEmptyParts);
    lines.removeFirst();
    for (const QString& line : std::as_const(lines)) {
        const QStringList f = line.split(u',');
        ASSERT_EQ(f.size(), 5) << line.toStdString();
        if (d.e.owners.isEmpty() || d.e.owners.last() != f[0]) d.e.owners << f[0];
        Record rec;
        rec.key = f[1];
        rec.cents = qint64(std::llround(f[3].toDouble() * 100));
        ASSERT_EQ(centsText(rec.cents), f[3]);
        rec.values = {f[1], f[2], f[3], f[4]};
        rec.owner = f[0];
        d.e.records << rec;
        d.ds.append(QList<rpt::Variant>{rpt::Variant(f[0]), rpt::Variant(f[1]), rpt::Variant(f[2]),
                                        rpt::Variant(f[3].toDouble()), rpt::Variant(f[4]), rpt::Variant(0)});
    }
    d.e.fields << Field{u8("备注"), 1};
    d.e.ownerTotals = true;
    d.e.pageNumbers = false;
    // The 30 amounts add up to 16 significant digits: shown exactly.
    TQelReport r;
    layout(r, {90, 200, 170, 150, 40}, {2},
           fixtureGroupRows(5, {{u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")}}));
    useGroupStyle(r, d.ds, 8);
    expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); });
}

// ---- template options that change the layout

// Pages `columns` side by side (报表栏数): A4, landscape for three.
void sideBySidePaper(TQelReport& r, int columns)
{
    if (columns >= 3) r.SetPaper(9, 2970, 2100, 1, 0);
    r.Columns = columns;
}

const QList<int> narrowColumns{70, 90, 120};

// The list of `d` under `title`: a 页计 each page, 合计 at the end.
void listPage(TQelReport& r, Records& d, const QString& title, bool pageTotals = true)
{
    ReadBackTest::layout(r, narrowColumns, {2},
                         {{title, u8("<"), u8("<")},
                          {u8("编号"), u8("名称"), u8("金额")},
                          {QStringLiteral("'d.code"), QStringLiteral("'d.name"), QStringLiteral("'d.amount")},
                          pageTotals ? QStringList{u8("页计"), QString(), QStringLiteral("=sum(d, d.amount)")}
                                     : QStringList{u8("页尾"), QString(), QString()},
                          {u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")}});
    useListStyle(r, d.ds);
    d.e.pageTotals = pageTotals;
}

// The groups of `d` under `title`, one row a record.
void groupPage(TQelReport& r, Records& d, const QString& title)
{
    ReadBackTest::layout(r, narrowColumns, {2},
                         {{title, u8("<"), u8("<")},
                          {u8("编号"), u8("名称"), u8("金额")},
                          {QStringLiteral("'d.grp"), u8("<"), u8("<")},
                          {QStringLiteral("'d.code"), QStringLiteral("'d.name"), QStringLiteral("'d.amount")},
                          {u8("小计"), QString(), QStringLiteral("=sum(d, d.amount)")},
                          {u8("页计"), QString(), QStringLiteral("=sum(d, d.amount)")},
                          {u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")}});
    useGroupStyleBands(r, d.ds, {0, 1, 2, 3, 4, 5, 6});
    d.e.pageTotals = true;
    d.e.ownerTotals = true;
}


// The records of `d` written into the template, a row each, under `title`.
void labelPage(TQelReport& r, Records& d, const QString& title)
{
    QList<QStringList> rows = {{title, u8("<"), u8("<")}, {u8("编号"), u8("名称"), u8("金额")}};
    for (const Record& rec : std::as_const(d.e.records))
        rows << QStringList{rec.key, rec.values[1], rec.values[2]};
    rows << QStringList{u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")};
    ReadBackTest::layout(r, narrowColumns, {2}, rows);
    r.DataList().AddDataSet(QStringLiteral("d"), &d.ds);
    d.e.pageNumbers = false;
}


// The sheet column's name: A, B, .. Z, AA, ..
QString columnName(int c)
{
    QString name;
    for (++c; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Exported pages side by side keep the sheet columns of the first: every
// text of a field (`fieldOf`, by its compared text) in at most `lanes`
// columns over all pages and sheets, and no column holding two fields.
QStringList checkLanesKept(const ReadBack& out, const QHash<QString, int>& fieldOf, const QStringList& fieldNames,
                           int lanes)
{
    QStringList problems;
    std::map<int, std::map<int, QString>> columnsOf; // field -> column -> where first seen
    QHash<int, int> fieldAt;                          // column -> field
    for (int t = 0; t < out.tables.size(); ++t)
        for (int row = 0; row < out.tables[t].size(); ++row)
            for (int c = 0; c < out.tables[t][row].size(); ++c) {
                const int f = fieldOf.value(norm(out.tables[t][row][c]), -1);
                if (f < 0) continue;
                const QString where = QStringLiteral("%1 sheet %2 row %3").arg(out.what).arg(t + 1).arg(row + 1);
                columnsOf[f].emplace(c, where);
                const auto at = fieldAt.constFind(c);
                if (at == fieldAt.cend())
                    fieldAt.insert(c, f);
                else if (at.value() != f && problems.size() < 20)
                    problems << QStringLiteral("%1: column %2 holds %3 and %4")
                                    .arg(where, columnName(c), fieldNames.value(at.value()), fieldNames.value(f));
            }
    for (const auto& [f, columns] : columnsOf) {
        if (int(columns.size()) <= lanes) continue;
        QStringList seen;
        for (const auto& [c, where] : columns)
            seen << columnName(c) + QStringLiteral(" (") + where + QLatin1Char(')');
        problems << QStringLiteral("%1 in %2 columns for %3 lanes: %4")
                        .arg(fieldNames.value(f))
                        .arg(columns.size())
                        .arg(lanes)
                        .arg(seen.join(QStringLiteral(", ")));
    }
    return problems;
}

// The fields of the records by their texts: key, name, amount.
QHash<QString, int> recordFields(const Expected& e)
{
    QHash<QString, int> fields;
    for (const Record& rec : e.records)
        for (int f = 0; f < 3 && f < rec.values.size(); ++f)
            if (!norm(rec.values[f]).isEmpty()) fields.insert(norm(rec.values[f]), f);
    for (int f = 0; f < e.fields.size(); ++f)
        fields.insert(norm(e.fields[f].title), f);
    return fields;
}

QStringList fieldTitles(const Expected& e)
{
    QStringList titles;
    for (const Field& f : e.fields)
        titles << f.title;
    return titles;
}

// Every style with its pages 1 to 3 side by side: each value read back once
// in its own page's lane, and exported, on one sheet and on a sheet a page,
// each field in the same sheet columns on every page however far a page's
// figures widened its lanes; a cross too wide for three is refused, naming
// the option and the widths.
TEST_F(ReadBackTest, ColumnsSideBySide)
{
    leastLargePages = 1;
    const int count = large() ? 3000 : 150;
    for (const int columns : {1, 2, 3}) {
        // Each record once in its lane; exported, each field in the sheet
        // columns of the first page's lanes.
        const auto checkLanes = [&](const ReadBack& out, const Expected& e, int pages) {
            QStringList problems = checkRecords(out, e, pages);
            if (out.what != u"PDF") problems += checkLanesKept(out, recordFields(e), fieldTitles(e), columns);
            return problems;
        };
        // A report of `count` records, groups of up to `most` named by
        // `owner` (none for 0), put on its page by `page`.
        const auto records = [&](const char* what, quint32 seed, int most, const char* owner,
                                 const std::function<void(TQelReport&, Records&)>& page) {
            SCOPED_TRACE(QStringLiteral("%1, %2 columns").arg(QLatin1String(what)).arg(columns).toStdString());
            Generator g(seed);
            Records d;
            d.generate(g, count, most, QString::fromLatin1(owner));
            TQelReport r;
            sideBySidePaper(r, columns);
            page(r, d);
            d.e.pageNumbers = false;
            d.e.totalEachPage = columns == 1;
            // A form's later pages have no header to tell where a page
            // begins on one sheet: a sheet a page.
            const bool form = !r.Style || &r.Style->ClassType() == &TQELStyleLabel::StaticClass();
            QStringList outputs{QStringLiteral("pdf"), QStringLiteral("xls-sheets"), QStringLiteral("html-sheets")};
            if (columns == 1 || !form) outputs << QStringLiteral("xls") << QStringLiteral("html");
            expectReadBack(r, [&](const ReadBack& out, int pages) { return checkLanes(out, d.e, pages); }, outputs);
        };
        records("list", 78001, 0, "", [](TQelReport& r, Records& d) { listPage(r, d, u8("商品清单")); });
        records("group", 78002, 12, "G", [](TQelReport& r, Records& d) { groupPage(r, d, u8("分组清单")); });
        records("label", 78004, 0, "", [](TQelReport& r, Records& d) { labelPage(r, d, u8("标签")); });
        {
            SCOPED_TRACE(QStringLiteral("master-detail, %1 columns").arg(columns).toStdString());
            Generator g(78003);
            MasterDetailReport md;
            md.generate(g, count);
            md.d.e.pageNumbers = false;
            TQelReport r;
            sideBySidePaper(r, columns);
            md.page(r, u8("单据清单"));
            expectReadBack(r, [&](const ReadBack& out, int pages) { return checkLanes(out, md.d.e, pages); },
                           {QStringLiteral("pdf"), QStringLiteral("xls"), QStringLiteral("html"),
                            QStringLiteral("xls-sheets"), QStringLiteral("html-sheets")});
        }
        {
            SCOPED_TRACE(QStringLiteral("cross, %1 columns").arg(columns).toStdString());
            Generator g(78005);
            CrossReport c;
            c.generate(g, large() ? 3000 : 60, 3);
            TQelReport r;
            // Crosses of about 450 pixels: two beside each other on
            // landscape paper.
            sideBySidePaper(r, columns);
            if (columns == 2) r.SetPaper(9, 2970, 2100, 1, 0);
            c.page(r);
            if (columns == 3) {
                // Three are wider than the paper.
                r.Prepare();
                ASSERT_EQ(hooks.messages.size(), 1u);
                EXPECT_TRUE(hooks.messages.front().text.contains(u8("报表栏数为3：第1至3页并排后宽")))
                    << hooks.messages.front().text.toStdString();
                hooks.messages.clear();
                continue;
            }
            QHash<QString, int> fieldOf;
            QStringList names{u8("行标题")};
            for (int i = 0; i < c.d.rowNames.size(); ++i)
                fieldOf.insert(norm(c.d.rowNames[i]), 0);
            for (int j = 0; j < c.d.columnNames.size(); ++j) {
                names << c.d.columnNames[j];
                fieldOf.insert(norm(c.d.columnNames[j]), j + 1);
                fieldOf.insert(QString::number(c.d.total(j)), j + 1);
                for (int i = 0; i < c.d.rowNames.size(); ++i)
                    fieldOf.insert(QString::number(c.d.figure(i, j)), j + 1);
            }
            expectReadBack(
                r,
                [&](const ReadBack& out, int) {
                    QStringList problems = checkCross(out, c.d, out.what != u"PDF");
                    if (out.what != u"PDF") problems += checkLanesKept(out, fieldOf, names, columns);
                    return problems;
                },
                {QStringLiteral("pdf"), QStringLiteral("xls"), QStringLiteral("html"), QStringLiteral("xls-sheets"),
                 QStringLiteral("html-sheets")});
        }
    }
}

// Two lanes whose figure column the last page's 合计 widens: exported, the
// figures of both lanes stay in the first page's columns, and the column
// under the 合计 is as wide as the widest page needs it.
TEST_F(ReadBackTest, LanesWidenWhereALaterPageNeeds)
{
    leastLargePages = 1;
    Generator g(92002);
    Records d;
    d.generate(g, 200, 0);
    d.e.fields = {{u8("编号")}, {u8("金额")}};
    d.e.amountField = 1;
    d.e.pageNumbers = false;
    d.e.totalEachPage = false;
    qint64 widest = 0, sum = 0;
    for (Record& rec : d.e.records) {
        rec.values = {rec.key, centsText(rec.cents), QString(), QString()};
        widest = std::max(widest, rec.cents);
        sum += rec.cents;
    }
    d.reload();
    TQelReport probe;
    probe.NewTable(1, 1);
    const TQelReportCell* figure = probe.CellAt(0, 0);
    const auto needOf = [&](qint64 cents) {
        return QelMeasurer().TextWidth(figure->GetFont(), centsText(cents)) + 2 * figure->Indent + 2;
    };
    const int need = needOf(widest), needTotal = needOf(sum);
    ASSERT_GT(needTotal, need);
    TQelReport r;
    layout(r, {90, need}, {1},
           {{u8("编号"), u8("金额")},
            {QStringLiteral("'d.code"), QStringLiteral("'d.amount")},
            {u8("合计"), QStringLiteral("=sum(d, d.amount)")}});
    useListStyle(r, d.ds, {-1, 0, 1, -1, 2});
    r.Columns = 2;
    const QStringList fields{u8("编号"), u8("金额")};
    expectReadBack(
        r,
        [&](const ReadBack& out, int pages) {
            QStringList problems = checkRecords(out, d.e, pages);
            if (out.what != u"PDF") problems += checkLanesKept(out, recordFields(d.e), fields, 2);
            if (pages < 3) problems << QStringLiteral("%1 pages, not 3 or more").arg(pages);
            return problems;
        },
        {QStringLiteral("pdf"), QStringLiteral("xls"), QStringLiteral("html"), QStringLiteral("xls-sheets")});
    // The planned column under the 合计 holds its figure.
    const QString file = dir.filePath(QStringLiteral("widths.xls"));
    TQELExportXls x(&r);
    x.OpenWhenDone = false;
    x.ShowMessages = false;
    x.Run(file);
    ASSERT_TRUE(x.Saved) << x.Failure.toStdString();
    const ReadBack back = readXls(file);
    ASSERT_EQ(back.tables.size(), 1);
    int totalColumn = -1;
    for (const QStringList& row : back.tables.first())
        if (const qsizetype c = row.indexOf(u8("合计")); c >= 0) {
            EXPECT_EQ(norm(row.value(c + 1)), norm(centsText(sum)));
            totalColumn = int(c) + 1;
        }
    ASSERT_GE(totalColumn, 0);
    ASSERT_LT(size_t(totalColumn), x.Columns.size());
    EXPECT_GE(x.Columns[size_t(totalColumn)].second - x.Columns[size_t(totalColumn)].first, needTotal);
}

// The output of a report followed by a sub-page: the part before the row
// holding `title` (the sub-page's report head) and the part from it.
std::pair<ReadBack, ReadBack> splitAt(const ReadBack& out, const QString& title)
{
    std::pair<ReadBack, ReadBack> parts{out, out};
    parts.first.tables.clear();
    parts.second.tables.clear();
    bool found = false;
    for (const Table& t : out.tables) {
        int at = found ? 0 : -1;
        for (int row = 0; row < t.size() && at < 0; ++row)
            for (const QString& c : t[row])
                if (norm(c) == title) at = row;
        if (at < 0) {
            parts.first.tables << t;
            continue;
        }
        if (!found && at > 0) parts.first.tables << t.mid(0, at);
        parts.second.tables << t.mid(at);
        found = true;
    }
    if (!found) parts.second.problems << QStringLiteral("no ") + title;
    return parts;
}

const QStringList subPageOutputs{QStringLiteral("pdf"), QStringLiteral("xls"), QStringLiteral("html"),
                                 QStringLiteral("xls-sheets"), QStringLiteral("html-ranges")};

// A sub-page's report is prepared as page 1's: a cross on a sub-page gets
// its side pages and widened columns; the export places every page of
// both through one plan.
TEST_F(ReadBackTest, SubPageOfEveryStyle)
{
    leastLargePages = 1;
    const int count = large() ? 3000 : 120;
    enum Kind { List, Group, MasterDetailKind, Label };
    for (const Kind kind : {List, Group, MasterDetailKind, Label}) {
        SCOPED_TRACE(int(kind));
        Generator g(78010 + quint32(kind));
        CrossReport c;
        c.generate(g, 30, 3);
        TQelReport r;
        c.page(r);
        auto* sub = new TQelPage;
        r.AddPage(sub);
        sub->SetPageName(QStringLiteral("sub"));
        Records d;
        MasterDetailReport md;
        Expected* e = &d.e;
        const QString title = u8("第二张报表");
        switch (kind) {
        case List:
            d.generate(g, count, 0);
            listPage(*sub, d, title);
            break;
        case Group:
            d.generate(g, count, 12, QStringLiteral("G"));
            groupPage(*sub, d, title);
            break;
        case MasterDetailKind:
            md.generate(g, count);
            md.page(*sub, title);
            e = &md.d.e;
            break;
        case Label:
            d.generate(g, count, 0);
            labelPage(*sub, d, title);
            break;
        }
        e->pageNumbers = false;
        e->totalEachPage = false;
        // A form's later pages have no header: the columns of a range
        // that begins there are told by the range before.
        QStringList outputs = subPageOutputs;
        if (kind == Label) outputs.removeAll(QStringLiteral("html-ranges"));
        expectReadBack(
            r,
            [&](const ReadBack& out, int pages) {
                const auto [first, second] = splitAt(out, title);
                return checkCross(first, c.d, out.what != u"PDF") + checkRecords(second, *e, pages);
            },
            outputs);
    }
    // A cross of 80 column records on a sub-page, after a list.
    for (const int columns : {3, 80}) {
        SCOPED_TRACE(columns);
        Generator g(78020);
        Records d;
        d.generate(g, count, 0);
        TQelReport r;
        listPage(r, d, u8("商品清单"));
        auto* sub = new TQelPage;
        r.AddPage(sub);
        sub->SetPageName(QStringLiteral("sub"));
        CrossReport c;
        c.generate(g, large() ? 600 : 40, columns);
        c.page(*sub);
        d.e.pageNumbers = false;
        d.e.totalEachPage = false;
        expectReadBack(
            r,
            [&](const ReadBack& out, int pages) {
                const auto [first, second] = splitAt(out, u8("交叉表"));
                return checkRecords(first, d.e, pages) + checkCross(second, c.d, out.what != u"PDF");
            },
            subPageOutputs);
    }
}

// A sheet per page and the pages exported in two ranges.
TEST_F(ReadBackTest, SheetPerPageAndPageRanges)
{
    leastLargePages = 1;
    const QStringList outputs{QStringLiteral("xls-sheets"), QStringLiteral("html-sheets"),
                              QStringLiteral("xls-ranges"), QStringLiteral("html-ranges")};
    {
        Generator g(78030);
        Records d;
        d.generate(g, large() ? 5000 : 300, 12, QStringLiteral("G"));
        groupExpected(d.e);
        TQelReport r;
        groupTemplate(r, d.ds);
        expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); }, outputs);
    }
    for (const int columns : {3, 80}) {
        Generator g(78031);
        CrossReport c;
        c.generate(g, large() ? 600 : 60, columns);
        TQelReport r;
        c.page(r);
        expectReadBack(
            r, [&](const ReadBack& out, int) { return checkCross(out, c.d, true); }, outputs);
    }
}

// The text of every 名称 column, page after page, holds `text` once.
QStringList checkCarried(const ReadBack& out, const QString& text)
{
    QString all;
    int column = -1;
    for (const Table& t : sideBySide(out.tables, u8("编号"))) {
        for (const QStringList& row : t) {
            const auto named = std::find_if(row.begin(), row.end(), [](const QString& c) { return norm(c) == u8("名称"); });
            if (named != row.end()) {
                column = int(named - row.begin());
                continue;
            }
            if (column >= 0) all += norm(row.value(column));
        }
    }
    const int n = int(all.count(norm(text)));
    if (n == 1) return {};
    return {QStringLiteral("%1: the text of %2 characters is there %3 times").arg(out.what).arg(text.size()).arg(n)};
}

// A name of 1,200 characters.
QString tallName(Generator& g)
{
    QString text;
    while (text.size() < 1200)
        text += g.name(30, 30);
    return text;
}

// A record put before record `at` (from 0; the count: after the last) with
// the name or note given.
void addTallRecord(Records& d, Generator& g, int at, const QString& name, const QString& note = QString())
{
    Record rec;
    rec.key = QStringLiteral("T%1").arg(at);
    rec.cents = g.amount();
    rec.values = {rec.key, name.isEmpty() ? g.name(2, 6) : name, centsText(rec.cents), note};
    rec.owner = d.e.records[std::min(at, int(d.e.records.size()) - 1)].owner;
    rec.carried = !name.isEmpty();
    d.e.records.insert(at, rec);
    d.reload();
}

// Rows taller than a page: the label style's last data row of 1,200
// characters goes on over pages line by line and 合计 prints after it; a
// list record's name of 1,200 characters goes on the same way; the group
// style refuses a record whose note no page holds, naming it.
TEST_F(ReadBackTest, RowsTallerThanAPage)
{
    leastLargePages = 1;
    {
        SCOPED_TRACE("label");
        Generator g(78040);
        Records d;
        d.generate(g, 520, 0);
        const QString tall = tallName(g);
        d.e.records.last().values[1] = tall;
        d.e.records.last().carried = true;
        TQelReport r;
        labelPage(r, d, u8("标签"));
        expectReadBack(r, [&](const ReadBack& out, int pages) {
            return checkRecords(out, d.e, pages) + checkCarried(out, tall);
        });
    }
    // In the middle and as the last record: a page that holds only the
    // rest of a name totals none, and 合计 follows the rest.
    for (const int at : {50, 100}) {
        SCOPED_TRACE(at);
        Generator g(78041);
        Records d;
        d.generate(g, 100, 0);
        const QString tall = tallName(g);
        addTallRecord(d, g, at, tall);
        TQelReport r;
        listPage(r, d, u8("商品清单"));
        d.e.pageNumbers = false;
        expectReadBack(r, [&](const ReadBack& out, int pages) {
            return checkRecords(out, d.e, pages) + checkCarried(out, tall);
        });
    }
    {
        SCOPED_TRACE("group");
        Generator g(78042);
        Records d;
        d.generate(g, 100, 12, QStringLiteral("G"));
        addTallRecord(d, g, 60, QString(), tallName(g));
        TQelReport r;
        groupTemplate(r, d.ds);
        r.Prepare();
        ASSERT_EQ(hooks.messages.size(), 1u);
        EXPECT_TRUE(hooks.messages.front().text.contains(u8("第61条明细记录超出纸张高度")))
            << hooks.messages.front().text.toStdString();
        hooks.messages.clear();
    }
}

// A page footer that shows the page's last note (up to four lines) closes
// its page earlier, in the group, list and master-detail styles; the
// records go on on the next.
TEST_F(ReadBackTest, PageFootersGrownByTheirValues)
{
    leastLargePages = 1;
    Generator g(78050);
    Records d;
    d.generate(g, large() ? 5000 : 400, 12, QStringLiteral("G"));
    groupExpected(d.e);
    TQelReport r;
    groupTemplate(r, d.ds);
    r.CellAt(7, 1)->SetMemo({QStringLiteral("'d.note")});
    expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); });
    {
        SCOPED_TRACE("list");
        Generator gl(78051);
        Records dl;
        dl.generate(gl, large() ? 5000 : 400, 0);
        TQelReport l;
        listPage(l, dl, u8("商品清单"));
        l.CellAt(3, 1)->SetMemo({QStringLiteral("'d.note")});
        dl.e.pageNumbers = false;
        expectReadBack(l, [&](const ReadBack& out, int pages) { return checkRecords(out, dl.e, pages); });
    }
    {
        SCOPED_TRACE("master-detail");
        Generator gm(78052);
        MasterDetailReport md;
        md.generate(gm, large() ? 5000 : 400, 30);
        TQelReport m;
        layout(m, {90, 110, 150}, {2},
               {{u8("单据清单"), u8("<"), u8("<")},
                {u8("编号"), u8("名称"), u8("金额")},
                {QStringLiteral("'m.no"), QStringLiteral("'m.partner"), u8("<")},
                {QStringLiteral("'dt.code"), QStringLiteral("'dt.name"), QStringLiteral("'dt.amount")},
                {u8("小计"), QString(), QStringLiteral("=sum(dt, dt.amount)")},
                {u8("页尾"), QStringLiteral("=dt.note + ' ' + dt.note + ' ' + dt.note + ' ' + dt.note"), u8("<")}});
        useMasterDetailStyle(m, md.master, md.d.ds, QStringLiteral("id"), QStringLiteral("gid"), {0, 1, 2, 3, 4, 5, -1});
        md.d.e.pageNumbers = false;
        expectReadBack(m, [&](const ReadBack& out, int pages) { return checkRecords(out, md.d.e, pages); });
    }
}

// A page footer showing the note of the page's last record, grown by the
// first record of a page: the record prints and the page closes after it
// when no other fits; under a tall report header on page 1 it goes to page
// 2 instead. A note whose footer no page holds with its record is refused,
// naming the record.
TEST_F(ReadBackTest, PageFootersGrownByTheFirstRecord)
{
    leastLargePages = 1;
    enum Kind { List, Group, MasterDetailKind };
    const auto longText = [](Generator& g, int chars) {
        QString text;
        while (text.size() < chars)
            text += g.name(30, 30);
        text.truncate(chars);
        if (text.back().isHighSurrogate()) text.chop(1);
        return text;
    };
    // The note lengths that fit a page with the page footer in each
    // template (a footer cell of 90, 110 and 260 pixels), but not page 1
    // under its report header.
    const std::map<Kind, int> fits{{List, 300}, {Group, 250}, {MasterDetailKind, 900}};
    for (const Kind kind : {List, Group, MasterDetailKind}) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(kind)).arg(refused).toStdString());
            Generator g(78060 + quint32(kind));
            MasterDetailReport md;
            Records& d = md.d;
            TQelReport r;
            const int count = 150;
            if (kind == MasterDetailKind)
                md.generate(g, count, 12);
            else
                d.generate(g, count, 12, kind == Group ? QStringLiteral("G") : QString(), 12);
            // The first record, two after each other, the last; refused:
            // the last, whose footer no page holds.
            const QList<int> at = refused ? QList<int>{count - 1} : QList<int>{0, 40, 41, 90, count - 1};
            for (const int i : at)
                d.e.records[i].values[3] = longText(g, refused ? 3000 : fits.at(kind));
            d.reload();
            const QString title = longText(g, 200);
            switch (kind) {
            case List:
                listPage(r, d, title);
                r.CellAt(3, 1)->SetMemo({QStringLiteral("'d.note")});
                d.e.pageNumbers = false;
                break;
            case Group:
                groupExpected(d.e);
                groupTemplate(r, d.ds);
                r.CellAt(0, 0)->SetMemo({title});
                r.CellAt(7, 1)->SetMemo({QStringLiteral("'d.note")});
                r.RecalcLines();
                break;
            case MasterDetailKind:
                layout(r, {90, 110, 150}, {2},
                       {{title, u8("<"), u8("<")},
                        {u8("编号"), u8("名称"), u8("金额")},
                        {QStringLiteral("'m.no"), QStringLiteral("'m.partner"), u8("<")},
                        {QStringLiteral("'dt.code"), QStringLiteral("'dt.name"), QStringLiteral("'dt.amount")},
                        {u8("小计"), QString(), QStringLiteral("=sum(dt, dt.amount)")},
                        {u8("页尾"), QStringLiteral("'dt.note"), u8("<")}});
                useMasterDetailStyle(r, md.master, d.ds, QStringLiteral("id"), QStringLiteral("gid"),
                                     {0, 1, 2, 3, 4, 5, -1});
                d.e.pageNumbers = false;
                break;
            }
            if (refused) {
                r.Prepare();
                ASSERT_EQ(hooks.messages.size(), 1u);
                const QString said = hooks.messages.front().text;
                EXPECT_TRUE(said.contains(u8("第150条明细记录")) && !said.contains(u8("页头和页尾")))
                    << said.toStdString();
                hooks.messages.clear();
                continue;
            }
            expectReadBack(r, [&](const ReadBack& out, int pages) {
                QStringList problems = checkRecords(out, d.e, pages);
                for (const QStringList& row : out.what == u"PDF" ? out.tables.first() : Table())
                    if (row.contains(d.e.records.first().key))
                        problems << out.what + QStringLiteral(": the first record on page 1");
                return problems;
            });
        }
    }
}

// A sub-report cell's rows hold number cells too narrow for their figures
// (",0.00" of 11 and 12 digits in 60 pixels): widened as page 1's columns
// are, in a list and in a form, never wrapped.
TEST_F(ReadBackTest, FiguresInsideSubReportCells)
{
    leastLargePages = 1;
    for (const bool form : {false, true}) {
        SCOPED_TRACE(form);
        Generator g(78070);
        Records d;
        d.generate(g, 40, 0);
        d.e.pageNumbers = false;
        d.e.totalEachPage = false;
        rpt::QelMemDataSet one(QStringLiteral("one"));
        one.addField(QStringLiteral("x"));
        one.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("x"))});
        TQelReport r;
        const QString title = u8("子报表数字");
        layout(r, {90, 110, 150}, {}, {{title, u8("<"), u8("<")}, {QString(), QString(), QString()}});
        r.Rows.at(1)->ChangeCellClass(0, TQELSubReport::StaticClass());
        static_cast<TQELSubReport*>(r.CellAt(1, 0))->SubReportName = QStringLiteral("sub");
        if (form) {
            r.DataList().AddDataSet(QStringLiteral("one"), &one);
        } else {
            useListStyle(r, one, {0, -1, 1});
        }
        auto* sub = new TQelPage;
        r.AddPage(sub);
        sub->SetPageName(QStringLiteral("sub"));
        layout(*sub, {70, 90, 60}, {2},
               {{u8("编号"), u8("名称"), u8("金额")},
                {QStringLiteral("'d.code"), QStringLiteral("'d.name"), QStringLiteral("'d.amount")},
                {u8("合计"), QString(), QStringLiteral("=sum(d, d.amount)")}});
        for (const int row : {1, 2}) {
            auto* amount = static_cast<TQELNumeric*>(sub->Rows.at(row)->ChangeCellClass(2, TQELNumeric::StaticClass()));
            amount->SetDisplayFormat(QStringLiteral(",0.00"));
        }
        useListStyle(*sub, d.ds, {-1, 0, 1, -1, 2});
        sub->RecalcLines();
        expectReadBack(r, [&](const ReadBack& out, int pages) { return checkRecords(out, d.e, pages); });
    }
}

// Arithmetic on a total of 16 significant digits keeps its exact digits in
// every output: negation, + - * with other numbers, avg and the number
// functions (Round, RoundTo, INT, FRAC, floor, power, ...) under the
// fixture's report foot, each read back as the exact decimal.
TEST_F(ReadBackTest, TotalsKeepTheirDigitsThroughArithmetic)
{
    leastLargePages = 1; // a fixture of its own size
    const QString csv = fixtureText("group-wrapped-last-record-new-group.csv");
    ASSERT_FALSE(csv.isEmpty());
    rpt::QelMemDataSet ds(QStringLiteral("d"));
    for (const char* f : {"grp", "code", "name", "amount", "note", "n"})
        ds.addField(QString::fromLatin1(f), QString(),
                    QByteArray(f) == "amount" ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
    QStringList lines = csv.split(u'\n', Qt::SkipEmptyParts), amounts;
    lines.removeFirst();
    for (const QString& line : std::as_const(lines)) {
        const QStringList f = line.split(u',');
        ASSERT_EQ(f.size(), 5);
        amounts << f[3];
        ds.append(QList<rpt::Variant>{rpt::Variant(f[0]), rpt::Variant(f[1]), rpt::Variant(f[2]),
                                      rpt::Variant(f[3].toDouble()), rpt::Variant(f[4]), rpt::Variant(0)});
    }
    ASSERT_EQ(norm(exactDecimalSum(amounts)), QStringLiteral("15699012504759.39"));
    // The label, the expression and the exact value.
    const struct {
        const char* label;
        const char* expr;
        const char* want;
    } forms[] = {
        {"合计", "sum(d, d.amount)", "15699012504759.39"},
        {"负数", "-sum(d, d.amount)", "-15699012504759.39"},
        {"零减", "0 - sum(d, d.amount)", "-15699012504759.39"},
        {"加零", "sum(d, d.amount) + 0", "15699012504759.39"},
        {"两倍", "sum(d, d.amount) * 2", "31398025009518.78"},
        {"含税", "sum(d, d.amount) * 1.17", "18367844630568.4863"},
        {"千倍", "sum(d, d.amount) * 1000 + 0.11 * 4", "15699012504759390.44"},
        {"取整", "Round(sum(d, d.amount) / 10000)", "1569901250"}, // 32 bits
        {"一位", "RoundTo(sum(d, d.amount), 1)", "15699012504759.4"},
        {"总和", "sum(d, d.amount) + sum(d, d.amount)", "31398025009518.78"},
        {"平均", "avg(d, d.amount)", "523300416825.313"},
        {"截整", "INT(sum(d, d.amount))", "15699012504759"},
        {"负截", "INT(0 - sum(d, d.amount))", "-15699012504759"},
        {"大截", "INT(sum(d, d.amount) * 10000 + 0.5)", "156990125047593900"},
        {"小数", "FRAC(sum(d, d.amount))", "0.39"},
        {"负小", "FRAC(0 - sum(d, d.amount))", "-0.39"},
        {"大小", "FRAC(sum(d, d.amount) * 1000 + 0.44)", "0.44"},
        {"截位", "floor(sum(d, d.amount) * 1000 + 0.44, 1)", "15699012504759390.4"},
        {"负截位", "floor(0 - sum(d, d.amount), 1)", "-15699012504759.3"},
        {"平方", "power(sum(d, d.amount), 2)", "246458993624591696227401793.1721"},
        {"非空", "NZ(sum(d, d.amount))", "15699012504759.39"},
        {"空值", "IsNull(sum(d, d.amount), 0)", "15699012504759.39"},
        {"条件", "iif(1, sum(d, d.amount), 0)", "15699012504759.39"},
        {"最大", "max(d, d.amount * 1000 + 0.001)", "985830986582570.001"},
        {"最小", "min(d, 0 - d.amount * 1000 - 0.001)", "-985830986582570.001"},
        {"整文", "IntToStr(sum(d, d.amount) * 1000 + 1.44)", "15699012504759391"},
        {"文数", "StrToFloat('15699012504759391.44')", "15699012504759391.44"},
        {"大写", "GetCMoney(sum(d, d.amount) * 0.1 + 0.0001)",
         "壹万伍仟陆佰玖拾玖亿零壹佰贰拾伍万零肆佰柒拾伍圆玖角叁分玖厘壹毫"},
    };
    QList<QStringList> foot;
    for (const auto& f : forms)
        foot.append({u8(f.label), QString(), QLatin1Char('=') + QString::fromLatin1(f.expr)});
    TQelReport r;
    layout(r, {90, 200, 260}, {2}, fixtureGroupRows(3, foot));
    useGroupStyle(r, ds, 8);
    expectReadBack(r, [&](const ReadBack& out, int) {
        QStringList problems;
        for (const auto& f : forms) {
            QStringList got;
            for (const Table& t : out.tables)
                for (const QStringList& row : t) {
                    QStringList cells;
                    for (const QString& c : row)
                        if (!norm(c).isEmpty()) cells << norm(c);
                    if (cells.size() == 2 && cells.first() == u8(f.label)) got << cells.last();
                }
            if (got != QStringList{norm(u8(f.want))})
                problems << QStringLiteral("%1 (%2) reads %3, not %4")
                                .arg(u8(f.label), QString::fromLatin1(f.expr), got.join(u'|'), u8(f.want));
        }
        return problems;
    });
}

// The PDF's text holds the characters outside the basic plane that it
// draws.
TEST_F(ReadBackTest, PdfTextHoldsCharactersOutsideTheBasicPlane)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    TQelReport page;
    buildGrid(page, 1, 2, 150);
    page.Rows[0]->Cells[0]->SetText(u8("𪚥字号"));
    page.Rows[0]->Cells[1]->SetText(u8("甲𠀀公司"));
    const QString pdf = dir.filePath(QStringLiteral("rare.pdf"));
    ASSERT_TRUE(printToPdf(page, pdf));
    QStringList words;
    for (const PdfWord& w : pdfWords(pdf))
        words << w.text;
    EXPECT_EQ(words, (QStringList{u8("𪚥字号"), u8("甲𠀀公司")}));
}

} // namespace
