#include "filewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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

} // namespace

FileError::FileError(int error, const QString& message) : std::runtime_error(message.toStdString()), m_error(error)
{
}

QString FileErrorText(int error, const QString& fileName, bool olderKept)
{
    const QString name = shownPath(fileName);
    const QString kept = olderKept ? QStringLiteral("原来的文件没有改动。") : QString();
    const QString reason = error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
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
        said = QStringLiteral("一个同名的文件占用了文件夹的位置，文件\"%1\"没有保存。");
        break;
    case ENOENT:
    case ENOTDIR:
        said = QStringLiteral("文件夹不存在，文件\"%1\"没有保存。");
        break;
    default:
        return QStringLiteral("Cannot create file \"%1\". %2").arg(name, reason);
    }
    return said.arg(name) + kept + QLatin1Char('\n') + reason;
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
    struct stat st { };
    const QByteArray target = encoded(m_target);
    m_existed = ::stat(target.constData(), &st) == 0;
    if (m_existed && S_ISDIR(st.st_mode)) fail(EISDIR);
    if (m_existed && ::access(target.constData(), W_OK) != 0) fail(errno);
    const QFileInfo fi(m_target);
    for (int tries = 0; m_fd < 0; ++tries) {
        m_part = fi.absolutePath() + QLatin1Char('/') + fi.fileName() +
            QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate() % 1000000, 6, 10, QLatin1Char('0'));
        m_fd = ::open(encoded(m_part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || tries > 100)) {
            m_part.clear();
            fail(errno);
        }
    }
    if (m_existed) ::fchmod(m_fd, st.st_mode & 07777);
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
    const int dir = ::open(encoded(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void FileWriter::fail(int error)
{
    cancel();
    throw FileError(error, FileErrorText(error, m_shown, m_existed));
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
