// Printer and paper, and printing prepared pages: the virtual printer's
// papers, the same-settings rule, a driver behind a fake device, the order
// of pages, sheets and jobs, cancelled and failed jobs, backgrounds, and a
// real PDF job when no printer is installed.
#include "pagefixture.h"
#include "report/common/qelerror.h"
#include "report/model/qeldraw.h"
#include "report/model/qelpagebase.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/output/qelprintjob.h"
#include "platform/utf8.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A driver with two printers; records what is written into it.
class FakeDevice : public TQelPrinterDevice {
public:
    // The accessors read plain members, so a test changes what the driver reports, such as current
    // or printing, just by assigning to them.
    QStringList PrinterNames() const override { return names; }
    int CurrentIndex() const override { return current; }
    void SetCurrentIndex(int index) override
    {
        // The throw comes before the assignment, so a refused switch leaves the old printer
        // current.
        if (index == refusedPrinter) throw EQelError(QStringLiteral("refused"));
        current = index;
    }
    bool Printing() const override { return printing; }
    // Hands out a copy of caps, which also holds what WriteSettings() last stored, so a read after
    // a write gives the new settings back.
    bool ReadCaps(TQelPrinterCaps& c) override
    {
        c = caps;
        return true;
    }
    // Logs a write as code, "c" for custom, size, orientation and bin: code 4096, custom, 1480 by
    // 2100, orientation 0, bin -1 becomes "4096c 1480x2100 o0 b-1". The same values then go into
    // caps, as a driver would keep them.
    void WriteSettings(int code, bool custom, int width, int height, int orientation, int bin) override
    {
        // A refused paper throws before the log and caps are touched, so writes shows accepted
        // settings alone.
        if (code == refusedPaper) throw EQelError(QStringLiteral("paper"));
        writes << QStringLiteral("%1%2 %3x%4 o%5 b%6")
                      .arg(code)
                      .arg(custom ? QStringLiteral("c") : QString())
                      .arg(width)
                      .arg(height)
                      .arg(orientation)
                      .arg(bin);
        caps.PaperCode = code;
        caps.PaperWidth = width;
        caps.PaperHeight = height;
        caps.Orientation = orientation;
        caps.Bin = bin;
    }
    TQelDeviceMetrics Metrics() const override
    {
        TQelDeviceMetrics d;
        // The offset of 100 lies on both sides: 4960 - 2 x 100 = 4760 printable across, 7016 - 200
        // = 6816 down.
        d.PhysWidth = 4960;
        d.PhysHeight = 7016;
        d.PhysOffsetX = d.PhysOffsetY = 100;
        d.PrintWidth = 4760;
        d.PrintHeight = 6816;
        return d;
    }

    QStringList names{QStringLiteral("Office"), QStringLiteral("Store")};
    int current = 1;
    bool printing = false;
    // The tests use no printer index or paper code of -2, so nothing is refused until a test sets
    // one of these two.
    int refusedPrinter = -2;
    int refusedPaper = -2;
    TQelPrinterCaps caps;
    QStringList writes;
};

// The printer under test is one object shared by the whole program. It is put back to a fresh
// state with no device before and after each test, so settings can't leak from one test into the
// next.
class Printer : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        QelPrinter() = TQELPrinter();
        QelPrinter().Attach(nullptr);
        // Codes and names are parallel lists: the name of a paper stands at the index of its code.
        dev.caps.PaperCodes = {9, 8, 11};
        dev.caps.PaperNames = {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5")};
        dev.caps.PaperWidth = 2100;
        dev.caps.PaperHeight = 2970;
    }
    void TearDown() override
    {
        // The shared printer outlives this fixture but works through a pointer to dev once a test
        // has attached it. Detaching here keeps it from using a destroyed device.
        QelPrinter() = TQELPrinter();
        QelPrinter().Attach(nullptr);
        PageFixture::TearDown();
    }
    FakeDevice dev;
};

