#pragma once
// Users and their rights: the users window "用户权限", the rights window
// "设置权限" and the password window "密码修改".

#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace plat {
class StringGrid;
}

// Number of rights: right n is character n of the rights string.
constexpr int kRightCount = 90;

struct RightBox {
    int right;           // 1 to 90
    const char* name;    // the check box's object name
    const char* caption; // the check box's text
    int page;            // 0 "单据权限", 1 "查询权限", 2 "其他权限"
};

class TUserFrm : public QDialog {
    Q_OBJECT
public:
    explicit TUserFrm(QWidget* parent = nullptr);

    // Lists the users and shows the window modally; an empty user table ends
    // the program instead.
    int Execute();
    // Lists the users; false (after the message and the end of the program)
    // when there is none.
    bool LoadUsers();

    void AddUserClick();
    void DelUserClick();
    void LimitClick();
    void PasswordClick();

    plat::StringGrid* sg;
    QPushButton* BtnAddUser;
    QPushButton* BtnDelUser;
    QPushButton* BtnLimit;
    QPushButton* BtnPassword;
    QPushButton* btnClose;

    // Hidden grid columns of a row.
    static constexpr int kColEtypeId = 4;
    static constexpr int kColRight = 5;

private:
    // The selected body row, or -1.
    int selectedRow() const;
};

class TLimitFrm : public QDialog {
    Q_OBJECT
public:
    explicit TLimitFrm(QWidget* parent = nullptr);

    // Set by the opener.
    QString UserRight;
    QString EtypeId;

    // Ticks the boxes from UserRight and shows the window modally.
    int Execute();
    // The first page, boxes ticked from UserRight.
    void FormShow();
    // Ticks or unticks every box of a page (0 to 2).
    void SelectPage(int page, bool on);
    // The rights string of the ticked boxes, 90 characters.
    QString RightsText() const;
    // Any save button: stores the string for EtypeId and closes.
    void SaveClick();

    // Check box of right n (1 to 90).
    QCheckBox* Chk(int right) const { return boxes_[size_t(right - 1)]; }

    QTabWidget* PageControl;
    QPushButton* BtnSelectBill;
    QPushButton* BtnSelectQry;
    QPushButton* BtnSelectElse;
    QPushButton* BtnUnSelectBill;
    QPushButton* BtnUnSelectQry;
    QPushButton* BtnUnSelectElse;
    QPushButton* BtnSave;
    QPushButton* BtnSave2;
    QPushButton* BtnSave3;

private:
    std::array<QCheckBox*, kRightCount> boxes_{};
};

class TPasswordFrm : public QDialog {
    Q_OBJECT
public:
    // askCurrent: the operator changes the own password and must give the
    // current one; the administrator's reset from the users window does not.
    explicit TPasswordFrm(QWidget* parent = nullptr, bool askCurrent = false);

    // Set by the opener: whose password is changed.
    QString EtypeId;

    // "确定&A": checks the entries, stores the password and closes.
    void OkClick();

    QLineEdit* OldPassEdit = nullptr; // only when the current password is asked
    QLineEdit* PassEdit;
    QLineEdit* RePassEdit;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
};

// "修改密码": the operator's own password.
void ChangeOwnPassword(QWidget* parent);
// "权限管理": the users window.
void ManageUsers(QWidget* parent);
