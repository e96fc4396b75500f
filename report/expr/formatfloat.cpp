// Numeric format texts: "0" a digit always written, "#" a digit written when
// significant, "." the decimal point, "," thousands separators, "E+00"
// scientific notation, quoted texts and other characters literally, ";"
// between the sections for positive, negative and zero values.
#include "functions.h"

#include "platform/numbers.h"

#include <cmath>

namespace rpt {

namespace {

// Splits at semicolons outside quotes and keeps the quote characters, which applySection reads
// again. 0.0;"a;b" gives two parts, 0.0 and "a;b". At least one part is returned, even for an
// empty format.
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

// Takes digits only, without sign or point. A comma goes before a digit when the digits left are a
// multiple of three: in "1234567" that is at 6 and 3 left, giving "1,234,567".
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

// The power of ten of the first significant digit of a plain decimal text
// above 0 ("123.4" 2, "0.05" -2).
int magnitude(const QString& plain)
{
    const qsizetype dot = plain.indexOf(u'.');
    const QString whole = dot < 0 ? plain : plain.left(dot);
    qsizetype i = 0;
    while (i < whole.size() && whole[i] == u'0')
        ++i;
    // Leading zeros do not count: "0123" gives 4 - 1 - 1 = 2, the same as "123".
    if (i < whole.size()) return int(whole.size() - i - 1);
    const QString frac = dot < 0 ? QString() : plain.mid(dot + 1);
    qsizetype z = 0;
    while (z < frac.size() && frac[z] == u'0')
        ++z;
    return -int(z) - 1;
}

// A plain decimal text above 0 times 10^k.
QString shiftPoint(const QString& plain, int k)
{
    const qsizetype dot = plain.indexOf(u'.');
    QString digits = plain;
    if (dot >= 0) digits.remove(dot, 1);
    // The number of digits before the new point; it may lie outside the digits on either side.
    qsizetype point = (dot < 0 ? plain.size() : dot) + k;
    if (point <= 0) {
        // "123.4" with k = -3 has its point at 0: one zero is put in front and the point set to 1,
        // giving "0.1234". On the other side, "12" with k = 2 is filled up to "1200".
        digits.prepend(QString(1 - point, u'0'));
        point = 1;
    } else if (point > digits.size()) {
        digits += QString(point - digits.size(), u'0');
    }
    QString out = digits.left(point);
    while (out.size() > 1 && out.startsWith(u'0'))
        out.remove(0, 1);
    return point < digits.size() ? out + u'.' + digits.mid(point) : out;
}

// One section applied to a non-negative value; `exact` its plain decimal
// digits when they are to be shown instead of the double's.
QString applySection(const QString& fmt, double v, QString exact)
{
    auto fixed = [&](int decimals) {
        if (decimals > 36) {
            // Past what a rounding writes: the digits as they are, then zeros.
            QString t = exact.isEmpty() ? plat::num::Decimal(v).text() : exact;
            // With have at 0 the text has no point yet, so one is added before the zeros; "1.5" at
            // 40 decimals gets 39 zeros.
            const int have = plat::num::decimalCount(t);
            if (have <= decimals) return t + (have == 0 ? QStringLiteral(".") : QString()) + QString(decimals - have, u'0');
        }
        return exact.isEmpty() ? plat::num::formatFixed(v, decimals) : plat::num::roundPlain(exact, decimals);
    };
    QString prefix, suffix;
    // The loop only counts places and collects literals; the number is written afterwards.
    // "#,##0.0#" gives intZeros 1, decZeros 1, decAll 2 and thousands, so 1234.5 becomes
    // "1,234.5".
    int intZeros = 0, decZeros = 0, decAll = 0, expDigits = 0;
    bool point = false, thousands = false, placeholders = false, expSign = false;
    bool afterNumber = false;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        QString literal;
        if (c == u'"' || c == u'\'') {
            const qsizetype close = fmt.indexOf(c, i + 1);
            literal = fmt.mid(i + 1, (close < 0 ? fmt.size() : close) - i - 1);
            // An unclosed quote takes the rest of the section as literal text and ends the loop.
            i = close < 0 ? fmt.size() : close;
        } else if ((c == u'0' || c == u'#') && expDigits == 0) {
            placeholders = true;
            if (point) {
                ++decAll;
                // Set to the position, not counted up: a "0" also forces the "#" places before it,
                // so "0.#0" always writes two decimals.
                if (c == u'0') decZeros = decAll;
            } else if (c == u'0') {
                ++intZeros;
            }
            continue;
        } else if (c == u'.' && placeholders && !point) {
            point = true;
            continue;
        } else if (c == u'.' && !placeholders && !point) {
            // A point may open the number: ".00" writes 0.5 as ".50".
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
            // The inner loop stops one past the exponent's zeros; stepping back makes up for the
            // outer loop's increment, which would otherwise skip a character.
            --i;
            afterNumber = true;
            continue;
        } else {
            literal = c;
        }
        if (placeholders) afterNumber = true;
        (afterNumber ? suffix : prefix) += literal;
    }
    // A section without placeholders is pure text, and the value does not appear in it.
    if (!placeholders) return prefix + suffix;

