// The characters of a PDF's text that its fonts' ToUnicode maps lack.
#include "qelpdftext.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QSet>
#include <QTextItem>
#include <algorithm>
#include <optional>
#include <zlib.h>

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

// ---- Reading the PDF

namespace {

// A zlib stream inflated; nothing when it is damaged.
std::optional<QByteArray> inflated(const QByteArray& bytes)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    QByteArray out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    return isWhite(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// Past the literal string "( ... )" opening at pos: nested parentheses and
// escapes inside it.
qsizetype pastString(const QByteArray& d, qsizetype pos)
{
    int nest = 0;
    for (; pos < d.size(); ++pos) {
        if (d.at(pos) == '\\') {
            ++pos;
        } else if (d.at(pos) == '(') {
            ++nest;
        } else if (d.at(pos) == ')' && --nest == 0) {
            break;
        }
    }
    return pos + 1;
}

struct Object {
    QString dict;      // the dictionary's text (Latin-1), or the object's text
    QByteArray stream; // its stream's data as stored
    bool hasStream = false;
};

class PdfFile {
public:
    explicit PdfFile(const QByteArray& bytes) : d(bytes) { }

    // The cross-reference table and trailer of a file written at once.
    bool readXref()
    {
        const qsizetype at = d.lastIndexOf("startxref");
        if (at < 0) return false;
        bool ok = false;
        const qint64 xref = d.mid(at + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || xref <= 0 || xref >= d.size() || !d.mid(xref, 4).startsWith("xref")) return false;
        startxref = xref;
        qsizetype pos = xref + 4, tr = -1;
        while (pos < d.size()) {
            const qsizetype eol = lineEnd(pos);
            const QByteArray line = d.mid(pos, eol - pos).trimmed();
            if (line.startsWith("trailer")) {
                tr = pos;
                break;
            }
            pos = skipEol(eol);
            if (line.isEmpty()) continue;
            const QList<QByteArray> head = line.split(' ');
            if (head.size() != 2) return false;
            const int first = head[0].toInt(&ok);
            if (!ok) return false;
            const int count = head[1].toInt(&ok);
            if (!ok || count < 0 || count > 10000000) return false;
            for (int i = 0; i < count; ++i) {
                if (pos + 18 > d.size()) return false;
                const QByteArray entry = d.mid(pos, 18);
                if (entry.at(17) == 'n') offsets.insert(first + i, entry.left(10).toLongLong());
                pos += 20;
            }
        }
        if (tr < 0) return false;
        trailer = QString::fromLatin1(d.mid(tr, at - tr));
        return !trailer.contains(QLatin1String("/Prev")) && !trailer.contains(QLatin1String("/XRefStm"));
    }

    std::optional<Object> object(int number) const
    {
        const auto it = offsets.constFind(number);
        if (it == offsets.constEnd() || *it < 0 || *it >= d.size()) return std::nullopt;
        qsizetype pos = d.indexOf("obj", *it);
        if (pos < 0 || pos - *it > 32) return std::nullopt;
        pos += 3;
        while (pos < d.size() && isWhite(d.at(pos)))
            ++pos;
        Object o;
        if (!d.mid(pos, 2).startsWith("<<")) {
            const qsizetype end = d.indexOf("endobj", pos);
            if (end < 0) return std::nullopt;
            o.dict = QString::fromLatin1(d.mid(pos, end - pos)).trimmed();
            return o;
        }
        const qsizetype end = dictEnd(pos);
        if (end < 0) return std::nullopt;
        o.dict = QString::fromLatin1(d.mid(pos, end - pos));
        pos = end;
        while (pos < d.size() && isWhite(d.at(pos)))
            ++pos;
        if (!d.mid(pos, 6).startsWith("stream")) return o;
        pos += 6;
        if (pos < d.size() && d.at(pos) == '\r') ++pos;
        if (pos < d.size() && d.at(pos) == '\n') ++pos;
        qint64 length = -1;
        if (const auto ref = refOf(o.dict, QStringLiteral("Length"))) {
            const auto l = object(*ref);
            if (!l) return std::nullopt;
            bool ok = false;
            length = l->dict.toLongLong(&ok);
            if (!ok) return std::nullopt;
        } else {
            length = intOf(o.dict, QStringLiteral("Length")).value_or(-1);
        }
        if (length < 0 || pos + length > d.size()) return std::nullopt;
        o.stream = d.mid(pos, length);
        o.hasStream = true;
        return o;
    }

    // A stream's data, inflated when it is compressed.
    std::optional<QByteArray> streamOf(int number) const
    {
        const auto o = object(number);
        if (!o || !o->hasStream) return std::nullopt;
        if (o->dict.contains(QLatin1String("/Filter"))) {
            if (!o->dict.contains(QLatin1String("/FlateDecode")) || o->dict.contains(QLatin1String("/DecodeParms")))
                return std::nullopt;
            return inflated(o->stream);
        }
        return o->stream;
    }

    static std::optional<int> refOf(const QString& dict, const QString& key)
    {
        const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+\\d+\\s+R").arg(key));
        const auto m = re.match(dict);
        if (!m.hasMatch()) return std::nullopt;
        return m.captured(1).toInt();
    }

    static std::optional<qint64> intOf(const QString& dict, const QString& key)
    {
        const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)(?![\\d\\s]*R)").arg(key));
        const auto m = re.match(dict);
        if (!m.hasMatch()) return std::nullopt;
        return m.captured(1).toLongLong();
    }

    // The object numbers an array of references holds: "/Key [1 0 R 2 0 R]"
    // or a single reference.
    static QList<int> refsOf(const QString& dict, const QString& key)
    {
        QList<int> refs;
        const QRegularExpression array(QStringLiteral("/%1\\s*\\[([^\\]]*)\\]").arg(key));
        const auto m = array.match(dict);
        if (m.hasMatch()) {
            static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+\\d+\\s+R"));
            for (auto it = ref.globalMatch(m.captured(1)); it.hasNext();)
                refs << it.next().captured(1).toInt();
        } else if (const auto r = refOf(dict, key)) {
            refs << *r;
        }
        return refs;
    }

    // The text of a dictionary held under a key, "/Font << ... >>".
    static QString subDict(const QString& dict, const QString& key)
    {
        const qsizetype at = dict.indexOf(QLatin1Char('/') + key + QLatin1String(" <<"));
        const qsizetype at2 = at >= 0 ? at : dict.indexOf(QLatin1Char('/') + key + QLatin1String("<<"));
        if (at2 < 0) return {};
        const qsizetype open = dict.indexOf(QLatin1String("<<"), at2);
        int depth = 0;
        for (qsizetype i = open; i + 1 < dict.size(); ++i) {
            if (dict.at(i) == u'<' && dict.at(i + 1) == u'<') {
                ++depth;
                ++i;
            } else if (dict.at(i) == u'>' && dict.at(i + 1) == u'>') {
                if (--depth == 0) return dict.mid(open, i + 2 - open);
                ++i;
            }
        }
        return {};
    }

    const QByteArray& d;
    QHash<int, qint64> offsets;
    QString trailer;
    qint64 startxref = 0;

private:
    qsizetype lineEnd(qsizetype pos) const
    {
        while (pos < d.size() && d.at(pos) != '\n' && d.at(pos) != '\r')
            ++pos;
        return pos;
    }
    qsizetype skipEol(qsizetype pos) const
    {
        if (pos < d.size() && d.at(pos) == '\r') ++pos;
        if (pos < d.size() && d.at(pos) == '\n') ++pos;
        return pos;
    }
    // The end of the dictionary opening at pos, past its ">>".
    qsizetype dictEnd(qsizetype pos) const
    {
        int depth = 0;
        while (pos + 1 < d.size()) {
            const char c = d.at(pos);
            if (c == '(') {
                pos = pastString(d, pos);
            } else if (c == '<' && d.at(pos + 1) == '<') {
                ++depth;
                pos += 2;
            } else if (c == '>' && d.at(pos + 1) == '>') {
                pos += 2;
                if (--depth == 0) return pos;
            } else {
                ++pos;
            }
        }
        return -1;
    }
};

// One text block of a content stream: its font's resource name and the
// glyphs (CIDs of two bytes) it shows.
struct TextBlock {
    QByteArray font;
    QList<int> glyphs;
};

QList<TextBlock> textBlocks(const QByteArray& content)
{
    QList<TextBlock> blocks;
    TextBlock block;
    bool inText = false;
    QByteArray lastName, font;
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n;) {
        const char c = content.at(i);
        if (isWhite(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && content.at(i) != '\n' && content.at(i) != '\r')
                ++i;
        } else if (c == '(') {
            i = pastString(content, i);
        } else if (c == '<' && i + 1 < n && content.at(i + 1) == '<') {
            i += 2;
        } else if (c == '>' && i + 1 < n && content.at(i + 1) == '>') {
            i += 2;
        } else if (c == '<') {
            QByteArray hex;
            for (++i; i < n && content.at(i) != '>'; ++i)
                if (!isWhite(content.at(i))) hex += content.at(i);
            ++i;
            if (hex.size() % 2) hex += '0';
            if (inText)
                for (qsizetype k = 0; k + 3 < hex.size(); k += 4)
                    block.glyphs << hex.mid(k, 4).toInt(nullptr, 16);
        } else if (c == '/') {
            qsizetype e = i + 1;
            while (e < n && !isDelimiter(content.at(e)))
                ++e;
            lastName = content.mid(i + 1, e - i - 1);
            i = e;
        } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')' || c == '>') {
            ++i;
        } else {
            qsizetype e = i;
            while (e < n && !isDelimiter(content.at(e)))
                ++e;
            const QByteArray word = content.mid(i, std::max<qsizetype>(1, e - i));
            i = std::max(e, i + 1);
            if (word == "BT") {
                inText = true;
                block = TextBlock();
            } else if (word == "ET") {
                inText = false;
                block.font = font;
                if (!block.glyphs.isEmpty()) blocks << block;
            } else if (word == "Tf") {
                font = lastName;
                if (inText && !block.glyphs.isEmpty()) {
                    // A second font in one block: a block of its own.
                    block.font = font;
                    blocks << block;
                    block = TextBlock();
                }
            } else if (word == "BI") {
                // An inline image: its data up to "EI" is no text.
                const qsizetype ei = content.indexOf("EI", i);
                i = ei < 0 ? n : ei + 2;
            }
        }
    }
    return blocks;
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

