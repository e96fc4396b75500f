// The designer window's menu commands: files, pages, the table menu and the
// grid, split and page popups.

#include "designer/qeldesignform.h"

#include "designer/dialogs/qelbkpic.h"
#include "designer/dialogs/qelpgheaded.h"
#include "designer/qeldialogs.h"
#include "designer/qelformatform.h"
#include "designer/qelstyleeditors.h"
#include "designer/qelworkspace.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/common/qelsettings.h"
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"
#include "report/model/qelprinter.h"
#include "report/output/qelexprform.h"
#include "report/output/qelpgopt.h"
#include "report/output/qelprintjob.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Form = TQelDesignForm;

// The grid's commands on the selection: one page snapshot under the name,
// then the change. Without selected cells nothing happens.
void gridStep(Form& f, const QString& name, const std::function<void()>& change)
{
    if (!f.WorkSpace->HasSelection()) return;
    f.RecordUndo(name, true);
    change();
    f.SetModified(true);
    f.WorkSpace->update();
}

// A class of the cell kinds or the insertable objects by its name.
const TQelClass* registeredClass(const char* name)
{
    for (const TQelClass* cls : QelCellKinds())
        if (cls->ClassName().compare(name, Qt::CaseInsensitive) == 0) return cls;
    for (const TQelObjectClassEntry& e : QelObjectClasses())
        if (e.Class->ClassName().compare(name, Qt::CaseInsensitive) == 0) return e.Class;
    return nullptr;
}

// The cell that took the place of the current one becomes the current one.
void replaceCurrent(Form& f, TQelReportCell* old, TQelReportCell* made)
{
    if (!made || made == old) return;
    QList<TQelReportCell*>& sel = f.WorkSpace->Selection;
    const qsizetype i = sel.indexOf(old);
    if (i >= 0) sel[i] = made;
    made->GridSelected = true;
}

// ---- Files

void newTable(Form& f)
{
    if (!f.Page->IsEmpty()) {
        MsgWarning(u"新建表格前请关闭当前文档，或者删除当前页面的所有单元格!"_s);
        return;
    }
    TfrmQELNewTable dlg(&f);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    f.WorkSpace->NewTable(dlg.Cols(), dlg.Rows());
    f.UpdateTitle();
}

void openTemplate(Form& f)
{
    QString file = plat::ui::openFileName(&f, u"打开Zelquin报表文件"_s, QString(),
                                          u"报表文件(*.spt);;所有文件 (*.*)"_s);
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty() && !QFileInfo::exists(file)) file += u".spt"_s;
    f.ShowPageAndTab(0);
    f.WorkSpace->ClearSelection();
    f.Report->LoadFromFile(file);
    f.ClearSteps();
    f.SetReport(f.Report);
    f.WorkSpace->UpdateSize();
    f.UpdateTitle();
    f.SetModified(true);
}

void closeDocument(Form& f)
{
    TQelReport* doc = f.Report;
    if (doc->IsEmpty()) return;
    if (!MsgYesNo(u"确定要关闭当前报表文档吗?"_s)) return;
    if (f.GetModified()) {
        const int answer = MsgYesNoCancel(u"是否保存当前报表修改?如果不想关闭当前文档请按\"取消\"按扭！"_s);
        if (answer == 0) return;
        if (answer == 1) doc->Save();
    }
    f.ShowPageAndTab(0);
    f.WorkSpace->ClearSelection();
    doc->Clear();
    doc->FileName.clear();
    doc->BlobField = nullptr; // later saves go to a file
    f.ClearSteps();
    f.SetReport(doc);
    f.UpdateTitle();
}

void saveWithPrompt(Form& f)
{
    if (f.Report->IsEmpty() && !MsgYesNo(u"该报表没有任何内容, 确定要保存吗？"_s)) return;
    f.Report->Save();
    f.UpdateTitle();
    f.SetModified(false);
}

void exportTemplate(Form& f)
{
    const QString dir = QelSysWords().WorkDir;
    QString start = f.Report->FileName;
    if (!dir.isEmpty()) start = QDir(dir).filePath(QFileInfo(start).fileName());
    QString file = plat::ui::saveFileName(&f, u"保存Zelquin软件报表文件"_s, start,
                                          u"Zelquin报表文件 (*.spt);;所有文件(*.*)"_s);
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += u".spt"_s;
    f.Report->SaveToFile(file);
    f.UpdateTitle();
}

