// Export filters: the page loop, the spreadsheet and HTML filter and the
// HTML writer.
#include "../support/files.h"
#include "../support/fulldisk.h"
#include "../support/ordinaryuser.h"
#include "pagefixture.h"
#include "platform/env.h"
#include "platform/filewriter.h"
#include "platform/utf8.h"
#include "report/cells/qelcellkinds.h"
#include "report/cells/qelrichcell.h"
#include "report/common/qelerror.h"
#include "report/export/bixhtmlwriter.h"
#include "report/export/bixworkbook.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelprint.h"
#include "report/output/qelexport.h"
#include "report/output/qelexportexcel.h"
#include "report/output/qelexportxls.h"
#include "report/output/qelpreview.h"
#include "report/output/qelreportengine.h"
#include "report/styles/qellisttemplate.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <functional>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends n pages of rows x cols cells; page k has "Pk" in its first cell.
void addPages(TQelReport& report, int n, int rows = 2, int cols = 3, int width = 100)
{
    // Builds each page afresh in a local TQelPage and keeps just its record, so the page object is
    // gone at the end of the pass. The "Pk" text replaces buildGrid's own "0,0" in the first cell;
    // the other cells keep their "row,column" texts, which is why later tests look for "0,1"
    // beside "P3".
    for (int k = 1; k <= n; ++k) {
        TQelPage page;
        buildGrid(page, rows, cols, width);
        page.Rows[0]->Cells[0]->SetText(QStringLiteral("P%1").arg(k));
        report.PreparedPages.append(pageRecord(page));
    }
}

// Stands in for a real filter: it writes no output and notes the order in which the page loop
// calls its hooks. log holds "BE", "BP Pk", "EP" and "EE", cells holds "row:text" for each cell
// handed over, and labels holds the progress line as it stood when a page began.
class Recorder : public TQelExport {
public:
    using TQelExport::TQelExport;
    void BeginExport() override { log << QStringLiteral("BE"); }
    void EndExport() override { log << QStringLiteral("EE"); }
    void BeginPage(TQelReport& page) override
    {
        // Takes the page's name from its first cell, so pages given to this class need at least
        // one row with one cell. addPages puts "P1", "P2" and so on there.
        log << QStringLiteral("BP ") + page.Rows[0]->Cells[0]->GetText();
        if (ProgressWindow()) labels << ProgressWindow()->Label1->text();
    }
    void EndPage(TQelReport&) override { log << QStringLiteral("EP"); }
    void ExportCell(int row, TQelReportCell& cell) override
    {
        // The cell is noted before onCell runs, so a cell whose callback presses stop or throws is
        // still in the list.
        cells << QStringLiteral("%1:%2").arg(row).arg(cell.GetText());
        if (onCell) onCell(row, cell);
    }
    QStringList log, labels, cells;
    std::function<void(int, TQelReportCell&)> onCell;
};

QString readAll(const QString& file)
{
    // A file that cannot be opened reads as an empty string here, not as an error, so a contains
    // check on it fails at the caller.
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

class ExportBase : public PageFixture { };

TEST_F(ExportBase, RangesExportTheirPagesWithThePageLine)
{
    // from and to are page numbers counted from 1 with both ends included, and -1 for both means
    // the whole report. For 290 to 300 that makes 300 - 290 + 1 = 11 pages, and the progress line
    // counts within the range: page 290 shows as 1/11, not 290/300.
    struct Case {
        int pages, from, to;
        QStringList firstLast;
        int count;
        QString firstLabel, lastLabel;
    };
    const Case cases[] = {
        {5, 2, 3, {u8("BP P2"), u8("BP P3")}, 2, u8("正在处理第1/2页"), u8("正在处理第2/2页")},
        {300, 290, 300, {u8("BP P290"), u8("BP P300")}, 11, u8("正在处理第1/11页"), u8("正在处理第11/11页")},
        {3, -1, -1, {u8("BP P1"), u8("BP P3")}, 3, u8("正在处理第1/3页"), u8("正在处理第3/3页")},
    };
    for (const Case& c : cases) {
        TQelReport report;
        addPages(report, c.pages, 1, 1);
        Recorder rec(&report);
        rec.RangeFrom = c.from;
        rec.RangeTo = c.to;
        // The count is asked for before Execute, so it has to follow from the range and the
        // prepared pages and cannot rely on a finished run.
        EXPECT_EQ(rec.ExportPageCount(), c.count);
        rec.Execute(QStringLiteral("x"));
        QStringList pages = rec.log.filter(QStringLiteral("BP "));
        // An ASSERT, since first() and last() below must not be called on an empty list.
        ASSERT_EQ(pages.size(), c.count) << c.pages;
        EXPECT_EQ(pages.first(), c.firstLast[0]);
        EXPECT_EQ(pages.last(), c.firstLast[1]);
        EXPECT_EQ(rec.log.first(), QStringLiteral("BE"));
        EXPECT_EQ(rec.log.last(), QStringLiteral("EE"));
        EXPECT_EQ(rec.labels.first(), c.firstLabel);
        EXPECT_EQ(rec.labels.last(), c.lastLabel);
        EXPECT_EQ(rec.FileName, QStringLiteral("x"));
        EXPECT_FALSE(rec.ProgressShown);
    }
}

TEST_F(ExportBase, StopDuringPageThreeEndsAfterTheRowAndStillEnds)
{
    TQelReport report;
    addPages(report, 10, 3, 2);
    // The owner is shown and made the active window because the export disables the active window
    // while it runs and enables it again at the end. Without an active window the two isEnabled
    // checks would have nothing to observe.
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    Recorder rec(&report);
    bool ownerDisabled = false;
    rec.onCell = [&](int row, TQelReportCell& cell) {
        // "P3" stands in the first cell of page 3 and nowhere else, so the click falls in the
        // middle of that page's first row. The owner's state is read here because it is disabled
        // just while the export runs.
        if (cell.GetText() == QStringLiteral("P3") && row == 0) {
            ownerDisabled = !owner.isEnabled();
            QTest::mouseClick(rec.ProgressWindow()->BitBtn1, Qt::LeftButton);
        }
    };
    rec.Execute(QString());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.isEnabled());
    // Everything logged from the start of page 3 on. That the list ends with "EP" and "EE" and has
    // no "BP P4" shows that a stop still closes the page and the export in the usual order.
    const QStringList tail = rec.log.mid(rec.log.indexOf(u8("BP P3")));
    EXPECT_EQ(tail, QStringList({u8("BP P3"), u8("EP"), u8("EE")}));
    // Page 3 stops after its first row: both cells of row 0, none of row 1.
    EXPECT_EQ(rec.cells.mid(rec.cells.indexOf(u8("0:P3"))), QStringList({u8("0:P3"), u8("0:0,1")}));
}

TEST_F(ExportBase, AFailingHookClosesTheWindowAndEnablesTheOwner)
{
    TQelReport report;
    addPages(report, 2);
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    Recorder rec(&report);
    // Throws on the first cell of the first page. Execute has to pass the error on to its caller
    // and still undo what it did to the windows, which the checks after it look at.
    rec.onCell = [](int, TQelReportCell&) { throw EQelError(QStringLiteral("boom")); };
    EXPECT_THROW(rec.Execute(QString()), EQelError);
    EXPECT_FALSE(rec.ProgressShown);
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ExportBase, AMergedAreaExportsItsMasterOnlyAndCountsEveryCell)
{
    TQelReport report;
    TQelPage page;
    buildGrid(page, 2, 2);
    // Joins the lower right cell to the upper right one. Of the four cells three remain to be
    // exported: both of row 0 and the first of row 1. The progress counter still reaches 4, since
    // it counts the covered cell too.
    page.Rows[0]->Cells[1]->AddMergedCell(page.Rows[1]->Cells[1]);
    report.PreparedPages.append(pageRecord(page));
    // Reads the counter in EndPage because by then all cells of the page are counted and the
    // progress window still exists; after Execute it could no longer be read. It then calls the
    // base version so that the log stays complete.
    struct Count : Recorder {
        using Recorder::Recorder;
        void EndPage(TQelReport& p) override
        {
            counter = ProgressWindow()->CntLab->text();
            Recorder::EndPage(p);
        }
        QString counter;
    } count(&report);
    count.Execute(QString());
    // Also guards the three indexed reads below.
    ASSERT_EQ(count.cells.size(), 3);
    EXPECT_EQ(count.cells[0], u8("0:0,0"));
    EXPECT_TRUE(count.cells[1].startsWith(u8("0:0,1")));
    EXPECT_EQ(count.cells[2], u8("1:1,0"));
    EXPECT_EQ(count.counter, QStringLiteral("4"));
}

TEST_F(ExportBase, NoPagesGivesBeginAndEndOnly)
{
    TQelReport report;
    // With no prepared pages the loop body does not run, yet a filter still gets its opening and
    // closing call, so one that opens something in BeginExport can close it in EndExport.
    Recorder rec(&report);
    rec.Execute(QString());
    EXPECT_EQ(rec.log, QStringList({u8("BE"), u8("EE")}));
}

TEST_F(ExportBase, RegistryFindsByMaskWithoutCase)
{
    TQELExportManager& m = QelExportManager();
    ASSERT_GE(m.Count(), 1);
    EXPECT_EQ(m.GetItem(0).Expla, u8("Excel文件(*.xls;*.html)"));
    // The mask is compared as a whole string without regard to case: "*.XLS; *.HTML" finds the
    // entry registered in lower case. The entry's Class is a factory, which makes a filter for the
    // report passed to it.
    const TQELExportItem* item = m.FindByMask(QStringLiteral("*.XLS; *.HTML"));
    ASSERT_TRUE(item);
    TQelReport report;
    EXPECT_EQ(item->Class(&report)->GetDefaultExt(), QStringLiteral(".xls"));
    // The two lookups differ on an unknown mask: FindByMask gives null, ItemByMask throws
    // EQelError with the message checked below. For a known mask both give the very same entry,
    // hence the comparison of addresses.
    EXPECT_FALSE(m.FindByMask(QStringLiteral("*.pdf")));
    EXPECT_EQ(&m.ItemByMask(QStringLiteral("*.xls; *.html")), item);
    try {
        m.ItemByMask(QStringLiteral("*.pdf"));
        ADD_FAILURE() << "an unknown mask was found";
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("数据列表参数错误！"));
    }
}

// ---- the spreadsheet and HTML filter

namespace {

void layout(TQelPageBase& page)
{
    // Stacks the rows from the top of the page down. A row is updated before its height is read,
    // and the next one starts where it ends: a title of 40 followed by rows of 24 gives tops of 0,
    // 40, 64 and 88. Pages built by hand go through this before their record is taken.
    qint32 top = 0;
    for (TQelReportLine* row : std::as_const(page.Rows)) {
        row->UpdateLine();
        row->SetTop(top);
        row->GetRect();
        top += row->GetHeight();
    }
}

const TBixXLSRange* rangeAt(const TBixXLSWorksheet& s, int col, int row)
{
    // Compares the upper left corner alone, column first and then row, both counted from 0. A
    // merged range is therefore found at its first cell, and the places it covers give null, which
    // tests use to show that a covered cell has no range of its own.
    for (int i = 0; i < s.RangeCount(); ++i)
        if (s.Range(i)->Left == col && s.Range(i)->Top == row) return s.Range(i);
    return nullptr;
}

// Runs python3 (the system's, with xlrd) on a script and gives its output.
QString python(const QString& script, const QStringList& args)
{
    // The script runs through -c, so the first entry of args is sys.argv[1] in it. The wait has no
    // time limit. A failing script is reported with its error output but does not end the test
    // here: the caller still gets what was printed and compares it.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Fixture for the spreadsheet and HTML filter. Tests append pages to report, run a filter on it
// and then look at the workbook in memory or at files in dir, which is removed with the fixture.
// The cell kinds are registered before any page is built, as the tests use numeric, picture and
// rich-text cells.
class ExportXls : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        QelRegisterCellKinds();
        buildGrid(report, 1, 3, 100); // columns (0,100) (100,200) (200,300)
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    TQelReport report;
    QTemporaryDir dir;
};

// The columns are the cell edges of every page exported, each as wide as
// its widest: a page with other edges than the first keeps its cells.
TEST_F(ExportXls, ColumnsArePlannedFromEveryPagesCellEdges)
{
    TQelReport r;
    // Makes a one-row page whose cells have the given widths. The widths are set after the row is
    // added, so RecalcLines has to run before the record is taken.
    const auto addPage = [&](const QList<int>& widths) {
        TQelReport page;
        addGridRow(page, int(widths.size()));
        for (int i = 0; i < widths.size(); ++i)
            page.Rows[0]->Cells[i]->CellWidth = widths[i];
        page.RecalcLines();
        r.PreparedPages.append(QelPageRecord(page));
    };
    addPage({80, 80, 120});
    addPage({80, 100, 100});
    TQELExportXls f(&r);
    // BeginExport alone is enough: the columns are planned before any page is exported.
    f.BeginExport();
    const int m = r.MarginPixels[0];
    // Measured from the left margin m, the first page has edges at 0, 80, 160 and 280 and the
    // second at 0, 80, 180 and 280. Together they are 0, 80, 160, 180 and 280, which makes four
    // columns of 80, 80, 20 and 100. The narrow one exists so that the middle cells of both pages
    // can end where they should.
    EXPECT_EQ(f.Columns, (std::vector<std::pair<int, int>>{{m, m + 80}, {m + 80, m + 160}, {m + 160, m + 180},
                                                           {m + 180, m + 280}}));
    const TBixXLSWorksheet& s = *f.Workbook().Sheet(0);
    // 80 x 1.07 = 85.6, 20 x 1.07 = 21.4 and 100 x 1.07 = 107, rounded here; a pixel either way is
    // allowed because the width is converted on its way into the column and back.
    const int expected[] = {86, 86, 21, 107}; // span x 1.07
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(s.FindCol(i));
        EXPECT_NEAR(s.FindCol(i)->WidthPixels(), expected[i], 1) << i;
    }
}

