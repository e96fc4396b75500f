/*
 * Sums purchases from the table inout per node of the goods or partner tree, and for partners also
 * purchases beside returns. A description function hands TTreeLevelFrm the tables, the SQL figures
 * and the columns; its factWhere callback reads the window's Condition whenever it is run, so a
 * new condition takes effect by assigning Condition and loading again. TBuyStatFrm adds the filter
 * labels and two buttons, and its subclasses fill the one label that differs between goods and
 * partners. Detail hands a leaf row to the detail window together with a copy of Condition.
 */
#include "statistics/buystatfrm.h"

#include "common/billtypes.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "common/querywindows.h"
#include "common/rights.h"
#include "platform/stringgrid.h"
#include "platform/widgets.h"
#include "statistics/salerankfrm.h"
#include "query/conditionfrm.h"
#include "platform/utf8.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Grid columns count one higher than the entries of the column list: fullname is entry 1 of the
// list and column 2 of the grid. Detail reads the name from here in both windows, so fullname has
// to stay the second entry.
constexpr int kBuyColName = 2;

// Appends blank columns, without title or field, until the list has n entries; a list already that
// long stays as it is. The partner lists start with 4 columns and are padded to 6, so their first
// figure lands in grid column 7, just as it does after the 6 goods columns. The totals and
// alignments rely on that number.
void pad(std::vector<TreeColumn>& c, size_t n)
{
    while (c.size() < n)
        c.push_back({QString(), QString(), 80});
}

// Enter and "下层&O" act as a double-click; Esc closes.
void keys(TreeLevelDesc& d)
{
    d.enterKey = TreeOpen::Row;
    d.downButton = TreeOpen::Row;
    d.escKey = TreeEsc::Close;
}

// Purchases, net of returns: quantity, amount and average price.
TreeLevelDesc buyDescription(const TBuyStatFrm* self, bool goods)
{
    TreeLevelDesc d;
    d.treeTable = goods ? u8("b_ptype") : u8("b_btype");
    d.kindLetter = goods ? u8("p") : u8("b");
    d.treeFields = goods
        ? QStringList{u8("usercode"), u8("fullname"), u8("standard"), u8("unit1"), u8("type"), u8("area")}
        : QStringList{u8("usercode"), u8("fullname")};
    d.factFrom = QStringLiteral("inout");
    d.factKey = goods ? u8("ptypeid") : u8("btypeid");
    // Only the pointer is captured, because the description is built before the window's own
    // members exist. Condition is read when the lambda runs, which has to be after the constructor
    // has set it.
    d.factWhere = [self] { return SaleQueryCondition(self->Condition); };
    d.figures = {{QStringLiteral("qty"), QStringLiteral("decsum(qty)")},
                 {QStringLiteral("total"), QStringLiteral("decsum(total)")}};
    // The average comes from the node's sums, not from the line prices: 10 pieces for 100 and 30
    // for 420 give 520/40 = 13, while the mean of the prices 10 and 14 would be 12. A node without
    // quantity, or whose returns cancel its purchases, shows 0 instead of dividing by zero.
    d.derived = {
        {QStringLiteral("price"), QStringLiteral("case when coalesce(s.qty,0)=0 then 0 else s.total/s.qty end")}};
    d.sortItems = {QStringLiteral("显示所有"), QStringLiteral("显示不等于0行"), QStringLiteral("显示等于0行")};
    d.leafItems = {TreeLeaves::WithFacts, TreeLeaves::WithoutFacts};
    keys(d);
    if (goods) {
        d.columns = {{u8("商品编号"), u8("usercode")}, {u8("商品名称"), u8("fullname")}, {u8("规格"), u8("standard")},
                     {u8("单位"), u8("unit1")},        {u8("型号"), u8("type")},         {u8("生产厂家"), u8("area")}};
    } else {
        d.columns = {{u8("单位编号"), u8("usercode")},
                     {u8("单位名称"), u8("fullname")},
                     {u8("单位地址"), QString()},
                     {u8("单位电话"), QString()}};
        pad(d.columns, 6);
    }
    d.columns.push_back({u8("进货数量"), u8("qty"), 80, TreeFormat::Number});
    d.columns.push_back({u8("进货均价"), u8("price"), 80, TreeFormat::Price, true});
    d.columns.push_back({u8("进货金额"), u8("total"), 80, TreeFormat::Amount, true});
    pad(d.columns, 12);
    d.statusTexts = {u8("合计"), u8("数量合计"), u8("金额合计")};
    // The numbers are grid columns, 7 for the quantity and 9 for the amount. The price in 8 has no
    // total, since averages do not add up. A column inserted before them shifts both numbers.
    d.statusTotals = {{u8("数量合计："), 7}, {u8("金额合计："), 9}};
    d.widthKey = goods ? u8("qryptypebuystat") : u8("qrybtypebuystat");
    d.printKey = goods ? u8("QryPtypeBuyStat") : u8("QryBtypeBuyStat");
    d.hasPath = false;
    return d;
}

