#include "filewriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<qint64> g_room{-1};

QString shownPath(const QString& name)
{
    return QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
}

QByteArray encoded(const QString& name)
{
    return QFile::encodeName(name);
}

// The longest file name the folder takes, in bytes.
qsizetype nameMax(const QString& dir)
{
    const long n = ::pathconf(encoded(dir).constData(), _PC_NAME_MAX);
    return n > 0 ? qsizetype(n) : 255;
}

// What part names of a target begin with: the target's name, or, when a
// part name would pass the limit, its first bytes (whole characters) and a
// check sum of the whole name.
QString partStem(const QString& dir, const QString& name)
{
    // ".<pid>-<n>.part" takes at most 24 bytes.
    const qsizetype room = std::max<qsizetype>(nameMax(dir) - 24, 16);
    const QByteArray bytes = encoded(name);
    if (bytes.size() <= room) return name;
    const QByteArray sum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8);
    QString cut;
    qsizetype used = 0;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype n = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const qsizetype len = encoded(name.mid(i, n)).size();
        if (used + len > room - 9) break;
        cut += name.mid(i, n);
        used += len;
        i += n;
    }
    return cut + QLatin1Char('~') + QString::fromLatin1(sum);
}

QString partName(const QString& dir, const QString& stem, int n)
{
    QString name = dir + QLatin1Char('/') + stem + QLatin1Char('.') + QString::number(::getpid());
    if (n > 0) name += QLatin1Char('-') + QString::number(n);
    return name + QStringLiteral(".part");
}

bool processLives(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Removes a folder with all it holds; an empty or relative name is never
// taken for the working folder.
void removeTree(const QString& path)
{
    if (path.isEmpty() || QDir::isRelativePath(path)) return;
    QDir(path).removeRecursively();
}

// Removes the part files (folders: the folders being built) of the stem
// left by writers that were killed. A part whose process lives is left,
// and so is one whose writer holds its lock (on another computer too).
void removeStaleParts(const QString& dir, const QString& stem, bool folders)
{
    const QRegularExpression part(QLatin1Char('^') + QRegularExpression::escape(stem) +
                                  QStringLiteral("\\.(\\d{1,10})(?:-\\d{1,4})?\\.part\\z"));
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QRegularExpressionMatch m = part.match(it.fileName());
        if (!m.hasMatch()) continue;
        const QByteArray path = encoded(it.filePath());
        struct stat st { };
        if (::lstat(path.constData(), &st) != 0 || (folders ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid != ::getpid() && processLives(pid)) continue;
        const int flags = O_NOFOLLOW | O_CLOEXEC | (folders ? O_DIRECTORY : 0);
        int fd = ::open(path.constData(), O_RDONLY | flags);
        if (fd < 0 && !folders) fd = ::open(path.constData(), O_WRONLY | flags);
        if (fd < 0) continue;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        // Without locks on this disk, the writer's own process tells.
        if (!locked || (errno == ENOLCK && pid != ::getpid())) {
            if (folders)
                removeTree(it.filePath());
            else
                ::unlink(path.constData());
        }
        ::close(fd);
    }
}

// Why an older file (or folder) may not be replaced; 0 when it may. -1:
// read-only, no write permission for anyone.
int refusal(const QByteArray& path, const struct stat& st)
{
    if ((st.st_mode & 0222) == 0) return -1;
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

[[noreturn]] void raise(int error, const QString& shown, bool olderKept, bool folder = false)
{
    if (error == -1) throw FileError(EACCES, ReadOnlyFileText(shown, folder));
    throw FileError(error, FileErrorText(error, shown, olderKept));
}

} // namespace

FileError::FileError(int error, const QString& message) : std::runtime_error(message.toStdString()), m_error(error)
{
}

QString FileErrorText(int error, const QString& fileName, bool olderKept)
{
    const QString name = shownPath(fileName);
    const QString kept = olderKept ? QStringLiteral("原来的文件没有改动。") : QString();
    QString said;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        said = QStringLiteral("磁盘空间不足，文件\"%1\"没有保存。");
        break;
    case EFBIG:
        said = QStringLiteral("文件太大，超过了系统允许的文件大小，文件\"%1\"没有保存。");
        break;
    case EACCES:
    case EPERM:
        said = QStringLiteral("没有写入权限，文件\"%1\"没有保存。");
        break;
    case EROFS:
        said = QStringLiteral("磁盘是只读的，文件\"%1\"没有保存。");
        break;
    case EISDIR:
        said = QStringLiteral("\"%1\"是一个文件夹，文件没有保存。");
        break;
    case EEXIST:
    case ENOTEMPTY:
        said = QStringLiteral("一个同名的文件占用了文件夹的位置，文件\"%1\"没有保存。");
        break;
    case ENOENT:
    case ENOTDIR:
        said = QStringLiteral("文件夹不存在，文件\"%1\"没有保存。");
        break;
    case ENAMETOOLONG:
        said = QStringLiteral("文件名太长，超过了系统允许的长度，文件\"%1\"没有保存。");
        break;
    case ELOOP:
        said = QStringLiteral("文件的链接层数太多，文件\"%1\"没有保存。");
        break;
    case EMFILE:
    case ENFILE:
        said = QStringLiteral("打开的文件太多，文件\"%1\"没有保存。");
        break;
    case EBUSY:
    case ETXTBSY:
        said = QStringLiteral("文件正在使用，文件\"%1\"没有保存。");
        break;
    case EIO:
        said = QStringLiteral("读写磁盘出错，文件\"%1\"没有保存。");
        break;
    case EINVAL:
        said = QStringLiteral("这个磁盘不接受这样的文件名，文件\"%1\"没有保存。");
        break;
    default:
        // A cause not named above: the system's reason on the next line.
        return QStringLiteral("写文件出错，文件\"%1\"没有保存。").arg(name) + kept + QLatin1Char('\n') +
            (error ? QString::fromLocal8Bit(std::strerror(error)) : QString());
    }
    return said.arg(name) + kept;
}