TEST_F(ExportXls, TheExtensionDecidesTheFormat)
{
    // The extension is compared without regard to case, and a name with none counts as HTML. An
    // .xlsx name is refused and not taken for .xls, though it begins the same way.
    const std::pair<const char*, QelExportFormat> cases[] = {
        {"a.xls", QelExportFormat::Xls},    {"a.XLS", QelExportFormat::Xls},   {"a.html", QelExportFormat::Html},
        {"a.htm", QelExportFormat::Html},   {"/d/a", QelExportFormat::Html},   {"a.xlsx", QelExportFormat::Refused},
        {"a.pdf", QelExportFormat::Refused},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(QelExportFormatOf(QString::fromLatin1(name)), format) << name;
}

TEST_F(ExportXls, CellsBecomeRangesWithTheirShownTextAndLooks)
{
    // The page has four rows: two of a single 300 wide cell merged into one, then two of three
    // cells. The split rows below give the sheet its three columns, so the wide cell has to span
    // all of them.
    TQelPage page;
    addGridRow(page, 1, 300)->Cells[0]->SetText(QStringLiteral("M"));
    addGridRow(page, 1, 300);
    page.Rows[0]->Cells[0]->AddMergedCell(page.Rows[1]->Cells[0]);
    TQelReportLine* row = addGridRow(page, 3);
    // ChangeCellClass gives back the cell that now stands in that place, already of the new kind,
    // which is what makes the cast valid.
    auto* n = static_cast<TQELNumeric*>(row->ChangeCellClass(1, TQELNumeric::StaticClass()));
    n->SetAsFloat(1234.5);
    n->SetDisplayFormat(QStringLiteral(",0.00"));
    row->Cells[2]->SetText(QStringLiteral("w"));
    row->Cells[2]->SetFillColor(clWhite);
    row->Cells[2]->SetTextMode(1);
    TQelReportLine* row3 = addGridRow(page, 3);
    row3->Cells[0]->SetText(QStringLiteral("r"));
    row3->Cells[0]->SetFillColor(0x0000FF);
    // Colours carry red in the lowest byte, so 0x0000FF is red and 0x00FF00 green. The left and
    // top borders are set apart from the rest so that the checks can tell which entry of the
    // range's border array belongs to which side.
    row3->Cells[0]->SetBorder(sdLeft, TQelCellBorder{2, lsDouble, 0x00FF00});
    row3->Cells[0]->SetBorder(sdTop, TQelCellBorder{1, lsNone, 0});
    row3->Cells[0]->HAlign = 2;
    layout(page);
    report.PreparedPages.append(pageRecord(page));

    TQELExportXls f(&report);
    // Run with an empty name still fills the workbook, and the checks read it directly without
    // going through a file.
    f.Run(QString());
    const TBixXLSWorksheet& s = *f.Workbook().Sheet(0);
    const TBixXLSRange* m = rangeAt(s, 0, 0);
    ASSERT_TRUE(m);
    // Right and Bottom belong to the range: columns 0 to 2 and rows 0 to 1, three by two cells.
    EXPECT_EQ(std::tuple(m->Right, m->Bottom), std::tuple(2, 1)); // 3 x 2, merged
    EXPECT_TRUE(m->IsMerged());
    EXPECT_TRUE(m->Value().toString().startsWith(QStringLiteral("M")));
    EXPECT_FALSE(rangeAt(s, 0, 1));
    ASSERT_TRUE(rangeAt(s, 0, 2) && rangeAt(s, 1, 2) && rangeAt(s, 2, 2));
    // An empty cell exports as a single space, not as an empty value.
    EXPECT_EQ(rangeAt(s, 0, 2)->Value(), QVariant(QStringLiteral(" ")));
    // The number goes out as the text the report shows, 1234.5 under ",0.00" becoming "1,234.50",
    // and the range is of the text kind. The reader of the file sees the report's own formatting
    // and not a raw number.
    EXPECT_EQ(rangeAt(s, 1, 2)->Value(), QVariant(QStringLiteral("1,234.50")));
    EXPECT_EQ(rangeAt(s, 1, 2)->kind(), TBixXLSRange::Text);
    EXPECT_TRUE(rangeAt(s, 0, 2)->Wrap);  // text mode 0 wraps
    EXPECT_FALSE(rangeAt(s, 2, 2)->Wrap); // shrink does not
    // A white fill counts as no fill, so the pattern is 0; the red cell in the next row has
    // pattern 17.
    EXPECT_EQ(rangeAt(s, 2, 2)->FillPattern, 0);
    const TBixXLSRange* red = rangeAt(s, 0, 3);
    ASSERT_TRUE(red);
    EXPECT_EQ(std::tuple(int(red->FillPattern), red->FillColor), std::tuple(17, 0x0000FFu));
    EXPECT_EQ(red->HAlign, 3);
    EXPECT_EQ(red->Borders().B[3], (TBixXLSBorder{0x00FF00, 6, 2})); // double, left
    EXPECT_EQ(red->Borders().B[5].LineStyle, 0);                      // none, top
    EXPECT_EQ(red->Borders().B[2].LineStyle, 1);                      // solid, bottom
    EXPECT_EQ(s.FindRow(3)->HeightPixels(), 24);
}

// Cells of a column mostly look alike and are exported so; a cell that
// differs from the one before it in any one look exports as it would alone.
TEST_F(ExportXls, ACellDifferingInOneLookExportsItsOwnLooks)
{
    using Change = std::function<void(TQelReportCell&)>;
    // Each entry changes one look and leaves the rest as they were. If the export reuses the looks
    // of the cell before, a look left out of its comparison would make exactly that entry fail.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"bold", [](TQelReportCell& c) { c.LogFont.Weight = 700; }},
        {"italic", [](TQelReportCell& c) { c.LogFont.Italic = 1; }},
        {"underline", [](TQelReportCell& c) { c.LogFont.Underline = 1; }},
        {"strike-out", [](TQelReportCell& c) { c.LogFont.StrikeOut = 1; }},
        {"size", [](TQelReportCell& c) { c.LogFont.SetSize(14); }},
        {"face", [](TQelReportCell& c) { c.LogFont.FaceName = QStringLiteral("SimHei"); }},
        {"character set", [](TQelReportCell& c) { c.LogFont.CharSet = 0; }},
        {"text colour", [](TQelReportCell& c) { c.SetTextColor(0x0000FF); }},
        {"fill", [](TQelReportCell& c) { c.SetFillColor(0x00FF00); }},
        {"across", [](TQelReportCell& c) { c.HAlign = 2; }},
        {"down", [](TQelReportCell& c) { c.VAlign = 2; }},
        {"text mode", [](TQelReportCell& c) { c.SetTextMode(1); }},
        {"format", [](TQelReportCell& c) { c.SetDisplayFormat(QStringLiteral("0.00")); }},
        {"border", [](TQelReportCell& c) { c.SetBorder(sdRight, TQelCellBorder{2, lsDash, 0xFF0000}); }},
    };
    const auto borders = [](const TBixXLSRange& r) {
        QStringList sides;
        for (const TBixXLSBorder& b : r.Borders().B)
            sides << QStringLiteral("%1/%2/%3").arg(b.LineStyle).arg(b.Weight).arg(b.Color);
        return sides.join(u' ');
    };
    // Puts all looks of a range into one string, so that two ranges compare at once and a failure
    // prints both sides. The number format is looked up as text in the range's own workbook,
    // because the ranges compared come from different workbooks and their format numbers need not
    // agree.
    const auto looks = [&](const TBixXLSRange& r) {
        const TBixFont& f = r.Font();
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 | %9 %10 %11 %12 %13 %14 | %15")
            .arg(f.Name)
            .arg(f.Height)
            .arg(f.Color)
            .arg(f.Bold)
            .arg(f.Italic)
            .arg(f.Underline)
            .arg(f.StrikeOut)
            .arg(f.Charset)
            .arg(r.HAlign)
            .arg(r.VAlign)
            .arg(r.Wrap)
            .arg(r.FillPattern)
            .arg(r.FillColor)
            .arg(r.Sheet()->Workbook()->Formats().at(r.FormatId()))
            .arg(borders(r));
    };
    // One row: a plain cell before each changed one.
    TQelReport whole;
    TQelPage page;
    // Two cells for each change: the plain one at 2i and the changed one at 2i + 1. Each changed
    // cell thus follows a plain one, and each plain cell after the first follows a changed one, so
    // looks have to switch both ways along the row.
    TQelReportLine* row = addGridRow(page, int(changes.size()) * 2, 40);
    for (size_t i = 0; i < changes.size(); ++i) {
        row->Cells[int(2 * i)]->SetText(QStringLiteral("p"));
        row->Cells[int(2 * i + 1)]->SetText(QStringLiteral("c"));
        changes[i].second(*row->Cells[int(2 * i + 1)]);
    }
    layout(page);
    whole.PreparedPages.append(pageRecord(page));
    TQELExportXls all(&whole);
    all.Run(QString());
    const TBixXLSWorksheet& s = *all.Workbook().Sheet(0);
    for (size_t i = 0; i < changes.size(); ++i) {
        // The changed cell alone on a page of its own.
        TQelReport alone;
        TQelPage one;
        TQelReportLine* cells = addGridRow(one, 1, 40);
        cells->Cells[0]->SetText(QStringLiteral("c"));
        changes[i].second(*cells->Cells[0]);
        layout(one);
        alone.PreparedPages.append(pageRecord(one));
        TQELExportXls single(&alone);
        single.Run(QString());
        // Column numbers equal cell numbers here because the page has a single row of equal cells.
        // own comes from a workbook where no other cell came before it, so it serves as the
        // expected value.
        const TBixXLSRange* plain = rangeAt(s, int(2 * i), 0);
        const TBixXLSRange* changed = rangeAt(s, int(2 * i + 1), 0);
        const TBixXLSRange* own = rangeAt(*single.Workbook().Sheet(0), 0, 0);
        ASSERT_TRUE(plain && changed && own) << changes[i].first;
        EXPECT_EQ(looks(*changed), looks(*own)) << changes[i].first;
        // Shows that the change is visible in the export at all. Without it a look that the filter
        // dropped in both workbooks would pass the comparison above.
        EXPECT_NE(looks(*changed), looks(*plain)) << changes[i].first;
    }
}

// Every range of a sheet: place, text, looks and font.
QStringList sheetListing(const TBixXLSWorksheet& s)
{
    // One line of text for each range, in the sheet's own order, so two sheets are equal when
    // their lists are. A difference shows up in the failure message as the line with the place and
    // text concerned.
    QStringList lines;
    for (int i = 0; i < s.RangeCount(); ++i) {
        const TBixXLSRange& r = *s.Range(i);
        QStringList borders;
        for (const TBixXLSBorder& b : r.Borders().B)
            borders << QStringLiteral("%1/%2").arg(b.LineStyle).arg(b.Color);
        lines << QStringLiteral("%1,%2-%3,%4 [%5] h%6 v%7 w%8 fill %9/%10 font %11 %12 %13 %14 | %15")
                     .arg(r.Left)
                     .arg(r.Top)
                     .arg(r.Right)
                     .arg(r.Bottom)
                     .arg(r.Value().toString())
                     .arg(r.HAlign)
                     .arg(r.VAlign)
                     .arg(r.Wrap)
                     .arg(r.FillPattern)
                     .arg(r.FillColor)
                     .arg(r.Font().Name)
                     .arg(r.Font().Height)
                     .arg(r.Font().Color)
                     .arg(r.Font().Bold)
                     .arg(borders.join(QLatin1Char(' ')));
    }
    return lines;
}

