// "内容和脚本编辑" / "脚本编辑": the text and script of one object.
#include "../support/fixture.h"
#include "../support/scopedui.h"
#include "designer/qeldesignerui.h"
#include "designer/qeleditorform.h"
#include "designer/qelsyntaxmemo.h"
#include "platform/settings.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

class EditorForm : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        // The window remembers its layout, so the settings go to a file in the temporary folder.
        // Tests then neither read nor change the store of the person running them.
        plat::settings::setStoreFile(path(u"store.ini"_s));
        plat::ui::setTestHooks(&hooks);
    }
    void TearDown() override
    {
        // The hooks are a member of this fixture, so the global pointer must be cleared before the
        // object dies.
        plat::ui::setTestHooks(nullptr);
        plat::settings::setStoreFile(QString());
    }
    // Runs the window on the object with the handler working the shown window.
    int run(TQelEditorForm& form, TQelView& object, std::function<void(TQelEditorForm&)> work)
    {
        // The form is captured by reference because it outlives the Execute call below, and the
        // steps are copied.
        hooks.onWindow(u"TQelEditorForm"_s, [&form, work](QDialog* dlg) {
            EXPECT_EQ(dlg, &form);
            ShowActive(dlg);
            work(form);
            const int result = dlg->result();
            dlg->hide();
            return result;
        });
        return form.Execute(&object);
    }
    // A plain Enter starts a new line in an editor, so Ctrl+Enter is the key that stands for OK.
    static void ctrlEnter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier); }
    plat::ui::TestHooks hooks;
};

