#pragma once
// A grid of text cells addressed (col, row), both counted from 0, shown by a
// table view. Fixed rows hold the column titles and fixed column 0 holds the
// row numbers; they are shown as the view's headers and stay when the grid
// scrolls. Body rows and columns can be frozen besides (setFrozen counts
// them from the first body row and the first column after the fixed one).
// Cells may be written at any column, also beyond colCount: those are kept
// with their row but never shown (windows carry hidden ids there).

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "numbers.h"
#include "rowcells.h"

namespace plat {

class StringGridModel;
class StringGridHeader;
class StringGridDelegate;
class FrozenPane;

// A table view whose first rows and columns can be frozen: they stay in
// view while the rest scrolls under them, in both directions. Frozen cells
// are shown, clicked and edited in panes laid over the view that share its
// model, selection and delegate; keys go to the view, which opens an editor
// of a frozen cell in its pane. The last row (a total) can be frozen too:
// while the view does not show it whole, a pane shows it at the foot of
// the view, above the horizontal scroll bar, and the rows scroll under it.
// With a frozen row or column the view scrolls by pixel.
class FrozenTableView : public QTableView {
    Q_OBJECT

public:
    explicit FrozenTableView(QWidget* parent = nullptr);
    ~FrozenTableView() override;

    // The first `rows` rows and `cols` columns of the model; 0 and 0 freeze
    // nothing.
    void setFrozen(int rows, int cols);
    int frozenRowCount() const { return frozenRows_; }
    int frozenColCount() const { return frozenCols_; }
    // The model's last row stays in view at the foot of the view; it
    // scrolls sideways with the columns, its frozen columns stay.
    void setFrozenLastRow(bool on);
    bool hasFrozenLastRow() const { return frozenLast_; }
    // The panes, for tests: the frozen columns (with their titles), the
    // frozen rows (with their row titles), and the cells in both; the last
    // row (with its row title) and its cells in the frozen columns; null
    // when there is none. The last row's panes are hidden while the view
    // shows that row whole.
    QTableView* frozenColumnPane() const;
    QTableView* frozenRowPane() const;
    QTableView* frozenCornerPane() const;
    QTableView* frozenLastRowPane() const;
    QTableView* frozenLastRowCornerPane() const;

    // Spans and column delegates, in the view and in its panes alike.
    void setSpan(int row, int column, int rowSpan, int columnSpan);
    void clearSpans();
    void setItemDelegateForColumn(int column, QAbstractItemDelegate* delegate);

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The open cell editor, in the view or in a pane; null when none is open.
    QWidget* openEditor() const;
    // Writes what the open editor holds into its cell and closes it; false
    // when none was open.
    bool commitOpenEditor();

protected:
    // Only editors the view holds open count (see isOpenEditorOf).
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // Hides (or shows) each model row as `hidden` says, in the view and its
    // panes alike, in one pass: the headers place their sections once at
    // the end, not once for every row.
    void setRowsHidden(const std::function<bool(int)>& hidden);
    bool viewportEvent(QEvent* e) override;
    // Set by a listener of doubleClicked that acted on the click (opened a
    // picker): the double-click then opens no cell editor, in the view or
    // in a pane.
    void setDoubleClickTaken(bool taken) { doubleClickTaken_ = taken; }
    // The title header of the frozen column pane; a plain one by default.
    virtual QHeaderView* newPaneHeader(QWidget* parent);
    // Fonts, colours, edit triggers and selection of the view into the panes.
    void syncPaneLook();

private:
    friend class FrozenPane;
    FrozenPane* paneOf(const QModelIndex& index) const;
    // Before a double-click on `view` (the view or a pane) is handled: an
    // edit the first click scheduled is dropped, so none opens while a
    // listener of the double-click runs.
    void dropScheduledEdit(QAbstractItemView* view, QEvent* e);
    // A click on the current cell schedules its editor for after the
    // double-click time, and the view refuses keys to the cell until then:
    // a key typed sooner stops the schedule (in the view and every pane),
    // so it opens the editor at once and is kept.
    void stopScheduledEdits(const QModelIndex& index);
    bool doubleClickTaken_ = false;
    FrozenPane* newPane(bool titles, bool rowTitles, bool lastRow = false);
    void rebuildPanes();
    std::array<FrozenPane*, 5> panes() const { return {colPane_, rowPane_, cornerPane_, lastPane_, lastCornerPane_}; }
    void syncPaneSections();
    void syncSection(Qt::Orientation o, int section);
    void layoutPanes();
    // Shows the last row's panes at the foot of the view while the view
    // does not show that row whole.
    void placeLastRow();
    // The model's last row when it is frozen at the foot and shown; -1
    // otherwise.
    int pinnedLastRow() const;
    int frozenWidth() const;
    int frozenHeight() const;

