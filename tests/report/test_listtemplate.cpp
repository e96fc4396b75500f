// The list template built in code: its static titles and labels are
// measured like values, with the fixed-width measurer.
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"
#include "report/model/qelreportparser.h"
#include "platform/ui.h"
#include "platform/utf8.h"

#include <QBuffer>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>
#include <functional>
#include <tuple>

namespace {

class ListTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = SetQelMeasurer(std::make_shared<TQelFixedMeasurer>());
        QelRegisterStyles();
    }
    void TearDown() override { SetQelMeasurer(previous); }
    std::shared_ptr<TQelTextMeasurer> previous;
};

// Lines the cell's text takes when drawn in its text rectangle.
int drawnLines(TQelReportCell* c)
{
    const QRect r = QelToQRect(c->TextRect);
    return int(QelLayoutText(QelMeasurer(), c->GetFont(), c->GetDisplayText(), r, c->HAlign, true).size());
}

TEST_F(ListTemplate, LongTitlesAndLabelsWrapOntoTwoLines)
{
    QelListTemplate t;
    t.title = u8("二〇二六年十二月全部仓库商品库存数量与成本金额明细汇总表（含赠品与调拨在途）");
    t.headerFields = QStringList{u8("日期"), u8("经手人及其所属部门名称"), u8("仓库")};
    t.columns = QStringList{u8("商品编号"), u8("商品名称及规格型号说明"), u8("单位"), u8("数量"), u8("单价"), u8("金额")};
    t.totals = QStringList{u8("数量")};
    TQelReport r;
    QelBuildListTemplate(r, t);

    TQelReportCell* title = r.CellAt(0, 0);
    ASSERT_EQ(title->GetDisplayText(), t.title);
    const int titleLine = QelMeasurer().LineHeight(title->GetFont());
    EXPECT_EQ(drawnLines(title), 2);
    EXPECT_GE(r.Rows[0]->GetHeight(), 2 * titleLine + 4);
    EXPECT_GE(title->TextRect.height(), 2 * titleLine);

    // The long label and the long column title: every drawn line inside
    // the row that holds them.
    TQelReportCell* label = r.CellAt(1, 2);
    ASSERT_EQ(label->GetDisplayText(), u8("经手人及其所属部门名称："));
    TQelReportCell* column = nullptr;
    for (TQelReportLine* line : std::as_const(r.Rows))
        for (TQelReportCell* c : std::as_const(line->Cells))
            if (c->GetDisplayText() == u8("商品名称及规格型号说明")) column = c;
    ASSERT_NE(column, nullptr);
    for (TQelReportCell* c : {label, column}) {
        const int lh = QelMeasurer().LineHeight(c->GetFont());
        const int lines = drawnLines(c);
        EXPECT_GE(lines, 2) << c->GetDisplayText().toStdString();
        EXPECT_GE(c->Line->GetHeight(), lines * lh + 4) << c->GetDisplayText().toStdString();
        EXPECT_GE(c->TextRect.height(), lines * lh) << c->GetDisplayText().toStdString();
    }
}

