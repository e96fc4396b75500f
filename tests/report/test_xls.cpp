// The grid spreadsheet export: the column and row rules, texts cut at the
// format's limit, file names, and real readers opening the file.
#include "../support/python.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "report/common/qelerror.h"
#include "report/export/bixworkbook.h"
#include "report/output/qelgridxls.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A grid computed on demand.
class FakeGrid : public TQelXlsGrid {
public:
    int cols = 0, rows = 0;
    QList<int> widths; // missing: 64
    // Column first, then row, as in Cell(): column 2 of row 1 reads "2/1". Tests replace the
    // function to supply texts of their own.
    std::function<QString(int, int)> text = [](int c, int r) { return QStringLiteral("%1/%2").arg(c).arg(r); };
    int ColCount() const override { return cols; }
    int RowCount() const override { return rows; }
    int ColWidth(int col) const override { return widths.value(col, 64); }
    QString Cell(int col, int row) const override { return text(col, row); }
};

// A file that cannot be opened fails the test and gives empty bytes, so the caller still goes on.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Each test gets its own temporary folder and exports to one file in it, so a later export in the
// same test meets the file of the earlier one unless the test removes it.
class XlsWriter : public ::testing::Test {
protected:
    // Errors thrown by the export pass through to the caller, which the EXPECT_NO_THROW checks
    // rely on.
    QByteArray exported(const TQelXlsGrid& grid)
    {
        ExportGridToXls(grid, file);
        return readAll(file);
    }
    QTemporaryDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    QString file = dir.filePath(QStringLiteral("out.xls"));
};

TEST_F(XlsWriter, TheSheetsColumnLimit)
{
    // 256 columns fit a sheet; one more is refused before a file is made.
    FakeGrid wide;
    wide.rows = 1;
    wide.cols = 256;
    EXPECT_NO_THROW(exported(wide));
    QFile::remove(file);
    wide.cols = 257;
    // Every column gets an explicit width so that a single one can be hidden and shown again; 64
    // is also what a missing entry counts as.
    wide.widths = QList<int>(257, 64);
    wide.widths[7] = 0; // hidden columns do not count
    EXPECT_NO_THROW(exported(wide));
    // The earlier file has to go, or the check at the end that the refused export left no file
    // would find this one.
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

TEST_F(XlsWriter, OverwritesALongerFileAndReportsFailures)
{
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old file is far longer than the new one and made of a letter that the grid's texts,
        // "0/0" and "0/1", do not contain. A z in the result would be a rest of the old content.
        f.write(QByteArray(50000, 'z'));
    }
    FakeGrid grid;
    grid.cols = 1;
    grid.rows = 2;
    const QByteArray bytes = exported(grid);
    EXPECT_LT(bytes.size(), 50000);
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
    EXPECT_FALSE(bytes.contains('z'));

    try {
        // The export does not create missing folders. The error starts with the cause and also
        // names the file.
        ExportGridToXls(grid, dir.filePath(QStringLiteral("missing/dir/out.xls")));
        FAIL() << "no error";
    } catch (const EQelError& e) {
        EXPECT_TRUE(e.message().startsWith(u8("文件夹不存在"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("out.xls")));
    }
}

TEST_F(XlsWriter, FileNamesGetExactlyOneExtensionAndOpenThroughTheDesktop)
{
    struct Case {
        const char* in;
        // The extension is matched without regard to case, and repeated ones shrink to one.
        // "a.xlsx" does not end in ".xls", so it gets the extension added.
        const char* out;
    } cases[] = {{"a", "a.xls"},     {"a.xls", "a.xls"},       {"a.xls.xls", "a.xls"},
                 {"a.XLS", "a.xls"}, {"a.xlsx", "a.xlsx.xls"}, {"明细.txt", "明细.txt.xls"}};
    for (const Case& c : cases)
        EXPECT_EQ(QelXlsFileName(u8(c.in)), u8(c.out)) << c.in;

    // With the hooks set, the request to open the written file is recorded in hooks.opened, where
    // the test reads it.
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    plat::StringGrid grid;
    grid.setColCount(2);
    grid.setRowCount(2);
    const QString written = ExportGridToXlsFile(grid, dir.filePath(QStringLiteral("g.xls")), true);
    // The hooks are a local object, so the global pointer is cleared before the first ASSERT,
    // which could leave the test early and keep it pointing at a dead object.
    plat::ui::setTestHooks(nullptr);
    EXPECT_EQ(written, dir.filePath(QStringLiteral("g.xls")));
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], written);
    EXPECT_TRUE(QFile::exists(written));
}

