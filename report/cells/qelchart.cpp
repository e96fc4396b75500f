/*
 * Turns lines of labels and values into chart series, paints them, and keeps the result as a
 * metafile holding one bitmap. Calculate fills DataLines from a data set and calls BuildChart,
 * which parses them into Series, paints these on an image with QelPaintChart, encodes it with
 * QelChartMetafile and hands the bytes to setPicture. That decodes the bytes again, so DrawContent
 * normally just scales a ready image into the cell. The stream holds the picture bytes, options
 * and expressions but neither DataLines nor Series, so a loaded cell shows its stored picture
 * until the chart is built again.
 */
#include "qelchart.h"

#include "report/model/qeluibase.h"
#include "report/model/qelregistry.h"
#include "report/common/variant.h"
#include "report/data/datalist.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/expr/parser.h"
#include "report/model/qeldraw.h"
#include "report/model/qelreport.h"
#include "platform/numbers.h"
#include "report/model/qelstream.h"

#include <QIODevice>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <set>

// ---- Values and the largest values

double QelChartValue(const QString& text)
{
    // The number is cut out from the first ASCII digit to the last, so currency signs and units
    // around it drop away and thousands commas are removed: "$1,234.50 net" gives 1234.5. Text
    // without a digit, or with something unreadable between the digits such as "12a3", gives 0. An
    // infinite result also becomes 0, so the axis arithmetic gets finite numbers.
    const QString s = text.trimmed();
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s.at(i).isDigit() && s.at(i).unicode() < 128) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return 0;
    QString rest = s.mid(first, last - first + 1);
    rest.remove(QLatin1Char(','));
    bool ok = false;
    const double v = rest.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Splits a line at ';' and drops one empty item at the end, because Calculate ends each item with
// ';'. "a;b;" gives two items, "a;;" gives "a" and an empty one, and an empty line gives an empty
// list.
static QStringList items(const QString& line)
{
    QStringList list = line.split(QLatin1Char(';'));
    if (!list.isEmpty() && list.last().isEmpty()) list.removeLast();
    return list;
}

// Keeps the topCount largest points, largest first, and sums the others into one point named
// otherLabel. With labels A, B, C, values 5, 9, 2, a topCount of 1 and the label "Rest", the lists
// become B, Rest and 9.000, 7.000. An empty otherLabel drops the remainder.
void QelChartTop(QStringList& labels, QStringList& values, int topCount, const QString& otherLabel)
{
    // Both lists stay untouched, in their given order, when there is nothing to cut or when they
    // differ in length; past this line the two can be indexed together.
    if (topCount <= 0 || topCount >= labels.size() || labels.size() != values.size()) return;
    // The set orders pairs by value and then by label, so walking it backwards gives the largest
    // values first, and equal values in descending label order.
    std::set<std::pair<double, QString>> pairs;
    for (qsizetype i = 0; i < labels.size(); ++i)
        pairs.insert({QelChartValue(values.at(i)), labels.at(i)});
    QStringList newLabels, newValues;
    plat::num::DecimalSum rest;
    int taken = 0;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (taken < topCount) {
            newLabels << it->second;
            // Values go back to text because BuildChart reads the list with QelChartValue
            // afterwards; they are rounded to three decimals here.
            newValues << QString::number(it->first, 'f', 3);
            ++taken;
        } else {
            rest.add(it->first);
        }
    }
    if (!otherLabel.isEmpty()) {
        newLabels << otherLabel;
        newValues << QString::number(rest.value(), 'f', 3);
    }
    labels = newLabels;
    values = newValues;
}

// ---- Painter

