/*
 * Reads the account tree for one period and turns it into rows for the balance sheet and the
 * profit statement. The period picks the columns of b_atype through StatementColumn and
 * YearToDateSum, and rowOf turns each record into a StatementRow. The stored figures of the profit
 * row are replaced while reading by a difference of rows met earlier, so the order by typeid is
 * part of the calculation. Amounts are added and subtracted as decimals and then turned back into
 * doubles.
 */
#include "statistics/statements.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "masterdata/balances.h"
#include "platform/db.h"
#include "platform/sqlfrag.h"
#include "posting/periodclose.h"

#include <algorithm>

namespace {

bool isCurrent(const QString& period, const QString& currentPeriod)
{
    return period == currentPeriod;
}

StatementRow rowOf(const plat::Row& r)
{
    StatementRow s;
    s.typeId = r.str("typeid");
    s.parId = r.str("parid");
    s.userCode = r.str("usercode");
    s.fullName = r.str("fullname");
    s.sonCount = r.str("soncount");
    s.sonSum = r.str("sonsum");
    s.canEdit = r.str("canedit");
    s.amount = r.num("amount");
    // The year to date adds its period columns in decimal.
    plat::num::Decimal ytd;
    bool any = false;
    // Takes ytd0, ytd1 and so on until a name is missing from the record, so the query decides how
    // many there are. The balance sheet selects none, and yearToDate keeps its 0.
    for (int i = 0; r.has(QStringLiteral("ytd%1").arg(i)); ++i) {
        ytd += BookDecimal(r.num(QStringLiteral("ytd%1").arg(i)));
        any = true;
    }
    if (any) s.yearToDate = BookDouble(ytd);
    return s;
}

} // namespace

QString StatementColumn(const QString& period, const QString& currentPeriod)
{
    if (isCurrent(period, currentPeriod)) return QStringLiteral("total");
    return PeriodColumn(StrToIntStrict(period));
}

QString YearToDateSum(const QString& period, const QString& currentPeriod)
{
    QStringList cols;
    if (isCurrent(period, currentPeriod)) {
        cols << QStringLiteral("total");
        for (int p = 1; p <= 12; ++p)
            cols << PeriodColumn(p);
    } else {
        const int last = StrToIntStrict(period);
        // Called for its exception alone: period 0 would otherwise skip the loop and return an
        // empty text. Period 3 gives total1+total2+total3.
        PeriodColumn(last); // checks the range
        for (int p = 1; p <= last; ++p)
            cols << PeriodColumn(p);
    }
    return cols.join(QLatin1Char('+'));
}

QString IndentedAccountName(const QString& typeId, const QString& fullName)
{
    // Five characters of the id make one level: an id of 5 gives no blanks, one of 15 gives 10.
    // The max covers ids shorter than 5.
    return Spaces(std::max(0, int(typeId.size()) - 5)) + fullName;
}

std::vector<StatementRow> BalanceSheetRows(const QString& period, const QString& currentPeriod)
{
    const QString col = StatementColumn(period, currentPeriod);
    // The column is joined in as text because a column name cannot be a bound value; it comes from
    // StatementColumn, which settles what it can be.
    plat::Sql sql(QStringLiteral("select ") + col +
                  QStringLiteral(" as amount, parid, typeid, usercode, fullname, soncount, sonsum, canedit "
                                 "from b_atype where deleted=0 and ("));
    sql.append(plat::Sql::subtree(u"typeid", AtypeAssets))
        .append(QStringLiteral(" or "))
        .append(plat::Sql::subtree(u"typeid", AtypeLiabilities))
        .append(QStringLiteral(" or "))
        .append(plat::Sql::subtree(u"typeid", AtypeEquity))
        .append(QStringLiteral(") order by typeid"));
    std::vector<StatementRow> rows;
    double equity = 0, capital = 0;
    for (const plat::Row r : AppDb().query(sql)) {
        StatementRow s = rowOf(r);
        // Equity and capital have to sort before profit, because the subtraction uses what has
        // been read so far; an account not met counts as 0. Equity 1000 and capital 800 give a
        // profit of 200, whatever the profit account itself holds.
        if (s.typeId == AtypeEquity) equity = s.amount;
        if (s.typeId == AtypeCapital) capital = s.amount;
        if (s.typeId == AtypeProfit) s.amount = BookDouble(BookDecimal(equity) - BookDecimal(capital));
        rows.push_back(std::move(s));
    }
    return rows;
}

std::vector<StatementRow> ProfitStatementRows(const QString& period, const QString& currentPeriod)
{
    const QString col = StatementColumn(period, currentPeriod);
    // The sum is split back into single columns named ytd0, ytd1 and so on, so that rowOf adds
    // them in decimal and the engine adds nothing. The current period gives 13 such columns,
    // period 3 gives three.
    QStringList ytd = YearToDateSum(period, currentPeriod).split(QLatin1Char('+'));
    for (int i = 0; i < ytd.size(); ++i)
        ytd[i] += QStringLiteral(" as ytd%1").arg(i);
    plat::Sql sql(QStringLiteral("select ") + ytd.join(QStringLiteral(", ")) + QStringLiteral(", ") + col +
                  QStringLiteral(" as amount, parid, typeid, usercode, fullname, soncount, sonsum, canedit "
                                 "from b_atype where deleted=0 and ("));
    sql.append(plat::Sql::subtree(u"typeid", AtypeIncome))
        .append(QStringLiteral(" or "))
        .append(plat::Sql::subtree(u"typeid", AtypeExpenses))
        .append(QStringLiteral(" or typeid=?"), {AtypeProfit})
        .append(QStringLiteral(") order by typeid"));
    std::vector<StatementRow> rows;
    double income = 0, incomeYtd = 0, cost = 0, costYtd = 0;
    for (const plat::Row r : AppDb().query(sql)) {
        StatementRow s = rowOf(r);
        // Only the two top accounts enter the profit; the accounts below them are listed but not
        // added again. Income 900 and expenses 650 give 250, worked out once for the period and
        // once for the year to date.
        if (s.typeId == AtypeIncome) {
            income = s.amount;
            incomeYtd = s.yearToDate;
        } else if (s.typeId == AtypeExpenses) {
            cost = s.amount;
            costYtd = s.yearToDate;
        } else if (s.typeId == AtypeProfit) {
            s.amount = BookDouble(BookDecimal(income) - BookDecimal(cost));
            s.yearToDate = BookDouble(BookDecimal(incomeYtd) - BookDecimal(costYtd));
        }
        rows.push_back(std::move(s));
    }
    return rows;
}

void RefreshArApAccounts()
{
    // The commit is reached only when the recalculation returns without throwing.
    plat::Transaction t(AppDb());
    RecalcArApAtype();
    t.commit();
}
