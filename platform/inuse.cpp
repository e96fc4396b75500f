#include "inuse.h"

#include "booksguard.h"
#include "db.h"
#include "longwork.h"
#include "dates.h"
#include "env.h"
#include "filewriter.h"
#include "fskind.h"
#include "visibleline.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr qsizetype kMaxEntry = 4096;
const char* const kStampFormat = "yyyy-MM-dd HH:mm:ss.zzz";
std::atomic<int> g_intervalMs{3000};

// A file descriptor closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) { }
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    bool ok() const { return fd >= 0; }
};

QString sysError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString userName()
{
    char buf[4096];
    struct passwd pw { };
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

// What a file of this mode is, as a user names it.
QString kindName(mode_t mode)
{
    if (S_ISLNK(mode)) return QStringLiteral("一个链接");
    if (S_ISFIFO(mode)) return QStringLiteral("一个命名管道（FIFO）");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("一个设备");
    if (S_ISDIR(mode)) return QStringLiteral("一个文件夹");
    if (S_ISSOCK(mode)) return QStringLiteral("一个套接字");
    if (S_ISREG(mode)) return QStringLiteral("一个普通文件");
    return QStringLiteral("一个未知种类的文件");
}

// A value written on one line: control characters become '?'.
QString oneLine(const QString& v)
{
    QString r = v;
    for (QChar& c : r)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char('?');
    return r;
}

QString stampText(const QDateTime& t)
{
    return t.toString(QLatin1String(kStampFormat));
}

bool readWhole(int fd, QByteArray* out, qsizetype limit)
{
    out->clear();
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out->append(buf, n);
        if (out->size() > limit) return true;
    }
}

enum class Kind { Entry, Unreadable, Foreign, Gone };

struct Entry {
    QByteArray name;
    Kind kind = Kind::Gone;
    BooksHolder holder;
    QByteArray bytes;
    QString why; // Unreadable: the fault; Foreign: what it is
};

