// The print front end: the template store, the three datasets, export and
// printing a bill with its delivered template.

#include "../support/fixture.h"
#include "../support/files.h"
#include "../support/fulldisk.h"
#include "../support/ordinaryuser.h"
#include "../support/pageoptions.h"
#include "../support/scopedui.h"
#include "../report/pdfwords.h"
#include "printwindows.h"
#include "common/printrequest.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelprinter.h"
#include "report/output/qelpgopt.h"
#include "report/output/qelpreview.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelprogress.h"
#include "report/output/qelui.h"
#include "report/output/qelreportctrl.h"
#include "report/styles/qelstyles.h"
#include "shell/printfrm.h"
#include "platform/utf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// A null dataset gives an empty list, because ds is tested in the loop's condition; a test
// comparing names then fails with a readable difference instead of crashing.
QStringList fieldNames(const rpt::QelDataSet* ds)
{
    QStringList names;
    for (int i = 0; ds && i < ds->fieldCount(); ++i)
        names << ds->field(i).name;
    return names;
}

// Shared ground of the print tests. The base set-up runs first, then the report parser, the styles
// and the widgets' user interface are put in place before a template is loaded. The user name set
// last is the one expected later as the value of the header field "操作员".
class PrintFrm : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        InstallReportParser();
        QelRegisterStyles();
        ui.emplace();
        state->CurrentUserName = u8("张会计");
    }

    // A purchase bill's grid: the number column, code, name, a hidden id,
    // quantity, price, amount; two lines and empty rows after them.
    void fillBillGrid(plat::StringGrid& g)
    {
        const char* titles[] = {"序号", "商品编号", "商品名称", "ptypeid", "数量", "单价", "金额"};
        g.setColCount(7);
        g.setRowCount(6);
        for (int c = 0; c < 7; ++c) {
            g.setCell(c, 0, u8(titles[c]));
            g.setColWidth(c, 80);
        }
        // Width 0 is what makes a column hidden: LoadBodyFromGrid gives no field for "ptypeid",
        // and the PDF tests check that its ids are not printed.
        g.setColWidth(3, 0);
        const char* rows[][7] = {{"1", "0001", "红富士苹果", "0000100001", "10", "3.5", "35"},
                                 {"2", "0002", "雪花梨", "0000100002", "4", "2.25", "9"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 7; ++c)
                g.setCell(c, r + 1, u8(rows[r][c]));
        // Rows 3 to 5 carry just their number, as the empty lines of a bill window do. Columns 1
        // and 2 stay empty there, so these rows are no records: of five rows below the titles, two
        // count.
        for (int r = 3; r <= 5; ++r)
            g.setCell(0, r, QString::number(r));
    }

    // A supplier with a payable of 30 and a receivable of 100.
    QString addPartner()
    {
        // The two balances are netted on the partner card: 100 - 30 gives 70 as a receivable, 30 -
        // 100 gives -70 as a payable.
        db().exec(
            QStringLiteral("insert into b_btype(typeid, parid, usercode, fullname, address, person, tel1, "
                           "artotal, aptotal) values('0000100001', '00000', 'S01', ?, ?, ?, '0571-8888', 100, 30)"),
            {u8("华联超市"), u8("解放路1号"), u8("李经理")});
        return QStringLiteral("0000100001");
    }

    int rowsOfKey(const QString& key)
    {
        // A connection of its own to the template store, so the count shows what has been written
        // to the file and not what a form still holds in memory.
        plat::Database rpt;
        EXPECT_TRUE(rpt.open(path(QStringLiteral("data/rpt.mdb"))));
        return rpt.scalar(QStringLiteral("select count(*) from printdbf where FormClass = ?"), {key}).toInt();
    }
    // Optional, so that it is made in SetUp after the base fixture is ready and not together with
    // the fixture object.
    std::optional<ScopedUiOf<TQelWidgetsUi>> ui;
};

TEST_F(PrintFrm, BodyFieldsFromTheGrid)
{
    struct Case {
        const char* what;
        int fixedRows;
        QStringList fields;
        int records;
        bool linesEmpty;
    } cases[] = {
        {"hidden column left out, empty rows skipped",
         1,
         {u8("序号"), u8("商品编号"), u8("商品名称"), u8("数量"), u8("单价"), u8("金额")},
         2,
         false},
        {"columns 1 and 2 empty: no records, every field",
         1,
         {u8("序号"), u8("商品编号"), u8("商品名称"), u8("数量"), u8("单价"), u8("金额")},
         0,
         true},
        {"two fixed rows joined, upper first",
         2,
         {u8("序号上"), u8("商品编号上"), u8("商品名称上"), u8("数量上"), u8("单价上"), u8("金额上")},
         1,
         false},
    };
    for (const Case& c : cases) {
        plat::StringGrid g;
        fillBillGrid(g);
        // Number, quantity, price and amount stay filled in these rows, and still no record is
        // expected: columns 1 and 2 alone decide whether a row counts. The fields come from the
        // titles and so remain complete without any record.
        if (c.linesEmpty)
            for (int r = 1; r < g.rowCount(); ++r) {
                g.setCell(1, r, QString());
                g.setCell(2, r, QString());
            }
        // The first bill line becomes the second title row here. With its texts emptied, the
        // joined names are the upper ones, such as "序号上" + "" = "序号上", and just the line "0002" is
        // left, hence one record.
        if (c.fixedRows == 2) {
            g.setFixedRows(2);
            for (int col = 0; col < 7; ++col) {
                g.setCell(col, 1, g.cell(col, 0));
                g.setCell(col, 0, g.cell(col, 0) + u8("上"));
            }
            for (int col = 0; col < 7; ++col) // the joined name is upper + lower
                g.setCell(col, 1, QString());
        }
        TPrintFrm f;
        f.LoadBodyFromGrid(&g);
        EXPECT_EQ(fieldNames(f.BodyData()), c.fields) << c.what;
        EXPECT_EQ(f.BodyData()->recordCount(), c.records) << c.what;
        // The form keeps the address of the grid it was given, which the export works on later, so
        // the grid has to outlive the form's use of it.
        EXPECT_EQ(f.ExportGrid, &g);
    }
    // Joined texts of both rows.
    plat::StringGrid g;
    // Column 0 has no title in either row and gives no field. The one data row fills column 1 and
    // leaves column 2 empty, and it still counts as a record: one of the two columns is enough.
    g.setColCount(3);
    g.setFixedRows(2);
    g.setRowCount(3);
    g.setCell(1, 0, u8("期初"));
    g.setCell(1, 1, u8("数量"));
    g.setCell(2, 0, u8("期末"));
    g.setCell(2, 1, u8("金额"));
    g.setCell(1, 2, QStringLiteral("5"));
    TPrintFrm f;
    f.LoadBodyFromGrid(&g);
    EXPECT_EQ(fieldNames(f.BodyData()), (QStringList{u8("期初数量"), u8("期末金额")}));
    EXPECT_EQ(f.BodyData()->recordCount(), 1);
    // A last row "合计" filling columns 1 and 2 is a record, unless the grid
    // has it as its total row.
    g.setRowCount(4);
    g.setCell(0, 3, u8("合计"));
    g.setCell(1, 3, QStringLiteral("5"));
    g.setCell(2, 3, QStringLiteral("7"));
    // Loading again replaces the records instead of adding to them: rows 2 and 3 give 2, not 1 +
    // 2. Once the grid is told that its last row is a total, the same load gives 1.
    f.LoadBodyFromGrid(&g);
    EXPECT_EQ(f.BodyData()->recordCount(), 2);
    g.setTotalRow(true);
    f.LoadBodyFromGrid(&g);
    EXPECT_EQ(f.BodyData()->recordCount(), 1);
}

