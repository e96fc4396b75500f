#include "filewriter.h"

#include "errortext.h"
#include "visibleline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<qint64> g_room{-1};

// What a SIGTERM, SIGINT or SIGHUP removes before the process ends: the entry
// `name` of the folder held as `dir`; with `held` >= 0 a folder, held so,
// emptied first. A slot is filled, then marked set, so the handler reads
// only whole ones.
struct CleanSlot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 set
    int dir = -1, held = -1;
    char name[NAME_MAX + 1] = {};
};
constexpr int kCleanSlots = 128;
CleanSlot g_clean[kCleanSlots];

int keepForCleanUp(int dir, const QByteArray& name, int held = -1)
{
    if (dir < 0 || name.isEmpty() || name.size() > NAME_MAX) return -1;
    for (int i = 0; i < kCleanSlots; ++i) {
        int free = 0;
        if (!g_clean[i].state.compare_exchange_strong(free, 1)) continue;
        g_clean[i].dir = dir;
        g_clean[i].held = held;
        std::memcpy(g_clean[i].name, name.constData(), size_t(name.size()) + 1);
        g_clean[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void dropCleanUp(int& slot)
{
    if (slot >= 0) g_clean[slot].state.store(0, std::memory_order_release);
    slot = -1;
}

// Empties the folder held as `held` with system calls only.
void emptyOnSignal(int held)
{
    const int fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) static char buffer[8192];
    for (int rounds = 0; rounds < 1000; ++rounds) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode, offset, record length, type, name
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char* entry = buffer + at + 19;
            if (length == 0) break;
            if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) ::unlinkat(fd, entry, 0);
            at += length;
        }
    }
    ::close(fd);
}

extern "C" void removeOwnFiles(int sig)
{
    const int saved = errno;
    for (int pass = 0; pass < 2; ++pass) {
        for (CleanSlot& slot : g_clean) {
            if (slot.state.load(std::memory_order_acquire) != 2 || (slot.held >= 0) != (pass == 1)) continue;
            if (slot.held < 0) {
                ::unlinkat(slot.dir, slot.name, 0);
                continue;
            }
            // Threads still drawing may make a file meanwhile: emptied again.
            for (int tries = 0; tries < 8; ++tries) {
                emptyOnSignal(slot.held);
                if (::unlinkat(slot.dir, slot.name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) break;
            }
        }
    }
    errno = saved;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::function<int(const QString&, const QString&)>& renameFault()
{
    static std::function<int(const QString&, const QString&)> fault;
    return fault;
}

std::function<void(const QString&)>& commitHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void beforeCommit(const QString& part)
{
    if (const auto& hook = commitHook()) hook(part);
}

QString shownPath(const QString& name)
{
    // Made absolute as text: a name's bytes that are no UTF-8 stay as they
    // are, written out, on one line.
    return VisibleLine(QDir::toNativeSeparators(QDir::cleanPath(AbsoluteFileName(name))));
}

QByteArray encoded(const QString& name)
{
    return FileNameBytes(name);
}

// The longest file name the folder takes, in bytes.
qsizetype nameMax(int dir)
{
    const long n = ::fpathconf(dir, _PC_NAME_MAX);
    return n > 0 ? qsizetype(n) : 255;
}

// What part names of a target begin with: the target's name, or, when a
// part name would pass the limit, its first bytes (whole characters) and a
// check sum of the whole name.
QString partStem(int dir, const QString& name)
{
    // ".<pid>-<n>.part" takes at most 24 bytes.
    const qsizetype room = std::max<qsizetype>(nameMax(dir) - 24, 16);
    const QByteArray bytes = encoded(name);
    // A name that is no UTF-8 gets a stem that is, for a writer that opens
    // the part file by its name.
    const bool utf8 = QString::fromUtf8(bytes).toUtf8() == bytes;
    if (bytes.size() <= room && utf8) return name;
    if (!utf8)
        return QStringLiteral("~") +
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8));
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

// A rename between folders held open; `from` and `to` are the names the
// test's fault is asked with.
int renameHeld(int fromDir, const QByteArray& fromName, int toDir, const QByteArray& toName, const QString& from,
               const QString& to, unsigned flags = 0)
{
    if (const auto& fault = renameFault())
        if (const int error = fault(from, to)) {
            errno = error;
            return -1;
        }
    return ::renameat2(fromDir, fromName.constData(), toDir, toName.constData(), flags);
}

// A name walked one step at a time from a held folder: each folder on the
// way is opened from the one before without following a link, and a link
// met is followed only when its owner may steer it (this process's user,
// or the owner of the folder it sits in); its text then walks on from the
// folder it sits in. What a name comes to mean meanwhile never moves a
// step already taken.
struct Walked {
    int dir = -1;        // the folder reached (the last name's folder), held
    QString dirPath;     // that folder's name as walked, links resolved
    QByteArray name;     // the last name, for a walk to a file; empty for a folder
    QString link;        // a link another may steer, met on the way
    int error = 0;       // why the walk stopped; 0 when it reached the end
};

QString joinedPath(const QString& dir, const QByteArray& name)
{
    return (dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/')) + FileNameFromBytes(name);
}

QString parentPath(const QString& dir)
{
    const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : dir.left(slash);
}

// Opens the folder held as an O_PATH handle for the steps that need one
// opened for reading (fsync, listing); one the user may not read stays a
// handle for names only.
int readableFolder(int pathFd)
{
    const int fd = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(pathFd);
        return fd;
    }
    return pathFd;
}

// Walks `path`. folder: the whole name is a folder, held as `dir`; else
// `dir` holds the folder of the last name, which need not be there, and
// followLast follows a link at it under the same rule.
Walked walk(const QString& path, bool folder, bool followLast)
{
    Walked w;
    QByteArray bytes = encoded(path);
    int fd = -1;
    QString at;
    const auto startAt = [&](bool root) {
        if (fd >= 0) ::close(fd);
        if (root) {
            fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            at = QStringLiteral("/");
        } else {
            fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
            char* cwd = ::getcwd(nullptr, 0);
            at = cwd ? FileNameFromBytes(cwd) : QDir::currentPath();
            std::free(cwd);
        }
    };
    const auto stop = [&](int error) {
        if (fd >= 0) ::close(fd);
        w.dir = -1;
        w.error = error;
        return w;
    };
    startAt(bytes.startsWith('/'));
    if (fd < 0) return stop(errno);
    QList<QByteArray> todo;
    const auto push = [&](const QByteArray& text) {
        QList<QByteArray> parts;
        for (const QByteArray& part : text.split('/'))
            if (!part.isEmpty() && part != ".") parts << part;
        todo = parts + todo;
    };
    push(bytes);
    if (todo.isEmpty() && !folder) return stop(EISDIR);
    int hops = 0;
    while (!todo.isEmpty()) {
        const QByteArray name = todo.takeFirst();
        const bool last = todo.isEmpty() && !folder;
        if (name == "..") {
            if (last) return stop(EISDIR);
            const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return stop(errno);
            ::close(fd);
            fd = up;
            at = parentPath(at);
            continue;
        }
        const int h = ::openat(fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st { };
        if (h < 0 || ::fstat(h, &st) != 0) {
            const int error = errno;
            if (h >= 0) ::close(h);
            // The file to write need not be there yet.
            if (last && error == ENOENT) {
                w.dir = readableFolder(fd);
                w.dirPath = at;
                w.name = name;
                return w;
            }
            return stop(error);
        }
        if (S_ISLNK(st.st_mode) && (!last || followLast)) {
            struct stat in { };
            const QString linkPath = joinedPath(at, name);
            if (::fstat(fd, &in) != 0) {
                ::close(h);
                return stop(errno);
            }
            if (st.st_uid != ::geteuid() && st.st_uid != in.st_uid) {
                ::close(h);
                w.link = linkPath;
                return stop(EPERM);
            }
            if (++hops > 40) {
                ::close(h);
                return stop(ELOOP);
            }
            QByteArray text(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(h, "", text.data(), size_t(text.size()));
            ::close(h);
            if (n <= 0) return stop(n < 0 ? errno : ENOENT);
            text.truncate(n);
            if (text.startsWith('/')) {
                startAt(true);
                if (fd < 0) return stop(errno);
            }
            // A link at the file's name walks on to the file it points at.
            push(text);
            if (last && todo.isEmpty()) return stop(EISDIR);
            continue;
        }
        if (last) {
            ::close(h);
            w.dir = readableFolder(fd);
            w.dirPath = at;
            w.name = name;
            return w;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::close(h);
            return stop(ENOTDIR);
        }
        ::close(fd);
        fd = h;
        at = joinedPath(at, name);
    }
    if (!folder) return stop(EISDIR);
    w.dir = readableFolder(fd);
    w.dirPath = at;
    return w;
}

// The user's text of a link another may steer, met on the way to a file.
QString steeredLinkText(const QString& link, const QString& file)
{
    return QStringLiteral("\"%1\"是另一个用户的符号链接，不能通过它写入，文件\"%2\"没有保存。"
                          "链接和它指向的文件都没有改动。")
        .arg(shownPath(link), shownPath(file));
}

// The folder `dir` opened as a handle by a walk: what later steps do
// inside it stays inside it, whatever is done to the name meanwhile. -1
// with errno when it cannot be (EPERM: a link another may steer, named in
// `link`); `real` receives the folder's name as walked.
int openFolder(const QString& dir, QString* real = nullptr, QString* link = nullptr)
{
    const Walked w = walk(dir, true, false);
    if (real) *real = w.dir >= 0 ? w.dirPath : shownPath(dir);
    if (link) *link = w.link;
    errno = w.error;
    return w.dir;
}

// Whether the folder open as `fd` is still the one at `path`.
bool folderStays(int fd, const QString& path)
{
    const Walked w = walk(path, true, false);
    if (w.dir < 0) return false;
    struct stat held { };
    struct stat named { };
    const bool same = ::fstat(fd, &held) == 0 && ::fstat(w.dir, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino;
    ::close(w.dir);
    return same;
}

// Whether the entry `name` of the folder open as `dir` is the node dev/ino
// (never through a link) of the kind `type` (S_IFREG, S_IFDIR). The node is
// held open by the caller, so its number cannot pass to another meanwhile.
bool entryIs(int dir, const QByteArray& name, dev_t dev, ino_t ino, mode_t type = S_IFREG)
{
    struct stat st { };
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == type &&
        st.st_dev == dev && st.st_ino == ino;
}

// Whether files this process holds open can be named as
// "/proc/self/fd/<n>": a name nobody can point elsewhere.
bool heldNamesWork()
{
    static const bool works = ::access("/proc/self/fd", X_OK) == 0;
    return works;
}

QString heldName(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

void syncHeld(int fd)
{
    if (fd >= 0) ::fsync(fd);
}

const QString kOlderKept = QStringLiteral("原来的文件没有改动。");

QString specialKind(mode_t mode);
QString errorText(int error, const QString& fileName, const QString& older);

// What the node `st` is, in words, for a message naming what was found.
QString nodeKind(const struct stat& st)
{
    if (S_ISLNK(st.st_mode)) return QStringLiteral("一个符号链接");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("一个文件夹");
    if (S_ISREG(st.st_mode)) return QStringLiteral("另一个文件");
    const QString kind = specialKind(st.st_mode);
    return QStringLiteral("一个") + (kind.isEmpty() ? QStringLiteral("特殊文件") : kind);
}

// What became of the folder held as `fd` at `path`, in words: moved away,
// or another node in its place.
QString folderFate(int fd, const QString& path)
{
    struct stat held { };
    if (::fstat(fd, &held) == 0 && held.st_nlink == 0) return QStringLiteral("被删除了");
    struct stat st { };
    if (::lstat(encoded(path).constData(), &st) != 0) return QStringLiteral("被移走了");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("被移走，换成了另一个文件夹");
    return QStringLiteral("被移走，换成了") + nodeKind(st);
}

// The user's texts of a folder changed while a file was written in it;
// `older` says what became of the older file.
QString folderChangedText(int fd, const QString& folder, const QString& file, const QString& older)
{
    return QStringLiteral("在写入期间，文件夹\"%1\"%2，文件\"%3\"没有保存。")
               .arg(VisibleLine(QDir::toNativeSeparators(folder)), folderFate(fd, folder), shownPath(file)) +
        older;
}

QString partChangedText(const QString& file, const QString& older)
{
    return QStringLiteral("在写入期间，文件\"%1\"的临时文件被别人移走或换成了另一个文件，文件没有保存。")
               .arg(shownPath(file)) +
        older;
}

// The user's text of a target name that came to hold another node while
// it was written: what it holds now, found through the held folder.
QString changedText(int dir, const QByteArray& name, const QString& file)
{
    struct stat st { };
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("在写入期间，\"%1\"被别人移走或删除了，没有写入。").arg(shownPath(file));
    return QStringLiteral("在写入期间，\"%1\"被换成了%2，没有写入；它和它可能指向的文件都没有改动。")
        .arg(shownPath(file), nodeKind(st));
}

QString existsText(const QString& file)
{
    return QStringLiteral("文件\"%1\"已经存在。这里只写新文件，不覆盖已有的文件，请换一个文件名。").arg(shownPath(file));
}

QString sideFolderChangedText(const QString& file, const QString& older)
{
    return QStringLiteral("在写入期间，文件\"%1\"旁边的临时文件夹被别人移走或换成了另一个文件夹，文件没有保存。")
               .arg(shownPath(file)) +
        older;
}

// What the messages say of the older file `name` of the folder held as
// `dir` (disk dev, node ino, found there at the start): that it is
// unchanged only while the name still holds it; otherwise what the name
// holds now. Nothing when there was none.
QString olderFileText(int dir, const QByteArray& name, bool existed, dev_t dev, ino_t ino, const QString& shown)
{
    if (!existed || dir < 0) return QString();
    struct stat st { };
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("原来的文件已经被别人从\"%1\"移走或删除了。").arg(shownPath(shown));
    if (S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino) return kOlderKept;
    return QStringLiteral("\"%1\"现在是%2，不是原来的文件。").arg(shownPath(shown), nodeKind(st));
}

void emptyFolder(int fd, dev_t dev, const QString& path, QStringList& left);

// Removes the entry `name` of the folder open as `parent`, `path` on disk
// `dev`: a folder with all it holds, through its own descriptor (`owner`
// >= 0: only a folder of that user).
void removeEntry(int parent, const QByteArray& name, dev_t dev, const QString& path, QStringList& left,
                 qint64 owner = -1)
{
    struct stat st { };
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) left << path;
        return;
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (folder) {
        // A disk mounted here is not the folder's.
        if (st.st_dev != dev) {
            left << path;
            return;
        }
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened { };
        if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev ||
            (owner >= 0 && opened.st_uid != uid_t(owner))) {
            if (fd >= 0) ::close(fd);
            left << path;
            return;
        }
        const qsizetype before = left.size();
        emptyFolder(fd, dev, path, left);
        if (left.size() > before) return;
    }
    if (::unlinkat(parent, name.constData(), folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) left << path;
}

// Removes everything in the folder open as `fd`, and closes it.
void emptyFolder(int fd, dev_t dev, const QString& path, QStringList& left)
{
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        left << path;
        return;
    }
    QList<QByteArray> names;
    errno = 0;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
    if (errno != 0) left << path;
    for (const QByteArray& name : names)
        removeEntry(::dirfd(d), name, dev, path + QLatin1Char('/') + QFile::decodeName(name), left);
    ::closedir(d);
}
// Removes the folder held open as `fd` (disk dev, node ino) from the folder
// held open as `parent`: emptied through its own handle, then removed under
// the name `name`, or under whatever name it was moved to in that folder;
// another's folder at its name stays.
void removeHeldFolder(int parent, int fd, dev_t dev, ino_t ino, const QByteArray& name, const QString& path)
{
    QStringList left;
    emptyFolder(::fcntl(fd, F_DUPFD_CLOEXEC, 0), dev, path, left);
    if (entryIs(parent, name, dev, ino, S_IFDIR)) {
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        return;
    }
    const int dup = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
    DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!d) {
        if (dup >= 0) ::close(dup);
        return;
    }
    QByteArray found;
    while (const dirent* e = ::readdir(d))
        if (entryIs(::dirfd(d), QByteArray(e->d_name), dev, ino, S_IFDIR)) found = e->d_name;
    if (!found.isEmpty()) ::unlinkat(parent, found.constData(), AT_REMOVEDIR);
    ::closedir(d);
}

// The names in the folder held as `dir`, without "." and "..".
QList<QByteArray> entriesOf(int dir)
{
    QList<QByteArray> names;
    const int dup = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
    if (!d) {
        if (dup >= 0) ::close(dup);
        return names;
    }
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
    ::closedir(d);
    return names;
}

// Removes the entry `name` (a folder with all it holds) of the folder held
// as `parent`; `path` names it in what is left.
QStringList removeFolderAt(int parent, const QByteArray& name, const QString& path, bool onlyMine)
{
    QStringList left;
    struct stat st { };
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) left << path;
    } else if (!S_ISDIR(st.st_mode)) {
        left << path;
    } else {
        removeEntry(parent, name, st.st_dev, path, left, onlyMine ? qint64(::geteuid()) : -1);
    }
    return left;
}

