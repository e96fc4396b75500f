/*
 * Writes a compound file that holds a single stream, and manages the files such an export goes
 * through. compoundParts computes the sectors before and after the stream from its size alone, so
 * the stream itself can be passed through in pieces without being held in memory. BixSideFile
 * takes the output and must be committed at the end. BixScratch is a buffered temporary file in
 * the page folder: first it is written, then the first CopyTo commits it and from there on it can
 * only be read. File errors of the platform layer leave here as EQelError.
 */
#include "report/export/bixcompound.h"

#include "platform/visibleline.h"
#include "report/common/qelerror.h"
#include "report/model/qelpagestore.h"

#include <atomic>

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace {

// A FAT entry holds the number of the next sector in a chain or one of these marks; FatSect and
// DifSect mark the sectors taken by the FAT and the DIFAT themselves.
constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
// A stream shorter than MiniCutoff is kept in mini sectors, which lie together inside ordinary
// sectors.
constexpr int SectorSize = 512, MiniSectorSize = 64, MiniCutoff = 4096;

void put16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Rounds up: 513 bytes in units of 512 need 2, and 0 bytes need 0.
qsizetype sectorsFor(qsizetype bytes, qsizetype unit)
{
    return (bytes + unit - 1) / unit;
}

// One 128-byte directory entry.
void dirEntry(QByteArray& dir, int index, const QString& name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    const qsizetype at = qsizetype(index) * 128;
    for (int i = 0; i < name.size(); ++i)
        put16(dir, at + 2 * i, name.at(i).unicode());
    // The length is in bytes and counts the closing zero: "Root Entry" has 10 characters and gives
    // 22. A name may have at most 31 characters, as name and zero share the 64 bytes before this
    // field.
    put16(dir, at + 64, quint16((name.size() + 1) * 2));
    dir[at + 66] = char(type);
    dir[at + 67] = 1; // black
    put32(dir, at + 68, NoStream);
    put32(dir, at + 72, NoStream);
    put32(dir, at + 76, child);
    put32(dir, at + 116, start);
    put32(dir, at + 120, size);
}

} // namespace

