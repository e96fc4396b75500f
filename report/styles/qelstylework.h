#pragma once
// What the report styles share while generating: the working page, the
// printable bottom, writing a page into the prepared pages, record counters.

#include "report/model/qelpagestore.h"
#include "report/model/qelreport.h"

#include <QMap>
#include <functional>
#include <vector>
#include <memory>

// A working copy of the page (without sub-pages; without rows unless
// withRows) sharing its datasets and variables, preparing. With asTemplate
// its TemplatePage is the page.
std::unique_ptr<TQelReport> QelNewWorkPage(TQelReport& page, bool asTemplate, bool withRows = true);
// Starts the working page again from the template.
void QelRestartWorkPage(TQelReport& work, TQelReport& page, bool withRows = true);
// Page height minus the bottom margin, in pixels.
int QelPrintableBottom(const TQelReport& work);
// The finished page goes to the target's prepared pages as a page by itself,
// its columns widened for its figures (QelKeepFiguresOnPaper) unless the
// caller `widened` them already.
void QelAppendPage(TQelReport& target, std::unique_ptr<TQelReport> page, bool widened = false);
// Free objects calculate and the page script runs; the page goes to the
// target's prepared pages and work becomes an empty page sharing its data
// (restart it from the template before going on).
void QelWritePage(std::unique_ptr<TQelReport>& work, TQelReport& target, bool widened = false);
// The height the band's rows take on the page (its BandHeight less the
// pixel that counts the bottom row's last line); 0 for an absent band.
int QelRowsSpan(const TQelReport& work, const QelBandRange& band);
// What the band grows by once calculated: a copy of its rows is calculated
// by `calc` (given the copy's first and last row) and measured as it would
// print, then taken out again (a cell keeps the value it was first
// calculated with, so the band itself stays uncalculated). 0 for an absent
// band or one that does not grow.
int QelBandGrowth(TQelReport& work, const QelBandRange& band, const std::function<void(int, int)>& calc);
// From the top of the first row to the bottom of the last; 0 for none.
int QelRowsHeight(const QList<TQelReportLine*>& rows);
// Writes the last working page with the report footer rows: below its rows
// when they fit above bottom, else on a page of their own after it. With
// check, raises as QelCheckPageFits for either page instead.
void QelWriteLastPage(std::unique_ptr<TQelReport>& work, TQelReport& target, QList<TQelReportLine*>& footRows,
                      int bottom, bool check);
// Splits the row by lines of text so that it keeps at most `height` pixels:
// the lines below go to a copy of the row inserted after it, in which the
// cells that fitted whole are left empty. False, with nothing changed, when
// the row cannot be split there: a fixed or least height above it, a cell
// merged with another row, a taller cell that is not wrapped plain text
// (a picture, a barcode, a number), or not even one line that fits.
bool QelSplitRow(TQelReport& work, int row, int height);
// Raises, naming the record (counted from 1), when the rows from `first` to
// `last` that it was placed in are taller than the page's printable height:
// no page holds them, and printing would cut them at the paper's edge.
void QelCheckRecordFits(const TQelReport& work, int first, int last, int record);
// The message for a record (counted from 1) that no page holds.
QString QelRecordTooTallText(int record);
// The message for a page whose headers and footers leave no room for a row.
QString QelNoRoomText(int pageNo);
// Raises when the restarted working page, before any record is placed on
// it, already ends `slack` pixels or more below the printable bottom: every
// page after it would be the same, without a record.
void QelCheckFrameFits(const TQelReport& work, int slack, int pageNo);
// Raises, naming the page (counted from 1), when a row of the working page
// ends below the printable bottom: its headers and footers left no room for
// what was placed on it, which printing would cut at the paper's edge.
void QelCheckPageFits(const TQelReport& work, int pageNo);
// The page's columns widened for its figures (QelKeepFiguresOnPaper), then
// QelCheckPageFits. With a record (counted from 1), the page's only one,
// whose values grew the page footer: a page it passes names that record.
void QelFitPage(TQelReport& work, int pageNo, int record = 0);
// The message for a record that no page holds with the page footer its
// values grow.
QString QelRecordAndFooterTooTallText(int pageNo, int record);
// The message for a page holding only the report footer, taller than the paper.
QString QelFooterTooTallText(int pageNo);

// The figures of rows from..to whose cells are too narrow for them are set
// to stay on one line, and the rows laid as they will print once widened.
void QelFiguresOnOneLine(TQelReport& work, int from, int to);
// Widens the page's columns so that no figure wraps: a column whose cells
// hold a figure wider than it takes the width of its widest, and every
// row's cells over that column widen with it. The x positions in `edges`
// move with the columns. Returns the columns widened (a widened column's
// right edge, the pixels it gains), for QelMovedXs.
QMap<qint64, int> QelWidenForFigures(TQelReport& work, QList<int>& edges);
// The x of a cell edge once the columns widened by `extra` moved it: the
// widenings summed once, each edge found by a binary search.
class QelMovedXs {
public:
    explicit QelMovedXs(const QMap<qint64, int>& extra);
    qint64 operator()(qint64 x) const;

private:
    std::vector<qint64> m_rights; // the widened columns' right edges
    std::vector<qint64> m_sums;   // the pixels gained up to each of them
};
// The smallest font, in points, a figure shrinks to before it is refused.
inline constexpr int QelLeastFigurePoints = 6;
// Widens the page's columns for its figures as QelWidenForFigures, as far
// as the paper lets them: past it the columns share the room left, and a
// figure still wider than its column is drawn in a font made smaller to
// fit (FitFontToWidth), down to QelLeastFigurePoints; raises, naming the
// page, the row and the figure, for one that does not fit even then.
void QelKeepFiguresOnPaper(TQelReport& work, int pageNo);