void pageSetup(Form& f)
{
    if (!QelPageSetup(*f.Page, false, &f)) return;
    f.WorkSpace->UpdateSize(); // the surface's resize lays out the rulers and scroll bars
    f.SetModified(true);
}

void headerFooter(Form& f)
{
    TQELpgHeadEdForm dlg(&f);
    if (!dlg.Execute(f.Page->Header, f.Page->Footer)) return;
    f.SetModified(true);
    f.WorkSpace->update();
}

void reportStyles(Form& f)
{
    TDglStylerManager dlg(&f);
    dlg.LoadReport(f.Page);
    plat::ui::execModal(&dlg);
    f.WorkSpace->update();
}

// The grid as designed on the current printer; without one into a PDF file.
void printDesign(Form& f)
{
    QPrinter& printer = QelSystemPrinter();
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString output = printer.outputFileName();
    if (QelPrinter().IsVirtual()) {
        QString file =
            plat::ui::saveFileName(&f, u"输出到PDF文件"_s, QString(), u"PDF文件 (*.pdf)"_s);
        if (file.isEmpty()) return;
        if (!file.endsWith(u".pdf"_s, Qt::CaseInsensitive)) file += u".pdf"_s;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    }
    f.WorkSpace->PrintDesign(printer);
    printer.setOutputFormat(format);
    printer.setOutputFileName(output);
}

void help()
{
    const QString file = plat::env::programDir() + u"QelHelp.chm"_s;
    if (!QFileInfo::exists(file)) {
        MsgInfo(u"没有找到QelHelp.chm文件,请将此文件复制到程序所在的文件夹下面!"_s);
        return;
    }
    OpenDocument(file);
}

// ---- Undo and redo

void applyStep(Form& f, TQelUndoBuffer& buffer)
{
    const TQelUndoRec* last = buffer.Last();
    if (!last || last->PageIndex != f.PageIndex) return;
    const bool snapshot = last->Kind == ukSnapshot;
    f.ApplyStep(buffer);
    if (snapshot) {
        f.WorkSpace->UpdateSize();
        f.WorkSpace->UpdateLayout();
        f.RestoreCellSelection();
    }
    f.WorkSpace->update();
}

// ---- Pages

void showNewTab(Form& f, const QString& name)
{
    const int index = f.TabPages->addTab(name);
    f.TabPages->setCurrentIndex(index); // shows the page at zoom 100
}

void newPage(Form& f)
{
    TDlgPgNew dlg(&f);
    QString name;
    if (!dlg.Execute(f.PageList, f.TabPages->currentIndex(), name)) return;
    showNewTab(f, name);
    if (!f.WorkSpace->HasLines()) f.WorkSpace->NewTable(8, 5);
    f.SetModified(true);
}

void newDialogPage(Form& f)
{
    TQelReport* doc = f.Report;
    QString name;
    for (int n = 1; n <= 10000 && name.isEmpty(); ++n) {
        const QString proposal = u"对话框"_s + QString::number(n);
        const bool taken = std::any_of(doc->SubPages.cbegin(), doc->SubPages.cend(), [&](const TQelPageBase* p) {
            return static_cast<const TQelReport*>(p)->PageName == proposal;
        });
        if (!taken) name = proposal;
    }
    auto* page = new TQelPage;
    page->Type = ptDialog;
    page->PageName = name;
    doc->AddPage(page);
    f.PageList.append(page);
    showNewTab(f, name);
    f.SetModified(true);
}

void deleteCurrentPage(Form& f)
{
    const int index = f.TabPages->currentIndex();
    if (index <= 0) {
        MsgInfo(u"主页面不能删除!"_s);
        return;
    }
    if (!MsgYesNo(u"确定要删除页面"_s + f.TabPages->tabText(index) + u"吗?"_s)) return;
    f.DeletePage(index);
}

void renamePage(Form& f)
{
    TDlgPgRename dlg(&f);
    dlg.Ed->setText(f.Page->PageName);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    f.Page->SetPageName(dlg.Ed->text());
    f.TabPages->setTabText(f.TabPages->currentIndex(), f.Page->PageName);
    f.SetModified(true);
}

// ---- The table menu

void copyLines(Form& f, bool before)
{
    gridStep(f, before ? u"向上套用格式"_s : u"向下套用格式"_s, [&f, before] {
        int first = INT_MAX, last = -1;
        for (const TQelReportCell* c : std::as_const(f.WorkSpace->Selection)) {
            first = std::min(first, c->RowIndex());
            last = std::max(last, c->RowIndex());
        }
        if (before)
            f.Page->CopyLinesBefore(first, last);
        else
            f.Page->CopyLinesAfter(first, last);
        f.WorkSpace->UpdateLayout();
    });
}

