// Numbers and their text: typed numbers, strict conversions, fixed-decimal
// and general formatting.
#include "../support/fixture.h"
#include "platform/numbers.h"

#include <charconv>
#include <cstring>
#include <iomanip>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using namespace plat::num;
using plat::ConversionError;

namespace {

// A null `out` marks an input that must be refused. Only the grouped-number table uses that; the
// trimming table needs a text in every row, since it converts `out` unchecked.
struct Case {
    const char* in;
    const char* out;
};

// Both functions work on the characters alone, so texts that are not numbers, such as "." and
// "1.2.3", still have a defined result.
TEST(Numbers, TrimZerosAndDecimalCount)
{
    // Zeros go only after a decimal point: "120" keeps its last zero, while "100." loses just the
    // point. A point with nothing left on either side goes too, so "." ends up empty.
    for (const Case& c : {Case{"12.500", "12.5"},
                          {"12.000", "12"},
                          {"0.0", "0"},
                          {".50", ".5"},
                          {"120", "120"},
                          {".", ""},
                          {"", ""},
                          {"100.", "100"}})
        EXPECT_EQ(trimZeros(c.in), QString::fromLatin1(c.out)) << c.in;
    // The count starts at the first point and takes in whatever follows: "2.3" is three
    // characters. Counting from the last point would give 1.
    EXPECT_EQ(decimalCount(u"1.2.3"), 3);
    EXPECT_EQ(decimalCount(u"12"), 0);
    EXPECT_EQ(decimalCount(u"12."), 0);
    EXPECT_EQ(decimalCount(u"0.125"), 3);
}

// What a user may type as a decimal number, its value, and the strict
// whole-number conversion of the same text. NAN: not a number.
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
// NaN can stand for a refusal because no accepted text has that value: "nan" itself is refused.
// `wholeValue` is read only when `whole` is true, so its 0 in the other rows means nothing.
struct Typed {
    const char* text;
    double number; // toNumber, NAN_ when refused
    bool whole;    // toIntStrict accepts it
    int wholeValue;
};

// One table drives four conversions, so a text accepted by one of the decimal readers and refused
// by another shows up at once.
TEST(Numbers, TypedNumbersAndStrictConversions)
{
    // The whole-number conversion goes by spelling as well as value: "1." and "1.e3" are whole in
    // value but refused for their point or exponent. Its range is that of a 32-bit int, with both
    // ends and their first neighbours outside listed. The lowest value is written as -2147483647 -
    // 1 because 2147483648 does not fit an int before the minus is applied.
    const Typed cases[] = {
        {"0", 0, true, 0},
        {"12", 12, true, 12},
        {" 1 ", 1, true, 1},
        {"\t-7\n", -7, true, -7},
        {"+4", 4, true, 4},
        {"-0", 0, true, 0},
        {"007", 7, true, 7},
        {"\u30005\u3000", 5, true, 5}, // ideographic blanks around
        {"2147483647", 2147483647.0, true, 2147483647},
        {"-2147483648", -2147483648.0, true, -2147483647 - 1},
        {"2147483648", 2147483648.0, false, 0},
        {"-2147483649", -2147483649.0, false, 0},
        {"99999999999999999999", 1e20, false, 0},
        {"-3.5", -3.5, false, 0},
        {" 12.5 ", 12.5, false, 0},
        {"1.", 1, false, 0},
        {".5", 0.5, false, 0},
        {"1e5", 1e5, false, 0},
        {"1.5E-2", 0.015, false, 0},
        {"1.e3", 1000, false, 0},
        {"1e-400", 0, false, 0}, // too small for a double: 0
        {"1e400", NAN_, false, 0},
        {"", NAN_, false, 0},
        {" ", NAN_, false, 0},
        {"-", NAN_, false, 0},
        {"+", NAN_, false, 0},
        {".", NAN_, false, 0},
        {"-.", NAN_, false, 0},
        {"nan", NAN_, false, 0},
        {"inf", NAN_, false, 0},
        {"-inf", NAN_, false, 0},
        {"infinity", NAN_, false, 0},
        {"0x10", NAN_, false, 0},
        {"0x1A", NAN_, false, 0},
        {"1,000", NAN_, false, 0},
        {"12abc", NAN_, false, 0},
        {"1.2.3", NAN_, false, 0},
        {"--1", NAN_, false, 0},
        {"+-1", NAN_, false, 0},
        {"- 1", NAN_, false, 0},
        {"1 2", NAN_, false, 0},
        {"e5", NAN_, false, 0},
        {"1e", NAN_, false, 0},
        {"1e+", NAN_, false, 0},
        {"1e5.5", NAN_, false, 0},
        {"\xef\xbc\x95", NAN_, false, 0}, // full-width digit five
    };
    for (const Typed& c : cases) {
        const QString s = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // NaN compares unequal even to itself, so the refused rows have to be found with isnan,
        // not with ==.
        const bool number = !std::isnan(c.number);
        EXPECT_EQ(isNumber(s), number);
        if (number) {
            // The comparison is exact, with no tolerance: the text must convert to the very double
            // the compiler makes of the same literal.
            EXPECT_EQ(toNumber(s), c.number);
            EXPECT_EQ(toNumberStrict(s), c.number);
            EXPECT_EQ(toNumberOrZero(s), c.number);
        } else {
            // A refusal takes three forms: an empty optional, an exception, or a plain 0. A caller
            // of the last cannot tell a refused text from a typed zero.
            EXPECT_EQ(toNumber(s), std::nullopt);
            EXPECT_THROW(toNumberStrict(s), ConversionError);
            EXPECT_EQ(toNumberOrZero(s), 0.0);
        }
        if (c.whole)
            EXPECT_EQ(toIntStrict(s), c.wholeValue);
        else
            EXPECT_THROW(toIntStrict(s), ConversionError);
    }
    // The "-0" row above cannot see the sign, because -0.0 == 0.0. This pins that toNumber keeps
    // it, unlike the formatting functions below, which write zero without a minus.
    EXPECT_TRUE(std::signbit(*toNumber(u"-0")));
}

// The message quotes the text as it was typed, blanks included, so the quoted part must be taken
// before trimming.
TEST(Numbers, ConversionErrorsNameTheText)
{
    // The last character here is the letter O, not a zero. FAIL() is reached only if nothing was
    // thrown; without it a conversion that accepted the text would pass unnoticed.
    try {
        toIntStrict(u" 1O ");
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.text(), "' 1O ' 不是有效的整数值");
    }
    try {
        toNumberStrict(u"abc");
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.text(), "'abc' 不是有效的数值");
    }
}

