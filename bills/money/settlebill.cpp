// Payments and receipts: the settlement list of the partner's open bills,
// the allocations and their balance rows.
#include "bills/money/moneybill.h"

#include "bills/common/billamounts.h"
#include "common/amounts.h"
#include "common/billwindows.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/db.h"
#include "platform/gridfit.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "posting/billwriter.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <functional>

using namespace settlecol;

namespace {

// Paints the shown columns before the allocation light grey.
class SettleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The grey goes down first and the standard painting on top. In the other order the fill would
    // cover the text.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // View column c is grid column c + 1.
        if (index.column() + 1 < Allot) p->fillRect(option.rect, QColor(240, 240, 240));
        QStyledItemDelegate::paint(p, option, index);
    }

protected:
    // Tab in an allocation being typed: the text is written, the editor
    // closes and the list takes the key as its own (SettleTabs).
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The delegate is created with the grid as its parent, which is how the grid is found
        // here. With another parent the cast gives null and Tab falls back to the standard
        // handling.
        auto* editor = qobject_cast<QWidget*>(o);
        auto* grid = qobject_cast<plat::StringGrid*>(parent());
        if (editor && grid && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            const Qt::KeyboardModifiers m = static_cast<QKeyEvent*>(e)->modifiers();
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(m & (Qt::ControlModifier | Qt::AltModifier))) {
                // The order matters: the text has to be committed while the editor still exists,
                // then the editor closes. NoHint keeps the view from opening a neighbouring cell
                // by itself, as SettleTabs decides where to go.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                grid->setFocus(Qt::OtherFocusReason);
                QKeyEvent tab(QEvent::KeyPress, key, m);
                // sendEvent delivers before it returns, so the event may live on the stack.
                // Returning true afterwards keeps the base class from handling the same Tab a
                // second time.
                QCoreApplication::sendEvent(grid, &tab);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }
};

using plat::num::Decimal;

// An amount as plain number text, never in exponent form.
QString amountText(const Decimal& v)
{
    return v.rounded().text();
}

// Goes through BookDecimal so that doubles and decimals end in the same rounding and text form.
QString amountText(double v)
{
    return amountText(BookDecimal(v));
}

// A cell's number; 0 for a text that is none.
Decimal cellDecimal(const QString& s)
{
    // ValidateLines reads the remaining amount with fromText directly instead, because there a
    // missing number must not pass for zero.
    return Decimal::fromText(s).value_or(Decimal());
}

// "?, ?, ?" for n values.
QString marks(qsizetype n)
{
    // Only the number of values enters the SQL text. The values themselves are bound separately,
    // and the caller must add them to the parameters in the place where these marks stand.
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// The posted, not reversed settlements of a bill.
const char* const kSettledOf = "coalesce((select decsum(b.total) from balance b join billindex o on o.billid=b.billid "
                               "where b.oldbillid=i.billid and o.ifcheck=1 and o.redword=0), 0)";

// Tab in the settlement list walks the allocations of the listed bills and
// leaves past the last (Shift+Tab the first): a list of none is left by one Tab.
class SettleTabs : public QObject {
public:
    // The grid is the parent, so the filter is deleted with it. Which rows count is asked through
    // the function on each key press, so a list loaded later needs no notice to the filter.
    SettleTabs(plat::StringGrid* grid, std::function<bool(int)> listed)
        : QObject(grid), grid_(grid), listed_(std::move(listed))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Returning false hands the event on to the grid. A grid that is not editable has no
        // allocations to walk, so its keys are left alone.
        if (e->type() != QEvent::KeyPress || !grid_->isEditable()) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both mean backwards.
        const bool back =
            k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier));
        if (!back && k->key() != Qt::Key_Tab) return false;
        const int row = grid_->currentRow();
        if (back) {
            // Starts at the row above the current one and passes over rows without a bill. The
            // upper bound covers a current row that lies beyond the end of the list.
            for (int r = std::min(row, grid_->rowCount()) - 1; r >= grid_->fixedRows(); --r)
                if (listed_(r)) return moveTo(r);
        } else {
            // Chooses the first row to try: the first data row when no data row is current, the
            // current row when the cursor is left of the allocation, otherwise the next one. In
            // row 3 on the summary Tab goes to the allocation of row 3; from that allocation it
            // goes on to row 4.
            int r = row < grid_->fixedRows() ? grid_->fixedRows() : grid_->currentCol() < Allot ? row : row + 1;
            for (; r < grid_->rowCount(); ++r)
                if (listed_(r)) return moveTo(r);
        }
        // No listed bill is left in this direction, so the focus leaves the grid. The key is
        // reported as used in either case, or the grid would act on it as well.
        grid_->leaveGrid(!back);
        return true;
    }

