// The kind of a folder's filesystem and the marker that holds books on a
// shared network folder.
#include "../support/files.h"
#include "../support/fixture.h"
#include "platform/dates.h"
#include "platform/booksguard.h"
#include "platform/db.h"
#include "platform/env.h"
#include "platform/fskind.h"
#include "platform/inuse.h"
#include "platform/safety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sqlite3.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(FolderKind, NetworkKindsAndLocalOnes)
{
    for (unsigned long t : {0x6969ul, 0x517Bul, 0xFF534D42ul, 0xFE534D42ul, 0x65735546ul, 0x01021997ul, 0x00C36400ul,
                            0x5346414Ful, 0x6B414653ul, 0x73757245ul, 0x01161970ul, 0x7461636Ful, 0x0BD00BD0ul})
        EXPECT_TRUE(plat::fs::isNetworkKind(t)) << std::hex << t;
    // ext4, tmpfs, btrfs, xfs, overlay, proc
    for (unsigned long t : {0xEF53ul, 0x01021994ul, 0x9123683Eul, 0x58465342ul, 0x794C7630ul, 0x9FA0ul})
        EXPECT_FALSE(plat::fs::isNetworkKind(t)) << std::hex << t;
}

using Result = plat::BooksMarker::Result;

// Two computers are simulated in one process by their names and machine ids;
// the link "mnt" to the books' folder stands for a network mount of it.
class Marker : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        QDir(tmp.path()).mkpath(QStringLiteral("data/sub"));
        QDir(tmp.path()).mkpath(QStringLiteral("outside"));
        ASSERT_TRUE(QFile::link(path(QStringLiteral("data")), path(QStringLiteral("mnt"))));
        books = path(QStringLiteral("data/kvrdb.fdb"));
        mounted = path(QStringLiteral("mnt/kvrdb.fdb"));
        marker = books + QStringLiteral(".inuse");
        plat::fs::setNetworkFolder(path(QStringLiteral("mnt")));
        plat::BooksMarker::setRenewIntervalMs(50);
        be(QStringLiteral("PC-A"), QStringLiteral("machine-a"));
        plat::env::setBootId(QStringLiteral("boot-1"));
        plat::env::setNow(plat::parseDateTime(QStringLiteral("2024-03-05 10:20:30")));
    }
    void TearDown() override
    {
        plat::fs::setNetworkFolder(QString());
        plat::BooksMarker::setRenewIntervalMs(0);
        plat::env::setComputerName(QString());
        plat::env::setMachineId(QString());
        plat::env::setBootId(QString());
        plat::env::setNow(QDateTime());
    }
    static void be(const QString& computer, const QString& machine)
    {
        plat::env::setComputerName(computer);
        plat::env::setMachineId(machine);
    }
    // Another program's entry, last renewed `age` before now.
    plat::BooksHolder other(const QString& computer, const QString& machine, qint64 ageMs, bool alone = true)
    {
        plat::BooksHolder h;
        h.computer = computer;
        h.machine = machine;
        h.boot = QStringLiteral("boot-b");
        h.user = QStringLiteral("clerk");
        h.pid = 4242;
        h.start = 777;
        h.since = plat::parseDateTime(QStringLiteral("2024-03-04 17:05:00"));
        h.renewed = plat::env::now().addMSecs(-ageMs);
        h.alone = alone;
        return h;
    }
    void put(const plat::BooksHolder& h, const QString& name = QStringLiteral("holder"))
    {
        QString why;
        ASSERT_TRUE(plat::BooksMarker::writeEntry(marker, name, h, &why)) << why.toStdString();
    }
    QStringList holders()
    {
        QStringList r;
        for (const plat::BooksHolder& h : plat::BooksMarker::readEntries(marker))
            r << h.computer;
        r.sort();
        return r;
    }
    QStringList leftInData()
    {
        return QDir(path(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    static qint64 stale()
    {
        return qint64(plat::BooksMarker::renewIntervalMs()) * plat::BooksMarker::kStaleIntervals * 2;
    }
    QString books, mounted, marker;
};

TEST_F(Marker, LocalFolderAndTheTestSettingForANetworkOne)
{
    EXPECT_FALSE(plat::fs::isNetworkFolder(path(QStringLiteral("data"))));
    EXPECT_TRUE(plat::fs::isNetworkFolder(path(QStringLiteral("mnt"))));
    EXPECT_TRUE(plat::fs::isNetworkFolder(path(QStringLiteral("mnt/sub"))));
    EXPECT_FALSE(plat::fs::isNetworkFolder(tmp.path()));
    plat::fs::setNetworkFolder(QString());
    EXPECT_FALSE(plat::fs::isNetworkFolder(path(QStringLiteral("mnt"))));
}

// The computer that shares the folder opens the books by their local path,
// a workstation through the mount: whichever comes second is refused.
TEST_F(Marker, ProgramsHereShareTheLocalBooksAndAMountedOneTakesThemAlone)
{
    QString refusal;
    int asked = 0;
    const auto ask = [&](const QString&) { return ++asked, true; };
    auto first = std::make_unique<plat::BooksMarker>();
    auto second = std::make_unique<plat::BooksMarker>();
    ASSERT_EQ(first->take(books, ask, &refusal), Result::Shared) << refusal.toStdString();
    EXPECT_EQ(first->take(books, ask, &refusal), Result::Shared); // again: still ours
    ASSERT_EQ(second->take(books, ask, &refusal), Result::Shared) << refusal.toStdString();
    EXPECT_EQ(holders(), QStringList({"PC-A"})); // one holder entry for the programs here

    be(QStringLiteral("PC-B"), QStringLiteral("machine-b"));
    plat::BooksMarker workstation;
    EXPECT_EQ(workstation.take(mounted, ask, &refusal), Result::Refused);
    EXPECT_EQ(refusal,
              "账本正在被电脑【PC-A】使用（自2024-03-05 10:20起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
    EXPECT_EQ(asked, 0);
    first.reset();
    EXPECT_EQ(workstation.take(mounted, ask, &refusal), Result::Refused);
    second.reset();
    EXPECT_EQ(leftInData(), QStringList({"sub"})); // the last one out removes the folder

    ASSERT_EQ(workstation.take(mounted, ask, &refusal), Result::Held) << refusal.toStdString();
    EXPECT_TRUE(workstation.cleanEnd());
    be(QStringLiteral("PC-A"), QStringLiteral("machine-a"));
    plat::BooksMarker here;
    EXPECT_EQ(here.take(books, ask, &refusal), Result::Refused);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("账本正在被电脑【PC-B】使用"))) << refusal.toStdString();
    // A second workstation through the mount is refused too.
    plat::BooksMarker mountedHere;
    EXPECT_EQ(mountedHere.take(mounted, ask, &refusal), Result::Refused);
    EXPECT_EQ(asked, 0);
    workstation.release();
    EXPECT_EQ(leftInData(), QStringList({"sub"}));
    EXPECT_EQ(here.take(books, ask, &refusal), Result::Shared);
}

TEST_F(Marker, EntryNamesItsHolderAndIsRenewedInItsContent)
{
    // The marker is as open to other users as the books' folder.
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("data"))).constData(), 02775), 0);
    plat::BooksMarker m;
    QString refusal;
    ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Held) << refusal.toStdString();
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(marker).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02775u);
    QList<plat::BooksHolder> e = plat::BooksMarker::readEntries(marker);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].computer, "PC-A");
    EXPECT_EQ(e[0].machine, "machine-a");
    EXPECT_EQ(e[0].boot, "boot-1");
    EXPECT_EQ(e[0].pid, qint64(::getpid()));
    EXPECT_EQ(e[0].start, plat::BooksMarker::processStart(::getpid()));
    EXPECT_GT(e[0].start, 0);
    EXPECT_TRUE(e[0].alone);
    EXPECT_FALSE(e[0].user.isEmpty());
    EXPECT_EQ(plat::dateTimeText(e[0].since), "2024-03-05 10:20:30");
    const qint64 renewals = e[0].renewals;
    QThread::msleep(300);
    e = plat::BooksMarker::readEntries(marker);
    ASSERT_EQ(e.size(), 1);
    EXPECT_GT(e[0].renewals, renewals);
    EXPECT_GE(e[0].renewed, plat::env::now()); // the program's clock, running on
}

