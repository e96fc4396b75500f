// Prepared pages kept as page objects print and save like their records,
// and the frame lines of a page drawn together into a PDF file look the
// same as drawn one by one.
#include "../support/files.h"
#include "../support/fulldisk.h"
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/utf8.h"
#include "report/common/qelthreads.h"
#include "report/data/dataset.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qellayout.h"
#include "report/model/qelpdftext.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreportparser.h"
#include "report/output/qelexportxls.h"
#include "report/output/qelprintjob.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

bool popplerInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The pages of a PDF file rendered at the resolution, one PPM image each.
QList<QByteArray> rendered(const QString& pdf, int dpi = 96)
{
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), pdf, dir.filePath("p")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
    QList<QByteArray> pages;
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("p-*.ppm")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) pages << f.readAll();
    }
    return pages;
}

// The first page rendered by cairo at 288 dpi.
QImage cairoPage(const QString& pdf)
{
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftocairo"), {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"),
                                           QStringLiteral("288"), pdf, dir.filePath("c")});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
    return QImage(dir.filePath("c.png")).convertToFormat(QImage::Format_RGB32);
}

QByteArray fileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A list of 编号, 名称 and 金额 titled 商品清单 over the rows `row` makes,
// reading the two datasets given.
void buildGoodsList(TQelReport& report, rpt::QelMemDataSet& body, rpt::QelMemDataSet& header, int rows,
                    const std::function<QList<rpt::Variant>(int)>& row)
{
    body.addField(u8("编号"), QString(), rpt::QelFieldKind::Text);
    body.addField(u8("名称"), QString(), rpt::QelFieldKind::Text);
    body.addField(u8("金额"), QString(), rpt::QelFieldKind::Number);
    for (int i = 0; i < rows; ++i)
        body.append(row(i));
    header.append();
    QelListTemplate t;
    t.title = u8("商品清单");
    t.columns = QStringList{u8("编号"), u8("名称"), u8("金额")};
    t.rightAligned = {false, false, true};
    QelBuildListTemplate(report, t);
    report.DataList().AddDataSet(body.name(), &body);
    report.DataList().AddDataSet(header.name(), &header);
}

class KeptPages : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        budget = QelPageStore::objectBudget();
    }
    void TearDown() override
    {
        QelPageStore::setObjectBudget(budget);
        QelPageStore::setPackedBudget(-1);
        PrintFixture::TearDown();
    }
    qint64 budget = 0;
};

// Where the pages past the budget are packed: held in memory, or in the
// store's page file.
enum class Packed { Held, InFile };

class PackedPages : public KeptPages, public ::testing::WithParamInterface<Packed> {
protected:
    void SetUp() override
    {
        KeptPages::SetUp();
        QelPageStore::setPackedBudget(GetParam() == Packed::Held ? qint64(1) << 40 : 0);
    }
};

INSTANTIATE_TEST_SUITE_P(Kept, PackedPages, ::testing::Values(Packed::Held, Packed::InFile),
                         [](const ::testing::TestParamInfo<Packed>& p) {
                             return std::string(p.param == Packed::Held ? "Held" : "InFile");
                         });

// A two-pass list over 130 rows ("第n页/共m页"): its records, its printed
// pages and its spreadsheet export are the same whether the pages were kept
// as page objects or packed, and printing leaves a kept page's record as it
// was.
TEST_F(KeptPages, PrintAndSaveLikeTheirRecords)
{
    if (!popplerInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    TQelReport report;
    buildGoodsList(report, body, header, 130, [](int i) {
        return QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i)), rpt::Variant(u8("商品%1").arg(i)),
                                   rpt::Variant(i * 1.25)};
    });
    ASSERT_TRUE(report.TwoPass);

    QTemporaryDir dir;
    int changes = 0;
    auto print = [&](const QString& name, QList<QByteArray>& records, int& kept) {
        report.Prepare();
        records.clear();
        kept = 0;
        changes = 0;
        for (int i = 0; i < report.PreparedPages.size(); ++i) {
            records << report.PreparedPages.at(i);
            kept += report.PreparedPages.object(i) ? 1 : 0;
            changes += report.PreparedPages.isChange(i) ? 1 : 0;
        }
        TQELExportXls xls(&report);
        xls.OpenWhenDone = false;
        xls.Run(dir.filePath(name + QStringLiteral(".xls")));
        QPrinter printer(QPrinter::HighResolution);
        TQelPrinterTarget target(printer);
        target.PdfFileName = dir.filePath(name);
        TQelStorePageList list(report.PreparedPages);
        TQelPrinting printing(report, list, target);
        EXPECT_TRUE(printing.PrintPages(0, report.PreparedPages.size() - 1, 1));
        for (int i = 0; i < report.PreparedPages.size(); ++i)
            EXPECT_EQ(report.PreparedPages.at(i), records.value(i)) << name.toStdString() << " page " << i;
        return dir.filePath(name);
    };
    QList<QByteArray> asObjects, asRecords;
    int keptObjects = 0, keptRecords = 0;
    const QString objectsPdf = print(QStringLiteral("objects.pdf"), asObjects, keptObjects);
    QelPageStore::setObjectBudget(0);
    const QString recordsPdf = print(QStringLiteral("records.pdf"), asRecords, keptRecords);
    EXPECT_FALSE(report.PreparedPages.packedFile().isEmpty());
    // Packed pages held in memory, not in the page file.
    QelPageStore::setPackedBudget(qint64(1) << 40);
    QList<QByteArray> asHeld;
    int keptHeld = 0;
    const QString heldPdf = print(QStringLiteral("held.pdf"), asHeld, keptHeld);
    EXPECT_TRUE(report.PreparedPages.packedFile().isEmpty());
    EXPECT_EQ(asHeld, asRecords);
    EXPECT_EQ(fileBytes(heldPdf + QStringLiteral(".xls")), fileBytes(recordsPdf + QStringLiteral(".xls")));
    EXPECT_EQ(pdfText(heldPdf), pdfText(recordsPdf));

    ASSERT_GE(asObjects.size(), 3);
    EXPECT_EQ(keptObjects, asObjects.size());
    EXPECT_EQ(keptRecords, 0);
    // Past the first page every page but the last keeps only what changed.
    EXPECT_EQ(changes, asRecords.size() - 2);
    EXPECT_EQ(asObjects, asRecords);
    const QByteArray xls = fileBytes(objectsPdf + QStringLiteral(".xls"));
    EXPECT_GT(xls.size(), 4096);
    EXPECT_EQ(xls, fileBytes(recordsPdf + QStringLiteral(".xls")));
    const QString text = pdfText(objectsPdf);
    EXPECT_TRUE(text.contains(u8("第1页/共%1页").arg(asObjects.size()))) << text.toStdString();
    EXPECT_EQ(text, pdfText(recordsPdf));
    const QList<QByteArray> a = rendered(objectsPdf), b = rendered(recordsPdf);
    ASSERT_EQ(a.size(), asObjects.size());
    EXPECT_TRUE(a == b);
}

