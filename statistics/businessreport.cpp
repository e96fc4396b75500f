#include "statistics/businessreport.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "platform/dates.h"
#include "platform/db.h"
#include "platform/numbers.h"
#include "platform/sqlfrag.h"

#include <QDate>
#include <map>

namespace {

struct BillFigures {
    long long billid = 0;
    QString code, day, period;
    bool contributes = false;
    BusinessMeasures m;
};

// The money accounts: cash and the bank folder.
const QString kMoneyAccounts = QStringLiteral("(substr(l.atypeid,1,10)=? or substr(l.atypeid,1,10)=?)");

// The figures of every posted, unreversed bill matching the condition on
// billindex (alias i).
std::vector<BillFigures> billFigures(const plat::Sql& where)
{
    auto codes = [](std::initializer_list<TBillType> types) {
        QStringList l;
        for (const TBillType t : types)
            l << BillTypeCode(t);
        return l;
    };
    const QStringList saleTypes = codes({btSaleBill, btSalebackBill});
    const QStringList inTypes =
        codes({btBuybackBill, btSaleBill, btGatheringBill, btIncomeBill, btBankrollIncBill, btFixedSaleBill});
    const QStringList outTypes = codes({btBuyBill, btSalebackBill, btPayBill, btCashExpenseBill, btExpenseBill,
                                        btExpenseHappenBill, btBankrollDecBill, btFixedBuyBill});
    plat::Sql sql(QStringLiteral("select i.billid as billid, i.billcode as code, substr(i.billdate,1,10) as day, i.period as period, "));
    sql.append(QStringLiteral("case when "))
        .append(plat::Sql::in(u"i.billtype", saleTypes))
        .append(QStringLiteral(" then (select count(*) from inout o where o.billid=i.billid) else 0 end as nsale, "
                               "case when "))
        .append(plat::Sql::in(u"i.billtype", saleTypes))
        .append(QStringLiteral(" then (select coalesce(decsum(o.total),0) from inout o where o.billid=i.billid)"
                               " else 0 end as st, case when "))
        .append(plat::Sql::in(u"i.billtype", saleTypes))
        .append(QStringLiteral(" then (select coalesce(decsum(o.costtotal),0) from inout o where o.billid=i.billid)"
                               " else 0 end as sc, "));
    const QString money = QStringLiteral("(select %1 from listtable l where l.billid=i.billid and ") + kMoneyAccounts +
        QStringLiteral(")");
    const plat::Params moneyIds = {AtypeCash, AtypeBank};
    sql.append(QStringLiteral("case when "))
        .append(plat::Sql::in(u"i.billtype", inTypes))
        .append(QStringLiteral(" then ") + money.arg(QStringLiteral("coalesce(decsum(l.total),0)")), moneyIds)
        .append(QStringLiteral(" else 0 end as hk, case when "))
        .append(plat::Sql::in(u"i.billtype", inTypes))
        .append(QStringLiteral(" then ") + money.arg(QStringLiteral("count(*)")), moneyIds)
        .append(QStringLiteral(" else 0 end as nhk, case when "))
        .append(plat::Sql::in(u"i.billtype", outTypes))
        .append(QStringLiteral(" then ") + money.arg(QStringLiteral("coalesce(decsum(l.total),0)")), moneyIds)
        .append(QStringLiteral(" else 0 end as fk, case when "))
        .append(plat::Sql::in(u"i.billtype", outTypes))
        .append(QStringLiteral(" then ") + money.arg(QStringLiteral("count(*)")), moneyIds)
        .append(QStringLiteral(" else 0 end as nfk, "));
    const QString typed = QStringLiteral("(select %1 from listtable l where l.billid=i.billid and "
                                         "substr(l.atypeid,1,10)=?)");
    sql.append(typed.arg(QStringLiteral("coalesce(decsum(l.total),0)")) + QStringLiteral(" as fy, "), {AtypeExpenseTypes})
        .append(typed.arg(QStringLiteral("count(*)")) + QStringLiteral(" as nfy, "), {AtypeExpenseTypes})
        .append(typed.arg(QStringLiteral("coalesce(decsum(l.total),0)")) + QStringLiteral(" as qtsr, "),
                {AtypeIncomeTypes})
        .append(typed.arg(QStringLiteral("count(*)")) + QStringLiteral(" as nqtsr "), {AtypeIncomeTypes})
        .append(QStringLiteral("from billindex i where i.ifcheck=1 and i.redword=0 and "))
        .append(where)
        .append(QStringLiteral(" order by i.billid"));
    std::vector<BillFigures> out;
    for (const plat::Row r : AppDb().query(sql)) {
        BillFigures b;
        b.billid = r.integer("billid");
        b.code = r.str("code");
        b.day = r.str("day");
        b.period = r.str("period");
        const plat::num::Decimal st = BookDecimal(r.num("st")), sc = BookDecimal(r.num("sc"));
        b.m.total = -st;
        b.m.costTotal = -sc;
        b.m.lr = sc - st;
        b.m.hk = BookDecimal(r.num("hk"));
        b.m.fk = -BookDecimal(r.num("fk"));
        b.m.fy = BookDecimal(r.num("fy"));
        b.m.qtsr = BookDecimal(r.num("qtsr"));
        b.contributes = r.num("nsale") + r.num("nhk") + r.num("nfk") + r.num("nfy") + r.num("nqtsr") > 0;
        out.push_back(std::move(b));
    }
    return out;
}

// Bills dated from begin to end inclusive ("YYYY-MM-DD"), by the first ten
// characters of the date; a range on the column itself when the end is a
// date, so the date index may serve it (Database::rangeCondition).
plat::Sql datedBetween(const QString& begin, const QString& end)
{
    const QDate last = plat::parseDate(end);
    if (!last.isValid() || begin.size() != 10)
        return plat::Sql(QStringLiteral("substr(i.billdate,1,10) between ? and ?"), {begin, end});
    return AppDb().rangeCondition(QStringLiteral("billindex"), QStringLiteral("i.billdate"), begin,
                                  plat::dateText(last.addDays(1)), false);
}

// The measures of many bills added exactly, so a day's many bills add up
// to the cent.
struct MeasureSums {
    BusinessMeasures m;
    void add(const BusinessMeasures& o)
    {
        m.total += o.total;
        m.costTotal += o.costTotal;
        m.lr += o.lr;
        m.hk += o.hk;
        m.fk += o.fk;
        m.fy += o.fy;
        m.qtsr += o.qtsr;
    }
    const BusinessMeasures& value() const { return m; }
};

} // namespace

