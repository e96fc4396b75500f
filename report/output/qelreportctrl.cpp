// The grid control.
#include "qelreportctrl.h"

#include "qeledit.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qelfont.h"
#include "report/model/qellayout.h"
#include "report/model/qelprint.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Shows a report page on a widget and turns mouse and key input into cell selection, border drags
// and in-place text editing. Points from the mouse pass through ToPage into page pixels, then
// CellAt finds the cell. A press picks a drag mode in m_drag, moves update the selection or the
// guide line, and the release applies a row or column resize. Edits and resizes end in
// UpdateLayout, which stacks the rows again and repaints. The page points back to the control
// through GridControl, so that link has to change together with m_page.
constexpr int kMaxEditText = 2999;
// Reach of a border, in page pixels, measured inwards from the right or bottom edge. With Right at
// 100, x = 97 to 99 grabs the border and x = 96 does not.
constexpr int kNear = 3;

// Right and Bottom are exclusive, so rectangles that merely touch do not meet: one ending at 10
// and one starting at 10 give false.
bool meets(const TQelRect& a, const TQelRect& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Finds the right-hand neighbour by searching the line for the pointer. Null comes back for a null
// cell, a cell without a line, and the last cell of a line, so callers must test the result. The
// const_cast serves the lookup only; the cell is not changed.
TQelReportCell* nextCell(const TQelReportCell* cell)
{
    if (!cell || !cell->Line) return nullptr;
    const auto& cells = cell->Line->Cells;
    const qsizetype i = cells.indexOf(const_cast<TQelReportCell*>(cell));
    return i >= 0 && i + 1 < cells.size() ? cells.at(i + 1) : nullptr;
}

} // namespace

TQelReportCtrl::TQelReportCtrl(QWidget* parent) : QWidget(parent), m_page(new TQelPage)
{
    m_page->GridControl = this;
    // Without tracking, Qt sends moves only while a button is down, and updateCursor would not run
    // on plain hovering.
    setMouseTracking(true);
    // Lets a click or the Tab key give the control focus, which keyPressEvent depends on.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    UpdateSize();
}

TQelReportCtrl::~TQelReportCtrl()
{
    delete m_editor;
    // The page forgets this control first: told of its own end, the
    // control would make another page in its place.
    if (m_page) m_page->GridControl = nullptr;
    // A page handed in through SetReport belongs to the caller and is left alive.
    if (m_ownsPage) delete m_page;
}

// Puts a fresh page, owned by the control, in place of the one that is going away, so m_page stays
// usable. A notice from a page other than the current one is ignored.
void TQelReportCtrl::PageDestroyed(TQelReport* page)
{
    if (page != m_page) return;
    delete m_editor;
    EditCell = nullptr;
    // Emptied directly, because ClearSelection would write to cells of the page that is going
    // away.
    Selection.clear();
    m_page = new TQelPage;
    m_ownsPage = true;
    m_page->GridControl = this;
}

// Swaps the page shown. A null argument gives a blank page that the control owns; a page passed in
// stays the caller's property.
void TQelReportCtrl::SetReport(TQelReport* page)
{
    // Must come before the swap: closing the editor may still calculate a cell of the old page.
    EndCellEdit();
    // Passing in the page the control already owns has to stop here, or it would be deleted below
    // and then used.
    if (page == m_page && m_ownsPage) return;
    Selection.clear();
    m_dragCells.clear();
    m_dragCell = nullptr;
    if (m_ownsPage) {
        m_page->GridControl = nullptr;
        delete m_page;
    } else if (m_page) {
        // A page the control does not own is only detached, not deleted.
        m_page->GridControl = nullptr;
    }
    if (page) {
        m_page = page;
        m_ownsPage = false;
    } else {
        m_page = new TQelPage;
        m_ownsPage = true;
    }
    m_page->GridControl = this;
    UpdateSize();
    repaint();
    if (HasLines()) UpdateLayout();
}

// The zoom is stored in the page, not in the control, so it changes when another page is set.
void TQelReportCtrl::SetZoom(int percent)
{
    m_page->Zoom = percent;
    UpdateSize();
    update();
}