namespace {

// The file's header sector and its sectors after the stream's data; the
// stream, padded to whole sectors, goes between them.
struct Parts {
    QByteArray head, tail;
    qsizetype padding = 0;
};

// Lays out the file for a stream of this size without seeing its bytes. For 100 bytes: 2 mini
// sectors in 1 data sector, then 1 sector each of mini FAT, directory and FAT, with 412 bytes of
// padding after the stream.
Parts compoundParts(const QString& streamName, qint64 streamSize)
{
    const bool mini = streamSize < MiniCutoff;
    // Sector runs in file order: stream (or mini stream), mini FAT, directory, FAT, DIFAT.
    const qsizetype dataSectors =
        sectorsFor(mini ? sectorsFor(streamSize, MiniSectorSize) * MiniSectorSize : streamSize, SectorSize);
    const qsizetype miniSectors = mini ? sectorsFor(streamSize, MiniSectorSize) : 0;
    const qsizetype miniFatSectors = mini && miniSectors > 0 ? sectorsFor(miniSectors * 4, SectorSize) : 0;
    // One sector holds four 128-byte entries, of which the root and the stream use two.
    const qsizetype dirSectors = 1;
    qsizetype fatSectors = 1, difatSectors = 0;
    // The FAT also lists its own sectors and those of the DIFAT, so its size depends on itself;
    // the counts are raised until they agree. With 127 data sectors and no mini FAT, 1 FAT sector
    // makes a total of 129, more than its 128 entries, so the second round takes 2 for a total of
    // 130 and the third confirms it. The header has room for 109 FAT sector numbers, and each
    // DIFAT sector adds 127.
    for (;;) {
        const qsizetype total = dataSectors + miniFatSectors + dirSectors + fatSectors + difatSectors;
        const qsizetype needFat = sectorsFor(total, SectorSize / 4);
        const qsizetype needDifat = needFat > 109 ? sectorsFor(needFat - 109, 127) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // Sector numbers start at 0 right after the header, so the data begin at sector 0 and each run
    // starts where the one before it ends.
    const quint32 miniFatStart = quint32(dataSectors);
    const quint32 dirStart = quint32(miniFatStart + miniFatSectors);
    const quint32 fatStart = quint32(dirStart + dirSectors);
    const quint32 difatStart = quint32(fatStart + fatSectors);
    const qsizetype total = difatStart + difatSectors;

    Parts parts;
    QByteArray& out = parts.head;
    out = QByteArray(SectorSize * (1 + total - dataSectors), '\0');
    // Header.
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), sig, 8);
    put16(out, 24, 0x003E);
    put16(out, 26, 0x0003);
    put16(out, 28, 0xFFFE);
    // The sector sizes as powers of two, 2^9 = 512 and 2^6 = 64; they must change together with
    // SectorSize and MiniSectorSize.
    put16(out, 30, 9);
    put16(out, 32, 6);
    put32(out, 44, quint32(fatSectors));
    put32(out, 48, dirStart);
    put32(out, 56, MiniCutoff);
    put32(out, 60, miniFatSectors ? miniFatStart : EndOfChain);
    put32(out, 64, quint32(miniFatSectors));
    put32(out, 68, difatSectors ? difatStart : EndOfChain);
    put32(out, 72, quint32(difatSectors));
    for (int i = 0; i < 109; ++i)
        put32(out, 76 + 4 * i, i < fatSectors ? fatStart + quint32(i) : FreeSect);
    // Sectors after the data are kept right after the header here.
    auto sector = [&](qsizetype n) { return SectorSize * (1 + n - dataSectors); };
    // Fills the stream up to whole sectors: 5000 bytes take 10 sectors, so 120 bytes are added.
    parts.padding = dataSectors * SectorSize - streamSize;

    // Mini FAT: one chain for the stream.
    for (qsizetype i = 0; i < miniFatSectors * (SectorSize / 4); ++i)
        put32(out, sector(miniFatStart) + 4 * i,
              i < miniSectors ? (i + 1 < miniSectors ? quint32(i + 1) : EndOfChain) : FreeSect);

    // Directory: root entry and the stream.
    QByteArray dir(SectorSize * dirSectors, '\0');
    // Zero would be a link to entry 0, so the two unused entries get their links set to NoStream
    // as well.
    for (int i = 0; i < 4; ++i) {
        put32(dir, i * 128 + 68, NoStream);
        put32(dir, i * 128 + 72, NoStream);
        put32(dir, i * 128 + 76, NoStream);
    }
    const bool hasMini = mini && miniSectors > 0;
    // The root entry carries the start and size of the mini stream, counted in whole mini sectors:
    // 128 for a stream of 100 bytes. The stream's own entry below keeps the true size, and its
    // start 0 means a mini sector or an ordinary sector depending on that size.
    dirEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, hasMini ? 0 : EndOfChain,
             hasMini ? quint32(miniSectors * MiniSectorSize) : 0);
    dirEntry(dir, 1, streamName, 2, NoStream, streamSize == 0 ? EndOfChain : 0, quint32(streamSize));
    std::memcpy(out.data() + sector(dirStart), dir.constData(), size_t(dir.size()));

    // FAT.
    auto fat = [&](qsizetype n, quint32 v) {
        // A FAT sector has 128 entries, so entry 130 is number 2 of the second FAT sector.
        const qsizetype fs = n / (SectorSize / 4);
        put32(out, sector(fatStart + fs) + 4 * (n % (SectorSize / 4)), v);
    };
    // The FAT fills whole sectors and usually has more entries than the file has sectors; what the
    // chains below do not overwrite stays free.
    for (qsizetype n = 0; n < fatSectors * (SectorSize / 4); ++n)
        fat(n, FreeSect);
    // chain(0, 3) writes 1, 2, EndOfChain; a count of 0 writes nothing.
    auto chain = [&](qsizetype first, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            fat(first + i, i + 1 < count ? quint32(first + i + 1) : EndOfChain);
    };
    chain(0, dataSectors);
    chain(miniFatStart, miniFatSectors);
    chain(dirStart, dirSectors);
    for (qsizetype i = 0; i < fatSectors; ++i)
        fat(fatStart + i, FatSect);
    for (qsizetype i = 0; i < difatSectors; ++i)
        fat(difatStart + i, DifSect);

    // DIFAT sectors: 127 FAT sector numbers and the next DIFAT sector.
    for (qsizetype d = 0; d < difatSectors; ++d) {
        const qsizetype at = sector(difatStart + d);
        for (int i = 0; i < 127; ++i) {
            // The header lists FAT sectors 0 to 108, so the first DIFAT sector goes on with 109 to
            // 235.
            const qsizetype f = 109 + d * 127 + i;
            put32(out, at + 4 * i, f < fatSectors ? quint32(fatStart + f) : FreeSect);
        }
        put32(out, at + 508, d + 1 < difatSectors ? quint32(difatStart + d + 1) : EndOfChain);
    }
    // The tail has to be copied out before the truncation, since `out` is parts.head itself.
    parts.tail = out.mid(SectorSize);
    out.truncate(SectorSize);
    return parts;
}

} // namespace

