#pragma once
// The grid control: shows one report page at a zoom, keeps a selection of
// cells, edits a cell's text in place and drags row and column borders.

#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "report/output/qeledit.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <array>
#include <functional>

class TQelReportCell;
class TQelPrintTarget;

class TQelReportCtrl : public QWidget, public TQelGridControl {
    Q_OBJECT
public:
    explicit TQelReportCtrl(QWidget* parent = nullptr);
    ~TQelReportCtrl() override;

    TQelReport* Page() const { return m_page; }
    bool OwnsPage() const { return m_ownsPage; }
    // Shows a page owned elsewhere; none makes a new empty owned page.
    void SetReport(TQelReport* page);

    QList<TQelReportCell*> Selection;
    TQelReportCell* EditCell = nullptr;
    TQelEdit* Editor() const { return m_editor; }
    QPoint LastPoint;
    bool Stretched = false;
    bool PreviewMode = false;
    bool PaintLocked = false;
    bool AutoStretch = false;
    bool ReadOnly = false;
    bool GridReset = true;

    int GetZoom() const { return m_page->Zoom; }
    void SetZoom(int percent);
    void UpdateSize();
    void StretchToContent();

    // Selection.
    TQelReportCell* CellAt(QPoint pagePoint) const;
    TQelView* ObjectAt(QPoint pagePoint) const;
    bool SelectCell(TQelReportCell* cell);
    bool UnselectCell(TQelReportCell* cell);
    void ClearSelection();
    bool IsSelected(const TQelReportCell* cell) const { return cell && Selection.contains(cell); }
    bool HasSelection() const { return !Selection.isEmpty(); }
    bool HasLines() const { return !m_page->Rows.isEmpty(); }
    bool NothingSelected(bool checkCells) const;
    // Left/Right the cell indexes, Top/Bottom the row indexes; (999999,
    // 9999999, 0, 0) without a selection.
    QRect GetSelectionRange() const;
    // The first selected cell's font; none without a selection.
    std::optional<QFont> GetSelectionFont() const;

    // In-place editing.
    void BeginCellEdit(TQelReportCell* cell) override;
    void EndCellEdit();
    void EndEditAndSelect();
    void EditSelection();

    void UpdateLayout();

    // Table commands over the selection.
    QList<TQelReportCell*> CopyList; // cells of the page, never deleted ones
    bool CutMode = false;
    void AddLine();
    void InsertLine();
    void DeleteLines();
    void SetLineHeight(int value);
    void NewTable(int cols, int rows);
    void AddCell();
    void InsertCell();
    void DeleteCells();
    void SetCellWidth(int value);
    void ClearSelectionText();
    // Format of the selected cells.
    void SetTextMode(quint8 mode);
    void SetIndent(int value);
    void SetVAlign(quint8 value);
    void SetHAlign(quint8 value);
    void SetTextColor(TQelColor color);
    void SetFillColor(TQelColor color);
    void SetLogFont(const TQelLogFont& font);
    void SetFont(const QFont* font);
    void SetBorder(int side, const TQelCellBorder& border);
    void InsertColumnAt(TQelReportCell* cell, bool before);
    void InsertColumn();
    void AddColumn();
    void DeleteColumn();
    void MergeSelection();
    bool CanUnmerge() const;
    void UnmergeSelection();
    void SplitCell(int parts);
    int AutoSplitCell();
    void AlignEdges(bool right);
    // Borders: outer left, outer top, inner horizontal, inner vertical,
    // outer right, outer bottom.
    struct BorderSet {
        std::array<TQelCellBorder, 6> Sides;
        TQelCellDiagonal Diagonal;
    };
    enum BorderFlag { bfLeft = 1, bfTop = 2, bfInnerH = 4, bfInnerV = 8, bfRight = 0x10, bfBottom = 0x20, bfDiagonal = 0x40 };
    void SetSelectionBorders(const BorderSet& borders, int flags);
    bool CanCopy() const { return HasSelection(); }
    bool CanPaste() const { return !CopyList.isEmpty(); }
    void CopySelection();
    void CutSelection();
    void PasteCells();
    // Cells and their frames as designed, on one sheet of a job of the
    // target; false when the job could not be started. The target raises
    // EQelError for a job it could not end.
    bool PrintDesign(TQelPrintTarget& target);
    // The same, scaled to fit a canvas of that size.
    void PaintDesign(QPainter& p, QSize canvas);

    // Events.
    std::function<void(TQelReportCtrl*, const QList<TQelReportCell*>&)> OnSelectChange;
    std::function<void(TQelReportCtrl*, const QString&infos)> BeforeDocChanged, AfterDocChanged;
    std::function<void(TQelReportCtrl*, int x, int y)> OnMouseDrag;

    // Control pixels to page pixels and back.
    QPoint ToPage(QPoint p) const;
    QRect ToControl(const TQelRect& r) const;

    // TQelGridControl.
    void InvalidatePageRect(const TQelRect& r) override;
    bool IsEditingCell(const TQelReportCell* cell) const override { return cell && cell == EditCell; }
    void PageDestroyed(TQelReport* page) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Page painting in page pixels.
    virtual void PaintView(QPainter& p);
    // Free objects over the painted page, in page pixels: those up to
    // `maxIndex` within `region`. Nothing here.
    virtual void DrawObjects(QPainter&, int /*maxIndex*/, const QRegion& /*region*/) { }

private:
    // Takes cells no longer on the page out of the copy list.
    void dropDeadCopies();
    // The selected free objects that are cells.
    QList<TQelReportCell*> selectedFreeCells() const;
    enum class Drag { None, Select, Row, Column };
    void handleMouseDown(QPoint pagePoint, Qt::KeyboardModifiers mods);
    void closeEditorKeepingText();
    void trackSelection(QPoint pagePoint, bool keep);
    void selectInRect(QPoint pagePoint, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    void trackGridLine(QPoint pagePoint);
    void endRowDrag();
    void endColumnDrag();
    void editorTextChanged();
    void placeEditor();
    void updateCursor(QPoint pagePoint);

    TQelReport* m_page = nullptr;
    bool m_ownsPage = true;
    QPointer<TQelEdit> m_editor;
    Drag m_drag = Drag::None;
    TQelReportCell* m_dragCell = nullptr;
    QList<TQelReportCell*> m_dragCells;
    int m_guide = 0; // page pixels
    int m_limitLow = 0, m_limitHigh = 0;
};