TEST_F(PrintFrm, HeaderPairsVariablesAndPartnerCard)
{
    TPrintFrm f;
    // The slots are counted from 1 and all 30 are filled here. The blanks around each name are
    // there to be trimmed off.
    for (int i = 1; i <= 30; ++i) {
        f.HeaderNames[i] = QStringLiteral(" f%1 ").arg(i);
        f.HeaderValues[i] = QStringLiteral("v%1").arg(i);
    }
    // An emptied name drops its pair. That leaves f1 to f4 and f6 to f29, which is 28 fields, and
    // the operator in the place of the 30th pair makes 29, so its value is read at index 28.
    f.HeaderNames[5].clear();
    f.VarNames[3] = QStringLiteral("公司");
    f.VarValues[3] = QStringLiteral("x");
    f.FormShow();
    const QStringList names = fieldNames(f.HeaderData());
    ASSERT_EQ(names.size(), 29);
    EXPECT_EQ(names.first(), QStringLiteral("f1")); // trimmed
    EXPECT_FALSE(names.contains(QStringLiteral("f5")));
    EXPECT_EQ(names.last(), u8("操作员")); // the 30th pair is lost to the operator
    EXPECT_EQ(f.HeaderData()->value(28).toText(), u8("张会计"));
    EXPECT_EQ(f.PartnerData(), nullptr); // no partner card asked for
    // The variables reach the template's expressions: a title naming them,
    // prepared and exported.
    {
        TPrintFrm v;
        v.VarNames[3] = QStringLiteral("公司");
        v.VarValues[3] = QStringLiteral("x");
        plat::StringGrid g;
        fillBillGrid(g);
        v.LoadBodyFromGrid(&g);
        v.FormShow();
        QelListTemplate t;
        // The leading "=" makes the title an expression. With the variable 公司 set to "x" and the
        // operator taken from the state, it comes out as "x/张会计", the text looked for in the
        // exported pages.
        t.title = u8("=公司 + '/' + 操作员");
        t.headerFields = {QStringLiteral("*")};
        t.columns = {QStringLiteral("*")};
        // The data has to be loaded before this point: BuildList lays down the template with its
        // "*" entries, and FitList then fits these to the fields that LoadBodyFromGrid and
        // FormShow have provided. Prepare and the export work on the fitted result.
        v.QELReport1.BuildList(t);
        v.QELReport1.FitList();
        ASSERT_GT(v.QELReport1.Prepare(), 0) << (hooks.last() ? hooks.last()->text.toStdString() : std::string());
        QTemporaryDir dir;
        ASSERT_TRUE(v.QELReport1.ExportPrepared(dir.filePath(QStringLiteral("v.html"))).saved);
        QString pages;
        // The HTML export puts its sheets into a folder beside the main page, so the search goes
        // down into subfolders and joins all pages found before looking for the title.
        for (QDirIterator it(dir.path(), {QStringLiteral("*.htm*")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            pages += QString::fromUtf8(bytesOfFile(it.next()));
        EXPECT_TRUE(pages.contains(u8("x/张会计"))) << pages.left(2000).toStdString();
    }

    // The partner card: payable for any kind but "Ar"; an unknown code gives empty texts.
    const QString id = addPartner();
    struct Case {
        const char* kind;
        const char* field;
        const char* value;
    } cases[] = {{"Ar", "应收款", "70"}, {"Ap", "应付款", "-70"}, {"ar", "应付款", "-70"}};
    // The kind is compared with its case: "Ar" gives the receivable of 70, while "ar" falls to the
    // payable of -70 like "Ap". The balance is field 8 of the card's 10, and both its name and its
    // sign depend on the kind.
    for (const Case& c : cases) {
        TPrintFrm p;
        p.LoadPartnerInfo(u8(c.kind), id);
        const QStringList card = fieldNames(p.PartnerData());
        ASSERT_EQ(card.size(), 10);
        EXPECT_EQ(card.at(8), u8(c.field)) << c.kind;
        EXPECT_EQ(p.PartnerData()->value(8).toText(), u8(c.value)) << c.kind;
    }
    TPrintFrm none;
    // An id that is not in the table still gives a card of one record with empty texts, unlike a
    // form that was never asked for a card, whose PartnerData is null.
    none.LoadPartnerInfo(QStringLiteral("Ar"), QStringLiteral("nope"));
    EXPECT_EQ(none.PartnerData()->recordCount(), 1);
    EXPECT_EQ(none.PartnerData()->value(1).toText(), QString());
}

TEST_F(PrintFrm, NewKeyIsInsertedOnce)
{
    const QString key = QStringLiteral("NoSuchWindow");
    TPrintFrm first;
    // False means that the key was new, not that nothing was done: the call has added a row for
    // it. The second form finds that row, returns true and gets the same template id, and the
    // count stays at 1.
    EXPECT_FALSE(first.OpenReports(key));
    EXPECT_EQ(rowsOfKey(key), 1);
    TPrintFrm second;
    EXPECT_TRUE(second.OpenReports(key));
    EXPECT_EQ(rowsOfKey(key), 1);
    EXPECT_EQ(second.TemplateId(), first.TemplateId());

    // The opener prints nothing on a new key: the window is not shown.
    PrintRequest req;
    // This request leaves showOnNewKey at its default, so RunPrintFrm comes back without a window.
    // The second request names a key with a delivered template and is the one entry in
    // modalsShown.
    req.key = QStringLiteral("AnotherNewKey");
    RunPrintFrm(nullptr, req);
    EXPECT_TRUE(hooks.modalsShown.empty());
    req.key = QStringLiteral("BuyBill");
    RunPrintFrm(nullptr, req);
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>{QStringLiteral("TPrintFrm")});
}

TEST_F(PrintFrm, EveryKeyHasADeliveredTemplate)
{
    plat::Database rpt;
    ASSERT_TRUE(rpt.open(path(QStringLiteral("data/rpt.mdb"))));
    // A lower bound, so that further templates can be delivered without touching the test. The
    // query after it catches both a missing document and one of length 0.
    EXPECT_GT(rpt.scalar(QStringLiteral("select count(*) from printdbf")).toInt(), 90);
    EXPECT_EQ(
        rpt.scalar(QStringLiteral("select count(*) from printdbf where RptDoc is null or length(RptDoc) = 0")).toInt(),
        0);
}

TEST_F(PrintFrm, ExportWritesOneXlsAndOpensIt)
{
    plat::StringGrid g;
    fillBillGrid(g);
    setNow(QStringLiteral("2024-03-05 14:07:09"));
    struct Case {
        const char* answer;
        // The file expected on disk for the answer given, or null when no file is to be opened.
        // The suffix is settled to exactly one: "b" becomes "b.xls", and "c.xls.xls" becomes
        // "c.xls".
        const char* written;
    } cases[] = {{"", nullptr}, {"a.xls", "a.xls"}, {"b", "b.xls"}, {"c.xls.xls", "c.xls"}};
    for (const Case& c : cases) {
        TPrintFrm f;
        f.LoadBodyFromGrid(&g);
        const QString answer = c.answer[0] ? path(QString::fromUtf8(c.answer)) : QString();
        hooks.expect(plat::ui::Expect::file(u8("导出数据到EXCEL文件"), answer));
        // The hooks live through all cases, so the list of opened files is emptied to keep the
        // count of 1 below to this case.
        hooks.opened.clear();
        f.ExportClick();
        if (!c.written) {
            EXPECT_TRUE(hooks.opened.empty());
            continue;
        }
        const QString file = path(QString::fromUtf8(c.written));
        EXPECT_TRUE(QFileInfo::exists(file)) << c.written;
        ASSERT_EQ(hooks.opened.size(), 1u);
        EXPECT_EQ(hooks.opened.front(), file);
    }
    EXPECT_TRUE(hooks.verify());
}

// A request printing the grid with the purchase bill's template.
PrintRequest gridRequest(plat::StringGrid& g)
{
    // The request carries the grid's address, not its contents, so the caller's grid must stay
    // alive until RunPrintFrm has returned.
    PrintRequest req;
    req.key = QStringLiteral("BuyBill");
    req.grid = &g;
    return req;
}

// F8 on the print window, the save dialog answered as scripted before.
void pressF8(plat::ui::TestHooks& hooks, plat::StringGrid& g, const std::function<void(QDialog*)>& around = {})
{
    // The handler refers to `around` by reference, which holds because RunPrintFrm calls it before
    // this function returns. A caller who passes `around` has to press the key itself and can put
    // a limit or another user around just that moment. Rejected closes the window without a print.
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        d->show();
        if (around)
            around(d);
        else
            QTest::keyClick(d, Qt::Key_F8);
        return int(QDialog::Rejected);
    });
    RunPrintFrm(nullptr, gridRequest(g));
}

