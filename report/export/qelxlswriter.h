#pragma once
// The grid spreadsheet export: the grid's texts as a Unicode workbook, or
// as one HTML page.

#include <QString>

// A file name ending in exactly one ".xls": repeated endings collapse, a
// missing one is added.
QString QelXlsFileName(const QString& name);

// What the writer reads of a grid.
class TQelXlsGrid {
public:
    virtual ~TQelXlsGrid() = default;
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    virtual int ColWidth(int col) const = 0;
    virtual QString Cell(int col, int row) const = 0;
};

// Writes every column of non-zero width, in grid order, and every row as
// text cells of the Unicode workbook, every 65,536 rows on a new sheet
// ("Sheet1", "Sheet2", …); control characters become U+FFFD. More than 256
// columns raise EQelError naming the limit, before anything is written. The
// file name is used as given. Returns what the user is to be told about cell
// texts cut to the format's limit (once for the whole grid), empty when none
// was.
QString ExportGridToXls(const TQelXlsGrid& grid, const QString& fileName);

// The same columns and rows as one HTML page (no limit of columns or rows),
// written beside the file and moved into place.
void ExportGridToHtml(const TQelXlsGrid& grid, const QString& fileName);
