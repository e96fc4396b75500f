// The designer window's keys and the commands on free objects.

#include "designer/qeldesignform.h"

#include "designer/qeleditoptions.h"
#include "designer/qelinspform.h"
#include "designer/qelworkspace.h"
#include "report/model/qelcell.h"
#include "report/model/qelfont.h"
#include "report/model/qelobject.h"
#include "report/output/qelflat.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <functional>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Sees the key presses of the window's controls before they do. A press
// that is let through is delivered from here, so that its way up the parent
// chain does not come back through the window's handlers.
class KeyPreviewFilter : public QObject {
public:
    // The filter sits on the application object because a filter on the window would not see
    // presses sent to its child controls. The window is its parent, so the filter goes when the
    // window does.
    explicit KeyPreviewFilter(TQelDesignForm* form) : QObject(form), m_form(form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || m_inside || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        // Controls in other top-level windows, such as dialogs, keep their keys to themselves.
        if (w->window() != m_form) return false;
        // The rollback puts m_inside back to false on leaving the scope, also when a handler
        // throws.
        const QScopedValueRollback inside(m_inside, true);
        auto* key = static_cast<QKeyEvent*>(e);
        if (!m_form->PreviewKey(w, key)) qApp->notify(w, e);
        // Qt offers a key press that is still ignored to the parent widget, even after a filter
        // has returned true. Accepting it here ends the outer delivery, since the inner one has
        // already gone up the parents.
        e->accept();
        return true;
    }

private:
    TQelDesignForm* m_form;
    bool m_inside = false;
};

// A null widget, as when nothing has the focus, is within no box. The inner line edit of an
// editable combo box counts as part of it.
bool within(const QWidget* box, const QWidget* w)
{
    return w && (w == box || box->isAncestorOf(w));
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The character a key press types; none for keys that type nothing.
QChar typedChar(const QKeyEvent* e)
{
    // Delete can carry the control character 0x7F as its text, so it is ruled out by its key code.
    if (e->text().isEmpty() || e->key() == Qt::Key_Delete) return {};
    return e->text().at(0);
}

constexpr char16_t kEnter = u'\r';
constexpr char16_t kEsc = 0x1B;

struct Bounds {
    int l, t, r, b;
};

// The right and bottom edges are exclusive: an object at left 10 with width 20 has r = 30, and a
// neighbour with l = 30 touches it without overlapping.
Bounds boundsOf(const TQelView* v)
{
    const int l = v->GetLeft(), t = v->GetTop();
    return {l, t, l + v->GetWidth(), t + v->GetHeight()};
}

} // namespace

void TQelDesignForm::ConnectKeyCommands()
{
    new KeyPreviewFilter(this);
    PageFormKeys = [this](QKeyEvent* e) { return PageFormKeyDown(e); };

    // The object popup: its nine items of the command table; the selected
    // objects may add more.
    connect(Popup1, &QMenu::aboutToShow, this, &TQelDesignForm::PreparePopup1);

    // Palette buttons: an insertion begins when an up button is pressed.
    for (QAbstractButton* b : ObjectsGroup->buttons()) {
        if (b == SelectBtn) continue;
        connect(b, &QAbstractButton::pressed, this, [this, b] {
            // A checkable button changes its state on release, so during pressed isChecked still
            // tells the state before the click. A button that was up gives the cross cursor, one
            // that was already down the default cursor.
            WorkSpace->SetDesignCursor(b->isChecked() ? TQelCursor::Default : TQelCursor::Cross);
        });
    }
}

// ---- Keys

