// Report preparation and the styles, with the fixed-width measurer so that
// page breaks are exact. Rows are 30 pixels high; an A4 page with margins of
// 20 mm has its rows from 76 to 1047 pixels.

#include "../support/files.h"
#include "../support/scopedui.h"
#include "endedrun.h"
#include "listreport.h"
#include "memdata.h"
#include "pagefixture.h"
#include "stylefixture.h"
#include "platform/filewriter.h"
#include "platform/ui.h"
#include "report/cells/qelcellkinds.h"
#include "report/common/qelerror.h"
#include "report/common/qelsettings.h"
#include "report/common/rtf.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelreport.h"
#include "report/output/qelpreview.h"
#include "report/output/qelprogress.h"
#include "report/output/qelreportpreview.h"
#include "report/output/qelreportengine.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWidget>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

class Prepare : public StyledReportTest {
protected:
    void SetUp() override
    {
        StyledReportTest::SetUp();
        ds.addField(QStringLiteral("name"));
        ds.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
    }
    void TearDown() override
    {
        StyledReportTest::TearDown();
        QelSysWords().Store = QStringLiteral("mem");
    }

    void records(int count, int tall = -1)
    {
        ds.clearRecords();
        for (int i = 1; i <= count; ++i) {
            QString name = QStringLiteral("n%1").arg(i);
            if (i == tall) name += QString(QStringLiteral("\r\nx")).repeated(12);
            ds.append(QList<rpt::Variant>{rpt::Variant(name), rpt::Variant(i)});
        }
    }

    // Rows: 0 "表头", 1 "页头", 2 "明细", 3 "页尾", 4 "表尾"; each 30 high.
    TQELStylerList& listTemplate(TQelReport& r)
    {
        grid(r, {{"报表", ""},
                 {"页头", ""},
                 {"'d.name", "'d.amount"},
                 {"页尾", "=sum(d, d.amount)"},
                 {"表尾", "=sum(d, d.amount)"}});
        return useListStyle(r, ds);
    }

    static int recordsOn(TQelReport& p)
    {
        int n = 0;
        for (const QString& t : column(p))
            if (t.startsWith(u'n')) ++n;
        return n;
    }
    static QString valueAfter(TQelReport& p, const char* label)
    {
        const int row = int(column(p).indexOf(u8(label)));
        return row < 0 ? QStringLiteral("<none>") : p.CellAt(row, 1)->GetText();
    }

    TestDataSet ds{QStringLiteral("d")};
};

TEST_F(Prepare, ListPagesByCountAndFilling)
{
    struct Case {
        int records, dtCount;
        bool fill;
        std::vector<int> perPage;
        int emptyBlocksOnLast;
    } cases[] = {
        {25, 10, false, {10, 10, 5}, 0},
        {25, 10, true, {10, 10, 5}, 5},
        {10, 10, true, {10}, 0},
        {0, 0, false, {0}, 0},
        // 76 + 4 x 30 = 196 before filling; a block is added while
        // 196 + 30 c + 31 + 31 <= 1047 (c = 0..26): the template block and 27 copies.
        {0, 0, true, {0}, 28},
    };
    for (const Case& c : cases) {
        TQelReport r;
        TQELStylerList& style = listTemplate(r);
        style.DtCount = c.dtCount;
        style.AutoFillEmpty = c.fill;
        records(c.records);
        r.Prepare();
        ASSERT_EQ(r.PreparedPages.size(), int(c.perPage.size())) << c.records << c.fill;
        for (int i = 0; i < r.PreparedPages.size(); ++i) {
            auto p = page(r, i);
            EXPECT_EQ(recordsOn(*p), c.perPage.at(size_t(i))) << c.records << " page " << i;
            EXPECT_EQ(column(*p).count(u8("报表")), i == 0 ? 1 : 0);
            EXPECT_EQ(column(*p).count(u8("页头")), 1);
        }
        auto last = page(r, r.PreparedPages.size() - 1);
        const QStringList rows = column(*last);
        const int body = int(rows.indexOf(u8("页尾")) - rows.indexOf(u8("页头")) - 1);
        EXPECT_EQ(body - recordsOn(*last), c.emptyBlocksOnLast) << c.records << c.fill;
        EXPECT_EQ(rows.last(), u8("表尾"));
        EXPECT_EQ(r.PageHeaders.size(), r.PreparedPages.size());
    }
}

// During one preparation the second box of a script function offers "忽略",
// which keeps that function quiet to the end of the preparation; the next
// preparation shows its boxes again.
TEST_F(Prepare, AnIgnoredScriptBoxStaysQuietForTheRestOfThePreparation)
{
    TQelReport r;
    grid(r, {{"报表", ""}, {"页头", ""}, {"=MsgBox(d.name)", "'d.amount"}, {"页尾", ""}, {"表尾", ""}});
    useListStyle(r, ds);
    records(4);
    for (int run = 0; run < 2; ++run) {
        hooks.messages.clear();
        hooks.expect(plat::ui::Expect::question(u8("n"), plat::ui::Ignore));
        r.Prepare();
        EXPECT_TRUE(hooks.verify()) << run;
        // The first box, then the one answered "忽略".
        ASSERT_EQ(hooks.messages.size(), 2u) << run;
        EXPECT_EQ(hooks.messages[0].buttons, int(plat::ui::Ok));
        EXPECT_TRUE(hooks.messages[1].buttons & plat::ui::Ignore);
    }
}

TEST_F(Prepare, PageAndReportTotals)
{
    TQelReport r;
    listTemplate(r).DtCount = 10;
    records(25);
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 3);
    const char* pageSums[] = {"55", "155", "115"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(valueAfter(*page(r, i), "页尾"), QString::fromLatin1(pageSums[i])) << i;
    EXPECT_EQ(valueAfter(*page(r, 2), "表尾"), QStringLiteral("325"));
}

