#include "masterdata/opening.h"

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "masterdata/balances.h"
#include "platform/dates.h"

#include <QDate>

namespace {

QString normalDate(const QString& text)
{
    const QDate d = plat::parseLooseDate(text);
    if (d.isValid()) return plat::dateText(d);
    throw ConversionError(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
}

void setSys(const QString& key, const QString& value)
{
    AppDb().exec(QStringLiteral("update sysdata set subvalue=? where subname=?"), {value, key});
}

} // namespace

void BeginAccounts(const QString& date)
{
    const QString d = normalDate(date);
    plat::Transaction t(AppDb());
    // The opening column is derived inside the same transaction, so the
    // books open on exactly the values derived.
    RecalcIniAtypeTotals();
    AppDb().exec(QStringLiteral("delete from goodsstocks"));
    AppDb().exec(QStringLiteral("insert into goodsstocks(ptypeid, ktypeid, qty, price, total) "
                                "select ptypeid, ktypeid, qty, price, total from inigoodsstocks"));
    AppDb().exec(QStringLiteral("update b_btype set artotal=artotalini, aptotal=aptotalini"));
    // The current values open on the unit, as the opening accounts read them.
    PutAmountsOnUnit(QStringLiteral("goodsstocks"), QStringLiteral("total"));
    PutAmountsOnUnit(QStringLiteral("b_btype"), QStringLiteral("artotal"));
    PutAmountsOnUnit(QStringLiteral("b_btype"), QStringLiteral("aptotal"));
    AppDb().exec(QStringLiteral("update b_atype set total=totalini"));
    AppDb().exec(QStringLiteral("update b_atype set totalsum=totalini"));
    setSys(QStringLiteral("sysbegindate"), d);
    AppDb().exec(QStringLiteral("update monthproc set monthname=?, begindate=? where period=1"),
                 {QStringLiteral("本期"), d});
    setSys(QStringLiteral("period"), QStringLiteral("1"));
    setSys(QStringLiteral("ifbegin"), QStringLiteral("1"));
    setSys(QStringLiteral("SearchBeginDate"), d);
    setSys(QStringLiteral("SearchEndDate"), d);
    t.commit();
}

void UnbeginAccounts(const QString& date)
{
    plat::Transaction t(AppDb());
    AppDb().exec(QStringLiteral("delete from goodsstocks"));
    AppDb().exec(QStringLiteral("update b_btype set artotal=0, aptotal=0"));
    AppDb().exec(QStringLiteral("update b_atype set total=0"));
    setSys(QStringLiteral("sysbegindate"), date);
    setSys(QStringLiteral("period"), QStringLiteral("0"));
    setSys(QStringLiteral("ifbegin"), QStringLiteral("0"));
    t.commit();
}

bool HasPostedBills()
{
    return AppDb().exists(QStringLiteral("select 1 from billindex where ifcheck=1"));
}
