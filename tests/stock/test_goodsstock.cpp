// Stock status and the tree-level engine under it: levels summed per
// folder, the warehouse filter, the leaf lists, totals, going up and down,
// sorting and the cost right.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "common/commands.h"
#include "common/querywindows.h"
#include "masterdata/priceselect.h"
#include "platform/stringgrid.h"
#include "query/dateselectfrm.h"
#include "report/output/qelui.h"
#include "shell/mainfrm.h"
#include "stock/goodsstockfrm.h"
#include "stock/goodswarnfrm.h"
#include "stock/register.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Checks the stock status window against a small database: what its grid, path label and status
// bar show after moves, filters, sorts and key presses. SetUp builds one goods tree and two
// warehouses; tests then create a TGoodsStockFrm, call FormShow and drive it through its own
// methods or sent events. rows flattens the grid into strings to compare. chooseWarehouse answers
// the picker through hooks, so the answer has to be registered before the window asks. The menu
// command gets a fixture of its own with a new main window, and a last test prints to PDF.
class GoodsStock : public ProgramFixture {
protected:
    // 钢笔 has 2 for 10 in warehouse 00001 and 3 for 12 in 00002, so it sums to 5 for 22, a price of
    // 4.4. 铅笔 has a stock row of zero and 纸 has none, two ways of holding nothing.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        // Goods: folder 文具 with two leaves, a top-level leaf 纸, and a
        // folder 空 whose only child is deleted.
        goods("00001", "00000", 2, "G", "文具");
        goods("0000100001", "00001", 0, "G1", "钢笔");
        goods("0000100002", "00001", 0, "G2", "铅笔");
        goods("00002", "00000", 0, "G3", "纸");
        goods("00003", "00000", 1, "G4", "空");
        goods("0000300001", "00003", 0, "G5", "旧", 1);
        // The root counts its three direct children. 空 keeps a count of 1 although its child is
        // deleted, so it still gets the folder mark.
        db().exec("update b_ptype set sonsum=3, soncount=3 where typeid='00000'");
        for (const char* k : {"00001", "00002"})
            db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {k, k, QString("库") + k});
        stock("00001", "0000100001", 2, 10);
        stock("00002", "0000100001", 3, 12);
        stock("00001", "0000100002", 0, 0);
    }
    void goods(const QString& id, const QString& par, int sonsum, const QString& code, const QString& name,
               int deleted = 0)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, deleted) "
                  "values(?,?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, code, name, deleted});
    }
    void stock(const QString& k, const QString& p, double q, double total)
    {
        // The price is derived from the total; a zero quantity gets price 0 instead of a division
        // by zero.
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, q == 0 ? 0.0 : total / q, total});
    }
    // Columns 0, 2, 10, 11, 12 of the body rows, "|" between.
    static QStringList rows(const TGoodsStockFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            QStringList cells;
            for (int c : {0, 2, 10, 11, 12})
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
    // An empty code stands for a cancelled pick: the hook still returns Accepted, so the form has
    // to tell from the empty Choice that nothing was picked.
    void chooseWarehouse(TGoodsStockFrm& f, const QString& code)
    {
        hooks.onWindow("TSelectFrm", [code](QDialog* d) {
            static_cast<TSelectFrm*>(d)->Choice = PickedRow(code, code.isEmpty() ? QString() : "库" + code);
            return int(QDialog::Accepted);
        });
        f.ChooseKtype();
    }
};

