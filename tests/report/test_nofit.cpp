// Templates that no page can hold: paper and margins without a printable
// area, rows taller than the page. Loading refuses the paper, preparation
// ends with a message naming the cause, and the command-line printer exits
// with it, never showing a dialog or writing pages without end.

#include "stylefixture.h"
#include "platform/db.h"
#include "platform/ui.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The largest 32-bit value serves as paper size, margin, row height and cell width. Adding two of
// them in 32 bits wraps to -2, so such cases also show whether a check sums in a wider type.
constexpr qint32 kMax = std::numeric_limits<qint32>::max();

enum class Kind { List, MasterDetail, Group, Cross, Label };

// The enumerator's value is the index into the array, so the names must stay in the order of Kind.
// A new Kind without a name would read past the end.
const char* kindName(Kind k)
{
    const char* names[] = {"list", "master-detail", "group", "cross", "label"};
    return names[int(k)];
}

// Holds three small data sets and two helpers. A test calls build for a sound six-row template,
// spoils one size in it, then saves, loads or prepares it and looks at hooks.messages, where the
// texts that would be shown to a user are collected. The reports get the data sets by address, and
// as fixture members these outlive the reports local to a test body.
class NoFit : public StyledReportTest {
protected:
    void SetUp() override
    {
        StyledReportTest::SetUp();
        d.addField(QStringLiteral("mid"), QString(), rpt::QelFieldKind::Number);
        d.addField(QStringLiteral("name"));
        d.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
        // The key alternates: record 1 gets mid 2, record 2 gets mid 1, and so on, which gives
        // each master 20 of the 40 records and never the same key twice in a row. The names n1 to
        // n40 are unique, so a printed name identifies its record.
        for (int i = 1; i <= 40; ++i)
            d.append(QList<rpt::Variant>{rpt::Variant(i % 2 + 1), rpt::Variant(QStringLiteral("n%1").arg(i)),
                                         rpt::Variant(i)});
        m.addField(QStringLiteral("id"), QString(), rpt::QelFieldKind::Number);
        // The ids 1 and 2 are exactly the values mid takes, so no detail record is left without a
        // master.
        m.append(QList<rpt::Variant>{rpt::Variant(1)});
        m.append(QList<rpt::Variant>{rpt::Variant(2)});
        c.addField(QStringLiteral("name"));
        // One row is enough for a single cross column. Its value does not begin with n, so it
        // cannot be counted as a record name.
        c.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("x"))});
    }

    // Rows 30 high: 0 report header, 1 page header, 2 master or group
    // header (detail for the list, cross and label styles), 3 detail,
    // 4 page footer, 5 report footer. The row a record fills is returned.
    int build(TQelReport& r, Kind kind)
    {
        // Rows 2 and 3 carry the same expressions. Where both are detail rows a record prints
        // twice; where row 2 is a master or group header it prints a record name too, unless the
        // test replaces its text.
        grid(r, {{"表头", ""}, {"页头", ""}, {"'d.name", "'d.amount"}, {"'d.name", "'d.amount"}, {"页尾", ""},
                 {"表尾", ""}});
        r.DataList().AddDataSet(QStringLiteral("d"), &d);
        int detail = 3;
        switch (kind) {
        case Kind::List: {
            auto* s = new TQELStylerList;
            s->RptHeadStart = 0;
            s->PageHeadStart = 1;
            // The detail starts at row 2 and the page footer at row 4, so rows 2 and 3 together
            // form the detail and each record takes 60 pixels.
            s->RptDtStart = 2;
            s->PageFootStart = 4;
            s->RptFootStart = 5;
            s->DetailDataSet = QStringLiteral("d");
            r.SetStyle(s);
            detail = 2;
            break;
        }
        case Kind::MasterDetail: {
            auto* s = new TQELStylerMD;
            s->RptHeadStart = 0;
            s->PageHeadStart = 1;
            s->RptMasterStart = 2;
            s->RptDetailStart = 3;
            s->PageFootStart = 4;
            s->RptFootStart = 5;
            s->MasterDataSet = QStringLiteral("m");
            s->DetailDataSet = QStringLiteral("d");
            // The master's id is matched with the detail's mid, which here selects 20 detail
            // records for each master.
            s->MasterKeyField = QStringLiteral("id");
            s->DetailKeyField = QStringLiteral("mid");
            r.SetStyle(s);
            r.DataList().AddDataSet(QStringLiteral("m"), &m);
            break;
        }
        case Kind::Group: {
            auto* s = new TQELStyleGroup;
            s->RptHeadStart = 0;
            s->PageHeadStart = 1;
            s->GroupHeadStart = 2;
            s->RptDtStart = 3;
            s->PageFootStart = 4;
            s->RptFootStart = 5;
            s->DetailDataSet = QStringLiteral("d");
            s->GroupField = QStringLiteral("mid");
            r.SetStyle(s);
            break;
        }
        case Kind::Cross: {
            auto* s = new TQELStyleCross;
            s->RptHeadStart = 0;
            s->PageHeadStart = 1;
            s->RptDtStart = 2;
            s->PageFootStart = 4;
            s->RptFootStart = 5;
            s->RowDataSet = QStringLiteral("d");
            s->ColDataSet = QStringLiteral("c");
            s->SetDataSetName(2, QStringLiteral("2:3,2:3"));
            r.SetStyle(s);
            r.DataList().AddDataSet(QStringLiteral("c"), &c);
            detail = 2;
            break;
        }
        // No style is set here, so the report keeps the one it was constructed with and none of
        // the row starts are assigned.
        case Kind::Label:
            detail = 2;
            break;
        }
        // The bands are set up once the style has its row starts, and the lines are calculated
        // last. A caller that changes a row height afterwards and then prepares the report has to
        // call RecalcLines again.
        r.Style->InitBands();
        r.RecalcLines();
        return detail;
    }

    // Prepares; fails the test when the preparation runs past a few
    // seconds (it is then stopped as the progress window's cancel would).
    void prepare(TQelReport& r)
    {
        bool late = false;
        // The timer lives on the same thread as Prepare, so it can fire only while Prepare lets
        // events be processed; a loop that never does would still hang the test. It is declared
        // after the flag its handler writes to and is therefore destroyed first, which also
        // cancels a timeout still pending when Prepare returns early.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            late = true;
            r.StopReport();
        });
        guard.start(5000);
        r.Prepare();
        EXPECT_FALSE(late) << "preparation did not end by itself";
    }

    rpt::QelMemDataSet d{QStringLiteral("d")}, m{QStringLiteral("m")}, c{QStringLiteral("c")};
};

