// The ruler's graduation and hairline, read from its pixels.
#include "designer/qelruler.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Paints rulers into images and judges them by brightness or exact colour at chosen pixels, as the
// marks can be seen only there. Each test fixes scale, flat look and size first, because the
// expected coordinates follow from them. The scale test needs no picture and reads the computed
// factor instead.
bool dark(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 100;
}

bool darkIn(const QImage& img, QRect r)
{
    // right() and bottom() are the last pixels inside the rectangle, so both loops include them.
    // An empty rectangle gives false.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (dark(img, x, y)) return true;
    return false;
}

TEST(Ruler, MillimetresAtScale10)
{
    TQELDesigRuler r;
    r.SetScale(10);
    r.SetFlat(true);
    r.resize(200, 24);
    const QImage img = r.grab().toImage();
    const int h = 24;
    EXPECT_NEAR(r.Step(), 96 / 25.4, 1e-9); // one millimetre
    // The x values are millimetres times 3.7795 pixels, cut down to a whole pixel: 5 mm is 18.9,
    // so 18, and 25 mm is 94.49, so 94.
    struct Case {
        int x;
        bool longTick, shortTick, halfMark;
    } cases[] = {
        {0, true, true, false},   // position 0: only the first tick
        {7, false, true, false},  // 2 mm
        {11, false, false, false}, // 3 mm: nothing
        {18, false, false, true}, // 5 mm: a half mark
        {37, true, true, false},  // 10 mm
        {75, true, true, false},  // 20 mm
        {94, false, false, true}, // 25 mm
    };
    for (const Case& c : cases) {
        // Three rows tell the marks apart: a short tick reaches only the lowest, a long one also
        // the middle row, and a half mark floats at the upper row without touching the edge.
        EXPECT_EQ(dark(img, c.x, h - 2), c.shortTick) << c.x;
        EXPECT_EQ(dark(img, c.x, h - 9), c.longTick) << c.x;
        EXPECT_EQ(dark(img, c.x, h - 14), c.halfMark) << c.x;
    }
    const int th = QFontMetrics([] {
                       QFont f(QStringLiteral("Tahoma"));
                       f.setPixelSize(11);
                       return f;
                   }())
                       .height();
    const int top = h - th - 8;
    // numbers 10 and 20 centred on their long ticks, none at 0
    EXPECT_TRUE(darkIn(img, QRect(30, top, 15, th)));
    EXPECT_TRUE(darkIn(img, QRect(68, top, 15, th)));
    EXPECT_FALSE(darkIn(img, QRect(2, top, 10, h - 17 - top)));
    // The area stops above the row of the half marks, because the one for 15 mm, at x 56, falls
    // between these columns.
    EXPECT_FALSE(darkIn(img, QRect(47, top, 14, h - 17 - top)));
}

TEST(Ruler, ScaleLimits)
{
    TQELDesigRuler r;
    // One ruler goes through the cases in order, and the order matters. 0 and -5 leave the scale
    // at 10; 2000 is taken as scale but keeps the previous factor, 0.5 after 300 and 100 after 1.
    struct Case {
        int set;
        int scale;
        double factor;
    } cases[] = {{10, 10, 10}, {0, 10, 10}, {-5, 10, 10}, {300, 300, 0.5}, {2000, 2000, 0.5}, {1, 1, 100},
                 {2000, 2000, 100}, {40, 40, 2}};
    for (const Case& c : cases) {
        r.SetScale(c.set);
        // Step() runs before the factor is read; its own result is not needed here.
        r.Step();
        EXPECT_EQ(r.Scale(), c.scale) << c.set;
        EXPECT_EQ(r.Factor(), c.factor) << c.set;
    }
}

TEST(Ruler, HairLineUntilRepaint)
{
    TQELDesigRuler r;
    r.SetScale(10);
    r.SetFlat(true);
    r.resize(200, 24);
    const int y = 24 - 12;
    r.SetHairLinePos(50);
    EXPECT_EQ(QColor(r.grab().toImage().pixel(50, y)), QColor(Qt::white)); // HairLine off
    r.SetHairLine(true);
    // Going through -1 makes 50 a new position again now that the hairline is on.
    r.SetHairLinePos(-1);
    r.SetHairLinePos(50);
    // The position has to be read before the grab, since painting resets it to -1.
    EXPECT_EQ(r.HairLinePos(), 50);
    QImage img = r.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(50, y)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(51, y)), QColor(Qt::white));
    img = r.grab().toImage(); // uncovered: the hairline is gone
    EXPECT_EQ(QColor(img.pixel(50, y)), QColor(Qt::white));
    EXPECT_EQ(r.HairLinePos(), -1);

    r.SetHairLineStyle(hlsRect);
    r.SetHairLinePos(60);
    img = r.grab().toImage();
    // The rectangle style fills from the start up to the position: 20 lies before 60 and is black,
    // 100 lies beyond it.
    EXPECT_EQ(QColor(img.pixel(20, y)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(100, y)), QColor(Qt::white));
}

TEST(Ruler, LeftRulerTicksOnItsRightEdge)
{
    TQELDesigRuler r;
    r.SetDirection(rdLeft);
    r.SetScale(10);
    r.SetFlat(true);
    r.resize(24, 200);
    const QImage img = r.grab().toImage();
    // The same distances now run downwards and depth is measured from the right edge: 10 mm at y
    // 37 has a long tick, 2 mm at y 7 only a short one.
    EXPECT_TRUE(dark(img, 24 - 9, 37));
    EXPECT_FALSE(dark(img, 24 - 9, 7));
    EXPECT_TRUE(dark(img, 24 - 2, 7));
    EXPECT_TRUE(darkIn(img, QRect(2, 30, 20, 15))); // the turned "10"
}

} // namespace
