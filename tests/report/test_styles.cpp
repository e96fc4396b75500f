// The master-detail and group styles, with the fixed-width measurer; rows
// are 30 pixels high and an A4 page holds rows from 76 to 1047 pixels.

#include "listreport.h"
#include "pagefixture.h"
#include "stylefixture.h"
#include "platform/ui.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <QBuffer>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Prepares small reports under the master-detail, group, list and cross styles and compares the
// texts of the resulting pages row by row. A test fills in-memory datasets, lays out one row per
// band, attaches a style that ties rows to bands, and calls Prepare. The results are then read
// from PreparedPages through page() and column(). Style options, changed cells and expected
// notices must be in place before Prepare runs. Cells refer to datasets by name, so the names
// given to the datasets must match those in the cell texts.
class Styles : public StyledReportTest {
protected:
    // Each page as "a|b|c" of its first column.
    static QStringList pages(TQelReport& r, int c = 0)
    {
        // The page made by page() is a temporary that ends with the statement, so its column is
        // joined at once. Empty cells stay as empty parts: "|||2" is three empty rows and then a
        // 2.
        QStringList out;
        for (int i = 0; i < r.PreparedPages.size(); ++i)
            out << column(*page(r, i), c).join(u'|');
        return out;
    }
};

// Each entry of detailsPerMaster is the number of details of one master. {2, 0, 2} gives masters 1
// to 3 and four details, with none for master 2. Item names and quantities start again at 1 under
// each master, so a master with two details totals 1 + 2 = 3.
class MasterDetail : public Styles {
protected:
    void build(TQelReport& r, const std::vector<int>& detailsPerMaster)
    {
        master.addField(QStringLiteral("id"), QString(), rpt::QelFieldKind::Number);
        master.addField(QStringLiteral("name"));
        detail.addField(QStringLiteral("mid"), u8("主键"), rpt::QelFieldKind::Number);
        detail.addField(QStringLiteral("item"));
        detail.addField(QStringLiteral("qty"), QString(), rpt::QelFieldKind::Number);
        for (int m = 0; m < int(detailsPerMaster.size()); ++m) {
            master.append(QList<rpt::Variant>{rpt::Variant(m + 1), rpt::Variant(QStringLiteral("M%1").arg(m + 1))});
            for (int d = 0; d < detailsPerMaster[size_t(m)]; ++d)
                detail.append(QList<rpt::Variant>{rpt::Variant(m + 1), rpt::Variant(QStringLiteral("i%1").arg(d + 1)),
                                                  rpt::Variant(d + 1)});
        }
        // A leading apostrophe puts a field's value in the cell and an equals sign an expression.
        // Other text is printed as it stands. The row numbers passed to the style below count
        // these rows from 0.
        grid(r,
             {{"表头"},
              {"页头"},
              {"'m.name"},
              {"'dt.item", "'dt.qty"},
              {"小计", "=sum(dt, dt.qty)"},
              {"页尾"},
              {"表尾"}});
        useMasterDetailStyle(r, master, detail, QStringLiteral("id"), u8("主键") /* by display label */,
                             {0, 1, 2, 3, 4, 5, 6});
    }
    rpt::QelMemDataSet master{QStringLiteral("m")}, detail{QStringLiteral("dt")};
};

TEST_F(MasterDetail, EveryMasterStartsAPage)
{
    TQelReport r;
    build(r, {2, 0, 2});
    // Taken before Prepare and compared afterwards: preparing must leave the template itself
    // unchanged.
    const QByteArray before = r.SaveToBlob();
    r.Prepare();
    // A master without details still gets its page and its subtotal, only without detail rows. The
    // report header stands on the first page alone and the report footer on the last.
    EXPECT_EQ(
        pages(r),
        (QStringList{u8("表头|页头|M1|i1|i2|小计|页尾"), u8("页头|M2|小计|页尾"), u8("页头|M3|i1|i2|小计|页尾|表尾")}));
    EXPECT_EQ(column(*page(r, 0), 1).at(5), QStringLiteral("3")); // the master's detail total
    EXPECT_EQ(r.SaveToBlob(), before);
    EXPECT_EQ(detail.recordCount(), 4);
    // recordCount alone would not show a filter left on, so the records are walked as well.
    detail.first();
    int all = 0;
    for (; !detail.eof(); detail.next())
        ++all;
    EXPECT_EQ(all, 4); // the filter is switched off afterwards
}

