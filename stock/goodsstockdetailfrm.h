#pragma once
// The stock ledger "库存商品明细账": every stock movement of one goods item
// (or of a goods folder's subtree) in one warehouse (or all) between the
// query dates, with a running balance from the opening balance computed
// back from the current stock.

#include "query/billrowlist.h"

struct StockLedgerRequest;

class TGoodsStockDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    explicit TGoodsStockDetailFrm(QWidget* parent = nullptr);

    // Set by the opener before showing.
    QString KtypeId = QStringLiteral("0"); // warehouse prefix; "0": every warehouse
    QString PtypeId;                       // goods prefix; empty: all goods
    QString BeginDate, EndDate;            // the query dates

    QLabel* labPtype = nullptr;
    QLabel* LabKtype = nullptr;
    QLabel* labQty = nullptr;           // "此前余量："
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"

    double OpeningQty = 0;
    double OpeningTotal = 0;

protected:
    void Loaded() override;
};

// Opens the ledger for a request: filled, and shown modally when it lists
// anything.
void ShowStockLedger(QWidget* owner, const StockLedgerRequest& request);
