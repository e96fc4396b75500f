/*
 * Shows what partners owe and are owed as a tree of levels, and the dated ledger of one partner or
 * folder. Both windows are mainly data: listDesc and ledgerDesc fill descriptions for the base
 * classes, and the overrides add captions, a total row, upward navigation and print values. Ledger
 * takes the current row's id to OpenArApLedger, which asks for kind and dates; ShowArApLedger then
 * builds the window, sets BtypeId and runs it. The ledger's lambdas read BtypeId and Dates from
 * the window when called, so BtypeId must be set before ShowBillRowList.
 */
#include "statistics/arapfrm.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/stringgrid.h"
#include "platform/widgets.h"
#include "query/arapselectfrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kRoot = QStringLiteral("00000");
// QColor takes red, green, blue, while the hex value in the note holds blue, green, red: 95 is the
// blue part.
const QColor kLastRow(0xFF, 0xFF, 0x95); // $0095FFFF
constexpr int kColName = 2;
// Grid columns follow the order of d.columns in listDesc, counted from 1: artotal is the seventh
// entry, aptotal the eighth. Inserting a column before them means changing these constants too.
constexpr int kColAr = 7;
constexpr int kColAp = 8;

TreeLevelDesc listDesc()
{
    TreeLevelDesc d;
    d.treeTable = QStringLiteral("b_btype");
    d.kindLetter = QStringLiteral("b");
    d.treeFields = {QStringLiteral("usercode"), QStringLiteral("fullname"), QStringLiteral("address"),
                    QStringLiteral("person"),   QStringLiteral("tel1"),     QStringLiteral("tel2"),
                    QStringLiteral("comment")};
    // The partner rows are the facts: a folder sums every row of its
    // subtree, deleted ones too.
    d.factFrom = QStringLiteral("b_btype");
    // Facts and tree come from the same table, so a partner's figures are tied to it by its own
    // typeid.
    d.factKey = QStringLiteral("typeid");
    d.figures = {{QStringLiteral("artotal"), QStringLiteral("decsum(artotal)")},
                 {QStringLiteral("aptotal"), QStringLiteral("decsum(aptotal)")}};
    d.sortItems = {QStringLiteral("全部显示"), QStringLiteral("应收应付为0"), QStringLiteral("应收应付不为0")};
    // One filter for each choice after the first; "全部显示" has none. Keep the order in step with
    // sortItems.
    d.leafItems = {TreeLeaves::Zero, TreeLeaves::NonZero};
    d.leafFigures = {QStringLiteral("artotal"), QStringLiteral("aptotal")};
    d.columns = {
        {QStringLiteral("单位编号"), QStringLiteral("usercode"), 78},
        {QStringLiteral("单位名称"), QStringLiteral("fullname"), 82},
        {QStringLiteral("地址"), QStringLiteral("address"), 78},
        {QStringLiteral("联系人"), QStringLiteral("person"), 67},
        {QStringLiteral("电话"), QStringLiteral("tel1"), 78},
        {QStringLiteral("手机"), QStringLiteral("tel2"), 80},
        {QStringLiteral("应收款"), QStringLiteral("artotal"), 82, TreeFormat::Number, false, true},
        {QStringLiteral("应付款"), QStringLiteral("aptotal"), 84, TreeFormat::Number, false, true},
        {QStringLiteral("备注"), QStringLiteral("comment"), 84},
        {QString(), QString(), 84},
        {QString(), QString(), 84},
        {QString(), QString(), 84},
    };
    d.numberWidth = 50;
    d.totalRowColumns = {kColAr, kColAp};
    d.enterKey = TreeOpen::Folder;
    d.downButton = TreeOpen::Folder;
    d.escKey = TreeEsc::Up;
    d.widthKey = QStringLiteral("BtypeArAp");
    d.printKey = QStringLiteral("BtypeArAp");
    d.helpTopic = QStringLiteral("财务管理\\往来报表\\应收应付款查询");
    return d;
}

// ---- ledger ----

