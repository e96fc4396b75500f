/*
 * Shows statistics of four kinds of bill, same-price and changed-price transfers, cost adjustments
 * and production, over the goods tree, with a detail list for one goods item. The mode string is
 * the bill type code; it selects texts, source table, figures and columns when the description of
 * a window is built. The list form shares its condition object with that description, so a new
 * condition is written into the same object and the form shown again. Opening a leaf copies the
 * condition for the detail window, which adds the goods item and reads the journal row by row.
 */
#include "stock/qrymovefrm.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/numbers.h"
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

// Grid column of the goods name in the list; Detail reads the title text for its window from it.
constexpr int kMoveColName = 2;

// The texts and storage keys that differ by bill type. SQL and columns are chosen in the
// description functions instead, so a new mode needs changes there too.
struct MoveMode {
    TBillType mode;
    const char* caption;
    const char* widthKey;
    const char* printKey;
    const char* kindName;
    const char* detailWidthKey;
    const char* detailPrintKey;
};

// Both kinds of transfer share the detail keys, as their detail columns are the same; the other
// two have layouts of their own.
const MoveMode kModes[] = {
    {btMoveSameBill, "同价调拨单统计", "qrymovesame", "QryMoveTJ", "同价调拨单", "qrymovedetail", "QryMoveDetail"},
    {btMoveDiffBill, "变价调拨单统计", "qrymovediff", "QryMoveBJ", "变价调拨单", "qrymovedetail", "QryMoveDetail"},
    {btAdPriceBill, "成本调价单统计", "qryadprice", "QryAdprice", "成本调价单", "qryadpricedetail",
     "QryMoveDetailAdpr"},
    {btProduceBill, "拆装单统计", "qryproduce", "QryProduce", "拆装单", "qryproducedetail", "QryMoveDetailProd"},
};

// Gives null for a code outside the table. Callers test for that and go on with empty captions and
// keys.
const MoveMode* findMode(const QString& mode)
{
    for (const MoveMode& m : kModes)
        if (mode == BillTypeCode(m.mode)) return &m;
    return nullptr;
}

bool is(const QString& mode, TBillType type)
{
    return mode == BillTypeCode(type);
}

void prefix(plat::Sql& where, const QString& column, const QString& code)
{
    // A blank code means no restriction. Otherwise the condition takes in the code's whole
    // subtree, so choosing a group covers its members.
    if (!code.isEmpty()) where.andWhere(plat::Sql::subtree(column, code));
}

// The warehouse conditions of a mode: the sending warehouse on the bill's
// ktypeid, the receiving one on its ktypeid2 (none for cost adjustments).
// Production tests each leg on its own warehouse: materials leave the
// first, products enter the second. q is the journal row's alias.
void warehouses(plat::Sql& where, const QueryCondition& c, const QString& mode, const QString& b, const QString& q)
{
    const QString k = c.ktypeId, k2 = c.ktype2Id;
    // Gives ((qty<0 and first warehouse) or (qty>0 and second warehouse)). With only the first one
    // chosen, materials are limited to it while products from any warehouse still pass. Joining
    // both warehouses with "and" would instead test every row against both.
    if (is(mode, btProduceBill)) {
        plat::Sql out(q + QStringLiteral("qty<0")), in(q + QStringLiteral("qty>0"));
        prefix(out, b + QStringLiteral("ktypeid"), k);
        prefix(in, b + QStringLiteral("ktypeid2"), k2);
        plat::Sql legs(QStringLiteral("(("));
        legs.append(out).append(QStringLiteral(") or (")).append(in).append(QStringLiteral("))"));
        where.andWhere(legs);
        return;
    }
    prefix(where, b + QStringLiteral("ktypeid"), k);
    // A cost adjustment happens in one warehouse, so a second code is ignored even if the
    // condition holds one.
    if (!is(mode, btAdPriceBill)) prefix(where, b + QStringLiteral("ktypeid2"), k2);
}

