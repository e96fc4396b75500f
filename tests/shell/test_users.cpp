// Users and rights: the users window, the rights window and the password window.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "common/rights.h"
#include "platform/password.h"
#include "platform/stringgrid.h"
#include "shell/commands.h"
#include "shell/login.h"
#include "shell/mainfrm.h"
#include "shell/userfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <map>
#include <set>

namespace {

// Drives the real dialogs without a person at the screen. A test first registers an answer for a
// window name, then opens the window or clicks the button that opens it; the answer works the
// widgets, and the test checks the messages, the window order and the loginuser rows left behind.
class Users : public ProgramFixture {
protected:
    // Starts as the signed-in administrator 00000 with two employees who are not users yet; a test
    // that needs them as users calls addUser or adds them through the window.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        state->LoggedIn = true;
        state->IsAdmin = true;
        state->CurrentUserId = "00000";
        addEmployee("00001", "张三");
        addEmployee("00002", "李四");
    }
    void TearDown() override
    {
        // The command table is a single shared instance, so commands registered by one test would
        // otherwise still be there for the next, pointing at a main window that is gone.
        CommandTable::instance().reset();
        ProgramFixture::TearDown();
    }

    // Modal windows are answered by object name.
    void onWindow(const QString& name, std::function<void(QDialog*)> act)
    {
        // The action is captured by value because it runs later, when the window opens. Its clicks
        // decide the dialog's result, and that result is handed back to the code that opened the
        // window.
        hooks.onWindow(name, [act](QDialog* d) {
            act(d);
            return d->result();
        });
    }

    void addEmployee(const QString& id, const QString& name)
    {
        db().exec("insert into b_employee(typeid, parid, usercode, fullname, comment) values(?, '00000', ?, ?, ?)",
                  {id, "E" + id, name, "备注" + name});
    }
    void addUser(const QString& id, const QString& password, const QString& rights = QString())
    {
        // The password is lower-cased before hashing, as storedPasswordIs does before verifying,
        // so letter case does not count in either helper.
        db().exec("insert into loginuser(etypeid, password, \"right\", sysid) values(?, ?, ?, 0)",
                  {id, plat::password::hash(password.toLower()), rights});
    }
    // The picker answers with an employee; an empty id picks nothing.
    void picks(const QString& id, const QString& name = QString())
    {
        onWindow("TSelectFrm", [id, name](QDialog* d) { static_cast<TSelectFrm*>(d)->Choice = PickedRow(id, name); });
    }
    // Opens the users window; `act` works it while it is open.
    void usersWindow(std::function<void(TUserFrm*)> act)
    {
        // The answer has to be in place before ManageUsers opens the window, since the window is
        // worked during that call.
        onWindow("TUserFrm", [act](QDialog* d) { act(static_cast<TUserFrm*>(d)); });
        ManageUsers(nullptr);
    }
    // Row 0 is the heading, so the search starts at 1. A missing id records a failure but does not
    // stop the test: the former selection stays, and later clicks would act on that row.
    static void selectUser(TUserFrm* f, const QString& id)
    {
        for (int r = 1; r < f->sg->rowCount(); ++r)
            if (f->sg->cell(TUserFrm::kColEtypeId, r) == id) return f->sg->setCurrentCell(1, r);
        ADD_FAILURE() << "no row for " << id.toStdString();
    }
    // Runs a complete login through the dialog and returns its outcome. It changes the shared
    // state: later checks of CurrentUserId, IsAdmin or HasRight see the user who signed in here. A
    // name missing from the list gives index -1, which leaves no user selected.
    bool login(const QString& name, const QString& password)
    {
        onWindow("TLoginFrm", [name, password](QDialog* d) {
            auto* f = static_cast<TLoginFrm*>(d);
            f->useredit->setCurrentIndex(f->useredit->findText(name));
            f->PassEdit->setText(password);
            f->LoginClick();
        });
        state->LoggedIn = false;
        TLoginFrm dlg;
        return dlg.Execute();
    }
    QString stored(const QString& id, const char* col)
    {
        // A column name cannot be a bound parameter, so it is put into the text, in quotes because
        // "right" is an SQL keyword. The id is bound as usual.
        return db()
            .scalar(QStringLiteral("select \"%1\" from loginuser where etypeid=?").arg(QLatin1String(col)), {id})
            .toString();
    }
    bool storedPasswordIs(const QString& id, const QString& password)
    {
        return plat::password::verify(stored(id, "password"), password.toLower());
    }
    int userRows(const QString& id)
    {
        return db().scalar("select count(*) from loginuser where etypeid=?", {id}).toInt();
    }
    bool windowShown(const QString& name) const
    {
        return std::find(hooks.modalsShown.begin(), hooks.modalsShown.end(), name) != hooks.modalsShown.end();
    }

};

