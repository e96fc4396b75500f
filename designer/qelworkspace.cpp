/*
 * Runs the design surface of a page: paints the objects that lie over the cell grid and turns
 * mouse and drop events into selecting, moving, sizing and inserting them. Press, move and release
 * first ask objectLayer whether the point concerns objects; if not, the base grid control gets the
 * event. The cursor chosen while hovering decides what a drag does: a press starts it, moves apply
 * it in steps and the release ends it. The tracking rectangle, the selection count and the undo
 * flag are kept in State(). Handles, outlines and frames are drawn last and refreshed through
 * overlayChanged.
 */
#include "qelworkspace.h"

#include "designer/qeldesignbase.h"
#include "designer/qeleditoptions.h"
#include "designer/qelfieldlist.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qelfont.h"
#include "report/model/qelobject.h"
#include "report/model/qelpagebase.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolBar>
#include <cmath>

namespace {

// Rectangles as left, top, right and bottom; QRect's width() is never used
// on them.
QRect ltrb(int l, int t, int r, int b)
{
    QRect q;
    q.setCoords(l, t, r, b);
    return q;
}
int spanX(const QRect& r)
{
    // For edges 10 and 30 this gives 20, while QRect's width() counts both edge pixels and gives
    // 21.
    return r.right() - r.left();
}
int spanY(const QRect& r)
{
    return r.bottom() - r.top();
}
QRect normalised(const QRect& r)
{
    // A drag up or to the left leaves right below left or bottom below top: (50, 40) to (20, 10)
    // becomes (20, 10) to (50, 40).
    return ltrb(std::min(r.left(), r.right()), std::min(r.top(), r.bottom()), std::max(r.left(), r.right()),
                std::max(r.top(), r.bottom()));
}

QRect exactRect(const TQelView* v)
{
    const TQelRect r = v->GetRegion(false);
    return QRect(r.Left, r.Top, r.width(), r.height());
}

bool holds(const TQelView* v, QPoint pt)
{
    const TQelRect r = v->GetRegion(false);
    // The right and bottom edges are outside, so where two objects touch, a point on the shared
    // edge belongs to the right or lower one alone.
    return pt.x() >= r.Left && pt.x() < r.Right && pt.y() >= r.Top && pt.y() < r.Bottom;
}

// The handle at (px, py) is under the point.
bool atHandle(int px, int py, QPoint pt, int tolerance)
{
    // The reach is uneven: the tolerance before the handle's centre, but a fixed 3 after it. With
    // px 100 and tolerance 2, x from 98 to 103 hits.
    return px - tolerance <= pt.x() && pt.x() <= px + 3 && py - tolerance <= pt.y() && pt.y() <= py + 3;
}

// The pixels a one-pixel outline through (l, t) and (r, b) covers, with a
// pixel to spare on both sides.
QRegion frameRegion(int l, int t, int r, int b)
{
    QRegion out(QRect(QPoint(l - 1, t - 1), QPoint(r + 1, b + 1)));
    // Cutting out the inside keeps a moving outline from repainting all it encloses. For l 0 and r
    // 10 the columns -1 to 1 and 9 to 11 remain; a frame 4 pixels wide or less stays whole.
    if (r - l > 4 && b - t > 4) out -= QRegion(QRect(QPoint(l + 2, t + 2), QPoint(r - 2, b - 2)));
    return out;
}

int roundEven(double v)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

Qt::CursorShape qtCursor(TQelCursor c)
{
    switch (c) {
    case TQelCursor::SizeWE:
        return Qt::SizeHorCursor;
    case TQelCursor::SizeNS:
        return Qt::SizeVerCursor;
    case TQelCursor::SizeNWSE:
        return Qt::SizeFDiagCursor;
    case TQelCursor::SizeNESW:
        return Qt::SizeBDiagCursor;
    case TQelCursor::Cross:
        return Qt::CrossCursor;
    case TQelCursor::HSplit:
        return Qt::SplitHCursor;
    case TQelCursor::Default:
        break;
    }
    return Qt::ArrowCursor;
}

QList<QAbstractButton*> paletteButtons(TQelDesigner* designer)
{
    QToolBar* bar = designer ? designer->GetObjectsBar() : nullptr;
    // Without a designer or an objects bar the list is empty, so callers can loop over it without
    // a test.
    return bar ? bar->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
}

} // namespace

int QelPaletteTag(const QAbstractButton* button)
{
    // -1 stands for a null button or one without the property. It must differ from 0, which is a
    // usable tag in releaseInsertion.
    const QVariant tag = button ? button->property("Tag") : QVariant();
    return tag.isValid() ? tag.toInt() : -1;
}

std::function<QObject*(const QDropEvent*)>& TQelWorkSpace::DragSourceHook()
{
    // Returned by reference so that a caller can install its own function. While it is empty,
    // fromListBox takes the source from the event.
    static std::function<QObject*(const QDropEvent*)> hook;
    return hook;
}

// Designer is null unless the open designer is a TQelDesignerBase, which is why the handlers test
// it before use.
TQelWorkSpace::TQelWorkSpace(QWidget* owner) : TQelReportCtrl(owner), Designer(dynamic_cast<TQelDesignerBase*>(QelOpenDesigner()))
{
    setAcceptDrops(true);
    // Qt does not clear the background first with this attribute, so painting has to cover the
    // whole updated area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The callbacks hold the designer's pointer and not this object, so the designer has to live
    // as long as document changes are reported.
    if (TQelDesignerBase* base = Designer) {
        BeforeDocChanged = [base](TQelReportCtrl*, const QString& name) { base->GridBeforeChange(name); };
        AfterDocChanged = [base](TQelReportCtrl*, const QString&) { base->GridAfterChange(); };
    }
}

TQelWorkSpace::~TQelWorkSpace() = default;

QList<TQelView*>& TQelWorkSpace::objects() const
{
    return Page()->Objects;
}

bool TQelWorkSpace::isDialogPage() const
{
    return Page()->Type == ptDialog;
}

bool TQelWorkSpace::sizingCursor() const
{
    return m_cursor == TQelCursor::SizeWE || m_cursor == TQelCursor::SizeNS || m_cursor == TQelCursor::SizeNWSE ||
        m_cursor == TQelCursor::SizeNESW;
}

void TQelWorkSpace::SetDesignCursor(TQelCursor c)
{
    m_cursor = c;
    setCursor(qtCursor(c));
}

