// The preview window over a list of page records: paging, go to page, zoom,
// the page label, the buttons, a column border dragged through all pages,
// printing, and a generation followed while it runs (stopped, closed, empty).
#include "pagefixture.h"
#include "report/model/qelcell.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/output/qeledit.h"
#include "report/output/qelpreview.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelreportctrl.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Appends the given page records as a generator does: one per timer tick,
// or in a loop letting the message loop run after each page.
class FakeGeneration : public TQelGeneration {
public:
    // Keeps a reference to out, so pages added here show up at once in the list the window reads;
    // out has to outlive this object. The timer is a member and dies with it, so the lambda's this
    // cannot dangle.
    FakeGeneration(QList<QByteArray>& out, QList<QByteArray> records) : m_out(out), m_records(std::move(records))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    bool Generating() const override { return running; }
    // Only counts the request. runLoop and tick look at the counter before adding the next page,
    // so a stop takes effect one step later, as in a real run that cannot break off at once.
    void RequestStop() override { ++stopRequests; }
    // Tests also read this pointer to see the window attach itself and let go again after the end.
    void SetFeed(TQelGenerationFeed* feed) override { this->feed = feed; }

    // Marks the run as going on without making a page; a test that uses it drives runLoop itself
    // later.
    void start() { running = true; }
    void startTimed(int ms)
    {
        running = true;
        m_timer.start(ms);
    }
    // The way preparation runs; afterPage(n) runs after page n was reported.
    void runLoop(const std::function<void(int)>& afterPage = {})
    {
        running = true;
        // The size of the output is also the index of the next record: with 2 pages out, at(2) is
        // the third. This holds only if the output is empty when the run starts.
        while (!stopRequests && m_out.size() < m_records.size()) {
            m_out.append(m_records.at(m_out.size()));
            // The page is appended before the report, so the feed already finds it in the list.
            // Without a window attached there is nobody to tell.
            if (feed) feed->PagesAppended();
            QCoreApplication::processEvents();
            if (afterPage) afterPage(int(m_out.size()));
        }
        end();
    }
    void tick()
    {
        // The end takes a tick of its own: 4 records mean four ticks with a page and a fifth that
        // ends the run. With no records the first tick ends it, and a stop request is likewise
        // noticed on the next tick.
        if (stopRequests || m_out.size() == m_records.size()) {
            end();
            return;
        }
        m_out.append(m_records.at(m_out.size()));
        if (feed) feed->PagesAppended();
    }
    // Both ways of running finish here. The timer stops first so that no tick follows, and running
    // is cleared before the feed is told, so a feed that asks Generating() from GenerationEnded
    // gets false.
    void end()
    {
        m_timer.stop();
        running = false;
        if (feed) feed->GenerationEnded();
    }

    bool running = false;
    int stopRequests = 0;
    TQelGenerationFeed* feed = nullptr;

private:
    // Refers to the fixture's pages in the tests below, not to a copy.
    QList<QByteArray>& m_out;
    QList<QByteArray> m_records;
    QTimer m_timer;
};

class Preview : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        report.PreviewOptions.Modal = true;
        // The window is shown and left open for the test to drive.
        hooks.onWindow(QStringLiteral("TQelPreviewForm"), [](QDialog* dlg) {
            // Stands in for the modal loop: it shows the window and returns at once, so ShowReport
            // comes back to the test with the window still open. The 0 equals QDialog::Rejected.
            dlg->show();
            return 0;
        });
    }
    // n page records, page k with the text "Pk" in its first cell.
    static QList<QByteArray> records(int n)
    {
        QList<QByteArray> out;
        // Counts from 1 so that the text agrees with the page number shown in the label.
        for (int k = 1; k <= n; ++k) {
            TQelPage page;
            buildGrid(page, 4, 3);
            page.Rows[0]->Cells[0]->SetText(QStringLiteral("P%1").arg(k));
            out << pageRecord(page);
        }
        return out;
    }
    // For a finished report: the records are in place before the window opens and no generation is
    // passed. Options have to be set on the report before this call.
    void open(int n)
    {
        pages = records(n);
        form.ShowReport(&report, &list);
    }
    // Reads the cell from the page loaded in the control, so it shows which record is really
    // displayed, not just which number is current. It needs a loaded page.
    QString shownText() const { return form.Preview()->Control()->Page()->Rows[0]->Cells[0]->GetText(); }
    QString label() const { return form.PageLabel()->text(); }
    void click(const char* name) { QTest::mouseClick(form.Button(QString::fromLatin1(name)), Qt::LeftButton); }
    // Runs the event loop in slices of 5 ms so that timers can fire until done() holds. After 5
    // seconds it gives up without failing; the expectations after the call have to catch that.
    void waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QTest::qWait(5);
    }

    TQelReport report;
    // Declared before list, which is built from it and has to see pages appended later. The form
    // comes last, so it is destroyed before the list and the report it was given.
    QList<QByteArray> pages;
    TQelMemoryPageList list{pages};
    TQelPreviewForm form;
};

