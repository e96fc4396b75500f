#pragma once
// The design surface: the grid control with the page's free objects on top.
// It draws them, selects them with handles or a rubber band, moves and
// resizes them (one by its handles, several in proportion), drags the edge
// two of them share, inserts new ones from the object palette and takes
// data fields dropped from the field list. Only the mouse is handled here;
// keys belong to the designer window.
//
// Handles, outlines, the rubber band, the insertion frame and the edge
// guide are overlays painted after the page; showing or hiding one repaints
// only its own area.

#include "designer/qeldesignbase.h"
#include "report/output/qelreportctrl.h"

#include <QRegion>
#include <functional>
#include <unordered_map>

class TQelView;
class QAbstractButton;

// The surface's own cursor, which also tells the mouse handlers what a
// press is about to do.
enum class TQelCursor : quint8 { Default, SizeWE, SizeNS, SizeNWSE, SizeNESW, Cross, HSplit };

class TQelWorkSpace : public TQelReportCtrl {
    Q_OBJECT
public:
    // The current designer becomes the surface's designer.
    explicit TQelWorkSpace(QWidget* owner);
    ~TQelWorkSpace() override;

    TQelDesignerBase* Designer = nullptr;
    // The designer's selection and frames; the surface's own without one.
    TQelDesignState& State() { return Designer ? *Designer : m_ownState; }
    const TQelDesignState& State() const { return Designer ? *Designer : m_ownState; }
    bool ButtonDown = false;
    bool Moved = false;
    bool Tracking = false;
    // The palette's arrow is down: hovering shows handles and sizing cursors.
    bool SelectMode = true;
    // 1 top-left, 2 bottom-right, 3 top-right, 4 bottom-left, 5 left,
    // 6 right, 7 top, 8 bottom; 0 not chosen yet.
    quint8 ResizeCorner = 0;
    int DragX = 0, DragY = 0;
    // The guide at a common edge: x, and the top and bottom of the object
    // under the mouse.
    int EdgeX = 0, EdgeTop = 0, EdgeBottom = 0;
    int EdgeStartX = 0;
    TQelView* EdgeLeftObject = nullptr;
    TQelView* EdgeRightObject = nullptr;
    // The selected object with the right-most right edge (then the lowest
    // bottom); -1 when none.
    int AnchorIndex = -1;
    int GroupLeft = 10000, GroupTop = 10000;
    bool FirstMove = false;
    bool FieldDragOver = false;

    TQelCursor DesignCursor() const { return m_cursor; }
    void SetDesignCursor(TQelCursor c);

    // Idle mouse with the default cursor (the designer calls it when shown).
    void ResetMouseState();
    // Kind 0 repaints the objects, 1 shows or hides the handles of the
    // selected objects, 2 their outlines. Nothing in print mode.
    void DrawSelectionMarks(quint8 kind, bool show = true);
    // Measures a multiple selection: anchor, group bounds, each object's
    // saved bounds.
    void ComputeSelectionBounds();
    void DeselectObjects();
    // Repaints the objects within a region of page pixels.
    void RedrawObjects(const QRegion& region);
    // The bounds an object had when the selection was last measured.
    QRect SavedBounds(const TQelView* view) const;

    // Fired by every press and move the surface sees, before its own handling.
    std::function<void(TQelWorkSpace*, QMouseEvent*)> OnMouseDown, OnMouseMove;
    // The designer window repaints while an insertion frame or a resize
    // follows the mouse.
    std::function<void()> RepaintWindow;
    // Test hook: the source of a drag (the drag manager's otherwise).
    static std::function<QObject*(const QDropEvent*)>& DragSourceHook();

protected:
    void DrawObjects(QPainter& p, int maxIndex, const QRegion& region) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool objectLayer(QPoint pt) const;
    bool isDialogPage() const;
    bool sizingCursor() const;
    QList<TQelView*>& objects() const;
    void press(QPoint pt, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void hover(QPoint pt);
    void dragStep(QPoint pt, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    void release(QPoint pt);
    void releaseInsertion(bool fromDrop, const QString& memo);
    void resizeOne(TQelView* v, int dx, int dy);
    void resizeGroup(int dx, int dy);
    void scrollIntoView(QPoint pt);
    void unselectAll();
    void hideTrackFrame();
    // Overlays: after any change the old and the new area are repainted.
    QRegion overlayRegion() const;
    void overlayChanged();
    void paintOverlays(QPainter& p);
    QRegion toControl(const QRegion& pageRegion) const;
    QRect hoverFrame(QPoint at) const;
    bool fromListBox(const QDropEvent* e) const;

    TQelCursor m_cursor = TQelCursor::Default;
    bool m_handles = true;
    bool m_outlines = false;
    bool m_track = false;
    bool m_guide = false;
    QRegion m_overlay;
    std::unordered_map<const TQelView*, QRect> m_saved;
    TQelDesignState m_ownState;
};

// The palette button a tag names: its "Tag" property (-1 the arrow, 0 plain
// text, 1 picture, 10 + n the registered class n).
int QelPaletteTag(const QAbstractButton* button);
