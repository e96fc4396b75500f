#include "inuse.h"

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
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Removes the entry only while it still holds these bytes.
bool removeIfSame(int mfd, const Entry& judged, QString* why)
{
    const Entry now = readEntry(mfd, judged.name);
    if (now.kind == Kind::Gone) return true;
    if (now.kind == Kind::Foreign || now.bytes != judged.bytes) {
        *why = QStringLiteral("标记在判断时变了");
        return false;
    }
    if (::unlinkat(mfd, judged.name.constData(), 0) != 0 && errno != ENOENT) {
        *why = sysError(errno);
        return false;
    }
    return true;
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
bool createEntry(int mfd, const QByteArray& name, const QByteArray& text, int* err, dev_t* dev = nullptr,
                 ino_t* ino = nullptr)
{
    const Fd fd(::openat(mfd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    struct stat st { };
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
    lost_ = false;
    clockOffsetMs_ = QDateTime::currentDateTime().msecsTo(env::now());
    const bool network = fs::isNetworkFolder(folder_);
    // A network folder's cache may show a marker that has gone, or not yet
    // one just made: what may pass is tried again for a few seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(network ? 6 : 1);
    QString why;
    for (int round = 0;; ++round) {
        const Step s = attempt(network, askRemove, &why);
        if (s == Step::Taken) {
            held_ = true;
            startRenewal();
            return me_.alone ? Result::Held : Result::Shared;
        }
        if (s == Step::Refused || std::chrono::steady_clock::now() >= until || round > 100) break;
        QThread::msleep(round < 3 ? 20 : 200);
    }
    if (refusal) *refusal = why;
    books_.clear();
    return Result::Refused;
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
    bool made = true;
    if (::mkdirat(dfd.fd, name.constData(), 0777) != 0) {
        const int err = errno;
        made = false;
        if (err != EEXIST) {
            *refusal = cannotMake.arg(shownPath, sysError(err));
            return err == ESTALE || err == EIO || err == ENOENT ? Step::Again : Step::Refused;
        }
    }
    const Fd mfd(::openat(dfd.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // The marker is as open to other users as the books' folder is, so the
    // programs of every user who may use the books can register in it.
    struct stat books { };
    if (made && mfd.ok() && ::fstat(dfd.fd, &books) == 0) ::fchmod(mfd.fd, books.st_mode & 03777);
    if (!mfd.ok()) {
        const int err = errno;
        struct stat st { };
        if (::fstatat(dfd.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            *refusal = foreignText(shownPath, kindName(st.st_mode));
            return Step::Refused;
        }
        *refusal = cannotMake.arg(shownPath, sysError(err));
        // Made a moment ago and not yet shown, or removed meanwhile.
        return err == ENOENT || err == ESTALE || err == EIO ? Step::Again : Step::Refused;
    }

    const BooksHolder me = self(network);
    const QDateTime now = env::now();
    const qint64 staleMs = qint64(renewIntervalMs()) * kStaleIntervals;
    const auto isHere = [&](const BooksHolder& h) {
        return !h.machine.isEmpty() && h.machine == me.machine && !h.boot.isEmpty() && h.boot == me.boot;
    };
    QByteArray ownName;
    // Judges every entry but ours; checking is the pass after ours was
    // made, which only looks for a holder that came in meanwhile.
    const auto judgeAll = [&](bool checking) -> Step {
        for (const QByteArray& n : entryNames(mfd.fd)) {
            if (checking && n == ownName) continue;
            const QString entryPath = shownPath + QLatin1Char('/') + VisibleLine(FileNameFromBytes(n));
            const Entry e = readEntrySettled(mfd.fd, n);
            QString removeWhy;
            switch (e.kind) {
            case Kind::Gone:
                continue;
            case Kind::Foreign:
                *refusal = foreignText(entryPath, e.why);
                return Step::Refused;
            case Kind::Unreadable: {
                const QString fault = QStringLiteral("账本的使用标记%1的内容不能识别（%2）").arg(entryPath, e.why);
                if (checking || !askRemove ||
                    !askRemove(fault +
                               QStringLiteral("。请确认没有别的电脑正在使用账本，要删除这个标记并打开账本吗？"))) {
                    *refusal = fault + QStringLiteral("，不能打开账本。");
                    return Step::Refused;
                }
                if (!removeIfSame(mfd.fd, e, &removeWhy)) {
                    *refusal = QStringLiteral("不能删除账本的使用标记%1：%2").arg(entryPath, removeWhy);
                    return Step::Refused;
                }
                cleanEnd_ = false;
                continue;
            }
            case Kind::Entry:
                break;
            }
            const BooksHolder& h = e.holder;
            if (isHere(h)) {
                if (processStart(h.pid) != h.start || h.start == 0) {
                    // A program of this computer that is gone.
                    if (!removeIfSame(mfd.fd, e, &removeWhy)) {
                        *refusal = QStringLiteral("不能删除账本的使用标记%1：%2").arg(entryPath, removeWhy);
                        return Step::Again;
                    }
                    cleanEnd_ = false;
                    continue;
                }
                if (me.alone || h.alone) {
                    *refusal = refusalText(h);
                    return Step::Refused;
                }
                continue; // a program of this computer on its own disk: shared
            }
            bool fresh = h.renewed.msecsTo(now) < staleMs;
            if (!fresh && !checking && askRemove) {
                // A clock behind ours is no sign of death: an entry still
                // renewed while we watch is live.
                QThread::msleep(ulong(renewIntervalMs()) * 2 + 50);
                const Entry again = readEntry(mfd.fd, n);
                if (again.kind == Kind::Gone) continue;
                if (again.kind != Kind::Entry || again.bytes != e.bytes) fresh = true;
            }
            if (fresh || checking || !askRemove || !askRemove(questionText(h))) {
                *refusal = refusalText(h);
                return Step::Refused;
            }
            if (!removeIfSame(mfd.fd, e, &removeWhy)) {
                // Renewed while the user was asked: the holder lives.
                const Entry now = readEntry(mfd.fd, n);
                *refusal = now.kind == Kind::Entry
                    ? refusalText(now.holder)
                    : QStringLiteral("不能删除账本的使用标记%1：%2").arg(entryPath, removeWhy);
                return Step::Refused;
            }
            cleanEnd_ = false;
        }
        return Step::Taken;
    };

    entry_.clear();
    if (const Step s = judgeAll(false); s != Step::Taken) return s;
    const QByteArray own =
        QByteArray("e") + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    int err = 0;
    if (!createEntry(mfd.fd, own, entryText(me), &err, &entryDev_, &entryIno_)) {
        *refusal = cannotMake.arg(shownPath, sysError(err));
        return err == ENOENT || err == ESTALE || err == EIO ? Step::Again : Step::Refused;
    }
    // Listed again after ours was made: a client lists a folder it has just
    // written in afresh, so two programs coming in at once see each other.
    entry_ = FileNameFromBytes(own);
    ownName = own;
    if (const Step s = judgeAll(true); s != Step::Taken) {
        // Another program came in at the same moment: neither takes it.
        ::unlinkat(mfd.fd, own.constData(), 0);
        entry_.clear();
        return s;
    }
    me_ = me;
    return Step::Taken;
}

void BooksMarker::startRenewal()
{
    stop_ = false;
    renewal_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(renewIntervalMs()));
            if (stop_ || lost_) continue;
            renewLocked();
        }
    });
}

void BooksMarker::stopRenewal()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (renewal_.joinable()) renewal_.join();
}

void BooksMarker::onLost(std::function<void(const QString&)> fn)
{
    std::lock_guard lock(mutex_);
    onLost_ = std::move(fn);
}

bool BooksMarker::stillHeld(QString* why)
{
    std::lock_guard lock(mutex_);
    if (held_ && !lost_) {
        const Fd dfd(::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Fd mfd(dfd.ok() ? ::openat(dfd.fd, FileNameBytes(name_).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1);
        struct stat st { };
        const bool inPlace = mfd.ok() &&
            ::fstatat(mfd.fd, FileNameBytes(entry_).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_ino == entryIno_ && st.st_dev == entryDev_;
        // Gone: put back, or lost to another program.
        if (!inPlace && (mfd.ok() || errno == ENOENT)) renewLocked();
    }
    if (lost_ && why) *why = lostText_;
    return !lost_;
}

void BooksMarker::renew()
{
    std::lock_guard lock(mutex_);
    if (held_ && !lost_) renewLocked();
}

void BooksMarker::renewLocked()
{
    me_.renewed = QDateTime::currentDateTime().addMSecs(clockOffsetMs_);
    ++me_.renewals;
    const QByteArray text = entryText(me_);
    const Fd dfd(::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dfd.ok()) return; // the folder cannot be reached now: tried again next time
    const QByteArray name = FileNameBytes(name_);
    const QByteArray own = FileNameBytes(entry_);
    Fd mfd(::openat(dfd.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!mfd.ok() && errno == ENOENT && ::mkdirat(dfd.fd, name.constData(), 0777) == 0)
        mfd.fd = ::openat(dfd.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (mfd.ok()) {
        const Fd fd(::openat(mfd.fd, own.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st { };
        if (fd.ok()) {
            // Only the file we made: one put in its place is never written.
            if (::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_ino == entryIno_ &&
                st.st_dev == entryDev_)
                writeAll(fd.fd, text);
            return;
        }
        if (errno != ENOENT) return;
        // Our entry was removed: it is put back unless another program holds
        // the books now.
        QString holderText;
        int err = 0;
        if (createEntry(mfd.fd, own, text, &err, &entryDev_, &entryIno_)) {
            const qint64 staleMs = qint64(renewIntervalMs()) * kStaleIntervals;
            const QDateTime now = me_.renewed;
            bool other = false;
            for (const QByteArray& n : entryNames(mfd.fd)) {
                if (n == own) continue;
                const Entry e = readEntry(mfd.fd, n);
                if (e.kind != Kind::Entry) continue;
                const BooksHolder& h = e.holder;
                const bool here = h.machine == me_.machine && h.boot == me_.boot;
                const bool live =
                    here ? processStart(h.pid) == h.start && h.start != 0 : h.renewed.msecsTo(now) < staleMs;
                if (live && (!here || h.alone || me_.alone)) {
                    other = true;
                    holderText = VisibleLine(h.computer);
                }
            }
            if (!other) return;
            ::unlinkat(mfd.fd, own.constData(), 0);
        } else {
            return; // cannot be made now: tried again next time
        }
        const QString text =
            QStringLiteral("账本的使用标记被删除了，账本现在由电脑【%1】使用。本程序不再写入账本。").arg(holderText);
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
}

void BooksMarker::release()
{
    if (renewal_.joinable()) stopRenewal();
    if (!held_) return;
    held_ = false;
    const Fd dfd(::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.ok()) {
        const QByteArray name = FileNameBytes(name_);
        const Fd mfd(::openat(dfd.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (mfd.ok()) {
            // Only our own entry: one another program made under its name stays.
            const QByteArray own = FileNameBytes(entry_);
            const Entry e = readEntry(mfd.fd, own);
            if (e.kind == Kind::Entry && e.holder.pid == me_.pid && e.holder.machine == me_.machine &&
                e.holder.start == me_.start)
                ::unlinkat(mfd.fd, own.constData(), 0);
            // The folder goes when no other entry is in it.
            ::unlinkat(dfd.fd, name.constData(), AT_REMOVEDIR);
        }
    }
    entry_.clear();
    books_.clear();
}

} // namespace plat
