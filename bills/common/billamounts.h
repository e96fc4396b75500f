#pragma once
// Amounts in the bill windows: what a window computes (price × quantity, an
// asked cost) is rounded half away from zero to the books' unit of 0.0001,
// and a typed amount the books cannot hold whole (more than 15 significant
// digits or more than 4 decimals) is left as typed, for the save to refuse.

#include "platform/numbers.h"

#include <QString>
#include <optional>

// Decimals of the unit every stored amount is a whole number of.
inline constexpr int kAmountUnitDecimals = 4;

// The refusal of an amount off the unit where it is typed, after the
// field's name.
inline constexpr const char* kTooManyDecimals = "最多只能有4位小数！";

// A cell's or field's number (as a grid cell reads it, "1,234.5"); nothing
// for a text that is none.
[[nodiscard]] std::optional<plat::num::Decimal> AmountDecimal(const QString& s);

// The exact amount rounded to the unit, halves away from zero.
[[nodiscard]] plat::num::Decimal OnAmountUnit(const plat::num::Decimal& v);

// True unless s is a number with a digit below the unit (1.23456, 1e-5).
[[nodiscard]] bool IsUnitAmountText(const QString& s);

// A computed amount for a cell: rounded once, to the amount decimals of the
// settings (to the unit when they show it as it is), in the amount format.
[[nodiscard]] QString ComputedAmountText(const plat::num::Decimal& exact);

// The product of two cells' numbers as ComputedAmountText() writes it;
// empty when either is no number or the product passes the range of
// doubles.
[[nodiscard]] QString ProductAmountText(const QString& a, const QString& b);

// A typed amount in the amount format; one the books cannot hold whole
// stays as typed.
[[nodiscard]] QString TypedAmountText(const QString& s);