// Pages past the budget, kept as their changes to an earlier page of the
// same grid: texts that repeat or change, a cell filled, merged or holding
// two lines now and then, data that reads like a formula, an empty page
// and a page of another grid. Each reads back as the page it was, whole,
// through a page object or one reader in any order, and a page replaced
// from a page object reads back as that page.
TEST_P(PackedPages, PagesPastTheBudgetReadBackAsTheyWere)
{
    QelPageStore::setObjectBudget(0);
    const auto makePage = [](int k) {
        auto page = std::make_unique<TQelReport>();
        buildGrid(*page, k == 7 ? 5 : 4, 3, 100);
        for (int r = 0; r < int(page->Rows.size()); ++r)
            for (int c = 0; c < 3; ++c) {
                TQelReportCell* cell = page->Rows[r]->Cells[c];
                cell->SetText(k == 9 ? QString()
                              : (k + r * c) % 3 == 0 ? u8("同")
                                                     : u8("%1𪚥%2%3").arg(k).arg(r).arg(c));
            }
        if (k % 4 == 1) page->Rows[1]->Cells[1]->SetFillColor(0x0000FF);
        if (k % 5 == 2) page->Rows[0]->Cells[0]->AddMergedCell(page->Rows[0]->Cells[1]);
        if (k % 3 == 0) page->Rows[2]->Cells[2]->SetText(QStringLiteral("x\r\ny"));
        if (k == 4) {
            TQelReportCell* data = page->Rows[3]->Cells[0];
            data->Memo = {QStringLiteral("=SUM(a)")};
            data->ValueText = data->DataMemo = data->Memo.front();
        }
        return page;
    };
    QelPageStore store;
    QList<QByteArray> records;
    for (int k = 0; k < 14; ++k) {
        std::unique_ptr<TQelReport> page = makePage(k);
        records << QelPageRecord(*page);
        store.append(std::move(page));
    }
    int changes = 0;
    for (int i = 0; i < store.size(); ++i) {
        EXPECT_FALSE(store.object(i));
        changes += store.isChange(i) ? 1 : 0;
        EXPECT_EQ(store.at(i), records[i]) << "page " << i;
        TQelReport loaded;
        ASSERT_TRUE(store.load(i, loaded));
        EXPECT_EQ(QelPageRecord(loaded), records[i]) << "page " << i;
    }
    EXPECT_GE(changes, 9);
    EXPECT_EQ(store.packedFile().isEmpty(), GetParam() == Packed::Held);
    const QList<QList<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
        {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5},
    };
    for (const QList<int>& order : orders) {
        QelPageReader reader(store);
        for (int i : order)
            EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
    }

    // A second pass writes a page number into every page.
    for (int i = 0; i < store.size(); ++i) {
        TQelReport page;
        ASSERT_TRUE(store.load(i, page));
        page.Rows[3]->Cells[2]->SetText(u8("第%1页/共%2页").arg(i + 1).arg(store.size()));
        records[i] = QelPageRecord(page);
        store.replace(i, page);
    }
    {
        QelPageReader reader(store);
        for (int i = 0; i < store.size(); ++i) {
            EXPECT_EQ(store.at(i), records[i]) << "page " << i;
            EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
        }
    }

    // Again through one reader whose page is changed and written back: a
    // page number, now and then a colour (a cell's whole record) or every
    // cell (the page whole).
    {
        QelPageReader reader(store);
        for (int i = 0; i < store.size(); ++i) {
            TQelReport* page = reader.page(i);
            page->Rows[3]->Cells[2]->SetText(u8("第%1页").arg(i + 1));
            if (i % 4 == 2) page->Rows[0]->Cells[2]->SetFillColor(0x00FF00);
            if (i == 5)
                for (TQelReportLine* row : page->Rows)
                    for (TQelReportCell* cell : row->Cells)
                        cell->SetText(u8("满𪚥%1").arg(cell->CellLeft));
            records[i] = QelPageRecord(*page);
            store.replace(i, reader);
        }
    }
    QelPageReader reader(store);
    for (int i = 0; i < store.size(); ++i) {
        EXPECT_EQ(store.at(i), records[i]) << "page " << i;
        EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
    }
}

