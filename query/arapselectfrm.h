#pragma once
// The ledger-choice dialog "应收应付条件选择": the receivable or the payable
// ledger and a date range. OK writes MainFrm->QueryBeginDate and
// QueryEndDate; the chosen ledger is the dialog's answer.

#include "platform/form.h"

#include <QString>
#include <optional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TARAPSelectFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TARAPSelectFrm(QWidget* parent = nullptr);

    QGroupBox* RgType = nullptr; // "明细账本类型"
    QRadioButton* RbAr = nullptr;
    QRadioButton* RbAp = nullptr;
    QDateEdit* DtpBeginDate = nullptr;
    QDateEdit* DtpEndDate = nullptr;
    QCheckBox* CbxRem = nullptr;     // "记忆查询日期", ticked
    QPushButton* BtnOK = nullptr;    // "确定"
    QPushButton* BtnClose = nullptr; // "关闭"

    // Set by OK: "AR" the receivable ledger, "AP" the payable one.
    std::optional<QString> LedgerKind;

    void FormShow();
    void OkClick();
    // "关闭", Esc and the close box: not confirmed.
    void reject() override;
};

// Shows a fresh ledger-choice dialog; the chosen ledger ("AR" or "AP") when
// it was confirmed, nothing when it was closed.
std::optional<QString> RunArApSelect(QWidget* parent);
