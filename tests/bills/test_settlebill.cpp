// The payment and receipt windows and their settlement against open bills:
// the list, allocations, their balance rows, drafts, viewing, and posting
// compared with postdrafts.
#include "moneyfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using plat::ui::Expect;
namespace mc = moneycol;
namespace scol = settlecol;

namespace {

class SettleBill : public MoneyFixture {
protected:
    void SetUp() override
    {
        MoneyFixture::SetUp();
        // 东方文具: purchases 3 (100) and 5 (250), a return 4, a reversed purchase 6,
        // an expense bill 7; a sale 8 of 明光商店.
        postedBill(5, "11", "2024-02-10", 250);
        postedBill(3, "11", "2024-02-10", 100);
        postedBill(4, "22", "2024-01-15", 80);
        postedBill(6, "11", "2024-01-01", 999, "00001", 1);
        postedBill(7, "42", "2024-03-01", 40);
        postedBill(8, "21", "2024-02-01", 500, "00002");
        postedBill(9, "12", "2024-02-02", 60);
    }
    // A payment (or receipt) of the partner with the lines given.
    std::unique_ptr<TSettleBillFrm> filled(const QString& type, const QString& b, const QStringList& amounts)
    {
        auto w = openSettle(type);
        head(w.get(), b);
        for (int i = 0; i < amounts.size(); ++i)
            line(w.get(), i + 1, i % 2 ? kBank : kCash, amounts[i]);
        return w;
    }
    QStringList listed(TSettleBillFrm* w) { return column(w->sg1, scol::Code).filter(QRegularExpression(".+")); }
};

TEST_F(SettleBill, NewWindowsAndThePartnerPick)
{
    auto p = openSettle("13");
    EXPECT_EQ(p->windowTitle(), "付款单");
    EXPECT_EQ(p->EdtBillcode->text(), "FK-2024-03-05-0001");
    EXPECT_EQ(p->sg->rowCount(), 10);
    EXPECT_EQ(p->sg1->rowCount(), 20);
    EXPECT_EQ(p->sg->cell(mc::Amount, 0), "付款金额");
    EXPECT_EQ(p->sg->cell(mc::Id, 0), "ptypeid");
    EXPECT_EQ(p->sg1->cell(scol::Allot, 0), "本次结算");
    EXPECT_EQ(p->sg1->colWidth(scol::Allot), 90);
    EXPECT_EQ(p->LblAllotTotal->text(), "0");
    EXPECT_EQ(p->AtypeId, "");
    EXPECT_EQ(p->EdtBank, nullptr);
    EXPECT_TRUE(p->BtnAutoAllot->isEnabled());

    pickField(p.get(), p->EdtBtype, "00001");
    EXPECT_EQ(pickerCalls.back().caption, "选择往来单位");
    EXPECT_EQ(p->lblAp->text(), "200");
    EXPECT_EQ(p->FocusName, "EdtEtype");
    // ordered by date and id; the reversed purchase, the receipt side and
    // the other partner's bills are not listed
    EXPECT_EQ(listed(p.get()), QStringList({"B-4", "B-3", "B-5", "B-7"}));
    EXPECT_EQ(p->sg1->rowCount(), 5);
    EXPECT_EQ(p->sg1->cell(scol::Type, 1), "销售退货单");
    EXPECT_EQ(p->sg1->cell(scol::Summary, 2), "单3");
    EXPECT_EQ(p->sg1->cell(scol::Total, 3), "250");
    EXPECT_EQ(p->sg1->cell(scol::Rest, 3), "250");
    EXPECT_EQ(p->sg1->cell(scol::ListedId, 3), "5");
    EXPECT_EQ(p->sg1->cell(scol::Allot, 3), "");
    EXPECT_FALSE(typeInGrid(p->sg1, scol::Rest, 1, "1"));

    // a cancelled pick empties the partner and keeps the list
    pickField(p.get(), p->EdtBtype, std::nullopt);
    EXPECT_EQ(p->BtypeId, "");
    EXPECT_EQ(p->lblAp->text(), "");
    EXPECT_EQ(listed(p.get()).size(), 4);
    line(p.get(), 1, kCash, "10");
    hooks.expect(Expect::notice("往来单位为空！"));
    EXPECT_FALSE(p->BtnSaveDftClick());

    auto g = openSettle("23");
    EXPECT_EQ(g->EdtBillcode->text(), "SK-2024-03-05-0001");
    pickField(g.get(), g->EdtBtype, "00001");
    EXPECT_EQ(g->lblAp->text(), "-200");
    EXPECT_EQ(listed(g.get()), QStringList({"B-9"}));
    pickField(g.get(), g->EdtBtype, "00002");
    EXPECT_EQ(g->lblAp->text(), "300");
    EXPECT_EQ(listed(g.get()), QStringList({"B-8"}));
    // a partner without open bills: the rows are cleared
    db().exec("update billindex set redword=1 where billid=8");
    pickField(g.get(), g->EdtBtype, "00002");
    EXPECT_TRUE(listed(g.get()).isEmpty());
    EXPECT_EQ(g->sg1->rowCount(), 2);
}

TEST_F(SettleBill, OutstandingAmountsAndTheOpeningRow)
{
    db().exec("update b_btype set aptotalini=1000, artotalini=70 where typeid='00001'");
    // posted payment 20 settles: 3 fully, 5 by 300 (over-settled), opening by 400;
    // a draft 21 and a reversed payment 22 count for nothing; a receipt 23
    // settles the opening receivable only
    db().exec("insert into billindex(billid, billcode, billtype, btypeid, ifcheck, total) values"
              "(20, 'P20', '13', '00001', 1, 1), (21, 'P21', '13', '00001', 0, 1),"
              "(22, 'P22', '13', '00001', 1, 1), (23, 'S23', '23', '00001', 1, 1)");
    db().exec("update billindex set redword=1 where billid=22");
    settled(20, 3, 100);
    settled(20, 5, 300);
    settled(20, -1, 400);
    settled(21, 4, 80);
    settled(22, 4, 80);
    settled(23, -1, 70, 2);
    // a purchase's amount paid at once settles itself
    settled(7, 7, 15);

    auto p = openSettle("13");
    pickField(p.get(), p->EdtBtype, "00001");
    EXPECT_EQ(listed(p.get()), QStringList({"B-4", "B-5", "B-7"}));
    EXPECT_EQ(p->sg1->cell(scol::Date, 1), "期初应付");
    EXPECT_EQ(p->sg1->cell(scol::Type, 1), "-1");
    EXPECT_EQ(p->sg1->cell(scol::Summary, 1), "东方文具期初应付");
    EXPECT_EQ(p->sg1->cell(scol::Total, 1), "1000");
    EXPECT_EQ(p->sg1->cell(scol::Rest, 1), "600");
    EXPECT_EQ(p->sg1->cell(scol::ListedId, 1), "-1");
    EXPECT_EQ(column(p->sg1, scol::Rest).mid(1, 3), QStringList({"80", "-50", "25"}));

    // the receipt side: the opening receivable is settled in full
    auto g = openSettle("23");
    pickField(g.get(), g->EdtBtype, "00001");
    EXPECT_EQ(g->sg1->cell(scol::Date, 1), "2024-02-02");
    EXPECT_EQ(listed(g.get()), QStringList({"B-9"}));
    db().exec("update b_btype set artotalini=100 where typeid='00001'");
    pickField(g.get(), g->EdtBtype, "00001");
    EXPECT_EQ(g->sg1->cell(scol::Date, 1), "期初应收");
    EXPECT_EQ(g->sg1->cell(scol::Rest, 1), "30");
}

// Older books' residue (5.55e-17) in an opening or a bill's total is read at
// its unit: nothing is open.
TEST_F(SettleBill, OlderBooksResidueIsNotOpen)
{
    db().exec("update b_btype set aptotalini=? where typeid='00001'", {5.55e-17});
    postedBill(10, "11", "2024-02-11", 5.55e-17);
    auto p = openSettle("13");
    pickField(p.get(), p->EdtBtype, "00001");
    EXPECT_EQ(p->sg1->cell(scol::Date, 1), "2024-01-15");
    EXPECT_EQ(listed(p.get()), QStringList({"B-4", "B-3", "B-5", "B-7"}));
}

// Settled against owed in decimals: an opening of 99,999,999.99 paid by
// 99,999,999.90 and 0.09, and a sale of 0.30 paid by 0.10 and 0.20, leave
// nothing open.
TEST_F(SettleBill, PartsThatAddUpToTheOwedSettleIt)
{
    db().exec("update b_btype set artotalini=99999999.99 where typeid='00002'");
    postedBill(30, "23", "2024-02-03", 99999999.90, "00002");
    postedBill(31, "23", "2024-02-04", 0.09, "00002");
    postedBill(32, "21", "2024-02-05", 0.3, "00002");
    postedBill(33, "23", "2024-02-06", 0.1, "00002");
    postedBill(34, "23", "2024-02-07", 0.2, "00002");
    settled(30, -1, 99999999.90, 2, "00002");
    settled(31, -1, 0.09, 2, "00002");
    settled(33, 32, 0.1, 2, "00002");
    settled(34, 32, 0.2, 2, "00002");
    auto g = openSettle("23");
    pickField(g.get(), g->EdtBtype, "00002");
    EXPECT_EQ(listed(g.get()), QStringList({"B-8"}));
    EXPECT_EQ(g->sg1->cell(scol::Date, 1), "2024-02-01");
}

TEST_F(SettleBill, AutomaticAllocation)
{
    const struct {
        QStringList lines;
        QStringList allots;
        const char* left;
    } cases[] = {
        {{"300"}, {"80", "100", "120", ""}, "0"},
        {{"30", "50"}, {"80", "", "", ""}, "0"},
        {{"80"}, {"80", "", "", ""}, "0"},
        {{"1000"}, {"80", "100", "250", "40"}, "530"},
        {{"100.5", "0.25"}, {"80", "20.75", "", ""}, "0"},
    };
    for (const auto& c : cases) {
        auto w = filled("13", "00001", c.lines);
        typeCell(w->sg1, scol::Allot, 4, "7"); // overwritten
        w->BtnAutoAllot->click();
        EXPECT_EQ(column(w->sg1, scol::Allot), c.allots) << c.lines.join("+").toStdString();
        EXPECT_EQ(w->LblAllotTotal->text(), c.left);
    }
    // a total of 0 changes nothing
    auto w = filled("13", "00001", {});
    typeCell(w->sg1, scol::Allot, 2, "5");
    w->BtnAutoAllotClick();
    EXPECT_EQ(column(w->sg1, scol::Allot), QStringList({"", "5", "", ""}));
    EXPECT_EQ(w->LblAllotTotal->text(), "-5");
    // a negative outstanding amount is allocated as it is and grows the rest
    postedBill(10, "11", "2024-01-02", 10);
    settled(7, 10, 30);
    w = filled("13", "00001", {"100"});
    EXPECT_EQ(w->sg1->cell(scol::Rest, 1), "-20");
    w->BtnAutoAllotClick();
    EXPECT_EQ(column(w->sg1, scol::Allot), QStringList({"-20", "80", "40", "", ""}));
}

// Tab in the settlement list, on the shown window: before a partner is
// picked the list holds no bill and one Tab leaves it; with bills listed it
// walks their allocations and leaves after the last, Shift+Tab the same way back.
TEST_F(SettleBill, TabWalksTheListedAllocationsAndLeavesAnEmptyListAtOnce)
{
    auto w = openSettle("13");
    w->resize(1280, 800);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const auto tab = [](bool back = false) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        return QApplication::focusWidget();
    };
    w->sg->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(tab(), w->sg1);
    EXPECT_EQ(tab(), w->BtnAutoAllot);
    EXPECT_EQ(tab(true), w->sg1);
    EXPECT_EQ(tab(true), w->sg);