// Reads one entry of the marker folder: never follows a link, never blocks
// on a FIFO or a device, reads at most a few KB.
Entry readEntry(int mfd, const QByteArray& name)
{
    Entry e;
    e.name = name;
    struct stat st { };
    if (::fstatat(mfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return e;
        e.kind = Kind::Foreign;
        e.why = QStringLiteral("不能读取（%1）").arg(sysError(errno));
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        e.kind = Kind::Foreign;
        e.why = kindName(st.st_mode);
        return e;
    }
    const Fd fd(::openat(mfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok()) {
        const int err = errno;
        if (err == ENOENT) return e;
        e.kind = Kind::Foreign;
        e.why = err == ELOOP ? kindName(S_IFLNK) : QStringLiteral("不能读取（%1）").arg(sysError(err));
        return e;
    }
    // Checked again on what was opened: it may have been swapped meanwhile.
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        e.kind = Kind::Foreign;
        e.why = kindName(st.st_mode);
        return e;
    }
    if (!readWhole(fd.fd, &e.bytes, kMaxEntry)) {
        e.kind = Kind::Foreign;
        e.why = QStringLiteral("不能读取（%1）").arg(sysError(errno));
        return e;
    }
    e.kind = BooksMarker::parseEntry(e.bytes, &e.holder, &e.why) ? Kind::Entry : Kind::Unreadable;
    return e;
}

// Reads an entry, waiting a moment while it reads as one being written
// (empty, or cut short: up to a second) or caught in a renewal.
Entry readEntrySettled(int mfd, const QByteArray& name)
{
    Entry e = readEntry(mfd, name);
    for (int i = 0; i < 10 && e.kind == Kind::Unreadable && e.bytes.size() <= kMaxEntry &&
         (i < 2 || e.bytes.isEmpty() || !e.bytes.endsWith('\n'));
         ++i) {
        QThread::msleep(ulong(std::min(100, BooksMarker::renewIntervalMs())));
        e = readEntry(mfd, name);
    }
    return e;
}

QList<QByteArray> entryNames(int mfd)
{
    QList<QByteArray> names;
    const int dup = ::fcntl(mfd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return names;
    DIR* d = ::fdopendir(dup);
    if (!d) {
        ::close(dup);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* de = ::readdir(d)) {
        const QByteArray n(de->d_name);
        if (n != "." && n != "..") names.append(n);
    }
    ::closedir(d);
    return names;
}

bool writeAll(int fd, const QByteArray& text)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.constData() + done, size_t(text.size() - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return ::ftruncate(fd, off_t(text.size())) == 0 && ::fsync(fd) == 0;
}

// Makes an entry that must not exist yet; false with the system's error.
bool createEntry(int mfd, const QByteArray& name, const QByteArray& text, int* err, mode_t mode = 0644,
                 dev_t* dev = nullptr, ino_t* ino = nullptr)
{
    const Fd fd(::openat(mfd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    struct stat st { };
    // Made here by this program (O_EXCL): its own file takes the mode.
    if (fd.ok() && mode != 0644) ::fchmod(fd.fd, mode);
    if (!fd.ok() || !writeAll(fd.fd, text) || ::fstat(fd.fd, &st) != 0) {
        *err = errno;
        if (fd.ok()) ::unlinkat(mfd, name.constData(), 0);
        return false;
    }
    if (dev) *dev = st.st_dev;
    if (ino) *ino = st.st_ino;
    return true;
}

QString markerShown(const QString& folder, const QString& name)
{
    return VisibleLine(folder + QLatin1Char('/') + name);
}

// The text for a marker, or an entry in it, that is not what this program writes.
QString foreignText(const QString& path, const QString& what)
{
    return QStringLiteral("账本的使用标记%1是%2，不是本软件写的标记，不能打开账本。请确认后把它删除。").arg(path, what);
}

} // namespace

BooksMarker::~BooksMarker()
{
    release();
}

QString BooksMarker::markerPath(const QString& booksFile)
{
    return booksFile + QStringLiteral(".inuse");
}

int BooksMarker::renewIntervalMs()
{
    return g_intervalMs;
}

void BooksMarker::setRenewIntervalMs(int ms)
{
    g_intervalMs = ms > 0 ? ms : 3000;
}

BooksHolder BooksMarker::self(bool alone)
{
    BooksHolder h;
    h.computer = env::computerName();
    h.machine = env::machineId();
    h.boot = env::bootId();
    h.user = userName();
    h.pid = ::getpid();
    h.start = processStart(h.pid);
    h.since = env::now();
    h.renewed = h.since;
    h.alone = alone;
    return h;
}

qint64 BooksMarker::processStart(qint64 pid)
{
    if (pid <= 0) return 0;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.read(4096);
    // The command name in parentheses may hold anything: fields follow the last ')'.
    const qsizetype close = s.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // state is field 3; starttime is field 22.
    if (fields.size() < 20) return 0;
    // Killed and not yet reaped by its parent: gone all the same.
    if (fields.at(0) == "Z" || fields.at(0) == "X" || fields.at(0) == "x") return 0;
    bool ok = false;
    const qint64 start = fields.at(19).toLongLong(&ok);
    return ok ? start : 0;
}

QByteArray BooksMarker::entryText(const BooksHolder& h)
{
    QString t;
    t += QStringLiteral("computer=") + oneLine(h.computer) + QLatin1Char('\n');
    t += QStringLiteral("machine=") + oneLine(h.machine) + QLatin1Char('\n');
    t += QStringLiteral("boot=") + oneLine(h.boot) + QLatin1Char('\n');
    t += QStringLiteral("user=") + oneLine(h.user) + QLatin1Char('\n');
    t += QStringLiteral("pid=") + QString::number(h.pid) + QLatin1Char('\n');
    t += QStringLiteral("start=") + QString::number(h.start) + QLatin1Char('\n');
    t += QStringLiteral("since=") + stampText(h.since) + QLatin1Char('\n');
    t += QStringLiteral("renewed=") + stampText(h.renewed) + QLatin1Char('\n');
    // Of one width, so a renewal writes the entry over itself at one length.
    t += QStringLiteral("renewals=") + QStringLiteral("%1").arg(h.renewals, 12, 10, QLatin1Char('0')) +
        QLatin1Char('\n');
    t += QStringLiteral("mode=") + (h.alone ? QStringLiteral("alone") : QStringLiteral("shared")) + QLatin1Char('\n');
    return t.toUtf8();
}

bool BooksMarker::parseEntry(const QByteArray& content, BooksHolder* holder, QString* why)
{
    const auto fault = [&](const QString& w) {
        if (why) *why = w;
        return false;
    };
    if (content.isEmpty()) return fault(QStringLiteral("是空的"));
    if (content.size() > kMaxEntry) return fault(QStringLiteral("超过%1字节").arg(kMaxEntry));
    if (!content.endsWith('\n')) return fault(QStringLiteral("不完整"));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(content);
    if (utf8.hasError()) return fault(QStringLiteral("不是UTF-8文字"));
    static const QStringList keys = {QStringLiteral("computer"), QStringLiteral("machine"), QStringLiteral("boot"),
                                     QStringLiteral("user"),     QStringLiteral("pid"),     QStringLiteral("start"),
                                     QStringLiteral("since"),    QStringLiteral("renewed"), QStringLiteral("renewals"),
                                     QStringLiteral("mode")};
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast(); // after the last newline
    if (lines.size() != keys.size()) return fault(QStringLiteral("不是本软件写的格式"));
    BooksHolder h;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (!line.startsWith(keys.at(i) + QLatin1Char('='))) return fault(QStringLiteral("不是本软件写的格式"));
        const QString v = line.mid(keys.at(i).size() + 1);
        for (const QChar c : v)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) return fault(QStringLiteral("含有控制字符"));
        bool ok = true;
        switch (i) {
        case 0:
            h.computer = v;
            ok = !v.isEmpty() && v.size() <= 255;
            break;
        case 1:
            h.machine = v;
            break;
        case 2:
            h.boot = v;
            break;
        case 3:
            h.user = v;
            break;
        case 4:
            h.pid = v.toLongLong(&ok);
            ok = ok && h.pid > 0 && v == QString::number(h.pid);
            break;
        case 5:
            h.start = v.toLongLong(&ok);
            ok = ok && h.start >= 0 && v == QString::number(h.start);
            break;
        case 6:
        case 7: {
            const QDateTime t = QDateTime::fromString(v, QLatin1String(kStampFormat));
            ok = t.isValid();
            (i == 6 ? h.since : h.renewed) = t;
            break;
        }
        case 8:
            h.renewals = v.toLongLong(&ok);
            ok = ok && h.renewals >= 0 && v.size() == 12 && v.front() != QLatin1Char('+');
            break;
        case 9:
            ok = v == QLatin1String("alone") || v == QLatin1String("shared");
            h.alone = v == QLatin1String("alone");
            break;
        }
        if (!ok) return fault(QStringLiteral("%1的值不对").arg(keys.at(i)));
    }
    *holder = h;
    return true;
}

QList<BooksHolder> BooksMarker::readEntries(const QString& markerFolder)
{
    QList<BooksHolder> r;
    const Fd mfd(::open(FileNameBytes(markerFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!mfd.ok()) return r;
    for (const QByteArray& n : entryNames(mfd.fd)) {
        const Entry e = readEntry(mfd.fd, n);
        if (e.kind == Kind::Entry) r.append(e.holder);
    }
    return r;
}

bool BooksMarker::writeEntry(const QString& markerFolder, const QString& name, const BooksHolder& holder,
                             QString* error)
{
    const QByteArray folder = FileNameBytes(markerFolder);
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST) {
        if (error) *error = sysError(errno);
        return false;
    }
    const Fd mfd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int err = 0;
    if (!mfd.ok() || !createEntry(mfd.fd, FileNameBytes(name), entryText(holder), &err)) {
        if (error) *error = sysError(mfd.ok() ? err : errno);
        return false;
    }
    return true;
}

QString BooksMarker::refusalText(const BooksHolder& holder)
{
    const QString since =
        holder.since.isValid() ? holder.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("?");
    return QStringLiteral("账本正在被电脑【%1】使用（自%2起）。网络文件夹上的账本同一时间只能由一台电脑打开。")
        .arg(VisibleLine(holder.computer), since);
}

QString BooksMarker::questionText(const BooksHolder& holder)
{
    const QString since =
        holder.since.isValid() ? holder.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("?");
    const QString renewed =
        holder.renewed.isValid() ? holder.renewed.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("?");
    return QStringLiteral("账本标记为正在被电脑【%1】使用（自%2起），但这个标记自%3起没有更新。请确认电脑【%"
                          "1】已经没有运行本软件，"
                          "要删除这个标记并打开账本吗？")
        .arg(VisibleLine(holder.computer), since, renewed);
}

namespace {

const QByteArray kHolder = QByteArrayLiteral("holder");

// Nanoseconds of a clock that goes on while the process is stopped or the
// computer sleeps.
qint64 bootNs()
{
    struct timespec ts { };
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 leaseNs()
{
    return qint64(double(BooksMarker::renewIntervalMs()) * BooksMarker::kLeaseIntervals * 1e6);
}
const QByteArray kLocal = QByteArrayLiteral("local");

std::function<void()>& afterMakeHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(const char*)>& pointHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

// What "local" holds from its making: one of some other file is never ours.
const QByteArray kLocalMark = QByteArrayLiteral("books marker: local\n");

bool markedLocal(int fd)
{
    char buf[64] = {};
    static_assert(sizeof buf > sizeof "books marker: local\n");
    struct stat st { };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        ::pread(fd, buf, sizeof buf, 0) == ssize_t(kLocalMark.size()) &&
        QByteArray(buf, kLocalMark.size()) == kLocalMark;
}

// The names a marker folder may hold: its own entries and what a network
// client leaves of a file removed while open.
bool markerName(const QByteArray& n)
{
    return n == "holder" || n == "local" || n.startsWith("stale-") || n.startsWith("given-") ||
        n.startsWith(".fuse_hidden") || n.startsWith(".nfs");
}

// The process's umask, read without changing it; -1 when unknown.
int currentUmask()
{
    const Fd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return -1;
    QByteArray s;
    if (!readWhole(fd.fd, &s, 16384)) return -1;
    const qsizetype at = s.indexOf("\nUmask:");
    if (at < 0) return -1;
    bool ok = false;
    const int mask = s.mid(at + 7, s.indexOf('\n', at + 1) - at - 7).trimmed().toInt(&ok, 8);
    return ok ? mask : -1;
}

// Makes a folder with its mode as given, whatever the umask: in a child
// process of its own umask when the umask would take bits off, so nothing
// is ever changed by opening the name again. 0 or the system's error;
// *made gets the mode it was made with.
int makeFolder(int dfd, const QByteArray& name, mode_t mode, mode_t* made = nullptr)
{
    const int mask = currentUmask();
    if (made) *made = mode & ~mode_t(mask < 0 ? 0 : mask);
    if (mask >= 0 && (mode & mode_t(mask)) == 0) return ::mkdirat(dfd, name.constData(), mode) == 0 ? 0 : errno;
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(0);
        ::_exit(::mkdirat(dfd, name.constData(), mode) == 0 ? 0 : (errno & 0xff));
    }
    if (child < 0) return ::mkdirat(dfd, name.constData(), mode) == 0 ? 0 : errno; // under the umask
    if (made) *made = mode;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return errno;
    return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
}

// Whether a folder's new entries take their modes from its default ACL.
bool defaultAcl(int dfd)
{
    return ::fgetxattr(dfd, "system.posix_acl_default", nullptr, 0) > 0;
}

// The marker folder is gone from the server while this computer's cache
// still shows it (so making it says it is there): made under a new name and
// renamed into place (never over a folder with anything in it).
void remakeFolder(int dfd, const QByteArray& name)
{
    struct stat books { };
    if (::fstat(dfd, &books) != 0) return;
    const QByteArray fresh =
        name + QByteArray(".new-") + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (makeFolder(dfd, fresh, books.st_mode & 01777) == 0 &&
        ::renameat(dfd, fresh.constData(), dfd, name.constData()) != 0)
        ::unlinkat(dfd, fresh.constData(), AT_REMOVEDIR);
}

bool passing(int err)
{
    return err == ENOENT || err == ESTALE || err == EIO || err == EFAULT || err == EAGAIN || err == EINTR ||
        err == EPERM || err == EEXIST;
}

// A flock taken within a time, never waiting on a lock another holds for long.
bool lockWithin(int fd, int op, int ms)
{
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, op | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= ms) return false;
        QThread::msleep(10);
    }
}

// Whether the folder held as fd is still the one at `name` of dfd.
bool stillAt(int dfd, const QByteArray& name, int fd)
{
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::fstatat(dfd, name.constData(), &b, AT_SYMLINK_NOFOLLOW) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens "local" in the marker folder, making it with its mark; -1 when it
// is not a plain file.
int openLocal(int mfd)
{
    int fd = ::openat(mfd, kLocal.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::pwrite(fd, kLocalMark.constData(), size_t(kLocalMark.size()), 0) != ssize_t(kLocalMark.size())) {
            ::close(fd);
            ::unlinkat(mfd, kLocal.constData(), 0);
            return -1;
        }
    } else {
        fd = ::openat(mfd, kLocal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    struct stat st { };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a program of this computer is joined in (holds its flock on "local").
bool membersIn(int mfd)
{
    const Fd fd(openLocal(mfd));
    if (!fd.ok()) return true; // cannot tell: taken as in
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) return true;
    ::flock(fd.fd, LOCK_UN);
    return false;
}

// Signals that end the program: the books are given back first.
std::atomic<bool> g_stopping{false};
int g_signalPipe[2] = {-1, -1};
struct sigaction g_before[3];
const int kEndSignals[3] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_liveCount{0};
std::atomic<bool> g_threadFault{false};

// What was set for the signal before: run, else the signal's own ending.
void endAsBefore(int sig)
{
    for (int i = 0; i < 3; ++i) {
        if (kEndSignals[i] != sig) continue;
        const struct sigaction& before = g_before[i];
        ::sigaction(sig, &before, nullptr);
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(sig);
            return;
        }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

extern "C" void booksOnSignal(int sig)
{
    const int saved = errno;
    const char c = char(sig);
    if (g_liveCount > 0) {
        g_stopping = true;
        if (::write(g_signalPipe[1], &c, 1) == 1) {
            errno = saved;
            return;
        }
    }
    // No books held: ended as before.
    endAsBefore(sig);
    errno = saved;
}

std::mutex g_liveMutex;
QList<BooksMarker*> g_live;

void watchSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        struct sigaction action { };
        action.sa_handler = booksOnSignal;
        sigemptyset(&action.sa_mask);
        for (int s : kEndSignals)
            sigaddset(&action.sa_mask, s);
        for (int i = 0; i < 3; ++i) {
            ::sigaction(kEndSignals[i], nullptr, &g_before[i]);
            // An ignored signal (nohup) stays ignored.
            if (g_before[i].sa_handler != SIG_IGN || (g_before[i].sa_flags & SA_SIGINFO))
                ::sigaction(kEndSignals[i], &action, nullptr);
        }
    });
}

} // namespace