// A template's sums are the column's sums to the cent: 300 amounts of
// 12345678900.10, given as the texts a window's grid holds or as numbers,
// total 3703703670030.00 (adding doubles gives 3703703670030.02); the page
// sums likewise. A sum keeps the decimals its values have: those of the
// texts, or of the numbers (12345678900.1).
TEST_F(Prepare, SumsAreExactToTheCent)
{
    for (bool texts : {true, false}) {
        rpt::QelMemDataSet d(QStringLiteral("d"));
        d.addField(QStringLiteral("name"));
        d.addField(QStringLiteral("amount"), QString(), texts ? rpt::QelFieldKind::Text : rpt::QelFieldKind::Number);
        for (int i = 1; i <= 300; ++i)
            d.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("n%1").arg(i)),
                                         texts ? rpt::Variant(QStringLiteral("12345678900.10"))
                                               : rpt::Variant(12345678900.1)});
        TQelReport r;
        grid(r,
             {{"报表", ""},
              {"页头", ""},
              {"'d.name", "'d.amount"},
              {"页尾", "=sum(d, d.amount)"},
              {"表尾", "=sum(d, d.amount)"}});
        useListStyle(r, d).DtCount = 25;
        r.Prepare();
        ASSERT_EQ(r.PreparedPages.size(), 12) << texts;
        EXPECT_EQ(valueAfter(*page(r, 0), "页尾"), texts ? QStringLiteral("308641972502.50") : QStringLiteral("308641972502.5"));
        EXPECT_EQ(valueAfter(*page(r, 11), "表尾"), texts ? QStringLiteral("3703703670030.00") : QStringLiteral("3703703670030.0"));
    }
}

// A total whose cell has no display format keeps the decimals its values
// have, the most of any, trailing zeros kept: two records a page, each
// page's total of its own values and the report's of all, in a plain cell
// and in a number cell (which shows nothing for 0), as the preview shows
// the pages read back.
TEST_F(Prepare, ATotalKeepsTheDecimalsItsValuesHave)
{
    const struct {
        std::vector<const char*> amounts;
        std::vector<const char*> pageTotals;
        const char* total;
    } cases[] = {
        {{"1.05", "1.05", "7.90"}, {"2.10", "7.90"}, "10.00"},
        {{"1.1005", "1.0005"}, {"2.1010"}, "2.1010"},
        {{"2.5", "3", "4"}, {"5.5", "4"}, "9.5"},
        {{"-1.10", "1.10"}, {"0.00"}, "0.00"},
        {{"12", "30"}, {"42"}, "42"},
        {{"15166829778e-2", "1", "0.5"}, {"151668298.78", "0.5"}, "151668299.28"},
        {{"12345678901234.50", "0.001"}, {"12345678901234.501"}, "12345678901234.501"},
    };
    QelRegisterCellKinds();
    for (const bool numberCell : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(numberCell ? "number cell, " : "plain cell, ") + c.total);
            rpt::QelMemDataSet d(QStringLiteral("d"));
            d.addField(QStringLiteral("name"));
            d.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
            for (const char* a : c.amounts)
                d.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("n")),
                                             rpt::Variant::writtenNumber(QString::fromLatin1(a))});
            TQelReport r;
            grid(r, {{"报表", ""},
                     {"页头", ""},
                     {"'d.name", "'d.amount"},
                     {"页尾", "=sum(d, d.amount)"},
                     {"表尾", "=sum(d, d.amount)"}});
            if (numberCell)
                for (const int row : {3, 4}) {
                    TQelReportCell* cell = r.ChangeCellClass(1, row, TQELNumeric::StaticClass());
                    ASSERT_NE(cell, nullptr);
                    cell->Memo = QelTextLines(QStringLiteral("=sum(d, d.amount)"));
                    ASSERT_TRUE(cell->DisplayFormat.isEmpty());
                }
            useListStyle(r, d).DtCount = 2;
            r.Prepare();
            ASSERT_EQ(r.PreparedPages.size(), int(c.pageTotals.size()));
            QStringList pageTotals;
            QString total;
            for (int i = 0; i < r.PreparedPages.size(); ++i) {
                const auto p = page(r, i);
                const QStringList labels = column(*p);
                pageTotals << p->CellAt(int(labels.indexOf(u8("页尾"))), 1)->GetDisplayText();
                if (labels.contains(u8("表尾"))) total = p->CellAt(int(labels.indexOf(u8("表尾"))), 1)->GetDisplayText();
            }
            // A number cell shows nothing for 0.
            const auto shown = [&](const char* t) {
                return numberCell && QString::fromLatin1(t) == QStringLiteral("0.00") ? QString() : QString::fromLatin1(t);
            };
            QStringList expected;
            for (const char* t : c.pageTotals)
                expected << shown(t);
            EXPECT_EQ(pageTotals, expected);
            EXPECT_EQ(total, shown(c.total));
        }
}

TEST_F(Prepare, TallRecordIsCarriedWholeToTheNextPage)
{
    // 28 records fill page 1 so far that one more template block would not
    // fit; the 29th is taller than the room left and moves whole.
    TQelReport r;
    listTemplate(r);
    records(30, 29);
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 2);
    auto first = page(r, 0), second = page(r, 1);
    EXPECT_EQ(recordsOn(*first), 28);
    EXPECT_EQ(valueAfter(*first, "页尾"), QStringLiteral("406")); // 1..28: the moved record is not in it
    const QStringList rows = column(*second);
    EXPECT_EQ(rows.at(0), u8("页头"));
    EXPECT_TRUE(rows.at(1).startsWith(QStringLiteral("n29"))) << rows.at(1).toStdString();
    EXPECT_EQ(valueAfter(*second, "页尾"), QStringLiteral("59"));
    EXPECT_EQ(valueAfter(*second, "表尾"), QStringLiteral("465"));
    for (int i = 0; i < 2; ++i) {
        auto p = page(r, i);
        const TQelReportLine* last = p->Rows.last();
        EXPECT_LE(last->Top + last->GetHeight(), p->PageHeight - p->MarginPixels[3]) << i;
    }
}