TEST_F(MasterDetail, DetailsOverflowOntoContinuationPages)
{
    // Page 1 places 26 details and shows the 27th in the placeholder rows;
    // the continuation page has neither report header nor master band.
    TQelReport r;
    build(r, {40});
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 2);
    const QStringList first = column(*page(r, 0), 0), second = column(*page(r, 1), 0);
    // 971 printable pixels hold 32 rows of 30. Three rows of headers and master band and two rows
    // of footers leave 27 for details.
    EXPECT_EQ(first.filter(QRegularExpression(QStringLiteral("^i\\d+$"))).size(), 27);
    EXPECT_EQ(first.at(first.size() - 3), QStringLiteral("i27"));
    EXPECT_EQ(second.mid(0, 2), (QStringList{u8("页头"), QStringLiteral("i28")}));
    // The remaining 40 - 27 details: none is lost or repeated at the break.
    EXPECT_EQ(second.filter(QRegularExpression(QStringLiteral("^i\\d+$"))).size(), 13);
    EXPECT_EQ(second.mid(second.size() - 3), (QStringList{u8("小计"), u8("页尾"), u8("表尾")}));
}

// The page footer of a page the details go on from shows its last detail.
TEST_F(MasterDetail, ThePageFooterShowsThePagesLastDetail)
{
    TQelReport r;
    build(r, {40});
    // Row 5 is the page footer. Its column 1 now takes a field of the detail dataset, whose
    // current record at that moment decides the text.
    r.CellAt(5, 1)->Memo = QelTextLines(QStringLiteral("'dt.item"));
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 2);
    const QStringList items = column(*page(r, 0), 0), feet = column(*page(r, 0), 1);
    // Both lists have one entry per row of the page, so an index found in one is valid in the
    // other.
    EXPECT_EQ(feet.at(items.indexOf(u8("页尾"))), QStringLiteral("i27"));
}

// A detail taller than the page is named rather than cut at the paper's edge.
TEST_F(MasterDetail, DetailTallerThanThePageIsNamed)
{
    TQelReport r;
    build(r, {3});
    // Row 3 is the detail band. 1100 pixels exceed the 971 a page can print, so no page break
    // could make room for it.
    r.Rows.at(3)->FixedHeight = 1100;
    r.RecalcLines();
    // Records are counted from 1 in the notice. One notice is expected although all three details
    // are too tall.
    hooks.expect(plat::ui::Expect::notice(u8("第1条明细记录超出纸张高度")));
    r.Prepare();
}

TEST_F(MasterDetail, MissingDatasetsWarn)
{
    TQelReport r;
    build(r, {1});
    // The cast relies on build() having attached a master-detail style.
    static_cast<TQELStylerMD&>(*r.Style).DetailDataSet = QStringLiteral("x");
    hooks.expect(plat::ui::Expect::notice(u8("报表样式中\"细表数据\"设置错误!")));
    r.Prepare();
    // The detail name is put right again, so that only the master name is wrong in the second run.
    static_cast<TQELStylerMD&>(*r.Style).DetailDataSet = QStringLiteral("dt");
    static_cast<TQELStylerMD&>(*r.Style).MasterDataSet = QStringLiteral("x");
    hooks.expect(plat::ui::Expect::notice(u8("报表样式中\"主表数据\"设置错误!")));
    r.Prepare();
    // A style with a wrong dataset name leaves no pages behind.
    EXPECT_EQ(r.PreparedPages.size(), 0);
}

// One dataset supplies groups and records alike. Each call of build() adds the fields to its
// dataset again, so a test that builds several reports gives the later ones datasets of their own.
// build() returns the style so that options can be set before Prepare.
class Group : public Styles {
protected:
    TQELStyleGroup& build(TQelReport& r, const std::vector<std::pair<rpt::Variant, int>>& rows)
    {
        return build(r, rows, ds);
    }
    TQELStyleGroup& build(TQelReport& r, const std::vector<std::pair<rpt::Variant, int>>& rows,
                          rpt::QelMemDataSet& data)
    {
        data.addField(QStringLiteral("grp"));
        data.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
        for (const auto& [g, amount] : rows)
            data.append(QList<rpt::Variant>{g, rpt::Variant(amount)});
        // The three footers share one expression, and the band it stands in decides which records
        // it sums: the group, the page or the whole report.
        grid(r,
             {{"表头"},
              {"页头"},
              {"'d.grp"},
              {"明细", "'d.amount"},
              {"组尾", "=sum(d, d.amount)"},
              {"页尾", "=sum(d, d.amount)"},
              {"表尾", "=sum(d, d.amount)"}});
        return useGroupStyle(r, data);
    }
    // The group style over the seven bands of grid(), grouping `data` (named
    // "d") by its field grp.
    TQELStyleGroup& useGroupStyle(TQelReport& r, rpt::QelMemDataSet& data)
    {
        return useGroupStyleBands(r, data, {0, 1, 2, 3, 4, 5, 6});
    }
    rpt::QelMemDataSet ds{QStringLiteral("d")};
};