QByteArray BixCompoundFile(const QString& streamName, const QByteArray& stream)
{
    const Parts p = compoundParts(streamName, stream.size());
    return p.head + stream + QByteArray(p.padding, '\0') + p.tail;
}

void BixWriteCompoundFile(const QString& fileName, const QString& streamName, const QByteArray& stream)
{
    BixWriteCompoundFile(fileName, streamName, stream.size(), [&](const BixSink& out) { out(stream.constData(), stream.size()); });
}

// `size` must be known beforehand because the header goes out before the stream. The callback may
// call the sink any number of times; its pieces are written in the order they come.
void BixWriteCompoundFile(const QString& fileName, const QString& streamName, qint64 size,
                          const std::function<void(const BixSink&)>& stream)
{
    const Parts p = compoundParts(streamName, size);
    BixSideFile file(fileName);
    file.Write(p.head);
    qint64 written = 0;
    stream([&](const char* data, qsizetype n) {
        file.Write(data, n);
        written += n;
    });
    // The directory and the FAT were computed from `size` and would not fit another length. The
    // check stands before Commit, so a mismatch never gets that far.
    if (written != size)
        throw EQelError(QString::fromUtf8("文件%1的内容与其大小不符，没有保存").arg(plat::VisibleLine(fileName)));
    file.Write(QByteArray(p.padding, '\0'));
    file.Write(p.tail);
    file.Commit();
}

void BixWriteFileAtomically(const QString& fileName, const QByteArray& data)
{
    BixSideFile file(fileName);
    file.Write(data);
    file.Commit();
}

// ---- BixSideFile