// Here commas are dropped wherever they stand, with no check of the groups: "1,,0" reads as 10 and
// ",-412" as -412. What is left is read as a number, and anything unreadable counts as 0 and does
// not throw, so a column can be read cell by cell.
TEST(Numbers, CellNumbersSkipGroupSeparators)
{
    const struct {
        const char* text;
        double v;
    } cases[] = {
        {"1,234.5", 1234.5}, {",-412", -412}, {"474\t,", 474}, {"1,,0", 10}, {",", 0},
        {"abc", 0},          {"nan", 0},      {"0x10", 0},     {"1e400", 0}, {" 7 ", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cellNumber(QString::fromUtf8(c.text)), c.v) << c.text;
}

// Only separators between groups of three digits make a grouped number.
TEST(Numbers, UngroupedNumbers)
{
    // The result is text, not a value: the trailing zero of "1,234.50", the plus sign and a bare
    // final point stay, and only the commas and outer blanks go. A number without any separator,
    // such as "1234.50", is refused too, so an empty result does not mean that the text is no
    // number.
    const Case cases[] = {
        {"1,234.50", "1234.50"},       {" -12,345 ", "-12345"}, {"+1,000,000", "+1000000"}, {"1,234.", "1234."},
        {"999,999.999", "999999.999"}, {"1234.50", nullptr},    {"1,23.4", nullptr},        {"12,34", nullptr},
        {"1,2345", nullptr},           {"1234,567", nullptr},   {",123", nullptr},          {"1,,234", nullptr},
        {"1,234.5,6", nullptr},        {"1,234e5", nullptr},    {"１,234", nullptr},        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto v = ungroupedNumber(QString::fromUtf8(c.in));
        // Acceptance is checked apart from the text, and the next condition needs both sides
        // present, so a wrong acceptance or refusal fails here without a null or an empty optional
        // being read.
        EXPECT_EQ(v.has_value(), c.out != nullptr) << c.in;
        if (v && c.out) {
            EXPECT_EQ(*v, QString::fromUtf8(c.out)) << c.in;
        }
    }
}

// Rounding starts from the decimal figure, not from the binary value. The double written 1.005 is
// slightly below it, so rounding its binary value would give "1.00"; from the digits 1.005 the
// half goes away from zero to "1.01". A result that rounds to zero loses its minus, a negative
// count of decimals acts as 0, and NaN is written as zero.
TEST(Numbers, FormatFixedWorksOnDecimalDigits)
{
    const struct {
        double v;
        int decimals;
        const char* out;
    } cases[] = {
        {12.345, 2, "12.35"}, {-12.345, 2, "-12.35"},
        {1.005, 2, "1.01"},   {0.125, 2, "0.13"},
        {99.5, 0, "100"},     {9.999, 2, "10.00"},
        {2.5, 3, "2.500"},    {1e-7, 2, "0.00"},
        {-0.001, 2, "0.00"},  {123456789.125, 2, "123456789.13"},
        {7, -1, "7"},         {std::numeric_limits<double>::quiet_NaN(), 2, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(c.v, c.decimals), QString::fromLatin1(c.out)) << c.v << " " << c.decimals;
}

// A whole amount stays whole ("12"), while one with a fraction is filled up or rounded to the
// decimals asked ("12.5" gives "12.50"). With 0 decimals nothing is rounded: "12.123456" comes
// back in full and "12.50" only loses its zero. A text that is no number is kept, apart from zeros
// trimmed after its point, and an empty one gives "0".
TEST(Numbers, FormatAmount)
{
    const struct {
        int dec;
        const char* in;
        const char* out;
    } cases[] = {
        {2, "", "0"},           {2, "12", "12"},
        {2, "12.5", "12.50"},   {2, "12.346", "12.35"},
        {2, "12.345", "12.35"}, {2, "-12.345", "-12.35"},
        {2, "abc", "abc"},      {2, "ab.50", "ab.5"},
        {0, "12.50", "12.5"},   {0, "12.123456", "12.123456"},
        {1, "0.05", "0.1"},     {4, "1.00005", "1.0001"},
        {2, "9.999", "10.00"},  {3, "2.5", "2.500"},
        {2, "-0.001", "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAmount(c.in, c.dec), QString::fromLatin1(c.out)) << c.dec << " " << c.in;
}

// Prices are rounded first and trimmed afterwards: "12.001" becomes 12.00 and then "12". Unlike
// formatAmount, 0 decimals here means rounding to a whole number, so "12.5" gives "13".
TEST(Numbers, FormatPrice)
{
    const struct {
        int dec;
        const char* in;
        const char* out;
    } cases[] = {
        {2, "0", "0"},          {2, "", "0"},           {2, "12.5", "12.5"},      {2, "12.50", "12.5"},
        {2, "7", "7"},          {2, "3.14159", "3.14"}, {0, "3.14159", "3"},      {0, "12.5", "13"},
        {2, "12.005", "12.01"}, {2, "12.001", "12"},    {4, "0.12345", "0.1235"}, {2, "-1.555", "-1.56"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPrice(c.in, c.dec), QString::fromLatin1(c.out)) << c.dec << " " << c.in;
    // An empty text counts as 0 in the table above, but other text that is not a number throws,
    // where formatAmount would hand it back.
    EXPECT_THROW(formatPrice(QStringLiteral("abc"), 2), ConversionError);
    EXPECT_THROW(formatPrice(QStringLiteral("nan"), 2), ConversionError);
}

// The value is rounded to 15 significant digits and trailing zeros are dropped. Plain form runs
// from 0.0001 up to 999999999999999; outside that, the exponent is written with a capital E and
// neither a plus sign nor padding, as in 1E15 and 1.234E-5.
TEST(Numbers, GeneralFormat)
{
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {150, "150"},
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {-3.25, "-3.25"},
        {0.0001, "0.0001"},
        {123456789012345.0, "123456789012345"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {0.00001234, "1.234E-5"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {-0.000123456789012345, "-0.000123456789012345"},
        {2.0 / 3.0, "0.666666666666667"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.v), QString::fromLatin1(c.text)) << c.text;
    // Every magnitude and length of digits as Qt rounds them to 15.
    std::mt19937_64 random(7);
    // The generator has a fixed seed, so a failing figure comes up again on the next run.
    for (int i = 0; i < 200000; ++i) {
        // Up to 17 digits are drawn, two more than are kept, so that both rounded and unrounded
        // figures occur.
        const int digits = 1 + int(random() % 17);
        const int exponent = int(random() % 26) - 8;
        // The drawn whole number has at most `digits` digits, and the power of ten puts its first
        // digit at `exponent`. With digits 3 and exponent 2 the factor is 1 and the figure stays
        // below 1000; with exponent -1 the factor is 0.001 and it stays below 1.
        const double v = double(qint64(random() % 100000000000000000ULL) % qint64(std::pow(10.0, digits))) *
                         std::pow(10.0, exponent - digits + 1) * (random() % 2 ? 1 : -1);
        // Besides the short figure itself, its neighbour one step nearer zero must round back to
        // the same 15 digits when the figure has no more than that, and a third of it usually
        // brings digits running past the fifteenth.
        for (const double x : {v, std::nextafter(v, 0.0), v / 3}) {
            QString qt = QString::number(x, 'g', 15);
            if (const qsizetype e = qt.indexOf(u'e'); e >= 0) continue; // the exponent form is as before
            // A zero drawn with the minus sign is -0.0. numberText writes both zeros as "0", so
            // the expected text is set here and not left to Qt.
            if (x == 0) qt = QStringLiteral("0");
            ASSERT_EQ(numberText(x), qt) << qt.toStdString();
        }
    }
}

// Column totals: the digits of each value added exactly, so a total of up
// to 15 significant digits is its column's sum to the last digit.

// The general format without an exponent: the same 15 significant digits,
// written out in full at every size.
TEST(Numbers, PlainText)
{
    // Rounding to 15 digits comes first and the zeros are filled in afterwards: 2/3 times 1e-10
    // gives ten zeros after the point and then 666666666666667, so small values keep their full
    // precision. Infinity and NaN give "0", as in the general format.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {150, "150"},
        {-0.0, "0"},
        {4e-15, "0.000000000000004"},
        {1e-5, "0.00001"},
        {-0.00005, "-0.00005"},
        {0.00001234, "0.00001234"},
        {123456789012.3456, "123456789012.346"},
        {1e15, "1000000000000000"},
        {1.5e20, "150000000000000000000"},
        {2.0 / 3.0 * 1e-10, "0.0000000000666666666666667"},
        {std::numeric_limits<double>::infinity(), "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plainText(c.v), QString::fromLatin1(c.text)) << c.text;
    // Where the general format has no exponent, the two agree.
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        // Whole numbers below 1e15 are shifted by 10 to the power of -19 to 10, which takes the
        // values well past both ends of the range where numberText writes no exponent.
        const double v = double(qint64(random() % 1000000000000000ULL)) * std::pow(10.0, int(random() % 30) - 19);
        const QString general = numberText(v);
        // With an exponent the two texts must differ, so they are read back as decimals and
        // compared by value. Where there is none, the characters themselves have to match.
        if (!general.contains(u'E')) ASSERT_EQ(plainText(v), general) << v;
        else ASSERT_EQ(*Decimal::fromText(plainText(v)), *Decimal::fromText(general)) << v;
    }
    // plainNumber works on text, not on a double: only a number written with an exponent is
    // rewritten. "12.50" keeps its zero, and "e" comes back as it is because it is no number.
    const struct {
        const char *in, *out;
    } texts[] = {
        {"4E-15", "0.000000000000004"}, {"-1.5e3", "-1500"}, {"1e-5", "0.00001"},
        {"12.50", "12.50"},             {"abc", "abc"},       {"e", "e"},
        {"", ""},
    };
    for (const auto& t : texts)
        EXPECT_EQ(plainNumber(QString::fromLatin1(t.in)), QString::fromLatin1(t.out)) << t.in;
}
// 300 times 12345678900.10 is exactly 3703703670030, a total that repeated addition of doubles
// misses, as the end of this test shows.
TEST(Numbers, DecimalSumsAreExact)
{
    // Cells that are no number add nothing. In the mixed row 7, 5, 5, 2, 0.5, -0.5 and 3 make 22,
    // taken twice is 44; "B123", the date and "e5" leave the total alone, although they hold
    // digits.
    const struct {
        std::vector<const char*> cells;
        int times;
        const char* total;
    } cases[] = {
        {{"12345678900.10"}, 300, "3703703670030"},
        {{"12,345,678,901.10"}, 300, "3703703670330"},
        {{"0.1", "0.2"}, 1000, "300"},
        {{"99999999999.99", "-99999999999.98"}, 1000, "10"},
        {{"0.001", "1000000"}, 7, "7000000.007"},
        {{"", "*", "abc", "-", "1e3", "2.5E-1"}, 4, "4001"},
        // What may start a figure, and texts that cannot.
        {{" 7 ", ",5", " ,5", "+2", ".5", "-.5", "\t3", "B123", "2026-03-04", "\xe9t\xe9", " ", "e5"}, 2, "44"},
        {{"1E300", "1E-300"}, 1, "1E300"}, // too far apart for the exact digits
    };
    for (const auto& c : cases) {
        // The same column is summed by two routes: `cells` reads each text itself, `values` is
        // given the double made by cellNumber. Both must reach the same total, so the two ways of
        // reading a cell have to agree on what counts as a number.
        DecimalSum cells, values;
        for (int i = 0; i < c.times; ++i)
            for (const char* t : c.cells) {
                cells.addCell(QString::fromLatin1(t));
                values.add(cellNumber(QString::fromLatin1(t)));
            }
        EXPECT_EQ(numberText(cells.value()), QString::fromLatin1(c.total)) << c.cells.front();
        EXPECT_EQ(numberText(values.value()), QString::fromLatin1(c.total)) << c.cells.front();
    }
    // Past 15 significant digits the total is rounded.
    DecimalSum wide;
    // The exact total is 24691357802469135.78, 19 digits. The rounding seen here comes from
    // value() and numberText, which go through a double; the sum's own text keeps the digits, as
    // the next test shows.
    wide.addCell(QStringLiteral("12345678901234567.89"));
    wide.addCell(QStringLiteral("12345678901234567.89"));
    EXPECT_EQ(numberText(wide.value()), QStringLiteral("2.46913578024691E16"));
    // The drift the sum replaces.
    double drift = 0;
    for (int i = 0; i < 300; ++i)
        drift += 12345678900.10;
    // This guards the test itself: if plain addition also gave the right text, the cases above
    // would prove nothing about exactness.
    EXPECT_NE(formatFixed(drift, 2), QStringLiteral("3703703670030.00"));
}

// A total's text comes from the exact digits: fixed decimals round halves
// away from zero, and the amount format keeps a whole total whole.
TEST(Numbers, DecimalSumTextsAreItsExactDigits)
{
    // `amount2` and `amount0` are the amount format at 2 and 0 decimals. Whether a total is whole
    // is judged on the exact digits, before rounding: 300 - 100.005 is 199.995, so it is written
    // "200.00" and not "200". At 0 decimals the digits stay unrounded.
    const struct {
        std::vector<const char*> added, taken;
        int times;
        const char *text, *fixed2, *amount2, *amount0;
    } cases[] = {
        {{"571179076446.94"}, {}, 17, "9710044299597.98", "9710044299597.98", "9710044299597.98", "9710044299597.98"},
        {{"100", "200"}, {}, 1, "300", "300.00", "300", "300"},
        {{"0.1", "0.2"}, {}, 1, "0.3", "0.30", "0.30", "0.3"},
        {{"12345678901234567.89"}, {}, 2, "24691357802469135.78", "24691357802469135.78", "24691357802469135.78",
         "24691357802469135.78"},
        {{"300"}, {"100.005"}, 1, "199.995", "200.00", "200.00", "199.995"},
        {{"0.005"}, {"0.01"}, 1, "-0.005", "-0.01", "-0.01", "-0.005"},
        {{"0.004"}, {"0.008"}, 1, "-0.004", "0.00", "0.00", "-0.004"},
        {{"1,234.50"}, {"1234.5"}, 3, "0", "0.00", "0", "0"},
        {{}, {}, 1, "0", "0.00", "0", "0"},
    };
    for (const auto& c : cases) {
        DecimalSum sum;
        // Adding and taking away alternate, so the sum has to stay exact through changes of
        // direction. In the row with "1,234.50" and "1234.5" it returns to zero three times, and
        // ends as "0" without sign or decimals.
        for (int i = 0; i < c.times; ++i) {
            for (const char* t : c.added)
                sum.addCell(QString::fromLatin1(t));
            for (const char* t : c.taken)
                sum.subtractCell(QString::fromLatin1(t));
        }
        EXPECT_EQ(sum.text(), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(sum.fixed(2), QString::fromLatin1(c.fixed2)) << c.text;
        EXPECT_EQ(formatAmount(sum, 2), QString::fromLatin1(c.amount2)) << c.text;
        EXPECT_EQ(formatAmount(sum, 0), QString::fromLatin1(c.amount0)) << c.text;
    }
}

// Decimal arithmetic: what binary doubles get wrong comes out exact, and
// stored figures are rounded once to 15 significant digits.
TEST(Numbers, DecimalArithmeticIsExact)
{
    // The optional is dereferenced unchecked, so this helper is only for texts known to be valid
    // numbers.
    auto dec = [](const char* t) { return *Decimal::fromText(QString::fromLatin1(t)); };
    const struct {
        double a, b;
        const char *sum, *difference, *product;
    } cases[] = {
        {0.1, 0.2, "0.3", "-0.1", "0.02"},
        {3, 1.1, "4.1", "1.9", "3.3"},
        {33, 0.01, "33.01", "32.99", "0.33"},
        {3.3, 0.7, "4", "2.6", "2.31"},
        {0.30000000000000004, -0.3, "0", "0.6", "-0.09"}, // the stored figure 0.3
        {12345678901.23, 98765.4321, "12345777666.6621", "12345580135.7979", "1219326311247834.171483"},
        {-2.5, 2.5, "0", "-5", "-6.25"},
    };
    for (const auto& c : cases) {
        // A Decimal built from a double takes its 15-digit figure. That is why 0.30000000000000004
        // plus -0.3 is exactly 0 in the table: the first operand is already 0.3 before anything is
        // added.
        const Decimal a(c.a), b(c.b);
        EXPECT_EQ((a + b).text(), QString::fromLatin1(c.sum)) << c.a << " " << c.b;
        EXPECT_EQ((a - b).text(), QString::fromLatin1(c.difference)) << c.a << " " << c.b;
        EXPECT_EQ((a * b).text(), QString::fromLatin1(c.product)) << c.a << " " << c.b;
        // Taking b away again must give back a itself, which holds only if neither step rounded.
        EXPECT_EQ(a + b - b, a);
    }
    // Repeated sums stay exact: 0.1 added ten times is 1, and back to 0.
    Decimal sum;
    // In doubles, ten additions of 0.1 end at 0.9999999999999999.
    for (int i = 0; i < 10; ++i)
        sum += Decimal(0.1);
    EXPECT_EQ(sum, Decimal(1));
    for (int i = 0; i < 10; ++i)
        sum -= Decimal(0.1);
    EXPECT_TRUE(sum.isZero());
    EXPECT_EQ(sum.text(), QStringLiteral("0"));
    // Far apart: past 36 significant digits the smaller part is rounded away.
    EXPECT_EQ(Decimal(1e300) + Decimal(1e-300), Decimal(1e300));
    // From 1e20 down to 1e-10 is 31 digits, within the 36 a Decimal carries, so nothing is
    // rounded. Two factors of 18 digits below fill the 36 exactly.
    EXPECT_EQ((dec("1e20") + dec("1e-10")).text(), QStringLiteral("100000000000000000000.0000000001"));
    EXPECT_EQ((dec("123456789012345678") * dec("987654321098765432")).text(),
              QStringLiteral("121932631137021794322511812221002896"));
    EXPECT_EQ((dec("1234567890123456789") * dec("1234567890123456789")).text(),
              QStringLiteral("1524157875323883675019051998750190520")); // 37 digits, rounded to 36
    // The 5 stands one place past the last nine, an exact half at the first dropped digit.
    // Rounding it away from zero carries through the whole row of nines and leaves 1.
    EXPECT_EQ((dec("0.999999999999999999999999999999999999") + dec("0.0000000000000000000000000000000000005")).text(),
              QStringLiteral("1"));
    EXPECT_EQ((-dec("0.5")).text(), QStringLiteral("-0.5"));
    // There is no negative zero among decimals: negating zero leaves the sign at 0.
    EXPECT_EQ((-Decimal()).sign(), 0);
    EXPECT_EQ(dec("-7.25").abs(), dec("7.25"));
}

// Doubles to decimals and back over figures of every kind: whole numbers,
// figures of a few decimals, 15-digit figures, random bits and values near
// powers of ten. fromDouble agrees with v's exact digits rounded to the
// digits asked, and toDouble with the nearest double of the decimal's text.
TEST(Numbers, DecimalsFromAndToDoublesOverRandomFigures)
{
    // The seed is fixed, so the figures are the same on each run.
    std::mt19937_64 rng(115);
    // Thirty digits after the point make 31 significant ones, which a Decimal holds without
    // rounding and which reach far past the 15 compared below. The length is passed on because
    // to_chars writes no terminating null.
    auto exactDigits = [](double v) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 30);
        return *Decimal::fromText(QString::fromLatin1(buf, int(r.ptr - buf)));
    };
    auto nearest = [](const Decimal& d) {
        const QByteArray t = d.text().toLatin1();
        double v = 0;
        std::from_chars(t.constData(), t.constData() + t.size(), v);
        return v;
    };
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        // Whole numbers from -5e14 up to just below 5e14 have at most 15 digits, so the figures
        // built from them start out as ones a double can carry.
        const long long whole = (long long)(rng() % 1000000000000000ULL) - 500000000000000LL;
        const int scale = int(rng() % 20);
        switch (i % 5) {
        case 0: values.push_back(double(whole % 100000000)); break;
        case 1: values.push_back(double(whole % 10000000000LL) / 10000); break;
        case 2: values.push_back(double(whole) / std::pow(10.0, scale)); break;
        case 3: {
            double v = 0;
            const unsigned long long bits = rng();
            // The bits are copied, since reading an integer through a double pointer is undefined.
            // Infinities and NaN are left out because they have no digits to compare.
            std::memcpy(&v, &bits, sizeof v);
            if (std::isfinite(v)) values.push_back(v);
            break;
        }
        // One step below or above a power of ten, in turn. Just below, rounding carries through a
        // row of nines into a new leading digit, the place where a digit count is easily off by
        // one.
        default: values.push_back(std::nextafter(std::pow(10.0, scale - 8), (i / 5) % 2 ? 0.0 : 1e300)); break;
        }
    }
    // Chosen edges: 1e15 - 0.5 is a tie at the fifteenth digit that carries to 1e15,
    // 1000000000000.125 is another tie, and 5e-324 is the smallest double above zero.
    values.insert(values.end(), {0.1 + 0.2, 1e15, 999999999999999.0, 1e15 - 0.5, 0.000001, 5e-324, 1.7e308,
                                 1000000000000.125, 0.5, -2.5});
    for (double v : values) {
        for (int n : {15, 4, 1}) {
            const Decimal d = Decimal::fromDouble(v, n);
            const Decimal exact = exactDigits(v);
            // The exact digits rounded to n significant, halves away from
            // zero, as the reference.
            const QString text = exact.text();
            int digits = 0;
            // Leading zeros are not significant, so counting starts at the first digit other than
            // 0; later zeros count.
            for (QChar c : text)
                if (c.isDigit() && (digits > 0 || c != u'0')) ++digits;
            const int decimals = text.contains(u'.') ? int(text.size() - text.indexOf(u'.') - 1) : 0;
            // Significant digits are turned into decimals: for "12.375" at 4 digits there are 5
            // digits and 3 decimals, so it is rounded to 3 - (5 - 4) = 2 decimals and gives 12.38.
            // For a long whole number the result is negative, which rounds to tens, hundreds and
            // so on.
            const Decimal ref = digits <= n ? exact : exact.roundedTo(decimals - (digits - n));
            ASSERT_EQ(d.text(), ref.text()) << std::setprecision(17) << v << " at " << n;
        }
        const Decimal d(v);
        ASSERT_EQ(d.toDouble(), nearest(d)) << std::setprecision(17) << v;
    }
}

TEST(Numbers, DecimalRoundingQuotientsAndText)
{
    auto dec = [](const char* t) { return *Decimal::fromText(QString::fromLatin1(t)); };
    // `rounded` is 15 significant digits, `cents` 2 decimals and `hundreds` -2 decimals. Each
    // starts from the original digits: 149.9999999999999999 gives 150 at 15 digits but 100 at
    // hundreds, where rounding the 150 again would give 200.
    const struct {
        const char *in, *rounded, *cents, *hundreds;
    } rounding[] = {
        {"0.30000000000000004", "0.3", "0.3", "0"},
        {"0.6300000000000003", "0.63", "0.63", "0"},
        {"1234567890.12345678", "1234567890.12346", "1234567890.12", "1234567900"},
        {"-1234567890.123455", "-1234567890.12346", "-1234567890.12", "-1234567900"},
        {"0.005", "0.005", "0.01", "0"},
        {"-0.005", "-0.005", "-0.01", "0"},
        {"-0.004", "-0.004", "0", "0"},
        {"99.995", "99.995", "100", "100"},
        {"149.9999999999999999", "150", "150", "100"},
        {"-150", "-150", "-150", "-200"},
        {"0.000012345678901234567", "0.0000123456789012346", "0", "0"},
    };
    for (const auto& c : rounding) {
        const Decimal d = dec(c.in);
        EXPECT_EQ(d.rounded().text(), QString::fromLatin1(c.rounded)) << c.in;
        EXPECT_EQ(d.roundedTo(2).text(), QString::fromLatin1(c.cents)) << c.in;
        EXPECT_EQ(d.roundedTo(-2).text(), QString::fromLatin1(c.hundreds)) << c.in;
    }
    // Quotients carry 15 significant digits.
    const struct {
        // The limit of 15 digits holds even where the quotient is exact: 123456789012345678
        // divided by 1 gives 123456789012346000.
        const char *a, *b, *q;
    } quotients[] = {
        {"1", "3", "0.333333333333333"},
        {"2", "3", "0.666666666666667"},
        {"-2", "3", "-0.666666666666667"},
        {"0.3", "3", "0.1"},
        {"10", "4", "2.5"},
        {"1000000", "0.001", "1000000000"},
        {"123456789012345678", "1", "123456789012346000"},
        {"1", "7000000", "0.000000142857142857143"},
        {"0", "5", "0"},
    };
    for (const auto& c : quotients)
        EXPECT_EQ(dec(c.a).quotient(dec(c.b))->text(), QString::fromLatin1(c.q)) << c.a << "/" << c.b;
    // Division by zero gives an empty optional, so a caller has to check before using the result.
    EXPECT_FALSE(dec("1").quotient(Decimal()).has_value());

    // Built from doubles: a stored figure's 15 digits, or n digits.
    EXPECT_EQ(Decimal(0.1 + 0.2).text(), QStringLiteral("0.3"));
    // Asking for 17 digits shows the binary noise that 15 digits round away.
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2, 17).text(), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2, 15).text(), QStringLiteral("0.3"));
    EXPECT_EQ(Decimal(1234567890.123456).text(), QStringLiteral("1234567890.12346"));
    EXPECT_EQ(Decimal(1.5e20).text(), QStringLiteral("150000000000000000000"));
    EXPECT_EQ(Decimal(-1e-7).text(), QStringLiteral("-0.0000001"));
    EXPECT_EQ(Decimal(std::numeric_limits<double>::quiet_NaN()).text(), QStringLiteral("0"));
    EXPECT_EQ(Decimal(-0.0).sign(), 0);
    EXPECT_EQ(Decimal(123456789LL * 1000000).text(), QStringLiteral("123456789000000"));
    EXPECT_EQ(Decimal(-42).toDouble(), -42.0);
    // 17 significant digits are enough to tell any two doubles apart, so the way there and back
    // must give the identical value, the largest double included.
    for (double v : {0.1, 1.1 * 3, 1e-300, 1.7976931348623157e308, -123.456})
        EXPECT_EQ(Decimal::fromDouble(v, 17).toDouble(), v) << v;
    // Texts as isNumber() reads them.
    EXPECT_EQ(dec(" -12.50 ").text(), QStringLiteral("-12.5"));
    EXPECT_EQ(dec("1e3").text(), QStringLiteral("1000"));
    EXPECT_EQ(dec("2.5E-1").text(), QStringLiteral("0.25"));
    // Too small a figure is read as 0, while one too large for a double, such as "1e999" below, is
    // refused, just as toNumber does it.
    EXPECT_EQ(dec("1e-400").text(), QStringLiteral("0"));
    for (const char* bad : {"", "-", "abc", "1,234", "nan", "inf", "0x10", "1e999"})
        EXPECT_FALSE(Decimal::fromText(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(dec("12.345").fixed(2), QStringLiteral("12.35"));
    EXPECT_EQ(dec("-0.001").fixed(2), QStringLiteral("0.00"));
    // Order.
    EXPECT_LT(dec("-1"), dec("0.5"));
    // The two differ only in the seventeenth decimal. Comparison uses the full digits, not the
    // 15-digit figure, under which they would be equal.
    EXPECT_LT(dec("0.1"), dec("0.10000000000000001"));
    EXPECT_GT(dec("1e20"), dec("99999999999999999999.9999"));
    // Trailing zeros have no part in equality, so one value has no unequal spellings.
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("0.1") + dec("0.2"), dec("0.3"));
}

} // namespace

// A double that is an exact tie at the digit after the last kept rounds half
// away from zero everywhere, so a total is the sum of the figures its cells
// show; a double near a tie rounds to its nearer side.
TEST(Numbers, ExactBinaryTiesRoundHalfAwayFromZero)
{
    // Eighths are exact in binary, so 1000000000000.125 really lies halfway at its sixteenth
    // digit; rounding halves to even would give .12. The neighbours .1249 and .1251 show that only
    // a true tie is pushed away from zero.
    const struct {
        double v;
        const char* fifteen;
    } ties[] = {
        {1000000000000.125, "1000000000000.13"},
        {-1000000000000.125, "-1000000000000.13"},
        {1000000000000.375, "1000000000000.38"},
        {0.5, "0.5"},
        {9007199254740993.0, "9007199254740990"}, // not a tie: 9007199254740992
        {100000000000000.5, "100000000000001"},
        {1000000000000.1249, "1000000000000.12"},
        {1000000000000.1251, "1000000000000.13"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& c : ties) {
        EXPECT_EQ(Decimal(c.v).text(), QString::fromLatin1(c.fifteen)) << c.v;
        EXPECT_EQ(Decimal::fromDouble(c.v, 15).text(), QString::fromLatin1(c.fifteen)) << c.v;
    }
    // Half to even would give 2 here.
    EXPECT_EQ(Decimal::fromDouble(2.5, 1).text(), QStringLiteral("3"));
    EXPECT_EQ(Decimal::fromDouble(-2.5, 1).text(), QStringLiteral("-3"));
    EXPECT_EQ(Decimal::fromDouble(0.125, 2).text(), QStringLiteral("0.13"));
    EXPECT_EQ(Decimal::fromDouble(0.1, 1).text(), QStringLiteral("0.1"));
    // The same figure through text, fixed decimals and the general format: if one of these rounded
    // ties differently, a value would be shown in two ways.
    EXPECT_EQ(formatAmount(QStringLiteral("1000000000000.125"), 2), QStringLiteral("1000000000000.13"));
    EXPECT_EQ(formatFixed(1000000000000.125, 2), QStringLiteral("1000000000000.13"));
    EXPECT_EQ(formatFixed(-1000000000000.125, 2), QStringLiteral("-1000000000000.13"));
    EXPECT_EQ(numberText(1000000000000.125), QStringLiteral("1000000000000.13"));
    // A total of two such figures is the sum of what each cell shows.
    DecimalSum sum;
    // Each value is taken at its 15-digit figure as it is added: .13 + .13 = .26. Adding the raw
    // .125 twice would give .25, a cent less than the two cells show.
    sum.add(1000000000000.125);
    sum.add(1000000000000.125);
    EXPECT_EQ(sum.fixed(2), QStringLiteral("2000000000000.26"));
    EXPECT_EQ(formatAmount(sum, 2), QStringLiteral("2000000000000.26"));
    // The general format past its plain range, from the same digits.
    EXPECT_EQ(numberText(1.5e20), QStringLiteral("1.5E20"));
    EXPECT_EQ(numberText(-1.25e-7), QStringLiteral("-1.25E-7"));
    EXPECT_EQ(numberText(1e-5), QStringLiteral("1E-5"));
    // The form is chosen after rounding: 15 digits of this value carry up to 1e15, which is
    // already past the plain range.
    EXPECT_EQ(numberText(999999999999999.9), QStringLiteral("1E15"));
    EXPECT_EQ(numberText(1.234567890123456e20), QStringLiteral("1.23456789012346E20"));
}

// 1 + 2^-n is an exact double with n + 1 significant digits, the last a 5:
// a tie at n digits, rounded away from zero at every count, 17 included.
TEST(Numbers, ExactTiesRoundAwayAtEveryDigitCount)
{
    // For n = 2 the value is 1.25, whose 2-digit neighbours 1.2 and 1.3 are equally far away; 1.3
    // is expected.
    for (int n = 1; n <= 17; ++n) {
        const double v = 1.0 + std::ldexp(1.0, -n);
        // Its exact digits ("1.5", "1.25", ...) rounded as text.
        const QString tie = QString::number(v, 'f', n);
        // The reference is only good if the text is the exact value. "1." plus n decimals is n + 2
        // characters, and the last must be the 5 that makes the tie.
        ASSERT_TRUE(tie.size() == n + 2 && tie.endsWith(QLatin1Char('5'))) << n << " " << tie.toStdString();
        // n significant digits are one before the point and n - 1 after it, so n = 1 rounds "1.5"
        // to no decimals and gives 2.
        const Decimal away = *Decimal::fromText(roundPlain(tie, n - 1));
        EXPECT_EQ(Decimal::fromDouble(v, n), away) << n << " " << tie.toStdString();
        EXPECT_EQ(Decimal::fromDouble(-v, n), -away) << n << " " << tie.toStdString();
    }
    EXPECT_EQ(Decimal::fromDouble(1.0 + std::ldexp(1.0, -17), 17).text(), QStringLiteral("1.0000076293945313"));
    EXPECT_EQ(Decimal::fromDouble(-1.0 - std::ldexp(1.0, -17), 17).text(), QStringLiteral("-1.0000076293945313"));
    // Not a tie: rounded to the nearer side.
    EXPECT_EQ(Decimal::fromDouble(0.1, 17).text(), QStringLiteral("0.10000000000000001"));
}

// An amount typed as text is rounded once, from its own digits; a count of
// decimals past what a Decimal holds is refused, not written out.
TEST(Numbers, TextRoundedOnceAndDecimalCountsBounded)
{
    // A detour through a double would spoil the first rows: 0.124999999999999999 has 0.125 as its
    // nearest double, which would then round to 0.13 instead of 0.12. 12345678901234567.125 has
    // more digits than a double can hold, yet its cents must come out right.
    const struct {
        int dec;
        const char* in;
        const char* out;
    } cases[] = {
        {2, "0.124999999999999999", "0.12"},
        {2, "-0.124999999999999999", "-0.12"},
        {2, "0.125000000000000001", "0.13"},
        {2, "12345678901234567.125", "12345678901234567.13"},
        {2, " +.125 ", "0.13"},
        {2, "1.2345e2", "123.45"},
        {3, "0.0005", "0.001"},
        // A rounded figure is the value's: no leading zeros.
        {2, "007.5", "7.50"},
        {2, "-007.5", "-7.50"},
        {2, "000.125", "0.13"},
        {2, " +0012.005 ", "12.01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAmount(QString::fromLatin1(c.in), c.dec), QString::fromLatin1(c.out)) << c.dec << " " << c.in;
    EXPECT_EQ(formatPrice(QStringLiteral("0.124999999999999999"), 2), QStringLiteral("0.12"));
    // Leading zeros must go from a price as well, also behind a minus sign, since the result is
    // the value's figure and not an edited copy of the text.
    EXPECT_EQ(formatPrice(QStringLiteral("0226.8356"), 0), QStringLiteral("227"));
    EXPECT_EQ(formatPrice(QStringLiteral("-0226.8356"), 2), QStringLiteral("-226.84"));
    EXPECT_EQ(formatPrice(QStringLiteral("00.125"), 2), QStringLiteral("0.13"));

    // 36 decimals is the largest count accepted.
    EXPECT_EQ(Decimal(1).fixed(36), QStringLiteral("1.") + QString(36, QLatin1Char('0')));
    // 37 is the first count refused. The five ways to ask for decimals must share this bound, so
    // that none of them lets through a count the others refuse.
    for (const int count : {37, 1000, INT_MAX}) {
        EXPECT_THROW(Decimal(1).fixed(count), std::range_error) << count;
        EXPECT_THROW(roundPlain(QStringLiteral("1.5"), count), std::range_error) << count;
        EXPECT_THROW(formatFixed(1.5, count), std::range_error) << count;
        EXPECT_THROW(formatAmount(QStringLiteral("1.5"), count), std::range_error) << count;
        DecimalSum sum;
        sum.add(1.5);
        EXPECT_THROW(sum.fixed(count), std::range_error) << count;
    }
}

// A stored double is its 15-digit figure up to binary noise; a figure of 16
// significant digits is not.
TEST(Numbers, FifteenDigitFigures)
{
    // 0.1 + 0.2 is one step of a double away from 0.3 and still counts as that figure. Sign and
    // size make no difference, and 0 counts as well.
    for (double v : {0.0, 0.3, 0.1 + 0.2, 0.1 + 0.2 + 0.3, 9.2 + 0.1, 1.1 * 3, 1234567890.12346, 9999999999999.99,
                     -0.30000000000000004, 1e-300, 1e300, 123456789012345.0})
        EXPECT_TRUE(isFifteenDigitFigure(v)) << v;
    // 1.000000000000001 is only about five steps of a double from 1, so the tolerance for noise
    // has to be tighter than that. Whole numbers of 16 digits fail too, as do NaN and infinity,
    // which have no figure.
    for (double v : {1234567890.123456, 1234567890123.456, 1234567890123456.0, 1.000000000000001, 0.1234567890123456,
                     -1234567890.123451, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(isFifteenDigitFigure(v)) << v;
}