enum LedgerCol { CDate = 1, CCode, CType, CSummary, CPartner, CEtype, CEtype2, CInc, CDec, CBalance };
// Column 0 plus the sixteen entries of d.columns in ledgerDesc, which puts billid in the last
// column, 16.
constexpr int kLedgerCols = 17;

QString text(double v)
{
    return MoneyText(v);
}

// The description is built before the window's own members: the kind
// comes as an argument.
BillRowListDesc ledgerDesc(const TBtypeArApDetailFrm* f, bool ar)
{
    // The account that counts as positive in this ledger. The row amounts, both amount columns and
    // the opening balance take their sign from it, so they must all use the same one.
    const QString own = ar ? AtypeReceivable : AtypePayable;
    // Captures the window pointer, not the id: this function runs before the window's members are
    // constructed, so BtypeId may be read only when the lambda is called. The subtree condition
    // lets a folder's ledger cover the partners below it.
    auto partners = [f](const QString& column) { return plat::Sql::subtree(column, f->BtypeId); };
    auto accounts = [](const QString& column) {
        return plat::Sql::in(column, QStringList{AtypeReceivable, AtypePayable});
    };

    BillRowListDesc d;
    d.size = QSize(1000, 600);
    // The row's change of the ledger's balance: its own account's amount,
    // the other account's amount negated.
    d.select = [own] {
        // The placeholder takes the own account. In a receivable ledger a receivable row of 100
        // gives move 100 and a payable row of 30 gives -30. The left joins keep a row whose
        // partner or employee is not found.
        return plat::Sql(QStringLiteral("select i.billid, i.billdate, i.billcode, i.billtype, i.summary, "
                                        "b.fullname as bname, e.fullname as ename, g.total, g.atypeid, "
                                        "e2.fullname as e2name, i.redword, "
                                        "case when g.atypeid=? then g.total else 0-g.total end as move "
                                        "from listtable g left join billindex i on g.billid=i.billid "
                                        "left join b_btype b on g.btypeid=b.typeid "
                                        "left join b_employee e on g.etypeid=e.typeid "
                                        "left join b_employee e2 on g.etypeid2=e2.typeid"),
                         {own});
    };
    d.where = [f, partners, accounts] {
        // Both accounts are listed in either kind of ledger, because an entry on the other account
        // also moves the net balance.
        plat::Sql w = accounts(QStringLiteral("g.atypeid"));
        w.andWhere(partners(QStringLiteral("g.btypeid")));
        w.andWhere(AppDb().rangeCondition(QStringLiteral("listtable"), QStringLiteral("g.billdate"), f->Dates.beginDate,
                                          f->Dates.endDate));
        return w;
    };
    d.dates = [f] { return std::pair(f->Dates.beginDate, f->Dates.endDate); };
    // Bill id and then rowid give the rows a fixed order, which a running balance depends on.
    d.orderBy = QStringLiteral("order by i.billid, g.rowid");
    // An own-account row raises the balance by a positive amount; an
    // other-account row lowers it by a positive (or zero) one.
    auto increase = [own](const plat::Row& r) {
        const double t = r.num("total");
        // With decrease below, this fills exactly one of the two columns. Own account: 100 is an
        // increase of 100, -40 a decrease of 40. Other account: 30 is a decrease of 30, -30 an
        // increase of 30. Zero goes to the decrease side.
        if (r.str("atypeid") == own) return t > 0 ? text(t) : QString();
        return t < 0 ? text(0.0 - t) : QString();
    };
    auto decrease = [own](const plat::Row& r) {
        const double t = r.num("total");
        if (r.str("atypeid") == own) return t > 0 ? QString() : text(0.0 - t);
        return t >= 0 ? text(t) : QString();
    };
    // The order must match LedgerCol, whose values address these columns by number; the blank
    // entries hold positions so that billid stays at 16.
    d.columns = {
        {"单据日期", "billdate", 78, ListFormat::Date},
        {"单据编号", "billcode", 82},
        {"单据类型", "billtype", 78, ListFormat::BillType},
        {"单据摘要", "summary", 67},
        {"往来单位", "bname", 78},
        {"经手人", "ename", 80},
        {"", "e2name", 82}, // the second employee's caption, at opening
        {"增加", increase, 84},
        {"减少", decrease, 84},
        {"当前余额", "", 84},
        {"", "", 84},
        {"", "", 84},
        {"", "", 0},
        {"", "", 0},
        {"", "", 0},
        {"billid", "", 0},
    };
    d.colCount = kLedgerCols;
    d.numberWidth = 40;
    d.idCol = 16;
    d.typeCol = 17;
    d.redCol = 18;
    d.redItems = {QStringLiteral("全部显示"), QStringLiteral("不显示红冲单据")};
    d.emptyNotice = QStringLiteral("该时间段内没有明细单据！");
    // Opening = the net balance now less every movement from the begin date
    // on: N + P - R for the receivable ledger, N - P + R for the payable one.
    d.balances = {{CBalance, QStringLiteral("move"),
                   [partners, ar] {
                       // One exact sum over the raising and, negated, the lowering figures.
                       plat::Sql s(ar ? QStringLiteral("select coalesce(decsum(v),0) from (select artotal as v "
                                                       "from b_btype where ")
                                      : QStringLiteral("select coalesce(decsum(v),0) from (select aptotal as v "
                                                       "from b_btype where "));
                       // Example for the receivable ledger: artotal 500 and aptotal 200 give 300
                       // now; with movements of 120 since the begin date the opening balance is
                       // 180. The coalesce turns a sum over no rows into 0.
                       s.append(partners(QStringLiteral("typeid")));
                       // It has to be "union all": a plain union drops equal rows, so two partners
                       // owing 100 each would count once.
                       s.append(ar ? QStringLiteral(" union all select 0-aptotal from b_btype where ")
                                   : QStringLiteral(" union all select 0-artotal from b_btype where "));
                       s.append(partners(QStringLiteral("typeid")));
                       s.append(QStringLiteral(")"));
                       return s;
                   },
                   QStringLiteral("listtable"),
                   QStringLiteral("case when atypeid='") + own + QStringLiteral("' then total else 0-total end"),
                   [partners, accounts] {
                       // Must select the same accounts and partners as d.where, or the opening
                       // balance would not fit the listed rows. The names have no "g." prefix
                       // because listtable is given here without an alias.
                       plat::Sql w = accounts(QStringLiteral("atypeid"));
                       w.andWhere(partners(QStringLiteral("btypeid")));
                       return w;
                   },
                   ListFormat::Money}};
    d.openingName = "labtotal";
    d.openingCaption = QStringLiteral("此前余额：");
    // The names given here and for the buttons are the ones the window's constructor looks its
    // widgets up by; change them together.
    d.labels = {{"labbtype", "单位名称：            "}};
    d.twoLines = true;
    d.buttons = {{"btnShowBill", "查看单据&S", ListButtonRole::Open},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.widthKey = QStringLiteral("BtypeArApDetail");
    d.printKey = QStringLiteral("BtypeArApDetail");
    return d;
}

} // namespace

