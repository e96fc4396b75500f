// Stocktaking: starting and deleting a stocktake, counting in the sheet and
// in the count-entry form with keys, processing into loss and overflow
// drafts that the bill windows load and posting books, and the history.
#include "../support/fixture.h"
#include "bills/goods/goodsbill.h"
#include "bills/register.h"
#include "common/amounts.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "masterdata/selectfrm.h"
#include "masterdata/treegrid.h"
#include "platform/stringgrid.h"
#include "posting/postbill.h"
#include "shell/mainfrm.h"
#include "stock/checkfrm.h"
#include "stock/register.h"
#include "stock/stocktake.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <deque>

namespace {

using plat::ui::Expect;

class Stocktake : public ProgramFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the lines below already use hooks, db() and MainFrm, and none of them
        // is created here.
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
        // Period 1 spans the whole of 2024, so every date the tests use, 2024-03-01 to 2024-03-05,
        // falls into the period set as current below.
        db().exec("update monthproc set begindate='2024-01-01', enddate='2024-12-31' where period=1");
        MainFrm->LoadSysData();
        MainFrm->LoadSysCon();
        MainFrm->IsAdmin = true;
        // The user and the period set here come back in the drafts:
        // ProcessingWritesDraftsArchivesAndCloses expects 00007 in bille and 1 in period.
        MainFrm->CurrentUserId = "00007";
        MainFrm->CurrentUserName = "张三";
        MainFrm->CurrentPeriod = "1";
        // A, B, C and D are leaves; 文具 holds D and a deleted leaf; 旧 had
        // children that were all deleted.
        goods("00001", "00000", 0, 0, "G1", "甲");
        goods("00002", "00000", 0, 0, "G2", "乙");
        goods("00003", "00000", 0, 0, "G3", "丙");
        // In these rows sonsum is the number of live children and soncount the number with the
        // deleted ones: 文具 has D live and one deleted leaf, so 1 and 2, while 旧 has only a deleted
        // leaf, so 0 and 1.
        goods("00004", "00000", 1, 2, "F4", "文具");
        goods("0000400001", "00004", 0, 0, "G4", "丁");
        goods("0000400002", "00004", 0, 0, "G5", "废", 1);
        goods("00005", "00000", 0, 1, "F5", "旧");
        goods("0000500001", "00005", 0, 0, "G6", "旧一", 1);
        // goods() writes only the row of the goods itself, so the root's counts are set by hand to
        // its five direct children. A test that adds 00006 under the root raises them to 6 for the
        // same reason.
        db().exec("update b_ptype set sonsum=5, soncount=5 where typeid='00000'");
        for (const char* k : {"00001", "00002"})
            db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {k, k, QString(QString(k) == "00001" ? "总仓" : "分仓")});
        // The stock covers the cases a stocktake has to tell apart: A and B in stock, D below zero
        // at -2, and C with no stock row at all. The second warehouse holds only A, at 99.
        stock("00001", "00001", 10, 2);
        stock("00001", "00002", 4, 3);
        stock("00001", "0000400001", -2, 5);
        stock("00002", "00001", 99, 1);
        // The picker is a global window that the fixture owns. Its handler is registered once
        // here, so every test can choose goods or warehouses just by filling picks.
        SelectFrm = new TSelectFrm;
        hooks.onWindow("TSelectFrm", [this](QDialog* d) { return answerPicker(static_cast<TSelectFrm*>(d)); });
    }
    void TearDown() override
    {
        // Undoes what SetUp made after the base set-up, in reverse order, and clears the global so
        // that nothing is left pointing at the deleted window.
        delete SelectFrm;
        SelectFrm = nullptr;
        ProgramFixture::TearDown();
    }
    // Inserts one goods row. The id of a child has to begin with the id of its parent, as
    // 0000400001 does under 00004, because answerPicker finds its way down the tree by that
    // prefix. The code is stored as the pycode too.
    void goods(const QString& id, const QString& par, int sonsum, int soncount, const QString& code,
               const QString& name, int deleted = 0)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, standard, "
                  "unit1, deleted) values(?,?,?,?,?,?,?,'标准','个',?)",
                  {id, par, sonsum, soncount, code, name, code, deleted});
    }
    // The total is derived from quantity and price, so a negative stock gets a negative amount: D
    // at -2 and 5 holds -10.
    void stock(const QString& k, const QString& p, double q, double price)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, price, q * price});
    }
    // Also used to read a single whole-number field, such as ifok of one stocktake, not only for
    // counts.
    int count(const QString& sql, const plat::Params& p = {}) { return db().scalar(sql, p).toInt(); }
    // Turns each row into one text with commas between its columns, so a whole result can be
    // compared with a list of literals. Row order counts in such a comparison, so a query that may
    // return several rows should sort them.
    QStringList query(const QString& sql, const plat::Params& p = {})
    {
        QStringList out;
        for (const plat::Row& r : db().query(sql, p)) {
            QStringList cells;
            for (int i = 0; i < r.size(); ++i)
                cells << r.str(i);
            out << cells.join(',');
        }
        return out;
    }
    // The picker: picks the next wanted code through its own filter list.
    int answerPicker(TSelectFrm* f)
    {
        // Recorded before anything is changed, so the tests see the filter and the warehouse as
        // the calling window set them. The parts are title, kind, filter and warehouse, in that
        // order.
        pickerCalls << QStringList{f->windowTitle(), f->SelectKind, f->SelectFilter, f->SelectKtypeId}.join('|');
        // An opening nobody planned fails the test and is cancelled, so the run goes on instead of
        // waiting in a modal window.
        if (picks.empty()) {
            ADD_FAILURE() << "unexpected picker";
            f->reject();
            return f->result();
        }
        const QString want = picks.front();
        picks.pop_front();
        // The filter has been recorded by now. Clearing it and showing the form again lists the
        // goods from the top, so the search does not depend on what the test typed.
        f->SelectFilter.clear();
        f->FormShow();
        // Walks down the tree by id, at most five levels. For 0000400001 the first list holds
        // 00004, a prefix of it, which is opened; the next list holds the id itself, which is
        // picked. An empty wanted id skips the loop and ends in the reject below, which is how a
        // test cancels the picker.
        for (int guard = 0; guard < 5 && !want.isEmpty(); ++guard) {
            int found = -1;
            // Starts at 1 because row 0 is the header. Column 15 holds the id, and rows without
            // one are passed over, since every text starts with the empty text.
            for (int r = 1; r < f->sg->rowCount(); ++r)
                if (!f->sg->cell(15, r).isEmpty() && want.startsWith(f->sg->cell(15, r))) found = r;
            if (found < 0) break;
            f->sg->setCurrentCell(1, found);
            // Only an exact match is picked. A prefix match is a folder on the way and is opened,
            // which refills the grid for the next turn.
            if (f->sg->cell(15, found) == want) {
                f->PickCurrent();
                return f->result();
            }
            f->OpenOrPick();
        }
        f->reject();
        return f->result();
    }
    static void showActive(QWidget* w)
    {
        // Focus and key handling depend on the window being active, so this waits for it. The
        // result is dropped on purpose: where activation is not reported in time, the test still
        // goes on and its own checks decide.
        w->show();
        QApplication::setActiveWindow(w);
        (void)QTest::qWaitForWindowActive(w);
    }
    // Keys to the grid, or to its open cell editor.
    static void key(plat::StringGrid* sg, Qt::Key k)
    {
        // The cell editor is looked up for each key, because the key before may have opened or
        // closed it. With no editor open this is null and the key goes to the grid.
        QWidget* editor = sg->indexWidget(sg->currentIndex());
        QTest::keyClick(editor ? editor : static_cast<QWidget*>(sg), k);
    }
    static void typeText(plat::StringGrid* sg, const QString& text)
    {
        // Sent one character at a time: the first may go to the grid and open an editor, and the
        // rest must then go to that editor. Sending the whole text to one widget would lose this
        // change of target.
        for (QChar ch : text) {
            QWidget* editor = sg->indexWidget(sg->currentIndex());
            QTest::keyClicks(editor ? editor : static_cast<QWidget*>(sg), QString(ch));
        }
    }
    // Types a count into the current cell and presses Enter.
    static void enterText(plat::StringGrid* sg, const QString& text)
    {
        typeText(sg, text);
        key(sg, Qt::Key_Return);
    }
    // Reads the given columns of every row below the header, one text per row with bars between
    // the cells. Cells are addressed as column, then row, the reverse of the model's order.
    static QStringList cols(const plat::StringGrid* sg, std::initializer_list<int> cs)
    {
        QStringList out;
        for (int r = 1; r < sg->rowCount(); ++r) {
            QStringList cells;
            for (int c : cs)
                cells << sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
    static QColor textColour(const plat::StringGrid* sg, int col, int row)
    {
        // The model counts from 0 and leaves out the header row and the number column, hence the
        // two subtractions. A cell with no colour of its own yields a default brush, which is
        // black, so comparing it with blue is still meaningful.
        return sg->model()->index(row - 1, col - 1).data(Qt::ForegroundRole).value<QBrush>().color();
    }
    // The stored lines of a stocktake as one text, sorted by id as text, so 0000400001 stands
    // after 00003. The fields are id, book quantity, cost price, counted quantity, difference and
    // counted flag: "00001,10,2,7,-3,1" is 10 in the books, counted 7. A null price shows as "-",
    // which sets it apart from a price of 0.
    QString lines(const QString& checkId)
    {
        return query("select ptypeid, qty, coalesce(price,'-'), realqty, diff, flag from checkdetail where checkid=? "
                     "order by ptypeid",
                     {checkId})
            .join(';');
    }
    // A stocktake of warehouse 00001 with A counted 7 and C counted 3.
    QString countedStocktake()
    {
        const QString id = CreateStocktake(db(), "00001", "2024-03-01");
        // Each count carries the id, the counted quantity, the difference and the flag, and the
        // caller works out the difference: 7 - 10 = -3 for A, and 3 - 0 = 3 for C, which has no
        // stock.
        SaveStocktakeCounts(db(), id, {{"00001", 7, -3, 1}, {"00003", 3, 3, 1}});
        return id;
    }

    // The menu commands of the stock windows over a logged-in main window.
    void withStockCommands()
    {
        auto* w = new TMainFrm;
        // The new main window is handed to state, so it must not be deleted here. It is set up as
        // a logged-in administrator, which lets the command run without granting single rights.
        state.reset(w);
        w->LoggedIn = true;
        w->IsAdmin = true;
        RegisterStockCommands(w);
    }
    // The start window picks warehouse 00001 and starts its stocktake.
    void startOnFirstWarehouse()
    {
        // Only registers the handler; the window appears when the test runs the command. The pick
        // and the expected question are set inside it, right before the clicks that use them, so
        // the order of the message boxes stays the order of the steps.
        hooks.onWindow("TCheckBeginFrm", [this](QDialog* d) {
            auto* b = static_cast<TCheckBeginFrm*>(d);
            showActive(b);
            picks = {"00001"};
            QTest::mouseClick(b->SbBtype, Qt::LeftButton);
            hooks.expect(Expect::question("确认要做盘点吗？", plat::ui::Yes));
            QTest::mouseClick(b->BtnOk, Qt::LeftButton);
            return b->result();
        });
    }

    // The count sheet of the stocktake in the first warehouse, shown at the
    // screen's size with the focus on its grid.
    static void showSheet(TCheckListFrm& sheet, const QString& id)
    {
        // The ids and the date go in before FormShow, which fills the grid for them. The focus is
        // set last, once the window is active, so that keys reach the grid.
        sheet.CheckId = id;
        sheet.KtypeId = "00001";
        sheet.CheckDateText = "2024-03-01";
        sheet.FormShow();
        sheet.resize(1280, 800);
        showActive(&sheet);
        sheet.sg->setFocus();
    }

    // The sheet's counts saved and processed as a partial stocktake, with the
    // mouse and keys, ending with `notice`.
    void processPartially(TCheckListFrm& sheet, const QString& notice)
    {
        // Registered before the click on the sheet's button, since that click opens this window
        // and does not return until it is closed.
        hooks.onWindow("TCheckManageFrm", [](QDialog* d) {
            auto* m = static_cast<TCheckManageFrm*>(d);
            showActive(m);
            m->cbbCheck->setFocus();
            // The window starts on the full stocktake: a test that only clicks OK is asked about
            // 全部盘点. One Down therefore chooses the partial one.
            QTest::keyClick(m->cbbCheck, Qt::Key_Down); // 部分盘点
            QTest::mouseClick(m->BtnOk, Qt::LeftButton);
            return m->result();
        });
        // The four boxes are queued in the order they appear: offer to save, saved, confirm the
        // processing, then its outcome. The sheet must hold unsaved counts when this is called, or
        // the first two would not come.
        hooks.expect(Expect::question("没有保存录入的盘点数据，是否要先保存？", plat::ui::Yes));
        hooks.expect(Expect::notice("保存盘点数据完成！"));
        hooks.expect(Expect::question("确认要做盘点处理【部分盘点】吗？", plat::ui::Yes));
        hooks.expect(Expect::notice(notice));
        QTest::mouseClick(sheet.btnManage, Qt::LeftButton);
        // An ASSERT leaves only this helper, not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(hooks.verify());
    }

    // Ids for the next picker openings, used from the front, one for each opening. An empty text
    // cancels the picker, and an opening with nothing left here fails the test.
    std::deque<QString> picks;
    // One entry for each picker opening, in the form title|kind|filter|warehouse. Tests take the
    // third part to see which typed text reached the picker as its filter.
    QStringList pickerCalls;
};

// A new stocktake copies the book quantity and cost price of its warehouse into its own lines and
// starts each count at the book quantity, so every difference is 0 and no line is flagged. Goods
// without stock get a line as well, as C does with book 0.
TEST_F(Stocktake, StartingMakesALinePerLeafOfTheWarehouse)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    EXPECT_EQ(query("select checkdate, ktypeid, checkflag, ifok from checkindex where id=?", {id}),
              QStringList({"2024-03-01,00001,0,0"}));
    // Book 0 and no price without a stock row; no line for folders, deleted
    // goods or goods whose children were deleted.
    EXPECT_EQ(lines(id), "00001,10,2,10,0,0;00002,4,3,4,0,0;00003,0,-,0,0,0;0000400001,-2,5,-2,0,0");
    const QString other = CreateStocktake(db(), "00002", "2024-03-02");
    // The second warehouse has lines for the other leaves too, at book 0. Filtering on a quantity
    // leaves A alone and shows that the books of the first warehouse were not mixed in.
    EXPECT_EQ(query("select ptypeid, qty from checkdetail where checkid=? and qty<>0", {other}),
              QStringList({"00001,99"}));
    EXPECT_EQ(FindOpenStocktake(db(), "00002").id, other);
    EXPECT_EQ(FindOpenStocktake(db(), "00002").date, "2024-03-02");
    DeleteStocktake(db(), other);
    EXPECT_TRUE(FindOpenStocktake(db(), "00002").id.isEmpty());
    // Deleting takes the lines along with the header, so no line is left behind for a stocktake
    // that no longer exists.
    EXPECT_EQ(count("select count(*) from checkdetail where checkid=?", {other}), 0);
}