namespace {

const QColor kPalette[] = {QColor(0xE0, 0x40, 0x40), QColor(0x40, 0x80, 0xE0), QColor(0xF0, 0xC0, 0x20),
                           QColor(0x40, 0xB0, 0x50), QColor(0xA0, 0x50, 0xC0), QColor(0x30, 0xB0, 0xC0),
                           QColor(0xF0, 0x80, 0x30), QColor(0x80, 0x80, 0x80), QColor(0xC0, 0x60, 0x90),
                           QColor(0x20, 0x50, 0x90), QColor(0x90, 0x90, 0x20), QColor(0x60, 0x30, 0x20)};

QColor paletteColor(qsizetype i)
{
    // Colours repeat after the twelfth, so index 12 takes the first one again.
    return kPalette[i % qsizetype(std::size(kPalette))];
}

QFont chartFont()
{
    // A size in pixels rather than points, so that text keeps its proportion to the fixed pixel
    // margins of the layout.
    QFont f;
    f.setPixelSize(12);
    return f;
}

QString markText(const TQelChartSeries& s, qsizetype i, double total, quint8 style)
{
    const double v = s.Values.at(i);
    const QString value = QString::number(v, 'g', 10);
    // The share is rounded to a whole percent, so 1 of 3 gives "33%". A total of zero gives "0%"
    // instead of a division by zero.
    const QString percent = QString::number(total > 0 ? v * 100 / total : 0, 'f', 0) + QLatin1Char('%');
    // A series can have fewer labels than values: BuildChart gives labels only to a single series
    // and sets just the title of the others.
    const QString label = i < s.Labels.size() ? s.Labels.at(i) : QString();
    switch (style) {
    case cmPercent: return percent;
    case cmLabel: return label;
    case cmLabelPercent: return label + QLatin1Char(' ') + percent;
    case cmLabelValue: return label + QLatin1Char(' ') + value;
    // Also catches a style number outside the known ones, which can arrive because LoadKindTail
    // takes the byte as it is.
    default: return value;
    }
}

void drawMark(QPainter& p, const QPointF& at, const QString& text)
{
    if (text.isEmpty()) return;
    const QFontMetrics fm(p.font());
    QRectF box(0, 0, fm.horizontalAdvance(text) + 6, fm.height() + 2);
    box.moveCenter(at);
    // The pen and brush are restored at the end, so a mark doesn't change the colours of what the
    // caller draws next.
    p.save();
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(QColor(0xFF, 0xFF, 0xE0));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

// Lays the chart out from the outside in: the legend takes its strip from the right of the plot,
// then the axes take theirs from the left and bottom, then the 3D depth, and the shapes scale to
// what remains. The painter state is saved at the start, so each early return has to restore it.
// An invalid fill leaves the background as it was.
void QelPaintChart(QPainter& p, const QRect& r, const QList<TQelChartSeries>& series, const TQelChartOptions& o,
                   const QColor& fill)
{
    p.save();
    p.setClipRect(r);
    if (fill.isValid()) p.fillRect(r, fill);
    p.setFont(chartFont());
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics fm(p.font());
    const bool pie = o.ChartType == ctPie;
    const bool single = series.size() == 1;
    // Only a single series can be coloured point by point, and a pie is so even without the
    // option, since its slices would otherwise share one colour.
    const bool eachPoint = single && (o.ColorEachPoint || pie);
    auto pointColor = [&](qsizetype s, qsizetype i) { return eachPoint ? paletteColor(i) : paletteColor(s); };

    // Legend: the points of one series coloured each, else the series.
    QRect plot = r.adjusted(6, 6, -6, -6);
    if (o.ShowLegend && !series.isEmpty()) {
        QStringList entries;
        if (eachPoint)
            entries = series.first().Labels;
        else
            for (const TQelChartSeries& s : series)
                entries << s.Title;
        int w = 0;
        for (const QString& e : std::as_const(entries))
            w = std::max(w, fm.horizontalAdvance(e));
        // The widest entry plus 22 pixels for the swatch and gaps, but at most a third of the
        // chart, so long names can't squeeze out the plot.
        w = std::min(w + 22, r.width() / 3);
        QRect legend(plot.right() - w, plot.top(), w, std::min(plot.height(), int(entries.size()) * fm.height() + 6));
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::white);
        p.drawRect(legend);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const int y = legend.top() + 3 + int(i) * fm.height();
            // Entries that no longer fit the height of the legend are left out.
            if (y + fm.height() > legend.bottom() + 2) break;
            // The entry number is passed as both series and point, because an entry stands for one
            // or the other depending on eachPoint.
            p.fillRect(QRect(legend.left() + 4, y + 2, 10, fm.height() - 4), pointColor(i, i));
            p.setPen(Qt::black);
            p.drawText(QRect(legend.left() + 18, y, w - 20, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       entries.at(i));
        }
        plot.setRight(legend.left() - 6);
    }
    // The legend may have used up the width; below this size the divisions and offsets that follow
    // have no room to work with.
    if (plot.width() < 4 || plot.height() < 4 || series.isEmpty()) {
        p.restore();
        return;
    }
    // A twelfth of the shorter side, held between 3 and 12 pixels: a 100 by 60 plot gets 5.
    const int depth = o.View3D ? std::clamp(std::min(plot.width(), plot.height()) / 12, 3, 12) : 0;

    if (pie) {
        const TQelChartSeries& s = series.first();
        double total = 0;
        for (double v : s.Values)
            total += v;
        // The 3D disc is a 3:2 ellipse, so its width may reach one and a half times the plot
        // height. A 120 by 60 plot gives d = 90 and h = 60; the flat disc stays a circle of the
        // shorter side.
        const int d = std::min(plot.width(), plot.height() * (o.View3D ? 3 : 2) / 2);
        const int h = o.View3D ? d * 2 / 3 : d;
        QRect disc(0, 0, d - 8, h - 8 - depth);
        disc.moveCenter(plot.center() - QPoint(0, depth / 2));
        // Slices are shares of the total, so with a total of zero no disc or marks are drawn.
        if (total > 0) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            // The layers run from the lowest up to 0, each one pixel higher, so the dark ones form
            // the rim and the bright face is painted last, on top of them.
            for (int layer = depth; layer >= 0; --layer) {
                // Qt measures pie angles in sixteenths of a degree, counter-clockwise from three
                // o'clock. Starting at 90 degrees with negative spans puts the first slice at
                // twelve o'clock and goes clockwise; a value of 1 in a total of 4 spans -1440. The
                // running angle stays a double, so the rounding of one slice doesn't add to the
                // next.
                double start = 90 * 16;
                for (qsizetype i = 0; i < s.Values.size(); ++i) {
                    const double span = -s.Values.at(i) / total * 360 * 16;
                    const QColor c = pointColor(0, i);
                    p.setBrush(layer > 0 ? c.darker(140) : c);
                    p.setPen(layer > 0 ? Qt::NoPen : QPen(QColor(0x40, 0x40, 0x40)));
                    p.drawPie(disc.translated(0, layer), int(std::lround(start)), int(std::lround(span)));
                    start += span;
                }
            }
            if (o.ShowMarks) {
                double start = 90;
                for (qsizetype i = 0; i < s.Values.size(); ++i) {
                    const double span = s.Values.at(i) / total * 360;
                    // Middle of the slice in radians. The sine is subtracted below because y grows
                    // downwards, and 0.36 of the diameter puts the mark at 72 percent of the
                    // radius, inside the slice.
                    const double mid = (start - span / 2) * M_PI / 180;
                    const QPointF at(disc.center().x() + std::cos(mid) * disc.width() * 0.36,
                                     disc.center().y() - std::sin(mid) * disc.height() * 0.36);
                    drawMark(p, at, markText(s, i, total, o.MarkStyle));
                    start -= span;
                }
            }
        }
        p.restore();
        return;
    }

