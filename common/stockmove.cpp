#include "common/stockmove.h"

#include "common/amounts.h"

using plat::num::Decimal;

std::optional<Decimal> StockRate(const Decimal& total, const Decimal& qty)
{
    if (qty.isZero()) return std::nullopt;
    return total.quotient(qty);
}

Decimal StockIssueCost(const StockFigures& r, const Decimal& q, const Decimal& price)
{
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
    if (!r.found)
        m.price = StockRate(m.total, m.qty).value_or(priceAtZero);
    else if (rule == StockRateRule::Set)
        m.price = StockRate(m.total, m.qty).value_or(r.price);
    else
        m.price = r.price;
    return m;
}
