// The characters of a PDF's text that its fonts' ToUnicode maps lack.
#include "qelpdftext.h"

#include <QFile>
#include <QHash>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTextItem>
#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <thread>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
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

// A document opened strictly: a fault in the file stops it, no repair.
void openStrictly(QPDF& pdf)
{
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
}

// The text blocks of a page as the printer writes them: each BT ... ET
// with its font's resource name and the glyphs (CIDs of two bytes) shown;
// a block that changes font after showing glyphs is parted there.
struct TextBlock {
    std::string font;
    QList<int> glyphs;
};

class BlockReader : public QPDFObjectHandle::ParserCallbacks {
public:
    QList<TextBlock> blocks;

    void handleObject(QPDFObjectHandle obj) override
    {
        if (!obj.isOperator()) {
            m_operands.push_back(obj);
            return;
        }
        const std::string op = obj.getOperatorValue();
        if (op == "BT") {
            m_inText = true;
            m_block = TextBlock();
        } else if (op == "ET") {
            close();
            m_inText = false;
        } else if (op == "Tf") {
            if (m_operands.size() == 2 && m_operands[0].isName()) {
                if (!m_block.glyphs.isEmpty()) close();
                m_font = m_operands[0].getName();
            }
        } else if (m_inText && (op == "Tj" || op == "TJ" || op == "'" || op == "\"")) {
            for (QPDFObjectHandle& o : m_operands) {
                if (o.isString()) shown(o);
                else if (o.isArray())
                    for (QPDFObjectHandle item : o.aitems())
                        if (item.isString()) shown(item);
            }
        }
        m_operands.clear();
    }
    void handleEOF() override { }

private:
    void shown(QPDFObjectHandle& s)
    {
        const std::string bytes = s.getStringValue();
        if (m_block.glyphs.isEmpty()) m_block.font = m_font;
        for (size_t k = 0; k + 1 < bytes.size(); k += 2)
            m_block.glyphs << (uchar(bytes[k]) << 8 | uchar(bytes[k + 1]));
    }
    void close()
    {
        if (!m_block.glyphs.isEmpty()) blocks << m_block;
        m_block = TextBlock();
    }
    std::vector<QPDFObjectHandle> m_operands;
    TextBlock m_block;
    std::string m_font;
    bool m_inText = false;
};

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

struct Font {
    QPDFObjectHandle toUnicode; // null when the font has none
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

// Adds to the fonts' ToUnicode maps the characters the pages' items show
// where the maps lack them; false when no map needed any.
bool completeText(std::vector<QPDFPageObjectHelper>& pages, const std::function<QStringList(int page)>& itemsOfPage)
{
    std::map<QPDFObjGen, Font> fonts;
    auto fontOf = [&](QPDFObjectHandle handle) -> Font* {
        if (!handle.isIndirect() || !handle.isDictionary()) return nullptr;
        auto [it, added] = fonts.try_emplace(handle.getObjGen());
        if (added) {
            QPDFObjectHandle tu = handle.getKey("/ToUnicode");
            if (tu.isStream()) {
                it->second.toUnicode = tu;
                it->second.mapped = toUnicodeEntries(bytesOf(tu.getStreamData()));
            }
        }
        return it->second.toUnicode.isStream() ? &it->second : nullptr;
    };

    // A file whose fonts map every glyph they hold (their CIDSet) needs
    // nothing more.
    std::vector<std::map<std::string, QPDFObjectHandle>> names(pages.size());
    bool lacking = false;
    std::set<QPDFObjGen> seen;
    for (size_t k = 0; k < pages.size(); ++k) {
        names[k] = fontsOfPage(pages[k]);
        for (auto& [name, handle] : names[k]) {
            if (!handle.isIndirect() || !seen.insert(handle.getObjGen()).second) continue;
            const Font* font = fontOf(handle);
            if (font && !lacking) lacking = !mapsItsGlyphs(handle, *font);
        }
    }
    if (!lacking) return false;

    for (size_t k = 0; k < pages.size(); ++k) {
        BlockReader reader;
        pages[k].parseContents(&reader);
        const QList<TextBlock>& blocks = reader.blocks;
        auto fontNamed = [&](const std::string& name) -> Font* {
            const auto it = names[k].find(name);
            return it == names[k].end() ? nullptr : fontOf(it->second);
        };
        // Only a page showing glyphs its fonts do not map is painted again.
        bool lacks = false;
        for (const TextBlock& b : blocks)
            if (const Font* font = fontNamed(b.font))
                for (const int g : b.glyphs)
                    if (g != 0 && !font->mapped.contains(g)) lacks = true;
        if (!lacks) continue;
        const QStringList items = itemsOfPage(int(k));
        if (items.size() != blocks.size()) continue;
        // The blocks are these items when every glyph the fonts map is the
        // item's character there; else the page maps nothing.
        bool agrees = true;
        for (qsizetype b = 0; b < blocks.size() && agrees; ++b) {
            const Font* font = fontNamed(blocks[b].font);
            const QList<uint> chars = items.at(b).toUcs4();
            const QList<int>& glyphs = blocks[b].glyphs;
            if (!font) continue;
            if (chars.size() != glyphs.size()) {
                // Shaped text (ligatures) maps nothing, but must not hide a
                // glyph left without a character.
                for (const int g : glyphs)
                    if (g != 0 && !font->mapped.contains(g)) agrees = false;
                continue;
            }
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                const QString c = QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1);
                const auto known = font->mapped.constFind(glyphs[i]);
                if (known != font->mapped.constEnd() && !isSpace(*known) && !isSpace(c) && *known != c) agrees = false;
            }
        }
        if (!agrees) continue;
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

