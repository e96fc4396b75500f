// The statistics detail list: the lines of a drilled goods item, partner,
// warehouse or employee within the query condition, the red filter, the
// cost right, opening a bill and printing.
#include "../support/fixture.h"
#include "common/billwindows.h"
#include "common/printrequest.h"
#include "common/querywindows.h"
#include "platform/stringgrid.h"
#include "statistics/qrybillstartdetailfrm.h"
#include "statistics/register.h"
#include "statistics/salerankfrm.h"
#include "query/treelevel.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace {

// Seeds a small set of purchase and sale bills, opens the detail list on one drilled row and
// compares its grid cells with the seeded figures. The fixture writes bill heads first and their
// lines after; a test then narrows the shared condition by bill type, and list() hands mode,
// drilled row and condition to the window before FormShow runs the query. rows() turns the filled
// grid into text for comparison. The remaining tests change the red filter, open bills from a row,
// print, and reach the list from a ranking.
class StatDetail : public ProgramFixture {
protected:
    QueryCondition cond; // the windows' condition
    void SetUp() override
    {
        // The base set-up has to come first, since the lines below use the database and main form
        // it provides.
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        MainFrm->Etype2Caption = "业务员";
        name("b_ptype", "00001", "钢笔");
        name("b_ptype", "00002", "铅笔");
        name("b_btype", "00001", "甲公司");
        name("b_btype", "00002", "乙公司");
        name("b_ktype", "00001", "库一");
        name("b_employee", "00001", "张三");
        name("b_employee", "00002", "李四");
        // Purchases from 甲公司: 5 in, 3 returned.
        bill(1, "J1", "11", "2026-03-01", "00001");
        journal(1, "11", "00001", 5, 10, 50);
        bill(2, "J2", "12", "2026-03-02", "00001");
        journal(2, "12", "00001", -3, 10, -30);
        // Sales to 乙公司: a sale of two lines, a return, a reversed sale and
        // its red bill, a draft and a sale after the range.
        bill(3, "X1", "21", "2026-03-03", "00002");
        line(3, "00001", 2, 20, 40);
        line(3, "00002", 1, 5, 5);
        bill(4, "X2", "22", "2026-03-04", "00002");
        line(4, "00001", 1, 20, 20);
        bill(5, "X3", "21", "2026-03-05", "00002", 1);
        line(5, "00001", 4, 20, 80);
        bill(6, "X3", "21", "2026-03-06", "00002", 1);
        line(6, "00001", -4, 20, -80);
        // The last 0 clears ifcheck, which makes this the draft. It lies within the dates and has
        // type 21, so only that flag can keep it out of the expected rows.
        bill(7, "X4", "21", "2026-03-07", "00002", 0, 0);
        line(7, "00001", 9, 20, 180);
        bill(8, "X5", "21", "2027-01-01", "00002");
        line(8, "00001", 9, 20, 180);
        cond.beginDate = "2026-01-01";
        cond.endDate = "2026-12-31";
        // An empty id puts no limit on that dimension: the customer test gets both goods items
        // while ptypeId is empty.
        cond.btypeId = cond.etypeId = cond.etype2Id = "";
        cond.ktypeId = cond.ptypeId = "";
    }
    void TearDown() override
    {
        // Tests register handlers that capture their own locals by reference. Those locals are
        // gone by now, so the handlers are dropped before another test could call them.
        ClearBillWindows();
        SetPrintFrontEnd({});
        ProgramFixture::TearDown();
    }
    void name(const QString& table, const QString& id, const QString& n)
    {
        db().exec("insert into " + table +
                      "(typeid, parid, sonsum, soncount, usercode, fullname) "
                      "values(?,'00000',0,0,?,?)",
                  {id, id, n});
    }
    // Warehouse 00001, employee 00001 and second employee 00002 are fixed for the bills made here,
    // so the drill tests on those dimensions match by these ids. The defaults make a checked bill
    // that is not red.
    void bill(int id, const QString& code, const QString& type, const QString& date, const QString& b, int red = 0,
              int check = 1)
    {
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, etypeid2, "
                  "ifcheck, redword, summary) values(?,?,?,?,?,'00001','00001','00002',?,?,?)",
                  {id, code, type, date, b, check, red, "摘要" + code});
    }
    void journal(int id, const QString& type, const QString& p, double qty, double price, double total)
    {
        // Date, partner, employees and warehouse are copied from the bill head, so bill() must run
        // first; without a matching head the select yields no row and nothing is inserted, with no
        // error. Price and total are stored as cost price and cost total too.
        db().exec("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, etypeid, etypeid2, "
                  "ktypeid, qty, price, total, costprice, costtotal) "
                  "select billid, 1, billdate, ?, ?, btypeid, etypeid, etypeid2, ktypeid, ?, ?, ?, ?, ? "
                  "from billindex where billid=?",
                  {type, p, qty, price, total, price, total, id});
    }
    void line(int id, const QString& p, double qty, double price, double total)
    {
        // A sale line holds no date, partner or type of its own; those come from the head with the
        // same billid.
        db().exec("insert into salebill(billid, orderid, ptypeid, qty, price, total) values(?,1,?,?,?,?)",
                  {id, p, qty, price, total});
    }
    // The list of a mode drilled into one row.
    std::unique_ptr<TQryBillStartDetailFrm> list(const QString& mode, const QString& drillId = QString(),
                                                 const QString& drillName = QString())
    {
        // The fields must be filled before FormShow, which queries with them. The condition is
        // taken as it stands at the call, so a test can alter cond between two lists.
        auto f = std::make_unique<TQryBillStartDetailFrm>();
        f->DetailMode = mode;
        f->DrillId = drillId;
        f->DrillName = drillName;
        f->Condition = cond;
        f->FormShow();
        return f;
    }
    // Code, columns 5 to 13 and the red flag of each row.
    static QStringList rows(const TQryBillStartDetailFrm& f)
    {
        // Row 0 is the header and is skipped. An empty cell leaves two bars side by side, which is
        // how the expected texts tell the quantity column 10 from the return column 11.
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            QStringList cells{f.sg->cell(2, r)};
            for (int c = 5; c <= 13; ++c)
                cells << f.sg->cell(c, r);
            cells << f.sg->cell(29, r);
            out << cells.join('|');
        }
        return out;
    }
    static QColor fontColor(const plat::StringGrid& g, int col, int row)
    {
        // The row's own colour, else the grid's text colour it shows in.
        const QVariant own = g.model()->index(row - 1, col - 1).data(Qt::ForegroundRole);
        return own.isValid() ? own.value<QColor>() : g.palette().color(QPalette::Text);
    }
};

