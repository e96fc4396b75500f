/*
 * Turns number text into values and back, and does decimal arithmetic between the two. Text goes
 * through parse(), the one grammar behind the lenient, strict and Decimal readers; doubles enter
 * the decimal side through Decimal::fromDouble(). A Decimal is a sign, a whole coefficient of at
 * most 36 digits and a power of ten, and DecimalOps brings its results to that form, using 128-bit
 * integers while they fit and digit strings beyond. The formatting functions cut plain decimal
 * text with roundDecimal(), so a half is judged on decimal digits and not on binary ones.
 * DecimalSum gathers figures in a Decimal and turns to a double or text only when asked.
 */
#include "numbers.h"

#include "errortext.h"

#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

ConversionError::ConversionError(const QString& message) : std::runtime_error(VisibleText(message).toStdString())
{
}

namespace num {

namespace {

// The most decimals a rounding writes: the digits a Decimal holds.
constexpr int kMaxDecimals = 36;

// ASCII digits only. QChar::isDigit() also accepts the digits of other scripts, which parse()
// could not narrow to char.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The text without the blanks around it.
QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].isSpace())
        ++b;
    // Stops at b, so a text of nothing but blanks gives an empty view and not a negative length.
    while (e > b && s[e - 1].isSpace())
        --e;
    return s.sliced(b, e - b);
}

// Whether an out-of-range decimal text ("digits[.digits][e[sign]digits]",
// no sign) is too large rather than too small.
bool overflows(const char* b, const char* e)
{
    // With the exponent added, the value is 0.d... times 10^order. "1e400" gives 1 + 400, above
    // zero and so too large; "0.001e-400" gives -2 - 400, so too small. It is meant for texts
    // from_chars has already found out of range.
    long long order = 0; // position of the first significant digit relative to the point
    bool seenPoint = false, seenDigit = false;
    const char* p = b;
    for (; p < e && *p != 'e'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenDigit && *p == '0') {
            if (seenPoint) --order;
        } else {
            seenDigit = true;
            if (!seenPoint) ++order;
        }
    }
    if (!seenDigit) return false;
    // The exponent is capped while it is read, so a long row of exponent digits can't overflow the
    // long long.
    long long exp = 0;
    bool negExp = false;
    if (p < e) {
        ++p;
        if (p < e && (*p == '+' || *p == '-')) negExp = *p++ == '-';
        for (; p < e; ++p)
            exp = std::min(exp * 10 + (*p - '0'), 1000000LL);
    }
    return order + (negExp ? -exp : exp) > 0;
}

// The grammar of isNumber().
std::optional<double> parse(QStringView text)
{
    const QStringView s = trimBlanks(text);
    // An ASCII copy for std::from_chars, which takes no leading plus; the sign is therefore kept
    // apart in `negative` and put back at the end.
    QVarLengthArray<char, 64> buf;
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (isDigit(c)) {
            buf.append(char(c.unicode()));
            ++digits;
        } else if (c == u'.' && !point) {
            buf.append('.');
            point = true;
        } else {
            break;
        }
    }
    // Digits on either side of the point will do, so ".5" and "5." pass, while an empty text, "-"
    // and "." do not.
    if (digits == 0) return std::nullopt;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        buf.append('e');
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) buf.append(char(s[i++].unicode()));
        int expDigits = 0;
        for (; i < n; ++i) {
            if (isDigit(s[i])) {
                buf.append(char(s[i].unicode()));
                ++expDigits;
            } else {
                break;
            }
        }
        if (expDigits == 0) return std::nullopt;
    }
    // Anything left over refuses the whole text: "12a" and "1 2" are no numbers, rather than 12
    // and 1.
    if (i != n) return std::nullopt;

    const char* b = buf.data();
    const char* e = b + buf.size();
    double v = 0.0;
    const auto [end, ec] = std::from_chars(b, e, v);
    // from_chars reports too large and too small alike and leaves v alone. Too large is refused,
    // since no finite double stands for it; too small counts as 0, so "1e-400" is still a number.
    if (ec == std::errc::result_out_of_range) {
        if (overflows(b, e)) return std::nullopt;
        v = 0.0;
    } else if (ec != std::errc() || end != e || !std::isfinite(v)) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

// Plain decimal text of a value with 15 significant digits, no exponent,
// no trailing zeros.
QString plainDecimal(double v)
{
    return Decimal::fromDouble(v, 15).text();
}

