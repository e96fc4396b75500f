#include "textcodec.h"

#include <cerrno>
#include <QStringDecoder>
#include <QStringList>
#include <iconv.h>
#include <algorithm>
#include <vector>

namespace plat::codec {

namespace {

// The length of the sequence at b[i] (of n bytes) that the converter
// refused or found cut: by the code page's own form, a lead byte 81-FE
// with a trail byte (two bytes), or with a digit, a lead and a digit (four);
// a byte that cannot begin or continue that form ends it, and is read
// again as the start of what follows (an ASCII byte stays itself).
qsizetype refusedLength(const unsigned char* b, qsizetype i, qsizetype n)
{
    const auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    const auto digit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
    if (!lead(b[i]) || i + 1 >= n) return 1;
    const unsigned char second = b[i + 1];
    if (digit(second)) {
        if (i + 2 >= n) return 2;
        if (!lead(b[i + 2])) return 1;
        if (i + 3 >= n) return 3;
        return digit(b[i + 3]) ? 4 : 1;
    }
    return second >= 0x80 && second <= 0xFE ? 2 : 1;
}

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
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(out.size() - qsizetype(dstLeft));
        *ok = true;
        return out;
    }

    // Code page 936 bytes to UTF-8: each sequence the converter refuses,
    // or cut at the end, becomes one U+FFFD and the bytes after it are read
    // afresh, so nothing around it is lost.
    QByteArray decode(const QByteArray& in, bool* ok)
    {
        *ok = false;
        if (!valid()) return {};
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        out.resize(in.size() * 3 + 16);
        const auto* begin = reinterpret_cast<const unsigned char*>(in.constData());
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        char* dst = out.data();
        size_t dstLeft = size_t(out.size());
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
            if ((errno != EILSEQ && errno != EINVAL) || dstLeft < 3) return {};
            const qsizetype at = reinterpret_cast<const unsigned char*>(src) - begin;
            const size_t n = size_t(refusedLength(begin, at, in.size()));
            src += n;
            srcLeft -= n;
            *dst++ = char(0xEF);
            *dst++ = char(0xBF);
            *dst++ = char(0xBD);
            dstLeft -= 3;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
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

// The two-byte codes of the basic plane's characters and the characters of
// those codes, as the converters give them, read from them once: a text
// whose characters all have one is converted by looking them up. Any other
// text (a character of four bytes, a byte sequence not among the codes)
// goes through the converter, so that both ways give the same bytes.
struct TwoByteCodes {
    std::vector<quint16> code; // by character; 0: none
    std::vector<char16_t> character; // by code; 0: none
};

TwoByteCodes readTwoByteCodes()
{
    TwoByteCodes t;
    // Every character but the halves of pairs, converted at once; one the
    // converter refuses gives no bytes and keeps going through it.
    QString all;
    all.reserve(0x10000);
    for (char32_t c = 0x80; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) all.append(QChar(char16_t(c)));
    const QByteArray utf8 = all.toUtf8();
    std::vector<qsizetype> starts; // of each character in utf8
    starts.reserve(size_t(all.size()));
    for (qsizetype i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8.at(i)) & 0xC0) != 0x80) starts.push_back(i);
    if (qsizetype(starts.size()) != all.size()) return {};
    std::vector<bool> refused(starts.size(), false);
    const iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray bytes(utf8.size() * 2, Qt::Uninitialized);
    char* src = const_cast<char*>(utf8.constData());
    size_t srcLeft = size_t(utf8.size());
    char* dst = bytes.data();
    size_t dstLeft = size_t(bytes.size());
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
        const auto at = std::lower_bound(starts.begin(), starts.end(), src - utf8.constData());
        if (errno != EILSEQ || at == starts.end() || *at != src - utf8.constData()) {
            iconv_close(cd);
            return {};
        }
        const size_t k = size_t(at - starts.begin());
        refused[k] = true;
        const qsizetype next = k + 1 < starts.size() ? starts[k + 1] : utf8.size();
        srcLeft -= size_t(next - *at);
        src = const_cast<char*>(utf8.constData()) + next;
    }
    iconv_close(cd);
    bytes.truncate(dst - bytes.constData());
    bool ok = false;
    std::vector<quint16> code(0x10000, 0);
    // Each character's bytes: one below 0x80, four when the second is a
    // digit, else two.
    qsizetype at = 0;
    for (qsizetype k = 0; k < all.size(); ++k) {
        const QChar c = all.at(k);
        if (refused[size_t(k)]) continue;
        if (at >= bytes.size()) return {};
        const auto lead = static_cast<unsigned char>(bytes.at(at));
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (at + 1 >= bytes.size()) return {};
        const auto trail = static_cast<unsigned char>(bytes.at(at + 1));
        if (trail >= '0' && trail <= '9') {
            at += 4;
            continue;
        }
        code[c.unicode()] = quint16(lead << 8 | trail);
        at += 2;
    }
    if (at != bytes.size()) return {};
    // The codes read back, each on a line of its own: a code that gives
    // other than one character of the basic plane has none.
    std::vector<quint16> codes;
    for (const quint16 c : code)
        if (c) codes.push_back(c);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    QByteArray lines;
    lines.reserve(qsizetype(codes.size()) * 3);
    for (const quint16 c : codes) {
        lines.append(char(c >> 8));
        lines.append(char(c & 0xFF));
        lines.append('\n');
    }
    Converter from("UTF-8", "GB18030");
    const QString read = QString::fromUtf8(from.run(lines, false, &ok));
    if (!ok) return {};
    const QStringList texts = read.split(QLatin1Char('\n'));
    if (texts.size() != qsizetype(codes.size()) + 1 || !texts.last().isEmpty()) return {};
    t.character.assign(0x10000, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        const QString& text = texts.at(qsizetype(i));
        if (text.size() == 1 && !text.at(0).isSurrogate() && text.at(0).unicode() >= 0x80)
            t.character[codes[i]] = text.at(0).unicode();
    }
    t.code = std::move(code);
    return t;
}