TEST_F(Preview, OpensModallyOnPageOneWithTheLabelAndCaption)
{
    // Before any page exists the label counts 0 of 0 and ends in four spaces; the label of a shown
    // page has none.
    EXPECT_EQ(label(), QString::fromUtf8("第0页/共0页    "));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Zelquin软件打印预览"));
    open(3);
    // Has to stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(hooks.modalsShown.size(), 1u);
    EXPECT_EQ(hooks.modalsShown[0], QStringLiteral("TQelPreviewForm"));
    EXPECT_TRUE(form.Preview()->Control()->isVisible());
    EXPECT_TRUE(form.Preview()->Control()->ReadOnly);
    EXPECT_TRUE(form.Preview()->Control()->PreviewMode);
    EXPECT_EQ(form.Preview()->CurrentPage(), 1);
    EXPECT_EQ(shownText(), QStringLiteral("P1"));
    EXPECT_EQ(label(), QString::fromUtf8("第1页/共3页"));
    EXPECT_EQ(form.GotoEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(form.GotoMaximum(), 3);
}

TEST_F(Preview, PagingButtonsStayWithinThePages)
{
    open(3);
    // The steps build on each other. The first goes back from page 1 and stays there, the fourth
    // goes on from page 3 and stays there; But1 then jumps from 3 to 1, But2 from 1 to 3, and the
    // last step goes back to 2.
    struct Step {
        const char* button;
        int page;
    } steps[] = {{"PrevPageBtn", 1}, {"NextPageBtn", 2}, {"NextPageBtn", 3}, {"NextPageBtn", 3},
                 {"But1", 1},        {"But2", 3},        {"PrevPageBtn", 2}};
    for (const Step& s : steps) {
        click(s.button);
        EXPECT_EQ(form.Preview()->CurrentPage(), s.page) << s.button;
        EXPECT_EQ(shownText(), QStringLiteral("P%1").arg(s.page)) << s.button;
        EXPECT_EQ(label(), QString::fromUtf8("第%1页/共3页").arg(s.page)) << s.button;
        EXPECT_EQ(form.GotoEdit()->text(), QString::number(s.page)) << s.button;
    }
}

TEST_F(Preview, GoToPageOnEnterWithinTheCountOnly)
{
    open(5);
    QLineEdit* ed = form.GotoEdit();
    // Each case starts from the page the one before left. After "3", the entries 0, 6 and x must
    // leave page 3 alone; 5 is the last page and 1 the first, so both bounds are accepted.
    struct Case {
        const char* typed;
        int page;
    } cases[] = {{"3", 3}, {"0", 3}, {"6", 3}, {"x", 3}, {"5", 5}, {"1", 1}};
    for (const Case& c : cases) {
        // Selecting first makes the typed keys replace the old text instead of adding to it.
        ed->selectAll();
        QTest::keyClicks(ed, QString::fromLatin1(c.typed));
        QTest::keyClick(ed, Qt::Key_Return);
        EXPECT_EQ(form.Preview()->CurrentPage(), c.page) << c.typed;
        EXPECT_EQ(shownText(), QStringLiteral("P%1").arg(c.page)) << c.typed;
        // After Enter the whole text is selected, also when the entry was refused, so the next
        // number can be typed over it.
        EXPECT_EQ(ed->selectedText(), ed->text()) << c.typed;
    }
}

TEST_F(Preview, ZoomStepsStopAtTheEndsOfTheList)
{
    open(2);
    TQelReportCtrl* ctrl = form.Preview()->Control();
    // The unscaled page width, from which the control's width is worked out at each zoom.
    const int width = ctrl->Page()->PageWidth;
    EXPECT_EQ(form.ScaleCombo()->currentText(), QStringLiteral("100%"));
    // Starting from 100, this walks up to 200 and down to 25, with one click too many at both
    // ends. The values passed are 25, 50, 75, 100, 150 and 200.
    struct Step {
        const char* button;
        int zoom;
    } steps[] = {{"ZoomInCmd", 150}, {"ZoomInCmd", 200}, {"ZoomInCmd", 200}, {"ZoomOutCmd", 150}, {"ZoomOutCmd", 100},
                 {"ZoomOutCmd", 75}, {"ZoomOutCmd", 50}, {"ZoomOutCmd", 25}, {"ZoomOutCmd", 25}};
    for (const Step& s : steps) {
        click(s.button);
        EXPECT_EQ(form.Preview()->GetZoom(), s.zoom) << s.button;
        EXPECT_EQ(form.ScaleCombo()->currentText(), QStringLiteral("%1%").arg(s.zoom)) << s.button;
        // Rounded to the nearest pixel: a page 793 wide at 75 percent gives 594.75, so the control
        // is 595 wide.
        EXPECT_EQ(ctrl->width(), int(width * s.zoom / 100.0 + 0.5)) << s.button;
    }
    // The zoom stays from page to page.
    click("NextPageBtn");
    EXPECT_EQ(form.Preview()->GetZoom(), 25);
    // A zoom outside the list selects no item; the steps go to the nearest.
    form.Preview()->SetZoom(120);
    EXPECT_EQ(form.ScaleCombo()->currentIndex(), -1);
    EXPECT_EQ(form.ScaleCombo()->currentText(), QStringLiteral("120%"));
    click("ZoomInCmd");
    EXPECT_EQ(form.Preview()->GetZoom(), 150);
    // Set again because the click before moved the zoom to 150. From 120 a step goes to the next
    // item in its own direction: up to 150 although 100 is closer, down to 100.
    form.Preview()->SetZoom(120);
    click("ZoomOutCmd");
    EXPECT_EQ(form.Preview()->GetZoom(), 100);
    // A typed item zooms; a typed text outside the list does nothing.
    struct Typed {
        const char* text;
        int zoom;
    } typed[] = {{"50%", 50}, {"60%", 50}, {"200", 50}, {"150%", 150}};
    // The first entry sets 50, so an entry that is ignored shows as an unchanged 50. "200" is
    // ignored because it lacks the percent sign of the item "200%".
    for (const Typed& t : typed) {
        form.ScaleCombo()->lineEdit()->selectAll();
        QTest::keyClicks(form.ScaleCombo()->lineEdit(), QString::fromLatin1(t.text));
        QTest::keyClick(form.ScaleCombo()->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(form.Preview()->GetZoom(), t.zoom) << t.text;
    }
}

TEST_F(Preview, PageHeightFitsOnlyAPageThatDoesNotFit)
{
    open(1);
    TQelPreview* preview = form.Preview();
    const int pageHeight = preview->Control()->Page()->PageHeight;
    // The extra 200 pixels leave room for the parts of the window around the page; the assertion
    // below checks that they are enough.
    form.resize(1000, pageHeight + 200);
    // Lets the layout settle, or the viewport would still have its old height.
    QApplication::processEvents();
    ASSERT_GT(preview->viewport()->height(), pageHeight);
    click("PageSizeCmd");
    // The page already fits, so the zoom is not raised to fill the box.
    EXPECT_EQ(preview->GetZoom(), 100);

    form.resize(1000, 600);
    QApplication::processEvents();
    const int box = preview->viewport()->height();
    click("PageSizeCmd");
    // Cut off, not rounded, so the page never ends up taller than the box. With a box of 500 and a
    // page of 1123 the quotient is 44.5; 44 percent gives 494 pixels, while 45 would give 505.
    EXPECT_EQ(preview->GetZoom(), int(box * 100.0 / pageHeight));
    EXPECT_LE(preview->Control()->height(), box);
    EXPECT_EQ(preview->Control()->y(), 1);
    // Centred when narrower than the box.
    EXPECT_EQ(preview->Control()->x(), (preview->viewport()->width() - preview->Control()->width()) / 2);
}

TEST_F(Preview, PageSizeZoomTypeFitsWhenShown)
{
    report.PreviewOptions.ZoomType = qztPageSize;
    // Sized before it is shown, so that the fit made on opening already meets a window too low for
    // the page at 100 percent.
    form.resize(1000, 600);
    open(1);
    QApplication::processEvents();
    EXPECT_LT(form.Preview()->GetZoom(), 100);
    EXPECT_LE(form.Preview()->Control()->height(), form.Preview()->viewport()->height());
}

TEST_F(Preview, CustomZoomTypeAppliesTheScale)
{
    report.PreviewOptions.ZoomType = qztCustom;
    report.PreviewOptions.ZoomScale = 75;
    open(1);
    EXPECT_EQ(form.Preview()->GetZoom(), 75);
    EXPECT_EQ(form.ScaleCombo()->currentText(), QStringLiteral("75%"));
}

TEST_F(Preview, ButtonsFollowTheOptions)
{
    // The enumerators are bit numbers, not masks, so each is shifted before it is cleared from the
    // set.
    report.PreviewOptions.Buttons = qpsAllButtons & ~(1u << qpsPrint) & ~(1u << qpsZoomIn);
    open(2);
    for (const char* name : {"PgSetupBtn", "ExpExcelCmd"}) {
        ASSERT_TRUE(form.Button(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(form.Button(QString::fromLatin1(name))->isVisible()) << name;
    }
    EXPECT_TRUE(form.Button(QStringLiteral("PgSetupBtn"))->isEnabled());
    EXPECT_TRUE(form.Button(QStringLiteral("ExpExcelCmd"))->isEnabled());
    EXPECT_FALSE(form.Button(QStringLiteral("PrintBtn"))->isVisible());
    EXPECT_FALSE(form.Button(QStringLiteral("ZoomInCmd"))->isVisible());
    EXPECT_TRUE(form.Button(QStringLiteral("ZoomOutCmd"))->isVisible());
    // Nothing left to stop once the pages are complete.
    EXPECT_FALSE(form.Button(QStringLiteral("CancelPrnCmd"))->isEnabled());

    report.PreviewOptions.Buttons = 0;
    // A second window is opened to see the changed options. CloseBtn is the one tool button that
    // stays, so a window without options can still be left.
    TQelPreviewForm bare;
    bare.ShowReport(&report, &list);
    for (QToolButton* b : bare.findChildren<QToolButton*>()) {
        if (b->objectName() != QStringLiteral("CloseBtn")) {
            EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
        }
    }
    EXPECT_TRUE(bare.Button(QStringLiteral("CloseBtn"))->isVisible());
    EXPECT_EQ(bare.Button(QStringLiteral("CloseBtn"))->text(), QString::fromUtf8("退出"));
}

// A report that does not allow export keeps the export button shown but
// off; a click on it exports nothing.
TEST_F(Preview, TheExportButtonFollowsAllowExport)
{
    // This switch belongs to the report, not to the preview options: the options decide whether
    // the button is visible, this one whether it is enabled.
    report.AllowExport = 0;
    open(2);
    QToolButton* exportXls = form.Button(QStringLiteral("ExpExcelCmd"));
    EXPECT_TRUE(exportXls->isVisible());
    EXPECT_FALSE(exportXls->isEnabled());
    click("ExpExcelCmd");
    // No message and no unexpected dialog means that the click started nothing.
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();

    report.AllowExport = 1;
    TQelPreviewForm other;
    other.ShowReport(&report, &list);
    EXPECT_TRUE(other.Button(QStringLiteral("ExpExcelCmd"))->isEnabled());
}

// A double click on the page asks to edit it: refused for a report that
// does not allow it.
TEST_F(Preview, EditingAPageIsRefusedForAReadOnlyReport)
{
    open(1);
    report.EditInPreview = 0;
    TQelReportCtrl* ctrl = form.Preview()->Control();
    QTest::mouseDClick(ctrl, Qt::LeftButton, {}, ctrl->rect().center());
    EXPECT_TRUE(hooks.shown(QString::fromUtf8("该报表属性为只读，不允许在预览时修改页面内容!")));
}

TEST_F(Preview, DraggingAColumnBorderWidensItOnEveryPage)
{
    open(5);
    // Dragging on page 2 of 5 means that the change has to reach pages before and after the shown
    // one.
    click("NextPageBtn");
    TQelReportCtrl* ctrl = form.Preview()->Control();
    TQelReportCell* cell = ctrl->Page()->Rows[1]->Cells[0];
    const int right = cell->CellLeft + cell->CellWidth;
    // Halfway down the row, so the press meets the column border and no row border.
    const int y = (cell->CellRect.Top + cell->CellRect.Bottom) / 2;
    // One pixel inside the border is close enough to take hold of it.
    QTest::mousePress(ctrl, Qt::LeftButton, {}, QPoint(right - 1, y));
    // Built by hand so that it says the left button is held during the move: the changed button is
    // none, as in any move, while the pressed buttons contain the left one.
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(right + 30, y), ctrl->mapToGlobal(QPointF(right + 30, y)),
                          Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(ctrl, &moveEvent);
    QTest::mouseRelease(ctrl, Qt::LeftButton, {}, QPoint(right + 30, y));

    EXPECT_EQ(form.Preview()->CurrentPage(), 2);
    for (int i = 0; i < 5; ++i) {
        TQelPage page;
        // Reads the records back from the list, not from the window, so the new width must have
        // been stored in each page.
        ASSERT_TRUE(QelLoadPreparedPage(list, i, page));
        for (TQelReportLine* row : std::as_const(page.Rows)) {
            // The cell was 100 wide and the border moved 30 pixels, which gives 130. It applies to
            // every row, though the drag was made on row 1 only.
            EXPECT_EQ(row->Cells[0]->CellWidth, 130) << "page " << i + 1;
            // The neighbour keeps its width: it moves to the right and is not squeezed.
            EXPECT_EQ(row->Cells[1]->CellWidth, 100) << "page " << i + 1;
        }
    }
    // The page on display must agree with the stored records.
    EXPECT_EQ(ctrl->Page()->Rows[3]->Cells[0]->CellWidth, 130);
    EXPECT_FALSE(form.Progress()->isVisible());
}

TEST_F(Preview, PrintTheCurrentPageAfterConfirmation)
{
    open(3);
    QelSystemPrinter();
    // The test counts on being asked for a file name in place of a printer, which an installed
    // printer would upset.
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    click("NextPageBtn");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.pdf"));
    hooks.expect(plat::ui::Expect::question(QString::fromUtf8("您确认要打印当前页吗？"), plat::ui::No));
    click("PrintThisCmd");
    // Answering No ends the command before a file is asked for.
    EXPECT_FALSE(QFile::exists(file));
    hooks.expect(plat::ui::Expect::question(QString::fromUtf8("您确认要打印当前页吗？"), plat::ui::Yes));
    // Expected after the question: the answer Yes leads on to the file prompt.
    hooks.expect(plat::ui::Expect::file(QString(), file));
    click("PrintThisCmd");
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(hooks.last()->caption, QString::fromUtf8("操作确认"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The line break in the pattern keeps the "/Type /Pages" node of the PDF out of the count, so
    // only real page objects are counted.
    EXPECT_EQ(f.readAll().count("/Type /Page\n"), 1);

    // Print all goes through the print front; buttons are back afterwards.
    const QString all = dir.filePath(QStringLiteral("all.pdf"));
    // Printing all pages asks for the file only; no confirmation is expected here.
    hooks.expect(plat::ui::Expect::file(QString(), all));
    click("PrintBtn");
    EXPECT_TRUE(hooks.verify());
    QFile g(all);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll().count("/Type /Page\n"), 3);
    EXPECT_TRUE(form.Button(QStringLiteral("PrintThisCmd"))->isEnabled());
    EXPECT_TRUE(form.Button(QStringLiteral("CloseBtn"))->isEnabled());
    EXPECT_FALSE(form.Button(QStringLiteral("CancelPrnCmd"))->isEnabled());
}

// ---- A generation followed while it runs

TEST_F(Preview, FirstPageShowsWhileGenerationGoesOn)
{
    FakeGeneration gen(pages, records(4));
    // The timer fires only from the event loop, which first runs in waitFor, so the state before
    // the first page can be checked below.
    gen.startTimed(20);
    form.ShowReport(&report, &list, &gen);
    // The preview inside the window is what listens to the generation, not the form.
    EXPECT_EQ(gen.feed, form.Preview());
    EXPECT_FALSE(form.Preview()->Control()->isVisible());
    EXPECT_EQ(label(), QString::fromUtf8("第0页/共0页    "));

    waitFor([&] { return pages.size() >= 1; });
    EXPECT_TRUE(form.Preview()->Control()->isVisible());
    EXPECT_EQ(shownText(), QStringLiteral("P1"));
    EXPECT_TRUE(form.Button(QStringLiteral("CancelPrnCmd"))->isEnabled());
    waitFor([&] { return pages.size() >= 2; });
    // A new page raises the total only; the window stays on page 1 until the user pages on.
    EXPECT_EQ(label(), QString::fromUtf8("第1页/共2页"));
    // Paging works while pages are added.
    click("NextPageBtn");
    EXPECT_EQ(shownText(), QStringLiteral("P2"));

    waitFor([&] { return !gen.running; });
    EXPECT_EQ(label(), QString::fromUtf8("第2页/共4页"));
    EXPECT_EQ(form.GotoMaximum(), 4);
    EXPECT_FALSE(form.Button(QStringLiteral("CancelPrnCmd"))->isEnabled());
    // The window has let go of the generation by the end of the run. This matters because gen is
    // local to the test and is destroyed before the form.
    EXPECT_EQ(gen.feed, nullptr);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(Preview, StopKeepsThePagesMade)
{
    FakeGeneration gen(pages, records(10));
    gen.startTimed(20);
    form.ShowReport(&report, &list, &gen);
    waitFor([&] { return pages.size() >= 2; });
    click("CancelPrnCmd");
    EXPECT_EQ(gen.stopRequests, 1);
    waitFor([&] { return !gen.running; });
    // The tick that notices the request adds no page, so the two made before the click are what
    // remains.
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(label(), QString::fromUtf8("第1页/共2页"));
    EXPECT_FALSE(form.Button(QStringLiteral("CancelPrnCmd"))->isEnabled());
    EXPECT_TRUE(form.isVisible());
    // Stopping leaves the printing flag alone.
    EXPECT_EQ(report.CancelFlag, 0);
}

TEST_F(Preview, ClosingDuringGenerationWaitsForTheStop)
{
    FakeGeneration gen(pages, records(10));
    bool stillOpen = false, pending = false;
    // Unlike the hook from SetUp, this one runs the whole generation before it returns, so
    // ShowReport comes back only when the window has closed, with the result the dialog was left
    // with.
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [&](QDialog* dlg) {
        auto* f = static_cast<TQelPreviewForm*>(dlg);
        f->show();
        // The generation starts inside the modal loop, as the report's
        // preparation timer starts it.
        gen.runLoop([&](int n) {
            // Closes once, after the second of ten pages, while the loop is still running.
            if (n != 2) return;
            QTest::mouseClick(f->Button(QStringLiteral("CloseBtn")), Qt::LeftButton);
            // Taken right after the click, inside the run: the window must still be open, with the
            // close only noted. The loop then sees the stop request, and GenerationEnded lets the
            // close go through.
            stillOpen = f->isVisible();
            pending = f->ClosePending();
        });
        return f->result();
    });
    // Needed before ShowReport: no page exists yet, and an empty list without a running generation
    // would not open a window at all.
    gen.start();
    EXPECT_EQ(form.ShowReport(&report, &list, &gen), int(QDialog::Rejected));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(pending);
    EXPECT_EQ(gen.stopRequests, 1);
    EXPECT_EQ(pages.size(), 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.ClosePending());
    EXPECT_EQ(gen.feed, nullptr);
}

TEST_F(Preview, EscapeDuringGenerationAlsoWaits)
{
    FakeGeneration gen(pages, records(10));
    gen.startTimed(20);
    form.ShowReport(&report, &list, &gen);
    waitFor([&] { return pages.size() >= 1; });
    // Escape reaches the dialog itself and not the close button, so this covers the other way out
    // of the window.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(gen.stopRequests, 1);
    waitFor([&] { return !gen.running; });
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Preview, AGenerationWithoutPagesClosesTheWindow)
{
    // Without records the first tick ends the run, so GenerationEnded arrives with no
    // PagesAppended before it.
    FakeGeneration gen(pages, {});
    gen.startTimed(20);
    form.ShowReport(&report, &list, &gen);
    EXPECT_TRUE(form.isVisible());
    waitFor([&] { return !gen.running; });
    EXPECT_FALSE(form.isVisible());

    // Complete and empty: nothing is opened at all.
    hooks.modalsShown.clear();
    TQelPreviewForm other;
    EXPECT_EQ(other.ShowReport(&report, &list), int(QDialog::Rejected));
    EXPECT_TRUE(hooks.modalsShown.empty());
}

TEST_F(Preview, ALoadedPageGetsItsHeaderAndFooterCopies)
{
    QList<int> loaded;
    // Set before opening, so the loads made while the window opens are recorded too.
    form.Preview()->OnLoadPage = [&](int index, TQelReport& page) {
        loaded << index;
        page.Header.Rtf = QByteArray("H") + QByteArray::number(index);
    };
    open(2);
    click("NextPageBtn");
    // The index counts from 0. Opening loads the first page twice, and the click then loads index
    // 1, which is page 2.
    EXPECT_EQ(loaded, QList<int>({0, 0, 1}));
    EXPECT_EQ(form.Preview()->Control()->Page()->Header.Rtf, QByteArray("H1"));
}

TEST_F(Preview, TheWheelScrollsTwentyFourPixelsANotch)
{
    open(1);
    form.resize(800, 500);
    form.Preview()->SetZoom(200);
    QApplication::processEvents();
    QScrollBar* bar = form.Preview()->verticalScrollBar();
    // Makes sure the bar has room, so that the 48 expected below is not cut off at its maximum.
    ASSERT_GT(bar->maximum(), 100);
    const QPointF at(50, 50);
    // A notch is 120 units of angle, so -240 is two notches downwards, and 2 times 24 gives 48
    // pixels.
    QWheelEvent down(at, form.Preview()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.Preview()->viewport(), &down);
    EXPECT_EQ(bar->value(), 48);
}

TEST_F(Preview, AWindowThatDoesNotWaitFreesItselfOnClose)
{
    // Overrides the modal setting made in SetUp; the window then opens without the modal hook.
    report.PreviewOptions.Modal = false;
    pages = records(2);
    // Has to be on the heap because the window deletes itself. The QPointer turns null when that
    // happens, which is how the test sees it.
    QPointer<TQelPreviewForm> window = new TQelPreviewForm;
    window->ShowReport(&report, &list);
    EXPECT_TRUE(hooks.modalsShown.empty());
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->Button(QStringLiteral("CloseBtn")), Qt::LeftButton);
    // No event loop runs here that would carry out a deferred delete, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace
