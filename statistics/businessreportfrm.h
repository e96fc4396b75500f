#pragma once
// The business reports "经营日报", "经营月报" and "经营年报" in one
// read-only grid.

#include "platform/form.h"

class QPushButton;

namespace plat {
class StringGrid;
}

class TQrySaleYMDStatFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TQrySaleYMDStatFrm(QWidget* parent = nullptr);

    // "D" daily (Day), "M" monthly (BeginDate to EndDate), "Y" yearly; any
    // other value loads nothing.
    QString Mode;
    QString Day;                // "YYYY-MM-DD"
    QString BeginDate, EndDate; // "YYYY-MM-DD"

    plat::StringGrid* sg = nullptr;
    QPushButton* btnPrint = nullptr; // "打印&P"
    QPushButton* btnClose = nullptr; // "关闭&X"

    // Public so tests can drive the window without an event loop.
    void FormShow();
    void Print();
};

// Opens the report of the mode modally; the day is the daily report's, the
// dates the monthly report's.
void ShowBusinessReport(QWidget* parent, const QString& mode, const QString& day = QString(),
                        const QString& beginDate = QString(), const QString& endDate = QString());
