// The rich-text reader and writer.
#include "report/common/rtf.h"

#include <QColor>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// One stretch of text in a single character format. The defaulted equality compares the size as an
// exact double, so test sizes must survive the trip unrounded: RTF counts half points, which holds
// 12.5 as 25.
struct Run {
    QString text;
    QString family;
    double points;
    bool bold, italic, underline;
    QColor color; // invalid: automatic
    bool operator==(const Run&) const = default;
};

// Equality covers the order and the split of the runs, so two paragraphs with the same text but
// differently divided formatting are unequal.
struct Para {
    Qt::Alignment align;
    QList<Run> runs;
    bool operator==(const Para&) const = default;
};

// GoogleTest finds this by argument lookup and prints paragraphs with it when a comparison fails.
// An invalid color has the name #000000, so automatic and explicit black look alike in the message
// although they compare unequal.
std::ostream& operator<<(std::ostream& os, const Para& p)
{
    os << "[align " << int(p.align);
    for (const Run& r : p.runs)
        os << " {" << r.text.toStdString() << "|" << r.family.toStdString() << "|" << r.points << "|" << r.bold
           << r.italic << r.underline << "|" << r.color.name().toStdString() << "}";
    return os << "]";
}

QList<Para> paragraphs(const QTextDocument& doc)
{
    QList<Para> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Para p;
        // The mask drops the vertical flags. A block with no horizontal flag then counts as left,
        // so a paragraph whose alignment was never set equals one set to left.
        p.align = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (p.align == Qt::Alignment() || p.align == Qt::AlignLeading) p.align = Qt::AlignLeft;
        // An empty block has no fragments, so its paragraph stays in the list with no runs.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // Without the property, foreground() returns a default brush whose color is a valid
            // black. Testing for the property first keeps automatic text apart from black text.
            const bool colored = f.hasProperty(QTextFormat::ForegroundBrush);
            // The first family stands for the font, or an empty string when none is set. Weights
            // below Bold, semi-bold among them, count as not bold.
            p.runs.append({it.fragment().text(), f.fontFamilies().toStringList().value(0), f.fontPointSize(),
                           f.fontWeight() >= QFont::Bold, f.fontItalic(), f.fontUnderline(),
                           colored ? f.foreground().color() : QColor()});
        }
        out << p;
    }
    return out;
}

QTextCharFormat fmt(const QString& family, double points, bool bold = false, bool italic = false,
                    bool underline = false, QColor color = {})
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    // With no color given the brush stays unset, which paragraphs() reports as the invalid,
    // automatic color.
    if (color.isValid()) f.setForeground(color);
    return f;
}

TEST(Rtf, DocumentRoundTrips)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    const QString song = QString::fromUtf8("宋体");
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    // A new document already has one block, so the first paragraph is formatted in place; the
    // later ones get their format through insertBlock.
    c.setBlockFormat(centre);
    c.insertText(QString::fromUtf8("普通文字"), fmt(song, 9));
    c.insertText(QString::fromUtf8("粗体红"), fmt(song, 9, true, false, false, Qt::red));
    c.insertText(QStringLiteral(" italic"), fmt(QStringLiteral("Arial"), 12.5, false, true));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    // This text mixes what a writer must treat specially: a tab, a line break inside the
    // paragraph, the braces and backslash of RTF syntax, and characters beyond ASCII, one of which
    // takes two UTF-16 units.
    c.insertText(QString::fromUtf8("a\tb") + QChar(QChar::LineSeparator) + QString::fromUtf8("{x}\\ € 𠀀 ü"),
                 fmt(QStringLiteral("Arial"), 10, false, false, true, QColor(0, 0x80, 0)));
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    // Two blocks in a row leave an empty paragraph before the last one, which must survive the
    // trip too.
    c.insertBlock(left);
    c.insertBlock(left);
    c.insertText(QStringLiteral("end"), fmt(song, 9, true, true, true, Qt::red));

    const QByteArray rtf = QelWriteRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    EXPECT_TRUE(rtf.contains("\\'cb\\'ce\\'cc\\'e5")); // the font name in code page 936
    // The cast matters where char is signed: a byte such as 0xCB would be negative there and pass
    // the comparison.
    for (char ch : rtf)
        EXPECT_LT(quint8(ch), 0x80); // 7-bit clean

    QTextDocument back;
    ASSERT_TRUE(QelReadRtf(rtf, back));
    EXPECT_EQ(paragraphs(back), paragraphs(doc));
    // Writing the document read back must give the same bytes, which also catches differences that
    // paragraphs() does not look at.
    EXPECT_EQ(QelWriteRtf(back), rtf);
}

