// A cross table wider than the paper, printed to PDF: its column records go
// on over further pages beside the row titles, every figure on one line.
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/utf8.h"
#include "report/cells/qelbarcode.h"
#include "report/cells/qelcellkinds.h"
#include "report/cells/qelmoney.h"
#include "report/cells/qelrichcell.h"
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qelprint.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qelstyles.h"

#include <QBuffer>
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

// The record of a cell with its place on the page left out.
QByteArray cellContent(TQelReportCell& c)
{
    const auto place = std::tuple(c.Left, c.Top, c.CellLeft, c.CellIndex, c.CellRect, c.TextRect);
    c.Left = c.Top = c.CellLeft = c.CellIndex = 0;
    c.CellRect = c.TextRect = {};
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // Merges are written as places; the test compares their sizes instead.
    const TQelReportCell* master = c.Master;
    const QList<TQelReportCell*> merged = c.Merged;
    c.Master = nullptr;
    c.Merged.clear();
    c.SaveToStream(out);
    c.Master = const_cast<TQelReportCell*>(master);
    c.Merged = merged;
    std::tie(c.Left, c.Top, c.CellLeft, c.CellIndex, c.CellRect, c.TextRect) = place;
    return bytes + QByteArray::number(master != nullptr) + ',' + QByteArray::number(merged.size());
}

