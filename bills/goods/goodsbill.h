#pragma once
// The goods bill window: a header with partner, employees, one or two
// warehouses and the money paid or received at once, and one or two goods
// grids. Each bill type is a description; the windows of the types are thin
// classes over it, and the cost adjustment and production bills override
// what their grids do differently.

#include "bills/common/billframe.h"
#include "platform/numbers.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

class QAction;
namespace plat {
class Row;
class StringGrid;
}

// Grid columns of a goods bill.
namespace goodscol {
constexpr int Code = 1, Name = 2, Standard = 3, Type = 4, Area = 5, Unit = 6;
constexpr int Qty = 10, Price = 11, Total = 12, Comment = 19;
// The cost adjustment: old price and amount in Price and Total, then these.
constexpr int NewPrice = 13, NewTotal = 14, Adjust = 15;
constexpr int Id = 21, Stock = 22, Price1 = 23, DownPrice = 27;
constexpr int Count = 30;
// Beyond the shown columns: the full cost rate behind a price cell that
// shows it at the price decimals, and the figure saved behind an amount cell
// (the line's amount, the cost adjustment's difference) that shows it at the
// amount decimals.
constexpr int Rate = 30, PostedTotal = 31, PostedAdjust = 32;
constexpr int LastKept = PostedAdjust;
} // namespace goodscol

// Rows a goods grid may have, the title row included.
constexpr int kGoodsRowLimit = 300;

// The partner balance label: the first balance when not "0" (with its
// sign), else the second (with its sign), else "0"; a balance shown is in
// the amount format and followed by the suffix.
struct BalanceRule {
    bool payableFirst = true;
    QString firstSign;
    QString secondSign;
    QString suffix;
    QString text(const QString& receivable, const QString& payable) const;
};

// What a goods grid does with its lines.
struct GoodsGridRules {
    QString nameHeader = QStringLiteral("商品名称");
    QString priceHeader = QStringLiteral("单价");
    // Price of a picked line: the partner's last price, the preset prices,
    // or the picker's average cost (as delivered or through FormatPrice).
    enum class PriceDefault { PartnerBuy, PartnerSale, Preset, Cost, CostFormatted };
    PriceDefault priceDefault = PriceDefault::PartnerBuy;
    // Cell arithmetic after an edit.
    enum class Arith { Purchase, Sale, CostPriced };
    Arith arith = Arith::Purchase;
    // Totals: amount = quantity × price (else the price follows the amount).
    bool amountFromPrice = false;
    bool priceLocked = false; // price and amount read-only
    bool pricePicker = true;
    int afterQty = goodscol::Price; // Enter in the quantity cell
    bool refuseDuplicateGoods = true;
    bool right87Lock = false;
    bool enterCol2Picks = false;
    enum class LineCheck { QtyPriceAmount, QtyAmount, Qty };
    LineCheck lineCheck = LineCheck::QtyPriceAmount;
    bool stockItem = true; // "库存分布" in the menu
    QString stockMode;     // its mode; empty: the item does nothing
    bool addItems = true;  // "添加商品信息", "添加单位信息"
    QString linePrefix;    // before the line messages
    bool numbersRight = true;
};

struct GoodsBillDesc {
    BillFrameDesc frame;
    QString detailTable;
    // Header.
    bool partner = true;
    bool partnerFillsComment = true;
    bool moneyRow = true;
    bool secondWarehouse = false; // the receiving warehouse, Ktype2Id
    bool secondEmployee = true;
    QString partnerLabel, partnerPicker;
    QString warehouseLabel, warehousePicker;
    QString warehouseEdit = QStringLiteral("edtktype"), warehouseButton = QStringLiteral("SbKtype");
    QString warehouse2Label, warehouse2Picker;
    QString balanceLabel;
    QString bankLabel, bankPicker, payLabel;
    // Validation texts.
    QString missingWarehouse, missingBank, badPayMoney;
    QString blankCode = QStringLiteral("单据编号不能为空！");
    bool regenerateBlankCode = true;
    bool headerDoubleClick = true;
    // The amount at once is stored in intotal (else outtotal).
    bool moneyIn = false;
    BalanceRule balanceOnPick, balanceOnLoad;
    GoodsGridRules lines;
    bool checkQtyTotal = true, checkAmountTotal = true;
    // Lines without a positive price are priced in a prompt at saving; the
    // header's total and quantity are the sums of the stored lines.
    bool costPrompt = false;
    // Loaded lines get the stock quantity (22) and the prices (23-27).
    enum class LoadExtras { All, Stock, None };
    LoadExtras loadExtras = LoadExtras::All;
    bool loadQtySuffix = false; // the loaded quantity total with four blanks
    bool loadExactRows = false;
    // Automatic summary: {B} partner, {G} goods of row 1, {E} employee, {K2}
    // the receiving warehouse.
    QString autoSummary;
    bool autoSummaryAlways = false; // also with the switch off
    // Keys in EdtComment that put the grid's cell on line 1: 2 any, 1 Enter, 0 none.
    int commentMovesCell = 2;
    // Sale: the head may stay for the next bill.
    bool clearForNextBill = false;
    // Print header pairs: name (empty: Etype2Caption) and the object name
    // of the widget whose text is the value; an empty widget leaves the
    // slot unset.
    std::vector<std::pair<QString, QString>> printPairs;
    // The production bill's second grid.
    bool twoGrids = false;
    QString widthKey2;
    GoodsGridRules lines2;
};

