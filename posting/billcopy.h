#pragma once
// Copies a posted bill into a new draft with the same code, date, partner,
// amounts and lines (and, for a payment, its settlement rows).

#include <QString>

// Writes the log line, then copies the bill with its type's copier. True when
// the draft was written completely; false for a type outside the table, a
// bill that is not posted or a database error. The copy is one transaction:
// a failure leaves no row of the draft behind. Shows no message.
bool CopyBill(const QString& billId, const QString& billType);

// The copiers by detail table; CopyBill picks one by the bill type.
bool CopyBuyBill(const QString& billId);
bool CopyBuybackBill(const QString& billId);
bool CopyPayBill(const QString& billId);
bool CopySaleBill(const QString& billId);
bool CopySalebackBill(const QString& billId);
bool CopyGatheringBill(const QString& billId);
bool CopyOverflowBill(const QString& billId);
bool CopyLossBill(const QString& billId);
bool CopyMoveSameBill(const QString& billId);
bool CopyMoveDiffBill(const QString& billId);
bool CopyGiveMeBill(const QString& billId);
bool CopyGiveBill(const QString& billId);
bool CopyAdPriceBill(const QString& billId);
bool CopyProduceBill(const QString& billId);
bool CopyCashExpenseBill(const QString& billId);
// "42", "45" and "46": the copy keeps the source's type.
bool CopyExpenseBill(const QString& billId);
bool CopyBankChangeBill(const QString& billId);
bool CopyIncomeBill(const QString& billId);
// "51" to "56", keeping the source's type.
bool CopyAdjustBill(const QString& billId);
// "57" to "59", keeping the source's type.
bool CopyFixedBill(const QString& billId);
