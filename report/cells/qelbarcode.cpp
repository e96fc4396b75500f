/*
 * Turns a text into a one-dimensional barcode and paints it. Encode sets the element widths, then
 * hands the text to the encoder of the symbology, whose pattern tables yield a string with one
 * character per bar or space. GetWidth and DrawBarcode both run Encode and then add up its
 * characters through elementWidth, so they depend on the widths Encode has just stored. SetWidth
 * measures the code at the current module and rescales the module from that. Most digit encoders
 * index their tables directly and rely on Encode having refused other characters first. Failures
 * are raised as EQelError.
 */
#include "qelbarcode.h"

#include "report/common/qelerror.h"
#include "report/model/qeldraw.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

const char* const kClassName = "TQelBarcode";

// Code 2 of 5: wide (1) and narrow (0) elements of each digit.
const char* const k25[10] = {"00110", "10001", "01001", "11000", "00101",
                             "10100", "01100", "00011", "10010", "01010"};

// Code 39: the characters in value order and their nine elements (bar,
// space, ...; "w" wide).
const char* const k39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// A character's index in k39Chars is both its check value and its row here, so the two tables must
// keep the same order. The last row, 43, is the "*" that code39 puts at both ends.
const char* const k39[44] = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
    "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
    "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
    "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
    "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn",
    "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn", "nwnnwnwnn"};

// Full-ASCII sequences of Code 39 for the characters 0 to 127.
const char* const k39Ext[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "/M", "/N", "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T"};

// Code 128: bar and space widths of the values 0 to 105; stop apart.
const char* const k128[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
// Seven widths where the other symbols have six, so the code ends with a bar. It has to come last,
// since widthsToElements tells bars from spaces by position alone.
const char* const k128Stop = "2331112";

// Code 93: the 43 characters, the four shifts "[", "]", "{", "}" (43 to
// 46), and their widths.
const char* const k93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%[]{}";
const char* const k93[47] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211"};
// Full-ASCII sequences of Code 93, indexed by character code. An entry is either the character
// itself or a shift and a letter: "a" becomes "}A". The shifts are ordinary characters of
// k93Chars, so code93 needs no special case for them.
const char* const k93Ext[128] = {
    "]U", "[A", "[B", "[C", "[D", "[E", "[F", "[G", "[H", "[I", "[J", "[K", "[L", "[M", "[N", "[O",
    "[P", "[Q", "[R", "[S", "[T", "[U", "[V", "[W", "[X", "[Y", "[Z", "]A", "]B", "]C", "]D", "]E",
    " ",  "{A", "{B", "{C", "{D", "{E", "{F", "{G", "{H", "{I", "{J", "{K", "{L", "-",  ".",  "{O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "{Z", "]F", "]G", "]H", "]I", "]J",
    "]V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "]K", "]L", "]M", "]N", "]O",
    "]W", "}A", "}B", "}C", "}D", "}E", "}F", "}G", "}H", "}I", "}J", "}K", "}L", "}M", "}N", "}O",
    "}P", "}Q", "}R", "}S", "}T", "}U", "}V", "}W", "}X", "}Y", "}Z", "]P", "]Q", "]R", "]S", "]T"};

// PostNet: full (1) and short (0) bars of each digit.
const char* const kPostNet[10] = {"11000", "00011", "00101", "00110", "01001",
                                  "01010", "01100", "10001", "10010", "10100"};

// Codabar: the characters and their seven elements ("1" wide).
const char* const kCodabarChars = "0123456789-$:/.+ABCD";
const char* const kCodabar[20] = {"0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
                                  "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
                                  "1010100", "0010101", "0011010", "0101001", "0001011", "0001110"};

// EAN and UPC digits: table A (odd parity, space first) as element
// characters; table C is A with bars and spaces swapped, table B is C
// reversed.
const char* const kEanA[10] = {"2605", "1615", "1516", "0805", "0526", "0625", "0508", "0706", "0607", "2506"};
// Parity of the six left digits of EAN-13 by the first digit ("A"/"B").
const char* const kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                      "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E parity of number system 0 by the check digit ("E" even = table B).
const char* const kUpcEParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                     "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};
// Five-digit add-on parity by its check digit ("G" even).
const char* const kSupp5Parity[10] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL",
                                      "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};

