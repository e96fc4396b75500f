#pragma once
// The period picker "选择月结时间": every row of monthproc; choosing one
// writes MainFrm->SelectedPeriod and SelectedPeriodLabel.

#include "platform/form.h"

class QPushButton;

namespace plat {
class StringGrid;
}

class TMonthInfoSelectFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TMonthInfoSelectFrm(QWidget* parent = nullptr);

    QPushButton* BtnSelect = nullptr; // "选中&S"
    QPushButton* BtnClose = nullptr;  // "取消&X"
    plat::StringGrid* sg = nullptr;

    // Public so tests can drive the dialog without an event loop.
    void FormShow();
    // The current row's period; nothing for a row without one.
    void Choose();
};

// Shows a fresh picker; the chosen period number, empty when none.
QString RunMonthInfoSelect(QWidget* parent);
