// The report value and the expression parser.
#include "report/common/variant.h"
#include "report/expr/parser.h"
#include "variantprint.h"

#include <gtest/gtest.h>

#include <ostream>

using rpt::ExprError;
using rpt::TQELParser;
using rpt::Variant;
using Kind = ExprError::Kind;

namespace {

// Decodes UTF-8, so the Chinese literals in the tables below reach the Variant as the characters
// written here.
Variant exprTxt(const char* s)
{
    return Variant(QString::fromUtf8(s));
}
Variant dbl(double d)
{
    return Variant(d);
}
Variant integer(qint64 i)
{
    return Variant(i);
}

// A parser whose hooks answer a few names and record every call.
struct Hooked {
    TQELParser parser;
    // Names in the order they were looked up, with repeats kept, so a test can check both order
    // and count.
    QStringList names;
    QStringList calls; // "NAME|p1|p2|p3"

    Hooked()
    {
        // Bare names arrive in capitals, so "s*2" is answered by the S branch and gives 12.5 * 2 =
        // 25. A name matching no branch leaves v untouched, which is why "unknown" yields the
        // empty value.
        parser.OnGetValue = [this](const QString& name, Variant& v) {
            names << name;
            if (name == QLatin1String("A")) v = Variant(1);
            if (name == QLatin1String("B")) v = Variant(2);
            if (name == QLatin1String("N")) v = Variant::null();
            if (name == QLatin1String("S")) v = exprTxt("12.5");
            if (name == QLatin1String("X")) v = Variant(0.1 + 0.2); // 0.30000000000000004
        };
        // Arguments arrive as source text, not as values, so a function that needs a value runs
        // the parser again. For twice(3)+1, p1 is "3", Calc gives 3, varMul gives 6 and the outer
        // sum is 7. The call is recorded before that inner run, so an outer call precedes the ones
        // nested in its arguments.
        parser.OnFunction = [this](const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                                   Variant& r) {
            calls << name + u'|' + p1.toText() + u'|' + p2.toText() + u'|' + p3.toText();
            if (name == QLatin1String("TWICE")) r = varMul(parser.Calc(p1.toText()), Variant(2));
        };
    }
    Variant calc(const char* e) { return parser.Calc(QString::fromUtf8(e)); }
};

TEST(ExprParser, ValuesOfExpressions)
{
    // Some rows pin rules that are easy to break. Comparisons give 1 or 0 and OR adds them up, so
    // two true sides give 2. IF takes its first branch for 3>2 but not for 0.9 or -1, and
    // IF(0,'x'+1,5) shows that the branch not taken is never evaluated, as 'x'+1 would raise. COPY
    // counts code page 936 bytes from 1: start 3 in '中文字' is 文, while start 2 with count 2 covers
    // two half characters and gives nothing. Of operands left without an operator, as in "1 2",
    // the first is the result.
    const struct {
        const char* expr;
        Variant want;
    } cases[] = {
        // precedence and association
        {"1+2*3", dbl(7)},
        {"(1+2)*3", dbl(9)},
        {"2-3-4", dbl(-5)},
        {"-2+3", dbl(1)},
        {"-NOT 0", integer(-1)},
        // OR binds like "*": (a = (1 OR b)) = 2
        {"a = 1 OR b = 2", Variant::byte(0)},
        {"(a=1) OR (b=2)", integer(2)},
        {"(a=1) AND (b=2)", integer(1)},
        {"(a=1) and (b=3)", integer(0)},
        // operators
        {"5/0", dbl(0)},
        {"7/2", dbl(3.5)},
        {"7 MOD 2", integer(1)},
        {"-7 mod 2", integer(-1)},
        {"NOT 0", Variant::byte(1)},
        {"NOT 5", Variant::byte(0)},
        {"NOT TRUE", Variant::byte(0)},
        {"TRUE", Variant(true)},
        {"true+0", dbl(-1)},
        {"ROUND 2.5", integer(2)},
        {"ROUND 3.5", integer(4)},
        {"round(-2.5)", integer(-2)},
        {"INT 2.9999999999999", dbl(3)},
        {"INT 2.9", dbl(2)},
        {"INT (-2.9)", dbl(-2)},
        {"FRAC 2.75", dbl(0.75)},
        {"FRAC 1.99999999999999", dbl(0)},
        {"1,5", dbl(1.5)},
        // texts
        {"'It''s'", exprTxt("It's")},
        {"'a'+'b'", exprTxt("ab")},
        {"'3'+1", dbl(4)},
        {"s*2", dbl(25)},
        {"STR(1/0)", exprTxt("0")},
        {"STR 2.50", exprTxt("2.5")},
        {"STR TRUE", exprTxt("True")},
        {"'B' < 'a'", Variant::byte(1)},
        {"'a' = 'A'", Variant::byte(0)},
        {"'啊' < '吧'", Variant::byte(1)}, // code page 936 order, not Unicode order
        {"'中' > 'z'", Variant::byte(1)},
        {"3 >= 3", Variant::byte(1)},
        {"3 <> 3", Variant::byte(0)},
        {"2 <= 1", Variant::byte(0)},
        // Null and the empty value
        {"n + 1", Variant::null()},
        {"STR(n)", exprTxt("")},
        {"n = n", Variant::byte(1)},
        {"n < 0", Variant::byte(1)},
        {"NOT n", Variant::byte(0)},
        {"unknown < n", Variant::byte(1)},
        {"unknown = ''", Variant::byte(0)},
        {"unknown", Variant()},
        // built-in calls
        {"COPY('abcdef',2,3)", exprTxt("bcd")},
        {"copy('abcdef', 5, 10)", exprTxt("ef")},
        {"COPY('中文字',3,2)", exprTxt("文")},
        {"COPY('中文',2,2)", exprTxt("")},
        {"IF(3>2,'yes','no')", exprTxt("yes")},
        {"IF(0,'x'+1,5)", dbl(5)},
        {"IF(0.9,1,2)", dbl(2)},
        {"IF(-1,1,2)", dbl(2)},
        {"IF(1,'a')", exprTxt("a")},
        {"IF(0,'a')", integer(0)},
        {"STRTODATE('2024-03-05')", Variant::dateTime(45356)},
        {"STRTODATE('2024-03-05') + 1", Variant::dateTime(45357)},
        {"STRTODATE('2024-03-05') - STRTODATE('2024-03-01')", dbl(4)},
        {"STRTOTIME('12:00')", Variant::dateTime(0.5)},
        {"twice(3)+1", dbl(7)},
        // structure
        {"", integer(0)},
        {"1 2", dbl(1)},
        {"1 ;+2", dbl(1)},
        {"1+2)", dbl(3)},
        {"1\r\n-2", dbl(-1)},
    };
    for (const auto& c : cases) {
        // A new parser for each row, so no recorded call or parser state carries over from the row
        // before.
        Hooked h;
        EXPECT_EQ(h.calc(c.expr), c.want) << c.expr;
    }
}

TEST(ExprParser, Errors)
{
    // Returns the error kind as an int so that -1 can stand for "nothing was thrown". An exception
    // of another type leaves the lambda and fails the test.
    auto kindOf = [](const char* expr) {
        Hooked h;
        try {
            h.calc(expr);
        } catch (const ExprError& e) {
            // The exception's text must be the one listed for its kind, and the next check keeps
            // both from being empty together.
            EXPECT_EQ(QString::fromUtf8(e.what()), ExprError::messageOf(e.kind())) << expr;
            EXPECT_NE(e.what(), std::string()) << expr;
            return int(e.kind());
        }
        return -1;
    };
    EXPECT_EQ(kindOf("f(1"), int(Kind::Unbalanced));
    EXPECT_EQ(kindOf("(1"), int(Kind::Unbalanced));
    // A second NOT straight after NOT, and a minus straight after "*", are refused, although "-NOT
    // 0" in the table above is accepted.
    EXPECT_EQ(kindOf("NOT NOT 1"), int(Kind::MissingOperand));
    EXPECT_EQ(kindOf("2*-3"), int(Kind::MissingOperand));
    // Nine operands with no operator to consume them overflow the value stack, while the two of "1
    // 2" merely leave one over.
    EXPECT_EQ(kindOf("1 2 3 4 5 6 7 8 9"), int(Kind::StackFull));
    EXPECT_EQ(kindOf("f(1,2,3,4)"), int(Kind::TooManyArguments));
    // Every condition is 1, so each of the 300 levels takes its nested branch and really descends.
    // The closing parentheses match, which rules out Unbalanced as the cause.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "IF(1,";
    deep += "1" + std::string(300, ')');
    EXPECT_EQ(kindOf(deep.c_str()), int(Kind::TooDeep));

    // Conversion and variant errors of the platform.
    const struct {
        const char* expr;
        const char* message;
    } conversions[] = {
        {"IF(TRUE,1,2)", "'True' 不是有效的数值"},
        {"'a'+1", "Could not convert variant of type (String) into type (Double)"},
        {"'' < 1", "Could not convert variant of type (String) into type (Double)"},
        {"COPY(n,1,2)", "Could not convert variant of type (Null) into type (String)"},
        {"COPY('abc',1.5,2)", "'1.5' 不是有效的整数值"},
        {"1.2.3", "'1.2.3' 不是有效的数值"},
        {"STRTODATE('2024-13-01')", "'2024-13-01' 不是有效的日期"},
    };
    for (const auto& c : conversions) {
        Hooked h;
        try {
            h.calc(c.expr);
            // Reached only when calc returned normally; without it a missing error would go
            // unnoticed.
            ADD_FAILURE() << c.expr << " gave no error";
        } catch (const plat::ConversionError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.message)) << c.expr;
        }
    }
    Hooked h;
    // MOD by zero raises, unlike "5/0", which gives 0.
    EXPECT_THROW(h.calc("5 MOD 0"), rpt::VariantError);
}