void TQelReportCtrl::UpdateSize()
{
    // A dialog page takes its own width and height as they are, with no zoom, paper size or
    // stretching.
    if (m_page->Type == ptDialog) {
        resize(m_page->Width, m_page->Height);
        return;
    }
    m_page->UpdatePageSize();
    const int zoom = m_page->Zoom;
    // A widget is at most QWIDGETSIZE_MAX wide: a larger paper is clamped
    // before it can pass the range of int.
    const auto zoomed = [zoom](qint32 px) {
        // Rounds half up: 794 px at 75 % is 595.5, plus 0.5 is 596. The clamp works on the double,
        // before the conversion to int.
        return int(std::clamp(std::trunc(px * double(zoom) / 100.0 + 0.5), 0.0, double(QWIDGETSIZE_MAX)));
    };
    resize(zoomed(m_page->PageWidth), zoomed(m_page->PageHeight));
    // Runs after the resize above, since StretchToContent starts from the width and height just
    // set.
    if (AutoStretch)
        StretchToContent();
    else
        Stretched = false;
    update();
}

void TQelReportCtrl::StretchToContent()
{
    Stretched = false;
    if (!HasLines()) return;
    int w = width(), h = height();
    // The right edge is taken from the last cell of each row, which relies on cells being stored
    // from left to right.
    int right = 0;
    for (const TQelReportLine* row : std::as_const(m_page->Rows))
        if (!row->Cells.isEmpty()) right = std::max(right, row->Cells.last()->CellRect.Right);
    // At 100 % zoom, a paper 794 wide with content reaching 900 and a right margin of 50 gives a
    // widget 950 wide. Width and height are tested separately, so one may grow without the other.
    if (right > m_page->PageWidth) {
        w = right + m_page->MarginPixels[2];
        Stretched = true;
    }
    const TQelReportLine* last = m_page->Rows.last();
    const int bottom = last->Top + last->GetHeight();
    if (bottom > m_page->PageHeight) {
        h = bottom + m_page->MarginPixels[3];
        Stretched = true;
    }
    if (Stretched) resize(w, h);
}

// Converts widget pixels to page pixels, rounding half up: x = 100 at 150 % is 66.67, which
// becomes 67. A zoom of zero or less returns the point unchanged and so avoids the division.
QPoint TQelReportCtrl::ToPage(QPoint p) const
{
    const int zoom = m_page->Zoom;
    if (zoom == 100 || zoom <= 0) return p;
    return {int(std::trunc(p.x() * 100.0 / zoom + 0.5)), int(std::trunc(p.y() * 100.0 / zoom + 0.5))};
}

// Rounds outwards to whole pixels, so partly covered ones are included. An edge pair of 5 and 10
// at 150 % is 7.5 to 15, and the result spans 7 to 15.
QRect TQelReportCtrl::ToControl(const TQelRect& r) const
{
    const double k = m_page->Zoom / 100.0;
    return QRectF(r.Left * k, r.Top * k, (r.Right - r.Left) * k, (r.Bottom - r.Top) * k).toAlignedRect();
}

void TQelReportCtrl::InvalidatePageRect(const TQelRect& r)
{
    // One extra pixel on each side takes in lines drawn on the border itself.
    update(ToControl(r).adjusted(-1, -1, 1, 1));
}

// ---- Painting

void TQelReportCtrl::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (!m_page || PaintLocked) {
        p.fillRect(rect(), palette().window());
        return;
    }
    const double k = m_page->Zoom / 100.0;
    // From here on drawing is in page pixels, so sizes taken from the widget must be divided by k
    // first.
    p.scale(k, k);
    if (m_page->Type != ptDialog) PaintView(p);
    QRegion area;
    for (const QRect& r : e->region())
        area += QRectF(r.x() / k, r.y() / k, r.width() / k, r.height() / k).toAlignedRect();
    DrawObjects(p, 1000, area);
}

