// The designer window's menu commands: each grid command as one undo step
// that restores the page, nothing without a selection, the page commands
// and the files.
#include "../report/pagefixture.h"
#include "../report/pdfwords.h"
#include "../support/fulldisk.h"
#include "designer/dialogs/qelbkpic.h"
#include "designer/qeldesignform.h"
#include "designer/qeldialogs.h"
#include "designer/qelformatform.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "platform/env.h"
#include "platform/filewriter.h"
#include "report/cells/qelcellkinds.h"
#include "report/cells/qelchart.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreportparser.h"
#include "report/output/qelexprform.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

class DesignMenus : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        QelRegisterCellKinds();
        InstallReportParser();
        buildGrid(report, 3, 3);
        report.PageName = u"主页"_s;
        form = std::make_unique<TQelDesignForm>();
        form->SetReport(&report);
        form->resize(1000, 700);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        PageFixture::TearDown();
    }

    TQelWorkSpace& ws() { return *form->WorkSpace; }
    // Row 1's cells move 20 pixels left of the others'.
    void misalign()
    {
        report.Rows[1]->Cells[0]->SetCellWidth(80);
        ws().UpdateLayout();
    }
    TQelReportCell* cell(int r, int c) { return report.Rows[r]->Cells[c]; }

    // Clicks the cells on the surface, the first alone and the others with
    // Shift.
    void select(const std::vector<std::pair<int, int>>& cells)
    {
        Qt::KeyboardModifiers mods;
        for (const auto& [r, c] : cells) {
            const QPoint at = ws().ToControl(cell(r, c)->CellRect).center();
            QTest::mouseClick(&ws(), Qt::LeftButton, mods, at);
            mods = Qt::ShiftModifier;
        }
    }

    // A dialog answered by a handler that fills it and presses OK.
    template <class Dialog>
    void answer(const QString& name, std::function<void(Dialog&)> fill)
    {
        hooks.onWindow(name, [fill](QDialog* dlg) {
            auto& d = static_cast<Dialog&>(*dlg);
            if (fill) fill(d);
            if (d.result() != QDialog::Accepted) d.accept();
            return d.result();
        });
    }

    TQelReport report;
    std::unique_ptr<TQelDesignForm> form;
};

