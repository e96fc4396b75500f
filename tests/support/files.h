#pragma once
// Small facts about files that tests of the file writers share.
#include "platform/utf8.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A file's bytes; empty when it cannot be read.
inline QByteArray bytesOfFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes as the file's whole content; false when it cannot.
inline bool writeBytesTo(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// A file name of `bytes` bytes in UTF-8 ending in `ext`: Chinese text, a
// character outside the basic plane, ASCII to fill.
inline QString nameOfBytes(int bytes, const QString& ext)
{
    QString name = u8("华东区客户对账单𪚥");
    while (name.toUtf8().size() + ext.toUtf8().size() + 3 <= bytes)
        name += QChar(0x8D26);
    while (name.toUtf8().size() + ext.toUtf8().size() < bytes)
        name += QLatin1Char('x');
    return name + ext;
}

// The permission bits of the file, 0 when it is not there.
inline mode_t fileMode(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A pid no process has now: a child's that has ended, as a run's that was
// killed.
inline pid_t endedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}
