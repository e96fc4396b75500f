// The posted-bill journal, its condition dialog and the draft list.
#include "../support/datedjournal.h"
#include "../support/fixture.h"
#include "../support/picks.h"
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "common/pub.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "journals/billgrid.h"
#include "journals/billlistfrm.h"
#include "journals/register.h"
#include "masterdata/selectfrm.h"
#include "platform/dates.h"
#include "platform/stringgrid.h"
#include "query/billcondfrm.h"
#include "query/dateselectfrm.h"
#include "query/longread.h"
#include "report/output/qelui.h"
#include "shell/mainfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

using plat::ui::Expect;

// One call of a registered bill window opener, as the opener received it. The mode is kept as a
// plain int, so tests compare it with int(bfmView) or int(bfmEditDraft).
struct Opened {
    QString id, type;
    int mode;
};

// Fixture shared by the dialog, journal and draft tests. It seeds partners, warehouses, employees
// and one product, and replaces the bill windows of types 11, 21, 33 and 41 with openers that only
// record the call in `opened`. Other types, such as the 31 used further down, get no opener here.
class Journals : public ProgramFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because everything below works on its database and its state
        // object.
        ProgramFixture::SetUp();
        // These rows are changed before the state loads its settings. Period 1 then spans the
        // whole of 2024, which matches the period 1 that bill() writes into its headers.
        db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
        state->LoadSysData();
        state->LoadSysCon();
        state->LoggedIn = true;
        state->IsAdmin = true;
        state->Etype2Caption = "业务员";
        // The names come in pairs that tell a literal search from a wildcard one. Taken as a LIKE
        // pattern, "100%" would also match 00004 and "a_b" would also match 00006. The last name
        // carries a single quote, and 00001's name is the beginning of 00002's.
        const char* partners[][2] = {{"00001", "华东公司"}, {"00002", "华东公司分部"}, {"00003", "100%商行"},
                                     {"00004", "1000商行"}, {"00005", "a_b"},          {"00006", "axb"},
                                     {"00007", "O'Brien"}};
        // Each id also serves as the user code, and the parent '00000' puts the partners at the
        // top level.
        for (const auto& p : partners)
            db().exec("insert into b_btype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {p[0], p[0], QString::fromUtf8(p[1])});
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('00001', '00000', 'K1', '总仓')");
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('00002', '00000', 'K2', '分仓')");
        db().exec("insert into b_employee(typeid, parid, usercode, fullname) values('00001', '00000', 'E1', '张三')");
        db().exec("insert into b_employee(typeid, parid, usercode, fullname) values('00002', '00000', 'E2', '李四')");
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname) values('00001', '00000', 'P1', '钢笔')");
        ClearBillWindows();
        // The openers capture this fixture, so they may not outlive it; TearDown clears them
        // again. The type is copied into each lambda because the loop variable is gone when the
        // opener runs.
        for (const char* t : {"11", "21", "33", "41"})
            RegisterBillWindow(t, [this, type = QString::fromLatin1(t)](const QString& id, TBillFormMode mode) {
                // The call is recorded before onOpen runs, so the record is there whatever the
                // test's own action does.
                opened.push_back({id, type, int(mode)});
                if (onOpen) onOpen(id);
            });
    }
    void TearDown() override
    {
        // Cleared while the fixture still exists, because the registered openers hold its `this`
        // pointer.
        ClearBillWindows();
        ProgramFixture::TearDown();
    }
    // A bill header; returns its id.
    int bill(const char* code, const char* type, const char* date, int ifcheck, const char* btype = "00001",
             double total = 10, int redword = 0, const char* summary = "", const char* comment = "",
             const char* ktype = "00001")
    {
        // The next free id, or 1 when the table is empty. Ids therefore rise in the order of the
        // calls, and the newest bill has the highest one.
        const int id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toInt();
        // Quantity 2, received 1.5 and paid 0 are the same for every bill made here, so expected
        // totals follow from the count: six bills give 12, 9 and 0. Both employees are fixed too.
        // The posting time is filled only when ifcheck is set; a draft is bound a null string
        // instead.
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, etypeid, "
                  "etypeid2, bille, ifcheck, redword, total, qty, atypeid, intotal, outtotal, summary, comment, "
                  "period, detailcount, passtime) values(?,?,?,?,?,?,'','00001','00002','00000',?,?,?,2,'',1.5,0,?,?,"
                  "1,1,?)",
                  {id, QString::fromUtf8(code), type, date, btype, ktype, ifcheck, redword, total,
                   QString::fromUtf8(summary), QString::fromUtf8(comment),
                   ifcheck ? QString("2024-03-05 10:00:00") : QString()});
        return id;
    }
    // The codes in the grid's bill rows.
    static QStringList codes(TBillRowListFrm* w)
    {
        // Row 0 holds the column titles, so bills run from 1 to billRows(). A totals row below
        // them is left out, which lets one helper serve the journal and the draft list alike.
        QStringList out;
        for (int r = 1; r <= w->billRows(); ++r)
            out << w->sg->cell(BlCode, r);
        return out;
    }
    // Calls in the order they were made. Nothing empties it within a test, so tests check the
    // growing size as well as the entries.
    std::vector<Opened> opened;
    // Optional action run inside the opener, in place of what a user would change while the bill
    // window is open. Empty means the call is only recorded.
    std::function<void(const QString&)> onOpen;
};

// ---- condition dialog ----

TEST_F(Journals, ConditionDialogBuildsTheConditionWithBoundValues)
{
    TBillConfitionFrm dlg;
    dlg.FormShow();
    // The first opening shows the stored defaults, the widest range the seeded settings give.
    EXPECT_EQ(dlg.DtpBeginDate->date(), QDate(2000, 1, 1));
    EXPECT_EQ(dlg.DtpEndDate->date(), QDate(2099, 12, 31));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.DtpBeginDate->setDate(QDate(2024, 3, 1));
    dlg.DtpEndDate->setDate(QDate(2024, 3, 31));
    // Confirmed with the name fields blank and no type chosen: the condition then consists of the
    // date range alone, with both days as bound values instead of text inside the statement.
    dlg.OkClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Where, plat::Sql("i.billdate between ? and ?", {"2024-03-01", "2024-03-31"}));
    // nothing remembered while unticked
    EXPECT_EQ(sysdata("SearchBeginDate"), "2000-01-01");

    // A second dialog with every field filled. The first one stored nothing, so this one opens on
    // the default range again, and those two days lead the expected values.
    TBillConfitionFrm all;
    all.FormShow();
    all.EdtBtype->setText("b");
    all.EdtEtype->setText("e");
    all.EdtEtype2->setText("e2");
    all.EdtKtype->setText("k");
    // Chosen by position in the list; the text check below makes sure position 19 still is the
    // intended type, whose code "57" is then expected among the values.
    all.CbbBillType->setCurrentIndex(19); // "固定资产购买"
    EXPECT_EQ(all.CbbBillType->currentText(), "固定资产购买");
    all.EdtBillCode->setText("c");
    all.EdtSummary->setText("s");
    all.EdtComment->setText("m");
    all.CbxRem->setChecked(true);
    all.OkClick();
    // Where is optional and stays empty until the dialog is confirmed, so this check guards the
    // dereference below.
    ASSERT_TRUE(all.Where);
    const plat::Sql& w = *all.Where;
    // Typed text is bound between percent signs for a "contains" match, while the dates and the
    // type code are bound as they are. The order matters, since values are matched to the
    // placeholders by position.
    EXPECT_EQ(w.values(),
              (plat::Params{"2000-01-01", "2099-12-31", "%b%", "%e%", "%e2%", "%k%", "57", "%c%", "%s%", "%m%"}));
    // Each search starts at the previous hit and must land beyond it. This proves that the columns
    // stand in the statement in the same order as their values above; a missing column gives -1
    // and fails too.
    int at = 0;
    for (const char* col : {"b.fullname", "e.fullname", "e2.fullname", "k.fullname", "i.billtype", "i.billcode",
                            "i.summary", "i.comment"}) {
        const int pos = w.text().indexOf(QString::fromLatin1(col), at);
        EXPECT_GT(pos, at) << col;
        at = pos;
    }
    EXPECT_EQ(all.BillTypeItems().size(), 30u);
    // The box was ticked this time, but the range confirmed was the default one, so the stored
    // days read the same as before.
    EXPECT_EQ(sysdata("SearchBeginDate"), "2000-01-01");
    EXPECT_EQ(sysdata("SearchEndDate"), "2099-12-31");
}

