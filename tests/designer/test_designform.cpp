// The designer window: binding a document, closing with its prompt, the
// inspector fed from the selection and its changes applied.
#include "../report/pagefixture.h"
#include "../support/scopedui.h"
#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "designer/qelinspform.h"
#include "designer/qelworkspace.h"
#include "report/common/qelerror.h"
#include "report/common/qelsettings.h"
#include "report/model/qelobject.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives a TQelDesignForm over reports built in each test and checks what the title, tabs,
// inspector and page objects hold afterwards. The usual path is to fill a report, often through
// addObjects, bind it with SetReport, then select, edit or close. Edits go in through the
// inspector's CommitRow and are read back from a and b, which point at the objects of the page
// filled last. Prompts and modal windows are answered by hooks, which have to be queued before the
// call that opens them.
class DesignForm : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        RegisterObjectClass(TQelControl::StaticClass(), QString(), u"控件"_s);
    }

    // Two free objects of different classes on a 2 x 2 grid.
    void addObjects(TQelReport& page)
    {
        // Left differs (10 and 20) while Top, Width and Height agree. The test of common
        // properties needs exactly this mix, so change these numbers only together with it.
        buildGrid(page, 2, 2);
        a = new TQelView;
        a->Name = u"a"_s;
        a->Left = 10;
        a->Top = 40;
        a->Width = 100;
        a->Height = 20;
        b = new TQelControl;
        b->Name = u"b"_s;
        b->Left = 20;
        b->Top = 40;
        b->Width = 100;
        b->Height = 20;
        // The list order matters: GetObjectNames is expected to return a before b, and both before
        // the page names.
        page.Objects = {a, b};
    }

    // Returns -1 for a property that is not shown, which the tests use to prove absence. Rows
    // depend on the selection, so look the index up again after each change instead of keeping it.
    static int row(TQelInspForm& insp, const QString& name)
    {
        for (int i = 0; i < insp.RowCount(); ++i)
            if (insp.RowName(i) == name) return i;
        return -1;
    }

    // Null until addObjects runs; a test that skips it must not touch these.
    TQelView* a = nullptr;
    TQelView* b = nullptr;
};

TEST_F(DesignForm, AnEmptyReportGetsEightCellsBySixRowsAndKeepsItsFileName)
{
    TQelReport report;
    report.FileName = u"/tmp/bill.spt"_s;
    TQelDesignForm form;
    form.SetReport(&report);
    // An assertion that stops the test, because first() on the next line needs a row to exist.
    ASSERT_EQ(report.Rows.size(), 6);
    EXPECT_EQ(report.Rows.first()->Cells.size(), 8);
    EXPECT_EQ(report.FileName, u"/tmp/bill.spt"_s);
    form.UpdateTitle();
    EXPECT_EQ(form.windowTitle(), u"软件打印设计器-[/tmp/bill.spt]"_s);
    EXPECT_EQ(form.SBarPanels[2]->text(), u"当前为主页面"_s);

    TQelReport untitled;
    // The same window is bound a second time, so the title must come from the new report; its
    // empty file name gives the untitled text.
    form.SetReport(&untitled);
    form.UpdateTitle();
    EXPECT_EQ(form.windowTitle(), u"软件打印设计器-[无标题]"_s);
}

TEST_F(DesignForm, PagesBecomeTabsAndSubPagesNameTheirParent)
{
    TQelReport report;
    report.PageName = u"主页"_s;
    addObjects(report);
    auto* sub = new TQelPage;
    sub->PageName = u"明细"_s;
    report.AddPage(sub);
    TQelDesignForm form;
    form.SetReport(&report);
    ASSERT_EQ(form.TabPages->count(), 2);
    EXPECT_EQ(form.TabPages->tabText(1), u"明细"_s);
    // Switching the tab is the only action here; the form has to follow the tab bar's change with
    // its index, its page and the surface.
    form.TabPages->setCurrentIndex(1);
    EXPECT_EQ(form.PageIndex, 1);
    EXPECT_EQ(form.Page, sub);
    EXPECT_EQ(form.WorkSpace->Page(), sub);
    EXPECT_EQ(form.SBarPanels[2]->text(), u"当前页从属于:主页"_s);

    QStringList names;
    form.GetObjectNames(names);
    // The pages are called Page1 and Page2 by position even though both have a PageName. The
    // sub-page holds no objects, so nothing precedes them.
    EXPECT_EQ(names, (QStringList{u"Page1"_s, u"Page2"_s}));
    form.ShowPageAndTab(0);
    // The list still holds the two names from before; the expected result shows that the call
    // replaces its contents.
    form.GetObjectNames(names);
    EXPECT_EQ(names, (QStringList{u"a"_s, u"b"_s, u"Page1"_s, u"Page2"_s}));

    form.DeletePage(0); // the document stays
    EXPECT_EQ(form.TabPages->count(), 2);
    form.DeletePage(1);
    EXPECT_EQ(form.TabPages->count(), 1);
    EXPECT_TRUE(report.SubPages.isEmpty());
    EXPECT_TRUE(form.GetModified());
}

