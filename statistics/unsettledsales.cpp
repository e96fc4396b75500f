/*
 * Lists sales and sales returns with nothing settled, one row per bill and a quantity and an
 * amount column per goods item, in a window that can open a bill or export the table.
 * LoadUnsettledTable reads bills and lines, then the goods, and keeps cells only for goods a bill
 * contains. UnsettledTable::cell turns a column and row into text for the model and the export.
 * The model holds a pointer to the window's table and a list of visible columns, so it has to be
 * reset whenever the table or its widths change.
 */
#include "statistics/unsettledsales.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/querywindows.h"
#include "platform/db.h"
#include "platform/gridfit.h"
#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/longread.h"
#include "statistics/settlement.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kTitles[7] = {QStringLiteral("序号"),   QStringLiteral("单位名称"), QStringLiteral("单据日期"),
                            QStringLiteral("单据编号"), QStringLiteral("经手人"),   QStringLiteral("摘要"),
                            QStringLiteral("附加说明")};

QString unsettledFigure(double v)
{
    // Both the shown text and the measured widths of line figures come from here, so they stay in
    // step.
    return plat::num::plainText(BookFigureValue(v));
}

const UnsettledCell* findCell(const UnsettledBill& b, int goods)
{
    // A binary search, which needs the cells sorted by goods index; LoadUnsettledTable sorts them
    // as its last step. Null means the bill has no line for these goods.
    const auto it = std::lower_bound(b.cells.begin(), b.cells.end(), goods,
                                     [](const UnsettledCell& c, int g) { return c.goods < g; });
    return it != b.cells.end() && it->goods == goods ? &*it : nullptr;
}

} // namespace

QString UnsettledTable::cell(int col, int row) const
{
    if (col < 0 || row < 0 || col >= colCount() || row >= rowCount()) return QString();
    // Columns 0 to 6 are fixed, then each goods item takes a pair: quantity at an even offset from
    // 7, amount at an odd one. Column 10 has offset 3, so k is 1 and it is the amount of the
    // second item. Below column 7 k and qty have no meaning and are not used.
    const int g = int(goods.size());
    const bool goodsCol = col >= 7 && col < 2 * g + 7;
    const int k = (col - 7) / 2;
    const bool qty = (col - 7) % 2 == 0;
    if (row == 0) {
        if (col < 7) return kTitles[col];
        return goodsCol && qty ? goods[size_t(k)].name : QString(); // over both columns
    }
    if (row == 1) {
        if (col < 7) return kTitles[col];
        return goodsCol ? (qty ? QStringLiteral("数量") : QStringLiteral("金额")) : QString();
    }
    // Without goods nothing below the titles has text.
    if (g == 0) return QString();
    if (row == rowCount() - 1) {
        if (col == 0) return QStringLiteral("合计：");
        if (!goodsCol) return QString();
        // The exact sum of the figures shown above it.
        const UnsettledSums* s = sumsOf(k);
        // An item that is on none of the bills has no slot, so the text of an empty sum stands in.
        if (!s) return plat::num::DecimalSum().text();
        return (qty ? s->qty : s->total).text();
    }
    // Two title rows come first, so row 2 is bill 0 and shows the number 1.
    const int i = row - 2;
    const UnsettledBill& b = bills[size_t(i)];
    switch (col) {
    case 0:
        return QString::number(i + 1);
    case 1:
        return b.bname;
    case 2:
        return b.billdate;
    case 3:
        return b.billcode;
    case 4:
        return b.ename;
    case 5:
        return b.summary;
    case 6:
        return b.comment;
    default:
        break;
    }
    // These two columns have no titles. The window gives them width 0, and ShowBill takes both
    // values from the bill itself.
    if (col == billIdCol()) return b.billid;
    if (col == billTypeCol()) return b.billtype;
    const UnsettledCell* c = findCell(b, k);
    return c ? unsettledFigure(qty ? c->qty : c->total) : QString();
}

const UnsettledSums* UnsettledTable::sumsOf(int k) const
{
    // Relies on sums being in ascending goods order; null for an item without a slot.
    const auto it = std::lower_bound(sums.begin(), sums.end(), k,
                                     [](const UnsettledSums& s, int g) { return s.goods < g; });
    return it != sums.end() && it->goods == k ? &*it : nullptr;
}

