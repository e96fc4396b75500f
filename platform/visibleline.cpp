/*
 * Writes line breaks out as backslash escapes, then leaves all other characters to VisibleText().
 */
#include "platform/visibleline.h"

#include "platform/errortext.h"

namespace plat {

QString VisibleLine(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return VisibleText(text);
    QString t = text;
    // Each break becomes two characters, so CR LF gives four.
    t.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return VisibleText(t);
}

} // namespace plat