// Paints in layers, later ones covering earlier ones: paper, margin marks, background, cells,
// objects in print mode, header and footer in preview, column lines in design view, and last the
// guide of a running drag.
void TQelReportCtrl::PaintView(QPainter& p)
{
    TQelReport& page = *m_page;
    const QColor brush = Qt::white;
    const QRect pageRect(0, 0, page.PageWidth, page.PageHeight);
    // When the content is larger than the paper, the whole widget turns white and a dotted frame
    // shows where the real paper ends.
    if (AutoStretch && Stretched) {
        const double k = page.Zoom / 100.0;
        p.fillRect(QRectF(0, 0, width() / k, height() / k), brush);
        // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the painter's scale.
        p.setPen(QPen(Qt::black, 0));
        p.drawRect(QRectF(0, 0, width() / k - 1, height() / k - 1));
        p.setPen(QPen(Qt::black, 0, Qt::DotLine));
        p.drawRect(pageRect.adjusted(0, 0, -1, -1));
    } else {
        p.fillRect(pageRect, brush);
        p.setPen(QPen(Qt::black, 0));
        p.drawRect(pageRect.adjusted(0, 0, -1, -1));
    }
    // Margin corner marks.
    const auto& m = page.MarginPixels;
    // MarginPixels is ordered left, top, right, bottom.
    const int l = m[0], t = m[1], r = page.PageWidth - m[2], b = page.PageHeight - m[3];
    p.setPen(QPen(QColor(128, 128, 128), 0));
    const struct {
        int x, y, dx, dy;
    } corners[] = {{l, t, -1, -1}, {r, t, 1, -1}, {l, b, -1, 1}, {r, b, 1, 1}};
    for (const auto& c : corners) {
        p.drawLine(c.x, c.y, c.x, c.y + 25 * c.dy);
        p.drawLine(c.x, c.y, c.x + 25 * c.dx, c.y);
    }
    QelPaintBackground(page, p);
    for (TQelReportLine* row : std::as_const(page.Rows))
        for (TQelReportCell* cell : std::as_const(row->Cells)) {
            // A cell with a Master is covered by a merge; its master does the painting.
            if (cell->Master) continue;
            DrawCellFrame(*cell, p, PreviewMode);
            cell->Paint(p);
            // A blue triangle in the top right corner marks a cell with a script, in design view
            // only.
            if (!PreviewMode && !cell->Script.isEmpty()) {
                const QRect cr = QelToQRect(cell->CellRect);
                const QPoint tri[3] = {cr.topRight() - QPoint(6, 0), cr.topRight(), cr.topRight() + QPoint(0, 6)};
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::blue);
                p.drawPolygon(tri, 3);
                p.setBrush(Qt::NoBrush);
            }
        }
    if (QelPrintMode)
        for (TQelView* view : std::as_const(page.Objects)) {
            view->DrawFrame(p);
            view->Paint(p);
        }
    if (PreviewMode) {
        // The footer takes seven eighths of the bottom margin: with a margin of 80 it starts 70
        // above the paper's lower edge.
        const int tf = int(std::trunc(m[3] / 8.0 * 7));
        page.Header.Draw(true, p, QRect(QPoint(m[0] + 1, m[1] / 4), QPoint(page.PageWidth - m[2] - 1, m[3] - 1)));
        page.Footer.Draw(
            false, p,
            QRect(QPoint(m[0] + 1, page.PageHeight - tf), QPoint(page.PageWidth - m[2] - 1, page.PageHeight - 1)));
    }
    if (!PreviewMode && page.Columns >= 2) {
        p.setPen(QPen(Qt::blue, 0, Qt::DotLine));
        // A paper 800 wide with side margins of 50 and two columns gives a step of 350 and a
        // single line at x = 400.
        const int step = (page.PageWidth - m[0] - m[2]) / page.Columns;
        for (int i = 1; i < page.Columns; ++i)
            p.drawLine(m[0] + i * step, 0, m[0] + i * step, page.PageHeight);
    }
    if (m_drag == Drag::Row || m_drag == Drag::Column) {
        p.setPen(QPen(Qt::black, 0, Qt::DotLine));
        if (m_drag == Drag::Row)
            p.drawLine(0, m_guide, width(), m_guide);
        else
            p.drawLine(m_guide, 0, m_guide, height());
    }
}

// ---- Selection

