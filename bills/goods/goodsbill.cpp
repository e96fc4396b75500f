/*
 * Builds and runs the goods bill windows, with one line grid or two, from a descriptor that
 * switches fields, labels and arithmetic on or off. A typed cell goes through cellEdited to
 * cellsChanged, which applies the bill type's arithmetic, and then to calcTotals, which refreshes
 * the labels the later checks read. Hidden columns hold full figures behind rounded cells and
 * count just while their formatted text equals what the cell shows. On a save the checks come
 * first, then PrepareSave collects missing costs per row, WriteLines stores the rows and sums
 * them, and HeaderFields reads those sums, so it has to follow WriteLines. The cost adjustment and
 * the production bill at the end override the steps where their columns or grids differ.
 */
#include "bills/goods/goodsbill.h"

#include "bills/common/billamounts.h"
#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/rights.h"
#include "common/stockmove.h"
#include "masterdata/priceselect.h"
#include "masterdata/selectfrm.h"
#include "platform/db.h"
#include "platform/gridfit.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "posting/billwriter.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace goodscol;
using Rules = GoodsGridRules;

// Shows the first balance that is not zero, in the order payableFirst gives. With payableFirst
// off, receivable "0" and payable "50" give secondSign, the formatted 50 and the suffix; two zeros
// give a bare "0". Zero is recognised by the text "0", not by value, so callers have to pass it in
// that form.
QString BalanceRule::text(const QString& receivable, const QString& payable) const
{
    const QString& first = payableFirst ? payable : receivable;
    const QString& second = payableFirst ? receivable : payable;
    // An empty balance (a cancelled pick) stays empty.
    const auto amount = [](const QString& v) { return v.isEmpty() ? v : FormatAmount(v); };
    if (first != QLatin1String("0")) return firstSign + amount(first) + suffix;
    if (second != QLatin1String("0")) return secondSign + amount(second) + suffix;
    return QStringLiteral("0");
}

namespace {

const QString kZero = QStringLiteral("0");
const QString kZeroAmount = QStringLiteral("0.00");

// A computed number as text, the way the cell arithmetic writes it.
QString numText(double v)
{
    return plat::num::plainText(v);
}

// A computed price for a cell; a result past the range of doubles leaves the
// cell blank rather than showing a wrong number.
QString priceOf(double v)
{
    return std::isfinite(v) ? FormatPrice(numText(v)) : QString();
}

// Gives no value for text that is not a number, so callers test the result before they dereference
// it; a blank cell can thus be told from a zero.
std::optional<double> number(const QString& s)
{
    return plat::num::toNumber(s);
}

// The hidden column that keeps the figure saved behind an amount column; -1
// for none.
int keptColumn(int col)
{
    return col == Total ? PostedTotal : col == Adjust ? PostedAdjust : -1;
}

// What a cell stands for: for an amount cell, the figure kept behind it while
// the cell shows it in the amount format, else the cell's text.
QString figure(const plat::StringGrid* g, int col, int row)
{
    // With two amount decimals, a Total cell showing "12.35" over a kept "12.3456" yields 12.3456,
    // because formatting the kept figure gives the shown text. Once the cell reads "12.40" the two
    // no longer match and the shown text wins, so a stale kept figure cannot reach a total or a
    // save.
    const QString shown = g->cell(col, row);
    const int k = keptColumn(col);
    if (k < 0) return shown;
    const QString kept = g->cell(k, row);
    return !kept.isEmpty() && FormatAmount(kept) == shown ? kept : shown;
}

// True when the quantities and prices in a line's cells stay within the
// exact size; blank and non-numeric cells are checked elsewhere.
bool exactLine(const plat::StringGrid* g, int row, std::initializer_list<int> cols)
{
    // Text that is no number passes here, so a caller that needs a number has to test for it
    // separately, as checkLines does with its own validity test.
    for (int c : cols)
        if (const auto v = plat::num::toNumber(g->cell(c, row)); v && !IsExactAmount(*v)) return false;
    return true;
}

// A line's amount column, with the quantity and price whose product the
// window writes into it (-1: none).
struct AmountCell {
    int col, qty, price;
};

// The first amount column whose amount reaches the books' limit: the cell's
// number, or, where it holds none, quantity × price on the unit; -1 for none.
int bookAmountColumn(const plat::StringGrid* g, int row, std::initializer_list<AmountCell> amounts)
{
    for (const AmountCell& a : amounts) {
        // A number in the cell settles the column and its product is not consulted. The kept
        // figure is tested rather than the rounded text, since that is what gets saved.
        if (const auto v = AmountDecimal(figure(g, a.col, row))) {
            if (!IsBookAmount(*v)) return a.col;
            continue;
        }
        // A negative quantity column marks an amount with no product behind it, such as the
        // adjustment column, which is passed as {Adjust, -1, -1}.
        if (a.qty < 0) continue;
        const auto q = AmountDecimal(g->cell(a.qty, row)), p = AmountDecimal(g->cell(a.price, row));
        // The product is rounded to the unit before the test, so the limit applies to the amount
        // that would be stored. A blank total with quantity 3 and price 4 is tested as 12.
        if (q && p && !IsBookAmount(OnAmountUnit(*q * *p))) return a.col;
    }
    return -1;
}

// The first of the columns whose cell holds a number of more than 15
// significant digits; -1 for none.
int longFigureColumn(const plat::StringGrid* g, int row, std::initializer_list<int> cols)
{
    // Reads through figure, so digits hidden behind a rounded amount count too: a cell may look
    // short while the figure to be saved is too long.
    for (int c : cols)
        if (!IsBookDigitsText(figure(g, c, row))) return c;
    return -1;
}

// The first of the amount columns whose cell holds a number with a digit
// below the unit; -1 for none.
int offUnitColumn(const plat::StringGrid* g, int row, std::initializer_list<int> cols)
{
    // As with the digit test, the kept figure is what counts, not the text already rounded for
    // display.
    for (int c : cols)
        if (!IsUnitAmountText(figure(g, c, row))) return c;
    return -1;
}


// Grids whose lines are offered the picker's cost.
bool keepsRate(const GoodsGridRules& r)
{
    // In these grids a loaded price goes through offerRate, so its full digits stay behind the
    // formatted cell; in the others loadLine stores just the formatted price.
    return r.priceDefault == GoodsGridRules::PriceDefault::Cost ||
        r.priceDefault == GoodsGridRules::PriceDefault::CostFormatted;
}

// The quantity and amount totals of a grid's lines, added exactly; the
// labels show "0" and "0.00" while no line counts.
struct LineTotals {
    // Decimal sums keep cell texts such as 0.1 and 0.2 at exactly 0.3, where adding doubles would
    // drift and the header could differ from its lines.
    plat::num::DecimalSum qty, amount;
    bool any = false;
    void add(const QString& q, const QString& a)
    {
        qty.addCell(q);
        amount.addCell(a);
        any = true;
    }
    void show(QLabel* qtyLabel, QLabel* amountLabel) const
    {
        qtyLabel->setText(any ? qty.text() : kZero);
        amountLabel->setText(any ? FormatAmount(amount) : kZeroAmount);
    }
};

// A line's amount from stored figures: quantity × price as the books hold
// them, rounded to the unit.
plat::num::Decimal lineAmount(double qty, double price)
{
    // Both factors become decimals before they are multiplied, so no binary error enters the
    // product. With a unit of 0.01, 3 × 1.334 = 4.002 becomes 4.00. The cost check, the stored
    // line and the refreshed grid all use this one function, so they agree on the amount.
    return OnAmountUnit(plat::num::Decimal(qty) * plat::num::Decimal(price));
}

// Answers other than Yes count as No, so a dismissed question ends the loop in askCosts instead of
// asking again.
bool askAgain(QWidget* owner, const QString& text)
{
    return plat::ui::message(owner, QStringLiteral("提示"), text, plat::ui::Icon::Question,
                             plat::ui::Yes | plat::ui::No) == plat::ui::Yes;
}

} // namespace

TGoodsBillFrm::TGoodsBillFrm(const GoodsBillDesc& desc, QWidget* parent) : TBillFrame(desc.frame, parent), gd_(desc)
{
    // Room for both records is taken up front, so adding the second grid does not move the first
    // one and references to it stay valid.
    grids_.reserve(2);
    buildHeader();
    buildFooter();
    // The labels come from buildFooter and the rules pointer aims into gd_, so the footer has to
    // be built first and gd_ must stay in place as long as this record is used.
    grids_.push_back({sg, qtysum, totalsum, &gd_.lines, gd_.frame.widthKey, {}});

    N1 = pm1->addAction(QStringLiteral("删除此行"));
    N1->setObjectName(QStringLiteral("N1"));
    if (gd_.lines.stockItem) {
        pm1->addSeparator()->setObjectName(QStringLiteral("N3"));
        N2 = pm1->addAction(QStringLiteral("库存分布"));
        N2->setObjectName(QStringLiteral("N2"));
    }
    if (gd_.lines.addItems) {
        N4 = pm1->addAction(QStringLiteral("添加商品信息"));
        N4->setObjectName(QStringLiteral("N4"));
        N5 = pm1->addAction(QStringLiteral("添加单位信息"));
        N5->setObjectName(QStringLiteral("N5"));
        connect(N4, &QAction::triggered, this, [] { BillAction([] { RunBillCommand(QStringLiteral("商品信息")); }); });
        connect(N5, &QAction::triggered, this, [] { BillAction([] { RunBillCommand(QStringLiteral("单位信息")); }); });
    }
    // The menu actions have to exist by now because wireGrid connects them. N2 is still null when
    // the bill type has no stock item, and wireGrid tests for that.
    wireGrid(0, pm1, N1, N2);
    if (gd_.twoGrids) buildSecondGrid();
}

