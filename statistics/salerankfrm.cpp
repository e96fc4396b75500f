/*
 * Implements the sales rankings by goods, partner, warehouse, employee and second employee in one
 * window class. The tree selects the fact key, the columns, the filter labels and the condition
 * row to hide, while the base class loads the levels from a descriptor. That descriptor reads
 * Condition through a lambda at load time, so a new condition is stored before reloading. After a
 * load, LevelLoaded completes the total row, and Detail passes a leaf row with the current
 * condition to the detail list.
 */
#include "statistics/salerankfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "platform/stringgrid.h"
#include "platform/utf8.h"
#include "platform/widgets.h"
#include "query/conditionfrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Grid positions counted from 1 in the order built by columns(): six descriptive columns, then
// quantity 7, average price 8, amount 9, average cost 10, cost 11, profit 12 and rate 13. They
// hold for every tree because short trees are padded.
constexpr int kRankColName = 2;
constexpr int kColTotal = 9;
constexpr int kColProfit = 12;
constexpr int kColRate = 13;

// What differs per tree, apart from the columns. factKey is the inout column that the tree's codes
// are matched with, and detailMode must be one of the modes the detail list knows.
struct TreeInfo {
    const char* table;
    const char* kind;
    const char* factKey;
    const char* caption;
    const char* widthKey;
    const char* printKey;
    const char* detailMode;
};

// Indexed by the enum's value, so the rows must stand in the enum's order. The names in the
// constructor and the hidden rows in RunSaleRankCondition use the same index: a new tree needs an
// entry at the same position in all three. The two employee rows share table and width key and
// differ in the fact key.
const TreeInfo& info(SaleRankTree t)
{
    static const TreeInfo infos[] = {
        {"b_ptype", "p", "ptypeid", "商品销售排行榜", "qryptypesalestat", "QryPtypeSaleStat", "ptypesale"},
        {"b_btype", "b", "btypeid", "客户销售排行榜", "qrybtypesalestat", "QryBtypeSaleStat", "btypesale"},
        {"b_ktype", "k", "ktypeid", "仓库销售排行榜", "qryktypesalestat", "QryKtypeSaleStat", "ktypesale"},
        {"b_employee", "e", "etypeid", "职员销售排行榜", "qryetypesalestat", "QryEtypeSaleStat", "etypesale"},
        {"b_employee", "e", "etypeid2", "销售排行榜", "qryetypesalestat", "QryEtype2SaleStat", "etypesale2"},
    };
    return infos[int(t)];
}

// The prefix of a tree code: every code when empty.
void rankPrefix(plat::Sql& where, QStringView column, const QString& code)
{
    // Without a code no test is added at all, so facts with a null in that column still count.
    if (!code.isEmpty()) where.andWhere(plat::Sql::subtree(column, code));
}

// Builds exactly 19 columns for each tree: up to six descriptive ones, seven figures and blank
// fillers. The fields named before the figures must also be in treeFields(), which lists what is
// read from the tree table.
std::vector<TreeColumn> columns(SaleRankTree t)
{
    std::vector<TreeColumn> c;
    auto add = [&c](const char* title, const char* field, TreeFormat f = TreeFormat::Text, bool cost = false,
                    bool money = false) {
        c.push_back({u8(title), u8(field), 80, f, cost, money});
    };
    switch (t) {
    case SaleRankTree::Goods:
        add("商品编号", "usercode");
        add("商品名称", "fullname");
        add("规格", "standard");
        add("单位", "unit1");
        add("型号", "type");
        add("生产厂家", "area");
        break;
    case SaleRankTree::Partner:
        add("单位编号", "usercode");
        add("单位名称", "fullname");
        add("单位电话", "tel1");
        break;
    case SaleRankTree::Warehouse:
        add("仓库编号", "usercode");
        add("仓库名称", "fullname");
        break;
    default:
        add("职员编号", "usercode");
        add("职员名称", "fullname");
        break;
    }
    // Padding to six keeps the figures in place: a warehouse has two descriptive columns and gets
    // four blanks, so the quantity is still the seventh.
    while (c.size() < 6)
        add("", "");
    add("销售数量", "qty", TreeFormat::Amount);
    add("销售均价", "price", TreeFormat::Price);
    add("销售金额", "total", TreeFormat::Amount, false, true);
    // The first flag marks the cost figures. Profit and rate carry it too, since the cost could be
    // worked out from them.
    add("成本均价", "costprice", TreeFormat::Price, true);
    add("成本金额", "costtotal", TreeFormat::Amount, true, true);
    add("利润", "lr", TreeFormat::Amount, true, true);
    add("利润率", "lrl", TreeFormat::Amount, true);
    // Six descriptive columns and seven figures make 13, so six blanks follow.
    while (c.size() < 19)
        add("", "");
    return c;
}