struct Font {
    int toUnicode = -1;
    QHash<int, QString> mapped;
    QHash<int, char32_t> added;
    QSet<int> conflicting;
};

// Whether the font maps every glyph its descendant's CIDSet says it holds;
// false also when that cannot be told.
bool mapsItsGlyphs(const PdfFile& pdf, int number, const Font& font)
{
    const auto type0 = pdf.object(number);
    if (!type0) return false;
    const QList<int> descendants = PdfFile::refsOf(type0->dict, QStringLiteral("DescendantFonts"));
    if (descendants.size() != 1) return false;
    const auto cid = pdf.object(descendants.first());
    if (!cid) return false;
    const auto descriptor = PdfFile::refOf(cid->dict, QStringLiteral("FontDescriptor"));
    const auto d = descriptor ? pdf.object(*descriptor) : std::nullopt;
    const auto set = d ? PdfFile::refOf(d->dict, QStringLiteral("CIDSet")) : std::nullopt;
    const auto bits = set ? pdf.streamOf(*set) : std::nullopt;
    if (!bits) return false;
    for (qsizetype i = 0; i < bits->size(); ++i)
        for (int b = 0; b < 8; ++b)
            if ((uchar(bits->at(i)) & (0x80 >> b)) && i * 8 + b != 0 && !font.mapped.contains(int(i * 8 + b)))
                return false;
    return true;
}

