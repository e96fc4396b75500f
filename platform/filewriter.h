#pragma once
// The one way files are written: into a part file beside the target, every
// write and the close checked, synced, then renamed over the target. On any
// failure the part file is removed, an older file of the name stays as it
// was, and FileError names the cause in words.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace plat {

class FileError : public std::runtime_error {
public:
    FileError(int error, const QString& message);
    int error() const { return m_error; } // the system's errno, 0 when unknown
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_error;
};

// The user's text for a file that could not be written: the cause in words
// ("磁盘空间不足…", file too large, no permission, read-only, a folder),
// whether the older file was kept, then the system's reason.
QString FileErrorText(int error, const QString& fileName, bool olderKept);

// The file a write to fileName replaces: a symbolic link is followed to its
// end, so the link stays and the file it points at is replaced.
QString FileWriteTarget(const QString& fileName);

class FileWriter {
public:
    // Opens the part file; shownName is the name given in messages (the
    // target's by default).
    explicit FileWriter(const QString& fileName, const QString& shownName = QString());
    // Removes the part file unless committed.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(const char* data, qsizetype n);
    void write(const QByteArray& data) { write(data.constData(), data.size()); }
    // The part file, for a writer that opens a file by its name (the PDF
    // printer); commit() then checks and moves what it wrote.
    QString partFileName() const { return m_part; }
    // Flushes to the disk and renames the part file over the target.
    void commit();
    // Drops the part file; the target stays as it was.
    void cancel();
    // Drops the part file and raises the error named.
    [[noreturn]] void fail(int error);
    // Drops the part file and raises the reason a writer that opened the
    // part file by name could not finish it: the disk is tried for room.
    [[noreturn]] void failIncomplete();

private:
    QString m_target, m_shown, m_part;
    int m_fd = -1;
    bool m_existed = false;
};

// The whole file in one go through FileWriter.
void WriteFileWhole(const QString& fileName, const QByteArray& data, const QString& shownName = QString());

// A PDF file ends with a cross-reference table at the offset its trailer
// names; a write lost on the way leaves it elsewhere.
bool PdfFileComplete(const QString& fileName);

// A file grown past the size limit then fails with EFBIG instead of ending
// the process.
void IgnoreFileSizeSignal();

namespace testing {
// Files written through FileWriter may not grow past `bytes` (the disk is
// full there, ENOSPC); negative: no limit.
void SetFileRoom(qint64 bytes);
} // namespace testing

} // namespace plat
