// The designer window around the surface: the host window of dialog pages,
// preview and print from its bars, its layout with the field list, the
// object editor, and a prepared page edited for the preview.
#include "../report/pagefixture.h"
#include "../support/scopedui.h"
#include "designer/qeldesignform.h"
#include "designer/qeldialogs.h"
#include "designer/qeleditorform.h"
#include "designer/qelfieldlist.h"
#include "designer/qelinspform.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "platform/env.h"
#include "platform/settings.h"
#include "report/common/qelsettings.h"
#include "report/model/qelobject.h"
#include "report/model/qelprint.h"
#include "report/output/qelpreview.h"
#include "report/output/qelreportctrl.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Counts the memo edits that reach the installed interface.
class MemoCountUi : public TQelUi {
public:
    // Keeps a reference, so the counter must outlive this object; the test reads it after calls
    // made through the interface.
    explicit MemoCountUi(int& count) : m_count(count) { }
    int Services() const override { return MemoEditor; }
    void EditMemo(TQelObject*) override { ++m_count; }

private:
    int& m_count;
};

// Opens a plain design window as the designer.
class DesignFormUi : public TQelUi {
public:
    int Services() const override { return Designer; }
    // Each call makes a new window and hands its ownership to the caller.
    std::unique_ptr<TQelDesigner> NewDesigner() override { return std::make_unique<TQelDesignForm>(); }
};

// Puts the program folder and the settings store into a temporary folder, so that each test starts
// without stored settings or an ini file and leaves the user's own untouched.
class DesignWindow : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        ASSERT_TRUE(tmp.isValid());
        plat::env::setProgramDir(tmp.path());
        plat::settings::setStoreFile(path(u"store.ini"_s));
        // Comes after the folder is set, so that words read later are taken from the temporary
        // folder and not kept from an earlier test.
        QelResetSysWords();
    }
    void TearDown() override
    {
        // The paths are given back while the folder still exists: tmp is a member and is deleted
        // after TearDown.
        plat::settings::setStoreFile(QString());
        plat::env::setProgramDir(QString());
        QelResetSysWords();
        PageFixture::TearDown();
    }
    QString path(const QString& rel) const { return tmp.path() + u'/' + rel; }

    // The mouse moved over a widget without a button.
    static void hover(QWidget* w, QPoint at)
    {
        // Sent straight to the widget, so the result does not depend on where the real pointer is.
        QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &e);
    }
    static void clickTab(TQelDesignForm& form, int index)
    {
        QTest::mouseClick(form.TabPages, Qt::LeftButton, {}, form.TabPages->tabRect(index).center());
    }
    static void clickBar(QToolBar* bar, QAction* action)
    {
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    }
    // Finds the action behind a palette button. A tool bar shows and hides its widgets through
    // their actions, so visibility is checked on the action. Returns null when the button is not
    // on the bar.
    static QAction* paletteAction(TQelDesignForm& form, QWidget* button)
    {
        for (QAction* a : form.ObjectsBar->actions())
            if (form.ObjectsBar->widgetForAction(a) == button) return a;
        return nullptr;
    }
    // A free text object on the page.
    static TQelReportCell* addTextObject(TQelReport& page, const QString& name, QRect r)
    {
        // Built without the designer, so it leaves no undo step and does not mark the document.
        // Its memo starts empty, which the editor test relies on.
        auto* cell = new TQelReportCell;
        cell->Name = name;
        cell->SetPage(&page);
        cell->Left = r.x();
        cell->Top = r.y();
        cell->Width = r.width();
        cell->Height = r.height();
        page.Objects.append(cell);
        return cell;
    }

    QTemporaryDir tmp;
};