TEST_F(Journals, ConditionDialogRemembersDatesAndCancelKeepsTheCondition)
{
    TBillConfitionFrm dlg;
    dlg.FormShow();
    dlg.DtpBeginDate->setDate(QDate(2024, 2, 1));
    dlg.DtpEndDate->setDate(QDate(2024, 2, 29));
    // Ticking the box is what makes OkClick store the range as the new default.
    dlg.CbxRem->setChecked(true);
    dlg.OkClick();
    EXPECT_EQ(sysdata("SearchBeginDate"), "2024-02-01");
    EXPECT_EQ(sysdata("SearchEndDate"), "2024-02-29");

    TBillConfitionFrm again;
    again.FormShow();
    EXPECT_EQ(again.DtpBeginDate->date(), QDate(2024, 2, 1));
    // A field is filled before cancelling, to show that typed input alone never produces a
    // condition.
    again.EdtBtype->setText("x");
    again.CancelClick();
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_FALSE(again.Where);

    // the date dialog of the draft list reads and writes the same defaults
    TDateSelectFrm d;
    d.FormShow();
    EXPECT_EQ(d.DtpEndDate->date(), QDate(2024, 2, 29));
    // The new end day goes into the answer but not into the stored defaults, because the remember
    // box was left alone. The setting stays at the day the condition dialog stored.
    d.DtpEndDate->setDate(QDate(2024, 3, 9));
    d.OkClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Answer().endDate, "2024-03-09");
    EXPECT_EQ(sysdata("SearchEndDate"), "2024-02-29");
}

TEST_F(Journals, ABrokenStoredDateOpensWithToday)
{
    db().exec("update sysdata set subvalue='not a date' where subname='SearchBeginDate'");
    // The hook stands in for running the dialog modally: it opens the form, confirms it and
    // returns 1, the value of QDialog::Accepted.
    hooks.onWindow("TBillConfitionFrm", [](QDialog* d) {
        auto* f = static_cast<TBillConfitionFrm*>(d);
        f->FormShow();
        f->OkClick();
        return 1;
    });
    const std::optional<BillCondition> got = RunBillCondition(nullptr);
    EXPECT_TRUE(got);
    ASSERT_TRUE(got);
    // Only the unreadable begin date falls back to the program's current day, which is 5 March
    // 2024 in these tests. The end date is still readable and keeps its stored value.
    EXPECT_EQ(got->beginDate, "2024-03-05");
    EXPECT_EQ(got->endDate, "2099-12-31");
}

// A year of the posted-bill journal and of the drafts is read by a scan;
// over a day the planner takes the index of posted bills or drafts.
TEST_F(Journals, AYearByAScanADayThroughTheIndexes)
{
    PostAYear(db());
    // Builds the statement a user would get for a range: the days pass through the dialog first,
    // then into a list window that is never shown. FormShow must run before the dates are set,
    // since it loads the stored ones into the same editors.
    auto journal = [](const QString& begin, const QString& end) {
        TBillConfitionFrm dlg;
        dlg.FormShow();
        dlg.DtpBeginDate->setDate(plat::parseDate(begin));
        dlg.DtpEndDate->setDate(plat::parseDate(end));
        dlg.OkClick();
        TBillListFrm f;
        f.Condition = {dlg.BeginDate, dlg.EndDate, dlg.Where.value_or(plat::Sql())};
        return f.Statement();
    };
    // The draft list takes its range as plain text, so no dialog is needed to get its statement.
    auto drafts = [](const QString& begin, const QString& end) {
        TBillDrfListFrm f;
        f.BeginDate = begin;
        f.EndDate = end;
        return f.Statement();
    };
    ExpectDatePlans(db(), journal, false);
    ExpectDatePlans(db(), drafts, false);
}

// ---- posted-bill journal ----

class Journal : public Journals {
protected:
    // Eight posted bills and one draft, placed around the March range that condition() uses. JH-1
    // and JH-8 lie one day outside it and JH-2 and XS-4 on its edges, so six bills remain. Their
    // amounts add up to 200 + 300 + 400 + 50 + 60 + 70 = 1080.
    void SetUp() override
    {
        Journals::SetUp();
        // posted bills
        bill("JH-1", "11", "2024-02-29", 1, "00001", 100);
        bill("JH-2", "11", "2024-03-01", 1, "00002", 200, 0, "首日", "备注");
        // XS-3 and XS-4 are the two red bills. Their summaries and comments differ just where a
        // wildcard would blur them: "100%" against "1000", and a quote against an underscore.
        bill("XS-3", "21", "2024-03-15", 1, "00003", 300, 1, "100%", "a'b");
        bill("XS-4", "21", "2024-03-31", 1, "00004", 400, 1, "1000", "a_b");
        // The only bill of the second warehouse, which the warehouse case relies on.
        bill("DB-5", "33", "2024-03-20", 1, "00005", 50, 0, "", "", "00002");
        bill("FY-6", "41", "2024-03-21", 1, "00006", 60);
        bill("XS-7", "21", "2024-03-22", 1, "00007", 70);
        bill("JH-8", "11", "2024-04-01", 1, "00001", 800);
        // drafts are not listed
        bill("JH-9", "11", "2024-03-10", 0, "00001", 900);
    }
    // Runs the condition dialog with its fields set by fill, confirmed.
    BillCondition condition(const std::function<void(TBillConfitionFrm&)>& fill)
    {
        TBillConfitionFrm dlg;
        dlg.FormShow();
        // March is set before fill runs, so a test that needs other days can overwrite them there.
        dlg.DtpBeginDate->setDate(QDate(2024, 3, 1));
        dlg.DtpEndDate->setDate(QDate(2024, 3, 31));
        fill(dlg);
        dlg.OkClick();
        EXPECT_TRUE(dlg.Where);
        // The check above reports an empty Where without ending the test; value_or then keeps this
        // line from reading an empty optional.
        return {dlg.BeginDate, dlg.EndDate, dlg.Where.value_or(plat::Sql())};
    }
};

