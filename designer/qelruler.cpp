/*
 * Paints a graduated ruler for one side of a work area: ticks at the edge facing the page, a band
 * of numbers behind them and a hairline at a given position. The setters store a value and ask for
 * a repaint; paintEvent then gets the spacing from Step, draws ticks and numbers, and ends with
 * drawHairLine. Step also sets m_factor, which the numbers are computed from, so it has to run
 * before they are drawn.
 */
#include "qelruler.h"

#include <QPainter>
#include <qdrawutil.h>

using namespace Qt::StringLiterals;

TQELDesigRuler::TQELDesigRuler(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(200, 24);
}

void TQELDesigRuler::SetDirection(TRulerDir d)
{
    m_dir = d;
    update();
}

void TQELDesigRuler::SetUnits(TRulerUnit u)
{
    m_units = u;
    update();
}

void TQELDesigRuler::SetScale(int scale)
{
    // A scale of 0 would make Step return 0, and the loops in paintEvent would never advance.
    if (scale <= 0) return;
    m_scale = scale;
    update();
}

void TQELDesigRuler::SetFlat(bool on)
{
    m_flat = on;
    update();
}

void TQELDesigRuler::SetHairLine(bool on)
{
    m_hairLine = on;
    update();
}

void TQELDesigRuler::SetHairLineStyle(THairLineStyle s)
{
    m_hairStyle = s;
    update();
}

void TQELDesigRuler::SetHairLinePos(int pos)
{
    if (pos == m_hairPos) return;
    m_hairPos = pos;
    // Marks the coming paint as caused by a move; paintEvent drops the position when this flag is
    // not set.
    m_hairUpdate = true;
    update();
}

// A step is a tenth of an inch, or of a centimetre for the other units, at the current scale,
// times a factor that is larger at small scales so the marks stay apart. Centimetres at scale 100:
// 9.6 / 2.54 = 3.78 pixels, times 0.5 gives 1.89, so ten steps take 18.9 pixels and are labelled
// 0.5.
double TQELDesigRuler::Step()
{
    double s = PixelsPerInch / 10.0 * m_scale / 100.0;
    if (m_units != ruInch) s /= 2.54;
    const int sc = m_scale;
    if (sc == 1)
        m_factor = 100;
    else if (sc == 2)
        m_factor = 50;
    else if (sc <= 5)
        m_factor = 25;
    else if (sc <= 8)
        m_factor = 20;
    else if (sc <= 12)
        m_factor = 10;
    else if (sc <= 25)
        m_factor = 5;
    else if (sc <= 35)
        m_factor = 4;
    else if (sc <= 50)
        m_factor = 2;
    else if (sc <= 99)
        m_factor = 1;
    else if (sc <= 300)
        m_factor = 0.5;
    else if (sc <= 400)
        m_factor = 0.25;
    else if (sc <= 500)
        m_factor = 0.2;
    else if (sc <= 1000)
        m_factor = 0.1;
    return s * m_factor;
}

QFont TQELDesigRuler::rulerFont() const
{
    QFont f(u"Tahoma"_s);
    f.setPixelSize(11);
    return f;
}

int TQELDesigRuler::bandDepth() const
{
    return QFontMetrics(rulerFont()).height() + 10;
}

// A point at a distance along the ruler and from the edge facing the work area.
QPoint TQELDesigRuler::at(double along, int fromEdge) const
{
    const int a = int(along);
    switch (m_dir) {
    case rdTop: return {a, height() - 1 - fromEdge};
    case rdBottom: return {a, fromEdge};
    case rdLeft: return {width() - 1 - fromEdge, a};
    case rdRight: return {fromEdge, a};
    }
    return {};
}

QRect TQELDesigRuler::band() const
{
    // The band is the font height plus 2 pixels deep and starts 8 pixels from the facing edge,
    // which leaves that strip to the ticks.
    const int t = bandDepth();
    switch (m_dir) {
    case rdTop: return QRect(QPoint(2, height() - t), QPoint(width() - 3, height() - 9));
    case rdBottom: return QRect(QPoint(2, 8), QPoint(width() - 3, t - 1));
    case rdLeft: return QRect(QPoint(width() - t, 2), QPoint(width() - 9, height() - 3));
    case rdRight: return QRect(QPoint(8, 2), QPoint(t - 1, height() - 3));
    }
    return {};
}

void TQELDesigRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The hairline lasts for one painting: a repaint that did not follow SetHairLinePos resets it
    // to -1.
    if (!m_hairUpdate) m_hairPos = -1;
    m_hairUpdate = false;
    if (!m_flat) qDrawShadePanel(&p, rect(), palette(), false, 1);
    p.fillRect(band(), palette().color(QPalette::Base));
    p.setFont(rulerFont());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(p.font());
    const double s = Step();
    const bool vertical = m_dir == rdLeft || m_dir == rdRight;
    const int length = vertical ? height() : width();
    int n = 0;
    // One tick for every two steps; each fifth tick is longer and falls on a tenth step, where the
    // second loop puts a number.
    for (double pos = 0; pos < length; pos += 2 * s, ++n) {
        const int len = n % 5 == 0 ? 8 : 6;
        p.drawLine(at(pos, 1), at(pos, len));
    }
    int i = 0;
    for (double pos = 0; pos < length; pos += s, ++i) {
        if (i == 0) continue;
        if (i % 10 == 0) {
            double value = i * m_factor / 10;
            if (m_units == ruMilli) value *= 10;
            const QString text = QString::number(value);
            const int tw = fm.horizontalAdvance(text);
            const int th = fm.height();
            p.save();
            switch (m_dir) {
            case rdTop: p.drawText(QRect(int(pos) - tw / 2, height() - th - 8, tw, th), Qt::AlignCenter, text); break;
            case rdBottom: p.drawText(QRect(int(pos) - tw / 2, 8, tw, th), Qt::AlignCenter, text); break;
            case rdLeft:
                // Turned by -90 degrees the text runs upwards, so its origin lies half a text
                // width below the mark to centre it there.
                p.translate(width() - th - 8, int(pos) + tw / 2);
                p.rotate(-90);
                p.drawText(QRect(0, 0, tw, th), Qt::AlignCenter, text);
                break;
            case rdRight:
                p.translate(th + 8, int(pos) - tw / 2);
                p.rotate(90);
                p.drawText(QRect(0, 0, tw, th), Qt::AlignCenter, text);
                break;
            }
            p.restore();
        } else if (i % 5 == 0) {
            p.drawLine(at(pos, 12), at(pos, 15));
        }
    }
    drawHairLine(p);
}

void TQELDesigRuler::drawHairLine(QPainter& p)
{
    if (!m_hairLine || m_hairPos == -1) return;
    const QRect b = band();
    const bool vertical = m_dir == rdLeft || m_dir == rdRight;
    // On a white band this mode leaves the pen blue, and over black text it gives yellow, so the
    // line shows on both.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    if (m_hairStyle == hlsLine) {
        p.setPen(QColor(0, 0, 255));
        if (vertical)
            p.drawLine(b.left(), m_hairPos, b.right(), m_hairPos);
        else
            p.drawLine(m_hairPos, b.top(), m_hairPos, b.bottom());
    } else {
        QRect r = b;
        if (vertical)
            r.setBottom(m_hairPos);
        else
            r.setRight(m_hairPos);
        // XOR with white inverts the band from its start up to the position.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(r, Qt::white);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
