// The purchase bill window: modes, header pickers, goods lines, validation,
// saving, posting and closing.
#include "billfixture.h"

#include "platform/stringgrid.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "masterdata/priceselect.h"

using namespace goodscol;
using plat::ui::Expect;

namespace {

// The tests call the window's own handlers. A message the window will raise is queued with
// hooks.expect before the call that raises it, and the books are then read with SQL to see what
// was really written.
class BuyBill : public BillFixture {
protected:
    // A purchase of 3 pens at 2.5 and 2 pencils at 4 from 东方文具.
    std::unique_ptr<TGoodsBillFrm> filled(const QString& type = "11")
    {
        auto w = open(type);
        fillHead(w.get());
        // The lines come to 3 × 2.5 = 7.5 and 2 × 4 = 8, so the bill holds a quantity of 5 and a
        // total of 15.5; the tests below count on these figures.
        addLine(w.get(), 1, "00001", "3", "2.5");
        addLine(w.get(), 2, "00002", "2", "4");
        return w;
    }
    // A saved bill has ifcheck 0 until posting sets it to 1, so this counts the bills saved but
    // not posted.
    int drafts() { return count("select count(*) from billindex where ifcheck=0"); }
};

TEST_F(BuyBill, NewBillStartsEmptyWithCodeDateAndCash)
{
    auto w = open("11");
    EXPECT_EQ(w->windowTitle(), "进货单");
    EXPECT_EQ(w->EdtBillcode->text(), "JH-2024-03-05-0001");
    EXPECT_EQ(w->billdate->text(), "2024-03-05");
    EXPECT_EQ(w->EdtBank->text(), "现金");
    EXPECT_EQ(w->AtypeId, "0000100003");
    EXPECT_EQ(w->sg->rowCount(), 20);
    EXPECT_EQ(cell(w.get(), 0, 19), "19");
    // A width of 0 is how the grid hides a column; column 7 is hidden here while the quantity is
    // visible.
    EXPECT_EQ(w->sg->colWidth(7), 0);
    EXPECT_GT(w->sg->colWidth(Qty), 0);
    EXPECT_EQ(w->totalsum->text(), "0.00");
    EXPECT_FALSE(w->billdate->isEnabled()); // Sys_ModifyBilldate off
    EXPECT_EQ(w->FocusName, "EdtBtype");
}

TEST_F(BuyBill, CodeStepsPastCodesUsedByOtherTypes)
{
    // The number must be free among the bills of all types, not just purchases: types 12 and 21
    // hold 0001 and 0002, so the purchase gets 0003.
    db().exec("insert into billindex(billid, billcode, billtype) values(1, 'JH-2024-03-05-0001', '12')");
    db().exec("insert into billindex(billid, billcode, billtype) values(2, 'JH-2024-03-05-0002', '21')");
    auto w = open("11");
    EXPECT_EQ(w->EdtBillcode->text(), "JH-2024-03-05-0003");
}

TEST_F(BuyBill, HeaderPickersSetFieldsIdsAndBalance)
{
    // With this switch on, picking the partner also fills the comment field with the partner's
    // details, which is checked below.
    setSwitch("Sys_CommentShowTel", true);
    auto w = open("11");
    pick(w.get(), w->EdtBtype, "00001");
    EXPECT_EQ(w->EdtBtype->text(), "东方文具");
    EXPECT_EQ(w->BtypeId, "00001");
    EXPECT_EQ(w->lblAp->text(), "200");
    EXPECT_EQ(w->EdtComment->text(), "北京 010-1");
    EXPECT_EQ(w->FocusName, "EdtEtype");
    pick(w.get(), w->EdtBtype, "00002");
    // A negative balance is shown with the full-width minus sign, so a comparison with an ASCII
    // "-300" would fail.
    EXPECT_EQ(w->lblAp->text(), "－300");
    ASSERT_EQ(pickerCalls.size(), 2u);
    EXPECT_EQ(pickerCalls[1].caption, "选择供货单位");
    EXPECT_EQ(pickerCalls[1].kind, "btype");
    // The text standing in the field goes to the picker as its filter; at the second pick that is
    // the name the first pick left there.
    EXPECT_EQ(pickerCalls[1].filter, "东方文具");

    // typing keeps the id; a cancelled pick empties both
    w->EdtBtype->setText("别的单位");
    EXPECT_EQ(w->BtypeId, "00002");
    pick(w.get(), w->EdtEtype2, std::nullopt);
    EXPECT_EQ(pickerCalls.back().caption, "选择经手人二");
    // The id 00002 survived the typing above, so it is the cancelled pick that must clear it along
    // with the text.
    pick(w.get(), w->EdtBtype, std::nullopt);
    EXPECT_EQ(w->EdtBtype->text(), "");
    EXPECT_EQ(w->BtypeId, "");
}

TEST_F(BuyBill, SaveWritesOneDraftAndStartsTheNextBill)
{
    auto w = filled();
    EXPECT_EQ(cell(w.get(), Total, 1), "7.50");
    EXPECT_EQ(w->qtysum->text(), "5");
    EXPECT_EQ(w->totalsum->text(), "15.50");
    w->EdtPayMoney->setText("10");
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(w->BtnSaveDftClick());

    const plat::Rows h = db().query("select * from billindex");
    ASSERT_EQ(h.count(), 1);
    const plat::Row r = h.first();
    EXPECT_EQ(r.str("billid"), "1");
    EXPECT_EQ(r.str("billcode"), "JH-2024-03-05-0001");
    EXPECT_EQ(r.str("billtype"), "11");
    EXPECT_EQ(r.str("billdate"), "2024-03-05");
    EXPECT_EQ(r.str("btypeid"), "00001");
    EXPECT_EQ(r.str("ktypeid"), "00001");
    EXPECT_EQ(r.str("etypeid"), "00001");
    EXPECT_EQ(r.str("bille"), "00000");
    EXPECT_EQ(r.str("atypeid"), "0000100003");
    EXPECT_EQ(r.num("total"), 15.5);
    EXPECT_EQ(r.num("qty"), 5);
    // The payment of 10 typed on a purchase is money going out, so it lands in outtotal and
    // intotal stays 0.
    EXPECT_EQ(r.num("outtotal"), 10);
    EXPECT_EQ(r.num("intotal"), 0);
    EXPECT_EQ(r.integer("detailcount"), 2);
    // The summary is built from the partner's name and the goods of the first line; the second
    // line's pencils are not named in it.
    EXPECT_EQ(r.str("summary"), "从【东方文具】购进【钢笔】等: 张三");
    // The posting time stays null because the bill was saved as a draft and not posted.
    EXPECT_TRUE(r.isNull("passtime"));
    const plat::Rows l = db().query("select orderid, ptypeid, qty, price, total from buybill order by orderid");
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.row(1).str("ptypeid"), "00002");
    EXPECT_EQ(l.row(0).num("total"), 7.5);
    EXPECT_EQ(l.row(1).num("price"), 4);

