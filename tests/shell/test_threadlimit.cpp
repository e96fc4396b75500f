// The program in a process the system grants no thread: Qt draws its windows
// partly on threads of its pool and waits for them, so the program says why
// it cannot run and ends instead of waiting for ever on its first window.
#include "../support/ordinaryuser.h"
#include "platform/utf8.h"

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