// Each grid command with a selection: one step under its name, Undo gives
// back the page as it was, Redo the changed page. Without a selection: no
// step and no change.
TEST_F(DesignMenus, GridCommandsRecordOneStepThatUndoRestores)
{
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        QAction* TQelDesignForm::* action;
        QString name;
        Cells cells;
        std::function<void()> prepare; // dialogs and clipboard
        bool changes = true;
    };
    const auto splitIn3 = [this] { answer<TQelVSplitForm>(u"TQelVSplitForm"_s, [](auto& d) { d.SlitCount->setValue(3); }); };
    const auto size = [this] { answer<TQELSetLinesHForm>(u"TQELSetLinesHForm"_s, [](auto& d) { d.LineHUD->setValue(40); }); };
    const Case cases[] = {
        {&TQelDesignForm::ClearMenuCmd, u"清除内容"_s, {{0, 0}, {0, 1}}, {}},
        {&TQelDesignForm::AlignLeftMenuCmd, u"左面对齐"_s, {{0, 1}, {1, 1}}, [this] { misalign(); }},
        {&TQelDesignForm::AlignRightMenuCmd, u"右面对齐"_s, {{0, 0}, {1, 0}}, {}},
        {&TQelDesignForm::CopyLinesBeforeCmd, u"向上套用格式"_s, {{1, 0}}, {}},
        {&TQelDesignForm::CopyLinesAfterCmd, u"向下套用格式"_s, {{0, 0}, {1, 0}}, {}},
        {&TQelDesignForm::CopyRangeBeforeCmd, u"向前套用格式"_s, {{1, 1}}, {}},
        {&TQelDesignForm::CopyRangeAfterCmd, u"向后套用格式"_s, {{1, 1}}, {}},
        {&TQelDesignForm::MergeCmd, u"合并单元格"_s, {{0, 0}, {0, 1}}, {}},
        {&TQelDesignForm::AutoSplitCmd, u"横向拆分单元格"_s, {{2, 2}}, splitIn3},
        {&TQelDesignForm::CustomSplitCmd, u"横向拆分单元格"_s, {{2, 2}}, splitIn3},
        {&TQelDesignForm::AutoSplitMenuCmd, u"横向拆分单元格"_s, {{2, 2}}, splitIn3},
        {&TQelDesignForm::GridSplitCmd, u"横向拆分单元格"_s, {{2, 2}}, splitIn3},
        {&TQelDesignForm::GridSplit2Cmd, u"横向拆分单元格"_s, {{2, 2}}, {}},
        {&TQelDesignForm::GridAddLineCmd, u"添加行"_s, {{0, 0}}, {}},
        {&TQelDesignForm::GridInsertLineCmd, u"插入行"_s, {{1, 0}}, {}},
        {&TQelDesignForm::GridDeleteLinesCmd, u"删除行"_s, {{1, 0}}, {}},
        {&TQelDesignForm::GridLineHeightCmd, u"设置行高"_s, {{1, 0}}, size},
        {&TQelDesignForm::GridCellWidthCmd, u"设置单元格宽度"_s, {{1, 0}}, size},
        {&TQelDesignForm::GridMergeCmd, u"合并单元格"_s, {{1, 0}, {1, 1}}, {}},
        {&TQelDesignForm::GridInsertCellCmd, u"插入单元格"_s, {{1, 1}}, {}},
        {&TQelDesignForm::GridAddCellCmd, u"添加单元格"_s, {{1, 1}}, {}},
        {&TQelDesignForm::GridDeleteCellsCmd, u"删除单元格"_s, {{1, 1}}, {}},
        {&TQelDesignForm::GridPasteCmd, u"粘贴"_s, {{2, 2}}, [this] {
             select({{0, 0}});
             form->GridCopyCmd->trigger();
         }},
        {&TQelDesignForm::InsertFieldCmd, u"插入数据字段"_s, {{1, 1}}, [this] {
             answer<TQELDataFieldsForm>(u"TQELDataFieldsForm"_s, [](auto& d) {
                 d.DataSets->addItem(u"客户"_s);
                 d.DataSets->setCurrentRow(0);
                 d.Fields->addItem(u"名称"_s);
                 d.Fields->setCurrentRow(0);
             });
         }},
        {&TQelDesignForm::InsertVariableCmd, u"插入变量"_s, {{1, 1}}, [this] {
             answer<TQELGetVarForm>(u"TQELGetVarForm"_s, [](auto& d) {
                 d.VarList->addItem(u"单位"_s);
                 d.VarList->setCurrentRow(0);
             });
         }},
        {&TQelDesignForm::InsertExpressionCmd, u"插入公式"_s, {{1, 1}}, [this] {
             answer<TQELExprForm>(u"TQELExprForm"_s, [](auto& d) { d.Memo->setPlainText(u"1+2"_s); });
         }},
        {&TQelDesignForm::GridExpressionCmd, u"插入公式"_s, {{1, 1}}, [this] {
             answer<TQELExprForm>(u"TQELExprForm"_s, [](auto& d) { d.Memo->setPlainText(u"3"_s); });
         }},
        {&TQelDesignForm::InsertPictureCmd, u"插入图像"_s, {{1, 1}}, {}},
        {&TQelDesignForm::InsertChartCmd, u"插入图表"_s, {{1, 1}}, {}},
        {&TQelDesignForm::CellPropsCmd, u"设置单元格属性"_s, {{1, 1}}, [this] {
             answer<TQELFormatForm>(u"TQELFormatForm"_s, [](auto& d) { d.BtnOk->click(); });
         }, false},
    };
    for (const Case& c : cases) {
        QAction* action = (*form).*c.action;
        SCOPED_TRACE(action->objectName().toStdString());
        form->UndoBuffer.Clear();
        form->RedoBuffer.Clear();
        if (c.prepare) c.prepare();
        select(c.cells);
        const QByteArray before = pageRecord(report);
        action->trigger();
        const QByteArray after = pageRecord(report);
        if (c.changes) {
            EXPECT_NE(after, before);
        }
        ASSERT_EQ(form->UndoBuffer.Count(), 1);
        EXPECT_EQ(form->UndoCmd->text(), u"撤消-"_s + c.name);
        EXPECT_EQ(form->UndoBtn->toolTip(), u"撤消-"_s + c.name);
        EXPECT_TRUE(form->UndoBtn->isEnabled());
        EXPECT_FALSE(form->RedoCmd->isEnabled());

        form->UndoCmd->trigger();
        EXPECT_EQ(pageRecord(report), before);
        EXPECT_FALSE(form->UndoCmd->isEnabled());
        EXPECT_TRUE(form->RedoBtn->isEnabled());
        EXPECT_EQ(form->RedoCmd->text(), u"重复-"_s + c.name);
        form->RedoCmd->trigger();
        EXPECT_EQ(pageRecord(report), after);
        form->UndoCmd->trigger();

        // Without a selection.
        hooks.modalsShown.clear();
        form->UndoBuffer.Clear();
        ws().ClearSelection();
        action->trigger();
        EXPECT_EQ(pageRecord(report), before);
        EXPECT_EQ(form->UndoBuffer.Count(), 0);
        EXPECT_TRUE(hooks.modalsShown.empty());
        hooks.windows.clear();
    }
    // The two range commands warn instead.
    EXPECT_EQ(std::count_if(hooks.messages.begin(), hooks.messages.end(),
                            [](const plat::ui::Message& m) { return m.text == u"当前没有选中的单元格!"_s; }),
              2);
}