TQelReportCell* TQelReportCtrl::CellAt(QPoint pt) const
{
    for (TQelReportLine* row : std::as_const(m_page->Rows)) {
        // The row test includes the bottom edge but the cell test does not. With a row from 100 to
        // 120, y = 120 passes here, misses cells whose Bottom is 120, and goes on to the next row.
        if (pt.y() < row->Top || pt.y() > row->Top + row->GetHeight()) continue;
        for (TQelReportCell* cell : std::as_const(row->Cells)) {
            const TQelRect& r = cell->CellRect;
            // A hit on a covered cell is answered with its master, so callers deal with the merged
            // cell as a whole.
            if (pt.x() >= r.Left && pt.x() < r.Right && pt.y() >= r.Top && pt.y() < r.Bottom)
                return cell->Master ? cell->Master : cell;
        }
    }
    return nullptr;
}

// Both edges count as inside, and where objects overlap the first in the list wins.
TQelView* TQelReportCtrl::ObjectAt(QPoint pt) const
{
    for (TQelView* v : std::as_const(m_page->Objects))
        if (pt.x() >= v->Left && pt.x() <= v->Left + v->Width && pt.y() >= v->Top && pt.y() <= v->Top + v->Height)
            return v;
    return nullptr;
}

// Returns false for null or a cell already in the list, which keeps Selection free of duplicates.
// GridSelected mirrors membership and must change with the list. OnSelectChange fires here but not
// in UnselectCell or ClearSelection.
bool TQelReportCtrl::SelectCell(TQelReportCell* cell)
{
    if (!cell || Selection.contains(cell)) return false;
    Selection.append(cell);
    cell->GridSelected = true;
    InvalidatePageRect(cell->CellRect);
    if (OnSelectChange) OnSelectChange(this, Selection);
    return true;
}

bool TQelReportCtrl::UnselectCell(TQelReportCell* cell)
{
    if (!cell || !Selection.removeOne(cell)) return false;
    cell->GridSelected = false;
    InvalidatePageRect(cell->GetFrameRect());
    return true;
}

void TQelReportCtrl::ClearSelection()
{
    // Works on a copy, so Selection is already empty while the flags are reset.
    const QList<TQelReportCell*> cells = Selection;
    Selection.clear();
    for (TQelReportCell* cell : cells) {
        cell->GridSelected = false;
        InvalidatePageRect(cell->CellRect);
    }
}

// With checkCells false, selected cells are ignored and only the page's objects count.
bool TQelReportCtrl::NothingSelected(bool checkCells) const
{
    if (checkCells && !Selection.isEmpty()) return false;
    for (const TQelView* v : std::as_const(m_page->Objects))
        if (v->Selected) return false;
    return true;
}

// Returns cell indexes, not pixels: x is CellIndex and y is the row, both ends inclusive. Columns
// 1 to 3 give left 1 and right 3. An empty selection leaves left above right, which QRect reports
// as invalid.
QRect TQelReportCtrl::GetSelectionRange() const
{
    int left = 999999, top = 9999999, right = 0, bottom = 0;
    for (const TQelReportCell* cell : Selection) {
        left = std::min(left, int(cell->CellIndex));
        right = std::max(right, int(cell->CellIndex));
        top = std::min(top, cell->RowIndex());
        bottom = std::max(bottom, cell->RowIndex());
    }
    QRect r;
    r.setCoords(left, top, right, bottom);
    return r;
}

std::optional<QFont> TQelReportCtrl::GetSelectionFont() const
{
    if (Selection.isEmpty()) return std::nullopt;
    return LogFontToFont(Selection.first()->LogFont);
}

// ---- Mouse

void TQelReportCtrl::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::MiddleButton) return;
    const QPoint pt = ToPage(e->position().toPoint());
    // A right press on a selected cell leaves the selection alone, so a context menu can act on
    // several cells.
    if (e->button() == Qt::RightButton && IsSelected(CellAt(pt))) return;
    handleMouseDown(pt, e->modifiers());
}

void TQelReportCtrl::handleMouseDown(QPoint pt, Qt::KeyboardModifiers mods)
{
    // At any other zoom the press is used up by going back to 100 %; selecting or dragging takes
    // another press. Drags therefore start with widget and page pixels equal.
    if (m_page->Zoom != 100) {
        m_page->Zoom = 100;
        UpdateSize();
        repaint();
        return;
    }
    TQelReportCell* cell = CellAt(pt);
    closeEditorKeepingText();
    if (cell) {
        const TQelRect& r = cell->CellRect;
        if (r.Bottom - pt.y() <= kNear || r.Right - pt.x() <= kNear) {
            trackGridLine(pt);
            return;
        }
    }
    trackSelection(pt, mods & Qt::ShiftModifier);
}

