// The designer window's tool bar commands and the cell text bar.

#include "designer/qeldesignform.h"

#include "designer/qeldesigncommands.h"
#include "designer/qelinspform.h"
#include "designer/qelpickers.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "platform/numbers.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/output/qelflat.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// An event filter made from a function. True from the function stops the event, false passes it on
// to the watched object. The parent owns the hook, so whatever the function captures must stay
// valid as long as the parent lives.
class EventHook : public QObject {
public:
    EventHook(QObject* parent, std::function<bool(QEvent*)> fn) : QObject(parent), m_fn(std::move(fn)) { }

protected:
    bool eventFilter(QObject*, QEvent* e) override { return m_fn(e); }

private:
    std::function<bool(QEvent*)> m_fn;
};

// The cell is only compared by address, row by row, and never read. A remembered pointer whose
// cell is no longer in the page's rows therefore gives false without being followed. Null for
// either argument also gives false.
bool onPage(const TQelReport* page, const TQelReportCell* cell)
{
    if (!page || !cell) return false;
    for (const TQelReportLine* row : page->Rows)
        if (row->Cells.contains(const_cast<TQelReportCell*>(cell))) return true;
    return false;
}

// Texts the box holds back instead of writing at each keystroke: a formula such as "=1+", or a
// quote followed somewhere by a dot. "'ab" is still written at once, "'a.b" waits for the commit.
bool pendingText(const QString& text)
{
    const QString t = QelTrim(text);
    return t.startsWith(u'=') || (t.startsWith(u'\'') && t.contains(u'.'));
}

// An unchanged text is not set again and does not mark the document modified; the cell is only
// repainted. After a warning from SetText the height, the layout and the modified mark are still
// brought up to date.
void writeCellText(TQelDesignForm& form, TQelReportCell* cell, const QString& text)
{
    if (cell->GetText() != text) {
        try {
            cell->SetText(text);
        } catch (const EQelError& err) {
            MsgWarning(err.message());
        }
        // The height is worked out before the layout is updated, so that the layout sees the
        // cell's new height.
        cell->CalcHeight();
        form.WorkSpace->UpdateLayout();
        form.SetModified(true);
    }
    form.WorkSpace->InvalidatePageRect(cell->CellRect);
}

// Shows a text in a box, its list entry current when it has one: leaving
// the box then chooses nothing.
void showText(QComboBox* box, const QString& text)
{
    // Neither the index nor the text set here may reach the box's listeners as if the user had
    // chosen something.
    const QSignalBlocker block(box);
    // A text missing from the list gives index -1, which empties the edit field, so the text is
    // set afterwards. A size of 13 without a list entry still shows "13".
    box->setCurrentIndex(box->findText(text));
    box->setEditText(text);
}

TQelCellBorder borderLine(bool solid)
{
    TQelCellBorder b;
    b.Width = 1;
    b.Color = 0;
    b.Style = solid ? lsSolid : lsNone;
    return b;
}

// All sides get the same line; the flags passed along with the set to SetSelectionBorders choose
// which of them count.
TQelReportCtrl::BorderSet borderSet(bool solid)
{
    TQelReportCtrl::BorderSet set;
    set.Sides.fill(borderLine(solid));
    return set;
}

} // namespace

