#pragma once
// The loss, overflow and gift statistics: per level of the goods tree the
// quantity, average price and amount of one stock bill type under the
// window's query condition, and the journal rows of one goods item.

#include "common/querycondition.h"
#include "query/billrowlist.h"
#include "query/treelevel.h"

#include <memory>
#include <optional>

class QLabel;

class TQueryStockStatFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    // The bill type: "32", "31", "35" or "36".
    TQueryStockStatFrm(QWidget* parent, const QString& mode, const ::QueryCondition& cond);

    const QString Mode;
    const QString KindName;

    QLabel* LabBtype = nullptr;
    QLabel* LabKtype = nullptr;
    QLabel* LabEtype = nullptr;
    QLabel* LabEtype2 = nullptr;
    QLabel* LblEtype2 = nullptr;
    QPushButton* btnQueryCondition = nullptr; // "查询条件&S"
    QPushButton* btnDetail = nullptr;         // "明细账本&M"

    // "查询条件&S"
    void QueryCondition();
    // "明细账本&M": a leaf row only.
    void Detail();
    const ::QueryCondition& Condition() const { return *cond_; }

protected:
    void LeafAction() override { Detail(); }
    void LevelLoaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;

private:
    TQueryStockStatFrm(QWidget* parent, const QString& mode, std::shared_ptr<::QueryCondition> cond);
    std::shared_ptr<::QueryCondition> cond_; // read by the description's queries
};

class TQueryStockStatDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    // The lines of one goods item under the list's condition, whose goods
    // name is the item's as the list showed it.
    TQueryStockStatDetailFrm(QWidget* parent, const QString& mode, const QString& kindName,
                             const QueryCondition& cond, const QString& ptypeId);

    const QString Mode;
    const QString KindName;
    const QueryCondition Condition;
    const QString PtypeId;
    const QString PtypeName;

    QLabel* LblSearchType = nullptr;
    QLabel* LblSearchname = nullptr;

protected:
    bool Opening() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

// The kind name of a stock bill type ("报损" for "32"); empty for another.
QString StockStatKindName(const QString& mode);
// The condition dialog of the statistics: the short dialog with the goods
// row disabled; its answer when confirmed.
std::optional<QueryCondition> RunStockStatCondition(QWidget* parent);
// The command: the statistics window of a mode, shown modally.
void ShowStockStat(QWidget* parent, const QString& mode, const QueryCondition& cond);
