/*
 * Builds the collection statistics and partner analysis windows, and the bill list opened from
 * them. The kind string picks a row of kKinds, and description turns it into the SQL pieces,
 * figures and columns the tree-level base class works with; the list view replaces the base
 * class's statement with its own. Conditions are lambdas that read the window when called, so new
 * dates or a changed view take effect once LoadLevel runs again. Detail hands the row's tree code
 * to the bill list or, for the analysis, to the receivable and payable ledger.
 */
#include "statistics/backmoneyfrm.h"

#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/stringgrid.h"
#include "platform/utf8.h"
#include "platform/widgets.h"
#include "query/dateselectfrm.h"
#include "statistics/arapfrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The root's own code. Codes below it do not begin with it: "0000100002" starts with "00001", so
// the root cannot serve as a subtree prefix and Statement swaps in "0".
const QString kBackRoot = QStringLiteral("00000");
const QColor kTotalRow(0xFF, 0xFF, 0xA6); // $00A6FFFF

// What differs between the kinds as plain data. The width key and the print key are separate
// because "W" prints under another key than the one its column widths are stored under.
struct KindInfo {
    const char* kind;
    const char* caption;
    const char* widthKey;
    const char* printKey;
    const char* table;
    const char* kindLetter;
    const char* code; // the journal row's code of the tree
};

// "B" and "W" share the partner tree and the journal's partner code; what sets them apart beyond
// captions and keys is decided in description. The first row doubles as the fallback of kindInfo.
const KindInfo kKinds[] = {
    {"B", "客户回款统计", "QryBBackMoneyStat", "QryBBackMoneyStat", "b_btype", "b", "btypeid"},
    {"E", "经手人回款统计", "QryEBackMoneyStat", "QryEBackMoneyStat", "b_employee", "e", "etypeid"},
    {"W", "往来分析", "QryWanglaiFenxi", "BtypeStat", "b_btype", "b", "btypeid"},
};

const KindInfo& kindInfo(const QString& kind)
{
    for (const KindInfo& k : kKinds)
        if (kind == QLatin1String(k.kind)) return k;
    // An unknown kind gets the "B" row. This agrees with description, where anything but "E"
    // counts as partners and anything but "W" as collections.
    return kKinds[0];
}

// The bill-type sides of the partner analysis: the group view counts the
// money and adjustment bills of each side too, the list view only the
// purchases, sales, their returns, payments and receipts (the bills of a
// side that move stock or settle others).
QStringList listSides()
{
    QStringList out;
    for (const BillTypeInfo& b : BillTypes())
        if (b.side != TradeSide::None && (b.reversal.stock != StockReversal::None || SettlesOthers(b.type)))
            out << b.codeText();
    return out;
}

// Cash, or an account of the bank folder.
const QString kMoney = QStringLiteral("(atypeid='0000100003' or substr(atypeid,1,10)='0000100004')");

// Builds one conditional sum: "total>0" becomes "decsum(case when w=0 and total>0 then total else
// 0 end)". The w=0 test keeps the balance rows out, and a row that fails the condition adds 0. The
// condition is joined with "and", so one containing "or" must bring its own parentheses, as kMoney
// does.
QString sumWhen(const QString& condition, const QString& value = QStringLiteral("total"))
{
    return QStringLiteral("decsum(case when w=0 and ") + condition + QStringLiteral(" then ") + value +
        QStringLiteral(" else 0 end)");
}

