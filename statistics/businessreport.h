#pragma once
// The business daily, monthly and yearly report: sales, cost, gross profit
// and its rate, money received and paid, expenses and other income of
// posted bills that are neither reversed nor red, per bill, day or period.

#include "platform/numbers.h"

#include <QString>
#include <optional>
#include <vector>

// Money figures in exact decimal digits.
struct BusinessMeasures {
    using Decimal = plat::num::Decimal;
    Decimal total;     // sales revenue
    Decimal costTotal; // cost of sales
    Decimal lr;        // gross profit
    Decimal hk;        // money received
    Decimal fk;        // money paid
    Decimal fy;        // expenses
    Decimal qtsr;      // other income
    // Gross profit over revenue (15 significant digits); 0 without revenue.
    double lrl() const
    {
        const std::optional<Decimal> q = lr.quotient(total);
        return q ? q->toDouble() + 0.0 : 0.0;
    }
    // Net profit: gross profit plus other income minus expenses.
    Decimal cl() const { return lr + qtsr - fy; }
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
