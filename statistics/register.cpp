/*
 * Fills the window registry and the command table with lambdas that open the statistics windows.
 * Windows are registered under a key and take a request, so other forms can open them without
 * knowing their class. A command runs directly or in two steps: a dialog asks for the condition,
 * and its answer is passed to the step that opens the window. Nothing is opened during
 * registration itself; the lambdas keep the main pointer, which must stay valid as long as the
 * commands can run.
 */
#include "statistics/register.h"

#include "common/commands.h"
#include "common/querywindows.h"
#include "query/conditionfrm.h"
#include "query/dateselectfrm.h"
#include "query/saledatefrm.h"
#include "statistics/arapfrm.h"
#include "statistics/backmoneyfrm.h"
#include "statistics/bankfrm.h"
#include "statistics/billbalancefrm.h"
#include "statistics/businessreportfrm.h"
#include "statistics/buystatfrm.h"
#include "statistics/qrybillcommentfrm.h"
#include "statistics/qrybillstartdetailfrm.h"
#include "statistics/qrysaledetailfrm.h"
#include "statistics/salerankfrm.h"
#include "statistics/statementfrm.h"
#include "statistics/unsettledsales.h"

#include <memory>
#include <utility>

namespace {

// A sales ranking's command: its condition dialog, then the window under
// the answer.
template <class Frm>
void registerRanking(QWidget* main, const QString& name, SaleRankTree tree)
{
    // The tree goes only to the condition dialog, where it selects the row to hide; Frm is built
    // without it. Each call must therefore pair a window class with its own tree, or the dialog
    // hides the wrong row.
    RegisterConditionCommand<QueryCondition>(
        name, [main, tree] { return RunSaleRankCondition(main, tree); },
        [main](const QueryCondition& c) {
            // The window lives on the stack, which works because execModal returns only after it
            // is closed.
            Frm f(main, c);
            plat::ui::execModal(&f);
        });
}

} // namespace

// Must run before a drill-down is used: TSaleRankFrm::Detail reaches the detail list only through
// kStatDetailWindow.
void RegisterStatisticsWindows()
{
    RegisterWindow(kAccountLedgerWindow, [](QWidget* owner, const AccountLedgerRequest& r) {
        ShowAccountLedger(owner, r.atypeId, r.name, r.beginDate, r.endDate);
    });
    RegisterWindow(kStatDetailWindow, [](QWidget* owner, const StatDetailRequest& r) { ShowStatDetailList(owner, r); });
}

