// The PDF text completer over a PDF that Qt's printer wrote, whose fonts map
// no character outside the basic plane: the items a recorder sees restore
// them in the file written anew; items that do not match the text blocks
// write nothing; a cut or damaged file is refused.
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
    // A PDF's text without blanks.
    static QString text(const QString& file) { return pdfText(file).remove(QRegularExpression(QStringLiteral("\\s"))); }

    // The file made whole, written to `out`; whether anything was written.
    bool complete(const QStringList& itemsOfFirstPage, QString* error = nullptr)
    {
        QByteArray written;
        bool wrote = false;
        bool began = false;
        const bool ok = QelJoinPdfFiles(
            {pdf}, [&](int page) { return page == 0 ? itemsOfFirstPage : QStringList(); }, [&] { began = true; },
            [&](const QByteArray& b) { written += b; }, error, &wrote);
        EXPECT_EQ(began, wrote);
        if (ok && wrote) {
            EXPECT_TRUE(writeBytesTo(out, written));
        }
        return ok && wrote;
    }

    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("lines.pdf"));
    QString out = dir.filePath(QStringLiteral("whole.pdf"));
    QStringList items;
    QByteArray original;
};

} // namespace

TEST_F(PdfTextCompleter, TheRecordedItemsRestoreTheCharacters)
{
    // Qt's own maps: the characters outside the plane are lost.
    EXPECT_EQ(text(pdf), QString::fromUtf8("AB甲公司"));
    QString error;
    ASSERT_TRUE(complete(items, &error)) << error.toStdString();
    EXPECT_EQ(text(out), QString::fromUtf8("A𪚥B甲𠀀公司😀"));
    EXPECT_TRUE(QelCheckPdfFile(out, 1, &error)) << error.toStdString();
    // Done once more, nothing is left to add: nothing is written.
    pdf = out;
    EXPECT_FALSE(complete(items, &error));
    EXPECT_TRUE(error.isEmpty());
}

// Items that are not the page's text blocks map nothing: one item fewer, or
// an item with other characters than the fonts map.
TEST_F(PdfTextCompleter, ItemsThatDoNotMatchMapNothing)
{
    QStringList fewer = items, other = items;
    fewer.removeLast();
    other[0] = QStringLiteral("Z");
    for (const QStringList& wrong : {fewer, other, QStringList()}) {
        QString error;
        EXPECT_FALSE(complete(wrong, &error)) << wrong.join(u'|').toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(bytesOfFile(pdf), original);
    }
}

// A file cut short is refused, naming it; one damaged is refused or, when
// it reads whole, made whole so that it reads back unless the damage left
// a page without content or fonts; never a crash.
TEST_F(PdfTextCompleter, ACutOrDamagedFileIsRefusedOrReadsBack)
{
    QRandomGenerator rng(78);
    int refused = 0;
    for (int round = 0; round < 60; ++round) {
        QByteArray bytes = original;
        if (round % 3 == 0) {
            bytes.truncate(qsizetype(rng.bounded(int(bytes.size()))));
        } else {
            for (int i = 0; i < 1 + round % 7; ++i)
                bytes[qsizetype(rng.bounded(int(bytes.size())))] = char(rng.bounded(256));
        }
        ASSERT_TRUE(writeBytesTo(pdf, bytes));
        QFile::remove(out);
        QString error;
        const bool wrote = complete(items, &error);
        if (!error.isEmpty()) {
            ++refused;
            EXPECT_FALSE(wrote);
            EXPECT_TRUE(error.contains(pdf)) << error.toStdString();
        } else if (wrote && !QelCheckPdfFile(out, 1, &error)) {
            // What does not read back lacked it before: the job refuses it.
            EXPECT_FALSE(QelCheckPdfFile(pdf, 1)) << round << error.toStdString();
        }
        if (round % 3 == 0) {
            EXPECT_FALSE(error.isEmpty()) << round;
        }
        EXPECT_EQ(bytesOfFile(pdf), bytes) << round;
    }
    EXPECT_GE(refused, 20);
}
