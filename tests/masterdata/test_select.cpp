// The shared picker: browsing, searching, stock sums, picks and their memory.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "masterdata/selectfrm.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>

namespace {

class Picker : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // Both are static and outlive a picker, so a pick in an earlier test would otherwise
        // decide the folder and row the next one opens on. They are cleared before the picker is
        // made.
        TSelectFrm::SelectLastParId.clear();
        TSelectFrm::SelectLastRow = 0;
        // 00001 食品 (folder): 可乐, 茶 (folder): 绿茶; 00002 毛巾; 00003 deleted
        goods("00001", "00000", 2, "A", "食品", "SP");
        // An id is its parent's id plus five digits, so all goods below a folder share the
        // folder's id as a prefix.
        goods("0000100001", "00001", 0, "A01", "可乐", "KL");
        goods("0000100002", "00001", 1, "A02", "茶", "C");
        // The quote, percent sign and underscore are there for the search test, where each must
        // match only as itself.
        goods("000010000200001", "0000100002", 0, "T'1", "绿茶 50%_x", "LC");
        goods("00002", "00000", 0, "B01", "毛巾", "MJ");
        goods("00003", "00000", 0, "B02", "毛巾旧", "MJJ", 1);
        // The rows above were inserted directly, so the root's child counts have to be set by
        // hand.
        db().exec("update b_ptype set sonsum=3, soncount=3 where typeid='00000'");
        stock("00001", "0000100001", 10, 25);
        stock("00002", "0000100001", 5, 15);
        stock("00001", "000010000200001", 2, 9);
        frm = std::make_unique<TSelectFrm>();
    }
    void TearDown() override
    {
        // The picker goes first, while the fixture it was built on still stands.
        frm.reset();
        ProgramFixture::TearDown();
    }
    void goods(const char* id, const char* par, int sonsum, const char* code, const char* name, const char* py,
               int deleted = 0)
    {
        // sonsum is bound twice, for sonsum and soncount, and it is what makes a row a folder when
        // above 0. The sale price is 12.5 for every goods.
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, pycode, deleted, "
                  "saleprice1) values(?, ?, ?, ?, ?, ?, ?, ?, 12.5)",
                  {id, par, sonsum, sonsum, code, QString::fromUtf8(name), py, deleted});
    }
    // A stock row at its rate, value over quantity unless given.
    void stock(const char* k, const char* p, double qty, double total, std::optional<double> price = {})
    {
        // The fallback is worked out even when a price is given, so the test for quantity 0 is
        // needed to keep the division from running on it. Without a price, 25 over 10 is stored as
        // 2.5 and quantity 0 as 0.
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?, ?, ?, ?, ?)",
                  {k, p, qty, price.value_or(qty == 0 ? 0 : total / qty), total});
    }
    // The filter is set on every call, so leaving it out also clears the one of the showing
    // before.
    void show(const QString& kind, const QString& filter = QString())
    {
        frm->SelectKind = kind;
        frm->SelectFilter = filter;
        frm->FormShow();
    }
    QString cell(int col, int row) const { return frm->sg->cell(col, row); }
    // Column `col` of every data row.
    QStringList column(int col) const
    {
        // Row 0 holds the headings, so the data starts at row 1.
        QStringList out;
        for (int r = 1; r < frm->sg->rowCount(); ++r)
            out << frm->sg->cell(col, r);
        return out;
    }
    void selectRow(int row) { frm->sg->setCurrentCell(1, row); }
    std::unique_ptr<TSelectFrm> frm;
};