QString ReadOnlyFileText(const QString& fileName, bool folder)
{
    return (folder ? QStringLiteral("文件夹\"%1\"是只读的，不能覆盖，原来的文件没有改动。")
                   : QStringLiteral("文件\"%1\"是只读的，不能覆盖，原来的文件没有改动。"))
        .arg(shownPath(fileName));
}

QString FileWriteTarget(const QString& fileName)
{
    QString name = QFileInfo(fileName).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo fi(name);
        if (!fi.isSymLink()) break;
        name = fi.symLinkTarget();
    }
    return name;
}

FileWriter::FileWriter(const QString& fileName, const QString& shownName)
    : m_target(FileWriteTarget(fileName)), m_shown(shownName.isEmpty() ? fileName : shownName)
{
    open({m_target, std::nullopt});
}

FileWriter::FileWriter(const QString& fileName, const QString& shownName, const Older& older)
    : m_target(fileName), m_shown(shownName)
{
    open(older);
}

void FileWriter::open(const Older& older)
{
    struct stat st { };
    const QByteArray was = encoded(older.file);
    const bool existed = ::stat(was.constData(), &st) == 0;
    m_existed = older.kept.value_or(existed);
    if (existed && S_ISDIR(st.st_mode)) fail(EISDIR);
    if (existed)
        if (const int why = refusal(was, st)) raise(why, m_shown, m_existed);
    const QFileInfo fi(m_target);
    const QString dir = fi.absolutePath();
    if (encoded(fi.fileName()).size() > nameMax(dir)) fail(ENAMETOOLONG);
    const QString stem = partStem(dir, fi.fileName());
    // A folder being built is new: nothing of a killed run is in it.
    if (!older.kept.has_value()) removeStaleParts(dir, stem, false);
    for (int n = 0; m_fd < 0; ++n) {
        m_part = partName(dir, stem, n);
        m_fd = ::open(encoded(m_part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || n > 100)) {
            m_part.clear();
            fail(errno);
        }
    }
    // Held while the part is written: another run finding it leaves it.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (existed) ::fchmod(m_fd, st.st_mode & 07777);
}

FileWriter::~FileWriter()
{
    cancel();
}

void FileWriter::cancel()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_part.isEmpty()) ::unlink(encoded(m_part).constData());
    m_part.clear();
}

