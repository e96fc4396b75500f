// The function registry and the function library.
#include "fakereport.h"
#include "memdata.h"

#include "report/data/dataset.h"
#include "report/expr/functions.h"

#include "platform/env.h"

using rpt::Variant;

namespace {

Variant txt(const char* s)
{
    return Variant(QString::fromUtf8(s));
}

// Dataset t with x: 1, '', 'abc', Null, 2 and y: 3, Null, 3, 0, 0.
struct AggregateFixture : ReportEnvFixture {
    void SetUp() override
    {
        ReportEnvFixture::SetUp();
        t.addField(QStringLiteral("x"));
        t.addField(QStringLiteral("y"), QString(), rpt::QelFieldKind::Number);
        t.append(QList<Variant>{Variant(1), Variant(3)});
        t.append(QList<Variant>{txt(""), Variant::null()});
        t.append(QList<Variant>{txt("abc"), Variant(3)});
        t.append(QList<Variant>{Variant::null(), Variant(0)});
        t.append(QList<Variant>{Variant(2), Variant(0)});
        // Appending is followed by a return to the first record, so every test starts at bookmark
        // 0.
        t.first();
        // The dataset is registered by address under the name t, while its own name is tQuery;
        // expressions can use either.
        report.data.AddDataSet(QStringLiteral("t"), &t);
    }
    rpt::QelMemDataSet t{QStringLiteral("tQuery")};
};

} // namespace

TEST(FunctionRegistry, RegistrationCountOrderAndLists)
{
    rpt::TQelFunctionManger& m = rpt::QelFunctionManager();
    // Stops the test here on a wrong count, before the name list is compared.
    ASSERT_EQ(m.Count(), 72);
    QStringList names;
    // Items come back in the order they were registered, so a function added in the middle moves
    // the names after it.
    for (int i = 0; i < m.Count(); ++i)
        names << m.Items(i).Name;
    EXPECT_EQ(
        names.join(u' '),
        u8("count countIf sum sumIf avg avgIf max maxIf min minIf get getIf "
           "SubStr SubStrByIndex StrRight StrLeft Upper Lower StrReplace Space Len Trim Str Pos CutEndStr Ord Chr "
           "INT Round RoundTo floor power NZ FloatToStr StrToFloat FormatFloat StrToInt IntToStr "
           "Date Time Now StrToDate StrToDateTime StrToTime FormatDate TimeOf DayOf MonthOf YearOf MonthDiff "
           "YearDiff DayDiff DayOfWeek DayOfWeekName DateToStr DateTimeToStr "
           "GetCMoney Cell AppPath Random GetMachineName LineNo ShowMessage MsgBox MsgBoxInfo MsgBoxSel iif IsNull "
           "ValIsNull Set Expr 显示信息"));

    QStringList cats, list, help;
    // The categories do not follow the order of registration: count is registered first, yet its
    // category comes fourth.
    m.GetCategories(&cats);
    EXPECT_EQ(cats.join(u','), u8("字符串,数学,日期/时间,合计,条件合计,系统,其它"));
    m.GetFunctionList(u8("合计"), &list, &help);
    EXPECT_EQ(list.join(u' '), u8("count sum avg max min get"));
    // A help entry is the argument text and the description joined by "~".
    EXPECT_EQ(help[0], u8("表名~合计记录数"));
    // An empty category name selects every function.
    m.GetFunctionList(QString(), &list, &help);
    EXPECT_EQ(list.size(), 72);
    m.GetFunctionList(u8("数学"), &list, &help);
    EXPECT_TRUE(list.contains(QStringLiteral("Random")));
    // The lists still hold the previous category's functions, so an empty result also proves that
    // they are cleared first.
    m.GetFunctionList(u8("none"), &list, &help);
    EXPECT_TRUE(list.isEmpty());

    // Lookup ignores letter case. The leading dataset argument is not counted: sum(t, t.x) counts
    // 1, sumIf counts 2 and count counts 0.
    EXPECT_EQ(m.ItemByName(QStringLiteral("SUM")).ArgCount(), 1);
    EXPECT_EQ(m.ItemByName(QStringLiteral("sumif")).ArgCount(), 2);
    EXPECT_EQ(m.ItemByName(QStringLiteral("count")).ArgCount(), 0);
    EXPECT_THROW(m.ItemByName(QStringLiteral("nothing")), rpt::VariantError);

    // Starts with a value so that the check below can tell "left untouched" from "set to empty".
    Variant r(5);
    EXPECT_FALSE(m.CallFunction(nullptr, QStringLiteral("NOTHING"), Variant(), Variant(), Variant(), r));
    EXPECT_EQ(r, Variant(5));
}