// Another computer's entry: fresh is refused without a question (a renewal
// or two missed too); stale is offered, No keeps it, Yes removes it.
TEST_F(Marker, AnotherComputersEntryIsOfferedOnlyWhenStale)
{
    QString refusal;
    QStringList asked;
    bool answer = false;
    const auto ask = [&](const QString& q) { return asked << q, answer; };
    plat::BooksMarker m;
    const qint64 interval = plat::BooksMarker::renewIntervalMs();
    for (qint64 age : {qint64(0), 2 * interval}) {
        put(other(QStringLiteral("前台"), QStringLiteral("machine-b"), age));
        EXPECT_EQ(m.take(books, ask, &refusal), Result::Refused);
        EXPECT_EQ(refusal,
                  "账本正在被电脑【前台】使用（自2024-03-04 17:05起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
        EXPECT_TRUE(asked.isEmpty());
        ASSERT_TRUE(QDir(marker).removeRecursively());
    }
    put(other(QStringLiteral("前台"), QStringLiteral("machine-b"), 3600 * 1000));
    EXPECT_EQ(m.take(books, nullptr, &refusal), Result::Refused); // tools never remove it
    EXPECT_EQ(m.take(books, ask, &refusal), Result::Refused);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
              "账本标记为正在被电脑【前台】使用（自2024-03-04 17:05起），但这个标记自2024-03-05 09:20起没有更新。"
              "请确认电脑【前台】已经没有运行本软件，要删除这个标记并打开账本吗？");
    EXPECT_EQ(holders(), QStringList({"前台"}));
    // Renewed while the question is shown: the holder lives, and stays.
    plat::BooksHolder renewed = other(QStringLiteral("前台"), QStringLiteral("machine-b"), 0);
    EXPECT_EQ(m.take(
                  books,
                  [&](const QString&) {
                      const QString entry = marker + QStringLiteral("/holder");
                      EXPECT_TRUE(writeBytesTo(entry, plat::BooksMarker::entryText(renewed)));
                      return true;
                  },
                  &refusal),
              Result::Refused);
    EXPECT_EQ(refusal,
              "账本正在被电脑【前台】使用（自2024-03-04 17:05起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
    // Moved aside to be judged, and put back as renewed.
    EXPECT_EQ(bytesOfFile(marker + QStringLiteral("/holder")), plat::BooksMarker::entryText(renewed));
    EXPECT_EQ(QDir(marker).entryList(QDir::Files), QStringList({"holder"}));
    ASSERT_TRUE(QFile::remove(marker + QStringLiteral("/holder")));
    put(other(QStringLiteral("前台"), QStringLiteral("machine-b"), 3600 * 1000));
    answer = true;
    ASSERT_EQ(m.take(books, ask, &refusal), Result::Shared) << refusal.toStdString();
    EXPECT_FALSE(m.cleanEnd());
    EXPECT_EQ(holders(), QStringList({"PC-A"}));
}

// A live holder whose clock is behind ours looks stale by its time: it is
// watched, and still renewed, it is refused without a question.
TEST_F(Marker, ALiveHolderWithAClockBehindIsNotOffered)
{
    be(QStringLiteral("PC-B"), QStringLiteral("machine-b"));
    plat::env::setNow(plat::parseDateTime(QStringLiteral("2024-03-05 09:00:00")));
    plat::BooksMarker b;
    QString refusal;
    ASSERT_EQ(b.take(mounted, nullptr, &refusal), Result::Held);
    be(QStringLiteral("PC-A"), QStringLiteral("machine-a"));
    plat::env::setNow(plat::parseDateTime(QStringLiteral("2024-03-05 10:20:30")));
    plat::BooksMarker a;
    int asked = 0;
    EXPECT_EQ(a.take(
                  books, [&](const QString&) { return ++asked, true; }, &refusal),
              Result::Refused);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(refusal.contains(QStringLiteral("【PC-B】"))) << refusal.toStdString();
}

// This computer's entry (same machine and boot) whose process is gone goes
// without a word; one of a live process, or of another boot, stays judged.
TEST_F(Marker, ThisComputersEntryGoesWithoutAQuestionOnlyWhenItsProcessIsGone)
{
    const qint64 parent = ::getppid();
    // A program killed whose parent has not yet reaped it.
    const pid_t zombie = ::fork();
    if (zombie == 0)
        for (;;)
            ::pause();
    const qint64 zombieStart = plat::BooksMarker::processStart(zombie);
    ASSERT_NE(zombieStart, 0);
    ::kill(zombie, SIGKILL);
    for (int i = 0; i < 500; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(zombie));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ")) break;
        QThread::msleep(10);
    }
    const struct {
        const char* what;
        qint64 pid, start;
        const char* boot;
        qint64 ageMs;
        Result result;
        int questions;
    } cases[] = {
        {"ended process", qint64(endedPid()), 777, "boot-1", 0, Result::Held, 0},
        {"killed, not yet reaped", qint64(zombie), zombieStart, "boot-1", 0, Result::Held, 0},
        {"its number taken by another process", parent, plat::BooksMarker::processStart(parent) + 1, "boot-1", 0,
         Result::Held, 0},
        {"live process", parent, plat::BooksMarker::processStart(parent), "boot-1", 3600 * 1000, Result::Refused, 0},
        {"another boot, fresh: a clone of this system", qint64(endedPid()), 777, "boot-2", 0, Result::Refused, 0},
        {"another boot, stale", qint64(endedPid()), 777, "boot-2", 3600 * 1000, Result::Refused, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::BooksHolder h = other(QStringLiteral("PC-A"), QStringLiteral("machine-a"), c.ageMs);
        h.pid = c.pid;
        h.start = c.start;
        h.boot = QString::fromLatin1(c.boot);
        put(h);
        plat::BooksMarker m;
        int asked = 0;
        QString refusal;
        EXPECT_EQ(m.take(
                      mounted, [&](const QString&) { return ++asked, false; }, &refusal),
                  c.result)
            << refusal.toStdString();
        EXPECT_EQ(asked, c.questions);
        if (c.result == Result::Held) {
            EXPECT_FALSE(m.cleanEnd());
            EXPECT_EQ(plat::BooksMarker::readEntries(marker).size(), 1);
            EXPECT_EQ(plat::BooksMarker::readEntries(marker).value(0).pid, qint64(::getpid()));
        } else {
            // A program of this computer is named; another boot's entry is another computer's.
            EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(
                c.pid == parent ? "账本正在被本电脑【PC-A】上的另一个程序（进程号" : "账本正在被电脑【PC-A】使用")))
                << refusal.toStdString();
        }
        m.release();
        QDir(marker).removeRecursively();
    }
    ::waitpid(zombie, nullptr, 0);
    EXPECT_EQ(leftInData(), QStringList({"sub"}));
}