const GoodsBillDesc& BuyBillDesc();
const GoodsBillDesc& SaleBillDesc();
const GoodsBillDesc& BuybackBillDesc();
const GoodsBillDesc& SalebackBillDesc();
const GoodsBillDesc& OverflowBillDesc();
const GoodsBillDesc& LossBillDesc();
const GoodsBillDesc& MoveSameBillDesc();
const GoodsBillDesc& MoveDiffBillDesc();
const GoodsBillDesc& GiveMeBillDesc();
const GoodsBillDesc& GiveBillDesc();
const GoodsBillDesc& AdPriceBillDesc();
const GoodsBillDesc& ProduceBillDesc();
// The description of a goods bill type; nullptr for the others.
const GoodsBillDesc* FindGoodsBillDesc(const QString& billType);

class TGoodsBillFrm : public TBillFrame {
    Q_OBJECT

public:
    TGoodsBillFrm(const GoodsBillDesc& desc, QWidget* parent = nullptr);

    const GoodsBillDesc& GoodsDesc() const { return gd_; }

    // Fields a type lacks stay null.
    QLineEdit* edtktype = nullptr; // the bill's warehouse (KtypeId); EdtOutKtype on transfers
    QLineEdit* EdtKtype = nullptr; // the receiving warehouse (Ktype2Id)
    QToolButton* SbKtype = nullptr;
    QToolButton* SbKtype2 = nullptr;
    QLabel* labrealqty = nullptr;
    QLabel* qtysum = nullptr; // OutQtySum on the production bill
    QAction* N2 = nullptr;    // "库存分布"
    QAction* N4 = nullptr;    // "添加商品信息"
    QAction* N5 = nullptr;    // "添加单位信息"
    // The production bill's product grid and its labels and menu.
    plat::StringGrid* sg1 = nullptr;
    QLabel* InQtySum = nullptr;
    QLabel* InTotalSum = nullptr;
    QMenu* pm2 = nullptr;
    QAction* MenuItem1 = nullptr; // "删除此行"
    QAction* N3 = nullptr;        // "库存分布"

    void ResetBill() override;
    void NewBill() override;
    bool LoadBill() override;
    void CalcTotals() override;
    // Sale: empties the lines (and the head when the switch says so).
    void ClearForNextBill();
    void SpeedButton5Click();

protected:
    struct LineGrid {
        plat::StringGrid* g = nullptr;
        QLabel* qty = nullptr;
        QLabel* total = nullptr;
        const GoodsGridRules* rules = nullptr;
        QString widthKey;
        // Prices asked for at saving, by row.
        std::map<int, double> costs;
    };
    LineGrid& grid(int i) { return grids_[size_t(i)]; }
    const LineGrid& grid(int i) const { return grids_[size_t(i)]; }
    // The price a line is costed and saved at: the rate kept behind its
    // price cell while the cell shows it at the price decimals, else the cell.
    static QString linePrice(const plat::StringGrid* g, int row);
    // A cost rate into the line's price cell at the price decimals, its
    // digits kept behind it; `blank` is what a cost that is no number shows.
    static void offerRate(plat::StringGrid* g, int row, const QString& rate, const QString& blank);
    // A line's amount: at the rate of the goods' stock row in the warehouse
    // (as the price decimals show it), the row's cost of the quantity as
    // posting takes it out (the whole value for the whole quantity), on the
    // unit; at any other price, quantity × price.
    QString rowCostText(const plat::StringGrid* g, int row) const;
    // An amount into its cell in the amount format, the figure saved kept
    // behind it where the format shows it otherwise.
    static void setAmount(plat::StringGrid* g, int col, int row, const QString& saved);

    bool ValidateFields() override;
    bool ValidateLines() override;
    bool PrepareSave() override;
    int WriteLines(BillWriter& w) override;
    QList<plat::Field> HeaderFields() override;
    void Saved() override;
    void SaveWidths() override;
    void PrepareNextBill() override;
    void FillPrintJob(PrintRequest& job) override;
    void SetEditable(bool editable, bool red) override;
    std::vector<QWidget*> headerTabs() const override { return headerTabs_; }
    std::vector<QWidget*> bodyTabs() const override;
    bool eventFilter(QObject* o, QEvent* e) override;