    int exponent = 0;
    if (expDigits > 0 && v != 0) {
        // The mantissa gets as many whole digits as the format has integer zeros, at least one.
        // 12345 in "00.0E+00" has lead 2 and exponent 4 - 1 = 3, so it becomes "12.3E+03".
        const int lead = std::max(intZeros, 1);
        exponent = (exact.isEmpty() ? int(std::floor(std::log10(v))) : magnitude(exact)) - (lead - 1);
        v /= std::pow(10.0, exponent);
        if (!exact.isEmpty()) exact = shiftPoint(exact, -exponent);
        // rounding may carry into a new digit
        if (fixed(decAll).indexOf(u'.') > lead || (decAll == 0 && fixed(0).size() > lead)) {
            // 9.96 in "0.0E+00" rounds to "10.0", whose point lies past lead 1; dividing once more
            // gives "1.0E+01". Without decimals there is no point to find, so the length is
            // compared instead.
            v /= 10;
            if (!exact.isEmpty()) exact = shiftPoint(exact, -1);
            ++exponent;
        }
    }
    QString text = fixed(decAll);
    QString whole = text.section(u'.', 0, 0);
    QString frac = text.contains(u'.') ? text.section(u'.', 1) : QString();
    while (frac.size() > decZeros && frac.endsWith(u'0'))
        frac.chop(1);
    // A lone zero is written only if the format asks for it: 0.5 is ".5" in "#.##" and "0.5" in
    // "0.##".
    if (whole == QLatin1String("0")) whole.clear();
    while (whole.size() < intZeros)
        whole.prepend(u'0');
    // Grouping follows the padding so that filled zeros are grouped too: 12 in "0,000" becomes
    // "0,012".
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

QString FormatFloatText(const QString& format, double value, const QString& exact)
{
    // Digits a double holds show as they always have.
    const bool useExact = !exact.isEmpty() && plat::num::significantDigits(exact) >= 0;
    if (format.isEmpty()) return useExact ? exact : plainNumberText(value);
    const QStringList parts = sections(format);
    const QString absExact = !useExact ? QString() : exact.startsWith(u'-') ? exact.mid(1) : exact;
    // A missing or empty zero section leaves zero to the first section.
    if (value == 0 && parts.size() >= 3 && !parts[2].isEmpty()) return applySection(parts[2], 0, {});
    if (value < 0) {
        // The negative section gets the absolute value and no automatic sign; it has to show the
        // sign itself, as "0.0;(0.0)" does when it writes -1.5 as "(1.5)".
        if (parts.size() >= 2 && !parts[1].isEmpty()) return applySection(parts[1], -value, absExact);
        // Without a negative section the minus goes before the whole text, literals included: -5
        // in "$0" is "-$5".
        const QString t = applySection(parts[0], -value, absExact);
        // no sign for a value written as zero
        bool digit = false;
        // -0.04 in "0.0" comes out as "0.0", which has no digit from 1 to 9 and so gets no minus.
        for (const QChar c : t)
            if (c >= u'1' && c <= u'9') digit = true;
        return digit ? u'-' + t : t;
    }
    return applySection(parts[0], value, absExact);
}

} // namespace rpt