QString eanA(int d)
{
    return QString::fromLatin1(kEanA[d]);
}

// Moves each element character by five, which turns the spaces "0" to "3" into the bars "5" to "8"
// and back while the width stays the same. Digit 0 is "2605" in table A and becomes "7150".
QString eanC(int d)
{
    QString s = eanA(d);
    for (QChar& c : s)
        c = QChar(c.unicode() < '5' ? c.unicode() + 5 : c.unicode() - 5);
    return s;
}

// Reversing table C makes the digit start with a space again, so it fits the same slots as table
// A. Digit 0 goes from "7150" to "0517".
QString eanB(int d)
{
    QString s = eanC(d);
    std::reverse(s.begin(), s.end());
    return s;
}

// There is no range check, and several callers use the result as a table index, so the character
// must be "0" to "9".
int digitAt(const QString& s, int i)
{
    return s.at(i).unicode() - '0';
}

// Odd positions from the right weigh 3, the others 1.
int modulo10(const QString& digits)
{
    // For "123456789012" the weighted sum is 92 and the check digit 8. A character that is no
    // digit adds nothing but still takes up a position, which matters for the EAN128 types whose
    // text may hold letters.
    int sum = 0;
    for (int i = int(digits.size()) - 1, pos = 1; i >= 0; --i, ++pos) {
        const QChar c = digits.at(i);
        const int d = c.isDigit() ? c.unicode() - '0' : 0;
        sum += pos % 2 ? 3 * d : d;
    }
    return sum % 10 == 0 ? 0 : 10 - sum % 10;
}

// Add-on: odd positions from the right weigh 3, the others 9.
int modulo10Supp(const QString& digits)
{
    // The remainder itself is returned, not its distance to ten, because it selects a row of
    // kSupp5Parity. For "52495" the sum is 15 + 81 + 12 + 18 + 15 = 141, which gives 1.
    int sum = 0;
    for (int i = int(digits.size()) - 1, pos = 1; i >= 0; --i, ++pos)
        sum += (pos % 2 ? 3 : 9) * digitAt(digits, i);
    return sum % 10;
}

// A longer text keeps its first n characters, a shorter one is filled with zeros on the left:
// "123" at length 5 becomes "00123", and an empty text becomes all zeros.
QString fixedLength(const QString& text, int n)
{
    if (text.size() >= n) return text.left(n);
    return QString(n - text.size(), QLatin1Char('0')) + text;
}

// Width digits of bar and space to element characters.
QString widthsToElements(const QString& widths)
{
    QString out;
    out.reserve(widths.size());
    // Even positions are bars and odd ones spaces, so the input must start with a bar and each
    // symbol but the last needs an even number of widths. The widths "212222" become "606161".
    for (int i = 0; i < widths.size(); ++i) {
        const int d = widths.at(i).unicode() - '0';
        out += QChar(i % 2 == 0 ? '0' + d + 4 : '0' + d - 1);
    }
    return out;
}

// Each pair of digits shares five bars and five spaces: the first digit sets the bars, the second
// the spaces between them. "12" gives "6051505061" between the start and stop patterns. An odd
// count gets a leading zero, since a digit without a partner has no spaces to go with.
QString code25Interleaved(QString text)
{
    if (text.size() % 2) text.prepend(QLatin1Char('0'));
    QString r = QStringLiteral("5050");
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const char* bars = k25[digitAt(text, i)];
        const char* spaces = k25[digitAt(text, i + 1)];
        for (int j = 0; j < 5; ++j) {
            r += QLatin1Char(bars[j] == '1' ? '6' : '5');
            r += QLatin1Char(spaces[j] == '1' ? '1' : '0');
        }
    }
    return r + QStringLiteral("605");
}

// Only the bars carry data here; each is followed by a narrow space, so a digit takes ten
// elements. The text must be digits, as the characters index k25 unchecked.
QString code25Industrial(const QString& text)
{
    QString r = QStringLiteral("606050");
    for (QChar c : text) {
        const char* p = k25[c.unicode() - '0'];
        for (int j = 0; j < 5; ++j)
            r += QLatin1String(p[j] == '1' ? "60" : "50");
    }
    return r + QStringLiteral("605060");
}

