#pragma once
// "往来单位商品未结算明细表": every posted sale and sale return with
// nothing settled, one row per bill, a quantity and an amount column per
// live goods leaf. The table is sparse: a bill row holds cells only where
// the bill has lines, so many goods items cost no memory per row.

#include "platform/form.h"
#include "platform/numbers.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
namespace plat {
class FrozenTableView;
}

struct UnsettledGoods {
    QString typeId, name;
};

struct UnsettledCell {
    int goods = 0; // index into the goods
    double qty = 0, total = 0;
};

// The totals of one goods item over the bills' cells.
struct UnsettledSums {
    int goods = 0; // index into the goods
    plat::num::DecimalSum qty, total;
};

struct UnsettledBill {
    QString bname, billdate, billcode, ename, summary, comment, billid, billtype;
    std::vector<UnsettledCell> cells; // by goods index, one per goods item
};

// The table in grid coordinates: rows 0 and 1 the titles, the bill rows
// from 2, the total row last; columns 0 to 6 the bill's, 2k+7 and 2k+8 the
// quantity and amount of goods item k (from 0), then the hidden bill id
// and bill type columns.
class UnsettledTable {
public:
    std::vector<UnsettledGoods> goods;
    std::vector<UnsettledBill> bills;
    // Only the goods items with cells have totals, by goods index: a
    // catalogue of many items costs no memory per item here.
    std::vector<UnsettledSums> sums;
    std::vector<char> filled; // per goods column: a bill cell other than "0"
    std::vector<int> widths;  // per grid column; 0 hidden

    int colCount() const { return goods.empty() ? 7 : 2 * int(goods.size()) + 9; }
    int rowCount() const { return goods.empty() ? 4 : int(bills.size()) + 3; }
    int billIdCol() const { return 2 * int(goods.size()) + 7; }
    int billTypeCol() const { return billIdCol() + 1; }
    bool isBillRow(int row) const { return row >= 2 && row < 2 + int(bills.size()); }
    QString cell(int col, int row) const;
    // The totals of goods item k; nothing for an item without cells.
    const UnsettledSums* sumsOf(int k) const;
};

// The orders of the order box.
enum class UnsettledOrder { Entry = 0, Partner = 1, Employee = 2 };

// Reads the goods and the unsettled bills' lines (the lines of one goods
// item on a bill added up) and builds the cells and totals; widths are
// left empty.
UnsettledTable LoadUnsettledTable(UnsettledOrder order);

// The table as the view shows it: only the columns of non-zero width.
class UnsettledSalesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit UnsettledSalesModel(QObject* parent = nullptr) : QAbstractTableModel(parent) { }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes the table (or the new widths) and maps the shown columns.
    void reset(UnsettledTable* table);
    const std::vector<int>& shownCols() const { return cols_; }

private:
    UnsettledTable* table_ = nullptr;
    std::vector<int> cols_;
};

class TBP_wjs_DetailFrm : public plat::Form {
    Q_OBJECT

public:
    explicit TBP_wjs_DetailFrm(QWidget* parent = nullptr);

    QComboBox* cbb1 = nullptr;       // the order
    QCheckBox* ChbHideCol = nullptr; // "不显示为零的列"
    QPushButton* btnShowBill = nullptr;
    QPushButton* btnExp = nullptr;
    QPushButton* btnClose = nullptr;
    // The two title rows and the first column stay while the rest scrolls.
    plat::FrozenTableView* sg = nullptr;

    const UnsettledTable& table() const { return table_; }
    QString cell(int col, int row) const { return table_.cell(col, row); }
    int colWidth(int col) const;
    // The grid row of the view's current row; -1 without one.
    int currentRow() const;

    void LoadTable();
    void HideColClick();
    void ShowBill();
    void Export();

protected:
    void FormShow() override; // the table, once

private:
    void applyWidths();
    void measure(); // the contents' width of every column

    std::vector<int> content_;
    UnsettledTable table_;
    UnsettledSalesModel* model_ = nullptr;
};
