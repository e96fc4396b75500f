#pragma once
// The close-bill prompt "关闭单据提示" that every bill window shows when a
// new bill is closed.

#include "platform/form.h"

class QLabel;
class QPushButton;

enum TBillExitChoice : int { becDiscard = 0, becSaveDraft = 1, becPost = 2, becCancel = 3 };

class TFormExitFrm : public plat::Form {
    Q_OBJECT
public:
    explicit TFormExitFrm(QWidget* parent = nullptr);

    QLabel* lblText = nullptr;
    QPushButton* BtnAuditing = nullptr; // "审核过账[F6]"
    QPushButton* BtnSaveDft = nullptr;  // "存入草稿[F7]"
    QPushButton* btn1 = nullptr;        // "直接退出(&X)"

    // The answer; becCancel until a button chose.
    TBillExitChoice Choice = becCancel;

    // Records the answer and closes the prompt.
    void Choose(TBillExitChoice choice);

protected:
    // Each showing starts as cancelled: Esc rejects and leaves it.
    void FormShow() override;
};

// Shows the prompt modally; becCancel when it was closed with Esc or its
// close box.
TBillExitChoice AskBillExit(QWidget* parent);
