// The barcode painter: element strings, check digits, module widths, and
// every symbology a barcode reader knows read back from painted pixels.
#include "report/cells/qelbarcode.h"
#include "report/common/qelerror.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString encode(int type, const QString& text, bool checksum = false, TQelCheckSumMethod method = csmModulo10)
{
    TQelBarcode b;
    b.SetTyp(type);
    b.SetText(text);
    b.SetChecksum(checksum);
    b.SetCheckSumMethod(method);
    return b.Encode();
}

QString encodedText(int type, const QString& text, bool checksum, TQelCheckSumMethod method = csmModulo10)
{
    TQelBarcode b;
    b.SetTyp(type);
    b.SetText(text);
    b.SetChecksum(checksum);
    b.SetCheckSumMethod(method);
    b.Encode();
    return b.EncodedText();
}

QString errorOf(int type, const QString& text, bool checksum = false, TQelCheckSumMethod method = csmModulo10)
{
    try {
        encode(type, text, checksum, method);
    } catch (const EQelError& e) {
        return e.message();
    }
    return {};
}

// Element characters back to bar/space widths in modules (Ratio 2, Modul 1).
QString widths(const QString& elements)
{
    QString w;
    for (QChar c : elements) {
        const ushort u = c.unicode();
        const int m = u <= '3' ? u - '0' : u <= '8' ? u - '5' : u - 'A';
        w += QChar('1' + m);
    }
    return w;
}

// A module pattern ("1" bar, "0" space, one character per module) as
// element characters, runs of one colour making one element.
QString bits(const QString& pattern)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        qsizetype n = 1;
        while (i + n < pattern.size() && pattern.at(i + n) == pattern.at(i))
            ++n;
        out += QChar(pattern.at(i) == u'1' ? '5' + int(n) - 1 : '0' + int(n) - 1);
        i += n;
    }
    return out;
}