// The rows of the list: posted, unreversed bills of the mode in the range.
plat::Sql listCondition(const QueryCondition& c, const QString& mode)
{
    // Expects the aliases b for the bill header and m for the rows, which both sources in
    // moveDescription use.
    plat::Sql where(QStringLiteral("b.ifcheck=1 and b.redword=0"));
    prefix(where, QStringLiteral("b.etypeid"), c.etypeId);
    prefix(where, QStringLiteral("b.etypeid2"), c.etype2Id);
    warehouses(where, c, mode, QStringLiteral("b."), QStringLiteral("m."));
    where.andWhere(plat::Sql(QStringLiteral("b.billtype=?"), {mode}));
    where.andWhere(
        AppDb().rangeCondition(QStringLiteral("billindex"), QStringLiteral("b.billdate"), c.beginDate, c.endDate));
    // A changed-price transfer is read on its sending rows.
    if (is(mode, btMoveDiffBill)) where.andWhere(plat::Sql(QStringLiteral("m.qty<0")));
    return where;
}

// Average from two summed figures. The case covers goods without rows, where the sum is null, as
// well as a quantity of 0, so nothing is divided by zero. Signs cancel out: -300 over -10 gives
// 30, which is why no abs is needed here.
QString avg(const char* total, const char* qty)
{
    return QStringLiteral("case when coalesce(s.%2,0)=0 then 0 else s.%1/s.%2 end")
        .arg(QLatin1String(total), QLatin1String(qty));
}

QString absOf(const char* f)
{
    // Outgoing rows are stored negative but shown positive, and goods without any rows show 0
    // instead of null.
    return QStringLiteral("abs(coalesce(s.%1,0))").arg(QLatin1String(f));
}

QString legSum(const char* sign, const char* field)
{
    // Splits rows by the sign of their quantity, whichever field is summed. legSum("<0", "total")
    // adds up the totals of outgoing rows only, so one pass over the rows yields both sides.
    return QStringLiteral("decsum(case when m.qty%1 then m.%2 else 0 end)").arg(QLatin1String(sign), QLatin1String(field));
}