TEST_F(StatDetail, PurchaseLinesOfAPartnerSplitByDirection)
{
    // A red purchase bill: its journal row is negative, so it is a return.
    bill(9, "J1", "11", "2026-03-08", "00001", 1);
    // Quantity -5 under purchase type 11 lands in the return column as 5 with total 50: for
    // purchases the sign decides the column, and the figures are shown without it.
    journal(9, "11", "00001", -5, 10, -50);
    cond.billTypes = plat::Sql::in(u"billtype", QStringList{"11", "12"});
    // The trailing blanks are deliberate: they show that the partner column repeats the drilled
    // name as passed, while the goods name comes from its table.
    auto f = list("btypebuy", "00001", "甲公司   ");
    EXPECT_EQ(f->windowTitle(), "单位进货统计明细账");
    EXPECT_EQ(f->LblSearchType->text(), "单位名称:  ");
    EXPECT_EQ(f->LblSearchname->text(), "甲公司   ");
    EXPECT_EQ(f->LabDate->text(), "查询时间：2026-01-01 至 2026-12-31      ");
    EXPECT_EQ(f->sg->cell(9, 0), "业务员");
    EXPECT_EQ(f->sg->cell(10, 0), "进货数量");
    EXPECT_EQ(f->sg->cell(11, 0), "退货数量");
    // Column 16 has no width because it holds the bill id, which opening a row needs but the user
    // does not read.
    EXPECT_EQ(f->sg->colWidth(16), 0);
    EXPECT_EQ(rows(*f),
              QStringList({"J1|钢笔|库一|甲公司   |张三|李四|5||10|50|0", "J2|钢笔|库一|甲公司   |张三|李四||3|10|30|0",
                           "J1|钢笔|库一|甲公司   |张三|李四||5|10|50|1"}));
    EXPECT_EQ(fontColor(*f->sg, 11, 3), QColor(Qt::red));
    EXPECT_EQ(f->sg->cell(0, 2), "2");
    EXPECT_EQ(f->sg->cell(1, 2), "2026-03-02");
    EXPECT_EQ(f->sg->cell(3, 2), "进货退货单");
    EXPECT_EQ(f->sg->cell(4, 2), "摘要J2");

    // Goods mode: the drilled goods name; without right 90 prices and
    // amounts read "*".
    MainFrm->IsAdmin = false;
    auto g = list("ptypebuy", "00001", "钢笔  ");
    EXPECT_EQ(g->windowTitle(), "商品进货统计明细账");
    // Quantities stay readable without the right; only columns 12 and 13 are masked. The partner
    // name now comes from its table, without blanks, as the goods item is the drilled one.
    EXPECT_EQ(rows(*g),
              QStringList({"J1|钢笔  |库一|甲公司|张三|李四|5||*|*|0", "J2|钢笔  |库一|甲公司|张三|李四||3|*|*|0",
                           "J1|钢笔  |库一|甲公司|张三|李四||5|*|*|1"}));
}

