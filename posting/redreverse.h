#pragma once
// Red reversal: cancels a posted bill of the current period with a red bill
// that repeats its header and lines and carries its journal rows negated,
// puts the stock back and moves account totals and partner balances back.

#include <QString>

// Logs the attempt, refuses a bill that is gone or belongs to a closed
// period (with its message), then runs the member of the bill type. True
// when the red bill was committed; a type outside the table gives false
// without a message. The caller has already refused bills with redword 1.
bool RedReverseBill(const QString& billId, const QString& billType);

// The members, one per bill type: one transaction each (red header, lines,
// stock journal and stock, account journal, balances, marking and the
// period's bill count); false after a roll-back. Messages are shown only
// once the transaction has ended.
bool RedReverseBuyBill(const QString& billId);
bool RedReverseBuybackBill(const QString& billId);
bool RedReverseSaleBill(const QString& billId);
bool RedReverseSalebackBill(const QString& billId);
bool RedReversePayBill(const QString& billId);
bool RedReverseGatheringBill(const QString& billId);
bool RedReverseOverflowBill(const QString& billId);
bool RedReverseLossBill(const QString& billId);
bool RedReverseMoveSameBill(const QString& billId);
bool RedReverseMoveDiffBill(const QString& billId);
bool RedReverseGiveMeBill(const QString& billId);
bool RedReverseGiveBill(const QString& billId);
bool RedReverseAdPriceBill(const QString& billId);
bool RedReverseProduceBill(const QString& billId);
bool RedReverseCashExpenseBill(const QString& billId);
bool RedReverseExpenseBill(const QString& billId);
bool RedReverseBankChangeBill(const QString& billId);
bool RedReverseIncomeBill(const QString& billId);
bool RedReverseExpenseHappenBill(const QString& billId);
bool RedReverseExpenseAllocateBill(const QString& billId);
bool RedReverseArIncBill(const QString& billId);
bool RedReverseArDecBill(const QString& billId);
bool RedReverseApIncBill(const QString& billId);
bool RedReverseApDecBill(const QString& billId);
bool RedReverseBankrollIncBill(const QString& billId);
bool RedReverseBankrollDecBill(const QString& billId);
bool RedReverseFixedBuyBill(const QString& billId);
bool RedReverseFixedSaleBill(const QString& billId);
bool RedReverseFixedDepreciationBill(const QString& billId);
