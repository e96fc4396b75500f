/*
 * Lists the accounts of a mode (cash and bank, other income, fixed assets or expenses) and shows
 * one account's ledger with an opening and a running balance. TBankFrm fills its grid from
 * listStatement, and Detail opens the ledger by the account code kept in a hidden column.
 * ShowAccountLedger sets account and dates on the form, which the lambdas of ledgerDesc then read.
 * For a subtree holding the receivable or payable account, PartnerMoves replaces plain journal
 * amounts by netted moves; its load must run before its moves are asked for.
 */
#include "statistics/bankfrm.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "platform/gridfit.h"
#include "platform/sqlfrag.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "statistics/accountledger.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace {

// Shared by both grids. In the account list the last hidden field, LSonSum2, is column 16; in the
// ledger columns 0 to 12 are visible and the hidden ones start at 13. Fewer columns would cut off
// the fields kept there.
constexpr int kColCount = 17;


// ---- account list ----

enum ListCol { LNo = 0, LCode, LName, LTotal, LSonSum, LCanEdit, LTypeId = 13, LParId, LSonCount, LSonSum2 };

// One key for all modes, so a width changed in one mode's list also applies to the others.
const QString kListWidthKey = QStringLiteral("bank");

struct ModeInfo {
    const char* mode;
    const char* caption;
    const char* printKey;
};

// The first row is also the fallback for an unknown mode, matching the last branch of
// listStatement, which lists cash and bank.
const ModeInfo kModes[] = {{"bank", "现金银行查询", "BankQry"},
                           {"income", "本期其它收入查询", "IncomeQry"},
                           {"fixed", "固定资产查询", "FixedQry"},
                           {"expense", "本期费用查询", "ExpenseQry"}};

const ModeInfo& modeInfo(const QString& mode)
{
    for (const ModeInfo& m : kModes)
        if (mode == QLatin1String(m.mode)) return m;
    return kModes[0];
}

// The accounts a mode lists, live rows in code order.
plat::Sql listStatement(const QString& mode)
{
    // The parentheses opened here and closed before the order clause keep the "or" of the cash and
    // bank branch under the deleted=0 test.
    plat::Sql s(QStringLiteral("select * from b_atype where deleted=0 and ("));
    if (mode == QLatin1String("income"))
        s.append(plat::Sql::subtree(u"typeid", AtypeIncomeTypes));
    else if (mode == QLatin1String("fixed"))
        s.append(plat::Sql::subtree(u"typeid", AtypeFixedAssets));
    else if (mode == QLatin1String("expense"))
        s.append(plat::Sql::subtree(u"typeid", AtypeExpenseTypes));
    else {
        s.append(QStringLiteral("("));
        s.append(plat::Sql::subtree(u"typeid", AtypeCash));
        s.append(QStringLiteral(") or ("));
        s.append(plat::Sql::subtree(u"typeid", AtypeBank));
        s.append(QStringLiteral(")"));
    }
    s.append(QStringLiteral(") order by typeid"));
    return s;
}

// ---- ledger ----

using plat::num::Decimal;

// An account subtree holding the receivable or payable account moves as
// month end derives them: by the partners' balances, each partner netting
// its two sides. A journal row of either account moves the receivable by
// the change it made to the partner's receivable, and the payable by the
// change to its payable (a purchase return's receivable row on a supplier
// lowers the payable). Replayed back from the partners' balances now, in
// the order the rows were posted.
class PartnerMoves {
public:
    // An account's code is a prefix of the codes below it, so startsWith is true for the
    // receivable or payable account itself and for any folder above it. A folder above both sets
    // both flags.
    explicit PartnerMoves(const QString& account)
        : receivable_(AtypeReceivable.startsWith(account)), payable_(AtypePayable.startsWith(account))
    {
    }
    bool holdsPartners() const { return receivable_ || payable_; }