bool TQelDesignForm::PreviewKey(QWidget* receiver, QKeyEvent* e)
{
    // The keypad flag is dropped here and keypad Enter becomes Return below, so that the handlers
    // need to test one form of each key.
    const Qt::KeyboardModifiers shift =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int key = e->key() == Qt::Key_Enter ? int(Qt::Key_Return) : e->key();
    const bool inZoom = within(ZoomBox, receiver);
    KeyDown(key, shift);
    // Called with the zoom box as sender, GridKeyDown clears the key whatever it is. Together with
    // ZoomKeyPress clearing the character, this stops presses in the zoom box from reaching the
    // combo, so arrows do not change the zoom.
    if (key && inZoom) GridKeyDown(ZoomBox, key, shift);
    QChar ch = typedChar(e);
    const bool typed = !ch.isNull();
    if (typed) KeyPress(ch);
    if (!ch.isNull() && inZoom) ZoomKeyPress(ch);
    // Key and character are judged apart. With an object selected, typing "a" into the cell text
    // box has its key cleared by GridKeyDown, yet the letter must arrive, so the result is false.
    // Delete types no character, and Ctrl or Alt combinations are no text, so those stop here.
    if (!key) {
        // A swallowed key still types its character into its control.
        return !(typed && !ch.isNull() && ch.isPrint() && !(shift & (Qt::ControlModifier | Qt::AltModifier)));
    }
    // The reverse case: the key was left alone but its character was used up, so the press as a
    // whole goes no further.
    if (typed && ch.isNull()) return true;
    // The surface and what holds it have no keys of their own: the scroll
    // box must not scroll on arrows, nor the window close on Esc.
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    // Tab and Backtab are let through so that they can still move the focus.
    return !tab &&
        (receiver == WorkSpace || receiver == ScrollBox || receiver == ScrollBox->viewport() || receiver == this);
}

