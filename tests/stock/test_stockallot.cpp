// The stock distribution table: one triple per leaf warehouse and one for
// all, folder rows summing their subtrees, the total row, going down and
// up, the filter items and the menu command.
#include "../support/fixture.h"
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "common/commands.h"
#include "common/pub.h"
#include "platform/stringgrid.h"
#include "report/output/qelui.h"
#include "shell/mainfrm.h"
#include "stock/goodsstockallotfrm.h"
#include "stock/register.h"

#include <QComboBox>
#include <QPushButton>

namespace {

class StockAllot : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        state->LoadSysData();
        goods("00001", "00000", 2, "G", "文具");
        goods("0000100001", "00001", 0, "G1", "钢笔");
        goods("0000100002", "00001", 0, "G2", "铅笔");
        goods("00002", "00000", 0, "G3", "纸");
        goods("00003", "00000", 0, "G4", "墨");
        goods("00004", "00000", 0, "G5", "空");
        for (const char* k : {"00001", "00002", "00003"})
            db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {k, k, QString("库") + k});
        // A warehouse folder has no triple.
        db().exec("insert into b_ktype(typeid, parid, sonsum, soncount, usercode, fullname) "
                  "values('00004', '00000', 1, 1, 'K4', '分区')");
        stock("00001", "0000100001", 2, 10);
        stock("00002", "0000100001", 3, 12);
        stock("00001", "0000100002", 4, 8);
        stock("00003", "0000100002", 0, 0);
        stock("00003", "00002", 5, 50);
        for (const char* k : {"00001", "00002", "00003"})
            stock(k, "00003", 1, 3);
    }
    void TearDown() override
    {
        CommandTable::instance().reset();
        ProgramFixture::TearDown();
    }
    void goods(const QString& id, const QString& par, int sonsum, const QString& code, const QString& name)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,?,?,?,?,?)",
                  {id, par, sonsum, sonsum, code, name});
    }
    void stock(const QString& k, const QString& p, double q, double total)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, q == 0 ? 0.0 : total / q, total});
    }
    // Column 2 and the quantity and amount of every triple, "|" between,
    // for the data rows and the total row.
    static QStringList rows(const TGoodsStockAllotFrm& f)
    {
        QStringList out;
        for (int r = 2; r < f.sg->rowCount(); ++r) {
            QStringList cells{f.sg->cell(0, r), f.sg->cell(2, r)};
            for (int c = 10; c <= f.AllColumn(); c += 3)
                cells << f.sg->cell(c, r) + "/" + f.sg->cell(c + 2, r);
            out << cells.join('|');
        }
        return out;
    }
};

// An amount cell: the amount decimals always written.
QString amt(double v)
{
    return plat::num::formatFixed(v, MainFrm->totalDecimals());
}

TEST_F(StockAllot, TriplesPerLeafWarehouseFoldersSumTheirSubtrees)
{
    TGoodsStockAllotFrm f;
    f.FormShow();
    EXPECT_EQ(f.WarehouseCount(), 3);
    EXPECT_EQ(f.sg->colCount(), 26);
    EXPECT_EQ(f.sg->cell(10, 0), "库00001");
    EXPECT_EQ(f.sg->cell(16, 0), "库00003");
    EXPECT_EQ(f.sg->cell(19, 0), "合计");
    EXPECT_EQ(f.sg->cell(20, 1), "单价");
    const QString z = "0/" + amt(0);
    EXPECT_EQ(rows(f),
              QStringList({
                  "1...↘|文具|6/" + amt(18) + "|3/" + amt(12) + "|" + z + "|9/" + amt(30),
                  "2|纸|" + z + "|" + z + "|5/" + amt(50) + "|5/" + amt(50),
                  "3|墨|1/" + amt(3) + "|1/" + amt(3) + "|1/" + amt(3) + "|3/" + amt(9),
                  "4|空|" + z + "|" + z + "|" + z + "|" + z,
                  "合计||7/" + amt(21) + "|4/" + amt(15) + "|6/" + amt(53) + "|17/" + amt(89),
              }));
    // Prices per triple, none in the total row; a zero quantity gives 0.
    EXPECT_EQ(f.sg->cell(11, 2), FormatPrice("3"));
    EXPECT_EQ(f.sg->cell(17, 2), FormatPrice("0"));
    EXPECT_EQ(f.sg->cell(11, 6), "");
    EXPECT_EQ(f.sg->cell(f.BookColumn(), 2), "00001");
    EXPECT_EQ(f.sg->colWidth(5), 0);
    EXPECT_EQ(f.sg->colWidth(f.BookColumn()), 0);
    EXPECT_TRUE(f.sg->hasFrozenLastRow()); // the totals stay in view
}