bool TQelWorkSpace::objectLayer(QPoint pt) const
{
    // ButtonDown keeps a drag here after the pointer has left its object. A sizing or cross cursor
    // does the same for a pointer that has moved off, so that hover gets the chance to set the
    // cursor back.
    return ButtonDown || sizingCursor() || m_cursor == TQelCursor::Cross || ObjectAt(pt) || !HasLines() ||
        isDialogPage();
}

void TQelWorkSpace::ResetMouseState()
{
    ButtonDown = false;
    Tracking = false;
    ResizeCorner = 0;
    SetDesignCursor(TQelCursor::Default);
    // These are cleared before overlayChanged, which works out the new overlay area from them and
    // repaints the old one. m_handles is left alone, so a selection keeps its handles.
    m_track = m_outlines = m_guide = false;
    overlayChanged();
}

void TQelWorkSpace::unselectAll()
{
    if (Designer) UnselectAllObjects(*Designer);
}

// ---- Selection

void TQelWorkSpace::ComputeSelectionBounds()
{
    // 10000 is a high start value for the minimum search. With fewer than two selected objects it
    // stays in place and GroupBoundsValid stays false, so group code has to test that flag first.
    GroupLeft = GroupTop = 10000;
    AnchorIndex = -1;
    State().GroupBoundsValid = false;
    if (State().SelectedObjectCount < 2) return;
    const QList<TQelView*>& list = objects();
    int anchorRight = 0, anchorBottom = 0;
    for (int i = 0; i < list.size(); ++i) {
        TQelView* v = list.at(i);
        if (!v->Selected) continue;
        const int l = v->GetLeft(), t = v->GetTop(), w = v->GetWidth(), h = v->GetHeight();
        // resizeGroup scales from these saved bounds and not from the current ones, so rounding
        // errors do not add up over the steps of a drag.
        m_saved[v] = QRect(l, t, w, h);
        // The anchor is the object that reaches furthest right; on a tie the lower bottom edge
        // wins. The tracking rectangle ends at the anchor's corner: with right and bottom at 50,
        // 90 and at 80, 40 the second object is the anchor and the rectangle ends at 80, 40.
        if (AnchorIndex < 0 || l + w > anchorRight || (l + w == anchorRight && t + h > anchorBottom)) {
            AnchorIndex = i;
            anchorRight = l + w;
            anchorBottom = t + h;
        }
        GroupLeft = std::min(GroupLeft, l);
        GroupTop = std::min(GroupTop, t);
    }
    State().TrackRect = ltrb(GroupLeft, GroupTop, anchorRight, anchorBottom);
    State().SavedTrackRect = State().TrackRect;
    State().GroupBoundsValid = true;
}

QRect TQelWorkSpace::SavedBounds(const TQelView* view) const
{
    const auto it = m_saved.find(view);
    // An object without saved bounds gives a null rectangle.
    return it == m_saved.end() ? QRect() : it->second;
}

void TQelWorkSpace::DeselectObjects()
{
    // as_const keeps the loop from detaching the shared list.
    for (TQelView* v : std::as_const(objects())) {
        if (!v->Selected) continue;
        v->Selected = false;
        // Handles stick out past the object's bounds, so the repainted area is 4 pixels larger on
        // each side.
        update(
            toControl(QRegion(QRect(v->GetLeft(), v->GetTop(), v->GetWidth(), v->GetHeight()).adjusted(-4, -4, 4, 4))));
    }
    State().SelectedObjectCount = 0;
    overlayChanged();
    if (Designer) Designer->UpdateToolBars();
}

// Kind 0 repaints the whole control whatever show says, 1 switches the handles and 2 the drag
// outlines; another kind changes no flag. In print mode nothing happens.
void TQelWorkSpace::DrawSelectionMarks(quint8 kind, bool show)
{
    if (QelPrintMode) return;
    if (kind == 0)
        update();
    else if (kind == 1)
        m_handles = show;
    else if (kind == 2)
        m_outlines = show;
    overlayChanged();
}

void TQelWorkSpace::RedrawObjects(const QRegion& region)
{
    update(toControl(region));
}

// ---- Painting

QRegion TQelWorkSpace::toControl(const QRegion& pageRegion) const
{
    const double k = Page()->Zoom / 100.0;
    QRegion out;
    // Rounds outwards and adds a spare pixel, so that scaling never leaves a strip unpainted. At
    // zoom 150, x 3 with width 5 spans 4.5 to 12, which makes pixels 4 to 11 and with the spare
    // ones 3 to 12.
    for (const QRect& r : pageRegion)
        out += QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k).toAlignedRect().adjusted(-1, -1, 1, 1);
    return out;
}

void TQelWorkSpace::DrawObjects(QPainter& p, int maxIndex, const QRegion& region)
{
    if (!Designer || !Designer->Page || PaintLocked) return;
    // paintEvent leaves out the overlays while this flag is set, so it is cleared for drawing on
    // screen.
    QelPrintMode = false;
    const double k = Page()->Zoom / 100.0;
    // The part of the visible page, in page units, that no object handled so far covers.
    QRegion uncovered(QRectF(0, 0, width() / k, height() / k).toAlignedRect());
    const QList<TQelView*>& list = objects();
    p.save();
    // Runs from the topmost object down. Each one is clipped to what is still uncovered, so a
    // lower object cannot paint over a higher one although it is drawn later.
    for (int i = int(list.size()) - 1; i >= 0; --i) {
        TQelView* v = list.at(i);
        const QRect exact = exactRect(v);
        // An object above maxIndex is not painted, yet its area is still taken out of uncovered
        // below, so nothing is drawn beneath it either.
        if (i <= maxIndex && (v->Selected || region.intersects(exact))) {
            // A selected object is painted in full, not just inside the region asked for.
            p.setClipRegion(v->Selected ? uncovered : region & uncovered);
            if (!v->InheritsFrom(TQelControl::StaticClass())) {
                if (auto* cell = dynamic_cast<TQelReportCell*>(v))
                    DrawCellFrame(*cell, p, false);
                else
                    v->DrawFrame(p);
            }
            v->Paint(p);
            if (!v->Script.isEmpty()) {
                // The script mark: a small blue triangle in the top-right corner.
                const QPoint tr(v->GetLeft() + v->GetWidth(), v->GetTop());
                const QPoint tri[3] = {tr - QPoint(6, 0), tr, tr + QPoint(0, 6)};
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::blue);
                p.drawPolygon(tri, 3);
                p.setBrush(Qt::NoBrush);
            }
        }
        uncovered -= exact;
    }
    if (isDialogPage()) {
        // The background comes after the objects because only then is uncovered final; it fills
        // just the gaps between them.
        const QRegion rest = region & uncovered;
        p.setClipRegion(rest);
        p.fillRect(rest.boundingRect(), QelToQColor(Page()->Color));
        const TQelEditorOptions& o = QelEditorOptions();
        if (o.ShowGrid && o.GridSizeX > 2 && o.GridSizeY > 2) {
            // A pen of width 0 stays one device pixel wide at any zoom.
            p.setPen(QPen(QelToQColor(o.GridColor), 0));
            const QRect b = rest.boundingRect();
            // Starting at a multiple of the grid size keeps the dots in the same page positions
            // whichever part is repainted: with top 23 and a step of 8 the first row is 16, and
            // the clip drops what lies outside.
            for (int y = b.top() / o.GridSizeY * o.GridSizeY; y <= b.bottom(); y += o.GridSizeY)
                for (int x = b.left() / o.GridSizeX * o.GridSizeX; x <= b.right(); x += o.GridSizeX)
                    p.drawPoint(x, y);
        }
    }
    p.restore();
    // Handles switched off by a press come back with the first drawing after the button is up.
    if (!ButtonDown && !m_handles) {
        m_handles = true;
        overlayChanged();
    }
}

