#include "qellayout.h"

#include "qelwidthtable.h"
#include "report/common/qelthreads.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QScopeGuard>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::shared_ptr<TQelTextMeasurer>& currentMeasurer()
{
    static std::shared_ptr<TQelTextMeasurer> m = std::make_shared<TQelFontMetricsMeasurer>();
    return m;
}

// East Asian wide characters: a line may break before or after each.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && isBlank(s.at(e - 1)))
        --e;
    return s.left(e);
}

// Units a line may break between: a word with its trailing blanks, or one
// wide character with its trailing blanks. They follow each other in the
// paragraph.
QStringList breakUnits(const QString& para)
{
    QStringList units;
    qsizetype start = 0;
    bool curWide = false;
    for (qsizetype i = 0; i < para.size();) {
        const qsizetype n = para.at(i).isHighSurrogate() && i + 1 < para.size() ? 2 : 1;
        const char32_t code = n == 2 ? QChar::surrogateToUcs4(para.at(i), para.at(i + 1)) : para.at(i).unicode();
        if (isBlank(para.at(i))) {
            i += n;
            continue;
        }
        const bool wide = isWide(code);
        if (i > start && (wide || curWide || isBlank(para.at(i - 1)))) {
            units << para.mid(start, i - start);
            start = i;
        }
        i += n;
        curWide = wide;
    }
    if (start < para.size()) units << para.mid(start);
    return units;
}

void wrapParagraph(const TQelTextMeasurer& m, const QFont& font, const QString& para, int width, QStringList& out)
{
    // Most values fit on one line: one measure instead of one per unit.
    const QString whole = trimRight(para);
    if (m.TextWidth(font, whole) <= width) {
        out << whole;
        return;
    }
    QString line;
    // The line's first `checked` characters: every prefix of them fits.
    qsizetype checked = 0;
    QString prefix;
    for (const QString& unit : breakUnits(para)) {
        const QString candidate = line + unit;
        if (line.isEmpty() || m.TextWidth(font, trimRight(candidate)) <= width) {
            line = candidate;
        } else {
            out << trimRight(line);
            line = unit;
            checked = 0;
        }
        // A word wider than the line is broken between characters; the scan
        // stops at the first character that does not fit. The prefixes
        // scanned for the line before this unit are not measured again.
        for (;;) {
            const QString trimmed = trimRight(line);
            qsizetype fit = std::min(checked, trimmed.size());
            bool all = true;
            // Each prefix grows in one text, a character at a time.
            if (fit < trimmed.size()) {
                prefix = trimmed.left(fit);
                prefix.reserve(trimmed.size());
            }
            for (qsizetype k = fit + 1; k <= trimmed.size(); ++k) {
                prefix.append(trimmed.at(k - 1));
                if (k < trimmed.size() && trimmed.at(k).isLowSurrogate()) continue;
                if (m.TextWidth(font, prefix) > width) {
                    all = false;
                    break;
                }
                fit = k;
            }
            if (all) {
                checked = trimmed.size();
                break;
            }
            if (fit == 0) fit = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
            if (fit >= trimmed.size()) break;
            out << line.left(fit);
            line = line.mid(fit);
            checked = 0;
        }
    }
    out << trimRight(line);
}

} // namespace

namespace {

// The widths a font keeps: those of an everyday report's values, measured
// while it is prepared and read again while it is drawn. A full table
// starts again: measuring a text again costs less than a table too large
// for the processor's caches. Texts measured ahead (TextWidths) make room
// for themselves and as many more, up to the largest bound, until the
// printing ends.
constexpr qsizetype kEverydayWidths = 65536;
constexpr qsizetype kMaxWidthsPerFont = QelMostKeptTextWidths;

// The room a font of the thread makes again: everyday, or few on a thread
// drawing pages apart.
qsizetype& everydayRoom()
{
    thread_local qsizetype room = kEverydayWidths;
    return room;
}

// Metrics of the fonts met so far and the widths measured in them, per
// thread.
struct FontEntry {
    QFontMetrics metrics;
    TQelWidthTable widths;
    qsizetype room = everydayRoom();
    // The widths of the same font another thread shares with this one.
    const TQelWidthTable* shared = nullptr;
    int height = -1; // metrics.height(), once asked