TEST_F(Picker, GoodsFoldersShowTheirSubtreeStock)
{
    // With no warehouse named, the stock is summed over all of them.
    frm->SelectKtypeId.clear();
    show("ptype");
    EXPECT_EQ(column(0), QStringList({"1...↘", "2"}));
    EXPECT_EQ(column(2), QStringList({"食品", "毛巾"}));
    // 食品 is a folder without stock rows of its own: 10 + 5 for 可乐 and 2 for 绿茶, two levels down,
    // make 17. The value is 25 + 15 + 9 = 49.
    EXPECT_EQ(column(12), QStringList({"17", ""}));     // no stock at all: empty
    EXPECT_EQ(column(13), QStringList({"2.8824", ""})); // 49 / 17, four decimals
    EXPECT_EQ(cell(7, 1), "12.5");
    EXPECT_EQ(column(15), QStringList({"00001", "00002"}));
    EXPECT_EQ(frm->LblPath->text(), "当前路径：\\全部商品\\");
    EXPECT_EQ(frm->sg->cell(1, 0), "商品编号");

    frm->SelectKtypeId = "00001";
    show("ptype");
    // Warehouse 00001 alone leaves 10 + 2 = 12, with a value of 25 + 9 = 34, and 34 / 12 = 2.8333.
    EXPECT_EQ(column(12), QStringList({"12", ""}));
    EXPECT_EQ(column(13), QStringList({"2.8333", ""}));

    // into the folder, and back up
    selectRow(1);
    frm->OpenOrPick();
    EXPECT_EQ(frm->CurParId, "00001");
    EXPECT_EQ(column(2), QStringList({"可乐", "茶"}));
    // 茶 is a folder again and shows the 2 of the 绿茶 below it.
    EXPECT_EQ(column(12), QStringList({"10", "2"}));
    EXPECT_EQ(frm->LblPath->text(), "当前路径：\\全部商品\\食品\\");
    frm->LevelUp();
    EXPECT_EQ(frm->CurParId, "00000");
    EXPECT_EQ(column(2), QStringList({"食品", "毛巾"}));
    frm->SelectKtypeId.clear();
}

TEST_F(Picker, SearchMatchesTheTextLiterally)
{
    // Each filter is looked for in code, name and pinyin code: the quote is found in the code T'1,
    // and kl finds KL whatever the case. When nothing matches, the grid keeps one blank data row,
    // so the expected list is one empty text and not an empty list.
    const struct {
        const char* filter;
        QStringList names;
    } cases[] = {
        {"茶", {"绿茶 50%_x"}}, {"%", {"绿茶 50%_x"}}, {"_", {"绿茶 50%_x"}},
        {"'", {"绿茶 50%_x"}},  {"kl", {"可乐"}},      {"毛巾", {"毛巾"}}, // the deleted one is left out
        {"\\", {""}},           {"食品", {""}},                            // folders never
    };
    for (const auto& c : cases) {
        show("ptype", QString::fromUtf8(c.filter));
        EXPECT_EQ(column(2), c.names) << c.filter;
    }
    frm->SelectKtypeId = "00001";
    show("ptype", "可");
    EXPECT_EQ(cell(12, 1), "10");
    EXPECT_EQ(cell(13, 1), "2.5");
    // with a filter there is no level to move through
    show("ptype", "茶");
    // Going up would otherwise replace the search result with the list of a folder.
    frm->LevelUp();
    EXPECT_EQ(column(2), QStringList({"绿茶 50%_x"}));
    frm->SelectKtypeId.clear();
}

// A goods' stock row in the picker's warehouse offers its rate as stored,
// with all its digits, also at quantity 0, browsing or searching; over all
// warehouses, the value over the quantity.
TEST_F(Picker, OffersTheStockRowsRate)
{
    // The stock from SetUp() has to go, as its rows would mix with the two rates set here.
    db().exec("delete from goodsstocks");
    stock("00001", "0000100001", 3, 1, 0.333333333333333);
    stock("00002", "0000100001", 0, 0, 0.5);
    frm->SelectKtypeId = "00001";
    show("ptype", "可");
    // The stored rate comes out whole; the four decimals of a folder's average would make it
    // 0.3333.
    EXPECT_EQ(cell(13, 1), "0.333333333333333");
    show("ptype");
    selectRow(1);
    frm->OpenOrPick();
    // Row 1 was the folder 食品, so this is 可乐 again, reached by browsing instead of searching.
    EXPECT_EQ(column(13).first(), "0.333333333333333");
    frm->SelectKtypeId = "00002";
    show("ptype", "可");
    // A stock row exists, so the quantity reads 0 and not blank, and its rate of 0.5 is offered
    // although value over quantity could not be worked out.
    EXPECT_EQ(cell(12, 1), "0");
    EXPECT_EQ(cell(13, 1), "0.5");
    frm->SelectKtypeId.clear();
    show("ptype", "可");
    // Over both warehouses the value is 1 + 0 and the quantity 3 + 0, so the rate is 1 / 3. The
    // stored 0.5 plays no part.
    EXPECT_EQ(cell(13, 1), "0.333333333333333");
}