// The system's Python 3 that has the module, or empty.
QString pythonWith(const QString& module)
{
    // execute() gives a value other than 0 both when the program cannot be started and when the
    // import fails, so either case moves on to the next candidate.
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
    // 70,000 rows fill one sheet and leave 4,464 for a second; 140,000 fill two (131,072) and
    // leave 8,928 for a third.
    for (const int rows : {70000, 140000}) {
        FakeGrid grid;
        grid.cols = 3;
        grid.rows = rows;
        // The middle column is hidden, so the sheets have two columns and the reader's column 1
        // holds the texts of grid column 2.
        grid.widths = {64, 0, 64};
        // Both visible columns carry the row number, so joining the sheets shows a lost, doubled
        // or misplaced row at either side of a sheet's end.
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

// Names of 2 to 30 characters, most of them outside the basic plane, some
// with control characters, read back whole at 3,000 rows and at 70,000
// (sheets of 65,536 rows), where many a record of shared strings ends
// inside such a name. Control characters read as U+FFFD.
TEST_F(XlsWriter, CharactersOutsideTheBasicPlaneStayWhole)
{
    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The first three take two UTF-16 units each, the last two take one, so the pairs fall on even
    // and odd positions.
    const QString rare[] = {QString::fromUcs4(U"\U0002A6A5"), QString::fromUcs4(U"\U00020000"),
                            QString::fromUcs4(U"\U0001F600"), u8("中"), QStringLiteral("€")};
    const QChar controls[] = {QChar(0), QChar(1), QChar(0x1F), QChar(0x7F), QChar(0x9F)};
    auto name = [&](int r) {
        QString s = QString::number(r);
        // size() counts UTF-16 units. Row 5 aims at 2 * 7 = 14: after the digit and seven
        // characters it has 15, one over, because the last one added is a pair. The changing
        // lengths shift where a record ends within a name.
        for (int i = 0; s.size() < 2 * (2 + r % 29); ++i)
            s += rare[(r + i) % 5];
        // Goes in right after the digits, so it never splits a surrogate pair. Row 3 is the first
        // such row and gets controls[3], 0x7F.
        if (r % 7 == 3) s.insert(QString::number(r).size(), controls[r % 5]);
        return s;
    };
    const QString expected = dir.filePath(QStringLiteral("names.txt"));
    for (const int rows : {3000, 70000}) {
        {
            // The block closes the file, and so flushes it, before Python reads it.
            QFile f(expected);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (int r = 0; r < rows; ++r)
                f.write(BixCleanText(name(r)).toUtf8() + '\n');
        }
        FakeGrid grid;
        grid.cols = 1;
        grid.rows = rows;
        grid.text = [&](int, int r) { return name(r); };
        ExportGridToXls(grid, file);
        // Prints the number of names, of differences and of replacement characters. The first is
        // needed because zip() stops at the shorter list and would not notice missing rows. The
        // last piece of the split is dropped, as it is the empty one after the final line break.
        const PythonRun py =
            runPython(QStringLiteral("import sys, xlrd\n"
                                     "b = xlrd.open_workbook(sys.argv[1])\n"
                                     "got = [v for s in b.sheets() for v in s.col_values(0)]\n"
                                     "want = open(sys.argv[2], encoding='utf-8').read().split('\\n')[:-1]\n"
                                     "print(len(got), sum(1 for g, w in zip(got, want) if g != w), "
                                     "sum(g.count('\\ufffd') for g in got))"),
                      {file, expected}, 120000);
        ASSERT_TRUE(py.ok) << rows << ": " << py.err.toStdString();
        // The number of rows with r % 7 == 3, each with one control character: for 3,000 rows 3003
        // / 7 = 429, the last being row 2999.
        const QByteArray replaced = QByteArray::number((rows + 3) / 7);
        EXPECT_EQ(py.out.trimmed(), QByteArray::number(rows) + " 0 " + replaced) << rows;

        // LibreOffice at 3,000 rows: already many a record of shared strings
        // ends inside a name there. Every sheet to a CSV file of its own.
        if (soffice.isEmpty() || rows > 3000) continue;
        // A folder of its own, so that the search for CSV files finds those of this export alone.
        const QString out = dir.filePath(QStringLiteral("lo%1").arg(rows));
        QDir().mkpath(out);
        QProcess::execute(soffice,
                          {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,"
                                          "false,false,-1"),
                           QStringLiteral("--outdir"), out, file});
        // The names hold no comma or quote mark, so a CSV line can be compared with the name as it
        // stands.
        const PythonRun lo =
            runPython(QStringLiteral("import sys, glob\n"
                                     "got = []\n"
                                     "for f in sorted(glob.glob(sys.argv[1] + '/*.csv')):\n"
                                     "    got += open(f, encoding='utf-8').read().split('\\n')[:-1]\n"
                                     "want = open(sys.argv[2], encoding='utf-8').read().split('\\n')[:-1]\n"
                                     "print(len(got), sum(1 for g, w in zip(got, want) if g != w))"),
                      {out, expected}, 120000);
        ASSERT_TRUE(lo.ok) << rows << ": " << lo.err.toStdString();
        EXPECT_EQ(lo.out.trimmed(), QByteArray::number(rows) + " 0") << "LibreOffice, " << rows;
    }
    // The checks with xlrd have run by now; the skip only makes it visible that the second reader
    // was not tried.
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed: read by xlrd only";
}

// Texts cut to the format's limit (32,767 characters, whole surrogate
// pairs) are told once per export and read back by a real reader.
TEST_F(XlsWriter, CutTextsAreToldOnce)
{
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    plat::StringGrid grid;
    grid.setColCount(3);
    grid.setRowCount(2);
    // Two texts are over the limit, this one and the one in row 0; the two of exactly 32,767
    // characters are whole and must not be counted.
    grid.setCell(0, 1, QString(40000, u'x'));
    grid.setCell(1, 1, QString(32767, QChar(0x4E2D))); // whole
    grid.setCell(2, 1, QString(32767, u'y'));
    grid.setCell(2, 0, QString(40000, u'z'));
    ExportGridToXlsFile(grid, file, false);
    // Without the two long texts the second export has nothing to tell, so one message in all
    // shows both that the first export told it once and that the second kept silent.
    grid.setCell(0, 1, QString());
    grid.setCell(2, 0, QString());
    ExportGridToXlsFile(grid, file, false);
    plat::ui::setTestHooks(nullptr);
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0].text, BixTextsCutText(2));

    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    FakeGrid tall;
    tall.cols = 1;
    tall.rows = 3;
    tall.text = [](int, int r) {
        if (r == 0) return QString(70000, u'a');
        // The pair would take units 32,767 and 32,768 and so lies across the limit. The cut falls
        // before it and leaves 32,766 characters instead of half a pair.
        if (r == 1) return QString(32766, u'b') + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z");
        // A short text after the cut ones shows that what follows them in the file can still be
        // read.
        return QString::number(r);
    };
    // Here the export returns the message to its caller; ExportGridToXlsFile shows it.
    EXPECT_EQ(ExportGridToXls(tall, file), BixTextsCutText(2));
    const PythonRun py =
        runPython(QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "a, b = s.cell_value(0, 0), s.cell_value(1, 0)\n"
                                 "print(len(a), a == 'a' * 32767, len(b), b == 'b' * 32766, s.cell_value(2, 0))"),
                  {file});
    ASSERT_TRUE(py.ok) << py.err.toStdString();
    EXPECT_EQ(py.out.trimmed(), "32767 True 32766 True 2");
}

