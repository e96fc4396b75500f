// The list template built in code: its static titles and labels are
// measured like values, with the fixed-width measurer.
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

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