// Creates the controls first, then lays them out, then derives one chain of fields that serves
// both as the pickers' focus order and as the tab order. Optional controls stay null, and the rest
// of the class uses that null as the sign that the bill type lacks the field.
void TGoodsBillFrm::buildHeader()
{
    const bool dbl = gd_.headerDoubleClick;
    EdtEtype = makeEdit("EdtEtype");
    SbEtype = makeSpeedButton("SbEtype");
    edtktype = makeEdit(gd_.warehouseEdit.toLatin1().constData());
    SbKtype = makeSpeedButton(gd_.warehouseButton.toLatin1().constData());
    if (gd_.partner) {
        EdtBtype = makeEdit("EdtBtype");
        SbBtype = makeSpeedButton("SbBtype");
        Label13 = makeLabel(gd_.balanceLabel, "Label13");
        lblAp = makeLabel(QString(), "lblAp");
        lblAp->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
        lblAp->setMinimumWidth(90);
    }
    if (gd_.secondWarehouse) {
        EdtKtype = makeEdit("EdtKtype");
        SbKtype2 = makeSpeedButton("SbKtype");
    }
    if (gd_.secondEmployee) {
        EdtEtype2 = makeEdit("EdtEtype2");
        SbEtype2 = makeSpeedButton("SbEtype2");
        lbletype2 = makeLabel(QString(), "lbletype2");
    }
    EdtSummary = makeEdit("EdtSummary");
    EdtComment = makeEdit("EdtComment");

    QGridLayout* h = headerGrid;
    const QString employee = QStringLiteral("经  手  人：");
    // In this layout the second employee's label, field and button are placed without a null test,
    // so a bill type with a partner also has to set secondEmployee.
    if (gd_.partner) {
        h->addWidget(makeLabel(gd_.partnerLabel), 0, 0);
        h->addLayout(withButton(EdtBtype, SbBtype), 0, 1);
        h->addWidget(makeLabel(employee), 0, 2);
        h->addLayout(withButton(EdtEtype, SbEtype), 0, 3);
        h->addWidget(Label13, 0, 4);
        h->addWidget(lblAp, 0, 5);
        h->addWidget(makeLabel(gd_.warehouseLabel), 1, 0);
        h->addLayout(withButton(edtktype, SbKtype), 1, 1);
        h->addWidget(lbletype2, 1, 2);
        h->addLayout(withButton(EdtEtype2, SbEtype2), 1, 3);
    } else {
        h->addWidget(makeLabel(gd_.warehouseLabel), 0, 0);
        h->addLayout(withButton(edtktype, SbKtype), 0, 1);
        // The employee shares row 0 with the warehouse unless row 1 has space on its left. With a
        // second employee but no second warehouse it goes to row 1, columns 0 and 1, and the
        // second employee follows in columns 2 and 3.
        const bool employeeBeside = gd_.secondWarehouse || !gd_.secondEmployee;
        h->addWidget(makeLabel(employee), employeeBeside ? 0 : 1, employeeBeside ? 2 : 0);
        h->addLayout(withButton(EdtEtype, SbEtype), employeeBeside ? 0 : 1, employeeBeside ? 3 : 1);
        if (EdtKtype) {
            h->addWidget(makeLabel(gd_.warehouse2Label), 1, 0);
            h->addLayout(withButton(EdtKtype, SbKtype2), 1, 1);
        }
        if (EdtEtype2) {
            h->addWidget(lbletype2, 1, 2);
            h->addLayout(withButton(EdtEtype2, SbEtype2), 1, 3);
        }
    }
    h->addWidget(makeLabel(QStringLiteral("摘        要：")), 2, 0);
    h->addWidget(EdtSummary, 2, 1);
    h->addWidget(makeLabel(QStringLiteral("附加说明：")), 2, 2);
    h->addWidget(EdtComment, 2, 3, 1, 3);
    h->setColumnStretch(1, 3);
    h->setColumnStretch(3, 3);
    h->setColumnStretch(5, 1);

    // The order the pickers pass the focus on, which is also the tab order.
    std::vector<QLineEdit*> chain;
    if (EdtBtype)
        chain = {EdtBtype, EdtEtype, edtktype};
    else
        chain = {edtktype, EdtEtype};
    if (EdtKtype) chain.push_back(EdtKtype);
    if (EdtEtype2) chain.push_back(EdtEtype2);
    chain.push_back(EdtSummary);
    // Finds the field that follows e. In the chain partner, employee, warehouse, second employee,
    // summary, a warehouse pick leads to the second employee. The last field, or one outside the
    // chain, gives null. The lambda holds the chain by reference and is used just while this
    // method runs.
    auto after = [&chain](QLineEdit* e) {
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            if (chain[i] == e) return chain[i + 1];
        return static_cast<QLineEdit*>(nullptr);
    };
    headerTabs_.assign(chain.begin(), chain.end());
    // The comment field joins the tab order but not the pickers' chain: no picker leads to it, and
    // eventFilter moves the focus there when Enter is pressed in the summary.
    headerTabs_.push_back(EdtComment);

    // The address of the id member is handed over, so a pick writes straight into this window. The
    // focus target is looked up here, which is why the chain has to be complete before the first
    // call.
    auto picker = [&](QLineEdit* e, QToolButton* b, const QString& caption, const char* kind, QString* id,
                      std::function<void(const TPickedRecord&)> picked = {}) {
        HeaderPick p;
        p.edit = e;
        p.button = b;
        p.caption = caption;
        p.kind = QString::fromLatin1(kind);
        p.id = id;
        p.next = after(e);
        p.doubleClick = dbl;
        p.picked = std::move(picked);
        addPicker(p);
    };
    if (EdtBtype)
        picker(EdtBtype, SbBtype, gd_.partnerPicker, "btype", &BtypeId,
               [this](const TPickedRecord& r) { partnerPicked(r); });
    picker(EdtEtype, SbEtype, QStringLiteral("选择经手人"), "etype", &EtypeId);
    picker(edtktype, SbKtype, gd_.warehousePicker, "ktype", &KtypeId);
    if (EdtKtype) picker(EdtKtype, SbKtype2, gd_.warehouse2Picker, "ktype", &Ktype2Id);
    // The caption is left empty because it depends on a setting; ResetBill fills it in through
    // pickerOf before a bill is shown.
    if (EdtEtype2) picker(EdtEtype2, SbEtype2, QString(), "etype", &Etype2Id);
}

std::vector<QWidget*> TGoodsBillFrm::bodyTabs() const
{
    std::vector<QWidget*> out;
    for (const LineGrid& l : grids_)
        out.push_back(l.g);
    // The money fields are null on bill types without a money row, and a null entry must not get
    // into the tab chain.
    for (QWidget* w : {static_cast<QWidget*>(EdtBank), static_cast<QWidget*>(EdtPayMoney)})
        if (w) out.push_back(w);
    return out;
}

// Creates the total labels for the grids. On a two-grid bill qtysum and totalsum belong to the
// first grid and are not placed here: buildSecondGrid puts them in the band between the grids,
// while the footer shows the second grid's totals.
void TGoodsBillFrm::buildFooter()
{
    labrealqty = makeLabel(kZero, "labrealqty");
    labrealqty->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    const bool two = gd_.twoGrids;
    // The object names differ by bill type because FillPrintJob looks widgets up by name, so
    // renaming a label here changes what is printed.
    qtysum = makeLabel(kZero, two ? "OutQtySum" : "qtysum");
    totalsum = makeLabel(kZeroAmount, two ? "OutTotalSum" : "totalsum");
    totalsum->setStyleSheet(QStringLiteral("font-weight: bold;"));
    for (QLabel* l : {labrealqty, qtysum, totalsum})
        l->setMinimumWidth(90);
    footerRow1->addWidget(makeLabel(QStringLiteral("库存余量： ")));
    footerRow1->addWidget(labrealqty);
    footerRow1->addSpacing(24);
    if (two) {
        InQtySum = makeLabel(kZero, "InQtySum");
        InTotalSum = makeLabel(kZeroAmount, "InTotalSum");
        InTotalSum->setStyleSheet(QStringLiteral("font-weight: bold;"));
        InQtySum->setMinimumWidth(90);
        InTotalSum->setMinimumWidth(90);
    }
    footerRow1->addWidget(makeLabel(two ? QStringLiteral("入库数量： ") : QStringLiteral("合计数量： ")));
    footerRow1->addWidget(two ? InQtySum : qtysum);
    footerRow1->addSpacing(24);
    footerRow1->addWidget(makeLabel(two ? QStringLiteral("入库金额： ") : QStringLiteral("合计金额： ")));
    footerRow1->addWidget(two ? InTotalSum : totalsum);
    footerRow1->addStretch();
    // Without a money row the bank and payment fields stay null, and the code that touches them
    // tests for that or for gd_.moneyRow.
    if (!gd_.moneyRow) return;

    EdtBank = makeEdit("EdtBank");
    EdtPayMoney = makeEdit("EdtPayMoney");
    EdtPayMoney->setAlignment(Qt::AlignRight);
    SpeedButton4 = makeSpeedButton("SpeedButton4");
    SpeedButton5 = makeSpeedButton("SpeedButton5");
    SpeedButton5->setText(QStringLiteral("="));
    EdtBank->setMinimumWidth(120);
    EdtPayMoney->setMinimumWidth(100);
    footerRow2->addWidget(makeLabel(gd_.bankLabel, "Label9"));
    footerRow2->addLayout(withButton(EdtBank, SpeedButton4));
    footerRow2->addSpacing(12);
    footerRow2->addWidget(makeLabel(gd_.payLabel, "Label10"));
    footerRow2->addLayout(withButton(EdtPayMoney, SpeedButton5));
    // The bank is chosen through its button alone: the field's text is not used as a filter, and
    // neither Enter nor a double-click opens the list.
    HeaderPick bank;
    bank.edit = EdtBank;
    bank.button = SpeedButton4;
    bank.caption = gd_.bankPicker;
    bank.kind = QStringLiteral("bank");
    bank.id = &AtypeId;
    bank.next = EdtPayMoney;
    bank.filterFromText = false;
    bank.doubleClick = false;
    bank.enterOpens = false;
    addPicker(bank);
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
}