    // Reads the partners and their journal rows again; the balance at the
    // begin date of the subtree.
    Decimal load(const QString& account, const QString& beginDate)
    {
        // A reload starts from nothing, so moves of an earlier run cannot linger.
        moves_.clear();
        struct Partner {
            Decimal net;
            bool fixed = false; // both sides held: netting leaves it alone
        };
        QHash<QString, Partner> partners;
        Decimal live;
        AppDb().each(QStringLiteral("select typeid, artotal, aptotal from b_btype"), {}, [&](const plat::Cursor& c) {
            // A partner is reduced to one signed number, receivable less payable: positive when
            // the partner owes, negative when the partner is owed. The live balance takes just the
            // sides that the subtree holds.
            const Decimal ar = BookAmount(c.number(1)), ap = BookAmount(c.number(2));
            partners.insert(c.text(0), {ar - ap, !ar.isZero() && !ap.isZero()});
            if (receivable_) live += ar;
            if (payable_) live += ap;
        });
        const auto positive = [](const Decimal& d) { return d > Decimal() ? d : Decimal(); };
        // The rows are read newest first and without a date limit, because the net starts at
        // today's value and each step undoes one row. In another order the net before and after a
        // row would be wrong, and with it the split between the two sides.
        const plat::Rows rows = AppDb().query(
            QStringLiteral("select rowid, atypeid, btypeid, total from listtable where atypeid in (?, ?) "
                           "order by rowid desc"),
            {AtypeReceivable, AtypePayable});
        for (const plat::Row r : rows) {
            const auto it = partners.find(r.str(2));
            // A row whose partner is not found, or whose partner holds both sides, moves nothing.
            // It is still entered, with zero.
            if (it == partners.end() || it->fixed) {
                moves_.insert(r.integer("rowid"), Decimal());
                continue;
            }
            const Decimal x = BookAmount(r.num("total"));
            const Decimal after = it->net;
            // Undoes the row: a receivable row raised the net by its amount, a payable row lowered
            // it.
            const Decimal before = after - (r.str(1) == AtypeReceivable ? x : -x);
            it->net = before;
            Decimal move;
            // A side's balance is the net cut off at zero, so a row crossing zero moves both
            // sides. With a net of 100 after a receivable row of 150, the net before was -50: the
            // receivable moves by 100 - 0 = 100 and the payable by 0 - 50 = -50.
            if (receivable_) move += positive(after) - positive(before);
            if (payable_) move += positive(-after) - positive(-before);
            moves_.insert(r.integer("rowid"), move);
        }
        // The other accounts of the subtree as they stand, less their rows
        // since the begin date; the partner rows since then by their moves.
        plat::Sql others(QStringLiteral("select total from b_atype where deleted=0 and sonsum=0 and "
                                        "typeid not in (?, ?) and "),
                         {AtypeReceivable, AtypePayable});
        others.append(plat::Sql::subtree(u"typeid", account));
        AppDb().each(others, [&live](const plat::Cursor& c) { live += BookAmount(c.number(0)); });
        // Rows of both partner accounts are read even when the subtree holds just one of them,
        // since a row of either can move the other side. The empty end date leaves the range open,
        // as the balance being rolled back is today's.
        plat::Sql since(QStringLiteral("select rowid, atypeid, total from listtable where ("));
        since.append(plat::Sql::subtree(u"atypeid", account));
        since.append(QStringLiteral(" or atypeid in (?, ?)) and "), {AtypeReceivable, AtypePayable});
        since.append(AppDb().rangeCondition(QStringLiteral("listtable"), QStringLiteral("billdate"), beginDate,
                                            QVariant()));
        // Taking off the later moves gives the opening balance: 500 now, with moves of 200 and -50
        // since the begin date, gives 350. This needs the replay above to be finished, because
        // move looks partner rows up in its result.
        AppDb().each(since,
                     [&](const plat::Cursor& c) { live -= move(c.text(0).toLongLong(), c.text(1), c.number(2)); });
        return live;
    }