TEST_F(StatDetail, SaleLinesOfACustomerWithRedFilter)
{
    cond.billTypes = plat::Sql::in(u"billtype", QStringList{"21", "22"});
    auto f = list("btypesale", "00002", "乙公司  ");
    EXPECT_EQ(f->windowTitle(), "客户销售统排行榜明细账");
    EXPECT_EQ(f->sg->cell(10, 0), "销售数量");
    // For sales the bill type picks the column, not the sign: X2 has type 22 and quantity 1 and
    // goes under returns, while the red X3 has -4 under type 21 and stays under sales as 4. The
    // draft X4 and the 2027 bill X5 are absent.
    const QStringList all{"X1|钢笔|库一|乙公司  |张三|李四|2||20|40|0", "X1|铅笔|库一|乙公司  |张三|李四|1||5|5|0",
                          "X2|钢笔|库一|乙公司  |张三|李四||1|20|20|0", "X3|钢笔|库一|乙公司  |张三|李四|4||20|80|1",
                          "X3|钢笔|库一|乙公司  |张三|李四|4||20|80|1"};
    EXPECT_EQ(rows(*f), all);
    EXPECT_EQ(fontColor(*f->sg, 1, 4), QColor(Qt::red));
    EXPECT_EQ(fontColor(*f->sg, 13, 5), QColor(Qt::red));
    EXPECT_EQ(fontColor(*f->sg, 1, 1), QColor(Qt::black));
    // Hiding red bills drops both the reversed bill and its red bill; every
    // row is rewritten.
    f->CbSearchType->setCurrentIndex(1);
    EXPECT_EQ(rows(*f), all.mid(0, 3));
    // Row 3 is X2, which must not take on the red of the rows that were below it.
    EXPECT_EQ(fontColor(*f->sg, 1, 3), QColor(Qt::black));
    f->CbSearchType->setCurrentIndex(0);
    EXPECT_EQ(rows(*f), all);
}

TEST_F(StatDetail, EachSaleModeDrillsItsOwnDimension)
{
    // Without type 22 the return X2 drops out, leaving two lines of X1 and two of X3: four rows,
    // of which one is for 铅笔.
    cond.billTypes = plat::Sql::in(u"billtype", QStringList{"21"});
    struct Case {
        const char* mode;
        const char* drillId;
        const char* caption;
        const char* label;
        int rows;
        // Grid column in which the drilled name must appear. The names passed end in a blank, so a
        // name read from the table would not match.
        int nameCol;
        const char* name;
    } cases[] = {
        {"ptypesale", "00002", "商品销售排行榜明细账", "商品名称:  ", 1, 5, "铅笔 "},
        {"etypesale", "00001", "职员销售排行榜明细账", "职员名称:  ", 4, 8, "张三 "},
        {"ktypesale", "00001", "仓库销售排行榜明细账", "仓库名称:  ", 4, 6, "库一 "},
        {"etypesale2", "00002", "业务员业务排行榜明细账", "业务员：  ", 4, 9, "李四 "},
    };
    for (const Case& c : cases) {
        auto f = list(c.mode, c.drillId, QString::fromUtf8(c.name));
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8(c.caption)) << c.mode;
        EXPECT_EQ(f->LblSearchType->text(), QString::fromUtf8(c.label)) << c.mode;
        EXPECT_EQ(f->sg->rowCount() - 1, c.rows) << c.mode;
        for (int r = 1; r < f->sg->rowCount(); ++r)
            EXPECT_EQ(f->sg->cell(c.nameCol, r), QString::fromUtf8(c.name)) << c.mode << r;
    }
    // The query condition on the other dimensions still applies.
    cond.ptypeId = "00002";
    // Employee 00001 has four lines here, but only one is for goods 00002: that row and the header
    // make 2.
    EXPECT_EQ(list("etypesale", "00001", "张三 ")->sg->rowCount(), 2);
}

