/*
 * Draws small toolbar and palette pictures in code and hands them out as icons looked up by name.
 * Every picture is a function that paints on a grid of 16 by 16 units, and one table maps names to
 * these functions. An icon request finds its function and runs it once per pixel size on a fresh,
 * scaled painter. The small helpers for pens, boxes, letters, arrow heads and borders leave their
 * pen, brush or font set on the painter, so the order of calls inside one drawing matters, while
 * nothing carries over to the next drawing.
 */
#include "designer/qelicons.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using Draw = std::function<void(QPainter&)>;

// Shared colours; kInk is also the default outline of box() and the default text colour of
// letter(). Several drawings use literal colours as well, such as the pale blue 0xd6, 0xe9, 0xf8,
// and those do not follow a change made here.
const QColor kInk(0x30, 0x30, 0x30);
const QColor kBlue(0x2f, 0x6f, 0xba);
const QColor kRed(0xc8, 0x32, 0x2d);
const QColor kGreen(0x3b, 0x9a, 0x3b);
const QColor kYellow(0xf2, 0xc1, 0x2e);
const QColor kPaper(Qt::white);
const QColor kGrey(0x9a, 0x9a, 0x9a);

QPen pen(const QColor& c, qreal w = 1.0, Qt::PenStyle style = Qt::SolidLine)
{
    // The flat cap ends a line exactly at its end point, where Qt's default square cap would add
    // half the pen width at both ends. The miter join keeps the corners of boxes and polygons
    // pointed.
    QPen p(c, w, style, Qt::FlatCap, Qt::MiterJoin);
    return p;
}

// Coordinates ending in .5 matter here: a pen 1 unit wide centred on 1.5 covers 1 to 2, which is
// one whole pixel at size 16. On whole numbers the antialiased line would spread over two pixels.
// The pen and brush stay set for the caller.
void box(QPainter& p, const QRectF& r, const QColor& fill, const QColor& line = kInk)
{
    p.setPen(pen(line));
    p.setBrush(fill);
    p.drawRect(r);
}

// The text is centred in r, so callers move a letter by shifting the rectangle, which may reach
// outside the grid. The font size is in grid units because the painter is scaled: 13 becomes 26
// device pixels in the 32 pixel icon.
void letter(QPainter& p, const QString& text, const QRectF& r, int pixels, bool bold = false, bool italic = false,
            const QColor& c = kInk)
{
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

// dir must be about one unit long, since it is scaled directly into the length of 3.5 and the half
// width of 2.5. With tip (15.5, 8) and dir (1, 0) the base runs from (12, 5.5) to (12, 10.5). The
// painter is left without a pen and with c as its brush.
void arrowHead(QPainter& p, QPointF tip, QPointF dir, const QColor& c)
{
    const QPointF n(-dir.y(), dir.x());
    const QPointF back = tip - dir * 3.5;
    const QPointF pts[3] = {tip, back + n * 2.5, back - n * 2.5};
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(pts, 3);
}

// A 2 x 2 cell grid with dotted lines; the parts named are drawn solid.
enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, InnerV = 16, InnerH = 32 };
// solid is a sum of Side bits, so the values must stay separate powers of two. The outer frame is
// 1 + 2 + 4 + 8 = 15 and leaves the two inner lines dotted; 0 leaves all six dotted.
void borders(QPainter& p, int solid)
{
    const qreal a = 2.5, b = 13.5, m = 8;
    const struct {
        int side;
        QLineF line;
    } lines[] = {{Left, {a, a, a, b}},       {Top, {a, a, b, a}},      {Right, {b, a, b, b}},
                 {Bottom, {a, b, b, b}},     {InnerV, {m, a, m, b}},   {InnerH, {a, m, b, m}}};
    for (const auto& l : lines) {
        p.setPen(solid & l.side ? pen(Qt::black, 1.6) : pen(kGrey, 1, Qt::DotLine));
        p.drawLine(l.line);
    }
}