TEST_F(Journal, ListsPostedBillsByCondition)
{
    // Each case fills the dialog in one way and names the bills that must remain, in list order.
    // The text cases show that percent, underscore and quote count as ordinary characters: "%"
    // alone finds only XS-3, whose partner has that sign in its name. Codes match without regard
    // to case, so "xs-" finds the XS bills.
    const struct {
        const char* name;
        std::function<void(TBillConfitionFrm&)> fill;
        QStringList expected;
    } cases[] = {
        {"range, first and last day included",
         [](TBillConfitionFrm&) {},
         {"JH-2", "XS-3", "XS-4", "DB-5", "FY-6", "XS-7"}},
        {"partner name contained", [](TBillConfitionFrm& d) { d.EdtBtype->setText("华东公司"); }, {"JH-2"}},
        {"percent literal", [](TBillConfitionFrm& d) { d.EdtBtype->setText("100%"); }, {"XS-3"}},
        {"percent alone", [](TBillConfitionFrm& d) { d.EdtBtype->setText("%"); }, {"XS-3"}},
        {"underscore literal", [](TBillConfitionFrm& d) { d.EdtBtype->setText("a_b"); }, {"DB-5"}},
        {"quote", [](TBillConfitionFrm& d) { d.EdtBtype->setText("O'B"); }, {"XS-7"}},
        {"injection", [](TBillConfitionFrm& d) { d.EdtBtype->setText("' or '1'='1"); }, {}},
        {"bill type", [](TBillConfitionFrm& d) { d.CbbBillType->setCurrentIndex(4); }, {"XS-3", "XS-4", "XS-7"}},
        {"warehouse of ktypeid", [](TBillConfitionFrm& d) { d.EdtKtype->setText("分"); }, {"DB-5"}},
        {"employees",
         [](TBillConfitionFrm& d) {
             // Every bill from bill() has the same two employees, so filling both fields must keep
             // all six rows. It shows that the two names are looked up through separate columns.
             d.EdtEtype->setText("张");
             d.EdtEtype2->setText("李");
         },
         {"JH-2", "XS-3", "XS-4", "DB-5", "FY-6", "XS-7"}},
        {"bill code", [](TBillConfitionFrm& d) { d.EdtBillCode->setText("xs-"); }, {"XS-3", "XS-4", "XS-7"}},
        {"summary literal", [](TBillConfitionFrm& d) { d.EdtSummary->setText("0%"); }, {"XS-3"}},
        {"comment quote", [](TBillConfitionFrm& d) { d.EdtComment->setText("a'b"); }, {"XS-3"}},
        {"comment underscore", [](TBillConfitionFrm& d) { d.EdtComment->setText("_"); }, {"XS-4"}},
    };
    for (const auto& c : cases) {
        const BillCondition where = condition(c.fill);
        TBillListFrm w;
        w.Condition = where;
        // FormShow loads the list and reports an empty result, so the notice has to be expected
        // before that call.
        if (c.expected.isEmpty()) hooks.expect(Expect::notice("该时间段内没有业务单据！"));
        w.FormShow();
        EXPECT_EQ(codes(&w), c.expected) << c.name;
        // Verified inside the loop so that a missing notice is reported with the name of its case.
        EXPECT_TRUE(hooks.verify()) << c.name;
    }
}

TEST_F(Journal, RowsTotalsAndRedFilter)
{
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    TBillListFrm w;
    w.Condition = where;
    w.FormShow();
    plat::StringGrid* sg = w.sg;
    EXPECT_EQ(w.windowTitle(), "经营历程");
    EXPECT_EQ(sg->colCount(), 30);
    EXPECT_EQ(sg->cell(7, 0), "业务员");
    EXPECT_EQ(w.LabDate->text(), "查询时间：2024-03-01 至 2024-03-31      ");
    // Six bills plus the title row and the totals row. The bills stand in rows 1 to 6 and the
    // totals in row 7.
    EXPECT_EQ(sg->rowCount(), 6 + 2);
    const QStringList row = sg->rowTexts(2);
    // The first seventeen columns of XS-3, the second bill by date. The row shows names in place
    // of the stored ids, the whole amount 300 without decimals and the fractional receipt as 1.50.
    EXPECT_EQ(row.mid(0, 17),
              (QStringList{"2", "2024-03-15", "XS-3", "销售单", "100%商行", "总仓", "张三", "李四", "系统管理员", "2",
                           "300", "100%", "1.50", "0", "a'b", "1", "2024-03-05 10:00:00"}));
    // Columns further right carry raw values for the window's own use: the type code behind the
    // shown type name, and the red mark, 1 for this bill.
    EXPECT_EQ(row.value(BlBillType), "21");
    EXPECT_EQ(row.value(BlLast), "1");
    // totals: quantity, amount, received, paid
    EXPECT_EQ(sg->cell(0, 7), "合计");
    // Sums over the six rows: 6 × 2 = 12 for the quantity, 1080 for the amount and 6 × 1.5 = 9
    // received.
    EXPECT_EQ(sg->cell(BlQty, 7), "12");
    EXPECT_EQ(sg->cell(BlTotal, 7), "1080");
    EXPECT_EQ(sg->cell(BlInTotal, 7), "9");
    EXPECT_EQ(sg->cell(BlOutTotal, 7), "0");
    EXPECT_TRUE(sg->cell(BlDate, 7).isEmpty());

    w.CbSearchType->setCurrentIndex(1); // reloads at once
    // The second choice drops the red bills XS-3 and XS-4. Four rows remain, so the totals move up
    // to row 5 and the amount becomes 1080 - 300 - 400 = 380.
    EXPECT_EQ(codes(&w), (QStringList{"JH-2", "DB-5", "FY-6", "XS-7"}));
    EXPECT_EQ(sg->cell(BlTotal, 5), "380");

    // a new window starts at "全部显示"
    TBillListFrm again;
    again.Condition = where;
    again.FormShow();
    EXPECT_EQ(again.CbSearchType->currentIndex(), 0);
    EXPECT_EQ(again.billRows(), 6);
}

// Printed through the print front end with its delivered template: the
// total row holds the journal's totals.
TEST_F(Journal, PrintedTotalRowIsTheWindows)
{
    // The printed figures are read back out of the PDF with this tool, so without it there is
    // nothing to compare.
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    TBillListFrm w;
    w.Condition = condition([](TBillConfitionFrm&) {});
    w.FormShow();
    w.resize(1280, 800);
    // The window is shown at a fixed size because the print button is pressed with a real mouse
    // click rather than by calling its handler.
    w.show();
    auto* print = w.findChild<QPushButton*>("btnPrint");
    ASSERT_TRUE(print);
    const PrintedTotals p =
        printThroughFrontEnd(hooks, path("journal.pdf"), [&] { QTest::mouseClick(print, Qt::LeftButton); });
    // Both checks compare the printed page with the grid still open on screen, so the expected
    // figures come from the window and are not repeated here.
    expectWindowTotals(p, *w.sg, "BillList");
    expectPrintReadsWhole(p, *w.sg, true, "BillList");
}

TEST_F(Journal, ViewOpensTheSelectedBillReadOnly)
{
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    TBillListFrm w;
    w.Condition = where;
    w.FormShow();
    // Row 4 is DB-5, whose type 33 shows that the opener is picked by the type of the selected
    // row.
    w.selectRow(4);
    w.ShowBill();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, w.sg->cell(BlBillId, 4));
    EXPECT_EQ(opened[0].type, "33");
    EXPECT_EQ(opened[0].mode, int(bfmView));
    // the totals row holds no bill
    w.selectRow(7);
    w.ShowBill();
    EXPECT_EQ(opened.size(), 1u);
    // "最后一行" is the last bill row
    w.LastRow();
    // Row 6 and not 7: the jump stops at the last bill instead of the totals below it.
    EXPECT_EQ(w.sg->currentRow(), 6);
    w.FirstRow();
    EXPECT_EQ(w.sg->currentRow(), 1);
    // Enter in the grid opens like a double-click
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key event is sent straight to the grid, so the window needs neither to be shown nor to
    // have the focus. FirstRow left JH-2 selected, hence type 11.
    QCoreApplication::sendEvent(w.sg, &enter);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].type, "11");
}

