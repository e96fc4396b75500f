#pragma once
// The stock ledger "库存商品明细账": every stock movement of one goods item
// (or of a goods folder's subtree) in one warehouse (or all) between the
// query dates, with a running balance from the opening balance computed
// back from the current stock.

#include <QDialog>
#include <QString>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
struct StockLedgerRequest;

namespace plat {
class StringGrid;
}

class TGoodsStockDetailFrm : public QDialog {
    Q_OBJECT

public:
    explicit TGoodsStockDetailFrm(QWidget* parent = nullptr);

    // Set by the opener before showing.
    QString KtypeId = QStringLiteral("0"); // warehouse prefix; "0": every warehouse
    QString PtypeId;                       // goods prefix; empty: all goods

    QLabel* labPtype = nullptr;
    QLabel* LabKtype = nullptr;
    QLabel* LabDate = nullptr;
    QLabel* labQty = nullptr;           // "此前余量："
    QComboBox* CbSearchType = nullptr;  // "全部显示", "不显示红冲单据"
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"
    plat::StringGrid* sg = nullptr;

    // Titles, widths, the date label and the list; false when no movement
    // was listed (the window is then not shown).
    bool FormShow();
    // Rebuilds the list; returns the number of movements listed.
    int LoadList();
    void ShowBill(); // "查看单据&S" and double-click
    void PrintClick();

    double OpeningQty = 0;
    double OpeningTotal = 0;
    // The bill type and red mark of a listed row (1-based).
    QString RowBillType(int row) const;
    bool RowRed(int row) const;

protected:
    void done(int r) override;

private:
    std::vector<QString> types_;
    std::vector<bool> red_;
};

// Opens the ledger for a request: filled, and shown modally when it lists
// anything. The dates are MainFrm's query dates.
void ShowStockLedger(QWidget* owner, const StockLedgerRequest& request);