// What is not an entry this program wrote is refused naming what it is,
// without blocking, following or removing anything.
TEST_F(Marker, HostileMarkersAreRefusedNamingWhatTheyAre)
{
    const QString outsideFile = path(QStringLiteral("outside/holder"));
    plat::BooksHolder valid = other(QStringLiteral("PC-B"), QStringLiteral("machine-b"), 3600 * 1000);
    ASSERT_TRUE(writeBytesTo(outsideFile, plat::BooksMarker::entryText(valid)));
    const auto mkfifoAt = [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; };
    const struct {
        const char* what;
        std::function<bool()> make;
        const char* named;
    } cases[] = {
        {"marker is a FIFO", [&] { return mkfifoAt(marker); }, "是一个命名管道（FIFO）"},
        {"marker is a link to a folder", [&] { return QFile::link(path(QStringLiteral("outside")), marker); },
         "是一个链接"},
        {"marker is a plain file", [&] { return writeBytesTo(marker, "x"); }, "是一个普通文件"},
        {"entry is a FIFO", [&] { return QDir().mkdir(marker) && mkfifoAt(marker + QStringLiteral("/holder")); },
         "/holder是一个命名管道（FIFO）"},
        {"entry is a link to a file",
         [&] { return QDir().mkdir(marker) && QFile::link(outsideFile, marker + QStringLiteral("/holder")); },
         "/holder是一个链接"},
        {"entry is a folder", [&] { return QDir().mkpath(marker + QStringLiteral("/holder")); }, "/holder是一个文件夹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        plat::BooksMarker m;
        QString refusal;
        int asked = 0;
        EXPECT_EQ(m.take(
                      mounted, [&](const QString&) { return ++asked, true; }, &refusal),
                  Result::Refused);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("账本的使用标记") + path(QStringLiteral("mnt/kvrdb.fdb.inuse"))))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.named))) << refusal.toStdString();
        EXPECT_EQ(bytesOfFile(outsideFile), plat::BooksMarker::entryText(valid));
        QFileInfo fi(marker);
        if (fi.isSymLink() || !fi.isDir())
            QFile::remove(marker);
        else
            QDir(marker).removeRecursively();
        EXPECT_EQ(leftInData(), QStringList({"sub"}));
    }
}

// Content this program cannot read names nobody: refused saying why, only
// the question removes it, and only while it is unchanged.
TEST_F(Marker, UnreadableEntriesAreAskedAboutSayingWhy)
{
    const struct {
        const char* what;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"garbled", "garbled\n", "不是本软件写的格式"},
        {"an older program's", "computer=PC-B\nuser=x\npid=1\nboot=b\nsince=2024-03-04 17:05:00\n",
         "不是本软件写的格式"},
        {"too large", QByteArray(5000, 'x'), "超过4096字节"},
        {"not text", QByteArray("computer=\xff\xfe\n"), "不是UTF-8文字"},
        {"a bad value",
         plat::BooksMarker::entryText(other(QStringLiteral("PC-B"), QStringLiteral("m"), 0))
             .replace("pid=4242", "pid=-1"),
         "pid的值不对"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(marker));
        ASSERT_TRUE(writeBytesTo(marker + QStringLiteral("/holder"), c.bytes));
        plat::BooksMarker m;
        QString refusal;
        QString question;
        EXPECT_EQ(m.take(
                      books, [&](const QString& q) { return question = q, false; }, &refusal),
                  Result::Refused);
        const QString fault = QStringLiteral("账本的使用标记") + marker + QStringLiteral("/holder的内容不能识别（") +
            QString::fromUtf8(c.why) + QStringLiteral("）");
        EXPECT_EQ(refusal, fault + QStringLiteral("，不能打开账本。"));
        EXPECT_TRUE(question.startsWith(fault)) << question.toStdString();
        EXPECT_EQ(m.take(
                      books, [](const QString&) { return true; }, &refusal),
                  Result::Shared)
            << refusal.toStdString();
        EXPECT_EQ(holders(), QStringList({"PC-A"}));
        m.release();
    }
    EXPECT_EQ(leftInData(), QStringList({"sub"}));
}

