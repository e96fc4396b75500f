#pragma once
// The transfer, cost-adjustment and production statistics: per level of the
// goods tree the quantities, prices and amounts of the posted, unreversed
// bills of one type under the window's query condition, and the journal
// rows of one goods item.

#include "common/querycondition.h"
#include "query/billrowlist.h"
#include "query/treelevel.h"

#include <memory>
#include <optional>

class QLabel;

class TQryMoveFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    // The bill type: "33", "34", "37" or "38".
    TQryMoveFrm(QWidget* parent, const QString& mode, const ::QueryCondition& cond);

    const QString Mode;

    QLabel* LabKtype = nullptr;
    QLabel* LabKtype2 = nullptr;
    QLabel* LblKtype2 = nullptr;
    QLabel* LabEtype = nullptr;
    QLabel* LabEtype2 = nullptr;
    QLabel* LblEtype2 = nullptr;
    QPushButton* btnQueryCondition = nullptr; // "查询条件&S"
    QPushButton* btnDetail = nullptr;         // "明细账本&M"

    void FormShow() override;
    // "查询条件&S"
    void QueryCondition();
    // "明细账本&M": a leaf row only.
    void Detail();
    const ::QueryCondition& Condition() const { return *cond_; }

protected:
    void LeafAction() override { Detail(); }
    std::vector<std::pair<QString, QString>> PrintPairs() const override;

private:
    TQryMoveFrm(QWidget* parent, const QString& mode, std::shared_ptr<::QueryCondition> cond);
    std::shared_ptr<::QueryCondition> cond_; // read by the description's queries
};

class TQryMoveDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    // The moves of one goods item under the list's condition, whose goods
    // name is the item's as the list showed it.
    TQryMoveDetailFrm(QWidget* parent, const QString& mode, const QueryCondition& cond, const QString& ptypeId);

    const QString Mode;
    const QueryCondition Condition;
    const QString PtypeId;
    const QString PtypeName;
    const QString KindName;

    QLabel* LblSearchType = nullptr;
    QLabel* LblSearchname = nullptr;

protected:
    bool Opening() override;
    void FilterChanged() override { FormShow(); }
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

// The caption of a mode ("同价调拨单统计" for "33"); empty for another.
QString MoveStatCaption(const QString& mode);
// The condition dialog of a mode; its answer when confirmed.
std::optional<QueryCondition> RunMoveStatCondition(QWidget* parent, const QString& mode);
// The command: the statistics window of a mode, shown modally.
void ShowMoveStat(QWidget* parent, const QString& mode, const QueryCondition& cond);
