/*
 * Moves figures between typed text, stored doubles and exact decimals, and tests them against the
 * books' limits. Checks of grid-cell text drop the grouping commas before parsing. A stored double
 * enters through BookDecimal and is then compared with, or rounded to, the 0.0001 unit.
 * IsBalanceWithinLimit serves both balances, through CheckedBalance, and amounts, through
 * IsBookAmount.
 */
#include "common/amounts.h"

#include "platform/numbers.h"

#include <cmath>

bool IsExactAmount(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxExactAmount;
}

bool IsExactAmountText(const QString& s)
{
    const std::optional<double> v = plat::num::toNumber(s);
    return v && IsExactAmount(*v);
}

bool IsBookDigitsText(const QString& s)
{
    QString plain = s;
    plain.remove(QLatin1Char(','));
    const std::optional<plat::num::Decimal> d = plat::num::Decimal::fromText(plain);
    // Text that is no number passes, so another check must reject it. 1234567890.123456 has 16
    // digits, changes when rounded and fails.
    return !d || *d == d->rounded();
}

plat::num::Decimal BookDecimal(double v)
{
    return plat::num::Decimal::fromDouble(v, plat::num::Decimal::kDigits);
}

double BookDouble(const plat::num::Decimal& d)
{
    return d.rounded().toDouble();
}

plat::num::Decimal AmountUnit(const plat::num::Decimal& d)
{
    return d.roundedTo(kAmountDecimals);
}

plat::num::Decimal BookAmount(double v)
{
    return AmountUnit(BookDecimal(v));
}

bool IsOnAmountUnit(const plat::num::Decimal& d)
{
    return AmountUnit(d) == d;
}

bool ReadsAsItsUnit(double v)
{
    const plat::num::Decimal d = BookDecimal(v);
    // For 5.55e-17 the unit is 0 and the gap lies below this bound, so it reads as 0; 1.23456 lies
    // 0.00004 from 1.2346 and does not.
    static const plat::num::Decimal noise = *plat::num::Decimal::fromText(u"0.0000000000001");
    return (d - AmountUnit(d)).abs() < noise;
}

plat::num::Decimal BookFigure(double v)
{
    return ReadsAsItsUnit(v) ? BookAmount(v) : BookDecimal(v);
}

double BookFigureValue(double v)
{
    // Adding 0.0 turns a negative zero into plain zero.
    return BookFigure(v).toDouble() + 0.0;
}

QString FigureZeroSql(const QString& expr, bool zero)
{
    // Noise is less than 10^-9 of the unit (ReadsAsItsUnit).
    return QStringLiteral("abs(%1)%2 1e-13").arg(expr, zero ? QStringLiteral("<") : QStringLiteral(">="));
}

QString AmountSql(const QString& expr)
{
    return QStringLiteral("decround(%1, %2)").arg(expr).arg(kAmountDecimals);
}

namespace {

std::optional<plat::num::Decimal> typedDecimal(const QString& s)
{
    QString plain = s;
    plain.remove(QLatin1Char(','));
    return plat::num::Decimal::fromText(plain);
}

} // namespace

bool IsOnAmountUnitText(const QString& s)
{
    const std::optional<plat::num::Decimal> d = typedDecimal(s);
    return !d || IsOnAmountUnit(*d);
}

bool IsBelowBookLimitText(const QString& s)
{
    const std::optional<plat::num::Decimal> d = typedDecimal(s);
    return !d || d->abs() < plat::num::Decimal(kMaxBalance);
}

BalanceTooLarge::BalanceTooLarge(const QString& balance, const plat::num::Decimal& value, long long limit)
    : std::runtime_error((balance + QStringLiteral("将为") + value.text() + QStringLiteral("，达到或超过") +
                          QString::number(limit) + QStringLiteral("，不能处理！"))
                             .toStdString())
{
}

bool IsBalanceWithinLimit(const plat::num::Decimal& v, long long limit)
{
    const plat::num::Decimal l(limit);
    // Both tests are needed: 99999999999.99999 is below 10^11 exactly, but its 15-digit rounding
    // is 10^11 and would be stored at the limit.
    return v.abs() < l && v.rounded().abs() < l;
}

bool GrowsPastLimit(const plat::num::Decimal& after, const plat::num::Decimal& before, long long limit)
{
    // Magnitudes are compared, so an oversized balance may shrink or stay equal: from
    // 150000000000, a move to 120000000000 passes and one to 160000000000 is refused.
    return !IsBalanceWithinLimit(after, limit) && after.abs() > before.abs();
}

bool IsBookAmount(const plat::num::Decimal& d)
{
    return IsBalanceWithinLimit(d);
}

bool IsBookAmountText(const QString& s)
{
    QString plain = s;
    plain.remove(QLatin1Char(','));
    const std::optional<plat::num::Decimal> d = plat::num::Decimal::fromText(plain);
    return d && IsBookAmount(*d);
}