// Pages read back from their records one after another into one page
// export as each page does alone: what a page leaves (texts, merges,
// fills, borders, cell kinds) never reaches the next.
TEST_F(ExportXls, PagesReadBackOneAfterAnotherExportAsAlone)
{
    std::vector<QByteArray> records;
    // Builds a grid, lets shape alter it and only then lays it out and records it, so heights are
    // worked out from the final texts and merges.
    const auto add = [&](int rows, int cols, const std::function<void(TQelPage&)>& shape) {
        TQelPage page;
        buildGrid(page, rows, cols, 100);
        shape(page);
        layout(page);
        records.push_back(pageRecord(page));
    };
    const auto text = [](TQelPage& p, int r, int c, const QString& t) { p.Rows[r]->Cells[c]->SetText(t); };
    // A title merged across the row, a money cell, a long name.
    add(3, 3, [&](TQelPage& p) {
        // Merging cell by cell takes in the whole row; the title is set after that, on the cell
        // that remains.
        p.Rows[0]->Cells[0]->AddMergedCell(p.Rows[0]->Cells[1]);
        p.Rows[0]->Cells[0]->AddMergedCell(p.Rows[0]->Cells[2]);
        text(p, 0, 0, u8("商品清单"));
        auto* n = static_cast<TQELNumeric*>(p.Rows[2]->ChangeCellClass(1, TQELNumeric::StaticClass()));
        n->SetAsFloat(123456789012.5);
        n->SetDisplayFormat(QStringLiteral(",0.00"));
        text(p, 1, 2, u8("𪚥记商贸有限公司华东区第一分公司营业部门市零售"));
    });
    // The same shape: no merge, two lines, data that reads like a formula,
    // a red fill, a double border and a bold font.
    add(3, 3, [&](TQelPage& p) {
        text(p, 0, 1, QStringLiteral("x\r\ny"));
        TQelReportCell* data = p.Rows[1]->Cells[0];
        // Sets the memo, the value and the data text to the same string by hand, so the cell holds
        // text that starts with "=" as data. The listing compared below then shows it as the
        // range's text in both exports.
        data->Memo = {QStringLiteral("=SUM(a)")};
        data->ValueText = data->DataMemo = data->Memo.front();
        p.Rows[1]->Cells[1]->SetFillColor(0x0000FF);
        p.Rows[2]->Cells[2]->SetBorder(sdLeft, TQelCellBorder{2, lsDouble, 0x00FF00});
        TQelLogFont bold = p.Rows[2]->Cells[0]->LogFont;
        bold.Weight = 700;
        p.Rows[2]->Cells[0]->SetLogFont(bold);
    });
    // Empty cells after full ones, a merge down two rows.
    add(3, 3, [&](TQelPage& p) {
        // Clears the grid's own texts in every cell, so anything that shows in this page's sheet,
        // apart from the "M", would have come from the page before.
        for (TQelReportLine* row : std::as_const(p.Rows))
            for (TQelReportCell* cell : std::as_const(row->Cells))
                cell->SetText(QString());
        p.Rows[0]->Cells[0]->AddMergedCell(p.Rows[1]->Cells[0]);
        text(p, 0, 0, QStringLiteral("M"));
    });
    // A page of another shape, then the first shape again with nothing set, so the page that is
    // read into has to lose and regain rows and cells. The two columns of this page end at 100 and
    // 200, edges the wider pages share, so its ranges get the same column numbers in the joint
    // export as alone.
    add(4, 2, [](TQelPage&) { });
    add(3, 3, [](TQelPage&) { });
    for (const QByteArray& record : records)
        report.PreparedPages.append(record);

    TQELExportXls all(&report);
    // A sheet for each page makes sheet k comparable with the export of record k by itself; on one
    // sheet the rows would be shifted.
    all.MultipleSheets = true;
    all.Run(QString());
    ASSERT_EQ(all.Workbook().SheetCount(), int(records.size()));
    for (size_t k = 0; k < records.size(); ++k) {
        TQelReport alone;
        // Gives the single-page report the same grid of its own as the fixture's report, so the
        // two exports differ in nothing but the pages around the one compared.
        buildGrid(alone, 1, 3, 100);
        alone.PreparedPages.append(records[k]);
        TQELExportXls one(&alone);
        one.Run(QString());
        EXPECT_EQ(sheetListing(*all.Workbook().Sheet(int(k))), sheetListing(*one.Workbook().Sheet(0)))
            << "page " << k + 1;
    }
}

TEST_F(ExportXls, PagesAsSheetsOrDownOneSheetWithBreaks)
{
    addPages(report, 3, 2, 3);
    {
        TQELExportXls f(&report);
        f.MultipleSheets = true;
        f.Run(QString());
        ASSERT_EQ(f.Workbook().SheetCount(), 3);
        for (int k = 0; k < 3; ++k) {
            const TBixXLSWorksheet& s = *f.Workbook().Sheet(k);
            EXPECT_EQ(s.Name(), QStringLiteral("Sheet%1").arg(k + 1));
            EXPECT_EQ(rangeAt(s, 0, 0)->Value().toString(), QStringLiteral("P%1").arg(k + 1));
            // Rows are counted from 0, so two rows end at 1 on every sheet.
            EXPECT_EQ(s.LastRow, 1);
        }
    }
    struct Case {
        int from, to;
        QStringList firsts;
        QList<int> breaks;
    };
    // On one sheet page k starts at row 2k, and a break is kept after each page, the last
    // included: three pages of two rows give 2, 4 and 6. With pages 2 to 3 chosen the rows start
    // again at 0, so the breaks are 2 and 4 and not the rows these pages would have in a full
    // export.
    const Case cases[] = {{-1, -1, {u8("P1"), u8("P2"), u8("P3")}, {2, 4, 6}}, {2, 3, {u8("P2"), u8("P3")}, {2, 4}}};
    for (const Case& c : cases) {
        TQELExportXls f(&report);
        f.RangeFrom = c.from;
        f.RangeTo = c.to;
        f.Run(QString());
        ASSERT_EQ(f.Workbook().SheetCount(), 1);
        const TBixXLSWorksheet& s = *f.Workbook().Sheet(0);
        for (int k = 0; k < c.firsts.size(); ++k)
            EXPECT_EQ(rangeAt(s, 0, 2 * k)->Value().toString(), c.firsts[k]);
        EXPECT_EQ(s.LastRow, 2 * int(c.firsts.size()) - 1);
        EXPECT_EQ(s.PageBreaks(), c.breaks);
    }
}

TEST_F(ExportXls, TheDialogTakesItsOptionsAndCancelWritesNothing)
{
    addPages(report, 3);
    const QString file = path(QStringLiteral("out.xls"));
    // Cancel.
    hooks.onWindow(QStringLiteral("TDlgQELExportXls"), [&](QDialog* d) {
        // The hook is given the dialog in place of a person: it shows it, clicks and returns the
        // result the dialog ended with. BitBtn2 is Cancel and BitBtn1 is OK.
        auto* dlg = static_cast<TDlgQELExportXls*>(d);
        dlg->show();
        QTest::mouseClick(dlg->BitBtn2, Qt::LeftButton);
        return dlg->result();
    });
    hooks.expect(plat::ui::Expect::file(QString(), file));
    {
        TQELExportXls f(&report);
        f.Execute(QString());
    }
    EXPECT_FALSE(QFile::exists(file));
    // Drops the scripted answer the cancelled run did not use. Left in place, it would be handed
    // to the first save dialog of the next part, ahead of out.xlsx.
    hooks.script.clear();

    // No name, a refused extension, a reversed range, then a good choice.
    hooks.onWindow(QStringLiteral("TDlgQELExportXls"), [&](QDialog* d) {
        auto* dlg = static_cast<TDlgQELExportXls*>(d);
        dlg->show();
        // The upper page number starts at the number of pages, and the range boxes stay disabled
        // until the page range option RB2 is chosen.
        EXPECT_EQ(dlg->Ed2->value(), 3);
        EXPECT_FALSE(dlg->Ed1->isEnabled());
        // OK with no file name keeps the dialog open. Each refused attempt below is checked the
        // same way, by the dialog still being visible, and the three messages are checked after
        // Execute.
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        // Opens the scripted save dialog. The .xlsx name is taken into the edit field as it is and
        // refused when OK is pressed, so the extension is checked at that point.
        QTest::mouseClick(dlg->SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(dlg->FileEd->text(), path(QStringLiteral("out.xlsx")));
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        QTest::mouseClick(dlg->SpeedButton1, Qt::LeftButton);
        dlg->RB2->click();
        EXPECT_TRUE(dlg->Ed1->isEnabled());
        dlg->Ed1->setValue(3);
        dlg->Ed2->setValue(2);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        dlg->Ed1->setValue(2);
        dlg->Ed2->setValue(3);
        // Both boxes are clicked once and so change from their starting state: the file is not
        // opened afterwards, and pages 2 and 3 go to a sheet each, which gives the two sheets
        // counted at the end.
        QTest::mouseClick(dlg->CBOpenExcel, Qt::LeftButton);
        QTest::mouseClick(dlg->CBMultSheet, Qt::LeftButton);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return dlg->result();
    });
    // The scripted answers are used up in order, one for each save dialog: the refused name first
    // and then the good one.
    hooks.expect(plat::ui::Expect::file(QString(), path(QStringLiteral("out.xlsx"))));
    hooks.expect(plat::ui::Expect::file(QString(), file));
    TQELExportXls f(&report);
    f.Execute(QString());
    EXPECT_TRUE(hooks.shown(u8("请输入文件名!")));
    EXPECT_TRUE(hooks.shown(u8("只能导出为.xls或.html文件!")));
    EXPECT_TRUE(hooks.shown(u8("请正确输入选定页面")));
    EXPECT_TRUE(f.Saved);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(f.Workbook().SheetCount(), 2);
    EXPECT_TRUE(hooks.opened.empty());
}

TEST_F(ExportXls, AFailedSaveIsReportedAndLeavesNoFile)
{
    addPages(report, 1);
    // An ordinary file stands where the path needs a folder, so nothing below it can be created.
    // Both formats have to fail in the same way and name the file that was asked for.
    QFile blocker(path(QStringLiteral("notadir")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const char* name : {"notadir/x.xls", "notadir/x.html"}) {
        const QString file = path(QString::fromLatin1(name));
        TQELExportXls f(&report);
        f.Run(file);
        EXPECT_FALSE(f.Saved);
        ASSERT_TRUE(hooks.last());
        EXPECT_TRUE(hooks.last()->text.contains(file)) << hooks.last()->text.toStdString();
        EXPECT_TRUE(hooks.last()->text.contains(u8("文件夹不存在"))) << hooks.last()->text.toStdString();
        EXPECT_TRUE(hooks.opened.empty());
    }
    // Just the blocking file is left: no half-written spreadsheet, and no page folder from the
    // HTML attempt.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notadir")});
    // A written file is opened when asked.
    TQELExportXls f(&report);
    // OpenWhenDone is left as it starts, so a successful save opens the file; the test hooks note
    // the name in opened. The failed runs above left that list empty.
    f.Run(path(QStringLiteral("ok.xls")));
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], path(QStringLiteral("ok.xls")));
}

// Texts past a spreadsheet cell's limit are cut; the export says so once,
// however many cells and sheets, before the file is opened. HTML keeps them.
TEST_F(ExportXls, OverlongTextsAreCutAndToldOnce)
{
    // Two pages with one long text each, written to two sheets, show that the count runs over the
    // whole workbook: the notice speaks of 2 texts and appears once.
    for (int k = 1; k <= 2; ++k) {
        TQelPage page;
        buildGrid(page, 2, 3);
        page.Rows[1]->Cells[1]->SetText(QString(70000, QLatin1Char('x')));
        report.PreparedPages.append(pageRecord(page));
    }
    TQELExportXls f(&report);
    f.MultipleSheets = true;
    f.Run(path(QStringLiteral("long.xls")));
    ASSERT_TRUE(f.Saved) << f.Failure.toStdString();
    EXPECT_EQ(f.Notice, BixTextsCutText(2));
    EXPECT_TRUE(f.Notice.contains(QStringLiteral("32767"))) << f.Notice.toStdString();
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0].text, f.Notice);
    EXPECT_EQ(hooks.messages[0].icon, plat::ui::Icon::Information);
    EXPECT_EQ(hooks.opened.size(), 1u);

    // Empties the message list so that the HTML run can be checked for having shown none.
    hooks.messages.clear();
    TQELExportXls h(&report);
    h.Run(path(QStringLiteral("long.html")));
    ASSERT_TRUE(h.Saved);
    EXPECT_TRUE(h.Notice.isEmpty());
    EXPECT_TRUE(hooks.messages.empty());
    // The search for all 70000 characters in a row fails if even one has been cut.
    EXPECT_TRUE(readAll(path(QStringLiteral("long_files/Sheet0.htm"))).contains(QString(70000, QLatin1Char('x'))));
}

namespace {

// Pages of `perPage` rows of two cells, "row number" and "x" + row number,
// `rows` rows in all; kept as page objects or as records.
void addNumberedPages(TQelReport& report, int rows, int perPage, bool objects)
{
    // first is the number of the page's first row. The last page takes what is left: 70000 rows at
    // 97 a page make 721 full pages and one of 63. The numbers run on across pages, so a lost,
    // repeated or misplaced row shows when the columns are read back.
    for (int first = 0; first < rows; first += perPage) {
        auto page = std::make_unique<TQelPage>();
        const int n = std::min(perPage, rows - first);
        for (int r = 0; r < n; ++r) {
            TQelReportLine* row = addGridRow(*page, 2);
            row->Cells[0]->SetText(QString::number(first + r));
            row->Cells[1]->SetText(QStringLiteral("x%1").arg(first + r));
        }
        layout(*page);
        // A kept page is moved into the list, which then owns it; otherwise the list gets a record
        // and the page goes at the end of the pass.
        if (objects)
            report.PreparedPages.append(std::move(page));
        else
            report.PreparedPages.append(pageRecord(*page));
    }
}

} // namespace

