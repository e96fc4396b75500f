/*
 * Paints tiles, arrows, tabs, bullets and the login banner into pixmaps at run time. Apart from
 * the banner, which paints on its own opaque pixmap, the picture functions each create a Canvas,
 * draw through its painter and hand back the pixmap from done(). Command tiles, tabs and tool
 * icons share drawBadge, which puts a white character on a coloured tile. Colour and symbol are
 * derived from the Chinese caption itself, so rewording a caption can change its picture.
 */
#include "shell/pictures.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pictures {

namespace {

// Symbols drawn on the tiles: one or two characters that say what the
// command is about.
QString symbolOf(const QString& caption)
{
    // Purchase and sales returns share the symbol 退 and are told apart by the colour areaColor
    // gives them.
    static const QHash<QString, QString> map = {
        {QStringLiteral("进货单"), QStringLiteral("进")},     {QStringLiteral("进货退货单"), QStringLiteral("退")},
        {QStringLiteral("付款单"), QStringLiteral("付")},     {QStringLiteral("销售单"), QStringLiteral("销")},
        {QStringLiteral("销售退货单"), QStringLiteral("退")}, {QStringLiteral("收款单"), QStringLiteral("收")},
        {QStringLiteral("库存状况表"), QStringLiteral("库")}, {QStringLiteral("同价调拨单"), QStringLiteral("调")},
        {QStringLiteral("变价调拨单"), QStringLiteral("变")}, {QStringLiteral("报损单"), QStringLiteral("损")},
        {QStringLiteral("报溢单"), QStringLiteral("溢")},     {QStringLiteral("获赠单"), QStringLiteral("获")},
        {QStringLiteral("赠送单"), QStringLiteral("赠")},     {QStringLiteral("现金费用单"), QStringLiteral("费")},
        {QStringLiteral("一般费用单"), QStringLiteral("支")}, {QStringLiteral("其它收入单"), QStringLiteral("入")},
        {QStringLiteral("用户配置"), QStringLiteral("配")},   {QStringLiteral("权限管理"), QStringLiteral("权")},
        {QStringLiteral("系统日志"), QStringLiteral("志")},   {QStringLiteral("数据备份"), QStringLiteral("备")},
        {QStringLiteral("数据恢复"), QStringLiteral("恢")},
    };
    // A caption missing from the table falls back to its first character; an empty caption gives
    // an empty symbol.
    return map.value(caption, caption.left(1));
}

// The corner radii are fractions of the tile's sides, so the shape scales with it. The painter's
// pen is left changed, so a caller must set its own before drawing text.
void drawTile(QPainter& p, const QRectF& r, const QColor& c)
{
    QPainterPath path;
    path.addRoundedRect(r, r.width() * 0.18, r.height() * 0.18);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.lighter(135));
    g.setColorAt(1, c.darker(110));
    p.fillPath(path, g);
    p.setPen(QPen(c.darker(140), 1));
    p.drawPath(path);
    // a soft gloss on the upper half
    QPainterPath gloss;
    // The gloss is inset by 3 pixels and ends at mid-height: on a tile 58.9 high it is 58.9 - 3 -
    // 29.45 = 26.45 high.
    gloss.addRoundedRect(r.adjusted(3, 3, -3, -r.height() * 0.5), r.width() * 0.14, r.height() * 0.14);
    p.fillPath(gloss, QColor(255, 255, 255, 45));
}

// The size is in pixels, not points, so text keeps its proportion to the pixmap whatever the
// screen's resolution.
QFont uiFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// A tile with its symbol in white.
void drawBadge(QPainter& p, const QRectF& r, const QColor& c, const QString& symbol, int pixelSize)
{
    drawTile(p, r, c);
    p.setPen(Qt::white);
    p.setFont(uiFont(pixelSize, true));
    p.drawText(r, Qt::AlignCenter, symbol);
}

// A transparent picture and an anti-aliased painter on it.
struct Canvas {
    // Declared before the painter so that it is destroyed after it: a painter must not outlive the
    // pixmap it draws on.
    QPixmap pm;
    QPainter p;
    explicit Canvas(QSize size) : pm(size)
    {
        // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
        pm.fill(Qt::transparent);
        p.begin(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
    }
    QPixmap done()
    {
        // The painter has to finish before the pixmap is copied out; nothing may be drawn through
        // p afterwards.
        p.end();
        return pm;
    }
};

} // namespace

// The first match wins, so the order of the tests matters: 进货退货单 is blue through 进货, 销售退货单 green
// through 销售.
QColor areaColor(const QString& caption)
{
    if (caption.contains(QStringLiteral("进货")) || caption == QStringLiteral("付款单"))
        return QColor(0x2f, 0x7d, 0xc4);
    if (caption.contains(QStringLiteral("销售")) || caption == QStringLiteral("收款单"))
        return QColor(0x2e, 0x9b, 0x5f);
    // The single characters 报 and 赠 match widely: 报损单, 报溢单, 获赠单 and 赠送单 land here, as does any
    // other caption containing them that no earlier test took.
    if (caption.contains(QStringLiteral("库存")) || caption.contains(QStringLiteral("调拨")) ||
        caption.contains(QStringLiteral("报")) || caption.contains(QStringLiteral("赠")))
        return QColor(0xd9, 0x8a, 0x1c);
    if (caption.contains(QStringLiteral("费用")) || caption.contains(QStringLiteral("收入")))
        return QColor(0xb8, 0x45, 0x45);
    return QColor(0x6a, 0x5a, 0xb0);
}