// A second pass over pages past the budget, each packed again on a thread
// while the next is changed: every page reads back changed, and a change
// that fails on a page leaves the pages before it changed and the rest as
// they were.
TEST_P(PackedPages, PagesChangedInTurnKeepWhatChanged)
{
    QelPageStore::setObjectBudget(0);
    QelPageStore store;
    QList<QByteArray> records;
    for (int k = 0; k < 24; ++k) {
        auto page = std::make_unique<TQelReport>();
        buildGrid(*page, 5, 3, 100);
        for (TQelReportLine* row : page->Rows)
            for (TQelReportCell* cell : row->Cells)
                cell->SetText(u8("%1𪚥%2").arg(k).arg(cell->CellLeft));
        if (k == 6) page->Rows[2]->Cells[1]->SetFillColor(0x0000FF);
        records << QelPageRecord(*page);
        store.append(std::move(page));
    }
    const auto numbered = [&](int failAt) {
        return [&, failAt](int i, TQelReport& page) {
            if (i == failAt) {
                page.Rows[4]->Cells[2]->SetText(u8("坏"));
                throw EQelError(u8("第%1页出错").arg(i + 1));
            }
            page.Rows[4]->Cells[2]->SetText(u8("第%1页/共%2页").arg(i + 1).arg(store.size()));
            if (i % 5 == 3) page.Rows[0]->Cells[0]->SetFillColor(0x00FF00);
            if (i == 9)
                for (TQelReportLine* row : page.Rows)
                    for (TQelReportCell* cell : row->Cells)
                        cell->SetFillColor(0xFF0000);
            records[i] = QelPageRecord(page);
        };
    };
    EXPECT_THROW(store.update(numbered(15), psPreparing), EQelError);
    {
        QelPageReader reader(store);
        for (int i = 0; i < store.size(); ++i) {
            EXPECT_EQ(store.at(i), records[i]) << "page " << i;
            EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
        }
    }
    store.update(numbered(-1), psPreparing);
    QelPageReader reader(store);
    for (int i = 0; i < store.size(); ++i) {
        EXPECT_EQ(store.at(i), records[i]) << "page " << i;
        EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
    }
}

// Pages past the budget, packed as they are appended: a page read as soon
// as it is appended (a preview), pages moved to another store, and a store
// freed with packed pages.
TEST_P(PackedPages, PagesBeingPackedReadAsAppended)
{
    QelPageStore::setObjectBudget(0);
    const auto makePage = [](int k) {
        auto page = std::make_unique<TQelReport>();
        buildGrid(*page, 4 + k % 3, 3, 100);
        for (TQelReportLine* row : page->Rows)
            for (TQelReportCell* cell : row->Cells)
                cell->SetText(u8("%1𪚥%2").arg(k).arg(cell->CellLeft));
        return page;
    };
    QelPageStore store, other;
    QList<QByteArray> records, seen;
    store.onAppend = [&] { seen << store.at(store.size() - 1); };
    for (int k = 0; k < 30; ++k) {
        std::unique_ptr<TQelReport> page = makePage(k);
        records << QelPageRecord(*page);
        store.append(std::move(page));
    }
    EXPECT_EQ(seen, records);
    for (int k = 30; k < 60; ++k) {
        std::unique_ptr<TQelReport> page = makePage(k);
        records << QelPageRecord(*page);
        other.append(std::move(page));
    }
    store.takeAll(other);
    EXPECT_EQ(other.size(), 0);
    ASSERT_EQ(store.size(), 60);
    QelPageReader reader(store);
    for (int i = 0; i < store.size(); ++i) {
        EXPECT_EQ(store.at(i), records[i]) << "page " << i;
        EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
    }
    {
        QelPageStore left;
        for (int k = 0; k < 10; ++k)
            left.append(makePage(k));
    }
}

// Pages past the budget whose pattern pages are removed or replaced while
// their changes stay, then pages of other grids appended: after every step
// each page reads back as it was written, through at(), load() and a
// reader.
TEST_P(PackedPages, ChangesOutliveTheirPatternPage)
{
    QelPageStore::setObjectBudget(0);
    // Pages of grid g (3 + g rows) whose cells all differ from page to page
    // but one, so that a page of a grid seen before is its changes.
    const auto makePage = [](int g, int k) {
        auto page = std::make_unique<TQelReport>();
        buildGrid(*page, 3 + g, 3, 100);
        page->Rows[1]->Cells[1]->SetText(u8("页%1𪚥%2").arg(g).arg(k));
        return page;
    };
    QelPageStore store;
    QList<QByteArray> records;
    auto append = [&](int g, int k) {
        std::unique_ptr<TQelReport> page = makePage(g, k);
        records << QelPageRecord(*page);
        store.append(std::move(page));
    };
    auto checkAll = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(store.size(), records.size());
        QelPageReader reader(store);
        for (int i = 0; i < store.size(); ++i) {
            EXPECT_EQ(store.at(i), records[i]) << "page " << i;
            TQelReport loaded;
            ASSERT_TRUE(store.load(i, loaded)) << "page " << i;
            EXPECT_EQ(QelPageRecord(loaded), records[i]) << "page " << i;
            EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
        }
    };

    // Grid 0: its pattern page and one change; the pattern page removed,
    // then a page of grid 1 makes a new pattern.
    append(0, 0);
    append(0, 1);
    ASSERT_FALSE(store.isChange(0));
    ASSERT_TRUE(store.isChange(1));
    store.removeAt(0);
    records.removeAt(0);
    append(1, 0);
    checkAll("pattern page removed");

    // Grid 1's pattern page replaced from a record, one change following it.
    append(1, 1);
    ASSERT_TRUE(store.isChange(2));
    const QByteArray other = QelPageRecord(*makePage(3, 9));
    store.replace(1, other);
    records[1] = other;
    append(2, 0);
    checkAll("pattern page replaced from a record");

    // Grid 2's pattern page replaced from a page object of another grid.
    append(2, 1);
    ASSERT_TRUE(store.isChange(4));
    std::unique_ptr<TQelReport> replacement = makePage(4, 9);
    records[3] = QelPageRecord(*replacement);
    store.replace(3, *replacement);
    append(0, 2);
    append(0, 3);
    checkAll("pattern page replaced from a page object");

    // Every pattern page gone; the changes left, and more of every grid.
    for (int i = store.size() - 1; i >= 0; --i)
        if (!store.isChange(i)) {
            store.removeAt(i);
            records.removeAt(i);
        }
    ASSERT_FALSE(records.isEmpty());
    for (int g : {1, 2, 0, 5, 1})
        append(g, 7);
    checkAll("every pattern page removed");
}

