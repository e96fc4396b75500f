// The designer window's menu commands: files, pages, the table menu and the
// grid, split and page popups.

#include "designer/qeldesignform.h"

#include "designer/dialogs/qelbkpic.h"
#include "designer/dialogs/qelpgheaded.h"
#include "designer/qeldesigncommands.h"
#include "designer/qeldialogs.h"
#include "designer/qelformatform.h"
#include "designer/qelstyleeditors.h"
#include "designer/qelworkspace.h"
#include "platform/env.h"
#include "platform/filewriter.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/common/qelsettings.h"
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"
#include "report/model/qelprinter.h"
#include "report/model/qelregistry.h"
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
#include <optional>

using namespace Qt::StringLiterals;

namespace {


using Form = TQelDesignForm;

// The grid's commands on the selection: one page snapshot under the name,
// then the change. Without selected cells nothing happens.
void gridStep(Form& f, const QString& name, const std::function<void()>& change)
{
    if (!f.WorkSpace->HasSelection()) return;
    // The snapshot must be taken before change() runs, otherwise undo would bring back the page as
    // already changed.
    f.RecordUndo(name, true);
    change();
    f.SetModified(true);
    f.WorkSpace->update();
}

// A class of the cell kinds or the insertable objects by its name.
const TQelClass* registeredClass(const char* name)
{
    // Cell kinds are searched first, so a name found in both lists gives the cell kind. Case does
    // not matter in either list.
    for (const TQelClass* cls : QelCellKinds())
        if (cls->ClassName().compare(name, Qt::CaseInsensitive) == 0) return cls;
    for (const TQelObjectClassEntry& e : QelObjectClasses())
        if (e.Class->ClassName().compare(name, Qt::CaseInsensitive) == 0) return e.Class;
    // Null means that no class is registered under the name; insertPicture and insertChart then do
    // nothing.
    return nullptr;
}

// The cell that took the place of the current one becomes the current one.
void replaceCurrent(Form& f, TQelReportCell* old, TQelReportCell* made)
{
    // No new cell, or the same one handed back, leaves the selection as it is.
    if (!made || made == old) return;
    QList<TQelReportCell*>& sel = f.WorkSpace->Selection;
    // Only the pointer value of old is compared and nothing is read through it, so the replaced
    // cell need not exist any more at this point.
    const qsizetype i = sel.indexOf(old);
    // The new cell takes the same place in the list, which keeps the order for code that reads
    // Selection.first(), such as setSize.
    if (i >= 0) sel[i] = made;
    made->GridSelected = true;
}

void showNewTab(Form& f, const QString& name)
{
    // Callers put the page into PageList before they come here. Tab index and list index have to
    // agree, since the same number is used for both, for example by TDlgPgNew::Execute.
    const int index = f.TabPages->addTab(name);
    f.TabPages->setCurrentIndex(index); // shows the page at zoom 100
}

// The split dialog; OK splits the cell into its count.
void splitInChosenParts(Form& f)
{
    TQelVSplitForm dlg(&f);
    dlg.SlitCount->setValue(2);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    // No undo record is made here, because autoSplit calls this from inside its gridStep, which
    // has already taken the snapshot.
    f.WorkSpace->SplitCell(dlg.SlitCount->value());
}

// The current cell takes a text the picker gave, under the step's name.
void insertText(Form& f, const QString& name, const QString& text)
{
    TQelReportCell* cell = f.CurrentCell();
    if (!cell) return;
    // Recorded ahead of SetText, so that the step holds the old text.
    f.RecordUndo(name, true);
    cell->SetText(text);
    // The edit box has to follow the cell, since the text came from a picker and was not typed
    // there.
    f.CellTextBox->setText(text);
    f.WorkSpace->InvalidatePageRect(cell->CellRect);
    f.SetModified(true);
}

} // namespace