namespace {

using Form = TQelDesignForm;

// Grid commands over the selection: one step each, none without one.
void cellStep(Form& f, const QString& name, const std::function<void()>& change)
{
    // While FillTextBar puts a cell's values into the controls, a command they set off must
    // neither change cells nor leave a step.
    if (f.FillingTextBar || !f.WorkSpace->HasSelection()) return;
    // Recorded before the change, since the step has to hold the state to return to. The true
    // clears the redo buffer, whose steps no longer follow from the new state.
    f.RecordUndo(name, true);
    change();
    f.WorkSpace->update();
}

// The same over cells or free objects.
void viewStep(Form& f, const QString& name, const std::function<void()>& change)
{
    if (f.FillingTextBar || f.WorkSpace->NothingSelected(true)) return;
    f.RecordUndo(name, true);
    change();
    f.WorkSpace->update();
}

// The first selected cell's font changed and given to every selected cell.
void fontStep(Form& f, const QString& name, const std::function<void(TQelLogFont&)>& change)
{
    cellStep(f, name, [&f, &change] {
        // A copy of the whole font is changed, not one attribute per cell: with a first cell of
        // size 10 and a second of size 12, Bold hands both the size 10 font with the new weight.
        // first() relies on cellStep having checked for a selection.
        TQelLogFont font = f.WorkSpace->Selection.first()->LogFont;
        change(font);
        f.WorkSpace->SetLogFont(font);
    });
}

// Borders: width 1, black, solid or none.
void allSides(Form& f, bool solid)
{
    // The four sides are set inside one viewStep, so a single undo takes them all back.
    viewStep(f, u"设置边框"_s, [&f, solid] {
        for (int side = 0; side < 4; ++side)
            f.WorkSpace->SetBorder(side, borderLine(solid));
    });
}

// Sets the sides named by the flags in one call and one undo step. The frame and inside commands
// combine several flags, a single border button passes just its own.
void borderLines(Form& f, int flags, bool solid)
{
    viewStep(f, u"设置边框"_s, [&f, flags, solid] { f.WorkSpace->SetSelectionBorders(borderSet(solid), flags); });
}

bool anyObjectSelected(const Form& f)
{
    return !f.selectedObjects().isEmpty();
}

} // namespace

namespace qeldesign {

// The bar is filled again after the cells are emptied, as the text box would otherwise go on
// showing the removed text.
void clearCells(Form& f)
{
    cellStep(f, u"清除内容"_s, [&f] {
        f.WorkSpace->ClearSelectionText();
        f.FillTextBar();
    });
}

// The page type decides what is cut: free objects on a dialog page, cells on other pages. The
// paste commands are refreshed afterwards because the clipboard may have changed.
void cut(Form& f)
{
    if (f.PageType == ptDialog)
        f.CutObjects();
    else
        f.WorkSpace->CutSelection();
    f.UpdatePasteCommands();
}

void copy(Form& f)
{
    if (f.PageType == ptDialog)
        f.CopyObjects();
    else
        f.WorkSpace->CopySelection();
    f.UpdatePasteCommands();
}

void paste(Form& f)
{
    if (f.PageType == ptDialog) {
        f.PasteObjects();
        return;
    }
    // Both checks come before the undo record, so a paste that cannot happen adds no step and
    // keeps the redo steps.
    if (!f.WorkSpace->CanPaste() || !f.WorkSpace->HasSelection()) return;
    f.RecordUndo(u"粘贴"_s, true);
    f.WorkSpace->PasteCells();
    f.WorkSpace->update();
}

// The checkable button has already switched when its command runs, so isChecked is the wanted
// state. FillTextBar shows the button down from weight 700: a cell of weight 600 shows it up, and
// a click makes it 700.
void bold(Form& f)
{
    const bool down = f.BoldBtn->isChecked();
    fontStep(f, u"设置字体样式"_s, [down](TQelLogFont& font) { font.Weight = down ? 700 : 400; });
}

void italic(Form& f)
{
    const bool down = f.ItalicBtn->isChecked();
    fontStep(f, u"设置字体样式"_s, [down](TQelLogFont& font) { font.Italic = down ? 1 : 0; });
}

void underline(Form& f)
{
    const bool down = f.UnderlineBtn->isChecked();
    fontStep(f, u"设置字体样式"_s, [down](TQelLogFont& font) { font.Underline = down ? 1 : 0; });
}

void hAlign(Form& f, quint8 tag)
{
    viewStep(f, u"设置对齐方式"_s, [&f, tag] { f.WorkSpace->SetHAlign(tag); });
}

void vAlign(Form& f, quint8 tag)
{
    viewStep(f, u"设置对齐方式"_s, [&f, tag] { f.WorkSpace->SetVAlign(tag); });
}

// Mode 1 with the button down, 0 with it up. FillTextBar reads it back the same way: a cell in a
// mode other than 1 shows the button up.
void autoFont(Form& f)
{
    const bool down = f.AutoFontBtn->isChecked();
    cellStep(f, u"设置文本控制方式"_s, [&f, down] { f.WorkSpace->SetTextMode(down ? 1 : 0); });
}

// 0 and 1 set each side through SetBorder, without and with a line; 2 passes the four outer flags
// and higher values the two inner ones. So borders(f, 0) ends in allSides(f, false).
void borders(Form& f, int which)
{
    if (which <= 1)
        allSides(f, which == 1);
    else if (which == 2)
        borderLines(f, TQelReportCtrl::bfLeft | TQelReportCtrl::bfTop | TQelReportCtrl::bfRight | TQelReportCtrl::bfBottom,
                    true);
    else
        borderLines(f, TQelReportCtrl::bfInnerH | TQelReportCtrl::bfInnerV, true);
}

// The button has switched before this runs: down draws the line on its side, up removes it.
void border(Form& f, QAction* button, int flag)
{
    borderLines(f, flag, button->isChecked());
}

// Goes by the selected objects rather than by the page type as cut does, and does nothing without
// one.
void cutObjects(Form& f)
{
    if (!anyObjectSelected(f)) return;
    f.CutObjects();
    f.RefreshStatus();
}

void copyObjects(Form& f)
{
    if (!anyObjectSelected(f)) return;
    f.CopyObjects();
    f.UpdatePasteCommands();
}

} // namespace qeldesign

