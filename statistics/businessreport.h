#pragma once
// The business daily, monthly and yearly report: sales, cost, gross profit
// and its rate, money received and paid, expenses and other income of
// posted bills that are neither reversed nor red, per bill, day or period.

#include <QString>
#include <vector>

struct BusinessMeasures {
    double total = 0;     // sales revenue
    double costTotal = 0; // cost of sales
    double lr = 0;        // gross profit
    double hk = 0;        // money received
    double fk = 0;        // money paid
    double fy = 0;        // expenses
    double qtsr = 0;      // other income
    // Gross profit over revenue; 0 without revenue.
    double lrl() const { return total == 0 ? 0 : lr / total; }
    // Net profit: gross profit plus other income minus expenses.
    double cl() const { return lr + qtsr - fy; }
};

struct BusinessRow {
    QString key;  // bill code, date or period number
    QString type; // daily: the bill type code
    BusinessMeasures m;
};

// One row per bill dated that day ("YYYY-MM-DD"), in any state, in bill
// order; each with the measures of that bill when it is posted and neither
// reversed nor red, zeros otherwise.
std::vector<BusinessRow> DailyBusiness(const QString& day);
// One row per day from begin to end (inclusive) with any contributing
// journal row, in date order.
std::vector<BusinessRow> MonthlyBusiness(const QString& begin, const QString& end);
// One row per period of monthproc, in period order, over the bills of
// that period whatever their date.
std::vector<BusinessRow> YearlyBusiness();