// More columns than a .xls sheet takes: .xls is refused with the advice,
// in the window's full-width punctuation, and the HTML the advice names is
// offered and written whole.
TEST_F(PrintFrm, F8WritesAGridTooWideForXlsAsHtml)
{
    plat::StringGrid g;
    g.setColCount(300);
    g.setRowCount(3);
    // Each cell names its own place, so a cell found in the output proves which column and row
    // were written.
    for (int c = 0; c < 300; ++c)
        for (int r = 0; r < 3; ++r)
            g.setCell(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
    // The expectations are queued in the order in which the program asks: first the file name,
    // then the refusal. The width is checked against the chosen file type, so the notice comes
    // after the dialog.
    hooks.expect(plat::ui::Expect::file(u8("导出数据到EXCEL文件"), path(QStringLiteral("wide.xls"))));
    hooks.expect(plat::ui::Expect::notice(u8("表格共300列，超过了.xls文件每个工作表最多256列的限制，请导出为.html文件！")));
    pressF8(hooks, g);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("wide.xls"))));
    EXPECT_TRUE(hooks.opened.empty());

    // The name is given without a suffix; the chosen filter decides the type, and the file is
    // written as "wide.html".
    hooks.expect(plat::ui::Expect::file(u8("导出数据到EXCEL文件"), path(QStringLiteral("wide")), u8("Html文件(*.html)")));
    pressF8(hooks, g);
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("wide.html"))));
    // The cells are not in the main page but in the sheet page inside the "_files" folder next to
    // it, so that is the page to read.
    QFile sheet(path(QStringLiteral("wide_files/Sheet0.htm")));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(sheet.readAll());
    // c255 is the 256th column, the last one an .xls sheet could hold, and c299 is the last of the
    // grid. Finding both shows that the HTML is not cut off at the other format's limit.
    for (const char* cell : {"c0r0", "c255r1", "c299r2"})
        EXPECT_TRUE(html.contains(QString::fromLatin1(cell))) << cell;
    // The refused export opened nothing, so this one entry belongs to the HTML export.
    ASSERT_EQ(hooks.opened.size(), 1u);
    EXPECT_EQ(hooks.opened.front(), path(QStringLiteral("wide.html")));
    EXPECT_TRUE(hooks.verify());
}

// F8 writes over an older export and the file grows past the size limit
// (64 KB here): the older file stays as it was, no part of the new one is
// left, and the message says the file is too large.
TEST_F(PrintFrm, F8OnAFullDiskKeepsTheOlderExport)
{
    const QString file = path(QStringLiteral("export.xls"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the older export");
    }
    // Listed after the older file was written and before the export, so an equal list afterwards
    // means that no part file was left behind in the folder.
    const QStringList before = QDir(dir()).entryList(QDir::Files);
    plat::StringGrid g;
    g.setColCount(3);
    // Enough to pass the limit for certain: 15000 cells of at least 11 characters are 165000
    // characters, against 65536 bytes. The texts all differ, so storing equal strings once would
    // not make the file smaller.
    g.setRowCount(5000);
    for (int r = 0; r < 5000; ++r)
        for (int c = 0; c < 3; ++c)
            g.setCell(c, r, u8("第%1行第%2列的商品名称").arg(r).arg(c));
    hooks.expect(plat::ui::Expect::file(u8("导出数据到EXCEL文件"), file));
    pressF8(hooks, g, [&](QDialog* d) {
        // The limit holds for the key press alone and ends with the lambda; the checks below and
        // the test's own output are written without it.
        FileSizeLimit limit(64 * 1024);
        QTest::keyClick(d, Qt::Key_F8);
    });
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the older export"));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), before);
    EXPECT_TRUE(hooks.opened.empty());
    // One message and no more: the failure is told once, with its cause, the note that the old
    // file is unchanged, and the path.
    ASSERT_EQ(hooks.messages.size(), 1u);
    const QString said = hooks.messages.front().text;
    EXPECT_TRUE(said.startsWith(u8("文件太大"))) << said.toStdString();
    EXPECT_TRUE(said.contains(u8("原来的文件没有改动"))) << said.toStdString();
    EXPECT_TRUE(said.contains(file)) << said.toStdString();
}

// F8's HTML export over an older one, the key pressed by an ordinary user
// (nobody when the tests run as root): a read-only page is refused with the
// cause and the older export stays; a page of mode 640 stays 640; a name of
// 250 bytes is written whole, without part files beside it.
TEST_F(PrintFrm, F8HtmlOverOlderPagesFollowsTheFileRules)
{
    plat::StringGrid g;
    fillBillGrid(g);
    QTemporaryDir out;
    const QString page = out.filePath(QStringLiteral("export.html")),
                  folder = out.filePath(QStringLiteral("export_files"));
    // Exports once to the given file and returns the last message, or an empty string when nothing
    // was said. Comparing the result with QString() therefore checks that the export went through
    // silently. Messages and opened files are cleared first, so they belong to this call.
    auto f8 = [&](const QString& file) {
        hooks.messages.clear();
        hooks.opened.clear();
        hooks.expect(plat::ui::Expect::file(u8("导出数据到EXCEL文件"), file));
        pressF8(hooks, g, [&](QDialog* d) {
            // The change of user lasts for the key press only. It matters because root may write
            // to a read-only file, so under root the refusal would never come.
            OrdinaryUser clerk;
            QTest::keyClick(d, Qt::Key_F8);
        });
        return hooks.messages.empty() ? QString() : hooks.messages.back().text;
    };
    // The temporary folder belongs to whoever runs the tests; without handing it over, the
    // ordinary user could not create the first export in it.
    giveToOrdinaryUser(out.path());
    ASSERT_EQ(f8(page), QString());

    ::chmod(QFile::encodeName(page).constData(), 0444);
    // Taken after the mode was changed, so the comparison shows what the refused export did and
    // not the test's own chmod.
    const QMap<QString, QByteArray> before = snapshot(out.path());
    const QString said = f8(page);
    EXPECT_TRUE(said.contains(u8("文件\"%1\"是只读的").arg(page))) << said.toStdString();
    EXPECT_EQ(snapshot(out.path()), before);
    EXPECT_TRUE(hooks.opened.empty());

    ::chmod(QFile::encodeName(page).constData(), 0640);
    ::chmod(QFile::encodeName(folder).constData(), 0750);
    // Both the page and its folder were given modes of their own before this call. Writing over
    // them has to keep these, even where new files take the place of the old ones.
    EXPECT_EQ(f8(page), QString());
    EXPECT_EQ(fileMode(page), 0640u);
    EXPECT_EQ(fileMode(folder), 0750u);
    EXPECT_EQ(hooks.opened, std::vector<QString>{page});

    // 250 bytes are close to the 255 that common file systems allow for a name. The folder's name,
    // 245 bytes and "_files", comes to 251 and still fits, but a part file named by adding a
    // longer ending would not.
    const QString longPage = out.filePath(nameOfBytes(250, QStringLiteral(".html")));
    EXPECT_EQ(f8(longPage), QString());
    QFile sheet(longPage.left(longPage.size() - 5) + QStringLiteral("_files/Sheet0.htm"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(sheet.readAll()).contains(u8("红富士苹果")));
    // The four are the first page and its folder, and the long-named page and its folder. Hidden
    // entries are counted too, so a part file starting with a dot would be noticed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4);
    EXPECT_TRUE(hooks.verify());
}

// A purchase bill through the print front end with its delivered template,
// into a PDF. PRINTFRM_PDF_OUT keeps the file for a look.
TEST_F(PrintFrm, PurchaseBillPrintsToPdf)
{
    plat::StringGrid g;
    fillBillGrid(g);
    const QString id = addPartner();
    PrintRequest req;
    req.key = QStringLiteral("BuyBill");
    // The figures agree with the grid: quantities 10 + 4 = 14, amounts 35 + 9 = 44, and 44 less
    // the 20 paid leaves 24. The 44 looked for in the PDF is also what the total row has to show.
    const char* pairs[][2] = {{"单据编号", "JH-2024-03-05-0001"},
                              {"单据日期", "2024-03-05"},
                              {"进货单位", "华联超市"},
                              {"收货仓库", "一号仓库"},
                              {"经手人", "王五"},
                              {"数量合计", "14"},
                              {"金额", "44"},
                              {"附加说明", ""},
                              {"摘要", "进货"},
                              {"付款账户", "现金"},
                              {"付款金额", "20"},
                              {"应付账款", "24"}};
    for (const auto& p : pairs)
        req.pairs.emplace_back(u8(p[0]), u8(p[1]));
    req.grid = &g;
    req.partnerKind = QStringLiteral("Ap");
    req.partnerId = id;
    QString pdf = qEnvironmentVariable("PRINTFRM_PDF_OUT");
    if (pdf.isEmpty()) pdf = path(QStringLiteral("bill.pdf"));
    // A file kept under PRINTFRM_PDF_OUT may be left from an earlier run; with it removed, the
    // check that the file exists speaks of this run.
    QFile::remove(pdf);
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        auto* f = static_cast<TPrintFrm*>(d);
        f->PdfFileName = pdf;
        EXPECT_EQ(f->TemplateName(), u8("进货单"));
        f->XBtnPrint->click();
        return int(QDialog::Accepted);
    });
    RunPrintFrm(nullptr, req);
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();
    // Message boxes are collected by the hooks and do not stop the program, so an error told
    // during printing would go unnoticed if it were not turned into a failure here.
    for (const auto& m : hooks.messages)
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // The text of the PDF, when the reader is installed.
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    const QString out = pdfText(pdf);
    for (const char* s : {"进货单", "单据编号", "JH-2024-03-05-0001", "进货单位", "华联超市", "操作员", "张会计",
                          "红富士苹果", "雪花梨", "合计", "44", "第1页/共1页", "应付款", "解放路1号", "李经理"})
        EXPECT_TRUE(out.contains(u8(s))) << s << "\n" << out.toStdString();
    // This text is both the id in the hidden column of the first line and the partner's id, so
    // neither of them may reach the paper.
    EXPECT_FALSE(out.contains(QStringLiteral("0000100001"))) << "hidden column printed";
}

