// The grid spreadsheet writer: byte layouts of its records, the column and
// row rules, labels cut at a character boundary, file names, and a real
// reader opening the file.
#include "../support/python.h"
#include "platform/stringgrid.h"
#include "platform/textcodec.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "report/common/qelerror.h"
#include "report/export/bixworkbook.h"
#include "report/output/qelgridxls.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A grid computed on demand.
class FakeGrid : public TQelXlsGrid {
public:
    int cols = 0, rows = 0;
    QList<int> widths; // missing: 64
    std::function<QString(int, int)> text = [](int c, int r) { return QStringLiteral("%1/%2").arg(c).arg(r); };
    int ColCount() const override { return cols; }
    int RowCount() const override { return rows; }
    int ColWidth(int col) const override { return widths.value(col, 64); }
    QString Cell(int col, int row) const override { return text(col, row); }
};

struct Record {
    quint16 id;
    QByteArray data;
};

quint16 word(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8));
}

QList<Record> records(const QByteArray& file)
{
    QList<Record> out;
    qsizetype at = 0;
    while (at + 4 <= file.size()) {
        const quint16 id = word(file, at), len = word(file, at + 2);
        out.append({id, file.mid(at + 4, len)});
        at += 4 + len;
    }
    EXPECT_EQ(at, file.size()) << "records end at the file's end";
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

class XlsWriter : public ::testing::Test {
protected:
    QByteArray exported(const TQelXlsGrid& grid)
    {
        ExportGridToXls(grid, file);
        return readAll(file);
    }
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("out.xls"));
};

TEST_F(XlsWriter, EmptyGridIsThirtyTwoBytes)
{
    FakeGrid grid;
    grid.cols = 3;
    // Start of file, code page 936, dimensions, end of file.
    const QByteArray expected = QByteArray::fromHex("09080600000010000000"
                                                    "42000200a803"
                                                    "000008000000ffff00006400"
                                                    "0a000000");
    EXPECT_EQ(exported(grid).toHex(), expected.toHex());
}

TEST_F(XlsWriter, LabelsComeColumnByColumnSkippingZeroWidth)
{
    plat::StringGrid grid;
    grid.setFixedCols(0);
    grid.setColCount(3);
    grid.setRowCount(2);
    grid.setColWidth(1, 0);
    grid.setCell(0, 0, QStringLiteral("A"));
    grid.setCell(2, 0, QStringLiteral("C"));
    grid.setCell(0, 1, u8("五个中文字"));
    ExportGridToXls(grid, file);
    const QList<Record> recs = records(readAll(file));
    ASSERT_EQ(recs.size(), 3 + 4 + 1);
    EXPECT_EQ(word(recs[2].data, 6), 100); // the bound stays 100
    struct Label {
        int row, col;
        QByteArray text;
    } labels[] = {{0, 0, "A"}, {1, 0, plat::codec::toGbk(u8("五个中文字"))}, {0, 1, "C"}, {1, 1, ""}};
    for (int i = 0; i < 4; ++i) {
        const Record& r = recs[3 + i];
        EXPECT_EQ(r.id, 4);
        EXPECT_EQ(r.data.size(), 8 + labels[i].text.size());
        EXPECT_EQ(word(r.data, 0), labels[i].row);
        EXPECT_EQ(word(r.data, 2), labels[i].col);
        EXPECT_EQ(r.data.mid(4, 3), QByteArray(3, '\0'));
        EXPECT_EQ(quint8(r.data.at(7)), labels[i].text.size());
        EXPECT_EQ(r.data.mid(8), labels[i].text);
    }
    EXPECT_EQ(recs[4].data.size(), 18); // five Chinese characters: ten bytes
    EXPECT_EQ(recs.last().id, 0x0A);
}

