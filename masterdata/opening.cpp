#include "masterdata/opening.h"

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "masterdata/balances.h"

#include <QDate>

namespace {

plat::Database& db()
{
    return dm->adocon;
}

QString normalDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : {"yyyy-MM-dd", "yyyy-M-d"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    throw ConversionError(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
}

void setSys(const QString& key, const QString& value)
{
    db().exec(QStringLiteral("update sysdata set subvalue=? where subname=?"), {value, key});
}

} // namespace

bool BeginAccounts(const QString& date)
{
    const QString d = normalDate(date);
    try {
        plat::Transaction t(db());
        // The opening column is derived inside the same transaction, so the
        // books open on exactly the values derived.
        RecalcIniAtypeTotals();
        db().exec(QStringLiteral("delete from goodsstocks"));
        db().exec(QStringLiteral("insert into goodsstocks(ptypeid, ktypeid, qty, price, total) "
                                 "select ptypeid, ktypeid, qty, price, total from inigoodsstocks"));
        db().exec(QStringLiteral("update b_btype set artotal=artotalini, aptotal=aptotalini"));
        db().exec(QStringLiteral("update b_atype set total=totalini"));
        db().exec(QStringLiteral("update b_atype set totalsum=totalini"));
        setSys(QStringLiteral("sysbegindate"), d);
        db().exec(QStringLiteral("update monthproc set monthname=?, begindate=? where period=1"),
                  {QStringLiteral("本期"), d});
        setSys(QStringLiteral("period"), QStringLiteral("1"));
        setSys(QStringLiteral("ifbegin"), QStringLiteral("1"));
        setSys(QStringLiteral("SearchBeginDate"), d);
        setSys(QStringLiteral("SearchEndDate"), d);
        t.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool UnbeginAccounts(const QString& date)
{
    try {
        plat::Transaction t(db());
        db().exec(QStringLiteral("delete from goodsstocks"));
        db().exec(QStringLiteral("update b_btype set artotal=0, aptotal=0"));
        db().exec(QStringLiteral("update b_atype set total=0"));
        setSys(QStringLiteral("sysbegindate"), date);
        setSys(QStringLiteral("period"), QStringLiteral("0"));
        setSys(QStringLiteral("ifbegin"), QStringLiteral("0"));
        t.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool HasPostedBills()
{
    return db().exists(QStringLiteral("select 1 from billindex where ifcheck=1"));
}