// The preview button prepares the bill into the preview window.
TEST_F(PrintFrm, PreviewShowsThePreparedBill)
{
    plat::StringGrid g;
    fillBillGrid(g);
    PrintRequest req = buyBillRequest(g);
    QString label;
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        static_cast<TPrintFrm*>(d)->XBtnPreview->click();
        return int(QDialog::Accepted);
    });
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [&](QDialog* d) {
        auto* form = static_cast<TQelPreviewForm*>(d);
        QElapsedTimer t;
        t.start();
        // The pages arrive while events are processed, and until then the label counts 0 pages.
        // Reading it at once would give that early text, so the loop turns until the count has
        // changed.
        while (form->PageLabel()->text().contains(u8("共0页")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        label = form->PageLabel()->text().trimmed();
        return 0;
    });
    RunPrintFrm(nullptr, req);
    EXPECT_EQ(label, u8("第1页/共1页"));
}

// The landscape bill switched to portrait in the preview's page setup is
// laid out again for the narrower paper: every column prints.
TEST_F(PrintFrm, PortraitInThePreviewFitsTheBillAgainAndPrintsEveryColumn)
{
    QelSystemPrinter();
    // With a printer installed the print would go there and not ask for a file name, and the file
    // dialog answered below would never open.
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    plat::StringGrid g;
    fillBillGrid(g);
    PrintRequest req = buyBillRequest(g);
    req.partnerKind = QStringLiteral("Ap");
    req.partnerId = addPartner();
    const QString pdf = path(QStringLiteral("portrait.pdf"));
    // -1 is no possible count of columns, so the check for 0 cannot pass when the preview handler
    // was not run.
    int widthBefore = 0, widthAfter = 0, beyond = -1;
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        d->show();
        QTest::keyClick(d, Qt::Key_F6);
        return int(QDialog::Accepted);
    });
    // Registered before the preview opens, because the click on the page setup button shows that
    // dialog at once, inside the preview's handler.
    answerPortrait(hooks);
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [&](QDialog* d) {
        auto* form = static_cast<TQelPreviewForm*>(d);
        d->resize(1280, 800);
        d->show();
        waitForPreviewPages(form);
        widthBefore = form->Preview()->Control()->Page()->PageWidth;
        QTest::mouseClick(form->Button(QStringLiteral("PgSetupBtn")), Qt::LeftButton);
        // The new paper makes the bill be laid out again. The width and the columns beyond the
        // paper are read only after the pages are back, or they would still describe the landscape
        // layout.
        waitForPreviewPages(form);
        widthAfter = form->Preview()->Control()->Page()->PageWidth;
        beyond = form->Preview()->ColumnsBeyondPaper();
        hooks.expect(plat::ui::Expect::file(QString(), pdf));
        QTest::mouseClick(form->Button(QStringLiteral("PrintBtn")), Qt::LeftButton);
        QTest::mouseClick(form->Button(QStringLiteral("CloseBtn")), Qt::LeftButton);
        return d->result();
    });
    RunPrintFrm(nullptr, req);
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();
    for (const auto& m : hooks.messages)
        ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    EXPECT_GT(widthBefore, widthAfter);
    EXPECT_EQ(beyond, 0);

    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The page size stands in the PDF as plain text, width before height, so portrait means that
    // the first number is the smaller one. Latin-1 turns each byte into one character, which keeps
    // the binary parts of the file from disturbing the search.
    const QRegularExpressionMatch box = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                                            .match(QString::fromLatin1(f.readAll()));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_LT(box.captured(1).toDouble(), box.captured(2).toDouble()) << "not portrait";
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    const QString out = pdfText(pdf);
    for (const char* s : {"序号", "商品编号", "商品名称", "数量", "单价", "金额", "红富士苹果", "雪花梨", "3.5", "2.25",
                          "35", "合计", "44", "JH-2024-03-05-0001", "华联超市", "第1页/共1页"})
        EXPECT_TRUE(out.contains(u8(s))) << s << "\n" << out.toStdString();
}

} // namespace

#include "masterdata/catalogue.h"
#include "masterdata/openingfrm.h"
#include "shell/syslogfrm.h"

namespace {

// The print buttons of the lists and the log viewer reach the front end
// with their keys; the account list shows the window on a new key too.
TEST_F(PrintFrm, ListsAndLogViewerPrintThroughTheFrontEnd)
{
    std::vector<PrintRequest> seen;
    // The recorder stands in for the print front end, and no print window is shown. The requests
    // are copied, but their grid pointers belong to windows that are gone after the block, so
    // later they are compared with null and not followed.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { seen.push_back(r); });
    {
        TCatalogueListFrm goods(GoodsCatalogue());
        goods.FormShow();
        goods.findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
        TCatalogueListFrm banks(AccountCatalogue());
        banks.CurParId = QStringLiteral("0000100004");
        banks.FormShow();
        banks.findChild<QPushButton*>(QStringLiteral("btnPrint"))->click();
        TIniPtypeListFrm stock;
        stock.FormShow();
        stock.BtnPrint->click();
        TIniBtypeListFrm arap;
        arap.FormShow();
        arap.BtnPrint->click();
        TSysLogFrm log;
        log.FormShow();
        // The blanks are part of the test: the request has to carry "admin" without them.
        log.EdtUser->setText(QStringLiteral("  admin "));
        log.btnPrint->click();
    }
    // The recorder refers to the local `seen`, so it is taken out again before that goes out of
    // scope.
    SetPrintFrontEnd(nullptr);
    ASSERT_EQ(seen.size(), 5u);
    const char* keys[] = {"PtypeList", "AtypeListY", "IniPtypeList", "IniBtypeList", "SysLog"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].key, QString::fromLatin1(keys[i]));
        EXPECT_NE(seen[i].grid, nullptr) << keys[i];
        // Of the five, the account list at index 1 is the one that asks for the window on a new
        // key as well.
        EXPECT_EQ(seen[i].showOnNewKey, i == 1) << keys[i];
    }
    EXPECT_EQ(seen[0].pairs.front(), std::make_pair(u8("空"), QString()));
    EXPECT_EQ(seen[4].pairs.front(), std::make_pair(u8("操 作 员"), QStringLiteral("admin")));
}