TEST_F(XlsWriter, ColumnBoundAndTheSheetsColumnLimit)
{
    FakeGrid wide;
    wide.cols = 120;
    wide.rows = 1;
    EXPECT_EQ(word(records(exported(wide))[2].data, 6), 121);

    // 256 columns fit a sheet; one more is refused before a file is made.
    wide.cols = 256;
    const QList<Record> recs = records(exported(wide));
    EXPECT_EQ(word(recs[recs.size() - 2].data, 2), 255);
    QFile::remove(file);
    wide.cols = 257;
    wide.widths = QList<int>(257, 64);
    wide.widths[7] = 0; // hidden columns do not count
    EXPECT_NO_THROW(exported(wide));
    QFile::remove(file);
    wide.widths[7] = 64;
    try {
        ExportGridToXls(wide, file);
        FAIL() << "no error";
    } catch (const EQelError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("256"))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(XlsWriter, TheTallestStreamOfLabels)
{
    FakeGrid tall;
    tall.cols = 1;
    tall.rows = QelXlsMaxStreamRows;
    tall.text = [](int, int) { return QString(); };
    const QList<Record> recs = records(exported(tall));
    ASSERT_EQ(recs.size(), 3 + 65535 + 1);
    EXPECT_EQ(word(recs[recs.size() - 2].data, 0), 65534);
    EXPECT_EQ(word(recs[2].data, 2), 0xFFFF);
}

TEST_F(XlsWriter, LongLabelsAreCutBetweenCharacters)
{
    struct Case {
        QString text;
        int bytes;
    } cases[] = {
        {QString(300, u'x'), 255},
        {QString(200, QChar(0x4E2D)), 254}, // 127 double-byte characters
        {QStringLiteral("a") + QString(200, QChar(0x4E2D)), 255},
        {QString(126, QChar(0x4E2D)) + QStringLiteral("ab") + QString(10, QChar(0x4E2D)), 254},
    };
    for (const Case& c : cases) {
        const QByteArray b = QelXlsLabelBytes(c.text);
        EXPECT_EQ(b.size(), c.bytes) << c.text.left(5).toStdString();
        // Whole characters: the bytes decode to a prefix of the text.
        EXPECT_TRUE(c.text.startsWith(plat::codec::fromGbk(b))) << c.text.left(5).toStdString();
    }
}

TEST_F(XlsWriter, AttributeBytes)
{
    struct Case {
        quint32 flags;
        const char* hex;
    } cases[] = {
        {0, "000000"},
        {acHidden | acLocked, "c00000"},
        {acShaded | acBottomBorder | acTopBorder | acRightBorder | acLeftBorder, "0000f8"},
        {acLeft | acCenter | acRight, "000001"},
        {acCenter | acRight, "000002"},
        {acRight | acFill, "000003"},
        {acFill, "000004"},
    };
    for (const Case& c : cases) {
        {
            TXLSWriter w(file);
            w.WriteLabel(1, 2, c.flags, "x");
        }
        EXPECT_EQ(readAll(file).mid(8, 3).toHex(), QByteArray(c.hex)) << c.flags;
    }
}

TEST_F(XlsWriter, OverwritesALongerFileAndReportsFailures)
{
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'z'));
    }
    FakeGrid grid;
    grid.cols = 1;
    grid.rows = 2;
    const QByteArray bytes = exported(grid);
    EXPECT_EQ(bytes.size(), 10 + 6 + 12 + 2 * (12 + 3) + 4);
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("0a000000")));

    try {
        ExportGridToXls(grid, dir.filePath(QStringLiteral("missing/dir/out.xls")));
        FAIL() << "no error";
    } catch (const EQelError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \""))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("out.xls")));
    }
}

TEST_F(XlsWriter, FileNamesGetExactlyOneExtensionAndOpenThroughTheDesktop)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"a", "a.xls"},     {"a.xls", "a.xls"},       {"a.xls.xls", "a.xls"},
                 {"a.XLS", "a.xls"}, {"a.xlsx", "a.xlsx.xls"}, {"明细.txt", "明细.txt.xls"}};
    for (const Case& c : cases)
        EXPECT_EQ(QelXlsFileName(u8(c.in)), u8(c.out)) << c.in;

    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    plat::StringGrid grid;
    grid.setColCount(2);
    grid.setRowCount(2);
    const QString written = ExportGridToXlsFile(grid, dir.filePath(QStringLiteral("g.xls")), true);
    plat::ui::setTestHooks(nullptr);
    EXPECT_EQ(written, dir.filePath(QStringLiteral("g.xls")));
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], written);
    EXPECT_TRUE(QFile::exists(written));
}

