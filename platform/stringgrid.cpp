/*
 * Keeps a table of texts in its own row store and shows it through Qt's table view, with the fixed
 * rows as column titles and the fixed column as row titles. Cells are addressed by grid column and
 * row, fixed ones included; the model subtracts the fixed counts to get view positions. Frozen
 * rows and columns are extra table views laid over the main one, sharing its model, selection and
 * delegates and following its scroll bars and section sizes. Changes write to the shared Data
 * first and then notify the model, unless an update is running; the outermost endUpdate then ends
 * the model reset and syncView pushes widths, spans, hidden rows and the current cell back into
 * the view. Columns of figures are measured later from the event loop and widened where their
 * texts need it.
 */
#include "stringgrid.h"

#include "gridfit.h"

#include "numbers.h"
#include "textcodec.h"
#include "ui.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QVarLengthArray>
#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

namespace plat {

namespace {

// Also the width of a column past the end of Data::widths, so that list needs to reach only as far
// as the last column given a width.
constexpr int kDefaultColWidth = 64;
constexpr int kDefaultRowHeight = 24;
constexpr Qt::Alignment kDefaultAlign = Qt::AlignLeft | Qt::AlignVCenter;

// A few values by column, kept inline: a row has one or two at most.
template <typename V> class ColumnMap {
public:
    bool isEmpty() const { return items_.isEmpty(); }
    bool contains(int col) const { return find(col) != nullptr; }
    // A column without an entry gives a default V: 0 for an alignment, an invalid colour for a
    // QColor. Code that must tell "not set" from a stored value asks contains first.
    V value(int col) const
    {
        const V* v = find(col);
        return v ? *v : V();
    }
    // Replaces the value in place when the column has one, so a column has at most one entry and
    // find can stop at its first match.
    void insert(int col, const V& v)
    {
        // The entry belongs to this object, which is not const here, so taking the const off
        // find's result is allowed.
        if (V* at = const_cast<V*>(find(col)))
            *at = v;
        else
            items_.append({col, v});
    }
    void remove(int col)
    {
        items_.removeIf([col](const std::pair<int, V>& i) { return i.first == col; });
    }
    void clear() { items_.clear(); }

private:
    const V* find(int col) const
    {
        for (const auto& [c, v] : items_)
            if (c == col) return &v;
        return nullptr;
    }
    // Three entries fit inside the object; a fourth moves the list to the heap.
    QVarLengthArray<std::pair<int, V>, 3> items_;
};

// What only some rows have.
struct RowExtra {
    QColor background;
    QColor font;
    ColumnMap<int> align;       // Qt::Alignment
    ColumnMap<QColor> cellFont; // font colour, before the row's
    // Tells whether the record still says anything. clearRowColors frees the record when this is
    // true; a cell alignment alone is enough to keep it.
    bool empty() const { return !background.isValid() && !font.isValid() && align.isEmpty() && cellFont.isEmpty(); }
};

// The unique_ptr makes a row movable but not copyable, so sorting and grouping move whole rows,
// and a row's colours and alignments travel with its cells.
struct GridRow {
    RowCells cells;
    std::unique_ptr<RowExtra> extra;
    bool group = false;  // a group row of a grouping
    bool folded = false; // hidden in a collapsed group
};

// In grid coordinates, fixed rows and columns included, column before row. syncSpans turns it into
// the view's coordinates, where QTableView wants the row first.
struct Span {
    int col, row, cols, rows;
};

// Adds vertical centring where the caller gave only a horizontal part: AlignRight becomes
// AlignRight with AlignVCenter, while AlignRight with AlignTop stays as it is.
Qt::Alignment withVertical(Qt::Alignment a)
{
    return (a & Qt::AlignVertical_Mask) ? a : (a | Qt::AlignVCenter);
}

} // namespace

// Cell editors: the text is read from the cell once, when the editor
// opens, so a later write to the cell (a recalculation) never replaces what
// is being typed; Enter writes the text into the cell before the key goes
// on to the grid, so the grid's Enter handling reads the typed value.
class StringGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static const char* const kLoaded = "stringGridLoaded";
        // The mark sits on the editor widget, so a new editor starts without it. The view calls
        // this function again when the data of the edited cell changes, and those later calls end
        // here.
        if (editor->property(kLoaded).toBool()) return;
        editor->setProperty(kLoaded, true);
        QStyledItemDelegate::setEditorData(editor, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // Commit before close: closing hides the editor, and the view's commitData ignores
                // a hidden one, so the other way round the typed text would be lost.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return false; // on to the grid
            }
            // Tab is one move, with an editor open or not: the text is
            // written, the editor closes and the grid takes the key as its own.
            const auto* k = static_cast<QKeyEvent*>(event);
            // Tab with Ctrl or Alt is left to the base class, since those combinations are not
            // moves between cells.
            if (editor && (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                QWidget* p = editor->parentWidget();
                // The editor's parent is the viewport of the grid or of one of its frozen panes,
                // so the grid is found by walking up; a pane is a child of its grid.
                while (p && !qobject_cast<StringGrid*>(p))
                    p = p->parentWidget();
                if (auto* grid = qobject_cast<StringGrid*>(p)) {
                    emit commitData(editor);
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                    grid->tabFromEditor(key, k->modifiers());
                    // The key has been handed to the grid already. Letting it through as well
                    // would make it act a second time.
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

using GridRowList = std::vector<GridRow, BigAllocator<GridRow>>;

// The grid's whole state, in grid coordinates. The per-column lists may be shorter than colCount:
// a column past the end of one has that list's default, which is why readers check the size and
// writers enlarge the list first.
struct StringGrid::Data {
    // Fixed rows come first, so rows[fixedRows] is the first body row, shown as view row 0. The
    // list holds at least fixedRows entries.
    GridRowList rows;
    int colCount = 5;
    int rowWidth = 0; // cells of the widest row written cell by cell
    int fixedRows = 1;
    int fixedCols = 1;
    int rowHeight = kDefaultRowHeight;
    // A width of 0 hides the column.
    std::vector<int> widths;
    std::vector<Qt::Alignment> colAlign;
    std::vector<QColor> colBack;
    std::vector<char> readOnly;
    std::vector<char> userSized; // widths the user dragged
    std::vector<Span> spans;
    std::vector<std::pair<int, int>> headerSpans; // first col, span
    bool editable = false;
    // Nested beginUpdate calls. Above 0 the model is in the middle of a reset, so changes to the
    // cells send no signals of their own.
    int updateDepth = 0;
    bool syncing = false; // widths being set by the grid, not the user
    // -1 while the rows are not grouped; otherwise the grouped column, whose entry in widths is
    // then 0.
    int groupCol = -1;
    int groupColWidth = 0; // the grouped column's width before
    bool groupUnderline = false;
    bool folded = false; // groups collapsed
    bool unfold = false; // rows hidden in the view while no longer grouped
    // The current cell across a reset.
    int keptCol = -1, keptRow = -1;
    // Columns to measure for fitFigures, and whether a fit is queued.
    std::vector<char> figureCols;
    // Starts true so that the first fit looks at the whole grid.
    bool allFigureCols = true;
    bool fitQueued = false;
    // Set while fitFigures changes widths. setColWidth reports a changed column through
    // figuresChanged, which would otherwise queue the next fit from within this one.
    bool fitting = false;

    // With 5 rows, one of them fixed, the body has 4 rows.
    int body() const { return int(rows.size()) - fixedRows; }
    int viewCols() const { return colCount - fixedCols; }
    // Makes the record on first use, so it is for writers. Readers use extraOf, which gives null
    // for a row without one and allocates nothing.
    RowExtra& extra(int row)
    {
        auto& e = rows[size_t(row)].extra;
        if (!e) e = std::make_unique<RowExtra>();
        return *e;
    }
    const RowExtra* extraOf(int row) const { return rows[size_t(row)].extra.get(); }
};

// The view's model: view cell (r, c) is grid cell (c + fixedCols, r + fixedRows).
class StringGridModel : public QAbstractTableModel {
public:
    explicit StringGridModel(StringGrid* grid) : QAbstractTableModel(grid), g_(grid) { }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no tree below its cells, so a valid parent has no rows.
        return parent.isValid() ? 0 : std::max(0, g_->d->body());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max(0, g_->d->viewCols());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const auto& d = *g_->d;
        const int row = index.row() + d.fixedRows;
        const int col = index.column() + d.fixedCols;
        if (row >= int(d.rows.size())) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return d.rows[size_t(row)].cells.value(col);
        case Qt::TextAlignmentRole: {
            const RowExtra* e = d.extraOf(row);
            // The cell's own alignment wins over the column's. It is kept as an int, the form in
            // which this role is handed over.
            if (e && e->align.contains(col)) return e->align.value(col);
            return int(g_->colAlignment(col));
        }
        case Qt::BackgroundRole:
            // The row's background comes before the column's; with neither set, an empty answer
            // leaves the drawing to the view's defaults.
            if (const RowExtra* e = d.extraOf(row); e && e->background.isValid()) return e->background;
            if (size_t(col) < d.colBack.size() && d.colBack[size_t(col)].isValid()) return d.colBack[size_t(col)];
            return {};
        case Qt::ForegroundRole:
            if (const RowExtra* e = d.extraOf(row)) {
                // The most particular colour first: the cell's, then the row's, then the view's
                // own text colour.
                if (e->cellFont.contains(col)) return e->cellFont.value(col);
                if (e->font.isValid()) return e->font;
            }
            return {};
        case Qt::FontRole:
            if (d.groupUnderline && d.rows[size_t(row)].group) {
                // Built from the grid's current font, so group rows keep its family and size and
                // differ only in the underline.
                QFont f = g_->font();
                f.setUnderline(true);
                return f;
            }
            return {};
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        const auto& d = *g_->d;
        if (orientation == Qt::Horizontal) {
            // A column title is the texts of the fixed rows joined by line breaks, so with two
            // fixed rows the header shows two lines.
            if (role == Qt::DisplayRole) return titleLines(section + d.fixedCols, 0);
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            return {};
        }
        if (d.fixedCols == 0) return {};
        // The row title is the text of grid column 0, which is not part of the body while there is
        // a fixed column.
        if (role == Qt::DisplayRole) return g_->cell(0, section + d.fixedRows);
        if (role == Qt::TextAlignmentRole) return int(g_->colAlignment(0));
        if (role == Qt::ForegroundRole) {
            const int row = section + d.fixedRows;
            const RowExtra* e = row < int(d.rows.size()) ? d.extraOf(row) : nullptr;
            if (e && e->cellFont.contains(0)) return e->cellFont.value(0);
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        const auto& d = *g_->d;
        // The rule for editing lives in isCellEditable, asked here in grid coordinates. setData
        // tests the same flag, so an edit from a pane follows it too.
        if (g_->isCellEditable(index.column() + d.fixedCols, index.row() + d.fixedRows)) f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
        const int col = index.column() + g_->d->fixedCols;
        const int row = index.row() + g_->d->fixedRows;
        g_->setCell(col, row, value.toString());
        // Sent after the cell holds the new text, so a slot reads the value just typed. It is also
        // sent when the text is unchanged, because setCell's early return is not seen here.
        emit g_->cellEdited(col, row);
        return true;
    }

    // Fixed rows' texts of a column from `fromRow`, one line each.
    QString titleLines(int col, int fromRow) const
    {
        QStringList lines;
        for (int r = fromRow; r < g_->d->fixedRows; ++r)
            lines << g_->cell(col, r);
        return lines.join(QLatin1Char('\n'));
    }

    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

    void bodyChanged(int firstRow, int lastRow)
    {
        const int cols = columnCount();
        // Takes view rows, not grid rows. An empty body makes callers pass 0 and -1; that range,
        // like a view without columns, sends nothing, so callers need no test of their own.
        if (cols > 0 && firstRow <= lastRow) emit dataChanged(index(firstRow, 0), index(lastRow, cols - 1));
    }
    void rowHeadersChanged(int firstRow, int lastRow)
    {
        if (g_->d->fixedCols > 0 && firstRow <= lastRow) emit headerDataChanged(Qt::Vertical, firstRow, lastRow);
    }

private:
    StringGrid* g_;
};

// Horizontal header that can draw fixed row 0's title across several columns.
class StringGridHeader : public QHeaderView {
public:
    explicit StringGridHeader(StringGrid* grid) : QHeaderView(Qt::Horizontal, grid), g_(grid) { }

protected:
    // Every section under a merged title draws the whole title over the full width of the group,
    // clipped to its own rectangle. The pieces join into one centred text even when Qt repaints a
    // single section.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        const auto& d = *g_->d;
        const int col = logicalIndex + d.fixedCols;
        const auto group = std::find_if(d.headerSpans.begin(), d.headerSpans.end(),
                                        [&](const auto& s) { return col >= s.first && col < s.first + s.second; });
        if (!rect.isValid() || group == d.headerSpans.end() || d.fixedRows == 0) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        // The group's extent over its shown columns.
        int left = rect.left(), right = rect.right();
        // Widens the extent from this section to its neighbours in the group. Hidden columns have
        // no place on screen and are skipped, so the title is centred over what is shown.
        // Positions come from this header, which may be a pane's.
        for (int c = group->first; c < group->first + group->second; ++c) {
            const int s = c - d.fixedCols;
            if (s < 0 || s >= count() || isSectionHidden(s)) continue;
            const int x = sectionViewportPosition(s);
            left = std::min(left, x);
            right = std::max(right, x + sectionSize(s) - 1);
        }
        const auto* model = static_cast<const StringGridModel*>(g_->model_);
        // The height of title row 0, an equal share of the header: 48 pixels with two fixed rows
        // give a band of 24.
        const int band = d.fixedRows == 1 ? rect.height() : rect.height() / d.fixedRows;

        painter->save();
        // Without the clip each section would paint over the whole group and cover the lower
        // titles of its neighbours.
        painter->setClipRect(rect, Qt::IntersectClip);
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.section = logicalIndex;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        opt.rect = QRect(left, rect.top(), right - left + 1, band);
        opt.text = g_->cell(group->first, 0);
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        if (d.fixedRows > 1) {
            // The rest of the height holds this column's own titles from fixed row 1 on, together
            // with the pixels left by the division: 50 pixels and three rows give a band of 16 and
            // a rest of 34.
            opt.rect = QRect(rect.left(), rect.top() + band, rect.width(), rect.height() - band);
            opt.text = model->titleLines(col, 1);
            style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        }
        painter->restore();
    }

private:
    StringGrid* g_;
};

// ---- frozen rows and columns

// A pane over a FrozenTableView showing some of its cells in place. It never
// scrolls on its own in the frozen direction and never takes the focus: keys
// typed into its editors go on to the view.
// Delegates are shared by the view and its panes, so their signals reach
// every one of them; and a delegate queues the commit of an editor that
// loses the focus, which may arrive after the grid closed that editor
// itself (a save button commits the open edit). A view acts only on an
// editor it holds open: its own, not yet hidden by closing.
bool isOpenEditorOf(const QAbstractItemView* view, const QWidget* editor)
{
    // Closing an editor hides it and deletes it later, so a hidden one is already finished.
    // isHidden looks at the editor's own state, so an open editor still counts while a window
    // above it is not shown.
    return editor && editor->parentWidget() == view->viewport() && !editor->isHidden();
}

// Model, selection model and delegates are the view's, so selecting or editing in a pane acts on
// the same cells. The pane's own are its scroll bars, its headers and the editor it has open.
class FrozenPane : public QTableView {
public:
    // A pane of the last row shows only that row: one row high, it is held
    // scrolled to its end.
    FrozenPane(FrozenTableView* view, bool scrollsX, bool scrollsY, bool lastRow)
        : QTableView(view), view_(view)
    {
        // Scrolled with the view in the free direction, never in the other.
        auto follow = [this](QScrollBar* mine, QScrollBar* theirs, bool free) {
            // A free bar copies each value of the view's bar. A held bar is put back to 0 whenever
            // it moves; that sets the value once more, and the test on v ends the recursion.
            if (free)
                connect(theirs, &QScrollBar::valueChanged, mine, &QScrollBar::setValue);
            else
                connect(mine, &QScrollBar::valueChanged, this, [mine](int v) {
                    if (v != 0) mine->setValue(0);
                });
        };
        follow(horizontalScrollBar(), view->horizontalScrollBar(), scrollsX);
        if (!lastRow) {
            follow(verticalScrollBar(), view->verticalScrollBar(), scrollsY);
            return;
        }
        lastRow_ = true;
        QScrollBar* v = verticalScrollBar();
        // Puts the bar back at its end when something scrolls the pane. The comparison stops the
        // signal raised by setValue itself.
        connect(v, &QScrollBar::valueChanged, this, [v](int at) {
            if (at != v->maximum()) v->setValue(v->maximum());
        });
        // When rows are added or change height, the end moves while the value stays, so a change
        // of range has to move it as well.
        connect(v, &QScrollBar::rangeChanged, this, [v](int, int max) { v->setValue(max); });
    }
    // The view filters the viewport's events (see FrozenTableView::eventFilter):
    // it stops before the pane is taken apart.
    ~FrozenPane() override { viewport()->removeEventFilter(view_); }

    // Goes straight to QTableView, past this class's edit with its double-click test.
    // FrozenTableView makes that test itself before it comes here, and dropScheduledEdit must get
    // through regardless of it.
    bool openEditor(const QModelIndex& index, EditTrigger trigger, QEvent* event)
    {
        return QTableView::edit(index, trigger, event);
    }
    // The current index is shared with the view and the other panes, but the editing state belongs
    // to one of them, so the state tells whether the editor is in this pane.
    QWidget* editor() const { return state() == EditingState ? indexWidget(currentIndex()) : nullptr; }
    // Writes the text and then closes, in that order, since a closed editor is no longer accepted
    // for a commit. False means nothing was open here, and commitOpenEditor goes on to the next
    // pane.
    bool commitAndClose()
    {
        QWidget* e = editor();
        if (!e) return false;
        commitData(e);
        closeEditor(e, QAbstractItemDelegate::NoHint);
        return true;
    }
    void scrollTo(const QModelIndex&, ScrollHint) override { } // the view scrolls
    using QTableView::edit;

protected:
    // A last row's pane draws a grid line along its top, where the rows
    // scroll under it.
    void paintEvent(QPaintEvent* e) override
    {
        QTableView::paintEvent(e);
        if (!lastRow_ || !showGrid()) return;
        QPainter p(viewport());
        QStyleOptionViewItem opt;
        initViewItemOption(&opt);
        // The style hands the grid colour over as an int that holds a QRgb, hence the cast back.
        p.setPen(QPen(QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, this))), 1,
                      gridStyle()));
        p.drawLine(0, 0, viewport()->width() - 1, 0);
    }
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // Qt sends doubleClicked before it asks for the editor, so a slot of that signal has had
        // its turn by now and may have claimed the double-click.
        if (trigger == DoubleClicked && view_->doubleClickTaken_) return false;
        return QTableView::edit(index, trigger, event);
    }
    void commitData(QWidget* editor) override
    {
        if (isOpenEditorOf(this, editor)) QTableView::commitData(editor);
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        if (isOpenEditorOf(this, editor)) QTableView::closeEditor(editor, hint);
    }