// The tests run one after another without returning. A branch that has dealt with the key sets it
// to 0, which keeps the later tests from matching it too, so their order matters. Keys left
// standing reach GridKeyDown at the end, which clears them while free objects are selected.
void TQelDesignForm::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool ctrl = shift & Qt::ControlModifier;
    const bool alt = shift & Qt::AltModifier;
    const bool withShift = shift & Qt::ShiftModifier;
    const QWidget* active = QApplication::focusWidget();
    const bool inSizeBox = within(FontSizeBox, active);

    // Esc goes back to the select tool and drops the object selection, but not while ButtonDown is
    // set. The leave and move events are sent synchronously, so the surface has handled them
    // before the selection changes. The key is not cleared, so that GridKeyDown can still end a
    // cell edit with it.
    if (key == Qt::Key_Escape && !WorkSpace->ButtonDown) {
        SelectBtn->setChecked(true);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(WorkSpace, &leave);
        QMouseEvent move(QEvent::MouseMove, QPointF(0, 0), WorkSpace->mapToGlobal(QPointF(0, 0)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(WorkSpace, &move);
        UnselectAllObjects(*this);
        RepaintObjects();
        UpdateToolBars();
    }
    if (key == Qt::Key_F11) Inspector->ShowInspector();
    if (key == Qt::Key_Return && (inSizeBox || within(ZoomBox, active))) {
        // Cleared before the call, so that the same Return does not also open the selected object
        // for editing further down. For the zoom box ApplyToolBarToObjects has no change to make
        // and just returns the focus to the surface.
        key = 0;
        ApplyToolBarToObjects(inSizeBox ? static_cast<QObject*>(FontSizeBox) : ZoomBox);
    }
    // Only the bare key opens the field list; Ctrl+Insert and Shift+Insert are left for copy and
    // paste below.
    if (key == Qt::Key_Insert && !(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
        PageType == ptReport) {
        ShowFieldList(true);
        key = 0;
    }
    // In the font size box Delete edits the number, so there it must not reach the objects.
    if (key == Qt::Key_Delete && SelectedObjectCount > 0 && !inSizeBox) {
        DeleteObjects();
        key = 0;
    }
    if (key == Qt::Key_Return && SelectedObjectCount == 1) {
        if (ctrl)
            EditMemo(nullptr);
        else
            EditSelected();
    }
    if (ctrl && SelectedObjectCount > 0 && (key == Qt::Key_F || key == Qt::Key_D)) {
        (key == Qt::Key_F ? FrameBordersBtn : NoBordersBtn)->trigger();
        key = 0;
    } else if (ctrl && key == Qt::Key_G) {
        QelEditorOptions().ShowGrid = !QelEditorOptions().ShowGrid;
        WorkSpace->update();
        key = 0;
    }
    if (ctrl && SelectedObjectCount == 1 && (key == Qt::Key_B || key == Qt::Key_I || key == Qt::Key_U)) {
        QAction* button = key == Qt::Key_B ? BoldBtn : key == Qt::Key_I ? ItalicBtn : UnderlineBtn;
        // setChecked does not emit triggered as a click would, so the new state is applied by an
        // explicit call.
        button->setChecked(!button->isChecked());
        ApplyToolBarToObjects(button);
    }
    // The copy test comes first, so with Ctrl and Shift both held and objects selected Insert
    // copies.
    if (key == Qt::Key_Insert && ctrl && SelectedObjectCount > 0)
        CopyBtn->trigger();
    else if (key == Qt::Key_Insert && withShift && !ObjectClipboard().empty())
        PasteCmd->trigger();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        QScrollBar* bar = ScrollBox->verticalScrollBar();
        // The scroll bar limits the value to its own range, so no check is needed at either end of
        // the page.
        bar->setValue(bar->value() + (key == Qt::Key_PageUp ? -200 : 200));
        key = 0;
    }
    // Ctrl moves by one unit, Shift resizes by one, a plain arrow selects the nearest object and
    // Alt+arrow pushes the selected one up against it. Ctrl is tested before Shift and both before
    // Alt. The last two need exactly one selected object.
    if (isArrow(key) && SelectedObjectCount > 0) {
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        if (ctrl) {
            MoveObjects(dx, dy, false);
        } else if (withShift) {
            MoveObjects(dx, dy, true);
        } else if (SelectedObjectCount == 1) {
            if (TQelView* next = NearestObject(key)) {
                if (!alt) {
                    // The marks are taken off while the old object is still selected and drawn
                    // again once the new one is; the order must hold, as the marks depend on the
                    // selection.
                    WorkSpace->DrawSelectionMarks(1, false);
                    UnselectAllObjects(*this);
                    next->Selected = true;
                    SelectedObjectCount = 1;
                    WorkSpace->DrawSelectionMarks(1, true);
                } else {
                    const QList<TQelView*> selected = selectedObjects();
                    TQelView* s = selected.isEmpty() ? nullptr : selected.first();
                    // Bit 0x20 pins an object in place, here as in MoveObjects.
                    if (s && !(s->Restrictions & 0x20)) {
                        const Bounds a = boundsOf(s), n = boundsOf(next);
                        int left = a.l, top = a.t;
                        // The object moves along the arrow's axis until its edge meets the
                        // neighbour's. One from 10 to 30 with the neighbour starting at 50 gets
                        // left = 50 - 20 = 30 on Alt+Right, so it ends at 50. If the two overlap
                        // on that axis, or the neighbour was reached by wrapping round, no case
                        // matches and the position stays.
                        if (a.r <= n.l && key == Qt::Key_Right)
                            left = n.l - (a.r - a.l);
                        else if (a.b < n.t && key == Qt::Key_Down)
                            top = n.t - (a.b - a.t);
                        else if (n.r <= a.l && key == Qt::Key_Left)
                            left = n.r;
                        else if (n.b <= a.t && key == Qt::Key_Up)
                            top = n.b;
                        // An object that already touches its neighbour has not moved, so no undo
                        // step is made for it.
                        if (left != a.l || top != a.t) {
                            BuildSelectionRegion();
                            SaveUndo(ukChanged);
                            // The handles go with the object.
                            WorkSpace->DrawSelectionMarks(1, false);
                            s->SetLeft(left);
                            s->SetTop(top);
                            WorkSpace->DrawSelectionMarks(1, true);
                        }
                    }
                    RepaintObjects();
                }
                UpdateToolBars();
            }
        }
    }
    // Arrows that acted on objects were not cleared above. GridKeyDown does it, so they do not
    // also go on to the focused control.
    GridKeyDown(nullptr, key, shift);
}

void TQelDesignForm::GridKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift)
{
    // These presses are not for the grid. Clearing the key also marks it as swallowed for
    // PreviewKey and PageFormKeyDown.
    if (sender == ZoomBox || PageType == ptDialog || SelectedObjectCount > 0) {
        key = 0;
        return;
    }
    // Typing in the cell text box keeps its own Enter, Space and Shift+arrows.
    const bool inTextBox = CellTextBox->hasFocus();
    // With Shift held the grid only resizes. KeyResizeGrid ignores keys other than arrows, so
    // Shift+Return and Shift+Space do not open the cell editor.
    if (shift & Qt::ShiftModifier) {
        if (!inTextBox) KeyResizeGrid(key);
        return;
    }
    if (PageType != ptReport) return;
    switch (key) {
    case Qt::Key_Return:
        // Enter ends an in-place edit, keeping its text, with the cell selected.
        if (WorkSpace->Editor()) {
            WorkSpace->EndEditAndSelect();
            WorkSpace->setFocus();
            key = 0;
            return;
        }
        [[fallthrough]];
    case Qt::Key_Space:
        // Reached by Space, and by Return when no in-place editor is open. The key is not cleared,
        // so Space typed in the cell text box still gets there.
        if (!inTextBox) WorkSpace->EditSelection();
        return;
    case Qt::Key_Escape:
        WorkSpace->EndEditAndSelect();
        key = 0;
        return;
    case Qt::Key_F2:
        CellTextBox->setFocus();
        return;
    default:
        break;
    }
    if (!isArrow(key) || inTextBox || WorkSpace->Editor() || !WorkSpace->HasSelection()) return;
    // With several cells selected the walk starts from the first one and ends with a single cell.
    TQelReportCell* cell = WorkSpace->Selection.first();
    TQelReportLine* line = cell->Line;
    const QList<TQelReportLine*>& rows = Page->Rows;
    // A cell without a line, or whose line is not on this page, gives -1, and the selection is
    // left as it is.
    const int r = line ? int(rows.indexOf(line)) : -1;
    if (r < 0) return;
    const int c = int(line->Cells.indexOf(cell));
    TQelReportCell* to = nullptr;
    // Right runs on from the end of a row to the first cell of the next, and Left back to the last
    // cell of the row before. An empty row is not skipped; it gives no target.
    if (key == Qt::Key_Right) {
        if (c + 1 < line->Cells.size())
            to = line->Cells.at(c + 1);
        else if (r + 1 < rows.size() && !rows.at(r + 1)->Cells.isEmpty())
            to = rows.at(r + 1)->Cells.first();
    } else if (key == Qt::Key_Left) {
        if (c > 0)
            to = line->Cells.at(c - 1);
        else if (r > 0 && !rows.at(r - 1)->Cells.isEmpty())
            to = rows.at(r - 1)->Cells.last();
    } else {
        const int other = key == Qt::Key_Up ? r - 1 : r + 1;
        if (other >= 0 && other < rows.size())
            for (TQelReportCell* x : std::as_const(rows.at(other)->Cells))
                if (x->CellLeft >= cell->CellLeft || x->CellLeft + x->CellWidth >= cell->CellLeft + cell->CellWidth) {
                    to = x;
                    break;
                }
    }
    // The old selection goes even when there was no target, so at the edge of the grid nothing
    // stays selected.
    WorkSpace->ClearSelection();
    if (to) WorkSpace->SelectCell(to);
}