// A delivered template fitted to a bill's rows: each column as wide as its
// widest value, so a 20-character code and a 12-digit amount print on one
// line at the grid's own widths; numbers stand at the right, texts at the left.
TEST_F(ListTemplate, FittedColumnsHoldTheirWidestValueAndNumbersStandRight)
{
    const QStringList columns{u8("商品编号"), u8("商品名称"), u8("数量"), u8("金额"), u8("备注")};
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    for (const QString& c : columns)
        body.addField(c);
    body.append(QList<rpt::Variant>{rpt::Variant(u8("DL-S0000000000000001")), rpt::Variant(u8("笔")),
                                    rpt::Variant(u8("12.3456")), rpt::Variant(u8("123,456,789,012.50")),
                                    rpt::Variant(QString())});
    body.append(QList<rpt::Variant>{rpt::Variant(u8("A")), rpt::Variant(u8("纸")), rpt::Variant(u8("-3")),
                                    rpt::Variant(u8("")), rpt::Variant(u8("12abc"))});
    QelListTemplate delivered;
    delivered.headerFields = delivered.columns = QStringList{QStringLiteral("*")};
    TQelReport r;
    QelBuildListTemplate(r, delivered);
    // The grid's widths: narrow code and number columns beside wide texts.
    ASSERT_TRUE(QelFitListTemplate(r, {}, columns, {40, 400, 40, 40, 400}, {}, &body));

    TQelReportLine* detail = nullptr;
    for (TQelReportLine* line : std::as_const(r.Rows))
        if (!line->Cells.isEmpty() && line->Cells.first()->GetText().contains(u8("商品编号")) &&
            line->Cells.first()->GetText().startsWith(QLatin1Char('\'')))
            detail = line;
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->Cells.size(), 5);
    const struct {
        int column;
        const char* widest;
        int align;
    } cases[] = {{0, "DL-S0000000000000001", 0}, {1, "商品名称", 0}, {2, "12.3456", 2},
                 {3, "123,456,789,012.50", 2}, {4, "12abc", 0}};
    for (const auto& c : cases) {
        TQelReportCell* cell = detail->Cells.at(c.column);
        EXPECT_EQ(cell->HAlign, c.align) << c.widest;
        const QRect text = QelToQRect(cell->TextRect);
        EXPECT_LE(QelMeasurer().TextWidth(cell->GetFont(), u8(c.widest)), text.width()) << c.widest;
    }
}

// A body of `rows` records of these columns, the values from `value`.
void fillBody(rpt::QelMemDataSet& body, const QStringList& columns, int rows,
              const std::function<QString(int row, int column)>& value)
{
    for (const QString& c : columns)
        body.addField(c);
    for (int r = 0; r < rows; ++r) {
        QList<rpt::Variant> values;
        for (int c = 0; c < columns.size(); ++c)
            values << rpt::Variant(value(r, c));
        body.append(values);
    }
    body.first();
}

// The delivered template ("*" lists) on this paper, fitted to the body.
void fitDelivered(TQelReport& r, rpt::QelMemDataSet& body, const QStringList& columns, bool landscape,
                  const QStringList& totals = {})
{
    QelListTemplate delivered;
    delivered.headerFields = delivered.columns = QStringList{QStringLiteral("*")};
    delivered.totals = totals;
    delivered.landscape = landscape;
    QelBuildListTemplate(r, delivered);
    ASSERT_TRUE(QelFitListTemplate(r, {}, columns, {}, {}, &body));
}

// The table's rows: the titles, the record and the total row.
struct TableRows {
    TQelReportLine* titles = nullptr;
    TQelReportLine* detail = nullptr;
    TQelReportLine* total = nullptr;
};
TableRows tableRows(TQelReport& r)
{
    TableRows t;
    for (int i = 0; i < r.Rows.size(); ++i) {
        TQelReportLine* line = r.Rows.at(i);
        if (line->Cells.isEmpty()) continue;
        const QString first = line->Cells.first()->GetText();
        if (!t.detail && first.startsWith(QStringLiteral("'") + u8(QelBodyDataSet))) {
            t.detail = line;
            t.titles = r.Rows.at(i - 1);
        }
        if (first == u8("合计")) t.total = line;
    }
    return t;
}

// The cells of a table row stand side by side from the left margin: none
// over another, none past the right margin.
void expectSideBySide(TQelReport& r, const TQelReportLine* line, int columns)
{
    ASSERT_EQ(line->Cells.size(), columns);
    int left = r.MarginPixels[0];
    for (const TQelReportCell* c : line->Cells) {
        EXPECT_EQ(c->CellLeft, left);
        EXPECT_GT(c->CellWidth, 0);
        left = c->CellLeft + c->CellWidth;
    }
    EXPECT_LE(left, r.PageWidth - r.MarginPixels[2]);
}

// Whether the text stands on one line in the cell's text rectangle.
bool onOneLine(TQelReportCell* c, const QString& text, bool bold = false)
{
    QFont font = c->GetFont();
    font.setBold(bold);
    return QelMeasurer().TextWidth(font, text) <= QelToQRect(c->TextRect).width();
}

const QString kLongName = u8("华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店采购");