// Pages past the budget whose grids take turns, as a group's bands move
// down the pages: a page of a grid met lately is kept as its changes, and
// grids past those kept make patterns again. Every page reads back as it
// was written, through at(), load() and readers in both orders.
TEST_P(PackedPages, GridsTakingTurnsAreKeptAsChanges)
{
    QelPageStore::setObjectBudget(0);
    QelPageStore store;
    QList<QByteArray> records;
    const auto append = [&](int g, int k) {
        auto page = std::make_unique<TQelReport>();
        buildGrid(*page, 3 + g % 5, 2 + g / 5, 100);
        page->Rows[1]->Cells[1]->SetText(u8("页%1𪚥%2").arg(g).arg(k));
        records << QelPageRecord(*page);
        store.append(std::move(page));
    };
    for (int k = 0; k < 4; ++k)
        for (int g = 0; g < 3; ++g)
            append(g, k);
    for (int i = 0; i < store.size(); ++i)
        EXPECT_EQ(store.isChange(i), i >= 3) << "page " << i;
    // Twenty grids in turn, more than are kept.
    for (int k = 0; k < 2; ++k)
        for (int g = 0; g < 20; ++g)
            append(g, k);
    ASSERT_EQ(store.size(), records.size());
    for (int i = 0; i < store.size(); ++i) {
        EXPECT_EQ(store.at(i), records[i]) << "page " << i;
        TQelReport loaded;
        ASSERT_TRUE(store.load(i, loaded)) << "page " << i;
        EXPECT_EQ(QelPageRecord(loaded), records[i]) << "page " << i;
    }
    for (const bool forward : {true, false}) {
        QelPageReader reader(store);
        for (int n = 0; n < store.size(); ++n) {
            const int i = forward ? n : store.size() - 1 - n;
            EXPECT_EQ(QelPageRecord(*reader.page(i)), records[i]) << "page " << i;
        }
    }
}

// A two-pass list of 700 goods of a user's size, the pages past the budgets
// packed: 30-character names, 𪚥 in every seventh, 12-digit amounts.
void buildUserList(TQelReport& report, rpt::QelMemDataSet& body, rpt::QelMemDataSet& header)
{
    buildGoodsList(report, body, header, 700, [](int i) {
        QString name = u8("商品名称%1").arg(i, 4, 10, QLatin1Char('0'));
        if (i % 7 == 3) name += u8("𪚥");
        return QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0'))),
                                   rpt::Variant(name.leftJustified(30, u8("货").at(0))),
                                   rpt::Variant(123456789.01 + i)};
    });
}

// Packed pages past their budget go to a file of the page folder that only
// the user may read, the pages held in memory staying within the budget; a
// page packed again goes in its old place there, and clearing the pages
// removes the file.
TEST_F(KeptPages, PackedPagesPastTheirBudgetGoToAPrivateFile)
{
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    TQelReport report;
    buildUserList(report, body, header);
    QelPageStore::setObjectBudget(0);
    QelPageStore::setPackedBudget(16 * 1024);
    const qint64 heldBefore = QelPageStore::packedBytes();
    report.Prepare();
    QelPageStore& pages = report.PreparedPages;
    ASSERT_GE(pages.size(), 12);
    EXPECT_GT(QelPageStore::packedBytes(), heldBefore);
    EXPECT_LE(QelPageStore::packedBytes() - heldBefore, 16 * 1024);
    const QString file = pages.packedFile();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(QelPageFolder()).absoluteFilePath());
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    QList<QByteArray> records;
    for (int i = 0; i < pages.size(); ++i)
        records << pages.at(i);
    // The same pages packed again, twice: the second time each goes in
    // its place and the file does not grow.
    pages.update([](int, TQelReport&) {}, psPreparing);
    const qint64 size = QFileInfo(file).size();
    pages.update([](int, TQelReport&) {}, psPreparing);
    EXPECT_EQ(QFileInfo(file).size(), size);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(pages.at(i), records[i]) << "page " << i;
    // One byte changed anywhere: every page reads as written or is refused,
    // naming the file and the page; never another page without an error.
    QFile packed(file);
    ASSERT_TRUE(packed.open(QIODevice::ReadWrite));
    const QByteArray bytes = packed.readAll();
    int refused = 0;
    for (qint64 at = 0; at < bytes.size(); at += std::max<qint64>(1, bytes.size() / 40)) {
        QByteArray changed = bytes;
        changed[at] = char(changed[at] ^ 0x01);
        packed.seek(0);
        packed.write(changed);
        packed.flush();
        for (int i = 0; i < pages.size(); ++i) {
            try {
                EXPECT_EQ(pages.at(i), records[i]) << "page " << i << " byte " << at;
            } catch (const EQelError& e) {
                ++refused;
                EXPECT_TRUE(e.message().contains(QFileInfo(file).fileName()) &&
                            e.message().contains(u8("第%1页").arg(i + 1)))
                    << e.message().toStdString();
            }
        }
    }
    EXPECT_GT(refused, 0);
    packed.seek(0);
    packed.write(bytes);
    packed.close();
    // A page file cut short is refused by name, never read as a page.
    ASSERT_TRUE(QFile::resize(file, 0));
    QString said;
    for (int i = 0; i < pages.size() && said.isEmpty(); ++i) {
        try {
            pages.at(i);
        } catch (const EQelError& e) {
            said = e.message();
        }
    }
    EXPECT_TRUE(said.contains(u8("无法读取报表页面文件")) && said.contains(QFileInfo(file).fileName()))
        << said.toStdString();
    report.ClearPreparedPages();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(QelPageStore::packedBytes(), heldBefore);
}