// Purchases and purchase returns per partner, each summed over its own
// rows; the returns positive.
TreeLevelDesc buyBackDescription(const TBuyStatFrm* self)
{
    TreeLevelDesc d;
    d.treeTable = u8("b_btype");
    d.kindLetter = u8("b");
    d.treeFields = {u8("usercode"), u8("fullname"), u8("address"), u8("tel1")};
    d.factFrom = QStringLiteral("inout");
    d.factKey = u8("btypeid");
    // Limits the rows to the two bill types that the figures below tell apart; a row of another
    // type would add 0 to both sums.
    d.factWhere = [self] {
        plat::Sql w = SaleQueryCondition(self->Condition, false);
        w.andWhere(plat::Sql::in(u"billtype", QStringList{BillTypeCode(btBuyBill), BillTypeCode(btBuybackBill)}));
        return w;
    };
    // Both sums run over the same rows, and the case expression lets a row count in one of them
    // only. The return sum is negated because returns are stored with negative totals: purchases
    // of 500 and 200 and a return of -50 give 700 and 50.
    d.figures = {{u8("buytotal"),
                  QStringLiteral("decsum(case when billtype in %1 then total else 0 end)")
                      .arg(BillTypeCodeList({BillTypeCode(btBuyBill)}))},
                 {u8("backtotal"),
                  QStringLiteral("-decsum(case when billtype in %1 then total else 0 end)")
                      .arg(BillTypeCodeList({BillTypeCode(btBuybackBill)}))}};
    d.sortItems = {QStringLiteral("显示所有"), QStringLiteral("显示不等于0行"), QStringLiteral("显示等于0行")};
    // A partner that never had a child is a leaf; it is listed by its two
    // amounts.
    d.leafItems = {TreeLeaves::NonZero, TreeLeaves::Zero};
    d.leafBySoncount = true;
    d.leafFigures = {u8("buytotal"), u8("backtotal")};
    keys(d);
    d.columns = {{u8("单位编号"), u8("usercode")},
                 {u8("单位名称"), u8("fullname")},
                 {u8("单位地址"), u8("address")},
                 {u8("单位电话"), u8("tel1")}};
    pad(d.columns, 6);
    d.columns.push_back({u8("进货金额"), u8("buytotal"), 80, TreeFormat::Amount});
    d.columns.push_back({u8("退货金额"), u8("backtotal"), 80, TreeFormat::Amount});
    pad(d.columns, 12);
    d.statusTexts = {u8("合计"), u8("数量合计"), u8("金额合计")};
    d.statusTotals = {{u8("进货金额合计："), 7}, {u8("退货金额合计："), 8}};
    d.widthKey = u8("qrybtypebuybackstat");
    d.printKey = u8("QryBtypeBuyBack");
    d.hasPath = false;
    return d;
}

} // namespace