public:

protected:
    // Keys reach a pane only from its editors: on to the view.
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
    // The view scrolls instead, and the pane follows through the scroll bar links made in its
    // constructor.
    void wheelEvent(QWheelEvent* e) override { QCoreApplication::sendEvent(view_->viewport(), e); }

private:
    FrozenTableView* view_;
    bool lastRow_ = false;
};

FrozenTableView::FrozenTableView(QWidget* parent) : QTableView(parent)
{
    // Tab leaves for the next field; a grid that takes typing moves among
    // its cells itself (StringGrid).
    setTabKeyNavigation(false);
}

// The panes go while the view they report to is whole, and nothing the
// model or the headers say reaches the view any more.
FrozenTableView::~FrozenTableView()
{
    disconnect(modelLink_);
    for (QMetaObject::Connection& c : sectionLinks_)
        disconnect(c);
    disconnect(lastRowLink_);
    // Each pointer is cleared once its pane is gone, because the loops over panes() tell a missing
    // pane by null.
    for (FrozenPane** p : {&colPane_, &rowPane_, &cornerPane_, &lastPane_, &lastCornerPane_}) {
        delete *p;
        *p = nullptr;
    }
}

QTableView* FrozenTableView::frozenColumnPane() const
{
    return colPane_;
}

QTableView* FrozenTableView::frozenRowPane() const
{
    return rowPane_;
}

QTableView* FrozenTableView::frozenCornerPane() const
{
    return cornerPane_;
}

QTableView* FrozenTableView::frozenLastRowPane() const
{
    return lastPane_;
}

QTableView* FrozenTableView::frozenLastRowCornerPane() const
{
    return lastCornerPane_;
}

QHeaderView* FrozenTableView::newPaneHeader(QWidget* parent)
{
    return new QHeaderView(Qt::Horizontal, parent);
}

// The two title flags name the headers the pane carries, and the free scroll direction follows
// from them. The column pane has (true, false) and scrolls vertically, the row pane has (false,
// true) and scrolls horizontally, and a corner has (false, false) and stays put.
FrozenPane* FrozenTableView::newPane(bool titles, bool rowTitles, bool lastRow)
{
    // The column pane scrolls up and down with the view, the row pane
    // sideways, the corner not at all.
    auto* p = new FrozenPane(this, !titles && rowTitles, titles && !rowTitles, lastRow);
    if (titles) {
        QHeaderView* h = newPaneHeader(p);
        h->setSectionsClickable(horizontalHeader()->sectionsClickable());
        p->setHorizontalHeader(h);
        connect(h, &QHeaderView::sectionClicked, horizontalHeader(), &QHeaderView::sectionClicked);
        // A title dragged wider in the pane widens the view's column.
        connect(h, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            // Hiding a section reports size 0, which must not become a column width. While the
            // view is copying its own sizes into the panes, syncingPanes_ keeps the copy from
            // coming back as a drag.
            if (!syncingPanes_ && size > 0 && size != columnWidth(section)) setColumnWidth(section, size);
        });
    } else {
        p->horizontalHeader()->hide();
    }
    if (!rowTitles) p->verticalHeader()->hide();
    p->setFrameShape(QFrame::NoFrame);
    p->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->setHorizontalScrollMode(ScrollPerPixel);
    p->setVerticalScrollMode(ScrollPerPixel);
    p->setFocusPolicy(Qt::StrongFocus);
    // A click in the pane gives the focus to the view, so keys are handled in one place whichever
    // part was clicked.
    p->setFocusProxy(this);
    p->viewport()->installEventFilter(this);
    if (model()) {
        // setModel gives the pane a selection model of its own, so the shared one has to be set
        // after it.
        p->setModel(model());
        p->setSelectionModel(selectionModel());
    }
    // Clicks on frozen cells are sent on as the view's signals, so a listener connected to the
    // view hears them as well.
    connect(p, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
    connect(p, &QAbstractItemView::clicked, this, &QAbstractItemView::clicked);
    connect(p, &QAbstractItemView::pressed, this, &QAbstractItemView::pressed);
    // A child made after its parent was shown stays hidden until it is told to show. layoutPanes
    // decides afterwards whether there is room for it.
    p->show();
    return p;
}

// Copies the size and hidden state of one section of the view's header to the panes that hold it.
// It runs on each sectionResized of the view, where syncPaneSections does the same for the whole
// table.
void FrozenTableView::syncSection(Qt::Orientation o, int section)
{
    const QScopedValueRollback<bool> guard(syncingPanes_, true);
    const bool across = o == Qt::Horizontal;
    const int frozen = across ? frozenCols_ : frozenRows_;
    QHeaderView* h = across ? horizontalHeader() : verticalHeader();
    const int last = model() ? model()->rowCount() - 1 : -1;
    for (FrozenPane* p : panes()) {
        if (!p) continue;
        const bool lastRow = p == lastPane_ || p == lastCornerPane_;
        if (lastRow && !across) {
            // Only the last row's height; its pane hides no rows of its own.
            if (section == last && !h->isSectionHidden(section) &&
                p->verticalHeader()->sectionSize(section) != h->sectionSize(section))
                p->verticalHeader()->resizeSection(section, h->sectionSize(section));
            continue;
        }
        // The row panes hold every column, the column pane every row.
        const bool every = across ? (p == rowPane_ || p == lastPane_) : p == colPane_;
        // With 2 frozen columns, a change to column 5 concerns only the row pane and the last
        // row's pane; the column pane and the corner show columns 0 and 1.
        if (section >= frozen && !every) continue;
        QHeaderView* ph = across ? p->horizontalHeader() : p->verticalHeader();
        const bool hidden = h->isSectionHidden(section);
        // States and sizes are compared before they are set, so a pane that already agrees does no
        // layout and sends no signal.
        if (ph->isSectionHidden(section) != hidden) ph->setSectionHidden(section, hidden);
        if (!hidden && ph->sectionSize(section) != h->sectionSize(section))
            ph->resizeSection(section, h->sectionSize(section));
    }
    // The panes' own extent depends on the frozen sections and on the height of the last row. A
    // change elsewhere leaves their geometry as it is.
    if (section < frozen || (!across && section == last)) layoutPanes();
}

