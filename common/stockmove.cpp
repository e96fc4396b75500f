/*
 * Works out what a movement does to the quantity, total and price of a stock row, and writes such
 * a result to goodsstocks. The calculations touch no database; WriteStockRow inserts, deletes or
 * updates by the marks in its argument.
 */
#include "common/stockmove.h"

#include "common/amounts.h"
#include "common/datamodule.h"

using plat::num::Decimal;

std::optional<Decimal> StockRate(const Decimal& total, const Decimal& qty)
{
    if (qty.isZero()) return std::nullopt;
    return total.quotient(qty);
}

Decimal StockIssueCost(const StockFigures& r, const Decimal& q, const Decimal& price)
{
    // Issuing the whole quantity takes the whole total, so no rounding remainder stays behind: 3
    // pieces worth 10 at 3.33 cost 10, not 9.99.
    if (r.found && !q.isZero() && q == r.qty) return r.total;
    return AmountUnit(price * q);
}

MovedStock MoveStockFigures(const StockFigures& r, const Decimal& q, const Decimal& cost, StockRateRule rule,
                            const Decimal& priceAtZero, bool removeEmpty)
{
    MovedStock m;
    m.qty = (r.found ? r.qty + q : q).rounded();
    m.total = r.found ? r.total + cost : cost;
    m.removed = r.found && removeEmpty && m.qty.isZero() && m.total.isZero();
    // Under Set, 10 pieces worth 50 plus 10 costing 70 give 120 / 20 = 6. At quantity 0 there is
    // no rate, so an existing row keeps its price and a new one takes priceAtZero.
    if (!r.found)
        m.price = rule == StockRateRule::Restore ? priceAtZero : StockRate(m.total, m.qty).value_or(priceAtZero);
    else if (rule == StockRateRule::Set)
        m.price = StockRate(m.total, m.qty).value_or(r.price);
    else
        m.price = r.price;
    return m;
}

void WriteStockRow(const QString& k, const QString& p, const StoredStock& s)
{
    if (!s.existed) {
        AppDb().exec(QStringLiteral("insert into goodsstocks(ktypeid, ptypeid, qty, price, total, lastprice) "
                                    "values(?,?,?,?,?,?)"),
                     {k, p, s.qty, s.price.value_or(0.0), s.total, s.lastprice ? QVariant(*s.lastprice) : QVariant()});
        return;
    }
    if (s.removed) {
        AppDb().exec(QStringLiteral("delete from goodsstocks where ktypeid=? and ptypeid=?"), {k, p});
        return;
    }
    static const QString sql[4] = {
        QStringLiteral("update goodsstocks set qty=?, total=? where ktypeid=? and ptypeid=?"),
        QStringLiteral("update goodsstocks set qty=?, total=?, price=? where ktypeid=? and ptypeid=?"),
        QStringLiteral("update goodsstocks set qty=?, total=?, lastprice=? where ktypeid=? and ptypeid=?"),
        QStringLiteral("update goodsstocks set qty=?, total=?, price=?, lastprice=? where ktypeid=? and ptypeid=?"),
    };
    // The values must follow the order of the placeholders: price before lastprice, the keys last.
    // The index adds 1 for a price and 2 for a lastprice, so lastprice alone picks statement 2.
    plat::Params v{s.qty, s.total};
    if (s.price) v << *s.price;
    if (s.lastprice) v << *s.lastprice;
    v << k << p;
    AppDb().exec(sql[(s.price ? 1 : 0) + (s.lastprice ? 2 : 0)], v);
}

void ClearStockRows()
{
    AppDb().exec(QStringLiteral("delete from goodsstocks"));
}
