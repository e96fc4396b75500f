// A cross table exported to .xls and HTML reads back, with xlrd and
// Python's HTML parser, as one table as wide as the cross: its pages down
// one after another, the pages cut off at the paper's right beside their
// page, each figure once in its row record's row and its column record's
// column, each total the exact sum, every column as wide as its widest
// figure on any page.
#include "../support/python.h"
#include "fixtures.h"
#include "pagefixture.h"
#include "platform/utf8.h"
#include "report/cells/qelcellkinds.h"
#include "report/data/dataset.h"
#include "report/export/bixworkbook.h"
#include "report/model/qelcell.h"
#include "report/output/qelexportxls.h"
#include "report/styles/qelstyles.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Every sheet as rows of cell texts, a merged or spanned cell's text in its
// top-left cell: from the .xls with xlrd, from each sheet page of the HTML
// export with html.parser (row and column spans laid out as a grid).
const char* const ReadBack = R"(
import sys, json, glob, os
from html.parser import HTMLParser
path = sys.argv[1]
sheets = []
if path.endswith('.xls'):
    import xlrd
    b = xlrd.open_workbook(path)
    for s in b.sheets():
        sheets.append([[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)])
else:
    class Page(HTMLParser):
        def __init__(self):
            super().__init__()
            self.rows, self.taken, self.cell, self.style = [], set(), None, False
        def handle_starttag(self, tag, attrs):
            a = dict(attrs)
            if tag == 'style': self.style = True
            elif tag == 'tr': self.rows.append({}); self.col = 0
            elif tag == 'td':
                r = len(self.rows) - 1
                while (r, self.col) in self.taken: self.col += 1
                rs, cs = int(a.get('rowspan', 1)), int(a.get('colspan', 1))
                for i in range(rs):
                    for j in range(cs): self.taken.add((r + i, self.col + j))
                self.cell = (r, self.col); self.rows[r][self.col] = ''
                self.col += cs
            elif tag == 'br' and self.cell: self.add('\n')
        def handle_endtag(self, tag):
            if tag == 'style': self.style = False
            elif tag == 'td': self.cell = None
        def add(self, d):
            r, c = self.cell
            self.rows[r][c] += d
        def handle_data(self, d):
            if self.cell and not self.style: self.add(d.strip('\r\n'))
    for f in sorted(glob.glob(os.path.splitext(path)[0] + '_files/Sheet*.htm')):
        p = Page()
        p.feed(open(f, 'rb').read().decode('utf-8'))
        p.close()
        width = max([max(r.keys(), default=-1) for r in p.rows], default=-1) + 1
        sheets.append([[r.get(c, '') for c in range(width)] for r in p.rows])
print(json.dumps(sheets, ensure_ascii=False))
)";

struct Place {
    int sheet = -1, row = -1, col = -1;
    bool operator==(const Place&) const = default;
};

// A shown number as hundredths, read from its text exactly; false for a
// text that is not one.
bool cents(QString text, qint64& out)
{
    static const QRegularExpression number(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d{1,2}))?$"));
    text.remove(QLatin1Char(','));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch()) return false;
    const QString fraction = (m.captured(3) + QStringLiteral("00")).left(2);
    out = m.captured(2).toLongLong() * 100 + fraction.toLongLong();
    if (!m.captured(1).isEmpty()) out = -out;
    return true;
}