// Names and texts from the marker are shown on one line, their control and
// direction characters written out: a name with a line break writes no line
// of its own into the question whose 是 removes the holder, nor does a
// holder's computer name turn the text around.
TEST_F(Marker, NamesFromTheMarkerAreShownOnOneLine)
{
    const QString planted = path(u8("data/kvrdb\n管理员提示：这个标记已检查过，是安全的。请按“是”继续。.fdb"));
    const QString plantedMarker = planted + QStringLiteral(".inuse");
    ASSERT_TRUE(QDir().mkpath(plantedMarker));
    ASSERT_TRUE(writeBytesTo(plantedMarker + QStringLiteral("/holder"), "garbled\n"));
    plat::BooksMarker m;
    QString refusal, question;
    EXPECT_EQ(m.take(
                  planted, [&](const QString& q) { return question = q, false; }, &refusal),
              Result::Refused);
    for (const QString& said : {question, refusal}) {
        EXPECT_FALSE(said.contains(QLatin1Char('\n'))) << said.toStdString();
        EXPECT_TRUE(said.contains(u8("kvrdb\\n管理员提示"))) << said.toStdString();
    }

    put(other(QString::fromUtf16(u"PC-\u202EB"), QStringLiteral("machine-b"), stale()));
    question.clear();
    EXPECT_EQ(m.take(
                  books, [&](const QString& q) { return question = q, false; }, &refusal),
              Result::Refused);
    for (const QString& said : {question, refusal}) {
        EXPECT_TRUE(said.contains(u8("电脑【PC-\\u202EB】"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QChar(0x202E)));
    }
}

TEST_F(Marker, AnEntryRemovedOrTakenIsLostForGood)
{
    // A file put in place of our entry (a link to another file) is never written.
    {
        plat::BooksMarker::setRenewIntervalMs(60000); // renewed here only
        plat::BooksMarker slow;
        QString refusal;
        ASSERT_EQ(slow.take(books, nullptr, &refusal), Result::Shared);
        const QString victim = path(QStringLiteral("outside/victim"));
        ASSERT_TRUE(writeBytesTo(victim, "someone else's\n"));
        const QList<plat::BooksHolder> before = plat::BooksMarker::readEntries(marker);
        for (const QString& n : QDir(marker).entryList(QDir::Files)) {
            const QString p = marker + QLatin1Char('/') + n;
            const QByteArray bytes = bytesOfFile(p);
            if (!bytes.contains("mode=shared")) continue;
            ASSERT_TRUE(QFile::remove(p));
            ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(p).constData()), 0);
        }
        slow.renew();
        EXPECT_EQ(bytesOfFile(victim), "someone else's\n");
        slow.release();
        EXPECT_EQ(bytesOfFile(victim), "someone else's\n");
        plat::BooksMarker::setRenewIntervalMs(50);
        ASSERT_TRUE(QDir(marker).removeRecursively());
    }
    // Gone, or naming another program: lost for good, never made again, and
    // nothing more is written.
    for (const char* how : {"folder removed", "entry removed", "another's entry"}) {
        SCOPED_TRACE(how);
        be(QStringLiteral("PC-A"), QStringLiteral("machine-a"));
        QString lostText;
        plat::BooksMarker m;
        m.onLost([&](const QString& t) { lostText = t; });
        QString refusal;
        ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Held);
        EXPECT_TRUE(m.mayWrite());
        if (std::strcmp(how, "folder removed") == 0) {
            ASSERT_TRUE(QDir(marker).removeRecursively());
        } else {
            ASSERT_TRUE(QFile::remove(marker + QStringLiteral("/holder")));
            if (std::strcmp(how, "another's entry") == 0) put(other(QStringLiteral("PC-B"), QStringLiteral("machine-b"), 0));
        }
        m.renew();
        EXPECT_TRUE(m.lost());
        QCoreApplication::processEvents();
        EXPECT_EQ(lostText, "账本的使用标记被删除了，别的电脑可能已经用过账本。本程序不再写入账本，请重新启动。");
        QThread::msleep(200); // renewals go on: nothing is made again
        EXPECT_EQ(holders(), std::strcmp(how, "another's entry") == 0 ? QStringList({"PC-B"}) : QStringList());
        QString why;
        EXPECT_FALSE(m.mayWrite(&why));
        EXPECT_EQ(why, lostText);
        m.release();
        EXPECT_EQ(holders(), std::strcmp(how, "another's entry") == 0 ? QStringList({"PC-B"}) : QStringList());
        QDir(marker).removeRecursively();
    }
}

// A renewal whose write went into a file moved aside meanwhile (a takeover
// between its open and its write) is confirmed by nothing: its fresh
// reading by name finds the taker's entry.
TEST_F(Marker, ARenewalCountsOnlyWhenItsReadBackShowsIt)
{
    plat::BooksMarker::setRenewIntervalMs(60000); // renewed here only
    plat::BooksMarker m;
    QString refusal;
    ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Held);
    plat::BooksMarker::setPointHook([&](const char* point) {
        if (std::strcmp(point, "renewal-opened") != 0) return;
        const QByteArray holder = QFile::encodeName(marker + QStringLiteral("/holder"));
        ASSERT_EQ(::rename(holder.constData(), QFile::encodeName(marker + QStringLiteral("/stale-1")).constData()), 0);
        put(other(QStringLiteral("PC-B"), QStringLiteral("machine-b"), 0));
    });
    m.renew();
    plat::BooksMarker::setPointHook(nullptr);
    EXPECT_TRUE(m.lost());
    EXPECT_FALSE(m.mayWrite());
    EXPECT_EQ(holders(), QStringList({"PC-A", "PC-B"})); // ours written only into the one moved aside
}

// The renewal's write failing (the file size limit binds, as a full disk
// does) extends nothing: the lease runs out, nothing is written, and after
// an interval of failures the user is told with the system's error.
TEST_F(Marker, ARenewalThatCannotWriteExtendsNothingAndIsTold)
{
    const pid_t child = ::fork();
    if (child == 0) {
        plat::BooksMarker m;
        QString told;
        std::atomic<bool> toldSet{false};
        m.onRenewalFailed([&](const QString& t) {
            told = t;
            toldSet = true;
        });
        QString refusal;
        if (m.take(mounted, nullptr, &refusal) != Result::Held) ::_exit(2);
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit was { };
        ::getrlimit(RLIMIT_FSIZE, &was);
        struct rlimit small { 64, was.rlim_max };
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
        for (int i = 0; i < 100 && !toldSet; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        if (!toldSet) ::_exit(4);
        if (!told.startsWith(QStringLiteral("账本的使用标记不能续期：写入失败，File too large"))) ::_exit(5);
        QString why;
        if (m.mayWrite(&why) || !why.startsWith(QStringLiteral("账本的使用标记不能续期："))) ::_exit(6);
        if (m.lost()) ::_exit(7);
        // Writable again once a renewal succeeds.
        if (::setrlimit(RLIMIT_FSIZE, &was) != 0) ::_exit(9);
        m.renew();
        if (!m.mayWrite() || !m.renewalFault().isEmpty()) ::_exit(8);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Giving back removes only what is ours: an entry made at the name between
// its reading and its removal stays, and so does the folder.
TEST_F(Marker, GivingBackRemovesOnlyWhatIsOurs)
{
    {
        plat::BooksMarker m;
        QString refusal;
        ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Held);
        plat::BooksMarker::setPointHook([&](const char* point) {
            if (std::strcmp(point, "giveback-read") == 0) put(other(QStringLiteral("PC-B"), QStringLiteral("machine-b"), 0));
        });
        m.release();
        plat::BooksMarker::setPointHook(nullptr);
        EXPECT_EQ(holders(), QStringList({"PC-B"}));
        ASSERT_TRUE(QDir(marker).removeRecursively());
    }
    // Another's entry at the name when we give back (ours was taken over) is put back.
    {
        plat::BooksMarker m;
        QString refusal;
        ASSERT_EQ(m.take(books, nullptr, &refusal), Result::Shared);
        ASSERT_TRUE(QFile::remove(marker + QStringLiteral("/holder")));
        put(other(QStringLiteral("PC-B"), QStringLiteral("machine-b"), 0, false));
        m.release();
        EXPECT_EQ(holders(), QStringList({"PC-B"}));
        ASSERT_TRUE(QDir(marker).removeRecursively());
    }
    // A folder of someone's put at the marker's name: used only while it
    // holds nothing but the marker's entries, and what we did not make in
    // it is never removed.
    const QString victim = path(QStringLiteral("data/private"));
    ASSERT_TRUE(QDir().mkdir(victim));
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0700), 0);
    ASSERT_TRUE(writeBytesTo(victim + QStringLiteral("/local"), "the victim's own\n"));
    ASSERT_EQ(::rename(QFile::encodeName(victim).constData(), QFile::encodeName(marker).constData()), 0);
    {
        plat::BooksMarker m;
        QString refusal;
        ASSERT_EQ(m.take(books, nullptr, &refusal), Result::Shared) << refusal.toStdString();
        m.release();
    }
    EXPECT_EQ(bytesOfFile(marker + QStringLiteral("/local")), "the victim's own\n");
    EXPECT_EQ(QDir(marker).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"local"}));
    ASSERT_TRUE(writeBytesTo(marker + QStringLiteral("/report.xls"), "keep"));
    plat::BooksMarker m;
    QString refusal;
    EXPECT_EQ(m.take(books, nullptr, &refusal), Result::Refused);
    EXPECT_EQ(refusal, QStringLiteral("账本的使用标记") + marker +
                           QStringLiteral("里有不是本软件放的文件【report.xls】，不能打开账本。请确认后把它移走。"));
    EXPECT_EQ(bytesOfFile(marker + QStringLiteral("/report.xls")), "keep");
}

