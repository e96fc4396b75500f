// Text, number and date routines; the bill-type table; tree paths.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "common/pub.h"

namespace {

// Pins down the exact texts and values that the shared formatting, parsing, date, pinyin,
// bill-type and tree-path routines give back. The formatting and period tests run on a bare
// program state reached through the global MainFrm: a test writes a setting into that state, then
// calls the routine, which reads it from there. The lookup and pinyin tests need no state, while
// the tree-path tests query a real database set up by ProgramFixture.
struct Case {
    const char* in;
    const char* out;
};

// MainFrm must point at the state before a routine under test reads a setting. GoogleTest builds a
// new fixture for each test, so settings don't carry over, and clearing the pointer keeps later
// tests from reaching a destroyed state.
class Formats : public ::testing::Test {
protected:
    void SetUp() override { MainFrm = &state; }
    void TearDown() override { MainFrm = nullptr; }
    TMainFrmState state;
};

// The number routines themselves are tested with the platform; here the
// decimals come from the program state.
TEST_F(Formats, AmountAndPriceTakeTheirDecimalsFromTheState)
{
    // Zero decimals mean different things for the two: an amount keeps its own digits (12.345
    // stays 12.345), but a price is rounded to a whole number (3.14159 gives 3). Negative, empty
    // and non-numeric settings count as zero, and blanks around the digit are ignored.
    const struct {
        const char* setting;
        const char* amount;
        const char* price;
    } cases[] = {
        {"2", "12.35", "3.14"},     {" 3 ", "12.345", "3.142"}, {"0", "12.345", "3"},
        {"9", "12.3450", "3.1416"}, // at most 4 decimals
        {"-1", "12.345", "3"},      {"abc", "12.345", "3"},     {"", "12.345", "3"},
    };
    for (const auto& c : cases) {
        state.TotalDecimal = state.PriceDecimal = QString::fromLatin1(c.setting);
        EXPECT_EQ(FormatAmount("12.345"), QString::fromLatin1(c.amount)) << c.setting;
        EXPECT_EQ(FormatPrice("3.14159"), QString::fromLatin1(c.price)) << c.setting;
    }
    // Different values show that each routine reads its own setting.
    state.TotalDecimal = "2";
    state.PriceDecimal = "1";
    EXPECT_EQ(FormatAmount("12.5"), "12.50");
    EXPECT_EQ(FormatPrice("12.50"), "12.5");
    EXPECT_THROW(FormatPrice("abc"), ConversionError);
    MainFrm = nullptr; // no state: no decimals
    EXPECT_EQ(FormatAmount("12.50"), "12.5");
    EXPECT_EQ(FormatPrice("12.5"), "13");
}

// A number formats as its general text would; an amount never in exponent
// form, which the general text takes below 1E-4 and from 1E15.
TEST_F(Formats, AmountAndPriceOfANumber)
{
    for (const char* setting : {"0", "2", "4"}) {
        state.TotalDecimal = state.PriceDecimal = QString::fromLatin1(setting);
        for (const double v : {0.0, -0.0, 12.345, -12.345, 1.005, 2.5, 0.125, 1e-7, 123456789012.5, 1e21, -3.0}) {
            const QString text = plat::num::numberText(v);
            // Values such as 1e-7 and 1e21 are skipped for amounts, because their general text has
            // an exponent; the table below gives their expected plain form.
            if (!text.contains(u'E')) {
                EXPECT_EQ(FormatAmount(v), FormatAmount(text)) << setting << " " << v;
            }
            EXPECT_EQ(FormatPrice(v), FormatPrice(text)) << setting << " " << v;
        }
    }
    // With two decimals 1e-7 is still a number that rounds to 0.00, but -4.44e-16, the size of
    // residue that binary arithmetic leaves, becomes a bare 0. A negative that rounds to zero
    // loses its sign, and whole numbers get no decimals.
    const struct {
        const char* setting;
        double v;
        const char* amount;
    } plain[] = {
        {"0", 1e-7, "0.0000001"},
        {"2", 1e-7, "0.00"},
        {"4", -1e-7, "0.0000"},
        {"0", 5.551115123125783e-17, "0"},
        {"2", -4.440892098500626e-16, "0"},
        {"0", 1e21, "1000000000000000000000"},
        {"2", 1.5e15, "1500000000000000"},
    };
    for (const auto& c : plain) {
        state.TotalDecimal = QString::fromLatin1(c.setting);
        EXPECT_EQ(FormatAmount(c.v), QString::fromLatin1(c.amount)) << c.setting << " " << c.v;
    }
    state.TotalDecimal = "2";
    EXPECT_EQ(FormatAmount(150.0), "150");
    EXPECT_EQ(FormatAmount(2.5), "2.50");
    // The double nearest 1.005 lies slightly below it, so 1.01 comes out only if rounding follows
    // the decimal text.
    EXPECT_EQ(FormatAmount(1.005), "1.01");
}

TEST(Pub, NumberRoutinesKeepTheirNames)
{
    EXPECT_TRUE(IsNumber(" 1e5 "));
    EXPECT_FALSE(IsNumber("nan"));
    EXPECT_EQ(StrToFloatOrZero(" 2.5 "), 2.5);
    EXPECT_EQ(StrToFloatOrZero("abc"), 0.0);
    EXPECT_EQ(StrToFloatStrict("-1.5"), -1.5);
    EXPECT_EQ(StrToIntStrict(" +12 "), 12);
    EXPECT_THROW(StrToIntStrict("1.0"), ConversionError);
    EXPECT_THROW(StrToFloatStrict("inf"), plat::ConversionError);
    EXPECT_EQ(TrimZeros("12.500"), "12.5");
    EXPECT_EQ(DecimalCount("0.125"), 3);
    EXPECT_EQ(FormatFixed(12.345, 2), "12.35");
    EXPECT_EQ(plat::numberText(150.0), "150");
}

TEST_F(Formats, DatesAndSmallRoutines)
{
    for (const char* yes : {"2024-03-05", "2024-3-5", "2024-02-29"})
        EXPECT_TRUE(IsDate(yes)) << yes;
    for (const char* no : {"", "2023-02-29", "2024/03/05", "20240305", "2024-13-01", "abc"})
        EXPECT_FALSE(IsDate(no)) << no;

    state.PeriodBeginDate = "2024-03-01";
    EXPECT_TRUE(IsInCurrentPeriod("2024-03-01"));
    // The period has a first day, itself included, but no last day.
    EXPECT_TRUE(IsInCurrentPeriod("2025-01-01"));
    EXPECT_FALSE(IsInCurrentPeriod("2024-02-29"));
    EXPECT_FALSE(IsInCurrentPeriod("x"));
    state.PeriodBeginDate = "";
    EXPECT_FALSE(IsInCurrentPeriod("2024-03-01"));

    EXPECT_EQ(Spaces(-1), "");
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(ZeroToEmpty("0"), "");
    // Only the text 0 is blanked; the comparison is not numeric.
    EXPECT_EQ(ZeroToEmpty("0.0"), "0.0");
    EXPECT_TRUE(IsFlagOn(1));
    EXPECT_FALSE(IsFlagOn(2));
    EXPECT_FALSE(IsFlagOn(0));
}

TEST(Pub, GetPyCode)
{
    // Han characters become capital pinyin initials and other characters pass unchanged, lower
    // case included. 行 gives X (xing), although 商行 reads it as hang.
    for (const Case& c : {Case{"苹果A1", "PGA1"},
                          {"abc-12", "abc-12"},
                          {"", ""},
                          {"进货单", "JHD"},
                          {"华联商行", "HLSX"},
                          {"现金", "XJ"}})
        EXPECT_EQ(GetPyCode(QString::fromUtf8(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(Pub, BillTypeLookups)
{
    EXPECT_EQ(BillTypes().size(), 29u);
    // An unknown code comes back as itself, whereas an unknown or partial name gives an empty
    // code.
    EXPECT_EQ(BillTypeName("99"), "99");
    EXPECT_EQ(BillTypeName("21"), "销售单");
    EXPECT_EQ(BillTypeCode("进货单"), "11");
    EXPECT_EQ(BillTypeCode(""), "");
    EXPECT_EQ(BillTypeCode("进货"), "");
    // every code and name goes both ways; codes match their enumeration
    for (const auto& b : BillTypes()) {
        // This holds only while names are unique: two types sharing a name would resolve to one
        // code.
        EXPECT_EQ(BillTypeCode(BillTypeName(b.code)), b.code);
        EXPECT_EQ(QString::number(int(b.type)), b.code);
    }
    // Types 54 and 51 share a prefix, so a prefix alone does not identify a type.
    EXPECT_STREQ(FindBillType("54")->prefix, "RI");
    EXPECT_STREQ(FindBillType("51")->prefix, "RI");
}

using TypePath = ProgramFixture;

TEST_F(TypePath, GetTypePath)
{
    EXPECT_EQ(GetTypePath("00000", "k"), "全部仓库\\");
    // Each level adds five digits to its parent's id, so 000010000200003 passes through 00001 and
    // 0000100002.
    db().exec("insert into b_ptype(typeid, parid, fullname) values('00001', '00000', '食品')");
    db().exec("insert into b_ptype(typeid, parid, fullname) values('0000100002', '00001', '饮料')");
    db().exec("insert into b_ptype(typeid, parid, fullname) values('000010000200003', '0000100002', '可乐')");
    EXPECT_EQ(GetTypePath("000010000200003", "p"), "全部商品\\食品\\饮料\\可乐\\");
    // a missing level gives an empty name
    EXPECT_EQ(GetTypePath("0000900001", "p"), "全部商品\\\\\\");
    EXPECT_EQ(GetTypePath("0000100003", "a"), "会计科目\\资产\\现金\\");
    EXPECT_EQ(GetTypePath("00001", "x"), "");
}

TEST_F(TypePath, DeliveredAccountsCarryTheirPinyinInitials)
{
    // The stored initials must change together with GetPyCode.
    for (const plat::Row r : db().query("select typeid, fullname, pycode from b_atype"))
        EXPECT_EQ(r.str("pycode"), GetPyCode(r.str("fullname"))) << r.str("typeid").toStdString();
}

} // namespace
