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

// A bill's moves of the balances: per account the net of its journal
// rows, the receivable and payable accounts by the moves of their partners;
// per partner the moves of its receivable and payable after netting. A red
// reversal is held to the limit as a bill is.
struct PartnerMove {
    plat::num::Decimal ar, ap;
};
// A stock row's move by a bill: the net of its quantity and value; where
// the bill's writer knows them, the figures it last stored on the row (a
// row it removed stored as 0), so that a row far from the limit is not
// read again.
struct StockMove {
    QString ktypeid, ptypeid;
    plat::num::Decimal qty, total;
    bool stored = false;
    double storedQty = 0, storedTotal = 0;
};
struct BalanceMoves {
    QHash<QString, plat::num::Decimal> accounts;
    QHash<QString, PartnerMove> partners;
    std::vector<StockMove> stock;
};

// "仓库【…】商品【…】的" of a stock row, by the names of its warehouse and goods
// (their ids where a name is missing).
QString StockRowName(const QString& ktypeId, const QString& ptypeId);

// The balances a bill left on the rows it touched, checked without writing
// anything: its partners, its accounts with their folders up to the root,
// equity and profit, and the stock rows it moved. Refuses
// (BalanceTooLarge, naming the row and its exact value) a balance the moves
// took farther from zero to 10^11 or beyond; one they leave nearer zero
// passes. A stock row the bill moved is checked the
// same way, its value against 10^11 and its quantity against 10^13.
// The receivable and payable accounts are checked as month end derives
// them: posting leaves their own figures to the partners, so the figures
// the books hold (as the last month end or statement set them) are
// replaced by the partners' exact sums as they are now, with their
// folders, equity and profit. Those sums are kept on the connection by
// temporary triggers on the partners' table and taken afresh on its first
// use and after another connection committed or a restore; books holding
// a figure past what a 64-bit count of units holds are summed each time.
// Otherwise it reads only the rows the bill touched, so a bill costs the
// same on books of any size.
void CheckBillBalances(const BalanceMoves& moves);

// One account journal row of a bill.
struct JournalMove {
    QString atypeId, btypeId;
    plat::num::Decimal total;
};
// Applies a bill's account journal rows at once: each account (books
// opened) and each partner moves by the net of its rows, the folders roll
// up once, then CheckBillBalances checks what the whole bill left, never
// half-way through its rows, with the stock rows the bill moved (`stock`,
// already written), which are checked first.
void ApplyJournalRows(const std::vector<JournalMove>& rows, const std::vector<StockMove>& stock = {});

// The pure netting rule: new (receivable, payable) of a partner holding
// (ar, ap) after a change x of the receivable (receivable=true) or payable,
// exact (the partner's row stores them rounded, CheckedBalance).
struct DecimalArAp {
    plat::num::Decimal ar, ap;
};
DecimalArAp NetArAp(const plat::num::Decimal& ar, const plat::num::Decimal& ap, bool receivable,
                    const plat::num::Decimal& x);
