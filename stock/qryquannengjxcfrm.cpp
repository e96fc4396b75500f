#include "stock/qryquannengjxcfrm.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/gridfit.h"
#include "platform/stringgrid.h"
#include "platform/utf8.h"
#include "platform/widgets.h"
#include "query/conditionfrm.h"
#include "query/warehouse.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Figure columns 4 to 39: pairs of quantity and amount.
constexpr int kFirstFigure = 4;
constexpr int kLastFigure = 39;

// A movement kind: its bill type, the sign its journal rows must have
// ("" any) and the figures' name stem. Inflows count a row as it stands,
// outflows negated; kinds are numbered 1 to 14 in this order.
struct Kind {
    const char* title;
    const char* stem;
    TBillType type;
    const char* sign;
};

const Kind kInflows[] = {
    {"进货", "buy", btBuyBill, ""},
    {"销售退货", "saleback", btSalebackBill, ""},
    {"报溢", "overflow", btOverflowBill, ""},
    {"同价调入", "samemove_in", btMoveSameBill, ">0"},
    {"变价调入", "diffmove_in", btMoveDiffBill, ">0"},
    {"获赠", "giveme", btGiveMeBill, ""},
    {"拆装入库", "produce_in", btProduceBill, ">0"},
};
const Kind kOutflows[] = {
    {"销售", "sale", btSaleBill, ""},
    {"进货退货", "buyback", btBuybackBill, ""},
    {"报损", "loss", btLossBill, ""},
    {"同价调出", "samemove_out", btMoveSameBill, "<0"},
    {"变价调出", "diffmove_out", btMoveDiffBill, "<0"},
    {"赠送", "give", btGiveBill, ""},
    {"拆装出库", "produce_out", btProduceBill, "<0"},
};
// Cost adjustments move amounts only; they are no kind of their own but
// count in the inflow sum's amount (a lowering one negative).
constexpr int kAdjustKind = 15;

// The kind of a group of journal rows of one bill type (billtype) and one
// sign of their quantities (sgn: 1, -1, 0, or NULL for none): 1 to 14,
// kAdjustKind, or 0 for none.
plat::Sql kindOfGroup()
{
    plat::Sql k(QStringLiteral("case"));
    int n = 0;
    for (const auto* kinds : {kInflows, kOutflows})
        for (int i = 0; i < 7; ++i) {
            const Kind& kind = kinds[i];
            k.append(QStringLiteral(" when billtype=?%1 then %2")
                         .arg(*kind.sign ? QStringLiteral(" and sgn") + QLatin1String(kind.sign) : QString())
                         .arg(++n),
                     {BillTypeCode(kind.type)});
        }
    k.append(QStringLiteral(" when billtype=? then %1 else 0 end").arg(kAdjustKind), {BillTypeCode(btAdPriceBill)});
    return k;
}

// A figure over the journal sums of one kind (or a range of kinds) in the period.
QString periodSum(const QString& kinds, bool out, const char* field)
{
    return QStringLiteral("decsum(case when %1 and p=1 then %2%3 else 0 end)")
        .arg(kinds, out ? QStringLiteral("-") : QString(), QLatin1String(field));
}

// The pair titles of header row 0 from column 4 on.
QStringList pairTitles()
{
    QStringList t = {u8("此前库存")};
    for (const Kind& k : kInflows)
        t << u8(k.title);
    t << u8("入库合计");
    for (const Kind& k : kOutflows)
        t << u8(k.title);
    t << u8("出库合计") << u8("期末库存");
    return t;
}

