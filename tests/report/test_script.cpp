// The script interpreter: statements, control flow, exits, arrays, errors,
// the step budget.
#include "report/expr/interpreter.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <map>

using rpt::ScriptError;
using rpt::TQelInterpretator;
using rpt::Variant;

namespace {

// An interpreter whose variables live in a map; calls are recorded and
// SETARRAY/GETARRAY keep array elements as variables.
class MapInterpreter : public TQelInterpretator {
public:
    // Reads and writes both convert the name to upper case before the lookup. A test that touches
    // the map directly must use upper-case keys, or the script will not find its value.
    std::map<QString, Variant> vars; // upper-case names
    // One entry for each call, as the name and its three parameters joined by bars, for instance
    // SETARRAY|arr|i|5.
    QStringList calls;
    int assignments = 0;

    void GetValue(const QString& name, Variant& value) override
    {
        const auto it = vars.find(name.toUpper());
        // An unknown name leaves the value as the caller passed it.
        if (it != vars.end()) value = it->second;
    }
    void SetVariable(const QString& name, const Variant& value) override
    {
        ++assignments;
        vars[name.toUpper()] = value;
    }
    void DoFunction(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                    Variant& result) override
    {
        // Parameters arrive as the text of expressions, not as results, and are recorded that way
        // before anything is evaluated.
        calls << name + u'|' + p1.toText().trimmed() + u'|' + p2.toText().trimmed() + u'|' + p3.toText().trimmed();
        // The index and the value are evaluated here. With i = 2, arr[i] := 5 stores 5 under
        // ARR_ARR_ followed by the text of the index value, so arr[i] and arr[2] name the same
        // element.
        if (name == QLatin1String("SETARRAY"))
            vars[QStringLiteral("ARR_") + p1.toText().trimmed().toUpper() + u'_' +
                 parser().Calc(p2.toText()).toText()] = parser().Calc(p3.toText());
        // The key must be built exactly as in SETARRAY. An element never stored leaves the result
        // unchanged.
        if (name == QLatin1String("GETARRAY"))
            GetValue(QStringLiteral("ARR_") + p1.toText().trimmed().toUpper() + u'_' +
                         parser().Calc(p2.toText()).toText(),
                     result);
    }

    // Compiles (failing the test on errors) and runs.
    void exec(const QString& script)
    {
        QStringList code, errors;
        Compile(script.split(u'\n'), code, errors);
        // A failed assertion returns from this helper alone, so the calling test goes on with the
        // script not run.
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        Run(code);
    }
    // Compiles without running. An empty result means no message, which is not proof that the
    // whole script compiled: some factors stop compilation silently.
    QString errorOf(const QString& script)
    {
        QStringList code, errors;
        Compile(script.split(u'\n'), code, errors);
        return errors.join(u'\n');
    }
    // The name must be in upper case. Indexing the map adds an empty entry for a variable the
    // script never set.
    double num(const char* name) { return vars[QString::fromLatin1(name)].toDouble(); }
};

} // namespace

