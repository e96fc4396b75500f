#pragma once
// The goods bill window: a header with partner, employees, warehouse and the
// money paid or received at once, and the goods grid. Each bill type is a
// description; the windows of the types are thin classes over it.

#include "bills/common/billframe.h"

#include <QString>
#include <vector>

class QAction;

// Grid columns of a goods bill.
namespace goodscol {
constexpr int Code = 1, Name = 2, Standard = 3, Type = 4, Area = 5, Unit = 6;
constexpr int Qty = 10, Price = 11, Total = 12, Comment = 19;
constexpr int Id = 21, Stock = 22, Price1 = 23, DownPrice = 27;
constexpr int Count = 30;
} // namespace goodscol

// Rows a goods grid may have, the title row included.
constexpr int kGoodsRowLimit = 300;

// The partner balance label: the first balance when not "0" (with its
// sign), else the second (with its sign), else "0".
struct BalanceRule {
    bool payableFirst = true;
    QString firstSign;
    QString secondSign;
    QString text(const QString& receivable, const QString& payable) const;
};

struct GoodsBillDesc {
    BillFrameDesc frame;
    QString detailTable;
    // Header labels and picker captions.
    QString partnerLabel, partnerPicker;
    QString warehouseLabel, warehousePicker;
    QString balanceLabel;
    QString bankLabel, bankPicker, payLabel;
    // Validation texts.
    QString missingWarehouse, missingBank, badPayMoney;
    bool regenerateBlankCode = true;
    bool headerDoubleClick = true;
    // The amount at once is stored in intotal (else outtotal).
    bool moneyIn = false;
    BalanceRule balanceOnPick, balanceOnLoad;
    // Price of a picked line.
    enum class PriceDefault { PartnerBuy, PartnerSale, Preset };
    PriceDefault priceDefault = PriceDefault::PartnerBuy;
    enum class Arith { Purchase, Sale };
    Arith arith = Arith::Purchase;
    bool refuseDuplicateGoods = true;
    bool right87Lock = false;
    bool enterCol2Picks = false;
    QString stockModeN2; // empty: "库存分布" does nothing
    bool loadExactRows = false;
    // Automatic summary: {B} partner, {G} goods of row 1, {E} employee.
    QString autoSummary;
    // Sale: the head may stay for the next bill.
    bool clearForNextBill = false;
    // Print header pairs: name (empty: Etype2Caption) and the object name
    // of the widget whose text is the value.
    std::vector<std::pair<QString, QString>> printPairs;
};

const GoodsBillDesc& BuyBillDesc();
const GoodsBillDesc& SaleBillDesc();
const GoodsBillDesc& BuybackBillDesc();
const GoodsBillDesc& SalebackBillDesc();

class TGoodsBillFrm : public TBillFrame {
    Q_OBJECT

public:
    TGoodsBillFrm(const GoodsBillDesc& desc, QWidget* parent = nullptr);

    const GoodsBillDesc& GoodsDesc() const { return gd_; }

    QLineEdit* EdtBtype = nullptr;
    QLineEdit* EdtEtype = nullptr;
    QLineEdit* edtktype = nullptr;
    QLineEdit* EdtEtype2 = nullptr;
    QLineEdit* EdtSummary = nullptr;
    QLineEdit* EdtComment = nullptr;
    QLineEdit* EdtBank = nullptr;
    QLineEdit* EdtPayMoney = nullptr;
    QToolButton* SbBtype = nullptr;
    QToolButton* SbEtype = nullptr;
    QToolButton* SbKtype = nullptr;
    QToolButton* SbEtype2 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QLabel* Label13 = nullptr; // balance caption
    QLabel* lblAp = nullptr;
    QLabel* lbletype2 = nullptr;
    QLabel* labrealqty = nullptr;
    QLabel* qtysum = nullptr;
    QLabel* totalsum = nullptr;
    QAction* N1 = nullptr; // "删除此行"
    QAction* N2 = nullptr; // "库存分布"
    QAction* N4 = nullptr; // "添加商品信息"
    QAction* N5 = nullptr; // "添加单位信息"

    void ResetBill() override;
    void NewBill() override;
    bool LoadBill() override;
    void CalcTotals() override;
    void PickGoods();
    // Sale: empties the lines (and the head when the switch says so).
    void ClearForNextBill();
    void SpeedButton5Click();

    // Grid events.
    void sgCellsChanged(int col, int row);
    bool sgKeyDown(int key);
    void sgDblClick(int col, int row);
    void sgClick();
    void N1Click();
    void N2Click();

    // The line of the grid row holds goods.
    bool IsLine(int row) const;

protected:
    bool ValidateFields() override;
    bool ValidateLines() override;
    int WriteLines(long long billId) override;
    QList<plat::Field> HeaderFields() override;
    void PrepareNextBill() override;
    void FillPrintJob(BillPrintJob& job) override;
    void SetEditable(bool editable, bool red) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void writeTitles();
    void numberRows(int from = 1);
    void clearLines();
    void partnerPicked();
    void purchaseArith(int col, int row);
    void saleArith(int col, int row);
    // Adds a row at the end; false (with the limit's message) at the limit.
    bool addRow();
    void lineFault(int row, const QString& text);
    QString summaryText() const;
    bool rowAboveHasGoods(int row) const;
    void applyRight87();

    const GoodsBillDesc& gd_;
};

class TBuybillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TBuybillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(BuyBillDesc(), parent) { }
};
class TSalebillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TSalebillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(SaleBillDesc(), parent) { }
};
class TBuybackBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TBuybackBillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(BuybackBillDesc(), parent) { }
};
class TSalebackBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TSalebackBillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(SalebackBillDesc(), parent) { }
};