// A cross whose row titles and column cells hold cells of every kind, some
// merged, cut into pieces by the paper: each piece holds the row titles and
// its column records' cells as the same table on paper wide enough for all
// of it holds them.
TEST_F(CrossPages, PiecesHoldEveryKindOfCellAsTheWholeTable)
{
    QelRegisterCellKinds();
    rowsDs.addField(QStringLiteral("name"));
    rowsDs.addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
    colsDs.addField(QStringLiteral("name"));
    colsDs.addField(QStringLiteral("k"), QString(), rpt::QelFieldKind::Number);
    for (int i = 0; i < 4; ++i)
        rowsDs.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("R%1").arg(i)), rpt::Variant(1000 + i)});
    for (int j = 0; j < 5; ++j)
        colsDs.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("C%1").arg(j)), rpt::Variant(j + 0.5)});
    // Rows: two of headings, the detail, two of totals.
    const auto prepared = [&](int paperWidth) {
        auto r = std::make_unique<TQelReport>();
        r->SetPaper(256, paperWidth, 2970, 0, r->Bin);
        r->NewTable(8, 5);
        for (TQelReportLine* line : std::as_const(r->Rows))
            for (TQelReportCell* cell : std::as_const(line->Cells))
                cell->CellWidth = 70;
        r->CellAt(0, 0)->Memo = {u8("名称")};
        r->CellAt(0, 2)->Memo = {QStringLiteral("'c.name")};
        r->CellAt(1, 3)->Memo = {QStringLiteral("=c.k")};
        r->CellAt(2, 0)->Memo = {QStringLiteral("'r.name")};
        r->CellAt(3, 0)->Memo = {u8("合计")};
        r->CellAt(4, 2)->Memo = {u8("制表")};
        TQelReportLine* row = r->Rows.at(2);
        auto* title = static_cast<TQELNumeric*>(row->ChangeCellClass(1, TQELNumeric::StaticClass()));
        title->Memo = {QStringLiteral("=r.v")};
        title->SetDisplayFormat(QStringLiteral(",0.00"));
        auto* n = static_cast<TQELNumeric*>(row->ChangeCellClass(2, TQELNumeric::StaticClass()));
        n->Memo = {QStringLiteral("=r.v*c.k")};
        n->SetDisplayFormat(QStringLiteral(",0.0"));
        auto* d = static_cast<TQELDateTime*>(row->ChangeCellClass(3, TQELDateTime::StaticClass()));
        d->Memo = {QStringLiteral("=37820+r.v-1000+c.k")};
        d->SetDisplayFormat(QStringLiteral("YYYY-MM-DD"));
        auto* pic = static_cast<TQELPicture*>(row->ChangeCellClass(4, TQELPicture::StaticClass()));
        QImage img(8, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer bmp(&pic->Picture.data);
        bmp.open(QIODevice::WriteOnly);
        img.save(&bmp, "BMP");
        pic->Picture.className = QStringLiteral("TBitmap");
        pic->Stretch = false;
        auto* bar = static_cast<TQELBarC*>(row->ChangeCellClass(5, TQELBarC::StaticClass()));
        bar->Memo = {QStringLiteral("690123456789")};
        bar->BarType = bcCodeEAN13;
        auto* money = static_cast<TQELMoney*>(row->ChangeCellClass(6, TQELMoney::StaticClass()));
        money->Memo = {QStringLiteral("=r.v+c.k")};
        money->MoneySymbol = QStringLiteral("$");
        money->DecimalCount = 3;
        auto* rich = static_cast<TQELRichText*>(row->ChangeCellClass(7, TQELRichText::StaticClass()));
        rich->RichEdit()->setHtml(u8("<p>第一行 <b>粗体</b></p>"));
        // A title over both heading rows, a heading over both in a column
        // record, a total over the title cells of both total rows: the
        // second total row keeps no cell of its own beside the first
        // column record, and a blank in its place.
        EXPECT_TRUE(r->MergeCells({r->CellAt(0, 0), r->CellAt(1, 0)}));
        EXPECT_TRUE(r->MergeCells({r->CellAt(0, 2), r->CellAt(1, 2)}));
        EXPECT_TRUE(r->MergeCells({r->CellAt(3, 0), r->CellAt(3, 1), r->CellAt(4, 0), r->CellAt(4, 1)}));
        r->RecalcLines();
        useCrossStyle(*r, rowsDs, colsDs, 0, -1, 2, 3, QStringLiteral("1:3,3:8"));
        r->Prepare();
        EXPECT_TRUE(hooks.messages.empty()) << hooks.messages.front().text.toStdString();
        return r;
    };
    const std::unique_ptr<TQelReport> whole = prepared(8000), cut = prepared(2100);
    ASSERT_EQ(whole->PreparedPages.size(), 1);
    ASSERT_GE(cut->PreparedPages.size(), 3);
    TQelReport table;
    ASSERT_TRUE(table.LoadFromBlob(whole->PreparedPages.at(0)));
    ASSERT_EQ(table.Rows.size(), 8);
    const qint32 areaLeft = table.Rows.at(0)->Cells.at(2)->CellLeft;
    EXPECT_EQ(table.Rows.at(0)->Cells.at(2)->GetDisplayText(), QStringLiteral("C0"));
    EXPECT_EQ(table.Rows.at(1)->Cells.at(2)->Master, table.Rows.at(0)->Cells.at(2));
    // Each row's cells past the titles, in the order the pieces take them.
    std::vector<qsizetype> next(size_t(table.Rows.size()), 0);
    int blanks = 0;
    for (int p = 0; p < cut->PreparedPages.size(); ++p) {
        ASSERT_TRUE(cut->PreparedPages.place(p));
        const auto& blankCells = cut->PreparedPages.place(p)->Blanks;
        TQelReport piece;
        ASSERT_TRUE(piece.LoadFromBlob(cut->PreparedPages.at(p))) << "piece " << p;
        ASSERT_EQ(piece.Rows.size(), table.Rows.size()) << "piece " << p;
        for (int r = 0; r < table.Rows.size(); ++r) {
            const QList<TQelReportCell*>& cells = piece.Rows.at(r)->Cells;
            const QList<TQelReportCell*>& all = table.Rows.at(r)->Cells;
            const qsizetype titles =
                std::count_if(all.cbegin(), all.cend(), [&](const TQelReportCell* c) { return c->CellLeft < areaLeft; });
            ASSERT_GE(cells.size(), titles) << "piece " << p << " row " << r;
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (std::find(blankCells.cbegin(), blankCells.cend(), std::pair<int, int>(r, int(i))) !=
                    blankCells.cend()) {
                    EXPECT_EQ(cells.at(i)->GetDisplayText(), QString()) << "piece " << p << " row " << r;
                    ++blanks;
                    continue;
                }
                const qsizetype at = i < titles ? i : titles + next[size_t(r)]++;
                ASSERT_LT(at, all.size()) << "piece " << p << " row " << r;
                EXPECT_EQ(cellContent(*cells.at(i)), cellContent(*all.at(at)))
                    << "piece " << p << " row " << r << " cell " << i << " " << cells.at(i)->ClassName().constData();
            }
        }
    }
    for (int r = 0; r < table.Rows.size(); ++r) {
        const QList<TQelReportCell*>& all = table.Rows.at(r)->Cells;
        const qsizetype titles =
            std::count_if(all.cbegin(), all.cend(), [&](const TQelReportCell* c) { return c->CellLeft < areaLeft; });
        EXPECT_EQ(titles + next[size_t(r)], all.size()) << "row " << r;
    }
    EXPECT_EQ(blanks, cut->PreparedPages.size() - 1);
}

} // namespace