// The bar controls that are no buttons, the colour panel, the cell text
// bar and the mouse on the surface.
void TQelDesignForm::ConnectBarCommands()
{
    WorkSpace->OnSelectChange = [this](TQelReportCtrl*, const QList<TQelReportCell*>&) { FillTextBar(); };
    // The window goes after its surface: boxes losing the focus then (and
    // firing their choice) find none.
    const QPointer<TQelWorkSpace> alive(WorkSpace);

    // ---- Tool bar "格式"
    connect(FontNameBox, &QComboBox::activated, this, [this, alive](int index) {
        if (!alive || index < 0) return;
        const QString name = FontNameBox->itemText(index);
        fontStep(*this, u"设置字体名称"_s, [name](TQelLogFont& f) { f.FaceName = name; });
    });
    // Shared by a choice from the list and the Enter key. Only a whole number from 1 up is taken:
    // " 12 " gives 12, while "10.5", "0" or an empty box leave the cells alone.
    const auto applySize = [this, alive] {
        if (!alive) return;
        const QString text = FontSizeBox->currentText().trimmed();
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size < 1) return;
        showText(FontSizeBox, text); // chosen: leaving the box chooses it no more
        fontStep(*this, u"设置字体大小"_s, [size](TQelLogFont& f) { f.SetSize(size); });
    };
    connect(FontSizeBox, &QComboBox::activated, this, applySize);
    // Applies a typed size on Enter. False leaves the key to the box for its usual handling.
    FontSizeBox->installEventFilter(new EventHook(FontSizeBox, [applySize](QEvent* e) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) applySize();
        }
        return false;
    }));
    connect(SplitBtn, &QToolButton::clicked, this, [this] { qeldesign::autoSplit(*this); });
    connect(FontColorBtn, &QToolButton::clicked, this, [this, alive] {
        if (!alive) return;
        cellStep(*this, u"设置字体颜色"_s, [this] { WorkSpace->SetTextColor(FontColorBtn->Color()); });
        // The cells have received clNone by now, but the button itself turns white, so clicking it
        // again straight away applies white.
        if (FontColorBtn->Color() == clNone) FontColorBtn->SetColor(clWhite);
    });
    connect(FillColorBtn, &QToolButton::clicked, this, [this, alive] {
        if (!alive) return;
        cellStep(*this, u"设置填充颜色"_s, [this] { WorkSpace->SetFillColor(FillColorBtn->Color()); });
        if (FillColorBtn->Color() == clNone) FillColorBtn->SetColor(clWhite);
    });

    // The colour panel under a colour button.
    auto* panel = new TQelPopupPanel(this);
    panel->setObjectName(u"ColorPanel"_s);
    auto* box = new TQelColorBox(panel);
    box->setObjectName(u"ColorBox"_s);
    box->move(4, 4);
    auto* custom = new QPushButton(u"自定义颜色"_s, panel);
    custom->setObjectName(u"CustomColorBtn"_s);
    custom->setGeometry(4, box->height() + 8, box->width(), custom->sizeHint().height());
    // Keeps a margin of 4 around the contents. bottom() is the last pixel row inside the button,
    // hence 5: with a box 100 high and a button 24 high, the button covers 108 to 131 and the
    // panel is 136 high.
    panel->resize(box->width() + 8, custom->geometry().bottom() + 5);
    // The colour button that last opened the panel, shared by the functions below, which outlive
    // this call. It is null until a panel opens and again once that button is destroyed.
    auto target = std::make_shared<QPointer<TQelColorToolButton>>();
    for (TQelColorToolButton* button : {FontColorBtn, FillColorBtn})
        button->OnDropDown = [panel, box, button, target] {
            *target = button;
            box->SelectColor(button->Color());
            panel->Popup(button, 0);
        };
    box->OnClick = [panel, box, target] {
        TQelColorToolButton* button = *target;
        if (!button) return;
        button->SetColor(box->GetActiveColor());
        panel->CloseUp();
        // The click runs the button's own handler, which applies the new colour to the selection,
        // so the colour must be set first.
        button->click();
    };
    connect(custom, &QPushButton::clicked, this, [this, panel, target] {
        TQelColorToolButton* button = *target;
        panel->CloseUp();
        ScrollBox->setFocus();
        if (!button) return;
        QColorDialog dlg(this);
        dlg.setObjectName(u"ColorDialog"_s);
        // clNone is no colour the dialog could start from; it then opens with its default.
        if (button->Color() != clNone) dlg.setCurrentColor(QelToQColor(button->Color()));
        if (plat::ui::execModal(&dlg) != QDialog::Accepted) return;
        button->SetColor(QelFromQColor(dlg.currentColor()));
        button->click();
    });

    // ---- Tool bar "编辑"
    connect(ZoomBox, &QComboBox::textActivated, this, [this, alive](const QString& text) {
        if (!alive) return;
        QString percent = text;
        // The first percent sign is dropped before the strict conversion: "150%" gives 150, while
        // "abc" or "150%%" ends in the message below.
        if (const qsizetype at = percent.indexOf(u'%'); at >= 0) percent.remove(at, 1);
        try {
            WorkSpace->SetZoom(plat::num::toIntStrict(percent));
        } catch (const plat::ConversionError& err) {
            plat::ui::fail(windowTitle(), err.text());
        }
    });

    // ---- The cell text bar
    connect(CellTextBox, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from typing only, not from setText. Held back texts wait for Enter, for
        // the box losing the focus or for the next FillTextBar; others reach the cell at each
        // keystroke.
        if (pendingText(text)) {
            CellTextPending = true;
            return;
        }
        TQelReportCell* cell = CurrentCell();
        if (!cell || FillingTextBar) return;
        writeCellText(*this, cell, text);
    });
    CellTextBox->installEventFilter(new EventHook(CellTextBox, [this, alive](QEvent* e) {
        if (!alive) return false;
        if (e->type() == QEvent::FocusIn) {
            // The cell being edited in place is the one the box then shows
            // and writes.
            if (WorkSpace->Editor()) WorkSpace->EndEditAndSelect();
        } else if (e->type() == QEvent::FocusOut) {
            CommitCellText();
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CommitCellText();
                // Moving the focus makes the box lose it and commit a second time. The first
                // commit has cleared both marks, so the second writes nothing. True then keeps
                // Enter from the box.
                WorkSpace->setFocus();
                return true;
            }
        }
        return false;
    }));

    // ---- The mouse on the surface: the popups open once the surface has
    // handled the press, over the selection it leaves.
    WorkSpace->OnMouseDown = [this](TQelWorkSpace*, QMouseEvent* e) {
        DragX = int(e->position().x());
        DragY = int(e->position().y());
        // The button and positions are copied now, because the event no longer exists when the
        // queued function runs.
        const Qt::MouseButton button = e->button();
        const QPoint at = WorkSpace->ToPage(e->position().toPoint());
        const QPoint global = e->globalPosition().toPoint();
        QTimer::singleShot(0, this, [this, button, at, global] {
            if (button == Qt::RightButton) {
                // A right click on a selected cell opens the grid popup. Elsewhere the object
                // popup opens if something is selected or the page is a dialog; otherwise there is
                // none.
                if (WorkSpace->IsSelected(WorkSpace->CellAt(at))) {
                    GridCopyCmd->setEnabled(WorkSpace->CanCopy());
                    GridCutCmd->setEnabled(WorkSpace->CanCopy());
                    GridPasteCmd->setEnabled(WorkSpace->CanPaste());
                    GridPopup->popup(global);
                } else if (!WorkSpace->NothingSelected(false) || PageType == ptDialog) {
                    Popup1->popup(global);
                }
            }
            // Selected objects and the object clipboard count too, so that
            // a dialog page keeps its object cut, copy and paste.
            const bool objects = !WorkSpace->NothingSelected(false);
            CutBtn->setEnabled(WorkSpace->CanCopy() || objects);
            CopyBtn->setEnabled(WorkSpace->CanCopy() || objects);
            PasteCmd->setEnabled(WorkSpace->CanPaste() || !ObjectClipboard().empty());
            ClearBtn->setEnabled(WorkSpace->HasSelection());
        });
    };
}