// The system's Python 3 that has the module, or empty.
QString pythonWith(const QString& module)
{
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (QProcess::execute(py, {QStringLiteral("-c"), QStringLiteral("import ") + module}) == 0) return py;
    return QString();
}

// Every row of a grid taller than a sheet, once and in order, on sheets of
// 65,536 rows.
TEST_F(XlsWriter, TallGridsContinueOnNewSheets)
{
    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    for (const int rows : {70000, 140000}) {
        FakeGrid grid;
        grid.cols = 3;
        grid.rows = rows;
        grid.widths = {64, 0, 64};
        grid.text = [](int c, int r) { return c == 0 ? QString::number(r) : u8("行%1").arg(r); };
        ExportGridToXls(grid, file);
        const PythonRun py =
            runPython(QStringLiteral("import sys, xlrd\n"
                                     "b = xlrd.open_workbook(sys.argv[1])\n"
                                     "print(' '.join('%s:%d:%d' % (s.name, s.nrows, s.ncols) for s in b.sheets()))\n"
                                     "seq = [v for s in b.sheets() for v in s.col_values(0)]\n"
                                     "two = [v for s in b.sheets() for v in s.col_values(1)]\n"
                                     "n = int(sys.argv[2])\n"
                                     "print(seq == [str(i) for i in range(n)], two == ['行%d' % i for i in range(n)])"),
                      {file, QString::number(rows)}, 120000);
        ASSERT_TRUE(py.ok) << py.err.toStdString();
        const QStringList lines = QString::fromUtf8(py.out).split(QLatin1Char('\n'));
        const QString sheets = rows == 70000 ? QStringLiteral("Sheet1:65536:2 Sheet2:4464:2")
                                             : QStringLiteral("Sheet1:65536:2 Sheet2:65536:2 Sheet3:8928:2");
        EXPECT_EQ(lines.value(0), sheets);
        EXPECT_EQ(lines.value(1), QStringLiteral("True True")) << rows;
    }
}

// Names of 2 to 30 characters, most of them outside the basic plane, read
// back whole by a real reader: the report's workbook at 3,000 rows and the
// grid's at 70,000 (its sheets of 65,536 rows), where many a record of
// shared strings ends inside such a name.
TEST_F(XlsWriter, CharactersOutsideTheBasicPlaneStayWhole)
{
    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    const QString rare[] = {QString::fromUcs4(U"\U0002A6A5"), QString::fromUcs4(U"\U00020000"),
                            QString::fromUcs4(U"\U0001F600"), u8("中")};
    auto name = [&](int r) {
        QString s = QString::number(r);
        for (int i = 0; s.size() < 2 * (2 + r % 29); ++i)
            s += rare[(r + i) % 4];
        return s;
    };
    const QString expected = dir.filePath(QStringLiteral("names.txt"));
    for (const int rows : {3000, 70000}) {
        {
            QFile f(expected);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (int r = 0; r < rows; ++r)
                f.write(name(r).toUtf8() + '\n');
        }
        if (rows == 3000) {
            TBixXLSWorkbook book;
            TBixXLSWorksheet* sheet = book.AddSheet();
            for (int r = 0; r < rows; ++r)
                sheet->AddRange(0, r, 0, r)->SetValue(name(r));
            book.SaveAsXLS(file);
        } else {
            FakeGrid grid;
            grid.cols = 1;
            grid.rows = rows;
            grid.text = [&](int, int r) { return name(r); };
            ExportGridToXls(grid, file);
        }
        const PythonRun py =
            runPython(QStringLiteral("import sys, xlrd\n"
                                     "b = xlrd.open_workbook(sys.argv[1])\n"
                                     "got = [v for s in b.sheets() for v in s.col_values(0)]\n"
                                     "want = open(sys.argv[2], encoding='utf-8').read().split('\\n')[:-1]\n"
                                     "print(len(got), sum(1 for g, w in zip(got, want) if g != w))"),
                      {file, expected}, 120000);
        ASSERT_TRUE(py.ok) << rows << ": " << py.err.toStdString();
        EXPECT_EQ(py.out.trimmed(), QByteArray::number(rows) + " 0") << rows;
    }
}

