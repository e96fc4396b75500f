#pragma once
// The money bill window: a header with partner, employees and the money
// account paid from or received into at once, and the account grid whose
// lines each name an account and an amount. Each bill type is a
// description; payments and receipts add the settlement list.

#include "bills/common/billframe.h"
#include "platform/db.h"
#include "platform/numbers.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QSplitter;

// Grid columns of a money bill.
namespace moneycol {
constexpr int Code = 1, Name = 2, Amount = 3, Comment = 4, Id = 21;
constexpr int Count = 30;
} // namespace moneycol

// Lines the account grid may hold; a row past them is refused.
constexpr int kMoneyLineLimit = 30;

// Settlement grid columns; the bill id and type are kept beyond the shown ones.
namespace settlecol {
constexpr int Date = 1, Code = 2, Type = 3, Summary = 4, Total = 5, Rest = 6, Allot = 7;
constexpr int Count = 8;
constexpr int ListedId = 8, ListedType = 9;
} // namespace settlecol

// The partner balance label: the first balance when not "0" (with its
// sign), else the second (with its sign), else "0"; in the amount format.
struct MoneyBalanceRule {
    bool payableFirst = true;
    QString firstSign;
    QString secondSign;
    QString text(const QString& receivable, const QString& payable) const;
};

// A print header pair: the name (kPairEtype2 for the second employee's
// caption; empty for an empty slot) and the object name of the widget
// whose text is the value.
struct MoneyPrintPair {
    QString name;
    QString widget;
};
inline const QString kPairEtype2 = QStringLiteral("{Etype2}");

// The side of the settlement list of a payment or receipt.
struct SettleSide {
    QStringList listedTypes; // bill types listed
    QString openingColumn;   // b_btype column of the opening balance
    QString openingLabel;    // "期初应付"
    int direction = 1;       // balance.direction written
    bool doubleClickOpens = false;
    bool settleGridFirst = false; // tab order: sg1 before sg
    QString widthKey = QStringLiteral("paybillallot");
};

struct MoneyBillDesc {
    BillFrameDesc frame;
    QString detailTable;

    // The partner row; without it the bill has no partner.
    bool partner = true;
    QString partnerLabel, partnerPicker, balanceLabel;
    MoneyBalanceRule balanceOnPick, balanceOnLoad;

    // The money account paid from or received into at once.
    enum class Account {
        None,       // no account: billindex.atypeid stays empty
        Visible,    // EdtBank with its picker
        HiddenCash, // always the cash account, never shown
    };
    Account account = Account::Visible;
    QString accountLabel, accountPicker, missingAccount;
    bool accountCancelKeeps = true;
    bool enterInAccountOpens = false;

    // The billindex column of the amount paid or received at once.
    enum class AtOnce {
        None,       // intotal and outtotal 0
        Out,        // outtotal = EdtPayMoney
        In,         // intotal = EdtPayMoney
        OutIsTotal, // outtotal = the bill total
    };
    AtOnce atOnce = AtOnce::Out;
    QString amountLabel, badAmount;
    // The amount at once must equal the total, both rounded to the amount
    // decimals; the refusal, empty for no such rule.
    QString amountNotTotal;
    // The amount at once must not be zero; the refusal, empty for no such rule.
    QString amountZero;
    // Partner and money account are not shown, but a loaded draft keeps
    // them and writes them back.
    bool keepsHiddenIds = false;

    // A new bill's date is editable whatever the switch says.
    bool dateEditableInNew = false;
    QSize size{860, 600};
    // The print button works only while the window holds a saved bill.
    bool printNeedsBillId = false;

    // The account grid.
    QString lineKind, linePicker;
    QString col1Title, col2Title, col3Title = QStringLiteral("金额"), col21Title = QStringLiteral("atypeid");
    int initialRows = 5;
    bool rowBands = false;
    enum class LineCheck {
        Notice,     // plain notices: not a number, not above zero
        Box,        // the same texts in "提示" boxes
        NumberOnly, // only a line that is not a number is refused ("提示" box)
    };
    LineCheck lineCheck = LineCheck::Notice;
    // The total is the plain sum of the lines (payments, receipts).
    bool plainSum = false;
    // Enter in column 1 under a row without account shows the order notice.
    bool orderNoticeOnEnter = false;

    // Automatic summary: {B} partner, {L} account of row 1, {T} total, {E} employee.
    QString autoSummary;
    std::vector<MoneyPrintPair> printPairs;

    // Payments and receipts: the settlement list.
    bool settles = false;
    SettleSide settle;
};

const MoneyBillDesc& ExpenseBillDesc();
const MoneyBillDesc& CashExpenseBillDesc();
const MoneyBillDesc& IncomeBillDesc();
const MoneyBillDesc& PayBillDesc();
const MoneyBillDesc& GatheringBillDesc();
// The description of a money bill type; nullptr for the others.
const MoneyBillDesc* FindMoneyBillDesc(const QString& billType);

class TMoneyBillFrm : public TBillFrame {
    Q_OBJECT

public:
    TMoneyBillFrm(const MoneyBillDesc& desc, QWidget* parent = nullptr);

    const MoneyBillDesc& MoneyDesc() const { return md_; }