const TwoByteCodes& twoByteCodes()
{
    static const TwoByteCodes codes = readTwoByteCodes();
    return codes;
}

} // namespace

QByteArray toGbk(const QString& text)
{
    if (isAscii(text)) return text.toLatin1();
    if (const TwoByteCodes& t = twoByteCodes(); !t.code.empty()) {
        QByteArray out(text.size() * 2, Qt::Uninitialized);
        char* o = out.data();
        bool whole = true;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c < 0x80) {
                *o++ = char(c);
            } else if (const quint16 code = t.code[c]) {
                *o++ = char(code >> 8);
                *o++ = char(code & 0xFF);
            } else {
                whole = false;
                break;
            }
        }
        if (whole) {
            out.truncate(o - out.constData());
            return out;
        }
    }
    // A character the code page lacks becomes one '?'; the rest is kept.
    bool ok = false;
    QByteArray r = toGb18030().run(text.toUtf8(), true, &ok);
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
    if (const TwoByteCodes& t = twoByteCodes(); !t.character.empty()) {
        QString out(bytes.size(), Qt::Uninitialized);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
        const qsizetype n = bytes.size();
        bool whole = true;
        for (qsizetype i = 0; i < n; ++i) {
            if (b[i] < 0x80) {
                *o++ = b[i];
                continue;
            }
            const char16_t c = i + 1 < n ? t.character[size_t(b[i] << 8 | b[i + 1])] : 0;
            if (!c) {
                whole = false;
                break;
            }
            *o++ = c;
            ++i;
        }
        if (whole) {
            out.truncate(o - reinterpret_cast<const char16_t*>(out.constData()));
            return out;
        }
    }
    bool ok = false;
    QByteArray r = fromGb18030().decode(bytes, &ok);
    // U+FEFF at the start is text too, not a byte order mark to drop.
    if (ok) return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom).decode(r);
    // Without a converter: ASCII stays, the rest becomes U+FFFD.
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