// Negative counts are taken as 0. Unchanged counts return early, which spares an open editor in a
// pane, since rebuildPanes deletes the panes.
void FrozenTableView::setFrozen(int rows, int cols)
{
    const QScopedValueRollback<bool> guard(syncingPanes_, true);
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (rows == frozenRows_ && cols == frozenCols_) return;
    frozenRows_ = rows;
    frozenCols_ = cols;
    rebuildPanes();
}

void FrozenTableView::setFrozenLastRow(bool on)
{
    if (on == frozenLast_) return;
    frozenLast_ = on;
    rebuildPanes();
}

// Deletes the panes and makes the needed ones again, then brings them up to date: spans, look,
// section sizes and last their places, which depend on those sizes.
void FrozenTableView::rebuildPanes()
{
    const QScopedValueRollback<bool> guard(syncingPanes_, true);
    const int rows = frozenRows_, cols = frozenCols_;
    disconnect(lastRowLink_);
    for (FrozenPane** p : {&colPane_, &rowPane_, &cornerPane_, &lastPane_, &lastCornerPane_}) {
        delete *p;
        *p = nullptr;
    }
    const bool any = rows > 0 || cols > 0 || frozenLast_;
    // The panes copy the view's scroll values as pixels, in both directions.
    if (any) {
        setHorizontalScrollMode(ScrollPerPixel);
        setVerticalScrollMode(ScrollPerPixel);
    }
    if (cols > 0) colPane_ = newPane(true, false);
    if (rows > 0) rowPane_ = newPane(false, true);
    // The old links are cut first, otherwise each rebuild would add another pair and a resize
    // would be handled several times.
    for (QMetaObject::Connection& c : sectionLinks_)
        disconnect(c);
    sectionLinks_.clear();
    if (any) {
        sectionLinks_.push_back(connect(horizontalHeader(), &QHeaderView::sectionResized, this,
                                        [this](int section, int, int) { syncSection(Qt::Horizontal, section); }));
        sectionLinks_.push_back(connect(verticalHeader(), &QHeaderView::sectionResized, this,
                                        [this](int section, int, int) { syncSection(Qt::Vertical, section); }));
    }
    if (rows > 0 && cols > 0) cornerPane_ = newPane(false, false);
    if (frozenLast_) {
        lastPane_ = newPane(false, true, true);
        if (cols > 0) lastCornerPane_ = newPane(false, false, true);
        // Whether the last row needs its pane depends on how far the view is scrolled, so it is
        // decided anew on each vertical scroll.
        lastRowLink_ = connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeLastRow(); });
    }
    // The corners above the others, the last row above the frozen columns.
    for (FrozenPane* p : {cornerPane_, lastPane_, lastCornerPane_})
        if (p) p->raise();
    // A new pane knows no spans. Those set so far are kept in spans_ and repeated here.
    for (const PaneSpan& sp : spans_)
        for (FrozenPane* p : panes())
            if (p) p->setSpan(sp.row, sp.col, sp.rows, sp.cols);
    syncPaneLook();
    syncPaneSections();
    layoutPanes();
}

void FrozenTableView::setModel(QAbstractItemModel* m)
{
    // Setting the model makes the headers report sizes; the guard keeps those of the panes from
    // being written into the view as column widths.
    const QScopedValueRollback<bool> guard(syncingPanes_, true);
    QTableView::setModel(m);
    for (FrozenPane* p : panes()) {
        if (!p) continue;
        p->setModel(m);
        p->setSelectionModel(selectionModel());
    }
    disconnect(modelLink_);
    if (m)
        modelLink_ = connect(m, &QAbstractItemModel::modelReset, this, [this] {
            syncPaneSections();
            layoutPanes();
        });
    syncPaneSections();
}

// Copies the view's look and editing settings to the panes, which do not follow them by
// themselves. It runs on a rebuild, on showing and on a change of font, palette or style. Code
// that changes one of these settings at another moment has to call it, as setEditable does.
void FrozenTableView::syncPaneLook()
{
    for (FrozenPane* p : panes()) {
        if (!p) continue;
        p->setFont(font());
        p->setPalette(palette());
        p->setAlternatingRowColors(alternatingRowColors());
        p->setShowGrid(showGrid());
        p->setGridStyle(gridStyle());
        p->setWordWrap(wordWrap());
        p->setSelectionBehavior(selectionBehavior());
        p->setSelectionMode(selectionMode());
        p->setEditTriggers(editTriggers());
        p->setItemDelegate(itemDelegate());
        for (const auto& [column, delegate] : columnDelegates_)
            p->setItemDelegateForColumn(column, delegate);
        p->setContextMenuPolicy(contextMenuPolicy());
        p->setStyleSheet(styleSheet());
    }
}

// Brings the panes' sections in line with the view's in one pass. It is needed where the section
// signals do not tell enough: after new panes, a new model or a model reset.
void FrozenTableView::syncPaneSections()
{
    const QScopedValueRollback<bool> guard(syncingPanes_, true);
    if (!colPane_ && !rowPane_ && !lastPane_) return;
    const int cols = model() ? model()->columnCount() : 0;
    const int rows = model() ? model()->rowCount() : 0;
    QHeaderView* h = horizontalHeader();
    QHeaderView* v = verticalHeader();
    for (FrozenPane* p : panes()) {
        if (!p) continue;
        // The row panes show every column, the others only the frozen ones.
        const int n = p == rowPane_ || p == lastPane_ ? cols : std::min(cols, frozenCols_);
        QHeaderView* ph = p->horizontalHeader();
        // The minimum comes before the sizes, because a header raises a smaller size to its own
        // minimum, and the pane's column would come out wider than the view's.
        ph->setMinimumSectionSize(h->minimumSectionSize());
        ph->setDefaultSectionSize(h->defaultSectionSize());
        for (int c = 0; c < n; ++c) {
            const bool hidden = h->isSectionHidden(c);
            if (ph->isSectionHidden(c) != hidden) ph->setSectionHidden(c, hidden);
            if (!hidden && ph->sectionSize(c) != h->sectionSize(c)) ph->resizeSection(c, h->sectionSize(c));
        }
        QHeaderView* pv = p->verticalHeader();
        pv->setMinimumSectionSize(v->minimumSectionSize());
        pv->setDefaultSectionSize(v->defaultSectionSize());
        pv->setSectionResizeMode(QHeaderView::Fixed);
        if (p == lastPane_ || p == lastCornerPane_) {
            // The last row's height; no row is hidden here, so the end of
            // the pane is that row.
            const int last = rows - 1;
            if (last >= 0 && !v->isSectionHidden(last) && pv->sectionSize(last) != v->sectionSize(last))
                pv->resizeSection(last, v->sectionSize(last));
            continue;
        }
        const int m = p == colPane_ ? rows : std::min(rows, frozenRows_);
        // With no row hidden in either header, the next loop stops after the frozen rows. A long
        // column pane is then not walked: 50000 rows with one frozen row cost one step.
        const bool anyHidden = v->hiddenSectionCount() > 0 || pv->hiddenSectionCount() > 0;
        for (int r = 0; r < m && (anyHidden || r < frozenRows_); ++r) {
            const bool hidden = v->isSectionHidden(r);
            if (pv->isSectionHidden(r) != hidden) pv->setSectionHidden(r, hidden);
        }
        // Heights are copied for the frozen rows only; the others have the default height set
        // above, and one resized later arrives through syncSection.
        for (int r = 0; r < std::min(rows, frozenRows_); ++r)
            if (!v->isSectionHidden(r) && pv->sectionSize(r) != v->sectionSize(r)) pv->resizeSection(r, v->sectionSize(r));
    }
}

void FrozenTableView::setRowsHidden(const std::function<bool(int)>& hidden)
{
    const int rows = model() ? model()->rowCount() : 0;
    // A header hides one section at a time, and one with updates on places
    // every section anew each time; the panes follow the view's header
    // section by section through its signals. Both are held off here.
    struct Held {
        QHeaderView* header;
        int rows;
        bool updates;
    };
    // Each header with the number of rows it has to handle and its former update setting, which is
    // put back afterwards.
    std::vector<Held> held{{verticalHeader(), rows, verticalHeader()->updatesEnabled()}};
    // The last row's panes hide nothing: they show that row or are hidden.
    for (FrozenPane* p : {colPane_, rowPane_, cornerPane_})
        if (p) held.push_back({p->verticalHeader(), p == colPane_ ? rows : std::min(rows, frozenRows_),
                               p->verticalHeader()->updatesEnabled()});
    {
        const QScopedValueRollback<bool> guard(syncingPanes_, true);
        for (const Held& h : held) {
            const QSignalBlocker quiet(h.header);
            h.header->setUpdatesEnabled(false);
            // The function is asked once per row for each header, so it has to give the same
            // answer throughout the call, or the panes and the view would show different rows.
            for (int r = 0; r < h.rows; ++r) {
                const bool hide = hidden(r);
                if (h.header->isSectionHidden(r) != hide) h.header->setSectionHidden(r, hide);
            }
            h.header->setUpdatesEnabled(h.updates);
        }
    }
    // Once for all: the scroll range, the panes, what is drawn.
    for (const Held& h : held)
        if (h.header != verticalHeader()) {
            static_cast<QTableView*>(h.header->parentWidget())->viewport()->update();
            h.header->viewport()->update();
        }
    // The blocked signals would have set the scroll range and the pane layout; this override of
    // updateGeometries does both.
    updateGeometries();
    verticalHeader()->viewport()->update();
    viewport()->update();
}

// Capped at the viewport's width, so the pane never reaches beyond the view: two frozen columns of
// 64 pixels in a viewport of 100 give 100.
int FrozenTableView::frozenWidth() const
{
    int w = 0;
    for (int c = 0; c < frozenCols_ && model() && c < model()->columnCount(); ++c)
        w += columnWidth(c); // 0 when hidden
    return std::min(w, viewport()->width());
}

int FrozenTableView::frozenHeight() const
{
    int h = 0;
    for (int r = 0; r < frozenRows_ && model() && r < model()->rowCount(); ++r)
        h += rowHeight(r);
    return std::min(h, viewport()->height());
}

void FrozenTableView::layoutPanes()
{
    const QScopedValueRollback<bool> guard(syncingPanes_, true);
    // Comes before the early return, since the last row can be frozen with no other pane present.
    placeLastRow();
    if (!colPane_ && !rowPane_) return;
    const QRect vp = viewport()->geometry();
    const int w = frozenWidth(), h = frozenHeight();
    if (colPane_) {
        const bool titles = horizontalHeader()->isVisible();
        colPane_->horizontalHeader()->setVisible(titles);
        const int headH = titles ? horizontalHeader()->height() : 0;
        if (titles) colPane_->horizontalHeader()->setFixedHeight(headH);
        // The pane carries its own titles, so it starts above the viewport by their height. With
        // the viewport at y = 24 and titles 24 high it starts at 0, and its cells line up with the
        // view's.
        colPane_->setGeometry(vp.x(), vp.y() - headH, w, vp.height() + headH);
        colPane_->setVisible(w > 0);
        // The range goes first: a value outside the bar's old range would be cut down to it, and
        // the pane would show other rows than the view.
        colPane_->verticalScrollBar()->setRange(verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
        colPane_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    }
    if (rowPane_) {
        const bool rowTitles = verticalHeader()->isVisible();
        rowPane_->verticalHeader()->setVisible(rowTitles);
        const int headW = rowTitles ? verticalHeader()->width() : 0;
        if (rowTitles) rowPane_->verticalHeader()->setFixedWidth(headW);
        rowPane_->setGeometry(vp.x() - headW, vp.y(), vp.width() + headW, h);
        rowPane_->setVisible(h > 0);
        rowPane_->horizontalScrollBar()->setRange(horizontalScrollBar()->minimum(), horizontalScrollBar()->maximum());
        rowPane_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    }
    if (cornerPane_) {
        cornerPane_->setGeometry(vp.x(), vp.y(), w, h);
        cornerPane_->setVisible(w > 0 && h > 0);
    }
}

// The view row to keep in sight at the foot, or -1 for none. An empty model gives last = -1, which
// fails the comparison before isRowHidden is asked.
int FrozenTableView::pinnedLastRow() const
{
    const int last = frozenLast_ && model() ? model()->rowCount() - 1 : -1;
    // A last row frozen at the top is in view already.
    return last >= frozenRows_ && !isRowHidden(last) ? last : -1;
}

void FrozenTableView::placeLastRow()
{
    if (!lastPane_) return;
    const int last = pinnedLastRow();
    const QRect vp = viewport()->geometry();
    const int h = last >= 0 ? rowHeight(last) : 0;
    // Shown only while the view cuts the row or has it below its foot, and
    // never over the frozen rows.
    const bool show = h > 0 && rowViewportPosition(last) + h > vp.height() && vp.height() - h >= frozenHeight();
    for (FrozenPane* p : {lastPane_, lastCornerPane_})
        if (p && !show && p->isVisible()) p->hide();
    if (!show) return;
    const bool rowTitles = verticalHeader()->isVisible();
    lastPane_->verticalHeader()->setVisible(rowTitles);
    const int headW = rowTitles ? verticalHeader()->width() : 0;
    if (rowTitles) lastPane_->verticalHeader()->setFixedWidth(headW);
    // QRect::bottom is the last pixel inside, hence the 1. A viewport from y = 24 with height 200
    // has its bottom at 223, so a row of 24 starts at 200 and ends exactly there.
    const int top = vp.bottom() - h + 1;
    lastPane_->setGeometry(vp.x() - headW, top, vp.width() + headW, h);
    lastPane_->horizontalScrollBar()->setRange(horizontalScrollBar()->minimum(), horizontalScrollBar()->maximum());
    lastPane_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    lastPane_->show();
    if (lastCornerPane_) {
        const int w = frozenWidth();
        lastCornerPane_->setGeometry(vp.x(), top, w, h);
        lastCornerPane_->setVisible(w > 0);
    }
}

void FrozenTableView::showEvent(QShowEvent* e)
{
    QTableView::showEvent(e);
    // Settings made on the view before it was shown reach the panes here.
    syncPaneLook();
    layoutPanes();
}

void FrozenTableView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    layoutPanes();
}

