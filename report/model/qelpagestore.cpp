#include "qelpagestore.h"

#include "platform/filewriter.h"
#include "platform/visibleline.h"
#include "qelcell.h"
#include "qelreport.h"
#include "qelstream.h"
#include "report/common/qelerror.h"
#include "report/common/qelsettings.h"
#include "report/common/qelthreads.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <zlib.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstring>
#include <unistd.h>
#endif

namespace {

QString userTag()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// "qeltmp-<user>-<pid>-XXXXXX"
QString folderPrefix()
{
    return QStringLiteral("qeltmp-") + userTag() + QLatin1Char('-');
}

bool processRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return true;
#endif
}

std::unique_ptr<plat::TempFolder>& folder()
{
    static std::unique_ptr<plat::TempFolder> dir;
    return dir;
}

// Guards the folder: threads packing pages make their files in it too.
std::mutex& folderMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

void QelRemoveStalePageFolders()
{
    const QString prefix = folderPrefix();
    // "qeltmp-<user>-<pid>-" and six letters or digits
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("([0-9]+)-[A-Za-z0-9]{6}")));
#ifdef Q_OS_UNIX
    // The files a page folder holds: pages, packed pages, the parts of a
    // printed file and the spreadsheet's scratch file with its part.
    static const QRegularExpression own(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:qelrpt|qelpacked)-[A-Za-z0-9]{6}\\.pg_|qelpart-[A-Za-z0-9]{6}\\.pdf|"
                       "export-[0-9]+(?:\\.[0-9]+(?:-[0-9]+)?\\.part)?")));
    // Only in a temporary folder no other user may steer, and only a
    // folder this program made and left as it was (see
    // RemoveEndedTempFolders): another's folder given a page folder's name
    // stays.
    plat::RemoveEndedTempFolders(
        [&pattern](const QString& name) {
            const QRegularExpressionMatch m = pattern.match(name);
            if (!m.hasMatch()) return false;
            const qint64 pid = m.captured(1).toLongLong();
            return pid != QCoreApplication::applicationPid() && !processRuns(pid);
        },
        [](const QString& file) { return own.match(file).hasMatch(); });
#else
    const QDir temp(plat::SystemTempPath());
    for (const QFileInfo& info : temp.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isSymLink()) continue;
        const QRegularExpressionMatch m = pattern.match(info.fileName());
        if (!m.hasMatch()) continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || processRuns(pid)) continue;
        plat::RemoveFolder(info.filePath(), true);
    }
#endif
}

void QelRemovePageFolder()
{
    std::lock_guard lock(folderMutex());
    folder().reset();
}

