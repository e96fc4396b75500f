// The sales details (grouping by the grid, opening a bill, printing, the
// command) and the line-comment search, over journal rows as posting
// writes them.
#include "../support/fixture.h"
#include "common/billwindows.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "platform/stringgrid.h"
#include "query/conditionfrm.h"
#include "shell/mainfrm.h"
#include "statistics/qrybillcommentfrm.h"
#include "statistics/qrysaledetailfrm.h"
#include "statistics/register.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using P = std::pair<QString, QString>;

// Shared fixture for the sales detail window and, through BillComment, for the line-comment
// search. SetUp writes seven bills with their journal rows, and the tests then drive a window over
// them and read the grid back as text joined with bars. Expected strings in both groups of tests
// are worked out from these rows, so changing a quantity, date or comment here shifts results far
// below.
class SaleDetail : public ProgramFixture {
protected:
    QueryCondition cond; // the windows' condition
    // The base SetUp comes first because the inserts need its database. Each bill has to be
    // inserted before its rows: row() selects from billindex, so a row for an unknown bill id
    // inserts nothing and raises no error.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        // The tests expect this caption as the title of column 6 and, with a colon added, in
        // LblEtype2.
        MainFrm->Etype2Caption = "业务员";
        goods("00001", "P1", "钢笔", "F1", "M1", "支", "上海");
        goods("00002", "P2", "铅笔", "F2", "M2", "支", "北京");
        name("b_btype", "00001", "甲公司");
        name("b_btype", "00002", "乙公司");
        name("b_ktype", "00001", "库一");
        name("b_ktype", "00002", "库二");
        name("b_employee", "00001", "张三");
        name("b_employee", "00002", "李四");
        // 乙公司 buys 10 钢笔 at 5 (cost 3) and returns 2.
        bill(1, "X1", "21", "2026-03-01", "00002");
        // Stored as quantity -10, total -50 and cost total -30. The detail list turns the sign
        // round: 10, 50, 30, profit 50 - 30 = 20 and rate 20 / 50 = 0.40.
        row(1, "21", "00001", "00001", -10, 5, 3, "红色");
        bill(2, "XT1", "22", "2026-03-02", "00002");
        // A return is stored positive and listed negative: -2, -10, -6 and profit -4. Its rate
        // stays 0.40 because both amounts change sign. The comment contains 红色, so a contains
        // search for that word finds this row while an exact one does not.
        row(2, "22", "00001", "00001", 2, 5, 3, "深红色笔");
        // 甲公司: 4 铅笔 at 2.5 (cost 1) and a 钢笔 given at price 0.
        bill(3, "X2", "21", "2026-03-03", "00001");
        // The apostrophe would end an SQL string literal if it were not bound or escaped, and the
        // percent sign is a LIKE wildcard. Taken as a wildcard, a search for "it's 50%" would also
        // hit the next row's "it's 50x".
        row(3, "21", "00002", "00002", -4, 2.5, 1, "it's 50%");
        row(3, "21", "00001", "00002", -1, 0, 3, "it's 50x");
        // A reversed sale and its red bill, a purchase and a sale after the
        // range are not listed.
        bill(4, "X3", "21", "2026-03-04", "00001", 1);
        // The underscore matches any single character in LIKE, so "a_b" taken as a pattern would
        // also find the "axb" of the red bill below.
        row(4, "21", "00001", "00001", -7, 5, 3, "a_b");
        bill(5, "X3", "21", "2026-03-04", "00001", 1);
        row(5, "21", "00001", "00001", 7, 5, 3, "axb");
        bill(6, "J1", "11", "2026-03-01", "00001");
        // Upper case on purpose: the exact search for "red" is expected to find it. As a purchase
        // it also shows that the comment search covers types the sales detail leaves out.
        row(6, "11", "00001", "00001", 20, 3, 3, "RED");
        bill(7, "X4", "21", "2027-01-01", "00002");
        row(7, "21", "00001", "00001", -1, 5, 3, "");
        cond.beginDate = "2026-01-01";
        cond.endDate = "2026-12-31";
        // An empty id sets no filter; the tests narrow the list by putting an id into the window's
        // Condition.
        cond.btypeId = cond.etypeId = cond.etype2Id = "";
        cond.ktypeId = cond.ptypeId = "";
        cond.btypeName = "全部单位";
        cond.ktypeName = "全部仓库";
        cond.etypeName = "全部职员";
        cond.etype2Name = "全部业务员";
        cond.ptypeName = "全部商品";
        // The bill types travel as a ready SQL condition on the billtype column. An empty list
        // gives a condition that matches no bill, not one that matches them all, and two tests
        // rely on that.
        cond.billTypes = plat::Sql::in(u"billtype", QStringList{"21", "22"});
    }
    // The bill windows and the print front end are registered outside the fixture, with lambdas
    // that refer to locals of the test body. Those locals are gone by now, so the registrations
    // have to go too before another test opens a bill or prints.
    void TearDown() override
    {
        ClearBillWindows();
        SetPrintFrontEnd({});
        ProgramFixture::TearDown();
    }
    // Adds a top-level record without children whose user code equals its id. The table name is
    // pasted into the statement, as a table cannot be bound; the values are bound.
    void name(const QString& table, const QString& id, const QString& n)
    {
        db().exec("insert into " + table +
                      "(typeid, parid, sonsum, soncount, usercode, fullname) values(?,'00000',0,0,?,?)",
                  {id, id, n});
    }
    // Unlike name(), this keeps the user code apart from the id, so a list showing "P1" proves
    // that it prints the code and not "00001".
    void goods(const QString& id, const QString& code, const QString& n, const QString& standard, const QString& type,
               const QString& unit, const QString& area)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, standard, type, unit1, "
                  "area) values(?,'00000',0,0,?,?,?,?,?,?)",
                  {id, code, n, standard, type, unit, area});
    }
    // The header fixes warehouse 00001, employee 00001 and second employee 00002. A value of 1 for
    // red goes into redword, which is what keeps bills 4 and 5 out of the detail list.
    void bill(int id, const QString& code, const QString& type, const QString& date, const QString& b, int red = 0)
    {
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, etypeid2, "
                  "ifcheck, redword, summary) values(?,?,?,?,?,'00001','00001','00002',1,?,?)",
                  {id, code, type, date, b, red, "摘要" + code});
    }
    // A journal row as posting writes it: signed quantity, amount and cost
    // amount, positive prices.
    void row(int id, const QString& type, const QString& p, const QString& k, double qty, double price,
             double costprice, const QString& comment)
    {
        // Date, partner and both employees are copied from the bill header; type, goods, warehouse
        // and figures come from the arguments. The type is therefore given twice and must agree
        // with the one passed to bill(). The bill id is bound last because its placeholder stands
        // in the where clause.
        db().exec("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, etypeid, etypeid2, "
                  "ktypeid, qty, price, total, costprice, costtotal, comment) "
                  "select billid, 1, billdate, ?, ?, btypeid, etypeid, etypeid2, ?, ?, ?, ?, ?, ?, ? "
                  "from billindex where billid=?",
                  {type, p, k, qty, price, qty * price, costprice, qty * costprice, comment, id});
    }
    // Both ends are included, and blank cells keep their bars: columns 1 to 14 of an empty row
    // give thirteen bars. Note that cell() takes the column first and the row second.
    static QString line(const plat::StringGrid& g, int r, int from, int to)
    {
        QStringList cells;
        for (int c = from; c <= to; ++c)
            cells << g.cell(c, r);
        return cells.join('|');
    }
    // Row number, code, partner, goods, figures 14 to 20 of every row.
    static QStringList figures(const plat::StringGrid& g)
    {
        QStringList out;
        // Row 0 holds the column titles, so data starts at row 1.
        for (int r = 1; r < g.rowCount(); ++r)
            out << g.cell(0, r) + '|' + g.cell(3, r) + '|' + g.cell(7, r) + '|' + g.cell(9, r) + '|' +
                    line(g, r, 14, 20);
        return out;
    }
    // The grid's pop-up menu over a cell, and one of its items chosen with
    // the keyboard.
    static void menu(TQrySaleDetailFrm& f, int col, int row, QAction* item)
    {
        const QPoint at = GridCellCenter(*f.sg, col, row);
        // The event needs the position twice, in viewport and in screen coordinates. It goes to
        // the viewport because that is the widget under the pointer in a scroll area.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, f.sg->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(f.sg->viewport(), &e);
        ASSERT_TRUE(f.pm1->isVisible());
        // The limit ends the loop when the item cannot be reached, and the assertion below then
        // reports it. A failed ASSERT leaves just this helper; the calling test runs on.
        for (int i = 0; i < 6 && f.pm1->activeAction() != item; ++i)
            QTest::keyClick(f.pm1, Qt::Key_Down);
        ASSERT_EQ(f.pm1->activeAction(), item) << item->text().toStdString();
        QTest::keyClick(f.pm1, Qt::Key_Return);
        EXPECT_FALSE(f.pm1->isVisible());
    }
    // isRowHidden counts from the first row below the titles while cell() and isGroupRow count the
    // title row too, hence the shift by fixedRows.
    static bool rowShown(const plat::StringGrid& g, int row) { return !g.isRowHidden(row - g.fixedRows()); }
};