TEST(PaperFault, PaperAndMarginsWithoutAPrintableArea)
{
    const QString paper = u8("纸张尺寸设置错误"), margins = u8("超出纸张尺寸");
    // Sizes are in tenths of a millimetre, and the fields follow the parameter order of
    // QelPaperFault. On a width of 2100, margins of 1049 and 1050 leave 1 and pass, while 1050
    // twice leaves 0 and is refused. Two margins of kMax add up to 4294967294, which in 32 bits
    // would wrap to -2 and look as if it fitted.
    struct Case {
        qint32 width, height, left, top, right, bottom;
        QString fault; // empty: printable
    } cases[] = {
        {2100, 2970, 200, 200, 200, 200, {}},
        {2100, 2970, 1049, 0, 1050, 0, {}},            // one tenth left across
        {QelMaxPaperTenths, QelMaxPaperTenths, 0, 0, 0, 0, {}},
        {0, 0, 0, 0, 0, 0, paper},
        {2100, 0, 0, 0, 0, 0, paper},
        {-2100, -2970, 200, 200, 200, 200, paper},
        {kMax, kMax, 200, 200, 200, 200, paper},
        {QelMaxPaperTenths + 1, 2970, 0, 0, 0, 0, paper},
        {2100, 2970, 1050, 200, 1050, 200, margins},   // they meet
        {2100, 2970, 200, 2000, 200, 2000, margins},   // they cross
        {2100, 2970, -200, 200, 200, 200, margins},
        {2100, 2970, kMax, 200, kMax, 200, margins},   // their sum passes 32 bits
    };
    for (const Case& k : cases) {
        const QString fault = QelPaperFault(k.width, k.height, k.left, k.top, k.right, k.bottom);
        if (k.fault.isEmpty())
            EXPECT_TRUE(fault.isEmpty()) << k.width << "x" << k.height << ": " << fault.toStdString();
        else
            EXPECT_TRUE(fault.contains(k.fault)) << k.width << "x" << k.height << ": " << fault.toStdString();
    }
    // Tenths that leave room but no whole pixel: 0.5 mm of paper less 0.4 mm.
    TQelReport page;
    page.SetMargins(2, 200, 2, 200);
    page.SetPaper(256, 5, 2970, 0, 0);
    // The two overloads differ here. In tenths 5 - 2 - 2 leaves 1, which the overload taking
    // numbers accepts; the one taking a page also refuses an area that comes to less than one
    // pixel.
    EXPECT_TRUE(QelPaperFault(5, 2970, 2, 200, 2, 200).isEmpty());
    EXPECT_TRUE(QelPaperFault(page).contains(margins)) << QelPaperFault(page).toStdString();
}