TEST_F(Picker, APickFillsTheResultAndIsRememberedForGoods)
{
    show("ptype");
    selectRow(1);
    frm->OpenOrPick(); // 食品
    selectRow(2);
    frm->PickCurrent(); // 茶 is a folder: opened, not picked
    EXPECT_EQ(frm->CurParId, "0000100002");
    EXPECT_FALSE(frm->Picked);
    frm->LevelUp();
    selectRow(1);
    frm->PickCurrent(); // 可乐
    EXPECT_TRUE(frm->Picked);
    ASSERT_TRUE(frm->Choice);
    EXPECT_EQ(frm->Choice->code, "A01");
    EXPECT_EQ(frm->Choice->name, "可乐");
    // No warehouse was named, so this is 10 + 5 from both.
    EXPECT_EQ(frm->Choice->stockQty, "15");
    EXPECT_EQ(frm->Choice->id, "0000100001");
    EXPECT_EQ(state->LastPtypeRow, 1);

    // another kind in between, cancelled
    show("etype");
    frm->reject();
    // The new showing and its cancel leave nothing of the earlier pick for a caller to take by
    // mistake.
    EXPECT_FALSE(frm->Choice);

    // the next goods showing starts in the folder of the last pick, on its row
    state->LastPtypeRow = 0;
    TSelectFrm::SelectLastRow = 2;
    show("ptype");
    EXPECT_EQ(frm->CurParId, "00001");
    EXPECT_EQ(frm->sg->currentRow(), 2);
    EXPECT_TRUE(frm->SelectFilter.isEmpty() || frm->SelectFilter == QString());
}

TEST_F(Picker, BankAccountsAndTheAccountTops)
{
    // The new account's id is its parent's id with 00001 appended; the parent's sonsum is then
    // raised to 1 to make it a folder.
    db().exec("insert into b_atype(typeid, parid, sonsum, usercode, fullname, total) "
              "values('000010000400001' || '00001', '000010000400001', 0, '1040101', '工行', 5)");
    db().exec("update b_atype set sonsum=1 where typeid='000010000400001'");
    show("bank");
    EXPECT_EQ(column(2), QStringList({"现金", "银行存款"}));
    EXPECT_EQ(column(0), QStringList({"1", "2...↘"}));
    selectRow(2);
    frm->OpenOrPick();
    // 基本存款账户 is now a folder itself, yet it is listed together with the account below it instead
    // of having to be opened.
    EXPECT_EQ(column(2), QStringList({"基本存款账户", "工行"})); // every level below
    EXPECT_EQ(cell(3, 2), "5");
    frm->LevelUp();
    EXPECT_EQ(column(2), QStringList({"现金", "银行存款"}));
    frm->LevelUp(); // at the top: nothing
    // The accounts start at 00001 for this kind, not at the root 00000, and a further step up must
    // not leave that range.
    EXPECT_EQ(frm->CurParId, "00001");
    frm->EscapePressed();
    // At the top there is no level left to go up, so Escape closes the picker as cancelled.
    EXPECT_EQ(frm->result(), QDialog::Rejected);

    show("expense");
    // This kind starts at its own parent id, which is why the list holds expense accounts only.
    EXPECT_EQ(frm->CurParId, AtypeExpenseTypes);
    EXPECT_EQ(column(2), QStringList({"优惠", "折旧费", "调账亏损"}));
    show("income", "利息");
    EXPECT_EQ(column(2), QStringList({"利息收入"}));
    show("fix");
    EXPECT_EQ(column(2), QStringList({"办公设备"}));
}

