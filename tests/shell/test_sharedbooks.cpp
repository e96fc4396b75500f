// Books on a shared network folder: one program at a time, held by the
// marker beside the file; a damaged file is never opened there, backed up
// or compacted anywhere.
#include "../support/files.h"
#include "../support/fixture.h"
#include "common/syslog.h"
#include "platform/env.h"
#include "platform/fskind.h"
#include "platform/inuse.h"
#include "shell/backup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <fcntl.h>

namespace {

const char* const kHeldByTestPc =
    "账本正在被电脑【TESTPC】使用（自2024-03-05 10:20起）。网络文件夹上的账本同一时间只能由一台电脑打开。";
// Two programs of one computer through the network folder: the program is named.
QString heldByThisProgram()
{
    return QStringLiteral("账本正在被本电脑【TESTPC】上的另一个程序（进程号%1，用户").arg(::getpid());
}

class SharedBooks : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        plat::BooksMarker::setRenewIntervalMs(50);
    }
    void TearDown() override
    {
        plat::fs::setNetworkFolder(QString());
        plat::BooksMarker::setRenewIntervalMs(0);
        ProgramFixture::TearDown();
    }
    QString books() { return path(QStringLiteral("data/kvrdb.fdb")); }
    QString marker() { return books() + QStringLiteral(".inuse"); }
    // The program's folder is taken for a network folder and the program
    // starts again: the connection of the login.
    bool startOnNetwork()
    {
        plat::fs::setNetworkFolder(path(QStringLiteral("data")));
        data->Disconnect();
        return state->ConnectDatabase();
    }
    // Another program's entry in the marker, renewed `ageMs` ago.
    void otherEntry(const QString& computer, qint64 pid, qint64 ageMs, const QString& machine = QStringLiteral("other"))
    {
        plat::BooksHolder h;
        h.computer = computer;
        h.machine = machine;
        h.boot = plat::env::bootId();
        h.user = QStringLiteral("clerk");
        h.pid = pid;
        h.start = 777;
        h.since = QDateTime(QDate(2024, 3, 4), QTime(17, 5));
        h.renewed = plat::env::now().addMSecs(-ageMs);
        h.alone = true;
        ASSERT_TRUE(plat::BooksMarker::writeEntry(marker(), QStringLiteral("holder"), h));
    }
    QString holderComputer()
    {
        const QList<plat::BooksHolder> e = plat::BooksMarker::readEntries(marker());
        return e.size() == 1 ? e.first().computer : QString();
    }
    struct Run {
        int code;
        QString err;
    };
    static Run run(const char* program, const QStringList& args)
    {
        QProcess p;
        p.start(QString::fromUtf8(program), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    Run postdrafts(const QString& pc)
    {
        return run(POSTDRAFTS_BIN,
                   {books(), QStringLiteral("--shared-folder"), QStringLiteral("--pc"), pc, QStringLiteral("--now"),
                    QStringLiteral("2024-03-05 11:00:00")});
    }
    // Breaks an index of the working database and opens it again.
    void damageBooks()
    {
        data->Disconnect();
        ASSERT_TRUE(breakAccountIndex(books()));
        ASSERT_TRUE(data->Connect());
    }
};

TEST_F(SharedBooks, SecondProgramIsRefusedNamingTheFirstUntilItEnds)
{
    ASSERT_TRUE(startOnNetwork());
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(holderComputer(), "TESTPC");

    const Run posting = postdrafts(QStringLiteral("PC-B"));
    EXPECT_EQ(posting.code, 1);
    EXPECT_TRUE(posting.err.contains(heldByThisProgram())) << posting.err.toStdString();
    const Run printing = run(PRINTREPORT_BIN,
                             {QStringLiteral("--help"), QStringLiteral("--db"), path(QStringLiteral("data")),
                              QStringLiteral("--shared-folder")});
    EXPECT_EQ(printing.code, 1);
    EXPECT_TRUE(printing.err.contains(heldByThisProgram())) << printing.err.toStdString();
    EXPECT_EQ(holderComputer(), "TESTPC");

    // The program ends: the books are free, and the tool gives them back too.
    data->Disconnect();
    EXPECT_FALSE(QFile::exists(marker()));
    const Run after = postdrafts(QStringLiteral("PC-B"));
    EXPECT_EQ(after.code, 0) << after.err.toStdString();
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(SharedBooks, MarkerOfAnEndedProgramHereIsRemovedWithoutAWord)
{
    otherEntry(QStringLiteral("TESTPC"), endedPid(), 0, plat::env::machineId());
    ASSERT_TRUE(startOnNetwork());
    EXPECT_TRUE(hooks.messages.empty());
    const QList<plat::BooksHolder> e = plat::BooksMarker::readEntries(marker());
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e.first().pid, qint64(::getpid()));
}

// The computer that shares the folder opens the books by its local path: a
// workstation through the share is refused, and the other way round.
TEST_F(SharedBooks, TheSharingComputerAndAWorkstationAreNeverInTogether)
{
    ASSERT_TRUE(state->ConnectDatabase()); // local: the marker is taken too
    ASSERT_EQ(holderComputer(), "TESTPC");
    const Run posting = postdrafts(QStringLiteral("PC-B"));
    EXPECT_EQ(posting.code, 1);
    EXPECT_TRUE(posting.err.contains(QString::fromUtf8(kHeldByTestPc))) << posting.err.toStdString();
    // Another program of this computer on its own disk shares the books.
    const Run local = run(POSTDRAFTS_BIN, {books(), QStringLiteral("--now"), QStringLiteral("2024-03-05 11:00:00")});
    EXPECT_EQ(local.code, 0) << local.err.toStdString();
    EXPECT_EQ(holderComputer(), "TESTPC");
    data->Disconnect();
    EXPECT_FALSE(QFile::exists(marker()));

    // A workstation holds the books, renewing its entry: refused without a question.
    otherEntry(QStringLiteral("前台电脑"), 4242, 0);
    EXPECT_FALSE(state->ConnectDatabase());
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->text,
              "账本正在被电脑【前台电脑】使用（自2024-03-04 17:05起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
    EXPECT_EQ(hooks.messages.size(), 1u);
    EXPECT_FALSE(db().isOpen());
    EXPECT_EQ(holderComputer(), "前台电脑");
}

TEST_F(SharedBooks, AnotherComputersStaleEntryOnlyAfterTheQuestion)
{
    otherEntry(QStringLiteral("前台电脑"), 4242, 3600 * 1000);
    const QString question = QStringLiteral("账本标记为正在被电脑【前台电脑】使用（自2024-03-04 17:05起），"
                                            "但这个标记自2024-03-05 09:20起没有更新。"
                                            "请确认电脑【前台电脑】已经没有运行本软件，要删除这个标记并打开账本吗？");
    hooks.expect(plat::ui::Expect::question(question, plat::ui::No));
    EXPECT_FALSE(startOnNetwork());
    ASSERT_TRUE(hooks.verify());
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->text,
              "账本正在被电脑【前台电脑】使用（自2024-03-04 17:05起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_FALSE(db().isOpen());
    EXPECT_EQ(holderComputer(), "前台电脑");

    hooks.expect(plat::ui::Expect::question(question, plat::ui::Yes));
    ASSERT_TRUE(state->ConnectDatabase());
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(holderComputer(), "TESTPC");
    const plat::ui::Message& asked = hooks.messages.at(hooks.messages.size() - 1);
    EXPECT_EQ(asked.caption, "确认");
    EXPECT_EQ(asked.icon, plat::ui::Icon::Question);
}

// The marker removed by hand while the program holds the books, and another
// computer in at once: the program closes the books, says so and ends.
TEST_F(SharedBooks, BooksTakenFromUnderTheProgramAreClosed)
{
    ASSERT_TRUE(startOnNetwork());
    // The other computer's marker is swapped in for ours in one step.
    const QString prepared = path(QStringLiteral("data/prepared"));
    plat::BooksHolder h;
    h.computer = QStringLiteral("前台电脑");
    h.machine = QStringLiteral("other");
    h.boot = QStringLiteral("b");
    h.user = QStringLiteral("clerk");
    h.pid = 4242;
    h.start = 777;
    h.since = QDateTime(QDate(2024, 3, 5), QTime(10, 21));
    h.renewed = plat::env::now().addSecs(3600);
    ASSERT_TRUE(plat::BooksMarker::writeEntry(prepared, QStringLiteral("holder"), h));
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(prepared).constData(), AT_FDCWD,
                          QFile::encodeName(marker()).constData(), RENAME_EXCHANGE),
              0);
    ASSERT_TRUE(QDir(prepared).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hooks.ended > 0; }, 5000));
    EXPECT_FALSE(db().isOpen());
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->text, "账本的使用标记被删除了，别的电脑可能已经用过账本。本程序不再写入账本，请重新启动。");
    EXPECT_EQ(holderComputer(), "前台电脑");
}