// Removes the part files (folders: the folders being built) of the stem
// left by writers that were killed, in the folder held as `dir`. A part
// whose process lives is left, and so is one whose writer holds its lock
// (on another computer too).
void removeStaleParts(int dir, const QString& dirPath, const QString& stem, bool folders)
{
    const QRegularExpression part(QLatin1Char('^') + QRegularExpression::escape(stem) +
                                  QStringLiteral("\\.(\\d{1,10})(?:-\\d{1,4})?\\.part\\z"));
    for (const QByteArray& entry : entriesOf(dir)) {
        const QString fileName = FileNameFromBytes(entry);
        const QRegularExpressionMatch m = part.match(fileName);
        if (!m.hasMatch()) continue;
        struct stat st { };
        if (::fstatat(dir, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            (folders ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid != ::getpid() && processLives(pid)) continue;
        const int flags = O_NOFOLLOW | O_CLOEXEC | (folders ? O_DIRECTORY : 0);
        int fd = ::openat(dir, entry.constData(), O_RDONLY | flags);
        if (fd < 0 && !folders) fd = ::openat(dir, entry.constData(), O_WRONLY | flags);
        if (fd < 0) continue;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        // Without locks on this disk, the writer's own process tells.
        if (!locked || (errno == ENOLCK && pid != ::getpid())) {
            if (folders)
                removeFolderAt(dir, entry, joinedPath(dirPath, entry), false);
            else if (entryIs(dir, entry, st.st_dev, st.st_ino))
                ::unlinkat(dir, entry.constData(), 0);
        }
        ::close(fd);
    }
}

[[noreturn]] void raise(int error, const QString& shown, bool olderKept, bool folder = false)
{
    if (error == -1) throw FileError(EACCES, ReadOnlyFileText(shown, folder));
    throw FileError(error, FileErrorText(error, shown, olderKept));
}

// The same, `older` saying what became of the older file.
[[noreturn]] void raiseSaying(int error, const QString& shown, const QString& older)
{
    if (error == -1) throw FileError(EACCES, ReadOnlyFileText(shown));
    throw FileError(error, errorText(error, shown, older));
}

} // namespace

QString AbsoluteFileName(const QString& name)
{
    if (name.startsWith(QLatin1Char('/'))) return name;
    char* cwd = ::getcwd(nullptr, 0);
    const QString dir = cwd ? FileNameFromBytes(cwd) : QDir::currentPath();
    std::free(cwd);
    return dir + QLatin1Char('/') + name;
}

QString FileNameFromBytes(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        // The length and smallest value of a sequence led by c.
        int len = 0;
        char32_t cp = 0, least = 0;
        if (c < 0x80) {
            out += QChar(char16_t(c));
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, least = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        ok = ok && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!ok) {
            out += QChar(char16_t(0xDC00 + c));
            ++i;
            continue;
        }
        if (cp > 0xFFFF) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QByteArray FileNameBytes(QStringView name)
{
    QByteArray out;
    out.reserve(name.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        const bool paired = i > 0 && name.at(i - 1).isHighSurrogate();
        if (u < 0xDC80 || u > 0xDCFF || paired) continue;
        out += name.mid(from, i - from).toUtf8();
        out += char(u - 0xDC00);
        from = i + 1;
    }
    out += name.mid(from).toUtf8();
    return out;
}

// Kept as shown (VisibleText): a name's bytes that are no UTF-8 stay "\xFF"
// through what(), never a replacement character.
FileError::FileError(int error, const QString& message)
    : std::runtime_error(VisibleText(message).toStdString()), m_error(error)
{
}

namespace {

// What a node that is no regular file is, in words; empty for a regular
// file or a folder.
QString specialKind(mode_t mode)
{
    if (S_ISFIFO(mode)) return QStringLiteral("命名管道");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("设备");
    if (S_ISSOCK(mode)) return QStringLiteral("套接字");
    return QString();
}

QString specialText(const QString& fileName, const QString& kind, bool reading)
{
    const QString name = shownPath(fileName);
    return reading ? QStringLiteral("\"%1\"是%2，不是普通文件，不能读取。").arg(name, kind)
                   : QStringLiteral("\"%1\"是%2，不是普通文件，不能写入。它没有改动。").arg(name, kind);
}

[[noreturn]] void refuseSpecial(const QString& fileName, const QString& kind, bool reading)
{
    throw FileError(EINVAL, specialText(fileName, kind, reading));
}

} // namespace

QString NotRegularFileText(const QString& fileName, unsigned mode, bool reading)
{
    QString kind = specialKind(mode_t(mode));
    if (kind.isEmpty()) kind = QStringLiteral("特殊文件");
    return specialText(fileName, kind, reading);
}

void CheckRegularFile(const QString& fileName, bool reading)
{
    struct stat st { };
    if (::stat(encoded(fileName).constData(), &st) != 0) return;
    const QString kind = specialKind(st.st_mode);
    if (!kind.isEmpty()) refuseSpecial(fileName, kind, reading);
}

namespace {

[[noreturn]] void failRead(const QString& fileName, int error)
{
    const QString name = shownPath(fileName);
    switch (error) {
        case ENOENT:
            throw FileError(error, QStringLiteral("文件\"%1\"不存在。").arg(name));
        case EACCES:
        case EPERM:
            throw FileError(error, QStringLiteral("没有读取权限，不能读取\"%1\"。").arg(name));
        case EISDIR:
            throw FileError(error, QStringLiteral("\"%1\"是一个文件夹，不是文件，不能读取。").arg(name));
        default:
            throw FileError(error, QStringLiteral("不能读取文件\"%1\"。\n%2")
                                       .arg(name, QString::fromLocal8Bit(std::strerror(error))));
    }
}

} // namespace

QByteArray ReadUserFile(const QString& fileName, qint64 maxBytes)
{
    CheckRegularFile(fileName, true);
    const int fd = ::open(encoded(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) failRead(fileName, errno);
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        failRead(fileName, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) failRead(fileName, EISDIR);
        refuseSpecial(fileName, specialKind(st.st_mode), true);
    }
    QByteArray out;
    const qint64 want = maxBytes >= 0 ? std::min<qint64>(maxBytes, st.st_size) : st.st_size;
    out.reserve(qsizetype(want));
    char buf[65536];
    while (maxBytes < 0 || out.size() < maxBytes) {
        const size_t room = maxBytes < 0 ? sizeof buf : size_t(std::min<qint64>(sizeof buf, maxBytes - out.size()));
        const ssize_t n = ::read(fd, buf, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            failRead(fileName, error);
        }
        if (n == 0) break;
        out.append(buf, qsizetype(n));
    }
    ::close(fd);
    return out;
}

QString FileErrorText(int error, const QString& fileName, bool olderKept)
{
    return errorText(error, fileName, olderKept ? kOlderKept : QString());
}

namespace {

// FileErrorText with `kept` saying what became of the older file.
QString errorText(int error, const QString& fileName, const QString& kept)
{
    const QString name = shownPath(fileName);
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
    case ESTALE:
        said = QStringLiteral("文件所在的文件夹被移走、删除或换掉了，文件\"%1\"没有保存。");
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

} // namespace

QString ReadOnlyFileText(const QString& fileName, bool folder)
{
    return (folder ? QStringLiteral("文件夹\"%1\"是只读的，不能覆盖，原来的文件没有改动。")
                   : QStringLiteral("文件\"%1\"是只读的，不能覆盖，原来的文件没有改动。"))
        .arg(shownPath(fileName));
}

QString FileWriteTarget(const QString& fileName)
{
    const Walked w = walk(fileName, false, true);
    if (w.dir < 0) {
        if (w.error == EPERM && !w.link.isEmpty()) throw FileError(EPERM, steeredLinkText(w.link, fileName));
        return QFileInfo(AbsoluteFileName(fileName)).absoluteFilePath();
    }
    ::close(w.dir);
    return joinedPath(w.dirPath, w.name);
}

bool RemoveFolderIf(const QString& path, const std::function<bool(const QString& held)>& check)
{
    const QFileInfo fi(path);
    const QByteArray name = encoded(fi.fileName());
    if (QDir::isRelativePath(path) || name.isEmpty() || name == "." || name == ".." || !heldNamesWork()) return false;
    const Walked w = walk(fi.absolutePath(), true, false);
    if (w.dir < 0) return false;
    const int fd = ::openat(w.dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st { };
    bool removed = false;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && check(heldName(fd))) {
        removeHeldFolder(w.dir, fd, st.st_dev, st.st_ino, name, path);
        removed = !entryIs(w.dir, name, st.st_dev, st.st_ino, S_IFDIR);
    }
    if (fd >= 0) ::close(fd);
    ::close(w.dir);
    return removed;
}

QStringList RemoveFolder(const QString& path, bool onlyMine)
{
    if (path.isEmpty()) return {};
    const QFileInfo fi(path);
    const QByteArray name = encoded(fi.fileName());
    // A relative name is never taken for the working folder.
    if (QDir::isRelativePath(path) || name.isEmpty() || name == "." || name == "..") return {path};
    const Walked w = walk(fi.absolutePath(), true, false);
    if (w.dir < 0) return w.error == ENOENT ? QStringList() : QStringList{path};
    const QStringList left = removeFolderAt(w.dir, name, path, onlyMine);
    ::close(w.dir);
    return left;
}

namespace {

// The entries of `folder` whose names `named` passes and that were last
// changed before `before`, walked and removed as RemoveLeftovers says.
void removeLeftovers(const QString& folder, const std::function<bool(const QString&)>& named, qint64 before,
                     bool folders)
{
    const Walked w = walk(AbsoluteFileName(folder), true, false);
    if (w.dir < 0) return;
    for (const QByteArray& entry : entriesOf(w.dir)) {
        if (!named(FileNameFromBytes(entry))) continue;
        struct stat st { };
        if (::fstatat(w.dir, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_mtime >= before) continue;
        if (folders && S_ISDIR(st.st_mode))
            removeFolderAt(w.dir, entry, joinedPath(w.dirPath, entry), true);
        else if (!folders && S_ISREG(st.st_mode))
            ::unlinkat(w.dir, entry.constData(), 0);
    }
    ::close(w.dir);
}

} // namespace

void RemoveLeftovers(const QString& folder, const QStringList& patterns, qint64 before, bool folders)
{
    QList<QRegularExpression> names;
    for (const QString& p : patterns)
        names << QRegularExpression::fromWildcard(p, Qt::CaseSensitive);
    const auto named = [&names](const QString& name) {
        return std::any_of(names.begin(), names.end(),
                           [&name](const QRegularExpression& re) { return re.match(name).hasMatch(); });
    };
    removeLeftovers(folder, named, before, folders);
}

FileWriter::FileWriter(const QString& fileName, const QString& shownName)
    : m_shown(shownName.isEmpty() ? fileName : shownName)
{
    // The name is walked and its folder held from here on: the part is
    // made, checked and moved inside it, whatever its name comes to mean.
    const Walked w = walk(fileName, false, true);
    if (w.dir < 0) {
        if (w.error == EPERM && !w.link.isEmpty()) throw FileError(EPERM, steeredLinkText(w.link, m_shown));
        raise(w.error, m_shown, false);
    }
    m_dir = w.dir;
    m_dirPath = w.dirPath;
    m_targetName = w.name;
    m_target = joinedPath(m_dirPath, m_targetName);
    open(m_dir, m_targetName, false);
}

FileWriter::FileWriter(int dir, const QString& dirPath, const QByteArray& name, const QString& shownName, int olderDir,
                       const QByteArray& olderName)
    : m_shown(shownName), m_dirPath(dirPath), m_targetName(name)
{
    m_dir = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (m_dir < 0) raise(errno, m_shown, false);
    m_target = joinedPath(m_dirPath, m_targetName);
    open(olderDir, olderName, true);
}

void FileWriter::open(int olderDir, const QByteArray& olderName, bool inNewFolder)
{
    struct stat st { };
    bool existed = olderDir >= 0 && ::fstatat(olderDir, olderName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        // A link in a folder being replaced goes with it; one at a name just
        // walked came after the walk.
        if (!inNewFolder) throw FileError(ESTALE, changedText(olderDir, olderName, m_shown));
        existed = false;
    }
    if (existed && S_ISDIR(st.st_mode)) raise(EISDIR, m_shown, true);
    if (existed && !S_ISREG(st.st_mode)) refuseSpecial(m_shown, specialKind(st.st_mode), false);
    if (existed) {
        if ((st.st_mode & 0222) == 0) raise(-1, m_shown, true);
        if (::faccessat(olderDir, olderName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            raise(errno, m_shown, true);
        // Held, so its number names it alone while the writer lives.
        m_olderFile = ::openat(olderDir, olderName.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat held { };
        if (m_olderFile < 0 || ::fstat(m_olderFile, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino)
            throw FileError(ESTALE, changedText(olderDir, olderName, m_shown));
        m_olderDir = ::fcntl(olderDir, F_DUPFD_CLOEXEC, 0);
        m_olderName = olderName;
        m_olderDev = st.st_dev;
        m_olderIno = st.st_ino;
        m_mode = st.st_mode & 07777;
    }
    m_existed = existed;
    if (m_targetName.size() > nameMax(m_dir)) fail(ENAMETOOLONG);
    m_stem = partStem(m_dir, FileNameFromBytes(m_targetName));
    // A folder being built is new: nothing of a killed run is in it.
    if (!inNewFolder) removeStaleParts(m_dir, m_dirPath, m_stem, false);
    makePart();
}

void FileWriter::makePart()
{
    for (int n = 0; m_fd < 0; ++n) {
        const QString part = partName(m_dirPath, m_stem, n);
        const QByteArray name = encoded(part.mid(part.lastIndexOf(QLatin1Char('/')) + 1));
        m_fd = ::openat(m_dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_part = part;
            m_partName = name;
            m_slot = keepForCleanUp(m_dir, name);
        } else if (errno != EEXIST || n > 100) {
            fail(errno);
        }
    }
    struct stat made { };
    if (::fstat(m_fd, &made) != 0) fail(errno);
    m_partDev = made.st_dev;
    m_partIno = made.st_ino;
    // Held while the part is written: another run finding it leaves it.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    if (m_existed) ::fchmod(m_fd, mode_t(m_mode));
}

void FileWriter::startAnew()
{
    cancel();
    makePart();
}

QString FileWriter::olderText() const
{
    return olderFileText(m_olderDir, m_olderName, m_existed, dev_t(m_olderDev), ino_t(m_olderIno), m_shown);
}

FileWriter::~FileWriter()
{
    cancel();
    if (m_dir >= 0) ::close(m_dir);
    if (m_olderDir >= 0) ::close(m_olderDir);
    if (m_olderFile >= 0) ::close(m_olderFile);
}

void FileWriter::cancel()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    dropCleanUp(m_slot);
    // Only the part this writer made: another's file at its name stays.
    if (!m_partName.isEmpty() && m_dir >= 0 && entryIs(m_dir, m_partName, dev_t(m_partDev), ino_t(m_partIno)))
        ::unlinkat(m_dir, m_partName.constData(), 0);
    m_part.clear();
    m_partName.clear();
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

QString FileWriter::heldPartName() const
{
    return m_fd >= 0 && heldNamesWork() ? heldName(m_fd) : m_part;
}

void FileWriter::commit()
{
    if (m_fd < 0) fail(EBADF);
    struct stat st { };
    const qint64 room = g_room;
    if (room >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size > room) fail(ENOSPC);
    if (::fsync(m_fd) != 0) fail(errno);
    // The part stays open till the end, so its number names it throughout.
    struct Pin {
        int fd;
        ~Pin()
        {
            if (fd >= 0) ::close(fd);
        }
    } pin{::fcntl(m_fd, F_DUPFD_CLOEXEC, 0)};
    if (pin.fd < 0) fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) fail(errno);
    beforeCommit(m_part);
    // The texts are made once the part is gone, so what they say of the
    // older file is what is there.
    const auto refuse = [this](bool folder) {
        cancel();
        throw FileError(ESTALE, folder ? folderChangedText(m_dir, m_dirPath, m_shown, olderText())
                                       : partChangedText(m_shown, olderText()));
    };
    // The folder still at its name, and the part in it still the file
    // written: checked through the handles, then moved inside the folder.
    if (!folderStays(m_dir, m_dirPath)) refuse(true);
    const dev_t dev = dev_t(m_partDev);
    const ino_t ino = ino_t(m_partIno);
    if (!entryIs(m_dir, m_partName, dev, ino)) refuse(false);
    // Swapped with the older file, so that what comes out of the part's
    // name can go back when the name then holds another's file.
    bool swapped = true;
    int rc = renameHeld(m_dir, m_partName, m_dir, m_targetName, m_part, m_target, RENAME_EXCHANGE);
    if (rc != 0 && errno == ENOENT) {
        swapped = false;
        rc = renameHeld(m_dir, m_partName, m_dir, m_targetName, m_part, m_target, RENAME_NOREPLACE);
        if (rc != 0 && errno == EEXIST) {
            swapped = true;
            rc = renameHeld(m_dir, m_partName, m_dir, m_targetName, m_part, m_target, RENAME_EXCHANGE);
        }
    }
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // A disk that cannot swap two names.
        swapped = false;
        rc = renameHeld(m_dir, m_partName, m_dir, m_targetName, m_part, m_target);
    }
    // The part gone from its name between the check and the move.
    if (rc != 0 && errno == ENOENT) refuse(!folderStays(m_dir, m_dirPath));
    if (rc != 0) fail(errno);
    struct stat out { };
    const bool folderOut = swapped && ::fstatat(m_dir, m_partName.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(out.st_mode);
    const bool ours = entryIs(m_dir, m_targetName, dev, ino);
    const bool stays = folderStays(m_dir, m_dirPath);
    if (!ours || folderOut || !stays) {
        // Not the file written, a folder taken out, or the folder moved
        // meanwhile: put back.
        if (swapped)
            ::renameat2(m_dir, m_partName.constData(), m_dir, m_targetName.constData(), RENAME_EXCHANGE);
        else
            ::renameat2(m_dir, m_targetName.constData(), m_dir, m_partName.constData(), RENAME_NOREPLACE);
        if (folderOut) fail(EISDIR);
        refuse(!stays);
    }
    dropCleanUp(m_slot);
    // The older file, now under the part's name.
    if (swapped) ::unlinkat(m_dir, m_partName.constData(), 0);
    m_part.clear();
    m_partName.clear();
    // The rename itself on the disk.
    syncHeld(m_dir);
}

void FileWriter::fail(int error)
{
    cancel();
    raiseSaying(error, m_shown, olderText());
}

void FileWriter::fail(const QString& cause)
{
    cancel();
    throw FileError(0, errorText(0, m_shown, olderText()) + cause);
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

namespace {

// The user's texts of the folder writer.
QString readDeniedText(const QString& entry, const QString& folder)
{
    return QStringLiteral("没有读取权限，不能读取\"%1\"，文件夹\"%2\"没有保存。原来的文件没有改动。")
        .arg(shownPath(entry), shownPath(folder));
}

QString cannotEmptyText(const QString& entry, const QString& folder)
{
    return QStringLiteral("没有写入权限，\"%1\"里的文件不能移走，文件夹\"%2\"没有保存。原来的文件没有改动。")
        .arg(shownPath(entry), shownPath(folder));
}

QString linkedFolderText(const QString& folder)
{
    return QStringLiteral("\"%1\"是一个符号链接，不能把文件夹写到链接里，文件没有保存。原来的文件没有改动。")
        .arg(shownPath(folder));
}

QString otherWriterText(const QString& folder)
{
    return QStringLiteral("另一次导出同时写入了文件夹\"%1\"，这次导出的文件没有保存。").arg(shownPath(folder));
}

QString notBackText(const QString& folder, const QString& older)
{
    return QStringLiteral("原来的文件夹没能放回\"%1\"，它现在是\"%2\"。").arg(shownPath(folder), shownPath(older));
}

// A free name in the folder held as `parent`, beside `folder`, for the
// older folder while the new one is swapped in ("<name>.<pid>.older"),
// other than `taken`. A later run removes the part folders writers left;
// an older folder it never takes.
QString freeOlderName(int parent, const QString& folder, const QString& taken)
{
    const QFileInfo fi(folder);
    const QString stem = fi.absolutePath() + QLatin1Char('/') + partStem(parent, fi.fileName()) + QLatin1Char('.') +
        QString::number(::getpid());
    for (int n = 0; n < 100; ++n) {
        const QString name = stem + (n > 0 ? QStringLiteral("-%1.older").arg(n) : QStringLiteral(".older"));
        struct stat st { };
        if (name != taken &&
            ::fstatat(parent, encoded(QFileInfo(name).fileName()).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT)
            return name;
    }
    return QString();
}

// A rename onto a name of the folder held as `parent` that is free, also
// where the disk cannot refuse to replace.
int renameToFree(int parent, const QString& from, const QString& to,
                 const std::function<int(const QString&, const QString&, unsigned)>& renameEntry)
{
    if (renameEntry(from, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    struct stat st { };
    if (::fstatat(parent, encoded(QFileInfo(to).fileName()).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameEntry(from, to, 0);
}

struct Blocked {
    QString entry;
    int why = 0; // EACCES: not readable; -1: a read-only folder; else why a folder cannot be emptied
    bool read = false;
};

// The first entry of the folder open as `fd` (`path`) that keeps the folder
// from being read whole, carried and emptied: a folder this user cannot
// list or empty, a file of another user this user cannot read (a file of
// the user's own is carried as a link, unread). Links are not followed.
std::optional<Blocked> firstBlocked(int fd, const QString& path)
{
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return Blocked{path, EACCES, true};
    }
    const int dfd = ::dirfd(d);
    std::optional<Blocked> found;
    while (!found) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) found = Blocked{path, errno, true};
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const QString entry = path + QLatin1Char('/') + QFile::decodeName(e->d_name);
        struct stat st { };
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) found = Blocked{entry, errno, true};
        } else if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || ::faccessat(dfd, e->d_name, R_OK | X_OK, AT_EACCESS) != 0) {
                found = Blocked{entry, EACCES, true};
            } else if ((st.st_mode & 0222) == 0) {
                found = Blocked{entry, -1};
            } else if (::faccessat(dfd, e->d_name, W_OK, AT_EACCESS) != 0) {
                found = Blocked{entry, errno};
            } else {
                found = firstBlocked(sub, entry);
                continue;
            }
            if (sub >= 0) ::close(sub);
        } else if (!S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() &&
                   ::faccessat(dfd, e->d_name, R_OK, AT_EACCESS) != 0) {
            found = Blocked{entry, EACCES, true};
        }
    }
    ::closedir(d);
    return found;
}

} // namespace

FolderWriter::FolderWriter(const QString& folder) : m_folder(QFileInfo(AbsoluteFileName(folder)).absoluteFilePath())
{
    const QFileInfo fi(m_folder);
    m_name = encoded(fi.fileName());
    // The folder it goes in is walked and held: the older folder is looked
    // at, and the new folder made, checked and swapped in, inside it.
    QString link;
    m_parent = openFolder(fi.absolutePath(), &m_parentPath, &link);
    if (m_parent < 0) {
        if (errno == EPERM && !link.isEmpty()) throw FileError(EPERM, steeredLinkText(link, m_folder));
        fail(errno, m_folder);
    }
    struct stat st { };
    if (::fstatat(m_parent, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) throw FileError(ELOOP, linkedFolderText(m_folder));
        if (!S_ISDIR(st.st_mode)) fail(EEXIST, m_folder);
        m_existed = true;
        if ((st.st_mode & 0222) == 0) raise(-1, m_folder, true, true);
        if (::faccessat(m_parent, m_name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            raise(errno, m_folder, true, true);
        m_mode = st.st_mode & 07777;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        // The older folder is held from the first look on: it is the one
        // read, carried from and replaced, or the write is refused.
        m_older = ::openat(m_parent, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat held { };
        if (m_older < 0 && errno == EACCES) throw FileError(EACCES, readDeniedText(m_folder, m_folder));
        if (m_older < 0 || ::fstat(m_older, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino)
            throw FileError(EEXIST, otherWriterText(m_folder));
        checkWhole();
    } else if (errno != ENOENT) {
        fail(errno, m_folder);
    }
    if (m_name.size() > nameMax(m_parent)) fail(ENAMETOOLONG, m_folder);
    const QString stem = partStem(m_parent, fi.fileName());
    removeStaleParts(m_parent, m_parentPath, stem, true);
    for (int n = 0; m_build.isEmpty(); ++n) {
        const QString build = partName(m_parentPath, stem, n);
        // Only this user may reach into it while it is built.
        if (::mkdirat(m_parent, encoded(QFileInfo(build).fileName()).constData(), 0700) == 0) {
            m_build = build;
        } else if (errno != EEXIST || n > 100) {
            fail(errno, m_folder);
        }
    }
    m_lock = ::openat(m_parent, encoded(QFileInfo(m_build).fileName()).constData(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made { };
    if (m_lock < 0 || ::fstat(m_lock, &made) != 0 || made.st_uid != ::geteuid() || (made.st_mode & 077) != 0) {
        // Another's folder in the place of the one just made.
        m_build.clear();
        throw FileError(ESTALE, sideFolderChangedText(m_folder, olderFolderText()));
    }
    m_buildDev = made.st_dev;
    m_buildIno = made.st_ino;
    ::flock(m_lock, LOCK_EX | LOCK_NB);
    if (!m_existed) {
        // A new folder takes the mode a folder made here gets.
        const QByteArray probe = encoded(QFileInfo(m_build).fileName()) + ".mode";
        if (::mkdirat(m_lock, probe.constData(), 0777) == 0) {
            struct stat st2 { };
            if (::fstatat(m_lock, probe.constData(), &st2, AT_SYMLINK_NOFOLLOW) == 0) m_mode = st2.st_mode & 07777;
            ::unlinkat(m_lock, probe.constData(), AT_REMOVEDIR);
        } else {
            m_mode = 0755;
        }
    }
}

// A rename between two names of the folder the writer's folder is in.
int FolderWriter::renameIn(const QString& from, const QString& to, unsigned flags) const
{
    return renameHeld(m_parent, encoded(QFileInfo(from).fileName()), m_parent, encoded(QFileInfo(to).fileName()), from,
                      to, flags);
}

// The new folder is still the one made, under the name `name` of the held
// folder (itself still at its name).
bool FolderWriter::builtAt(const QString& name) const
{
    return folderStays(m_parent, m_parentPath) &&
        entryIs(m_parent, encoded(QFileInfo(name).fileName()), dev_t(m_buildDev), ino_t(m_buildIno), S_IFDIR);
}

// The user's text of a new folder no longer at `name` of the held folder:
// the folder it sits in moved (named as it is now), or the new folder;
// empty while it is there. Each is looked at once, so what is said is
// what was found.
QString FolderWriter::movedText(const QString& name, const std::function<void()>& before) const
{
    QString (*text)(const QString&, const QString&) = nullptr;
    const bool parentMoved = !folderStays(m_parent, m_parentPath);
    if (!parentMoved &&
        !entryIs(m_parent, encoded(QFileInfo(name).fileName()), dev_t(m_buildDev), ino_t(m_buildIno), S_IFDIR))
        text = sideFolderChangedText;
    if (!parentMoved && !text) return QString();
    // What is said of the older folder is said once it is put back.
    if (before) before();
    if (parentMoved) return folderChangedText(m_parent, m_parentPath, m_folder, olderFolderText());
    return text(m_folder, olderFolderText());
}

// What the messages say of the older folder: unchanged only while its
// name still holds it.
QString FolderWriter::olderFolderText() const
{
    if (!m_existed || m_parent < 0) return QString();
    if (entryIs(m_parent, m_name, dev_t(m_dev), ino_t(m_ino), S_IFDIR)) return kOlderKept;
    struct stat st { };
    if (::fstatat(m_parent, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("原来的文件夹已经被别人从\"%1\"移走或删除了。").arg(shownPath(m_folder));
    return QStringLiteral("\"%1\"现在是%2，不是原来的文件夹。").arg(shownPath(m_folder), nodeKind(st));
}

FolderWriter::~FolderWriter()
{
    // A folder that could not go back is left with the older one.
    if ((!m_committed || revert() == 0) && !m_build.isEmpty() && m_lock >= 0)
        removeHeldFolder(m_parent, m_lock, dev_t(m_buildDev), ino_t(m_buildIno), encoded(QFileInfo(m_build).fileName()),
                         m_build);
    if (m_lock >= 0) ::close(m_lock);
    if (m_older >= 0) ::close(m_older);
    if (m_parent >= 0) ::close(m_parent);
}

void FolderWriter::fail(int error, const QString& shown) const
{
    raiseSaying(error, shown, olderFolderText());
}

// The older folder is read whole, carried and emptied: refused before
// anything is made when it cannot be.
void FolderWriter::checkWhole() const
{
    const int fd = ::openat(m_older, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::faccessat(m_parent, m_name.constData(), R_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        if (fd >= 0) ::close(fd);
        throw FileError(EACCES, readDeniedText(m_folder, m_folder));
    }
    const std::optional<Blocked> blocked = firstBlocked(fd, m_folder);
    if (!blocked) return;
    if (blocked->read) throw FileError(blocked->why, readDeniedText(blocked->entry, m_folder));
    if (blocked->why == -1) raise(-1, blocked->entry, true, true);
    throw FileError(blocked->why, cannotEmptyText(blocked->entry, m_folder));
}

// The folder in the place is still the one found at the start (or still
// none): otherwise another writer put its own there meanwhile.
void FolderWriter::checkUnchanged() const
{
    struct stat st { };
    const bool there = ::fstatat(m_parent, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) return;
    if (there == m_existed && (!there || (st.st_dev == m_dev && st.st_ino == m_ino))) return;
    throw FileError(EEXIST, otherWriterText(m_folder));
}

QStringList FolderWriter::olderEntries() const
{
    QStringList names;
    if (m_older < 0) return names;
    for (const QByteArray& name : entriesOf(m_older)) names << FileNameFromBytes(name);
    names.sort();
    return names;
}

bool FolderWriter::olderIsFile(const QString& name) const
{
    struct stat st { };
    return m_older >= 0 && ::fstatat(m_older, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode);
}

void FolderWriter::write(const QString& name, const QByteArray& data)
{
    write(name, [&](FileWriter& file) { file.write(data); });
}

void FolderWriter::write(const QString& name, const std::function<void(FileWriter& file)>& fill)
{
    const QString older = m_folder + QLatin1Char('/') + name;
    const QByteArray entry = encoded(name);
    if (entry.contains('/') || entry.isEmpty() || entry == "." || entry == "..") fail(EINVAL, older);
    struct stat st { };
    if (m_older >= 0 && ::fstatat(m_older, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        fail(EISDIR, older);
    FileWriter file(m_lock, m_build, entry, older, m_older, entry);
    fill(file);
    file.commit();
}

void FolderWriter::keep(const QString& name)
{
    try {
        const QByteArray entry = encoded(name);
        const QString shown = m_folder + QLatin1Char('/') + name;
        if (m_older < 0 || entry.contains('/') || entry.isEmpty() || entry == "." || entry == "..")
            fail(ENOENT, shown);
        carry(m_older, m_lock, m_build, entry, shown);
    } catch (const FileError&) {
        checkUnchanged();
        throw;
    }
}

// The entry `name` of the folder held as `from` into the folder held as
// `to` (`toPath`): a file as a second link to it, whoever owns it (a copy
// where the disk or the system refuses the link), a folder with all it
// holds.
// Everything is done through the held folders, never by a path.
void FolderWriter::carry(int from, int to, const QString& toPath, const QByteArray& name, const QString& shown)
{
    struct stat st { };
    if (::fstatat(from, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail(errno, shown);
    if (S_ISDIR(st.st_mode)) {
        if (::mkdirat(to, name.constData(), 0700) != 0) fail(errno, shown);
        const int src = ::openat(from, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int dst = ::openat(to, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct Closer {
            int a, b;
            ~Closer()
            {
                if (a >= 0) ::close(a);
                if (b >= 0) ::close(b);
            }
        } closer{src, dst};
        struct stat made { };
        if (dst < 0 || ::fstat(dst, &made) != 0 || made.st_uid != ::geteuid() || (made.st_mode & 077) != 0)
            throw FileError(ESTALE, sideFolderChangedText(m_folder, olderFolderText()));
        struct stat held { };
        if (src < 0 || ::fstat(src, &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev)
            throw FileError(EACCES, readDeniedText(shown, m_folder));
        const int listed = ::openat(src, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!d) {
            if (listed >= 0) ::close(listed);
            throw FileError(EACCES, readDeniedText(shown, m_folder));
        }
        QList<QByteArray> names;
        errno = 0;
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
        const int readError = errno;
        ::closedir(d);
        if (readError != 0) throw FileError(readError, readDeniedText(shown, m_folder));
        const QString subPath = joinedPath(toPath, name);
        for (const QByteArray& e : names) carry(src, dst, subPath, e, shown + QLatin1Char('/') + FileNameFromBytes(e));
        // Its mode set on its own handle: nothing by a name another can steer.
        ::fchmod(dst, st.st_mode & 07777);
        return;
    }
    if (::linkat(from, name.constData(), to, name.constData(), 0) == 0) return;
    const int why = errno;
    if (S_ISLNK(st.st_mode)) {
        QByteArray raw(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(from, name.constData(), raw.data(), size_t(raw.size()));
        if (n < 0 || ::symlinkat(raw.left(n).constData(), to, name.constData()) != 0) fail(errno, shown);
        return;
    }
    if (!S_ISREG(st.st_mode)) fail(why, shown);
    // A copy carries the file: it replaces nothing, so no rule of an older
    // file applies; it keeps the file's mode.
    const int src = ::openat(from, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat held { };
    if (src < 0 || ::fstat(src, &held) != 0 || !S_ISREG(held.st_mode)) {
        if (src >= 0) ::close(src);
        throw FileError(EACCES, readDeniedText(shown, m_folder));
    }
    FileWriter copy(to, toPath, name, shown, -1, QByteArray());
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(src, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(src);
            throw FileError(EIO, errorText(EIO, shown, olderFolderText()));
        }
        if (n == 0) break;
        copy.write(buf, n);
    }
    ::close(src);
    ::fchmod(copy.m_fd, st.st_mode & 07777);
    copy.commit();
}

void FolderWriter::commit()
{
    beforeCommit(m_build);
    if (!folderStays(m_parent, m_parentPath))
        throw FileError(ESTALE, folderChangedText(m_parent, m_parentPath, m_folder, olderFolderText()));
    checkUnchanged();
    if (const QString moved = movedText(m_build); !moved.isEmpty()) throw FileError(ESTALE, moved);
    syncHeld(m_lock);
    // A move that failed because another writer's folder is in the place
    // now names that writer.
    const auto failed = [this](int error) {
        checkUnchanged();
        fail(error, m_folder);
    };
    const auto held = [this](const QString& from, const QString& to, unsigned flags) {
        return renameIn(from, to, flags);
    };
    if (m_existed) {
        // The older folder only ever waits under a name no later run
        // removes: the new one takes that name before the two trade places
        // in one step. A disk that cannot do that gets the older one moved
        // aside first, and back on failure.
        const QString aside = freeOlderName(m_parent, m_folder, QString());
        if (aside.isEmpty()) fail(EEXIST, m_folder);
        if (renameToFree(m_parent, m_build, aside, held) != 0) failed(errno);
        m_build = aside;
        if (renameIn(m_build, m_folder, RENAME_EXCHANGE) == 0) {
            m_aside = m_build;
        } else {
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) failed(errno);
            const QString older = freeOlderName(m_parent, m_folder, m_build);
            if (older.isEmpty()) fail(EEXIST, m_folder);
            if (renameToFree(m_parent, m_folder, older, held) != 0) failed(errno);
            if (renameIn(m_build, m_folder) != 0) {
                const int why = errno;
                if (renameIn(older, m_folder) != 0)
                    throw FileError(why, FileErrorText(why, m_folder, false) + notBackText(m_folder, older));
                fail(why, m_folder);
            }
            m_aside = older;
        }
    } else if (renameIn(m_build, m_folder, RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) failed(errno);
        struct stat st { };
        if (::fstatat(m_parent, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) failed(EEXIST);
        if (renameIn(m_build, m_folder) != 0) failed(errno);
    }
    m_committed = true;
    // What the name holds now is the folder built, or the older one goes
    // back and the write is refused, saying what is there once it is back.
    bool notBack = false;
    if (const QString moved = movedText(m_folder, [&] { notBack = revert() != 0 && m_existed; }); !moved.isEmpty()) {
        if (notBack) throw FileError(ESTALE, FileErrorText(ESTALE, m_folder, false) + notBackText(m_folder, m_aside));
        throw FileError(ESTALE, moved);
    }
    // Opened to others only now, on its own handle, once in its place:
    // under any name on the way there it stays this user's alone.
    if (::fchmod(m_lock, mode_t(m_mode)) != 0) {
        const int why = errno;
        undo(FileError(why, FileErrorText(why, m_folder, true)), m_folder);
    }
    syncHeld(m_lock);
    syncHeld(m_parent);
}

// Puts the older folder back and the new one where m_build names; 0 when
// done, else the error with both folders left (m_aside: the older one).
int FolderWriter::revert()
{
    m_committed = false;
    int error = 0;
    if (!m_existed) {
        if (renameIn(m_folder, m_build, RENAME_NOREPLACE) != 0) error = errno;
    } else if (m_aside == m_build) {
        if (renameIn(m_aside, m_folder, RENAME_EXCHANGE) != 0) error = errno;
    } else if (renameIn(m_folder, m_build, RENAME_NOREPLACE) != 0) {
        error = errno;
    } else if (renameIn(m_aside, m_folder) != 0) {
        error = errno;
        renameIn(m_build, m_folder, RENAME_NOREPLACE);
    }
    if (error == 0) {
        m_aside.clear();
        return 0;
    }
    m_build.clear();
    return error;
}

void FolderWriter::undo(const FileError& why, const QString& file)
{
    if (m_committed && revert() != 0 && m_existed)
        throw FileError(why.error(), FileErrorText(why.error(), file, false) + notBackText(m_folder, m_aside));
    throw why;
}

QStringList FolderWriter::finish()
{
    if (!m_committed) return {};
    m_committed = false;
    const QStringList left = removeFolderAt(m_parent, encoded(QFileInfo(m_aside).fileName()), m_aside, false);
    m_aside.clear();
    m_build.clear();
    syncHeld(m_parent);
    return left;
}

namespace {

// Side folders of the stem ("<stem>.<pid>.side-XXXXXX") of this user whose
// process no longer runs.
void removeStaleSides(int dir, const QString& dirPath, const QString& stem)
{
    const QRegularExpression side(QLatin1Char('^') + QRegularExpression::escape(stem) +
                                  QStringLiteral("\\.(\\d{1,10})\\.side-[A-Za-z0-9]{6}\\z"));
    for (const QByteArray& entry : entriesOf(dir)) {
        const QRegularExpressionMatch m = side.match(FileNameFromBytes(entry));
        if (!m.hasMatch()) continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == ::getpid() || processLives(pid)) continue;
        removeFolderAt(dir, entry, joinedPath(dirPath, entry), true);
    }
}

// A folder of this process's own made in the folder held as `dir`.
struct HeldSide {
    int fd = -1;
    QByteArray name;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Makes "<stem>.<pid>.side-XXXXXX" in the folder held as `dir`: mode 0700,
// under a name nobody can foresee, exclusively, and holds it open. False
// with errno when it cannot be made; ESTALE when another's folder came in
// the place of the one made.
bool makeSideFolder(int dir, const QString& stem, HeldSide* side)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int n = 0;; ++n) {
        QString name = stem + QLatin1Char('.') + QString::number(::getpid()) + QStringLiteral(".side-");
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
        const QByteArray bytes = encoded(name);
        if (::mkdirat(dir, bytes.constData(), 0700) != 0) {
            if (errno == EEXIST && n < 100) continue;
            return false;
        }
        const int fd = ::openat(dir, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat made { };
        if (fd < 0 || ::fstat(fd, &made) != 0 || made.st_uid != ::geteuid() || (made.st_mode & 077) != 0) {
            if (fd >= 0) ::close(fd);
            errno = ESTALE;
            return false;
        }
        *side = {fd, bytes, made.st_dev, made.st_ino};
        return true;
    }
}

} // namespace

SideFile::SideFile(const QString& target, const QString& shownName, Mode mode)
    : m_target(AbsoluteFileName(target)), m_shown(shownName.isEmpty() ? target : shownName),
      m_newOnly(mode == Mode::NewOnly)
{
    // The name walked one step at a time, "folder/../x" as the system walks
    // it; the target's folder held from here on, and the side folder made
    // in it held as well, so nothing done to either name reaches the file.
    const Walked w = walk(m_target, false, false);
    if (w.dir < 0) {
        if (w.error == EPERM && !w.link.isEmpty()) throw FileError(EPERM, steeredLinkText(w.link, m_shown));
        raise(w.error, m_shown, false);
    }
    m_dir = w.dir;
    m_dirPath = w.dirPath;
    m_name = w.name;
    const QString fileName = FileNameFromBytes(m_name);
    struct stat st { };
    if (::fstatat(m_dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            throw FileError(ELOOP, QStringLiteral("\"%1\"是一个符号链接，不能写入；它和它指向的文件都没有改动。")
                                       .arg(shownPath(m_shown)));
        if (S_ISDIR(st.st_mode)) raise(EISDIR, m_shown, true);
        if (!S_ISREG(st.st_mode)) refuseSpecial(m_shown, specialKind(st.st_mode), false);
        if (m_newOnly) throw FileError(EEXIST, existsText(m_shown));
        if ((st.st_mode & 0222) == 0) raise(-1, m_shown, true);
        if (::faccessat(m_dir, m_name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            raise(errno, m_shown, true);
        m_existed = true;
    } else if (errno != ENOENT) {
        raise(errno, m_shown, false);
    }
    if (m_name.size() > nameMax(m_dir)) raise(ENAMETOOLONG, m_shown, m_existed);
    if (m_existed) {
        // The older file, held from here on: it is the one replaced, or none.
        m_older = ::openat(m_dir, m_name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat held { };
        if (m_older < 0 || ::fstat(m_older, &held) != 0 || !S_ISREG(held.st_mode) || held.st_ino != st.st_ino ||
            held.st_dev != st.st_dev)
            throw FileError(EEXIST, changedText(m_dir, m_name, m_shown));
        m_dev = held.st_dev;
        m_ino = held.st_ino;
    }
    const QString stem = partStem(m_dir, fileName);
    removeStaleSides(m_dir, m_dirPath, stem);
    HeldSide side;
    if (!makeSideFolder(m_dir, stem, &side)) {
        if (errno == ESTALE) throw FileError(ESTALE, sideFolderChangedText(m_shown, olderText()));
        fail(errno);
    }
    m_side = side.fd;
    m_sideName = side.name;
    m_sideDev = side.dev;
    m_sideIno = side.ino;
    m_folder = joinedPath(m_dirPath, side.name);
    m_file = m_folder + QStringLiteral("/part");
    m_fd = ::openat(m_side, "part", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) fail(errno);
    struct stat made { };
    if (::fstat(m_fd, &made) != 0) fail(errno);
    m_partDev = made.st_dev;
    m_partIno = made.st_ino;
    if (m_existed) ::fchmod(m_fd, st.st_mode & 07777);
}

SideFile::~SideFile()
{
    closeFile();
    removeSide();
    if (m_older >= 0) ::close(m_older);
    if (m_dir >= 0) ::close(m_dir);
}

QString SideFile::fileName() const
{
    return m_side >= 0 && heldNamesWork() ? heldName(m_side) + QStringLiteral("/part") : m_file;
}

void SideFile::closeFile()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// Empties the side folder through its handle and removes it under the
// name it has now in the target's folder.
void SideFile::removeSide()
{
    if (m_side < 0) return;
    removeHeldFolder(m_dir, m_side, dev_t(m_sideDev), ino_t(m_sideIno), m_sideName, m_folder);
    ::close(m_side);
    m_side = -1;
    m_sideName.clear();
}

void SideFile::fail(int error)
{
    closeFile();
    removeSide();
    raiseSaying(error, m_shown, olderText());
}

QString SideFile::olderText() const
{
    return olderFileText(m_dir, m_name, m_existed, dev_t(m_dev), ino_t(m_ino), m_shown);
}

void SideFile::refuse(const QString& why)
{
    closeFile();
    removeSide();
    throw FileError(ESTALE, why);
}

void SideFile::commit()
{
    if (m_side < 0) fail(EBADF);
    {
        // Synced through a descriptor of its own when the writer's is
        // closed, opened inside the side folder's handle.
        if (m_fd < 0) m_fd = ::openat(m_side, "part", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0 || ::fsync(m_fd) != 0) fail(errno);
    }
    // The part and the older file stay open till the end, so their
    // numbers name them throughout.
    beforeCommit(m_file);
    // Checked through the handles: the target's folder still at its name,
    // the side folder still in it, the part still the file made.
    if (!folderStays(m_dir, m_dirPath)) refuse(folderChangedText(m_dir, m_dirPath, m_shown, olderText()));
    if (!entryIs(m_dir, m_sideName, dev_t(m_sideDev), ino_t(m_sideIno), S_IFDIR)) refuse(sideFolderChangedText(m_shown, olderText()));
    if (!entryIs(m_side, "part", dev_t(m_partDev), ino_t(m_partIno))) refuse(partChangedText(m_shown, olderText()));
    auto refuseChanged = [&] { refuse(changedText(m_dir, m_name, m_shown)); };
    const QByteArray part("part");
    if (!m_existed) {
        // Only while nothing has come in the target's place meanwhile.
        if (renameHeld(m_side, part, m_dir, m_name, m_file, m_target, RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) refuseChanged();
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail(errno);
            // A disk that cannot refuse to replace: a second name, made
            // only where none is.
            if (::linkat(m_side, "part", m_dir, m_name.constData(), 0) != 0) {
                if (errno == EEXIST) refuseChanged();
                fail(errno);
            }
            ::unlinkat(m_side, "part", 0);
        }
    } else if (renameHeld(m_side, part, m_dir, m_name, m_file, m_target, RENAME_EXCHANGE) == 0) {
        // The entry swapped out must be the file checked; anything else
        // goes back where it was.
        if (!entryIs(m_side, part, dev_t(m_dev), ino_t(m_ino))) {
            ::renameat2(m_side, "part", m_dir, m_name.constData(), RENAME_EXCHANGE);
            refuseChanged();
        }
    } else if (errno == EINVAL) { // a disk that cannot swap two names
        struct stat st { };
        if (::fstatat(m_dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            !entryIs(m_dir, m_name, dev_t(m_dev), ino_t(m_ino)))
            refuseChanged();
        if (renameHeld(m_side, part, m_dir, m_name, m_file, m_target) != 0) fail(errno);
    } else {
        fail(errno);
    }
    if (!folderStays(m_dir, m_dirPath)) {
        // The folder moved meanwhile: the older file (or none) back at the
        // name inside it.
        if (m_existed)
            ::renameat2(m_side, "part", m_dir, m_name.constData(), RENAME_EXCHANGE);
        else
            ::renameat2(m_dir, m_name.constData(), m_side, "part", RENAME_NOREPLACE);
        refuse(folderChangedText(m_dir, m_dirPath, m_shown, olderText()));
    }
    syncHeld(m_dir);
    closeFile();
    removeSide();
}

void SideFile::removeBeside(const QString& suffix)
{
    const QByteArray name = m_name + encoded(suffix);
    struct stat st { };
    if (m_dir < 0 || ::fstatat(m_dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(st.st_mode)) {
        ::unlinkat(m_dir, name.constData(), 0);
        return;
    }
    const QString shown = m_shown + suffix;
    if (S_ISLNK(st.st_mode))
        refuse(QStringLiteral("\"%1\"是一个符号链接，不是普通文件，文件\"%2\"没有保存。原来的文件没有改动。")
                   .arg(shownPath(shown), shownPath(m_shown)));
    QString kind = specialKind(st.st_mode);
    if (kind.isEmpty()) kind = S_ISDIR(st.st_mode) ? QStringLiteral("文件夹") : QStringLiteral("特殊文件");
    refuse(QStringLiteral("\"%1\"是%2，不是普通文件，文件\"%3\"没有保存。原来的文件没有改动。")
               .arg(shownPath(shown), kind, shownPath(m_shown)));
}

namespace {

// The user's text for a copy of `file` that could not be made in `folder`:
// the cause in words first, the system's reason on a second line for a
// cause not named here.
QString copyFaultText(int error, const QString& file, const QString& folder)
{
    QString cause;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        cause = QStringLiteral("磁盘空间不足");
        break;
    case EFBIG:
        cause = QStringLiteral("文件太大，超过了系统允许的文件大小");
        break;
    case EACCES:
    case EPERM:
        cause = QStringLiteral("没有写入权限");
        break;
    case EROFS:
        cause = QStringLiteral("磁盘是只读的");
        break;
    case ENOENT:
    case ENOTDIR:
        cause = QStringLiteral("文件夹不存在");
        break;
    case EIO:
        cause = QStringLiteral("读写磁盘出错");
        break;
    default:
        cause = QStringLiteral("写文件出错");
        break;
    }
    QString text = QStringLiteral("%1，不能把文件\"%2\"复制到文件夹\"%3\"中。")
                       .arg(cause, shownPath(file), VisibleLine(QDir::toNativeSeparators(folder)));
    if (cause == QLatin1String("写文件出错") && error)
        text += QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(error));
    return text;
}

} // namespace

PrivateCopy::PrivateCopy(const QString& fileName) : m_source(fileName)
{
    CheckRegularFile(fileName, true);
    const int fd = ::open(encoded(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) failRead(fileName, errno);
    struct stat st { };
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error == 0 && S_ISREG(st.st_mode)) {
        m_fd = fd;
        return;
    }
    ::close(fd);
    if (error) failRead(fileName, error);
    refuseSpecial(fileName, specialKind(st.st_mode), true);
}

PrivateCopy::~PrivateCopy()
{
    if (m_side >= 0) {
        removeHeldFolder(m_dir, m_side, dev_t(m_sideDev), ino_t(m_sideIno), m_sideName, m_folder);
        ::close(m_side);
    }
    if (m_dir >= 0) ::close(m_dir);
    if (m_fd >= 0) ::close(m_fd);
}

QString PrivateCopy::heldFile() const
{
    return heldNamesWork() ? heldName(m_fd) : m_source;
}

QString PrivateCopy::fileName() const
{
    if (m_side < 0) return QString();
    return heldNamesWork() ? heldName(m_side) + QStringLiteral("/file") : m_folder + QStringLiteral("/file");
}

void PrivateCopy::failCopy(int error) const
{
    throw FileError(error, copyFaultText(error, m_source, m_dirPath));
}

void PrivateCopy::copyInto(const QString& folder, const QString& stem, const QStringList& along)
{
    if (m_side >= 0) return;
    QString link;
    m_dir = openFolder(folder, &m_dirPath, &link);
    if (m_dir < 0 && errno == EPERM && !link.isEmpty())
        throw FileError(EPERM, QStringLiteral("\"%1\"是另一个用户的符号链接，不能通过它写入，文件\"%2\"没有复制到文件夹\"%3\"中。"
                                              "链接和它指向的文件都没有改动。")
                                   .arg(shownPath(link), shownPath(m_source), shownPath(folder)));
    if (m_dir < 0) failCopy(errno);
    removeStaleSides(m_dir, m_dirPath, stem);
    HeldSide made;
    if (!makeSideFolder(m_dir, stem, &made)) failCopy(errno);
    m_side = made.fd;
    m_sideName = made.name;
    m_sideDev = made.dev;
    m_sideIno = made.ino;
    m_folder = joinedPath(m_dirPath, made.name);
    copyFile(m_fd, m_source, "file");
    for (const QString& suffix : along) {
        // Beside the file as named, never through a link, refused before
        // anything opens it when it is no regular file.
        const QString name = m_source + suffix;
        const QByteArray bytes = encoded(name);
        struct stat st { };
        if (::lstat(bytes.constData(), &st) != 0) {
            if (errno == ENOENT) continue;
            failRead(name, errno);
        }
        if (S_ISLNK(st.st_mode)) refuseSpecial(name, QStringLiteral("一个符号链接"), true);
        if (S_ISDIR(st.st_mode)) failRead(name, EISDIR);
        if (!S_ISREG(st.st_mode)) refuseSpecial(name, specialKind(st.st_mode), true);
        const int fd = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            if (errno == ELOOP) refuseSpecial(name, QStringLiteral("一个符号链接"), true);
            failRead(name, errno);
        }
        struct stat held { };
        const bool regular = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode);
        if (!regular) {
            ::close(fd);
            refuseSpecial(name, QStringLiteral("特殊文件"), true);
        }
        try {
            copyFile(fd, name, "file" + encoded(suffix));
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
}

// The file open as `from`, as long as it is now, into the new file `name`
// of the folder made; `shown` names it in messages.
void PrivateCopy::copyFile(int from, const QString& shown, const QByteArray& name)
{
    struct stat st { };
    if (::fstat(from, &st) != 0) failRead(shown, errno);
    const int to = ::openat(m_side, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) failCopy(errno);
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0) ::close(fd);
        }
    } closer{to};
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (off_t off = 0; off < st.st_size;) {
        const size_t want = size_t(std::min<off_t>(buf.size(), st.st_size - off));
        const ssize_t n = ::pread(from, buf.data(), want, off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failRead(shown, errno);
        if (n == 0) break; // cut short meanwhile: what is there
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buf.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) failCopy(w < 0 ? errno : ENOSPC);
            done += w;
        }
        off += n;
    }
    if (::close(closer.fd) != 0) {
        closer.fd = -1;
        failCopy(errno);
    }
    closer.fd = -1;
}

FileWriter::FileWriter(const TempFolder& folder, const QString& name, const QString& shownName)
    : FileWriter(folder.fd(), folder.path(), encoded(name), shownName, -1, QByteArray())
{
}

namespace {

// The user's text for a temporary folder `st` (named `folder`) another
// user may steer: neither this user's nor the system's, or one others may
// write without the sticky bit; empty when it is safe for a folder of ours.
QString steerableText(const struct stat& st, const QString& folder)
{
    const bool owned = st.st_uid == ::geteuid() || st.st_uid == 0;
    const bool sticky = (st.st_mode & S_ISVTX) != 0;
    const bool othersWrite = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
    if (owned && (sticky || !othersWrite)) return QString();
    return QStringLiteral("临时文件夹\"%1\"%2，别的用户可以移走或替换放在里面的文件，"
                          "报表的临时文件不能放在那里。请把TMPDIR设为只有自己能写入的文件夹。")
        .arg(shownPath(folder), owned ? QStringLiteral("别的用户也能写入") : QStringLiteral("属于另一个用户"));
}

const QString kTempFolderText = QStringLiteral("不能建立临时文件夹\"%1\"：%2");

} // namespace

TempFolder::TempFolder(const QString& prefix, const QString& parent)
{
    const QString parentName = parent.isEmpty() ? SystemTempPath() : parent;
    const Walked w = walk(parentName, true, false);
    if (w.dir < 0) {
        if (w.error == EPERM && !w.link.isEmpty())
            throw FileError(EPERM,
                            QStringLiteral("\"%1\"是另一个用户的符号链接，别的用户可以改变它指向的文件夹，"
                                           "报表的临时文件不能放在那里。请把TMPDIR设为只有自己能写入的文件夹。")
                                .arg(shownPath(w.link)));
        throw FileError(w.error,
                        kTempFolderText.arg(shownPath(parentName), QString::fromLocal8Bit(std::strerror(w.error))));
    }
    m_parent = w.dir;
    m_parentPath = w.dirPath;
    // The folder as held is what is judged: whatever its name meant then.
    struct stat in { };
    if (::fstat(m_parent, &in) != 0) {
        const int error = errno;
        ::close(m_parent);
        throw FileError(error,
                        kTempFolderText.arg(shownPath(parentName), QString::fromLocal8Bit(std::strerror(error))));
    }
    const QString steered = steerableText(in, m_parentPath);
    if (!steered.isEmpty()) {
        ::close(m_parent);
        throw FileError(EPERM, steered);
    }
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int error = 0;
    for (int tries = 0; tries < 100 && m_fd < 0; ++tries) {
        QByteArray name = encoded(prefix);
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::system()->bounded(62)];
        if (::mkdirat(m_parent, name.constData(), 0700) != 0) {
            error = errno;
            if (error == EEXIST) continue;
            break;
        }
        const int fd = ::openat(m_parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st { };
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::fchmod(fd, 0700) != 0) {
            // Not the folder just made: another's put in its place.
            error = fd < 0 ? errno : EEXIST;
            if (fd >= 0) ::close(fd);
            continue;
        }
        m_fd = fd;
        m_name = name;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }
    if (m_fd < 0) {
        ::close(m_parent);
        throw FileError(error,
                        kTempFolderText.arg(shownPath(joinedPath(m_parentPath, encoded(prefix) + "XXXXXX")),
                                            QString::fromLocal8Bit(std::strerror(error))));
    }
    m_path = joinedPath(m_parentPath, m_name);
    m_slot = keepForCleanUp(m_parent, m_name, m_fd);
    // The mark: a file of the folder's own name, by which a later run's
    // clean-up knows the folder as one this program made.
    const QByteArray says = m_name + '\n';
    int markError = 0;
    const int mark = ::openat(m_fd, m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark < 0) {
        markError = errno;
    } else {
        const ssize_t n = ::write(mark, says.constData(), size_t(says.size()));
        if (n != says.size()) markError = n < 0 ? errno : ENOSPC;
        if (::close(mark) != 0 && !markError) markError = errno;
    }
    if (markError) {
        const int error = markError;
        dropCleanUp(m_slot);
        removeHeldFolder(m_parent, m_fd, dev_t(m_dev), ino_t(m_ino), m_name, m_path);
        ::close(m_fd);
        ::close(m_parent);
        m_fd = m_parent = -1;
        throw FileError(error, kTempFolderText.arg(shownPath(m_path), QString::fromLocal8Bit(std::strerror(error))));
    }
}

TempFolder::~TempFolder()
{
    dropCleanUp(m_slot);
    if (m_fd >= 0) {
        removeHeldFolder(m_parent, m_fd, dev_t(m_dev), ino_t(m_ino), m_name, m_path);
        ::close(m_fd);
    }
    if (m_parent >= 0) ::close(m_parent);
}

QString TempFolder::heldPath() const
{
    return heldNamesWork() ? heldName(m_fd) : m_path;
}

int TempFolder::makeFile(const QString& name, QString* made) const
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray pattern = encoded(name);
    const qsizetype x = pattern.indexOf("XXXXXX");
    for (int tries = 0; tries < 100; ++tries) {
        QByteArray file = pattern;
        if (x >= 0)
            for (int i = 0; i < 6; ++i)
                file[x + i] = letters[QRandomGenerator::system()->bounded(62)];
        const int fd = ::openat(m_fd, file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            if (made) *made = FileNameFromBytes(file);
            return fd;
        }
        if (errno != EEXIST || x < 0) break;
    }
    const int error = errno;
    throw FileError(error, FileErrorText(error, joinedPath(m_path, pattern), false));
}

int TempFolder::openFile(const QString& name) const
{
    const int fd = ::openat(m_fd, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

void TempFolder::removeFile(const QString& name) const
{
    ::unlinkat(m_fd, encoded(name).constData(), 0);
}

void TempFolder::checkInPlace() const
{
    if (entryIs(m_parent, m_name, dev_t(m_dev), ino_t(m_ino), S_IFDIR)) return;
    struct stat held { };
    QString fate;
    struct stat st { };
    if (::fstat(m_fd, &held) == 0 && held.st_nlink == 0)
        fate = QStringLiteral("被删除了");
    else if (::fstatat(m_parent, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fate = QStringLiteral("被移走了");
    else
        fate = QStringLiteral("被移走，换成了") + nodeKind(st);
    throw FileError(
        ESTALE, QStringLiteral("临时文件夹\"%1\"%2，用到它的工作停止了，没有写入别处。").arg(shownPath(m_path), fate));
}

namespace {

// Whether the mark in the folder held as `fd` is the one TempFolder wrote
// there: a regular file of this user's named `name`, saying that name.
bool markReads(int fd, const QByteArray& name)
{
    const int mark = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mark < 0) return false;
    struct stat st { };
    const QByteArray want = name + '\n';
    QByteArray read(want.size() + 1, Qt::Uninitialized);
    const bool ok = ::fstat(mark, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size == want.size() && ::pread(mark, read.data(), size_t(read.size()), 0) == want.size() &&
        read.left(want.size()) == want;
    ::close(mark);
    return ok;
}

// Removes the entry `name` of the folder held as `parent` when it is a
// folder TempFolder made and left as it was: this user's, mode 0700, with
// its mark, and otherwise only regular files of this user's whose names
// `own` passes. Anything else is left whole; nothing is followed.
void removeOwnTempFolder(int parent, const QByteArray& name, const std::function<bool(const QString&)>& own)
{
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st { };
    bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) == 0700 && entryIs(parent, name, st.st_dev, st.st_ino, S_IFDIR);
    bool marked = false;
    QList<QByteArray> files;
    if (ours) {
        for (const QByteArray& entry : entriesOf(fd)) {
            struct stat f { };
            if (::fstatat(fd, entry.constData(), &f, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(f.st_mode) ||
                f.st_uid != ::geteuid()) {
                ours = false;
                break;
            }
            if (entry == name) {
                marked = markReads(fd, name);
            } else if (own(FileNameFromBytes(entry))) {
                files << entry;
            } else {
                ours = false;
                break;
            }
        }
    }
    if (ours && marked) {
        for (const QByteArray& file : files)
            ::unlinkat(fd, file.constData(), 0);
        // The mark last: a folder left half emptied is still known as ours.
        ::unlinkat(fd, name.constData(), 0);
        if (entryIs(parent, name, st.st_dev, st.st_ino, S_IFDIR)) ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
    }
    ::close(fd);
}

} // namespace

void RemoveEndedTempFolders(const std::function<bool(const QString& name)>& ended,
                            const std::function<bool(const QString& file)>& own)
{
    const Walked w = walk(SystemTempPath(), true, false);
    if (w.dir < 0) return;
    // Only where a TempFolder may be made: a temporary folder another user
    // may steer is left alone.
    struct stat in { };
    if (::fstat(w.dir, &in) == 0 && steerableText(in, w.dirPath).isEmpty()) {
        for (const QByteArray& entry : entriesOf(w.dir))
            if (ended(FileNameFromBytes(entry))) removeOwnTempFolder(w.dir, entry, own);
    }
    ::close(w.dir);
}

void RemoveOwnFilesOnSignal()
{
    struct sigaction action { };
    action.sa_handler = removeOwnFiles;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGHUP);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

QString SystemTempPath()
{
    const QByteArray env = qgetenv("TMPDIR");
    return env.isEmpty() ? QStringLiteral("/tmp") : FileNameFromBytes(env);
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

void SetRenameFault(std::function<int(const QString& from, const QString& to)> fault)
{
    renameFault() = std::move(fault);
}

void SetCommitHook(std::function<void(const QString& part)> hook)
{
    commitHook() = std::move(hook);
}
} // namespace testing

} // namespace plat
