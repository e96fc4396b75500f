// The main window: set-up, commands, home page, size limits and shutdown.
#include "../support/files.h"
#include "../support/fixture.h"
#include "../support/fulldisk.h"
#include "common/billwindows.h"
#include "platform/env.h"
#include "platform/fskind.h"
#include "platform/longwork.h"
#include "shell/commands.h"
#include "shell/guide.h"
#include "shell/mainfrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <sqlite3.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

using plat::ui::Expect;

// Runs a real TMainFrm as the program's state, so `state` and `main` point to one object and a
// field set through one is seen through the other. SetUp registers the shell commands for that
// window; a test then sets an operator with logIn, queues the answers to coming dialogs in
// `hooks`, and calls RunCommand or a form handler. Results are read from the recorded messages and
// windows, the syslog table and the backup folder. The later tests leave the fixture aside and
// click through the guide by itself.
class MainWindow : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        auto* w = new TMainFrm;
        main = w;
        state.reset(w); // the window is the state now
        RegisterShellCommands(w);
    }
    void TearDown() override
    {
        // The command table is a single shared instance that outlives the test, so it is emptied
        // before the base class takes the rest down. Otherwise commands registered for this window
        // would still be there for the next test.
        CommandTable::instance().reset();
        ProgramFixture::TearDown();
    }
    // Sets the operator's fields directly, without the login dialog. SysSysLog is switched on as
    // well, because the tests count log lines; a test that wants none turns it off afterwards.
    void logIn(const QString& rights, bool admin)
    {
        main->LoggedIn = true;
        main->CurrentUserName = "张三";
        main->UserRights = rights;
        main->IsAdmin = admin;
        main->SysSysLog = true;
    }
    // Without a summary all log lines are counted, which is how a test shows that nothing at all
    // was logged.
    int logRows(const QString& summary = QString())
    {
        if (summary.isEmpty()) return db().scalar("select count(*) from syslog").toInt();
        return db().scalar("select count(*) from syslog where summary=?", {summary}).toInt();
    }
    // A missing folder gives an empty list and so 0, which lets tests ask before the first backup
    // is made.
    int backups() { return int(QDir(path("backup")).entryList({"*.db"}, QDir::Files | QDir::CaseSensitive).size()); }
    // Not owned here: SetUp hands the same pointer to `state`.
    TMainFrm* main = nullptr;
};

TEST_F(MainWindow, ShowHandlerBeforeAndAfterLogin)
{
    main->FormShow();
    EXPECT_EQ(main->CurrentHomePanel(), 1);
    EXPECT_TRUE(hooks.modalsShown.empty());
    EXPECT_EQ(main->windowTitle(), "Corvane经典版");

    // Moves away from panel 1, so that finding panel 1 again below shows that FormShow itself went
    // back to it.
    main->ShowHomePanel(3);
    logIn("", true);
    main->FormShow();
    EXPECT_EQ(main->CurrentHomePanel(), 1);
    EXPECT_EQ(main->windowTitle(), "Corvane经典版-正式版 - V3.4.0.0 -【】");
    EXPECT_EQ(main->StatusPanel(0)->text(), "当前操作员:张三");
    EXPECT_EQ(main->StatusPanel(1)->text(), "未开账");
    EXPECT_EQ(main->StatusPanel(2)->text(), "会计期间：第0期");
    EXPECT_EQ(main->MenuAction("经手人二销售排行榜")->text(), main->Etype2Caption + "销售排行榜");
    EXPECT_EQ(backups(), 1); // the delivered due date lies in the past
    ASSERT_EQ(hooks.modalsShown.size(), 1u);
    EXPECT_EQ(hooks.modalsShown[0], "TGuideFrm"); // books not opened

    hooks.modalsShown.clear();
    // With the books marked as opened, the same handler no longer brings up the guide.
    SetSysData("ifbegin", "1");
    main->FormShow();
    EXPECT_TRUE(hooks.modalsShown.empty());
    EXPECT_EQ(main->StatusPanel(1)->text(), "已开账");
}