// Needs sg in the window's layout and the total labels from buildFooter. It takes sg out of the
// layout and puts a splitter in its place, with sg above and the totals band plus sg1 below.
void TGoodsBillFrm::buildSecondGrid()
{
    sg1 = new plat::StringGrid(this);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setTabKeyNavigation(false);
    pm2 = new QMenu(this);
    pm2->setObjectName(QStringLiteral("pm2"));
    sg1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sg1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A posted bill shown in view mode gets no menu, so its lines cannot be deleted from
        // there.
        if (BillMode != bfmView) pm2->popup(sg1->viewport()->mapToGlobal(pos));
    });

    auto* lower = new QWidget(this);
    auto* lv = new QVBoxLayout(lower);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    auto* band = new QHBoxLayout;
    band->setContentsMargins(6, 2, 6, 2);
    band->addWidget(makeLabel(QStringLiteral("出库数量： ")));
    band->addWidget(qtysum);
    band->addSpacing(24);
    band->addWidget(makeLabel(QStringLiteral("出库金额： ")));
    band->addWidget(totalsum);
    band->addStretch();
    lv->addLayout(band);
    lv->addWidget(sg1, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->setChildrenCollapsible(false);
    auto* v = static_cast<QVBoxLayout*>(layout());
    // The position is read before sg is removed, so the splitter goes back to the same place
    // between header and footer.
    const int at = v->indexOf(sg);
    v->removeWidget(sg);
    split->addWidget(sg);
    split->addWidget(lower);
    split->setSizes({180, 260});
    v->insertWidget(at, split, 1);

    // The record has to be added before wireGrid(1, ...) runs, since that looks the grid up by its
    // index.
    grids_.push_back({sg1, InQtySum, InTotalSum, &gd_.lines2, gd_.widthKey2, {}});
    MenuItem1 = pm2->addAction(QStringLiteral("删除此行"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    pm2->addSeparator()->setObjectName(QStringLiteral("N2"));
    N3 = pm2->addAction(QStringLiteral("库存分布"));
    N3->setObjectName(QStringLiteral("N3"));
    wireGrid(1, pm2, MenuItem1, N3);
}

// Gives a grid its columns and connects its signals to the shared handlers. The handlers capture
// the index, not the record, and look the record up when they run.
void TGoodsBillFrm::wireGrid(int index, QMenu*, QAction* del, QAction* stock)
{
    plat::StringGrid* g = grid(index).g;
    g->setColCount(Count);
    g->setRowCount(2);
    g->setColWidth(0, 40);
    g->setDefaultRowHeight(22);
    // Code and name stay in view while the line scrolls sideways.
    g->setFrozen(0, Name);
    if (grid(index).rules->numbersRight)
        for (int c : {Qty, Price, Total})
            g->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Keys and loss of focus reach keyDown and calcTotals through eventFilter, which recognises
    // the grid by this object.
    g->installEventFilter(this);
    connect(g, &plat::StringGrid::cellEdited, this, [this, index](int c, int r) {
        // A price typed over an offered rate is the line's price; an edit
        // that leaves the figure shown keeps the rate.
        plat::StringGrid* g = grid(index).g;
        if (c == Price && g->cell(Price, r) != FormatPrice(g->cell(Rate, r))) g->setCell(Rate, r, QString());
        // Same test for the figure behind an amount. Both hidden cells are cleared before
        // cellsChanged runs, because its arithmetic would otherwise still read the old figure.
        if (const int k = keptColumn(c); k >= 0 && g->cell(c, r) != FormatAmount(g->cell(k, r)))
            g->setCell(k, r, QString());
        BillAction([this, index, c, r] { cellsChanged(grid(index), c, r); });
    });
    connect(g, &plat::StringGrid::cellDoubleClicked, this,
            [this, index](int c, int r) { BillAction([this, index, c, r] { dblClick(grid(index), c, r); }); });
    connect(g, &plat::StringGrid::currentCellChanged, this, [this, g](int, int) {
        const int row = g->currentRow();
        // The stock label follows the current line; on the title row, or with no current row, it
        // keeps its last text.
        if (row >= 1) labrealqty->setText(g->cell(Stock, row));
    });
    connect(del, &QAction::triggered, this, [this, index] { BillAction([this, index] { deleteRow(grid(index)); }); });
    if (stock)
        connect(stock, &QAction::triggered, this,
                [this, index] { BillAction([this, index] { showStock(grid(index)); }); });
}

// Returns null for objects that are not line grids, which is how eventFilter tells the grids from
// the header fields.
TGoodsBillFrm::LineGrid* TGoodsBillFrm::gridOf(QObject* o)
{
    for (LineGrid& l : grids_)
        if (l.g == o) return &l;
    return nullptr;
}

// The goods id alone makes a row a line. A row with a typed code, quantity or amount but no id is
// left out of totals, checks and saving.
bool TGoodsBillFrm::isLine(const LineGrid& l, int row) const
{
    return !l.g->cell(Id, row).isEmpty();
}

// Lines are filled from the top without gaps. Row 1 has nothing above it, and for the others a
// look at the row directly above is enough to stop a gap from opening.
bool TGoodsBillFrm::rowAboveHasGoods(const LineGrid& l, int row) const
{
    return row <= 1 || isLine(l, row - 1);
}

void TGoodsBillFrm::writeTitles(LineGrid& l)
{
    const struct {
        int col;
        const char* text;
    } titles[] = {{0, "序号"},        {Code, "商品编号"}, {Standard, "规格"}, {Type, "型号"},
                  {Area, "生产厂家"}, {Unit, "单位"},     {Qty, "数量"},      {Total, "金额"},
                  {Comment, "备注"},  {Id, "ptypeid"},    {Stock, "qty"},     {23, "saleprice1"},
                  {24, "saleprice2"}, {25, "saleprice3"}, {26, "saleprice4"}, {DownPrice, "downprice"}};
    for (const auto& t : titles)
        l.g->setCell(t.col, 0, QString::fromUtf8(t.text));
    // These two titles come from the rules because their wording depends on the bill type. The
    // checks also quote titles from row 0 in their messages.
    l.g->setCell(Name, 0, l.rules->nameHeader);
    l.g->setCell(Price, 0, l.rules->priceHeader);
}

void TGoodsBillFrm::numberRows(LineGrid& l, int from)
{
    // A start below 1 is raised to 1 so that the title in row 0 is not overwritten by a number.
    for (int r = std::max(from, 1); r < l.g->rowCount(); ++r)
        l.g->setCell(0, r, QString::number(r));
}

void TGoodsBillFrm::clearLines(LineGrid& l)
{
    l.g->clearAll(true);
    numberRows(l);
    l.g->setCurrentCell(Code, 1);
    l.qty->setText(kZero);
    l.total->setText(kZeroAmount);
    // The costs are keyed by row number, so they lose their meaning as soon as the rows are
    // emptied.
    l.costs.clear();
}

void TGoodsBillFrm::ResetBill()
{
    for (LineGrid& l : grids_) {
        // Two rows are the minimum, the titles and one line to type on, even when the setting
        // holds 0 or 1.
        l.g->setRowCount(std::max(MainFrm->BillRows, 2));
        clearLines(l);
    }
    labrealqty->setText(kZero);
    if (lblAp) lblAp->clear();
    TBillFrame::ResetBill();
    if (!gd_.moneyRow) AtypeId.clear();
    for (QLineEdit* e : {EdtBtype, EdtEtype, EdtEtype2, edtktype, EdtKtype, EdtComment, EdtSummary, EdtPayMoney})
        if (e) e->clear();
    if (lbletype2) {
        lbletype2->setText(MainFrm->Etype2Caption);
        // The picker is used without a null test: buildHeader registers it whenever it creates the
        // second employee, and lbletype2 exists in just those windows.
        pickerOf(EdtEtype2)->caption = QStringLiteral("选择") + MainFrm->Etype2Caption;
    }
    for (LineGrid& l : grids_)
        writeTitles(l);
    // Starts at the second grid; the first one's column widths are the frame's business.
    // SaveWidths splits the work the same way.
    for (size_t i = 1; i < grids_.size(); ++i)
        LoadColWidths(grids_[i].g, grids_[i].widthKey);
    // Comes after the stored widths are loaded, because the width of a whole line depends on them.
    widenOnce();
}

void TGoodsBillFrm::widenOnce()
{
    // The flag lets just the first reset widen the window, though ResetBill can run again for
    // later bills.
    if (widened_) return;
    widened_ = true;
    std::vector<plat::StringGrid*> grids;
    for (const LineGrid& l : grids_)
        grids.push_back(l.g);
    widenToWholeLine(grids);
}

void TGoodsBillFrm::ClearForNextBill()
{
    for (LineGrid& l : grids_)
        clearLines(l);
    labrealqty->setText(kZero);
    if (lblAp) lblAp->clear();
    // The head may stay, the money received never does.
    if (EdtPayMoney) EdtPayMoney->clear();
    // With the setting off, the partner, employees and warehouses stay for the next bill. With it
    // on, ids and texts are cleared together: an id left behind a blank field, or a name without
    // its id, would not match what the clerk sees.
    if (MainFrm->SysClearBillHead) {
        BtypeId.clear();
        EtypeId.clear();
        Etype2Id.clear();
        KtypeId.clear();
        Ktype2Id.clear();
        AtypeId.clear();
        for (QLineEdit* e : {EdtBtype, EdtEtype, EdtEtype2, edtktype, EdtKtype, EdtComment, EdtSummary, EdtPayMoney})
            if (e) e->clear();
    }
}

void TGoodsBillFrm::PrepareNextBill()
{
    // Types with this flag empty the grids and start a new bill themselves, which lets the header
    // survive as the setting asks. The others follow the frame's own way.
    if (gd_.clearForNextBill) {
        ClearForNextBill();
        NewBill();
    } else {
        TBillFrame::PrepareNextBill();
    }
}

void TGoodsBillFrm::SetEditable(bool editable, bool red)
{
    TBillFrame::SetEditable(editable, red);
    if (SpeedButton5) {
        SpeedButton5->setEnabled(editable);
        SpeedButton5->setVisible(editable);
    }
    if (sg1) {
        sg1->setEditable(editable);
        sg1->setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
        // Starts below the title row. QColor() is an invalid colour and stands for the default
        // one, so a grid that showed a red bill goes back to normal.
        for (int r = sg1->fixedRows(); r < sg1->rowCount(); ++r)
            sg1->setRowFontColor(r, red ? QColor(Qt::red) : QColor());
    }
    // The locks are set again after the frame's own work on each change of mode, so that columns
    // filled by a goods pick do not become typeable along with the grid.
    for (LineGrid& l : grids_)
        lockColumns(l);
}

void TGoodsBillFrm::lockColumns(LineGrid& l)
{
    // Relies on the columns from Standard to Unit being neighbours. They describe the goods and
    // are filled by a pick.
    for (int c = Standard; c <= Unit; ++c)
        l.g->setColReadOnly(c, true);
    if (l.rules->priceLocked) {
        l.g->setColReadOnly(Price, true);
        l.g->setColReadOnly(Total, true);
    }
    applyRight87(l);
}

void TGoodsBillFrm::applyRight87(LineGrid& l)
{
    if (!l.rules->right87Lock) return;
    // Writes both states, not just the lock, so a changed right takes effect at the next call. It
    // runs last in lockColumns, so where right87Lock is set it decides Price and Total whatever
    // priceLocked did.
    const bool locked = !HasRight(RightModifySalePrice);
    l.g->setColReadOnly(Price, locked);
    l.g->setColReadOnly(Total, locked);
}

void TGoodsBillFrm::NewBill()
{
    TBillFrame::NewBill();
    if (gd_.moneyRow) {
        // Id and text are set as a pair, since ValidateFields asks for both.
        AtypeId = AtypeCash;
        EdtBank->setText(QStringLiteral("现金"));
    }
    focusOn(EdtBtype ? EdtBtype : edtktype);
}

// Fills ids, texts and totals from the bill's head and returns false after a warning when there is
// none. LoadBill depends on it for KtypeId, which the stock cost lookups and the production bill's
// line query use.
bool TGoodsBillFrm::loadHead(long long id)
{
    plat::Database& db = dm->adocon;
    // Left joins keep the bill readable when a partner, warehouse or employee is gone from its
    // table: the head still loads, with an empty name. Warehouses and employees are joined twice,
    // once for each of the two fields.
    const plat::Rows head = db.query(
        QStringLiteral("select i.*, b.fullname as bname, k.fullname as kname, k2.fullname as k2name, "
                       "e.fullname as ename, e2.fullname as e2name, a.fullname as bankname, b.artotal as bartotal, "
                       "b.aptotal as baptotal from billindex i left join b_btype b on i.btypeid=b.typeid "
                       "left join b_ktype k on i.ktypeid=k.typeid left join b_ktype k2 on i.ktypeid2=k2.typeid "
                       "left join b_employee e on i.etypeid=e.typeid "
                       "left join b_employee e2 on i.etypeid2=e2.typeid left join b_atype a on i.atypeid=a.typeid "
                       "where i.billid=?"),
        {id});
    if (head.empty()) {
        plat::ui::warn(QStringLiteral("警告"), QStringLiteral("该单据不存在！"));
        return false;
    }
    const plat::Row h = head.first();
    RedWord = int(h.integer("redword"));
    if (lblAp) lblAp->setText(gd_.balanceOnLoad.text(h.str("bartotal"), h.str("baptotal")));
    if (gd_.partner) BtypeId = h.str("btypeid");
    if (gd_.moneyRow) AtypeId = h.str("atypeid");
    EtypeId = h.str("etypeid");
    if (EdtEtype2) Etype2Id = h.str("etypeid2");
    KtypeId = h.str("ktypeid");
    if (EdtKtype) Ktype2Id = h.str("ktypeid2");
    EdtBillcode->setText(h.str("billcode"));
    billdate->setText(h.str("billdate"));
    if (EdtBtype) EdtBtype->setText(h.str("bname"));
    edtktype->setText(h.str("kname"));
    if (EdtKtype) EdtKtype->setText(h.str("k2name"));
    EdtEtype->setText(h.str("ename"));
    if (EdtEtype2) EdtEtype2->setText(h.str("e2name"));
    EdtSummary->setText(h.str("summary"));
    EdtComment->setText(h.str("comment"));
    if (EdtBank) EdtBank->setText(h.str("bankname"));
    // The payment sits in one of two columns depending on moneyIn; HeaderFields writes it back by
    // the same rule.
    if (EdtPayMoney) EdtPayMoney->setText(h.str(gd_.moneyIn ? "intotal" : "outtotal"));
    // On a two-grid bill the head stores the figures of the incoming goods, so they go to the
    // second grid's labels.
    QLabel* q = gd_.twoGrids ? InQtySum : qtysum;
    QLabel* t = gd_.twoGrids ? InTotalSum : totalsum;
    // The quantity total as the lines sum it, the amount in the amount format.
    q->setText(numText(h.num("qty")) + (gd_.loadQtySuffix ? QStringLiteral("    ") : QString()));
    t->setText(FormatAmount(h.str("total")));
    return true;
}

bool TGoodsBillFrm::LoadBill()
{
    // Text that is no number gives 0 here, and loadHead then looks for a bill with that id.
    const long long id = BillId.trimmed().toLongLong();
    if (!loadHead(id)) return false;
    LineGrid& l = grid(0);
    // The stock is summed per goods in a subquery first, so goods held in several warehouses do
    // not multiply the bill's lines. Left joins keep lines whose goods or stock row is missing.
    // The table name is put into the text because a placeholder cannot stand for a table.
    const plat::Rows lines = dm->adocon.query(
        QStringLiteral("select d.*, p.usercode, p.fullname, p.standard, p.type, p.area, p.unit1, p.saleprice1, "
                       "p.saleprice2, p.saleprice3, p.saleprice4, p.downprice, g.qty as qtynow from %1 d "
                       "left join b_ptype p on d.ptypeid=p.typeid "
                       "left join (select ptypeid, decsum(qty) as qty from goodsstocks group by ptypeid) g "
                       "on p.typeid=g.ptypeid where d.billid=? order by d.orderid")
            .arg(gd_.detailTable),
        {id});
    const int n = lines.count();
    // With loadExactRows the grid is cut or grown to the lines plus the title row; otherwise it
    // can just grow. Five lines in a grid of 20 rows leave 6 rows in the first case and 20 in the
    // second.
    if (gd_.loadExactRows && n > 0)
        l.g->setRowCount(n + 1);
    else if (n > l.g->rowCount() - 1)
        l.g->setRowCount(n + 1);
    numberRows(l);
    l.g->beginUpdate();
    // Grid rows start at 1 below the titles and result rows at 0, hence k - 1.
    for (int k = 1; k <= n; ++k)
        loadLine(l, k, lines.row(k - 1));
    l.g->endUpdate();
    fitLines(l);
    return true;
}

void TGoodsBillFrm::fitLines(LineGrid& l)
{
    // The code and figure columns grow first, since they decide how much room is left for the
    // comment column, which is narrowed last.
    for (int c : {Code, Qty, Price, Total})
        plat::widenToFit(l.g, c);
    // A window not yet shown widens to the whole line; a shown one keeps its
    // size and the comment gives way, so that no column slides under the
    // frozen code and name while a line is entered.
    widenToWholeLine({l.g});
    plat::narrowToView(l.g, Comment, kLeastComment);
}

void TGoodsBillFrm::loadLine(LineGrid& l, int k, const plat::Row& r)
{
    plat::StringGrid* g = l.g;
    g->setCell(Code, k, r.str("usercode"));
    g->setCell(Name, k, r.str("fullname"));
    g->setCell(Standard, k, r.str("standard"));
    g->setCell(Type, k, r.str("type"));
    g->setCell(Area, k, r.str("area"));
    g->setCell(Unit, k, r.str("unit1"));
    g->setCell(Qty, k, r.str("qty"));
    // The full price is kept behind the cell, so a later change of quantity multiplies by the
    // saved rate and not by its rounded form.
    if (keepsRate(*l.rules))
        offerRate(g, k, r.str("price"), FormatPrice(r.str("price")));
    else
        g->setCell(Price, k, FormatPrice(r.str("price")));
    // Lines costed at a stock row's rate keep the digits they were saved with.
    if (l.rules->amountFromPrice)
        setAmount(g, Total, k, r.str("total"));
    else
        g->setCell(Total, k, FormatAmount(r.str("total")));
    g->setCell(Comment, k, r.str("comment"));
    g->setCell(Id, k, r.str("ptypeid"));
    if (gd_.loadExtras != GoodsBillDesc::LoadExtras::None) g->setCell(Stock, k, r.str("qtynow"));
    if (gd_.loadExtras == GoodsBillDesc::LoadExtras::All) {
        // Sale prices 1 to 4 go to columns 23 to 26. The price list and the default price rule
        // find them there by number.
        for (int i = 0; i < 4; ++i)
            g->setCell(23 + i, k, r.str(QStringLiteral("saleprice%1").arg(i + 1)));
        g->setCell(DownPrice, k, r.str("downprice"));
    }
}

void TGoodsBillFrm::partnerPicked(const TPickedRecord& r)
{
    lblAp->setText(gd_.balanceOnPick.text(r.arTotal, r.apTotal));
    // On bill types with this flag each partner pick replaces the comment, including text typed
    // before, with address and telephone or with nothing.
    if (!gd_.partnerFillsComment) return;
    if (MainFrm->SysCommentShowTel)
        EdtComment->setText(r.address + QLatin1Char(' ') + r.tel);
    else
        EdtComment->clear();
}

void TGoodsBillFrm::SpeedButton5Click()
{
    if (BillMode == bfmView || !EdtPayMoney) return;
    // Copies the label's text, so the payment equals the total as shown, already in the amount
    // format.
    EdtPayMoney->setText(totalsum->text());
}

void TGoodsBillFrm::CalcTotals()
{
    for (LineGrid& l : grids_)
        calcTotals(l);
}

// Works in two directions. With amountFromPrice the amount is computed from quantity and price;
// otherwise the amount leads and the price is derived from it. A line that holds text instead of a
// number ends the loop, so with amounts 10, 20 and "x" the labels show the totals of the first two
// lines.
void TGoodsBillFrm::calcTotals(LineGrid& l)
{
    plat::StringGrid* g = l.g;
    LineTotals sums;
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        const QString q = g->cell(Qty, r);
        if (l.rules->amountFromPrice) {
            const QString p = g->cell(Price, r);
            // A blank quantity or price just skips the line, because it is still being filled in;
            // unreadable text stops the summing in the test below.
            if (q.isEmpty() || p.isEmpty()) continue;
            const auto qn = number(q), pn = number(p);
            if (!qn || !pn) break;
            // Goods leaving or entering the window's warehouse (the first
            // grid) at its rate cost what posting books for them.
            const QString a = &l == &grid(0) ? rowCostText(g, r) : ProductAmountText(q, linePrice(g, r));
            // Shows the rounded amount and keeps the full one behind it, while the sum below takes
            // the full one. The header later needs the exact sum of the lines.
            setAmount(g, Total, r, a);
            if (!number(a)) break;
            sums.add(q, a);
            continue;
        }
        const QString a = figure(g, Total, r);
        // Amount 10 over quantity 4 puts 2.5 into the price cell in the price format. The amount
        // stays as it was, so rounding the price does not alter the total. A zero quantity ends
        // the loop before the division.
        if (!a.isEmpty() && !q.isEmpty()) {
            const auto qn = number(q), an = number(a);
            if (!qn || !an || *qn == 0) break;
            g->setCell(Price, r, priceOf(*an / *qn));
        }
        // The price is read again because the division above may have just filled or blanked it.
        if (!q.isEmpty() && !g->cell(Price, r).isEmpty()) {
            if (!number(q) || !number(a)) break;
            sums.add(q, a);
        }
    }
    sums.show(l.qty, l.total);
    fitLines(l);
}

// Opens the goods list for the current row and has three ways out: goods already on the bill, a
// cancelled pick on a filled line, or a fill of the row. The code cell is the filter, and KtypeId
// is passed along to the list.
void TGoodsBillFrm::pickGoods(LineGrid& l)
{
    plat::StringGrid* g = l.g;
    const int row = g->currentRow();
    if (row < 1) return;
    const std::optional<TPickedRecord> s =
        SelectRecord(QStringLiteral("ptype"), QStringLiteral("选择-商品"), g->cell(Code, row), KtypeId);
    if (s && l.rules->refuseDuplicateGoods) {
        // The scan covers the current row too, so picking the goods it already holds also gives
        // the message and moves to its quantity.
        for (int r = 1; r < g->rowCount(); ++r) {
            if (g->cell(Id, r) != s->id) continue;
            ShowMessage(QStringLiteral("【") + s->name + QStringLiteral("】 已经选择了，在第 (") + QString::number(r) +
                        QStringLiteral(") 行"));
            showHeldGoods(l, row);
            // What is typed next is that line's quantity.
            g->setCurrentCell(Qty, r);
            return;
        }
    }
    // A cancelled pick keeps the goods a line holds; an empty line stays
    // empty, its quantity and amount texts kept.
    if (!s && isLine(l, row)) {
        showHeldGoods(l, row);
        return;
    }
    // After a cancel on an empty line an empty record is written, which removes the code typed as
    // a filter. Quantity and amount are not touched by fillPicked.
    fillPicked(l, row, s.value_or(TPickedRecord()));
    // A line that kept its quantity and amount shows the price they give,
    // as saving stores it; the totals drop a line whose goods went.
    calcTotals(l);
}

void TGoodsBillFrm::showHeldGoods(LineGrid& l, int row)
{
    // The code or name typed as the picker's filter gives way to the goods.
    if (const auto held = CatalogueRecord(QStringLiteral("ptype"), l.g->cell(Id, row))) {
        l.g->setCell(Code, row, held->code);
        l.g->setCell(Name, row, held->name);
    }
}

// Writes the goods into a row and proposes a price, trying in turn the cost, the partner's last
// price and the default price column. The first rule that applies ends the search.
void TGoodsBillFrm::fillPicked(LineGrid& l, int row, const TPickedRecord& s)
{
    plat::StringGrid* g = l.g;
    const QString id = s.id;
    g->setCell(Code, row, s.code);
    g->setCell(Name, row, s.name);
    g->setCell(Standard, row, s.standard);
    g->setCell(Type, row, s.type);
    g->setCell(Area, row, s.area);
    g->setCell(Unit, row, s.unit);
    g->setCell(Id, row, id);
    g->setCell(Stock, row, s.stockQty);
    for (int i = 0; i < 4; ++i)
        g->setCell(23 + i, row, s.salePrices[size_t(i)]);
    g->setCell(DownPrice, row, s.downPrice);
    labrealqty->setText(g->cell(Stock, row));
    // The cursor moves on to the quantity when goods were picked; after a cancel it stays where
    // the clerk was typing.
    if (!id.isEmpty()) g->setCurrentCell(Qty, row);

    using PD = Rules::PriceDefault;
    const PD pd = l.rules->priceDefault;
    // The previous goods' rate has to go first: if it happened to format to the same text as the
    // new price, linePrice would take it for the new line's rate.
    g->setCell(Rate, row, QString());
    if (pd == PD::Cost) {
        offerRate(g, row, s.cost, s.cost);
        return;
    }
    if (pd == PD::CostFormatted) {
        offerRate(g, row, s.cost, FormatPrice(s.cost));
        return;
    }
    // Needs goods, a chosen partner and the setting. Preset grids skip this rule and so start from
    // the default price below.
    if (!id.isEmpty() && !BtypeId.isEmpty() && MainFrm->SysPriceFollow && pd != PD::Preset) {
        const plat::Rows f = dm->adocon.query(
            QStringLiteral("select buyprice, saleprice from pricefollow where btypeid=? and ptypeid=?"), {BtypeId, id});
        // Without exactly one remembered row the price falls through to the default rule.
        if (f.count() == 1) {
            const bool buy = pd == PD::PartnerBuy;
            g->setCell(Price, row, FormatPrice(f.first().str(buy ? "buyprice" : "saleprice")));
            return;
        }
    }
    const int index = MainFrm->DefaultPriceIndex;
    // Index 3 reads column 22 + 3 = 25, the third sale price. Index 5 takes the DownPrice column,
    // except in Preset grids, and other values leave the price blank to be typed.
    if (index >= 1 && index <= 4)
        g->setCell(Price, row, g->cell(22 + index, row));
    else if (index == 5 && pd != PD::Preset)
        g->setCell(Price, row, g->cell(DownPrice, row));
    else
        g->setCell(Price, row, QString());
}

// The price to calculate with: the kept rate while the cell still shows it, else the cell's text.
// With two price decimals a rate of 3.33333 shows as 3.33; 300 pieces then cost 999.999 before
// rounding instead of 999.
QString TGoodsBillFrm::linePrice(const plat::StringGrid* g, int row)
{
    const QString shown = g->cell(Price, row), kept = g->cell(Rate, row);
    return !kept.isEmpty() && FormatPrice(kept) == shown ? kept : shown;
}

void TGoodsBillFrm::offerRate(plat::StringGrid* g, int row, const QString& rate, const QString& blank)
{
    // The rate is kept just when it is a number. Otherwise the cell shows the text passed as blank
    // and no hidden rate remains that linePrice could pick up.
    const bool isRate = IsNumber(rate);
    g->setCell(Price, row, isRate ? FormatPrice(rate) : blank);
    g->setCell(Rate, row, isRate ? rate : QString());
}

// Costs a line against its stock row in the window's warehouse. It falls back to quantity × price
// when the quantity or price is no number, there is no stock row, or the line's price is not the
// row's rate.
QString TGoodsBillFrm::rowCostText(const plat::StringGrid* g, int row) const
{
    const QString q = g->cell(Qty, row), price = linePrice(g, row);
    const std::optional<plat::num::Decimal> qty = AmountDecimal(q);
    // Without a usable quantity the database is not asked; the empty result then leads to the
    // fallback below.
    const plat::Rows r =
        qty ? dm->adocon.query(QStringLiteral("select qty, price, total from goodsstocks where ktypeid=? and ptypeid=?"),
                               {KtypeId, g->cell(Id, row)})
            : plat::Rows{};
    if (r.empty() || !IsNumber(price)) return ProductAmountText(q, price);
    const StockFigures f{true, BookDecimal(r.first().num("qty")), BookDecimal(r.first().num("price")),
                         BookAmount(r.first().num("total"))};
    // A line at the row's rate (as the price decimals show it) costs what
    // posting takes out for it.
    if (FormatPrice(plat::num::plainText(BookDouble(f.price))) != FormatPrice(price)) return ProductAmountText(q, price);
    return StockIssueCost(f, *qty, f.price).text();
}

// Puts the formatted amount in the cell and the saved text behind it when formatting changed it.
// With two decimals, "12.3456" shows as 12.35 and is kept, while "12.35" needs no kept copy. The
// column has to be Total or Adjust, since the others have no hidden partner and would give column
// -1.
void TGoodsBillFrm::setAmount(plat::StringGrid* g, int col, int row, const QString& saved)
{
    const QString shown = IsNumber(saved) ? FormatAmount(saved) : saved;
    g->setCell(col, row, shown);
    g->setCell(keptColumn(col), row, shown == saved ? QString() : saved);
}

void TGoodsBillFrm::cellsChanged(LineGrid& l, int col, int row)
{
    if (BillMode == bfmView || !isLine(l, row)) return;
    // A line below an empty one gets the message and no arithmetic; what was typed stays in the
    // cell.
    if (!rowAboveHasGoods(l, row)) {
        ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
        return;
    }
    plat::StringGrid* g = l.g;
    switch (l.rules->arith) {
    case Rules::Arith::Purchase:
        purchaseArith(l, col, row);
        break;
    case Rules::Arith::Sale:
        saleArith(l, col, row);
        break;
    // Here the price is an offered cost, so the amount is recomputed just when the quantity
    // changes. Other edits merely bring the price back to its format or blank it if it is no
    // number.
    case Rules::Arith::CostPriced: {
        const QString p = g->cell(Price, row);
        if (col == Qty && !IsNumber(g->cell(Qty, row)))
            g->setCell(Qty, row, QString());
        else
            g->setCell(Price, row, IsNumber(p) ? FormatPrice(p) : QString());
        const QString q = g->cell(Qty, row), price = g->cell(Price, row);
        // The first grid costs goods against their stock row; the second has no such row to follow
        // and uses the plain product.
        if (col == Qty && !q.isEmpty() && !price.isEmpty())
            setAmount(g, Total, row, &l == &grid(0) ? rowCostText(g, row) : ProductAmountText(q, linePrice(g, row)));
        break;
    }
    }
    calcTotals(l);
}

void TGoodsBillFrm::purchaseArith(LineGrid& l, int col, int row)
{
    plat::StringGrid* g = l.g;
    const QString q = g->cell(Qty, row), p = g->cell(Price, row), a = g->cell(Total, row);
    switch (col) {
    case Qty:
        if (!IsNumber(q))
            g->setCell(Qty, row, QStringLiteral("1"));
        else if (IsNumber(p))
            g->setCell(Total, row, ProductAmountText(q, linePrice(g, row)));
        break;
    case Price:
        if (IsNumber(p)) {
            const QString price = FormatPrice(p);
            g->setCell(Price, row, price);
            // Uses the formatted price, not the text as typed, so that the amount matches the
            // price the cell now shows.
            if (IsNumber(q)) g->setCell(Total, row, ProductAmountText(q, price));
        } else {
            g->setCell(Price, row, QString());
        }
        break;
    case Total:
        // A typed amount is what counts. With 100 for 3 pieces and two price decimals the price
        // becomes 33.33 and the amount stays 100, not 99.99.
        if (IsNumber(a)) {
            const QString amount = TypedAmountText(a);
            g->setCell(Total, row, amount);
            // A zero quantity leaves the price as it is; a price that
            // follows a typed amount is no offered rate.
            if (IsNumber(q) && *number(q) != 0) {
                g->setCell(Price, row, priceOf(*number(amount) / *number(q)));
                g->setCell(Rate, row, QString());
            }
        } else {
            g->setCell(Total, row, QString());
        }
        break;
    default:
        break;
    }
}

// Brings the cells into format first, then lets quantity or price drive the amount, or the amount
// drive the price. With quantity 2 and price 5 the amount is 10; typing 9 over it makes the price
// 4.5. An edit in another column changes neither.
void TGoodsBillFrm::saleArith(LineGrid& l, int col, int row)
{
    plat::StringGrid* g = l.g;
    if (col == Qty && !IsNumber(g->cell(Qty, row)))
        g->setCell(Qty, row, QString());
    else
        g->setCell(Price, row, IsNumber(g->cell(Price, row)) ? FormatPrice(g->cell(Price, row)) : QString());
    const QString a = g->cell(Total, row);
    g->setCell(Total, row, IsNumber(a) ? TypedAmountText(a) : QString());
    // The cells are read again because the lines above may have blanked or reformatted them.
    const auto q = number(g->cell(Qty, row));
    const auto p = number(g->cell(Price, row));
    const auto amount = number(g->cell(Total, row));
    if ((col == Qty || col == Price) && q && p) {
        g->setCell(Total, row, ProductAmountText(g->cell(Qty, row), g->cell(Price, row)));
    } else if (col == Total && q && amount && *q != 0) {
        g->setCell(Price, row, priceOf(*amount / *q));
    }
}

bool TGoodsBillFrm::addRow(LineGrid& l)
{
    // rowCount includes the title row. A false result tells keyDown to stay on the current line.
    if (l.g->rowCount() >= kGoodsRowLimit) {
        ShowMessage(QStringLiteral("每个单据只能录入300条记录，请保存后再开新单子！"));
        return false;
    }
    l.g->setRowCount(l.g->rowCount() + 1);
    // The existing rows keep their numbers, so numbering starts at the new last row.
    numberRows(l, l.g->rowCount() - 1);
    return true;
}

int TGoodsBillFrm::nextCol(const LineGrid& l, int col) const
{
    switch (col) {
    case Name:
    case Standard:
    case Type:
    case Area:
        return col + 1;
    case Unit:
        return Qty;
    case Qty:
        // Where the cursor goes after the quantity depends on the bill type, so that locked price
        // and amount cells can be passed over.
        return l.rules->afterQty;
    case Price:
        return Total;
    case Total:
        return Comment;
    default:
        // -1 means there is no onward cell, and keyDown then leaves the cursor where it is.
        return -1;
    }
}

// Returns true when the key is used up, and eventFilter then keeps it from the grid. Both Tab and
// Enter at the end of a line go through lineEnd, so they move and recalculate alike.
bool TGoodsBillFrm::keyDown(LineGrid& l, int key)
{
    plat::StringGrid* g = l.g;
    const int row = g->currentRow(), col = g->currentCol();
    if (row < 1) return false;
    const bool view = BillMode == bfmView;
    auto nextLine = [&] {
        bool added = true;
        // The spare row has to be added before the move, or there would be no row to move to.
        if (row == g->rowCount() - 1) added = addRow(l);
        // The cursor advances when this row holds goods and a next row exists; otherwise it
        // returns to the code cell of the same row.
        const int next = (isLine(l, row) && added) ? row + 1 : row;
        g->setCurrentCell(Code, next);
    };
    auto lineEnd = [&] {
        nextLine();
        calcTotals(l);
        numberRows(l, row);
    };
    if (key == Qt::Key_Tab && !view) {
        // One Tab, one move: a row without goods is left, the end of a line
        // goes on as Enter does, other cells to the line's next typing cell.
        if (!isLine(l, row)) {
            g->leaveGrid(true);
            return true;
        }
        // False leaves the key to the grid's own Tab handling.
        if (col < Comment) return false;
        lineEnd();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (col >= Comment) {
            lineEnd();
        } else if (col == Code || (col == Name && l.rules->enterCol2Picks)) {
            if (view) return true;
            if (!rowAboveHasGoods(l, row)) {
                ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
                return true;
            }
            pickGoods(l);
        } else if (col == Qty && l.rules->right87Lock && !HasRight(RightModifySalePrice)) {
            nextLine();
        } else {
            const int to = nextCol(l, col);
            if (to >= 0) g->setCurrentCell(to, row);
        }
        return true;
    }
    // The key deletes a whole line just from the code column; in other columns the grid gets it
    // and handles it as cell input.
    if (key == Qt::Key_Delete && col == Code) {
        if (!view) deleteRow(l);
        return true;
    }
    if (key == Qt::Key_Escape) {
        TryClose();
        return true;
    }
    return false;
}

void TGoodsBillFrm::dblClick(LineGrid& l, int col, int row)
{
    plat::StringGrid* g = l.g;
    if (BillMode == bfmView || row < 1) return;
    if (col == Code || col == Name) {
        if (rowAboveHasGoods(l, row)) {
            // pickGoods works on the current row, so the clicked cell is made current first. A
            // click out of order does nothing here, whereas Enter shows a message.
            g->setCurrentCell(col, row);
            pickGoods(l);
        }
        return;
    }
    if (col == Price && l.rules->pricePicker && isLine(l, row)) {
        TPriceSelectFrm dlg(this);
        dlg.FormShow();
        // Rows 1 to 5 of the list take columns 23 to 27 of the line, the same columns fillPicked
        // writes the goods' prices to.
        for (int r = 1; r <= 5; ++r)
            dlg.sg->setCell(2, r, g->cell(22 + r, row));
        plat::ui::execModal(&dlg);
        if (dlg.Picked) {
            g->setCell(Price, row, *dlg.Picked);
            // A price chosen from the list replaces the offered rate even when both look the same
            // after formatting.
            g->setCell(Rate, row, QString());
        }
    }
}

void TGoodsBillFrm::deleteRow(LineGrid& l)
{
    plat::StringGrid* g = l.g;
    if (BillMode == bfmView) return;
    const int row = g->currentRow();
    if (row < 1) return;
    const int last = g->rowCount() - 1;
    // Adds an empty row when the last one holds goods, so the grid does not lose a line to type
    // on. At the row limit the shift below blanks the last row instead.
    if (isLine(l, last) && g->rowCount() < kGoodsRowLimit) addRow(l);
    const int end = g->rowCount() - 1;
    g->beginUpdate();
    // Moves the rows below up by one and blanks the last. Deleting row 2 of 4 moves 3 to 2 and 4
    // to 3, then empties 4. Column 0 keeps its numbers, and running to LastKept takes the hidden
    // figures along with their line.
    for (int r = row; r <= end; ++r)
        for (int c = 1; c <= LastKept; ++c)
            g->setCell(c, r, r < end ? g->cell(c, r + 1) : QString());
    g->endUpdate();
    calcTotals(l);
}

void TGoodsBillFrm::showStock(LineGrid& l)
{
    const int row = l.g->currentRow();
    if (l.rules->stockMode.isEmpty() || row < 1 || !isLine(l, row)) return;
    TIniPtypeAllotFrm dlg(this);
    dlg.LabPtypeName->setText(l.g->cell(Name, row) + Spaces(5));
    dlg.PtypeId = l.g->cell(Id, row);
    dlg.StockMode = l.rules->stockMode;
    plat::ui::execModal(&dlg);
}

bool TGoodsBillFrm::eventFilter(QObject* o, QEvent* e)
{
    if (LineGrid* l = gridOf(o)) {
        if (e->type() == QEvent::KeyPress) {
            const int key = tabOrKey(static_cast<QKeyEvent*>(e));
            // Set from inside the action, so it stays false if keyDown ends in an error before it
            // returns.
            bool handled = false;
            BillAction([&] { handled = keyDown(*l, key); });
            if (handled) return true;
        }
        // Focus going into the grid's own cell editor does not leave the grid.
        if (e->type() == QEvent::FocusOut && !l->g->isAncestorOf(QApplication::focusWidget()))
            BillAction([this, l] { calcTotals(*l); });
    }
    if ((o == EdtSummary || o == EdtComment) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // With 2 a key press in the comment field puts the grid's cursor on the first line's code,
        // with 1 just Enter does, and other values leave the cursor alone.
        if (o == EdtComment && (gd_.commentMovesCell == 2 || (gd_.commentMovesCell == 1 && enter)))
            sg->setCurrentCell(Code, 1);
        if (enter) {
            focusOn(o == EdtSummary ? static_cast<QWidget*>(EdtComment) : static_cast<QWidget*>(sg));
            return true;
        }
    }
    return TBillFrame::eventFilter(o, e);
}

// Shows the message and puts the cursor on the faulty cell. Without a column it keeps the current
// one, or takes Code when that is column 0.
void TGoodsBillFrm::lineFault(LineGrid& l, int row, const QString& text, int col)
{
    ShowMessage(text);
    // A figure the clerk cannot type over is mended through the quantity.
    if (col >= 0 && !l.g->isCellEditable(col, row)) col = Qty;
    if (col < 0) col = l.g->currentCol() > 0 ? l.g->currentCol() : Code;
    l.g->setCurrentCell(col, row);
    focusOn(l.g);
}

// Reports the first fault and puts the focus on its field. Text is tested together with its id, so
// a name typed without a pick counts as empty. The steps follow the header's order, with the
// warehouse before the employee when there is no partner.
bool TGoodsBillFrm::ValidateFields()
{
    auto fault = [this](QWidget* w, const QString& text, plat::ui::Icon icon = plat::ui::Icon::Information) {
        plat::ui::message(this, QStringLiteral("提示"), text, icon);
        focusOn(w);
        return false;
    };
    auto blank = [](QLineEdit* e, const QString& id) { return e->text().trimmed().isEmpty() || id.isEmpty(); };
    if (!IsDate(billdate->text())) return fault(billdate, QStringLiteral("单据日期不合法！"));
    if (EdtBtype && blank(EdtBtype, BtypeId)) return fault(EdtBtype, QStringLiteral("往来单位为空！"));
    const bool warehouseFirst = !EdtBtype;
    if (warehouseFirst && blank(edtktype, KtypeId)) return fault(edtktype, gd_.missingWarehouse);
    if (blank(EdtEtype, EtypeId)) return fault(EdtEtype, QStringLiteral("经手人为空！"));
    if (!warehouseFirst && blank(edtktype, KtypeId)) return fault(edtktype, gd_.missingWarehouse);
    if (EdtKtype && blank(EdtKtype, Ktype2Id)) return fault(EdtKtype, QStringLiteral("收货仓库为空！"));
    if (EdtBillcode->text().trimmed().isEmpty()) {
        plat::ui::message(this, QStringLiteral("提示"), gd_.blankCode);
        // A proposed code is filled in, but the check still fails, so the clerk sees the code
        // before saving again.
        if (gd_.regenerateBlankCode) EdtBillcode->setText(NewBillCode());
        if (EdtBillcode->isEnabled()) focusOn(EdtBillcode);
        return false;
    }
    // A move within one warehouse is refused. The two-grid bill is exempt, because it turns goods
    // into others and may do so in a single place.
    if (EdtKtype && !gd_.twoGrids && Ktype2Id == KtypeId) {
        plat::ui::message(this, QStringLiteral("提示"), QStringLiteral("发货仓库和收货仓库不能为同一个仓库！"));
        return false;
    }
    if (!gd_.moneyRow) return true;
    if (blank(EdtBank, AtypeId)) return fault(EdtBank, gd_.missingBank);
    // An empty payment is written into the field as 0, so HeaderFields later finds a number to
    // convert.
    if (EdtPayMoney->text().isEmpty()) EdtPayMoney->setText(kZero);
    if (!IsNumber(EdtPayMoney->text())) return fault(EdtPayMoney, gd_.badPayMoney, plat::ui::Icon::Warning);
    if (!IsBookAmountText(EdtPayMoney->text()))
        return fault(EdtPayMoney, QString::fromUtf8(kBookAmountTooLarge), plat::ui::Icon::Warning);
    if (!IsBookDigitsText(EdtPayMoney->text()))
        return fault(EdtPayMoney, QStringLiteral("金额") + QString::fromUtf8(kTooManyDigits),
                     plat::ui::Icon::Warning);
    if (!IsUnitAmountText(EdtPayMoney->text()))
        return fault(EdtPayMoney, QStringLiteral("金额") + QString::fromUtf8(kTooManyDecimals),
                     plat::ui::Icon::Warning);
    return true;
}

// Tests each line in order and stops at the first fault. The size, limit and digit checks let text
// pass, so the test for bad input has to follow them, and it in turn protects the dereferences of
// q, p and a below it.
bool TGoodsBillFrm::checkLines(LineGrid& l)
{
    plat::StringGrid* g = l.g;
    using LC = Rules::LineCheck;
    const LC check = l.rules->lineCheck;
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        const auto q = number(g->cell(Qty, r)), p = number(g->cell(Price, r)), a = number(figure(g, Total, r));
        const QString head = l.rules->linePrefix + QStringLiteral("第 ") + QString::number(r);
        if (!exactLine(g, r, {Qty, Price})) {
            lineFault(l, r,
                      head + QStringLiteral("行商品") + g->cell(Name, r) + QLatin1Char(' ') +
                          QString::fromUtf8(kAmountTooLarge));
            return false;
        }
        if (const int c = bookAmountColumn(g, r, {{Total, Qty, Price}}); c >= 0) {
            lineFault(l, r,
                      head + QStringLiteral("行商品") + g->cell(Name, r) + QLatin1Char(' ') +
                          QString::fromUtf8(kBookAmountTooLarge),
                      c);
            return false;
        }
        if (const int c = longFigureColumn(g, r, {Qty, Price, Total}); c >= 0) {
            lineFault(l, r,
                      head + QStringLiteral("行商品") + g->cell(Name, r) + QStringLiteral(" 的") + g->cell(c, 0) +
                          QString::fromUtf8(kTooManyDigits));
            return false;
        }
        if (const int c = offUnitColumn(g, r, {Total}); c >= 0) {
            lineFault(l, r,
                      head + QStringLiteral("行商品") + g->cell(Name, r) + QStringLiteral(" 的") + g->cell(c, 0) +
                          QString::fromUtf8(kTooManyDecimals));
            return false;
        }
        // The quantity is required in each mode. The amount is required unless the mode is Qty,
        // and the price just for QtyPriceAmount.
        const bool bad = !q || (check != LC::Qty && !a) || (check == LC::QtyPriceAmount && !p);
        if (bad) {
            lineFault(l, r, head + QStringLiteral("行数据输入不合法！"));
            return false;
        }
        const QString goods = head + QStringLiteral("行商品") + g->cell(Name, r);
        if (*q <= 0) {
            lineFault(l, r, goods + QStringLiteral(" 数量不能小于等于零！"));
            return false;
        }
        // The other modes are done with the line here: a zero price may still be valid, for
        // instance where askCosts asks for the cost later.
        if (check != LC::QtyPriceAmount) continue;
        if (*p <= 0) {
            lineFault(l, r, goods + QStringLiteral(" 单价不能小于等于零！"));
            return false;
        }
        if (*a <= 0) {
            lineFault(l, r, goods + QStringLiteral(" 金额不能小于等于零！"));
            return false;
        }
    }
    return true;
}

