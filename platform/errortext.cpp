#include "errortext.h"

#include "db.h"

#include <sqlite3.h>

namespace plat {

namespace {

// The Chinese line for a fault of the file or its place, or an empty text.
QString fileFaultText(const DbError& e)
{
    switch (e.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被其他工作站使用，等待超时，请稍后再试。");
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满，数据没有保存。");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return QStringLiteral("数据库文件或其所在的文件夹是只读的，数据没有保存。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏，请做数据压缩修复或数据恢复。");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件出错，数据没有保存。");
    default:
        return QString();
    }
}

QString dbFaultText(const DbError& e)
{
    const QString file = fileFaultText(e);
    if (!file.isEmpty()) return file;
    if (e.text().startsWith(QLatin1String("no such table"))) return QStringLiteral("数据库缺少数据表，请做数据恢复。");
    return QStringLiteral("数据库操作失败，数据没有保存。");
}

} // namespace

QString ErrorMessageText(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const DbError*>(&e)) return dbFaultText(*d) + QLatin1Char('\n') + d->text();
    return QString::fromUtf8(e.what());
}

QString StatementErrorText(const std::exception& e)
{
    const auto* d = dynamic_cast<const DbError*>(&e);
    if (!d) return QString::fromUtf8(e.what());
    const QString file = fileFaultText(*d);
    return file.isEmpty() ? d->text() : file + QLatin1Char('\n') + d->text();
}

QString FailureText(const QString& message, const std::exception& cause)
{
    return message + QLatin1Char('\n') + ErrorMessageText(cause);
}

} // namespace plat
