#pragma once
// The account lists (cash and bank, other income, fixed assets, expense
// types) with their current balances, and the account ledger: the journal
// rows of one account (or a folder's subtree) over the query dates with the
// balance before them and a running balance.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace plat {
class StringGrid;
}

class TBankFrm : public QDialog {
    Q_OBJECT

public:
    explicit TBankFrm(QWidget* parent = nullptr);

    // Set by the opener before showing: "bank", "income", "fixed" or "expense".
    QString Mode = QStringLiteral("bank");

    QPushButton* btnDetail = nullptr; // "明细账本&M"
    QPushButton* btnPrint = nullptr;  // "打印&P"
    QPushButton* btnClose = nullptr;  // "关闭&X"
    plat::StringGrid* sg = nullptr;

    // Titles, widths and the list.
    void FormShow();
    void LoadList();
    // "明细账本&M" and double-click: the date dialog, then the ledger of the
    // selected row's account.
    void Detail();
    void PrintClick();

protected:
    void done(int r) override;
};

class TBankDetailFrm : public QDialog {
    Q_OBJECT

public:
    explicit TBankDetailFrm(QWidget* parent = nullptr);

    // Set by the opener before showing: the account's tree code (a folder
    // lists its whole subtree).
    QString AtypeId;

    QLabel* LabDate = nullptr;
    QLabel* labatype = nullptr;
    QLabel* labtotal = nullptr;         // the balance before the range
    QComboBox* CbSearchType = nullptr;  // "显示全部单据", "不显示红冲单据"
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"
    plat::StringGrid* sg = nullptr;

    double Opening = 0;

    // Titles, widths, the date label and the ledger.
    void FormShow();
    // Rebuilds the ledger; returns the number of rows listed.
    int LoadList();
    void ShowBill(); // "查看单据&S", double-click and Enter
    void PrintClick();

    // The hidden cells of a listed row.
    QString RowBillId(int row) const;
    QString RowBillType(int row) const;
    bool RowRed(int row) const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;
};

// Opens the ledger window of an account over MainFrm's query dates.
void ShowAccountLedger(QWidget* owner, const QString& atypeId, const QString& name);
// The account list of a mode, shown modally.
void ShowAccountList(QWidget* owner, const QString& mode);
