// The characters of a PDF's text that its fonts' ToUnicode maps lack.
#include "qelpdftext.h"

#include "platform/visibleline.h"
#include "report/common/qelthreads.h"

#include <QFile>
#include <QHash>
#include <QPaintEngine>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTextItem>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

// ---- The recorder

class QelTextRecordEngine : public QPaintEngine {
public:
    QelTextRecordEngine() : QPaintEngine(QPaintEngine::AllFeatures) { }
    QStringList items;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & QPaintEngine::DirtyPen) m_pen = state.pen().style() != Qt::NoPen;
    }
    // The PDF printer writes no text for an item drawn without a pen.
    void drawTextItem(const QPointF&, const QTextItem& item) override
    {
        if (m_pen && !item.text().isEmpty()) items << item.text();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { }
    void drawLines(const QLineF*, int) override { }
    void drawLines(const QLine*, int) override { }
    void drawRects(const QRectF*, int) override { }
    void drawRects(const QRect*, int) override { }
    void drawEllipse(const QRectF&) override { }
    void drawEllipse(const QRect&) override { }
    void drawPoints(const QPointF*, int) override { }
    void drawPoints(const QPoint*, int) override { }

private:
    bool m_pen = true;
};

QelTextRecorder::QelTextRecorder(QSize size, int dpiX, int dpiY)
    : m_size(size), m_dpiX(dpiX), m_dpiY(dpiY), m_engine(std::make_unique<QelTextRecordEngine>())
{
}

QelTextRecorder::~QelTextRecorder() = default;

QPaintEngine* QelTextRecorder::paintEngine() const
{
    return m_engine.get();
}

const QStringList& QelTextRecorder::Items() const
{
    return m_engine->items;
}

int QelTextRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        return int(m_size.width() * 25.4 / std::max(1, m_dpiX));
    case PdmHeightMM:
        return int(m_size.height() * 25.4 / std::max(1, m_dpiY));
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return m_dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return m_dpiY;
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

// ---- Reading and writing with libqpdf

namespace {

std::function<void(QByteArray&)>& writeFault()
{
    static std::function<void(QByteArray&)> fault;
    return fault;
}

QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QByteArray bytesOf(const std::shared_ptr<Buffer>& buffer)
{
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// The first warning a document gathered, in its words; empty when none.
QString firstWarning(QPDF& pdf)
{
    if (!pdf.anyWarnings()) return {};
    const std::vector<QPDFExc> warnings = pdf.getWarnings();
    return warnings.empty() ? QStringLiteral("?") : fromStd(warnings.front().what());
}

// The one of `files` a fault of libqpdf names (by the name it was opened
// with); `otherwise` when it names none of them.
QString fileNamed(const QStringList& files, const std::string& name, const QString& otherwise)
{
    for (const QString& file : files)
        if (QFile::encodeName(file).toStdString() == name) return file;
    return otherwise;
}

// A document opened strictly: a fault in the file stops it, no repair.
void openStrictly(QPDF& pdf)
{
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
}

// The bytes a reader hands libqpdf at a time, and the blocks a measured
// file is checked in.
constexpr qsizetype kBlock = qsizetype(64) << 10;

// A file's bytes as they were first read: its length and a hash of each
// block of it, keyed by a number drawn for the run so that no other bytes
// can be made to match. `changed` is set when a block read again differs.
struct FileMeasure {
    qint64 size = 0;
    size_t seed = 0;
    std::vector<size_t> blocks;
    bool changed = false;
};

// A file's bytes for libqpdf, read a window at a time: libqpdf seeks
// before nearly every token and reads a few bytes, which through a stdio
// stream costs a call to the system each. The file stays open, readable
// once it has lost its name, as long as libqpdf holds it.
class WindowedFile final : public InputSource {
public:
    explicit WindowedFile(const QByteArray& name) : m_name(name.toStdString())
    {
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw QPDFSystemError(m_name + ": open", errno);
    }
    // The file open as `fd`, read through a handle of its own, a whole
    // block at a time, each block checked against `measure`: bytes other
    // than those measured, or fewer, are never handed on.
    WindowedFile(int fd, const QByteArray& name, FileMeasure* measure) : m_name(name.toStdString()), m_measure(measure)
    {
        m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (m_fd < 0) throw QPDFSystemError(m_name + ": open", errno);
    }
    ~WindowedFile() override { ::close(m_fd); }
    WindowedFile(const WindowedFile&) = delete;
    WindowedFile& operator=(const WindowedFile&) = delete;

    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_at; }
    void rewind() override { m_at = 0; }
    void unreadCh(char) override
    {
        if (m_at > 0) --m_at;
    }
    void seek(qpdf_offset_t offset, int whence) override
    {
        qpdf_offset_t to = offset;
        if (whence == SEEK_CUR) {
            to += m_at;
        } else if (whence == SEEK_END) {
            struct stat st {};
            if (m_measure)
                st.st_size = off_t(m_measure->size);
            else if (::fstat(m_fd, &st) != 0)
                throw QPDFSystemError(m_name + ": seek", errno);
            to += st.st_size;
        }
        if (to < 0) throw QPDFSystemError(m_name + ": seek", EINVAL);
        m_at = to;
    }
    size_t read(char* buffer, size_t length) override
    {
        last_offset = m_at;
        size_t done = 0;
        while (done < length) {
            if (m_at >= m_from && m_at < m_from + qpdf_offset_t(m_have)) {
                const size_t n = std::min(length - done, size_t(m_from + qpdf_offset_t(m_have) - m_at));
                std::memcpy(buffer + done, m_window.data() + (m_at - m_from), n);
                done += n;
                m_at += qpdf_offset_t(n);
                continue;
            }
            if (m_measure) {
                if (!fillBlock()) break;
                continue;
            }
            // A long read goes straight to the caller.
            const bool straight = length - done >= m_window.size();
            const size_t got = readAt(straight ? buffer + done : m_window.data(),
                                      straight ? length - done : m_window.size(), m_at);
            if (got == 0) break;
            if (straight) {
                done += got;
                m_at += qpdf_offset_t(got);
            } else {
                m_from = m_at;
                m_have = got;
            }
        }
        return done;
    }
    // As libqpdf's own file source: the offset of the next end of line,
    // the position after it and every end of line that follows.
    qpdf_offset_t findAndSkipNextEOL() override
    {
        char buf[4096];
        for (;;) {
            const qpdf_offset_t at = m_at;
            const size_t len = read(buf, sizeof buf);
            if (len == 0) return m_at;
            const char* end = buf + len;
            const char* p = std::find_if(static_cast<const char*>(buf), end, [](char c) { return c == '\r' || c == '\n'; });
            if (p == end) continue;
            const qpdf_offset_t result = at + (p - buf);
            m_at = result + 1;
            char c = 0;
            while (read(&c, 1) == 1)
                if (c != '\r' && c != '\n') {
                    unreadCh(c);
                    break;
                }
            return result;
        }
    }

private:
    size_t readAt(char* to, size_t n, qpdf_offset_t at)
    {
        for (;;) {
            const ssize_t got = ::pread(m_fd, to, n, off_t(at));
            if (got >= 0) return size_t(got);
            if (errno != EINTR) throw QPDFSystemError(m_name + ": read", errno);
        }
    }

    // The measured block holding the position read into the window, once
    // it is found as measured; false past the measured length.
    bool fillBlock()
    {
        if (m_at >= m_measure->size) return false;
        const qpdf_offset_t from = m_at - m_at % kBlock;
        const size_t n = size_t(std::min<qint64>(kBlock, m_measure->size - from));
        size_t have = 0;
        while (have < n) {
            const size_t got = readAt(m_window.data() + have, n - have, from + qpdf_offset_t(have));
            if (got == 0) break;
            have += got;
        }
        if (have < n || qHashBits(m_window.data(), n, m_measure->seed) != m_measure->blocks[size_t(from / kBlock)]) {
            m_measure->changed = true;
            throw QPDFSystemError(m_name + ": changed since it was first read", ESTALE);
        }
        m_from = from;
        m_have = n;
        return true;
    }

    std::string m_name;
    int m_fd = -1;
    FileMeasure* m_measure = nullptr;
    qpdf_offset_t m_at = 0;
    std::vector<char> m_window = std::vector<char>(size_t(kBlock));
    qpdf_offset_t m_from = 0; // where the window's bytes start
    size_t m_have = 0;        // how many it holds
};

// A document read from a file through a window of its bytes.
std::shared_ptr<WindowedFile> processFile(QPDF& pdf, const QByteArray& name)
{
    auto file = std::make_shared<WindowedFile>(name);
    pdf.processInputSource(file);
    return file;
}

// The text blocks of a page as the printer writes them: each BT ... ET
// with its font's resource name and the glyphs (CIDs of two bytes) shown;
// a block that changes font after showing glyphs is parted there.
struct TextBlock {
    std::string font;
    QList<int> glyphs;
};

// The text blocks content's operators make: BT begins one, ET ends it, a
// Tf of a name and a size changes the font (parting a block that showed
// glyphs there), and the operators showing text inside a block show the
// strings of their operands.
class TextBlockBuilder {
public:
    // An operator with `operands` operands, the first of them the name
    // `firstName` (empty when it is no name); `showStrings` shows theirs.
    template <class F> void apply(std::string_view op, size_t operands, std::string_view firstName, F&& showStrings)
    {
        if (op == "BT") {
            m_inText = true;
            m_block = TextBlock();
        } else if (op == "ET") {
            close();
            m_inText = false;
        } else if (op == "Tf") {
            if (operands == 2 && !firstName.empty()) {
                if (!m_block.glyphs.isEmpty()) close();
                m_font = firstName;
            }
        } else if (m_inText && (op == "Tj" || op == "TJ" || op == "'" || op == "\"")) {
            showStrings();
        }
    }
    // A string's bytes, two to a glyph; a last odd byte shows none.
    void shown(std::string_view bytes)
    {
        if (m_block.glyphs.isEmpty()) m_block.font = m_font;
        for (size_t k = 0; k + 1 < bytes.size(); k += 2)
            m_block.glyphs << (uchar(bytes[k]) << 8 | uchar(bytes[k + 1]));
    }
    QList<TextBlock> take() { return std::move(m_blocks); }

private:
    void close()
    {
        if (!m_block.glyphs.isEmpty()) m_blocks << m_block;
        m_block = TextBlock();
    }
    QList<TextBlock> m_blocks;
    TextBlock m_block;
    std::string m_font;
    bool m_inText = false;
};

// The text blocks of content as libqpdf's parser reads it.
class BlockReader : public QPDFObjectHandle::ParserCallbacks {
public:
    QList<TextBlock> take() { return m_blocks.take(); }

