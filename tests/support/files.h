#pragma once
// Small facts about files that tests of the file writers share.
#include "platform/utf8.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>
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

// Makes an index of a working database disagree with its table, as a
// write lost on a network share leaves it: the definition of b_atype_parid
// is changed to another column, so "pragma integrity_check" finds the
// accounts missing from it, while the file opens, reads and passes
// "pragma quick_check". False when the file cannot be changed.
inline bool breakAccountIndex(const QString& file)
{
    sqlite3* h = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok &&
        sqlite3_exec(h,
                     "pragma writable_schema=1;"
                     "update sqlite_master set sql='CREATE INDEX b_atype_parid on b_atype(typeid)' "
                     "where name='b_atype_parid';",
                     nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_changes(h) == 1;
    sqlite3_close(h);
    return ok;
}
