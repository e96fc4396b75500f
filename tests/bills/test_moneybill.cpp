// The money bill window on the general expense, cash expense and other
// income bills: the account grid, totals, validation, saving, reopening,
// viewing, printing, and posting compared with postdrafts.
#include "moneyfixture.h"
#include "posting/postbill.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace moneycol;
using plat::ui::Expect;

namespace {

// The tests call the window's handlers directly and read the result from its fields, its FocusName
// and the database. A notice must be queued with hooks.expect before the call that raises it, and
// pickers are answered the same way, ahead of the key or click.
class MoneyBill : public MoneyFixture {
protected:
    // An expense bill of 东方文具: 优惠 100 and 调账亏损 50.5.
    std::unique_ptr<TMoneyBillFrm> filled(const QString& type = "42")
    {
        auto w = openMoney(type);
        head(w.get());
        // The head goes in before the lines. Both lines of an other income bill use the same
        // account, so two rows with one account are valid there. Either way the total is 100 +
        // 50.5, shown as 150.50.
        line(w.get(), 1, type == "44" ? kInterest : kDiscount, "100");
        line(w.get(), 2, type == "44" ? kInterest : kAdjLoss, "50.5");
        return w;
    }
    // Counts unposted bills only, since ifcheck turns 1 once a bill is posted. A refused save must
    // leave this at 0.
    int drafts() { return count("select count(*) from billindex where ifcheck=0"); }
};

TEST_F(MoneyBill, NewWindowsOfTheThreeTypes)
{
    // The cash expense bill has neither a partner nor a pay account field, so its first focus is
    // EdtEtype where the other two start at EdtBtype.
    const struct {
        const char *type, *caption, *code, *col1, *focus;
        bool partner, bank;
    } cases[] = {
        {"42", "一般费用单", "YF-2024-03-05-0001", "费用编号", "EdtBtype", true, true},
        {"41", "现金费用单", "XF-2024-03-05-0001", "费用编号", "EdtEtype", false, false},
        {"44", "其它收入单", "IC-2024-03-05-0001", "收入编号", "EdtBtype", true, true},
    };
    for (const auto& c : cases) {
        auto w = openMoney(c.type);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->EdtBillcode->text(), c.code);
        EXPECT_EQ(w->billdate->text(), "2024-03-05");
        // Five rows are the header row 0 and four numbered lines, so a grid row index equals its
        // line number.
        EXPECT_EQ(w->sg->rowCount(), 5);
        EXPECT_EQ(w->sg->cell(0, 4), "4");
        EXPECT_EQ(w->sg->cell(Code, 0), c.col1);
        // The account id sits in a column of width 0: the clerk never sees it, but it decides
        // whether a row counts as a line.
        EXPECT_EQ(w->sg->colWidth(Id), 0);
        EXPECT_EQ(w->totalsum->text(), "0.00");
        EXPECT_EQ(w->AtypeId, kCash) << c.type;
        EXPECT_EQ(w->FocusName, c.focus);
        // Fields a bill type lacks are null pointers, so code shared by the three types must test
        // EdtBtype, EdtBank and EdtPayMoney before use. AtypeId is still cash in the type that has
        // no EdtBank.
        EXPECT_EQ(w->EdtBtype != nullptr, c.partner);
        EXPECT_EQ(w->EdtBank != nullptr, c.bank);
        if (w->EdtBank) {
            EXPECT_EQ(w->EdtBank->text(), "现金");
        }
        EXPECT_FALSE(w->EdtBillcode->isEnabled()); // Sys_ModifyBilldate off
        // the other income's date is editable in a new bill anyway
        EXPECT_EQ(w->billdate->isEnabled(), QString(c.type) == "44") << c.type;
    }
}