// Rounds a plain decimal text to the decimals, halves away from zero. A
// count past the digits a Decimal holds is refused: it would only write
// zeros, and a count near INT_MAX a text of gigabytes.
QString roundDecimal(const QString& plain, int places)
{
    // Throws std::range_error, not ConversionError. `places` must not be negative either; the
    // callers clamp it or return earlier.
    if (places > kMaxDecimals)
        throw std::range_error(QStringLiteral("小数位数 %1 超过 %2 位").arg(places).arg(kMaxDecimals).toStdString());
    QString s = plain;
    const bool neg = s.startsWith(QLatin1Char('-'));
    if (neg) s.remove(0, 1);
    const int dot = s.indexOf(QLatin1Char('.'));
    QString ip = dot < 0 ? s : s.left(dot);
    QString fp = dot < 0 ? QString() : s.mid(dot + 1);
    if (fp.size() <= places) {
        fp += QString(places - fp.size(), QLatin1Char('0'));
    } else {
        // The first dropped digit alone decides, which is enough because the text is the exact
        // figure. "2.345" to 2 places: the digit is 5, so "234" becomes "235" and the result is
        // "2.35".
        const bool up = fp.at(places) >= QLatin1Char('5');
        fp = fp.left(places);
        if (up) {
            QString all = ip + fp;
            int i = all.size() - 1;
            for (; i >= 0; --i) {
                if (all[i] == QLatin1Char('9')) {
                    all[i] = QLatin1Char('0');
                } else {
                    all[i] = QChar(all[i].unicode() + 1);
                    break;
                }
            }
            // All nines carried out, so the number grows by a digit. "9.995" to 2 places: "999"
            // turns to "000", then "1000". Splitting from the right afterwards gives "10" and
            // "00".
            if (i < 0) all.prepend(QLatin1Char('1'));
            ip = all.left(all.size() - places);
            fp = all.right(places);
        }
    }
    QString out = ip;
    if (places > 0) out += QLatin1Char('.') + fp;
    // A negative value that rounds to nothing loses its minus: "-0.004" to 2 places is "0.00".
    bool zero = true;
    for (QChar c : out)
        if (c != QLatin1Char('0') && c != QLatin1Char('.')) zero = false;
    return (neg && !zero) ? QLatin1Char('-') + out : out;
}

} // namespace

bool isNumber(QStringView s)
{
    return parse(s).has_value();
}

std::optional<double> toNumber(QStringView s)
{
    return parse(s);
}

double toNumberOrZero(QStringView s)
{
    return parse(s).value_or(0.0);
}

double cellNumber(QStringView s)
{
    // More lenient than ungroupedNumber(): commas are dropped wherever they stand, so "1,2" reads
    // as 12. Text that is no number counts as 0, and the caller can't tell it from a real zero.
    if (!s.contains(u',')) return parse(s).value_or(0.0);
    QVarLengthArray<QChar, 64> kept;
    for (QChar c : s)
        if (c != u',') kept.append(c);
    return parse(QStringView(kept.data(), kept.size())).value_or(0.0);
}

// Accepts only properly grouped numbers: one to three digits, then at least one comma group of
// exactly three, then an optional point and decimals. "1,234.5" gives "1234.5"; "1234", "12" and
// "1,23" give nothing. The result keeps its sign but not the blanks around it.
std::optional<QString> ungroupedNumber(QStringView text)
{
    const QStringView s = trimBlanks(text);
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    // Moves the shared position i past a run of digits and returns the length of that run, so each
    // call carries on where the last one stopped.
    auto digits = [&s, &i] {
        const qsizetype from = i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        return i - from;
    };
    const qsizetype lead = digits();
    if (lead < 1 || lead > 3) return std::nullopt;
    int groups = 0;
    while (i < s.size() && s[i] == u',') {
        ++i;
        if (digits() != 3) return std::nullopt;
        ++groups;
    }
    if (groups == 0) return std::nullopt;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        digits();
    }
    if (i != s.size()) return std::nullopt;
    QString out = s.toString();
    out.remove(u',');
    return out;
}

int toIntStrict(QStringView text)
{
    const QStringView s = trimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long v = 0;
    const qsizetype first = i;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        v = v * 10 + (s[i].unicode() - u'0');
        // The limit is 2147483648, one past INT_MAX, because that is the magnitude of INT_MIN and
        // is still valid after a minus. Breaking here skips ++i, so i stays short of the end and
        // the check below throws even when this was the last digit.
        if (v > 1LL + INT_MAX) break;
    }
    if (i == first || i != s.size() || (negative ? -v < INT_MIN : v > INT_MAX))
        throw ConversionError(QStringLiteral("'%1' 不是有效的整数值").arg(text));
    return int(negative ? -v : v);
}

double toNumberStrict(QStringView s)
{
    const std::optional<double> v = parse(s);
    if (!v) throw ConversionError(QStringLiteral("'%1' 不是有效的数值").arg(s));
    return *v;
}

// Rounds twice on purpose: first to 15 significant digits, then to the decimals. The double
// nearest 1.005 lies slightly below it; the first step restores "1.005", so 2 decimals give "1.01"
// and not "1.00".
QString formatFixed(double v, int decimals)
{
    return roundDecimal(plainDecimal(v), std::max(0, decimals));
}

namespace {

// The digits of a text isNumber() accepts as plain decimal text ("-0.50"
// for " -.50", "7.5" for "007.5"): all of them as written but leading
// zeros; one with an exponent as a Decimal reads it.
QString writtenDigits(QStringView text)
{
    QStringView s = trimBlanks(text);
    if (s.contains(u'e') || s.contains(u'E')) return Decimal::fromText(s).value_or(Decimal()).text();
    const bool negative = s.startsWith(u'-');
    if (s.startsWith(u'-') || s.startsWith(u'+')) s = s.mid(1);
    // Keeps the zero standing before a point, so "00.5" becomes "0.5" and not ".5".
    while (s.size() > 1 && s.startsWith(u'0') && s.at(1) != u'.')
        s = s.mid(1);
    QString out = negative ? QStringLiteral("-") : QString();
    if (s.startsWith(u'.')) out += QLatin1Char('0');
    out += s;
    return out;
}

} // namespace