void TQelWorkSpace::paintEvent(QPaintEvent* e)
{
    // The base control paints first, since the overlays have to lie on top of its cells and
    // objects.
    TQelReportCtrl::paintEvent(e);
    if (PaintLocked || QelPrintMode) return;
    QPainter p(this);
    const double k = Page()->Zoom / 100.0;
    p.scale(k, k);
    paintOverlays(p);
}

QRegion TQelWorkSpace::overlayRegion() const
{
    // Has to cover all that paintOverlays draws. A mark drawn there but left out here would leave
    // traces behind when it moves or goes away.
    QRegion out;
    if (!Page()) return out;
    if (m_handles || m_outlines) {
        const QList<TQelView*>& list = objects();
        for (int i = 0; i < list.size(); ++i) {
            const TQelView* v = list.at(i);
            if (!v->Selected) continue;
            const int l = v->GetLeft(), t = v->GetTop(), w = v->GetWidth(), h = v->GetHeight();
            if (m_outlines) out += frameRegion(l, t, l + w, t + h);
            if (m_handles) {
                QRegion ring(QRect(QPoint(l - 3, t - 3), QPoint(l + w + 3, t + h + 3)));
                if (w > 8 && h > 8) ring -= QRegion(QRect(QPoint(l + 3, t + 3), QPoint(l + w - 3, t + h - 3)));
                out += ring;
            }
        }
    }
    if (m_track) {
        const QRect r = normalised(State().TrackRect);
        // The right and bottom of the tracking rectangle count as just outside it, hence the -1;
        // paintOverlays draws it the same way.
        out += frameRegion(r.left(), r.top(), r.right() - 1, r.bottom() - 1);
    }
    if (m_guide) out += QRect(QPoint(EdgeX - 1, EdgeTop - 1), QPoint(EdgeX + 1, EdgeBottom + 1));
    return out;
}

void TQelWorkSpace::overlayChanged()
{
    const QRegion now = overlayRegion();
    // The union of the last and the present area erases the marks at their old place and draws
    // them at the new one. Call this after changing a flag, a position or a selection that the
    // overlays depend on.
    const QRegion area = m_overlay | now;
    m_overlay = now;
    if (!area.isEmpty()) update(toControl(area));
}

void TQelWorkSpace::paintOverlays(QPainter& p)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    const QList<TQelView*>& list = objects();
    const QPen silver(QColor(192, 192, 192), 0);
    if (m_outlines) {
        p.setPen(silver);
        for (const TQelView* v : list)
            if (v->Selected) p.drawRect(QRect(v->GetLeft(), v->GetTop(), v->GetWidth(), v->GetHeight()));
    }
    if (m_handles) {
        for (int i = 0; i < list.size(); ++i) {
            const TQelView* v = list.at(i);
            if (!v->Selected) continue;
            const int l = v->GetLeft(), t = v->GetTop(), w = v->GetWidth(), h = v->GetHeight();
            auto handle = [&p](int x, int y, const QColor& c) { p.fillRect(QRect(x - 2, y - 2, 5, 5), c); };
            handle(l, t, Qt::black);
            // With no width or no height some corners would fall on each other, so such an object
            // gets handles at its two ends alone.
            if (w && h) {
                handle(l + w, t, Qt::black);
                handle(l, t + h, Qt::black);
            }
            // The anchor's corner has its own colour because it is the one handle by which hover
            // lets a group be resized.
            handle(l + w, t + h, i == AnchorIndex ? QColor(0, 128, 128) : QColor(Qt::black));
            // The handles in the middle of the sides appear for a single object only, as a group
            // cannot be sized by them.
            if (State().SelectedObjectCount == 1 && w && h) {
                handle(l + w / 2, t, Qt::black);
                handle(l + w / 2, t + h, Qt::black);
                handle(l, t + h / 2, Qt::black);
                handle(l + w, t + h / 2, Qt::black);
            }
        }
    }
    if (m_track) {
        p.setPen(silver);
        const QRect r = normalised(State().TrackRect);
        // A thin frame is drawn as a line. The max keeps the -1 from putting the end before the
        // start: with left and right both 20 the end would otherwise be 19.
        if (spanX(r) <= 1 || spanY(r) <= 1)
            p.drawLine(r.left(), r.top(), std::max(r.left(), r.right() - 1), std::max(r.top(), r.bottom() - 1));
        else
            p.drawRect(QRect(r.left(), r.top(), spanX(r) - 1, spanY(r) - 1));
    }
    if (m_guide) {
        p.setPen(QPen(Qt::black, 0, Qt::DotLine));
        p.drawLine(EdgeX, EdgeTop, EdgeX, EdgeBottom);
    }
    p.restore();
}