// A catalogue printed with its delivered template: the grid's visible
// columns under the title, no "空" label.
TEST_F(PrintFrm, CatalogueTemplateFitsTheGrid)
{
    TCatalogueListFrm goods(GoodsCatalogue());
    goods.FormShow();
    const QString pdf = path(QStringLiteral("goods.pdf"));
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        auto* f = static_cast<TPrintFrm*>(d);
        f->PdfFileName = pdf;
        f->PrintClick();
        return int(QDialog::Accepted);
    });
    // The real front end is installed for this one call, so the list goes the way of its print
    // button, from PrintListGrid through RunPrintFrm to the template fitted to the grid.
    SetPrintFrontEnd(RunPrintFrm);
    PrintListGrid(&goods, QStringLiteral("PtypeList"), goods.sg);
    SetPrintFrontEnd(nullptr);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    const QString out = pdfText(pdf);
    EXPECT_TRUE(out.contains(u8("商品信息"))) << out.toStdString();
    // The title is taken from the grid itself, so the test follows the catalogue's columns and not
    // a fixed text.
    EXPECT_TRUE(out.contains(goods.sg->cell(2, 0))) << out.toStdString();
    EXPECT_TRUE(out.contains(u8("第1页/共1页"))) << out.toStdString();
    // The list hands over a pair named "空" without a value, and the template must not print it as
    // a labelled field.
    EXPECT_FALSE(out.contains(u8("空："))) << out.toStdString();
}

} // namespace

#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "designer/qelinspform.h"

namespace {

// F7 opens the designer on the key's template; a change closed with "是"
// is written into the key's row.
TEST_F(PrintFrm, F7DesignsTheTemplateAndYesSavesItIntoTheKeysRow)
{
    // Put on top of the user interface made in SetUp, and for this test alone; as a local it ends
    // before the fixture's own one does.
    ScopedUiOf<TQelDesignerUi> designerUi;
    plat::StringGrid g;
    fillBillGrid(g);
    PrintRequest req;
    req.key = QStringLiteral("BuyBill");
    req.grid = &g;
    int templateRows = 0;
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        d->show();
        QTest::keyClick(d, Qt::Key_F7);
        return int(QDialog::Accepted);
    });
    hooks.onWindow(QStringLiteral("TQelDesignForm"), [&](QDialog* d) {
        auto* form = static_cast<TQelDesignForm*>(d);
        d->show();
        // Kept for the end of the test: the template read back has to have as many rows as the
        // designer showed, so the one changed property must not cost it any content.
        templateRows = int(form->Report->Rows.size());
        // CORVANE_SHOTS=<folder> saves the window on the template.
        const QString shots = qEnvironmentVariable("CORVANE_SHOTS");
        if (!shots.isEmpty()) {
            d->setWindowState(Qt::WindowNoState);
            d->resize(1280, 800);
            QTest::qWait(50);
            d->grab().save(shots + QStringLiteral("/designer-buybill.png"));
            form->Inspector->grab().save(shots + QStringLiteral("/inspector-buybill.png"));
        }
        // Filled before its rows are searched. The row is then found by its name and not by a
        // fixed number, so a property added to the inspector does not send the value to the wrong
        // one.
        form->FillInspector();
        TQelInspForm& insp = *form->Inspector;
        for (int i = 0; i < insp.RowCount(); ++i)
            if (insp.RowName(i) == QStringLiteral("Columns")) insp.CommitRow(i, QStringLiteral("2"));
        // Closing with a change pending brings up the question whether to save. Its "Yes" is
        // queued further down, but still in time, because the handlers do not run before
        // RunPrintFrm.
        d->reject();
        return d->result();
    });
    hooks.expect(plat::ui::Expect::question(u8("退出前保存当前的报表文档吗?"), plat::ui::Yes));
    RunPrintFrm(nullptr, req);
    EXPECT_TRUE(hooks.verify());
    // The designer comes second because it is opened from within the print window, while that one
    // is still running.
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{QStringLiteral("TPrintFrm"), QStringLiteral("TQelDesignForm")}));
    EXPECT_GT(templateRows, 6);

    plat::Database rpt;
    ASSERT_TRUE(rpt.open(path(QStringLiteral("data/rpt.mdb"))));
    // A key can have several templates; the first in the order of orderid and id is read. It comes
    // over a separate connection, so the test sees what was really stored.
    const QVariant doc = rpt.scalar(QStringLiteral("select RptDoc from printdbf where FormClass = ? order by orderid, id "
                                                   "limit 1"),
                                    {QStringLiteral("BuyBill")});
    TQelReport saved;
    ASSERT_TRUE(saved.LoadFromBlob(doc.toByteArray()));
    EXPECT_EQ(saved.Columns, 2);
    EXPECT_EQ(int(saved.Rows.size()), templateRows);
}

} // namespace

#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <functional>
#include <optional>

namespace {

// The words of a PDF as pdftotext -bbox reads them, in points from the
// page's top left corner.
struct PdfWord {
    // Counted from 0 and used as the index into PdfWords::pages, while the page lines printed on
    // the paper count from 1.
    int page = 0;
    QRectF box;
    QString text;
};
struct PdfWords {
    QList<QSizeF> pages;
    QList<PdfWord> words;
    QList<PdfWord> onPage(int page) const
    {
        QList<PdfWord> out;
        for (const PdfWord& w : words)
            if (w.page == page) out << w;
        return out;
    }
    // The first page with a word of exactly this text, or -1. A text that was broken over two
    // lines is two words for pdftotext and is not found, which the tests use to tell a whole
    // figure from a parted one.
    int pageOf(const QString& text) const
    {
        for (const PdfWord& w : words)
            if (w.text == text) return w.page;
        return -1;
    }
};

bool havePdftotext()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

std::optional<PdfWords> readWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The wait has no time limit. A program that cannot be started, or one that reports an error,
    // gives no value at all, which is distinct from a PDF without words.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return std::nullopt;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    PdfWords out;
    // The output is read line by line and its order matters: a page tag opens a page, and the
    // words after it belong to that page until the next tag. The index is therefore the number of
    // pages seen so far less 1.
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        if (const auto m = page.match(line); m.hasMatch()) {
            out.pages << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        } else if (const auto w = word.match(line); w.hasMatch()) {
            const double x = w.captured(1).toDouble(), y = w.captured(2).toDouble();
            out.words << PdfWord{int(out.pages.size()) - 1,
                                 QRectF(QPointF(x, y), QPointF(w.captured(3).toDouble(), w.captured(4).toDouble())),
                                 w.captured(5)};
        }
    }
    return out;
}

const char* const kLongPartner = "华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店采购部长期合作供应商";
const char* const kLongSummary =
    "本月第三批进货，包含水果、蔬菜、干货和调味品，按合同约定价格结算，货到后七日内付款，如有质量问题在三日内退换。";

// Bills of chosen length printed straight through a TPrintFrm, without the modal window, and then
// measured word by word in the PDF.
class BillPages : public PrintFrm {
protected:
    // A purchase bill's grid of `lines` lines: code "SP-n", a hidden id,
    // quantity, price and amount from the functions, and a remark column.
    void billGrid(plat::StringGrid& g, int lines, const std::function<QString(int)>& quantity,
                  const std::function<QString(int)>& amount, const std::function<QString(int)>& remark,
                  const QList<int>& widths = {})
    {
        const char* titles[] = {"序号", "商品编号", "商品名称", "ptypeid", "数量", "单价", "金额", "备注"};
        g.setColCount(8);
        g.setRowCount(lines + 1);
        for (int c = 0; c < 8; ++c) {
            g.setCell(c, 0, u8(titles[c]));
            // A width missing from the list falls back to 80, so an empty list gives equal
            // columns. The hidden id column is set to 0 afterwards, whatever the list says for it.
            g.setColWidth(c, widths.value(c, 80));
        }
        g.setColWidth(3, 0);
        for (int r = 1; r <= lines; ++r) {
            const QString cells[] = {QString::number(r), QStringLiteral("SP-%1").arg(r, 3, 10, QLatin1Char('0')),
                                     u8("商品%1").arg(r), QStringLiteral("id%1").arg(r), quantity(r), u8("1.00"),
                                     amount(r), remark(r)};
            for (int c = 0; c < 8; ++c)
                g.setCell(c, r, cells[c]);
        }
    }