TEST(FunctionRegistry, ASecondItemOfANameIsNeverReached)
{
    // A manager of its own, so the two test entries do not land in the shared registry.
    rpt::TQelFunctionManger m;
    m.Register(
        QStringLiteral("f"), [](const auto&, Variant& r) { r = Variant(1); }, QStringLiteral("a"), {},
        rpt::TQelDataType::dtInteger, rpt::catOther, QStringLiteral("first"));
    m.Register(
        QStringLiteral("F"), [](const auto&, Variant& r) { r = Variant(2); }, QStringLiteral("b"), {},
        rpt::TQelDataType::dtInteger, rpt::catOther, QStringLiteral("second"));
    Variant r;
    // Names match without regard to case, and the item registered first wins.
    EXPECT_TRUE(m.CallFunction(nullptr, QStringLiteral("F"), Variant(), Variant(), Variant(), r));
    EXPECT_EQ(r, Variant(1));
    QStringList names, help;
    m.GetFunctionList(QString(), &names, &help);
    // Both items are listed, but each listed name is resolved by lookup, so the second row repeats
    // the first item's name and help.
    EXPECT_EQ(names, (QStringList{QStringLiteral("f"), QStringLiteral("f")}));
    EXPECT_EQ(help[1], QStringLiteral("a~first"));
}

