#include "inuse.h"

#include "dates.h"
#include "env.h"
#include "filewriter.h"
#include "fskind.h"

#include <QFile>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

const char* const kHolderFile = "/holder";

QByteArray bytesOf(const QString& path)
{
    return FileNameBytes(path);
}

QString bootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll()).trimmed();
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

QByteArray holderText(const BooksHolder& h)
{
    QString t;
    t += QStringLiteral("computer=") + h.computer + QLatin1Char('\n');
    t += QStringLiteral("user=") + h.user + QLatin1Char('\n');
    t += QStringLiteral("pid=") + QString::number(h.pid) + QLatin1Char('\n');
    t += QStringLiteral("boot=") + h.boot + QLatin1Char('\n');
    t += QStringLiteral("since=") + dateTimeText(h.since) + QLatin1Char('\n');
    return t.toUtf8();
}

bool sameHolder(const BooksHolder& a, const BooksHolder& b)
{
    return a.computer == b.computer && a.pid == b.pid && a.boot == b.boot && a.since == b.since;
}

// Whether the holder is a program of this computer that is gone: its
// process has ended, or the computer started again since.
bool goneHere(const BooksHolder& h)
{
    if (h.computer != env::computerName()) return false;
    const QString boot = bootId();
    if (!h.boot.isEmpty() && !boot.isEmpty() && h.boot != boot) return true;
    if (h.pid <= 0) return true;
    if (h.pid == qint64(::getpid())) return false;
    return ::kill(pid_t(h.pid), 0) != 0 && errno == ESRCH;
}

// Removes the marker folder and the holder file in it.
void removeFolder(const QString& folder)
{
    ::unlink(bytesOf(folder + QLatin1String(kHolderFile)).constData());
    ::rmdir(bytesOf(folder).constData());
}

// Removes the marker only while it still names the holder judged: it is
// renamed aside first, so a marker another program made in the meantime is
// put back, never removed.
void removeMarkerOf(const QString& marker, const BooksHolder& judged)
{
    const QString aside = marker + QStringLiteral(".gone-%1-%2").arg(::getpid()).arg(env::randomBelow(1000000));
    if (::rename(bytesOf(marker).constData(), bytesOf(aside).constData()) != 0) return;
    BooksHolder h;
    if (!BooksMarker::readHolder(aside, &h) || !sameHolder(h, judged)) {
        if (::rename(bytesOf(aside).constData(), bytesOf(marker).constData()) == 0) return;
    }
    removeFolder(aside);
}

// Reads the holder of a marker, waiting a moment for one being written.
bool readHolderWaiting(const QString& marker, BooksHolder* h)
{
    for (int i = 0; i < 20; ++i) {
        if (BooksMarker::readHolder(marker, h)) return true;
        struct stat st { };
        if (::stat(bytesOf(marker).constData(), &st) != 0) return false; // gone
        QThread::msleep(50);
    }
    return false;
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

BooksHolder BooksMarker::self()
{
    BooksHolder h;
    h.computer = env::computerName();
    h.user = userName();
    h.pid = ::getpid();
    h.boot = bootId();
    h.since = env::now();
    h.since.setTime(QTime(h.since.time().hour(), h.since.time().minute(), h.since.time().second()));
    return h;
}

bool BooksMarker::readHolder(const QString& markerFolder, BooksHolder* holder)
{
    QFile f(FileNameFromBytes(bytesOf(markerFolder + QLatin1String(kHolderFile))));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.read(64 * 1024);
    if (!data.endsWith('\n')) return false;
    BooksHolder h;
    int keys = 0;
    for (const QString& line : QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) return false;
        const QString k = line.left(eq);
        const QString v = line.mid(eq + 1);
        if (k == QLatin1String("computer"))
            h.computer = v, ++keys;
        else if (k == QLatin1String("user"))
            h.user = v, ++keys;
        else if (k == QLatin1String("pid"))
            h.pid = v.toLongLong(), ++keys;
        else if (k == QLatin1String("boot"))
            h.boot = v, ++keys;
        else if (k == QLatin1String("since"))
            h.since = parseDateTime(v), ++keys;
    }
    if (keys != 5) return false;
    *holder = h;
    return true;
}

