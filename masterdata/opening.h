#pragma once
// Opening the books from the opening balances, and undoing it while no bill
// is posted. Each routine is one transaction; neither shows a message. A
// statement that fails rolls it back and its error propagates.

#include <QString>

// Opens the books on the date ("yyyy-MM-dd", month and day may have one
// digit): re-derives the opening column, copies opening stock, receivables,
// payables and account amounts into the current ones and starts period 1.
// A text that is not a date throws ConversionError before any change.
void BeginAccounts(const QString& date);
// Empties current stock and balances and marks the books not opened; the
// opening values stay. The text is stored as the opening date unchanged.
void UnbeginAccounts(const QString& date);
// Refuses, naming its line (AmountNotWhole), the first opening amount the
// books would have to round: one off the unit beyond binary noise
// (ReadsAsItsUnit), such as 1.23456. Noise reads as its unit.
void RefuseOpeningsOffTheUnit();
// Whether any bill was ever posted (undoing is refused then).
[[nodiscard]] bool HasPostedBills();