class CrossExport : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        QelRegisterCellKinds();
        budget = QelPageStore::objectBudget();
    }
    void TearDown() override
    {
        QelPageStore::setObjectBudget(budget);
        PrintFixture::TearDown();
    }

    // Row records (name, v) and column records (name, k in hundredths, n).
    struct Row {
        QString name;
        qint64 v;
    };
    struct Col {
        QString name;
        qint64 k;
        int n;
    };

    static QList<QStringList> csv(const QString& file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << file.toStdString();
        QList<QStringList> lines;
        QTextStream in(&f);
        in.readLine(); // the header
        while (!in.atEnd())
            if (const QString line = in.readLine(); !line.isEmpty()) lines << line.split(QLatin1Char(','));
        return lines;
    }
    void loadFixture()
    {
        for (const QStringList& f : csv(fixturePath("cross-60-rows.csv")))
            rows.append({f.at(0), f.at(1).toLongLong()});
        for (const QStringList& f : csv(fixturePath("cross-3-columns.csv"))) {
            qint64 k = 0;
            cents(f.at(1), k);
            cols.append({f.at(0), k, f.at(2).toInt()});
        }
        ASSERT_EQ(rows.size(), 60);
        ASSERT_EQ(cols.size(), 3);
    }

    // Row titles 120 wide, figures 90 wide and right-aligned: a title row,
    // the column headings on each page, a row per row record, the totals.
    void build(TQelReport& r)
    {
        rowsDs = std::make_unique<rpt::QelMemDataSet>(QStringLiteral("r"));
        colsDs = std::make_unique<rpt::QelMemDataSet>(QStringLiteral("c"));
        rowsDs->addField(QStringLiteral("name"));
        rowsDs->addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
        for (const Row& row : std::as_const(rows))
            rowsDs->append(QList<rpt::Variant>{rpt::Variant(row.name), rpt::Variant(row.v)});
        colsDs->addField(QStringLiteral("name"));
        colsDs->addField(QStringLiteral("k"), QString(), rpt::QelFieldKind::Number);
        colsDs->addField(QStringLiteral("n"), QString(), rpt::QelFieldKind::Number);
        for (const Col& c : std::as_const(cols))
            colsDs->append(QList<rpt::Variant>{rpt::Variant(c.name), rpt::Variant(double(c.k) / 100), rpt::Variant(c.n)});
        r.NewTable(2, 4);
        const char* texts[4][2] = {{"交叉表", ""},
                                   {"名称", "'c.name"},
                                   {"'r.name", "=r.v*1000+c.k"},
                                   {"合计", "=sum(r, r.v)*1000+c.k*c.n"}};
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 2; ++c) {
                TQelReportCell* cell = r.CellAt(row, c);
                cell->Memo = {u8(texts[row][c])};
                cell->CellWidth = c == 0 ? 120 : 90;
                if (c == 1) cell->HAlign = 2;
            }
        r.RecalcLines();
        useCrossStyle(r, *rowsDs, *colsDs, 0, 1, 2, 3, QStringLiteral("2:2,4:2"));
    }

    // The file written by the export, read back.
    QJsonArray exported(TQelReport& r, const QString& name, bool multipleSheets = false, int from = -1, int to = -1)
    {
        TQELExportXls f(&r);
        f.RangeFrom = from;
        f.RangeTo = to;
        f.OpenWhenDone = false;
        f.ShowMessages = false;
        f.MultipleSheets = multipleSheets;
        const QString file = dir.filePath(name);
        f.Run(file);
        EXPECT_TRUE(f.Saved) << f.Failure.toStdString();
        if (name.endsWith(QStringLiteral(".xls"))) sheetWidths = columnWidths(f);
        const PythonRun py = runPython(QString::fromUtf8(ReadBack), {file});
        EXPECT_TRUE(py.ok) << py.err.toStdString();
        return QJsonDocument::fromJson(py.out).array();
    }
    static std::vector<int> columnWidths(TQELExportXls& f)
    {
        std::vector<int> widths;
        const TBixXLSWorksheet& s = *f.Workbook().Sheet(0);
        for (int c = 0; c <= s.LastCol; ++c)
            widths.push_back(s.FindCol(c) ? s.FindCol(c)->WidthPixels() : s.DefaultColWidthPixels());
        return widths;
    }

    // Checks the read-back sheets as one table, `name` naming the format.
    void expectWholeTable(const QJsonArray& sheets, int downPages, const char* name)
    {
        SCOPED_TRACE(name);
        QHash<QString, QList<Place>> where;
        int figures = 0;
        for (int s = 0; s < sheets.size(); ++s) {
            const QJsonArray sheet = sheets.at(s).toArray();
            for (int r = 0; r < sheet.size(); ++r) {
                const QJsonArray row = sheet.at(r).toArray();
                for (int c = 0; c < row.size(); ++c) {
                    const QString text = row.at(c).toString().trimmed();
                    if (text.isEmpty() || text == QStringLiteral("\u00a0")) continue;
                    where[text].append({s, r, c});
                    qint64 unused = 0;
                    if (cents(text, unused)) ++figures;
                }
            }
        }
        const auto text = [&](const Place& p) {
            return sheets.at(p.sheet).toArray().at(p.row).toArray().at(p.col).toString().trimmed();
        };
        // The headings: once in each page's heading row, side by side.
        QList<Place> headingRows = where.value(u8("名称"));
        ASSERT_EQ(headingRows.size(), downPages);
        QList<int> colOf;
        for (const Col& c : std::as_const(cols)) {
            const QList<Place> at = where.value(c.name);
            ASSERT_EQ(at.size(), downPages) << c.name.toStdString();
            for (int p = 0; p < downPages; ++p) {
                EXPECT_EQ(at[p].row, headingRows[p].row) << c.name.toStdString();
                EXPECT_EQ(at[p].col, at[0].col) << c.name.toStdString();
            }
            colOf << at[0].col;
        }
        // Each row title once, in the titles' column; its figures in its row.
        const int titleCol = headingRows[0].col;
        qint64 expectedFigures = 0;
        std::vector<qint64> sums(size_t(cols.size()), 0);
        for (const Row& row : std::as_const(rows)) {
            const QList<Place> at = where.value(row.name);
            ASSERT_EQ(at.size(), 1) << row.name.toStdString();
            EXPECT_EQ(at[0].col, titleCol) << row.name.toStdString();
            for (int j = 0; j < cols.size(); ++j) {
                const Place p{at[0].sheet, at[0].row, colOf[j]};
                qint64 got = -1;
                EXPECT_TRUE(cents(text(p), got)) << row.name.toStdString() << " " << cols[j].name.toStdString();
                const qint64 want = row.v * 100000 + cols[j].k;
                EXPECT_EQ(got, want) << row.name.toStdString() << " " << cols[j].name.toStdString();
                EXPECT_EQ(where.value(text(p)).size(), 1) << text(p).toStdString();
                sums[size_t(j)] += row.v;
                ++expectedFigures;
            }
        }
        // The totals: the exact sums, in the row of "合计".
        const QList<Place> total = where.value(u8("合计"));
        ASSERT_EQ(total.size(), 1);
        EXPECT_EQ(total[0].col, titleCol);
        for (int j = 0; j < cols.size(); ++j) {
            const Place p{total[0].sheet, total[0].row, colOf[j]};
            qint64 got = -1;
            EXPECT_TRUE(cents(text(p), got)) << cols[j].name.toStdString();
            EXPECT_EQ(got, sums[size_t(j)] * 100000 + cols[j].k * cols[j].n) << cols[j].name.toStdString();
            ++expectedFigures;
        }
        // Nothing else that reads as a number: no figure twice, no stray copy.
        EXPECT_EQ(figures, expectedFigures);
    }

    // The pages of rows: the pages cut off at the paper's right repeat
    // their page's row titles.
    static int downPages(TQelReport& r)
    {
        int count = 0;
        QStringList previous;
        for (int i = 0; i < r.PreparedPages.size(); ++i) {
            TQelReport page;
            EXPECT_TRUE(r.PreparedPages.load(i, page));
            QStringList titles;
            for (const TQelReportLine* line : std::as_const(page.Rows))
                titles << (line->Cells.isEmpty() ? QString() : line->Cells.first()->GetText());
            if (titles != previous) ++count;
            previous = titles;
        }
        return count;
    }

    // The widest figure cell of each column record on any prepared page;
    // each sheet column of a figure must be at least as wide.
    void expectColumnsAsWideAsTheirWidestFigure(TQelReport& r, const QJsonArray& sheets)
    {
        QHash<QString, int> widest; // figure text -> its cell's width
        for (int i = 0; i < r.PreparedPages.size(); ++i) {
            TQelReport page;
            ASSERT_TRUE(r.PreparedPages.load(i, page));
            for (const TQelReportLine* line : std::as_const(page.Rows))
                for (const TQelReportCell* c : line->Cells)
                    widest[c->GetText().trimmed()] = std::max(widest.value(c->GetText().trimmed()), c->CellWidth);
        }
        QList<int> need(sheetWidths.size(), 0);
        const QJsonArray sheet = sheets.at(0).toArray();
        for (int row = 0; row < sheet.size(); ++row) {
            const QJsonArray cells = sheet.at(row).toArray();
            for (int c = 0; c < cells.size() && c < need.size(); ++c) {
                qint64 unused = 0;
                const QString text = cells.at(c).toString().trimmed();
                if (cents(text, unused) && widest.contains(text)) need[c] = std::max(need[c], widest.value(text));
            }
        }
        for (int c = 0; c < need.size(); ++c)
            EXPECT_GE(sheetWidths[size_t(c)], need[c]) << "column " << c;
    }

    QList<Row> rows;
    QList<Col> cols;
    std::unique_ptr<rpt::QelMemDataSet> rowsDs, colsDs;
    QTemporaryDir dir;
    std::vector<int> sheetWidths;
    qint64 budget = 0;
};