bool BooksMarker::writeMarker(const QString& markerFolder, const BooksHolder& holder, QString* error)
{
    const QByteArray folder = bytesOf(markerFolder);
    if (::mkdir(folder.constData(), 0777) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray file = bytesOf(markerFolder + QLatin1String(kHolderFile));
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A holder file there is not ours: only the folder, when empty, goes.
        const int err = errno;
        ::rmdir(folder.constData());
        if (error) *error = QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    bool ok = true;
    int err = 0;
    {
        const QByteArray text = holderText(holder);
        ok = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) && ::fsync(fd) == 0;
        if (!ok) err = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
    }
    if (!ok) {
        removeFolder(markerFolder);
        if (error) *error = QString::fromLocal8Bit(std::strerror(err));
    }
    return ok;
}

QString BooksMarker::refusalText(const BooksHolder& holder)
{
    const QString since =
        holder.since.isValid() ? holder.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("?");
    return QStringLiteral("账本正在被电脑【%1】使用（自%2起）。网络文件夹上的账本同一时间只能由一台电脑打开。")
        .arg(holder.computer, since);
}

QString BooksMarker::questionText(const BooksHolder& holder)
{
    const QString since =
        holder.since.isValid() ? holder.since.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("?");
    return QStringLiteral("账本标记为正在被电脑【%1】使用（自%2起）。请确认电脑【%1】已经没有运行本软件，"
                          "要删除这个标记并打开账本吗？")
        .arg(holder.computer, since);
}

BooksMarker::Result BooksMarker::take(const QString& booksFile,
                                      const std::function<bool(const BooksHolder&)>& removeOthers, QString* refusal)
{
    const QString marker = markerPath(booksFile);
    if (held_ && marker == path_) return Result::Held;
    release();
    const QString folder = booksFile.left(booksFile.lastIndexOf(QLatin1Char('/')) + 1);
    if (!fs::isNetworkFolder(folder.isEmpty() ? QStringLiteral(".") : folder)) return Result::Local;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const BooksHolder me = self();
        QString why;
        if (writeMarker(marker, me, &why)) {
            path_ = marker;
            me_ = me;
            held_ = true;
            return Result::Held;
        }
        struct stat st { };
        if (::lstat(bytesOf(marker).constData(), &st) != 0) {
            if (refusal) *refusal = QStringLiteral("不能在网络文件夹上建立账本的使用标记%1：%2").arg(marker, why);
            return Result::Refused;
        }
        BooksHolder h;
        if (!readHolderWaiting(marker, &h)) {
            // An empty marker is a leftover of a program stopped while it
            // made it, or one a client's cache still shows after it went:
            // rmdir removes only an empty folder, and a gone one drops
            // from the cache.
            if (::rmdir(bytesOf(marker).constData()) == 0 || errno == ENOENT) continue;
            // A holder file that cannot be read: whose it is cannot be told.
            h = {};
            h.computer = QStringLiteral("?");
            if (!removeOthers || !removeOthers(h)) {
                if (refusal) *refusal = refusalText(h);
                return Result::Refused;
            }
            removeFolder(marker);
            continue;
        }
        if (goneHere(h) || (h.computer != env::computerName() && removeOthers && removeOthers(h))) {
            removeMarkerOf(marker, h);
            continue;
        }
        if (refusal) *refusal = refusalText(h);
        return Result::Refused;
    }
    if (refusal) *refusal = QStringLiteral("不能在网络文件夹上建立账本的使用标记%1").arg(marker);
    return Result::Refused;
}

void BooksMarker::release()
{
    if (!held_) return;
    held_ = false;
    BooksHolder h;
    // Only our own marker: one another program took after ours was removed stays.
    if (readHolder(path_, &h) && sameHolder(h, me_)) removeFolder(path_);
    path_.clear();
}

} // namespace plat