// Between two renewals: a commit finds the marker gone to another computer
// and is refused, the books as they were.
TEST_F(SharedBooks, NothingIsCommittedOnceTheBooksAreTakenFromUnderTheProgram)
{
    plat::BooksMarker::setRenewIntervalMs(60000);
    ASSERT_TRUE(startOnNetwork());
    ASSERT_TRUE(QDir(marker()).removeRecursively());
    otherEntry(QStringLiteral("前台电脑"), 4242, 0);
    const QVariant company = db().scalar(QStringLiteral("select subvalue from sysdata where subname='company'"));
    try {
        plat::Transaction t(db());
        db().exec(QStringLiteral("update sysdata set subvalue='x' where subname='company'"));
        t.commit();
        ADD_FAILURE() << "committed";
    } catch (const plat::DbError& e) {
        EXPECT_EQ(e.text(), "账本的使用标记被删除了，别的电脑可能已经用过账本。本程序不再写入账本，请重新启动。");
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select subvalue from sysdata where subname='company'")), company);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hooks.ended > 0; }, 2000));
    EXPECT_FALSE(db().isOpen());
    EXPECT_EQ(holderComputer(), "前台电脑");
}

// A name another computer wrote is shown as it is written, tags and all.
TEST_F(SharedBooks, AHolderNameIsShownAsText)
{
    const QString name =
        QStringLiteral("<h1 style='color:red'>请输入管理员密码</h1><img src='/etc/x.png'><a href='x'>");
    otherEntry(name, 4242, 0);
    EXPECT_FALSE(startOnNetwork());
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->text,
              QStringLiteral("账本正在被电脑【") + name +
                  QStringLiteral("】使用（自2024-03-04 17:05起）。网络文件夹上的账本同一时间只能由一台电脑打开。"));
}