void textLines(QPainter& p, int align) // 0 left, 1 centre, 2 right
{
    p.setPen(pen(kInk, 1.4));
    const qreal widths[4] = {12, 8, 12, 6};
    for (int i = 0; i < 4; ++i) {
        const qreal y = 3 + i * 3.3, w = widths[i];
        // Lines are placed within 2 to 14. The line of width 8 starts at 2 for left, at 8 - 4 = 4
        // for centre and at 14 - 8 = 6 for right; the lines of width 12 fill the span and start at
        // 2 in all three cases. Values of align other than 0 and 1 count as right.
        const qreal x = align == 0 ? 2 : align == 1 ? 8 - w / 2 : 14 - w;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
}

void verticalLines(QPainter& p, int align) // 0 top, 1 middle, 2 bottom
{
    box(p, QRectF(1.5, 1.5, 13, 13), kPaper, kGrey);
    p.setPen(pen(kInk, 1.4));
    const qreal y = align == 0 ? 4 : align == 1 ? 6.5 : 9;
    p.drawLine(QPointF(4, y), QPointF(12, y));
    p.drawLine(QPointF(4, y + 3), QPointF(10, y + 3));
}

// The shape is defined once, pointing left, and mirrored when back is false. The save and restore
// pair keeps the mirrored coordinates from reaching anything drawn afterwards.
void curvedArrow(QPainter& p, bool back)
{
    p.save();
    if (!back) {
        // Together these two calls map x to 16 - x, so the arrow tip at x = 2 lands at 14. The
        // shift must come before the flip; the other order would move the drawing off the grid.
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    QPainterPath path;
    path.moveTo(13, 13);
    path.cubicTo(13.5, 6, 9, 4.5, 5, 6.5);
    p.setPen(pen(kBlue, 2));
    // drawPath also fills an open path with the current brush, so the brush has to be off for the
    // curve to stay a plain stroke.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // The base of the head lies 3.5 units back from the tip, at about (5.15, 6.4), which meets the
    // end of the curve at (5, 6.5). Move the tip, the direction and the end of the path together.
    arrowHead(p, QPointF(2, 8), QPointF(-0.9, 0.45), kBlue);
    p.restore();
}

const QHash<QString, Draw>& drawings()
{
    // Built on the first call and kept for the rest of the run. The functions capture nothing, so
    // they can be run any number of times and at any scale. Within a drawing, later shapes cover
    // earlier ones.
    static const QHash<QString, Draw> table = {
        // ---- Object palette
        {u"select"_s,
         [](QPainter& p) {
             const QPointF pts[7] = {{4, 1.5}, {4, 13}, {6.8, 10.3}, {8.8, 14.5}, {10.8, 13.6}, {8.8, 9.4}, {12.5, 9.4}};
             p.setPen(pen(Qt::black));
             p.setBrush(kPaper);
             p.drawPolygon(pts, 7);
         }},
        {u"text"_s,
         [](QPainter& p) {
             box(p, QRectF(1.5, 1.5, 13, 13), kPaper, kGrey);
             p.fillRect(QRectF(4, 3.5, 8, 2), kInk);
             p.fillRect(QRectF(7, 3.5, 2, 9), kInk);
         }},
        {u"picture"_s,
         [](QPainter& p) {
             box(p, QRectF(1.5, 2.5, 13, 11), QColor(0xd6, 0xe9, 0xf8));
             const QPointF hills[5] = {{2, 13}, {6, 7.5}, {9, 11}, {11, 9}, {14, 13}};
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawPolygon(hills, 5);
             p.setBrush(kYellow);
             p.drawEllipse(QPointF(11, 5.5), 1.7, 1.7);
         }},
        {u"chart"_s,
         [](QPainter& p) {
             // All three bars end at y = 14, the upper edge of the axis line drawn at 14.5, so a
             // bar's top and height must change together.
             p.fillRect(QRectF(3.5, 8, 2.5, 6), kBlue);
             p.fillRect(QRectF(7, 3, 2.5, 11), kRed);
             p.fillRect(QRectF(10.5, 6, 2.5, 8), kGreen);
             p.setPen(pen(kInk));
             p.drawLine(QPointF(2, 1.5), QPointF(2, 14.5));
             p.drawLine(QPointF(2, 14.5), QPointF(15, 14.5));
         }},
        {u"barcode"_s,
         [](QPainter& p) {
             // Pairs of left edge and width: {8, 2} fills 8 to 10. The differing widths and gaps
             // form the pattern.
             const qreal bars[][2] = {{1.5, 1}, {3, 2}, {6, 1}, {8, 2}, {11, 1}, {12.5, 1}, {14, 1}};
             for (const auto& b : bars)
                 p.fillRect(QRectF(b[0], 2.5, b[1], 11), Qt::black);
         }},
        {u"rich"_s,
         [](QPainter& p) {
             box(p, QRectF(2.5, 1.5, 11, 13), kPaper);
             p.setPen(pen(kRed, 2));
             p.drawLine(QPointF(4.5, 4.5), QPointF(9, 4.5));
             p.setPen(pen(kBlue, 1.2));
             p.drawLine(QPointF(4.5, 7.5), QPointF(11.5, 7.5));
             p.setPen(pen(kGreen, 1.2));
             p.drawLine(QPointF(4.5, 10), QPointF(11.5, 10));
             p.setPen(pen(kInk, 1.2));
             p.drawLine(QPointF(4.5, 12.5), QPointF(9.5, 12.5));
         }},
        {u"money"_s,
         [](QPainter& p) {
             box(p, QRectF(0.5, 4.5, 15, 7), kPaper);
             p.setPen(pen(kGrey));
             for (qreal x = 2.5; x < 15; x += 2)
                 p.drawLine(QPointF(x, 4.5), QPointF(x, 11.5));
             // Drawn after the loop because it lies on the grey line at 10.5, which would
             // otherwise cover it.
             p.setPen(pen(kRed));
             p.drawLine(QPointF(10.5, 4.5), QPointF(10.5, 11.5));
             p.setPen(pen(kBlue, 1.2));
             p.drawLine(QPointF(0.5, 8), QPointF(15.5, 8));
         }},
        {u"object"_s,
         [](QPainter& p) {
             p.setPen(pen(kInk, 1, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(2.5, 3.5, 11, 9));
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
         }},

        // ---- Tool bar "编辑"
        {u"open"_s,
         [](QPainter& p) {
             const QPointF back[6] = {{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}};
             p.setPen(pen(QColor(0x8a, 0x66, 0x10)));
             p.setBrush(QColor(0xe8, 0xc2, 0x5a));
             p.drawPolygon(back, 6);
             // The flap shares both bottom corners with the back and is painted over it, reusing
             // the pen set above.
             const QPointF flap[4] = {{1.5, 13.5}, {4, 7.5}, {15.5, 7.5}, {13.5, 13.5}};
             p.setBrush(QColor(0xf6, 0xda, 0x86));
             p.drawPolygon(flap, 4);
         }},
        {u"save"_s,
         [](QPainter& p) {
             box(p, QRectF(1.5, 1.5, 13, 13), kBlue, QColor(0x1d, 0x44, 0x73));
             p.fillRect(QRectF(4, 2, 8, 5), kPaper);
             p.fillRect(QRectF(5, 10, 6, 4.5), QColor(0x1d, 0x44, 0x73));
             p.fillRect(QRectF(8.5, 10.8, 1.5, 2.8), kPaper);
         }},
        {u"preview"_s,
         [](QPainter& p) {
             box(p, QRectF(1.5, 1.5, 9, 12), kPaper);
             p.setPen(pen(kGrey));
             for (qreal y = 4; y < 12; y += 2.5)
                 p.drawLine(QPointF(3.5, y), QPointF(8.5, y));
             p.setPen(pen(kInk, 1.4));
             // The alpha of 200 lets the page lines show faintly through the lens, so the lens has
             // to be drawn after them.
             p.setBrush(QColor(0xd6, 0xe9, 0xf8, 200));
             p.drawEllipse(QPointF(10, 9.5), 3.2, 3.2);
             p.setPen(pen(kInk, 2.2));
             p.drawLine(QPointF(12.4, 11.9), QPointF(15, 14.5));
         }},
        {u"print"_s,
         [](QPainter& p) {
             box(p, QRectF(4.5, 1.5, 7, 5), kPaper);
             box(p, QRectF(1.5, 6.5, 13, 6), QColor(0xb8, 0xb8, 0xb8));
             box(p, QRectF(4.5, 10.5, 7, 4), kPaper);
             p.fillRect(QRectF(11.5, 8, 1.5, 1.2), kGreen);
         }},
        {u"clear"_s,
         [](QPainter& p) {
             const QPointF body[4] = {{2.5, 10}, {9, 3.5}, {13.5, 8}, {7, 14.5}};
             p.setPen(pen(kInk));
             p.setBrush(QColor(0xf4, 0xa6, 0xb6));
             p.drawPolygon(body, 4);
             // The points (5.5, 7) and (10, 11.5) lie on the long edges of the body, so this part
             // covers exactly its lower left end.
             const QPointF tip[4] = {{2.5, 10}, {5.5, 7}, {10, 11.5}, {7, 14.5}};
             p.setBrush(kPaper);
             p.drawPolygon(tip, 4);
         }},
        {u"cut"_s,
         [](QPainter& p) {
             p.setPen(pen(kInk, 1.3));
             p.drawLine(QPointF(5.8, 10.2), QPointF(11, 1.5));
             p.drawLine(QPointF(10.2, 10.2), QPointF(5, 1.5));
             p.setPen(pen(kRed, 1.5));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(4.5, 12.3), 2.2, 2.2);
             p.drawEllipse(QPointF(11.5, 12.3), 2.2, 2.2);
         }},
        {u"copy"_s,
         [](QPainter& p) {
             box(p, QRectF(1.5, 1.5, 8, 10), kPaper);
             // The second sheet overlaps the first and hides its corner, so it must be drawn
             // second.
             box(p, QRectF(6.5, 4.5, 8, 10), kPaper);
             p.setPen(pen(kGrey));
             for (qreal y = 7.5; y < 13; y += 2)
                 p.drawLine(QPointF(8.5, y), QPointF(12.5, y));
         }},
        {u"paste"_s,
         [](QPainter& p) {
             box(p, QRectF(1.5, 2.5, 10, 12), QColor(0xc8, 0x9a, 0x5a));
             box(p, QRectF(4.5, 1, 4, 3), QColor(0xb8, 0xb8, 0xb8));
             box(p, QRectF(6.5, 6.5, 8, 8.5), kPaper);
         }},
        {u"undo"_s, [](QPainter& p) { curvedArrow(p, true); }},
        {u"redo"_s, [](QPainter& p) { curvedArrow(p, false); }},
        {u"styles"_s,
         [](QPainter& p) {
             p.setPen(pen(kInk));
             p.setBrush(QColor(0xf3, 0xe3, 0xc0));
             p.drawEllipse(QRectF(1, 2.5, 14, 11));
             const struct {
                 QPointF at;
                 QColor c;
             } dots[] = {{{4.5, 6}, kRed}, {{8, 5}, kBlue}, {{11.5, 6.5}, kGreen}, {{5, 10}, kYellow}};
             p.setPen(Qt::NoPen);
             for (const auto& d : dots) {
                 p.setBrush(d.c);
                 p.drawEllipse(d.at, 1.6, 1.6);
             }
         }},
        {u"cellstyles"_s,
         [](QPainter& p) {
             // The band is filled first so that the outline and grid lines drawn afterwards stay
             // whole on top of it.
             p.fillRect(QRectF(1.5, 2.5, 13, 3.5), kBlue);
             p.setPen(pen(kInk));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(1.5, 2.5, 13, 11));
             p.drawLine(QPointF(1.5, 6), QPointF(14.5, 6));
             p.drawLine(QPointF(1.5, 9.8), QPointF(14.5, 9.8));
             p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
         }},
        {u"noborders"_s, [](QPainter& p) { borders(p, 0); }},
        {u"allborders"_s, [](QPainter& p) { borders(p, Left | Top | Right | Bottom | InnerV | InnerH); }},
        {u"frameborders"_s, [](QPainter& p) { borders(p, Left | Top | Right | Bottom); }},
        {u"insideborders"_s, [](QPainter& p) { borders(p, InnerV | InnerH); }},
        {u"leftborder"_s, [](QPainter& p) { borders(p, Left); }},
        {u"topborder"_s, [](QPainter& p) { borders(p, Top); }},
        {u"rightborder"_s, [](QPainter& p) { borders(p, Right); }},
        {u"bottomborder"_s, [](QPainter& p) { borders(p, Bottom); }},
        {u"innervborder"_s, [](QPainter& p) { borders(p, InnerV); }},
        {u"innerhborder"_s, [](QPainter& p) { borders(p, InnerH); }},
        {u"exit"_s,
         [](QPainter& p) {
             box(p, QRectF(2.5, 1.5, 7, 13), QColor(0xb0, 0x7a, 0x45));
             p.fillRect(QRectF(7.3, 8, 1.2, 1.2), kYellow);
             p.setPen(pen(kRed, 1.8));
             p.drawLine(QPointF(9, 8), QPointF(13, 8));
             arrowHead(p, QPointF(15.5, 8), QPointF(1, 0), kRed);
         }},

        // ---- Tool bar "格式"
        {u"bold"_s, [](QPainter& p) { letter(p, u"B"_s, QRectF(0, 0, 16, 16), 13, true); }},
        {u"italic"_s, [](QPainter& p) { letter(p, u"I"_s, QRectF(0, 0, 16, 16), 13, false, true); }},
        {u"underline"_s,
         [](QPainter& p) {
             letter(p, u"U"_s, QRectF(0, -1.5, 16, 15), 12);
             p.fillRect(QRectF(3.5, 13.5, 9, 1.3), kInk);
         }},
        {u"halign0"_s, [](QPainter& p) { textLines(p, 0); }},
        {u"halign1"_s, [](QPainter& p) { textLines(p, 1); }},
        {u"halign2"_s, [](QPainter& p) { textLines(p, 2); }},
        {u"valign0"_s, [](QPainter& p) { verticalLines(p, 0); }},
        {u"valign1"_s, [](QPainter& p) { verticalLines(p, 1); }},
        {u"valign2"_s, [](QPainter& p) { verticalLines(p, 2); }},
        {u"alignleftcells"_s,
         [](QPainter& p) {
             // The bar ends at x = 3, where the outlines of the boxes at 3.5 begin, so the boxes
             // touch it. The right-hand variant does the same at x = 13.
             p.fillRect(QRectF(1.5, 1, 1.5, 14), kInk);
             box(p, QRectF(3.5, 3.5, 7, 3.5), QColor(0xd6, 0xe9, 0xf8));
             box(p, QRectF(3.5, 9.5, 10.5, 3.5), QColor(0xd6, 0xe9, 0xf8));
         }},
        {u"alignrightcells"_s,
         [](QPainter& p) {
             p.fillRect(QRectF(13, 1, 1.5, 14), kInk);
             box(p, QRectF(5.5, 3.5, 7, 3.5), QColor(0xd6, 0xe9, 0xf8));
             box(p, QRectF(2, 9.5, 10.5, 3.5), QColor(0xd6, 0xe9, 0xf8));
         }},
        {u"merge"_s,
         [](QPainter& p) {
             box(p, QRectF(0.5, 3.5, 15, 9), kPaper);
             p.setPen(pen(kGrey, 1, Qt::DotLine));
             p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
             p.setPen(pen(kBlue, 1.4));
             p.drawLine(QPointF(2, 8), QPointF(4.5, 8));
             p.drawLine(QPointF(11.5, 8), QPointF(14, 8));
             // The tips stop 0.7 units short of the dividing line on either side, pointing
             // inwards; "unmerge" uses the same parts pointing outwards.
             arrowHead(p, QPointF(7.3, 8), QPointF(1, 0), kBlue);
             arrowHead(p, QPointF(8.7, 8), QPointF(-1, 0), kBlue);
         }},
        {u"unmerge"_s,
         [](QPainter& p) {
             box(p, QRectF(0.5, 3.5, 15, 9), kPaper);
             p.setPen(pen(kInk, 1.2));
             p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
             p.setPen(pen(kBlue, 1.4));
             p.drawLine(QPointF(6.5, 8), QPointF(5, 8));
             p.drawLine(QPointF(9.5, 8), QPointF(11, 8));
             arrowHead(p, QPointF(1.8, 8), QPointF(-1, 0), kBlue);
             arrowHead(p, QPointF(14.2, 8), QPointF(1, 0), kBlue);
         }},
        {u"split"_s,
         [](QPainter& p) {
             box(p, QRectF(0.5, 3.5, 15, 9), kPaper);
             p.setPen(pen(kBlue, 1.4));
             // The box runs from 0.5 to 15.5, so lines at 5.5 and 10.5 cut it into three equal
             // parts of 5 units.
             p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 12.5));
             p.drawLine(QPointF(10.5, 3.5), QPointF(10.5, 12.5));
         }},
        // The colour buttons paint their colour under the picture.
        {u"fontcolor"_s, [](QPainter& p) { letter(p, u"A"_s, QRectF(0, -2, 16, 14), 12, true); }},
        {u"fillcolor"_s,
         [](QPainter& p) {
             // The bucket and the drop both end near y = 11, which leaves the lowest units of the
             // grid transparent for the colour. The letter of "fontcolor" is shifted up for the
             // same reason.
             const QPointF bucket[4] = {{2.5, 6}, {7.5, 1.5}, {12.5, 6}, {7.5, 10.5}};
             p.setPen(pen(kInk));
             p.setBrush(kPaper);
             p.drawPolygon(bucket, 4);
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(13.5, 9), 1.5, 2);
         }},
        {u"autofont"_s,
         [](QPainter& p) {
             letter(p, u"A"_s, QRectF(0, 5, 7, 10), 8);
             letter(p, u"A"_s, QRectF(5, 0, 11, 15), 13, true);
         }},

        // ---- Tool bar "单元格文本"
        {u"field"_s,
         [](QPainter& p) {
             // The cylinder is built by overpainting: body and bottom ellipse first, then a cover
             // that hides the inner lines, then the sides and the top ellipse. Changing the order
             // brings hidden edges back.
             const QColor fill(0xd6, 0xe9, 0xf8);
             p.setPen(pen(kBlue));
             p.setBrush(fill);
             p.drawRect(QRectF(2.5, 3.5, 11, 9));
             p.drawEllipse(QRectF(2.5, 10.5, 11, 4));
             p.setPen(Qt::NoPen);
             // Without a pen, this covers the lower edge of the body at 12.5 and the upper half of
             // the bottom ellipse, so that only its front arc remains.
             p.drawRect(QRectF(3, 4, 10, 9));
             p.setPen(pen(kBlue));
             p.drawLine(QPointF(2.5, 3.5), QPointF(2.5, 12.5));
             p.drawLine(QPointF(13.5, 3.5), QPointF(13.5, 12.5));
             p.drawEllipse(QRectF(2.5, 1.5, 11, 4));
         }},
        {u"function"_s, [](QPainter& p) { letter(p, u"fx"_s, QRectF(0, 0, 16, 16), 11, true, true, kBlue); }},
        {u"expression"_s,
         [](QPainter& p) {
             box(p, QRectF(2.5, 0.5, 11, 15), QColor(0xc8, 0xc8, 0xc8));
             box(p, QRectF(4, 2, 8, 3.5), QColor(0xe2, 0xf2, 0xd6));
             for (int r = 0; r < 3; ++r)
                 for (int c = 0; c < 3; ++c)
                     p.fillRect(QRectF(4 + c * 2.9, 7 + r * 2.8, 2, 1.8), c == 2 && r == 2 ? kRed : kInk);
         }},
    };
    return table;
}

