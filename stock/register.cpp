#include "stock/register.h"

#include "common/commands.h"
#include "common/querywindows.h"
#include "stock/goodsbakfrm.h"
#include "stock/goodsstockallotfrm.h"
#include "stock/goodsstockdetailfrm.h"
#include "stock/goodsstockfrm.h"
#include "stock/goodswarnfrm.h"
#include "stock/qryonegoodsfrm.h"

namespace {

void showGoodsWarnings(QWidget* parent, const QString& mode)
{
    TGoodsWarnQryFrm dlg(parent);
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
    // Stock limits.
    t.registerCommand(QStringLiteral("库存报警设置"), [main] { ShowModal<TGoodsWarnSetFrm>(main); });
    t.registerCommand(QStringLiteral("库存上限报警查询"), [main] { showGoodsWarnings(main, QStringLiteral("up")); });
    t.registerCommand(QStringLiteral("库存下限报警查询"), [main] { showGoodsWarnings(main, QStringLiteral("down")); });
}
