#pragma once
// The spreadsheet file export with a choice of the looks carried over: the
// prepared pages down one sheet, a page break between pages, written as a
// spreadsheet file.

#include "qelexportxls.h"

class TDlgQELExportExcel : public QDialog {
public:
    explicit TDlgQELExportExcel(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QCheckBox* CBFName;
    QCheckBox* CBFColor;
    QCheckBox* CBFSize;
    QCheckBox* CBFrame;
    QCheckBox* CBAlign;
    QCheckBox* CBFillColor;
    QCheckBox* CBOpenExcel;
    QCheckBox* CBDispExcel; // shown, never enabled
    QCheckBox* CBOnlyData;
    TQelExportRangeBox Range;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

private:
    void onlyDataClicked();
};

class TQELExportExcel : public TQELExportXls {
public:
    explicit TQELExportExcel(TQelReport* report);

    // The dialog; a file name that is empty is asked for with the save
    // dialog. Cancel in either writes nothing.
    void Execute(const QString& fileName) override;
    void EndPage(TQelReport& page) override;

    // The looks from the format options; only data drops them all.
    void SetOptions(const TQelExportLooks& looks, bool onlyData);
    bool OnlyData = false;

protected:
    QelExportFormat FormatOf(const QString& fileName) const override;
};