    qsizetype count = 0;
    double maxValue = 0;
    for (const TQelChartSeries& s : series) {
        // The longest series sets the number of slots; shorter ones leave their last slots empty.
        count = std::max(count, s.Values.size());
        for (double v : s.Values)
            maxValue = std::max(maxValue, v);
    }
    if (count == 0) {
        p.restore();
        return;
    }
    // The value axis runs to a round number with room for the marks.
    double step = 1;
    if (maxValue > 0) {
        // Aims at about four steps over the largest value plus ten percent, then rounds the step
        // up to 1, 2, 5 or 10 times a power of ten. For a maximum of 80, raw is 22 and magnitude
        // 10, so the step is 50; two ticks cover 88 and the axis ends at 100.
        const double raw = maxValue * 1.1 / 4;
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        step = magnitude * (raw <= magnitude ? 1 : raw <= 2 * magnitude ? 2 : raw <= 5 * magnitude ? 5 : 10);
    }
    // The small subtraction keeps a quotient that rounding left just above a whole number from
    // adding a tick. At least one tick remains, so with values of zero the axis ends at 1 and the
    // scaling doesn't divide by zero.
    const int ticks = std::max(1, int(std::ceil(maxValue * 1.1 / step - 1e-9)));
    maxValue = step * ticks;
    const bool horiz = o.ChartType == ctHorizBar;
    // Categories are named only for a single series; with several, the labels are the series
    // titles and stand in the legend.
    QStringList categories = single ? series.first().Labels : QStringList();
    if (o.ShowAxes) {
        const int left = fm.horizontalAdvance(QString::number(maxValue, 'g', 6)) + 6;
        int catWidth = 0;
        for (const QString& c : std::as_const(categories))
            catWidth = std::max(catWidth, fm.horizontalAdvance(c));
        // The left margin holds the category names for horizontal bars, limited to a third of the
        // plot, and otherwise the width of the largest axis number. The bottom margin holds one
        // line of text.
        plot.adjust(horiz ? std::min(catWidth + 6, plot.width() / 3) : left, 0, 0, -fm.height() - 4);
    }
    // Frees the space at the top and right into which the back wall and the 3D faces are shifted.
    plot.adjust(0, depth, -depth, 0);
    if (plot.width() < 4 || plot.height() < 4) {
        p.restore();
        return;
    }
    // Back wall and floor of the 3D view.
    if (depth > 0) {
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot.translated(depth, -depth));
        p.drawLine(plot.bottomLeft(), plot.bottomLeft() + QPoint(depth, -depth));
        p.drawLine(plot.bottomRight(), plot.bottomRight() + QPoint(depth, -depth));
    }
    const double valueSpan = horiz ? plot.width() : plot.height();
    auto scaled = [&](double v) { return v / maxValue * valueSpan; };
    const double slot = (horiz ? plot.height() : plot.width()) / double(count);
    if (o.ShowAxes) {
        p.setPen(Qt::black);
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawLine(plot.bottomLeft(), plot.topLeft());
        for (int k = 0; k <= ticks; ++k) {
            const double v = step * k;
            const QString t = QString::number(v, 'g', 10);
            if (horiz) {
                const int x = plot.left() + int(scaled(v));
                p.drawText(QRect(x - 40, plot.bottom() + 2, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, t);
            } else {
                const int y = plot.bottom() - int(scaled(v));
                p.drawText(QRect(r.left(), y - fm.height() / 2, plot.left() - r.left() - 3, fm.height()),
                           Qt::AlignRight | Qt::AlignVCenter, t);
            }
        }
        for (qsizetype i = 0; i < categories.size() && i < count; ++i) {
            if (horiz) {
                const int y = plot.top() + int(slot * double(i));
                p.drawText(QRect(r.left(), y, plot.left() - r.left() - 3, int(slot)),
                           Qt::AlignRight | Qt::AlignVCenter, categories.at(i));
            } else {
                const int x = plot.left() + int(slot * double(i));
                p.drawText(QRect(x, plot.bottom() + 2, int(slot), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                           categories.at(i));
            }
        }
    }

    // Marks are collected while the shapes are drawn and painted after the last series, so that a
    // later bar or area can't cover them.
    struct Mark {
        QPointF at;
        QString text;
    };
    QList<Mark> marks;
    const qsizetype n = series.size();
    for (qsizetype si = 0; si < n; ++si) {
        const TQelChartSeries& s = series.at(si);
        double total = 0;
        for (double v : s.Values)
            total += v;
        QPolygonF line;
        for (qsizetype i = 0; i < s.Values.size(); ++i) {
            const double v = scaled(s.Values.at(i));
            const QColor c = pointColor(si, i);
            if (o.ChartType == ctBar || o.ChartType == ctHorizBar) {
                // The bars of one category share 70 percent of its slot, leaving 15 percent free
                // on either side. With a slot of 100 pixels and two series a bar is 35 wide, and
                // the two start at 15 and 50.
                const double band = slot * 0.7 / double(n);
                const double at = slot * double(i) + slot * 0.15 + band * double(si);
                QRectF bar = horiz ? QRectF(plot.left(), plot.top() + at, v, band)
                                   : QRectF(plot.left() + at, plot.bottom() - v, band, v);
                p.setPen(QColor(0x40, 0x40, 0x40));
                if (depth > 0) {
                    // Half the bar's width limits the depth, so the side face of a thin bar
                    // doesn't spread far over its neighbour.
                    const double dd = std::min<double>(depth, band / 2);
                    QPolygonF top({bar.topLeft(), bar.topLeft() + QPointF(dd, -dd), bar.topRight() + QPointF(dd, -dd),
                                   bar.topRight()});
                    QPolygonF side({bar.topRight(), bar.topRight() + QPointF(dd, -dd),
                                    bar.bottomRight() + QPointF(dd, -dd), bar.bottomRight()});
                    p.setBrush(c.lighter(130));
                    p.drawPolygon(top);
                    p.setBrush(c.darker(140));
                    p.drawPolygon(side);
                }
                p.setBrush(c);
                p.drawRect(bar);
                marks.append({horiz ? QPointF(bar.right() + 14, bar.center().y()) : QPointF(bar.center().x(), bar.top() - 9),
                              markText(s, i, total, o.MarkStyle)});
            } else {
                // Line, area and point charts put the value at the middle of its slot, under which
                // the category name is centred.
                const QPointF pt(plot.left() + slot * (double(i) + 0.5), plot.bottom() - v);
                line << pt;
                marks.append({pt - QPointF(0, 12), markText(s, i, total, o.MarkStyle)});
            }
        }
        // Bars add nothing to the line, so they are finished here.
        if (line.isEmpty()) continue;
        const QColor c = paletteColor(si);
        if (o.ChartType == ctArea) {
            QPolygonF area = line;
            // Closes the shape down to the axis below the last and first points; without these two
            // corners the polygon would close straight from the last point to the first.
            area << QPointF(line.last().x(), plot.bottom()) << QPointF(line.first().x(), plot.bottom());
            if (depth > 0) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.darker(140));
                p.drawPolygon(area.translated(depth, -depth));
            }
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.setBrush(c);
            p.drawPolygon(area);
        } else if (o.ChartType == ctLine) {
            if (depth > 0) {
                p.setPen(QPen(c.darker(140), 2));
                p.drawPolyline(line.translated(depth, -depth));
            }
            p.setPen(QPen(c, 2));
            p.drawPolyline(line);
        }
        if (o.ChartType == ctPoint || o.ChartType == ctLine) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            for (qsizetype i = 0; i < line.size(); ++i) {
                p.setBrush(pointColor(si, i));
                p.drawRect(QRectF(line.at(i) - QPointF(4, 4), QSizeF(8, 8)));
            }
        }
    }
    if (o.ShowMarks)
        for (const Mark& m : std::as_const(marks))
            drawMark(p, m.at, m.text);
    p.restore();
}