TreeLevelDesc description(const std::shared_ptr<const QueryCondition>& cond)
{
    TreeLevelDesc d;
    d.treeTable = u8("b_ptype");
    d.kindLetter = u8("p");
    d.treeFields = {u8("usercode"), u8("fullname"), u8("standard")};
    // The journal rows from the begin date on, of bills neither reversed
    // nor red, summed per kind and per "in the period" (p) first.
    d.factFrom = u8("inout i join billindex b on b.billid=i.billid");
    d.factKey = u8("ptypeid");
    d.factWhere = [cond] {
        plat::Sql w(QStringLiteral("b.redword=0"));
        w.andWhere(
            AppDb().rangeCondition(QStringLiteral("inout"), QStringLiteral("i.billdate"), cond->beginDate, QVariant()));
        w.andWhere(WarehouseFilter(u"i.ktypeid", cond->ktypeId.isEmpty() ? kAllWarehouses : cond->ktypeId));
        return w;
    };
    // The rows are grouped by bill type and sign, their kind told per group.
    d.factGroups = {{u8("billtype"), [] { return plat::Sql(QStringLiteral("i.billtype")); }},
                    {u8("sgn"), [] { return plat::Sql(QStringLiteral("(i.qty>0)-(i.qty<0)")); }},
                    {u8("p"), [cond] {
                         return plat::Sql(QStringLiteral("case when i.billdate<=? then 1 else 0 end"),
                                          {cond->endDate});
                     }}};
    d.factSums = {{u8("qty"), u8("i.qty")}, {u8("c"), u8("i.costtotal")}};
    d.groupValues = {{u8("kind"), [] { return kindOfGroup(); }}};
    // The current stock of the warehouses.
    TreeLevelDesc::Source stock;
    stock.from = u8("goodsstocks");
    stock.key = u8("ptypeid");
    stock.where = [cond] {
        return WarehouseFilter(u"ktypeid", cond->ktypeId.isEmpty() ? kAllWarehouses : cond->ktypeId);
    };
    stock.sums = {{u8("qty"), u8("qty")}, {u8("total"), u8("total")}};
    stock.figures = {{u8("qty"), u8("decsum(qty)")}, {u8("total"), u8("decsum(total)")}};
    d.moreFacts = {stock};

    auto figure = [](const QString& title, const QString& field) {
        return TreeColumn{title, field, 60, TreeFormat::Amount, false, title == u8("金额")};
    };
    d.columns = {{u8("编号"), u8("usercode"), 80}, {u8("名称"), u8("fullname"), 100}, {u8("规格"), u8("standard"), 60}};
    // Stock before the period: today's stock less every journal row from
    // the begin date on, cost adjustments included; at the end date: less
    // those after it.
    d.figures = {{u8("mqty"), u8("decsum(qty)")},
                 {u8("mtotal"), u8("decsum(c)")},
                 {u8("aqty"), u8("decsum(case when p=0 then qty else 0 end)")},
                 {u8("atotal"), u8("decsum(case when p=0 then c else 0 end)")}};
    d.derived = {{u8("beforeqty"), u8("coalesce(s1.qty,0)-coalesce(s.mqty,0)")},
                 {u8("beforetotal"), u8("coalesce(s1.total,0)-coalesce(s.mtotal,0)")}};
    d.columns.push_back(figure(u8("数量"), u8("beforeqty")));
    d.columns.push_back(figure(u8("金额"), u8("beforetotal")));
    int n = 0;
    auto kinds = [&](const Kind* list, bool out, const char* sum) {
        for (int i = 0; i < 7; ++i) {
            const QString stem = u8(list[i].stem);
            const QString kind = QStringLiteral("kind=%1").arg(++n);
            d.figures.push_back({stem + u8("qty"), periodSum(kind, out, "qty")});
            d.figures.push_back({stem + u8("total"), periodSum(kind, out, "c")});
            d.columns.push_back(figure(u8("数量"), stem + u8("qty")));
            d.columns.push_back(figure(u8("金额"), stem + u8("total")));
        }
        const QString range = QStringLiteral("kind between %1 and %2").arg(n - 6).arg(n);
        // The period's cost adjustments are in the inflow amount, so that
        // every row reconciles.
        const QString amounts = out ? range : QStringLiteral("(%1 or kind=%2)").arg(range).arg(kAdjustKind);
        d.figures.push_back({u8(sum) + u8("qty"), periodSum(range, out, "qty")});
        d.figures.push_back({u8(sum) + u8("total"), periodSum(amounts, out, "c")});
        d.columns.push_back(figure(u8("数量"), u8(sum) + u8("qty")));
        d.columns.push_back(figure(u8("金额"), u8(sum) + u8("total")));
    };
    kinds(kInflows, false, "sumin");
    kinds(kOutflows, true, "sumout");
    // Stock at the end date.
    d.derived.push_back({u8("endqty"), u8("coalesce(s1.qty,0)-coalesce(s.aqty,0)")});
    d.derived.push_back({u8("endtotal"), u8("coalesce(s1.total,0)-coalesce(s.atotal,0)")});
    d.columns.push_back(figure(u8("数量"), u8("endqty")));
    d.columns.push_back(figure(u8("金额"), u8("endtotal")));

    d.bookFields = {u8("parid"), u8("typeid"), u8("sonsum"), u8("soncount")};
    d.headerRows = 2;
    d.folderBySoncount = true;
    for (int c = kFirstFigure; c <= kLastFigure; ++c)
        d.totalRowColumns.push_back(c);
    d.totalFormat = TreeFormat::Amount;
    d.totalOnEmpty = true;
    // Enter and "下层&O" open a folder, a leaf nothing; Esc closes; going up
    // reads the last data row, and a parent that is gone closes the window.
    d.enterKey = TreeOpen::Folder;
    d.downButton = TreeOpen::Folder;
    d.escKey = TreeEsc::Close;
    d.upFromLastRow = true;
    d.upMissingCloses = true;
    d.widthKey = u8("QryQuanNengJXC");
    d.printKey = u8("QryQuanNeng");
    d.hasPath = false;
    return d;
}

} // namespace