TEST_F(SaleDetail, LinesOfSalesAndReturnsWithTheirFigures)
{
    TQrySaleDetailFrm f(nullptr, cond);
    ASSERT_TRUE(f.FormShow());
    EXPECT_EQ(f.windowTitle(), "销售明细统计");
    EXPECT_EQ(f.sg->cell(6, 0), "业务员");
    EXPECT_EQ(f.sg->cell(20, 0), "毛利率");
    // Columns 21 and 22 carry the bill id and bill type, as the "2|22" further down shows. They
    // are kept at width 0 for opening the bill of a line.
    EXPECT_EQ(f.sg->colWidth(21), 0);
    EXPECT_EQ(f.sg->colWidth(22), 0);
    // Sales positive, returns negative; a line at price 0 has rate 0; bill
    // date, code, goods and partner order.
    EXPECT_EQ(figures(*f.sg),
              QStringList({
                  "1|X1|乙公司|钢笔|10|5|50|3|30|20|0.40",
                  "2|XT1|乙公司|钢笔|-2|5|-10|3|-6|-4|0.40",
                  "3|X2|甲公司|钢笔|1|0|0|3|3|-3|0",
                  "4|X2|甲公司|铅笔|4|2.5|10|1|4|6|0.60",
              }));
    EXPECT_EQ(line(*f.sg, 1, 1, 13), "2026-03-01|销售单|X1|库一|张三|李四|乙公司|P1|钢笔|F1|M1|支|上海");
    // 库二 is the warehouse of the journal row. The header of bill 3 says 00001, which is 库一, so the
    // list must take the warehouse from the line.
    EXPECT_EQ(line(*f.sg, 4, 1, 5), "2026-03-03|销售单|X2|库二|张三");
    EXPECT_EQ(f.sg->cell(2, 2), "销售退货单");
    EXPECT_EQ(line(*f.sg, 2, 21, 22), "2|22");
    // 10 - 2 + 1 + 4 = 13 pieces, and 50 - 10 + 0 + 10 = 50 in amount: returns are taken off the
    // totals.
    EXPECT_EQ(f.label("stb1")->text(), "数量合计：13");
    EXPECT_EQ(f.label("stb2")->text(), "金额合计：50");
    EXPECT_EQ(f.LblEtype2->text(), "业务员:");
    EXPECT_EQ(f.LabBtype->text(), "全部单位    ");
    // The alignment value also holds a vertical part, so it is masked before comparing.
    EXPECT_EQ(f.sg->colAlignment(14) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(f.sg->colAlignment(13) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    // The conditions: returns only; a partner; no bill type at all.
    struct Case {
        QStringList types;
        QString btype, ptype;
        // An empty result keeps the rows the grid already had and blanks them. The last case
        // follows one that leaves a single line, so it expects one empty string and not an empty
        // list; reordering the cases would change that.
        QStringList codes;
        QString qty, amount;
    } cases[] = {
        {{"22"}, "", "", {"XT1"}, "数量合计：-2", "金额合计：-10"},
        {{"21", "22"}, "00001", "", {"X2", "X2"}, "数量合计：5", "金额合计：10"},
        {{"21", "22"}, "", "00002", {"X2"}, "数量合计：4", "金额合计：10"},
        {{}, "", "", {""}, "数量合计：0", "金额合计：0"},
    };
    for (const Case& c : cases) {
        // Every case sets the three fields it varies, so nothing is carried over from the case
        // before. Writing to Condition alone changes nothing on screen until LoadList runs.
        f.Condition.billTypes = plat::Sql::in(u"billtype", c.types);
        f.Condition.btypeId = c.btype;
        f.Condition.ptypeId = c.ptype;
        f.LoadList();
        QStringList codes;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            codes << f.sg->cell(3, r);
        EXPECT_EQ(codes, c.codes) << c.types.join(',').toStdString();
        EXPECT_EQ(f.label("stb1")->text(), c.qty);
        EXPECT_EQ(f.label("stb2")->text(), c.amount);
    }
}

// Goes through the whole cycle for two columns: group, fold, unfold, ungroup, then group again and
// reload through the condition dialog. The menu is used with real events, so the window has to be
// exposed first for the cell positions to be valid.
TEST_F(SaleDetail, GroupingByAnyColumnSumsTheFiguresByMeaning)
{
    TQrySaleDetailFrm f(nullptr, cond);
    f.resize(1280, 700);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(f.FormShow());
    EXPECT_TRUE(f.N1->isEnabled());
    EXPECT_FALSE(f.N4->isEnabled());
    EXPECT_FALSE(f.N5->isEnabled());
    // Kept for the last check of the test. It must be above 0 here, since grouping sets the width
    // to 0 and a comparison with 0 would prove nothing.
    const int partnerWidth = f.sg->colWidth(7);
    ASSERT_GT(partnerWidth, 0);

    // By partner (left of 数量) and by 单价 (right of it): a group row per
    // value with its count and the sums of 数量, 金额, 成本金额 and 毛利额.
    struct Case {
        int col;
        const char* caption;
        // For 甲公司 the group row reads 1 + 4 = 5, 0 + 10 = 10, 3 + 4 = 7 and -3 + 6 = 3. The two
        // price columns and the rate stay blank because adding them up has no meaning. Group rows
        // carry a fold mark instead of a number, and the line numbers run on from group to group.
        QStringList rows; // columns 0, 1 and 14 to 20
    } cases[] = {
        {7,
         "按【单位名称】分组",
         {"-|甲公司 (2)|5||10||7|3|", "1|2026-03-03|1|0|0|3|3|-3|0", "2|2026-03-03|4|2.5|10|1|4|6|0.60",
          "-|乙公司 (2)|8||40||24|16|", "3|2026-03-01|10|5|50|3|30|20|0.40", "4|2026-03-02|-2|5|-10|3|-6|-4|0.40"}},
        {15,
         "按【单价】分组",
         {"-|0 (1)|1||0||3|-3|", "1|2026-03-03|1|0|0|3|3|-3|0", "-|2.5 (1)|4||10||4|6|",
          "2|2026-03-03|4|2.5|10|1|4|6|0.60", "-|5 (2)|8||40||24|16|", "3|2026-03-01|10|5|50|3|30|20|0.40",
          "4|2026-03-02|-2|5|-10|3|-6|-4|0.40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Taken before grouping hides the column, to check that ungrouping brings back exactly
        // this width.
        const int width = f.sg->colWidth(c.col);
        // The cell under the pointer decides the grouping column, and the item's caption follows
        // it.
        menu(f, c.col, 1, f.N1);
        EXPECT_EQ(f.N1->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(f.sg->groupColumn(), c.col);
        EXPECT_EQ(f.sg->colWidth(c.col), 0);
        QStringList got;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            got << f.sg->cell(0, r) + '|' + f.sg->cell(1, r) + '|' + line(*f.sg, r, 14, 20);
        EXPECT_EQ(got, c.rows);
        EXPECT_FALSE(f.N1->isEnabled());
        EXPECT_TRUE(f.N4->isEnabled());
        EXPECT_TRUE(f.sg->isGroupRow(1));
        EXPECT_FALSE(f.sg->isGroupRow(2));
        // The model leaves out the title row and the number column, so index (0, 15) is grid row
        // 1, column 16: the amount of the first group row.
        EXPECT_EQ(f.sg->model()->index(0, 15).data(Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0x00, 0xFF));
        EXPECT_TRUE(f.sg->model()->index(0, 0).data(Qt::FontRole).value<QFont>().underline());

        // Collapsing leaves only the group rows; expanding shows them all.
        menu(f, 1, 1, f.N4);
        for (int r = 1; r < f.sg->rowCount(); ++r)
            EXPECT_EQ(rowShown(*f.sg, r), f.sg->isGroupRow(r)) << r;
        EXPECT_EQ(f.sg->cell(0, 1), "+");
        // The pointer goes to column 1 because the grouped column has width 0 and cannot be hit.
        menu(f, 1, 1, f.N5);
        for (int r = 1; r < f.sg->rowCount(); ++r)
            EXPECT_TRUE(rowShown(*f.sg, r)) << r;
        EXPECT_EQ(f.sg->cell(0, 1), "-");

        // Ungrouping: the rows without group rows, the column back.
        menu(f, 1, 2, f.N2);
        EXPECT_EQ(f.sg->groupColumn(), -1);
        // The title row and the four lines; the two or three group rows are gone.
        EXPECT_EQ(f.sg->rowCount(), 5);
        EXPECT_EQ(f.sg->colWidth(c.col), width);
        EXPECT_TRUE(f.N1->isEnabled());
        EXPECT_FALSE(f.N4->isEnabled());
        EXPECT_FALSE(f.N5->isEnabled());
    }

    // A new condition ungroups first.
    menu(f, 7, 1, f.N1);
    // The handler plays the user in the modal dialog: it sets the dates, confirms and returns the
    // dialog's result. It has to be in place before the click below, which opens the dialog.
    hooks.onWindow("TLongQueryConditionFrm", [](QDialog* d) {
        auto* dlg = static_cast<TLongQueryConditionFrm*>(d);
        dlg->FormShow();
        dlg->DtpBegin->setDate(QDate(2026, 1, 1));
        dlg->DtpEnd->setDate(QDate(2026, 12, 31));
        dlg->Ok();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(f.btnQueryCondition, Qt::LeftButton);
    // The list was grouped by partner when the condition was confirmed. Grouping gone, five rows
    // and the old partner width together show that the reload started from an ungrouped grid.
    EXPECT_EQ(f.sg->groupColumn(), -1);
    EXPECT_EQ(f.sg->rowCount(), 5);
    EXPECT_EQ(f.sg->colWidth(7), partnerWidth);
    EXPECT_TRUE(f.N1->isEnabled());
    f.close();
}

TEST_F(SaleDetail, GroupingWithoutDataOrByTheNumberColumn)
{
    TQrySaleDetailFrm f(nullptr, cond);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(f.FormShow());
    // By the row numbers: no grouping, but the items change as after one.
    QHeaderView* numbers = f.sg->verticalHeader();
    // The numbers are drawn by the vertical header and are not cells of the model, so the point is
    // worked out by hand: the middle of the header, 5 pixels below the top of the first line.
    const QPoint at(numbers->width() / 2, numbers->sectionViewportPosition(0) + 5);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, numbers->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(numbers->viewport(), &e);
    ASSERT_TRUE(f.pm1->isVisible());
    EXPECT_EQ(f.N1->text(), "按【序号】分组");
    // One step down from the freshly opened menu reaches its first item.
    QTest::keyClick(f.pm1, Qt::Key_Down);
    QTest::keyClick(f.pm1, Qt::Key_Return);
    // The group column stays -1 although the item states below change, so those states cannot be
    // used to tell whether the grid is grouped.
    EXPECT_EQ(f.sg->groupColumn(), -1);
    EXPECT_EQ(f.sg->rowCount(), 5);
    EXPECT_FALSE(f.N1->isEnabled());
    EXPECT_TRUE(f.N4->isEnabled());
    menu(f, 1, 1, f.N2);
    EXPECT_TRUE(f.N1->isEnabled());
    // No data: "分组" does nothing.
    f.Condition.billTypes = plat::Sql::in(u"billtype", QStringList{});
    // The result is empty, yet the row count stays 5: the former four lines remain as blank rows.
    f.LoadList();
    EXPECT_EQ(f.sg->rowCount(), 5);
    menu(f, 7, 1, f.N1);
    EXPECT_EQ(f.sg->groupColumn(), -1);
    EXPECT_TRUE(f.N1->isEnabled());
    EXPECT_FALSE(f.N4->isEnabled());
}

TEST_F(SaleDetail, DoubleClickOpensTheBillPrintCarriesSixPairsCloseUngroups)
{
    std::vector<std::pair<QString, int>> opened;
    for (const char* t : {"21", "22"})
        RegisterBillWindow(t, [&](const QString& id, TBillFormMode mode) { opened.push_back({id, int(mode)}); });
    TQrySaleDetailFrm f(nullptr, cond);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(f.FormShow());
    DoubleClickCell(*f.sg, 3, 2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(QString("2"), int(bfmView)));
    // Enter opens nothing; the button does.
    QTest::keyClick(f.sg, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1u);
    QTest::mouseClick(f.btnShowBill, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 2u);
    // A group row holds no bill.
    menu(f, 7, 1, f.N1);
    DoubleClickCell(*f.sg, 3, 1);
    EXPECT_EQ(opened.size(), 2u);

    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    // Just the name is changed and not btypeId, so the list keeps its four lines while the printed
    // pair must show the new name. The list is still grouped at this point.
    f.Condition.btypeName = "乙公司";
    f.LoadList();
    QTest::mouseClick(f.btnPrint, Qt::LeftButton);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "SaleDetail");
    // The vectors are compared in order, so the sequence of the pairs counts as well as their
    // texts. The names carry no trailing blanks here, unlike the label on the window.
    EXPECT_EQ(got[0].pairs,
              (std::vector<P>{{"仓库", "全部仓库"},
                              {"单位", "乙公司"},
                              {"经手人", "全部职员"},
                              {"业务员", "全部业务员"},
                              {"商品", "全部商品"},
                              {"查询时间", "从2026-01-01 至 2026-12-31"}}));

    // Esc ungroups before the widths are saved.
    menu(f, 7, 1, f.N1);
    QTest::keyClick(f.sg, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    // A second window starts from the saved widths. Had the first one saved while grouped, the
    // partner column would come back with width 0 and stay out of sight.
    TQrySaleDetailFrm g(nullptr, cond);
    g.FormShow();
    EXPECT_GT(g.sg->colWidth(7), 0);
}

TEST_F(SaleDetail, CommandsOpenTheirWindows)
{
    auto* w = new TMainFrm;
    // The fixture's state takes over the new main window and destroys it later, so the test does
    // not delete it.
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterStatisticsCommands(w);
    // Both settings are stored before LoadSysData so that the load can pick them up.
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    w->LoadSysData();
    int rows = 0;
    hooks.onWindow("TLongQueryConditionFrm", [](QDialog* d) {
        auto* dlg = static_cast<TLongQueryConditionFrm*>(d);
        dlg->FormShow();
        // isVisibleTo tells whether the field would show once the dialog does. isVisible would be
        // false in a dialog that is not on screen.
        EXPECT_TRUE(dlg->GbSale->isVisibleTo(dlg));
        EXPECT_TRUE(dlg->edtBtype->isVisibleTo(dlg));
        EXPECT_TRUE(dlg->edtPtype->isVisibleTo(dlg));
        dlg->DtpBegin->setDate(QDate(2026, 1, 1));
        dlg->DtpEnd->setDate(QDate(2026, 12, 31));
        dlg->Ok();
        return int(QDialog::Accepted);
    });
    hooks.onWindow("TQrySaleDetailFrm", [&](QDialog* d) {
        // The count is read inside the handler, while the window is sure to exist. Five rows mean
        // that the dates set in the dialog reached the list.
        rows = static_cast<TQrySaleDetailFrm*>(d)->sg->rowCount();
        return int(QDialog::Rejected);
    });
    CommandTable::instance().run("销售明细统计");
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TLongQueryConditionFrm", "TQrySaleDetailFrm"}));
    EXPECT_EQ(rows, 5);
    // Cancelled: no window.
    hooks.modalsShown.clear();
    hooks.onWindow("TLongQueryConditionFrm", [](QDialog*) { return int(QDialog::Rejected); });
    CommandTable::instance().run("销售明细统计");
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TLongQueryConditionFrm"}));
    hooks.modalsShown.clear();
    // The comment search opens straight away, without a condition dialog before it.
    CommandTable::instance().run("商品备注查询");
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TQryBillCommentFrm"}));
    // The command table is shared by the whole process, and its commands were registered for this
    // test's main window.
    CommandTable::instance().reset();
}

// The program closed with query windows open: the main window takes them
// with it while they are shown, one grouped and folded, both with frozen
// columns.
TEST_F(SaleDetail, ClosingTheProgramWithQueryWindowsOpen)
{
    auto* main = new TMainFrm;
    state.reset(main);
    main->IsAdmin = true;
    main->LoadSysData();
    main->Etype2Caption = "业务员";
    main->resize(1280, 800);
    main->show();
    // Both windows are created with the main window as parent, and Qt deletes children with their
    // parent. Deleting them here as well would destroy them twice.
    auto* grouped = new TQrySaleDetailFrm(main, cond);
    auto* plain = new TQrySaleDetailFrm(main, cond);
    for (TQrySaleDetailFrm* f : {grouped, plain}) {
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        ASSERT_TRUE(f->FormShow());
        ASSERT_GT(f->sg->frozenColCount(), 0);
    }
    menu(*grouped, 7, 1, grouped->N1);
    menu(*grouped, 1, 1, grouped->N4);
    ASSERT_TRUE(grouped->sg->isGroupRow(1));
    // This index counts from the first row below the titles, so it means grid row 2, the first
    // line under the first group row.
    ASSERT_TRUE(grouped->sg->isRowHidden(1));
    // Destroys the main window while both children are still on screen. Getting past this line
    // without a crash is the main point; the check after it confirms that the global pointer was
    // cleared.
    state.reset();
    EXPECT_EQ(MainFrm, nullptr);
}

// ---- the line-comment search

// At the window's own size, the arrow keys to the amount keep bill, partner
// and goods in view beside it.
TEST_F(SaleDetail, GoodsStayInViewBesideTheFigures)
{
    TQrySaleDetailFrm f(nullptr, cond);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(f.FormShow());
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_LE(f.frameGeometry().width(), 1280);
    plat::StringGrid* g = f.sg;
    g->setFocus();
    g->setCurrentCell(1, 2);
    // From column 1 to 20 takes nineteen steps at one column a key; the limit of 30 stops the loop
    // if the cursor gets stuck.
    for (int i = 0; i < 30 && g->currentCol() < 20; ++i)
        QTest::keyClick(g, Qt::Key_Right);
    ASSERT_EQ(g->currentCol(), 20);
    QTableView* pane = g->frozenColumnPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->isVisible());
    // Takes grid numbering and shifts both numbers down by one, as the model holds neither the
    // title row nor the number column. The result is in the viewport coordinates of the view
    // passed in.
    auto rect = [](QTableView* v, int col, int row) { return v->visualRect(v->model()->index(row - 1, col - 1)); };
    for (int col : {3, 7, 8, 9})
        EXPECT_TRUE(pane->viewport()->rect().contains(rect(pane, col, 2))) << col;
    // Moved from viewport to grid coordinates so that it can be compared with the geometry of the
    // viewport and of the frozen pane.
    const QRect last = rect(g, 20, 2).translated(g->viewport()->pos());
    EXPECT_TRUE(g->viewport()->geometry().contains(last));
    EXPECT_FALSE(pane->geometry().intersects(last)) << "the figure under the frozen columns";
    // Narrowed until the figures have no room, nothing stays frozen.
    f.resize(800, f.height());
    // Lets the resize and what follows from it be handled before the frozen columns are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(g->frozenColCount(), 0);
    f.resize(1280, f.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(g->frozenColCount(), 9);
}

// Runs the comment search over the same bills as the detail tests. The search window is built
// without a condition, so dates and bill types set no limit here.
class BillComment : public SaleDetail {
protected:
    // Typed as a clerk types: Latin keys, Chinese through the input method.
    static void typeText(QWidget* w, const QString& text)
    {
        for (const QChar ch : text) {
            // keyClick knows ASCII characters only; Chinese ones have no key and arrive as text
            // committed by an input method, one event a character.
            if (ch.unicode() < 0x80) {
                QTest::keyClick(w, ch.toLatin1());
            } else {
                QInputMethodEvent e;
                e.setCommitString(QString(ch));
                QCoreApplication::sendEvent(w, &e);
            }
        }
    }
    // Code, goods, quantity, price, amount and comment of every row.
    static QStringList found(const TQryBillCommentFrm& f)
    {
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << f.sg->cell(2, r) + '|' + f.sg->cell(6, r) + '|' + line(*f.sg, r, 9, 12);
        return out;
    }
    // Leaves the box holding exactly the given text, sets the check box and clicks the search
    // button. The box is toggled only when its state differs, because it keeps its state from one
    // search to the next.
    static void search(TQryBillCommentFrm& f, const QString& text, bool exact)
    {
        f.edt1->setFocus();
        f.edt1->selectAll();
        // Typing would replace the selection by itself, but an empty text types nothing and would
        // leave the old words in the box.
        QTest::keyClick(f.edt1, Qt::Key_Delete);
        typeText(f.edt1, text);
        if (f.chk1->isChecked() != exact) QTest::mouseClick(f.chk1, Qt::LeftButton);
        QTest::mouseClick(f.btnSbBtype, Qt::LeftButton);
    }
};

// Before anything is searched the titles show whole; a long comment found
// widens its column.
TEST_F(BillComment, TitlesAndFoundTextsShowWhole)
{
    TQryBillCommentFrm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.FormShow();
    const QFontMetrics fm(f.sg->font());
    // Stops before the bill id column, since the last two columns have width 0 and would fail the
    // check.
    for (int c = 1; c < TQryBillCommentFrm::ColBillId; ++c)
        EXPECT_GE(f.sg->colWidth(c), fm.horizontalAdvance(f.sg->cell(c, 0))) << f.sg->cell(c, 0).toStdString();
    search(f, "深红色笔", false);
    ASSERT_EQ(f.sg->cell(12, 1), "深红色笔");
    EXPECT_GE(f.sg->colWidth(12), fm.horizontalAdvance(QStringLiteral("深红色笔")));
}

TEST_F(BillComment, ContainsOrExactTextMatchedLiterally)
{
    TQryBillCommentFrm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.FormShow();
    EXPECT_EQ(f.sg->colCount(), 15);
    EXPECT_EQ(f.sg->cell(12, 0), "明细备注");
    EXPECT_EQ(f.sg->colWidth(13), 0);
    EXPECT_EQ(f.sg->colWidth(14), 0);
    EXPECT_FALSE(f.chk1->isChecked());
    // The titles and one blank row, before anything has been searched.
    EXPECT_EQ(f.sg->rowCount(), 2);

    // Posted lines of every type, red pairs included, in bill order;
    // quantities and amounts unsigned.
    struct Case {
        const char* text;
        bool exact;
        // An empty list stands for no match. Bill 4's line stored as -7 and its red counterpart
        // stored as 7 both show 7 and 35.
        QStringList rows;
    } cases[] = {
        {"红色", false, {"X1|钢笔|10|5|50|红色", "XT1|钢笔|2|5|10|深红色笔"}},
        {"红色", true, {"X1|钢笔|10|5|50|红色"}},
        {"red", true, {"J1|钢笔|20|3|60|RED"}},
        {"it's 50%", false, {"X2|铅笔|4|2.5|10|it's 50%"}},
        {"50%", true, {}},
        {"a_b", false, {"X3|钢笔|7|5|35|a_b"}},
        {"x", false, {"X2|钢笔|1|0|0|it's 50x", "X3|钢笔|7|5|35|axb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A search without a match must keep the row count left by the search before it, so the
        // number is taken fresh for each case.
        const int before = f.sg->rowCount();
        search(f, QString::fromUtf8(c.text), c.exact);
        if (c.rows.isEmpty()) {
            // No match: the rows stay, blank.
            EXPECT_EQ(f.sg->rowCount(), before);
            // The check takes in the hidden columns too: a bill id left behind would let a double
            // click on a blank row open a bill.
            for (int r = 1; r < f.sg->rowCount(); ++r)
                EXPECT_EQ(line(*f.sg, r, 1, 14), "|||||||||||||");
        } else {
            EXPECT_EQ(found(f), c.rows);
        }
    }
    // An empty text empties the grid without a search.
    search(f, "红色", false);
    search(f, "", false);
    EXPECT_EQ(f.sg->rowCount(), 3);
    EXPECT_EQ(f.sg->cell(2, 1), "");
    // Enter in the edit box and Esc do nothing.
    search(f, "红色", false);
    // The box now holds 红色x, which no comment contains. Had Enter started a search, the first row
    // would be blank instead of still showing 红色.
    typeText(f.edt1, "x");
    QTest::keyClick(f.edt1, Qt::Key_Return);
    EXPECT_EQ(f.sg->cell(12, 1), "红色");
    QTest::keyClick(f.edt1, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(BillComment, DoubleClickOpensTheBillPrintCarriesTheText)
{
    std::vector<std::pair<QString, QString>> opened;
    for (const char* t : {"21", "22"})
        RegisterBillWindow(t, [&, t](const QString& id, TBillFormMode) { opened.push_back({id, t}); });
    TQryBillCommentFrm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.FormShow();
    search(f, "红色", false);
    ASSERT_EQ(f.sg->rowCount(), 3);
    DoubleClickCell(*f.sg, 2, 2);
    EXPECT_EQ(opened, (std::vector<P>{{"2", "22"}}));
    QTest::keyClick(f.sg, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1u);
    search(f, "zzz", false);
    // The row is still there but blank, so there is no bill to open.
    DoubleClickCell(*f.sg, 2, 1);
    EXPECT_EQ(opened.size(), 1u);

    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    search(f, " 红色 ", false);
    QTest::mouseClick(f.BtnPrint, Qt::LeftButton);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "QryBillComment");
    // The printed text is the one in the box with its blanks kept, not a trimmed form.
    EXPECT_EQ(got[0].pairs, (std::vector<P>{{"备注", " 红色 "}}));
    EXPECT_EQ(f.label("stb1")->text(), "数量合计");
}

} // namespace