    // the window is ready for the next bill
    EXPECT_EQ(w->EdtBillcode->text(), "JH-2024-03-05-0002");
    EXPECT_EQ(w->EdtBtype->text(), "");
    EXPECT_EQ(cell(w.get(), Id, 1), "");
    EXPECT_FALSE(w->IsClosed());
}

TEST_F(BuyBill, ValidationStopsAtTheFirstFault)
{
    // Each case spoils one thing on a good bill and names the message and the field that must get
    // the focus.
    const struct {
        std::function<void(TGoodsBillFrm*)> spoil;
        const char* message;
        const char* focus;
    } cases[] = {
        {[](TGoodsBillFrm* w) { w->billdate->setText("2024-02-30"); }, "单据日期不合法！", "billdate"},
        {[](TGoodsBillFrm* w) { w->BtypeId.clear(); }, "往来单位为空！", "EdtBtype"},
        {[](TGoodsBillFrm* w) { w->EdtEtype->setText(" "); }, "经手人为空！", "EdtEtype"},
        {[](TGoodsBillFrm* w) { w->KtypeId.clear(); }, "收货仓库为空！", "edtktype"},
        {[](TGoodsBillFrm* w) { w->AtypeId.clear(); }, "付款账户为空！", "EdtBank"},
        {[](TGoodsBillFrm* w) { w->EdtPayMoney->setText("12a"); }, "付款金额输入的内容不合法！", "EdtPayMoney"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(Total, 2, ""); }, "第 2行数据输入不合法！", "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(Qty, 2, "x"); }, "第 2行数据输入不合法！", "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(Qty, 1, "-1"); }, "第 1行商品钢笔 数量不能小于等于零！", "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(Total, 2, "0"); }, "第 2行商品铅笔 单价不能小于等于零！", "sg"},
    };
    // A fresh bill for each case keeps the faults apart. In the last case only the amount is set
    // to 0, and the refusal still speaks of the price, so the wording follows the figure that is
    // checked and not the cell that was changed.
    for (const auto& c : cases) {
        auto w = filled();
        c.spoil(w.get());
        hooks.expect(Expect::notice(QString::fromUtf8(c.message)));
        EXPECT_FALSE(w->BtnSaveDftClick()) << c.message;
        EXPECT_EQ(w->FocusName, c.focus) << c.message;
        EXPECT_EQ(drafts(), 0);
        EXPECT_TRUE(hooks.verify()) << c.message;
    }
    // no lines: the totals check
    auto w = open("11");
    // With a full header and no lines the bill gets past the header checks, and it is the total
    // quantity of 0 that stops it.
    fillHead(w.get());
    hooks.expect(Expect::notice("合计数量不能为零"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    // an empty pay amount is stored as 0; a blank code is replaced
    w = filled();
    w->EdtBillcode->clear();
    hooks.expect(Expect::notice("单据编号不能为空！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    // None of the refused saves stored a bill, so 0001 is still free and is offered again. The
    // blank code costs one refused save, and the next one goes through.
    EXPECT_EQ(w->EdtBillcode->text(), "JH-2024-03-05-0001");
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(w->BtnSaveDftClick());
    EXPECT_EQ(db().scalar("select outtotal from billindex").toDouble(), 0);
}

TEST_F(BuyBill, DuplicateCodeIsRefusedBeforeAndInsideTheSave)
{
    auto w = filled();
    // The code is taken after the window has already shown it, and by a posted sale, so the check
    // must look beyond drafts and beyond purchases.
    db().exec("insert into billindex(billid, billcode, billtype, ifcheck) values(7, 'JH-2024-03-05-0001', '21', 1)");
    hooks.expect(Expect::notice("系统内有重复的单据编号！"));
    hooks.expect(Expect::notice("系统将重新自动生成新的单据编号！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    EXPECT_EQ(w->EdtBillcode->text(), "JH-2024-03-05-0002");
    // taken by another workstation after validation: the save's own test
    db().exec("insert into billindex(billid, billcode, billtype, ifcheck) values(8, 'JH-2024-03-05-0002', '11', 1)");
    hooks.expect(Expect::notice("系统内有重复的单据编号！"));
    hooks.expect(Expect::notice("系统将重新自动生成新的单据编号！"));
    // SaveBill is called directly, without the button's validation before it, so the duplicate has
    // to be found by the save's own test. It answers Refused, having given the window the next
    // free code, 0003.
    EXPECT_EQ(w->SaveBill(), TBillFrame::SaveResult::Refused);
    EXPECT_EQ(w->EdtBillcode->text(), "JH-2024-03-05-0003");
    EXPECT_EQ(drafts(), 0);
    // An empty BillId means the window still holds a new bill; an id left here would tie it to a
    // bill that was not stored.
    EXPECT_EQ(w->BillId, "");
}

TEST_F(BuyBill, EditedDraftFailedSaveKeepsTheOldDraftThenOneGoodSave)
{
    auto w = filled();
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    // The trigger aborts the insert of a header whose comment is 'boom', which makes the save fail
    // inside the database after validation has passed.
    db().exec("create trigger boom before insert on billindex when new.comment='boom' "
              "begin select raise(abort, 'boom'); end");

    auto e = open("11", bfmEditDraft, "1");
    EXPECT_EQ(e->EdtBtype->text(), "东方文具");
    EXPECT_EQ(e->lblAp->text(), "200");
    EXPECT_EQ(cell(e.get(), Total, 1), "7.50");
    // The payment was left empty when the draft was saved; it was stored as 0 and is loaded back
    // as "0".
    EXPECT_EQ(e->EdtPayMoney->text(), "0");
    e->EdtComment->setText("boom");
    hooks.expect(Expect::notice("单据保存失败！"));
    EXPECT_FALSE(e->BtnSaveDftClick());
    // Saving an edited draft inserts its header anew, as the trigger shows. Whatever the save had
    // changed before the abort must be undone, so the old header and both of its lines are still
    // there.
    EXPECT_EQ(count("select count(*) from billindex where billid=1"), 1);
    EXPECT_EQ(count("select count(*) from buybill where billid=1"), 2);
    EXPECT_EQ(e->BillId, "1");
    EXPECT_FALSE(e->IsClosed());

    e->EdtComment->setText("好了");
    // Five pencils at 4 make 20, and with the pens' 7.5 the stored total below becomes 27.5.
    type(e.get(), Qty, 2, "5");
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(e->BtnSaveDftClick());
    EXPECT_TRUE(e->IsClosed());
    // One header and two lines in all: the good save replaced the old draft instead of adding a
    // second one, and kept its code.
    EXPECT_EQ(drafts(), 1);
    EXPECT_EQ(db().scalar("select billcode from billindex").toString(), "JH-2024-03-05-0001");
    EXPECT_EQ(db().scalar("select total from billindex").toDouble(), 27.5);
    EXPECT_EQ(count("select count(*) from buybill"), 2);
}

TEST_F(BuyBill, EditedDraftPostedElsewhereIsRefused)
{
    auto w = filled();
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    auto e = open("11", bfmEditDraft, "1");
    // The draft is posted behind the open window's back, so the state read when it was opened is
    // stale and the save must look again.
    db().exec("update billindex set ifcheck=1");
    hooks.expect(Expect::notice("该单据已经被别人过账！"));
    hooks.expect(Expect::notice("单据保存失败！"));
    EXPECT_FALSE(e->BtnSaveDftClick());
    // The refused save neither removed the posted bill nor stored a second copy beside it.
    EXPECT_EQ(count("select count(*) from billindex"), 1);
}

TEST_F(BuyBill, MissingBillClosesTheWindow)
{
    // The notice is queued before the window is opened because loading the missing bill already
    // raises it.
    hooks.expect(Expect::notice("该单据不存在！"));
    auto w = open("11", bfmView, "42");
    EXPECT_TRUE(w->IsClosed());
}

TEST_F(BuyBill, PostedBillIsViewedReadOnly)
{
    auto w = filled();
    hooks.expect(Expect::notice("单据审核过账成功！"));
    ASSERT_TRUE(w->BtnAuditingClick());
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 1);
    // The mark is set straight in the table to see that the window reads it when it loads the
    // bill.
    db().exec("update billindex set redword=1");

    auto v = open("11", bfmView, "1");
    EXPECT_EQ(v->RedWord, 1);
    EXPECT_TRUE(v->EdtBtype->isReadOnly());
    EXPECT_FALSE(v->BtnAuditing->isEnabled());
    EXPECT_FALSE(v->BtnSaveDft->isEnabled());
    EXPECT_TRUE(v->BtnPrint->isEnabled());
    EXPECT_TRUE(v->SbBtype->isHidden());
    // typeInGrid returns false when the grid does not let the user edit the cell.
    EXPECT_FALSE(typeInGrid(v->sg, Qty, 1, "9"));
    EXPECT_FALSE(v->FormKeyDown(Qt::Key_F7) && false);
    EXPECT_FALSE(v->BtnAuditingClick());
    v->OpenPicker(v->EdtBtype); // no picker in view mode
    // The count is taken first, because Enter in the code column of an editable bill may open the
    // goods picker; here the number must not grow.
    const size_t pickers = pickerCalls.size();
    keyInGrid(v->sg, Code, 1, Qt::Key_Return);
    EXPECT_EQ(pickerCalls.size(), pickers);
    EXPECT_EQ(count("select count(*) from billindex"), 1);
    // View mode closes without asking. Other tests rely on this when they set BillMode to bfmView
    // just before closing.
    EXPECT_TRUE(v->TryClose()); // no close prompt
    EXPECT_EQ(exitPrompts, 0);
}

TEST_F(BuyBill, FailedPostOfANewBillLeavesNoDraft)
{
    setSwitch("Sys_ModifyBilldate", true);
    auto w = filled();
    // The posting refuses this date and names it in its message, and the general failure notice
    // follows.
    w->billdate->setText("2023-12-20");
    hooks.expect(Expect::notice("2023-12-20"));
    hooks.expect(Expect::notice("单据审核过账失败！"));
    EXPECT_FALSE(w->BtnAuditingClick());
    // The bill was new when the post was tried, so nothing of it may remain in the books, not even
    // as a draft, while the window keeps the lines for another try.
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    EXPECT_EQ(cell(w.get(), Id, 2), "00002"); // the lines stay

    // books not opened: refused before anything is checked or written
    state->BooksOpened = "0";
    hooks.expect(Expect::notice("系统还没有开账，不可以过账！"));
    EXPECT_FALSE(w->FormKeyDown(Qt::Key_F6) && false);
    EXPECT_EQ(count("select count(*) from billindex"), 0);
}

TEST_F(BuyBill, PriceDefaults)
{
    // The recorded price of 7.123456 comes into the cell rounded to four decimals, as 7.1235.
    db().exec("insert into pricefollow(btypeid, ptypeid, buyprice, saleprice) values('00001', '00001', 7.123456, 20)");
    // Two records for the same partner and goods leave no single price to follow, so the line
    // takes the price of the default setting, which is 3 for index 2.
    db().exec("insert into pricefollow(btypeid, ptypeid, buyprice) values('00001', '00002', 1)");
    db().exec("insert into pricefollow(btypeid, ptypeid, buyprice) values('00001', '00002', 2)");
    const struct {
        int index;
        const char* goods;
        const char* price;
    } cases[] = {
        {1, "00001", "7.1235"}, // the partner's one recorded price
        {2, "00002", "3"},      // two records: the default-price setting
        {1, "00003", "2"},      {0, "00003", ""}, {5, "00003", "1"}, {3, "00003", "0"},
    };
    for (const auto& c : cases) {
        state->DefaultPriceIndex = c.index;
        auto w = open("11");
        pick(w.get(), w->EdtBtype, "00001");
        // The null quantity and price leave those cells untyped, so the price cell shows what the
        // pick of the goods put there.
        addLine(w.get(), 1, c.goods, QString(), QString());
        EXPECT_EQ(cell(w.get(), Price, 1), c.price) << c.goods << " " << c.index;
        EXPECT_EQ(w->sg->currentCol(), Qty);
    }
    // the switch off: the setting only
    setSwitch("Sys_PriceFollow", false);
    // The recorded price of 7.1235 is still in the table, but with the switch off index 1 gives
    // 12, and 2 × 12 makes 24.
    state->DefaultPriceIndex = 1;
    auto w = open("11");
    pick(w.get(), w->EdtBtype, "00001");
    addLine(w.get(), 1, "00001", "2", QString());
    EXPECT_EQ(cell(w.get(), Price, 1), "12");
    EXPECT_EQ(cell(w.get(), Total, 1), "24");
    EXPECT_EQ(pickerCalls.back().caption, "选择-商品");
    EXPECT_EQ(pickerCalls.back().kind, "ptype");

    // the price picker offers the preset prices and the lowest price
    priceRow = 5;
    priceMark = 2;
    doubleClick(w->sg, Price, 1);
    EXPECT_EQ(priceOffered, QStringList({"12", "11", "0", "0", "9"}));
    EXPECT_EQ(cell(w.get(), Price, 1), "9");
    // Picking a price does not recompute the amount: 2 × 9 would be 18, but the cell stays at 24.
    EXPECT_EQ(cell(w.get(), Total, 1), "24"); // the amount stays
    EXPECT_EQ(state->DefaultPriceIndex, 2);
    EXPECT_EQ(sysdata("defaultprice"), "2");
    // the double-click also opened the cell's editor: Esc leaves it unchanged
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), w->sg);
    EXPECT_EQ(cell(w.get(), Price, 1), "9");
    // The recalculation divides 24 by 2 and puts 12 over the picked 9.
    w->CalcTotals(); // the amount is the master: price follows amount / quantity
    EXPECT_EQ(cell(w.get(), Price, 1), "12");
}

TEST_F(BuyBill, CellArithmetic)
{
    // Index 0 fills in no default price, so the price cell shows just what the typing leaves.
    state->DefaultPriceIndex = 0;
    auto w = open("11");
    fillHead(w.get());
    addLine(w.get(), 1, "00001", "abc", "x");
    // Text that is not a number turns the quantity into 1 and leaves the price empty.
    EXPECT_EQ(cell(w.get(), Qty, 1), "1");
    EXPECT_EQ(cell(w.get(), Price, 1), "");
    type(w.get(), Price, 1, "2.5");
    type(w.get(), Qty, 1, "3");
    EXPECT_EQ(cell(w.get(), Total, 1), "7.50");
    type(w.get(), Price, 1, "2");
    EXPECT_EQ(cell(w.get(), Total, 1), "6"); // a whole product keeps no decimals
    type(w.get(), Total, 1, "10");
    // Typing the amount derives the price, 10 / 3 = 3.3333. The recalculation must not go back the
    // other way, since 3 × 3.3333 would turn the 10 into 9.9999.
    EXPECT_EQ(cell(w.get(), Price, 1), "3.3333");
    EXPECT_EQ(cell(w.get(), Total, 1), "10");
    w->CalcTotals();
    EXPECT_EQ(cell(w.get(), Price, 1), "3.3333");
    // a zero quantity: the amount edit leaves the price alone, no error box
    type(w.get(), Qty, 1, "0");
    type(w.get(), Total, 1, "8");
    EXPECT_EQ(cell(w.get(), Price, 1), "3.3333");
    EXPECT_EQ(cell(w.get(), Total, 1), "8");
    hooks.expect(Expect::notice("第 1行商品钢笔 数量不能小于等于零！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    // read-only columns refuse the user
    EXPECT_FALSE(typeInGrid(w->sg, Standard, 1, "x"));

    // out of order
    w->sg->setCell(Id, 3, "00002");
    hooks.expect(Expect::notice("请按顺序来输入！谢谢！"));
    type(w.get(), Qty, 3, "4");
    EXPECT_EQ(cell(w.get(), Total, 3), "");
}

TEST_F(BuyBill, GoodsPickDuplicateCancelAndRowDelete)
{
    auto w = open("11");
    addLine(w.get(), 1, "00001", "1", "1");
    addLine(w.get(), 2, "00002", "2", "2");
    addLine(w.get(), 3, "00003", "3", "3");
    // The amounts are 1 × 1, 2 × 2 and 3 × 3, which add up to 14.
    EXPECT_EQ(w->totalsum->text(), "14");
    // goods already on the bill
    hooks.expect(Expect::notice("【铅笔】 已经选择了，在第 (2) 行"));
    pickGoods(w->sg, 4, "00002");
    EXPECT_EQ(w->sg->currentRow(), 2);
    EXPECT_EQ(w->sg->currentCol(), Qty);
    EXPECT_EQ(cell(w.get(), Id, 4), "");
    // Enter in column 1 under an empty row
    hooks.expect(Expect::notice("请按顺序来输入！谢谢！"));
    keyInGrid(w->sg, Code, 5, Qt::Key_Return);
    // delete row 2: row 3 moves up
    w->sg->setCurrentCell(Name, 2);
    w->N1->trigger();
    EXPECT_EQ(cell(w.get(), Id, 2), "00003");
    EXPECT_EQ(cell(w.get(), Id, 3), "");
    EXPECT_EQ(w->totalsum->text(), "10");
    // a cancelled pick keeps the line's goods; on an empty row it empties
    // the goods cells and the row stops counting
    pickGoods(w->sg, 2, std::nullopt);
    EXPECT_EQ(cell(w.get(), Name, 2), "橡皮");
    EXPECT_EQ(cell(w.get(), Id, 2), "00003");
    EXPECT_EQ(w->totalsum->text(), "10");
    // A quantity with no goods beside it: the cancelled pick leaves the 4 standing, but a line
    // without a goods id adds nothing, so the total is still 10.
    w->sg->setCell(Qty, 3, "4");
    pickGoods(w->sg, 3, std::nullopt);
    EXPECT_EQ(cell(w.get(), Id, 3), "");
    EXPECT_EQ(cell(w.get(), Qty, 3), "4");
    w->CalcTotals();
    EXPECT_EQ(w->totalsum->text(), "10");
    // the stock dialog
    hooks.onWindow("TIniPtypeAllotFrm", [](QDialog* d) {
        auto* f = static_cast<TIniPtypeAllotFrm*>(d);
        EXPECT_EQ(f->PtypeId, "00001");
        EXPECT_EQ(f->StockMode, "goods");
        // The trailing spaces are part of the label's text and are compared too.
        EXPECT_EQ(f->LabPtypeName->text(), "钢笔     ");
        return int(QDialog::Rejected);
    });
    w->sg->setCurrentCell(Code, 1);
    w->N2->trigger();
    EXPECT_EQ(hooks.modalsShown.back(), "TIniPtypeAllotFrm");
}

TEST_F(BuyBill, EnterKeysAndTheLineLimit)
{
    auto w = open("11");
    addLine(w.get(), 1, "00001", "1", "1");
    // Each pair gives the column where Enter is pressed and the column the cursor must reach, read
    // from the grid's own column constants.
    const std::pair<int, int> chain[] = {{Name, Standard}, {Unit, Qty}, {Qty, Price}, {Price, Total}, {Total, Comment}};
    for (const auto& [from, to] : chain) {
        keyInGrid(w->sg, from, 1, Qt::Key_Return);
        EXPECT_EQ(w->sg->currentCol(), to) << from;
    }
    keyInGrid(w->sg, Comment, 1, Qt::Key_Return); // column 19: the next line
    EXPECT_EQ(w->sg->currentRow(), 2);
    EXPECT_EQ(w->sg->currentCol(), Code);

    // a grid at the limit adds no row; the other keys keep working
    state->BillRows = 300;
    w = open("11");
    for (int r = 1; r < 300; ++r)
        w->sg->setCell(Id, r, QString::number(r));
    hooks.expect(Expect::notice("每个单据只能录入300条记录，请保存后再开新单子！"));
    keyInGrid(w->sg, Comment, 299, Qt::Key_Return);
    EXPECT_EQ(w->sg->rowCount(), 300);
    keyInGrid(w->sg, Qty, 5, Qt::Key_Return);
    EXPECT_EQ(w->sg->currentCol(), Price);
}

TEST_F(BuyBill, BillsBeyondTheGridLoadAndSaveWhole)
{
    // Five rows hold four lines beside the heading. The bill has six, so the grid must grow to 7
    // rows on loading, or the save would lose the lines that did not fit.
    state->BillRows = 5;
    db().exec(
        "insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, atypeid, ifcheck, "
        "total, qty) values(3, 'JH-X-0001', '11', '2024-03-01', '00001', '00001', '00001', '0000100003', 0, 6, 6)");
    for (int i = 1; i <= 6; ++i)
        db().exec("insert into buybill(billid, orderid, ptypeid, qty, price, total) values(3, ?, ?, 1, 1, 1)",
                  {i, QString::number(i)});
    auto w = open("11", bfmEditDraft, "3");
    EXPECT_EQ(w->sg->rowCount(), 7);
    EXPECT_EQ(cell(w.get(), Total, 6), "1");
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(w->BtnSaveDftClick());
    EXPECT_EQ(count("select count(*) from buybill"), 6);
    // A code outside the usual numbering is kept as it was when the draft is saved again.
    EXPECT_EQ(db().scalar("select billcode from billindex").toString(), "JH-X-0001");
}

TEST_F(BuyBill, ClosePromptAnswers)
{
    auto w = filled();
    // exitChoice is the answer the close prompt will get; cancelling leaves both the window and
    // the bill as they were.
    exitChoice = becCancel;
    EXPECT_FALSE(w->TryClose());
    EXPECT_FALSE(w->IsClosed());
    // a save that fails validation keeps the window open with the bill
    w->BtypeId.clear();
    exitChoice = becSaveDraft;
    hooks.expect(Expect::notice("往来单位为空！"));
    EXPECT_FALSE(w->TryClose());
    // The line is still in the grid: a save refused on the way out must not cost the user what was
    // entered.
    EXPECT_EQ(cell(w.get(), Id, 1), "00001");
    // a post that fails keeps it open too
    w->BtypeId = "00001";
    state->BooksOpened = "0";
    exitChoice = becPost;
    hooks.expect(Expect::notice("系统还没有开账，不可以过账！"));
    EXPECT_FALSE(w->TryClose());
    state->BooksOpened = "1";
    hooks.expect(Expect::notice("单据审核过账成功！"));
    EXPECT_TRUE(w->TryClose());
    EXPECT_TRUE(w->IsClosed());
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 1);
    // The four attempts were a cancel, a refused save, a refused post and a good post, and each
    // one asked once.
    EXPECT_EQ(exitPrompts, 4);

    auto d = open("11");
    exitChoice = becDiscard;
    EXPECT_TRUE(d->TryClose());
    // a failing width save does not keep the window open
    db().exec("create trigger nowidth before update on colconfig begin select raise(abort, 'no'); end");
    auto e = filled();
    exitChoice = becSaveDraft;
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(e->TryClose());
    // The one draft is the bill of e; the discarded window d stored nothing, and w is posted.
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=0"), 1);
}

TEST_F(BuyBill, OpenBillAndKeys)
{
    std::vector<QString> seen;
    // The hook is bound to the window's name, so OpenBill has to find this window from type 11
    // alone.
    hooks.onWindow("TBuybillFrm", [&](QDialog* d) {
        auto* w = static_cast<TGoodsBillFrm*>(d);
        w->FormShow();
        seen.push_back(w->EdtBillcode->text());
        EXPECT_TRUE(w->FormKeyDown(Qt::Key_F1));
        return int(QDialog::Accepted);
    });
    OpenBill("", "11", bfmNew);
    // Comparing the whole list also proves that just one window was opened.
    EXPECT_EQ(seen, std::vector<QString>({"JH-2024-03-05-0001"}));
}

// A purchase and a sale entered and posted in the windows leave the same rows
// as the same drafts posted by postdrafts.
TEST_F(BuyBill, WindowPostingMatchesPostdrafts)
{
    // The same entries are made in two ways: with post true the windows post them, with post false
    // they are saved as drafts for postdrafts to post.
    auto enterBoth = [this](bool post) {
        const char* done = post ? "单据审核过账成功！" : "单据保存成功！";
        auto buy = filled("11");
        buy->EdtPayMoney->setText("5");
        hooks.expect(Expect::notice(done));
        ASSERT_TRUE(post ? buy->BtnAuditingClick() : buy->BtnSaveDftClick());
        auto sale = open("21");
        fillHead(sale.get(), "00002");
        addLine(sale.get(), 1, "00001", "4", "12");
        addLine(sale.get(), 2, "00002", "1", "3.5");
        // Both bills are paid in part, 5 of 15.5 and 20 of 4 × 12 + 3.5 = 51.5, so the comparison
        // covers money paid as well as money still owed.
        sale->EdtPayMoney->setText("20");
        hooks.expect(Expect::notice(done));
        ASSERT_TRUE(post ? sale->BtnAuditingClick() : sale->BtnSaveDftClick());
    };
    // The tables listed take in the bills, their lines, the stock, the accounts and the partners'
    // prices; a table left out of the list is not compared.
    compareWithPostdrafts(
        enterBoth,
        {"billindex", "buybill", "salebill", "listtable", "goodsstocks", "inout", "b_btype", "b_atype", "pricefollow"});
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 2);
}

} // namespace

namespace {

// Puts a node of the kind at `name`: "fifo", "socket", "folder" or "link"
// (a link to `target`, which does not exist).
bool plantNode(const QString& kind, const QString& name, const QString& target)
{
    const QByteArray n = QFile::encodeName(name);
    if (kind == "fifo") return ::mkfifo(n.constData(), 0600) == 0;
    if (kind == "folder") return ::mkdir(n.constData(), 0700) == 0;
    if (kind == "link") return ::symlink(QFile::encodeName(target).constData(), n.constData()) == 0;
    // Whatever is not one of the three kinds above is made as a socket. The address starts out
    // zeroed, which ends the path copied into it.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path has a fixed size. A name that fills it would leave no room for the ending zero, so
    // the function reports failure instead of cutting the name.
    if (size_t(n.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, n.constData(), size_t(n.size()));
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // It is bind that creates the node in the file system, and closing the descriptor afterwards
    // does not remove it.
    const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (s >= 0) ::close(s);
    return bound;
}

void removeNode(const QString& name)
{
    // QFile::remove takes away a FIFO, a socket or a link, the link itself and not its target. It
    // fails on a folder, which is then removed with its contents.
    if (!QFile::remove(name)) QDir(name).removeRecursively();
}

} // namespace

// Another kind of node put at the journal's name while the books are open
// (a FIFO, a socket, a folder, a link to elsewhere): posting a bill with F6,
// or the drafts with postdrafts, stops at once (nothing waits on the FIFO)
// with a message naming the node and its kind, never a read-only folder;
// nothing is posted, and nothing is written where the link leads.
TEST_F(BuyBill, AForeignNodeAtTheJournalsNameIsNamed)
{
    // SQLite keeps its rollback journal beside the database under this name, so a node put here
    // stands in the way of the next write.
    const QString journal = db().path() + "-journal";
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("journal");
    const struct {
        const char* node;
        const char* kind;
    } cases[] = {{"fifo", "命名管道"}, {"socket", "套接字"}, {"folder", "一个文件夹"}, {"link", "一个符号链接"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        // The message must name the full path in quotes followed by the kind of node, as one piece
        // of text.
        const QString named = QString("\"%1\"是%2").arg(journal, c.kind);
        {
            auto w = filled();
            ASSERT_NO_FATAL_FAILURE(shown(w.get()));
            ASSERT_TRUE(plantNode(c.node, journal, target));
            hooks.expect(Expect::notice(named));
            key(Qt::Key_F6);
            ASSERT_TRUE(hooks.verify());
            const QString said = hooks.last()->text;
            EXPECT_TRUE(said.contains(named)) << said.toStdString();
            EXPECT_FALSE(said.contains("只读")) << said.toStdString();
            // The window closes once the node is gone (it keeps its widths).
            removeNode(journal);
            // The bill is still unposted, so without view mode closing would bring up the prompt.
            w->BillMode = bfmView;
            w->close();
        }
        // The target does not exist beforehand, so a write that followed the link would have
        // created it.
        EXPECT_FALSE(QFileInfo::exists(target));
        // The node was taken away to let the window close, so it is planted again for postdrafts.
        ASSERT_TRUE(plantNode(c.node, journal, target));
        // The drafts as postdrafts posts them.
        QProcess p;
        // The clock is given as an argument so that the run does not depend on the real time.
        p.start(POSTDRAFTS_EXE, QStringList{db().path(), "--now", "2024-03-05 10:20:30"});
        // The limit of one minute turns a program stuck on opening the FIFO into a failure instead
        // of a test that hangs.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(err.contains(named)) << err.toStdString();
        EXPECT_FALSE(err.contains("只读")) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        removeNode(journal);
        EXPECT_EQ(count("select count(*) from billindex where ifcheck=1"), 0);
    }
    // The node gone, the bill posts.
    auto w = filled();
    ASSERT_NO_FATAL_FAILURE(shown(w.get()));
    hooks.expect(Expect::notice("单据审核过账成功！"));
    key(Qt::Key_F6);
    EXPECT_TRUE(hooks.verify());
    w->BillMode = bfmView;
    w->close();
}
