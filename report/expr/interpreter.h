#pragma once
// The script language of the report engine: begin ... end blocks, if, while,
// repeat, for, goto and labels. Compile turns a script into instruction
// lines whose expressions are already postfix text; Run follows them.
//
// Instruction lines (the target is a line index as two characters, low byte
// first):
//   \x01 target postfix   evaluate; 0 jumps to the target
//   \x02 target           jump
//   \x03 postfix          evaluate and drop the value; EXIT(0) ends the run
//   name blank postfix    assignment through SetVariable

#include "report/common/variant.h"
#include "report/expr/parser.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace rpt {

// A run that did not end by itself: the step budget or the size budget ran
// out, or an expression of the script could not be evaluated. The
// message names the script.
class ScriptError : public std::runtime_error {
public:
    enum class Kind { StepBudget, SizeBudget, BadExpression };
    ScriptError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromStdString(what()); }

private:
    Kind m_kind;
};

class TQelInterpretator {
public:
    static constexpr int MaxSourceBytes = 32000;
    static constexpr int MaxLabels = 101;
    static constexpr int MaxLabelLength = 16;
    static constexpr int MaxCodeLines = 65535;
    // Statements and expressions open inside each other while compiling.
    static constexpr int MaxNesting = 1000;
    static constexpr qint64 DefaultStepBudget = 5'000'000;

    TQelInterpretator();
    virtual ~TQelInterpretator();
    TQelInterpretator(const TQelInterpretator&) = delete;
    TQelInterpretator& operator=(const TQelInterpretator&) = delete;

    // Names, assignments and calls of the scripts; the base does nothing.
    virtual void GetValue(const QString& name, Variant& value);
    virtual void SetVariable(const QString& name, const Variant& value);
    virtual void DoFunction(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                            Variant& result);
    // Clears code and errors; the first syntax error goes into errors as
    // "Line L/C: message", the code holding what was compiled before it.
    virtual void Compile(const QStringList& source, QStringList& code, QStringList& errors);
    // Whether the last Compile stopped at one of the limits above (the text,
    // the labels, a label's length, the code lines, the nesting): such a
    // script cannot run at all, whoever compiled it.
    bool PastLimit() const { return m_pastLimit; }
    // Runs the lines from the first. Errors of values and functions travel
    // on; ScriptError when an expression cannot be evaluated (ExprError: what
    // is wrong after the script's name), the step budget runs out, a text or
    // the script variables would pass their size budget.
    virtual void Run(const QStringList& code);

    // The interpreter's own parser; its hooks are GetValue and DoFunction.
    TQELParser& parser() { return m_parser; }

    // Lines one run may execute before it stops with ScriptError.
    void setStepBudget(qint64 steps) { m_budget = steps; }
    qint64 stepBudget() const { return m_budget; }
    // Counts the steps of every run into *steps, so that one budget covers
    // all the runs sharing the counter (the scripts of one preparation);
    // nullptr: each outermost run has the budget to itself.
    void setSharedSteps(qint64* steps) { m_sharedSteps = steps; }
    qint64* sharedSteps() const { return m_sharedSteps; }
    // The name the budget and stop errors give the script (a cell, an object).
    void setScriptName(const QString& name) { m_scriptName = name; }
    QString scriptName() const { return m_scriptName; }

private:
    void runLines(const QStringList& code, const QString& shown);

    TQELParser m_parser;
    qint64 m_budget = DefaultStepBudget;
    qint64* m_sharedSteps = nullptr;
    QString m_scriptName;
    bool m_pastLimit = false;
};

} // namespace rpt