// Unlike EndCellEdit, this writes the editor's text back through SetText, cut to kMaxEditText
// characters. An EQelError is shown as a warning, and the cell's height is worked out afterwards
// in either case.
void TQelReportCtrl::closeEditorKeepingText()
{
    if (!m_editor) return;
    TQelReportCell* cell = EditCell;
    // The text has to be read before the editor is deleted.
    const QString text = m_editor->toPlainText().left(kMaxEditText);
    EditCell = nullptr;
    m_editor->clearFocus();
    delete m_editor;
    if (cell) {
        try {
            cell->SetText(text);
        } catch (const EQelError& err) {
            MsgWarning(err.message());
        }
        cell->CalcHeight();
        InvalidatePageRect(cell->CellRect);
    }
}

void TQelReportCtrl::trackSelection(QPoint pt, bool keep)
{
    if (ReadOnly || !HasLines() || ObjectAt(pt)) return;
    // Clearing comes before the lookup, so a press outside the cells, without Shift, drops the
    // selection.
    if (!keep) ClearSelection();
    TQelReportCell* cell = CellAt(pt);
    if (!cell) return;
    SelectCell(cell);
    m_dragCell = cell;
    LastPoint = pt;
    m_drag = Drag::Select;
}

void TQelReportCtrl::selectInRect(QPoint pt, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    if (OnMouseDrag) OnMouseDrag(this, pt.x(), pt.y());
    // The added 1 keeps the rectangle from being empty when the mouse has not moved. At x = 50 it
    // spans 50 to 51 and still meets a cell whose Left is 50.
    TQelRect r{std::min(LastPoint.x(), pt.x()), std::min(LastPoint.y(), pt.y()), std::max(LastPoint.x(), pt.x()) + 1,
               std::max(LastPoint.y(), pt.y()) + 1};
    // With Shift and the left button held, cells outside the rectangle stay selected; otherwise
    // the selection shrinks as the rectangle does.
    const bool keepOutside = (mods & Qt::ShiftModifier) && (buttons & Qt::LeftButton);
    // Loops over a copy, because UnselectCell removes entries from Selection.
    if (!keepOutside)
        for (TQelReportCell* cell : QList<TQelReportCell*>(Selection))
            if (!meets(cell->CellRect, r)) UnselectCell(cell);
    for (TQelReportLine* row : std::as_const(m_page->Rows)) {
        if (!meets(row->LineRect, r)) continue;
        for (TQelReportCell* cell : std::as_const(row->Cells)) {
            if (!meets(cell->CellRect, r)) continue;
            SelectCell(cell->Master ? cell->Master : cell);
        }
    }
}

void TQelReportCtrl::trackGridLine(QPoint pt)
{
    if (!GridReset) return;
    if (BeforeDocChanged) BeforeDocChanged(this, QString::fromUtf8("改变单元格大小"));
    TQelReportCell* cell = CellAt(pt);
    m_dragCell = cell;
    LastPoint = pt;
    m_dragCells.clear();
    const TQelRect& r = cell->CellRect;
    // The bottom border is tested first, so a press in the corner resizes the row.
    if (r.Bottom - pt.y() <= kNear) {
        m_drag = Drag::Row;
        m_limitLow = cell->GetLineTop() + 5;
        m_limitHigh = height() - 10;
        m_guide = std::clamp(pt.y(), m_limitLow, m_limitHigh);
        setCursor(Qt::SplitVCursor);
        update();
        return;
    }
    m_drag = Drag::Column;
    m_limitLow = cell->CellLeft + 10;
    TQelReportCell* next = nextCell(cell);
    // Leaves 10 px on both sides of the border. A cell starting at 100 beside one from 200 to 280
    // lets the guide run from 110 to 270.
    m_limitHigh = next ? next->CellLeft + next->CellWidth - 10 : width() - 10;
    const int right = r.Right;
    // If the selection touches either side of the border, only the border pieces beside selected
    // cells move; otherwise the whole vertical line does.
    const bool partial =
        HasSelection() && (IsSelected(cell) || IsSelected(next) || (next && next->Master && IsSelected(next->Master)));
    for (TQelReportLine* row : std::as_const(m_page->Rows))
        for (TQelReportCell* c : std::as_const(row->Cells)) {
            // Cells belong to the same vertical line when their right edges are exactly equal.
            if (c->CellRect.Right != right) continue;
            TQelReportCell* n = nextCell(c);
            if (partial && !IsSelected(c) && !IsSelected(n)) break;
            m_dragCells << c;
            // Each collected cell can only narrow the limits, so the tightest row decides how far
            // the guide may go.
            m_limitLow = std::max(m_limitLow, int(c->CellLeft) + 10);
            if (n) m_limitHigh = std::min(m_limitHigh, int(n->CellRect.Right) - 10);
            if (partial) break;
        }
    m_guide = std::clamp(pt.x(), m_limitLow, m_limitHigh);
    setCursor(Qt::SplitHCursor);
    update();
}