// The facts: the journal rows (w 0) with their bill's red mark, and for the
// partner trees the partners' balances (w 1), each counted on its own.
QString factFrom(const KindInfo& k)
{
    // The inner join drops journal rows that have no bill in billindex. The journal half sets ar
    // and ap to 0, so these rows add nothing to the balances.
    QString s = QStringLiteral("(select l.") + u8(k.code) +
        QStringLiteral(" as code, l.atypeid as atypeid, l.total as total, l.billtype as billtype, "
                       "l.billdate as billdate, i.redword as redword, 0 as ar, 0 as ap, 0 as w "
                       "from listtable l join billindex i on i.billid=l.billid");
    // Balances come in through a union and not a join, because a join would repeat them per
    // journal row: a partner with artotal 500 and three rows would show 1500. The select list must
    // keep the order and number of columns of the journal half.
    if (QLatin1String(k.table) == QLatin1String("b_btype"))
        s += QStringLiteral(" union all select typeid, '', 0, '', '', 0, artotal, aptotal, 1 from b_btype");
    return s + QStringLiteral(") f");
}

TreeLevelDesc description(const TQryBEBackMoneyStatFrm* self, const QString& kind)
{
    // This runs while the base class is being constructed, before the window's StatKind, Condition
    // and ViewMode exist. So the kind is passed in as a parameter, and self may be kept here but
    // its members read only later, inside the lambda.
    const KindInfo& k = kindInfo(kind);
    const bool partners = kind != QLatin1String("E");
    const bool analysis = kind == QLatin1String("W");
    TreeLevelDesc d;
    d.treeTable = u8(k.table);
    d.kindLetter = u8(k.kindLetter);
    d.treeFields = {QStringLiteral("usercode"), QStringLiteral("fullname")};
    d.factFrom = factFrom(k);
    d.factKey = QStringLiteral("code");
    // The kind is captured by value, while dates and view are read through self on each call, so
    // the same description serves after the dates or the view change.
    d.factWhere = [self, kind] {
        // Journal rows of the dates whose bill is not red (a reversed bill
        // and its red bill drop out); "B" also needs a partner.
        plat::Sql j(QStringLiteral("w=0"));
        j.andWhere(AppDb().rangeCondition(QStringLiteral("listtable"), QStringLiteral("billdate"),
                                          self->Condition.beginDate, self->Condition.endDate));
        j.andWhere(plat::Sql(QStringLiteral("redword=0")));
        if (kind == QLatin1String("B")) j.append(QStringLiteral(" and code<>''"));
        // The bill types are narrowed for the analysis in the list view alone, so a partner's
        // figures there can differ from those of the group view.
        if (kind == QLatin1String("W") && self->ViewMode == QLatin1String("list")) {
            j.append(QStringLiteral(" and "));
            j.append(plat::Sql::in(u"billtype", listSides()));
        }
        // The employee facts have no w=1 half, so the journal condition is complete as it is.
        if (kind == QLatin1String("E")) return j;
        // Balance rows carry an empty date and pass by w=1 instead of the date range. The balances
        // are therefore those now stored with the partner, whatever period is chosen. The outer
        // parentheses keep the "or" together when further conditions are added with "and".
        plat::Sql s(QStringLiteral("(("));
        s.append(j);
        s.append(QStringLiteral(") or w=1)"));
        return s;
    };
    const QString sales = QStringLiteral("atypeid='") + AtypeSalesIncome + QStringLiteral("'");
    // Money received is a positive row on a cash or bank account; negative rows on these accounts
    // are left out and not netted against it.
    const QString inMoney = kMoney + QStringLiteral(" and total>0");
    if (analysis) {
        const QString saleSide =
            QStringLiteral(" and billtype in ") + BillTypeCodeList(TradeSideCodes(TradeSide::Sale));
        const QString buySide =
            QStringLiteral(" and billtype in ") + BillTypeCodeList(TradeSideCodes(TradeSide::Purchase));
        // Each figure of the analysis also tests the side of the bill, so money received on a
        // purchase bill does not count as a collection. Payments are negative money rows with the
        // sign turned: a row of -300 shows as 300.
        d.figures = {
            {QStringLiteral("sales"), sumWhen(sales + saleSide)},
            {QStringLiteral("back"), sumWhen(inMoney + saleSide)},
            {QStringLiteral("buy"), sumWhen(QStringLiteral("atypeid='") + AtypeStock + QStringLiteral("'") + buySide)},
            {QStringLiteral("pay"), sumWhen(kMoney + QStringLiteral(" and total<0") + buySide, QStringLiteral("-total"))},
        };
    } else {
        // The two increase figures add positive rows only. Receivable rows of 100 and -40 give 100
        // here, not 60.
        d.figures = {
            {QStringLiteral("sales"), sumWhen(sales)},
            {QStringLiteral("back"), sumWhen(inMoney)},
            {QStringLiteral("arinc"),
             sumWhen(QStringLiteral("atypeid='") + AtypeReceivable + QStringLiteral("' and total>0"))},
            {QStringLiteral("apinc"), sumWhen(QStringLiteral("atypeid='") + AtypePayable + QStringLiteral("' and total>0"))},
        };
    }
    // The names given to the figures are the field names the columns below refer to, so a figure
    // and its column must be renamed together.
    if (partners)
        d.figures.insert(d.figures.end(), {{QStringLiteral("artotal"), QStringLiteral("decsum(ar)")},
                                           {QStringLiteral("aptotal"), QStringLiteral("decsum(ap)")}});

    const TreeFormat n = TreeFormat::Number;
    const QString code = partners ? QStringLiteral("单位编号") : QStringLiteral("职员编号");
    const QString name = partners ? QStringLiteral("单位名称") : QStringLiteral("职员名称");
    // Column 0 is not listed here, so the first entry is grid column 1. Detail relies on the name
    // being column 2, and the alignment loop and totalRowColumns on the figures starting at column
    // 3.
    d.columns = {
        {code, QStringLiteral("usercode"), 78},
        {name, QStringLiteral("fullname"), 82},
        {QStringLiteral("销售金额"), QStringLiteral("sales"), 78, n},
        {QStringLiteral("回款金额"), QStringLiteral("back"), 67, n},
    };
    if (analysis)
        d.columns.insert(d.columns.end(), {{QStringLiteral("进货金额"), QStringLiteral("buy"), 78, n},
                                           {QStringLiteral("付款金额"), QStringLiteral("pay"), 80, n}});
    else
        d.columns.insert(d.columns.end(), {{QStringLiteral("应收发生额"), QStringLiteral("arinc"), 78, n},
                                           {QStringLiteral("应付发生额"), QStringLiteral("apinc"), 80, n}});
    // Employees have no balances, so two untitled columns of the same widths take the place of
    // columns 7 and 8.
    if (partners)
        d.columns.insert(d.columns.end(), {{QStringLiteral("应收余额"), QStringLiteral("artotal"), 82, n},
                                           {QStringLiteral("应付余额"), QStringLiteral("aptotal"), 84, n}});
    else
        d.columns.insert(d.columns.end(), {{QString(), QString(), 82}, {QString(), QString(), 84}});
    // Columns 9 to 12 are unused; the bookkeeping columns start at 13.
    while (d.columns.size() < 12)
        d.columns.push_back({QString(), QString(), 0});
    // Every figure is an amount of money.
    for (TreeColumn& c : d.columns)
        c.money = c.format == n;
    d.numberWidth = 50;
    // Totals cover the columns that hold figures: 3 to 8 for partners, 3 to 6 for employees, whose
    // columns 7 and 8 are blank.
    d.totalRowColumns = partners ? std::vector<int>{3, 4, 5, 6, 7, 8} : std::vector<int>{3, 4, 5, 6};
    d.enterKey = TreeOpen::Row;
    d.downButton = TreeOpen::Row;
    d.escKey = TreeEsc::Up;
    d.widthKey = u8(k.widthKey);
    d.printKey = u8(k.printKey);
    d.hasPath = false;
    return d;
}

} // namespace

