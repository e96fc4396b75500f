#pragma once
// The posted-bill journal "经营历程" and the draft list "业务草稿": one
// bill per grid row; bills open in their bill windows from here.

#include "common/querycondition.h"
#include "platform/sqlfrag.h"
#include "query/billcondfrm.h"
#include "query/billrowlist.h"

#include <functional>

class QMenu;

class TBillListFrm : public TBillRowListFrm {
    Q_OBJECT
public:
    explicit TBillListFrm(QWidget* parent = nullptr);

    // The condition of the condition dialog (no conditions: every posted
    // bill).
    BillCondition Condition;

    QPushButton* btnShowBill = nullptr; // "查看单据&V"
    QPushButton* BtnCopy = nullptr;
    QPushButton* btnRed = nullptr;
    QPushButton* BtnSearch = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* pm1 = nullptr;

    // The bill copy and the red reversal (bill id, bill type) → success. The
    // buttons stay disabled while they are not set.
    std::function<bool(const QString&, const QString&)> CopyBill;
    std::function<bool(const QString&, const QString&)> RedReverseBill;
    void setBillActions(std::function<bool(const QString&, const QString&)> copy,
                        std::function<bool(const QString&, const QString&)> red);

    void CopyClick();
    void RedClick();
    void SearchClick();
    void FirstRow();
    void LastRow();

protected:
    bool Opening() override;
};

class TBillDrfListFrm : public TBillRowListFrm {
    Q_OBJECT
public:
    explicit TBillDrfListFrm(QWidget* parent = nullptr);

    // The range of the drafts' bill dates.
    QString BeginDate, EndDate;

    QPushButton* BtnSearch = nullptr;   // "时间范围&S"
    QPushButton* btnModify = nullptr;   // "查看修改&W"
    QPushButton* BtnAuditing = nullptr; // "单据过账&A"
    QPushButton* btnDelbill = nullptr;  // "删除草稿&D"
    QPushButton* XPButton2 = nullptr;   // "打印&P"
    QPushButton* XPButton3 = nullptr;   // "关闭&X"

    void ModifyClick();
    void PostClick();
    void DeleteClick();
    void SearchClick();

protected:
    bool Opening() override;
    void OpenCurrent() override { ModifyClick(); }
};

// The windows of the menu commands, shown after their dialogs were confirmed.
void ShowBillJournal(QWidget* parent, const BillCondition& condition);
void ShowDraftList(QWidget* parent, const QueryCondition& dates);
