/*
 * Keeps bill amounts exact between cell text and cell text: numbers are read as decimals, and a
 * computed amount is rounded once, when it is written.
 */
#include "bills/common/billamounts.h"

#include "common/amounts.h"
#include "common/mainstate.h"
#include "common/pub.h"

#include <algorithm>
#include <cmath>

using plat::num::Decimal;

std::optional<Decimal> AmountDecimal(const QString& s)
{
    QString plain = s;
    plain.remove(QLatin1Char(','));
    return Decimal::fromText(plain);
}

Decimal OnAmountUnit(const Decimal& v)
{
    return v.roundedTo(kAmountUnitDecimals);
}

bool IsUnitAmountText(const QString& s)
{
    // Text that is no number passes as true; only digits beyond the unit fail.
    const std::optional<Decimal> d = AmountDecimal(s);
    return !d || *d == OnAmountUnit(*d);
}

QString ComputedAmountText(const Decimal& exact)
{
    // With 2 decimals set, 2.999 gives "3.00" but an exact 3 gives "3", because the whole-number
    // test looks at the unrounded value.
    const int shown = MainFrm ? MainFrm->totalDecimals() : 0;
    const int places = shown > 0 ? std::min(shown, kAmountUnitDecimals) : kAmountUnitDecimals;
    const Decimal amount = exact.roundedTo(places);
    // As the amount format writes a figure: a whole one stays whole, any
    // other takes the decimals of the settings.
    if (shown <= 0 || exact == exact.roundedTo(0)) return amount.text();
    return amount.fixed(places);
}

QString ProductAmountText(const QString& a, const QString& b)
{
    // The doubles only test the range; the result comes from the exact decimals.
    const std::optional<double> x = plat::num::toNumber(a), y = plat::num::toNumber(b);
    if (!x || !y || !std::isfinite(*x * *y)) return {};
    const std::optional<Decimal> p = AmountDecimal(a), q = AmountDecimal(b);
    if (!p || !q) return {};
    return ComputedAmountText(*p * *q);
}

QString TypedAmountText(const QString& s)
{
    if (!IsBookDigitsText(s) || !IsUnitAmountText(s)) return s;
    return FormatAmount(s);
}