TEST_F(Printer, VirtualPrinterAndItsPapers)
{
    const TQELPrinter& pr = QelPrinter();
    EXPECT_EQ(pr.PrinterNames, QStringList{u8("虚拟打印机")});
    EXPECT_TRUE(pr.IsVirtual());
    // 47 codes from 1 to 47, 19 from 50 to 68, and the custom code 256 make 67; 48 and 49 are left
    // out.
    ASSERT_EQ(pr.PaperCodes.size(), 67);
    QList<int> codes;
    for (int c = 1; c <= 47; ++c)
        codes << c;
    for (int c = 50; c <= 68; ++c)
        codes << c;
    codes << 256;
    EXPECT_EQ(pr.PaperCodes, codes);
    // Sizes are in tenths of a millimetre: A4, 210 x 297 mm, is 2100 x 2970, and the 8 1/2 inches
    // of Letter are 215.9 mm, so 2159. The custom entry has no size of its own.
    struct Row {
        int code;
        const char* name;
        int w, h;
    } rows[] = {{1, "Letter, 8 1/2 x 11", 2159, 2794},
                {8, "A3 297 x 420 mm", 2970, 4200},
                {9, "A4 210 x 297 mm", 2100, 2970},
                {11, "A5 148 x 210 mm", 1480, 2100},
                {13, "B5 182 x 257 mm", 1820, 2570},
                {68, "A3 Extra Transverse 322 x 445 mm", 3220, 4450},
                {256, "自定义", 0, 0}};
    for (const Row& r : rows) {
        const int i = pr.PaperIndexOf(r.code);
        EXPECT_EQ(pr.PaperNames.at(i), u8(r.name));
        // The table of virtual papers has the same order as PaperCodes, so one index serves both.
        const TPaperInfo& info = QelVirtualPapers()[size_t(i)];
        EXPECT_EQ(info.Width, r.w) << r.code;
        EXPECT_EQ(info.Height, r.h) << r.code;
    }
    EXPECT_EQ(pr.PaperIndexOf(49), 66); // not listed: the custom entry
}

TEST_F(Printer, A4LandscapeOnTheVirtualPrinter)
{
    TQelReport page;
    // The size is passed upright, width before and height after orientation and bin. Orientation 1
    // makes the page store it turned, 2970 wide and 2100 high.
    QelSetReportPaper(page, 9, 2100, 1, -1, 2970);
    EXPECT_EQ(page.PaperWidth, 2970);
    EXPECT_EQ(page.PaperHeight, 2100);
    EXPECT_EQ(page.Orientation, 1);
    EXPECT_EQ(page.Bin, QelDefaultBin);
    TQelPageMetrics m;
    QelPrinter().GetPageMetrics(m);
    EXPECT_EQ(m.Width, 1071); // Round(2970 x 91.6256 / 254)
    // 2100 x 91.6256 / 254 = 757.53, which rounds up to 758.
    EXPECT_EQ(m.Height, 758);
    EXPECT_EQ(m.OffsetX, 18);
    // The offset of 18 is taken off on the left and on the right.
    EXPECT_EQ(m.PrintWidth, 1071 - 36);
    EXPECT_EQ(m.PhysWidth, 0);
    // A custom paper keeps its own size.
    QelSetReportPaper(page, 256, 1500, 0, -1, 800);
    EXPECT_EQ(page.PaperSize, 256);
    EXPECT_EQ(page.PaperWidth, 1500);
    EXPECT_EQ(page.PaperHeight, 800);
}

TEST_F(Printer, SameSettingsRule)
{
    TQELPrinter& pr = QelPrinter();
    pr.SetPaper(256, 2100, true, 0, -1, 1000);
    // Width and height may each differ by one tenth of a millimetre: 2101 against 2100 and 999
    // against 1000 still match, while 2102 does not. Bin 3 matches because the printer was set
    // with -1.
    EXPECT_TRUE(pr.SameSettings(256, 2101, 0, 3, 999));
    EXPECT_FALSE(pr.SameSettings(256, 2102, 0, -1, 1000));
    EXPECT_FALSE(pr.SameSettings(256, 2100, 1, -1, 1000));
    pr.SetPaper(9, 0, true, 0, 2, 0);
    EXPECT_TRUE(pr.SameSettings(9, 0, 0, 2, 0));
    // The -1 is on the asking side here; above it was on the printer's side. It matches from
    // either, but two real bins, 2 and 3, must be equal.
    EXPECT_TRUE(pr.SameSettings(9, 0, 0, -1, 0)); // any bin
    EXPECT_FALSE(pr.SameSettings(9, 0, 0, 3, 0));
    EXPECT_FALSE(pr.SameSettings(8, 0, 0, 2, 0));
}