QPixmap commandTile(const QString& caption, QSize size)
{
    Canvas c(size);
    QPainter& p = c.p;
    // At the default 95 x 95 the tile is 62.7 wide and 58.9 high and its symbol int(30.6) = 30
    // pixels; the caption starts at y = 64.9 and has 30.1 left.
    const QRectF tile(size.width() * 0.17, 2, size.width() * 0.66, size.height() * 0.62);
    drawBadge(p, tile, areaColor(caption), symbolOf(caption), int(tile.height() * 0.52));
    p.setPen(QColor(0x20, 0x30, 0x40));
    p.setFont(uiFont(13, false));
    p.drawText(QRectF(0, tile.bottom() + 4, size.width(), size.height() - tile.bottom() - 4),
               Qt::AlignHCenter | Qt::AlignTop, caption);
    return c.done();
}

QPixmap arrow(const QString& direction, QSize size)
{
    Canvas canvas(size);
    QPainter& p = canvas.p;
    const QColor c(0x8a, 0x9b, 0xae);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    const qreal w = size.width(), h = size.height();
    // Any direction other than "down" is drawn as a right arrow.
    if (direction == QLatin1String("down")) {
        const qreal cx = w / 2, top = h * 0.15, bottom = h * 0.85;
        path.addRect(QRectF(cx - 5, top, 10, bottom - top - 16));
        QPolygonF head;
        head << QPointF(cx - 15, bottom - 18) << QPointF(cx + 15, bottom - 18) << QPointF(cx, bottom);
        path.addPolygon(head);
    } else {
        // 34% of the height, not half, lines the arrow up with the tiles beside it: at height 95
        // it runs at y = 32.3, while a command tile's centre is at 31.45.
        const qreal cy = h * 0.34, left = w * 0.12, right = w * 0.88;
        path.addRect(QRectF(left, cy - 5, right - left - 16, 10));
        QPolygonF head;
        head << QPointF(right - 18, cy - 15) << QPointF(right - 18, cy + 15) << QPointF(right, cy);
        path.addPolygon(head);
    }
    // Shaft and head overlap by 2 pixels. simplified() merges them, because the path's default
    // odd-even rule would leave the overlap unfilled.
    p.drawPath(path.simplified());
    return canvas.done();
}

QPixmap homeTab(const QString& caption, bool highlighted, QSize size)
{
    Canvas c(size);
    QPainter& p = c.p;
    const QRectF r(4, 4, size.width() - 8, size.height() - 8);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    if (highlighted) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0xff, 0xf4, 0xd6));
        g.setColorAt(1, QColor(0xff, 0xd9, 0x80));
        p.fillPath(path, g);
        p.setPen(QPen(QColor(0xd9, 0x9a, 0x2b), 1.5));
    } else {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0xf4, 0xf8, 0xfc));
        g.setColorAt(1, QColor(0xdc, 0xe6, 0xf1));
        p.fillPath(path, g);
        p.setPen(QPen(QColor(0xa9, 0xbc, 0xd0), 1));
    }
    p.drawPath(path);
    // With the default 120 x 72 the badge spans x 14 to 48 and y 19 to 53, leaving the caption 60
    // pixels from x = 56.
    const QRectF badge(r.left() + 10, r.center().y() - 17, 34, 34);
    drawBadge(p, badge, areaColor(caption), caption.left(1), 18);
    p.setPen(highlighted ? QColor(0x7a, 0x45, 0x00) : QColor(0x23, 0x3d, 0x5a));
    p.setFont(uiFont(15, highlighted));
    p.drawText(QRectF(badge.right() + 8, r.top(), r.right() - badge.right() - 8, r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, caption);
    return c.done();
}

QPixmap bullet(QSize size)
{
    Canvas c(size);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(QColor(0x2f, 0x7d, 0xc4));
    // These points are fixed for a 16 x 16 picture; another size changes the canvas but not the
    // triangle.
    QPolygonF tri;
    tri << QPointF(4, 3) << QPointF(13, 8) << QPointF(4, 13);
    c.p.drawPolygon(tri);
    return c.done();
}

QPixmap toolIcon(const QString& caption, QSize size)
{
    Canvas c(size);
    const bool exit = caption == QStringLiteral("退出软件");
    drawBadge(c.p, QRectF(1, 1, size.width() - 2, size.height() - 2),
              exit ? QColor(0x9a, 0x3b, 0x3b) : areaColor(caption), exit ? QStringLiteral("退") : caption.left(1),
              int(size.height() * 0.5));
    return c.done();
}

QPixmap loginBanner(QSize size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x1f, 0x5f, 0xa6));
    g.setColorAt(1, QColor(0x3d, 0x9a, 0xd8));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(255, 255, 255, 40));
    // Starts one height left of the edge so that the 45-degree stripes also cover the upper left
    // corner.
    for (int i = -size.height(); i < size.width(); i += 18)
        p.drawLine(i, size.height(), i + size.height(), 0);
    p.setPen(Qt::white);
    p.setFont(uiFont(26, true));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Corvane经典版"));
    return pm;
}

} // namespace pictures