const plat::TempFolder& QelPageFolderHeld()
{
    std::lock_guard lock(folderMutex());
    std::unique_ptr<plat::TempFolder>& dir = folder();
    if (!dir) {
        QelRemoveStalePageFolders();
        try {
            dir = std::make_unique<plat::TempFolder>(
                folderPrefix() + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-'));
        } catch (const plat::FileError& e) {
            throw EQelError(QString::fromUtf8("无法建立报表临时文件夹") + QLatin1Char('\n') + e.message());
        }
    }
    return *dir;
}

QString QelPageFolder()
{
    return QelPageFolderHeld().path();
}

quint32 QelPageSum(const QByteArray& bytes)
{
    uLong sum = crc32_z(0L, Z_NULL, 0);
    return quint32(crc32_z(sum, reinterpret_cast<const Bytef*>(bytes.constData()), size_t(bytes.size())));
}

QString QelPageFileText(const QString& file, int page, bool cut)
{
    const QString pageText = page >= 0 ? QString::fromUtf8("的第%1页").arg(page + 1) : QString();
    return QString::fromUtf8("无法读取报表页面文件\"%1\"%2：%3")
        .arg(plat::VisibleLine(QDir::toNativeSeparators(file)), pageText,
             cut ? QString::fromUtf8("文件比写入的短") : QString::fromUtf8("读到的内容和写入的不同"));
}

void QelRemovePageFile(const QString& name)
{
    std::lock_guard lock(folderMutex());
    if (folder()) folder()->removeFile(name);
}

void QelCheckPageFolder()
{
    try {
        QelPageFolderHeld().checkInPlace();
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
}

namespace {

// An eighth of the machine's memory, from 32 MB to 128 MB.
qint64& budget()
{
    static qint64 bytes = [] {
        qint64 physical = 0;
#ifdef Q_OS_UNIX
        const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && size > 0) physical = qint64(pages) * size;
#endif
        if (physical <= 0) return qint64(128) << 20;
        return std::clamp(physical / 8, qint64(32) << 20, qint64(128) << 20);
    }();
    return bytes;
}

qint64& kept()
{
    static qint64 bytes = 0;
    return bytes;
}

// The packed pages' budget; below 0 it follows the page objects' budget.
std::atomic<qint64>& packedBudgetSet()
{
    static std::atomic<qint64> bytes = -1;
    return bytes;
}

// Packed bytes held in memory: counted by the threads that pack pages too.
std::atomic<qint64>& packedHeld()
{
    static std::atomic<qint64> bytes = 0;
    return bytes;
}

// The heap block of a text or a list: its header and the heap's own
// bookkeeping beside its items; nothing for an empty one.
qint64 blockBytes(qsizetype items, qint64 itemBytes)
{
    return items > 0 ? 32 + items * itemBytes : 0;
}

// What a page object holds, roughly: its cells with their texts and lines,
// its rows and free objects. Counted as the heap holds them, so that the
// budget bounds the memory the kept pages take.
qint64 estimatedSize(const TQelReport& page)
{
    qint64 size = 4096;
    for (const TQelReportLine* row : page.Rows) {
        size += qint64(sizeof(TQelReportLine)) + blockBytes(row->Cells.size(), qint64(sizeof(void*)));
        for (const TQelReportCell* cell : row->Cells)
            size += qint64(sizeof(TQelReportCell)) + blockBytes(cell->ValueText.size(), 2) +
                    blockBytes(cell->DisplayFormat.size(), 2) + blockBytes(cell->Memo.size(), qint64(sizeof(QString)));
    }
    return size + 1024 * qint64(page.Objects.size());
}

// Packed records are raw deflate streams at the fastest level: no header
// and no checksum, as they never leave the process's memory. The streams'
// states are made once and reset for every record.
z_stream& deflater()
{
    thread_local struct Deflater {
        z_stream z{};
        bool ok = deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        ~Deflater() { deflateEnd(&z); }
    } d;
    if (!d.ok) throw std::bad_alloc();
    return d.z;
}

z_stream& inflater()
{
    thread_local struct Inflater {
        z_stream z{};
        bool ok = inflateInit2(&z, -MAX_WBITS) == Z_OK;
        ~Inflater() { inflateEnd(&z); }
    } d;
    if (!d.ok) throw std::bad_alloc();
    return d.z;
}

// Room for a record or its packed form, kept by the thread from page to
// page: a page's buffers, taken anew, would each be a large block of the
// heap, carved and freed among the cells freed with the page.
QByteArray& scratch(int which)
{
    thread_local QByteArray buffers[3];
    QByteArray& b = buffers[which];
    b.resize(0); // keeps its room
    return b;
}

// A record compressed, holding no more memory than its bytes.
QByteArray pack(const QByteArray& record)
{
    z_stream& z = deflater();
    deflateReset(&z);
    QByteArray& out = scratch(1);
    out.resize(qsizetype(deflateBound(&z, uLong(record.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(record.constData()));
    z.avail_in = uInt(record.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
    return QByteArray(out.constData(), qsizetype(z.total_out));
}

// The record of `size` bytes a pack made; a stream that does not give
// exactly that is damage.
QByteArray unpack(const QByteArray& bytes, qint64 size)
{
    z_stream& z = inflater();
    inflateReset(&z);
    QByteArray record(qsizetype(size), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(record.data());
    z.avail_out = uInt(record.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || qint64(z.total_out) != size)
        throw EQelError(QelBadFormatText());
    return record;
}

} // namespace

// Guards the records patterns hold unpacked: pages of one pattern may be
// packed again on several threads at once.
std::mutex& patternRecords()
{
    static std::mutex m;
    return m;
}

// A page packed whole that later pages are kept as changes to: its record
// packed, where its grid lies and its cells' stored texts. The record
// itself is held unpacked only while pages are compared with it.
struct QelPageStore::Pattern {
    QByteArray packed;
    qint64 recordSize = 0;
    QelGridLayout layout;
    size_t grid = 0; // gridOf the record
    std::vector<std::pair<QString, QString>> texts;
    std::vector<QStringList> memoLines; // each cell's stored memo as lines
    // Whether each cell, given its stored texts, writes its record again.
    std::vector<bool> keepsTexts;

    QByteArray unpacked() const
    {
        {
            std::lock_guard lock(patternRecords());
            if (!m_record.isEmpty()) return m_record;
        }
        return unpack(packed, recordSize);
    }
    // The record, held unpacked from now on.
    QByteArray held() const
    {
        std::lock_guard lock(patternRecords());
        if (m_record.isEmpty()) m_record = unpack(packed, recordSize);
        return m_record;
    }
    void hold(QByteArray record) const
    {
        std::lock_guard lock(patternRecords());
        m_record = std::move(record);
    }
    void letGo() const { hold(QByteArray()); }

private:
    mutable QByteArray m_record;
};

// A cell a page changes in its pattern: its stored texts only, or its
// whole record.
struct QelPageStore::Change {
    enum Kind : quint8 { Texts = 1, Record = 2 };
    qint32 cell = 0;
    quint8 kind = Texts;
    QString memo, value;
    QByteArray record;
};

// Packed pages past the budget, one after another in a file of the page
// folder that only the process's user may read; a page packed again goes
// in its old place when it fits there. Each page is read back as it was
// written, its length and check sum compared, or refused.
class QelPageStore::PackedFile {
public:
    ~PackedFile()
    {
        if (m_fd < 0) return;
        ::close(m_fd);
        QelRemovePageFile(m_name);
    }
    // Writes the bytes at `at` when they fit in `room` bytes there, else
    // after the last; returns where. Raises EQelError naming the file and
    // the cause when the file cannot be made or written.
    qint64 write(const QByteArray& bytes, qint64 at, qint64 room)
    {
        std::lock_guard lock(m_mutex);
        open();
        const qint64 to = at >= 0 && bytes.size() <= room ? at : m_end;
        const char* data = bytes.constData();
        for (qint64 done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(m_fd, data + done, size_t(bytes.size() - done), off_t(to + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int cause = n < 0 ? errno : ENOSPC;
                throw EQelError(QString::fromUtf8("报表页面写不进临时文件：") +
                                plat::FileErrorText(cause, m_shown, false));
            }
            done += n;
        }
        m_end = std::max(m_end, to + bytes.size());
        return to;
    }
    // `size` bytes from `at`, the bytes of page `page` (from 0) written with
    // check sum `sum`; raises EQelError naming the file and the page when
    // they cannot be read or are not what was written.
    QByteArray read(qint64 at, qint64 size, quint32 sum, int page) const
    {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        std::lock_guard lock(m_mutex);
        bool cut = false;
        for (qint64 done = 0; m_fd >= 0 && done < size;) {
            const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(size - done), off_t(at + done));
            if (n < 0 && errno == EINTR) continue;
            cut = n == 0;
            if (n <= 0) break;
            done += n;
        }
        if ((m_fd >= 0 || size == 0) && !cut && QelPageSum(bytes) == sum) return bytes;
        throw EQelError(QelPageFileText(m_shown, page, cut));
    }
    QString name() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    void open()
    {
        if (m_fd >= 0) return;
        const plat::TempFolder& folder = QelPageFolderHeld();
        QelCheckPageFolder();
        try {
            m_fd = folder.makeFile(QStringLiteral("qelpacked-XXXXXX.pg_"), &m_name);
        } catch (const plat::FileError& e) {
            throw EQelError(QString::fromUtf8("无法建立报表页面文件") + QLatin1Char('\n') + e.message());
        }
        m_shown = folder.path() + QLatin1Char('/') + m_name;
    }
    mutable std::mutex m_mutex;
    int m_fd = -1;
    QString m_name, m_shown;
    qint64 m_end = 0;
};

namespace {

// The cells of a page, row by row.
std::vector<TQelReportCell*> cellsOf(const TQelReport& page)
{
    std::vector<TQelReportCell*> cells;
    for (const TQelReportLine* row : page.Rows)
        for (TQelReportCell* cell : row->Cells)
            cells.push_back(cell);
    return cells;
}

bool sameBytes(const QByteArray& a, qint64 aFrom, qint64 aTo, const QByteArray& b, qint64 bFrom, qint64 bTo)
{
    return aTo - aFrom == bTo - bFrom &&
           std::memcmp(a.constData() + aFrom, b.constData() + bFrom, size_t(aTo - aFrom)) == 0;
}

// What a page or a cell writes to its record.
template <typename T> QByteArray recordOf(T& item)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    item.SaveToStream(out);
    return bytes;
}

// Whether the cell's record (at `span` in `record`, its texts at `texts`)
// equals the pattern's cell at `at` once the cell holds that cell's stored
// texts: a plain cell whose record is the pattern cell's around their
// texts, where the pattern cell's texts, read back from its record, write
// what it wrote (`keepsTexts`). The texts are the only fields that follow
// the memo and the value.
bool differsInTextsOnly(const TQelReportCell& cell, const QByteArray& record, const std::pair<qint64, qint64>& span,
                        const QelCellTexts& texts, bool keepsTexts, const QByteArray& pattern,
                        const std::pair<qint64, qint64>& at, const QelCellTexts& patternTexts)
{
    if (!keepsTexts || !texts.known() || !patternTexts.known() ||
        &cell.ClassType() != &TQelReportCell::StaticClass())
        return false;
    const qint64 a = span.first, b = at.first;
    return sameBytes(record, a, a + texts.memoFrom, pattern, b, b + patternTexts.memoFrom) &&
           sameBytes(record, a + texts.memoTo, a + texts.textsFrom, pattern, b + patternTexts.memoTo,
                     b + patternTexts.textsFrom) &&
           sameBytes(record, a + texts.textsTo, span.second, pattern, b + patternTexts.textsTo, at.second);
}

// Little-endian fields appended to a record in memory.
void appendInt32(QByteArray& bytes, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    bytes.append(b, 4);
}

// What a page must share with its pattern to be kept as changes to it, as
// one number: the bytes before and after its rows, its rows' own fields and
// the number of its cells. Pages of one grid have the same.
size_t gridOf(const QByteArray& record, const QelGridLayout& layout)
{
    const char* bytes = record.constData();
    size_t h = qHashBits(bytes, size_t(layout.rowsStart), layout.cells.size());
    for (const qint64 row : layout.rowStarts)
        h = qHashBits(bytes + row, TQelReportLine::RecordSize, h);
    return qHashBits(bytes + layout.rowsEnd, size_t(record.size() - layout.rowsEnd), h);
}

// Pages packed again between two returns of the memory freed.
constexpr int kTrimPages = 256;

// Patterns of the grids a store met last: a page of one of them is kept as
// changes to it, though pages of other grids came between.
constexpr size_t kRecentGrids = 16;

} // namespace

QelPageStore::Page QelPageStore::packPage(TQelReport& page, std::shared_ptr<Pattern>& pattern,
                                          std::vector<std::shared_ptr<Pattern>>* recent,
                                          std::vector<std::pair<int, quint8>>* changed)
{
    if (changed) changed->clear();
    QelGridLayout layout;
    QByteArray& record = scratch(0);
    {
        QBuffer out(&record);
        out.open(QIODevice::WriteOnly);
        page.SaveToStream(out, layout);
    }
    const std::vector<TQelReportCell*> cells = cellsOf(page);
    const size_t grid = gridOf(record, layout);
    if (recent) {
        const auto found = std::find_if(recent->rbegin(), recent->rend(),
                                        [grid](const std::shared_ptr<Pattern>& p) { return p->grid == grid; });
        pattern = found == recent->rend() ? nullptr : *found;
    }
    if (pattern && cells.size() == layout.cells.size()) {
        const QByteArray base = pattern->held();
        const QelGridLayout& at = pattern->layout;
        // The same page around the same grid of the same cell kinds, rows
        // holding the same fields.
        bool same = at.cells.size() == layout.cells.size() && at.rowStarts.size() == layout.rowStarts.size() &&
                    sameBytes(record, 0, layout.rowsStart, base, 0, at.rowsStart) &&
                    sameBytes(record, layout.rowsEnd, record.size(), base, at.rowsEnd, base.size());
        for (size_t r = 0; same && r < layout.rowStarts.size(); ++r)
            same = sameBytes(record, layout.rowStarts[r], layout.rowStarts[r] + TQelReportLine::RecordSize, base,
                             at.rowStarts[r], at.rowStarts[r] + TQelReportLine::RecordSize);
        QByteArray& changes = scratch(2);
        int whole = 0;
        if (same) {
            qint32 count = 0;
            appendInt32(changes, 0);
            for (size_t c = 0; same && c < cells.size(); ++c) {
                const auto& [from, to] = layout.cells[c];
                if (sameBytes(record, from, to, base, at.cells[c].first, at.cells[c].second)) continue;
                ++count;
                appendInt32(changes, qint32(c));
                const QelCellTexts& texts = layout.texts[c];
                if (differsInTextsOnly(*cells[c], record, layout.cells[c], texts, pattern->keepsTexts[c], base,
                                       at.cells[c], at.texts[c])) {
                    // The stored memo and value as the record holds them.
                    if (changed) changed->emplace_back(int(c), Change::Texts);
                    changes.append(char(Change::Texts));
                    changes.append(record.constData() + from + texts.textsFrom, texts.textsTo - texts.textsFrom);
                } else {
                    // Many whole cells: the page is better a pattern itself.
                    if (++whole * 4 > int(cells.size())) same = false;
                    if (changed) changed->emplace_back(int(c), Change::Record);
                    changes.append(char(Change::Record));
                    appendInt32(changes, qint32(to - from));
                    changes.append(record.constData() + from, to - from);
                }
            }
            qToLittleEndian(count, changes.data());
        }
        if (same) {
            Page entry;
            entry.bytes = pack(changes);
            entry.recordSize = changes.size();
            entry.pattern = pattern;
            if (recent) {
                // The last met goes last.
                const auto at = std::find(recent->begin(), recent->end(), pattern);
                std::rotate(at, at + 1, recent->end());
            }
            return entry;
        }
    }
    auto made = std::make_shared<Pattern>();
    made->packed = pack(record);
    made->recordSize = record.size();
    made->grid = grid;
    made->layout = std::move(layout);
    made->texts.reserve(cells.size());
    made->memoLines.reserve(cells.size());
    made->keepsTexts.reserve(cells.size());
    for (const TQelReportCell* cell : cells) {
        made->texts.push_back(cell->StoredTexts());
        made->memoLines.push_back(QelTextLines(made->texts.back().first));
        // The memo read back from the stored texts writes both memo fields
        // as the cell did; the value follows the memo then.
        const QStringList& lines = made->memoLines.back();
        made->keepsTexts.push_back(QelLinesText(lines) == made->texts.back().first &&
                                   QelLinesJoined(lines) == QelLinesJoined(cell->Memo));
    }
    made->hold(QByteArray(record.constData(), record.size()));
    if (pattern) pattern->letGo();
    if (recent) {
        // A grid met before makes a new pattern in its place. Past the bound
        // the grid met least lately goes, its record no longer held.
        if (pattern) std::erase(*recent, pattern);
        recent->push_back(made);
        if (recent->size() > kRecentGrids) {
            recent->front()->letGo();
            recent->erase(recent->begin());
        }
    }
    pattern = made;
    Page entry;
    entry.bytes = made->packed;
    entry.packed = true;
    entry.recordSize = made->recordSize;
    entry.madePattern = made;
    return entry;
}

QByteArray QelPageStore::packedOf(const Page& page) const
{
    if (page.fileAt < 0) return page.bytes;
    const qsizetype i = &page - m_pages.data();
    return m_file->read(page.fileAt, page.fileSize, page.sum, i >= 0 && i < qsizetype(m_pages.size()) ? int(i) : -1);
}

void QelPageStore::holdPacked(Page& page, const Page* reuse)
{
    const qint64 size = page.bytes.size();
    // The page it replaces lets go of what it holds.
    const qint64 freed = reuse ? reuse->heldSize : 0;
    if (packedHeld().fetch_add(size) + size - freed <= packedBudget()) {
        page.heldSize = size;
        return;
    }
    packedHeld() -= size;
    const bool inPlace = reuse && reuse->fileAt >= 0;
    page.sum = QelPageSum(page.bytes);
    page.fileAt = m_file->write(page.bytes, inPlace ? reuse->fileAt : -1, inPlace ? reuse->fileSize : 0);
    page.fileSize = size;
    page.bytes = QByteArray();
}

std::vector<QelPageStore::Change> QelPageStore::changesOf(const Page& page) const
{
    QByteArray bytes = unpack(packedOf(page), page.recordSize);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QelRecordIn in(buffer);
    const qint32 count = in.int32();
    const qint32 cells = qint32(page.pattern->layout.cells.size());
    if (count < 0 || count > cells) QelStreamError();
    std::vector<Change> changes;
    changes.resize(size_t(count));
    qint32 last = -1;
    for (Change& change : changes) {
        change.cell = in.int32();
        if (change.cell <= last || change.cell >= cells) QelStreamError();
        last = change.cell;
        change.kind = in.byte();
        if (change.kind == Change::Texts) {
            change.memo = in.string();
            change.value = in.string();
        } else if (change.kind == Change::Record) {
            const qint32 size = in.int32();
            in.need(size);
            change.record.resize(size);
            in.raw(change.record.data(), size);
        } else {
            QelStreamError();
        }
    }
    return changes;
}

void QelPageStore::applyChange(TQelReportCell& cell, const Change& change)
{
    if (change.kind == Change::Texts) {
        cell.SetStoredTexts(change.memo, change.value);
        return;
    }
    QByteArray record = change.record;
    QBuffer in(&record);
    in.open(QIODevice::ReadOnly);
    cell.LoadFromStream(in);
    if (!in.atEnd()) QelStreamError();
}

QByteArray QelPageRecord(TQelReport& page)
{
    return recordOf(page);
}

std::shared_ptr<const QelPagePlace> QelOwnPlace(const TQelReport& page)
{
    std::vector<std::pair<int, int>> edges;
    const qint64 margin = page.MarginPixels[0];
    if (!page.WidenedEdges.empty()) {
        for (const auto& [x, before] : page.WidenedEdges)
            edges.emplace_back(x, int(before - margin));
    } else {
        for (const TQelReportLine* line : page.Rows)
            for (const TQelReportCell* cell : line->Cells) {
                const qint64 right = qint64(cell->CellLeft) + cell->CellWidth;
                edges.emplace_back(cell->CellLeft, int(cell->CellLeft - margin));
                edges.emplace_back(int(right), int(right - margin));
            }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    auto place = std::make_shared<QelPagePlace>();
    place->Edges = std::move(edges);
    return place;
}

void QelPageStore::setOwnPlace(int i, std::shared_ptr<const QelPagePlace> own)
{
    // Pages of one grid share one place.
    if (i > 0) {
        const std::shared_ptr<const QelPagePlace>& before = m_pages.at(size_t(i) - 1).place;
        if (before && before->Part == 0 && before->Titles == 0 && before->Blanks.empty() && before->Edges == own->Edges)
            own = before;
    }
    m_pages.at(size_t(i)).place = std::move(own);
}

qint64 QelPageStore::objectBudget()
{
    return budget();
}

void QelPageStore::setObjectBudget(qint64 bytes)
{
    budget() = bytes;
}

qint64 QelPageStore::objectBytes()
{
    return kept();
}

qint64 QelPageStore::packedBudget()
{
    const qint64 set = packedBudgetSet();
    return set < 0 ? budget() : set;
}

void QelPageStore::setPackedBudget(qint64 bytes)
{
    packedBudgetSet() = std::max<qint64>(bytes, -1);
}

qint64 QelPageStore::packedBytes()
{
    return packedHeld();
}

QString QelPageStore::packedFile() const
{
    return m_file->name();
}

QelPageStore::QelPageStore() : m_file(std::make_unique<PackedFile>())
{
}

QelPageStore::~QelPageStore()
{
    clear();
}

QelPageStore::Page QelPageStore::store(const QByteArray& record)
{
    if (!QelSysWords().StoreInFiles()) {
        Page page;
        page.bytes = record;
        return page;
    }
    const plat::TempFolder& folder = QelPageFolderHeld();
    QelCheckPageFolder();
    QString name;
    int fd = -1;
    try {
        fd = folder.makeFile(QStringLiteral("qelrpt-XXXXXX.pg_"), &name);
    } catch (const plat::FileError& e) {
        throw EQelError(QString::fromUtf8("无法建立报表页面文件") + QLatin1Char('\n') + e.message());
    }
    const QString shown = folder.path() + QLatin1Char('/') + name;
    const char* data = record.constData();
    for (qint64 done = 0; done < record.size();) {
        const ssize_t n = ::write(fd, data + done, size_t(record.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int cause = n < 0 ? errno : ENOSPC;
            ::close(fd);
            folder.removeFile(name);
            throw EQelError(QString::fromUtf8("报表页面写不进临时文件：") + plat::FileErrorText(cause, shown, false));
        }
        done += n;
    }
    ::close(fd);
    Page page;
    page.file = shown;
    page.fileSize = record.size();
    page.sum = QelPageSum(record);
    return page;
}

void QelPageStore::release(Page& page)
{
    if (!page.file.isEmpty()) QelRemovePageFile(QFileInfo(page.file).fileName());
    if (page.objectSize) kept() -= page.objectSize;
    if (page.heldSize) packedHeld() -= page.heldSize;
    page = {};
}

QByteArray QelPageStore::at(int i) const
{
    const Page& page = m_pages.at(size_t(i));
    if (page.object) return QelPageRecord(*page.object);
    if (page.pattern) {
        TQelReport made;
        if (!load(i, made)) throw EQelError(QelBadFormatText());
        return QelPageRecord(made);
    }
    if (page.packed) return unpack(packedOf(page), page.recordSize);
    if (page.file.isEmpty()) return page.bytes;
    // Read through the held folder: the whole file as written, or refused.
    const int fd = QelPageFolderHeld().openFile(QFileInfo(page.file).fileName());
    QByteArray bytes(qsizetype(page.fileSize), Qt::Uninitialized);
    bool whole = fd >= 0;
    qint64 done = 0;
    while (whole && done < page.fileSize) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(page.fileSize - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            whole = false;
        else
            done += n;
    }
    char more = 0;
    const bool longer = whole && ::read(fd, &more, 1) > 0;
    if (fd >= 0) ::close(fd);
    if (!whole || longer || QelPageSum(bytes) != page.sum)
        throw EQelError(QelPageFileText(page.file, i, fd >= 0 && !whole));
    return bytes;
}

TQelReport* QelPageStore::object(int i) const
{
    return m_pages.at(size_t(i)).object.get();
}

bool QelPageStore::isChange(int i) const
{
    return bool(m_pages.at(size_t(i)).pattern);
}

bool QelPageStore::load(int i, TQelReport& page) const
{
    const Page& entry = m_pages.at(size_t(i));
    QByteArray record = entry.pattern ? entry.pattern->unpacked() : at(i);
    QBuffer in(&record);
    in.open(QIODevice::ReadOnly);
    if (!page.LoadFromStream(in)) return false;
    if (!entry.pattern) return true;
    const std::vector<TQelReportCell*> cells = cellsOf(page);
    if (cells.size() != entry.pattern->layout.cells.size()) QelStreamError();
    for (const Change& change : changesOf(entry))
        applyChange(*cells[size_t(change.cell)], change);
    QelCheckMergeLinks(page);
    return true;
}

void QelPageStore::append(const QByteArray& record)
{
    m_pages.push_back(store(record));
    if (onAppend) onAppend();
}

void QelPageStore::append(std::unique_ptr<TQelReport> page)
{
    const qint64 size = estimatedSize(*page);
    if (QelSysWords().StoreInFiles()) {
        append(QelPageRecord(*page));
        return;
    }
    if (kept() + size > budget()) {
        // Past the budget a page is kept packed: the cells it changes in
        // its pattern, or its record (about a tenth of it) as a new one.
        // A pattern lives while the store compares with it or a page of
        // changes refers to it.
        // Packed here, while the page is still in this thread's caches: on
        // another thread, the page's texts and counts pass between the
        // processors twice, which costs more than packing them.
        std::shared_ptr<Pattern> pattern;
        Page entry = packPage(*page, pattern, &m_patterns);
        page.reset();
        holdPacked(entry);
        m_pages.push_back(std::move(entry));
        if (onAppend) onAppend();
        return;
    }
    Page entry;
    entry.object = std::move(page);
    entry.objectSize = size;
    kept() += size;
    m_pages.push_back(std::move(entry));
    if (onAppend) onAppend();
}

void QelPageStore::replace(int i, const QByteArray& record)
{
    // A packed page stays packed, whole.
    Page made;
    const Page& old = m_pages.at(size_t(i));
    if (old.packed || old.pattern) {
        made.bytes = pack(record);
        made.packed = true;
        made.recordSize = record.size();
        holdPacked(made, nullptr);
    } else {
        made = store(record);
    }
    made.place = old.place;
    release(m_pages.at(size_t(i)));
    m_pages.at(size_t(i)) = std::move(made);
}

void QelPageStore::replace(int i, TQelReport& page)
{
    replace(i, page, nullptr);
}

void QelPageStore::replace(int i, QelPageReader& reader)
{
    const Page& entry = m_pages.at(size_t(i));
    if (entry.object) return; // the reader gave the object itself
    std::vector<std::pair<int, quint8>> changed;
    replace(i, *reader.m_page, &changed);
    reader.m_changed.clear();
    // Kept whole or as changes to another pattern: read whole next time.
    if (!m_pages.at(size_t(i)).pattern || m_pages.at(size_t(i)).pattern != reader.m_base) {
        reader.m_base.reset();
        return;
    }
    reader.m_changed = std::move(changed);
}

void QelPageStore::update(const std::function<void(int, TQelReport&)>& change, int readState)
{
    // The pages packed again on three threads at most, each holding a reader
    // of its own while it packs; the calling thread reads and changes the
    // next meanwhile.
    const int threads = std::clamp(QThread::idealThreadCount() - 1, 0, 3);
    std::vector<std::unique_ptr<QelPageReader>> readers;
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::pair<int, QelPageReader*>> todo;
        std::vector<QelPageReader*> idle;
        std::exception_ptr failure;
        bool stop = false;
    } work;
    for (int r = 0; r <= threads; ++r) {
        readers.push_back(std::make_unique<QelPageReader>(*this));
        readers.back()->setState(readState);
        work.idle.push_back(readers.back().get());
    }
    const auto pack = [&] {
        std::unique_lock lock(work.mutex);
        for (;;) {
            work.changed.wait(lock, [&] { return work.stop || !work.todo.empty(); });
            if (work.todo.empty()) return;
            const auto [i, reader] = work.todo.front();
            work.todo.pop_front();
            const bool failed = bool(work.failure);
            lock.unlock();
            std::exception_ptr raised;
            try {
                if (!failed) replace(i, *reader);
            } catch (...) {
                raised = std::current_exception();
            }
            lock.lock();
            if (raised && !work.failure) work.failure = raised;
            work.idle.push_back(reader);
            work.changed.notify_all();
        }
    };
    std::vector<std::thread> packers;
    std::exception_ptr failure;
    try {
        // Threads the system refuses leave their pages to the others, or
        // to this one.
        packers.reserve(size_t(threads));
        for (int t = 0; t < threads; ++t) {
            std::thread started = QelStartThread(pack);
            if (!started.joinable()) break;
            packers.push_back(std::move(started));
        }
        const auto takeReader = [&](bool all) -> QelPageReader* {
            std::unique_lock lock(work.mutex);
            // All of them when the page is kept here: no thread packs then.
            work.changed.wait(lock, [&] {
                return work.failure || (all ? work.idle.size() == readers.size() : !work.idle.empty());
            });
            if (work.failure) return nullptr;
            QelPageReader* reader = work.idle.back();
            work.idle.pop_back();
            return reader;
        };
        for (int i = 0; i < size(); ++i) {
            // The pages packed before are freed where they were made, on
            // the thread that packed them, while these are made on others.
            if (i % kTrimPages == kTrimPages - 1) QelReturnFreedMemory();
            const Page& entry = m_pages.at(size_t(i));
            if (entry.object) {
                change(i, *entry.object);
                continue;
            }
            // Pages in files, or no thread: read, changed and kept here,
            // the threads done first.
            const bool here = packers.empty() || !(entry.packed || entry.pattern);
            QelPageReader* reader = takeReader(here);
            if (!reader) break;
            if (here) {
                const auto back = qScopeGuard([&] {
                    std::lock_guard lock(work.mutex);
                    work.idle.push_back(reader);
                });
                change(i, *reader->page(i));
                replace(i, *reader);
                continue;
            }
            try {
                change(i, *reader->page(i));
            } catch (...) {
                std::lock_guard lock(work.mutex);
                work.idle.push_back(reader);
                throw;
            }
            {
                std::lock_guard lock(work.mutex);
                work.todo.emplace_back(i, reader);
            }
            work.changed.notify_all();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(work.mutex);
        work.stop = true;
    }
    work.changed.notify_all();
    for (std::thread& t : packers)
        t.join();
    QelReturnFreedMemory();
    if (!failure) failure = work.failure;
    if (failure) std::rethrow_exception(failure);
}

void QelPageStore::replace(int i, TQelReport& page, std::vector<std::pair<int, quint8>>* changed)
{
    Page& old = m_pages.at(size_t(i));
    if (old.object || !(old.packed || old.pattern)) {
        replace(i, QelPageRecord(page));
        return;
    }
    // Compared with its own pattern first: a second pass changes texts.
    std::shared_ptr<Pattern> pattern = old.pattern ? std::const_pointer_cast<Pattern>(old.pattern)
                                       : m_patterns.empty() ? nullptr
                                                            : m_patterns.back();
    const bool recent = std::find(m_patterns.begin(), m_patterns.end(), pattern) != m_patterns.end();
    Page made = packPage(page, pattern, nullptr, changed);
    if (made.packed) {
        // Not made a pattern here: the pages after it do not follow it.
        made.madePattern.reset();
        pattern->letGo();
    } else if (!recent) {
        pattern->letGo();
    }
    // In the old page's place in the page file when it fits there.
    const bool inPlace = old.fileAt >= 0 && made.bytes.size() <= old.fileSize;
    try {
        holdPacked(made, &old);
    } catch (...) {
        // The old page's bytes may be part written over: it reads as
        // damaged from now on, never as another page.
        if (inPlace) {
            release(old);
            old.packed = true;
        }
        throw;
    }
    made.place = old.place;
    release(old);
    old = std::move(made);
}

void QelPageStore::removeAt(int i)
{
    release(m_pages.at(size_t(i)));
    m_pages.erase(m_pages.begin() + i);
}

void QelPageStore::takeAll(QelPageStore& other)
{
    for (Page& page : other.m_pages) {
        // Pages in the other store's file come here, held or in this one's.
        if (page.fileAt >= 0) {
            page.bytes = other.packedOf(page);
            page.fileAt = -1;
            holdPacked(page);
        }
        m_pages.push_back(std::move(page));
    }
    other.m_pages.clear();
}

void QelPageStore::clear()
{
    for (Page& page : m_pages)
        release(page);
    m_pages.clear();
    m_patterns.clear();
    m_file = std::make_unique<PackedFile>();
}

std::vector<QString> QelPageStore::files() const
{
    std::vector<QString> names;
    for (const Page& page : m_pages)
        if (!page.file.isEmpty()) names.push_back(page.file);
    return names;
}

// ---- QelPageReader

QelPageReader::QelPageReader(const QelPageStore& store) : m_store(store), m_page(std::make_unique<TQelReport>()) { }

QelPageReader::~QelPageReader() = default;

TQelReport* QelPageReader::page(int i)
{
    try {
        return read(i);
    } catch (...) {
        // What the page holds is no longer known.
        m_base.reset();
        m_changed.clear();
        throw;
    }
}

void QelPageReader::setState(int flags)
{
    m_page->SetState(flags);
}

TQelReport* QelPageReader::read(int i)
{
    const QelPageStore::Page& entry = m_store.m_pages.at(size_t(i));
    if (entry.object) return entry.object.get();
    using Change = QelPageStore::Change;
    const auto readWhole = [this](QByteArray record) {
        m_base.reset();
        m_changed.clear();
        QBuffer in(&record);
        in.open(QIODevice::ReadOnly);
        if (!m_page->ReloadFromStream(in)) throw EQelError(QelBadFormatText());
    };
    if (!entry.pattern) {
        QByteArray record = m_store.at(i);
        readWhole(record);
        if (std::shared_ptr<const QelPageStore::Pattern> made = entry.madePattern.lock()) {
            m_base = std::move(made);
            m_baseRecord = record;
        }
        return m_page.get();
    }
    if (m_base != entry.pattern) {
        const QByteArray record = entry.pattern->unpacked();
        readWhole(record);
        m_base = entry.pattern;
        m_baseRecord = record;
    }
    const std::vector<Change> changes = m_store.changesOf(entry);
    const std::vector<TQelReportCell*> cells = cellsOf(*m_page);
    if (cells.size() != m_base->layout.cells.size()) QelStreamError();
    // Cells the last page changed and this one does not go back to the
    // pattern's; a cell read whole goes back before its texts change.
    bool whole = false;
    size_t next = 0;
    for (const auto& [cell, kind] : m_changed) {
        while (next < changes.size() && changes[next].cell < cell)
            ++next;
        const bool changedNow = next < changes.size() && changes[next].cell == cell;
        if (changedNow && !(kind == Change::Record && changes[next].kind == Change::Texts)) continue;
        whole = whole || kind == Change::Record;
        Change back;
        back.cell = cell;
        if (kind == Change::Texts) {
            std::tie(back.memo, back.value) = m_base->texts[size_t(cell)];
        } else {
            const auto& [from, to] = m_base->layout.cells[size_t(cell)];
            back.kind = Change::Record;
            back.record = m_baseRecord.mid(from, to - from);
        }
        QelPageStore::applyChange(*cells[size_t(cell)], back);
    }
    m_changed.clear();
    for (const Change& change : changes) {
        QelPageStore::applyChange(*cells[size_t(change.cell)], change);
        m_changed.emplace_back(change.cell, change.kind);
        whole = whole || change.kind == Change::Record;
    }
    if (whole) QelCheckMergeLinks(*m_page);
    return m_page.get();
}
