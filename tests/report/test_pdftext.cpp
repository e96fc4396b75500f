// The PDF text completer over a PDF that Qt's printer wrote, whose fonts map
// no character outside the basic plane: the items a recorder sees restore
// them; items that do not match the text blocks, a cut or damaged file
// leave the file as it was.
#include "../support/files.h"
#include "pdfwords.h"
#include "report/model/qelpdftext.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kLines[] = {QString::fromUtf8("A𪚥B 甲"), QString::fromUtf8("𠀀公司😀")};

// The lines drawn on a painter, one under the other.
void drawLines(QPainter& p)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(40);
    p.setFont(font);
    for (int i = 0; i < 2; ++i)
        p.drawText(QPointF(100, 200 + 100 * i), kLines[i]);
}

class PdfTextCompleter : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter p(&printer);
        drawLines(p);
        ASSERT_TRUE(p.end());
        QelTextRecorder recorder(QSize(printer.width(), printer.height()), printer.logicalDpiX(),
                                 printer.logicalDpiY());
        QPainter r(&recorder);
        drawLines(r);
        r.end();
        items = recorder.Items();
        original = bytesOfFile(pdf);
    }
    // The PDF's text without blanks.
    QString text() { return pdfText(pdf).remove(QRegularExpression(QStringLiteral("\\s"))); }

    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("lines.pdf"));
    QStringList items;
    QByteArray original;
};

} // namespace

TEST_F(PdfTextCompleter, TheRecordedItemsRestoreTheCharacters)
{
    // Qt's own maps: the characters outside the plane are lost.
    EXPECT_EQ(text(), QString::fromUtf8("AB甲公司"));
    QString error;
    ASSERT_TRUE(QelCompletePdfText(pdf, [&](int page) { return page == 0 ? items : QStringList(); }, &error))
        << error.toStdString();
    EXPECT_EQ(text(), QString::fromUtf8("A𪚥B甲𠀀公司😀"));
    EXPECT_TRUE(bytesOfFile(pdf).startsWith(original)); // an update appended
    // Done once more, nothing is left to add.
    const QByteArray done = bytesOfFile(pdf);
    ASSERT_TRUE(QelCompletePdfText(pdf, [&](int) { return items; }));
    EXPECT_EQ(bytesOfFile(pdf), done);
}

// Items that are not the page's text blocks map nothing: one item fewer, or
// an item with other characters than the fonts map.
TEST_F(PdfTextCompleter, ItemsThatDoNotMatchMapNothing)
{
    QStringList fewer = items, other = items;
    fewer.removeLast();
    other[0] = QStringLiteral("Z");
    for (const QStringList& wrong : {fewer, other, QStringList()}) {
        ASSERT_TRUE(writeBytesTo(pdf, original));
        ASSERT_TRUE(QelCompletePdfText(pdf, [&](int) { return wrong; }));
        EXPECT_EQ(bytesOfFile(pdf), original) << wrong.join(u'|').toStdString();
    }
}

// A file cut short or damaged is left as it is, without a crash.
TEST_F(PdfTextCompleter, ACutOrDamagedFileIsLeftAsItIs)
{
    QRandomGenerator rng(78);
    for (int round = 0; round < 60; ++round) {
        QByteArray bytes = original;
        if (round % 3 == 0) {
            bytes.truncate(qsizetype(rng.bounded(int(bytes.size()))));
        } else {
            for (int i = 0; i < 1 + round % 7; ++i)
                bytes[qsizetype(rng.bounded(int(bytes.size())))] = char(rng.bounded(256));
        }
        ASSERT_TRUE(writeBytesTo(pdf, bytes));
        QelCompletePdfText(pdf, [&](int) { return items; });
        if (round % 3 == 0) {
            EXPECT_EQ(bytesOfFile(pdf), bytes) << round;
        }
    }
}
