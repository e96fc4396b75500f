#pragma once
// The sales rankings: one level of a catalogue tree (goods, partners,
// warehouses, employees, second employees) with the sales of each subtree
// under the window's query condition, read from the stock journal.

#include "common/querycondition.h"
#include "platform/sqlfrag.h"
#include "query/treelevel.h"

#include <optional>

class QLabel;

// The query condition on inout: tree prefixes, the bill types (unless left
// out) and the date range.
plat::Sql SaleQueryCondition(const QueryCondition& c, bool withBillTypes = true);

enum class SaleRankTree { Goods, Partner, Warehouse, Employee, Employee2 };

class TSaleRankFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    QLabel* LabBtype = nullptr;
    QLabel* LabKtype = nullptr;
    QLabel* LabEtype = nullptr;
    QLabel* LabEtype2 = nullptr;
    QLabel* LabPtype = nullptr;
    QLabel* LblEtype2 = nullptr;
    QPushButton* btnQueryCondition = nullptr; // "查询条件&S"
    QPushButton* btnDetail = nullptr;         // "明细账本&M"

    SaleRankTree Tree() const { return tree_; }
    ::QueryCondition Condition; // read at each load
    void FormShow() override;
    // "查询条件&S"
    void QueryCondition();
    // "明细账本&M": a leaf row only.
    void Detail();

protected:
    TSaleRankFrm(QWidget* parent, SaleRankTree tree, const ::QueryCondition& cond);
    void LeafAction() override { Detail(); }
    void LevelLoaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;

private:
    void setLabels();
    SaleRankTree tree_;
};

class TQryPtypeSaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    TQryPtypeSaleStatFrm(QWidget* parent, const ::QueryCondition& cond) : TSaleRankFrm(parent, SaleRankTree::Goods, cond) { }
};

class TQryBtypeSaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    TQryBtypeSaleStatFrm(QWidget* parent, const ::QueryCondition& cond) : TSaleRankFrm(parent, SaleRankTree::Partner, cond) { }
};

class TQryKtypeSaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    TQryKtypeSaleStatFrm(QWidget* parent, const ::QueryCondition& cond) : TSaleRankFrm(parent, SaleRankTree::Warehouse, cond) { }
};

class TQryEtypeSaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    TQryEtypeSaleStatFrm(QWidget* parent, const ::QueryCondition& cond) : TSaleRankFrm(parent, SaleRankTree::Employee, cond) { }
};

class TQryEtype2SaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    TQryEtype2SaleStatFrm(QWidget* parent, const ::QueryCondition& cond) : TSaleRankFrm(parent, SaleRankTree::Employee2, cond) { }
};

// The condition dialog of a ranking ("sale", the window's own row hidden);
// its answer when confirmed.
std::optional<QueryCondition> RunSaleRankCondition(QWidget* parent, SaleRankTree tree);
