// Numeric format texts: "0" a digit always written, "#" a digit written when
// significant, "." the decimal point, "," thousands separators, "E+00"
// scientific notation, quoted texts and other characters literally, ";"
// between the sections for positive, negative and zero values.
#include "functions.h"

#include "platform/numbers.h"

#include <cmath>

namespace rpt {

namespace {

QStringList sections(const QString& format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

QString group(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

// One section applied to a non-negative value.
QString applySection(const QString& fmt, double v)
{
    QString prefix, suffix;
    int intZeros = 0, decZeros = 0, decAll = 0, expDigits = 0;
    bool point = false, thousands = false, placeholders = false, expSign = false;
    bool afterNumber = false;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        QString literal;
        if (c == u'"' || c == u'\'') {
            const qsizetype close = fmt.indexOf(c, i + 1);
            literal = fmt.mid(i + 1, (close < 0 ? fmt.size() : close) - i - 1);
            i = close < 0 ? fmt.size() : close;
        } else if ((c == u'0' || c == u'#') && expDigits == 0) {
            placeholders = true;
            if (point) {
                ++decAll;
                if (c == u'0') decZeros = decAll;
            } else if (c == u'0') {
                ++intZeros;
            }
            continue;
        } else if (c == u'.' && placeholders && !point) {
            point = true;
            continue;
        } else if (c == u'.' && !placeholders && !point) {
            point = true;
            placeholders = true;
            continue;
        } else if (c == u',' && !point) {
            thousands = true;
            continue;
        } else if ((c == u'E' || c == u'e') && placeholders && i + 1 < fmt.size() &&
                   (fmt[i + 1] == u'+' || fmt[i + 1] == u'-')) {
            expSign = fmt[i + 1] == u'+';
            i += 2;
            while (i < fmt.size() && fmt[i] == u'0') {
                ++expDigits;
                ++i;
            }
            expDigits = std::max(expDigits, 1);
            --i;
            afterNumber = true;
            continue;
        } else {
            literal = c;
        }
        if (placeholders) afterNumber = true;
        (afterNumber ? suffix : prefix) += literal;
    }
    if (!placeholders) return prefix + suffix;

    int exponent = 0;
    if (expDigits > 0 && v != 0) {
        const int lead = std::max(intZeros, 1);
        exponent = int(std::floor(std::log10(v))) - (lead - 1);
        v /= std::pow(10.0, exponent);
        // rounding may carry into a new digit
        if (plat::num::formatFixed(v, decAll).indexOf(u'.') > lead ||
            (decAll == 0 && plat::num::formatFixed(v, 0).size() > lead)) {
            v /= 10;
            ++exponent;
        }
    }
    QString text = plat::num::formatFixed(v, decAll);
    QString whole = text.section(u'.', 0, 0);
    QString frac = text.contains(u'.') ? text.section(u'.', 1) : QString();
    while (frac.size() > decZeros && frac.endsWith(u'0'))
        frac.chop(1);
    if (whole == QLatin1String("0")) whole.clear();
    while (whole.size() < intZeros)
        whole.prepend(u'0');
    if (thousands) whole = group(whole);
    QString out = prefix + whole;
    if (!frac.isEmpty()) out += u'.' + frac;
    if (expDigits > 0) {
        out += u'E';
        if (exponent < 0)
            out += u'-';
        else if (expSign)
            out += u'+';
        out += QStringLiteral("%1").arg(std::abs(exponent), expDigits, 10, QLatin1Char('0'));
    }
    return out + suffix;
}

} // namespace

QString FormatFloatText(const QString& format, double value)
{
    if (format.isEmpty()) return plat::num::numberText(value);
    const QStringList parts = sections(format);
    if (value == 0 && parts.size() >= 3 && !parts[2].isEmpty()) return applySection(parts[2], 0);
    if (value < 0) {
        if (parts.size() >= 2 && !parts[1].isEmpty()) return applySection(parts[1], -value);
        const QString t = applySection(parts[0], -value);
        // no sign for a value written as zero
        bool digit = false;
        for (const QChar c : t)
            if (c >= u'1' && c <= u'9') digit = true;
        return digit ? u'-' + t : t;
    }
    return applySection(parts[0], value);
}

} // namespace rpt
