#pragma once
// A compound (structured-storage) file of version 3 with 512-byte sectors
// holding one stream in its root storage.

#include <QByteArray>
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