TEST_F(GoodsStock, LevelsSumTheirSubtreesForAllOrOneWarehouse)
{
    TGoodsStockFrm f;
    f.FormShow();
    EXPECT_EQ(f.sg->cell(13, 0), "typeid");
    EXPECT_EQ(f.sg->cell(16, 0), "sonsum");
    EXPECT_EQ(f.sg->colWidth(13), 0);
    // One form goes through the whole table, so a step starts from the level and warehouse the
    // former one left. Reordering or dropping a step changes what the later ones should expect.
    struct Step {
        const char* what;
        std::function<void()> act;
        QString curParId, path;
        QStringList rows;
        QString qty, amount;
    } steps[] = {
        {"top, all warehouses",
         [] {},
         "00000",
         "当前路径：\\全部商品\\",
         {"1...↘|文具|5|4.4|22", "2|纸|0|0|0", "3...↘|空|0|0|0"},
         "数量合计：5",
         "金额合计：22"},
        {"into the folder",
         [&] { f.DoubleClick(); },
         "00001",
         "当前路径：\\全部商品\\文具\\",
         {"1|钢笔|5|4.4|22", "2|铅笔|0|0|0"},
         "数量合计：5",
         "金额合计：22"},
        {"one warehouse",
         [&] { chooseWarehouse(f, "00002"); },
         "00001",
         "当前路径：\\全部商品\\文具\\",
         {"1|钢笔|3|4|12", "2|铅笔|0|0|0"},
         "数量合计：3",
         "金额合计：12"},
        {"a cancelled pick changes nothing",
         [&] { chooseWarehouse(f, ""); },
         "00001",
         "当前路径：\\全部商品\\文具\\",
         {"1|钢笔|3|4|12", "2|铅笔|0|0|0"},
         "数量合计：3",
         "金额合计：12"},
        {"up",
         [&] { f.LevelUp(); },
         "00000",
         "当前路径：\\全部商品\\",
         {"1...↘|文具|3|4|12", "2|纸|0|0|0", "3...↘|空|0|0|0"},
         "数量合计：3",
         "金额合计：12"},
        {"up at the top does nothing",
         [&] { f.LevelUp(); },
         "00000",
         "当前路径：\\全部商品\\",
         {"1...↘|文具|3|4|12", "2|纸|0|0|0", "3...↘|空|0|0|0"},
         "数量合计：3",
         "金额合计：12"},
        {"an empty folder keeps the rows, blank",
         [&] {
             // 空 has the folder mark but no undeleted child. CurParId moves to 00003 while the
             // path text and the number of rows stay as they were, and from there LevelUp leaves
             // the level at 00003.
             f.SelectRow(3);
             f.LevelDown();
         },
         "00003",
         "当前路径：\\全部商品\\",
         {"||||", "||||", "||||"},
         "数量合计：0",
         "金额合计：0"},
        {"and up does nothing there",
         [&] { f.LevelUp(); },
         "00003",
         "当前路径：\\全部商品\\",
         {"||||", "||||", "||||"},
         "数量合计：0",
         "金额合计：0"},
    };
    for (Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(f.CurParId, s.curParId);
        EXPECT_EQ(f.LblPath->text(), s.path);
        EXPECT_EQ(rows(f), s.rows);
        EXPECT_EQ(f.stb[1]->text(), s.qty);
        EXPECT_EQ(f.stb[2]->text(), s.amount);
    }
    EXPECT_EQ(f.LabKtype->text(), "库00002      ");
    EXPECT_EQ(f.KtypeId, "00002");
}

