#pragma once
// A compound (structured-storage) file of version 3 with 512-byte sectors
// holding one stream in its root storage.

#include "platform/filewriter.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The whole file holding one stream of that name and contents. A stream
// under 4,096 bytes goes into the mini stream.
QByteArray BixCompoundFile(const QString& streamName, const QByteArray& stream);

// Writes that file under a temporary name beside fileName and renames it
// into place, like BixWriteFileAtomically.
void BixWriteCompoundFile(const QString& fileName, const QString& streamName, const QByteArray& stream);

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
