#pragma once
// The sales rankings: one level of a catalogue tree (goods, partners,
// warehouses, employees, second employees) with the sales of each subtree
// under the query condition of MainFrm, read from the stock journal.

#include "platform/sqlfrag.h"
#include "query/treelevel.h"

class QLabel;

// The query condition on inout: tree prefixes, the bill types (unless left
// out) and the date range.
plat::Sql SaleQueryCondition(bool withBillTypes = true);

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
    void FormShow() override;
    // "查询条件&S"
    void QueryCondition();
    // "明细账本&M": a leaf row only.
    void Detail();

protected:
    TSaleRankFrm(QWidget* parent, SaleRankTree tree);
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
    explicit TQryPtypeSaleStatFrm(QWidget* parent = nullptr) : TSaleRankFrm(parent, SaleRankTree::Goods) { }
};

class TQryBtypeSaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    explicit TQryBtypeSaleStatFrm(QWidget* parent = nullptr) : TSaleRankFrm(parent, SaleRankTree::Partner) { }
};

class TQryKtypeSaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    explicit TQryKtypeSaleStatFrm(QWidget* parent = nullptr) : TSaleRankFrm(parent, SaleRankTree::Warehouse) { }
};

class TQryEtypeSaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    explicit TQryEtypeSaleStatFrm(QWidget* parent = nullptr) : TSaleRankFrm(parent, SaleRankTree::Employee) { }
};

class TQryEtype2SaleStatFrm : public TSaleRankFrm {
    Q_OBJECT
public:
    explicit TQryEtype2SaleStatFrm(QWidget* parent = nullptr) : TSaleRankFrm(parent, SaleRankTree::Employee2) { }
};

// The condition dialog of a ranking ("sale", the window's own row hidden);
// true when confirmed.
bool RunSaleRankCondition(QWidget* parent, SaleRankTree tree);
