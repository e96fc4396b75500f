// Transfers, loss, overflow and gift bills: cost-priced lines, the cost
// asked for at saving, the two warehouses, loading and printing.
#include "billfixture.h"

#include "masterdata/priceselect.h"
#include "platform/stringgrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace goodscol;
using plat::ui::Expect;

namespace {

// Fixture for the warehouse bills, types 31 to 36. It adds a second warehouse to the base data,
// since the transfers need two different ones, and its helpers bring a window to the state from
// which a test goes on: header picked, then one valid line.
class StockBills : public BillFixture {
protected:
    void SetUp() override
    {
        // The base set-up goes first; the insert below relies on the database it prepares.
        BillFixture::SetUp();
        db().exec("insert into b_ktype(typeid, parid, usercode, fullname, pycode) values('00002', '00000', 'K2', "
                  "'分仓', 'FC')");
    }
    // The header of the type: partner, employee, warehouse(s).
    void head(TGoodsBillFrm* w, const QString& k2 = "00002")
    {
        // EdtBtype and EdtKtype are null on the types that have no partner or no second warehouse,
        // so both are tested before use and one helper serves all six types.
        if (w->EdtBtype) pick(w, w->EdtBtype, "00001");
        pick(w, w->edtktype, "00001");
        pick(w, w->EdtEtype, "00001");
        // Picked last on purpose: on a transfer the latest picker call is then the one for the
        // receiving warehouse, which ChangedPriceTransfer relies on.
        if (w->EdtKtype) pick(w, w->EdtKtype, k2);
    }
    // A bill that passes the checks: full header and 3 of goods 00001. The price is left out, so
    // it comes from the stock, as 8, and the amount is 24.
    std::unique_ptr<TGoodsBillFrm> filled(const QString& type)
    {
        auto w = open(type);
        head(w.get());
        addLine(w.get(), 1, "00001", "3", QString());
        return w;
    }
    // The goods 00003 with a stock row of nothing in the first warehouse.
    void zeroStock()
    {
        // A stock row with price 0 is not the same as no row. With the row a cost-priced line
        // shows "0" and its quantity counts in the totals; without it the price stays empty and
        // the line counts in neither total.
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00003', 0, 0, 0)");
    }
    int drafts() { return count("select count(*) from billindex where ifcheck=0"); }
};

TEST_F(StockBills, NewWindowsOfTheTypes)
{
    // The flags say which optional parts exist: partner field, second warehouse field, stock menu
    // item. Type 34 differs from the other transfer, 33, in its price title and in having no stock
    // item.
    const struct {
        const char *type, *caption, *code, *focus, *warehouse, *priceTitle;
        bool partner, second, stockItem;
    } cases[] = {
        {"31", "报溢单", "BY-2024-03-05-0001", "EdtOutKtype", "EdtOutKtype", "成本单价", false, false, true},
        {"32", "报损单", "BS-2024-03-05-0001", "EdtOutKtype", "EdtOutKtype", "成本单价", false, false, true},
        {"33", "同价调拨单", "TD-2024-03-05-0001", "EdtOutKtype", "EdtOutKtype", "成本单价", false, true, true},
        {"34", "变价调拨单", "CD-2024-03-05-0001", "EdtOutKtype", "EdtOutKtype", "单价", false, true, false},
        {"35", "获赠单", "HZ-2024-03-05-0001", "EdtBtype", "edtktype", "成本单价", true, false, false},
        {"36", "赠送单", "ZS-2024-03-05-0001", "EdtBtype", "edtktype", "成本单价", true, false, false},
    };
    for (const auto& c : cases) {
        auto w = open(c.type);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->EdtBillcode->text(), c.code);
        EXPECT_EQ(w->FocusName, c.focus) << c.type;
        // The member edtktype points to the first warehouse field on every type, but the object's
        // name differs: EdtOutKtype on 31 to 34, edtktype on 35 and 36. FocusName holds object
        // names, so the expected focus follows them.
        EXPECT_EQ(w->edtktype->objectName(), c.warehouse);
        EXPECT_EQ(cell(w.get(), Price, 0), c.priceTitle);
        EXPECT_EQ(w->EdtBtype != nullptr, c.partner);
        EXPECT_EQ(w->EdtKtype != nullptr, c.second);
        EXPECT_EQ(w->N2 != nullptr, c.stockItem);
        EXPECT_EQ(w->EdtBank, nullptr);
        EXPECT_EQ(w->N4, nullptr);
        EXPECT_EQ(w->AtypeId, "");
        EXPECT_GT(w->sg->colWidth(Price), 0) << c.type;
    }
}

