#pragma once
// Numbers and their text: the strict conversions of typed text, the decimal
// number as a user types it, fixed-decimal and general formatting.
//
// "Blanks" below are the characters QChar::isSpace() accepts (the ASCII
// blanks, no-break space, ideographic space, ...). Only ASCII digits count.

#include <QString>
#include <QStringView>
#include <compare>
#include <optional>
#include <stdexcept>

namespace plat {

// A text that should have been a number. Control characters in the message
// are written out (VisibleText).
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& message);
    QString text() const { return QString::fromUtf8(what()); }
};

namespace num {

// A decimal number as a user types it: optional blanks around, an optional
// sign, digits with at most one "." (at least one digit), an optional
// exponent ("e" or "E", optional sign, digits). Never "nan", "inf",
// hexadecimal, group separators or a value beyond the range of a double
// (a value too small for it counts as 0).
[[nodiscard]] bool isNumber(QStringView s);
// The value of a text isNumber() accepts; nothing for any other text.
std::optional<double> toNumber(QStringView s);
// The value of a text isNumber() accepts; 0 for any other text.
double toNumberOrZero(QStringView s);
// A number in a grid cell: like toNumberOrZero() after every "," (group
// separators) is taken out ("1,234.5").
double cellNumber(QStringView s);

// A number written with group separators: optional blanks around, an
// optional sign, one to three digits, then groups of "," and three digits,
// optionally "." and digits ("1,234.50", "-12,345", "1,234."). Gives the number's text
// without blanks and separators ("1234.50"); nothing for any other text,
// also for a number with no separator.
std::optional<QString> ungroupedNumber(QStringView s);

// A whole number: optional blanks around, an optional sign, ASCII digits,
// within the range of int. Throws ConversionError for anything else.
int toIntStrict(QStringView s);
// A text isNumber() accepts; throws ConversionError for anything else.
double toNumberStrict(QStringView s);

// A number rounded to the given decimals (negative counts as 0), halves away
// from zero, written with exactly that many decimals. Works on the decimal
// digits of the value (15 significant), so 12.345 gives 12.35 although the
// double is a little below it. A negative result that rounds to zero is
// written without its sign; NaN and infinities are written as 0. More than
// 36 decimals throw std::range_error, here and wherever a count of
// decimals is written (formatAmount, formatPrice, roundPlain, fixed()).
QString formatFixed(double v, int decimals);
// An amount under a decimals setting: "" gives "0"; a text that is not a
// number loses its trailing zeros only ("ab.50" -> "ab.5"); a whole number
// stays as typed; with 0 decimals the trailing zeros go; otherwise the
// number's digits as written are rounded once to exactly that many
// decimals ("0.124999999999999999" to 2 is "0.12").
QString formatAmount(const QString& s, int decimals);
// A price or quantity under a decimals setting: "" and "0" give "0"; a
// number with more decimals than the setting has its digits as written
// rounded to it; trailing zeros go. Throws ConversionError for a text that is not a number.
QString formatPrice(const QString& s, int decimals);
// The general format: up to 15 significant digits, no trailing zeros, no
// exponent from 1E-4 up to below 1E15 ("150", never "150.0"); beyond that
// "1.5E20", "1E-5". NaN and infinities give "0".
QString numberText(double v);
// The general format without an exponent at any size: up to 15 significant
// digits, no trailing zeros ("0.000000000000004", "0.00001",
// "150000000000000000000"), for a figure shown on a screen or on paper. NaN
// and infinities give "0"; never "-0".
QString plainText(double v);
// A number text with an exponent as plain decimal digits, the digits as
// written ("4E-15" -> "0.000000000000004", "1.5e3" -> "1500"); any other
// text stays as it is.
QString plainNumber(const QString& s);
// A plain decimal text ("-123.45", no exponent or separators) rounded to the
// places, halves away from zero, with exactly that many decimals.
QString roundPlain(const QString& plain, int places);
// The digits of a plain decimal text from its first nonzero digit to its
// last ("0.0120" has 2, "1000" 1); -1 for a text that is not plain decimal.
int significantDigits(QStringView plain);
// "12.500" -> "12.5", "12.000" -> "12", "." -> ""; a text without "." stays.
QString trimZeros(const QString& s);
// Characters after the first "."; 0 without one.
int decimalCount(QStringView s);

// A decimal number: a sign, up to 36 significant digits and a power of ten,
// for money and quantities computed without the drift of binary doubles.
//
// - Built from a double as a stored figure: its digits rounded to 15
//   significant (0.30000000000000004 is 0.3), or to n significant; from a
//   whole number, or from a text isNumber() accepts. A double that is an
//   exact tie at the digit after the last kept rounds half away from zero
//   (1000000000000.125 is 1000000000000.13).
// - +, -, * and negation are exact while the result holds in 36 significant
//   digits; a longer result is rounded to 36 (halves away from zero).
// - Comparisons (==, <, <=>, sign(), isZero()) compare the exact values.
// - quotient() is rounded to 15 significant digits, rounded() rounds to 15
//   significant digits and roundedTo(n) to n decimals (negative: tens,
//   hundreds, ...), all halves away from zero.
// - toDouble() is the double nearest to the value; text() its plain digits.
// A figure that is stored or shown as a double is rounded() first:
// `(a + b).rounded().toDouble()`. NaN and infinities count as 0.
class Decimal {
public:
    // Significant digits of a stored figure and of a quotient.
    static constexpr int kDigits = 15;

