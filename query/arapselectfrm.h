#pragma once
// The ledger-choice dialog "应收应付条件选择": the receivable or the payable
// ledger and a date range. The chosen ledger and the dates are the
// dialog's answer.

#include "common/querycondition.h"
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
    // The dates OK took.
    const QueryCondition& Answer() const { return answer_; }

    void FormShow();
    void OkClick();
    // "关闭", Esc and the close box: not confirmed.
    void reject() override;

private:
    QueryCondition answer_;
};

// A confirmed ledger choice.
struct ArApChoice {
    QString kind; // "AR" or "AP"
    QueryCondition dates;
};

// Shows a fresh ledger-choice dialog; the chosen ledger and dates when it
// was confirmed, nothing when it was closed.
std::optional<ArApChoice> RunArApSelect(QWidget* parent);