// The tool buttons click like their menu items.
TEST_F(DesignMenus, FormatBarButtonsRecordTheirSteps)
{
    struct Case {
        QAction* TQelDesignForm::* action;
        QString name;
        std::vector<std::pair<int, int>> cells;
    };
    const Case cases[] = {
        {&TQelDesignForm::AlignLeftBtn, u"左面对齐"_s, {{0, 1}, {1, 1}}},
        {&TQelDesignForm::AlignRightBtn, u"右面对齐"_s, {{0, 0}, {1, 0}}},
        {&TQelDesignForm::MergeBtn, u"合并单元格"_s, {{0, 1}, {0, 2}}},
    };
    // A merged cell splits again, under its own name.
    select({{0, 0}, {1, 0}});
    form->MergeCmd->trigger();
    ASSERT_EQ(cell(0, 0)->Merged.size(), 1);
    QTest::mouseClick(form->FormatBar->widgetForAction(form->UnmergeBtn), Qt::LeftButton);
    EXPECT_EQ(form->UndoCmd->text(), u"撤消-拆分单元格"_s);
    EXPECT_TRUE(cell(0, 0)->Merged.isEmpty());

    misalign();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        form->UndoBuffer.Clear();
        select(c.cells);
        const QByteArray before = pageRecord(report);
        QTest::mouseClick(form->FormatBar->widgetForAction((*form).*c.action), Qt::LeftButton);
        EXPECT_NE(pageRecord(report), before);
        EXPECT_EQ(form->UndoBtn->toolTip(), u"撤消-"_s + c.name);
        QTest::mouseClick(form->EditBar->widgetForAction(form->UndoBtn), Qt::LeftButton);
        EXPECT_EQ(pageRecord(report), before);
    }

    // The split button splits automatically: the widened cell of row 1
    // under the two cells above it.
    select({{1, 1}});
    QTest::mouseClick(form->SplitBtn, Qt::LeftButton, {}, QPoint(4, form->SplitBtn->height() / 2));
    EXPECT_TRUE(hooks.modalsShown.empty());
    EXPECT_EQ(form->UndoCmd->text(), u"撤消-横向拆分单元格"_s);
    ASSERT_EQ(report.Rows[1]->Cells.size(), 4);
    EXPECT_EQ(report.Rows[1]->Cells[2]->CellLeft, report.Rows[0]->Cells[1]->CellLeft);
}

