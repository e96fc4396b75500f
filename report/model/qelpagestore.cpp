#include "qelpagestore.h"

#include "qelcell.h"
#include "qelreport.h"
#include "report/common/qelerror.h"
#include "report/common/qelsettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <zlib.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

std::unique_ptr<QTemporaryDir>& folder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

} // namespace

#ifdef Q_OS_UNIX
namespace {

// Removes the folder `name` under `parent` and all in it; links are removed
// as links, never followed. `owner` >= 0: only a folder of that user.
bool removeTree(int parent, const char* name, long long owner)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || (owner >= 0 && st.st_uid != uid_t(owner))) {
        ::close(fd);
        return false;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat es { };
        if (::fstatat(fd, e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(es.st_mode))
            removeTree(fd, e->d_name, -1);
        else
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(d);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace
#endif

void QelRemoveStalePageFolders()
{
    const QString prefix = folderPrefix();
    // "qeltmp-<user>-<pid>-" and six letters or digits
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("([0-9]+)-[A-Za-z0-9]{6}")));
#ifdef Q_OS_UNIX
    const QByteArray tempPath = QFile::encodeName(QDir::tempPath());
    const int temp = ::open(tempPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp < 0) return;
    DIR* d = ::fdopendir(temp);
    if (!d) {
        ::close(temp);
        return;
    }
    QList<QByteArray> stale;
    while (const dirent* e = ::readdir(d)) {
        const QRegularExpressionMatch m = pattern.match(QFile::decodeName(e->d_name));
        if (!m.hasMatch()) continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || processRuns(pid)) continue;
        // Only a real folder of this user, never what a link points at.
        struct stat st { };
        if (::fstatat(temp, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        stale << QByteArray(e->d_name);
    }
    for (const QByteArray& name : stale)
        removeTree(temp, name.constData(), ::getuid());
    ::closedir(d);
#else
    const QDir temp(QDir::tempPath());
    for (const QFileInfo& info : temp.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isSymLink()) continue;
        const QRegularExpressionMatch m = pattern.match(info.fileName());
        if (!m.hasMatch()) continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || processRuns(pid)) continue;
        QDir(info.filePath()).removeRecursively();
    }
#endif
}

QString QelPageFolder()
{
    std::unique_ptr<QTemporaryDir>& dir = folder();
    if (!dir) {
        QelRemoveStalePageFolders();
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + folderPrefix() +
                                              QString::number(QCoreApplication::applicationPid()) +
                                              QStringLiteral("-XXXXXX"));
        if (!dir->isValid()) {
            dir.reset();
            throw EQelError(QString::fromUtf8("无法建立报表临时文件夹"));
        }
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return dir->path();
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

// What a page object holds, roughly: its cells with their texts and fonts,
// its rows and free objects.
qint64 estimatedSize(const TQelReport& page)
{
    qint64 size = 4096;
    for (const TQelReportLine* row : page.Rows) {
        size += 128;
        for (const TQelReportCell* cell : row->Cells)
            size += 640 + 2 * (cell->ValueText.size() + cell->DisplayFormat.size());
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

// A record compressed, holding no more memory than its bytes.
QByteArray pack(const QByteArray& record)
{
    z_stream& z = deflater();
    deflateReset(&z);
    QByteArray bytes(qsizetype(deflateBound(&z, uLong(record.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(record.constData()));
    z.avail_in = uInt(record.size());
    z.next_out = reinterpret_cast<Bytef*>(bytes.data());
    z.avail_out = uInt(bytes.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();
    bytes.resize(qsizetype(z.total_out));
    bytes.squeeze();
    return bytes;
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

QByteArray QelPageRecord(TQelReport& page)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    page.SaveToStream(out);
    return bytes;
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

QelPageStore::~QelPageStore()
{
    clear();
}

QelPageStore::Page QelPageStore::store(const QByteArray& record)
{
    if (!QelSysWords().StoreInFiles()) return {record, {}, {}, 0};
    const QString dir = QelPageFolder();
    for (int n = 0; n <= 100000; ++n) {
        const QString name = dir + QStringLiteral("/qelrpt") + QString::number(n) + QStringLiteral(".pg_");
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (f.exists()) continue;
            break;
        }
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (f.write(record) != record.size()) {
            f.close();
            QFile::remove(name);
            break;
        }
        return {{}, name, {}, 0};
    }
    throw EQelError(QString::fromUtf8("无法建立报表页面文件"));
}

void QelPageStore::release(Page& page)
{
    if (!page.file.isEmpty()) QFile::remove(page.file);
    kept() -= page.objectSize;
    page = {};
}

QByteArray QelPageStore::at(int i) const
{
    const Page& page = m_pages.at(size_t(i));
    if (page.object) return QelPageRecord(*page.object);
    if (page.packed) return unpack(page.bytes, page.recordSize);
    if (page.file.isEmpty()) return page.bytes;
    QFile f(page.file);
    if (!f.open(QIODevice::ReadOnly)) throw EQelError(QString::fromUtf8("无法读取报表页面文件"));
    return f.readAll();
}

TQelReport* QelPageStore::object(int i) const
{
    return m_pages.at(size_t(i)).object.get();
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
        // Past the budget a page is kept as its record, packed: about a
        // tenth of the record, unpacked when read.
        Page entry;
        const QByteArray record = QelPageRecord(*page);
        entry.bytes = pack(record);
        entry.packed = true;
        entry.recordSize = record.size();
        page.reset();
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
    // A packed page stays packed.
    Page made;
    if (m_pages.at(size_t(i)).packed) {
        made.bytes = pack(record);
        made.packed = true;
        made.recordSize = record.size();
    } else {
        made = store(record);
    }
    release(m_pages.at(size_t(i)));
    m_pages.at(size_t(i)) = std::move(made);
}

void QelPageStore::removeAt(int i)
{
    release(m_pages.at(size_t(i)));
    m_pages.erase(m_pages.begin() + i);
}

void QelPageStore::takeAll(QelPageStore& other)
{
    for (Page& page : other.m_pages)
        m_pages.push_back(std::move(page));
    other.m_pages.clear();
}

void QelPageStore::clear()
{
    for (Page& page : m_pages)
        release(page);
    m_pages.clear();
}

std::vector<QString> QelPageStore::files() const
{
    std::vector<QString> names;
    for (const Page& page : m_pages)
        if (!page.file.isEmpty()) names.push_back(page.file);
    return names;
}
