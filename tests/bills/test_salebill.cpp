// The sale bill window: the right-87 lock, the head kept for the next bill,
// the sale arithmetic and its close rule.
#include "billfixture.h"

#include "platform/stringgrid.h"

#include <QLabel>
#include <QLineEdit>

using namespace goodscol;
using plat::ui::Expect;

namespace {

// Drives the type 21 window through entry, saving, posting and closing, checking grid, head and
// database after each step. Several tests carry one window over successive bills, so later steps
// rely on what the previous save kept or cleared. The fixture's state supplies rights and
// settings, while exitChoice and the picker answers stand in for the user and must be set before
// the action that asks for them.
class SaleBill : public BillFixture {
protected:
    std::unique_ptr<TGoodsBillFrm> filled()
    {
        auto w = open("21");
        fillHead(w.get(), "00002");
        pick(w.get(), w->EdtEtype2, QStringLiteral("00002"));
        w->EdtSummary->setText("月结");
        w->EdtPayMoney->setText("30");
        addLine(w.get(), 1, "00001", "2", "12");
        return w;
    }
};

TEST_F(SaleBill, Right87LocksPriceAndAmount)
{
    state->IsAdmin = false;
    state->UserRights = QString(90, '1');
    // Rights are counted from 1 and the string from 0, so right 87 is index 86; the 90 characters
    // make sure that index exists.
    state->UserRights[86] = '0';
    auto w = open("21");
    EXPECT_EQ(w->windowTitle(), "销售单");
    EXPECT_EQ(w->EdtBillcode->text(), "XS-2024-03-05-0001");
    addLine(w.get(), 1, "00001", "2", QString());
    EXPECT_EQ(cell(w.get(), Price, 1), "12"); // the default price still comes
    EXPECT_EQ(cell(w.get(), Total, 1), "24");
    EXPECT_FALSE(typeInGrid(w->sg, Price, 1, "1"));
    EXPECT_FALSE(typeInGrid(w->sg, Total, 1, "1"));
    // Enter after the quantity goes to the next line
    keyInGrid(w->sg, Qty, 1, Qt::Key_Return);
    EXPECT_EQ(w->sg->currentRow(), 2);
    EXPECT_EQ(w->sg->currentCol(), Code);
    // the price picker still works
    priceRow = 2;
    doubleClick(w->sg, Price, 1);
    EXPECT_EQ(cell(w.get(), Price, 1), "11");

    state->UserRights[86] = '1';
    auto v = open("21");
    // With the right granted a typed price is taken, 2 x 13 = 26, and Enter after the quantity
    // stops at Price again.
    addLine(v.get(), 1, "00001", "2", "13");
    EXPECT_EQ(cell(v.get(), Total, 1), "26");
    keyInGrid(v->sg, Qty, 1, Qt::Key_Return);
    EXPECT_EQ(v->sg->currentCol(), Price);
}

TEST_F(SaleBill, HeadStaysForTheNextBillUnlessTheSwitchClearsIt)
{
    state->BillRows = 3;
    auto w = filled();
    addLine(w.get(), 2, "00002", "1", "3");
    keyInGrid(w->sg, Comment, 2, Qt::Key_Return); // the grid grows on Enter at its end
    EXPECT_EQ(w->sg->rowCount(), 4);
    EXPECT_EQ(w->sg->currentRow(), 3);
    addLine(w.get(), 3, "00003", "1", "2");
    keyInGrid(w->sg, Comment, 3, Qt::Key_Return);
    EXPECT_EQ(w->sg->rowCount(), 5);
    EXPECT_EQ(w->lblAp->text(), "300");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    // The whole amount received is stored, although the lines come to 24 + 3 + 2 = 29.
    EXPECT_EQ(db().scalar("select intotal from billindex").toDouble(), 30);
    EXPECT_EQ(db().scalar("select outtotal from billindex").toDouble(), 0);
    EXPECT_EQ(w->EdtBtype->text(), "明光商店");
    EXPECT_EQ(w->BtypeId, "00002");
    EXPECT_EQ(w->EdtEtype2->text(), "李四");
    EXPECT_EQ(w->EdtSummary->text(), "月结");
    EXPECT_EQ(w->EdtPayMoney->text(), ""); // never money the next sale was not given
    // The balance label is emptied even though the partner stays selected.
    EXPECT_EQ(w->lblAp->text(), "");
    EXPECT_EQ(w->EdtBank->text(), "现金");
    EXPECT_EQ(w->AtypeId, "0000100003");
    EXPECT_EQ(cell(w.get(), Id, 1), "");
    // The lines are cleared but the grid keeps its grown size and does not go back to BillRows.
    EXPECT_EQ(w->sg->rowCount(), 5);
    EXPECT_EQ(w->EdtBillcode->text(), "XS-2024-03-05-0002");

    // A posted sale leaves the same head with nothing received.
    addLine(w.get(), 1, "00001", "1", "12");
    // No head is entered for this bill; it can be posted only because the partner and the rest
    // stayed from the last one.
    w->EdtPayMoney->setText("12");
    hooks.expect(Expect::notice("单据审核过账成功！"));
    ASSERT_TRUE(w->BtnAuditingClick());
    EXPECT_EQ(db().scalar("select intotal from billindex where billcode='XS-2024-03-05-0002'").toDouble(), 12);
    EXPECT_EQ(w->EdtBtype->text(), "明光商店");
    EXPECT_EQ(w->EdtPayMoney->text(), "");

    // The switch is turned on while the window is already open, so it has to take effect at the
    // next save, not only in a newly opened window.
    setSwitch("Sys_ClearBillHead", true);
    addLine(w.get(), 1, "00001", "1", "12");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    for (QLineEdit* e : {w->EdtBtype, w->EdtEtype, w->EdtEtype2, w->edtktype, w->EdtSummary, w->EdtPayMoney})
        EXPECT_EQ(e->text(), "") << e->objectName().toStdString();
    EXPECT_EQ(w->BtypeId, "");
    // Even a full clearing spares the bank account and the bill date.
    EXPECT_EQ(w->EdtBank->text(), "现金");
    EXPECT_EQ(w->billdate->text(), "2024-03-05");
}

TEST_F(SaleBill, SameGoodsTwiceSaleArithmeticAndBalance)
{
    auto w = open("21");
    pick(w.get(), w->EdtBtype, "00001"); // a customer holding a payable
    EXPECT_EQ(w->lblAp->text(), "-200");
    pick(w.get(), w->EdtEtype, "00001");
    pick(w.get(), w->edtktype, "00001");
    addLine(w.get(), 1, "00001", "1", "12");
    addLine(w.get(), 2, "00001", "2", "12");
    EXPECT_EQ(cell(w.get(), Id, 2), "00001");
    // a letter empties the quantity; a zero quantity with an edited amount is ignored
    type(w.get(), Total, 2, "30");
    // The edited amount sets the price: 30 / 2 = 15.
    EXPECT_EQ(cell(w.get(), Price, 2), "15");
    type(w.get(), Qty, 2, "0");
    type(w.get(), Total, 2, "9");
    // A quantity of 0 cannot divide the amount, so the price stays at 15 while the typed 9 stands.
    EXPECT_EQ(cell(w.get(), Price, 2), "15");
    EXPECT_EQ(cell(w.get(), Total, 2), "9");
    type(w.get(), Qty, 2, "x");
    EXPECT_EQ(cell(w.get(), Qty, 2), "");
    hooks.expect(Expect::notice("第 2行数据输入不合法！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    type(w.get(), Qty, 2, "2");
    // The price outlived the zero and the empty quantity, so 2 x 15 = 30 replaces the 9.
    EXPECT_EQ(cell(w.get(), Total, 2), "30");
    type(w.get(), Price, 2, "12");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    // Lines with the same goods are stored separately, not merged.
    EXPECT_EQ(count("select count(*) from salebill where ptypeid='00001'"), 2);
    EXPECT_EQ(db().scalar("select summary from billindex").toString(), "销售【钢笔】等给【东方文具】: 张三");

    // the partner's last sale price
    db().exec("insert into pricefollow(btypeid, ptypeid, buyprice, saleprice) values('00001', '00002', 1, 4.25)");
    addLine(w.get(), 1, "00002", QString(), QString());
    EXPECT_EQ(cell(w.get(), Price, 1), "4.25");
    // Enter in column 2 opens the picker
    answerPicker(std::nullopt);
    keyInGrid(w->sg, Name, 2, Qt::Key_Return);
    EXPECT_EQ(pickerCalls.back().kind, "ptype");

    // reopened: the receivable rule on load
    auto e = open("21", bfmEditDraft, "1");
    EXPECT_EQ(e->lblAp->text(), "-200");
}

TEST_F(SaleBill, PostChosenInTheClosePromptClosesOnlyWhenPosted)
{
    auto w = filled();
    state->BooksOpened = "0";
    // This choice also serves the second TryClose, so only BooksOpened differs between the two
    // attempts.
    exitChoice = becPost;
    hooks.expect(Expect::notice("系统还没有开账，不可以过账！"));
    EXPECT_FALSE(w->TryClose());
    EXPECT_FALSE(w->IsClosed());
    // After the refused posting the window stays open with its line, which lets the same bill be
    // posted below.
    EXPECT_EQ(cell(w.get(), Id, 1), "00001");
    state->BooksOpened = "1";
    hooks.expect(Expect::notice("单据审核过账成功！"));
    EXPECT_TRUE(w->TryClose());
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1 and billtype='21'"), 1);
}

} // namespace