// One sheet mode: a page that would pass a sheet's 65,536th row starts the
// next sheet, so every row is read back once and in order.
TEST_F(ExportXls, TallReportsContinueOnNewSheets)
{
    // A page is not split between sheets. After 675 pages of 97 rows a sheet holds 65475, and one
    // more would reach 65572, past 65536. So 70000 rows leave 70000 - 65475 = 4525 for the second
    // sheet, and 140000 leave 140000 - 2 x 65475 = 9050 for the third. The strings give name, rows
    // and columns of each sheet.
    struct Case {
        int rows;
        bool objects;
        QString sheets;
    } cases[] = {
        // Whole pages of 97 rows: 675 of them fill 65,475 rows of a sheet.
        {70000, false, u8("Sheet1:65475:2 Sheet2:4525:2")},
        {140000, true, u8("Sheet1:65475:2 Sheet2:65475:2 Sheet3:9050:2")},
    };
    for (const Case& c : cases) {
        TQelReport r;
        buildGrid(r, 1, 2, 100);
        addNumberedPages(r, c.rows, 97, c.objects);
        TQELExportXls f(&r);
        f.OpenWhenDone = false;
        const QString file = path(QStringLiteral("tall.xls"));
        f.Run(file);
        ASSERT_TRUE(f.Saved) << f.Failure.toStdString();
        // The first output line lists the sheets. The second has three answers: whether the first
        // columns of all sheets, joined, count from 0 without a gap, whether the second columns do
        // the same with their "x", and whether every page break lies within the rows of its own
        // sheet.
        const QString script = u8(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print(' '.join('%s:%d:%d' % (s.name, s.nrows, s.ncols) for s in b.sheets()))
n = int(sys.argv[2])
print([v for s in b.sheets() for v in s.col_values(0)] == [str(i) for i in range(n)],
      [v for s in b.sheets() for v in s.col_values(1)] == ['x%d' % i for i in range(n)],
      all(0 < p[0] <= s.nrows for s in b.sheets() for p in s.horizontal_page_breaks))
)");
        const QStringList lines = python(script, {file, QString::number(c.rows)}).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), c.sheets);
        EXPECT_EQ(lines.value(1), u8("True True True")) << c.rows;
        if (c.rows > 100000) continue;
        // LibreOffice reads the same sheets.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // Goes on instead of skipping the test, because the checks through xlrd have already been
        // made by then and should still count.
        if (soffice.isEmpty()) {
            std::printf("LibreOffice is not installed: its reading of the sheets is not checked\n");
            continue;
        }
        QProcess::execute(soffice,
                          {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                           QStringLiteral("--outdir"), dir.path(), file});
        // An .xlsx file is a zip archive, so this counts the row elements in each sheet's XML and
        // pairs them with the sheet names from the workbook part.
        const QString rows = u8(R"py(
import sys, re, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(' '.join('%s:%d' % (n, z.read('xl/worksheets/sheet%d.xml' % (i + 1)).count(b'<row '))
               for i, n in enumerate(re.findall(r'<sheet name="([^"]+)"', z.read('xl/workbook.xml').decode()))))
)py");
        EXPECT_EQ(python(rows, {path(QStringLiteral("tall.xlsx"))}).trimmed(), u8("Sheet1:65475 Sheet2:4525"));
    }
}

TEST_F(ExportXls, KeptPagesExportAsTheirRecordsDo)
{
    // Indexed by the flag: files[0] comes from pages kept as records and files[1] from pages kept
    // as objects. Thirty rows at 12 a page give pages of 12, 12 and 6.
    QByteArray files[2];
    for (const bool objects : {false, true}) {
        TQelReport r;
        buildGrid(r, 1, 2, 100);
        addNumberedPages(r, 30, 12, objects);
        TQELExportXls f(&r);
        f.OpenWhenDone = false;
        const QString file = path(QStringLiteral("k%1.xls").arg(objects));
        f.Run(file);
        ASSERT_TRUE(f.Saved);
        // Read after the run, this shows that the two reports really keep their pages in different
        // ways, and that the export did not turn one kind into the other.
        EXPECT_EQ(r.PreparedPages.object(0) != nullptr, objects);
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        files[objects] = in.readAll();
    }
    // The files agree byte for byte, so nothing in them may depend on how a page was kept.
    EXPECT_EQ(files[0], files[1]);
}

TEST_F(ExportXls, TooManyColumnsForASheetAreRefusedNamingTheLimit)
{
    // 257 columns is one more than an .xls sheet takes. The cells are just 4 wide, and it is their
    // number and not the width of the page that counts.
    TQelReport r;
    buildGrid(r, 1, 257, 4);
    TQelPage page;
    buildGrid(page, 2, 257, 4);
    r.PreparedPages.append(pageRecord(page));
    // The limit belongs to the sheet, so giving each page a sheet of its own does not help. The
    // error is thrown out of Run, unlike a failed save, which Run reports with a message.
    for (const bool multiple : {false, true}) {
        TQELExportXls f(&r);
        f.MultipleSheets = multiple;
        f.OpenWhenDone = false;
        try {
            f.Run(path(QStringLiteral("wide.xls")));
            ADD_FAILURE() << "no error";
        } catch (const EQelError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("257")) && e.message().contains(QStringLiteral("256")))
                << e.what();
        }
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("wide.xls"))));
    }
    // HTML has no such limit.
    TQELExportXls f(&r);
    f.OpenWhenDone = false;
    f.Run(path(QStringLiteral("wide.html")));
    EXPECT_TRUE(f.Saved);
}

// A rich-text cell exports the plain text of its document, line by line.
TEST_F(ExportXls, RichTextCellsExportTheirText)
{
    TQelPage page;
    TQelReportLine* row = addGridRow(page, 2);
    auto* rich = static_cast<TQELRichText*>(row->ChangeCellClass(0, TQELRichText::StaticClass()));
    // Three paragraphs, one with bold text inside. In the sheet each paragraph becomes a line and
    // the markup is gone.
    rich->RichEdit()->setHtml(u8("<p>第一行 <b>粗体</b></p><p>第二行</p><p>third line</p>"));
    row->ChangeCellClass(1, TQELRichText::StaticClass()); // an empty document
    layout(page);
    report.PreparedPages.append(pageRecord(page));
    TQELExportXls f(&report);
    f.OpenWhenDone = false;
    const QString file = path(QStringLiteral("rich.xls"));
    f.Run(file);
    ASSERT_TRUE(f.Saved);
    const QString script = u8(R"(
import sys, json, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps(s.row_values(0)[:2]))
)");
    // The script answers in JSON because the first text has line breaks in it: printed plainly,
    // they could not be told from the end of the output line.
    const QJsonArray cells = QJsonDocument::fromJson(python(script, {file}).toUtf8()).array();
    // Both cells are read: the rich text and the empty document, which exports as a single space
    // like any empty cell.
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].toString(), u8("第一行 粗体\n第二行\nthird line"));
    EXPECT_EQ(cells[1].toString(), u8(" "));
}

// A name typed without an extension takes the one of the filter chosen.
TEST_F(ExportXls, TheChosenFilterGivesTheExtension)
{
    // The filter supplies an extension just for a name that has none. A typed extension wins over
    // the filter, as in the last case, where a.xls stays .xls under the HTML filter.
    struct Case {
        const char *filter, *typed, *written;
    } cases[] = {
        {"", "a", "a.xls"}, // the first filter line
        {"Exel文档(*.xls)", "a", "a.xls"},
        {"Html文档(*.html)", "a", "a.html"},
        {"Html文档(*.html)", "a.htm", "a.htm"},
        {"Html文档(*.html)", "a.xls", "a.xls"},
    };
    for (const Case& c : cases) {
        hooks.expect(plat::ui::Expect::file(QString(), path(u8(c.typed)), u8(c.filter)));
        EXPECT_EQ(QelAskExportFile(nullptr, u8("导出"), QString(), QelExportFileFilter()), path(u8(c.written)))
            << c.filter << " " << c.typed;
    }

    // Through the dialog: the HTML filter and a bare name write HTML pages.
    addPages(report, 2);
    hooks.onWindow(QStringLiteral("TDlgQELExportXls"), [&](QDialog* d) {
        auto* dlg = static_cast<TDlgQELExportXls*>(d);
        dlg->show();
        QTest::mouseClick(dlg->SpeedButton1, Qt::LeftButton);
        // The extension is already in the edit field when the save dialog closes, so the user sees
        // the full name before pressing OK.
        EXPECT_EQ(dlg->FileEd->text(), path(QStringLiteral("bill.html")));
        QTest::mouseClick(dlg->CBOpenExcel, Qt::LeftButton);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return dlg->result();
    });
    hooks.expect(plat::ui::Expect::file(QString(), path(QStringLiteral("bill")), u8("Html文档(*.html)")));
    TQELExportXls f(&report);
    f.Execute(QString());
    EXPECT_TRUE(f.Saved);
    // A bare name under the HTML filter must not fall back to the spreadsheet format, which is
    // what the first filter line would have given.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bill.xls"))));
    QFile html(path(QStringLiteral("bill.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().startsWith("<!DOCTYPE HTML"));
}

// ---- HTML pages

TEST(HtmlWriter, FilesFramesWidthRowSpansAndEscapes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("report_files"));
    QDir().mkpath(folder);
    // Sheet5.htm and Sheet0_p3.bmp are named like pages and pictures of an earlier, larger export,
    // and the new one removes them. notes.txt and Sheets.htm do not fit that pattern and have to
    // stay: "Sheets" starts like a page name but has no number.
    for (const char* stale : {"Sheet5.htm", "Sheet0_p3.bmp", "notes.txt", "Sheets.htm"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(stale));
        f.open(QIODevice::WriteOnly);
    }
    TBixXLSWorkbook book;
    TBixXLSWorksheet* s = book.AddSheet();
    s->SetName(u8("a<b>&\"c"));
    // The arguments are left, top, right and bottom, all included, so this range covers two
    // columns of the first row and needs a colspan in the HTML.
    TBixXLSRange* wide = s->AddRange(0, 0, 1, 0);
    // Leading spaces and the second of two spaces in a row would vanish in a browser, so they are
    // written as no-break spaces. A single space stays, which leaves the line a place to wrap.
    wide->SetValue(u8("  中文  x"));
    TBixXLSBorders thin;
    // Entries 2 to 5 are the four sides of the range. As they are all alike, the style sheet gets
    // one border rule and not one for each side.
    for (int i = 2; i <= 5; ++i)
        thin.B[i] = TBixXLSBorder{0, 1, 1};
    wide->SetBorders(thin);
    TBixFont font;
    font.Name = u8("it's");
    wide->SetFont(font);
    s->AddRange(0, 1, 0, 1)->SetValue(u8("b"));
    s->AddImage(1, 1, QImage(4, 4, QImage::Format_RGB32), 2, 2);
    // The second sheet has no range over several columns. Its first row can carry the column
    // widths itself, so the extra row of zero height that Sheet0.htm begins with is left out.
    TBixXLSWorksheet* plain = book.AddSheet();
    plain->AddRange(0, 0, 0, 0)->SetValue(u8("p"));
    plain->AddRange(1, 0, 1, 0)->SetValue(u8("q"));

    const QString file = dir.filePath(QStringLiteral("report.html"));
    book.SaveAsHTML(file);
    // The names are sorted with capitals before small letters, so the lower case header.htm and
    // notes.txt come last.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({u8("Sheet0.htm"), u8("Sheet0_p0.bmp"), u8("Sheet1.htm"), u8("Sheets.htm"), u8("header.htm"),
                           u8("notes.txt")}));
    const QString meta = u8("<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    const QString frame = readAll(file);
    EXPECT_TRUE(frame.contains(u8("src=\"report_files/header.htm\"")));
    EXPECT_TRUE(frame.contains(u8("src=\"report_files/Sheet0.htm\"")));
    EXPECT_TRUE(frame.contains(meta));
    const QString header = readAll(folder + u8("/header.htm"));
    EXPECT_TRUE(header.contains(u8("<A href=\"Sheet0.htm\" target=sheet><font face=\"Arial\">a&lt;b&gt;&amp;&quot;c</FONT>")));
    EXPECT_TRUE(header.contains(u8("href=\"Sheet1.htm\"")));
    const QString sheet0 = readAll(folder + u8("/Sheet0.htm"));
    EXPECT_TRUE(sheet0.contains(meta));
    EXPECT_TRUE(sheet0.contains(u8(" <TITLE>\r\n  a&lt;b&gt;&amp;&quot;c\r\n")));
    // Spans: a zero-height row of width cells first.
    EXPECT_TRUE(sheet0.contains(u8(" <TR style=\"height:0px\" >\r\n  <TD style=\"width:")));
    EXPECT_TRUE(sheet0.contains(u8(" colspan=2 CLASS=c2>")));
    EXPECT_TRUE(sheet0.contains(u8("&nbsp;&nbsp;中文 &nbsp;x</SPAN>")));
    EXPECT_TRUE(sheet0.contains(u8("{ border:.5pt solid #000000;")));
    EXPECT_TRUE(sheet0.contains(u8("font-family : 'it\\'s'")));
    EXPECT_TRUE(sheet0.contains(u8("<IMG src=\"Sheet0_p0.bmp\" style=\"width:100%;height:100%;border: #ffffff .5pt solid\">")));
    const QString sheet1 = readAll(folder + u8("/Sheet1.htm"));
    EXPECT_FALSE(sheet1.contains(u8("height:0px")));
    EXPECT_TRUE(sheet1.contains(u8(" <TR style=\"height:19px\" >\r\n  <TD style=\"width:")));
    // Two cells carry a width, one for each column: the widths are stated in the first row and not
    // again.
    EXPECT_EQ(sheet1.count(u8("<TD style=\"width:")), 2);
}