// ---- Picture format

namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr quint16 kStretchDib = 0x0F43;
constexpr quint32 kSrcCopy = 0x00CC0020;
constexpr int kPlaceableSize = 22, kHeaderSize = 18, kStretchFixed = 28, kDibHeader = 40, kEofSize = 6;
// Largest side written or accepted. It fits the signed 16-bit sizes of the bitmap record and
// bounds the memory a decoded image can take.
constexpr int kMaxSide = 8192;

void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
// Like get32, reads without a bounds check, so the caller must have compared the offset with the
// size first.
quint16 get16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 get32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qsizetype rowBytes(int width)
{
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in
    // 16.
    return (qsizetype(width) * 3 + 3) & ~qsizetype(3);
}

} // namespace

// Writes a placeable metafile with a single record that stretches a 24-bit bitmap over the bounds.
// The layout is fixed, and QelDecodeChartMetafile checks it field by field, so the two must be
// changed together. A null image gives an empty array, and an image beyond kMaxSide is cropped at
// the right and bottom.
QByteArray QelChartMetafile(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    const int w = std::clamp(img.width(), 0, kMaxSide), h = std::clamp(img.height(), 0, kMaxSide);
    if (w == 0 || h == 0) return {};
    const qsizetype stride = rowBytes(w);
    const qsizetype dibBytes = kDibHeader + stride * h;
    // Metafile sizes count 16-bit words. A 2 by 2 image has rows of 8 bytes, so the bitmap takes
    // 56 bytes and the record 42 words; with 9 words of header and 3 of end record fileWords is
    // 54, and the whole array has 130 bytes.
    const quint32 recordWords = quint32((kStretchFixed + dibBytes + 1) / 2);
    const quint32 fileWords = quint32(kHeaderSize / 2) + recordWords + quint32(kEofSize / 2);
    QByteArray b;
    b.reserve(kPlaceableSize + qsizetype(fileWords) * 2);
    // Placeable header: key, handle, bounds, units per inch, reserved, checksum.
    put32(b, kPlaceableKey);
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    put16(b, quint16(w));
    put16(b, quint16(h));
    put16(b, 96);
    put32(b, 0);
    // The checksum is the exclusive-or of the ten words before it, so it can be computed only once
    // those 20 bytes are in place.
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= get16(b, i * 2);
    put16(b, sum);
    // Metafile header.
    put16(b, 1);
    put16(b, kHeaderSize / 2);
    put16(b, 0x0300);
    put32(b, fileWords);
    put16(b, 0);
    put32(b, recordWords);
    put16(b, 0);
    // The bitmap, stretched over the bounds.
    put32(b, recordWords);
    put16(b, kStretchDib);
    put32(b, kSrcCopy);
    // After the colour usage word the record lists height before width and y before x, first for
    // the source and then for the destination.
    put16(b, 0);
    put16(b, quint16(h));
    put16(b, quint16(w));
    put16(b, 0);
    put16(b, 0);
    put16(b, quint16(h));
    put16(b, quint16(w));
    put16(b, 0);
    put16(b, 0);
    put32(b, kDibHeader);
    put32(b, quint32(w));
    // A positive height means that the rows are stored from the bottom up, which the loop below
    // follows.
    put32(b, quint32(h));
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, quint32(stride * h));
    put32(b, 3780);
    put32(b, 3780);
    put32(b, 0);
    put32(b, 0);
    // One buffer serves all rows; its padding bytes are never written and stay zero.
    QByteArray row(stride, '\0');
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // The bitmap stores blue, green, red.
            row[x * 3] = char(qBlue(line[x]));
            row[x * 3 + 1] = char(qGreen(line[x]));
            row[x * 3 + 2] = char(qRed(line[x]));
        }
        b.append(row);
    }
    if ((kStretchFixed + dibBytes) % 2) b.append('\0');
    // The end record: a size of three words and function 0.
    put32(b, 3);
    put16(b, 0);
    return b;
}

