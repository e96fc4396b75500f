#pragma once
// The business reports "经营日报", "经营月报" and "经营年报" in one
// read-only grid, and the day dialog "日报时间选择" of the daily report.

#include <QDialog>

class QDateEdit;
class QPushButton;

namespace plat {
class StringGrid;
}

// The day of the daily report: OK writes MainFrm->ReportDay, which
// showing empties.
class TSaleSearchdateFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSaleSearchdateFrm(QWidget* parent = nullptr);

    QDateEdit* DtpDate = nullptr;
    QPushButton* BtnOK = nullptr;    // "确定&O"
    QPushButton* BtnClose = nullptr; // "取消&C"

    // Public so tests can drive the dialog without an event loop.
    void FormShow();
    void OkClick();

protected:
    void showEvent(QShowEvent* e) override;
};

// Shows a fresh day dialog; true when a day was chosen.
bool RunSaleSearchDate(QWidget* parent);

class TQrySaleYMDStatFrm : public QDialog {
    Q_OBJECT
public:
    explicit TQrySaleYMDStatFrm(QWidget* parent = nullptr);

    // "D" daily (MainFrm->ReportDay), "M" monthly (QueryBeginDate to
    // QueryEndDate), "Y" yearly; any other value loads nothing.
    QString Mode;

    plat::StringGrid* sg = nullptr;
    QPushButton* btnPrint = nullptr; // "打印&P"
    QPushButton* btnClose = nullptr; // "关闭&X"

    // Public so tests can drive the window without an event loop.
    void FormShow();
    void Print();

protected:
    void showEvent(QShowEvent* e) override;
};

// Opens the report of the mode modally.
void ShowBusinessReport(QWidget* parent, const QString& mode);
