#pragma once
// Shared text, number and date routines.

#include <QString>

// "12.500" -> "12.5", "12.000" -> "12", "." -> ""; a text without "." stays.
QString TrimZeros(const QString& s);
// An amount under the amount decimals setting.
QString FormatAmount(const QString& s);
// Text to number; empty or not a number gives 0.
double StrToFloatOrZero(const QString& s);
// Characters after the first "."; 0 without one.
int DecimalCount(const QString& s);
// A price or quantity under the price decimals setting. Throws
// ConversionError for a text that is not a number.
QString FormatPrice(const QString& s);
bool IsFlagOn(int v);
// A decimal number as a user types it: optional blanks around, optional
// sign, digits with at most one ".", optional exponent.
bool IsNumber(const QString& s);
// A date "YYYY-MM-DD" (month and day may have one digit).
bool IsDate(const QString& s);
// On or after the current period's begin date.
bool IsInCurrentPeriod(const QString& date);
QString Spaces(int n);
QString ZeroToEmpty(const QString& s);
// Pinyin initials of the code page 936 bytes of the text.
QString GetPyCode(const QString& s);
QString BillTypeName(const QString& code);
QString BillTypeCode(const QString& name);
// "全部商品\name\name\" for a tree code of kind "p", "b", "e", "k" or "a".
QString GetTypePath(const QString& typeId, const QString& kind);

// A number rounded to the given decimals, halves away from zero, written
// with exactly that many decimals. Works on the decimal digits of the value
// (15 significant), so 12.345 gives 12.35.
QString FormatFixed(double v, int decimals);
