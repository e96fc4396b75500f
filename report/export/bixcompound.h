#pragma once
// A compound (structured-storage) file of version 3 with 512-byte sectors
// holding one stream in its root storage.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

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

// A file written under a temporary name beside its own and renamed into
// place by Commit(); dropped unless committed, so an older file of the name
// stays whole when writing fails. Failures raise EQelError naming the file
// and the system's reason, a full disk as such.
class BixSideFile {
public:
    explicit BixSideFile(const QString& fileName);
    BixSideFile(const BixSideFile&) = delete;
    BixSideFile& operator=(const BixSideFile&) = delete;
    void Write(const char* data, qsizetype n);
    void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
    void Commit();

private:
    [[noreturn]] void fail(int error);
    QSaveFile m_file;
    bool m_existed = false;
};