TEST_F(DesignWindow, TheHostWindowComesWithADialogPageAndGoesWithIt)
{
    TQelReport report;
    buildGrid(report, 2, 2);
    auto* dialog = new TQelPage;
    // Only the page name is set; the check of Caption below expects the window to fill it in from
    // that name.
    dialog->PageName = u"条件"_s;
    dialog->Type = ptDialog;
    dialog->Left = 100;
    dialog->Top = 120;
    dialog->Width = 300;
    dialog->Height = 200;
    report.AddPage(dialog);
    TQelDesignForm form;
    form.SetReport(&report);
    form.resize(1000, 700);
    form.show();
    QAction* text = paletteAction(form, form.TextBtn);
    ASSERT_NE(text, nullptr);
    // Commands that make sense on a report page alone. The same list is checked as disabled on the
    // dialog page and as enabled after going back.
    const QList<QAction*> reportOnly = {form.StylesCmd, form.PageSetupCmd, form.HeaderFooterCmd,
                                        form.TableMenu->menuAction()};

    // Tab 0 is the report itself, so the added page is tab 1.
    clickTab(form, 1);
    TQelPageForm* host = form.HostForm();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(form.PageForm, host);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(QRect(host->pos(), host->size()), QRect(100, 120, 300, 200));
    // There is one surface for all pages: it moves into the host window here and back into the
    // scroll box when tab 0 is chosen.
    EXPECT_EQ(form.WorkSpace->parentWidget(), host);
    EXPECT_EQ(host->windowTitle(), u"条件"_s);
    EXPECT_EQ(dialog->Caption, u"条件"_s);
    EXPECT_FALSE(text->isVisible());
    // The text tool is hidden on a dialog page, and the selection tool is the active one.
    EXPECT_TRUE(form.SelectBtn->isChecked());
    for (QAction* a : reportOnly)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(form.FormatBar->isEnabled());
    EXPECT_FALSE(form.TextBar->isEnabled());
    // Showing the host window can post move and resize events. They have to be delivered first, or
    // the check for an unmodified document would come too early to prove anything.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.GetModified()); // showing it is no move
    // CORVANE_SHOTS=<folder> saves the window with the host window over it.
    if (const QString shots = qEnvironmentVariable("CORVANE_SHOTS"); !shots.isEmpty()) {
        QTest::qWait(50);
        QPixmap shot = form.grab();
        // The host is a window of its own and is not part of form.grab(), so its picture is
        // painted over at the offset between the two windows.
        QPainter p(&shot);
        p.drawPixmap(host->geometry().topLeft() - form.geometry().topLeft(), host->grab());
        p.end();
        shot.save(shots + u"/designer-dialogpage.png"_s);
    }

    // It stays open; its keys go to the key commands first.
    host->close();
    // The close request is refused: the host window leaves with its page and not by its own close
    // button.
    EXPECT_TRUE(host->isVisible());
    int keys = 0;
    // Answers true for A, which claims the key. The count of 1 shows that a key pressed on the
    // surface gets here once and is not offered twice.
    form.PageFormKeys = [&](QKeyEvent* e) {
        ++keys;
        return e->key() == Qt::Key_A;
    };
    QTest::keyClick(form.WorkSpace, Qt::Key_A);
    EXPECT_EQ(keys, 1);

    // Moving it marks the document and stores the bounds.
    host->move(150, 160);
    // The new position is stored in answer to the move event, which may still be waiting in the
    // queue.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.GetModified());
    EXPECT_EQ(QPoint(dialog->Left, dialog->Top), QPoint(150, 160));
    // A move alone must leave the stored size as it was.
    EXPECT_EQ(QSize(dialog->Width, dialog->Height), QSize(300, 200));

    clickTab(form, 0);
    // The host window is gone from here on, so the local pointer host must not be used any more;
    // the checks below ask HostForm() again.
    EXPECT_EQ(form.HostForm(), nullptr);
    EXPECT_EQ(form.PageForm, nullptr);
    EXPECT_EQ(form.ScrollBox->widget(), form.WorkSpace);
    EXPECT_TRUE(text->isVisible());
    for (QAction* a : reportOnly)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(form.FormatBar->isEnabled());

    // Made again where it was left.
    clickTab(form, 1);
    ASSERT_NE(form.HostForm(), nullptr);
    // The position comes from the bounds stored in the page, 150 and 160 after the move, not from
    // the 100 and 120 it started with.
    EXPECT_EQ(QRect(form.HostForm()->pos(), form.HostForm()->size()), QRect(150, 160, 300, 200));
}

