#pragma once
// The report value: what expressions, scripts, functions, cells and variables
// pass around. Empty, Null, Boolean, byte, integer, double, date-time (days
// from 1899-12-30) or text. Texts are QString inside; code page 936 counts
// only where bytes are counted (gbkCut, text comparison).
//
// Conversions that cannot be done throw plat::ConversionError with the
// variant messages ("Could not convert variant of type (Null) into type
// (String)"); operations that cannot be done throw rpt::VariantError.

#include "platform/numbers.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <string>
#include <QTime>
#include <QVariant>
#include <QtGlobal>
#include <stdexcept>

namespace rpt {

// An operation on values that cannot be done (a remainder by 0).
class VariantError : public std::runtime_error {
public:
    explicit VariantError(const QString& message);
    QString text() const { return QString::fromStdString(what()); }
};

// A text or a list of values that would pass its size budget; the message
// says which and by how much.
class SizeLimitError : public VariantError {
public:
    using VariantError::VariantError;
    // A text longer than MaxTextLength.
    static SizeLimitError longText();
};

// The longest text a value may hold, in characters (32 MB).
inline constexpr qsizetype MaxTextLength = qsizetype(1) << 24;

class Variant {
public:
    enum class Type : quint8 { Empty, Null, Boolean, Byte, Integer, Double, DateTime, Text };

    Variant() = default; // the empty value
    explicit Variant(bool b) : m_type(Type::Boolean), m_int(b ? 1 : 0) { }
    explicit Variant(int i) : m_type(Type::Integer), m_int(i) { }
    explicit Variant(qint64 i) : m_type(Type::Integer), m_int(i) { }
    explicit Variant(double d) : m_type(Type::Double), m_dbl(d) { }
    explicit Variant(const QString& s) : m_type(Type::Text), m_text(s) { }
    Variant(const char*) = delete; // would become a Boolean

    // A double with the exact decimal digits it was computed as ("-123.45",
    // no exponent). The digits are kept only where the double's text would
    // show others (past 15 significant digits, or in exponent form); they
    // show in toText() and formats, and arithmetic and comparison use them,
    // while toDouble() is the double.
    static Variant exactNumber(double d, const QString& digits);
    // A decimal as a double carrying its exact digits.
    static Variant fromDecimal(const plat::num::Decimal& d);
    // A number as a file writes it (a text isNumber() accepts): the double,
    // carrying the digits as written where its own text would show others,
    // trailing zeros of a fraction included ("100.50"); an exponent form is
    // carried in its plain digits ("15166829778e-2" as "151668297.78"). A
    // text that is no number gives the empty value.
    static Variant writtenNumber(const QString& text);
    static Variant null();
    static Variant byte(quint8 b);
    // Days counted from 1899-12-30, the fraction being the time of day.
    static Variant dateTime(double days);
    static Variant fromDate(const QDate& d);
    static Variant fromDateTime(const QDateTime& dt);
    // A Qt value: invalid gives the empty value, a null value Null, bool a
    // Boolean, integers an integer (unsigned char a byte), floating numbers a
    // double, dates and times a date-time, anything else its text.
    static Variant fromQVariant(const QVariant& v);
    // Back: the empty value invalid, Null a null value (std::nullptr_t),
    // byte and integer a qlonglong, a date-time a QDateTime.
    QVariant toQVariant() const;

    Type type() const { return m_type; }
    // The exact digits of exactNumber(); "" for every other value.
    QString exactDigits() const { return m_type == Type::Double ? m_text : QString(); }
    bool isEmpty() const { return m_type == Type::Empty; }
    bool isNull() const { return m_type == Type::Null; }
    bool isText() const { return m_type == Type::Text; }
    // Boolean, byte or integer.
    bool isIntegral() const { return m_type == Type::Boolean || m_type == Type::Byte || m_type == Type::Integer; }
    // A number of any kind, date-time included.
    bool isNumeric() const { return isIntegral() || m_type == Type::Double || m_type == Type::DateTime; }

    // The text: a Boolean "True" or "False", a number its general form with
    // 15 significant digits, a date-time "yyyy-MM-dd" and " HH:mm:ss" when
    // the time is not midnight (the time alone when the date part is 0), the
    // empty value "". Null throws.
    QString toText() const;
    // As a number: a Boolean -1 or 0, a date-time its days, a text read as a
    // decimal number, the empty value 0. Null and other texts throw.
    double toDouble() const;
    // As a decimal: exact digits as carried, a double as its 15 significant
    // digits, an integer whole, a text as written. Throws as toDouble().
    plat::num::Decimal toDecimal() const;
    // Whether arithmetic takes the value as a decimal: a number that is not a
    // date-time, or a text.
    bool isDecimal() const { return m_type == Type::Double || m_type == Type::Text || isIntegral(); }
    // As an integer: a real rounded to the nearest, halves to even. Throws
    // as toDouble(), and beyond the range of 64 bits.
    qint64 toInt64() const;
    // toInt64() within the range of 32 bits.
    int toInt() const;
    // A number not 0; a text "True"/"False" (any case) or a number.
    bool toBool() const;
    // The date-time of the value read as days (a text as a date-time text).
    QDateTime toDateTime() const;

