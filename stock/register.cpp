/*
 * Connects the stock module to the rest of the program by filling two registries: window openers
 * that take a request, and commands keyed by their Chinese name. Nothing opens at registration;
 * each entry stores a function that builds its window when called. Plain commands open a window at
 * once, while the statistics and the movement statement first run a condition dialog and hand its
 * answer to the opener. The stored lambdas hold the main window's pointer, so that window must
 * outlive their use.
 */
#include "stock/register.h"

#include "common/billtypes.h"
#include "common/commands.h"
#include "common/querywindows.h"
#include "stock/checkfrm.h"
#include "stock/goodsbakfrm.h"
#include "stock/goodsstockallotfrm.h"
#include "stock/goodsstockdetailfrm.h"
#include "stock/goodsstockfrm.h"
#include "stock/goodswarnfrm.h"
#include "stock/qryonegoodsfrm.h"
#include "stock/qryquannengjxcfrm.h"
#include "stock/qrymovefrm.h"
#include "stock/stockstatfrm.h"

namespace {

void showGoodsWarnings(QWidget* parent, const QString& mode)
{
    TGoodsWarnQryFrm dlg(parent);
    // The mode has to be set before the dialog is run, since execModal returns only once the
    // window has closed.
    dlg.WarnMode = mode;
    plat::ui::execModal(&dlg);
}

} // namespace

void RegisterStockWindows()
{
    RegisterWindow(kStockLedgerWindow, &ShowStockLedger);
    RegisterWindow(kOneGoodsSearchWindow, [](QWidget* owner, const OneGoodsSearchRequest& r) {
        ShowOneGoodsSearch(owner, r.ktypeId, r.ktypeName);
    });
}

void RegisterStockCommands(QWidget* main)
{
    CommandTable& t = CommandTable::instance();
    t.registerCommand(QStringLiteral("库存状况表"), [main] { ShowModal<TGoodsStockFrm>(main); });
    t.registerCommand(QStringLiteral("库存状况分布表"), [main] { ShowModal<TGoodsStockAllotFrm>(main); });
    t.registerCommand(QStringLiteral("库存备份与查询"), [main] { ShowModal<TGoodsstockBakSelectFrm>(main); });
    // Stocktaking.
    t.registerCommand(QStringLiteral("库存盘点"), [main] { ShowModal<TCheckBeginFrm>(main); });
    t.registerCommand(QStringLiteral("历史盘点查询"), [main] { ShowModal<TCheckHisFrm>(main); });
    // Stock limits.
    t.registerCommand(QStringLiteral("库存报警设置"), [main] { ShowModal<TGoodsWarnSetFrm>(main); });
    t.registerCommand(QStringLiteral("库存上限报警查询"), [main] { showGoodsWarnings(main, QStringLiteral("up")); });
    t.registerCommand(QStringLiteral("库存下限报警查询"), [main] { showGoodsWarnings(main, QStringLiteral("down")); });
    // Loss, overflow and gift statistics.
    const std::pair<const char*, TBillType> stockStats[] = {{"报损单统计", btLossBill},
                                                            {"报溢单统计", btOverflowBill},
                                                            {"获赠单统计", btGiveMeBill},
                                                            {"赠送单统计", btGiveBill}};
    for (const auto& [name, type] : stockStats) {
        // The code is copied into the lambdas: they run after this loop has ended, so capturing it
        // by reference would leave them with a dead string.
        const QString m = BillTypeCode(type);
        RegisterConditionCommand<QueryCondition>(
            QString::fromUtf8(name), [main] { return RunStockStatCondition(main); },
            [main, m](const QueryCondition& c) { ShowStockStat(main, m, c); });
    }
    // The stock movement statement.
    RegisterConditionCommand<QueryCondition>(
        QStringLiteral("全功能进销存变动表"), [main] { return RunQuanNengCondition(main); },
        [main](const QueryCondition& c) {
            // The window can live on the stack because execModal blocks until it is closed.
            TQryQuanNengJXCFrm f(main, c);
            plat::ui::execModal(&f);
        });
    // Transfer, cost-adjustment and production statistics.
    for (TBillType type : {btMoveSameBill, btMoveDiffBill, btAdPriceBill, btProduceBill}) {
        const QString m = BillTypeCode(type);
        RegisterConditionCommand<QueryCondition>(
            MoveStatCaption(m), [main, m] { return RunMoveStatCondition(main, m); },
            [main, m](const QueryCondition& c) { ShowMoveStat(main, m, c); });
    }
}
