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

plat::num::Decimal BookDecimal(double v)
{
    return plat::num::Decimal::fromDouble(v, plat::num::Decimal::kDigits);
}

double BookDouble(const plat::num::Decimal& d)
{
    return d.rounded().toDouble();
}
