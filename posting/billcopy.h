#pragma once
// Copies a posted bill into a new draft with the same date, partner, amounts
// and lines, under a new code of its type. Settlement rows are never copied: a copied payment or
// receipt starts without allocations.

#include <QString>

// Copies the bill by its type's copy rule, in one transaction with its log
// row; the draft keeps the bill's type. True when the draft was written
// completely (newBillId receives its id); false for a type outside the
// table, a bill that is not posted, or one whose lines are not in the
// type's detail table (the log row committed alone). Shows no message. A database error rolls the
// copy back and propagates: no row of the draft is left behind.
[[nodiscard]] bool CopyBill(const QString& billId, const QString& billType, long long* newBillId = nullptr);