QString code25Matrix(const QString& text)
{
    QString r = QStringLiteral("705050");
    for (QChar c : text) {
        const char* p = k25[c.unicode() - '0'];
        // The five elements run bar, space, bar, space, bar, so bars and spaces both carry data.
        // The narrow space added after them separates the digits: 1 ("10001") becomes "605060".
        for (int j = 0; j < 5; ++j) {
            const bool wide = p[j] == '1';
            r += QLatin1Char(j % 2 == 0 ? (wide ? '6' : '5') : (wide ? '1' : '0'));
        }
        r += QLatin1Char('0');
    }
    return r + QStringLiteral("70505");
}

// Nine elements that start and end with a bar. The caller must add the narrow space between two
// characters, or their bars would run together.
QString code39Char(int value)
{
    QString r;
    const char* p = k39[value];
    for (int j = 0; j < 9; ++j) {
        const bool wide = p[j] == 'w';
        r += QLatin1Char(j % 2 == 0 ? (wide ? '6' : '5') : (wide ? '1' : '0'));
    }
    return r;
}

// Returns -1 for a character that Code 39 cannot hold as data. "*" is refused because it marks the
// start and stop. Zero needs its own test because strchr also finds the terminator of the table,
// and codes over 127 are refused before the cast to char can change them.
int code39Value(QChar c)
{
    if (c.unicode() > 127) return -1;
    const char* at = std::strchr(k39Chars, char(c.unicode()));
    if (!at || c.unicode() == 0 || *at == '*') return -1;
    return int(at - k39Chars);
}

QString code39(const QString& text, bool checksum)
{
    QString r = code39Char(43) + QLatin1Char('0');
    int sum = 0;
    for (QChar c : text) {
        const int v = code39Value(c);
        // Characters without a value, lower-case letters among them, are left out of both the code
        // and the sum.
        if (v < 0) continue;
        sum += v;
        r += code39Char(v) + QLatin1Char('0');
    }
    // The check character is the sum of the values modulo 43. "ABC" gives 10 + 11 + 12 = 33, which
    // is "X".
    if (checksum) r += code39Char(sum % 43) + QLatin1Char('0');
    return r + code39Char(43);
}

// Replaces each ASCII character by its sequence, so "a" becomes "+A"; characters from 128 up are
// dropped. The result is then encoded and summed as plain Code 39, which means the check character
// covers the sequences and not the original text.
QString code39Extended(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() < 128) out += QLatin1String(k39Ext[c.unicode()]);
    return out;
}

// Values of the data in set A, B or C.
QList<int> code128Values(const QString& text, int set)
{
    QList<int> values;
    // Set C packs two digits into one value, so an odd count gets a leading zero: "123" becomes 1
    // and 23. A pair with anything but digits counts as 0.
    if (set == 2) {
        QString t = text;
        if (t.size() % 2) t.prepend(QLatin1Char('0'));
        for (int i = 0; i + 1 < t.size(); i += 2) {
            const QChar a = t.at(i), b = t.at(i + 1);
            const bool digits = a.unicode() >= '0' && a.unicode() <= '9' && b.unicode() >= '0' && b.unicode() <= '9';
            values << (digits ? (a.unicode() - '0') * 10 + (b.unicode() - '0') : 0);
        }
        return values;
    }
    // In sets A and B a character's value is its distance from the space, so "A" is 33. Set A ends
    // at "_" and set B at "~"; what lies outside takes the value 0, which keeps the number of
    // symbols equal to the text length.
    const ushort last = set == 0 ? '_' : '~';
    for (QChar c : text) {
        const ushort u = c.unicode();
        values << (u >= ' ' && u <= last ? u - ' ' : 0);
    }
    return values;
}