TQryQuanNengJXCFrm::TQryQuanNengJXCFrm(QWidget* parent, const QueryCondition& cond)
    : TQryQuanNengJXCFrm(parent, std::make_shared<QueryCondition>(cond))
{
}

TQryQuanNengJXCFrm::TQryQuanNengJXCFrm(QWidget* parent, std::shared_ptr<QueryCondition> cond)
    : TTreeLevelFrm(parent, description(cond)), cond_(std::move(cond))
{
    setObjectName(QStringLiteral("TQryQuanNengJXCFrm"));
    setWindowTitle(u8("全能进销存变动表"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    topBar()->insertWidget(0, new QLabel(u8("当前仓库："), this));
    LabKtype = NewFilterLabel(this, "LabKtype");
    topBar()->insertWidget(1, LabKtype);
    topBar()->insertWidget(2, new QLabel(u8("查询时间：     "), this));
    LblSearchDate = NewFilterLabel(this, "LblSearchDate");
    topBar()->insertWidget(3, LblSearchDate);
    ChbHideCol = new QCheckBox(u8("不显示为零的列"), this);
    ChbHideCol->setObjectName(QStringLiteral("ChbHideCol"));
    ChbHideCol->setChecked(true);
    topBar()->addWidget(ChbHideCol);
    btnSelKtype = plat::addButton(this, buttonBar(), "btnSelKtype", "选择条件&S");
    finishButtons();
    connect(btnSelKtype, &QPushButton::clicked, this, Guarded([this] { SelectCondition(); }));
    connect(ChbHideCol, &QCheckBox::clicked, this, [this] { HideEmptyColumns(); });

    // Bands of the stock before, the two sums and the stock at the end.
    const std::pair<int, QColor> bands[] = {{4, QColor(0xDC, 0xF1, 0xDE)},  {5, QColor(0xDC, 0xF1, 0xDE)},
                                            {20, QColor(0xF4, 0xE1, 0xE9)}, {21, QColor(0xF4, 0xE1, 0xE9)},
                                            {36, QColor(0xDD, 0xC2, 0xF8)}, {37, QColor(0xDD, 0xC2, 0xF8)},
                                            {38, QColor(0xFB, 0xEA, 0xCC)}, {39, QColor(0xFB, 0xEA, 0xCC)}};
    for (const auto& [col, colour] : bands)
        sg->setColColor(col, colour);
    resize(1200, 600);
}

void TQryQuanNengJXCFrm::FormShow()
{
    // Header row 0: the group titles, each written over every column of its
    // group (printing joins them with row 1's).
    for (int c = 1; c <= 3; ++c)
        sg->setCell(c, 0, u8("商品信息"));
    sg->mergeHeader(1, 3);
    const QStringList pairs = pairTitles();
    for (int i = 0; i < pairs.size(); ++i) {
        const int c = kFirstFigure + 2 * i;
        sg->setCell(c, 0, pairs[i]);
        sg->setCell(c + 1, 0, pairs[i]);
        sg->mergeHeader(c, 2);
    }
    TTreeLevelFrm::FormShow();
}

void TQryQuanNengJXCFrm::LevelLoaded()
{
    LabKtype->setText(cond_->ktypeName + Spaces(5));
    LblSearchDate->setText(cond_->beginDate + u8("  至   ") + cond_->endDate + Spaces(10));
    HideEmptyColumns();
}

void TQryQuanNengJXCFrm::HideEmptyColumns()
{
    const int first = FirstRow();
    const int last = sg->rowCount() - 1; // the total row
    for (int c = kFirstFigure; c <= kLastFigure; ++c)
        if (sg->colWidth(c) == 0) sg->setColWidth(c, plat::columnTextWidth(sg, c, first - 1, last) + 20);
    if (!ChbHideCol->isChecked()) return;
    for (int c = kFirstFigure; c <= kLastFigure; ++c) {
        bool empty = true;
        for (int r = first; r <= last && empty; ++r) {
            const QString t = sg->cell(c, r);
            empty = t.isEmpty() || t == QLatin1String("0");
        }
        if (empty) sg->setColWidth(c, 0);
    }
}

void TQryQuanNengJXCFrm::SelectCondition()
{
    const std::optional<QueryCondition> c = RunQuanNengCondition(this);
    if (!c) return;
    *cond_ = *c;
    LoadLevel(CurParId);
}

std::vector<std::pair<QString, QString>> TQryQuanNengJXCFrm::PrintPairs() const
{
    return {{u8("查询仓库"), LabKtype->text().trimmed()}, {u8("查询时间"), LblSearchDate->text().trimmed()}};
}

std::optional<QueryCondition> RunQuanNengCondition(QWidget* parent)
{
    TJXCQueryConditionFrm dlg(parent);
    return RunQueryCondition(dlg);
}