    int frozenRows_ = 0, frozenCols_ = 0;
    bool frozenLast_ = false;
    bool syncingPanes_ = false; // pane sections set by the view, not dragged
    FrozenPane* colPane_ = nullptr;    // frozen columns, every row
    FrozenPane* rowPane_ = nullptr;    // frozen rows, every column
    FrozenPane* cornerPane_ = nullptr; // both
    FrozenPane* lastPane_ = nullptr;       // the last row, every column
    FrozenPane* lastCornerPane_ = nullptr; // the last row, frozen columns
    QMetaObject::Connection lastRowLink_;  // the view scrolled up or down
    struct PaneSpan {
        int row, col, rows, cols;
    };
    std::vector<PaneSpan> spans_;
    std::vector<QMetaObject::Connection> sectionLinks_;
    QMetaObject::Connection modelLink_;
    std::vector<std::pair<int, QAbstractItemDelegate*>> columnDelegates_;
};

class StringGrid : public FrozenTableView {
    Q_OBJECT

public:
    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    // Counts include the fixed rows and columns.
    int colCount() const;
    void setColCount(int n);
    int rowCount() const;
    void setRowCount(int n); // new rows are empty; dropped rows are gone
    int fixedRows() const;
    void setFixedRows(int n); // default 1; grows rowCount to at least n
    int fixedCols() const;
    void setFixedCols(int n); // 0 or 1, default 1

    // "" for a cell never written or below the last row. A negative column
    // or row, or a write outside the rows, is a caller's fault: it asserts,
    // and otherwise reads "" and is ignored. Writing from code emits no
    // cellEdited.
    QString cell(int col, int row) const;
    // The same text without a copy; it lives until the grid changes.
    QStringView cellView(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // Replaces the body rows by these, each a row's texts from column 0 (as
    // many as the row needs, also beyond colCount), in one model reset; the
    // body's colours, alignments and merges go with the old rows. Free the
    // old rows first (setRowCount(fixedRows())) to keep one set in memory.
    void setRows(std::vector<QStringList>&& rows);
    // The same with each row packed (RowCells): for long lists that are
    // read once and then shown.
    void setPackedRows(GridRows&& rows);
    // The row's texts: colCount entries, then any stored beyond colCount.
    QStringList rowTexts(int row) const;
    void clearRow(int row);
    // Empties every body cell (and the titles when keepTitles is false);
    // drops row colours, cell alignments and merges. Counts stay.
    void clearAll(bool keepTitles = true);

    // Bulk changes between these show as one model reset at the end. This
    // and every other reset (shape, setRows, grouping) keep the current
    // cell and its selection, on the same row and column clamped to the
    // ones that remain.
    void beginUpdate();
    void endUpdate();

    // Width 0 hides the column. Column 0's width is the row header's width
    // when fixedCols is 1.
    int colWidth(int col) const;
    void setColWidth(int col, int width);
    // Whether the user dragged the column's width; widths set from code
    // leave it as it was.
    bool isColUserSized(int col) const;
    // A shown column whose body cells are all figures (numbers, "1,234.50",
    // "12%"; blanks and "*" aside) widens to show its widest figure whole,
    // up to kFitWidthCap; it never narrows, and a column the user sized
    // stays. The grid does this itself once the event loop turns after its
    // cells or widths changed, and before it is shown; fitFigures() does it
    // at once.
    void fitFigures();
    // Every shown column was just widened to show its texts whole
    // (fitColumns): the figures need no fit of their own until cells change.
    void figuresFitted();
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height); // one height for every row