void copyRange(Form& f, bool before)
{
    if (!f.WorkSpace->HasSelection()) {
        MsgWarning(u"当前没有选中的单元格!"_s);
        return;
    }
    gridStep(f, before ? u"向前套用格式"_s : u"向后套用格式"_s, [&f, before] {
        if (before) {
            const QRect r = f.WorkSpace->GetSelectionRange();
            f.Page->CopyRangeBefore(TQelRect{r.left(), r.top(), r.right(), r.bottom()});
        } else {
            f.Page->CopyCells(f.WorkSpace->Selection, false);
        }
        f.WorkSpace->UpdateLayout();
    });
}

// The split dialog; OK splits the cell into its count.
void splitInChosenParts(Form& f)
{
    TQelVSplitForm dlg(&f);
    dlg.SlitCount->setValue(2);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    f.WorkSpace->SplitCell(dlg.SlitCount->value());
}

void autoSplit(Form& f)
{
    gridStep(f, u"横向拆分单元格"_s, [&f] {
        if (f.WorkSpace->AutoSplitCell() <= 0) splitInChosenParts(f);
    });
}

void customSplit(Form& f)
{
    if (!f.WorkSpace->HasSelection()) return;
    TQelVSplitForm dlg(&f);
    dlg.SlitCount->setValue(2);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    gridStep(f, u"横向拆分单元格"_s, [&f, &dlg] { f.WorkSpace->SplitCell(dlg.SlitCount->value()); });
}

// Row height (vertical) or cell width through the size dialog.
void setSize(Form& f, bool rowHeight)
{
    TQelReportCell* first = f.WorkSpace->Selection.isEmpty() ? nullptr : f.WorkSpace->Selection.first();
    if (!first) return;
    const QString title = rowHeight ? u"设置行高"_s : u"设置单元格宽度"_s;
    TQELSetLinesHForm dlg(&f);
    if (rowHeight)
        dlg.Setup(title, u"行高"_s, first->Line ? first->Line->GetHeight() : 0, true);
    else
        dlg.Setup(title, u"宽度"_s, first->CellWidth, false);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    gridStep(f, title, [&f, &dlg, rowHeight] {
        if (rowHeight)
            f.WorkSpace->SetLineHeight(dlg.GetPixels());
        else
            f.WorkSpace->SetCellWidth(dlg.GetPixels());
    });
}

void cellProperties(Form& f)
{
    TQelReportCell* cell = f.CurrentCell();
    if (!cell) return;
    TQELFormatForm dlg(&f);
    replaceCurrent(f, cell, dlg.Execute(f.WorkSpace, cell));
    f.WorkSpace->update();
}

// The current cell takes a text the picker gave, under the step's name.
void insertText(Form& f, const QString& name, const QString& text)
{
    TQelReportCell* cell = f.CurrentCell();
    if (!cell) return;
    f.RecordUndo(name, true);
    cell->SetText(text);
    f.CellTextBox->setText(text);
    f.WorkSpace->InvalidatePageRect(cell->CellRect);
    f.SetModified(true);
}

void insertField(Form& f)
{
    if (!f.WorkSpace->HasSelection()) return;
    TQELDataFieldsForm dlg(&f);
    QString field;
    if (!dlg.Execute(f.Page, field) || field.isEmpty()) return;
    insertText(f, u"插入数据字段"_s, u"'"_s + field);
}

void insertVariable(Form& f)
{
    if (!f.WorkSpace->HasSelection()) return;
    TQELGetVarForm dlg(&f);
    QString var;
    dlg.Execute(f.Page, var);
    if (var.trimmed().isEmpty()) return;
    insertText(f, u"插入变量"_s, u"="_s + var);
}

void insertFunction(Form& f)
{
    if (!f.WorkSpace->HasSelection()) return;
    TQELGetFuncForm dlg(&f);
    QString func;
    if (!dlg.Execute(f.Page, func) || func.isEmpty()) return;
    insertText(f, u"插入函数"_s, u"="_s + func);
}