TEST(ScriptInterpreter, ControlFlow)
{
    // Each row gives a script, the variable to look at and its value at the end. A for loop tests
    // before its body: 1 to 3 leaves the variable at 4, while 5 to 3 skips the body and leaves it
    // at 5. A repeat loop tests afterwards, so counting until i > 5 ends at 6.
    const struct {
        const char* script;
        const char* var;
        double want;
    } cases[] = {
        {"begin x := 1; y := x + 1 end", "Y", 2},
        {"begin x := 1; end", "X", 1},
        {"begin a := 5; if a > 1 then b := 1 else b := 2 end", "B", 1},
        {"begin a := 0; if a > 1 then b := 1 else b := 2 end", "B", 2},
        {"begin b := 7; if 0 then b := 1 end", "B", 7},
        {"begin s := 0; for i := 1 to 3 do s := s + i end", "S", 6},
        {"begin s := 0; for i := 1 to 3 do s := s + i end", "I", 4}, // the loop variable after the loop
        {"begin for i := 5 to 3 do s := 9 end", "I", 5},
        {"begin i := 0; repeat i := i + 1 until i > 5 end", "I", 6},
        {"begin i := 0; repeat i := i + 1; until i > 5 end", "I", 6},
        {"begin i := 0; while i < 4 do i := i + 1 end", "I", 4},
        {"begin x := 0; 10: x := x + 1; if x < 3 then goto 10 end", "X", 3},
        {"begin x := 0; goto 20; x := 5; 20: y := 1 end", "X", 0},
        {"begin x := 1; exit; x := 2 end", "X", 1},
        {"begin x := 1; exit end", "X", 1},
        {"begin x := 1; EXIT(0); x := 2 end", "X", 1},
        {"begin x := 1; exit( 0 ); x := 2 end", "X", 2}, // not the exit form: an ordinary call
        {"begin a := 1; b := 1; if (a>0) OR (b>0) then c := 1 else c := 2 end", "C", 1}, // value 2 is true
        {"begin if TRUE then c := 1 else c := 2 end", "C", 1},
        {"begin x := 1 {a comment}; // another\n y := x + 1 end", "Y", 2},
        {"begin\n  x := 2;\n  begin y := x * 3 end\nend", "Y", 6},
        {"begin x := 0; goto 99; x := 1 end", "X", 0}, // an undefined label ends the run
    };
    for (const auto& c : cases) {
        // A new interpreter for each script keeps variables of one case from hiding a missing
        // assignment in the next.
        MapInterpreter in;
        in.exec(u8(c.script));
        EXPECT_EQ(in.num(c.var), c.want) << c.script;
    }
}

TEST(ScriptInterpreter, AssignmentsCallsAndArrays)
{
    MapInterpreter in;
    // The element is written through the variable i and read through the constant 2, so X becomes
    // 5 + 1 = 6 only if both indexes are evaluated.
    in.exec(u8("begin i := 2; arr[i] := 5; x := arr[2] + 1; Foo('a, b', 2); Bar end"));
    EXPECT_EQ(in.num("X"), 6);
    EXPECT_TRUE(in.calls.contains(u8("SETARRAY|arr|i|5"))) << in.calls.join(u' ').toStdString();
    // The comma inside the quotes must not split the parameter, and the quotes stay in the
    // recorded text. The function name arrives in upper case.
    EXPECT_TRUE(in.calls.contains(u8("FOO|'a, b'|2|")));
    // A call without parentheses gets 0 as its first parameter and empty text for the other two.
    EXPECT_TRUE(in.calls.contains(u8("BAR|0||")));

    // Chinese data fields go in brackets.
    MapInterpreter br;
    // Upper-casing does not change this name, so the key written here directly is the one GetValue
    // looks up.
    br.vars[u8("表头字段.金额")] = Variant(12.5);
    br.exec(u8("begin y := [表头字段.金额] * 2 end"));
    EXPECT_EQ(br.num("Y"), 25);
}