// The last selected cell is the one the text box shows and writes, or null without a selection.
TQelReportCell* TQelDesignForm::CurrentCell() const
{
    return WorkSpace->Selection.isEmpty() ? nullptr : WorkSpace->Selection.last();
}

// Text still pending for the previous cell is written first, while LastCell points to it; only
// then does the bar take over the current cell. Without a current cell the bar stays as it was.
void TQelDesignForm::FillTextBar()
{
    // onPage has to come first: LastCell may have left the page, and the later test reads its
    // text.
    if (onPage(WorkSpace->Page(), LastCell) && CellTextBox->hasFocus() && CellTextPending &&
        CellTextBox->text() != LastCell->GetText()) {
        writeCellText(*this, LastCell, CellTextBox->text());
        CellTextPending = false;
    }
    TQelReportCell* cell = CurrentCell();
    if (!cell) return;
    LastCell = cell;
    // Set after the last early return and cleared at the end, so that the commands cannot stay
    // blocked.
    FillingTextBar = true;
    // Both indexes count from 0 and are shown from 1: row 0, cell 2 reads "第1行第3格".
    CellPosLabel->setText(u"第"_s + QString::number(cell->RowIndex() + 1) + u"行第"_s +
                          QString::number(cell->CellIndex + 1) + u"格"_s);
    // setText also clears the box's modified mark, by which CommitCellText knows an untouched box.
    CellTextBox->setText(cell->GetText());
    CellTextPending = false;
    if (QLineEdit* zoom = ZoomBox->lineEdit()) zoom->deselect();

    LeftBorderBtn->setChecked(cell->Borders.at(sdLeft).Style != lsNone);
    RightBorderBtn->setChecked(cell->Borders.at(sdRight).Style != lsNone);
    TopBorderBtn->setChecked(cell->Borders.at(sdTop).Style != lsNone);
    BottomBorderBtn->setChecked(cell->Borders.at(sdBottom).Style != lsNone);
    showText(FontNameBox, cell->LogFont.FaceName);
    // Size and style come from the first selected cell, the one whose font fontStep changes and
    // spreads.
    const TQelLogFont& font = WorkSpace->Selection.first()->LogFont;
    showText(FontSizeBox, QString::number(font.Size()));
    BoldBtn->setChecked(font.Weight >= 700);
    ItalicBtn->setChecked(font.Italic != 0);
    UnderlineBtn->setChecked(font.Underline != 0);
    // Values above 2 show as the third button, which keeps the index inside the array.
    HAlignBtns[std::min<size_t>(cell->HAlign, 2)]->setChecked(true);
    VAlignBtns[std::min<size_t>(cell->VAlign, 2)]->setChecked(true);
    AutoFontBtn->setChecked(cell->TextMode == 1);
    FillColorBtn->SetColor(cell->FillColor);
    FontColorBtn->SetColor(cell->TextColor);

    CutBtn->setEnabled(WorkSpace->CanCopy());
    CopyBtn->setEnabled(WorkSpace->CanCopy());
    PasteCmd->setEnabled(WorkSpace->CanPaste());
    ClearBtn->setEnabled(WorkSpace->HasSelection());
    FillingTextBar = false;
}

