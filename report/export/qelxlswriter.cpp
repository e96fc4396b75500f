// The grid spreadsheet writer.
#include "qelxlswriter.h"

#include "report/common/qelerror.h"
#include "report/export/bixworkbook.h"

#include <limits>

QString QelXlsFileName(const QString& name)
{
    static const QString ext = QStringLiteral(".xls");
    QString base = name;
    while (base.endsWith(ext, Qt::CaseInsensitive))
        base.chop(ext.size());
    return base + ext;
}

namespace {

// The shown columns of the grid, every row, into a workbook: a new sheet
// every `sheetRows` rows.
void gridToWorkbook(const TQelXlsGrid& grid, TBixXLSWorkbook& book, int sheetRows)
{
    std::vector<int> shown;
    for (int c = 0; c < grid.ColCount(); ++c)
        if (grid.ColWidth(c) != 0) shown.push_back(c);
    TBixXLSWorksheet* sheet = nullptr;
    for (int r = 0; r < grid.RowCount(); ++r) {
        const int row = r % sheetRows;
        if (row == 0) sheet = book.AddSheet();
        for (size_t i = 0; i < shown.size(); ++i)
            sheet->AddRange(int(i), row, int(i), row)->SetValue(grid.Cell(shown[i], r));
    }
    if (!sheet) book.AddSheet();
}

} // namespace

QString ExportGridToXls(const TQelXlsGrid& grid, const QString& fileName)
{
    int shown = 0;
    for (int c = 0; c < grid.ColCount(); ++c)
        if (grid.ColWidth(c) != 0) ++shown;
    if (shown > BixMaxCols) throw EQelError(QString::fromUtf8("表格") + BixTooManyColumnsText(shown));
    // The Unicode workbook at every size: no character is lost.
    TBixXLSWorkbook book;
    gridToWorkbook(grid, book, BixMaxRows);
    const int cut = book.SaveAsXLS(fileName);
    return cut ? BixTextsCutText(cut) : QString();
}

void ExportGridToHtml(const TQelXlsGrid& grid, const QString& fileName)
{
    TBixXLSWorkbook book;
    gridToWorkbook(grid, book, std::numeric_limits<int>::max());
    book.SaveAsHTML(fileName);
}