// Texts cut to the format's limit are told once per export: labels at their
// 255 bytes, a grid taller than one stream at 32,767 characters (whole
// surrogate pairs), read back by a real reader.
TEST_F(XlsWriter, CutTextsAreToldOnce)
{
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    plat::StringGrid grid;
    grid.setColCount(3);
    grid.setRowCount(2);
    grid.setCell(0, 1, QString(300, u'x'));
    grid.setCell(1, 1, QString(127, QChar(0x4E2D))); // 254 bytes: whole
    grid.setCell(2, 1, QString(200, QChar(0x4E2D)));
    ExportGridToXlsFile(grid, file, false);
    grid.setCell(0, 1, QString());
    grid.setCell(2, 1, QString());
    ExportGridToXlsFile(grid, file, false);
    plat::ui::setTestHooks(nullptr);
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0].text, QelXlsLabelsCutText(2));
    EXPECT_TRUE(hooks.messages[0].text.contains(QStringLiteral("255"))) << hooks.messages[0].text.toStdString();

    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    FakeGrid tall;
    tall.cols = 1;
    tall.rows = QelXlsMaxStreamRows + 1;
    tall.text = [](int, int r) {
        if (r == 0) return QString(70000, u'a');
        if (r == 1) return QString(32766, u'b') + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z");
        return QString::number(r);
    };
    EXPECT_EQ(ExportGridToXls(tall, file), BixTextsCutText(2));
    const PythonRun py =
        runPython(QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "a, b = s.cell_value(0, 0), s.cell_value(1, 0)\n"
                                 "print(len(a), a == 'a' * 32767, len(b), b == 'b' * 32766, s.cell_value(65535, 0))"),
                  {file});
    ASSERT_TRUE(py.ok) << py.err.toStdString();
    EXPECT_EQ(py.out.trimmed(), "32767 True 32766 True 65535");
}

TEST_F(XlsWriter, ARealReaderSeesTheSameCells)
{
    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    plat::StringGrid grid;
    grid.setColCount(4);
    grid.setRowCount(4);
    grid.setColWidth(2, 0);
    const QString texts[4][4] = {{u8("编号"), u8("商品名称"), u8("隐藏"), u8("金额")},
                                 {u8("1"), u8("螺丝钉 M4 €5"), u8("x"), u8("笑😀脸")},
                                 {u8("2"), QString(), u8("y"), u8("-3")},
                                 {u8("合计"), QString(300, QChar(0x4E2D)), u8("z"), u8("9.5")}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            grid.setCell(c, r, texts[r][c]);
    ExportGridToXls(grid, file);

    const PythonRun py = runPython(
        QStringLiteral("import sys, json, xlrd\n"
                       "b = xlrd.open_workbook(sys.argv[1])\n"
                       "s = b.sheet_by_index(0)\n"
                       "print(json.dumps([[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)]))"),
        {file}, 30000);
    ASSERT_TRUE(py.ok) << py.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(py.out).array();
    ASSERT_EQ(rows.size(), 4);
    for (int r = 0; r < 4; ++r) {
        const QJsonArray cells = rows[r].toArray();
        ASSERT_EQ(cells.size(), 3) << r;
        const int shown[3] = {0, 1, 3};
        for (int i = 0; i < 3; ++i) {
            QString expected = texts[r][shown[i]];
            if (expected.size() > 200) expected = expected.left(127);
            // Outside the code page: "?".
            expected.replace(QChar(0x20AC), QLatin1Char('?'))
                .replace(QString::fromUcs4(U"\U0001F600"), QStringLiteral("?"));
            EXPECT_EQ(cells[i].toString(), expected) << r << "," << i;
        }
    }
}

} // namespace