private:
    bool moveTo(int row)
    {
        grid_->setCurrentCell(Allot, row);
        return true;
    }

    plat::StringGrid* grid_;
    std::function<bool(int)> listed_;
};

} // namespace

// The base constructor has already built the line grid, the footer and the panel; this one adds
// the settlement list and its controls to them.
TSettleBillFrm::TSettleBillFrm(const MoneyBillDesc& desc, QWidget* parent) : TMoneyBillFrm(desc, parent)
{
    sg1 = new plat::StringGrid(this);
    sg1->setObjectName(QStringLiteral("sg1"));
    // The grid's own Tab movement is off, since SettleTabs walks the allocations instead.
    sg1->setTabKeyNavigation(false);
    sg1->setColCount(Count);
    sg1->setRowCount(20);
    // One width for each shown column. The loop reads Count of them, so a new column needs an
    // entry here and a title in writeSettleTitles.
    const int widths[] = {40, 80, 120, 80, 150, 90, 90, 90};
    for (int c = 0; c < Count; ++c)
        sg1->setColWidth(c, widths[c]);
    sg1->setDefaultRowHeight(22);
    for (int c : {Total, Rest, Allot})
        sg1->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Leaves the allocation as the column to type in; the others come from the database.
    for (int c = Date; c < Allot; ++c)
        sg1->setColReadOnly(c, true);
    // The parent must be sg1: the delegate's event filter finds the grid through it.
    sg1->setItemDelegate(new SettleDelegate(sg1));
    sg1->installEventFilter(new SettleTabs(sg1, [this](int r) { return IsListed(r); }));
    connect(sg1, &plat::StringGrid::cellEdited, this,
            [this](int c, int r) { BillAction([this, c, r] { sg1CellsChanged(c, r); }); });
    // Set for payments only in settleDesc; on receipts a listed bill is opened from the context
    // menu.
    if (md_.settle.doubleClickOpens)
        connect(sg1, &plat::StringGrid::cellDoubleClicked, this,
                [this](int, int) { BillAction([this] { N2Click(); }); });
    ppm2 = new QMenu(this);
    ppm2->setObjectName(QStringLiteral("ppm2"));
    N2 = ppm2->addAction(QStringLiteral("查看单据"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N2, &QAction::triggered, this, [this] { BillAction([this] { N2Click(); }); });
    sg1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so it is mapped from the viewport and not from
    // the grid with its headers.
    connect(sg1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ppm2->popup(sg1->viewport()->mapToGlobal(pos)); });

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    // The splitter has to take the grid's place in the layout first. Adding the grid to the
    // splitter gives it a new parent, after which its old place could not be found.
    layout()->replaceWidget(sg, splitter);
    splitter->addWidget(sg);
    splitter->addWidget(sg1);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    LblAllotTotal = makeLabel(QStringLiteral("0"), "LblAllotTotal");
    LblAllotTotal->setStyleSheet(QStringLiteral("font-weight: bold;"));
    LblAllotTotal->setMinimumWidth(90);
    // Inserted at places 0 to 2, ahead of what the base class has put in this row.
    footerRow1->insertWidget(0, makeLabel(QStringLiteral("可分配金额： ")));
    footerRow1->insertWidget(1, LblAllotTotal);
    footerRow1->insertSpacing(2, 24);
    BtnAutoAllot = new QPushButton(QStringLiteral("自动分配(&A)"), Panel2);
    BtnAutoAllot->setObjectName(QStringLiteral("BtnAutoAllot"));
    BtnAutoAllot->setAutoDefault(false);
    footerRow2->addWidget(BtnAutoAllot);
    connect(BtnAutoAllot, &QPushButton::clicked, this, [this] { BillAction([this] { BtnAutoAllotClick(); }); });
    resize(860, 640);
}