    // The maps written anew, with the characters added.
    std::set<QPDFObjGen> written;
    bool changed = false;
    for (auto& [id, font] : fonts) {
        if (!font.toUnicode.isStream() || !written.insert(font.toUnicode.getObjGen()).second) continue;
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
        QByteArray text = bytesOf(font.toUnicode.getStreamData());
        const qsizetype end = text.lastIndexOf("endcmap");
        if (end < 0) continue;
        text.insert(end, chars);
        font.toUnicode.replaceStreamData(text.toStdString(), QPDFObjectHandle::newNull(),
                                         QPDFObjectHandle::newNull());
        changed = true;
    }
    return changed;
}

// The joined file handed to the caller's writer in pieces of about a
// megabyte. What the writer raises is kept, the rest of the file dropped,
// and raised again once the document's writer returns: libqpdf finishes
// its pipelines where nothing may be thrown.
class PieceWriter : public Pipeline {
public:
    explicit PieceWriter(const std::function<void(const QByteArray&)>& out) : Pipeline("joined PDF", nullptr), m_out(out)
    {
    }
    void write(unsigned char const* data, size_t len) override
    {
        if (raised) return;
        m_piece.append(reinterpret_cast<const char*>(data), qsizetype(len));
        if (m_piece.size() >= (1 << 20)) flush();
    }
    void finish() override { flush(); }
    std::exception_ptr raised;

private:
    void flush()
    {
        if (m_piece.isEmpty() || raised) return;
        if (writeFault()) writeFault()(m_piece);
        try {
            m_out(m_piece);
        } catch (...) {
            raised = std::current_exception();
        }
        m_piece.clear();
    }
    const std::function<void(const QByteArray&)>& m_out;
    QByteArray m_piece;
};

} // namespace

// ---- Joining files of the printer's plain form an object at a time