    // Prints the bill with the delivered purchase template into pdf, as
    // the bill window's print button does; the header as a clerk fills it.
    void printBill(plat::StringGrid& g, const QString& pdf, bool longHeader = false)
    {
        QFile::remove(pdf);
        TPrintFrm f;
        // The order of the calls counts: the template is opened, the pairs, the body and the
        // partner are set, FormShow builds the header data from them, and PrintClick comes last. A
        // failed ASSERT leaves this helper but not the test that called it; there, reading the
        // missing PDF fails in turn.
        ASSERT_TRUE(f.OpenReports(QStringLiteral("BuyBill")));
        const QString partner = longHeader ? u8(kLongPartner) : u8("华联超市");
        const QString pairs[][2] = {{u8("单据编号"), u8("JH-2024-03-05-0001")},
                                    {u8("单据日期"), u8("2024-03-05")},
                                    {u8("进货单位"), partner},
                                    {u8("收货仓库"), u8("一号仓库")},
                                    {u8("经手人"), u8("王五")},
                                    {u8("摘要"), longHeader ? u8(kLongSummary) : u8("进货")}};
        int slot = 1;
        for (const auto& p : pairs) {
            f.HeaderNames[slot] = p[0];
            f.HeaderValues[slot++] = p[1];
        }
        f.LoadBodyFromGrid(&g);
        if (longHeader) {
            // Insert or replace, because one test prints two bills with the long header and the
            // second would meet the partner row of the first.
            db().exec(QStringLiteral("insert or replace into b_btype(typeid, parid, usercode, fullname, address, "
                                     "person, tel1) values('0000100009', '00000', 'S09', ?, ?, ?, '0571-8888')"),
                      {partner, u8("杭州市西湖区文三路一百二十八号华联大厦十七层东侧一七零三室"), u8("李经理")});
            f.LoadPartnerInfo(QStringLiteral("Ap"), QStringLiteral("0000100009"));
        }
        f.FormShow();
        f.PdfFileName = pdf;
        f.PrintClick();
        for (const auto& m : hooks.messages)
            ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
        ASSERT_TRUE(QFileInfo::exists(pdf));
    }

    static QString plain(int) { return QStringLiteral("1"); }
    static QString none(int) { return QString(); }
};

// A bill whose first page closes among its lines lays its header on page 1
// as a short bill does: the long partner name and summary wrapped onto the
// lines they need, every header word where the short bill has it.
TEST_F(BillPages, LongBillLaysItsHeaderLikeAShortOne)
{
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext not installed";
    QList<QStringList> headers;
    int pages = 0;
    // The 10 lines give the pattern and the 70 lines the bill under test. `pages` keeps the value
    // of the last pass, so the check after the loop is about the 70 lines.
    for (int lines : {10, 70}) {
        plat::StringGrid g;
        billGrid(g, lines, plain, plain, none);
        const QString pdf = path(QStringLiteral("bill%1.pdf").arg(lines));
        printBill(g, pdf, true);
        const auto words = readWords(pdf);
        ASSERT_TRUE(words) << pdf.toStdString();
        pages = int(words->pages.size());
        // The header: every word on page 1 above the column titles.
        const QList<PdfWord> first = words->onPage(0);
        // The top of the title "序号" marks where the header ends. It stays at -1 when the title is
        // not found, and the test then stops instead of comparing empty headers.
        double titles = -1;
        for (const PdfWord& w : first)
            if (w.text == u8("序号")) titles = w.box.top();
        ASSERT_GT(titles, 0) << lines;
        // Each as "text@x,y".
        QStringList header;
        QSet<int> summaryLines;
        for (const PdfWord& w : first) {
            if (w.box.bottom() > titles) continue;
            // Positions are rounded to whole points, so that small fractions in the layout do not
            // make two equal headers differ.
            header << QStringLiteral("%1@%2,%3").arg(w.text).arg(qRound(w.box.left())).arg(qRound(w.box.top()));
            // Pieces of the summary are known by being contained in it. At least four characters
            // are asked for, because a short word could occur in it by chance. The set holds each
            // height once, so its size is the number of lines the summary takes.
            if (w.text.size() >= 4 && u8(kLongSummary).contains(w.text)) summaryLines.insert(qRound(w.box.top()));
        }
        headers << header;
        // The long summary wraps onto at least three lines of its own.
        EXPECT_GE(summaryLines.size(), 3) << lines;
    }
    EXPECT_GE(pages, 2) << "70 lines fit one page: the bill does not test the first page's break";
    EXPECT_EQ(headers.at(1).join(u' ').toStdString(), headers.at(0).join(u' ').toStdString());
}

// A line whose remark is taller than a page goes on onto the pages after
// it, split by lines: every phrase printed once, in order, none below the
// page's bottom margin, and every page with its page line.
TEST_F(BillPages, TallRemarkContinuesOnTheNextPages)
{
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext not installed";
    QStringList phrases;
    // Each phrase has its own number, so one that is lost, printed twice or out of order shows up
    // in the joined text.
    for (int i = 1; i <= 600; ++i)
        phrases << u8("第%1句备注。").arg(i);
    plat::StringGrid g;
    billGrid(g, 3, plain, plain, [&](int r) { return r == 2 ? phrases.join(QString()) : QString(); });
    const QString pdf = path(QStringLiteral("tall.pdf"));
    printBill(g, pdf);
    const auto words = readWords(pdf);
    ASSERT_TRUE(words) << pdf.toStdString();
    const int pages = int(words->pages.size());
    ASSERT_GE(pages, 3);
    // The remark column's words, page by page, read as one text.
    static const QRegularExpression phrase(u8("^[第0-9句备注。]*[句备注。][第0-9句备注。]*$"));
    QString remark;
    for (int p = 0; p < pages; ++p) {
        int pageLines = 0;
        for (const PdfWord& w : words->onPage(p)) {
            // 36 points are half an inch, the strip at the foot of the page that no word may reach
            // into.
            EXPECT_LE(w.box.bottom(), words->pages.at(p).height() - 36)
                << "page " << p + 1 << ": " << w.text.toStdString();
            if (w.text == u8("第%1页/共%2页").arg(p + 1).arg(pages)) ++pageLines;
            // The column title is made of the same characters as the phrases and repeats on the
            // pages, so it is left out. A bare number such as a quantity does not match, as the
            // pattern asks for at least one character that is no digit, and the page line fails on
            // its "页".
            if (w.text != u8("备注") && phrase.match(w.text).hasMatch()) remark += w.text;
        }
        EXPECT_EQ(pageLines, 1) << "page " << p + 1;
    }
    EXPECT_EQ(remark.toStdString(), phrases.join(QString()).toStdString());
    EXPECT_EQ(words->pageOf(QStringLiteral("SP-001")), 0);
    EXPECT_EQ(words->pageOf(QStringLiteral("SP-003")), pages - 1);
}

// Bills whose total row falls on the page after their first page's lines,
// and those around them: every page carries "第i页/共n页" once, numbered
// right, and the total row goes on with the last line.
TEST_F(BillPages, EveryPageCarriesItsPageLineOnce)
{
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext not installed";
    static const QRegularExpression pageLine(u8("^第(\\d+)页/共(\\d+)页$"));
    bool totalSpilled = false;
    // Going up one line at a time moves the total row across the end of the first page, so the
    // break is met at some count without the test knowing the height of a row. The flag
    // totalSpilled proves that it was met.
    for (int lines = 20; lines <= 32; ++lines) {
        plat::StringGrid g;
        billGrid(g, lines, plain, plain, none);
        const QString pdf = path(QStringLiteral("lines%1.pdf").arg(lines));
        printBill(g, pdf);
        const auto words = readWords(pdf);
        ASSERT_TRUE(words) << pdf.toStdString();
        const int pages = int(words->pages.size());
        for (int p = 0; p < pages; ++p) {
            QStringList found;
            for (const PdfWord& w : words->onPage(p))
                if (const auto m = pageLine.match(w.text); m.hasMatch()) {
                    found << w.text;
                    EXPECT_EQ(m.captured(1).toInt(), p + 1) << lines << " lines, page " << p + 1;
                    EXPECT_EQ(m.captured(2).toInt(), pages) << lines << " lines, page " << p + 1;
                }
            EXPECT_EQ(found.size(), 1) << lines << " lines, page " << p + 1 << ": " << found.join(u' ').toStdString();
        }
        const int total = words->pageOf(u8("合计"));
        const int last = words->pageOf(QStringLiteral("SP-%1").arg(lines, 3, 10, QLatin1Char('0')));
        // Both words have to be found first; two missing ones would both be -1 and pass the
        // comparison below as equal.
        ASSERT_GE(total, 0) << lines;
        ASSERT_GE(last, 0) << lines;
        // The total row never goes on alone: the last line goes with it.
        EXPECT_EQ(total, last) << lines;
        if (total > 0) totalSpilled = true;
    }
    EXPECT_TRUE(totalSpilled) << "no bill of 20 to 32 lines has its total row on its second page";
}

