#pragma once
// The one place where errors of an action end: a database or conversion
// error thrown by a command or a button is shown to the user, any
// transaction left open is rolled back first, and the program goes on.

#include "platform/errortext.h"

#include <QString>
#include <exception>
#include <functional>

using plat::ErrorMessageText;
using plat::FailureText;
using plat::StatementErrorText;

// Rolls back what is still open, then shows the error.
void ReportError(const std::exception& e);
// The same for something thrown that is no std::exception.
void ReportUnknownError();

// Runs the action; on an error rolls back what is still open, shows the
// error and returns false. Nothing escapes into a Qt signal or the event loop.
bool RunGuarded(const std::function<void()>& action);

// The same for a statement a person typed: its error reads in the
// database's own words (StatementErrorText).
bool RunStatementGuarded(const std::function<void()>& action);

// The same, showing the system's message for the action under the caption,
// followed by the cause.
bool RunGuarded(const QString& caption, const QString& failure, const std::function<void()>& action);

// The action wrapped in RunGuarded, for a signal connection.
std::function<void()> Guarded(std::function<void()> action);

// Delivers one event (the application's notify): whatever it throws is
// reported and ends only that event, which then counts as not handled.
template <class Deliver> bool DeliverGuarded(Deliver&& deliver)
{
    try {
        return deliver();
    } catch (const std::exception& e) {
        ReportError(e);
    } catch (...) {
        ReportUnknownError();
    }
    return false;
}