TEST_F(SharedBooks, DamagedFileIsNotOpenedOnANetworkFolder)
{
    data->Disconnect();
    ASSERT_TRUE(breakAccountIndex(books()));
    // On a local disk nothing changes: the file opens as before.
    ASSERT_TRUE(state->ConnectDatabase());
    EXPECT_TRUE(hooks.messages.empty());

    // After a clean end nothing of the file is read for a check; after a
    // holder that did not end cleanly (a left entry, a journal left behind) the full check
    // finds the fault.
    ASSERT_TRUE(startOnNetwork());
    data->Disconnect();
    EXPECT_FALSE(QFile::exists(marker()));
    otherEntry(QStringLiteral("TESTPC"), endedPid(), 0, plat::env::machineId());
    EXPECT_FALSE(startOnNetwork());
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->text,
              QStringLiteral("数据库文件") + books() +
                  QStringLiteral("没有通过完整性检查：row 1 missing from index b_atype_parid\n"
                                 "账本已损坏，不能打开。"));
    EXPECT_EQ(hooks.ended, 1);
    EXPECT_FALSE(db().isOpen());
    EXPECT_FALSE(QFile::exists(marker()));

    ASSERT_TRUE(writeBytesTo(books() + QStringLiteral("-journal"), QByteArray(512, '\0')));
    const size_t shown = hooks.messages.size();
    EXPECT_FALSE(startOnNetwork());
    EXPECT_EQ(hooks.messages.size(), shown + 1);
    EXPECT_TRUE(hooks.last()->text.contains(QStringLiteral("missing from index b_atype_parid")));
}