TEST_F(Printer, DriverPapersBinsAndCustomCode)
{
    dev.caps.BinCodes = {7, 15};
    dev.caps.BinNames = {QStringLiteral("Upper"), QStringLiteral("Manual feed tray with a long name")};
    // The caps have to be filled in before this call, since attaching reads them into the
    // printer's own lists.
    QelPrinter().Attach(&dev);
    TQELPrinter& pr = QelPrinter();
    // The virtual printer comes after the driver's printers, so its index here is 2.
    EXPECT_EQ(pr.PrinterNames, (QStringList{QStringLiteral("Office"), QStringLiteral("Store"), u8("虚拟打印机")}));
    EXPECT_EQ(pr.PrinterIndex, 1);
    // The driver lists no paper 256, so that code is free and is added at the end as the custom
    // entry.
    EXPECT_EQ(pr.PaperCodes, (QList<int>{9, 8, 11, 256}));
    EXPECT_EQ(pr.PaperNames.last(), u8("自定义纸张"));
    // The default bin, -1, goes in front of the driver's bins. That makes index 0 the answer for
    // an unknown bin such as 99.
    EXPECT_EQ(pr.BinCodes, (QList<int>{-1, 7, 15}));
    EXPECT_EQ(pr.BinNames.at(0), u8("默认方式"));
    // Long bin names are cut to 24 characters; this one has 33.
    EXPECT_EQ(pr.BinNames.at(2).size(), 24);
    EXPECT_EQ(pr.BinIndexOf(99), 0);
    // An unknown paper falls back to the custom entry, index 3 after the driver's three.
    EXPECT_EQ(pr.PaperIndexOf(5), 3);

    // Now the driver has a paper of its own under 256, so the custom entry must move to another
    // code, 4096. A change to caps shows in the printer after ReadPrinterCaps().
    dev.caps.PaperCodes << 256;
    dev.caps.PaperNames << QStringLiteral("Roll");
    pr.ReadPrinterCaps();
    EXPECT_EQ(pr.CustomPaperCode(), 4096);
    EXPECT_TRUE(pr.IsCustomPaper(4096));

    // A paper the driver refuses goes in again as a custom paper.
    dev.refusedPaper = 11;
    TQelReport page;
    QelSetReportPaper(page, 11, 1480, 0, 7, 2100);
    // The first try, code 11 with bin 7, threw before it was logged. The retry keeps the size but
    // carries the custom code and the default bin.
    EXPECT_EQ(dev.writes.last(), QStringLiteral("4096c 1480x2100 o0 b-1"));
    // The page keeps the paper that was asked for, not the custom code used to get it past the
    // driver.
    EXPECT_EQ(page.PaperSize, 11);
    EXPECT_EQ(page.Bin, -1); // the printer's bin after the retry

    // Nothing is written while the toolkit prints.
    dev.printing = true;
    const qsizetype writes = dev.writes.size();
    pr.SetPaper(8, 0, true, 0, -1, 0);
    EXPECT_EQ(dev.writes.size(), writes);
}

TEST_F(Printer, PrinterChoiceOfAPage)
{
    QelPrinter().Attach(&dev);
    TQelReport page;
    page.PrinterName = QStringLiteral("Not here");
    QelApplyPrinterSettings(page); // not installed: the current printer
    EXPECT_EQ(QelPrinter().PrinterIndex, 1);
    page.PrinterName = QStringLiteral("Office");
    QelApplyPrinterSettings(page);
    EXPECT_EQ(QelPrinter().PrinterIndex, 0);
    EXPECT_EQ(dev.current, 0);
    // The page still names a printer, but this flag wins: the choice follows the device's current
    // printer, moved back to 1 on the next line.
    page.UseDefaultPrinter = 1;
    dev.current = 1;
    QelApplyPrinterSettings(page);
    EXPECT_EQ(QelPrinter().PrinterIndex, 1);

    dev.refusedPrinter = 0;
    // A refusal is reported by a message and a false result, not by an exception. The printer
    // stays at 1, and the page takes the name of that printer.
    EXPECT_FALSE(QelSetReportPrinterIndex(page, 1, 0));
    EXPECT_TRUE(hooks.shown(u8("打印机设置错误!")));
    EXPECT_EQ(QelPrinter().PrinterIndex, 1);
    EXPECT_EQ(page.PrinterName, QStringLiteral("Store"));

    EXPECT_TRUE(QelSetReportPrinterIndex(page, 1, 2)); // the virtual printer
    EXPECT_TRUE(QelPrinter().IsVirtual());
    EXPECT_EQ(page.PrinterName, u8("虚拟打印机"));
}