// A paragraph in the format of the one before starts right after its
// control word: its text must not run on into it.
TEST(Rtf, ParagraphTextKeepsItsFirstCharacters)
{
    // These beginnings could be swallowed by a control word right before them: letters would
    // lengthen its name, digits or a minus sign would become its number, and a space would count
    // as its delimiter.
    for (const char* second : {"Total 5", "0al;", " lead", "-1", "表尾"}) {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("Page 1\n") + QString::fromUtf8(second));
        const QByteArray rtf = QelWriteRtf(doc);
        QTextDocument back;
        ASSERT_TRUE(QelReadRtf(rtf, back));
        EXPECT_EQ(back.toPlainText(), doc.toPlainText()) << rtf.constData();
        EXPECT_EQ(QelWriteRtf(back), rtf);
    }
}

// Font names the font table cannot carry as they are: written as they will
// read back, so a second write gives the same bytes.
TEST(Rtf, FontNamesWrittenAsTheyReadBack)
{
    // Pairs of the name set and the name read back. A semicolon ends a font table entry and is
    // dropped, outer spaces are trimmed, and a character code page 936 lacks becomes a question
    // mark.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Ar;ial"), QStringLiteral("Arial")},
        {QStringLiteral("  Mono  "), QStringLiteral("Mono")},
        {QStringLiteral("a") + QChar(0xFFFD), QStringLiteral("a?")},
        {QString::fromUtf8("宋体"), QString::fromUtf8("宋体")},
    };
    for (const auto& [family, read] : cases) {
        QTextDocument doc;
        QTextCharFormat f;
        f.setFontFamilies({family});
        QTextCursor(&doc).insertText(QStringLiteral("x"), f);
        const QByteArray rtf = QelWriteRtf(doc);
        QTextDocument back;
        ASSERT_TRUE(QelReadRtf(rtf, back));
        EXPECT_EQ(QTextCursor(back.firstBlock()).block().begin().fragment().charFormat().fontFamilies().toStringList().value(0),
                  read)
            << rtf.constData();
        EXPECT_EQ(QelWriteRtf(back), rtf);
    }
}

TEST(Rtf, ReadsWhatTheRichEditWrites)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\stylesheet{\\s0 Normal;}}{\\*\\generator Msftedit 5.41.21.2510;}{\\*\\unknown hidden}"
        "\\viewkind4\\uc1\\pard\\qc\\lang2052\\f0\\fs18\\'d6\\'d0\\'ce\\'c4\\b\\cf1 Bold\\b0\\cf0"
        "{\\pict\\wmetafile8 0102}\\par\r\n"
        "\\pard\\f1\\fs24\\u27721?\\i x\\i0\\ul y\\ulnone\\tab\\{\\}\\\\\\par\r\n"
        "}\r\n";
    QTextDocument doc;
    ASSERT_TRUE(QelReadRtf(rtf, doc));
    const QString song = QString::fromUtf8("宋体"), arial = QStringLiteral("Arial");
    const QList<Para> want = {
        {Qt::AlignHCenter,
         {{QString::fromUtf8("中文"), song, 9, false, false, false, {}},
          {QStringLiteral("Bold"), song, 9, true, false, false, QColor(Qt::red)}}},
        {Qt::AlignLeft,
         {{QString::fromUtf8("汉"), arial, 12, false, false, false, {}},
          {QStringLiteral("x"), arial, 12, false, true, false, {}},
          {QStringLiteral("y"), arial, 12, false, false, true, {}},
          {QStringLiteral("\t{}\\"), arial, 12, false, false, false, {}}}},
        {Qt::AlignLeft, {}},
    };
    EXPECT_EQ(paragraphs(doc), want);
}