void BooksMarker::setAfterMakeHook(std::function<void()> hook)
{
    afterMakeHook() = std::move(hook);
}

void BooksMarker::setThreadFaultForTests(bool fail)
{
    g_threadFault = fail;
}

void BooksMarker::setPointHook(std::function<void(const char*)> hook)
{
    pointHook() = std::move(hook);
}

// In the thread that read the signal: every open transaction of the books
// is rolled back, the books given back, and the program ends as the signal
// ends it (what was set for it before is run).
void endOnSignal(int sig)
{
    RollBackAllForExit();
    {
        std::lock_guard lock(g_liveMutex);
        for (BooksMarker* m : g_live) {
            std::lock_guard held(m->mutex_);
            m->giveBack();
        }
    }
    endAsBefore(sig);
    ::_exit(128 + sig);
}

QString BooksMarker::programRefusalText(const BooksHolder& holder)
{
    const QString since =
        holder.since.isValid() ? holder.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("?");
    return QStringLiteral("账本正在被本电脑【%1】上的另一个程序（进程号%2，用户%3）使用（自%4起）。"
                          "网络文件夹上的账本同一时间只能由一个程序打开。")
        .arg(VisibleLine(holder.computer), QString::number(holder.pid), VisibleLine(holder.user), since);
}

bool BooksMarker::ours(const BooksHolder& h) const
{
    if (h.machine != me_.machine || h.boot != me_.boot || h.alone != me_.alone) return false;
    return !me_.alone || (h.pid == me_.pid && h.start == me_.start);
}

