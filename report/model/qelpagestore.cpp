#include "qelpagestore.h"

#include "report/common/qelerror.h"
#include "report/common/qelsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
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

void QelRemoveStalePageFolders()
{
    const QDir temp(QDir::tempPath());
    const QString prefix = folderPrefix();
    for (const QFileInfo& info : temp.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
#ifdef Q_OS_UNIX
        if (info.ownerId() != ::getuid()) continue;
#endif
        const QStringList parts = info.fileName().mid(prefix.size()).split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = parts.value(0).toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid() || processRuns(pid)) continue;
        QDir(info.filePath()).removeRecursively();
    }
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

QelPageStore::Page QelPageStore::store(const QByteArray& record)
{
    if (!QelSysWords().StoreInFiles()) return {record, {}};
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
        return {{}, name};
    }
    throw EQelError(QString::fromUtf8("无法建立报表页面文件"));
}

void QelPageStore::release(Page& page)
{
    if (!page.file.isEmpty()) QFile::remove(page.file);
    page = {};
}

QByteArray QelPageStore::at(int i) const
{
    const Page& page = m_pages.at(size_t(i));
    if (page.file.isEmpty()) return page.bytes;
    QFile f(page.file);
    if (!f.open(QIODevice::ReadOnly)) throw EQelError(QString::fromUtf8("无法读取报表页面文件"));
    return f.readAll();
}

void QelPageStore::append(const QByteArray& record)
{
    m_pages.push_back(store(record));
    if (onAppend) onAppend();
}

void QelPageStore::replace(int i, const QByteArray& record)
{
    Page made = store(record);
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