    // A journal row's move of the subtree's balance.
    Decimal move(long long rowid, const QString& atypeId, double total) const
    {
        // A partner row that is not in the table yields a default Decimal, so asking before load
        // gives zero for such rows instead of an error.
        if (atypeId == AtypeReceivable || atypeId == AtypePayable) return moves_.value(rowid);
        return BookAmount(total);
    }

private:
    bool receivable_, payable_;
    QHash<long long, Decimal> moves_;
};

BillRowListDesc ledgerDesc(const TBankDetailFrm* f)
{
    // Reads the account code when called, not now: this function runs in the form's constructor,
    // before AtypeId is set.
    auto account = [f](const QString& column) { return plat::Sql::subtree(column, f->AtypeId); };
    BillRowListDesc d;
    d.select = [] {
        // The journal row's rowid is selected as lrowid because the replayed moves are stored
        // under it. The left joins keep journal rows that have no bill, partner or employee.
        return plat::Sql(QStringLiteral(
            "select i.billid, i.billdate, i.billtype, i.summary, i.billcode, i.comment, e.fullname as ename, "
            "be.fullname as billename, g.total, g.rowid as lrowid, g.atypeid as latypeid, a.fullname as aname, "
            "coalesce(i.redword,0) as redword, "
            "b.fullname as bname from listtable g left join billindex i on g.billid=i.billid "
            "left join b_atype a on g.atypeid=a.typeid left join b_btype b on i.btypeid=b.typeid "
            "left join b_employee be on i.bille=be.typeid left join b_employee e on g.etypeid=e.typeid"));
    };
    // Built once the window's account is set (ShowAccountLedger).
    auto partners = std::make_shared<std::optional<PartnerMoves>>();
    const auto holdsPartners = [f, partners] {
        // The lambdas share one PartnerMoves, created on first use. Its two flags are fixed at
        // that moment, so AtypeId must be set before the first call and not change afterwards.
        if (!*partners) partners->emplace(f->AtypeId);
        return (*partners)->holdsPartners();
    };
    d.where = [f, account, holdsPartners] {
        // The parentheses hold the account test and the added partner accounts together, so the
        // date range applies to both.
        plat::Sql w(QStringLiteral("("));
        w.append(account(QStringLiteral("g.atypeid")));
        // The partner rows of either side move the receivable and payable.
        if (holdsPartners()) w.append(QStringLiteral(" or g.atypeid in (?, ?)"), {AtypeReceivable, AtypePayable});
        w.append(QStringLiteral(")"));
        w.andWhere(AppDb().rangeCondition(QStringLiteral("listtable"), QStringLiteral("g.billdate"), f->BeginDate,
                                          f->EndDate));
        return w;
    };
    d.dates = [f] { return std::pair(f->BeginDate, f->EndDate); };
    // The list goes by bill and the replay by posting order, which is why a move is fetched by
    // rowid and not worked out from the row shown above.
    d.orderBy = QStringLiteral("order by i.billid, g.rowid");
    // A row's move of the account's balance: its amount, or for a partner
    // row in a subtree holding partners, what its netting moved.
    auto moveOf = [partners, holdsPartners](const plat::Row& r) {
        if (!holdsPartners()) return BookDecimal(r.num("total"));
        return (*partners)->move(r.integer("lrowid"), r.str("latypeid"), r.num("total"));
    };
    // A row's move goes into exactly one of the two amount columns: 200 shows as an increase, -200
    // as a decrease of 200, and zero falls to the decrease side. The last column has no field, as
    // the running balance of column 12 is set up in d.balances.
    d.columns = {
        {"单据日期", "billdate", 80},
        {"单据编号", "billcode", 120},
        {"单据类型", "billtype", 80, ListFormat::BillType},
        {"单据摘要", "summary", 100},
        {"往来单位", "bname", 100},
        {"科目名称", "aname", 100},
        {"经手人", "ename", 60},
        {"制单人", "billename", 60},
        {"附加说明", "comment", 100},
        {"增加金额", [moveOf](const plat::Row& r) { return moveOf(r) > Decimal() ? moveOf(r).text() : QString(); },
         80},
        {"减少金额", [moveOf](const plat::Row& r) { return moveOf(r) > Decimal() ? QString() : (-moveOf(r)).text(); },
         80},
        {"当前余额", "", 90},
    };
    d.colCount = kColCount;
    d.numberWidth = 40;
    d.hideFrom = 13;
    d.idCol = 13;
    d.typeCol = 14;
    d.redCol = 15;
    d.redFilter = QStringLiteral("coalesce(i.redword,0)=0"); // rows without a bill count as not red
    d.redItems = {QStringLiteral("显示全部单据"), QStringLiteral("不显示红冲单据")};
    d.redCaption = QStringLiteral("过滤红冲:");
    d.emptyNotice = QStringLiteral("该时间段内没有明细单据！");
    d.enterOpens = true;
    d.balances = {{12, QStringLiteral("total"),
                   [f] {
                       return plat::Sql(QStringLiteral("select coalesce(decsum(total),0) from b_atype where typeid=?"),
                                        {f->AtypeId});
                   },
                   QStringLiteral("listtable"), QStringLiteral("total"),
                   [account] { return account(QStringLiteral("atypeid")); }}};
    // Gives no value for an account without partner accounts, leaving its balance to the stored
    // total and the journal settings above. Otherwise load returns the opening balance and at the
    // same time fills the moves that moveOf reads for the rows.
    d.balances[0].opening = [f, partners, holdsPartners]() -> std::optional<Decimal> {
        if (!holdsPartners()) return std::nullopt;
        return (*partners)->load(f->AtypeId, f->BeginDate);
    };
    // The running balance uses the same function as the increase and decrease columns, so the
    // three agree.
    d.balances[0].rowMove = moveOf;
    d.openingName = "labtotal";
    d.openingCaption = QStringLiteral("此前余额：");
    d.labels = {{"labatype", "科目名称："}};
    d.twoLines = true;
    d.buttons = {{"btnShowBill", "查看单据&S", ListButtonRole::Open},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.widthKey = QStringLiteral("bankdetail");
    d.printKey = QStringLiteral("BankDeail");
    d.printPairs = {{QStringLiteral("查询时间"), "LabDate"},
                    {QStringLiteral("科目名称"), "labatype"},
                    {QStringLiteral("此前余额"), "labtotal"},
                    {QStringLiteral("报表标题"), nullptr}};
    return d;
}

} // namespace