QStringList treeFields(SaleRankTree t)
{
    switch (t) {
    case SaleRankTree::Goods:
        return {u8("usercode"), u8("fullname"), u8("standard"), u8("unit1"), u8("type"), u8("area")};
    case SaleRankTree::Partner:
        return {u8("usercode"), u8("fullname"), u8("tel1")};
    default:
        return {u8("usercode"), u8("fullname")};
    }
}

// Called while the base class is being constructed, when self->Condition does not exist yet. Only
// the pointer may be kept here; the condition is read when factWhere is called.
TreeLevelDesc description(const TSaleRankFrm* self, SaleRankTree t)
{
    const TreeInfo& in = info(t);
    TreeLevelDesc d;
    d.treeTable = u8(in.table);
    d.kindLetter = u8(in.kind);
    d.treeFields = treeFields(t);
    d.factFrom = QStringLiteral("inout");
    d.factKey = u8(in.factKey);
    d.factWhere = [self] { return SaleQueryCondition(self->Condition); };
    // Sales leave the warehouse: the sums are negated.
    d.figures = {{QStringLiteral("qty"), QStringLiteral("-decsum(qty)")},
                 {QStringLiteral("total"), QStringLiteral("-decsum(total)")},
                 {QStringLiteral("costtotal"), QStringLiteral("-decsum(costtotal)")}};
    // Averages and rates are computed from the sums, not averaged over lines: one piece at 10 and
    // three at 30 give 100/4=25, not 20. With an amount of 100 and a cost of 60 the profit is 40
    // and the rate 0.4. The case and coalesce tests yield 0 for codes without facts and for zero
    // divisors.
    d.derived = {
        {QStringLiteral("price"), QStringLiteral("case when coalesce(s.qty,0)=0 then 0 else s.total/s.qty end")},
        {QStringLiteral("costprice"),
         QStringLiteral("case when coalesce(s.qty,0)=0 then 0 else s.costtotal/s.qty end")},
        {QStringLiteral("lr"), QStringLiteral("coalesce(s.total-s.costtotal,0)")},
        {QStringLiteral("lrl"),
         QStringLiteral("case when coalesce(s.total,0)=0 then 0 else (s.total-s.costtotal)/s.total end")},
    };
    // The first item has no entry in leafItems, so the entries there begin with the second item.
    d.sortItems = {QStringLiteral("显示所有"), QStringLiteral("显示不等于0"), QStringLiteral("显示等于0")};
    // Item 1: the leaves with facts under the condition; item 2: those
    // without any.
    d.leafItems = {TreeLeaves::WithFacts, TreeLeaves::WithoutFacts};
    // Enter and "下层&O" act as a double-click; Esc closes.
    d.enterKey = TreeOpen::Row;
    d.downButton = TreeOpen::Row;
    d.escKey = TreeEsc::Close;
    d.columns = columns(t);
    // Quantity, amount, cost and profit can be added up. The averages cannot, and the rate in the
    // total row is filled in by LevelLoaded.
    d.totalRowColumns = {7, 9, 11, 12};
    d.widthKey = u8(in.widthKey);
    d.printKey = u8(in.printKey);
    d.hasPath = false;
    return d;
}

} // namespace