TEST_F(MoneyBill, PickersAndTheBalanceLabel)
{
    // The other income bill shows the expense bill's figure with its sign turned: 00001 gives 200
    // and -200, 00002 gives -300 and 300. With no figure to turn, only the minus remains, hence
    // "-" after a cancel there and an empty label in the expense bill.
    const struct {
        const char *type, *partner, *shown, *cancelled;
    } cases[] = {{"42", "00001", "200", ""},
                 {"42", "00002", "-300", ""},
                 {"44", "00001", "-200", "-"},
                 {"44", "00002", "300", "-"}};
    for (const auto& c : cases) {
        auto w = openMoney(c.type);
        pickField(w.get(), w->EdtBtype, c.partner);
        EXPECT_EQ(w->lblAp->text(), c.shown) << c.type << c.partner;
        EXPECT_EQ(w->FocusName, "EdtEtype");
        EXPECT_EQ(pickerCalls.back().caption, QString(c.type) == "42" ? "选择收费单位" : "选择往来单位");
        // a cancelled partner pick empties field and id; the label follows
        // its rule with an empty payable
        pickField(w.get(), w->EdtBtype, std::nullopt);
        EXPECT_EQ(w->EdtBtype->text(), "");
        EXPECT_EQ(w->BtypeId, "");
        EXPECT_EQ(w->lblAp->text(), c.cancelled);
    }
    auto w = openMoney("42");
    // the pay account: picked, then a cancel keeps it
    pickField(w.get(), w->EdtBank, kBank);
    EXPECT_EQ(w->EdtBank->text(), "基本存款账户");
    EXPECT_EQ(w->AtypeId, kBank);
    EXPECT_EQ(pickerCalls.back().caption, "选择付款账户");
    EXPECT_EQ(pickerCalls.back().kind, "bank");
    EXPECT_EQ(pickerCalls.back().filter, "");
    // Unlike the partner, whose cancel empties both text and id, the account keeps both, so a
    // cancelled pick cannot leave the bill without a pay account.
    pickField(w.get(), w->EdtBank, std::nullopt);
    EXPECT_EQ(w->EdtBank->text(), "基本存款账户");
    EXPECT_EQ(w->AtypeId, kBank);
    EXPECT_EQ(w->FocusName, "EdtPayMoney");
    // the line picker of each type
    line(w.get(), 1, kDiscount, QString());
    EXPECT_EQ(pickerCalls.back().caption, "选择费用类型");
    EXPECT_EQ(pickerCalls.back().kind, "expense");
    EXPECT_EQ(w->sg->cell(Name, 1), "优惠");
    EXPECT_EQ(w->sg->currentCol(), Amount);
    auto i = openMoney("44");
    line(i.get(), 1, kInterest, QString());
    EXPECT_EQ(pickerCalls.back().caption, "选择收入类型");
    EXPECT_EQ(pickerCalls.back().kind, "income");
    // a cancelled line pick keeps the row's account; an empty row stays empty
    line(i.get(), 1, std::nullopt, QString());
    EXPECT_EQ(i->sg->cell(Id, 1), kInterest);
    EXPECT_EQ(i->sg->cell(Name, 1), "利息收入");
    line(i.get(), 2, std::nullopt, QString());
    EXPECT_EQ(i->sg->cell(Id, 2), "");
    EXPECT_EQ(i->sg->cell(Name, 2), "");
}

