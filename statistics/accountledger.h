#pragma once
// The way from a statement row to the ledger of its account: the date range
// is asked first, then the registered ledger window opens over it.

#include <QString>

class QWidget;

// The date dialog and, when it was confirmed, the ledger of the account
// (kAccountLedgerWindow); nothing further while no ledger is registered.
void OpenAccountLedger(QWidget* owner, const QString& atypeId, const QString& name);