// The column names carry no table prefix, so the condition suits a statement in which inout is the
// only table having them. Empty codes add nothing, the date range is added in every case, and
// withBillTypes=false leaves the bill types out.
plat::Sql SaleQueryCondition(const QueryCondition& c, bool withBillTypes)
{
    plat::Sql where;
    rankPrefix(where, u"btypeid", c.btypeId);
    rankPrefix(where, u"etypeid", c.etypeId);
    rankPrefix(where, u"etypeid2", c.etype2Id);
    rankPrefix(where, u"ktypeid", c.ktypeId);
    rankPrefix(where, u"ptypeid", c.ptypeId);
    if (withBillTypes && !c.billTypes.isEmpty()) where.andWhere(c.billTypes);
    where.andWhere(AppDb().rangeCondition(QStringLiteral("inout"), QStringLiteral("billdate"), c.beginDate, c.endDate));
    return where;
}

// Builds the label bar for the tree, then the buttons. The window's own dimension gets no label,
// so setLabels has to test the pointers before using them.
TSaleRankFrm::TSaleRankFrm(QWidget* parent, SaleRankTree tree, const ::QueryCondition& cond)
    : TTreeLevelFrm(parent, description(this, tree)), Condition(cond), tree_(tree)
{
    static const char* const names[] = {"TQryPtypeSaleStatFrm", "TQryBtypeSaleStatFrm", "TQryKtypeSaleStatFrm",
                                        "TQryEtypeSaleStatFrm", "TQryEtype2SaleStatFrm"};
    setObjectName(QString::fromLatin1(names[int(tree)]));
    setWindowTitle(u8(info(tree).caption));
    // The condition labels: every condition but the window's own tree.
    int at = 0;
    // The counter puts the widgets at the start of the bar in call order: the first caption and
    // value take places 0 and 1, the next pair 2 and 3. The value label is stored in the member
    // passed by reference.
    auto pair = [&](const QString& caption, QLabel*& value, const char* name) {
        topBar()->insertWidget(at++, new QLabel(caption, this));
        value = NewFilterLabel(this, name);
        topBar()->insertWidget(at++, value);
    };
    // Unlike in pair, the caption label is kept in a member too, because setLabels replaces its
    // text with the configured caption.
    auto etype2 = [&] {
        LblEtype2 = new QLabel(QStringLiteral("经手人二："), this);
        LblEtype2->setObjectName(QStringLiteral("LblEtype2"));
        topBar()->insertWidget(at++, LblEtype2);
        LabEtype2 = NewFilterLabel(this, "LabEtype2");
        topBar()->insertWidget(at++, LabEtype2);
    };
    switch (tree) {
    case SaleRankTree::Goods:
        pair(QStringLiteral("仓        库："), LabKtype, "LabKtype");
        pair(QStringLiteral("往来单位："), LabBtype, "LabBtype");
        pair(QStringLiteral("经手人："), LabEtype, "LabEtype");
        etype2();
        break;
    case SaleRankTree::Partner:
        pair(QStringLiteral("仓        库："), LabKtype, "LabKtype");
        pair(QStringLiteral("商    品："), LabPtype, "LabPtype");
        pair(QStringLiteral("经手人："), LabEtype, "LabEtype");
        etype2();
        break;
    case SaleRankTree::Warehouse:
        pair(QStringLiteral("商        品："), LabPtype, "LabPtype");
        pair(QStringLiteral("往来单位："), LabBtype, "LabBtype");
        pair(QStringLiteral("经手人："), LabEtype, "LabEtype");
        etype2();
        break;
    case SaleRankTree::Employee:
        pair(QStringLiteral("仓        库："), LabKtype, "LabKtype");
        pair(QStringLiteral("往来单位："), LabBtype, "LabBtype");
        pair(QStringLiteral("商    品："), LabPtype, "Labptype");
        etype2();
        break;
    case SaleRankTree::Employee2:
        pair(QStringLiteral("仓        库："), LabKtype, "LabKtype");
        pair(QStringLiteral("往来单位："), LabBtype, "LabBtype");
        pair(QStringLiteral("经手人："), LabEtype, "LabEtype");
        pair(QStringLiteral("商    品："), LabPtype, "Labptype");
        break;
    }
    btnQueryCondition = plat::addButton(this, buttonBar(), "btnQueryCondition", "查询条件&S");
    btnDetail = plat::addButton(this, buttonBar(), "btnDetail", "明细账本&M");
    finishButtons();
    connect(btnQueryCondition, &QPushButton::clicked, this, Guarded([this] { QueryCondition(); }));
    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { Detail(); }));
    // Figures right-aligned from the average price on (the second-employee
    // ranking: the price and the amount only).
    for (int c = 1; c < Desc().bookColumn(); ++c) {
        const bool right = tree == SaleRankTree::Employee2 ? (c == 8 || c == 9) : c >= 8;
        sg->setColAlignment(c, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

// Copies the names from Condition, so it must run again whenever the condition changes. The
// trailing blanks are spacing only.
void TSaleRankFrm::setLabels()
{
    const QString four = Spaces(4);
    if (LabBtype) LabBtype->setText(Condition.btypeName + four);
    if (LabKtype) LabKtype->setText(Condition.ktypeName + four);
    if (LabEtype) LabEtype->setText(Condition.etypeName + four);
    if (LabEtype2) LabEtype2->setText(Condition.etype2Name + four);
    if (LabPtype) LabPtype->setText(Condition.ptypeName + four);
    if (LblEtype2) LblEtype2->setText(MainFrm->Etype2Caption + QLatin1Char(':'));
}

void TSaleRankFrm::FormShow()
{
    // The second-employee ranking takes its caption and labels only here.
    if (tree_ == SaleRankTree::Employee2) {
        setWindowTitle(MainFrm->Etype2Caption + QStringLiteral("销售排行榜"));
        setLabels();
    }
    TTreeLevelFrm::FormShow();
}

void TSaleRankFrm::LevelLoaded()
{
    if (tree_ != SaleRankTree::Employee2) setLabels();
    // The last grid row is either the total row or, after a load without records, a blank one.
    const int row = sg->rowCount() - 1;
    // A load without records keeps its blank rows; the last still totals.
    if (row >= 2 && sg->cell(0, row).isEmpty() && sg->cell(0, 1).isEmpty()) {
        sg->setCell(0, row, QStringLiteral("合计"));
        for (int col : Desc().totalRowColumns)
            sg->setCell(col, row, QStringLiteral("0"));
        sg->setRowColor(row, QColor(0xFF, 0xFF, 0x95));
    }
    // A last row without the total mark is ordinary data, and its rate must not be overwritten.
    if (sg->cell(0, row) != QStringLiteral("合计")) return;
    // The rate of the exact totals, not of their rounded texts.
    const double total = ColumnTotal(kColTotal).value();
    QString rate;
    // Profit 40 on an amount of 100 gives 0.4. With an amount of 0 the text stays empty, so the
    // cell is blanked rather than showing a rate.
    if (total != 0) {
        rate = plat::num::plainText(ColumnTotal(kColProfit).value() / total);
        if (tree_ == SaleRankTree::Goods) rate = FormatAmount(rate);
    }
    sg->setCell(kColRate, row, rate);
}

// Inside the class the plain name QueryCondition means this method, so the type is written
// ::QueryCondition. Cancelling the dialog changes nothing.
void TSaleRankFrm::QueryCondition()
{
    const std::optional<::QueryCondition> c = RunSaleRankCondition(this, tree_);
    if (!c) return;
    Condition = *c;
    // The second-employee ranking must go through FormShow to refresh its labels. The others
    // reload the level on view, so the user stays at the same place in the tree.
    if (tree_ == SaleRankTree::Employee2)
        FormShow();
    else
        LoadLevel(CurParId);
}

void TSaleRankFrm::Detail()
{
    const int row = CurrentRow();
    // Only a row without children opens the detail list; on a group row the button does nothing.
    if (RowSonSum(row) != QLatin1String("0")) return;
    const QString code = RowTypeId(row);
    const QString name = sg->cell(kRankColName, row) + Spaces(4);
    // The detail's condition names the drilled row on its dimension.
    ::QueryCondition c = Condition;
    // Only the display name is changed, and only in the copy, so the ranking keeps its own
    // condition. The row's code travels separately in the request.
    switch (tree_) {
    case SaleRankTree::Goods:
        c.ptypeName = name;
        break;
    case SaleRankTree::Partner:
        c.btypeName = name;
        break;
    case SaleRankTree::Warehouse:
        c.ktypeName = name;
        break;
    case SaleRankTree::Employee:
        c.etypeName = name;
        break;
    case SaleRankTree::Employee2:
        c.etype2Name = name;
        break;
    }
    // The window is found by its registered key. The fields are given by position: mode, code,
    // name, condition.
    OpenWindow(kStatDetailWindow, this, StatDetailRequest{u8(info(tree_).detailMode), code, name, c});
}

// Each list matches the labels the constructor made for that tree, leaving out the window's own
// dimension, which has no label to read. A label added there needs a pair here to be printed.
std::vector<std::pair<QString, QString>> TSaleRankFrm::PrintPairs() const
{
    const QString e2 = MainFrm->Etype2Caption;
    switch (tree_) {
    case SaleRankTree::Goods:
        return {{QStringLiteral("仓库"), FilterLabelText(LabKtype)},
                {QStringLiteral("单位"), FilterLabelText(LabBtype)},
                {QStringLiteral("经手人"), FilterLabelText(LabEtype)},
                {e2, FilterLabelText(LabEtype2)}};
    case SaleRankTree::Partner:
        return {{QStringLiteral("仓库"), FilterLabelText(LabKtype)},
                {QStringLiteral("商品"), FilterLabelText(LabPtype)},
                {QStringLiteral("经手人"), FilterLabelText(LabEtype)},
                {e2, FilterLabelText(LabEtype2)}};
    case SaleRankTree::Warehouse:
        return {{QStringLiteral("商品"), FilterLabelText(LabPtype)},
                {QStringLiteral("单位"), FilterLabelText(LabBtype)},
                {QStringLiteral("经手人"), FilterLabelText(LabEtype)},
                {e2, FilterLabelText(LabEtype2)}};
    case SaleRankTree::Employee:
        return {{QStringLiteral("仓库"), FilterLabelText(LabKtype)},
                {QStringLiteral("单位"), FilterLabelText(LabBtype)},
                {QStringLiteral("商品"), FilterLabelText(LabPtype)},
                {e2, FilterLabelText(LabEtype2)}};
    case SaleRankTree::Employee2:
        return {{QStringLiteral("仓库"), FilterLabelText(LabKtype)},
                {QStringLiteral("单位"), FilterLabelText(LabBtype)},
                {QStringLiteral("经手人"), FilterLabelText(LabEtype)},
                {QStringLiteral("商品"), FilterLabelText(LabPtype)}};
    }
    // Reached only if tree_ holds none of the listed values.
    return {};
}

// Hides the ranking's own dimension, because the window already lists its codes: the goods
// ranking, for instance, offers no goods row. Both the menu command and the window's condition
// button use it, and the result is empty unless the dialog is confirmed.
std::optional<QueryCondition> RunSaleRankCondition(QWidget* parent, SaleRankTree tree)
{
    TLongQueryConditionFrm dlg(parent);
    dlg.QueryMode = QStringLiteral("sale");
    static const ConditionRow hidden[] = {ConditionRow::Goods, ConditionRow::Partner, ConditionRow::Warehouse,
                                          ConditionRow::Employee, ConditionRow::Employee2};
    dlg.HideRow(hidden[int(tree)]);
    return RunQueryCondition(dlg);
}