// The text bar's buttons fill the current cell from their pickers.
TEST_F(DesignMenus, TextBarButtonsInsertIntoTheCurrentCell)
{
    const auto click = [this](QAction* a) { QTest::mouseClick(form->TextBar->widgetForAction(a), Qt::LeftButton); };
    select({{0, 0}, {1, 1}}); // the current cell is the last one
    answer<TQELDataFieldsForm>(u"TQELDataFieldsForm"_s, [](auto& d) {
        d.DataSets->addItem(u"客户"_s);
        d.DataSets->setCurrentRow(0);
        d.Fields->addItem(u"名称"_s);
        d.Fields->setCurrentRow(0);
    });
    click(form->TextFieldBtn);
    EXPECT_EQ(cell(1, 1)->GetText(), u"'客户.名称"_s);
    EXPECT_EQ(form->CellTextBox->text(), u"'客户.名称"_s);
    EXPECT_EQ(cell(0, 0)->GetText(), u"0,0"_s);
    EXPECT_EQ(form->UndoCmd->text(), u"撤消-插入数据字段"_s);

    // The builder starts from the formula without its "=".
    cell(1, 1)->SetText(u"=1+2"_s);
    QString shown;
    answer<TQELExprForm>(u"TQELExprForm"_s, [&shown](auto& d) {
        shown = d.Memo->toPlainText();
        d.Memo->setPlainText(u"1+2*3"_s);
    });
    click(form->TextExpressionBtn);
    EXPECT_EQ(shown, u"1+2"_s);
    EXPECT_EQ(cell(1, 1)->GetText(), u"=1+2*3"_s);
    EXPECT_EQ(form->UndoCmd->text(), u"撤消-插入公式"_s);

    // A function of the first category, with its arguments when it has any.
    answer<TQELGetFuncForm>(u"TQELGetFuncForm"_s, [](auto& d) {
        d.Tree->setCurrentItem(d.Tree->topLevelItem(0));
        d.FuncList->setCurrentRow(0);
    });
    answer<QDialog>(u"TQELFuncArgForm"_s, {});
    click(form->TextFunctionBtn);
    EXPECT_TRUE(cell(1, 1)->GetText().startsWith(u'='));
    EXPECT_NE(cell(1, 1)->GetText(), u"=1+2*3"_s);
    EXPECT_EQ(form->UndoCmd->text(), u"撤消-插入函数"_s);

    // A cancelled picker changes nothing.
    hooks.windows.clear();
    const int steps = form->UndoBuffer.Count();
    for (QAction* a : {form->TextFieldBtn, form->TextFunctionBtn, form->TextExpressionBtn, form->InsertVariableCmd})
        a->trigger();
    EXPECT_EQ(form->UndoBuffer.Count(), steps);
}

// Commands without a selection: the page's own dialogs.
TEST_F(DesignMenus, PageDialogsMarkTheDocumentModified)
{
    // The background: one step, undone.
    const QByteArray before = pageRecord(report);
    answer<TQelBkPicEditor>(u"TQelBkPicEditor"_s, [](auto& d) { d.cbx1->setCurrentIndex(1); });
    form->BackgroundCmd->trigger();
    EXPECT_EQ(report.BackgroundMode, 1);
    EXPECT_EQ(form->UndoCmd->text(), u"撤消-设置背景图片"_s);
    form->UndoCmd->trigger();
    EXPECT_EQ(pageRecord(report), before);

    // Page setup and the header and footer: no step, the document modified
    // on OK only.
    struct Case {
        QAction* TQelDesignForm::* action;
        QString window;
    };
    const Case cases[] = {
        {&TQelDesignForm::PageSetupCmd, u"TQELPgOptForm"_s},
        {&TQelDesignForm::HeaderFooterCmd, u"TQELpgHeadEdForm"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.toStdString());
        form->UndoBuffer.Clear();
        form->SetModified(false);
        ((*form).*c.action)->trigger();
        EXPECT_FALSE(form->GetModified());
        answer<QDialog>(c.window, {});
        ((*form).*c.action)->trigger();
        EXPECT_TRUE(form->GetModified());
        EXPECT_EQ(form->UndoBuffer.Count(), 0);
    }

    // The style manager, from the menu and the button, on the shown page.
    hooks.modalsShown.clear();
    form->StylesCmd->trigger();
    QTest::mouseClick(form->EditBar->widgetForAction(form->StylesBtn), Qt::LeftButton);
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{u"TDglStylerManager"_s, u"TDglStylerManager"_s}));
}