void TQelDesignForm::KeyPress(QChar& key)
{
    if (key == kEsc && WorkSpace->EditCell) {
        // The cell is remembered first, because EditCell need not outlive the end of the edit.
        TQelReportCell* cell = WorkSpace->EditCell;
        WorkSpace->EndCellEdit();
        WorkSpace->SelectCell(cell);
        key = QChar();
        return;
    }
    // Typed text counts as a change at once, before it is written to the cell. Enter and Esc end
    // an edit and add no text.
    if (key != kEnter && key != kEsc && (WorkSpace->EditCell || CellTextBox->hasFocus())) SetModified(true);
}

void TQelDesignForm::ZoomKeyPress(QChar& key)
{
    if (key == kEnter) {
        if (!CellTextBox->hasFocus()) {
            // The press is replayed as if the surface had received it. It carries no text, so
            // PreviewKey finds no character in it, and as its receiver is not the zoom box it
            // cannot come back here.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            PreviewKey(WorkSpace, &enter);
        }
    } else {
        // Typing goes to the cell text box: the zoom changes only by choosing.
        CellTextBox->setFocus();
        CellTextBox->end(false);
        CellTextBox->insert(QString(key));
    }
    key = QChar();
}

// The shortcuts are rewritten into the forms KeyDown knows. Ctrl+C keeps its Ctrl and becomes
// Ctrl+Insert, which copies. Ctrl+V becomes Insert with Shift alone; had Ctrl stayed, the copy
// test in KeyDown would take it first.
bool TQelDesignForm::PageFormKeyDown(QKeyEvent* e)
{
    Qt::KeyboardModifiers shift = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int key = e->key() == Qt::Key_Enter ? int(Qt::Key_Return) : e->key();
    if (shift & Qt::ControlModifier) {
        if (key == Qt::Key_C) {
            key = Qt::Key_Insert;
        } else if (key == Qt::Key_X) {
            key = Qt::Key_Delete;
            shift = Qt::ShiftModifier;
        } else if (key == Qt::Key_V) {
            key = Qt::Key_Insert;
            shift = Qt::ShiftModifier;
        } else if (key == Qt::Key_A) {
            SelectAllObjects();
        }
    }
    KeyDown(key, shift);
    // On a dialog page GridKeyDown clears whatever key is left, so there the result is true for
    // each press.
    return key == 0;
}