// A page file that cannot be written (here the process's file-size limit)
// stops the preparing with a message naming the file and the cause, and
// leaves no page file behind.
TEST_F(KeptPages, APageFileThatCannotBeWrittenStopsThePreparing)
{
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    TQelReport report;
    buildUserList(report, body, header);
    QelPageStore::setObjectBudget(0);
    QString said;
    {
        FileSizeLimit limit(2048);
        try {
            report.Prepare();
        } catch (const EQelError& e) {
            said = e.message();
        }
    }
    for (const plat::ui::Message& m : hooks.messages)
        said += m.text;
    EXPECT_TRUE(said.contains(u8("报表页面写不进临时文件"))) << said.toStdString();
    EXPECT_TRUE(said.contains(u8("文件太大"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("qelpacked-"))) << said.toStdString();
    report.ClearPreparedPages();
    EXPECT_TRUE(QDir(QelPageFolder()).entryList({QStringLiteral("qelpacked-*")}, QDir::Files).isEmpty());
}

// Paints the page into a PDF file: through QelPaintPage, or each cell's
// frame and content one by one.
QString paintPdf(TQelReport& page, const QString& file, bool batched)
{
    QPdfWriter writer(file);
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    QPainter p(&writer);
    QelSetCanvasScale(p, page.PageWidth, page.PageHeight, writer.width(), writer.height());
    QelPrintMode = true;
    if (batched) {
        QelPaintPage(page, p);
    } else {
        for (TQelReportLine* row : std::as_const(page.Rows))
            for (TQelReportCell* cell : std::as_const(row->Cells)) {
                DrawCellFrame(*cell, p, true);
                cell->Paint(p);
            }
    }
    p.end();
    QelPrintMode = false;
    return file;
}

// Borders of several colours, widths and styles, a filled cell drawn over
// its neighbour's border, coloured text and diagonals: the same pixels
// drawn together as one by one, in a smaller file.
TEST_F(KeptPages, FrameLinesDrawnTogetherLookTheSame)
{
    if (!popplerInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    TQelReport page;
    buildGrid(page, 8, 5, 90);
    TQelCellBorder red;
    red.Color = 0x0000FF;
    TQelCellBorder none;
    none.Style = lsNone;
    TQelCellBorder dashed;
    dashed.Style = lsDash;
    TQelCellBorder wide;
    wide.Width = 3;
    TQelCellBorder twice;
    twice.Style = lsDouble;
    auto cell = [&page](int r, int c) { return page.Rows[r]->Cells[c]; };
    // Filled over the line on its left, which is not its own.
    cell(1, 2)->Borders[sdLeft] = none;
    cell(1, 2)->SetFillColor(0xC0FFFF);
    cell(2, 0)->SetTextColor(0x0000FF);
    cell(2, 3)->SetBorder(sdTop, red);
    cell(2, 3)->SetBorder(sdBottom, red);
    cell(3, 1)->SetBorder(sdBottom, dashed);
    cell(3, 2)->SetBorder(sdLeft, wide);
    cell(4, 4)->SetBorder(sdTop, twice);
    cell(5, 0)->Diagonal.Lines = 0x101;
    cell(6, 2)->SetBorder(sdLeft, none);
    cell(6, 2)->SetBorder(sdTop, none);
    cell(7, 3)->SetText(u8("汉字很长的一段文字会换到下一行去"));
    cell(7, 3)->HAlign = 2;
    for (TQelReportLine* row : std::as_const(page.Rows))
        for (TQelReportCell* c : std::as_const(row->Cells)) {
            c->SetAsText(c->GetText());
            c->CalcTextRect();
        }

    QTemporaryDir dir;
    const QString together = paintPdf(page, dir.filePath(QStringLiteral("together.pdf")), true);
    const QString oneByOne = paintPdf(page, dir.filePath(QStringLiteral("one.pdf")), false);
    // Poppler fits thin rectangles to whole pixels: the same pixels.
    const QList<QByteArray> a = rendered(together), b = rendered(oneByOne);
    ASSERT_EQ(a.size(), 1);
    EXPECT_TRUE(a == b);
    // Cairo does not, and shows a line half under a fill at three device
    // pixels a page pixel; its edges may differ a little by rounding.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftocairo")).isEmpty()) {
        const QImage x = cairoPage(together), y = cairoPage(oneByOne);
        ASSERT_FALSE(x.isNull());
        ASSERT_EQ(x.size(), y.size());
        int far = 0;
        for (int j = 0; j < x.height(); ++j)
            for (int i = 0; i < x.width(); ++i) {
                const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
                if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))}) > 96)
                    ++far;
            }
        EXPECT_EQ(far, 0);
    }
    EXPECT_LT(QFile(together).size(), QFile(oneByOne).size());
    EXPECT_TRUE(pdfText(together).contains(u8("2,0")));
}

} // namespace

