/*
 * Holds the report's dynamic value: conversions to and from Qt types, arithmetic, comparison,
 * rounding, date and time text, and a packed byte form. A value is a type with an integer, a
 * double and a text beside it; a Double whose text is filled carries digits that the double alone
 * would not show. Arithmetic enters through varAdd, varSub and varMul, passes arith, and tries
 * 64-bit integers first, then decimals, then doubles. Dates are days counted from one epoch, so
 * date arithmetic is number arithmetic with the type put back. Conversions that cannot succeed
 * throw rather than return a default.
 */
#include "variant.h"

#include "platform/env.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace rpt {

namespace {

constexpr qint64 MsecsPerDay = 86400000;

// Day 0 of the DateTime values; day 1 is 1899-12-31 and day 2 is 1900-01-01.
const QDate& epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

// The conversions of an ExactNumber in a QVariant: the double for numbers,
// the digits for its text.
void registerExactNumber()
{
    // The initialiser of a local static runs once, also with several threads, so repeated calls do
    // not register the converters again.
    static const bool done = [] {
        QMetaType::registerConverter<ExactNumber, double>([](const ExactNumber& n) { return n.value; });
        QMetaType::registerConverter<ExactNumber, QString>([](const ExactNumber& n) { return n.digits; });
        // The integer converters cut off the fraction, while toInt64 rounds: 3.7 is 3 here and 4
        // there.
        QMetaType::registerConverter<ExactNumber, int>([](const ExactNumber& n) { return int(n.value); });
        QMetaType::registerConverter<ExactNumber, qlonglong>([](const ExactNumber& n) { return qlonglong(n.value); });
        QMetaType::registerConverter<ExactNumber, bool>([](const ExactNumber& n) { return n.value != 0; });
        return true;
    }();
    (void)done;
}

// Being noreturn, it can close a switch case without a break or a return after it.
[[noreturn]] void cannotConvert(Variant::Type from, Variant::Type to)
{
    throw plat::ConversionError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(Variant::typeName(from), Variant::typeName(to)));
}

// Splits days into the whole days and the milliseconds of the time of day
// (the time counts from midnight also before 1899-12-30).
void splitDays(double days, qint64& whole, qint64& msecs)
{
    // Guards the casts below, which need a finite value in range. The message names Double as the
    // source whatever type the caller started from.
    if (!std::isfinite(days) || std::fabs(days) > 1e9) cannotConvert(Variant::Type::Double, Variant::Type::DateTime);
    double ip = std::trunc(days);
    // The sign of the fraction is dropped: -1.25 gives day -1 and 21600000 ms, which is 1899-12-29
    // 06:00.
    qint64 ms = std::llround(std::fabs(days - ip) * double(MsecsPerDay));
    // Rounding can fill the whole day. 1.999999999999 rounds to 86400000 ms, which is carried to
    // day 2 with 0 ms; negative values carry downwards. Without the carry the result would be no
    // valid QTime.
    if (ms >= MsecsPerDay) {
        ms -= MsecsPerDay;
        ip += days < 0 ? -1 : 1;
    }
    whole = qint64(ip);
    msecs = ms;
}