TEST_F(Journal, RedReversalRefusesRedRowsAsksAndReloads)
{
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    TBillListFrm w;
    w.Condition = where;
    std::vector<QString> reversed;
    bool answer = true;
    // The first action, for copying, is left empty; the second stands in for the reversal. It
    // marks the bill red in the database only when it reports success, so that a reload has a
    // change to show.
    w.setBillActions({}, [&](const QString& id, const QString&) {
        reversed.push_back(id);
        if (answer) db().exec("update billindex set redword=1 where billid=?", {id});
        return answer;
    });
    w.FormShow();
    hooks.strictNotices = true;
    // Row 2 is XS-3. The action must not run at all here, which the empty list below proves.
    w.selectRow(2); // already red: refused without a question
    hooks.expect(Expect::notice("该单据已经是单据红冲了，不能再次被红字反冲！"));
    w.RedClick();
    EXPECT_TRUE(reversed.empty());

    w.selectRow(1);
    // The same row is tried twice. Answering No must leave the action uncalled and the row
    // selected, since the next RedClick works without selecting it again.
    hooks.expect(Expect::question("请确认要红冲选中的单据吗？", plat::ui::No));
    w.RedClick();
    EXPECT_TRUE(reversed.empty());

    hooks.expect(Expect::question("请确认要红冲选中的单据吗？", plat::ui::Yes));
    hooks.expect(Expect::notice("单据红冲成功！"));
    w.RedClick();
    ASSERT_EQ(reversed.size(), 1u);
    // The grid shows the mark that the action wrote into the database, so the list was read again
    // after the success. The bill stays in row 1 because the default filter also shows red bills.
    EXPECT_EQ(w.sg->cell(BlLast, 1), "1"); // reloaded

    answer = false;
    // DB-5 is not red, so the question is asked and the action is called, which brings the count
    // to 2. Its false result must lead to the failure notice.
    w.selectRow(4);
    hooks.expect(Expect::question("请确认要红冲选中的单据吗？", plat::ui::Yes));
    hooks.expect(Expect::notice("单据红冲失败！"));
    w.RedClick();
    EXPECT_EQ(reversed.size(), 2u);
    EXPECT_TRUE(hooks.verify());
}

TEST_F(Journal, CopyReportsAndLeavesTheList)
{
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    TBillListFrm w;
    w.Condition = where;
    // Without a copy action the button is disabled; setBillActions is called only after this
    // check.
    EXPECT_FALSE(w.BtnCopy->isEnabled());
    bool result = true;
    QString copied;
    w.setBillActions(
        [&](const QString& id, const QString&) {
            copied = id;
            return result;
        },
        {});
    w.FormShow();
    hooks.strictNotices = true;
    // On the totals row the action must not be called and no notice is expected.
    w.selectRow(7); // totals row
    w.CopyClick();
    EXPECT_TRUE(copied.isEmpty());
    w.selectRow(3);
    hooks.expect(Expect::notice("单据复制成功，请到业务草稿中查看！"));
    w.CopyClick();
    // The action has to receive the id of the selected row, XS-4, and not its row number or code.
    EXPECT_EQ(copied, w.sg->cell(BlBillId, 3));
    // The lambda holds `result` by reference, so this alone turns the next copy into a failure.
    // The row is still selected.
    result = false;
    hooks.expect(Expect::notice("单据复制失败！"));
    w.CopyClick();
    EXPECT_TRUE(hooks.verify());
}

TEST_F(Journal, NewConditionRewritesTheLabelOnlyWhenConfirmed)
{
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    TBillListFrm w;
    w.Condition = where;
    w.FormShow();
    // Answers the dialog that SearchClick opens. Its fields start blank, so the new condition
    // consists of the April range alone.
    hooks.onWindow("TBillConfitionFrm", [](QDialog* d) {
        auto* c = static_cast<TBillConfitionFrm*>(d);
        c->FormShow();
        EXPECT_TRUE(c->EdtBtype->text().isEmpty());
        c->DtpBeginDate->setDate(QDate(2024, 4, 1));
        c->DtpEndDate->setDate(QDate(2024, 4, 30));
        c->OkClick();
        return 1;
    });
    w.SearchClick();
    // Only JH-8 lies in April. The label is trimmed in the next check because the window pads its
    // text with trailing spaces.
    EXPECT_EQ(codes(&w), QStringList{"JH-8"});
    EXPECT_EQ(w.LabDate->text().trimmed(), "查询时间：2024-04-01 至 2024-04-30");
    // This hook replaces the confirming one. Cancelling must leave both the condition and the rows
    // as they were, so JH-8 is still listed afterwards.
    hooks.onWindow("TBillConfitionFrm", [](QDialog* d) {
        static_cast<TBillConfitionFrm*>(d)->FormShow();
        static_cast<TBillConfitionFrm*>(d)->CancelClick();
        return 0;
    });
    w.SearchClick();
    EXPECT_EQ(codes(&w), QStringList{"JH-8"});
}

// ---- draft list ----

class Drafts : public Journals {
protected:
    // A purchase draft of one line that posting accepts.
    int purchase(const char* code, const char* date = "2024-03-05")
    {
        const int id = bill(code, "11", date, 0, "00001", 20);
        // bill() writes a receipt of 1.5 into each header. It is cleared here, and the line of 2 ×
        // 10 = 20 inserted below agrees with the header's quantity and total.
        db().exec("update billindex set intotal=0, outtotal=0, qty=2 where billid=?", {id});
        db().exec("insert into buybill(billid, orderid, ptypeid, qty, price, total, comment) "
                  "values(?, 1, '00001', 2, 10, 20, '')",
                  {id});
        return id;
    }
    int rowOf(TBillDrfListFrm& w, const QString& code)
    {
        // Gives the grid row of a code, or -1 when it is not listed. The comparison is exact, so
        // "jh-3" and "JH-3" are found as two different rows, and an empty code finds the draft
        // that has none.
        for (int r = 1; r <= w.billRows(); ++r)
            if (w.sg->cell(BlCode, r) == code) return r;
        return -1;
    }
};

TEST_F(Drafts, ListsTheDraftsOfTheRange)
{
    bill("C-1", "11", "2024-02-29", 0);
    const int first = bill("C-2", "21", "2024-03-01", 0);
    bill("C-3", "11", "2024-03-31", 0);
    bill("C-4", "11", "2024-04-01", 0);
    bill("C-5", "11", "2024-03-10", 1); // posted
    // This account id is what the list must resolve to a name: the last column of the first row is
    // checked for it below.
    db().exec("update billindex set atypeid=? where billid=?", {"0000100003", first});
    TBillDrfListFrm w;
    w.BeginDate = "2024-03-01";
    w.EndDate = "2024-03-31";
    w.FormShow();
    EXPECT_EQ(w.windowTitle(), "业务草稿");
    // C-1 and C-4 lie one day outside the range and C-5 is already posted, while both edge days
    // are listed.
    EXPECT_EQ(codes(&w), (QStringList{"C-2", "C-3"}));
    EXPECT_EQ(w.LabDate->text(), "查询时间：2024-03-01 至 2024-03-31      ");
    EXPECT_EQ(w.sg->cell(7, 0), "业务员");
    EXPECT_TRUE(w.sg->cell(BlPassTime, 0).isEmpty());
    EXPECT_TRUE(w.sg->cell(BlLast, 0).isEmpty());
    EXPECT_EQ(w.sg->cell(BlLast, 1), "现金");
    EXPECT_EQ(w.sg->cell(BlType, 1), "销售单");
    // The title row and two drafts. Unlike the journal, this list adds no totals row.
    EXPECT_EQ(w.sg->rowCount(), 3);

    // another range through "时间范围&S"
    hooks.onWindow("TDateSelectFrm", [](QDialog* d) {
        auto* f = static_cast<TDateSelectFrm*>(d);
        f->FormShow();
        // Begin and end are the same day, which must still find the bill dated on that day.
        f->DtpBeginDate->setDate(QDate(2024, 4, 1));
        f->DtpEndDate->setDate(QDate(2024, 4, 1));
        f->OkClick();
        return 1;
    });
    w.SearchClick();
    EXPECT_EQ(codes(&w), QStringList{"C-4"});
    EXPECT_EQ(w.LabDate->text().trimmed(), "查询时间：2024-04-01 至 2024-04-01");

    hooks.strictNotices = true;
    // LoadList reads the range from these members, so a test can change it without going through
    // the dialog.
    w.BeginDate = "2025-01-01";
    w.EndDate = "2025-12-31";
    hooks.expect(Expect::notice("该时间段内没有业务草稿！"));
    w.LoadList();
    EXPECT_EQ(w.billRows(), 0);
    // With no drafts an empty row stays below the titles. Selecting it must not make the three
    // commands below act on anything.
    EXPECT_TRUE(w.sg->rowTexts(1).join("").isEmpty());
    w.selectRow(1);
    w.ModifyClick();
    w.PostClick();
    w.DeleteClick(); // no question without a bill
    EXPECT_TRUE(opened.empty());
}