    void handleObject(QPDFObjectHandle obj) override
    {
        if (!obj.isOperator()) {
            m_operands.push_back(obj);
            return;
        }
        const std::string name = !m_operands.empty() && m_operands[0].isName() ? m_operands[0].getName() : std::string();
        m_blocks.apply(obj.getOperatorValue(), m_operands.size(), name, [this] {
            for (QPDFObjectHandle& o : m_operands) {
                if (o.isString()) m_blocks.shown(o.getStringValue());
                else if (o.isArray())
                    for (QPDFObjectHandle item : o.aitems())
                        if (item.isString()) m_blocks.shown(item.getStringValue());
            }
        });
        m_operands.clear();
    }
    void handleEOF() override { }

private:
    std::vector<QPDFObjectHandle> m_operands;
    TextBlockBuilder m_blocks;
};

// What a byte is to PDF's syntax, looked up: the scan below reads every
// byte of every page's content. A vertical tab is white space to libqpdf
// though not to PDF: content holding one is left to libqpdf.
enum : unsigned char { kWhite = 1, kDelimiter = 2, kHexDigit = 4, kUnread = 8 };

constexpr std::array<unsigned char, 256> kByteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (const char c : std::string_view("\0\t\n\f\r ", 6))
        kinds[uchar(c)] |= kWhite;
    for (const char c : std::string_view("()<>[]{}/%"))
        kinds[uchar(c)] |= kDelimiter;
    for (const char c : std::string_view("0123456789abcdefABCDEF"))
        kinds[uchar(c)] |= kHexDigit;
    kinds[uchar('\v')] |= kUnread;
    return kinds;
}();

// A token of content as Qt's writer puts it in a page.
struct PlainToken {
    enum Kind { Name, Number, Word, HexString, LiteralString, OpenArray, CloseArray, OpenDictionary, CloseDictionary };
    Kind kind;
    // A name with its slash, a number or a word as written; a string's
    // bytes as written, between its brackets.
    std::string_view text;
};

// Calls `token` with each token of content made only of what Qt's writer
// puts in a page: operators, numbers, plain names, hex strings, plain
// literal strings, arrays, and dictionaries of names with a name, number
// or string each. Returns false, having read part of it, for content that
// holds anything else (a comment, an escape, an inline image, a stray
// delimiter, an unclosed array): libqpdf reads that. Reading only this
// takes a small part of libqpdf's time over pages of many texts.
template <class F> bool plainTokens(const Buffer& content, F&& token)
{
    const char* p = reinterpret_cast<const char*>(content.getBuffer());
    const char* const end = p + content.getSize();
    const auto regular = [](char c) { return !(kByteKinds[uchar(c)] & (kWhite | kDelimiter | kUnread)); };
    int arrays = 0;
    // In a dictionary: 0 before a key, 1 before its value, -1 outside.
    int entry = -1;
    const auto value = [&] {
        if (entry == 0) return false;
        if (entry == 1) entry = 0;
        return true;
    };
    while (p < end) {
        const char c = *p;
        if (kByteKinds[uchar(c)] & kWhite) {
            ++p;
            continue;
        }
        if (c == '/') {
            const char* q = p + 1;
            while (q < end && regular(*q)) {
                if (*q == '#') return false;
                ++q;
            }
            if (entry == 0)
                entry = 1;
            else if (entry == 1)
                entry = 0;
            token(PlainToken{PlainToken::Name, std::string_view(p, size_t(q - p))});
            p = q;
            continue;
        }
        if (regular(c)) {
            const char* q = p;
            while (q < end && regular(*q))
                ++q;
            const std::string_view word(p, size_t(q - p));
            p = q;
            size_t digits = 0, dots = 0, k = word[0] == '+' || word[0] == '-' ? 1 : 0;
            for (; k < word.size(); ++k) {
                if (word[k] >= '0' && word[k] <= '9') ++digits;
                else if (word[k] == '.') ++dots;
                else break;
            }
            if (k == word.size() && digits > 0 && dots <= 1 && digits <= 15) {
                if (!value()) return false;
                token(PlainToken{PlainToken::Number, word});
                continue;
            }
            // Anything else that starts as a number does not read plainly.
            if (k > 0 || word == "BI" || word == "ID" || word == "EI" || entry >= 0) return false;
            token(PlainToken{PlainToken::Word, word});
            continue;
        }
        if (c == '(') {
            const char* q = p + 1;
            while (q < end && *q != ')') {
                // libqpdf reads a line end in a string as '\n'.
                if (*q == '(' || *q == '\\' || *q == '\r') return false;
                ++q;
            }
            if (q == end || !value()) return false;
            token(PlainToken{PlainToken::LiteralString, std::string_view(p + 1, size_t(q - p - 1))});
            p = q + 1;
        } else if (c == '<' && p + 1 < end && p[1] == '<') {
            if (entry >= 0 || arrays > 0) return false;
            entry = 0;
            token(PlainToken{PlainToken::OpenDictionary, {}});
            p += 2;
        } else if (c == '>' && p + 1 < end && p[1] == '>') {
            if (entry != 0) return false;
            entry = -1;
            token(PlainToken{PlainToken::CloseDictionary, {}});
            p += 2;
        } else if (c == '<') {
            const char* q = p + 1;
            while (q < end && *q != '>') {
                if (!(kByteKinds[uchar(*q)] & (kHexDigit | kWhite))) return false;
                ++q;
            }
            if (q == end || !value()) return false;
            token(PlainToken{PlainToken::HexString, std::string_view(p + 1, size_t(q - p - 1))});
            p = q + 1;
        } else if (c == '[' && entry < 0) {
            ++arrays;
            token(PlainToken{PlainToken::OpenArray, {}});
            ++p;
        } else if (c == ']' && arrays > 0) {
            --arrays;
            token(PlainToken{PlainToken::CloseArray, {}});
            ++p;
        } else {
            return false; // a comment, a brace, or a stray ')', '>' or ']'
        }
    }
    return arrays == 0 && entry < 0;
}

