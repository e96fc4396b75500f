#pragma once
// Posting: the one entry point for every bill type, the draft delete, the
// shared posting checks and the posters of the 29 bill types.

#include "common/billtypes.h"

#include <QString>
#include <optional>

// Checks, logs and period-stamps the draft, then hands it to its type's
// poster: one transaction, and one commit, per bill. True when the bill was
// posted, false when a check or an answer refused it (its messages shown).
// A database or conversion error rolls the bill back and propagates.
[[nodiscard]] bool PostBill(const QString& billId, const QString& billType);

// What a posting writes besides the poster's rows, first in the bill's own
// transaction: the log row and the period stamped on the draft. A posting
// refused after the checks writes them alone, in one commit.
struct PostLog {
    QString summary;           // the log row's text; none when empty
    std::optional<int> period; // the period stamped on the draft
};

// Removes a draft with its lines (and, for payments and receipts, its
// settlement rows) in one transaction. True when the draft is gone, also
// when it was gone already; false when it is posted. A statement that fails
// rolls it back and its error propagates.
[[nodiscard]] bool DeleteDraftBill(const QString& billId, const QString& billType);

enum class DeleteDraftOutcome { Deleted, AlreadyGone, Posted };
// DeleteDraftBill without any message, for callers that hold a transaction
// of their own and speak to the user after it ended. An unknown bill type or
// an id that is not a number throws std::invalid_argument.
[[nodiscard]] DeleteDraftOutcome DeleteDraft(const QString& billId, const QString& billType);

// The poster of a bill type, which PostBill calls after its checks; nullptr
// for a type without one.
using BillPoster = bool (*)(const QString& billId, const PostLog& log);
[[nodiscard]] BillPoster PosterOf(TBillType type);

// The posters.
[[nodiscard]] bool PostBuyBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostBuybackBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostPayBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostSaleBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostSalebackBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostGatheringBill(const QString& billId, const PostLog& log = {});
// Stock bills: overflow, loss, transfers, gifts, cost adjustment, production.
[[nodiscard]] bool PostOverflowBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostLossBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostMoveSameBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostMoveDiffBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostGiveMeBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostGiveBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostAdPriceBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostProduceBill(const QString& billId, const PostLog& log = {});
// Account bills: expenses, income, transfers, prepaid, adjustments, fixed assets.
[[nodiscard]] bool PostCashExpenseBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostExpenseBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostBankChangeBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostIncomeBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostExpenseHappenBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostExpenseAllocateBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostArIncBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostArDecBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostApIncBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostApDecBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostBankrollIncBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostBankrollDecBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostFixedBuyBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostFixedSaleBill(const QString& billId, const PostLog& log = {});
[[nodiscard]] bool PostFixedDepreciationBill(const QString& billId, const PostLog& log = {});
