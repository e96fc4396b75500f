#pragma once
// The period picker "选择月结时间": every row of monthproc; choosing one
// hands back its period and the label the statements show for it.

#include "platform/form.h"

#include <QString>
#include <optional>

class QPushButton;

namespace plat {
class StringGrid;
}

struct TPeriodChoice {
    QString period; // the period number
    QString label;  // month name 【begin－end】
};

class TMonthInfoSelectFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TMonthInfoSelectFrm(QWidget* parent = nullptr);

    QPushButton* BtnSelect = nullptr; // "选中&S"
    QPushButton* BtnClose = nullptr;  // "取消&X"
    plat::StringGrid* sg = nullptr;

    // Set by Choose.
    std::optional<TPeriodChoice> Chosen;

    // Public so tests can drive the dialog without an event loop.
    void FormShow();
    // The current row's period; nothing for a row without one.
    void Choose();
};

// Shows a fresh picker; the chosen period, nothing when none.
std::optional<TPeriodChoice> RunMonthInfoSelect(QWidget* parent);