// The text blocks of content of plain tokens, as BlockReader finds them;
// false for any other content.
bool blocksPlainly(const Buffer& content, QList<TextBlock>& blocks)
{
    // A string shown: its bytes as written, or a hex string's digits.
    struct Piece {
        std::string_view text;
        bool hex;
    };
    // The operands before an operator: how many, the first one's name,
    // and the strings of those that are strings and directly in those
    // that are arrays.
    size_t operands = 0;
    std::string_view firstName;
    std::vector<Piece> pieces;
    TextBlockBuilder builder;
    std::string bytes;
    int depth = 0;        // of arrays and dictionaries
    bool inArray = false; // the operand open at depth 1 is an array
    const auto showPieces = [&] {
        for (const Piece& piece : pieces) {
            if (!piece.hex) {
                builder.shown(piece.text);
                continue;
            }
            bytes.clear();
            int high = -1;
            for (const char c : piece.text) {
                if (!(kByteKinds[uchar(c)] & kHexDigit)) continue;
                const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
                if (high < 0) {
                    high = v;
                } else {
                    bytes += char(high << 4 | v);
                    high = -1;
                }
            }
            if (high >= 0) bytes += char(high << 4); // a last odd digit is followed by 0
            builder.shown(bytes);
        }
    };
    const bool plain = plainTokens(content, [&](const PlainToken& t) {
        const bool string = t.kind == PlainToken::HexString || t.kind == PlainToken::LiteralString;
        if (depth > 0) {
            if (string && depth == 1 && inArray) pieces.push_back({t.text, t.kind == PlainToken::HexString});
            if (t.kind == PlainToken::OpenArray || t.kind == PlainToken::OpenDictionary) ++depth;
            if (t.kind == PlainToken::CloseArray || t.kind == PlainToken::CloseDictionary) --depth;
            return;
        }
        if (t.kind == PlainToken::Word && t.text != "true" && t.text != "false" && t.text != "null") {
            builder.apply(t.text, operands, firstName, showPieces);
            operands = 0;
            firstName = {};
            pieces.clear();
            return;
        }
        if (operands++ == 0 && t.kind == PlainToken::Name) firstName = t.text;
        if (string) pieces.push_back({t.text, t.kind == PlainToken::HexString});
        if (t.kind == PlainToken::OpenArray || t.kind == PlainToken::OpenDictionary) {
            depth = 1;
            inArray = t.kind == PlainToken::OpenArray;
        }
    });
    if (!plain) return false;
    blocks = builder.take();
    return true;
}

// A font's ToUnicode map as Qt writes it: bfrange and bfchar entries of
// one target each. The characters of its glyphs.
QHash<int, QString> toUnicodeEntries(const QByteArray& cmap)
{
    QHash<int, QString> map;
    auto text = [](const QString& hex) {
        QString s;
        for (qsizetype k = 0; k + 3 < hex.size(); k += 4)
            s += QChar(char16_t(hex.mid(k, 4).toUInt(nullptr, 16)));
        return s;
    };
    const QString s = QString::fromLatin1(cmap);
    static const QRegularExpression range(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(\\[[^\\]]*\\]|<[0-9A-Fa-f]*>)"));
    static const QRegularExpression single(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]*)>"));
    static const QRegularExpression hexes(QStringLiteral("<([0-9A-Fa-f]*)>"));
    qsizetype from = 0;
    for (;;) {
        const qsizetype r = s.indexOf(QLatin1String("beginbfrange"), from);
        const qsizetype c = s.indexOf(QLatin1String("beginbfchar"), from);
        if (r < 0 && c < 0) break;
        const bool isRange = r >= 0 && (c < 0 || r < c);
        const qsizetype start = isRange ? r : c;
        const qsizetype end = s.indexOf(isRange ? QLatin1String("endbfrange") : QLatin1String("endbfchar"), start);
        if (end < 0) break;
        const QString body = s.mid(start, end - start);
        if (isRange) {
            for (auto it = range.globalMatch(body); it.hasNext();) {
                const auto m = it.next();
                const int lo = m.captured(1).toInt(nullptr, 16), hi = m.captured(2).toInt(nullptr, 16);
                const QString target = m.captured(3);
                if (target.startsWith(u'[')) {
                    int g = lo;
                    for (auto h = hexes.globalMatch(target); h.hasNext() && g <= hi; ++g)
                        map.insert(g, text(h.next().captured(1)));
                } else {
                    const QString first = text(target.mid(1, target.size() - 2));
                    for (int g = lo; g <= hi && g - lo < 65536 && !first.isEmpty(); ++g) {
                        QString t = first;
                        t[t.size() - 1] = QChar(char16_t(first.back().unicode() + (g - lo)));
                        map.insert(g, t);
                    }
                }
            }
        } else {
            for (auto it = single.globalMatch(body); it.hasNext();) {
                const auto m = it.next();
                map.insert(m.captured(1).toInt(nullptr, 16), text(m.captured(2)));
            }
        }
        from = end;
    }
    return map;
}