void FrozenTableView::updateGeometries()
{
    // The base call goes first: it works out the scroll ranges and sets the single steps, which
    // are replaced below, and layoutPanes copies the finished ranges to the panes.
    QTableView::updateGeometries();
    if (frozenRows_ > 0 || frozenCols_ > 0 || frozenLast_) {
        // By pixel, Qt steps a few pixels at a time on long grids: a wheel
        // notch or an arrow still moves whole rows and columns.
        verticalScrollBar()->setSingleStep(std::max(verticalHeader()->defaultSectionSize(), 1));
        horizontalScrollBar()->setSingleStep(std::max(horizontalHeader()->defaultSectionSize(), 1));
    }
    layoutPanes();
}

void FrozenTableView::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange ||
        e->type() == QEvent::StyleChange)
        syncPaneLook();
}

bool FrozenTableView::eventFilter(QObject* o, QEvent* e)
{
    // The right button and context menus over a pane reach the view's own
    // viewport, where windows listen for them.
    for (FrozenPane* p : panes()) {
        if (!p || o != p->viewport()) continue;
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            // Only the scheduled editor is dropped here. The event then goes on to the pane, which
            // handles the double-click as usual.
            dropScheduledEdit(p, e);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // Other buttons stay with the pane, which selects the cell and opens its editor.
            if (static_cast<QMouseEvent*>(e)->button() != Qt::RightButton) break;
            [[fallthrough]];
        case QEvent::ContextMenu: {
            // Where the pane's viewport begins, seen from the view's viewport. Added to a position
            // in the pane it gives the place the listener expects, so the event is rebuilt with it
            // before it is sent on.
            const QPoint at = viewport()->mapFromGlobal(p->viewport()->mapToGlobal(QPoint()));
            if (e->type() == QEvent::ContextMenu) {
                auto* c = static_cast<QContextMenuEvent*>(e);
                QContextMenuEvent moved(c->reason(), c->pos() + at, c->globalPos(), c->modifiers());
                QCoreApplication::sendEvent(viewport(), &moved);
            } else {
                auto* m = static_cast<QMouseEvent*>(e);
                QMouseEvent moved(m->type(), m->position() + at, m->scenePosition(), m->globalPosition(),
                                  m->button(), m->buttons(), m->modifiers());
                QCoreApplication::sendEvent(viewport(), &moved);
            }
            // The view has had the event; if the pane handled it too, one click would be answered
            // twice.
            return true;
        }
        default:
            break;
        }
    }
    return QTableView::eventFilter(o, e);
}

bool FrozenTableView::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) dropScheduledEdit(this, e);
    return QTableView::viewportEvent(e);
}

void FrozenTableView::dropScheduledEdit(QAbstractItemView* view, QEvent* e)
{
    // A click on the current cell schedules an editor for a moment later;
    // an edit asked for by a double-click drops it. Asked for with no
    // trigger allowed, it opens none.
    const QModelIndex i = view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    // With no triggers set, a click schedules no editor, so there is nothing to drop.
    if (!i.isValid() || view->editTriggers() == NoEditTriggers) return;
    const EditTriggers triggers = view->editTriggers();
    view->setEditTriggers(NoEditTriggers);
    // Both branches go past the overrides of edit, which might turn the call down for a claimed
    // double-click and leave the schedule running.
    if (view == this)
        QTableView::edit(i, DoubleClicked, e);
    else
        static_cast<FrozenPane*>(view)->openEditor(i, DoubleClicked, e);
    view->setEditTriggers(triggers);
}

// The pane drawing this cell, or null when the view draws it. The last row is tested first,
// because a cell of it in a frozen column would also match the column pane, which lies underneath.
FrozenPane* FrozenTableView::paneOf(const QModelIndex& index) const
{
    if (!index.isValid()) return nullptr;
    const bool inRows = index.row() < frozenRows_, inCols = index.column() < frozenCols_;
    if (index.row() == pinnedLastRow()) return inCols ? lastCornerPane_ : lastPane_;
    if (inRows && inCols) return cornerPane_;
    if (inCols) return colPane_;
    if (inRows) return rowPane_;
    return nullptr;
}

void FrozenTableView::stopScheduledEdits(const QModelIndex& index)
{
    // Asked with no trigger allowed, a current-cell change only stops the
    // schedule and opens nothing.
    auto stop = [&](QAbstractItemView* v, const std::function<void()>& ask) {
        const EditTriggers triggers = v->editTriggers();
        v->setEditTriggers(NoEditTriggers);
        ask();
        v->setEditTriggers(triggers);
    };
    stop(this, [&] { QTableView::edit(index, CurrentChanged, nullptr); });
    for (FrozenPane* p : panes())
        if (p) stop(p, [&] { p->openEditor(index, CurrentChanged, nullptr); });
}

bool FrozenTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == DoubleClicked && doubleClickTaken_) return false;
    if ((trigger == AnyKeyPressed || trigger == EditKeyPressed) && index.isValid()) stopScheduledEdits(index);
    // The view's own cell lies covered by the pane, so the editor must open in the pane. When the
    // pane is not visible, as for a last row already in sight, the view opens it.
    if (FrozenPane* p = paneOf(index); p && p->isVisible()) return p->openEditor(index, trigger, event);
    return QTableView::edit(index, trigger, event);
}

QWidget* FrozenTableView::openEditor() const
{
    for (FrozenPane* p : panes())
        if (p)
            if (QWidget* e = p->editor()) return e;
    return state() == EditingState ? indexWidget(currentIndex()) : nullptr;
}

// Writes and closes the one open editor, looking in the panes first and then in the view. The
// result tells whether there was one.
bool FrozenTableView::commitOpenEditor()
{
    for (FrozenPane* p : panes())
        if (p && p->commitAndClose()) return true;
    if (state() != EditingState) return false;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) return false;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void FrozenTableView::commitData(QWidget* editor)
{
    if (isOpenEditorOf(this, editor)) QTableView::commitData(editor);
}

void FrozenTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (isOpenEditorOf(this, editor)) QTableView::closeEditor(editor, hint);
}

// Kept in spans_ as well, for panes made later. QTableView::setSpan is not virtual, so a call
// through a QTableView pointer reaches the view alone and leaves the panes without the span.
void FrozenTableView::setSpan(int row, int column, int rowSpan, int columnSpan)
{
    QTableView::setSpan(row, column, rowSpan, columnSpan);
    spans_.push_back({row, column, rowSpan, columnSpan});
    for (FrozenPane* p : panes())
        if (p) p->setSpan(row, column, rowSpan, columnSpan);
}

void FrozenTableView::setItemDelegateForColumn(int column, QAbstractItemDelegate* delegate)
{
    QTableView::setItemDelegateForColumn(column, delegate);
    // A column keeps one entry, so the latest delegate is the one that syncPaneLook gives to the
    // panes.
    std::erase_if(columnDelegates_, [column](const auto& d) { return d.first == column; });
    columnDelegates_.emplace_back(column, delegate);
    for (FrozenPane* p : panes())
        if (p) p->setItemDelegateForColumn(column, delegate);
}

void FrozenTableView::clearSpans()
{
    QTableView::clearSpans();
    spans_.clear();
    for (FrozenPane* p : panes())
        if (p) p->clearSpans();
}

// With nothing frozen this is Qt's own scrolling. Otherwise the hint is not used: the view moves
// just far enough to bring the cell into the free area, and each direction is left alone for a
// frozen row or column.
void FrozenTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || (frozenRows_ == 0 && frozenCols_ == 0 && !frozenLast_)) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // Only the free part scrolls: a cell there is brought out from under
    // the frozen cells; a frozen cell is always in view that way.
    const QRect r = visualRect(index);
    const QRect vp = viewport()->rect();
    // Scrolls `bar` so that [from, to] lies within [start, end], its start
    // first where it is longer.
    const auto bringIn = [](QScrollBar* bar, int from, int to, int start, int end) {
        // With a free area from 64 to 199, a cell from 40 to 103 scrolls back by 24. A cell from
        // 187 to 250 scrolls on by 51. One from 100 to 400 does not fit and moves on by 36, so
        // that its start lands on 64.
        if (from < start)
            bar->setValue(bar->value() - (start - from));
        else if (to > end)
            bar->setValue(bar->value() + std::min(to - end, from - start));
    };
    if (index.column() >= frozenCols_)
        bringIn(horizontalScrollBar(), r.left(), r.right(), frozenWidth(), vp.right());
    // A row above the frozen last row is brought out from under it too.
    // The frozen last row itself comes in whole, with its grid line, so the
    // view shows it in place of its pane.
    const int last = pinnedLastRow();
    // A pinned last row of 24 in a viewport ending at 199 moves the foot for other rows to 175.
    const int foot = last >= 0 && index.row() != last ? vp.bottom() - rowHeight(last) : vp.bottom();
    const int bottom = index.row() == last ? r.top() + rowHeight(last) - 1 : r.bottom();
    if (index.row() >= frozenRows_) bringIn(verticalScrollBar(), r.top(), bottom, frozenHeight(), foot);
}

StringGrid::StringGrid(QWidget* parent) : FrozenTableView(parent), d(std::make_unique<Data>())
{
    d->rows.resize(5);
    model_ = new StringGridModel(this);
    header_ = new StringGridHeader(this);
    header_->setSectionsClickable(true);
    header_->setHighlightSections(true);
    setHorizontalHeader(header_);
    setModel(model_);
    setItemDelegate(new StringGridDelegate(this));

    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The header's minimum is lowered if need be before the default is set, so a low row is not
    // raised to the style's minimum.
    verticalHeader()->setMinimumSectionSize(std::min(verticalHeader()->minimumSectionSize(), d->rowHeight));
    verticalHeader()->setDefaultSectionSize(d->rowHeight);
    horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    links_.push_back(connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Gets past this test only when the user drags a title: the grid's own changes run with
        // syncing set, and a hidden column reports size 0. The width is then marked as the user's,
        // and the fitting functions leave that column alone.
        if (d->syncing || size <= 0) return;
        const size_t col = size_t(section + d->fixedCols);
        if (d->widths.size() <= col) d->widths.resize(col + 1, kDefaultColWidth);
        d->widths[col] = size;
        if (d->userSized.size() <= col) d->userSized.resize(col + 1, 0);
        d->userSized[col] = 1;
        emit columnResized(int(col));
    }));
    links_.push_back(connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
                             [this](int section) { emit titleClicked(section + d->fixedCols); }));
    // Connected after setModel, which is what creates the selection model watched here.
    links_.push_back(connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        if (cur.isValid()) emit currentCellChanged(cur.column() + d->fixedCols, cur.row() + d->fixedRows);
    }));
    links_.push_back(connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        setDoubleClickTaken(false);
        if (!i.isValid()) return;
        const int col = i.column() + d->fixedCols, row = i.row() + d->fixedRows;
        // The double-click counts as taken when the slots of cellDoubleClicked changed
        // ui::shownCount or moved the current cell. The request for an editor, which Qt makes
        // right after this signal, is then refused.
        const int shown = ui::shownCount();
        emit cellDoubleClicked(col, row);
        setDoubleClickTaken(ui::shownCount() != shown || currentCol() != col || currentRow() != row);
    }));
    // Resets keep the current cell: taken before, set again after syncView.
    links_.push_back(connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        d->keptCol = currentCol();
        d->keptRow = currentRow();
    }));
    syncView();
}

