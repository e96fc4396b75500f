/*
 * Two dialogs built around a grid. The first lets the user pick one of five price rows and mark
 * which row is to be the default next time; the grid itself holds that choice until it is
 * confirmed, and only then do the shared main-window state and the stored setting change. The
 * second shows how the stock of one goods subtree, or of all goods, is spread over the warehouses,
 * from either the opening or the current stock table. In both, the constructor builds the widgets
 * and FormShow writes the headings and rows, so the caller's settings must be in place before
 * FormShow runs.
 */
#include "masterdata/priceselect.h"

#include "common/amounts.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/rights.h"
#include "common/stockmove.h"
#include "masterdata/treecode.h"
#include "platform/stringgrid.h"
#include "platform/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both the visible tick and the stored state: Ok finds the new default by comparing cells with
// this text.
const QString kMark = QStringLiteral("√");
constexpr int kColMark = 3;
// The last row, "不取价格", stands for default index 0, while rows 1 to 4 equal their own index.
constexpr int kNoPriceRow = 5;

} // namespace

TPriceSelectFrm::TPriceSelectFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Every, false);
    setObjectName(QStringLiteral("TPriceSelectFrm"));
    setWindowTitle(QStringLiteral("请选择单价"));
    auto* v = new QVBoxLayout(this);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(4);
    sg->setRowCount(6);
    sg->setSelectionBehavior(QAbstractItemView::SelectItems);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    const int widths[] = {40, 89, 75, 61};
    for (int c = 0; c < 4; ++c)
        sg->setColWidth(c, widths[c]);
    sg->setColAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    sg->setColAlignment(kColMark, Qt::AlignCenter);
    sg->setCurrentCell(2, 1);
    v->addWidget(sg);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    BtnOK = plat::addButton(this, bar, "BtnOK", QStringLiteral("确定"));
    BtnClose = plat::addButton(this, bar, "BtnClose", QStringLiteral("取消"));
    v->addLayout(bar);
    resize(330, 260);
    connect(BtnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { Ok(); }); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this,
            [this](int c, int r) { RunGuarded([this, c, r] { DoubleClick(c, r); }); });
}

// Writes every column except the prices in column 2, which Ok later reads back as the result.
void TPriceSelectFrm::FormShow()
{
    const char* names[] = {"预设售价一", "预设售价二", "预设售价三", "预设售价四", "不取价格"};
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(1, 0, QStringLiteral("价格类型"));
    sg->setCell(2, 0, QStringLiteral("单价"));
    sg->setCell(kColMark, 0, QStringLiteral("下次默认"));
    for (int r = 1; r <= kNoPriceRow; ++r) {
        sg->setCell(0, r, QString::number(r));
        sg->setCell(1, r, QString::fromUtf8(names[r - 1]));
        sg->setCell(kColMark, r, QString());
    }
    // An index outside 0 to 4 leaves all rows unmarked, and Ok then keeps that index as it is.
    const int index = MainFrm->DefaultPriceIndex;
    if (index == 0)
        sg->setCell(kColMark, kNoPriceRow, kMark);
    else if (index >= 1 && index <= 4)
        sg->setCell(kColMark, index, kMark);
}

// A double-click outside the mark column confirms the dialog at once. Inside it, the mark moves to
// the clicked row and the dialog stays open.
void TPriceSelectFrm::DoubleClick(int col, int row)
{
    if (col != kColMark) {
        Ok();
        return;
    }
    // The heading row must not take the mark or clear the existing one.
    if (row < 1 || row > kNoPriceRow) return;
    for (int r = 1; r <= kNoPriceRow; ++r)
        sg->setCell(kColMark, r, QString());
    sg->setCell(kColMark, row, kMark);
}

// The picked price and the new default are independent: with row 2 current and the mark on row 3,
// Picked gets the price text of row 2 and the default becomes 3.
void TPriceSelectFrm::Ok()
{
    const int row = sg->currentRow() < 1 ? 1 : sg->currentRow();
    Picked = sg->cell(2, row);
    // -1 means no mark was found, which has to differ from 0, the valid index of the no-price row.
    int index = -1;
    for (int r = 1; r <= 4 && index < 0; ++r)
        if (sg->cell(kColMark, r) == kMark) index = r;
    if (index < 0 && sg->cell(kColMark, kNoPriceRow) == kMark) index = 0;
    if (index >= 0) MainFrm->DefaultPriceIndex = index;
    SetSysData(QStringLiteral("defaultprice"), QString::number(MainFrm->DefaultPriceIndex));
    accept();
}