QString code128(const QString& text, int set, bool fnc1)
{
    // The start symbols of sets A, B and C are the values 103, 104 and 105, so set must be 0 to 2.
    const int start = 103 + set;
    QList<int> values;
    // FNC1 goes in before the data and takes weight 1 in the check sum, which moves each data
    // value one weight up.
    if (fnc1) values << 102;
    values << code128Values(text, set);
    QString widths = QLatin1String(k128[start]);
    int sum = start;
    for (int i = 0; i < values.size(); ++i) {
        widths += QLatin1String(k128[values.at(i)]);
        // The start value counts once and each value by its position from 1. For "12" in set C
        // with FNC1 this is 105 + 102 * 1 + 12 * 2 = 231, and 231 % 103 gives the check value 25.
        sum += values.at(i) * (i + 1);
    }
    widths += QLatin1String(k128[sum % 103]);
    widths += QLatin1String(k128Stop);
    return widthsToElements(widths);
}

QString code93(const QString& text)
{
    QList<int> values;
    for (QChar c : text) {
        // Zero is excluded because strchr would match the table's terminator and yield an index
        // past the last pattern. Unlike code39, which skips what it cannot hold, an unknown
        // character here stops the encoding.
        const char* at = c.unicode() > 0 && c.unicode() < 128 ? std::strchr(k93Chars, char(c.unicode())) : nullptr;
        if (!at) throw EQelError(QString::fromLatin1(kClassName) + QStringLiteral(":Code93 bad Data <") + text + QLatin1Char('>'));
        values << int(at - k93Chars);
    }
    // Weights rise from 1 at the right end and start again at 1 after maxWeight.
    auto check = [](const QList<int>& v, int maxWeight) {
        int sum = 0;
        for (int i = int(v.size()) - 1, w = 1; i >= 0; --i) {
            sum += v.at(i) * w;
            w = w == maxWeight ? 1 : w + 1;
        }
        return sum % 47;
    };
    // The order matters: the second check value is computed over the data with the first already
    // appended. For "A" (value 10) the first is 10, and the second is 10 * 2 + 10 * 1 = 30.
    const int c = check(values, 20);
    values << c;
    const int k = check(values, 15);
    values << k;
    QString widths = QStringLiteral("111141");
    for (int v : values)
        widths += QLatin1String(k93[v]);
    // The stop pattern is the start pattern with one more narrow bar to close the code.
    widths += QStringLiteral("1111411");
    return widthsToElements(widths);
}

QString code93Extended(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() < 128) out += QLatin1String(k93Ext[c.unicode()]);
    return out;
}

QString msi(const QString& text)
{
    // The digits at odd positions from the right form a number that is doubled.
    QString odd;
    // The digits at even positions from the right are summed as they are. For "1234567" that is 6
    // + 4 + 2 = 12, while odd collects "1357".
    int others = 0;
    for (int i = int(text.size()) - 1, pos = 1; i >= 0; --i, ++pos) {
        if (pos % 2)
            odd.prepend(text.at(i));
        else
            others += digitAt(text, i);
    }
    QString doubled;
    int carry = 0;
    // Doubles the number digit by digit as text, so a long input cannot overflow an integer.
    // "1357" becomes "2714", whose digits add 14 to the 12 above; 26 then gives the check digit 4.
    for (int i = int(odd.size()) - 1; i >= 0; --i) {
        const int v = digitAt(odd, i) * 2 + carry;
        doubled.prepend(QChar('0' + v % 10));
        carry = v / 10;
    }
    if (carry) doubled.prepend(QChar('0' + carry));
    int sum = others;
    for (QChar c : doubled)
        sum += c.unicode() - '0';
    const int check = (10 - sum % 10) % 10;

    QString r = QStringLiteral("60");
    // Writes the four bits of a digit, highest first: a set bit is a wide bar and a narrow space,
    // a clear bit a narrow bar and a wide space.
    auto digit = [&r](int d) {
        for (int bit = 3; bit >= 0; --bit)
            r += QLatin1String((d >> bit) & 1 ? "60" : "51");
    };
    for (QChar c : text)
        digit(c.unicode() - '0');
    digit(check);
    return r + QStringLiteral("515");
}

QString postNet(const QString& text)
{
    int sum = 0;
    for (QChar c : text)
        sum += c.unicode() - '0';
    // The check digit brings the digit sum to a multiple of ten: "12345" adds up to 15, so 5 is
    // appended.
    const QString digits = text + QChar('0' + (10 - sum % 10) % 10);
    QString r = QStringLiteral("51");
    for (QChar c : digits) {
        const char* p = kPostNet[c.unicode() - '0'];
        for (int j = 0; j < 5; ++j)
            r += QLatin1String(p[j] == '1' ? "51" : "A1");
    }
    return r + QLatin1Char('5');
}

