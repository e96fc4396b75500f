// A group-style list whose record is two rows (code, name and amount; the
// note below), names and notes wrapping over one to four lines, prepared
// and printed to PDF through the engine with the real text measurer, and
// read back with pdftotext.
#include "fixtures.h"
#include "pdfwords.h"
#include "platform/ui.h"
#include "platform/utf8.h"
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"
#include "report/output/qelreportengine.h"
#include "report/styles/qelstyles.h"
#include "../support/exactsum.h"
#include "../support/python.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace groupprint {

struct Record {
    QString grp, code, name, amount, note;
};

QList<Record> parse(const QString& csv)
{
    QList<Record> out;
    const QStringList lines = csv.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(u',');
        out.append({f.value(0), f.value(1), f.value(2), f.value(3), f.value(4)});
    }
    return out;
}

// `count` records in groups of 1 to 40 (sorted by group, the last record a
// group of its own), names of 2 to 30 and notes of 0 to 60 characters (some
// outside the basic plane) wrapping to 1 to 4 lines, amounts of 11 and 12
// digits.
QList<Record> generate(int count, quint32 seed)
{
    QRandomGenerator rnd(seed);
    const QString chars = QString::fromUtf8("甲乙丙丁戊己庚辛壬癸东南西北红绿蓝白黑紫青货客户区号品华发第中");
    const QString rare = QString::fromUtf8("𪚥");
    const auto text = [&](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += rnd.bounded(12) == 0 ? rare : QString(chars.at(rnd.bounded(int(chars.size()))));
        return t;
    };
    QList<Record> out;
    int group = 0, left = 0;
    QString grp;
    for (int i = 0; i < count; ++i) {
        if (left == 0 || i == count - 1) {
            grp = QStringLiteral("G%1组").arg(++group, 4, 10, QLatin1Char('0')) + text(1 + int(rnd.bounded(12)));
            left = 1 + int(rnd.bounded(40));
        }
        --left;
        const qint64 cents = 10000000000LL + qint64(rnd.bounded(490000000000.0));
        out.append({grp, QStringLiteral("D%1").arg(i, 6, 10, QLatin1Char('0')), text(2 + int(rnd.bounded(29))),
                    QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')),
                    text(int(rnd.bounded(61)))});
    }
    return out;
}

enum class Kind { Group, List, MasterDetail };

// The template: report head, page head, the group head (or master band),
// the record's two rows, the group's (or master's) total, an empty page
// foot and the report total; columns 90, 200, 170, 150 and 40 pixels wide.
// With `rowHeight` every row is that high, the page head `pageHead` high.
QByteArray wrappedTemplate(Kind kind, int rowHeight = 0, int pageHead = 0)
{
    std::vector<std::array<const char*, 3>> rows = {
        {"分组明细表", "", ""},
        {"编码", "名称", "金额"},
        {kind == Kind::MasterDetail ? "'m.grp" : "'d.grp", "", ""},
        {"'d.code", "'d.name", "'d.amount"},
        {"", "'d.note", ""},
        {"组计", "", "=sum(d, d.amount)"},
        {"", "", ""},
        {"合计", "", "=sum(d, d.amount)"},
    };
    if (kind == Kind::List) {
        rows.erase(rows.begin() + 5);
        rows.erase(rows.begin() + 2);
    }
    const int widths[5] = {90, 200, 170, 150, 40};
    TQelReport r;
    r.NewTable(5, int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        r.Rows.at(row)->FixedHeight = row == 1 && pageHead > 0 ? pageHead : rowHeight;
        for (int c = 0; c < 5; ++c) {
            TQelReportCell* cell = r.CellAt(row, c);
            cell->Memo = QelTextLines(QString::fromUtf8(c < 3 ? rows[size_t(row)][size_t(c)] : ""));
            cell->CellWidth = widths[c];
            if (c == 2) cell->HAlign = 2;
        }
    }
    r.RecalcLines();
    if (kind == Kind::Group) {
        auto* style = new TQELStyleGroup;
        style->RptHeadStart = 0;
        style->PageHeadStart = 1;
        style->GroupHeadStart = 2;
        style->RptDtStart = 3;
        style->GroupFootStart = 5;
        style->PageFootStart = 6;
        style->RptFootStart = 7;
        style->DetailDataSet = QStringLiteral("d");
        style->GroupField = QStringLiteral("grp");
        r.SetStyle(style);
    } else if (kind == Kind::List) {
        auto* style = new TQELStylerList;
        style->RptHeadStart = 0;
        style->PageHeadStart = 1;
        style->RptDtStart = 2;
        style->PageFootStart = 4;
        style->RptFootStart = 5;
        style->DetailDataSet = QStringLiteral("d");
        r.SetStyle(style);
    } else {
        auto* style = new TQELStylerMD;
        style->RptHeadStart = 0;
        style->PageHeadStart = 1;
        style->RptMasterStart = 2;
        style->RptDetailStart = 3;
        style->DetailFootStart = 5;
        style->PageFootStart = 6;
        style->RptFootStart = 7;
        style->MasterDataSet = QStringLiteral("m");
        style->DetailDataSet = QStringLiteral("d");
        style->MasterKeyField = QStringLiteral("grp");
        style->DetailKeyField = QStringLiteral("grp");
        r.SetStyle(style);
    }
    r.Style->InitBands();
    return r.SaveToBlob();
}