TIniPtypeAllotFrm::TIniPtypeAllotFrm(QWidget* parent) : plat::Form(parent)
{
    setObjectName(QStringLiteral("TIniPtypeAllotFrm"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("当前商品："), this));
    LabPtypeName = new QLabel(this);
    LabPtypeName->setObjectName(QStringLiteral("LabPtypeName"));
    top->addWidget(LabPtypeName, 1);
    v->addLayout(top);
    sg = new plat::StringGrid(this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(5);
    sg->setRowCount(2);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {40, 122, 82, 74, 82};
    for (int c = 0; c < 5; ++c)
        sg->setColWidth(c, widths[c]);
    for (int c = 2; c <= 4; ++c)
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    BtnExit = plat::addButton(this, bar, "BtnExit", QStringLiteral("退出&X"));
    v->addLayout(bar);
    resize(440, 320);
    connect(BtnExit, &QPushButton::clicked, this, [this] { reject(); });
}

void TIniPtypeAllotFrm::FormShow()
{
    const bool opening = StockMode == QLatin1String("ini");
    setWindowTitle(opening ? QStringLiteral("期初库存商品分布") : QStringLiteral("库存商品分布"));
    sg->clearAll(false);
    const char* titles[] = {"序号", "仓库名称", "库存数量", "成本单价", "成本金额"};
    for (int c = 0; c < 5; ++c)
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));

    // Stock summed per live leaf warehouse; the goods are a subtree by code range.
    plat::Params params;
    // An empty PtypeId adds no condition, so the stock of all goods is summed. SubtreeCondition
    // also receives params, so it must run before the query that uses them.
    const QString range =
        PtypeId.isEmpty() ? QString() : treecode::SubtreeCondition(QStringLiteral("ptypeid"), PtypeId, params);
    const QString table = opening ? QStringLiteral("inigoodsstocks") : QStringLiteral("goodsstocks");
    // The left join keeps warehouses without stock rows, with null sums. max(price) is a usable
    // rate only when n is 1, because it is then the price of that single row.
    const QString sql = QStringLiteral("select k.fullname, s.qty, s.total, s.n, s.rate from b_ktype k left join "
                                       "(select ktypeid, decsum(qty) as qty, decsum(total) as total, "
                                       "count(*) as n, max(price) as rate from %1 "
                                       "where 1=1%2 group by ktypeid) s on s.ktypeid=k.typeid "
                                       "where k.deleted=0 and k.sonsum=0 and k.typeid<>'00000' order by k.typeid")
                            .arg(table, range);
    const plat::Rows rows = dm->adocon.query(sql, params);
    const bool costs = HasRight(RightLookCost);
    sg->beginUpdate();
    // Keeps the heading and at least one body row even when no warehouse is found.
    sg->setRowCount(std::max(2, rows.count() + 1));
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int g = i + 1;
        sg->setCell(0, g, QString::number(g));
        sg->setCell(1, g, r.str("fullname"));
        sg->setCell(2, g, r.str("qty"));
        // Without the cost right, the price and amount are masked but the quantity stays visible.
        if (!costs) {
            sg->setCell(3, g, QStringLiteral("*"));
            sg->setCell(4, g, QStringLiteral("*"));
            continue;
        }
        // One stock row shows its rate; several their value over their
        // quantity.
        if (r.integer("n") == 1 && !r.isNull("rate")) {
            sg->setCell(3, g, FormatPrice(r.num("rate")));
        } else if (!r.isNull("qty")) {
            // For example, 10 pieces worth 100 and 30 worth 340 give 440 over 40, a rate of 11.
            // The cell is left unwritten when StockRate yields no value.
            if (const auto rate = StockRate(BookAmount(r.num("total")), BookDecimal(r.num("qty"))))
                sg->setCell(3, g, FormatPrice(BookDouble(*rate)));
        }
        sg->setCell(4, g, r.str("total"));
    }
    sg->endUpdate();
}
