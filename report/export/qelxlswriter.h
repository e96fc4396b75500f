#pragma once
// The grid spreadsheet export, and the writer of a bare stream of
// spreadsheet records (start of file, code page, dimensions, one text label
// per cell, end of file) with the texts in code page 936, where a character
// outside it is written as '?'. The export writes the Unicode workbook.

#include "report/export/bixcompound.h"

#include <QByteArray>
#include <QString>

// Label attribute flags.
enum TXLSCellAttribute : quint32 {
    acHidden = 0x0001,
    acLocked = 0x0002,
    acShaded = 0x0004,
    acBottomBorder = 0x0008,
    acTopBorder = 0x0010,
    acRightBorder = 0x0020,
    acLeftBorder = 0x0040,
    acLeft = 0x0080,
    acCenter = 0x0100,
    acRight = 0x0200,
    acFill = 0x0400,
};

// A label holds at most this many text bytes.
inline constexpr int QelXlsMaxLabelBytes = 255;
// The most rows the stream of labels takes (its dimensions record ends
// before row 65,535).
inline constexpr int QelXlsMaxStreamRows = 0xFFFF;

class TXLSWriter {
public:
    // Writes through the file writer; raises EQelError with its cause in
    // words when it cannot.
    explicit TXLSWriter(const QString& fileName);
    // Commits unless an error is on its way: then the file of the name, if
    // any, stays as it was.
    ~TXLSWriter();
    TXLSWriter(const TXLSWriter&) = delete;
    TXLSWriter& operator=(const TXLSWriter&) = delete;

    quint16 ColumnBound = 100;
    quint16 RowLimit = 0xFFFF;

    void WriteBOF();
    // The code page of the labels: 936.
    void WriteCodePage();
    void WriteDimensions();
    // Text bytes beyond QelXlsMaxLabelBytes are dropped.
    void WriteLabel(int row, int col, quint32 attributes, const QByteArray& text);
    void WriteEOF();
    void WriteWord(quint16 value);
    // Raises EQelError when the file cannot take the bytes (a full disk
    // named as such); the file of the name then stays as it was.
    void Flush();
    // Writes what is buffered and moves the file into place.
    void Commit();

private:
    void put(const char* data, qsizetype n);
    BixSideFile m_file;
    QByteArray m_buffer;
    int m_unwinding = 0;
    bool m_done = false;
};

// The cell text as a label carries it: code page 936 bytes ('?' for a
// character outside it), cut before the first character that would pass
// QelXlsMaxLabelBytes. `cut` tells whether anything was left out.
QByteArray QelXlsLabelBytes(const QString& text, bool* cut = nullptr);
// What the user is told when labels were cut to QelXlsMaxLabelBytes.
QString QelXlsLabelsCutText(int cells);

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