// Accepts just the layout QelChartMetafile writes and returns false for anything else, with the
// image left null. The image is assigned only after the last check, so a caller never sees a
// half-read one.
bool QelDecodeChartMetafile(const QByteArray& b, QImage& image)
{
    image = QImage();
    const qsizetype size = b.size();
    constexpr qsizetype fixed = kPlaceableSize + kHeaderSize + kStretchFixed + kDibHeader + kEofSize;
    // This size covers the fixed parts, 114 bytes together, so the header reads below stay inside
    // the array before any size field has been believed.
    if (size < fixed || get32(b, 0) != kPlaceableKey) return false;
    quint16 sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= get16(b, i * 2);
    if (sum != get16(b, 20)) return false;
    const qsizetype h0 = kPlaceableSize;
    if (get16(b, h0) != 1 || get16(b, h0 + 2) != kHeaderSize / 2 || get16(b, h0 + 16) != 0) return false;
    if (qsizetype(get32(b, h0 + 6)) * 2 != size - kPlaceableSize) return false;
    const qsizetype r0 = h0 + kHeaderSize;
    const qsizetype recordBytes = qsizetype(get32(b, r0)) * 2;
    if (get16(b, r0 + 4) != kStretchDib || get32(b, r0 + 6) != kSrcCopy || get16(b, r0 + 10) != 0) return false;
    // The bitmap record must fill the space between the header and the end record exactly, which
    // rules out a second record.
    if (recordBytes < kStretchFixed + kDibHeader || recordBytes != size - r0 - kEofSize) return false;
    if (get32(b, size - kEofSize) != 3 || get16(b, size - 2) != 0) return false;
    const qsizetype d0 = r0 + kStretchFixed;
    const qint32 w = qint32(get32(b, d0 + 4)), h = qint32(get32(b, d0 + 8));
    if (get32(b, d0) != kDibHeader || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    if (get16(b, d0 + 12) != 1 || get16(b, d0 + 14) != 24 || get32(b, d0 + 16) != 0 || get32(b, d0 + 32) != 0)
        return false;
    // The source is the whole bitmap.
    if (qint16(get16(b, r0 + 12)) != h || qint16(get16(b, r0 + 14)) != w || get16(b, r0 + 16) != 0 ||
        get16(b, r0 + 18) != 0)
        return false;
    const qsizetype stride = rowBytes(w);
    const qsizetype pixels = d0 + kDibHeader;
    // Bounds the pixel loop: the rows the header claims must fit in the record. The sides were
    // limited above, so the product can't overflow.
    if (stride * h > recordBytes - kStretchFixed - kDibHeader) return false;
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull()) return false;
    for (int y = 0; y < h; ++y) {
        // Row 0 of the image is the last one stored.
        const auto* src = reinterpret_cast<const uchar*>(b.constData() + pixels + qsizetype(h - 1 - y) * stride);
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = qRgb(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
    }
    image = img;
    return true;
}

// ---- The cell

QEL_DEFINE_CLASS(TQelChart, TQelReportCell)

TQelChart::TQelChart()
{
    Width = 145;
    Height = 80;
}

// Replaces the bytes and the decoded image together, so that m_image and m_decoded match Picture.
// Bytes that don't decode are kept, and SaveKindTail writes them back as they came.
void TQelChart::setPicture(const QByteArray& bytes)
{
    Picture = bytes;
    m_decoded = QelDecodeChartMetafile(Picture, m_image);
}

// Collects one label and one value per row of the named data set into two lines, then builds the
// chart. Rows A, 5 and B, 7 give "A;B;" and "5;7;". Without a data set name, both expressions, a
// report or a matching data set, the cell stays as it is.
void TQelChart::Calculate()
{
    auto* page = dynamic_cast<TQelReport*>(GetReport());
    if (DataSetName.isEmpty() || LabelExpr.isEmpty() || ValueExpr.isEmpty() || !page) return;
    rpt::TQelDataList& list = page->DataList();
    rpt::QelDataSet* ds = nullptr;
    for (int i = 0; i < list.Count() && !ds; ++i) {
        rpt::TQelDataItem& item = list.GetItem(i);
        if (item.DataSet() && item.DispName().compare(DataSetName, Qt::CaseInsensitive) == 0) ds = item.DataSet();
    }
    if (!ds) return;
    const rpt::QelDataSet::Bookmark mark = ds->bookmark();
    ds->disableControls();
    // Puts the data set back on its row and switches its controls on again however the block is
    // left, be it by the early return or an exception.
    struct Restore {
        rpt::QelDataSet* ds;
        rpt::QelDataSet::Bookmark mark;
        ~Restore()
        {
            ds->gotoBookmark(mark);
            ds->enableControls();
        }
    };
    {
        Restore restore{ds, mark};
        ds->first();
        // An empty data set leaves the earlier DataLines and picture in place, which is why the
        // lines are cleared only after this test.
        if (ds->eof()) return;
        DataLines.clear();
        rpt::TQELParser& parser = rpt::GlobalParser();
        for (; !ds->eof(); ds->next()) {
            const QString label = parser.Calc(LabelExpr).toText();
            const QString value = parser.Calc(ValueExpr).toText();
            if (DataLines.isEmpty())
                DataLines << label + QLatin1Char(';') << value + QLatin1Char(';');
            else {
                DataLines[0] += label + QLatin1Char(';');
                DataLines[1] += value + QLatin1Char(';');
            }
        }
    }
    // Runs after the inner block has closed, so the data set is already back on its row.
    BuildChart();
}

// Parses DataLines into Series and renders them to the stored picture. Lines that don't fit
// together end the build early, with Picture unchanged.
void TQelChart::BuildChart()
{
    // With neither data nor expressions there is nothing to build from, so a picture loaded from a
    // stream is kept and only redrawn.
    if (DataLines.isEmpty() && LabelExpr.isEmpty() && ValueExpr.isEmpty()) {
        InvalidateCell();
        return;
    }
    Series.clear();
    if (DataLines.size() < 2 || DataLines.at(0).isEmpty() || DataLines.at(1).isEmpty()) return;
    QStringList labels = items(DataLines.at(0));
    if (Options.SingleSeries) {
        QStringList values = items(DataLines.at(1));
        // Labels and values are paired by position, so lines of different length can't be matched.
        if (labels.size() != values.size()) return;
        QelChartTop(labels, values, Options.TopCount, OtherLabel);
        TQelChartSeries s;
        s.Labels = labels;
        for (const QString& v : std::as_const(values))
            s.Values << QelChartValue(v);
        Series << s;
    } else {
        // With several series the first line holds their titles and each further line the values
        // of one: "East;West;", "1;2;", "3;4;" makes East 1, 2 and West 3, 4. TopCount isn't
        // applied here.
        if (DataLines.size() - 1 != labels.size()) return;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            TQelChartSeries s;
            s.Title = labels.at(i);
            for (const QString& v : items(DataLines.at(i + 1)))
                s.Values << QelChartValue(v);
            Series << s;
        }
    }
    const TQelRect r = PaintRect();
    // At least one pixel, so the image isn't null, and at most 4096, within the limit of the
    // metafile.
    const int w = std::clamp(r.width(), 1, 4096), h = std::clamp(r.height(), 1, 4096);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read for encoding.
        QPainter p(&img);
        const QColor fill = FillColor == clNone ? QColor(Qt::white) : QelToQColor(FillColor);
        QelPaintChart(p, QRect(0, 0, w, h), Series, Options, fill);
    }
    setPicture(QelChartMetafile(img));
    InvalidateCell();
}