QByteArray utf16Hex(char32_t c)
{
    const QString s = QString::fromUcs4(&c, 1);
    QByteArray out;
    for (const QChar q : s)
        out += QByteArray::number(q.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

bool isSpace(const QString& s)
{
    return s.isEmpty() || s.trimmed().isEmpty();
}

// What is known of a font's ToUnicode map across the windows of its file.
struct Font {
    bool hasMap = false; // the font has a ToUnicode stream
    bool whole = false;  // it maps every glyph its CIDSet says it holds
    QPDFObjGen toUnicode;
    QByteArray text; // the map as read
    QHash<int, QString> mapped;
    QHash<int, char32_t> added;
    QSet<int> conflicting;
};

// Whether a Type0 font maps every glyph its descendant's CIDSet says it
// holds; false also when that cannot be told.
bool mapsItsGlyphs(QPDFObjectHandle type0, const Font& font)
{
    QPDFObjectHandle descendants = type0.getKey("/DescendantFonts");
    if (!descendants.isArray() || descendants.getArrayNItems() != 1) return false;
    QPDFObjectHandle descriptor = descendants.getArrayItem(0).getKey("/FontDescriptor");
    QPDFObjectHandle set = descriptor.isDictionary() ? descriptor.getKey("/CIDSet") : QPDFObjectHandle::newNull();
    if (!set.isStream()) return false;
    const QByteArray bits = bytesOf(set.getStreamData());
    for (qsizetype i = 0; i < bits.size(); ++i)
        for (int b = 0; b < 8; ++b)
            if ((uchar(bits.at(i)) & (0x80 >> b)) && i * 8 + b != 0 && !font.mapped.contains(int(i * 8 + b)))
                return false;
    return true;
}

// The fonts of a page's resources by their names.
std::map<std::string, QPDFObjectHandle> fontsOfPage(QPDFPageObjectHelper& page)
{
    std::map<std::string, QPDFObjectHandle> fonts;
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    QPDFObjectHandle dict = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull();
    if (dict.isDictionary())
        for (auto& [name, font] : dict.ditems())
            fonts.emplace(name, font);
    return fonts;
}

// The fonts of one file, by object, as its windows meet them.
using FileFonts = std::map<QPDFObjGen, Font>;

// Notes in the fonts the characters page `k` of the joined file shows
// where their maps lack them, from the items it was painted with. Only a
// page showing glyphs its fonts do not map is painted again, and a page
// whose text blocks do not match its items one to one maps nothing.
void completePageText(QPDFPageObjectHelper& page, int k, FileFonts& fonts,
                      const std::function<QStringList(int page)>& itemsOfPage)
{
    const auto fontOf = [&](QPDFObjectHandle handle) -> Font* {
        if (!handle.isIndirect() || !handle.isDictionary()) return nullptr;
        auto [it, added] = fonts.try_emplace(handle.getObjGen());
        Font& font = it->second;
        if (added) {
            QPDFObjectHandle tu = handle.getKey("/ToUnicode");
            if (tu.isStream()) {
                font.hasMap = true;
                font.toUnicode = tu.getObjGen();
                font.text = bytesOf(tu.getStreamData());
                font.mapped = toUnicodeEntries(font.text);
                font.whole = mapsItsGlyphs(handle, font);
            }
        }
        return font.hasMap ? &font : nullptr;
    };
    const std::map<std::string, QPDFObjectHandle> names = fontsOfPage(page);
    // A page whose fonts map every glyph they hold needs nothing more.
    bool lacking = false;
    for (const auto& [name, handle] : names)
        if (const Font* font = fontOf(handle); font && !font->whole) lacking = true;
    if (!lacking) return;
    QList<TextBlock> blocks;
    {
        Pl_Buffer content("page content");
        page.pipeContents(&content);
        if (!blocksPlainly(*content.getBufferSharedPointer(), blocks)) {
            BlockReader reader;
            page.parseContents(&reader);
            blocks = reader.take();
        }
    }
    const auto fontNamed = [&](const std::string& name) -> Font* {
        const auto it = names.find(name);
        return it == names.end() ? nullptr : fontOf(it->second);
    };
    bool lacks = false;
    for (const TextBlock& b : blocks)
        if (const Font* font = fontNamed(b.font))
            for (const int g : b.glyphs)
                if (g != 0 && !font->mapped.contains(g)) lacks = true;
    if (!lacks) return;
    const QStringList items = itemsOfPage(k);
    if (items.size() != blocks.size()) return;
    // The blocks are these items when every glyph the fonts map is the
    // item's character there; else the page maps nothing.
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const Font* font = fontNamed(blocks[b].font);
        const QList<uint> chars = items.at(b).toUcs4();
        const QList<int>& glyphs = blocks[b].glyphs;
        if (!font) continue;
        if (chars.size() != glyphs.size()) {
            // Shaped text (ligatures) maps nothing, but must not hide a
            // glyph left without a character.
            for (const int g : glyphs)
                if (g != 0 && !font->mapped.contains(g)) return;
            continue;
        }
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QString c = QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1);
            const auto known = font->mapped.constFind(glyphs[i]);
            if (known != font->mapped.constEnd() && !isSpace(*known) && !isSpace(c) && *known != c) return;
        }
    }
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        Font* font = fontNamed(blocks[b].font);
        const QList<uint> chars = items.at(b).toUcs4();
        const QList<int>& glyphs = blocks[b].glyphs;
        if (!font || chars.size() != glyphs.size()) continue;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const int g = glyphs[i];
            if (g == 0 || font->mapped.contains(g)) continue;
            const auto had = font->added.constFind(g);
            if (had != font->added.constEnd() && *had != char32_t(chars[i])) font->conflicting << g;
            font->added.insert(g, char32_t(chars[i]));
        }
    }
}

// The fonts' ToUnicode maps written anew with the characters added, by
// the map's object; none for a map that gained none.
std::map<QPDFObjGen, QByteArray> completedMaps(const FileFonts& fonts)
{
    std::map<QPDFObjGen, QByteArray> maps;
    std::set<QPDFObjGen> written;
    for (const auto& [id, font] : fonts) {
        if (!font.hasMap || !written.insert(font.toUnicode).second) continue;
        QList<int> glyphs;
        for (auto it = font.added.constBegin(); it != font.added.constEnd(); ++it)
            if (!font.conflicting.contains(it.key())) glyphs << it.key();
        if (glyphs.isEmpty()) continue;
        std::sort(glyphs.begin(), glyphs.end());
        QByteArray chars;
        for (qsizetype from = 0; from < glyphs.size(); from += 100) {
            const qsizetype count = std::min<qsizetype>(100, glyphs.size() - from);
            chars += QByteArray::number(count) + " beginbfchar\n";
            for (qsizetype i = from; i < from + count; ++i)
                chars += '<' + QByteArray::number(glyphs[i], 16).rightJustified(4, '0').toUpper() + "> <" +
                         utf16Hex(font.added.value(glyphs[i])) + ">\n";
            chars += "endbfchar\n";
        }
        QByteArray text = font.text;
        const qsizetype end = text.lastIndexOf("endcmap");
        if (end < 0) continue;
        text.insert(end, chars);
        maps.emplace(font.toUnicode, text);
    }
    return maps;
}

// Whether files' times are taken as telling nothing of a change.
bool& joinIgnoresTimes()
{
    static bool ignore = false;
    return ignore;
}

// A file to be joined: held open from the first reading, so that it is
// read from as it was however its name changes, and measured then, so
// that it is read again only as it was.
struct JoinFile {
    QString name;
    int fd = -1;
    struct stat seen {}; // its state when last found unchanged
    FileMeasure measure;
    int kids = 0;                 // of its page tree's root
    int windows = 1;              // readers it is read by, one after another
    std::vector<int> windowPages; // pages each window read first
    std::vector<QPDFObjGen> listed; // the objects its table lists
    std::set<QPDFObjGen> pages;     // while it is read first
    FileFonts fonts;
    std::map<QPDFObjGen, QByteArray> maps; // ToUnicode maps written anew
    JoinFile() = default;
    JoinFile(const JoinFile&) = delete;
    JoinFile& operator=(const JoinFile&) = delete;
    ~JoinFile()
    {
        if (fd >= 0) ::close(fd);
    }
    // Takes the file's state and the hash of each block of it, read from
    // the start: 0, or the cause it could not be read.
    int measureBytes(size_t seed)
    {
        if (::fstat(fd, &seen) != 0) return errno;
        measure.size = qint64(seen.st_size);
        measure.seed = seed;
        return hashBlocks(measure.blocks);
    }
    // Whether the file is still as measured: the same file, of the same
    // length and time of writing, and of the same time of change but when
    // a name was lost or given meanwhile (it was removed, or another file
    // renamed over its name) and its bytes, read again whole, are those
    // measured. What libqpdf reads of it is checked as read.
    bool unchanged()
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        struct stat now {};
        if (measure.changed || ::fstat(fd, &now) != 0) return false;
        if (joinIgnoresTimes()) {
            now.st_mtim = seen.st_mtim;
            now.st_ctim = seen.st_ctim;
        }
        if (now.st_dev != seen.st_dev || now.st_ino != seen.st_ino || now.st_size != seen.st_size ||
            !same(now.st_mtim, seen.st_mtim))
            return false;
        if (!same(now.st_ctim, seen.st_ctim)) {
            std::vector<size_t> blocks;
            if (now.st_nlink == seen.st_nlink || hashBlocks(blocks) != 0 || blocks != measure.blocks) return false;
        }
        seen = now;
        return true;
    }