UnsettledTable LoadUnsettledTable(UnsettledOrder order)
{
    UnsettledTable t;
    plat::Database& db = AppDb();
    // The left join to inout keeps a bill without lines as one row with a null ptypeid. Quantity
    // and total are taken with their sign reversed, and the grouping adds several lines of the
    // same item on one bill into one figure.
    plat::Sql sql(
        QStringLiteral(
            "select n.billid, n.billtype, n.billdate, n.billcode, n.summary, n.comment, b.fullname as bname, "
            "e.fullname as ename, i.ptypeid, decsum(-i.qty) as pqty, decsum(-i.total) as ptotal "
            "from billindex n left join inout i on i.billid=n.billid "
            "left join b_btype b on b.typeid=n.btypeid left join b_employee e on e.typeid=n.etypeid "
            "where n.redword=0 and n.ifcheck=1 and n.billtype in (?, ?) and coalesce("),
        {BillTypeCode(btSaleBill), BillTypeCode(btSalebackBill)});
    // Each sale's settled sum looked up by itself: joined to a grouped pass
    // over every settlement the engine may scan that pass for each sale.
    sql.append(SettledSumOf(QStringLiteral("n.billid")));
    // Zero covers both no settlement and settlements that cancel out. A bill with any other
    // settled sum, however small, is left out.
    sql.append(QStringLiteral(", 0)=0 group by n.billid, i.ptypeid order by "));
    // Each order contains n.billid, which keeps the lines of a bill next to each other. The reader
    // below starts a new bill whenever the id changes and would otherwise list one bill several
    // times.
    switch (order) {
    case UnsettledOrder::Partner:
        sql.append(QStringLiteral("b.fullname, n.billid"));
        break;
    case UnsettledOrder::Employee:
        sql.append(QStringLiteral("e.fullname, b.fullname, n.billid"));
        break;
    case UnsettledOrder::Entry:
        sql.append(QStringLiteral("n.billid, b.fullname"));
        break;
    }
    // The lines first, each with its goods id; the goods read after give
    // the ids met their columns, so only those ids are looked up.
    struct Line {
        // An index and not a pointer, because t.bills may move its elements as it grows.
        size_t bill;
        QString goods;
        double qty, total;
    };
    std::vector<Line> lines;
    QHash<QString, int> column; // goods id -> goods index; -1 not listed
    QString lastId;
    db.each(sql, [&](const plat::Cursor& c) {
        const QString id = c.text(0);
        // The test for an empty list covers the first row, when lastId has not been set yet.
        if (t.bills.empty() || id != lastId) {
            UnsettledBill& b = t.bills.emplace_back();
            b.billid = id;
            b.billtype = c.text(1);
            b.billdate = c.text(2).left(10);
            b.billcode = c.text(3);
            b.summary = c.text(4);
            b.comment = c.text(5);
            b.bname = c.text(6);
            b.ename = c.text(7);
            lastId = id;
        }
        if (c.isNull(8)) return; // no line
        const QString goods = c.text(8);
        // Marks the goods as met. The column is not known before the catalogue is read, so until
        // then every entry is -1 and inserting the same id again changes nothing.
        column.insert(goods, -1);
        lines.push_back({t.bills.size() - 1, goods, c.number(9), c.number(10)});
    });
    // The live goods leaves in row id order.
    db.each(QStringLiteral("select typeid, fullname from b_ptype where sonsum=0 and deleted=0 order by rowid"), {},
            [&](const plat::Cursor& c) {
                const QString id = c.text(0);
                // The size before the push is the index this item is about to get. Each live leaf
                // gets its pair of columns, even if no bill contains it; ids of groups, of deleted
                // goods or of goods not in the catalogue keep -1.
                const auto it = column.find(id);
                if (it != column.end()) it.value() = int(t.goods.size());
                t.goods.push_back({id, c.text(1)});
            });
    const size_t g = t.goods.size();
    // With no goods there are no columns for figures, so the bills go too, and filled and sums
    // stay empty.
    if (g == 0) {
        t.bills.clear();
        return t;
    }
    // Two flags per item, the quantity at 2k and the amount at 2k + 1, which is the table column
    // less 7.
    t.filled.assign(2 * g, 0);
    // A slot of totals for each goods item met, in goods order.
    for (const int k : std::as_const(column))
        if (k >= 0) t.sums.push_back({k, {}, {}});
    // The hash gives its values in no fixed order, while sumsOf and measure rely on ascending
    // goods.
    std::sort(t.sums.begin(), t.sums.end(),
              [](const UnsettledSums& x, const UnsettledSums& y) { return x.goods < y.goods; });
    // A figure shows other than "0" where it reads as a finite non-zero.
    auto shown = [](double v) {
        const double f = BookFigureValue(v);
        return std::isfinite(f) && f != 0;
    };
    for (const Line& l : lines) {
        const int k = column.value(l.goods, -1);
        // Only the line is dropped; its bill stays in the table, if need be as a row without
        // figures.
        if (k < 0) continue; // goods no longer listed, or not in the catalogue
        t.bills[l.bill].cells.push_back({k, l.qty, l.total});
        // Dereferenced without a test, since every k from 0 up was given a slot above.
        UnsettledSums& s = *std::lower_bound(t.sums.begin(), t.sums.end(), k,
                                             [](const UnsettledSums& x, int g) { return x.goods < g; });
        s.qty.add(l.qty);
        s.total.add(l.total);
        char& qtyFilled = t.filled[2 * size_t(k)];
        char& totalFilled = t.filled[2 * size_t(k) + 1];
        // Judged by the single figures and not by the total: 5 on one bill and -5 on another sum
        // to 0, yet the column has something to show.
        if (!qtyFilled && shown(l.qty)) qtyFilled = 1;
        if (!totalFilled && shown(l.total)) totalFilled = 1;
    }
    // The query sorts by bill and not by goods, so the cells of a bill can arrive in any order.
    for (UnsettledBill& b : t.bills)
        std::sort(b.cells.begin(), b.cells.end(),
                  [](const UnsettledCell& x, const UnsettledCell& y) { return x.goods < y.goods; });
    return t;
}