// ---- Free objects

void TQelDesignForm::MoveObjects(int dx, int dy, bool resize)
{
    const QList<TQelView*> selected = selectedObjects();
    // When resizing, an object with bit 0x10 keeps its size and is moved instead.
    const auto moves = [resize](const TQelView* v) { return !resize || (v->Restrictions & 0x10); };
    // If nothing is selected, or everything selected would be moved but is pinned by bit 0x20, the
    // call ends before an undo step is made.
    const bool changes = std::any_of(selected.begin(), selected.end(), [&](const TQelView* v) {
        return !moves(v) || !(v->Restrictions & 0x20);
    });
    if (!changes) return;
    SaveUndo(ukChanged);
    BuildSelectionRegion();
    // A copy is kept because SelectionRegion is built anew after the move. Both regions are
    // redrawn, so that the place the objects left is repainted as well.
    const QRegion before = SelectionRegion;
    WorkSpace->DrawSelectionMarks(1, false);
    for (TQelView* v : selected) {
        if (moves(v)) {
            if (v->Restrictions & 0x20) continue;
            v->SetLeft(v->GetLeft() + dx);
            v->SetTop(v->GetTop() + dy);
        } else {
            v->SetWidth(v->GetWidth() + dx);
            v->SetHeight(v->GetHeight() + dy);
        }
    }
    RefreshStatus();
    WorkSpace->ComputeSelectionBounds();
    BuildSelectionRegion();
    WorkSpace->RedrawObjects(before + SelectionRegion);
    WorkSpace->DrawSelectionMarks(1, true);
}

TQelView* TQelDesignForm::NearestObject(int key) const
{
    const QList<TQelView*> selected = selectedObjects();
    // Outside the single-selection case there is no one starting point to measure from.
    if (selected.size() != 1 || !isArrow(key)) return nullptr;
    const Bounds s = boundsOf(selected.first());
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    // The gap across the move: from the object's near edge to the selected
    // object's span, 0 when it spans it.
    const auto gap = [](int lo, int hi, int oLo, int oHi) {
        // For a selected span of 100 to 150, an object from 20 to 80 gives 20, one from 170 to 190
        // gives 20, one from 120 to 140 gives 20 and one from 80 to 160 gives 0.
        if (oHi < lo) return lo - oHi;
        if (oLo > hi) return oLo - hi;
        if (oLo > lo) return oLo - lo;
        if (oLo <= lo && oHi >= hi) return 0;
        return oLo - lo;
    };
    TQelView* best = nullptr;
    // The score is the gap across the move plus the distance along it, and the lowest wins; on a
    // tie the earlier object in the list stays. A score of 10000 or more is never taken.
    int bestScore = 10000;
    for (TQelView* v : std::as_const(Page->Objects)) {
        if (v->Selected) continue;
        const Bounds o = boundsOf(v);
        int score = 0;
        if (horizontal) {
            int g = gap(s.t, s.b, o.t, o.b);
            if (key == Qt::Key_Right) {
                // This is what makes the search wrap round. With the selected object at left 100,
                // objects behind it at 60 and 20 score 10000 - 40 = 9960 and 10000 - 80 = 9920, so
                // the farthest one wins, but only if nothing ahead scores lower. An object with
                // the same left edge scores 10000 and is passed over. The other three directions
                // work alike.
                if (o.l <= s.l) g = 10000;
                score = g + (o.l >= s.r ? o.l - s.r : o.l - s.l);
            } else {
                if (o.r >= s.r) g = 10000;
                score = g + (o.r <= s.l ? s.l - o.r : s.r - o.r);
            }
        } else {
            int g = gap(s.l, s.r, o.l, o.r);
            if (key == Qt::Key_Down) {
                if (o.t <= s.t) g = 10000;
                score = g + (o.t >= s.b ? o.t - s.b : o.t - s.t);
            } else {
                if (o.b >= s.b) g = 10000;
                score = g + (o.b <= s.t ? s.t - o.b : s.b - o.b);
            }
        }
        if (score < bestScore) {
            bestScore = score;
            best = v;
        }
    }
    return best;
}