std::vector<QWidget*> TSettleBillFrm::bodyTabs() const
{
    // Takes the base order and adds the list at the front or after the first entry. The second
    // case relies on the base returning at least one widget.
    std::vector<QWidget*> out = TMoneyBillFrm::bodyTabs();
    out.insert(out.begin() + (md_.settle.settleGridFirst ? 0 : 1), sg1);
    return out;
}

std::vector<QWidget*> TSettleBillFrm::buttonTabs() const
{
    std::vector<QWidget*> out = TMoneyBillFrm::buttonTabs();
    out.insert(out.begin(), BtnAutoAllot);
    return out;
}

bool TSettleBillFrm::IsListed(int row) const
{
    // The id column is filled by showList and emptied by clearSettleList. The opening balance
    // carries "-1" and so counts as listed, which lets it be allocated like a bill.
    return !sg1->cell(ListedId, row).isEmpty();
}

void TSettleBillFrm::writeSettleTitles()
{
    const char* titles[] = {"序号", "单据日期", "单据编号", "单据类型", "摘要", "单据金额", "未结算金额", "本次结算"};
    for (int c = 0; c < Count; ++c)
        sg1->setCell(c, 0, QString::fromUtf8(titles[c]));
}

void TSettleBillFrm::clearSettleList()
{
    // Empties the rows but keeps their count; showList sets a new count when there is something to
    // show. The row numbers are cleared too and so are written again.
    sg1->beginUpdate();
    for (int r = 1; r < sg1->rowCount(); ++r)
        sg1->clearRow(r);
    sg1->endUpdate();
    numberRows(sg1);
}

void TSettleBillFrm::ResetBill()
{
    TMoneyBillFrm::ResetBill();
    clearSettleList();
    LblAllotTotal->setText(QStringLiteral("0"));
    writeSettleTitles();
    // The stored widths come before the widening, which would otherwise measure the old ones.
    LoadColWidths(sg1, md_.settle.widthKey);
    widenToWholeLine({sg, sg1});
}

void TSettleBillFrm::NewBill()
{
    TMoneyBillFrm::NewBill();
    // The accounts of these bills are in the lines, so no single account may stay behind from the
    // base class or an earlier bill.
    AtypeId.clear();
}

void TSettleBillFrm::SetEditable(bool editable, bool red)
{
    TMoneyBillFrm::SetEditable(editable, red);
    // The list follows the line grid: cells are selected while allocations can be typed, whole
    // rows when the bill is only read.
    sg1->setEditable(editable);
    sg1->setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    BtnAutoAllot->setEnabled(editable);
}

bool TSettleBillFrm::FormCloseQuery()
{
    try {
        // Stored before the base class is asked, so the widths are kept even when closing is then
        // refused.
        SaveColWidths(sg1, md_.settle.widthKey);
    } catch (const std::exception&) {
        // A width that was not stored does not keep the window open.
    }
    return TMoneyBillFrm::FormCloseQuery();
}

