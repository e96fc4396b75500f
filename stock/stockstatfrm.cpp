/*
 * Builds the statistics of four stock bill types as a goods-tree list and, for one leaf of it, the
 * underlying journal lines. Both windows are mostly descriptions, made of SQL fragments and column
 * lists, that the base classes run; journalCondition supplies the filter for both, so their
 * figures cover the same rows. The list shares one condition object with its description, and a
 * new condition is written into that object before the level is reloaded. The detail window
 * instead works on a copy taken when it is opened, with the goods code passed separately.
 */
#include "stock/stockstatfrm.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "platform/widgets.h"
#include "query/conditionfrm.h"
#include "stock/goodsdetail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

// Grid columns count from 1 in the order of the description's columns, so 2 is the goods name;
// moving that column means changing this number.
constexpr int kStatColName = 2;

struct StatKind {
    TBillType mode;
    const char* name;
    const char* printKey;
};

const StatKind kKinds[] = {
    {btLossBill, "报损", "QryLoss"},
    {btOverflowBill, "报溢", "QryOver"},
    {btGiveMeBill, "获赠", "QryGiveMe"},
    {btGiveBill, "赠送", "QryGive"},
};

const StatKind* findKind(const QString& mode)
{
    for (const StatKind& k : kKinds)
        if (mode == BillTypeCode(k.mode)) return &k;
    return nullptr;
}

// The journal rows of the mode under the query condition, on the goods
// given; column names carry the alias given.
plat::Sql journalCondition(const QueryCondition& c, const QString& mode, const QString& alias,
                           const QString& ptypeId)
{
    plat::Sql where;
    const std::pair<const char*, QString> prefixes[] = {{"btypeid", c.btypeId},
                                                        {"etypeid", c.etypeId},
                                                        {"etypeid2", c.etype2Id},
                                                        {"ktypeid", c.ktypeId},
                                                        {"ptypeid", ptypeId}};
    // An empty code adds no condition; a filled one takes in its whole subtree. The alias brings
    // its own dot: "g." gives g.ktypeid, while an empty alias leaves the bare column name.
    for (const auto& [column, code] : prefixes)
        if (!code.isEmpty()) where.andWhere(plat::Sql::subtree(alias + QLatin1String(column), code));
    where.andWhere(plat::Sql(alias + QStringLiteral("billtype=?"), {mode}));
    where.andWhere(
        AppDb().rangeCondition(QStringLiteral("inout"), alias + QStringLiteral("billdate"), c.beginDate, c.endDate));
    return where;
}

// Signed sums per subtree; the list shows their absolute values, so both
// directions read positive and a red bill cancels the bill it reverses.
TreeLevelDesc statDescription(const QString& mode, const std::shared_ptr<const QueryCondition>& cond)
{
    const QString kind = StockStatKindName(mode);
    const StatKind* k = findKind(mode);
    TreeLevelDesc d;
    d.treeTable = u8("b_ptype");
    d.kindLetter = u8("p");
    d.treeFields = {u8("usercode"), u8("fullname"), u8("standard"), u8("unit1"), u8("type"), u8("area")};
    d.factFrom = QStringLiteral("inout");
    d.factKey = u8("ptypeid");
    // The lambda holds the shared pointer, not a copy of the condition, so each run filters by
    // what QueryCondition last stored there. Giving the window a new object instead would leave
    // this query on the old condition.
    d.factWhere = [mode, cond] { return journalCondition(*cond, mode, QString(), cond->ptypeId); };
    d.figures = {{u8("sqty"), u8("decsum(qty)")}, {u8("stotal"), u8("decsum(total)")}};
    // With journal lines of -5 and +2 pieces costing -20 and +8, sqty is -3 and stotal -12: the
    // row shows quantity 3, price 4 and amount 12. Taking abs of each line before summing would
    // show 7 pieces. The price comes from the signed sums, and a null result becomes 0.
    d.derived = {{u8("qty"), u8("abs(coalesce(s.sqty,0))")},
                 {u8("price"), u8("coalesce(decrate(s.stotal, s.sqty),0)")},
                 {u8("total"), u8("abs(coalesce(s.stotal,0))")}};
    d.sortItems = {u8("显示所有"), u8("显示数量不为0的行"), u8("显示数量为0的行")};
    d.leafItems = {TreeLeaves::WithFacts, TreeLeaves::WithoutFacts};
    // Double-click and "下层&O" open a folder or the leaf's detail; Enter
    // does nothing; Esc closes at any level.
    d.enterKey = TreeOpen::Nothing;
    d.downButton = TreeOpen::Row;
    d.escKey = TreeEsc::Close;
    d.columns = {{u8("商品编号"), u8("usercode")}, {u8("商品名称"), u8("fullname")}, {u8("规格"), u8("standard")},
                 {u8("单位"), u8("unit1")},        {u8("型号"), u8("type")},         {u8("生产厂家"), u8("area")},
                 {kind + u8("数量"), u8("qty"), 80, TreeFormat::Number},
                 {u8("单价"), u8("price"), 80, TreeFormat::Price},
                 {kind + u8("金额"), u8("total"), 80, TreeFormat::Amount}};
    while (d.columns.size() < 12)
        d.columns.push_back({QString(), QString(), 0});
    d.statusTexts = {u8("合计"), u8("数量合计"), u8("金额合计")};
    // 7 and 9 are the grid numbers of the quantity and amount columns, counted from 1, and must
    // follow any change to the column list above.
    d.statusTotals = {{u8("数量合计："), 7}, {u8("金额合计："), 9}};
    d.widthKey = u8("querystockstat");
    d.printKey = k ? u8(k->printKey) : QString();
    d.hasPath = false;
    return d;
}

