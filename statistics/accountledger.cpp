#include "statistics/accountledger.h"

#include "common/querywindows.h"
#include "query/dateselectfrm.h"

void OpenAccountLedger(QWidget* owner, const QString& atypeId, const QString& name)
{
    if (!RunDateSelect(owner)) return;
    OpenWindow(kAccountLedgerWindow, owner, AccountLedgerRequest{atypeId, name});
}