// Both bars and both menu items; the window is back on its page afterwards.
TEST_F(DesignWindow, PreviewAndPrintRunFromTheBarAndTheMenu)
{
    TQelReport report;
    buildGrid(report, 2, 2);
    report.Rows[0]->Cells[0]->SetText(u"设计器打印"_s);
    auto* sub = new TQelPage;
    sub->PageName = u"明细"_s;
    report.AddPage(sub);
    TQelDesignForm form;
    form.SetReport(&report);
    form.show();
    // Leaves the first page on purpose: on page 0 a window that forgot to go back to its page
    // would pass unnoticed.
    clickTab(form, 1);

    int previews = 0;
    hooks.onWindow(u"TQelPreviewForm"_s, [&](QDialog*) {
        // Checked while the preview is open: the surface must not paint in that time, and the lock
        // has to be off again once the preview has returned.
        EXPECT_TRUE(form.WorkSpace->PaintLocked);
        ++previews;
        return 0;
    });
    clickBar(form.EditBar, form.PreviewBtn);
    form.PreviewCmd->trigger();
    EXPECT_EQ(previews, 2);
    EXPECT_EQ(form.PageIndex, 1);
    EXPECT_EQ(form.TabPages->currentIndex(), 1);
    EXPECT_FALSE(form.WorkSpace->PaintLocked);

    // Without a printer the pages go to a PDF file.
    const QString pdf = path(u"design.pdf"_s);
    // The answer for the file dialog is set before the click, because printing asks for the file
    // while the click is still being handled.
    hooks.expect(plat::ui::Expect::file(QString(), pdf));
    clickBar(form.EditBar, form.PrintBtn);
    EXPECT_TRUE(hooks.verify());
    ASSERT_TRUE(QFile::exists(pdf));
    // Printing prepares pages for its own use and must not leave them in the report.
    EXPECT_EQ(report.PreparedPages.size(), 0);
    EXPECT_EQ(form.PageIndex, 1);
    QProcess text;
    text.start(u"pdftotext"_s, {pdf, u"-"_s});
    // A missing pdftotext leaves out this one check, and the test goes on to the menu command.
    if (text.waitForFinished(-1) && text.exitCode() == 0) {
        EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(u"设计器打印"_s));
    }

    // Without removing the first PDF, the last check would find it and pass even if the menu
    // command wrote nothing.
    QFile::remove(pdf);
    hooks.expect(plat::ui::Expect::file(QString(), pdf));
    form.PrintCmd->trigger();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(DesignWindow, TheLayoutKeepsTheFieldListAndShowsTheBars)
{
    // A position far off the screen, so that the first window has to choose the place of the list
    // itself.
    QelRegSetValue(u"Form\\TQelInsFieldsForm"_s, u"XPosition"_s, 5000);
    TQelReport report;
    {
        // The block ends the window's life before the settings are read, so the checks after it
        // see what a closed window leaves behind.
        TQelDesignForm form;
        form.SetReport(&report);
        form.LoadLayout(); // as the window opens: loaded, then shown
        form.show();
        ASSERT_NE(form.FieldList(), nullptr); // shown unless stored otherwise
        EXPECT_TRUE(form.FieldList()->isVisible());
        EXPECT_EQ(form.FieldList()->size(), QSize(353, 200)); // stored off screen: beside the ruler
        // The bars are of different classes, and a braced list in a range for needs one type,
        // hence the casts.
        for (QToolBar* bar : {static_cast<QToolBar*>(form.ObjectsBar), static_cast<QToolBar*>(form.FormatBar),
                              static_cast<QToolBar*>(form.EditBar), static_cast<QToolBar*>(form.TextBar)})
            EXPECT_TRUE(bar->isVisible()) << bar->windowTitle().toStdString();
        EXPECT_FALSE(form.HiddenBar->isVisible());
        form.ShowFieldList(false);
        EXPECT_EQ(form.FieldList(), nullptr);
    }
    EXPECT_FALSE(QelRegValue(u"Form\\TQelInsFieldsForm"_s, u"isVisible"_s).toBool());
    {
        TQelDesignForm form;
        form.SetReport(&report);
        form.LoadLayout(); // as the window opens: loaded, then shown
        form.show();
        // The list was closed in the first window, and that choice is kept for this one.
        EXPECT_EQ(form.FieldList(), nullptr);
        form.ShowFieldList(true);
        ASSERT_NE(form.FieldList(), nullptr);
        // The list is moved and left open, so both values checked below, visible and 300, have to
        // be stored without an explicit ShowFieldList(false).
        form.FieldList()->move(300, 200);
    }
    EXPECT_TRUE(QelRegValue(u"Form\\TQelInsFieldsForm"_s, u"isVisible"_s).toBool());
    EXPECT_EQ(QelRegValue(u"Form\\TQelInsFieldsForm"_s, u"XPosition"_s).toInt(), 300);

    // An inspector closed last time stays closed (the layout is loaded
    // before the window shows).
    QelRegSetValue(u"Form\\TQelInspForm"_s, u"isVisible"_s, false);
    TQelDesignForm form;
    form.SetReport(&report);
    form.LoadLayout();
    form.show();
    EXPECT_FALSE(form.Inspector->isVisible());
}

