#pragma once
// The stock movement statement "全能进销存变动表": per level of the goods tree
// the stock before the period, the period's inflows and outflows in seven
// kinds each (quantity and cost amount), their sums and the stock at the end date,
// for the warehouse and dates of the window's condition.

#include "common/querycondition.h"
#include "query/treelevel.h"

#include <memory>
#include <optional>

class QCheckBox;

class TQryQuanNengJXCFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    TQryQuanNengJXCFrm(QWidget* parent, const QueryCondition& cond);

    QLabel* LabKtype = nullptr;
    QLabel* LblSearchDate = nullptr;
    QPushButton* btnSelKtype = nullptr; // "选择条件&S"
    QCheckBox* ChbHideCol = nullptr;    // "不显示为零的列"

    void FormShow() override;
    // "选择条件&S": the condition again, then the same level.
    void SelectCondition();
    // "不显示为零的列": the figure columns without a figure other than 0
    // hidden while ticked; hidden ones shown again at their content's width.
    void HideEmptyColumns();
    const QueryCondition& Condition() const { return *cond_; }

protected:
    void LevelLoaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;

private:
    TQryQuanNengJXCFrm(QWidget* parent, std::shared_ptr<QueryCondition> cond);
    std::shared_ptr<QueryCondition> cond_; // read by the description's queries
};

// The condition dialog of the statement; its answer when confirmed.
std::optional<QueryCondition> RunQuanNengCondition(QWidget* parent);