// Inserts the filter labels from position 0, so they stand before whatever the base class has put
// into the top bar. The counter keeps each caption directly in front of its value.
TBuyStatFrm::TBuyStatFrm(QWidget* parent, TreeLevelDesc desc, const QString& partnerLabel,
                         const ::QueryCondition& cond)
    : TTreeLevelFrm(parent, std::move(desc)), Condition(cond)
{
    int at = 0;
    auto pair = [&](const QString& caption, QLabel*& value, const char* name) {
        topBar()->insertWidget(at++, new QLabel(caption, this));
        value = NewFilterLabel(this, name);
        topBar()->insertWidget(at++, value);
    };
    pair(QStringLiteral("仓        库："), LabKtype, "LabKtype");
    pair(partnerLabel, LabBtype, "LabBtype");
    pair(QStringLiteral("经手人："), LabEtype, "LabEtype");
    // Not made through pair, because this caption is replaced at each load and so needs a pointer
    // of its own.
    LblEtype2 = new QLabel(QStringLiteral("经手人二："), this);
    LblEtype2->setObjectName(QStringLiteral("LblEtype2"));
    topBar()->insertWidget(at++, LblEtype2);
    LabEtype2 = NewFilterLabel(this, "LabEtype2");
    topBar()->insertWidget(at++, LabEtype2);
    btnQueryCondition = plat::addButton(this, buttonBar(), "btnQueryCondition", "查询条件&S");
    btnDetail = plat::addButton(this, buttonBar(), "btnDetail", "明细账本&M");
    finishButtons();
    connect(btnQueryCondition, &QPushButton::clicked, this, Guarded([this] { QueryCondition(); }));
    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { Detail(); }));
}

// Brings the labels in line with the Condition just loaded. LabBtype is left to the subclasses,
// because it names the partner in the goods window and the goods in the partner window. The blanks
// keep a name apart from the next caption.
void TBuyStatFrm::LevelLoaded()
{
    const QString four = Spaces(4);
    LabKtype->setText(Condition.ktypeName + four);
    LabEtype->setText(Condition.etypeName + four);
    LabEtype2->setText(Condition.etype2Name + four);
    LblEtype2->setText(MainFrm->Etype2Caption + QLatin1Char(':'));
}

std::vector<std::pair<QString, QString>> TBuyStatFrm::PrintPairs() const
{
    return {{QStringLiteral("仓库"), FilterLabelText(LabKtype)},
            {QStringLiteral("单位"), FilterLabelText(LabBtype)},
            {QStringLiteral("经手人"), FilterLabelText(LabEtype)},
            {MainFrm->Etype2Caption, FilterLabelText(LabEtype2)}};
}

// ---------------------------------------------------------------- goods

