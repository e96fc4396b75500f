// The SQL console: who may open it, queries, statements that change data,
// errors, and the files it reads and writes.
#include "../support/fixture.h"
#include "../support/fulldisk.h"
#include "../support/python.h"
#include "shell/commands.h"
#include "shell/mainfrm.h"
#include "shell/sqldebugfrm.h"

#include "common/syslog.h"

#include "platform/env.h"
#include "platform/filewriter.h"
#include "platform/stringgrid.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Types the statement into the shown console and presses the key.
    void press(const QString& sql, Qt::Key key)
    {
        frm->mem->clear();
        frm->mem->setFocus();
        QTest::keyClicks(frm->mem, sql);
        ASSERT_EQ(frm->mem->toPlainText(), sql);
        QTest::keyClick(frm->mem, key);
    }
    // Whether the program's own next log line reaches the system log.
    bool programLogs(const QString& line)
    {
        WriteSysLog(line);
        return count("select count(*) from syslog where summary='" + QString(line).replace("'", "''") + "'") == 1;
    }
    QByteArray fileHash()
    {
        QFile f(db().path());
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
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

// The console's own connection has the books' exact sum.
TEST_F(SqlConsole, ItsConnectionSumsAsTheBooksDo)
{
    frm->mem->setPlainText("select decsum(v) = 0.6, sum(v) = 0.6 from (select 0.1 as v union all select 0.2 "
                           "union all select 0.3)");
    frm->QueryClick();
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(frm->sg->rowTexts(1).mid(1), (QStringList{"1", "0"}));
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
    // EXPLAIN only shows a statement's program: nothing is asked
    for (const char* explain : {"explain delete from t", "EXPLAIN QUERY PLAN update t set name='丁'"}) {
        frm->mem->setPlainText(explain);
        frm->QueryClick();
        EXPECT_EQ(count("select count(*) from t"), 3) << explain;
        EXPECT_EQ(count("select count(*) from t where name='丁'"), 0) << explain;
    }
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

// A typing error reads in the database's own words, with no advice about
// the books; under F5 and F6 alike.
TEST_F(SqlConsole, AFailingStatementShowsItsError)
{
    frm->resize(1280, 800);
    frm->show();
    const struct {
        const char* sql;
        const char* text;
    } typos[] = {
        {"select * from nosuchtable", "no such table: nosuchtable"},
        {"delete from nosuchtable where id=1", "no such table: nosuchtable"},
        {"select nosuchcolumn from t", "no such column: nosuchcolumn"},
        {"selec * from t", "near \"selec\": syntax error"},
    };
    for (const auto& c : typos)
        for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F6}) {
            hooks.messages.clear();
            press(c.sql, key);
            ASSERT_TRUE(hooks.last()) << c.sql;
            EXPECT_EQ(hooks.last()->caption, "错误") << c.sql;
            EXPECT_EQ(hooks.last()->text, QString::fromUtf8(c.text)) << c.sql;
            EXPECT_EQ(hooks.messages.size(), 1u) << c.sql;
        }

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

// After every console statement on a pragma, attach, vacuum and the like,
// this program and another connection can still read and write.
TEST_F(SqlConsole, PragmasAreAskedAboutOrRefusedAndTheBookStaysWritable)
{
    const int unasked = 100; // runs without a question
    const struct {
        const char* sql;
        bool query;
        int answer; // -1: refused without a question
    } cases[] = {
        {"pragma query_only=1", true, -1},
        {"pragma query_only=1", false, -1},
        {"pragma locking_mode=exclusive", true, -1},
        {"pragma locking_mode = EXCLUSIVE", false, -1},
        {"pragma synchronous=off", false, -1},
        {"PRAGMA main.journal_mode = wal", false, -1},
        {"pragma /* x */ \"writable_schema\"=1", false, -1},
        {"pragma foreign_keys=on", false, -1},
        {"pragma temp_store(2)", false, -1},
        {"pragma max_page_count=1", false, -1},
        {"pragma main.max_page_count(2)", true, -1},
        {"explain pragma query_only=1", true, -1},
        {"pragma cache_size = -64", false, -1},
        {"pragma no_such_pragma=1", false, -1},
        {"pragma user_version=7", false, plat::ui::No},
        {"pragma user_version=7", false, plat::ui::Yes},
        {"pragma query_only", true, unasked},
        {"pragma journal_mode", true, unasked},
        {"pragma table_info(t)", true, unasked},
        {"pragma quick_check", true, unasked},
        {"pragma optimize", false, plat::ui::No},
        {"pragma incremental_vacuum", false, plat::ui::No},
        {"pragma wal_checkpoint", true, plat::ui::No},
        {"vacuum", false, plat::ui::Yes},
        {"reindex", false, plat::ui::Yes},
        {"analyze", false, plat::ui::Yes},
        {"attach database ':memory:' as x", false, -1},
        {"attach database ':memory:' as x", true, -1},
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 2000);
    int rows = 3;
    for (const auto& c : cases) {
        hooks.messages.clear();
        hooks.unexpected.clear();
        if (c.answer >= 0 && c.answer != unasked) hooks.expect(Expect::question("确认要执行吗", c.answer));
        frm->mem->setPlainText(c.sql);
        c.query ? frm->QueryClick() : frm->ExecClick();
        EXPECT_TRUE(hooks.unexpected.isEmpty()) << c.sql << ": " << hooks.unexpected.join("; ").toStdString();
        if (c.answer < 0) {
            ASSERT_TRUE(hooks.last()) << c.sql;
            // Refused, or (a pragma the engine does not know) said to do nothing.
            EXPECT_TRUE(hooks.last()->text.contains("不能执行") || hooks.last()->text.contains("没有执行"))
                << c.sql;
            EXPECT_FALSE(hooks.shown("执行成功！")) << c.sql;
        }
        EXPECT_EQ(logged(c.sql), c.answer == plat::ui::Yes || c.answer == unasked ? 1 : 0) << c.sql;
        EXPECT_EQ(db().scalar("pragma query_only").toInt(), 0) << c.sql;
        EXPECT_EQ(db().scalar("pragma locking_mode").toString(), "normal") << c.sql;
        EXPECT_EQ(db().scalar("pragma synchronous").toInt(), 2) << c.sql;
        EXPECT_EQ(count("select count(*) from pragma_database_list where name='x'"), 0) << c.sql;
        // the program writes, then the other connection reads and writes
        db().exec("insert into t(name) values('p')");
        EXPECT_EQ(sqlite3_exec(other, "insert into t(name) values('o')", nullptr, nullptr, nullptr), SQLITE_OK)
            << c.sql << ": " << sqlite3_errmsg(other);
        rows += 2;
        EXPECT_EQ(count("select count(*) from t"), rows) << c.sql;
    }
    EXPECT_EQ(db().scalar("pragma user_version").toInt(), 7);
    sqlite3_close(other);
}

// Temporary tables, views, triggers and indexes would hide or watch the
// program's own tables for the rest of the session; an attached file would
// stay open and writable. The console makes none of them.
TEST_F(SqlConsole, TemporaryObjectsAndAttachAreRefused)
{
    const QString other = path("other.db");
    const QString cases[] = {
        "create temp table billindex as select * from main.billindex where 0",
        "CREATE TEMPORARY TABLE t(id, name)",
        "create table temp.t(id integer)",
        "create temp view t as select 1 as id",
        "create temp trigger tr after update on main.billindex begin delete from inout; end",
        "create temp trigger tr after insert on main.t begin delete from t; end",
        "/* quiet */ create temp table x(a)",
        "attach database '" + other + "' as x",
        "ATTACH ':memory:' AS aux",
        // a trigger named into temp is reported by its table's database
        "create trigger temp.wipe after insert on main.syslog begin delete from syslog; end",
        "create trigger \"TEMP\".t3 after insert on main.syslog begin delete from syslog; end",
        "create trigger if not exists temp.t4 after insert on main.syslog begin delete from syslog; end",
        "create view temp.v2 as select * from main.syslog",
        "create table \"temp\".t5 as select * from main.syslog",
        "create view if not exists TEMP.v3 as select 1",
    };
    frm->resize(1280, 800);
    frm->show();
    for (const QString& sql : cases) {
        for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F6}) {
            hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes)); // taken only when it is not refused
            hooks.messages.clear();
            hooks.unexpected.clear();
            frm->mem->clear();
            frm->mem->setFocus();
            QTest::keyClicks(frm->mem, sql);
            ASSERT_EQ(frm->mem->toPlainText(), sql);
            QTest::keyClick(frm->mem, key);
            EXPECT_TRUE(hooks.unexpected.isEmpty()) << sql.toStdString();
            ASSERT_TRUE(hooks.last()) << sql.toStdString();
            EXPECT_EQ(hooks.last()->text, "这条语句会改变数据库连接的工作方式，查询调试器不能执行。") << sql.toStdString();
            EXPECT_EQ(logged(sql), 0) << sql.toStdString();
            EXPECT_TRUE(programLogs(QString("after F%1 ").arg(key - Qt::Key_F1 + 1) + sql)) << sql.toStdString();
            hooks.script.clear();
        }
    }
    EXPECT_EQ(count("select count(*) from temp.sqlite_master"), 0);
    EXPECT_EQ(count("select count(*) from pragma_database_list where name not in ('main', 'temp')"), 0);
    EXPECT_FALSE(QFile::exists(other));
    // the program's writes reach its own tables
    db().exec("insert into t(name) values('丁')");
    EXPECT_EQ(count("select count(*) from main.t"), 4);
    // a lasting object of the database itself is still asked about
    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    hooks.expect(Expect::notice("执行成功！"));
    frm->mem->setPlainText("create view v as select name from t");
    frm->ExecClick();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(count("select count(*) from v"), 4);
}