TBankFrm::TBankFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBankFrm"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(560, 480);
    sg = new plat::StringGrid;
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setColCount(kColCount);
    sg->setRowCount(3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnDetail = plat::addButton(this, buttons, "btnDetail", "明细账本&M");
    btnPrint = plat::addButton(this, buttons, "btnPrint", "打印&P");
    btnClose = plat::addButton(this, buttons, "btnClose", "关闭&X");

    connect(btnDetail, &QPushButton::clicked, this, Guarded([this] { Detail(); }));
    connect(btnPrint, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked cell is ignored; Detail works from the grid's current row.
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { Detail(); }); });

    auto* v = new QVBoxLayout(this);
    v->addWidget(sg);
    v->addLayout(buttons);
}

void TBankFrm::FormShow()
{
    const char* const titles[] = {"序号", "科目编号", "科目名称", "金额"};
    const int widths[] = {40, 100, 220, 120};
    for (int c = 0; c < 4; ++c) {
        sg->setCell(c, 0, QString::fromUtf8(titles[c]));
        sg->setColWidth(c, widths[c]);
    }
    sg->setCell(LTypeId, 0, QStringLiteral("typeid"));
    sg->setCell(LParId, 0, QStringLiteral("parid"));
    sg->setCell(LSonCount, 0, QStringLiteral("soncount"));
    sg->setCell(LSonSum2, 0, QStringLiteral("sonsum"));
    sg->setColAlignment(LTotal, Qt::AlignRight | Qt::AlignVCenter);
    // Saved widths override the defaults set above. The columns from 4 on are set to zero
    // afterwards, so a stored width cannot bring the hidden fields into view.
    LoadColWidths(sg, kListWidthKey);
    for (int c = 4; c < kColCount; ++c)
        sg->setColWidth(c, 0);
    LoadList();
}

