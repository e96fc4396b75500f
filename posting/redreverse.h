#pragma once
// Red reversal: cancels a posted bill of the current period with a red bill
// that repeats its header and lines and carries its journal rows negated,
// puts the stock back and moves account totals and partner balances back.

#include <QString>

// Logs the attempt, refuses a bill that is gone or belongs to a closed
// period (with its message), then runs the member of the bill type, in one
// transaction with the log row. True when the red bill was committed; false
// for a refusal (its log row committed alone) and a type outside the table,
// which has no message. A database error rolls it back and propagates.
// Inside the transaction the bill is read again and refused when it is no
// longer posted, of another period, already reversed, settled by a payment or
// receipt that stands, or when the reversal would take stock below 0 while
// negative stock is refused.
[[nodiscard]] bool RedReverseBill(const QString& billId, const QString& billType, long long* redBillId = nullptr);
