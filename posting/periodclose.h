#pragma once
// Closing a month and closing a year. Each runs in one transaction on the
// working connection; a database error rolls it back and propagates.

#include <QString>

// Closes the current period on the end date ("yyyy-MM-dd") under the name
// typed: the receivable and payable accounts are set from the partners, each
// account's balance goes into the period's column, income, expense and
// profit start again at 0, and the next period begins the day after. Shows
// its own refusals (period 12; the period changed meanwhile), each after the
// transaction ended, and returns false for them.
[[nodiscard]] bool CloseMonth(const QString& endDate, const QString& monthName);

// Turns the year's closing state into the next year's opening state and
// empties the books; the books are then not opened. Shows nothing.
void CloseYear(bool clearDrafts, bool clearLog);

// The column of a period's closing balances, "total1" to "total12"; throws
// std::out_of_range for any other number.
QString PeriodColumn(int period);

// The detail tables of the bill types and the settlement rows (balance):
// the tables the closings empty.
const QStringList& BillDetailTables();
// Deletes the rows of the table that belong to posted bills or to no bill
// header, and with drafts also those of drafts. The table is one of
// BillDetailTables(), "inout" or "listtable".
void DeleteBillRows(const QString& table, bool drafts);