// Lines can each be within the limit while their sum is not. No single line is at fault, so the
// focus goes to the grid as a whole.
bool TGoodsBillFrm::checkTotal(LineGrid& l, const QString& total)
{
    if (IsBookAmountText(total)) return true;
    ShowMessage(l.rules->linePrefix + QStringLiteral("合计") + QString::fromUtf8(kBookAmountTooLarge));
    focusOn(l.g);
    return false;
}

bool TGoodsBillFrm::ValidateLines()
{
    // Reads the labels and not the cells, so the totals have to be up to date before this runs;
    // ValidateBill recomputes them first.
    if (!checkLines(grid(0)) || !checkTotal(grid(0), grid(0).total->text())) return false;
    if (gd_.checkQtyTotal && StrToFloatOrZero(qtysum->text()) <= 0) {
        ShowMessage(QStringLiteral("合计数量不能为零"));
        return false;
    }
    if (gd_.checkAmountTotal && StrToFloatOrZero(totalsum->text()) <= 0) {
        ShowMessage(QStringLiteral("合计金额不能为零"));
        return false;
    }
    return true;
}

// Asks for a cost for each line whose price is not above zero and stores the answers by row in
// l.costs. The cells keep their zero price until Saved. When the clerk gives up, the costs already
// collected are dropped, so a stopped save leaves none behind.
bool TGoodsBillFrm::askCosts(LineGrid& l, const QString& promptHead)
{
    plat::StringGrid* g = l.g;
    l.costs.clear();
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        if (g->cell(Price, r).isEmpty()) g->setCell(Price, r, kZero);
        if (plat::num::toNumberOrZero(linePrice(g, r)) > 0) continue;
        const QString prompt = promptHead + g->cell(Name, r) + QStringLiteral("】的成本价");
        for (;;) {
            QString answer;
            // A cancelled box counts as an empty answer, so it leads to the same question as text
            // that is no number.
            if (!plat::ui::input(this, QStringLiteral("请输入成本价"), prompt, answer)) answer.clear();
            const auto v = number(answer);
            if (!v) {
                if (askAgain(this, QStringLiteral("您输入的成本单价格式不合法，是否继续过账？"))) continue;
                l.costs.clear();
                return false;
            }
            if (*v <= 0) {
                if (askAgain(this, QStringLiteral("您输入的成本单价不能小于等于0，是否继续保存该单据？"))) continue;
                l.costs.clear();
                return false;
            }
            const char* tooLarge = nullptr;
            // The cost alone can be acceptable while quantity × cost passes the books' limit, so
            // both are tested before the answer is taken.
            if (!IsExactAmount(*v))
                tooLarge = kAmountTooLarge;
            else if (!IsBookAmount(lineAmount(plat::num::toNumberOrZero(g->cell(Qty, r)), *v)))
                tooLarge = kBookAmountTooLarge;
            if (tooLarge) {
                if (askAgain(this, QString::fromUtf8(tooLarge) + QStringLiteral("是否继续保存该单据？"))) continue;
                l.costs.clear();
                return false;
            }
            l.costs[r] = *v;
            break;
        }
    }
    // With no cost asked for, the total that ValidateLines checked still holds.
    if (l.costs.empty()) return true;
    // The total the lines are stored with, at the costs given.
    plat::num::DecimalSum total;
    // The answers raise lines that counted as zero before, so the limit is tested again. A line of
    // quantity 2 with an answer of 5 adds 10 in place of the amount in its cell.
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        if (const auto it = l.costs.find(r); it != l.costs.end())
            total.add(lineAmount(plat::num::toNumberOrZero(g->cell(Qty, r)), it->second).toDouble());
        else
            total.addCell(figure(g, Total, r));
    }
    if (checkTotal(l, total.text())) return true;
    l.costs.clear();
    return false;
}

