#pragma once
// The spreadsheet and HTML export filter: the prepared pages become a
// workbook, saved as a spreadsheet file (".xls") or as HTML pages (".htm",
// ".html" or no extension), with its option dialog. With a file to write,
// the rows of each finished row of pages go to the file's writer and leave
// the workbook, so a report of any length is held a page at a time. In one-sheet mode a
// spreadsheet file continues on the next sheet before a page that would
// pass a sheet's last row. Pages that know their place in the table they
// were cut from (a cross table wider than the paper) are put together
// again: further parts beside their rows, each column as wide as the page
// that widened it most.

#include "qelexport.h"

#include "report/export/bixworkbook.h"
#include "report/model/qelcell.h"

#include <QDialog>
#include <QSet>
#include <array>
#include <memory>
#include <utility>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TBixStreamWriter;
class TBixXLSWorkbook;
class TBixXLSWorksheet;
struct QelPagePlace;

enum class QelExportFormat { Xls, Html, Refused };
// What the extension of a file name makes of it.
QelExportFormat QelExportFormatOf(const QString& fileName);

// The save dialog of the export filters: a full file name, ".xls" added
// when none is given; empty on Cancel.
QString QelAskExportFile(QWidget* parent, const QString& caption, const QString& current, const QString& filter);
// Its filter lines: both formats, or the spreadsheet file only.
QString QelExportFileFilter(bool xlsOnly = false);

// The OK and Cancel buttons of the export dialogs, at the bottom right.
void QelAddExportButtons(QWidget* dlg, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel);

// The page-range group of the export dialogs: all pages or pages from..to.
class TQelExportRangeBox {
public:
    TQelExportRangeBox(QWidget* parent, const QString& rangeText);

    QGroupBox* GroupBox3;
    QRadioButton* RB1;
    QRadioButton* RB2;
    QSpinBox* Ed1; // with its up-down
    QSpinBox* Ed2;

    // Both edits up to the page count; the range proposes every page.
    void SetMaxPage(int pages);
    // False, after the warning, for a range that ends before it begins.
    bool Check() const;
    // The chosen range into the filter.
    void Take(TQelExport& filter) const;
};

class TDlgQELExportXls : public QDialog {
public:
    explicit TDlgQELExportXls(QWidget* parent = nullptr);

    QLineEdit* FileEd;
    QToolButton* SpeedButton1;
    QCheckBox* CBOpenExcel;
    QCheckBox* CBMultSheet;
    TQelExportRangeBox Range;
    QRadioButton* RB1;
    QRadioButton* RB2;
    QSpinBox* Ed1;
    QSpinBox* Ed2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void SetMaxPage(int pages) { Range.SetMaxPage(pages); }

private:
    void chooseFile();
    void okClicked();
};

// Which of a cell's looks go into its range; all by default.
struct TQelExportLooks {
    bool FontName = true;
    bool FontColor = true; // with bold, italic, underline and strike-out
    bool FontSize = true;
    bool Borders = true;
    bool Align = true; // with wrap
    bool FillColor = true;
    bool Layout = true; // row heights and number formats
};

// What a cell that is not drawn as a picture exports: its shown text, a
// rich-text cell's plain text, a single space for an empty value.
QString QelExportCellText(TQelReportCell& cell);

class TQELExportXls : public TQelExport {
public:
    explicit TQELExportXls(TQelReport* report);
    ~TQELExportXls() override;

    QString GetDefaultExt() const override { return QStringLiteral(".xls"); }
    void Execute(const QString& fileName) override;
    void BeginExport() override;
    void EndExport() override;
    void BeginPage(TQelReport& page) override;
    void EndPage(TQelReport& page) override;
    void ExportCell(int rowIndex, TQelReportCell& cell) override;

    // Runs the page loop without the dialog, with the options as set.
    void Run(const QString& fileName) { TQelExport::Execute(fileName); }

    void PlanColumns();
    static int MapLineStyle(int style);
    static int MapLineWeight(int width);