void TBankFrm::LoadList()
{
    const ModeInfo& m = modeInfo(Mode);
    setWindowTitle(QString::fromUtf8(m.caption));
    sg->clearAll();
    const plat::Rows rows = dm->adocon.query(listStatement(Mode));
    // The grid grows but never shrinks here. Spare rows stay blank, and Detail ignores them
    // because they have no code.
    if (sg->rowCount() < rows.count() + 1) sg->setRowCount(rows.count() + 1);
    for (int i = 0; i < rows.count(); ++i) {
        const plat::Row r = rows.row(i);
        const int row = i + 1;
        const QString typeId = r.str("typeid");
        sg->setCell(LNo, row, QString::number(row));
        sg->setCell(LCode, row, r.str("usercode"));
        // Indents by depth: a code of 10 characters gets no blanks, one of 15 gets five. Detail
        // trims them off again before using the name as a title.
        sg->setCell(LName, row, Spaces(int(typeId.length()) - 10) + r.str("fullname"));
        sg->setCell(LTotal, row, FormatAmount(r.str("total")));
        sg->setCell(LSonSum, row, r.str("sonsum"));
        sg->setCell(LCanEdit, row, r.str("canedit"));
        sg->setCell(LTypeId, row, typeId);
        sg->setCell(LParId, row, r.str("parid"));
        sg->setCell(LSonCount, row, r.str("soncount"));
        sg->setCell(LSonSum2, row, r.str("sonsum"));
    }
    for (int c = 0; c < kColCount; ++c)
        sg->setCellAlignment(c, 0, Qt::AlignCenter);
    plat::fitColumns(sg);
}

void TBankFrm::Detail()
{
    const int row = sg->currentRow();
    // Row 0 is the header, and the current row is -1 when there is none.
    if (row < 1) return;
    const QString typeId = sg->cell(LTypeId, row);
    if (typeId.isEmpty()) return;
    OpenAccountLedger(this, typeId, sg->cell(LName, row).trimmed());
}

void TBankFrm::PrintClick()
{
    PrintListGrid(this, QString::fromUtf8(modeInfo(Mode).printKey), sg);
}

void TBankFrm::done(int r)
{
    // Closing by button, Escape or the window frame ends in done, so the widths are saved here
    // once for all of them. The guard keeps a failed save from stopping the close.
    RunGuarded([this] { SaveColWidths(sg, kListWidthKey); });
    QDialog::done(r);
}

TBankDetailFrm::TBankDetailFrm(QWidget* parent) : TBillRowListFrm(parent, ledgerDesc(this))
{
    setObjectName(QStringLiteral("TBankDetailFrm"));
    labatype = label("labatype");
    labtotal = label("labtotal");
    btnShowBill = button("btnShowBill");
    btnPrint = button("btnPrint");
    btnClose = button("btnClose");
}

void ShowAccountLedger(QWidget* owner, const QString& atypeId, const QString& name, const QString& beginDate,
                       const QString& endDate)
{
    TBankDetailFrm f(owner);
    // The account must be set before the list is shown, because the ledger's conditions and the
    // choice of partner netting are taken from it on first use.
    f.AtypeId = atypeId;
    f.BeginDate = beginDate;
    f.EndDate = endDate;
    f.labatype->setText(name + Spaces(6));
    f.setWindowTitle(QStringLiteral("【") + name + QStringLiteral("】 明细账本"));
    ShowBillRowList(f);
}

void ShowAccountList(QWidget* owner, const QString& mode)
{
    TBankFrm f(owner);
    // FormShow picks title and accounts by Mode, so it is set first. If loading fails, the window
    // is not shown at all.
    f.Mode = mode;
    if (!RunGuarded([&] { f.FormShow(); })) return;
    plat::ui::execModal(&f);
}