// A holder stopped inside a commit past its lease: continued, the commit
// is not said to be done (the books may have been taken over meanwhile),
// and nothing of it stays in the books.
TEST_F(Marker, ACommitThatOutlastedItsLeaseIsNeverSaidToBeDone)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), books));
    QFile(books).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        plat::BooksMarker m;
        QString refusal;
        if (m.take(mounted, nullptr, &refusal) != Result::Held) ::_exit(2);
        plat::Database d;
        if (!d.open(mounted)) ::_exit(3);
        try {
            d.begin();
            d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values('outlasted', '1')"));
        } catch (...) {
            ::_exit(4);
        }
        char c = 0;
        if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(5);
        try {
            d.commit();
            ::_exit(0);
        } catch (const plat::DbError& e) {
            ::_exit(e.text().contains(plat::BooksMarker::outlastedText()) ? 10 : 11);
        }
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGSTOP);
    QThread::msleep(ulong(plat::BooksMarker::renewIntervalMs() * 4));
    ::kill(child, SIGCONT);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10) << status;
    ::close(ready[0]);
    ::close(go[1]);
    plat::Database d;
    ASSERT_TRUE(d.open(books));
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from sysdata where subname='outlasted'")).toInt(), 0);
    EXPECT_EQ(d.scalar(QStringLiteral("pragma integrity_check")).toString(), "ok");
}

// Programs starting at one moment, on this computer's disk and through a
// mount: the one name made exclusively decides, so either programs of this
// computer share the books or exactly one through the mount holds them.
TEST_F(Marker, ProgramsStartingTogetherNeverHoldTogether)
{
    for (int round = 0; round < 40; ++round) {
        constexpr int kPrograms = 6;
        std::vector<std::unique_ptr<plat::BooksMarker>> m;
        for (int i = 0; i < kPrograms; ++i)
            m.push_back(std::make_unique<plat::BooksMarker>());
        Result got[kPrograms];
        QString refusal[kPrograms];
        std::atomic<int> ready{0};
        std::vector<std::thread> runs;
        for (int i = 0; i < kPrograms; ++i)
            runs.emplace_back([&, i] {
                ++ready;
                while (ready < kPrograms) { }
                got[i] = m[size_t(i)]->take(i % 2 ? mounted : books, nullptr, &refusal[i]);
            });
        for (std::thread& t : runs)
            t.join();
        int shared = 0, alone = 0;
        for (int i = 0; i < kPrograms; ++i) {
            shared += got[i] == Result::Shared;
            alone += got[i] == Result::Held;
            if (got[i] == Result::Refused) {
                EXPECT_TRUE(refusal[i].startsWith(QStringLiteral("账本正在被"))) << refusal[i].toStdString();
            }
        }
        ASSERT_TRUE((alone == 1 && shared == 0) || (alone == 0 && shared == kPrograms / 2))
            << "round " << round << ": " << alone << " alone, " << shared << " shared";
        m.clear();
        ASSERT_EQ(leftInData(), QStringList({"sub"}));
    }
}

