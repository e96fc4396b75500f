// The page setup dialog driven with keys and clicks: margins and custom
// sizes in 0.1 mm, the refusals of sizes and margins that cannot print, the
// preview's mode without options, a printer change undone by Cancel, and the
// preview's button changing the paper the pages print on.
#include "pagefixture.h"
#include "../support/pageoptions.h"
#include "report/common/qelutils.h"
#include "report/model/qelprinter.h"
#include "report/output/qelflat.h"
#include "report/output/qellistedit.h"
#include "report/output/qelpgopt.h"
#include "report/output/qelpreview.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelreportctrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Two printers with A4 and A5 and a custom paper.
class FakePrinters : public TQelPrinterDevice {
public:
    QStringList PrinterNames() const override { return {QStringLiteral("PrnA"), QStringLiteral("PrnB")}; }
    int CurrentIndex() const override { return current; }
    void SetCurrentIndex(int index) override { current = index; }
    bool Printing() const override { return false; }
    // Answers from what WriteSettings stored last, so a paper or orientation the program sets is
    // read back as from a real device. Codes 9 and 11 carry their own sizes; for another code the
    // stored width and height come back.
    bool ReadCaps(TQelPrinterCaps& caps) override
    {
        caps.PaperCodes = {9, 11};
        caps.PaperNames = {QStringLiteral("A4"), QStringLiteral("A5")};
        caps.PaperCode = code;
        int w = code == 11 ? 1480 : code == 9 ? 2100 : width;
        int h = code == 11 ? 2100 : code == 9 ? 2970 : height;
        // Landscape swaps the sides of the standard papers alone: A5 turned is 2100 x 1480. A
        // custom size is returned exactly as it was written, whatever the orientation.
        if (orientation == 1 && (code == 9 || code == 11)) std::swap(w, h);
        caps.PaperWidth = w;
        caps.PaperHeight = h;
        caps.Orientation = orientation;
        return true;
    }
    // The unnamed parameters are dropped. Width and height are kept even for a standard paper,
    // where ReadCaps then ignores them.
    void WriteSettings(int c, bool, int w, int h, int o, int) override
    {
        code = c;
        width = w;
        height = h;
        orientation = o;
    }
    TQelDeviceMetrics Metrics() const override { return {}; }
    // The starting state has to agree with itself: code 9 with 2100 x 2970, upright, on the first
    // printer.
    int current = 0, code = 9, width = 2100, height = 2970, orientation = 0;
};