// Collects what the partner still has open: first the opening balance, if any of it is left, then
// the posted, not reversed bills of the listed types. Each row carries the remaining amount and an
// empty allocation.
std::vector<TSettleBillFrm::ListRow> TSettleBillFrm::openList(const QString& btypeId)
{
    std::vector<ListRow> out;
    plat::Database& db = dm->adocon;
    const SettleSide& side = md_.settle;
    const plat::Rows partner =
        db.query(QStringLiteral("select fullname, %1 as opening from b_btype where typeid=?").arg(side.openingColumn),
                 {btypeId});
    if (!partner.empty()) {
        // Balances read at their unit: a residue of older books is none.
        const Decimal opening = BookAmount(partner.first().num("opening"));
        // Sums what posted, not reversed bills have settled of the opening balance. Those rows are
        // marked by oldbillid -1, as WriteLines stores them, and the direction keeps payables and
        // receivables of the same partner apart.
        const double used =
            db.scalar(QStringLiteral("select coalesce(decsum(b.total), 0) from balance b join billindex o on "
                                     "o.billid=b.billid where b.oldbillid=-1 and b.btypeid=? and b.direction=? "
                                     "and o.ifcheck=1 and o.redword=0"),
                      {btypeId, side.direction})
                .toDouble();
        const Decimal rest = opening - BookAmount(used);
        // An opening balance of 1000 with 400 settled is listed with 600 left; with 1000 settled
        // it is left out. Id and type are both "-1", which N2Click recognises as no bill.
        if (!opening.isZero() && !rest.isZero())
            out.push_back({QStringLiteral("-1"), QStringLiteral("-1"), side.openingLabel, QString(),
                           partner.first().str("fullname") + side.openingLabel, partner.first().str("opening"),
                           amountText(rest), QString()});
    }
    // The marks are filled by position: the partner first, then the type codes, in the order they
    // have in the statement.
    plat::Params params{btypeId};
    for (const QString& t : side.listedTypes)
        params << t;
    // The remaining amount is the total less the posted settlements: 500 with 200 settled leaves
    // 300. The order by date and then id matters beyond display, since BtnAutoAllotClick allocates
    // from the top and so serves the oldest bills first.
    const plat::Rows bills = db.query(
        QStringLiteral("select i.billid, i.billtype, i.billdate, i.billcode, i.summary, i.total, decsum(i.total, 0-%1) as rest "
                       "from billindex i where i.btypeid=? and i.ifcheck=1 and i.redword=0 and i.billtype in (%2) "
                       "order by i.billdate, i.billid")
            .arg(QLatin1String(kSettledOf), marks(side.listedTypes.size())),
        params);
    for (const plat::Row r : bills) {
        const double rest = r.num("rest");
        // Tested after rounding to the book unit, so a tiny leftover does not list a settled bill.
        // A negative remainder is not zero and stays in the list.
        if (BookAmount(rest).isZero()) continue;
        out.push_back({r.str("billid"), r.str("billtype"), r.str("billdate"), r.str("billcode"), r.str("summary"),
                       r.str("total"), amountText(rest), QString()});
    }
    return out;
}

// Used when a bill is viewed: shows what this bill itself settled, not what is open today. The
// remaining amount is therefore left blank and the allocation is read from the bill's own balance
// rows.
std::vector<TSettleBillFrm::ListRow> TSettleBillFrm::viewedList()
{
    std::vector<ListRow> out;
    plat::Database& db = dm->adocon;
    const SettleSide& side = md_.settle;
    const long long id = BillId.trimmed().toLongLong();
    const plat::Rows partner =
        db.query(QStringLiteral("select fullname, %1 as opening from b_btype where typeid=?").arg(side.openingColumn),
                 {BtypeId});
    if (!partner.empty() && !BookAmount(partner.first().num("opening")).isZero()) {
        // A sum without grouping yields a row even when nothing matches. The having clause drops a
        // zero sum, and the test for null below guards the value before it is read.
        const plat::Rows own = db.query(
            QStringLiteral("select decsum(b.total) as amount from balance b join billindex v on v.billid=b.billid "
                           "where b.billid=? and b.oldbillid=-1 and b.btypeid=? and v.ifcheck=1 and v.redword=0 "
                           "having decsum(b.total)<>0"),
            {id, BtypeId});
        if (!own.empty() && !own.first().isNull("amount"))
            out.push_back({QStringLiteral("-1"), QStringLiteral("-1"), side.openingLabel, QString(),
                           partner.first().str("fullname") + side.openingLabel, partner.first().str("opening"),
                           QString(), amountText(own.first().num("amount"))});
    }
    // The order follows the statement: bill id and bill type stand in the inner select, then come
    // the partner and the type codes.
    plat::Params params{id, md_.frame.billType, BtypeId};
    for (const QString& t : side.listedTypes)
        params << t;
    const plat::Rows bills =
        db.query(QStringLiteral("select i.billid, i.billtype, i.billdate, i.billcode, i.summary, i.total, s.amount "
                                "from billindex i join (select b.oldbillid, decsum(b.total) as amount from balance b "
                                "join billindex v on v.billid=b.billid where b.billid=? and v.ifcheck=1 and "
                                "v.billtype=? group by b.oldbillid) s on s.oldbillid=i.billid "
                                "where i.btypeid=? and i.ifcheck=1 and i.redword=0 and i.billtype in (%1) "
                                "and s.amount<>0 order by i.billdate, i.billid")
                     .arg(marks(side.listedTypes.size())),
                 params);
    for (const plat::Row r : bills)
        out.push_back({r.str("billid"), r.str("billtype"), r.str("billdate"), r.str("billcode"), r.str("summary"),
                       r.str("total"), QString(), amountText(r.num("amount"))});
    return out;
}

