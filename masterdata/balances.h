#pragma once
// Account totals and partner receivables/payables. The routines open no
// transaction of their own: callers run them inside theirs, so a posting
// and all its balance changes commit or roll back together.

#include "platform/numbers.h"

#include <QString>

// Books opened: adds the amount to total and totalsum, then rolls up.
// Books not opened: sets totalini to the amount, then re-derives the
// opening column; an amount of more than 4 decimals or 15 significant
// digits throws AmountNotWhole naming the account, and nothing changes.
// Any other state of the books: nothing. A balance that would reach 10^11
// throws BalanceTooLarge (common/amounts.h), as do the routines below.
void ChangeAtypeTotal(const QString& atypeId, const plat::num::Decimal& amount);
// The same with the amount as typed, by its own digits; an empty text
// counts as 0, any other text that is not a number throws ConversionError.
void ChangeAtypeTotal(const QString& atypeId, const QString& amount);

// A change of a partner's receivable (account AtypeReceivable) or payable
// (AtypePayable), netting the two sides. Other accounts change nothing.
void ChangeBtypeArAp(const QString& atypeId, const QString& btypeId, const plat::num::Decimal& amount);

// Current totals of the folders, deepest first, then equity and profit.
// The roll-ups write the figures they derive; an account's own figure
// stays as stored.
void RecalcAtypeTotals();
// The whole opening column.
void RecalcIniAtypeTotals();
void RecalcIniStockAtype();
void RecalcIniArApAtype();
// Puts every figure of an amount column on the amount unit (BookAmount):
// books written before amounts had a unit may hold one off it.
void PutAmountsOnUnit(const QString& table, const QString& column);

// Receivable and payable accounts from the partners' balances, then the
// roll-up. Always true.
bool RecalcArApAtype();

// The balances a posted bill left on the rows it touched, checked without
// writing anything: the partners of its receivable and payable rows, the
// accounts of its journal with their folders up to the root, equity and
// profit, and the stock rows of its stock journal. Throws BalanceTooLarge
// for the first that reaches the limit (10^11; a stock quantity 10^13),
// naming it and its exact value. Reads only those rows, so a bill costs the
// same on books of any size; posting runs it after a bill's journal.
void CheckBillBalances(long long billId);

// The pure netting rule: new (receivable, payable) of a partner holding
// (ar, ap) after a change x of the receivable (receivable=true) or payable,
// exact (the partner's row stores them rounded, CheckedBalance).
struct DecimalArAp {
    plat::num::Decimal ar, ap;
};
DecimalArAp NetArAp(const plat::num::Decimal& ar, const plat::num::Decimal& ap, bool receivable,
                    const plat::num::Decimal& x);