    TBixXLSWorkbook& Workbook() { return *m_book; }
    std::vector<std::pair<int, int>> Columns;
    bool OpenWhenDone = true;
    bool MultipleSheets = false;
    TQelExportLooks Looks;
    // Set when the file was saved.
    bool Saved = false;
    // Why the file was not saved; shown as a warning.
    QString Failure;
    // What the user is told about a file that was saved (cell texts cut to
    // the format's limit), or empty; shown once as information.
    QString Notice;
    // Off for a run without windows: the caller reports Failure and Notice.
    bool ShowMessages = true;

protected:
    // The format a file name is written in.
    virtual QelExportFormat FormatOf(const QString& fileName) const { return QelExportFormatOf(fileName); }
    // Row heights of the page and, when asked, a page break after it; the
    // rows of a finished row of pages then go to the file.
    void FinishPage(TQelReport& page, bool pageBreak);

private:
    void exportCellImage(TQelReportCell& cell, int col, int row, int rowSpan, int colCount);
    // Gives the range the looks of the cell (drawn as a picture or not).
    void setLooks(TBixXLSRange& range, TQelReportCell& cell, bool image);
    // Whether the cell looks as the last cell exported as text did.
    bool looksAsLast(const TQelReportCell& cell) const;
    // Refuses more planned columns than a spreadsheet file's sheet holds.
    void checkColumns() const;
    // The index of the first and the last page exported.
    std::pair<int, int> pageRange() const;
    // The place of every page to export (in the table it was cut from, or
    // its own) and the columns of them all, each as wide as on the page that
    // widened it most.
    void planTable();
    // The place of page i (counted from 0) planned.
    const QelPagePlace* placeOf(int i) const;
    // A cell edge of the current page on the table's sheet.
    int tableX(int pageX) const;
    // The next page stands right of the current one, on its rows.
    bool nextContinues() const;
    std::unique_ptr<TBixXLSWorkbook> m_book;
    // Writes the file as rows become final (with a file to write).
    std::unique_ptr<TBixStreamWriter> m_writer;
    QString m_writeFailure; // why rows could not be written
    TBixXLSWorksheet* m_sheet = nullptr;
    int m_rowsUsed = 0;        // rows the pages took on the current sheet
    int m_pageTop = 0;         // the sheet row of the current page's first row
    int m_rowsBefore = 0;      // rows done when the current page began
    bool m_sheetLimits = true; // a spreadsheet file: sheets end at their last row and column
    // The table of pages cut from one: its cell edges (whole-table x, sheet
    // x, ordered), the current page's index and place, whether it goes on
    // right of the page before it, and the cells it does not own.
    std::vector<std::pair<int, int>> m_table;
    // By page exported: the place made for it (none when the store keeps
    // one) and the place.
    std::vector<std::pair<std::shared_ptr<const QelPagePlace>, const QelPagePlace*>> m_places;
    int m_pageIndex = -1;
    const QelPagePlace* m_place = nullptr;
    // tableX of the current place's edges looked up lately, by a hash of
    // the edge (a page's cells share a few edges).
    mutable std::array<std::pair<int, int>, 64> m_xs;
    mutable const QelPagePlace* m_xsPlace = nullptr;
    bool m_continues = false;
    QSet<qint64> m_blanks;
    // The planned columns a cell of these page edges (left, right) takes:
    // the first and how many; kept by a hash of the edges.
    struct Span {
        int left = 0, right = 0, first = 0, count = 0;
        bool set = false;
    };
    Span columnsOf(int left, int right) const;
    std::array<Span, 32> m_spans;
    const QelPagePlace* m_spansPlace = nullptr; // the place they were kept for
    bool m_spansKept = false;
    // The kind of the last cell exported, and what it exports: a picture,
    // rich text, or a plain cell's text.
    const TQelClass* m_kind = nullptr;
    bool m_kindImage = false, m_kindRich = false, m_kindPlain = false;
    // The looks of the last cell exported as text, and its range's: the
    // cells of a column mostly look alike.
    bool m_lastKept = false;
    TQelLogFont m_lastFont;
    QString m_lastFormat;
    std::array<quint64, 4> m_lastBorders{}; // as borderBits()
    TQelColor m_lastText = 0, m_lastFill = 0;
    quint8 m_lastHAlign = 0, m_lastVAlign = 0, m_lastTextMode = 0;
    TBixXLSRange::Looks m_lastLooks{};
};
