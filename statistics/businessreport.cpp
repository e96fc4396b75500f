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

QStringList typeCodes(std::initializer_list<TBillType> types)
{
    QStringList l;
    for (const TBillType t : types)
        l << BillTypeCode(t);
    return l;
}

// The bills a report counts: posted, neither reversed nor red, and the
// condition on billindex (alias i).
plat::Sql countedBills(const QString& head, const plat::Sql& where)
{
    plat::Sql sql(head + QStringLiteral(" where i.ifcheck=1 and i.redword=0 and "));
    return sql.append(where);
}

// The figures of every posted, unreversed bill matching the condition on
// billindex (alias i), in bill order: the bills, then one pass over the
// stock journal and one over the account journal, each grouped by bill and
// read in bill order beside them. Each bill's sums are decsum's over its
// own rows, as a subquery per bill would give them.
std::vector<BillFigures> billFigures(const plat::Sql& where)
{
    static const QStringList saleTypes = typeCodes({btSaleBill, btSalebackBill});
    static const QStringList inTypes =
        typeCodes({btBuybackBill, btSaleBill, btGatheringBill, btIncomeBill, btBankrollIncBill, btFixedSaleBill});
    static const QStringList outTypes = typeCodes({btBuyBill, btSalebackBill, btPayBill, btCashExpenseBill,
                                                   btExpenseBill, btExpenseHappenBill, btBankrollDecBill,
                                                   btFixedBuyBill});
    plat::Database& db = AppDb();
    std::vector<BillFigures> out;
    std::vector<unsigned char> moneyIn; // per bill: 1 money in, 2 money out, 0 neither
    db.each(countedBills(QStringLiteral("select i.billid, i.billcode, substr(i.billdate,1,10), i.period, "
                                        "i.billtype from billindex i"),
                         where)
                .append(QStringLiteral(" order by i.billid")),
            [&](const plat::Cursor& c) {
                BillFigures& b = out.emplace_back();
                b.billid = (long long)c.number(0);
                b.code = c.text(1);
                b.day = c.text(2);
                b.period = c.text(3);
                const QString type = c.text(4);
                moneyIn.push_back(inTypes.contains(type) ? 1 : outTypes.contains(type) ? 2 : 0);
            });
    // The bill of id, found forward from the last one found (both in order).
    size_t at = 0;
    auto bill = [&](long long id) -> long long {
        while (at < out.size() && out[at].billid < id)
            ++at;
        return at < out.size() && out[at].billid == id ? (long long)at : -1;
    };

    // Sales and returns: their stock journal rows.
    plat::Sql sales = countedBills(QStringLiteral("select i.billid, count(*), decsum(o.total), decsum(o.costtotal) "
                                                  "from billindex i join inout o on o.billid=i.billid"),
                                   where);
    sales.append(QStringLiteral(" and ")).append(plat::Sql::in(u"i.billtype", saleTypes));
    sales.append(QStringLiteral(" group by i.billid order by i.billid"));
    db.each(sales, [&](const plat::Cursor& c) {
        const long long k = bill((long long)c.number(0));
        if (k < 0) return;
        BillFigures& b = out[size_t(k)];
        const plat::num::Decimal st = BookDecimal(c.number(2)), sc = BookDecimal(c.number(3));
        b.m.total = -st;
        b.m.costTotal = -sc;
        b.m.lr = sc - st;
        if (c.number(1) > 0) b.contributes = true;
    });

    // Account journal rows by kind: 1 cash and bank, 2 expense types, 3
    // other-income types (the first ten characters of the account).
    at = 0;
    plat::Sql accounts(QStringLiteral(
                           "select i.billid, decsum(case when l.k=1 then l.total end), count(case when l.k=1 then 1 end), "
                           "decsum(case when l.k=2 then l.total end), count(case when l.k=2 then 1 end), "
                           "decsum(case when l.k=3 then l.total end), count(case when l.k=3 then 1 end) "
                           "from billindex i join (select billid, total, case substr(atypeid,1,10) when ? then 1 "
                           "when ? then 1 when ? then 2 when ? then 3 else 0 end as k from listtable) l "
                           "on l.billid=i.billid where i.ifcheck=1 and i.redword=0 and l.k>0 and "),
                       {AtypeCash, AtypeBank, AtypeExpenseTypes, AtypeIncomeTypes});
    accounts.append(where).append(QStringLiteral(" group by i.billid order by i.billid"));
    db.each(accounts, [&](const plat::Cursor& c) {
        const long long k = bill((long long)c.number(0));
        if (k < 0) return;
        BillFigures& b = out[size_t(k)];
        const unsigned char money = moneyIn[size_t(k)];
        if (money == 1) b.m.hk = BookDecimal(c.number(1));
        if (money == 2) b.m.fk = -BookDecimal(c.number(1));
        b.m.fy = BookDecimal(c.number(3));
        b.m.qtsr = BookDecimal(c.number(5));
        if ((money != 0 && c.number(2) > 0) || c.number(4) > 0 || c.number(6) > 0) b.contributes = true;
    });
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