void TQelDesignForm::CommitCellText()
{
    TQelReportCell* cell = CurrentCell();
    if (!cell) return;
    // An untouched box leaves the cell as it is (its text may be older).
    if (CellTextBox->isModified() || CellTextPending) writeCellText(*this, cell, CellTextBox->text());
    // With both marks cleared, another commit without typing in between only repaints the cell.
    CellTextBox->setModified(false);
    CellTextPending = false;
    cell->InvalidateCell();
}

void TQelDesignForm::RefreshSelectionViews()
{
    FillInspector();
    Inspector->UpdateRows();
    TQelReportCell* cell = CurrentCell();
    if (cell) {
        // A formula still being typed for this cell stays in the box.
        if (cell != LastCell || !CellTextPending) FillTextBar();
        return;
    }
    // Forgetting the cell keeps a later FillTextBar from writing the box's text into it.
    LastCell = nullptr;
    FillingTextBar = true;
    CellPosLabel->clear();
    CellTextBox->clear();
    CellTextPending = false;
    FillingTextBar = false;
}

// Selects cells again by position, as pointers would not survive a reload that replaces the cells.
// x is the cell and y the row. Places the page no longer has are skipped: (2, 5) on a page of 4
// rows selects nothing. The exchange empties the list, so it serves once.
void TQelDesignForm::RestoreCellSelection()
{
    const QList<QPoint> places = std::exchange(m_reloadSelection, {});
    const QList<TQelReportLine*>& rows = WorkSpace->Page()->Rows;
    for (const QPoint& at : places)
        if (at.y() >= 0 && at.y() < rows.size() && at.x() >= 0 && at.x() < rows.at(at.y())->Cells.size())
            WorkSpace->SelectCell(rows.at(at.y())->Cells.at(at.x()));
}