QRect TQelWorkSpace::hoverFrame(QPoint at) const
{
    // This size holds when there is no designer to set another one through the two references.
    int w = 96, h = 18;
    if (Designer) Designer->GetNewObjectSize(w, h);
    return ltrb(at.x(), at.y(), at.x() + w, at.y() + h);
}

void TQelWorkSpace::hideTrackFrame()
{
    m_track = false;
    overlayChanged();
}

// ---- Mouse

void TQelWorkSpace::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = ToPage(e->position().toPoint());
    if (OnMouseDown) OnMouseDown(this, e);
    // A press outside the object layer belongs to the grid: the base control handles it, and the
    // objects lose their selection.
    if (!objectLayer(pt)) {
        TQelReportCtrl::mousePressEvent(e);
        DeselectObjects();
        return;
    }
    if (!Designer || e->button() == Qt::MiddleButton) return;
    press(pt, e->button(), e->modifiers());
}

void TQelWorkSpace::press(QPoint pt, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    if (button == Qt::RightButton && Tracking) m_track = false;
    Tracking = false;
    m_handles = false;
    ButtonDown = true;
    // Ctrl starts a selection frame even over an object, where a plain press would pick the
    // object. With the cross cursor the same tracking draws the bounds of a new object.
    if (button == Qt::LeftButton && ((mods & Qt::ControlModifier) || m_cursor == TQelCursor::Cross)) {
        const bool insertion = m_cursor == TQelCursor::Cross;
        Tracking = true;
        if (insertion && !isDialogPage()) {
            if (spanX(State().TrackRect) <= 0) State().TrackRect = hoverFrame(pt);
            // Keeps the frame of default size before the tracking rectangle shrinks to a point. A
            // click without a drag gets it back in releaseInsertion.
            State().SavedTrackRect = State().TrackRect;
        }
        State().TrackRect = ltrb(pt.x(), pt.y(), pt.x(), pt.y());
        m_track = !(insertion && isDialogPage());
        unselectAll();
        AnchorIndex = -1;
        State().GroupBoundsValid = false;
        State().LastClickedObject = nullptr;
        overlayChanged();
        return;
    }
    // With a sizing or split cursor no object is picked: the cursor refers to the present
    // selection, which has to stay.
    if (m_cursor == TQelCursor::Default) {
        TQelView* hit = nullptr;
        const QList<TQelView*>& list = objects();
        // The end of the list is on top, so searching backwards finds the object the user sees.
        for (int i = int(list.size()) - 1; i >= 0 && !hit; --i)
            if (holds(list.at(i), pt)) hit = list.at(i);
        if (hit) {
            if (mods & Qt::ShiftModifier) {
                hit->Selected = !hit->Selected;
                // The count is kept by hand and must follow every change of a Selected flag, since
                // hover, press and release choose their case by it.
                State().SelectedObjectCount += hit->Selected ? 1 : -1;
            } else if (!hit->Selected) {
                // Only a hit on an unselected object replaces the selection. A hit on a selected
                // one keeps the group, so it can be dragged by any member.
                unselectAll();
                hit->Selected = true;
                State().SelectedObjectCount = 1;
                ClearSelection();
            }
            if (State().SelectedObjectCount == 1)
                State().LastClickedObject = hit;
            else if (!State().LastClickedObject || !State().LastClickedObject->Selected)
                State().LastClickedObject = nullptr;
            ComputeSelectionBounds();
        } else {
            unselectAll();
            State().LastClickedObject = nullptr;
            if (button == Qt::LeftButton) {
                // A left press on empty page starts a selection frame as an empty rectangle at the
                // point; dragStep then moves its right and bottom.
                Tracking = true;
                State().TrackRect = ltrb(pt.x(), pt.y(), pt.x(), pt.y());
                m_track = true;
                overlayChanged();
                return;
            }
        }
    }
    if (State().SelectedObjectCount == 0) {
        AnchorIndex = -1;
        State().GroupBoundsValid = false;
    }
    // The drag origin. dragStep moves it on by each step taken, so every move is measured from the
    // last one.
    DragX = pt.x();
    DragY = pt.y();
    Moved = false;
    // Saving is put off until the first drag step, so a plain click leaves no undo entry.
    State().UndoPending = true;
    FirstMove = true;
    if (button == Qt::RightButton) {
        // The right button starts no drag: ButtonDown goes back to false, so later moves count as
        // hovering, and the handles stay visible.
        m_handles = true;
        ButtonDown = false;
        Designer->UpdateToolBars();
    } else {
        m_outlines = true;
    }
    overlayChanged();
}

void TQelWorkSpace::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = ToPage(e->position().toPoint());
    if (OnMouseMove) OnMouseMove(this, e);
    if (!objectLayer(pt)) {
        TQelReportCtrl::mouseMoveEvent(e);
        return;
    }
    if (!Designer) return;
    // Hovering sets this too; press clears it, so at the release it tells whether the mouse moved
    // since the press.
    Moved = true;
    FieldDragOver = false;
    if (ButtonDown && (e->buttons() & Qt::LeftButton))
        dragStep(pt, e->buttons(), e->modifiers());
    else if (!ButtonDown)
        hover(pt);
    // hover only stores its choice in m_cursor; the widget gets it here.
    setCursor(qtCursor(m_cursor));
}