void TQelReportCtrl::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    const QPoint pt = ToPage(e->position().toPoint());
    switch (m_drag) {
    case Drag::None:
        updateCursor(pt);
        break;
    case Drag::Select:
        // The cell where the drag began is put back before the rectangle is applied.
        if (m_dragCell && !IsSelected(m_dragCell)) SelectCell(m_dragCell);
        selectInRect(pt, e->buttons(), e->modifiers());
        break;
    case Drag::Row:
        m_guide = std::clamp(pt.y(), m_limitLow, m_limitHigh);
        update();
        break;
    case Drag::Column:
        m_guide = std::clamp(pt.x(), m_limitLow, m_limitHigh);
        update();
        break;
    }
}

void TQelReportCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    const Drag drag = m_drag;
    // Releasing some other button does not end the drag: a selection ends with left or right, a
    // resize with left only.
    if (drag == Drag::Select && e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    if ((drag == Drag::Row || drag == Drag::Column) && e->button() != Qt::LeftButton) return;
    // Reset before the resize is applied, so a repaint no longer draws the guide.
    m_drag = Drag::None;
    if (drag == Drag::Row)
        endRowDrag();
    else if (drag == Drag::Column)
        endColumnDrag();
    m_dragCell = nullptr;
    m_dragCells.clear();
    update();
}

void TQelReportCtrl::endRowDrag()
{
    TQelReportCell* cell = m_dragCell;
    if (!cell) return;
    TQelReportCell* sized = cell;
    // For a merged cell the lowest line it covers takes the new height, and the lines above keep
    // theirs. If that line starts at 140 and the guide is at 170, its FixedHeight becomes 30.
    for (TQelReportCell* m : std::as_const(cell->Merged))
        if (m->RowIndex() > sized->RowIndex()) sized = m;
    sized->CalcHeight();
    sized->Line->FixedHeight = m_guide - sized->Line->Top;
    UpdateLayout();
    if (AfterDocChanged) AfterDocChanged(this, QString::fromUtf8("改变单元格大小"));
}