    pickField(w.get(), w->EdtBtype, "00001");
    ASSERT_EQ(listed(w.get()).size(), 4);
    w->sg1->setFocus(Qt::TabFocusReason);
    w->sg1->setCurrentCell(scol::Code, 1);
    QStringList rows;
    QWidget* f = w->sg1;
    for (int i = 0; i < 6 && f == w->sg1; ++i) {
        f = tab();
        rows << (f == w->sg1 ? QString::number(w->sg1->currentRow()) + ":" + QString::number(w->sg1->currentCol())
                             : f->objectName());
    }
    const QString allot = QString::number(scol::Allot);
    EXPECT_EQ(rows.join(' '), QStringList({"1:" + allot, "2:" + allot, "3:" + allot, "4:" + allot, "BtnAutoAllot"}).join(' '));
    // An allocation typed, then Tab: the next bill's allocation.
    EXPECT_EQ(tab(true), w->sg1);
    w->sg1->setCurrentCell(scol::Allot, 2);
    for (const char c : {'1', '2'})
        QTest::keyClick(QApplication::focusWidget(), c);
    ASSERT_TRUE(w->sg1->cellEditor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(w->sg1->cell(scol::Allot, 2), "12");
    EXPECT_EQ(w->sg1->currentRow(), 3);
    EXPECT_EQ(tab(true), w->sg1);
    EXPECT_EQ(w->sg1->currentRow(), 2);
    EXPECT_EQ(tab(true), w->sg1);
    EXPECT_EQ(w->sg1->currentRow(), 1);
    EXPECT_EQ(tab(true), w->sg);
    w->BillMode = bfmView;
    w->close();
}

TEST_F(SettleBill, TotalsAndLineChecksOfEachWindow)
{
    state->TotalDecimal = "4";
    auto p = filled("13", "00001", {"100", "50.5"});
    EXPECT_EQ(p->totalsum->text(), "150.5000");
    EXPECT_EQ(p->sg->cell(mc::Amount, 2), "50.5000");
    typeCell(p->sg1, scol::Allot, 1, "30");
    EXPECT_EQ(p->LblAllotTotal->text(), "120.5000");
    state->TotalDecimal = "2";

    // a line of 0: refused in a payment, saved in a receipt
    const struct {
        const char *type, *amount, *message;
        bool saved;
    } cases[] = {
        {"13", "0", "第 2行金额不能小于等于零！", false},
        {"13", "-1", "第 2行金额不能小于等于零！", false},
        {"13", "x", "第 2行金额输入不合法！", false},
        {"23", "0", "单据保存成功！", true},
        {"23", "-1", "单据保存成功！", true},
        {"23", "x", "第 2行金额输入不合法！", false},
        {"23", " ", "第 2行金额输入不合法！", false},
        {"13", "20000000000000", "第 2行金额的绝对值不能超过99999999999.9999！", false},
        {"23", "-1e300", "第 2行金额的绝对值不能超过99999999999.9999！", false},
    };
    for (const auto& c : cases) {
        for (const char* t : {"paybill", "gatheringbill"})
            db().exec(QString("delete from %1").arg(t));
        db().exec("delete from billindex where ifcheck=0");
        auto w = filled(c.type, "00001", {"100", c.amount});
        hooks.expect(Expect::notice(c.message));
        EXPECT_EQ(w->BtnSaveDftClick(), c.saved) << c.type << c.amount;
        EXPECT_TRUE(hooks.verify());
        if (!c.saved) {
            EXPECT_EQ(w->FocusName, "sg");
            EXPECT_EQ(w->sg->currentRow(), 2);
        } else {
            EXPECT_EQ(db().scalar("select total from gatheringbill where orderid=2").toDouble(),
                      QString(c.amount).toDouble());
            EXPECT_EQ(db().scalar("select total from billindex where ifcheck=0").toDouble(),
                      100 + QString(c.amount).toDouble());
        }
    }
    // the payment's line check is a box
    EXPECT_EQ(hooks.messages[size_t(hooks.messages.size() - 9)].caption, "提示");
    // Enter in column 1 under an empty row: the receipt names the order
    auto g = openSettle("23");
    g->sg->setCurrentCell(mc::Code, 3);
    hooks.expect(Expect::notice("请按顺序来输入！谢谢！"));
    EXPECT_TRUE(g->sgKeyDown(Qt::Key_Return));
}

TEST_F(SettleBill, AllocationChecks)
{
    const struct {
        int row;
        const char* typed;
        std::vector<Expect> dialogs;
        bool saved;
    } cases[] = {
        {2, "abc", {Expect::notice("第 2行结算金额输入不合法！")}, false},
        {6, "5", {Expect::notice("第 6行结算金额输入不合法！")}, false}, // a row listing no bill
        {2, "101", {Expect::question("第2行本次结算金额大于未结算金额，是否过账？", plat::ui::No)}, false},
        {2,
         "101",
         {Expect::question("第2行本次结算金额大于未结算金额，是否过账？", plat::ui::Yes),
          Expect::notice("单据保存成功！")},
         true},
        {3, "-30", {Expect::notice("单据保存成功！")}, true}, // negative allocations stay allowed
        {3, "200.01", {Expect::notice("本次结算金额合计大于单据金额！")}, false},
        {3, "-20000000000000", {Expect::notice("第 3行结算金额的绝对值不能超过99999999999.9999！")}, false},
        // refused as typed rather than rounded to the amount decimals
        {3, "12.34567", {Expect::notice("第 3行结算金额最多只能有4位小数！")}, false},
        {3, "1234567890.123456", {Expect::notice("第 3行结算金额最多只能有15位有效数字！")}, false},
        {3, "200", {Expect::notice("单据保存成功！")}, true},
    };
    for (const auto& c : cases) {
        db().exec("delete from billindex where ifcheck=0");
        db().exec("delete from balance");
        auto w = filled("13", "00001", {"150", "50"});
        w->sg1->setRowCount(8);
        typeCell(w->sg1, scol::Allot, c.row, c.typed);
        for (const Expect& e : c.dialogs)
            hooks.expect(e);
        EXPECT_EQ(w->BtnSaveDftClick(), c.saved) << c.typed;
        EXPECT_TRUE(hooks.verify()) << c.typed;
        if (!c.saved) {
            EXPECT_EQ(w->FocusName, "sg1");
            EXPECT_EQ(count("select count(*) from balance"), 0);
        }
    }
    // the rows of the last save: one allocation
    const plat::Rows b = db().query("select * from balance");
    ASSERT_EQ(b.count(), 1);
    EXPECT_EQ(b.first().integer("oldbillid"), 5);
    EXPECT_EQ(b.first().num("total"), 200);
    EXPECT_EQ(b.first().integer("direction"), 1);
    EXPECT_EQ(b.first().str("btypeid"), "00001");
    EXPECT_EQ(b.first().integer("orderid"), 1);
    // over-allocation wins over nothing else: the total comes first
    auto w = filled("13", "00001", {});
    typeCell(w->sg1, scol::Allot, 1, "5");
    hooks.expect(Expect::notice("合计金额不能为零"));
    EXPECT_FALSE(w->BtnSaveDftClick());
}

TEST_F(SettleBill, SavedDraftKeepsAllocationsWithoutReducingTheList)
{
    db().exec("update b_btype set aptotalini=1000 where typeid='00001'");
    setSwitch("Sys_AutoSummary", true);
    auto w = filled("13", "00001", {"100", "50", "30"});
    typeCell(w->sg1, scol::Allot, 1, "60"); // opening
    typeCell(w->sg1, scol::Allot, 3, "70"); // purchase 3
    typeCell(w->sg1, scol::Allot, 4, "");   // none
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    const plat::Row h = db().query("select * from billindex where ifcheck=0").first();
    EXPECT_EQ(h.integer("detailcount"), 2);
    EXPECT_EQ(h.num("total"), 180);
    EXPECT_EQ(h.str("atypeid"), "");
    EXPECT_EQ(h.num("outtotal"), 0);
    EXPECT_EQ(h.str("summary"), "付款【180】给【东方文具】:张三");
    EXPECT_EQ(count("select count(*) from paybill"), 3);
    const QString id = h.str("billid");

    // two drafts may allocate the same amounts: the list is not reduced
    auto n = openSettle("13");
    pickField(n.get(), n->EdtBtype, "00001");
    EXPECT_EQ(n->sg1->cell(scol::Rest, 1), "1000");
    EXPECT_EQ(n->sg1->cell(scol::Rest, 3), "100");

    auto e = openSettle("13", bfmEditDraft, id);
    EXPECT_EQ(e->LblAllotTotal->text(), "0");
    EXPECT_EQ(e->lblAp->text(), "200");
    EXPECT_EQ(e->totalsum->text(), "180");
    EXPECT_EQ(column(e->sg1, scol::Allot), QStringList({"60", "", "70", "", ""}));
    EXPECT_EQ(column(e->sg1, scol::Rest).first(), "1000");
    EXPECT_TRUE(e->BtnAutoAllot->isEnabled());
    e->CalcTotals();
    EXPECT_EQ(e->LblAllotTotal->text(), "50");
    // an allocation to a bill that is no longer open is dropped
    db().exec("update billindex set redword=1 where billid=3");
    auto e2 = openSettle("13", bfmEditDraft, id);
    EXPECT_EQ(column(e2->sg1, scol::Allot), QStringList({"60", "", "", ""}));
    hooks.expect(Expect::notice("单据保存成功！"));
    EXPECT_TRUE(e2->BtnSaveDftClick());
    EXPECT_EQ(count("select count(*) from balance"), 1);
    EXPECT_EQ(count("select count(*) from balance where oldbillid=3"), 0);
    EXPECT_EQ(db().scalar("select detailcount from billindex where ifcheck=0").toInt(), 1);
}

TEST_F(SettleBill, PostingRemovesTheBillAndViewShowsWhatWasSettled)
{
    db().exec("update b_btype set aptotalini=1000 where typeid='00001'");
    auto w = filled("13", "00001", {"150"});
    typeCell(w->sg1, scol::Allot, 1, "50");
    typeCell(w->sg1, scol::Allot, 3, "100");
    hooks.expect(Expect::notice("单据审核过账成功！"));
    ASSERT_TRUE(w->BtnAuditingClick());
    const QString id = w->BillId;
    // the window is ready for the next bill
    EXPECT_EQ(w->sg1->cell(scol::Code, 1), "");
    EXPECT_EQ(w->EdtBillcode->text(), "FK-2024-03-05-0002");

    pickField(w.get(), w->EdtBtype, "00001");
    EXPECT_EQ(listed(w.get()), QStringList({"B-4", "B-5", "B-7"}));
    EXPECT_EQ(w->sg1->cell(scol::Rest, 1), "950");

    auto v = openSettle("13", bfmView, id);
    EXPECT_EQ(column(v->sg1, scol::Code), QStringList({"", "B-3"}));
    EXPECT_EQ(column(v->sg1, scol::Allot), QStringList({"50", "100"}));
    EXPECT_EQ(column(v->sg1, scol::Rest), QStringList({"", ""}));
    EXPECT_EQ(v->sg1->cell(scol::Total, 1), "1000");
    EXPECT_FALSE(v->BtnAutoAllot->isEnabled());
    EXPECT_FALSE(typeInGrid(v->sg1, scol::Allot, 1, "1"));
    // the listed bill opens in view mode; the opening row opens nothing
    std::vector<QString> opened;
    hooks.onWindow("TBuybillFrm", [&](QDialog* d) {
        auto* b = static_cast<TBillFrame*>(d);
        opened.push_back(b->BillId + "/" + QString::number(b->BillMode));
        return int(QDialog::Accepted);
    });
    v->sg1->setCurrentCell(scol::Code, 1);
    v->N2->trigger();
    v->sg1->setCurrentCell(scol::Code, 2);
    v->N2->trigger();
    EXPECT_EQ(opened, std::vector<QString>({"3/2"}));
    // a double-click opens it in the payment window only
    emit v->sg1->cellDoubleClicked(scol::Code, 2);
    EXPECT_EQ(opened.size(), 2u);

    // red-reversing the payment brings the purchase back; its view keeps the
    // allocations to bills but not the one to the opening balance
    db().exec("update billindex set redword=1 where billid=?", {id});
    pickField(w.get(), w->EdtBtype, "00001");
    EXPECT_EQ(listed(w.get()), QStringList({"B-4", "B-3", "B-5", "B-7"}));
    EXPECT_EQ(w->sg1->cell(scol::Rest, 1), "1000");
    auto r = openSettle("13", bfmView, id);
    EXPECT_EQ(column(r->sg1, scol::Code), QStringList({"B-3"}));
    EXPECT_EQ(r->RedWord, 1);

    // the receipt window opens from the menu item only
    auto g = openSettle("23");
    pickField(g.get(), g->EdtBtype, "00001");
    hooks.onWindow("TBuybackBillFrm", [&](QDialog*) {
        opened.push_back("12");
        return int(QDialog::Accepted);
    });
    g->sg1->setCurrentCell(scol::Code, 1);
    emit g->sg1->cellDoubleClicked(scol::Code, 1);
    EXPECT_EQ(opened.size(), 2u);
    g->N2Click();
    EXPECT_EQ(opened.back(), "12");
}

TEST_F(SettleBill, PrintAndColumnWidthsShared)
{
    PrintRequest got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& job) { got = job; });
    auto w = filled("23", "00002", {"40"});
    w->BtnPrintClick();
    EXPECT_EQ(got.key, "GatheringBill");
    EXPECT_EQ(got.partnerKind, "Ar");
    EXPECT_EQ(got.partnerId, "00002");
    ASSERT_EQ(got.pairs.size(), 9u);
    EXPECT_EQ(got.pairs[6], std::make_pair(QString("金额"), QString("40")));
    EXPECT_EQ(got.pairs[3].first, "");
    SetPrintFrontEnd({});

    w->sg1->setColWidth(scol::Summary, 222);
    exitChoice = becDiscard;
    EXPECT_TRUE(w->TryClose());
    auto p = openSettle("13");
    EXPECT_EQ(p->sg1->colWidth(scol::Summary), 222);
}