// A purchase bill with 30-character names, makers and remarks on portrait
// paper: the figures, codes and dates keep their widths and the titles
// stay whole, the texts give way; the table spans the printable width.
TEST_F(ListTemplate, FiguresCodesAndTitlesKeepTheirWidthsTextsGiveWay)
{
    ASSERT_EQ(kLongName.size(), 30);
    const QStringList columns{u8("序号"), u8("商品编号"), u8("商品名称"), u8("生产厂家"), u8("单位"),
                              u8("数量"), u8("金额"), u8("日期"), u8("备注")};
    rpt::QelMemDataSet body(u8(QelBodyDataSet));
    fillBody(body, columns, 25, [](int r, int c) {
        switch (c) {
        case 0: return QString::number(r + 1);
        case 1: return QStringLiteral("SP%1").arg(r + 1, 10, 10, QLatin1Char('0'));
        case 4: return u8("箱");
        case 5: return QStringLiteral("3");
        case 6: return QStringLiteral("333333333.33");
        case 7: return QStringLiteral("2024-03-05");
        default: return kLongName;
        }
    });
    TQelReport r;
    fitDelivered(r, body, columns, false, {u8("数量"), u8("金额")});
    const TableRows t = tableRows(r);
    ASSERT_TRUE(t.titles && t.detail && t.total);
    for (const TQelReportLine* line : {t.titles, t.detail, t.total})
        expectSideBySide(r, line, int(columns.size()));
    EXPECT_EQ(t.detail->Cells.last()->CellLeft + t.detail->Cells.last()->CellWidth, r.PageWidth - r.MarginPixels[2]);
    EXPECT_EQ(QelFontPixelSize(t.detail->Cells.first()->GetFont()), 13);
    const struct {
        int column;
        const char* widest;
    } whole[] = {{0, "25"}, {1, "SP0000000025"}, {4, "箱"}, {5, "3"}, {6, "333333333.33"}, {7, "2024-03-05"}};
    for (const auto& w : whole)
        EXPECT_TRUE(onOneLine(t.detail->Cells.at(w.column), u8(w.widest))) << w.widest;
    for (int c = 0; c < columns.size(); ++c)
        EXPECT_TRUE(onOneLine(t.titles->Cells.at(c), columns.at(c), true)) << columns.at(c).toStdString();
    EXPECT_TRUE(onOneLine(t.total->Cells.at(0), u8("合计"), true));
    EXPECT_TRUE(onOneLine(t.total->Cells.at(6), QStringLiteral("8333333333.25"), true));
    // The names give way: narrower than they need, no narrower than four characters.
    for (int c : {2, 3, 8}) {
        TQelReportCell* cell = t.detail->Cells.at(c);
        EXPECT_FALSE(onOneLine(cell, kLongName.left(20))) << c;
        EXPECT_TRUE(onOneLine(cell, kLongName.left(4))) << c;
    }
}

// Figures that alone pass the paper: the table's font steps down until they
// fit, every figure and title whole at that font.
TEST_F(ListTemplate, FiguresPastThePaperStepTheFontDown)
{
    QStringList columns;
    for (int c = 1; c <= 8; ++c)
        columns << u8("金额%1").arg(c);
    rpt::QelMemDataSet body(u8(QelBodyDataSet));
    fillBody(body, columns, 3, [](int, int) { return QStringLiteral("123456789012.50"); });
    TQelReport r;
    fitDelivered(r, body, columns, false);
    const TableRows t = tableRows(r);
    ASSERT_TRUE(t.titles && t.detail);
    expectSideBySide(r, t.detail, 8);
    const int px = QelFontPixelSize(t.detail->Cells.first()->GetFont());
    EXPECT_LT(px, 13);
    EXPECT_GE(px, 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(QelFontPixelSize(t.titles->Cells.at(c)->GetFont()), px);
        EXPECT_TRUE(onOneLine(t.detail->Cells.at(c), QStringLiteral("123456789012.50"))) << c;
        EXPECT_TRUE(onOneLine(t.titles->Cells.at(c), columns.at(c), true)) << c;
    }
}