// A folder's price is its summed value over its summed quantity at the price
// decimals, half away from zero: 0.3015 over 3 is 0.1005, shown 0.101.
TEST_F(StockAllot, AFoldersPriceIsItsSumsDividedInDecimal)
{
    db().exec("delete from goodsstocks");
    stock("00001", "0000100001", 1, 0.1);
    stock("00001", "0000100002", 2, 0.2015);
    state->PriceDecimal = "3";
    TGoodsStockAllotFrm f;
    f.FormShow();
    ASSERT_EQ(f.sg->cell(1, 2), "G");
    EXPECT_EQ(f.sg->cell(10, 2), "3");
    EXPECT_EQ(f.sg->cell(11, 2), "0.101");
    EXPECT_EQ(f.sg->cell(f.AllColumn() + 1, 2), "0.101");
}

// Printed through the print front end with its delivered template: the
// window's total row is not printed, and no total row of blanks either.
TEST_F(StockAllot, PrintsNoTotalRow)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    TGoodsStockAllotFrm f;
    f.FormShow();
    f.resize(1280, 800);
    f.show();
    const PrintedTotals p =
        printThroughFrontEnd(hooks, path("allot.pdf"), [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
    ASSERT_TRUE(p.printed);
    EXPECT_FALSE(p.xlsTotalRow) << p.text.toStdString();
    EXPECT_TRUE(p.totals.isEmpty()) << p.totals.join(' ').toStdString();
}

TEST_F(StockAllot, DownAndUpThroughTheTree)
{
    TGoodsStockAllotFrm f;
    f.FormShow();
    f.sg->setCurrentCell(1, 3); // a leaf: nothing
    f.LevelDown();
    EXPECT_EQ(f.CurParId, "00000");
    f.sg->setCurrentCell(1, 2);
    f.LevelDown();
    EXPECT_EQ(f.CurParId, "00001");
    EXPECT_EQ(rows(f),
              QStringList({"1|钢笔|2/" + amt(10) + "|3/" + amt(12) + "|0/" + amt(0) + "|5/" + amt(22),
                           "2|铅笔|4/" + amt(8) + "|0/" + amt(0) + "|0/" + amt(0) + "|4/" + amt(8),
                           "合计||6/" + amt(18) + "|3/" + amt(12) + "|0/" + amt(0) + "|9/" + amt(30)}));
    f.LevelUp();
    EXPECT_EQ(f.CurParId, "00000");
    EXPECT_EQ(f.sg->rowCount(), 7);
    f.LevelUp(); // the top: nothing
    EXPECT_EQ(f.sg->rowCount(), 7);
    // A parent gone meanwhile.
    f.sg->setCurrentCell(1, 2);
    f.LevelDown();
    db().exec("update b_ptype set deleted=1 where typeid='00001'");
    hooks.expect(plat::ui::Expect::notice("没有找见父值!"));
    f.LevelUp();
    EXPECT_EQ(f.CurParId, "00001");
}

TEST_F(StockAllot, FilterItemsSplitTheLeavesByAQuantityInAnyWarehouse)
{
    // Quantities that cancel out over the warehouses still count as stock.
    goods("00005", "00000", 0, "G6", "借");
    stock("00001", "00005", 2, 4);
    stock("00002", "00005", -2, -4);
    TGoodsStockAllotFrm f;
    f.FormShow();
    auto names = [&] {
        QStringList out;
        for (int r = 2; r < f.sg->rowCount() - 1; ++r)
            out << f.sg->cell(2, r);
        return out;
    };
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(names(), QStringList({"钢笔", "铅笔", "纸", "墨", "借"}));
    EXPECT_EQ(f.sg->cell(13, 2), "3"); // one row is one goods item in every triple
    EXPECT_EQ(f.sg->cell(19, 4), "5");
    EXPECT_EQ(f.sg->cell(19, 6), "0");
    // "数量为0": the leaves the first item leaves out, with their zero triples.
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(names(), QStringList({"空"}));
    EXPECT_EQ(f.sg->rowCount(), 4);
    EXPECT_EQ(f.sg->cell(10, 2), "0");
    EXPECT_EQ(f.sg->cell(0, 3), "合计");
    f.CbSortType->setCurrentIndex(0);
    EXPECT_EQ(names(), QStringList({"文具", "纸", "墨", "空", "借"}));
}

TEST_F(StockAllot, MenuCommandNeedsItsRightAndLogs)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->UserRights = QString(100, '0');
    w->SysSysLog = true;
    RegisterStockCommands(w);
    hooks.expect(plat::ui::Expect::notice("没有此项功能的权限!"));
    EXPECT_FALSE(RunCommand("库存状况分布表"));
    EXPECT_TRUE(hooks.modalsShown.empty());
    w->UserRights[43] = '1';
    hooks.onWindow("TGoodsStockAllotFrm", [](QDialog* d) {
        auto* f = static_cast<TGoodsStockAllotFrm*>(d);
        f->FormShow();
        EXPECT_EQ(f->windowTitle(), "库存分布表");
        EXPECT_EQ(f->sg->cell(2, 2), "文具");
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(RunCommand("库存状况分布表"));
    ASSERT_EQ(hooks.modalsShown.size(), 1u);
    EXPECT_EQ(db().scalar("select count(*) from syslog where summary='打开库存分布状况'").toInt(), 1);
}

// Every amount shows the amount decimals, and the folder rows, the 合计
// triple and the total row are exact sums: seventeen stock rows of
// 571179076446.94 make 9710044299597.98 (as doubles, ...597.97).
TEST_F(StockAllot, AmountsAreExactSumsWithTheAmountDecimals)
{
    db().exec("delete from goodsstocks");
    for (int i = 3; i <= 17; ++i)
        goods(QStringLiteral("00001%1").arg(i, 5, 10, QLatin1Char('0')), "00001", 0, QStringLiteral("G1-%1").arg(i),
              QStringLiteral("笔%1").arg(i));
    db().exec("update b_ptype set sonsum=17, soncount=17 where typeid='00001'");
    for (const plat::Row& r : db().query("select typeid from b_ptype where parid='00001'"))
        stock("00001", r.str(0), 1, 571179076446.94);
    stock("00002", "00002", 1, 100);
    stock("00003", "00002", 2, 200);
    const QString big = "17/9710044299597.98", none = "0/0.00";

    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->UserRights = QString(100, '1');
    w->TotalDecimal = "2";
    RegisterStockCommands(w);
    QStringList top, inside;
    hooks.onWindow("TGoodsStockAllotFrm", [&](QDialog* d) {
        auto* f = static_cast<TGoodsStockAllotFrm*>(d);
        f->FormShow();
        ShowActive(f);
        top = rows(*f);
        DoubleClickCell(*f->sg, 2, 2);
        inside = rows(*f);
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(RunCommand("库存状况分布表"));
    EXPECT_EQ(top, QStringList({"1...↘|文具|" + big + "|" + none + "|" + none + "|" + big,
                                "2|纸|" + none + "|1/100.00|2/200.00|3/300.00",
                                "3|墨|" + none + "|" + none + "|" + none + "|" + none,
                                "4|空|" + none + "|" + none + "|" + none + "|" + none,
                                "合计||" + big + "|1/100.00|2/200.00|20/9710044299897.98"}));
    ASSERT_EQ(inside.size(), 18);
    EXPECT_EQ(inside.first(), "1|钢笔|1/571179076446.94|" + none + "|" + none + "|1/571179076446.94");
    EXPECT_EQ(inside.last(), "合计||" + big + "|" + none + "|" + none + "|" + big);
}

} // namespace