TEST_F(StockBills, CostPricedLines)
{
    // Type 34 is missing here because its price can be typed; ChangedPriceTransfer covers it.
    for (const char* t : {"31", "32", "33", "35", "36"}) {
        auto w = open(t);
        head(w.get());
        addLine(w.get(), 1, "00001", QString(), QString());
        // The goods picker is given the first warehouse, also on type 33, where head() picked
        // 00002 after it.
        EXPECT_EQ(pickerCalls.back().ktypeId, "00001");
        EXPECT_EQ(cell(w.get(), Price, 1), "8") << t;
        EXPECT_EQ(w->labrealqty->text(), "100");
        // Price and amount refuse typing on these types: the cost comes from the stock, or from
        // the prompt at saving.
        EXPECT_FALSE(typeInGrid(w->sg, Price, 1, "9"));
        EXPECT_FALSE(typeInGrid(w->sg, Total, 1, "9"));
        // Text that is no number leaves the quantity empty instead of keeping the text or the
        // former value.
        type(w.get(), Qty, 1, "abc");
        EXPECT_EQ(cell(w.get(), Qty, 1), "") << t;
        type(w.get(), Qty, 1, "3");
        EXPECT_EQ(cell(w.get(), Total, 1), "24");
        keyInGrid(w->sg, Qty, 1, Qt::Key_Return);
        // Enter on the quantity skips the locked price and amount columns and lands on the
        // comment.
        EXPECT_EQ(w->sg->currentCol(), Comment) << t;
        // goods without a stock row: no price, in neither total
        addLine(w.get(), 2, "00003", "4", QString());
        EXPECT_EQ(cell(w.get(), Price, 2), "");
        // The 4 of the second line are left out: 3, not 7, and the amount stays 3 × 8 = 24.
        EXPECT_EQ(w->qtysum->text(), "3");
        EXPECT_EQ(w->totalsum->text(), "24");
        // no price picker on the price cell
        doubleClick(w->sg, Price, 1);
        // The list may be empty or end with an earlier window, so only the price picker is ruled
        // out.
        EXPECT_TRUE(hooks.modalsShown.empty() || hooks.modalsShown.back() != "TPriceSelectFrm");
    }
}