// Totals measured with the values: a quantity column of three-digit lines
// holds its five-digit total, and the amounts' total keeps their two
// decimals, each printed whole on one line.
TEST_F(BillPages, TotalsPrintWholeInTheirColumnsFormat)
{
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext not installed";
    plat::StringGrid g;
    // 20 lines of 822 and one of 2: 16442; 20 of 1300.00 and one of 92.50: 26092.50.
    billGrid(
        g, 21, [](int r) { return r <= 20 ? QStringLiteral("822") : QStringLiteral("2"); },
        [](int r) { return r <= 20 ? QStringLiteral("1300.00") : QStringLiteral("92.50"); },
        [](int) { return u8("到货后检验入库，破损另计，包装完好"); }, {30, 70, 300, 0, 30, 40, 60, 400});
    const QString pdf = path(QStringLiteral("totals.pdf"));
    printBill(g, pdf);
    const auto words = readWords(pdf);
    ASSERT_TRUE(words) << pdf.toStdString();
    const int page = words->pageOf(u8("合计"));
    ASSERT_GE(page, 0);
    QStringList totalRow;
    double y = -1;
    // The row is found by the middle of its label, and words within 3 points of that height belong
    // to it. A total wrapped onto a second line would lie outside this band or be in pieces, and
    // would not be found whole.
    for (const PdfWord& w : words->onPage(page))
        if (w.text == u8("合计")) y = w.box.center().y();
    for (const PdfWord& w : words->onPage(page))
        if (std::abs(w.box.center().y() - y) < 3) totalRow << w.text;
    EXPECT_TRUE(totalRow.contains(QStringLiteral("16442"))) << totalRow.join(u' ').toStdString();
    EXPECT_TRUE(totalRow.contains(QStringLiteral("26092.50"))) << totalRow.join(u' ').toStdString();
    // The values themselves are printed as the grid has them.
    EXPECT_NE(words->pageOf(QStringLiteral("1300.00")), -1);
}

} // namespace