// Two start windows are used one after the other: the first finds no open stocktake and starts
// one, the second has to find that one from the database alone, delete it and start again.
TEST_F(Stocktake, StartWindowFindsDeletesAndStarts)
{
    TCheckBeginFrm f;
    hooks.expect(Expect::notice("必须选择一个仓库"));
    f.BtnOk->click();
    EXPECT_TRUE(hooks.verify());

    // A warehouse without an open stocktake: start one.
    picks = {"00001"};
    f.EdtKtype->setText("总");
    f.SbBtype->click();
    // The text typed into the box goes to the picker as its filter, and the warehouse part at the
    // end is empty because a warehouse is being chosen.
    EXPECT_EQ(pickerCalls.last(), "选择盘点仓库|ktype|总|");
    EXPECT_EQ(f.EdtKtype->text(), "总仓");
    // The delete button and the date always change together: with no open stocktake the date is
    // free and there is nothing to delete; with one, its date is shown fixed and it can be
    // deleted.
    EXPECT_FALSE(f.BtnReCheck->isEnabled());
    EXPECT_TRUE(f.CheckDate->isEnabled());
    f.CheckDate->setDate(QDate(2024, 3, 1));
    QStringList sheet;
    // Stands in for the count sheet: it notes what the start window handed over and returns at
    // once, so the stocktake stays open in the database for the next steps.
    hooks.onWindow("TCheckListFrm", [&](QDialog* d) {
        auto* s = static_cast<TCheckListFrm*>(d);
        sheet << s->CheckId << s->KtypeId << s->CheckDateText << s->LabKtype->text();
        return int(QDialog::Rejected);
    });
    // With No as the answer nothing may start. The list stays empty, and the same window can be
    // asked again right after.
    hooks.expect(Expect::question("确认要做盘点吗？", plat::ui::No));
    f.BtnOk->click();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(sheet.isEmpty());
    hooks.expect(Expect::question("确认要做盘点吗？", plat::ui::Yes));
    f.BtnOk->click();
    EXPECT_TRUE(hooks.verify());
    const QString id = db().scalar("select max(id) from checkindex").toString();
    EXPECT_EQ(sheet, QStringList({id, "00001", "2024-03-01", "总仓  "}));
    EXPECT_EQ(f.result(), QDialog::Accepted);

    // Found again with its date; the sheet opens without a question.
    TCheckBeginFrm again;
    // Two openings, two picks: warehouse 00002 has no open stocktake, so the delete button stays
    // off, and moving on to 00001 in the same window must switch it on.
    picks = {"00002", "00001"};
    again.SbBtype->click();
    EXPECT_FALSE(again.BtnReCheck->isEnabled());
    again.SbBtype->click();
    EXPECT_TRUE(again.BtnReCheck->isEnabled());
    EXPECT_FALSE(again.CheckDate->isEnabled());
    EXPECT_EQ(again.CheckDate->date(), QDate(2024, 3, 1));
    EXPECT_EQ(again.CheckId, id);

    // Delete: one transaction, then the date is free again.
    hooks.expect(Expect::question("删除盘点将清除本次盘点的所有记录", plat::ui::Yes));
    hooks.expect(Expect::notice("成功删除仓库【总仓】在2024-03-01的盘点记录！"));
    again.BtnReCheck->click();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(count("select count(*) from checkindex"), 0);
    EXPECT_EQ(count("select count(*) from checkdetail"), 0);
    EXPECT_FALSE(again.BtnReCheck->isEnabled());
    EXPECT_TRUE(again.CheckDate->isEnabled());
    // Back to the program's current day, 2024-03-05 here, and not left on the date of the deleted
    // stocktake.
    EXPECT_EQ(again.CheckDate->date(), QDate(2024, 3, 5));
    EXPECT_TRUE(again.CheckId.isEmpty());

    // Start again on today's date.
    sheet.clear();
    hooks.expect(Expect::question("确认要做盘点吗？", plat::ui::Yes));
    again.BtnOk->click();
    EXPECT_TRUE(hooks.verify());
    // value() yields an empty text when the list is too short, so if the sheet never opened this
    // fails as a comparison and does not read past the end.
    EXPECT_EQ(sheet.value(2), "2024-03-05");
    EXPECT_EQ(count("select count(*) from checkdetail where checkid=?", {sheet.value(0)}), 4);
}

TEST_F(Stocktake, AFailedStartOpensNoSheetAndShowsTheError)
{
    // The trigger makes each insert of a line fail with the text "disk", so the start breaks off
    // partway. SQLite's abort undoes only the failing statement, so a header already written would
    // remain unless the whole transaction were rolled back.
    db().exec("create trigger fail_lines before insert on checkdetail begin select raise(abort, 'disk'); end");
    TCheckBeginFrm f;
    picks = {"00001"};
    f.SbBtype->click();
    hooks.expect(Expect::question("确认要做盘点吗？", plat::ui::Yes));
    hooks.expect(Expect::notice("disk"));
    f.BtnOk->click();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(std::find(hooks.modalsShown.begin(), hooks.modalsShown.end(), "TCheckListFrm") ==
                hooks.modalsShown.end());
    // No header may stay behind without its lines, or the next pick of this warehouse would find a
    // stocktake that holds nothing to count.
    EXPECT_EQ(count("select count(*) from checkindex"), 0);
    EXPECT_NE(f.result(), QDialog::Accepted);
    EXPECT_FALSE(db().inTransaction());
}