// Holds the page under test and the helpers that work the dialog as a user would. QelPrinter() is
// shared by the whole program, so each test starts and ends with no device attached, and a test
// that needs printers attaches its own FakePrinters.
class PageSetup : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // Detached before the page size is computed, so the page starts the same whatever device
        // an earlier test used.
        QelPrinter().Attach(nullptr);
        page.UpdatePageSize();
    }
    void TearDown() override
    {
        // The fakes are locals of the test bodies and are already destroyed when this runs.
        // Detaching here keeps their address from being used by later tests.
        QelPrinter().Attach(nullptr);
        PageFixture::TearDown();
    }
    // Runs the dialog on the page; `drive` works the shown dialog, whose
    // result is what it pressed.
    bool run(const std::function<void(TQELPgOptForm&)>& drive, bool noOptions = false)
    {
        // The handler has to be in place before QelPageSetup opens the dialog. It holds `drive` by
        // reference, so it is good only while this call of run lasts, and each run installs its
        // own.
        hooks.onWindow(QStringLiteral("TQELPgOptForm"), [&](QDialog* dlg) {
            auto* form = qobject_cast<TQELPgOptForm*>(dlg);
            form->show();
            // Focus and key presses need an active window; without one QApplication::focusWidget()
            // would be null in the refusal test.
            QApplication::setActiveWindow(form);
            drive(*form);
            // Stays at 0, which is Rejected, while OK has been refused and the dialog is still
            // open, so run returns false unless the dialog was accepted.
            const int result = form->result();
            form->hide();
            return result;
        });
        return QelPageSetup(page, noOptions);
    }
    // Two page records of a grid 3 rows high, each page set by `paper` first.
    static QList<QByteArray> twoGridPages(int cols, const std::function<void(TQelPage&)>& paper)
    {
        QList<QByteArray> records;
        for (int k = 0; k < 2; ++k) {
            // A new page for each record, so the second is built from the same defaults as the
            // first and nothing is carried over.
            TQelPage p;
            paper(p);
            buildGrid(p, 3, cols);
            records << pageRecord(p);
        }
        return records;
    }
    // The preview window opens shown.
    void showPreviews()
    {
        // Returning straight after show() lets ShowReport come back to the test with the window
        // still open, so its buttons can be clicked afterwards.
        hooks.onWindow(QStringLiteral("TQelPreviewForm"), [](QDialog* dlg) {
            dlg->show();
            return 0;
        });
    }
    static void tab(TQELPgOptForm& f, int index)
    {
        // Goes through the tab bar instead of setCurrentIndex, so a disabled tab would refuse the
        // click as it does for a user.
        QTabBar* bar = f.PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    static void type(QLineEdit* field, const QString& text)
    {
        // The old text is selected and deleted before typing; otherwise "7" would be added to the
        // "20" already there. The field must be enabled and on the open tab.
        QTest::mouseClick(field, Qt::LeftButton);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    static void chooseLastPaper(TQELPgOptForm& f)
    {
        // The custom paper is the last entry, whatever papers come before it. A key press also
        // emits the box's activated signal, which setting the index from code does not.
        f.ComB1->setFocus();
        QTest::keyClick(f.ComB1, Qt::Key_End);
    }
    // On its box: a check or radio button stretched by its layout takes
    // clicks only on the box and its text.
    static void tick(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    // Does not promise that the dialog closes: after a refused entry it is still open, and the
    // test has to call cancel to end it.
    static void ok(TQELPgOptForm& f) { QTest::mouseClick(f.OkBtn, Qt::LeftButton); }
    static void cancel(TQELPgOptForm& f) { QTest::mouseClick(f.CancelBtn, Qt::LeftButton); }

    // Lives through all the dialogs of one test, so a second run starts from what the first one
    // left on the page.
    TQelReport page;
};

// Exact halves go to the even neighbour: 12.25 mm is 122.5 tenths and is stored as 122, while
// 12.35 mm is 123.5 and becomes 124. Plain rounding up would give 123 for the first.
TEST_F(PageSetup, MarginsAreKeptInTenthsRoundedToEven)
{
    struct Case {
        const char* typed;
        int stored;
    } cases[] = {{"12.5", 125}, {"12.25", 122}, {"12.35", 124}, {"0", 0}, {"7", 70}};
    for (const Case& c : cases) {
        // Each case starts from 200 tenths, which the dialog shows as 20, so a value from the case
        // before cannot pass for the result.
        page.SetMargins(200, 200, 200, 200);
        EXPECT_TRUE(run([&](TQELPgOptForm& f) {
            EXPECT_EQ(f.E3->text(), QStringLiteral("20"));
            // The text of a field can be read while its tab is hidden, but clicking and typing
            // need the tab opened first.
            tab(f, 1);
            type(f.E3, QString::fromLatin1(c.typed));
            ok(f);
        })) << c.typed;
        EXPECT_EQ(page.LeftMargin, c.stored) << c.typed;
        EXPECT_EQ(page.TopMargin, 200);
        // The pixels follow from the rounded tenths, not from the typed text: for "12.25" they are
        // those of 122.
        EXPECT_EQ(page.MarginPixels[0], MMToPixelsX(c.stored)) << c.typed;
    }
}

TEST_F(PageSetup, ACustomPaperTakesItsSizeInTenths)
{
    EXPECT_TRUE(run([&](TQELPgOptForm& f) {
        EXPECT_FALSE(f.E1->isEnabled());
        EXPECT_EQ(f.E2->text(), QStringLiteral("297"));
        chooseLastPaper(f);
        EXPECT_TRUE(f.E1->isEnabled());
        EXPECT_TRUE(f.E2->isEnabled());
        type(f.E1, QStringLiteral("215"));
        type(f.E2, QStringLiteral("297.4"));
        ok(f);
    }));
    // The last entry has a code of its own, so the page keeps it apart from the standard papers
    // and takes the typed size, 297.4 mm as 2974.
    EXPECT_EQ(page.PaperSize, 256);
    EXPECT_EQ(page.PaperWidth, 2150);
    EXPECT_EQ(page.PaperHeight, 2974);
    EXPECT_EQ(page.PageHeight, MMToPixelsY(2974));

    // Loaded again: the size shows in millimetres, the fields enabled.
    EXPECT_FALSE(run([&](TQELPgOptForm& f) {
        EXPECT_EQ(f.E2->text(), QStringLiteral("297.4"));
        EXPECT_TRUE(f.E2->isEnabled());
        EXPECT_EQ(f.ComB1->currentIndex(), f.ComB1->count() - 1);
        cancel(f);
    }));
}

// Each row fills in the dialog and presses OK, which must show one message, put the focus on the
// field at fault and leave the page's margins alone. The first row also fixes the order of the
// checks: margins of 20 + 20 cannot fit a width of 0 either, yet the message about the size is
// expected.
TEST_F(PageSetup, SizesAndMarginsThatCannotPrintAreRefused)
{
    const QString size = QString::fromUtf8("请输入正确的纸张尺寸!");
    const QString margin = QString::fromUtf8("请输入正确的页边距!");
    struct Case {
        // When false, A4 stays selected and width and height are null, so they must not be read.
        bool custom;
        // Bottom is not typed and keeps the 20 mm set before each dialog. Margins that use up the
        // whole paper are refused too: 150 + 60 is exactly 210. The blame falls on the left field
        // for the width and on the top field for the height.
        const char *width, *height, *left, *top, *right;
        const char* focus;
        bool sizeMessage;
    } cases[] = {
        {true, "0", "100", "20", "20", "20", "E1", true},
        {true, "100", "0", "20", "20", "20", "E2", true},
        {false, nullptr, nullptr, "abc", "20", "20", "E3", false},
        {false, nullptr, nullptr, "20", "-1", "20", "E4", false},
        {false, nullptr, nullptr, "20", "20", "1e", "E5", false},
        {false, nullptr, nullptr, "150", "20", "60", "E3", false},  // 210 mm wide
        {false, nullptr, nullptr, "20", "280", "20", "E4", false},  // bottom 20 on 297
        {true, "100", "40", "20", "20", "20", "E4", false},         // 20 + 20 of 40
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // Paper and margins are both put back, since a paper chosen in one case could otherwise
        // still be on the page in the next.
        page.SetPaper(9, 2100, 2970, 0, QelDefaultBin);
        page.SetMargins(200, 200, 200, 200);
        // Emptied so that hooks.last() below can only be a message of this case.
        hooks.messages.clear();
        EXPECT_FALSE(run([&](TQELPgOptForm& f) {
            if (c.custom) {
                chooseLastPaper(f);
                type(f.E1, QString::fromLatin1(c.width));
                type(f.E2, QString::fromLatin1(c.height));
            }
            tab(f, 1);
            type(f.E3, QString::fromLatin1(c.left));
            type(f.E4, QString::fromLatin1(c.top));
            type(f.E5, QString::fromLatin1(c.right));
            ok(f);
            EXPECT_TRUE(f.isVisible());
            // Guards the next line against a null pointer. A failed ASSERT here leaves the lambda,
            // not the whole test.
            ASSERT_TRUE(QApplication::focusWidget());
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus));
            cancel(f);
        }));
        ASSERT_TRUE(hooks.last());
        EXPECT_EQ(hooks.last()->text, c.sizeMessage ? size : margin);
        EXPECT_EQ(page.LeftMargin, 200);
    }
}

