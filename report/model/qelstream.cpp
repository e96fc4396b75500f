/*
 * Fields of the binary template format are read and written here, either one by one through a
 * device or gathered per record. The free functions go through readExact and writeExact, which
 * either move the full byte count or throw. QelRecordIn keeps its own cursor into a memory buffer
 * and QelRecordOut its own collecting block, so the device position is only right again after
 * done(). Blocks with a stored end position are written as placeholder, content, patch, in that
 * order.
 */
#include "qelstream.h"

#include "platform/textcodec.h"
#include "report/common/qelerror.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

void QelStreamError()
{
    throw EQelError(QelBadFormatText());
}

qint64 BytesLeft(QIODevice& s)
{
    return s.bytesAvailable();
}

void NeedBytes(QIODevice& s, qint64 n)
{
    if (n < 0 || BytesLeft(s) < n) QelStreamError();
}

namespace {

// Records are read from memory buffers: their bytes are taken directly,
// not through the device's read for every field.
QBuffer* memoryBuffer(QIODevice& s)
{
    // The exact meta-object is compared, so a class derived from QBuffer with a meta-object of its
    // own goes through the ordinary device calls, where its overrides count.
    return s.metaObject() == &QBuffer::staticMetaObject ? static_cast<QBuffer*>(&s) : nullptr;
}

// A memory buffer read as it is, or none for another device.
QBuffer* readableMemory(QIODevice& s)
{
    QBuffer* b = memoryBuffer(s);
    if (!b) return nullptr;
    const QIODevice::OpenMode mode = b->openMode();
    // In Text mode a device changes line ends while reading, so the raw bytes would differ from
    // what read() returns.
    return (mode & QIODevice::ReadOnly) && !(mode & QIODevice::Text) ? b : nullptr;
}

// The next n bytes of a memory buffer, passed over; none for another
// device.
const char* takeFromMemory(QIODevice& s, qint64 n)
{
    QBuffer* b = readableMemory(s);
    if (!b) return nullptr;
    const QByteArray& data = b->data();
    const qint64 at = b->pos();
    // Comparing n with the remainder, not at + n with the size, cannot overflow for a huge n. The
    // pointer returned below refers to the buffer's own data and holds only until that data
    // changes.
    if (n < 0 || n > data.size() - at) QelStreamError();
    if (!b->seek(at + n)) QelStreamError();
    return data.constData() + at;
}

QString textOf(const char* bytes, qint32 n)
{
    // Bytes below 0x80 mean the same character in Latin-1 and in GBK, so such text skips the
    // codec.
    if (std::all_of(bytes, bytes + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes, n);
    return plat::codec::fromGbk(QByteArray(bytes, n));
}

void readExact(QIODevice& s, char* buf, qint64 n)
{
    // A null pointer means the device is no readable memory buffer; running short there throws
    // instead.
    if (const char* bytes = takeFromMemory(s, n)) {
        std::memcpy(buf, bytes, size_t(n));
        return;
    }
    NeedBytes(s, n);
    if (s.read(buf, n) != n) QelStreamError();
}

void writeExact(QIODevice& s, const char* buf, qint64 n)
{
    if (s.write(buf, n) != n) throw EQelError(QStringLiteral("Stream write error"));
}

template <typename T> T readLE(QIODevice& s)
{
    char buf[sizeof(T)];
    readExact(s, buf, sizeof(T));
    return qFromLittleEndian<T>(buf);
}

template <typename T> void writeLE(QIODevice& s, T v)
{
    char buf[sizeof(T)];
    qToLittleEndian<T>(v, buf);
    writeExact(s, buf, sizeof(T));
}

} // namespace

quint8 ReadByte(QIODevice& s)
{
    return readLE<quint8>(s);
}
void WriteByte(QIODevice& s, quint8 v)
{
    writeLE<quint8>(s, v);
}
bool ReadBool(QIODevice& s)
{
    return ReadByte(s) != 0;
}
void WriteBool(QIODevice& s, bool v)
{
    WriteByte(s, v ? 1 : 0);
}
qint16 ReadInt16(QIODevice& s)
{
    return readLE<qint16>(s);
}
void WriteInt16(QIODevice& s, qint16 v)
{
    writeLE<qint16>(s, v);
}
quint16 ReadUInt16(QIODevice& s)
{
    return readLE<quint16>(s);
}
void WriteUInt16(QIODevice& s, quint16 v)
{
    writeLE<quint16>(s, v);
}
qint32 ReadInt32(QIODevice& s)
{
    return readLE<qint32>(s);
}
void WriteInt32(QIODevice& s, qint32 v)
{
    writeLE<qint32>(s, v);
}

double ReadDouble(QIODevice& s)
{
    // The value travels as its 64-bit pattern, so the byte order is handled as for integers and no
    // bit of it changes.
    const quint64 bits = readLE<quint64>(s);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void WriteDouble(QIODevice& s, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof v);
    writeLE<quint64>(s, bits);
}

QString ReadString(QIODevice& s)
{
    // From a memory buffer the count and the text are taken in one step.
    if (QBuffer* b = readableMemory(s)) {
        const QByteArray& data = b->data();
        const qint64 at = b->pos();
        if (data.size() - at < 4) QelStreamError();
        const char* bytes = data.constData() + at;
        const qint32 n = std::max(qFromLittleEndian<qint32>(bytes), 0);
        // With the count at position 10 and n = 3, the text lies at 14 to 16 and the buffer moves
        // to 17. Negative counts were raised to 0 above, so they consume just the four count
        // bytes.
        if (n > data.size() - at - 4 || !b->seek(at + 4 + n)) QelStreamError();
        return n ? textOf(bytes + 4, n) : QString();
    }
    const qint32 n = ReadInt32(s);
    if (n <= 0) return {};
    return plat::codec::fromGbk(ReadBytes(s, n));
}

void WriteString(QIODevice& s, const QString& v)
{
    QelRecordOut out(s);
    out.string(v);
    out.done();
}

// m_from is the buffer position that m_start points at; done() needs both to turn the cursor back
// into a position. For other devices m_buffer stays null and each read falls back to the free
// functions.
QelRecordIn::QelRecordIn(QIODevice& s) : m_device(s)
{
    if (QBuffer* b = readableMemory(s)) {
        const QByteArray& data = b->data();
        m_buffer = b;
        m_from = b->pos();
        if (m_from < 0 || m_from > data.size()) QelStreamError();
        m_start = m_at = data.constData() + m_from;
        m_end = data.constData() + data.size();
    }
}

const char* QelRecordIn::take(qint64 n)
{
    if (n < 0 || n > m_end - m_at) QelStreamError();
    const char* bytes = m_at;
    m_at += n;
    return bytes;
}

quint8 QelRecordIn::byte()
{
    return m_buffer ? quint8(*take(1)) : ReadByte(m_device);
}

qint16 QelRecordIn::int16()
{
    return m_buffer ? qFromLittleEndian<qint16>(take(2)) : ReadInt16(m_device);
}

quint16 QelRecordIn::uint16()
{
    return m_buffer ? qFromLittleEndian<quint16>(take(2)) : ReadUInt16(m_device);
}

qint32 QelRecordIn::int32()
{
    return m_buffer ? qFromLittleEndian<qint32>(take(4)) : ReadInt32(m_device);
}

void QelRecordIn::raw(char* into, qint64 n)
{
    if (!m_buffer) {
        ReadRaw(m_device, into, n);
        return;
    }
    std::memcpy(into, take(n), size_t(n));
}

QString QelRecordIn::string()
{
    if (!m_buffer) return ReadString(m_device);
    const qint32 n = std::max(qFromLittleEndian<qint32>(take(4)), 0);
    const char* bytes = take(n);
    return n ? textOf(bytes, n) : QString();
}

void QelRecordIn::string(QString& into)
{
    if (!m_buffer) {
        into = ReadString(m_device);
        return;
    }
    const qint32 n = std::max(qFromLittleEndian<qint32>(take(4)), 0);
    const char* bytes = take(n);
    if (n == 0) {
        if (!into.isEmpty()) into = QString();
        return;
    }
    const bool ascii =
        std::all_of(bytes, bytes + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Leaving an equal text untouched saves an allocation when the same object is filled
    // repeatedly. Text with other than ASCII bytes is converted and assigned each time.
    if (ascii && into.size() == n && QLatin1StringView(bytes, n) == into) return;
    into = ascii ? QString::fromLatin1(bytes, n) : plat::codec::fromGbk(QByteArray(bytes, n));
}

void QelRecordIn::need(qint64 n)
{
    if (!m_buffer) {
        NeedBytes(m_device, n);
        return;
    }
    if (n < 0 || n > m_end - m_at) QelStreamError();
}

void QelRecordIn::done()
{
    // A record begun at 100 with 24 bytes taken seeks to 124. The start is then moved up to the
    // cursor, so reading may go on and a later done() counts from there.
    if (m_buffer && !m_buffer->seek(m_from + (m_at - m_start))) QelStreamError();
    m_start = m_at;
    m_from = m_buffer ? m_buffer->pos() : 0;
}

void QelRecordOut::string(const QString& v)
{
    // Plain ASCII is its own code page 936 text: copied, not converted.
    const qsizetype n = v.size();
    const char16_t* u = reinterpret_cast<const char16_t*>(v.constData());
    if (std::all_of(u, u + n, [](char16_t c) { return c < 0x80; })) {
        // The count must be collected before take(n) is called: a pointer from take() holds only
        // until the next one, which may move the block.
        int32(qint32(n));
        std::transform(u, u + n, take(n), [](char16_t c) { return char(c); });
        return;
    }
    const QByteArray bytes = plat::codec::toGbk(v);
    // The count is that of the converted bytes, which differs from the number of characters in v.
    int32(qint32(bytes.size()));
    raw(bytes.constData(), bytes.size());
}

void QelRecordOut::lines(const QStringList& v)
{
    // The first pass finds the exact size, since the count precedes the text: "ab" and "c" give 4
    // + 3 = 7. An empty list writes a count of 0.
    qsizetype n = 0;
    bool ascii = true;
    for (const QString& line : v) {
        const char16_t* u = reinterpret_cast<const char16_t*>(line.constData());
        ascii = ascii && std::all_of(u, u + line.size(), [](char16_t c) { return c < 0x80; });
        n += line.size() + 2;
    }
    // One character beyond ASCII sends the whole joined text through string(), which counts it
    // after conversion.
    if (!ascii) {
        QString text;
        text.reserve(n);
        for (const QString& line : v) {
            text += line;
            text += QLatin1String("\r\n");
        }
        string(text);
        return;
    }
    int32(qint32(n));
    char* to = take(n);
    for (const QString& line : v) {
        const char16_t* u = reinterpret_cast<const char16_t*>(line.constData());
        to = std::transform(u, u + line.size(), to, [](char16_t c) { return char(c); });
        *to++ = '\r';
        *to++ = '\n';
    }
}

void QelRecordOut::grow(qint64 n)
{
    // Doubling keeps repeated small additions cheap, and the second term covers one large piece:
    // with 1000 of 1024 bytes used, 30 more give 2048, but 5000 more give 6000.
    const qint64 capacity = std::max(m_capacity * 2, m_size + n);
    auto bigger = std::make_unique<char[]>(size_t(capacity));
    // The copy comes before m_heap is replaced, because m_data may point into the old heap block,
    // which that assignment frees.
    std::memcpy(bigger.get(), m_data, size_t(m_size));
    m_heap = std::move(bigger);
    m_data = m_heap.get();
    m_capacity = capacity;
}

void QelRecordOut::done()
{
    writeExact(m_device, m_data, m_size);
    // Reached only when the write succeeded. The block keeps its capacity for the next record.
    m_size = 0;
}

QByteArray ReadBytes(QIODevice& s, qint64 n)
{
    // Checked before the allocation, so an impossible length throws instead of reserving memory
    // for it.
    NeedBytes(s, n);
    QByteArray bytes(n, Qt::Uninitialized);
    readExact(s, bytes.data(), n);
    return bytes;
}

void ReadRaw(QIODevice& s, char* into, qint64 n)
{
    readExact(s, into, n);
}

void WriteRaw(QIODevice& s, const char* bytes, qint64 n)
{
    writeExact(s, bytes, n);
}

void WriteBytes(QIODevice& s, const QByteArray& v)
{
    writeExact(s, v.constData(), v.size());
}

void SkipBytes(QIODevice& s, qint64 n)
{
    NeedBytes(s, n);
    if (!s.seek(s.pos() + n)) QelStreamError();
}

// The returned position is the one to hand to PatchEndPos once the block is written.
qint64 WriteEndPosPlaceholder(QIODevice& s)
{
    const qint64 at = s.pos();
    WriteInt32(s, 0);
    return at;
}

void SeekTo(QIODevice& s, qint64 pos)
{
    if (pos < 0 || pos > s.size() || !s.seek(pos)) QelStreamError();
}

void PatchEndPos(QIODevice& s, qint64 at)
{
    // Taken before seeking back: with the placeholder at 20 and the block ending at 75, 75 is
    // stored at 20 to 23 and the stream returns to 75. Blocks can therefore nest. The device has
    // to be seekable.
    const qint64 end = s.pos();
    if (end > std::numeric_limits<qint32>::max()) throw EQelError(QStringLiteral("Stream too long"));
    SeekTo(s, at);
    WriteInt32(s, qint32(end));
    SeekTo(s, end);
}

qint64 ReadEndPos(QIODevice& s)
{
    const qint32 end = ReadInt32(s);
    // The position is already past the stored number here, so an end equal to it is an empty
    // block.
    if (end < s.pos() || end > s.size()) QelStreamError();
    return end;
}

qint16 ClassIdOfName(const QByteArray& text)
{
    // Only the sum counts, so names with the same letters in another order share an id: "AB" and
    // "BA" both give 131. The quint8 cast keeps bytes from 0x80 up from being subtracted where
    // char is signed.
    quint32 sum = 0;
    for (char c : text)
        sum += quint8(c);
    // Sums above 32767 come out negative: 40000 becomes -25536.
    return qint16(quint16(sum & 0xFFFF));
}

qint16 ClassIdOf(const QByteArray& className)
{
    return ClassIdOfName(className.toUpper());
}

qint16 ClassIdOfExact(const QByteArray& className)
{
    return ClassIdOfName(className);
}

qint32 StyleClassId(const QByteArray& className)
{
    // Not cut to 16 bits: a sum of 70000 stays 70000, where ClassIdOfName would give 4464.
    quint32 sum = 0;
    for (char c : className)
        sum += quint8(c);
    return qint32(sum);
}