// Works the sheet with keys only. Its columns are 0 line number, 1 code, 6 book quantity, 7 count,
// 8 difference, 10 counted flag and 11 the mark of an edit not yet saved.
TEST_F(Stocktake, SheetMarksOnlyEditedRowsAndSavesAllOrNothing)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    TCheckListFrm f;
    f.CheckId = id;
    f.KtypeId = "00001";
    f.LabKtype->setText("总仓  ");
    showActive(&f);
    EXPECT_EQ(cols(f.sg, {0, 1, 6, 7, 8, 10}),
              QStringList({"1|G1|10|10|0|0", "2|G2|4|4|0|0", "3|G3|0|0|0|0", "4|G4|-2|-2|0|0"}));
    EXPECT_EQ(f.StatusBar->findChild<QLabel*>()->text(), "提示：黑颜色表示没有盘点的品种，蓝颜色表示已经盘点的品种。");
    // Only the count column takes typing.
    EXPECT_FALSE(f.sg->isCellEditable(6, 1));
    EXPECT_TRUE(f.sg->isCellEditable(7, 1));

    // The arrow keys pass rows without marking them.
    f.sg->setFocus();
    f.sg->setCurrentCell(7, 1);
    // Three rows down and three back up crosses the whole sheet. Passing through the count column
    // must not count as counting, or goods nobody looked at would be processed as checked.
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up})
        key(f.sg, k);
    EXPECT_EQ(f.sg->currentRow(), 1);
    EXPECT_EQ(cols(f.sg, {10, 11}), QStringList({"0|", "0|", "0|", "0|"}));
    EXPECT_FALSE(f.Modified);

    // A typed count marks its row, blue; Down after typing takes it too.
    enterText(f.sg, "7");
    // The two Downs end on row 3, where 3 against a book quantity of 0 gives a difference of 3.
    // The third Down closes the open editor and takes its text without an Enter.
    key(f.sg, Qt::Key_Down);
    key(f.sg, Qt::Key_Down);
    typeText(f.sg, "3");
    key(f.sg, Qt::Key_Down);
    EXPECT_EQ(cols(f.sg, {7, 8, 10, 11}),
              QStringList({"7|-3|1|modified", "4|0|0|", "3|3|1|modified", "-2|0|0|"}));
    EXPECT_TRUE(f.Modified);
    EXPECT_EQ(textColour(f.sg, 2, 1), QColor(Qt::blue));
    EXPECT_NE(textColour(f.sg, 2, 2), QColor(Qt::blue));

    hooks.expect(Expect::notice("保存盘点数据完成！"));
    f.btnSave->click();
    EXPECT_TRUE(hooks.verify());
    EXPECT_FALSE(f.Modified);
    // Only A and C changed in the database. B and D keep flag 0 although their rows were on the
    // sheet too, because a save writes just the edited rows.
    EXPECT_EQ(lines(id), "00001,10,2,7,-3,1;00002,4,3,4,0,0;00003,0,-,3,3,1;0000400001,-2,5,-2,0,0");

    // A bad count stops the save before anything is written.
    f.sg->setCurrentCell(7, 1);
    // A valid 6 for A is typed together with the bad "x" for B. The database must still say 7 for
    // A afterwards, which shows that the good row was not written ahead of the bad one.
    enterText(f.sg, "6");
    f.sg->setCurrentCell(7, 2);
    enterText(f.sg, "x");
    hooks.expect(Expect::notice("第 2行数据输入不合法！"));
    f.btnSave->click();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(lines(id), "00001,10,2,7,-3,1;00002,4,3,4,0,0;00003,0,-,3,3,1;0000400001,-2,5,-2,0,0");
    EXPECT_FALSE(db().inTransaction());

    // Closing with unsaved counts asks; No keeps the database as it was.
    hooks.expect(Expect::question("没有保存录入的盘点数据，是否要保存？", plat::ui::No));
    f.btnClose->click();
    EXPECT_TRUE(hooks.verify());
    EXPECT_FALSE(f.isVisible());
    // The sheet showed 6 for A when it was closed, so the 7 saved earlier proves that the answer
    // No dropped the edit.
    EXPECT_EQ(db().scalar("select realqty from checkdetail where ptypeid='00001'").toDouble(), 7);
}

// Goes through the filter box, whose entries are 0 for all goods, 1 for the uncounted and 2 for
// the counted, and through the button that takes the uncounted goods as counted at their book
// quantity.
TEST_F(Stocktake, SheetFiltersAndTakesUncountedAsCounted)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    TCheckListFrm f;
    f.CheckId = id;
    f.KtypeId = "00001";
    showActive(&f);
    // Nothing counted yet: the rows shown stay.
    hooks.expect(Expect::notice("没有需要盘点的商品信息！"));
    f.cbbCbSortType->setCurrentIndex(2);
    EXPECT_TRUE(hooks.verify());
    // Header and four lines: when a filter finds nothing, the sheet keeps the rows it had and does
    // not turn empty.
    EXPECT_EQ(f.sg->rowCount(), 5);
    // The filter still stands on the counted goods, so the button has nothing to convert, even
    // though uncounted rows are on screen.
    hooks.expect(Expect::notice("下列商品全部是已盘品种，不需要转换！"));
    f.btnBtnChange->click();
    EXPECT_TRUE(hooks.verify());

    // Back to all goods before converting, because the button goes by the chosen filter and
    // refuses while that stands on the counted goods.
    f.cbbCbSortType->setCurrentIndex(0);
    hooks.expect(Expect::question("确认要将所有的未盘商品转换成已盘商品吗？", plat::ui::Yes));
    f.btnBtnChange->click();
    EXPECT_TRUE(hooks.verify());
    // All four rows are alike after the change: difference 0, flagged and marked as edited. So far
    // this is only on the sheet, and the next check finds no flag in the database.
    EXPECT_EQ(cols(f.sg, {8, 10, 11}), QStringList(4, "0|1|modified"));
    EXPECT_EQ(count("select count(*) from checkdetail where flag=1"), 0);

    // Changing the filter offers the save first; then nothing is uncounted.
    hooks.expect(Expect::question("没有保存录入的盘点数据，是否要保存？", plat::ui::Yes));
    // The save has to be finished before the filter reads the lines again. It then finds no
    // uncounted goods, hence the third message, and the flags are in the database by that time.
    hooks.expect(Expect::notice("保存盘点数据完成！"));
    hooks.expect(Expect::notice("没有需要盘点的商品信息！"));
    f.cbbCbSortType->setCurrentIndex(1);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(count("select count(*) from checkdetail where flag=1"), 4);
    f.cbbCbSortType->setCurrentIndex(2);
    EXPECT_EQ(cols(f.sg, {1}), QStringList({"G1", "G2", "G3", "G4"}));
}

// Stock and goods change after the stocktake was started, then goods are counted in the entry
// form. Its columns match the sheet's for code, book, count and difference, and column 9 holds the
// goods id.
TEST_F(Stocktake, CountEntryPicksCountsDeletesAndSaves)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    // A sale posted after the start; goods E entered after it.
    db().exec("update goodsstocks set qty=8, total=16 where ktypeid='00001' and ptypeid='00001'");
    // 00006 has neither a stocktake line nor a stock row, so the form has to take its book
    // quantity as 0 and the save has to add a line for it.
    goods("00006", "00000", 0, 0, "G7", "戊");
    db().exec("update b_ptype set sonsum=6, soncount=6 where typeid='00000'");

    TCheckListFrm sheet;
    sheet.CheckId = id;
    sheet.KtypeId = "00001";
    sheet.LabKtype->setText("总仓  ");
    sheet.FormShow();
    // All steps in the form run inside this handler, during the click on btnBtnInput further down.
    // The checks on the sheet can come only after that click has returned.
    hooks.onWindow("TCheckInputFrm", [&](QDialog* d) {
        auto* f = static_cast<TCheckInputFrm*>(d);
        EXPECT_EQ(f->lblLabKtype->text(), "总仓  ");
        showActive(f);
        plat::StringGrid* sg = f->sg;
        EXPECT_EQ(sg->rowCount(), 12);
        EXPECT_EQ(sg->cell(9, 0), "ptypeid");

        // The user code typed in column 1 is the picker's filter.
        typeText(sg, "g1");
        picks = {"00001"};
        key(sg, Qt::Key_Return);
        EXPECT_EQ(pickerCalls.last(), "选择-盘点商品|ptype|g1|00001");
        // The difference is taken against the book quantity of the start.
        EXPECT_EQ(cols(sg, {1, 2, 4, 6, 7, 8, 9}).first(), "G1|甲|个|10|10|0|00001");
        // After a pick the cell moves on to the count, already filled with the book quantity of
        // 10. Typing 7 replaces it, the difference becomes 7 - 10 = -3, and Enter moves to the
        // code column of the next row.
        EXPECT_EQ(sg->currentCol(), 7);
        enterText(sg, "7");
        EXPECT_EQ(sg->cell(8, 1), "-3");
        EXPECT_EQ(sg->currentRow(), 2);
        EXPECT_EQ(sg->currentCol(), 1);

        // The same goods again jumps to its row.
        picks = {"00001"};
        hooks.expect(Expect::notice("该商品已经录入过了！"));
        // Enter on an empty code cell opens the picker as well, only without a filter.
        key(sg, Qt::Key_Return);
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(sg->currentRow(), 1);
        EXPECT_EQ(sg->currentCol(), 7);

        // In order only.
        sg->setCurrentCell(1, 3);
        hooks.expect(Expect::notice("请按顺序来输入！谢谢！"));
        key(sg, Qt::Key_Return);
        EXPECT_TRUE(hooks.verify());

        sg->setCurrentCell(1, 2);
        picks = {"00003"};
        key(sg, Qt::Key_Return);
        enterText(sg, "3");
        picks = {"00006"}; // entered after the start: book 0, no count yet
        key(sg, Qt::Key_Return);
        // Goods without a line in the stocktake start with a blank count and a blank difference,
        // where goods with a line are offered their book quantity. Index 2 is row 3.
        EXPECT_EQ(cols(sg, {6, 7, 8}).at(2), "0||");
        enterText(sg, "5");
        EXPECT_EQ(cols(sg, {6, 7, 8}).at(2), "0|5|5");
        picks = {"00002"};
        key(sg, Qt::Key_Return);
        // G2 was picked but no count was typed for it: it stands at its book quantity of 4 with
        // difference 0. The fifth row is numbered although it is still empty.
        EXPECT_EQ(cols(sg, {0, 1, 7, 8}).mid(0, 5),
                  QStringList({"1|G1|7|-3", "2|G3|3|3", "3|G7|5|5", "4|G2|4|0", "5|||"}));

        // Deleting a row keeps the numbers.
        sg->setCurrentCell(2, 4);
        // The menu entry works on the current row, here row 4 with G2. The rows below close up,
        // the numbers run on without a gap, and the grid gets an empty row back, so it still has
        // 12.
        f->N1->trigger();
        EXPECT_EQ(cols(sg, {0, 1, 7}).mid(0, 5), QStringList({"1|G1|7", "2|G3|3", "3|G7|5", "4||", "5||"}));
        EXPECT_EQ(sg->rowCount(), 12);

        // A bad count saves nothing; a good one saves all.
        sg->setCurrentCell(7, 2);
        enterText(sg, "x");
        hooks.expect(Expect::notice("第 2行数据输入不合法！"));
        f->btnSave->click();
        EXPECT_TRUE(hooks.verify());
        // Rows 1 and 3 held good counts, so a total of 0 flagged lines shows that the save checks
        // the rows before it writes one.
        EXPECT_EQ(count("select count(*) from checkdetail where flag=1"), 0);
        sg->setCurrentCell(7, 2);
        enterText(sg, "2");
        hooks.expect(Expect::notice("保存盘点数据完成！"));
        f->btnSave->click();
        EXPECT_TRUE(hooks.verify());
        return f->result();
    });
    sheet.btnBtnInput->click();
    // Tells the sheet that the form wrote something, so it has to read its lines again. B was
    // deleted from the form before the save and therefore stays uncounted below.
    EXPECT_TRUE(sheet.InputSaved);
    // E's count was given a line of its own.
    EXPECT_EQ(lines(id),
              "00001,10,2,7,-3,1;00002,4,3,4,0,0;00003,0,-,2,2,1;0000400001,-2,5,-2,0,0;00006,0,-,5,5,1");
    // The sheet shows what the form saved.
    EXPECT_EQ(cols(sheet.sg, {7, 8, 10}), QStringList({"7|-3|1", "4|0|0", "2|2|1", "-2|0|0", "5|5|1"}));
}