TreeLevelDesc moveDescription(const QString& mode, const std::shared_ptr<const QueryCondition>& cond)
{
    // May be null for an unknown mode; only the width and print keys at the end depend on it.
    const MoveMode* mm = findMode(mode);
    TreeLevelDesc d;
    // u8(...) is a function call that turns the text into a QString, not the literal prefix
    // u8"...". Dropping the brackets would change the type.
    d.treeTable = u8("b_ptype");
    d.kindLetter = u8("p");
    d.treeFields = {u8("usercode"), u8("fullname"), u8("standard"), u8("unit1"), u8("type"), u8("area")};
    // Same-price transfers are read from movebill and the other modes from inout. The aliases m
    // and b are the same in both, so the figures and listCondition need not know the difference.
    d.factFrom = is(mode, btMoveSameBill) ? u8("movebill m join billindex b on b.billid=m.billid")
                                          : u8("inout m join billindex b on b.billid=m.billid");
    d.factKey = u8("ptypeid");
    // Holds the shared pointer and reads the condition at each call, so a changed condition works
    // without building a new description.
    d.factWhere = [mode, cond] { return listCondition(*cond, mode); };
    d.columns = {{u8("商品编号"), u8("usercode"), 78}, {u8("商品名称"), u8("fullname"), 82},
                 {u8("规格"), u8("standard"), 78},     {u8("单位"), u8("unit1"), 67},
                 {u8("型号"), u8("type"), 78},         {u8("生产厂家"), u8("area"), 80}};
    // Appends one column after the six goods columns. The first call of each mode below therefore
    // lands at column 7, and its amount comes two places later at 9.
    auto col = [&d](const char* title, const char* field, int width, TreeFormat f) {
        d.columns.push_back({u8(title), u8(field), width, f});
    };
    if (is(mode, btProduceBill)) {
        // Materials leave (negative rows), products enter (positive rows).
        d.figures = {{u8("oqty"), legSum("<0", "qty")},
                     {u8("ototal"), legSum("<0", "total")},
                     {u8("iqty"), legSum(">0", "qty")},
                     {u8("itotal"), legSum(">0", "total")}};
        // The raw sums keep their signs and these expressions make them presentable. Sums of -4
        // and -80 for materials show as quantity 4, average 20 and amount 80.
        d.derived = {{u8("outqty"), absOf("oqty")}, {u8("outprice"), avg("ototal", "oqty")},
                     {u8("outtotal"), absOf("ototal")}, {u8("inqty"), absOf("iqty")},
                     {u8("inprice"), avg("itotal", "iqty")}, {u8("intotal"), absOf("itotal")}};
        // Either side being non-zero is enough, so goods that were only used or only produced both
        // count.
        d.leafFigures = {u8("oqty"), u8("iqty")};
        col("出库数量", "outqty", 82, TreeFormat::Number);
        col("出库均价", "outprice", 84, TreeFormat::Price);
        col("出库金额", "outtotal", 40, TreeFormat::Amount);
        col("入库数量", "inqty", 40, TreeFormat::Price);
        col("入库单价", "inprice", 40, TreeFormat::Price);
        col("入库金额", "intotal", 40, TreeFormat::Amount);
    } else if (is(mode, btAdPriceBill)) {
        // After the adjustment on the positive rows, before it on the
        // negative rows of the same lines.
        d.figures = {{u8("sqty"), legSum(">0", "qty")},
                     {u8("stotal"), legSum(">0", "total")},
                     {u8("bqty"), legSum("<0", "qty")},
                     {u8("btotal"), legSum("<0", "total")}};
        // With 10 and 120 after the adjustment and -10 and -100 before it, the old average is 10,
        // the new one 12 and the difference 120 - 100 = 20. The two totals are added because the
        // earlier one is already negative. The difference keeps its sign, so a lowered cost shows
        // below 0.
        d.derived = {{u8("qty"), absOf("sqty")},
                     {u8("oldprice"), avg("btotal", "bqty")},
                     {u8("oldtotal"), absOf("btotal")},
                     {u8("price"), avg("stotal", "sqty")},
                     {u8("total"), absOf("stotal")},
                     {u8("diff"), u8("coalesce(s.stotal+s.btotal,0)")}};
        d.leafFigures = {u8("sqty")};
        // Limits the facts for the leaf choices to the rows after the adjustment, the same rows
        // that sqty sums.
        d.leafFactWhere = [] { return plat::Sql(QStringLiteral("m.qty>0")); };
        col("调整数量", "qty", 82, TreeFormat::Number);
        col("调整前均价", "oldprice", 84, TreeFormat::Price);
        col("调整前金额", "oldtotal", 40, TreeFormat::Amount);
        col("调整后均价", "price", 40, TreeFormat::Price);
        col("调整后金额", "total", 40, TreeFormat::Price);
        col("调价差额", "diff", 40, TreeFormat::Amount);
    } else if (is(mode, btMoveDiffBill)) {
        d.figures = {{u8("sqty"), u8("decsum(m.qty)")},
                     {u8("stotal"), u8("decsum(m.total)")},
                     {u8("scost"), u8("decsum(m.costtotal)")}};
        // Sums of -5, -60 and -50 for quantity, total and cost give 5 pieces, cost 10 each,
        // transfer price 12 each and a difference of 10.
        d.derived = {{u8("qty"), absOf("sqty")},
                     {u8("costprice"), avg("scost", "sqty")},
                     {u8("costtotal"), absOf("scost")},
                     {u8("price"), avg("stotal", "sqty")},
                     {u8("total"), absOf("stotal")},
                     {u8("diff"), u8("abs(coalesce(s.stotal-s.scost,0))")}};
        col("调拨数量", "qty", 82, TreeFormat::Number);
        col("出库均价", "costprice", 84, TreeFormat::Price);
        col("出库金额", "costtotal", 40, TreeFormat::Amount);
        col("入库均价", "price", 40, TreeFormat::Price);
        col("入库金额", "total", 40, TreeFormat::Price);
        col("调拨差额", "diff", 40, TreeFormat::Amount);
    } else {
        d.figures = {{u8("sqty"), u8("decsum(m.qty)")}, {u8("stotal"), u8("decsum(m.total)")}};
        d.derived = {{u8("qty"), absOf("sqty")}, {u8("price"), avg("stotal", "sqty")}, {u8("total"), absOf("stotal")}};
        col("调拨数量", "qty", 82, TreeFormat::Number);
        col("调拨均价", "price", 84, TreeFormat::Price);
        col("调拨金额", "total", 40, TreeFormat::Amount);
        // This mode has only nine columns of its own. Three blank ones bring it to twelve like the
        // others, so whatever follows stands at the same place in each mode.
        while (d.columns.size() < 12)
            d.columns.push_back({QString(), QString(), 40});
    }
    d.sortItems = {u8("显示所有"), u8("显示数量不为0的行"), u8("显示数量为0的行")};
    d.leafItems = {TreeLeaves::NonZero, TreeLeaves::WithoutFacts};
    // Goods that never had children, except for same-price transfers.
    d.leafBySoncount = !is(mode, btMoveSameBill);
    // Double-click and "下层&O" open a folder or the leaf's detail; Enter
    // does nothing; Esc goes up, closing the window when the first row's
    // parent is the root.
    d.enterKey = TreeOpen::Nothing;
    d.downButton = TreeOpen::Row;
    d.escKey = TreeEsc::FirstRowUp;
    d.statusTexts = {u8("合计"), u8("数量合计"), u8("金额合计")};
    // Columns 7 and 9 hold the first quantity and the first amount in each mode. For production
    // that is the outgoing side, for adjustments the amount before the change.
    d.statusTotals = {{u8("数量合计："), 7}, {u8("金额合计："), 9}};
    d.widthKey = mm ? u8(mm->widthKey) : QString();
    d.printKey = mm ? u8(mm->printKey) : QString();
    d.hasPath = false;
    return d;
}

