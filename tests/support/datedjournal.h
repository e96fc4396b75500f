#pragma once
// A year of posted bills for the windows that read the journal by dates,
// and the checks of how their statements read it.

#include "platform/db.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <functional>

// `bills` posted bills of twelve stock and sale types in turn, dated over
// 2026 out of the order of their ids; three journal lines and one account
// row each, on goods 00001..., warehouse 00001, partner 00001, employee
// 00001.
inline void PostAYear(plat::Database& db, int bills = 1200)
{
    plat::Transaction tr(db);
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<?) "
                           "insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, "
                           "etypeid, etypeid2, atypeid, ifcheck, redword) "
                           "select 1000+i, 'Y'||i, substr('111221223132333435363738', (i%12)*2+1, 2), "
                           "date('2026-01-01', '+'||((i*7919)%360)||' days'), '00001', '00001', '00002', '00001', "
                           "'00001', '0000100003', 1, 0 from n"),
            {bills});
    db.exec(QStringLiteral("insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, etypeid, "
                           "etypeid2, ktypeid, qty, price, total, costprice, costtotal) "
                           "select b.billid, o.k, b.billdate, b.billtype, '0000100001', '0000100001', b.btypeid, "
                           "b.etypeid, b.etypeid2, b.ktypeid, case when o.k=1 then -1 else 1 end, 2, 2, 1, 1 "
                           "from billindex b, (select 1 as k union all select 2 union all select 3) o "
                           "where b.billid>1000 order by b.billid, o.k"));
    db.exec(QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                           "total, costtotal) select billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                           "10, 0 from billindex where billid>1000"));
    tr.commit();
}

// The lines of the plan the engine makes for the statement.
inline QString QueryPlan(plat::Database& db, const plat::Sql& sql)
{
    QStringList lines;
    for (const plat::Row r : db.query(QStringLiteral("explain query plan ") + sql.text(), sql.values()))
        lines << r.str("detail");
    return lines.join(QLatin1Char('\n'));
}

// A window's statement under a condition of these dates.
using DatedStatement = std::function<plat::Sql(const QString& begin, const QString& end)>;

// Over the year PostAYear wrote the statement reads its rows by a scan: the
// date set aside from every index. Over the last day the date is left to
// the indexes, and with `seeks` the engine seeks the day's rows through
// one (where the planner prefers another index of the statement's
// conditions, the statement is only checked).
inline void ExpectDatePlans(plat::Database& db, const DatedStatement& statement, bool seeks)
{
    static const QRegularExpression setAside(QStringLiteral("\\+[\\w.]*billdate"));
    static const QRegularExpression seek(QStringLiteral("SEARCH .* INDEX \\w+ \\([^)]*\\bbilldate[<>=]"));
    const plat::Sql year = statement(QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"));
    const plat::Sql day = statement(QStringLiteral("2026-12-26"), QStringLiteral("2026-12-26"));
    const QString yearPlan = QueryPlan(db, year), dayPlan = QueryPlan(db, day);
    EXPECT_TRUE(year.text().contains(setAside)) << year.text().toStdString();
    EXPECT_FALSE(yearPlan.contains(seek)) << yearPlan.toStdString();
    EXPECT_FALSE(day.text().contains(setAside)) << day.text().toStdString();
    if (seeks) {
        EXPECT_TRUE(dayPlan.contains(seek)) << dayPlan.toStdString();
    }
}