// Number operators and comparisons take a double as its 15 significant
// digits, as they take longer exact figures; ROUND refuses a result past 32
// bits naming itself and the value.
TEST(ExprParser, NumbersOnTheirDecimalDigits)
{
    // Doubles near 3.7e12 lie 2^-11 apart, so the one nearest to 3703703670369.37 has the fraction
    // .3701171875; reading 15 digits first makes FRAC give 0.37. The 32-bit limit of ROUND applies
    // after rounding: -2147483648.5 goes to the even -2147483648 and still fits.
    const struct {
        const char* expr;
        const char* want;
    } cases[] = {
        {"FRAC(3703703670369 + 0.37)", "0.37"},
        {"FRAC(2147483646.5 + 0.37)", "0.87"},
        {"FRAC(-2147483646.5 - 0.37)", "-0.87"},
        {"INT(3703703670369 + 0.37)", "3703703670369"},
        {"INT(-3703703670369.99)", "-3703703670369"},
        {"FRAC X", "0.3"},
        {"INT (X * 10)", "3"},
        {"ROUND(2147483646.5 + 0.37)", "2147483647"},
        {"ROUND(-2147483648.5)", "-2147483648"},
        {"ROUND(X * 5 + 1)", "2"}, // 2.5 in its digits, halves to even
        {"X = 0.3", "1"},
        {"X > 0.3", "0"},
        {"X <= 0.3", "1"},
        {"X <> 0.3", "0"},
        {"'0.3' = X", "1"},
        {"3703703670369.37 = 3703703670369 + 0.37", "1"},
    };
    for (const auto& c : cases) {
        Hooked h;
        // Compares texts, so that the digits shown are what is tested.
        EXPECT_EQ(h.calc(c.expr).toText(), QString::fromUtf8(c.want)) << c.expr;
    }
    // 2147483647.5 lies inside the limits by its whole part, but its half goes to the even
    // 2147483648, one past the largest value. The message quotes the number before rounding.
    const struct {
        const char* expr;
        const char* message;
    } refused[] = {
        {"ROUND 2147483647.5", "函数 ROUND 的值 2147483647.5 超出整数范围（-2147483648 至 2147483647），无法取整"},
        {"ROUND(3703703670369 + 0.37)",
         "函数 ROUND 的值 3703703670369.37 超出整数范围（-2147483648 至 2147483647），无法取整"},
        {"round(-2147483649)", "函数 ROUND 的值 -2147483649 超出整数范围（-2147483648 至 2147483647），无法取整"},
    };
    for (const auto& c : refused) {
        Hooked h;
        try {
            h.calc(c.expr);
            ADD_FAILURE() << c.expr << " gave no error";
        } catch (const rpt::VariantError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.message)) << c.expr;
        }
    }
}

