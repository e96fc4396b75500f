// The cost adjustment and the production bill: their own grids.
#include "billfixture.h"

#include "platform/stringgrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace goodscol;
using plat::ui::Expect;

namespace {

class AdPrice : public BillFixture {
protected:
    // A bill that can be saved: 3 of goods 00001 at the stock cost 8 make 24, the new price 10
    // makes 30, and the adjustment is 6.
    std::unique_ptr<TGoodsBillFrm> filled()
    {
        auto w = open("37");
        pick(w.get(), w->edtktype, "00001");
        pick(w.get(), w->EdtEtype, "00001");
        addLine(w.get(), 1, "00001", "3", QString());
        type(w.get(), NewPrice, 1, "10");
        return w;
    }
};

TEST_F(AdPrice, GridArithmeticAndTotals)
{
    auto w = open("37");
    EXPECT_EQ(w->windowTitle(), "成本调价单");
    EXPECT_EQ(w->EdtBillcode->text(), "TJ-2024-03-05-0001");
    // The member edtktype bears the object name EdtKtype in this window, and FocusName is compared
    // with object names, not member names.
    EXPECT_EQ(w->edtktype->objectName(), "EdtKtype");
    EXPECT_EQ(w->FocusName, "EdtKtype");
    EXPECT_EQ(w->EdtEtype2, nullptr);
    EXPECT_EQ(cell(w.get(), NewPrice, 0), "调整后单价");
    EXPECT_EQ(cell(w.get(), Adjust, 0), "调整金额");
    pick(w.get(), w->edtktype, "00001");
    EXPECT_EQ(pickerCalls.back().caption, "选择调价仓库");
    EXPECT_EQ(w->FocusName, "EdtEtype");
    pick(w.get(), w->EdtEtype, "00001");
    EXPECT_EQ(w->FocusName, "EdtSummary");

    // No price is typed: the old price 8 comes from the stock row, and 3 × 8 gives 24.
    addLine(w.get(), 1, "00001", "3", QString());
    EXPECT_EQ(cell(w.get(), Price, 1), "8");
    EXPECT_EQ(cell(w.get(), Total, 1), "24");
    type(w.get(), NewPrice, 1, "10");
    EXPECT_EQ(cell(w.get(), NewTotal, 1), "30");
    EXPECT_EQ(cell(w.get(), Adjust, 1), "6");
    EXPECT_EQ(w->totalsum->text(), "6");
    // A typed amount sets the price, 10 / 3 rounded to four decimals, but is itself kept as typed
    // and not turned into 9.9999. The adjustment is 10 - 24 = -14.
    type(w.get(), NewTotal, 1, "10");
    EXPECT_EQ(cell(w.get(), NewPrice, 1), "3.3333");
    EXPECT_EQ(cell(w.get(), NewTotal, 1), "10");
    EXPECT_EQ(cell(w.get(), Adjust, 1), "-14");
    // a new quantity recomputes both amounts
    type(w.get(), Qty, 1, "2");
    // The old amount is 2 × 8. The new one is worked out from the rounded price: 2 × 3.3333 =
    // 6.6666, shown as 6.67 with two decimals.
    EXPECT_EQ(cell(w.get(), Total, 1), "16");
    EXPECT_EQ(cell(w.get(), NewTotal, 1), "6.67");
    for (int c : {Price, Total, Adjust, Standard})
        EXPECT_FALSE(typeInGrid(w->sg, c, 1, "1")) << c;
    // the same goods may stand twice; a line without a new amount stops the sums
    addLine(w.get(), 2, "00001", "1", QString());
    EXPECT_EQ(cell(w.get(), Id, 2), "00001");
    EXPECT_EQ(w->qtysum->text(), "2");
    type(w.get(), NewPrice, 2, "9");
    EXPECT_EQ(w->qtysum->text(), "3");
    // the Enter chain skips the old columns
    const std::pair<int, int> chain[] = {{Unit, Qty}, {Qty, NewPrice}, {NewPrice, NewTotal}, {NewTotal, Comment}};
    for (const auto& [from, to] : chain) {
        keyInGrid(w->sg, from, 1, Qt::Key_Return);
        EXPECT_EQ(w->sg->currentCol(), to) << from;
    }
}

TEST_F(AdPrice, Refusals)
{
    // Goods 00003 gets a stock row whose price is 0, so its old price reads 0 and not blank, which
    // the check after the table needs.
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00003', 5, 0, 0)");
    // Each case spoils one thing in an otherwise valid bill and names the notice and the field
    // that takes the focus. A new amount of 24, for example, equals the old 3 × 8 and leaves
    // nothing to adjust.
    const struct {
        std::function<void(TGoodsBillFrm*)> spoil;
        const char *message, *focus;
    } cases[] = {
        {[](TGoodsBillFrm* w) { w->KtypeId.clear(); }, "调价仓库为空！", "EdtKtype"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(NewTotal, 1, ""); }, "第 1行数据输入不合法！", "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(Qty, 1, "-5"); }, "第 1行商品钢笔 数量不能小于等于零！", "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(Qty, 1, "0"); }, "第 1行商品钢笔 数量不能小于等于零！", "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(NewPrice, 1, "0"); }, "第 1行商品钢笔 调整后单价不能小于等于零！", "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(NewTotal, 1, "-30"); }, "第 1行商品钢笔 调整后金额不能小于等于零！",
         "sg"},
        {[](TGoodsBillFrm* w) { w->sg->setCell(NewTotal, 1, "24"); }, "第 1行商品钢笔 调整差额不能等于零！", "sg"},
    };
    for (const auto& c : cases) {
        // A new window for each case, so one spoiled value cannot cause the next case's refusal.
        auto w = filled();
        c.spoil(w.get());
        hooks.expect(Expect::notice(QString::fromUtf8(c.message)));
        EXPECT_FALSE(w->BtnSaveDftClick()) << c.message;
        EXPECT_EQ(w->FocusName, c.focus) << c.message;
        // Verified inside the loop so that a missing notice is reported with the case it belongs
        // to.
        EXPECT_TRUE(hooks.verify()) << c.message;
    }
    // goods whose stock has no value
    auto w = filled();
    addLine(w.get(), 2, "00003", "1", QString());
    EXPECT_EQ(cell(w.get(), Price, 2), "0");
    type(w.get(), NewPrice, 2, "2");
    hooks.expect(Expect::notice("第 2行商品橡皮 调整前单价等于零,不允许调价!"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    // a blank code is reported and stays blank
    setSwitch("Sys_ModifyBilldate", true);
    // Opened after the switch is changed, so the new window works under the new setting.
    w = filled();
    w->EdtBillcode->clear();
    hooks.expect(Expect::notice("单据编号不能为空！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    EXPECT_EQ(w->EdtBillcode->text(), "");
    // None of the refused saves above may have left a bill behind.
    EXPECT_EQ(count("select count(*) from billindex"), 0);
}

TEST_F(AdPrice, SavedAndLoaded)
{
    setSwitch("Sys_AutoSummary", true);
    auto w = filled();
    addLine(w.get(), 2, "00002", "4", QString());
    // 4 of goods 00002 at cost 2 are worth 8; the typed 10 gives the new price 2.5 and an
    // adjustment of 2.
    type(w.get(), NewTotal, 2, "10");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    const plat::Row h = db().query("select * from billindex").first();
    EXPECT_EQ(h.str("billtype"), "37");
    // The header's total is the sum of the adjustments, not of the new amounts, which would be 40.
    EXPECT_EQ(h.num("total"), 8); // 6 + 2
    EXPECT_EQ(h.num("qty"), 7);
    // This type has no second employee and no partner, and both are stored as empty text.
    EXPECT_EQ(h.str("etypeid2"), "");
    EXPECT_EQ(h.str("btypeid"), "");
    EXPECT_EQ(h.str("summary"), "部分调整【钢笔】等的成本价：张三");
    const plat::Rows l = db().query("select * from adpricebill order by orderid");
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.row(1).num("oldprice"), 2);
    EXPECT_EQ(l.row(1).num("oldtotal"), 8);
    EXPECT_EQ(l.row(1).num("newprice"), 2.5);
    EXPECT_EQ(l.row(1).num("newtotal"), 10);
    EXPECT_EQ(l.row(1).num("total"), 2);

    // Set well above the bill's size to show that an edited draft's grid is sized by its two lines
    // plus the title row.
    state->BillRows = 20;
    auto e = open("37", bfmEditDraft, "1");
    EXPECT_EQ(e->sg->rowCount(), 3);
    EXPECT_EQ(e->edtktype->text(), "总仓");
    EXPECT_EQ(cell(e.get(), NewPrice, 2), "2.5");
    EXPECT_EQ(cell(e.get(), Adjust, 1), "6");
    EXPECT_EQ(cell(e.get(), Stock, 1), "100");
    // The sum loaded with the bill carries trailing blanks, unlike the one recomputed while
    // typing, so the text is compared with them.
    EXPECT_EQ(e->qtysum->text(), "7    ");
    PrintRequest job;
    // The callback holds a reference to the local job, so it is taken out again right after
    // printing, before job goes out of scope.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& j) { job = j; });
    e->BtnPrintClick();
    SetPrintFrontEnd({});
    // Fatal on purpose: the checks below index into the pairs.
    ASSERT_EQ(job.pairs.size(), 9u);
    EXPECT_EQ(job.pairs[2].first, "");
    EXPECT_EQ(job.pairs[3], std::make_pair(QString("调价仓库"), QString("总仓")));
}

// The bill has two grids: sg takes the materials that leave the warehouse and sg1 the products
// that come in. The helpers here do for sg1 what the base fixture's do for sg.
class Produce : public BillFixture {
protected:
    void SetUp() override
    {
        BillFixture::SetUp();
        // The base seed has one warehouse only; this second one receives the products.
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
                  "'分仓', 'FC')");
    }
    bool typeIn(TGoodsBillFrm* w, int col, int row, const QString& text)
    {
        w->sg1->setCurrentCell(col, row);
        return typeInGrid(w->sg1, col, row, text);
    }
    void product(TGoodsBillFrm* w, int row, const QString& p, const QString& qty, const QString& price)
    {
        // As in addLine, a null quantity or price is skipped and the cell keeps what the pick put
        // there.
        pickGoods(w->sg1, row, p);
        if (!qty.isNull()) typeIn(w, Qty, row, qty);
        if (!price.isNull()) typeIn(w, Price, row, price);
    }
    // A bill that can be saved: materials of 2 × 8 and 5 × 2, together 26 at cost, and one product
    // of goods 00003 priced 30.
    std::unique_ptr<TProduceBillFrm> filled()
    {
        auto w = open("38");
        // open returns the base type. The cast relies on type 38 making a TProduceBillFrm, and the
        // pointer gets an owner again before any picking starts.
        auto* p = static_cast<TProduceBillFrm*>(w.release());
        std::unique_ptr<TProduceBillFrm> r(p);
        pick(p, p->edtktype, "00001");
        pick(p, p->EdtEtype, "00001");
        pick(p, p->EdtKtype, "00002");
        addLine(p, 1, "00001", "2", QString());
        addLine(p, 2, "00002", "5", QString());
        product(p, 1, "00003", "1", "30");
        return r;
    }
};

TEST_F(Produce, TwoGridsTwoTotalsAndTheSave)
{
    auto w = filled();
    EXPECT_EQ(w->windowTitle(), "生产拆装单");
    EXPECT_EQ(cell(w.get(), Name, 0), "出库商品名称");
    EXPECT_EQ(w->sg1->cell(Name, 0), "入库商品名称");
    EXPECT_EQ(cell(w.get(), Price, 0), "成本价");
    EXPECT_EQ(pickerCalls.back().ktypeId, "00001"); // products priced in the out warehouse too
    EXPECT_EQ(cell(w.get(), Total, 1), "16");
    // Each grid has its own sums: 2 + 5 = 7 and 16 + 10 = 26 go out, 1 and 30 come in.
    EXPECT_EQ(w->OutQtySum->text(), "7");
    EXPECT_EQ(w->OutTotalSum->text(), "26");
    EXPECT_EQ(w->InQtySum->text(), "1");
    EXPECT_EQ(w->InTotalSum->text(), "30");
    // Materials go out at cost, so their price cell refuses typing, while a product's price is
    // entered by the clerk.
    EXPECT_FALSE(typeInGrid(w->sg, Price, 1, "1"));
    EXPECT_TRUE(typeInGrid(w->sg1, Price, 1, "30"));
    // Enter after the quantity: comment in materials, price in products
    keyInGrid(w->sg, Qty, 1, Qt::Key_Return);
    EXPECT_EQ(w->sg->currentCol(), Comment);
    keyInGrid(w->sg1, Qty, 1, Qt::Key_Return);
    EXPECT_EQ(w->sg1->currentCol(), Price);
    // a product amount gives a rounded price and then the amount again
    state->PriceDecimal = "2";
    product(w.get(), 2, "00001", "3", QString()); // the same goods as a material is fine
    // 100 / 3 gives 33.33 at two decimals, and 3 × 33.33 puts 99.99 in place of the typed 100. The
    // cost adjustment differs here: it keeps the typed amount.
    typeIn(w.get(), Total, 2, "100");
    EXPECT_EQ(w->sg1->cell(Price, 2), "33.33");
    EXPECT_EQ(w->sg1->cell(Total, 2), "99.99");
    // twice in one grid is refused
    hooks.expect(Expect::notice("【橡皮】 已经选择了，在第 (1) 行"));
    pickGoods(w->sg1, 3, "00003");
    // The cursor is taken from row 3 to the row that already holds the goods.
    EXPECT_EQ(w->sg1->currentRow(), 1);
    // a product row deleted from its own menu
    w->sg1->setCurrentCell(Code, 2);
    // The menu works on the current row of sg1, which is why the cell is set first.
    w->MenuItem1->trigger();
    EXPECT_EQ(w->sg1->cell(Id, 2), "");
    EXPECT_EQ(w->InQtySum->text(), "1");
    // Row 2 is filled again for the save, now worth 3 × 10 = 30.
    product(w.get(), 2, "00001", "3", "10");

    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    const plat::Row h = db().query("select * from billindex").first();
    EXPECT_EQ(h.str("billtype"), "38");
    EXPECT_EQ(h.str("ktypeid"), "00001");
    EXPECT_EQ(h.str("ktypeid2"), "00002");
    // Header total and quantity come from the products alone: 30 + 30 and 1 + 3. The detail count
    // takes in both grids, two lines each.
    EXPECT_EQ(h.num("total"), 60);
    EXPECT_EQ(h.num("qty"), 4);
    EXPECT_EQ(h.integer("detailcount"), 4);
    EXPECT_EQ(h.str("summary"), "用原料【钢笔】等拆装成【橡皮】等：张三"); // with the switch off
    const plat::Rows l =
        db().query("select orderid, direction, ptypeid, price, total from producebill order by orderid");
    ASSERT_EQ(l.count(), 4);
    // One running order number covers both grids, materials first with direction 0, then products
    // with direction 1. Goods 00001 appears once on each side.
    const char* expected[][3] = {{"1", "0", "00001"}, {"2", "0", "00002"}, {"3", "1", "00003"}, {"4", "1", "00001"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l.row(i).str("orderid"), expected[i][0]);
        EXPECT_EQ(l.row(i).str("direction"), expected[i][1]);
        EXPECT_EQ(l.row(i).str("ptypeid"), expected[i][2]);
    }
    EXPECT_EQ(l.row(0).num("total"), 16);
}

TEST_F(Produce, Refusals)
{
    // The notices for lines begin with the side they concern, since a row number alone would fit
    // either grid; the focus goes to that grid.
    const struct {
        std::function<void(TProduceBillFrm*)> spoil;
        const char *message, *focus;
    } cases[] = {
        {[](TProduceBillFrm* w) { w->KtypeId.clear(); }, "发货仓库为空！", "EdtOutKtype"},
        {[](TProduceBillFrm* w) { w->Ktype2Id.clear(); }, "收货仓库为空！", "EdtKtype"},
        {[](TProduceBillFrm* w) { w->sg->setCell(Qty, 2, "0"); }, "出库商品：第 2行商品铅笔 数量不能小于等于零！",
         "sg"},
        {[](TProduceBillFrm* w) { w->sg1->setCell(Price, 1, ""); }, "入库商品：第 1行数据输入不合法！", "sg1"},
        {[](TProduceBillFrm* w) { w->sg1->setCell(Qty, 1, "-1"); }, "入库商品：第 1行商品橡皮 数量不能小于等于零！",
         "sg1"},
        {[](TProduceBillFrm* w) { w->sg1->setCell(Price, 1, "0"); }, "入库商品：第 1行商品橡皮 单价不能小于等于零！",
         "sg1"},
        {[](TProduceBillFrm* w) {
             // Empties the only product line and puts just the 1 back in column 0, so the line
             // checks find no product and the refusal comes from the incoming quantity total.
             w->sg1->clearRow(1);
             w->sg1->setCell(0, 1, "1");
         },
         "入库合计数量不能为零", nullptr},
    };
    for (const auto& c : cases) {
        auto w = filled();
        c.spoil(w.get());
        hooks.expect(Expect::notice(QString::fromUtf8(c.message)));
        EXPECT_FALSE(w->BtnSaveDftClick()) << c.message;
        // A null focus marks a case where the focused field is not checked.
        if (c.focus) {
            EXPECT_EQ(w->FocusName, c.focus) << c.message;
        }
        EXPECT_TRUE(hooks.verify()) << c.message;
    }
    // the same warehouse on both sides is allowed
    auto w = filled();
    pick(w.get(), w->EdtKtype, "00001");
    // a material without a stock row has no cost and no amount
    addLine(w.get(), 3, "00003", "1", QString());
    hooks.expect(Expect::notice("出库商品：第 3行数据输入不合法！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    // a material of cost 0 is priced in the prompt; the grid shows it afterwards
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00003', 0, 0, 0)");
    // The line is cleared and picked again so that it takes its cost from the stock row just
    // added: 0 now, where it was blank before.
    w->sg->clearRow(3);
    addLine(w.get(), 3, "00003", "1", QString());
    EXPECT_EQ(cell(w.get(), Price, 3), "0");
    // The whole exchange is queued before the save: the prompt answered with 0, the question about
    // a cost not above 0 answered with No, then the failure notice. Nothing may be stored after
    // it.
    hooks.expect(Expect::input("请输入出库商品【橡皮】的成本价", "0"));
    hooks.expect(Expect::question("您输入的成本单价不能小于等于0，是否继续保存该单据？", plat::ui::No));
    hooks.expect(Expect::notice("单据保存失败！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    setSwitch("Sys_SaveAndPrint", true);
    QString printedPrice;
    // Reads the cell at the moment of printing, which shows that the prompted cost reached the
    // grid before the printout was made. The reference to the local is dropped again by the reset
    // below.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& j) { printedPrice = j.grid->cell(Price, 3); });
    hooks.expect(Expect::input("请输入出库商品【橡皮】的成本价", "4"));
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    SetPrintFrontEnd({});
    EXPECT_EQ(printedPrice, "4");
    // Quantity 1 at the prompted cost 4.
    EXPECT_EQ(db().scalar("select total from producebill where orderid=3").toDouble(), 4);
    EXPECT_EQ(db().scalar("select ktypeid2 from billindex").toString(), "00001");
    // no material line
    w = filled();
    for (int r = 1; r <= 2; ++r) {
        // Row 1 both times: once the first material is gone, the second has moved up into its
        // place.
        w->sg->setCurrentCell(Code, 1);
        w->N1->trigger();
    }
    hooks.expect(Expect::notice("出库合计数量不能为零"));
    EXPECT_FALSE(w->BtnSaveDftClick());
}

TEST_F(Produce, DraftsTakeTheCurrentCostPostedBillsTheStoredOne)
{
    auto w = filled();
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    // The cost changes after the save, so the stored 8 and the current 11 can be told apart below.
    db().exec("update goodsstocks set price=11 where ptypeid='00001'");
    state->BillRows = 2;

    auto e = open("38", bfmEditDraft, "1");
    EXPECT_EQ(e->sg->rowCount(), 4); // all lines + 1 in both grids
    EXPECT_EQ(e->sg1->rowCount(), 4);
    // The draft's material is priced anew, 2 × 11 = 22; goods 00002 kept its cost and still shows
    // 2.
    EXPECT_EQ(cell(e.get(), Price, 1), "11");
    EXPECT_EQ(cell(e.get(), Total, 1), "22");
    EXPECT_EQ(cell(e.get(), Price, 2), "2");
    EXPECT_EQ(e->qtysum->text(), "7"); // the stored materials
    // Still the saved 16 + 10. The lines shown now add up to 22 + 10 = 32, so this sum comes from
    // the stored bill and not from the grid.
    EXPECT_EQ(e->totalsum->text(), "26");
    EXPECT_EQ(e->InQtySum->text(), "1    ");
    EXPECT_EQ(e->sg1->cell(Id, 1), "00003");
    EXPECT_EQ(e->edtktype->text(), "总仓");
    EXPECT_EQ(e->EdtKtype->text(), "分仓");

    // Turns the draft into a posted bill directly in the table, so its lines keep the cost of 8
    // they were saved with.
    db().exec("update billindex set ifcheck=1, redword=1");
    auto v = open("38", bfmView, "1");
    EXPECT_EQ(cell(v.get(), Price, 1), "8");
    EXPECT_EQ(cell(v.get(), Total, 1), "16");
    EXPECT_FALSE(typeInGrid(v->sg1, Qty, 1, "3"));
    EXPECT_FALSE(typeInGrid(v->sg, Qty, 1, "3"));
    EXPECT_FALSE(v->sg1->isEditable());
    v->sg1->setCurrentCell(Code, 1);
    // In view mode the row menu must leave the line alone, just as typing is refused in both
    // grids.
    v->MenuItem1->trigger();
    EXPECT_EQ(v->sg1->cell(Id, 1), "00003");
}

} // namespace