private:
    // The hash of each block of the measured length, read from the start:
    // 0, or the cause it could not be read. A file that ends before that
    // length is marked changed.
    int hashBlocks(std::vector<size_t>& blocks)
    {
        blocks.reserve(size_t((measure.size + kBlock - 1) / kBlock));
        std::vector<char> block(static_cast<size_t>(kBlock));
        for (qint64 at = 0; at < measure.size; at += kBlock) {
            const size_t n = size_t(std::min<qint64>(kBlock, measure.size - at));
            size_t have = 0;
            while (have < n) {
                const ssize_t got = ::pread(fd, block.data() + have, n - have, off_t(at + qint64(have)));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return errno;
                if (got == 0) break;
                have += size_t(got);
            }
            if (have < n) {
                measure.changed = true;
                return 0;
            }
            blocks.push_back(qHashBits(block.data(), n, measure.seed));
        }
        return 0;
    }
};

// Root kids a reader of a file to be joined reads at most: libqpdf keeps
// each object it has read until its reader goes, some kilobytes a page.
constexpr int kJoinWindow = 4000;

int& joinWindow()
{
    static int kids = kJoinWindow;
    return kids;
}

// A reader of one window of a file to be joined: the pages under the
// root's kids `from` to `to - 1`, in order.
struct JoinWindow {
    QPDF pdf;
    std::vector<QPDFObjectHandle> pages;
    std::set<QPDFObjGen> nodes; // of the page tree read
};

// Reads the pages under a node of the page tree into the window; false
// for a tree that is none.
bool pagesUnder(QPDFObjectHandle node, JoinWindow& w, int depth)
{
    if (!node.isDictionary() || depth > 64) return false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) {
        w.pages.push_back(node);
        return node.isIndirect();
    }
    if (!node.isIndirect() || !w.nodes.insert(node.getObjGen()).second) return false;
    for (int k = 0; k < kids.getArrayNItems(); ++k)
        if (!pagesUnder(kids.getArrayItem(k), w, depth + 1)) return false;
    return true;
}

// With no windows, the reader reads the catalog and its page tree's root
// only.
std::unique_ptr<JoinWindow> openWindow(JoinFile& file, int window, int windows)
{
    auto w = std::make_unique<JoinWindow>();
    openStrictly(w->pdf);
    w->pdf.processInputSource(std::make_shared<WindowedFile>(file.fd, QFile::encodeName(file.name), &file.measure));
    if (w->pdf.isEncrypted()) return w;
    // The pages are found from the catalog, as a reader of the file finds
    // them.
    QPDFObjectHandle root = w->pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = root.isDictionary() ? root.getKey("/Kids") : QPDFObjectHandle::newNull();
    if (!root.isIndirect() || !kids.isArray()) throw std::runtime_error("no page tree");
    w->nodes.insert(root.getObjGen());
    if (windows == 0) return w;
    const int count = kids.getArrayNItems();
    const int from = int(qint64(count) * window / windows), to = int(qint64(count) * (window + 1) / windows);
    for (int k = from; k < to; ++k)
        if (!pagesUnder(kids.getArrayItem(k), *w, 1)) throw std::runtime_error("a page tree node that is none");
    return w;
}

std::size_t hashOf(QPDFObjGen og)
{
    return std::hash<long long>()((long long)og.getObj() << 20 ^ og.getGen());
}
struct ObjGenHash {
    std::size_t operator()(QPDFObjGen og) const { return hashOf(og); }
};

// The joined file written object by object as the files' windows are
// read, each object numbered anew in the order first met, handed to the
// caller's writer in pieces of a megabyte at most, a window's objects
// going out before the next window is read.
class JoinWriter {
public:
    explicit JoinWriter(const std::function<void(const QByteArray&)>& out) : m_out(out) { }
    // What the caller's code raised, passed through as it is.
    bool raisedByCaller = false;

