#pragma once
// The size limit of quantities, prices and amounts: a double holds every cent
// exactly only up to about 1e13, and a larger or infinite amount would
// swallow every balance it is added to.

#include <QString>

// The largest magnitude a quantity, price or amount may have.
inline constexpr double kMaxExactAmount = 1e13;

// True for a finite number no larger than kMaxExactAmount in magnitude.
[[nodiscard]] bool IsExactAmount(double v);
// True for a text IsNumber() accepts whose value IsExactAmount().
[[nodiscard]] bool IsExactAmountText(const QString& s);

// The refusal of a number beyond the limit where it is typed.
inline constexpr const char* kAmountTooLarge = "数量、单价和金额的绝对值不能超过10000000000000！";

#include "platform/numbers.h"

// The books are computed in decimal: a stored REAL counts as its decimal
// digits (15 significant), and a figure is stored rounded to 15 significant
// digits as the nearest double.
[[nodiscard]] plat::num::Decimal BookDecimal(double v);
[[nodiscard]] double BookDouble(const plat::num::Decimal& d);