// The count form keeps the clerk's place: "删除此行" on the first, a middle
// and the last line leaves the current cell on its line number, where the
// next code typed picks; a double-click on the code or the name opens the
// picker and no cell editor, so the count typed next is the count, also
// after goods already entered and after a cancelled picker. What is saved
// is what the form showed.
TEST_F(Stocktake, CountFormKeepsItsPlace)
{
    goods("00006", "00000", 0, 0, "G7", "戊");
    db().exec("update b_ptype set sonsum=6, soncount=6 where typeid='00000'");
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    TCheckListFrm sheet;
    sheet.CheckId = id;
    sheet.KtypeId = "00001";
    sheet.FormShow();
    QStringList shown;
    hooks.onWindow("TCheckInputFrm", [&](QDialog* d) {
        auto* f = static_cast<TCheckInputFrm*>(d);
        showActive(f);
        plat::StringGrid* sg = f->sg;
        // Enters one complete line: puts the cell on the code column of the row, picks the goods
        // and types the count.
        auto line = [&](int row, const char* goods, const char* count) {
            ClickCell(*sg, 1, row);
            picks = {goods};
            key(sg, Qt::Key_Return);
            enterText(sg, count);
        };
        // Deletes row 1 until it holds no goods id, which works because the rows below move up
        // each time. The ASSERT leaves this lambda, so a menu entry that is not found ends the
        // loop and does not repeat it forever.
        auto emptyGrid = [&] {
            while (!sg->cell(9, 1).isEmpty())
                ASSERT_TRUE(GridMenuItem(*sg, 1, 1, QStringLiteral("删除此行")));
        };
        for (int at : {1, 2, 3}) {
            SCOPED_TRACE(at);
            line(1, "00001", "7");
            line(2, "00002", "8");
            line(3, "00003", "9");
            // Takes four rows, three with goods and the empty one after them, and removes the
            // deleted one. For the middle line that leaves G1, G3 and an empty row, exactly what
            // the grid must show.
            QStringList expected = cols(sg, {1, 7, 9}).mid(0, 4);
            expected.removeAt(at - 1);
            EXPECT_TRUE(GridMenuItem(*sg, 1, at, QStringLiteral("删除此行")));
            EXPECT_EQ(cols(sg, {1, 7, 9}).mid(0, 3), expected);
            EXPECT_EQ(sg->currentRow(), at);
            EXPECT_EQ(sg->currentCol(), 1);
            picks = {"00006"};
            typeText(sg, "G7");
            key(sg, Qt::Key_Return);
            EXPECT_EQ(pickerCalls.last().section('|', 2, 2), "G7");
            const QStringList after = cols(sg, {1, 7, 9});
            // Only the row that was picked on may differ from the state after the deletion; the
            // other two are compared cell by cell.
            for (int r = 1; r <= 3; ++r)
                if (r == at)
                    EXPECT_EQ(sg->cell(9, r), "00006");
                else
                    EXPECT_EQ(after.at(r - 1), expected.at(r - 1)) << r;
            EXPECT_EQ(sg->currentCol(), 7);
            enterText(sg, "5");
            EXPECT_EQ(sg->cell(7, at), "5");
            emptyGrid();
        }
        for (int col : {1, 2}) {
            SCOPED_TRACE(col);
            picks = {"00001"};
            DoubleClickCell(*sg, col, 1);
            // An editor left open by the double-click would take the next keys as text for the
            // code or the name, and the count would be lost.
            EXPECT_EQ(sg->cellEditor(), nullptr);
            EXPECT_EQ(sg->currentCol(), 7);
            enterText(sg, "5");
            EXPECT_EQ(cols(sg, {1, 2, 7}).first(), "G1|甲|5");
            // Goods already entered: the count typed is that line's.
            picks = {"00001"};
            hooks.expect(Expect::notice("该商品已经录入过了！"));
            // Double-clicks the empty row 2 but picks the goods of row 1, so the cell jumps to the
            // count of row 1. The 6 typed next replaces the 5 there, and row 2 stays empty.
            DoubleClickCell(*sg, col, 2);
            EXPECT_TRUE(hooks.verify());
            EXPECT_EQ(sg->cellEditor(), nullptr);
            enterText(sg, "6");
            EXPECT_EQ(cols(sg, {1, 2, 7}).mid(0, 2), QStringList({"G1|甲|6", "||"}));
            // A cancelled picker.
            picks = {""};
            DoubleClickCell(*sg, col, 2);
            EXPECT_EQ(sg->cellEditor(), nullptr);
            // Cleared only after the round on the code column. The line left by the second round,
            // A with 6, is the first of the two saved at the end.
            if (col == 1) emptyGrid();
        }
        line(2, "00003", "4");
        // Noted before the save, so the form as the clerk saw it can be compared with what the
        // database holds afterwards.
        shown = cols(sg, {9, 7}).mid(0, 2);
        hooks.expect(Expect::notice("保存盘点数据完成！"));
        f->btnSave->click();
        EXPECT_TRUE(hooks.verify());
        return f->result();
    });
    sheet.btnBtnInput->click();
    EXPECT_EQ(query("select ptypeid, realqty from checkdetail where checkid=? and flag=1 order by ptypeid", {id}),
              QStringList({"00001,6", "00003,4"}));
    EXPECT_EQ(shown, QStringList({"00001|6", "00003|4"}));
}

// A picker cancelled over a line that holds goods, or goods already entered
// picked over it, leaves the line as it was: the code typed as the filter
// gives way to the goods' own. What is saved is what the form showed.
TEST_F(Stocktake, CancelledPickerKeepsTheCountLine)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    TCheckListFrm sheet;
    sheet.CheckId = id;
    sheet.KtypeId = "00001";
    sheet.FormShow();
    QStringList shown;
    hooks.onWindow("TCheckInputFrm", [&](QDialog* d) {
        auto* f = static_cast<TCheckInputFrm*>(d);
        showActive(f);
        plat::StringGrid* sg = f->sg;
        // Columns 1 to 9 of the first three rows, id included, so that a change to any cell of a
        // line is noticed and not only one to its code.
        auto all = [&] { return cols(sg, {1, 2, 3, 4, 5, 6, 7, 8, 9}).mid(0, 3); };
        // No click is needed between the two goods: Enter on the count moves to the code column of
        // the next row, where the next Enter opens the picker.
        for (const char* g : {"00001", "00002"}) {
            picks = {g};
            key(sg, Qt::Key_Return);
            enterText(sg, "7");
        }
        const QStringList held = all();
        EXPECT_EQ(held.at(1).section('|', 8), "00002");

        ClickCell(*sg, 1, 1);
        typeText(sg, "g3");
        // The typed "g3" has replaced the code in the cell and is passed on as the filter.
        // Cancelling must bring back G1, since the line's goods id still belongs to A.
        picks = {""};
        key(sg, Qt::Key_Return);
        EXPECT_EQ(pickerCalls.last().section('|', 2, 2), "g3");
        EXPECT_EQ(all(), held);

        ClickCell(*sg, 1, 2);
        typeText(sg, "g1");
        picks = {"00001"};
        hooks.expect(Expect::notice("该商品已经录入过了！"));
        key(sg, Qt::Key_Return);
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(all(), held);
        EXPECT_EQ(sg->currentRow(), 1);
        EXPECT_EQ(sg->currentCol(), 7);

        picks = {""};
        DoubleClickCell(*sg, 2, 2);
        EXPECT_EQ(all(), held);
        shown = cols(sg, {9, 7}).mid(0, 2);
        hooks.expect(Expect::notice("保存盘点数据完成！"));
        f->btnSave->click();
        EXPECT_TRUE(hooks.verify());
        return f->result();
    });
    sheet.btnBtnInput->click();
    EXPECT_EQ(shown, QStringList({"00001|7", "00002|7"}));
    EXPECT_EQ(query("select ptypeid, realqty from checkdetail where checkid=? and flag=1 order by ptypeid", {id}),
              QStringList({"00001,7", "00002,7"}));
}