void TQelDesignForm::BringToFront()
{
    if (!Page) return;
    QList<TQelView*>& objects = Page->Objects;
    const int selected = int(selectedObjects().size());
    const int count = int(objects.size());
    // With none or all of the objects selected the order could not change.
    if (selected == 0 || selected == count) return;
    // The selected objects go behind the others, keeping their order (also
    // when neighbours are selected).
    const QList<TQelView*> before = objects;
    // The partition has to be stable: A, B, C, D with B and D selected becomes A, C, B, D.
    std::stable_partition(objects.begin(), objects.end(), [](const TQelView* v) { return !v->Selected; });
    // Objects that were already last in the list leave the order as it was, and the document is
    // not marked as modified.
    if (objects != before) SetModified(true);
    RepaintObjects();
}

void TQelDesignForm::DeleteObjects()
{
    if (!Page) return;
    // Objects that may not be deleted leave the selection first, so the
    // undo step holds only what goes.
    for (TQelView* v : std::as_const(Page->Objects))
        if (v->Selected && (v->Restrictions & 0x40)) v->Selected = false;
    // The flags were cleared directly above, which leaves SelectedObjectCount behind;
    // UnselectAllObjects brings the two back in line.
    if (selectedObjects().isEmpty()) {
        UnselectAllObjects(*this);
        RepaintObjects();
        return;
    }
    // The region must be built while the objects still exist, as it is needed for the redraw after
    // they are gone. The undo step is likewise taken before the deletion.
    BuildSelectionRegion();
    SaveUndo(ukDeleted);
    WorkSpace->DrawSelectionMarks(1, false);
    DeleteSelectedObjects();
    UnselectAllObjects(*this);
    UpdatePasteCommands();
    RefreshStatus();
    WorkSpace->RedrawObjects(SelectionRegion);
    WorkSpace->DrawSelectionMarks(1, true);
}

void TQelDesignForm::SelectAllObjects()
{
    if (!Page) return;
    WorkSpace->DrawSelectionMarks(1, false);
    for (TQelView* v : std::as_const(Page->Objects))
        v->Selected = true;
    // The count is kept beside the Selected flags and must be set with them, since KeyDown and
    // GridKeyDown test the count and not the flags.
    SelectedObjectCount = int(Page->Objects.size());
    WorkSpace->ComputeSelectionBounds();
    WorkSpace->DrawSelectionMarks(1, true);
    UpdateToolBars();
}

