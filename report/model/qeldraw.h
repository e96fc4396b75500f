#pragma once
// Colours and the line painter of cell borders and diagonals.
//
// Lines follow the platform's rule for pens: a line from A to B covers A and
// stops one pixel before B.

#include "qelobject.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QTransform>

class QPainter;
class QPoint;
class QRect;

// A Windows colour value ($00BBGGRR, or a system colour with the high bit
// set) as a QColor; clNone gives a transparent colour.
QColor QelToQColor(TQelColor color);
// The reverse for plain colours.
TQelColor QelFromQColor(const QColor& color);

// A page rectangle (right and bottom outside) as a QRect.
QRect QelToQRect(const TQelRect& r);

// One line from a to b with the painter's pen, b itself not drawn. A pen
// wider than one pixel ends in the given cap (square keeps corners closed).
void QelDrawLine(QPainter& painter, QPoint a, QPoint b, Qt::PenCapStyle cap = Qt::SquareCap);
// The same with the given pen, which the painter takes unless a rule batch
// takes the line.
void QelDrawLine(QPainter& painter, const QPen& pen, QPoint a, QPoint b, Qt::PenCapStyle cap = Qt::SquareCap);

// While one lives, plain cells drawn on its painter leave the font, pen and
// background mode they draw with set instead of saving and restoring the
// painter's whole state per cell (a PDF file pays much for each restore);
// a cell that clips still saves and restores. reset() brings the painter
// back to its state when the scope began; it is back when the scope goes.
class QelCellState {
public:
    explicit QelCellState(QPainter& painter);
    ~QelCellState();
    QelCellState(const QelCellState&) = delete;
    QelCellState& operator=(const QelCellState&) = delete;

    // The scope on the painter, when one is and it is not paused.
    static QelCellState* of(const QPainter& painter);
    // Back to the state when the scope began; while paused, cells save and
    // restore as without a scope.
    void reset();
    void pause(bool paused);
    // The font of the cells: set only when another.
    void setFont(const QFont& font);
    // The painter's state was changed.
    void touch() { m_dirty = true; }

private:
    QPainter& m_painter;
    QelCellState* m_outer;
    QFont m_font;
    bool m_fontSet = false;
    bool m_dirty = false;
    bool m_paused = false;
};

// While one lives, the thin solid rules QelDrawLine draws on its painter (a
// PDF file only) are collected and drawn as one path per colour, joined where
// they touch: the file then sets its graphics state once per colour, not once
// per rule. Whatever else is drawn where a collected rule lies draws the rule
// first (QelFlushRules), so the page comes out the same. Drawn when it goes.
class QelRuleBatch {
public:
    explicit QelRuleBatch(QPainter& painter);
    ~QelRuleBatch();
    QelRuleBatch(const QelRuleBatch&) = delete;
    QelRuleBatch& operator=(const QelRuleBatch&) = delete;

    // Adds a rule; false when it must be drawn now (another painter, a
    // clip, another mapping).
    bool add(QPainter& painter, const QRectF& rule, const QColor& color);
    // Draws the collected rules meeting the area (all for an invalid one),
    // but none of the colour `same`: drawing in one colour, order does not
    // matter.
    void flush(const QRectF& area, const QColor& same = QColor());

    bool paints(const QPainter& painter) const { return &painter == &m_painter; }

private:
    struct Group {
        QColor color;
        QRectF bounds;
        QList<QRectF> rules;
    };
    void draw(Group& group);
    bool sameMapping(const QPainter& painter) const;
    QPainter& m_painter;
    QTransform m_transform;
    // What the mapping is made of, to compare without making it.
    QTransform m_world;
    QRect m_window, m_viewport;
    bool m_worldEnabled, m_viewEnabled;
    QList<Group> m_groups;
    QelRuleBatch* m_outer;
};

// Before drawing something else over the area of the painter: the rules
// collected there are drawn first.
void QelFlushRules(QPainter& painter, const QRectF& area, const QColor& same = QColor());

// Darkens a rectangle, its right and bottom edges included, by combining it
// with $E2D7CD (a bitwise AND where the device allows it, a multiply
// elsewhere).
void ShadeRect(QPainter& painter, const TQelRect& r);

class TQELDraw {
public:
    // Where lines go; set before drawing and cleared afterwards.
    QPainter* Canvas = nullptr;
    quint8 LineStyle = 0;

    // The pen used for the next lines; the caller sets its colour and width.
    QPen& GetPen() { return m_pen; }
    // Styles 0 to 4 also become the pen's style.
    void SetLineStyle(quint8 style);
    void SetStyle(int style) { SetLineStyle(quint8(style)); }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);

private:
    void segment(QPoint a, QPoint b, Qt::PenCapStyle cap = Qt::SquareCap);
    QPen m_pen;
    QPoint m_start;
    QPoint m_end;
    int m_position = 1;
};

// The line painter of the calling thread.
TQELDraw& QelDraw();
