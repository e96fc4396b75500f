#pragma once
// The balance sheet and the profit statement of one period, read from the
// account tree: each live account of the statement's subtrees in code order
// with its amounts, the profit row derived from the rows before it.

#include <QString>
#include <vector>

struct StatementRow {
    QString typeId, parId, userCode, fullName;
    QString sonCount, sonSum, canEdit;
    double amount = 0;     // the balance, or the period amount
    double yearToDate = 0; // profit statement only
};

// The column of period P: "total" when P is the current period (compared
// as text), otherwise total1 to total12. A period that is no number from 1
// to 12 throws.
QString StatementColumn(const QString& period, const QString& currentPeriod);
// The year-to-date sum of period P: every period column and total for the
// current period, total1 to totalP for a closed one.
QString YearToDateSum(const QString& period, const QString& currentPeriod);

// The account name indented by five blanks per level below the top.
QString IndentedAccountName(const QString& typeId, const QString& fullName);

// Assets, liabilities and equity with their balances in period P; the
// profit row shows equity minus capital of the same column. Reads only:
// the caller refreshes the receivable and payable accounts first.
std::vector<StatementRow> BalanceSheetRows(const QString& period, const QString& currentPeriod);
// Income, costs and expenses and the profit row (income minus costs and
// expenses) with the period and year-to-date amounts of period P.
std::vector<StatementRow> ProfitStatementRows(const QString& period, const QString& currentPeriod);

// The receivable and payable accounts from the partners, rolled up, in one
// transaction.
void RefreshArApAccounts();