void TQelDesignForm::PasteObjects()
{
    auto& clipboard = ObjectClipboard();
    if (!Page || clipboard.empty()) return;
    UnselectAllObjects(*this);
    // The first pass makes each object just to find the group's top-left corner and frees it
    // again; the second pass makes the ones that are kept. Entries that yield no object are passed
    // over in both.
    int minLeft = 32767, minTop = 32767;
    for (const auto& entry : clipboard)
        if (std::unique_ptr<TQelView> obj = ObjectFromClipboard(*entry)) {
            minLeft = std::min(minLeft, obj->GetLeft());
            minTop = std::min(minTop, obj->GetTop());
        }
    // The group lands at the top-left of the visible part of the page, on the grid.
    const TQelEditorOptions& options = QelEditorOptions();
    // At least 1, so that a grid size of 0 does not divide by zero below.
    const int gx = std::max(1, options.GridSizeX), gy = std::max(1, options.GridSizeY);
    const int sx = WorkSpace->x(), sy = WorkSpace->y();
    // The surface has a negative position once it is scrolled. At x = -130 with a grid of 8, 130 /
    // 8 * 8 gives 128, the last grid line at or before the visible edge.
    const int offsetX = sx >= 0 ? 0 : -sx / gx * gx;
    const int offsetY = sy >= 0 ? 0 : -sy / gy * gy;
    for (const auto& entry : clipboard) {
        std::unique_ptr<TQelView> obj = ObjectFromClipboard(*entry);
        if (!obj) continue;
        if (auto* cell = dynamic_cast<TQelReportCell*>(obj.get())) cell->SetPage(Page);
        if (Report && Report->FindObject(obj->Name)) SetUniqueName(*obj);
        obj->SetPropValue(u"Name"_s, obj->Name);
        // Subtracting the group's corner keeps the distances inside it. With minLeft 40 and
        // offsetX 128, an object at 60 lands at 148 and the leftmost one at 128.
        obj->SetLeft(obj->GetLeft() + offsetX - minLeft);
        obj->SetTop(obj->GetTop() + offsetY - minTop);
        obj->Selected = true;
        ++SelectedObjectCount;
        // The page's list takes over the object; release keeps the local pointer from deleting it.
        Page->Objects.append(obj.release());
    }
    UpdateToolBars();
    WorkSpace->ComputeSelectionBounds();
    RepaintObjects();
    // Unlike changes and deletions, an insertion is recorded afterwards, when the new objects are
    // on the page and selected.
    SaveUndo(ukInserted);
}

void TQelDesignForm::KeyResizeGrid(int key)
{
    const QList<TQelReportCell*> cells = WorkSpace->Selection;
    if (cells.isEmpty() || !isArrow(key)) return;
    RecordUndo(u"改变单元格大小"_s, true);
    int sum = 0;
    for (const TQelReportCell* cell : cells)
        sum += cell->RowIndex();
    // Cells that share a row have that row's index as their average: three in row 2 give 6 / 3 =
    // 2. A single cell does not count as a row selection.
    const bool oneRow = cells.size() > 1 && sum / int(cells.size()) == cells.last()->RowIndex();
    for (TQelReportCell* cell : cells) {
        TQelReportLine* line = cell->Line;
        if (!line) continue;
        if (key == Qt::Key_Right || key == Qt::Key_Left) {
            const int width = cell->CellWidth + (key == Qt::Key_Right ? 1 : -1);
            if (oneRow) {
                cell->CellWidth = width;
                line->UpdateLine();
            } else {
                cell->SetCellWidth(width);
            }
            line->InvalidateLine();
        } else {
            line->SetHeight(line->GetHeight() + (key == Qt::Key_Down ? 1 : -1));
            // A change of height shifts the rows beneath, so the update runs from this row to the
            // last.
            Page->UpdateLines(cell->RowIndex(), int(Page->Rows.size()) - 1);
        }
    }
    WorkSpace->UpdateLayout();
    WorkSpace->update();
    SetModified(true);
}