// A count past the exact size or below zero is refused naming its row, in the
// sheet and in the count-entry form, and nothing is saved; the difference of
// a 1e308 count is left blank, never infinite.
TEST_F(Stocktake, CountsPastTheExactSizeOrBelowZeroAreRefusedByRow)
{
    // Both counts are typed for B, with 4 in the books. For -3 the difference is -3 - 4 = -7 and
    // is shown, though the count is refused when saving; for 1e308 the difference stays blank.
    const struct {
        const char* count;
        const char* diff;
        const char* message;
    } cases[] = {{"1e308", "", "第 2行数量、单价和金额的绝对值不能超过10000000000000！"},
                 {"-3", "-7", "第 2行盘点数量不能小于零！"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const QString id = CreateStocktake(db(), "00001", "2024-03-01");
        const QString before = lines(id);
        TCheckListFrm sheet;
        sheet.CheckId = id;
        sheet.KtypeId = "00001";
        sheet.resize(1280, 800);
        showActive(&sheet);
        sheet.sg->setFocus();
        sheet.sg->setCurrentCell(7, 1);
        // A good count stands in row 1 beside the refused one in row 2, so the unchanged lines
        // afterwards show that neither was written.
        enterText(sheet.sg, "7");
        sheet.sg->setCurrentCell(7, 2);
        enterText(sheet.sg, QString::fromLatin1(c.count));
        EXPECT_EQ(sheet.sg->cell(8, 2), c.diff);
        hooks.expect(Expect::notice(c.message));
        sheet.btnSave->click();
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(sheet.sg->currentRow(), 2);
        EXPECT_EQ(lines(id), before);

        hooks.onWindow("TCheckInputFrm", [&](QDialog* d) {
            auto* f = static_cast<TCheckInputFrm*>(d);
            f->resize(1280, 800);
            showActive(f);
            plat::StringGrid* sg = f->sg;
            typeText(sg, "g1");
            picks = {"00001"};
            key(sg, Qt::Key_Return);
            enterText(sg, "7");
            typeText(sg, "g2");
            picks = {"00002"};
            key(sg, Qt::Key_Return);
            EXPECT_EQ(sg->currentCol(), 7);
            enterText(sg, QString::fromLatin1(c.count));
            EXPECT_EQ(sg->cell(8, 2), c.diff);
            hooks.expect(Expect::notice(c.message));
            f->btnSave->click();
            EXPECT_TRUE(hooks.verify());
            EXPECT_EQ(sg->currentRow(), 2);
            // The refused count is still in the form as unsaved, so closing asks. The answer No
            // lets it close without another attempt to save.
            hooks.expect(Expect::question("没有保存录入的盘点数据，是否要保存？", plat::ui::No));
            f->reject();
            EXPECT_TRUE(hooks.verify());
            return f->result();
        });
        // The sheet still holds its refused counts and would offer to save them before opening the
        // form. Clearing the mark takes the test straight to the form.
        sheet.Modified = false;
        sheet.btnBtnInput->click();
        EXPECT_FALSE(sheet.InputSaved);
        EXPECT_EQ(lines(id), before);
        // The next round starts a stocktake for the same warehouse and must not find this one
        // open.
        db().exec("delete from checkdetail");
        db().exec("delete from checkindex");
    }
}

TEST_F(Stocktake, ACountWithoutALineGetsOneOrTheSaveIsRefused)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    // Goods E entered and bought into the warehouse after the start.
    goods("00006", "00000", 0, 0, "G7", "戊");
    db().exec("update b_ptype set sonsum=6, soncount=6 where typeid='00000'");
    // Unlike the goods added in CountEntryPicksCountsDeletesAndSaves, these have a stock row, so
    // their book quantity and cost price can be taken from there: 2 at 4.
    stock("00001", "00006", 2, 4);

    TCheckInputFrm f;
    f.CheckId = id;
    f.KtypeId = "00001";
    showActive(&f);
    picks = {"00006"};
    key(f.sg, Qt::Key_Return);
    // Its book quantity is its stock there now.
    EXPECT_EQ(cols(f.sg, {1, 6, 7}).first(), "G7|2|");
    enterText(f.sg, "5");
    picks = {"00002"};
    key(f.sg, Qt::Key_Return);
    enterText(f.sg, "1");
    hooks.expect(Expect::notice("保存盘点数据完成！"));
    f.btnSave->click();
    EXPECT_TRUE(hooks.verify());
    // The new line for 00006 keeps the book quantity of 2 and the price of 4 along with the count:
    // 5 - 2 = 3. B was counted 1 against 4, which gives -3.
    EXPECT_EQ(lines(id),
              "00001,10,2,10,0,0;00002,4,3,1,-3,1;00003,0,-,0,0,0;0000400001,-2,5,-2,0,0;00006,2,4,5,3,1");

    // Counted in the overflow draft at the cost price of its stock row.
    const StocktakeDrafts d = ProcessStocktake(db(), id, "00001", "2024-03-01", StocktakeMode::Partial);
    // Difference times cost price: 3 × 4 = 12. The uncounted A and D are in neither draft because
    // the processing was partial.
    EXPECT_EQ(query("select ptypeid, qty, price, total from overflowbill where billid=?", {d.overflowId}),
              QStringList({"00006,3,4,12"}));
    EXPECT_EQ(query("select ptypeid, qty from lossbill where billid=?", {d.lossId}), QStringList({"00002,3"}));

    // Counts whose stocktake was processed meanwhile reach no line: the
    // row is named and nothing is written, in the form and in the sheet.
    const QString gone = CreateStocktake(db(), "00001", "2024-03-02");
    TCheckListFrm sheet;
    sheet.CheckId = gone;
    sheet.KtypeId = "00001";
    showActive(&sheet);
    sheet.sg->setFocus();
    // Row 2 is the only one edited in the sheet, so it is the row the refusal must name, while in
    // the form the first goods entered are on row 1.
    sheet.sg->setCurrentCell(7, 2);
    enterText(sheet.sg, "9");
    TCheckInputFrm late;
    late.CheckId = gone;
    late.KtypeId = "00001";
    showActive(&late);
    picks = {"00001"};
    key(late.sg, Qt::Key_Return);
    enterText(late.sg, "8");
    picks = {"00003"};
    key(late.sg, Qt::Key_Return);
    enterText(late.sg, "1");
    // Processes the stocktake behind both open windows. Its lines move to the history, so the
    // counts still on screen no longer have a line to go to.
    ProcessStocktake(db(), gone, "00001", "2024-03-02", StocktakeMode::Full);
    // Every column of the history is noted, so that a late save which changed an archived line in
    // any way would show.
    const QStringList before = query("select * from checkdetailhis order by rowid");
    hooks.expect(Expect::notice("第 1行的商品没有找到盘点记录，数据没有保存！"));
    late.btnSave->click();
    EXPECT_TRUE(hooks.verify());
    // After the refusal the form stays open and unsaved, so the clerk still has the counts.
    EXPECT_FALSE(late.Saved);
    EXPECT_TRUE(late.isVisible());
    hooks.expect(Expect::notice("第 2行的商品没有找到盘点记录，数据没有保存！"));
    sheet.btnSave->click();
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(sheet.Modified);
    EXPECT_EQ(count("select count(*) from checkdetail"), 0);
    EXPECT_EQ(query("select * from checkdetailhis order by rowid"), before);
    EXPECT_FALSE(db().inTransaction());
    hooks.expect(Expect::question("没有保存录入的盘点数据，是否要保存？", plat::ui::No));
    sheet.btnClose->click();
    EXPECT_TRUE(hooks.verify());
}

// Counts typed in the count-entry form and not saved are asked about before
// Esc, the close box or "关 闭&X" drops them: "是" saves them (a count that
// cannot be saved keeps the form open with its counts), "否" drops them;
// an empty form closes without a question. Worked through the command, at
// the clerk's size, with keys.
TEST_F(Stocktake, CountFormAsksBeforeClosingOverUnsavedCounts)
{
    withStockCommands();
    // Each way of closing is run with each case. The close box goes through close(), Esc through
    // the grid as a key, and the button through a mouse click.
    const struct {
        const char* how;
        std::function<void(TCheckInputFrm*)> close;
    } ways[] = {
        {"Esc", [](TCheckInputFrm* f) { key(f->sg, Qt::Key_Escape); }},
        {"close box", [](TCheckInputFrm* f) { f->close(); }},
        {"关 闭", [](TCheckInputFrm* f) { QTest::mouseClick(f->btnClose, Qt::LeftButton); }},
    };
    // count typed for G1 ("" types nothing), answer, what the line holds after.
    const struct {
        const char* count;
        int answer;
        // Counted quantity, difference and flag of A after the window is closed: 7, -3 and 1 when
        // saved, and 10, 0 and 0, as the stocktake was created, when dropped or never typed.
        const char* line;
    } cases[] = {{"7", plat::ui::Yes, "7,-3,1"}, {"7", plat::ui::No, "10,0,0"}, {"", 0, "10,0,0"}};
    for (const auto& way : ways)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.how) + " " + c.count + " " + std::to_string(c.answer));
            db().exec("delete from checkdetail");
            db().exec("delete from checkindex");
            bool stillOpen = false;
            startOnFirstWarehouse();
            hooks.onWindow("TCheckListFrm", [&](QDialog* d) {
                auto* s = static_cast<TCheckListFrm*>(d);
                s->resize(1280, 800);
                showActive(s);
                QTest::mouseClick(s->btnBtnInput, Qt::LeftButton);
                // Runs after the entry form has closed, because the click above waits for it.
                // Without it the sheet, and with it the command, would stay open.
                s->reject();
                return s->result();
            });
            hooks.onWindow("TCheckInputFrm", [&](QDialog* d) {
                auto* f = static_cast<TCheckInputFrm*>(d);
                f->resize(1280, 800);
                showActive(f);
                // An empty count means that nothing is typed. No question is queued then, so the
                // form has to close without asking.
                if (*c.count) {
                    typeText(f->sg, "g1");
                    picks = {"00001"};
                    key(f->sg, Qt::Key_Return);
                    enterText(f->sg, QString::fromLatin1(c.count));
                    hooks.expect(Expect::question("没有保存录入的盘点数据，是否要保存？", c.answer));
                    if (c.answer == plat::ui::Yes) hooks.expect(Expect::notice("保存盘点数据完成！"));
                }
                way.close(f);
                EXPECT_TRUE(hooks.verify());
                // Noted here, while the form still exists, and checked after the command has
                // returned.
                stillOpen = f->isVisible();
                return f->result();
            });
            // Runs the whole chain of start window, sheet and entry form, and comes back only when
            // all of them are closed.
            EXPECT_TRUE(RunCommand("库存盘点"));
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(query("select realqty, diff, flag from checkdetail where ptypeid='00001'"),
                      QStringList{c.line});
        }

    // "是" over a count that cannot be saved: the form stays with its counts.
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    TCheckInputFrm f;
    f.CheckId = id;
    f.KtypeId = "00001";
    f.resize(1280, 800);
    showActive(&f);
    picks = {"00001"};
    key(f.sg, Qt::Key_Return);
    enterText(f.sg, "-3");
    // Yes asks for a save, the save refuses the negative count, and the close is then called off:
    // the form is still visible with -3 in the cell, and the line in the database keeps 10.
    hooks.expect(Expect::question("没有保存录入的盘点数据，是否要保存？", plat::ui::Yes));
    hooks.expect(Expect::notice("第 1行盘点数量不能小于零！"));
    key(f.sg, Qt::Key_Escape);
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.sg->cell(7, 1), "-3");
    EXPECT_EQ(query("select realqty, flag from checkdetail where checkid=? and ptypeid='00001'", {id}),
              QStringList{"10,0"});
    // The commands registered at the start belong to this test's main window and are taken out
    // again.
    CommandTable::instance().reset();
}