TEST_F(GoodsStock, LeafListsJoinEachItemWithItsStockRows)
{
    TGoodsStockFrm f;
    f.FormShow();
    f.DoubleClick(); // into 文具
    // Item 1 lists quantities other than 0 and splits 钢笔 by warehouse, 2 at 5 and 3 at 4, where
    // the tree showed the sum 5 at 4.4.
    f.CbSortType->setCurrentIndex(1);
    // One row per warehouse holding a quantity.
    EXPECT_EQ(rows(f), QStringList({"1|钢笔|2|5|10", "2|钢笔|3|4|12"}));
    EXPECT_EQ(f.CurParId, "00001");
    // Leaves only: "下层&O" does nothing, a double-click runs the ledger.
    f.LevelDown();
    EXPECT_EQ(f.sg->cell(2, 1), "钢笔");
    // 纸 lies outside 文具, so the list takes leaves from the whole tree and not from the current
    // level, whose id is kept for the way back.
    f.CbSortType->setCurrentIndex(2);
    // The zero stock row and the item never stocked.
    EXPECT_EQ(rows(f), QStringList({"1|铅笔|0|0|0", "2|纸|0|0|0"}));
    // Neither item has a stock row in 00002. A missing row counts as quantity 0, so both stay
    // listed.
    chooseWarehouse(f, "00002");
    EXPECT_EQ(rows(f), QStringList({"1|铅笔|0|0|0", "2|纸|0|0|0"}));
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(rows(f), QStringList({"1|钢笔|3|4|12"}));
    // Back to the tree: the level left before.
    f.CbSortType->setCurrentIndex(0);
    EXPECT_EQ(f.CurParId, "00001");
    EXPECT_EQ(rows(f), QStringList({"1|钢笔|3|4|12", "2|铅笔|0|0|0"}));
}

// Older books left a quantity of 0.1 + 0.2 - 0.3 (5.55e-17) on a stock row:
// it reads as 0 in the cells, in the totals and in the lists "数量不为0" and
// "数量为0".
TEST_F(GoodsStock, OlderBooksLeftoversReadAsTheirUnit)
{
    db().exec("update goodsstocks set qty=0.1+0.2-0.3 where ptypeid='0000100002'");
    // Guards the setup: had the database computed a plain 0, the checks below would pass without
    // testing the leftover.
    ASSERT_NE(db().scalar("select qty from goodsstocks where ptypeid='0000100002'").toDouble(), 0.0);
    TGoodsStockFrm f;
    f.FormShow();
    f.DoubleClick(); // into 文具
    EXPECT_EQ(rows(f), QStringList({"1|钢笔|5|4.4|22", "2|铅笔|0|0|0"}));
    EXPECT_EQ(f.stb[1]->text(), "数量合计：5");
    // A bare comparison with 0 would add 铅笔 to this list and drop it from the next one.
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(rows(f), QStringList({"1|钢笔|2|5|10", "2|钢笔|3|4|12"}));
    EXPECT_EQ(f.stb[1]->text(), "数量合计：5");
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(rows(f), QStringList({"1|铅笔|0|0|0", "2|纸|0|0|0"}));
    EXPECT_EQ(f.stb[1]->text(), "数量合计：0");
}

TEST_F(GoodsStock, CostColumnsAreMaskedWithoutTheRight)
{
    // SetUp made the user an admin, so that is cleared to let the rights string decide. Position
    // 89, counted from 0, governs the cost: price and total turn into *, quantities stay, and the
    // amount in the status bar reads 0 in place of 22.
    MainFrm->IsAdmin = false;
    MainFrm->UserRights = QString(100, '1');
    MainFrm->UserRights[89] = '0';
    TGoodsStockFrm f;
    f.FormShow();
    EXPECT_EQ(rows(f), QStringList({"1...↘|文具|5|*|*", "2|纸|0|*|*", "3...↘|空|0|*|*"}));
    EXPECT_EQ(f.stb[2]->text(), "金额合计：0");
}

TEST_F(GoodsStock, SortingKeepsNumbersAndMovesFolderMarks)
{
    TGoodsStockFrm f;
    f.FormShow();
    f.SortBy(10); // ascending quantity: 纸, 空, 文具 (equal keys keep their order)
    EXPECT_EQ(rows(f), QStringList({"1|纸|0|0|0", "2...↘|空|0|0|0", "3...↘|文具|5|4.4|22"}));
    // A second call on the same column changes the direction, but not by flipping the list: 纸
    // still comes before 空, since ties keep their order. Column 0 is numbered anew by position,
    // while ...↘ travels with its folder.
    f.SortBy(10); // descending
    EXPECT_EQ(rows(f), QStringList({"1...↘|文具|5|4.4|22", "2|纸|0|0|0", "3...↘|空|0|0|0"}));
    // The drill-in follows the sorted row.
    f.SelectRow(1);
    f.DoubleClick();
    EXPECT_EQ(f.CurParId, "00001");
}