TEST_F(StatDetail, NoLineShowsTheMessageAndKeepsTheGrid)
{
    // An empty type list matches no bill at all.
    cond.billTypes = plat::Sql::in(u"billtype", QStringList{});
    hooks.expect(plat::ui::Expect::notice("该时间段内没有明细单据！"));
    auto f = list("btypesale", "00002");
    // An empty list still has one blank row under the header, and its bill id cell is empty.
    EXPECT_EQ(f->sg->rowCount(), 2);
    EXPECT_EQ(f->sg->cell(16, 1), "");
    // A filter change without lines keeps the earlier rows.
    f->Condition.billTypes = plat::Sql::in(u"billtype", QStringList{"21"});
    f->CbSearchType->setCurrentIndex(0);
    // This call does the reload, as index 0 is already current and setting it again changes
    // nothing.
    f->FormShow();
    ASSERT_EQ(f->sg->rowCount(), 5);
    f->Condition.beginDate = "2025-01-01";
    f->Condition.endDate = "2025-12-31";
    // The notice must be announced before the index change that triggers it. The condition edits
    // above have no effect on the grid until then.
    hooks.expect(plat::ui::Expect::notice("该时间段内没有明细单据！"));
    f->CbSearchType->setCurrentIndex(1);
    EXPECT_EQ(f->sg->rowCount(), 5);
    // An unknown mode lists nothing and says nothing.
    auto u = list("other");
    // No notice is expected for this call, and the headers are set even though nothing was
    // queried.
    EXPECT_EQ(u->sg->rowCount(), 2);
    EXPECT_EQ(u->sg->cell(5, 0), "商品名称");
}

TEST_F(StatDetail, RowOpensItsBillReadOnlyAndPrintCarriesTheDrilledName)
{
    std::vector<std::pair<QString, int>> opened;
    // Only type 22 gets a handler, so the test works on row 2, which is the return X2 with bill id
    // 4.
    RegisterBillWindow("22", [&](const QString& id, TBillFormMode mode) { opened.push_back({id, int(mode)}); });
    cond.billTypes = plat::Sql::in(u"billtype", QStringList{"21", "22"});
    auto f = list("ptypesale", "00001", "钢笔  ");
    ASSERT_EQ(f->sg->rowCount(), 5);
    // The column comes first: this selects column 1 of row 2.
    f->sg->setCurrentCell(1, 2);
    f->ShowBill();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(QString("4"), int(bfmView)));
    // Enter and a double-click on the grid open it too.
    QTest::keyClick(f->sg, Qt::Key_Return);
    emit f->sg->cellDoubleClicked(1, 2);
    EXPECT_EQ(opened.size(), 3u);
    // With the hidden bill id blanked, row 1 looks like the blank row of an empty list, and
    // opening it must do nothing.
    f->sg->setCell(16, 1, "");
    f->sg->setCurrentCell(1, 1);
    f->ShowBill();
    EXPECT_EQ(opened.size(), 3u);

    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    f->PrintClick();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "QryBillStat_PtypeSale");
    EXPECT_EQ(got[0].grid, f->sg);
    using P = std::pair<QString, QString>;
    // Trailing blanks are cut from the date text and the drilled name, but the label used as a key
    // keeps its two.
    EXPECT_EQ(got[0].pairs,
              (std::vector<P>{{"查询时间", "查询时间：2026-01-01 至 2026-12-31"}, {"商品名称:  ", "钢笔"}}));
}

TEST_F(StatDetail, TheRankingsLeafActionOpensTheList)
{
    // The list must not be registered beforehand, or the check after registration would prove
    // nothing.
    EXPECT_FALSE(FindService(kStatDetailWindow));
    RegisterStatisticsWindows();
    ASSERT_TRUE(FindService(kStatDetailWindow));
    cond.billTypes = plat::Sql::in(u"billtype", QStringList{"21", "22"});
    QString title, goods;
    int rowCount = 0;
    // The hook stands in for running the dialog. It copies what it needs while the window exists,
    // since the checks run after Detail has returned.
    hooks.onWindow("TQryBillStartDetailFrm", [&](QDialog* d) {
        auto* f = static_cast<TQryBillStartDetailFrm*>(d);
        title = f->windowTitle();
        goods = f->sg->cell(5, 1);
        rowCount = f->sg->rowCount();
        return int(QDialog::Rejected);
    });
    TQryPtypeSaleStatFrm r(nullptr, cond);
    r.FormShow();
    r.SelectRow(2);
    r.Detail();
    EXPECT_EQ(title, "商品销售排行榜明细账");
    // Only the start is compared, because the ranking may pass the name with blanks after it.
    EXPECT_TRUE(goods.startsWith("铅笔")) << goods.toStdString();
    EXPECT_EQ(rowCount, 2);
}

} // namespace