QString formatAmount(const QString& s, int decimals)
{
    // Text without a point is returned as written, with no decimals added. With decimals of 0 or
    // less, trailing zeros go but nothing is rounded: "2.50" becomes "2.5". Text that is no number
    // isn't refused here, unlike in formatPrice().
    if (s.isEmpty()) return QStringLiteral("0");
    if (!isNumber(s)) return trimZeros(s);
    if (!s.contains(QLatin1Char('.'))) return s;
    if (decimals <= 0) return trimZeros(s);
    return roundDecimal(writtenDigits(s), decimals);
}

QString formatPrice(const QString& s, int decimals)
{
    if (s.isEmpty() || s == QLatin1String("0")) return QStringLiteral("0");
    // Called only for its exception: text that is no number throws ConversionError here, before
    // any formatting.
    toNumberStrict(s);
    const int d = std::max(0, decimals);
    // Rounds only when there are more decimals than allowed, and pads nothing: with 2 decimals,
    // "12.345" becomes "12.35" and "12.30" becomes "12.3".
    if (decimalCount(s) > d) return trimZeros(roundDecimal(writtenDigits(s), d));
    return trimZeros(s);
}

namespace {

// The plain text of 15 significant digits without the slow rounding: when
// the shortest digits that read back as v are 15 or fewer, they are v's
// digits rounded to 15 (a double's half step is below half the 15th
// digit's). Empty when they are more, or when the text takes an exponent.
QString shortPlainText(double v)
{
    char buf[40];
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (ec != std::errc()) return {};
    // [-]d[.ddd]e[+-]XX
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[20];
    int n = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') continue;
        // A sixteenth digit means this shortcut can't decide the rounding; the empty result sends
        // the caller to Decimal::fromDouble().
        if (n == 15) return {};
        digits[n++] = *p;
    }
    if (p == end) return {};
    int exponent = 0;
    // from_chars reads a minus but not a plus, so a plus is stepped over first.
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    // Exponents -4 to 14 cover 0.0001 up to just below 10^15, the same span in which numberText()
    // writes no exponent. The two must change together, or large and small values would change
    // their form.
    if (exponent < -4 || exponent >= 15) return {};
    while (n > 1 && digits[n - 1] == '0')
        --n;
    char out[40];
    int k = 0;
    if (negative) out[k++] = '-';
    // Zeros fill the places between the point and the first digit. For 0.00123 the digits are 123
    // and the exponent -3: two zeros are written, then the digits.
    if (exponent < 0) {
        out[k++] = '0';
        out[k++] = '.';
        for (int i = -1; i > exponent; --i)
            out[k++] = '0';
        for (int i = 0; i < n; ++i)
            out[k++] = digits[i];
    } else {
        // The whole part needs exponent + 1 digits, with zeros where the digits run out: 12 with
        // exponent 3 is "1200", and 12345 with exponent 3 is "1234.5".
        for (int i = 0; i <= exponent; ++i)
            out[k++] = i < n ? digits[i] : '0';
        if (n > exponent + 1) {
            out[k++] = '.';
            for (int i = exponent + 1; i < n; ++i)
                out[k++] = digits[i];
        }
    }
    return QString::fromLatin1(out, k);
}

} // namespace

QString numberText(double v)
{
    if (std::isnan(v) || std::isinf(v)) return QStringLiteral("0");
    if (v == 0) return QStringLiteral("0");
    if (QString plain = shortPlainText(v); !plain.isEmpty()) return plain;
    const Decimal d = Decimal::fromDouble(v, Decimal::kDigits);
    const Decimal a = d.abs();
    // The test is on the rounded figure, not on v: 999999999999999.9 rounds at 15 digits to 10^15
    // and so is written "1E15".
    if (a >= Decimal(1000000000000000LL) || a < *Decimal::fromText(u"0.0001")) {
        // 1.5E20, 1E-5: the digits with one before the point.
        QString t = a.text();
        // Counts the digits before the point, then takes off the leading zeros and the one digit
        // kept in front. For 0.000012: order 1, five zeros skipped, 1 - 6 = -5, giving "1.2E-5".
        // The zero-skipping loop ends because v, and so its rounded figure, is not zero.
        int order = int(t.indexOf(QLatin1Char('.')));
        if (order < 0) order = int(t.size());
        t.remove(QLatin1Char('.'));
        qsizetype first = 0;
        while (t.at(first) == QLatin1Char('0'))
            ++first;
        order -= int(first) + 1;
        QString digits = t.mid(first);
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        QString mant = digits.left(1);
        if (digits.size() > 1) mant += QLatin1Char('.') + digits.mid(1);
        return (d.sign() < 0 ? QStringLiteral("-") : QString()) + mant + QLatin1Char('E') + QString::number(order);
    }
    return d.text();
}