bool TGoodsBillFrm::PrepareSave()
{
    // Costs from a save that failed must not be used for rows that may have changed since.
    for (LineGrid& l : grids_)
        l.costs.clear();
    return !gd_.costPrompt || askCosts(grid(0), QStringLiteral("请输入【"));
}

// Stores a grid's lines and adds what was stored to storedQty and storedTotal, which HeaderFields
// reads. It does not reset them: the caller does, which lets the production bill choose the grid
// that counts.
void TGoodsBillFrm::writeGrid(LineGrid& l, BillWriter& w, int direction)
{
    plat::StringGrid* g = l.g;
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        const double q = plat::num::toNumberStrict(g->cell(Qty, r));
        double price = 0, total = 0;
        // A cost the clerk gave replaces the price and amount in the cells. The other lines are
        // saved with their full kept figures, not the rounded texts.
        if (const auto it = l.costs.find(r); it != l.costs.end()) {
            price = it->second;
            total = lineAmount(q, price).toDouble();
        } else {
            price = plat::num::toNumberStrict(linePrice(g, r));
            total = plat::num::toNumberStrict(figure(g, Total, r));
        }
        QList<plat::Field> f{{"ptypeid", g->cell(Id, r)},
                             {"qty", q},
                             {"price", price},
                             {"total", total},
                             {"comment", g->cell(Comment, r)}};
        // A negative direction means the table has no such column, so the field is left out; the
        // production bill passes 0 for goods going out and 1 for goods coming in.
        if (direction >= 0) f.append({"direction", direction});
        w.addLine(gd_.detailTable, f);
        storedQty.add(q);
        storedTotal.add(total);
    }
}