TEST_F(GoodsStock, KeysAndMissingParent)
{
    TGoodsStockFrm f;
    f.FormShow();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f.sg, &enter);
    EXPECT_EQ(f.CurParId, "00001");
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(f.sg, &f1);
    // Mouse events of a scroll area arrive on its viewport, keys on the grid itself. The level is
    // checked once, after F1 and the right button together.
    QMouseEvent right(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(f.sg->viewport(), &right);
    EXPECT_EQ(f.CurParId, "00000");
    // A level whose parent row is gone.
    db().exec("update b_ptype set deleted=1 where typeid='00001'");
    // LevelUp needs the row of 00001 to learn its parent. With that row marked deleted it gives
    // the notice and stays on the level.
    f.LoadLevel("00001");
    hooks.expect(plat::ui::Expect::notice("没有找见父值!"));
    f.LevelUp();
    EXPECT_EQ(f.CurParId, "00001");
    // Esc goes up; at the top it closes the window, which keeps the widths.
    f.LoadLevel("00000");
    f.sg->setColWidth(1, 123);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &esc);
    EXPECT_EQ(f.result(), int(QDialog::Rejected));
    EXPECT_EQ(plat::valueText(db().scalar("select w1 from colconfig where billtype='goodsstocks'")), "123");
}

TEST_F(GoodsStock, LedgerAllotAndSearchGetTheRow)
{
    TGoodsStockFrm f;
    f.FormShow();
    f.DoubleClick();
    chooseWarehouse(f, "00002");
    // Without a confirmed date dialog the ledger does not open.
    StockLedgerRequest got;
    int opened = 0;
    // The callback holds references to the locals got and opened. It is therefore unregistered
    // with {} further down, or a later caller would write to dead variables.
    RegisterWindow(kStockLedgerWindow, [&](QWidget*, const StockLedgerRequest& r) {
        got = r;
        ++opened;
    });
    f.DoubleClick(); // a leaf: the ledger
    EXPECT_EQ(opened, 0);
    hooks.onWindow("TDateSelectFrm", [](QDialog* d) {
        auto* dlg = static_cast<TDateSelectFrm*>(d);
        dlg->FormShow();
        dlg->DtpBeginDate->setDate(QDate(2024, 3, 1));
        dlg->DtpEndDate->setDate(QDate(2024, 3, 31));
        dlg->OkClick();
        return int(QDialog::Accepted);
    });
    f.DoubleClick();
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(got.beginDate + "|" + got.endDate, "2024-03-01|2024-03-31");
    EXPECT_EQ(got.ktypeId, "00002");
    EXPECT_EQ(got.ptypeId, "0000100001");
    EXPECT_EQ(got.ptypeLabel, "钢笔      ");
    EXPECT_EQ(got.ktypeLabel, "库00002" + QString(12, ' '));
    RegisterWindow(kStockLedgerWindow, {});

    // The checks inside this hook run only if the window opens, so modalsShown is looked at
    // afterwards to prove that it did.
    hooks.onWindow("TIniPtypeAllotFrm", [](QDialog* d) {
        auto* a = static_cast<TIniPtypeAllotFrm*>(d);
        EXPECT_EQ(a->PtypeId, "0000100001");
        EXPECT_EQ(a->StockMode, "goodsstock");
        EXPECT_EQ(a->LabPtypeName->text(), "钢笔     ");
        return int(QDialog::Rejected);
    });
    f.ShowAllot();
    EXPECT_EQ(hooks.modalsShown.back(), "TIniPtypeAllotFrm");
}

} // namespace