// EAN digit patterns in modules: odd parity (L), even parity (G), right (R).
const char* const L[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                           "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const G[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                           "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const R[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                           "1001110", "1010000", "1000100", "1001000", "1110100"};

QString ean(const QString& guardsAndDigits)
{
    // "L9G0" ...: each letter and digit a pattern; anything else kept as modules.
    QString modules;
    for (qsizetype i = 0; i < guardsAndDigits.size(); ++i) {
        const QChar c = guardsAndDigits.at(i);
        if (c == u'L' || c == u'G' || c == u'R') {
            const int d = guardsAndDigits.at(++i).unicode() - '0';
            modules += QLatin1String(c == u'L' ? L[d] : c == u'G' ? G[d] : R[d]);
        } else {
            modules += c;
        }
    }
    return bits(modules);
}

TEST(BarcodeText, CheckDigitsAndFixedLengths)
{
    struct Case {
        int type;
        const char* text;
        bool checksum;
        TQelCheckSumMethod method;
        const char* encoded;
    } cases[] = {
        {bcCodeEAN13, "690123456789", true, csmModulo10, "6901234567892"},
        {bcCodeEAN13, "690123456789", false, csmModulo10, "0690123456789"},
        {bcCodeEAN13, "69012345678912345", false, csmModulo10, "6901234567891"},
        {bcCodeEAN8, "1234567", true, csmModulo10, "12345670"},
        {bcCodeUPC_A, "12345", true, csmModulo10, "000000012348"},
        {bcCodeUPC_A, "12345", false, csmModulo10, "000000012345"},
        // UPC-E: the check digit of the expanded UPC-A number.
        {bcCodeUPC_E0, "1234500", true, csmModulo10, "1234505"},
        {bcCodeUPC_E0, "6543210", true, csmModulo10, "6543217"},
        {bcCodeUPC_E0, "1234530", true, csmModulo10, "1234531"},
        {bcCodeUPC_E0, "1234540", true, csmModulo10, "1234543"},
        {bcCodeUPC_E0, "1234570", true, csmModulo10, "1234572"},
        {bcCodeUPC_E1, "1234500", true, csmModulo10, "1234502"},
        {bcCodeUPC_E0, "1234509", false, csmModulo10, "1234509"},
        // Six digits are padded at the front like every fixed length.
        {bcCodeUPC_E0, "123450", true, csmModulo10, "0123457"},
        {bcCode_2_5_interleaved, "12345", false, csmModulo10, "012345"},
        {bcCode_2_5_interleaved, "1234", false, csmModulo10, "1234"},
        {bcCodeEAN128C, "1234", true, csmModulo10, "12348"},
        {bcCodeEAN128C, "1234", true, csmNone, "1234"},
        {bcCodeUPC_Supp2, "5", false, csmModulo10, "05"},
        {bcCodeUPC_Supp5, "123456", false, csmModulo10, "12345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodedText(c.type, QString::fromLatin1(c.text), c.checksum, c.method), QLatin1String(c.encoded))
            << c.type << " " << c.text;
}

TEST(BarcodeText, UpcEParityFromExpandedCheckDigit)
{
    // The six digits 123450 in system 0: check 5 gives EOOEEO.
    const QString expected = ean(QStringLiteral("101G1L2L3G4G5L0010101"));
    EXPECT_EQ(encode(bcCodeUPC_E0, QStringLiteral("1234500"), true), expected);
    // Without a check method the same digit still chooses the parity.
    EXPECT_EQ(encode(bcCodeUPC_E0, QStringLiteral("1234500"), false, csmNone), expected);
    // System 1 (check 2: EEOOEO) takes the complement, OOEEOE.
    EXPECT_EQ(encode(bcCodeUPC_E1, QStringLiteral("1234500"), true), ean(QStringLiteral("101L1L2G3G4L5G0010101")));
}

TEST(BarcodeElements, Symbologies)
{
    struct Case {
        int type;
        const char* text;
        bool checksum;
        const char* elements;
    } cases[] = {
        {bcCode_2_5_interleaved, "12", false, "5050" "6051505061" "605"},
        {bcCode_2_5_industrial, "1", false, "606050" "6050505060" "605060"},
        {bcCode_2_5_matrix, "1", false, "705050" "605060" "70505"},
        // "1" and its correction digit 9.
        {bcCodePostNet, "1", false, "51" "A1A1A15151" "51A151A1A1" "5"},
        // "1": doubled 2, check 8.
        {bcCodeMSI, "1", false, "60" "51515160" "60515151" "515"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.type, QString::fromLatin1(c.text), c.checksum), QLatin1String(c.elements))
            << c.type << " " << c.text;
    // EAN-13 690123456789 + 2: the first digit 6 gives ABBBAA.
    EXPECT_EQ(encode(bcCodeEAN13, QStringLiteral("690123456789"), true),
              ean(QStringLiteral("101L9G0G1G2L3L401010R5R6R7R8R9R2101")));
    EXPECT_EQ(encode(bcCodeEAN8, QStringLiteral("1234567"), true),
              ean(QStringLiteral("101L1L2L3L401010R5R6R7R0101")));
    EXPECT_EQ(encode(bcCodeUPC_A, QStringLiteral("12345"), true),
              ean(QStringLiteral("101L0L0L0L0L0L001010R0R1R2R3R4R8101")));
    // Add-ons: 12 % 4 = 0 gives odd, odd; 52495 (check 1) GLGLL.
    EXPECT_EQ(encode(bcCodeUPC_Supp2, QStringLiteral("12")), ean(QStringLiteral("1011L101L2")));
    EXPECT_EQ(encode(bcCodeUPC_Supp2, QStringLiteral("13")), ean(QStringLiteral("1011L101G3")));
    EXPECT_EQ(encode(bcCodeUPC_Supp2, QStringLiteral("14")), ean(QStringLiteral("1011G101L4")));
    EXPECT_EQ(encode(bcCodeUPC_Supp5, QStringLiteral("52495")), ean(QStringLiteral("1011G501L201G401L901L5")));
    // Code 128B: widths of start, "1", ",", "5", check 5, stop.
    EXPECT_EQ(widths(encode(bcCode128B, QStringLiteral("1,5"))),
              QStringLiteral("211214" "123221" "112232" "213212" "222221" "2331112"));
    // Outside the set: a blank (value 0); control characters too; lower case in set A.
    EXPECT_EQ(widths(encode(bcCode128B, QString::fromUtf8("é"))).mid(6, 6), QStringLiteral("212222"));
    EXPECT_EQ(widths(encode(bcCode128A, QStringLiteral("a"))).mid(6, 6), QStringLiteral("212222"));
    EXPECT_EQ(widths(encode(bcCodeEAN128A, QStringLiteral("a"))).mid(6, 12), QStringLiteral("411131" "212222"));
    EXPECT_EQ(widths(encode(bcCode128B, QStringLiteral("\t"))).mid(6, 6), QStringLiteral("212222"));
    // Code 128C: odd length gets a leading 0.
    EXPECT_EQ(encode(bcCode128C, QStringLiteral("123")), encode(bcCode128C, QStringLiteral("0123")));
}

TEST(BarcodeElements, Code39And93)
{
    // Code 39: start, "A", stop, each followed by a narrow space.
    EXPECT_EQ(encode(bcCode39, QStringLiteral("A")), QStringLiteral("515060605" "0" "605051506" "0" "515060605"));
    // Characters outside the table are left out.
    EXPECT_EQ(encode(bcCode39, QStringLiteral("a!A")), encode(bcCode39, QStringLiteral("A")));
    // Modulo 43: "A"(10) + "-"(36) + "Z"(35) = 81 -> 38, the blank.
    const QString with = encode(bcCode39, QStringLiteral("A-Z"), true);
    const QString blank = encode(bcCode39, QStringLiteral(" ")).mid(10, 10);
    EXPECT_EQ(with.mid(40, 10), blank);
    EXPECT_EQ(with.size(), encode(bcCode39, QStringLiteral("A-Z")).size() + 10);
    // Extended: "-" and "." as "/M" and "/N", lower case as "+" letters.
    EXPECT_EQ(encode(bcCode39Extended, QStringLiteral("a.")), encode(bcCode39, QStringLiteral("+A/N")));

    // Code 93 "TEST93": C = 41 ("+"), K = 6.
    const QString t93 = widths(encode(bcCode93, QStringLiteral("TEST93")));
    EXPECT_EQ(t93.left(6), QStringLiteral("111141"));
    EXPECT_EQ(t93.mid(6 * 7, 12), QStringLiteral("113121" "121311"));
    EXPECT_EQ(t93.right(7), QStringLiteral("1111411"));
    // Lower case is bad data; the extended form writes a shift and the letter.
    EXPECT_EQ(errorOf(bcCode93, QStringLiteral("ab")), QStringLiteral("TQelBarcode:Code93 bad Data <ab>"));
    EXPECT_EQ(encode(bcCode93Extended, QStringLiteral("ab")), encode(bcCode93, QStringLiteral("}A}B")));
}

TEST(BarcodeElements, MsiCheckDigit)
{
    // 1234: odd positions from the right 4, 2 -> 24 * 2 = 48; 4 + 8 + 1 + 3 = 16 -> 4.
    const QString e = encode(bcCodeMSI, QStringLiteral("1234"));
    auto digit = [](int d) {
        QString r;
        for (int bit = 3; bit >= 0; --bit)
            r += QLatin1String((d >> bit) & 1 ? "60" : "51");
        return r;
    };
    EXPECT_EQ(e, QStringLiteral("60") + digit(1) + digit(2) + digit(3) + digit(4) + digit(4) + QStringLiteral("515"));
    // 80: the odd-position number 0 doubles to 0; 8 -> check 2.
    EXPECT_EQ(encode(bcCodeMSI, QStringLiteral("80")).mid(2 + 16, 8), digit(2));
}

TEST(BarcodeElements, PostNetCorrectionDigit)
{
    // 12345: sum 15, correction 5.
    const QString e = encode(bcCodePostNet, QStringLiteral("12345"));
    EXPECT_EQ(e.size(), 2 + 6 * 10 + 1);
    EXPECT_EQ(e.mid(2 + 50, 10), QStringLiteral("A151A151A1")); // 5: 01010
}

TEST(BarcodeErrors, Messages)
{
    EXPECT_EQ(errorOf(bcCodeEAN13, QStringLiteral("12a")), QStringLiteral("Barcode must be numeric"));
    EXPECT_EQ(errorOf(bcCodeEAN13, QStringLiteral(" 12 ")), QString());
    EXPECT_EQ(errorOf(23, QStringLiteral("1")), QStringLiteral("TQelBarcode: wrong BarcodeType"));
    EXPECT_EQ(errorOf(bcCodeEAN13, QStringLiteral("1"), true, csmNone), QStringLiteral("Invalid Text len (EAN13)"));
    EXPECT_EQ(errorOf(bcCodeEAN8, QStringLiteral("1"), true, csmNone), QStringLiteral("Invalid Text len (EAN8)"));
    EXPECT_EQ(errorOf(bcCode39, QStringLiteral("é")), QString());
}

TEST(BarcodeModules, RatioClampingAndWidths)
{
    struct Case {
        int type;
        double ratio;
        double after;
    } cases[] = {
        {bcCode39, 1.5, 2.0},       {bcCode39, 3.5, 3.0},         {bcCode128B, 1.5, 1.5}, {bcCode93, 4.0, 4.0},
        {bcCode_2_5_matrix, 2.0, 2.25}, {bcCode_2_5_matrix, 3.1, 3.0}, {bcCodeMSI, 1.2, 1.2},  {bcCodeEAN128A, 1.5, 1.5},
        {bcCodePostNet, 5.0, 5.0},  {bcCodeEAN13, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        TQelBarcode b;
        int changes = 0;
        b.OnChange = [&](TQelBarcode*) { ++changes; };
        b.SetTyp(c.type);
        b.SetText(QStringLiteral("12"));
        b.SetRatio(c.ratio);
        changes = 0;
        b.Encode();
        EXPECT_DOUBLE_EQ(b.Ratio(), c.after) << c.type;
        EXPECT_EQ(changes, c.ratio == c.after ? 0 : 1) << c.type;
    }
    // Whole widths: Modul 45 at Ratio 3 is 135, 202, 270 (no byte wrap).
    TQelBarcode b;
    b.SetTyp(bcCode39);
    b.SetModul(45);
    b.SetRatio(3.0);
    b.Encode();
    EXPECT_EQ(b.ModuleWidth(1), 135);
    EXPECT_EQ(b.ModuleWidth(2), 202);
    EXPECT_EQ(b.ModuleWidth(3), 270);
    // Ties go to the even neighbour: 2.5 x 1 -> 2, 2.5 x 3 = 7.5 -> 8.
    b.SetRatio(2.5);
    b.SetModul(1);
    b.Encode();
    EXPECT_EQ(b.ModuleWidth(1), 2);
    b.SetModul(3);
    b.Encode();
    EXPECT_EQ(b.ModuleWidth(1), 8);
    // Modul outside 1..49 is ignored.
    b.SetModul(50);
    EXPECT_EQ(b.Modul(), 3);
    b.SetModul(0);
    EXPECT_EQ(b.Modul(), 3);
}

TEST(BarcodeModules, SetWidth)
{
    TQelBarcode b;
    b.SetTyp(bcCodeEAN13);
    b.SetText(QStringLiteral("690123456789"));
    b.SetChecksum(true);
    ASSERT_EQ(b.GetWidth(), 95); // 95 modules at Modul 1
    b.SetWidth(190);
    EXPECT_EQ(b.Modul(), 2);
    EXPECT_EQ(b.GetWidth(), 190);
    b.SetWidth(95 * 60); // would need Modul 60
    EXPECT_EQ(b.Modul(), 2);
    b.SetWidth(50); // below one module: 0, ignored
    EXPECT_EQ(b.Modul(), 2);
}

TEST(BarcodeModules, EveryCode128PatternIsElevenModules)
{
    // Every value of sets A and B once, plus start, check and stop.
    QString all;
    for (int c = 32; c <= 126; ++c)
        all += QChar(c);
    const QString w = widths(encode(bcCode128B, all));
    int sum = 0;
    for (QChar c : w)
        sum += c.unicode() - '0';
    EXPECT_EQ(sum, (all.size() + 2) * 11 + 13);
}

// ---- Painting

QImage paint(int type, const QString& text, bool checksum, double angle, int modul = 2)
{
    TQelBarcode b;
    b.SetTyp(type);
    b.SetText(text);
    b.SetChecksum(checksum);
    b.SetModul(modul);
    b.SetHeight(60);
    b.SetAngle(angle);
    const int w = b.GetWidth();
    const int quiet = 20 * modul;
    const bool upright = angle == 90;
    QImage img(upright ? 60 + 2 * quiet : w + 2 * quiet, upright ? w + 2 * quiet : 60 + 2 * quiet,
               QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    b.SetLeft(quiet);
    b.SetTop(quiet);
    b.DrawBarcode(p);
    return img;
}

TEST(BarcodePaint, BarsCoverTheirWidthsAndShortBarsStandOnTheBaseline)
{
    // PostNet "1": frame bar, short, space ...; at Modul 1 Ratio 2.
    TQelBarcode b;
    b.SetTyp(bcCodePostNet);
    b.SetText(QStringLiteral("1"));
    b.SetHeight(50);
    QImage img(80, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    b.SetLeft(0);
    b.SetTop(0);
    b.DrawBarcode(p);
    p.end();
    auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    EXPECT_TRUE(dark(0, 0));   // full frame bar from the top
    EXPECT_TRUE(dark(0, 50));  // to the bottom
    EXPECT_FALSE(dark(1, 25)); // space 2 wide
    EXPECT_FALSE(dark(2, 25));
    EXPECT_FALSE(dark(3, 10)); // short bar: not at the top
    EXPECT_TRUE(dark(3, 45));  // on the baseline
    EXPECT_TRUE(dark(3, 50));
    EXPECT_FALSE(dark(3, 29)); // 2/5 of 50 = 20 high: rows 30..50
    EXPECT_TRUE(dark(3, 30));
}

TEST(BarcodePaint, AngleNinetyDrawsUpwardsFromTheBottomLeft)
{
    TQelBarcode b;
    b.SetTyp(bcCode39);
    b.SetText(QStringLiteral("1"));
    b.SetHeight(20);
    b.SetAngle(90);
    const int w = b.GetWidth();
    QImage img(40, w + 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    b.SetLeft(5);
    b.SetTop(5);
    b.DrawBarcode(p);
    p.end();
    // The start character's first bar is the bottom row of the code.
    EXPECT_LT(qGray(img.pixel(10, 5 + w)), 128);
    EXPECT_LT(qGray(img.pixel(10, 5 + 1)), 128); // the stop's last bar at the top
    EXPECT_EQ(qGray(img.pixel(10, 3)), 255);
}

// ---- Read back by zbarimg

struct ZbarCase {
    int type;
    const char* text;
    bool checksum;
    const char* symbol; // zbar's name of the symbology
    const char* read;
};

QString zbarRead(const QString& file)
{
    QProcess proc;
    proc.start(QStringLiteral("zbarimg"), {QStringLiteral("--nodbus"), QStringLiteral("-Sean2.enable"),
                                           QStringLiteral("-Sean5.enable"), QStringLiteral("-Si25.min-length=4"),
                                           QStringLiteral("-q"), file});
    if (!proc.waitForFinished(-1)) return QStringLiteral("<timeout>");
    return QString::fromUtf8(proc.readAllStandardOutput()).trimmed();
}

// UPC-E in number system 1 is left to its element string: zbar reads
// UPC-E of number system 0 only.
TEST(BarcodeRead, EveryReadableSymbologyAtZeroAndNinetyDegrees)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
    const ZbarCase cases[] = {
        {bcCode_2_5_interleaved, "12345678", false, "I2/5", "12345678"},
        {bcCode_2_5_interleaved, "1234567", false, "I2/5", "01234567"},
        {bcCode39, "ABC-12 $/+%.", false, "CODE-39", "ABC-12 $/+%."},
        {bcCode39, "CODE39", true, "CODE-39", "CODE39W"},
        {bcCode39Extended, "ab-1", false, "CODE-39", "+A+B/M1"},
        {bcCode128A, "HELLO_01", false, "CODE-128", "HELLO_01"},
        {bcCode128B, "Hello, 1,5~", false, "CODE-128", "Hello, 1,5~"},
        {bcCode128C, "1234567", false, "CODE-128", "01234567"},
        {bcCode93, "CODE 93-$", false, "CODE-93", "CODE 93-$"},
        {bcCode93Extended, "ab{1}", false, "CODE-93", "ab{1}"},
        {bcCodeCodabar, "123-456", false, "Codabar", "A123-456B"},
        {bcCodeEAN8, "1234567", true, "EAN-8", "12345670"},
        {bcCodeEAN13, "690123456789", true, "EAN-13", "6901234567892"},
        {bcCodeUPC_A, "12345", true, "EAN-13", "0000000012348"},
        {bcCodeUPC_E0, "1234500", true, "EAN-13", "0012000003455"},
        {bcCodeUPC_Supp2, "12", false, "EAN-2", "12"},
        {bcCodeUPC_Supp5, "52495", false, "EAN-5", "52495"},
        {bcCodeEAN128A, "AB12", false, "CODE-128", "AB12"},
        {bcCodeEAN128B, "ab12", false, "CODE-128", "ab12"},
        {bcCodeEAN128C, "012345678", true, "CODE-128", "0123456784"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const ZbarCase& c : cases)
        for (double angle : {0.0, 90.0}) {
            const QString file = dir.filePath(QStringLiteral("code%1.png").arg(n++));
            ASSERT_TRUE(paint(c.type, QString::fromLatin1(c.text), c.checksum, angle).save(file));
            const QString out = zbarRead(file);
            EXPECT_TRUE(out.split(QLatin1Char('\n')).contains(QLatin1String(c.symbol) + QLatin1Char(':') +
                                                               QLatin1String(c.read)))
                << QelBarcodeTypeNames().at(c.type).toStdString() << " " << c.text << " at " << angle << ": "
                << out.toStdString();
        }
}

} // namespace