QString general(double v)
{
    return plat::num::plainText(BookFigureValue(v));
}

QString absGeneral(const plat::Row& r, const char* field)
{
    return general(std::fabs(r.num(field)));
}

// The journal rows of the detail: the list's conditions on one goods item,
// the receiving warehouse included, no partner.
plat::Sql detailCondition(const QueryCondition& c, const QString& mode, const QString& ptypeId)
{
    // The detail query joins inout as g from the left, but the test on g.billtype fails for null.
    // Bills without journal rows therefore drop out.
    plat::Sql where;
    prefix(where, QStringLiteral("g.etypeid"), c.etypeId);
    prefix(where, QStringLiteral("g.etypeid2"), c.etype2Id);
    // Warehouses are tested on the bill header i, and the sign of the quantity on the journal row
    // g.
    warehouses(where, c, mode, QStringLiteral("i."), QStringLiteral("g."));
    prefix(where, QStringLiteral("g.ptypeid"), ptypeId);
    where.andWhere(plat::Sql(QStringLiteral("g.billtype=?"), {mode}));
    // Takes one row per line: the sending side of a transfer, the row after the change for an
    // adjustment. Production has no such test, because its materials and products are separate
    // lines that both belong in the list.
    if (is(mode, btMoveSameBill) || is(mode, btMoveDiffBill))
        where.andWhere(plat::Sql(QStringLiteral("g.qty<0")));
    else if (is(mode, btAdPriceBill))
        where.andWhere(plat::Sql(QStringLiteral("g.qty>0")));
    where.andWhere(
        AppDb().rangeCondition(QStringLiteral("inout"), QStringLiteral("g.billdate"), c.beginDate, c.endDate));
    return where;
}

