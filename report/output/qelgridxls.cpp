// The program's string grids written as spreadsheet files.
#include "qelgridxls.h"

#include "platform/safety.h"
#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QFileInfo>

namespace {

// Lets the spreadsheet writer read a StringGrid through its own grid interface. It keeps a
// reference, so the grid must outlive it; the temporaries made below last until the export call
// returns.
class StringGridSource : public TQelXlsGrid {
public:
    explicit StringGridSource(const plat::StringGrid& grid) : m_grid(grid) { }
    int ColCount() const override { return m_grid.colCount(); }
    int RowCount() const override { return m_grid.rowCount(); }
    int ColWidth(int col) const override { return m_grid.colWidth(col); }
    QString Cell(int col, int row) const override { return m_grid.cell(col, row); }

private:
    const plat::StringGrid& m_grid;
};

} // namespace

QString ExportGridToXls(const plat::StringGrid& grid, const QString& fileName)
{
    return ExportGridToXls(StringGridSource(grid), fileName);
}

QString ExportGridToXlsFile(const plat::StringGrid& grid, const QString& fileName, bool open)
{
    return ExportGridToXlsFile(StringGridSource(grid), fileName, open);
}

// Settles the final name first, because the check for protected files must see the name really
// written. A protected file is reported and gives an empty result with nothing written or opened.
// The HTML branch has no notice to show.
QString ExportGridToXlsFile(const TQelXlsGrid& grid, const QString& fileName, bool open)
{
    const bool html = QelGridFileIsHtml(fileName);
    const QString file = html ? fileName : QelXlsFileName(fileName);
    if (plat::isProtectedFile(file)) {
        plat::ui::fail(QString::fromUtf8("失败"), QString::fromUtf8("不能覆盖正在使用的数据库文件：") + file);
        return QString();
    }
    QString notice;
    if (html)
        ExportGridToHtml(grid, file);
    else
        notice = ExportGridToXls(grid, file);
    if (!notice.isEmpty()) plat::ui::info(QString::fromUtf8("信息"), notice);
    if (open) plat::ui::openWithDesktop(file);
    return file;
}

// Looks at the part after the last dot, ignoring case: "a.HTM" counts, "a.html.xls" does not.
bool QelGridFileIsHtml(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == QLatin1String("html") || ext == QLatin1String("htm");
}