QString codabarChar(int value)
{
    QString r;
    const char* p = kCodabar[value];
    for (int j = 0; j < 7; ++j) {
        const bool wide = p[j] == '1';
        r += QLatin1Char(j % 2 == 0 ? (wide ? '6' : '5') : (wide ? '1' : '0'));
    }
    return r;
}

QString codabar(const QString& text)
{
    // The code is framed by the characters "A" (row 16) and "B" (row 17) of kCodabarChars,
    // whatever the text holds. Characters missing from the table are skipped, and a narrow space
    // parts the symbols.
    QString r = codabarChar(16) + QLatin1Char('0');
    for (QChar c : text) {
        const char* at = c.unicode() > 0 && c.unicode() < 128 ? std::strchr(kCodabarChars, char(c.unicode())) : nullptr;
        if (!at) continue;
        r += codabarChar(int(at - kCodabarChars)) + QLatin1Char('0');
    }
    return r + codabarChar(17);
}

// The UPC-A number the six digits of a UPC-E code expand to.
QString upcEExpanded(const QString& six, int system)
{
    // The last of the six digits tells where the zeros go; each branch yields eleven digits with
    // the number system first. With system 0, "123450" becomes "01200000345" and "123456" becomes
    // "01234500006". The caller must pass six digits.
    const QString ns = QString::number(system);
    const QChar d6 = six.at(5);
    if (d6.unicode() <= '2') return ns + six.mid(0, 2) + d6 + QStringLiteral("0000") + six.mid(2, 3);
    if (d6.unicode() == '3') return ns + six.mid(0, 3) + QStringLiteral("00000") + six.mid(3, 2);
    if (d6.unicode() == '4') return ns + six.mid(0, 4) + QStringLiteral("00000") + six.at(4);
    return ns + six.mid(0, 5) + QStringLiteral("0000") + d6;
}

} // namespace

// The list is built on the first call and shared afterwards. Its order has to follow
// TQelBarcodeType, because the position is the type number.
const QStringList& QelBarcodeTypeNames()
{
    static const QStringList names = {
        QStringLiteral("2_5_interleaved"), QStringLiteral("2_5_industrial"), QStringLiteral("2_5_matrix"),
        QStringLiteral("Code39"),          QStringLiteral("Code39 Extended"), QStringLiteral("Code128A"),
        QStringLiteral("Code128B"),        QStringLiteral("Code128C"),       QStringLiteral("Code93"),
        QStringLiteral("Code93 Extended"), QStringLiteral("MSI"),            QStringLiteral("PostNet"),
        QStringLiteral("Codebar"),         QStringLiteral("EAN8"),           QStringLiteral("EAN13"),
        QStringLiteral("UPC_A"),           QStringLiteral("UPC_E0"),         QStringLiteral("UPC_E1"),
        QStringLiteral("UPC Supp2"),       QStringLiteral("UPC Supp5"),      QStringLiteral("EAN128A"),
        QStringLiteral("EAN128B"),         QStringLiteral("EAN128C")};
    return names;
}

bool QelBarcodeIsNumeric(int type)
{
    switch (type) {
    case bcCode39:
    case bcCode39Extended:
    case bcCode128A:
    case bcCode128B:
    case bcCode93:
    case bcCode93Extended:
    case bcCodeCodabar:
    case bcCodeEAN128A:
    case bcCodeEAN128B:
        return false;
    // A type in range that is not listed above counts as numeric, so a new symbology that takes
    // letters must be added to the list. Numbers out of range return false, which lets Encode
    // report the wrong type instead of a non-numeric text.
    default:
        return type >= 0 && type < QelBarcodeTypeCount;
    }
}

void TQelBarcode::changed()
{
    // Calling an empty std::function throws, so a missing handler is tested for.
    if (OnChange) OnChange(this);
}