namespace {

// A delivered bill template with its window's columns, printed as a reader
// sees it: 30-character names, 12-digit amounts.
struct BillColumns {
    const char* key;
    // The kind decides which text billValue puts into the column, and also what expectWhole asks
    // of it: names and units are not counted, the others are.
    std::vector<std::pair<const char*, char>> columns; // title, kind: n(umber) c(ode) t(ext) u(nit) q(uantity) m(oney)
    QStringList totals;
};

const QString kName30 = u8("华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店采购");

// The text depends on the kind and the line alone. The grid, the CSV files and the expected counts
// all take their values from here, so the three agree without being passed around.
QString billValue(char kind, int line)
{
    switch (kind) {
    case 'n': return QString::number(line);
    case 'c': return QStringLiteral("SP%1").arg(line, 10, 10, QLatin1Char('0'));
    case 'u': return u8("箱");
    case 'q': return QStringLiteral("3");
    case 'm': return QStringLiteral("3333333333.33");
    default: return kName30;
    }
}

// A CSV field, quoted.
QString csvField(const QString& s)
{
    // Works on a copy, because replace changes the string in place. Quotes inside are doubled: a"b
    // becomes "a""b".
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

class BillPrints : public BillPages {
protected:
    // The bill's grid of `lines` lines, a hidden id column after the first two.
    void grid(plat::StringGrid& g, const BillColumns& b, int lines)
    {
        const int n = int(b.columns.size());
        g.setColCount(n + 1);
        g.setRowCount(lines + 1);
        for (int c = 0, gc = 0; c < n; ++c, ++gc) {
            // From here on the grid's column runs one ahead of the bill's: columns 0 and 1 keep
            // their places, the hidden id takes 2, and the bill's column 2 goes to 3. A bill needs
            // at least three columns for the hidden one to be put in.
            if (gc == 2) {
                g.setCell(gc, 0, QStringLiteral("ptypeid"));
                g.setColWidth(gc++, 0);
            }
            g.setCell(gc, 0, u8(b.columns[c].first));
            g.setColWidth(gc, 80);
            for (int r = 1; r <= lines; ++r)
                g.setCell(gc, r, billValue(b.columns[c].second, r));
        }
    }

    // The header pairs as the bill's print button hands them over.
    static std::vector<std::pair<QString, QString>> pairs()
    {
        return {{u8("单据编号"), u8("JH-2024-03-05-0001")}, {u8("单据日期"), u8("2024-03-05")},
                {u8("往来单位"), kName30}, {u8("经手人"), u8("王五")}};
    }

    void printFrontEnd(const BillColumns& b, plat::StringGrid& g, const QString& pdf)
    {
        QFile::remove(pdf);
        TPrintFrm f;
        ASSERT_TRUE(f.OpenReports(QString::fromLatin1(b.key)));
        int slot = 1;
        for (const auto& [name, value] : pairs()) {
            f.HeaderNames[slot] = name;
            f.HeaderValues[slot++] = value;
        }
        f.LoadBodyFromGrid(&g);
        f.FormShow();
        f.PdfFileName = pdf;
        f.PrintClick();
        for (const auto& m : hooks.messages)
            ADD_FAILURE() << b.key << ": " << m.caption.toStdString() << ": " << m.text.toStdString();
        // Emptied after they are reported, since the tests print several bills in one run and a
        // message would otherwise be charged to the next bill too.
        hooks.messages.clear();
    }

    // The same data through the command-line printer.
    void printTool(const BillColumns& b, int lines, const QString& pdf)
    {
        QFile::remove(pdf);
        const QString head = path(QStringLiteral("head.csv")), body = path(QStringLiteral("body.csv"));
        {
            // The block closes the file at its end, so everything is written out before the
            // command-line printer opens it. The names go into the first record and the values
            // into the second.
            QFile f(head);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QStringList names, values;
            for (const auto& [name, value] : pairs()) {
                names << csvField(name);
                values << csvField(value);
            }
            f.write((names.join(QLatin1Char(',')) + QLatin1Char('\n') + values.join(QLatin1Char(',')) +
                     QLatin1Char('\n')).toUtf8());
        }
        {
            QFile f(body);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The hidden id column is not written here; the printer gets just the columns that are
            // visible in the grid.
            QStringList titles;
            for (const auto& c : b.columns)
                titles << csvField(u8(c.first));
            f.write((titles.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
            for (int r = 1; r <= lines; ++r) {
                QStringList values;
                for (const auto& c : b.columns)
                    values << csvField(billValue(c.second, r));
                f.write((values.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
            }
        }
        QProcess p;
        // Each --data names a dataset and its file. The names have to be the ones the template's
        // expressions use, 表头字段 for the header and 表体字段 for the lines.
        p.start(QStringLiteral(PRINTREPORT_BIN),
                {QStringLiteral("--key"), QString::fromLatin1(b.key), QStringLiteral("--db"), path(QStringLiteral("data")),
                 QStringLiteral("--data"), u8("表头字段=") + head, QStringLiteral("--data"), u8("表体字段=") + body,
                 QStringLiteral("-o"), pdf});
        ASSERT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << b.key << ": " << p.readAllStandardError().toStdString();
    }

    // Every figure, code, date, title and total of the bill a word of its
    // own, as often as printed; every word inside the margins.
    void expectWhole(const BillColumns& b, int lines, const QString& pdf, const char* how)
    {
        const auto words = readWords(pdf);
        ASSERT_TRUE(words) << pdf.toStdString();
        const int pages = int(words->pages.size());
        ASSERT_GT(pages, 0);
        QHash<QString, int> count;
        // In tenths of a millimetre an inch is 254, so 120 / 254 * 72 is about 34 points. The
        // checks allow one point more on either side for rounding.
        constexpr double kMargin = 120 / 254.0 * 72; // 12 mm in points
        for (const PdfWord& w : words->words) {
            ++count[w.text];
            const double width = words->pages.at(w.page).width();
            EXPECT_GE(w.box.left(), kMargin - 1) << how << ' ' << b.key << ": " << w.text.toStdString();
            EXPECT_LE(w.box.right(), width - kMargin + 1) << how << ' ' << b.key << ": " << w.text.toStdString();
        }
        QHash<QString, int> expected;
        for (const auto& [title, kind] : b.columns) {
            // The column titles are repeated on each page, so a bill of three pages needs every
            // title three times.
            expected[u8(title)] += pages;
            // Names may wrap onto several lines and are then no single word, so they are left out,
            // and units with them. What is left has to be printed in one piece.
            if (kind == 't' || kind == 'u') continue;
            // Columns of the same kind add up: with price and amount both "m", a bill of 25 lines
            // needs 3333333333.33 fifty times.
            for (int r = 1; r <= lines; ++r)
                ++expected[billValue(kind, r)];
        }
        expected[u8("合计")] += 1;
        for (const char* s : {"JH-2024-03-05-0001", "2024-03-05"})
            expected[u8(s)] += 1;
        // The totals: 3 and 3333333333.33 a line.
        for (const auto& [title, kind] : b.columns)
            if (b.totals.contains(u8(title)))
                ++expected[kind == 'q' ? QString::number(3 * lines)
                                       : QString::number(333333333333LL * lines / 100) + QLatin1Char('.') +
                            QStringLiteral("%1").arg(333333333333LL * lines % 100, 2, 10, QLatin1Char('0'))];
        // The sums were worked out in whole cents, which keeps them exact: 25 lines give
        // 333333333333 * 25 = 8333333333325, printed as 83333333333.25. The counts are lower
        // bounds, since a text may also occur elsewhere on the page, while a parted or lost figure
        // makes its count fall short.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_GE(count.value(it.key()), it.value())
                << how << ' ' << b.key << ", " << lines << " lines: \"" << it.key().toStdString() << "\" whole "
                << count.value(it.key()) << " times";
    }
};

// A bill whose lines exactly fill its first page: the total row does not
// go on alone but takes the last line with it. The lines of a page are
// counted on a longer bill of the same key, then that many are printed.
TEST_F(BillPrints, ABillThatFillsItsPageEndsWithALineAndItsTotal)
{
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext not installed";
    const std::vector<BillColumns> bills = {
        {"ExpenseBill", {{"序号", 'n'}, {"费用编号", 'c'}, {"金额", 'm'}}, {u8("金额")}},
        {"Salebill",
         {{"序号", 'n'}, {"商品编号", 'c'}, {"单位", 'u'}, {"数量", 'q'}, {"单价", 'm'}, {"金额", 'm'}},
         {u8("数量"), u8("金额")}},
    };
    static const QRegularExpression pageLine(u8("^第(\\d+)页/共(\\d+)页$"));
    for (const BillColumns& b : bills) {
        const auto code = [](int line) { return billValue('c', line); };
        int perPage = 0;
        {
            plat::StringGrid g;
            grid(g, b, 80);
            const QString pdf = path(QStringLiteral("%1-long.pdf").arg(QLatin1String(b.key)));
            printFrontEnd(b, g, pdf);
            const auto words = readWords(pdf);
            ASSERT_TRUE(words) << b.key;
            // On a bill of one page the loop below would run to the last of the 80 lines and give
            // the length of the bill, not what a page holds.
            ASSERT_GE(words->pages.size(), 2) << b.key;
            while (words->pageOf(code(perPage + 1)) == 0)
                ++perPage;
            // At least two, because the test ends by looking for the line before the last one on
            // the first page.
            ASSERT_GT(perPage, 1) << b.key;
        }
        plat::StringGrid g;
        grid(g, b, perPage);
        const QString pdf = path(QStringLiteral("%1-full.pdf").arg(QLatin1String(b.key)));
        printFrontEnd(b, g, pdf);
        const auto words = readWords(pdf);
        ASSERT_TRUE(words) << b.key;
        const int pages = int(words->pages.size());
        // The lines alone would fit on one page; the total row is what opens the second.
        EXPECT_EQ(pages, 2) << b.key << ", " << perPage << " lines";
        for (int p = 0; p < pages; ++p) {
            int lines = 0, pageLines = 0;
            for (const PdfWord& w : words->onPage(p)) {
                // The words starting with "SP" are the codes, one for each line, so their number
                // is the number of lines on the page.
                if (w.text.startsWith(QStringLiteral("SP"))) ++lines;
                if (const auto m = pageLine.match(w.text); m.hasMatch()) {
                    ++pageLines;
                    EXPECT_EQ(m.captured(1).toInt(), p + 1) << b.key;
                    EXPECT_EQ(m.captured(2).toInt(), pages) << b.key;
                }
            }
            EXPECT_GT(lines, 0) << b.key << ", " << perPage << " lines: page " << p + 1 << " holds no line";
            EXPECT_EQ(pageLines, 1) << b.key << ", page " << p + 1;
        }
        EXPECT_EQ(words->pageOf(u8("合计")), pages - 1) << b.key;
        EXPECT_EQ(words->pageOf(code(perPage)), pages - 1) << b.key;
        // Just one line moves over with the total: the last is on the second page, and the one
        // before it has stayed on the first.
        EXPECT_EQ(words->pageOf(code(perPage - 1)), 0) << b.key;
    }
}

// Purchase bills, cost adjustments and payments with long names and
// 12-digit amounts at 1, 25 and 300 lines, through the print front end
// and through the command-line printer: no figure, code, date or title
// parted over two lines, nothing outside the margins.
TEST_F(BillPrints, FiguresCodesDatesAndTitlesPrintWhole)
{
    if (!havePdftotext()) GTEST_SKIP() << "pdftotext not installed";
    const std::vector<BillColumns> bills = {
        {"BuyBill",
         {{"序号", 'n'}, {"商品编号", 'c'}, {"商品名称", 't'}, {"规格", 't'}, {"型号", 'c'}, {"生产厂家", 't'},
          {"单位", 'u'}, {"数量", 'q'}, {"单价", 'm'}, {"金额", 'm'}, {"备注", 't'}},
         {u8("数量"), u8("金额")}},
        {"AdPriceBill",
         {{"序号", 'n'}, {"商品编号", 'c'}, {"商品名称", 't'}, {"规格", 't'}, {"型号", 'c'}, {"生产厂家", 't'},
          {"单位", 'u'}, {"数量", 'q'}, {"调整前单价", 'm'}, {"调整前金额", 'm'}, {"调整后单价", 'm'},
          {"调整后金额", 'm'}, {"调整金额", 'm'}, {"备注", 't'}},
         {u8("数量"), u8("调整前金额"), u8("调整后金额"), u8("调整金额")}},
        {"PayBill", {{"序号", 'n'}, {"账户编号", 'c'}, {"账户名称", 't'}, {"付款金额", 'm'}, {"备注", 't'}}, {}},
    };
    for (const BillColumns& b : bills)
        for (int lines : {1, 25, 300}) {
            // A fresh grid for each length, so no row of a longer bill can be left in the next
            // one.
            plat::StringGrid g;
            grid(g, b, lines);
            const QString pdf = path(QStringLiteral("%1-%2.pdf").arg(QLatin1String(b.key)).arg(lines));
            printFrontEnd(b, g, pdf);
            expectWhole(b, lines, pdf, "front end");
            const QString tool = path(QStringLiteral("%1-%2-tool.pdf").arg(QLatin1String(b.key)).arg(lines));
            // The same values by the other way in: no grid and no print window, but CSV files and
            // a separate process. It writes to a file of its own, so both PDFs are there to
            // compare after a failure, and the same expectations are applied to it.
            printTool(b, lines, tool);
            expectWhole(b, lines, tool, "printreport");
        }
}

} // namespace