TEST_F(StockBills, CostAskedAtSavingIsStoredAndShown)
{
    // Gives the second line a cost of 0 rather than an empty one, so its quantity is already in
    // the total of 6 before saving.
    zeroStock();
    setSwitch("Sys_SaveAndPrint", true);
    std::vector<QStringList> printed;
    // Keeps what the grid holds at the moment of printing, which shows whether the prompted cost
    // reached the grid before the bill was printed.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& job) {
        printed.push_back({job.grid->cell(Price, 2), job.grid->cell(Total, 2)});
    });
    const struct {
        const char *type, *table;
    } cases[] = {
        {"31", "overflowbill"}, {"32", "lossbill"}, {"33", "movebill"}, {"35", "givebill"}, {"36", "givebill"}};
    for (const auto& c : cases) {
        // Leaves only this case's bill in the index, so that first() below reads the right one.
        db().exec("delete from billindex");
        auto w = open(c.type);
        head(w.get());
        addLine(w.get(), 1, "00001", "2", QString());
        addLine(w.get(), 2, "00003", "4", QString()); // cost 0
        EXPECT_EQ(cell(w.get(), Price, 2), "0");
        EXPECT_EQ(w->qtysum->text(), "6");
        // The answers are used up in this order. A cost of 0 and then a malformed one each raise a
        // question; Yes asks for the cost again, and the third prompt no longer names the goods.
        // Only 2.5 lets the saving go on.
        hooks.expect(Expect::input("请输入【橡皮】的成本价", "0"));
        hooks.expect(Expect::question("您输入的成本单价不能小于等于0，是否继续保存该单据？", plat::ui::Yes));
        hooks.expect(Expect::input("请输入【橡皮】的成本价", "abc"));
        hooks.expect(Expect::question("您输入的成本单价格式不合法，是否继续过账？", plat::ui::Yes));
        hooks.expect(Expect::input("请输入成本价", "2.5"));
        hooks.expect(Expect::notice("单据保存成功！"));
        ASSERT_TRUE(w->BtnSaveDftClick()) << c.type;
        EXPECT_TRUE(hooks.verify()) << c.type;
        const plat::Row h = db().query("select total, qty, atypeid, btypeid, ktypeid2 from billindex").first();
        // 2 × 8 + 4 × 2.5 = 26: the total is stored with the cost from the prompt, not with the 0
        // shown before.
        EXPECT_EQ(h.num("total"), 26) << c.type;
        EXPECT_EQ(h.num("qty"), 6);
        EXPECT_EQ(h.str("atypeid"), "");
        const plat::Rows l =
            db().query(QStringLiteral("select price, total from %1 order by orderid").arg(QLatin1String(c.table)));
        ASSERT_EQ(l.count(), 2);
        EXPECT_EQ(l.row(1).num("price"), 2.5);
        EXPECT_EQ(l.row(1).num("total"), 10);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), QStringList({"2.5", "10"})) << c.type;
        // Types 35 and 36 share givebill, so lines left from the first would break the count of 2
        // for the second.
        db().exec(QStringLiteral("delete from %1").arg(QLatin1String(c.table)));
    }
    // The front end refers to the local list, so it is taken out before the list goes out of
    // scope.
    SetPrintFrontEnd({});
}

TEST_F(StockBills, RefusedCostStoresNothing)
{
    for (const char* t : {"32", "36"}) {
        auto w = open(t);
        head(w.get());
        addLine(w.get(), 1, "00001", "2", QString());
        addLine(w.get(), 2, "00003", "4", QString()); // no stock row
        EXPECT_EQ(w->qtysum->text(), "2");
        // A prompt that returns no value leads to the same question as malformed text. No then
        // ends the saving, and nothing is written.
        hooks.expect(Expect::input("请输入【橡皮】的成本价", std::nullopt));
        hooks.expect(Expect::question("格式不合法", plat::ui::No));
        hooks.expect(Expect::notice("单据保存失败！"));
        EXPECT_FALSE(w->BtnSaveDftClick());
        EXPECT_EQ(count("select count(*) from billindex"), 0);
        EXPECT_EQ(cell(w.get(), Price, 2), "0"); // the empty cost now shows 0
        // the post button refuses the same way and removes nothing else
        hooks.expect(Expect::input("请输入【橡皮】的成本价", "-1"));
        hooks.expect(Expect::question("不能小于等于0", plat::ui::No));
        hooks.expect(Expect::notice("单据保存失败！"));
        EXPECT_FALSE(w->BtnAuditingClick());
        EXPECT_EQ(count("select count(*) from billindex"), 0);
        EXPECT_TRUE(hooks.verify());
    }
    // a stored quantity total includes the line priced in the prompt
    auto w = open("31");
    head(w.get());
    addLine(w.get(), 1, "00001", "2", QString());
    addLine(w.get(), 2, "00003", "4", QString());
    hooks.expect(Expect::input("橡皮", "2.5"));
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    // Before saving, the second line had no cost and was in neither total. Once priced at 2.5 it
    // counts in both: 16 + 10 = 26 and 2 + 4 = 6.
    const plat::Row h = db().query("select total, qty from billindex").first();
    EXPECT_EQ(h.num("total"), 26);
    EXPECT_EQ(h.num("qty"), 6);
}