    // Per grid.
    virtual void writeTitles(LineGrid& l);
    virtual void lockColumns(LineGrid& l);
    virtual void fillPicked(LineGrid& l, int row, const TPickedRecord& s);
    virtual void cellsChanged(LineGrid& l, int col, int row);
    virtual void calcTotals(LineGrid& l);
    virtual int nextCol(const LineGrid& l, int col) const;
    virtual bool checkLines(LineGrid& l);
    // One detail row per line through the writer.
    virtual void writeGrid(LineGrid& l, BillWriter& w, int direction);
    // Fills the row of the loaded line.
    virtual void loadLine(LineGrid& l, int row, const plat::Row& r);
    bool isLine(const LineGrid& l, int row) const;
    bool rowAboveHasGoods(const LineGrid& l, int row) const;
    void pickGoods(LineGrid& l);
    // The code and name of the goods the line holds, in place of a typed filter.
    void showHeldGoods(LineGrid& l, int row);
    bool keyDown(LineGrid& l, int key);
    void dblClick(LineGrid& l, int col, int row);
    void deleteRow(LineGrid& l);
    void showStock(LineGrid& l);
    // Shows the refusal and puts the line current: on `col` where given (the
    // quantity when that cell is not typed), else in the current column.
    void lineFault(LineGrid& l, int row, const QString& text, int col = -1);
    void numberRows(LineGrid& l, int from = 1);
    // Codes and figures whole, and the whole line in view where the window
    // allows.
    void fitLines(LineGrid& l);
    // The narrowest the comment column gives way to.
    static constexpr int kLeastComment = 60;
    void clearLines(LineGrid& l);
    // Adds a row at the end; false (with the limit's message) at the limit.
    bool addRow(LineGrid& l);
    // Refuses, naming the grid, a total the books cannot hold as an amount.
    bool checkTotal(LineGrid& l, const QString& total);
    // The cost prices of the grid's lines without one; false when refused.
    bool askCosts(LineGrid& l, const QString& promptHead);
    QString summaryText() const;
    // Sums of the stored lines of the last save.
    plat::num::DecimalSum storedQty, storedTotal;
    // The header of the stored bill into the fields; false when missing.
    bool loadHead(long long id);

private:
    void buildHeader();
    void buildFooter();
    void buildSecondGrid();
    void wireGrid(int index, QMenu* menu, QAction* del, QAction* stock);
    void partnerPicked(const TPickedRecord& r);
    void purchaseArith(LineGrid& l, int col, int row);
    void saleArith(LineGrid& l, int col, int row);
    void applyRight87(LineGrid& l);
    LineGrid* gridOf(QObject* o);
    // Widens the window, once, so that a whole line of each grid shows.
    void widenOnce();

    const GoodsBillDesc& gd_;
    std::vector<LineGrid> grids_;
    bool widened_ = false;

protected:
    std::vector<QWidget*> headerTabs_;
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
class TOverflowBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TOverflowBillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(OverflowBillDesc(), parent) { }
};
class TLossBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TLossBillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(LossBillDesc(), parent) { }
};
class TMoveSamebillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TMoveSamebillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(MoveSameBillDesc(), parent) { }
};
class TMoveDiffbillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TMoveDiffbillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(MoveDiffBillDesc(), parent) { }
};
class TGiveMeBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TGiveMeBillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(GiveMeBillDesc(), parent) { }
};
class TGiveBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TGiveBillFrm(QWidget* parent = nullptr) : TGoodsBillFrm(GiveBillDesc(), parent) { }
};

// The cost adjustment: old and new price and amount, and the adjustment.
class TAdPriceBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TAdPriceBillFrm(QWidget* parent = nullptr);

protected:
    void writeTitles(LineGrid& l) override;
    void lockColumns(LineGrid& l) override;
    void cellsChanged(LineGrid& l, int col, int row) override;
    void fillPicked(LineGrid& l, int row, const TPickedRecord& s) override;
    void calcTotals(LineGrid& l) override;
    int nextCol(const LineGrid& l, int col) const override;
    bool checkLines(LineGrid& l) override;
    void writeGrid(LineGrid& l, BillWriter& w, int direction) override;
    void loadLine(LineGrid& l, int row, const plat::Row& r) override;
    QList<plat::Field> HeaderFields() override;
};

// The production bill: materials out in sg, products in in sg1.
class TProduceBillFrm : public TGoodsBillFrm {
    Q_OBJECT
public:
    explicit TProduceBillFrm(QWidget* parent = nullptr);
    QLabel* OutQtySum = nullptr;
    QLabel* OutTotalSum = nullptr;

    bool LoadBill() override;

protected:
    bool ValidateLines() override;
    bool PrepareSave() override;
    int WriteLines(BillWriter& w) override;
    QList<plat::Field> HeaderFields() override;
};

// A goods window of the type ("11" ... "38"), or null.
std::unique_ptr<TGoodsBillFrm> MakeGoodsBillWindow(const QString& billType, QWidget* parent = nullptr);
