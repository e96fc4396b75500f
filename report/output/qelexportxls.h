#pragma once
// The spreadsheet and HTML export filter: the prepared pages become a
// workbook, saved as a spreadsheet file (".xls") or as HTML pages (".htm",
// ".html" or no extension), with its option dialog.

#include "qelexport.h"

#include <QDialog>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TBixXLSWorkbook;
class TBixXLSWorksheet;

enum class QelExportFormat { Xls, Html, Refused };
// What the extension of a file name makes of it.
QelExportFormat QelExportFormatOf(const QString& fileName);

class TDlgQELExportXls : public QDialog {
public:
    explicit TDlgQELExportXls(QWidget* parent = nullptr);

    QLineEdit* FileEd;
    QToolButton* SpeedButton1;
    QCheckBox* CBOpenExcel;
    QCheckBox* CBMultSheet;
    QRadioButton* RB1;
    QRadioButton* RB2;
    QSpinBox* Ed1; // with its up-down
    QSpinBox* Ed2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void SetMaxPage(int pages);

private:
    void chooseFile();
    void rangeChanged();
    void okClicked();
};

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
    // Set when the file was saved.
    bool Saved = false;

private:
    void exportCellImage(TQelReportCell& cell, int col, int row, int rowSpan, int colCount);
    std::unique_ptr<TBixXLSWorkbook> m_book;
    TBixXLSWorksheet* m_sheet = nullptr;
};