void insertExpression(Form& f)
{
    TQelReportCell* cell = f.CurrentCell();
    if (!cell) return;
    QString start = QelTrim(cell->GetText());
    if (start.startsWith(u'\'') || start.startsWith(u'='))
        start.remove(0, 1);
    else
        start.clear();
    TQELExprForm dlg(&f);
    QString expr;
    if (!dlg.Execute(start, f.Page, expr) || expr.isEmpty()) return;
    insertText(f, u"插入公式"_s, u"="_s + expr);
}

void insertPicture(Form& f)
{
    TQelReportCell* cell = f.CurrentCell();
    const TQelClass* cls = registeredClass("TQelPicture");
    if (!cell || !cls) return;
    if (cell->ClassName().compare("TQelPicture", Qt::CaseInsensitive) == 0) {
        cell->Edit();
        return;
    }
    if (!cell->Line) return;
    f.RecordUndo(u"插入图像"_s, true);
    TQelReportCell* made = f.Page->ChangeCellClass(cell->CellIndex, cell->RowIndex(), *cls);
    replaceCurrent(f, cell, made);
    f.SetModified(true);
    if (made) made->Edit();
    f.WorkSpace->update();
}

void insertChart(Form& f)
{
    TQelReportCell* cell = f.CurrentCell();
    const TQelClass* cls = registeredClass("TQelChart");
    if (!cell || !cls || !cell->Line || &cell->ClassType() == cls) return;
    f.RecordUndo(u"插入图表"_s, true);
    TQelReportCell* made = cell->Line->ChangeCellClass(int(cell->Line->Cells.indexOf(cell)), *cls);
    replaceCurrent(f, cell, made);
    if (made) made->InvalidateCell();
    f.SetModified(true);
    f.WorkSpace->update();
}

} // namespace

void TQelDesignForm::UndoStateChanged()
{
    UndoCmd->setEnabled(UndoEnabled);
    UndoBtn->setEnabled(UndoEnabled);
    RedoCmd->setEnabled(RedoEnabled);
    RedoBtn->setEnabled(RedoEnabled);
    if (!UndoCaption.isEmpty()) {
        UndoCmd->setText(UndoCaption);
        UndoBtn->setToolTip(UndoCaption);
    }
    if (!RedoCaption.isEmpty()) {
        RedoCmd->setText(RedoCaption);
        RedoBtn->setToolTip(RedoCaption);
    }
}