void FileWriter::write(const char* data, qsizetype n)
{
    if (m_fd < 0) fail(EBADF);
    const qint64 room = g_room;
    if (room >= 0) {
        const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
        if (at + n > room) {
            if (at < room) write(data, room - at);
            fail(ENOSPC);
        }
    }
    while (n > 0) {
        const ssize_t w = ::write(m_fd, data, size_t(n));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) fail(w < 0 ? errno : ENOSPC);
        data += w;
        n -= w;
    }
}

namespace {

void syncFolder(const QString& dir)
{
    const int fd = ::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void FileWriter::commit()
{
    if (m_fd < 0) fail(EBADF);
    struct stat st { };
    const qint64 room = g_room;
    if (room >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size > room) fail(ENOSPC);
    if (::fsync(m_fd) != 0) fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(encoded(m_part).constData(), encoded(m_target).constData()) != 0) fail(errno);
    m_part.clear();
    // The rename itself on the disk.
    syncFolder(QFileInfo(m_target).absolutePath());
}

void FileWriter::fail(int error)
{
    cancel();
    raise(error, m_shown, m_existed);
}

void FileWriter::failIncomplete()
{
    int error = EIO;
    struct stat st { };
    const qint64 room = g_room;
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) {
        // What a further write meets is what stopped the writer: a full
        // disk, or the size limit.
        static const QByteArray probe(64 * 1024, '\0');
        if (room >= 0 && st.st_size + probe.size() > room)
            error = ENOSPC;
        else if (::pwrite(m_fd, probe.constData(), size_t(probe.size()), st.st_size) < 0)
            error = errno;
    }
    fail(error);
}

FolderWriter::FolderWriter(const QString& folder) : m_folder(FileWriteTarget(folder))
{
    const QByteArray path = encoded(m_folder);
    struct stat st { };
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) fail(EEXIST, m_folder);
        m_existed = true;
        if (const int why = refusal(path, st)) raise(why, m_folder, true, true);
        m_mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail(errno, m_folder);
    }
    const QFileInfo fi(m_folder);
    const QString dir = fi.absolutePath();
    if (encoded(fi.fileName()).size() > nameMax(dir)) fail(ENAMETOOLONG, m_folder);
    const QString stem = partStem(dir, fi.fileName());
    removeStaleParts(dir, stem, true);
    for (int n = 0; m_build.isEmpty(); ++n) {
        const QString build = partName(dir, stem, n);
        if (::mkdir(encoded(build).constData(), 0777) == 0) {
            m_build = build;
        } else if (errno != EEXIST || n > 100) {
            fail(errno, m_folder);
        }
    }
    m_lock = ::open(encoded(m_build).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lock >= 0) ::flock(m_lock, LOCK_EX | LOCK_NB);
    if (m_existed) ::chmod(encoded(m_build).constData(), m_mode);
}

FolderWriter::~FolderWriter()
{
    if (m_committed) revert();
    removeTree(m_build);
    if (m_lock >= 0) ::close(m_lock);
}

void FolderWriter::fail(int error, const QString& shown) const
{
    raise(error, shown, m_existed);
}

QStringList FolderWriter::olderEntries() const
{
    if (!m_existed) return {};
    return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void FolderWriter::write(const QString& name, const QByteArray& data)
{
    const QString older = m_folder + QLatin1Char('/') + name;
    struct stat st { };
    if (::lstat(encoded(older).constData(), &st) == 0 && S_ISDIR(st.st_mode)) fail(EISDIR, older);
    FileWriter file(m_build + QLatin1Char('/') + name, older,
                    FileWriter::Older{S_ISLNK(st.st_mode) ? QString() : older, m_existed});
    file.write(data);
    file.commit();
}

void FolderWriter::keep(const QString& name)
{
    carry(m_folder + QLatin1Char('/') + name, m_build + QLatin1Char('/') + name, m_folder + QLatin1Char('/') + name);
}

// An entry of the older folder into the new one: a file as a second link to
// it (a copy where the disk has no links), a folder with all it holds.
void FolderWriter::carry(const QString& from, const QString& to, const QString& shown)
{
    const QByteArray src = encoded(from), dst = encoded(to);
    struct stat st { };
    if (::lstat(src.constData(), &st) != 0) fail(errno, shown);
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(dst.constData(), 0700) != 0) fail(errno, shown);
        for (const QString& name :
             QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            carry(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, shown + QLatin1Char('/') + name);
        ::chmod(dst.constData(), st.st_mode & 07777);
        return;
    }
    if (::link(src.constData(), dst.constData()) == 0) return;
    const int why = errno;
    if (S_ISLNK(st.st_mode)) {
        QByteArray raw(PATH_MAX, '\0');
        const ssize_t n = ::readlink(src.constData(), raw.data(), size_t(raw.size()));
        if (n < 0 || ::symlink(raw.left(n).constData(), dst.constData()) != 0) fail(errno, shown);
        return;
    }
    if (!S_ISREG(st.st_mode)) fail(why, shown);
    QFile f(from);
    if (!f.open(QIODevice::ReadOnly)) fail(EACCES, shown);
    FileWriter copy(to, shown, FileWriter::Older{from, m_existed});
    copy.write(f.readAll());
    copy.commit();
}

