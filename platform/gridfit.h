#pragma once
// Column widths that follow what a grid shows. Only the few longest texts
// of a column are measured (by characters, one outside Latin-1 counting
// two), so that a long column sizes as quickly as a short one.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>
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

// The few longest texts of each column, kept as the texts are offered row
// by row (on any thread), ranked as widestOfLongest ranks them: rows offered
// in the grid's order give the same texts, so a list that offers its titles,
// its rows as it makes them and its total row sizes its columns without
// reading every row again.
class LongestTexts {
public:
    explicit LongestTexts(int cols = 0) : cols_(size_t(std::max(cols, 0))) { }
    int colCount() const { return int(cols_.size()); }
    void add(int col, QStringView text);
    // Every cell of a row, up to colCount().
    void addRow(const QStringList& cells);
    // The pixel width of the widest of the column's kept texts.
    int widest(const QFontMetrics& fm, int col) const;

private:
    struct Kept {
        int length = 0;
        qint64 serial = 0;
        QString text;
    };
    struct Col {
        std::vector<Kept> kept;
        int shortest = 0; // the index of the one the next longer text replaces
        qint64 serial = 0;
    };
    std::vector<Col> cols_;
};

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
// The same from the longest texts offered of every row (the titles
// included); the grid's own fit of its figures then has nothing to add.
void fitColumns(StringGrid* grid, const LongestTexts& longest, int cap = kFitWidthCap);

// The width the grid needs to show a whole line: its frame, the row
// numbers, every shown column and a vertical scroll bar.
int wholeLineWidth(const StringGrid* grid);
// Narrows column `col` so that a whole line fits the grid's present width,
// not below `least`; a column the user sized stays. Its longer texts are
// cut, so a window keeps its size when a list fills its grid.
void narrowToView(StringGrid* grid, int col, int least);

} // namespace plat