TEST_F(XlsWriter, ARealReaderSeesTheSameCells)
{
    const QString python = pythonWith(QStringLiteral("xlrd"));
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    plat::StringGrid grid;
    grid.setColCount(4);
    grid.setRowCount(4);
    grid.setColWidth(2, 0);
    // Indexed by row, then column. Besides plain words there are a euro sign, a character outside
    // the basic plane, an empty cell, a text of 300 characters, and numbers that have to stay
    // text.
    const QString texts[4][4] = {{u8("编号"), u8("商品名称"), u8("隐藏"), u8("金额")},
                                 {u8("1"), u8("螺丝钉 M4 €5"), u8("x"), u8("笑😀脸")},
                                 {u8("2"), QString(), u8("y"), u8("-3")},
                                 {u8("合计"), QString(300, QChar(0x4E2D)), u8("z"), u8("9.5")}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            grid.setCell(c, r, texts[r][c]);
    ExportGridToXls(grid, file);

    // json.dumps escapes everything outside ASCII, so the texts arrive whole whatever encoding
    // Python uses for its output.
    const PythonRun py = runPython(
        QStringLiteral("import sys, json, xlrd\n"
                       "b = xlrd.open_workbook(sys.argv[1])\n"
                       "s = b.sheet_by_index(0)\n"
                       "print(json.dumps([[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)]))"),
        {file}, 30000);
    ASSERT_TRUE(py.ok) << py.err.toStdString();
    // Output that is not valid JSON gives an empty array, which the size check below stops at.
    const QJsonArray rows = QJsonDocument::fromJson(py.out).array();
    ASSERT_EQ(rows.size(), 4);
    for (int r = 0; r < 4; ++r) {
        const QJsonArray cells = rows[r].toArray();
        ASSERT_EQ(cells.size(), 3) << r;
        // The grid columns behind the three written ones; column 2 is hidden.
        const int shown[3] = {0, 1, 3};
        for (int i = 0; i < 3; ++i) {
            // toString() is empty for a JSON number, so "-3" or "9.5" stored as a number would
            // fail here.
            EXPECT_EQ(cells[i].toString(), texts[r][shown[i]]) << r << "," << i;
        }
    }
}

} // namespace
