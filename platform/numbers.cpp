#include "numbers.h"

#include "errortext.h"

#include <QVarLengthArray>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace plat {

ConversionError::ConversionError(const QString& message) : std::runtime_error(VisibleText(message).toStdString())
{
}

namespace num {

namespace {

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
    while (e > b && s[e - 1].isSpace())
        --e;
    return s.sliced(b, e - b);
}

// Whether an out-of-range decimal text ("digits[.digits][e[sign]digits]",
// no sign) is too large rather than too small.
bool overflows(const char* b, const char* e)
{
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
    if (i != n) return std::nullopt;

    const char* b = buf.data();
    const char* e = b + buf.size();
    double v = 0.0;
    const auto [end, ec] = std::from_chars(b, e, v);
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
    if (v == 0 || !std::isfinite(v)) return QStringLiteral("0");
    QString e = QString::number(v, 'e', 14);
    const bool neg = e.startsWith(QLatin1Char('-'));
    if (neg) e.remove(0, 1);
    const int epos = e.indexOf(QLatin1Char('e'));
    const int exp = e.mid(epos + 1).toInt();
    QString digits = e.left(epos);
    digits.remove(QLatin1Char('.'));
    const int point = exp + 1;
    QString ip, fp;
    if (point <= 0) {
        ip = QStringLiteral("0");
        fp = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        ip = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        ip = digits.left(point);
        fp = digits.mid(point);
    }
    while (fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    QString out = (neg ? QStringLiteral("-") : QString()) + ip;
    if (!fp.isEmpty()) out += QLatin1Char('.') + fp;
    return out;
}

// Rounds a plain decimal text to the decimals, halves away from zero.
QString roundDecimal(const QString& plain, int places)
{
    QString s = plain;
    const bool neg = s.startsWith(QLatin1Char('-'));
    if (neg) s.remove(0, 1);
    const int dot = s.indexOf(QLatin1Char('.'));
    QString ip = dot < 0 ? s : s.left(dot);
    QString fp = dot < 0 ? QString() : s.mid(dot + 1);
    if (fp.size() <= places) {
        fp += QString(places - fp.size(), QLatin1Char('0'));
    } else {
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
            if (i < 0) all.prepend(QLatin1Char('1'));
            ip = all.left(all.size() - places);
            fp = all.right(places);
        }
    }
    QString out = ip;
    if (places > 0) out += QLatin1Char('.') + fp;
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
    if (!s.contains(u',')) return parse(s).value_or(0.0);
    QVarLengthArray<QChar, 64> kept;
    for (QChar c : s)
        if (c != u',') kept.append(c);
    return parse(QStringView(kept.data(), kept.size())).value_or(0.0);
}

std::optional<QString> ungroupedNumber(QStringView text)
{
    const QStringView s = trimBlanks(text);
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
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

QString formatFixed(double v, int decimals)
{
    return roundDecimal(plainDecimal(v), std::max(0, decimals));
}

QString formatAmount(const QString& s, int decimals)
{
    if (s.isEmpty()) return QStringLiteral("0");
    const std::optional<double> v = toNumber(s);
    if (!v) return trimZeros(s);
    if (!s.contains(QLatin1Char('.'))) return s;
    if (decimals <= 0) return trimZeros(s);
    return formatFixed(*v, decimals);
}

QString formatPrice(const QString& s, int decimals)
{
    if (s.isEmpty() || s == QLatin1String("0")) return QStringLiteral("0");
    const double v = toNumberStrict(s);
    const int d = std::max(0, decimals);
    if (decimalCount(s) > d) return trimZeros(formatFixed(v, d));
    return trimZeros(s);
}

QString numberText(double v)
{
    if (std::isnan(v) || std::isinf(v)) return QStringLiteral("0");
    if (v == 0) return QStringLiteral("0");
    QString s = QString::number(v, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e < 0) return s;
    // 1.5e+20 -> 1.5E20, 1e-05 -> 1E-5
    QString mant = s.left(e);
    QString ex = s.mid(e + 1);
    bool neg = ex.startsWith(QLatin1Char('-'));
    if (ex.startsWith(QLatin1Char('+')) || neg) ex.remove(0, 1);
    while (ex.size() > 1 && ex.startsWith(QLatin1Char('0')))
        ex.remove(0, 1);
    return mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + ex;
}

QString trimZeros(const QString& s)
{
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

// The bound of an exact sum: 36 digits, well inside the 38 of 128 bits.
constexpr __int128 kDecimalSumBound = __int128(1000000000000000000LL) * 1000000000000000000LL;
constexpr int kDecimalSumMaxScale = 36;

// n times 10^k, when it stays within the bound.
std::optional<__int128> scaledWithin(__int128 n, int k)
{
    for (; k > 0; --k) {
        if (n >= kDecimalSumBound / 10 || n <= -kDecimalSumBound / 10) return std::nullopt;
        n *= 10;
    }
    return n;
}

} // namespace

void DecimalSum::add(double v)
{
    if (!std::isfinite(v)) return;
    if (v == 0) return;
    if (!exact_) {
        const double t = sum_ + v;
        carry_ += std::abs(sum_) >= std::abs(v) ? (sum_ - t) + v : (v - t) + sum_;
        sum_ = t;
        return;
    }
    // "d.dddddddddddddde±x": the 15 significant digits and the exponent.
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::abs(v), std::chars_format::scientific, 14);
    if (ec != std::errc()) return;
    __int128 mantissa = 0;
    const char* p = buf;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') mantissa = mantissa * 10 + (*p - '0');
    int exponent = 0;
    std::from_chars(p + (p < end && p[1] == '+' ? 2 : 1), end, exponent);
    addDigits(v < 0, mantissa, exponent - 14);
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
    QVarLengthArray<char, 64> digits;
    bool negative = false, point = false, any = false;
    int decimals = 0;
    qsizetype i = 0;
    const QStringView s = trimBlanks(text);
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isDigit(c)) {
            any = true;
            if (digits.isEmpty() && c == u'0') {
                if (point) ++decimals;
                continue;
            }
            digits.append(char(c.unicode()));
            if (point) ++decimals;
        } else if (c == u'.' && !point) {
            point = true;
        } else if (c != u',') {
            break;
        }
    }
    // Exponents and digits past 36 are rare: the value as cellNumber() reads it.
    if (!any || i != s.size() || digits.size() > 36) {
        add(negate ? -cellNumber(text) : cellNumber(text));
        return;
    }
    __int128 mantissa = 0;
    for (char c : digits)
        mantissa = mantissa * 10 + (c - '0');
    addDigits(negative != negate, mantissa, -decimals);
}