TEST_F(Prepare, ARecordTallerThanThePageContinuesOnTheNextPages)
{
    // 200 lines of 15 pixels: the record begins under the first one and
    // continues, split by lines, under the page header of the pages after.
    TQelReport r;
    listTemplate(r);
    ds.clearRecords();
    QStringList lines{QStringLiteral("n2")};
    for (int i = 1; i < 200; ++i)
        lines << QStringLiteral("x%1").arg(i);
    ds.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("n1")), rpt::Variant(1)});
    ds.append(QList<rpt::Variant>{rpt::Variant(lines.join(QStringLiteral("\r\n"))), rpt::Variant(2)});
    ds.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("n3")), rpt::Variant(3)});
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 4);
    QStringList printed;
    for (int i = 0; i < r.PreparedPages.size(); ++i) {
        auto p = page(r, i);
        const QStringList rows = column(*p);
        EXPECT_EQ(rows.count(u8("页头")), 1) << i;
        EXPECT_EQ(rows.count(u8("页尾")), 1) << i;
        for (const QString& t : rows)
            if (t.startsWith(u'n') || t.startsWith(u'x')) printed << t.split(QStringLiteral("\r\n"));
        const TQelReportLine* last = p->Rows.last();
        EXPECT_LE(last->Top + last->GetHeight(), p->PageHeight - p->MarginPixels[3]) << i;
    }
    // Every line once, in order; the record goes on on the page after n1.
    EXPECT_EQ(printed.join(u'|').toStdString(),
              (QStringList{QStringLiteral("n1")} + lines + QStringList{QStringLiteral("n3")}).join(u'|').toStdString());
    EXPECT_EQ(column(*page(r, 0)).at(3).left(2), QStringLiteral("n2"));
    EXPECT_EQ(valueAfter(*page(r, 3), "表尾"), QStringLiteral("6"));
}

// A report header that leaves page 1 no room for a record: the records
// begin on page 2, the first of them too.
TEST_F(Prepare, ReportHeaderFillingPageOneLeavesEveryRecord)
{
    TQelReport r;
    listTemplate(r);
    r.Rows.at(0)->FixedHeight = 900; // 76 + 900 + 3 x 30 passes 1047 with the template detail row
    r.RecalcLines();
    records(3);
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 2);
    EXPECT_EQ(recordsOn(*page(r, 0)), 0);
    const QStringList rows = column(*page(r, 1));
    EXPECT_EQ(rows.mid(1, 3).join(u'|').toStdString(), "n1|n2|n3");
    EXPECT_TRUE(hooks.messages.empty());
}

// What no page holds and cannot be split ends the report with a message
// naming it, after the pages before it, instead of printing part of it or
// writing pages without end.
TEST_F(Prepare, WhatNoPageHoldsIsNamed)
{
    struct Case {
        const char* what;
        int row, height;
        const char* message;
    } cases[] = {
        {"a detail row of fixed height taller than the page", 2, 1100, "第1条明细记录超出纸张高度"},
        {"a page header taller than the page", 1, 1100, "报表第1页的表头、页头和页尾超出纸张高度"},
    };
    for (const Case& c : cases) {
        hooks.messages.clear();
        TQelReport r;
        listTemplate(r);
        r.Rows.at(c.row)->FixedHeight = c.height;
        r.RecalcLines();
        records(3);
        r.Prepare();
        ASSERT_EQ(hooks.messages.size(), 1u) << c.what;
        EXPECT_TRUE(hooks.messages.front().text.contains(u8(c.message))) << hooks.messages.front().text.toStdString();
        EXPECT_LE(r.PreparedPages.size(), 2) << c.what;
    }
}

// A page footer whose values make it taller than its template row takes the
// height its text needs, whole on every page: a page it leaves no room for a
// record on closes before that record.
TEST_F(Prepare, APageFooterGrownByItsValuesIsWholeOrNamed)
{
    // The page's last name 50 times over: five lines.
    const char* grown = "=StrReplace('xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx', 'x', d.name + ' ')";
    {
        TQelReport r;
        listTemplate(r).DtCount = 10;
        r.CellAt(3, 1)->Memo = QelTextLines(u8(grown));
        records(25);
        r.Prepare();
        EXPECT_TRUE(hooks.messages.empty());
        ASSERT_EQ(r.PreparedPages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            auto p = page(r, i);
            const int foot = int(column(*p).indexOf(u8("页尾")));
            ASSERT_GE(foot, 0);
            const TQelReportCell* cell = p->CellAt(foot, 1);
            EXPECT_GE(p->Rows.at(foot)->GetHeight(), cell->NeededHeight) << "page " << i + 1;
            const TQelReportLine* last = p->Rows.last();
            EXPECT_LE(last->Top + last->GetHeight(), p->PageHeight - p->MarginPixels[3]) << "page " << i + 1;
        }
        EXPECT_TRUE(page(r, 0)->CellAt(12, 1)->GetText().startsWith(QStringLiteral("n10 n10 ")));
    }
    // 40 records fill page 1 down to its footer: the grown footer closes
    // each page earlier, every record printed once and every footer whole.
    hooks.messages.clear();
    TQelReport r;
    listTemplate(r);
    r.CellAt(3, 1)->Memo = QelTextLines(u8(grown));
    records(40);
    r.Prepare();
    EXPECT_TRUE(hooks.messages.empty()) << (hooks.messages.empty() ? "" : hooks.messages.front().text.toStdString());
    ASSERT_GE(r.PreparedPages.size(), 2);
    QStringList names;
    for (int i = 0; i < r.PreparedPages.size(); ++i) {
        auto p = page(r, i);
        const QStringList rows = column(*p);
        for (const QString& t : rows)
            if (t.size() > 1 && t.startsWith(u'n') && t.mid(1).toInt() > 0) names << t;
        const int foot = int(rows.indexOf(u8("页尾")));
        ASSERT_GE(foot, 0) << "page " << i + 1;
        EXPECT_GE(p->Rows.at(foot)->GetHeight(), p->CellAt(foot, 1)->NeededHeight) << "page " << i + 1;
        const TQelReportLine* last = p->Rows.last();
        EXPECT_LE(last->Top + last->GetHeight(), p->PageHeight - p->MarginPixels[3]) << "page " << i + 1;
    }
    QStringList want;
    for (int i = 1; i <= 40; ++i)
        want << QStringLiteral("n%1").arg(i);
    EXPECT_EQ(names, want);
}

