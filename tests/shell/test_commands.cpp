// The command table: registration, bill commands and the error boundary.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/errorboundary.h"
#include "shell/commands.h"
#include "shell/mainfrm.h"

#include <sqlite3.h>

namespace {

class Commands : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        state->LoggedIn = true;
        state->IsAdmin = true;
    }
    void TearDown() override
    {
        CommandTable::instance().reset();
        ClearBillWindows();
        ProgramFixture::TearDown();
    }
    int syslogRows() { return db().scalar("select count(*) from syslog").toInt(); }
};

TEST_F(Commands, UnknownNamesFailLoudly)
{
    EXPECT_THROW(CommandTable::instance().registerCommand("销售单 ", [] { }), std::invalid_argument);
    EXPECT_THROW(RegisterBillWindow("99", [](const QString&, TBillFormMode) { }), std::invalid_argument);
    EXPECT_FALSE(RunCommand("没有这个命令"));
}

TEST_F(Commands, BillCommandsTakeTheirRightAndWindowFromTheBillTypeTable)
{
    for (const BillTypeInfo& b : BillTypes()) {
        const MenuCommand* c = CommandTable::instance().find(QString::fromUtf8(b.name));
        ASSERT_TRUE(c) << b.name;
        EXPECT_EQ(c->right, b.right) << b.name;
        EXPECT_EQ(c->billType, QString::fromLatin1(b.code));
    }
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterShellCommands(w);
    std::vector<std::pair<QString, int>> opened;
    RegisterBillWindow("13", [&](const QString& id, TBillFormMode mode) { opened.emplace_back(id, mode); });
    EXPECT_TRUE(RunCommand("付款单"));
    EXPECT_TRUE(RunCommand("进货单")); // no window registered yet: nothing happens
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QString());
    EXPECT_EQ(opened[0].second, bfmNew);
}

TEST_F(Commands, AnErrorInsideACommandIsShownAndRolledBack)
{
    const int before = syslogRows();
    CommandTable::instance().registerCommand("往来对账", [this] {
        plat::Transaction tr(db());
        db().exec("insert into syslog(summary) values('a')");
        db().begin(); // a level left open without a guard is rolled back too
        db().exec("insert into syslog(summary) values('b')");
        db().query("select * from nosuchtable");
        tr.commit();
    });
    EXPECT_TRUE(RunCommand("往来对账"));
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->caption, "错误");
    EXPECT_EQ(hooks.last()->icon, plat::ui::Icon::Critical);
    EXPECT_EQ(hooks.last()->text, "数据库缺少数据表，请做数据恢复。\nno such table: nosuchtable");
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(syslogRows(), before);
    // the program goes on: the next write works
    db().exec("insert into syslog(summary) values('c')");
    EXPECT_EQ(syslogRows(), before + 1);

    CommandTable::instance().registerCommand("往来对账", [] { StrToFloatStrict("12a"); });
    EXPECT_TRUE(RunCommand("往来对账"));
    EXPECT_TRUE(hooks.last()->text.contains("12a"));
}

TEST_F(Commands, ABusyDatabaseEndsTheCommandWithAMessage)
{
    state->SysSysLog = true;
    bool opened = false;
    CommandTable::instance().registerCommand("报损单统计", [&] { opened = true; });
    plat::Database other;
    ASSERT_TRUE(other.open(db().path()));
    other.begin(); // another workstation holds the write lock
    sqlite3_busy_timeout(db().handle(), 20);
    EXPECT_TRUE(RunCommand("报损单统计"));
    EXPECT_FALSE(opened);
    ASSERT_TRUE(hooks.last());
    EXPECT_TRUE(hooks.last()->text.startsWith("数据库正被其他工作站使用，等待超时，请稍后再试。\n"));
    other.rollback();
    EXPECT_TRUE(RunCommand("报损单统计"));
    EXPECT_TRUE(opened);
}

TEST(ErrorMessageText, CommonDatabaseFaultsInChinese)
{
    const struct {
        int code;
        const char* first;
    } cases[] = {
        {SQLITE_BUSY, "数据库正被其他工作站使用，等待超时，请稍后再试。"},
        {SQLITE_BUSY_SNAPSHOT, "数据库正被其他工作站使用，等待超时，请稍后再试。"},
        {SQLITE_FULL, "磁盘空间已满，数据没有保存。"},
        {SQLITE_READONLY_DBMOVED, "数据库文件或其所在的文件夹是只读的，数据没有保存。"},
        {SQLITE_CANTOPEN, "数据库文件或其所在的文件夹是只读的，数据没有保存。"},
        {SQLITE_CONSTRAINT_UNIQUE, "数据库操作失败，数据没有保存。"},
    };
    for (const auto& c : cases) {
        const QString text = ErrorMessageText(plat::DbError("engine text", c.code, "update x"));
        EXPECT_EQ(text, QString::fromUtf8(c.first) + "\nengine text") << c.code;
    }
    EXPECT_EQ(ErrorMessageText(std::runtime_error("plain")), "plain");
}

} // namespace