// The cells go with d, before the widget's own destructor hides the grid
// and its panes, and hiding asks the headers for their titles: the grid
// stops listening and the view and its panes let go of the model first.
StringGrid::~StringGrid()
{
    for (QMetaObject::Connection& c : links_)
        disconnect(c);
    setModel(nullptr);
}

bool StringGrid::updating() const
{
    return d->updateDepth > 0;
}

bool StringGrid::isBodyRow(int row) const
{
    return row >= d->fixedRows && row < rowCount();
}

// For changes of the grid's shape. The change runs inside a model reset, so the view never reads a
// half-changed table. Within an update that reset is already open, and endUpdate does the closing
// and the syncView.
void StringGrid::reshape(const std::function<void()>& change)
{
    figuresChanged(-1);
    if (updating()) {
        change();
        return;
    }
    model_->beginResetModel();
    change();
    model_->endResetModel();
    syncView();
}

void StringGrid::syncCorner()
{
    // The title of the fixed column stands in the view's corner button.
    auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (!corner) return;
    auto* label = corner->findChild<QLabel*>(QStringLiteral("cornerTitle"));
    const QString text = d->fixedRows > 0 && d->fixedCols > 0 ? cell(0, 0) : QString();
    if (!label) {
        // The label is made when there is first a text for it. Later calls find it by its object
        // name and just change the text, also to an empty one.
        if (text.isEmpty()) return;
        label = new QLabel(corner);
        label->setObjectName(QStringLiteral("cornerTitle"));
        label->setAlignment(Qt::AlignCenter);
        // Clicks pass through the label to the corner button beneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* lay = new QHBoxLayout(corner);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(label);
    }
    label->setText(text);
}

// Brings the view in line with Data after a reset. The current cell comes last, since choosing it
// depends on the columns and rows hidden before.
void StringGrid::syncView()
{
    horizontalHeader()->setVisible(d->fixedRows > 0);
    const int rowHeaderWidth = colWidth(0);
    verticalHeader()->setVisible(d->fixedCols == 1 && rowHeaderWidth > 0);
    if (d->fixedCols == 1 && rowHeaderWidth > 0) verticalHeader()->setFixedWidth(rowHeaderWidth);
    // Setting widths makes the header report them as if dragged; the flag keeps them from being
    // marked as the user's.
    d->syncing = true;
    for (int c = 0; c < d->viewCols(); ++c) {
        const int w = colWidth(c + d->fixedCols);
        setColumnHidden(c, w == 0);
        if (w > 0) setColumnWidth(c, w);
    }
    d->syncing = false;
    syncSpans();
    syncCorner();
    syncHiddenRows();
    restorePlace();
}

void StringGrid::restorePlace()
{
    // Taken and cleared in one step, so a kept place serves for one reset only.
    const int col = std::exchange(d->keptCol, -1), row = std::exchange(d->keptRow, -1);
    if (col < 0 || row < 0 || d->body() < 1 || d->viewCols() < 1) {
        if (hasFocus()) openOnFirstRow();
        return;
    }
    // A place beyond the new size moves to the nearest cell: kept row 9 in a grid of 6 rows
    // becomes row 5. The test above made sure that there is a body cell, without which the bounds
    // of clamp would cross.
    setCurrentCell(std::clamp(col, d->fixedCols, d->colCount - 1), std::clamp(row, d->fixedRows, rowCount() - 1));
}

// Does nothing when there is a current cell. It looks at the first row not hidden and no further:
// an editable grid takes its first editable column there, another grid its first shown column, and
// if there is none the grid stays without a current cell.
void StringGrid::openOnFirstRow()
{
    if (currentIndex().isValid() || updating()) return;
    for (int row = d->fixedRows; row < rowCount(); ++row) {
        if (isRowHidden(row - d->fixedRows)) continue;
        int first = -1;
        for (int col = d->fixedCols; col < d->colCount && first < 0; ++col)
            if (colWidth(col) > 0 && (!d->editable || isCellEditable(col, row))) first = col;
        if (first >= 0) setCurrentCell(first, row);
        return;
    }
}

