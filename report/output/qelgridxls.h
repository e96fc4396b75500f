#pragma once
// The program's string grids written as spreadsheet files.

#include "report/export/qelxlswriter.h"

#include <QString>

namespace plat {
class StringGrid;
}

// Every column of non-zero width of the grid, its fixed rows included; what
// the user is to be told about texts cut, or empty.
QString ExportGridToXls(const plat::StringGrid& grid, const QString& fileName);
// Writes the grid to the name with exactly one ".xls" (as HTML to a name
// ending in ".html" or ".htm") and, when asked, opens that file with the
// desktop's program. Texts cut to the format's limit are told once. Returns
// the file written.
QString ExportGridToXlsFile(const plat::StringGrid& grid, const QString& fileName, bool open);
// The same for any grid the writer reads.
QString ExportGridToXlsFile(const TQelXlsGrid& grid, const QString& fileName, bool open);
// Whether the name asks for an HTML file (".html" or ".htm").
bool QelGridFileIsHtml(const QString& fileName);