// The window's own totals over figure columns that step the font down: the
// total row at the table's font, each total whole though wider than the
// column's values; every title on one line or in halves, never one
// character alone on a line.
TEST_F(ListTemplate, WindowTotalsAtTheTablesFontWholeAndTitlesInHalves)
{
    const QStringList titles{u8("单位电话"), u8("销售数量"), u8("预设售价1"), u8("入库合计数量"), u8("金额")};
    for (int figures = 6; figures <= 14; ++figures) {
        QStringList columns{u8("序号"), u8("商品名称")};
        for (int c = 0; c < figures; ++c)
            columns << titles.at(c % titles.size()) + (c < titles.size() ? QString() : QString::number(c));
        rpt::QelMemDataSet body(u8(QelBodyDataSet));
        fillBody(body, columns, 25, [](int r, int c) {
            return c == 0 ? QString::number(r + 1) : c == 1 ? kLongName : QStringLiteral("12345678901.25");
        });
        // The window's totals: 25 such amounts, wider than each.
        QStringList totals{QString(), QString()};
        for (int c = 2; c < columns.size(); ++c)
            totals << QStringLiteral("308641972531.25");
        QelListTemplate delivered;
        delivered.headerFields = delivered.columns = QStringList{QStringLiteral("*")};
        delivered.landscape = true;
        TQelReport r;
        QelBuildListTemplate(r, delivered);
        ASSERT_TRUE(QelFitListTemplate(r, {}, columns, {}, {}, &body, totals));
        const TableRows t = tableRows(r);
        ASSERT_TRUE(t.titles && t.detail && t.total) << figures;
        const int px = QelFontPixelSize(t.detail->Cells.first()->GetFont());
        if (figures >= 10) {
            EXPECT_LT(px, 13) << figures;
        }
        for (int c = 0; c < columns.size(); ++c) {
            TQelReportCell* total = t.total->Cells.at(c);
            EXPECT_EQ(QelFontPixelSize(total->GetFont()), px) << figures << " columns, " << c;
            if (c >= 2) {
                EXPECT_EQ(total->GetDisplayText(), totals.at(c));
                EXPECT_TRUE(onOneLine(total, totals.at(c), true)) << figures << " columns, " << c;
            }
            TQelReportCell* title = t.titles->Cells.at(c);
            const QRect rect = QelToQRect(title->TextRect);
            const QList<TQelTextLine> lines =
                QelLayoutText(QelMeasurer(), title->GetFont(), title->GetDisplayText(), rect, title->HAlign, true);
            ASSERT_LE(lines.size(), 2) << columns.at(c).toStdString();
            QString joined;
            for (const TQelTextLine& l : lines) {
                joined += l.Text;
                if (lines.size() == 2) {
                    EXPECT_LE(std::abs(int(columns.at(c).size()) - 2 * int(l.Text.size())), 1)
                        << figures << " columns: " << columns.at(c).toStdString() << " -> " << l.Text.toStdString();
                }
            }
            EXPECT_EQ(joined, columns.at(c));
        }
    }
}

// A total row holds sums or the window's totals, or there is none: a list
// whose template sums nothing and whose window gave no totals prints no
// "合计" row of blanks.
TEST_F(ListTemplate, NoTotalRowWhereNothingIsSummed)
{
    InstallReportParser();
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    const QStringList columns{u8("商品名称"), u8("数量"), u8("金额")};
    for (const auto& [totals, windowTotals, expected] :
         {std::tuple{QStringList{}, QStringList{}, false}, std::tuple{QStringList{u8("金额")}, QStringList{}, true},
          std::tuple{QStringList{}, QStringList{QString(), QString(), QStringLiteral("40")}, true}}) {
        rpt::QelMemDataSet body(u8(QelBodyDataSet));
        fillBody(body, columns, 2, [](int, int c) { return c == 0 ? u8("笔") : QStringLiteral("20"); });
        QelListTemplate delivered;
        delivered.headerFields = delivered.columns = QStringList{QStringLiteral("*")};
        delivered.totals = totals;
        TQelReport r;
        QelBuildListTemplate(r, delivered);
        ASSERT_TRUE(QelFitListTemplate(r, {}, columns, {}, {}, &body, windowTotals));
        const TableRows t = tableRows(r);
        ASSERT_TRUE(t.detail);
        EXPECT_EQ(t.total != nullptr, expected) << totals.join(',').toStdString() << '/'
                                                << windowTotals.join(',').toStdString();
        if (t.total) {
            EXPECT_EQ(t.total->Cells.at(2)->GetText().isEmpty(), false);
        }
        // It prepares, with or without its total row.
        r.DataList().AddDataSet(body.name(), &body);
        r.Prepare();
        EXPECT_EQ(r.PreparedPages.size(), 1);
        EXPECT_TRUE(hooks.messages.empty());
        r.DataList().Clear();
    }
    plat::ui::setTestHooks(nullptr);
}

