#pragma once
// A compound (structured-storage) file of version 3 with 512-byte sectors
// holding one stream in its root storage.

#include "platform/filewriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>

// Where a writer puts its bytes, piece by piece.
using BixSink = std::function<void(const char* data, qsizetype n)>;

// The whole file holding one stream of that name and contents. A stream
// under 4,096 bytes goes into the mini stream.
QByteArray BixCompoundFile(const QString& streamName, const QByteArray& stream);

// Writes that file under a temporary name beside fileName and renames it
// into place, like BixWriteFileAtomically.
void BixWriteCompoundFile(const QString& fileName, const QString& streamName, const QByteArray& stream);
// The same with a stream of `size` bytes that `stream` hands to its sink.
void BixWriteCompoundFile(const QString& fileName, const QString& streamName, qint64 size,
                          const std::function<void(const BixSink&)>& stream);

// Writes data under a temporary name beside fileName and renames it into
// place; on failure the old file is untouched and EQelError names the file
// and the reason.
void BixWriteFileAtomically(const QString& fileName, const QByteArray& data);

// The platform's file writer for the report's files: failures raise
// EQelError with the writer's text (the file and the cause in words).
class BixSideFile {
public:
    explicit BixSideFile(const QString& fileName);
    BixSideFile(const BixSideFile&) = delete;
    BixSideFile& operator=(const BixSideFile&) = delete;
    void Write(const char* data, qsizetype n);
    void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
    void Commit();

private:
    std::optional<plat::FileWriter> m_file;
};

// A private scratch file of the process (in its page folder) that a writer
// fills first and then reads back in pieces; it goes with the object.
// Failures raise EQelError with the file writer's text, naming shownName
// (the file the user asked for) and the cause.
class BixScratch {
public:
    explicit BixScratch(const QString& shownName);
    ~BixScratch();
    BixScratch(const BixScratch&) = delete;
    BixScratch& operator=(const BixScratch&) = delete;
    void Write(const char* data, qsizetype n);
    void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
    // The bytes written so far.
    qint64 Size() const { return m_size; }
    // Bytes [from, from + n) to `out`; the file takes no writes after that.
    void CopyTo(qint64 from, qint64 n, const BixSink& out);

private:
    static constexpr qsizetype BufferSize = 1 << 18;
    void flush();
    void put(const char* data, qsizetype n);
    [[noreturn]] void fail(const plat::FileError& e) const;
    // The file by a name of the held page folder, its name in the folder,
    // and by the folder's own name.
    QString m_name, m_shown, m_fileName, m_tempName;
    std::optional<plat::FileWriter> m_file;
    std::optional<QFile> m_read;
    QByteArray m_buffer;
    qint64 m_size = 0;
    bool m_committed = false;
};