void TQelWorkSpace::hover(QPoint pt)
{
    // The state of the arrow button decides between selecting and inserting, so SelectMode is read
    // from it at each hover.
    if (QAbstractButton* arrow = Designer->GetSelectButton()) SelectMode = arrow->isChecked();
    if (!SelectMode) {
        // An existing frame just follows the pointer with its size. An empty one is built anew
        // with the default size for new objects.
        if (spanX(State().TrackRect) <= 0)
            State().TrackRect = hoverFrame(pt);
        else
            State().TrackRect.moveTopLeft(pt);
        m_track = !isDialogPage();
        m_cursor = TQelCursor::Cross;
        overlayChanged();
        if (RepaintWindow) RepaintWindow();
        return;
    }
    const QList<TQelView*>& list = objects();
    TQelCursor c = TQelCursor::Default;
    if (State().SelectedObjectCount == 0) {
        State().TrackRect = ltrb(pt.x(), pt.y(), pt.x(), pt.y());
    } else if (State().SelectedObjectCount == 1) {
        for (const TQelView* v : list) {
            if (!v->Selected) continue;
            const int l = v->GetLeft(), t = v->GetTop(), w = v->GetWidth(), h = v->GetHeight();
            // Corners are tested before the middles of the sides, so on a small object, where the
            // handles overlap, the corner wins.
            if (atHandle(l, t, pt, 2) || atHandle(l + w, t + h, pt, 2))
                c = TQelCursor::SizeNWSE;
            else if (atHandle(l + w, t, pt, 2) || atHandle(l, t + h, pt, 2))
                c = TQelCursor::SizeNESW;
            else if (atHandle(l + w / 2, t, pt, 2) || atHandle(l + w / 2, t + h, pt, 2))
                c = TQelCursor::SizeNS;
            else if (atHandle(l, t + h / 2, pt, 2) || atHandle(l + w, t + h / 2, pt, 2))
                c = TQelCursor::SizeWE;
            break;
        }
    } else {
        // AnchorIndex is a position in the list and not a pointer, so it is checked against the
        // present length before use.
        const TQelView* anchor = AnchorIndex >= 0 && AnchorIndex < list.size() ? list.at(AnchorIndex) : nullptr;
        if (anchor && atHandle(anchor->GetLeft() + anchor->GetWidth(), anchor->GetTop() + anchor->GetHeight(), pt, 2)) {
            c = TQelCursor::SizeNWSE;
        } else {
            for (TQelView* e : list) {
                // For a group that is not on its anchor handle, the search goes for two selected
                // neighbours with a common vertical edge near the pointer. This first object has
                // to contain the point, edges included.
                if (!e->Selected ||
                    !(pt.x() >= e->GetLeft() && pt.x() <= e->GetLeft() + e->GetWidth() && pt.y() >= e->GetTop() &&
                      pt.y() <= e->GetTop() + e->GetHeight()))
                    continue;
                for (TQelView* f : list) {
                    if (f == e || !f->Selected) continue;
                    // The two must share some height; touching at a single line is enough.
                    if (f->GetTop() > e->GetTop() + e->GetHeight() || e->GetTop() > f->GetTop() + f->GetHeight())
                        continue;
                    const int eL = e->GetLeft(), eR = eL + e->GetWidth(), fL = f->GetLeft(), fR = fL + f->GetWidth();
                    TQelView *left = nullptr, *right = nullptr;
                    // The edges have to match exactly, and the grip reaches 2 pixels into either
                    // object: for an edge at 100, x from 100 to 102 works when e is on the right
                    // and 98 to 100 when it is on the left.
                    if (fR == eL && eL <= pt.x() && pt.x() <= eL + 2) {
                        left = f;
                        right = e;
                    } else if (eR == fL && fL - 2 <= pt.x() && pt.x() <= fL) {
                        left = e;
                        right = f;
                    }
                    if (!left) continue;
                    c = TQelCursor::HSplit;
                    // Both start equal. The drag moves EdgeX alone, and release takes the
                    // difference as the change in width.
                    EdgeX = EdgeStartX = right->GetLeft();
                    EdgeTop = e->GetTop();
                    EdgeBottom = e->GetTop() + e->GetHeight();
                    EdgeLeftObject = left;
                    EdgeRightObject = right;
                    break;
                }
                if (c == TQelCursor::HSplit) break;
            }
        }
    }
    m_cursor = c;
}

void TQelWorkSpace::dragStep(QPoint pt, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    if (Tracking) {
        // Right and bottom may pass left and top here; the rectangle is put in order when it is
        // drawn and at the release.
        State().TrackRect.setRight(pt.x());
        State().TrackRect.setBottom(pt.y());
        overlayChanged();
        if (m_cursor == TQelCursor::Cross && RepaintWindow) RepaintWindow();
        return;
    }
    // Runs once per drag and before the first change, so that the undo entry holds the old state
    // and the region covers the old places, which release repaints.
    if (State().UndoPending) {
        Designer->BuildSelectionRegion();
        Designer->SaveUndo(ukChanged);
        State().UndoPending = false;
    }
    int dx = pt.x() - DragX, dy = pt.y() - DragY;
    // With Alt the step is cut to whole grid units. For a grid of 8 a move of 19 gives 16; the
    // origin moves on by 16 as well, so the other 3 count towards the next step.
    if (mods & Qt::AltModifier) {
        const TQelEditorOptions& o = QelEditorOptions();
        const int gx = std::max(1, o.GridSizeX), gy = std::max(1, o.GridSizeY);
        if (std::abs(dx) < gx && std::abs(dy) < gy) return;
        dx = dx / gx * gx;
        dy = dy / gy * gy;
    }
    bool follow = false;
    if (m_cursor == TQelCursor::HSplit && State().GroupBoundsValid) {
        // Only the guide line moves during the drag; both objects change at the release.
        m_guide = true;
        EdgeX += dx;
        DragX += dx;
    } else if (State().GroupBoundsValid && sizingCursor()) {
        resizeGroup(dx, dy);
        DragX += dx;
        DragY += dy;
    } else if (m_cursor == TQelCursor::Default && State().SelectedObjectCount > 0) {
        for (TQelView* v : std::as_const(objects()))
            if (v->Selected && !(v->Restrictions & 0x20)) {
                v->SetLeft(v->GetLeft() + dx);
                v->SetTop(v->GetTop() + dy);
            }
        DragX += dx;
        DragY += dy;
        follow = true;
    } else if (sizingCursor()) {
        for (TQelView* v : std::as_const(objects()))
            if (v->Selected) {
                resizeOne(v, dx, dy);
                break;
            }
        DragX += dx;
        DragY += dy;
        if (RepaintWindow) RepaintWindow();
        follow = true;
    }
    FirstMove = false;
    overlayChanged();
    // Scrolling follows a move or a single resize, and only with the left button alone and no
    // modifier key.
    if (follow && buttons == Qt::LeftButton && mods == Qt::NoModifier) scrollIntoView(pt);
}