BillRowListDesc moveDetailDescription(const QString& mode, const QueryCondition& cond, const QString& ptypeId)
{
    // Name and condition are copied into the lambdas below, so the detail does not depend on the
    // caller's object, unlike the list with its shared condition.
    const QString ptypeName = cond.ptypeName;
    const MoveMode* mm = findMode(mode);
    const bool adjust = is(mode, btAdPriceBill);
    BillRowListDesc d;
    // The old price comes from the negative row whose orderid is one lower in the same bill: the
    // row at 6 takes its price from 5. An adjustment has one warehouse, so its name is selected
    // twice and fills both warehouse columns.
    d.select = [adjust] {
        // The before price of an adjustment stands on the line's other row.
        return plat::Sql(
            QStringLiteral("select i.billid, i.billdate, i.billcode, g.billtype, i.summary, i.comment, "
                           "k.fullname as kname, ") +
            (adjust ? QStringLiteral("k.fullname as kname2, ") : QStringLiteral("k2.fullname as kname2, ")) +
            QStringLiteral("e.fullname as ename, e2.fullname as ename2, g.qty, g.price, g.total, "
                           "(select o.price from inout o where o.billid=g.billid and o.orderid=g.orderid-1 "
                           "and o.qty<0) as oldprice, i.redword "
                           "from billindex i left join inout g on g.billid=i.billid "
                           "left join b_ktype k on k.typeid=i.ktypeid left join b_ktype k2 on k2.typeid=i.ktypeid2 "
                           "left join b_employee e on e.typeid=i.etypeid "
                           "left join b_employee e2 on e2.typeid=i.etypeid2"));
    };
    d.where = [mode, cond, ptypeId] { return detailCondition(cond, mode, ptypeId); };
    d.dates = [cond] { return std::pair(cond.beginDate, cond.endDate); };
    d.orderBy = QStringLiteral("order by i.billid, g.orderid");
    // These are columns 1 to 9. The goods name is not part of the query, since the list is about
    // one item, and so comes from the condition for each row.
    d.columns = {
        {"单据日期", "billdate", 78, ListFormat::Date},
        {"单据编号", "billcode", 82},
        {"出库仓库", "kname", 78},
        {"入库仓库", "kname2", 67},
        {"摘要", "summary", 78},
        {"附加说明", "comment", 80},
        {"商品名称", [ptypeName](const plat::Row&) { return ptypeName; }, 82},
        {"经手人", "ename", 84},
        {"", "ename2", 84}, // Etype2Caption
    };
    if (is(mode, btProduceBill)) {
        // Products fill 10 to 12, materials 13 to 15; the other side "0".
        auto leg = [](bool product, int part) {
            // Part 0 is the quantity, 1 the price and 2 the amount. A row with quantity -3, price
            // 10 and total -30 puts "0" into the three product columns and 3, 10 and 30 into the
            // material ones.
            return [product, part](const plat::Row& r) {
                if ((r.num("qty") > 0) != product) return QStringLiteral("0");
                if (part == 1) return plat::num::plainText(r.num("price"));
                if (part == 2) return absGeneral(r, "total");
                return product ? absGeneral(r, "qty") : AbsAmount(r, "qty");
            };
        };
        d.columns.push_back({"入库数量", leg(true, 0), 84});
        d.columns.push_back({"入库单价", leg(true, 1), 84});
        d.columns.push_back({"入库金额", leg(true, 2), 84});
        d.columns.push_back({"出库数量", leg(false, 0), 84});
        d.columns.push_back({"出库单价", leg(false, 1), 84});
        d.columns.push_back({"出库金额", leg(false, 2), 84});
    } else if (adjust) {
        d.columns.push_back({"调整数量", [](const plat::Row& r) { return absGeneral(r, "qty"); }, 84});
        d.columns.push_back({"原单价", "oldprice", 84});
        d.columns.push_back({"新单价", "price", 84});
        // Three empty columns of width 0 stand in for the second set that production has. That
        // makes 15 columns in each mode and keeps billid at 16.
        d.columns.insert(d.columns.end(), 3, ListColumn{"", "", 0});
    } else {
        d.columns.push_back({"调拨数量", [](const plat::Row& r) { return AbsAmount(r, "qty"); }, 84});
        d.columns.push_back({"调拨单价", "price", 84, ListFormat::Price});
        d.columns.push_back({"调拨金额", [](const plat::Row& r) { return absGeneral(r, "total"); }, 84});
        d.columns.insert(d.columns.end(), 3, ListColumn{"", "", 0});
    }
    // Carries the id of the row's bill at width 0, after the shown columns.
    d.columns.push_back({"billid", "billid", 0});
    SetGoodsDetailFrame(d);
    d.numberWidth = 40;
    d.widthKey = mm ? u8(mm->detailWidthKey) : QString();
    d.printKey = mm ? u8(mm->detailPrintKey) : QString();
    return d;
}

} // namespace