// Clicks on the surface refill the inspector; its object box also names the
// pages; "保存" is enabled exactly while the document is modified.
TEST_F(DesignForm, TheInspectorFollowsClicksAndSaveFollowsTheModifiedFlag)
{
    TQelReport report;
    addObjects(report);
    report.AddPage(new TQelPage);
    TQelDesignForm form;
    form.SetReport(&report);
    form.resize(1280, 800);
    form.show();
    // The clicks below need a window that is laid out and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.SaveBtn->isEnabled());
    EXPECT_FALSE(form.SaveCmd->isEnabled());

    const auto click = [&](int x, int y) {
        // Page coordinates are turned into widget coordinates through a 1 x 1 rectangle, so the
        // click does not depend on where the surface draws the page.
        const QPoint at = form.WorkSpace->ToControl(TQelRect{x, y, x + 1, y + 1}).center();
        QTest::mouseClick(form.WorkSpace, Qt::LeftButton, {}, at);
    };
    // Only a lies here: it spans 10 to 110 across, while b starts at 20.
    click(15, 45);
    EXPECT_EQ(form.Inspector->CurrentObjectName, u"a"_s);
    EXPECT_EQ(row(*form.Inspector, u"BottomMargin"_s), -1);
    EXPECT_EQ(form.Inspector->GetRowValue(row(*form.Inspector, u"Name"_s)).toString(), u"a"_s);
    // Outside both objects, so the page itself becomes the current object and its BottomMargin row
    // returns.
    click(500, 600);
    EXPECT_EQ(form.Inspector->CurrentObjectName, u"Page1"_s);
    EXPECT_NE(row(*form.Inspector, u"BottomMargin"_s), -1);

    form.SelectObject(u"Page2"_s);
    EXPECT_EQ(form.PageIndex, 1);
    EXPECT_EQ(form.TabPages->currentIndex(), 1);

    form.SetModified(true);
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    EXPECT_TRUE(form.SaveCmd->isEnabled());
}

TEST_F(DesignForm, TheInspectorShowsCommonPropertiesAndEmptiesDifferingValues)
{
    TQelReport report;
    addObjects(report);
    TQelDesignForm form;
    form.SetReport(&report);

    // Nothing selected: the page.
    form.FillInspector();
    EXPECT_EQ(form.Inspector->CurrentObjectName, u"Page1"_s);
    EXPECT_EQ(form.Inspector->CurrentObject, &report);
    EXPECT_GE(row(*form.Inspector, u"Type"_s), 0);

    // The flags are set directly on the objects, past the form, so the inspector has to be
    // refilled by hand.
    a->Selected = b->Selected = true;
    form.FillInspector();
    TQelInspForm& insp = *form.Inspector;
    EXPECT_EQ(insp.CurrentObject, nullptr);
    EXPECT_TRUE(insp.CurrentObjectName.isEmpty());
    EXPECT_EQ(row(insp, u"Name"_s), -1);     // one object only
    EXPECT_EQ(row(insp, u"FillColor"_s), -1); // not a property of both
    ASSERT_GE(row(insp, u"Left"_s), 0);
    // Left is 10 in one object and 20 in the other, so the row stays but its text is empty; Top is
    // 40 in both and is shown.
    EXPECT_EQ(insp.Row(row(insp, u"Left"_s)).Text, QString());
    EXPECT_EQ(insp.Row(row(insp, u"Top"_s)).Text, u"40.00"_s);
    for (int i = 1; i < insp.RowCount(); ++i)
        EXPECT_LT(insp.RowName(i - 1), insp.RowName(i));

    // A value given to both.
    insp.CommitRow(row(insp, u"Width"_s), u"50"_s);
    EXPECT_EQ(a->Width, 50);
    EXPECT_EQ(b->Width, 50);
    EXPECT_TRUE(form.GetModified());
    // One commit is one undo step, however many objects it changed.
    EXPECT_EQ(form.UndoBuffer.Count(), 1);
}

