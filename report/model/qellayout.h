#pragma once
// Text measuring and line breaking of cells. Every measurement of cell text
// goes through one replaceable measurer, so that layouts can be checked
// with a measurer whose numbers do not depend on the installed fonts.

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;

class TQelTextMeasurer {
public:
    virtual ~TQelTextMeasurer() = default;
    // Height of one line of text in the font.
    virtual int LineHeight(const QFont& font) const = 0;
    // Width of a text on one line.
    virtual int TextWidth(const QFont& font, const QString& text) const = 0;
    // The widths of many texts, in their order; a measurer may take them
    // all at once. `keep`: they are measured ahead, to be asked again one
    // by one; a measurer may keep their widths for that.
    virtual QList<int> TextWidths(const QFont& font, const QList<QString>& texts, bool keep = true) const;
};

// The most widths of texts measured ahead a font keeps: past them, a
// caller measures its texts without keeping them (they would be dropped
// before they are asked again).
inline constexpr qsizetype QelMostKeptTextWidths = 1000000;

// QFontMetrics at the font's pixel size (page pixels at 96 per inch).
class TQelFontMetricsMeasurer : public TQelTextMeasurer {
public:
    int LineHeight(const QFont& font) const override;
    int TextWidth(const QFont& font, const QString& text) const override;
    // On a few threads when the texts are many; with `keep`, the widths
    // are kept for TextWidth until the printing ends.
    QList<int> TextWidths(const QFont& font, const QList<QString>& texts, bool keep = true) const override;
};

// Fixed widths for tests: a character of the font's pixel size p is
// (p + 1) / 2 wide, twice that for East Asian wide characters; a line is
// p + 2 high.
class TQelFixedMeasurer : public TQelTextMeasurer {
public:
    int LineHeight(const QFont& font) const override;
    int TextWidth(const QFont& font, const QString& text) const override;
};

// Drops the widths the QFontMetrics measurer keeps on this thread for a
// font past those of an everyday report (a large report's printing ends).
void QelTrimTextWidths();
// Drops every width it keeps on this thread: what follows measures as a
// first printing does.
void QelForgetTextWidths();
// The widths the QFontMetrics measurer keeps on the calling thread, as they
// are now, for other threads to read.
struct QelSharedTextWidths;
std::shared_ptr<const QelSharedTextWidths> QelShareTextWidths();
// The calling thread keeps the widths of few texts in each font: it draws
// a run of pages apart, measuring most texts once, while the widths the
// report was prepared with stay with the thread that prepared it. Texts
// `shared` holds the width of (the preparing thread's) are not measured
// again.
void QelKeepFewTextWidths(std::shared_ptr<const QelSharedTextWidths> shared = {});
// The calling thread also reads the widths `shared` holds, measuring none
// of its texts again, until it is called again; none lets them go.
void QelReadSharedTextWidths(std::shared_ptr<const QelSharedTextWidths> shared);

// The measurer of the run (the QFontMetrics one until another is set).
TQelTextMeasurer& QelMeasurer();
// Installs a measurer; none restores the default. Returns the previous one.
std::shared_ptr<TQelTextMeasurer> SetQelMeasurer(std::shared_ptr<TQelTextMeasurer> measurer);

// The pixel size of a font whether it was given in pixels or in points.
int QelFontPixelSize(const QFont& font);

// Lines of a text: hard breaks at CR LF, LF or CR (a final break adds no
// line); with wrap, a line longer than width breaks after blanks or between
// East Asian characters, and a word longer than the width is broken between
// characters. Blanks at a wrapped line's end are dropped.
QStringList QelBreakLines(const TQelTextMeasurer& m, const QFont& font, const QString& text, int width, bool wrap);
// How many lines QelBreakLines gives.
int QelCountLines(const TQelTextMeasurer& m, const QFont& font, const QString& text, int width, bool wrap);

struct TQelTextLine {
    QString Text;
    QRect Rect; // where the line is drawn
};

// Lines placed in a rectangle from its top: left-aligned for hAlign 0,
// centred for 1, right-aligned for 2.
QList<TQelTextLine> QelLayoutText(const TQelTextMeasurer& m, const QFont& font, const QString& text, const QRect& rect,
                                  int hAlign, bool wrap);

// Draws laid-out lines with the painter's font and pen. On a PDF page a
// text drawn again is drawn from the glyph runs it was shaped into once on
// the calling thread.
void QelDrawTextLines(QPainter& painter, const QList<TQelTextLine>& lines);
// Drops the glyph runs the calling thread keeps (its printing ends).
void QelForgetShapedTexts();