// ---------------------------------------------------------------------------
// The statistics window

TQryBEBackMoneyStatFrm::TQryBEBackMoneyStatFrm(QWidget* parent, const QString& kind, const ::QueryCondition& cond)
    : TTreeLevelFrm(parent, description(this, kind)), StatKind(kind), Condition(cond)
{
    setObjectName(QStringLiteral("TQryBEBackMoneyStatFrm"));
    setWindowTitle(u8(kindInfo(kind).caption));
    // Inserting at positions 0 and 1 puts the caption and then the period in front of whatever the
    // top bar already holds.
    topBar()->insertWidget(0, new QLabel(QStringLiteral("查询时间："), this));
    LblSearchDare = NewFilterLabel(this, "LblSearchDare");
    topBar()->insertWidget(1, LblSearchDare);
    btnSelKtype = plat::addButton(this, buttonBar(), "btnSelKtype", "查询条件&S");
    btnDetail = plat::addButton(this, buttonBar(), "btnDetail", "明细账本&M");
    btnList = plat::addButton(this, buttonBar(), "btnList", "列表&L");
    finishButtons();
    connect(btnSelKtype, &QPushButton::clicked, this, Guarded([this] { QueryCondition(); }));
    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { Detail(); }));
    connect(btnList, &QPushButton::clicked, this, Guarded([this] { ToggleView(); }));
    // Figures from column 3 on to the right.
    for (int c = 1; c < Desc().bookColumn(); ++c)
        sg->setColAlignment(c, (c >= 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TQryBEBackMoneyStatFrm::FormShow()
{
    // Showing the window starts in the group view again. The mode has to be set before the base
    // class's FormShow, because Statement and the fact condition both depend on it.
    ViewMode = QStringLiteral("group");
    btnList->setText(QStringLiteral("列表&L"));
    TTreeLevelFrm::FormShow();
}

plat::Sql TQryBEBackMoneyStatFrm::Statement(const QString& node) const
{
    if (ViewMode != QLatin1String("list")) return TTreeLevelFrm::Statement(node);
    // Every leaf (a row that never had a child) of the node's subtree with
    // its own figures; the root is no partner or employee.
    const TreeLevelDesc& d = Desc();
    // With the prefix "0" the whole tree is covered, including the root's own row, which the
    // statement excludes further down by its code.
    const QString prefix = node == kBackRoot ? QStringLiteral("0") : node;
    // The inner select computes a figure and the outer one reads it by name: "sales" gives
    // "decsum(...) as sales" inside and "coalesce(s.sales,0) as sales" outside. Without the
    // coalesce a leaf with no facts would come out null.
    QStringList outer, sums;
    for (const TreeFigure& f : d.figures) {
        sums << f.aggregate + QStringLiteral(" as ") + f.name;
        outer << QStringLiteral("coalesce(s.%1,0) as %1").arg(f.name);
    }
    // The left join keeps leaves that have no journal rows in the period.
    plat::Sql sql(QStringLiteral("select a.typeid, a.parid, a.soncount, a.sonsum, a.usercode, a.fullname, ") +
                  outer.join(QStringLiteral(", ")) + QStringLiteral(" from ") + d.treeTable +
                  QStringLiteral(" a left join (select code as k, ") + sums.join(QStringLiteral(", ")) +
                  QStringLiteral(" from ") + d.factFrom + QStringLiteral(" where "));
    // The facts are cut down to the subtree before grouping. They are then grouped by exact code,
    // so a leaf gets its own rows and nothing is rolled up from below.
    plat::Sql facts = plat::Sql::subtree(u"code", prefix);
    facts.andWhere(d.factWhere());
    sql.append(facts);
    sql.append(QStringLiteral(" group by code) s on s.k=a.typeid where a.deleted=0 and a.soncount=0 and a.typeid<>'00000' and "));
    sql.append(plat::Sql::subtree(u"a.typeid", prefix));
    sql.append(QStringLiteral(" order by a.typeid"));
    return sql;
}

void TQryBEBackMoneyStatFrm::LevelLoaded()
{
    const KindInfo& k = kindInfo(StatKind);
    setWindowTitle(u8(k.caption));
    LoadColWidths(sg, u8(k.widthKey));
    // The period of the figures just loaded.
    LblSearchDare->setText(QStringLiteral("从 ") + Condition.beginDate + QStringLiteral(" 至 ") + Condition.endDate +
                           Spaces(10));
    // Row 0 is the header, so a grid without data rows is left alone. The total row is recognised
    // by its text in column 0, not by its position alone.
    const int last = sg->rowCount() - 1;
    if (last >= 1 && sg->cell(0, last) == QStringLiteral("合计")) sg->setRowColor(last, kTotalRow);
}

void TQryBEBackMoneyStatFrm::LevelUp()
{
    // The list view mixes leaves of different depths, so there is no single level to go up from
    // and the call does nothing.
    if (ViewMode == QLatin1String("group")) TTreeLevelFrm::LevelUp();
}

void TQryBEBackMoneyStatFrm::EscapePressed()
{
    if (RowParId(1) == kBackRoot)
        reject();
    else
        LevelUp();
}

void TQryBEBackMoneyStatFrm::LeafAction()
{
    // In the list view activating a leaf does nothing; the ledger button still works there, as it
    // calls Detail directly.
    if (ViewMode == QLatin1String("group")) Detail();
}

void TQryBEBackMoneyStatFrm::QueryCondition()
{
    // Inside the class the method's name hides the global type, hence the leading "::". Only the
    // two dates are taken over, so the condition's other fields keep their values. A cancelled
    // dialog changes no dates, yet the level is still loaded again.
    if (const std::optional<::QueryCondition> c = RunDateSelect(this)) {
        Condition.beginDate = c->beginDate;
        Condition.endDate = c->endDate;
    }
    LoadLevel(CurParId);
}

void TQryBEBackMoneyStatFrm::ToggleView()
{
    // The node stays the same, so the list covers the subtree of the level on screen and switching
    // back returns to that level. The button names the view it leads to, not the current one.
    const bool toList = ViewMode == QLatin1String("group");
    ViewMode = toList ? QStringLiteral("list") : QStringLiteral("group");
    btnList->setText(toList ? QStringLiteral("分组&L") : QStringLiteral("列表&L"));
    LoadLevel(CurParId);
}

void TQryBEBackMoneyStatFrm::Detail()
{
    const int row = CurrentRow();
    const QString id = RowTypeId(row);
    // A row without a tree code has nothing to open.
    if (id.isEmpty()) return;
    const QString name = sg->cell(2, row);
    // The analysis ledger asks for its own choices in a dialog, so the window's dates are not
    // passed on. The collection kinds pass Condition, and a folder row works too, because the bill
    // list uses the code as a prefix.
    if (StatKind == QLatin1String("W"))
        OpenArApLedger(this, id, name);
    else
        ShowBackMoneyDetail(this, StatKind, id, name + Spaces(8), Condition);
}

std::vector<std::pair<QString, QString>> TQryBEBackMoneyStatFrm::PrintPairs() const
{
    return {{QStringLiteral("空"), QString()}};
}

// ---------------------------------------------------------------------------
// The bill list

namespace {

BillRowListDesc detailDesc(const TBackMoneyDetailFrm* f)
{
    // The form's members are not yet constructed when this runs, so its fields may be read only
    // inside the lambdas.
    BillRowListDesc d;
    d.select = [] {
        return plat::Sql(QStringLiteral(
            "select b.billid, b.billdate, b.billcode, b.billtype, b.summary, b.total, b.intotal, b.comment, "
            "b.redword, e.fullname as ename, b1.fullname as bname, a.fullname as aname "
            "from billindex b left join b_employee e on b.etypeid=e.typeid "
            "left join b_btype b1 on b.btypeid=b1.typeid left join b_atype a on b.atypeid=a.typeid"));
    };
    d.where = [f] {
        plat::Sql w(QStringLiteral("b.ifcheck=1"));
        // The kind decides whether the code is matched against the bill's partner or its employee.
        w.andWhere(plat::Sql::subtree(f->StatKind == QLatin1String("B") ? u"b.btypeid" : u"b.etypeid", f->NodeId));
        w.andWhere(AppDb().rangeCondition(QStringLiteral("billindex"), QStringLiteral("b.billdate"), f->BeginDate,
                                          f->EndDate));
        return w;
    };
    d.dates = [f] { return std::pair(f->BeginDate, f->EndDate); };
    d.orderBy = QStringLiteral("order by b.billid");
    // Column 5 shows the other party, the employee in a partner's list and the partner in an
    // employee's. Its title is left empty here because the kind is not yet known; Opening fills it
    // in.
    d.columns = {
        {"日期", "billdate", 78, ListFormat::Date},
        {"单据编号", "billcode", 82},
        {"单据类型", "billtype", 78, ListFormat::BillType},
        {"单据摘要", "summary", 67},
        {"", [f](const plat::Row& r) { return r.str(f->StatKind == QLatin1String("B") ? "ename" : "bname"); }, 78},
        {"单据金额", "total", 80},
        {"收款账户", "aname", 82},
        {"收款金额", "intotal", 84},
        {"附加说明", "comment", 84},
    };
    d.colCount = 10;
    d.numberWidth = 40;
    d.idCol = 10;
    d.typeCol = 11;
    d.redCol = 12;
    d.redNumber = true;
    d.redItems = {QStringLiteral("全部显示"), QStringLiteral("不显示红冲单据")};
    d.redFilter = QStringLiteral("b.redword=0");
    d.emptyNotice = QStringLiteral("该时间段内没有明细单据！");
    d.empty = EmptyResult::Kept;
    d.enterOpens = true;
    d.labels = {{"LblKtype", "", "单位名称:     "}, {"labatype", ""}};
    d.buttons = {{"btnShowBill", "查看单据&S", ListButtonRole::Open},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.widthKey = QStringLiteral("backmoneydetail");
    d.printPairs = {{QStringLiteral("查询时间"), "LabDate"}};
    return d;
}

} // namespace

TBackMoneyDetailFrm::TBackMoneyDetailFrm(QWidget* parent) : TBillRowListFrm(parent, detailDesc(this))
{
    setObjectName(QStringLiteral("TBackMoneyDetailFrm"));
    // The widgets are looked up by the names given in detailDesc, so both places must change
    // together.
    LblKtype = label("LblKtype");
    labatype = label("labatype");
    btnShowBill = button("btnShowBill");
    btnPrint = button("btnPrint");
    btnClose = button("btnClose");
    // Columns 6 and 8 are the bill amount and the amount received.
    for (int c : {6, 8})
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

bool TBackMoneyDetailFrm::Opening()
{
    // The opener has set StatKind by now, which the constructor could not count on. Anything but
    // "B" is treated as an employee; Detail never sends "W" here.
    const bool partner = StatKind == QLatin1String("B");
    setWindowTitle(partner ? QStringLiteral("客户回款统计明细账本") : QStringLiteral("经手人回款统计明细账本"));
    sg->setCell(5, 0, partner ? QStringLiteral("经手人") : QStringLiteral("客户名称"));
    LblKtype->setText(partner ? QStringLiteral("单位名称:     ") : QStringLiteral("经手人:     "));
    return true;
}

QString TBackMoneyDetailFrm::PrintKey() const
{
    return StatKind == QLatin1String("B") ? QStringLiteral("QryBBackMoneyDetail") : QStringLiteral("QryEBackMoneyDetail");
}

void ShowBackMoneyDetail(QWidget* owner, const QString& kind, const QString& nodeId, const QString& name,
                         const QueryCondition& cond)
{
    TBackMoneyDetailFrm f(owner);
    // Kind, code and dates must be in place before ShowBillRowList, since the conditions read them
    // from the form.
    f.StatKind = kind;
    f.NodeId = nodeId;
    f.BeginDate = cond.beginDate;
    f.EndDate = cond.endDate;
    f.labatype->setText(name);
    ShowBillRowList(f);
}
