#pragma once
// Whether the figures a grid shows fit their columns, measured as the view
// draws them: the text's advance in the grid's font beside the width of
// the shown column, less the cell's text margins.
#include "platform/numbers.h"
#include "platform/stringgrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <algorithm>

// A text drawn as a figure: a number, with group separators or a percent sign.
inline bool isFigureText(const QString& t)
{
    QString s = t.trimmed();
    if (s.endsWith(QLatin1Char('%'))) s.chop(1);
    return plat::num::isNumber(s.remove(QLatin1Char(',')));
}

// The figures of the grid's shown body cells (from row `fromRow`, all when
// negative) cut by their column: "col,row 'text' needs N, has M".
inline QStringList cutFigures(const plat::StringGrid& g, int fromRow = -1)
{
    QStringList out;
    const QFontMetrics fm(g.font());
    const int margins = 2 * (g.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &g) + 1);
    for (int c = g.fixedCols(); c < g.colCount(); ++c) {
        const int section = c - g.fixedCols();
        if (g.isColumnHidden(section)) continue;
        const int room = g.horizontalHeader()->sectionSize(section);
        for (int r = fromRow < 0 ? g.fixedRows() : fromRow; r < g.rowCount(); ++r) {
            const QString t = g.cell(c, r);
            if (!isFigureText(t)) continue;
            const int need = fm.horizontalAdvance(t) + margins;
            if (need > room)
                out << QStringLiteral("%1,%2 '%3' needs %4, has %5").arg(c).arg(r).arg(t).arg(need).arg(room);
        }
    }
    return out;
}

// How much of a body column the clerk sees: its span in the viewport, less
// what the frozen columns' pane covers and what lies past the edge.
inline int seenWidth(const plat::StringGrid& g, int col)
{
    const int section = col - g.fixedCols();
    if (g.isColumnHidden(section)) return 0;
    if (section < g.frozenColCount()) return g.columnWidth(section); // always in its pane
    const int left = g.columnViewportPosition(section);
    const int right = left + g.columnWidth(section);
    int from = std::max(left, 0);
    if (section >= g.frozenColCount() && g.frozenColumnPane() && g.frozenColumnPane()->isVisible())
        from = std::max(from, g.frozenColumnPane()->width());
    return std::max(0, std::min(right, g.viewport()->width()) - from);
}
