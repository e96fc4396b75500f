/*
 * Shows the goods tree with stock quantity, cost price and amount, for one warehouse or for the
 * whole stock. description hands query and layout to the tree base class, with the warehouse
 * condition as a closure on KtypeId, so setting that field and calling LoadLevel switches the
 * warehouse. The buttons pass the current row, the warehouse or both on to the ledger, the
 * distribution of one item and the goods search.
 */
#include "stock/goodsstockfrm.h"

#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "masterdata/priceselect.h"
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/dateselectfrm.h"
#include "query/warehouse.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Grid positions of entries in GoodsStockColumns, counted from 1: fullname is the second, qty the
// tenth, total the twelfth. Moving a column there means changing these and colouredColumns as
// well.
constexpr int kColName = 2;
constexpr int kColQty = 10;
constexpr int kColAmount = 12;

// description splits this at a comma plus a space, so each separator needs its space, also where
// the literal is broken in two.
const QString kStockGoodsFields = QStringLiteral("usercode, fullname, standard, unit1, area, saleprice1, downprice, "
                                            "type, comment");

} // namespace

// The second value of an entry names a field that description supplies: the first nine come from
// treeFields, qty and total from figures, price from derived or factDerived. A new column needs
// its source there too.
std::vector<TreeColumn> GoodsStockColumns()
{
    return {
        {QStringLiteral("商品编号"), QStringLiteral("usercode"), 78},
        {QStringLiteral("商品名称"), QStringLiteral("fullname"), 82},
        {QStringLiteral("规格"), QStringLiteral("standard"), 78},
        {QStringLiteral("单位"), QStringLiteral("unit1"), 67},
        {QStringLiteral("型号"), QStringLiteral("type"), 78},
        {QStringLiteral("生产厂家"), QStringLiteral("area"), 80},
        {QStringLiteral("预设售价1"), QStringLiteral("saleprice1"), 82},
        {QStringLiteral("最低售价"), QStringLiteral("downprice"), 84},
        {QStringLiteral("备注"), QStringLiteral("comment"), 84},
        {QStringLiteral("库存数量"), QStringLiteral("qty"), 84, TreeFormat::Number},
        {QStringLiteral("成本单价"), QStringLiteral("price"), 84, TreeFormat::Price, true},
        {QStringLiteral("成本金额"), QStringLiteral("total"), 84, TreeFormat::Amount, true},
    };
}

// The constructor calls this for its base class, before KtypeId is constructed, so self may be
// captured here but not read.
TreeLevelDesc TGoodsStockFrm::description(TGoodsStockFrm* self)
{
    TreeLevelDesc d;
    d.treeTable = QStringLiteral("b_ptype");
    d.kindLetter = QStringLiteral("p");
    d.treeFields = kStockGoodsFields.split(QStringLiteral(", "));
    d.factFrom = QStringLiteral("goodsstocks");
    d.factKey = QStringLiteral("ptypeid");
    d.factWhere = [self] { return WarehouseFilter(u"ktypeid", self->KtypeId); };
    d.figures = {{QStringLiteral("qty"), QStringLiteral("decsum(qty)")},
                 {QStringLiteral("total"), QStringLiteral("decsum(total)")}};
    // A folder divides its summed figures in decimal; a stock row shows its
    // stored rate, the cost the cost check compares.
    d.derived = {{QStringLiteral("price"), QStringLiteral("coalesce(decrate(s.total, s.qty),0)")}};
    // A missing stored price shows as 0. The folder expression above makes 12.5 of a total of 100
    // for 8 pieces, and 0 where decrate gives null.
    d.factDerived = {{QStringLiteral("price"), QStringLiteral("coalesce(s.price,0)")}};
    d.sortItems = {QStringLiteral("全部显示"), QStringLiteral("数量不为0"), QStringLiteral("数量为0")};
    // The leaf lists join each goods item with its stock rows one to one:
    // one row per warehouse.
    d.leafPerFact = true;
    d.columns = GoodsStockColumns();
    d.statusTexts = {QStringLiteral("合计"), QStringLiteral("数量合计"), QStringLiteral("金额合计")};
    d.statusTotals = {{QStringLiteral("数量合计："), kColQty}, {QStringLiteral("金额合计："), kColAmount}};
    d.quantityColumn = kColQty;
    d.colouredColumns = {10, 11, 12};
    d.widthKey = QStringLiteral("goodsstocks");
    d.printKey = QStringLiteral("GoodsStock");
    d.helpTopic = QStringLiteral("库存管理\\库存报表\\库存状况");
    return d;
}