    // Row colours travel with their rows; an invalid colour clears.
    void setRowColor(int row, const QColor& background);
    void setRowFontColor(int row, const QColor& color);
    // One cell's font colour, before its row's; travels with the row. With a
    // fixed column, column 0's colours the row number.
    void setCellFontColor(int col, int row, const QColor& color);
    void clearRowColors();                              // cell font colours too
    // A body column's background, under its rows' own; an invalid colour
    // clears. Stays with the column when the rows change.
    void setColColor(int col, const QColor& background);
    void setColAlignment(int col, Qt::Alignment align); // default left
    Qt::Alignment colAlignment(int col) const;
    void setCellAlignment(int col, int row, Qt::Alignment align); // overrides the column's

    // Fixed row 0's title of `col` drawn across `span` columns; the lower
    // fixed rows stay per column. A span of 1 undoes it.
    void mergeHeader(int col, int span);
    void clearMerges();

    // Editing through the view; off by default.
    bool isEditable() const;
    void setEditable(bool on);
    void setColReadOnly(int col, bool on);
    // Whether the user may edit the cell: a shown body cell of an editable
    // grid whose column is not read-only.
    bool isCellEditable(int col, int row) const;
    // Writes what the open cell editor holds into its cell, as Enter does,
    // and closes the editor; false when none was open. Saving, posting,
    // printing and closing call it first, so what is typed counts.
    bool commitEdit();
    // commitEdit on `w` when it is a grid and on every grid inside it.
    static void commitEdits(QWidget* w);

    // The open cell editor, wherever the cell is shown; null when none is.
    QWidget* cellEditor() const { return openEditor(); }

    // Tab and Shift+Tab: in an editable grid they move to the next (the
    // previous) cell the user may edit, row by row, and leave the grid past
    // its last (first) one; a grid that is not editable they leave at once.
    // Ctrl+Tab and Ctrl+Shift+Tab leave any grid, from a cell editor too
    // (the keyboard conventions send them here): what the editor holds is
    // written first.
    void leaveGrid(bool next);

    // Current cell in grid coordinates; -1 when there is none.
    int currentCol() const;
    int currentRow() const;
    void setCurrentCell(int col, int row);

    // The last row is the window's total row ("合计"): printed as the
    // report's total row, never as a record, and kept in view at the foot
    // of the grid (setFrozenLastRow). Set by the window that writes it; the
    // one switch for whether a window prints its total row.
    void setTotalRow(bool on)
    {
        totalRow_ = on;
        setFrozenLastRow(on);
    }
    bool hasTotalRow() const { return totalRow_; }

    // Sorts the body rows by a column: by number (num::cellNumber: text that
    // is not a number counts as 0) or by text (code page 936 order, ignoring case). Equal
    // keys keep their order. A fixed column 0 keeps its texts in place; with
    // keepLastRow the last row (a total) stays last. Cells beyond colCount
    // and row colours travel with their rows. With blanksLast, empty cells
    // go after every other in both directions. Hides QTableView's own.
    void sortByColumn(int col, bool ascending, bool numeric, bool keepLastRow, bool blanksLast = false);

