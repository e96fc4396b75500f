/*
 * Shows the balance sheet or the profit statement of one period as an account tree in a grid, with
 * printing and a jump to an account's ledger. The base window builds the controls and handles the
 * buttons; the derived windows supply the rows, the amount columns and the accounts without a
 * ledger. FormShow loads the current period, and History loads a picked one through the same
 * LoadPeriod. A load reads its rows, calls beginRows, fills each row with fillCommon and its own
 * cells, and closes with endUpdate.
 */
#include "statistics/statementfrm.h"

#include "common/billtypes.h"
#include "common/colwidths.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "masterdata/treegrid.h"
#include "platform/gridfit.h"
#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"
#include "platform/widgets.h"
#include "query/monthinfoselectfrm.h"
#include "statistics/accountledger.h"
#include "statistics/statements.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Covers the visible columns and the ones behind them that only carry data; the derived
// constructors give the latter width 0.
constexpr int kCols = 17;

} // namespace

// ---- shared ----

TStatementFrm::TStatementFrm(QWidget* parent, const QString& widthKey, const QString& printKey,
                             const QString& printName)
    : plat::Form(parent), printKey_(printKey), printName_(printName)
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* v = new QVBoxLayout(this);
    LblMonthname = new QLabel(this);
    LblMonthname->setObjectName(QStringLiteral("LblMonthname"));
    v->addWidget(LblMonthname);
    sg = NewTreeGrid(this, kCols, nullptr);
    setWidthKey(sg, widthKey);
    sg->setColAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(sg, 1);
    auto* bar = new QHBoxLayout;
    btnSelKtype = plat::addButton(this, bar, "btnSelKtype", "历史查询&S");
    btnDetail = plat::addButton(this, bar, "btnDetail", "明细账本&M");
    btnPrint = plat::addButton(this, bar, "btnPrint", "打印&P");
    btnClose = plat::addButton(this, bar, "btnClose", "关闭&X");
    bar->addStretch();
    v->addLayout(bar);
    // Push buttons in a dialog are auto-default in Qt, so Enter would press one of them without
    // this.
    for (QPushButton* b : {btnSelKtype, btnDetail, btnPrint, btnClose})
        b->setAutoDefault(false);
    connect(btnSelKtype, &QPushButton::clicked, this, [this] { RunGuarded([this] { History(); }); });
    connect(btnDetail, &QPushButton::clicked, this, [this] { RunGuarded([this] { Detail(); }); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { RunGuarded([this] { Print(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(sg, &plat::StringGrid::cellDoubleClicked, this, [this](int, int) { RunGuarded([this] { Detail(); }); });
    resize(640, 560);
}

void TStatementFrm::beginRows(int count)
{
    // Opens an update that LoadPeriod must close with endUpdate after its last cell. Row 0 holds
    // the titles, so count accounts need count + 1 grid rows; with count 0 only the titles remain.
    sg->beginUpdate();
    sg->clearAll(false);
    sg->setRowCount(count + 1);
    sg->setCell(0, 0, QStringLiteral("序号"));
    sg->setCell(1, 0, QStringLiteral("科目编号"));
    sg->setCell(2, 0, QStringLiteral("科目名称"));
    SetTreeTitles(sg);
}

void TStatementFrm::fillCommon(int row, const StatementRow& r)
{
    // Data rows start at 1, so the grid row doubles as the serial number. The type id written here
    // is what Detail reads back to find the account.
    sg->setCell(0, row, QString::number(row));
    sg->setCell(1, row, r.userCode);
    sg->setCell(2, row, IndentedAccountName(r.typeId, r.fullName));
    sg->setCell(kColTypeId, row, r.typeId);
    sg->setCell(kColParId, row, r.parId);
    sg->setCell(kColSonCount, row, r.sonCount);
    sg->setCell(kColSonSum, row, r.sonSum);
}

void TStatementFrm::History()
{
    // An empty answer leaves the shown period as it is.
    const std::optional<TPeriodChoice> chosen = RunMonthInfoSelect(this);
    if (!chosen) return;
    LoadPeriod(chosen->period, chosen->label);
}

void TStatementFrm::Detail()
{
    // No current row, the title row and a row without a type id all end here without a message.
    const int row = sg->currentRow();
    if (row < 1 || row >= sg->rowCount()) return;
    const QString typeId = sg->cell(kColTypeId, row);
    if (typeId.isEmpty()) return;
    // Asked before the ledger opens, so an account that has none gets an explanation in its place.
    const QString notice = noLedgerNotice(typeId);
    if (!notice.isEmpty()) {
        plat::ui::message(this, QStringLiteral("提示"), notice, plat::ui::Icon::Information);
        return;
    }
    // The name cell carries the blanks put in by IndentedAccountName, so they are trimmed before
    // the name is handed on.
    OpenAccountLedger(this, typeId, sg->cell(2, row).trimmed());
}

void TStatementFrm::Print()
{
    PrintRequest req;
    req.key = printKey_;
    req.pairs.emplace_back(printName_, LblMonthname->text());
    req.grid = sg;
    RunPrintFrontEnd(this, req);
}

// ---- balance sheet ----

TBalanceTreeFrm::TBalanceTreeFrm(QWidget* parent)
    : TStatementFrm(parent, QStringLiteral("balancetree"), QStringLiteral("BalanceTree"), QStringLiteral("查询区间"))
{
    setObjectName(QStringLiteral("TBalanceTreeFrm"));
    setWindowTitle(QStringLiteral("资产负债表（树形）"));
    // Widths of the visible columns; every further column gets 0, which hides it. The test c < 4
    // also keeps the index inside the array.
    const int widths[] = {40, 144, 159, 144};
    for (int c = 0; c < kCols; ++c)
        sg->setColWidth(c, c < 4 ? widths[c] : 0);
}

void TBalanceTreeFrm::FormShow()
{
    // The kept widths are loaded last, after the load has fitted the columns to their content.
    LoadPeriod(MainFrm->CurrentPeriod, QStringLiteral("本期"));
    loadWidths();
}

void TBalanceTreeFrm::LoadPeriod(const QString& period, const QString& label)
{
    // Has to come before the rows are read. BalanceSheetRows changes nothing, so without this step
    // the receivable and payable accounts would show what an earlier recalculation left.
    RefreshArApAccounts();
    LblMonthname->setText(label + Spaces(5));
    // Read before beginRows, so a query that throws leaves no update open on the grid.
    const std::vector<StatementRow> rows = BalanceSheetRows(period, MainFrm->CurrentPeriod);
    beginRows(int(rows.size()));
    sg->setCell(3, 0, QStringLiteral("余额"));
    int row = 0;
    for (const StatementRow& r : rows) {
        fillCommon(++row, r);
        sg->setCell(3, row, FormatAmount(r.amount));
        sg->setCell(4, row, r.sonSum);
        sg->setCell(5, row, r.canEdit);
    }
    plat::fitColumns(sg);
    sg->endUpdate();
}

QString TBalanceTreeFrm::noLedgerNotice(const QString& typeId) const
{
    // Receivable and payable match by their exact id, so an account below them still opens a
    // ledger. Equity matches by prefix, which covers its whole subtree.
    if (typeId == AtypeReceivable || typeId == AtypePayable)
        return QStringLiteral("应收应付类科目请在应收应付报表内查询！");
    if (typeId.startsWith(AtypeEquity)) return QStringLiteral("权益＝资产－负债，无明细账！");
    return QString();
}

// ---- profit statement ----

TGainBillFrm::TGainBillFrm(QWidget* parent)
    : TStatementFrm(parent, QStringLiteral("gainbill"), QStringLiteral("GainBill"), QStringLiteral("查询时间"))
{
    mapKey(Qt::Key_F1, [] { ShowHelpTopic(QStringLiteral("财务管理\\财务报表\\利润表")); });
    setObjectName(QStringLiteral("TGainBillFrm"));
    setWindowTitle(QStringLiteral("利润表"));
    const int widths[] = {40, 100, 200, 100, 100};
    for (int c = 0; c < kCols; ++c) {
        sg->setColWidth(c, c < 5 ? widths[c] : 0);
        if (c >= 3) sg->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TGainBillFrm::FormShow()
{
    loadWidths();
    LoadPeriod(MainFrm->CurrentPeriod, QStringLiteral("本期"));
}

void TGainBillFrm::LoadPeriod(const QString& period, const QString& label)
{
    LblMonthname->setText(label + Spaces(5));
    // The current period goes along so that the query can tell the open column from a closed one;
    // when both texts are equal the amounts come from total.
    const std::vector<StatementRow> rows = ProfitStatementRows(period, MainFrm->CurrentPeriod);
    beginRows(int(rows.size()));
    sg->setCell(3, 0, QStringLiteral("本月发生额"));
    sg->setCell(4, 0, QStringLiteral("累计金额"));
    int row = 0;
    for (const StatementRow& r : rows) {
        fillCommon(++row, r);
        sg->setCell(3, row, FormatAmount(r.amount));
        sg->setCell(4, row, FormatAmount(r.yearToDate));
        // These two sit in columns 4 and 5 on the balance sheet; here column 4 is taken by the
        // cumulative amount.
        sg->setCell(10, row, r.sonSum);
        sg->setCell(11, row, r.canEdit);
    }
    plat::fitColumns(sg);
    sg->endUpdate();
}

QString TGainBillFrm::noLedgerNotice(const QString& typeId) const
{
    // An id outside the equity subtree gives an empty notice, which lets Detail open the ledger.
    if (typeId.startsWith(AtypeEquity)) return QStringLiteral("利润＝收入－成本，无明细账！");
    return QString();
}
