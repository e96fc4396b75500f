#pragma once
// The date-range dialog "查询条件": two dates, optionally remembered as the
// default dates of the condition dialogs. OK keeps them as its answer and
// accepts the dialog.

#include "common/querycondition.h"
#include "platform/form.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>

class QCheckBox;
class QDateEdit;
class QPushButton;

class TDateSelectFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TDateSelectFrm(QWidget* parent = nullptr);

    QDateEdit* DtpBeginDate = nullptr;
    QDateEdit* DtpEndDate = nullptr;
    QCheckBox* CbxRem = nullptr;     // "记忆查询日期"
    QPushButton* BtnOK = nullptr;    // "确定&O"
    QPushButton* BtnClose = nullptr; // "取消&C"

    // Public so tests can drive the dialog without an event loop.
    void FormShow();
    void OkClick();
    // The dates OK took.
    const QueryCondition& Answer() const { return answer_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QueryCondition answer_;
};

// A date picker of the query dialogs: "yyyy-MM-dd" with a calendar.
QDateEdit* NewQueryDateEdit(const char* name);
// Both pickers from the stored default dates.
void ShowSearchDates(QDateEdit* begin, QDateEdit* end);
// The pickers' dates as "yyyy-MM-dd" texts.
std::pair<QString, QString> TakeQueryDates(const QDateEdit* begin, const QDateEdit* end);

// Shows a fresh date dialog; the dates when it was confirmed.
std::optional<QueryCondition> RunDateSelect(QWidget* parent);

// The default date stored under a sysdata key ("SearchBeginDate",
// "SearchEndDate"); today when the text is no date or the row is missing.
QDate StoredSearchDate(const QString& key);
// Stores both default dates in one transaction.
void StoreSearchDates(const QString& begin, const QString& end);