TEST_F(Drafts, EditOpensTheDraftAndReloadsAfterwards)
{
    const int id = bill("C-1", "11", "2024-03-05", 0);
    TBillDrfListFrm w;
    w.BeginDate = "2024-03-01";
    w.EndDate = "2024-03-31";
    w.FormShow();
    // Plays the user who changes the code while the draft is open. Seeing C-9 in the list
    // afterwards proves that the rows are read again after the opener returns, not before.
    onOpen = [this](const QString& billId) {
        db().exec("update billindex set billcode='C-9' where billid=?", {billId});
    };
    w.selectRow(1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w.sg, &enter);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, QString::number(id));
    EXPECT_EQ(opened[0].mode, int(bfmEditDraft));
    EXPECT_EQ(codes(&w), QStringList{"C-9"});
}

TEST_F(Drafts, PostingChecksTheCodeFirst)
{
    // Besides its other type this bill is dated outside the listed range, so the check for
    // repeated codes has to look beyond the rows on screen.
    bill("JH-1", "21", "2023-12-01", 1); // posted bill of another type carrying the code
    const int copy = purchase("JH-1");
    const int nocode = purchase("");
    const int good = purchase("JH-2");
    const int lower = purchase("jh-3");
    // A draft, not a posted bill, and yet it blocks "jh-3". It lies in the range as well, so the
    // list holds five drafts in all.
    bill("JH-3", "21", "2024-03-06", 0); // codes compare without case
    hooks.strictNotices = true;
    TBillDrfListFrm w;
    w.BeginDate = "2024-03-01";
    w.EndDate = "2024-03-31";
    w.FormShow();
    ASSERT_EQ(w.billRows(), 5);

    // Rows are looked up by code before every step because each posting or edit may reload the
    // list and move them.
    w.selectRow(rowOf(w, "JH-1"));
    hooks.expect(Expect::notice("该单据编号【JH-1】重复，请修改后再过账"));
    w.PostClick();
    // A refused code leads straight to the editing window of that draft, so the user can correct
    // it at once.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, QString::number(copy));
    EXPECT_EQ(opened[0].mode, int(bfmEditDraft));

    w.selectRow(rowOf(w, "jh-3"));
    hooks.expect(Expect::notice("该单据编号【jh-3】重复，请修改后再过账"));
    w.PostClick();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].id, QString::number(lower));

    // no code: opened for editing without a message
    w.selectRow(rowOf(w, ""));
    w.PostClick();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].id, QString::number(nocode));
    EXPECT_TRUE(hooks.verify());

    // refused by posting: still listed
    state->IsAdmin = false;
    state->UserRights = QString(90, '1');
    state->UserRights[85] = '0';
    w.selectRow(rowOf(w, "JH-2"));
    hooks.expect(Expect::notice("权限"));
    hooks.expect(Expect::notice("单据过账失败！"));
    w.PostClick();
    EXPECT_EQ(rowOf(w, "JH-2") > 0, true);

    state->IsAdmin = true;
    w.selectRow(rowOf(w, "JH-2"));
    hooks.expect(Expect::notice("单据过账成功！"));
    w.PostClick();
    EXPECT_TRUE(hooks.verify());
    // Posting is confirmed in the database as well as in the list: the bill is marked posted, its
    // row is gone and four of the five drafts remain.
    EXPECT_EQ(db().scalar("select ifcheck from billindex where billid=?", {good}).toInt(), 1);
    EXPECT_EQ(rowOf(w, "JH-2"), -1);
    EXPECT_EQ(w.billRows(), 4);
}

TEST_F(Drafts, DeleteAsksAndReportsWhatHappened)
{
    const int a = purchase("D-1");
    const int b = purchase("D-2");
    const int c = purchase("D-3");
    hooks.strictNotices = true;
    TBillDrfListFrm w;
    w.BeginDate = "2024-03-01";
    w.EndDate = "2024-03-31";
    w.FormShow();

    // Row 1 is D-1. It stays selected after the No, so the second attempt needs no new selection.
    w.selectRow(1);
    hooks.expect(Expect::question("请确认要删除选中的单据吗？", plat::ui::No));
    w.DeleteClick();
    EXPECT_EQ(w.billRows(), 3);

    hooks.expect(Expect::question("请确认要删除选中的单据吗？", plat::ui::Yes));
    hooks.expect(Expect::notice("删除单据成功！"));
    w.DeleteClick();
    EXPECT_EQ(codes(&w), (QStringList{"D-2", "D-3"}));
    // The lines must go together with the header, otherwise the deleted draft would leave rows
    // behind in buybill.
    EXPECT_EQ(db().scalar("select count(*) from buybill where billid=?", {a}).toInt(), 0);

    // posted by another workstation meanwhile
    db().exec("update billindex set ifcheck=1 where billid=?", {b});
    w.selectRow(1);
    hooks.expect(Expect::question("请确认要删除选中的单据吗？", plat::ui::Yes));
    hooks.expect(Expect::notice("该单据已经被别人过账！"));
    hooks.expect(Expect::notice("删除单据失败！"));
    w.DeleteClick();
    // The failed deletion does not reload: D-2 is still listed although it is posted by now.
    EXPECT_EQ(codes(&w), (QStringList{"D-2", "D-3"}));

    // deleted by another workstation meanwhile; the last draft leaves an empty list
    db().exec("delete from billindex where billid=?", {c});
    w.selectRow(2);
    hooks.expect(Expect::question("请确认要删除选中的单据吗？", plat::ui::Yes));
    hooks.expect(Expect::notice("原单据已经被删除！"));
    hooks.expect(Expect::notice("删除单据成功！"));
    hooks.expect(Expect::notice("该时间段内没有业务草稿！"));
    w.DeleteClick();
    EXPECT_EQ(w.billRows(), 0);
    EXPECT_TRUE(hooks.verify());
}

TEST_F(Drafts, MenuCommandsShowTheirDialogsFirst)
{
    auto* main = new TMainFrm;
    // The state object takes over the main window, so no test deletes it. The login flags set in
    // SetUp belonged to the object replaced here and have to be set again.
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = false;
    main->UserRights = QString(90, '1');
    RegisterJournalCommands(main);
    // One hook serves both dialogs, so it looks at the class name to know which type to cast to.
    // The comma expression confirms the form and then yields 1 as the dialog's result.
    for (const char* window : {"TBillConfitionFrm", "TDateSelectFrm"})
        hooks.onWindow(window, [](QDialog* d) {
            return d->metaObject()->className() == QByteArray("TDateSelectFrm")
                ? (static_cast<TDateSelectFrm*>(d)->OkClick(), 1)
                : (static_cast<TBillConfitionFrm*>(d)->OkClick(), 1);
        });
    hooks.onWindow("TBillListFrm", [](QDialog*) { return 0; });
    hooks.onWindow("TBillDrfListFrm", [](QDialog*) { return 0; });
    EXPECT_TRUE(RunCommand("经营历程"));
    EXPECT_TRUE(RunCommand("业务草稿"));
    // The order is the point: each command shows its question first and its list only after the
    // answer.
    EXPECT_EQ(hooks.modalsShown,
              (std::vector<QString>{"TBillConfitionFrm", "TBillListFrm", "TDateSelectFrm", "TBillDrfListFrm"}));

    // cancelled dialogs open nothing; without the right nothing is shown
    hooks.modalsShown.clear();
    // A dialog without a hook counts as cancelled but is still noted in modalsShown. That is how
    // the test sees that the question came up and no list followed.
    hooks.windows.erase("TBillConfitionFrm");
    hooks.windows.erase("TDateSelectFrm");
    EXPECT_TRUE(RunCommand("经营历程"));
    EXPECT_TRUE(RunCommand("业务草稿"));
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TBillConfitionFrm", "TDateSelectFrm"}));
    hooks.modalsShown.clear();
    // Both rights are withdrawn before either command runs, so each must be refused with its own
    // notice, before even its dialog appears.
    main->UserRights[29] = '0';
    main->UserRights[30] = '0';
    hooks.expect(Expect::notice("没有此项功能的权限!"));
    hooks.expect(Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("业务草稿"));
    EXPECT_FALSE(RunCommand("经营历程"));
    EXPECT_TRUE(hooks.modalsShown.empty());
    // The commands were registered with this test's main window, so the table is emptied before
    // that window goes away.
    CommandTable::instance().reset();
}

