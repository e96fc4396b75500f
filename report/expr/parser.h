#pragma once
// The expression language of the report engine: infix text to postfix text,
// postfix text to a value. Names and calls the parser does not know go to two
// hooks set by the owner (the report document, a script interpreter).
//
// Postfix text: a number, name, quoted text or bracket reference as written
// and one blank; a call as its whole source text from the name to ")" with no
// blank; an operator as one character, its code (OpCode).

#include "report/common/variant.h"
#include "report/data/exprcalc.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace rpt {

// An expression whose structure cannot be evaluated. The message says what
// is wrong; the caller puts the expression and its place into context.
class ExprError : public std::runtime_error {
public:
    enum class Kind {
        Unbalanced,       // a call without its ")"
        MissingOperand,   // an operator with fewer values than it needs
        StackFull,        // more than 8 values pending
        TooManyArguments, // a call with more than three arguments
        TooDeep,          // calls nested beyond the limit
    };
    explicit ExprError(Kind kind) : std::runtime_error(messageOf(kind).toStdString()), m_kind(kind) { }
    Kind kind() const { return m_kind; }
    static QString messageOf(Kind kind);

private:
    Kind m_kind;
};

// Operator codes in postfix text.
namespace OpCode {
inline constexpr char16_t GreaterEqual = 1;
inline constexpr char16_t LessEqual = 2;
inline constexpr char16_t NotEqual = 3;
inline constexpr char16_t Or = 4;
inline constexpr char16_t And = 5;
inline constexpr char16_t Int = 6;
inline constexpr char16_t Frac = 7;
inline constexpr char16_t Negate = 9;
inline constexpr char16_t Plus = 10;
inline constexpr char16_t Str = 11;
inline constexpr char16_t Not = 12;
inline constexpr char16_t Mod = 13;
inline constexpr char16_t Round = 14;
inline constexpr char16_t Open = u'(';
inline constexpr char16_t Mul = u'*';
inline constexpr char16_t Add = u'+';
inline constexpr char16_t Sub = u'-';
inline constexpr char16_t Div = u'/';
inline constexpr char16_t Less = u'<';
inline constexpr char16_t Equal = u'=';
inline constexpr char16_t Greater = u'>';
} // namespace OpCode

// Value hook: a name in upper case (a bracket reference's inner text as
// written); stores the value into the slot, which starts empty.
using TGetPValueEvent = std::function<void(const QString& name, Variant& value)>;
// Function hook: the call's name in upper case and the source texts of up to
// three arguments as text values ("" when absent), not evaluated; stores the
// result into the slot, which starts empty.
using TFunctionEvent =
    std::function<void(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3, Variant& result)>;

class QelPageHost;
class QelReportHost;
class QelScriptObject;

// What expressions are evaluated against: the report being prepared,
// designed or evaluated, the page whose dialog runs, and the current object
// of expressions. Preparation, drawing and the designer set it and put it
// back; value resolution and scripts read it.
struct QelEvalContext {
    QelReportHost* report = nullptr;
    QelPageHost* page = nullptr;
    QelScriptObject* cell = nullptr;
};

class TQELParser final : public QelExprCalc {
public:
    static constexpr int StackSize = 8;
    // Calc and EvalPostfix nested inside each other (IF, COPY, hooks that
    // evaluate through this parser) beyond this depth throw TooDeep.
    static constexpr int MaxDepth = 200;

    TGetPValueEvent OnGetValue;
    TFunctionEvent OnFunction;
    QelEvalContext Context;

    // ToPostfix, then EvalPostfix.
    void Calc(const QString& expr, Variant& result);
    Variant Calc(const QString& expr) override;
    // The postfix text of an infix text; ";" ends it.
    static QString ToPostfix(const QString& expr);
    // The value of a postfix text: the bottom value of the stack at its end,
    // the integer 0 for an empty text.
    void EvalPostfix(const QString& postfix, Variant& result);
    Variant EvalPostfix(const QString& postfix);

private:
    // A postfix text read into its steps once, for the many times it runs.
    struct Steps;
    struct StepsOfText;
    static std::shared_ptr<const Steps> stepsOf(const QString& postfix);
    void run(const Steps& steps, Variant& result);
    Variant callBuiltIn(const QString& name, const QString& a1, const QString& a2, const QString& a3, bool& known);

    int m_depth = 0;
};

// The rank of an operator code (a lower rank binds tighter); 5 for "(".
int operatorRank(char16_t code);

} // namespace rpt