// A statement of 40 columns of 12-digit amounts passes the landscape paper
// even at the smallest font: each record takes a few lines, every column on
// one of them once, every amount and total whole, and it prepares.
TEST_F(ListTemplate, ListTooWideForOneLinePrintsEachRecordOnAFewLines)
{
    InstallReportParser();
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    const int n = 40;
    QStringList columns{u8("商品名称")};
    for (int c = 1; c < n; ++c)
        columns << u8("期初库存数量%1").arg(c);
    const QString amount = QStringLiteral("123456789012.50");
    rpt::QelMemDataSet body(u8(QelBodyDataSet));
    fillBody(body, columns, 5, [&](int, int c) { return c == 0 ? kLongName : amount; });
    TQelReport r;
    fitDelivered(r, body, columns, true, {columns.at(1), columns.at(39)});
    QList<TQelReportLine*> detail, total;
    for (TQelReportLine* line : std::as_const(r.Rows)) {
        const QString first = line->Cells.first()->GetText();
        if (first.startsWith(QStringLiteral("'") + u8(QelBodyDataSet))) detail << line;
        if (!total.isEmpty() || first == u8("合计")) total << line;
    }
    ASSERT_GE(detail.size(), 2);
    ASSERT_LE(detail.size(), 4);
    // Each line's cells side by side within the paper; every column once.
    QStringList seen;
    for (const TQelReportLine* line : detail) {
        int left = r.MarginPixels[0];
        for (TQelReportCell* c : line->Cells) {
            EXPECT_EQ(c->CellLeft, left);
            left = c->CellLeft + c->CellWidth;
            seen << c->GetText().section(QLatin1Char('.'), 1);
            if (seen.size() > 1) {
                EXPECT_TRUE(onOneLine(c, amount)) << seen.size();
            }
        }
        EXPECT_LE(left, r.PageWidth - r.MarginPixels[2]);
    }
    EXPECT_EQ(seen, columns);
    // The total row takes the same lines: the sums stand under their columns.
    ASSERT_GE(total.size(), detail.size());
    for (int l = 0; l < detail.size(); ++l)
        EXPECT_EQ(total.at(l)->Cells.size(), detail.at(l)->Cells.size());
    r.DataList().AddDataSet(body.name(), &body);
    r.Prepare();
    EXPECT_GT(r.PreparedPages.size(), 0);
    EXPECT_TRUE(hooks.messages.empty());
    r.DataList().Clear();
    plat::ui::setTestHooks(nullptr);
}