    void put(std::string_view s)
    {
        m_piece.append(s.data(), qsizetype(s.size()));
        m_at += qint64(s.size());
        if (m_piece.size() >= (1 << 20)) flush();
    }
    void flush()
    {
        if (m_piece.isEmpty()) return;
        if (writeFault()) writeFault()(m_piece);
        raisedByCaller = true;
        m_out(m_piece);
        raisedByCaller = false;
        m_piece.clear();
    }
    // A new number for an object written apart from any file.
    int reserve()
    {
        m_offsets.push_back(-1);
        return int(m_offsets.size());
    }
    // A new file: its objects are numbered anew.
    void beginFile(const std::map<QPDFObjGen, QByteArray>* maps)
    {
        m_numbers.clear();
        m_maps = maps;
    }
    // The page tree's nodes of the file stand for the joined file's one.
    void treeNodes(const std::set<QPDFObjGen>& nodes, int root)
    {
        for (const QPDFObjGen og : nodes)
            m_numbers[og] = Entry{root, true};
    }
    // The object written with its numbered anew; `replace` sets keys of a
    // dictionary written in place of its own. Then every object it refers
    // to, but pages (written in their own place) and the page tree.
    int copy(QPDFObjectHandle top, const std::map<std::string, std::string>& replace = {})
    {
        const int number = numberOf(top.getObjGen());
        std::vector<QPDFObjectHandle> todo{top};
        bool first = true;
        while (!todo.empty()) {
            QPDFObjectHandle h = todo.back();
            todo.pop_back();
            Entry& e = m_numbers[h.getObjGen()];
            if (e.written || (!first && h.isDictionaryOfType("/Page"))) continue;
            e.written = true;
            writeObject(h, e.number, first ? replace : std::map<std::string, std::string>(), todo);
            first = false;
        }
        return number;
    }
    void page(int number) { m_pages.push_back(number); }
    int numberOf(QPDFObjGen og)
    {
        auto [it, added] = m_numbers.try_emplace(og);
        if (added) it->second.number = reserve();
        return it->second.number;
    }
    // Writes an object of its own, numbered by reserve().
    void writeRaw(int number, std::string_view body)
    {
        m_offsets[size_t(number - 1)] = m_at;
        put(std::to_string(number) + " 0 obj\n");
        put(body);
        put("\nendobj\n");
    }
    const std::vector<int>& pages() const { return m_pages; }
    // The table and the trailer; numbers met but never written (an object
    // a file refers to and lacks) are written as null.
    void finish(int catalog, const std::string& info, const std::string& id)
    {
        for (size_t n = 0; n < m_offsets.size(); ++n)
            if (m_offsets[n] < 0) writeRaw(int(n + 1), "null");
        const qint64 xref = m_at;
        put("xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n");
        char entry[32];
        for (const qint64 at : m_offsets) {
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", (long long)at);
            put(entry);
        }
        std::string trailer = "trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) + " /Root " +
                              std::to_string(catalog) + " 0 R";
        if (!info.empty()) trailer += " /Info " + info;
        if (!id.empty()) trailer += " /ID " + id;
        put(trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        flush();
    }
    // A direct value as written, its references numbered anew and the
    // objects they refer to added to `todo`.
    void value(QPDFObjectHandle v, std::string& s, std::vector<QPDFObjectHandle>& todo)
    {
        if (v.isIndirect()) {
            s += std::to_string(numberOf(v.getObjGen())) + " 0 R";
            todo.push_back(v);
            return;
        }
        if (v.isArray()) {
            s += '[';
            for (QPDFObjectHandle item : v.aitems()) {
                s += ' ';
                value(item, s, todo);
            }
            s += " ]";
        } else if (v.isDictionary()) {
            dictionary(v, {}, {}, s, todo);
        } else {
            s += v.unparse();
        }
    }

private:
    struct Entry {
        int number = 0;
        bool written = false;
    };
    void dictionary(QPDFObjectHandle d, const std::map<std::string, std::string>& replace,
                    const std::set<std::string>& leave, std::string& s, std::vector<QPDFObjectHandle>& todo)
    {
        s += "<<";
        for (auto& [key, v] : d.ditems()) {
            if (leave.count(key) || replace.count(key) || v.isNull()) continue;
            s += ' ' + QPDFObjectHandle::newName(key).unparse() + ' ';
            value(v, s, todo);
        }
        for (const auto& [key, text] : replace)
            s += ' ' + QPDFObjectHandle::newName(key).unparse() + ' ' + text;
        s += " >>";
    }
    void writeObject(QPDFObjectHandle h, int number, const std::map<std::string, std::string>& replace,
                     std::vector<QPDFObjectHandle>& todo)
    {
        std::string s;
        if (!h.isStream()) {
            if (h.isDictionary())
                dictionary(h, replace, {}, s, todo);
            else
                value(h.isIndirect() ? h.shallowCopy() : h, s, todo);
            writeRaw(number, s);
            return;
        }
        // A stream goes out as it was read; only a map written anew is new.
        std::shared_ptr<Buffer> raw;
        const QByteArray* made = nullptr;
        if (m_maps)
            if (const auto it = m_maps->find(h.getObjGen()); it != m_maps->end()) made = &it->second;
        std::map<std::string, std::string> length = replace;
        std::set<std::string> leave{"/Length"};
        if (made) {
            leave.insert({"/Filter", "/DecodeParms", "/DL"});
            length["/Length"] = std::to_string(made->size());
        } else {
            raw = h.getRawStreamData();
            length["/Length"] = std::to_string(raw->getSize());
        }
        dictionary(h.getDict(), length, leave, s, todo);
        m_offsets[size_t(number - 1)] = m_at;
        put(std::to_string(number) + " 0 obj\n");
        put(s);
        put("\nstream\n");
        if (made)
            put(std::string_view(made->constData(), size_t(made->size())));
        else
            put(std::string_view(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()));
        put("\nendstream\nendobj\n");
    }

    const std::function<void(const QByteArray&)>& m_out;
    QByteArray m_piece;
    qint64 m_at = 0;
    std::vector<qint64> m_offsets; // of object n + 1; -1 before it is written
    std::unordered_map<QPDFObjGen, Entry, ObjGenHash> m_numbers; // the file's objects
    const std::map<QPDFObjGen, QByteArray>* m_maps = nullptr;
    std::vector<int> m_pages;
};

} // namespace