BooksMarker::Result BooksMarker::take(const QString& booksFile, const std::function<bool(const QString&)>& askRemove,
                                      QString* refusal)
{
    if (held_ && booksFile == books_) return me_.alone ? Result::Held : Result::Shared;
    release();
    books_ = booksFile;
    const qsizetype slash = booksFile.lastIndexOf(QLatin1Char('/'));
    folder_ = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : booksFile.left(slash);
    name_ = booksFile.mid(slash + 1) + QStringLiteral(".inuse");
    cleanEnd_ = true;
    tidyAtEnd_ = false;
    lost_ = false;
    lostText_.clear();
    renewalFault_.clear();
    failingSince_ = 0;
    failureTold_ = false;
    folderOurs_ = false;
    localDev_ = 0;
    localIno_ = 0;
    clockOffsetMs_ = QDateTime::currentDateTime().msecsTo(env::now());
    const bool network = fs::isNetworkFolder(folder_);
    // What may pass (a network client's cache of a name just made or
    // removed, a read that failed once) is tried again for as long as a
    // client may cache (sshfs: 20 s); a live holder is refused at once.
    const auto began = std::chrono::steady_clock::now();
    const auto until = began + std::chrono::seconds(network ? 22 : 3);
    bool waiting = false;
    QString why;
    Step s = Step::Refused;
    qint64 attemptBegan = 0;
    for (int round = 0; round < 1000; ++round) {
        attemptBegan = bootNs();
        madeHolder_ = false;
        s = attempt(network, askRemove, &why);
        if (s != Step::Again) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        if (!waiting && now - began >= std::chrono::milliseconds(500)) {
            waiting = true;
            if (onWaiting_) onWaiting_(true);
        }
        QThread::msleep(round < 5 ? 10 : 100);
    }
    if (s == Step::Taken) {
        leaseUntil_ = attemptBegan + leaseNs();
        // A journal beside the books: their last writer did not end cleanly,
        // and may only have been stopped. Once a lease has run out it writes
        // nothing more, and the journal is ours to roll back.
        struct statx sx { };
        const QByteArray journal = FileNameBytes(books_ + QStringLiteral("-journal"));
        const QByteArray moving = FileNameBytes(books_ + QString::fromLatin1(kTakingOver));
        if ((::statx(AT_FDCWD, journal.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) ==
                 0 &&
             sx.stx_size > 0) ||
            ::faccessat(AT_FDCWD, moving.constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            cleanEnd_ = false;
            if (madeHolder_) {
                if (!waiting && onWaiting_) onWaiting_(true);
                waiting = true;
                const qint64 until = bootNs() + leaseNs() + qint64(renewIntervalMs()) * 1000000 / 3;
                for (qint64 now = bootNs(); now < until; now = bootNs())
                    QThread::usleep(ulong(std::min<qint64>(until - now, 100000000) / 1000));
            }
        }
    }
    if (waiting && onWaiting_) onWaiting_(false);
    if (s == Step::Taken) {
        held_ = true;
        QString threadWhy;
        if (!startRenewal(&threadWhy)) {
            giveBack();
            if (refusal)
                *refusal = QStringLiteral("不能启动更新账本使用标记的线程（%1），不能打开账本。").arg(threadWhy);
            books_.clear();
            return Result::Refused;
        }
        {
            std::lock_guard lock(g_liveMutex);
            g_live.append(this);
            ++g_liveCount;
        }
        // The first in finishes a takeover left half-way, and takes over
        // books left with a journal on a network folder by a copy.
        QString takeoverWhy;
        if (madeHolder_ && !takeOverBooksFile(network, &takeoverWhy)) {
            {
                std::lock_guard lock(g_liveMutex);
                if (g_live.removeAll(this) > 0) --g_liveCount;
            }
            stopRenewal();
            {
                std::lock_guard lock(mutex_);
                giveBack();
            }
            if (refusal) *refusal = takeoverWhy;
            books_.clear();
            return Result::Refused;
        }
        tidyAtEnd_ = true;
        // Every connection to the books asks before it commits, and every
        // write of their files while the lease runs.
        guardId_ = SetBooksGuard(
            books_, [this](QString* why) { return stillHeld(why); }, [this](QString* why) { return mayWrite(why); },
            [this] { return lapses(); }, outlastedText());
        return me_.alone ? Result::Held : Result::Shared;
    }
    if (refusal) *refusal = why;
    books_.clear();
    return Result::Refused;
}

BooksMarker::Step BooksMarker::takeOver(int mfd, const QByteArray& judged, QString* refusal)
{
    const QString shownPath = markerShown(folder_, name_) + QStringLiteral("/holder");
    const QByteArray aside =
        QByteArray("stale-") + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    // Moved aside by name: of two programs taking it over, one moves it.
    if (::renameat(mfd, kHolder.constData(), mfd, aside.constData()) != 0) {
        const int err = errno;
        if (err == ENOENT) return Step::Again; // taken over or given back meanwhile
        *refusal = QStringLiteral("不能删除账本的使用标记%1：%2").arg(shownPath, sysError(err));
        return Step::Refused;
    }
    const Entry now = readEntry(mfd, aside);
    if (now.kind != Kind::Gone && now.bytes == judged) {
        ::unlinkat(mfd, aside.constData(), 0);
        cleanEnd_ = false;
        return Step::Again; // made afresh by the next round
    }
    // Renewed since it was judged: its holder lives, and gets it back.
    if (::linkat(mfd, aside.constData(), mfd, kHolder.constData(), 0) != 0 && errno != EEXIST) {
        int err = 0;
        if (now.kind == Kind::Entry) createEntry(mfd, kHolder, now.bytes, &err);
    }
    ::unlinkat(mfd, aside.constData(), 0);
    *refusal = now.kind == Kind::Entry ? refusalText(now.holder)
                                       : QStringLiteral("账本的使用标记%1在判断时变了，不能打开账本。").arg(shownPath);
    return Step::Refused;
}

BooksMarker::Step BooksMarker::attempt(bool network, const std::function<bool(const QString&)>& askRemove,
                                       QString* refusal)
{
    const QString shownPath = markerShown(folder_, name_);
    const QString cannotMake = network ? QStringLiteral("不能在网络文件夹上建立账本的使用标记%1：%2")
                                       : QStringLiteral("不能建立账本的使用标记%1：%2");
    const Fd dfd(::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dfd.ok()) {
        const int err = errno;
        *refusal = cannotMake.arg(shownPath, sysError(err));
        return err == ESTALE || err == EIO ? Step::Again : Step::Refused;
    }
    const QByteArray name = FileNameBytes(name_);
    struct stat books { };
    if (::fstat(dfd.fd, &books) != 0) {
        *refusal = cannotMake.arg(shownPath, sysError(errno));
        return Step::Refused;
    }
    // The marker is as open to other users as the books' folder is, so the
    // programs of every user who may use the books can take it; its mode is
    // set as it is made.
    mode_t madeMode = 0;
    const int makeErr = makeFolder(dfd.fd, name, books.st_mode & 01777, &madeMode);
    if (makeErr != 0 && makeErr != EEXIST) {
        *refusal = cannotMake.arg(shownPath, sysError(makeErr));
        return passing(makeErr) ? Step::Again : Step::Refused;
    }
    if (makeErr == 0 && afterMakeHook()) afterMakeHook()();
    const Fd mfd(::openat(dfd.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!mfd.ok()) {
        const int err = errno;
        struct stat st { };
        if (::fstatat(dfd.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            *refusal = foreignText(shownPath, kindName(st.st_mode));
            return Step::Refused;
        }
        *refusal = cannotMake.arg(shownPath, sysError(err));
        // Made a moment ago and not yet shown, or removed meanwhile.
        return passing(err) ? Step::Again : Step::Refused;
    }
    // (A network folder's server shows its own owner and applies its own
    // umask: there nothing of ours is ever changed, and the check is the
    // folder's kind.)
    if (makeErr == 0 && !network) {
        // Only the folder this program made is used (its owner, disk and
        // mode as made; another program coming in may already have made
        // its entries): one put at its name between the making and the
        // opening is left as it is.
        struct stat st { };
        if (::fstat(mfd.fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_dev != books.st_dev || ((st.st_mode & 01777) != (madeMode & 01777) && !defaultAcl(dfd.fd))) {
            *refusal = QStringLiteral("账本的使用标记%1在建立时被换成了别的文件夹，不能打开账本。").arg(shownPath);
            return Step::Refused;
        }
    }

    // A folder found at the name is used only when it holds nothing but the
    // marker's own entries; it is ours to remove when a program of the books
    // made it (its entries say so).
    if (makeErr == 0) {
        folderOurs_ = true;
    } else {
        for (const QByteArray& n : entryNames(mfd.fd))
            if (!markerName(n)) {
                *refusal = QStringLiteral("账本的使用标记%1里有不是本软件放的文件【%2】，不能打开账本。请确认后把它移走。")
                               .arg(shownPath, VisibleLine(QString::fromLocal8Bit(n)));
                return Step::Refused;
            }
        // (A "local" without its mark is someone's own file.)
        const Fd local(::openat(mfd.fd, kLocal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        folderOurs_ = local.ok() ? markedLocal(local.fd) : errno == ENOENT;
    }
    {
        struct stat st { };
        if (::fstat(mfd.fd, &st) == 0) {
            folderDev_ = st.st_dev;
            folderIno_ = st.st_ino;
        }
    }

    const BooksHolder me = self(network);
    me_ = me;
    const QDateTime now = env::now();
    const qint64 staleMs = qint64(renewIntervalMs()) * kStaleIntervals;
    const auto isHere = [&](const BooksHolder& h) {
        return !h.machine.isEmpty() && h.machine == me.machine && !h.boot.isEmpty() && h.boot == me.boot;
    };
    // Programs of this computer on its own disk join or leave one at a time.
    struct Gate {
        int fd = -1;
        ~Gate()
        {
            if (fd >= 0) ::flock(fd, LOCK_UN);
        }
    } gate;
    if (!network) {
        if (!lockWithin(mfd.fd, LOCK_EX, 2000)) {
            *refusal = cannotMake.arg(shownPath, sysError(errno == EWOULDBLOCK ? EBUSY : errno));
            return Step::Again;
        }
        gate.fd = mfd.fd;
        if (!stillAt(dfd.fd, name, mfd.fd)) {
            *refusal = cannotMake.arg(shownPath, sysError(ENOENT));
            return Step::Again; // given back meanwhile
        }
    }
    const QString holderPath = shownPath + QStringLiteral("/holder");
    const auto join = [&]() -> bool {
        if (network) return true;
        membersFd_ = openLocal(mfd.fd);
        struct stat st { };
        if (membersFd_ >= 0 && ::fstat(membersFd_, &st) == 0) {
            localDev_ = st.st_dev;
            localIno_ = st.st_ino;
        }
        if (membersFd_ < 0 || ::flock(membersFd_, LOCK_SH | LOCK_NB) != 0) {
            *refusal = cannotMake.arg(shownPath + QStringLiteral("/local"), sysError(errno));
            if (membersFd_ >= 0) ::close(membersFd_);
            membersFd_ = -1;
            return false;
        }
        return true;
    };

    const Entry e = readEntrySettled(mfd.fd, kHolder);
    switch (e.kind) {
    case Kind::Gone: {
        // Nobody holds the books: whoever makes "holder" holds them.
        int err = 0;
        // Programs of this computer renew it by turns, whoever their user.
        if (!createEntry(mfd.fd, kHolder, entryText(me), &err, network ? 0644 : 0644 | (books.st_mode & 0022))) {
            *refusal = cannotMake.arg(holderPath, sysError(err));
            if (network && err == ENOENT) remakeFolder(dfd.fd, name);
            if (network && (err == EEXIST || err == EPERM)) {
                // Made by another, or shown by the cache after it went: asked afresh.
                struct statx sx { };
                ::statx(mfd.fd, kHolder.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS,
                        &sx);
            }
            return passing(err) ? Step::Again : Step::Refused;
        }
        // On this computer's disk the folder may have been given back and
        // replaced meanwhile: the entry counts only in the folder at the name.
        if (!network && !stillAt(dfd.fd, name, mfd.fd)) {
            ::unlinkat(mfd.fd, kHolder.constData(), 0);
            return Step::Again;
        }
        if (!join()) {
            ::unlinkat(mfd.fd, kHolder.constData(), 0);
            return Step::Refused;
        }
        madeHolder_ = true;
        return Step::Taken;
    }
    case Kind::Foreign:
        // A read that failed is tried again; what is no plain file is refused.
        if (e.why.startsWith(QStringLiteral("不能读取"))) {
            *refusal = QStringLiteral("不能读取账本的使用标记%1：%2").arg(holderPath, e.why);
            return Step::Again;
        }
        *refusal = foreignText(holderPath, e.why);
        return Step::Refused;
    case Kind::Unreadable: {
        const QString fault = QStringLiteral("账本的使用标记%1的内容不能识别（%2）").arg(holderPath, e.why);
        if (!askRemove ||
            !askRemove(fault + QStringLiteral("。请确认没有别的电脑正在使用账本，要删除这个标记并打开账本吗？"))) {
            *refusal = fault + QStringLiteral("，不能打开账本。");
            return Step::Refused;
        }
        return takeOver(mfd.fd, e.bytes, refusal);
    }
    case Kind::Entry:
        break;
    }
    const BooksHolder& h = e.holder;
    if (isHere(h)) {
        const bool processLive = h.start != 0 && processStart(h.pid) == h.start;
        if (!h.alone && !me.alone) {
            // Programs of this computer on its own disk: joined while one is in.
            if (membersIn(mfd.fd)) return join() ? Step::Taken : Step::Refused;
            return takeOver(mfd.fd, e.bytes, refusal);
        }
        const bool live = h.alone ? processLive : (processLive || h.renewed.msecsTo(now) < staleMs);
        if (!live) return takeOver(mfd.fd, e.bytes, refusal); // a program of this computer that is gone
        *refusal = h.alone ? programRefusalText(h) : refusalText(h);
        return Step::Refused;
    }
    bool fresh = h.renewed.msecsTo(now) < staleMs;
    if (!fresh && askRemove) {
        // A clock behind ours is no sign of death: an entry still renewed
        // while we watch is live.
        QThread::msleep(ulong(renewIntervalMs()) * 2 + 50);
        const Entry again = readEntry(mfd.fd, kHolder);
        if (again.kind == Kind::Gone) return Step::Again;
        if (again.kind != Kind::Entry || again.bytes != e.bytes) fresh = true;
    }
    if (fresh || !askRemove || !askRemove(questionText(h))) {
        *refusal = refusalText(h);
        return Step::Refused;
    }
    return takeOver(mfd.fd, e.bytes, refusal);
}

bool BooksMarker::startRenewal(QString* why)
{
    watchSignals();
    stop_ = false;
    if (::pipe2(wakeFd_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *why = sysError(errno);
        return false;
    }
    try {
        if (g_threadFault) throw std::system_error(EAGAIN, std::generic_category(), "Resource temporarily unavailable");
        renewal_ = std::thread([this] {
            for (;;) {
                struct pollfd fds[2] = {{wakeFd_[0], POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
                // A renewal that failed is tried again soon.
                int wait = renewIntervalMs();
                {
                    std::lock_guard lock(mutex_);
                    if (failingSince_ != 0) wait = std::min(wait, 100);
                }
                const int n = ::poll(fds, g_signalPipe[0] >= 0 ? 2 : 1, wait);
                if (n > 0 && (fds[1].revents & POLLIN)) {
                    char c = 0;
                    if (::read(g_signalPipe[0], &c, 1) == 1) endOnSignal(int(c));
                }
                std::lock_guard lock(mutex_);
                if (stop_) return;
                if (!lost_ && held_) {
                    checkLocked(true, nullptr);
                    tellFailureLocked();
                }
            }
        });
    } catch (const std::system_error& e) {
        *why = QString::fromLocal8Bit(e.what());
        ::close(wakeFd_[0]);
        ::close(wakeFd_[1]);
        wakeFd_[0] = wakeFd_[1] = -1;
        return false;
    }
    return true;
}

void BooksMarker::stopRenewal()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    if (wakeFd_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const auto n = ::write(wakeFd_[1], &c, 1);
    }
    if (renewal_.joinable()) renewal_.join();
    for (int& fd : wakeFd_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void BooksMarker::onLost(std::function<void(const QString&)> fn)
{
    std::lock_guard lock(mutex_);
    onLost_ = std::move(fn);
}

bool BooksMarker::stillHeld(QString* why)
{
    std::lock_guard lock(mutex_);
    if (g_stopping) {
        if (why) *why = QStringLiteral("程序正在结束，不再写入账本。");
        return false;
    }
    return readOursLocked(why);
}

bool BooksMarker::mayWrite(QString* why)
{
    if (!lost_ && bootNs() < leaseUntil_.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(mutex_);
    if (!lost_ && held_ && bootNs() >= leaseUntil_.load()) {
        // The lease ran out: written again only once a renewal is confirmed.
        QString renewWhy;
        if (checkLocked(true, &renewWhy) != Check::Ours && !lost_) {
            if (why) *why = renewWhy;
            return false;
        }
    }
    if (lost_ && why) *why = lostText_;
    return !lost_;
}

// Each lease found run out counts once.
void BooksMarker::countLapse(qint64 now)
{
    qint64 until = leaseUntil_.load();
    if (now < until) return;
    qint64 counted = countedUntil_.load();
    if (counted != until && countedUntil_.compare_exchange_strong(counted, until)) ++lapses_;
}

qint64 BooksMarker::lapses()
{
    countLapse(bootNs());
    return lapses_.load();
}

QString BooksMarker::lostText()
{
    return QStringLiteral("账本的使用标记被删除了，别的电脑可能已经用过账本。本程序不再写入账本，请重新启动。");
}

QString BooksMarker::outlastedText()
{
    return QStringLiteral("保存这张单据时本程序停顿太久，账本可能在这期间被别的电脑接管了。"
                          "这张单据不一定保存了，请在现在使用账本的电脑上查看这张单据。");
}

QString BooksMarker::renewalFault() const
{
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    return lost_ ? lostText_ : renewalFault_;
}

void BooksMarker::onRenewalFailed(std::function<void(const QString&)> fn)
{
    std::lock_guard lock(mutex_);
    onRenewalFailed_ = std::move(fn);
}

bool BooksMarker::readOursLocked(QString* why)
{
    if (held_ && !lost_) {
        QString readWhy;
        if (checkLocked(false, &readWhy) == Check::Unread) {
            if (why) *why = readWhy;
            return false;
        }
    }
    if (lost_ && why) *why = lostText_;
    return !lost_;
}

void BooksMarker::renew()
{
    std::lock_guard lock(mutex_);
    if (held_ && !lost_) checkLocked(true, nullptr);
}

BooksMarker::Check BooksMarker::checkLocked(bool renew, QString* why)
{
    const QString shownPath = markerShown(folder_, name_) + QStringLiteral("/holder");
    const auto unread = [&](const QString& what) {
        if (why) *why = QStringLiteral("不能读取账本的使用标记%1（%2），这次没有写入账本。").arg(shownPath, what);
        return Check::Unread;
    };
    // A renewal that failed extends nothing; told once it failed for an interval.
    const auto failed = [&](const QString& what) {
        const QString text = QStringLiteral("账本的使用标记不能续期：%1（%2）").arg(what, shownPath);
        if (why) *why = text;
        renewalFault_ = text;
        if (failingSince_ == 0) failingSince_ = bootNs();
        return Check::Unread;
    };
    const auto lose = [&] {
        loseLocked(lostText());
        return Check::Lost;
    };
    // What this renewal confirms holds from its start.
    const qint64 began = bootNs();
    countLapse(began);
    const auto confirmed = [&] {
        qint64 was = leaseUntil_.load();
        while (was < began + leaseNs() && !leaseUntil_.compare_exchange_weak(was, began + leaseNs())) {
        }
        renewalFault_.clear();
        failingSince_ = 0;
        failureTold_ = false;
        return Check::Ours;
    };
    // Tried again through passing errors for a moment.
    int writeFailures = 0;
    for (int round = 0;; ++round) {
        const Fd dfd(::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dfd.ok()) {
            if (round < 20 && passing(errno)) {
                QThread::msleep(100);
                continue;
            }
            return renew ? failed(sysError(errno)) : unread(sysError(errno));
        }
        const QByteArray name = FileNameBytes(name_);
        const Fd mfd(::openat(dfd.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // The marker gone: another program may have held the books
        // meanwhile, and what we hold of them may no longer be theirs.
        if (!mfd.ok() && errno == ENOENT) return lose();
        if (!mfd.ok()) {
            if (round < 20 && passing(errno)) {
                QThread::msleep(100);
                continue;
            }
            return renew ? failed(sysError(errno)) : unread(sysError(errno));
        }
        // The renewal of programs of this computer: one at a time.
        struct Gate {
            int fd = -1;
            ~Gate()
            {
                if (fd >= 0) ::flock(fd, LOCK_UN);
            }
        } gate;
        if (!me_.alone && renew) {
            if (!lockWithin(mfd.fd, LOCK_EX, 1000)) return failed(sysError(EBUSY));
            gate.fd = mfd.fd;
        }
        const Fd fd(
            ::openat(mfd.fd, kHolder.constData(), (renew ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.ok()) {
            const int err = errno;
            if (err == ENOENT) return lose();
            if (round < 20 && passing(err)) {
                QThread::msleep(100);
                continue;
            }
            const QString what = err == ELOOP ? kindName(S_IFLNK) : sysError(err);
            return renew ? failed(what) : unread(what);
        }
        struct stat st { };
        QByteArray bytes;
        // Only a file of its own: one linked in from elsewhere is never written.
        if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return lose();
        if (!readWhole(fd.fd, &bytes, kMaxEntry)) {
            const int err = errno;
            if (round < 20) {
                QThread::msleep(100);
                continue;
            }
            return renew ? failed(sysError(err)) : unread(sysError(err));
        }
        BooksHolder h;
        if (!parseEntry(bytes, &h)) {
            // Caught while written (a renewal of another program here).
            if (round < 20) {
                QThread::msleep(50);
                continue;
            }
            return lose();
        }
        if (!ours(h)) return lose();
        if (!renew) return Check::Ours;
        BooksHolder next = me_;
        next.renewed = QDateTime::currentDateTime().addMSecs(clockOffsetMs_);
        ++next.renewals;
        next.since = h.since;
        const QByteArray text = entryText(next);
        if (pointHook()) pointHook()("renewal-opened");
        if (!writeAll(fd.fd, text)) {
            const QString what = sysError(errno);
            // Tried again at once, then left to the next renewal.
            if (++writeFailures < 2) continue;
            return failed(QStringLiteral("写入失败，%1").arg(what));
        }
        me_ = next;
        // Only the server's answer to a fresh open by name confirms it: a
        // write into a file moved aside meanwhile confirms nothing.
        const Entry back = readEntry(mfd.fd, kHolder);
        if (back.kind == Kind::Gone) return lose();
        if (back.kind == Kind::Entry && !ours(back.holder)) return lose();
        if (back.kind == Kind::Entry && back.bytes == text) return confirmed();
        if (++writeFailures < 2) continue;
        return failed(back.kind == Kind::Entry ? QStringLiteral("读回的内容不是刚写入的")
                                               : QStringLiteral("读回时%1").arg(back.why));
    }
}

void BooksMarker::loseLocked(const QString& text)
{
    if (lost_) return;
    lostText_ = text;
    lost_ = true;
    if (onLost_) {
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [fn = onLost_, text] { fn(text); }, Qt::QueuedConnection);
        else
            onLost_(text);
    }
}

// Renewals that failed for an interval are told once.
void BooksMarker::tellFailureLocked()
{
    if (lost_ || failingSince_ == 0 || failureTold_ ||
        bootNs() - failingSince_ < qint64(renewIntervalMs()) * 1000000)
        return;
    failureTold_ = true;
    const QString text = renewalFault_;
    if (!onRenewalFailed_) return;
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [fn = onRenewalFailed_, text] { fn(text); }, Qt::QueuedConnection);
    else
        onRenewalFailed_(text);
}

namespace {

// The head of a rollback journal's header.
const unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

enum class Found { No, Yes, Unread };

// Whether a file is at the name, asked by opening it: a network client may
// still show a name the server removed, and its open says it is gone.
Found openable(const QByteArray& path, int* err)
{
    const Fd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.ok()) return Found::Yes;
    *err = errno;
    return *err == ENOENT ? Found::No : Found::Unread;
}

// Whether a journal with something to roll back is at the name: its header
// begins as the engine writes it.
Found hotJournal(const QByteArray& path, int* err)
{
    const Fd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.ok()) {
        *err = errno;
        return *err == ENOENT ? Found::No : Found::Unread;
    }
    unsigned char head[sizeof kJournalMagic] = {};
    const ssize_t n = ::pread(fd.fd, head, sizeof head, 0);
    if (n < 0) {
        *err = errno;
        return Found::Unread;
    }
    return n == ssize_t(sizeof head) && std::memcmp(head, kJournalMagic, sizeof head) == 0 ? Found::Yes : Found::No;
}

// Copies a file whole into a new one (made here, of the given mode) and
// syncs it; false with the system's error.
bool copyWhole(const QByteArray& from, const QByteArray& to, mode_t mode, int* err)
{
    const Fd in(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.ok()) {
        *err = errno;
        return false;
    }
    struct stat st { };
    if (::fstat(in.fd, &st) != 0) {
        *err = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *err = EINVAL;
        return false;
    }
    const Fd out(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.ok()) {
        *err = errno;
        return false;
    }
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buf.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                *err = errno;
                return false;
            }
            done += w;
        }
    }
    if (::fsync(out.fd) != 0) {
        *err = errno;
        return false;
    }
    return true;
}

void syncFolder(const QString& folder)
{
    const Fd dfd(::open(FileNameBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.ok()) ::fsync(dfd.fd);
}

} // namespace

void BooksMarker::setWorkCaption(const QString& caption)
{
    caption_ = caption;
}

// The copies a takeover made beside the books ("<books>.takeover-<hex>" and
// their journals) and, at a clean end, the journal it moved aside and
// journals moved aside for their removal.
void BooksMarker::removeTakeoverLeftovers(bool cleanEnd)
{
    const Fd dfd(::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dfd.ok()) return;
    const QByteArray base = FileNameBytes(books_.mid(books_.lastIndexOf(QLatin1Char('/')) + 1));
    const auto hexAfter = [](const QByteArray& n, const QByteArray& head, const QByteArray& tail) {
        if (!n.startsWith(head) || !n.endsWith(tail) || n.size() != head.size() + 16 + tail.size()) return false;
        for (qsizetype i = head.size(); i < head.size() + 16; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(n.at(i)))) return false;
        return true;
    };
    for (const QByteArray& n : entryNames(dfd.fd)) {
        const bool copy = hexAfter(n, base + ".takeover-", QByteArray()) ||
            hexAfter(n, base + ".takeover-", QByteArrayLiteral("-journal"));
        const bool left = cleanEnd &&
            (n == base + kTakenOver || hexAfter(n, base + "-journal.done-", QByteArray()) ||
             hexAfter(n, base + "-journal.new-", QByteArray()));
        if (copy || left) ::unlinkat(dfd.fd, n.constData(), 0);
    }
}

// Books left by a holder on a network folder with a journal (it did not
// end cleanly, and may only be stopped with one write or the journal's
// removal in flight) are taken over by a copy: the journal is moved aside
// (one operation on the server), the books file copied to a new file, the
// journal rolled back on the copy by the engine, the copy checked and
// renamed over the books' name. The stopped holder's handles then reach
// only the old file and the journal moved aside. A takeover left half-way
// (the journal moved aside, "-journal.taking-over") is finished by whoever
// takes the books next; each step may be done again.
bool BooksMarker::takeOverBooksFile(bool network, QString* why)
{
    const QByteArray books = FileNameBytes(books_);
    const QByteArray journal = FileNameBytes(books_ + QStringLiteral("-journal"));
    const QByteArray moving = FileNameBytes(books_ + QString::fromLatin1(kTakingOver));
    const QByteArray moved = FileNameBytes(books_ + QString::fromLatin1(kTakenOver));
    const auto shown = [](const QByteArray& path) { return VisibleLine(FileNameFromBytes(path)); };
    int err = 0;
    const Found pending = openable(moving, &err);
    if (pending == Found::Unread) {
        *why = QStringLiteral("不能读取接管账本时移开的日志文件%1：%2").arg(shown(moving), sysError(err));
        return false;
    }
    if (pending == Found::No) {
        if (!network) return true;
        const Found hot = hotJournal(journal, &err);
        if (hot == Found::Unread) {
            *why = QStringLiteral("不能读取账本的日志文件%1：%2").arg(shown(journal), sysError(err));
            return false;
        }
        // No journal (or one the server removed meanwhile), or no books:
        // nothing to copy.
        if (hot == Found::No || openable(books, &err) != Found::Yes) return true;
        if (::rename(journal.constData(), moving.constData()) != 0) {
            if (errno == ENOENT) return true;
            *why = QStringLiteral("不能移开账本的日志文件%1：%2").arg(shown(journal), sysError(errno));
            return false;
        }
        syncFolder(folder_);
        if (pointHook()) pointHook()("takeover-moved");
    } else {
        // Copies of a taker stopped half-way go: it renames nothing later.
        removeTakeoverLeftovers(false);
    }
    cleanEnd_ = false;
    const QByteArray copy =
        books + ".takeover-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    const QByteArray copyJournal = copy + "-journal";
    QString fault;
    RunLongWork(caption_, QStringLiteral("正在接管账本：复制账本文件……"), [&](LongWork& work) {
        struct stat st { };
        const mode_t mode = ::stat(books.constData(), &st) == 0 ? (st.st_mode & 0777) : 0644;
        if (!copyWhole(books, copy, mode, &err)) {
            fault = QStringLiteral("不能把账本文件%1复制到%2：%3").arg(shown(books), shown(copy), sysError(err));
            ::unlink(copy.constData());
            return;
        }
        if (!copyWhole(moving, copyJournal, mode, &err)) {
            fault = QStringLiteral("不能把日志文件%1复制到%2：%3").arg(shown(moving), shown(copyJournal), sysError(err));
            ::unlink(copyJournal.constData());
            ::unlink(copy.constData());
            return;
        }
        work.step(QStringLiteral("正在接管账本：撤销没有保存完的写入并检查账本……"));
        // The engine rolls the journal back as it opens the copy.
        QString check;
        Database d;
        if (!d.open(FileNameFromBytes(copy), &check)) {
        } else {
            try {
                check = d.scalar(QStringLiteral("pragma integrity_check")).toString();
                if (check == QLatin1String("ok")) check.clear();
            } catch (const DbError& e) {
                check = e.text();
            }
        }
        d.close();
        if (check.isEmpty() && openable(copyJournal, &err) != Found::No)
            check = QStringLiteral("日志没有撤销");
        if (!check.isEmpty()) {
            fault = QStringLiteral("复制的账本%1没有通过检查（%2），账本没有被替换。").arg(shown(copy), check);
            return;
        }
        const Fd fd(::open(copy.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.ok() || ::fsync(fd.fd) != 0)
            fault = QStringLiteral("不能写入复制的账本%1：%2").arg(shown(copy), sysError(errno));
    });
    if (!fault.isEmpty()) {
        *why = QStringLiteral("接管账本时出错：") + fault;
        return false;
    }
    // Still ours: a taker stopped meanwhile and taken over renames nothing.
    QString leaseWhy;
    if (!mayWrite(&leaseWhy)) {
        ::unlink(copy.constData());
        *why = leaseWhy;
        return false;
    }
    if (pointHook()) pointHook()("takeover-checked");
    if (::rename(copy.constData(), books.constData()) != 0) {
        *why = QStringLiteral("接管账本时不能用复制的账本%1替换账本%2：%3").arg(shown(copy), shown(books), sysError(errno));
        ::unlink(copy.constData());
        return false;
    }
    syncFolder(folder_);
    if (pointHook()) pointHook()("takeover-replaced");
    ::rename(moving.constData(), moved.constData());
    syncFolder(folder_);
    return true;
}

// Removes an entry of the marker folder only when it is the one judged
// ours: moved aside to a name of its own (one operation on the server),
// judged there, and put back when it is not.
static bool removeIfOurs(int mfd, const QByteArray& name, const std::function<bool(int asideFd)>& isOurs)
{
    const QByteArray aside =
        QByteArray("given-") + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    if (::renameat(mfd, name.constData(), mfd, aside.constData()) != 0) return false;
    bool mine = false;
    {
        const Fd fd(::openat(mfd, aside.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        mine = fd.ok() && isOurs(fd.fd);
    }
    if (pointHook()) pointHook()("giveback-read");
    if (mine) return ::unlinkat(mfd, aside.constData(), 0) == 0;
    // Not ours: put back, never over what was made at the name meanwhile.
    if (::renameat2(mfd, aside.constData(), mfd, name.constData(), RENAME_NOREPLACE) != 0 &&
        (errno == EINVAL || errno == ENOSYS) && ::linkat(mfd, aside.constData(), mfd, name.constData(), 0) == 0)
        ::unlinkat(mfd, aside.constData(), 0);
    return false;
}

// Gives the books back: our "holder" goes (for programs of this computer,
// when the last of them leaves, with the "local" they joined by), and the
// marker folder when a program of the books made it and it is left empty.
void BooksMarker::giveBack()
{
    if (!held_) return;
    held_ = false;
    const Fd dfd(::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = FileNameBytes(name_);
    const Fd mfd(dfd.ok()
                     ? ::openat(dfd.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                     : -1);
    // On this computer's disk only the folder we joined (its node): one
    // put at its name meanwhile is not ours.
    struct stat fst { };
    const bool atName = mfd.ok() &&
        (me_.alone || (::fstat(mfd.fd, &fst) == 0 && fst.st_dev == folderDev_ && fst.st_ino == folderIno_));
    bool last = true;
    bool gated = false;
    if (atName && !me_.alone) {
        gated = lockWithin(mfd.fd, LOCK_EX, 2000) && stillAt(dfd.fd, name, mfd.fd);
        if (membersFd_ >= 0) ::close(membersFd_);
        membersFd_ = -1;
        last = gated && !membersIn(mfd.fd);
    }
    if (atName && last && !lost_) {
        // Still ours: what a takeover kept beside the books goes with a clean end.
        if (tidyAtEnd_) removeTakeoverLeftovers(true);
        removeIfOurs(mfd.fd, kHolder, [this](int fd) {
            QByteArray bytes;
            BooksHolder h;
            struct stat st { };
            return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readWhole(fd, &bytes, kMaxEntry) &&
                parseEntry(bytes, &h) && ours(h);
        });
        // "local" only when it is the one we joined by, its mark written at its making.
        if (!me_.alone && localIno_ != 0)
            removeIfOurs(mfd.fd, kLocal, [this](int fd) {
                struct stat st { };
                return ::fstat(fd, &st) == 0 && st.st_dev == localDev_ && st.st_ino == localIno_ && markedLocal(fd);
            });
    }
    if (membersFd_ >= 0) ::close(membersFd_);
    membersFd_ = -1;
    if (atName && last && !lost_ && folderOurs_) {
        // The folder goes when nothing else is in it (a network client may
        // keep a file it has just closed a moment longer).
        for (int i = 0; i < 10; ++i) {
            if (!stillAt(dfd.fd, name, mfd.fd)) break;
            // (A server may say only that it failed.)
            if (::unlinkat(dfd.fd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT || !me_.alone) break;
            QThread::msleep(50);
        }
    }
    if (gated) ::flock(mfd.fd, LOCK_UN);
}

void BooksMarker::release()
{
    if (guardId_ >= 0) ClearBooksGuard(guardId_);
    guardId_ = -1;
    // Out of the signals' list before its renewal (which reads them) stops.
    {
        std::lock_guard lock(g_liveMutex);
        if (g_live.removeAll(this) > 0) --g_liveCount;
    }
    if (renewal_.joinable()) stopRenewal();
    {
        std::lock_guard lock(mutex_);
        giveBack();
    }
    books_.clear();
}

} // namespace plat