// A long list printed to a PDF file with its runs of pages drawn apart, on
// threads of their own, and joined: the same pages as drawn in one job,
// word for word at the same places and pixel for pixel, pages kept as
// objects and packed alike; a character beyond the basic plane drawn by a
// part reads back; no part file is left in the page folder.
TEST_F(KeptPages, PagesDrawnApartJoinAsDrawnInOneJob)
{
    if (!popplerInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    // With 𪚥 the fonts' maps are completed as the parts are joined; without,
    // the parts are joined an object at a time.
    for (const bool rare : {true, false}) {
        SCOPED_TRACE(rare ? "with 𪚥" : "without 𪚥");
        rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
        rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
        const int rows = 700;
        TQelReport report;
        buildGoodsList(report, body, header, rows, [rare](int i) {
            // Names of 30 characters, 𪚥 in every seventh when rare; amounts of 12 digits.
            QString name = u8("商品名称%1").arg(i, 4, 10, QLatin1Char('0'));
            if (rare && i % 7 == 3) name += u8("𪚥");
            name = name.leftJustified(30, u8("货").at(0));
            return QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0'))),
                                       rpt::Variant(name), rpt::Variant(123456789.01 + i)};
        });
        // The first pages kept as objects, the rest packed.
        QelPageStore::setObjectBudget(200 * 1024);
        report.Prepare();
        const int pages = report.PreparedPages.size();
        ASSERT_GE(pages, 12);
        ASSERT_TRUE(report.PreparedPages.object(0));
        ASSERT_FALSE(report.PreparedPages.object(pages / 2));

        QTemporaryDir dir;
        const int apartPages = TQelPrinting::ApartPages();
        auto print = [&](const QString& name, int apart) {
            TQelPrinting::SetApartPages(apart);
            QPrinter printer(QPrinter::HighResolution);
            TQelPrinterTarget target(printer);
            target.PdfFileName = dir.filePath(name);
            TQelStorePageList list(report.PreparedPages);
            TQelPrinting printing(report, list, target);
            EXPECT_TRUE(printing.PrintPages(0, pages - 1, 1)) << name.toStdString();
            EXPECT_FALSE(target.Failed);
            TQelPrinting::SetApartPages(apartPages);
            return dir.filePath(name);
        };
        const QString whole = print(QStringLiteral("whole.pdf"), 1000000);
        const QString apart = print(QStringLiteral("apart.pdf"), 3);

        // Each part brings its own fonts.
        const auto fonts = pdfFontCount;
        if (std::thread::hardware_concurrency() >= 2) {
            EXPECT_GT(fonts(apart), fonts(whole));
        }
        const QList<PdfWord> a = pdfWords(whole), b = pdfWords(apart);
        ASSERT_FALSE(a.isEmpty());
        ASSERT_EQ(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].page, b[i].page) << i;
            ASSERT_EQ(a[i].text, b[i].text) << i;
            ASSERT_EQ(a[i].box, b[i].box) << a[i].text.toStdString();
        }
        EXPECT_EQ(a.back().page, pages - 1);
        // Every record once, in order; 𪚥 read back on the last pages too.
        const QString text = pdfText(apart);
        qsizetype at = 0;
        for (int i = 0; i < rows; ++i) {
            const qsizetype next = text.indexOf(QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0')), at);
            ASSERT_GT(next, at - 1) << i;
            at = next + 1;
        }
        const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(sheets.size(), pages);
        if (rare) {
            EXPECT_TRUE(sheets.back().contains(u8("𪚥")) || sheets.at(pages - 2).contains(u8("𪚥")));
        }
        EXPECT_TRUE(rendered(whole, 48) == rendered(apart, 48));
        EXPECT_TRUE(QDir(QelPageFolder()).entryList({QStringLiteral("qelpart-*")}, QDir::Files).isEmpty());
    }
}

// A job drawn in runs, cancelled after its first page: the job is aborted,
// its threads stop, no PDF file is written and no part file is left.
TEST_F(KeptPages, CancellingAJobDrawnApartStopsItsParts)
{
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    TQelReport report;
    buildGoodsList(report, body, header, 700, [](int i) {
        return QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i)), rpt::Variant(u8("商品%1").arg(i)),
                                   rpt::Variant(i * 1.25)};
    });
    report.Prepare();
    const int pages = report.PreparedPages.size();
    ASSERT_GE(pages, 12);

    struct Cancelling : TQelPrinterTarget {
        using TQelPrinterTarget::TQelPrinterTarget;
        TQelReport* report = nullptr;
        int drawn = 0;
        void PageDone(int index) override
        {
            TQelPrinterTarget::PageDone(index);
            ++drawn;
            report->CancelFlag = 1;
        }
    };
    QTemporaryDir dir;
    const int apartPages = TQelPrinting::ApartPages();
    const auto restore = qScopeGuard([apartPages] { TQelPrinting::SetApartPages(apartPages); });
    TQelPrinting::SetApartPages(3);
    QPrinter printer(QPrinter::HighResolution);
    Cancelling target(printer);
    target.report = &report;
    target.PdfFileName = dir.filePath(QStringLiteral("cancelled.pdf"));
    TQelStorePageList list(report.PreparedPages);
    TQelPrinting printing(report, list, target);
    EXPECT_FALSE(printing.PrintPages(0, pages - 1, 1));
    EXPECT_EQ(target.drawn, 1);
    EXPECT_EQ(report.CancelFlag, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QDir(QelPageFolder()).entryList({QStringLiteral("qelpart-*")}, QDir::Files).isEmpty());
}