// Presses 取消 in the progress window once `ready` holds for its row count.
class CancelWhen : public QObject {
public:
    CancelWhen(TSqlDebugFrm* frm, std::function<bool(qint64 rows)> ready) : frm_(frm), ready_(std::move(ready))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(0);
    }
    bool pressed = false;

private:
    void poll()
    {
        auto* w = frm_->findChild<QDialog*>("SqlRunning");
        if (pressed || !w || !w->isVisible()) return;
        const QString text = w->findChild<QLabel*>("lblRows")->text();
        static const QRegularExpression number("\\d+");
        const auto m = number.match(text);
        if (!ready_(m.hasMatch() ? m.captured().toLongLong() : 0)) return;
        pressed = true;
        QTest::mouseClick(w->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    }
    TSqlDebugFrm* frm_;
    std::function<bool(qint64)> ready_;
    QTimer timer_;
};

const QString kEndless = "with recursive c(x) as (select 1 union all select x+1 from c) ";

// An endless query runs until 取消; the grid keeps only the first rows, so
// memory stays bounded however long it ran.
TEST_F(SqlConsole, AnEndlessQueryStopsOnCancelWithBoundedRows)
{
    frm->ProgressAfterMs = 0;
    frm->resize(1280, 800);
    frm->show();
    const QString sql = kEndless + "select x from c";
    CancelWhen cancel(frm.get(), [](qint64 rows) { return rows > 2 * TSqlDebugFrm::kMaxRows; });
    hooks.expect(Expect::notice("执行已取消。"));
    frm->mem->setPlainText(sql);
    QTest::keyClick(frm->mem, Qt::Key_F5);
    EXPECT_TRUE(cancel.pressed);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(frm->sg->rowCount(), TSqlDebugFrm::kMaxRows + 1);
    EXPECT_EQ(frm->sg->cell(1, TSqlDebugFrm::kMaxRows), QString::number(TSqlDebugFrm::kMaxRows));
    EXPECT_FALSE(frm->findChild<QDialog*>("SqlRunning"));
    EXPECT_EQ(logged(sql), 1);

    // one that returns no row until its end: stopped all the same
    CancelWhen again(frm.get(), [](qint64) { return true; });
    hooks.expect(Expect::notice("执行已取消。"));
    frm->mem->setPlainText(kEndless + "select count(*) as n from c");
    QTest::keyClick(frm->mem, Qt::Key_F5);
    EXPECT_TRUE(again.pressed);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(frm->sg->cell(1, 1), "");
    EXPECT_EQ(count("select count(*) from t"), 3);
}