namespace {

// A workbook of `sheets` sheets with `cells` texts each, and a picture.
void fillBook(TBixXLSWorkbook& book, int sheets, int cells, const QString& text)
{
    // Fills ten columns and then goes on to the next row: text 12 lands in column 2 of row 1. The
    // picture goes on the first sheet and is written as Sheet0_p0.bmp, so a book needs at least
    // one sheet.
    for (int i = 0; i < sheets; ++i) {
        TBixXLSWorksheet* s = book.AddSheet();
        for (int c = 0; c < cells; ++c)
            s->AddRange(c % 10, c / 10, c % 10, c / 10)->SetValue(text + QString::number(c));
    }
    book.Sheet(0)->AddImage(0, 0, QImage(4, 4, QImage::Format_RGB32), 1, 1);
}

} // namespace

// A disk that fills while the pages are written: nothing of the new export
// remains, and an earlier one of the same name is left as it was.
TEST(HtmlWriter, AFullDiskLeavesNothingOfTheExport)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.html"));
    TBixXLSWorkbook old;
    fillBook(old, 3, 5, u8("旧"));
    old.SaveAsHTML(file);
    QFile notes(dir.filePath(QStringLiteral("report_files/notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("kept");
    notes.close();
    // Relative paths with their contents. Comparing two of these shows at once any file that was
    // added, lost or altered, in the page folder as well.
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    // Makes sure that the snapshot reaches into the page folder and that the older export had a
    // third page. Otherwise the comparison after the failure would prove little.
    ASSERT_TRUE(before.contains(QStringLiteral("report_files/Sheet2.htm")));

    // Small pages first, then one larger than the disk takes.
    TBixXLSWorkbook book;
    fillBook(book, 2, 5, u8("新"));
    TBixXLSWorksheet* big = book.AddSheet();
    // 3000 rows of markup are far more than 64 KB, while the two sheets before it stay small.
    // Writing therefore fails on the third page, Sheet2.htm, when other files of the export have
    // already been written.
    for (int r = 0; r < 3000; ++r)
        big->AddRange(0, r, 0, r)->SetValue(u8("新的一行%1").arg(r));
    for (const QString& name : {file, dir.filePath(QStringLiteral("fresh.html"))}) {
        // The limit holds for this pass of the loop, so the snapshot and the export with room that
        // follow are not bound by it. The first name has an older export to protect, the second
        // has none and must leave no trace.
        FileSizeLimit limit(64 * 1024);
        try {
            book.SaveAsHTML(name);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const EQelError& e) {
            EXPECT_TRUE(e.message().startsWith(u8("文件太大"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Sheet2.htm"))) << e.what();
        }
    }
    EXPECT_EQ(snapshot(dir.path()), before);

    // With room, the new export replaces the old one whole.
    book.SaveAsHTML(file);
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("report_files/Sheet2.htm"))).contains(u8("新的一行2999")));
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("report_files/Sheet0.htm"))).contains(u8("新0")));
    // Hidden entries are listed too, so a working file or folder left behind under a dotted name
    // would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("report.html"), QStringLiteral("report_files")}));
}

// A new export over an older one: the page, the folder and the folder's
// files keep the older modes, what the user put in the folder stays, the
// older export's extra pages go; a read-only page, folder or page in it is
// refused naming it, and the older export stays as it was.
TEST(HtmlWriter, AnOlderExportKeepsItsModesAndRefusesWhenReadOnly)
{
    // Makes an older export of three sheets with a folder of the user's own inside the page
    // folder. The new book has one sheet, so Sheet1.htm and Sheet2.htm of the older one are left
    // over and have to go.
    auto olderExport = [](const QTemporaryDir& dir) {
        TBixXLSWorkbook old;
        fillBook(old, 3, 5, u8("旧"));
        old.SaveAsHTML(dir.filePath(QStringLiteral("report.html")));
        QDir().mkpath(dir.filePath(QStringLiteral("report_files/mine")));
        QFile notes(dir.filePath(QStringLiteral("report_files/mine/notes.txt")));
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("kept");
    };
    TBixXLSWorkbook book;
    fillBook(book, 1, 5, u8("新"));
    {
        // A first export: the working folder is none of its business.
        QTemporaryDir dir, work;
        QFile mine(work.filePath(QStringLiteral("mine.txt")));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.close();
        const QString was = QDir::currentPath();
        // The export goes to another folder by its full path. mine.txt lies in the current one, so
        // a clean-up that worked on a relative or empty path would find it there. The old current
        // folder is set again before the checks, as it belongs to the whole process.
        QDir::setCurrent(work.path());
        book.SaveAsHTML(dir.filePath(QStringLiteral("first.html")));
        QDir::setCurrent(was);
        EXPECT_TRUE(mine.exists());
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("first_files/Sheet0.htm"))));
    }
    {
        QTemporaryDir dir;
        olderExport(dir);
        const QString page = dir.filePath(QStringLiteral("report.html")),
                      folder = dir.filePath(QStringLiteral("report_files"));
        ::chmod(QFile::encodeName(page).constData(), 0640);
        ::chmod(QFile::encodeName(folder).constData(), 0750);
        ::chmod(QFile::encodeName(folder + QStringLiteral("/Sheet0.htm")).constData(), 0600);
        // The three modes set above differ from one another, so a mode copied from the wrong file
        // would be noticed.
        book.SaveAsHTML(page);
        EXPECT_EQ(fileMode(page), 0640u);
        EXPECT_EQ(fileMode(folder), 0750u);
        EXPECT_EQ(fileMode(folder + QStringLiteral("/Sheet0.htm")), 0600u);
        EXPECT_TRUE(readAll(folder + QStringLiteral("/Sheet0.htm")).contains(u8("新0")));
        EXPECT_EQ(readAll(folder + QStringLiteral("/mine/notes.txt")), QStringLiteral("kept"));
        // Of the older export's pages just those the new one also has remain, and the user's
        // folder is still there.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                  (QStringList{u8("Sheet0.htm"), u8("Sheet0_p0.bmp"), u8("header.htm"), u8("mine")}));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{u8("report.html"), u8("report_files")}));
    }
    struct Case {
        const char* readOnly;
        const char* said;
    } cases[] = {
        {"report.html", "文件\"%1\"是只读的"},
        {"report_files", "文件夹\"%1\"是只读的"},
        {"report_files/Sheet0.htm", "文件\"%1\"是只读的"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        olderExport(dir);
        // The folder gets 0555 and not 0444 because it still has to be entered for the snapshot to
        // read its files. The message must give the full path of the entry that is read-only, not
        // just of the page asked for.
        const QString readOnly = dir.filePath(QString::fromLatin1(c.readOnly));
        ::chmod(QFile::encodeName(readOnly).constData(), QFileInfo(readOnly).isDir() ? 0555 : 0444);
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        try {
            book.SaveAsHTML(dir.filePath(QStringLiteral("report.html")));
            ADD_FAILURE() << "no error for " << c.readOnly;
        } catch (const EQelError& e) {
            EXPECT_TRUE(e.message().contains(u8(c.said).arg(readOnly))) << e.what();
        }
        // Compared while the entry is still read-only; after that it is made writable again so
        // that the temporary folder can be removed.
        EXPECT_EQ(snapshot(dir.path()), before) << c.readOnly;
        ::chmod(QFile::encodeName(readOnly).constData(), 0755);
    }
}

// An export through a link replaces the file the link points at, as every
// writer does: the link stays, the folder goes beside that file.
TEST(HtmlWriter, ALinkIsFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/report.html"));
    TBixXLSWorkbook old;
    fillBook(old, 1, 5, u8("旧"));
    old.SaveAsHTML(real);
    const QString link = dir.filePath(QStringLiteral("link.html"));
    // The first argument is the file pointed at and the second the link. The export is then asked
    // for under the link's name.
    ASSERT_TRUE(QFile::link(real, link));
    TBixXLSWorkbook book;
    fillBook(book, 1, 5, u8("新"));
    book.SaveAsHTML(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("real/report_files/Sheet0.htm"))).contains(u8("新0")));
    // No link_files folder appears beside the link: the page folder takes its name and place from
    // the real file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("link.html"), QStringLiteral("real")}));
}