// The text of an object with each reference "N G R" outside its strings
// given the number `number` returns.
QByteArray renumbered(const QByteArray& text, const std::function<int(int)>& number)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    auto digitsAt = [&](qsizetype i) {
        qsizetype e = i;
        while (e < n && text.at(e) >= '0' && text.at(e) <= '9')
            ++e;
        return e;
    };
    qsizetype i = 0;
    while (i < n) {
        const char c = text.at(i);
        if (c == '(') {
            const qsizetype e = std::min(pastString(text, i), n);
            out += text.mid(i, e - i);
            i = e;
            continue;
        }
        const bool starts = c >= '0' && c <= '9' && (i == 0 || isDelimiter(text.at(i - 1)));
        if (starts) {
            // "N", white, "G", white, "R" and a delimiter or the end.
            const qsizetype e1 = digitsAt(i);
            qsizetype j = e1;
            while (j < n && isWhite(text.at(j)))
                ++j;
            const qsizetype e2 = j > e1 ? digitsAt(j) : j;
            qsizetype k = e2;
            while (k < n && isWhite(text.at(k)))
                ++k;
            if (e2 > j && k > e2 && k < n && text.at(k) == 'R' && (k + 1 == n || isDelimiter(text.at(k + 1)))) {
                out += QByteArray::number(number(text.mid(i, e1 - i).toInt()));
                out += text.mid(e1, k + 1 - e1);
                i = k + 1;
                continue;
            }
            out += text.mid(i, e1 - i);
            i = e1;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

bool QelJoinPdfFiles(const QStringList& files, const std::function<void()>& beforeWriting,
                     const std::function<void(const QByteArray&)>& write, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (files.isEmpty()) return fail(QStringLiteral("no file to join"));
    QList<QByteArray> bytes;
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) return fail(name + QStringLiteral(": ") + f.errorString());
        bytes << f.readAll();
        if (f.error() != QFileDevice::NoError) return fail(name + QStringLiteral(": ") + f.errorString());
    }
    // Each file's objects in the order written, its page tree's root and
    // its pages; the others' catalogs, information and page trees are left
    // out, their pages going under the first file's root.
    struct Source {
        std::unique_ptr<PdfFile> pdf;
        QList<std::pair<qint64, int>> objects; // offset, number
        int root = 0, info = -1, catalog = 0;
        QList<int> pages;
    };
    std::vector<Source> sources(size_t(bytes.size()));
    const QStringList& names = files;
    for (qsizetype s = 0; s < bytes.size(); ++s) {
        Source& src = sources[size_t(s)];
        src.pdf = std::make_unique<PdfFile>(bytes.at(s));
        const QString unknown = names.at(s) + QStringLiteral(": not a PDF file of the printer");
        if (!src.pdf->readXref()) return fail(unknown);
        const auto catalogRef = PdfFile::refOf(src.pdf->trailer, QStringLiteral("Root"));
        const auto catalog = catalogRef ? src.pdf->object(*catalogRef) : std::nullopt;
        const auto root = catalog ? PdfFile::refOf(catalog->dict, QStringLiteral("Pages")) : std::nullopt;
        const auto tree = root ? src.pdf->object(*root) : std::nullopt;
        if (!tree) return fail(unknown);
        src.catalog = *catalogRef;
        src.root = *root;
        src.info = PdfFile::refOf(src.pdf->trailer, QStringLiteral("Info")).value_or(-1);
        src.pages = PdfFile::refsOf(tree->dict, QStringLiteral("Kids"));
        // One level of pages, as the printer writes them.
        for (const int page : std::as_const(src.pages)) {
            const auto o = src.pdf->object(page);
            if (!o || o->dict.contains(QLatin1String("/Kids"))) return fail(unknown);
        }
        for (auto it = src.pdf->offsets.constBegin(); it != src.pdf->offsets.constEnd(); ++it)
            src.objects.emplace_back(it.value(), it.key());
        std::sort(src.objects.begin(), src.objects.end());
    }

    // Numbers: the first file keeps its own; the others' follow, in order.
    const Source& head = sources.front();
    int next = 0;
    for (const auto& [offset, number] : head.objects)
        next = std::max(next, number);
    std::vector<QHash<int, int>> numbers(sources.size());
    for (size_t s = 1; s < sources.size(); ++s) {
        const Source& src = sources[s];
        for (const auto& [offset, number] : src.objects) {
            if (number == src.catalog || number == src.info) continue;
            numbers[s].insert(number, number == src.root ? head.root : ++next);
        }
    }
    QList<int> kids = head.pages;
    for (size_t s = 1; s < sources.size(); ++s)
        for (const int page : std::as_const(sources[s].pages))
            kids << numbers[s].value(page);

    // The first file's header, up to its first object.
    const qsizetype firstObject = head.objects.isEmpty() ? -1 : qsizetype(head.objects.front().first);
    if (firstObject <= 0) return fail(names.front() + QStringLiteral(": not a PDF file of the printer"));
    beforeWriting();
    // Written in pieces of about a megabyte.
    QMap<int, qint64> written;
    qint64 at = 0;
    QByteArray piece;
    auto put = [&](const QByteArray& b) {
        piece += b;
        at += b.size();
        if (piece.size() >= (1 << 20)) {
            write(piece);
            piece.clear();
        }
    };
    put(bytes.front().left(firstObject));
    for (size_t s = 0; s < sources.size(); ++s) {
        const Source& src = sources[s];
        const auto number = [&](int n) { return s == 0 ? n : numbers[s].value(n, n); };
        for (const auto& [offset, n] : src.objects) {
            if (s > 0 && !numbers[s].contains(n)) continue;
            if (s > 0 && n == src.root) continue;
            const auto o = src.pdf->object(n);
            if (!o) return fail(names.at(qsizetype(s)) + QStringLiteral(": not a PDF file of the printer"));
            QByteArray text = o->dict.toLatin1();
            if (s == 0 && n == head.root) {
                // The root of the pages of every file.
                QByteArray list = "\n[\n";
                for (const int kid : std::as_const(kids))
                    list += QByteArray::number(kid) + " 0 R\n";
                list += "]";
                static const QRegularExpression array(QStringLiteral("/Kids\\s*\\[[^\\]]*\\]"));
                static const QRegularExpression count(QStringLiteral("/Count\\s+\\d+"));
                QString dict = o->dict;
                dict.replace(array, QStringLiteral("/Kids ") + QString::fromLatin1(list));
                dict.replace(count, QStringLiteral("/Count ") + QString::number(kids.size()));
                text = dict.toLatin1();
            } else if (s > 0) {
                text = renumbered(text, number);
            }
            written.insert(number(n), at);
            put(QByteArray::number(number(n)) + " 0 obj\n" + text);
            if (o->hasStream) put("\nstream\n" + o->stream + "\nendstream");
            put("\nendobj\n");
        }
    }
    // One cross-reference section of every number up to the last.
    const int size = written.isEmpty() ? 1 : written.lastKey() + 1;
    const qint64 xref = at;
    QByteArray table = "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
        const auto it = written.constFind(n);
        table += it == written.constEnd() ? QByteArray("0000000000 00000 f \n")
                                          : QByteArray::number(*it).rightJustified(10, '0') + " 00000 n \n";
    }
    put(table);
    QByteArray trailer = "trailer\n<<\n/Size " + QByteArray::number(size) + " \n";
    if (head.info >= 0) trailer += "/Info " + QByteArray::number(head.info) + " 0 R\n";
    trailer += "/Root " + QByteArray::number(head.catalog) + " 0 R\n>>\nstartxref\n" + QByteArray::number(xref) +
               " \n%%EOF\n";
    put(trailer);
    write(piece);
    return true;
}