    void ResetBill() override;
    void NewBill() override;
    bool LoadBill() override;
    void CalcTotals() override;
    void PickAccount();
    void SpeedButton5Click();

    // Grid events.
    void sgCellsChanged(int col, int row);
    // True when the key was handled and the grid's own handling is skipped.
    bool sgKeyDown(int key);
    void sgDblClick(int col, int row);
    void N1Click();

    // The grid row holds an account.
    bool IsLine(int row) const;

protected:
    bool ValidateFields() override;
    bool ValidateLines() override;
    int WriteLines(BillWriter& w) override;
    QList<plat::Field> HeaderFields() override;
    void FillPrintJob(PrintRequest& job) override;
    void SetEditable(bool editable, bool red) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    std::vector<QWidget*> headerTabs() const override;
    std::vector<QWidget*> bodyTabs() const override;

    // After a partner pick (also a cancelled one).
    virtual void partnerPicked(const TPickedRecord& r);
    // The header row of the bill; false (with the message) when it is gone.
    bool loadHeader(plat::Row& head);
    // Writes the lines; returns how many.
    void writeAccountLines(BillWriter& w);
    // The amount of a line, formatted as the bill stores it.
    void formatAmountCell(int row);
    // A line check failed: the message, the row current (on `col` where
    // given, else in the current column), the grid focused.
    bool lineFault(int row, const QString& text, int col = -1);
    // Refuses a total the books cannot hold as an amount.
    bool checkTotal();
    bool rowAboveHasAccount(int row) const;
    QString summaryText() const;
    void numberRows(plat::StringGrid* grid, int from = 1);

    const MoneyBillDesc& md_;

private:
    void writeTitles();
    // Adds a row at the end; false (with the limit's notice) when the grid is full.
    bool addRow();
};

// Payments and receipts: the account grid with a plain-sum total and, below
// it, the settlement list of the partner's open bills.
class TSettleBillFrm : public TMoneyBillFrm {
    Q_OBJECT

public:
    TSettleBillFrm(const MoneyBillDesc& desc, QWidget* parent = nullptr);

    plat::StringGrid* sg1 = nullptr;
    QSplitter* splitter = nullptr;
    QLabel* LblAllotTotal = nullptr;
    QPushButton* BtnAutoAllot = nullptr; // "自动分配(&A)"
    QMenu* ppm2 = nullptr;
    QAction* N2 = nullptr; // "查看单据"

    void ResetBill() override;
    void NewBill() override;
    bool LoadBill() override;
    void CalcTotals() override;
    bool FormCloseQuery() override;

    // The open bills of the partner with their outstanding amounts.
    void LoadSettleList(const QString& btypeId);
    void BtnAutoAllotClick();
    void N2Click();
    void sg1CellsChanged(int col, int row);
    // A row of sg1 lists a bill.
    bool IsListed(int row) const;

protected:
    bool ValidateLines() override;
    int WriteLines(BillWriter& w) override;
    void SetEditable(bool editable, bool red) override;
    void partnerPicked(const TPickedRecord& r) override;
    std::vector<QWidget*> bodyTabs() const override;
    std::vector<QWidget*> buttonTabs() const override;

private:
    void clearSettleList();
    void writeSettleTitles();
    // The total less the allocations of sg1, each formatted as an amount.
    plat::num::DecimalSum allotLeft() const;
    void recalcAllot();
    struct ListRow {
        QString billId, type, date, code, summary, total, rest, allot;
    };
    // The open bills of the partner, the opening row first.
    std::vector<ListRow> openList(const QString& btypeId);
    // What the viewed bill settled.
    std::vector<ListRow> viewedList();
    // Replaces the rows of sg1; false when the list is empty (the cleared rows stay).
    bool showList(const std::vector<ListRow>& rows);
};

class TExpenseBillFrm : public TMoneyBillFrm {
    Q_OBJECT
public:
    explicit TExpenseBillFrm(QWidget* parent = nullptr) : TMoneyBillFrm(ExpenseBillDesc(), parent) { }
};
class TCashExpenseBillFrm : public TMoneyBillFrm {
    Q_OBJECT
public:
    explicit TCashExpenseBillFrm(QWidget* parent = nullptr) : TMoneyBillFrm(CashExpenseBillDesc(), parent) { }
};
class TInComeBillFrm : public TMoneyBillFrm {
    Q_OBJECT
public:
    explicit TInComeBillFrm(QWidget* parent = nullptr) : TMoneyBillFrm(IncomeBillDesc(), parent) { }
};
class TPayBillFrm : public TSettleBillFrm {
    Q_OBJECT
public:
    explicit TPayBillFrm(QWidget* parent = nullptr) : TSettleBillFrm(PayBillDesc(), parent) { }
};
class TgatheringBillFrm : public TSettleBillFrm {
    Q_OBJECT
public:
    explicit TgatheringBillFrm(QWidget* parent = nullptr) : TSettleBillFrm(GatheringBillDesc(), parent) { }
};

// The window of a money bill type ("13", "23", "41" ... "59"), or null.
std::unique_ptr<TMoneyBillFrm> MakeMoneyBillWindow(const QString& billType, QWidget* parent = nullptr);