TEST_F(PageSetup, ThePreviewsModeDisablesTheOptionsButWritesThemBack)
{
    // Mixed values, so that writing back cleared or default controls instead of the page's own
    // settings would show in the checks after OK.
    page.TwoPass = true;
    page.EditInPreview = 1;
    page.AdjustGridLines = false;
    page.Columns = 3;
    EXPECT_TRUE(run(
        [&](TQELPgOptForm& f) {
            EXPECT_EQ(f.PageControl1->currentIndex(), 0);
            EXPECT_FALSE(f.PageControl1->isTabEnabled(2));
            // The casts give the list one element type, which the range loop needs because the
            // controls are of different classes.
            for (QWidget* w : {static_cast<QWidget*>(f.ColsEd), static_cast<QWidget*>(f.CB1),
                               static_cast<QWidget*>(f.CB2), static_cast<QWidget*>(f.CB3)})
                EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
            // Disabled controls are still loaded from the page. That is what makes it harmless for
            // OK to write them back.
            EXPECT_TRUE(f.CB3->isChecked());
            EXPECT_EQ(f.ColsEd->value(), 3);
            // RB2 is landscape: the picture changes at once, and after OK the sides of A4 are
            // swapped, 2100 x 2970 to 2970 x 2100.
            tick(f.RB2);
            EXPECT_TRUE(f.Image2->isVisible());
            EXPECT_FALSE(f.Image1->isVisible());
            ok(f);
        },
        true));
    EXPECT_TRUE(page.TwoPass);
    EXPECT_TRUE(page.EditInPreview);
    EXPECT_FALSE(page.AdjustGridLines);
    EXPECT_EQ(page.Columns, 3);
    EXPECT_EQ(page.Orientation, 1);
    EXPECT_EQ(page.PaperWidth, 2970);
    EXPECT_EQ(page.PaperHeight, 2100);

    // From the designer the options tab works.
    EXPECT_TRUE(run([&](TQELPgOptForm& f) {
        EXPECT_TRUE(f.PageControl1->isTabEnabled(2));
        tab(f, 2);
        // CB3 was loaded checked from TwoPass, so this click clears it.
        tick(f.CB3);
        f.ColsEd->setFocus();
        // One step up from the 3 columns that the first dialog left untouched.
        QTest::keyClick(f.ColsEd, Qt::Key_Up);
        ok(f);
    }));
    EXPECT_FALSE(page.TwoPass);
    EXPECT_EQ(page.Columns, 4);
}