TEST_F(DesignWindow, TheWorkFolderComesFromTheIniFile)
{
    {
        TQelDesignForm form;
        // There is no ini file yet, so the work folder stays empty. The folder is checked right
        // after construction, without a report or a shown window.
        EXPECT_EQ(form.WorkDir, QString());
    }
    QFile ini(path(u"QelReport.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[WorkDir]\nDir=/data/templates\n");
    // Closing writes the buffered text to disk, so the next window can read it.
    ini.close();
    // The first window may have left words read before the file existed; the reset has them read
    // again.
    QelResetSysWords();
    TQelDesignForm form;
    EXPECT_EQ(form.WorkDir, u"/data/templates"_s);
}

// A double click on a free text object opens the window's own editor; OK
// records one step. The hook is given back when the window goes.
TEST_F(DesignWindow, ATextObjectIsEditedInTheWindowsEditor)
{
    // Counts the edits that reach the interface installed before the window took over.
    int before = 0;
    ScopedUiOf<MemoCountUi> ui(before);
    TQelReport report;
    buildGrid(report, 2, 2);
    TQelReportCell* note = addTextObject(report, u"note"_s, QRect(40, 200, 120, 30));
    {
        TQelDesignForm form;
        form.SetReport(&report);
        form.show();
        // From here the window answers memo edits itself, until it is destroyed at the end of the
        // block.
        form.EditMemosHere();
        struct Case {
            int result;
            QString typed;
            QStringList memo;
        };
        // The cancelled edit comes first: while the memo is still empty, any text taken over by
        // mistake shows. The accepted one then leaves its text as the single line.
        const Case cases[] = {{0, u"不要"_s, {}}, {1, u"备注文字"_s, {u"备注文字"_s}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.result);
            hooks.onWindow(u"TQelEditorForm"_s, [&](QDialog* d) {
                auto* editor = static_cast<TQelEditorForm*>(d);
                editor->M1->setPlainText(c.typed);
                return c.result;
            });
            // The object's place as left, top, right and bottom: 40 + 120 = 160 and 200 + 30 =
            // 230.
            const QPoint at = form.WorkSpace->ToControl(TQelRect{40, 200, 160, 230}).center();
            QTest::mouseClick(form.WorkSpace, Qt::LeftButton, {}, at);
            QTest::mouseDClick(form.WorkSpace, Qt::LeftButton, {}, at);
            EXPECT_EQ(note->Memo, c.memo);
        }
        // One step for two edits: the cancelled one records nothing.
        EXPECT_EQ(form.UndoBuffer.Count(), 1);
        EXPECT_TRUE(form.GetModified());
        EXPECT_EQ(before, 0);
    }
    // The window is gone, so the edit must reach the earlier interface again and raise its count
    // from 0 to 1.
    QelUi().EditMemo(note);
    EXPECT_EQ(before, 1);
}

// The preview's page editing: a double click opens the designer on the
// shown page in its page mode; "是" writes the edit back, "否" drops it.
TEST_F(DesignWindow, APreparedPageEditedFromThePreviewIsWrittenBack)
{
    ScopedUiOf<DesignFormUi> ui;
    TQelReport report;
    // Switches on the page editing that the double click below uses.
    report.EditInPreview = 1;
    QList<QByteArray> pages;
    for (int i = 0; i < 2; ++i) {
        TQelReport page;
        buildGrid(page, 2, 2);
        page.Rows[0]->Cells[0]->SetText(u"第%1页"_s.arg(i + 1));
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        // Each page is kept as its saved bytes, as the page list holds them, so the page object
        // itself can go at the end of the round.
        page.SaveToStream(b);
        pages.append(b.data());
    }
    TQelMemoryPageList list(pages);
    TQelPreviewForm preview;
    preview.ShowReport(&report, &list);
    QTest::qWait(250);
    // ShowPage counts from 1 and QelLoadPreparedPage from 0: the page shown here as 2 is record 1
    // below.
    preview.Preview()->ShowPage(2);

    // The refusal has to come first, as it expects a page without objects; after the accepted edit
    // the record has one.
    for (int answer : {plat::ui::No, plat::ui::Yes}) {
        SCOPED_TRACE(answer);
        // Gathered inside the hook and checked after it: one false condition keeps it false, and
        // it also stays false if the designer is never opened.
        bool pageMode = false;
        hooks.onWindow(u"TQelDesignForm"_s, [&](QDialog* d) {
            auto* form = static_cast<TQelDesignForm*>(d);
            d->show();
            pageMode = form->EditingPreparedPage && form->Report->Rows[0]->Cells[0]->GetText() == u"第2页"_s;
            for (QAction* a : {form->PreviewBtn, form->PrintBtn, form->PrintCmd, form->PreviewCmd,
                               form->PrintDesignCmd, form->AddPageMenuCmd, form->AddDialogMenuCmd,
                               form->DeletePageMenuCmd})
                pageMode = pageMode && !a->isEnabled();
            for (QAction* a : {form->HeaderFooterCmd, form->StylesCmd})
                pageMode = pageMode && !a->isVisible();
            pageMode = pageMode && form->TabPages->contextMenuPolicy() == Qt::PreventContextMenu;
            // A text object from the palette, its text typed in the editor.
            hooks.onWindow(u"TQelEditorForm"_s, [&](QDialog* e) {
                static_cast<TQelEditorForm*>(e)->M1->setPlainText(u"已核对"_s);
                return 1;
            });
            QTest::mouseClick(form->ObjectsBar->widgetForAction(paletteAction(*form, form->TextBtn)),
                              Qt::LeftButton);
            // A one-unit rectangle turns the page point 60, 220 into a position on the surface.
            const QPoint at = form->WorkSpace->ToControl(TQelRect{60, 220, 61, 221}).center();
            hover(form->WorkSpace, at);
            QTest::mouseClick(form->WorkSpace, Qt::LeftButton, {}, at);
            // Opens the editor only if the click made the object. Otherwise the double click would
            // land on something else, and the object count below reports the failure.
            if (form->Page->Objects.size() == 1)
                QTest::mouseDClick(form->WorkSpace, Qt::LeftButton, {}, at + QPoint(5, 5));
            d->close(); // the title bar's close button
            return d->result();
        });
        // Set before the double click, since the whole designer session, with the question asked
        // on closing, runs inside that one call.
        hooks.expect(plat::ui::Expect::question(u"退出前需保存对预览页面的修改吗?"_s, answer));
        // A double click on the shown page opens it in the designer.
        TQelReportCtrl* shown = preview.Preview()->Control();
        QTest::mouseDClick(shown, Qt::LeftButton, {}, shown->rect().center());
        EXPECT_TRUE(hooks.verify());
        EXPECT_TRUE(pageMode);
        TQelPage page;
        // Read from the page list and not from the preview, so this proves that the record itself
        // was changed or left alone.
        ASSERT_TRUE(QelLoadPreparedPage(list, 1, page));
        ASSERT_EQ(page.Objects.size(), answer == plat::ui::Yes ? 1 : 0);
        if (answer == plat::ui::Yes) {
            EXPECT_EQ(page.Objects.first()->Memo, QStringList{u"已核对"_s});
            // Shown again from the record.
            EXPECT_EQ(preview.Preview()->Control()->Page()->Objects.size(), 1);
        }
        // The page that was not shown must stay as it was after either answer.
        TQelPage first;
        ASSERT_TRUE(QelLoadPreparedPage(list, 0, first));
        EXPECT_TRUE(first.Objects.isEmpty());
    }
}

} // namespace
