#pragma once
// Collections and partner analysis over the query dates: collections by
// partner ("B") and by employee ("E") and the partner analysis ("W"), each
// one tree level at a time (group view) or every leaf of a subtree (list
// view), with the bill list of a partner or employee and, for "W", the
// receivable or payable ledger.

#include "common/querycondition.h"
#include "query/billrowlist.h"
#include "query/treelevel.h"

class QLabel;
class QPushButton;

class TQryBEBackMoneyStatFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    // kind: "B", "E" or "W"; the condition's dates bound the figures.
    TQryBEBackMoneyStatFrm(QWidget* parent, const QString& kind, const ::QueryCondition& cond);

    const QString StatKind;
    ::QueryCondition Condition;
    QString ViewMode = QStringLiteral("group"); // or "list"

    QLabel* LblSearchDare = nullptr;     // the period
    QPushButton* btnSelKtype = nullptr;  // "查询条件&S"
    QPushButton* btnDetail = nullptr;    // "明细账本&M"
    QPushButton* btnList = nullptr;      // "列表&L" / "分组&L"

    void FormShow() override;
    // "查询条件&S": the date dialog, then the level again.
    void QueryCondition();
    // "列表&L" / "分组&L"
    void ToggleView();
    // "明细账本&M"
    void Detail();

    plat::Sql Statement(const QString& node) const override;
    // Only in the group view.
    void LevelUp() override;
    // Closes when row 1's parent is the root, otherwise goes up.
    void EscapePressed() override;

protected:
    void LeafAction() override;
    void LevelLoaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

class TBackMoneyDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    explicit TBackMoneyDetailFrm(QWidget* parent = nullptr);

    // Set by the opener before showing.
    QString StatKind = QStringLiteral("B"); // "B" partners, "E" employees
    QString NodeId;                         // the tree code, used as a prefix
    QString BeginDate, EndDate;             // the bills' dates

    QLabel* LblKtype = nullptr;
    QLabel* labatype = nullptr;
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"

protected:
    bool Opening() override;
    QString PrintKey() const override;
};

// The bill list of a partner ("B") or employee ("E") subtree within the
// condition's dates, shown modally.
void ShowBackMoneyDetail(QWidget* owner, const QString& kind, const QString& nodeId, const QString& name,
                         const QueryCondition& cond);