// ---- Printing

// Records jobs, sheets and pages; page k shows as "P<first cell text>".
class Recorder : public TQelPrintTarget {
public:
    Recorder() : image(400, 600, QImage::Format_RGB32) { }
    bool BeginJob(const QString& title) override
    {
        // Returns before anything is logged, so a job that fails to begin leaves the log empty.
        if (failBegin) return false;
        EXPECT_EQ(title, QString::fromUtf8("Zelquin软件报表"));
        // The print mode must already be on when the target is asked to begin.
        EXPECT_TRUE(QelPrintMode);
        log << QStringLiteral("B");
        // The canvas is cleared per job, not per sheet, so pages of one job are drawn over each
        // other.
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        return true;
    }
    bool NewSheet() override
    {
        log << QStringLiteral("S");
        return true;
    }
    void EndJob() override
    {
        log << QStringLiteral("E");
        painter.reset();
    }
    void AbortJob() override
    {
        log << QStringLiteral("A");
        painter.reset();
    }
    QPainter* Painter() override { return painter.get(); }
    QSize CanvasSize() const override { return image.size(); }
    void PageDone(int index) override
    {
        // Page indexes count from 0 and the log from 1: index 1 is written as "P2".
        log << QStringLiteral("P%1").arg(index + 1);
        // Runs in the middle of the job, after the page is logged, so a test can cancel from
        // inside the print loop.
        if (onPage) onPage();
    }
    QStringList log;
    // Declared before the painter, so it is destroyed after it; a painter must not outlive the
    // image it draws on.
    QImage image;
    std::unique_ptr<QPainter> painter;
    bool failBegin = false;
    std::function<void()> onPage;
};

class Printing : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        QelPrinter() = TQELPrinter();
        QelPrinter().Attach(nullptr);
        report.BeforePrint = [this](TQelReport*) { events << QStringLiteral("before"); };
        report.AfterPrint = [this](TQelReport*) { events << QStringLiteral("after"); };
    }
    // Appends to records and numbers from 1 on each call, so a test that wants a new set clears
    // records first. The text "page N" is what the PDF test looks for.
    void makePages(int n)
    {
        for (int i = 0; i < n; ++i) {
            TQelReport page;
            buildGrid(page, 2, 2);
            page.Rows[0]->Cells[0]->SetText(QStringLiteral("page %1").arg(i + 1));
            records << pageRecord(page);
        }
    }
    // Which pages were drawn: the number of "P" entries in order.
    QString run(int from, int to, int copies)
    {
        // The log is emptied first, so the result covers this run alone.
        recorder.log.clear();
        TQelPrinting printing(report, list, recorder);
        printing.PrintPages(from, to, copies);
        return recorder.log.join(u' ');
    }
    TQelReport report;
    QList<QByteArray> records;
    // Reads records by reference: pages added or cleared later are seen without building the list
    // again. It therefore has to be declared after records.
    TQelMemoryPageList list{records};
    Recorder recorder;
    QStringList events;
};