// The same digits as numberText() but without an exponent at any size, so 1E20 comes out as a 1
// with twenty zeros.
QString plainText(double v)
{
    if (!std::isfinite(v) || v == 0) return QStringLiteral("0");
    if (QString plain = shortPlainText(v); !plain.isEmpty()) return plain;
    return Decimal::fromDouble(v, Decimal::kDigits).text();
}

QString plainNumber(const QString& s)
{
    // Text with an "e" that is no number, such as a word, comes back unchanged.
    if (!s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) return s;
    const std::optional<Decimal> d = Decimal::fromText(s);
    return d ? d->text() : s;
}

QString trimZeros(const QString& s)
{
    // Without a point the trailing zeros carry value: "100" must not become "1".
    if (!s.contains(QLatin1Char('.'))) return s;
    QString r = s;
    while (r.endsWith(QLatin1Char('0')))
        r.chop(1);
    if (r.endsWith(QLatin1Char('.'))) r.chop(1);
    return r;
}

int decimalCount(QStringView s)
{
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(s.size() - dot - 1);
}

namespace {

using u128 = unsigned __int128;

// 36 digits leave room in 128 bits: two aligned operands of up to 37 digits can be added, and a
// division remainder multiplied by ten, without overflow.
constexpr int kMaxDigits = 36;

// Powers 10^0 to 10^38, worked out at compile time. 10^38 is the last that fits in 128 bits, so
// pow10() must not be asked for more.
struct Powers {
    u128 p[39];
    constexpr Powers() : p()
    {
        p[0] = 1;
        for (int i = 1; i < 39; ++i)
            p[i] = p[i - 1] * 10;
    }
};
constexpr Powers kPowers;

constexpr u128 pow10(int k)
{
    return kPowers.p[k];
}

const u128 kLimit = pow10(kMaxDigits); // coefficients stay below

// Zero has no digits here, 9 has one and 10 has two. toDigits() agrees: it gives an empty string
// for zero.
int digitCount(u128 m)
{
    int n = 0;
    while (n < 39 && m >= kPowers.p[n])
        ++n;
    return n;
}

std::string toDigits(u128 m)
{
    char buf[48];
    int n = 0;
    for (; m > 0; m /= 10)
        buf[n++] = char('0' + int(m % 10));
    std::string s(size_t(n), '0');
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = buf[n - 1 - i];
    return s;
}

// Adds one to a string of digits in place; false when it carried out.
bool incrementDigits(std::string& s)
{
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] == '9') {
            s[i] = '0';
        } else {
            ++s[i];
            return true;
        }
    }
    return false;
}

// a - b for equal-length digit strings with a >= b.
std::string subtractDigits(const std::string& a, const std::string& b)
{
    std::string r(a.size(), '0');
    int borrow = 0;
    for (size_t i = a.size(); i-- > 0;) {
        int d = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = d < 0;
        r[i] = char('0' + (d < 0 ? d + 10 : d));
    }
    return r;
}

// a + b for equal-length digit strings; one digit longer.
std::string addDigitStrings(const std::string& a, const std::string& b)
{
    std::string r(a.size() + 1, '0');
    int carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        const int d = (a[i] - '0') + (b[i] - '0') + carry;
        carry = d >= 10;
        r[i + 1] = char('0' + d % 10);
    }
    r[0] = char('0' + carry);
    return r;
}

} // namespace

