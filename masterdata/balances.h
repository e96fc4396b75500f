#pragma once
// Account totals and partner receivables/payables. The routines open no
// transaction of their own: callers run them inside theirs, so a posting
// and all its balance changes commit or roll back together.

#include "platform/numbers.h"

#include <QHash>
#include <QString>
#include <vector>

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
// roll-up. Always true. Like RecalcAtypeTotals it writes what the books
// hold and refuses nothing: older books may hold sums past 10^11.
bool RecalcArApAtype();

// A bill's moves of the account balances: per account the net of its
// journal rows, the receivable and payable accounts by the moves of their
// partners. A red reversal is never refused by the limit.
struct BalanceMoves {
    QHash<QString, plat::num::Decimal> accounts;
    bool reversal = false;
};

// What RecalcArApAtype and the roll-up would write, checked without
// writing anything: the receivable and payable accounts from the partners,
// the stock value from the stock rows (one decimal sum each, every figure
// at its unit), their folders, equity and profit. Throws BalanceTooLarge,
// naming the account and its exact value, when the bill's moves take one
// farther from zero to 10^11 or beyond; one they leave nearer zero passes.
void CheckRecomputedBalances(const BalanceMoves& moves);

// One account journal row of a bill.
struct JournalMove {
    QString atypeId, btypeId;
    plat::num::Decimal total;
};
// Applies a bill's account journal rows at once: each account (books
// opened) and each partner moves by the net of its rows, then the folders
// roll up once and CheckRecomputedBalances runs. The limit is checked on
// what the whole bill leaves, never half-way through its rows; a reversal
// is never refused by it.
void ApplyJournalRows(const std::vector<JournalMove>& rows, bool reversal);

// The pure netting rule: new (receivable, payable) of a partner holding
// (ar, ap) after a change x of the receivable (receivable=true) or payable,
// exact (the partner's row stores them rounded, CheckedBalance).
struct DecimalArAp {
    plat::num::Decimal ar, ap;
};
DecimalArAp NetArAp(const plat::num::Decimal& ar, const plat::num::Decimal& ap, bool receivable,
                    const plat::num::Decimal& x);
