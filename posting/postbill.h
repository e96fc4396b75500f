#pragma once
// Posting: the one entry point for every bill type, the draft delete, the
// shared posting checks and the posters of the 29 bill types.

#include <QString>

enum class PostOutcome {
    Posted,
    Refused, // a check, a message or an answer stopped it
    Error,   // a database or conversion error rolled it back
};

// Checks, logs and period-stamps the draft, then hands it to its type's
// poster. True when the bill was posted.
[[nodiscard]] bool PostBill(const QString& billId, const QString& billType);
// The same, telling a refusal from an error; error receives the fault's text.
[[nodiscard]] PostOutcome PostBillOutcome(const QString& billId, const QString& billType, QString* error = nullptr);

// Removes a draft with its lines (and, for payments and receipts, its
// settlement rows) in one transaction. True when the draft is gone, also
// when it was gone already; false when it is posted or a statement failed.
[[nodiscard]] bool DeleteDraftBill(const QString& billId, const QString& billType);

enum class DeleteDraftOutcome { Deleted, AlreadyGone, Posted, Failed };
// DeleteDraftBill without any message, for callers that hold a transaction
// of their own and speak to the user after it ended.
[[nodiscard]] DeleteDraftOutcome DeleteDraft(const QString& billId, const QString& billType);

// Whether the price a line carries as cost still agrees with the goods'
// average cost in the warehouse; shows the refusal when not.
[[nodiscard]] bool CheckCostPrice(const QString& ptypeId, const QString& ktypeId, double price);
// Whether the issue may go on under the negative-stock switch; shows the
// refusal when not.
[[nodiscard]] bool CheckNegativeStock(const QString& goodsName, double stockQty, double issueQty);
// Warns of a cost price of 0 or less when that warning is switched on.
void WarnAbnormalCost(int row, double costPrice);

// The posters; PostBill calls them after its checks.
[[nodiscard]] bool PostBuyBill(const QString& billId);
[[nodiscard]] bool PostBuybackBill(const QString& billId);
[[nodiscard]] bool PostPayBill(const QString& billId);
[[nodiscard]] bool PostSaleBill(const QString& billId);
[[nodiscard]] bool PostSalebackBill(const QString& billId);
[[nodiscard]] bool PostGatheringBill(const QString& billId);
// Stock bills: overflow, loss, transfers, gifts, cost adjustment, production.
[[nodiscard]] bool PostOverflowBill(const QString& billId);
[[nodiscard]] bool PostLossBill(const QString& billId);
[[nodiscard]] bool PostMoveSameBill(const QString& billId);
[[nodiscard]] bool PostMoveDiffBill(const QString& billId);
[[nodiscard]] bool PostGiveMeBill(const QString& billId);
[[nodiscard]] bool PostGiveBill(const QString& billId);
[[nodiscard]] bool PostAdPriceBill(const QString& billId);
[[nodiscard]] bool PostProduceBill(const QString& billId);
// Account bills: expenses, income, transfers, prepaid, adjustments, fixed assets.
[[nodiscard]] bool PostCashExpenseBill(const QString& billId);
[[nodiscard]] bool PostExpenseBill(const QString& billId);
[[nodiscard]] bool PostBankChangeBill(const QString& billId);
[[nodiscard]] bool PostIncomeBill(const QString& billId);
[[nodiscard]] bool PostExpenseHappenBill(const QString& billId);
[[nodiscard]] bool PostExpenseAllocateBill(const QString& billId);
[[nodiscard]] bool PostArIncBill(const QString& billId);
[[nodiscard]] bool PostArDecBill(const QString& billId);
[[nodiscard]] bool PostApIncBill(const QString& billId);
[[nodiscard]] bool PostApDecBill(const QString& billId);
[[nodiscard]] bool PostBankrollIncBill(const QString& billId);
[[nodiscard]] bool PostBankrollDecBill(const QString& billId);
[[nodiscard]] bool PostFixedBuyBill(const QString& billId);
[[nodiscard]] bool PostFixedSaleBill(const QString& billId);
[[nodiscard]] bool PostFixedDepreciationBill(const QString& billId);
