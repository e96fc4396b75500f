#include "common/errorboundary.h"

#include "common/colwidths.h"
#include "common/datamodule.h"
#include "platform/db.h"
#include "platform/form.h"
#include "platform/ui.h"

#include <sqlite3.h>
#include <stdexcept>

namespace {

QString dbFaultText(const plat::DbError& e)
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
        break;
    }
    if (e.text().startsWith(QLatin1String("no such table"))) return QStringLiteral("数据库缺少数据表，请做数据恢复。");
    return QStringLiteral("数据库操作失败，数据没有保存。");
}

void rollBackOpenWork()
{
    if (!dm) return;
    plat::Database& db = dm->adocon;
    while (db.isOpen() && db.inTransaction()) {
        try {
            db.rollback();
        } catch (...) {
            break;
        }
    }
}

} // namespace

QString ErrorMessageText(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const plat::DbError*>(&e)) return dbFaultText(*d) + QLatin1Char('\n') + d->text();
    return QString::fromUtf8(e.what());
}

QString FailureText(const QString& message, const std::exception& cause)
{
    return message + QLatin1Char('\n') + ErrorMessageText(cause);
}

void ReportError(const std::exception& e)
{
    rollBackOpenWork();
    plat::ui::fail(QStringLiteral("错误"), ErrorMessageText(e));
}

void ReportUnknownError()
{
    ReportError(std::runtime_error("未知错误。"));
}

bool RunGuarded(const std::function<void()>& action)
{
    return DeliverGuarded([&] {
        action();
        return true;
    });
}

namespace {

// The steps of every form run inside this boundary; their grids keep
// their widths in colconfig.
[[maybe_unused]] const bool kErrorBoundaryFormGuard = [] {
    plat::Form::setGuard([](const std::function<void()>& step) { return RunGuarded(step); });
    plat::Form::setWidthStore({&LoadColWidths, &SaveColWidths});
    return true;
}();

} // namespace

bool RunGuarded(const QString& caption, const QString& failure, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        rollBackOpenWork();
        plat::ui::warn(caption, FailureText(failure, e));
    } catch (...) {
        rollBackOpenWork();
        plat::ui::warn(caption, failure + QLatin1Char('\n') + QStringLiteral("未知错误。"));
    }
    return false;
}

std::function<void()> Guarded(std::function<void()> action)
{
    return [action = std::move(action)] { RunGuarded(action); };
}
