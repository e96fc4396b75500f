#pragma once
// The journal's condition dialog "条件选择": a date range and contained
// texts of partner, employees, warehouse, bill code, summary and comment,
// and one bill type. OK writes the query dates and hands back the journal's
// condition.

#include "platform/sqlfrag.h"

#include "platform/form.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

class TBillConfitionFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TBillConfitionFrm(QWidget* parent = nullptr);

    QDateEdit* DtpBeginDate = nullptr;
    QDateEdit* DtpEndDate = nullptr;
    QCheckBox* CbxRem = nullptr; // "记忆查询日期"
    QLineEdit* EdtBtype = nullptr;
    QLineEdit* EdtEtype = nullptr;
    QLineEdit* EdtEtype2 = nullptr;
    QLineEdit* EdtKtype = nullptr;
    QToolButton* BtnBtype = nullptr;
    QToolButton* BtnEtype = nullptr;
    QToolButton* BtnEtype2 = nullptr;
    QToolButton* BtnKtype = nullptr;
    QLabel* LabEtype2 = nullptr;
    QComboBox* CbbBillType = nullptr;
    QLineEdit* EdtBillCode = nullptr;
    QLineEdit* EdtSummary = nullptr;
    QLineEdit* EdtComment = nullptr;
    QPushButton* BtnOK = nullptr;    // "确定&O"
    QPushButton* BtnClose = nullptr; // "取消&C"

    // Set by OK: the posted-bill journal's condition, joined to its
    // statement with Sql::andWhere; it refers to the journal's aliases i
    // (billindex), b, e, e2 and k.
    std::optional<plat::Sql> Where;
    // Set by OK: the dates it took.
    QString BeginDate, EndDate;

    // The bill-type items with their codes; "" for "全部单据".
    static const std::vector<std::pair<QString, QString>>& BillTypeItems();

    // Runs when the dialog is shown. Public so tests can drive the dialog
    // without an event loop.
    void FormShow();
    void OkClick();
    void CancelClick();
    // The picker of a name field; true when a record was picked.
    bool Pick(QLineEdit* field);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Enter's way through the dialog, ending on OK.
    void moveOn(QWidget* from);
    std::vector<QWidget*> enterOrder_;
};

// The posted-bill journal's condition: its dates and the statement's
// conditions, which hold the dates too.
struct BillCondition {
    QString beginDate, endDate;
    plat::Sql where;
};

// Shows a fresh condition dialog; the journal's condition when it was
// confirmed, nothing when it was closed.
std::optional<BillCondition> RunBillCondition(QWidget* parent);