// Replaces the whole list. An empty result leaves the cleared rows standing and returns false,
// which LoadSettleList uses to skip the totals.
bool TSettleBillFrm::showList(const std::vector<ListRow>& rows)
{
    clearSettleList();
    if (rows.empty()) return false;
    // One row more than there are bills, because row 0 holds the titles; five bills need six rows.
    sg1->setRowCount(int(rows.size()) + 1);
    sg1->beginUpdate();
    for (int n = 1; n <= int(rows.size()); ++n) {
        const ListRow& l = rows[size_t(n - 1)];
        sg1->setCell(0, n, QString::number(n));
        sg1->setCell(Date, n, l.date);
        sg1->setCell(settlecol::Code, n, l.code);
        sg1->setCell(Type, n, BillTypeName(l.type));
        sg1->setCell(Summary, n, l.summary);
        sg1->setCell(Total, n, l.total);
        sg1->setCell(Rest, n, l.rest);
        sg1->setCell(Allot, n, l.allot);
        sg1->setCell(ListedId, n, l.billId);
        sg1->setCell(ListedType, n, l.type);
    }
    // Remembered before the fitting so that the summary column can be brought back towards this
    // width when the window may not grow.
    const int summary = sg1->colWidth(Summary);
    plat::fitColumns(sg1);
    sg1->endUpdate();
    // The allocation column in view beside the fitted texts: a window not
    // yet shown widens, a shown one keeps its size and cuts the summaries.
    widenToWholeLine({sg, sg1});
    if (keepsSize()) plat::narrowToView(sg1, Summary, summary);
    return true;
}

void TSettleBillFrm::LoadSettleList(const QString& btypeId)
{
    if (showList(openList(btypeId))) CalcTotals();
}

// Viewing shows the settlements as stored. Otherwise the partner's open list is read afresh and
// the saved allocations are laid over it by bill id, so an allocation to a bill that is no longer
// open does not appear.
bool TSettleBillFrm::LoadBill()
{
    if (!TMoneyBillFrm::LoadBill()) return false;
    if (BillMode == bfmView) {
        showList(viewedList());
        return true;
    }
    std::vector<ListRow> rows = openList(BtypeId);
    // An unposted bill's rows are not counted in the remaining amounts of openList. A draft that
    // allots 200 to an open bill of 500 thus shows 500 remaining and 200 allotted, not 300 and
    // 200. The opening balance finds its row through "-1" in the same way.
    const plat::Rows own = dm->adocon.query(
        QStringLiteral("select oldbillid, decsum(total) as amount from balance where billid=? group by oldbillid"),
        {BillId.trimmed().toLongLong()});
    for (ListRow& l : rows)
        for (const plat::Row o : own)
            if (o.str("oldbillid") == l.billId) l.allot = amountText(o.num("amount"));
    showList(rows);
    return true;
}

void TSettleBillFrm::partnerPicked(const TPickedRecord& r)
{
    // Has to run first, as the partner id read below is expected to be that of the new pick.
    TMoneyBillFrm::partnerPicked(r);
    if (!BtypeId.isEmpty())
        LoadSettleList(BtypeId);
    else
        CalcTotals();
}

plat::num::DecimalSum TSettleBillFrm::allotLeft() const
{
    // The bill total less the allocations: 1000 with 300 and 200 allotted leaves 500. The result
    // may fall below zero while typing; the label then shows it and ValidateLines refuses it.
    plat::num::DecimalSum left;
    left.addCell(totalsum->text());
    for (int r = 1; r < sg1->rowCount(); ++r) {
        const QString a = sg1->cell(Allot, r).trimmed();
        // A text that is not a number counts for nothing here; validation names it.
        if (IsNumber(a)) left.subtractCell(FormatAmount(a));
    }
    return left;
}