void TQelReportCtrl::endColumnDrag()
{
    if (m_dragCells.isEmpty()) return;
    const qsizetype ownCount = m_dragCells.size();
    QList<TQelReportCell*> cells = m_dragCells;
    // Cells covered by a merge must take the new width with their master. The loop reads
    // m_dragCells because cells grows meanwhile.
    for (qsizetype i = 0; i < ownCount; ++i)
        for (TQelReportCell* m : std::as_const(m_dragCells.at(i)->Merged))
            if (!cells.contains(m)) cells << m;
    // A drag that would cut through a merge is dropped.
    if (TQelReportCell* n = nextCell(cells.first()); n && n->Master) return;
    int lowest = 0;
    for (const TQelReportCell* c : std::as_const(cells))
        lowest = std::max(lowest, int(c->CellRect.Bottom));
    // A neighbour reaching below the lowest moved cell would be resized along only part of its
    // height, so nothing is changed.
    for (const TQelReportCell* c : std::as_const(cells))
        if (TQelReportCell* n = nextCell(c); n && n->CellRect.Bottom > lowest) return;
    // True when as many cells were dragged as the page has rows; the neighbours then keep their
    // widths.
    const bool wholeTable = ownCount == m_page->Rows.size();
    // Widths are set directly: the cell's own setters keep the neighbour's
    // right edge, which only a partial border does here.
    for (TQelReportCell* c : std::as_const(cells)) {
        // Invalidated here and again after the change, so both the old and the new area are
        // repainted.
        InvalidatePageRect(c->GetFrameRect());
        // Must be worked out before CellWidth is overwritten. With the guide at 230, a cell at 100
        // of width 100 gives 30: its width becomes 130, and a neighbour at 200 of width 80 moves
        // to 230 with width 50.
        const int delta = m_guide - c->CellLeft - c->CellWidth;
        c->CellWidth = m_guide - c->CellLeft;
        c->CalcHeight();
        if (!PreviewMode && !wholeTable)
            if (TQelReportCell* n = nextCell(c)) {
                n->CellLeft += delta;
                n->CellWidth -= delta;
                n->CalcHeight();
            }
        InvalidatePageRect(c->GetFrameRect());
    }
    UpdateLayout();
    if (AfterDocChanged) AfterDocChanged(this, QString::fromUtf8("改变单元格大小"));
}

// Borders are tested before the rest of the cell, so ReadOnly affects only the cursor shown away
// from them.
void TQelReportCtrl::updateCursor(QPoint pt)
{
    TQelReportCell* cell = CellAt(pt);
    if (!cell) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const TQelRect& r = cell->CellRect;
    if (r.Right - pt.x() <= kNear)
        setCursor(Qt::SplitHCursor);
    else if (r.Bottom - pt.y() <= kNear)
        setCursor(Qt::SplitVCursor);
    else
        setCursor(ReadOnly ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TQelReportCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (ReadOnly) return;
    TQelReportCell* cell = CellAt(ToPage(e->position().toPoint()));
    // The first press of a double click normally selects the cell, so an unselected one here is
    // ignored.
    if (!cell || !IsSelected(cell) || cell->CellWidth <= 10) return;
    m_drag = Drag::None;
    ClearSelection();
    cell->Edit();
    InvalidatePageRect(cell->CellRect);
    if (AfterDocChanged) AfterDocChanged(this, QString());
}

// Moves the selection to the cell under the pointer unless that cell is already part of it, in
// which case a selection of several cells survives.
void TQelReportCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    TQelReportCell* cell = CellAt(ToPage(e->pos()));
    if (cell && IsSelected(cell)) return;
    ClearSelection();
    if (cell) SelectCell(cell);
}

void TQelReportCtrl::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && HasSelection() && !m_editor) {
        // Taken before the selection is cleared; when several cells are selected, the first one
        // added is edited.
        TQelReportCell* cell = Selection.first();
        ClearSelection();
        BeginCellEdit(cell);
    }
    QWidget::keyPressEvent(e);
}

// ---- In-place editing

void TQelReportCtrl::BeginCellEdit(TQelReportCell* cell)
{
    if (!cell) return;
    if (m_editor) EndCellEdit();
    // Must be set before placeEditor, which does nothing without it.
    EditCell = cell;
    int style = esLeft;
    if (cell->HAlign == 1)
        style = esCenter;
    else if (cell->HAlign == 2)
        style = esRight;
    m_editor = new TQelEdit(this, style);
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Base, QelToQColor(cell->FillColor));
    pal.setColor(QPalette::Text, QelToQColor(cell->TextColor));
    m_editor->setPalette(pal);
    QFont font = cell->GetFont();
    // Scales the font with the page: 16 px at 150 % becomes 24. The minimum of 1 is there because
    // Qt rejects a pixel size of zero.
    font.setPixelSize(std::max(1, int(QelFontPixelSize(font) * m_page->Zoom / 100)));
    m_editor->setFont(font);
    m_editor->setPlainText(cell->GetText());
    m_editor->setToolTip(QString::fromUtf8("按ESC键退出编辑状态"));
    placeEditor();
    m_editor->show();
    m_editor->setFocus();
    m_editor->moveCursor(QTextCursor::End);
    // Connected after setPlainText, so filling the editor does not count as typing and write back
    // to the cell.
    connect(m_editor, &QTextEdit::textChanged, this, &TQelReportCtrl::editorTextChanged);
    InvalidatePageRect(cell->CellRect);
}

