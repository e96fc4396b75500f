#include "env.h"

#include "dates.h"
#include "safety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::env {

namespace {
QDateTime g_now;
QString g_pc;
bool g_pcSet = false;
QString g_dir;
QString g_machine;
QString g_boot;

// The first line of a small system file, trimmed; empty when unreadable.
QString systemLine(const char* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readLine(256)).trimmed();
}
QRandomGenerator& generator()
{
    static QRandomGenerator g(QRandomGenerator::global()->generate());
    return g;
}
} // namespace

int randomBelow(int bound)
{
    return bound > 0 ? int(generator().bounded(quint32(bound))) : 0;
}

void setRandomSeed(quint32 seed)
{
    generator().seed(seed);
}

QDateTime now()
{
    return g_now.isValid() ? g_now : QDateTime::currentDateTime();
}
QDate today()
{
    return now().date();
}
QString todayText()
{
    return dateText(today());
}
QString nowText()
{
    return dateTimeText(now());
}
QString stampText()
{
    return now().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString computerName()
{
    if (g_pcSet) return g_pc;
    return QSysInfo::machineHostName().left(255).trimmed();
}

QString machineId()
{
    if (!g_machine.isNull()) return g_machine;
    static const QString id = [] {
        const QString m = systemLine("/etc/machine-id");
        return m.isEmpty() ? systemLine("/var/lib/dbus/machine-id") : m;
    }();
    return id;
}

QString bootId()
{
    if (!g_boot.isNull()) return g_boot;
    static const QString id = systemLine("/proc/sys/kernel/random/boot_id");
    return id;
}

QString programDir()
{
    QString d = g_dir.isEmpty() ? QCoreApplication::applicationDirPath() : g_dir;
    if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
    return d;
}

QString dataDir()
{
    return programDir() + QStringLiteral("data/");
}
QString backupDir()
{
    return programDir() + QStringLiteral("backup/");
}
QString databaseFile()
{
    return dataDir() + QStringLiteral("kvrdb.fdb");
}
QString templateStoreFile()
{
    return dataDir() + QStringLiteral("rpt.mdb");
}

void setNow(const QDateTime& t)
{
    g_now = t;
}
void setComputerName(const QString& name)
{
    g_pc = name;
    g_pcSet = !name.isNull();
}
void setMachineId(const QString& id)
{
    g_machine = id;
}
void setBootId(const QString& id)
{
    g_boot = id;
}
void setProgramDir(const QString& dir)
{
    g_dir = dir;
}

} // namespace plat::env

namespace plat {

namespace {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};

bool idOf(const QString& path, FileId* id)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

// The path as the system walks it: relative to the working folder, with
// "." and ".." left in place. A lexical clean would read "link/.." as the
// folder holding the link, where the system goes up from the link's target.
QString absoluteAsWalked(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// The folder part of a path as walked ("/" for a name at the root).
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The path with its last part's symbolic links followed as far as they
// lead, even to a file that does not exist yet; the folders on the way are
// left for the system to resolve.
QString followLinks(QString path)
{
    path = absoluteAsWalked(path);
    for (int hops = 0; hops < 32; ++hops) {
        struct stat st { };
        const QByteArray p = QFile::encodeName(path);
        if (::lstat(p.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char buf[4096];
        const ssize_t n = ::readlink(p.constData(), buf, sizeof buf - 1);
        if (n <= 0) break;
        const QString to = QFile::decodeName(QByteArray(buf, int(n)));
        path = QDir::isAbsolutePath(to) ? to : folderOf(path) + QLatin1Char('/') + to;
    }
    return path;
}

} // namespace

bool isProtectedFile(const QString& file, const QStringList& others)
{
    if (file.isEmpty()) return false;
    QStringList bases{env::databaseFile(), env::templateStoreFile()};
    bases += others;
    const QString target = followLinks(file);
    FileId t;
    const bool exists = idOf(target, &t);
    const QString targetName = nameOf(target);
    FileId tdir;
    const bool dirExists = idOf(folderOf(target), &tdir);
    for (const QString& base : bases) {
        if (base.isEmpty()) continue;
        const QString own = followLinks(base);
        for (const char* side : {"", "-journal", "-wal", "-shm"}) {
            const QString p = own + QLatin1String(side);
            FileId o;
            // The same file under another name or a hard link.
            if (exists && idOf(p, &o) && o.dev == t.dev && o.ino == t.ino) return true;
            // A file of the name in the same folder, made by the write.
            FileId odir;
            if (dirExists && nameOf(p) == targetName && idOf(folderOf(p), &odir) && odir.dev == tdir.dev &&
                odir.ino == tdir.ino)
                return true;
        }
    }
    return false;
}

} // namespace plat