// ---- model ----

int UnsettledSalesModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no rows; without a table there are none at all.
    return parent.isValid() || !table_ ? 0 : table_->rowCount();
}

int UnsettledSalesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(cols_.size());
}

QVariant UnsettledSalesModel::data(const QModelIndex& index, int role) const
{
    if (!table_ || !index.isValid()) return {};
    // View columns count only the visible ones. cols_ translates them to table columns, which is
    // what the tests below mostly work on.
    const int col = cols_[size_t(index.column())], row = index.row();
    switch (role) {
    // With column 9 hidden and 10 shown, row 0 of column 10 takes its title from 9, where the
    // goods name is kept. View column 0 is tested first because it has no left neighbour to look
    // up.
    case Qt::DisplayRole:
        // A pair's title stands over its amount column too while the
        // quantity column is hidden.
        if (row == 0 && col > 7 && col < table_->billIdCol() && (col - 7) % 2 == 1 &&
            (index.column() == 0 || cols_[size_t(index.column() - 1)] != col - 1))
            return table_->cell(col - 1, 0);
        return table_->cell(col, row);
    case Qt::TextAlignmentRole:
        if (row < 2) return int(Qt::AlignCenter);
        return int((col >= 7 && col < table_->billIdCol() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (row < 2 || col == 0) return QColor(0xF0, 0xF0, 0xF0);
        return {};
    default:
        return {};
    }
}

void UnsettledSalesModel::reset(UnsettledTable* table)
{
    // Only the pointer is kept, so the table must stay in place while it is set; null empties the
    // view. A column of width 0 is left out, while one beyond the end of widths is shown.
    beginResetModel();
    table_ = table;
    cols_.clear();
    if (table)
        for (int c = 0; c < table->colCount(); ++c)
            if (size_t(c) >= table->widths.size() || table->widths[size_t(c)] != 0) cols_.push_back(c);
    endResetModel();
}

// ---- window ----

TBP_wjs_DetailFrm::TBP_wjs_DetailFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Once);
    setObjectName(QStringLiteral("TBP_wjs_DetailFrm"));
    setWindowTitle(QStringLiteral("往来单位商品未结算明细表"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    v->addLayout(bar);
    bar->addWidget(new QLabel(QStringLiteral("顺序：   "), this));
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(true);
    cbb1->setInsertPolicy(QComboBox::NoInsert);
    cbb1->setMinimumWidth(140);
    cbb1->addItems({QStringLiteral("单据录入顺序"), QStringLiteral("往来单位顺序"), QStringLiteral("经手人顺序")});
    bar->addWidget(cbb1);
    ChbHideCol = new QCheckBox(QStringLiteral("不显示为零的列"), this);
    ChbHideCol->setObjectName(QStringLiteral("ChbHideCol"));
    ChbHideCol->setChecked(true);
    bar->addWidget(ChbHideCol);
    bar->addStretch();
    btnShowBill = plat::addButton(this, bar, "btnShowBill", "查看单据&S");
    btnExp = plat::addButton(this, bar, "btnExp", "数据导出");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    for (QPushButton* b : {btnShowBill, btnExp, btnClose})
        b->setAutoDefault(false);

    sg = new plat::FrozenTableView(this);
    sg->setObjectName(QStringLiteral("sg"));
    // Rows 0 and 1 of the model serve as titles, so the view's own headers are hidden.
    sg->horizontalHeader()->hide();
    sg->verticalHeader()->hide();
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setWordWrap(false);
    sg->verticalHeader()->setDefaultSectionSize(22);
    model_ = new UnsettledSalesModel(this);
    sg->setModel(model_);
    sg->setFrozen(2, 1);
    v->addWidget(sg, 1);

    // Connected after the items are added: the first one moves the index from -1 to 0, which would
    // start a load inside the constructor.
    connect(cbb1, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { LoadTable(); }); });
    // Qt sends clicked for the user's click but not for setChecked, so setting the box in code
    // does not rebuild the columns.
    connect(ChbHideCol, &QCheckBox::clicked, this, [this] { RunGuarded([this] { HideColClick(); }); });
    connect(btnShowBill, &QPushButton::clicked, this, Guarded([this] { ShowBill(); }));
    connect(btnExp, &QPushButton::clicked, this, Guarded([this] { Export(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(sg, &QTableView::doubleClicked, this, [this] { RunGuarded([this] { ShowBill(); }); });
    resize(1000, 600);
}

int TBP_wjs_DetailFrm::colWidth(int col) const
{
    // A column outside the table counts as hidden.
    return col >= 0 && size_t(col) < table_.widths.size() ? table_.widths[size_t(col)] : 0;
}

int TBP_wjs_DetailFrm::currentRow() const
{
    const QModelIndex i = sg->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TBP_wjs_DetailFrm::measure()
{
    // Works out the width each column needs. The goods columns are measured from the stored cells
    // and not through cell(), so the effort follows the number of cells and not columns times
    // rows.
    const QFontMetrics fm(sg->font());
    const int digit = fm.horizontalAdvance(QLatin1Char('0'));
    // Figures by their length: digits, point and sign are about as wide.
    auto figureWidth = [digit](double v) { return int(unsettledFigure(v).size()) * digit; };
    const int cols = table_.colCount();
    content_.assign(size_t(cols), 0);
    for (int c = 0; c < 7 && c < cols; ++c)
        content_[size_t(c)] =
            plat::widestOfLongest(fm, table_.rowCount(), [this, c](int r) { return table_.cell(c, r); });
    const int g = int(table_.goods.size());
    const int qtyTitle = fm.horizontalAdvance(QStringLiteral("数量"));
    const int totalTitle = fm.horizontalAdvance(QStringLiteral("金额"));
    const int zero = figureWidth(0); // the total of an item without cells
    // Moves along with k and steps on only at a match, which works because sums is ascending and
    // has one slot per item.
    auto sum = table_.sums.begin(); // in goods order
    for (int k = 0; k < g; ++k) {
        // The goods name stands over two columns, so each has to hold half of it, rounded up: 101
        // pixels give 51.
        const int half = (fm.horizontalAdvance(table_.goods[size_t(k)].name) + 1) / 2; // over the pair
        const bool has = sum != table_.sums.end() && sum->goods == k;
        content_[size_t(2 * k + 7)] = std::max({half, qtyTitle, has ? figureWidth(sum->qty.value()) : zero});
        content_[size_t(2 * k + 8)] = std::max({half, totalTitle, has ? figureWidth(sum->total.value()) : zero});
        if (has) ++sum;
    }
    for (const UnsettledBill& b : table_.bills)
        for (const UnsettledCell& c : b.cells) {
            int& q = content_[size_t(2 * c.goods + 7)];
            int& a = content_[size_t(2 * c.goods + 8)];
            q = std::max(q, figureWidth(c.qty));
            a = std::max(a, figureWidth(c.total));
        }
    // The margin also keeps every measured width above 0, the value that HideColClick reads as
    // hidden.
    for (int& w : content_)
        w += 10;
}

void TBP_wjs_DetailFrm::FormShow()
{
    LoadTable();
}

void TBP_wjs_DetailFrm::LoadTable()
{
    // Index 0 and -1, the combo's value without a current item, both give the entry order.
    const int item = cbb1->currentIndex();
    const UnsettledOrder order = item == 1 ? UnsettledOrder::Partner
        : item == 2                        ? UnsettledOrder::Employee
                                           : UnsettledOrder::Entry;
    UnsettledTable read;
    // A read stopped by the user leaves the table of the earlier load.
    if (!RunLongRead(this, [&] { read = LoadUnsettledTable(order); })) return;
    // The model points at table_, so it is detached before the table is overwritten. HideColClick
    // attaches it again at the end through applyWidths.
    model_->reset(nullptr);
    table_ = std::move(read);
    sg->setFrozenLastRow(!table_.goods.empty()); // the totals
    measure();
    table_.widths = content_;
    table_.widths[0] = std::max(60, table_.widths[0]);
    // HideColClick touches only the goods pairs, so these two stay hidden whatever the check box
    // says.
    if (!table_.goods.empty()) {
        table_.widths[size_t(table_.billIdCol())] = 0;
        table_.widths[size_t(table_.billTypeCol())] = 0;
    }
    HideColClick();
}

void TBP_wjs_DetailFrm::HideColClick()
{
    const int g = int(table_.goods.size());
    for (int c = 7; c < 2 * g + 7; ++c) {
        int& w = table_.widths[size_t(c)];
        // A column hidden before gets its width back first and may lose it again on the next line.
        // With a measured 50 it returns at 70, while after a fresh load it starts at 50.
        if (w == 0) w = content_[size_t(c)] + 20;
        if (ChbHideCol->isChecked() && !table_.filled[size_t(c - 7)]) w = 0;
    }
    applyWidths();
}

void TBP_wjs_DetailFrm::applyWidths()
{
    // The order counts. The reset rebuilds the list of visible columns, and widths and spans go by
    // view column, so those set for the earlier list would sit on the wrong columns.
    model_->reset(&table_);
    sg->clearSpans();
    const std::vector<int>& cols = model_->shownCols();
    for (int v = 0; v < int(cols.size()); ++v)
        sg->setColumnWidth(v, table_.widths[size_t(cols[size_t(v)])]);
    if (table_.rowCount() < 2) return;
    // A fixed column merges its two title rows. A goods name is spread over its pair only when the
    // amount column is the next visible one; a quantity or amount column left alone keeps a single
    // title cell, for which the model supplies the name.
    for (int v = 0; v < int(cols.size()); ++v) {
        const int c = cols[size_t(v)];
        if (c < 7)
            sg->setSpan(0, v, 2, 1);
        else if (c < 2 * int(table_.goods.size()) + 7 && (c - 7) % 2 == 0 && v + 1 < int(cols.size()) &&
                 cols[size_t(v + 1)] == c + 1)
            sg->setSpan(0, v, 1, 2);
    }
}

void TBP_wjs_DetailFrm::ShowBill()
{
    const int row = currentRow();
    // Titles, totals and the -1 for no selection have to be turned away here, because row - 2
    // indexes the bills without a further check.
    if (!table_.isBillRow(row)) return;
    const UnsettledBill& b = table_.bills[size_t(row - 2)];
    if (b.billid.isEmpty()) return;
    OpenBill(b.billid, b.billtype, bfmView);
}

void TBP_wjs_DetailFrm::Export()
{
    // A table too wide for .xls goes to HTML, which the dialog offers too.
    QString filter;
    QString name =
        plat::ui::saveFileName(this, QStringLiteral("数据导出"), QString(), QStringLiteral("*.XLS;;*.HTML"), &filter);
    if (name.isEmpty()) return;
    // The writer receives the name but not the filter, so the ending has to carry the choice of
    // HTML. An ending typed by the user is left as it is.
    if (filter == QStringLiteral("*.HTML") && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".html");
    const auto* write = FindService(kGridXlsExport);
    // Without an export service the action ends without writing anything.
    if (!write) return;
    ExportGridSource src;
    // Counts the columns of the table and not those of the view, so hidden ones are handed over
    // too, with the width 0 that colWidth gives for them. The two title rows go along as rows 0
    // and 1.
    src.cols = table_.colCount();
    src.rows = table_.rowCount();
    src.width = [this](int c) { return colWidth(c); };
    src.cell = [this](int c, int r) { return table_.cell(c, r); };
    (*write)(src, name);
}
