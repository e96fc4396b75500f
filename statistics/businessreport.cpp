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

using plat::num::Decimal;

QStringList typeCodes(std::initializer_list<TBillType> types)
{
    QStringList l;
    for (const TBillType t : types)
        l << BillTypeCode(t);
    return l;
}

// Whether a bill type's money rows are money received (1), paid (2) or
// neither (0).
int moneyDirection(QStringView type)
{
    static const QStringList in =
        typeCodes({btBuybackBill, btSaleBill, btGatheringBill, btIncomeBill, btBankrollIncBill, btFixedSaleBill});
    static const QStringList out = typeCodes({btBuyBill, btSalebackBill, btPayBill, btCashExpenseBill, btExpenseBill,
                                              btExpenseHappenBill, btBankrollDecBill, btFixedBuyBill});
    return in.contains(type) ? 1 : out.contains(type) ? 2 : 0;
}

// The measures of the bills counted (posted, neither reversed nor red, the
// condition on billindex alias i), added per key (an expression over i)
// from one pass over the stock journal and one over the account journal,
// each grouped by bill: every bill's sums are decsum's over its own rows,
// as a subquery per bill and measure would give them, and they are added
// exactly. A key is listed when any of its bills has a contributing row.
class KeyedMeasures {
public:
    struct Entry {
        BusinessMeasures m;
        bool contributes = false;
    };

    KeyedMeasures(const QString& key, const plat::Sql& where)
    {
        plat::Database& db = AppDb();
        // Sales and returns: their stock journal rows.
        plat::Sql sales(QStringLiteral("select ") + key +
                        QStringLiteral(", decsum(o.total), decsum(o.costtotal) from billindex i join inout o "
                                       "on o.billid=i.billid where i.ifcheck=1 and i.redword=0 and "));
        sales.append(plat::Sql::in(u"i.billtype", typeCodes({btSaleBill, btSalebackBill})))
            .append(QStringLiteral(" and "))
            .append(where)
            .append(QStringLiteral(" group by i.billid"));
        db.each(sales, [&](const plat::Cursor& c) {
            Entry& e = at(c);
            const Decimal st = BookDecimal(c.number(1)), sc = BookDecimal(c.number(2));
            e.m.total -= st;
            e.m.costTotal -= sc;
            e.contributes = true;
        });
        // Each bill's gross profit is its cost less its revenue, both
        // negated: their sums are exact, so the key's is theirs.
        for (auto& entry : byKey_)
            entry.second.m.lr = entry.second.m.total - entry.second.m.costTotal;
        // Account journal rows by kind: money (cash and bank), expense
        // types and other-income types; a kind without rows is NULL.
        const QString k = QStringLiteral("substr(l.atypeid,1,10)");
        plat::Sql accounts(QStringLiteral("select ") + key +
                               QStringLiteral(", i.billtype, decsum(case when %1=? or %1=? then l.total end), "
                                              "decsum(case when %1=? then l.total end), "
                                              "decsum(case when %1=? then l.total end) from billindex i "
                                              "join listtable l on l.billid=i.billid where i.ifcheck=1 and "
                                              "i.redword=0 and %1 in (?,?,?,?) and ")
                                   .arg(k),
                           {AtypeCash, AtypeBank, AtypeExpenseTypes, AtypeIncomeTypes, AtypeCash, AtypeBank,
                            AtypeExpenseTypes, AtypeIncomeTypes});
        accounts.append(where).append(QStringLiteral(" group by i.billid"));
        plat::ColumnReader types(1);
        db.each(accounts, [&](const plat::Cursor& c) {
            const int direction = c.isNull(2) ? 0 : moneyDirection(types.text(c));
            if (direction == 0 && c.isNull(3) && c.isNull(4)) return;
            Entry& e = at(c);
            if (direction == 1) e.m.hk += BookDecimal(c.number(2));
            if (direction == 2) e.m.fk -= BookDecimal(c.number(2));
            if (!c.isNull(3)) e.m.fy += BookDecimal(c.number(3));
            if (!c.isNull(4)) e.m.qtsr += BookDecimal(c.number(4));
            e.contributes = true;
        });
    }

    const std::map<QString, Entry>& entries() const { return byKey_; }

private:
    // The entry of the row's key (column 0); rows of one key come together
    // often, so the last one is kept at hand.
    Entry& at(const plat::Cursor& c)
    {
        const QString& k = keys_.text(c);
        if (last_ == byKey_.end() || last_->first != k) last_ = byKey_.try_emplace(k).first;
        return last_->second;
    }

    std::map<QString, Entry> byKey_;
    std::map<QString, Entry>::iterator last_ = byKey_.end();
    plat::ColumnReader keys_{0};
};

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

} // namespace

std::vector<BusinessRow> DailyBusiness(const QString& day)
{
    const plat::Sql onDay = datedBetween(day, day);
    const KeyedMeasures byBill(QStringLiteral("i.billid"), onDay);
    std::vector<BusinessRow> rows;
    plat::Sql bills(QStringLiteral("select billid, billcode, billtype from billindex i where "));
    bills.append(onDay).append(QStringLiteral(" order by billid"));
    AppDb().each(bills, [&](const plat::Cursor& c) {
        BusinessRow& row = rows.emplace_back();
        row.key = c.text(1);
        row.type = c.text(2);
        const auto it = byBill.entries().find(c.text(0));
        if (it != byBill.entries().end()) row.m = it->second.m;
    });
    return rows;
}

std::vector<BusinessRow> MonthlyBusiness(const QString& begin, const QString& end)
{
    const KeyedMeasures byDay(QStringLiteral("substr(i.billdate,1,10)"), datedBetween(begin, end));
    std::vector<BusinessRow> rows;
    for (const auto& [day, e] : byDay.entries())
        if (e.contributes) rows.push_back({day, QString(), e.m});
    return rows;
}

std::vector<BusinessRow> YearlyBusiness()
{
    const KeyedMeasures byPeriod(QStringLiteral("i.period"), plat::Sql(QStringLiteral("1=1")));
    std::vector<BusinessRow> rows;
    AppDb().each(QStringLiteral("select period from monthproc order by period"), {}, [&](const plat::Cursor& c) {
        BusinessRow& row = rows.emplace_back();
        row.key = c.text(0);
        const auto it = byPeriod.entries().find(row.key);
        if (it != byPeriod.entries().end()) row.m = it->second.m;
    });
    return rows;
}