    void keep(const TQelWidthTable::Key& key, int width)
    {
        if (widths.size() >= room) widths.clear();
        widths.insert(key, width);
    }
};

std::vector<std::pair<QFont, std::unique_ptr<FontEntry>>>& fontEntries()
{
    thread_local std::vector<std::pair<QFont, std::unique_ptr<FontEntry>>> fonts;
    return fonts;
}

// The widths another thread shares with this one.
std::shared_ptr<const QelSharedTextWidths>& sharedWithThread()
{
    thread_local std::shared_ptr<const QelSharedTextWidths> shared;
    return shared;
}

} // namespace

struct QelSharedTextWidths {
    // Copies of the sharing thread's tables: read only, by any thread.
    std::vector<std::pair<QFont, TQelWidthTable>> fonts;
};

namespace {

const TQelWidthTable* sharedWidthsOf(const QFont& font)
{
    const std::shared_ptr<const QelSharedTextWidths>& shared = sharedWithThread();
    if (!shared) return nullptr;
    for (const auto& [f, widths] : shared->fonts)
        if (f == font) return &widths;
    return nullptr;
}

FontEntry& fontEntry(const QFont& font)
{
    // A report uses a handful of fonts: a short list compared by value.
    std::vector<std::pair<QFont, std::unique_ptr<FontEntry>>>& fonts = fontEntries();
    thread_local qsizetype last = -1;
    if (last >= 0 && fonts[size_t(last)].first.isCopyOf(font)) return *fonts[size_t(last)].second;
    // Cells share their fonts' data (LogFontToFont): found by it first,
    // then compared field by field.
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].first.isCopyOf(font)) {
            last = qsizetype(i);
            return *fonts[i].second;
        }
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].first == font) {
            last = qsizetype(i);
            return *fonts[i].second;
        }
    if (fonts.size() >= 64) fonts.clear();
    fonts.emplace_back(font, std::make_unique<FontEntry>(FontEntry{QFontMetrics(font), {}}));
    fonts.back().second->shared = sharedWidthsOf(font);
    last = qsizetype(fonts.size()) - 1;
    return *fonts.back().second;
}

} // namespace

namespace {

// Drops the widths of each font keeping more than `kept`; every font makes
// everyday room again.
void dropWidths(qsizetype kept)
{
    for (auto& [font, entry] : fontEntries()) {
        if (entry->widths.size() > kept) entry->widths = {};
        entry->room = everydayRoom();
    }
}

} // namespace

void QelTrimTextWidths()
{
    dropWidths(everydayRoom());
}

std::shared_ptr<const QelSharedTextWidths> QelShareTextWidths()
{
    auto shared = std::make_shared<QelSharedTextWidths>();
    for (const auto& [font, entry] : fontEntries())
        if (!entry->widths.isEmpty()) shared->fonts.emplace_back(font, entry->widths);
    return shared;
}

void QelKeepFewTextWidths(std::shared_ptr<const QelSharedTextWidths> shared)
{
    everydayRoom() = 1024;
    dropWidths(everydayRoom());
    QelReadSharedTextWidths(std::move(shared));
}

void QelReadSharedTextWidths(std::shared_ptr<const QelSharedTextWidths> shared)
{
    sharedWithThread() = std::move(shared);
    for (auto& [font, entry] : fontEntries())
        entry->shared = sharedWidthsOf(font);
}

void QelForgetTextWidths()
{
    dropWidths(0);
}

int TQelFontMetricsMeasurer::LineHeight(const QFont& font) const
{
    FontEntry& e = fontEntry(font);
    if (e.height < 0) e.height = e.metrics.height();
    return e.height;
}

int TQelFontMetricsMeasurer::TextWidth(const QFont& font, const QString& text) const
{
    FontEntry& e = fontEntry(font);
    const TQelWidthTable::Key key(text);
    if (const int* w = e.widths.find(key)) return *w;
    if (e.shared)
        if (const int* w = e.shared->find(key)) return *w;
    const int w = e.metrics.horizontalAdvance(text);
    e.keep(key, w);
    return w;
}

QList<int> TQelTextMeasurer::TextWidths(const QFont& font, const QList<QString>& texts, bool) const
{
    QList<int> widths;
    widths.reserve(texts.size());
    for (const QString& text : texts)
        widths << TextWidth(font, text);
    return widths;
}

