// The purchase return and sale return windows.
#include "billfixture.h"

#include "platform/stringgrid.h"

#include <QLabel>
#include <QLineEdit>

using namespace goodscol;
using plat::ui::Expect;

namespace {

// Runs the goods bill window as types 12 and 22 and checks numbering, money columns, the balance
// label, preset prices, and refused saves and posting. Each test opens a window through the
// fixture, acts on its fields and buttons, then compares what the window shows with rows read back
// from the database. Every dialog is announced with hooks.expect before the call that raises it.
class Returns : public BillFixture {
protected:
    std::unique_ptr<TGoodsBillFrm> filled(const QString& type, const QString& partner = "00001")
    {
        auto w = open(type);
        fillHead(w.get(), partner);
        addLine(w.get(), 1, "00001", "1", "10");
        addLine(w.get(), 2, "00002", "2", "3");
        addLine(w.get(), 3, "00003", "1", "2");
        return w;
    }
};

TEST_F(Returns, MoneyColumnRoundTrips)
{
    // The payment lands in opposite columns: 25 on type 12 goes to intotal and leaves outtotal 0,
    // while 40 on type 22 goes to outtotal and leaves intotal 0.
    const struct {
        const char *type, *pay, *column, *other, *caption, *code;
        int loadedRows;
    } cases[] = {{"12", "25", "intotal", "outtotal", "进货退货单", "JT-2024-03-05-0001", 4},
                 {"22", "40", "outtotal", "intotal", "销售退货单", "XT-2024-03-05-0001", 20}};
    for (const auto& c : cases) {
        auto w = filled(c.type);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->EdtBillcode->text(), c.code);
        w->EdtPayMoney->setText(c.pay);
        hooks.expect(Expect::notice("单据保存成功！"));
        ASSERT_TRUE(w->BtnSaveDftClick());
        const QString id = db().scalar("select max(billid) from billindex").toString();
        const QString sql = QStringLiteral("select %1, %2 from billindex where billid=?").arg(c.column, c.other);
        plat::Row r = db().query(sql, {id}).first();
        EXPECT_EQ(r.value(0).toDouble(), QString(c.pay).toDouble());
        EXPECT_EQ(r.value(1).toDouble(), 0);
        // cleared whole whatever Sys_ClearBillHead says
        EXPECT_EQ(w->EdtBtype->text(), "");

        auto e = open(c.type, bfmEditDraft, id);
        EXPECT_EQ(e->EdtPayMoney->text(), c.pay);
        // Row 0 is the heading, so three lines load as 4 rows for type 12; type 22 opens the same
        // three lines in a grid of 20.
        EXPECT_EQ(e->sg->rowCount(), c.loadedRows) << c.type;
        hooks.expect(Expect::notice("单据保存成功！"));
        ASSERT_TRUE(e->BtnSaveDftClick());
        // The newest id is read again instead of reusing id, so the check holds whether or not the
        // second save keeps it.
        r = db().query(sql, {db().scalar("select max(billid) from billindex")}).first();
        EXPECT_EQ(r.value(0).toDouble(), QString(c.pay).toDouble());
    }
    EXPECT_EQ(db().scalar("select summary from billindex where billtype='12'").toString(),
              "向【东方文具】退回【钢笔】等: 张三");
    EXPECT_EQ(db().scalar("select summary from billindex where billtype='22'").toString(),
              "从【东方文具】退回【钢笔】等: 张三");
}

TEST_F(Returns, BalanceLabelOnPickAndLoad)
{
    // One balance shows with opposite signs in the two windows. The negative of type 12 carries a
    // full-width minus and that of type 22 an ASCII one, so the strings are not interchangeable.
    const struct {
        const char *type, *partner, *shown;
    } cases[] = {{"12", "00001", "200"}, {"12", "00002", "－300"}, {"22", "00002", "300"}, {"22", "00001", "-200"}};
    for (const auto& c : cases) {
        auto w = filled(c.type, c.partner);
        EXPECT_EQ(w->lblAp->text(), c.shown);
        hooks.expect(Expect::notice("单据保存成功！"));
        ASSERT_TRUE(w->BtnSaveDftClick());
        auto e = open(c.type, bfmEditDraft, db().scalar("select max(billid) from billindex").toString());
        EXPECT_EQ(e->lblAp->text(), c.shown) << c.type << c.partner;
    }
}

TEST_F(Returns, PresetPriceOnlyAndValidation)
{
    // A price of 7 is stored for the same partner and goods used below, so the empty cells at
    // index 5 and 0 show that type 12 does not fall back on it.
    db().exec("insert into pricefollow(btypeid, ptypeid, buyprice, saleprice) values('00001', '00001', 7, 7)");
    const struct {
        int index;
        const char* price;
    } cases[] = {{2, "11"}, {5, ""}, {0, ""}};
    for (const auto& c : cases) {
        state->DefaultPriceIndex = c.index;
        auto w = open("12");
        pick(w.get(), w->EdtBtype, "00001");
        addLine(w.get(), 1, "00001", QString(), QString());
        EXPECT_EQ(cell(w.get(), Price, 1), c.price) << c.index;
    }
    state->DefaultPriceIndex = 0;
    auto w = open("22");
    fillHead(w.get());
    // From here each save has one fault: no price, then no warehouse id, then no bill number. Each
    // is repaired before the next is made, so the notice identifies its cause.
    addLine(w.get(), 1, "00001", "4", QString());
    hooks.expect(Expect::notice("第 1行数据输入不合法！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    // An amount typed without a price is divided back: 10 / 4 gives 2.5, which also makes the line
    // valid.
    type(w.get(), Total, 1, "10");
    EXPECT_EQ(cell(w.get(), Price, 1), "2.5");
    w->KtypeId.clear();
    hooks.expect(Expect::notice("发仓库为空！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    w->KtypeId = "00001";
    w->EdtBillcode->clear();
    hooks.expect(Expect::notice("单据编号不能为空！"));
    EXPECT_FALSE(w->BtnSaveDftClick());
    EXPECT_EQ(w->EdtBillcode->text(), "");
    // the stock item does nothing here; no double-click picker in the header
    w->N2->trigger();
    EXPECT_TRUE(hooks.modalsShown.empty() || hooks.modalsShown.back() != "TIniPtypeAllotFrm");
}

TEST_F(Returns, PostWithBooksClosedMeetsPostBill)
{
    // The opened flag exists in state and in sysdata; both are set to closed so that the two
    // agree.
    state->BooksOpened = "0";
    db().exec("update sysdata set subvalue='0' where subname='ifbegin'");
    auto w = filled("12");
    hooks.expect(Expect::notice("系统还没有开账，不可以过账！"));
    hooks.expect(Expect::notice("单据审核过账失败！"));
    EXPECT_FALSE(w->BtnAuditingClick());
    // A failed posting leaves no bill row behind, not even a draft, and the lines stay in the
    // grid.
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    EXPECT_EQ(cell(w.get(), Id, 3), "00003");
}

} // namespace