void StringGrid::tabFromEditor(int key, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex before = currentIndex();
    // The focus was in the editor just closed. It must be back on the grid for the key, and for
    // the hasFocus test that tells whether Tab left the grid.
    setFocus(Qt::OtherFocusReason);
    QKeyEvent tab(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(this, &tab);
    // A move along the line opens the next cell for typing, as the editor was.
    const QModelIndex now = currentIndex();
    // Only a move within the same row opens the next cell. When Tab wraps to another row or leaves
    // the grid, no editor is opened.
    if (hasFocus() && now.isValid() && now != before && now.row() == before.row() &&
        isCellEditable(currentCol(), currentRow()))
        QTableView::edit(now);
}

void StringGrid::focusInEvent(QFocusEvent* e)
{
    // A grid given the focus opens on its first row, so Enter acts on it at once.
    openOnFirstRow();
    FrozenTableView::focusInEvent(e);
}

// Hides the rows folded by a grouping. A grid without one returns at once, so plain long grids are
// not walked at each syncView, except once after a folded grouping has gone.
void StringGrid::syncHiddenRows()
{
    // The view keeps hidden rows across resets: rows folded before are shown
    // again once the grouping is gone.
    if (updating() || (d->groupCol < 0 && !d->unfold)) return;
    setRowsHidden([this](int r) { return d->rows[size_t(r + d->fixedRows)].folded; });
    d->unfold = false;
}

void StringGrid::syncSpans()
{
    if (updating()) return;
    clearSpans();
    const int rows = d->body(), cols = d->viewCols();
    for (const Span& s : d->spans) {
        // A span that starts in the fixed part or outside the body is passed over but stays in the
        // list, so it can appear once the counts change.
        const int r = s.row - d->fixedRows, c = s.col - d->fixedCols;
        if (r < 0 || c < 0 || r >= rows || c >= cols) continue;
        // Cut to the body: a span of 5 rows starting at view row 8 of 10 covers 2.
        const int rs = std::min(s.rows, rows - r), cs = std::min(s.cols, cols - c);
        if (rs > 1 || cs > 1) setSpan(r, c, rs, cs);
    }
}

// ---- counts

int StringGrid::colCount() const
{
    return d->colCount;
}

// Only the count changes. Texts past a smaller count stay in their rows and show again when the
// count grows.
void StringGrid::setColCount(int n)
{
    n = std::max(n, d->fixedCols);
    if (n == d->colCount) return;
    reshape([&] { d->colCount = n; });
}

int StringGrid::rowCount() const
{
    return int(d->rows.size());
}

void StringGrid::setRowCount(int n)
{
    n = std::max(n, d->fixedRows);
    const int old = rowCount();
    if (n == old) return;
    const bool notify = !updating();
    if (n > old) {
        // Qt wants the first and last new row in view numbers, both included: growing from 5 to 8
        // rows with one fixed adds view rows 4 to 6. Reporting rows added or removed, not a reset,
        // lets the view keep its place.
        if (notify) model_->beginInsertRows({}, old - d->fixedRows, n - d->fixedRows - 1);
        d->rows.resize(size_t(n));
        if (notify) model_->endInsertRows();
    } else {
        if (notify) model_->beginRemoveRows({}, n - d->fixedRows, old - d->fixedRows - 1);
        d->rows.resize(size_t(n));
        // Dropping most rows gives their room back too.
        if (d->rows.capacity() > 2 * d->rows.size() + 64) d->rows.shrink_to_fit();
        if (notify) model_->endRemoveRows();
        // Spans starting in a removed row go. One that starts above and reaches past the end stays
        // and is cut by syncSpans.
        std::erase_if(d->spans, [n](const Span& s) { return s.row >= n; });
    }
    syncSpans();
    if (notify && hasFocus()) openOnFirstRow();
}

int StringGrid::fixedRows() const
{
    return d->fixedRows;
}

// The rows stay where they are; the border between titles and body moves. With 5 rows, going from
// 1 to 2 fixed rows turns the first body row into a title row and leaves a body of 3. Missing rows
// are added empty.
void StringGrid::setFixedRows(int n)
{
    n = std::max(n, 0);
    if (n == d->fixedRows) return;
    reshape([&] {
        d->fixedRows = n;
        if (rowCount() < n) d->rows.resize(size_t(n));
    });
}

int StringGrid::fixedCols() const
{
    return d->fixedCols;
}

void StringGrid::setFixedCols(int n)
{
    // There is at most one fixed column, since the row titles come from column 0 alone.
    n = std::clamp(n, 0, 1);
    if (n == d->fixedCols) return;
    reshape([&] {
        d->fixedCols = n;
        d->colCount = std::max(d->colCount, n);
    });
}

// ---- cells

QString StringGrid::cell(int col, int row) const
{
    Q_ASSERT_X(col >= 0 && row >= 0, "StringGrid::cell", "cell out of range");
    if (row < 0 || row >= rowCount()) return {};
    return d->rows[size_t(row)].cells.value(col);
}

// Like cell, but without a copy. The view points at the text inside the row, so it must not be
// kept across a change to the grid. A column past the row's cells gives a null view.
QStringView StringGrid::cellView(int col, int row) const
{
    Q_ASSERT_X(col >= 0 && row >= 0, "StringGrid::cellView", "cell out of range");
    if (row < 0 || row >= rowCount()) return {};
    const RowCells& cells = d->rows[size_t(row)].cells;
    return col >= 0 && col < cells.size() ? cells.at(col) : QStringView();
}

void StringGrid::setCell(int col, int row, const QString& text)
{
    Q_ASSERT_X(col >= 0 && row >= 0 && row < rowCount(), "StringGrid::setCell", "cell out of range");
    if (col < 0 || row < 0 || row >= rowCount()) return;
    RowCells& cells = d->rows[size_t(row)].cells;
    // Writing the same text again sends no signal and queues no fit, which keeps repeated
    // refreshes cheap.
    if (col < cells.size() && cells.at(col) == text) return;
    if (col >= cells.size()) {
        // A missing cell already reads as empty, so the row is not enlarged for an empty text.
        if (text.isEmpty()) return;
        // A row takes its columns at once, as many as the widest row has
        // (hidden cells included), not one cell at a time.
        const int n = std::max(d->colCount, col + 1);
        // A first write to column 6 with 5 columns gives the row 7 cells. If an earlier row had
        // grown to 12, room for 12 is reserved at once.
        if (cells.isEmpty()) cells.reserve(std::max(n, d->rowWidth));
        cells.resize(n);
        d->rowWidth = std::max(d->rowWidth, n);
    }
    cells.set(col, text);
    if (row >= d->fixedRows && col >= d->fixedCols && col < d->colCount) figuresChanged(col);
    // A column past colCount is stored but not shown, so there is nothing to report.
    if (updating() || col >= d->colCount) return;
    if (row < d->fixedRows) {
        if (col < d->fixedCols) syncCorner();
        if (col >= d->fixedCols) emit model_->headerDataChanged(Qt::Horizontal, col - d->fixedCols, col - d->fixedCols);
    } else if (col < d->fixedCols) {
        emit model_->headerDataChanged(Qt::Vertical, row - d->fixedRows, row - d->fixedRows);
    } else {
        const QModelIndex i = model_->index(row - d->fixedRows, col - d->fixedCols);
        emit model_->dataChanged(i, i);
    }
}

QStringList StringGrid::rowTexts(int row) const
{
    Q_ASSERT_X(row >= 0, "StringGrid::rowTexts", "row out of range");
    if (row < 0 || row >= rowCount()) return {};
    QStringList r = d->rows[size_t(row)].cells.toList();
    // At least colCount entries, so a caller can index by column. The list is longer where the row
    // holds cells past the shown columns.
    if (r.size() < d->colCount) r.resize(d->colCount);
    return r;
}

// Takes the texts over by moving them; the caller's list is empty afterwards.
void StringGrid::setRows(std::vector<QStringList>&& rows)
{
    GridRows packed;
    packed.rows_.reserve(rows.size());
    for (QStringList& r : rows)
        packed.rows_.emplace_back(std::move(r));
    rows.clear();
    setPackedRows(std::move(packed));
}

void StringGrid::setPackedRows(GridRows&& rows)
{
    const bool notify = !updating();
    if (notify) model_->beginResetModel();
    // Cuts the list back to the title rows, which keep their texts and colours, and then adds the
    // new body.
    d->rows.resize(size_t(d->fixedRows));
    d->rows.reserve(size_t(d->fixedRows) + rows.size());
    for (RowCells& r : rows.rows_)
        d->rows.push_back(GridRow{std::move(r), nullptr});
    if (d->groupCol >= 0) {
        // The group rows went with the old body, so the grouping ends here without ungroup, and
        // the hidden column gets its width back.
        if (d->groupCol < int(d->widths.size())) d->widths[size_t(d->groupCol)] = d->groupColWidth;
        d->groupCol = -1;
        // Remembers that the view still hides the folded rows, so the next syncHiddenRows shows
        // them even though no grouping is left.
        d->unfold = d->folded;
        d->folded = false;
    }
    rows.rows_.clear();
    rows.leaveSlab(); // the rows keep their slabs
    std::erase_if(d->spans, [this](const Span& s) { return s.row >= d->fixedRows; });
    figuresChanged(-1);
    if (notify) {
        model_->endResetModel();
        syncView();
    }
}

void StringGrid::clearRow(int row)
{
    Q_ASSERT_X(row >= 0 && row < rowCount(), "StringGrid::clearRow", "row out of range");
    if (row < 0 || row >= rowCount()) return;
    // The texts go; the row's colours and cell alignments stay.
    d->rows[size_t(row)].cells.clear();
    if (updating()) return;
    if (row < d->fixedRows) {
        if (d->viewCols() > 0) emit model_->headerDataChanged(Qt::Horizontal, 0, d->viewCols() - 1);
    } else {
        model_->bodyChanged(row - d->fixedRows, row - d->fixedRows);
        emit model_->headerDataChanged(Qt::Vertical, row - d->fixedRows, row - d->fixedRows);
    }
}

void StringGrid::clearAll(bool keepTitles)
{
    for (int r = keepTitles ? d->fixedRows : 0; r < rowCount(); ++r)
        d->rows[size_t(r)].cells.clear();
    // Colours and alignments are dropped for the title rows too, whatever keepTitles says; it
    // protects the title texts and the merged titles.
    for (GridRow& r : d->rows)
        r.extra.reset();
    d->spans.clear();
    if (!keepTitles) d->headerSpans.clear();
    if (updating()) return;
    model_->bodyChanged(0, d->body() - 1);
    if (d->body() > 0) emit model_->headerDataChanged(Qt::Vertical, 0, d->body() - 1);
    if (!keepTitles && d->viewCols() > 0) emit model_->headerDataChanged(Qt::Horizontal, 0, d->viewCols() - 1);
    syncSpans();
}

void StringGrid::beginUpdate()
{
    // The model reset opens with the outermost call and stays open until the matching endUpdate,
    // so the view does not read the cells in between. Calls must be paired.
    if (d->updateDepth++ == 0) model_->beginResetModel();
}

void StringGrid::endUpdate()
{
    // A call without a beginUpdate does nothing. After two beginUpdate calls the first endUpdate
    // lowers the depth to 1 and returns, and the second one does the work.
    if (d->updateDepth == 0 || --d->updateDepth > 0) return;
    model_->endResetModel();
    syncView();
    // queueFit turned requests down during the update, though the marks were kept, so the fit is
    // asked for again here.
    if (d->allFigureCols || !d->figureCols.empty()) queueFit();
}

// ---- widths and heights

int StringGrid::colWidth(int col) const
{
    if (col < 0) return 0;
    return size_t(col) < d->widths.size() ? d->widths[size_t(col)] : kDefaultColWidth;
}

// A width of 0 hides the column. The value is stored even for a column past colCount. It is not
// marked as the user's, so a later fit may still widen the column.
void StringGrid::setColWidth(int col, int width)
{
    if (col < 0) return;
    width = std::max(width, 0);
    if (d->widths.size() <= size_t(col)) d->widths.resize(size_t(col) + 1, kDefaultColWidth);
    d->widths[size_t(col)] = width;
    if (col >= d->fixedCols && width > 0) figuresChanged(col);
    if (updating()) return;
    if (col < d->fixedCols) {
        // The fixed column is shown as the row header, whose width and visibility are set by
        // syncView.
        syncView();
    } else if (col < d->colCount) {
        const int c = col - d->fixedCols;
        d->syncing = true;
        setColumnHidden(c, width == 0);
        if (width > 0) setColumnWidth(c, width);
        d->syncing = false;
    }
}

namespace {

// A text's length with a wide character counted twice.
int displayLength(QStringView t)
{
    // A unit above 0xFF adds one more, so two Chinese characters and one letter count 5. It is an
    // estimate for choosing candidates; the pixels are measured afterwards.
    qsizetype n = t.size();
    for (const QChar ch : t)
        n += ch.unicode() > 0xFF;
    return int(n);
}

// widestOfLongest over texts read without a copy: `text(i)` gives a view
// (or a string) that lives until the next call.
template <class Text> int widestOfLongestOf(const QFontMetrics& fm, int count, const Text& text)
{
    // The longest few, by length; ties keep the first.
    std::pair<int, int> longest[kMeasuredTexts]; // length, index
    int kept = 0;
    std::pair<int, int>* shortest = nullptr;
    // Measuring in pixels is dear and counting is cheap, so one pass picks the longest texts and
    // the font measures just those. Up to kMeasuredTexts texts are all measured; a count of 0 or
    // less gives 0.
    for (int i = 0; i < count; ++i) {
        const int len = displayLength(text(i));
        if (kept < kMeasuredTexts) {
            longest[kept++] = {len, i};
            if (kept == kMeasuredTexts) shortest = std::min_element(longest, longest + kept);
            continue;
        }
        // Has to be strictly longer, so of equal texts the earlier one stays. LongestTexts::add
        // follows the same rule, so both ways pick the same texts.
        if (len > shortest->first) {
            *shortest = {len, i};
            shortest = std::min_element(longest, longest + kept);
        }
    }
    int width = 0;
    for (int k = 0; k < kept; ++k)
        width = std::max(width, fm.horizontalAdvance(QStringView(text(longest[k].second)).toString()));
    return width;
}

// A text shown as a figure: a number, with group separators or a percent
// sign.
bool isFigure(QStringView t)
{
    if (num::isNumber(t) || num::ungroupedNumber(t)) return true;
    const QStringView s = t.trimmed();
    // "12.5%" counts when "12.5" is a number, with spaces around the whole text ignored.
    return s.endsWith(QLatin1Char('%')) && num::isNumber(s.chopped(1));
}

} // namespace

// Drops the marks after the columns were fitted another way. A fit still in the queue then finds
// no column to measure.
void StringGrid::figuresFitted()
{
    d->allFigureCols = false;
    d->figureCols.clear();
}

// Marks one column for measuring, or the whole grid when col is negative. Once the whole grid is
// marked, single columns need no mark.
void StringGrid::figuresChanged(int col)
{
    if (d->fitting) return;
    if (col < 0) {
        d->allFigureCols = true;
    } else if (!d->allFigureCols) {
        if (d->figureCols.size() <= size_t(col)) d->figureCols.resize(size_t(col) + 1, 0);
        d->figureCols[size_t(col)] = 1;
    }
    queueFit();
}

void StringGrid::queueFit()
{
    // While an update runs the cells are not whole; its end queues the fit.
    if (d->fitQueued || updating()) return;
    // Any number of cell writes before the event loop runs again lead to one fit. Qt drops the
    // queued call if the grid is destroyed first.
    d->fitQueued = true;
    QMetaObject::invokeMethod(this, &StringGrid::fitFigures, Qt::QueuedConnection);
}

void StringGrid::fitFigures()
{
    d->fitQueued = false;
    if (updating()) return; // endUpdate queues it again
    // The marks are taken and cleared before measuring begins, so what is marked later belongs to
    // the next fit.
    const bool all = std::exchange(d->allFigureCols, false);
    std::vector<char> cols = std::exchange(d->figureCols, {});
    const QScopedValueRollback<bool> guard(d->fitting, true);
    const QFontMetrics fm(font());
    const int margin = fitMargin(this);
    for (int c = d->fixedCols; c < d->colCount; ++c) {
        if (!all && (size_t(c) >= cols.size() || !cols[size_t(c)])) continue;
        // A hidden column must not reappear, and a width chosen by the user is kept.
        if (colWidth(c) == 0 || isColUserSized(c)) continue;
        bool figures = true;
        const int first = d->fixedRows, n = rowCount() - first;
        // The callback measures and tests at once. Group rows, empty cells and a lone "*" count as
        // empty texts; the first other text that is no figure clears the flag, the remaining rows
        // are passed over quickly, and the column is skipped below.
        const int width = widestOfLongestOf(fm, n, [&](int i) -> QStringView {
            if (!figures) return {};
            const GridRow& row = d->rows[size_t(first + i)];
            if (row.group || c >= row.cells.size()) return {};
            const QStringView t = row.cells.at(c);
            if (t.isEmpty() || t == QLatin1String("*")) return {};
            if (!isFigure(t)) {
                figures = false;
                return {};
            }
            return t;
        });
        if (!figures || width == 0) continue;
        const int need = std::min(width + margin, kFitWidthCap);
        // Widens and never narrows: a need of 92 changes a column of 64 and leaves one of 120 as
        // it is.
        if (need > colWidth(c)) setColWidth(c, need);
    }
}

void StringGrid::showEvent(QShowEvent* e)
{
    // Done before the grid appears, so its first painting has the fitted widths.
    if (d->allFigureCols || !d->figureCols.empty()) fitFigures();
    FrozenTableView::showEvent(e);
}

void StringGrid::changeEvent(QEvent* e)
{
    FrozenTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) figuresChanged(-1);
}

bool StringGrid::isColUserSized(int col) const
{
    return col >= 0 && size_t(col) < d->userSized.size() && d->userSized[size_t(col)];
}

int StringGrid::defaultRowHeight() const
{
    return d->rowHeight;
}

void StringGrid::setDefaultRowHeight(int height)
{
    d->rowHeight = std::max(height, 1);
    QHeaderView* v = verticalHeader();
    // The minimum goes first, for a height below it would otherwise be raised.
    v->setMinimumSectionSize(std::min(v->minimumSectionSize(), d->rowHeight));
    v->setDefaultSectionSize(d->rowHeight);
}

// ---- colours and alignment

void StringGrid::setRowColor(int row, const QColor& background)
{
    Q_ASSERT_X(row >= 0 && row < rowCount(), "StringGrid::setRowColor", "row out of range");
    if (row < 0 || row >= rowCount()) return;
    // An invalid colour takes the setting away again, and data() then falls back to the column's
    // colour. On a fixed row the colour is stored without a signal.
    d->extra(row).background = background;
    if (!updating() && row >= d->fixedRows) model_->bodyChanged(row - d->fixedRows, row - d->fixedRows);
}

void StringGrid::setRowFontColor(int row, const QColor& color)
{
    Q_ASSERT_X(row >= 0 && row < rowCount(), "StringGrid::setRowFontColor", "row out of range");
    if (row < 0 || row >= rowCount()) return;
    d->extra(row).font = color;
    if (!updating() && row >= d->fixedRows) model_->bodyChanged(row - d->fixedRows, row - d->fixedRows);
}

void StringGrid::setCellFontColor(int col, int row, const QColor& color)
{
    Q_ASSERT_X(col >= 0 && row >= 0 && row < rowCount(), "StringGrid::setCellFontColor", "cell out of range");
    if (row < 0 || row >= rowCount() || col < 0) return;
    // Setting creates the record when needed. An invalid colour removes the cell's entry and
    // creates nothing for a row that has no record.
    if (color.isValid())
        d->extra(row).cellFont.insert(col, color);
    else if (d->rows[size_t(row)].extra)
        d->rows[size_t(row)].extra->cellFont.remove(col);
    if (!updating() && row >= d->fixedRows) {
        model_->bodyChanged(row - d->fixedRows, row - d->fixedRows);
        // Column 0 may be the row header, which has a change signal of its own.
        if (col == 0) model_->rowHeadersChanged(row - d->fixedRows, row - d->fixedRows);
    }
}