TEST_F(ReportEnvFixture, FunctionExamples)
{
    // With x at 0, the row that divides by x must still give 0.
    report.vars.SetValue(QStringLiteral("x"), Variant(0));
    report.vars.SetValue(QStringLiteral("n"), Variant::null());
    // iif takes its first value only when the condition comes to 1: 1.4 still does, but TRUE is -1
    // and two true comparisons joined by OR give 2, so both take the second. Text positions and
    // lengths are in bytes, hence Len('中文') is 4 and Pos finds 文 at 3. floor cuts toward zero, so
    // -1.25 gives -1.2. MonthDiff ignores the days: March 2022 to January 2024 is 2 * 12 - 2 = 22.
    const struct {
        const char* expr;
        // Rows that expect an exact number check its digits as well: the square of 3703703670369
        // has 26 digits, more than a double can hold.
        Variant want;
    } cases[] = {
        {"iif(1, 'a', 'b')", txt("a")},
        {"iif(TRUE, 'a', 'b')", txt("b")},
        {"iif(1.4, 'a', 'b')", txt("a")},
        {"iif((1>0) OR (2>0), 'a', 'b')", txt("b")},
        {"iif(x<>0, 10/x, 0)", Variant(0.0)},
        {"SubStr('abcdef', 2, 3)", txt("bcd")},
        {"SubStr('abc', 0, 2)", txt("ab")},
        {"SubStr('abc', 5, 2)", txt("")},
        {"SubStrByIndex('abcdef', 2, 4)", txt("bcd")},
        {"SubStrByIndex('abcdef', 4, 2)", txt("")},
        {"StrRight('abcdef', 2)", txt("ef")},
        {"StrRight('ab', 5)", txt("ab")},
        {"StrLeft('中文字', 4)", txt("中文")},
        {"Upper('abc中')", txt("ABC中")},
        {"Lower('ABC')", txt("abc")},
        {"StrReplace('aXbXc', 'X', '-')", txt("a-b-c")},
        {"Space(3)", txt("   ")},
        {"Space(-1)", txt("")},
        {"Len('中文')", Variant(4)},
        {"Trim('  a b  ')", txt("a b")},
        {"Pos('文', '中文')", Variant(3)},
        {"Pos('z', 'abc')", Variant(0)},
        {"CutEndStr('12.5kg')", txt("12.5")},
        {"CutEndStr('456')", txt("456")},
        {"CutEndStr('')", txt("0")},
        {"CutEndStr('kg')", txt("")},
        {"Ord('65')", Variant(65)},
        {"Chr(65)", txt("A")},
        {"RoundTo(2.5, 0)", Variant(2.0)},
        {"RoundTo(3.5, 0)", Variant(4.0)},
        {"RoundTo(1.25, 1)", Variant(1.2)},
        {"floor(-1.25, 1)", Variant(-1.2)},
        {"floor(1.99, 0)", Variant(1.0)},
        {"power(2, 10)", Variant(1024.0)},
        {"power(3703703670369, 2)",
         Variant::exactNumber(13717420877904802208596161.0, QStringLiteral("13717420877904802208596161"))},
        {"power(1.1, 2)", Variant(1.21)},
        {"floor(2147483646.5 + 0.37, 2)", Variant(2147483646.87)},
        {"RoundTo(1.015, 2)", Variant(1.02)}, // a half in its digits
        {"NZ(n)", Variant(0)},
        {"NZ(3)", Variant(3.0)},
        {"IsNull(n, 5)", Variant(5.0)},
        {"ValIsNull(n)", Variant(1)},
        {"ValIsNull(0)", Variant(0)},
        {"FloatToStr(1/4)", txt("0.25")},
        {"StrToFloat('')", Variant(0.0)},
        {"StrToFloat('2.5')", Variant(2.5)},
        {"StrToInt('42')", Variant(42)},
        {"IntToStr(2.5)", txt("2")},
        {"FormatFloat('#,##0.00', 1234.5)", txt("1,234.50")},
        {"FormatFloat('0.##', 2.5)", txt("2.5")},
        {"FormatFloat('0.00;(0.00)', -3)", txt("(3.00)")},
        {"FormatFloat('0.00E+00', 12345)", txt("1.23E+04")},
        {"FormatFloat('\"¥\"0.00', 3)", txt("¥3.00")},
        // Past the 36 decimals a rounding writes: the digits, then zeros.
        {"FormatFloat('0.0000000000000000000000000000000000000000', 2.5)", txt("2.5000000000000000000000000000000000000000")},
        {"FormatDate('yyyy年mm月dd日', StrToDate('2024-03-05'))", txt("2024年03月05日")},
        {"FormatDate('yy/m/d', StrToDate('2024-03-05'))", txt("24/3/5")},
        {"FormatDate('hh:nn:ss', StrToDateTime('2024-03-05 08:07:09'))", txt("08:07:09")},
        {"DayOfWeekName(StrToDate('2024-03-03'))", txt("日")},
        {"DayOfWeek(StrToDate('2024-03-03'))", Variant(1)},
        {"DayOfWeek(StrToDate('2024-03-09'))", Variant(7)},
        {"DateTimeToStr(StrToDate('2024-03-05'))", txt("2024-03-05")},
        {"DateTimeToStr(StrToDateTime('2024-03-05 13:30:00'))", txt("2024-03-05 13:30:00")},
        {"DateToStr(StrToDateTime('2024-03-05 13:30:00'))", txt("2024-03-05")},
        {"MonthDiff(StrToDate('2023-12-15'), StrToDate('2024-01-15'))", Variant(1)},
        {"MonthDiff(StrToDate('2022-03-01'), StrToDate('2024-01-31'))", Variant(22)},
        {"MonthDiff(StrToDate('2024-05-01'), StrToDate('2024-02-01'))", Variant(-3)},
        {"YearDiff(StrToDate('2023-12-15'), StrToDate('2024-01-15'))", Variant(1)},
        {"DayDiff(StrToDate('2023-12-15'), StrToDate('2024-01-15'))", Variant(31)},
        {"DayOf(StrToDate('2024-03-05')) + MonthOf(StrToDate('2024-03-05'))", Variant(8)},
        {"YearOf(StrToDate('2024-03-05'))", Variant(2024)},
        {"TimeOf(StrToDateTime('2024-03-05 12:00:00'))", Variant(0.5)},
        {"Random(0)", Variant(0)},
        {"Expr('1+' + '2')", Variant(3.0)},
        {"Cell(2, 3)", txt("R2C3")},
        {"Cell(9, 3)", Variant()},
        {"GetMachineName()", txt("TESTPC")},
    };
    // Fixes the machine name before the table runs, so GetMachineName has one known answer on
    // every machine.
    plat::env::setComputerName(QStringLiteral("TESTPC"));
    for (const auto& c : cases)
        EXPECT_EQ(calc(c.expr), c.want) << c.expr;
    plat::env::setComputerName(QString());

    // Arguments that fail to convert travel to the caller.
    EXPECT_THROW(calc("StrToFloat('abc')"), plat::ConversionError);
    // A Null argument raises here, while NZ, IsNull and ValIsNull in the table accept it.
    EXPECT_THROW(calc("Len(n)"), plat::ConversionError);
    report.vars.SetValue(QStringLiteral("i"), Variant(2));
    EXPECT_THROW(calc("Cell(i, 3)"), plat::ConversionError); // the argument text is not evaluated
}