TGoodsStockFrm::TGoodsStockFrm(QWidget* parent) : TTreeLevelFrm(parent, description(this))
{
    setObjectName(QStringLiteral("TGoodsStockFrm"));
    setWindowTitle(QStringLiteral("库存状况"));
    topBar()->insertWidget(0, new QLabel(QStringLiteral("当前仓库："), this));
    LabKtype = new QLabel(QStringLiteral("全部仓库      "), this);
    LabKtype->setObjectName(QStringLiteral("LabKtype"));
    LabKtype->setStyleSheet(QStringLiteral("color: blue"));
    topBar()->insertWidget(1, LabKtype);
    LblPath->setText(QStringLiteral("全部商品\\"));
    btnDetail = plat::addButton(this, buttonBar(), "btnDetail", "明细账本&M");
    btnKtype = plat::addButton(this, buttonBar(), "btnKtype", "选择仓库&S");
    btnAllot = plat::addButton(this, buttonBar(), "btnAllot", "库存分布&F");
    btnQuery = plat::addButton(this, buttonBar(), "btnQuery", "查询&Q");
    finishButtons();
    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { ShowDetail(); }));
    connect(btnKtype, &QPushButton::clicked, this, Guarded([this] { ChooseKtype(); }));
    connect(btnAllot, &QPushButton::clicked, this, Guarded([this] { ShowAllot(); }));
    connect(btnQuery, &QPushButton::clicked, this, Guarded([this] { ShowQuery(); }));
}

void TGoodsStockFrm::FormShow()
{
    // Set ahead of the base call, so that a load made there covers the whole stock.
    KtypeId = kAllWarehouses;
    TTreeLevelFrm::FormShow();
}

void TGoodsStockFrm::ChooseKtype()
{
    const auto k = SelectRecord(QStringLiteral("ktype"), QStringLiteral("选择仓库"));
    // Cancelling, or a record without a name, keeps the warehouse as it was.
    if (!k || k->name.isEmpty()) return;
    LabKtype->setText(k->name + Spaces(6));
    // Has to change before LoadLevel, whose query reads it through factWhere; passing CurParId
    // keeps the user on the same tree level.
    KtypeId = k->id;
    LoadLevel(CurParId);
}

void TGoodsStockFrm::ShowAllot()
{
    const int row = CurrentRow();
    // A current row without a goods id opens nothing.
    if (RowTypeId(row).isEmpty()) return;
    TIniPtypeAllotFrm allot(this);
    allot.LabPtypeName->setText(sg->cell(kColName, row) + Spaces(5));
    // The fields are filled before execModal, which returns once the window is closed.
    allot.PtypeId = RowTypeId(row);
    allot.StockMode = QStringLiteral("goodsstock");
    plat::ui::execModal(&allot);
}

void TGoodsStockFrm::ShowDetail()
{
    // The dates are asked for first, and cancelling ends the call.
    const std::optional<QueryCondition> dates = RunDateSelect(this);
    if (!dates) return;
    const int row = CurrentRow();
    StockLedgerRequest req;
    req.beginDate = dates->beginDate;
    req.endDate = dates->endDate;
    req.ktypeId = KtypeId;
    // Not tested as in ShowAllot: an empty id reaches the ledger as an empty goods prefix, which
    // stands for all goods there, and the id of a folder covers its subtree.
    req.ptypeId = RowTypeId(row);
    req.ktypeLabel = LabKtype->text() + Spaces(6);
    req.ptypeLabel = sg->cell(kColName, row) + Spaces(6);
    OpenWindow(kStockLedgerWindow, this, req);
}

void TGoodsStockFrm::ShowQuery()
{
    // Hands over both the prefix that filters and the text that names it, so the two stay
    // together.
    OpenWindow(kOneGoodsSearchWindow, this, OneGoodsSearchRequest{KtypeId, LabKtype->text()});
}

std::vector<std::pair<QString, QString>> TGoodsStockFrm::PrintPairs() const
{
    // The label carries trailing spaces as padding, which are cut for print.
    return {{QStringLiteral("查询仓库"), LabKtype->text().trimmed()}};
}