TEST(ScriptInterpreter, SyntaxErrorsWithLineAndColumn)
{
    // Lines and columns count from 1 and point at what stands where the missing word was expected:
    // in the "while" case the second x is at column 19. Text in a comment counts towards the
    // column, so {c} with its space moves the "then" error from 12 to 16. A script that ends too
    // early is reported on the line after its last.
    const struct {
        const char* script;
        const char* want;
    } cases[] = {
        {"begin x := 1 end.", "Line 1/14: Need \";\" or \"end\" here"},
        {"begin\n  x := 1;\n  if x > 1 x := 2\nend", "Line 3/12: Need \"then\" here"},
        {"begin\n  x := 1;\n  if {c} x > 1 x := 2\nend", "Line 3/16: Need \"then\" here"},
        {"begin // note\n  x := 1;\n  if x > 1 x := 2\nend", "Line 3/12: Need \"then\" here"},
        {"begin while x < 1 x := 2 end", "Line 1/19: Need \"do\" here"},
        {"begin for i := 1 do x := 2 end", "Line 1/18: Need \"to\" here"},
        {"begin for i := 1 to 2 x := 2 end", "Line 1/23: Need \"do\" here"},
        {"begin repeat x := 1 x := 2 until x end", "Line 1/21: Need \";\" or \"until\" here"},
        {"begin goto x end", "Line 1/12: \"goto\" label must be a number"},
        {"begin x := (1 + 2 end", "Line 1/19: Need \")\" here"},
        {"begin x := f(1 2) end", "Line 1/16: Need \",\" or \")\" here"},
        {"begin y := [abc end", "Line 1/12: Need \"]\" here"},
        {"exit", "Line 2/1: Need \":=\" here"},
        {"begin exit;x := 1 end", "Line 1/11: Need \":=\" here"},
        {"begin exit end; end", "Line 1/12: Need \":=\" here"},
        {"begin x 1 end", "Line 1/9: Need \":=\" here"},
        {"begin x := 中文 end", ""}, // no message: compilation stops there
    };
    for (const auto& c : cases) {
        MapInterpreter in;
        EXPECT_EQ(in.errorOf(u8(c.script)), u8(c.want)) << c.script;
    }
}

TEST(ScriptInterpreter, CompilerLimits)
{
    // One interpreter is used for all the limits, so each compilation must also clear the limit
    // flag left by the one before.
    MapInterpreter in;
    // A text of 32000 characters is already refused; 31999 is the longest accepted.
    EXPECT_EQ(in.errorOf(QString(32000, u' ')), QStringLiteral("Line 1/1: Script longer than 32000 bytes"));
    EXPECT_EQ(in.errorOf(QString(31999, u' ')), QString());

    // The loop makes exactly 101 labels, the highest number accepted. The second attempt below
    // appends label 102 and must fail.
    QString labels = QStringLiteral("begin ");
    for (int i = 1; i <= 101; ++i)
        labels += QString::number(i) + QStringLiteral(": x := 1; ");
    EXPECT_EQ(in.errorOf(labels + QStringLiteral("end")), QString());
    EXPECT_FALSE(in.PastLimit());
    // Only the end of the message is compared, so the position in front of it does not matter
    // here.
    EXPECT_TRUE(
        in.errorOf(labels + QStringLiteral("102: x := 1 end")).endsWith(QStringLiteral("More than 101 labels")));
    EXPECT_TRUE(in.PastLimit());
    // A label of 16 characters with its colon, and one of 17.
    EXPECT_EQ(in.errorOf(QStringLiteral("begin 123456789012345: x := 1 end")), QString());
    EXPECT_EQ(in.errorOf(QStringLiteral("begin 1234567890123456: x := 1 end")),
              QStringLiteral("Line 1/7: Label \"1234567890123456:\" longer than 16 characters"));
    EXPECT_TRUE(in.PastLimit());
    // Another syntax error is no limit.
    EXPECT_FALSE(in.errorOf(QStringLiteral("begin x := 1 end.")).isEmpty());
    // The flag separates a script that is too large from one that is merely wrong, and must be
    // down again after an ordinary syntax error.
    EXPECT_FALSE(in.PastLimit());
}

