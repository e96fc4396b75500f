#pragma once
// Column sums to the last digit, for checking printed totals.
#include "platform/numbers.h"

#include <QString>
#include <QStringList>
#include <algorithm>

// The exact sum of decimal texts ("1,234.50"; others count 0), added as
// whole numbers in units of their most decimals and written with those
// decimals: what a column adds up to, to the last digit.
inline QString exactDecimalSum(const QStringList& texts)
{
    int decimals = 0;
    for (const QString& t : texts)
        if (plat::num::isNumber(QString(t).remove(QLatin1Char(','))))
            decimals = std::max(decimals, plat::num::decimalCount(t.trimmed()));
    __int128 sum = 0;
    for (QString t : texts) {
        t = t.remove(QLatin1Char(',')).trimmed();
        if (!plat::num::isNumber(t) || t.contains(u'e') || t.contains(u'E')) continue;
        const bool negative = t.startsWith(u'-');
        if (negative || t.startsWith(u'+')) t.remove(0, 1);
        t += QString(decimals - plat::num::decimalCount(t), QLatin1Char('0'));
        __int128 units = 0;
        for (QChar c : t)
            if (c.isDigit()) units = units * 10 + (c.unicode() - u'0');
        sum += negative ? -units : units;
    }
    QString digits;
    for (__int128 m = sum < 0 ? -sum : sum; m > 0; m /= 10)
        digits.prepend(QChar(u'0' + int(m % 10)));
    digits = digits.rightJustified(decimals + 1, QLatin1Char('0'));
    if (decimals > 0) digits.insert(digits.size() - decimals, QLatin1Char('.'));
    return (sum < 0 ? QStringLiteral("-") : QString()) + digits;
}