void TSettleBillFrm::recalcAllot()
{
    LblAllotTotal->setText(FormatAmount(allotLeft()));
}

void TSettleBillFrm::CalcTotals()
{
    plat::num::DecimalSum sum;
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r) || sg->cell(moneycol::Amount, r).trimmed().isEmpty()) continue;
        // The cell is rewritten in its formatted form before it is read again for the sum, so the
        // total agrees with the shown amounts. A viewed bill is left as loaded.
        if (BillMode != bfmView) formatAmountCell(r);
        // A line that is not a number counts for nothing here; validation names it.
        const QString a = sg->cell(moneycol::Amount, r);
        if (IsNumber(a)) sum.addCell(a);
    }
    totalsum->setText(FormatAmount(sum));
    // Must follow the new total, because the amount left is worked out from the text of totalsum.
    recalcAllot();
}

void TSettleBillFrm::sg1CellsChanged(int col, int row)
{
    // Only a typed allocation changes the amount left; a viewed bill is not recalculated.
    if (BillMode == bfmView || col != Allot) return;
    const QString a = sg1->cell(Allot, row);
    if (IsNumber(a)) {
        const QString f = TypedAmountText(a.trimmed());
        // Written only when the text really changes. A text that is no number stays as typed, so
        // that ValidateLines can point at it.
        if (f != a) sg1->setCell(Allot, row, f);
    }
    recalcAllot();
}

// Spreads the total from the top and overwrites earlier allocations. With 1000 to spread and 300,
// 500 and 400 remaining, the rows get 300, 500 and 200, and listed rows after them are emptied. A
// total of zero changes nothing.
void TSettleBillFrm::BtnAutoAllotClick()
{
    if (BillMode == bfmView) return;
    Decimal left = cellDecimal(totalsum->text());
    if (left.isZero()) return;
    for (int r = 1; r < sg1->rowCount(); ++r) {
        if (!IsListed(r)) continue;
        const Decimal rest = cellDecimal(sg1->cell(Rest, r));
        if (left.isZero()) {
            sg1->setCell(Allot, r, QString());
        } else if (rest >= left) {
            sg1->setCell(Allot, r, amountText(left));
            left = Decimal();
        } else {
            // The bill is covered in full and the rest carried on. A negative remainder also comes
            // this way and raises what is left: 100 left and a remainder of minus 50 give 150 for
            // the following rows.
            sg1->setCell(Allot, r, sg1->cell(Rest, r));
            left -= rest;
        }
    }
    CalcTotals();
}

void TSettleBillFrm::N2Click()
{
    const int row = sg1->currentRow();
    if (row < 1 || !IsListed(row)) return;
    const QString type = sg1->cell(ListedType, row);
    // The opening balance is listed but has no bill behind it, so there is nothing to open.
    if (type == QLatin1String("-1")) return;
    OpenBill(sg1->cell(ListedId, row), type, bfmView);
}

