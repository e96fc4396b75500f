/*
 * Turns text into dates and back, from the strict stored form to the looser typed ones. Each date
 * parser checks the shape by pattern and leaves it to QDate to make an impossible day invalid.
 */
#include "dates.h"

#include <QRegularExpression>

namespace plat {

// The closing \z also refuses a trailing newline, which $ would let through.
QDate parseDate(const QString& text)
{
    // ASCII digits only, nothing around: the form that sorts as text.
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})\\z"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QDate parseLooseDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// Eight digits are tried first: 20240305 has no hyphens, so the loose pattern could not read it,
// while 2024-3-5 falls through to it.
QDate parseTypedDate(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*(\\d{4})(\\d{2})(\\d{2})\\s*$"));
    const auto m = digits.match(text);
    if (m.hasMatch()) return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return parseLooseDate(text);
}

QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime parseDateTime(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString dateTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace plat