void TQelChart::Paint(QPainter& p)
{
    if (IsEditing() || Master) return;
    DrawContent(p, PaintRect());
}

void TQelChart::DrawContent(QPainter& p, const TQelRect& r)
{
    // A cell without width or height still gets a target of one pixel.
    const QRect target(r.Left, r.Top, std::max(r.width(), 1), std::max(r.height(), 1));
    if (m_decoded) {
        p.drawImage(target, m_image);
        return;
    }
    if (!Picture.isEmpty() || Series.isEmpty()) {
        // A picture of another shape, or none yet: a frame with the kind's name.
        p.save();
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(target.adjusted(2, 2, -3, -3));
        p.setPen(Qt::gray);
        // A size in page pixels, so the printer scales it as the page.
        p.setFont(chartFont());
        p.drawText(target, Qt::AlignCenter, QString::fromUtf8("图表对象"));
        p.restore();
        return;
    }
    // Reached only with series but no picture bytes; they are painted directly, and the invalid
    // colour leaves the cell's own background visible.
    QelPaintChart(p, target, Series, Options, QColor());
}

void TQelChart::Edit()
{
    QelUi().EditChart(*this);
}

void TQelChart::AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert)
{
    TQelReportCell::AssignCell(source, copyContent, keepPlace, mergeInsert);
    auto* from = dynamic_cast<TQelChart*>(&source);
    // A source of another kind passes on only what the base class copies.
    if (!from) return;
    Series = from->Series;
    Picture = from->Picture;
    // The decoded image travels with the bytes, so the copy needn't decode them again.
    m_image = from->m_image;
    m_decoded = from->m_decoded;
    DataLines = from->DataLines;
    DataSetName = from->DataSetName;
    LabelExpr = from->LabelExpr;
    ValueExpr = from->ValueExpr;
    OtherLabel = from->OtherLabel;
    Options = from->Options;
}

