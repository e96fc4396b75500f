// Text, number and date routines; the bill-type table; tree paths.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "common/pub.h"

namespace {

struct Case {
    const char* in;
    const char* out;
};

TEST(Pub, TrimZerosAndDecimalCount)
{
    for (const Case& c : {Case{"12.500", "12.5"},
                          {"12.000", "12"},
                          {"0.0", "0"},
                          {".50", ".5"},
                          {"120", "120"},
                          {".", ""},
                          {"", ""},
                          {"100.", "100"}})
        EXPECT_EQ(TrimZeros(c.in), QString::fromLatin1(c.out)) << c.in;
    EXPECT_EQ(DecimalCount("1.2.3"), 3);
    EXPECT_EQ(DecimalCount("12"), 0);
    EXPECT_EQ(DecimalCount("12."), 0);
    EXPECT_EQ(DecimalCount("0.125"), 3);
}

TEST(Pub, IsNumberMeansAUsersNumber)
{
    for (const char* yes : {"0", "12", "-3.5", "+4", ".5", "5.", " 12.5 ", "1e3", "1.5E-2"})
        EXPECT_TRUE(IsNumber(yes)) << yes;
    for (const char* no : {"", " ", "nan", "inf", "-inf", "0x1A", "12abc", "1.2.3", "1,000", "--1", ".", "e5", "1e"})
        EXPECT_FALSE(IsNumber(no)) << no;
    EXPECT_EQ(StrToFloatOrZero(" 2.5 "), 2.5);
    EXPECT_EQ(StrToFloatOrZero("abc"), 0.0);
    EXPECT_EQ(StrToFloatOrZero("nan"), 0.0);
    EXPECT_EQ(StrToFloatOrZero(""), 0.0);
}

class Formats : public ::testing::Test {
protected:
    void SetUp() override { MainFrm = &state; }
    void TearDown() override { MainFrm = nullptr; }
    TMainFrmState state;
};

TEST_F(Formats, FormatAmount)
{
    const struct {
        const char* dec;
        const char* in;
        const char* out;
    } cases[] = {
        {"2", "", "0"},           {"2", "12", "12"},
        {"2", "12.5", "12.50"},   {"2", "12.346", "12.35"},
        {"2", "12.345", "12.35"}, {"2", "-12.345", "-12.35"},
        {"2", "abc", "abc"},      {"2", "ab.50", "ab.5"},
        {"0", "12.50", "12.5"},   {"0", "12.123456", "12.123456"},
        {"1", "0.05", "0.1"},     {"4", "1.00005", "1.0001"},
        {"2", "9.999", "10.00"},  {"3", "2.5", "2.500"},
        {"2", "-0.001", "0.00"},
    };
    for (const auto& c : cases) {
        state.TotalDecimal = QString::fromLatin1(c.dec);
        EXPECT_EQ(FormatAmount(c.in), QString::fromLatin1(c.out)) << c.dec << " " << c.in;
    }
}

TEST_F(Formats, FormatPrice)
{
    const struct {
        const char* dec;
        const char* in;
        const char* out;
    } cases[] = {
        {"2", "0", "0"},          {"2", "", "0"},           {"2", "12.5", "12.5"},      {"2", "12.50", "12.5"},
        {"2", "7", "7"},          {"2", "3.14159", "3.14"}, {"0", "3.14159", "3"},      {"0", "12.5", "13"},
        {"2", "12.005", "12.01"}, {"2", "12.001", "12"},    {"4", "0.12345", "0.1235"}, {"2", "-1.555", "-1.56"},
    };
    for (const auto& c : cases) {
        state.PriceDecimal = QString::fromLatin1(c.dec);
        EXPECT_EQ(FormatPrice(c.in), QString::fromLatin1(c.out)) << c.dec << " " << c.in;
    }
    EXPECT_THROW(FormatPrice("abc"), ConversionError);
}

TEST_F(Formats, FormatFixedWorksOnDecimalDigits)
{
    EXPECT_EQ(FormatFixed(1.005, 2), "1.01");
    EXPECT_EQ(FormatFixed(0.125, 2), "0.13");
    EXPECT_EQ(FormatFixed(99.5, 0), "100");
    EXPECT_EQ(FormatFixed(1e-7, 2), "0.00");
    EXPECT_EQ(FormatFixed(123456789.125, 2), "123456789.13");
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
    EXPECT_TRUE(IsInCurrentPeriod("2025-01-01"));
    EXPECT_FALSE(IsInCurrentPeriod("2024-02-29"));
    EXPECT_FALSE(IsInCurrentPeriod("x"));
    state.PeriodBeginDate = "";
    EXPECT_FALSE(IsInCurrentPeriod("2024-03-01"));

    EXPECT_EQ(Spaces(-1), "");
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(ZeroToEmpty("0"), "");
    EXPECT_EQ(ZeroToEmpty("0.0"), "0.0");
    EXPECT_TRUE(IsFlagOn(1));
    EXPECT_FALSE(IsFlagOn(2));
    EXPECT_FALSE(IsFlagOn(0));
}

TEST(Pub, GetPyCode)
{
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
    EXPECT_EQ(BillTypeName("99"), "99");
    EXPECT_EQ(BillTypeName("21"), "销售单");
    EXPECT_EQ(BillTypeCode("进货单"), "11");
    EXPECT_EQ(BillTypeCode(""), "");
    EXPECT_EQ(BillTypeCode("进货"), "");
    // every code and name goes both ways; codes match their enumeration
    for (const auto& b : BillTypes()) {
        EXPECT_EQ(BillTypeCode(BillTypeName(b.code)), b.code);
        EXPECT_EQ(QString::number(int(b.type)), b.code);
    }
    EXPECT_STREQ(FindBillType("54")->prefix, "RI");
    EXPECT_STREQ(FindBillType("51")->prefix, "RI");
}

using TypePath = ProgramFixture;

TEST_F(TypePath, GetTypePath)
{
    EXPECT_EQ(GetTypePath("00000", "k"), "全部仓库\\");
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
    for (const plat::Row r : db().query("select typeid, fullname, pycode from b_atype"))
        EXPECT_EQ(r.str("pycode"), GetPyCode(r.str("fullname"))) << r.str("typeid").toStdString();
}

} // namespace
