#pragma once
// The day dialog "日报时间选择" of the daily business report.

#include "platform/form.h"

#include <QString>
#include <optional>

class QDateEdit;
class QPushButton;

// The day of the daily report: OK sets Day, which showing empties.
class TSaleSearchdateFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TSaleSearchdateFrm(QWidget* parent = nullptr);

    QDateEdit* DtpDate = nullptr;
    QPushButton* BtnOK = nullptr;    // "确定&O"
    QPushButton* BtnClose = nullptr; // "取消&C"

    std::optional<QString> Day; // "YYYY-MM-DD"

    // Public so tests can drive the dialog without an event loop.
    void FormShow();
    void OkClick();
};

// Shows a fresh day dialog; the chosen day, nothing when none was chosen.
std::optional<QString> RunSaleSearchDate(QWidget* parent);