TEST_F(DesignMenus, PagesAreAddedDeletedAndRenamed)
{
    // "新增一页" proposes 子表1 and gives the new page 8 cells by 5 rows.
    hooks.onWindow(u"TDlgPgNew"_s, [](QDialog* dlg) {
        dlg->accept();
        return dlg->result();
    });
    form->NewPageCmd->trigger();
    ASSERT_EQ(form->TabPages->count(), 2);
    EXPECT_EQ(form->TabPages->currentIndex(), 1);
    EXPECT_EQ(form->TabPages->tabText(1), u"子表1"_s);
    TQelReport* sub = form->Page;
    EXPECT_EQ(sub->PageName, u"子表1"_s);
    EXPECT_EQ(sub->ParentPage(), &report);
    ASSERT_EQ(sub->Rows.size(), 5);
    EXPECT_EQ(sub->Rows.first()->Cells.size(), 8);
    EXPECT_TRUE(form->GetModified());

    // A second one from the edit menu.
    form->ShowPageAndTab(0);
    form->AddPageMenuCmd->trigger();
    EXPECT_EQ(form->TabPages->tabText(2), u"子表2"_s);

    // Dialogs numbered from 1 among the document's own pages.
    form->NewDialogCmd->trigger();
    form->AddDialogMenuCmd->trigger();
    ASSERT_EQ(form->TabPages->count(), 5);
    EXPECT_EQ(form->TabPages->tabText(3), u"对话框1"_s);
    EXPECT_EQ(form->TabPages->tabText(4), u"对话框2"_s);
    EXPECT_EQ(form->Page->Type, ptDialog);
    EXPECT_EQ(form->Page->PageName, u"对话框2"_s);

    // A sibling's name is refused; the tab keeps the page's name.
    form->TabPages->setCurrentIndex(1);
    answer<TDlgPgRename>(u"TDlgPgRename"_s, [](auto& d) { d.Ed->setText(u"子表2"_s); });
    form->RenamePageCmd->trigger();
    EXPECT_TRUE(hooks.shown(u"已经存在一个名称为子表2的页面!"_s));
    EXPECT_EQ(form->TabPages->tabText(1), u"子表1"_s);
    answer<TDlgPgRename>(u"TDlgPgRename"_s, [](auto& d) { d.Ed->setText(u"明细"_s); });
    form->RenamePageCmd->trigger();
    EXPECT_EQ(form->TabPages->tabText(1), u"明细"_s);
    EXPECT_EQ(sub->PageName, u"明细"_s);

    // The main page stays; another goes after Yes.
    form->TabPages->setCurrentIndex(0);
    hooks.expect(plat::ui::Expect::notice(u"主页面不能删除!"_s));
    form->DeletePageCmd->trigger();
    form->TabPages->setCurrentIndex(1);
    hooks.expect(plat::ui::Expect::question(u"确定要删除页面明细吗?"_s, plat::ui::No));
    form->DeletePageMenuCmd->trigger();
    EXPECT_EQ(form->TabPages->count(), 5);
    hooks.expect(plat::ui::Expect::question(u"确定要删除页面明细吗?"_s, plat::ui::Yes));
    form->DeletePageMenuCmd->trigger();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(form->TabPages->count(), 4);
    EXPECT_EQ(report.FindPage(u"明细"_s), nullptr);

    // A right click on the tabs opens their popup.
    const QPoint at = form->TabPages->tabRect(0).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, form->TabPages->mapToGlobal(at));
    QApplication::sendEvent(form->TabPages, &rightClick);
    EXPECT_TRUE(form->PagesPopup->isVisible());
    form->PagesPopup->hide();
}