TQryPtypeBuyStatFrm::TQryPtypeBuyStatFrm(QWidget* parent, const ::QueryCondition& cond)
    : TBuyStatFrm(parent, buyDescription(this, true), QStringLiteral("往来单位： "), cond)
{
    setObjectName(QStringLiteral("TQryPtypeBuyStatFrm"));
    setWindowTitle(QStringLiteral("商品进货统计"));
    for (int c = 1; c < Desc().bookColumn(); ++c)
        sg->setColAlignment(c, ((c == 8 || c == 9) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// Panels 1 and 2 hold the quantity and amount totals. Without RightLookCost both are overwritten
// with a star, and doing it here covers the fresh totals of each load.
void TQryPtypeBuyStatFrm::LevelLoaded()
{
    TBuyStatFrm::LevelLoaded();
    LabBtype->setText(Condition.btypeName + Spaces(4));
    if (!HasRight(RightLookCost)) {
        stb[1]->setText(QStringLiteral("*"));
        stb[2]->setText(QStringLiteral("*"));
    }
}

// The leading :: is needed because inside the class plain QueryCondition names this method, not
// the type. A cancelled dialog leaves Condition and the grid alone; a confirmed one reloads the
// level now open, so the user keeps the place in the tree.
void TQryPtypeBuyStatFrm::QueryCondition()
{
    const std::optional<::QueryCondition> c = RunPtypeBuyCondition(this);
    if (!c) return;
    Condition = *c;
    LoadLevel(CurParId);
}

// A row whose child count is not "0", an empty count included, is ignored. The mode "ptypebuy" has
// to match an entry of kStartModes. The detail list filters the goods by the row's type id, not by
// the goods id in the condition, so only the name is replaced, and in a copy, which leaves this
// window's filter as it was.
void TQryPtypeBuyStatFrm::Detail()
{
    const int row = CurrentRow();
    if (RowSonSum(row) != QLatin1String("0")) return;
    const QString name = sg->cell(kBuyColName, row) + Spaces(5);
    ::QueryCondition c = Condition;
    c.ptypeName = name;
    OpenWindow(kStatDetailWindow, this, StatDetailRequest{QStringLiteral("ptypebuy"), RowTypeId(row), name, c});
}

// ---------------------------------------------------------------- partners

TQryBtypeBuyStatFrm::TQryBtypeBuyStatFrm(QWidget* parent, const QString& statMode, const ::QueryCondition& cond)
    : TBuyStatFrm(parent,
                  statMode == QLatin1String("buyback") ? buyBackDescription(this) : buyDescription(this, false),
                  QStringLiteral("商        品：    "), cond),
      StatMode(statMode)
{
    setObjectName(QStringLiteral("TQryBtypeBuyStatFrm"));
    const bool back = StatMode == QLatin1String("buyback");
    setWindowTitle(back ? QStringLiteral("单位进货退货统计") : QStringLiteral("供货商进货统计"));
    // Hiding the button is not enough to rule out the ledger for "buyback": LeafAction still calls
    // Detail, which therefore tests the mode itself.
    btnDetail->setVisible(!back);
    for (int c = 1; c < Desc().bookColumn(); ++c) {
        const bool right = back ? (c == 7 || c == 8) : (c >= 7 && c <= 9);
        sg->setColAlignment(c, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

// A confirmed condition goes through FormShow here, not through LoadLevel with the current parent
// as in the goods window.
void TQryBtypeBuyStatFrm::QueryCondition()
{
    const std::optional<::QueryCondition> c = RunBtypeBuyCondition(this, StatMode);
    if (!c) return;
    Condition = *c;
    FormShow();
}

// Here the row is the partner, so its name goes into btypeName and the mode is "btypebuy"; the
// goods condition in the copy stays in force.
void TQryBtypeBuyStatFrm::Detail()
{
    if (StatMode == QLatin1String("buyback")) return;
    const int row = CurrentRow();
    if (RowSonSum(row) != QLatin1String("0")) return;
    const QString name = sg->cell(kBuyColName, row) + Spaces(4);
    ::QueryCondition c = Condition;
    c.btypeName = name;
    OpenWindow(kStatDetailWindow, this, StatDetailRequest{QStringLiteral("btypebuy"), RowTypeId(row), name, c});
}

// The partner window's second label carries the goods condition.
void TQryBtypeBuyStatFrm::LevelLoaded()
{
    TBuyStatFrm::LevelLoaded();
    LabBtype->setText(Condition.ptypeName + Spaces(4));
}

// The goods row is hidden because the rows of the statistic are the goods themselves. An empty
// result means that the dialog was not confirmed.
std::optional<QueryCondition> RunPtypeBuyCondition(QWidget* parent)
{
    TLongQueryConditionFrm dlg(parent);
    dlg.QueryMode = QStringLiteral("buy");
    dlg.HideRow(ConditionRow::Goods);
    return RunQueryCondition(dlg);
}

std::optional<QueryCondition> RunBtypeBuyCondition(QWidget* parent, const QString& statMode)
{
    if (statMode == QLatin1String("buyback")) {
        TQueryConditionFrm dlg(parent);
        return RunQueryCondition(dlg);
    }
    TLongQueryConditionFrm dlg(parent);
    dlg.QueryMode = QStringLiteral("buy");
    dlg.HideRow(ConditionRow::Partner);
    return RunQueryCondition(dlg);
}