void StringGrid::clearRowColors()
{
    for (GridRow& r : d->rows) {
        if (!r.extra) continue;
        r.extra->background = r.extra->font = QColor();
        r.extra->cellFont.clear();
        // Frees the record unless the row still has cell alignments, so rows without extras cost
        // no more than a null pointer.
        if (r.extra->empty()) r.extra.reset();
    }
    if (!updating()) {
        model_->bodyChanged(0, d->body() - 1);
        model_->rowHeadersChanged(0, d->body() - 1);
    }
}

void StringGrid::setColColor(int col, const QColor& background)
{
    if (col < 0) return;
    if (d->colBack.size() <= size_t(col)) d->colBack.resize(size_t(col) + 1);
    d->colBack[size_t(col)] = background;
    // The colour is stored in any case, so it can be set before the column or the rows exist. The
    // signal needs a valid first and last cell.
    if (updating() || col < d->fixedCols || col >= d->colCount || d->body() <= 0) return;
    emit model_->dataChanged(model_->index(0, col - d->fixedCols), model_->index(d->body() - 1, col - d->fixedCols));
}

void StringGrid::setColAlignment(int col, Qt::Alignment align)
{
    if (col < 0) return;
    // Columns passed over on the way get the default alignment, not 0, since colAlignment returns
    // whatever the list holds.
    if (d->colAlign.size() <= size_t(col)) d->colAlign.resize(size_t(col) + 1, kDefaultAlign);
    d->colAlign[size_t(col)] = withVertical(align);
    if (updating()) return;
    if (col < d->fixedCols && d->body() > 0)
        emit model_->headerDataChanged(Qt::Vertical, 0, d->body() - 1);
    else if (col < d->colCount && d->body() > 0)
        emit model_->dataChanged(model_->index(0, col - d->fixedCols),
                                 model_->index(d->body() - 1, col - d->fixedCols));
}

Qt::Alignment StringGrid::colAlignment(int col) const
{
    return (col >= 0 && size_t(col) < d->colAlign.size()) ? d->colAlign[size_t(col)] : kDefaultAlign;
}

void StringGrid::setCellAlignment(int col, int row, Qt::Alignment align)
{
    Q_ASSERT_X(col >= 0 && row >= 0 && row < rowCount(), "StringGrid::setCellAlignment", "cell out of range");
    if (col < 0 || row < 0 || row >= rowCount()) return;
    d->extra(row).align.insert(col, int(withVertical(align)));
    if (!updating() && row >= d->fixedRows && col >= d->fixedCols && col < d->colCount) {
        const QModelIndex i = model_->index(row - d->fixedRows, col - d->fixedCols);
        emit model_->dataChanged(i, i);
    }
}

// ---- merges

void StringGrid::mergeHeader(int col, int span)
{
    // One merge per starting column: mergeHeader(2, 3) puts the title of column 2 over columns 2
    // to 4, and a span of 1 or less takes it away again. The merge is painting only; the sections
    // stay separate.
    std::erase_if(d->headerSpans, [col](const auto& s) { return s.first == col; });
    if (span > 1 && col >= d->fixedCols) d->headerSpans.emplace_back(col, span);
    header_->viewport()->update();
}

void StringGrid::clearMerges()
{
    // The title spans of group rows are in this list as well and go with the others.
    d->spans.clear();
    d->headerSpans.clear();
    syncSpans();
    header_->viewport()->update();
}

// ---- editing and the current cell

bool StringGrid::isEditable() const
{
    return d->editable;
}

void StringGrid::setEditable(bool on)
{
    d->editable = on;
    setEditTriggers(on ? (QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed)
                       : QAbstractItemView::NoEditTriggers);
    // The panes have triggers of their own and would otherwise keep the old ones.
    syncPaneLook();
}

void StringGrid::setColReadOnly(int col, bool on)
{
    if (col < 0) return;
    if (d->readOnly.size() <= size_t(col)) d->readOnly.resize(size_t(col) + 1, 0);
    d->readOnly[size_t(col)] = on;
}

// The one test behind the model's flags, the Tab order and the first current cell. A column of
// width 0 is not editable, so typing cannot land in a cell nobody sees.
bool StringGrid::isCellEditable(int col, int row) const
{
    if (!d->editable || !isBodyRow(row) || col < d->fixedCols || col >= d->colCount) return false;
    if (size_t(col) < d->readOnly.size() && d->readOnly[size_t(col)]) return false;
    return colWidth(col) > 0;
}

bool StringGrid::commitEdit()
{
    return commitOpenEditor();
}

// Commits the open editors in w and in the grids below it, so that typed text is in the cells
// before they are read. Null is ignored.
void StringGrid::commitEdits(QWidget* w)
{
    if (!w) return;
    if (auto* g = qobject_cast<StringGrid*>(w)) g->commitEdit();
    const auto grids = w->findChildren<StringGrid*>();
    for (StringGrid* g : grids)
        g->commitEdit();
}

QHeaderView* StringGrid::newPaneHeader(QWidget* parent)
{
    // The argument sets the grid whose titles and merges are painted; the widget's parent is then
    // changed to the pane. A frozen title is thus drawn by the same code as the others.
    auto* h = new StringGridHeader(this);
    h->setParent(parent);
    return h;
}

bool StringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool opened = FrozenTableView::edit(index, trigger, event);
    // An editor opened with the edit key starts with the caret at the end and nothing selected, so
    // typing adds to the text instead of replacing it.
    if (opened && trigger == EditKeyPressed)
        if (auto* e = qobject_cast<QLineEdit*>(openEditor())) {
            e->deselect();
            e->end(false);
        }
    return opened;
}

// Walks cell by cell in reading order, or backwards, to the next one that takes typing; {-1, -1}
// means none is left in that direction. With 5 columns, the first fixed, the step after column 4
// of row 2 is column 1 of row 3.
std::pair<int, int> StringGrid::nextEditableCell(bool next) const
{
    if (!d->editable) return {-1, -1};
    int col = currentCol(), row = currentRow();
    if (col < 0 || row < 0) {
        // Nothing current yet: the search starts before the first cell (after the last).
        col = next ? d->fixedCols - 1 : d->colCount;
        row = next ? d->fixedRows : int(d->rows.size()) - 1;
    }
    const int rows = int(d->rows.size());
    for (;;) {
        col += next ? 1 : -1;
        if (col >= d->colCount) {
            col = d->fixedCols;
            ++row;
        } else if (col < d->fixedCols) {
            col = d->colCount - 1;
            --row;
        }
        // The loop ends here at the latest, because each wrap moves the row one further towards
        // the edge of the body.
        if (row < d->fixedRows || row >= rows) return {-1, -1};
        if (isRowHidden(row - d->fixedRows)) continue;
        if (isCellEditable(col, row)) return {col, row};
    }
}

bool StringGrid::focusNextPrevChild(bool next)
{
    if (isEnabled()) {
        const auto [col, row] = nextEditableCell(next);
        if (col >= 0) {
            setCurrentCell(col, row);
            // True keeps the focus in the grid. Tab therefore walks the editable cells first and
            // leaves after the last one.
            return true;
        }
    }
    // Past the last cell, or a grid that is not for entry: on to the next field.
    return QAbstractScrollArea::focusNextPrevChild(next);
}

QModelIndex StringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A cell editor left by Tab goes on to the next cell that takes typing.
    if (action == MoveNext || action == MovePrevious) {
        const auto [col, row] = nextEditableCell(action == MoveNext);
        return col < 0 ? QModelIndex() : model_->index(row - d->fixedRows, col - d->fixedCols);
    }
    return FrozenTableView::moveCursor(action, modifiers);
}

void StringGrid::leaveGrid(bool next)
{
    // The typed text is written while the editor still exists. The base call below then skips the
    // search for the next cell that this class makes in focusNextPrevChild.
    commitEdit();
    QAbstractScrollArea::focusNextPrevChild(next);
}

int StringGrid::currentCol() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() + d->fixedCols : -1;
}

int StringGrid::currentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() + d->fixedRows : -1;
}

void StringGrid::setCurrentCell(int col, int row)
{
    // A place outside the body is ignored and the current cell stays, so callers may pass a
    // position that no longer exists.
    if (!isBodyRow(row) || col < d->fixedCols || col >= d->colCount) return;
    setCurrentIndex(model_->index(row - d->fixedRows, col - d->fixedCols));
}

// ---- sorting

void StringGrid::sortByColumn(int col, bool ascending, bool numeric, bool keepLastRow, bool blanksLast)
{
    const int first = d->fixedRows;
    const int last = rowCount() - (keepLastRow ? 1 : 0); // one past the end
    const int n = last - first;
    if (col < 0 || n < 2) return;

    // Row numbers are sorted first and the rows moved once at the end, so comparing does not shift
    // any cells.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), first);
    std::vector<char> blank(static_cast<size_t>(n), 0);
    auto sortBy = [&](const auto& keys) {
        auto key = [&](int row) -> const auto&
        {
            return keys[size_t(row - first)];
        };
        auto isBlank = [&](int row) { return blank[size_t(row - first)]; };
        // Descending order swaps the two sides of the comparison and does not reverse the result,
        // so rows with equal keys keep their order both ways and blank rows stay at the end.
        if (ascending)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                if (isBlank(a) != isBlank(b)) return isBlank(b) != 0;
                return key(a) < key(b);
            });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                if (isBlank(a) != isBlank(b)) return isBlank(b) != 0;
                return key(b) < key(a);
            });
    };
    // Keys straight from the cells, without copying them.
    auto keyText = [&](int i) -> QStringView {
        const RowCells& cells = d->rows[size_t(first + i)].cells;
        return col < cells.size() ? cells.at(col) : QStringView();
    };
    if (blanksLast)
        for (int i = 0; i < n; ++i)
            blank[size_t(i)] = keyText(i).trimmed().isEmpty() ? 1 : 0;
    if (numeric) {
        std::vector<double> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            keys[size_t(i)] = num::cellNumber(keyText(i));
        sortBy(keys);
    } else {
        // Code page 936 bytes of the lower-cased texts, converted in one go:
        // the texts joined by NULs, which no multi-byte character contains.
        QString all;
        qsizetype length = 0;
        for (int i = 0; i < n; ++i)
            length += keyText(i).size() + 1;
        all.reserve(length);
        for (int i = 0; i < n; ++i)
            all.append(keyText(i)).append(QChar(u'\0'));
        QByteArray bytes = codec::toGbk(all.toLower());
        std::vector<std::pair<qsizetype, qsizetype>> pieces; // offset, length
        pieces.reserve(size_t(n));
        // "a" and "bc" are joined as a, NUL, b, c, NUL and give the pieces (0, 1) and (2, 2). The
        // NUL after the last text closes its piece as well.
        for (qsizetype from = 0, at; (at = bytes.indexOf('\0', from)) >= 0; from = at + 1)
            pieces.emplace_back(from, at - from);
        if (pieces.size() != size_t(n)) { // a text holds a NUL: one by one
            bytes.clear();
            pieces.clear();
            for (int i = 0; i < n; ++i) {
                const QByteArray k = codec::toGbk(keyText(i).toString().toLower());
                // The offset is taken before the text is appended, so it is where the text begins
                // in the joined bytes.
                pieces.emplace_back(bytes.size(), k.size());
                bytes += k;
            }
        }
        // Made only when the bytes are complete, since appending may move the buffer and leave
        // earlier views pointing at nothing.
        std::vector<std::string_view> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            keys[size_t(i)] =
                std::string_view(bytes.constData() + pieces[size_t(i)].first, size_t(pieces[size_t(i)].second));
        sortBy(keys); // string_view compares bytes unsigned
    }

    // Column 0 keeps its row positions.
    std::vector<QString> numbers;
    if (d->fixedCols == 1) {
        numbers.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            RowCells& cells = d->rows[size_t(first + i)].cells;
            // Taken out by position before the rows move and put back by position afterwards, so
            // running numbers in the fixed column still count from the top.
            if (!cells.isEmpty()) numbers[size_t(i)] = cells.take(0);
        }
    }
    GridRowList sorted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        sorted[size_t(i)] = std::move(d->rows[size_t(order[size_t(i)])]);
    for (int i = 0; i < n; ++i) {
        GridRow& r = d->rows[size_t(first + i)];
        r = std::move(sorted[size_t(i)]);
        // A row without cells is not given any just to hold an empty number.
        if (!numbers.empty() && !(r.cells.isEmpty() && numbers[size_t(i)].isEmpty())) {
            r.cells.set(0, std::move(numbers[size_t(i)]));
        }
    }
    if (!updating()) model_->bodyChanged(0, n - 1);
}

// ---- grouping