// "是" to the question over a count that cannot be saved: whatever asked,
// the sheet keeps every count typed, stays open on the row at fault and
// writes nothing; what asked does not go on.
TEST_F(Stocktake, SheetKeepsItsCountsWhenTheSaveItAskedForIsRefused)
{
    withStockCommands();
    // Six actions that offer to save first. The question given is only a part of the full text,
    // and the processing button words it differently, with 先.
    const struct {
        const char* how;
        const char* question;
        std::function<void(TCheckListFrm*)> act;
    } ways[] = {
        {"关闭", "是否要保存？", [](TCheckListFrm* s) { QTest::mouseClick(s->btnClose, Qt::LeftButton); }},
        {"Esc", "是否要保存？", [](TCheckListFrm* s) { key(s->sg, Qt::Key_Escape); }},
        {"close box", "是否要保存？", [](TCheckListFrm* s) { s->close(); }},
        {"filter", "是否要保存？", [](TCheckListFrm* s) { s->cbbCbSortType->setCurrentIndex(1); }},
        {"表单录入", "是否要保存？", [](TCheckListFrm* s) { QTest::mouseClick(s->btnBtnInput, Qt::LeftButton); }},
        {"盘点处理", "是否要先保存？", [](TCheckListFrm* s) { QTest::mouseClick(s->btnManage, Qt::LeftButton); }},
    };
    // One text without digits and one that begins with a digit: "2x" must be refused as a whole
    // and not be read as 2.
    for (const char* bad : {"abc", "2x"})
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.how) + " " + bad);
            db().exec("delete from checkdetail");
            db().exec("delete from checkindex");
            startOnFirstWarehouse();
            hooks.onWindow("TCheckListFrm", [&](QDialog* d) {
                auto* s = static_cast<TCheckListFrm*>(d);
                s->resize(1280, 800);
                showActive(s);
                s->sg->setFocus();
                s->sg->setCurrentCell(7, 1);
                // Good counts go above and below the bad one in row 3, so that both the rows
                // before it and those after it are seen to keep their text.
                enterText(s->sg, "7");
                s->sg->setCurrentCell(7, 3);
                enterText(s->sg, QString::fromLatin1(bad));
                s->sg->setCurrentCell(7, 4);
                enterText(s->sg, "5");
                hooks.expect(Expect::question(QString::fromUtf8(way.question), plat::ui::Yes));
                hooks.expect(Expect::notice("第 3行数据输入不合法！"));
                way.act(s);
                EXPECT_TRUE(hooks.verify());
                EXPECT_TRUE(s->isVisible());
                EXPECT_EQ(cols(s->sg, {1, 7}), QStringList({"G1|7", "G2|4", QStringLiteral("G3|") + bad, "G4|5"}));
                // The filter box goes back to its old entry when the change is called off;
                // otherwise it would name a selection that the rows do not match.
                EXPECT_EQ(s->cbbCbSortType->currentIndex(), 0);
                EXPECT_EQ(s->sg->currentCol(), 7);
                // The refusal puts the cell on the row it named and gives the focus back to the
                // grid, so the correction can be typed at once.
                EXPECT_EQ(s->sg->currentRow(), 3);
                EXPECT_EQ(QApplication::focusWidget(), s->sg);
                EXPECT_TRUE(s->Modified);
                // Mended, the next close saves everything typed.
                s->sg->setCurrentCell(7, 3);
                // Replacing the bad text in row 3 is all it takes; the 7 and the 5 were kept and
                // are saved along with it.
                enterText(s->sg, "2");
                hooks.expect(Expect::question("是否要保存？", plat::ui::Yes));
                hooks.expect(Expect::notice("保存盘点数据完成！"));
                key(s->sg, Qt::Key_Escape);
                EXPECT_TRUE(hooks.verify());
                EXPECT_FALSE(s->isVisible());
                return s->result();
            });
            EXPECT_TRUE(RunCommand("库存盘点"));
            // Neither the count form nor the processing window opened.
            EXPECT_EQ(std::count(hooks.modalsShown.begin(), hooks.modalsShown.end(), "TCheckInputFrm"), 0);
            EXPECT_EQ(std::count(hooks.modalsShown.begin(), hooks.modalsShown.end(), "TCheckManageFrm"), 0);
            // All three typed counts arrive with flag 1. B was never touched and keeps its book
            // quantity with flag 0.
            EXPECT_EQ(query("select ptypeid, realqty, flag from checkdetail order by ptypeid"),
                      QStringList({"00001,7,1", "00002,4,0", "00003,2,1", "0000400001,5,1"}));
        }
    CommandTable::instance().reset();
}

TEST_F(Stocktake, CountEntryRowLimitOnlyWhereARowIsAdded)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    TCheckInputFrm f;
    f.CheckId = id;
    f.KtypeId = "00001";
    showActive(&f);
    picks = {"00002"};
    key(f.sg, Qt::Key_Return);
    // 499 goods rows: the grid is full.
    f.sg->setRowCount(TCheckInputFrm::kRowLimit);
    f.sg->setCell(9, 499, "x");
    f.sg->setCurrentCell(7, 1);
    // Moving about and typing a count in a row that exists need no new row, so the limit must not
    // be reported for them although the grid is full.
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left})
        key(f.sg, k);
    enterText(f.sg, "3");
    EXPECT_EQ(f.sg->cell(8, 1), "-1");
    f.sg->setCurrentCell(7, 499);
    hooks.expect(Expect::notice("每个单据只能录入500条记录，请保存后再开新单子！"));
    // Enter on the count of the last row would go on to a new row, and only here is the limit
    // reported. The grid keeps its 500 rows.
    key(f.sg, Qt::Key_Return);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(f.sg->rowCount(), 500);
}