// The editor covers the cell inside its frame lines, and the text where it
// reaches beyond; it grows with the text, so it never needs a scroll bar.
void TQelReportCtrl::placeEditor()
{
    if (!m_editor || !EditCell) return;
    const QRect cell = ToControl(EditCell->CellRect);
    // A cell of 2 px or less is not shrunk, as nothing would be left of it.
    const QRect inside = cell.width() > 2 && cell.height() > 2 ? cell.adjusted(1, 1, -1, -1) : cell;
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setGeometry(inside | ToControl(EditCell->TextRect));
}

// Copies the text into the cell at each change, so the layout follows the typing. Text starting
// with "=" goes straight into Memo as a formula; other text goes through SetText, whose EQelError
// is dropped here so that typing is not interrupted.
void TQelReportCtrl::editorTextChanged()
{
    if (!m_editor || !EditCell) return;
    const QString text = m_editor->toPlainText().left(kMaxEditText);
    const TQelRect before = EditCell->TextRect;
    if (QelTrim(text).startsWith(QLatin1Char('='))) {
        EditCell->Memo = QelTextLines(text); // not calculated until the editor closes
        EditCell->CalcHeight();
    } else {
        try {
            EditCell->SetText(text);
        } catch (const EQelError&) {
        }
    }
    UpdateLayout();
    // Runs after UpdateLayout, which may move or resize the text, and leaves the editor alone if
    // TextRect stayed the same.
    if (!(EditCell->TextRect == before)) placeEditor();
}

// Does not store the text, since editorTextChanged has done so during typing; only a formula still
// has to be calculated.
void TQelReportCtrl::EndCellEdit()
{
    if (!m_editor) return;
    TQelReportCell* cell = EditCell;
    const bool formula = QelTrim(m_editor->toPlainText()).startsWith(QLatin1Char('='));
    // Cleared first, so editorTextChanged returns at once if it is called from here on.
    EditCell = nullptr;
    delete m_editor;
    if (cell && formula) {
        try {
            cell->Calculate();
        } catch (const EQelError& err) {
            MsgWarning(err.message());
        }
    }
    if (cell) InvalidatePageRect(cell->CellRect);
}

void TQelReportCtrl::EndEditAndSelect()
{
    if (!m_editor) return;
    // Kept in a local because EndCellEdit sets EditCell to null.
    TQelReportCell* cell = EditCell;
    EndCellEdit();
    SelectCell(cell);
    if (cell) InvalidatePageRect(cell->CellRect);
}

void TQelReportCtrl::EditSelection()
{
    // Does nothing unless exactly one cell is selected.
    if (Selection.size() != 1) return;
    TQelReportCell* cell = Selection.first();
    cell->Edit();
    ClearSelection();
    if (AfterDocChanged) AfterDocChanged(this, QString());
}

// ---- Layout

void TQelReportCtrl::UpdateLayout()
{
    TQelReport& page = *m_page;
    // Merged cells are measured first, before the lines are updated in the next pass.
    for (TQelReportLine* row : std::as_const(page.Rows))
        for (TQelReportCell* cell : std::as_const(row->Cells))
            if (!cell->Merged.isEmpty()) cell->CalcHeight();
    for (TQelReportLine* row : std::as_const(page.Rows))
        row->UpdateLine();
    // Stacks the rows without gaps from the top margin: a margin of 40 and heights of 20 and 30
    // give tops of 40 and 60, with the next row at 90.
    qint32 top = page.MarginPixels[1];
    bool changed = false;
    for (int k = 0; k < page.Rows.size(); ++k) {
        TQelReportLine* row = page.Rows.at(k);
        row->LineIndex = k;
        const TQelRect old = row->LineRect;
        row->SetTop(top);
        const TQelRect now = row->GetRect();
        top += row->GetHeight();
        // One row whose rectangle differs is enough for a repaint; if none does, the widget is
        // neither resized nor repainted.
        if (!(old == now)) changed = true;
    }
    if (changed) {
        if (AutoStretch) UpdateSize();
        update();
    }
}