void DecimalSum::addDigits(bool negative, __int128 mantissa, int exponent)
{
    if (mantissa == 0) return;
    while (mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    if (exact_) {
        if (-exponent > scale_) {
            const std::optional<__int128> units =
                -exponent > kDecimalSumMaxScale ? std::nullopt : scaledWithin(units_, -exponent - scale_);
            if (units) {
                units_ = *units;
                scale_ = -exponent;
            } else {
                giveUpExactness();
            }
        }
    }
    if (exact_) {
        const std::optional<__int128> units = scaledWithin(mantissa, exponent + scale_);
        if (units) {
            units_ += negative ? -*units : *units;
            if (units_ < kDecimalSumBound && units_ > -kDecimalSumBound) return;
            units_ -= negative ? -*units : *units;
        }
        giveUpExactness();
    }
    // Inexact: the value as a double.
    char buf[64];
    char* p = buf;
    if (negative) *p++ = '-';
    char digits[40];
    int n = 0;
    for (__int128 m = mantissa; m > 0; m /= 10)
        digits[n++] = char('0' + int(m % 10));
    while (n > 0)
        *p++ = digits[--n];
    p += std::snprintf(p, size_t(buf + sizeof buf - p), "e%d", exponent);
    double v = 0;
    std::from_chars(buf, p, v);
    add(v);
}

void DecimalSum::giveUpExactness()
{
    if (!exact_) return;
    sum_ = value();
    carry_ = 0;
    exact_ = false;
}

double DecimalSum::value() const
{
    if (!exact_) return sum_ + carry_;
    if (units_ == 0) return 0;
    // The digits of the units with the point scale_ places from the right.
    char digits[48];
    int n = 0;
    for (__int128 m = units_ < 0 ? -units_ : units_; m > 0; m /= 10)
        digits[n++] = char('0' + int(m % 10));
    char buf[64];
    char* p = buf;
    if (units_ < 0) *p++ = '-';
    while (n > 0)
        *p++ = digits[--n];
    p += std::snprintf(p, size_t(buf + sizeof buf - p), "e-%d", scale_);
    double v = 0;
    std::from_chars(buf, p, v);
    return v;
}

QString DecimalSum::text() const
{
    if (!exact_) return plainDecimal(value());
    if (units_ == 0) return QStringLiteral("0");
    QString digits;
    for (__int128 m = units_ < 0 ? -units_ : units_; m > 0; m /= 10)
        digits.prepend(QLatin1Char(char('0' + int(m % 10))));
    if (digits.size() <= scale_) digits.prepend(QString(scale_ - digits.size() + 1, QLatin1Char('0')));
    QString out = units_ < 0 ? QStringLiteral("-") : QString();
    out += digits.left(digits.size() - scale_);
    if (scale_ > 0) out += QLatin1Char('.') + digits.right(scale_);
    return trimZeros(out);
}

QString roundPlain(const QString& plain, int places)
{
    return roundDecimal(plain, std::max(0, places));
}

int significantDigits(QStringView plain)
{
    if (plain.startsWith(u'-')) plain = plain.mid(1);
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
    if (decimals <= 0 || !t.contains(QLatin1Char('.'))) return t;
    return sum.fixed(decimals);
}

} // namespace num
} // namespace plat