// Makes a text value even from digits, so that t("10") is grouped and sorted as text and not as a
// number.
rpt::Variant t(const char* s)
{
    return rpt::Variant(QString::fromUtf8(s));
}

// A detail taller than the page is named rather than cut at the paper's edge.
TEST_F(Group, DetailTallerThanThePageIsNamed)
{
    TQelReport r;
    build(r, {{t("A"), 1}, {t("A"), 2}});
    // The detail band again, taller than the 971 printable pixels. Already the first record fails,
    // so the notice names number 1.
    r.Rows.at(3)->FixedHeight = 1100;
    r.RecalcLines();
    hooks.expect(plat::ui::Expect::notice(u8("第1条明细记录超出纸张高度")));
    r.Prepare();
}

TEST_F(Group, GroupsInOrderWithTotals)
{
    TQelReport r;
    build(r, {{t("B"), 1}, {t("A"), 2}, {t("B"), 3}, {t("C"), 4}});
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 1);
    // The two records of B are apart in the dataset but come together under one header, in their
    // original order (1, then 3). Groups are sorted, so A comes before B although B was added
    // first.
    EXPECT_EQ(pages(r).first(), u8("表头|页头|A|明细|组尾|B|明细|明细|组尾|C|明细|组尾|页尾|表尾"));
    // Group sums are 2, 1 + 3 = 4 and 4. With a single page, the page and report footers both show
    // 10.
    EXPECT_EQ(pages(r, 1).first(), u8("|||2|2||1|3|4||4|4|10|10"));
}

TEST_F(Group, NumbersAndTextsSortTheirOwnWay)
{
    TQelReport numbers;
    build(numbers, {{rpt::Variant(10), 1}, {rpt::Variant(2), 2}});
    numbers.Prepare();
    // Index 2 is the first group header, after the report and page headers. As numbers, 2 comes
    // before 10.
    EXPECT_EQ(column(*page(numbers, 0), 0).mid(2, 1), QStringList{QStringLiteral("2")});

    TQelReport again;
    rpt::QelMemDataSet other{QStringLiteral("d")};
    build(again, {{t("2"), 1}, {t("10"), 2}, {t("乙"), 3}, {t("甲"), 4}}, other);
    again.Prepare();
    QStringList heads;
    const QStringList rows = column(*page(again, 0), 0);
    // Group headers carry no label, so they are found by position: the row after a page header or
    // a group footer. After the last group footer comes the page footer, which is left out.
    for (int i = 0; i < rows.size(); ++i)
        if (i > 0 && (rows.at(i - 1) == u8("页头") || rows.at(i - 1) == u8("组尾")) && rows.at(i) != u8("页尾"))
            heads << rows.at(i);
    // Code page 936 orders 甲 (BCD7) before 乙 (D2D2).
    EXPECT_EQ(heads, (QStringList{QStringLiteral("10"), QStringLiteral("2"), u8("甲"), u8("乙")}));
}

TEST_F(Group, EveryGroupOnANewPageWithPageTotals)
{
    TQelReport r;
    // The option is set on the style that build() returns, before Prepare.
    build(r, {{t("B"), 1}, {t("A"), 2}, {t("B"), 3}, {t("C"), 4}}).GroupStartNewPage = 1;
    r.Prepare();
    EXPECT_EQ(pages(r),
              (QStringList{u8("表头|页头|A|明细|组尾|页尾"), u8("页头|B|明细|明细|组尾|页尾"),
                           u8("页头|C|明细|组尾|页尾|表尾")}));
    // Page footers start anew on each page (2, 4, 4), while the report footer sums all records: 2
    // + 4 + 4 = 10.
    EXPECT_EQ(pages(r, 1), (QStringList{u8("|||2|2|2"), u8("||1|3|4|4"), u8("||4|4|4|10")}));
}