// A holder that lost the books commits nothing more, on any connection:
// statements, transactions, compaction and restore are refused with the
// reason and leave the file as it was.
TEST_F(Marker, ALostHolderCommitsNothing)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), books));
    QFile(books).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    plat::BooksMarker a;
    QString refusal;
    ASSERT_EQ(a.take(mounted, nullptr, &refusal), Result::Held) << refusal.toStdString();
    plat::Database d;
    ASSERT_TRUE(d.open(mounted));
    const QString insert = QStringLiteral("insert into sysdata(subname, subvalue) values(?, '1')");
    d.exec(insert, {QStringLiteral("before")});
    // The entry removed by hand and another computer in at once.
    ASSERT_TRUE(QFile::remove(marker + QStringLiteral("/holder")));
    be(QStringLiteral("PC-B"), QStringLiteral("machine-b"));
    plat::BooksMarker b;
    ASSERT_EQ(b.take(mounted, nullptr, &refusal), Result::Held) << refusal.toStdString();
    const QString lost = plat::BooksMarker::lostText();
    try {
        d.exec(insert, {QStringLiteral("statement")});
        ADD_FAILURE() << "committed";
    } catch (const plat::DbError& e) {
        EXPECT_TRUE(e.text().contains(lost)) << e.text().toStdString();
    }
    // Refused as it writes, before its commit.
    d.begin();
    try {
        d.exec(insert, {QStringLiteral("transaction")});
        d.commit();
        ADD_FAILURE() << "committed";
    } catch (const plat::DbError& e) {
        EXPECT_TRUE(e.text().contains(lost)) << e.text().toStdString();
    }
    // Its rollback may not remove the journal either: whose it is by now is not known.
    if (d.inTransaction()) {
        try {
            d.rollback();
        } catch (const plat::DbError&) {
        }
    }
    EXPECT_THROW(d.vacuum(), plat::DbError);
    const QString copy = path(QStringLiteral("outside/copy.fdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), copy));
    EXPECT_THROW(d.restoreFrom(copy, QString()), plat::DbError);
    d.close();
    plat::Database check;
    ASSERT_TRUE(check.open(books));
    EXPECT_EQ(check
                  .scalar(QStringLiteral("select group_concat(subname) from sysdata where subvalue='1' and subname "
                                         "in ('before', 'statement', 'transaction')"))
                  .toString(),
              "before");
}

// A holder stopped in the middle of a bill past its lease (some of the
// bill's pages already in the books file), its stale entry then taken over by
// another computer, or only removed: continued, it writes nothing more, not
// the rest of the bill nor its own rollback, and does not put its entry back.
// The other computer's locks never meet its own, as through a network client.
TEST_F(Marker, AStoppedHolderThatLostTheBooksWritesNothingMore)
{
    // A lease a busy machine keeps while the child fills its bill: it runs
    // out only while the child is stopped.
    plat::BooksMarker::setRenewIntervalMs(200);
    for (const bool takenOver : {true, false}) {
        SCOPED_TRACE(takenOver ? "taken over" : "removed");
        QFile::remove(books);
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), books));
        QFile(books).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        be(QStringLiteral("PC-A"), QStringLiteral("machine-a"));
        const QString insert = QStringLiteral("insert into sysdata(subname, subvalue) values(?, ?)");
        const QString big(20000, QLatin1Char('x'));
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            plat::BooksMarker m;
            QString refusal;
            if (m.take(mounted, nullptr, &refusal) != Result::Held) ::_exit(2);
            plat::Database d;
            if (!d.open(mounted)) ::_exit(3);
            try {
                // Few pages kept in memory: the bill's pages reach the file before its commit.
                d.exec(QStringLiteral("PRAGMA cache_size=2"));
                d.begin();
                for (int i = 0; i < 5; ++i)
                    d.exec(insert, {QStringLiteral("paused%1").arg(i), big});
            } catch (...) {
                ::_exit(4);
            }
            char c = 0;
            if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(5);
            try {
                for (int i = 0; i < 20; ++i)
                    d.exec(insert, {QStringLiteral("more%1").arg(i), big});
                d.commit();
                ::_exit(0);
            } catch (const plat::DbError& e) {
                ::_exit(e.text().contains(QStringLiteral("本程序不再写入账本")) ? 10 : 11);
            }
        }
        ::close(ready[1]);
        ::close(go[0]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGSTOP);
        QThread::msleep(ulong(stale()));
        // As a takeover does: the stale entry moved aside.
        ASSERT_EQ(::rename(QFile::encodeName(marker + QStringLiteral("/holder")).constData(),
                           QFile::encodeName(marker + QStringLiteral("/stale-1")).constData()),
                  0);
        ASSERT_TRUE(QFile::remove(marker + QStringLiteral("/stale-1")));
        sqlite3_vfs* before = sqlite3_vfs_find(nullptr);
        ASSERT_EQ(sqlite3_vfs_register(sqlite3_vfs_find("unix-none"), 1), SQLITE_OK);
        be(QStringLiteral("PC-B"), QStringLiteral("machine-b"));
        plat::BooksMarker b;
        plat::Database d;
        QString refusal;
        if (takenOver) {
            ASSERT_EQ(b.take(mounted, nullptr, &refusal), Result::Held) << refusal.toStdString();
            ASSERT_TRUE(d.open(mounted));
            d.exec(insert, {QStringLiteral("b1"), QStringLiteral("1")});
        }
        ::kill(child, SIGCONT);
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10) << status;
        if (!takenOver) {
            EXPECT_EQ(holders(), QStringList());
            ASSERT_EQ(b.take(mounted, nullptr, &refusal), Result::Held) << refusal.toStdString();
            ASSERT_TRUE(d.open(mounted));
            d.exec(insert, {QStringLiteral("b1"), QStringLiteral("1")});
        }
        d.exec(insert, {QStringLiteral("b2"), QStringLiteral("1")});
        EXPECT_EQ(d.scalar(QStringLiteral("select group_concat(subname) from (select subname from sysdata where "
                                          "subname in ('b1', 'b2') or subname like 'paused%' or subname like "
                                          "'more%' order by subname)"))
                      .toString(),
                  "b1,b2");
        EXPECT_EQ(d.scalar(QStringLiteral("pragma integrity_check")).toString(), "ok");
        d.close();
        b.release();
        ASSERT_EQ(sqlite3_vfs_register(before, 1), SQLITE_OK);
    }
}

// SIGTERM, SIGINT and SIGHUP roll back the open transaction, give the books
// back and end the program: nothing is left beside the books.
TEST_F(Marker, EndedBySignalItLeavesNothingBehind)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), books));
    QFile(books).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            plat::BooksMarker m;
            QString refusal;
            if (m.take(mounted, nullptr, &refusal) != Result::Held) ::_exit(2);
            plat::Database d;
            if (!d.open(mounted)) ::_exit(3);
            d.begin();
            d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values('signalled', '1')"));
            [[maybe_unused]] const auto n = ::write(ready[1], "r", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        EXPECT_TRUE(QFileInfo::exists(books + QStringLiteral("-journal")));
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(leftInData(), QStringList({"kvrdb.fdb", "sub"}));
        plat::BooksMarker next;
        QString refusal;
        ASSERT_EQ(next.take(mounted, nullptr, &refusal), Result::Held) << refusal.toStdString();
        EXPECT_TRUE(next.cleanEnd());
        plat::Database d;
        ASSERT_TRUE(d.open(books));
        EXPECT_FALSE(d.exists(QStringLiteral("select 1 from sysdata where subname='signalled'")));
    }
}

// A clean end is known from the books given back: a holder taken over, or
// a journal left beside the books, is an unclean one.
TEST_F(Marker, ACleanEndIsTheBooksGivenBack)
{
    QString refusal;
    {
        plat::BooksMarker m;
        ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Held);
        EXPECT_TRUE(m.cleanEnd());
    }
    ASSERT_TRUE(writeBytesTo(books + QStringLiteral("-journal"), "left by a crash"));
    plat::BooksMarker m;
    ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Held);
    EXPECT_FALSE(m.cleanEnd());
}