TEST_F(MoneyBill, SaveWritesTheBillOfEachType)
{
    setSwitch("Sys_AutoSummary", true);
    // The pay amount of 20 lands in outtotal for an expense and in intotal for an income. The cash
    // expense has no pay amount, so its whole total of 150.5 counts as paid out. The summary names
    // the first line's account, then the total and the handler.
    const struct {
        const char *type, *table, *btype, *atype, *summary;
        double in, out;
    } cases[] = {
        {"42", "expensebill", "00001", "0000100003", "【优惠】等费用共计150.50元:张三", 0, 20},
        {"41", "expensebill", "", "0000100003", "现金付【优惠】等费用共计150.50元:张三", 0, 150.5},
        {"44", "incomebill", "00001", "0000100003", "【利息收入】等收入共计150.50元:张三", 20, 0},
    };
    for (const auto& c : cases) {
        // Each round starts with empty tables, so first() below reads the bill just saved and the
        // line count covers that bill alone.
        for (const char* t : {"billindex", "expensebill", "incomebill"})
            db().exec(QString("delete from %1").arg(t));
        auto w = filled(c.type);
        EXPECT_EQ(w->totalsum->text(), "150.50");
        EXPECT_EQ(w->sg->cell(Amount, 2), "50.50");
        if (w->EdtPayMoney) w->EdtPayMoney->setText("20");
        hooks.expect(Expect::notice("单据保存成功！"));
        ASSERT_TRUE(w->BtnSaveDftClick()) << c.type;
        const plat::Row r = db().query("select * from billindex").first();
        EXPECT_EQ(r.str("billtype"), c.type);
        EXPECT_EQ(r.str("btypeid"), c.btype);
        EXPECT_EQ(r.str("atypeid"), c.atype);
        EXPECT_EQ(r.str("ktypeid"), "");
        EXPECT_EQ(r.num("total"), 150.5);
        EXPECT_EQ(r.num("qty"), 0);
        EXPECT_EQ(r.num("intotal"), c.in) << c.type;
        EXPECT_EQ(r.num("outtotal"), c.out) << c.type;
        EXPECT_EQ(r.integer("detailcount"), 2);
        EXPECT_EQ(r.str("summary"), c.summary);
        const plat::Rows l =
            db().query(QString("select orderid, atypeid, total from %1 order by orderid").arg(c.table));
        ASSERT_EQ(l.count(), 2);
        // row() counts from 0 while orderid counts from 1, so row(1) is the second line, stored
        // with orderid 2.
        EXPECT_EQ(l.row(1).integer("orderid"), 2);
        EXPECT_EQ(l.row(1).num("total"), 50.5);
        // the next bill
        EXPECT_EQ(w->sg->cell(Id, 1), "");
        // Saving a new bill keeps the window open for the next one: the lines are cleared, the
        // number moves from 0001 to 0002 and the account returns to cash.
        EXPECT_EQ(w->EdtBillcode->text().right(4), "0002");
        EXPECT_EQ(w->AtypeId, kCash);
    }
}

// Line amounts are stored as the total counts them, so lines add up to the total.
TEST_F(MoneyBill, LineAmountsAreFormattedWhenEdited)
{
    // The first line is always 10. With two decimals 10.005 rounds up to 10.01 and the total is
    // 20.01; with one, 3.14 becomes 3.1 and the total 13.1. Text that is no number stays as typed
    // and adds nothing, so "abc" leaves the total at 10.
    const struct {
        const char *decimals, *typed, *shown, *total;
    } cases[] = {
        {"2", "10.005", "10.01", "20.01"}, {"2", "10", "10", "20"},   {"0", "10.50", "10.5", "20.5"},
        {"1", " 3.14 ", "3.1", "13.1"},    {"2", "abc", "abc", "10"},
    };
    for (const auto& c : cases) {
        state->TotalDecimal = c.decimals;
        auto w = openMoney("42");
        line(w.get(), 1, kDiscount, "10");
        line(w.get(), 2, kAdjLoss, c.typed);
        EXPECT_EQ(w->sg->cell(Amount, 2), c.shown) << c.typed;
        EXPECT_EQ(w->totalsum->text(), c.total) << c.typed;
    }
    // an amount typed before the account is formatted once the row counts
    state->TotalDecimal = "2";
    auto w = openMoney("42");
    head(w.get());
    typeCell(w->sg, Amount, 1, "7.777");
    // The null amount leaves the cell alone, so the 7.777 typed earlier is still there when the
    // pick gives the row its account. From then on the row counts, and both the line and the bill
    // are stored as 7.78.
    line(w.get(), 1, kDiscount, QString());
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    EXPECT_EQ(db().scalar("select total from expensebill").toDouble(), 7.78);
    EXPECT_EQ(db().scalar("select total from billindex").toDouble(), 7.78);
}

