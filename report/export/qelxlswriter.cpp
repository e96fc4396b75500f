// The grid spreadsheet writer.
#include "qelxlswriter.h"

#include "platform/textcodec.h"
#include "report/common/qelerror.h"
#include "report/export/bixworkbook.h"

#include <exception>
#include <limits>
#include <utility>

namespace {

constexpr qsizetype kFlushAt = 1 << 16;

} // namespace

TXLSWriter::TXLSWriter(const QString& fileName) : m_file(fileName), m_unwinding(std::uncaught_exceptions())
{
    m_buffer.reserve(kFlushAt + 512);
}

TXLSWriter::~TXLSWriter()
{
    if (m_done || std::uncaught_exceptions() > m_unwinding) return;
    try {
        Commit();
    } catch (const EQelError&) {
        // Nothing is moved into place; the caller that wants to know commits.
    }
}

void TXLSWriter::Flush()
{
    if (m_buffer.isEmpty()) return;
    const QByteArray bytes = std::exchange(m_buffer, QByteArray());
    m_buffer.reserve(kFlushAt + 512);
    try {
        m_file.Write(bytes);
    } catch (...) {
        m_done = true;
        throw;
    }
}

void TXLSWriter::Commit()
{
    if (m_done) return;
    Flush();
    m_done = true;
    m_file.Commit();
}

void TXLSWriter::put(const char* data, qsizetype n)
{
    m_buffer.append(data, n);
    if (m_buffer.size() >= kFlushAt) Flush();
}

void TXLSWriter::WriteWord(quint16 value)
{
    const char b[2] = {char(value & 0xFF), char(value >> 8)};
    put(b, 2);
}

void TXLSWriter::WriteBOF()
{
    WriteWord(0x0809);
    WriteWord(6);
    WriteWord(0);
    WriteWord(0x0010);
    WriteWord(0);
}

void TXLSWriter::WriteCodePage()
{
    WriteWord(0x0042);
    WriteWord(2);
    WriteWord(936);
}

void TXLSWriter::WriteDimensions()
{
    WriteWord(0x0000);
    WriteWord(8);
    WriteWord(0);
    WriteWord(RowLimit);
    WriteWord(0);
    WriteWord(ColumnBound);
}

void TXLSWriter::WriteLabel(int row, int col, quint32 attributes, const QByteArray& text)
{
    if (row < 0 || row >= BixMaxRows || col < 0 || col >= BixMaxCols)
        throw EQelError(QStringLiteral("Cell [%1, %2] outside the sheet").arg(row).arg(col));
    const int n = int(std::min<qsizetype>(text.size(), QelXlsMaxLabelBytes));
    quint8 a1 = 0, a3 = 0;
    if (attributes & acHidden) a1 += 0x80;
    if (attributes & acLocked) a1 += 0x40;
    if (attributes & acShaded) a3 += 0x80;
    if (attributes & acBottomBorder) a3 += 0x40;
    if (attributes & acTopBorder) a3 += 0x20;
    if (attributes & acRightBorder) a3 += 0x10;
    if (attributes & acLeftBorder) a3 += 0x08;
    if (attributes & acLeft)
        a3 += 1;
    else if (attributes & acCenter)
        a3 += 2;
    else if (attributes & acRight)
        a3 += 3;
    else if (attributes & acFill)
        a3 += 4;
    WriteWord(0x0004);
    WriteWord(quint16(8 + n));
    WriteWord(quint16(row));
    WriteWord(quint16(col));
    const char head[4] = {char(a1), 0, char(a3), char(quint8(n))};
    put(head, 4);
    put(text.constData(), n);
}

void TXLSWriter::WriteEOF()
{
    WriteWord(0x000A);
    WriteWord(0);
}

QByteArray QelXlsLabelBytes(const QString& text, bool* cut)
{
    QByteArray bytes = plat::codec::toCp936(text);
    if (cut) *cut = bytes.size() > QelXlsMaxLabelBytes;
    if (bytes.size() <= QelXlsMaxLabelBytes) return bytes;
    // Whole characters only: the longest prefix of code points that fits.
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int n = int(plat::codec::toCp936(text.mid(i, len)).size());
        if (used + n > QelXlsMaxLabelBytes) break;
        used += n;
        i += len;
    }
    return bytes.left(used);
}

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

QString QelXlsLabelsCutText(int cells)
{
    return QString::fromUtf8("有%1个单元格的文字超过了.xls文件每个单元格最多%2字节的限制, 已截断")
        .arg(cells)
        .arg(QelXlsMaxLabelBytes);
}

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
