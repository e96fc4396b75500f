#include "statistics/accountledger.h"

#include "query/dateselectfrm.h"

namespace {

AccountLedgerOpener& ledger()
{
    static AccountLedgerOpener opener;
    return opener;
}

} // namespace

void SetAccountLedgerOpener(AccountLedgerOpener opener)
{
    ledger() = std::move(opener);
}

void OpenAccountLedger(QWidget* owner, const QString& atypeId, const QString& name)
{
    if (!RunDateSelect(owner)) return;
    if (ledger()) ledger()(owner, atypeId, name);
}
