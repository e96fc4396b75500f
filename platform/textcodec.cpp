#include "textcodec.h"

#include <cerrno>
#include <iconv.h>
#include <algorithm>

namespace plat::codec {

namespace {

// One converter per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) { }
    ~Converter()
    {
        if (valid()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted; with `replace`, a character the target
    // cannot take becomes '?', otherwise the conversion fails.
    QByteArray run(const QByteArray& in, bool replace, bool* ok)
    {
        *ok = false;
        if (!valid()) return {};
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        out.resize(in.size() * 4 + 16);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        char* dst = out.data();
        size_t dstLeft = size_t(out.size());
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
            if (!replace || errno != EILSEQ || dstLeft == 0) return {};
            // Skip one UTF-8 character of the input.
            const auto lead = static_cast<unsigned char>(*src);
            size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            n = std::min(n, srcLeft);
            src += n;
            srcLeft -= n;
            *dst++ = '?';
            --dstLeft;
        }
        out.resize(out.size() - qsizetype(dstLeft));
        *ok = true;
        return out;
    }

private:
    iconv_t m_cd;
};

Converter& toGb18030()
{
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

Converter& fromGb18030()
{
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

} // namespace

QByteArray toGbk(const QString& text)
{
    if (isAscii(text)) return text.toLatin1();
    bool ok = false;
    QByteArray r = toGb18030().run(text.toUtf8(), false, &ok);
    return ok ? r : text.toLatin1();
}

QString fromGbk(const QByteArray& bytes)
{
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(bytes);
    bool ok = false;
    QByteArray r = fromGb18030().run(bytes, false, &ok);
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
