/*
 * Passes an account's id and name with the confirmed dates to the ledger window; cancelling the
 * date dialog opens nothing.
 */
#include "statistics/accountledger.h"

#include "common/querywindows.h"
#include "query/dateselectfrm.h"

void OpenAccountLedger(QWidget* owner, const QString& atypeId, const QString& name)
{
    const std::optional<QueryCondition> dates = RunDateSelect(owner);
    if (!dates) return;
    OpenWindow(kAccountLedgerWindow, owner, AccountLedgerRequest{atypeId, name, dates->beginDate, dates->endDate});
}
