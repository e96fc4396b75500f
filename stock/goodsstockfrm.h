#pragma once
// Stock status ("库存状况"): the current stock of the goods tree level by
// level, for every warehouse or one chosen warehouse.

#include "query/treelevel.h"

// Display columns 1..12 of the stock status grid.
std::vector<TreeColumn> GoodsStockColumns();

class TGoodsStockFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    explicit TGoodsStockFrm(QWidget* parent = nullptr);

    // The warehouse prefix of every statement; "0" stands for every warehouse.
    QString KtypeId = QStringLiteral("0");

    QLabel* LabKtype = nullptr;       // "全部仓库      "
    QPushButton* btnDetail = nullptr; // "明细账本&M"
    QPushButton* btnKtype = nullptr;  // "选择仓库&S"
    QPushButton* btnAllot = nullptr;  // "库存分布&F"
    QPushButton* btnQuery = nullptr;  // "查询&Q"

    void FormShow() override;
    void ChooseKtype(); // "选择仓库&S"
    void ShowAllot();   // "库存分布&F"
    void ShowDetail();  // "明细账本&M"
    void ShowQuery();   // "查询&Q"

protected:
    void LeafAction() override { ShowDetail(); }
    std::vector<std::pair<QString, QString>> PrintPairs() const override;

private:
    static TreeLevelDesc description(TGoodsStockFrm* self);
};