// Paper without room, or a row height or cell size out of range, in any of
// the report's pages, is refused as the template loads: a warning naming
// it, false, and an empty A4 page left.
TEST_F(NoFit, LoadingRefusesPaperWithoutRoomAndSizesOutOfRange)
{
    struct Case {
        const char* what;
        std::function<void(TQelReport&)> spoil;
        const char* message;
    } cases[] = {
        {"paper 0 x 0", [](TQelReport& r) { r.SetPaper(256, 0, 0, 0, 0); }, "纸张尺寸设置错误(宽0毫米，高0毫米)"},
        {"paper of the largest int", [](TQelReport& r) { r.SetPaper(256, kMax, kMax, 0, 0); },
         "纸张尺寸设置错误(宽214748364.7毫米，高214748364.7毫米)"},
        {"margins wider than the paper", [](TQelReport& r) { r.SetMargins(1500, 200, 1500, 200); },
         "页边距(左150、上20、右150、下20毫米)超出纸张尺寸(宽210毫米，高297毫米)"},
        {"a sub-page's paper",
         [](TQelReport& r) {
             // The sub-page goes to the report through AddPage and is not deleted here. Its -10 by
             // 100 tenths must appear in the message as -1 by 10 millimetres, while the main page
             // stays valid.
             auto* sub = new TQelPage;
             r.AddPage(sub);
             sub->SetPaper(256, -10, 100, 0, 0);
         },
         "纸张尺寸设置错误(宽-1毫米，高10毫米)"},
        {"a row of the largest int", [](TQelReport& r) { r.Rows.at(2)->FixedHeight = kMax; },
         "第3行的行高(2147483647像素)超出允许的范围(0至377952756像素)"},
        {"a negative row", [](TQelReport& r) { r.Rows.at(1)->FixedHeight = -40; }, "第2行的行高(-40像素)"},
        {"a cell of the largest width", [](TQelReport& r) { r.CellAt(0, 1)->CellWidth = kMax; },
         "第1行第2格的宽度(2147483647像素)"},
        {"a negative least height", [](TQelReport& r) { r.CellAt(4, 0)->MinHeight = -1; }, "第5行第1格的最小高度(-1像素)"},
        {"rows together past the largest paper",
         [](TQelReport& r) {
             // Every row is at its permitted maximum, so none is refused alone. The six together
             // make 6 * 377952756 = 2267716536 pixels, more than a signed 32-bit integer holds,
             // and the message must still give the true sum.
             for (TQelReportLine* line : std::as_const(r.Rows))
                 line->FixedHeight = QelMaxSizePixels;
         },
         "各行的高度合计2267716536像素，超出允许的范围"},
        {"a sub-page's row",
         [](TQelReport& r) {
             auto* sub = new TQelPage;
             r.AddPage(sub);
             // The name is set because the message for a sub-page's row has to say which page it
             // is on.
             sub->PageName = QStringLiteral("sub");
             sub->NewTable(2, 2);
             sub->Rows.at(1)->FixedHeight = kMax;
         },
         "页面“sub”第2行的行高(2147483647像素)"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TQelReport source;
        build(source, Kind::List);
        k.spoil(source);
        const QByteArray blob = source.SaveToBlob();
        const QString file = dir.filePath(QStringLiteral("t.spt"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(blob);
        // Closing writes out what is still buffered, so that LoadFromFile below reads the whole
        // template.
        f.close();
        for (bool fromFile : {false, true}) {
            // The list belongs to the fixture and would otherwise still hold the messages of the
            // previous load.
            hooks.messages.clear();
            TQelReport r;
            EXPECT_FALSE(fromFile ? r.LoadFromFile(file) : r.LoadFromBlob(blob));
            // This has to be an ASSERT, because front() on an empty list is undefined.
            ASSERT_EQ(hooks.messages.size(), 1u);
            EXPECT_TRUE(hooks.messages.front().text.contains(u8(k.message)))
                << hooks.messages.front().text.toStdString();
            // Nothing of the refused template may stay behind: no content, no bad paper size and
            // no file name, even when it came from a file.
            EXPECT_TRUE(r.IsEmpty());
            EXPECT_TRUE(QelPaperFault(r).isEmpty());
            EXPECT_TRUE(r.FileName.isEmpty());
        }
    }
    // A page kept within the paper loads.
    TQelReport fine, back;
    build(fine, Kind::List);
    // These margins leave a single tenth of the 2100 wide paper, so the loading check is tried
    // just inside its limit. The six rows that come back show that the template was kept.
    fine.SetMargins(1049, 0, 1050, 0);
    hooks.messages.clear();
    EXPECT_TRUE(back.LoadFromBlob(fine.SaveToBlob()));
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(back.Rows.size(), 6);
}

// Every style ends a template no page holds with one message naming the
// cause, after at most the pages before it, instead of pages without end.
TEST_F(NoFit, EveryStyleNamesWhatNoPageHolds)
{
    const char* paper = "纸张尺寸设置错误";
    const char* margins = "超出纸张尺寸";
    struct Spoil {
        const char* what;
        std::function<void(TQelReport&, int detailRow)> apply;
        const char* message;
        // False for the two rows that are within the permitted range but too tall for a page,
        // which are not tried with the label style. Heights outside the range are refused whatever
        // the style.
        bool labelToo;
    } spoils[] = {
        {"paper 0 x 0", [](TQelReport& r, int) { r.SetPaper(256, 0, 0, 0, 0); }, paper, true},
        {"negative paper", [](TQelReport& r, int) { r.SetPaper(256, -2100, -2970, 0, 0); }, paper, true},
        {"paper of the largest int", [](TQelReport& r, int) { r.SetPaper(256, kMax, kMax, 0, 0); }, paper, true},
        {"margins wider than the paper", [](TQelReport& r, int) { r.SetMargins(1100, 200, 1100, 200); }, margins,
         true},
        {"margins taller than the paper", [](TQelReport& r, int) { r.SetMargins(200, 1500, 200, 1500); }, margins,
         true},
        {"a detail row taller than the page",
         [](TQelReport& r, int row) {
             // A height of 1100 is permitted for a row, so the range check lets it pass and only
             // the layout can find that no page holds it. The lines were calculated in build with
             // rows of 30, hence the new RecalcLines.
             r.Rows.at(row)->FixedHeight = 1100;
             r.RecalcLines();
         },
         "第1条明细记录超出纸张高度", false},
        {"a page header taller than the page",
         [](TQelReport& r, int) {
             r.Rows.at(1)->FixedHeight = 1000;
             r.RecalcLines();
         },
         "超出纸张高度", false},
        {"a row of the largest int",
         [](TQelReport& r, int row) {
             // The spoiled row is the third for list, cross and label and the fourth for
             // master-detail and group. That is why the expected text leaves the row number out.
             r.Rows.at(row)->FixedHeight = kMax;
             r.RecalcLines();
         },
         "行的行高(2147483647像素)超出允许的范围", true},
        {"a negative row",
         [](TQelReport& r, int) {
             r.Rows.at(1)->FixedHeight = -100;
             r.RecalcLines();
         },
         "第2行的行高(-100像素)超出允许的范围", true},
    };
    for (Kind kind : {Kind::List, Kind::MasterDetail, Kind::Group, Kind::Cross, Kind::Label})
        for (const Spoil& s : spoils) {
            if (kind == Kind::Label && !s.labelToo) continue;
            SCOPED_TRACE(std::string(kindName(kind)) + ", " + s.what);
            hooks.messages.clear();
            TQelReport r;
            // The template is complete before it is spoiled, since build runs as an argument and
            // returns the detail row that apply receives.
            s.apply(r, build(r, kind));
            prepare(r);
            EXPECT_EQ(hooks.messages.size(), 1u);
            // Skips the text check, which needs a message, and goes on with the remaining styles
            // and faults.
            if (hooks.messages.empty()) continue;
            EXPECT_TRUE(hooks.messages.front().text.contains(u8(s.message)))
                << hooks.messages.front().text.toStdString();
            EXPECT_LE(r.PreparedPages.size(), 2);
        }
}

// The command-line printer reads templates from a template store, prints
// what loading or preparation says on stderr and exits 1, without a dialog
// (one would never be answered: the run would not end).
TEST_F(NoFit, PrintreportExitsWithTheError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The program is given only the directory, through --db, so the store must carry the file name
    // it looks for there.
    const QString store = dir.filePath(QStringLiteral("rpt.mdb"));
    {
        // The block ends the life of the database object before the first printer process opens
        // the same file.
        plat::Database db;
        // Creates the store as an empty file. The temporary QFile closes it at the end of the
        // statement, before the database opens it.
        QFile(store).open(QIODevice::WriteOnly);
        ASSERT_TRUE(db.open(store));
        db.exec(QStringLiteral("create table printdbf (id integer primary key, RptName text, FormClass text, "
                              "RptDoc blob, orderid integer)"));
        // The key goes into both RptName and FormClass. The template is bound as a parameter, so
        // its bytes need no quoting.
        auto add = [&](const char* key, const QByteArray& blob) {
            db.exec(QStringLiteral("insert into printdbf (RptName, FormClass, RptDoc, orderid) values (?, ?, ?, 0)"),
                   {QString::fromLatin1(key), QString::fromLatin1(key), blob});
        };
        add("twobytes", QByteArray("\x01\x02", 2));
        // Builds, spoils and saves without loading or preparing, so the fault first comes to light
        // in the printer process. The style is a list unless another is asked for.
        auto spoiled = [&](const std::function<void(TQelReport&, int)>& spoil, Kind kind = Kind::List) {
            TQelReport r;
            spoil(r, build(r, kind));
            return r.SaveToBlob();
        };
        add("zero", spoiled([](TQelReport& r, int) { r.SetPaper(256, 0, 0, 0, 0); }));
        add("intmax", spoiled([](TQelReport& r, int) { r.SetPaper(256, kMax, kMax, 0, 0); }));
        add("margins", spoiled([](TQelReport& r, int) { r.SetMargins(200, 1500, 200, 1500); }));
        add("tall", spoiled([](TQelReport& r, int row) {
                r.Rows.at(row)->FixedHeight = 1100;
                r.RecalcLines();
            }));
        // RecalcLines is not needed, as the height is only saved. For a list the detail row has
        // index 2, which is the row 3 named in the expected error.
        add("rowmax", spoiled([](TQelReport& r, int row) { r.Rows.at(row)->FixedHeight = kMax; }));
        add("tallhead", spoiled(
                            [](TQelReport& r, int) {
                                // The report header alone takes the whole height between the top
                                // margin [1] and the bottom margin [3]. The page header and footer
                                // need another 60 pixels, so the first page cannot be laid out.
                                r.Rows.at(0)->FixedHeight = r.PageHeight - r.MarginPixels[3] - r.MarginPixels[1];
                                r.RecalcLines();
                            },
                            Kind::MasterDetail));
        add("script", spoiled([](TQelReport& r, int) {
                // The loop has no end of its own and doubles a text of 2 characters each time.
                // After 23 rounds it is 16777216 characters long, exactly the limit, and the next
                // round passes it, which must stop the script with an error.
                r.PageScript = {QStringLiteral("begin x := 'ab'; while 1 do x := x + x end")};
            }));
        // The unspoiled template is the control: it shows that the store, the data files and the
        // arguments work, so the other runs fail because of their templates.
        add("fine", spoiled([](TQelReport&, int) {}));
    }
    const QString csv = dir.filePath(QStringLiteral("d.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The column names are those of the fixture's detail set, because the templates refer to
        // them. Three records are enough, as the faults lie in the templates.
        f.write("mid,name,amount\n1,n1,1\n2,n2,2\n1,n3,3\n");
    }
    const QString masters = dir.filePath(QStringLiteral("m.csv"));
    {
        QFile f(masters);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("id\n1\n2\n");
    }
    struct Case {
        const char* key;
        int exit;
        const char* error;
    } cases[] = {
        {"twobytes", 1, "不可识别的格式"},
        {"zero", 1, "纸张尺寸设置错误"},
        {"intmax", 1, "纸张尺寸设置错误"},
        {"margins", 1, "超出纸张尺寸"},
        {"tall", 1, "第1条明细记录超出纸张高度"},
        {"rowmax", 1, "第3行的行高(2147483647像素)超出允许的范围"},
        {"tallhead", 1, "报表第1页的表头、页头和页尾超出纸张高度"},
        {"script", 1, "脚本“PageScript”生成的文本超过 16777216 个字符"},
        {"fine", 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        QProcess p;
        p.start(QStringLiteral(PRINTREPORT_BIN),
                {QStringLiteral("--key"), QString::fromLatin1(k.key), QStringLiteral("--db"), dir.path(),
                 QStringLiteral("--data"), QStringLiteral("d=") + csv, QStringLiteral("--data"),
                 QStringLiteral("m=") + masters, QStringLiteral("-o"),
                 dir.filePath(QStringLiteral("out.pdf"))});
        // The wait is bounded because a process stuck in a dialog would never end. It also returns
        // false when the program could not be started. The process is killed before the assertion
        // leaves the test, so that it does not go on running.
        const bool ended = p.waitForFinished(60000);
        if (!ended) p.kill();
        ASSERT_TRUE(ended) << "printreport did not end";
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // An exit code means something only after a normal exit, so a crash is told apart from an
        // exit with 1.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), k.exit) << err.toStdString();
        EXPECT_TRUE(err.contains(u8(k.error))) << err.toStdString();
    }
}

} // namespace

namespace {

// A report header or page header that leaves a page too little room: each
// style either prints every record once within the printable area, a page
// header and footer on every page of records and no page without them, or
// ends at once with one message naming the page; never a record or a footer
// past the paper's edge. The list style also with the page footer left off
// its last page and with its last page filled with empty blocks.
TEST_F(NoFit, TallHeadersNeverPushRowsOffThePage)
{
    struct Setup {
        Kind kind;
        const char* options;
        quint8 noFootAtLast;
        bool fill;
        qint32 perPage;
    } setups[] = {
        {Kind::List, "", 0, false, 0},
        {Kind::List, ", no page footer at last", 1, false, 0},
        {Kind::List, ", filled by height", 0, true, 0},
        {Kind::List, ", filled to 10 a page", 0, true, 10},
        {Kind::MasterDetail, "", 0, false, 0},
        {Kind::Group, "", 0, false, 0},
        {Kind::Cross, "", 0, false, 0},
    };
    for (const Setup& setup : setups)
        for (int row : {0, 1})          // the report header, the page header
            for (int k : {-3, 0, 1, 2, 3, 4, 6}) { // rows of 30 it leaves of the body
                const Kind kind = setup.kind;
                SCOPED_TRACE(std::string(kindName(kind)) + setup.options +
                             (row ? ", page header" : ", report header") + ", leaving " + std::to_string(k));
                hooks.messages.clear();
                TQelReport r;
                build(r, kind);
                // The options exist only on the list style; for the others the cast gives null and
                // the setup holds just the neutral values.
                if (auto* list = dynamic_cast<TQELStylerList*>(r.Style.get())) {
                    list->DisableFootAtLast = setup.noFootAtLast;
                    list->AutoFillEmpty = setup.fill;
                    list->DtCount = setup.perPage;
                }
                if (kind == Kind::MasterDetail || kind == Kind::Group) {
                    // The header row would otherwise print a record name of its own and upset the
                    // count of names below. A fixed text keeps that count to the detail rows.
                    r.CellAt(2, 0)->Memo = QelTextLines(u8("组头"));
                    r.CellAt(2, 1)->Memo = QelTextLines(QString());
                }
                const int bottom = r.PageHeight - r.MarginPixels[3];
                // The spoiled header gets the height between the margins less k rows of 30. With k
                // = 3 it leaves 90: beside a tall report header that is the page header, the page
                // footer and one more row. With k = -3 the header is 90 taller than the page can
                // hold.
                r.Rows.at(row)->FixedHeight = bottom - r.MarginPixels[1] - 30 * k;
                r.RecalcLines();
                prepare(r);
                // Refusing is a valid outcome for any k, but it must come with a single message
                // and after two pages at most. The checks of the printout are then skipped.
                if (!hooks.messages.empty()) {
                    EXPECT_EQ(hooks.messages.size(), 1u);
                    EXPECT_TRUE(hooks.messages.front().text.contains(u8("超出纸张高度")))
                        << hooks.messages.front().text.toStdString();
                    EXPECT_LE(r.PreparedPages.size(), 2);
                    continue;
                }
                QStringList names;
                int reportFooters = 0;
                for (int i = 0; i < r.PreparedPages.size(); ++i) {
                    auto p = page(r, i);
                    const QStringList texts = column(*p);
                    bool filled = false; // more than the page header and footer
                    for (const QString& t : texts) {
                        // Only record names begin with n, since the fixed texts of the template
                        // are all Chinese.
                        if (t.startsWith(u'n')) names << t;
                        if (t == u8("表尾")) ++reportFooters;
                        if (!t.isEmpty() && t != u8("页头") && t != u8("页尾")) filled = true;
                    }
                    EXPECT_TRUE(filled) << "page " << i + 1 << " holds nothing";
                    // A page whose only text is the report footer is let off the page header and
                    // footer; every page with anything else on it must have them.
                    const bool footOnly = texts == QStringList{u8("表尾")};
                    if (!footOnly) {
                        EXPECT_EQ(texts.count(u8("页头")), 1) << "page " << i + 1;
                        const bool last = i == r.PreparedPages.size() - 1;
                        // With the footer left off at last, the final page must have none, while
                        // every earlier page still has exactly one.
                        EXPECT_EQ(texts.count(u8("页尾")), last && setup.noFootAtLast ? 0 : 1) << "page " << i + 1;
                    }
                    // The bottom edge of every row is compared with the start of the bottom
                    // margin, so a footer pushed down by records fails here as well.
                    for (const TQelReportLine* line : std::as_const(p->Rows))
                        EXPECT_LE(line->Top + line->GetHeight(), bottom) << "page " << i + 1;
                }
                EXPECT_EQ(reportFooters, 1);
                // Every record once; the list and cross styles print two
                // rows of each.
                QStringList expected;
                for (int i = 1; i <= 40; ++i)
                    for (int copy = kind == Kind::List || kind == Kind::Cross ? 2 : 1; copy > 0; --copy)
                        expected << QStringLiteral("n%1").arg(i);
                // Styles may print the records in different orders, as master-detail goes by
                // master, so both lists are sorted the same way. Comparing whole lists instead of
                // sets still finds a record that is missing or printed too often: 80 names for
                // list and cross, 40 for the others.
                names.sort();
                expected.sort();
                EXPECT_EQ(names, expected);
            }
}

} // namespace