namespace qeldesign {

// Row height (vertical) or cell width through the size dialog.
void setSize(Form& f, bool rowHeight)
{
    // The first selected cell only supplies the number the dialog starts with; the result goes to
    // the workspace, which applies it to its selection.
    TQelReportCell* first = f.WorkSpace->Selection.isEmpty() ? nullptr : f.WorkSpace->Selection.first();
    if (!first) return;
    const QString title = rowHeight ? u"设置行高"_s : u"设置单元格宽度"_s;
    TQELSetLinesHForm dlg(&f);
    // A cell without a row passes 0, which the spin box raises to 1, the low end of its range. The
    // last argument tells the dialog whether to convert units along the vertical or the horizontal
    // axis.
    if (rowHeight)
        dlg.Setup(title, u"行高"_s, first->Line ? first->Line->GetHeight() : 0, true);
    else
        dlg.Setup(title, u"宽度"_s, first->CellWidth, false);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    // The dialog is finished before the step begins, so Cancel leaves no undo record. The lambda
    // may hold dlg by reference because gridStep calls it at once and does not keep it.
    gridStep(f, title, [&f, &dlg, rowHeight] {
        if (rowHeight)
            f.WorkSpace->SetLineHeight(dlg.GetPixels());
        else
            f.WorkSpace->SetCellWidth(dlg.GetPixels());
    });
}

void copyRange(Form& f, bool before)
{
    // gridStep would return silently without a selection; this test comes first so that the user
    // is told why nothing happens.
    if (!f.WorkSpace->HasSelection()) {
        MsgWarning(u"当前没有选中的单元格!"_s);
        return;
    }
    gridStep(f, before ? u"向前套用格式"_s : u"向后套用格式"_s, [&f, before] {
        if (before) {
            // QRect's right() and bottom() are inclusive: a range with left 2 and width 3 passes 4
            // as its right side, not 5.
            const QRect r = f.WorkSpace->GetSelectionRange();
            f.Page->CopyRangeBefore(TQelRect{r.left(), r.top(), r.right(), r.bottom()});
        } else {
            // Backwards the page gets only the bounding range, while forwards it gets the list of
            // selected cells itself.
            f.Page->CopyCells(f.WorkSpace->Selection, false);
        }
        f.WorkSpace->UpdateLayout();
    });
}

void copyLines(Form& f, bool before)
{
    gridStep(f, before ? u"向上套用格式"_s : u"向下套用格式"_s, [&f, before] {
        // The start values lose against any real row, so the first cell sets both. Cells in rows
        // 4, 2 and 5 give first 2 and last 5, and row 3 then lies inside the range although
        // nothing in it is selected. gridStep has ruled out an empty selection, so the start
        // values never reach the page.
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

void applyStep(Form& f, TQelUndoBuffer& buffer)
{
    const TQelUndoRec* last = buffer.Last();
    // Only a step made on the page now shown is applied. With an empty buffer or a step of another
    // page nothing happens, and the step stays where it is.
    if (!last || last->PageIndex != f.PageIndex) return;
    // The kind is read now because last belongs to the buffer that ApplyStep works on and should
    // not be used after that call.
    const bool snapshot = last->Kind == ukSnapshot;
    f.ApplyStep(buffer);
    // A snapshot concerns the whole page, so size and layout are renewed before the cell selection
    // is restored. Other kinds of step get by with the repaint below.
    if (snapshot) {
        f.WorkSpace->UpdateSize();
        f.WorkSpace->UpdateLayout();
        f.RestoreCellSelection();
    }
    f.WorkSpace->update();
}

void newTable(Form& f)
{
    // A table is only started on an empty page, so this command cannot replace existing cells.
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
    // The ending is added only if the name has none and no such file exists: "report" becomes
    // "report.spt", unless a file called just "report" is there.
    if (QFileInfo(file).suffix().isEmpty() && !QFileInfo::exists(file)) file += u".spt"_s;
    // The main page is shown and the selection emptied before loading, because Selection holds
    // plain pointers to cells of the document that is about to be replaced.
    f.ShowPageAndTab(0);
    f.WorkSpace->ClearSelection();
    f.Report->LoadFromFile(file);
    // The recorded steps describe the previous document and must not be applied to the loaded one.
    f.ClearSteps();
    // The report object is the same as before, but its contents are new, so the form is attached
    // to it again.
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
        // Answer 0 keeps the document open, 1 saves it first, and any other answer goes on without
        // saving.
        const int answer = MsgYesNoCancel(u"是否保存当前报表修改?如果不想关闭当前文档请按\"取消\"按扭！"_s);
        if (answer == 0) return;
        if (answer == 1) doc->Save();
    }
    f.ShowPageAndTab(0);
    f.WorkSpace->ClearSelection();
    // The report object is emptied and kept, not replaced, so f.Report stays valid. The selection
    // was cleared just before, while its cells still existed.
    doc->Clear();
    doc->FileName.clear();
    doc->BlobField = nullptr; // later saves go to a file
    f.ClearSteps();
    f.SetReport(doc);
    f.UpdateTitle();
}

void saveDocument(Form& f)
{
    // A cancelled save dialog wrote nothing: the document stays modified.
    if (!f.Report->Save()) return;
    f.UpdateTitle();
    f.SetModified(false);
}

void saveWithPrompt(Form& f)
{
    // The question is asked only for an empty report; No ends the command before anything is
    // written.
    if (f.Report->IsEmpty() && !MsgYesNo(u"该报表没有任何内容, 确定要保存吗？"_s)) return;
    saveDocument(f);
}

void exportTemplate(Form& f)
{
    const QString dir = QelSysWords().WorkDir;
    QString start = f.Report->FileName;
    // With a working folder set, only the bare file name is kept: "/a/x.spt" and the folder "/w"
    // propose "/w/x.spt". Without one the report's own path is proposed.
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
    // The dialog gets the page itself, and a false result skips both the resize and the modified
    // mark.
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
    // The dialog's result is not looked at: the grid is repainted however the dialog was closed.
    plat::ui::execModal(&dlg);
    f.WorkSpace->update();
}

// The grid as designed on the current printer; without one into a PDF file.
void printDesign(Form& f)
{
    QPrinter& printer = QelSystemPrinter();
    // The printer object is shared, so its format and output file are noted here and put back
    // below, where a run diverted into a PDF file would otherwise affect later printing.
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString output = printer.outputFileName();
    try {
        // The target lives only inside the try block, so its destructor has run before the
        // printer's settings are put back, after a failure too.
        TQelPrinterTarget target(printer);
        f.WorkSpace->PrintDesign(target);
    } catch (const std::exception& err) {
        MsgWarning(QString::fromUtf8(err.what()));
    }
    printer.setOutputFormat(format);
    printer.setOutputFileName(output);
}

void help(Form&)
{
    // The two parts are joined without a separator, so programDir() has to end with one.
    const QString file = plat::env::programDir() + u"QelHelp.chm"_s;
    if (!QFileInfo::exists(file)) {
        MsgInfo(u"没有找到QelHelp.chm文件,请将此文件复制到程序所在的文件夹下面!"_s);
        return;
    }
    OpenDocument(file);
}

void newPage(Form& f)
{
    TDlgPgNew dlg(&f);
    QString name;
    // On success Execute has already created the page, given it a parent and appended it to
    // PageList; only the tab is still to be added.
    if (!dlg.Execute(f.PageList, f.TabPages->currentIndex(), name)) return;
    showNewTab(f, name);
    // This must follow showNewTab, because the workspace works on the page shown. A page without
    // rows starts with 8 columns and 5 rows.
    if (!f.WorkSpace->HasLines()) f.WorkSpace->NewTable(8, 5);
    f.SetModified(true);
}

void newDialogPage(Form& f)
{
    TQelReport* doc = f.Report;
    QString name;
    // The first free number wins: with 对话框1 and 对话框3 in use the new page becomes 对话框2. Only the
    // direct subpages of the main report are compared.
    for (int n = 1; n <= 10000 && name.isEmpty(); ++n) {
        const QString proposal = u"对话框"_s + QString::number(n);
        const bool taken = std::any_of(doc->SubPages.cbegin(), doc->SubPages.cend(), [&](const TQelPageBase* p) {
            return static_cast<const TQelReport*>(p)->PageName == proposal;
        });
        if (!taken) name = proposal;
    }
    auto* page = new TQelPage;
    // The type also keeps the page out of the parent list in TDlgPgNew, which offers ptReport
    // pages only.
    page->Type = ptDialog;
    page->PageName = name;
    // The page has to enter both the report's own subpages and the designer's PageList, the latter
    // before its tab is shown.
    doc->AddPage(page);
    f.PageList.append(page);
    showNewTab(f, name);
    f.SetModified(true);
}

void deleteCurrentPage(Form& f)
{
    const int index = f.TabPages->currentIndex();
    // Index 0 is the main page and -1 means that no tab is current; both are refused.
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
    // The tab text is read back from the page, so it shows the name the page really holds after
    // SetPageName.
    f.TabPages->setTabText(f.TabPages->currentIndex(), f.Page->PageName);
    f.SetModified(true);
}

void autoSplit(Form& f)
{
    gridStep(f, u"横向拆分单元格"_s, [&f] {
        // A result of 0 or less counts as no automatic split. The user is then asked for the
        // number of parts, still within this one undo step.
        if (f.WorkSpace->AutoSplitCell() <= 0) splitInChosenParts(f);
    });
}

void customSplit(Form& f)
{
    // gridStep makes the same test, but only after the dialog; here it keeps the dialog from
    // opening for nothing.
    if (!f.WorkSpace->HasSelection()) return;
    TQelVSplitForm dlg(&f);
    dlg.SlitCount->setValue(2);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
    gridStep(f, u"横向拆分单元格"_s, [&f, &dlg] { f.WorkSpace->SplitCell(dlg.SlitCount->value()); });
}

void cellProperties(Form& f)
{
    TQelReportCell* cell = f.CurrentCell();
    if (!cell) return;
    TQELFormatForm dlg(&f);
    // Execute may hand back a different cell than it was given, and the selection must then point
    // to that one.
    replaceCurrent(f, cell, dlg.Execute(f.WorkSpace, cell));
    f.WorkSpace->update();
}

void insertField(Form& f)
{
    if (!f.WorkSpace->HasSelection()) return;
    TQELDataFieldsForm dlg(&f);
    QString field;
    if (!dlg.Execute(f.Page, field) || field.isEmpty()) return;
    // The leading apostrophe marks the text as a data field; variables, functions and expressions
    // are marked with "=" instead.
    insertText(f, u"插入数据字段"_s, u"'"_s + field);
}

void insertVariable(Form& f)
{
    if (!f.WorkSpace->HasSelection()) return;
    TQELGetVarForm dlg(&f);
    QString var;
    dlg.Execute(f.Page, var);
    // Whether something was chosen is judged by the text alone, and blanks count as nothing.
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
    // Only a marked text is carried into the editor, without its mark: "=A+B" opens as "A+B" and
    // "'x" as "x", while plain text such as "Total" opens an empty editor.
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
    // A cell that is a picture already is just opened for editing; its class stays and no undo
    // step is recorded here.
    if (cell->ClassName().compare("TQelPicture", Qt::CaseInsensitive) == 0) {
        cell->Edit();
        return;
    }
    if (!cell->Line) return;
    f.RecordUndo(u"插入图像"_s, true);
    // After this call cell serves only as a pointer to look up in the selection; further work goes
    // through made.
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
    // Class descriptors are compared by address, so a cell that is a chart already is left alone.
    // The row is needed because the change is made through it.
    if (!cell || !cls || !cell->Line || &cell->ClassType() == cls) return;
    f.RecordUndo(u"插入图表"_s, true);
    TQelReportCell* made = cell->Line->ChangeCellClass(int(cell->Line->Cells.indexOf(cell)), *cls);
    replaceCurrent(f, cell, made);
    if (made) made->InvalidateCell();
    f.SetModified(true);
    f.WorkSpace->update();
}

// Preview and print from the designer; a failure is shown once the window
// is back.
void preview(Form& f)
{
    try {
        f.PreviewReport();
    } catch (const std::exception& err) {
        MsgWarning(QString::fromUtf8(err.what()));
    }
}

void print(Form& f)
{
    try {
        f.PrintReport();
    } catch (const std::exception& err) {
        MsgWarning(QString::fromUtf8(err.what()));
    }
}

void clearText(Form& f)
{
    gridStep(f, u"清除内容"_s, [&f] { f.WorkSpace->ClearSelectionText(); });
}

void alignLeft(Form& f)
{
    gridStep(f, u"左面对齐"_s, [&f] { f.WorkSpace->AlignEdges(false); });
}

void alignRight(Form& f)
{
    gridStep(f, u"右面对齐"_s, [&f] { f.WorkSpace->AlignEdges(true); });
}

void merge(Form& f)
{
    gridStep(f, u"合并单元格"_s, [&f] { f.WorkSpace->MergeSelection(); });
}

void unmerge(Form& f)
{
    gridStep(f, u"拆分单元格"_s, [&f] { f.WorkSpace->UnmergeSelection(); });
}

void splitIn(Form& f, int parts)
{
    gridStep(f, u"横向拆分单元格"_s, [&f, parts] { f.WorkSpace->SplitCell(parts); });
}

// ---- The grid popup

void gridPaste(Form& f)
{
    // Two conditions must hold: something that can be pasted, tested here, and selected cells,
    // tested in gridStep.
    if (f.WorkSpace->CanPaste()) gridStep(f, u"粘贴"_s, [&f] { f.WorkSpace->PasteCells(); });
}

void addLine(Form& f)
{
    if (f.WorkSpace->HasLines()) gridStep(f, u"添加行"_s, [&f] { f.WorkSpace->AddLine(); });
}

void insertLine(Form& f)
{
    gridStep(f, u"插入行"_s, [&f] { f.WorkSpace->InsertLine(); });
}

void deleteLines(Form& f)
{
    gridStep(f, u"删除行"_s, [&f] { f.WorkSpace->DeleteLines(); });
}

void insertCell(Form& f)
{
    gridStep(f, u"插入单元格"_s, [&f] { f.WorkSpace->InsertCell(); });
}

void addCell(Form& f)
{
    gridStep(f, u"添加单元格"_s, [&f] { f.WorkSpace->AddCell(); });
}

void deleteCells(Form& f)
{
    gridStep(f, u"删除单元格"_s, [&f] { f.WorkSpace->DeleteCells(); });
}

} // namespace qeldesign

void TQelDesignForm::UndoStateChanged()
{
    UpdateCommands();
    // An empty caption leaves the previous text on both the menu command and the button.
    if (!UndoCaption.isEmpty()) {
        UndoCmd->setText(UndoCaption);
        UndoBtn->setToolTip(UndoCaption);
    }
    if (!RedoCaption.isEmpty()) {
        RedoCmd->setText(RedoCaption);
        RedoBtn->setToolTip(RedoCaption);
    }
}
