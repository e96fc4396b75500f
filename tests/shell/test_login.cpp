// The login dialog and the change of operator.
#include "../support/fixture.h"
#include "platform/password.h"
#include "shell/login.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Drives the real login dialog against the fixture's database. A test stores its users with
// addUser, then hands login() a callback; the callback runs through a hook while the dialog is
// open, fills the fields with type() and presses the button by calling LoginClick. The outcome is
// read from three places: what Execute returns, the operator fields in `state`, and the messages,
// beeps and program ends that `hooks` recorded.
class Login : public ProgramFixture {
protected:
    void addUser(const QString& id, const QString& name, const QString& password, int deleted = 0,
                 const QString& rights = QString())
    {
        db().exec("insert into b_employee(typeid, parid, fullname, deleted) values(?, '00000', ?, ?)",
                  {id, name, deleted});
        // The password is lower-cased before hashing, so "Secret" is stored as the hash of
        // "secret". The insert names no columns, so its values must follow the table's column
        // order.
        db().exec("insert into loginuser values(?, ?, ?, 0)", {id, plat::password::hash(password.toLower()), rights});
    }
    // Shows a login dialog; `act` works it while it is open.
    bool login(std::function<void(TLoginFrm*)> act)
    {
        // The handler must be in place before Execute opens the dialog. It returns the dialog's
        // own result, so whatever LoginClick or reject set decides the outcome.
        hooks.onWindow("TLoginFrm", [act](QDialog* d) {
            act(static_cast<TLoginFrm*>(d));
            return d->result();
        });
        TLoginFrm dlg;
        return dlg.Execute();
    }
    static void type(TLoginFrm* f, const QString& name, const QString& pw)
    {
        // findText gives the first exact match, so among equal names the earliest row is selected.
        f->useredit->setCurrentIndex(f->useredit->findText(name));
        f->PassEdit->setText(pw);
    }
};

TEST_F(Login, AdministratorWithEmptyPassword)
{
    EXPECT_TRUE(login([](TLoginFrm* f) {
        EXPECT_EQ(f->useredit->currentText(), "系统管理员");
        // PassEdit stays untouched, so this presses the button with an empty password and the
        // preselected name.
        f->LoginClick();
    }));
    EXPECT_TRUE(state->LoggedIn);
    EXPECT_TRUE(state->IsAdmin);
    EXPECT_EQ(state->CurrentUserId, "00000");
    EXPECT_EQ(state->CurrentUserName, "系统管理员");
    EXPECT_EQ(hooks.ended, 0);
}

TEST_F(Login, WrongPasswordsThenTheFourthPressEnds)
{
    addUser("00001", "张三", "secret", 0, "101");
    EXPECT_FALSE(login([](TLoginFrm* f) {
        for (int i = 0; i < 3; ++i) {
            type(f, "张三", "wrong");
            f->LoginClick();
        }
        EXPECT_EQ(f->Tries(), 3);
        EXPECT_EQ(f->PassEdit->text(), "wrong"); // not cleared
        type(f, "张三", "secret");               // right, but too late
        f->LoginClick();
    }));
    int wrong = 0;
    // Text and caption must both match for a message to count, which keeps the closing message of
    // the fourth press out of the sum.
    for (const auto& m : hooks.messages)
        wrong += m.text == "用户名或者密码错误，请重试" && m.caption == "提示";
    EXPECT_EQ(wrong, 3);
    EXPECT_EQ(hooks.last()->text, "密码输入错误超过3次！");
    EXPECT_EQ(hooks.beeps, 1);
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_FALSE(state->LoggedIn);
}

TEST_F(Login, LetterCaseOfThePasswordDoesNotCount)
{
    addUser("00001", "张三", "Secret", 0, "101");
    EXPECT_TRUE(login([](TLoginFrm* f) {
        type(f, "张三", "sECRET");
        f->LoginClick();
    }));
    EXPECT_EQ(state->CurrentUserId, "00001");
    EXPECT_FALSE(state->IsAdmin);
    EXPECT_EQ(state->UserRights, "101");
}

TEST_F(Login, DeletedPersonIsNotListedAndNamesRepeat)
{
    addUser("00001", "王五", "a");
    addUser("00002", "王五", "b");
    addUser("00003", "赵六", "c", 1);
    EXPECT_TRUE(login([](TLoginFrm* f) {
        QStringList names;
        for (int i = 0; i < f->useredit->count(); ++i)
            names << f->useredit->itemText(i);
        EXPECT_EQ(names, QStringList({"系统管理员", "王五", "王五"}));
        // The selection rests on the first of the two equal names, 00001, yet 00002 is logged in:
        // the password decides between them.
        type(f, "王五", "b"); // the second row's password
        f->LoginClick();
    }));
    EXPECT_EQ(state->CurrentUserId, "00002");
}

TEST_F(Login, QuotesInThePasswordAreJustText)
{
    addUser("00001", "张三", "a' or '1'='1");
    EXPECT_TRUE(login([](TLoginFrm* f) {
        type(f, "张三", "x' or '1'='1");
        f->LoginClick();
        // The refused try leaves the dialog open, so the same callback can go on. The next
        // password matches once lower-cased.
        EXPECT_EQ(f->result(), 0);
        type(f, "张三", "A' OR '1'='1");
        f->LoginClick();
    }));
    EXPECT_EQ(state->CurrentUserId, "00001");
}

TEST_F(Login, ClosingWithoutLoginEnds)
{
    EXPECT_FALSE(login([](TLoginFrm* f) { f->reject(); }));
    EXPECT_EQ(hooks.ended, 1);
}

TEST_F(Login, MissingUserTableEnds)
{
    db().exec("drop table loginuser");
    EXPECT_FALSE(login([](TLoginFrm*) { ADD_FAILURE() << "the dialog must not show"; }));
    EXPECT_EQ(hooks.last()->text, "软件找不见相应的数据库表，请确认后再试，系统将退出！");
    EXPECT_EQ(hooks.ended, 1);
}

TEST_F(Login, ChangeOfOperator)
{
    addUser("00001", "张三", "pw");
    state->CurrentUserName = "系统管理员";
    state->SysSysLog = true;
    hooks.onWindow("TLoginFrm", [](QDialog* d) {
        auto* f = static_cast<TLoginFrm*>(d);
        EXPECT_EQ(f->Tries(), 0);
        // Row 0 is the administrator, so row 1 is the only added user.
        f->useredit->setCurrentIndex(1);
        f->PassEdit->setText("pw");
        f->LoginClick();
        return d->result();
    });
    ChangeOperator(nullptr);
    EXPECT_EQ(state->CurrentUserName, "张三");
    EXPECT_EQ(state->StatusTexts[0], "当前操作员:张三");
    // The log line carries the name of the operator who leaves, not of the one who comes.
    EXPECT_EQ(db().scalar("select username from syslog where summary='更换操作员'").toString(), "系统管理员");

    hooks.onWindow("TLoginFrm", [](QDialog* d) {
        d->reject();
        return 0;
    });
    ChangeOperator(nullptr);
    EXPECT_EQ(hooks.ended, 1);
}

} // namespace