TEST_F(Stocktake, ProcessingWritesDraftsArchivesAndCloses)
{
    struct Case {
        StocktakeMode mode;
        const char *loss, *overflow, *lossHead, *overflowHead;
        int checkflag;
    } cases[] = {
        // A 10 counted 7, B 4 uncounted, C 0 counted 3, D -2 uncounted.
        {StocktakeMode::Full, "1,00001,3,2,6;2,00002,4,3,12", "1,00003,3,0,0;2,0000400001,2,5,10", "18,7,2",
         "10,5,2", 0},
        {StocktakeMode::Partial, "1,00001,3,2,6", "1,00003,3,0,0", "6,3,1", "0,3,1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        db().exec("delete from billindex");
        db().exec("delete from lossbill");
        db().exec("delete from overflowbill");
        // With a bill numbered 41 in place, the drafts must be given the next numbers, loss first
        // and then overflow.
        db().exec("insert into billindex(billid, billtype) values(41, '11')");
        const QString id = countedStocktake();
        // Another warehouse's open stocktake is left alone.
        const QString other = CreateStocktake(db(), "00002", "2024-03-01");
        const StocktakeDrafts d = ProcessStocktake(db(), id, "00001", "2024-03-01", c.mode);
        EXPECT_EQ(d.lossId, 42);
        EXPECT_EQ(d.overflowId, 43);
        EXPECT_EQ(query("select orderid, ptypeid, qty, price, total from lossbill where billid=42 order by orderid")
                      .join(';'),
                  c.loss);
        EXPECT_EQ(query("select orderid, ptypeid, qty, price, total from overflowbill where billid=43 order by "
                        "orderid")
                      .join(';'),
                  c.overflow);
        const QString head = "select total, qty, detailcount from billindex where billid=?";
        EXPECT_EQ(query(head, {42}).join(';'), c.lossHead);
        EXPECT_EQ(query(head, {43}).join(';'), c.overflowHead);
        // Both headers are drafts, since ifcheck is 0. Type 32 is the loss bill and 31 the
        // overflow bill, and each bears the stocktake's date and warehouse and the current user
        // and period.
        EXPECT_EQ(query("select billid, billtype, billcode, billdate, btypeid, ktypeid, ktypeid2, etypeid, etypeid2, "
                        "atypeid, comment, ifcheck, bille, intotal, outtotal, period, summary from billindex where "
                        "billid>41 order by billid"),
                  QStringList({"42,32,,2024-03-01,,00001,,,,,,0,00007,0,0,1,盘点自动生成的报损单",
                               "43,31,,2024-03-01,,00001,,,,,,0,00007,0,0,1,盘点自动生成的报溢单"}));
        EXPECT_EQ(query("select ifok, checkflag from checkindex where id=?", {id}),
                  QStringList({QString("1,%1").arg(c.checkflag)}));
        EXPECT_EQ(count("select count(*) from checkdetail where checkid=?", {id}), 0);
        // All four lines go to the history, the uncounted ones too, and none is left among the
        // open lines.
        EXPECT_EQ(count("select count(*) from checkdetailhis where checkid=?", {id}), 4);
        EXPECT_EQ(count("select count(*) from checkdetail where checkid=? and flag=0 and diff=0", {other}), 4);
        // Makes room for the next round, which starts a stocktake for the second warehouse again.
        DeleteStocktake(db(), other);
    }
}

// Nothing was counted, and a partial stocktake skips uncounted goods, so there is nothing to
// write. An id of 0 stands for no draft, and the stocktake is closed all the same.
TEST_F(Stocktake, ProcessingWithoutDifferencesWritesNoDraft)
{
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    const StocktakeDrafts d = ProcessStocktake(db(), id, "00001", "2024-03-01", StocktakeMode::Partial);
    EXPECT_EQ(d.lossId, 0);
    EXPECT_EQ(d.overflowId, 0);
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    EXPECT_EQ(count("select ifok from checkindex where id=?", {id}), 1);
}

TEST_F(Stocktake, ProcessingWindowAsksAndAFailureLeavesTheStocktakeOpen)
{
    const QString id = countedStocktake();
    TCheckListFrm sheet;
    sheet.CheckId = id;
    sheet.KtypeId = "00001";
    sheet.CheckDateText = "2024-03-01";
    sheet.LabKtype->setText("总仓  ");
    sheet.FormShow();
    showActive(&sheet);
    // Refuses the lines of the overflow draft only. The loss draft and its header could be written
    // without trouble, so finding neither of them afterwards shows that everything was undone
    // together.
    db().exec("create trigger fail_over before insert on overflowbill begin select raise(abort, '报溢单写入被拒绝'); end");
    // Presses the processing button with the given answer and, where there is one, the message
    // that must follow. It is used three times on the same sheet: declined, failing and
    // succeeding.
    auto process = [&](int answer, const QString& notice) {
        hooks.onWindow("TCheckManageFrm", [answer](QDialog* d) {
            auto* m = static_cast<TCheckManageFrm*>(d);
            EXPECT_EQ(m->lblLabKtype->text(), "总仓  ");
            EXPECT_EQ(m->lblcheckdate->text(), "2024-03-01");
            m->BtnOk->click();
            return m->result();
        });
        hooks.expect(Expect::question("确认要做盘点处理【全部盘点】吗？", answer));
        if (!notice.isEmpty()) hooks.expect(Expect::notice(notice));
        sheet.btnManage->click();
    };
    // An unsaved count is offered for saving first: B counted as its book.
    sheet.sg->setFocus();
    sheet.sg->setCurrentCell(7, 2);
    enterText(sheet.sg, "4");
    // The save is done before the processing window asks, so it holds even though the processing
    // is then declined: B has flag 1 in the lines read next.
    hooks.expect(Expect::question("没有保存录入的盘点数据，是否要先保存？", plat::ui::Yes));
    hooks.expect(Expect::notice("保存盘点数据完成！"));
    process(plat::ui::No, {});
    EXPECT_TRUE(hooks.verify());
    const QString before = lines(id);
    EXPECT_EQ(before, "00001,10,2,7,-3,1;00002,4,3,4,0,1;00003,0,-,3,3,1;0000400001,-2,5,-2,0,0");
    process(plat::ui::Yes, "盘点处理失败");
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(hooks.last()->caption, "失败");
    // the message and below it the cause
    EXPECT_TRUE(hooks.last()->text.startsWith("盘点处理失败\n")) << hooks.last()->text.toStdString();
    EXPECT_TRUE(hooks.last()->text.contains("报溢单写入被拒绝")) << hooks.last()->text.toStdString();
    EXPECT_FALSE(sheet.Processed);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    EXPECT_EQ(count("select count(*) from lossbill"), 0);
    // The stocktake is still open and its lines are unchanged, which is what allows the same sheet
    // to try again below.
    EXPECT_EQ(count("select ifok from checkindex where id=?", {id}), 0);
    EXPECT_EQ(lines(id), before);
    EXPECT_FALSE(db().inTransaction());

    // With the trigger gone the same sheet is processed again, without opening it anew or counting
    // anything twice.
    db().exec("drop trigger fail_over");
    process(plat::ui::Yes, "系统自动生成报损单报溢单草稿，请到业务草稿中查看并过账！");
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(hooks.last()->caption, "盘点完毕！");
    EXPECT_TRUE(sheet.Processed);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=0"), 2);
    // B was counted: only A is written off.
    EXPECT_EQ(query("select ptypeid, qty from lossbill"), QStringList({"00001,3"}));
}

// Counts typed into the sheet and processed in full: the loss draft's header
// holds the exact sum of its lines, 0.1 + 0.2 or two 11-digit amounts, where
// adding doubles gives 0.30000000000000004 and ...826.239998.
TEST_F(Stocktake, DraftHeaderTotalIsTheExactSumOfItsLines)
{
    // A is counted 9 of 10 and B 3 of 4, so each loses one piece and the total of the draft is
    // simply the sum of the two cost prices.
    const struct {
        double first, second; // the cost prices of G1 and G2, one of each missing
        double total;
    } cases[] = {{0.1, 0.2, 0.3}, {12781582939.56, 15164915886.68, 27946498826.24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Each round looks for its draft by type alone, so the drafts of the round before have to
        // go.
        for (const char* t : {"billindex", "lossbill", "overflowbill"})
            db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        db().exec("update goodsstocks set price=?, total=qty*? where ktypeid='00001' and ptypeid='00001'",
                  {c.first, c.first});
        db().exec("update goodsstocks set price=?, total=qty*? where ktypeid='00001' and ptypeid='00002'",
                  {c.second, c.second});
        const QString id = CreateStocktake(db(), "00001", "2024-03-01");
        TCheckListFrm sheet;
        ASSERT_NO_FATAL_FAILURE(showSheet(sheet, id));
        for (const auto& [row, count] : {std::pair{1, "9"}, std::pair{2, "3"}}) {
            sheet.sg->setCurrentCell(7, row);
            enterText(sheet.sg, QString::fromLatin1(count));
        }
        hooks.onWindow("TCheckManageFrm", [](QDialog* d) {
            auto* m = static_cast<TCheckManageFrm*>(d);
            m->BtnOk->click();
            return m->result();
        });
        hooks.expect(Expect::question("没有保存录入的盘点数据，是否要先保存？", plat::ui::Yes));
        hooks.expect(Expect::notice("保存盘点数据完成！"));
        hooks.expect(Expect::question("确认要做盘点处理【全部盘点】吗？", plat::ui::Yes));
        hooks.expect(Expect::notice("系统自动生成报损单报溢单草稿，请到业务草稿中查看并过账！"));
        sheet.btnManage->click();
        ASSERT_TRUE(hooks.verify());
        const plat::Row head =
            db().query("select total, qty from billindex where billtype='32' and ifcheck=0").first();
        // Compared exactly and not within a tolerance: a sum of 0.30000000000000004 has to fail
        // here, and a tolerance would let it pass.
        EXPECT_EQ(head.num("total"), c.total);
        EXPECT_EQ(head.num("qty"), 2);
    }
}

// A difference whose amount (cost price × quantity on the unit) reaches the
// books' limit, or a draft whose lines add up to it, stops the processing
// with the limit named: nothing is written and the stocktake stays open.
TEST_F(Stocktake, ProcessingRefusesADraftAmountReachingTheBooksLimit)
{
    const QString limit = QString::fromUtf8(kBookAmountTooLarge);
    // A at a cost of 1 with nothing in stock; B 4 at 3.
    db().exec("update goodsstocks set qty=0, price=1, total=0 where ktypeid='00001' and ptypeid='00001'");
    const struct {
        QStringList counts; // typed for A and B
        QString notice;
        const char* overflow; // the overflow draft's lines; nullptr: none written
    } cases[] = {
        {{"100000000000"}, "盘点自动生成的报溢单中商品【甲】" + limit, nullptr},
        {{"60000000000", "20000000004"}, "盘点自动生成的报溢单合计" + limit, nullptr},
        {{"99999999999.9999"},
         "系统自动生成报损单报溢单草稿，请到业务草稿中查看并过账！",
         "99999999999.9999,1,99999999999.9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts.join('|').toStdString());
        const QString id = CreateStocktake(db(), "00001", "2024-03-01");
        TCheckListFrm sheet;
        ASSERT_NO_FATAL_FAILURE(showSheet(sheet, id));
        for (int i = 0; i < c.counts.size(); ++i) {
            sheet.sg->setCurrentCell(7, i + 1);
            enterText(sheet.sg, c.counts[i]);
        }
        ASSERT_NO_FATAL_FAILURE(processPartially(sheet, c.notice));
        EXPECT_EQ(hooks.last()->text, c.notice);
        if (c.overflow) {
            EXPECT_EQ(query("select qty, price, total from overflowbill"), QStringList({c.overflow}));
            EXPECT_TRUE(sheet.Processed);
        } else {
            EXPECT_EQ(count("select count(*) from billindex"), 0);
            EXPECT_EQ(count("select count(*) from overflowbill"), 0);
            EXPECT_EQ(count("select ifok from checkindex where id=?", {id}), 0);
            EXPECT_EQ(count("select count(*) from checkdetailhis where checkid=?", {id}), 0);
            // The counts were saved before the processing was refused and stay saved; only the
            // processing itself was undone.
            EXPECT_EQ(count("select count(*) from checkdetail where checkid=? and flag=1", {id}), c.counts.size());
            EXPECT_FALSE(sheet.Processed);
            // The refused stocktake is still open, and the next round starts one for the same
            // warehouse.
            DeleteStocktake(db(), id);
        }
    }
}

// Goods whose average cost does not terminate (100 for 3), counted 7 above
// the books in the sheet and processed: the overflow draft holds 7 × the
// average on the unit of 0.0001, and posting takes it as it stands.
TEST_F(Stocktake, DraftOfANonTerminatingAverageIsOnTheUnitAndPosts)
{
    // The price is the average of 100 for 3 pieces, cut to the digits stored, while the total
    // keeps the exact 100.
    db().exec("update goodsstocks set qty=3, price=33.3333333333333, total=100 where ktypeid='00001' and "
              "ptypeid='00001'");
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    TCheckListFrm sheet;
    ASSERT_NO_FATAL_FAILURE(showSheet(sheet, id));
    sheet.sg->setCurrentCell(7, 1);
    enterText(sheet.sg, "10");
    ASSERT_EQ(sheet.sg->cell(8, 1), "7");
    // 7 × 33.3333333333333 is 233.3333333333331, which the draft holds as 233.3333. The price on
    // the line keeps all its digits; only the amount is rounded.
    ASSERT_NO_FATAL_FAILURE(processPartially(sheet, "系统自动生成报损单报溢单草稿，请到业务草稿中查看并过账！"));
    EXPECT_EQ(count("select count(*) from billindex"), 1);
    const QString billId = db().scalar("select billid from billindex where billtype='31' and ifcheck=0").toString();
    ASSERT_FALSE(billId.isEmpty());
    EXPECT_EQ(query("select qty, price, total from overflowbill where billid=?", {billId}),
              QStringList({"7,33.3333333333333,233.3333"}));
    EXPECT_EQ(query("select total, qty from billindex where billid=?", {billId}), QStringList({"233.3333,7"}));

    EXPECT_TRUE(PostBill(billId, "31"));
    EXPECT_EQ(query("select ifcheck, total from billindex where billid=?", {billId}), QStringList({"1,233.3333"}));
    EXPECT_EQ(query("select qty, total from inout where billid=?", {billId}), QStringList({"7,233.3333"}));
    // The posted amount is added as the draft holds it: 100 + 233.3333 = 333.3333, for 3 + 7 = 10
    // pieces.
    EXPECT_EQ(query("select qty, total from goodsstocks where ktypeid='00001' and ptypeid='00001'"),
              QStringList({"10,333.3333"}));
}

TEST_F(Stocktake, DraftsLoadInTheBillWindowsAndPostToTheCountedQuantities)
{
    const QString id = countedStocktake();
    const StocktakeDrafts d = ProcessStocktake(db(), id, "00001", "2024-03-01", StocktakeMode::Full);
    // What each bill window has to show for the draft it loads, worked out from the full
    // processing of A 7 and C 3.
    struct Want {
        qint64 billId;
        const char* type;
        QStringList rows; // code|qty|price|total
    } wants[] = {
        {d.lossId, "32", {"G1|3|2|6", "G2|4|3|12"}},
        {d.overflowId, "31", {"G3|3|0|0", "G4|2|5|10"}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.type);
        auto win = MakeGoodsBillWindow(w.type);
        // The mode and the number are set before FormShow, which loads the draft by them.
        win->BillMode = bfmEditDraft;
        win->BillId = QString::number(w.billId);
        win->FormShow();
        EXPECT_EQ(win->edtktype->text(), "总仓");
        QStringList got;
        for (int r = 1; r < win->sg->rowCount(); ++r)
            if (!win->sg->cell(goodscol::Id, r).isEmpty())
                got << QStringList{win->sg->cell(goodscol::Code, r), win->sg->cell(goodscol::Qty, r),
                                   win->sg->cell(goodscol::Price, r), win->sg->cell(goodscol::Total, r)}
                           .join('|');
        EXPECT_EQ(got, w.rows);
    }
    // Posting brings the stock to the counts: A 10 - 3 = 7, B 4 - 4 = 0, C 0 + 3 = 3 and D -2 + 2
    // = 0.
    EXPECT_TRUE(PostBill(QString::number(d.lossId), "32"));
    EXPECT_TRUE(PostBill(QString::number(d.overflowId), "31"));
    // B and D come to 0, which posting keeps as no stock row.
    EXPECT_EQ(query("select ptypeid, qty from goodsstocks where ktypeid='00001' order by ptypeid"),
              QStringList({"00001,7", "00003,3"}));
}

// The overflow draft opened as the draft list opens it shows its total, on
// the unit as stored, in the amount format.
TEST_F(Stocktake, OverflowDraftShowsItsTotalAsAnAmount)
{
    // Two decimals for amounts and four for prices, so an amount stored on the unit of 0.0001 has
    // more digits than are shown.
    MainFrm->TotalDecimal = "2";
    MainFrm->PriceDecimal = "4";
    db().exec("update goodsstocks set price=10.6/3.0, total=4*10.6/3.0 where ktypeid='00001' and ptypeid='00002'");
    const QString id = CreateStocktake(db(), "00001", "2024-03-01");
    // Counted 14 against 4 gives 10 more at 10.6 / 3. That is 35.33333..., stored as 35.3333 and
    // shown as 35.33.
    SaveStocktakeCounts(db(), id, {{"00002", 14, 10, 1}});
    const StocktakeDrafts d = ProcessStocktake(db(), id, "00001", "2024-03-01", StocktakeMode::Partial);
    ASSERT_EQ(query("select total from billindex where billid=?", {d.overflowId}), QStringList({"35.3333"}));
    RegisterBillWindows();
    bool shown = false;
    hooks.onWindow("TOverflowBillFrm", [&](QDialog* dlg) {
        showActive(dlg);
        auto* w = static_cast<TGoodsBillFrm*>(dlg);
        // Without this flag the test would pass if the window never opened, because its checks are
        // all inside the handler.
        shown = true;
        EXPECT_EQ(w->totalsum->text(), "35.33");
        EXPECT_EQ(w->qtysum->text(), "10    ");
        EXPECT_EQ(w->sg->cell(goodscol::Total, 1), "35.33");
        return int(QDialog::Rejected);
    });
    OpenBill(QString::number(d.overflowId), "31", bfmEditDraft);
    // Takes out the bill windows registered above, so that they do not carry over into other
    // tests.
    ClearBillWindows();
    EXPECT_TRUE(shown);
}

TEST_F(Stocktake, HistoryListsProcessedStocktakesAndTheirLines)
{
    // One full stocktake of the first warehouse and one partial one of the second give the list
    // two rows that differ in date, name and kind.
    const QString full = countedStocktake();
    ProcessStocktake(db(), full, "00001", "2024-03-01", StocktakeMode::Full);
    const QString part = CreateStocktake(db(), "00002", "2024-03-04");
    SaveStocktakeCounts(db(), part, {{"00001", 98, -1, 1}});
    ProcessStocktake(db(), part, "00002", "2024-03-04", StocktakeMode::Partial);
    CreateStocktake(db(), "00001", "2024-03-05"); // open: not listed

    TCheckHisFrm list;
    EXPECT_EQ(cols(list.sg, {0, 1, 2, 3}), QStringList({"1|2024-03-01|总仓|全部盘点", "2|2024-03-04|分仓|部分盘点"}));
    EXPECT_EQ(list.sg->colWidth(4), 0);
    showActive(&list);
    QStringList seen;
    hooks.onWindow("TCheckQueryHisFrm", [&](QDialog* d) {
        auto* h = static_cast<TCheckQueryHisFrm*>(d);
        showActive(h);
        EXPECT_EQ(h->lblKtype->text(), "分仓     ");
        EXPECT_EQ(h->lblcheckdate->text(), "2024-03-04");
        seen << cols(h->sg, {0, 1, 6, 7, 8, 10}).mid(0, 2);
        EXPECT_EQ(textColour(h->sg, 1, 1), QColor(Qt::blue));
        EXPECT_NE(textColour(h->sg, 1, 2), QColor(Qt::blue));
        // The filter works as in the count sheet: entry 1 shows the three uncounted goods and
        // entry 2 only G1. The header is taken off the row count.
        h->cbbCbSortType->setCurrentIndex(1);
        seen << QString::number(h->sg->rowCount() - 1);
        h->cbbCbSortType->setCurrentIndex(2);
        seen << cols(h->sg, {1});
        QTest::keyClick(h, Qt::Key_Escape);
        EXPECT_FALSE(h->isVisible());
        return h->result();
    });
    // Row 2 is the partial stocktake of 分仓, so the detail window has to show its date and lines
    // and not those of the first row.
    SelectBodyRow(list.sg, 2);
    list.btnCheckDetail->click();
    EXPECT_EQ(seen, QStringList({"1|G1|99|98|-1|1", "2|G2|0|0|0|0", "3", "G1"}));
    // Closing the detail closes the list.
    EXPECT_FALSE(list.isVisible());
}

TEST_F(Stocktake, SheetAndDetailPrintTheChecklist)
{
    const QString id = countedStocktake();
    std::vector<PrintRequest> got;
    // Catches the print request in place of a print window, so the test can look at what would be
    // printed.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    TCheckListFrm f;
    f.CheckId = id;
    f.LabKtype->setText("总仓  ");
    f.FormShow();
    f.btnPrint->click();
    // Must be done before the test ends, as the lambda refers to a local variable.
    SetPrintFrontEnd({});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "checklist");
    ASSERT_EQ(got[0].pairs.size(), 1u);
    // The label on the sheet ends in two blanks, and the request has to carry the name without
    // them.
    EXPECT_EQ(got[0].pairs[0].second, "总仓");
}

TEST_F(Stocktake, CommandsCheckTheirRightsAndLog)
{
    // The main window is set up here and not with withStockCommands, because that makes the user
    // an administrator and the rights would not be tried.
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->UserRights = QString(100, '0');
    w->SysSysLog = true;
    RegisterStockCommands(w);
    hooks.expect(Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("库存盘点"));
    EXPECT_TRUE(hooks.verify());
    // Rights are one character each, counted from 0. Positions 47 and 48 are enough for the two
    // commands run next.
    w->UserRights[47] = '1';
    w->UserRights[48] = '1';
    EXPECT_TRUE(RunCommand("库存盘点"));
    EXPECT_TRUE(RunCommand("历史盘点查询"));
    // Two windows after three attempts: the refused command must not have opened one.
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TCheckBeginFrm", "TCheckHisFrm"}));
    for (const char* line : {"打开库存盘点", "打开历史库存盘点"})
        EXPECT_EQ(count("select count(*) from syslog where summary=?", {QString(line)}), 1) << line;
}

// Screenshots of the sheet, the count-entry form and the history, when a
// folder is named.
TEST_F(Stocktake, Screenshots)
{
    // Skipped unless the variable names a folder, so ordinary runs write no pictures.
    const QString dir = qEnvironmentVariable("CORVANE_STOCKTAKE_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP() << "CORVANE_STOCKTAKE_SHOTS not set";
    const QString id = countedStocktake();
    TCheckListFrm sheet;
    sheet.CheckId = id;
    sheet.LabKtype->setText("总仓  ");
    sheet.CheckDateText = "2024-03-01";
    sheet.resize(1280, 800);
    showActive(&sheet);
    sheet.sg->setCurrentCell(7, 2);
    EXPECT_TRUE(sheet.grab().save(dir + "/sheet.png"));

    TCheckInputFrm input;
    input.CheckId = id;
    input.KtypeId = "00001";
    input.lblLabKtype->setText("总仓  ");
    input.resize(1280, 800);
    showActive(&input);
    picks = {"00001"};
    key(input.sg, Qt::Key_Return);
    enterText(input.sg, "7");
    picks = {"00003"};
    key(input.sg, Qt::Key_Return);
    EXPECT_TRUE(input.grab().save(dir + "/input.png"));

    // The sheet is marked as edited by hand so that closing it asks the question; the text given
    // is only the beginning of it.
    hooks.expect(Expect::question("没有保存录入的盘点数据", plat::ui::No));
    sheet.Modified = true;
    sheet.reject();
    EXPECT_TRUE(hooks.verify());
    // The history lists processed stocktakes only, so the processing has to come before the last
    // two pictures.
    ProcessStocktake(db(), id, "00001", "2024-03-01", StocktakeMode::Full);
    TCheckHisFrm list;
    list.resize(1280, 800);
    showActive(&list);
    EXPECT_TRUE(list.grab().save(dir + "/history.png"));
    TCheckQueryHisFrm detail;
    detail.CheckId = id;
    detail.lblKtype->setText("总仓     ");
    detail.lblcheckdate->setText("2024-03-01");
    detail.resize(1280, 800);
    showActive(&detail);
    EXPECT_TRUE(detail.grab().save(dir + "/history_detail.png"));
}

} // namespace