// The open bills' codes show whole; a code column the user narrowed stays
// narrowed when the list is read again.
TEST_F(SettleBill, OpenBillCodesShowWholeAndDraggedWidthsStay)
{
    const QString code = QStringLiteral("JH-2024-02-10-000005");
    db().exec("update billindex set billcode=? where billid=5", {code});
    auto p = openSettle("13");
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
    pickField(p.get(), p->EdtBtype, "00001");
    ASSERT_TRUE(listed(p.get()).contains(code));
    const int fitted = p->sg1->colWidth(scol::Code);
    EXPECT_GE(fitted, QFontMetrics(p->sg1->font()).horizontalAdvance(code));
    QHeaderView* h = p->sg1->horizontalHeader();
    const int section = scol::Code - p->sg1->fixedCols();
    const QPoint edge(h->sectionViewportPosition(section) + h->sectionSize(section) - 1, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(h->viewport(), edge - QPoint(30, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, edge - QPoint(30, 0));
    ASSERT_EQ(p->sg1->colWidth(scol::Code), fitted - 30);
    pickField(p.get(), p->EdtBtype, "00001");
    EXPECT_EQ(p->sg1->colWidth(scol::Code), fitted - 30);
    p->BillMode = bfmView;
}

// A payment and a receipt entered in their windows with allocations and
// posted leave the same rows as the same drafts posted by postdrafts.
TEST_F(SettleBill, WindowPostingMatchesPostdrafts)
{
    db().exec("update b_btype set aptotalini=1000 where typeid='00001'");
    compareWithPostdrafts(
        [this](bool post) {
            const char* done = post ? "单据审核过账成功！" : "单据保存成功！";
            auto p = filled("13", "00001", {"120", "80.5"});
            p->BtnAutoAllotClick();
            typeCell(p->sg1, scol::Allot, 1, "20");
            typeCell(p->sg1, scol::Allot, 2, "80");
            typeCell(p->sg1, scol::Allot, 4, "100.5");
            hooks.expect(Expect::notice(done));
            ASSERT_TRUE(post ? p->BtnAuditingClick() : p->BtnSaveDftClick());
            auto g = filled("23", "00002", {"300"});
            typeCell(g->sg1, scol::Allot, 1, "250");
            hooks.expect(Expect::notice(done));
            ASSERT_TRUE(post ? g->BtnAuditingClick() : g->BtnSaveDftClick());
        },
        {"billindex", "paybill", "gatheringbill", "balance", "listtable", "b_btype", "b_atype"});
    EXPECT_EQ(count("select count(*) from billindex where ifcheck=1 and billtype in ('13', '23')"), 2);
    EXPECT_EQ(count("select count(*) from balance where billid in (select billid from billindex where billtype='13')"),
              3);
}

} // namespace
