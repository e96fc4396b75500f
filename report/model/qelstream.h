#pragma once
// The stream primitives of the template format (little-endian, unaligned)
// and the class ids. Every read checks the bytes that remain: a stream that
// ends early or holds an impossible length raises EQelError. A write the
// device refuses raises EQelError too.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <QtGlobal>
#include <cstring>
#include <memory>

class QIODevice;

quint8 ReadByte(QIODevice& s);
void WriteByte(QIODevice& s, quint8 v);
bool ReadBool(QIODevice& s);
void WriteBool(QIODevice& s, bool v);
qint16 ReadInt16(QIODevice& s);
void WriteInt16(QIODevice& s, qint16 v);
quint16 ReadUInt16(QIODevice& s);
void WriteUInt16(QIODevice& s, quint16 v);
qint32 ReadInt32(QIODevice& s);
void WriteInt32(QIODevice& s, qint32 v);
double ReadDouble(QIODevice& s);
void WriteDouble(QIODevice& s, double v);
// Int32 byte count, then the text in code page 936; 0 or a negative count
// is the empty text.
QString ReadString(QIODevice& s);
void WriteString(QIODevice& s, const QString& v);

// Exactly n raw bytes.
QByteArray ReadBytes(QIODevice& s, qint64 n);
void ReadRaw(QIODevice& s, char* into, qint64 n);
void WriteRaw(QIODevice& s, const char* bytes, qint64 n);
void WriteBytes(QIODevice& s, const QByteArray& v);
// Little-endian fields in a piece of a record held in memory, read or
// written at once with ReadRaw and WriteRaw; the caller sizes the piece.
struct QelRecordCursor {
    char* at;
    void int32(qint32 v)
    {
        qToLittleEndian(v, at);
        at += 4;
    }
    void int16(qint16 v)
    {
        qToLittleEndian(v, at);
        at += 2;
    }
    void byte(quint8 v) { *at++ = char(v); }
    qint32 readInt32()
    {
        const qint32 v = qFromLittleEndian<qint32>(at);
        at += 4;
        return v;
    }
    quint16 readUInt16()
    {
        const quint16 v = qFromLittleEndian<quint16>(at);
        at += 2;
        return v;
    }
    quint8 readByte() { return quint8(*at++); }
    void skip(int n) { at += n; }
};

// Reads a record's fields one after another. From a memory buffer opened
// for reading the bytes are taken directly and the buffer is moved once, by
// done(); from another device every field is read through it. Nothing else
// may read the device in between. Reads check the bytes that remain as the
// free functions do.
class QBuffer;
class QelRecordIn {
public:
    explicit QelRecordIn(QIODevice& s);
    QelRecordIn(const QelRecordIn&) = delete;
    QelRecordIn& operator=(const QelRecordIn&) = delete;

    quint8 byte();
    qint16 int16();
    quint16 uint16();
    qint32 int32();
    void raw(char* into, qint64 n);
    QString string();
    // The text into `into`, which is left alone when it holds it already.
    void string(QString& into);
    // Raises the format error unless n bytes remain (n >= 0).
    void need(qint64 n);
    // Moves the device past what was read.
    void done();

private:
    const char* take(qint64 n);
    QIODevice& m_device;
    QBuffer* m_buffer = nullptr;
    const char* m_start = nullptr;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    qint64 m_from = 0;
};

// Collects a record's fields in memory and writes them to the device at
// once by done(): one device write for a record instead of one a field.
// The bytes are those the free functions write. Nothing else may write the
// device in between; what is not done is not written.
class QelRecordOut {
public:
    explicit QelRecordOut(QIODevice& s) : m_device(s) { }
    QelRecordOut(const QelRecordOut&) = delete;
    QelRecordOut& operator=(const QelRecordOut&) = delete;

    void byte(quint8 v) { *take(1) = char(v); }
    void int16(qint16 v) { little(v); }
    void uint16(quint16 v) { little(v); }
    void int32(qint32 v) { little(v); }
    void raw(const char* bytes, qint64 n)
    {
        if (n > 0) std::memcpy(take(n), bytes, size_t(n));
    }
    // As WriteString.
    void string(const QString& v);
    // As WriteString of the lines each ended by CR LF (QelLinesText).
    void lines(const QStringList& v);
    // Writes what was collected.
    void done();
    // The bytes collected so far.
    qint64 size() const { return m_size; }

private:
    template <typename T> void little(T v) { qToLittleEndian(v, take(sizeof(T))); }
    // Room for the next n bytes, counted as collected.
    char* take(qint64 n)
    {
        if (n > m_capacity - m_size) grow(n);
        char* at = m_data + m_size;
        m_size += n;
        return at;
    }
    void grow(qint64 n);
    QIODevice& m_device;
    char* m_data = m_inline;
    qint64 m_size = 0, m_capacity = qint64(sizeof m_inline);
    std::unique_ptr<char[]> m_heap;
    char m_inline[1024];
};

void SkipBytes(QIODevice& s, qint64 n);
// Bytes left to read.
qint64 BytesLeft(QIODevice& s);
// Raises the format error unless n bytes remain (n >= 0).
void NeedBytes(QIODevice& s, qint64 n);
// Raises the format error.
[[noreturn]] void QelStreamError();

// Blocks that end at an absolute stream position stored in front of them.
// The writer leaves an Int32 placeholder and fills it in once the block is
// written; the reader checks the position against the stream.
qint64 WriteEndPosPlaceholder(QIODevice& s);
// Writes the position reached into the placeholder at `at` and returns there.
void PatchEndPos(QIODevice& s, qint64 at);
// An end position between the current position and the end of the stream.
qint64 ReadEndPos(QIODevice& s);
void SeekTo(QIODevice& s, qint64 pos);

// Class ids: byte sums modulo 65536 of the class name upper-cased (ClassIdOf),
// as spelled (ClassIdOfExact), or of any text (ClassIdOfName).
qint16 ClassIdOfName(const QByteArray& text);
qint16 ClassIdOf(const QByteArray& className);
qint16 ClassIdOfExact(const QByteArray& className);
// Styles: the plain 32-bit byte sum of the name as spelled.
qint32 StyleClassId(const QByteArray& className);