// Accepts ASCII digits alone, without signs or blanks. With the short lengths the callers pass,
// the toInt that follows cannot fail.
bool allDigits(QStringView s, int maxLen)
{
    if (s.isEmpty() || s.size() > maxLen) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// "yyyy-MM-dd" or "M-d"; nothing for any other text.
std::optional<QDate> parseDate(QStringView s)
{
    const auto parts = s.split(u'-');
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    // "M-d" names no year, so it takes the current one; "2-29" is therefore a date in leap years
    // only.
    int year = plat::env::today().year();
    qsizetype i = 0;
    if (parts.size() == 3) {
        if (!allDigits(parts[0], 4)) return std::nullopt;
        year = parts[0].toInt();
        // A year of one or two digits counts from 2000, so "24-3-5" is 2024-03-05. Three and four
        // digits are taken as written.
        if (parts[0].size() <= 2) year += 2000;
        i = 1;
    }
    if (!allDigits(parts[i], 2) || !allDigits(parts[i + 1], 2)) return std::nullopt;
    const QDate d(year, parts[i].toInt(), parts[i + 1].toInt());
    // The digit checks let through days such as "2-30"; the calendar check turns them away.
    if (!d.isValid()) return std::nullopt;
    return d;
}

// "H:mm" or "H:mm:ss" as milliseconds; nothing for any other text.
std::optional<qint64> parseTime(QStringView s)
{
    const auto parts = s.split(u':');
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    for (const auto& p : parts)
        if (!allDigits(p, 2)) return std::nullopt;
    // Missing seconds count as 0: "9:05" is 32700 seconds, so 32700000 ms.
    const int h = parts[0].toInt(), m = parts[1].toInt(), sec = parts.size() == 3 ? parts[2].toInt() : 0;
    if (h > 23 || m > 59 || sec > 59) return std::nullopt;
    return (qint64(h) * 3600 + m * 60 + sec) * 1000;
}

double composeDays(const QDate& d, qint64 msecs)
{
    const double whole = double(epoch().daysTo(d));
    const double frac = double(msecs) / double(MsecsPerDay);
    // The inverse of splitDays: before the epoch the time of day is subtracted. 1899-12-29 06:00
    // is day -1 with the fraction 0.25, so -1.25.
    return whole < 0 ? whole - frac : whole + frac;
}

// Byte comparison of two texts in code page 936.
int compareText(const QString& a, const QString& b)
{
    // ASCII characters have the same values in code page 936, so two ASCII texts can be compared
    // without converting them.
    auto ascii = [](const QString& s) {
        for (QChar c : s)
            if (c.unicode() >= 0x80) return false;
        return true;
    };
    int r = 0;
    if (ascii(a) && ascii(b)) {
        r = QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
    } else {
        const QByteArray x = plat::codec::toGbk(a), y = plat::codec::toGbk(b);
        const qsizetype n = std::min(x.size(), y.size());
        // Compared as unsigned bytes: a plain char may be signed, and the bytes from 0x80 up would
        // then sort before ASCII.
        for (qsizetype i = 0; i < n && r == 0; ++i)
            r = int(quint8(x[i])) - int(quint8(y[i]));
        // When one text begins with the other, the shorter comes first.
        if (r == 0) r = x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

enum class Op { Add, Sub, Mul };

// A value as an operand of arithmetic: a text is read as a number, the empty
// value counts as the integer 0, a Boolean as -1 or 0.
Variant operand(const Variant& v)
{
    switch (v.type()) {
    case Variant::Type::Empty:
        return Variant(qint64(0));
    case Variant::Type::Text:
        // A text that cannot be read as a number throws inside toDecimal, so arith needs no check
        // of its own.
        return Variant::fromDecimal(v.toDecimal());
    case Variant::Type::Boolean:
    case Variant::Type::Byte:
        // Both become Integers, so a sum of Bytes is not held to 255: 200 + 100 is 300.
        return Variant(v.toInt64());
    default:
        return v;
    }
}

Variant arith(const Variant& a, const Variant& b, Op op)
{
    // Null wins over the other rules, including the joining of texts: Null + "a" is Null.
    if (a.isNull() || b.isNull()) return Variant::null();
    // Two empty values stay Empty for all three operations instead of becoming the integer 0 that
    // operand would make of them.
    if (a.isEmpty() && b.isEmpty()) return Variant();
    // Addition joins when each side is a text or empty: "12" + "3" is "123". With a number on one
    // side it adds, and "12" - "3" is the number 9.
    if (op == Op::Add && (a.isText() || a.isEmpty()) && (b.isText() || b.isEmpty())) {
        const QString x = a.toText(), y = b.toText();
        // Checked before joining, so the overlong text is never built.
        if (x.size() + y.size() > MaxTextLength) throw SizeLimitError::longText();
        return Variant(x + y);
    }
    const Variant x = operand(a), y = operand(b);
    if (x.isIntegral() && y.isIntegral()) {
        const qint64 i = x.toInt64(), j = y.toInt64();
        qint64 r = 0;
        bool overflow = false;
        switch (op) {
        case Op::Add:
            // The builtin reports the overflow instead of wrapping. An overflowing result is
            // dropped and computed again by the wider paths below.
            overflow = __builtin_add_overflow(i, j, &r);
            break;
        case Op::Sub:
            overflow = __builtin_sub_overflow(i, j, &r);
            break;
        case Op::Mul:
            overflow = __builtin_mul_overflow(i, j, &r);
            break;
        }
        if (!overflow) return Variant(r);
    }
    if (x.isDecimal() && y.isDecimal()) {
        // Numbers in their decimal digits, as the books compute.
        const plat::num::Decimal p = x.toDecimal(), q = y.toDecimal();
        switch (op) {
        case Op::Add:
            return Variant::fromDecimal(p + q);
        case Op::Sub:
            return Variant::fromDecimal(p - q);
        case Op::Mul:
            return Variant::fromDecimal(p * q);
        }
    }
    // Reached when the operands are not both decimals, as with a DateTime. Texts are already
    // numbers at this point, since operand converted them.
    const double p = x.toDouble(), q = y.toDouble();
    const bool dx = x.type() == Variant::Type::DateTime, dy = y.type() == Variant::Type::DateTime;
    switch (op) {
    case Op::Add:
        // A date plus a number of days is again a date.
        return (dx || dy) ? Variant::dateTime(p + q) : Variant(p + q);
    case Op::Sub:
        // A date less a number is a date; a date less a date is the plain number of days between
        // them.
        return (dx && !dy) ? Variant::dateTime(p - q) : Variant(p - q);
    case Op::Mul:
        break;
    }
    return Variant(p * q);
}

} // namespace

VariantError::VariantError(const QString& message) : std::runtime_error(message.toStdString())
{
}

SizeLimitError SizeLimitError::longText()
{
    return SizeLimitError(QStringLiteral("生成的文本超过 %1 个字符").arg(MaxTextLength));
}

Variant Variant::exactNumber(double d, const QString& digits)
{
    Variant v(d);
    // A negative count marks digits that cannot be used; the value is then the double alone.
    if (plat::num::significantDigits(digits) < 0) return v;
    const QString t = plat::num::trimZeros(digits);
    // The digits are stored only when they differ from the double's own text. An empty m_text in a
    // Double thus means that the double says everything, and the other methods test for exactly
    // that.
    if (t != plat::num::numberText(d)) v.m_text = t == QLatin1String("-0") ? QStringLiteral("0") : t;
    return v;
}

// Unlike exactNumber, this keeps the trailing zeros as typed, so that "1.50" can be shown as
// "1.50". A text that is no number gives the empty value.
Variant Variant::writtenNumber(const QString& text)
{
    const auto d = plat::num::Decimal::fromText(text);
    if (!d) return Variant();
    QString plain = text.trimmed();
    if (plain.startsWith(QLatin1Char('+'))) plain.remove(0, 1);
    if (plain.contains(QLatin1Char('e'), Qt::CaseInsensitive) || plain.startsWith(QLatin1Char('.')) ||
        plain.startsWith(QLatin1String("-.")) || plain.endsWith(QLatin1Char('.'))) {
        // The value's plain digits with the decimals as written: ".50" is
        // "0.50", "1.50e1" "15.0". Past the decimals a Decimal holds, its
        // own digits.
        const int decimals = writtenDecimals(plain);
        if (decimals > 36) return fromDecimal(*d);
        plain = d->text();
        // For "1.50e1" writtenDecimals gives 2 - 1 = 1, while the Decimal's text "15" has no
        // decimals. One is missing, so a point and one zero are added.
        const int missing = decimals - plat::num::decimalCount(plain);
        if (missing > 0) {
            if (!plain.contains(QLatin1Char('.'))) plain += QLatin1Char('.');
            plain += QString(missing, QLatin1Char('0'));
        }
    }
    // A zero loses its sign but keeps its decimals: "-0.00" becomes "0.00".
    if (d->isZero() && plain.startsWith(QLatin1Char('-'))) plain.remove(0, 1);
    Variant v(d->toDouble());
    if (plain != plat::num::numberText(v.m_dbl)) v.m_text = plain;
    return v;
}

Variant Variant::fromDecimal(const plat::num::Decimal& d)
{
    return exactNumber(d.toDouble(), d.text());
}

plat::num::Decimal Variant::toDecimal() const
{
    switch (m_type) {
    case Type::Boolean:
    case Type::Byte:
    case Type::Integer:
        return plat::num::Decimal((long long)toInt64());
    case Type::Double:
        // The stored digits go first, since the double is just the nearest value to them.
        if (!m_text.isEmpty())
            if (const auto d = plat::num::Decimal::fromText(m_text)) return *d;
        return plat::num::Decimal::fromDouble(m_dbl, plat::num::Decimal::kDigits);
    case Type::Text:
        if (const auto d = plat::num::Decimal::fromText(m_text)) return *d;
        break;
    default:
        break;
    }
    // Also serves the remaining types: Empty gives 0, a DateTime its days, and Null throws.
    return plat::num::Decimal::fromDouble(toDouble(), plat::num::Decimal::kDigits);
}

Variant Variant::null()
{
    Variant v;
    v.m_type = Type::Null;
    return v;
}

Variant Variant::byte(quint8 b)
{
    Variant v;
    v.m_type = Type::Byte;
    v.m_int = b;
    return v;
}

// The days are stored unchecked; a value out of range throws later, when splitDays takes it apart.
Variant Variant::dateTime(double days)
{
    Variant v;
    v.m_type = Type::DateTime;
    v.m_dbl = days;
    return v;
}

Variant Variant::fromDate(const QDate& d)
{
    return dateTime(daysFromDate(d));
}

Variant Variant::fromDateTime(const QDateTime& dt)
{
    return dateTime(daysFromDateTime(dt));
}

Variant Variant::fromQVariant(const QVariant& v)
{
    if (!v.isValid()) return Variant();
    if (v.isNull()) return null();
    // Must come before the switch: the type has no built-in id to use as a case label, and the
    // default branch would turn the number into a text.
    if (v.metaType() == QMetaType::fromType<ExactNumber>()) {
        const auto& n = *static_cast<const ExactNumber*>(v.constData());
        return exactNumber(n.value, n.digits);
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return Variant(v.toBool());
    case QMetaType::UChar:
        return byte(quint8(v.toUInt()));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Variant(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Values above the largest qint64 would turn negative in the cast, so they become doubles
        // and may lose their last digits.
        return u > qulonglong(std::numeric_limits<qint64>::max()) ? Variant(double(u)) : Variant(qint64(u));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return Variant(v.toDouble());
    case QMetaType::QDate:
        return fromDate(v.toDate());
    case QMetaType::QDateTime:
        return fromDateTime(v.toDateTime());
    case QMetaType::QTime:
        // A bare time is a fraction of day 0: 18:00 is 0.75.
        return dateTime(double(v.toTime().msecsSinceStartOfDay()) / double(MsecsPerDay));
    default:
        return Variant(v.toString());
    }
}

QVariant Variant::toQVariant() const
{
    switch (m_type) {
    case Type::Empty:
        return QVariant();
    case Type::Null:
        // A valid QVariant holding a null pointer, which keeps Null apart from Empty, the invalid
        // one.
        return QVariant::fromValue(nullptr);
    case Type::Boolean:
        return QVariant(m_int != 0);
    case Type::Byte:
    case Type::Integer:
        // A Byte leaves as a 64-bit integer, so fromQVariant brings it back as an Integer.
        return QVariant(qlonglong(m_int));
    case Type::Double:
        if (!m_text.isEmpty()) {
            registerExactNumber();
            return QVariant::fromValue(ExactNumber{m_dbl, m_text});
        }
        return QVariant(m_dbl);
    case Type::DateTime:
        return QVariant(dateTimeFromDays(m_dbl));
    case Type::Text:
        return QVariant(m_text);
    }
    return QVariant();
}

QString Variant::typeName(Type t)
{
    switch (t) {
    case Type::Empty:
        return QStringLiteral("Empty");
    case Type::Null:
        return QStringLiteral("Null");
    case Type::Boolean:
        return QStringLiteral("Boolean");
    case Type::Byte:
        return QStringLiteral("Byte");
    case Type::Integer:
        return QStringLiteral("Integer");
    case Type::Double:
        return QStringLiteral("Double");
    case Type::DateTime:
        return QStringLiteral("Date");
    case Type::Text:
        return QStringLiteral("String");
    }
    return QString();
}

QString Variant::toText() const
{
    switch (m_type) {
    case Type::Empty:
        return QString();
    case Type::Null:
        cannotConvert(m_type, Type::Text);
    case Type::Boolean:
        return m_int ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Byte:
    case Type::Integer:
        return QString::number(m_int);
    case Type::Double:
        return m_text.isEmpty() ? plainNumberText(m_dbl) : m_text;
    case Type::DateTime:
        return dateTimeText(m_dbl);
    case Type::Text:
        return m_text;
    }
    return QString();
}

double Variant::toDouble() const
{
    switch (m_type) {
    case Type::Empty:
        return 0.0;
    case Type::Null:
        cannotConvert(m_type, Type::Double);
    case Type::Boolean:
        // True is -1 as a number, here and in toInt64, although toBool accepts anything but 0 as
        // true.
        return m_int ? -1.0 : 0.0;
    case Type::Byte:
    case Type::Integer:
        return double(m_int);
    case Type::Double:
    case Type::DateTime:
        return m_dbl;
    case Type::Text:
        if (const auto v = plat::num::toNumber(m_text)) return *v;
        cannotConvert(m_type, Type::Double);
    }
    return 0.0;
}

qint64 Variant::toInt64() const
{
    switch (m_type) {
    case Type::Boolean:
        return m_int ? -1 : 0;
    case Type::Byte:
    case Type::Integer:
        return m_int;
    default:
        break;
    }
    if (m_type == Type::Text || !exactDigits().isEmpty()) {
        // The exact digits, not the double nearest to them.
        const Variant r = wholeNumber(roundEven(toDecimal(), 0));
        // wholeNumber gives an Integer only when the rounded digits fit in 64 bits; any other
        // result means that the value is out of range.
        if (!r.isIntegral()) cannotConvert(m_type, Type::Integer);
        return r.m_int;
    }
    const double r = roundEven(toDouble());
    // The bound lies just under 2^63, about 9.223e18, so the cast is defined. Written as a
    // negation, the test also catches NaN, for which both comparisons are false.
    if (!(r >= -9.2e18 && r <= 9.2e18)) cannotConvert(m_type, Type::Integer);
    return qint64(r);
}

int Variant::toInt() const
{
    const qint64 v = toInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        cannotConvert(m_type, Type::Integer);
    return int(v);
}

bool Variant::toBool() const
{
    switch (m_type) {
    case Type::Empty:
        return false;
    case Type::Null:
        cannotConvert(m_type, Type::Boolean);
    // The words are tried before numbers, without regard to case or outer blanks; then a number
    // counts as true unless it is 0.
    case Type::Text: {
        const QString t = m_text.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
        if (const auto v = plat::num::toNumber(t)) return *v != 0;
        cannotConvert(m_type, Type::Boolean);
    }
    case Type::Boolean:
    case Type::Byte:
    case Type::Integer:
        return m_int != 0;
    case Type::Double:
    case Type::DateTime:
        return m_dbl != 0;
    }
    return false;
}

QDateTime Variant::toDateTime() const
{
    // A text is read as a written date or time, not as a count of days, so "1.5" throws.
    if (m_type == Type::Text) return dateTimeFromDays(textToDateTime(m_text));
    if (m_type == Type::Null) cannotConvert(m_type, Type::DateTime);
    return dateTimeFromDays(toDouble());
}

int Variant::compare(const Variant& other) const
{
    const Variant& a = *this;
    const Variant& b = other;
    // Empty sorts before Null, and Null before all other values. Settling both here keeps Null
    // away from the conversions below, which throw for it.
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isText() && b.isText()) return compareText(a.m_text, b.m_text);
    if (a.isIntegral() && b.isIntegral()) {
        const qint64 x = a.toInt64(), y = b.toInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // One side with stored digits is enough to compare in decimals; two numbers that share their
    // nearest double can still be told apart.
    if (!a.exactDigits().isEmpty() || !b.exactDigits().isEmpty()) {
        const auto order = a.toDecimal() <=> b.toDecimal();
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

Variant varAdd(const Variant& a, const Variant& b)
{
    return arith(a, b, Op::Add);
}

Variant varSub(const Variant& a, const Variant& b)
{
    return arith(a, b, Op::Sub);
}

Variant varMul(const Variant& a, const Variant& b)
{
    return arith(a, b, Op::Mul);
}

Variant varDiv(const Variant& a, const Variant& b)
{
    // A zero or empty divisor gives 0 instead of an error. This is tested before Null, so Null / 0
    // is 0, while a Null divisor gives Null below.
    if (b.isEmpty() || (!b.isNull() && b.toDouble() == 0)) return Variant(0.0);
    if (a.isNull() || b.isNull()) return Variant::null();
    // When quotient returns nothing, the division is done in doubles below.
    if (!a.exactDigits().isEmpty() || !b.exactDigits().isEmpty())
        if (const auto q = a.toDecimal().quotient(b.toDecimal())) return Variant::fromDecimal(*q);
    return Variant(a.toDouble() / b.toDouble());
}

Variant varMod(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull()) return Variant::null();
    // Both sides are first rounded to whole numbers, halves to even: 7.5 mod 2 is 8 mod 2, so 0.
    // The result takes the sign of the left side: -7 mod 3 is -1.
    const qint64 x = a.toInt64(), y = b.toInt64();
    if (y == 0) throw VariantError(QStringLiteral("Division by zero"));
    // The remainder by -1 is 0 in any case, and computing it for the smallest qint64 would
    // overflow.
    if (y == -1) return Variant(qint64(0));
    return Variant(x % y);
}

Variant varNeg(const Variant& a)
{
    switch (a.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
        return a;
    case Variant::Type::Double:
    case Variant::Type::Text:
        // Texts and numbers with stored digits are negated in decimals, so the digits survive; a
        // plain double just changes its sign.
        return a.exactDigits().isEmpty() && !a.isText() ? Variant(-a.toDouble()) : Variant::fromDecimal(-a.toDecimal());
    case Variant::Type::DateTime:
        return Variant::dateTime(-a.toDouble());
    default: {
        const qint64 i = a.toInt64();
        // The smallest qint64 has no positive counterpart in 64 bits, so the result is a double.
        if (i == std::numeric_limits<qint64>::min()) return Variant(-double(i));
        return Variant(-i);
    }
    }
}

// Follows the floating-point rounding mode. In the default mode halves go to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
double roundEven(double x)
{
    return std::nearbyint(x);
}

plat::num::Decimal roundEven(const plat::num::Decimal& x, int decimals)
{
    using plat::num::Decimal;
    const Decimal away = x.roundedTo(decimals);
    const Decimal unit = *Decimal::fromText(QStringLiteral("1e%1").arg(-decimals));
    const Decimal half = (x - away).abs();
    // With 2.5 and no decimals, away is 3 and unit is 1; the distance 0.5 doubled equals unit, so
    // it is a half. For other values the nearest neighbour is already found.
    if (half + half != unit) return away;
    // A half: the neighbour whose last digit is even.
    const QString units = (away * *Decimal::fromText(QStringLiteral("1e%1").arg(decimals))).text();
    // Scaled by the decimals, the number is whole and its last character is its last kept digit.
    // For -0.25 at one decimal, away is -0.3 and the text "-3"; 3 is odd, so the result is -0.2.
    if ((units.back().unicode() - u'0') % 2 == 0) return away;
    return x.sign() < 0 ? away + unit : away - unit;
}

plat::num::Decimal truncated(const plat::num::Decimal& x, int decimals)
{
    using plat::num::Decimal;
    const Decimal r = x.roundedTo(decimals);
    // If rounding did not enlarge the magnitude, it has already cut the digits off. Otherwise one
    // unit goes back towards zero: 2.7 rounds to 3 and returns to 2, -2.7 goes by -3 to -2.
    if (r.abs() <= x.abs()) return r;
    const Decimal unit = *Decimal::fromText(QStringLiteral("1e%1").arg(-decimals));
    return x.sign() < 0 ? r + unit : r - unit;
}

int roundToInt32(const Variant& v, const QString& function)
{
    const double d = v.toDouble(); // throws for Null and a text that is no number
    // A rough bound that keeps the 64-bit steps in range; the exact limits are tested after
    // rounding, because rounding may cross them.
    if (std::isfinite(d) && std::fabs(d) < 4.0e9) {
        const qint64 r = v.isDecimal() ? wholeNumber(roundEven(v.toDecimal(), 0)).toInt64() : qint64(roundEven(d));
        if (r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()) return int(r);
    }
    const QString shown = v.isDecimal() && std::isfinite(d) ? v.toDecimal().text() : plainNumberText(d);
    throw VariantError(
        QStringLiteral("函数 %1 的值 %2 超出整数范围（-2147483648 至 2147483647），无法取整").arg(function, shown));
}

int compareDigits(const Variant& a, const Variant& b)
{
    // Goes further than compare, which uses decimals only when one side has stored digits. Two
    // texts keep their byte order and two integers their exact comparison.
    if (a.isDecimal() && b.isDecimal() && !(a.isText() && b.isText()) && !(a.isIntegral() && b.isIntegral())) {
        const auto order = a.toDecimal() <=> b.toDecimal();
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    return a.compare(b);
}

Variant wholeNumber(const plat::num::Decimal& x)
{
    bool ok = false;
    // The conversion fails for a fraction as well as for a number beyond 64 bits, such as
    // 9223372036854775808; the value then stays a decimal number.
    const qint64 i = x.text().toLongLong(&ok);
    return ok ? Variant(i) : Variant::fromDecimal(x);
}

QString plainNumberText(double v)
{
    const QString t = plat::num::numberText(v);
    // Only a text with an exponent needs rewriting into plain digits.
    if (!t.contains(QLatin1Char('E'))) return t;
    return plat::num::Decimal::fromDouble(v, plat::num::Decimal::kDigits).text();
}

double daysFromDate(const QDate& d)
{
    return double(epoch().daysTo(d));
}

double daysFromDateTime(const QDateTime& dt)
{
    // Takes the date and clock time as they stand in dt; its time zone is not kept.
    return composeDays(dt.date(), dt.time().msecsSinceStartOfDay());
}

QDateTime dateTimeFromDays(double days)
{
    qint64 whole = 0, ms = 0;
    splitDays(days, whole, ms);
    return QDateTime(epoch().addDays(whole), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString dateTimeText(double days)
{
    qint64 whole = 0, ms = 0;
    splitDays(days, whole, ms);
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(ms));
    const QString time = t.toString(QStringLiteral("HH:mm:ss"));
    // Day 0 stands for a time without a date: 0.75 is "18:00:00", and 0 is "00:00:00".
    if (whole == 0) return time;
    const QString date = epoch().addDays(whole).toString(QStringLiteral("yyyy-MM-dd"));
    // Parts of a second are not shown, so less than one second after midnight still gives the date
    // alone. 1.25 is "1899-12-31 06:00:00".
    return ms / 1000 == 0 ? date : date + QLatin1Char(' ') + time;
}

double textToDate(const QString& s)
{
    if (const auto d = parseDate(QStringView(s).trimmed())) return daysFromDate(*d);
    throw plat::ConversionError(QStringLiteral("'%1' 不是有效的日期").arg(s));
}

double textToTime(const QString& s)
{
    if (const auto ms = parseTime(QStringView(s).trimmed())) return double(*ms) / double(MsecsPerDay);
    throw plat::ConversionError(QStringLiteral("'%1' 不是有效的时间").arg(s));
}

double textToDateTime(const QString& s)
{
    const QStringView t = QStringView(s).trimmed();
    const qsizetype blank = t.indexOf(u' ');
    const QStringView datePart = blank < 0 ? t : t.left(blank);
    const QStringView timePart = blank < 0 ? QStringView() : t.mid(blank + 1).trimmed();
    // A single part with a colon is a time on day 0. Otherwise the date must come first, and a
    // time may follow it after a blank; any part that fails to parse ends at the throw below.
    if (blank < 0 && datePart.contains(u':')) {
        if (const auto ms = parseTime(datePart)) return double(*ms) / double(MsecsPerDay);
    } else if (const auto d = parseDate(datePart)) {
        if (timePart.isEmpty()) return daysFromDate(*d);
        if (const auto ms = parseTime(timePart)) return composeDays(*d, *ms);
    }
    throw plat::ConversionError(QStringLiteral("'%1' 不是有效的日期时间").arg(s));
}

QString gbkCut(const QString& s, qint64 start, qint64 count)
{
    const QByteArray bytes = plat::codec::toGbk(s);
    const qint64 len = bytes.size();
    // A start below 1 moves to the first byte without shortening count.
    if (start < 1) start = 1;
    if (count <= 0 || start > len) return QString();
    // Taking the smaller of count and the remaining length first keeps the sum from overflowing
    // for a huge count.
    const qint64 from = start - 1, to = from + std::min(count, len - from);
    // Keep the characters that lie wholly inside [from, to).
    qint64 i = 0, first = -1, last = from;
    // The scan begins at the first byte because a trail byte cannot be recognised from the middle.
    // In "A中B" (1 + 2 + 1 bytes), start 3 and count 2 hit the second half of 中, so the result is
    // "B".
    while (i < len) {
        qint64 n = 1;
        if (quint8(bytes[i]) >= 0x81 && i + 1 < len) {
            const quint8 b2 = quint8(bytes[i + 1]);
            // A second byte in the range of the ASCII digits marks a four-byte character of
            // GB18030; otherwise the character has two bytes.
            n = (b2 >= 0x30 && b2 <= 0x39 && i + 3 < len) ? 4 : 2;
        }
        if (i >= from && i + n <= to) {
            if (first < 0) first = i;
            last = i + n;
        }
        if (i + n >= to) break;
        i += n;
    }
    if (first < 0) return QString();
    return plat::codec::fromGbk(bytes.mid(first, last - first));
}

int groupCompare(const Variant& a, const Variant& b)
{
    if (a.isNumeric() && b.isNumeric()) return a.compare(b);
    // Goes to compare for its order of Empty and Null, since toText would throw for Null.
    if (a.isEmpty() || a.isNull() || b.isEmpty() || b.isNull()) return a.compare(b);
    // Any other pair, such as a number and a word, is compared as texts, where compare would throw
    // for a word that is no number.
    return Variant(a.toText()).compare(Variant(b.toText()));
}

} // namespace rpt

namespace rpt {

namespace {

// Tag bits after the type's four.
constexpr quint8 kHasInt = 0x10, kHasDouble = 0x20, kHasText = 0x40, kWideText = 0x80;

} // namespace

void Variant::packCount(std::string& out, quint64 n)
{
    // Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02.
    while (n >= 0x80) {
        out += char(quint8(n) | 0x80);
        n >>= 7;
    }
    out += char(n);
}

// Expects a count written by packCount and leaves at just behind it; the end is known only from a
// byte without the top bit.
quint64 Variant::unpackCount(const char*& at)
{
    quint64 n = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 b = quint8(*at++);
        n |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80)) return n;
    }
}

void Variant::pack(std::string& out) const
{
    quint64 bits = 0;
    // The bits are tested rather than the value, since -0.0 equals 0 and would otherwise lose its
    // sign.
    std::memcpy(&bits, &m_dbl, sizeof bits);
    bool wide = false;
    for (const QChar c : m_text)
        if (c.unicode() > 0xFF) {
            wide = true;
            break;
        }
    // The tag tells which fields follow; zero fields take no room. A null text has no flag,
    // whereas an empty one has the flag and a count of 0. unpack and skipPacked must follow the
    // same layout.
    const quint8 tag = quint8(m_type) | (m_int ? kHasInt : 0) | (bits ? kHasDouble : 0) |
                       (m_text.isNull() ? 0 : kHasText) | (wide ? kWideText : 0);
    out += char(tag);
    // Written in the machine's own byte order, so the bytes are to be read on a machine with the
    // same order.
    if (m_int) out.append(reinterpret_cast<const char*>(&m_int), sizeof m_int);
    if (bits) out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    if (m_text.isNull()) return;
    packCount(out, quint64(m_text.size()));
    if (wide) {
        out.append(reinterpret_cast<const char*>(m_text.constData()), size_t(m_text.size()) * 2);
        return;
    }
    // Characters up to 0xFF fit in one byte each, which halves the room for such texts.
    const size_t from = out.size();
    out.resize(from + size_t(m_text.size()));
    char* to = out.data() + from;
    for (const QChar c : m_text)
        *to++ = char(c.unicode());
}

Variant Variant::unpack(const char*& at)
{
    const quint8 tag = quint8(*at++);
    Variant v;
    v.m_type = Type(tag & 0x0F);
    if (tag & kHasInt) {
        // Copied rather than read through a cast pointer, because at may be unaligned. Fields
        // without a flag keep the defaults of a new Variant.
        std::memcpy(&v.m_int, at, sizeof v.m_int);
        at += sizeof v.m_int;
    }
    if (tag & kHasDouble) {
        std::memcpy(&v.m_dbl, at, sizeof v.m_dbl);
        at += sizeof v.m_dbl;
    }
    if (!(tag & kHasText)) return v;
    const qsizetype n = qsizetype(unpackCount(at));
    if (tag & kWideText) {
        v.m_text.resize(n);
        std::memcpy(v.m_text.data(), at, size_t(n) * 2);
        at += n * 2;
    } else {
        // A count of 0 must give an empty text that is not null, so that packing it again sets the
        // same flag.
        v.m_text = n ? QString::fromLatin1(at, n) : QStringLiteral("");
        at += n;
    }
    return v;
}

void Variant::skipPacked(const char*& at)
{
    const quint8 tag = quint8(*at++);
    if (tag & kHasInt) at += sizeof(qint64);
    if (tag & kHasDouble) at += sizeof(double);
    if (!(tag & kHasText)) return;
    const qsizetype n = qsizetype(unpackCount(at));
    // The count is in characters, and a wide text has two bytes for each.
    at += (tag & kWideText) ? n * 2 : n;
}

int writtenDecimals(QStringView text)
{
    text = text.trimmed();
    // indexOf gives -1 for a letter that is absent, so the larger result is the position of the
    // one present.
    const qsizetype e = std::max(text.indexOf(u'e'), text.indexOf(u'E'));
    const QStringView digits = e < 0 ? text : text.left(e);
    const qsizetype dot = digits.indexOf(u'.');
    const qsizetype written = dot < 0 ? 0 : digits.size() - dot - 1;
    const qsizetype exponent = e < 0 ? 0 : text.mid(e + 1).toInt();
    // A positive exponent uses up decimals and a negative one adds them: "1.5e-3" has 1 + 3 = 4,
    // as in 0.0015, and "2e3" has none. The upper limit keeps a huge exponent from giving a huge
    // count.
    return int(std::clamp<qsizetype>(written - exponent, 0, 400));
}

} // namespace rpt