TEST_F(Group, AGroupBrokenAcrossPages)
{
    // 40 records of one group: the break falls inside it; the first page
    // has no group footer; the header repeats only when asked.
    for (int repeat : {0, 1}) {
        // A new report and dataset for each pass, so that no fields or records carry over.
        TQelReport r;
        rpt::QelMemDataSet data{QStringLiteral("d")};
        std::vector<std::pair<rpt::Variant, int>> rows;
        // Each amount is 1, so a sum is also a count of records.
        for (int i = 0; i < 40; ++i)
            rows.emplace_back(t("G"), 1);
        build(r, rows, data).GroupHeadOnNewPage = quint8(repeat);
        r.Prepare();
        ASSERT_EQ(r.PreparedPages.size(), 2) << repeat;
        const QStringList first = column(*page(r, 0), 0), second = column(*page(r, 1), 0);
        EXPECT_FALSE(first.contains(u8("组尾")));
        // Row 0 is the page header, so a repeated group header would be row 1.
        EXPECT_EQ(second.at(1) == QStringLiteral("G"), repeat == 1);
        EXPECT_EQ(second.count(u8("组尾")), 1);
        EXPECT_EQ(first.count(u8("明细")) + second.count(u8("明细")), 40);
        const QStringList sums = column(*page(r, 1), 1);
        // The group's sum runs on across the page break, while the page footers below count only
        // the records of their own page.
        EXPECT_EQ(sums.at(second.indexOf(u8("组尾"))), QStringLiteral("40"));
        EXPECT_EQ(sums.at(second.indexOf(u8("页尾"))), QString::number(second.count(u8("明细"))));
        EXPECT_EQ(column(*page(r, 0), 1).at(first.indexOf(u8("页尾"))), QString::number(first.count(u8("明细"))));
    }
}

// Records whose texts wrap over one to four lines, in groups of these
// sizes: every page holds its page header and footer and ends above the
// printable bottom; every record is printed once, in order; no page ends on
// a group header; the group footers and page footers sum what they cover,
// and the page footer's field shows the page's last record.
TEST_F(Group, WrappedRecordsGoOnOverTheNextPage)
{
    const struct {
        std::vector<int> groups;
        int repeatHead;
    } cases[] = {{{35}, 0}, {{35}, 1}, {{300}, 0}, {{7, 13, 10}, 0}, {{7, 13, 10}, 1}};
    for (const auto& c : cases) {
        // Names the case in failure messages, as the checks below run for many pages.
        const std::string what = std::to_string(c.groups.size()) + " groups of " + std::to_string(c.groups.front()) +
            (c.repeatHead ? " repeating" : "");
        TQelReport r;
        rpt::QelMemDataSet data{QStringLiteral("d")};
        data.addField(QStringLiteral("grp"));
        data.addField(QStringLiteral("memo"));
        data.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
        // Runs on through all groups, so a record's number is unique in the report and gives its
        // place in the expected order.
        int n = 0;
        for (int g = 0; g < int(c.groups.size()); ++g)
            for (int i = 0; i < c.groups[size_t(g)]; ++i, ++n)
                data.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("G%1").arg(g)),
                                                rpt::Variant(QStringLiteral("R%1 ").arg(n, 3, 10, QLatin1Char('0')) +
                                                             QString(6 + 14 * (n % 4), QChar(0x6C49))),
                                                rpt::Variant(n + 1)});
        // The page footer also shows the memo field, so that its current record can be checked
        // against the last one printed on the page.
        grid(r,
             {{"表头"},
              {"页头"},
              {"'d.grp"},
              {"'d.memo", "'d.amount"},
              {"组尾", "=sum(d, d.amount)"},
              {"页尾", "=sum(d, d.amount)", "'d.memo"},
              {"表尾", "=sum(d, d.amount)"}},
             3);
        useGroupStyle(r, data).GroupHeadOnNewPage = quint8(c.repeatHead);
        r.Prepare();
        // Any message box means that preparing met a problem. front() is evaluated only when the
        // check fails, so it is not called on an empty list.
        ASSERT_TRUE(hooks.messages.empty()) << what << ": " << hooks.messages.front().text.toStdString();
        // Without a second page the case would not test a break at all.
        ASSERT_GT(r.PreparedPages.size(), 1) << what;

        QStringList records;
        int groupFeet = 0;
        for (int i = 0; i < r.PreparedPages.size(); ++i) {
            const std::unique_ptr<TQelReport> p = page(r, i);
            const QStringList texts = column(*p, 0), sums = column(*p, 1);
            const std::string at = what + ", page " + std::to_string(i + 1);
            EXPECT_EQ(texts.count(u8("页头")), 1) << at;
            ASSERT_EQ(texts.count(u8("页尾")), 1) << at;
            const TQelReportLine* last = p->Rows.last();
            // Top plus height of the last row is the page's lower edge of print. It may touch the
            // bottom margin but not enter it.
            EXPECT_LE(last->Top + last->GetHeight(), p->PageHeight - p->MarginPixels[3]) << at;
            int pageSum = 0;
            QString lastRecord;
            for (int row = 0; row < texts.size(); ++row) {
                const QString& text = texts.at(row);
                // The first letter tells the rows apart: R for a record, G for a group header. The
                // band labels begin with neither.
                if (text.startsWith(u'R')) {
                    // The R and three digits, for example "R007", identify the record. The wrapped
                    // text after them is not needed for the order.
                    records << text.left(4);
                    pageSum += sums.at(row).toInt();
                    lastRecord = text;
                } else if (text == u8("组尾")) {
                    ++groupFeet;
                }
            }
            const int foot = int(texts.indexOf(u8("页尾")));
            // A group header directly above the page footer would be cut off from its records.
            EXPECT_FALSE(texts.at(foot - 1).startsWith(u'G')) << at << ": a group header ends the page";
            EXPECT_EQ(sums.at(foot).toInt(), pageSum) << at;
            // Compared with the whole text, not only the number, since the footer prints the full
            // field.
            EXPECT_EQ(column(*p, 2).at(foot), lastRecord) << at;
        }
        QStringList expected;
        for (int i = 0; i < n; ++i)
            expected << QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
        // One comparison covers lost, repeated and misplaced records, since the list was gathered
        // over all pages.
        EXPECT_EQ(records, expected) << what;
        // A group that spans several pages still has just one footer.
        EXPECT_EQ(groupFeet, int(c.groups.size())) << what;
    }
}

} // namespace