TEST_F(StockBills, Validation)
{
    const struct {
        const char* type;
        // Breaks one thing in a bill that is otherwise valid, so the message and the focus belong
        // to that one fault.
        std::function<void(TGoodsBillFrm*)> spoil;
        const char *message, *focus;
    } cases[] = {
        {"32", [](TGoodsBillFrm* w) { w->KtypeId.clear(); }, "发货仓库为空！", "EdtOutKtype"},
        {"31", [](TGoodsBillFrm* w) { w->EdtEtype->clear(); }, "经手人为空！", "EdtEtype"},
        {"33", [](TGoodsBillFrm* w) { w->Ktype2Id.clear(); }, "收货仓库为空！", "EdtKtype"},
        {"34", [](TGoodsBillFrm* w) { w->Ktype2Id = w->KtypeId; }, "发货仓库和收货仓库不能为同一个仓库！", "sg"},
        {"33", [](TGoodsBillFrm* w) { w->Ktype2Id = w->KtypeId; }, "发货仓库和收货仓库不能为同一个仓库！", "sg"},
        {"35", [](TGoodsBillFrm* w) { w->BtypeId.clear(); }, "往来单位为空！", "EdtBtype"},
        {"35", [](TGoodsBillFrm* w) { w->KtypeId.clear(); }, "收货仓库为空！", "edtktype"},
        {"36", [](TGoodsBillFrm* w) { w->KtypeId.clear(); }, "发货仓库为空！", "edtktype"},
        {"36", [](TGoodsBillFrm* w) { w->sg->setCell(Qty, 1, ""); }, "第 1行数据输入不合法！", "sg"},
        {"31", [](TGoodsBillFrm* w) { w->sg->setCell(Qty, 1, "-2"); }, "第 1行商品钢笔 数量不能小于等于零！", "sg"},
        {"33",
         [](TGoodsBillFrm* w) {
             // On type 33 a line with neither price nor amount is refused as bad input, whereas
             // types 32 and 36 in RefusedCostStoresNothing ask for the cost.
             w->sg->setCell(Price, 1, "");
             w->sg->setCell(Total, 1, "");
         },
         "第 1行数据输入不合法！", "sg"},
        {"34", [](TGoodsBillFrm* w) { w->sg->setCell(Price, 1, "0"); }, "第 1行商品钢笔 单价不能小于等于零！", "sg"},
    };
    for (const auto& c : cases) {
        auto w = filled(c.type);
        w->sg->setCurrentCell(Code, 2);
        // Starting from the grid, the header cases must move the focus name to their own field,
        // while the line errors must end with it on the grid.
        w->FocusName = "sg";
        c.spoil(w.get());
        hooks.expect(Expect::notice(QString::fromUtf8(c.message)));
        EXPECT_FALSE(w->BtnSaveDftClick()) << c.type << c.message;
        EXPECT_EQ(w->FocusName, c.focus) << c.type << c.message;
        EXPECT_EQ(drafts(), 0);
        EXPECT_TRUE(hooks.verify()) << c.type << c.message;
    }
    // the last check: quantity total for loss (lines without a cost count
    // in neither total), amount total for overflow (a cost of 0 counts)
    for (const auto& [type, message] : {std::pair{"32", "合计数量不能为零"}, std::pair{"31", "合计金额不能为零"}}) {
        // The row stays in the database, so the loss case has to run before it is added. Loss then
        // has an empty cost and a quantity total of 0; overflow counts its 2 pieces at cost 0,
        // which leaves only the amount at zero.
        if (QString(type) == "31") zeroStock();
        auto w = open(type);
        head(w.get());
        addLine(w.get(), 1, "00003", "2", QString());
        hooks.expect(Expect::notice(message));
        EXPECT_FALSE(w->BtnSaveDftClick());
    }
    // a blank code: a new one on loss and same-price transfer, none on the others
    setSwitch("Sys_ModifyBilldate", true);
    const struct {
        const char *type, *message, *code;
    } blanks[] = {{"32", "单据编号不能为空！,系统将自动生成", "BS-2024-03-05-0001"},
                  {"33", "单据编号不能为空！", "TD-2024-03-05-0001"},
                  {"34", "单据编号不能为空！", ""},
                  {"35", "单据编号不能为空！", ""}};
    for (const auto& b : blanks) {
        auto w = filled(b.type);
        w->EdtBillcode->clear();
        hooks.expect(Expect::notice(QString::fromUtf8(b.message)));
        EXPECT_FALSE(w->BtnSaveDftClick());
        // Type 33 also fills in a new code, though its message does not announce one. The save is
        // refused in each case, so the clerk has to save again.
        EXPECT_EQ(w->EdtBillcode->text(), b.code);
        EXPECT_EQ(w->FocusName, "EdtBillcode");
    }
}

