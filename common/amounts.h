#pragma once
// The size limit of quantities, prices and amounts: a double holds every cent
// exactly only up to about 1e13, and a larger or infinite amount would
// swallow every balance it is added to.

#include <QString>
#include <stdexcept>

// The largest magnitude a quantity, price or amount may have.
inline constexpr double kMaxExactAmount = 1e13;

// True for a finite number no larger than kMaxExactAmount in magnitude.
[[nodiscard]] bool IsExactAmount(double v);
// True for a text IsNumber() accepts whose value IsExactAmount().
[[nodiscard]] bool IsExactAmountText(const QString& s);

// The refusal of a number beyond the limit where it is typed.
inline constexpr const char* kAmountTooLarge = "数量、单价和金额的绝对值不能超过10000000000000！";

// The refusal of a typed amount whose magnitude reaches the books' limit of
// a balance (kMaxBalance): the largest amount the books hold on the unit.
inline constexpr const char* kBookAmountTooLarge = "金额的绝对值不能超过99999999999.9999！";

// True unless s is a number (as a grid cell reads it, "1,234.5") of more
// than 15 significant digits, which the books cannot hold.
[[nodiscard]] bool IsBookDigitsText(const QString& s);
// The refusal of such a number where it is typed, after the field's name.
inline constexpr const char* kTooManyDigits = "最多只能有15位有效数字！";

#include "platform/numbers.h"

// The books are computed in decimal: a stored REAL counts as its decimal
// digits (15 significant), and a figure is stored rounded to 15 significant
// digits as the nearest double.
[[nodiscard]] plat::num::Decimal BookDecimal(double v);
[[nodiscard]] double BookDouble(const plat::num::Decimal& d);

// Amounts the books store (journal amounts and costs, stock values, opening
// values, account and partner balances, settlement) are whole numbers of a
// unit of 0.0001; prices, averages and quantities keep 15 significant digits.
inline constexpr int kAmountDecimals = 4;
// An amount rounded to the unit, halves away from zero: the cost the books
// compute (average times quantity).
[[nodiscard]] plat::num::Decimal AmountUnit(const plat::num::Decimal& d);
// A stored amount as the books read it: its decimal digits (BookDecimal) at
// the nearest unit, so a figure written off the unit by older books counts
// as its nearest unit.
[[nodiscard]] plat::num::Decimal BookAmount(double v);
// Whether a decimal is a whole number of units.
[[nodiscard]] bool IsOnAmountUnit(const plat::num::Decimal& d);
// Whether a stored amount reads as its unit (BookAmount) without a digit
// lost: on the unit, or within binary noise of it, less than 10^-9 of the
// unit away (5.55e-17 reads as 0, 0.30000000000000004 as 0.3). 1.23456 is
// off the unit.
[[nodiscard]] bool ReadsAsItsUnit(double v);
// A stored figure (a quantity, price or amount) as the books read it: within
// binary noise of its unit (ReadsAsItsUnit) that unit, else its 15
// significant digits. A quantity of 5.55e-17 left by older books is 0.
[[nodiscard]] plat::num::Decimal BookFigure(double v);
// The same as the double nearest to it, for a window's cell and its total.
[[nodiscard]] double BookFigureValue(double v);
// The SQL test that a stored figure reads as 0 (BookFigure), negated with
// `zero` false: "abs(coalesce(qty,0))<1e-13".
[[nodiscard]] QString FigureZeroSql(const QString& expr, bool zero = true);
// A stored amount in SQL as the books read it, at its unit (decround,
// platform/sqlsum.h): "decround(artotal, 4)". Every test whether a stored
// balance is 0 reads it so: a balance of 5.55e-17 left by older books is 0.
[[nodiscard]] QString AmountSql(const QString& expr);

// A typed amount: true unless s is a number (as a grid cell reads it,
// "1,234.5") with a digit below the unit (1.23456, 1e-5).
[[nodiscard]] bool IsOnAmountUnitText(const QString& s);
// The refusal of such an amount where it is typed, after the field's name.
inline constexpr const char* kTooManyAmountDecimals = "最多只能有4位小数！";
// A typed amount: true unless s is a number whose magnitude reaches the
// books' limit of a balance (kMaxBalance; refused with kBookAmountTooLarge).
[[nodiscard]] bool IsBelowBookLimitText(const QString& s);

// An amount the books cannot hold whole where it was to be stored (more
// than 4 decimals or 15 significant digits), refused naming the place.
class AmountNotWhole : public std::runtime_error {
public:
    explicit AmountNotWhole(const QString& text) : std::runtime_error(text.toStdString()) { }
    QString text() const { return QString::fromUtf8(what()); }
};

// A balance holds its 4 decimals within the 15 digits a stored figure keeps
// only below 10^11 (an account, a partner's receivable or payable, a stock
// value); a stock quantity below 10^13. One that would reach its limit is
// refused, naming the balance and the value it would take.
inline constexpr long long kMaxBalance = 100000000000LL;
inline constexpr long long kMaxQuantityBalance = 10000000000000LL;
class BalanceTooLarge : public std::runtime_error {
public:
    BalanceTooLarge(const QString& balance, const plat::num::Decimal& value, long long limit = kMaxBalance);
    QString text() const { return QString::fromUtf8(what()); }
};
// Whether a balance's exact value stays below the limit in magnitude.
[[nodiscard]] bool IsBalanceWithinLimit(const plat::num::Decimal& v, long long limit = kMaxBalance);
// Whether a move from `before` to `after` is one the limit refuses: it
// leaves the balance at the limit or beyond, farther from zero than it was.
// Older books may already hold such a balance; a move toward zero passes.
[[nodiscard]] bool GrowsPastLimit(const plat::num::Decimal& after, const plat::num::Decimal& before,
                                  long long limit = kMaxBalance);

// An amount the books can hold: its magnitude, exact and at 15 significant
// digits, stays below kMaxBalance, so a window refuses (kBookAmountTooLarge)
// what posting would. Quantities and prices keep kMaxExactAmount.
[[nodiscard]] bool IsBookAmount(const plat::num::Decimal& d);
// True for a number text (as a grid cell reads it, "1,234.5") whose value
// IsBookAmount(); false for any other text.
[[nodiscard]] bool IsBookAmountText(const QString& s);
// The amount balance as stored (BookDouble); throws BalanceTooLarge, naming
// the balance (`name()`), when its exact value reaches 10^11 in magnitude.
template <class Name>
[[nodiscard]] double CheckedBalance(const plat::num::Decimal& v, Name&& name)
{
    if (!IsBalanceWithinLimit(v)) throw BalanceTooLarge(name(), v);
    return BookDouble(v);
}
// The same for a stock quantity, up to 10^13.
template <class Name>
[[nodiscard]] double CheckedQuantity(const plat::num::Decimal& v, Name&& name)
{
    if (!IsBalanceWithinLimit(v, kMaxQuantityBalance)) throw BalanceTooLarge(name(), v, kMaxQuantityBalance);
    return BookDouble(v);
}
