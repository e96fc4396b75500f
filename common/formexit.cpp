/*
 * Asks what to do with a bill that is being closed and returns the answer as one value. Each
 * button hands its choice to Choose, which stores it and closes the form. AskBillExit then reads
 * the stored choice, which is becCancel when no button was used.
 */
#include "common/formexit.h"

#include "platform/ui.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormExitFrm::TFormExitFrm(QWidget* parent) : plat::Form(parent)
{
    setShowRule(ShowRule::Every, false);
    setObjectName(QStringLiteral("TFormExitFrm"));
    setWindowTitle(QStringLiteral("关闭单据提示"));
    auto* picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    lblText = new QLabel(QStringLiteral("请选择对本单据的处理方式，或者按ESC返回                  "));
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(false);

    BtnAuditing = new QPushButton(QStringLiteral("审核过账[F6]"));
    BtnAuditing->setObjectName(QStringLiteral("BtnAuditing"));
    BtnSaveDft = new QPushButton(QStringLiteral("存入草稿[F7]"));
    BtnSaveDft->setObjectName(QStringLiteral("BtnSaveDft"));
    btn1 = new QPushButton(QStringLiteral("直接退出(&X)"));
    btn1->setObjectName(QStringLiteral("btn1"));
    // With auto-default on, Enter in a dialog could press one of these and post or discard the
    // bill.
    for (QPushButton* b : {BtnAuditing, BtnSaveDft, btn1})
        b->setAutoDefault(false);
    connect(BtnAuditing, &QPushButton::clicked, this, [this] { Choose(becPost); });
    connect(BtnSaveDft, &QPushButton::clicked, this, [this] { Choose(becSaveDraft); });
    connect(btn1, &QPushButton::clicked, this, [this] { Choose(becDiscard); });

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(lblText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAuditing);
    buttons->addWidget(BtnSaveDft);
    buttons->addWidget(btn1);
    // The widgets were created without a parent; adding them through this layout makes the form
    // their owner, so none is deleted by hand.
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addSpacing(8);
    v->addLayout(buttons);
    mapKey(Qt::Key_F6, BtnAuditing, true);
    mapKey(Qt::Key_F7, BtnSaveDft, true);
}

void TFormExitFrm::FormShow()
{
    // Preset on showing, so Esc, which bypasses Choose, counts as cancel.
    Choice = becCancel;
}

void TFormExitFrm::Choose(TBillExitChoice choice)
{
    // Stored before accept, because that ends the modal run after which AskBillExit reads it.
    Choice = choice;
    accept();
}

TBillExitChoice AskBillExit(QWidget* parent)
{
    TFormExitFrm dlg(parent);
    plat::ui::execModal(&dlg);
    return dlg.Choice;
}