    // Report comparison: numbers numerically, two texts byte by byte in code
    // page 936, letter case significant; a text against a number is read as a
    // number (throws when it is none). The empty value is below everything,
    // then Null; Null equals only Null. Returns -1, 0 or 1.
    int compare(const Variant& other) const;
    bool equals(const Variant& other) const { return compare(other) == 0; }

    // The type's name in the variant messages ("Null", "String", "Double").
    static QString typeName(Type t);

    // The value packed into bytes, for records held many at a time: a tag,
    // the number only when not 0, a text of single-byte characters a byte
    // each. unpack() reads one packed value at `at` and moves past it;
    // skipPacked() only moves past it.
    void pack(std::string& out) const;
    static Variant unpack(const char*& at);
    static void skipPacked(const char*& at);
    // A count packed as the lengths in packed values are: seven bits a byte.
    static void packCount(std::string& out, quint64 n);
    static quint64 unpackCount(const char*& at);

private:
    Type m_type = Type::Empty;
    qint64 m_int = 0;
    double m_dbl = 0.0;
    QString m_text;
};

// An exact number carried through a QVariant (Variant::toQVariant); it
// converts to double, integers, bool and its text.
struct ExactNumber {
    double value = 0;
    QString digits;
};

// The order of group values: numerically when both are numbers, otherwise
// as texts in code page 936; the empty value and Null first. -1, 0 or 1.
int groupCompare(const Variant& a, const Variant& b);

// Operations of the expression language.
Variant varAdd(const Variant& a, const Variant& b); // two texts join
Variant varSub(const Variant& a, const Variant& b);
Variant varMul(const Variant& a, const Variant& b);
Variant varDiv(const Variant& a, const Variant& b); // real quotient, 0 for a divisor 0
Variant varMod(const Variant& a, const Variant& b); // integer remainder; by 0 throws
Variant varNeg(const Variant& a);

// Rounding: Round sends halves to the even neighbour.
double roundEven(double x);
// A decimal rounded to the decimals (negative: tens, hundreds, ...), halves
// to the even neighbour.
plat::num::Decimal roundEven(const plat::num::Decimal& x, int decimals);
// A decimal cut to the decimals (negative: tens, hundreds, ...), toward zero.
plat::num::Decimal truncated(const plat::num::Decimal& x, int decimals);
// The number rounded to a whole number, halves to the even neighbour, in
// its decimal digits (a date-time as its double); past the range of 32 bits
// throws VariantError naming the function and the value.
int roundToInt32(const Variant& v, const QString& function);
// compare(), with two numbers that are not date-times taken as their decimal
// digits (a double as its 15 significant digits), so 0.1 + 0.2 equals 0.3.
int compareDigits(const Variant& a, const Variant& b);
// A whole decimal as an integer value, or as an exact number past 64 bits.
Variant wholeNumber(const plat::num::Decimal& x);
// A number's general text without an exponent: up to 15 significant digits,
// "1000000000000000" for 1E15, "0.00001" for 1E-5.
QString plainNumberText(double v);

// Date-time values as days from 1899-12-30.
double daysFromDate(const QDate& d);
double daysFromDateTime(const QDateTime& dt);
QDateTime dateTimeFromDays(double days);
// "yyyy-MM-dd", " HH:mm:ss" only when the time is not 0, the time alone
// when the date part is 0.
QString dateTimeText(double days);
// A date in the regional short form "yyyy-MM-dd" (also "M-d" in the current
// year); throws plat::ConversionError.
double textToDate(const QString& s);
// A time "H:mm" or "H:mm:ss"; throws plat::ConversionError.
double textToTime(const QString& s);
// A date, optionally followed by a blank and a time, or a time alone;
// throws plat::ConversionError.
double textToDateTime(const QString& s);

// The part of the text from byte `start` (from 1) that is `count` bytes
// long, counted in code page 936: a start below 1 counts as 1, a start beyond
// the end or a negative count gives "", a count beyond the end is shortened.
// A double-byte character cut in half is dropped.
QString gbkCut(const QString& s, qint64 start, qint64 count);

// The decimals a number is written with, trailing zeros counted, less its
// exponent: those of its plain form ("7.90" 2, ".50" 2, "1.50e1" 1 as
// 15.0, "1.5e3" 0, "15166829778e-2" 2); never below 0.
int writtenDecimals(QStringView text);

} // namespace rpt

Q_DECLARE_METATYPE(rpt::ExactNumber)