QString MoveStatCaption(const QString& mode)
{
    // An unknown mode gives an empty caption instead of a failure.
    const MoveMode* m = findMode(mode);
    return m ? u8(m->caption) : QString();
}

// ---------------------------------------------------------------- list

TQryMoveFrm::TQryMoveFrm(QWidget* parent, const QString& mode, const ::QueryCondition& cond)
    : TQryMoveFrm(parent, mode, std::make_shared<::QueryCondition>(cond))
{
}

// The public constructor copies the caller's condition into a shared object and passes it on here.
// Bases are initialised before members, so moveDescription takes its share before cond is moved
// into cond_. Both then point to one object, which is what lets QueryCondition change the query.
TQryMoveFrm::TQryMoveFrm(QWidget* parent, const QString& mode, std::shared_ptr<::QueryCondition> cond)
    : TTreeLevelFrm(parent, moveDescription(mode, cond)), Mode(mode), cond_(std::move(cond))
{
    setObjectName(QStringLiteral("TQryMoveFrm"));
    setWindowTitle(MoveStatCaption(mode));
    // Counts the insert position, so captions and values line up from the left in the order of the
    // calls, ahead of what the bar already holds.
    int at = 0;
    auto pair = [&](QLabel* caption, QLabel*& value, const char* name) {
        if (caption) topBar()->insertWidget(at++, caption);
        value = NewFilterLabel(this, name);
        topBar()->insertWidget(at++, value);
    };
    pair(new QLabel(u8("发货仓库： "), this), LabKtype, "LabKtype");
    // Cost adjustments have no receiving warehouse.
    if (!is(mode, btAdPriceBill)) {
        // Created only here, so both labels stay null for cost adjustments; FormShow tests for
        // that before it sets the text.
        LblKtype2 = new QLabel(u8("收货仓库：     "), this);
        pair(LblKtype2, LabKtype2, "LabKtype2");
    }
    pair(new QLabel(u8("经手人：    "), this), LabEtype, "LabEtype");
    // Left without text because the caption comes from the main window and is filled in by
    // FormShow.
    LblEtype2 = new QLabel(this);
    LblEtype2->setObjectName(QStringLiteral("LblEtype2"));
    pair(LblEtype2, LabEtype2, "LabEtype2");
    btnQueryCondition = plat::addButton(this, buttonBar(), "btnQueryCondition", "查询条件&S");
    btnDetail = plat::addButton(this, buttonBar(), "btnDetail", "明细账本&M");
    finishButtons();
    connect(btnQueryCondition, &QPushButton::clicked, this, Guarded([this] { QueryCondition(); }));
    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { Detail(); }));
    // Goods texts in columns 1 to 6 are aligned left, figures from 7 on right. The bookkeeping
    // columns are left alone.
    for (int c = 1; c < Desc().bookColumn(); ++c)
        sg->setColAlignment(c, (c >= 7 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TQryMoveFrm::FormShow()
{
    // Runs at opening and again after each new condition, so the labels are always rewritten from
    // cond_ before the base class does its part.
    const QString four = Spaces(4);
    LabKtype->setText(cond_->ktypeName + four);
    if (LabKtype2) LabKtype2->setText(cond_->ktype2Name + four);
    LabEtype->setText(cond_->etypeName + four);
    LabEtype2->setText(cond_->etype2Name + four);
    LblEtype2->setText(MainFrm->Etype2Caption + u8("：   "));
    TTreeLevelFrm::FormShow();
}

std::vector<std::pair<QString, QString>> TQryMoveFrm::PrintPairs() const
{
    return {{u8("发货仓库"), FilterLabelText(LabKtype)},
            {u8("收货仓库"), FilterLabelText(LabKtype2)},
            {u8("经手人"), FilterLabelText(LabEtype)},
            {MainFrm->Etype2Caption, FilterLabelText(LabEtype2)},
            {u8("查询时间"), u8("从") + cond_->beginDate + u8(" 至 ") + cond_->endDate}};
}

void TQryMoveFrm::QueryCondition()
{
    // The leading :: is needed because inside this class the plain name means the method, not the
    // condition type.
    const std::optional<::QueryCondition> c = RunMoveStatCondition(this, Mode);
    if (!c) return;
    *cond_ = *c;
    // The new condition was assigned into the existing object and not to a new pointer. The
    // description still holds the old pointer, so replacing it would leave the query on the former
    // condition.
    FormShow();
}

void TQryMoveFrm::Detail()
{
    const int row = CurrentRow();
    // Row 0 holds the titles, and a folder has no detail of its own, so both are ignored.
    if (row < 1 || RowSonSum(row) != QLatin1String("0")) return;
    // The goods item is the detail's alone; its name goes with the condition.
    ::QueryCondition c = *cond_;
    c.ptypeName = sg->cell(kMoveColName, row) + Spaces(4);
    TQryMoveDetailFrm f(this, Mode, c, RowTypeId(row));
    // Loads the rows before the window opens. If that fails, the method ends here and no
    // half-filled detail is shown.
    if (!RunGuarded([&] { f.FormShow(); })) return;
    f.sg->setFocus();
    plat::ui::execModal(&f);
}

// ---------------------------------------------------------------- detail

TQryMoveDetailFrm::TQryMoveDetailFrm(QWidget* parent, const QString& mode, const QueryCondition& cond,
                                     const QString& ptypeId)
    : TBillRowListFrm(parent, moveDetailDescription(mode, cond, ptypeId)), Mode(mode), Condition(cond),
      PtypeId(ptypeId), PtypeName(cond.ptypeName), KindName(findMode(mode) ? u8(findMode(mode)->kindName) : QString())
{
    // Mode, condition and goods are already built into the description given to the base, so what
    // remains here is the name and the two labels that Opening and PrintPairs use.
    setObjectName(QStringLiteral("TQryMoveDetailFrm"));
    LblSearchType = label("LblSearchType");
    LblSearchname = label("LblSearchname");
}

bool TQryMoveDetailFrm::Opening()
{
    // Column 9 was described with an empty title, because the caption of the second employee is
    // set in the main window and is only read at opening.
    sg->setCell(9, 0, MainFrm->Etype2Caption);
    LblSearchname->setText(PtypeName);
    setWindowTitle(KindName + u8("明细账本"));
    return true;
}

std::vector<std::pair<QString, QString>> TQryMoveDetailFrm::PrintPairs() const
{
    // The goods name carries the spaces added by Detail, which are trimmed off for printing.
    return {{u8("查询时间"), LabDate->text().trimmed()}, {u8("商品"), LblSearchname->text().trimmed()}};
}

// ---------------------------------------------------------------- openers

std::optional<QueryCondition> RunMoveStatCondition(QWidget* parent, const QString& mode)
{
    // The goods row is switched off because the tree already lists the goods, and the item is
    // picked there. The other modes need the dialog made for transfers, as they have a second
    // warehouse to ask for.
    if (is(mode, btAdPriceBill)) {
        TQueryConditionFrm dlg(parent);
        dlg.DisableRow(ConditionRow::Goods);
        return RunQueryCondition(dlg);
    }
    TMoveQueryConditionFrm dlg(parent);
    return RunQueryCondition(dlg);
}

void ShowMoveStat(QWidget* parent, const QString& mode, const QueryCondition& cond)
{
    // The form copies the condition, so changes made in its own condition dialog do not reach the
    // caller. It lives on the stack until the modal call returns.
    TQryMoveFrm f(parent, mode, cond);
    plat::ui::execModal(&f);
}