// The figures right of the label on its line, left to right.
QStringList figuresBeside(const QList<PdfWord>& words, const PdfWord& label)
{
    QList<PdfWord> line;
    for (const PdfWord& w : words)
        if (w.page == label.page && w.box.left() > label.box.right() && w.box.center().y() > label.box.top() &&
            w.box.center().y() < label.box.bottom())
            line << w;
    std::sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    QStringList out;
    for (const PdfWord& w : std::as_const(line))
        out << QString(w.text).remove(u',');
    return out;
}

// Whether a printed total is the exact sum, digit for digit, with the
// decimals its values have ("12.50", "12.00").
bool isExactTotal(const QString& printed, const QString& exact)
{
    return printed == exact;
}

class WrappedRecordsPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::ui::setTestHooks(&hooks);
        TQelReportEngine::Initialize();
    }
    void TearDown() override
    {
        plat::ui::setTestHooks(nullptr);
        QelPrinter() = TQELPrinter();
        QelPrinter().Attach(nullptr);
    }
    // The records as the detail dataset "d", their groups as the master
    // dataset "m"; kept while the engine reads them.
    struct Sets {
        rpt::QelMemDataSet detail{QStringLiteral("d")}, master{QStringLiteral("m")};
        QStringList groups;
    };
    // Prepares the records with the template; the page count, 0 with the
    // message said when refused.
    int prepare(TQelReportEngine& e, Sets& sets, const QList<Record>& records, const QByteArray& tpl)
    {
        rpt::QelMemDataSet& detail = sets.detail;
        rpt::QelMemDataSet& master = sets.master;
        QStringList& groups = sets.groups;
        for (const char* f : {"grp", "code", "name", "amount", "note"})
            detail.addField(QString::fromLatin1(f), QString(),
                            QByteArray(f) == "amount" ? rpt::QelFieldKind::Number : rpt::QelFieldKind::Text);
        master.addField(QStringLiteral("grp"));
        for (const Record& r : records) {
            detail.append(QList<rpt::Variant>{rpt::Variant(r.grp), rpt::Variant(r.code), rpt::Variant(r.name),
                                              rpt::Variant(r.amount), rpt::Variant(r.note)});
            if (groups.isEmpty() || groups.last() != r.grp) groups << r.grp;
        }
        for (const QString& g : std::as_const(groups))
            master.append(QList<rpt::Variant>{rpt::Variant(g)});
        EXPECT_TRUE(e.Load(tpl));
        e.SetShowProgress(false);
        e.AddDataSet(QStringLiteral("d"), &detail);
        e.AddDataSet(QStringLiteral("m"), &master);
        return e.Prepare();
    }
    QString said() const { return hooks.messages.empty() ? QString() : hooks.messages.front().text; }

    // Prints the records to PDF and reads them back: every record's code
    // and amount once; each group's total (in group order) and the report
    // total the exact sums of their amounts; the page head on every page,
    // the report head once, nothing below the printable bottom.
    void expectPrintedWhole(Kind kind, const QList<Record>& records, const std::string& what)
    {
        Sets sets;
        TQelReportEngine e;
        const int pages = prepare(e, sets, records, wrappedTemplate(kind));
        const QStringList& groups = sets.groups;
        ASSERT_TRUE(hooks.messages.empty()) << what << ": " << said().toStdString();
        ASSERT_GT(pages, 0) << what;
        if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("group.pdf"));
        ASSERT_TRUE(e.PrintPreparedToPdf(pdf)) << what;
        const QList<PdfWord> words = pdfWords(pdf);
        ASSERT_FALSE(words.isEmpty()) << what;

        // A4 is 842 points high; the bottom margin of the default page.
        TQelReport blank;
        ASSERT_TRUE(blank.LoadFromBlob(wrappedTemplate(kind)));
        const double bottom = (blank.PageHeight - blank.MarginPixels[3]) * 0.75 + 1;
        QHash<QString, int> count;
        QList<int> pageHeads(pages, 0);
        QStringList reportTotal;
        QList<std::pair<std::pair<int, double>, QString>> placedTotals; // in reading order once sorted
        int lastPage = -1;
        for (const PdfWord& w : words) {
            ++count[w.text];
            lastPage = std::max(lastPage, w.page);
            EXPECT_LE(w.box.bottom(), bottom) << what << ": " << w.text.toStdString() << " on page " << w.page + 1;
            if (w.text == QString::fromUtf8("编码") && w.page < pages) ++pageHeads[w.page];
            if (w.text == QString::fromUtf8("组计"))
                placedTotals.append({{w.page, w.box.top()}, figuresBeside(words, w).join(u' ')});
            if (w.text == QString::fromUtf8("合计")) reportTotal << figuresBeside(words, w).join(u' ');
        }
        EXPECT_EQ(lastPage + 1, pages) << what;
        std::sort(placedTotals.begin(), placedTotals.end());
        // Pages whose last record ends its group.
        QHash<int, double> lastCode;
        for (const PdfWord& w : words)
            if (w.text.startsWith(u'D') && w.text.size() == 7) lastCode[w.page] = std::max(lastCode[w.page], w.box.top());
        groupEndsPage = 0;
        for (qsizetype i = 0; i < placedTotals.size(); ++i) {
            const auto& [at, text] = placedTotals.at(i);
            if ((i + 1 == placedTotals.size() || placedTotals.at(i + 1).first.first != at.first) &&
                at.second > lastCode.value(at.first) && at.first + 1 < pages)
                ++groupEndsPage;
        }
        QStringList groupTotals;
        for (const auto& t : std::as_const(placedTotals))
            // A master going on over another page leaves its total empty there.
            if (kind != Kind::MasterDetail || !t.second.isEmpty()) groupTotals << t.second;
        EXPECT_EQ(pageHeads, QList<int>(pages, 1)) << what;
        EXPECT_EQ(count.value(QString::fromUtf8("分组明细表")), 1) << what;

        QHash<QString, QStringList> byGroup;
        QStringList all;
        for (const Record& r : records) {
            byGroup[r.grp] << r.amount;
            all << r.amount;
        }
        QStringList sums;
        for (const QString& g : std::as_const(groups))
            sums << exactDecimalSum(byGroup.value(g));
        // Every figure printed: the amounts, the group totals (a group of
        // one record totals its amount) and the report total.
        QHash<QString, int> figures;
        for (const QString& f : std::as_const(all))
            ++figures[f];
        for (const QString& f : kind == Kind::List ? QStringList() : sums)
            ++figures[f];
        // Every style's report total covers every record.
        ++figures[exactDecimalSum(all)];
        int codes = 0;
        for (const Record& r : records) {
            EXPECT_EQ(count.value(r.code), 1) << what << ": " << r.code.toStdString();
            EXPECT_EQ(count.value(r.amount), figures.value(r.amount)) << what << ": " << r.amount.toStdString();
        }
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.key().startsWith(u'D') && it.key().size() == 7) codes += it.value();
        EXPECT_EQ(codes, records.size()) << what;
        if (kind == Kind::List) {
            EXPECT_TRUE(groupTotals.isEmpty()) << what;
        } else {
            ASSERT_EQ(groupTotals.size(), sums.size()) << what;
            for (qsizetype i = 0; i < sums.size(); ++i)
                EXPECT_TRUE(isExactTotal(groupTotals.at(i), sums.at(i)))
                    << what << ": " << groups.at(i).toStdString() << " totals " << groupTotals.at(i).toStdString()
                    << ", not " << sums.at(i).toStdString();
        }
        ASSERT_EQ(reportTotal.size(), 1) << what;
        EXPECT_TRUE(isExactTotal(reportTotal.first(), exactDecimalSum(all)))
            << what << ": " << reportTotal.first().toStdString() << ", not " << exactDecimalSum(all).toStdString();
    }

    int groupEndsPage = 0; // pages before the last whose last record ends its group
    plat::ui::TestHooks hooks;
};