QList<int> TQelFontMetricsMeasurer::TextWidths(const QFont& font, const QList<QString>& texts, bool keep) const
{
    constexpr qsizetype kPerThread = 4096;
    const qsizetype threads = std::min<qsizetype>(
        {qsizetype(std::max(1u, std::thread::hardware_concurrency())), 4, texts.size() / kPerThread});
    FontEntry& e = fontEntry(font);
    // Measured ahead to be read again: kept, within the largest bound.
    if (keep) e.room = std::max(e.room, std::min(kMaxWidthsPerFont, 2 * (e.widths.size() + texts.size())));
    if (threads < 2 || (keep && e.widths.size() + texts.size() >= kMaxWidthsPerFont))
        return TQelTextMeasurer::TextWidths(font, texts, keep);
    // Each thread measures its share once per distinct text, in its own
    // metrics; the widths are kept here afterwards.
    QList<int> widths(texts.size());
    std::vector<TQelWidthTable> shares(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    const qsizetype step = (texts.size() + threads - 1) / threads;
    const auto measure = [&](qsizetype t) {
        // A font of its own: threads sharing one keep taking its engine
        // from each other's font cache under the font database's lock.
        QFont own(font);
        own.setKerning(!font.kerning());
        own.setKerning(font.kerning());
        const QFontMetrics metrics(own);
        TQelWidthTable& seen = shares[size_t(t)];
        int* out = widths.data();
        const qsizetype end = std::min(texts.size(), (t + 1) * step);
        // Room for every text at once: the table does not grow, and
        // the part of it that few distinct texts leave unused is never
        // touched.
        seen.reserve(end - t * step);
        for (qsizetype i = t * step; i < end; ++i) {
            const QString& text = texts.at(i);
            const TQelWidthTable::Key key(text);
            if (const int* w = seen.find(key)) {
                out[i] = *w;
            } else {
                out[i] = metrics.horizontalAdvance(text);
                seen.insert(key, out[i]);
            }
        }
    };
    // A share whose thread the system refuses is measured here, after the
    // others are started.
    std::vector<qsizetype> here;
    here.reserve(size_t(threads));
    const auto joinWorkers = qScopeGuard([&workers] {
        for (std::thread& w : workers)
            if (w.joinable()) w.join();
    });
    for (qsizetype t = 0; t < threads; ++t) {
        std::thread started = QelStartThread([&measure, t] { measure(t); });
        if (started.joinable())
            workers.push_back(std::move(started));
        else
            here.push_back(t);
    }
    for (const qsizetype t : here)
        measure(t);
    for (std::thread& w : workers)
        w.join();
    if (!keep) return widths;
    qsizetype seenCount = 0;
    for (const TQelWidthTable& seen : shares)
        seenCount += seen.size();
    e.widths.reserve(std::min(e.room, e.widths.size() + seenCount));
    for (const TQelWidthTable& seen : shares)
        seen.forEach([&e](const TQelWidthTable::Key& key, int width) { e.keep(key, width); });
    return widths;
}

int TQelFixedMeasurer::LineHeight(const QFont& font) const
{
    return QelFontPixelSize(font) + 2;
}

int TQelFixedMeasurer::TextWidth(const QFont& font, const QString& text) const
{
    const int narrow = (QelFontPixelSize(font) + 1) / 2;
    int w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        w += isWide(c) ? 2 * narrow : narrow;
    }
    return w;
}

TQelTextMeasurer& QelMeasurer()
{
    return *currentMeasurer();
}

std::shared_ptr<TQelTextMeasurer> SetQelMeasurer(std::shared_ptr<TQelTextMeasurer> measurer)
{
    std::shared_ptr<TQelTextMeasurer> previous = currentMeasurer();
    currentMeasurer() = measurer ? std::move(measurer) : std::make_shared<TQelFontMetricsMeasurer>();
    return previous;
}

int QelFontPixelSize(const QFont& font)
{
    if (font.pixelSize() > 0) return font.pixelSize();
    return std::max(1, int(std::lround(font.pointSizeF() * 96 / 72)));
}

QStringList QelBreakLines(const TQelTextMeasurer& m, const QFont& font, const QString& text, int width, bool wrap)
{
    QStringList paragraphs;
    qsizetype start = 0, i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            paragraphs << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size() || paragraphs.isEmpty()) paragraphs << text.mid(start);
    if (!wrap) return paragraphs;
    QStringList lines;
    for (const QString& para : std::as_const(paragraphs))
        wrapParagraph(m, font, para, width, lines);
    return lines;
}