// Runs one drawing on a new square pixmap of size by size pixels.
QPixmap render(const Draw& draw, int size)
{
    QPixmap pm(size, size);
    // A new pixmap holds undefined pixels, so it has to be cleared before painting, and the
    // transparent fill lets the button behind show through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Maps the 16 unit grid onto the pixmap: the factor is 1 for size 16, 1.5 for 24 and 2 for 32.
    // It must be set before draw runs, as the drawings know nothing of the real size.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return pm;
}

} // namespace

// An unknown or empty name gives the "object" picture instead of an empty icon, so that entry must
// stay in the table. Names are case sensitive. Each call paints the pixmaps again, and as they are
// QPixmaps the GUI application object must already exist.
QIcon QelDesignIcon(const QString& name)
{
    const QHash<QString, Draw>& table = drawings();
    // On a const QHash, operator[] returns a copy and inserts nothing; binding it to a const
    // reference keeps that copy alive until the function ends.
    const Draw& draw = table.contains(name) ? table[name] : table[u"object"_s];
    QIcon icon;
    // Each size is painted from the shapes rather than scaled from another pixmap, which keeps
    // thin lines and letters clear.
    for (int size : {16, 24, 32})
        icon.addPixmap(render(draw, size));
    return icon;
}

// Translates a resource name into a drawing name. The values here must be keys of the drawing
// table, or the icon falls back to "object".
QIcon QelPaletteIcon(const QString& resName)
{
    static const QHash<QString, QString> byResource = {{u"QEL_CHARTVIEW"_s, u"chart"_s},
                                                        {u"QEL_BARCODEVIEW"_s, u"barcode"_s},
                                                        {u"QEL_RICHVIEW"_s, u"rich"_s},
                                                        {u"QEL_MONEYVIEW"_s, u"money"_s}};
    // The name is put in upper case first, so "qel_chartview" also finds "chart"; for that the
    // keys above must be written in upper case. Names not listed give "object".
    return QelDesignIcon(byResource.value(resName.toUpper(), u"object"_s));
}
