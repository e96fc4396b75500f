// The formula compiler: token bytes of formulas, the external sheets they
// name and every compile error.
#include "report/common/qelerror.h"
#include "report/export/bixformula.h"

#include <gtest/gtest.h>

namespace {

// Runs formulas through the compiler and compares the outcome with tables of expected tokens,
// sheets and messages. Expected tokens are written as hex text with blanks between the fields,
// which this helper strips before decoding. Each table case gets a compiler of its own, because a
// compiler keeps the external sheets it has met after Compile returns, until Clear empties them.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(QByteArray(h).replace(' ', ""));
}

TEST(BixFormula, Tokens)
{
    // Words are little-endian. AB10 gives 44, then row 9 as 0900, then column 27 (26 + 2 - 1) as
    // 1B, with C0 because neither part has a dollar sign; $A1 keeps only 80 for its free row and
    // a$1 only 40 for its free column. Operands come before their operator, so -2^2 negates first
    // and then raises.
    struct Case {
        const char* formula;
        const char* tokens;
    } cases[] = {
        {"A1", "44 0000 00C0"},
        {"$A$1", "44 0000 0000"},
        {"a$1", "44 0000 0040"},
        {"$A1", "44 0000 0080"},
        {"AB10", "44 0900 1BC0"},
        {"AA1", "44 0000 1AC0"},
        {"SUM(A1:B2;3)", "25 0000 0100 00C0 01C0 1E 0300 42 02 0400"},
        {"PI()", "42 00 1300"},
        {"pi ()", "42 00 1300"},
        {"-2^2", "1E 0200 13 1E 0200 07"},
        {"1+2*3", "1E 0100 1E 0200 1E 0300 05 03"},
        {"1-2-3", "1E 0100 1E 0200 04 1E 0300 04"},
        {"(1+2)*3", "1E 0100 1E 0200 03 15 1E 0300 05"},
        {"50%", "1E 3200 14"},
        {"70000", "1F 0000000000 17F140"},
        {"65534", "1E FEFF"},
        {"1.5", "1F 000000000000F83F"},
        {"1>=2", "1E 0100 1E 0200 0C"},
        {"1<>2", "1E 0100 1E 0200 0E"},
        {"\"ab\"&\"\"", "17 02 01 6100 6200 17 00 01 08"},
        {"IF(1;;2)", "1E 0100 16 1E 0200 42 03 0100"},
        {"ROUND(A1;)", "44 0000 00C0 16 42 02 1B00"},
        {"--1", "1E 0100 13 13"},
        {"1*-+2", "1E 0100 1E 0200 12 13 05"},
        {"SUM(1;-2)", "1E 0100 1E 0200 13 42 02 0400"},
        {"SUM(ABS(1);2)", "1E 0100 42 01 1800 1E 0200 42 02 0400"},
        {"Sheet2!B3", "5A 0000 0200 01C0"},
        {"'My Sheet'!A1:B2", "3B 0000 0000 0100 00C0 01C0"},
        {"[Book.xls]S!$A$1", "5A 0000 0000 0000"},
    };
    for (const Case& c : cases) {
        TBixExcelFormulaCompiler comp;
        const QByteArray expect = hex(c.tokens);
        QByteArray got;
        try {
            got = comp.Compile(QString::fromUtf8(c.formula));
        } catch (const EQelError& e) {
            // A formula that throws is reported and skipped, so the rest of the table still runs.
            ADD_FAILURE() << c.formula << ": " << e.what();
            continue;
        }
        EXPECT_EQ(got.toHex(' '), expect.toHex(' ')) << c.formula;
    }
}

TEST(BixFormula, ExternalSheets)
{
    TBixExcelFormulaCompiler comp;
    // Four references make three sheets: Data!B2 reuses the entry of Data!A1, while Data in the
    // workbook Other gets a separate one.
    comp.Compile(QStringLiteral("Data!A1+[Other]Data!A1+Data!B2+'Sheet 3'!C1"));
    ASSERT_EQ(comp.ExtRefs.Sheets.size(), 3);
    EXPECT_EQ(comp.ExtRefs.Sheets[0].Name, QStringLiteral("Data"));
    EXPECT_EQ(comp.ExtRefs.Sheets[1].Workbook, 1);
    EXPECT_EQ(comp.ExtRefs.Sheets[2].Name, QStringLiteral("Sheet 3"));
    EXPECT_EQ(comp.ExtRefs.Workbooks[1].Name, QStringLiteral("Other"));
    comp.Clear();
    EXPECT_TRUE(comp.ExtRefs.Sheets.isEmpty());
}

TEST(BixFormula, Errors)
{
    struct Case {
        const char* formula;
        const char* message;
    } cases[] = {
        {"ABC1", "Invalid cell reference [ABC1]"},
        {"A", "Invalid cell reference [A]"},
        {"A0", "Invalid cell reference [A0]"},
        {"A$", "Invalid cell reference [A$]"},
        {"A1:B", "Invalid range reference [A1:B]"},
        {"!A1", "Invalid symbol [!]"},
        {"S!A1:ZZZ1", "Invalid range reference [S!A1:ZZZ1]"},
        {"1A", "Invalid cell reference [A]"},
        {"1=>2", "Unknown operator [=>]"},
        {"FOO(1)", "Unknown function [FOO]"},
        {"(1", "Invalid brackets"},
        {"1)", "Invalid brackets"},
        {"1;2", "Parameter without function"},
        {"(1;2)", "Parameter without function"},
        {"1.2.3", "Invalid number [1.2.3]"},
        {"1#", "Invalid symbol [#]"},
        {"\"abc", "Invalid string"},
    };
    for (const Case& c : cases) {
        TBixExcelFormulaCompiler comp;
        try {
            // Returning without an exception counts as a failure too. The message may name just a
            // part of the formula: 1A is read as the number 1 followed by the reference A.
            comp.Compile(QString::fromUtf8(c.formula));
            ADD_FAILURE() << c.formula << " compiled";
        } catch (const EQelError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.formula;
        }
    }
}

} // namespace
