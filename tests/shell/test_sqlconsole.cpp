// The SQL console: who may open it, queries, statements that change data,
// errors, and the files it reads and writes.
#include "../support/fixture.h"
#include "shell/commands.h"
#include "shell/mainfrm.h"
#include "shell/sqldebugfrm.h"

#include "platform/stringgrid.h"

#include <QFile>
#include <QPlainTextEdit>
#include <sqlite3.h>

namespace {

using plat::ui::Expect;

class SqlConsole : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        state->LoggedIn = true;
        state->IsAdmin = true;
        state->SysSysLog = true;
        state->CurrentUserName = "管理员";
        db().exec("create table t(id integer primary key, name text)");
        db().exec("insert into t(name) values('甲'),('乙''s'),(null)");
        frm = std::make_unique<TSqlDebugFrm>();
    }
    void TearDown() override
    {
        frm.reset();
        ProgramFixture::TearDown();
    }
    int count(const QString& sql) { return db().scalar(sql).toInt(); }
    int logged(const QString& statement)
    {
        return count("select count(*) from syslog where summary='查询调试器：' || '" +
                     QString(statement).replace("'", "''") + "'");
    }
    std::unique_ptr<TSqlDebugFrm> frm;
};

TEST_F(SqlConsole, OnlyAnAdministratorOpensIt)
{
    state->IsAdmin = false;
    EXPECT_FALSE(ShowSqlConsole(nullptr));
    EXPECT_TRUE(hooks.modalsShown.empty());
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->text, "没有此项功能的权限!");

    state->IsAdmin = true;
    EXPECT_TRUE(ShowSqlConsole(nullptr));
    ASSERT_EQ(hooks.modalsShown.size(), 1u);
    EXPECT_EQ(hooks.modalsShown[0], "TSqlDebugFrm");
}

TEST_F(SqlConsole, TheMenuCommandsOpenTheConsoleAndTheLogViewer)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterShellCommands(w);
    EXPECT_TRUE(RunCommand("查询调试器"));
    EXPECT_TRUE(RunCommand("系统日志"));
    CommandTable::instance().reset();
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TSqlDebugFrm", "TSysLogFrm"}));
}

TEST_F(SqlConsole, AQueryFillsTheGridNumberedAndIsLogged)
{
    const QString sql = "select id, name\n  from t -- all of them\n order by id";
    frm->mem->setPlainText(sql);
    frm->QueryClick();
    EXPECT_TRUE(hooks.messages.empty());
    plat::StringGrid* sg = frm->sg;
    EXPECT_EQ(sg->colCount(), 3);
    EXPECT_EQ(sg->rowCount(), 4);
    EXPECT_EQ(sg->rowTexts(0).mid(1), (QStringList{"id", "name"}));
    EXPECT_EQ(sg->rowTexts(1), (QStringList{"1", "1", "甲"}));
    EXPECT_EQ(sg->rowTexts(2), (QStringList{"2", "2", "乙's"}));
    EXPECT_EQ(sg->rowTexts(3), (QStringList{"3", "3", ""}));
    EXPECT_EQ(logged(sql), 1);

    // a query with no rows leaves only the titles
    frm->mem->setPlainText("select name from t where id > 10");
    frm->QueryClick();
    EXPECT_EQ(sg->cell(1, 0), "name");
    EXPECT_EQ(sg->cell(1, 1), "");
}