// Enter on the shown date dialog of "业务草稿", pressed where the clerk's
// focus is: the dates walk on to 确定 and press it, the check box presses
// it at once, a focused 取消 cancels; the list opens only after 确定.
TEST_F(Drafts, EnterInTheDateDialogPressesItsDefaultButton)
{
    auto* main = new TMainFrm;
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = true;
    RegisterJournalCommands(main);
    int lists = 0;
    hooks.onWindow("TBillDrfListFrm", [&](QDialog*) { return ++lists, 0; });
    // Where the focus starts, how many times Enter is pressed, and whether the list must open.
    // From the begin date it takes three: on to the end date, on to the confirming button, and the
    // press itself.
    const struct {
        const char* start;
        int enters;
        bool confirmed;
    } cases[] = {{"DtpBeginDate", 3, true}, {"DtpEndDate", 2, true}, {"CbxRem", 1, true},
                 {"BtnOK", 1, true},        {"BtnClose", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        QStringList way;
        hooks.onWindow("TDateSelectFrm", [&](QDialog* d) {
            // Focus and key handling only work in an active window, so the dialog is really shown
            // before the focus is set.
            ShowActive(d);
            d->findChild<QWidget*>(c.start)->setFocus();
            // Each key goes to whatever has the focus at that moment, so the walk follows the
            // dialog's own moves. The loop ends early when the dialog closes; the size check on
            // `way` below then shows that it closed too soon.
            for (int i = 0; i < c.enters && d->isVisible(); ++i) {
                way << QApplication::focusWidget()->objectName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            EXPECT_FALSE(d->isVisible()) << way.join(' ').toStdString();
            // Passing on the dialog's real result lets the command decide as it would for a user,
            // which the cancelling case depends on.
            return d->result();
        });
        const int before = lists;
        EXPECT_TRUE(RunCommand("业务草稿"));
        EXPECT_EQ(lists - before, c.confirmed ? 1 : 0);
        EXPECT_EQ(way.size(), c.enters);
    }
    CommandTable::instance().reset();
}

// Both lists, opened by their commands and shown at their size, open on
// their first row with the focus in the grid: Enter opens that bill at once.
TEST_F(Drafts, ListsOpenOnTheirFirstRowAndEnterOpensIt)
{
    auto* main = new TMainFrm;
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = true;
    RegisterJournalCommands(main);
    // Two posted bills and two drafts, each pair on successive days. The earlier one must come
    // first in its list, and each list must leave out the other pair.
    const int posted = bill("P-1", "11", "2024-03-02", 1);
    bill("P-2", "21", "2024-03-03", 1);
    const int draft = bill("D-1", "21", "2024-03-04", 0);
    bill("D-2", "11", "2024-03-05", 0);
    hooks.onWindow("TBillConfitionFrm", [](QDialog* d) {
        auto* f = static_cast<TBillConfitionFrm*>(d);
        f->DtpBeginDate->setDate(QDate(2024, 3, 1));
        f->DtpEndDate->setDate(QDate(2024, 3, 31));
        f->OkClick();
        return 1;
    });
    hooks.onWindow("TDateSelectFrm", [](QDialog* d) {
        auto* f = static_cast<TDateSelectFrm*>(d);
        f->DtpBeginDate->setDate(QDate(2024, 3, 1));
        f->DtpEndDate->setDate(QDate(2024, 3, 31));
        f->OkClick();
        return 1;
    });
    for (const char* list : {"TBillListFrm", "TBillDrfListFrm"})
        hooks.onWindow(list, [](QDialog* d) {
            d->resize(1280, 760);
            ShowActive(d);
            auto* g = d->findChild<plat::StringGrid*>(QStringLiteral("sg"));
            // Checked before the key is pressed, since the key goes to the focused widget and
            // proves nothing about the grid if something else has the focus.
            EXPECT_EQ(QApplication::focusWidget(), g);
            EXPECT_EQ(g->currentRow(), 1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return 0;
        });
    EXPECT_TRUE(RunCommand("经营历程"));
    ASSERT_EQ(opened.size(), 1u);
    // The journal opens the bill for viewing, while the draft list below opens its bill for
    // editing; the same key leads to both.
    EXPECT_EQ(opened[0].id, QString::number(posted));
    EXPECT_EQ(opened[0].mode, int(bfmView));
    EXPECT_TRUE(RunCommand("业务草稿"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].id, QString::number(draft));
    EXPECT_EQ(opened[1].mode, int(bfmEditDraft));
    CommandTable::instance().reset();
}

// Amounts and their totals in both lists, opened by their commands, show in
// the amount format, however many decimals a stored sum carries.
TEST_F(Drafts, AmountsAndTotalsShowAsAmounts)
{
    auto* main = new TMainFrm;
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = true;
    main->TotalDecimal = "2";
    main->Etype2Caption = "业务员";
    RegisterJournalCommands(main);
    // One draft and one posted bill with the same repeating amount, so each list has exactly one
    // row to show and the expected texts differ only in the total.
    bill("PY-1", "31", "2024-03-05", 0, "", 35.3333333333333);
    bill("PY-2", "31", "2024-03-05", 1, "", 35.3333333333333);
    // The range is put into the stored defaults because the hook below only confirms the dialogs
    // and sets no dates itself.
    for (const char* key : {"SearchBeginDate", "SearchEndDate"})
        db().exec("update sysdata set subvalue=? where subname=?",
                  {QString(key) == "SearchBeginDate" ? "2024-03-01" : "2024-03-31", key});
    for (const char* window : {"TBillConfitionFrm", "TDateSelectFrm"})
        hooks.onWindow(window, [](QDialog* d) {
            ShowActive(d);
            return d->metaObject()->className() == QByteArray("TDateSelectFrm")
                ? (static_cast<TDateSelectFrm*>(d)->OkClick(), 1)
                : (static_cast<TBillConfitionFrm*>(d)->OkClick(), 1);
        });
    QStringList seen;
    auto read = [&seen](QDialog* d) {
        ShowActive(d);
        auto* w = static_cast<TBillRowListFrm*>(d);
        const int rows = w->billRows();
        // Row rows + 1 is the one right after the bills. It is the totals row in the journal and
        // has no text in the draft list, which leaves the last part of the joined string empty
        // there.
        seen << QStringList{w->sg->cell(BlTotal, 1), w->sg->cell(BlInTotal, 1), w->sg->cell(BlOutTotal, 1),
                            w->sg->cell(BlTotal, rows + 1)}
                    .join('|');
        return 0;
    };
    hooks.onWindow("TBillListFrm", read);
    hooks.onWindow("TBillDrfListFrm", read);
    // Drafts first, then the journal; the expected texts below follow this order.
    EXPECT_TRUE(RunCommand("业务草稿"));
    EXPECT_TRUE(RunCommand("经营历程"));
    // The draft list has no total row.
    EXPECT_EQ(seen, (QStringList{"35.33|1.50|0|", "35.33|1.50|0|35.33"}));
    CommandTable::instance().reset();
}

// 经营历程 opened by its command on the shown main window, with more bills
// than its list shows: the 合计 row stays whole above the horizontal scroll
// bar, its figures the sums, each under its column's title, at the top of
// the list, scrolled sideways, and at the end, where the list shows it in
// its place.
TEST_F(Journals, TotalRowStaysInViewAboveTheScrollBar)
{
    auto* main = new TMainFrm;
    state.reset(main);
    main->LoggedIn = true;
    main->IsAdmin = true;
    main->TotalDecimal = "2";
    main->Etype2Caption = "业务员";
    RegisterJournalCommands(main);
    main->resize(1280, 800);
    main->show();
    // Positions on the screen are compared further down, so the main window has to be on screen
    // before the list opens on top of it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Amounts 1.01 … 60.60: 1848.30; quantities 2 each, receipts 1.50 each.
    for (int i = 1; i <= 60; ++i)
        bill(QByteArray("XS-" + QByteArray::number(i)).constData(), "21", "2024-03-05", 1, "00001", 1.01 * i);
    hooks.onWindow("TBillConfitionFrm", [](QDialog* d) {
        auto* f = static_cast<TBillConfitionFrm*>(d);
        f->DtpBeginDate->setDate(QDate(2024, 3, 1));
        f->DtpEndDate->setDate(QDate(2024, 3, 31));
        f->OkClick();
        return 1;
    });
    int lists = 0;
    // The checks run inside the hook, while the list is open. EXPECT is used throughout because
    // ASSERT returns without a value and would not compile in a lambda that returns an int.
    hooks.onWindow("TBillListFrm", [&](QDialog* d) -> int {
        ++lists;
        ShowActive(d);
        auto* w = static_cast<TBillRowListFrm*>(d);
        plat::StringGrid* g = w->sg;
        EXPECT_EQ(w->billRows(), 60);
        // The title row and 60 bills put the totals in row 61. The expected sums are 60 × 2 = 120
        // for the quantity and 60 × 1.50 = 90 for the receipts.
        const int last = g->rowCount() - 1;
        const std::map<int, QString> totals = {
            {BlQty, "120"}, {BlTotal, "1848.30"}, {BlInTotal, "90"}, {BlOutTotal, "0"}};
        EXPECT_EQ(g->cell(0, last), "合计");
        for (const auto& [col, text] : totals)
            EXPECT_EQ(g->cell(col, last), text) << col;
        QScrollBar* across = g->horizontalScrollBar();
        EXPECT_TRUE(across->isVisible());
        // The lowest screen position a total cell may reach: the top edge of the scroll bar, or
        // the lower edge of the viewport should the bar be hidden.
        const int foot = across->isVisible() ? across->mapToGlobal(QPoint()).y()
                                             : g->viewport()->mapToGlobal(QPoint(0, g->viewport()->height())).y();
        // Screen coordinates are used because a total cell may be drawn by the frozen pane or by
        // the grid itself, and the two have different origins.
        const QRect viewG(g->viewport()->mapToGlobal(QPoint()), g->viewport()->size());
        // Every total cell shown in the viewport's width: whole inside it and
        // above the scroll bar, under its column's title, with its sum.
        std::set<int> seen; // the total columns seen whole
        auto totalsInView = [&](const char* how) {
            SCOPED_TRACE(how);
            int here = 0;
            for (int col = 1; col < g->colCount(); ++col) {
                if (g->colWidth(col) == 0) continue;
                // Yields the view that currently shows the cell, either the grid or its pane, so
                // the same checks hold in every scroll position.
                const auto [v, at] = GridCellSeen(*g, col, last);
                // The model counts without the title row and the leading column, so grid cell
                // (col, last) is found at row last - 1 and column col - 1.
                const QRect r = v->visualRect(v->model()->index(last - 1, col - 1));
                const QRect rG(v->viewport()->mapToGlobal(r.topLeft()), r.size());
                if (rG.right() < viewG.left() || rG.left() > viewG.right()) continue; // scrolled aside
                // The rectangle is cut only at the top and bottom of the viewport. A column half
                // scrolled out at the side passes, while a row cut at the foot fails.
                const QRect shown = rG.intersected(QRect(rG.left(), viewG.top(), rG.width(), viewG.height()));
                EXPECT_EQ(shown, rG) << col << " cut at the foot";
                EXPECT_LT(rG.bottom(), foot) << col;
                // The centre of a partly scrolled column can lie outside the viewport. Clamping it
                // to one pixel inside gives a point where the hit test and the column title can
                // both be asked.
                const QPoint mid(std::clamp(rG.center().x(), viewG.left() + 1, viewG.right() - 1), rG.center().y());
                const QPoint inGrid = g->mapFromGlobal(mid);
                EXPECT_EQ(GridCellAt(*g, inGrid), std::make_pair(col, last)) << col;
                EXPECT_EQ(g->horizontalHeader()->logicalIndexAt(g->horizontalHeader()->mapFromGlobal(mid).x()) + 1,
                          col);
                // `here` counts the total columns in view at this position, while `seen` collects
                // them over all positions for the final check.
                if (totals.count(col)) ++here, seen.insert(col);
            }
            return here;
        };
        g->setFocus();
        EXPECT_GE(totalsInView("opened"), 2);
        QTableView* pane = g->frozenLastRowPane();
        EXPECT_TRUE(pane && pane->isVisible());
        // Sideways with the keys, to the last column.
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(g, Qt::Key_Right);
        EXPECT_GT(across->value(), 0);
        // The count is not checked here, because after scrolling fewer of the total columns may be
        // in view. The checks inside still apply to the ones that are.
        totalsInView("scrolled sideways");
        QTest::keyClick(g, Qt::Key_Home);
        EXPECT_EQ(across->value(), 0);
        EXPECT_GE(totalsInView("back at the left"), 2);
        // A picture of the screen is saved only when this variable names a folder; an ordinary run
        // skips it.
        const QString dir = qEnvironmentVariable("CORVANE_GRID_SHOTS");
        if (!dir.isEmpty())
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath("journaltotals.png")));
        // Down to the end: the list shows the row in its place.
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(g->currentRow(), last);
        // Once the list reaches its end the pane must hide, or the totals would be shown twice.
        EXPECT_FALSE(pane->isVisible());
        totalsInView("at the end");
        // Over all positions each of the four total columns must have been in view at least once.
        EXPECT_EQ(seen.size(), totals.size());
        return 0;
    });
    EXPECT_TRUE(RunCommand("经营历程"));
    // Guards against a silent pass: if the list had never opened, none of the checks in the hook
    // would have run.
    EXPECT_EQ(lists, 1);
    CommandTable::instance().reset();
}

TEST_F(Journal, RedRowsWidthsSortingAndPrint)
{
    // Widths are stored per list in one row, with w1 belonging to column 1. They are changed
    // before the window opens, and a width of 0 hides a column.
    db().exec("update colconfig set w1=111, w20=0, w29=0 where billtype='BillList'");
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    TBillListFrm w;
    w.Condition = where;
    w.FormShow();
    plat::StringGrid* sg = w.sg;
    EXPECT_EQ(sg->colWidth(1), 111);
    EXPECT_EQ(sg->colWidth(20), 0);
    // The model has no title row, so grid row n is model row n - 1. For the same reason row index
    // 6 below means the totals in grid row 7.
    auto fg = [sg](int row) { return sg->model()->index(row - 1, 2).data(Qt::ForegroundRole).value<QColor>(); };
    EXPECT_EQ(fg(2), QColor(Qt::red)); // XS-3, red
    EXPECT_NE(fg(1), QColor(Qt::red));
    EXPECT_EQ(sg->model()->index(6, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0x95));

    // a title click sorts the bill rows; the totals row stays last
    emit sg->titleClicked(BlTotal);
    emit sg->titleClicked(BlTotal);
    EXPECT_EQ(codes(&w), (QStringList{"XS-4", "XS-3", "JH-2", "XS-7", "FY-6", "DB-5"}));
    EXPECT_EQ(sg->cell(0, 7), "合计");
    // XS-4 now stands in row 1 and is red, so the colour moves with the bill and does not stay
    // with the row.
    EXPECT_EQ(fg(1), QColor(Qt::red));

    std::vector<PrintRequest> seen;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { seen.push_back(r); });
    w.PrintClick();
    // Put back before the checks, because a failed ASSERT leaves the test at once and the recorder
    // refers to a local vector.
    SetPrintFrontEnd(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, "BillList");
    EXPECT_EQ(seen[0].grid, sg);
    ASSERT_EQ(seen[0].pairs.size(), 1u);
    EXPECT_EQ(seen[0].pairs[0].first, "查询时间");
    // The label's text without its trailing spaces.
    EXPECT_EQ(seen[0].pairs[0].second, "查询时间：2024-03-01 至 2024-03-31");

    // closing stores the widths
    sg->setColWidth(2, 77);
    // Closing the window is what writes the widths; the query below finds 77 in the column for
    // width 2.
    w.reject();
    EXPECT_EQ(db().scalar("select w2 from colconfig where billtype='BillList'").toInt(), 77);
}

