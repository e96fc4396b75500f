// Collections by partner and by employee and the partner analysis on posted
// bills: figures per view, the red filter of every kind, the period label,
// the keys of both views, the bill list and the drill into the ledger.
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "arapfixture.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "platform/stringgrid.h"
#include "query/arapselectfrm.h"
#include "query/dateselectfrm.h"
#include "report/output/qelui.h"
#include "shell/mainfrm.h"
#include "statistics/arapfrm.h"
#include "statistics/backmoneyfrm.h"
#include "statistics/register.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using plat::ui::Expect;

// Built by a lambda that runs once at start-up, so the constant can be const although its fields
// are filled one by one. The tests that open TQryBEBackMoneyStatFrm hand it over in the
// constructor, and the expected March figures depend on it.
const QueryCondition kBackMoneyMarch = [] {
    QueryCondition c;
    c.beginDate = "2024-03-01";
    c.endDate = "2024-03-31";
    return c;
}();

// The partners, folder and posted bills come from ArApFixture. This class adds the two things its
// tests share: reading a window's grid as plain text, and answering the date dialog without a
// user.
class BackMoney : public ArApFixture {
protected:
    // Bill windows and the print front end are set through free functions and outlive a test. The
    // handlers the tests install hold references to local variables, so they must be gone before
    // another test could trigger them.
    void TearDown() override
    {
        ClearBillWindows();
        SetPrintFrontEnd({});
        ArApFixture::TearDown();
    }
    // Columns 0 and 2 to 8 of each row below the titles.
    static QStringList rows(const TQryBEBackMoneyStatFrm& f)
    {
        // Gives one string per grid row with eight cells and seven bars. Column 1 is left out, and
        // an empty cell leaves two bars side by side: the total row starts "合计||1330" because its
        // column 2 is empty and column 3 holds 1330. The total row is included, as the loop runs
        // to the last row.
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            QStringList cells{f.sg->cell(0, r)};
            for (int c = 2; c <= 8; ++c)
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
    // Must be called before the click that opens the dialog, since the dialog is answered from
    // inside that click. The handler copies the two pointers, not the text, so pass string
    // literals or other text that lives as long as the hook.
    void answerDates(const char* begin, const char* end)
    {
        hooks.onWindow("TDateSelectFrm", [=](QDialog* d) {
            auto* dlg = static_cast<TDateSelectFrm*>(d);
            // FormShow runs before the dates are set, so that nothing it fills in can replace
            // them. OkClick then takes them over as a click on OK would.
            dlg->FormShow();
            dlg->DtpBeginDate->setDate(QDate::fromString(begin, Qt::ISODate));
            dlg->DtpEndDate->setDate(QDate::fromString(end, Qt::ISODate));
            dlg->OkClick();
            return int(QDialog::Accepted);
        });
    }
};

TEST_F(BackMoney, FiguresOfEachKindInBothViews)
{
    // Each case holds the rows of the group view, then those of the list view, in the format of
    // rows(). The receivable totals differ between the views for "B" and "W": the folder row holds
    // 575 while 甲 and 乙 hold 120 and 450, so the group view adds up to 575 + 100 + 0 = 675 and the
    // list to 120 + 450 + 100 + 0 = 670. For "E" both views show the same two employees.
    const struct {
        const char* kind;
        QStringList group;
        QStringList list;
    } cases[] = {
        // 乙: a sale of 1000 on credit and a receipt of 600; its reversed
        // receipt of 70 counts nowhere. 丁's fixed-asset purchase moves none
        // of these figures.
        {"B",
         {"1...↘|华东|1030|650|1030|0|575|0", "2|丙公司|300|0|300|300|100|0", "3|丁公司|0|0|0|0|0|25",
          "合计||1330|650|1330|300|675|25"},
         {"1|甲公司|30|50|30|0|120|0", "2|乙公司|1000|600|1000|0|450|0", "3|丙公司|300|0|300|300|100|0",
          "4|丁公司|0|0|0|0|0|25", "合计||1330|650|1330|300|670|25"}},
        // Kind "E" has no balances.
        {"E",
         {"1|张三|330|50|330|300||", "2|李四|1000|600|1000|0||", "合计||1330|650|1330|300||"},
         {"1|张三|330|50|330|300||", "2|李四|1000|600|1000|0||", "合计||1330|650|1330|300||"}},
        // 丙 bought 500 paying 200 and sold 300; 丁's "57" paid in cash
        // counts in the group view only; the reversed receipt nowhere.
        {"W",
         {"1...↘|华东|1030|650|0|0|575|0", "2|丙公司|300|0|500|200|100|0", "3|丁公司|0|0|0|80|0|25",
          "合计||1330|650|500|280|675|25"},
         {"1|甲公司|30|50|0|0|120|0", "2|乙公司|1000|600|0|0|450|0", "3|丙公司|300|0|500|200|100|0",
          "4|丁公司|0|0|0|0|0|25", "合计||1330|650|500|200|670|25"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new window for each kind starts in the group view. Going to the list and back must
        // give the first rows again, which shows that a change of view reloads the level and
        // leaves nothing of the other view behind.
        TQryBEBackMoneyStatFrm f(nullptr, c.kind, kBackMoneyMarch);
        f.show();
        EXPECT_EQ(rows(f), c.group);
        QTest::mouseClick(f.btnList, Qt::LeftButton);
        EXPECT_EQ(f.ViewMode, "list");
        // The button names the view that the next click leads to, not the one on screen: in list
        // mode it offers 分组.
        EXPECT_EQ(f.btnList->text(), "分组&L");
        EXPECT_EQ(rows(f), c.list);
        QTest::mouseClick(f.btnList, Qt::LeftButton);
        EXPECT_EQ(rows(f), c.group);
    }
}

TEST_F(BackMoney, TitlesCaptionsAndTheTotalRowColour)
{
    std::vector<PrintRequest> printed;
    // Stands in for the real print front end, so a click on print adds a request to the vector and
    // no output is made.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { printed.push_back(r); });
    // The last two titles of "E" are empty, in line with the blank balance cells of that kind.
    const struct {
        const char* kind;
        const char* caption;
        const char* printKey;
        QStringList titles;
    } cases[] = {
        {"B", "客户回款统计", "QryBBackMoneyStat", {"单位编号", "单位名称", "销售金额", "回款金额", "应收发生额", "应付发生额", "应收余额", "应付余额"}},
        {"E", "经手人回款统计", "QryEBackMoneyStat", {"职员编号", "职员名称", "销售金额", "回款金额", "应收发生额", "应付发生额", "", ""}},
        {"W", "往来分析", "BtypeStat", {"单位编号", "单位名称", "销售金额", "回款金额", "进货金额", "付款金额", "应收余额", "应付余额"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TQryBEBackMoneyStatFrm f(nullptr, c.kind, kBackMoneyMarch);
        f.show();
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8(c.caption));
        QStringList titles;
        // Starts at column 1, the code column that rows() leaves out.
        for (int col = 1; col <= 8; ++col)
            titles << f.sg->cell(col, 0);
        EXPECT_EQ(titles, c.titles);
        // Column 13 carries the row's key, and column 9 is hidden by a width of 0.
        EXPECT_EQ(f.sg->cell(13, 0), "typeid");
        EXPECT_EQ(f.sg->colWidth(9), 0);
        const int last = f.sg->rowCount() - 1;
        // Title row 0 and number column 0 are not part of the model, so grid row r is model row r
        // - 1 and model column 0 is grid column 1. For "B" the grid has five rows, the total is
        // grid row 4, and its colour is read at model row 3.
        EXPECT_EQ(f.sg->model()->index(last - 1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0xA6));
        QTest::mouseClick(f.btnPrint, Qt::LeftButton);
        // Stops the test here when nothing was printed, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back().key, QString::fromUtf8(c.printKey));
        EXPECT_EQ(printed.back().pairs, (std::vector<std::pair<QString, QString>>{{"空", ""}}));
    }
}

// Each view printed through the print front end with its delivered
// template: the total row holds the window's totals.
TEST_F(BackMoney, PrintedTotalRowIsTheWindows)
{
    // On a machine without pdftotext the test counts as skipped, not as failed.
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    for (const char* kind : {"B", "E", "W"}) {
        TQryBEBackMoneyStatFrm f(nullptr, kind, kBackMoneyMarch);
        f.resize(1280, 800);
        f.show();
        // The click is passed as a function so that the helper can prepare the printing before it
        // starts. Each kind gets its own file, backB.pdf for "B", so one kind cannot be judged by
        // the output of another.
        const PrintedTotals p = printThroughFrontEnd(hooks, path(QStringLiteral("back%1.pdf").arg(kind)),
                                                     [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
        expectWindowTotals(p, *f.sg, QString::fromLatin1(kind));
        expectPrintReadsWhole(p, *f.sg, true, QString::fromLatin1(kind));
    }
}

// The date range limits the movement columns only. In April the receivable movement is 20 and the
// sales and receipts are 0, yet the balances are still 575, 100 and 25 as in March.
TEST_F(BackMoney, PeriodLabelFollowsTheDatesOfEachLoad)
{
    TQryBEBackMoneyStatFrm f(nullptr, "B", kBackMoneyMarch);
    f.show();
    // The trailing blanks belong to the label's text and are compared too.
    EXPECT_EQ(f.LblSearchDare->text(), "从 2024-03-01 至 2024-03-31          ");
    answerDates("2024-04-01", "2024-04-30");
    QTest::mouseClick(f.btnSelKtype, Qt::LeftButton);
    EXPECT_EQ(f.LblSearchDare->text(), "从 2024-04-01 至 2024-04-30          ");
    // April: only 甲's receivable adjustment.
    EXPECT_EQ(rows(f), QStringList({"1...↘|华东|0|0|20|0|575|0", "2|丙公司|0|0|0|0|100|0", "3|丁公司|0|0|0|0|0|25",
                                    "合计||0|0|20|0|675|25"}));
    // A cancelled dialog reloads with the dates unchanged.
    hooks.onWindow("TDateSelectFrm", [](QDialog*) { return int(QDialog::Rejected); });
    // After the cancel the label must stay on April, the last dates accepted, and not go back to
    // March, with which the window was built.
    QTest::mouseClick(f.btnSelKtype, Qt::LeftButton);
    EXPECT_EQ(f.LblSearchDare->text(), "从 2024-04-01 至 2024-04-30          ");
}

TEST_F(BackMoney, KeysOfTheGroupAndListViews)
{
    QStringList lists;
    // Takes the place of the bill list: it notes which partner was asked for and closes at once,
    // so the size of lists counts how often the window opened.
    hooks.onWindow("TBackMoneyDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TBackMoneyDetailFrm*>(d);
        lists << f->NodeId + "|" + f->labatype->text();
        return int(QDialog::Rejected);
    });
    TQryBEBackMoneyStatFrm f(nullptr, "B", kBackMoneyMarch);
    f.show();
    // Enter depends on the row: on a folder it goes down one level, on a partner without children
    // it opens the bill list. The first row is current after a load, so no row is selected here.
    QTest::keyClick(f.sg, Qt::Key_Return); // the folder opens
    EXPECT_EQ(f.CurParId, Folder);
    EXPECT_EQ(rows(f).first(), "1|甲公司|30|50|30|0|120|0");
    QTest::keyClick(f.sg, Qt::Key_Return); // 甲: its bill list
    EXPECT_EQ(lists, QStringList({Jia + "|甲公司        "}));
    // The list of the folder's subtree; Enter, up and Esc do nothing there
    // unless row 1 sits under the root.
    QTest::mouseClick(f.btnList, Qt::LeftButton);
    // Inside the folder the list holds 甲 and 乙 alone, and its total of 570 is the sum of 120 and
    // 450.
    EXPECT_EQ(rows(f), QStringList({"1|甲公司|30|50|30|0|120|0", "2|乙公司|1000|600|1000|0|450|0",
                                    "合计||1030|650|1030|0|570|0"}));
    QTest::keyClick(f.sg, Qt::Key_Return);
    QTest::mouseClick(f.btnUp, Qt::LeftButton);
    QTest::keyClick(f.sg, Qt::Key_Escape);
    // The single entry is the one from Enter on 甲 above; the three actions added none.
    EXPECT_EQ(lists.size(), 1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.CurParId, Folder);
    // Back to the group view of the same level, then up and out.
    QTest::mouseClick(f.btnList, Qt::LeftButton);
    // In the group view Esc first goes up to the root "00000". It closes the window only when
    // pressed again at the root, as the end of the test shows.
    QTest::keyClick(f.sg, Qt::Key_Escape);
    EXPECT_EQ(f.CurParId, "00000");
    EXPECT_TRUE(f.isVisible());
    // The detail button works on the total row never.
    f.SelectRow(4);
    // The root has three rows, 1 to 3, so row 4 is the total, which stands for no partner. The
    // list must not open for it.
    QTest::mouseClick(f.btnDetail, Qt::LeftButton);
    EXPECT_EQ(lists.size(), 1);
    QTest::keyClick(f.sg, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(BackMoney, MissingParentIsSaidAndEmptyLevelWritesNoTotal)
{
    TQryBEBackMoneyStatFrm f(nullptr, "E", kBackMoneyMarch);
    f.show();
    // The titles, two employees and the total.
    ASSERT_EQ(f.sg->rowCount(), 4);
    f.LoadLevel("00001"); // 张三 has no children
    // An empty level keeps the grid's size and blanks the three rows, the former total row
    // included, so no 合计 is left over from the level before.
    EXPECT_EQ(rows(f), QStringList({"|||||||", "|||||||", "|||||||"}));
    QTest::mouseClick(f.btnUp, Qt::LeftButton); // nothing
    EXPECT_TRUE(f.isVisible());

    TQryBEBackMoneyStatFrm w(nullptr, "W", kBackMoneyMarch);
    w.show();
    QTest::keyClick(w.sg, Qt::Key_Return);
    // The folder is deleted while its children are on screen, so the way up no longer finds its
    // parent. The window must say so and stay on the level it shows.
    db().exec("update b_btype set deleted=1 where typeid=?", {Folder});
    // The notice is announced before the click that raises it, and verify() then checks that it
    // came.
    hooks.expect(Expect::notice("没有找见父值!"));
    QTest::mouseClick(w.btnUp, Qt::LeftButton);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(w.CurParId, Folder);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(BackMoney, AnalysisDrillsIntoTheLedger)
{
    QStringList seen;
    hooks.onWindow("TARAPSelectFrm", [](QDialog* d) {
        auto* dlg = static_cast<TARAPSelectFrm*>(d);
        dlg->FormShow();
        // Chooses the payable side, which decides the sign of the opening below.
        dlg->RbAp->setChecked(true);
        dlg->DtpBeginDate->setDate(QDate(2024, 3, 1));
        dlg->DtpEndDate->setDate(QDate(2024, 3, 31));
        dlg->OkClick();
        return int(QDialog::Accepted);
    });
    hooks.onWindow("TBtypeArApDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TBtypeArApDetailFrm*>(d);
        seen << f->windowTitle() + "|" + f->labbtype->text() + "|" + f->labtotal->text() + "|" +
                QString::number(f->billRows());
        return int(QDialog::Rejected);
    });
    TQryBEBackMoneyStatFrm f(nullptr, "W", kBackMoneyMarch);
    f.show();
    // Row 2 of the group view is 丙公司.
    f.SelectRow(2);
    QTest::keyClick(f.sg, Qt::Key_Return);
    // 丙 has 100 receivable now. March raised its receivable by 300 and its payable by 300, which
    // cancel, so it opened at 100 as well; the payable ledger shows that as -100. The 2 is the
    // number of bill rows.
    EXPECT_EQ(seen, QStringList({"应付款-明细账本查询|丙公司      |-100|2"}));
    // The dates and side are asked for before the ledger opens, so the order of the two windows
    // matters.
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TARAPSelectFrm", "TBtypeArApDetailFrm"}));
}

TEST_F(BackMoney, BillListOfAPartnerAndOfAnEmployee)
{
    std::vector<QString> opened;
    // The handler copies t, which changes with the loop, but keeps a reference to opened, which
    // collects the calls of both types.
    for (const char* t : {"21", "23"})
        RegisterBillWindow(t, [&, t](const QString& id, TBillFormMode) { opened.push_back(QString(t) + ":" + id); });
    TBackMoneyDetailFrm f;
    // The kind, node and dates must be set before FormShow, which loads the list from them.
    f.StatKind = "B";
    f.NodeId = Yi;
    f.BeginDate = "2024-03-01";
    f.EndDate = "2024-03-31";
    EXPECT_TRUE(f.FormShow());
    EXPECT_EQ(f.windowTitle(), "客户回款统计明细账本");
    EXPECT_EQ(f.LblKtype->text(), "单位名称:     ");
    EXPECT_EQ(f.sg->cell(5, 0), "经手人");
    auto line = [&](int r) {
        QStringList cells;
        for (int c = 1; c <= 9; ++c)
            cells << f.sg->cell(c, r);
        return cells.join('|');
    };
    EXPECT_EQ(f.billRows(), 4);
    EXPECT_EQ(line(1), "2024-03-07|B1|销售单|摘要B1|李四|1000|现金|0|");
    EXPECT_EQ(line(2), "2024-03-08|B2|收款单|摘要B2|李四|600|现金|0|");
    // Model row 2 is grid row 3, a bill of the reversed pair.
    EXPECT_EQ(f.sg->model()->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    f.show();
    f.selectRow(2);
    QTest::keyClick(f.sg, Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<QString>({"23:" + billIds["B2"]}));
    f.CbSearchType->setFocus();
    // One step down in the filter drops the reversed pair, leaving 2 of the 4 rows. The box needs
    // the focus first to receive the key.
    QTest::keyClick(f.CbSearchType, Qt::Key_Down);
    EXPECT_EQ(f.billRows(), 2);

    TBackMoneyDetailFrm e;
    e.StatKind = "E";
    e.NodeId = "00002";
    e.BeginDate = "2024-03-01";
    e.EndDate = "2024-03-31";
    e.FormShow();
    EXPECT_EQ(e.windowTitle(), "经手人回款统计明细账本");
    // Column 5 shows the other side of the bill: the employee in a partner's list, the partner in
    // an employee's list.
    EXPECT_EQ(e.sg->cell(5, 0), "客户名称");
    EXPECT_EQ(e.sg->cell(5, 1), "乙公司");
    EXPECT_EQ(e.billRows(), 4);
    // An empty range keeps the rows shown.
    e.BeginDate = "2025-01-01";
    e.EndDate = "2025-01-31";
    hooks.expect(Expect::notice("该时间段内没有明细单据！"));
    e.LoadList();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(e.sg->cell(2, 1), "B1");

    std::vector<PrintRequest> printed;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { printed.push_back(r); });
    f.PrintClick();
    e.PrintClick();
    // The two windows are told apart by order: f printed first, then e.
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].key, "QryBBackMoneyDetail");
    EXPECT_EQ(printed[1].key, "QryEBackMoneyDetail");
    using P = std::pair<QString, QString>;
    EXPECT_EQ(printed[0].pairs, (std::vector<P>{{"查询时间", "查询时间：2024-03-01 至 2024-03-31"}}));
}

// A reversed bill's row is red in every cell, its number too; the other
// rows stay black.
TEST_F(BackMoney, RedBillRowIsRedFromItsNumberOn)
{
    TBackMoneyDetailFrm f;
    f.StatKind = "B";
    f.NodeId = Yi;
    f.BeginDate = "2024-03-01";
    f.EndDate = "2024-03-31";
    ASSERT_TRUE(f.FormShow());
    QAbstractItemModel* m = f.sg->model();
    // A row's own colour, else the grid's text colour it shows in.
    const auto shown = [&](int r, int c) {
        // Here r is a grid row and c a model column, so shown(3, 0) reads model row 2 and grid
        // column 1.
        const QVariant own = m->index(r - 1, c).data(Qt::ForegroundRole);
        return own.isValid() ? own.value<QColor>() : f.sg->palette().color(QPalette::Text);
    };
    for (int r : {1, 3}) {
        const QColor want = r == 3 ? QColor(Qt::red) : QColor(Qt::black);
        EXPECT_EQ(shown(r, 0), want) << r;
        EXPECT_EQ(shown(r, 8), want) << r;
    }
    // The row number in grid column 0 is drawn by the vertical header, so its colour is a header
    // value and not a cell value. Section 2 belongs to grid row 3.
    EXPECT_EQ(m->headerData(2, Qt::Vertical, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_NE(m->headerData(0, Qt::Vertical, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    // As drawn: red ink in the number cell of row 3 only.
    f.show();
    // The header is grabbed as an image below, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QHeaderView* numbers = f.sg->verticalHeader();
    auto redInk = [&](int section) {
        const QImage img = numbers->grab(QRect(0, numbers->sectionViewportPosition(section), numbers->width(),
                                               numbers->sectionSize(section)))
                               .toImage();
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Counts clearly red pixels: pure red (255, 0, 0) counts, while black, grey and
                // white do not. The limits leave room for the softened edges of drawn digits.
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++ink;
            }
        return ink;
    };
    // The exact count depends on the font, so it is enough that there is some red here and none in
    // row 1.
    EXPECT_GT(redInk(2), 0);
    EXPECT_EQ(redInk(0), 0);
}

TEST_F(BackMoney, CommandsAskForTheDatesFirst)
{
    auto* w = new TMainFrm;
    // state takes ownership of the new main window and drops the one the fixture made, so the test
    // must not delete w.
    state.reset(w);
    w->LoadSysData();
    w->LoggedIn = true;
    w->IsAdmin = true;
    w->SysSysLog = true;
    RegisterStatisticsCommands(w);
    QStringList kinds;
    hooks.onWindow("TQryBEBackMoneyStatFrm", [&](QDialog* d) {
        kinds << static_cast<TQryBEBackMoneyStatFrm*>(d)->StatKind;
        return int(QDialog::Rejected);
    });
    hooks.onWindow("TDateSelectFrm", [&](QDialog*) { return int(QDialog::Accepted); });
    for (const char* name : {"客户回款统计", "经手人回款统计", "往来分析"})
        EXPECT_TRUE(RunCommand(QString::fromUtf8(name)));
    EXPECT_EQ(kinds, QStringList({"B", "E", "W"}));
    const plat::Rows log = db().query("select summary from syslog order by rowid desc limit 3");
    // The log is read newest first, so row 2 is the oldest of the three entries, that of the first
    // command. Its wording differs from the command's name.
    EXPECT_EQ(log.row(2).str(0), "单位回款统计");
    hooks.onWindow("TDateSelectFrm", [&](QDialog*) { return int(QDialog::Rejected); });
    // Cancelling the dates is no failure: the command still returns true but opens no window, so
    // kinds stays at three.
    EXPECT_TRUE(RunCommand("往来分析"));
    EXPECT_EQ(kinds.size(), 3);
    // The command table is shared by the whole program and now holds commands registered for w. It
    // is emptied so that later tests do not meet them.
    CommandTable::instance().reset();
}

} // namespace
