// The command table: registration, bill commands and the error boundary;
// the start-up registrations and the window registry.
#include "../support/fixture.h"
#include "app/startup.h"
#include "common/billtypes.h"
#include "common/billwindows.h"
#include "common/errorboundary.h"
#include "common/querywindows.h"
#include "menuleaves.h"
#include "shell/commands.h"
#include "shell/mainfrm.h"

#include <sqlite3.h>

namespace {

// Handlers registered by these tests capture test locals or the fixture by reference, while the
// command table and the bill windows outlive a single test. TearDown therefore empties both, so
// that no later test can call a handler whose captures are gone.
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
    // The trailing blank makes the name unknown: names are matched exactly, and a wrong one is
    // refused at registration. Running an unknown name is milder, it only returns false.
    EXPECT_THROW(CommandTable::instance().registerCommand("销售单 ", [] {}), std::invalid_argument);
    EXPECT_THROW(RegisterBillWindow("99", [](const QString&, TBillFormMode) {}), std::invalid_argument);
    EXPECT_FALSE(RunCommand("没有这个命令"));
}

TEST_F(Commands, BillCommandsTakeTheirRightAndWindowFromTheBillTypeTable)
{
    // The bill type table is the reference here: each entry's name must find a command with that
    // entry's right and code, so a new bill type is covered without editing this test.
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
    // RunCommand returns true when the command exists, whether or not a window opens. Only the
    // first of these two calls reaches the handler, hence one entry, with an empty id and bfmNew
    // for a new bill.
    EXPECT_TRUE(RunCommand("付款单"));
    EXPECT_TRUE(RunCommand("进货单")); // no window registered yet: nothing happens
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QString());
    EXPECT_EQ(opened[0].second, bfmNew);
}

TEST_F(Commands, AnErrorInsideACommandIsShownAndRolledBack)
{
    const int before = syslogRows();
    // The query on the missing table throws, so commit is never reached. By then two levels are
    // open, one held by the guard and one begun by hand, and each has inserted a row. Both rows
    // must vanish, which the count against "before" shows.
    CommandTable::instance().registerCommand("往来对账", [this] {
        plat::Transaction tr(db());
        db().exec("insert into syslog(summary) values('a')");
        db().begin(); // a level left open without a guard is rolled back too
        db().exec("insert into syslog(summary) values('b')");
        db().query("select * from nosuchtable");
        tr.commit();
    });
    // The exception does not leave RunCommand. The result is still true, because the command was
    // found, and the failure shows only in the message.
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

    // Registering the same name again replaces the earlier action. This one fails without touching
    // the database, so the boundary must handle other exceptions too, and the rejected text has to
    // appear in the message.
    CommandTable::instance().registerCommand("往来对账", [] { StrToFloatStrict("12a"); });
    EXPECT_TRUE(RunCommand("往来对账"));
    EXPECT_TRUE(hooks.last()->text.contains("12a"));
}

TEST_F(Commands, ABusyDatabaseEndsTheCommandWithAMessage)
{
    state->SysSysLog = true;
    bool opened = false;
    // The action touches no database itself. If "opened" stays false under the lock, the write
    // lock was met before the action was reached, and the command stopped there.
    CommandTable::instance().registerCommand("报损单统计", [&] { opened = true; });
    plat::Database other;
    ASSERT_TRUE(other.open(db().path()));
    other.begin(); // another workstation holds the write lock
    // A short wait of 20 ms keeps the test quick; the lock is held on this same thread, so waiting
    // longer could not free it.
    sqlite3_busy_timeout(db().handle(), 20);
    EXPECT_TRUE(RunCommand("报损单统计"));
    EXPECT_FALSE(opened);
    ASSERT_TRUE(hooks.last());
    EXPECT_TRUE(hooks.last()->text.startsWith("数据库正被其他工作站使用，等待超时，请稍后再试。\n"));
    other.rollback();
    // The same command works once the lock is gone, so the failed attempt left nothing behind that
    // blocks it.
    EXPECT_TRUE(RunCommand("报损单统计"));
    EXPECT_TRUE(opened);
}

// Every command of the menus that opens a window or runs an action, besides
// the bill commands, and whether a condition dialog comes first.
const struct {
    // Compared with the menu text character by character, so blanks inside a name, as in "开 账",
    // belong to it.
    const char* name;
    bool condition;
} kCommandsWithActions[] = {
    {"操作向导", false},         {"版本信息", false},         {"日  历", false},
    {"计算器", false},           {"最新升级", false},         {"在线帮助", false},
    {"更换操作员", false},       {"修改密码", false},         {"权限管理", false},
    {"数据备份", false},         {"数据恢复", false},         {"数据压缩修复", false},
    {"退出系统", false},         {"查询调试器", false},       {"系统日志", false},
    {"用户配置", false},         {"商品信息", false},         {"单位信息", false},
    {"职员信息", false},         {"仓库信息", false},         {"费用类型", false},
    {"收入类型", false},         {"银行账户", false},         {"固定资产", false},
    {"期初库存状况", false},     {"期初应收应付", false},     {"期初现金银行", false},
    {"期初财务数据", false},     {"期初资产负债表", false},   {"开 账", false},
    {"月结存", false},           {"月结存信息", false},       {"年结存", false},
    {"系统重建", false},         {"经营历程", true},          {"业务草稿", true},
    {"库存状况表", false},       {"现金银行查询", false},     {"其他收入统计", false},
    {"固定资产查询", false},     {"费用支出统计", false},     {"资产负债表", false},
    {"利润表", false},           {"经营日报", true},          {"经营月报", true},
    {"经营年报", false},         {"商品进货统计", true},      {"供货商进货统计", true},
    {"单位进货退货统计", true},  {"商品销售排行榜", true},    {"客户销售排行榜", true},
    {"职员销售排行榜", true},    {"仓库销售排行榜", true},    {"经手人二销售排行榜", true},
    {"库存状况分布表", false},   {"库存备份与查询", false},   {"库存报警设置", false},
    {"库存上限报警查询", false}, {"库存下限报警查询", false},
};