// The printer's paper list: names joined by ";" and their codes in the same
// order, as the dialog's paper box and the inspector's paper size show them.
TEST_F(PageSetup, PaperListShowsThePrintersNamesAndTakesTheirCodes)
{
    FakePrinters printers;
    QelPrinter().Attach(&printers);
    page.PrinterName = QStringLiteral("PrnA");
    const TQELPrinter& pr = QelPrinter();
    // The fake reports two papers; the custom entry is added after them by TQELPrinter, so its
    // name is taken from there instead of being written out here.
    const QString custom = pr.PaperNames.last();
    EXPECT_EQ(pr.GetPaperNames(), QStringLiteral("A4;A5;") + custom);
    EXPECT_EQ(pr.GetPaperCodes(), (QList<int>{9, 11, pr.CustomPaperCode()}));

    EXPECT_TRUE(run([&](TQELPgOptForm& f) {
        QStringList shown;
        for (int i = 0; i < f.ComB1->count(); ++i)
            shown << f.ComB1->itemText(i);
        EXPECT_EQ(shown.join(u';'), pr.GetPaperNames());
        EXPECT_EQ(f.ComB1->currentText(), QStringLiteral("A4"));
        f.ComB1->setFocus();
        // One step from A4 to A5, at position 1. The page must store the code 11 that stands at
        // that position, not the position itself.
        QTest::keyClick(f.ComB1, Qt::Key_Down);
        EXPECT_EQ(f.ComB1->currentText(), QStringLiteral("A5"));
        ok(f);
    }));
    EXPECT_EQ(page.PaperSize, 11);
    EXPECT_EQ(page.PaperWidth, 1480);

    // Rebuilt while the fake is attached, so that the "Size" property offers this printer's
    // papers.
    page.ClearProps();
    page.BuildPropList();
    const TQelPropRec* size = page.FindProp(QStringLiteral("Size"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->EnumNames.join(u';'), pr.GetPaperNames());
    ASSERT_EQ(size->EnumValues.size(), 3);
    EXPECT_EQ(size->EnumValues.at(1).toInt(), 11);
}

// Three dialogs in a row, each starting from what the one before left. With the printer unchanged,
// Cancel keeps the chosen paper; after a change of printer it brings back both the printer and the
// paper the page had when that dialog opened.
TEST_F(PageSetup, CancelUndoesAPrinterChangeButNotAPaperChoice)
{
    FakePrinters printers;
    QelPrinter().Attach(&printers);
    page.PrinterName = QStringLiteral("PrnA");

    // A standard paper chosen stays chosen after Cancel.
    EXPECT_FALSE(run([&](TQELPgOptForm& f) {
        EXPECT_EQ(f.LB1->count(), 3);
        EXPECT_EQ(f.LB1->currentRow(), 0);
        EXPECT_EQ(f.ComB1->count(), 3);
        f.ComB1->setFocus();
        QTest::keyClick(f.ComB1, Qt::Key_Down);
        EXPECT_EQ(f.E1->text(), QStringLiteral("148"));
        cancel(f);
    }));
    EXPECT_EQ(page.PaperSize, 11);
    EXPECT_EQ(page.PaperWidth, 1480);
    EXPECT_EQ(QelPrinter().PrinterIndex, 0);

    // Another printer and its paper, then Cancel: the page's paper and the
    // first printer come back.
    EXPECT_FALSE(run([&](TQELPgOptForm& f) {
        QListWidget* list = f.LB1;
        // An item view takes its mouse events on the viewport, and visualItemRect is in the
        // viewport's coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        EXPECT_EQ(QelPrinter().PrinterIndex, 1);
        EXPECT_EQ(page.PrinterName, QStringLiteral("PrnB"));
        f.ComB1->setFocus();
        QTest::keyClick(f.ComB1, Qt::Key_Up);
        // The paper reaches the page as soon as it is picked, before OK or Cancel, so Cancel has
        // something to undo here.
        EXPECT_EQ(page.PaperSize, 9);
        cancel(f);
    }));
    EXPECT_EQ(QelPrinter().PrinterIndex, 0);
    EXPECT_EQ(page.PrinterName, QStringLiteral("PrnA"));
    // A5 is the paper at the opening of this dialog, neither the A4 picked in it nor the one the
    // test began with.
    EXPECT_EQ(page.PaperSize, 11);
    EXPECT_EQ(page.PaperWidth, 1480);
    EXPECT_EQ(page.PaperHeight, 2100);

    // A printer that is not installed shows the system's current one.
    page.PrinterName = QStringLiteral("Gone");
    printers.current = 1;
    EXPECT_FALSE(run([&](TQELPgOptForm& f) {
        EXPECT_EQ(f.LB1->currentRow(), 1);
        cancel(f);
    }));
}

// The preview's button: the pages and the report take the new paper, and
// printing puts it on the sheet.
TEST_F(PageSetup, ThePreviewsButtonChangesThePrintedPaper)
{
    QelSystemPrinter();
    // The test prints into a file chosen in a file dialog, which it can count on only where no
    // printer is installed.
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    TQelReport report;
    report.PreviewOptions.Modal = true;
    QList<QByteArray> records = twoGridPages(3, [](TQelPage& p) { p.UpdatePageSize(); });
    TQelMemoryPageList list{records};
    showPreviews();
    TQelPreviewForm form;
    form.ShowReport(&report, &list);
    QToolButton* button = form.Button(QStringLiteral("PgSetupBtn"));
    ASSERT_TRUE(button->isEnabled());

    QTemporaryDir dir;
    auto mediaBox = [&](const QString& name) {
        const QString file = dir.filePath(name);
        // The answer is queued before the click, because the file dialog opens while the click is
        // being handled.
        hooks.expect(plat::ui::Expect::file(QString(), file));
        QTest::mouseClick(form.Button(QStringLiteral("PrintBtn")), Qt::LeftButton);
        QFile f(file);
        // An unreadable file and a PDF without the pattern both give an invalid size of -1 x -1,
        // which fails the comparison of height and width below instead of passing unnoticed.
        if (!f.open(QIODevice::ReadOnly)) return QSizeF();
        const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
        // Latin-1 maps each byte to one character, so binary data in the PDF does not disturb the
        // search. The first match is taken.
        const QRegularExpressionMatch m = box.match(QString::fromLatin1(f.readAll()));
        return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
    };
    const QSizeF before = mediaBox(QStringLiteral("before.pdf"));
    ASSERT_GT(before.height(), before.width());

    // Cancel changes nothing.
    hooks.onWindow(QStringLiteral("TQELPgOptForm"), [](QDialog* dlg) {
        auto* f = qobject_cast<TQELPgOptForm*>(dlg);
        EXPECT_FALSE(f->PageControl1->isTabEnabled(2));
        // Stands for Cancel without showing the dialog.
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    {
        TQelPage p;
        // Read again from the list into a new page, so the check sees the stored record and not
        // what the preview holds in memory.
        ASSERT_TRUE(QelLoadPreparedPage(list, 1, p));
        EXPECT_EQ(p.Orientation, 0);
    }

    hooks.onWindow(QStringLiteral("TQELPgOptForm"), [](QDialog* dlg) {
        auto* f = qobject_cast<TQELPgOptForm*>(dlg);
        f->show();
        QTest::mouseClick(f->RB2, Qt::LeftButton, {}, QPoint(6, f->RB2->height() / 2));
        f->PageControl1->setCurrentIndex(1);
        f->E3->setFocus();
        // Selected first, so that "30" replaces the old margin.
        f->E3->selectAll();
        QTest::keyClicks(f->E3, QStringLiteral("30"));
        QTest::mouseClick(f->OkBtn, Qt::LeftButton);
        return f->result();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // The change must reach each stored page, not just the one on view; 30 mm is stored as 300.
    for (int i = 0; i < list.Count(); ++i) {
        TQelPage p;
        ASSERT_TRUE(QelLoadPreparedPage(list, i, p));
        EXPECT_EQ(p.Orientation, 1) << i;
        EXPECT_EQ(p.PaperWidth, 2970) << i;
        EXPECT_EQ(p.LeftMargin, 300) << i;
    }
    EXPECT_EQ(form.Preview()->Control()->Page()->PageWidth, MMToPixelsX(2970));
    EXPECT_EQ(report.Orientation, 1);
    const QSizeF after = mediaBox(QStringLiteral("after.pdf"));
    EXPECT_GT(after.width(), after.height());
    // The turned sheet is as wide as the upright one was high. One unit of tolerance allows for
    // rounding in the PDF.
    EXPECT_NEAR(after.width(), before.height(), 1);
    EXPECT_TRUE(hooks.verify());
}

// A page laid for landscape and switched to portrait in the preview: its
// last columns lie beyond the paper, and both print buttons ask first.
TEST_F(PageSetup, ColumnsBeyondANarrowerPaperAreAskedAboutBeforePrinting)
{
    QelSystemPrinter();
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    TQelReport report;
    report.PreviewOptions.Modal = true;
    // Left margin 76 px, ten columns of 100: three end past portrait's 794.
    QList<QByteArray> records = twoGridPages(10, [](TQelPage& p) { p.SetPaper(9, 2970, 2100, 1, 0); });
    TQelMemoryPageList list{records};
    showPreviews();
    TQelPreviewForm form;
    form.resize(1280, 800);
    form.ShowReport(&report, &list);
    answerPortrait(hooks);
    QTest::mouseClick(form.Button(QStringLiteral("PgSetupBtn")), Qt::LeftButton);
    // Column k ends at 76 + 100k: the seventh at 776 still fits in 794, the eighth at 876 does
    // not, which leaves columns 8, 9 and 10.
    EXPECT_EQ(form.Preview()->ColumnsBeyondPaper(), 3);

    // The text holds the count checked above, so the two have to change together.
    const QString beyond = QString::fromUtf8("报表中有3列超出纸张宽度，超出的部分将打印不出来，是否继续打印?");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("portrait.pdf"));
    // "打印本页" confirmed, the width refused: nothing printed.
    hooks.expect(plat::ui::Expect::question(QString::fromUtf8("您确认要打印当前页吗？"), plat::ui::Yes));
    // Follows the order of the questions: first whether to print the page, then the width. No file
    // dialog is expected, because the refusal ends the job.
    hooks.expect(plat::ui::Expect::question(beyond, plat::ui::No));
    QTest::mouseClick(form.Button(QStringLiteral("PrintThisCmd")), Qt::LeftButton);
    EXPECT_TRUE(hooks.verify());
    // "打印全部" with the width accepted prints.
    hooks.expect(plat::ui::Expect::question(beyond, plat::ui::Yes));
    hooks.expect(plat::ui::Expect::file(QString(), file));
    QTest::mouseClick(form.Button(QStringLiteral("PrintBtn")), Qt::LeftButton);
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(file));
}

// The dialog as shown, saved as a picture when QEL_SHOTS_DIR names a folder.
TEST_F(PageSetup, Screenshot)
{
    const QString shots = qEnvironmentVariable("QEL_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "QEL_SHOTS_DIR not set";
    run([&](TQELPgOptForm& f) {
        // Takes the dialog's own size hint, but at least 560 x 420.
        f.resize(f.sizeHint().expandedTo(QSize(560, 420)));
        // Lets pending layout and paint events run before the picture is taken.
        QTest::qWait(50);
        f.grab().save(QDir(shots).filePath(QStringLiteral("pagesetup-paper.png")));
        tab(f, 1);
        f.grab().save(QDir(shots).filePath(QStringLiteral("pagesetup-margins.png")));
        tab(f, 2);
        f.grab().save(QDir(shots).filePath(QStringLiteral("pagesetup-options.png")));
        cancel(f);
    });
}

} // namespace