bool QelCompletePdfText(const QString& file, const std::function<QStringList(int page)>& itemsOfPage, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    f.close();
    PdfFile pdf(bytes);
    if (!pdf.readXref()) return true;
    const auto root = PdfFile::refOf(pdf.trailer, QStringLiteral("Root"));
    if (!root) return true;
    const auto catalog = pdf.object(*root);
    if (!catalog) return true;
    // The pages in order.
    QList<int> pages;
    {
        QList<int> todo = PdfFile::refsOf(catalog->dict, QStringLiteral("Pages"));
        int guard = 0;
        while (!todo.isEmpty() && ++guard < 1000000) {
            const int n = todo.takeFirst();
            const auto node = pdf.object(n);
            if (!node) return true;
            if (node->dict.contains(QLatin1String("/Kids"))) {
                QList<int> kids = PdfFile::refsOf(node->dict, QStringLiteral("Kids"));
                todo = kids + todo;
            } else {
                pages << n;
            }
        }
    }

    // The fonts the pages use, with what their ToUnicode maps hold.
    QHash<int, Font> fonts;
    auto fontOf = [&](int number) -> Font* {
        auto it = fonts.find(number);
        if (it != fonts.end()) return it->toUnicode < 0 ? nullptr : &*it;
        Font font;
        if (const auto o = pdf.object(number))
            if (const auto tu = PdfFile::refOf(o->dict, QStringLiteral("ToUnicode")))
                if (const auto cmap = pdf.streamOf(*tu)) {
                    font.toUnicode = *tu;
                    font.mapped = toUnicodeEntries(*cmap);
                }
        it = fonts.insert(number, font);
        return it->toUnicode < 0 ? nullptr : &*it;
    };

    // Each page's font names; a file whose fonts map every glyph they hold
    // (their CIDSet) needs nothing more.
    QList<QHash<QByteArray, int>> fontsOfPage(pages.size());
    bool lacking = false;
    for (qsizetype k = 0; k < pages.size(); ++k) {
        const auto page = pdf.object(pages.at(k));
        if (!page) continue;
        QString resources = PdfFile::subDict(page->dict, QStringLiteral("Resources"));
        if (resources.isEmpty())
            if (const auto r = PdfFile::refOf(page->dict, QStringLiteral("Resources")))
                if (const auto o = pdf.object(*r)) resources = o->dict;
        QString fontDict = PdfFile::subDict(resources, QStringLiteral("Font"));
        if (fontDict.isEmpty())
            if (const auto r = PdfFile::refOf(resources, QStringLiteral("Font")))
                if (const auto o = pdf.object(*r)) fontDict = o->dict;
        static const QRegularExpression entry(QStringLiteral("/([^\\s/<>\\[\\]()]+)\\s+(\\d+)\\s+\\d+\\s+R"));
        for (auto it = entry.globalMatch(fontDict); it.hasNext();) {
            const auto m = it.next();
            const int number = m.captured(2).toInt();
            fontsOfPage[k].insert(m.captured(1).toLatin1(), number);
            if (fonts.contains(number)) continue;
            Font* font = fontOf(number);
            if (font && !lacking) lacking = !mapsItsGlyphs(pdf, number, *font);
        }
    }
    if (!lacking) return true;

    for (qsizetype k = 0; k < pages.size(); ++k) {
        const auto page = pdf.object(pages.at(k));
        if (!page) continue;
        const QHash<QByteArray, int>& fontNames = fontsOfPage.at(k);
        QByteArray content;
        bool readable = true;
        for (const int c : PdfFile::refsOf(page->dict, QStringLiteral("Contents"))) {
            const auto s = pdf.streamOf(c);
            if (!s) readable = false;
            else content += *s + '\n';
        }
        if (!readable) continue;
        const QList<TextBlock> blocks = textBlocks(content);
        // Only a page showing glyphs its fonts do not map is painted again.
        lacking = false;
        for (const TextBlock& b : blocks) {
            Font* font = fontOf(fontNames.value(b.font, -1));
            if (!font) continue;
            for (const int g : b.glyphs)
                if (g != 0 && !font->mapped.contains(g)) lacking = true;
        }
        if (!lacking) continue;
        const QStringList items = itemsOfPage(int(k));
        if (items.size() != blocks.size()) continue;
        // The blocks are these items when every glyph the fonts map is the
        // item's character there; else the page maps nothing.
        bool agrees = true;
        for (qsizetype b = 0; b < blocks.size() && agrees; ++b) {
            const Font* font = fontOf(fontNames.value(blocks[b].font, -1));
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
            Font* font = fontOf(fontNames.value(blocks[b].font, -1));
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

    // The new maps, appended as an update of the file.
    QByteArray update;
    QMap<int, qint64> written;
    for (const Font& font : std::as_const(fonts)) {
        if (font.toUnicode < 0) continue;
        QList<int> glyphs;
        for (auto it = font.added.constBegin(); it != font.added.constEnd(); ++it)
            if (!font.conflicting.contains(it.key())) glyphs << it.key();
        if (glyphs.isEmpty() || written.contains(font.toUnicode)) continue;
        std::sort(glyphs.begin(), glyphs.end());
        const auto cmap = pdf.streamOf(font.toUnicode);
        if (!cmap) continue;
        QByteArray chars;
        for (qsizetype from = 0; from < glyphs.size(); from += 100) {
            const qsizetype count = std::min<qsizetype>(100, glyphs.size() - from);
            chars += QByteArray::number(count) + " beginbfchar\n";
            for (qsizetype i = from; i < from + count; ++i)
                chars += '<' + QByteArray::number(glyphs[i], 16).rightJustified(4, '0').toUpper() + "> <" +
                         utf16Hex(font.added.value(glyphs[i])) + ">\n";
            chars += "endbfchar\n";
        }
        QByteArray text = *cmap;
        const qsizetype end = text.lastIndexOf("endcmap");
        if (end < 0) continue;
        text.insert(end, chars);
        written.insert(font.toUnicode, bytes.size() + 1 + update.size());
        update += QByteArray::number(font.toUnicode) + " 0 obj\n<< /Length " + QByteArray::number(text.size()) +
                  " >>\nstream\n" + text + "\nendstream\nendobj\n";
    }
    if (written.isEmpty()) return true;
    const qint64 xref = bytes.size() + 1 + update.size();
    update += "xref\n";
    for (auto it = written.constBegin(); it != written.constEnd(); ++it)
        update += QByteArray::number(it.key()) + " 1\n" + QByteArray::number(*it).rightJustified(10, '0') +
                  " 00000 n \n";
    QByteArray trailer = "trailer\n<<\n/Size " +
                         QByteArray::number(PdfFile::intOf(pdf.trailer, QStringLiteral("Size")).value_or(0)) +
                         "\n/Root " + QByteArray::number(*root) + " 0 R\n";
    if (const auto info = PdfFile::refOf(pdf.trailer, QStringLiteral("Info")))
        trailer += "/Info " + QByteArray::number(*info) + " 0 R\n";
    trailer += "/Prev " + QByteArray::number(pdf.startxref) + "\n>>\nstartxref\n" + QByteArray::number(xref) +
               "\n%%EOF\n";
    update += trailer;

    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write('\n' + update) != update.size() + 1 ||
        !f.flush()) {
        if (error) *error = f.errorString();
        return false;
    }
    f.close();
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}
