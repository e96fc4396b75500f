#pragma once
// Shared text, number and date routines.

#include "platform/numbers.h"

#include <QString>

// The number routines live in platform/numbers.h; these are their names here.

// "12.500" -> "12.5", "12.000" -> "12", "." -> ""; a text without "." stays.
inline QString TrimZeros(const QString& s)
{
    return plat::num::trimZeros(s);
}
// Text to number; empty or not a number gives 0.
inline double StrToFloatOrZero(const QString& s)
{
    return plat::num::toNumberOrZero(s);
}
// Characters after the first "."; 0 without one.
inline int DecimalCount(const QString& s)
{
    return plat::num::decimalCount(s);
}
// A decimal number as a user types it: optional blanks around, optional
// sign, digits with at most one ".", optional exponent.
inline bool IsNumber(const QString& s)
{
    return plat::num::isNumber(s);
}
// A number rounded to the given decimals, halves away from zero, written
// with exactly that many decimals. Works on the decimal digits of the value
// (15 significant), so 12.345 gives 12.35.
inline QString FormatFixed(double v, int decimals)
{
    return plat::num::formatFixed(v, decimals);
}
// An average cost as the picker offers it and a cost-priced bill line keeps
// it: four decimals, trailing zeros removed.
inline QString CostPriceText(double cost)
{
    return TrimZeros(FormatFixed(cost, 4));
}

// An amount under the amount decimals setting of the program state.
QString FormatAmount(const QString& s);
// The same for a number: its 15 significant digits down to 10 decimals,
// never in exponent form.
QString FormatAmount(double v);
// A total of amounts as FormatAmount writes the amounts, from the exact sum.
QString FormatAmount(const plat::num::DecimalSum& sum);
// An exact sum with exactly the amount decimals ("100.00").
QString FixedAmount(const plat::num::DecimalSum& sum);
// An amount of money in the general format, rounded to cents (to the
// amount decimals where they are more) first: a sum of stored amounts shows
// "5743352.55", never its float noise "5743352.55000001".
QString MoneyText(double v);
// A price or quantity under the price decimals setting of the program
// state. Throws ConversionError for a text that is not a number.
QString FormatPrice(const QString& s);
// The same for a number, as its general text would give.
QString FormatPrice(double v);
// A switch's value: on exactly when it is 1.
bool IsFlagOn(int v);
// A date "YYYY-MM-DD" (month and day may have one digit).
[[nodiscard]] bool IsDate(const QString& s);
// On or after the current period's begin date.
[[nodiscard]] bool IsInCurrentPeriod(const QString& date);
QString Spaces(int n);
QString ZeroToEmpty(const QString& s);
// Pinyin initials of the code page 936 bytes of the text.
QString GetPyCode(const QString& s);
QString BillTypeName(const QString& code);
QString BillTypeCode(const QString& name);
// "全部商品\name\name\" for a tree code of kind "p", "b", "e", "k" or "a".
QString GetTypePath(const QString& typeId, const QString& kind);