// A changing statement stopped by 取消 changes nothing.
TEST_F(SqlConsole, ACancelledChangeLeavesTheData)
{
    frm->ProgressAfterMs = 0;
    frm->show();
    CancelWhen cancel(frm.get(), [](qint64) { return true; });
    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    hooks.expect(Expect::notice("执行已取消。"));
    frm->mem->setPlainText("update t set name='丙' where id < (" + kEndless + "select max(x) from c)");
    QTest::keyClick(frm->mem, Qt::Key_F6);
    EXPECT_TRUE(cancel.pressed);
    EXPECT_TRUE(hooks.verify());
    EXPECT_FALSE(hooks.shown("执行成功！"));
    EXPECT_EQ(count("select count(*) from t where name='丙'"), 0);
    EXPECT_FALSE(db().inTransaction());
    // the connection runs on unhindered
    db().exec("insert into t(name) values('丁')");
    EXPECT_EQ(count("select count(*) from t"), 4);
}

// A result longer than the grid keeps: the first rows and how many there were.
TEST_F(SqlConsole, ALongResultShowsItsFirstRowsAndItsSize)
{
    const int n = TSqlDebugFrm::kMaxRows + 5;
    hooks.expect(Expect::notice(QString("结果共%1行，只显示前%2行。").arg(n).arg(TSqlDebugFrm::kMaxRows)));
    frm->mem->setPlainText(kEndless + QString("select x from c limit %1").arg(n));
    frm->QueryClick();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(frm->sg->rowCount(), TSqlDebugFrm::kMaxRows + 1);
    EXPECT_EQ(frm->sg->cell(1, 1), "1");
}

TEST_F(SqlConsole, SaveAndExportRefuseTheDatabases)
{
    QFile live(db().path());
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    const QByteArray before = live.readAll();
    live.close();
    ASSERT_TRUE(QFile::link(db().path(), path("alias.xls")));
    frm->mem->setPlainText("select 1");
    for (const QString& target : {db().path(), path("alias.xls"), db().path() + "-journal"}) {
        hooks.messages.clear();
        hooks.expect(Expect::file("", target));
        frm->SaveClick();
        ASSERT_TRUE(hooks.last()) << target.toStdString();
        EXPECT_TRUE(hooks.last()->text.contains("不能覆盖正在使用的数据库文件")) << target.toStdString();
        hooks.messages.clear();
        hooks.expect(Expect::file("", target));
        frm->ExportClick();
        ASSERT_TRUE(hooks.last()) << target.toStdString();
        EXPECT_TRUE(hooks.last()->text.contains("不能覆盖正在使用的数据库文件")) << target.toStdString();
    }
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    EXPECT_EQ(live.readAll(), before);
    EXPECT_FALSE(QFile::exists(db().path() + "-journal"));
    EXPECT_EQ(count("select count(*) from t"), 3);
}