int QelCountLines(const TQelTextMeasurer& m, const QFont& font, const QString& text, int width, bool wrap)
{
    // One paragraph that need not or does not wrap is one line.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) &&
        (!wrap || m.TextWidth(font, trimRight(text)) <= width))
        return 1;
    return int(QelBreakLines(m, font, text, width, wrap).size());
}

QList<TQelTextLine> QelLayoutText(const TQelTextMeasurer& m, const QFont& font, const QString& text, const QRect& rect,
                                  int hAlign, bool wrap)
{
    QList<TQelTextLine> out;
    const int lh = m.LineHeight(font);
    int y = rect.top();
    auto place = [&](const QString& line, int w) {
        int x = rect.left();
        if (hAlign == 1)
            x += (rect.width() - w) / 2;
        else if (hAlign == 2)
            x += rect.width() - w;
        out.append({line, QRect(x, y, w, lh)});
        y += lh;
    };
    // Most values are one paragraph that fits: measured once.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
        const QString line = wrap ? trimRight(text) : text;
        const int w = m.TextWidth(font, line);
        if (!wrap || w <= rect.width()) {
            place(line, w);
            return out;
        }
    }
    for (const QString& line : QelBreakLines(m, font, text, rect.width(), wrap))
        place(line, m.TextWidth(font, line));
    return out;
}

namespace {

// Text the plain baseline path draws as the formatted path would: no
// control characters (tabs, separators) that the formatted path expands,
// no surrogate pairs.
bool plainLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u == QChar::Nbsp ||
            u == 0x00ad || c.isSurrogate())
            return false;
    }
    return true;
}

// What a cache keeps per font and resolution, for the few fonts a page
// draws in: the font last found is looked at first, and a font past 16
// starts them again (full() is called to empty them).
template <typename Data> struct PerFont {
    struct Entry {
        QFont font;
        int dpiX = 0, dpiY = 0;
        Data data;
    };

    template <typename Full> Entry& find(const QFont& font, int dpiX, int dpiY, Full full)
    {
        const auto matches = [&](const Entry& e) { return e.dpiX == dpiX && e.dpiY == dpiY && e.font == font; };
        if (last < entries.size() && matches(entries[last])) return entries[last];
        for (size_t i = 0; i < entries.size(); ++i)
            if (matches(entries[i])) {
                last = i;
                return entries[i];
            }
        if (entries.size() >= 16) full();
        entries.push_back({font, dpiX, dpiY, {}});
        last = entries.size() - 1;
        return entries[last];
    }
    size_t indexOf(const Entry& e) const { return size_t(&e - entries.data()); }
    void clear()
    {
        entries.clear();
        last = 0;
    }

    std::vector<Entry> entries;
    size_t last = 0;
};

// The ascent a laid-out line of one character has in the painter's font:
// the font's own, or that of the fallback font drawing the character. A
// line's ascent is the largest of its characters'. Kept per font and
// resolution, for the few fonts a page draws in.
class AscentCache {
public:
    qreal lineAscent(QPainter& painter, const QString& text)
    {
        QPaintDevice* device = painter.device();
        const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
        auto& e = fonts.find(painter.font(), dpiX, dpiY, [this] { fonts.clear(); });
        qreal a = 0;
        for (const QChar c : text) {
            auto it = e.data.constFind(c.unicode());
            if (it == e.data.constEnd()) it = e.data.insert(c.unicode(), measure(e.font, c, device));
            a = std::max(a, *it);
        }
        return a;
    }

private:
    static qreal measure(const QFont& font, QChar c, QPaintDevice* device)
    {
        QTextLayout layout(QString(c), font, device);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        return line.isValid() ? line.ascent() : 0;
    }

    PerFont<QHash<char16_t, qreal>> fonts;
};

// Texts drawn on a PDF page again, each shaped once more per font and
// resolution on the drawing thread: its glyph runs, their positions from
// the baseline at the line's start, kept with the line's ascent. Identical
// texts of other rows and pages are drawn from the same runs. Font engines belong to their
// thread, so each thread keeps its own runs; a font keeps a bounded number
// of texts and starts again when they are many.
class ShapedTextCache {
public:
    struct Shaped {
        QList<QGlyphRun> runs;
        qreal ascent = 0;
        bool drawable = false; // false: drawn as text (right-to-left)
    };