TEST(ExprParser, Hooks)
{
    Hooked h;
    // The second argument keeps the blank after the comma, and neither argument shows up in names,
    // because argument texts are handed over without being looked up.
    h.calc("sum(表体字段, 表体字段.金额)");
    // A bracketed name keeps its blank and its letter case; the bare abc is reported as ABC.
    h.calc("[Grid Cell] + abc + 表头字段.单据编号 + 页码#");
    // An index is turned into a call of GETARRAY with the array's name and the index text, and
    // here the array name keeps its lower case.
    h.calc("arr[3]");
    // Only G may be recorded: the condition is 0, so f is never called. Its missing arguments
    // appear as three empty texts.
    h.calc("IF(0, f(1), g())");
    EXPECT_EQ(h.calls,
              (QStringList{QString::fromUtf8("SUM|表体字段| 表体字段.金额|"), QStringLiteral("GETARRAY|arr| 3|"),
                           QStringLiteral("G|||")}));
    EXPECT_EQ(h.names,
              (QStringList{QStringLiteral("Grid Cell"), QStringLiteral("ABC"), QString::fromUtf8("表头字段.单据编号"),
                           QString::fromUtf8("页码#")}));

    // Quotes hide parentheses and commas in argument texts.
    h.calls.clear();
    // Only the outer F is recorded. The nested call stays plain text until a function chooses to
    // evaluate it.
    h.calc("f('a,(b', x(1, 2))");
    EXPECT_EQ(h.calls, (QStringList{QStringLiteral("F|'a,(b'| x(1, 2)|")}));

    // Without hooks names and calls give the empty value.
    TQELParser bare;
    EXPECT_EQ(bare.Calc(QStringLiteral("abc")), Variant());
    EXPECT_EQ(bare.Calc(QStringLiteral("f(1)")), Variant());
}