    // Grouping: the body rows sorted by a column (as a title click sorts)
    // and gathered under one group row per distinct text of it. A group row
    // holds the text, with showCount " (n)", in the first shown column,
    // drawn across to the first summed column, and the sums of sumCols
    // (general number format; a cell without a number counts 0) in
    // sumColor; column 0 shows "-" or "+" as the group is expanded or
    // collapsed. The grouped column is hidden while grouped. Replacing the
    // rows (setRows) ends a grouping.
    struct Grouping {
        std::vector<int> sumCols;
        bool showCount = true;
        QColor sumColor;
        bool underline = false; // the group rows' text underlined
    };
    void groupBy(int col, const Grouping& g);
    // Removes the group rows and shows the column again; the rows keep
    // their grouped order.
    void ungroup();
    int groupColumn() const; // -1 when not grouped
    bool isGroupRow(int row) const;
    // Collapsing hides the rows of every group, leaving the group rows.
    void setGroupsExpanded(bool expanded);

signals:
    // An edit through the view wrote the cell.
    void cellEdited(int col, int row);
    void currentCellChanged(int col, int row);
    // A listener that shows a window (a picker, a message) or moves the
    // current cell takes the double-click: no cell editor opens for it, so
    // what is typed next goes to the current cell.
    void cellDoubleClicked(int col, int row);
    // The user changed a column's width through the header.
    void columnResized(int col);
    // The user clicked a column's title.
    void titleClicked(int col);

protected:
    using QTableView::edit;
    // F2 opens the editor with the caret after the text; a typed key
    // replaces the text.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QHeaderView* newPaneHeader(QWidget* parent) override;
    bool focusNextPrevChild(bool next) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    // No current cell yet: the first shown row's first cell (the first that
    // takes typing in an editable grid) becomes current.
    void openOnFirstRow();
    // Tab (Shift+Tab) in a cell editor, once the editor has written its
    // text and closed: the grid takes the key as when no editor is open.
    friend class StringGridDelegate;
    void tabFromEditor(int key, Qt::KeyboardModifiers modifiers);
    friend class StringGridModel;
    // The next (previous) cell after the current one that the user may
    // edit, in reading order over the shown rows; (-1, -1) when none.
    std::pair<int, int> nextEditableCell(bool next) const;
    friend class StringGridHeader;
    // Measures a column's texts where they are held.
    friend int columnTextWidth(const StringGrid* grid, int col, int fromRow, int toRow);
    struct Data;

    bool updating() const;
    bool isBodyRow(int row) const;
    // Runs a change of the grid's shape inside one model reset.
    void reshape(const std::function<void()>& change);
    void syncView(); // headers, widths and merges after a reset
    void syncSpans();
    void syncCorner(); // the fixed column's title in the corner
    void syncHiddenRows();
    void restorePlace(); // the current cell kept across a reset
    // Columns whose figures are measured at the next fitFigures(); all of
    // them for col -1.
    void figuresChanged(int col);
    void queueFit();

    std::unique_ptr<Data> d;
    StringGridModel* model_ = nullptr;
    StringGridHeader* header_ = nullptr;
    bool totalRow_ = false;
    std::vector<QMetaObject::Connection> links_; // what reads d on a signal
};

// ---- column totals

// The exact sum of the figures column `col` shows in rows fromRow to toRow,
// inclusive (num::DecimalSum::addCell: a text that is no number adds
// nothing). A total row written from it equals the sum of what is shown.
num::DecimalSum columnSum(const StringGrid* grid, int col, int fromRow, int toRow);

// ---- sorting by a title click

// Sorts the body rows by a column as a title click does: by number when
// every non-blank cell of the column (the kept last row left out) is a
// number (num::isNumber), otherwise by text; blank cells go last. Column 0
// and, with keepLastRow, the last row (a total) stay in place.
void sortGridColumn(StringGrid* grid, int col, bool ascending, bool keepLastRow);

// The direction of repeated title clicks: a new column sorts ascending, the
// same column again turns the order round.
struct SortToggle {
    int col = -1;
    bool ascending = true;
    bool next(int clicked)
    {
        ascending = clicked == col ? !ascending : true;
        col = clicked;
        return ascending;
    }
};

} // namespace plat