TEST_F(StockBills, ChangedPriceTransfer)
{
    auto w = open("34");
    head(w.get());
    EXPECT_EQ(pickerCalls.back().caption, "选择收货仓库");
    addLine(w.get(), 1, "00001", "2", QString());
    EXPECT_EQ(cell(w.get(), Price, 1), "8");
    EXPECT_EQ(cell(w.get(), Total, 1), "16");
    type(w.get(), Price, 1, "3");
    EXPECT_EQ(cell(w.get(), Total, 1), "6");
    // The typed 10 does not stay: the amount is worked out again as 2 × 3 = 6, and the price is
    // not changed to fit it.
    type(w.get(), Total, 1, "10"); // the amount follows quantity × price
    EXPECT_EQ(cell(w.get(), Total, 1), "6");
    // Here the price can be typed, so Enter on the quantity stops at it instead of going on to the
    // comment.
    keyInGrid(w->sg, Qty, 1, Qt::Key_Return);
    EXPECT_EQ(w->sg->currentCol(), Price);
    addLine(w.get(), 2, "00003", "1", QString()); // no stock row: 0
    EXPECT_EQ(cell(w.get(), Price, 2), "0");
    hooks.expect(Expect::notice("第 2行商品橡皮 单价不能小于等于零！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    type(w.get(), Price, 2, "1.255");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    const plat::Row h = db().query("select * from billindex").first();
    EXPECT_EQ(h.str("billtype"), "34");
    EXPECT_EQ(h.str("ktypeid"), "00001");
    EXPECT_EQ(h.str("ktypeid2"), "00002");
    // 6 + 1 × 1.255 is 7.255, stored as 7.26 in two decimals, while the line's own price keeps all
    // three.
    EXPECT_EQ(h.num("total"), 7.26); // the text of the amount total
    EXPECT_EQ(h.str("summary"), "变价调拨【钢笔】等到 【分仓】：张三");
    EXPECT_EQ(db().scalar("select price from movebill where orderid=2").toDouble(), 1.255);

    // reopened: both warehouses, the sending one picks the goods
    auto e = open("34", bfmEditDraft, "1");
    EXPECT_EQ(e->edtktype->text(), "总仓");
    EXPECT_EQ(e->EdtKtype->text(), "分仓");
    EXPECT_EQ(e->Ktype2Id, "00002");
    EXPECT_EQ(cell(e.get(), Stock, 1), "100");
    EXPECT_EQ(cell(e.get(), Price1, 1), "12");
}

TEST_F(StockBills, GiftsPartnerLoadAndPrint)
{
    setSwitch("Sys_CommentShowTel", true);
    auto w = open("35");
    w->EdtComment->setText("留着");
    pick(w.get(), w->EdtBtype, "00002");
    EXPECT_EQ(w->lblAp->text(), "-300");
    pick(w.get(), w->EdtBtype, "00001");
    EXPECT_EQ(w->lblAp->text(), "200");
    // The typed comment outlives both partner picks, even with the switch above turned on.
    EXPECT_EQ(w->EdtComment->text(), "留着");
    EXPECT_EQ(pickerCalls.back().caption, "选择往来单位");
    pick(w.get(), w->edtktype, "00001");
    EXPECT_EQ(pickerCalls.back().caption, "选择收货仓库");
    pick(w.get(), w->EdtEtype, "00001");
    addLine(w.get(), 1, "00001", "1", QString());
    addLine(w.get(), 2, "00002", "1", QString());
    hooks.expect(Expect::notice("【钢笔】 已经选择了，在第 (1) 行"));
    pickGoods(w->sg, 3, "00001");
    EXPECT_EQ(cell(w.get(), Id, 3), "");
    addLine(w.get(), 3, "00003", "1", QString());
    hooks.expect(Expect::input("橡皮", "1"));
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    EXPECT_EQ(db().scalar("select summary from billindex").toString(), "从【东方文具】获赠【钢笔】等: 张三");
    EXPECT_EQ(db().scalar("select outtotal from billindex").toDouble(), 0);

    state->BillRows = 20;
    auto e = open("35", bfmEditDraft, "1");
    // The header row and three lines. BillRows of 20 does not pad a draft opened for editing,
    // unlike the viewed loss bill in the next test.
    EXPECT_EQ(e->sg->rowCount(), 4); // exactly the lines
    // A loaded bill's labels end in blanks that belong to the text, so the comparison must include
    // them.
    EXPECT_EQ(e->lblAp->text(), "200     ");
    EXPECT_EQ(e->qtysum->text(), "3    ");
    EXPECT_EQ(cell(e.get(), Stock, 1), ""); // no stock or prices loaded
    EXPECT_EQ(cell(e.get(), Price, 3), "1");
    keyInGrid(e->sg, Comment, 3, Qt::Key_Return);
    // Enter in the comment of the last line adds an empty row, which is how a draft without spare
    // rows can grow.
    EXPECT_EQ(e->sg->rowCount(), 5);

    PrintRequest job;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& j) { job = j; });
    e->BtnPrintClick();
    // Taken out before the checks, because a failed ASSERT leaves the test at once and the front
    // end would still refer to the local job.
    SetPrintFrontEnd({});
    EXPECT_EQ(job.key, "GiveMeBill");
    EXPECT_EQ(job.partnerKind, "");
    // Must stop the test on a wrong size, as the pairs are read by fixed index below.
    ASSERT_EQ(job.pairs.size(), 9u);
    EXPECT_EQ(job.pairs[2], std::make_pair(QString("往来单位"), QString("东方文具")));
    EXPECT_EQ(job.pairs[3].first, "收货仓库");
    EXPECT_EQ(job.pairs[6].first, "金额");
}

