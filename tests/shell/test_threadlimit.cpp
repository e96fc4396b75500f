// The program in a process the system grants no thread: Qt draws its windows
// partly on threads of its pool and waits for them, so the program says why
// it cannot run and ends instead of waiting for ever on its first window.
#include "../support/ordinaryuser.h"
#include "platform/utf8.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(ThreadLimit, WithNoThreadTheProgramSaysSoAndEnds)
{
    if (::geteuid() == 0 && !canBecomeOrdinaryUser())
        GTEST_SKIP() << "running as root with no ordinary user to become: a thread limit binds no root process";
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) GTEST_SKIP() << "prlimit not installed";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    const QStringList cmd = QStringList{QStringLiteral("prlimit"), QStringLiteral("--nproc=1")} +
        asLimitedUser(3, QStringLiteral(CORVANE_BIN), {});
    p.start(cmd.first(), cmd.mid(1));
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(-1);
        FAIL() << "still running after 60 s, killed";
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(u8("corvane: 系统不允许本程序启动线程（已到进程的线程数上限），程序无法运行。")))
        << err.toStdString();
}

// On a display, the first window starts a thread of its own (the desktop
// bus connection's) and waits for it: under limits around the edge the
// program shows its windows or says it cannot run and ends, within
// seconds, never waits without a window.
TEST(ThreadLimit, UnderEveryLimitAWindowOrTheMessageWithinSeconds)
{
    if (!canBecomeOrdinaryUser()) GTEST_SKIP() << "a thread limit binds no root process, and no other user can be had";
    for (const char* tool : {"prlimit", "Xvfb", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " not installed";
    QProcess x;
    x.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
             QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    for (QElapsedTimer t; number.isEmpty() || !number.endsWith('\n');) {
        if (!t.isValid()) t.start();
        if (t.elapsed() > 10000 || x.state() == QProcess::NotRunning) GTEST_SKIP() << "no display could be started";
        x.waitForReadyRead(200);
        number += x.readAllStandardOutput();
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    const auto windowShown = [&] {
        QProcess info;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        info.setProcessEnvironment(env);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        info.waitForFinished(5000);
        return info.readAllStandardOutput().contains("(\"corvane\"");
    };
    QTemporaryDir home;
    giveToLimitedUser(4, home.path());
    ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    for (int limit = 1; limit <= 8; ++limit) {
        SCOPED_TRACE(limit);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        p.setProcessEnvironment(env);
        const QStringList cmd = QStringList{QStringLiteral("prlimit"), QStringLiteral("--nproc=%1").arg(limit)} +
            asLimitedUser(4, QStringLiteral(CORVANE_BIN), {});
        p.start(cmd.first(), cmd.mid(1));
        bool shown = false;
        QElapsedTimer t;
        t.start();
        while (!p.waitForFinished(250) && !(shown = windowShown()) && t.elapsed() < 10000) { }
        if (p.state() != QProcess::NotRunning) {
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(-1);
            EXPECT_TRUE(shown) << "no window and no message after " << t.elapsed() << " ms";
            continue;
        }
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                        .contains(u8("corvane: 系统不允许本程序启动线程（已到进程的线程数上限），程序无法运行。")));
    }
    x.kill();
    x.waitForFinished(-1);
}

namespace {

const QString kNoThread = u8("系统不允许本程序启动线程（已到进程的线程数上限），程序无法运行。");

// The entries of the books' marker in a program folder.
QStringList markerEntries(const QString& programDir)
{
    return QDir(programDir + QStringLiteral("/data/kvrdb.fdb.inuse"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A program folder of the limited user `n`: the program and its books.
bool makeProgramFolder(int n, const QString& at)
{
    if (!QDir().mkpath(at + QStringLiteral("/data"))) return false;
    const QString data = QStringLiteral(CORVANE_DATA_DIR);
    for (const char* f : {"kvrdb.fdb", "rpt.mdb"})
        if (!QFile::copy(data + QLatin1Char('/') + QLatin1String(f), at + QStringLiteral("/data/") + QLatin1String(f)))
            return false;
    if (!QFile::copy(QStringLiteral(CORVANE_BIN), at + QStringLiteral("/corvane"))) return false;
    giveToLimitedUser(n, at);
    for (const QString& d : {at, at + QStringLiteral("/data")})
        ::chmod(QFile::encodeName(d).constData(), 0755);
    return true;
}

// The program under each limit from 1 to 8 on `platform` (with `env` added):
// it ends at once with its message, exit 1 and the books untouched, or it
// comes to its login holding the books, their marker renewed: it still runs
// a moment after its entry was made. Never an abort.
void programUnderEveryLimit(int user, const QString& platform, const QProcessEnvironment& extra)
{
    QTemporaryDir base;
    const QString prog = base.path() + QStringLiteral("/prog"), home = base.path() + QStringLiteral("/home");
    ASSERT_TRUE(makeProgramFolder(user, prog));
    ASSERT_TRUE(QDir().mkpath(home));
    giveToLimitedUser(user, home);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    int ran = 0, refused = 0;
    for (int limit = 1; limit <= 8; ++limit) {
        SCOPED_TRACE(limit);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        p.setProcessEnvironment(env);
        const QStringList cmd = QStringList{QStringLiteral("prlimit"), QStringLiteral("--nproc=%1").arg(limit)} +
            asLimitedUser(user, prog + QStringLiteral("/corvane"), {});
        p.start(cmd.first(), cmd.mid(1));
        ASSERT_TRUE(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!p.waitForFinished(50) && markerEntries(prog).isEmpty() && t.elapsed() < 20000) { }
        if (p.state() != QProcess::NotRunning) {
            // The marker's renewal starts as its entry is made: one refused
            // would end the program within moments.
            EXPECT_FALSE(markerEntries(prog).isEmpty())
                << "no books held and no message after " << t.elapsed() << " ms";
            p.waitForFinished(700);
            const bool running = p.state() != QProcess::NotRunning;
            if (running) {
                ++ran;
                ::kill(pid_t(p.processId()), SIGKILL);
                p.waitForFinished(-1);
                // Gone without giving the books back: the next run removes
                // its entry as that of a program of this computer that ended.
                continue;
            }
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("corvane: ") + kNoThread)) << err.toStdString();
        EXPECT_EQ(markerEntries(prog), QStringList());
        ++refused;
    }
    // The limits cover both ends.
    EXPECT_GT(refused, 0);
    EXPECT_GT(ran, 0);
}

} // namespace

// Under a limit on threads the program starts with room for every thread it
// starts itself (Qt's pool, the desktop bus, the books marker's renewal, the
// file list of its file dialogs), or ends at once saying why.
TEST(ThreadLimit, OffscreenTheProgramHoldsItsBooksOrSaysItCannotRun)
{
    if (!canBecomeOrdinaryUser())
        GTEST_SKIP() << "needs root and setpriv: the limit binds a user of the test's own, never root";
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) GTEST_SKIP() << "prlimit not installed";
    programUnderEveryLimit(5, QStringLiteral("offscreen"), {});
}

// The same on a display with a window manager (run by tests/support/underwm.sh).
TEST(WindowManagerThreadLimit, TheProgramHoldsItsBooksOrSaysItCannotRun)
{
    if (!canBecomeOrdinaryUser())
        GTEST_SKIP() << "needs root and setpriv: the limit binds a user of the test's own, never root";
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) GTEST_SKIP() << "prlimit not installed";
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display";
    programUnderEveryLimit(6, QStringLiteral("xcb"), {});
}

// The tools hold the books while they work, their marker renewed on a thread
// of its own: under every limit a tool does its work and gives the books
// back, or ends at once saying why (exit 1), the books untouched.
TEST(ThreadLimit, TheToolsWorkOrSayTheyCannot)
{
    if (!canBecomeOrdinaryUser())
        GTEST_SKIP() << "needs root and setpriv: the limit binds a user of the test's own, never root";
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty()) GTEST_SKIP() << "prlimit not installed";
    QTemporaryDir base;
    const QString prog = base.path() + QStringLiteral("/prog");
    ASSERT_TRUE(makeProgramFolder(7, prog));
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    const struct {
        const char* name;
        QString bin;
        QStringList args;
    } tools[] = {
        {"postdrafts", QStringLiteral(POSTDRAFTS_BIN), {prog + QStringLiteral("/data/kvrdb.fdb")}},
        {"printreport",
         QStringLiteral(PRINTREPORT_BIN),
         {QStringLiteral("--db"), prog + QStringLiteral("/data"), QStringLiteral("--help")}},
    };
    for (const auto& tool : tools) {
        int worked = 0, refused = 0;
        for (int limit = 1; limit <= 8; ++limit) {
            SCOPED_TRACE(std::string(tool.name) + " under a limit of " + std::to_string(limit));
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), prog);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p.setProcessEnvironment(env);
            const QStringList cmd = QStringList{QStringLiteral("prlimit"), QStringLiteral("--nproc=%1").arg(limit)} +
                asLimitedUser(7, tool.bin, tool.args);
            p.start(cmd.first(), cmd.mid(1));
            ASSERT_TRUE(p.waitForFinished(60000));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
            if (p.exitCode() == 0) {
                ++worked;
            } else {
                ++refused;
                EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
                EXPECT_TRUE(err.contains(QLatin1String(tool.name) + QStringLiteral(": ") + kNoThread))
                    << err.toStdString();
            }
            EXPECT_EQ(markerEntries(prog), QStringList());
        }
        EXPECT_GT(refused, 0);
        EXPECT_GT(worked, 0);
    }
}
