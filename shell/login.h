#pragma once
// The login dialog "用户登陆", also used for the change of operator and the
// new login after a restore.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TLoginFrm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginFrm(QWidget* parent = nullptr);

    // Connects, lists the users and shows the dialog modally. The program
    // ends when nobody logged in. Returns whether a user logged in.
    bool Execute();

    // The login button.
    void LoginClick();
    int Tries() const { return tries_; }

    QComboBox* useredit;
    QLineEdit* PassEdit;
    QPushButton* loginbutton;
    QPushButton* cacelbutton;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool Prepare();
    void End();
    int tries_ = 0;
    bool ended_ = false;
};

// Change of operator: log line, a fresh login, the settings reloaded.
void ChangeOperator(QWidget* parent);