BixSideFile::BixSideFile(const QString& fileName)
{
    // Callers of this class have only EQelError to catch; the message is passed on unchanged.
    try {
        m_file.emplace(fileName);
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
}

void BixSideFile::Write(const char* data, qsizetype n)
{
    try {
        m_file->write(data, n);
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
}

void BixSideFile::Commit()
{
    try {
        m_file->commit();
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
}

// ---- BixScratch

namespace {
// Atomic, so that scratch files made at the same time in several threads get different names.
std::atomic<int> g_scratch{0};
} // namespace

BixScratch::BixScratch(const QString& shownName) : m_shown(shownName)
{
    // Made and read through the page folder's handle, never by its name.
    const plat::TempFolder& folder = QelPageFolderHeld();
    QelCheckPageFolder();
    m_fileName = QStringLiteral("export-%1").arg(++g_scratch);
    // Two paths to one file: m_name, through the held folder, is the one opened for reading, and
    // m_tempName is the one shown in messages.
    m_name = folder.heldPath() + QLatin1Char('/') + m_fileName;
    m_tempName = folder.path() + QLatin1Char('/') + m_fileName;
    try {
        m_file.emplace(folder, m_fileName, m_shown.isEmpty() ? m_tempName : m_shown);
    } catch (const plat::FileError& e) {
        fail(e);
    }
    m_buffer.reserve(BufferSize);
}

// The file writer's words for the cause, naming the file asked for: an
// older file of that name is kept.
void BixScratch::fail(const plat::FileError& e) const
{
    // Throws on every path, and the callers count on it: CopyTo would otherwise mark a failed
    // commit as done.
    if (e.error() == 0 || m_shown.isEmpty()) throw EQelError(e.message());
    // The page folder moved away or replaced: named, as the printer names it.
    try {
        QelCheckPageFolder();
    } catch (const EQelError& moved) {
        // "…没有保存。" with what became of an older file, then the folder.
        throw EQelError(plat::FileErrorText(0, m_shown, QFileInfo::exists(m_shown)) + moved.message());
    }
    throw EQelError(plat::FileErrorText(e.error(), m_shown, QFileInfo::exists(m_shown)));
}

BixScratch::~BixScratch()
{
    // Both handles are closed before the file is removed, as Windows may refuse to delete an open
    // file.
    m_read.reset();
    m_file.reset();
    if (m_committed) QelRemovePageFile(m_fileName);
}

void BixScratch::Write(const char* data, qsizetype n)
{
    if (m_committed) throw EQelError(QString::fromUtf8("临时文件%1已写完").arg(plat::VisibleLine(m_tempName)));
    m_size += n;
    // The buffer is flushed first, so the bytes reach the file in the order written. A piece
    // larger than BufferSize then goes straight to the file; one that fits starts the buffer anew.
    if (m_buffer.size() + n > BufferSize) {
        flush();
        if (n > BufferSize) {
            put(data, n);
            return;
        }
    }
    m_buffer.append(data, n);
}

void BixScratch::flush()
{
    if (m_buffer.isEmpty()) return;
    put(m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
}

void BixScratch::put(const char* data, qsizetype n)
{
    try {
        m_file->write(data, n);
    } catch (const plat::FileError& e) {
        fail(e);
    }
}

void BixScratch::CopyTo(qint64 from, qint64 n, const BixSink& out)
{
    // The first call ends the writing: it flushes the buffer, commits, closes the writer and opens
    // the reader, which later calls reuse. m_committed is set only after the commit succeeded;
    // from then on Write throws and the destructor removes the file.
    if (!m_committed) {
        flush();
        try {
            m_file->commit();
        } catch (const plat::FileError& e) {
            fail(e);
        }
        m_committed = true;
        m_file.reset();
        m_read.emplace(m_name);
        if (!m_read->open(QIODevice::ReadOnly))
            throw EQelError(
                QString::fromUtf8("无法读取临时文件%1: %2").arg(plat::VisibleLine(m_tempName), m_read->errorString()));
    }
    if (!m_read->seek(from))
        throw EQelError(
            QString::fromUtf8("无法读取临时文件%1: %2").arg(plat::VisibleLine(m_tempName), m_read->errorString()));
    // One buffer serves the whole range: two and a half times BufferSize reach `out` as two full
    // pieces and a half one. With n of 0 `out` is not called.
    QByteArray piece(qsizetype(std::min<qint64>(n, BufferSize)), Qt::Uninitialized);
    while (n > 0) {
        const qint64 want = std::min<qint64>(n, piece.size());
        const qint64 got = m_read->read(piece.data(), want);
        // A short read counts as a failure too, so a range past the end of the file throws, though
        // earlier pieces may already have gone to `out`.
        if (got != want)
            throw EQelError(
                QString::fromUtf8("无法读取临时文件%1: %2").arg(plat::VisibleLine(m_tempName), m_read->errorString()));
        out(piece.constData(), qsizetype(got));
        n -= got;
    }
}