// fts3_tokenizer() would hand the engine a pointer of the typist's choosing,
// and the next fts3 table would call through it. Refused; the table made
// afterwards uses the real tokenizer.
TEST_F(SqlConsole, FunctionsThatChangeTheConnectionAreRefused)
{
    frm->resize(1280, 800);
    frm->show();
    for (const QString sql : {"select fts3_tokenizer('simple', x'4141414141414141')",
                              "select fts3_tokenizer('simple')", "select load_extension('libm.so.6')",
                              "select count(*) from t where fts3_tokenizer('porter') is not null"}) {
        hooks.messages.clear();
        hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes)); // used only when not refused
        press(sql, Qt::Key_F5);
        hooks.script.clear();
        ASSERT_TRUE(hooks.last()) << sql.toStdString();
        EXPECT_EQ(hooks.last()->text, "这条语句会改变数据库连接的工作方式，查询调试器不能执行。") << sql.toStdString();
    }
    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    hooks.expect(Expect::notice("执行成功！"));
    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    hooks.expect(Expect::notice("执行成功！"));
    press("create virtual table f using fts3(a, tokenize=simple)", Qt::Key_F6);
    press("insert into f values('a b c')", Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(count("select count(*) from f"), 1);
    EXPECT_TRUE(programLogs("after fts3"));
}

// The table form of a pragma is the pragma: pragma_optimize writes
// statistics into the file, so F5 asks first, and No leaves the file as it was.
TEST_F(SqlConsole, APragmasTableFormIsAskedAboutLikeThePragma)
{
    db().exec("create index t_name on t(name)");
    frm->resize(1280, 800);
    frm->show();
    // a query through the index, so the connection's optimize has work
    press("select id from t where name > 'a'", Qt::Key_F5);
    const QByteArray before = fileHash();
    for (const QString sql : {"select * from pragma_optimize", "select 1 from pragma_optimize(-1)",
                              "select * from main.pragma_optimize(0xfffe)"}) {
        hooks.messages.clear();
        hooks.unexpected.clear();
        hooks.expect(Expect::question("确认要执行吗", plat::ui::No));
        press(sql, Qt::Key_F5);
        EXPECT_TRUE(hooks.verify()) << sql.toStdString();
        EXPECT_EQ(fileHash(), before) << sql.toStdString();
        EXPECT_EQ(count("select count(*) from sqlite_master where name = 'sqlite_stat1'"), 0) << sql.toStdString();
    }
    EXPECT_TRUE(programLogs("after pragma_optimize"));
}

// A pragma that only reads, or its table form, runs at once under F5 or F6:
// the question is kept for what changes the file.
TEST_F(SqlConsole, PragmasThatOnlyReadRunWithoutTheQuestion)
{
    frm->resize(1280, 800);
    frm->show();
    const struct {
        const char* sql;
        const char* first; // the first cell of the first row under F5
    } reads[] = {
        {"pragma quick_check", "ok"},
        {"pragma integrity_check", "ok"},
        {"pragma journal_mode", "delete"},
        {"pragma foreign_keys", "0"},
        {"pragma table_info(t)", "0"},
        {"select name from pragma_table_info('t') order by cid", "id"},
        {"select * from pragma_journal_mode", "delete"},
        {"select count(*) from pragma_index_list('t')", "0"},
    };
    for (const auto& c : reads) {
        hooks.messages.clear();
        hooks.unexpected.clear();
        press(c.sql, Qt::Key_F5);
        EXPECT_TRUE(hooks.unexpected.isEmpty()) << c.sql << ": " << hooks.unexpected.join("; ").toStdString();
        EXPECT_TRUE(hooks.messages.empty()) << c.sql;
        EXPECT_EQ(frm->sg->cell(1, 1), QString::fromUtf8(c.first)) << c.sql;
        hooks.expect(Expect::notice("执行成功！"));
        press(c.sql, Qt::Key_F6);
        EXPECT_TRUE(hooks.verify()) << c.sql;
        EXPECT_TRUE(hooks.unexpected.isEmpty()) << c.sql << ": " << hooks.unexpected.join("; ").toStdString();
        EXPECT_EQ(logged(c.sql), 2) << c.sql;
    }
}