TEST_F(DesignMenus, FilesAreOpenedSavedExportedAndClosed)
{
    QTemporaryDir dir;
    const QString stored = dir.filePath(u"stored.spt"_s);
    {
        TQelReport other;
        buildGrid(other, 2, 4);
        other.SaveToFile(stored);
    }

    // Open: the file's page, its name in the title, the document modified;
    // the old document's steps are gone.
    form->RecordUndo(u"合并单元格"_s, true);
    ASSERT_TRUE(form->UndoCmd->isEnabled());
    hooks.expect(plat::ui::Expect::file(u"打开Zelquin报表文件"_s, stored));
    form->OpenCmd->trigger();
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
    EXPECT_FALSE(form->UndoCmd->isEnabled());
    EXPECT_EQ(report.Rows.size(), 2);
    EXPECT_EQ(report.Rows.first()->Cells.size(), 4);
    EXPECT_EQ(form->windowTitle(), u"软件打印设计器-["_s + stored + u"]"_s);
    EXPECT_TRUE(form->GetModified());

    // Saved by the menu or the button, the document is no longer modified
    // until the next change.
    report.Rows[0]->Cells[0]->SetText(u"改"_s);
    form->SaveCmd->trigger();
    EXPECT_FALSE(form->GetModified());
    EXPECT_FALSE(form->SaveBtn->isEnabled());
    form->RecordUndo(u"合并单元格"_s, true);
    EXPECT_TRUE(form->GetModified());
    QTest::mouseClick(form->EditBar->widgetForAction(form->SaveBtn), Qt::LeftButton);
    EXPECT_FALSE(form->GetModified());
    {
        TQelReport again;
        ASSERT_TRUE(again.LoadFromFile(stored));
        EXPECT_EQ(again.Rows[0]->Cells[0]->GetText(), u"改"_s);
    }

    // "样式导出" writes another file, ".spt" added.
    hooks.expect(plat::ui::Expect::file(u"保存Zelquin软件报表文件"_s, dir.filePath(u"copy"_s)));
    form->ExportStyleCmd->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath(u"copy.spt"_s)));

    // Closing a document from the template store detaches it: a later save
    // asks for a file and leaves the store alone.
    MemoryBlob blob;
    report.BlobField = &blob;
    form->SetModified(true);
    hooks.expect(plat::ui::Expect::question(u"确定要关闭当前报表文档吗?"_s, plat::ui::Yes));
    hooks.expect(plat::ui::Expect::question(u"是否保存当前报表修改?"_s, plat::ui::No));
    form->RecordUndo(u"合并单元格"_s, true);
    form->CloseCmd->trigger();
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
    EXPECT_EQ(report.BlobField, nullptr);
    EXPECT_TRUE(report.FileName.isEmpty());
    EXPECT_EQ(report.Rows.size(), 6);
    EXPECT_EQ(form->windowTitle(), u"软件打印设计器-[无标题]"_s);
    // A cancelled save dialog writes nothing: the document stays modified.
    form->RecordUndo(u"合并单元格"_s, true);
    hooks.expect(plat::ui::Expect::file(u"保存Zelquin软件报表"_s, QString()));
    form->SaveCmd->trigger();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(form->GetModified());
    const QString saved = dir.filePath(u"new.spt"_s);
    hooks.expect(plat::ui::Expect::file(u"保存Zelquin软件报表"_s, saved));
    form->SaveCmd->trigger();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(blob.posts, 0);
    EXPECT_FALSE(form->GetModified());

    // Cancel at the save question keeps the document.
    form->SetModified(true);
    hooks.expect(plat::ui::Expect::question(u"确定要关闭当前报表文档吗?"_s, plat::ui::Yes));
    hooks.expect(plat::ui::Expect::question(u"是否保存当前报表修改?"_s, plat::ui::Cancel));
    report.Rows[0]->Cells[0]->SetText(u"留"_s);
    form->CloseCmd->trigger();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(report.Rows[0]->Cells[0]->GetText(), u"留"_s);
}

// Opening a FIFO named like a template: refused at once, naming it; the
// document stays as it was.
TEST_F(DesignMenus, OpeningAFifoIsRefusedUnopened)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"管道𪚥.spt"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cell(0, 0)->SetText(u"留"_s);
    hooks.expect(plat::ui::Expect::file(u"打开Zelquin报表文件"_s, fifo));
    form->OpenCmd->trigger();
    ASSERT_TRUE(hooks.last());
    EXPECT_TRUE(hooks.last()->text.contains(fifo)) << hooks.last()->text.toStdString();
    EXPECT_TRUE(hooks.last()->text.contains(u"命名管道"_s)) << hooks.last()->text.toStdString();
    EXPECT_EQ(report.Rows.size(), 3);
    EXPECT_EQ(cell(0, 0)->GetText(), u"留"_s);
    EXPECT_TRUE(report.FileName.isEmpty());
}

TEST_F(DesignMenus, NewTableOnlyOnAnEmptyPage)
{
    hooks.expect(plat::ui::Expect::notice(u"新建表格前请关闭当前文档"_s));
    form->NewTableCmd->trigger();
    EXPECT_TRUE(hooks.verify());

    form->NewDialogCmd->trigger(); // an empty page
    form->TabPages->setCurrentIndex(0);
    hooks.onWindow(u"TDlgPgNew"_s, [](QDialog* dlg) {
        dlg->accept();
        return dlg->result();
    });
    form->NewPageCmd->trigger();
    ws().SetReport(form->Page); // the sub-page
    form->Page->Rows.clear();
    answer<TfrmQELNewTable>(u"TfrmQELNewTable"_s, [](auto& d) {
        d.RowsEd->setValue(4);
        d.ColsEd->setValue(2);
    });
    form->NewTableCmd->trigger();
    ASSERT_EQ(form->Page->Rows.size(), 4);
    EXPECT_EQ(form->Page->Rows.first()->Cells.size(), 2);
}