void FolderWriter::commit()
{
    syncFolder(m_build);
    const QByteArray build = encoded(m_build), folder = encoded(m_folder);
    if (m_existed) {
        // The two folders trade places in one step; a disk that cannot do
        // that gets the older one moved aside first, and back on failure.
        if (::renameat2(AT_FDCWD, build.constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE) == 0) {
            m_aside = m_build;
        } else {
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail(errno, m_folder);
            const QFileInfo fi(m_folder);
            const QString stem = partStem(fi.absolutePath(), fi.fileName());
            QString aside;
            for (int n = 1; aside.isEmpty() && n < 100; ++n)
                if (!QFileInfo::exists(partName(fi.absolutePath(), stem, n)) &&
                    partName(fi.absolutePath(), stem, n) != m_build)
                    aside = partName(fi.absolutePath(), stem, n);
            if (aside.isEmpty()) fail(EEXIST, m_folder);
            if (::rename(folder.constData(), encoded(aside).constData()) != 0) fail(errno, m_folder);
            if (::rename(build.constData(), folder.constData()) != 0) {
                const int why = errno;
                ::rename(encoded(aside).constData(), folder.constData());
                fail(why, m_folder);
            }
            m_aside = aside;
        }
    } else if (::renameat2(AT_FDCWD, build.constData(), AT_FDCWD, folder.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail(errno, m_folder);
        if (QFileInfo::exists(m_folder)) fail(EEXIST, m_folder);
        if (::rename(build.constData(), folder.constData()) != 0) fail(errno, m_folder);
    }
    if (m_aside != m_build) m_build.clear();
    m_committed = true;
    syncFolder(QFileInfo(m_folder).absolutePath());
}

void FolderWriter::revert()
{
    m_committed = false;
    const QByteArray folder = encoded(m_folder);
    if (!m_existed) {
        removeTree(m_folder);
    } else if (m_aside == m_build) {
        ::renameat2(AT_FDCWD, encoded(m_aside).constData(), AT_FDCWD, folder.constData(), RENAME_EXCHANGE);
    } else {
        removeTree(m_folder);
        ::rename(encoded(m_aside).constData(), folder.constData());
    }
    m_aside.clear();
}

void FolderWriter::finish()
{
    if (!m_committed) return;
    m_committed = false;
    removeTree(m_aside);
    m_aside.clear();
    m_build.clear();
    syncFolder(QFileInfo(m_folder).absolutePath());
}

void WriteFileWhole(const QString& fileName, const QByteArray& data, const QString& shownName)
{
    FileWriter file(fileName, shownName);
    file.write(data);
    file.commit();
}

bool PdfFileComplete(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 32) return false;
    f.seek(f.size() - 64 > 0 ? f.size() - 64 : 0);
    const QByteArray tail = f.readAll().trimmed();
    if (!tail.endsWith("%%EOF")) return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0) return false;
    bool ok = false;
    const qint64 xref = tail.mid(at + 9, tail.size() - 5 - at - 9).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= f.size()) return false;
    f.seek(xref);
    return f.read(4) == "xref";
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace testing {
void SetFileRoom(qint64 bytes)
{
    g_room = bytes;
}
} // namespace testing

} // namespace plat
