#include "env.h"

#include "dates.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

namespace plat::env {

namespace {
QDateTime g_now;
QString g_pc;
bool g_pcSet = false;
QString g_dir;
} // namespace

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
void setProgramDir(const QString& dir)
{
    g_dir = dir;
}

} // namespace plat::env
