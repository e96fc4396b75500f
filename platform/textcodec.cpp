#include "textcodec.h"

#include <cerrno>
#include <iconv.h>

namespace plat::codec {

namespace {
QByteArray convert(const char* to, const char* from, const QByteArray& in, bool* ok)
{
    *ok = false;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == size_t(-1)) return {};
    out.resize(out.size() - qsizetype(dstLeft));
    *ok = true;
    return out;
}
} // namespace

QByteArray toGbk(const QString& text)
{
    bool ok = false;
    QByteArray r = convert("GB18030", "UTF-8", text.toUtf8(), &ok);
    return ok ? r : text.toLatin1();
}

QString fromGbk(const QByteArray& bytes)
{
    bool ok = false;
    QByteArray r = convert("UTF-8", "GB18030", bytes, &ok);
    if (ok) return QString::fromUtf8(r);
    // Fall back byte by byte: ASCII stays, the rest becomes U+FFFD.
    QString s;
    for (char c : bytes)
        s += (static_cast<unsigned char>(c) < 0x80) ? QChar(QLatin1Char(c)) : QChar(0xFFFD);
    return s;
}

int gbkLength(const QString& text)
{
    return int(toGbk(text).size());
}

} // namespace plat::codec