TEST_F(Commands, StartUpGivesEveryMenuCommandItsWindowAgain)
{
    auto* w = new TMainFrm;
    state.reset(w);
    RegisterWindowsAndCommands(w);
    QStringList leaves;
    menuLeaves(MainMenuLayout(), leaves);
    // Counts the leaves that were matched, either as a bill command or by the table above. The sum
    // at the end catches a table entry or bill type that no menu leaf carries, which the loop
    // alone would not notice.
    int checked = 0;
    for (const QString& name : leaves) {
        SCOPED_TRACE(name.toStdString());
        const MenuCommand* c = CommandTable::instance().find(name);
        ASSERT_TRUE(c);
        // A bill command needs two things, its own opener and a window registered under its bill
        // type. It is counted here and skips the table, which lists only the other commands.
        if (!c->billType.isEmpty()) {
            EXPECT_TRUE(c->open);
            EXPECT_TRUE(FindBillWindow(c->billType));
            ++checked;
            continue;
        }
        for (const auto& e : kCommandsWithActions) {
            if (name != QString::fromUtf8(e.name)) continue;
            EXPECT_TRUE(c->open);
            EXPECT_EQ(bool(c->condition), e.condition);
            ++checked;
        }
    }
    EXPECT_EQ(checked, int(std::size(kCommandsWithActions) + BillTypes().size()));
    // The windows the query windows open across libraries.
    EXPECT_TRUE(FindService(kStockLedgerWindow));
    EXPECT_TRUE(FindService(kOneGoodsSearchWindow));
    EXPECT_TRUE(FindService(kAccountLedgerWindow));
    EXPECT_TRUE(FindService(kStatDetailWindow));
}

TEST(WindowRegistry, AnUnregisteredWindowOpensNothing)
{
    // This test runs without the fixture, so it empties the registry itself at both ends. The
    // opener below captures a local list by reference and must not stay registered.
    ClearRegistry();
    const StockLedgerRequest request{"00001", "0000100001", "库", "钢笔", "2024-03-01", "2024-03-31"};
    EXPECT_FALSE(OpenWindow(kStockLedgerWindow, nullptr, request));
    QStringList opened;
    RegisterWindow(kStockLedgerWindow, [&](QWidget*, const StockLedgerRequest& r) { opened << r.ptypeId; });
    EXPECT_TRUE(OpenWindow(kStockLedgerWindow, nullptr, request));
    EXPECT_FALSE(OpenWindow(kOneGoodsSearchWindow, nullptr, OneGoodsSearchRequest{"00001", "库"}));
    EXPECT_EQ(opened, QStringList{"0000100001"});
    // An empty opener takes the window away again.
    RegisterWindow(kStockLedgerWindow, {});
    EXPECT_FALSE(OpenWindow(kStockLedgerWindow, nullptr, request));
    EXPECT_EQ(opened.size(), 1);
    // One name with another request is a fault of the program, not a silent no-op.
    RegisterWindow(kStockLedgerWindow, [&](QWidget*, const StockLedgerRequest&) {});
    // The key repeats the registered name but carries another request type. The stored opener
    // could not take such a request, so OpenWindow throws instead of returning false as it does
    // for an unregistered name.
    constexpr WindowKey<OneGoodsSearchRequest> clash{"StockLedger"};
    EXPECT_THROW(OpenWindow(clash, nullptr, OneGoodsSearchRequest{}), std::logic_error);
    ClearRegistry();
}

TEST(ErrorMessageText, CommonDatabaseFaultsInChinese)
{
    // Some of these are SQLite's extended codes, which keep the primary code in the low byte:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 255 gives 5, SQLITE_BUSY. They must get the sentence
    // of their primary code. The unique constraint has no sentence of its own and gets the general
    // one.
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
        // The Chinese sentence comes first and the engine's text on the next line; the SQL
        // statement is not shown.
        EXPECT_EQ(text, QString::fromUtf8(c.first) + "\nengine text") << c.code;
    }
    // An exception that is not a database error keeps its own text, with no sentence added.
    EXPECT_EQ(ErrorMessageText(std::runtime_error("plain")), "plain");
}

} // namespace
