#pragma once
// Column widths that follow what a grid shows. Only the few longest texts
// of a column are measured (by characters, one outside Latin-1 counting
// two), so that a long column sizes as quickly as a short one.

#include <QString>
#include <functional>

class QFontMetrics;

namespace plat {

class StringGrid;

// How many of a column's longest texts are measured.
inline constexpr int kMeasuredTexts = 8;

// The pixel width of the widest of the longest of `count` texts.
int widestOfLongest(const QFontMetrics& fm, int count, const std::function<QString(int)>& text);
// The same over a grid column's rows from `fromRow` to `toRow`, inclusive.
int columnTextWidth(const StringGrid* grid, int col, int fromRow, int toRow);

// The widest a column grows to show its texts; longer texts are cut.
inline constexpr int kFitWidthCap = 320;
// What a column needs beside its widest text: the cell's margins and a
// little room.
int fitMargin(const StringGrid* grid);

// Widens a shown column of the grid so that its widest text (the titles
// included) shows whole, up to `cap`; never narrows it, and leaves a column
// the user sized alone.
void widenToFit(StringGrid* grid, int col, int cap = kFitWidthCap);
// widenToFit on every shown body column, as a list does after loading.
void fitColumns(StringGrid* grid, int cap = kFitWidthCap);

// The width the grid needs to show a whole line: its frame, the row
// numbers, every shown column and a vertical scroll bar.
int wholeLineWidth(const StringGrid* grid);
// Narrows column `col` so that a whole line fits the grid's present width,
// not below `least`; a column the user sized stays. Its longer texts are
// cut, so a window keeps its size when a list fills its grid.
void narrowToView(StringGrid* grid, int col, int least);

} // namespace plat