// The lambdas copy the condition and the goods code, so later changes to the caller's objects
// don't reach them. The goods name is taken from the condition, where Detail has put that of the
// chosen row; one fixed text serves the whole goods column since the lines belong to that item.
BillRowListDesc detailDescription(const QString& mode, const QueryCondition& cond, const QString& ptypeId)
{
    const QString ptypeName = cond.ptypeName;
    BillRowListDesc d;
    d.select = [] {
        // Although inout is left joined, the filter on g.billtype drops bills without a journal
        // line, so a bill appears once per matching line.
        return plat::Sql(QStringLiteral(
            "select i.billid, i.billdate, i.billcode, g.billtype, i.summary, k.fullname as kname, "
            "b.fullname as bname, e.fullname as ename, e2.fullname as ename2, g.qty, g.costprice, g.costtotal, "
            "i.redword from billindex i left join inout g on g.billid=i.billid "
            "left join b_ktype k on k.typeid=i.ktypeid left join b_btype b on b.typeid=i.btypeid "
            "left join b_employee e on e.typeid=i.etypeid left join b_employee e2 on e2.typeid=i.etypeid2"));
    };
    d.where = [mode, cond, ptypeId] { return journalCondition(cond, mode, QStringLiteral("g."), ptypeId); };
    d.dates = [cond] { return std::pair(cond.beginDate, cond.endDate); };
    d.orderBy = QStringLiteral("order by i.billid, g.rowid");
    d.columns = {
        {"单据日期", "billdate", -1, ListFormat::Date},
        {"单据编号", "billcode"},
        {"单据类型", "billtype", -1, ListFormat::BillType},
        {"单据摘要", "summary"},
        {"商品名称", [ptypeName](const plat::Row&) { return ptypeName; }},
        {"仓库名称", "kname"},
        {"客户名称", "bname"},
        {"经手人", "ename"},
        {"", "ename2"}, // Etype2Caption
        {"数量", [](const plat::Row& r) { return AbsAmount(r, "qty"); }},
        {"单价", "costprice", -1, ListFormat::Price},
        {"金额", [](const plat::Row& r) { return AbsAmount(r, "costtotal"); }},
        {"", "", 0},
        {"", "", 0},
        {"", "", 0},
        {"billid", "billid", 0},
    };
    SetGoodsDetailFrame(d);
    d.enterOpens = true;
    d.widthKey = u8("querystockstatdetail");
    d.printKey = u8("QryStockStatDetail");
    return d;
}

} // namespace

QString StockStatKindName(const QString& mode)
{
    const StatKind* k = findKind(mode);
    return k ? u8(k->name) : QString();
}

// ---------------------------------------------------------------- list

TQueryStockStatFrm::TQueryStockStatFrm(QWidget* parent, const QString& mode, const ::QueryCondition& cond)
    : TQueryStockStatFrm(parent, mode, std::make_shared<::QueryCondition>(cond))
{
}