// Writes a flag, the picture's size and bytes if there is one, a 48-byte option block and four
// strings. LoadKindTail reads them in the same order, so a change to either needs the same change
// in the other.
void TQelChart::SaveKindTail(QIODevice& s)
{
    WriteBool(s, !Picture.isEmpty());
    if (!Picture.isEmpty()) {
        WriteInt32(s, qint32(Picture.size()));
        WriteBytes(s, Picture);
    }
    // Bytes 0 to 7 hold the options in the order of flags, bytes 8 to 11 hold TopCount with the
    // low byte first, and the others stay zero.
    QByteArray block(48, '\0');
    const quint8 flags[] = {Options.ChartType, Options.View3D,         Options.SingleSeries, Options.ShowLegend,
                            Options.ShowAxes,  Options.ShowMarks,      Options.ColorEachPoint, Options.MarkStyle};
    for (int i = 0; i < 8; ++i)
        block[i] = char(flags[i]);
    qToLittleEndian(Options.TopCount, block.data() + 8);
    WriteBytes(s, block);
    WriteString(s, DataSetName);
    WriteString(s, LabelExpr);
    WriteString(s, ValueExpr);
    WriteString(s, OtherLabel);
}

void TQelChart::LoadKindTail(QIODevice& s)
{
    QByteArray picture;
    if (ReadByte(s) != 0) {
        const qint32 n = ReadInt32(s);
        // A negative size can't be a length and is reported as a stream error.
        if (n < 0) QelStreamError();
        NeedBytes(s, n);
        picture = ReadBytes(s, n);
    }
    // Called for an empty picture too, so an image the cell held before loading doesn't stay on
    // show.
    setPicture(picture);
    NeedBytes(s, 48);
    const QByteArray block = ReadBytes(s, 48);
    auto at = [&](int i) { return quint8(block.at(i)); };
    Options.ChartType = at(0);
    Options.View3D = at(1);
    Options.SingleSeries = at(2);
    Options.ShowLegend = at(3);
    Options.ShowAxes = at(4);
    Options.ShowMarks = at(5);
    Options.ColorEachPoint = at(6);
    Options.MarkStyle = at(7);
    Options.TopCount = qFromLittleEndian<qint32>(block.constData() + 8);
    DataSetName = ReadString(s);
    LabelExpr = ReadString(s);
    ValueExpr = ReadString(s);
    OtherLabel = ReadString(s);
    // Neither is in the stream; what the cell held before belongs to the old content.
    DataLines.clear();
    Series.clear();
}

void QelRegisterChart()
{
    RegisterCellKind(TQelChart::StaticClass());
}