TEST_F(Prepare, ColumnsTwoPassPaperHeightAndHeaderCopies)
{
    // Pages as wide as the paper are not joined: the print is refused.
    {
        TQelReport wide;
        listTemplate(wide).DtCount = 1;
        records(7);
        wide.Columns = 3;
        wide.Prepare();
        ASSERT_EQ(hooks.messages.size(), 1u);
        EXPECT_TRUE(hooks.messages.front().text.contains(u8("报表栏数为3：第1至3页并排后宽")))
            << hooks.messages.front().text.toStdString();
        EXPECT_EQ(wide.PreparedPages.size(), 7);
        hooks.messages.clear();
    }
    TQelReport r;
    listTemplate(r).DtCount = 1;
    for (TQelReportLine* line : std::as_const(r.Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells))
            cell->CellWidth = 100;
    r.RecalcLines();
    records(7);
    r.Columns = 3;
    r.Prepare();
    EXPECT_TRUE(hooks.messages.empty());
    ASSERT_EQ(r.PreparedPages.size(), 3);
    EXPECT_EQ(page(r, 0)->Rows.at(0)->Cells.size(), 6); // pages 1-3 side by side
    EXPECT_EQ(page(r, 1)->Rows.at(0)->Cells.size(), 6);
    EXPECT_EQ(page(r, 2)->Rows.at(0)->Cells.size(), 2);

    TQelReport two;
    listTemplate(two).DtCount = 10;
    records(25);
    two.CellAt(1, 1)->Memo = {u8("=页码#*10+总页数#")};
    two.TwoPass = true;
    two.AutoPaperHeight = 1;
    QTextDocument doc;
    doc.setPlainText(u8("第&[页码]页"));
    two.Header.Rtf = QelWriteRtf(doc);
    two.Header.NotFirstPage = true;
    two.Prepare();
    ASSERT_EQ(two.PreparedPages.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(valueAfter(*page(two, i), "页头"), QString::number((i + 1) * 10 + 3)) << i;
    EXPECT_EQ(page(two, 0)->PaperHeight, 2970);
    auto last = page(two, 2);
    EXPECT_EQ(last->PaperSize, 256);
    EXPECT_LT(last->PaperHeight, 2970);
    EXPECT_EQ(last->PageHeight, last->Rows.last()->Top + last->Rows.last()->GetHeight() + last->MarginPixels[3] + 10);
    ASSERT_EQ(two.PageHeaders.size(), 3);
    EXPECT_FALSE(two.PageHeaders.at(0).Printed);
    EXPECT_FALSE(two.PageHeaders.at(0).HasText());
    ASSERT_TRUE(two.PageHeaders.at(1).Printed);
    QTextDocument read;
    ASSERT_TRUE(QelReadRtf(two.PageHeaders.at(1).Rtf, read));
    EXPECT_EQ(read.toPlainText(), u8("第2页"));
}

TEST_F(Prepare, TemplateIsRestoredByteForByte)
{
    TQelReport r;
    listTemplate(r).DtCount = 10;
    records(25);
    const QByteArray before = r.SaveToBlob();
    r.Prepare();
    EXPECT_EQ(r.SaveToBlob(), before);
    EXPECT_EQ(r.State, 0);
    EXPECT_FALSE(r.Generating());

    // A temporary dataset lasts until the next preparation.
    const int datasets = r.DataList().Count();
    rpt::QelMemDataSet extra(QStringLiteral("extra"));
    r.DataList().AddTempDataSet(QStringLiteral("extra"), &extra);
    EXPECT_EQ(r.DataList().Count(), datasets + 1);
    r.Prepare();
    EXPECT_EQ(r.DataList().Count(), datasets);
    EXPECT_FALSE(r.DataList().FindItem(QStringLiteral("extra")));
    EXPECT_EQ(r.PreparedPages.size(), 3);

    // A failure that escapes generation: the template comes back all the same.
    r.AfterPrepare = [](TQelReport*) { throw EQelError(QStringLiteral("boom")); };
    EXPECT_THROW(r.Prepare(), EQelError);
    EXPECT_EQ(r.SaveToBlob(), before);
    EXPECT_FALSE(r.Generating());
    EXPECT_EQ(rpt::EvalContext().report, nullptr);

    // Generation is not re-entered.
    bool refused = false;
    r.AfterPrepare = {};
    r.BeforePrepare = [&](TQelReport* report) {
        try {
            report->Prepare();
        } catch (const EQelError&) {
            refused = true;
        }
    };
    r.Prepare();
    EXPECT_TRUE(refused);
    EXPECT_EQ(r.PreparedPages.size(), 3);
}

TEST_F(Prepare, ErrorsAndCancelledDialogs)
{
    TQelReport r;
    listTemplate(r).DetailDataSet = QStringLiteral("missing");
    records(3);
    hooks.expect(plat::ui::Expect::notice(u8("报表样式中\"明细数据\"设置错误!")));
    r.Prepare();
    EXPECT_EQ(r.PreparedPages.size(), 0);

    TQelReport bad;
    listTemplate(bad);
    bad.CellAt(2, 1)->Memo = {QStringLiteral("=1+")};
    const QByteArray before = bad.SaveToBlob();
    hooks.expect(plat::ui::Expect::notice(u8("生成报表出错!")));
    bad.Prepare();
    EXPECT_EQ(bad.SaveToBlob(), before);

    // Bands out of order: the warning, no pages.
    TQelReport order;
    TQELStylerList& style = listTemplate(order);
    style.PageHeadStart = 3;
    style.PageFootStart = 1;
    style.InitBands();
    hooks.expect(plat::ui::Expect::notice(u8("报表样式设置错误。")));
    order.Prepare();
    EXPECT_EQ(order.PreparedPages.size(), 0);

    // A dialog page whose script cancels: no pages, template unchanged.
    TQelReport withDialog;
    listTemplate(withDialog);
    auto* dialog = new TQelPage;
    dialog->Type = ptDialog;
    dialog->PageScript = {QStringLiteral("begin MODALRESULT := 2 end")};
    withDialog.AddPage(dialog);
    const QByteArray tmpl = withDialog.SaveToBlob();
    withDialog.Prepare();
    EXPECT_EQ(withDialog.PreparedPages.size(), 0);
    EXPECT_EQ(withDialog.SaveToBlob(), tmpl);
}

// A template whose record cannot be written stops before anything runs,
// and says why.
TEST_F(Prepare, ATemplateThatCannotBeSavedStopsWithItsCause)
{
    TQelReport r;
    listTemplate(r);
    records(2);
    r.SetStyle(new TUnwritableStyle);
    try {
        r.Prepare();
        ADD_FAILURE() << "prepared";
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), u8("报表模板无法保存\n") + TUnwritableStyle::cause());
    }
    EXPECT_EQ(r.PreparedPages.size(), 0);
    EXPECT_FALSE(r.Generating());
}