// The grid's column commands on the designer's surface, the cell picked with
// the mouse: insert before it, add after it (or after the first row's last
// cell), delete its column, asking when a row spans it.
TEST_F(DesignMenus, ColumnCommandsOnTheDesignersGrid)
{
    form->resize(1280, 800);
    const auto widths = [this](int r) {
        QList<int> out;
        for (const TQelReportCell* c : std::as_const(report.Rows[r]->Cells))
            out << c->CellWidth;
        return out;
    };
    const int w = cell(0, 0)->CellWidth;
    cell(0, 1)->SetText(u"乙"_s);
    cell(1, 1)->FillColor = 0x00FFFF;
    select({{1, 1}});
    ws().InsertColumn();
    for (int r = 0; r < 3; ++r)
        ASSERT_EQ(report.Rows[r]->Cells.size(), 4) << r;
    EXPECT_EQ(cell(0, 2)->GetText(), u"乙"_s); // the new cells stand before column 1's
    EXPECT_TRUE(cell(0, 1)->GetText().isEmpty());
    EXPECT_EQ(cell(2, 1)->FillColor, 0x00FFFF); // the picked cell's format
    EXPECT_EQ(cell(2, 1)->CellWidth, w);

    ws().ClearSelection();
    ws().AddColumn(); // no selection: after the first row's last cell
    for (int r = 0; r < 3; ++r)
        ASSERT_EQ(report.Rows[r]->Cells.size(), 5) << r;
    select({{2, 4}});
    ws().AddColumn();
    EXPECT_EQ(report.Rows[0]->Cells.size(), 6);

    // Deleting the inserted column: it runs through every row, no question.
    select({{0, 1}});
    ws().DeleteColumn();
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(report.Rows[0]->Cells.size(), 5);
    EXPECT_EQ(cell(0, 1)->GetText(), u"乙"_s);

    // Row 2 spans columns 0 and 1: the designer asks; No changes nothing.
    report.SetState(report.State | psDesigning); // as the designer opens it
    ws().ClearSelection();
    delete report.Rows[2]->Cells.takeAt(1);
    report.Rows[2]->Cells[0]->CellWidth = 2 * w;
    ws().UpdateLayout();
    const QList<int> before = widths(2);
    hooks.expect(plat::ui::Expect::question(u"整列删除"_s, plat::ui::No));
    select({{0, 0}});
    ws().DeleteColumn();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(widths(2), before);
    hooks.expect(plat::ui::Expect::question(u"整列删除"_s, plat::ui::Yes));
    select({{0, 0}});
    ws().DeleteColumn();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(report.Rows[0]->Cells.size(), 4);
    EXPECT_EQ(cell(0, 0)->GetText(), u"乙"_s);
    EXPECT_EQ(widths(2).first(), w); // the spanning cell lost the column's width
}

// F1 opens the help file beside the program through the desktop.
TEST_F(DesignMenus, F1OpensTheHelpFile)
{
    QTemporaryDir dir;
    plat::env::setProgramDir(dir.path());
    struct Reset {
        ~Reset() { plat::env::setProgramDir(QString()); }
    } reset;
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_TRUE(hooks.shown(u"没有找到QelHelp.chm文件,请将此文件复制到程序所在的文件夹下面!"_s));
    EXPECT_TRUE(hooks.opened.empty());

    const QString help = plat::env::programDir() + u"QelHelp.chm"_s;
    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_EQ(hooks.opened, std::vector<QString>{help});
    EXPECT_TRUE(hooks.started.empty());

    // The menus 工具 and 帮助 are not shown; the other menus are.
    QStringList shown, hidden;
    for (QAction* a : form->MainMenu->actions())
        (a->isVisible() ? shown : hidden) << a->text();
    EXPECT_EQ(hidden, (QStringList{u"工具"_s, u"帮助(&H)"_s}));
    EXPECT_TRUE(shown.contains(u"表格(&M)"_s));
}