TEST_F(EditorForm, FreeCellTextAndTemplate)
{
    TQelReportCell cell;
    cell.Memo = {u"old"_s};
    TQelEditorForm form;
    const int result = run(form, cell, [](TQelEditorForm& f) {
        EXPECT_EQ(f.windowTitle(), u"内容和脚本编辑"_s);
        EXPECT_TRUE(f.TextPanel->isVisible());
        EXPECT_TRUE(f.ScriptPanel->isVisible());
        EXPECT_TRUE(f.ScriptBtn->isChecked());
        // An object without a script is shown a template of begin, an empty line and end.
        EXPECT_EQ(f.ScriptEditor->Lines(), (QStringList{u"begin"_s, u""_s, u"end"_s}));
        // Caret positions count from 1. Column 3 on the empty second line lies behind its end,
        // ready for a body indented by two spaces.
        EXPECT_EQ(f.ScriptEditor->CaretColumn(), 3);
        EXPECT_EQ(f.ScriptEditor->CaretRow(), 2);
        EXPECT_TRUE(f.M1->hasFocus());
        EXPECT_EQ(f.ActiveEditor, f.M1);
        // The caret stands before the old text, so typing "new " gives "new old".
        EXPECT_EQ(f.M1->textCursor().position(), 0);
        QTest::keyClicks(f.M1, u"new "_s);
        ctrlEnter(f.M1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cell.Memo, (QStringList{u"new old"_s}));
    EXPECT_TRUE(cell.Script.isEmpty()); // OK without typing: still no script
}

TEST_F(EditorForm, ScriptOnlyObjects)
{
    // The plain view has no text to edit, so the window shows the script part alone and gives it
    // the focus.
    TQelView view;
    TQelEditorForm form;
    const int result = run(form, view, [](TQelEditorForm& f) {
        EXPECT_EQ(f.windowTitle(), u"脚本编辑"_s);
        EXPECT_FALSE(f.TextPanel->isVisible());
        EXPECT_FALSE(f.Splitter->isVisible());
        EXPECT_TRUE(f.ScriptPanel->isVisible());
        EXPECT_TRUE(f.ScriptEditor->hasFocus());
        EXPECT_EQ(f.ActiveEditor, f.ScriptEditor);
        QTest::keyClicks(f.ScriptEditor, u"x := 1;"_s);
        ctrlEnter(f.ScriptEditor);
    });
    EXPECT_EQ(result, 1);
    // The two leading spaces come from the caret waiting in column 3, as only "x := 1;" was typed.
    EXPECT_EQ(view.Script, (QStringList{u"begin"_s, u"  x := 1;"_s, u"end"_s}));
}

TEST_F(EditorForm, ScriptReducedToTheTemplateIsCleared)
{
    TQelReportCell cell;
    cell.Script = {u"begin"_s, u"  x := 1;"_s, u"end"_s};
    TQelEditorForm form;
    run(form, cell, [](TQelEditorForm& f) {
        TQelSyntaxMemo* e = f.ScriptEditor;
        e->setFocus();
        EXPECT_EQ(e->CaretRow(), 1); // a script of its own starts at the top
        QTest::keyClick(e, Qt::Key_Down);
        QTest::keyClick(e, Qt::Key_End, Qt::ShiftModifier);
        // With the body line emptied the script equals the template again, and that is stored as
        // no script at all.
        QTest::keyClick(e, Qt::Key_Delete);
        f.OkBtn->click();
    });
    EXPECT_TRUE(cell.Script.isEmpty());
}

TEST_F(EditorForm, SyntaxErrorKeepsTheWindowOpen)
{
    TQelReportCell cell;
    cell.Script = {u"begin"_s, u"end"_s};
    TQelEditorForm form;
    const int result = run(form, cell, [](TQelEditorForm& f) {
        TQelSyntaxMemo* e = f.ScriptEditor;
        e->setFocus();
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClick(e, Qt::Key_Return);
        // The condition is missing, so OK has to fail on the syntax check and show the error
        // without closing.
        QTest::keyClicks(e, u"if then"_s);
        ctrlEnter(e);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(e->ErrorText().startsWith(u" Line"_s)) << e->ErrorText().toStdString();
        QTest::keyClick(e, Qt::Key_Escape);
    });
    // Execute answers 1 for OK and 2 when the window is cancelled.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(cell.Script, (QStringList{u"begin"_s, u"end"_s})); // cancelled
}

TEST_F(EditorForm, ScriptPanelRemembered)
{
    TQelReportCell cell;
    TQelEditorForm form;
    run(form, cell, [](TQelEditorForm& f) {
        QTest::mouseClick(f.ScriptBtn, Qt::LeftButton);
        EXPECT_FALSE(f.ScriptPanel->isVisible());
        EXPECT_FALSE(f.Splitter->isVisible());
        f.CancelBtn->click();
    });
    // Hiding the panel counts at once: it is remembered although the window was cancelled.
    EXPECT_FALSE(form.ShowScript);
    run(form, cell, [](TQelEditorForm& f) {
        EXPECT_FALSE(f.ScriptPanel->isVisible());
        EXPECT_FALSE(f.ScriptBtn->isChecked());
        QTest::mouseClick(f.ScriptBtn, Qt::LeftButton);
        EXPECT_TRUE(f.ScriptPanel->isVisible());
        f.OkBtn->click();
    });
    EXPECT_TRUE(form.ShowScript);
    // script-only objects leave it alone
    TQelView view;
    // Here the script is all there is to show, so a click on the button must not overwrite the
    // remembered choice.
    run(form, view, [](TQelEditorForm& f) {
        QTest::mouseClick(f.ScriptBtn, Qt::LeftButton);
        f.CancelBtn->click();
    });
    EXPECT_TRUE(form.ShowScript);
}

TEST_F(EditorForm, SplitterDragAndRestrictions)
{
    TQelReportCell cell;
    // Both bits are set together, and the test looks only at their joint effect: read-only text
    // and a disabled script editor.
    cell.Restrictions = 1 | 2;
    TQelEditorForm form;
    run(form, cell, [](TQelEditorForm& f) {
        EXPECT_TRUE(f.M1->isReadOnly());
        EXPECT_FALSE(f.ScriptEditor->isEnabled());
        const int before = f.ScriptPanel->height();
        const QPoint at = f.Splitter->rect().center();
        QTest::mousePress(f.Splitter, Qt::LeftButton, {}, at);
        // Built by hand so that it carries the held left button and a matching global position,
        // which a drag handler may read.
        QMouseEvent move(QEvent::MouseMove, at - QPoint(0, 30), f.Splitter->mapToGlobal(at - QPoint(0, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Splitter, &move);
        QTest::mouseRelease(f.Splitter, Qt::LeftButton, {}, at - QPoint(0, 30));
        // The script panel lies below the splitter, so dragging up by 30 pixels makes it 30
        // taller.
        EXPECT_EQ(f.ScriptPanel->height(), before + 30);
        f.CancelBtn->click();
    });
    const int top = form.SplitterTop;
    run(form, cell, [top](TQelEditorForm& f) {
        // The position survives the cancelled first run and is used when the same form opens
        // again.
        EXPECT_EQ(f.SplitterTop, top);
        f.CancelBtn->click();
    });
}

// A designer that hands out fixed picks and counts undo steps.
class PickingDesigner : public TQelDesigner {
public:
    void SetReport(TQelReport*) override { }
    void ShowModal() override { }
    // Only counts, so the tests can see how many steps a whole session in the window costs.
    void SaveUndoChanged() override { ++undoSteps; }
    bool PickDataField(QString& field) override
    {
        field = u"[货品.名称]"_s;
        return true;
    }
    bool PickExpression(QString& expr) override
    {
        expr = u"SUM(1)"_s;
        return true;
    }
    int undoSteps = 0;
};

TEST_F(EditorForm, InsertsPicksIntoTheActiveEditor)
{
    PickingDesigner designer;
    // The form is never handed the designer, so this scope object is what lets it find one. It
    // must live as long as the runs below.
    TQelDesignerOpen open(designer);
    TQelReportCell cell;
    TQelEditorForm form;
    run(form, cell, [](TQelEditorForm& f) {
        QTest::keyClick(f.M1, Qt::Key_Insert); // the data field picker
        // The expression lands behind the field just inserted, since the caret moved on with it.
        f.InsExprBtn->click();
        ctrlEnter(f.M1);
    });
    EXPECT_EQ(cell.Memo, (QStringList{u"[货品.名称]SUM(1)"_s}));
    // Two picks and one OK make a single undo step, and the second run below raises the same
    // counter to 2.
    EXPECT_EQ(designer.undoSteps, 1);
    TQelView view;
    run(form, view, [](TQelEditorForm& f) {
        f.InsDBBtn->click();
        f.OkBtn->click();
    });
    EXPECT_EQ(view.Script, (QStringList{u"begin"_s, u"  [货品.名称]"_s, u"end"_s}));
    EXPECT_EQ(designer.undoSteps, 2);
}

TEST_F(EditorForm, FreeCellEditOpensTheWindow)
{
    // Editing a cell goes through the installed user interface, which has to be in place before
    // Edit is called.
    ScopedUiOf<TQelDesignerUi> ui;
    TQelReportCell cell;
    // Edit creates the window itself, so run cannot be used and the handler works on the dialog it
    // receives.
    hooks.onWindow(u"TQelEditorForm"_s, [](QDialog* dlg) {
        auto* f = static_cast<TQelEditorForm*>(dlg);
        ShowActive(dlg);
        QTest::keyClicks(f->M1, u"abc"_s);
        ctrlEnter(f->M1);
        return dlg->result();
    });
    cell.Edit();
    EXPECT_EQ(cell.Memo, (QStringList{u"abc"_s}));
}

} // namespace

namespace {

// The window on a coloured script, saved as a picture when QEL_SHOTS_DIR
// names a folder.
TEST_F(EditorForm, Screenshot)
{
    const QString shots = qEnvironmentVariable("QEL_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "QEL_SHOTS_DIR not set";
    TQelReportCell cell;
    cell.Memo = {u"合计金额：[金额]"_s};
    // Mixes comment styles, strings with a doubled quote, a hex and a decimal number and a data
    // field, so the picture shows the different colours.
    cell.Script = {u"begin"_s,
                   u"  { 每页小计 }"_s,
                   u"  if [单据.数量] > 0 then"_s,
                   u"    Text := '数量' + #13#10 + 'it''s'"_s,
                   u"  else"_s,
                   u"    Visible := False;   // 没有数量时隐藏"_s,
                   u"  (* 颜色 *)"_s,
                   u"  Color := $FF00 + 12.5e2;"_s,
                   u"  for i := 1 to 10 do"_s,
                   u"    Total := Total + i mod 3;"_s,
                   u"end"_s};
    TQelEditorForm form;
    form.resize(1280, 800);
    run(form, cell, [&](TQelEditorForm& f) {
        TQelSyntaxMemo* e = f.ScriptEditor;
        e->setFocus();
        QTest::keyClick(e, Qt::Key_Down, Qt::NoModifier);
        QTest::keyClick(e, Qt::Key_Down, Qt::NoModifier);
        QTest::keyClick(e, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(e, Qt::Key_Down, Qt::NoModifier);
        QTest::keyClick(e, Qt::Key_Right, Qt::ControlModifier);
        // The first word step only moves the caret; these two extend a selection, so the picture
        // contains one.
        QTest::keyClick(e, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(e, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        // Set directly to show the error line without having to break the script.
        e->SetErrorText(u" Line 3/20: Expression expected"_s);
        QApplication::processEvents();
        f.grab().save(shots + u"/script-editor.png"_s);
        f.CancelBtn->click();
    });
}

} // namespace
