// A cross table wider than the paper, printed to PDF: its column records go
// on over further pages beside the row titles, every figure on one line.
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/utf8.h"
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qelprint.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qelstyles.h"

#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

class CrossPages : public PrintFixture {
protected:
    // Rows "R00".. with 12345678 + i, column records "C00".. with 900.25 + j;
    // each value cell shows (12345678 + i) * 1000 + 900.25 + j, the total
    // row sums each column. The value column is `width` pixels wide.
    void build(TQelReport& r, int rowCount, int columnCount, int width)
    {
        rowsDs.addField(QStringLiteral("name"));
        rowsDs.addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
        for (int i = 0; i < rowCount; ++i)
            rowsDs.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("R%1").arg(i, 2, 10, QLatin1Char('0'))),
                                              rpt::Variant(12345678 + i)});
        colsDs.addField(QStringLiteral("name"));
        colsDs.addField(QStringLiteral("k"), QString(), rpt::QelFieldKind::Number);
        for (int j = 0; j < columnCount; ++j)
            colsDs.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("C%1").arg(j, 2, 10, QLatin1Char('0'))),
                                              rpt::Variant(900.25 + j)});
        r.NewTable(2, 4);
        const char* texts[4][2] = {{"交叉表", ""},
                                   {"名称", "'c.name"},
                                   {"'r.name", "=r.v*1000+c.k"},
                                   {"合计", "=sum(r, r.v)*1000+c.k*%1"}};
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 2; ++c) {
                TQelReportCell* cell = r.CellAt(row, c);
                const QString text = u8(texts[row][c]);
                cell->Memo = {text.contains(u'%') ? text.arg(rowCount) : text};
                cell->CellWidth = c == 0 ? 80 : width;
            }
        r.RecalcLines();
        useCrossStyle(r, rowsDs, colsDs, 0, 1, 2, 3, QStringLiteral("2:2,4:2"));
    }
    rpt::QelMemDataSet rowsDs{QStringLiteral("r")}, colsDs{QStringLiteral("c")};
};

// 60 rows by 40 column records in cells too narrow for their figures: on
// paper, every heading, every figure and every column total once, whole,
// each beside its row titles, nothing past the right margin.
TEST_F(CrossPages, EveryColumnRecordReachesPaperBesideTheRowTitles)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    constexpr int rowCount = 60, columnCount = 40;
    TQelReport r;
    build(r, rowCount, columnCount, 50);
    r.Prepare();
    ASSERT_TRUE(hooks.messages.empty()) << hooks.messages.front().text.toStdString();
    ASSERT_GT(r.PreparedPages.size(), 2);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cross.pdf"));
    TQelStorePageList list(r.PreparedPages);
    ASSERT_TRUE(QelPrintPages(r, list, 0, int(r.PreparedPages.size()) - 1, 1, pdf));
    QelPrinter() = TQELPrinter();
    QelPrinter().Attach(nullptr);
    const QList<PdfWord> words = pdfWords(pdf);
    ASSERT_FALSE(words.isEmpty());

    QHash<QString, int> count;
    QHash<int, int> titlesOnPage, figuresOnPage;
    int pages = 0;
    static const QRegularExpression rowTitle(QStringLiteral("^R\\d\\d$")), figure(QStringLiteral("^\\d+\\.25$"));
    for (const PdfWord& w : words) {
        ++count[w.text];
        pages = std::max(pages, w.page + 1);
        if (rowTitle.match(w.text).hasMatch()) ++titlesOnPage[w.page];
        if (figure.match(w.text).hasMatch()) ++figuresOnPage[w.page];
        // A4 is 595 points wide; the right margin 20 mm.
        EXPECT_LE(w.box.right(), 595 - 56) << w.text.toStdString() << " on page " << w.page + 1;
    }
    EXPECT_EQ(pages, r.PreparedPages.size());
    for (int j = 0; j < columnCount; ++j) {
        const QString heading = QStringLiteral("C%1").arg(j, 2, 10, QLatin1Char('0'));
        EXPECT_GE(count.value(heading), 1) << heading.toStdString();
        const QString total = QString::number((12345678LL * rowCount + rowCount * (rowCount - 1) / 2) * 1000 +
                                              900LL * rowCount + j * rowCount + rowCount / 4);
        EXPECT_EQ(count.value(total), 1) << total.toStdString();
        for (int i = 0; i < rowCount; ++i) {
            const QString value = QStringLiteral("%1.25").arg((12345678LL + i) * 1000 + 900 + j);
            EXPECT_EQ(count.value(value), 1) << value.toStdString();
        }
    }
    // Each page with figures has the row titles beside them: every row's
    // title as often as its page was parted.
    for (auto it = figuresOnPage.cbegin(); it != figuresOnPage.cend(); ++it)
        EXPECT_GT(titlesOnPage.value(it.key()), 0) << "page " << it.key() + 1;
    EXPECT_GT(count.value(QStringLiteral("R00")), 1);
}

// A column record that no paper holds beside the row titles is refused,
// naming how many of them fit.
TEST_F(CrossPages, AColumnRecordWiderThanThePaperIsRefused)
{
    TQelReport r;
    build(r, 3, 4, 900);
    hooks.expect(plat::ui::Expect::notice(u8("4个列记录只有0个能与行标题排在一页纸上")));
    r.Prepare();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(r.PreparedPages.size(), 0);
}

} // namespace
