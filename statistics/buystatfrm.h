#pragma once
// The purchase statistics: purchases per level of the goods or partner tree
// under the window's query condition, and purchases set against purchase
// returns per partner.

#include "common/querycondition.h"
#include "query/treelevel.h"

#include <optional>

class QLabel;

class TBuyStatFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    QLabel* LabBtype = nullptr;
    QLabel* LabKtype = nullptr;
    QLabel* LabEtype = nullptr;
    QLabel* LabEtype2 = nullptr;
    QLabel* LblEtype2 = nullptr;
    QPushButton* btnQueryCondition = nullptr; // "查询条件&S"
    QPushButton* btnDetail = nullptr;         // "明细账本&M"
    ::QueryCondition Condition;                // read at each load

    // "查询条件&S"
    virtual void QueryCondition() = 0;
    // "明细账本&M": a leaf row only.
    virtual void Detail() = 0;

protected:
    TBuyStatFrm(QWidget* parent, TreeLevelDesc desc, const QString& partnerLabel, const ::QueryCondition& cond);
    void LeafAction() override { Detail(); }
    void LevelLoaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

// "商品进货统计"
class TQryPtypeBuyStatFrm : public TBuyStatFrm {
    Q_OBJECT

public:
    TQryPtypeBuyStatFrm(QWidget* parent, const ::QueryCondition& cond);
    void QueryCondition() override;
    void Detail() override;

protected:
    void LevelLoaded() override;
};

// "供货商进货统计" (StatMode "buy") and "单位进货退货统计" ("buyback").
class TQryBtypeBuyStatFrm : public TBuyStatFrm {
    Q_OBJECT

public:
    TQryBtypeBuyStatFrm(QWidget* parent, const QString& statMode, const ::QueryCondition& cond);
    const QString StatMode;

    void QueryCondition() override;
    void Detail() override;

protected:
    void LevelLoaded() override;
};

// The condition dialog of a purchase statistic: the long dialog in mode
// "buy" with the goods or the partner row hidden, or for the returns the
// mould; its answer when confirmed.
std::optional<QueryCondition> RunPtypeBuyCondition(QWidget* parent);
std::optional<QueryCondition> RunBtypeBuyCondition(QWidget* parent, const QString& statMode);
