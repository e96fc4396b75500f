// Stock limits: the limit-setting window and its edit dialog, the upper and
// lower warning lists per warehouse, and the purchase draft of the lower
// warnings.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "platform/env.h"
#include "platform/stringgrid.h"
#include "shell/mainfrm.h"
#include "stock/goodswarnfrm.h"
#include "stock/register.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Checks the limit window, its edit dialog and the warning query that turns shortages into a
// purchase draft. The three meet in the goodswarn table: the dialog writes an upper and a lower
// limit per goods and warehouse, the other two read them beside the stock. Limits under warehouse
// 00000 hold for all warehouses together and are kept apart from those of a single one. Tests fill
// the tables with stock and limit, open a form, then compare its grid through rows, the limit
// table through limits, or the bill tables by query. A notice has to be expected before the call
// that raises it.
class GoodsWarn : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        // The draft header must carry these two values as bille and period.
        MainFrm->CurrentUserId = "00007";
        MainFrm->CurrentPeriod = "3";
        // Folder 文具 with 钢笔 and 铅笔, a top-level leaf 纸.
        goods("00001", "00000", 2, "G", "文具");
        goods("0000100001", "00001", 0, "G1", "钢笔");
        goods("0000100002", "00001", 0, "G2", "铅笔");
        goods("00002", "00000", 0, "G3", "纸");
        db().exec("update b_ptype set sonsum=3, soncount=3 where typeid='00000'");
        for (const char* k : {"00001", "00002"})
            db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {k, k, QString("库") + k});
    }
    void goods(const QString& id, const QString& par, int sonsum, const QString& code, const QString& name)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, deleted) "
                  "values(?,?,?,?,?,?,0)",
                  {id, par, sonsum, sonsum, code, name});
    }
    void stock(const QString& k, const QString& p, double q)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,1,?)", {k, p, q, q});
    }
    // Takes the warehouse first, as stock does, although the insert names the goods first.
    void limit(const QString& k, const QString& p, double up, double down)
    {
        db().exec("insert into goodswarn(ptypeid, ktypeid, warnup, warndown) values(?,?,?,?)", {p, k, up, down});
    }
    // Only registers the answer; the test calls ChooseKtype itself. The answer stays in force, so
    // one call can serve two forms.
    void pickWarehouse(const QString& code)
    {
        hooks.onWindow("TSelectFrm", [code](QDialog* d) {
            static_cast<TSelectFrm*>(d)->Choice = PickedRow(code, code.isEmpty() ? QString() : "库" + code);
            return int(QDialog::Accepted);
        });
    }
    // The given columns of the body rows, "|" between.
    static QStringList rows(plat::StringGrid* sg, std::initializer_list<int> cols)
    {
        QStringList out;
        for (int r = 1; r < sg->rowCount(); ++r) {
            QStringList cells;
            for (int c : cols)
                cells << sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
    // Dumps the whole table in a fixed order, so an extra or duplicate row shows up as well as a
    // wrong value.
    QString limits()
    {
        QStringList out;
        for (const plat::Row& r :
             db().query("select ptypeid, ktypeid, warnup, warndown from goodswarn order by ktypeid, ptypeid"))
            out << QStringList{r.str(0), r.str(1), r.str(2), r.str(3)}.join(',');
        return out.join(';');
    }
};

TEST_F(GoodsWarn, EditDialogChecksThenWritesOneRowPerGoodsAndWarehouse)
{
    // The cases share one table and run in order. The first three are refused while it is empty;
    // empty fields then store 0 and 0, and the last two overwrite that same row, ending at 8,8.
    // Equal limits are allowed: the refusal needs an upper limit below the lower.
    struct Case {
        const char *up, *down, *message, *stored;
    } cases[] = {
        {"abc", "1", "请输入合法的数值", ""},
        {"-1", "0", "库存上下限不能<0", ""},
        {"5", "8", "库存上限不能小于库存下限！", ""},
        {"", "", nullptr, "0000100001,00000,0,0"},
        {"100", "20", nullptr, "0000100001,00000,100,20"},
        {"8", "8", nullptr, "0000100001,00000,8,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.up) + "/" + c.down);
        TGoodsWarnSetEditFrm dlg;
        dlg.PtypeId = "0000100001";
        dlg.KtypeId = "00000";
        dlg.EdtWarnUp->setText(c.up);
        dlg.EdtWarnDown->setText(c.down);
        if (c.message) hooks.expect(plat::ui::Expect::notice(c.message));
        const QString before = limits();
        EXPECT_EQ(dlg.Save(), c.message == nullptr);
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(limits(), c.message ? before : QString(c.stored));
        EXPECT_FALSE(db().inTransaction());
    }
    // Another warehouse gets its own row.
    TGoodsWarnSetEditFrm dlg;
    dlg.PtypeId = "0000100001";
    dlg.KtypeId = "00002";
    dlg.EdtWarnUp->setText("3");
    dlg.EdtWarnDown->setText("1");
    EXPECT_TRUE(dlg.Save());
    EXPECT_EQ(limits(), "0000100001,00000,8,8;0000100001,00002,3,1");
}

// A save refused by Enter on 保存 puts the focus on the field the message
// names.
TEST_F(GoodsWarn, RefusedSaveFocusesTheFieldAtFault)
{
    // A value that is no number or is negative is blamed on its own field. With 5 over 8 both are
    // valid alone, and the upper one gets the focus.
    const struct {
        const char *up, *down, *message, *field;
    } cases[] = {{"x", "1", "请输入合法的数值", "EdtWarnUp"},
                 {"1", "x", "请输入合法的数值", "EdtWarnDown"},
                 {"5", "-1", "库存上下限不能<0", "EdtWarnDown"},
                 {"5", "8", "库存上限不能小于库存下限！", "EdtWarnUp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        TGoodsWarnSetEditFrm dlg;
        dlg.PtypeId = "0000100001";
        dlg.KtypeId = "00000";
        // The walk through the fields must end on the save button, since the next key press goes
        // to whatever has the focus.
        ASSERT_EQ(EnterThrough(dlg.EdtWarnUp, {c.up, c.down}), dlg.BtnSave);
        hooks.expect(plat::ui::Expect::notice(c.message));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(hooks.verify());
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.field);
    }
}

TEST_F(GoodsWarn, SetWindowSumsStockAndLimitsPerSubtreeAndWarehouse)
{
    stock("00001", "0000100001", 4);
    stock("00002", "0000100001", 6);
    stock("00002", "0000100002", 1);
    limit("00000", "0000100001", 50, 10);
    limit("00000", "0000100002", 7, 2);
    limit("00002", "0000100001", 9, 3);
    // A stored pair of zeros is not the same as no row: it keeps 纸 out of both filters at the end
    // of the test.
    limit("00002", "00002", 0, 0);

    TGoodsWarnSetFrm f;
    f.FormShow();
    EXPECT_EQ(f.sg->cell(13, 0), "typeid");
    EXPECT_EQ(f.sg->colWidth(13), 0);
    const auto cols = {0, 2, 7, 8, 9};
    // Stock is summed over both warehouses, 4 + 6 + 1 = 11, and limits over the leaves, 50 + 7 =
    // 57 and 10 + 2 = 12. The 9 and 3 set for 00002 are not added.
    EXPECT_EQ(rows(f.sg, cols), QStringList({"1...↘|文具|11|57|12", "2|纸|0|0|0"}));
    // A folder has no limits of its own.
    f.SelectRow(1);
    f.EditLimits();
    EXPECT_TRUE(hooks.modalsShown.empty());

    pickWarehouse("00002");
    f.ChooseKtype();
    EXPECT_EQ(f.WarnKtypeId, "00002");
    EXPECT_EQ(f.LabKtype->text(), "库00002      ");
    // For 00002 alone the folder has 6 + 1 = 7 in stock and the limits 9 and 3. The limits under
    // 00000 no longer count, not even for 铅笔, which has none in 00002 and shows 0.
    EXPECT_EQ(rows(f.sg, cols), QStringList({"1...↘|文具|7|9|3", "2|纸|0|0|0"}));
    f.DoubleClick();
    EXPECT_EQ(rows(f.sg, cols), QStringList({"1|钢笔|6|9|3", "2|铅笔|1|0|0"}));

    // The filters list leaves: a positive limit, or no limit row at all.
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(rows(f.sg, cols), QStringList({"1|钢笔|6|9|3"}));
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(rows(f.sg, cols), QStringList({"1|铅笔|1|0|0"}));
}

TEST_F(GoodsWarn, SetWindowKeysEnterNothingEscClosesNoSorting)
{
    TGoodsWarnSetFrm f;
    f.show();
    f.DoubleClick(); // into 文具
    // One click could leave rows already in ascending order as they are; the second would turn
    // them round if sorting were on.
    emit f.sg->titleClicked(2);
    emit f.sg->titleClicked(2);
    EXPECT_EQ(rows(f.sg, {2}), QStringList({"钢笔", "铅笔"}));
    f.SelectRow(1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f.sg, &enter);
    EXPECT_TRUE(hooks.modalsShown.empty());
    EXPECT_EQ(f.CurParId, "00001");
    // Esc closes even from inside a folder, without going up a level first.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(f.sg, &esc);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(GoodsWarn, EditingALeafWritesUnderTheLimitWarehouseAndReloads)
{
    stock("00001", "0000100001", 4);
    TGoodsWarnSetFrm f;
    f.FormShow();
    f.DoubleClick(); // into 文具
    QString caption;
    // The hook plays the user and gives back what Save decided. The dialog opens with 0 for a
    // limit never set, and the caption names all warehouses because none was picked.
    hooks.onWindow("TGoodsWarnSetEditFrm", [&](QDialog* d) {
        auto* e = static_cast<TGoodsWarnSetEditFrm*>(d);
        caption = e->windowTitle();
        EXPECT_EQ(e->labBtypename->text(), "钢笔");
        EXPECT_EQ(e->EdtWarnUp->text(), "0");
        e->EdtWarnUp->setText("30");
        e->EdtWarnDown->setText("5");
        return e->Save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    f.btnDown->click(); // a leaf: edits
    EXPECT_EQ(caption, "【全部仓库】库存上下限设置");
    // Without a pick the limit is written under 00000, and the grid shows it without another
    // FormShow.
    EXPECT_EQ(limits(), "0000100001,00000,30,5");
    EXPECT_EQ(rows(f.sg, {2, 7, 8, 9}), QStringList({"钢笔|4|30|5", "铅笔|0|0|0"}));

    // Empty edits store 0 and 0: the item then shows in neither filter.
    hooks.onWindow("TGoodsWarnSetEditFrm", [](QDialog* d) {
        auto* e = static_cast<TGoodsWarnSetEditFrm*>(d);
        e->EdtWarnUp->clear();
        e->EdtWarnDown->clear();
        return e->Save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    f.EditLimits();
    EXPECT_EQ(limits(), "0000100001,00000,0,0");
    for (int item : {1, 2}) {
        f.CbSortType->setCurrentIndex(item);
        EXPECT_FALSE(rows(f.sg, {2}).contains("钢笔")) << item;
    }
}

TEST_F(GoodsWarn, WarningsListTheRightGoodsPerWarehouse)
{
    // 钢笔: limits 100/20 for all; 15 in total. 铅笔: no limits, -5 in total.
    // 纸: upper 0 with a big stock, and 100/20 in warehouse 00002 with 120.
    stock("00001", "0000100001", 10);
    stock("00002", "0000100001", 5);
    stock("00001", "0000100002", -5);
    stock("00002", "00002", 120);
    stock("00002", "0000100002", -2);
    limit("00000", "0000100001", 100, 20);
    limit("00000", "00002", 0, 0);
    limit("00002", "00002", 100, 20);
    limit("00002", "0000100001", 4, 1);

    const auto cols = {0, 2, 7, 8, 9, 10};
    TGoodsWarnQryFrm down;
    // WarnMode is set before FormShow, which takes the title, the limit column and the rows from
    // it.
    down.WarnMode = "down";
    down.FormShow();
    EXPECT_EQ(down.windowTitle(), "库存下限报警查询");
    EXPECT_EQ(down.sg->cell(8, 0), "库存下限");
    EXPECT_FALSE(down.btnCreate->isHidden());
    // 钢笔 has 10 + 5 = 15, below its lower limit 20, and column 9 proposes what fills it up to the
    // upper limit: 100 - 15 = 85. 铅笔 has -5 - 2 = -7 and no limit row, which counts as 0 and 0, so
    // it needs 7. 纸 holds 120 with limits of 0 and is not short.
    EXPECT_EQ(rows(down.sg, cols), QStringList({"1|钢笔|15|20|85|100", "2|铅笔|-7|0|7|0"}));

    TGoodsWarnQryFrm up;
    up.WarnMode = "up";
    // 纸 has upper limit 0 for all warehouses: never an upper warning.
    hooks.expect(plat::ui::Expect::notice("没有超过库存上限的商品"));
    up.FormShow();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(up.windowTitle(), "库存上限报警查询");
    EXPECT_EQ(up.sg->cell(8, 0), "库存上限");
    EXPECT_TRUE(up.btnCreate->isHidden());
    // An empty result keeps the title row and one body row.
    EXPECT_EQ(up.sg->rowCount(), 2);

    pickWarehouse("00002");
    up.ChooseKtype();
    EXPECT_EQ(up.KtypeId, "00002");
    // In upper mode column 9 is the excess over the limit: 5 - 4 = 1 and 120 - 100 = 20. The
    // limits of 00002 are compared with the stock of 00002 alone.
    EXPECT_EQ(rows(up.sg, cols), QStringList({"1|钢笔|5|4|1|4", "2|纸|120|100|20|100"}));
    // The answer registered above also serves this form. 钢笔 with 5 is over its lower limit of 1
    // there, so 铅笔 at -2 is left.
    down.ChooseKtype();
    EXPECT_EQ(rows(down.sg, cols), QStringList({"1|铅笔|-2|0|2|0"}));
}

TEST_F(GoodsWarn, AdjustmentEditsAndAutoAdjust)
{
    stock("00001", "0000100001", 15);
    limit("00000", "0000100001", 100, 20);
    // WarnMode is left at its default, which acts as the lower list.
    TGoodsWarnQryFrm f;
    ShowActive(&f);
    EXPECT_FALSE(typeInGrid(f.sg, 7, 1, "3"));
    EXPECT_TRUE(typeInGrid(f.sg, 9, 1, "40"));
    EXPECT_EQ(f.sg->cell(9, 1), "40");
    hooks.expect(plat::ui::Expect::notice("输入的内容不是数值型"));
    // Text that is no number raises the notice but stays in the cell, so code that reads the
    // column later has to check it again.
    EXPECT_TRUE(typeInGrid(f.sg, 9, 1, "x"));
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(f.sg->cell(9, 1), "x");
    // Puts the proposal back from the figures of the row, 100 - 15 = 85, over the typed text.
    f.AutoAdjust();
    EXPECT_EQ(f.sg->cell(9, 1), "85");
}

TEST_F(GoodsWarn, PurchaseDraftOfTheLowerWarnings)
{
    stock("00002", "0000100001", 15);
    stock("00002", "0000100002", 1);
    stock("00002", "00002", 0);
    limit("00002", "0000100001", 100, 20);
    limit("00002", "0000100002", 10, 2);
    limit("00002", "00002", 6, 3);
    // An existing bill 41 makes the next number predictable: the draft is looked up as 42. The
    // fixed clock does the same for its date.
    db().exec("insert into billindex(billid, billtype) values(41, '11')");
    setNow("2031-05-06 10:00:00");

    TGoodsWarnQryFrm f;
    // Nothing below the limits for all warehouses together.
    hooks.expect(plat::ui::Expect::notice("没有超过库存下限的商品"));
    ShowActive(&f);
    hooks.expect(plat::ui::Expect::notice("没有数据，无法生成单据"));
    f.CreateBill();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(db().scalar("select count(*) from billindex").toInt(), 1);

    pickWarehouse("00002");
    f.ChooseKtype();
    ASSERT_EQ(rows(f.sg, {2, 9}), QStringList({"钢笔|85", "铅笔|9", "纸|6"}));
    // An adjustment that is not a number rolls the whole draft back.
    hooks.expect(plat::ui::Expect::notice("输入的内容不是数值型"));
    // The bad value sits in the last row, after two good ones, so zero lines in buybill show that
    // nothing of a half-written draft remains.
    typeInGrid(f.sg, 9, 3, "abc");
    hooks.expect(plat::ui::Expect::notice("生成进货单失败！"));
    f.CreateBill();
    EXPECT_TRUE(hooks.verify());
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(db().scalar("select count(*) from billindex").toInt(), 1);
    EXPECT_EQ(db().scalar("select count(*) from buybill").toInt(), 0);

    // Rows edited to 0 are skipped; the line numbers count the lines written.
    typeInGrid(f.sg, 9, 2, "0");
    typeInGrid(f.sg, 9, 3, "4.5");
    hooks.expect(plat::ui::Expect::notice("生成进货单成功！"));
    f.CreateBill();
    EXPECT_TRUE(hooks.verify());
    // The draft that failed used up no number, so this one is 42.
    const plat::Row h = db().query("select * from billindex where billid=42").first();
    EXPECT_EQ(h.str("billtype"), "11");
    EXPECT_EQ(h.str("billcode"), "");
    EXPECT_EQ(h.str("ktypeid"), "00002");
    EXPECT_EQ(h.str("btypeid"), "");
    EXPECT_EQ(h.str("ifcheck"), "0");
    EXPECT_EQ(h.str("bille"), "00007");
    EXPECT_EQ(h.str("period"), "3");
    EXPECT_EQ(h.str("detailcount"), "2");
    EXPECT_EQ(h.str("summary"), "下限报警自动生成");
    EXPECT_EQ(h.str("billdate"), "2031-05-06");
    QStringList lines;
    for (const plat::Row& r : db().query("select orderid, ptypeid, qty, price, total from buybill where billid=42 "
                                         "order by orderid"))
        lines << QStringList{r.str(0), r.str(1), r.str(2), r.str(3), r.str(4)}.join(',');
    EXPECT_EQ(lines, QStringList({"1,0000100001,85,0,0", "2,00002,4.5,0,0"}));

    // Every row skipped: no draft at all.
    for (int r = 1; r <= 3; ++r)
        typeInGrid(f.sg, 9, r, "0");
    hooks.expect(plat::ui::Expect::notice("没有数据，无法生成单据"));
    f.CreateBill();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(db().scalar("select count(*) from billindex").toInt(), 2);
    EXPECT_EQ(db().scalar("select count(*) from buybill").toInt(), 2);
}

TEST_F(GoodsWarn, WithoutAPickTheDraftIsOnTheRootWarehouse)
{
    stock("00001", "0000100001", 1);
    limit("00000", "0000100001", 10, 5);
    TGoodsWarnQryFrm f;
    f.FormShow();
    hooks.expect(plat::ui::Expect::notice("生成进货单成功！"));
    f.CreateBill();
    EXPECT_TRUE(hooks.verify());
    // Nothing else is in the bill tables, so the queries need no filter. The quantity is 10 - 1 =
    // 9, up to the limit set under 00000.
    EXPECT_EQ(db().scalar("select ktypeid from billindex").toString(), "00000");
    EXPECT_EQ(db().scalar("select qty from buybill").toDouble(), 9);
}

TEST_F(GoodsWarn, PrintRequestsCarryTheWarehouse)
{
    std::vector<PrintRequest> got;
    // The callback writes into the local got, so it is taken out again before the test ends.
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    TGoodsWarnSetFrm s;
    s.FormShow();
    s.btnPrint->click();
    TGoodsWarnQryFrm q;
    q.WarnMode = "up";
    hooks.expect(plat::ui::Expect::notice("没有超过库存上限的商品"));
    q.FormShow();
    q.Print();
    SetPrintFrontEnd({});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].key, "GoodsWarnSet");
    EXPECT_EQ(got[1].key, "GoodsWarnQty");
    for (const PrintRequest& r : got) {
        ASSERT_EQ(r.pairs.size(), 1u);
        EXPECT_EQ(r.pairs[0].first, "当前仓库");
        EXPECT_EQ(r.pairs[0].second, "全部仓库");
    }
}

TEST_F(GoodsWarn, CommandsCheckTheRightLogAndOpenTheirMode)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->UserRights = QString(100, '0');
    w->SysSysLog = true;
    RegisterStockCommands(w);
    hooks.expect(plat::ui::Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("库存报警设置"));
    EXPECT_TRUE(hooks.modalsShown.empty());
    // Position 46 alone opens all three commands: the other positions stay '0'.
    w->UserRights[46] = '1';
    QStringList modes;
    hooks.onWindow("TGoodsWarnQryFrm", [&](QDialog* d) {
        modes << static_cast<TGoodsWarnQryFrm*>(d)->WarnMode;
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(RunCommand("库存报警设置"));
    EXPECT_TRUE(RunCommand("库存上限报警查询"));
    EXPECT_TRUE(RunCommand("库存下限报警查询"));
    EXPECT_EQ(hooks.modalsShown, (std::vector<QString>{"TGoodsWarnSetFrm", "TGoodsWarnQryFrm", "TGoodsWarnQryFrm"}));
    EXPECT_EQ(modes, QStringList({"up", "down"}));
    // Exactly one line for each: the refused first call logged nothing.
    for (const char* line : {"打开库存报警设置", "打开库存上限报警", "打开库存下限报警"})
        EXPECT_EQ(db().scalar("select count(*) from syslog where summary=?", {QString(line)}).toInt(), 1) << line;
}

} // namespace
