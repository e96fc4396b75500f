#pragma once
// The windows of the period closing: month end, the list of closed periods,
// year end and the rebuild of the books.

#include "platform/form.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plat {
class StringGrid;
}

class TMonthEndFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TMonthEndFrm(QWidget* parent = nullptr);

    QDateEdit* DtpEnddate = nullptr;
    QLineEdit* EdtMonthName = nullptr;
    QLabel* LblBegindate = nullptr;
    QPushButton* BtnBegin = nullptr; // "月结存&M"
    QPushButton* BtnExit = nullptr;

    void FormShow();
    void Begin();
};

class TMonthEndInfoFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TMonthEndInfoFrm(QWidget* parent = nullptr);

    plat::StringGrid* sg = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
};

class TYearEndFrm : public QDialog {
    Q_OBJECT

public:
    explicit TYearEndFrm(QWidget* parent = nullptr);

    QCheckBox* chk1 = nullptr;       // clear drafts
    QCheckBox* chk2 = nullptr;       // clear the system log
    QPushButton* BtnBegin = nullptr; // "年结存&K"
    QPushButton* BtnExit = nullptr;

    // Asks, backs up (no backup: nothing happens), closes the year.
    void Begin();
};

class TSysRebeginFrm : public QDialog {
    Q_OBJECT

public:
    explicit TSysRebeginFrm(QWidget* parent = nullptr);

    QCheckBox* chk1 = nullptr;       // drafts
    QCheckBox* chk2 = nullptr;       // opening values
    QCheckBox* chk3 = nullptr;       // master data, only with the two above
    QCheckBox* chk4 = nullptr;       // system log
    QPushButton* BtnBegin = nullptr; // "系统重建&K"
    QPushButton* BtnExit = nullptr;

    // Enables the master-data box only while drafts and opening values are ticked.
    void UpdateMasterBox();
    // Asks, backs up (no backup: nothing happens), rebuilds.
    void Begin();
};

// The year-end command: the window, then the change of operator after a
// year end.
void RunYearEnd(QWidget* parent);
