#pragma once
// Dates as the program stores and shows them: "YYYY-MM-DD", time stamps
// "YYYY-MM-DD HH:MM:SS".

#include <QDate>
#include <QDateTime>
#include <QString>

namespace plat {

// The display format of a date editor.
inline const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// "YYYY-MM-DD" exactly, a real day of ASCII digits: the form every stored
// date takes. An invalid date for any other text ("2024-3-5", "2024-02-30",
// blanks around).
QDate parseDate(const QString& text);
// A date as a user types it: blanks around, month and day of one or two
// digits ("2024-3-5"); an invalid date for any other text.
QDate parseLooseDate(const QString& text);
// A date typed into a text field: as parseLooseDate, or eight digits
// "YYYYMMDD"; an invalid date for any other text.
QDate parseTypedDate(const QString& text);
// "YYYY-MM-DD"; empty for an invalid date.
QString dateText(const QDate& date);

// "YYYY-MM-DD HH:MM:SS" exactly; an invalid time for any other text.
QDateTime parseDateTime(const QString& text);
// "YYYY-MM-DD HH:MM:SS"; empty for an invalid time.
QString dateTimeText(const QDateTime& time);

} // namespace plat
