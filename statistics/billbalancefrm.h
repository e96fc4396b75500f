#pragma once
// The settlement query "按单结算查询": posted partner bills of the query
// dates and the partners' openings with their unsettled amounts, and the
// settlement history "结算过程" of one listed row.

#include "common/querycondition.h"
#include "platform/form.h"
#include "query/billrowlist.h"

class QComboBox;
class QLabel;
class QPushButton;

class TQryBillBalanceFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    TQryBillBalanceFrm(QWidget* parent, const ::QueryCondition& cond);

    ::QueryCondition Condition; // dates, partner and employees

    QComboBox* CbbBillType = nullptr;  // "所有单据" ...
    QComboBox* CbbQueryType = nullptr; // "显示所有单据" ...

    // Rebuilds the grid from the condition and the two combos.
    int LoadBillBalances() { return LoadList(); }
    // "查询条件&S": the condition dialog, then the opening again.
    void QueryCondition();
    // "结算过程&G" on the current row.
    void ShowProcess();

protected:
    bool Opening() override;
    void Loaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

class TFrmBalanceProcess : public plat::Form {
    Q_OBJECT

public:
    explicit TFrmBalanceProcess(QWidget* parent = nullptr);

    QString BillId;  // the settled bill; "-1" for an opening
    QString BtypeId; // its partner
    QLabel* LabBtype = nullptr;
    QLabel* LabBillType = nullptr;
    QLabel* LabBilldate = nullptr;
    QLabel* LabBillCode = nullptr;
    QLabel* LabSummary = nullptr;
    QLabel* LabTtoal = nullptr;
    QLabel* LabWjs = nullptr;
    QLabel* LblFlag = nullptr;
    plat::StringGrid* sg = nullptr;
    QPushButton* btnShowBill = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void ShowBill();
};

// The menu command's window under the condition: lists, then shows it modally.
void ShowBillBalanceQuery(QWidget* parent, const QueryCondition& cond);
