/*
 * Asks for user and password and records the result in the main window. Execute drives it: Prepare
 * connects and fills the user list, the dialog runs modally, LoginClick checks the password and
 * sets the user fields of MainFrm. MainFrm->LoggedIn carries the outcome, cleared by the
 * constructor and read by Execute once the dialog has closed. A dialog left without a login goes
 * through End, which stops the program.
 */
#include "shell/login.h"

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "platform/password.h"
#include "platform/ui.h"
#include "shell/pictures.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginFrm::TLoginFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TLoginFrm"));
    setWindowTitle(QStringLiteral("用户登陆"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (MainFrm) MainFrm->LoggedIn = false;

    auto* banner = new QLabel;
    banner->setPixmap(pictures::loginBanner(QSize(380, 90)));
    banner->setAlignment(Qt::AlignCenter);

    useredit = new QComboBox;
    useredit->setObjectName(QStringLiteral("useredit"));
    useredit->setEditable(false);
    useredit->installEventFilter(this);
    PassEdit = new QLineEdit;
    PassEdit->setObjectName(QStringLiteral("PassEdit"));
    PassEdit->setEchoMode(QLineEdit::Password);
    loginbutton = new QPushButton(QStringLiteral("登陆&A"));
    loginbutton->setObjectName(QStringLiteral("loginbutton"));
    cacelbutton = new QPushButton(QStringLiteral("关闭&X"));
    cacelbutton->setObjectName(QStringLiteral("cacelbutton"));
    // Return in PassEdit already calls LoginClick through returnPressed. An auto-default button
    // would be pressed by the same key, and one attempt could count as two.
    for (QPushButton* b : {loginbutton, cacelbutton}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }

    auto* form = new QFormLayout;
    form->setContentsMargins(40, 12, 40, 4);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("用户名："), useredit);
    form->addRow(QStringLiteral("密     码："), PassEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(loginbutton);
    buttons->addWidget(cacelbutton);
    buttons->addStretch();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 14);
    v->addWidget(banner);
    v->addLayout(form);
    v->addSpacing(6);
    v->addLayout(buttons);
    setFixedSize(380, 250);

    connect(PassEdit, &QLineEdit::returnPressed, this, &TLoginFrm::LoginClick);
    connect(loginbutton, &QPushButton::clicked, this, &TLoginFrm::LoginClick);
    connect(cacelbutton, &QPushButton::clicked, this, &QDialog::reject);
}

// Return or Enter in the user list moves on to the password. The key is swallowed here, so neither
// the list nor the dialog acts on it.
bool TLoginFrm::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == useredit && ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            PassEdit->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

// Can be reached twice, from LoginClick on too many tries and again from Execute after the dialog
// closes; ended_ lets endProgram run just once.
void TLoginFrm::End()
{
    if (!ended_) {
        ended_ = true;
        plat::ui::endProgram(0);
    }
}

bool TLoginFrm::Prepare()
{
    tries_ = 0;
    if (!MainFrm->ConnectDatabase()) {
        ended_ = true;
        return false;
    }
    useredit->clear();
    try {
        // The condition on e.deleted also drops login rows without an employee, because the left
        // join gives them null there.
        const plat::Rows r = dm->adocon.query(
            QStringLiteral("select e.fullname from loginuser l left join b_employee e on l.etypeid=e.typeid "
                           "where e.deleted=0 order by l.rowid"));
        for (const plat::Row row : r)
            useredit->addItem(row.str(0));
    } catch (const plat::DbError&) {
        ShowMessage(QStringLiteral("软件找不见相应的数据库表，请确认后再试，系统将退出！"));
        End();
        return false;
    }
    if (useredit->count() > 0) useredit->setCurrentIndex(0);
    useredit->setFocus();
    return true;
}

bool TLoginFrm::Execute()
{
    if (!Prepare()) return false;
    plat::ui::execModal(this);
    if (!MainFrm->LoggedIn) End();
    return MainFrm->LoggedIn;
}

void TLoginFrm::LoginClick()
{
    if (ended_) return;
    ++tries_;
    // The count is checked before the password. Three wrong entries get the retry message; a
    // fourth click ends the program without looking at what was typed. Prepare sets the count back
    // to 0.
    if (tries_ > 3) {
        plat::ui::beep();
        plat::ui::fail(QStringLiteral("错误"), QStringLiteral("密码输入错误超过3次！"));
        End();
        reject();
        return;
    }
    const QString name = useredit->currentText();
    // Letter case of the password does not count: hashes are of the lower-case text.
    const QString typed = PassEdit->text().toLower();
    const plat::Rows rows = dm->adocon.query(
        QStringLiteral("select l.etypeid, l.password, l.\"right\", l.sysid from loginuser l "
                       "left join b_employee e on l.etypeid=e.typeid where e.fullname=? order by l.rowid"),
        {name});
    // Employees may share a full name, so the rows found are tried in rowid order and the first
    // whose password fits is the user.
    for (const plat::Row r : rows) {
        if (!plat::password::verify(r.str("password"), typed)) continue;
        MainFrm->LoggedIn = true;
        MainFrm->CurrentUserName = name;
        MainFrm->CurrentUserId = r.str("etypeid");
        MainFrm->UserRights = r.str("right");
        MainFrm->IsAdmin = r.integer("sysid") == 1;
        accept();
        return;
    }
    plat::ui::info(QStringLiteral("提示"), QStringLiteral("用户名或者密码错误，请重试"));
    useredit->setFocus();
}

void ChangeOperator(QWidget* parent)
{
    // Written before the dialog is made, while MainFrm still holds the name and id of the operator
    // who is leaving.
    WriteSysLog(QStringLiteral("更换操作员"));
    TLoginFrm dlg(parent);
    // False means nobody logged in, so there are no settings to reload for a new operator.
    if (!dlg.Execute()) return;
    MainFrm->LoadSysData();
}