TEST(FunctionLibrary, AmountInCapitals)
{
    // A run of zeros inside the amount is written as a single 零, as in 1001, and zeros at the end
    // of the whole part are not written at all, as in 100000. 整 closes an amount that ends at 圆 or
    // 角 but not one that goes on to 分. The fourth decimal still has a unit, 毫, so 0.0004 is not
    // rounded away.
    const struct {
        double amount;
        const char* want;
    } cases[] = {
        {2468.75, "贰仟肆佰陆拾捌圆柒角伍分"},
        {1001, "壹仟零壹圆整"},
        {10.5, "壹拾圆零伍角整"},
        {0, "零圆整"},
        {-12.5, "负壹拾贰圆伍角整"},
        {100000, "壹拾万圆整"},
        {100000000, "壹亿圆整"},
        {100010000, "壹亿零壹万圆整"},
        {1000000000000.0, "壹万亿圆整"},
        {1200340005.6, "壹拾贰亿零叁拾肆万零伍圆陆角整"},
        {0.05, "零圆伍分"},
        {2468.05, "贰仟肆佰陆拾捌圆零伍分"},
        {0.0004, "零圆肆毫"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rpt::GetCMoney(c.amount), QString::fromUtf8(c.want)) << c.amount;
    // Thirteen integer digits are the most accepted. Only the start is compared: the leading 9
    // stands in the 万亿 place and is written 玖万.
    EXPECT_EQ(rpt::GetCMoney(9999999999999.0).left(2), QString::fromUtf8("玖万"));
    EXPECT_THROW(rpt::GetCMoney(10000000000000.0), rpt::VariantError); // 14 integer digits
}

TEST_F(AggregateFixture, AggregatesWalkTheDatasetAndReturn)
{
    // Starts away from the first record; otherwise a walk that simply rewinds would look as if it
    // had restored the position.
    t.next(); // the walk leaves the dataset here
    // y holds 3, Null, 3, 0, 0. avg divides 6 by all five records, giving 1.2, while min gives 0
    // although Null compares below it. sumIf with t.y = 0 matches the last two records and adds 0
    // + 1 twice, giving 2. When no record matches, avgIf gives the empty value, and so does an
    // unknown dataset.
    const struct {
        const char* expr;
        Variant want;
    } cases[] = {
        {"count(t)", Variant(5)},
        {"sum(t, t.x)", Variant(3.0)},        // '', 'abc' and Null skipped
        {"sum( T , t.y * 2)", Variant(12.0)}, // blanks and letter case of the name
        {"sum(tQuery, t.y)", Variant(6.0)},   // the dataset's own name
        {"avg(t, t.y)", Variant(6.0 / 5)},    // Null counts as a record
        {"max(t, t.y)", Variant(3)},
        {"min(t, t.y)", Variant(0)},
        {"get(t, t.y)", Variant(3)},
        {"countIf(t, t.y > 0)", Variant(2)},
        {"countIf(t, TRUE)", Variant(0)},                   // TRUE is -1
        {"countIf(t, (t.y > 0) OR (t.y > 1))", Variant(0)}, // value 2 is not 1
        {"sumIf(t, t.y = 0, t.y + 1)", Variant(2.0)},
        {"maxIf(t, t.y < 3, t.y)", Variant(0)},
        {"getIf(t, t.y = 0, t.x)", txt("")}, // a Null text field reads as ""
        {"avgIf(t, t.y = 9, t.y)", Variant()},
        {"sum(nothing, 1)", Variant()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calc(c.expr), c.want) << c.expr;
        // Each aggregate must put the dataset back on the record it found, here the second.
        EXPECT_EQ(t.bookmark(), 1) << c.expr;
    }
    // sum skips the empty text in x, but avg raises on it.
    EXPECT_THROW(calc("avg(t, t.x)"), plat::ConversionError); // an empty text fails avg
    // The walk was cut short by the exception, so the position and the disabled controls must be
    // restored on that path too.
    EXPECT_EQ(t.bookmark(), 1);
    EXPECT_FALSE(t.controlsDisabled());
}

// Totals past 15 significant digits show their exact digits, plain and
// through formats, and keep them through arithmetic, rounding and sums of
// sums; no figure shows in exponent form; others show as ever.
TEST_F(AggregateFixture, LargeTotalsShowTheirExactDigits)
{
    rpt::QelMemDataSet a(QStringLiteral("a"));
    a.addField(QStringLiteral("big"), QString(), rpt::QelFieldKind::Number);
    // The same amounts negated. In the first three records they come from doubles, in the later
    // ones from text.
    a.addField(QStringLiteral("neg"), QString(), rpt::QelFieldKind::Number);
    // Adds up to 5.3624781960538 from the first three records plus 120 * 0.1 = 12, a total of
    // 17.3624781960538, which fits into 15 digits.
    a.addField(QStringLiteral("small"), QString(), rpt::QelFieldKind::Number);
    // 12-digit amounts: sums of 16, 17 and 18 significant digits.
    for (const char* v : {"999999999999.99", "536247819605.38", "-999999999999.99"})
        a.append(QList<Variant>{txt(v), Variant(-std::atof(v)), Variant(std::atof(v) / 1e11)});
    // The first and third amounts cancel out and leave 536247819605.38. These 120 records add
    // 118518518531852.40, which brings the total to the 17 digits named below.
    for (int i = 0; i < 120; ++i)
        a.append(QList<Variant>{txt("987654321098.77"), txt("-987654321098.77"), Variant(0.1)});
    report.data.AddDataSet(QStringLiteral("a"), &a);
    // 536247819605.38 + 120 * 987654321098.77
    const QString total = QStringLiteral("119054766351457.78");
    // Sums, differences and products keep every digit, but a quotient falls back to 15: half of
    // the total is exactly 59527383175728.89 and shows as 59527383175728.9. avg divides by the 123
    // records and is cut in the same way.
    const struct {
        const char* expr;
        const char* want;
    } cases[] = {
        {"sum(a, a.big)", "119054766351457.78"},
        {"sum(a, a.neg)", "-119054766351457.78"},
        {"FloatToStr(sum(a, a.big))", "119054766351457.78"},
        {"FormatFloat(',0.00', sum(a, a.big))", "119,054,766,351,457.78"},
        {"FormatFloat('0.0', sum(a, a.big))", "119054766351457.8"},
        {"FormatFloat('0', sum(a, a.neg))", "-119054766351458"},
        {"FormatFloat('0.00;(0.00)', sum(a, a.neg))", "(119054766351457.78)"},
        {"FormatFloat('0.000000000000000E+00', sum(a, a.big))", "1.190547663514578E+14"},
        {"sum(a, a.big * 10)", "1190547663514577.8"},
        {"sum(a, a.big * 1000) + 0", "119054766351457780"},
        {"sum(a, a.big) * 1000 + 0.11 * 4", "119054766351457780.44"},
        {"sum(a, a.big) * 1", "119054766351457.78"},
        {"-sum(a, a.big)", "-119054766351457.78"},
        {"-(sum(a, a.neg))", "119054766351457.78"},
        {"0 - sum(a, a.big)", "-119054766351457.78"},
        {"sum(a, a.big) * 2", "238109532702915.56"},
        {"sum(a, a.big) / 2", "59527383175728.9"}, // a quotient: 15 digits
        {"FormatFloat(',0.00', sum(a, a.big) + 0)", "119,054,766,351,457.78"},
        {"RoundTo(sum(a, a.big), 1)", "119054766351457.8"},
        {"avg(a, a.big)", "967924929686.649"},
        {"sum(a, a.big) > 119054766351457", "1"},
        {"sum(a, a.big) = sum(a, a.big) + 0", "1"},
        {"sum(a, a.big) = sum(a, a.big) + 0.01", "0"},
        {"sum(a, a.small)", "17.3624781960538"}, // 15 digits as ever
        {"sum(a, a.big) - 119054766351457", "0.78"},
        {"999999999999999 + 1", "1000000000000000"},
        {"FormatFloat('', 1000000000000000)", "1000000000000000"},
        {"0.00001 * 1", "0.00001"},
    };
    // Compares the text, because two values whose doubles are equal could still show different
    // digits.
    for (const auto& c : cases)
        EXPECT_EQ(calc(c.expr).toText(), QString::fromUtf8(c.want)) << c.expr;
    const Variant sum = calc("sum(a, a.big)");
    EXPECT_EQ(sum.toDouble(), total.toDouble());
    EXPECT_EQ(sum.compare(Variant::exactNumber(total.toDouble(), total)), 0);
    // Read to 15 digits, the double is 119054766351458, which is larger than the exact total
    // ending in 457.78, so the total compares as less.
    EXPECT_EQ(sum.compare(Variant(total.toDouble())), -1); // a double knows 15 digits
    // Through a QVariant, as cells receive values.
    EXPECT_EQ(sum.toQVariant().toString(), total);
    // The QVariant must serve both uses, giving the full digits as a string and the nearest double
    // as a number.
    EXPECT_EQ(sum.toQVariant().toDouble(), total.toDouble());
    EXPECT_EQ(Variant::fromQVariant(sum.toQVariant()).toText(), total);
    EXPECT_EQ(calc("0.1 + 0.2").toText(), txt("0.3").toText());
    // ROUND gives a 32-bit integer: a total past it is refused by name.
    for (const char* e : {"ROUND(sum(a, a.big))", "Round(sum(a, a.neg))"}) {
        try {
            calc(e);
            ADD_FAILURE() << e << " gave no error";
        } catch (const rpt::VariantError& err) {
            // The message names ROUND in capitals even for the call written as "Round". The next
            // check looks for the digits anywhere in the text, so it fits the negative total as
            // well.
            EXPECT_TRUE(err.text().startsWith(QStringLiteral("函数 ROUND 的值 "))) << e;
            EXPECT_TRUE(err.text().contains(QStringLiteral("119054766351457.78"))) << e;
        }
    }
}

TEST_F(AggregateFixture, AvgAndMaxOverNull)
{
    TestDataSet u(QStringLiteral("u"));
    u.addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
    // A Null between two equal values, so avg shows whether the Null record is counted.
    for (const Variant& v : {Variant(3), Variant::null(), Variant(3)})
        u.append(QList<Variant>{v});
    report.data.AddDataSet(QStringLiteral("u"), &u);
    report.vars.SetValue(QStringLiteral("n"), Variant::null());
    // (3 + 3) / 3 records: the Null adds nothing to the sum but still counts in the divisor.
    EXPECT_EQ(calc("avg(u, u.v)"), Variant(2.0));
    // n is a report variable, so the argument is Null on every record.
    EXPECT_EQ(calc("max(u, n)"), Variant::null()); // all Null
    u.clearRecords();
    // With no records at all the result is the empty value, not Null and not a division by zero.
    EXPECT_EQ(calc("avg(u, u.v)"), Variant());
}

TEST_F(AggregateFixture, RunningAggregatesAndSelections)
{
    // A reference to the report's own item for t, so the bookmark, Working and the selection set
    // here are what the aggregates see.
    rpt::TQelDataItem& item = *report.data.FindItem(QStringLiteral("t"));
    // A style walks from its saved start to the current record.
    t.next();
    // The saved bookmark becomes the start of the walk once Working is set.
    item.SaveBookmark(); // record 2
    t.next();
    t.next(); // record 4
    // From here on the aggregates cover the saved start up to the current record, both included,
    // instead of the whole dataset.
    item.Working = true;
    EXPECT_EQ(calc("sum(t, t.y)"), Variant(3.0)); // records 2 to 4: Null, 3, 0
    EXPECT_EQ(calc("count(t)"), Variant(3));
    // Bookmarks count from 0, so 3 is the fourth record, where the dataset stood before the walk.
    EXPECT_EQ(t.bookmark(), 3);
    // Ends the partial walk, so that the selection below is tested on its own.
    item.Reset();

    // Over a selection only the selected records count.
    item.SelectRecords(rpt::GlobalParser(), QStringLiteral("t.y"), Variant(3));
    item.GotoSelected(1);
    EXPECT_EQ(calc("count(t)"), Variant(2));
    // The walk over the selection must also return to the selected record it started from.
    EXPECT_EQ(item.SelectionIndex(), 1);
}

// A page footer is measured with each record a style places: measured
// aggregates go on from their last call, and must equal a fresh walk
// whichever way the records, the start, the selection or the values move.
TEST_F(AggregateFixture, MeasuredAggregatesEqualAFreshWalk)
{
    TestDataSet d(QStringLiteral("d"));
    d.addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
    d.addField(QStringLiteral("t"));
    // i * 7 % 11 runs 0, 7, 3, 10, 6, ..., so the maximum and the sumIf condition change at uneven
    // steps. The one text that is no number sits at bookmark 9.
    for (int i = 0; i < 20; ++i)
        d.append(QList<Variant>{Variant(QString::number(i * 7 % 11) + QStringLiteral(".01")),
                                i == 9 ? txt("abc") : Variant(i)});
    report.data.AddDataSet(QStringLiteral("d"), &d);
    rpt::TQelDataItem& item = *report.data.FindItem(QStringLiteral("d"));
    // sum(t, t.y) runs over another dataset, which must not be disturbed by the moves in d. avg(d,
    // d.t) raises once its walk includes bookmark 9, so errors are compared as well.
    const char* exprs[] = {"sum(d, d.v)", "count(d)",   "sumIf(d, d.v > 5, d.v)", "max(d, d.v)",
                           "avg(d, d.v)", "get(d, d.v)", "sum(t, t.y)",            "avg(d, d.t)"};
    // Evaluates every expression twice at the current position, first plainly and then measured,
    // and expects the same text and an unmoved dataset.
    const auto same = [&](const QString& where) {
        for (const char* e : exprs) {
            const rpt::QelDataSet::Bookmark at = d.bookmark();
            QString fresh, measured;
            try {
                fresh = calc(e).toText();
            } catch (const std::exception&) {
                // A failure is turned into a text, so a measured call must fail exactly where the
                // fresh one does.
                fresh = QStringLiteral("error");
            }
            try {
                // Measuring lasts as long as this object lives. It is created inside the try
                // block, so the next expression's fresh walk runs without it.
                const rpt::QelAggregateMeasure measuring;
                measured = calc(e).toText();
            } catch (const std::exception&) {
                measured = QStringLiteral("error");
            }
            EXPECT_EQ(measured, fresh) << e << " " << where.toStdString();
            EXPECT_EQ(d.bookmark(), at) << e;
        }
    };
    const auto at = [&](int record) {
        d.gotoBookmark(record);
        same(QStringLiteral("at %1").arg(record));
    };
    d.first();
    item.SaveBookmark();
    // The walks now run from the bookmark saved at record 0 to the current record, as they do for
    // a page footer.
    item.Working = true;
    for (int r = 0; r < 12; ++r)
        at(r); // record 9 makes avg of t fail from there on
    at(4);     // back before the last measured
    // Jumps ahead over records that were not measured one by one; they must still be included.
    at(15);
    d.gotoBookmark(12);
    item.SaveBookmark(); // a new page
    for (int r = 12; r < 16; ++r)
        at(r);
    d.gotoBookmark(13);
    // Record 13 lies inside the walk from 12, and the last measured position was 15 as well. Only
    // the changed value can show that the earlier result no longer holds.
    d.setValue(0, Variant(100)); // a value changed under the measure
    at(15);
    // One past the last of the 20 records, whose bookmarks are 0 to 19.
    d.gotoBookmark(20);
    same(QStringLiteral("at the end"));
    at(16);
    item.Working = false; // the whole dataset, however the current moves
    at(3);
    at(17);
    item.Working = true;
    // Selections growing, changed inside, emptied.
    for (const std::vector<rpt::QelDataSet::Bookmark>& records :
         std::vector<std::vector<rpt::QelDataSet::Bookmark>>{{1, 3}, {1, 3, 5}, {1, 3, 5, 7}, {1, 4, 5, 7}, {1}, {}}) {
        // The step from {1, 3, 5, 7} to {1, 4, 5, 7} keeps the size and both ends, so comparing
        // only those would miss the change.
        item.SetSelection(records);
        // An empty selection has no last record to go to, so the dataset stays where it is.
        if (!records.empty()) item.GotoSelected(int(records.size()) - 1);
        same(QStringLiteral("selecting %1").arg(records.size()));
    }
    item.ClearSelection();
}

TEST_F(AggregateFixture, UnknownDatasetWarnsOnlyWhileDesigning)
{
    EXPECT_EQ(calc("sum(nothing, 1)"), Variant());
    // Outside design mode the unknown name is passed over silently.
    EXPECT_TRUE(hooks.messages.empty());
    report.state = FakeReport::Designing;
    // The expected notice is queued before the call that raises it. The value stays empty in
    // design mode too.
    hooks.expect(plat::ui::Expect::notice(u8("sum函数第一个参数必须是一个存在的表名！")));
    EXPECT_EQ(calc("sum(nothing, 1)"), Variant());
}

TEST_F(ReportEnvFixture, MessagesGoThroughTheDialogHooks)
{
    // Expects the joined text, so the argument must be evaluated before it is shown.
    hooks.expect(plat::ui::Expect::notice(u8("库存不足")));
    calc("MsgBox('库存' + '不足')");
    EXPECT_EQ(hooks.last()->caption, u8("提示"));
    EXPECT_EQ(hooks.last()->icon, plat::ui::Icon::Warning);
    calc("MsgBoxInfo('a')");
    EXPECT_EQ(hooks.last()->caption, u8("信息"));
    // The queued answer decides the result: Yes gives true here and No gives false below.
    hooks.expect(plat::ui::Expect::question(u8("继续"), plat::ui::Yes));
    EXPECT_EQ(calc("MsgBoxSel('继续？')"), Variant(true));
    EXPECT_EQ(hooks.last()->caption, u8("操作确认"));
    hooks.expect(plat::ui::Expect::question(u8("继续"), plat::ui::No));
    EXPECT_EQ(calc("MsgBoxSel('继续？')"), Variant(false));
}

TEST_F(ReportEnvFixture, SetLineNoAndScriptProcedures)
{
    // Set takes the variable's name as a value, hence the quotes, and returns 0 rather than the
    // value it stored.
    EXPECT_EQ(calc("Set('total', 5)"), Variant(0));
    EXPECT_EQ(calc("total + 1"), Variant(6.0));
    // The name is passed without quotes: the procedure receives the argument's text and can change
    // the variable behind it.
    calc("INC(total)");
    EXPECT_EQ(calc("total"), Variant(6.0));
    calc("SETARRAY(Qty, 2, 5)");
    EXPECT_EQ(calc("GETARRAY(Qty, 2)"), Variant(5.0));
    // The index is evaluated before the lookup, so 1+1 finds the element stored under 2.
    EXPECT_EQ(calc("Qty[1+1]"), Variant(5.0));
    // An array element is an ordinary script variable whose name is built from the array name and
    // the index.
    EXPECT_EQ(rpt::ScriptVars().GetVariable(QStringLiteral("Arr_Qty_2")), Variant(5.0));

    rpt::QelMemDataSet d(QStringLiteral("d"));
    report.data.AddDataSet(u8("表体字段"), &d);
    // Sets the record number that LineNo will report; the dataset itself holds no records.
    rpt::QelDataRecNo().GetItem(u8("表体字段")).SetRecNo(4);
    EXPECT_EQ(calc("LineNo(表体字段)"), Variant(4));
    report.vars.SetValue(QStringLiteral("which"), Variant(u8("表体字段")));
    // The argument's text is tried as a dataset name first. "which" is none, so its value is taken
    // as the name.
    EXPECT_EQ(calc("LineNo(which)"), Variant(4)); // not a dataset: evaluated
    // A name without a recorded number gives 0 instead of an error.
    EXPECT_EQ(calc("LineNo(never)"), Variant(0));
    // Blanks around the name are ignored.
    EXPECT_EQ(rpt::QelDataRecNo().GetRecNo(u8("  表体字段 ")), 4);
    EXPECT_EQ(rpt::QelDataRecNo().GetRecNo(QStringLiteral("NEVER")), 0);
}