// Checks the money lines first, then the total, each allocation, and last the allocations
// together. The first fault puts the cursor on its place and stops, so the user sees one message
// at a time.
bool TSettleBillFrm::ValidateLines()
{
    using LineCheck = MoneyBillDesc::LineCheck;
    for (int r = 1; r < sg->rowCount(); ++r) {
        if (!IsLine(r)) continue;
        const QString row = QString::number(r);
        const auto a = plat::num::toNumber(sg->cell(moneycol::Amount, r));
        if (!a) return lineFault(r, QStringLiteral("第 ") + row + QStringLiteral("行金额输入不合法！"));
        const QString cell = sg->cell(moneycol::Amount, r);
        // The number test above comes first, so the checks for size, digits and decimals can
        // assume a number and each give their own message.
        if (!IsBookAmountText(cell))
            return lineFault(
                r, QStringLiteral("第 ") + row + QStringLiteral("行") + QString::fromUtf8(kBookAmountTooLarge),
                moneycol::Amount);
        if (!IsBookDigitsText(cell))
            return lineFault(r, QStringLiteral("第 ") + row + QStringLiteral("行金额") + QString::fromUtf8(kTooManyDigits));
        if (!IsUnitAmountText(cell))
            return lineFault(r,
                             QStringLiteral("第 ") + row + QStringLiteral("行金额") + QString::fromUtf8(kTooManyDecimals));
        // Receipts use NumberOnly and may hold lines of zero or less; the total is still checked
        // further down.
        if (*a <= 0 && md_.lineCheck != LineCheck::NumberOnly)
            return lineFault(r, QStringLiteral("第 ") + row + QStringLiteral("行金额不能小于等于零！"));
    }
    if (!checkTotal()) return false;
    // Returns false so that a fault can be shown and refused in a single return statement.
    auto settleFault = [this](int r) {
        sg1->setCurrentCell(Allot, r);
        focusOn(sg1);
        return false;
    };
    for (int r = 1; r < sg1->rowCount(); ++r) {
        const QString a = sg1->cell(Allot, r);
        // An empty allocation is no fault: the bill is simply not settled this time.
        if (a.trimmed().isEmpty()) continue;
        const QString row = QString::number(r);
        const auto v = plat::num::toNumber(a);
        // An allocation on a row that lists no bill has nothing to settle.
        if (!v || !IsListed(r)) {
            ShowMessage(QStringLiteral("第 ") + row + QStringLiteral("行结算金额输入不合法！"));
            return settleFault(r);
        }
        if (!IsBookAmountText(a)) {
            ShowMessage(QStringLiteral("第 ") + row + QStringLiteral("行结算") +
                        QString::fromUtf8(kBookAmountTooLarge));
            return settleFault(r);
        }
        for (const auto& [holds, limit] : {std::pair{IsBookDigitsText(a), kTooManyDigits},
                                           std::pair{IsUnitAmountText(a), kTooManyDecimals}}) {
            if (holds) continue;
            ShowMessage(QStringLiteral("第 ") + row + QStringLiteral("行结算金额") + QString::fromUtf8(limit));
            return settleFault(r);
        }
        const auto rest = Decimal::fromText(sg1->cell(Rest, r));
        // Allotting more than remains is a question and not a refusal: 350 against a remaining 300
        // is accepted on Yes. With no number in the remaining column there is nothing to compare
        // and no question is asked.
        if (rest && cellDecimal(a) > *rest) {
            const int answer = plat::ui::message(this, QStringLiteral("提示"),
                                                 QStringLiteral("第") + row +
                                                     QStringLiteral("行本次结算金额大于未结算金额，是否过账？"),
                                                 plat::ui::Icon::Question, plat::ui::Yes | plat::ui::No);
            if (answer != plat::ui::Yes) return settleFault(r);
        }
    }
    const double total = StrToFloatOrZero(totalsum->text());
    // Needed beside the line check because receipt lines may be negative: 100 and minus 100 pass
    // one by one but add up to nothing.
    if (total <= 0) {
        ShowMessage(QStringLiteral("合计金额不能为零"));
        return false;
    }
    // Only too much is refused. An amount left over is allowed, so a bill may settle less than its
    // total or nothing at all.
    if (allotLeft().decimal().sign() < 0) {
        ShowMessage(QStringLiteral("本次结算金额合计大于单据金额！"));
        focusOn(sg1);
        return false;
    }
    return true;
}

// Writes the account lines, then one balance row for each allocation, and returns how many of
// those there were. It relies on ValidateLines having passed the texts, and it only inserts:
// earlier balance rows of the same bill are not removed here.
int TSettleBillFrm::WriteLines(BillWriter& w)
{
    writeAccountLines(w);
    int order = 0;
    for (int r = 1; r < sg1->rowCount(); ++r) {
        const QString a = sg1->cell(Allot, r);
        if (a.trimmed().isEmpty() || !IsListed(r)) continue;
        // Counts written rows, not grid rows: allocations in rows 1 and 3 are stored as 1 and 2.
        // The opening balance is stored with oldbillid -1, which is what openList and viewedList
        // look for.
        ++order;
        dm->adocon.insert("balance",
                          {{"billid", w.id()},
                           {"oldbillid", sg1->cell(ListedId, r).toLongLong()},
                           {"btypeid", BtypeId},
                           {"total", plat::num::toNumberStrict(a)},
                           {"direction", md_.settle.direction},
                           {"orderid", order}});
    }
    return order;
}