// A statement of 40 columns whose records take one to four lines of
// text, at record counts around the page ends: every record's cells stand
// on one page with its whole name, every page ends above its printable
// bottom, and the page with the total row holds a record too.
TEST_F(ListTemplate, ARecordsLinesStayOnOnePage)
{
    InstallReportParser();
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    QStringList columns{u8("商品名称")};
    for (int c = 1; c < 40; ++c)
        columns << u8("期初库存数量%1").arg(c);
    // Record r's figures are r * 1000 + their column.
    const auto name = [](int r) { return QString(2 + 4 * (r % 4) + (r % 3), QChar(0x6C49)); };
    for (int n : {1, 2, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 60}) {
        rpt::QelMemDataSet body(u8(QelBodyDataSet));
        fillBody(body, columns, n, [&](int r, int c) {
            return c == 0 ? name(r + 1) : QStringLiteral("%1.50").arg((r + 1) * 1000 + c);
        });
        TQelReport r;
        fitDelivered(r, body, columns, true, {columns.at(1)});
        r.DataList().AddDataSet(body.name(), &body);
        r.Prepare();
        ASSERT_TRUE(hooks.messages.empty()) << n << ": " << hooks.messages.front().text.toStdString();
        QMap<int, QSet<int>> pagesOf; // record -> pages holding its cells
        QMap<int, int> figures;       // record -> its figures printed
        int totalPage = -1;
        for (int i = 0; i < r.PreparedPages.size(); ++i) {
            TQelReport p;
            QByteArray bytes = r.PreparedPages.at(i);
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            p.LoadFromStream(in);
            const TQelReportLine* last = p.Rows.last();
            EXPECT_LE(last->Top + last->GetHeight(), p.PageHeight - p.MarginPixels[3]) << n << " page " << i + 1;
            bool records = false;
            for (const TQelReportLine* line : std::as_const(p.Rows)) {
                if (line->Cells.first()->GetText() == u8("合计")) {
                    totalPage = i;
                    EXPECT_TRUE(records) << n << ": the total row alone on page " << i + 1;
                    break;
                }
                int record = 0;
                for (const TQelReportCell* c : line->Cells) {
                    bool ok = false;
                    const double v = c->GetText().toDouble(&ok);
                    if (!ok) continue;
                    record = int(v) / 1000;
                    pagesOf[record].insert(i);
                    ++figures[record];
                    records = true;
                }
                const QString first = line->Cells.first()->GetText();
                if (record > 0 && line->Cells.size() > 1 && !first.isEmpty() && !first.at(0).isDigit()) {
                    EXPECT_EQ(first, name(record)) << n << " record " << record;
                }
            }
        }
        EXPECT_GE(totalPage, 0) << n;
        ASSERT_EQ(pagesOf.size(), n);
        for (auto it = pagesOf.cbegin(); it != pagesOf.cend(); ++it) {
            EXPECT_EQ(it.value().size(), 1) << n << " record " << it.key();
            EXPECT_EQ(figures.value(it.key()), 39) << n << " record " << it.key();
        }
        r.DataList().Clear();
    }
    plat::ui::setTestHooks(nullptr);
}

// A list whose columns cannot hold their texts even in a few lines a record
// at the smallest font is refused when prepared, with a message naming its
// column count; its rows still have exactly one cell per column, side by side.
TEST_F(ListTemplate, ListTooWideForTheSmallestFontIsRefusedNamingItsColumns)
{
    InstallReportParser();
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    for (int n : {255, 256, 300}) {
        QStringList columns;
        for (int c = 1; c <= n; ++c)
            columns << QStringLiteral("c%1").arg(c);
        rpt::QelMemDataSet body(u8(QelBodyDataSet));
        fillBody(body, columns, 2, [](int r, int c) { return QString::number(r * 1000 + c); });
        TQelReport r;
        fitDelivered(r, body, columns, true);
        r.DataList().AddDataSet(body.name(), &body);
        const TableRows t = tableRows(r);
        ASSERT_TRUE(t.detail) << n;
        ASSERT_EQ(t.detail->Cells.size(), n);
        int left = r.MarginPixels[0];
        for (const TQelReportCell* c : t.detail->Cells) {
            EXPECT_EQ(c->CellLeft, left) << n;
            left = c->CellLeft + c->CellWidth;
        }
        hooks.messages.clear();
        r.Prepare();
        EXPECT_EQ(r.PreparedPages.size(), 0) << n;
        ASSERT_EQ(hooks.messages.size(), 1u) << n;
        EXPECT_TRUE(hooks.messages.front().text.contains(u8("表格的%1列").arg(n)))
            << hooks.messages.front().text.toStdString();
        r.DataList().Clear();
    }
    plat::ui::setTestHooks(nullptr);
}