// VACUUM INTO writes a copy of the whole books: the question names the copy
// and its file however the name is written; No writes nothing.
TEST_F(SqlConsole, VacuumIntoNamesTheCopyAndItsFile)
{
    frm->resize(1280, 800);
    frm->show();
    const QString copy = path("books copy.db");
    const QString sql = "vacuum into '" + path("books ") + "' || 'copy.db'";
    const QString question = "这条语句将把整个数据库复制一份到文件：\n" + copy + "\n确认要执行吗？";
    hooks.expect(Expect::question(question, plat::ui::No));
    press(sql, Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(logged(sql), 0);

    hooks.expect(Expect::question(question, plat::ui::Yes));
    hooks.expect(Expect::notice("执行成功！"));
    press(sql, Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(plat::checkDatabaseFile(copy, {"t", "syslog"}), "");
    EXPECT_EQ(logged(sql), 1);

    // a URI is asked about by the file it names
    const QString uriCopy = path("books uri.db");
    hooks.expect(
        Expect::question("这条语句将把整个数据库复制一份到文件：\n" + uriCopy + "\n确认要执行吗？", plat::ui::Yes));
    hooks.expect(Expect::notice("执行成功！"));
    press("vacuum into 'file:" + path("books%20uri.db") + "?mode=rwc&cache=private#copy'", Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(plat::checkDatabaseFile(uriCopy, {"t", "syslog"}), "");
    EXPECT_TRUE(programLogs("after vacuum into"));
}

// The working file and the template store, and their journal, WAL and
// shared-memory files, are refused as the copy's file however the name is
// written: a URI with or without parameters, an authority, %-escapes, a
// link followed by "..". Nothing is asked or written, and the program's
// connection keeps its rollback journal.
TEST_F(SqlConsole, VacuumIntoRefusesTheDatabasesAndTheirCompanionsUnderAnyName)
{
    const QString live = db().path();
    const QString store = plat::env::templateStoreFile();
    const QString folder = QFileInfo(live).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    ASSERT_TRUE(QFile::link(folder + "/sub", path("lnk")));
    QString escaped = live;
    escaped.replace("kvrdb", "kv%72d%62");
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir()));
    const QString targets[] = {
        "file:" + live + "-wal",
        "file:" + live + "-journal",
        "file:" + live + "-shm?mode=rwc",
        "file:" + live + "-wal?vfs=unix-none&cache=shared",
        "file://localhost" + live + "-wal",
        "file://" + live + "-journal#x",
        "file:" + escaped + "%2Dwal",
        "file:" + live,
        "file:" + store + "-wal",
        "file:" + store + "-journal?mode=rw",
        "file:lnk/../" + QFileInfo(live).fileName() + "-wal",
        path("lnk/../") + QFileInfo(live).fileName() + "-journal",
        "file:" + path("lnk/../rpt.mdb-shm"),
    };
    frm->resize(1280, 800);
    frm->show();
    for (const QString& target : targets) {
        hooks.messages.clear();
        hooks.unexpected.clear();
        hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes)); // taken only when it is not refused
        press("vacuum into '" + target + "'", Qt::Key_F6);
        hooks.script.clear();
        EXPECT_TRUE(hooks.unexpected.isEmpty()) << target.toStdString();
        ASSERT_TRUE(hooks.last()) << target.toStdString();
        EXPECT_TRUE(hooks.last()->text.startsWith("不能覆盖正在使用的数据库文件："))
            << hooks.last()->text.toStdString();
        EXPECT_FALSE(hooks.shown("执行成功！")) << target.toStdString();
        for (const QString& base : {live, store})
            for (const char* side : {"-wal", "-shm", "-journal"})
                EXPECT_FALSE(QFile::exists(base + side)) << target.toStdString() << " made " << side;
    }
    QDir::setCurrent(cwd);
    EXPECT_EQ(db().scalar("pragma journal_mode").toString(), "delete");
    db().exec("insert into t(name) values('丁')");
    EXPECT_EQ(count("select count(*) from t"), 4);
    EXPECT_EQ(plat::checkDatabaseFile(live, {"t", "syslog"}), "");
}