TEST_F(Picker, PartnersEmployeesAndWarehouses)
{
    // Each folder gets one leaf, so a list of the top level and a search, which finds leaves, give
    // different rows.
    db().exec("insert into b_btype(typeid, parid, sonsum, usercode, fullname, pycode, artotal) values"
              "('00001', '00000', 1, 'K', '客户', 'KH', 0), ('0000100001', '00001', 0, 'K1', '甲公司', 'JGS', 30)");
    db().exec("insert into b_employee(typeid, parid, sonsum, usercode, fullname, pycode) values"
              "('00001', '00000', 1, 'D', '销售部', 'XSB'), ('0000100001', '00001', 0, 'E1', '张三', 'ZS')");
    db().exec("insert into b_ktype(typeid, parid, sonsum, usercode, fullname, pycode) values"
              "('00001', '00000', 0, 'W1', '总仓', 'ZC')");
    state->SysShowArAp = false;
    show("btype", "公司");
    EXPECT_EQ(column(0), QStringList({"1"}));
    EXPECT_EQ(column(2), QStringList({"甲公司"}));
    // The columns stay in the grid at width 0, so the column numbers are the same with the setting
    // on or off.
    EXPECT_EQ(frm->sg->colWidth(3), 0);
    EXPECT_EQ(frm->sg->colWidth(4), 0);
    state->SysShowArAp = true;
    show("btype");
    // The width must come back on the next showing, since the same picker is used with both
    // settings.
    EXPECT_EQ(frm->sg->colWidth(3), 80);
    EXPECT_EQ(column(2), QStringList({"客户"}));

    show("etype");
    selectRow(1);
    frm->OpenOrPick();
    EXPECT_EQ(column(2), QStringList({"张三"}));
    frm->EscapePressed(); // not at the top: one level up, from b_employee
    EXPECT_EQ(frm->CurParId, "00000");
    EXPECT_EQ(column(2), QStringList({"销售部"}));

    show("ktype");
    EXPECT_EQ(column(2), QStringList({"总仓"}));
    show("nothing");
    // An unknown kind has nothing to list, which ListLevel() reports as false.
    EXPECT_FALSE(frm->ListLevel());
}

TEST_F(Picker, SortingKeepsNumbersAndMarksFolders)
{
    show("ptype");
    frm->SortBy(12); // 17 and a blank: the blank stays last
    EXPECT_EQ(column(2), QStringList({"食品", "毛巾"}));
    frm->SortBy(2); // by name: 毛巾 (mao) before 食品 (shi)
    EXPECT_EQ(column(2), QStringList({"毛巾", "食品"}));
    // The row numbers are given anew after the sort, while the folder mark moves along with its
    // row.
    EXPECT_EQ(column(0), QStringList({"1", "2...↘"}));
}

TEST_F(Picker, OpenedThroughTheOneFunction)
{
    // SelectRecord() works on the picker this global points to, so it is set before the call.
    SelectFrm = frm.get();
    // The hook plays the user's part while the window is open: it fills the list, picks row 1 and
    // hands back the dialog's result.
    hooks.onWindow("TSelectFrm", [](QDialog* d) {
        auto* f = qobject_cast<TSelectFrm*>(d);
        EXPECT_EQ(f->windowTitle(), "选择-商品");
        f->FormShow();
        f->sg->setCurrentCell(1, 1);
        f->PickCurrent();
        return f->result();
    });
    const auto picked = SelectRecord("ptype", "选择-商品", "毛巾", QStringLiteral("00002"));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "毛巾");
    EXPECT_EQ(frm->SelectKtypeId, "00002");
    // The search text is dropped once the call is over, while the warehouse stays.
    EXPECT_TRUE(frm->SelectFilter.isEmpty());
    SelectRecord("ptype", "选择-商品");
    EXPECT_EQ(frm->SelectKtypeId, "00002"); // inherited
    // The pointer is cleared before TearDown() destroys the picker, or it would be left dangling
    // for later tests.
    SelectFrm = nullptr;
}

// Enter anywhere in the picker acts on the current row, with a button
// focused too: Tab onto "取消&X" and Enter picks the leaf, it does not cancel.
TEST_F(Picker, EnterOnAFocusedButtonActsOnTheCurrentRow)
{
    SelectFrm = frm.get();
    QStringList reached;
    hooks.onWindow("TSelectFrm", [&](QDialog* d) {
        d->resize(960, 520);
        d->show();
        d->activateWindow();
        // Keyboard focus is dependable only in an active window, so the test waits for that before
        // it looks at the focus widget.
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        EXPECT_EQ(QApplication::focusWidget(), frm->sg);
        EXPECT_EQ(frm->sg->currentRow(), 1) << "opens on its first row";
        // Cancel is four tabs away. The limit of six ends the loop if the tab order never gets
        // there, and the check after it then fails.
        for (int i = 0; i < 6 && QApplication::focusWidget() != frm->BtnCancel; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(QApplication::focusWidget(), frm->BtnCancel);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(d->isVisible());
        return d->result();
    });
    const auto picked = SelectRecord("ptype", "选择-商品", "毛巾");
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "毛巾");
    // The names are gathered inside the hook but compared here, so the full tab order is checked
    // as one text.
    EXPECT_EQ(reached.join(' '), "BtnSelect BtnDown BtnUp BtnCancel");
    SelectFrm = nullptr;
}

} // namespace