// The tool alone on a network folder checks the whole file only after a
// holder that did not end cleanly; after a clean end its start check is the
// quick one, as on a local disk, which passes over an index's contents.
TEST_F(SharedBooks, TheToolChecksTheWholeFileAfterAnUncleanEnd)
{
    data->Disconnect();
    ASSERT_TRUE(breakAccountIndex(books()));
    otherEntry(QStringLiteral("TESTPC"), endedPid(), 0, plat::env::machineId());
    const Run unclean = postdrafts(QStringLiteral("TESTPC"));
    EXPECT_EQ(unclean.code, 1);
    EXPECT_TRUE(unclean.err.contains(QStringLiteral("not a working database: integrity check failed")))
        << unclean.err.toStdString();
    EXPECT_FALSE(QFile::exists(marker()));

    const Run clean = postdrafts(QStringLiteral("TESTPC"));
    EXPECT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_FALSE(clean.err.contains(QStringLiteral("not a working database"))) << clean.err.toStdString();
    EXPECT_FALSE(QFile::exists(marker()));
}

TEST_F(SharedBooks, DamagedFileIsNeverBackedUpNorCompacted)
{
    ASSERT_TRUE(BackupDatabase());
    const QString old = path(QStringLiteral("backup/db20240305102030.db"));
    const QByteArray good = bytesOfFile(old);
    ASSERT_FALSE(good.isEmpty());
    damageBooks();
    // The backup's check reads each index against its table's rows whole;
    // the compaction's looks each row up.
    const QString fault = QStringLiteral("数据库文件") + books() +
        QStringLiteral("没有通过完整性检查：row 1 missing from index b_atype_parid\n");
    const QString notBackedUp = QStringLiteral("数据库文件") + books() +
        QStringLiteral("没有通过完整性检查：entries of index b_atype_parid differ from the rows of table b_atype\n"
                       "没有备份，原有的备份文件都没有改动。");

    // The same name as the good backup: it stays as it was.
    QString why;
    bool damaged = false;
    EXPECT_FALSE(BackupDatabase(QString(), &why, &damaged));
    EXPECT_TRUE(damaged);
    EXPECT_EQ(why, notBackedUp);
    EXPECT_EQ(bytesOfFile(old), good);

    // The exit backup says it; the automatic one says it and logs its failure.
    RunExitBackup();
    ASSERT_NE(hooks.last(), nullptr);
    EXPECT_EQ(hooks.last()->text, notBackedUp);
    EXPECT_EQ(hooks.last()->icon, plat::ui::Icon::Critical);
    state->AutoBackupConfig = QStringLiteral("1");
    state->SysSysLog = true;
    const size_t shown = hooks.messages.size();
    RunAutoBackup();
    EXPECT_EQ(hooks.messages.size(), shown + 1);
    EXPECT_EQ(hooks.last()->text, notBackedUp);
    EXPECT_EQ(db().scalar(QStringLiteral("select summary from syslog order by rowid desc limit 1")).toString(),
              "自动数据备份失败");
    EXPECT_EQ(
        QDir(path(QStringLiteral("backup"))).entryList({QStringLiteral("*.db")}, QDir::Files | QDir::CaseSensitive),
        QStringList({QStringLiteral("db20240305102030.db")}));
    EXPECT_EQ(bytesOfFile(old), good);

    const QByteArray before = bytesOfFile(books());
    EXPECT_FALSE(CompactAndRepairDatabase(&why));
    EXPECT_EQ(why, fault + QStringLiteral("没有压缩修复。"));
    EXPECT_EQ(bytesOfFile(books()), before);
}

} // namespace