// VACUUM of the temporary database compiles to nothing, INTO or not: it is
// said to do nothing and is not run, whatever file it names. The prefix
// "file:" makes a URI in lower case only, as the engine reads it: "FILE:x"
// is asked about as the file the engine then writes, "FILE:x" in the folder.
TEST_F(SqlConsole, VacuumOfAnySchemaAndThePrefixInAnyCase)
{
    const QString live = db().path();
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir()));
    frm->resize(1280, 800);
    frm->show();
    for (const QString& sql : {"vacuum temp into 'file:" + live + "-journal'", "vacuum TEMP into '" + live + "-wal'",
                               QString("vacuum \"temp\" into 'x.db'"), QString("vacuum temp")}) {
        hooks.expect(Expect::notice("这条语句不做任何事：不改变数据库，也不写任何文件，没有执行。"));
        press(sql, Qt::Key_F6);
        EXPECT_TRUE(hooks.verify()) << sql.toStdString();
        EXPECT_FALSE(hooks.shown("执行成功！")) << sql.toStdString();
        EXPECT_EQ(logged(sql), 0) << sql.toStdString();
    }
    for (const char* side : {"-wal", "-journal"})
        EXPECT_FALSE(QFile::exists(live + side)) << side;
    EXPECT_FALSE(QFile::exists(path("x.db")));

    // That name lies in a folder "FILE:…" that is not there: said before
    // anything is asked.
    hooks.expect(Expect::notice(path("FILE:" + live + "-journal") + "”。"));
    press("vacuum into 'FILE:" + live + "-journal'", Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
    hooks.expect(Expect::question("复制一份到文件：\n" + path("FILE:copy.db") + "\n", plat::ui::Yes));
    hooks.expect(Expect::notice("执行成功！"));
    press("vacuum main into 'FILE:copy.db'", Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
    QDir::setCurrent(cwd);
    EXPECT_EQ(plat::checkDatabaseFile(path("FILE:copy.db"), {"t", "syslog"}), "");
    EXPECT_FALSE(QFile::exists(path("copy.db")));
    EXPECT_FALSE(QFile::exists(live + "-journal"));
}

// Another workstation holds the database: the wait shows the progress window,
// whose 取消 ends it; a wait nobody ends times out with the usual message.
TEST_F(SqlConsole, WaitingForAnotherWorkstationShowsProgressAndCancels)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive; insert into t(name) values('o')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    frm->ProgressAfterMs = 0;
    frm->resize(1280, 800);
    frm->show();
    {
        CancelWhen cancel(frm.get(), [](qint64) { return true; });
        hooks.expect(Expect::notice("执行已取消。"));
        press("select count(*) from t", Qt::Key_F5);
        EXPECT_TRUE(cancel.pressed);
        EXPECT_TRUE(hooks.verify());
    }
    {
        CancelWhen cancel(frm.get(), [](qint64) { return true; });
        hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
        hooks.expect(Expect::notice("执行已取消。"));
        press("update t set name = 'c'", Qt::Key_F6);
        EXPECT_TRUE(cancel.pressed);
        EXPECT_TRUE(hooks.verify());
    }
    frm->BusyTimeoutMs = 200;
    hooks.messages.clear();
    press("select count(*) from t", Qt::Key_F5);
    ASSERT_TRUE(hooks.last());
    EXPECT_TRUE(hooks.last()->text.startsWith("数据库正被其他工作站使用，等待超时，请稍后再试。"));
    ASSERT_EQ(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    press("select count(*) from t", Qt::Key_F5);
    EXPECT_EQ(frm->sg->cell(1, 1), "4");
    EXPECT_EQ(count("select count(*) from t where name = 'c'"), 0);
}

// The address space of the process limited to what it has plus 1 GB while
// it lives.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(qint64 extra)
    {
        QFile statm("/proc/self/statm");
        ok_ = statm.open(QIODevice::ReadOnly) && getrlimit(RLIMIT_AS, &saved_) == 0;
        if (!ok_) return;
        const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
        rlimit r = saved_;
        r.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + extra);
        ok_ = setrlimit(RLIMIT_AS, &r) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (ok_) setrlimit(RLIMIT_AS, &saved_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

// Results bounded in bytes: wide rows stop at the limit with a message that
// says it, one huge value is refused as it is built, and a long value is
// shown cut while copy and export take it whole. All within 1 GB more.
TEST_F(SqlConsole, HugeResultsEndWithAMessageWithinBoundedMemory)
{
    frm->resize(1280, 800);
    frm->show();
    AddressSpaceLimit limit(qint64(1) << 30);
    ASSERT_TRUE(limit.ok());
    const struct {
        int width;
        const char* message;
    } wide[] = {{2000, "结果超过256MB，只显示前"}, {20000, "结果超过256MB，只显示前"}};
    for (const auto& c : wide) {
        hooks.messages.clear();
        press(kEndless + QString("select x, printf('%.*c', %1, 'y') as y from c limit 100000").arg(c.width),
              Qt::Key_F5);
        ASSERT_TRUE(hooks.last()) << c.width;
        EXPECT_TRUE(hooks.last()->text.startsWith(QString::fromUtf8(c.message))) << hooks.last()->text.toStdString();
        const int rows = frm->sg->rowCount() - 1;
        EXPECT_TRUE(hooks.last()->text.contains(QString("前%1行").arg(rows))) << hooks.last()->text.toStdString();
        EXPECT_LT(qint64(rows) * c.width * 2, TSqlDebugFrm::kMaxResultBytes);
        EXPECT_EQ(frm->CellText(2, rows).size(), c.width);
    }
    for (const QString sql : {"select length(zeroblob(2000000000))", "select replace(printf('%.*c', 40000000, 'y'), 'y', 'yy')",
                              "select count(*) from t where replace(printf('%.*c', 40000000, 'y'), 'y', 'yy') <> ''"}) {
        hooks.messages.clear();
        press(sql, Qt::Key_F5);
        ASSERT_TRUE(hooks.last()) << sql.toStdString();
        EXPECT_EQ(hooks.last()->text, "语句中的一个值超过了64MB，查询调试器不能执行。") << sql.toStdString();
    }
    // printf() past the limit gives NULL, at once
    hooks.messages.clear();
    press("select printf('%.*c', 100000000, 'y') as v", Qt::Key_F5);
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(frm->sg->cell(1, 0), "v");
    EXPECT_EQ(frm->CellText(1, 1), "");

    // ten million characters: the grid shows the start, copy and export the whole
    hooks.messages.clear();
    press("select 'a' || printf('%.*c', 9999999, 'y') as v", Qt::Key_F5);
    EXPECT_TRUE(hooks.messages.empty());
    const QString shown = frm->sg->cell(1, 1);
    EXPECT_LE(shown.size(), TSqlDebugFrm::kShownChars + 1);
    EXPECT_TRUE(shown.startsWith("ayyy"));
    frm->sg->viewport()->repaint();
    frm->sg->setFocus();
    frm->sg->setCurrentCell(1, 1);
    QTest::keyClick(frm->sg, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 10000000);
    QGuiApplication::clipboard()->clear();
    hooks.expect(Expect::file("", path("long.xls")));
    frm->ExportClick();
    EXPECT_GT(QFileInfo(path("long.xls")).size(), 10000000);
    EXPECT_TRUE(programLogs("after huge results"));
}

} // namespace

// VACUUM INTO runs only for a new file on disk. A copy kept in memory,
// under an empty name, only read or immutable is said to copy nothing; a
// name that is there is refused as there, whatever it is; a folder that is
// not there is named. Nothing is asked, run, logged or left.
TEST_F(SqlConsole, VacuumIntoOnlyANewFileOnDisk)
{
    const QString in = path("targets");
    ASSERT_TRUE(QDir().mkpath(in + "/folder.db"));
    for (const auto& [name, bytes] : {std::pair{"notadb.db", QByteArray("not a database")}, {"empty.db", QByteArray()}}) {
        QFile f(in + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(in + "/fifo.db").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(in + "/nowhere.db", in + "/dangling.db"));
    const QMap<QString, QByteArray> before = snapshot(in);
    const QString m = in + "/m.db";
    const QString notOnDisk = "不是磁盘上的文件（空的文件名、内存数据库、共享缓存、只读或不可变的文件），这条语句不会复制出任何文件，没有执行。";
    const struct {
        QString target;
        QString said;
    } cases[] = {
        {"file:" + m + "?mode=memory", notOnDisk},
        {"file:" + m + "?cache=shared&vfs=memdb", notOnDisk},
        {"file:" + m + "?immutable=1", notOnDisk},
        {"file:" + m + "?mode=ro", notOnDisk},
        {":memory:", notOnDisk},
        {"file::memory:", notOnDisk},
        {"file::memory:?cache=shared", notOnDisk},
        {"file:%3Amemory%3A", notOnDisk},
        {"file:" + m + "?cache=shared", notOnDisk},
        {"", "“”" + notOnDisk},
        {in + "/notadb.db", "文件“" + in + "/notadb.db”已经存在。"},
        {"file:" + in + "/empty.db", "文件“" + in + "/empty.db”已经存在。"},
        {in + "/folder.db", "已经存在"},
        {in + "/fifo.db", "已经存在"},
        {in + "/dangling.db", "已经存在"},
        {in + "/missing/copy.db", "文件夹“" + in + "/missing”不存在"},
    };
    frm->resize(1280, 800);
    frm->show();
    for (const auto& c : cases) {
        const QString sql = "vacuum into '" + c.target + "'";
        hooks.messages.clear();
        press(sql, Qt::Key_F6);
        EXPECT_TRUE(hooks.unexpected.isEmpty()) << sql.toStdString(); // no question
        hooks.unexpected.clear();
        ASSERT_EQ(hooks.messages.size(), 1u) << sql.toStdString();
        EXPECT_EQ(hooks.last()->caption, "提示") << sql.toStdString();
        EXPECT_TRUE(hooks.last()->text.contains(c.said)) << hooks.last()->text.toStdString();
        EXPECT_EQ(logged(sql), 0) << sql.toStdString();
    }
    EXPECT_EQ(snapshot(in), before);
    EXPECT_FALSE(QFileInfo::exists(m));

    // A name beginning with ':' is a file in the working folder, never a
    // Qt resource: asked about, made, and said to be made.
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(in));
    for (const auto& [name, file] : {std::pair{QString(":x.db"), QString(":x.db")}, {"file::y.db", ":y.db"}}) {
        const QString sql = "vacuum into '" + name + "'";
        hooks.expect(Expect::question("复制一份到文件：\n" + in + "/" + file + "\n", plat::ui::Yes));
        hooks.expect(Expect::notice("执行成功！"));
        press(sql, Qt::Key_F6);
        EXPECT_TRUE(hooks.verify()) << sql.toStdString();
        EXPECT_TRUE(QFileInfo(in + "/" + file).isFile()) << sql.toStdString();
        QFile::remove(in + "/" + file);
    }
    ASSERT_TRUE(QDir::setCurrent(here));

    // A name with a right-to-left override is asked about as it is.
    hooks.expect(Expect::question("复制一份到文件：\n" + in + "/ctl\\u202Egpj.db\n", plat::ui::No));
    frm->mem->setPlainText("vacuum into '" + in + QString::fromUtf16(u"/ctl\u202Egpj.db'"));
    frm->mem->setFocus();
    QTest::keyClick(frm->mem, Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
}

// A pragma the engine does not know (a misspelt name) does nothing, with or
// without a value: it is said so, and not run.
TEST_F(SqlConsole, AnUnknownPragmaIsSaidToDoNothing)
{
    frm->resize(1280, 800);
    frm->show();
    for (const auto& [sql, name] : {std::pair{"pragma integrity_chek", "integrity_chek"},
                                    {"PRAGMA main.Jurnal_Mode = wal", "Jurnal_Mode"},
                                    {"pragma tabel_info('t')", "tabel_info"}})
        for (const Qt::Key key : {Qt::Key_F5, Qt::Key_F6}) {
            hooks.expect(Expect::notice(QString("数据库没有名为“%1”的PRAGMA，这条语句不做任何事，没有执行。").arg(name)));
            press(sql, key);
            EXPECT_TRUE(hooks.verify()) << sql;
            EXPECT_FALSE(hooks.shown("执行成功！")) << sql;
            EXPECT_EQ(logged(sql), 0) << sql;
        }
    press("pragma integrity_check", Qt::Key_F5);
    EXPECT_EQ(frm->CellText(1, 1), "ok");
    EXPECT_EQ(db().scalar("pragma journal_mode").toString(), "delete");
}

// The copy is made in a side folder of the console's own and put at its
// name only while nothing is there: a link another puts at the name after
// the question is never written through; the copy is refused, naming it,
// the file the link points at stays as it was, and no side folder stays.
TEST_F(SqlConsole, VacuumIntoWritesNothingThroughAPlantedLink)
{
    frm->resize(1280, 800);
    frm->show();
    const QString copy = path("planted.db"), victim = path("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("theirs");
    }
    plat::testing::SetCommitHook([&](const QString&) { QFile::link(victim, copy); });
    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    hooks.expect(Expect::notice("被换成了一个符号链接"));
    press("vacuum into '" + copy + "'", Qt::Key_F6);
    plat::testing::SetCommitHook({});
    EXPECT_TRUE(hooks.verify());
    EXPECT_FALSE(hooks.shown("执行成功！"));
    EXPECT_TRUE(QFileInfo(copy).isSymLink());
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "theirs");
    EXPECT_TRUE(QDir(QFileInfo(copy).absolutePath())
                    .entryList({"*.side-*"}, QDir::AllEntries | QDir::Hidden | QDir::System)
                    .isEmpty());
}

// A copy that fails on a full disk shows the failure and leaves no file.
TEST_F(SqlConsole, AFailedCopyLeavesNoFile)
{
    const QString copy = path("full copy.db");
    FullDisk disk;
    frm = std::make_unique<TSqlDebugFrm>(); // its connection through the disk that fills up
    disk.setFull(true);
    hooks.expect(Expect::question("确认要执行吗", plat::ui::Yes));
    frm->mem->setPlainText("vacuum into '" + copy + "'");
    frm->ExecClick();
    disk.setFull(false);
    frm.reset();
    EXPECT_TRUE(hooks.verify());
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->caption, "错误");
    EXPECT_TRUE(hooks.last()->text.startsWith("磁盘空间已满")) << hooks.last()->text.toStdString();
    EXPECT_FALSE(hooks.shown("执行成功！"));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(copy + "-journal"));
}