void TQelWorkSpace::resizeOne(TQelView* v, int dx, int dy)
{
    int l = v->GetLeft(), t = v->GetTop(), w = v->GetWidth(), h = v->GetHeight();
    // Each sizing cursor stands for two opposite handles, so the first step finds out which one
    // was pressed from the drag origin. The answer is kept until the release: 1 and 2 are top left
    // and bottom right, 3 and 4 top right and bottom left, 5 and 6 left and right, 7 and 8 top and
    // bottom.
    if (!ResizeCorner) {
        const QPoint at(DragX, DragY);
        switch (m_cursor) {
        case TQelCursor::SizeNWSE:
            ResizeCorner = atHandle(l, t, at, 3) ? 1 : 2;
            break;
        case TQelCursor::SizeNESW:
            ResizeCorner = atHandle(l + w, t, at, 3) ? 3 : 4;
            break;
        case TQelCursor::SizeWE:
            ResizeCorner = atHandle(l, t + h / 2, at, 3) ? 5 : 6;
            break;
        default:
            ResizeCorner = atHandle(l + w / 2, t, at, 3) ? 7 : 8;
            break;
        }
    }
    // Restriction bit 0x10 blocks resizing, here as well as in resizeGroup and for the split in
    // release.
    if (v->Restrictions & 0x10) return;
    const quint8 c = ResizeCorner;
    // On the left side position and width change by opposite amounts, which keeps the right edge
    // where it is; the top works the same way below.
    if (c == 1 || c == 4 || c == 5) {
        l += dx;
        w -= dx;
    } else if (c == 2 || c == 3 || c == 6) {
        w += dx;
    }
    if (c == 1 || c == 3 || c == 7) {
        t += dy;
        h -= dy;
    } else if (c == 2 || c == 4 || c == 8) {
        h += dy;
    }
    // Past the opposite side the object turns right way out and the drag
    // goes on with the handle on that side.
    static const quint8 flipX[9] = {0, 3, 4, 1, 2, 6, 5, 7, 8};
    static const quint8 flipY[9] = {0, 4, 3, 2, 1, 5, 6, 8, 7};
    // With left 50 and width 10, pulling the right edge by -25 gives width -15: left becomes 35,
    // width 15 and corner 6 turns into 5, while the fixed edge stays at 50.
    if (w < 0) {
        l += w;
        w = -w;
        ResizeCorner = flipX[ResizeCorner];
    }
    if (h < 0) {
        t += h;
        h = -h;
        // Takes the corner already flipped sideways, so passing both sides in one step works: 2
        // becomes 4 above and then 1.
        ResizeCorner = flipY[ResizeCorner];
    }
    v->SetLeft(l);
    v->SetTop(t);
    v->SetWidth(w);
    v->SetHeight(h);
}

void TQelWorkSpace::resizeGroup(int dx, int dy)
{
    // A step that would take the right or bottom past the opposite side is not applied, so the
    // group can shrink to nothing but not turn over.
    if (State().TrackRect.right() + dx >= State().TrackRect.left()) State().TrackRect.setRight(State().TrackRect.right() + dx);
    if (State().TrackRect.bottom() + dy >= State().TrackRect.top()) State().TrackRect.setBottom(State().TrackRect.bottom() + dy);
    // A saved span of 0 (everything on one line) leaves that direction unscaled.
    const int sw = spanX(State().SavedTrackRect), sh = spanY(State().SavedTrackRect);
    // The factor compares the present rectangle with the saved one, over the whole drag and not
    // for this step alone.
    const double kx = sw > 0 ? double(spanX(State().TrackRect)) / sw : 1.0;
    const double ky = sh > 0 ? double(spanY(State().TrackRect)) / sh : 1.0;
    for (TQelView* v : std::as_const(objects())) {
        if (!v->Selected || (v->Restrictions & 0x10)) continue;
        const QRect s = SavedBounds(v);
        const double rx = s.x() - GroupLeft, ry = s.y() - GroupTop;
        const int x = roundEven(rx * kx), y = roundEven(ry * ky);
        v->SetLeft(GroupLeft + x);
        // The width is the difference of two rounded edges, so neighbours keep touching. At factor
        // 1.5, objects 5 wide at 0 and 5 get the edges 0, 8 and 15 and so the widths 8 and 7;
        // rounding each width of 7.5 alone would give 8 twice and an overlap.
        v->SetWidth(roundEven(rx * kx + s.width() * kx) - x);
        v->SetTop(GroupTop + y);
        v->SetHeight(roundEven(ry * ky + s.height() * ky) - y);
    }
}

void TQelWorkSpace::scrollIntoView(QPoint pt)
{
    QWidget* viewport = parentWidget();
    auto* area = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    // Works only when this control sits directly in the viewport of a scroll area; in another
    // layout nothing scrolls.
    if (!area || area->viewport() != viewport) return;
    const double k = Page()->Zoom / 100.0;
    const int x = int(pt.x() * k), y = int(pt.y() * k);
    bool scrolled = false;
    auto follow = [&](QScrollBar* bar, int v, int offset, int client) {
        int to = bar->value();
        // The offset is the first visible pixel. With offset 100 and 400 visible, a pointer at 520
        // scrolls to 120 and one at 80 scrolls to 80.
        if (v > offset + client)
            to = v - client;
        else if (v < offset)
            to = v;
        if (to != bar->value()) {
            bar->setValue(to);
            scrolled = true;
        }
    };
    follow(area->horizontalScrollBar(), x, -this->x(), viewport->width());
    follow(area->verticalScrollBar(), y, -this->y(), viewport->height());
    if (scrolled) update();
}

void TQelWorkSpace::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pt = ToPage(e->position().toPoint());
    if (!objectLayer(pt)) {
        TQelReportCtrl::mouseReleaseEvent(e);
        DeselectObjects();
        return;
    }
    if (!Designer || e->button() != Qt::LeftButton) return;
    release(pt);
}