TEST_F(DesignForm, ARenameToAnExistingNameIsIgnored)
{
    TQelReport report;
    addObjects(report);
    TQelDesignForm form;
    form.SetReport(&report);
    form.SelectObject(u"a"_s);
    TQelInspForm& insp = *form.Inspector;
    EXPECT_EQ(insp.CurrentObjectName, u"a"_s);
    // The other object is called b, so refusing B shows that names are compared without regard to
    // case.
    insp.CommitRow(row(insp, u"Name"_s), u"B"_s);
    EXPECT_EQ(a->Name, u"a"_s);
    EXPECT_EQ(insp.Row(row(insp, u"Name"_s)).Text, u"a"_s);
    insp.CommitRow(row(insp, u"Name"_s), u"c"_s);
    EXPECT_EQ(a->Name, u"c"_s);
}

// The window as TQelReport::Design opens it, closed by its reject slot.
TEST_F(DesignForm, ClosingAsksToSaveOnlyAfterAChange)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"bill.spt"_s);
    TQelReport report;
    addObjects(report);
    report.FileName = file;
    ScopedUiOf<TQelDesignerUi> ui;

    struct Case {
        bool change;
        std::vector<int> answers; // to the prompts, in order
        int result;
        bool saved;
    };
    // Without a change it closes unasked with 0. Cancel keeps the window open and the No after it
    // closes with 2. Yes saves and closes with 1.
    const Case cases[] = {
        {false, {}, 0, false},
        {true, {plat::ui::Cancel, plat::ui::No}, 2, false},
        {true, {plat::ui::Yes}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Removes what an earlier case may have saved, so the check on the file speaks for this
        // case alone.
        QFile::remove(file);
        for (int answer : c.answers)
            hooks.expect(plat::ui::Expect::question(u"退出前保存当前的报表文档吗?"_s, answer));
        int result = -1;
        int stillOpen = 0;
        hooks.onWindow(u"TQelDesignForm"_s, [&](QDialog* dlg) {
            auto* form = static_cast<TQelDesignForm*>(dlg);
            dlg->show();
            if (c.change) {
                form->SelectObject(u"a"_s);
                form->Inspector->CommitRow(row(*form->Inspector, u"Left"_s), u"30"_s);
            }
            // One reject for each prompt, but at least one: the unchanged case has no answers and
            // still has to close. With Cancel and No the first reject leaves the window visible,
            // so stillOpen ends at 1.
            for (size_t i = 0; i < std::max<size_t>(1, c.answers.size()); ++i) {
                dlg->reject();
                if (dlg->isVisible()) ++stillOpen;
            }
            result = dlg->result();
            return result;
        });
        report.Design();
        // Fails if a queued question was never asked.
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(stillOpen, c.answers.size() > 1 ? 1 : 0);
        EXPECT_EQ(QFile::exists(file), c.saved);
        EXPECT_EQ(QelOpenDesigner(), nullptr);
    }
}

TEST_F(DesignForm, TheMousePositionIsShownInMillimetres)
{
    // 96 pixels at 96 per inch are 25.4 mm, shown as 25; 192 are 50.8 mm, shown as 51, so the
    // value is rounded and not cut off.
    EXPECT_EQ(TQelDesignForm::MousePositionText(96, 0, 96, 96), u"光标位置(mm):  X: 25, Y: 0"_s);
    EXPECT_EQ(TQelDesignForm::MousePositionText(0, 192, 96, 96), u"光标位置(mm):  X: 0, Y: 51"_s);
}