// The base class is built first and its description copies the shared pointer; only afterwards is
// the argument moved into cond_, so both end up owning the same condition.
TQueryStockStatFrm::TQueryStockStatFrm(QWidget* parent, const QString& mode, std::shared_ptr<::QueryCondition> cond)
    : TTreeLevelFrm(parent, statDescription(mode, cond)), Mode(mode), KindName(StockStatKindName(mode)),
      cond_(std::move(cond))
{
    setObjectName(QStringLiteral("TQueryStockStatFrm"));
    setWindowTitle(KindName + u8("单统计"));
    int at = 0;
    // Inserts from the left at a running position, ahead of whatever the top bar already holds. An
    // empty caption adds only the value label: LabEtype2 has its caption in LblEtype2, whose text
    // LevelLoaded sets from the main window's state.
    auto pair = [&](const QString& caption, QLabel*& value, const char* name) {
        if (!caption.isEmpty()) topBar()->insertWidget(at++, new QLabel(caption, this));
        value = NewFilterLabel(this, name);
        topBar()->insertWidget(at++, value);
    };
    pair(u8("仓        库： "), LabKtype, "LabKtype");
    pair(u8("往来单位： "), LabBtype, "LabBtype");
    pair(u8("经手人： "), LabEtype, "LabEtype");
    LblEtype2 = new QLabel(this);
    LblEtype2->setObjectName(QStringLiteral("LblEtype2"));
    topBar()->insertWidget(at++, LblEtype2);
    pair(QString(), LabEtype2, "LabEtype2");
    btnQueryCondition = plat::addButton(this, buttonBar(), "btnQueryCondition", "查询条件&S");
    btnDetail = plat::addButton(this, buttonBar(), "btnDetail", "明细账本&M");
    finishButtons();
    connect(btnQueryCondition, &QPushButton::clicked, this, Guarded([this] { QueryCondition(); }));
    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { Detail(); }));
    for (int c = 1; c < Desc().bookColumn(); ++c)
        sg->setColAlignment(c, (c >= 7 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// Rewrites the labels from the shared condition, which is how a changed condition reaches them:
// QueryCondition only replaces the values and reloads the level.
void TQueryStockStatFrm::LevelLoaded()
{
    const QString four = Spaces(4);
    LabBtype->setText(cond_->btypeName + four);
    LabKtype->setText(cond_->ktypeName + four);
    LabEtype->setText(cond_->etypeName + four);
    LabEtype2->setText(cond_->etype2Name + four);
    LblEtype2->setText(MainFrm->Etype2Caption + u8("：    "));
}

std::vector<std::pair<QString, QString>> TQueryStockStatFrm::PrintPairs() const
{
    return {{u8("仓库"), FilterLabelText(LabKtype)},
            {u8("往来单位"), FilterLabelText(LabBtype)},
            {u8("经手人"), FilterLabelText(LabEtype)},
            {MainFrm->Etype2Caption, FilterLabelText(LabEtype2)},
            {u8("查询时间"), u8("从") + cond_->beginDate + u8(" 至 ") + cond_->endDate}};
}

void TQueryStockStatFrm::QueryCondition()
{
    const std::optional<::QueryCondition> c = RunStockStatCondition(this);
    if (!c) return;
    *cond_ = *c;
    // The level is kept: the new condition applies to the folder now shown rather than to the
    // root.
    LoadLevel(CurParId);
}

void TQueryStockStatFrm::Detail()
{
    const int row = CurrentRow();
    // Row 0 is the heading, and a row with children is a folder; neither has a detail.
    if (row < 1 || RowSonSum(row) != QLatin1String("0")) return;
    // The goods item is the detail's alone; its name goes with the condition.
    ::QueryCondition c = *cond_;
    c.ptypeName = sg->cell(kStatColName, row) + Spaces(4);
    // The goods code goes in beside the condition, and journalCondition filters by that argument,
    // not by c.ptypeId.
    TQueryStockStatDetailFrm f(this, Mode, KindName, c, RowTypeId(row));
    // Loading before the modal run means that a failed load returns here without an empty window
    // being shown.
    if (!RunGuarded([&] { f.FormShow(); })) return;
    f.sg->setFocus();
    plat::ui::execModal(&f);
}

// ---------------------------------------------------------------- detail

TQueryStockStatDetailFrm::TQueryStockStatDetailFrm(QWidget* parent, const QString& mode, const QString& kindName,
                                                   const QueryCondition& cond, const QString& ptypeId)
    : TBillRowListFrm(parent, detailDescription(mode, cond, ptypeId)), Mode(mode), KindName(kindName),
      Condition(cond), PtypeId(ptypeId), PtypeName(cond.ptypeName)
{
    setObjectName(QStringLiteral("TQueryStockStatDetailFrm"));
    LblSearchType = label("LblSearchType");
    LblSearchname = label("LblSearchname");
}

bool TQueryStockStatDetailFrm::Opening()
{
    // Column 9 is the second employee, left without a heading in the description because its
    // caption comes from the main window's state.
    sg->setCell(9, 0, MainFrm->Etype2Caption);
    LblSearchname->setText(PtypeName);
    setWindowTitle(KindName + u8("单明细账本"));
    return true;
}

std::vector<std::pair<QString, QString>> TQueryStockStatDetailFrm::PrintPairs() const
{
    return {{u8("标题"), windowTitle()},
            {u8("查询时间"), LabDate->text().trimmed()},
            {LblSearchType->text(), LblSearchname->text().trimmed()}};
}

// ---------------------------------------------------------------- openers

std::optional<QueryCondition> RunStockStatCondition(QWidget* parent)
{
    TQueryConditionFrm dlg(parent);
    dlg.DisableRow(ConditionRow::Goods);
    return RunQueryCondition(dlg);
}

void ShowStockStat(QWidget* parent, const QString& mode, const QueryCondition& cond)
{
    TQueryStockStatFrm f(parent, mode, cond);
    plat::ui::execModal(&f);
}
