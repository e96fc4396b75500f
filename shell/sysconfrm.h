#pragma once
// The settings window: the company card and numeric settings (sysdata) on
// one page, the switches (syscon) on the other. Saving checks every field
// first, writes both tables in one transaction and reloads the program's
// settings and switches.

#include "platform/form.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace plat {
class StringGrid;
}

class TSysConFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TSysConFrm(QWidget* parent = nullptr);

    QTabWidget* pages = nullptr;
    QLineEdit* EdtCompany = nullptr;
    QLineEdit* EdtTel = nullptr;
    QLineEdit* EdtAddress = nullptr;
    QLineEdit* EdtBankNumber = nullptr;
    QLineEdit* EdtPostcode = nullptr;
    QLineEdit* EdtRow = nullptr;
    QLineEdit* EdtPrice = nullptr;
    QLineEdit* EdtTotal = nullptr;
    QLineEdit* EdtAutoBakday = nullptr;
    QCheckBox* CbIfbak = nullptr;
    QLineEdit* EdtEtype2 = nullptr;
    plat::StringGrid* sg = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnExit = nullptr;

    void FormShow();
    void ToggleSwitch(int row); // double-click on a grid row
    void Save();                // "保存&S"

private:
    bool validate();
};