// The page folder moved aside and another folder put in its place while a
// job draws its parts: the parts go on in the folder held, nothing goes
// into the one put in its place, and the job is refused naming the page
// folder; the older PDF file stays as it was, and the folder moved aside
// goes with its parts.
TEST_F(KeptPages, APageFolderSwappedWhileAJobDrawsRefusesTheJob)
{
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    TQelReport report;
    buildGoodsList(report, body, header, 300, [](int i) {
        return QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i)), rpt::Variant(u8("商品%1").arg(i)),
                                   rpt::Variant(i * 1.25)};
    });
    report.Prepare();
    const int pages = report.PreparedPages.size();
    ASSERT_GE(pages, 6);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("older.pdf"));
    const QByteArray older = "%PDF-1.4 an older file\n";
    ASSERT_TRUE(writeBytesTo(file, older));
    const int apartPages = TQelPrinting::ApartPages();
    const QString folder = QelPageFolder();
    const QString aside = folder + QStringLiteral("-aside");
    const auto restore = qScopeGuard([apartPages] {
        TQelPrinting::SetApartPages(apartPages);
        QelRemovePageFolder();
    });
    TQelPrinting::SetApartPages(2);
    // Once the job has drawn its first page, its parts under way.
    bool swapped = false;
    QTimer::singleShot(0, [&] { swapped = QDir().rename(folder, aside) && QDir().mkdir(folder); });
    QPrinter printer(QPrinter::HighResolution);
    TQelPrinterTarget target(printer);
    target.PdfFileName = file;
    TQelStorePageList list(report.PreparedPages);
    TQelPrinting printing(report, list, target);
    QString said;
    try {
        printing.PrintPages(0, pages - 1, 1);
    } catch (const EQelError& e) {
        said = e.message();
    }
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(said.contains(folder) && said.contains(u8("原来的文件没有改动"))) << said.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_EQ(fileBytes(file), older);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("older.pdf")});
    QelRemovePageFolder();
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_TRUE(QDir().rmdir(folder));
}

// A joined file spoiled on its way refuses the job with the file writer's
// message naming the cause: one that does not read back (each page's
// content cut off on the way to the disk), and one whose drawn parts are
// cut short once it is being written (their streams are read from them
// then), naming the part. The older PDF file stays byte for byte and no
// part file is left. Without a fault the same job replaces it: its own
// part file, read first, gave way to the one written before the join
// wrote a byte.
TEST_F(KeptPages, AJoinedFileSpoiledOnItsWayIsRefused)
{
    rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
    rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
    TQelReport report;
    buildGoodsList(report, body, header, 300, [](int i) {
        return QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i)), rpt::Variant(u8("商品𪚥%1").arg(i)),
                                   rpt::Variant(i * 1.25)};
    });
    report.Prepare();
    const int pages = report.PreparedPages.size();
    ASSERT_GE(pages, 6);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("older.pdf"));
    const QByteArray older = "%PDF-1.4 an older file\n";
    ASSERT_TRUE(writeBytesTo(file, older));
    const int apartPages = TQelPrinting::ApartPages();
    const auto restore = qScopeGuard([apartPages] {
        TQelPrinting::SetApartPages(apartPages);
        qelpdf::testing::SetWriteFault(nullptr);
    });
    TQelPrinting::SetApartPages(2);
    auto print = [&] {
        QPrinter printer(QPrinter::HighResolution);
        TQelPrinterTarget target(printer);
        target.PdfFileName = file;
        TQelStorePageList list(report.PreparedPages);
        TQelPrinting printing(report, list, target);
        return printing.PrintPages(0, pages - 1, 1);
    };
    const auto cutParts = [](QByteArray&) {
        for (const QFileInfo& part : QDir(QelPageFolder()).entryInfoList({QStringLiteral("qelpart-*")}, QDir::Files))
            QFile::resize(part.filePath(), 0);
    };
    struct Fault {
        const char* what;
        std::function<void(QByteArray&)> fault;
        QStringList said;
    };
    const QList<Fault> faults = {
        {"each page's content cut off", [](QByteArray& piece) { piece.replace("/Contents", "/Contentz"); },
         {u8("第1页没有内容")}},
        {"the parts cut short before their pages are written", cutParts,
         {u8("不能读取PDF文件"), QelPageFolder() + QStringLiteral("/qelpart-")}},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        qelpdf::testing::SetWriteFault(f.fault);
        QString said;
        try {
            print();
        } catch (const EQelError& e) {
            said = e.message();
        }
        EXPECT_TRUE(said.contains(u8("没有保存")) && said.contains(u8("原来的文件没有改动"))) << said.toStdString();
        for (const QString& cause : f.said)
            EXPECT_TRUE(said.contains(cause)) << said.toStdString();
        // Files are named as the user knows them, never by a handle's name.
        EXPECT_FALSE(said.contains(QStringLiteral("/proc/"))) << said.toStdString();
        EXPECT_EQ(fileBytes(file), older);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("older.pdf")});
        EXPECT_TRUE(QDir(QelPageFolder()).entryList({QStringLiteral("qelpart-*")}, QDir::Files).isEmpty());
    }

    qelpdf::testing::SetWriteFault(nullptr);
    EXPECT_TRUE(print());
    EXPECT_EQ(pdfText(file).count(u8("𪚥")), 300);
}