// The digit work behind Decimal.
struct DecimalOps {
    // A value from digits (leading zeros allowed) and the power of ten of
    // the last; the digits past `keep` significant are rounded away, halves
    // away from zero (keep <= 0: only past 36).
    static Decimal make(bool neg, std::string digits, long long exp, int keep = 0)
    {
        const size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos) return {};
        digits.erase(0, first);
        if (keep <= 0 || keep > kMaxDigits) keep = kMaxDigits;
        if (digits.size() > size_t(keep)) {
            const bool up = digits[size_t(keep)] >= '5';
            // Dropped digits move into the exponent so that the magnitude stays. Keeping 3 of
            // "9995" leaves "999", exponent up by one; the 5 rounds up, the nines carry out, and
            // "1000" with the raised exponent is 10000.
            exp += (long long)(digits.size() - size_t(keep));
            digits.resize(size_t(keep));
            if (up && !incrementDigits(digits)) digits.insert(digits.begin(), '1');
        }
        return fromDigits(neg, digits, exp);
    }

    // Digits without leading zeros, at most 37 of them.
    static Decimal fromDigits(bool neg, const std::string& digits, long long exp)
    {
        u128 m = 0;
        for (char c : digits)
            m = m * 10 + u128(c - '0');
        return fromCoefficient(neg, m, exp);
    }

    // Brings a value to its normal form: no trailing zeros in the coefficient, and no sign on
    // zero. 1200 is held as 12 and exponent 2, and so is 12 times 100.
    static Decimal fromCoefficient(bool neg, u128 m, long long exp)
    {
        Decimal d;
        if (m == 0) return d;
        // Too many digits go back through make(), which rounds to 36. If 36 nines carry to 10^36
        // the call comes here once more, and the second pass merely drops a zero, so the recursion
        // ends.
        if (m >= kLimit) return make(neg, toDigits(m), exp);
        while (m % 10 == 0) {
            m /= 10;
            ++exp;
        }
        d.neg_ = neg;
        d.coef_ = m;
        d.exp_ = int(std::clamp(exp, -100000000LL, 100000000LL));
        return d;
    }

    // "[-]digits[.digits][e[+-]digits]" in ASCII; nothing for anything else.
    static std::optional<Decimal> parseAscii(const char* p, const char* e)
    {
        bool neg = false;
        if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
        std::string digits;
        long long exp = 0;
        bool point = false, any = false;
        for (; p < e; ++p) {
            if (*p >= '0' && *p <= '9') {
                any = true;
                // Leading zeros aren't stored, but those after the point still count in the
                // exponent: "0.05" gives the digit 5 and exponent -2.
                if (digits.empty() && *p == '0') {
                    if (point) --exp;
                    continue;
                }
                digits.push_back(*p);
                if (point) --exp;
            } else if (*p == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (!any) return std::nullopt;
        if (p < e && (*p == 'e' || *p == 'E')) {
            ++p;
            bool negExp = false;
            if (p < e && (*p == '-' || *p == '+')) negExp = *p++ == '-';
            long long x = 0;
            bool expDigits = false;
            for (; p < e && *p >= '0' && *p <= '9'; ++p) {
                x = std::min(x * 10 + (*p - '0'), 10000000LL);
                expDigits = true;
            }
            if (!expDigits) return std::nullopt;
            exp += negExp ? -x : x;
        }
        if (p != e) return std::nullopt;
        return make(neg, digits, exp);
    }

    // The sign of b comes separately, so subtraction is this same addition with the sign turned;
    // b.neg_ must not be read in here.
    static Decimal add(const Decimal& a, bool negB, const Decimal& b)
    {
        if (b.coef_ == 0) return a;
        if (a.coef_ == 0) {
            Decimal r = b;
            r.neg_ = negB;
            return r;
        }
        // Both coefficients are brought to the smaller exponent. 1.5 + 0.25 is 15 at -1 and 25 at
        // -2: x = 150, y = 25, and the sum 175 at -2 is 1.75.
        const int e = std::min(a.exp_, b.exp_);
        const int da = digitCount(a.coef_), db = digitCount(b.coef_);
        const long long sa = (long long)a.exp_ - e, sb = (long long)b.exp_ - e;
        if (da + sa <= 37 && db + sb <= 37) {
            const u128 x = a.coef_ * pow10(int(sa)), y = b.coef_ * pow10(int(sb));
            if (a.neg_ == negB) return fromCoefficient(a.neg_, x + y, e);
            return x >= y ? fromCoefficient(a.neg_, x - y, e) : fromCoefficient(negB, y - x, e);
        }
        // Far apart: a part more than two digits below the 36 of the other
        // leaves it as it is.
        const long long topA = a.exp_ + (long long)da, topB = b.exp_ + (long long)db;
        // Also keeps the digit strings below short. Without these two returns, exponents far apart
        // would pad one operand with as many zeros; with them the width is at most 38 + 36 = 74
        // digits.
        if (topA - topB > kMaxDigits + 2) return a;
        if (topB - topA > kMaxDigits + 2) {
            Decimal r = b;
            r.neg_ = negB;
            return r;
        }
        const size_t width = size_t(std::max(da + sa, db + sb));
        auto aligned = [width](const Decimal& d, long long shift) {
            std::string s = toDigits(d.coef_) + std::string(size_t(shift), '0');
            return std::string(width - s.size(), '0') + s;
        };
        // Both strings get the same width, so comparing them as text orders them as numbers, and
        // the subtraction gets the larger one first as it requires.
        const std::string x = aligned(a, sa), y = aligned(b, sb);
        if (a.neg_ == negB) return make(a.neg_, addDigitStrings(x, y), e);
        return x >= y ? make(a.neg_, subtractDigits(x, y), e) : make(negB, subtractDigits(y, x), e);
    }

    static Decimal multiply(const Decimal& a, const Decimal& b)
    {
        if (a.coef_ == 0 || b.coef_ == 0) return {};
        const bool neg = a.neg_ != b.neg_;
        const long long exp = (long long)a.exp_ + b.exp_;
        // Factors with 38 digits between them have a product below 10^38, which fits in 128 bits;
        // longer ones are multiplied digit by digit.
        if (digitCount(a.coef_) + digitCount(b.coef_) <= 38) return fromCoefficient(neg, a.coef_ * b.coef_, exp);
        const std::string x = toDigits(a.coef_), y = toDigits(b.coef_);
        std::vector<int> acc(x.size() + y.size(), 0);
        // Column sums are left uncarried here: at most 36 products of 81 meet in one cell, well
        // within an int. Slot 0 stays free for the last carry.
        for (size_t i = x.size(); i-- > 0;)
            for (size_t j = y.size(); j-- > 0;)
                acc[i + j + 1] += (x[i] - '0') * (y[j] - '0');
        for (size_t k = acc.size(); k-- > 1;) {
            acc[k - 1] += acc[k] / 10;
            acc[k] %= 10;
        }
        std::string digits(acc.size(), '0');
        for (size_t k = 0; k < acc.size(); ++k)
            digits[k] = char('0' + acc[k]);
        return make(neg, digits, exp);
    }

    // Long division: digits of the quotient until 16 significant ones past
    // the dividend's last digit, then rounded to 15.
    static Decimal divide(const Decimal& a, const Decimal& b)
    {
        // The divisor must not be zero; quotient() checks that beforehand.
        if (a.coef_ == 0) return {};
        const std::string x = toDigits(a.coef_);
        std::string q;
        u128 r = 0;
        int significant = 0;
        long long n = 0;
        for (;; ++n) {
            const bool pastDividend = n >= (long long)x.size();
            // All digits of the dividend are used first; then zeros are brought down until the
            // remainder is 0 or one digit more than kept is known. That extra digit settles the
            // rounding, so the remainder can be dropped. For 1/3, q is a 0 and sixteen 3s, which
            // rounds to 0.333333333333333.
            if (pastDividend && (significant > Decimal::kDigits || r == 0)) break;
            r = r * 10 + u128(pastDividend ? 0 : x[size_t(n)] - '0');
            const int digit = int(r / b.coef_);
            r %= b.coef_;
            if (digit != 0 || significant > 0) ++significant;
            q.push_back(char('0' + digit));
        }
        // q is floor(a.coef_ * 10^(n - |x|) / b.coef_).
        return make(a.neg_ != b.neg_, q, (long long)a.exp_ - b.exp_ - (n - (long long)x.size()), Decimal::kDigits);
    }

    // Rounded to n significant digits, halves away from zero.
    static Decimal significant(const Decimal& d, int n)
    {
        const int digits = digitCount(d.coef_);
        if (digits <= n) return d;
        return roundAt(d, (long long)d.exp_ + (digits - n));
    }

    // Whether the decimal is exactly the finite double v.
    static bool equalsDouble(const Decimal& d, double v)
    {
        if (d.coef_ == 0 || v == 0) return d.coef_ == 0 && v == 0;
        if (d.neg_ != std::signbit(v)) return false;
        int e2 = 0;
        const double fr = std::frexp(std::fabs(v), &e2);
        // A double's 53-bit mantissa becomes a whole number exactly, so nothing is rounded in this
        // comparison.
        u128 m = u128((unsigned long long)std::ldexp(fr, 53));
        long long twosV = e2 - 53; // |v| = m * 2^twosV
        u128 c = d.coef_;
        long long twosD = 0;       // d = c * 2^twosD * 5^fives
        long long fives = d.exp_;
        twosD += d.exp_;
        // Taking out the twos leaves odd numbers on both sides, so the powers of two must match by
        // themselves. For 0.125, m ends as 1 with 2^-3, and the decimal as 125 with 2^-3 and 5^-3;
        // multiplying 1 by 5 three times gives 125, so they are equal.
        while ((m & 1) == 0) {
            m >>= 1;
            ++twosV;
        }
        while ((c & 1) == 0) {
            c >>= 1;
            ++twosD;
        }
        if (twosD != twosV) return false;
        // c * 5^fives == m with odd c and m.
        u128& grow = fives >= 0 ? c : m;
        const u128 other = fives >= 0 ? m : c;
        for (long long k = fives >= 0 ? fives : -fives; k > 0; --k) {
            // Checked before multiplying, so the product can't pass `other` and can't overflow;
            // large exponents end the loop early.
            if (grow > other / 5) return false;
            grow *= 5;
        }
        return c == m;
    }

    // Rounded at the power of ten (digits below it go, halves away from zero).
    static Decimal roundAt(const Decimal& d, long long exp)
    {
        if (d.coef_ == 0 || d.exp_ >= exp) return d;
        std::string s = toDigits(d.coef_);
        const long long drop = exp - d.exp_;
        if (drop > (long long)s.size()) return {};
        // No digit is kept here, and make() would take a keep of 0 to mean 36, so this case is
        // settled apart. To one decimal, 0.06 becomes 0.1 and 0.04 becomes 0.
        if (drop == (long long)s.size()) return s[0] >= '5' ? fromCoefficient(d.neg_, 1, exp) : Decimal();
        return make(d.neg_, s, d.exp_, int((long long)s.size() - drop));
    }
};

Decimal::Decimal(long long v)
{
    // Negating v + 1 instead of v avoids overflow for the smallest long long, whose magnitude no
    // long long can hold.
    const bool neg = v < 0;
    const u128 m = neg ? u128(-(v + 1)) + 1 : u128(v);
    *this = DecimalOps::fromCoefficient(neg, m, 0);
}

Decimal::Decimal(double v) : Decimal(fromDouble(v, kDigits))
{
}

namespace {

// The powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLastExactPower = 22;

} // namespace

Decimal Decimal::fromDouble(double v, int significant)
{
    // NaN and infinities become 0 here without any report, so callers that must tell them apart
    // have to test first.
    if (!std::isfinite(v) || v == 0) return {};
    const int n = std::clamp(significant, 1, 17);
    // A value within a rounding of |v| times 10^s of a whole number m of at
    // most n digits (up to 15) is m / 10^s: the product is correctly
    // rounded, so v lies within 2^-53 of m / 10^s, closer than half a unit
    // of its n-th digit, and rounds to it at n digits.
    if (n <= 15) {
        const double a = std::fabs(v);
        for (int s = 0; s <= kLastExactPower; ++s) {
            const double m = s == 0 ? a : a * kExactPowers[s];
            if (m >= kExactPowers[n]) break;
            if (m == std::trunc(m)) return DecimalOps::fromCoefficient(v < 0, u128((unsigned long long)m), -s);
        }
    }
    // One digit more than asked, correctly rounded: its last digit decides
    // the rounding, except a 5 that is not the exact value.
    char buf[48];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, n);
    if (ec != std::errc()) return {};
    const char* e = std::find(buf, end, 'e');
    // A last digit other than 5 can be rounded safely. A 5 may itself come from rounding: 0.15 to
    // one digit prints as 1.5e-01, but the double lies below 0.15, so the shorter print below
    // gives 0.1. 0.25 is exactly a tie and becomes 0.3.
    if (e[-1] != '5') return DecimalOps::significant(DecimalOps::parseAscii(buf, end).value_or(Decimal()), n);
    const Decimal longer = DecimalOps::parseAscii(buf, end).value_or(Decimal());
    // An exact tie rounds half away from zero.
    if (DecimalOps::equalsDouble(longer, v)) return DecimalOps::significant(longer, n);
    char shorter[48];
    const auto [end2, ec2] = std::to_chars(shorter, shorter + sizeof shorter, v, std::chars_format::scientific, n - 1);
    if (ec2 != std::errc()) return {};
    return DecimalOps::parseAscii(shorter, end2).value_or(Decimal());
}