    // The runs of a text met before in the painter's font; null the first
    // time: a text met once (a code, a name, an amount) is drawn as text,
    // which shapes it no dearer than laying it out would.
    const Shaped* shaped(QPainter& painter, AscentCache& ascents, const QString& text)
    {
        QPaintDevice* device = painter.device();
        const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
        auto& e = fonts.find(painter.font(), dpiX, dpiY, [this] { clear(); });
        auto it = e.data.constFind(text);
        if (it != e.data.constEnd()) return &*it;
        // A text is known as met before by its hash in a slot of a fixed
        // table: one whose slot another took meanwhile is drawn as text
        // again, which only costs its shaping.
        if (seen.empty()) seen.assign(kSeenSlots, 0);
        const size_t key = qHash(text, fonts.indexOf(e)) | 1;
        size_t& slot = seen[key & (kSeenSlots - 1)];
        if (slot != key) {
            slot = key;
            return nullptr;
        }
        if (textCount >= kMostTexts) {
            for (auto& other : fonts.entries)
                other.data.clear();
            textCount = 0;
        }
        ++textCount;
        return &*e.data.insert(text, shape(e.font, device, ascents.lineAscent(painter, text), text));
    }

private:
    // Bounds per thread, over its fonts: the runs of 4,096 texts (about
    // 2 MB), the hashes of 16,384 texts met (128 kB).
    static constexpr qsizetype kMostTexts = 4096;
    static constexpr size_t kSeenSlots = 16384;
    qsizetype textCount = 0;
    std::vector<size_t> seen;

    // Text whose glyphs follow each other left to right, one cluster per
    // character or ligature, as a laid-out line places them.
    static bool leftToRight(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x0590) continue;
            switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirPDF:
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
            case QChar::DirPDI:
                return false;
            default:
                break;
            }
        }
        return true;
    }

    static Shaped shape(const QFont& font, QPaintDevice* device, qreal ascent, const QString& text)
    {
        Shaped s;
        s.ascent = ascent;
        if (!leftToRight(text)) return s;
        QTextLayout layout(text, font, device);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid()) return s;
        const qreal baseline = line.y() + line.ascent();
        s.runs = line.glyphRuns();
        for (QGlyphRun& run : s.runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p.ry() -= baseline;
            run.setPositions(positions);
        }
        s.drawable = true;
        return s;
    }

public:
    void clear()
    {
        fonts.clear();
        textCount = 0;
        seen = {};
    }

private:
    PerFont<QHash<QString, Shaped>> fonts;
};

ShapedTextCache& shapedTexts()
{
    thread_local ShapedTextCache texts;
    return texts;
}

} // namespace

void QelForgetShapedTexts()
{
    shapedTexts().clear();
}

void QelDrawTextLines(QPainter& painter, const QList<TQelTextLine>& lines)
{
    // A single left-aligned line starts at the top of its box: its baseline
    // lies one line ascent below. Drawing at the baseline skips the line
    // breaking of the formatted path.
    thread_local AscentCache cache;
    ShapedTextCache& shaped = shapedTexts();
    // A PDF page takes the glyph runs a text was shaped into once; other
    // devices (the screen, the text recorder) draw the text itself.
    const QPaintEngine* engine = painter.paintEngine();
    const QFont& font = painter.font();
    const bool runs =
        engine && engine->type() == QPaintEngine::Pdf && !font.underline() && !font.strikeOut() && !font.overline();
    for (const TQelTextLine& line : lines) {
        if (line.Text.isEmpty()) continue;
        if (plainLine(line.Text)) {
            if (runs) {
                const ShapedTextCache::Shaped* s = shaped.shaped(painter, cache, line.Text);
                if (s && s->drawable) {
                    const QPointF origin(line.Rect.left(), line.Rect.top() + s->ascent);
                    for (const QGlyphRun& run : s->runs)
                        painter.drawGlyphRun(origin, run);
                    continue;
                }
            }
            painter.drawText(QPointF(line.Rect.left(), line.Rect.top() + cache.lineAscent(painter, line.Text)),
                             line.Text);
            continue;
        }
        painter.drawText(QRect(line.Rect.left(), line.Rect.top(), std::max(1, line.Rect.width()), line.Rect.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, line.Text);
    }
}