namespace {

class StockCommand : public ProgramFixture {
protected:
    // The command table is one shared instance, so commands registered for this test's window
    // would otherwise stay for the tests that follow.
    void TearDown() override
    {
        CommandTable::instance().reset();
        ProgramFixture::TearDown();
    }
};

TEST_F(StockCommand, OpensTheWindowWithItsRightAndLogLine)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->UserRights = QString(100, '0');
    w->SysSysLog = true;
    RegisterStockCommands(w);
    hooks.expect(plat::ui::Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("库存状况表"));
    EXPECT_TRUE(hooks.modalsShown.empty());
    w->UserRights[42] = '1';
    // Before a pick KtypeId is 0, which stands for all warehouses. The hook returns Rejected, yet
    // RunCommand is true below: its result tells that the command ran, not how the dialog ended.
    hooks.onWindow("TGoodsStockFrm", [](QDialog* d) {
        auto* f = static_cast<TGoodsStockFrm*>(d);
        f->FormShow();
        EXPECT_EQ(f->windowTitle(), "库存状况");
        EXPECT_EQ(f->KtypeId, "0");
        EXPECT_EQ(f->CurParId, "00000");
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(RunCommand("库存状况表"));
    ASSERT_EQ(hooks.modalsShown.size(), 1u);
    // One line after two calls: the refused call left no log entry.
    EXPECT_EQ(db().scalar("select count(*) from syslog where summary='打开库存状况'").toInt(), 1);
}

TEST_F(GoodsStock, AllWarehousesAreEveryWarehouseCode)
{
    // A warehouse whose code does not begin with "0".
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('10001','00000','10001','远库')");
    // 文具 now sums 5 + 7 = 12 for 22 + 14 = 36, so its price is 3. Matching codes by a leading 0
    // would leave this warehouse out and still show 5.
    stock("10001", "0000100002", 7, 14);
    TGoodsStockFrm f;
    f.FormShow();
    EXPECT_EQ(rows(f).value(0), "1...↘|文具|12|3|36");
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(rows(f), QStringList({"1|钢笔|2|5|10", "2|钢笔|3|4|12", "3|铅笔|7|2|14"}));
    TGoodsWarnSetFrm w;
    w.FormShow();
    EXPECT_EQ(w.sg->cell(7, 1), "12");
}

} // namespace

namespace {

// The window shows its totals in the status bar, not as a row: printed at
// 1, 25 and 300 rows of 30-character names and 11-digit amounts it has no
// "合计" row (none of blanks), and every figure and title is whole.
TEST_F(GoodsStock, PrintsNoTotalRowAtAUsersSizes)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    // The first character lies outside the basic plane and takes two QChar units, so cutting the
    // name by units could split it.
    const QString name = QStringLiteral("𪚥") + QStringLiteral("华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店");
    int made = 0;
    for (int n : {1, 25, 300}) {
        {
            // A size adds just the rows still lacking: row 1, then 2 to 25, then 26 to 300. The
            // ids start at 00011, clear of those from SetUp, and the transaction object is gone
            // before the form reads.
            plat::Transaction t(db());
            for (int r = made + 1; r <= n; ++r) {
                const QString id = QStringLiteral("%1").arg(r + 10, 5, 10, QLatin1Char('0'));
                goods(id, "00000", 0, QStringLiteral("SP%1").arg(r, 8, 10, QLatin1Char('0')),
                      name + QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0')));
                stock("00001", id, 9, 12345678901.23);
            }
            t.commit();
            made = n;
        }
        TGoodsStockFrm f;
        f.resize(1280, 800);
        f.show();
        const QString what = QStringLiteral("GoodsStock at %1 rows").arg(n);
        const PrintedTotals p = printThroughFrontEnd(hooks, path("goodsstock.pdf"),
                                                     [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
        expectPrintReadsWhole(p, *f.sg, false, what);
        EXPECT_TRUE(p.totals.isEmpty()) << what.toStdString() << ": " << p.totals.join(' ').toStdString();
        if (HasFailure()) return;
    }
}

} // namespace