void TQelDesignForm::ApplyToolBarToObjects(QObject* control)
{
    // While the bars are being filled from the selection, their changes must not be written back
    // to it.
    if (ToolBarsUpdating) return;
    // What the control sets, on the selected cells and on new objects.
    std::function<void(TQelLogFont&)> change;
    if (control == FontSizeBox) {
        bool ok = false;
        const int size = FontSizeBox->currentText().trimmed().toInt(&ok);
        // Text that is no number, or a size of 0 or less, leaves change empty: no cell is touched
        // and the default for new objects stays.
        if (ok && size > 0) {
            NewObjectFontSize = size;
            change = [size](TQelLogFont& f) { f.SetSize(size); };
        }
    } else if (control == BoldBtn || control == ItalicBtn || control == UnderlineBtn) {
        auto* button = static_cast<QAction*>(control);
        const int bit = control == BoldBtn ? 1 : control == ItalicBtn ? 2 : 4;
        const bool on = button->isChecked();
        // The style is a set of bits: 1 bold, 2 italic, 4 underline. Bold alone is 1; turning
        // italic on gives 3, and turning bold off then leaves 2.
        NewObjectFontStyle = on ? NewObjectFontStyle | bit : NewObjectFontStyle & ~bit;
        change = [bit, on](TQelLogFont& f) {
            if (bit == 1)
                f.Weight = on ? 700 : 400;
            else if (bit == 2)
                f.Italic = on ? 1 : 0;
            else
                f.Underline = on ? 1 : 0;
        };
    }
    QList<TQelReportCell*> cells;
    if (change)
        for (TQelView* v : selectedObjects())
            if (auto* cell = dynamic_cast<TQelReportCell*>(v); cell && !(cell->Restrictions & 8)) cells.append(cell);
    if (!cells.isEmpty()) {
        SaveUndo(ukChanged);
        WorkSpace->DrawSelectionMarks(1, false);
        BuildSelectionRegion();
        for (TQelReportCell* cell : std::as_const(cells)) {
            // Each cell starts from its own font, so cells that differ in face or size keep those
            // differences and take over just the one attribute.
            TQelLogFont font = cell->LogFont;
            change(font);
            cell->SetLogFont(font);
        }
        WorkSpace->RedrawObjects(SelectionRegion);
        WorkSpace->DrawSelectionMarks(1, true);
        FillInspector();
        Inspector->UpdateRows();
    }
    WorkSpace->setFocus();
}

void TQelDesignForm::EditSelected()
{
    if (!Page) return;
    if (selectedObjects().isEmpty()) {
        Page->EditPageScript();
    } else {
        // At least one object is selected here, so there is an index to find.
        const int index = LastSelectedIndex(*this);
        TQelView* v = Page->Objects.at(index);
        // Bit 4 bars an object from being edited.
        if (!(v->Restrictions & 4)) {
            WorkSpace->DrawSelectionMarks(1, false);
            v->Edit();
            // The region is read after Edit, because editing may have changed the object's extent.
            const TQelRect r = v->GetRegion(true);
            WorkSpace->RedrawObjects(QRect(r.Left, r.Top, r.width(), r.height()));
            WorkSpace->DrawSelectionMarks(1, true);
        }
    }
    RefreshStatus();
    WorkSpace->setFocus();
    SetModified(true);
}

void TQelDesignForm::PreparePopup1()
{
    const QList<QAction*> items = Popup1->actions();
    // The items after the fixed nine come from an earlier showing. The list is a copy, so removing
    // actions does not shift the indexes. Only actions the menu owns are deleted; the others
    // belong elsewhere and are merely taken out.
    for (qsizetype i = 9; i < items.size(); ++i) {
        Popup1->removeAction(items.at(i));
        if (items.at(i)->parent() == Popup1) delete items.at(i);
    }
    UpdatePasteCommands();
    const QList<TQelView*> selected = selectedObjects();
    if (selected.isEmpty()) return;
    TQelView* last = Page->Objects.at(LastSelectedIndex(*this));
    const auto isCell = [](const TQelView* v) { return dynamic_cast<const TQelReportCell*>(v) != nullptr; };
    // Cells go only with cells. Other objects must share the KindCode, and for code 10 the class
    // name as well, since that code alone does not settle the kind.
    const bool oneKind = std::all_of(selected.begin(), selected.end(), [&](const TQelView* v) {
        if (isCell(last)) return isCell(v);
        if (last->KindCode != 10) return !isCell(v) && v->KindCode == last->KindCode;
        return v->KindCode == 10 && v->ClassName() == last->ClassName();
    });
    // The last object adds its items on behalf of the whole selection, which is why the kinds must
    // match; a mixed selection gets the fixed items alone.
    if (selected.size() == 1 || oneKind) last->DefinePopupMenu(Popup1);
}