// A bill opens by its type code, compared exactly: "54" has a window of its
// own although its code prefix is that of "51". The lists' call goes through
// the main window.
TEST_F(MainWindow, BillsOpenByTheirTypeThroughTheMainWindow)
{
    QStringList opened;
    // The handlers hold `opened` by reference but `type` by value, since the loop variable
    // changes. They would outlive the local list in the registry, hence the ClearBillWindows at
    // the end of the test.
    for (const char* type : {"51", "54"})
        RegisterBillWindow(QString::fromLatin1(type), [&opened, type](const QString& id, TBillFormMode mode) {
            opened << QStringLiteral("%1:%2:%3").arg(QLatin1String(type), id).arg(int(mode));
        });
    main->OpenBill("B1", "54", bfmView);
    // The entry reads type, bill id, mode: "54:B1:2" means that only the window of type 54 was
    // called, for bill B1, with bfmView, whose value is 2.
    EXPECT_EQ(opened, QStringList{"54:B1:2"});
    // An unknown type, an empty one and "51" with a blank before or after it open nothing and
    // raise no message; codes are not trimmed.
    for (const QString& type : {QString("60"), QString(), QString(" 51"), QString("51 ")})
        main->OpenBill("B1", type, bfmView);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(hooks.messages.empty());

    OpenBill("B2", "51", bfmView); // as a list opens it
    EXPECT_EQ(opened.last(), "51:B2:2");
    ClearBillWindows();
}

TEST_F(MainWindow, HomePanels)
{
    for (int p : {2, 5, 1}) {
        main->ShowHomePanel(p);
        // Checks all five panels each time, so a panel left visible from the step before is
        // noticed. isVisibleTo works here although the main window itself is never shown.
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(main->Panel(i)->isVisibleTo(main), i == p);
    }
    // Panels run from 1 to 5; a number outside that range leaves the current panel as it is.
    main->ShowHomePanel(6);
    EXPECT_EQ(main->CurrentHomePanel(), 1);
}

TEST_F(MainWindow, RefusedRightWritesNoLogLine)
{
    // Ninety zeros grant no right, and the operator is no administrator, so the refusal comes from
    // the rights string.
    logIn(QString(90, '0'), false);
    EXPECT_FALSE(RunCommand("报损单统计"));
    EXPECT_EQ(hooks.last()->text, "没有此项功能的权限!");
    EXPECT_EQ(hooks.last()->caption, "提示");
    EXPECT_EQ(logRows(), 0);
    EXPECT_TRUE(hooks.modalsShown.empty());

    // the books check comes before the right
    main->BooksOpened = "0";
    EXPECT_FALSE(RunCommand("利润表"));
    EXPECT_EQ(hooks.last()->text, "系统没有开账，不能打开此功能！");

    // administrators only
    EXPECT_FALSE(RunCommand("权限管理"));
    EXPECT_EQ(hooks.last()->text, "只有管理员才能进行此项操作!");
    EXPECT_FALSE(RunCommand("查询调试器"));
    EXPECT_EQ(hooks.last()->text, "没有此项功能的权限!");
    // None of the four refusals left a line, with logging switched on.
    EXPECT_EQ(logRows(), 0);
}

TEST_F(MainWindow, GrantedRightWritesTheLogLineFirst)
{
    QString rights(90, '0');
    // Rights are numbered from 1 but the string is indexed from 0, so right 3 sits at index 2.
    rights[2] = '1'; // right 3: the sale bill
    logIn(rights, false);
    EXPECT_TRUE(RunCommand("销售单"));
    EXPECT_EQ(logRows("打开销售单"), 1);
    // a command without a window yet does nothing more; one without a command does nothing at all
    EXPECT_TRUE(RunCommand("往来对账"));
    EXPECT_EQ(logRows(), 1);
    // an administrator passes every right
    logIn("", true);
    EXPECT_TRUE(RunCommand("报损单统计"));
    EXPECT_EQ(logRows("打开报损单统计"), 1);
}

TEST_F(MainWindow, ShellCommandsOpenTheirWindows)
{
    logIn("", true);
    int about = 0;
    hooks.onWindow("TAboutFrm", [&](QDialog* d) {
        ++about;
        EXPECT_EQ(static_cast<TAboutFrm*>(d)->LblVersion->text(), "V3.4.0.0");
        return 0;
    });
    for (const char* c : {"版本信息", "日  历", "操作向导"})
        RunCommand(QString::fromUtf8(c));
    // Windows are recorded in the order they opened, including the two for which no handler was
    // set.
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TAboutFrm", "TCalendarFrm", "TGuideFrm"}));
    EXPECT_EQ(about, 1);

    RunCommand("计算器");
    EXPECT_EQ(hooks.last()->text, "本机没有安装计算器。");
    // The same command succeeds as soon as one known calculator is installed: it starts one
    // program instead of giving the message.
    hooks.installedPrograms << "galculator";
    RunCommand("计算器");
    ASSERT_EQ(hooks.started.size(), 1u);
    RunCommand("最新升级");
    EXPECT_EQ(hooks.last()->text, "没有设置升级网页地址。");
}