TEST_F(DesignForm, ThePreviewComesBackToTheShownPageAlsoWhenItFails)
{
    TQelReport report;
    addObjects(report);
    auto* sub = new TQelPage;
    sub->PageName = u"明细"_s;
    report.AddPage(sub);
    // Starts as false so that the hook can see it turned on during the preview and the end of the
    // loop can see it put back.
    report.PreviewOptions.Modal = false;
    TQelDesignForm form;
    form.SetReport(&report);
    form.ShowPageAndTab(1);
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        bool locked = false;
        // Runs while the preview is open, the only moment when the locks can be observed. It also
        // proves that the preview was reached, since locked starts as false.
        hooks.onWindow(u"TQelPreviewForm"_s, [&](QDialog*) -> int {
            locked = form.WorkSpace->PaintLocked && form.Inspector->Locked && report.PreviewOptions.Modal;
            // Leaves through PreviewReport, so the page, the locks and Modal must be restored on
            // the way out of an exception too.
            if (fails) throw EQelError(u"failed"_s);
            return 0;
        });
        if (fails)
            EXPECT_THROW(form.PreviewReport(), EQelError);
        else
            form.PreviewReport();
        EXPECT_TRUE(locked);
        EXPECT_EQ(form.PageIndex, 1);
        EXPECT_EQ(form.TabPages->currentIndex(), 1);
        EXPECT_EQ(form.WorkSpace->Page(), sub);
        EXPECT_FALSE(form.WorkSpace->PaintLocked);
        EXPECT_FALSE(form.Inspector->Locked);
        EXPECT_FALSE(report.PreviewOptions.Modal);
    }
}

TEST_F(DesignForm, AToolWindowStoredOffScreenComesBackAt353By200)
{
    const QString key = u"Form\\TQelInspForm"_s;
    QelRegSetValue(key, u"Maximized"_s, false);
    QelRegSetValue(key, u"XPosition"_s, -4000);
    QelRegSetValue(key, u"YPosition"_s, 100);
    QelRegSetValue(key, u"Width"_s, 300);
    QelRegSetValue(key, u"Height"_s, 400);
    QelRegSetValue(key, u"SplitPos"_s, 20); // below 30: 100
    TQelReport report;
    {
        TQelDesignForm form;
        form.SetReport(&report);
        form.resize(1000, 700);
        form.LoadLayout();
        EXPECT_EQ(form.Inspector->size(), QSize(353, 200));
        // Placed from the form's width: 1000 - 210 = 790.
        EXPECT_EQ(form.Inspector->x(), 1000 - 210);
        EXPECT_EQ(form.Inspector->NameWidth, 100);
    }
    // The window saved where the inspector went.
    EXPECT_EQ(QelRegValue(key, u"Width"_s).toInt(), 353);
    EXPECT_EQ(QelRegValue(key, u"SplitPos"_s).toInt(), 100);

    // One on screen stays.
    QelRegSetValue(key, u"XPosition"_s, 300);
    QelRegSetValue(key, u"YPosition"_s, 100);
    QelRegSetValue(key, u"Width"_s, 250);
    // Built after the new values are stored. Height is not set again, so the 200 expected below is
    // what the first window saved when it was destroyed.
    TQelDesignForm form;
    form.SetReport(&report);
    form.LoadLayout();
    EXPECT_EQ(form.Inspector->geometry(), QRect(300, 100, 250, 200));
}

// CORVANE_SHOTS=<folder> saves the window at 1280 x 800 with the inspector.
TEST_F(DesignForm, Screenshot)
{
    const QByteArray dir = qgetenv("CORVANE_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP();
    TQelReport report;
    addObjects(report);
    auto* sub = new TQelPage;
    sub->PageName = u"明细"_s;
    report.AddPage(sub);
    // Set before SetReport, so the tabs are built with the final name.
    report.PageName = u"主页"_s;
    TQelDesignForm form;
    form.SetReport(&report);
    form.resize(1280, 800);
    form.show();
    form.SelectObject(u"a"_s);
    QTest::qWait(50);
    const QString folder = QString::fromLocal8Bit(dir);
    // The folder is not created here; saving into a missing one returns false and fails the test.
    EXPECT_TRUE(form.grab().save(folder + u"/designer.png"_s));
    EXPECT_TRUE(form.Inspector->grab().save(folder + u"/inspector.png"_s));
}

} // namespace
