#include "masterdata/balances.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"

namespace {

double amountOf(const QString& s)
{
    return s.trimmed().isEmpty() ? 0.0 : StrToFloatStrict(s);
}

double totalOf(const QString& column, const QString& typeId, bool liveOnly)
{
    const QString sql = QStringLiteral("select %1 from b_atype where typeid=?%2")
                            .arg(column, liveOnly ? QStringLiteral(" and deleted=0") : QString());
    const plat::Rows r = AppDb().query(sql, {typeId});
    return r.empty() ? 0.0 : r.first().num(column);
}

void setColumn(const QString& column, const QString& typeId, double v)
{
    AppDb().exec(QStringLiteral("update b_atype set %1=? where typeid=?").arg(column), {v, typeId});
}

// Folders of the account tree, deepest first.
QStringList foldersDeepestFirst(bool withEquity)
{
    QString sql = QStringLiteral("select typeid from b_atype where sonsum<>0 and deleted=0 and typeid<>'00000'");
    if (!withEquity) sql += QStringLiteral(" and substr(typeid,1,5)<>'00005'");
    sql += QStringLiteral(" order by length(typeid) desc, typeid");
    QStringList ids;
    for (const plat::Row r : AppDb().query(sql))
        ids << r.str(0);
    return ids;
}

void rollUp(const QString& column, bool withEquity)
{
    const QString sql = QStringLiteral("update b_atype set %1=(select coalesce(sum(c.%1),0) from b_atype c "
                                       "where c.deleted=0 and c.parid=?) where typeid=?")
                            .arg(column);
    for (const QString& id : foldersDeepestFirst(withEquity))
        AppDb().exec(sql, {id, id});
}

} // namespace

void ChangeAtypeTotal(const QString& atypeId, double amount)
{
    if (MainFrm && MainFrm->booksOpened()) {
        AppDb().exec(QStringLiteral("update b_atype set total=total+?, totalsum=totalsum+? where typeid=?"),
                     {amount, amount, atypeId});
        RecalcAtypeTotals();
    } else if (MainFrm && MainFrm->booksNotOpened()) {
        setColumn(QStringLiteral("totalini"), atypeId, amount);
        RecalcIniAtypeTotals();
    }
}

void ChangeAtypeTotal(const QString& atypeId, const QString& amount)
{
    ChangeAtypeTotal(atypeId, amountOf(amount));
}

ArAp NetArAp(double a, double p, bool receivable, double x)
{
    if (a == 0 && p == 0) {
        if (receivable) return x > 0 ? ArAp{x, 0} : ArAp{0, -x};
        return x > 0 ? ArAp{0, x} : ArAp{-x, 0};
    }
    if (a == 0) { // holds a payable
        if (!receivable) {
            if (x > 0 || (x < 0 && -x < p)) return {0, p + x};
            if (x < 0) return {-x - p, 0};
            return {a, p};
        }
        if (x < 0 || (x > 0 && x < p)) return {0, p - x};
        if (x > 0) return {x - p, 0};
        return {a, p};
    }
    if (p == 0) { // holds a receivable
        if (!receivable) {
            if (x < 0 || (x > 0 && x < a)) return {a - x, 0};
            if (x > 0) return {0, x - a};
            return {a, p};
        }
        if (x > 0 || (x < 0 && -x < a)) return {a + x, 0};
        if (x < 0) return {0, -x - a};
        return {a, p};
    }
    return {a, p};
}

void ChangeBtypeArAp(const QString& atypeId, const QString& btypeId, double amount)
{
    const bool receivable = atypeId == AtypeReceivable;
    if (!receivable && atypeId != AtypePayable) return;
    const plat::Rows r =
        AppDb().query(QStringLiteral("select artotal, aptotal from b_btype where typeid=?"), {btypeId});
    if (r.empty()) return;
    const ArAp n = NetArAp(r.first().num("artotal"), r.first().num("aptotal"), receivable, amount);
    AppDb().exec(QStringLiteral("update b_btype set artotal=?, aptotal=? where typeid=?"), {n.ar, n.ap, btypeId});
}

void ChangeBtypeArAp(const QString& atypeId, const QString& btypeId, const QString& amount)
{
    ChangeBtypeArAp(atypeId, btypeId, amountOf(amount));
}

void RecalcAtypeTotals()
{
    rollUp(QStringLiteral("total"), false);
    const double equity = totalOf(QStringLiteral("total"), AtypeAssets, false) -
        totalOf(QStringLiteral("total"), AtypeLiabilities, false);
    setColumn(QStringLiteral("total"), AtypeEquity, equity);
    const double profit =
        totalOf(QStringLiteral("total"), AtypeEquity, true) - totalOf(QStringLiteral("total"), AtypeCapital, true);
    setColumn(QStringLiteral("total"), AtypeProfit, profit);
}

void RecalcIniStockAtype()
{
    // Without opening stock the stock account opens at 0.
    const double sum = AppDb().scalar(QStringLiteral("select coalesce(sum(total),0) from inigoodsstocks")).toDouble();
    setColumn(QStringLiteral("totalini"), AtypeStock, sum);
}

void RecalcIniArApAtype()
{
    const plat::Rows r = AppDb().query(
        QStringLiteral("select coalesce(sum(artotalini),0) as ar, coalesce(sum(aptotalini),0) as ap from b_btype"));
    setColumn(QStringLiteral("totalini"), AtypeReceivable, r.first().num("ar"));
    setColumn(QStringLiteral("totalini"), AtypePayable, r.first().num("ap"));
}

void RecalcIniAtypeTotals()
{
    RecalcIniStockAtype();
    RecalcIniArApAtype();
    rollUp(QStringLiteral("totalini"), true);
    const double capital = totalOf(QStringLiteral("totalini"), AtypeAssets, true) -
        totalOf(QStringLiteral("totalini"), AtypeLiabilities, true);
    setColumn(QStringLiteral("totalini"), AtypeCapital, capital);
    const double equity =
        AppDb()
            .scalar(QStringLiteral("select coalesce(sum(totalini),0) from b_atype where parid=?"), {AtypeEquity})
            .toDouble();
    setColumn(QStringLiteral("totalini"), AtypeEquity, equity);
}

bool RecalcArApAtype()
{
    const plat::Rows r = AppDb().query(
        QStringLiteral("select coalesce(sum(artotal),0) as ar, coalesce(sum(aptotal),0) as ap from b_btype"));
    const double ar = r.first().num("ar");
    const double ap = r.first().num("ap");
    AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"), {ar, ar, AtypeReceivable});
    AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"), {ap, ap, AtypePayable});
    RecalcAtypeTotals();
    return true;
}
