#pragma once
// The sales details: the lines of posted, unreversed sales and sale returns
// under the long query condition, with grouping by any column.

#include "common/querycondition.h"
#include "query/billrowlist.h"

#include <optional>

class QAction;
class QMenu;

class TQrySaleDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    TQrySaleDetailFrm(QWidget* parent, const QueryCondition& cond);

    QueryCondition Condition; // read at each load

    enum Col {
        ColGoodsName = 9,
        ColQty = 14,
        ColAmount = 16,
        ColCost = 18,
        ColProfit = 19,
        ColBillId = 21,
        ColBillType = 22,
        ColCount = 30
    };

    QLabel* LabKtype = nullptr;
    QLabel* LabBtype = nullptr;
    QLabel* LabEtype = nullptr;
    QLabel* LblEtype2 = nullptr;
    QLabel* LabEtype2 = nullptr;
    QLabel* LblPtype = nullptr;
    QPushButton* btnQueryCondition = nullptr; // "查询条件&S"
    QPushButton* btnPrint = nullptr;          // "打印&P"
    QPushButton* btnClose = nullptr;          // "关闭&X"
    QPushButton* btnShowBill = nullptr;       // "查看单据&S"

    QMenu* pm1 = nullptr;
    QAction* N1 = nullptr; // "分组"
    QAction* N2 = nullptr; // "取消分组"
    QAction* N4 = nullptr; // "全部折叠"
    QAction* N5 = nullptr; // "全部展开"

    // The pop-up menu at a global point: remembers the cell (col, row) under
    // the pointer when there is one and names its column in "分组".
    void PopupAt(int col, int row, const QPoint& global);
    void GroupClick();
    void UngroupClick();
    void QueryConditionClick();

protected:
    bool Opening() override;
    void Loaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
    void done(int r) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Bill, partner and goods stay in view while the figures scroll
    // sideways, where they leave room for the figures.
    void freezeGoods();
    int popupCol_ = -1;
};

// The long condition dialog of the sales details; its answer when confirmed.
std::optional<QueryCondition> RunSaleDetailCondition(QWidget* parent);
