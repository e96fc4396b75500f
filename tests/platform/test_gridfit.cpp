// Column widths that follow the figures a grid shows.
#include "platform/stringgrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using plat::StringGrid;

// A column of figures widens itself to show them whole once the event
// loop turns, also after its width is set again from code; text columns,
// hidden columns and a column with any text that is no figure keep their
// widths.
TEST(GridWidths, FigureColumnsWidenThemselves)
{
    StringGrid g;
    g.setColCount(6);
    g.setRowCount(4);
    for (int c = 1; c < 6; ++c)
        g.setColWidth(c, 40);
    g.setColWidth(4, 0);
    const QStringList figures = {QStringLiteral("-987,654,321,098.76"), QStringLiteral("12.5%"),
                                 QStringLiteral("123456789012.34")};
    for (int r = 1; r <= 3; ++r) {
        g.setCell(1, r, figures[r - 1]);
        g.setCell(2, r, QStringLiteral("一个很长的名称"));
        g.setCell(3, r, r == 2 ? QStringLiteral("12-3") : QStringLiteral("123456789012.34"));
        g.setCell(4, r, QStringLiteral("123456789012.34"));
        g.setCell(5, r, r == 1 ? QStringLiteral("*") : r == 2 ? QString() : QStringLiteral("98765432109.87"));
    }
    EXPECT_EQ(g.colWidth(1), 40); // not before the loop turns
    QCoreApplication::processEvents();
    const QFontMetrics fm(g.font());
    const int margins = 2 * (g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1);
    for (const QString& f : figures)
        EXPECT_GE(g.colWidth(1), fm.horizontalAdvance(f) + margins) << f.toStdString();
    EXPECT_EQ(g.colWidth(2), 40);
    EXPECT_EQ(g.colWidth(3), 40);
    EXPECT_EQ(g.colWidth(4), 0);
    EXPECT_GE(g.colWidth(5), fm.horizontalAdvance(QStringLiteral("98765432109.87")) + margins);
    EXPECT_FALSE(g.isColUserSized(1));
    // Widths loaded from code after the figures: widened again, never narrowed.
    const int fitted = g.colWidth(1);
    g.setColWidth(1, 50);
    g.setColWidth(5, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(g.colWidth(1), fitted);
    EXPECT_EQ(g.colWidth(5), 400);
    // Shown, a grid filled in one update fits before its first paint.
    StringGrid h;
    h.setColCount(2);
    h.setRowCount(2);
    h.setColWidth(1, 30);
    h.beginUpdate();
    h.setCell(1, 1, QStringLiteral("1109900770747.55"));
    h.endUpdate();
    h.show();
    EXPECT_GE(h.horizontalHeader()->sectionSize(0), fm.horizontalAdvance(QStringLiteral("1109900770747.55")) + margins);
}

} // namespace