// Threads the system will not start (a process limit) leave their work to
// the thread that asked: a long two-pass list packed, printed in runs and
// read back with every start refused, or every second one, prints what it
// prints with every thread started; a refused measuring thread measures the
// same widths, and a refused reading thread sizes the same columns.
TEST_F(KeptPages, RefusedThreadStartsLeaveTheWorkToTheCaller)
{
    if (!popplerInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    const auto restore = qScopeGuard([apart = TQelPrinting::ApartPages()] {
        qelthreads::testing::SetStartFault(nullptr);
        TQelPrinting::SetApartPages(apart);
    });
    int refused = 0;
    const auto refuse = [&refused](int every) {
        qelthreads::testing::SetStartFault([&refused, every, n = 0]() mutable {
            const bool no = every > 0 && ++n % every == 0;
            refused += no ? 1 : 0;
            return no;
        });
    };
    QTemporaryDir dir;
    const int rows = 3000;
    auto print = [&](const QString& name) {
        rpt::QelMemDataSet body(QString::fromUtf8(QelBodyDataSet));
        rpt::QelMemDataSet header(QString::fromUtf8(QelHeaderDataSet));
        TQelReport report;
        buildGoodsList(report, body, header, rows, [](int i) {
            QString name = u8("商品名称%1").arg(i, 4, 10, QLatin1Char('0'));
            if (i % 7 == 3) name += u8("𪚥");
            return QList<rpt::Variant>{rpt::Variant(QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0'))),
                                       rpt::Variant(name.leftJustified(30, u8("货").at(0))),
                                       rpt::Variant(123456789.01 + i)};
        });
        EXPECT_TRUE(report.TwoPass);
        // Pages past the first few packed.
        QelPageStore::setObjectBudget(200 * 1024);
        report.Prepare();
        const int pages = report.PreparedPages.size();
        EXPECT_GE(pages, 50);
        TQelPrinting::SetApartPages(3);
        QPrinter printer(QPrinter::HighResolution);
        TQelPrinterTarget target(printer);
        target.PdfFileName = dir.filePath(name);
        TQelStorePageList list(report.PreparedPages);
        TQelPrinting printing(report, list, target);
        EXPECT_TRUE(printing.PrintPages(0, pages - 1, 1)) << name.toStdString();
        EXPECT_FALSE(target.Failed);
        QString error;
        EXPECT_TRUE(QelCheckPdfFile(target.PdfFileName, pages, &error)) << error.toStdString();
        return pdfText(target.PdfFileName);
    };
    const QString all = print(QStringLiteral("all.pdf"));
    const QStringList sheets = all.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(sheets.size(), 50);
    qsizetype at = 0;
    for (int i = 0; i < rows; ++i) {
        const qsizetype next = all.indexOf(QStringLiteral("DL-S%1").arg(i, 5, 10, QLatin1Char('0')), at);
        ASSERT_GT(next, at - 1) << i;
        at = next + 1;
    }
    for (const int every : {1, 2}) {
        SCOPED_TRACE(every == 1 ? "every start refused" : "every second start refused");
        refused = 0;
        refuse(every);
        EXPECT_EQ(print(QStringLiteral("refused%1.pdf").arg(every)), all);
        EXPECT_GT(refused, 0);
        qelthreads::testing::SetStartFault(nullptr);
    }
    EXPECT_TRUE(QDir(QelPageFolder()).entryList({QStringLiteral("qelpart-*")}, QDir::Files).isEmpty());

    // Measuring many texts, and reading a list's values while they are.
    QList<QString> texts;
    rpt::QelMemDataSet body(QStringLiteral("body"));
    body.addField(QStringLiteral("name"), QString(), rpt::QelFieldKind::Text);
    body.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
    for (int i = 0; i < 20000; ++i) {
        texts << u8("商品名称%1").arg(i % 6000);
        body.append({rpt::Variant(texts.back()), rpt::Variant::writtenNumber(QStringLiteral("%1.25").arg(i))});
    }
    const QFont font(QStringLiteral("WenQuanYi Micro Hei"), 9);
    QelForgetTextWidths();
    const QList<int> widths = TQelFontMetricsMeasurer().TextWidths(font, texts);
    const QelColumnNeeds needs = QelMeasureColumns(body, {QStringLiteral("name"), QStringLiteral("amount")});
    for (const int every : {1, 2}) {
        refused = 0;
        refuse(every);
        QelForgetTextWidths();
        EXPECT_EQ(TQelFontMetricsMeasurer().TextWidths(font, texts), widths) << every;
        const QelColumnNeeds again = QelMeasureColumns(body, {QStringLiteral("name"), QStringLiteral("amount")});
        EXPECT_EQ(again.widths, needs.widths) << every;
        EXPECT_EQ(again.numeric, needs.numeric) << every;
        EXPECT_EQ(again.formats, needs.formats) << every;
        EXPECT_GT(refused, 0) << every;
        qelthreads::testing::SetStartFault(nullptr);
    }
}
