#include "errortext.h"

#include "db.h"
#include "filewriter.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plat {

namespace {

// The Chinese line for a fault of the file or its place, or an empty text.
QString fileFaultText(const DbError& e)
{
    switch (e.systemError()) {
    case EFBIG:
        return QStringLiteral("文件太大，超过了系统允许的文件大小，数据没有保存。");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间已满，数据没有保存。");
    default:
        break;
    }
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

// The engine's words for a fault, or the system's where the engine's say
// less ("disk I/O error" for a file grown past the size limit).
QString technicalText(const DbError& e)
{
    return e.systemError() == EFBIG && e.primaryCode() == SQLITE_IOERR ? QString::fromLocal8Bit(std::strerror(EFBIG))
                                                                        : e.text();
}

} // namespace

QString ErrorMessageText(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const DbError*>(&e)) return dbFaultText(*d) + QLatin1Char('\n') + technicalText(*d);
    return QString::fromUtf8(e.what());
}

QString StatementErrorText(const std::exception& e)
{
    const auto* d = dynamic_cast<const DbError*>(&e);
    if (!d) return QString::fromUtf8(e.what());
    const QString file = fileFaultText(*d);
    return file.isEmpty() ? d->text() : file + QLatin1Char('\n') + technicalText(*d);
}

QString FailureText(const QString& message, const std::exception& cause)
{
    return message + QLatin1Char('\n') + ErrorMessageText(cause);
}

namespace {

// Characters that change how the text around them shows without showing
// themselves: direction marks, embeddings, overrides and isolates, and the
// zero-width spaces and joiners (a byte order mark among them).
bool hidesItself(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F ||
        u == 0x061C || (u >= 0x200B && u <= 0x200D) || u == 0x2060 || u == 0xFEFF;
}

} // namespace

QString VisibleText(const QString& text)
{
    // Line breaks ("\n", and "\r\n" of the report's messages) stay; a lone
    // "\r" is written out, as it would send the line back over itself.
    const qsizetype n = text.size();
    auto shownAsIs = [&](qsizetype i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r') return i + 1 < n && text.at(i + 1) == u'\n';
        return u == u'\n' || (u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f) && !hidesItself(u));
    };
    qsizetype first = 0;
    while (first < n && shownAsIs(first))
        ++first;
    if (first == n) return text;
    QString out;
    out.reserve(n + 8);
    out += QStringView(text).left(first);
    for (qsizetype i = first; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (shownAsIs(i))
            out += text.at(i);
        else if (u == 0)
            out += QLatin1String("\\0");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u < 0x80)
            out += QStringLiteral("\\x%1").arg(QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        else
            out += QStringLiteral("\\u%1").arg(QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return out;
}

int DiskFault(const std::exception& e)
{
    int system = 0;
    if (const auto* f = dynamic_cast<const FileError*>(&e)) system = f->error();
    const auto* d = dynamic_cast<const DbError*>(&e);
    if (d) system = d->systemError();
    switch (system) {
    case ENOSPC:
    case EDQUOT:
        return ENOSPC;
    case EFBIG:
    case EIO:
        return system;
    default:
        break;
    }
    if (d && d->primaryCode() == SQLITE_FULL) return ENOSPC;
    if (d && d->primaryCode() == SQLITE_IOERR) return EIO;
    return 0;
}

} // namespace plat