bool QelJoinPdfFiles(const QStringList& files, const std::function<QStringList(int page)>& itemsOfPage,
                     const std::function<void()>& beforeWriting, const std::function<void(const QByteArray&)>& write,
                     QString* error, bool* wrote, const QStringList& shownNames)
{
    if (wrote) *wrote = false;
    auto fail = [error, &files, &shownNames](const QString& why) {
        if (!error) return false;
        *error = why;
        // A file opened by a name of its handle is named as the user knows it.
        for (qsizetype i = 0; i < std::min(files.size(), shownNames.size()); ++i)
            error->replace(QLatin1Char('"') + files.at(i) + QLatin1Char('"'),
                           QLatin1Char('"') + shownNames.at(i) + QLatin1Char('"'));
        // One line, whatever the names hold.
        *error = plat::VisibleLine(*error);
        return false;
    };
    if (files.isEmpty()) return fail(QStringLiteral("没有要合并的PDF文件"));
    const auto changed = [&](const JoinFile& file) {
        return fail(QStringLiteral("不能读取PDF文件\"%1\"：文件在合并时被改动了").arg(file.name));
    };
    // The first warning a reader gathered refuses the files, naming the one
    // it was read from.
    const auto warned = [&](QPDF& pdf, const QString& otherwise) {
        const std::vector<QPDFExc> warnings = pdf.getWarnings();
        if (warnings.empty()) return fail(QStringLiteral("不能读取PDF文件\"%1\"：?").arg(otherwise));
        return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2")
                        .arg(fileNamed(files, warnings.front().getFilename(), otherwise),
                             fromStd(warnings.front().what())));
    };
    // Each file is read a window of its pages at a time, by a reader of
    // its own that goes before the next: what libqpdf holds of a file's
    // objects stays within a window's. Every file is read whole first,
    // every object its table lists and every page, and the text made
    // whole; then the joined file is written as the windows are read
    // again, from the files as they were opened: a file may lose its name
    // meanwhile, but one changed refuses the join. Each file is measured as
    // it is opened, and read both times only as measured; its state is
    // checked before each window and after it.
    std::vector<std::unique_ptr<JoinFile>> sources;
    qsizetype current = 0;
    JoinFile* reading = nullptr;
    std::unique_ptr<JoinWriter> out;
    try {
        qint64 objects = 0;
        int page = 0;
        bool mapped = false;
        const size_t seed = size_t(QRandomGenerator::system()->generate64());
        for (current = 0; current < files.size(); ++current) {
            JoinFile* file = sources.emplace_back(std::make_unique<JoinFile>()).get();
            file->name = files.at(current);
            file->fd = ::open(QFile::encodeName(file->name).constData(), O_RDONLY | O_CLOEXEC);
            if (file->fd < 0)
                return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(file->name, fromStd(std::strerror(errno))));
            if (const int cause = file->measureBytes(seed))
                return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(file->name, fromStd(std::strerror(cause))));
            if (!file->unchanged()) return changed(*file);
            reading = file;
            for (int w = 0; w < file->windows; ++w) {
                // What the last window freed goes back to the system: the
                // heap a long report was prepared in is full of holes, and
                // a window's objects would otherwise bring back its pages.
                QelReturnFreedMemory();
                if (w == 0) {
                    // The table and the windows, by a reader of no pages.
                    std::unique_ptr<JoinWindow> first = openWindow(*file, 0, 0);
                    QPDF& pdf = first->pdf;
                    if (pdf.isEncrypted())
                        return fail(QStringLiteral("PDF文件\"%1\"是加密的，不能合并").arg(file->name));
                    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
                    file->listed.reserve(table.size());
                    for (const auto& [og, entry] : table)
                        file->listed.push_back(og);
                    objects += qint64(table.size());
                    if (objects >= std::numeric_limits<int>::max() / 2)
                        return fail(QStringLiteral("不能读取PDF文件\"%1\"：对象编号太大").arg(file->name));
                    file->kids = pdf.getRoot().getKey("/Pages").getKey("/Kids").getArrayNItems();
                    file->windows = std::max(1, (file->kids + joinWindow() - 1) / joinWindow());
                    if (!file->unchanged()) return changed(*file);
                    if (pdf.anyWarnings()) return warned(pdf, file->name);
                }
                std::unique_ptr<JoinWindow> window = openWindow(*file, w, file->windows);
                QPDF& reader = window->pdf;
                // Every object the file lists is read: one that is not where
                // the table says stops the file here, not in the joined one.
                const size_t n = file->listed.size(), windows = size_t(file->windows);
                for (size_t i = n * size_t(w) / windows; i < n * size_t(w + 1) / windows; ++i)
                    reader.getObject(file->listed[i]).getTypeCode();
                for (QPDFObjectHandle& p : window->pages) {
                    if (!file->pages.insert(p.getObjGen()).second)
                        return fail(QStringLiteral("不能读取PDF文件\"%1\"：页面%2重复")
                                        .arg(file->name, fromStd(p.getObjGen().unparse(' '))));
                    if (itemsOfPage) {
                        QPDFPageObjectHelper helper(p);
                        completePageText(helper, page, file->fonts, itemsOfPage);
                    }
                    ++page;
                }
                file->windowPages.push_back(int(window->pages.size()));
                if (!file->unchanged()) return changed(*file);
                if (reader.anyWarnings()) return warned(reader, file->name);
            }
            file->maps = completedMaps(file->fonts);
            file->fonts.clear();
            mapped = mapped || !file->maps.empty();
            file->listed = {};
            file->pages = {};
        }
        current = -1;
        reading = nullptr;
        if (files.size() == 1 && !mapped) return true;
        out = std::make_unique<JoinWriter>(write);
        out->raisedByCaller = true;
        beforeWriting();
        out->raisedByCaller = false;
        if (wrote) *wrote = true;
        for (const std::unique_ptr<JoinFile>& file : sources)
            if (!file->unchanged()) return changed(*file);
        const int root = out->reserve();
        int catalog = 0;
        std::string info, id, version;
        for (current = 0; current < qsizetype(sources.size()); ++current) {
            JoinFile& file = *sources[size_t(current)];
            reading = &file;
            out->beginFile(&file.maps);
            for (int w = 0; w < file.windows; ++w) {
                if (!file.unchanged()) return changed(file);
                QelReturnFreedMemory();
                std::unique_ptr<JoinWindow> window = openWindow(file, w, file.windows);
                QPDF& pdf = window->pdf;
                out->treeNodes(window->nodes, root);
                if (current == 0 && w == 0) {
                    // The first file's catalog and information kept.
                    version = pdf.getPDFVersion();
                    out->put("%PDF-" + version + "\n%\xbf\xf7\xa2\xfe\n");
                    catalog = out->copy(pdf.getRoot(), {{"/Pages", std::to_string(root) + " 0 R"}});
                    QPDFObjectHandle trailer = pdf.getTrailer();
                    std::vector<QPDFObjectHandle> todo;
                    if (QPDFObjectHandle i = trailer.getKey("/Info"); i.isDictionary()) {
                        if (i.isIndirect()) {
                            info = std::to_string(out->copy(i)) + " 0 R";
                        } else {
                            out->value(i, info, todo);
                            for (QPDFObjectHandle& o : todo)
                                out->copy(o);
                        }
                    }
                    if (QPDFObjectHandle i = trailer.getKey("/ID"); i.isArray() && !i.isIndirect()) id = i.unparse();
                }
                // Each page refers to the joined file's root and holds what
                // it inherited from its own tree.
                for (QPDFObjectHandle& p : window->pages) {
                    std::map<std::string, std::string> own{{"/Parent", std::to_string(root) + " 0 R"}};
                    QPDFPageObjectHelper helper(p);
                    std::vector<QPDFObjectHandle> todo;
                    for (const char* key : {"/MediaBox", "/CropBox", "/Resources", "/Rotate"}) {
                        if (p.hasKey(key)) continue;
                        QPDFObjectHandle v = helper.getAttribute(key, false);
                        if (v.isNull()) continue;
                        std::string text;
                        out->value(v, text, todo);
                        own[key] = text;
                    }
                    out->page(out->copy(p, own));
                    for (QPDFObjectHandle& o : todo)
                        out->copy(o);
                }
                if (int(window->pages.size()) != file.windowPages[size_t(w)] || !file.unchanged())
                    return changed(file);
                if (pdf.anyWarnings()) return warned(pdf, file.name);
                out->flush();
            }
        }
        current = -1;
        reading = nullptr;
        std::string kids = "<< /Type /Pages /Kids [";
        for (const int p : out->pages())
            kids += ' ' + std::to_string(p) + " 0 R";
        kids += " ] /Count " + std::to_string(out->pages().size()) + " >>";
        out->writeRaw(root, kids);
        out->finish(catalog, info, id);
    } catch (...) {
        if (out && out->raisedByCaller) throw;
        if (reading && !reading->unchanged()) return changed(*reading);
        QString what = QStringLiteral("?");
        std::string named;
        try {
            throw;
        } catch (const QPDFExc& e) {
            what = fromStd(e.what());
            named = e.getFilename();
        } catch (const std::exception& e) {
            what = fromStd(e.what());
        }
        const QString name = current >= 0 && current < files.size() ? files.at(current) : files.front();
        return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(fileNamed(files, named, name), what));
    }
    return true;
}