// 60 row records by 3 column records: the second page widens its C01 column
// for its own figures. The same when the pages are packed past the memory
// budget and replaced by a second pass.
TEST_F(CrossExport, TheFixtureReadsBackWholeFromXlsAndHtml)
{
    loadFixture();
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed, two passes" : "kept");
        if (packed) QelPageStore::setObjectBudget(0);
        TQelReport r;
        build(r);
        r.TwoPass = packed;
        r.Prepare();
        ASSERT_TRUE(hooks.messages.empty()) << hooks.messages.front().text.toStdString();
        ASSERT_EQ(r.PreparedPages.size(), 2);
        ASSERT_EQ(r.PreparedPages.object(0) == nullptr, packed);
        ASSERT_EQ(downPages(r), 2);
        const QJsonArray xls = exported(r, u8("交叉.xls"));
        ASSERT_EQ(xls.size(), 1);
        expectWholeTable(xls, 2, "xls");
        expectColumnsAsWideAsTheirWidestFigure(r, xls);
        expectWholeTable(exported(r, u8("交叉.html")), 2, "html");
    }
}

// 60 row records by 80 column records of 11- and 12-digit figures and
// names with rare characters: the cross runs over several pages beside
// each page of rows; the export lays them side by side as one table.
TEST_F(CrossExport, AWideCrossReadsBackAsOneTable)
{
    const QStringList rare = {u8("𪚥"), u8("😀"), u8("𠀀"), u8("龘"), u8("鬱")};
    const auto rareText = [&](int n) { return QStringList(rare.mid(0, n)).join(QString()); };
    for (int i = 0; i < 60; ++i)
        rows.append({QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0')) + rareText(i % 3) +
                         u8("华东区商贸有限公司第一分公司营业部门市").left(i % 24),
                     98765432 + qint64(i) * 13579137 % 900000000});
    for (int j = 0; j < 80; ++j)
        cols.append({QStringLiteral("C%1").arg(j, 2, 10, QLatin1Char('0')) + rareText(j % 5) + u8("仓").repeated(j % 5),
                     qint64(j) * 7919 % 99999 + 1, 60});
    TQelReport r;
    build(r);
    r.Prepare();
    ASSERT_TRUE(hooks.messages.empty()) << hooks.messages.front().text.toStdString();
    const int down = downPages(r);
    ASSERT_GT(down, 1);
    ASSERT_GT(r.PreparedPages.size(), 2 * down); // each cut into three or more
    const QJsonArray xls = exported(r, u8("宽交叉.xls"));
    ASSERT_EQ(xls.size(), 1);
    expectWholeTable(xls, down, "xls");
    expectColumnsAsWideAsTheirWidestFigure(r, xls);
    expectWholeTable(exported(r, u8("宽交叉.html")), down, "html");
    // A sheet for each page of rows, its further parts beside it.
    const QJsonArray sheets = exported(r, u8("宽交叉多表.xls"), true);
    ASSERT_EQ(sheets.size(), down);
    expectWholeTable(sheets, down, "xls, a sheet a page");

    // Pages 2 and 3 alone, further parts of the first page: its row titles
    // once, beside the headings and figures of both.
    TQelReport second, third;
    ASSERT_TRUE(r.PreparedPages.load(1, second) && r.PreparedPages.load(2, third));
    const QJsonArray part = exported(r, u8("部分.xls"), false, 2, 3);
    ASSERT_EQ(part.size(), 1);
    QHash<QString, int> count;
    QHash<QString, int> rowOf;
    const QJsonArray sheet = part.at(0).toArray();
    for (int row = 0; row < sheet.size(); ++row)
        for (const QJsonValue& v : sheet.at(row).toArray()) {
            ++count[v.toString()];
            rowOf[v.toString()] = row;
        }
    int shown = 0;
    for (TQelReport* p : {&second, &third})
        for (const TQelReportLine* line : std::as_const(p->Rows))
            for (const TQelReportCell* c : line->Cells)
                if (!c->GetText().isEmpty() && (p == &second || c->CellLeft >= 120 + p->MarginPixels[0])) {
                    EXPECT_EQ(count.value(c->GetText()), 1) << c->GetText().toStdString();
                    EXPECT_EQ(rowOf.value(c->GetText()), line->LineIndex) << c->GetText().toStdString();
                    ++shown;
                }
    EXPECT_GT(shown, 100);
}

} // namespace