// Constructs nested inside each other are refused past the nesting limit,
// whatever the build's stack holds; a run of signs or "not" nests nothing
// and fills the whole text.
TEST(ScriptInterpreter, NestingLimit)
{
    // The message follows MaxNesting, but the rows with 990 and 1000 parentheses are fixed numbers
    // on either side of the limit. Changing the constant means moving them too.
    const QString refused = QStringLiteral("Nested deeper than %1 levels").arg(TQelInterpretator::MaxNesting);
    auto times = [](const char* s, int n) { return QString::fromLatin1(s).repeated(n); };
    // The refused rows nest through different constructs: parentheses, calls, indexes, blocks,
    // conditions, loops and labels. Repeat counts must keep the text under 32000 characters, or
    // the length error comes first: 2900 times the 11 characters of "while 1 do " plus 6 makes
    // 31906.
    const struct {
        QString script;
        bool compiles;
    } cases[] = {
        {QStringLiteral("x := ") + times("(", 990) + u'1' + times(")", 990), true},
        {QStringLiteral("x := ") + times("(", 1000) + u'1' + times(")", 1000), false},
        {QStringLiteral("x := ") + times("(", 15000) + u'1' + times(")", 15000), false},
        {QStringLiteral("x := ") + times("f(", 10000) + u'1' + times(")", 10000), false},
        {QStringLiteral("x := a") + times("[a", 10000) + times("]", 10000), false},
        {times("begin ", 3000) + times("end ", 3000), false},
        {times("if 1 then ", 3000) + QStringLiteral("x := 1"), false},
        {times("while 1 do ", 2900) + QStringLiteral("x := 1"), false},
        {times("1: ", 10000) + QStringLiteral("x := 1"), false},
        {QStringLiteral("x := ") + times("-", 31000) + u'1', true},
        {QStringLiteral("x := ") + times("not -", 5000) + QStringLiteral("1 < 2 + 3 * 4"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.left(40).toStdString());
        MapInterpreter in;
        const QString error = in.errorOf(c.script);
        if (c.compiles)
            EXPECT_EQ(error, QString());
        else
            EXPECT_TRUE(error.endsWith(refused)) << error.toStdString();
        // A limit, so that no caller runs what compiled before it.
        EXPECT_EQ(in.PastLimit(), !c.compiles);
    }

    // A run of signs ends where its expression ends: the next statement is
    // its own line.
    MapInterpreter in;
    QStringList code, errors;
    in.Compile({QStringLiteral("begin x := - not - 2 * 3 + 1 > 0 = 1; y := 2 end")}, code, errors);
    EXPECT_TRUE(errors.isEmpty());
    // One line of code for each assignment: were the signs to run past the semicolon, y would not
    // get its own line.
    ASSERT_EQ(code.size(), 2);
    EXPECT_TRUE(code[0].startsWith(QStringLiteral("x ")));
    EXPECT_TRUE(code[1].startsWith(QStringLiteral("y ")));
}

TEST(ScriptInterpreter, PartialCodeAfterASilentError)
{
    // What was compiled before the failing factor runs; the assignment in
    // which it failed is still emitted with the text read so far.
    MapInterpreter in;
    QStringList code, errors;
    in.Compile({u8("begin a := 1; b := 2 + 中文; c := 3 end")}, code, errors);
    EXPECT_TRUE(errors.isEmpty());
    // The two lines are a and the failing b. The assignment to c comes after the failure and is
    // not compiled, and the empty error list gives the caller no hint of it.
    ASSERT_EQ(code.size(), 2);
    EXPECT_TRUE(code[1].startsWith(QStringLiteral("b ")));
}

TEST(ScriptInterpreter, EndlessLoopStopsWithinTheBudget)
{
    MapInterpreter in;
    in.setStepBudget(10000);
    // The name set here is what the budget error quotes.
    in.setScriptName(QStringLiteral("A1"));
    QStringList code, errors;
    in.Compile({QStringLiteral("begin x := 0; while 1 do x := x + 1 end")}, code, errors);
    ASSERT_TRUE(errors.isEmpty());
    try {
        in.Run(code);
        // Reached only if Run returns normally, which an endless loop must not do.
        FAIL() << "the loop did not stop";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.kind(), ScriptError::Kind::StepBudget);
        EXPECT_TRUE(e.text().contains(QStringLiteral("“A1”"))) << e.what();
        EXPECT_TRUE(e.text().contains(QStringLiteral("10000")));
    }
    // X counts the finished rounds and keeps its value after the exception. Below 10000 means a
    // round costs more than one step on average; above 1000 means the loop really ran, at fewer
    // than ten steps a round.
    EXPECT_LT(in.num("X"), 10000);
    EXPECT_GT(in.num("X"), 1000);

    // goto loops count too.
    in.Compile({QStringLiteral("begin 1: goto 1 end")}, code, errors);
    EXPECT_THROW(in.Run(code), ScriptError);
}