// A text is read once and run many times: each run looks its names up and
// calls its functions afresh, and raises its error where reading it stopped,
// after what comes before it.
TEST(ExprParser, TextsRunAgainAsOnTheirFirstRun)
{
    // One object serves all three runs, so the later runs meet texts this parser has already read.
    Hooked h;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        // With a = 1 and b = 2, TWICE(b) evaluates its text to 2 and gives 4, so the result is 1 +
        // 2 * 4 = 9. B is looked up twice, once outside and once inside TWICE.
        EXPECT_EQ(h.calc("a + b * TWICE(b)"), integer(9));
        EXPECT_EQ(h.calc("'It''s'"), exprTxt("It's"));
        try {
            // A is looked up and F called before the malformed number raises, and both must be on
            // record in every run.
            h.calc("a + f(2) + 1.2.3");
            ADD_FAILURE() << "no error";
        } catch (const plat::ConversionError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8("'1.2.3' 不是有效的数值"));
        }
        try {
            // This text is already in postfix order. B is looked up, then the unclosed g( raises,
            // so G never reaches calls.
            h.parser.EvalPostfix(QStringLiteral("b g(1 +"));
            ADD_FAILURE() << "no error";
        } catch (const ExprError& e) {
            EXPECT_EQ(e.kind(), Kind::Unbalanced);
        }
        EXPECT_EQ(h.names, QStringList({"A", "B", "B", "A", "B"}));
        EXPECT_EQ(h.calls, QStringList({"TWICE|b||", "F|2||"}));
        // Cleared so that each run is compared with the same lists on its own.
        h.names.clear();
        h.calls.clear();
    }
}

TEST(ExprParser, PostfixText)
{
    // Operators that are not a single symbol become control characters, for example \x03 for "<>"
    // and \x01 for ">=". Text after ";" is dropped, and an unclosed "(" stays in the output, so
    // converting does not itself raise.
    const struct {
        const char* expr;
        const char* postfix;
    } cases[] = {
        {"1+2*3", "1 2 3 *+"},
        {"a = 1 OR b = 2", "a 1 b \x04=2 ="},
        {"-NOT x", "x \x0c\x09"},
        {"sum(x, y)+1", "sum(x, y)1 +"},
        {"'It''s' + [a b]", "'It''s' [a b] +"},
        {"arr[3] <> 2", "arr[3] 2 \x03"},
        {"x >= 1 ; y", "x 1 \x01"},
        {"(1", "1 ("},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQELParser::ToPostfix(QString::fromUtf8(c.expr)), QString::fromLatin1(c.postfix)) << c.expr;
}