TEST_F(MainWindow, BackupAndRestoreCommands)
{
    logIn("", true);
    hooks.expect(Expect::file("输入备份文件名", "")); // cancelled
    RunCommand("数据备份");
    EXPECT_EQ(backups(), 0);
    // The log line is there although the file dialog was cancelled, so it is written before the
    // question for a name.
    EXPECT_EQ(logRows("数据备份"), 1);
    // The name is given without an extension; the file that appears is mine.db.
    hooks.expect(Expect::file("输入备份文件名", path("backup/mine"))).expect(Expect::notice("备份数据成功！"));
    RunCommand("数据备份");
    EXPECT_TRUE(QFile::exists(path("backup/mine.db")));

    // restore: the chosen file comes back, a login follows, then the set-up
    SetSysData("company", "恢复后");
    hooks.expect(Expect::question("确认要做数据恢复吗？", plat::ui::No));
    RunCommand("数据恢复");
    EXPECT_EQ(sysdata("company"), "恢复后");
    hooks.expect(Expect::question("确认要做数据恢复吗？", plat::ui::Yes))
        .expect(Expect::file("选择要恢复的文件名", path("backup/mine.db")))
        .expect(Expect::notice("数据恢复成功,请重新登录软件"));
    hooks.onWindow("TLoginFrm", [](QDialog* d) {
        // Closes the login dialog as accepted without pressing its button, so no operator is set
        // and the program ends.
        QMetaObject::invokeMethod(d, "accept"); // nobody logs in
        return 0;
    });
    RunCommand("数据恢复");
    EXPECT_EQ(hooks.ended, 1); // the login was closed
    // Restoring first sets the current data aside in a file of its own in the backup folder.
    EXPECT_EQ(QDir(path("backup")).entryList({"*恢复前数据.db"}, QDir::Files).size(), 1);
    ASSERT_TRUE(data->Connect());
    EXPECT_EQ(sysdata("company"), "");
}

