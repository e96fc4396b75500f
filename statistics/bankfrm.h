#pragma once
// The account lists (cash and bank, other income, fixed assets, expense
// types) with their current balances, and the account ledger: the journal
// rows of one account (or a folder's subtree) over the query dates with the
// balance before them and a running balance.

#include "query/billrowlist.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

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

class TBankDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    explicit TBankDetailFrm(QWidget* parent = nullptr);

    // Set by the opener before showing: the account's tree code (a folder
    // lists its whole subtree).
    QString AtypeId;
    QString BeginDate, EndDate; // the rows' dates

    QLabel* labatype = nullptr;
    QLabel* labtotal = nullptr;         // the balance before the range
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"

    double Opening = 0;

protected:
    void Loaded() override { Opening = openingBalance(0); }
};

// Opens the ledger window of an account between two dates.
void ShowAccountLedger(QWidget* owner, const QString& atypeId, const QString& name, const QString& beginDate,
                       const QString& endDate);
// The account list of a mode, shown modally.
void ShowAccountList(QWidget* owner, const QString& mode);
