#pragma once
// The way from a statement row to the ledger of its account: the date range
// is asked first, then the installed ledger window opens over it.

#include <QString>
#include <functional>

class QWidget;

// Shows the ledger of one account over MainFrm->QueryBeginDate to
// QueryEndDate with current data; name is the account's name without
// indentation (the ledger labels itself with the name and six blanks and
// takes the caption "【" name "】 明细账本"). Start-up installs it.
using AccountLedgerOpener = std::function<void(QWidget* owner, const QString& atypeId, const QString& name)>;
void SetAccountLedgerOpener(AccountLedgerOpener opener);
// The date dialog and, when it was confirmed, the ledger; nothing further
// when no ledger is installed.
void OpenAccountLedger(QWidget* owner, const QString& atypeId, const QString& name);
