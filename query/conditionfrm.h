#pragma once
// The condition dialogs of the statistics queries: a date range, up to five
// tree conditions and, in the long dialog, the bill types. OK writes the
// query fields of MainFrm, keeps the answer and accepts the dialog. Each
// showing is a new instance.

#include "common/querycondition.h"
#include "platform/form.h"

#include <QString>
#include <optional>
#include <vector>

class QCheckBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TMainFrmState;

// The condition rows a dialog may hold.
enum class ConditionRow { Partner, Employee, Employee2, Warehouse, Warehouse2, Goods };

class TQueryConditionFrm : public plat::Form {
    Q_OBJECT

public:
    // The mould: employee, second employee, warehouse and goods; the
    // partner row is there but hidden.
    explicit TQueryConditionFrm(QWidget* parent = nullptr);
    ~TQueryConditionFrm() override;

    // Row widgets; null for a row the dialog does not have.
    QLineEdit* edtBtype = nullptr;
    QLineEdit* edtEtype = nullptr;
    QLineEdit* edtEtype2 = nullptr;
    QLineEdit* edtKtype = nullptr;
    QLineEdit* edtKtype2 = nullptr;
    QLineEdit* edtPtype = nullptr;
    QPushButton* btnBtype = nullptr;
    QPushButton* btnEtype = nullptr;
    QPushButton* btnEtype2 = nullptr;
    QPushButton* btnKtype = nullptr;
    QPushButton* btnKtype2 = nullptr;
    QPushButton* btnPtype = nullptr;
    QLabel* LblEtype2 = nullptr;
    QGroupBox* GbCondition = nullptr; // "查询条件"
    QDateEdit* DtpBegin = nullptr;
    QDateEdit* DtpEnd = nullptr;
    QCheckBox* ChkRemember = nullptr; // "记忆查询日期"
    QPushButton* BtnOk = nullptr;     // "确定&O"
    QPushButton* BtnCancel = nullptr; // "取消&C"

    // Set up by the opener before showing: a hidden or disabled row keeps
    // an empty code.
    void HideRow(ConditionRow row);
    void DisableRow(ConditionRow row);

    // Runs when the dialog shows; public so tests can drive it.
    virtual void FormShow();
    // The picker of a row (its button, a double-click on its edit box, a
    // typed name and Enter); true when a record was picked. A cancelled pick
    // changes nothing: the earlier pick and the typed text stay.
    bool PickRow(ConditionRow row);
    // "确定&O"
    virtual void Ok();
    // The condition OK took: the dates and the rows the dialog has.
    const QueryCondition& Answer() const { return answer_; }

protected:
    enum class EndDate { Stored, Today };
    struct Row;
    TQueryConditionFrm(QWidget* parent, EndDate endDate);
    // Adds a row to the condition box.
    void addRow(ConditionRow id, const QString& label, const QString& caption, const QString& kind,
                const QString& defaultText);
    // The mould's five rows.
    void addMouldRows();
    // The date group and the buttons, below the rows.
    void addDatesAndButtons(bool datesInConditionBox = false);
    bool eventFilter(QObject* o, QEvent* e) override;

    QGridLayout* rowsGrid_ = nullptr;
    QWidget* conditionArea_ = nullptr; // the row box and what stands beside it
    std::vector<Row*> rows_;
    EndDate endDate_ = EndDate::Stored;
    bool enterPicks_ = false; // Enter in an edit box opens its picker
    // Stops of Enter after the rows (the long dialog's bill boxes).
    std::vector<QWidget*> enterStops_;
    QueryCondition answer_;

private:
    Row* find(ConditionRow id) const;
    Row* findEdit(QObject* o) const;
    // Enter's way through the dialog, ending on OK: Enter in the last field
    // moves onto OK, Enter on OK presses it.
    std::vector<QWidget*> enterOrder() const;
    void moveOn(QObject* from);
};

// Partner, employees, warehouse and goods, with the bill types of a purchase
// or sale query; the end date opens as today.
class TLongQueryConditionFrm : public TQueryConditionFrm {
    Q_OBJECT

public:
    explicit TLongQueryConditionFrm(QWidget* parent = nullptr);

    QString QueryMode; // "sale" or "buy", set by the opener

    QGroupBox* GbBuy = nullptr;       // "选择单据" of purchases
    QCheckBox* ChkBuy = nullptr;      // "进货单"
    QCheckBox* ChkBuyBack = nullptr;  // "进货退货单"
    QGroupBox* GbSale = nullptr;      // "选择单据" of sales
    QCheckBox* ChkSale = nullptr;     // "销售单"
    QCheckBox* ChkSaleBack = nullptr; // "销售退货单"

    void FormShow() override;
    void Ok() override;
};

// Sending and receiving warehouse, employee and second employee.
class TMoveQueryConditionFrm : public TQueryConditionFrm {
    Q_OBJECT

public:
    explicit TMoveQueryConditionFrm(QWidget* parent = nullptr);
};

// One warehouse row; Enter in its edit box opens the picker.
class TJXCQueryConditionFrm : public TQueryConditionFrm {
    Q_OBJECT

public:
    explicit TJXCQueryConditionFrm(QWidget* parent = nullptr);
    void FormShow() override;
};

// Dates first, then partner, employee and second employee; the end date
// opens as today.
class TBalanceQueryConditionFrm : public TQueryConditionFrm {
    Q_OBJECT

public:
    explicit TBalanceQueryConditionFrm(QWidget* parent = nullptr);
};

// Shows the dialog modally; its answer when OK was pressed.
std::optional<QueryCondition> RunQueryCondition(TQueryConditionFrm& dlg);