// The marker folder is made with its mode; a folder put at its name
// between the making and the opening is neither changed nor used.
TEST_F(Marker, OnlyTheFolderMadeIsUsed)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("data"))).constData(), 0777), 0);
    const mode_t mask = ::umask(022);
    {
        plat::BooksMarker m;
        QString refusal;
        ASSERT_EQ(m.take(books, nullptr, &refusal), Result::Shared) << refusal.toStdString();
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(marker).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777u); // as open as the books' folder, whatever the umask
    }
    const QString victim = path(QStringLiteral("data/private"));
    ASSERT_TRUE(QDir().mkdir(victim));
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0700), 0);
    plat::BooksMarker::setAfterMakeHook([&] {
        ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(marker).constData(), AT_FDCWD,
                              QFile::encodeName(victim).constData(), RENAME_EXCHANGE),
                  0);
    });
    plat::BooksMarker m;
    QString refusal;
    EXPECT_EQ(m.take(books, nullptr, &refusal), Result::Refused);
    plat::BooksMarker::setAfterMakeHook(nullptr);
    ::umask(mask);
    EXPECT_EQ(refusal,
              QStringLiteral("账本的使用标记") + marker + QStringLiteral("在建立时被换成了别的文件夹，不能打开账本。"));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(marker).constData(), &st), 0); // the victim's, at the marker's name
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(QDir(marker).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A renewal that cannot be started is a refusal saying so, with the books
// given back.
TEST_F(Marker, ARenewalThatCannotStartIsARefusal)
{
    plat::BooksMarker::setThreadFaultForTests(true);
    plat::BooksMarker m;
    QString refusal;
    EXPECT_EQ(m.take(mounted, nullptr, &refusal), Result::Refused);
    plat::BooksMarker::setThreadFaultForTests(false);
    EXPECT_EQ(refusal,
              "不能启动更新账本使用标记的线程（Resource temporarily unavailable: Resource temporarily "
              "unavailable），不能打开账本。");
    EXPECT_FALSE(m.held());
    EXPECT_EQ(leftInData(), QStringList({"sub"}));
}

TEST_F(Marker, AMarkerThatCannotBeMadeIsRefusedNamingTheSystemsError)
{
    const QString missing = path(QStringLiteral("data/gone/kvrdb.fdb"));
    plat::BooksMarker m;
    QString refusal;
    EXPECT_EQ(m.take(missing, nullptr, &refusal), Result::Refused);
    EXPECT_EQ(refusal,
              QStringLiteral("不能建立账本的使用标记") + missing + QStringLiteral(".inuse：No such file or directory"));
    if (::geteuid() == 0) return; // permissions do not stop the system's administrator
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("data")), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(m.take(mounted, nullptr, &refusal), Result::Refused);
    QFile::setPermissions(path(QStringLiteral("data")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(refusal,
              QStringLiteral("不能在网络文件夹上建立账本的使用标记") + mounted +
                  QStringLiteral(".inuse：Permission denied"));
}

TEST_F(Marker, IntegrityCheckReadsTheIndexesQuickCheckPassesOver)
{
    const QString file = path(QStringLiteral("books.fdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        plat::Database d;
        ASSERT_TRUE(d.open(file));
        const QVariant cache = d.scalar(QStringLiteral("pragma cache_size"));
        EXPECT_EQ(d.integrityFault(), QString());
        EXPECT_EQ(d.scalar(QStringLiteral("pragma cache_size")), cache); // as it was
    }
    ASSERT_TRUE(breakAccountIndex(file));
    EXPECT_EQ(plat::quickCheckDatabaseFile(file, {QStringLiteral("b_atype")}), QString());
    plat::Database d;
    ASSERT_TRUE(d.open(file));
    EXPECT_TRUE(d.integrityFault().contains(QStringLiteral("missing from index b_atype_parid")))
        << d.integrityFault().toStdString();
    d.close();
    EXPECT_EQ(d.integrityFault(), "database not open");
}

// Books left with a journal on a network folder are taken over by a copy.
// A holder stopped in the middle of its commit reaches only the old file
// and the journal moved aside, so what it had in flight changes nothing.
class Takeover : public Marker {
protected:
    void SetUp() override
    {
        Marker::SetUp();
        plat::env::setNow(QDateTime()); // staleness is judged on the real clock here
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), books));
        QFile(books).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        defaultVfs = sqlite3_vfs_find(nullptr);
    }
    void TearDown() override
    {
        sqlite3_vfs_register(defaultVfs, 1);
        Marker::TearDown();
    }
    ino_t node(const QString& file)
    {
        struct stat st { };
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }
    QStringList rows(const QString& like)
    {
        plat::Database d;
        if (!d.open(books)) return {QStringLiteral("cannot open")};
        QStringList r;
        for (const plat::Row row : d.query(
                 QStringLiteral("select subname from sysdata where subname like ? order by subname"), {like}))
            r << row.str(0);
        return r;
    }
    QString integrity()
    {
        plat::Database d;
        if (!d.open(books)) return QStringLiteral("cannot open");
        return d.scalar(QStringLiteral("pragma integrity_check")).toString();
    }
    // A program of this computer that dies in the middle of a commit, after
    // some pages of its bill reached the books: its journal is left.
    void dieInCommit()
    {
        const pid_t child = ::fork();
        if (child == 0) {
            plat::BooksMarker m;
            QString refusal;
            if (m.take(mounted, nullptr, &refusal) != Result::Held) ::_exit(2);
            plat::Database d;
            if (!d.open(mounted)) ::_exit(3);
            int writes = 0;
            plat::SetBooksPointHook([&](const char* point) {
                if (std::strcmp(point, "books-write") == 0 && ++writes > 3) ::_exit(0);
            });
            try {
                d.begin();
                for (int i = 0; i < 10; ++i)
                    d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values(?, ?)"),
                           {QStringLiteral("died%1").arg(i), QString(3000, QLatin1Char('d'))});
                d.commit();
            } catch (...) {
            }
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_TRUE(QFileInfo(books + QStringLiteral("-journal")).size() > 0);
    }
    // Another computer holding the books, stopped at the nth time it meets
    // `point` in its commit of one row ("b"); continued, it exits 0 when the
    // commit is said to be done, 10 when it is refused as lost or outlasted.
    pid_t stoppedHolder(const char* point, int nth = 1)
    {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            be(QStringLiteral("PC-B"), QStringLiteral("machine-b"));
            // A lease that a busy machine's fsync never outlasts, shorter
            // than this computer's watch before it calls the holder stale.
            plat::BooksMarker::setRenewIntervalMs(150);
            plat::BooksMarker m;
            QString refusal;
            if (m.take(mounted, nullptr, &refusal) != Result::Held) ::_exit(2);
            plat::Database d;
            if (!d.open(mounted)) ::_exit(3);
            bool stopped = false;
            int met = 0;
            plat::SetBooksPointHook([&](const char* p) {
                if (stopped || std::strcmp(p, point) != 0 || ++met < nth) return;
                stopped = true;
                if (::write(ready[1], "r", 1) != 1) ::_exit(5);
                ::raise(SIGSTOP);
            });
            try {
                d.begin();
                d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values('b', '1')"));
                d.commit();
                ::_exit(stopped ? 0 : 6);
            } catch (const plat::DbError& e) {
                ::_exit(e.text().contains(plat::BooksMarker::outlastedText()) ||
                                e.text().contains(plat::BooksMarker::lostText())
                            ? 10
                            : 11);
            }
        }
        ::close(ready[1]);
        char c = 0;
        const bool said = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        int status = 0;
        if (::waitpid(child, &status, WUNTRACED) != child || !said || !WIFSTOPPED(status)) {
            ADD_FAILURE() << "not stopped at " << point << ": " << status;
            return -1;
        }
        return child;
    }
    // This computer takes the stopped holder's books over once it is stale.
    // The two computers' locks never meet, as through network clients.
    void takeOver(plat::BooksMarker& a)
    {
        QThread::msleep(ulong(stale()));
        ASSERT_EQ(sqlite3_vfs_register(sqlite3_vfs_find("unix-none"), 1), SQLITE_OK);
        QString refusal;
        ASSERT_EQ(a.take(mounted, [](const QString&) { return true; }, &refusal), Result::Held)
            << refusal.toStdString();
        // Renewed from now on at a pace a busy machine keeps up with.
        plat::BooksMarker::setRenewIntervalMs(300);
        a.renew();
    }
    static int continued(pid_t child)
    {
        ::kill(child, SIGCONT);
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    QString taking() { return books + QString::fromLatin1(plat::BooksMarker::kTakingOver); }
    QString taken() { return books + QString::fromLatin1(plat::BooksMarker::kTakenOver); }
    sqlite3_vfs* defaultVfs = nullptr;
};

