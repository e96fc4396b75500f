#pragma once
// Posting: the one entry point for every bill type, the draft delete, the
// shared posting checks and the posters of purchases, sales, their returns,
// payments and receipts.

#include <QString>

enum class PostOutcome {
    Posted,
    Refused, // a check, a message or an answer stopped it
    Error,   // a database or conversion error rolled it back
};

// Checks, logs and period-stamps the draft, then hands it to its type's
// poster. True when the bill was posted.
bool PostBill(const QString& billId, const QString& billType);
// The same, telling a refusal from an error; error receives the fault's text.
PostOutcome PostBillOutcome(const QString& billId, const QString& billType, QString* error = nullptr);

// Removes a draft with its lines (and, for payments and receipts, its
// settlement rows) in one transaction. True when the draft is gone, also
// when it was gone already; false when it is posted or a statement failed.
bool DeleteDraftBill(const QString& billId, const QString& billType);

enum class DeleteDraftOutcome { Deleted, AlreadyGone, Posted, Failed };
// DeleteDraftBill without any message, for callers that hold a transaction
// of their own and speak to the user after it ended.
DeleteDraftOutcome DeleteDraft(const QString& billId, const QString& billType);

// Whether the price a line carries as cost still agrees with the goods'
// average cost in the warehouse; shows the refusal when not.
bool CheckCostPrice(const QString& ptypeId, const QString& ktypeId, double price);
// Whether the issue may go on under the negative-stock switch; shows the
// refusal when not.
bool CheckNegativeStock(const QString& goodsName, double stockQty, double issueQty);
// Warns of a cost price of 0 or less when that warning is switched on.
void WarnAbnormalCost(int row, double costPrice);

// The posters; PostBill calls them after its checks.
bool PostBuyBill(const QString& billId);
bool PostBuybackBill(const QString& billId);
bool PostPayBill(const QString& billId);
bool PostSaleBill(const QString& billId);
bool PostSalebackBill(const QString& billId);
bool PostGatheringBill(const QString& billId);