std::optional<Decimal> Decimal::fromText(QStringView s)
{
    // parse() serves only as the gate: text too large for a double is refused, but the digits are
    // read again from the text, so up to 36 survive where a double would lose them.
    const std::optional<double> v = parse(s);
    if (!v) return std::nullopt;
    if (*v == 0) return Decimal(); // also a value too small for a double
    const QByteArray ascii = trimBlanks(s).toLatin1();
    return DecimalOps::parseAscii(ascii.constData(), ascii.constData() + ascii.size());
}

Decimal Decimal::operator-() const
{
    Decimal r = *this;
    // Zero keeps no sign, so negating it changes nothing.
    if (coef_ != 0) r.neg_ = !neg_;
    return r;
}

Decimal Decimal::operator+(const Decimal& o) const
{
    return DecimalOps::add(*this, o.neg_, o);
}

Decimal Decimal::operator-(const Decimal& o) const
{
    return DecimalOps::add(*this, !o.neg_, o);
}

Decimal Decimal::operator*(const Decimal& o) const
{
    return DecimalOps::multiply(*this, o);
}

// Gives nothing for a zero divisor. The result is rounded to kDigits digits, while sums and
// products keep up to 36.
std::optional<Decimal> Decimal::quotient(const Decimal& divisor) const
{
    if (divisor.coef_ == 0) return std::nullopt;
    return DecimalOps::divide(*this, divisor);
}