TEST_F(Prepare, LabelStyleCutsByHeight)
{
    struct Case {
        std::vector<int> heights;
        std::vector<int> rowsPerPage;
    } cases[] = {
        {{150, 150, 150, 150, 150, 150, 150, 150, 150, 150}, {6, 4}}, // row 6 is the first that does not fit
        {{500, 600, 10, 10}, {1, 3}},                                 // row 1 does not fit
        {{100, 100, 100, 900}, {3, 1}},                               // only the last row does not fit
        {{30, 30}, {2}},
    };
    for (const Case& c : cases) {
        TQelReport r;
        r.NewTable(1, int(c.heights.size()));
        for (int i = 0; i < r.Rows.size(); ++i) {
            r.Rows.at(i)->FixedHeight = c.heights.at(size_t(i));
            r.CellAt(i, 0)->Memo = {QStringLiteral("=%1+1").arg(i)};
        }
        r.RecalcLines();
        r.Prepare();
        ASSERT_EQ(r.PreparedPages.size(), int(c.rowsPerPage.size()));
        int row = 0;
        for (int i = 0; i < r.PreparedPages.size(); ++i) {
            auto p = page(r, i);
            ASSERT_EQ(p->Rows.size(), c.rowsPerPage.at(size_t(i)));
            EXPECT_EQ(p->Rows.first()->Top, p->MarginPixels[1]);
            EXPECT_EQ(p->CellAt(0, 0)->GetText(), QString::number(row + 1));
            row += int(p->Rows.size());
        }
    }
    // A row of fixed height taller than the page can't be carried over
    // pages: refused, naming it.
    TQelReport r;
    r.NewTable(1, 3);
    r.Rows.at(1)->FixedHeight = 1100;
    r.RecalcLines();
    r.Prepare();
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_TRUE(hooks.messages.front().text.contains(u8("标签报表第2行高1100像素，超出纸张可打印的高度")))
        << hooks.messages.front().text.toStdString();
}

// A label page ends before a merge that would go on past it; a merge no
// page holds is refused, naming its first row.
TEST_F(Prepare, LabelStyleKeepsMergesWhole)
{
    TQelReport r;
    r.NewTable(2, 10);
    for (int i = 0; i < r.Rows.size(); ++i) {
        r.Rows.at(i)->FixedHeight = 150;
        r.CellAt(i, 0)->Memo = {QStringLiteral("=%1+1").arg(i)};
    }
    r.MergeCells({r.CellAt(4, 1), r.CellAt(5, 1), r.CellAt(6, 1)});
    r.CellAt(4, 1)->Memo = {u8("合并")};
    r.RecalcLines();
    r.Prepare();
    ASSERT_TRUE(hooks.messages.empty()) << hooks.messages.front().text.toStdString();
    ASSERT_EQ(r.PreparedPages.size(), 2);
    auto first = page(r, 0), second = page(r, 1);
    EXPECT_EQ(column(*first), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(column(*second), QStringList({"5", "6", "7", "8", "9", "10"}));
    TQelReportCell* merged = second->CellAt(0, 1);
    EXPECT_EQ(merged->GetText(), u8("合并"));
    ASSERT_EQ(merged->Merged.size(), 2);
    EXPECT_EQ(merged->Merged.at(1)->Line, second->Rows.at(2));

    TQelReport tall;
    tall.NewTable(2, 10);
    for (int i = 0; i < tall.Rows.size(); ++i)
        tall.Rows.at(i)->FixedHeight = 150;
    QList<TQelReportCell*> cells;
    for (int i = 2; i < 10; ++i)
        cells << tall.CellAt(i, 1);
    tall.MergeCells(cells);
    tall.RecalcLines();
    tall.Prepare();
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_TRUE(hooks.messages.front().text.contains(u8("标签报表第3行高1200像素，超出纸张可打印的高度")))
        << hooks.messages.front().text.toStdString();
}

// A form of many rows is copied and calculated a run of rows at a time as
// its pages need them; a page script (run once every row is calculated)
// has it calculated whole first. Both give the same pages: rows that grow
// when calculated, merges across the ends of the runs and a row taller
// than a page.
TEST_F(Prepare, LabelStyleGivesTheSamePagesARunAtATimeAsWhole)
{
    ds.addField(QStringLiteral("note"));
    ds.clearRecords();
    ds.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("x\r\n").repeated(80)), rpt::Variant(1),
                                  rpt::Variant(QStringLiteral("y\r\n").repeated(5))});
    auto form = [](TQelReport& r) {
        r.NewTable(3, 400);
        for (int i = 0; i < r.Rows.size(); ++i) {
            r.CellAt(i, 0)->Memo = {QStringLiteral("=%1+1").arg(i)};
            if (i % 7 == 3) r.CellAt(i, 2)->Memo = {QStringLiteral("'d.note")};
        }
        r.CellAt(300, 1)->Memo = {QStringLiteral("'d.name")};
        for (int at : {20, 62, 126, 191, 254})
            r.MergeCells({r.CellAt(at, 1), r.CellAt(at + 1, 1), r.CellAt(at + 2, 1)});
        r.RecalcLines();
    };
    TQelReport runs, whole;
    form(runs);
    form(whole);
    whole.PageScript = {QStringLiteral("x := 1;")};
    for (TQelReport* r : {&runs, &whole})
        r->DataList().AddDataSet(ds.name(), &ds);
    runs.Prepare();
    whole.Prepare();
    ASSERT_TRUE(hooks.messages.empty()) << hooks.messages.front().text.toStdString();
    ASSERT_GT(runs.PreparedPages.size(), 6);
    ASSERT_EQ(runs.PreparedPages.size(), whole.PreparedPages.size());
    int rows = 0;
    for (int i = 0; i < runs.PreparedPages.size(); ++i) {
        auto a = page(runs, i), b = page(whole, i);
        b->PageScript.clear();
        EXPECT_EQ(a->SaveToBlob(), b->SaveToBlob()) << "page " << i + 1;
        rows += int(a->Rows.size());
    }
    EXPECT_GT(rows, 400); // the tall row goes on over pages
}