TEST_F(Printing, RangeWithCopiesAndSheets)
{
    makePages(4);
    // Pages 2 and 3 (from 0: 1 and 2) twice: 2, 3, 2, 3 with a sheet between all four.
    EXPECT_EQ(run(1, 2, 2), QStringLiteral("B P2 S P3 S P2 S P3 E"));
    // The events come once for the whole run, not once per copy.
    EXPECT_EQ(events, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    EXPECT_FALSE(QelPrintMode);
    EXPECT_EQ(run(0, 0, 1), QStringLiteral("B P1 E"));
    EXPECT_EQ(run(3, 9, 1), QStringLiteral("B P4 E")); // clipped to the list
    records.clear();
    EXPECT_EQ(run(0, 0, 1), QString()); // nothing prepared
}

TEST_F(Printing, AutoPaperHeightPrintsTheLastPageAsItsOwnJob)
{
    report.AutoPaperHeight = 1;
    makePages(3);
    // The last page may have a height of its own, so the pages before it form one job and it gets
    // a second one.
    EXPECT_EQ(run(0, 2, 1), QStringLiteral("B P1 S P2 E B P3 E"));
    records.clear();
    makePages(1);
    // With a single page the first job has nothing to draw and is aborted; the page is then
    // printed in the second.
    EXPECT_EQ(run(0, 0, 1), QStringLiteral("B A B P1 E"));
}

TEST_F(Printing, CancelledAndFailedJobsClearThePrintMode)
{
    makePages(3);
    recorder.onPage = [this] { report.CancelPrinting(); };
    // The cancel comes during page 1, yet the next sheet is still begun; the job is aborted before
    // page 2 is drawn.
    EXPECT_EQ(run(0, 2, 1), QStringLiteral("B P1 S A"));
    EXPECT_FALSE(QelPrintMode);
    // The flag is cleared again, or the next run would be cancelled from the start.
    EXPECT_EQ(report.CancelFlag, 0);
    EXPECT_EQ(events, QStringList{QStringLiteral("before")}); // no AfterPrint

    recorder.onPage = nullptr;
    recorder.failBegin = true;
    // When the job can't begin, neither EndJob() nor AbortJob() is called.
    EXPECT_EQ(run(0, 2, 1), QString());
    EXPECT_FALSE(QelPrintMode);

    // A damaged page record aborts the job and reaches the caller.
    recorder.failBegin = false;
    // Page 1 stays whole, so the error arises when the job is already under way.
    records[1] = records[1].left(40);
    TQelPrinting printing(report, list, recorder);
    EXPECT_THROW(printing.PrintPages(0, 2, 1), EQelError);
    EXPECT_FALSE(QelPrintMode);
    EXPECT_EQ(recorder.log.last(), QStringLiteral("A"));
}

TEST_F(Printing, PagesAreDrawnScaledOntoTheCanvas)
{
    TQelReport page;
    buildGrid(page, 1, 1, 200);
    // The colour has red in its lowest byte, unlike the 0xRRGGBB order of Qt.
    page.Rows[0]->Cells[0]->SetFillColor(0x0000FF); // red
    page.Header.Printed = false;
    records << pageRecord(page);
    EXPECT_EQ(run(0, 0, 1), QStringLiteral("B P1 E"));
    // The canvas is 400 wide: A4 (794 pixels) maps at about a half.
    const double k = 400.0 / page.PageWidth;
    const QRect cell = QelToQRect(page.Rows[0]->Cells[0]->CellRect);
    const QPoint mid(int((cell.left() + cell.width() / 2) * k), int((cell.top() + cell.height() / 2) * k));
    EXPECT_EQ(recorder.image.pixelColor(mid), QColor(Qt::red));
    EXPECT_EQ(recorder.image.pixelColor(int((cell.right() + 10) * k), mid.y()), QColor(Qt::white));
}

TEST_F(Printing, BackgroundTilesReachThePageEdges)
{
    QImage tile(100, 100, QImage::Format_RGB32);
    tile.fill(Qt::white);
    // One black dot per tile, so counting dark pixels counts the tiles drawn.
    tile.setPixel(0, 0, qRgb(0, 0, 0));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    tile.save(&buf, "BMP");
    TQelReport page;
    page.Background.className = QStringLiteral("TBitmap");
    page.Background.data = buf.data();
    page.PageWidth = 800;
    page.PageHeight = 1100;
    QImage canvas(1000, 1300, QImage::Format_RGB32);
    // Counts the pixels darker than middle grey on the whole canvas, including the part outside
    // the page.
    auto darkDots = [&] {
        int n = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                n += qGray(canvas.pixel(x, y)) < 128;
        return n;
    };
    struct Case {
        // Mode 0 repeats the tile over the page: dots at x = 0, 100 ... 800 and y = 0, 100 ...
        // 1100, both edges included, give 9 x 12 = 108. The canvas is larger than the page, so
        // tiles running on past it would raise the count. Mode 2 draws the picture once.
        int mode;
        int dots;
    } cases[] = {{0, 9 * 12}, {2, 1}};
    for (const Case& c : cases) {
        canvas.fill(Qt::white);
        page.BackgroundMode = quint8(c.mode);
        page.BackgroundX = 300;
        page.BackgroundY = 200;
        QPainter p(&canvas);
        QelPaintBackground(page, p);
        p.end();
        EXPECT_EQ(darkDots(), c.dots) << "mode " << c.mode;
    }
    // The canvas still holds the last case, mode 2, whose one dot lies at BackgroundX,
    // BackgroundY.
    EXPECT_LT(qGray(canvas.pixel(300, 200)), 128);

    // On the largest paper the tiles are a pattern, not drawn one by one
    // (some 10^14 of them): the canvas shows the same dots.
    page.BackgroundMode = 0;
    page.SetPaper(256, QelMaxPaperTenths, QelMaxPaperTenths, 0, 0);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    QelPaintBackground(page, p);
    p.end();
    // The page now covers the whole canvas, so the canvas sets the limit: 1000 / 100 = 10 columns
    // and 1300 / 100 = 13 rows.
    EXPECT_EQ(darkDots(), 10 * 13);
}

TEST_F(Printing, NoPrinterInstalledWritesAPdfFile)
{
    QTemporaryDir dir;
    makePages(3);
    QelSystemPrinter();
    // The outcome depends on the machine: the PDF file is the way out when there is no printer, so
    // the test is skipped where one exists.
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    hooks.expect(plat::ui::Expect::file(QString(), file));
    EXPECT_TRUE(QelPrintPages(report, list, 1, 2, 1));
    EXPECT_TRUE(hooks.verify());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Indexes 1 to 2 are two of the three pages. The line break in the pattern keeps the "/Type
    // /Pages" node from being counted.
    EXPECT_EQ(pdf.count("/Type /Page\n"), 2);
    EXPECT_FALSE(QelPrintMode);

    // A cancelled file dialog fails the job.
    hooks.expect(plat::ui::Expect::file(QString(), QString()));
    EXPECT_FALSE(QelPrintPages(report, list, 0, 2, 1));
    EXPECT_FALSE(QelPrintMode);
}

// Runs a poppler tool on a file; its output.
QString poppler(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    // Waits without a time limit. A tool that can't start or returns an error gives an empty
    // string, which then fails the caller's checks on the text.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(Printing, AutoPaperHeightKeepsEveryPageInOnePdfFile)
{
    QelSystemPrinter();
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    report.AutoPaperHeight = 1;
    // Two pages are the fewest that have one before the last. The 30 pages of the second round
    // stay in records and are used again after the loop.
    for (const int count : {2, 30}) {
        records.clear();
        makePages(count);
        // The last page was cut to its contents: 100 mm high.
        TQelReport last;
        // The last page is read back from its record, changed, and stored in the same place.
        ASSERT_TRUE(QelLoadPreparedPage(list, count - 1, last));
        last.PaperSize = 256;
        last.PaperHeight = 1000;
        records[count - 1] = pageRecord(last);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("auto.pdf"));
        // The file name is passed in, so no file dialog has to be answered.
        ASSERT_TRUE(QelPrintPages(report, list, 0, count - 1, 1, file)) << count;
        // With a page range pdfinfo prints a size line for each page in it, which the patterns
        // below rely on.
        const QString info = poppler(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                QStringLiteral("-l"), QString::number(count), file});
        EXPECT_TRUE(info.contains(QStringLiteral("Pages:           %1\n").arg(count))) << info.toStdString();
        const QString text = poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        // pdftotext ends each page with a form feed; skipping empty parts drops the piece after
        // the last one.
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        // Must stop the test on a mismatch, because the loop below indexes pages up to count.
        ASSERT_EQ(pages.size(), count) << text.toStdString();
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(pages[i].contains(QStringLiteral("page %1").arg(i + 1))) << i;
        // A4 sheets, then the short last one.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Page +1 size: +595[.0-9]* x 84[12]")).match(info).hasMatch())
            << info.toStdString();
        // 100 mm are 100 / 25.4 x 72 = 283.5 points.
        const QRegularExpression lastSize(QStringLiteral("Page +%1 size: +[0-9.]+ x 283").arg(count));
        EXPECT_TRUE(lastSize.match(info).hasMatch()) << info.toStdString();
    }
    // Two copies: the second copy goes back to the report's paper.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copies.pdf"));
    // Indexes 28 and 29 are the last two of the 30 pages; twice over they make four pages in the
    // file.
    ASSERT_TRUE(QelPrintPages(report, list, 28, 29, 2, file));
    const QString info = poppler(QStringLiteral("pdfinfo"),
                                 {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("4"), file});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           4\n"))) << info.toStdString();
    // Page 3 of the file is index 28 again, right after the short page 2, and must be A4 high,
    // about 842 points and not 283.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Page +3 size: +[0-9.]+ x 84[12]")).match(info).hasMatch()) << info.toStdString();
}

} // namespace
