#pragma once
// The statistics detail list: the posted lines behind one leaf row of a sales
// ranking or a purchase statistics window, within the opener's query
// condition and the drilled row.

#include "common/querycondition.h"
#include "query/billrowlist.h"

struct StatDetailRequest;

class TQryBillStartDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    explicit TQryBillStartDetailFrm(QWidget* parent = nullptr);

    QueryCondition Condition; // set by the opener before showing

    // "ptypebuy", "btypebuy", "ptypesale", "btypesale", "etypesale",
    // "ktypesale" or "etypesale2"; set by the opener before showing. Any
    // other value shows an empty list.
    QString DetailMode;
    // The drilled row: its code replaces the condition of the mode's
    // dimension; its name fills that column and the search label.
    QString DrillId;
    QString DrillName;

    QLabel* LblSearchType = nullptr;
    QLabel* LblSearchname = nullptr;
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"

protected:
    // The mode's column title, labels and caption; false for an unknown mode.
    bool Opening() override;
    // The red filter runs the whole opening again.
    void FilterChanged() override { FormShow(); }
    bool CostsHidden() const override;
    QString PrintKey() const override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

// Opens the list in a mode: the drill-down of the rankings and the purchase
// statistics.
void ShowStatDetailList(QWidget* parent, const StatDetailRequest& request);