void TQelWorkSpace::release(QPoint)
{
    ButtonDown = false;
    m_outlines = false;
    // The cross cursor is tested before Tracking, because drawing a new object sets Tracking too
    // and would otherwise end as a selection.
    if (m_cursor == TQelCursor::Cross) {
        releaseInsertion(false, QString());
        return;
    }
    const QList<TQelView*>& list = objects();
    if (Tracking) {
        m_track = false;
        // The overlap test below needs left before right and top before bottom, whichever way the
        // frame was drawn.
        State().TrackRect = normalised(State().TrackRect);
        Tracking = false;
        for (TQelView* v : list) {
            const int l = v->GetLeft(), t = v->GetTop();
            // Touching the frame is enough; an object need not lie inside it. Objects already
            // selected are passed over so that the count stays right.
            if (l <= State().TrackRect.right() && State().TrackRect.left() <= l + v->GetWidth() && t <= State().TrackRect.bottom() &&
                State().TrackRect.top() <= t + v->GetHeight() && !v->Selected) {
                v->Selected = true;
                ++State().SelectedObjectCount;
            }
        }
        ComputeSelectionBounds();
        Designer->UpdateToolBars();
        m_handles = true;
        overlayChanged();
        return;
    }
    // The area to repaint: where the selected objects were and where they are.
    auto refreshArea = [&] {
        QRegion area = State().SelectionRegion;
        for (const TQelView* v : list)
            if (v->Selected) {
                const TQelRect r = v->GetRegion(true);
                area += QRect(r.Left, r.Top, r.width(), r.height());
            }
        return area;
    };
    if (Moved && State().GroupBoundsValid && m_cursor == TQelCursor::HSplit) {
        m_guide = false;
        // Moves the common edge and leaves the outer ones: with a at 15, widths of 60 and 40
        // become 75 and 25. It is dropped if either width would reach 0. The right object must be
        // free to move as well as to resize, hence 0x30.
        const int a = EdgeX - EdgeStartX;
        TQelView *l = EdgeLeftObject, *r = EdgeRightObject;
        if (l && r && !(l->Restrictions & 0x10) && !(r->Restrictions & 0x30) && l->GetWidth() + a > 0 &&
            r->GetWidth() - a > 0) {
            l->SetWidth(l->GetWidth() + a);
            r->SetLeft(r->GetLeft() + a);
            r->SetWidth(r->GetWidth() - a);
        }
        ComputeSelectionBounds();
        RedrawObjects(refreshArea());
    } else if (Moved && State().GroupBoundsValid && sizingCursor()) {
        RedrawObjects(refreshArea());
    } else if (!Moved) {
        Designer->UpdateToolBars();
    } else if (State().SelectedObjectCount == 1) {
        for (TQelView* v : list) {
            if (!v->Selected) continue;
            if (v->GetWidth() < 0) {
                v->SetLeft(v->GetLeft() + v->GetWidth());
                v->SetWidth(-v->GetWidth());
            }
            if (v->GetHeight() < 0) {
                v->SetTop(v->GetTop() + v->GetHeight());
                v->SetHeight(-v->GetHeight());
            }
            // The default cursor means the object was only moved, so AfterResize is left out then.
            if (m_cursor != TQelCursor::Default) v->AfterResize();
        }
        RedrawObjects(refreshArea());
        State().SelectionRegion = QRegion();
        Designer->UpdateToolBars();
        Designer->RefreshStatus();
    } else {
        RedrawObjects(refreshArea());
        State().SelectionRegion = QRegion();
        // The saved bounds still hold the old places; they have to be taken again before the group
        // can be scaled from them.
        ComputeSelectionBounds();
        Designer->RefreshStatus();
    }
    Moved = false;
    // Cleared so that the next resize finds its handle from its own press point.
    ResizeCorner = 0;
    m_handles = true;
    overlayChanged();
}

void TQelWorkSpace::releaseInsertion(bool fromDrop, const QString& memo)
{
    SelectMode = true;
    if (!isDialogPage()) {
        m_track = false;
        // A click without a drag leaves a single point, so the default frame kept by press takes
        // its place.
        if (State().TrackRect.left() == State().TrackRect.right() && State().TrackRect.top() == State().TrackRect.bottom()) State().TrackRect = State().SavedTrackRect;
    }
    State().TrackRect = normalised(State().TrackRect);
    Tracking = false;
    const QList<QAbstractButton*> buttons = paletteButtons(Designer);
    // Goes back to selecting, after a success and after a failure alike, so one press of a palette
    // button inserts at most one object.
    auto pressArrow = [&] {
        if (QAbstractButton* arrow = Designer->GetSelectButton()) arrow->setChecked(true);
        SetDesignCursor(TQelCursor::Default);
        overlayChanged();
    };
    int tag = -1;
    // The checked button decides what is created. Buttons without a tag give -1 and are passed
    // over.
    for (const QAbstractButton* b : buttons)
        if (b->isChecked() && QelPaletteTag(b) >= 0) {
            tag = QelPaletteTag(b);
            break;
        }
    TQelView* obj = nullptr;
    try {
        // Tags below 10 are passed to the factory as the kind itself. From 10 on they count
        // through the class registry, so 12 is the entry at index 2, created as kind 2 with the
        // class name.
        if (tag >= 0 && tag < 10) {
            obj = CreateReportObject(tag, QString());
        } else if (tag >= 10) {
            const QList<TQelObjectClassEntry>& classes = QelObjectClasses();
            // An index past the registry names no class: the factory refuses it.
            const QString name =
                tag - 10 < classes.size() ? QString::fromLatin1(classes.at(tag - 10).Class->name) : QString();
            obj = CreateReportObject(2, name);
        }
    } catch (const EQelError& err) {
        MsgWarning(err.message());
    }
    if (!obj) {
        pressArrow();
        return;
    }
    auto* cell = dynamic_cast<TQelReportCell*>(obj);
    if (cell) cell->SetPage(Page());
    // At the end of the list the object lies on top, as hit testing and drawing both start from
    // there.
    objects().append(obj);
    {
        // Naming runs with a host in the evaluation context: the current one, or this page if
        // there is none. The rollback puts the old value back at the end of the block, on an
        // exception too.
        QScopedValueRollback<rpt::QelReportHost*> current(rpt::EvalContext().report, rpt::EvalContext().report ? rpt::EvalContext().report : Page());
        SetUniqueName(*obj);
    }
    int w = spanX(State().TrackRect), h = spanY(State().TrackRect);
    // If either side is zero both are replaced, so a frame of 50 by 0 takes the object's own width
    // and height.
    if (w == 0 || h == 0) {
        w = obj->GetWidth();
        h = obj->GetHeight();
    }
    unselectAll();
    obj->SetLeft(State().TrackRect.left());
    obj->SetTop(State().TrackRect.top());
    obj->SetWidth(w);
    obj->SetHeight(h);
    // Emptied so that the next hover in insert mode builds a fresh frame of default size.
    State().TrackRect = QRect();
    if (obj->KindCode != 10) obj->FrameWidth = 0;
    obj->FrameColor = clBlack;
    obj->FillColor = clWhite;
    obj->Selected = true;
    if (cell) {
        cell->FrameTyp = 0;
        for (int side = sdLeft; side <= sdBottom; ++side) {
            TQelCellBorder b = cell->GetBorder(side);
            b.Style = lsNone;
            cell->SetBorder(side, b);
        }
        TQelLogFont font = MakeLogFont(State().NewObjectFontName, State().NewObjectFontSize);
        // The style is a set of bits: 1 bold, 2 italic, 4 underlined, 8 struck out. A value of 5
        // gives weight 700 and an underline.
        font.Weight = (State().NewObjectFontStyle & 1) ? 700 : 400;
        font.Italic = (State().NewObjectFontStyle & 2) ? 1 : 0;
        font.Underline = (State().NewObjectFontStyle & 4) ? 1 : 0;
        font.StrikeOut = (State().NewObjectFontStyle & 8) ? 1 : 0;
        font.CharSet = State().NewObjectCharset;
        cell->SetLogFont(font);
        cell->TextColor = clBlack;
    }
    State().SelectedObjectCount = 1;
    State().LastClickedObject = obj;
    // With one object selected this clears the anchor and marks the group bounds as not valid.
    ComputeSelectionBounds();
    if (!memo.isEmpty()) {
        try {
            obj->SetMemo(QStringList{memo});
        } catch (const EQelError&) {
            // The memo stays; the object shows its error mark.
        }
    }
    const TQelRect r = obj->GetRegion(true);
    RedrawObjects(QRect(r.Left, r.Top, r.width(), r.height()));
    m_handles = true;
    overlayChanged();
    Designer->UpdateToolBars();
    // An insertion is recorded once the object is in the list and selected, whereas a change is
    // recorded before it happens.
    Designer->SaveUndo(ukInserted);
    // A dropped field already brings its text, so the editor stays closed for it, as it does for
    // dialog controls.
    if (QelEditorOptions().EditAfterInsert && !fromDrop && !obj->InheritsFrom(TQelControl::StaticClass()))
        Designer->EditSelected();
    pressArrow();
}

