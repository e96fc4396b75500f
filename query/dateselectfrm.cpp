/*
 * Keeps the remembered query dates in the sysdata table and runs a small dialog that asks for a
 * date range. The date helpers are free functions shared with the condition dialogs, so a range
 * remembered in one dialog can be offered by another. In this dialog FormShow loads the stored
 * dates, OkClick takes them as text, stores them if wanted and accepts, and RunDateSelect returns
 * the answer.
 */
#include "query/dateselectfrm.h"

#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "platform/dates.h"
#include "platform/db.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Falls back to today when the stored text gives no valid date, so the date edits get a usable
// value.
QDate StoredSearchDate(const QString& key)
{
    const QString text =
        dm->adocon.scalar(QStringLiteral("select subvalue from sysdata where subname=?"), {key}).toString();
    const QDate d = plat::parseLooseDate(text);
    return d.isValid() ? d : plat::env::today();
}

// The edit has no parent yet; the caller must put it into a window's layout, which gives it an
// owner.
QDateEdit* NewQueryDateEdit(const char* name)
{
    auto* d = new plat::DateEdit;
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

void ShowSearchDates(QDateEdit* begin, QDateEdit* end)
{
    begin->setDate(StoredSearchDate(QStringLiteral("SearchBeginDate")));
    end->setDate(StoredSearchDate(QStringLiteral("SearchEndDate")));
}

std::pair<QString, QString> TakeQueryDates(const QDateEdit* begin, const QDateEdit* end)
{
    return {plat::dateText(begin->date()), plat::dateText(end->date())};
}

// One transaction covers both writes, so that a begin date is not saved without its end date.
void StoreSearchDates(const QString& begin, const QString& end)
{
    plat::Transaction tr(dm->adocon);
    SetSysData(QStringLiteral("SearchBeginDate"), begin);
    SetSysData(QStringLiteral("SearchEndDate"), end);
    tr.commit();
}

TDateSelectFrm::TDateSelectFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Requested, true, true);
    setObjectName(QStringLiteral("TDateSelectFrm"));
    setWindowTitle(QStringLiteral("查询条件"));
    // setWindowFlags replaces the whole set, so the dialog type, title and close button must be
    // named along with the fixed size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto dateEdit = [this](const char* name) {
        QDateEdit* d = NewQueryDateEdit(name);
        d->installEventFilter(this);
        return d;
    };
    DtpBeginDate = dateEdit("DtpBeginDate");
    DtpEndDate = dateEdit("DtpEndDate");
    CbxRem = new QCheckBox(QStringLiteral("记忆查询日期"));
    CbxRem->setObjectName(QStringLiteral("CbxRem"));

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("开始日期：  ")), 0, 0);
    g->addWidget(DtpBeginDate, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("结束日期：  ")), 1, 0);
    g->addWidget(DtpEndDate, 1, 1);
    g->addWidget(CbxRem, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = plat::addButton(this, buttons, "BtnOK", "确定&O");
    BtnClose = plat::addButton(this, buttons, "BtnClose", "取消&C");
    setDefaultButton(BtnOK);
    auto* v = new QVBoxLayout(this);
    // Gives the parentless dates, labels and check box the dialog as their parent.
    v->addLayout(g);
    v->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, Guarded([this] { OkClick(); }));
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Enter goes from the begin date to the end date and then to OK. If it were not swallowed, QDialog
// could press the default button while the range is half entered.
bool TDateSelectFrm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == DtpBeginDate) {
                DtpEndDate->setFocus();
                return true;
            }
            if (o == DtpEndDate) {
                BtnOK->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TDateSelectFrm::FormShow()
{
    ShowSearchDates(DtpBeginDate, DtpEndDate);
}

// Sets just the two dates; the other fields of answer_ keep their initial values.
void TDateSelectFrm::OkClick()
{
    const auto [begin, end] = TakeQueryDates(DtpBeginDate, DtpEndDate);
    answer_.beginDate = begin;
    answer_.endDate = end;
    if (CbxRem->isChecked()) StoreSearchDates(begin, end);
    accept();
}

std::optional<QueryCondition> RunDateSelect(QWidget* parent)
{
    // The dialog lives on the stack, so its answer is copied out before it is destroyed.
    TDateSelectFrm dlg(parent);
    if (plat::ui::execModal(&dlg) != QDialog::Accepted) return std::nullopt;
    return dlg.Answer();
}
