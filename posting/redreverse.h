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
[[nodiscard]] bool RedReverseBill(const QString& billId, const QString& billType, long long* redBillId = nullptr);

enum class ReverseOutcome {
    Reversed,
    Refused, // a check refused it (with its message), or the type is outside the table
    Error,   // a database error rolled it back
};
// RedReverseBill telling a refusal from an error; error receives the fault's
// text as the error formatter gives it, and redBillId the id of the red bill.
[[nodiscard]] ReverseOutcome RedReverseBillOutcome(const QString& billId, const QString& billType,
                                                   QString* error = nullptr, long long* redBillId = nullptr);

// The members, one per bill type: one transaction each. Inside it the bill
// is read again and refused when it is no longer posted, of another period,
// already reversed, settled by a payment or receipt that stands, or when the
// reversal would take stock below 0 while negative stock is refused; then
// the red header, lines, stock journal and stock, account journal, balances,
// the guarded marking and the period's bill count. False after a roll-back.
// Messages are shown only once the transaction has ended.
[[nodiscard]] bool RedReverseBuyBill(const QString& billId);
[[nodiscard]] bool RedReverseBuybackBill(const QString& billId);
[[nodiscard]] bool RedReverseSaleBill(const QString& billId);
[[nodiscard]] bool RedReverseSalebackBill(const QString& billId);
[[nodiscard]] bool RedReversePayBill(const QString& billId);
[[nodiscard]] bool RedReverseGatheringBill(const QString& billId);
[[nodiscard]] bool RedReverseOverflowBill(const QString& billId);
[[nodiscard]] bool RedReverseLossBill(const QString& billId);
[[nodiscard]] bool RedReverseMoveSameBill(const QString& billId);
[[nodiscard]] bool RedReverseMoveDiffBill(const QString& billId);
[[nodiscard]] bool RedReverseGiveMeBill(const QString& billId);
[[nodiscard]] bool RedReverseGiveBill(const QString& billId);
[[nodiscard]] bool RedReverseAdPriceBill(const QString& billId);
[[nodiscard]] bool RedReverseProduceBill(const QString& billId);
[[nodiscard]] bool RedReverseCashExpenseBill(const QString& billId);
[[nodiscard]] bool RedReverseExpenseBill(const QString& billId);
[[nodiscard]] bool RedReverseBankChangeBill(const QString& billId);
[[nodiscard]] bool RedReverseIncomeBill(const QString& billId);
[[nodiscard]] bool RedReverseExpenseHappenBill(const QString& billId);
[[nodiscard]] bool RedReverseExpenseAllocateBill(const QString& billId);
[[nodiscard]] bool RedReverseArIncBill(const QString& billId);
[[nodiscard]] bool RedReverseArDecBill(const QString& billId);
[[nodiscard]] bool RedReverseApIncBill(const QString& billId);
[[nodiscard]] bool RedReverseApDecBill(const QString& billId);
[[nodiscard]] bool RedReverseBankrollIncBill(const QString& billId);
[[nodiscard]] bool RedReverseBankrollDecBill(const QString& billId);
[[nodiscard]] bool RedReverseFixedBuyBill(const QString& billId);
[[nodiscard]] bool RedReverseFixedSaleBill(const QString& billId);
[[nodiscard]] bool RedReverseFixedDepreciationBill(const QString& billId);