int TGoodsBillFrm::WriteLines(BillWriter& w)
{
    // Starts from zero, so a second attempt after a failed save does not add to the sums of the
    // first.
    storedQty = storedTotal = {};
    writeGrid(grid(0), w, -1);
    return w.lineCount();
}

void TGoodsBillFrm::Saved()
{
    // The grid shows the prices asked for, as they were stored.
    bool any = false;
    for (LineGrid& l : grids_) {
        for (const auto& [row, price] : l.costs) {
            const double q = plat::num::toNumberOrZero(l.g->cell(Qty, row));
            l.g->setCell(Price, row, priceOf(price));
            // The kept rate belonged to the zero price, and the cost given now stands in the cell
            // as the line's price.
            l.g->setCell(Rate, row, QString());
            setAmount(l.g, Total, row, lineAmount(q, price).text());
            any = true;
        }
        l.costs.clear();
    }
    // The labels still show the totals from before the costs were given and need refreshing before
    // a print reads them.
    if (any) CalcTotals();
}

void TGoodsBillFrm::SaveWidths()
{
    TBillFrame::SaveWidths();
    for (size_t i = 1; i < grids_.size(); ++i)
        SaveColWidths(grids_[i].g, grids_[i].widthKey);
}

QString TGoodsBillFrm::summaryText() const
{
    QString s = gd_.autoSummary;
    // A placeholder whose field the bill type lacks is replaced with nothing. {G} and {G2} name
    // the goods in row 1 of their grids, however many lines there are.
    s.replace(QStringLiteral("{B}"), EdtBtype ? EdtBtype->text() : QString());
    s.replace(QStringLiteral("{G}"), sg->cell(Name, 1));
    s.replace(QStringLiteral("{G2}"), sg1 ? sg1->cell(Name, 1) : QString());
    s.replace(QStringLiteral("{K2}"), EdtKtype ? EdtKtype->text() : QString());
    s.replace(QStringLiteral("{E}"), EdtEtype->text());
    return s;
}