TEST_F(MoneyBill, ValidationStopsAtTheFirstFault)
{
    using Spoil = std::function<void(TMoneyBillFrm*)>;
    // Each case spoils one thing in an otherwise valid bill, so exactly one notice is due. The
    // partner case clears only the id and leaves the text standing. For the account, the expense
    // case empties the text and the income case the id, and each is refused as empty.
    const struct {
        const char* type;
        Spoil spoil;
        const char* message;
        const char* focus;
    } cases[] = {
        {"42", [](TMoneyBillFrm* w) { w->billdate->setText("2024-13-01"); }, "单据日期不合法！", "billdate"},
        {"42", [](TMoneyBillFrm* w) { w->BtypeId.clear(); }, "往来单位为空！", "EdtBtype"},
        {"42", [](TMoneyBillFrm* w) { w->EdtEtype->setText(" "); }, "经手人为空！", "EdtEtype"},
        {"42", [](TMoneyBillFrm* w) { w->EdtBank->clear(); }, "付款账户为空！", "EdtBank"},
        {"44", [](TMoneyBillFrm* w) { w->AtypeId.clear(); }, "收款账户为空！", "EdtBank"},
        {"42", [](TMoneyBillFrm* w) { w->EdtBillcode->setText(" "); }, "单据编号不能为空！", "EdtBillcode"},
        {"42", [](TMoneyBillFrm* w) { w->EdtPayMoney->setText("1x"); }, "付款金额输入的内容不合法！", "EdtPayMoney"},
        {"44", [](TMoneyBillFrm* w) { w->EdtPayMoney->setText("1x"); }, "收款金额输入的内容不合法！", "EdtPayMoney"},
        {"42", [](TMoneyBillFrm* w) { w->sg->setCell(Amount, 2, "x"); }, "第 2行金额输入不合法！", "sg"},
        {"41", [](TMoneyBillFrm* w) { w->sg->setCell(Amount, 2, "0"); }, "第 2行金额不能小于等于零！", "sg"},
        {"44", [](TMoneyBillFrm* w) { w->sg->setCell(Amount, 1, "-5"); }, "第 1行金额不能小于等于零！", "sg"},
    };
    for (const auto& c : cases) {
        auto w = filled(c.type);
        c.spoil(w.get());
        hooks.expect(Expect::notice(QString::fromUtf8(c.message)));
        EXPECT_FALSE(w->BtnSaveDftClick()) << c.message;
        EXPECT_EQ(w->FocusName, c.focus) << c.message;
        if (QString(c.focus) == "sg") {
            // The row is read out of the message's UTF-8 bytes: 第 takes bytes 0 to 2, the space
            // byte 3 and the digit byte 4, so '2' - '0' gives row 2. This holds for one-digit rows
            // only, and a change to the wording before the digit breaks it.
            EXPECT_EQ(w->sg->currentRow(), c.message[4] - '0');
        }
        EXPECT_EQ(drafts(), 0);
        EXPECT_TRUE(hooks.verify()) << c.message;
    }
    // no lines; an amount on a row without account is neither checked nor saved
    auto w = openMoney("42");
    head(w.get());
    typeCell(w->sg, Amount, 2, "x");
    // The "x" in row 2 would be refused as an amount if the row had an account. Without one it is
    // skipped, the total stays zero, and that is what stops the save.
    hooks.expect(Expect::notice("合计金额不能为零"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    // an empty pay amount is stored as 0; a pay amount above the total passes
    w = filled();
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(w->BtnSaveDftClick());
    EXPECT_EQ(db().scalar("select outtotal from billindex").toString(), "0");
    w = filled();
    w->EdtPayMoney->setText("999");
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(w->BtnSaveDftClick());
    // a code in use: two notices, a fresh code of the series
    w = filled("41");
    // This code belongs to an expense bill saved above, so codes must be unique across bill types.
    // The save is refused, and the new code comes from the cash expense's own series, which is
    // still at 0001 because no such bill was saved.
    w->EdtBillcode->setText("YF-2024-03-05-0001");
    hooks.expect(Expect::notice("系统内有重复的单据编号！"));
    hooks.expect(Expect::notice("系统将重新自动生成新的单据编号！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    EXPECT_EQ(w->EdtBillcode->text(), "XF-2024-03-05-0001");
}

TEST_F(MoneyBill, GridKeysRowDeleteAndTheThirtyLineLimit)
{
    auto w = openMoney("42");
    line(w.get(), 1, kDiscount, "10");
    line(w.get(), 2, kAdjLoss, "20");
    // Enter chain 2 -> 3 -> 4 -> next row
    w->sg->setCurrentCell(Name, 1);
    w->sgKeyDown(Qt::Key_Return);
    EXPECT_EQ(w->sg->currentCol(), Amount);
    w->sgKeyDown(Qt::Key_Return);
    EXPECT_EQ(w->sg->currentCol(), Comment);
    w->sgKeyDown(Qt::Key_Return);
    EXPECT_EQ(w->sg->currentRow(), 2);
    EXPECT_EQ(w->sg->currentCol(), Code);
    // Enter in column 1 under an empty row: nothing in the expense bill
    w->sg->setCurrentCell(Code, 4);
    EXPECT_TRUE(w->sgKeyDown(Qt::Key_Return));
    // out of order: the notice, the total is not refreshed
    w->sg->setCell(Id, 4, kDiscount);
    // Row 4 has an account while row 3 is empty, so the lines have a gap. The 5 typed there is not
    // added: the total stays at 10 + 20.
    hooks.expect(Expect::notice("请按顺序来输入！谢谢！"));
    typeCell(w->sg, Amount, 4, "5");
    EXPECT_EQ(w->totalsum->text(), "30");
    w->sg->setCell(Id, 4, "");
    // Delete in column 1 removes the line, the rows below move up
    w->sg->setCurrentCell(Code, 1);
    w->sgKeyDown(Qt::Key_Delete);
    EXPECT_EQ(w->sg->cell(Name, 1), "调账亏损");
    EXPECT_EQ(w->sg->cell(Id, 2), "");
    EXPECT_EQ(w->totalsum->text(), "20");
    w->N1->trigger();
    EXPECT_EQ(w->totalsum->text(), "0.00");

    // Enter past the comment of the last row adds a row, up to 30 lines;
    // the 31st is refused with the notice, while the arrows keep working
    w = openMoney("42");
    w->sg->setRowCount(30);
    for (int r = 1; r <= 29; ++r)
        w->sg->setCell(Id, r, kDiscount);
    w->sg->setCurrentCell(Comment, 29);
    w->sgKeyDown(Qt::Key_Return);
    EXPECT_EQ(w->sg->rowCount(), 31);
    EXPECT_EQ(w->sg->cell(0, 30), "30");
    w->sg->setCell(Id, 30, kDiscount);
    w->show();
    w->activateWindow();
    // From here real key events go to the grid widget instead of sgKeyDown, so the grid's own key
    // handling is tested along with the window's. The grid needs the focus in an active window for
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->sg->setFocus();
    w->sg->setCurrentCell(Comment, 30);
    hooks.expect(Expect::notice("该单据只能录入30条记录，请保存后再开新单子！"));
    QTest::keyClick(w->sg, Qt::Key_Return);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(w->sg->rowCount(), 31);
    EXPECT_EQ(w->sg->currentRow(), 30);
    QTest::keyClick(w->sg, Qt::Key_Up);
    EXPECT_EQ(w->sg->currentRow(), 29);
    QTest::keyClick(w->sg, Qt::Key_Down);
    EXPECT_EQ(w->sg->currentRow(), 30);
    // a line deleted from the full grid leaves an empty last row, no notice
    w->sg->setCurrentCell(Code, 3);
    w->N1->trigger();
    EXPECT_EQ(w->sg->rowCount(), 31);
    EXPECT_EQ(w->sg->cell(Id, 30), "");
    w->sg->setCurrentCell(Name, 3);
    EXPECT_TRUE(w->sgKeyDown(Qt::Key_Return));
    EXPECT_EQ(w->sg->currentCol(), Amount);
}

TEST_F(MoneyBill, HeaderEditKeys)
{
    auto w = filled("42");
    // sendEvent delivers the key at once and straight to the target, so the window need not be
    // shown or active, and the event can live on the stack.
    auto press = [](QWidget* target, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    };
    press(w->EdtSummary, Qt::Key_Return);
    EXPECT_EQ(w->FocusName, "EdtComment");
    w->sg->setCurrentCell(Comment, 2);
    // Even a plain letter typed in the comment puts the grid's current cell back at the first
    // line's code, so a following Enter enters the grid there and not at row 2.
    press(w->EdtComment, Qt::Key_A);
    EXPECT_EQ(w->sg->currentRow(), 1);
    EXPECT_EQ(w->sg->currentCol(), Code);
    press(w->EdtComment, Qt::Key_Return);
    EXPECT_EQ(w->FocusName, "sg");
    // Enter in the pay amount posts
    state->BooksOpened = "0";
    // With the books unopened, posting stops at this notice. That shows Enter reached the posting
    // step without a bill being posted.
    hooks.expect(Expect::notice("系统还没有开账，不可以过账！"));
    press(w->EdtPayMoney, Qt::Key_Return);
    EXPECT_TRUE(hooks.verify());
    // Enter opens the receive account's picker in the other income bill only
    press(w->EdtBank, Qt::Key_Return);
    auto i = openMoney("44");
    answerPicker(kBank);
    press(i->EdtBank, Qt::Key_Return);
    EXPECT_EQ(i->AtypeId, kBank);
    EXPECT_EQ(pickerCalls.back().caption, "选择收款账户");
}

TEST_F(MoneyBill, DraftReopensAndViewShowsRed)
{
    auto w = filled("44");
    pickField(w.get(), w->EdtBank, kBank);
    w->EdtPayMoney->setText("30");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());

    auto e = openMoney("44", bfmEditDraft, "1");
    EXPECT_EQ(e->EdtBtype->text(), "东方文具");
    EXPECT_EQ(e->lblAp->text(), "-200");
    EXPECT_EQ(e->EdtBank->text(), "基本存款账户");
    EXPECT_EQ(e->AtypeId, kBank);
    EXPECT_EQ(e->EdtPayMoney->text(), "30");
    EXPECT_EQ(e->totalsum->text(), "150.50"); // the stored total as an amount
    EXPECT_EQ(e->sg->rowCount(), 3);
    EXPECT_EQ(e->sg->cell(Amount, 2), "50.5");
    EXPECT_EQ(e->sg->cell(Name, 2), "利息收入");
    // The line's 50.5 is replaced by 60, so the stored total becomes 100 + 60 = 160.
    line(e.get(), 2, kInterest, "60");
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(e->BtnSaveDftClick());
    // A reopened draft closes its window once saved, where a new bill goes on to the next. It is
    // saved over itself: still one index row with its old code, and two lines, not four.
    EXPECT_TRUE(e->IsClosed());
    EXPECT_EQ(count("select count(*) from billindex"), 1);
    EXPECT_EQ(db().scalar("select billcode from billindex").toString(), "IC-2024-03-05-0001");
    EXPECT_EQ(db().scalar("select total from billindex").toDouble(), 160);
    EXPECT_EQ(count("select count(*) from incomebill"), 2);

    // a cash expense reopened keeps the cash account, whatever is stored
    auto c = filled("41");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(c->BtnSaveDftClick());
    // Makes the saved draft a posted red bill with an unusable account. In view mode the window
    // must show it in red, ignore typing, Delete and saving, and close without the exit prompt.
    db().exec("update billindex set atypeid='x', ifcheck=1, redword=1 where billtype='41'");
    auto v = openMoney("41", bfmView, db().scalar("select billid from billindex where billtype='41'").toString());
    EXPECT_EQ(v->AtypeId, kCash);
    EXPECT_EQ(v->RedWord, 1);
    EXPECT_TRUE(v->EdtEtype->isReadOnly());
    EXPECT_EQ(v->EdtEtype->styleSheet(), "color: red;");
    EXPECT_TRUE(v->SbEtype->isHidden());
    EXPECT_FALSE(v->billdate->isEnabled());
    EXPECT_FALSE(v->BtnSaveDft->isEnabled());
    EXPECT_FALSE(typeInGrid(v->sg, Amount, 1, "9"));
    v->sg->setCurrentCell(Code, 1);
    v->sgKeyDown(Qt::Key_Delete);
    EXPECT_EQ(v->sg->cell(Name, 1), "优惠");
    EXPECT_FALSE(v->BtnSaveDftClick());
    EXPECT_TRUE(v->TryClose());
    EXPECT_EQ(exitPrompts, 0);

    hooks.expect(Expect::notice("该单据不存在！"));
    auto gone = openMoney("42", bfmEditDraft, "77");
    EXPECT_TRUE(gone->IsClosed());
}

TEST_F(MoneyBill, PrintPairsOfEachType)
{
    PrintRequest got;
    // The front end only copies the job into the local variable got, which it holds by reference.
    // It is taken out again at the end of the test, since a later print would otherwise write to a
    // variable that is gone.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& job) { got = job; });
    state->Etype2Caption = "审核人";
    // A bill without a partner keeps an empty pair in that place, so the handler is pair 4 and the
    // total pair 6 in every type. The sixth name is the caption set in the state just above.
    const struct {
        const char *type, *key;
        std::vector<const char*> names;
    } cases[] = {
        {"42",
         "ExpenseBill",
         {"单据编号", "单据日期", "收费单位", "", "经手人", "审核人", "合计金额", "附加说明", "摘要", "付款账户",
          "付款金额"}},
        {"41", "CashExpenseBill", {"单据编号", "单据日期", "", "", "经手人", "审核人", "合计金额", "附加说明", "摘要"}},
        {"44",
         "IncomeBill",
         {"单据编号", "单据日期", "往来单位", "", "经手人", "审核人", "合计金额", "附加说明", "摘要", "收款账户",
          "收款金额"}},
    };
    for (const auto& c : cases) {
        auto w = filled(c.type);
        w->BtnPrintClick();
        EXPECT_EQ(got.key, c.key);
        EXPECT_EQ(got.partnerKind, "");
        EXPECT_EQ(got.grid, w->sg);
        ASSERT_EQ(got.pairs.size(), c.names.size()) << c.type;
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(got.pairs[i].first, c.names[i]) << c.type << i;
        EXPECT_EQ(got.pairs[6].second, "150.50");
        EXPECT_EQ(got.pairs[4].second, "张三");
    }
    SetPrintFrontEnd({});
}

TEST_F(MoneyBill, FailedPostOfANewBillLeavesNoDraft)
{
    setSwitch("Sys_ModifyBilldate", true);
    auto w = filled("42");
    w->billdate->setText("2023-12-20");
    hooks.expect(Expect::notice("2023-12-20"));
    hooks.expect(Expect::notice("单据审核过账失败！"));
    // Posting a new bill has to store it first, so a failed post must take those rows out again.
    // The lines stay in the window for the clerk to correct.
    EXPECT_FALSE(w->BtnAuditingClick());
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    EXPECT_EQ(count("select count(*) from expensebill"), 0);
    EXPECT_EQ(w->sg->cell(Id, 2), kAdjLoss);
    state->BooksOpened = "0";
    hooks.expect(Expect::notice("系统还没有开账，不可以过账！"));
    EXPECT_TRUE(w->FormKeyDown(Qt::Key_F6));
}

TEST_F(MoneyBill, OpenedThroughOpenBill)
{
    std::vector<QString> seen;
    for (const char* name : {"TExpenseBillFrm", "TCashExpenseBillFrm", "TInComeBillFrm"})
        hooks.onWindow(name, [&](QDialog* d) {
            auto* w = static_cast<TMoneyBillFrm*>(d);
            // The hook stands in for the modal run, so FormShow is called by hand. The first two
            // letters of the code then tell which bill type the window was opened for.
            w->FormShow();
            seen.push_back(w->EdtBillcode->text().left(2));
            return int(QDialog::Accepted);
        });
    OpenBill("", "42", bfmNew);
    OpenBill("", "41", bfmNew);
    OpenBill("", "44", bfmNew);
    EXPECT_EQ(seen, std::vector<QString>({"YF", "XF", "IC"}));
}

// Bills entered in the window and posted leave the same rows as the same
// drafts posted by postdrafts.
TEST_F(MoneyBill, WindowPostingMatchesPostdrafts)
{
    for (const char* type : {"41", "42", "44"}) {
        SCOPED_TRACE(type);
        // Enters the same bill for both runs. With post false it stops at the saved draft, which
        // is left for postdrafts; with post true it posts that bill by its id. The lambda returns
        // nothing, as ASSERT_TRUE requires.
        auto enter = [&](bool post) {
            auto w = filled(type);
            if (w->EdtPayMoney) w->EdtPayMoney->setText("40");
            hooks.expect(Expect::notice("单据保存成功！"));
            ASSERT_TRUE(w->BtnSaveDftClick());
            if (!post) return;
            EXPECT_TRUE(PostBill(w->BillId, type));
        };
        // The comparison covers the bill rows and also the ledger, balance, partner and account
        // tables that posting may change. The reference file is named after the type, such as
        // ref41.fdb, so the three rounds do not share one.
        compareWithPostdrafts(enter,
                              {"billindex", "expensebill", "incomebill", "listtable", "balance", "b_btype", "b_atype"},
                              QString("ref%1.fdb").arg(type));
    }
}

} // namespace