// A fitted template puts the columns of numbers right, like the summed ones.
TEST_F(ListTemplate, NumberColumnsStandRightWhenFitted)
{
    QelListTemplate t;
    t.title = u8("进货单");
    t.totals = QStringList{u8("金额")};
    TQelReport r;
    QelBuildListTemplate(r, t);
    ASSERT_TRUE(QelFitListTemplate(r, {}, QStringList{u8("商品名称"), u8("单价"), u8("金额")}, {}, {u8("单价")}));
    auto alignOf = [&r](const QString& field) -> int {
        const QString ref = QStringLiteral("'") + u8(QelBodyDataSet) + QStringLiteral(".") + field;
        for (TQelReportLine* line : std::as_const(r.Rows))
            for (TQelReportCell* c : std::as_const(line->Cells))
                if (c->GetText() == ref) return c->HAlign;
        return -1;
    };
    EXPECT_EQ(alignOf(u8("单价")), 2);
    EXPECT_EQ(alignOf(u8("金额")), 2);
    EXPECT_NE(alignOf(u8("商品名称")), 2);
    EXPECT_NE(alignOf(u8("商品名称")), -1);
}

// Fitting rebuilds only the rows: the page settings the template was given
// stay, and the rows are laid over its own paper and margins.
TEST_F(ListTemplate, FittingKeepsThePageSettings)
{
    QelListTemplate delivered;
    delivered.headerFields = delivered.columns = QStringList{QStringLiteral("*")};
    TQelReport r;
    QelBuildListTemplate(r, delivered);
    r.SetPaper(11, 1480, 2100, 0, 0);
    r.SetMargins(300, 250, 200, 350);
    r.UpdatePageSize();
    r.Header.Rtf = QByteArrayLiteral("{\\rtf1 head}");
    r.Header.Printed = r.Header.NotFirstPage = true;
    r.Footer.Rtf = QByteArrayLiteral("{\\rtf1 foot}");
    r.Footer.Printed = r.Footer.RuleLine = true;
    r.Background.className = QStringLiteral("TBitmap");
    r.Background.data = QByteArrayLiteral("BM");
    auto* stamp = new TQelView;
    stamp->Name = QStringLiteral("Stamp");
    r.Objects.append(stamp);
    static_cast<TQELStylerList*>(r.Style.get())->DtCount = 12;

    ASSERT_TRUE(QelFitListTemplate(r, {u8("日期")}, {u8("商品名称"), u8("金额")}, {}));
    EXPECT_EQ(r.Header.Rtf, QByteArrayLiteral("{\\rtf1 head}"));
    EXPECT_TRUE(r.Header.Printed && r.Header.NotFirstPage);
    EXPECT_EQ(r.Footer.Rtf, QByteArrayLiteral("{\\rtf1 foot}"));
    EXPECT_TRUE(r.Footer.Printed && r.Footer.RuleLine);
    EXPECT_EQ(r.Background.className, QStringLiteral("TBitmap"));
    EXPECT_EQ(r.PaperSize, 11);
    EXPECT_EQ(r.PaperWidth, 1480);
    EXPECT_EQ(r.LeftMargin, 300);
    EXPECT_EQ(r.BottomMargin, 350);
    ASSERT_EQ(r.Objects.size(), 1);
    EXPECT_EQ(r.Objects.first(), stamp);
    auto* style = dynamic_cast<TQELStylerList*>(r.Style.get());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->DtCount, 12);
    // The table spans the printable width of this paper.
    const TQelReportLine* last = r.Rows.last();
    ASSERT_FALSE(last->Cells.isEmpty());
    EXPECT_EQ(last->Cells.first()->CellLeft, r.MarginPixels[0]);
    EXPECT_EQ(last->Cells.last()->CellLeft + last->Cells.last()->CellWidth,
              r.PageWidth - r.MarginPixels[2]);
    // The fitted fields.
    bool amount = false;
    for (const TQelReportLine* line : std::as_const(r.Rows))
        for (const TQelReportCell* c : std::as_const(line->Cells))
            amount = amount || c->GetText() == QStringLiteral("'") + u8(QelBodyDataSet) + QStringLiteral(".") + u8("金额");
    EXPECT_TRUE(amount);
}

} // namespace