void StringGrid::groupBy(int col, const Grouping& g)
{
    // A grid is grouped once at a time, so ungroup comes before another groupBy. A fixed or
    // missing column or an empty body leaves the grid unchanged.
    if (d->groupCol >= 0 || col < d->fixedCols || col >= d->colCount || d->body() < 1) return;
    // Groups are found as runs of equal texts, so equal ones must stand together first. The sort
    // reports its own change and therefore runs before the reset opens.
    sortGridColumn(this, col, true, false);
    // The first shown column other than the grouped one holds the title.
    int titleCol = -1;
    for (int c = d->fixedCols; c < d->colCount && titleCol < 0; ++c)
        if (c != col && colWidth(c) > 0) titleCol = c;
    int titleSpan = 1;
    if (titleCol >= 0) {
        // The title runs up to the first sum to its right: with the title in column 1 and sums in
        // columns 4 and 6 it covers 3 columns. Without a sum there it runs to the last column.
        int firstSum = d->colCount;
        for (int c : g.sumCols)
            if (c > titleCol) firstSum = std::min(firstSum, c);
        titleSpan = std::max(1, firstSum - titleCol);
    }
    const bool notify = !updating();
    if (notify) model_->beginResetModel();
    GridRowList rows;
    rows.reserve(d->rows.size() + 16);
    for (int r = 0; r < d->fixedRows; ++r)
        rows.push_back(std::move(d->rows[size_t(r)]));
    std::vector<Span> spans;
    const int end = rowCount();
    for (int first = d->fixedRows; first < end;) {
        // Read as a copy, because the rows it comes from are moved away before the group is done.
        const QString key = d->rows[size_t(first)].cells.value(col);
        int last = first + 1;
        while (last < end && d->rows[size_t(last)].cells.value(col) == key)
            ++last;
        GridRow head;
        head.group = true;
        head.cells.resize(d->colCount);
        // The sign in column 0 tells that the group is open; setGroupsExpanded swaps it for "+"
        // when the groups are closed.
        head.cells.set(0, QStringLiteral("-"));
        // A group "A" of three rows is titled "A (3)" with the count on.
        if (titleCol >= 0) head.cells.set(titleCol, g.showCount ? key + QStringLiteral(" (%1)").arg(last - first) : key);
        for (int c : g.sumCols) {
            if (c < 0 || c >= d->colCount) continue;
            num::DecimalSum sum;
            // Added up while the rows are still in the old list; they are moved just below.
            for (int r = first; r < last; ++r)
                sum.addCell(d->rows[size_t(r)].cells.value(c));
            head.cells.set(c, num::plainText(sum.value()));
            if (g.sumColor.isValid()) {
                if (!head.extra) head.extra = std::make_unique<RowExtra>();
                head.extra->cellFont.insert(c, g.sumColor);
            }
        }
        // The size of the new list is the row number the head is about to get, so this must come
        // before the head is added.
        if (titleSpan > 1) spans.push_back({titleCol, int(rows.size()), titleSpan, 1});
        rows.push_back(std::move(head));
        for (int r = first; r < last; ++r)
            rows.push_back(std::move(d->rows[size_t(r)]));
        first = last;
    }
    d->rows = std::move(rows);
    d->spans = std::move(spans);
    d->groupCol = col;
    // Remembered before the width becomes 0 below. ungroup and setPackedRows give it back.
    d->groupColWidth = colWidth(col);
    d->groupUnderline = g.underline;
    d->folded = false;
    if (d->widths.size() <= size_t(col)) d->widths.resize(size_t(col) + 1, kDefaultColWidth);
    d->widths[size_t(col)] = 0;
    if (!notify) return;
    model_->endResetModel();
    syncView();
}

// Takes out the group rows and shows the folded ones. The rows stay in the order the grouping
// sorted them into, and body spans set by others go too.
void StringGrid::ungroup()
{
    if (d->groupCol < 0) return;
    const bool notify = !updating();
    if (notify) model_->beginResetModel();
    std::erase_if(d->rows, [this](const GridRow& r) { return r.group; });
    for (GridRow& r : d->rows)
        r.folded = false;
    d->spans.clear();
    if (d->groupCol < int(d->widths.size())) d->widths[size_t(d->groupCol)] = d->groupColWidth;
    d->groupCol = -1;
    // The view still hides rows if the groups were closed. The flag makes the next syncHiddenRows
    // show them, though groupCol is already -1.
    d->unfold = d->folded;
    d->folded = false;
    if (!notify) return;
    model_->endResetModel();
    syncView();
}

int StringGrid::groupColumn() const
{
    return d->groupCol;
}

bool StringGrid::isGroupRow(int row) const
{
    return row >= 0 && row < rowCount() && d->rows[size_t(row)].group;
}

void StringGrid::setGroupsExpanded(bool expanded)
{
    if (d->groupCol < 0) return;
    d->folded = !expanded;
    for (int r = d->fixedRows; r < rowCount(); ++r) {
        GridRow& row = d->rows[size_t(r)];
        // Group rows stay visible and change their sign; the rows between them are folded or
        // shown.
        if (row.group)
            row.cells.set(0, expanded ? QStringLiteral("-") : QStringLiteral("+"));
        else
            row.folded = !expanded;
    }
    if (updating()) return;
    // The signs stand in column 0, which is the row header while there is a fixed column.
    if (d->body() > 0) emit model_->headerDataChanged(Qt::Vertical, 0, d->body() - 1);
    syncHiddenRows();
    // A current cell folded away goes up to the row of its group.
    int row = currentRow();
    if (!expanded && isBodyRow(row) && d->rows[size_t(row)].folded) {
        // groupBy puts each head directly above its rows, so going up from a folded row meets the
        // head of its own group first.
        while (row > d->fixedRows && !d->rows[size_t(row)].group)
            --row;
        setCurrentCell(currentCol(), row);
    }
}

// ---- widths that follow the texts

int widestOfLongest(const QFontMetrics& fm, int count, const std::function<QString(int)>& text)
{
    return widestOfLongestOf(fm, count, text);
}

// Both row ends are included and cut to the grid; a range that is empty after that gives 0. Title
// rows count when the range covers them, and folded rows count as well.
int columnTextWidth(const StringGrid* grid, int col, int fromRow, int toRow)
{
    if (!grid || col < 0) return 0;
    fromRow = std::max(fromRow, 0);
    toRow = std::min(toRow, grid->rowCount() - 1);
    const auto& rows = grid->d->rows;
    return widestOfLongestOf(QFontMetrics(grid->font()), toRow - fromRow + 1, [&](int i) {
        const RowCells& cells = rows[size_t(fromRow + i)].cells;
        return col < cells.size() ? cells.at(col) : QStringView();
    });
}

int fitMargin(const StringGrid* grid)
{
    // The cell's left and right text margins plus 8 pixels of room: a style margin of 3 gives 14.
    return 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 8;
}

void widenToFit(StringGrid* grid, int col, int cap)
{
    if (!grid || col < 0 || col >= grid->colCount() || grid->colWidth(col) == 0) return;
    if (grid->isColUserSized(col)) return;
    // Starts at row 0, so the titles are measured too, each title row on its own.
    int width = columnTextWidth(grid, col, 0, grid->rowCount() - 1) + fitMargin(grid);
    width = std::min(width, cap);
    if (width > grid->colWidth(col)) grid->setColWidth(col, width);
}

// Keeps the longest texts of a column as they stream past, so the widths can be found without
// holding the rows or reading them again. A column outside the collection is ignored.
void LongestTexts::add(int col, QStringView text)
{
    if (col < 0 || size_t(col) >= cols_.size()) return;
    Col& c = cols_[size_t(col)];
    // Counts texts that are not kept as well, so it stands for the row and can settle ties in
    // favour of the earlier one.
    const qint64 serial = c.serial++;
    if (c.kept.size() == size_t(kMeasuredTexts)) {
        // A text at most twice its length long cannot pass the shortest kept.
        const int least = c.kept[size_t(c.shortest)].length;
        // A character counts at most 2, so with a shortest kept length of 20 a text of 10
        // characters cannot win and is dropped without looking through it.
        if (2 * text.size() <= least) return;
        const int len = displayLength(text);
        if (len <= least) return;
        c.kept[size_t(c.shortest)] = {len, serial, text.toString()};
    } else {
        c.kept.push_back({displayLength(text), serial, text.toString()});
        // Until the list is full nothing is replaced, so the shortest need not be known yet.
        if (c.kept.size() < size_t(kMeasuredTexts)) return;
    }
    // As widestOfLongest: the shortest, the first of equals.
    c.shortest = 0;
    for (int k = 1; k < int(c.kept.size()); ++k) {
        const Kept& a = c.kept[size_t(k)];
        const Kept& b = c.kept[size_t(c.shortest)];
        if (a.length < b.length || (a.length == b.length && a.serial < b.serial)) c.shortest = k;
    }
}

void LongestTexts::addRow(const QStringList& cells)
{
    const int n = std::min(int(cells.size()), colCount());
    for (int c = 0; c < n; ++c)
        add(c, cells.at(c));
    // Cells missing from a short row count as empty texts, so the serials of the columns stay in
    // step.
    for (int c = n; c < colCount(); ++c)
        add(c, QString());
}

int LongestTexts::widest(const QFontMetrics& fm, int col) const
{
    int width = 0;
    if (col >= 0 && size_t(col) < cols_.size())
        for (const Kept& k : cols_[size_t(col)].kept)
            width = std::max(width, fm.horizontalAdvance(k.text));
    return width;
}

// Widens the columns from texts collected beforehand, without going through the cells. Hidden
// columns and those sized by the user stay as they are.
void fitColumns(StringGrid* grid, const LongestTexts& longest, int cap)
{
    if (!grid) return;
    const QFontMetrics fm(grid->font());
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c) {
        if (grid->colWidth(c) == 0 || grid->isColUserSized(c)) continue;
        const int width = std::min(longest.widest(fm, c) + fitMargin(grid), cap);
        if (width > grid->colWidth(c)) grid->setColWidth(c, width);
    }
    // Setting the widths marked columns for a fit of figures. The texts were all considered here,
    // so the marks are dropped.
    grid->figuresFitted();
}

void fitColumns(StringGrid* grid, int cap)
{
    if (!grid) return;
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c)
        widenToFit(grid, c, cap);
}

int wholeLineWidth(const StringGrid* grid)
{
    if (!grid) return 0;
    // Both frame sides, a vertical scroll bar whether shown or not, and 4 pixels to spare. Hidden
    // columns add 0 below, and the fixed column is included.
    int w = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) + 4;
    for (int c = 0; c < grid->colCount(); ++c)
        w += grid->colWidth(c);
    return w;
}

void narrowToView(StringGrid* grid, int col, int least)
{
    if (!grid || col < 0 || col >= grid->colCount() || grid->colWidth(col) == 0) return;
    if (grid->isColUserSized(col)) return;
    const int excess = wholeLineWidth(grid) - grid->width();
    if (excess <= 0) return;
    // With 700 pixels needed in a grid of 600, a column of 200 shrinks to 100. If least is 150 it
    // stops there, and the grid still scrolls sideways.
    const int width = std::max(least, grid->colWidth(col) - excess);
    if (width < grid->colWidth(col)) grid->setColWidth(col, width);
}

// ---- column totals

num::DecimalSum columnSum(const StringGrid* grid, int col, int fromRow, int toRow)
{
    num::DecimalSum s;
    if (!grid || col < 0) return s;
    // Both ends are included and cut to the grid, so a large toRow means down to the last row. An
    // empty range gives the sum's starting value.
    toRow = std::min(toRow, grid->rowCount() - 1);
    for (int r = std::max(fromRow, 0); r <= toRow; ++r)
        s.addCell(grid->cell(col, r));
    return s;
}

// ---- sorting by a title click

void sortGridColumn(StringGrid* grid, int col, bool ascending, bool keepLastRow)
{
    // The last row to look at, itself included: of 10 rows that is row 9, or row 8 when a total
    // stays at the foot, whose text must not decide how the column is sorted.
    const int last = grid->rowCount() - (keepLastRow ? 2 : 1);
    bool numeric = true, any = false;
    for (int r = grid->fixedRows(); r <= last && numeric; ++r) {
        const QString t = grid->cell(col, r).trimmed();
        // Blank cells decide nothing, so a column of numbers with gaps is still sorted by value.
        // The first text that is no number ends the search.
        if (t.isEmpty()) continue;
        any = true;
        numeric = num::isNumber(t);
    }
    // A column with nothing but blanks is sorted as text. Blank rows go to the end in both
    // directions.
    grid->sortByColumn(col, ascending, any && numeric, keepLastRow, true);
}

} // namespace plat