TEST_F(Prepare, PageFilesArePrivate)
{
    QelSysWords().Store = QStringLiteral("File");
    TQelReport a, b;
    listTemplate(a).DtCount = 10;
    listTemplate(b).DtCount = 10;
    records(25);
    a.Prepare();
    b.Prepare();
    const std::vector<QString> fa = a.PreparedPages.files(), fb = b.PreparedPages.files();
    ASSERT_EQ(fa.size(), 3u);
    ASSERT_EQ(fb.size(), 3u);
    for (const QString& f : fb)
        EXPECT_EQ(std::find(fa.begin(), fa.end(), f), fa.end());
    const QFileInfo folder(QelPageFolder());
    EXPECT_EQ(QFileInfo(fa.front()).absolutePath(), folder.absoluteFilePath());
    EXPECT_EQ(folder.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup |
                   QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(QFile::permissions(fa.front()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(recordsOn(*page(a, 2)), 5);
    a.ClearPreparedPages();
    for (const QString& f : fa)
        EXPECT_FALSE(QFile::exists(f));
    for (const QString& f : fb)
        EXPECT_TRUE(QFile::exists(f));

#ifdef Q_OS_UNIX
    // A page folder of this user's process that no longer runs goes; ours stays.
    const QString stale = endedRunsPageFolder();
    ASSERT_TRUE(QFileInfo(stale).isDir());
    QelRemoveStalePageFolders();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(folder.exists());
#endif
}

// Every page file is read back as it was written: one byte changed, the
// file cut short or grown refuses the page, naming the file and the page.
TEST_F(Prepare, PageFilesAreReadBackWholeOrRefused)
{
    QelSysWords().Store = QStringLiteral("File");
    TQelReport a;
    listTemplate(a).DtCount = 10;
    records(25);
    a.Prepare();
    const std::vector<QString> files = a.PreparedPages.files();
    ASSERT_EQ(files.size(), 3u);
    const QByteArray whole = a.PreparedPages.at(1);
    const struct {
        const char* name;
        std::function<void(QFile&)> damage;
    } cases[] = {
        {"one byte changed",
         [](QFile& f) {
             QByteArray bytes = f.readAll();
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
             f.seek(0);
             f.write(bytes);
         }},
        {"cut short", [](QFile& f) { f.resize(f.size() - 1); }},
        {"grown",
         [](QFile& f) {
             f.seek(f.size());
             f.write("x");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(files[1]);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        c.damage(f);
        f.close();
        QString said;
        try {
            a.PreparedPages.at(1);
        } catch (const EQelError& e) {
            said = e.message();
        }
        EXPECT_TRUE(said.contains(u8("无法读取报表页面文件")) && said.contains(files[1]) && said.contains(u8("第2页")))
            << said.toStdString();
        // The page written again reads as before.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole);
        f.close();
        EXPECT_EQ(a.PreparedPages.at(1), whole);
    }
}

#ifdef Q_OS_UNIX
// The page folder is made in a temporary folder no other user can steer,
// and is held: a TMPDIR another user owns, or one every user may write
// without the sticky bit, refuses page files naming it; a page folder
// moved and replaced meanwhile refuses new pages, naming it, and nothing
// goes into what was put in its place.
TEST_F(Prepare, PageFolderIsHeldInAFolderNoOtherUserSteers)
{
    QelSysWords().Store = QStringLiteral("File");
    QTemporaryDir base;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        QelRemovePageFolder();
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    });
    const QString tmp = base.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QByteArray tmpBytes = QFile::encodeName(tmp);
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner;
        bool refused;
    } cases[] = {
        {"others write, no sticky bit", 0777, false, true},
        {"others write, sticky bit", 01777, false, false},
        {"another user's", 0700, true, true},
        {"the user's own", 0700, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QelRemovePageFolder();
        ASSERT_EQ(::chmod(tmpBytes.constData(), c.mode), 0);
        // Only root may give a folder away.
        if (c.otherOwner && ::geteuid() != 0) continue;
        if (c.otherOwner) {
            ASSERT_EQ(::chown(tmpBytes.constData(), 12345, 12345), 0);
        }
        TQelReport a;
        listTemplate(a).DtCount = 10;
        records(25);
        QString said;
        try {
            a.Prepare();
        } catch (const EQelError& e) {
            said = e.message();
        }
        for (const plat::ui::Message& m : hooks.messages)
            said += m.text;
        hooks.messages.clear();
        if (c.refused) {
            EXPECT_TRUE(said.contains(tmp) && said.contains(u8("TMPDIR"))) << said.toStdString();
            EXPECT_TRUE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
        } else {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
            EXPECT_EQ(a.PreparedPages.files().size(), 3u);
        }
        a.ClearPreparedPages();
        if (c.otherOwner) {
            ASSERT_EQ(::chown(tmpBytes.constData(), ::geteuid(), ::getegid()), 0);
        }
    }
    // The page folder moved aside and another put in its place.
    ASSERT_EQ(::chmod(tmpBytes.constData(), 0700), 0);
    QelRemovePageFolder();
    TQelReport a;
    listTemplate(a).DtCount = 10;
    records(25);
    a.Prepare();
    const QString folder = QelPageFolder();
    const QByteArray page = a.PreparedPages.at(1);
    const QString aside = tmp + QStringLiteral("/aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    ASSERT_TRUE(QDir().mkdir(folder));
    // What was written is read through the folder held.
    EXPECT_EQ(a.PreparedPages.at(1), page);
    TQelReport b;
    listTemplate(b).DtCount = 10;
    QString said;
    try {
        b.Prepare();
    } catch (const EQelError& e) {
        said = e.message();
    }
    for (const plat::ui::Message& m : hooks.messages)
        said += m.text;
    hooks.messages.clear();
    EXPECT_TRUE(said.contains(folder)) << said.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty());
    a.ClearPreparedPages();
    b.ClearPreparedPages();
    // The folder held goes under the name it was moved to; the planted one stays.
    QelRemovePageFolder();
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
#endif

#ifdef Q_OS_UNIX
// The start-up clean-up of ended runs' page folders (the engine's start,
// as the program and printreport start it) removes only what the engine
// made: in a temporary folder another user could steer it removes nothing,
// and elsewhere it leaves every folder it cannot tell as a page folder it
// made and left as made (this user's, 0700, with its mark, only page
// files): a folder of the user's renamed to a page folder's name by
// another, one given another file, a link, a folder or another mode, or
// another user's, stays whole; links are never followed.
TEST_F(Prepare, StartUpRemovesOnlyPageFoldersItMade)
{
    QTemporaryDir base, scratch;
    ASSERT_TRUE(base.isValid() && scratch.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        QelRemovePageFolder();
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    });
    QelRemovePageFolder();
    const QString tmp = base.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QByteArray tmpBytes = QFile::encodeName(tmp);
    qputenv("TMPDIR", tmpBytes);
    const QString keep = scratch.filePath(QStringLiteral("keep.txt"));
    {
        QFile f(keep);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const auto write = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write("victim's") == 8;
    };
    const auto freeName = [&tmp] {
        return tmp + QStringLiteral("/qeltmp-%1-%2-abcdef").arg(::getuid()).arg(endedPid());
    };
    // Each case: what is left at a page folder's name of an ended run.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        std::function<QString()> plant;
    } foreign[] = {
        {"the user's own folder, renamed",
         [&] {
             const QString f = freeName();
             return QDir().mkdir(f) && ::chmod(QFile::encodeName(f).constData(), 0700) == 0 &&
                     write(f + QStringLiteral("/local"))
                 ? f
                 : QString();
         }},
        {"a page folder given another file",
         [&] {
             const QString f = endedRunsPageFolder();
             return write(f + QStringLiteral("/local")) ? f : QString();
         }},
        {"a page folder without its mark",
         [&] {
             const QString f = endedRunsPageFolder();
             return QFile::remove(f + QLatin1Char('/') + QFileInfo(f).fileName()) ? f : QString();
         }},
        {"a page folder whose mark is a link",
         [&] {
             const QString f = endedRunsPageFolder(), mark = f + QLatin1Char('/') + QFileInfo(f).fileName();
             return QFile::remove(mark) && QFile::link(keep, mark) ? f : QString();
         }},
        {"a page folder holding a folder with a link",
         [&] {
             const QString f = endedRunsPageFolder();
             return QDir().mkdir(f + QStringLiteral("/inner")) &&
                     QFile::link(scratch.path(), f + QStringLiteral("/inner/dirlink"))
                 ? f
                 : QString();
         }},
        {"a page folder holding a link of a page file's name",
         [&] {
             const QString f = endedRunsPageFolder();
             return QFile::link(keep, f + QStringLiteral("/qelrpt-linkab.pg_")) ? f : QString();
         }},
        {"a page folder others may read",
         [&] {
             const QString f = endedRunsPageFolder();
             return ::chmod(QFile::encodeName(f).constData(), 0755) == 0 ? f : QString();
         }},
        {"another user's page folder",
         [&] {
             if (!root) return QStringLiteral("skip");
             const QString f = endedRunsPageFolder();
             return ::chown(QFile::encodeName(f).constData(), 65534, 65534) == 0 ? f : QString();
         }},
        {"a link at a page folder's name",
         [&] {
             const QString f = freeName();
             return QFile::link(scratch.path(), f) ? f : QString();
         }},
    };
    const auto everything = [](const QString& folder) {
        QStringList all;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    };
    // The temporary folder as the user's own, then as one no other user
    // may steer for other reasons, then as ones another user may steer.
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner, steerable;
    } temps[] = {
        {"the user's own", 0700, false, false},
        {"others write, sticky bit", 01777, false, false},
        {"others write, no sticky bit", 0777, false, true},
        {"another user's, sticky bit", 01777, true, true},
    };
    for (const auto& t : temps) {
        SCOPED_TRACE(t.name);
        if (t.otherOwner && !root) continue; // only root may give a folder away
        QStringList planted;
        for (const auto& f : foreign) {
            const QString path = f.plant();
            if (path == QLatin1String("skip")) continue;
            ASSERT_FALSE(path.isEmpty()) << f.name;
            planted << path;
        }
        const QString ended = endedRunsPageFolder();
        ASSERT_TRUE(QFileInfo(ended).isDir());
        // Made while the folder was the user's own; now as the case has it.
        ASSERT_EQ(::chown(tmpBytes.constData(), t.otherOwner ? 65534 : ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(tmpBytes.constData(), t.mode), 0);
        const QStringList before = everything(tmp);
        TQelReportEngine::Initialize();
        QStringList after = everything(tmp);
        if (t.steerable) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_FALSE(QFileInfo::exists(ended));
            QStringList want = before;
            want.removeIf([&ended](const QString& p) { return p == ended || p.startsWith(ended + QLatin1Char('/')); });
            EXPECT_EQ(after, want);
        }
        for (const QString& p : planted)
            EXPECT_TRUE(QFileInfo(p).isSymLink() || QFileInfo(p).isDir()) << p.toStdString();
        EXPECT_EQ(everything(scratch.path()), QStringList{keep});
        // Emptied for the next case, as root or the owner may.
        ASSERT_EQ(::chown(tmpBytes.constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(tmpBytes.constData(), 0700), 0);
        for (const QString& p : everything(tmp))
            ::chmod(QFile::encodeName(p).constData(), 0700);
        for (const QFileInfo& fi : QDir(tmp).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fi.isSymLink())
                QFile::remove(fi.filePath());
            else
                QDir(fi.filePath()).removeRecursively();
        }
    }
}
#endif

TEST_F(Prepare, ProgressAndStop)
{
    // A progress window that asks to stop after the first page.
    struct Counting : QelProgress {
        TQelReport& report;
        int& steps;
        Counting(TQelReport& r, int& s) : report(r), steps(s) { }
        void StepPage() override
        {
            if (++steps == 1) report.StopReport();
        }
    };
    int steps = 0, shown = 0;
    struct CountingUi : TQelUi {
        int& steps;
        int& shown;
        CountingUi(int& steps, int& shown) : steps(steps), shown(shown) { }
        std::unique_ptr<QelProgress> NewProgress(TQelReport& r) override
        {
            ++shown;
            return std::make_unique<Counting>(r, steps);
        }
    };
    ScopedUiOf<CountingUi> ui(steps, shown);
    TQelReport r;
    TQELStylerList& style = listTemplate(r);
    style.DtCount = 10;
    style.ProgressWanted = true;
    records(251);
    r.Prepare();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(r.PreparedPages.size(), 1); // stopped after the page being written
    EXPECT_EQ(recordsOn(*page(r, 0)), 10);

    // The window: counter, dots, cancel stops the report and enables the owner.
    QWidget owner;
    auto* form = new TQelProgrForm(&owner);
    TQelReport report;
    form->Start(&report);
    EXPECT_FALSE(owner.isEnabled());
    form->StepPage();
    form->StepPage();
    EXPECT_EQ(form->CounterLabel()->text(), u8("已处理2页"));
    for (int i = 0; i < 6; ++i)
        form->Animate();
    EXPECT_EQ(form->DotsLabel()->text(), QStringLiteral("."));
    form->CancelButton()->click();
    EXPECT_EQ(report.StopFlag, 1);
    EXPECT_TRUE(owner.isEnabled());
    delete form;
}

} // namespace

