/*
 * Asks for one of two ledgers and a date range, and hands both back as one optional value.
 * FormShow fills the date pickers, OkClick copies the choice into answer_ and LedgerKind before it
 * accepts, and reject empties LedgerKind again. RunArApSelect ties this together: it runs a dialog
 * built for that one call and turns its state into the returned choice.
 */
#include "query/arapselectfrm.h"

#include "query/dateselectfrm.h"

#include "common/errorboundary.h"
#include "common/mainstate.h"
#include "platform/dates.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

TARAPSelectFrm::TARAPSelectFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Requested, true, true);
    setObjectName(QStringLiteral("TARAPSelectFrm"));
    setWindowTitle(QStringLiteral("应收应付条件选择"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    RgType = new QGroupBox(QStringLiteral("明细账本类型"));
    RgType->setObjectName(QStringLiteral("RgType"));
    RbAr = new QRadioButton(QStringLiteral("应收明细账本        "));
    RbAr->setObjectName(QStringLiteral("RbAr"));
    RbAp = new QRadioButton(QStringLiteral("应付明细账本"));
    RbAp->setObjectName(QStringLiteral("RbAp"));
    // The two buttons share RgType as parent, so Qt keeps exactly one of them checked. With one
    // checked from the start, OkClick needs to test RbAr alone.
    RbAr->setChecked(true);
    auto* types = new QGridLayout(RgType);
    types->addWidget(RbAr, 0, 0);
    types->addWidget(RbAp, 0, 1);

    // Enter in a picker does nothing: no button is pressed by Enter.
    DtpBeginDate = NewQueryDateEdit("DtpBeginDate");
    DtpEndDate = NewQueryDateEdit("DtpEndDate");
    CbxRem = new QCheckBox(QStringLiteral("记忆查询日期"));
    CbxRem->setObjectName(QStringLiteral("CbxRem"));
    CbxRem->setChecked(true);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("开始日期：  ")), 0, 0);
    g->addWidget(DtpBeginDate, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("结束日期：  ")), 1, 0);
    g->addWidget(DtpEndDate, 1, 1);
    g->addWidget(CbxRem, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = plat::addButton(this, buttons, "BtnOK", "确定");
    BtnClose = plat::addButton(this, buttons, "BtnClose", "关闭");
    auto* v = new QVBoxLayout(this);
    v->addWidget(RgType);
    v->addLayout(g);
    v->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, Guarded([this] { OkClick(); }));
    // reject is virtual, so this button takes the same path as Esc and clears LedgerKind too.
    connect(BtnClose, &QPushButton::clicked, this, &TARAPSelectFrm::reject);
}

void TARAPSelectFrm::FormShow()
{
    // A form shown a second time must not still hold the ledger of its earlier answer.
    LedgerKind.reset();
    ShowSearchDates(DtpBeginDate, DtpEndDate);
}

void TARAPSelectFrm::OkClick()
{
    const auto [begin, end] = TakeQueryDates(DtpBeginDate, DtpEndDate);
    answer_.beginDate = begin;
    answer_.endDate = end;
    LedgerKind = RbAr->isChecked() ? QStringLiteral("AR") : QStringLiteral("AP");
    // Unticked, the dates serve this one query and nothing is stored. An exception here leaves
    // before accept(), with LedgerKind already set.
    if (CbxRem->isChecked()) StoreSearchDates(begin, end);
    accept();
}

void TARAPSelectFrm::reject()
{
    // OkClick may have set the kind and then failed to store the dates; closing after that must
    // still count as no choice.
    LedgerKind.reset();
    QDialog::reject();
}

std::optional<ArApChoice> RunArApSelect(QWidget* parent)
{
    TARAPSelectFrm dlg(parent);
    // The kind is tested before it is dereferenced below. The returned choice holds its own
    // copies, since dlg is gone after the return.
    if (plat::ui::execModal(&dlg) != QDialog::Accepted || !dlg.LedgerKind) return std::nullopt;
    return ArApChoice{*dlg.LedgerKind, dlg.Answer()};
}