// Supplies the type's head columns. Bills that ask for costs or keep exact amounts take the sums
// gathered by writeGrid, which have to be complete by then; the others convert the labels.
QList<plat::Field> TGoodsBillFrm::HeaderFields()
{
    // Formatted first and then converted, so the stored payment has the decimals of the amount
    // format.
    const double pay = gd_.moneyRow ? plat::num::toNumberStrict(FormatAmount(EdtPayMoney->text())) : 0.0;
    const bool stored = gd_.costPrompt;
    // Lines at a row's cost keep its digits below the amount decimals: the
    // header holds their exact sum, as posting checks it.
    const bool storedTotalSum = stored || gd_.lines.amountFromPrice;
    QList<plat::Field> f{{"btypeid", BtypeId},
                         {"ktypeid", KtypeId},
                         {"ktypeid2", Ktype2Id},
                         {"etypeid", EtypeId},
                         {"etypeid2", Etype2Id},
                         {"total", storedTotalSum ? storedTotal.value() : plat::num::toNumberStrict(totalsum->text())},
                         {"qty", stored ? storedQty.value() : plat::num::toNumberStrict(qtysum->text())},
                         {"atypeid", gd_.moneyRow ? AtypeId : QString()},
                         {"intotal", gd_.moneyIn ? pay : 0.0},
                         {"outtotal", gd_.moneyIn ? 0.0 : pay},
                         {"comment", EdtComment->text()}};
    // A typed summary has priority. Otherwise one is composed if a setting or the bill type asks
    // for it, and failing that the field is left out of the list.
    if (!EdtSummary->text().isEmpty())
        f.append({"summary", EdtSummary->text()});
    else if (MainFrm->SysAutoSummary || gd_.autoSummaryAlways)
        f.append({"summary", summaryText()});
    return f;
}

void TGoodsBillFrm::FillPrintJob(PrintRequest& job)
{
    // A pair without a widget adds an empty entry, which keeps the later pairs in position.
    // Widgets are found by object name, an unknown one prints an empty value, and an empty caption
    // stands for the configurable second employee title.
    for (const auto& [name, widget] : gd_.printPairs) {
        if (widget.isEmpty()) {
            job.pairs.emplace_back(QString(), QString());
            continue;
        }
        QString value;
        if (auto* e = findChild<QLineEdit*>(widget))
            value = e->text();
        else if (auto* l = findChild<QLabel*>(widget))
            value = l->text();
        job.pairs.emplace_back(name.isEmpty() ? MainFrm->Etype2Caption : name, value);
    }
}

// The cost adjustment.

TAdPriceBillFrm::TAdPriceBillFrm(QWidget* parent) : TGoodsBillFrm(AdPriceBillDesc(), parent)
{
    // Employee before warehouse, though a warehouse pick leads to the employee.
    std::swap(headerTabs_[0], headerTabs_[1]);
    for (int c = Qty; c <= Adjust; ++c)
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

void TAdPriceBillFrm::writeTitles(LineGrid& l)
{
    TGoodsBillFrm::writeTitles(l);
    const char* const titles[] = {"调整前单价", "调整前金额", "调整后单价", "调整后金额", "调整金额"};
    // Relies on the five columns from Price to Adjust being neighbours in this order, so c - Price
    // picks the matching title.
    for (int c = Price; c <= Adjust; ++c)
        l.g->setCell(c, 0, QString::fromUtf8(titles[c - Price]));
    // The base has just titled the price columns with field names; this bill leaves those titles
    // blank.
    for (int c = 23; c <= DownPrice; ++c)
        l.g->setCell(c, 0, QString());
}

void TAdPriceBillFrm::lockColumns(LineGrid& l)
{
    TGoodsBillFrm::lockColumns(l);
    // The old price and amount come from stock and the adjustment is calculated, so the clerk
    // types just the quantity and the new figures.
    for (int c : {Price, Total, Adjust})
        l.g->setColReadOnly(c, true);
}

int TAdPriceBillFrm::nextCol(const LineGrid& l, int col) const
{
    switch (col) {
    case Qty:
        // Skips the locked old price and amount, which lie between the quantity and the new price.
        return NewPrice;
    case NewPrice:
        return NewTotal;
    case NewTotal:
        return Comment;
    default:
        // Up to Unit the order is the common one. For the locked columns and those past the
        // comment, -1 keeps the cursor in place.
        return col <= Unit ? TGoodsBillFrm::nextCol(l, col) : -1;
    }
}

// Replaces the common arithmetic because a line has two price and amount pairs sharing one
// quantity. The old pair follows the quantity alone; in the new pair price and amount drive each
// other.
void TAdPriceBillFrm::cellsChanged(LineGrid& l, int col, int row)
{
    if (BillMode == bfmView || !isLine(l, row)) return;
    if (!rowAboveHasGoods(l, row)) {
        ShowMessage(QStringLiteral("请按顺序来输入！谢谢！"));
        return;
    }
    plat::StringGrid* g = l.g;
    const QString q = g->cell(Qty, row);
    // Prices and amounts typed as text end the action with a conversion error.
    auto times = [&](int priceCol, int amountCol) {
        const QString price = FormatPrice(g->cell(priceCol, row));
        g->setCell(priceCol, row, price);
        const double product = plat::num::toNumberStrict(q) * plat::num::toNumberStrict(price);
        // A product beyond the range of doubles leaves the amount blank instead of showing a wrong
        // figure.
        g->setCell(amountCol, row, std::isfinite(product) ? ProductAmountText(q, price) : QString());
    };
    if (col == Qty && IsNumber(q)) {
        for (const auto& [p, a] : {std::pair{Price, Total}, std::pair{NewPrice, NewTotal}}) {
            if (IsNumber(g->cell(p, row)))
                times(p, a);
            else
                g->setCell(p, row, QString());
        }
        // Replaces the plain product that times has just written for the old amount with the stock
        // row's cost, so it has to come after the loop.
        if (IsNumber(g->cell(Price, row))) setAmount(g, Total, row, rowCostText(g, row));
    } else if (col == NewPrice && !g->cell(NewPrice, row).isEmpty() && !q.isEmpty()) {
        times(NewPrice, NewTotal);
    } else if (col == NewTotal && !g->cell(NewTotal, row).isEmpty() && !q.isEmpty()) {
        // A typed new amount sets the new price: 50 for quantity 4 gives 12.5. The amount itself
        // stays as typed.
        const QString amount = TypedAmountText(g->cell(NewTotal, row));
        const double a = plat::num::toNumberStrict(amount), qn = plat::num::toNumberStrict(q);
        g->setCell(NewTotal, row, amount);
        // A zero quantity leaves the new price as it is.
        if (qn != 0) g->setCell(NewPrice, row, priceOf(a / qn));
    }
    calcTotals(l);
}

void TAdPriceBillFrm::fillPicked(LineGrid& l, int row, const TPickedRecord& s)
{
    TGoodsBillFrm::fillPicked(l, row, s);
    // Goods picked onto a line with a quantity: its old amount is that
    // quantity at the picked goods' old cost.
    plat::StringGrid* g = l.g;
    const auto q = number(g->cell(Qty, row)), p = number(g->cell(Price, row));
    // Runs after the base has written id, price and rate, since the cost lookup reads all three. A
    // line without a quantity gets its old amount later, from cellsChanged.
    if (isLine(l, row) && q && p) setAmount(g, Total, row, rowCostText(g, row));
}

// The adjustment is the new amount less the old one: 120 against 100 gives 20, and 80 gives -20.
// The labels sum quantities and adjustments. A line that still lacks a figure ends the loop, so
// the labels then cover the lines above it.
void TAdPriceBillFrm::calcTotals(LineGrid& l)
{
    plat::StringGrid* g = l.g;
    LineTotals sums;
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        const QString qty = g->cell(Qty, r);
        const QString old = figure(g, Total, r);
        const auto n = number(g->cell(NewTotal, r)), o = number(old), q = number(qty);
        if (!n || !o || !q || !std::isfinite(*n - *o)) break;
        // The dereferences rely on the number tests just above. The old amount comes in with its
        // kept digits, so the difference matches what is saved.
        const QString adjust = OnAmountUnit(*AmountDecimal(g->cell(NewTotal, r)) - *AmountDecimal(old)).text();
        setAmount(g, Adjust, r, adjust);
        if (!number(adjust)) break;
        sums.add(qty, adjust);
    }
    sums.show(l.qty, l.total);
    fitLines(l);
}