void TQelWorkSpace::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!Designer) {
        TQelReportCtrl::mouseDoubleClickEvent(e);
        return;
    }
    // The double click comes instead of a second press: nothing else runs
    // for that press.
    ButtonDown = false;
    // With no object selected the double click goes to the page: its script on a dialog page, the
    // grid otherwise.
    if (State().SelectedObjectCount == 0) {
        if (isDialogPage())
            Page()->EditPageScript();
        else
            TQelReportCtrl::mouseDoubleClickEvent(e);
    } else if (State().SelectedObjectCount == 1) {
        for (TQelView* v : std::as_const(objects()))
            if (v->Selected) {
                v->Edit();
                break;
            }
        Designer->ObjectsChanged();
    }
}

void TQelWorkSpace::contextMenuEvent(QContextMenuEvent* e)
{
    // Over the object layer the grid's selection stays as it is.
    if (objectLayer(ToPage(e->pos())))
        e->ignore();
    else
        TQelReportCtrl::contextMenuEvent(e);
}

void TQelWorkSpace::leaveEvent(QEvent* e)
{
    TQelReportCtrl::leaveEvent(e);
    if ((!SelectMode && !ButtonDown) || FieldDragOver) {
        if (!isDialogPage()) hideTrackFrame();
        // The frame is moved far off the page but not emptied, so its size survives and hover can
        // bring it back to the pointer.
        State().TrackRect.translate(-10000, -10000);
    }
}

// ---- Data fields dropped from the field list

bool TQelWorkSpace::fromListBox(const QDropEvent* e) const
{
    // A drag from another application has no source object, so the cast fails and the drop is
    // refused. Dialog pages take no fields.
    QObject* source = DragSourceHook() ? DragSourceHook()(e) : e->source();
    return qobject_cast<QListWidget*>(source) && Designer && !isDialogPage();
}

void TQelWorkSpace::dragEnterEvent(QDragEnterEvent* e)
{
    if (fromListBox(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TQelWorkSpace::dragMoveEvent(QDragMoveEvent* e)
{
    if (!fromListBox(e)) {
        e->ignore();
        return;
    }
    const QPoint pt = ToPage(e->position().toPoint());
    // Over a cell the field would go into the cell itself, so the frame of a new object is hidden.
    if (CellAt(pt)) {
        if (FieldDragOver) {
            FieldDragOver = false;
            hideTrackFrame();
        }
    } else {
        // The same shift of 4 pixels is used in dropEvent, so the object lands where the frame was
        // shown.
        const QRect frame = hoverFrame(pt - QPoint(4, 4));
        State().TrackRect = frame;
        FieldDragOver = true;
        m_track = true;
        overlayChanged();
    }
    e->acceptProposedAction();
}

void TQelWorkSpace::dragLeaveEvent(QDragLeaveEvent* e)
{
    TQelReportCtrl::dragLeaveEvent(e);
    // Only a frame this drag has put up is taken away, and the flag is cleared for the next drag.
    if (FieldDragOver) {
        hideTrackFrame();
        State().TrackRect.translate(-10000, -10000);
        FieldDragOver = false;
    }
}

void TQelWorkSpace::dropEvent(QDropEvent* e)
{
    if (!fromListBox(e)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const TQelInsFieldsForm* list = Designer->FieldList();
    // The text comes from the field list's current entry and not from the data of the drop;
    // without a list it is empty.
    const QString field = list ? list->CurrentFieldText : QString();
    const QPoint pt = ToPage(e->position().toPoint());
    if (TQelReportCell* cell = CellAt(pt)) {
        try {
            // A refused text is reported in a message, and the cell is still selected afterwards.
            cell->SetText(QLatin1Char('=') + field);
        } catch (const EQelError& err) {
            MsgWarning(err.message());
        }
        ClearSelection();
        SelectCell(cell);
        SelectMode = true;
        SetDesignCursor(TQelCursor::Default);
        return;
    }
    State().TrackRect = hoverFrame(pt - QPoint(4, 4));
    FieldDragOver = false;
    m_handles = false;
    overlayChanged();
    // The drop goes through the insertion path, which reads the kind of object from the checked
    // palette button, so the text button has to be checked before releaseInsertion runs.
    if (QAbstractButton* text = Designer->GetTextButton()) text->setChecked(true);
    SetDesignCursor(TQelCursor::Cross);
    ButtonDown = false;
    releaseInsertion(true, QLatin1Char('=') + field);
}