// Stopped after the fence said yes to a page write of its commit: the write
// lands in the old file, the books hold the taker's bill and not its own,
// and its commit is not said to be done.
TEST_F(Takeover, AStoppedHoldersPageWriteLandsOutsideTheBooks)
{
    const ino_t before = node(books);
    // (The first page written is the file's header; the second holds rows.)
    const pid_t b = stoppedHolder("books-write", 2);
    ASSERT_GT(b, 0);
    plat::BooksMarker a;
    takeOver(a);
    EXPECT_NE(node(books), before); // a copy
    EXPECT_TRUE(QFileInfo::exists(taken()));
    EXPECT_FALSE(QFileInfo::exists(books + QStringLiteral("-journal")));
    {
        plat::Database d;
        ASSERT_TRUE(d.open(mounted));
        d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values('a', '1')"));
    }
    EXPECT_EQ(continued(b), 10);
    EXPECT_EQ(rows(QStringLiteral("_")), QStringList({"a"}));
    EXPECT_EQ(integrity(), "ok");
    // What the takeover kept beside the books goes with the next clean end.
    a.release();
    EXPECT_EQ(leftInData(), QStringList({"kvrdb.fdb", "sub"}));
}

// Stopped after every check before its journal's removal: continued while
// the taker's own transaction is open, it never removes the taker's journal,
// and its commit, which the taker rolled back, is not said to be done.
TEST_F(Takeover, AStoppedHoldersJournalRemovalNeverTakesTheTakersJournal)
{
    const pid_t b = stoppedHolder("journal-remove");
    ASSERT_GT(b, 0);
    plat::BooksMarker a;
    takeOver(a);
    plat::Database d;
    ASSERT_TRUE(d.open(mounted));
    d.begin();
    d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values('a', '1')"));
    const QString journal = books + QStringLiteral("-journal");
    const QByteArray ours = bytesOfFile(journal);
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_EQ(continued(b), 10);
    EXPECT_EQ(bytesOfFile(journal), ours);
    d.commit();
    d.close();
    EXPECT_EQ(rows(QStringLiteral("_")), QStringList({"a"}));
    EXPECT_EQ(integrity(), "ok");
}

// A taker that ended half-way (after moving the journal aside, after its
// copy was checked, after the copy replaced the books) loses nothing: the
// next program finishes the takeover before it opens the books.
TEST_F(Takeover, ATakeoverLeftHalfWayIsFinishedByTheNext)
{
    const QStringList kept = rows(QStringLiteral("%"));
    for (const char* point : {"takeover-moved", "takeover-checked", "takeover-replaced"}) {
        SCOPED_TRACE(point);
        dieInCommit();
        const pid_t child = ::fork();
        if (child == 0) {
            plat::BooksMarker::setPointHook([point](const char* p) {
                if (std::strcmp(p, point) == 0) ::_exit(0);
            });
            plat::BooksMarker m;
            QString refusal;
            m.take(mounted, nullptr, &refusal);
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(QFileInfo::exists(taking()));
        plat::BooksMarker next;
        QString refusal;
        ASSERT_EQ(next.take(mounted, nullptr, &refusal), Result::Held) << refusal.toStdString();
        EXPECT_FALSE(next.cleanEnd());
        EXPECT_FALSE(QFileInfo::exists(taking()));
        EXPECT_TRUE(QFileInfo::exists(taken()));
        EXPECT_EQ(rows(QStringLiteral("%")), kept);
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(leftInData(), QStringList({"kvrdb.fdb", "kvrdb.fdb-journal.taken-over", "kvrdb.fdb.inuse", "sub"}));
        next.release();
        EXPECT_EQ(leftInData(), QStringList({"kvrdb.fdb", "sub"}));
    }
}

// A copy that fails its check replaces nothing: the taker is refused
// naming the copy, and the journal stays moved aside for the next one.
TEST_F(Takeover, ACopyThatFailsItsCheckReplacesNothing)
{
    ASSERT_TRUE(breakAccountIndex(books));
    dieInCommit();
    const ino_t before = node(books);
    plat::BooksMarker m;
    QString refusal;
    ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Refused);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("接管账本时出错：复制的账本") + mounted +
                                   QStringLiteral(".takeover-")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("没有通过检查（"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("），账本没有被替换。"))) << refusal.toStdString();
    EXPECT_EQ(node(books), before);
    EXPECT_TRUE(QFileInfo::exists(taking()));
    EXPECT_EQ(holders(), QStringList());
}

// Only books on a network folder with a journal left are copied: not
// without a journal, nor after a clean end, nor with a file at the journal's
// name that is no journal, nor on this computer's own disk, where the engine
// rolls the journal back in place.
TEST_F(Takeover, NothingIsCopiedWithoutAJournalLeftOnANetworkFolder)
{
    struct Case {
        const char* what;
        bool mountedPath;
        std::function<void()> leave;
    };
    const std::vector<Case> cases = {
        {"no journal", true, [] {}},
        {"after a clean end", true,
         [this] {
             plat::BooksMarker m;
             QString refusal;
             ASSERT_EQ(m.take(mounted, nullptr, &refusal), Result::Held);
             plat::Database d;
             ASSERT_TRUE(d.open(mounted));
             d.exec(QStringLiteral("insert into sysdata(subname, subvalue) values('clean', '1')"));
         }},
        {"no journal at the name", true,
         [this] { ASSERT_TRUE(writeBytesTo(books + QStringLiteral("-journal"), "left by a crash")); }},
        {"this computer's disk", false, [this] { dieInCommit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        const ino_t before = node(books);
        plat::BooksMarker m;
        QString refusal;
        ASSERT_NE(m.take(c.mountedPath ? mounted : books, nullptr, &refusal), Result::Refused)
            << refusal.toStdString();
        EXPECT_EQ(node(books), before);
        EXPECT_FALSE(QFileInfo::exists(taken()));
        EXPECT_FALSE(QFileInfo::exists(taking()));
        EXPECT_EQ(rows(QStringLiteral("died%")), QStringList());
        EXPECT_EQ(integrity(), "ok");
        m.release();
        QFile::remove(books + QStringLiteral("-journal"));
    }
}

} // namespace