namespace {

// A file of the plain form Qt's printer writes: one cross-reference table,
// objects of generation 0 numbered closely, each read where the table
// says, a page tree of one node whose pages inherit nothing from it.
struct PlainFile {
    QString name;
    std::unique_ptr<QFile> file;
    QByteArray version;          // "1.4"
    std::vector<qint64> offsets; // by object number; -1: none
    int root = 0, info = 0, pages = 0;
    std::vector<int> kids; // the pages, in order
    qint64 base = 0;       // added to its numbers in the joined file
};

// One object as it stands in its file: the text of its value, the spans of
// the object numbers it refers to, and where its stream's bytes lie.
struct PlainObject {
    QByteArray value;
    std::vector<std::pair<qsizetype, qsizetype>> refs; // start, end in value
    std::vector<int> refNumbers;
    QByteArray type; // the name its dictionary's /Type holds
    int parent = -1; // the object its /Parent refers to
    qint64 length = -1, lengthObject = -1;
    qint64 dataStart = -1; // in the file; -1 when no stream
};

bool isWhite(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Reads PDF values from bytes; false for what it cannot read, or that may
// go on past the bytes it has.
class PlainScanner {
public:
    PlainScanner(const QByteArray& bytes, PlainObject& out) : p(bytes.constData()), n(bytes.size()), m_out(out) { }

    const char* p;
    qsizetype n;
    qsizetype i = 0;

    void skip()
    {
        while (i < n) {
            if (isWhite(p[i])) ++i;
            else if (p[i] == '%')
                while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
            else
                break;
        }
    }
    qsizetype wordEnd(qsizetype j) const
    {
        while (j < n && !isWhite(p[j]) && !isDelimiter(p[j])) ++j;
        return j;
    }
    // The number of the digits from a to b, or -1.
    qint64 number(qsizetype a, qsizetype b) const
    {
        if (a >= b || b - a > 10) return -1;
        qint64 v = 0;
        for (qsizetype k = a; k < b; ++k) {
            if (p[k] < '0' || p[k] > '9') return -1;
            v = v * 10 + (p[k] - '0');
        }
        return v;
    }
    bool word(const char* w)
    {
        skip();
        const qsizetype e = wordEnd(i);
        if (QByteArrayView(p + i, e - i) != QByteArrayView(w)) return false;
        i = e;
        return true;
    }
    // One value; `key` is the key of the object's own dictionary it is
    // the value of, else empty.
    bool value(int depth, QByteArrayView key)
    {
        skip();
        if (i >= n || depth > 32) return false;
        const char c = p[i];
        if (c == '/') {
            const qsizetype e = wordEnd(i + 1);
            if (key == QByteArrayView("/Type")) m_out.type = QByteArray(p + i, e - i);
            i = e;
            return true;
        }
        if (c == '(') {
            for (int open = 0; i < n; ++i) {
                if (p[i] == '\\') ++i;
                else if (p[i] == '(') ++open;
                else if (p[i] == ')' && --open == 0) {
                    ++i;
                    return true;
                }
            }
            return false;
        }
        if (c == '<' && i + 1 < n && p[i + 1] == '<') {
            i += 2;
            for (;;) {
                skip();
                if (i + 1 >= n) return false;
                if (p[i] == '>' && p[i + 1] == '>') {
                    i += 2;
                    return true;
                }
                if (p[i] != '/') return false;
                const qsizetype e = wordEnd(i + 1);
                const QByteArrayView name(p + i, e - i);
                i = e;
                if (!value(depth + 1, depth == 0 ? name : QByteArrayView())) return false;
            }
        }
        if (c == '<') {
            while (i < n && p[i] != '>') ++i;
            if (i >= n) return false;
            ++i;
            return true;
        }
        if (c == '[') {
            ++i;
            for (;;) {
                skip();
                if (i >= n) return false;
                if (p[i] == ']') {
                    ++i;
                    return true;
                }
                if (!value(depth + 1, {})) return false;
            }
        }
        const qsizetype e = wordEnd(i);
        if (e == i) return false;
        // A signed number may be read as a reference's by others: none
        // here.
        const bool sign = p[i] == '+' || p[i] == '-';
        const qint64 v = number(sign ? i + 1 : i, e);
        if (v >= 0) {
            // A reference: number, generation 0, R.
            qsizetype k = e;
            while (k < n && isWhite(p[k])) ++k;
            const qsizetype ge = wordEnd(k);
            if (ge > k && number(k, ge) >= 0) {
                qsizetype r = ge;
                while (r < n && isWhite(p[r])) ++r;
                if (r < n && p[r] == 'R' && wordEnd(r) == r + 1) {
                    if (sign || v == 0 || number(k, ge) != 0 || v > std::numeric_limits<int>::max()) return false;
                    m_out.refs.emplace_back(i, e);
                    m_out.refNumbers.push_back(int(v));
                    if (key == QByteArrayView("/Parent")) m_out.parent = int(v);
                    if (key == QByteArrayView("/Length")) m_out.lengthObject = v;
                    i = r + 1;
                    return true;
                }
            }
            if (key == QByteArrayView("/Length")) m_out.length = sign ? -1 : v;
        }
        i = e;
        return true;
    }

private:
    PlainObject& m_out;
};

// Reads `bytes` of `file` from `at`; fewer at its end.
bool readAt(QFile& file, qint64 at, qint64 bytes, QByteArray& out)
{
    if (!file.seek(at)) return false;
    out = file.read(bytes);
    return file.error() == QFileDevice::NoError;
}

// Object `number` of a plain file, read where its table says; false when
// it is not there whole in the plain form.
bool readPlainObject(PlainFile& f, int number, PlainObject& out)
{
    const qint64 at = f.offsets[size_t(number)];
    const qint64 size = f.file->size();
    for (qint64 chunk = 64 << 10;; chunk *= 4) {
        out = PlainObject();
        QByteArray bytes;
        if (!readAt(*f.file, at, chunk, bytes)) return false;
        const bool whole = at + bytes.size() >= size;
        PlainScanner s(bytes, out);
        s.skip();
        qsizetype e = s.wordEnd(s.i);
        if (s.number(s.i, e) != number) return false;
        s.i = e;
        s.skip();
        e = s.wordEnd(s.i);
        if (s.number(s.i, e) != 0) return false;
        s.i = e;
        if (!s.word("obj")) return false;
        const qsizetype from = s.i;
        bool read = s.value(0, {});
        const qsizetype to = s.i;
        bool stream = false;
        if (read) {
            s.skip();
            e = s.wordEnd(s.i);
            const QByteArrayView end(s.p + s.i, e - s.i);
            stream = end == QByteArrayView("stream");
            read = (stream || end == QByteArrayView("endobj")) && (e + 2 <= s.n || whole);
            s.i = e;
        }
        if (!read) {
            if (whole || chunk > (256 << 20)) return false;
            continue;
        }
        out.value = bytes.mid(from, to - from);
        for (auto& [start, end] : out.refs) {
            start -= from;
            end -= from;
        }
        if (!stream) return true;
        // The stream's bytes start after the end of its line.
        if (s.i < s.n && s.p[s.i] == '\r') ++s.i;
        if (s.i < s.n && s.p[s.i] == '\n') ++s.i;
        out.dataStart = at + s.i;
        return true;
    }
}

// The integer object `number` is, or -1.
qint64 plainInteger(PlainFile& f, int number)
{
    if (number <= 0 || size_t(number) >= f.offsets.size() || f.offsets[size_t(number)] < 0) return -1;
    PlainObject o;
    if (!readPlainObject(f, number, o) || o.dataStart >= 0 || !o.refs.empty()) return -1;
    const QByteArray v = o.value.trimmed();
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && n >= 0 ? n : -1;
}

// The stream's length, its bytes ending where "endstream" and "endobj"
// follow; -1 when not.
qint64 plainStreamLength(PlainFile& f, int number, const PlainObject& o)
{
    qint64 length = o.length;
    if (o.lengthObject >= 0)
        length = o.lengthObject == number ? -1 : plainInteger(f, int(std::min<qint64>(o.lengthObject, std::numeric_limits<int>::max())));
    if (length < 0 || o.dataStart + length > f.file->size()) return -1;
    QByteArray tail;
    if (!readAt(*f.file, o.dataStart + length, 32, tail)) return -1;
    PlainObject ignored;
    PlainScanner s(tail, ignored);
    return s.word("endstream") && s.word("endobj") ? length : -1;
}

// The file as a plain file, its objects each read once; false when it is
// not one, or when `itemsOfPage` is given and a font's map lacks glyphs
// (the text is then completed through libqpdf).
bool openPlain(const QString& name, bool mapsText, PlainFile& f)
{
    f.name = name;
    f.file = std::make_unique<QFile>(name);
    if (!f.file->open(QIODevice::ReadOnly)) return false;
    QByteArray head;
    if (!readAt(*f.file, 0, 16, head) || !head.startsWith("%PDF-1.") || head.size() < 9) return false;
    f.version = head.mid(5, 3);
    QPDF pdf;
    std::vector<int> fonts;
    try {
        openStrictly(pdf);
        pdf.processFile(QFile::encodeName(name).constData());
        QPDFObjectHandle trailer = pdf.getTrailer();
        if (pdf.isEncrypted() || trailer.hasKey("/Prev") || trailer.hasKey("/XRefStm") || trailer.hasKey("/Type"))
            return false;
        const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
        const int size = table.empty() ? 0 : table.rbegin()->first.getObj() + 1;
        if (size <= 1 || qint64(size) > 2 * qint64(table.size()) + 16) return false;
        f.offsets.assign(size_t(size), -1);
        for (const auto& [id, entry] : table) {
            if (id.getGen() != 0 || entry.getType() != 1) return false;
            f.offsets[size_t(id.getObj())] = entry.getOffset();
        }
        QPDFObjectHandle root = trailer.getKey("/Root");
        QPDFObjectHandle info = trailer.getKey("/Info");
        QPDFObjectHandle pages = root.isDictionary() ? root.getKey("/Pages") : QPDFObjectHandle::newNull();
        if (!root.isIndirect() || !pages.isIndirect() || !pages.isDictionaryOfType("/Pages")) return false;
        if (!info.isNull() && !info.isIndirect()) return false;
        f.root = root.getObjectID();
        f.info = info.isIndirect() ? info.getObjectID() : 0;
        f.pages = pages.getObjectID();
        for (const char* inherited : {"/Resources", "/MediaBox", "/CropBox", "/Rotate", "/Parent"})
            if (pages.hasKey(inherited)) return false;
        QPDFObjectHandle kids = pages.getKey("/Kids");
        if (!kids.isArray()) return false;
        for (QPDFObjectHandle kid : kids.aitems()) {
            if (!kid.isIndirect() || kid.getObjGen().getGen() != 0 || kid.getObjectID() >= size) return false;
            f.kids.push_back(kid.getObjectID());
        }
        QPDFObjectHandle count = pages.getKey("/Count");
        if (!count.isInteger() || count.getIntValue() != qint64(f.kids.size())) return false;
        if (pdf.anyWarnings()) return false;

        // Every object read where the table says, its stream whole; pages
        // under the tree's one node.
        std::vector<char> isKid(size_t(size), 0);
        for (const int k : f.kids)
            if (isKid[size_t(k)]++) return false;
        for (int k = 1; k < size; ++k) {
            if (f.offsets[size_t(k)] < 0) continue;
            PlainObject o;
            if (!readPlainObject(f, k, o)) return false;
            for (const int r : o.refNumbers)
                if (r >= size) return false;
            if (o.dataStart >= 0 && plainStreamLength(f, k, o) < 0) return false;
            if (isKid[size_t(k)] && (o.type != "/Page" || o.parent != f.pages)) return false;
            if (!isKid[size_t(k)] && o.type == "/Page") return false;
            if (o.type == "/Font") fonts.push_back(k);
        }
        // Fonts that map every glyph they hold need no text completed.
        if (mapsText)
            for (const int k : fonts) {
                QPDFObjectHandle font = pdf.getObjectByID(k, 0);
                QPDFObjectHandle tu = font.getKey("/ToUnicode");
                if (!tu.isStream()) continue;
                Font mapped;
                mapped.mapped = toUnicodeEntries(bytesOf(tu.getStreamData()));
                if (!mapsItsGlyphs(font, mapped)) return false;
            }
        if (pdf.anyWarnings()) return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Copies the object, its references numbered for the joined file.
bool copyPlainObject(PlainFile& f, int number, const std::function<qint64(const PlainFile&, int)>& renumber,
                     Pipeline& out)
{
    PlainObject o;
    if (!readPlainObject(f, number, o)) return false;
    QByteArray text = QByteArray::number(renumber(f, number)) + " 0 obj";
    qsizetype from = 0;
    for (size_t r = 0; r < o.refs.size(); ++r) {
        text += QByteArrayView(o.value).sliced(from, o.refs[r].first - from);
        text += QByteArray::number(renumber(f, o.refNumbers[r]));
        from = o.refs[r].second;
    }
    text += QByteArrayView(o.value).sliced(from);
    if (o.dataStart < 0) {
        text += "\nendobj\n";
        out.write(reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()));
        return true;
    }
    const qint64 length = plainStreamLength(f, number, o);
    if (length < 0) return false;
    text += "\nstream\n";
    out.write(reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()));
    QByteArray data;
    for (qint64 done = 0; done < length; done += data.size()) {
        if (!readAt(*f.file, o.dataStart + done, std::min<qint64>(length - done, 1 << 20), data) || data.isEmpty())
            return false;
        out.write(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    }
    static const QByteArray end = "\nendstream\nendobj\n";
    out.write(reinterpret_cast<const unsigned char*>(end.constData()), size_t(end.size()));
    return true;
}

enum class PlainJoin { NotPlain, Joined, Failed };

// Joins the files when each is a plain file, never holding more than an
// object of them: every object copied in its file's order, the first
// file's page tree given every page, the other files' catalogs, page trees
// and information left out. The files stay open while the joined one is
// written, so that one removed by `beforeWriting` is still read.
PlainJoin joinPlainFiles(const QStringList& files, bool mapsText, const std::function<void()>& beforeWriting,
                         const std::function<void(const QByteArray&)>& write, QString* error, bool* wrote)
{
    std::vector<PlainFile> plain(size_t(files.size()));
    qint64 next = 0;
    for (qsizetype k = 0; k < files.size(); ++k) {
        PlainFile& f = plain[size_t(k)];
        if (!openPlain(files.at(k), mapsText, f) || f.version != plain.front().version) return PlainJoin::NotPlain;
        f.base = next;
        next += qint64(f.offsets.size()) - 1;
    }
    if (next + 1 >= std::numeric_limits<int>::max()) return PlainJoin::NotPlain;
    if (files.size() == 1) return PlainJoin::Joined;
    const qint64 pagesNode = plain.front().pages;
    const auto renumber = [pagesNode](const PlainFile& f, int number) -> qint64 {
        return number == f.pages ? pagesNode : f.base + number;
    };
    QString failed;
    std::vector<qint64> offsets(size_t(next + 1), -1);
    PieceWriter out(write);
    qint64 at = 0;
    // Counts what goes out, as the pieces go.
    struct Counter : Pipeline {
        Counter(PieceWriter& to, qint64& at) : Pipeline("counted", &to), m_at(at) { }
        void write(unsigned char const* data, size_t len) override
        {
            m_at += qint64(len);
            getNext()->write(data, len);
        }
        void finish() override { getNext()->finish(); }
        qint64& m_at;
    } counted(out, at);
    beforeWriting();
    if (wrote) *wrote = true;
    const QByteArray head = "%PDF-" + plain.front().version + "\n%\xe2\xe3\xcf\xd3\n";
    counted.write(reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()));
    for (PlainFile& f : plain) {
        const bool first = &f == &plain.front();
        for (int k = 1; k < int(f.offsets.size()) && !out.raised; ++k) {
            if (f.offsets[size_t(k)] < 0) continue;
            if (!first && (k == f.root || k == f.info || k == f.pages)) continue;
            offsets[size_t(f.base + k)] = at;
            if (first && k == f.pages) {
                // The page tree: every file's pages.
                QByteArray tree = QByteArray::number(pagesNode) + " 0 obj\n<< /Type /Pages /Kids [";
                qint64 count = 0;
                for (const PlainFile& g : plain)
                    for (const int kid : g.kids) {
                        tree += ' ' + QByteArray::number(g.base + kid) + " 0 R";
                        ++count;
                        if (tree.size() >= (1 << 16)) {
                            counted.write(reinterpret_cast<const unsigned char*>(tree.constData()), size_t(tree.size()));
                            tree.clear();
                        }
                    }
                tree += " ] /Count " + QByteArray::number(count) + " >>\nendobj\n";
                counted.write(reinterpret_cast<const unsigned char*>(tree.constData()), size_t(tree.size()));
                continue;
            }
            if (!copyPlainObject(f, k, renumber, counted)) {
                failed = f.name;
                break;
            }
        }
        if (!failed.isEmpty()) break;
    }
    if (failed.isEmpty() && !out.raised) {
        // The table, free entries chained from object 0.
        const qint64 table = at;
        QByteArray xref = "xref\n0 " + QByteArray::number(next + 1) + "\n";
        qint64 free = 0;
        std::vector<qint64> nextFree(size_t(next + 1), 0);
        for (qint64 k = next; k >= 0; --k)
            if (offsets[size_t(k)] < 0) {
                nextFree[size_t(k)] = free;
                free = k;
            }
        for (qint64 k = 0; k <= next; ++k) {
            if (offsets[size_t(k)] < 0)
                xref += QByteArray::number(nextFree[size_t(k)]).rightJustified(10, '0') +
                        (k == 0 ? " 65535 f \n" : " 00001 f \n");
            else
                xref += QByteArray::number(offsets[size_t(k)]).rightJustified(10, '0') + " 00000 n \n";
            if (xref.size() >= (1 << 16)) {
                counted.write(reinterpret_cast<const unsigned char*>(xref.constData()), size_t(xref.size()));
                xref.clear();
            }
        }
        const PlainFile& f = plain.front();
        xref += "trailer\n<< /Size " + QByteArray::number(next + 1) + " /Root " + QByteArray::number(f.root) + " 0 R";
        if (f.info > 0) xref += " /Info " + QByteArray::number(f.info) + " 0 R";
        xref += " >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
        counted.write(reinterpret_cast<const unsigned char*>(xref.constData()), size_t(xref.size()));
    }
    counted.finish();
    if (out.raised) std::rethrow_exception(out.raised);
    if (!failed.isEmpty()) {
        if (error) *error = QStringLiteral("不能读取PDF文件\"%1\"：读到的内容与开始时不同").arg(failed);
        return PlainJoin::Failed;
    }
    return PlainJoin::Joined;
}

} // namespace

bool QelJoinPdfFiles(const QStringList& files, const std::function<QStringList(int page)>& itemsOfPage,
                     const std::function<void()>& beforeWriting, const std::function<void(const QByteArray&)>& write,
                     QString* error, bool* wrote)
{
    if (wrote) *wrote = false;
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (files.isEmpty()) return fail(QStringLiteral("没有要合并的PDF文件"));
    switch (joinPlainFiles(files, bool(itemsOfPage), beforeWriting, write, error, wrote)) {
    case PlainJoin::Joined:
        return true;
    case PlainJoin::Failed:
        return false;
    case PlainJoin::NotPlain:
        break;
    }
    // Each file read whole: the files may go before the joined one is
    // written.
    std::vector<QByteArray> bytes;
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(name, f.errorString()));
        bytes.push_back(f.readAll());
        if (f.error() != QFileDevice::NoError)
            return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(name, f.errorString()));
    }
    std::vector<std::unique_ptr<QPDF>> sources;
    qsizetype current = 0;
    std::unique_ptr<PieceWriter> pieces;
    try {
        for (current = 0; current < files.size(); ++current) {
            auto pdf = std::make_unique<QPDF>();
            openStrictly(*pdf);
            const QByteArray& b = bytes[size_t(current)];
            const std::string shown = files.at(current).toStdString();
            pdf->processMemoryFile(shown.c_str(), b.constData(), size_t(b.size()));
            if (pdf->isEncrypted())
                return fail(QStringLiteral("PDF文件\"%1\"是加密的，不能合并").arg(files.at(current)));
            // Every object the file lists is read: one that is not where the
            // table says stops the file here, not in the joined one.
            for (QPDFObjectHandle& o : pdf->getAllObjects())
                o.getTypeCode();
            QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
            sources.push_back(std::move(pdf));
        }
        // The pages of the other files go after the first file's own, their
        // objects numbered after the first file's last.
        QPDF& joined = *sources.front();
        qint64 room = std::numeric_limits<int>::max();
        for (current = 0; current < files.size(); ++current) {
            const std::map<QPDFObjGen, QPDFXRefEntry> table = sources[size_t(current)]->getXRefTable();
            room -= current == 0 ? (table.empty() ? 0 : table.rbegin()->first.getObj()) : qint64(table.size());
        }
        current = 0;
        if (room <= 0) return fail(QStringLiteral("不能读取PDF文件\"%1\"：对象编号太大").arg(files.front()));
        QPDFPageDocumentHelper book(joined);
        for (current = 1; current < files.size(); ++current)
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*sources[size_t(current)]).getAllPages())
                book.addPage(page, false);
        current = 0;
        std::vector<QPDFPageObjectHelper> pages = book.getAllPages();
        const bool mapped = itemsOfPage && completeText(pages, itemsOfPage);
        for (current = 0; current < files.size(); ++current)
            if (const QString w = firstWarning(*sources[size_t(current)]); !w.isEmpty())
                return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(files.at(current), w));
        current = -1;
        if (files.size() == 1 && !mapped) return true;
        QPDFWriter writer(joined);
        // Streams go out as they were read; only the maps written anew are new.
        writer.setStreamDataMode(qpdf_s_preserve);
        pieces = std::make_unique<PieceWriter>(write);
        writer.setOutputPipeline(pieces.get());
        try {
            beforeWriting();
        } catch (...) {
            pieces->raised = std::current_exception();
            throw;
        }
        if (wrote) *wrote = true;
        writer.write();
        if (pieces->raised) std::rethrow_exception(pieces->raised);
        for (current = 0; current < files.size(); ++current)
            if (const QString w = firstWarning(*sources[size_t(current)]); !w.isEmpty())
                return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(files.at(current), w));
    } catch (...) {
        if (pieces && pieces->raised) throw;
        QString what = QStringLiteral("?");
        try {
            throw;
        } catch (const std::exception& e) {
            what = fromStd(e.what());
        }
        const QString name = current >= 0 && current < files.size() ? files.at(current) : files.front();
        return fail(QStringLiteral("不能读取PDF文件\"%1\"：%2").arg(name, what));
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

// The same for content made only of what Qt's writer puts in a page:
// operators, numbers, plain names, hex strings, empty or plain literal
// strings, arrays and dictionaries. It costs a small part of the
// tokenizer's time over pages of many texts; content holding anything
// else (comments, escapes, inline images, a stray delimiter) is left to
// the tokenizer: false, with `names` untouched.
bool fontsSelectedPlainly(const std::shared_ptr<Buffer>& bytes, std::set<std::string>& names)
{
    const char* p = reinterpret_cast<const char*>(bytes->getBuffer());
    const char* const end = p + bytes->getSize();
    const auto regular = [](char c) { return !isWhite(c) && !isDelimiter(c); };
    std::set<std::string> found;
    std::string name;
    int operands = 0;
    while (p < end) {
        const char c = *p;
        if (isWhite(c)) {
            ++p;
            continue;
        }
        if (c == '/') {
            const char* q = p + 1;
            while (q < end && regular(*q)) {
                if (*q == '#') return false;
                ++q;
            }
            name.assign(p, q);
            operands = 1;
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
            if (k == word.size() && digits > 0 && dots <= 1) {
                operands = operands == 1 ? 2 : 0;
                continue;
            }
            if (word == "BI" || word == "ID" || word == "EI") return false;
            if (word == "Tf" && operands == 2) found.insert(name);
            operands = 0;
            continue;
        }
        operands = 0;
        if (c == '(') {
            const char* q = p + 1;
            while (q < end && *q != ')') {
                if (*q == '(' || *q == '\\') return false;
                ++q;
            }
            if (q == end) return false;
            p = q + 1;
        } else if ((c == '<' || c == '>') && p + 1 < end && p[1] == c) {
            p += 2; // a dictionary's bounds
        } else if (c == '<') {
            const char* q = p + 1;
            while (q < end && *q != '>') {
                if (!std::isxdigit(uchar(*q)) && !isWhite(*q)) return false;
                ++q;
            }
            if (q == end) return false;
            p = q + 1;
        } else if (c == '[' || c == ']' || c == '{' || c == '}') {
            ++p;
        } else {
            return false; // a comment, or a stray ')' or '>'
        }
    }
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
        pdf.processFile(file.constData());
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

bool QelCheckPdfFile(const QString& file, int pages, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Windows of pages, each read by a reader of its own (libqpdf keeps
    // what it has read until its reader goes), on a few threads: no more
    // than a thousand pages held at once. The first fault in page order is
    // the one told. A page tree of more nodes than its root is read whole.
    const QByteArray name = QFile::encodeName(file);
    const int count = std::max(pages, 1);
    const int threads = std::clamp(count / 25, 1, std::max(1, QThread::idealThreadCount()));
    const int window = std::max(1, std::min(1000 / threads, (count + threads - 1) / threads));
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
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(read);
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
} // namespace qelpdf::testing
