#pragma once
// The stock distribution table "库存分布表": one level of the goods tree with
// a column triple (quantity, cost price, amount) per leaf warehouse and one
// for all warehouses together.

#include "common/treenav.h"
#include "platform/form.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QPushButton;

namespace plat {
class StringGrid;
}

class TGoodsStockAllotFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TGoodsStockAllotFrm(QWidget* parent = nullptr);

    QString CurParId = QStringLiteral("00000");

    QComboBox* CbSortType = nullptr; // "全部显示", "数量不为0", "数量为0"
    QPushButton* btnPrint = nullptr; // "打印&P"
    QPushButton* btnUp = nullptr;    // "上层&U"
    QPushButton* btnDown = nullptr;  // "下层&O"
    QPushButton* btnClose = nullptr; // "关闭&X"
    plat::StringGrid* sg = nullptr;

    void FormShow();
    // Fills the grid with the children of the node (or, for the filter
    // items, the leaves that qualify in any leaf warehouse).
    void LoadLevel(const QString& node);
    void LevelDown(); // double-click and "下层&O": folder rows only
    void LevelUp();   // "上层&U" and the right mouse button
    void PrintClick();

    // Leaf warehouses in column order, and the grid columns that follow.
    int WarehouseCount() const { return int(ktypes_.size()); }
    int AllColumn() const { return 3 * WarehouseCount() + 10; }
    int BookColumn() const { return 3 * WarehouseCount() + 13; }
    // First data row 2; the total row is the last.
    int TotalRow() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TreeNavigator nav_;
    QStringList ktypes_;
};
