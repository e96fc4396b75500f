#pragma once
// Names and texts from files, the database and other users, as a message,
// question, log line or tool's output shows them inside its own text.

#include <QString>

namespace plat {

// The text on one line, every character that does not show as itself
// written out as VisibleText() does, line breaks too ("\n", "\r\n" as
// "\r\n" written out): a file name or another user's text neither breaks
// the message it is quoted in, nor blanks or turns it around. Written out
// twice it reads the same.
QString VisibleLine(const QString& text);

} // namespace plat