    Decimal() = default; // 0
    explicit Decimal(int v) : Decimal((long long)v) { }
    explicit Decimal(long long v);
    // v's digits rounded to 15 significant (fromDouble(v, kDigits)).
    explicit Decimal(double v);
    // v's exact value rounded to the significant digits (1 to 17; a count
    // outside counts as the nearest), halves away from zero at every count.
    static Decimal fromDouble(double v, int significant);
    // A text isNumber() accepts ("-12.50", "1e3", " 7 "); nothing otherwise.
    static std::optional<Decimal> fromText(QStringView s);

    Decimal operator-() const;
    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator*(const Decimal& o) const;
    Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
    Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
    Decimal& operator*=(const Decimal& o) { return *this = *this * o; }
    // This divided by the divisor, rounded to 15 significant digits; nothing
    // for a zero divisor.
    std::optional<Decimal> quotient(const Decimal& divisor) const;

    Decimal abs() const;
    // Rounded to 15 significant digits.
    Decimal rounded() const;
    // Rounded to the decimals (negative: to tens, hundreds, ...).
    Decimal roundedTo(int decimals) const;

    int sign() const { return coef_ == 0 ? 0 : (neg_ ? -1 : 1); }
    bool isZero() const { return coef_ == 0; }
    friend bool operator==(const Decimal& a, const Decimal& b)
    {
        return a.neg_ == b.neg_ && a.coef_ == b.coef_ && a.exp_ == b.exp_;
    }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

    // The nearest double (infinity past the range of a double).
    double toDouble() const;
    // Plain decimal text: no exponent, no trailing zeros, "0" for zero
    // ("-1234.5", "0.000001").
    QString text() const;
    // Rounded to the decimals with exactly that many (as formatFixed()).
    QString fixed(int decimals) const;

private:
    friend struct DecimalOps;
    bool neg_ = false;
    unsigned __int128 coef_ = 0; // no trailing zeros; 0 for zero
    int exp_ = 0;                // value = coef_ * 10^exp_
};

// Whether a stored double is a figure of at most 15 significant digits up
// to binary noise: its shortest text has at most 15, or it is within one
// step of a double, or half a unit of its 16th digit, of its 15-digit
// figure (0.30000000000000004 is 0.3; 1234567890.123456 is not 1234567890.12346).
// False for NaN and infinities.
[[nodiscard]] bool isFifteenDigitFigure(double v);

// A sum of decimal numbers without the drift of adding doubles, for the
// totals of a column: each value counts with its decimal digits (a text as
// written, a double as its 15 significant digits, as numberText() writes
// it), and the digits are added exactly, so 300 times 12345678900.10 sums
// to 3703703670030.00, not .02. value() is the double nearest to the exact
// sum; a sum past 15 significant digits therefore prints rounded. A sum
// past 36 significant digits is rounded to 36 (Decimal).
class DecimalSum {
public:
    void add(double v);
    void add(long long v) { sum_ += Decimal(v); }
    void add(const Decimal& v) { sum_ += v; }
    // A grid cell as cellNumber() reads it ("1,234.50"); any text that is no
    // number adds nothing.
    void addCell(QStringView s);
    // The same cell taken away.
    void subtractCell(QStringView s);
    double value() const;
    // The exact sum as plain decimal text: no exponent, no trailing zeros,
    // "0" for nothing ("3703703670030.1").
    QString text() const;
    // The exact sum rounded to the decimals, halves away from zero, with
    // exactly that many decimals (as formatFixed() writes a number).
    QString fixed(int decimals) const;

    // The exact sum.
    const Decimal& decimal() const { return sum_; }

private:
    void addText(QStringView s, bool negate);

    Decimal sum_;
};

// A column total as formatAmount() writes the column's cells: a whole sum
// stays whole, any other is rounded to the decimals (none: as it is), from
// the exact digits of the sum.
QString formatAmount(const DecimalSum& sum, int decimals);

} // namespace num
} // namespace plat