// ---------------------------------------------------------------------------
// The list

TBtypeArApFrm::TBtypeArApFrm(QWidget* parent) : TTreeLevelFrm(parent, listDesc())
{
    setObjectName(QStringLiteral("TBtypeArApFrm"));
    setWindowTitle(QStringLiteral("应收应付查询"));
    LblPath->setText(QStringLiteral("全部商品\\"));
    btnmodify = plat::addButton(this, buttonBar(), "btnmodify", "明细账本&M");
    finishButtons();
    connect(btnmodify, &QPushButton::clicked, this, Guarded([this] { Ledger(); }));
    for (int c = 1; c < Desc().bookColumn(); ++c)
        sg->setColAlignment(c, (c == kColAr || c == kColAp ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TBtypeArApFrm::LevelLoaded()
{
    // The last row totals also when the level is empty: blank rows, then
    // "合计" with 0 and 0.
    const int last = sg->rowCount() - 1;
    if (last < 1) return;
    // Column 0 of the first body row is empty only when the level has no entries; otherwise the
    // loaded total row keeps its values and is just coloured.
    if (sg->cell(0, 1).isEmpty()) {
        sg->setCell(0, last, QStringLiteral("合计"));
        sg->setCell(kColAr, last, QStringLiteral("0"));
        sg->setCell(kColAp, last, QStringLiteral("0"));
    }
    sg->setRowColor(last, kLastRow);
}

void TBtypeArApFrm::LevelUp()
{
    // The rows of a level share their parent, so the first row's parent id is the folder now open.
    // The level to load is the one that folder itself stands in, hence the query for its parid.
    const QString par = RowParId(1);
    if (par == kRoot) return;
    const plat::Rows r =
        AppDb().query(QStringLiteral("select parid from b_btype where deleted=0 and typeid=?"), {par});
    // When the open folder is deleted or not found there is no level to go up to, and the window
    // closes.
    if (r.empty()) {
        reject();
        return;
    }
    LoadLevel(r.first().str(0));
}

void TBtypeArApFrm::Ledger()
{
    const int row = CurrentRow();
    const QString id = RowTypeId(row);
    // A row without an id, such as a blank one, opens nothing. A folder's id is accepted, since
    // the ledger covers a whole subtree.
    if (id.isEmpty()) return;
    OpenArApLedger(this, id, sg->cell(kColName, row));
}

std::vector<std::pair<QString, QString>> TBtypeArApFrm::PrintPairs() const
{
    return {{QStringLiteral("空"), QString()}};
}

// ---------------------------------------------------------------------------
// The ledger

TBtypeArApDetailFrm::TBtypeArApDetailFrm(QWidget* parent, const QString& ledgerKind, const QueryCondition& dates)
    : TBillRowListFrm(parent, ledgerDesc(this, ledgerKind == QLatin1String("AR"))), LedgerKind(ledgerKind),
      Dates(dates)
{
    // Any kind other than "AR" has built the payable description by now.
    setObjectName(QStringLiteral("TBtypeArApDetailFrm"));
    labbtype = label("labbtype");
    labtotal = label("labtotal");
    btnShowBill = button("btnShowBill");
    btnPrint = button("btnPrint");
    btnClose = button("btnClose");
    for (int c : {CInc, CDec, CBalance})
        sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

bool TBtypeArApDetailFrm::Opening()
{
    setWindowTitle(Receivable() ? QStringLiteral("应收账-明细账本查询") : QStringLiteral("应付款-明细账本查询"));
    // The description leaves this caption blank; it is taken from the main window each time the
    // ledger opens.
    sg->setCell(CEtype2, 0, MainFrm->Etype2Caption);
    sg->setCell(16, 0, QStringLiteral("billid"));
    return true;
}

std::vector<std::pair<QString, QString>> TBtypeArApDetailFrm::PrintPairs() const
{
    // The label texts may carry padding spaces, so they are trimmed for printing.
    return {{QStringLiteral("查询时间"), LabDate->text()},
            {QStringLiteral("单位名称"), labbtype->text().trimmed()},
            {QStringLiteral("此前余量"), labtotal->text().trimmed()},
            {QStringLiteral("报表标题"), windowTitle()}};
}

void ShowArApLedger(QWidget* owner, const QString& btypeId, const QString& ledgerKind, const QString& name,
                    const QueryCondition& dates)
{
    TBtypeArApDetailFrm f(owner, ledgerKind, dates);
    // Has to come between construction and ShowBillRowList, whose queries read it through the
    // pointer held by the lambdas. For the same reason the window must stay in place while it is
    // in use.
    f.BtypeId = btypeId;
    f.labbtype->setText(name);
    ShowBillRowList(f);
}

void OpenArApLedger(QWidget* owner, const QString& btypeId, const QString& name)
{
    const std::optional<ArApChoice> choice = RunArApSelect(owner);
    if (!choice) return;
    // The six spaces only pad the label; PrintPairs trims them off again. A caller that already
    // knows kind and dates can call ShowArApLedger directly and skip the dialog.
    ShowArApLedger(owner, btypeId, choice->kind, name + Spaces(6), choice->dates);
}