TEST_F(Users, AddedUserLogsInWithTheEmptyPasswordThenWithAChangedOne)
{
    picks("00001", "张三");
    usersWindow([](TUserFrm* f) {
        EXPECT_EQ(f->windowTitle(), "用户权限");
        // The heading and the administrator; the added employee then takes row 2, which also
        // becomes the current row.
        EXPECT_EQ(f->sg->rowCount(), 2);
        f->BtnAddUser->click();
        ASSERT_EQ(f->sg->rowCount(), 3);
        EXPECT_EQ(f->sg->currentRow(), 2);
        EXPECT_EQ(f->sg->rowTexts(2).mid(0, 5), QStringList({"2", "E00001", "张三", "备注张三", "00001"}));
        EXPECT_EQ(f->sg->cell(TUserFrm::kColRight, 2), "");
    });
    // The picker opens from within the users window, so it comes second.
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TUserFrm", "TSelectFrm"}));
    EXPECT_TRUE(hooks.messages.empty());
    // Stored with the hash of the empty password, no rights, not an administrator.
    EXPECT_FALSE(stored("00001", "password").isEmpty());
    EXPECT_TRUE(db().exists("select 1 from loginuser where etypeid='00001' and \"right\"='' and sysid=0"));

    ASSERT_TRUE(login("张三", ""));
    EXPECT_EQ(state->CurrentUserId, "00001");
    EXPECT_FALSE(state->IsAdmin);
    for (int n : {1, 60, 86, 90})
        EXPECT_FALSE(HasRight(n)) << n;

    // The own password: the current one is asked first.
    onWindow("TPasswordFrm", [this](QDialog* d) {
        auto* f = static_cast<TPasswordFrm*>(d);
        EXPECT_EQ(f->windowTitle(), "密码修改");
        ASSERT_NE(f->OldPassEdit, nullptr);
        // A wrong current password leaves the dialog unaccepted and its fields filled, so the same
        // window can be used for the second try. That one passes with an empty text, the password
        // the user was added with.
        f->OldPassEdit->setText("x");
        f->PassEdit->setText("Neu'1");
        f->RePassEdit->setText("Neu'1");
        f->BtnOk->click();
        EXPECT_EQ(hooks.last()->text, "原密码不正确！");
        EXPECT_EQ(hooks.last()->caption, "提示");
        EXPECT_EQ(f->result(), QDialog::Rejected);
        f->OldPassEdit->setText("");
        f->BtnOk->click();
        EXPECT_EQ(hooks.last()->text, "密码修改成功");
        EXPECT_EQ(hooks.last()->caption, "成功");
        EXPECT_EQ(f->result(), QDialog::Accepted);
    });
    ChangeOwnPassword(nullptr);
    // Typed as Neu'1 and kept as neu'1: the case is folded before hashing, so NEU'1 logs in below.
    // The apostrophe shows that quotes reach the database unharmed.
    EXPECT_TRUE(storedPasswordIs("00001", "neu'1"));

    EXPECT_FALSE(login("张三", ""));
    EXPECT_TRUE(login("张三", "NEU'1"));
    EXPECT_EQ(state->CurrentUserId, "00001");
}

TEST_F(Users, AdministratorResetsAPasswordWithoutTheCurrentOne)
{
    addUser("00002", "old");
    usersWindow([this](TUserFrm* f) {
        selectUser(f, "00002");
        onWindow("TPasswordFrm", [](QDialog* d) {
            auto* f = static_cast<TPasswordFrm*>(d);
            // The field for the current password is not created at all when the administrator
            // opens the window for another user, so code using OldPassEdit has to check for null.
            EXPECT_EQ(f->OldPassEdit, nullptr);
            EXPECT_EQ(f->findChild<QLineEdit*>("OldPassEdit"), nullptr);
            EXPECT_EQ(f->EtypeId, "00002");
            f->PassEdit->setText("new");
            f->RePassEdit->setText("new");
            f->BtnOk->click();
        });
        f->BtnPassword->click();
    });
    EXPECT_EQ(hooks.last()->text, "密码修改成功");
    EXPECT_TRUE(storedPasswordIs("00002", "new"));
    EXPECT_TRUE(login("李四", "new"));
}

