// The program in a process the system grants no thread: Qt draws its windows
// partly on threads of its pool and waits for them, so the program says why
// it cannot run and ends instead of waiting for ever on its first window.
#include "../support/ordinaryuser.h"
#include "platform/utf8.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>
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