// The design's PDF holds the text of its cells, characters outside the
// basic plane included.
TEST_F(DesignMenus, TheDesignIsPrinted)
{
    if (!QelPrinter().IsVirtual()) GTEST_SKIP() << "a printer is installed";
    cell(0, 0)->SetText(u"A𪚥B"_s);
    cell(1, 1)->SetText(u"甲𠀀公司"_s);
    QTemporaryDir dir;
    hooks.expect(plat::ui::Expect::file(u"输出到PDF文件"_s, dir.filePath(u"design"_s)));
    form->PrintDesignCmd->trigger();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(hooks.messages.empty());
    const QString pdf = dir.filePath(u"design.pdf"_s);
    ASSERT_TRUE(plat::PdfFileComplete(pdf));
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    QStringList words;
    for (const PdfWord& w : pdfWords(pdf))
        words << w.text;
    EXPECT_TRUE(words.contains(u"A𪚥B"_s)) << words.join(u' ').toStdString();
    EXPECT_TRUE(words.contains(u"甲𠀀公司"_s)) << words.join(u' ').toStdString();
}

// "样式导出" and the design's PDF over older files, the file growing past
// the size limit or the disk full: the older file stays as it was, no part
// file is left, the warning names the cause; with room the file is whole.
TEST_F(DesignMenus, AFailedExportKeepsTheOlderFile)
{
    cell(0, 0)->SetText(QString(3000, QChar(0x5B57)));
    struct Writer {
        QAction* cmd;
        QString caption, file;
    } writers[] = {{form->ExportStyleCmd, u"保存Zelquin软件报表文件"_s, u"copy.spt"_s},
                   {form->PrintDesignCmd, u"输出到PDF文件"_s, u"design.pdf"_s}};
    for (const Writer& w : writers) {
        if (w.cmd == form->PrintDesignCmd && !QelPrinter().IsVirtual()) continue;
        QTemporaryDir dir;
        const QString file = dir.filePath(w.file);
        hooks.expect(plat::ui::Expect::file(w.caption, file));
        w.cmd->trigger();
        QFile older(file);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly)) << w.file.toStdString();
        const QByteArray before = older.readAll();
        older.close();
        ASSERT_GT(before.size(), 4096);
        // Written with room, whole.
        if (w.file.endsWith(u".pdf"_s)) {
            EXPECT_TRUE(plat::PdfFileComplete(file));
        } else {
            TQelReport back;
            ASSERT_TRUE(back.LoadFromFile(file));
            EXPECT_EQ(back.Rows[0]->Cells[0]->GetText(), QString(3000, QChar(0x5B57)));
        }
        for (const char* cause : {"文件太大", "磁盘空间不足"}) {
            hooks.messages.clear();
            hooks.expect(plat::ui::Expect::file(w.caption, file));
            {
                std::optional<FileSizeLimit> limit;
                std::optional<FullFolder> full;
                if (cause == std::string("文件太大"))
                    limit.emplace(2048);
                else
                    full.emplace(2048);
                w.cmd->trigger();
            }
            ASSERT_TRUE(hooks.last()) << w.file.toStdString() << " " << cause;
            EXPECT_TRUE(hooks.last()->text.startsWith(QString::fromUtf8(cause))) << hooks.last()->text.toStdString();
            ASSERT_TRUE(older.open(QIODevice::ReadOnly));
            EXPECT_EQ(older.readAll(), before) << w.file.toStdString() << " " << cause;
            older.close();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{w.file});
        }
    }
    EXPECT_TRUE(hooks.verify());
}

// CORVANE_SHOTS=<folder> saves the window with the grid popup open.
TEST_F(DesignMenus, Screenshot)
{
    const QByteArray dir = qgetenv("CORVANE_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP();
    form->resize(1280, 800);
    select({{1, 1}});
    form->GridPopup->popup(form->mapToGlobal(QPoint(400, 300)));
    QTest::qWait(50);
    const QString folder = QString::fromLocal8Bit(dir);
    EXPECT_TRUE(form->grab().save(folder + u"/designer-menus.png"_s));
    EXPECT_TRUE(form->GridPopup->grab().save(folder + u"/grid-popup.png"_s));
    form->GridPopup->hide();
    for (QMenu* menu : {form->FileMenu, form->EditMenu, form->TableMenu, form->PagesPopup, form->SplitMenu}) {
        menu->popup(form->mapToGlobal(QPoint(100, 100)));
        QTest::qWait(20);
        EXPECT_TRUE(menu->grab().save(folder + u"/menu-"_s + menu->objectName() + menu->title() + u".png"_s));
        menu->hide();
    }
}

} // namespace