bool TAdPriceBillFrm::checkLines(LineGrid& l)
{
    plat::StringGrid* g = l.g;
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        const QString head = QStringLiteral("第 ") + QString::number(r);
        const auto q = number(g->cell(Qty, r)), np = number(g->cell(NewPrice, r)), na = number(g->cell(NewTotal, r));
        if (!q || !np || !na) {
            lineFault(l, r, head + QStringLiteral("行数据输入不合法！"));
            return false;
        }
        const QString goods = head + QStringLiteral("行商品") + g->cell(Name, r);
        const char* fault = nullptr;
        // Worked out ahead of the chain but reported after the size and limit tests, so an
        // oversized figure gets the message about its size first.
        const int longFigure = longFigureColumn(g, r, {Qty, Price, Total, NewPrice, NewTotal, Adjust});
        if (!exactLine(g, r, {Qty, Price, NewPrice})) {
            fault = kAmountTooLarge;
        } else if (const int c =
                       bookAmountColumn(g, r, {{Total, Qty, Price}, {NewTotal, Qty, NewPrice}, {Adjust, -1, -1}});
                   c >= 0) {
            lineFault(l, r, goods + QLatin1Char(' ') + QString::fromUtf8(kBookAmountTooLarge),
                      c == Adjust ? NewTotal : c);
            return false;
        } else if (longFigure >= 0) {
            lineFault(l, r, goods + QStringLiteral(" 的") + g->cell(longFigure, 0) + QString::fromUtf8(kTooManyDigits));
            return false;
        } else if (const int c = offUnitColumn(g, r, {Total, NewTotal, Adjust}); c >= 0) {
            lineFault(l, r, goods + QStringLiteral(" 的") + g->cell(c, 0) + QString::fromUtf8(kTooManyDecimals));
            return false;
        } else if (*q <= 0)
            fault = " 数量不能小于等于零！";
        else if (plat::num::toNumberOrZero(g->cell(Price, r)) == 0)
            fault = " 调整前单价等于零,不允许调价!";
        else if (*np <= 0)
            fault = " 调整后单价不能小于等于零！";
        else if (*na <= 0)
            fault = " 调整后金额不能小于等于零！";
        else if (plat::num::toNumberOrZero(figure(g, Adjust, r)) == 0)
            fault = " 调整差额不能等于零！";
        if (fault) {
            // Some of the texts begin with a blank and one does not; trimming and adding a single
            // blank makes the messages look alike.
            lineFault(l, r, goods + QLatin1Char(' ') + QString::fromUtf8(fault).trimmed());
            return false;
        }
    }
    return true;
}

// Writes both price pairs to this bill's own table and ignores the direction. It leaves storedQty
// and storedTotal alone, which is why HeaderFields of this class adds up the adjustments itself.
void TAdPriceBillFrm::writeGrid(LineGrid& l, BillWriter& w, int)
{
    plat::StringGrid* g = l.g;
    auto n = [&](int c, int r) { return plat::num::toNumberStrict(figure(g, c, r)); };
    for (int r = 1; r < g->rowCount(); ++r) {
        if (!isLine(l, r)) continue;
        w.addLine(QStringLiteral("adpricebill"), {{"ptypeid", g->cell(Id, r)},
                                                 {"qty", n(Qty, r)},
                                                 {"oldprice", plat::num::toNumberStrict(linePrice(g, r))},
                                                 {"oldtotal", n(Total, r)},
                                                 {"newprice", n(NewPrice, r)},
                                                 {"newtotal", n(NewTotal, r)},
                                                 {"total", n(Adjust, r)},
                                                 {"comment", g->cell(Comment, r)}});
    }
}

QList<plat::Field> TAdPriceBillFrm::HeaderFields()
{
    // The bill's total is the exact sum of the adjustments saved, whatever
    // the decimals its label shows.
    plat::num::DecimalSum sum;
    for (int r = 1; r < sg->rowCount(); ++r)
        if (isLine(grid(0), r)) sum.addCell(figure(sg, Adjust, r));
    QList<plat::Field> f = TGoodsBillFrm::HeaderFields();
    // The base list is kept and just its total is exchanged, so the other head columns follow the
    // common rules.
    for (plat::Field& x : f)
        if (x.column == QLatin1String("total")) x.value = sum.value();
    return f;
}

void TAdPriceBillFrm::loadLine(LineGrid& l, int k, const plat::Row& r)
{
    plat::StringGrid* g = l.g;
    const struct {
        int col;
        const char* field;
    } cells[] = {{Code, "usercode"},   {Name, "fullname"},     {Standard, "standard"}, {Type, "type"},
                 {Area, "area"},       {Unit, "unit1"},        {Qty, "qty"},           {Price, "oldprice"},
                 {Total, "oldtotal"},  {NewPrice, "newprice"}, {NewTotal, "newtotal"}, {Adjust, "total"},
                 {Comment, "comment"}, {Id, "ptypeid"},        {Stock, "qtynow"},      {23, "saleprice1"},
                 {24, "saleprice2"},   {25, "saleprice3"},     {26, "saleprice4"},     {DownPrice, "downprice"}};
    for (const auto& c : cells)
        g->setCell(c.col, k, r.str(c.field));
    // These three calls come after the loop on purpose: they replace the raw texts it wrote with
    // formatted ones and keep the full figures behind them.
    setAmount(g, Total, k, r.str("oldtotal"));
    setAmount(g, Adjust, k, r.str("total"));
    offerRate(g, k, r.str("oldprice"), r.str("oldprice"));
}

// The production bill.

TProduceBillFrm::TProduceBillFrm(QWidget* parent) : TGoodsBillFrm(ProduceBillDesc(), parent)
{
    // Second names for the labels of the first grid, which on this bill holds the goods going out;
    // the calculations still reach them through grid(0).
    OutQtySum = qtysum;
    OutTotalSum = totalsum;
}

// One query returns the lines of both grids, and the direction of each decides where it goes.
// loadHead has to run first, because the stock and cost lookup is limited to the KtypeId it sets.
bool TProduceBillFrm::LoadBill()
{
    const long long id = BillId.trimmed().toLongLong();
    if (!loadHead(id)) return false;
    const plat::Rows lines = dm->adocon.query(
        QStringLiteral("select d.*, p.usercode, p.fullname, p.standard, p.type, p.area, p.unit1, p.saleprice1, "
                       "p.saleprice2, p.saleprice3, p.saleprice4, p.downprice, coalesce(g.qty, 0) as qtynow, "
                       "coalesce(g.price, 0) as costprice from producebill d "
                       "left join b_ptype p on d.ptypeid=p.typeid "
                       "left join (select ptypeid, qty, price from goodsstocks where ktypeid=?) g "
                       "on p.typeid=g.ptypeid where d.billid=? order by d.orderid"),
        {KtypeId, id});
    const int n = lines.count();
    // The split between the grids is not known yet, so both get room for all n lines; spare rows
    // stay empty.
    if (n > 0) {
        sg->setRowCount(n + 1);
        sg1->setRowCount(n + 1);
    }
    numberRows(grid(0));
    numberRows(grid(1));
    // A draft being edited takes the materials' current cost; a posted bill
    // shows what it stored.
    const bool reprice = BillMode == bfmEditDraft;
    // One row counter per grid. Directions 0, 1, 0 fill row 1 of sg, row 1 of sg1 and row 2 of sg.
    int next[2] = {1, 1};
    plat::num::DecimalSum outQty, outTotal;
    for (const plat::Row r : lines) {
        const int dir = int(r.integer("direction"));
        if (dir != 0 && dir != 1) continue;
        plat::StringGrid* g = dir == 0 ? sg : sg1;
        const int k = next[dir]++;
        const struct {
            int col;
            const char* field;
        } cells[] = {{Code, "usercode"}, {Name, "fullname"},   {Standard, "standard"},
                     {Type, "type"},     {Area, "area"},       {Unit, "unit1"},
                     {Qty, "qty"},       {Comment, "comment"}, {Id, "ptypeid"},
                     {Stock, "qtynow"},  {23, "saleprice1"},   {24, "saleprice2"},
                     {25, "saleprice3"}, {26, "saleprice4"},   {DownPrice, "downprice"}};
        for (const auto& c : cells)
            g->setCell(c.col, k, r.str(c.field));
        setAmount(g, Total, k, r.str("total"));
        offerRate(g, k, r.str("price"), r.str("price"));
        if (dir == 0) {
            outQty.add(r.num("qty"));
            outTotal.add(r.num("total"));
            const double cost = r.num("costprice");
            // A cost of 0 also means there is no stock row, and the stored price is then kept. If
            // the cost did change, both price and amount are replaced, since the old amount would
            // no longer fit the new rate.
            if (reprice && cost != 0 && cost != r.num("price")) {
                offerRate(g, k, r.str("costprice"), r.str("costprice"));
                setAmount(g, Total, k, lineAmount(r.num("qty"), cost).text());
            }
        }
    }
    // Sets the outgoing labels alone; the incoming ones were already filled from the bill's head.
    OutQtySum->setText(outQty.text());
    OutTotalSum->setText(FormatAmount(outTotal));
    fitLines(grid(0));
    fitLines(grid(1));
    return true;
}

bool TProduceBillFrm::ValidateLines()
{
    // Both grids are checked line by line before the totals, so a faulty line is pointed out
    // before a general message about an empty side.
    for (int i : {0, 1})
        if (!checkLines(grid(i)) || !checkTotal(grid(i), grid(i).total->text())) return false;
    if (StrToFloatOrZero(OutQtySum->text()) <= 0) {
        ShowMessage(QStringLiteral("出库合计数量不能为零"));
        return false;
    }
    if (StrToFloatOrZero(InQtySum->text()) <= 0) {
        ShowMessage(QStringLiteral("入库合计数量不能为零"));
        return false;
    }
    return true;
}

bool TProduceBillFrm::PrepareSave()
{
    // Costs are asked just for the goods going out. askCosts clears the first grid's map itself,
    // so the second one is cleared here.
    grid(1).costs.clear();
    return askCosts(grid(0), QStringLiteral("请输入出库商品【"));
}

int TProduceBillFrm::WriteLines(BillWriter& w)
{
    writeGrid(grid(0), w, 0);
    // The sums are reset between the two grids, so what remains for HeaderFields is the quantity
    // of the goods coming in. Swapping the two writes would store the outgoing quantity in the
    // head.
    storedQty = storedTotal = {};
    writeGrid(grid(1), w, 1);
    return w.lineCount();
}

QList<plat::Field> TProduceBillFrm::HeaderFields()
{
    QList<plat::Field> f = TGoodsBillFrm::HeaderFields();
    for (plat::Field& x : f) {
        // The head stands for the incoming goods, so the base values, which come from the first
        // grid's label or the stored sums, are exchanged for the second grid's total.
        if (x.column == QLatin1String("total")) x.value = plat::num::toNumberStrict(InTotalSum->text());
        if (x.column == QLatin1String("qty")) x.value = storedQty.value();
    }
    return f;
}

std::unique_ptr<TGoodsBillFrm> MakeGoodsBillWindow(const QString& type, QWidget* parent)
{
    // Text that is no number converts to 0 and, like an unknown code, ends in the default branch
    // with a null pointer, so callers have to test the result. The caller owns the window even
    // when a parent is given.
    const int t = type.toInt();
    switch (t) {
    case 11:
        return std::make_unique<TBuybillFrm>(parent);
    case 12:
        return std::make_unique<TBuybackBillFrm>(parent);
    case 21:
        return std::make_unique<TSalebillFrm>(parent);
    case 22:
        return std::make_unique<TSalebackBillFrm>(parent);
    case 31:
        return std::make_unique<TOverflowBillFrm>(parent);
    case 32:
        return std::make_unique<TLossBillFrm>(parent);
    case 33:
        return std::make_unique<TMoveSamebillFrm>(parent);
    case 34:
        return std::make_unique<TMoveDiffbillFrm>(parent);
    case 35:
        return std::make_unique<TGiveMeBillFrm>(parent);
    case 36:
        return std::make_unique<TGiveBillFrm>(parent);
    case 37:
        return std::make_unique<TAdPriceBillFrm>(parent);
    case 38:
        return std::make_unique<TProduceBillFrm>(parent);
    default:
        return nullptr;
    }
}
