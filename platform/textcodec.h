#pragma once
// The one conversion between the program's text and code page 936 bytes.

#include <QByteArray>
#include <QString>

namespace plat::codec {

// Text to GBK bytes (GB18030 for characters outside GBK); never fails.
QByteArray toGbk(const QString& text);
// GBK/GB18030 bytes to text; undecodable bytes become U+FFFD.
QString fromGbk(const QByteArray& bytes);
// Length of the text in code page 936 bytes.
int gbkLength(const QString& text);

} // namespace plat::codec
