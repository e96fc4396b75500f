/*
 * Runs actions so that whatever they throw ends here. Open transactions are rolled back first,
 * then a message is shown and the caller gets false. The variants differ in the text shown, and a
 * static initializer gives forms the same guard.
 */
#include "common/errorboundary.h"

#include "common/colwidths.h"
#include "common/datamodule.h"
#include "platform/db.h"
#include "platform/form.h"
#include "platform/ui.h"

#include <stdexcept>

namespace {

void rollBackOpenWork()
{
    if (!dm) return;
    plat::Database& db = dm->adocon;
    // Transactions can nest, so one rollback may not be enough; a rollback that throws ends the
    // loop, which could otherwise spin forever.
    while (db.isOpen() && db.inTransaction()) {
        try {
            db.rollback();
        } catch (...) {
            break;
        }
    }
}

} // namespace

void ReportError(const std::exception& e)
{
    // Done before the message, which would otherwise keep the transaction open until the user
    // answers it.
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

bool RunStatementGuarded(const std::function<void()>& action)
{
    return DeliverGuarded([&] {
        try {
            action();
        } catch (const plat::DbError& e) {
            // Handled inside, so DeliverGuarded does not report it a second time; other exceptions
            // pass on to it.
            rollBackOpenWork();
            plat::ui::fail(QStringLiteral("错误"), StatementErrorText(e));
            return false;
        }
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
