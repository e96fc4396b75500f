#pragma once
// The one conversion between the program's text and code page 936 bytes.

#include <QByteArray>
#include <QString>

namespace plat::codec {

// Text to GBK bytes (GB18030 for characters outside GBK); never fails: a
// character the code page lacks becomes one '?', the rest is kept.
QByteArray toGbk(const QString& text);
// GBK/GB18030 bytes to text; each sequence that cannot be read (or is cut
// at the end) becomes one U+FFFD, every other character is kept.
QString fromGbk(const QByteArray& bytes);
// Length of the text in code page 936 bytes.
int gbkLength(const QString& text);

} // namespace plat::codec