TEST_F(Journals, PickedNamesFillTheFieldsAndTypedTextNarrowsThePicker)
{
    std::vector<std::pair<QString, QString>> calls; // caption, filter
    std::optional<QString> answer;
    hooks.onWindow("TSelectFrm", [&](QDialog* d) {
        auto* f = static_cast<TSelectFrm*>(d);
        calls.emplace_back(f->windowTitle(), f->SelectFilter);
        // The picker can be reused from one call to the next, so an earlier choice is cleared
        // first. Without this the second call could return the partner picked in the first.
        f->Choice.reset();
        if (answer) f->Choice = PickedRow(*answer, "华东公司");
        return 1;
    });
    TBillConfitionFrm dlg;
    dlg.FormShow();
    // The label takes its caption from the state, where SetUp stored it.
    EXPECT_EQ(dlg.LabEtype2->text(), "业务员：    ");
    dlg.EdtBtype->setText("华");
    answer = "00001";
    dlg.BtnBtype->click();
    EXPECT_EQ(dlg.EdtBtype->text(), "华东公司");
    // With `answer` empty the hook still returns 1 but sets no choice. The field must therefore
    // depend on the choice and not on the dialog's result.
    answer.reset();
    dlg.EdtEtype2->setText("李");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter in the field opens the picker just as the button does, with the typed text as its
    // filter.
    QCoreApplication::sendEvent(dlg.EdtEtype2, &enter);
    EXPECT_EQ(dlg.EdtEtype2->text(), "李"); // nothing picked: the typed text stays
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<QString, QString>{"选择往来单位", "华"}));
    EXPECT_EQ(calls[1].first, "选择业务员");
    EXPECT_EQ(calls[1].second, "李");
    // The picker is kept in a global pointer between calls. It is deleted and cleared so that the
    // next test builds its own and does not meet this one's hooks or contents.
    delete SelectFrm;
    SelectFrm = nullptr;
}

} // namespace