// Each setter stores the value before it notifies and stays silent when nothing changed. That ends
// the recursion if a handler encodes again: computeWidths then finds the ratio already clamped.
// Ranges are not checked here; Encode checks the type.
#define QEL_BARCODE_SETTER(Name, Type, member)                                                                         \
    void TQelBarcode::Set##Name(Type v)                                                                                \
    {                                                                                                                  \
        if (member == v) return;                                                                                       \
        member = v;                                                                                                    \
        changed();                                                                                                     \
    }

QEL_BARCODE_SETTER(Height, int, m_height)
QEL_BARCODE_SETTER(Text, const QString&, m_text)
QEL_BARCODE_SETTER(Top, int, m_top)
QEL_BARCODE_SETTER(Left, int, m_left)
QEL_BARCODE_SETTER(Ratio, double, m_ratio)
QEL_BARCODE_SETTER(Typ, int, m_typ)
QEL_BARCODE_SETTER(Checksum, bool, m_checksum)
QEL_BARCODE_SETTER(Angle, double, m_angle)
QEL_BARCODE_SETTER(CheckSumMethod, TQelCheckSumMethod, m_method)
#undef QEL_BARCODE_SETTER

void TQelBarcode::SetModul(int v)
{
    // SetWidth relies on this silent refusal: a computed module of 0 leaves the old one in force.
    if (v < 1 || v > 49 || v == m_modul) return;
    m_modul = v;
    changed();
}

// Runs at the start of each Encode. The clamped ratio is written back through SetRatio, so
// encoding or measuring can change the property and call OnChange. The types listed in the inner
// switch keep their ratio unclamped.
void TQelBarcode::computeWidths()
{
    if (m_typ == bcCode_2_5_matrix) {
        SetRatio(std::clamp(m_ratio, 2.25, 3.0));
    } else {
        switch (m_typ) {
        case bcCode128A:
        case bcCode128B:
        case bcCode128C:
        case bcCode93:
        case bcCode93Extended:
        case bcCodeMSI:
        case bcCodePostNet:
        case bcCodeEAN128A:
        case bcCodeEAN128B:
        case bcCodeEAN128C:
            break;
        default:
            SetRatio(std::clamp(m_ratio, 2.0, 3.0));
        }
    }
    m_widths[0] = m_modul;
    // The two larger widths derive from the rounded second one, with integer division: module 2
    // and ratio 2.5 give 2, 5, 7 and 10. At ratio 2 the widths are exactly 1, 2, 3 and 4 modules.
    m_widths[1] = int(std::nearbyint(m_modul * m_ratio));
    m_widths[2] = m_widths[1] * 3 / 2;
    m_widths[3] = m_widths[1] * 2;
}

// The three character ranges share the same four widths; what sets them apart is colour and
// height, which DrawBarcode decides. "4" and "9" belong to no range and raise the error.
int TQelBarcode::elementWidth(QChar c) const
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '3') return m_widths[u - '0'];
    if (u >= '5' && u <= '8') return m_widths[u - '5'];
    if (u >= 'A' && u <= 'D') return m_widths[u - 'A'];
    throw EQelError(QString::fromLatin1(kClassName) + QStringLiteral(": internal Error"));
}

