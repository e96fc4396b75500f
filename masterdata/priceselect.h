#pragma once
// Two small dialogs on a goods line: the price picker, which also keeps the
// default price that new lines take, and the stock of a goods item or
// folder per warehouse.

#include "platform/form.h"

#include <QString>
#include <optional>

class QLabel;
class QPushButton;

namespace plat {
class StringGrid;
}

// "请选择单价": the opener fills column 2 (rows 1 to 4 the preset prices,
// row 5 the lowest price); OK hands back the price of the current row in
// Picked and stores the marked default.
class TPriceSelectFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TPriceSelectFrm(QWidget* parent = nullptr);

    plat::StringGrid* sg = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnClose = nullptr;

    // The price OK took; nothing when the window closed otherwise.
    std::optional<QString> Picked;

    void FormShow();
    void DoubleClick(int col, int row);
    void Ok(); // "确定"
};

class TIniPtypeAllotFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TIniPtypeAllotFrm(QWidget* parent = nullptr);

    QString PtypeId;   // a goods code; its whole subtree is counted
    QString StockMode; // "ini": opening stock; anything else: current stock
    QLabel* LabPtypeName = nullptr;
    plat::StringGrid* sg = nullptr;
    QPushButton* BtnExit = nullptr;

    void FormShow();
};