namespace {

// The journal opened from the menu copies through the real bill copy.
TEST_F(Journal, OpenedJournalCopiesThroughThePostingRoutine)
{
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    hooks.onWindow("TBillListFrm", [this](QDialog* d) {
        auto* w = static_cast<TBillListFrm*>(d);
        // Opened through ShowBillJournal, the window has its copy and reversal actions set, so
        // both buttons are enabled without the test calling setBillActions.
        EXPECT_TRUE(w->BtnCopy->isEnabled());
        EXPECT_TRUE(w->btnRed->isEnabled());
        w->FormShow();
        w->selectRow(1); // JH-2
        hooks.expect(Expect::notice("单据复制成功，请到业务草稿中查看！"));
        w->CopyClick();
        return 0;
    });
    ShowBillJournal(nullptr, where);
    // The draft of JH-2 under a code of its own.
    const plat::Rows copy = db().query("select billcode, billtype, ifcheck, total from billindex "
                                       "where billid=(select max(billid) from billindex)");
    // The copy is the newest bill and so has the highest id. Type and amount come from JH-2, while
    // the code differs and the posted mark is 0, which makes it a draft.
    EXPECT_NE(copy.first().str("billcode"), "JH-2");
    EXPECT_EQ(copy.first().str("billtype"), "11");
    EXPECT_EQ(copy.first().integer("ifcheck"), 0);
    EXPECT_EQ(copy.first().num("total"), 200);
}

} // namespace

namespace {

// The journal's rows are read off the window's thread: while the read is
// slowed the program's timers run and the read's window shows with its
// seconds; the rows listed are the statement's, in its order.
TEST_F(Journal, ListReadKeepsTheProgramAnswering)
{
    const BillCondition where = condition([](TBillConfitionFrm&) {});
    // Both settings are shared by the whole program, so the old threshold is kept and put back
    // after the run.
    const int savedAfter = LongReadShowAfterMs();
    LongReadShowAfterMs() = 100;
    // The read is held for 400 ms and its window is due after 100 ms, which leaves about 300 ms in
    // which the window can be seen.
    LongReadTestDelay() = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    int ticks = 0;
    QString seconds;
    QTimer tick;
    // The timer only fires while events are processed, so its count shows that the program kept
    // answering. On each tick it also looks for the read's window and notes the seconds shown
    // there.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "LongRead" && w->isVisible())
                if (auto* l = w->findChild<QLabel*>("lblSeconds")) seconds = l->text();
    });
    tick.start(10);
    QStringList listed;
    plat::Sql statement;
    hooks.onWindow("TBillListFrm", [&](QDialog* d) {
        d->resize(1280, 800);
        ShowActive(d);
        auto* w = static_cast<TBillListFrm*>(d);
        for (int r = 1; r <= w->billRows(); ++r)
            listed << w->sg->cell(BlBillId, r) + "|" + w->sg->cell(BlCode, r) + "|" + w->sg->cell(BlTotal, r);
        // The statement is taken from the open window, so the comparison below runs just what the
        // list ran.
        statement = w->Statement();
        return 0;
    });
    const int before = ticks;
    ShowBillJournal(nullptr, where);
    // Reset before any check, so the plain query below and later tests are not slowed down.
    LongReadTestDelay() = nullptr;
    LongReadShowAfterMs() = savedAfter;
    // 400 ms at one tick every 10 ms allows about 40. Asking for only 5 leaves room for a slow
    // machine, while a blocked program would stay near 0.
    EXPECT_GE(ticks - before, 5);
    // The read ends within its first second, so 0 is the figure expected. An empty text would mean
    // the window never came up.
    EXPECT_EQ(seconds, "已用0秒");
    QStringList want;
    for (const plat::Row r : db().query(statement.text(), statement.values()))
        want << r.str("billid") + "|" + r.str("billcode") + "|" + FormatAmount(r.num("total"));
    // The fixed count keeps the next check from passing on two empty lists. That check then
    // compares the rows in order, with the amount formatted as the grid shows it.
    EXPECT_EQ(listed.size(), 6);
    EXPECT_EQ(listed, want);
}

} // namespace
