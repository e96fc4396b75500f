#pragma once
#include "platform/filewriter.h"

#include <QFile>
#include <QString>
#include <sys/wait.h>
#include <unistd.h>

// A page folder as a run that ended without removing it leaves it: made
// the engine's way (its mark inside) by a child process, with a page file
// written, the child gone. Its name, or empty when none could be made.
inline QString endedRunsPageFolder()
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        try {
            // Never removed: the process ends without its destructors.
            auto* folder = new plat::TempFolder(QStringLiteral("qeltmp-%1-%2-").arg(::getuid()).arg(::getpid()));
            const int fd = folder->makeFile(QStringLiteral("qelrpt-XXXXXX.pg_"));
            const bool written = ::write(fd, "page", 4) == 4;
            const QByteArray path = QFile::encodeName(folder->path());
            if (written && ::write(fds[1], path.constData(), size_t(path.size())) != path.size()) ::_exit(1);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray path;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        path.append(buf, n);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return QFile::decodeName(path);
}

