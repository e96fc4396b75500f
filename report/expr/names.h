#pragma once
// How the script and expression languages compare and fold names.

#include <QString>

namespace rpt {

// Names compare without regard to case.
inline bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Latin letters upper-cased; every other character as it is.
inline QString upperAscii(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return s;
}

} // namespace rpt