QString TQelBarcode::Encode()
{
    // The widths come first because callers read them through elementWidth as soon as the string
    // is returned.
    computeWidths();
    QString text = m_text;
    if (QelBarcodeIsNumeric(m_typ)) {
        text = text.trimmed();
        for (QChar c : text)
            if (c.unicode() < '0' || c.unicode() > '9') throw EQelError(QStringLiteral("Barcode must be numeric"));
    }
    if (m_typ < 0 || m_typ >= QelBarcodeTypeCount)
        throw EQelError(QString::fromLatin1(kClassName) + QStringLiteral(": wrong BarcodeType"));
    const bool addCheck = m_method != csmNone;
    // A default that the symbologies with a fixed length or an added digit overwrite below.
    m_encodedText = text;

    switch (m_typ) {
    case bcCode_2_5_interleaved:
        if (text.size() % 2) m_encodedText = QLatin1Char('0') + text;
        return code25Interleaved(text);
    case bcCode_2_5_industrial:
        return code25Industrial(text);
    case bcCode_2_5_matrix:
        return code25Matrix(text);
    case bcCode39:
        return code39(text, m_checksum);
    case bcCode39Extended:
        return code39(code39Extended(text), m_checksum);
    case bcCode128A:
    case bcCode128B:
    case bcCode128C:
        return code128(text, m_typ - bcCode128A, false);
    case bcCodeEAN128A:
    case bcCodeEAN128B:
    case bcCodeEAN128C:
        // The digit is added only when both the checksum option and a check method are set.
        if (m_checksum && addCheck) text += QChar('0' + modulo10(text));
        m_encodedText = text;
        return code128(text, m_typ - bcCodeEAN128A, true);
    case bcCode93:
        return code93(text);
    case bcCode93Extended:
        return code93(code93Extended(text));
    case bcCodeMSI:
        return msi(text);
    case bcCodePostNet:
        return postNet(text);
    case bcCodeCodabar:
        return codabar(text);
    case bcCodeEAN8:
    case bcCodeEAN13: {
        const bool ean8 = m_typ == bcCodeEAN8;
        const int n = ean8 ? 8 : 13;
        // With the checksum option the text is cut or filled to one digit less and the computed
        // digit completes it: for EAN13 "123456789012" becomes "1234567890128". With the option on
        // but no check method the text stays one digit short, and the length test below raises the
        // error.
        if (m_checksum) {
            text = fixedLength(text, n - 1);
            if (addCheck) text += QChar('0' + modulo10(text));
        } else {
            text = fixedLength(text, n);
        }
        if (text.size() != n)
            throw EQelError(QStringLiteral("Invalid Text len (%1)").arg(ean8 ? QStringLiteral("EAN8") : QStringLiteral("EAN13")));
        m_encodedText = text;
        QString r = QStringLiteral("505");
        if (ean8) {
            for (int i = 0; i < 4; ++i)
                r += eanA(digitAt(text, i));
            r += QStringLiteral("05050");
            for (int i = 4; i < 8; ++i)
                r += eanC(digitAt(text, i));
        } else {
            // The first of the thirteen digits is not drawn; it shows only in the choice of table
            // A or B for the next six. A leading 1 gives "AABABB".
            const char* parity = kEan13Parity[digitAt(text, 0)];
            for (int i = 1; i < 7; ++i)
                r += parity[i - 1] == 'A' ? eanA(digitAt(text, i)) : eanB(digitAt(text, i));
            r += QStringLiteral("05050");
            for (int i = 7; i < 13; ++i)
                r += eanC(digitAt(text, i));
        }
        return r + QStringLiteral("505");
    }
    case bcCodeUPC_A: {
        text = fixedLength(text, 12);
        // The computed digit takes the place of the twelfth: "036000291450" becomes
        // "036000291452".
        if (m_checksum && addCheck) text = text.left(11) + QChar('0' + modulo10(text.left(11)));
        m_encodedText = text;
        QString r = QStringLiteral("505");
        for (int i = 0; i < 6; ++i)
            r += eanA(digitAt(text, i));
        r += QStringLiteral("05050");
        for (int i = 6; i < 12; ++i)
            r += eanC(digitAt(text, i));
        return r + QStringLiteral("505");
    }
    case bcCodeUPC_E0:
    case bcCodeUPC_E1: {
        text = fixedLength(text, 7);
        const int system = m_typ == bcCodeUPC_E0 ? 0 : 1;
        // The check digit of the expanded number selects the parity, with or
        // without a check method.
        const int check = modulo10(upcEExpanded(text.left(6), system));
        if (m_checksum && addCheck) text = text.left(6) + QChar('0' + check);
        m_encodedText = text;
        QString r = QStringLiteral("505");
        const char* parity = kUpcEParity[check];
        for (int i = 0; i < 6; ++i) {
            // Number system 1 uses the same parity table with even and odd exchanged, so one table
            // serves both types.
            const bool even = (parity[i] == 'E') == (system == 0);
            r += even ? eanB(digitAt(text, i)) : eanA(digitAt(text, i));
        }
        return r + QStringLiteral("050505");
    }
    case bcCodeUPC_Supp2: {
        text = fixedLength(text, 2);
        m_encodedText = text;
        // The number modulo 4 picks the tables: the first digit takes table B for 2 and 3, the
        // second for 1 and 3. "05" gives 1, so only its second digit uses table B.
        const int v = text.toInt() % 4;
        auto digit = [&](int i, bool even) { return even ? eanB(digitAt(text, i)) : eanA(digitAt(text, i)); };
        return QStringLiteral("506") + digit(0, v >= 2) + QStringLiteral("05") + digit(1, v % 2 == 1);
    }
    case bcCodeUPC_Supp5: {
        text = fixedLength(text, 5);
        m_encodedText = text;
        // The check value is not drawn, it only selects the tables: "52495" gives 1 and so
        // "GLGLL". A narrow space and a narrow bar stand between the digits.
        const char* parity = kSupp5Parity[modulo10Supp(text)];
        QString r = QStringLiteral("506");
        for (int i = 0; i < 5; ++i) {
            if (i > 0) r += QStringLiteral("05");
            r += parity[i] == 'G' ? eanB(digitAt(text, i)) : eanA(digitAt(text, i));
        }
        return r;
    }
    default:
        break;
    }
    throw EQelError(QString::fromLatin1(kClassName) + QStringLiteral(": wrong BarcodeType"));
}