void TQelDesignForm::ConnectMenuCommands()
{
    // A failing file or page operation is shown as a warning.
    const auto on = [this](QAction* a, void (*fn)(Form&)) {
        connect(a, &QAction::triggered, this, [this, fn] {
            try {
                fn(*this);
            } catch (const EQelError& err) {
                MsgWarning(err.message());
            }
        });
    };
    const auto grid = [this](QAction* a, const QString& name, void (TQelReportCtrl::*fn)()) {
        connect(a, &QAction::triggered, this, [this, name, fn] { gridStep(*this, name, [this, fn] { (WorkSpace->*fn)(); }); });
    };
    const auto trigger = [this](QAction* a, QAction* target) {
        connect(a, &QAction::triggered, this, [target] { target->trigger(); });
    };

    // 文件(&F)
    on(NewTableCmd, newTable);
    on(OpenCmd, openTemplate);
    on(OpenBtn, openTemplate);
    on(CloseCmd, closeDocument);
    on(SaveCmd, [](Form& f) { f.Report->Save(); });
    on(SaveBtn, saveWithPrompt);
    on(ExportStyleCmd, exportTemplate);
    on(PageSetupCmd, pageSetup);
    on(HeaderFooterCmd, headerFooter);
    on(StylesCmd, reportStyles);
    on(StylesBtn, reportStyles);
    on(PrintDesignCmd, printDesign);
    connect(ExitCmd, &QAction::triggered, this, &QDialog::close);
    connect(CloseBtn, &QAction::triggered, this, &QDialog::close);
    connect(HelpCmd, &QAction::triggered, this, [] { help(); });

    // 编辑(&E)
    for (QAction* a : {UndoCmd, UndoBtn})
        connect(a, &QAction::triggered, this, [this] { applyStep(*this, UndoBuffer); });
    for (QAction* a : {RedoCmd, RedoBtn})
        connect(a, &QAction::triggered, this, [this] { applyStep(*this, RedoBuffer); });
    trigger(CopyMenuCmd, CopyBtn);
    trigger(CutMenuCmd, CutBtn);
    trigger(PasteMenuCmd, PasteCmd);
    grid(ClearMenuCmd, u"清除内容"_s, &TQelReportCtrl::ClearSelectionText);
    on(AddPageMenuCmd, newPage);
    on(AddDialogMenuCmd, newDialogPage);
    on(DeletePageMenuCmd, deleteCurrentPage);
    for (QAction* a : {AlignLeftMenuCmd, AlignLeftBtn})
        connect(a, &QAction::triggered, this,
                [this] { gridStep(*this, u"左面对齐"_s, [this] { WorkSpace->AlignEdges(false); }); });
    for (QAction* a : {AlignRightMenuCmd, AlignRightBtn})
        connect(a, &QAction::triggered, this,
                [this] { gridStep(*this, u"右面对齐"_s, [this] { WorkSpace->AlignEdges(true); }); });

    // 表格(&M)
    connect(CopyLinesBeforeCmd, &QAction::triggered, this, [this] { copyLines(*this, true); });
    connect(CopyLinesAfterCmd, &QAction::triggered, this, [this] { copyLines(*this, false); });
    connect(CopyRangeBeforeCmd, &QAction::triggered, this, [this] { copyRange(*this, true); });
    connect(CopyRangeAfterCmd, &QAction::triggered, this, [this] { copyRange(*this, false); });
    for (QAction* a : {MergeCmd, MergeBtn})
        grid(a, u"合并单元格"_s, &TQelReportCtrl::MergeSelection);
    for (QAction* a : {UnmergeCmd, UnmergeBtn})
        grid(a, u"拆分单元格"_s, &TQelReportCtrl::UnmergeSelection);
    on(AutoSplitCmd, autoSplit);
    connect(SplitBtn, &QToolButton::clicked, this, [this] { autoSplit(*this); });
    on(CellPropsCmd, cellProperties);
    on(CellStylesBtn, cellProperties);
    on(InsertFieldCmd, insertField);
    on(TextFieldBtn, insertField);
    on(InsertVariableCmd, insertVariable);
    on(InsertFunctionCmd, insertFunction);
    on(TextFunctionBtn, insertFunction);
    on(InsertExpressionCmd, insertExpression);
    on(TextExpressionBtn, insertExpression);
    on(InsertPictureCmd, insertPicture);
    on(InsertChartCmd, insertChart);
    connect(BackgroundCmd, &QAction::triggered, this, [this] { QelEditBackground(*this); });

    // The split menu.
    AutoSplitMenuCmd = SplitMenu->addAction(u"自动分割"_s);
    AutoSplitMenuCmd->setObjectName(u"AutoSplitMenuCmd"_s);
    on(AutoSplitMenuCmd, autoSplit);
    const QString parts[4] = {u"一分为二"_s, u"一分为三"_s, u"一分为四"_s, u"一分为五"_s};
    for (int i = 0; i < 4; ++i) {
        QAction* a = SplitMenu->addAction(parts[i]);
        a->setObjectName(u"SplitPartsCmd"_s + QString::number(i + 2));
        SplitPartsCmds[size_t(i)] = a;
        connect(a, &QAction::triggered, this,
                [this, i] { gridStep(*this, u"横向拆分单元格"_s, [this, i] { WorkSpace->SplitCell(i + 2); }); });
    }
    CustomSplitCmd = SplitMenu->addAction(u"自定义分割..."_s);
    CustomSplitCmd->setObjectName(u"CustomSplitCmd"_s);
    on(CustomSplitCmd, customSplit);

    // The grid popup.
    const auto popupItem = [](QMenu* menu, const QString& caption, const QString& name) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    GridCopyCmd = popupItem(GridPopup, u"复制"_s, u"GridCopyCmd"_s);
    GridCutCmd = popupItem(GridPopup, u"剪切"_s, u"GridCutCmd"_s);
    GridPasteCmd = popupItem(GridPopup, u"粘贴"_s, u"GridPasteCmd"_s);
    GridPopup->addSeparator();
    GridSplit2Cmd = popupItem(GridPopup, u"一分为二"_s, u"GridSplit2Cmd"_s);
    GridAddLineCmd = popupItem(GridPopup, u"添加行"_s, u"GridAddLineCmd"_s);
    GridInsertLineCmd = popupItem(GridPopup, u"插入行"_s, u"GridInsertLineCmd"_s);
    GridDeleteLinesCmd = popupItem(GridPopup, u"删除行"_s, u"GridDeleteLinesCmd"_s);
    GridLineHeightCmd = popupItem(GridPopup, u"行高度"_s, u"GridLineHeightCmd"_s);
    GridPopup->addSeparator();
    GridMergeCmd = popupItem(GridPopup, u"合并单元格"_s, u"GridMergeCmd"_s);
    GridUnmergeCmd = popupItem(GridPopup, u"纵向拆分单元格"_s, u"GridUnmergeCmd"_s);
    GridSplitCmd = popupItem(GridPopup, u"横向拆分单元格"_s, u"GridSplitCmd"_s);
    QMenu* cells = GridPopup->addMenu(u"单元格"_s);
    cells->setObjectName(u"GridCellsMenu"_s);
    GridInsertCellCmd = popupItem(cells, u"插入单元格"_s, u"GridInsertCellCmd"_s);
    GridAddCellCmd = popupItem(cells, u"添加单元格"_s, u"GridAddCellCmd"_s);
    GridDeleteCellsCmd = popupItem(cells, u"删除单元格"_s, u"GridDeleteCellsCmd"_s);
    GridCellWidthCmd = popupItem(cells, u"宽度..."_s, u"GridCellWidthCmd"_s);
    GridPopup->addSeparator();
    GridFieldCmd = popupItem(GridPopup, u"插入数据字段..."_s, u"GridFieldCmd"_s);
    GridVariableCmd = popupItem(GridPopup, u"插入变量..."_s, u"GridVariableCmd"_s);
    GridExpressionCmd = popupItem(GridPopup, u"插入公式..."_s, u"GridExpressionCmd"_s);
    GridCellPropsCmd = popupItem(GridPopup, u"单元格属性"_s, u"GridCellPropsCmd"_s);

    connect(GridCopyCmd, &QAction::triggered, this, [this] { WorkSpace->CopySelection(); });
    connect(GridCutCmd, &QAction::triggered, this, [this] { WorkSpace->CutSelection(); });
    connect(GridPasteCmd, &QAction::triggered, this, [this] {
        if (WorkSpace->CanPaste()) gridStep(*this, u"粘贴"_s, [this] { WorkSpace->PasteCells(); });
    });
    connect(GridSplit2Cmd, &QAction::triggered, this,
            [this] { gridStep(*this, u"横向拆分单元格"_s, [this] { WorkSpace->SplitCell(2); }); });
    connect(GridAddLineCmd, &QAction::triggered, this, [this] {
        if (WorkSpace->HasLines()) gridStep(*this, u"添加行"_s, [this] { WorkSpace->AddLine(); });
    });
    grid(GridInsertLineCmd, u"插入行"_s, &TQelReportCtrl::InsertLine);
    grid(GridDeleteLinesCmd, u"删除行"_s, &TQelReportCtrl::DeleteLines);
    connect(GridLineHeightCmd, &QAction::triggered, this, [this] { setSize(*this, true); });
    trigger(GridMergeCmd, MergeCmd);
    trigger(GridUnmergeCmd, UnmergeCmd);
    on(GridSplitCmd, customSplit);
    grid(GridInsertCellCmd, u"插入单元格"_s, &TQelReportCtrl::InsertCell);
    grid(GridAddCellCmd, u"添加单元格"_s, &TQelReportCtrl::AddCell);
    grid(GridDeleteCellsCmd, u"删除单元格"_s, &TQelReportCtrl::DeleteCells);
    connect(GridCellWidthCmd, &QAction::triggered, this, [this] { setSize(*this, false); });
    trigger(GridFieldCmd, InsertFieldCmd);
    trigger(GridVariableCmd, InsertVariableCmd);
    trigger(GridExpressionCmd, InsertExpressionCmd);
    trigger(GridCellPropsCmd, CellPropsCmd);

    // The tabs' popup, opened by a right click on the tabs.
    NewPageCmd = popupItem(PagesPopup, u"新增一页"_s, u"NewPageCmd"_s);
    NewDialogCmd = popupItem(PagesPopup, u"新增对话框"_s, u"NewDialogCmd"_s);
    DeletePageCmd = popupItem(PagesPopup, u"删除当前页"_s, u"DeletePageCmd"_s);
    RenamePageCmd = popupItem(PagesPopup, u"重命名..."_s, u"RenamePageCmd"_s);
    on(NewPageCmd, newPage);
    on(NewDialogCmd, newDialogPage);
    on(DeletePageCmd, deleteCurrentPage);
    on(RenamePageCmd, renamePage);
    TabPages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TabPages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PagesPopup->popup(TabPages->mapToGlobal(pos)); });

    UndoStateChanged();
}