TEST_F(WrappedRecordsPrint, TheGroupStylePrintsRecordsThatEndWithANewGroup)
{
    const QList<Record> fixture = parse(fixtureText("group-wrapped-last-record-new-group.csv"));
    ASSERT_EQ(fixture.size(), 30);
    expectPrintedWhole(Kind::Group, fixture, "fixture");
}

// The fixture's report total has 16 significant digits: exported to .xls it
// reads back with xlrd as the exact sum, and so in the HTML.
TEST_F(WrappedRecordsPrint, ALargeTotalExportsExactly)
{
    const QList<Record> records = parse(fixtureText("group-wrapped-last-record-new-group.csv"));
    QStringList amounts;
    for (const Record& r : records)
        amounts << r.amount;
    const QString total = exactDecimalSum(amounts);
    ASSERT_EQ(total, QStringLiteral("15699012504759.39"));
    Sets sets;
    TQelReportEngine e;
    ASSERT_GT(prepare(e, sets, records, wrappedTemplate(Kind::Group)), 0) << said().toStdString();
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("group.html"));
    ASSERT_TRUE(e.ExportPrepared(html).saved);
    // The sheet pages beside the frame page.
    QString pages;
    for (QDirIterator it(dir.path(), {QStringLiteral("*.htm*")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        pages += QString::fromUtf8(f.readAll());
    }
    EXPECT_EQ(pages.count(QStringLiteral(">") + total + QStringLiteral("<")), 1);
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) != 0)
        GTEST_SKIP() << "python3-xlrd is not installed";
    const QString xls = dir.filePath(QStringLiteral("group.xls"));
    ASSERT_TRUE(e.ExportPrepared(xls).saved);
    const PythonRun run = runPython(QStringLiteral(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(s.nrows):
    row = [s.cell(r, c) for c in range(s.ncols)]
    if any(c.value == '\u5408\u8ba1' for c in row):
        print('|'.join('%d:%s' % (c.ctype, c.value) for c in row if c.ctype in (1, 2) and str(c.value).strip() not in ('', '\u5408\u8ba1')))
)"),
                                    {xls});
    ASSERT_TRUE(run.ok) << run.err.toStdString();
    // A text cell: a number cell would hold the double, 15699012504759.39 rounded.
    EXPECT_EQ(QString::fromUtf8(run.out).trimmed(), QStringLiteral("1:") + total);
}

