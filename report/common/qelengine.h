#pragma once
// Where the model meets the expression engine and the script interpreter.
// The engine installs its routines here; until then evaluating raises an
// error and scripts do nothing. Values cross this seam as QVariant: an
// invalid QVariant is the report value Null.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TQelView;

struct QelEngineHooks {
    // Evaluates an expression with the global parser; raises EQelError.
    std::function<QVariant(const QString& expr)> evaluate;
    // Compiles and runs an object's script (the object is the current one
    // while it runs); raises EQelError.
    std::function<void(TQelView* obj, const QStringList& script)> runScript;
    // Compiles the object's script (nullptr: the page's) into code; the
    // compiler's errors (none when it compiled). A script past the
    // compiler's limits cannot run at all: raises EQelError naming it.
    std::function<QStringList(TQelView* obj, const QStringList& script, QStringList& code)> compileScript;
    // Runs compiled code with the object as the current one; raises EQelError.
    std::function<void(TQelView* obj, const QStringList& code)> runCode;
    // The text of a value; without it QelDefaultValueText.
    std::function<QString(const QVariant& v)> valueText;
};

QelEngineHooks& QelEngine();

// Evaluates through the installed engine.
QVariant QelEvaluate(const QString& expr);
// The text of a report value: Null and empty give "", numbers without
// needless zeros.
QString QelValueText(const QVariant& v);
QString QelDefaultValueText(const QVariant& v);
// Null or empty.
bool QelIsNull(const QVariant& v);