namespace {

TEST(StyleBands, CheckingAndFollowingRows)
{
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    struct Case {
        std::vector<qint32> starts; // 表头, 页头, 明细 on a page of 6 rows
        bool ok;
    } cases[] = {
        {{0, 3, 4}, true}, {{0, 3, 3}, false}, {{0, 5, 2}, false}, {{0, 2, 6}, false}, {{-1, -1, -1}, false},
    };
    for (const Case& c : cases) {
        TQelReport r;
        r.NewTable(1, 6);
        auto* style = new TQELStylerList;
        r.SetStyle(style);
        style->RptHeadStart = c.starts[0];
        style->PageHeadStart = c.starts[1];
        style->RptDtStart = c.starts[2];
        style->InitBands();
        // A start row beyond the page makes no band item; check the fields too.
        const bool ok = style->CheckBands(false) && style->Bands.size() == 3;
        EXPECT_EQ(ok, c.ok) << c.starts[1] << ',' << c.starts[2];
    }
    EXPECT_TRUE(hooks.messages.empty());

    TQelReport r;
    r.NewTable(1, 6);
    auto* style = new TQELStylerList;
    r.SetStyle(style);
    style->RptHeadStart = 0;
    style->PageHeadStart = 2;
    style->RptDtStart = 4;
    style->InitBands();
    r.InsertLine(1);
    r.InsertLine(1);
    EXPECT_EQ(style->PageHeadStart, 4);
    EXPECT_EQ(style->RptDtStart, 6);
    r.DeleteLines(4, 4); // the first row of "页头" goes: the band goes
    EXPECT_EQ(style->PageHeadStart, -1);
    EXPECT_EQ(style->RptDtStart, 5);
    int first = 0, last = 0;
    ASSERT_TRUE(style->FindBand(u8("表头"), first, last));
    EXPECT_EQ(last, 4); // up to the next band present
    hooks.expect(plat::ui::Expect::notice(u8("报表样式设置错误。")));
    TQelReport empty;
    EXPECT_FALSE(empty.Style->CheckBands(true));
    EXPECT_TRUE(hooks.verify());
    plat::ui::setTestHooks(nullptr);
}

} // namespace

namespace {

// A report previewed while it is prepared: the window opens before the first
// page exists, follows the generation and frees the pages afterwards.
TEST_F(Prepare, PreviewFollowsThePreparation)
{
    TQelReport r;
    listTemplate(r);
    records(100);
    r.PreviewOptions.Modal = true;
    QStringList seen;
    int pages = 0;
    hooks.onWindow("TQelPreviewForm", [&](QDialog* d) {
        auto* form = static_cast<TQelPreviewForm*>(d);
        seen << form->PageLabel()->text().trimmed();
        QElapsedTimer t;
        t.start();
        while ((r.PreparedPages.isEmpty() || r.Generating()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        seen << form->PageLabel()->text().trimmed();
        pages = r.PreparedPages.size();
        return 0;
    });
    QelPreviewReport(r);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], u8("第0页/共0页"));
    EXPECT_GT(pages, 2);
    EXPECT_EQ(seen[1], u8("第1页/共%1页").arg(pages));
    EXPECT_TRUE(r.PreparedPages.isEmpty());
}

} // namespace