// A few thousand records in groups of 1 to 40, so that groups change at a
// page's end, and the last record a group of its own.
TEST_F(WrappedRecordsPrint, ThousandsOfGroupedRecordsPrint)
{
    // This set was refused at page 8 when a record was measured two pixels short.
    expectPrintedWhole(Kind::Group, generate(3000, 23), "3000 records");
    EXPECT_GT(groupEndsPage, 3);
}

// Rows 40 pixels high and a page head of the height that leaves a page
// exactly room for a group of one record (its head, two rows and foot)
// and the page foot: that prints; a pixel more and the page's fixed bands
// leave no room for the record, which is refused.
TEST_F(WrappedRecordsPrint, FixedBandsWithoutRoomForARecordAreRefused)
{
    TQelReport blank;
    ASSERT_TRUE(blank.LoadFromBlob(wrappedTemplate(Kind::Group, 40, 100)));
    const int room = blank.PageHeight - blank.MarginPixels[3] - blank.MarginPixels[1] - 5 * 40;
    const struct {
        int pageHead;
        bool prints;
    } cases[] = {{room, true}, {room + 1, false}};
    for (const auto& c : cases) {
        Sets sets;
        TQelReportEngine e;
        hooks.messages.clear();
        const int pages = prepare(e, sets, {{QStringLiteral("G1"), QStringLiteral("D000001"), QString::fromUtf8("甲乙"),
                                       QStringLiteral("100.00"), QString()}},
                                  wrappedTemplate(Kind::Group, 40, c.pageHead));
        if (c.prints) {
            EXPECT_TRUE(hooks.messages.empty()) << c.pageHead << ": " << said().toStdString();
            EXPECT_EQ(pages, 3) << c.pageHead; // report head; the group; the report foot
        } else {
            EXPECT_TRUE(said().contains(QString::fromUtf8("报表第2页的表头、页头和页尾超出纸张高度，无法打印!")))
                << c.pageHead << ": " << said().toStdString();
        }
    }
}

// The list and master-detail styles place such records whole too.
TEST_F(WrappedRecordsPrint, TheListStylePrintsThem)
{
    expectPrintedWhole(Kind::List, generate(600, 3), "list");
}

TEST_F(WrappedRecordsPrint, TheMasterDetailStylePrintsThem)
{
    expectPrintedWhole(Kind::MasterDetail, generate(600, 5), "master-detail");
}

} // namespace groupprint
