/*
 * Asks for one day and returns it as text. FormShow clears the last answer and proposes today,
 * OkClick stores the picked day and accepts, and RunSaleSearchDate returns what was stored,
 * nothing after a cancel.
 */
#include "query/saledatefrm.h"

#include "platform/dates.h"
#include "platform/env.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSaleSearchdateFrm::TSaleSearchdateFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Every, false);
    setObjectName(QStringLiteral("TSaleSearchdateFrm"));
    setWindowTitle(QStringLiteral("日报时间选择"));
    auto* v = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("选择统计日期：   ")));
    DtpDate = new plat::DateEdit;
    DtpDate->setObjectName(QStringLiteral("DtpDate"));
    line->addWidget(DtpDate);
    v->addLayout(line);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    BtnOK = plat::addButton(this, bar, "BtnOK", "确定&O");
    BtnClose = plat::addButton(this, bar, "BtnClose", "取消&C");
    // Enter confirms the proposed day.
    setDefaultButton(BtnOK);
    v->addLayout(bar);
    connect(BtnOK, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { reject(); });
}

void TSaleSearchdateFrm::FormShow()
{
    // A dialog shown again must not hand back the day of its previous run when it is cancelled.
    Day.reset();
    DtpDate->setDate(plat::env::today());
}

void TSaleSearchdateFrm::OkClick()
{
    // Stored before accept, so the answer is there once the modal run returns.
    Day = plat::dateText(DtpDate->date());
    accept();
}

std::optional<QString> RunSaleSearchDate(QWidget* parent)
{
    TSaleSearchdateFrm dlg(parent);
    plat::ui::execModal(&dlg);
    return dlg.Day;
}