TEST(ReportVariant, Conversions)
{
    EXPECT_EQ(Variant(true).toText(), QStringLiteral("True"));
    EXPECT_EQ(Variant(0.1 + 0.2).toText(), QStringLiteral("0.3"));
    EXPECT_EQ(Variant(1e20).toText(), QStringLiteral("100000000000000000000")); // never an exponent
    EXPECT_EQ(Variant(-1.5e-7).toText(), QStringLiteral("-0.00000015"));
    EXPECT_EQ(Variant::dateTime(45356).toText(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(Variant::dateTime(45356.4375).toText(), QStringLiteral("2024-03-05 10:30:00"));
    EXPECT_EQ(Variant::dateTime(0.5).toText(), QStringLiteral("12:00:00"));
    // The whole part counts days from 1899-12-30 and the fraction adds time forward even when
    // negative: -1.25 is one day back, then 0.25 of a day, or 06:00.
    EXPECT_EQ(Variant::dateTime(-1.25).toDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(rpt::daysFromDate(QDate(2024, 3, 5)), 45356);
    // Seconds may be left out; 10:30 is 10.5 / 24 = 0.4375 of a day.
    EXPECT_EQ(rpt::textToDateTime(QStringLiteral("2024-03-05 10:30")), 45356.4375);

    // Halves go to the even neighbour, blanks around a number text are ignored, true counts as -1
    // and the empty value as 0.
    const struct {
        Variant v;
        qint64 want;
    } ints[] = {{dbl(2.5), 2}, {dbl(3.5), 4}, {dbl(-2.5), -2}, {exprTxt(" 2.5 "), 2}, {Variant(true), -1}, {Variant(), 0}};
    for (const auto& c : ints)
        EXPECT_EQ(c.v.toInt64(), c.want) << testing::PrintToString(c.v);
    // Null has no numeric value and raises, while the empty value above converts to 0.
    EXPECT_THROW(Variant::null().toDouble(), plat::ConversionError);
    EXPECT_THROW(Variant(1e12).toInt(), plat::ConversionError);

    // An invalid QVariant becomes the empty value, but one that has a type and holds no value
    // becomes Null.
    const struct {
        QVariant q;
        Variant want;
    } qt[] = {{QVariant(), Variant()},
              {QVariant::fromValue(nullptr), Variant::null()},
              {QVariant(QMetaType::fromType<double>()), Variant::null()},
              {QVariant(7), integer(7)},
              {QVariant(2.5), dbl(2.5)},
              {QVariant(QDate(2024, 3, 5)), Variant::dateTime(45356)},
              {QVariant(QStringLiteral("x")), exprTxt("x")}};
    for (const auto& c : qt) {
        EXPECT_EQ(Variant::fromQVariant(c.q), c.want) << testing::PrintToString(c.want);
        // Sends the wanted value out to a QVariant and back, so Null and the empty value must stay
        // distinct both ways.
        EXPECT_EQ(Variant::fromQVariant(c.want.toQVariant()), c.want) << testing::PrintToString(c.want);
    }

    EXPECT_EQ(rpt::roundEven(2.5), 2);
    EXPECT_EQ(rpt::roundEven(-3.5), -4);
}

TEST(ReportVariant, ByteCut)
{
    const QString s = QStringLiteral("abcdef"), zh = QString::fromUtf8("中文");
    const struct {
        // A reference to s or zh above, which must outlive the table.
        const QString& text;
        // Both are in bytes, with start counted from 1 and 0 treated like 1. Each character of zh
        // takes two bytes, so start 1 with count 3 ends inside 文, and that half is dropped.
        int start, count;
        const char* want;
    } cases[] = {
        {s, 2, 3, "bcd"}, {s, 0, 2, "ab"},  {s, 7, 1, ""},  {s, 2, -1, ""},   {s, 5, 10, "ef"},
        {zh, 1, 2, "中"}, {zh, 3, 9, "文"}, {zh, 2, 2, ""}, {zh, 1, 3, "中"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rpt::gbkCut(c.text, c.start, c.count), QString::fromUtf8(c.want)) << c.start << "," << c.count;
}

} // namespace