void RegisterStatisticsCommands(QWidget* main)
{
    CommandTable& t = CommandTable::instance();
    // The account lists.
    t.registerCommand(QStringLiteral("现金银行查询"), [main] { ShowAccountList(main, QStringLiteral("bank")); });
    // The account lists share one function, and the string selects which list it shows.
    t.registerCommand(QStringLiteral("其他收入统计"), [main] { ShowAccountList(main, QStringLiteral("income")); });
    t.registerCommand(QStringLiteral("固定资产查询"), [main] { ShowAccountList(main, QStringLiteral("fixed")); });
    t.registerCommand(QStringLiteral("费用支出统计"), [main] { ShowAccountList(main, QStringLiteral("expense")); });
    // The financial statements.
    t.registerCommand(QStringLiteral("资产负债表"), [main] { ShowModal<TBalanceTreeFrm>(main); });
    t.registerCommand(QStringLiteral("利润表"), [main] { ShowModal<TGainBillFrm>(main); });
    // The business reports.
    // The day step hands its day to the report step.
    auto day = std::make_shared<QString>();
    // Both lambdas outlive this function, so the day sits in shared storage: a reference to a
    // local would dangle, and separate copies would not pass the value on. The second lambda asks
    // for the day and runs before the first, which reads it.
    t.registerCommand(
        QStringLiteral("经营日报"), [main, day] { ShowBusinessReport(main, QStringLiteral("D"), *day); },
        [main, day] {
            // On cancel the stored day is untouched, and the false result stops the report.
            const std::optional<QString> d = RunSaleSearchDate(main);
            if (d) *day = *d;
            return d.has_value();
        });
    // The monthly report gets an empty day and a date range, the daily one a day only, and the
    // yearly one neither.
    RegisterConditionCommand<QueryCondition>(
        QStringLiteral("经营月报"), [main] { return RunDateSelect(main); },
        [main](const QueryCondition& c) { ShowBusinessReport(main, QStringLiteral("M"), QString(), c.beginDate, c.endDate); });
    t.registerCommand(QStringLiteral("经营年报"), [main] { ShowBusinessReport(main, QStringLiteral("Y")); });
    // The purchase statistics.
    RegisterConditionCommand<QueryCondition>(
        QStringLiteral("商品进货统计"), [main] { return RunPtypeBuyCondition(main); },
        [main](const QueryCondition& c) {
            TQryPtypeBuyStatFrm f(main, c);
            plat::ui::execModal(&f);
        });
    for (const char* mode : {"buy", "buyback"}) {
        // Each pass makes its own string, and the lambdas copy it, so the two commands keep
        // different modes. The same mode goes to the dialog and to the window.
        const QString m = QString::fromLatin1(mode);
        RegisterConditionCommand<QueryCondition>(
            m == QLatin1String("buy") ? QStringLiteral("供货商进货统计") : QStringLiteral("单位进货退货统计"),
            [main, m] { return RunBtypeBuyCondition(main, m); },
            [main, m](const QueryCondition& c) {
                TQryBtypeBuyStatFrm f(main, m, c);
                plat::ui::execModal(&f);
            });
    }
    // The sales details and the line-comment search.
    RegisterConditionCommand<QueryCondition>(
        QStringLiteral("销售明细统计"), [main] { return RunSaleDetailCondition(main); },
        [main](const QueryCondition& c) {
            // The dialog has already supplied the condition, so the window can load as soon as it
            // is shown.
            TQrySaleDetailFrm f(main, c);
            ShowBillRowList(f);
        });
    t.registerCommand(QStringLiteral("商品备注查询"), [main] {
        TQryBillCommentFrm f(main);
        ShowBillRowList(f);
    });
    // The sales rankings.
    registerRanking<TQryPtypeSaleStatFrm>(main, QStringLiteral("商品销售排行榜"), SaleRankTree::Goods);
    registerRanking<TQryBtypeSaleStatFrm>(main, QStringLiteral("客户销售排行榜"), SaleRankTree::Partner);
    registerRanking<TQryEtypeSaleStatFrm>(main, QStringLiteral("职员销售排行榜"), SaleRankTree::Employee);
    registerRanking<TQryKtypeSaleStatFrm>(main, QStringLiteral("仓库销售排行榜"), SaleRankTree::Warehouse);
    // The command name is fixed, while the window replaces its title with the caption configured
    // for the second employee.
    registerRanking<TQryEtype2SaleStatFrm>(main, QStringLiteral("经手人二销售排行榜"), SaleRankTree::Employee2);
    // Receivables and payables, collections and the partner analysis.
    t.registerCommand(QStringLiteral("应收应付查询"), [main] { ShowModal<TBtypeArApFrm>(main); });
    const std::pair<const char*, const char*> collections[] = {
        {"B", "客户回款统计"}, {"E", "经手人回款统计"}, {"W", "往来分析"}};
    for (const auto& [kind, name] : collections) {
        // The kind is plain ASCII, but the command names hold Chinese text and need fromUtf8. All
        // three commands share the date dialog and the window class; only the captured kind
        // differs.
        const QString k = QString::fromLatin1(kind);
        RegisterConditionCommand<QueryCondition>(
            QString::fromUtf8(name), [main] { return RunDateSelect(main); },
            [main, k](const QueryCondition& c) {
                TQryBEBackMoneyStatFrm f(main, k, c);
                plat::ui::execModal(&f);
            });
    }
    // The settlements.
    RegisterConditionCommand<QueryCondition>(
        QStringLiteral("按单结算查询"),
        [main] {
            // The dialog is local to this step; only its answer is handed on to the query.
            TBalanceQueryConditionFrm dlg(main);
            return RunQueryCondition(dlg);
        },
        [main](const QueryCondition& c) { ShowBillBalanceQuery(main, c); });
    t.registerCommand(QStringLiteral("客户未结算分布表"), [main] { ShowModal<TBP_wjs_DetailFrm>(main); });
}