TEST_F(MainWindow, FailuresSayWhyAndChangeNothing)
{
    logIn("", true);
    SetSysData("company", "现在");
    // a damaged file: the reason on the second line, no new login
    QDir().mkpath(path("backup"));
    QFile junk(path("backup/junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of the letter z have the size of a small database but not the header SQLite looks
    // for.
    junk.write(QByteArray(8192, 'z'));
    junk.close();
    hooks.expect(Expect::question("确认要做数据恢复吗？", plat::ui::Yes))
        .expect(Expect::file("选择要恢复的文件名", junk.fileName()));
    RunCommand("数据恢复");
    EXPECT_TRUE(hooks.last()->text.startsWith("数据恢复失败！\n所选文件不是本程序的数据库，或者已经损坏。\n"))
        << hooks.last()->text.toStdString();
    EXPECT_GT(hooks.last()->text.size(), QString("数据恢复失败！\n").size());
    // No window opened, so a failed restore does not go on to the login that follows a successful
    // one.
    EXPECT_TRUE(hooks.modalsShown.empty());
    EXPECT_EQ(logRows("数据恢复失败"), 1);
    EXPECT_EQ(sysdata("company"), "现在");

    // a backup onto the working database
    hooks.expect(Expect::file("输入备份文件名", plat::env::databaseFile()));
    RunCommand("数据备份");
    EXPECT_EQ(hooks.last()->text, "备份数据失败！\n不能备份到正在使用的数据库文件");
    // Writing again after the refused backup shows that the connection still works; the value is
    // checked once more at the end, after the compaction.
    SetSysData("company", "仍可写");

    // compaction while another workstation keeps writing past the wait
    plat::Database other;
    ASSERT_TRUE(other.open(plat::env::databaseFile()));
    // The second connection's open transaction stands for another workstation and blocks the
    // compaction until the rollback below.
    other.begin();
    // Cuts the wait for the lock to 50 milliseconds, so the test reaches the timeout message
    // quickly.
    sqlite3_busy_timeout(db().handle(), 50);
    main->SysSysLog = false; // the command's log line would wait too
    hooks.expect(Expect::question("确认要做数据压缩修复吗？", plat::ui::Yes));
    RunCommand("数据压缩修复");
    EXPECT_EQ(hooks.last()->text, "压缩修复数据失败！\n数据库正被其他工作站使用，等待超时，请稍后再试。\ndatabase is locked");
    // With the lock gone the same command succeeds on the same connection, so the timeout left
    // nothing behind that blocks a later try.
    other.rollback();
    hooks.expect(Expect::question("确认要做数据压缩修复吗？", plat::ui::Yes));
    RunCommand("数据压缩修复");
    EXPECT_EQ(hooks.last()->text, "成功压缩修复数据账套！");
    EXPECT_EQ(sysdata("company"), "仍可写");
}

// Gives the whole content for a byte-by-byte comparison, or an empty array if the file cannot be
// opened.
QByteArray fileBytes(const QString& f)
{
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A backup or compaction the disk stops (full, or past the process's file
// size limit) names that cause in words, once; the older backup and the
// working file stay as they were and no side file of the backup is left.
TEST_F(MainWindow, BackupAndCompactionNameTheDiskThatStopsThem)
{
    logIn("", true);
    main->SysSysLog = false; // the commands' log lines would meet the disk too
    // Adds 100 rows of 4000 hexadecimal characters each, about 400,000 in all, so that the
    // database is large enough for half its size to be a limit that stops a write.
    db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
              "insert into syslog(summary) select hex(randomblob(2000)) from n");
    hooks.expect(Expect::file("输入备份文件名", path("backup/old"))).expect(Expect::notice("备份数据成功！"));
    RunCommand("数据备份");
    const QByteArray older = fileBytes(path("backup/old.db"));
    const QByteArray live = fileBytes(plat::env::databaseFile());
    // Hidden files are listed too, so a leftover side file with a leading dot would also break the
    // comparison. Both snapshots were taken after the good backup and before the first failure.
    auto leftAsItWas = [&](const char* when) {
        EXPECT_EQ(fileBytes(path("backup/old.db")), older) << when;
        EXPECT_EQ(fileBytes(plat::env::databaseFile()), live) << when;
        EXPECT_EQ(QDir(path("backup")).entryList(QDir::Files | QDir::Hidden), QStringList({"old.db"})) << when;
    };
    const QString backupFailed = "备份数据失败！\n文件太大，超过了系统允许的文件大小，文件\"" +
        QDir::toNativeSeparators(path("backup/old.db")) + "\"没有保存。原来的文件没有改动。";
    {
        // Half the size of the working file is too little for a full copy of it, so both commands
        // run into the limit. The object is local to this block, which keeps the limit to these
        // two commands.
        FileSizeLimit limit(live.size() / 2);
        hooks.expect(Expect::file("输入备份文件名", path("backup/old"))).expect(Expect::notice(backupFailed));
        RunCommand("数据备份");
        EXPECT_TRUE(hooks.verify()) << hooks.last()->text.toStdString();
        hooks.expect(Expect::question("确认要做数据压缩修复吗？", plat::ui::Yes));
        RunCommand("数据压缩修复");
        // The compaction message ends with the system's own text for EFBIG, while the backup
        // message above names the target file and the unchanged original instead.
        EXPECT_EQ(hooks.last()->text, "压缩修复数据失败！\n文件太大，超过了系统允许的文件大小，数据没有保存。\n" +
                                          QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
    leftAsItWas("past the size limit");

    FullDisk disk;
    ASSERT_TRUE(data->Connect()); // through the disk that fills up
    // The disk fills only after the connection is open, so it is the commands that fail and not
    // the connecting.
    disk.setFull(true);
    hooks.expect(Expect::file("输入备份文件名", path("backup/old")))
        .expect(Expect::notice("备份数据失败！\n磁盘空间不足，文件\"" + QDir::toNativeSeparators(path("backup/old.db")) +
                               "\"没有保存。原来的文件没有改动。"));
    RunCommand("数据备份");
    EXPECT_TRUE(hooks.verify()) << hooks.last()->text.toStdString();
    hooks.expect(Expect::question("确认要做数据压缩修复吗？", plat::ui::Yes));
    RunCommand("数据压缩修复");
    EXPECT_TRUE(hooks.last()->text.startsWith("压缩修复数据失败！\n磁盘空间已满，数据没有保存。"))
        << hooks.last()->text.toStdString();
    // Space is given back before the checks that follow, which also query the database through
    // this same layer.
    disk.setFull(false);
    leftAsItWas("on a full disk");
    EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
    // `disk` is destroyed when the test returns, so the connection has to be reopened without it
    // first.
    ASSERT_TRUE(data->Connect()); // off the test's file layer
}

TEST_F(MainWindow, ExitQuestion)
{
    logIn("", true);
    // Answering no must leave everything alone: no backup, no log line, no end of the program.
    hooks.expect(Expect::question("请确认要退出软件吗？", plat::ui::No));
    EXPECT_FALSE(main->FormCloseQuery());
    EXPECT_EQ(hooks.last()->text, "请确认要退出软件吗？");
    EXPECT_EQ(hooks.last()->caption, "确认");
    EXPECT_EQ(backups(), 0);
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(hooks.ended, 0);

    hooks.expect(Expect::question("请确认要退出软件吗？", plat::ui::Yes));
    EXPECT_TRUE(main->FormCloseQuery());
    EXPECT_EQ(backups(), 1);
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_FALSE(db().isOpen());
    // Leaving has closed the database, so the test connects again to read the log.
    ASSERT_TRUE(data->Connect());
    EXPECT_EQ(logRows("数据备份软件退出"), 1);
    // the backup was taken before the log line
    plat::Database copy;
    // The file name is built from the program's clock, here 2024-03-05 10:20:30.
    ASSERT_TRUE(copy.open(path("backup/db20240305102030.db")));
    EXPECT_EQ(copy.scalar("select count(*) from syslog").toInt(), 0);
}

// The backup of the login and that of leaving through "退出软件" show their
// steps in a window at once, and write a copy that passes the full check.
TEST_F(MainWindow, BackupsOfTheLoginAndOfLeavingShowTheirSteps)
{
    // Sets the delay before the progress window to 0 and keeps the old value. The destructor puts
    // it back even when an ASSERT leaves the test early, so later tests get the usual delay.
    struct ShowAtOnce {
        int kept = std::exchange(plat::LongWorkShowAfterMs(), 0);
        ~ShowAtOnce() { plat::LongWorkShowAfterMs() = kept; }
    } showAtOnce;
    const std::vector<QString> steps = {"正在备份数据……", "正在检查备份文件……"};
    // Counts the progress windows still visible; 0 after each backup means that the window was
    // closed again.
    const auto workWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == plat::kLongWorkWindow && w->isVisible();
        return n;
    };
    main->resize(1280, 800);
    main->show();
    logIn("", true);
    main->FormShow(); // the delivered due date lies in the past
    EXPECT_EQ(hooks.progress, steps);
    EXPECT_EQ(workWindows(), 0);
    ASSERT_EQ(backups(), 1);
    EXPECT_EQ(plat::checkDatabaseFile(path("backup/db20240305102030.db"), {"sysdata"}), QString());

    // Forgets the steps of the login backup, so the next comparison sees those of leaving alone.
    hooks.progress.clear();
    // A later time gives the second backup a file name of its own; the count of 2 depends on that.
    setNow("2024-03-05 18:00:00");
    hooks.expect(Expect::question("请确认要退出软件吗？", plat::ui::Yes));
    auto* exit = main->findChild<QToolButton*>("btnExit");
    ASSERT_NE(exit, nullptr);
    // Clicks the real button, which covers its connection to the close handler as well. The window
    // was sized and shown earlier so that the button can take the click.
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(hooks.progress, steps);
    EXPECT_EQ(workWindows(), 0);
    EXPECT_EQ(backups(), 2);
    EXPECT_EQ(plat::checkDatabaseFile(path("backup/db20240305180000.db"), {"sysdata"}), QString());
    EXPECT_EQ(hooks.ended, 1);
}

// Leaving gives books on a network folder up; a damaged file is said and
// not backed up, wherever it lies.
TEST_F(MainWindow, ExitGivesTheBooksUpAndSaysADamagedFile)
{
    const QString marker = path("data/kvrdb.fdb.inuse");
    plat::fs::setNetworkFolder(path("data"));
    // The folder counts as a network folder only from here on, so the connection is dropped and
    // made anew to put the marker in place. The marker is a directory beside the database and must
    // be gone after leaving.
    data->Disconnect();
    ASSERT_TRUE(main->ConnectDatabase());
    logIn("", true);
    ASSERT_TRUE(QFileInfo(marker).isDir());
    hooks.expect(Expect::question("请确认要退出软件吗？", plat::ui::Yes));
    EXPECT_TRUE(main->FormCloseQuery());
    EXPECT_EQ(backups(), 1);
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_FALSE(QFileInfo::exists(marker));
    plat::fs::setNetworkFolder(QString());

    // The damage lies in one index only, so the file still opens and connects; it takes the check
    // before the backup to find it.
    ASSERT_TRUE(breakAccountIndex(path("data/kvrdb.fdb")));
    ASSERT_TRUE(main->ConnectDatabase());
    logIn("", true);
    // Had a copy been written, it would get a new name and raise the count to 2 instead of
    // replacing the first backup.
    setNow("2024-03-05 18:00:00");
    hooks.expect(Expect::question("请确认要退出软件吗？", plat::ui::Yes));
    EXPECT_TRUE(main->FormCloseQuery());
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->caption, "失败");
    EXPECT_EQ(hooks.last()->text,
              "数据库文件" + path("data/kvrdb.fdb") +
                  "没有通过完整性检查：entries of index b_atype_parid differ from the rows of table b_atype\n"
                  "没有备份，原有的备份文件都没有改动。");
    EXPECT_EQ(backups(), 1);
    // The damage stops the backup but not the leaving: this is the second end, after the one
    // above, and the database is closed.
    EXPECT_EQ(hooks.ended, 2);
    EXPECT_FALSE(db().isOpen());
}

TEST_F(MainWindow, SizeLimits)
{
    main->show();
    main->resize(640, 480);
    // The window refuses to go below 800 by 600, so the smaller request ends at that size.
    EXPECT_EQ(main->width(), 800);
    EXPECT_EQ(main->height(), 600);
}

// Clicks the step in the guide's tree, as the user picks it.
void clickStep(TGuideFrm& g, const QString& name)
{
    const QList<QTreeWidgetItem*> items = g.trv->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    g.trv->scrollToItem(items.first());
    QTest::mouseClick(g.trv->viewport(), Qt::LeftButton, {}, g.trv->visualItemRect(items.first()).center());
    ASSERT_EQ(g.CurrentStep(), name);
}

TEST(Guide, StepsAndButtons)
{
    TGuideFrm g;
    g.show();
    // Mouse clicks need a window that is laid out and on screen, so the test waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    EXPECT_EQ(g.CurrentStep(), "开始");
    EXPECT_EQ(g.Rlbl1->text(), "欢迎使用操作向导");
    clickStep(g, "基本信息");
    g.NextClick();
    EXPECT_EQ(g.CurrentStep(), "商品信息");
    clickStep(g, "银行账户");
    g.NextClick();
    EXPECT_EQ(g.CurrentStep(), "期初建账");
    clickStep(g, "期初财务数据");
    // The step 用户权限 changes only the heading Rlbl. The two lines below it and the memo keep what
    // 期初财务数据 put there, so the memo is remembered here and compared after the move.
    const QString memo = g.mmo1->toPlainText();
    g.NextClick();
    EXPECT_EQ(g.CurrentStep(), "用户权限");
    EXPECT_EQ(g.Rlbl->text(), "用户权限");
    EXPECT_EQ(g.Rlbl1->text(), "现在我们进行期初财务数据的录入");
    EXPECT_EQ(g.Rlbl2->text(), "下一步进行数据检查");
    EXPECT_EQ(g.mmo1->toPlainText(), memo);
    clickStep(g, "开账");
    g.NextClick();
    EXPECT_EQ(g.btnDown->text(), "完成");
    EXPECT_EQ(g.CurrentStep(), "完成");
    g.PrevClick();
    EXPECT_EQ(g.btnDown->text(), "完成");
    clickStep(g, "开始");
    // Going back from the first step stays on it.
    g.PrevClick();
    EXPECT_EQ(g.CurrentStep(), "开始");
    clickStep(g, "完成");
    // On the last step the same button closes the guide as accepted instead of moving on.
    g.NextClick();
    EXPECT_EQ(g.result(), QDialog::Accepted);
}

} // namespace