std::vector<BusinessRow> DailyBusiness(const QString& day)
{
    const plat::Sql onDay = datedBetween(day, day);
    std::map<long long, BusinessMeasures> byBill;
    for (const BillFigures& b : billFigures(onDay))
        byBill[b.billid] = b.m;
    std::vector<BusinessRow> rows;
    plat::Sql bills(QStringLiteral("select billid, billcode, billtype from billindex i where "));
    bills.append(onDay).append(QStringLiteral(" order by billid"));
    for (const plat::Row r : AppDb().query(bills)) {
        BusinessRow row;
        row.key = r.str("billcode");
        row.type = r.str("billtype");
        const auto it = byBill.find(r.integer("billid"));
        if (it != byBill.end()) row.m = it->second;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<BusinessRow> MonthlyBusiness(const QString& begin, const QString& end)
{
    std::map<QString, MeasureSums> byDay;
    for (const BillFigures& b : billFigures(datedBetween(begin, end)))
        if (b.contributes) byDay[b.day].add(b.m);
    std::vector<BusinessRow> rows;
    for (const auto& [day, sums] : byDay)
        rows.push_back({day, QString(), sums.value()});
    return rows;
}

std::vector<BusinessRow> YearlyBusiness()
{
    std::map<QString, MeasureSums> byPeriod;
    for (const BillFigures& b : billFigures(plat::Sql(QStringLiteral("1=1"))))
        byPeriod[b.period].add(b.m);
    std::vector<BusinessRow> rows;
    for (const plat::Row r : AppDb().query(QStringLiteral("select period from monthproc order by period"))) {
        BusinessRow row;
        row.key = r.str("period");
        const auto it = byPeriod.find(row.key);
        if (it != byPeriod.end()) row.m = it->second.value();
        rows.push_back(std::move(row));
    }
    return rows;
}