// Objects and cells have separate clipboards. The general paste commands need either one, the
// object and grid popups only their own.
void TQelDesignForm::UpdatePasteCommands()
{
    const bool objects = !ObjectClipboard().empty();
    const bool cells = WorkSpace->CanPaste();
    PasteCmd->setEnabled(objects || cells);
    PasteMenuCmd->setEnabled(objects || cells);
    ObjPasteCmd->setEnabled(objects);
    GridPasteCmd->setEnabled(cells);
}

void TQelDesignForm::UpdateToolBars()
{
    ToolBarsUpdating = true;
    UpdatePasteCommands();
    // Several objects need not share a font or alignment, so the bar shows none of them as
    // current.
    if (SelectedObjectCount >= 2) {
        for (QAction* a : {BoldBtn, ItalicBtn, UnderlineBtn, VAlignBtns[0], VAlignBtns[1], VAlignBtns[2]})
            a->setChecked(false);
        FontNameBox->setEditText(QString());
        FontSizeBox->setEditText(QString());
    }
    RefreshStatus();
    // No control of a bar keeps the keys: they go to the surface, or stay in
    // its in-place editor.
    if (!WorkSpace->isAncestorOf(QApplication::focusWidget())) WorkSpace->setFocus();
    ToolBarsUpdating = false;
}