int TQelBarcode::GetWidth()
{
    const QString elements = Encode();
    int w = 0;
    for (QChar c : elements)
        w += elementWidth(c);
    return w;
}

void TQelBarcode::SetWidth(int width)
{
    const int w = GetWidth();
    // Scales the present module by the wanted width, rounding down; the 64-bit product avoids an
    // overflow. An EAN13 code 95 pixels wide at module 1 gets module 2 for a width of 200. For a
    // width of 60 the result is 0, SetModul ignores it, and the code stays wider than asked.
    if (w > 0) SetModul(int(qint64(width) * m_modul / w));
}

void TQelBarcode::DrawBarcode(QPainter& painter)
{
    // Encoding and measuring can throw, so both happen before painter.save; the painter is then
    // still untouched.
    const QString elements = Encode();
    int total = 0;
    for (QChar c : elements)
        total += elementWidth(c);

    const double a = m_angle * std::numbers::pi / 180;
    const double s = std::sin(a), c = std::cos(a);
    const int W = total, H = m_height;
    auto rnd = [](double v) { return int(std::nearbyint(v)); };
    QPoint origin(m_left, m_top);
    // Turning about the top left corner would push parts of the code beyond Left and Top. The
    // branches, one per quadrant, shift the origin so that the turned rectangle's own top left
    // corner lands there. At 90 degrees and a width of 95 the origin moves down by 95 and the code
    // runs upwards.
    if (s >= 0 && c >= 0)
        origin += QPoint(0, rnd(s * W));
    else if (s >= 0)
        origin += QPoint(-rnd(c * W), rnd(s * W - c * H));
    else if (c < 0)
        origin += QPoint(-rnd(c * W) - rnd(s * H), -rnd(c * H));
    else
        origin += QPoint(-rnd(s * H), 0);
    auto rotate = [&](int x, int y) { return origin + QPoint(rnd(c * x + s * y), rnd(-s * x + c * y)); };

    painter.save();
    const QColor bar = QelToQColor(m_colorBar), space = QelToQColor(m_color);
    int x = 0;
    for (QChar ch : elements) {
        const int w = elementWidth(ch);
        const ushort u = ch.unicode();
        const bool isBar = u >= '5';
        const bool isShort = u >= 'A';
        const int h = isShort ? H * 2 / 5 : H;
        // A short bar keeps its foot on the baseline: at height 50 it is 20 high and starts at 30.
        const int y0 = isShort ? H - h : 0;
        QPolygon poly;
        // The outline is one pixel wide and is drawn on the corner points, so the right edge is x
        // + w - 1; with x + w each element would cover a pixel of the next. Spaces are painted
        // too, in the background colour.
        poly << rotate(x, y0) << rotate(x, H) << rotate(x + w - 1, H) << rotate(x + w - 1, y0);
        const QColor& col = isBar ? bar : space;
        painter.setPen(QPen(col, 1));
        painter.setBrush(col);
        painter.drawPolygon(poly);
        x += w;
    }
    painter.restore();
}