TEST_F(StockBills, LossLoadsStockOnlyAndShowsItsStockItem)
{
    auto w = filled("32");
    hooks.expect(Expect::notice("单据保存成功！"));
    ASSERT_TRUE(w->BtnSaveDftClick());
    EXPECT_EQ(db().scalar("select summary from billindex").toString(), "报损【钢笔】等：张三");
    state->BillRows = 20;
    auto v = open("32", bfmView, "1");
    // The viewed bill is filled up to BillRows, the header row included, although it has one line.
    EXPECT_EQ(v->sg->rowCount(), 20);
    EXPECT_EQ(cell(v.get(), Stock, 1), "100");
    // Only the stock is loaded here; the changed-price transfer shows 12 in this column for the
    // same goods.
    EXPECT_EQ(cell(v.get(), Price1, 1), "");
    EXPECT_EQ(v->qtysum->text(), "3    ");
    EXPECT_TRUE(v->SbKtype->isHidden());
    // Checks the mode inside the hook, while the window exists, and closes it with Rejected. The
    // check on modalsShown below proves that the hook's window was really opened.
    hooks.onWindow("TIniPtypeAllotFrm", [](QDialog* d) {
        EXPECT_EQ(static_cast<TIniPtypeAllotFrm*>(d)->StockMode, "good");
        return int(QDialog::Rejected);
    });
    v->sg->setCurrentCell(Code, 1);
    v->N2->trigger();
    EXPECT_EQ(hooks.modalsShown.back(), "TIniPtypeAllotFrm");
}

} // namespace