// Something in the way of a file of the export: refused before any file of
// an earlier export is replaced.
TEST(HtmlWriter, AFolderInTheWayLeavesNothingOfTheExport)
{
    // The first two cases block a file inside an existing export, the last two block an export
    // that is new. Together they cover a page, a picture, the frame page and the folder itself.
    struct Case {
        const char* blocker; // made a folder, or a file when it ends in "_files"
        const char* named;   // in the message
    } cases[] = {
        {"report_files/Sheet1.htm", "report_files/Sheet1.htm"},
        {"report_files/Sheet0_p0.bmp", "report_files/Sheet0_p0.bmp"},
        {"fresh.html", "fresh.html"},
        {"fresh_files", "fresh_files"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        TBixXLSWorkbook old;
        fillBook(old, 1, 5, u8("旧"));
        old.SaveAsHTML(dir.filePath(QStringLiteral("report.html")));
        const QString blocker = dir.filePath(QString::fromLatin1(c.blocker));
        if (blocker.endsWith(QStringLiteral("_files"))) {
            QFile f(blocker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            // The picture exists from the older export and has to go before a folder can take its
            // name. Sheet1.htm does not exist yet, as the older book has one sheet; the new one
            // has two and so needs that name.
            QFile::remove(blocker);
            ASSERT_TRUE(QDir().mkpath(blocker));
        }
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        TBixXLSWorkbook book;
        fillBook(book, 2, 5, u8("新"));
        // The blocker decides which export is made: those starting with "fresh" stand in the way
        // of fresh.html, the others in the way of replacing report.html.
        const QString target = dir.filePath(QString::fromLatin1(c.blocker).startsWith(QStringLiteral("fresh"))
                                                ? QStringLiteral("fresh.html")
                                                : QStringLiteral("report.html"));
        try {
            book.SaveAsHTML(target);
            ADD_FAILURE() << "no error for " << c.blocker;
        } catch (const EQelError& e) {
            EXPECT_TRUE(e.message().contains(dir.filePath(QString::fromLatin1(c.named)))) << e.what();
        }
        EXPECT_EQ(snapshot(dir.path()), before) << c.blocker;
    }
}

// ---- a purchase bill through the preview

namespace {

// Page k of a three-page purchase bill: a bold title over three columns, a
// heading row and two item rows.
QByteArray billPage(int k)
{
    // The title is one cell of 300 over three columns of the rows below, so it exports as a merge.
    // Its fixed height of 40 sets it apart from the other rows, which are 24 high.
    TQelPage page;
    TQelReportLine* title = addGridRow(page, 1, 300);
    title->FixedHeight = 40;
    TQelReportCell* t = title->Cells[0];
    t->SetText(u8("采购单 第%1页").arg(k));
    TQelLogFont bold = t->LogFont;
    bold.Weight = 700;
    bold.SetSize(14);
    t->SetLogFont(bold);
    t->HAlign = 1;
    const char* rows[3][3] = {{"商品", "数量", "金额"}, {"铅笔", "12", "36.00"}, {"橡皮 大号", "3", "4.50"}};
    // Row 0 is the heading. The page number is added to the item names alone, as in "铅笔 #2", so
    // that rows of different pages can be told apart when the file is read back.
    for (int r = 0; r < 3; ++r) {
        TQelReportLine* row = addGridRow(page, 3);
        for (int c = 0; c < 3; ++c)
            row->Cells[c]->SetText(u8(rows[r][c]) + (c == 0 && r > 0 ? u8(" #%1").arg(k) : QString()));
    }
    layout(page);
    return pageRecord(page);
}

} // namespace

TEST_F(ExportXls, ABillFromThePreviewReadsBackCellByCell)
{
    QList<QByteArray> records;
    for (int k = 1; k <= 3; ++k) {
        records << billPage(k);
        report.PreparedPages.append(records.last());
    }
    // The preview gets the same records as the report's prepared pages, so what is shown and what
    // is exported agree.
    TQelMemoryPageList list(records);
    // The window would wait for a person when modal; the hook shows it and returns at once, so the
    // test can go on and press the form's button itself.
    report.PreviewOptions.Modal = true;
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [](QDialog* d) {
        d->show();
        return 0;
    });
    const QString file = path(u8("采购单.xls"));
    hooks.onWindow(QStringLiteral("TDlgQELExportXls"), [&](QDialog* d) {
        auto* dlg = static_cast<TDlgQELExportXls*>(d);
        dlg->show();
        QTest::mouseClick(dlg->SpeedButton1, Qt::LeftButton);
        QTest::mouseClick(dlg->CBOpenExcel, Qt::LeftButton);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return dlg->result();
    });
    hooks.expect(plat::ui::Expect::file(QString(), file));
    TQelPreviewForm form;
    form.ShowReport(&report, &list);
    QToolButton* button = form.Button(QStringLiteral("ExpExcelCmd"));
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(hooks.opened.empty());

    // Prints the counts first, then for each row its number, height and cells, then the merges and
    // finally whether the first cells of rows 0 and 1 are bold. The checks below depend on that
    // order.
    const QString script = u8(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print(b.nsheets, s.nrows)
for r in range(s.nrows):
    print(r, s.rowinfo_map[r].height if r in s.rowinfo_map else -1, '|'.join(s.cell_value(r, c) for c in range(s.ncols)))
for m in sorted(s.merged_cells):
    print('merge', *m)
for r in (0, 1):
    print('bold', r, b.font_list[b.xf_list[s.cell_xf_index(r, 0)].font_index].bold)
)");
    const QStringList lines = python(script, {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 13);
    // One sheet with 3 pages x 4 rows = 12 rows.
    EXPECT_EQ(lines[0], u8("1 12"));
    // xlrd gives row heights in twentieths of a point, 15 of them to a pixel here: 40 x 15 = 600
    // for the title and 24 x 15 = 360 for the others. The two empty fields at the end are the
    // columns the merged title covers.
    EXPECT_EQ(lines[1], u8("0 600 采购单 第1页||"));
    EXPECT_EQ(lines[2], u8("1 360 商品|数量|金额"));
    EXPECT_EQ(lines[3], u8("2 360 铅笔 #1|12|36.00"));
    EXPECT_EQ(lines[4], u8("3 360 橡皮 大号 #1|3|4.50"));
    EXPECT_EQ(lines[5], u8("4 600 采购单 第2页||"));
    EXPECT_EQ(lines[11], u8("10 360 铅笔 #3|12|36.00"));
    // The numbers are first row, end row, first column and end column, with the ends not included:
    // row 0 over columns 0 to 2.
    EXPECT_TRUE(lines.contains(u8("merge 0 1 0 3")));
    EXPECT_TRUE(lines.contains(u8("merge 4 5 0 3")));
    EXPECT_TRUE(lines.contains(u8("merge 8 9 0 3")));
    EXPECT_TRUE(lines.contains(u8("bold 0 1")));
    EXPECT_TRUE(lines.contains(u8("bold 1 0")));
}

TEST_F(ExportXls, TheBillAsHtmlParsesAndReadsBackAsUtf8)
{
    for (int k = 1; k <= 3; ++k)
        report.PreparedPages.append(billPage(k));
    TQELExportXls f(&report);
    f.MultipleSheets = true;
    f.OpenWhenDone = false;
    const QString file = path(u8("采购单.html"));
    f.Run(file);
    ASSERT_TRUE(f.Saved);
    // Collects the text of each page without the contents of its style element. The frame page
    // comes first and the files of the folder follow sorted by name, so header.htm is last, after
    // the three sheets. Reading the bytes as UTF-8 fails on any that are not valid.
    const QString script = u8(R"(
import sys, glob, os
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.texts = []; self.style = False
    def handle_starttag(self, tag, attrs):
        self.style = tag == 'style'
    def handle_endtag(self, tag):
        self.style = False
    def handle_data(self, d):
        if d.strip() and not self.style: self.texts.append(d.strip())
files = [sys.argv[1]] + sorted(glob.glob(os.path.splitext(sys.argv[1])[0] + '_files/*.htm'))
for f in files:
    p = P()
    p.feed(open(f, 'rb').read().decode('utf-8'))
    p.close()
    print(os.path.basename(f), '|'.join(p.texts))
)");
    const QStringList lines = python(script, {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(u8("采购单.html ")));
    // The first text of a page is its title, which is the sheet's name, and the cells follow row
    // by row.
    EXPECT_TRUE(lines[1].startsWith(u8("Sheet0.htm Sheet1|")));
    EXPECT_TRUE(lines[1].contains(u8("|采购单 第1页|商品|数量|金额|铅笔 #1|12|36.00|橡皮 大号 #1|3|4.50")))
        << lines[1].toStdString();
    EXPECT_FALSE(lines[1].contains(u8("第2页")));
    EXPECT_TRUE(lines[3].contains(u8("采购单 第3页")));
    EXPECT_TRUE(lines[4].startsWith(u8("header.htm ")));
    EXPECT_TRUE(lines[4].contains(u8("Sheet1|Sheet2|Sheet3")));
}

// Control characters in cell texts and sheet names (NUL, 0x01, BEL, ESC,
// DEL) make an HTML page invalid: both writers write them as U+FFFD, so the
// .xls and the HTML show the same text; tab and line breaks stay.
TEST_F(ExportXls, ControlCharactersBecomeReplacementCharactersInBothFormats)
{
    // The length of 13 is given because the text has a NUL in it and would otherwise end there.
    // The literal is split after the hex escapes because a following letter such as c, d, e or f
    // would be read as a further digit.
    const QString raw = QString::fromUtf8("a\0b\x01" "c\x07" "d\x1B" "e\x7F" "f\tg", 13);
    const QString clean = QString::fromUtf8("a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\tg");
    TBixXLSWorkbook book;
    TBixXLSWorksheet* sheet = book.AddSheet();
    sheet->SetName(QStringLiteral("s\x07"));
    sheet->AddRange(0, 0, 0, 0)->SetValue(raw);
    sheet->AddRange(0, 1, 0, 1)->SetValue(QStringLiteral("x\ny"));
    const QString html = path(QStringLiteral("ctl.html")), xls = path(QStringLiteral("ctl.xls"));
    book.SaveAsHTML(html);
    book.SaveAsXLS(xls);
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    int pages = 0;
    while (files.hasNext()) {
        const QString f = files.next();
        if (!f.endsWith(QStringLiteral(".htm")) && !f.endsWith(QStringLiteral(".html"))) continue;
        ++pages;
        QFile page(f);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QByteArray bytes = page.readAll();
        // Looking at single bytes is enough in UTF-8: all bytes of a character beyond ASCII are
        // 0x80 or higher, so they cannot be mistaken for a control character. The cast matters
        // where char is signed.
        for (const char c : bytes)
            EXPECT_FALSE((quint8(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') || quint8(c) == 0x7F)
                << f.toStdString() << ": byte " << int(quint8(c));
        if (f.endsWith(QStringLiteral("Sheet0.htm"))) {
            EXPECT_TRUE(QString::fromUtf8(bytes).contains(clean));
        }
    }
    // The frame page, header.htm and Sheet0.htm. Without this the loop could pass by finding no
    // page at all.
    EXPECT_GE(pages, 3);
    // The HTML pages are checked by now; just the reading of the .xls needs xlrd, so the test is
    // skipped from here on when it cannot be imported.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    // Writes the bytes of the text straight to the output, so neither the system's language
    // setting nor an added line end can alter what is compared.
    const QString read = python(QStringLiteral("import sys, xlrd\n"
                                               "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                               "sys.stdout.buffer.write(s.cell_value(0, 0).encode('utf-8'))"),
                                {xls});
    EXPECT_EQ(read, clean);
}

TEST_F(ExportXls, APictureCellBecomesAPictureOverItsRange)
{
    TQelPage page;
    TQelReportLine* row = addGridRow(page, 3);
    row->FixedHeight = 40;
    auto* pic = static_cast<TQELPicture*>(row->ChangeCellClass(1, TQELPicture::StaticClass()));
    // The image is kept in the cell as the bytes of a BMP file together with its class name, the
    // form in which it goes into the page's record and comes back from it.
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    pic->Picture.className = QStringLiteral("TBitmap");
    pic->Picture.data = bytes;
    pic->Stretch = true;
    layout(page);
    report.PreparedPages.append(pageRecord(page));
    TQELExportXls f(&report);
    f.Run(QString());
    const TBixXLSWorksheet& s = *f.Workbook().Sheet(0);
    ASSERT_EQ(s.Pictures.size(), 1);
    const TBixImage& im = s.Pictures[0];
    // Unlike a range, whose right and bottom cells belong to it, the picture ends at the corner of
    // the next cell: from column 1, row 0 to column 2, row 1 is a single cell.
    EXPECT_EQ(std::tuple(im.Left, im.Top, im.Right, im.Bottom), std::tuple(1, 0, 2, 1));
    EXPECT_FALSE(im.Picture.isNull());
    EXPECT_EQ(im.Picture.pixelColor(1, 1), QColor(Qt::red)); // drawn at its own size, top left
    ASSERT_TRUE(rangeAt(s, 1, 0));
    // The cell still gets its range, which can carry borders and fill, but the range has no value.
    // It is not given the single space of an empty text cell.
    EXPECT_FALSE(rangeAt(s, 1, 0)->Value().isValid());
}

// ---- the spreadsheet file export with chosen looks

namespace {

// Page k: a bold title cell filled red with borders over a row of texts and,
// on page 1, a picture cell.
QByteArray styledPage(int k)
{
    TQelPage page;
    TQelReportLine* title = addGridRow(page, 3);
    title->FixedHeight = 40;
    for (int c = 0; c < 3; ++c) {
        TQelReportCell* cell = title->Cells[c];
        cell->SetText(u8("第%1页 %2").arg(k).arg(c));
        // Works on a copy of the font and hands it back through SetLogFont, so name, weight and
        // size change together.
        TQelLogFont f = cell->LogFont;
        f.FaceName = u8("宋体");
        f.Weight = 700;
        f.SetSize(14);
        cell->SetLogFont(f);
        cell->TextColor = 0x0000FF;
        cell->SetFillColor(0x00FFFF);
        cell->HAlign = 2;
        for (int side = 0; side < 4; ++side)
            cell->SetBorder(side, TQelCellBorder{1, lsSolid, 0});
    }
    TQelReportLine* row = addGridRow(page, 3);
    row->Cells[0]->SetText(u8("甲%1").arg(k));
    if (k == 1) {
        auto* pic = static_cast<TQELPicture*>(row->ChangeCellClass(2, TQELPicture::StaticClass()));
        QImage img(8, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "BMP");
        pic->Picture.className = QStringLiteral("TBitmap");
        pic->Picture.data = bytes;
    }
    layout(page);
    return pageRecord(page);
}

// The six boxes that "only data" turns off and on together. Listing them once lets the test check
// all of them after each click.
QList<QCheckBox*> formatBoxes(TDlgQELExportExcel* d)
{
    return {d->CBFName, d->CBFColor, d->CBFSize, d->CBFrame, d->CBAlign, d->CBFillColor};
}

} // namespace

TEST_F(ExportXls, OnlyDataWritesValuesAndBreaksWithoutLooks)
{
    for (int k = 1; k <= 3; ++k)
        report.PreparedPages.append(styledPage(k));
    // Puts a known text on the clipboard so that the check after the export can tell whether it
    // was touched.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    const QString file = path(u8("清单.xls"));
    hooks.onWindow(QStringLiteral("TDlgQELExportExcel"), [&](QDialog* d) {
        auto* dlg = static_cast<TDlgQELExportExcel*>(d);
        dlg->show();
        EXPECT_EQ(dlg->windowTitle(), u8("报表导出到Excel"));
        EXPECT_EQ(dlg->Range.Ed2->value(), 3);
        EXPECT_TRUE(dlg->CBOpenExcel->isChecked());
        EXPECT_FALSE(dlg->CBDispExcel->isEnabled());
        EXPECT_FALSE(dlg->CBDispExcel->isChecked());
        for (QCheckBox* cb : formatBoxes(dlg))
            EXPECT_TRUE(cb->isChecked() && cb->isEnabled()) << cb->objectName().toStdString();
        // Ticking "only data" clears and disables the six boxes and their group; unticking ticks
        // and enables them again. The box is toggled three times, so the export runs with it
        // ticked.
        QTest::mouseClick(dlg->CBOnlyData, Qt::LeftButton);
        EXPECT_FALSE(dlg->GroupBox1->isEnabled());
        for (QCheckBox* cb : formatBoxes(dlg))
            EXPECT_FALSE(cb->isChecked() || cb->isEnabled()) << cb->objectName().toStdString();
        QTest::keyClick(dlg->CBOnlyData, Qt::Key_Space); // unticked: all six back
        EXPECT_TRUE(dlg->GroupBox1->isEnabled());
        for (QCheckBox* cb : formatBoxes(dlg))
            EXPECT_TRUE(cb->isChecked() && cb->isEnabled()) << cb->objectName().toStdString();
        QTest::keyClick(dlg->CBOnlyData, Qt::Key_Space);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return dlg->result();
    });
    hooks.expect(plat::ui::Expect::file(u8("报表导出到Excel"), file));
    TQELExportExcel f(&report);
    f.Execute(QString());
    EXPECT_TRUE(hooks.verify());
    ASSERT_TRUE(f.Saved);
    EXPECT_EQ(f.Workbook().SheetCount(), 1);
    // The picture of page 1 still goes out: "only data" drops the looks of cells but not pictures.
    EXPECT_EQ(f.Workbook().Sheet(0)->Pictures.size(), 1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened[0], file);

    // Prints six lines. Fonts and looks are gathered in sets, so one entry in a set means that all
    // fonts, or all cells, are alike; the looks line shows whether the cell's font equals the
    // first one, then fill, four border styles and alignment.
    const QString script = u8(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print('sheets', b.nsheets, 'rows', s.nrows)
print('breaks', *[br[0] for br in s.horizontal_page_breaks])
print('heights', *sorted({s.rowinfo_map[r].height for r in s.rowinfo_map}))
print('values', '|'.join(s.cell_value(r, 0) for r in range(s.nrows)))
font = lambda f: (f.name, f.height, f.bold, f.italic, f.underline_type, f.colour_index)
print('fonts', len({font(f) for f in b.font_list}), font(b.font_list[0]) == ('Arial', 200, 0, 0, 0, b.font_list[0].colour_index))
looks = set()
for r in range(s.nrows):
    for c in range(s.ncols):
        x = b.xf_list[s.cell_xf_index(r, c)]
        bd = x.border
        looks.add((font(b.font_list[x.font_index]) == font(b.font_list[0]), x.background.fill_pattern,
                   bd.left_line_style, bd.top_line_style, bd.right_line_style, bd.bottom_line_style,
                   x.alignment.hor_align))
print('looks', *sorted(looks))
)");
    const QStringList lines = python(script, {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('\n')).toStdString();
    // One font, the default Arial 10, in the file.
    EXPECT_EQ(lines[0], u8("sheets 1 rows 6"));
    EXPECT_EQ(lines[1], u8("breaks 2 4"));  // before pages 2 and 3, none after 3
    // 285 twentieths of a point are 19 pixels at 15 to a pixel. The title's fixed height of 40 is
    // a look as well and is left out.
    EXPECT_EQ(lines[2], u8("heights 285")); // every row the default height
    EXPECT_EQ(lines[3], u8("values 第1页 0|甲1|第2页 0|甲2|第3页 0|甲3"));
    EXPECT_EQ(lines[4], u8("fonts 1 True"));
    // The default font, no fill, no borders, general alignment in every cell.
    EXPECT_EQ(lines[5], u8("looks (True, 0, 0, 0, 0, 0, 0)")) << lines[5].toStdString();
}

TEST_F(ExportXls, EachUntickedFormatLeavesItsLookOut)
{
    report.PreparedPages.append(styledPage(1));
    struct Case {
        const char* box;
        TQelExportLooks looks;
    };
    TQelExportLooks all;
    // Each case turns one of the first six looks off and is named after its box; the seventh stays
    // on in all of them. The "none" case uses the looks as they start, and its checks require all
    // of them to be on.
    const Case cases[] = {
        {"none", all},
        {"CBFName", {false, true, true, true, true, true, true}},
        {"CBFColor", {true, false, true, true, true, true, true}},
        {"CBFSize", {true, true, false, true, true, true, true}},
        {"CBFrame", {true, true, true, false, true, true, true}},
        {"CBAlign", {true, true, true, true, false, true, true}},
        {"CBFillColor", {true, true, true, true, true, false, true}},
    };
    for (const Case& c : cases) {
        TQELExportExcel f(&report);
        f.SetOptions(c.looks, false);
        f.OpenWhenDone = false;
        f.Run(QString());
        const TBixXLSRange* r = rangeAt(*f.Workbook().Sheet(0), 0, 0);
        ASSERT_TRUE(r) << c.box;
        const TBixFont& font = r->Font();
        EXPECT_EQ(font.Name, c.looks.FontName ? u8("宋体") : u8("Arial")) << c.box;
        // Bold goes with the colour choice and not with name or size: without CBFColor the title
        // loses both its colour and its weight.
        EXPECT_EQ(font.Bold, c.looks.FontColor) << c.box;
        EXPECT_EQ(font.Color, c.looks.FontColor ? 0x0000FFu : 0u) << c.box;
        // Font heights are in twentieths of a point: 14 points are 280, and the default of 10
        // points is 200.
        EXPECT_EQ(font.Height, c.looks.FontSize ? 280 : 200) << c.box;
        EXPECT_EQ(r->Borders().B[3].LineStyle, c.looks.Borders ? 1 : 0) << c.box;
        EXPECT_EQ(r->HAlign, c.looks.Align ? 3 : 0) << c.box;
        EXPECT_EQ(r->FillPattern, c.looks.FillColor ? 17 : 0) << c.box;
        // The title keeps its height of 40 in each case, as none of the six boxes governs the
        // height of rows.
        EXPECT_EQ(f.Workbook().Sheet(0)->FindRow(0)->HeightPixels(), 40) << c.box;
    }
}

TEST_F(ExportXls, TheLooksExportIsRegisteredAndCancelWritesNothing)
{
    // Found under "*.xls" alone, so it is a separate entry from the plain filter, which is
    // registered under "*.xls; *.html".
    const TQELExportItem* item = QelExportManager().FindByMask(QStringLiteral("*.xls"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Expla, u8("Excel文档(OLE方式)(*.xls)"));
    EXPECT_TRUE(dynamic_cast<TQELExportExcel*>(item->Class(&report).get()));

    addPages(report, 2);
    const QString file = path(QStringLiteral("x.xls"));
    // Cancel in the dialog, then OK and Cancel in the save dialog.
    for (const int button : {2, 1}) {
        hooks.onWindow(QStringLiteral("TDlgQELExportExcel"), [&](QDialog* d) {
            auto* dlg = static_cast<TDlgQELExportExcel*>(d);
            dlg->show();
            QTest::mouseClick(button == 1 ? dlg->BitBtn1 : dlg->BitBtn2, Qt::LeftButton);
            return dlg->result();
        });
        if (button == 1) hooks.expect(plat::ui::Expect::file(QString(), QString()));
        TQELExportExcel f(&report);
        f.Execute(QString());
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(f.PagesDone, 0);
    }
    // A name given skips the save dialog; the range is the dialog's.
    hooks.onWindow(QStringLiteral("TDlgQELExportExcel"), [&](QDialog* d) {
        auto* dlg = static_cast<TDlgQELExportExcel*>(d);
        dlg->show();
        QTest::mouseClick(dlg->Range.RB2, Qt::LeftButton);
        // Selects what stands in the box so that the typed 2 replaces it and is not added to it.
        // The upper box keeps the page count of 2, which makes the range 2 to 2.
        QTest::keyClick(dlg->Range.Ed1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dlg->Range.Ed1, QStringLiteral("2"));
        QTest::mouseClick(dlg->CBOpenExcel, Qt::LeftButton);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return dlg->result();
    });
    TQELExportExcel f(&report);
    f.Execute(file);
    EXPECT_TRUE(f.Saved);
    EXPECT_TRUE(hooks.opened.empty());
    EXPECT_EQ(std::tuple(f.RangeFrom, f.RangeTo), std::tuple(2, 2));
    EXPECT_EQ(rangeAt(*f.Workbook().Sheet(0), 0, 0)->Value().toString(), u8("P2"));
    // This export puts breaks between pages, so a single page has none. The plain filter also
    // keeps one after the last page.
    EXPECT_TRUE(f.Workbook().Sheet(0)->PageBreaks().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.xls")});
}

TEST_F(ExportXls, AProtectedFileIsRefusedAndLeftAlone)
{
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(QDir().mkpath(prog + QStringLiteral("data")));
    plat::env::setProgramDir(prog);
    // Takes the program folder back when the test ends, also when an ASSERT leaves it early;
    // otherwise later tests in the same process would run with this one's folder.
    struct Reset {
        ~Reset() { plat::env::setProgramDir(QString()); }
    } reset;
    const QString db = prog + QStringLiteral("data/kvrdb.fdb");
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("database");
    }
    // The links have names an export accepts and lie outside the program folder. The refusal
    // therefore has to rest on the file a link points at and not on the name given.
    ASSERT_TRUE(QFile::link(db, path(QStringLiteral("link.xls"))));
    ASSERT_TRUE(QFile::link(db, path(QStringLiteral("link.html"))));
    addPages(report, 1);
    struct Case {
        QString file;
        bool looks; // the export with chosen looks, else the plain one
    };
    const Case cases[] = {
        {path(QStringLiteral("link.xls")), false}, {path(QStringLiteral("link.html")), false}, {db, true}};
    for (const Case& c : cases) {
        std::unique_ptr<TQELExportXls> f =
            c.looks ? std::make_unique<TQELExportExcel>(&report) : std::make_unique<TQELExportXls>(&report);
        f->Run(c.file);
        EXPECT_FALSE(f->Saved) << c.file.toStdString();
        ASSERT_TRUE(hooks.last());
        EXPECT_TRUE(hooks.last()->text.contains(c.file)) << hooks.last()->text.toStdString();
        EXPECT_TRUE(hooks.last()->text.contains(u8("不能覆盖程序自己的数据文件")));
        // Cleared after each case, so that last() cannot find the message of the case before.
        hooks.messages.clear();
    }
    EXPECT_TRUE(hooks.opened.empty());
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("database"));
    // The HTML attempt is refused before it makes its page folder, which would have stood beside
    // the link.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("link_files"))));
}

namespace {

// A ledger of `pages` pages: a title merged over two rows and three
// columns, then 31 records of a 30-character name with 𪚥, a 12-digit
// amount and its number: 33 rows a page, so titles fall across row blocks.
void addLedgerPages(TQelReport& report, int pages)
{
    for (int k = 0; k < pages; ++k) {
        TQelPage page;
        addGridRow(page, 1, 300)->Cells[0]->SetText(u8("账页%1").arg(k));
        addGridRow(page, 1, 300);
        page.Rows[0]->Cells[0]->AddMergedCell(page.Rows[1]->Cells[0]);
        for (int i = 0; i < 31; ++i) {
            // The number runs on over the pages: record 1 of page 1 is 1 x 31 + 1 = 32. Name,
            // amount and number column all follow from it, so the reading scripts can work out
            // every expected cell.
            const int n = k * 31 + i;
            TQelReportLine* row = addGridRow(page, 3);
            row->Cells[0]->SetText(u8("𪚥客户名称甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥%1").arg(n, 5, 10, QLatin1Char('0')));
            auto* amount = static_cast<TQELNumeric*>(row->ChangeCellClass(1, TQELNumeric::StaticClass()));
            // The amount ends in .25, which a double holds exactly at this size, so two decimals
            // print without rounding: record 0 gives 123456789012.25.
            amount->SetAsFloat(123456789012.0 + n + 0.25);
            amount->SetDisplayFormat(QStringLiteral("0.00"));
            row->Cells[2]->SetText(QString::number(n));
        }
        layout(page);
        report.PreparedPages.append(pageRecord(page));
    }
}

int rangesHeld(TQELExportXls& f)
{
    // The cell ranges still in memory over all sheets. Small counts after an export show that rows
    // were let go as they were written.
    int n = 0;
    for (int i = 0; i < f.Workbook().SheetCount(); ++i)
        n += f.Workbook().Sheet(i)->RangeCount();
    return n;
}

QStringList scratchFiles()
{
    // Files that an export keeps in the page folder while it runs have names starting with
    // "export-". Hidden ones are included, so an empty list means that none is left.
    return QDir(QelPageFolder()).entryList({QStringLiteral("export-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The page folder moved away while a spreadsheet is written: the export is
// refused naming the folder in the program's words, as printing does, and
// no file is saved.
TEST_F(ExportXls, APageFolderMovedAwayIsNamed)
{
    TQelReport r;
    buildGrid(r, 1, 3, 100);
    addLedgerPages(r, 3);
    const QString folder = QelPageFolder();
    const QString aside = folder + QStringLiteral("-aside");
    bool moved = false;
    // Runs as a file is about to be committed and moves the folder aside the first time, so the
    // export loses it in the middle of its work. The flag stays false if the rename fails, and the
    // ASSERT after the run then stops the test.
    plat::testing::SetCommitHook([&](const QString&) {
        if (!moved) moved = QDir().rename(folder, aside);
    });
    // Runs however the test ends. The hook goes first so that it cannot fire again; then the page
    // folder is removed at its usual place, and the moved one under its new name.
    const auto restore = qScopeGuard([&] {
        plat::testing::SetCommitHook({});
        QelRemovePageFolder();
        QDir(aside).removeRecursively();
    });
    TQELExportXls f(&r);
    f.OpenWhenDone = false;
    f.ShowMessages = false;
    const QString file = path(QStringLiteral("moved.xls"));
    f.Run(file);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(f.Saved);
    EXPECT_TRUE(f.Failure.contains(u8("临时文件夹\"") + folder + u8("\"被移走了"))) << f.Failure.toStdString();
    // The message has to be in the program's own words, without the system's English text for the
    // error.
    EXPECT_FALSE(f.Failure.contains(QLatin1String("Stale"))) << f.Failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The rows of a finished page leave the workbook as the file is written;
// the file reads back whole: every record once and in order, each title's
// merge, the page breaks, on one sheet or a sheet a page.
TEST_F(ExportXls, RowsLeaveTheWorkbookAndReadBackWhole)
{
    const int pages = 40;
    TQelReport r;
    buildGrid(r, 1, 3, 100);
    addLedgerPages(r, pages);
    // Tells rows apart by their cells: a record has a number in the third column, a title just a
    // text in the first. The second row of a title is blank throughout and is passed over, so it
    // shows in the merges and breaks alone.
    const QString script = u8(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
pages, multiple = int(sys.argv[2]), sys.argv[3] == '1'
names, amounts, numbers, titles, merges, breaks = [], [], [], [], [], []
for s in b.sheets():
    for row in range(s.nrows):
        v = s.row_values(row)
        if v[2]:
            names.append(v[0]); amounts.append(v[1]); numbers.append(v[2])
        elif v[0]:
            titles.append(v[0])
    merges += sorted(s.merged_cells)
    breaks += [p[0] for p in s.horizontal_page_breaks]
n = pages * 31
print(b.nsheets, len(names) == n)
print(names == ['𪚥客户名称甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥%05d' % i for i in range(n)])
print(amounts == ['%d.25' % (123456789012 + i) for i in range(n)], numbers == [str(i) for i in range(n)])
print(titles == ['账页%d' % k for k in range(pages)])
print(merges == ([(0, 2, 0, 3)] * pages if multiple else [(33 * k, 33 * k + 2, 0, 3) for k in range(pages)]))
print(breaks == ([33] * pages if multiple else [33 * (k + 1) for k in range(pages)]))
)");
    for (const bool multiple : {false, true}) {
        TQELExportXls f(&r);
        f.OpenWhenDone = false;
        f.MultipleSheets = multiple;
        const QString file = path(QStringLiteral("ledger.xls"));
        f.Run(file);
        ASSERT_TRUE(f.Saved) << f.Failure.toStdString();
        // 198 ranges, about two pages' worth. The whole report has 1 + 31 x 3 = 94 ranges a page,
        // 3760 over 40 pages, so a workbook that kept its rows would be far above the limit.
        EXPECT_LT(rangesHeld(f), 2 * 33 * 3) << multiple;
        EXPECT_EQ(python(script, {file, QString::number(pages), QString::number(int(multiple))}),
                  QStringLiteral("%1 True\nTrue\nTrue True\nTrue\nTrue\nTrue\n").arg(multiple ? pages : 1))
            << multiple;
        EXPECT_EQ(scratchFiles(), QStringList());
    }

    // HTML: the one sheet's page has every record once and in order.
    TQELExportXls h(&r);
    h.OpenWhenDone = false;
    const QString html = path(QStringLiteral("ledger.html"));
    h.Run(html);
    ASSERT_TRUE(h.Saved) << h.Failure.toStdString();
    EXPECT_LT(rangesHeld(h), 2 * 33 * 3);
    // Takes the text found directly in span elements and counts the cells that cover two rows and
    // three columns, one for each title. The expected list is built in reading order, so a
    // missing, doubled or misplaced text makes the comparison fail.
    const QString parse = u8(R"(
import sys, os
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.texts = []; self.span = False; self.rowspans = 0
    def handle_starttag(self, tag, attrs):
        self.span = tag == 'span'
        if tag == 'td' and ('rowspan', '2') in attrs and ('colspan', '3') in attrs: self.rowspans += 1
    def handle_endtag(self, tag):
        self.span = False
    def handle_data(self, d):
        if self.span: self.texts.append(d)
p = P()
p.feed(open(os.path.splitext(sys.argv[1])[0] + '_files/Sheet0.htm', 'rb').read().decode('utf-8'))
pages = int(sys.argv[2])
expected = []
for k in range(pages):
    expected.append('账页%d' % k)
    for n in range(k * 31, k * 31 + 31):
        expected += ['𪚥客户名称甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥%05d' % n, '%d.25' % (123456789012 + n), str(n)]
print(p.texts == expected, p.rowspans == pages)
)");
    EXPECT_EQ(python(parse, {html, QString::number(pages)}), QStringLiteral("True True\n"));
    EXPECT_EQ(scratchFiles(), QStringList());
}

// A disk that fills while the rows are written out stops the export with
// the file writer's message naming the file and the cause; the older file
// stays byte for byte and no scratch file is left.
TEST_F(ExportXls, AFullDiskWhileRowsAreWrittenStopsTheExport)
{
    TQelReport r;
    buildGrid(r, 1, 3, 100);
    addLedgerPages(r, 150);
    for (const char* name : {"ledger.xls", "ledger.html"}) {
        const QString file = path(QString::fromLatin1(name));
        {
            // First writes a small export of one page under the same name, so that the failing one
            // has an older file to leave alone.
            TQelReport small;
            buildGrid(small, 1, 3, 100);
            addLedgerPages(small, 1);
            TQELExportXls older(&small);
            older.OpenWhenDone = false;
            older.Run(file);
            ASSERT_TRUE(older.Saved) << older.Failure.toStdString();
        }
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        int pagesDone = 0;
        TQELExportXls f(&r);
        f.OpenWhenDone = false;
        f.ShowMessages = false;
        f.AfterPage = [&](int done) { pagesDone = done; };
        // Gives the file writer room for 300 KB, too little for 150 pages. The limit is lifted
        // right after the run and before anything is checked, as it would otherwise bind the next
        // export too.
        plat::testing::SetFileRoom(300 * 1024);
        f.Run(file);
        plat::testing::SetFileRoom(-1);
        EXPECT_FALSE(f.Saved) << name;
        EXPECT_LT(pagesDone, 150) << name; // stopped on the way
        EXPECT_TRUE(f.Failure.contains(u8("磁盘空间不足"))) << f.Failure.toStdString();
        EXPECT_TRUE(f.Failure.contains(u8("\"%1\"").arg(file))) << f.Failure.toStdString();
        EXPECT_TRUE(f.Failure.contains(u8("原来的文件没有改动"))) << f.Failure.toStdString();
        // For the HTML name the snapshot covers the page folder as well, so no page of the older
        // export may have changed.
        EXPECT_EQ(snapshot(dir.path()), before) << name;
        EXPECT_EQ(scratchFiles(), QStringList()) << name;
    }
}

// The export from the preview window under a process limit on threads. The
// preview draws its pages, the export dialog and the progress window are
// drawn, and Qt hands parts of that painting to threads of its pool: the
// file is written whole however few threads the limit leaves, never a hang.
// (A process granted no thread at all has no pool to draw with: the program
// refuses to start, see the shell's tests.) The window runs in a process of
// its own, this test program running only
// ExportFromThePreviewUnderThreadLimit.InTheLimitedProcess, as the ordinary
// user (root is bound by no such limit); a run that hangs is killed.
TEST(ExportFromThePreviewUnderThreadLimit, WritesTheListWhole)
{
    // The checks before the run skip the test where the limit could not bind or a needed tool is
    // absent, so a failure further down speaks about the export itself.
    if (::geteuid() == 0 && !canBecomeOrdinaryUser())
        GTEST_SKIP() << "running as root with no ordinary user to become: a thread limit binds no root process";
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) GTEST_SKIP() << "prlimit not installed";
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}))
        GTEST_SKIP() << "python3-xlrd is not installed";
    QTemporaryDir dir;
    // A user of the test's own: other tests' processes count against no limit of it.
    giveToLimitedUser(2, dir.path());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    for (const char* ext : {"xls", "html"})
        for (const int limit : {2, 3, 5}) {
            SCOPED_TRACE(std::string(ext) + " under a limit of " + std::to_string(limit));
            const QString out = dir.filePath(QStringLiteral("limit%1.").arg(limit) + QLatin1String(ext));
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Names the file to write. The variable is also what tells the second test that it
            // runs in the limited process; without it that test skips itself.
            env.insert(QStringLiteral("CORVANE_PREVIEW_EXPORT"), out);
            p.setProcessEnvironment(env);
            // prlimit sets the limit on itself and then starts the command after it as the second
            // limited user, so the test program inherits the limit from its first moment. The
            // filter makes it run the one test meant for it.
            const QStringList cmd =
                QStringList{QStringLiteral("prlimit"), QStringLiteral("--nproc=%1").arg(limit)} +
                asLimitedUser(
                    2, QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ExportFromThePreviewUnderThreadLimit.InTheLimitedProcess")});
            p.start(cmd.first(), cmd.mid(1));
            if (!p.waitForFinished(120000)) {
                p.kill();
                p.waitForFinished(-1);
                FAIL() << "still running after 120 s, killed";
            }
            // Checked before the exit code, which means nothing when the process crashed.
            ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString()
                                       << p.readAllStandardError().toStdString();
            QString text;
            if (QLatin1String(ext) == QLatin1String("xls")) {
                text = python(QStringLiteral("import sys, xlrd\n"
                                             "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                             "for r in range(s.nrows): print(s.cell_value(r, 0))"),
                              {out});
            } else {
                QFile sheet(dir.filePath(QStringLiteral("limit%1_files/Sheet0.htm").arg(limit)));
                ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
                text = QString::fromUtf8(sheet.readAll());
            }
            QList<int> codes;
            // The goods codes run from DL-S00000 to DL-S02999, and the same pattern finds them in
            // the spreadsheet's first column and in the HTML source. Exactly 3000 matches with
            // match i equal to i mean that no row was lost, doubled or moved.
            static const QRegularExpression code(QStringLiteral("DL-S(\\d{5})"));
            for (auto it = code.globalMatch(text); it.hasNext();)
                codes << it.next().captured(1).toInt();
            ASSERT_EQ(codes.size(), 3000);
            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ(codes[i], i);
        }
}

// The limited process of the test above: a list of 3,000 goods previewed at
// the window's real size, exported with the preview's button to the file
// the test names.
TEST(ExportFromThePreviewUnderThreadLimit, InTheLimitedProcess)
{
    const QString out = qEnvironmentVariable("CORVANE_PREVIEW_EXPORT");
    if (out.isEmpty())
        GTEST_SKIP() << "runs in the process ExportFromThePreviewUnderThreadLimit.WritesTheListWhole starts";
    // This test has no fixture, so it installs the hooks itself and takes them out again before
    // the local object goes out of scope.
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    TQelReportEngine::Initialize();
    // Both data sets are declared before the report, which is given their addresses, so they
    // outlive it when the test ends.
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet)), header(QString::fromUtf8(QelHeaderDataSet));
    body.addField(u8("编号"));
    body.addField(u8("名称"));
    body.addField(u8("金额"), QString(), rpt::QelFieldKind::Number);
    for (int i = 0; i < 3000; ++i)
        body.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0'))),
                                        rpt::Variant(u8("商品名称%1𪚥").arg(i, 5, 10, QLatin1Char('0'))),
                                        rpt::Variant::writtenNumber(QStringLiteral("%1.25").arg(123456789000LL + i))});
    header.append();
    TQelReportEngine report;
    QelListTemplate t;
    t.title = u8("商品清单");
    t.columns = QStringList{u8("编号"), u8("名称"), u8("金额")};
    t.rightAligned = {false, false, true};
    report.BuildList(t);
    report.AddDataSet(body.name(), &body);
    report.AddDataSet(header.name(), &header);

    bool exported = false;
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [&](QDialog* d) {
        auto* form = static_cast<TQelPreviewForm*>(d);
        form->resize(1280, 800);
        form->show();
        // The pages come while the window shows; the export takes them all.
        QElapsedTimer waited;
        waited.start();
        // Waits for at least one page and for the end of page making; a page count above 0 alone
        // would let the click come too early. Events are handled while waiting because the pages
        // are made while the window is shown. After 60 seconds it gives up and exported stays
        // false, which the check at the end reports.
        while (form->Preview()->PageCount() == 0 || form->Preview()->Generating()) {
            if (waited.elapsed() > 60000) return 0;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QTest::mouseClick(form->Button(QStringLiteral("ExpExcelCmd")), Qt::LeftButton);
        exported = true;
        return 0;
    });
    hooks.onWindow(QStringLiteral("TDlgQELExportXls"), [&](QDialog* d) {
        auto* dlg = static_cast<TDlgQELExportXls*>(d);
        dlg->show();
        QTest::mouseClick(dlg->SpeedButton1, Qt::LeftButton);
        // Unticks opening the file, so the limited process does not try to start another program;
        // the last check confirms it.
        QTest::mouseClick(dlg->CBOpenExcel, Qt::LeftButton);
        QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
        return dlg->result();
    });
    hooks.expect(plat::ui::Expect::file(QString(), out));
    report.Preview();
    // Done before the checks, which need just the local object and the file on disk.
    plat::ui::setTestHooks(nullptr);
    EXPECT_TRUE(exported) << "the pages did not come within a minute";
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(hooks.opened.empty());
}