Decimal Decimal::abs() const
{
    Decimal r = *this;
    r.neg_ = false;
    return r;
}

Decimal Decimal::rounded() const
{
    const int n = digitCount(coef_);
    if (n <= kDigits) return *this;
    return DecimalOps::roundAt(*this, (long long)exp_ + (n - kDigits));
}

Decimal Decimal::roundedTo(int decimals) const
{
    // Negative decimals round left of the point: with -2, 1250 becomes 1300.
    return DecimalOps::roundAt(*this, -(long long)decimals);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    // Relies on subtraction giving an unsigned zero for equal values, and the right sign however
    // far apart the exponents are.
    const int s = (a - b).sign();
    return s < 0 ? std::strong_ordering::less : s > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

double Decimal::toDouble() const
{
    if (coef_ == 0) return 0;
    // A coefficient a double holds exactly times or over an exact power of
    // ten: one correctly rounded operation gives the nearest double.
    if (coef_ < (u128(1) << 53) && exp_ >= -kLastExactPower && exp_ <= kLastExactPower) {
        const double m = double((unsigned long long)coef_);
        const double v = exp_ >= 0 ? m * kExactPowers[exp_] : m / kExactPowers[-exp_];
        return neg_ ? -v : v;
    }
    // Longer figures go through from_chars, which rounds once from all the digits; converting the
    // coefficient first and scaling it afterwards would round twice.
    const std::string digits = toDigits(coef_);
    char buf[80];
    char* p = buf;
    if (neg_) *p++ = '-';
    std::memcpy(p, digits.data(), digits.size());
    p += digits.size();
    p += std::snprintf(p, size_t(buf + sizeof buf - p), "e%d", exp_);
    double v = 0;
    const auto [end, ec] = std::from_chars(buf, p, v);
    if (ec == std::errc::result_out_of_range) {
        // With at most 36 digits in the coefficient, overflow needs a positive exponent and
        // underflow a negative one, so the sign of exp_ tells them apart.
        const bool tooLarge = exp_ > 0;
        v = tooLarge ? std::numeric_limits<double>::infinity() : 0.0;
        if (neg_) v = -v;
    }
    return v;
}

QString Decimal::text() const
{
    if (coef_ == 0) return QStringLiteral("0");
    std::string digits = toDigits(coef_);
    std::string out = neg_ ? "-" : "";
    if (exp_ >= 0) {
        out += digits;
        out.append(size_t(exp_), '0');
    } else {
        const size_t decimals = size_t(-(long long)exp_);
        // Pads so that one digit is left before the point: 5 with exponent -3 becomes "0005", and
        // then "0.005".
        if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
        out += digits.substr(0, digits.size() - decimals);
        out += '.';
        out += digits.substr(digits.size() - decimals);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString Decimal::fixed(int decimals) const
{
    return roundDecimal(text(), std::max(0, decimals));
}

bool isFifteenDigitFigure(double v)
{
    if (!std::isfinite(v)) return false;
    if (v == 0) return true;
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (ec != std::errc()) return false;
    int digits = 0;
    for (const char* p = buf; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') ++digits;
    if (digits <= Decimal::kDigits) return true;
    const Decimal figure = Decimal::fromDouble(v, Decimal::kDigits);
    const double nearest = figure.toDouble();
    // True when v is the double nearest to the 15-digit figure or the one next to it, as a
    // calculation may leave it: 0.1 + 0.2 is one step from 0.3 and passes. 1/3 lies several steps
    // from 0.333333333333333 and its 16-digit figure differs, so it fails.
    if (std::nextafter(nearest, v) == v) return true;
    return Decimal::fromDouble(v, Decimal::kDigits + 1) == figure;
}

void DecimalSum::add(double v)
{
    // Rounding each double before adding sheds its binary tail: ten times 0.1 sums to exactly 1.
    sum_ += Decimal::fromDouble(v, 15);
}

void DecimalSum::addCell(QStringView text)
{
    addText(text, false);
}

void DecimalSum::subtractCell(QStringView text)
{
    addText(text, true);
}

void DecimalSum::addText(QStringView text, bool negate)
{
    // Most cells of a list are no figures (names, codes, dates): one that
    // cannot start a number is passed over without reading it.
    const QStringView t = text.isEmpty() || !text.front().isSpace() ? text : trimBlanks(text);
    if (t.isEmpty()) return;
    // A leading comma must pass this filter, because commas are removed before reading: ",5"
    // counts as 5. The filter has to let through whatever fromText() could accept, or figures
    // would be missing from the sum.
    if (const QChar first = t.front(); !isDigit(first) && first != u'+' && first != u'-' && first != u'.' &&
        first != u',')
        return;
    std::optional<Decimal> d;
    if (!text.contains(u',')) {
        d = Decimal::fromText(text);
    } else {
        QVarLengthArray<QChar, 64> kept;
        for (QChar c : text)
            if (c != u',') kept.append(c);
        d = Decimal::fromText(QStringView(kept.data(), kept.size()));
    }
    // Text that turns out to be no number leaves the sum as it was; the caller isn't told.
    if (d) sum_ = negate ? sum_ - *d : sum_ + *d;
}

double DecimalSum::value() const
{
    return sum_.toDouble();
}

QString DecimalSum::text() const
{
    return sum_.text();
}

QString roundPlain(const QString& plain, int places)
{
    // Expects plain decimal text and doesn't check it; an exponent would be treated as digits.
    // Negative places count as 0.
    return roundDecimal(plain, std::max(0, places));
}

int significantDigits(QStringView plain)
{
    if (plain.startsWith(u'-')) plain = plain.mid(1);
    // Positions count digits only, not the point, so the span from the first to the last nonzero
    // digit is the answer: "0.0120" has them at 2 and 3, giving 2, and "1002" gives 4. Zero gives
    // 0; a plus, an exponent or a second point gives -1.
    int first = -1, last = -1, at = 0;
    bool point = false;
    for (const QChar c : plain) {
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') return -1;
        if (c != u'0') {
            if (first < 0) first = at;
            last = at;
        }
        ++at;
    }
    return first < 0 ? 0 : last - first + 1;
}

QString DecimalSum::fixed(int decimals) const
{
    return roundDecimal(text(), std::max(0, decimals));
}

QString formatAmount(const DecimalSum& sum, int decimals)
{
    const QString t = sum.text();
    // A whole sum is shown without decimals, and with decimals of 0 or less the sum stays
    // unrounded. With 2 decimals, 12 is "12" and 12.5 is "12.50".
    if (decimals <= 0 || !t.contains(QLatin1Char('.'))) return t;
    return sum.fixed(decimals);
}

} // namespace num
} // namespace plat
