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
    if (e.foreignJournal()) return QStringLiteral("数据库文件的日志的位置上是别的东西，数据没有保存。");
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

// The code points the standard marks default-ignorable: shown as nothing
// whatever their category (a combining grapheme joiner, the Hangul fillers,
// variation selectors, tags).
bool defaultIgnorable(char32_t c)
{
    static constexpr struct {
        char32_t from, to;
    } ranges[] = {{0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
                  {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
                  {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
                  {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
                  {0xE0000, 0xE0FFF}};
    for (const auto& r : ranges)
        if (c >= r.from && c <= r.to) return true;
    return false;
}

// Whether a character shows as itself: not a control, a format character,
// a line or paragraph separator, a private-use, unassigned or surrogate
// code point, nor a default-ignorable one.
bool showsItself(char32_t c)
{
    if (c < 0x80) return c >= 0x20 && c != 0x7f;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return !defaultIgnorable(c);
    }
}

} // namespace

QString VisibleText(const QString& text)
{
    // Line breaks ("\n", and "\r\n" of the report's messages) stay; a lone
    // "\r" is written out, as it would send the line back over itself.
    const qsizetype n = text.size();
    // The code point at i and its length in UTF-16 units.
    auto at = [&](qsizetype i, int* len) -> char32_t {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            *len = 2;
            return QChar::surrogateToUcs4(c, text.at(i + 1));
        }
        *len = 1;
        return c.unicode();
    };
    auto shownAsIs = [&](qsizetype i, char32_t c) {
        if (c == U'\r') return i + 1 < n && text.at(i + 1) == u'\n';
        return c == U'\n' || showsItself(c);
    };
    qsizetype first = 0;
    for (int len = 1; first < n; first += len)
        if (!shownAsIs(first, at(first, &len))) break;
    if (first == n) return text;
    QString out;
    out.reserve(n + 8);
    out += QStringView(text).left(first);
    for (qsizetype i = first, len = 0; i < n; i += len) {
        int l = 1;
        const char32_t c = at(i, &l);
        len = l;
        if (shownAsIs(i, c))
            out += QStringView(text).mid(i, l);
        else if (c == 0)
            out += QLatin1String("\\0");
        else if (c == U'\t')
            out += QLatin1String("\\t");
        else if (c == U'\r')
            out += QLatin1String("\\r");
        else if (c < 0x80 || (c >= 0xDC80 && c <= 0xDCFF)) // a byte of a file name that is no UTF-8
            out += QStringLiteral("\\x%1").arg(QString::number(c & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        else if (c <= 0xFFFF)
            out += QStringLiteral("\\u%1").arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += QStringLiteral("\\U%1").arg(QString::number(c, 16).toUpper().rightJustified(8, QLatin1Char('0')));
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