// The grid's export writes only what an XML spreadsheet can hold: a control
// character is refused by name and cell, and nothing is written; tabs,
// line breaks and a character outside the basic plane are read back whole
// by an XML reader.
TEST_F(SqlConsole, ExportRefusesWhatTheSpreadsheetCannotHold)
{
    const QString out = path("out.xls");
    for (const auto& [expr, shown] : {std::pair{"char(0)", "\\0"}, {"char(1)", "\\x01"}, {"char(11)", "\\x0B"}}) {
        frm->mem->setPlainText(QString("select id, 'a' || %1 || 'b' as name from t where id = 2").arg(expr));
        frm->QueryClick();
        hooks.messages.clear();
        hooks.expect(Expect::file("", out));
        frm->ExportClick();
        ASSERT_TRUE(hooks.last()) << expr;
        EXPECT_TRUE(hooks.last()->text.contains(QString("第1行“name”列含有控制字符“%1”，电子表格文件不能保存它，文件没有保存。")
                                                    .arg(shown)))
            << hooks.last()->text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << expr;
    }
    frm->mem->setPlainText("select 'a' || char(13) || 'b' || char(10) || 'c' || char(9) || '𪚥' as name");
    frm->QueryClick();
    hooks.expect(Expect::file("", out));
    frm->ExportClick();
    EXPECT_TRUE(hooks.verify());
    const PythonRun py = runPython("import sys, xml.etree.ElementTree as E\n"
                                   "t = E.parse(sys.argv[1])\n"
                                   "ns = '{urn:schemas-microsoft-com:office:spreadsheet}'\n"
                                   "print(ascii([d.text for d in t.iter(ns + 'Data')]))",
                                   {out});
    ASSERT_TRUE(py.ok) << py.err.toStdString();
    EXPECT_TRUE(py.out.contains("'a\\rb\\nc\\t\\U0002a6a5'")) << py.out.toStdString();
}