namespace {

// A list of records ending with a report footer of two rows (a total and
// its page line), the page footer above it on the last page or below.
class ListFoot : public Styles { };

// Records that fill a page to its last row, and those around them: the
// report footer never goes on a page of its own but takes the last record
// with it; every record printed once, in order.
TEST_F(ListFoot, TheReportFooterTakesTheLastRecordWithIt)
{
    for (quint8 disableFootAtLast : {0, 1}) {
        // Notes whether the situation under test came up at all during the sweep.
        bool footMoved = false;
        // With 32 rows to a page, two headers and three footer rows leave room for 27 records. The
        // range thus runs from lists that fit one page to lists that need a second, through each
        // count between.
        for (int n = 24; n <= 40; ++n) {
            const std::string what = std::to_string(n) + " records, DisableFootAtLast " +
                std::to_string(disableFootAtLast);
            TQelReport r;
            rpt::QelMemDataSet data{QStringLiteral("d")};
            data.addField(QStringLiteral("name"));
            QStringList expected;
            for (int i = 0; i < n; ++i) {
                // The same text is the expected entry and the record's value, so the two can't
                // drift apart.
                expected << QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'));
                data.append(QList<rpt::Variant>{rpt::Variant(expected.last())});
            }
            grid(r, {{"表头"}, {"页头"}, {"'d.name"}, {"页尾"}, {"合计"}, {"页码"}});
            useListStyle(r, data).DisableFootAtLast = disableFootAtLast;
            r.Prepare();
            ASSERT_TRUE(hooks.messages.empty()) << what;
            QStringList records;
            const QStringList all = pages(r);
            for (int i = 0; i < all.size(); ++i) {
                const QStringList rows = all.at(i).split(u'|');
                const QStringList onPage = rows.filter(QRegularExpression(QStringLiteral("^R\\d+$")));
                // Applies to the last page too: a page holding only footers would fail here.
                EXPECT_FALSE(onPage.isEmpty()) << what << ", page " << i + 1 << ": " << all.at(i).toStdString();
                records += onPage;
                // The total belongs on the last page and on no other.
                EXPECT_EQ(rows.contains(u8("合计")), i == all.size() - 1) << what << ", page " << i + 1;
                // A later page with the total and exactly one record is the case where the footer
                // drew that record along.
                if (i > 0 && rows.contains(u8("合计")) && onPage.size() == 1) footMoved = true;
            }
            EXPECT_EQ(records, expected) << what;
        }
        // The checks in the loop would also pass if no count led to that case, so it must have
        // occurred for each setting.
        EXPECT_TRUE(footMoved) << "no list of 24 to 40 records ends its last page with one record, DisableFootAtLast "
                               << int(disableFootAtLast);
    }
}

// Builds a table of products. The row dataset has the values 1 and 2, and the column dataset has
// up to three records with the factors 1, 10 and 100. Powers of ten make it visible in a result
// which column record it came from. The argument columns may not exceed 3, the number of names.
class Cross : public Styles {
protected:
    void build(TQelReport& r, int columns)
    {
        rowsDs.addField(QStringLiteral("name"));
        rowsDs.addField(QStringLiteral("v"), QString(), rpt::QelFieldKind::Number);
        rowsDs.append(QList<rpt::Variant>{t("a"), rpt::Variant(1)});
        rowsDs.append(QList<rpt::Variant>{t("b"), rpt::Variant(2)});
        colsDs.addField(QStringLiteral("name"));
        colsDs.addField(QStringLiteral("k"), QString(), rpt::QelFieldKind::Number);
        const char* names[] = {"x", "y", "z"};
        for (int i = 0; i < columns; ++i)
            colsDs.append(QList<rpt::Variant>{t(names[i]), rpt::Variant(int(std::pow(10, i)))});
        r.NewTable(8, 5);
        // Narrow enough for three column records on the paper.
        for (int row = 0; row < 5; ++row) {
            r.Rows.at(row)->FixedHeight = 30;
            // With three column records a row grows to 4 + 3 * 4 = 16 cells, which at this width
            // take 640 pixels.
            for (TQelReportCell* cell : std::as_const(r.Rows.at(row)->Cells))
                cell->CellWidth = 40;
        }
        r.CellAt(0, 0)->Memo = {u8("表头")};
        r.CellAt(1, 0)->Memo = {u8("页头")};
        r.CellAt(2, 4)->Memo = {QStringLiteral("'c.name")};
        r.CellAt(3, 0)->Memo = {QStringLiteral("'r.name")};
        // Uses the current record of both datasets, so the value depends on the row and on the
        // copy of the area.
        r.CellAt(3, 4)->Memo = {QStringLiteral("=r.v*c.k")};
        r.CellAt(4, 0)->Memo = {u8("表尾")};
        r.CellAt(4, 4)->Memo = {QStringLiteral("=sum(r, r.v)*c.k")};
        // The area is given as row:column of two opposite corners, counted from 1. "3:5,5:8"
        // covers rows 2 to 4 and cells 4 to 7 when counted from 0, which is where the cells above
        // with a c field stand.
        useCrossStyle(r, rowsDs, colsDs, 0, 1, 3, 4, QStringLiteral("3:5,5:8"));
        r.RecalcLines();
    }
    static QStringList cells(TQelReport& p, int row, std::initializer_list<int> indexes)
    {
        QStringList out;
        for (int i : indexes)
            out << p.CellAt(row, i)->GetText();
        return out;
    }
    rpt::QelMemDataSet rowsDs{QStringLiteral("r")}, colsDs{QStringLiteral("c")};
};

TEST_F(Cross, AreaRepeatedOncePerColumnRecord)
{
    TQelReport r;
    build(r, 3);
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 1);
    auto p = page(r, 0);
    EXPECT_EQ(column(*p, 0),
              (QStringList{u8("表头"), u8("页头"), QString(), QStringLiteral("a"), QStringLiteral("b"), u8("表尾")}));
    // Four cells left of the area and three copies of its four cells. The two row records make the
    // area's three rows into four, rows 2 to 5.
    for (int row = 2; row < 6; ++row)
        EXPECT_EQ(p->Rows.at(row)->Cells.size(), 16) << row;
    // Cells 4, 8 and 12 are the first cells of the three copies.
    EXPECT_EQ(cells(*p, 2, {4, 8, 12}), (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
    EXPECT_EQ(cells(*p, 3, {4, 8, 12}),
              (QStringList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100")}));
    EXPECT_EQ(cells(*p, 4, {4, 8, 12}),
              (QStringList{QStringLiteral("2"), QStringLiteral("20"), QStringLiteral("200")}));
    // The sum over the row dataset is 1 + 2 = 3, multiplied by each copy's factor.
    EXPECT_EQ(cells(*p, 5, {4, 8, 12}),
              (QStringList{QStringLiteral("3"), QStringLiteral("30"), QStringLiteral("300")}));
    // The second copy begins exactly where the first one ends, with no gap or overlap.
    EXPECT_EQ(p->CellAt(3, 8)->CellLeft, p->CellAt(3, 7)->CellLeft + p->CellAt(3, 7)->CellWidth);
}

TEST_F(Cross, EmptyColumnDatasetRemovesTheArea)
{
    TQelReport none;
    build(none, 0);
    none.Prepare();
    ASSERT_EQ(none.PreparedPages.size(), 1);
    auto q = page(none, 0);
    // Rows 0 and 1 lie above the area and are not checked.
    for (int row = 2; row < q->Rows.size(); ++row)
        EXPECT_EQ(q->Rows.at(row)->Cells.size(), 4) << row; // the area's cells are removed
}

TEST_F(Cross, AreaText)
{
    TQELStyleCross style;
    // The result lists column before row and counts from 0: "3:5,5:8" gives 4, 2, 7, 4. A missing
    // corner, a letter in place of a number or a missing colon gives -1 in all four places, not a
    // partly filled rectangle.
    struct Case {
        const char* text;
        TQelRect rect;
    } cases[] = {
        {"3:5,5:8", {4, 2, 7, 4}},     {"1:1,2:2", {0, 0, 1, 1}},    {"3:5", {-1, -1, -1, -1}},
        {"a:5,5:8", {-1, -1, -1, -1}}, {"3:5,58", {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // Index 2 sets the area text here, although the method's name speaks of a dataset. The
        // style needs no page for this.
        style.SetDataSetName(2, QString::fromLatin1(c.text));
        EXPECT_EQ(style.GetCrossRect(), c.rect) << c.text;
    }
}

} // namespace

namespace {

// A group or report footer that its values make taller than the room left
// on the page does not push rows past the paper: for every count of
// records around the page's end, the group's last record goes on with its
// footer, the report footer on a page of its own.
TEST_F(Group, FootersGrownByTheirValuesStayOnPaper)
{
    // 200 wide characters wrap over many lines, so a row that shows this name becomes far taller
    // than its template row.
    const QString name = QString(200, QChar(0x6C49));
    for (int footer : {4, 6}) // the group footer, the report footer
        for (int k = 15; k <= 30; ++k) {
            const std::string what = (footer == 4 ? "group footer, " : "report footer, ") + std::to_string(k);
            TQelReport r;
            rpt::QelMemDataSet data{QStringLiteral("d")};
            // All records carry the same name and so form one group, with an amount of 1 each.
            std::vector<std::pair<rpt::Variant, int>> rows;
            for (int i = 0; i < k; ++i)
                rows.emplace_back(rpt::Variant(name), 1);
            build(r, rows, data);
            // Replaces the footer's label by the field. The height is then known only once the
            // value is filled in, not from the template.
            r.CellAt(footer, 0)->Memo = QelTextLines(QStringLiteral("'d.grp")); // the footer shows the group's name
            r.RecalcLines();
            r.Prepare();
            ASSERT_TRUE(hooks.messages.empty()) << what << ": " << hooks.messages.front().text.toStdString();
            int records = 0;
            for (int i = 0; i < r.PreparedPages.size(); ++i) {
                const std::unique_ptr<TQelReport> p = page(r, i);
                const TQelReportLine* last = p->Rows.last();
                // Checked on each page, since the grown footer may end any of the last ones.
                EXPECT_LE(last->Top + last->GetHeight(), p->PageHeight - p->MarginPixels[3]) << what << ", page " << i + 1;
                records += int(column(*p, 0).count(u8("明细")));
            }
            // Counted over all pages: moving a record along with its footer must neither drop it
            // nor print it twice.
            EXPECT_EQ(records, k) << what;
            const std::unique_ptr<TQelReport> end = page(r, int(r.PreparedPages.size()) - 1);
            // The last row of the last page is the report footer, found by position because its
            // label may have been replaced. Its sum of k amounts of 1 is k.
            EXPECT_EQ(column(*end, 1).last(), QString::number(k)) << what;
        }
}

} // namespace