namespace {

// Pages `from` to `from + n - 1` of a document, and how many it has, read
// from its page tree's root when that root's kids in the range are pages:
// the other pages are then not read. False for a tree of more nodes.
bool pagesOfRoot(QPDF& pdf, int from, int n, std::vector<QPDFPageObjectHelper>& pages, int& count)
{
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = root.isDictionary() ? root.getKey("/Kids") : QPDFObjectHandle::newNull();
    if (!kids.isArray()) return false;
    count = kids.getArrayNItems();
    for (int k = from; k < std::min(count, from + n); ++k) {
        QPDFObjectHandle kid = kids.getArrayItem(k);
        if (!kid.isIndirect() || !kid.isDictionaryOfType("/Page")) return false;
        pages.emplace_back(kid);
    }
    return true;
}

// The names of the fonts content selects: the name before the size of
// each Tf, read with libqpdf's tokenizer. False when the content holds a
// token that is no PDF.
bool fontsSelectedByTokens(const std::shared_ptr<Buffer>& bytes, std::set<std::string>& names)
{
    const auto input = std::make_shared<BufferInputSource>("page content", bytes.get());
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    std::string name; // a name, then a size: the operands of Tf
    int operands = 0;
    for (;;) {
        const QPDFTokenizer::Token t = tokenizer.readToken(input, "page content", true);
        switch (t.getType()) {
        case QPDFTokenizer::tt_eof:
            return true;
        case QPDFTokenizer::tt_bad:
            return false;
        case QPDFTokenizer::tt_name:
            name = t.getValue();
            operands = 1;
            continue;
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
            operands = operands == 1 ? 2 : 0;
            continue;
        case QPDFTokenizer::tt_word:
            if (operands == 2 && t.getValue() == "Tf") names.insert(name);
            // An inline image's data is no tokens.
            else if (t.getValue() == "ID") tokenizer.expectInlineImage(input);
            break;
        default:
            break;
        }
        operands = 0;
    }
}

// The names of the fonts content selects, for content of plain tokens;
// false, with `names` untouched, for any other.
bool fontsSelectedPlainly(const std::shared_ptr<Buffer>& bytes, std::set<std::string>& names)
{
    std::set<std::string> found;
    std::string_view name;
    int operands = 0; // a name, then a size: the operands of Tf
    const bool plain = plainTokens(*bytes, [&](const PlainToken& t) {
        switch (t.kind) {
        case PlainToken::Name:
            name = t.text;
            operands = 1;
            return;
        case PlainToken::Number:
            operands = operands == 1 ? 2 : 0;
            return;
        case PlainToken::Word:
            if (t.text == "Tf" && operands == 2) found.emplace(name);
            break;
        default:
            break;
        }
        operands = 0;
    });
    if (!plain) return false;
    names.insert(found.begin(), found.end());
    return true;
}

// The names of the fonts a page's content selects; false when its
// content holds a token that is no PDF.
bool fontsSelected(QPDFPageObjectHelper& page, std::set<std::string>& names)
{
    Pl_Buffer content("page content");
    page.pipeContents(&content);
    const std::shared_ptr<Buffer> bytes = content.getBufferSharedPointer();
    return fontsSelectedPlainly(bytes, names) || fontsSelectedByTokens(bytes, names);
}

// The pages read back: each has its content and the fonts its text
// selects. Empty when they do, else the cause; `from` counts from 0.
QString checkPages(std::vector<QPDFPageObjectHelper>& pages, int from)
{
    for (size_t k = 0; k < pages.size(); ++k) {
        const QString page = QString::number(from + qsizetype(k) + 1);
        QPDFObjectHandle contents = pages[k].getObjectHandle().getKey("/Contents");
        bool hasContents = contents.isStream() || (contents.isArray() && contents.getArrayNItems() > 0);
        if (contents.isArray())
            for (QPDFObjectHandle part : contents.aitems())
                hasContents = hasContents && part.isStream();
        if (!hasContents) return QStringLiteral("写出的PDF文件第%1页没有内容").arg(page);
        std::set<std::string> selected;
        if (!fontsSelected(pages[k], selected)) return QStringLiteral("写出的PDF文件第%1页的内容读不出来").arg(page);
        std::map<std::string, QPDFObjectHandle> fonts = fontsOfPage(pages[k]);
        for (const std::string& name : selected) {
            auto it = fonts.find(name);
            if (it == fonts.end() || !it->second.isDictionaryOfType("/Font"))
                return QStringLiteral("写出的PDF文件第%1页缺少字体%2").arg(page, fromStd(name));
        }
    }
    return {};
}

// What a reader of its own finds in pages `from` to `from + n - 1`, or in
// every page when `n` is 0: empty when they read back, else the cause.
// `tree` turns true when the page tree has more nodes than its root: the
// window is not read, the whole file must be.
QString checkWindow(const QByteArray& file, int pages, int from, int n, bool& tree)
{
    try {
        QPDF pdf;
        openStrictly(pdf);
        processFile(pdf, file);
        if (pdf.isEncrypted()) return QStringLiteral("写出的PDF文件是加密的");
        std::vector<QPDFPageObjectHelper> some;
        int count = 0;
        if (n == 0) {
            some = QPDFPageDocumentHelper(pdf).getAllPages();
            count = int(some.size());
        } else if (!pagesOfRoot(pdf, from, n, some, count)) {
            tree = true;
            return {};
        }
        if (count != pages) return QStringLiteral("写出的PDF文件有%1页，应有%2页").arg(count).arg(pages);
        if (QString why = checkPages(some, from); !why.isEmpty()) return why;
        if (const QString w = firstWarning(pdf); !w.isEmpty()) return QStringLiteral("写出的PDF文件读不回来：%1").arg(w);
    } catch (const std::exception& e) {
        return QStringLiteral("写出的PDF文件读不回来：%1").arg(fromStd(e.what()));
    }
    return {};
}

} // namespace

// The pages a reader of the read back holds at most, and the readers at
// once.
constexpr int kCheckWindow = 1000;
constexpr int kCheckThreads = 3;
// What the readers' tables of a file's objects hold together at most,
// reckoned at about 1 KB a page: a long file is read by fewer readers.
constexpr qint64 kCheckTables = qint64(64) << 20;
constexpr qint64 kCheckTablePerPage = 1024;

bool QelCheckPdfFile(const QString& file, int pages, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Windows of pages, each read by a reader of its own (libqpdf keeps
    // what it has read until its reader goes), on a few threads. Each
    // reader holds the file's whole table besides its window's pages: the
    // threads are few, so that a long file's readers hold little more
    // than a short one's, and fewer for a long file. The first fault in
    // page order is the one told.
    // A page tree of more nodes than its root is read whole.
    const QByteArray name = QFile::encodeName(file);
    const int count = std::max(pages, 1);
    const int fitting = int(std::clamp<qint64>(kCheckTables / (count * kCheckTablePerPage), 1, kCheckThreads));
    const int threads = std::clamp(count / 25, 1, std::clamp(QThread::idealThreadCount(), 1, fitting));
    const int window = std::max(1, std::min(kCheckWindow, (count + threads - 1) / threads));
    const int windows = (count + window - 1) / window;
    std::vector<QString> faults(size_t(windows) + 1);
    std::atomic<int> next = 0;
    std::atomic<bool> tree = false;
    const auto read = [&] {
        for (int w; (w = next++) < windows && !tree;) {
            bool whole = false;
            faults[size_t(w)] = checkWindow(name, pages, w * window, window, whole);
            if (whole) tree = true;
        }
    };
    // Threads the system refuses leave their windows to the others and to
    // this one.
    std::vector<std::thread> others;
    others.reserve(size_t(threads));
    for (int t = 1; t < threads; ++t) {
        std::thread started = QelStartThread(read);
        if (!started.joinable()) break;
        others.push_back(std::move(started));
    }
    read();
    for (std::thread& t : others)
        t.join();
    if (tree) {
        bool ignored = false;
        faults.assign(1, checkWindow(name, pages, 0, 0, ignored));
    }
    for (const QString& why : faults)
        if (!why.isEmpty()) return fail(why);
    return true;
}

namespace qelpdf::testing {
void SetWriteFault(std::function<void(QByteArray&)> fault)
{
    writeFault() = std::move(fault);
}

void SetJoinWindow(int kids)
{
    joinWindow() = kids > 0 ? kids : kJoinWindow;
}

void SetJoinIgnoresTimes(bool ignore)
{
    joinIgnoresTimes() = ignore;
}

std::pair<std::optional<QStringList>, QStringList> TextBlocksOf(const QByteArray& content)
{
    const auto texts = [](const QList<TextBlock>& blocks) {
        QStringList out;
        for (const TextBlock& b : blocks) {
            QStringList glyphs;
            for (const int g : b.glyphs)
                glyphs << QString::number(g);
            out << QString::fromStdString(b.font) + QLatin1Char(':') + glyphs.join(QLatin1Char(','));
        }
        return out;
    };
    std::pair<std::optional<QStringList>, QStringList> read;
    Buffer bytes(content.size());
    if (!content.isEmpty()) std::memcpy(bytes.getBuffer(), content.constData(), size_t(content.size()));
    QList<TextBlock> plain;
    if (blocksPlainly(bytes, plain)) read.first = texts(plain);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    BlockReader reader;
    try {
        QPDFObjectHandle::parseContentStream(QPDFObjectHandle::newStream(&pdf, content.toStdString()), &reader);
        read.second = texts(reader.take());
    } catch (const std::exception& e) {
        read.second = QStringList{QStringLiteral("raised: ") + fromStd(e.what())};
    }
    return read;
}
} // namespace qelpdf::testing