TEST(Rtf, DamageIsReadAsFarAsItGoes)
{
    QTextDocument doc;
    // Text put in beforehand shows that a refused read empties the document and does not merely
    // leave it alone.
    doc.setPlainText(QStringLiteral("old"));
    // Not RTF, or nested too deep: false and an empty document.
    EXPECT_FALSE(QelReadRtf(QByteArray(), doc));
    EXPECT_TRUE(doc.isEmpty());
    EXPECT_FALSE(QelReadRtf("plain text", doc));
    // Counting the outer brace, this opens QelRtfMaxDepth + 2 groups and is refused; the accepted
    // input below opens QelRtfMaxDepth - 1.
    EXPECT_FALSE(QelReadRtf("{\\rtf1 " + QByteArray(QelRtfMaxDepth + 1, '{') + "x", doc));
    EXPECT_TRUE(doc.isEmpty());
    EXPECT_TRUE(QelReadRtf("{\\rtf1 " + QByteArray(QelRtfMaxDepth - 2, '{') + "deep", doc));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("deep"));

    struct Case {
        QByteArray rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1 abc", "abc"},                           // no closing brace
        {"{\\rtf1 a}}}} b", "a"},                         // text after the document
        {"{\\rtf1 a\\'zzb\\'4", "azzb4"},                 // bad escapes are dropped
        {"{\\rtf1 \\u-99999999999999 ?x\\u65?y}", "xAy"}, // numbers out of range
        {"{\\rtf1 \\fs999999999\\cf77\\f99 x}", "x"},     // indexes that do not exist
        {"{\\rtf1 \\uc5\\u20013?abcdefg}",
         "\xe4\xb8\xad"
         "efg"},                                               // \uc skips five
        {"{\\rtf1 a\\bin999999 abc}", "a"},                    // binary longer than the rest
        {"{\\rtf1 \\" + QByteArray(5000, 'x') + " ok}", "ok"}, // an overlong word
        {"{\\rtf1 {\\fonttbl{\\f0 A", ""},                     // truncated font table
        {"{\\rtf1 \\'d6", "\xef\xbf\xbd"},                     // half a character
    };
    for (const Case& c : cases) {
        // The same document serves all cases, so each read must also replace the text of the one
        // before.
        ASSERT_TRUE(QelReadRtf(c.rtf, doc)) << c.rtf.constData();
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text)) << c.rtf.constData();
    }

    // Every prefix and random damage of a real document: no crash.
    QTextDocument source;
    QTextCursor cur(&source);
    cur.insertText(QString::fromUtf8("中文 text"), fmt(QStringLiteral("Arial"), 10, true, false, false, Qt::blue));
    cur.insertBlock();
    cur.insertText(QString::fromUtf8("第二段"), fmt(QString::fromUtf8("黑体"), 14));
    const QByteArray good = QelWriteRtf(source);
    // The lengths run from the empty input to the whole document. The result is not checked, as a
    // prefix may be refused or read in part.
    for (qsizetype n = 0; n <= good.size(); ++n)
        QelReadRtf(good.left(n), doc);
    // The fixed seed makes a failing round repeatable.
    QRandomGenerator rng(19);
    for (int i = 0; i < 2000; ++i) {
        // Each round damages a fresh copy, so at most four bytes differ from the good document.
        QByteArray bad = good;
        for (int k = 0; k < 4; ++k)
            bad[rng.bounded(int(bad.size()))] = char(rng.bounded(256));
        QelReadRtf(bad, doc);
    }
}

} // namespace