TEST_F(SqlConsole, AStatementThatChangesDataIsAskedAbout)
{
    const QString sql = "update t set name='丙' where id=1";
    frm->mem->setPlainText(sql);
    hooks.expect(Expect::question("确认要执行吗", plat::ui::No));
    frm->ExecClick();
    EXPECT_EQ(count("select count(*) from t where name='丙'"), 0);
    EXPECT_EQ(logged(sql), 0);
    EXPECT_FALSE(hooks.shown("执行成功！"));

    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    hooks.expect(Expect::notice("执行成功！"));
    frm->ExecClick();
    EXPECT_EQ(count("select count(*) from t where name='丙'"), 1);
    EXPECT_EQ(logged(sql), 1);

    // a query run with F6 changes nothing and is not asked about
    frm->mem->setPlainText("select * from t");
    hooks.expect(Expect::notice("执行成功！"));
    frm->ExecClick();
    // a change that returns rows is asked about under F5 too
    frm->mem->setPlainText("delete from t where id=2 returning id");
    hooks.expect(Expect::question("确认要执行吗", plat::ui::No));
    frm->QueryClick();
    EXPECT_EQ(count("select count(*) from t"), 3);
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join("; ").toStdString();
}

TEST_F(SqlConsole, RefusedTextsRunNothing)
{
    const struct {
        const char* sql;
        bool query;
        const char* message;
    } cases[] = {
        {"delete from t", true, "不返回数据"},
        {"delete from t; select 1", false, "一次只能执行一条语句"},
        {"select 1; delete from t", true, "一次只能执行一条语句"},
        {"begin", false, "不能执行事务语句"},
        {"  /* x */ savepoint a", false, "不能执行事务语句"},
        {"commit", false, "不能执行事务语句"},
    };
    for (const auto& c : cases) {
        hooks.messages.clear();
        frm->mem->setPlainText(c.sql);
        c.query ? frm->QueryClick() : frm->ExecClick();
        ASSERT_TRUE(hooks.last()) << c.sql;
        EXPECT_TRUE(hooks.last()->text.contains(QString::fromUtf8(c.message))) << c.sql;
        EXPECT_EQ(count("select count(*) from t"), 3) << c.sql;
        EXPECT_EQ(logged(c.sql), 0) << c.sql;
        EXPECT_EQ(sqlite3_get_autocommit(db().handle()), 1) << c.sql;
    }
    // blanks and a trailing semicolon or comment are one statement
    frm->mem->setPlainText("\n select count(*) as n from t ;  -- done\n");
    frm->QueryClick();
    EXPECT_EQ(frm->sg->cell(1, 1), "3");
    // an empty text does nothing
    hooks.messages.clear();
    frm->mem->setPlainText("  -- nothing\n");
    frm->ExecClick();
    EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(SqlConsole, AFailingStatementShowsItsError)
{
    frm->mem->setPlainText("select * from nosuchtable");
    frm->QueryClick();
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->caption, "错误");
    EXPECT_TRUE(hooks.last()->text.contains("no such table: nosuchtable"));

    // fails when it runs, after the question
    frm->mem->setPlainText("insert into t(id, name) values(1, 'x')");
    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    frm->ExecClick();
    EXPECT_EQ(hooks.last()->caption, "错误");
    EXPECT_TRUE(hooks.last()->text.contains("UNIQUE"));
    EXPECT_FALSE(hooks.shown("执行成功！"));
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count("select count(*) from t"), 3);
}

TEST_F(SqlConsole, FilesAndExport)
{
    const QString file = path("q.sql");
    frm->mem->setPlainText("select name\nfrom t");
    hooks.expect(Expect::file("", path("q")));
    frm->SaveClick();
    ASSERT_TRUE(QFile::exists(file));
    frm->mem->clear();
    hooks.expect(Expect::file("", file));
    frm->OpenClick();
    EXPECT_EQ(frm->mem->toPlainText(), "select name\nfrom t");

    frm->QueryClick();
    hooks.expect(Expect::file("", path("out")));
    frm->ExportClick();
    QFile x(path("out.xls"));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(x.readAll());
    EXPECT_TRUE(text.contains("<Data ss:Type=\"String\">乙&#39;s</Data>") ||
                text.contains("<Data ss:Type=\"String\">乙's</Data>"));
    EXPECT_TRUE(text.contains("<Data ss:Type=\"String\">name</Data>"));
}

} // namespace