// Outer spaces are cut from both entries before they are compared and measured: the 14 characters
// of "  abcdefghij  " become 10 and pass. Inner spaces count, so "a b" differs from "ab". The
// limit is ten characters, not bytes, as the Chinese samples of ten and eleven show.
TEST_F(Users, PasswordRules)
{
    addUser("00001", "old");
    struct Case {
        QString typed, repeated;
        QString message;
        QString stored; // empty message: unchanged
    };
    const QString ok = "密码修改成功";
    const Case cases[] = {
        {"abcdefghij", "abcdefghij", ok, "abcdefghij"},
        {"abcdefghijk", "abcdefghijk", "系统要求密码不能大于10位", ""},
        {"一二三四五六七八九十", "一二三四五六七八九十", ok, "一二三四五六七八九十"},
        {"一二三四五六七八九十一", "一二三四五六七八九十一", "系统要求密码不能大于10位", ""},
        {"  abc ", "abc", ok, "abc"},
        {"  abcdefghij  ", "abcdefghij", ok, "abcdefghij"},
        {"abc", "abd", "两次输入的密码不一样", ""},
        {"a b", "ab", "两次输入的密码不一样", ""},
        {"", "  ", ok, ""},
        {"a'b", "a'b", ok, "a'b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A successful case overwrites the password, so each case starts again from "old"; a
        // refused one must leave exactly that.
        db().exec("update loginuser set password=? where etypeid='00001'", {plat::password::hash("old")});
        hooks.messages.clear();
        TPasswordFrm f;
        f.EtypeId = "00001";
        f.PassEdit->setText(c.typed);
        f.RePassEdit->setText(c.repeated);
        f.BtnOk->click();
        ASSERT_EQ(hooks.messages.size(), 1u);
        EXPECT_EQ(hooks.last()->text, c.message);
        const bool success = c.message == ok;
        EXPECT_EQ(hooks.last()->caption, success ? "成功" : "提示");
        EXPECT_EQ(f.result(), success ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(storedPasswordIs("00001", success ? c.stored : QString("old")));
        // Where trimming changed the entry, the untrimmed text must not verify, which proves that
        // the spaces were cut before hashing and not merely ignored by the check.
        if (success && c.typed != c.stored) {
            EXPECT_FALSE(storedPasswordIs("00001", c.typed));
        }
    }
}

TEST_F(Users, RightsSavedFromTheCheckBoxesTakeEffectAtTheNextLogin)
{
    addUser("00001", "", QString());
    usersWindow([this](TUserFrm* f) {
        selectUser(f, "00001");
        onWindow("TLimitFrm", [](QDialog* d) {
            auto* f = static_cast<TLimitFrm*>(d);
            EXPECT_EQ(f->windowTitle(), "设置权限【张三】");
            EXPECT_EQ(f->EtypeId, "00001");
            EXPECT_EQ(f->PageControl->currentIndex(), 0);
            EXPECT_EQ(f->RightsText(), QString(90, '0'));
            f->findChild<QCheckBox*>("ChkAudit")->setChecked(true);
            f->findChild<QCheckBox*>("ChkLookCost")->setChecked(true);
            // ChkAudit is on the third page and ChkLookCost on the second. Saving from the second
            // page must store both, so a save button covers the boxes of the other pages too.
            f->PageControl->setCurrentIndex(1);
            f->BtnSave2->click();
        });
        f->BtnLimit->click();
        // The list is read again: the row carries the new string.
        EXPECT_EQ(f->sg->cell(TUserFrm::kColRight, f->sg->currentRow()).size(), 90);
    });
    const QString rights = stored("00001", "right");
    ASSERT_EQ(rights.size(), 90);
    EXPECT_EQ(rights.count('1'), 2);
    // Right n is stored at index n - 1: right 86 is character 85 and right 90 is character 89.
    EXPECT_EQ(rights[85], '1');
    EXPECT_EQ(rights[89], '1');

    ASSERT_TRUE(login("张三", ""));
    EXPECT_TRUE(HasRight(86));
    EXPECT_TRUE(HasRight(90));
    EXPECT_FALSE(HasRight(85));
    EXPECT_FALSE(HasRight(1));
    // HasRight just answers, while CheckRight also tells the user about the refusal, hence the
    // message checked next.
    EXPECT_FALSE(CheckRight(60));
    EXPECT_EQ(hooks.last()->text, "没有此项功能的权限!");
}

TEST_F(Users, RightsWindowReadsShortStringsAndWritesNinetyCharacters)
{
    addUser("00001", "", "101");
    TLimitFrm f;
    f.EtypeId = "00001";
    f.UserRight = "101";
    // The window is not run modally here, so the test calls FormShow itself to fill the boxes from
    // UserRight. Rights beyond the end of the string count as not granted.
    f.FormShow();
    EXPECT_TRUE(f.Chk(1)->isChecked());
    EXPECT_FALSE(f.Chk(2)->isChecked());
    EXPECT_TRUE(f.Chk(3)->isChecked());
    // Esc closes without saving.
    f.Chk(2)->setChecked(true);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &esc);
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(stored("00001", "right"), "101");

    // Loading again from UserRight drops the tick that Esc abandoned. The save therefore writes
    // 101 and pads it with 87 zeros to 90 characters.
    f.FormShow();
    f.BtnSave3->click();
    EXPECT_EQ(stored("00001", "right"), "101" + QString(87, '0'));
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

// The three sets hold 29, 35 and 26 rights, which together cover 1 to 90 once each. A new right
// has to join the set of the page that shows its box.
TEST_F(Users, SelectAllAndNoneActOnTheirOwnPage)
{
    std::set<int> bill, qry, other;
    for (int n = 1; n <= 29; ++n)
        bill.insert(n);
    for (int n = 30; n <= 59; ++n)
        qry.insert(n);
    for (int n : {84, 85, 88, 89, 90})
        qry.insert(n);
    for (int n = 60; n <= 83; ++n)
        other.insert(n);
    for (int n : {86, 87})
        other.insert(n);

    TLimitFrm f;
    const struct {
        QPushButton* select;
        QPushButton* unselect;
        const std::set<int>& rights;
        int page;
    } pages[] = {{f.BtnSelectBill, f.BtnUnSelectBill, bill, 0},
                 {f.BtnSelectQry, f.BtnUnSelectQry, qry, 1},
                 {f.BtnSelectElse, f.BtnUnSelectElse, other, 2}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        EXPECT_EQ(p.select->text(), "全部选择");
        EXPECT_EQ(p.unselect->text(), "全部不选");
        for (int n : p.rights)
            EXPECT_TRUE(f.PageControl->widget(p.page)->isAncestorOf(f.Chk(n))) << n;
        // Selecting starts from no rights and unselecting from all 90, so a button that reached
        // into another page would show up as a wrong character there.
        f.UserRight.clear();
        f.FormShow();
        p.select->click();
        const QString on = f.RightsText();
        f.UserRight = QString(90, '1');
        f.FormShow();
        p.unselect->click();
        const QString off = f.RightsText();
        for (int n = 1; n <= 90; ++n) {
            const bool mine = p.rights.count(n) > 0;
            EXPECT_EQ(on[n - 1], mine ? '1' : '0') << n;
            EXPECT_EQ(off[n - 1], mine ? '0' : '1') << n;
        }
    }
}

TEST_F(Users, CheckBoxesCarryTheirNamesAndCaptions)
{
    TLimitFrm f;
    EXPECT_EQ(f.windowTitle(), "设置权限");
    const QStringList tabs = {"单据权限", "查询权限", "其他权限"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.PageControl->tabText(i), tabs[i]);
    const struct {
        int right;
        const char* name;
        const char* caption;
    } samples[] = {{1, "ChkBuybill", "进货单"},
                   {19, "ChkExpenseHappenbill", "待摊费用发生单     "},
                   {54, "ChkQrySaleD", "经营日报 "},
                   {76, "ChkSqlDebug", "查询调试器"},
                   {87, "ChkModifySaleprice", "修改售价和金额    "},
                   {90, "ChkLookCost", "查看成本单价金额"}};
    // The trailing spaces in some captions are part of the expected text and must not be trimmed.
    for (const auto& s : samples) {
        EXPECT_EQ(f.Chk(s.right)->objectName(), s.name);
        EXPECT_EQ(f.Chk(s.right)->text(), QString::fromUtf8(s.caption));
    }
    EXPECT_EQ(f.findChildren<QCheckBox*>().size(), 90);
    EXPECT_EQ(f.BtnSave->text(), "保    存&A");
    EXPECT_EQ(f.BtnSave3->text(), "全部保存&S");
}

TEST_F(Users, AdministratorCannotBeDeletedNorHisRightsEdited)
{
    addUser("00001", "");
    usersWindow([this](TUserFrm* f) {
        selectUser(f, "00000");
        f->BtnDelUser->click();
        EXPECT_EQ(hooks.last()->text, "系统管理员不能被删除");
        EXPECT_EQ(hooks.last()->caption, "提示");
        EXPECT_EQ(hooks.last()->icon, plat::ui::Icon::Information);
        f->BtnLimit->click();
        EXPECT_EQ(hooks.last()->text, "管理员的权限不能被修改");
        EXPECT_EQ(f->sg->rowCount(), 3);

        selectUser(f, "00001");
        // Answers are used in order: the first click gets No and keeps the three rows, the second
        // gets Yes and removes the user.
        hooks.expect(plat::ui::Expect::question("确认要删除操作员【张三】吗？", plat::ui::No))
            .expect(plat::ui::Expect::question("确认要删除操作员【张三】吗？", plat::ui::Yes));
        f->BtnDelUser->click();
        EXPECT_EQ(hooks.last()->text, "确认要删除操作员【张三】吗？");
        EXPECT_EQ(hooks.last()->caption, "确认");
        EXPECT_EQ(f->sg->rowCount(), 3);
        f->BtnDelUser->click();
        EXPECT_EQ(f->sg->rowCount(), 2);
    });
    // No answer was registered for the rights window; the refusal has to come before it opens.
    EXPECT_FALSE(windowShown("TLimitFrm"));
    EXPECT_EQ(userRows("00000"), 1);
    EXPECT_EQ(userRows("00001"), 0);
    // Deleting a user removes the loginuser row but leaves the employee undeleted.
    EXPECT_TRUE(db().exists("select 1 from b_employee where typeid='00001' and deleted=0"));
}

TEST_F(Users, AnEmployeeIsAddedOnlyOnce)
{
    usersWindow([this](TUserFrm* f) {
        picks("");
        f->BtnAddUser->click();
        EXPECT_EQ(f->sg->rowCount(), 2);
        // Registering again replaces the empty answer, so the next clicks on the same button pick
        // this employee.
        picks("00001", "张三");
        f->BtnAddUser->click();
        f->BtnAddUser->click();
        EXPECT_EQ(hooks.last()->text, "该操作员已经添加过了");
        EXPECT_EQ(hooks.last()->caption, "提示");
        // Added meanwhile on another workstation: the list is stale, the table is not.
        db().exec("insert into loginuser(etypeid, password, \"right\", sysid) values('00002', '', '', 0)");
        // The expected text equals the one from the duplicate before; without clearing, the old
        // message could satisfy the check.
        hooks.messages.clear();
        picks("00002", "李四");
        f->BtnAddUser->click();
        EXPECT_EQ(hooks.last()->text, "该操作员已经添加过了");
        // Heading, administrator and both employees: the refused attempt still brought in the row
        // added from outside.
        EXPECT_EQ(f->sg->rowCount(), 4);
    });
    EXPECT_EQ(userRows("00001"), 1);
    EXPECT_EQ(userRows("00002"), 1);
    // A refused insert must not leave a transaction open.
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(Users, EmptyUserTableEndsTheProgram)
{
    db().exec("delete from loginuser");
    usersWindow([](TUserFrm*) { ADD_FAILURE() << "the window must not show"; });
    EXPECT_EQ(hooks.last()->text, "系统数据发生损坏，错误号：loginuser");
    EXPECT_EQ(hooks.last()->caption, "数据错误");
    EXPECT_EQ(hooks.last()->icon, plat::ui::Icon::Warning);
    EXPECT_EQ(hooks.ended, 1);
}

TEST_F(Users, MenuCommands)
{
    auto* w = new TMainFrm;
    // state takes over the new main window, so the test does not delete w.
    state.reset(w);
    w->LoggedIn = true;
    w->CurrentUserId = "00000";
    RegisterShellCommands(w);
    onWindow("TUserFrm", [](QDialog*) {});
    onWindow("TPasswordFrm", [](QDialog* d) { EXPECT_NE(static_cast<TPasswordFrm*>(d)->OldPassEdit, nullptr); });

    w->IsAdmin = false;
    EXPECT_FALSE(RunCommand("权限管理"));
    EXPECT_EQ(hooks.last()->text, "只有管理员才能进行此项操作!");
    EXPECT_TRUE(RunCommand("修改密码"));
    w->IsAdmin = true;
    EXPECT_TRUE(RunCommand("权限管理"));
    // The refused command opened no window, so the password window comes first.
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TPasswordFrm", "TUserFrm"}));
}

} // namespace
