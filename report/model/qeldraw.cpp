/*
 * Turns packed colour values and rectangles into Qt's and draws lines that cover their start but
 * not their end. TQELDraw keeps a pen and a position and cuts its dash patterns into segments for
 * QelDrawLine. On a PDF engine that function makes thin, solid, straight lines into rectangles and
 * offers them to the thread's current QelRuleBatch; other lines first flush the collected rules
 * they come near. QelRuleBatch and QelCellState are scopes held in thread-local pointers, each
 * remembering the one it replaced, so they must end in the reverse order of their creation and
 * before their painter does.
 */
#include "qeldraw.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <tuple>

QColor QelToQColor(TQelColor color)
{
    if (color == clNone) return QColor(Qt::transparent);
    const quint32 c = quint32(color);
    if (c & 0x80000000u) {
        // System colours by index, at the platform's default scheme.
        static const QRgb kSystem[] = {
            0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
            0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
            0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xFFFFE1,
        };
        // Only the low byte picks the entry: 0x8000000F gives entry 15, 0xF0F0F0. An index past
        // the table gives black.
        const quint32 index = c & 0xFF;
        return QColor(index < std::size(kSystem) ? kSystem[index] : 0x000000);
    }
    // Red sits in the low byte, the reverse of QRgb: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TQelColor QelFromQColor(const QColor& color)
{
    // Partial alpha is lost: a half-transparent colour comes back as a plain one, and only full
    // transparency becomes clNone.
    if (!color.isValid() || color.alpha() == 0) return clNone;
    return TQelColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QRect QelToQRect(const TQelRect& r)
{
    // No 1 is added because the right and bottom edges lie outside; ShadeRect, whose edges are
    // included, adds it.
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

namespace {

QelRuleBatch*& currentBatch()
{
    // Returned by reference so that a scope can put itself here and later put its predecessor
    // back.
    thread_local QelRuleBatch* batch = nullptr;
    return batch;
}

// Joins rules lying on one line and touching or overlapping; the area they
// cover stays the same.
void joinRules(QList<QRectF>& rules)
{
    auto join = [&rules](bool across) {
        // Sorting puts rules with the same two edges side by side, ordered by their start, so
        // comparing each with the last kept one is enough.
        std::sort(rules.begin(), rules.end(), [across](const QRectF& a, const QRectF& b) {
            if (across)
                return std::make_tuple(a.top(), a.bottom(), a.left()) < std::make_tuple(b.top(), b.bottom(), b.left());
            return std::make_tuple(a.left(), a.right(), a.top()) < std::make_tuple(b.left(), b.right(), b.top());
        });
        qsizetype out = 0;
        for (qsizetype i = 0; i < rules.size(); ++i) {
            const QRectF& r = rules.at(i);
            if (out > 0) {
                QRectF& last = rules[out - 1];
                // The edges must be exactly equal. On one line, 0 to 10 and 10 to 25 become 0 to
                // 25, while a rule starting at 26 stays apart.
                if (across && last.top() == r.top() && last.bottom() == r.bottom() && r.left() <= last.right()) {
                    last.setRight(std::max(last.right(), r.right()));
                    continue;
                }
                if (!across && last.left() == r.left() && last.right() == r.right() && r.top() <= last.bottom()) {
                    last.setBottom(std::max(last.bottom(), r.bottom()));
                    continue;
                }
            }
            // Kept rules move down in place; out never passes i, so no rule is overwritten before
            // it is read.
            rules[out++] = r;
        }
        rules.resize(out);
    };
    join(true);
    join(false);
}

} // namespace

// The mapping is noted once, here. draw() paints a group under a single mapping, so add() refuses
// rules that come under a different one.
QelRuleBatch::QelRuleBatch(QPainter& painter)
    : m_painter(painter), m_transform(painter.combinedTransform()), m_world(painter.worldTransform()),
      m_window(painter.window()), m_viewport(painter.viewport()), m_worldEnabled(painter.worldMatrixEnabled()),
      m_viewEnabled(painter.viewTransformEnabled()), m_outer(currentBatch())
{
    currentBatch() = this;
}

bool QelRuleBatch::sameMapping(const QPainter& painter) const
{
    // The parts are compared first because that needs no matrix product. Different parts can still
    // combine to the same transform, hence the second test.
    if (painter.worldMatrixEnabled() == m_worldEnabled && painter.viewTransformEnabled() == m_viewEnabled &&
        painter.window() == m_window && painter.viewport() == m_viewport && painter.worldTransform() == m_world)
        return true;
    return painter.combinedTransform() == m_transform;
}

QelRuleBatch::~QelRuleBatch()
{
    // A null rectangle is not valid, so flush() makes no area test. The painter must still be
    // active at this point.
    flush(QRectF());
    currentBatch() = m_outer;
}

bool QelRuleBatch::add(QPainter& painter, const QRectF& rule, const QColor& color)
{
    // Clip, opacity and composition mode are not stored with a rule, so one that depends on them
    // is refused and the caller draws it at once.
    if (&painter != &m_painter || painter.hasClipping() || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !sameMapping(painter))
        return false;
    Group* mine = nullptr;
    // The bounds span the whole group, so a group may be drawn early though none of its own rules
    // meets the new one. That costs an extra path but keeps the order of colours right. The margin
    // of one unit also catches rules that merely touch.
    for (Group& g : m_groups) {
        if (g.color == color)
            mine = &g;
        else if (!g.rules.isEmpty() && g.bounds.intersects(rule.adjusted(-1, -1, 1, 1)))
            draw(g); // the colour drawn later goes on top, as drawn one by one
    }
    if (!mine) {
        m_groups.append({color, QRectF(), {}});
        mine = &m_groups.last();
    }
    // A group that was drawn stays in the list with its colour but no rules, so its bounds start
    // again from this rule.
    mine->bounds = mine->rules.isEmpty() ? rule : mine->bounds.united(rule);
    mine->rules.append(rule);
    return true;
}

void QelRuleBatch::flush(const QRectF& area, const QColor& same)
{
    for (Group& g : m_groups)
        if (!g.rules.isEmpty() && g.color != same && (!area.isValid() || g.bounds.intersects(area))) draw(g);
}

void QelRuleBatch::draw(Group& group)
{
    joinRules(group.rules);
    m_painter.save();
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(group.color);
    // One path per rule: a viewer fits a lone rectangle to its pixels.
    for (const QRectF& r : std::as_const(group.rules))
        m_painter.drawRects(&r, 1);
    m_painter.restore();
    group.rules.clear();
    group.bounds = QRectF();
}

namespace {

QelCellState*& currentCellState()
{
    thread_local QelCellState* state = nullptr;
    return state;
}

} // namespace

QelCellState::QelCellState(QPainter& painter) : m_painter(painter), m_outer(currentCellState())
{
    // This level stays open for the life of the scope. Saves made by cells inside it must be
    // balanced before reset() or the destructor restores, or the wrong level is popped.
    m_painter.save();
    currentCellState() = this;
}

QelCellState::~QelCellState()
{
    m_painter.restore();
    currentCellState() = m_outer;
}

QelCellState* QelCellState::of(const QPainter& painter)
{
    QelCellState* state = currentCellState();
    // Only the innermost scope is looked at; one further out on the same painter is not found
    // while a scope on another painter is alive.
    return state && &state->m_painter == &painter && !state->m_paused ? state : nullptr;
}

void QelCellState::reset()
{
    m_fontSet = false;
    if (!m_dirty) return;
    // Restoring drops what was set since the scope began; saving again at once reopens the level
    // that the destructor closes.
    m_painter.restore();
    m_painter.save();
    m_dirty = false;
}

void QelCellState::pause(bool paused)
{
    m_paused = paused;
}

void QelCellState::setFont(const QFont& font)
{
    m_dirty = true;
    // m_fontSet is needed besides the comparison: before the first call m_font is a default font,
    // which could equal the one asked for without the painter having it.
    if (m_fontSet && m_font == font) return;
    m_painter.setFont(font);
    m_font = font;
    m_fontSet = true;
}

void QelFlushRules(QPainter& painter, const QRectF& area, const QColor& same)
{
    QelRuleBatch* batch = currentBatch();
    if (batch && batch->paints(painter)) batch->flush(area, same);
}

void QelDrawLine(QPainter& painter, QPoint a, QPoint b, Qt::PenCapStyle cap)
{
    // A copy, not a reference: the call below may set a wide pen on the painter, and a reference
    // would follow that change and leave nothing to put back.
    const QPen pen = painter.pen();
    QelDrawLine(painter, pen, a, b, cap);
}

void QelDrawLine(QPainter& painter, const QPen& pen, QPoint a, QPoint b, Qt::PenCapStyle cap)
{
    if (a == b) return;
    if (pen.style() == Qt::NoPen) return;
    // A thin solid rule in a PDF file goes as a filled rectangle: the file's
    // own stroking costs far more and draws the same.
    if (pen.width() <= 1 && pen.style() == Qt::SolidLine && (a.x() == b.x() || a.y() == b.y()) &&
        painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf) {
        // The rectangle is one unit thick, centred on the line, even for a pen of width 0. From
        // (10,20) to (40,20) it has left 10, top 19.5, width 30 and height 1.
        const QRectF r = a.y() == b.y() ? QRectF(std::min(a.x(), b.x()), a.y() - 0.5, std::abs(b.x() - a.x()), 1)
                                        : QRectF(a.x() - 0.5, std::min(a.y(), b.y()), 1, std::abs(b.y() - a.y()));
        QelRuleBatch* batch = currentBatch();
        if (batch && batch->add(painter, r, pen.color())) return;
        painter.setPen(pen);
        QelFlushRules(painter, r.adjusted(-1, -1, 1, 1));
        painter.fillRect(r, pen.color());
        return;
    }
    painter.setPen(pen);
    {
        // Width 0 counts as one pixel. The margin covers the pen's thickness, so a line of width 3
        // at y 50 claims 46 to 54. It also keeps a level line from giving a rectangle without
        // height, which flush() would take as no limit on the area.
        const int w = std::max(1, pen.width());
        QelFlushRules(painter, QRectF(QPointF(a), QPointF(b)).normalized().adjusted(-w - 1, -w - 1, w + 1, w + 1));
    }
    if (pen.width() > 1) {
        QPen wide = pen;
        wide.setCapStyle(cap);
        painter.setPen(wide);
        painter.drawLine(a, b);
        painter.setPen(pen);
        return;
    }
    // The last pixel before b along the major axis.
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    QPoint last;
    if (std::abs(dx) >= std::abs(dy)) {
        const int sx = dx > 0 ? 1 : -1;
        // From (0,0) to (10,4) the last pixel is x 9, y 4, as 4 * 9 / 10 = 3.6 rounds to 4. dx
        // cannot be 0 here, since a and b differ and dx is the larger.
        last = QPoint(b.x() - sx, a.y() + int(std::lround(double(dy) * (dx - sx) / dx)));
    } else {
        const int sy = dy > 0 ? 1 : -1;
        last = QPoint(a.x() + int(std::lround(double(dx) * (dy - sy) / dy)), b.y() - sy);
    }
    if (last == a)
        painter.drawPoint(a);
    else
        painter.drawLine(a, last);
}

void ShadeRect(QPainter& painter, const TQelRect& r)
{
    // Both edges belong to the area: left 10 and right 19 give a width of 10.
    const QRect rect(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
    if (rect.isEmpty()) return;
    painter.save();
    const bool raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    painter.setCompositionMode(raster ? QPainter::RasterOp_SourceAndDestination : QPainter::CompositionMode_Multiply);
    // The value is read with red lowest, so white paper becomes red 0xCD, green 0xD7, blue 0xE2 in
    // either mode.
    painter.fillRect(rect, QelToQColor(0xE2D7CD));
    painter.restore();
}

// ---- TQELDraw

namespace {

// Dash patterns of styles 1 to 4, ten slots each. A slot stands for three pixels along the line,
// drawn where it holds 1.
const char* const kPatterns[4] = {"1111111000", "1010101010", "1111100100", "1111101010"};

} // namespace

void TQELDraw::SetLineStyle(quint8 style)
{
    LineStyle = style;
    static const Qt::PenStyle kPen[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    // Higher styles leave the pen's style as it was; LineTo makes it solid for style 6.
    if (style <= 4) m_pen.setStyle(kPen[style]);
}

void TQELDraw::MoveTo(int x, int y)
{
    if (!Canvas) return;
    m_start = QPoint(x, y);
}

void TQELDraw::segment(QPoint a, QPoint b, Qt::PenCapStyle cap)
{
    QelDrawLine(*Canvas, m_pen, a, b, cap);
}

void TQELDraw::LineTo(int x, int y)
{
    if (!Canvas) return;
    m_end = QPoint(x, y);
    const QPoint a = m_start;
    const QPoint b = m_end;
    // The position moves on before the style is looked at, so styles that draw nothing still
    // advance it and the next LineTo continues from here.
    m_start = m_end;
    switch (LineStyle) {
    case 0:
        segment(a, b);
        return;
    case 5:
        return;
    case 6:
        // Two parallel lines, one pixel to each side: a vertical line at x 50 is drawn at 49 and
        // 51. A slanted one is drawn once, in place.
        m_pen.setStyle(Qt::SolidLine);
        if (a.x() == b.x()) {
            segment(a + QPoint(1, 0), b + QPoint(1, 0));
            segment(a - QPoint(1, 0), b - QPoint(1, 0));
        } else if (a.y() == b.y()) {
            segment(a + QPoint(0, 1), b + QPoint(0, 1));
            segment(a - QPoint(0, 1), b - QPoint(0, 1));
        } else {
            segment(a, b);
        }
        return;
    default:
        break;
    }
    if (LineStyle > 6) return;
    const char* pattern = kPatterns[LineStyle - 1];
    // The pattern starts afresh with each call, and the pen is solid because the dashes are cut
    // here rather than by Qt.
    m_position = 1;
    m_pen.setStyle(Qt::SolidLine);
    if (a == b) return;
    if (a.x() == b.x()) {
        const int dir = b.y() > a.y() ? 1 : -1;
        for (int yy = a.y(); yy != b.y();) {
            int next = yy + 3 * dir;
            // The last step is cut to end exactly on b, which the loop's test relies on: 0 to 8
            // goes 0, 3, 6, 8.
            if ((next - b.y()) * dir > 0) next = b.y();
            if (pattern[m_position - 1] == '1') segment(QPoint(a.x(), yy), QPoint(a.x(), next), Qt::FlatCap);
            m_position = m_position % 10 + 1;
            yy = next;
        }
        return;
    }
    const int dir = b.x() > a.x() ? 1 : -1;
    const double slope = double(b.y() - a.y()) / (b.x() - a.x());
    // The height is carried on as a fraction, so the truncated step does not add up to a drift.
    // With slope 0.5 from (0,0), the pieces run (0,0) to (3,1), then (3,2) to (6,3).
    const int stepY = int(std::trunc(3 * slope * dir));
    double yf = a.y();
    for (int xx = a.x(); xx != b.x();) {
        const int y0 = int(std::lround(yf));
        QPoint to(xx + 3 * dir, y0 + stepY);
        if ((to.x() - b.x()) * dir >= 0) to = b;
        if (pattern[m_position - 1] == '1') segment(QPoint(xx, y0), to, Qt::FlatCap);
        m_position = m_position % 10 + 1;
        xx = to.x();
        yf += 3 * slope * dir;
    }
}

TQELDraw& QelDraw()
{
    // Style, pen and position carry over between callers on the same thread, so each should set
    // what it needs before drawing.
    thread_local TQELDraw instance;
    return instance;
}
