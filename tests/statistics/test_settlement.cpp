// The settlement query with its history, the unsettled-sales table and the
// business report, over posted bills.
#include "../support/exactsum.h"
#include "settlefixture.h"

#include "common/billwindows.h"
#include "common/commands.h"
#include "common/querywindows.h"
#include "platform/stringgrid.h"
#include "shell/printfrm.h"
#include "statistics/billbalancefrm.h"
#include "statistics/businessreport.h"
#include "statistics/businessreportfrm.h"
#include "statistics/register.h"
#include "statistics/settlement.h"
#include "statistics/unsettledsales.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

namespace {

using plat::ui::Expect;

void showAndWait(QWidget& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
}

QColor settleFontColor(const plat::StringGrid& g, int col, int row)
{
    return g.model()->index(row - 1, col - 1).data(Qt::ForegroundRole).value<QColor>();
}

// ---- settlement query ----

class SettlementQuery : public SettleFixture {
protected:
    void SetUp() override
    {
        SettleFixture::SetUp();
        cond.beginDate = "2024-03-01";
        cond.endDate = "2024-03-31";
        cond.btypeName = "全部单位";
        cond.etypeName = "全部职员";
        // A sale of 1000 received at once.
        s1 = goodsBill("21", {{"1", 100, 10}}, 1000, "B1");
        // A purchase of 800 with a payment allocating 300.
        p1 = goodsBill("11", {{"2", 80, 10}}, 0, "B2");
        pay1 = moneyBill("13", 300, {{p1, 300}}, "B2");
        // A sale without any allocation.
        s2 = goodsBill("21", {{"1", 60, 10}}, 0, "B1");
        // A purchase of 400 whose payment was reversed.
        p2 = goodsBill("11", {{"3", 40, 10}}, 0, "B2");
        pay2 = moneyBill("13", 400, {{p2, 400}}, "B2");
        reverse(pay2, "13");
        // A sale of 0.3 settled by 0.1 and 0.2: a residue below the decimals.
        s3 = goodsBill("21", {{"1", 3, 0.1}}, 0, "B3");
        moneyBill("23", 0.1, {{s3, 0.1}}, "B3");
        moneyBill("23", 0.2, {{s3, 0.2}}, "B3");
        // An opening receivable of 500 untouched; an opening payable of 700
        // with 200 of a reversed payment and 100 of a standing one.
        opening("B3", 500, 0);
        opening("B4", 0, 700);
        reverse(moneyBill("13", 200, {{-1, 200}}, "B4"), "13");
        moneyBill("13", 100, {{-1, 100}}, "B4");
    }
    QueryCondition cond;
    // Code (or type name of an opening) and unsettled amount of each row.
    static QStringList rows(const TQryBillBalanceFrm& f)
    {
        QStringList out;
        for (int r = 1; r <= f.billRows(); ++r) {
            const QString code = f.sg->cell(3, r);
            out << (code.isEmpty() ? f.sg->cell(1, r) + "/" + f.sg->cell(4, r) : code) + "|" + f.sg->cell(8, r);
        }
        return out;
    }
    int rowOf(const TQryBillBalanceFrm& f, const QString& codeOrName)
    {
        for (int r = 1; r <= f.billRows(); ++r)
            if (f.sg->cell(3, r) == codeOrName || (f.sg->cell(3, r).isEmpty() && f.sg->cell(4, r) == codeOrName))
                return r;
        return -1;
    }
    long long s1 = 0, p1 = 0, pay1 = 0, s2 = 0, p2 = 0, pay2 = 0, s3 = 0;
};

TEST_F(SettlementQuery, StateFilterOverBillsAndOpenings)
{
    TQryBillBalanceFrm f(nullptr, cond);
    EXPECT_TRUE(f.FormShow());
    showAndWait(f);
    const QString S1 = code(s1) + "|0", P1 = code(p1) + "|500", S2 = code(s2) + "|600", P2 = code(p2) + "|400",
                  S3 = code(s3) + "|0", AR = "期初应收/丙超市|500", AP = "期初应付/丁批发|600";
    struct Case {
        const char* item;
        QStringList rows;
    };
    const Case cases[] = {
        {"显示所有单据", {S1, P1, S2, P2, S3, AR, AP}},
        {"显示未结算单据", {S2, P2, AR}},
        {"显示结算完成单据", {S1, S3}},
        {"显示未结算完成单据", {P1, S2, P2, AP}},
    };
    f.CbbQueryType->setFocus();
    for (const Case& c : cases) {
        EXPECT_EQ(f.CbbQueryType->currentText(), c.item);
        EXPECT_EQ(rows(f), c.rows) << c.item;
        QTest::keyClick(f.CbbQueryType, Qt::Key_Down);
    }

    // Back to all rows: the settled ones in blue, the others in black.
    QTest::keyClick(f.CbbQueryType, Qt::Key_Home);
    const int r1 = rowOf(f, code(s1)), r3 = rowOf(f, code(s3)), r2 = rowOf(f, code(s2));
    EXPECT_EQ(settleFontColor(*f.sg, 4, r1), QColor(Qt::blue));
    EXPECT_EQ(settleFontColor(*f.sg, 8, r3), QColor(Qt::blue));
    // Not settled: no colour of its own, so the grid's text colour, black.
    EXPECT_FALSE(f.sg->model()->index(r2 - 1, 3).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(f.sg->palette().color(QPalette::Text), QColor(Qt::black));
    // Bill type, partner code, bill id and type in their columns.
    EXPECT_EQ(f.sg->rowTexts(r1).mid(1, 8),
              (QStringList{"销售单", "2024-03-05", code(s1), "甲商行", "张三", "摘要" + QString::number(s1), "1000", "0"}));
    EXPECT_EQ(f.sg->cell(15, r1), "B1");
    EXPECT_EQ(f.sg->cell(16, r1), QString::number(s1));
    EXPECT_EQ(f.sg->cell(17, r1), "21");
    const int ar = rowOf(f, "丙超市");
    EXPECT_EQ(f.sg->rowTexts(ar).mid(1, 8),
              (QStringList{"期初应收", "", "", "丙超市", "", "【丙超市】期初应收款", "500", "500"}));
    EXPECT_EQ(f.sg->cell(15, ar), "B3");
    EXPECT_EQ(f.sg->cell(16, ar), "-1");
    EXPECT_EQ(f.sg->cell(17, ar + 1), "期初应付");
    for (int c = 9; c < 18; ++c)
        EXPECT_EQ(f.sg->colWidth(c), 0) << c;
}

TEST_F(SettlementQuery, BillTypesAndConditions)
{
    TQryBillBalanceFrm f(nullptr, cond);
    EXPECT_TRUE(f.FormShow());
    showAndWait(f);
    f.CbbBillType->setFocus();
    QTest::keyClick(f.CbbBillType, Qt::Key_Down); // 进货单
    EXPECT_EQ(f.billRows(), 2);
    hooks.expect(Expect::notice("该时间段内没有明细单据！"));
    QTest::keyClick(f.CbbBillType, Qt::Key_Down); // 进货退货单: nothing
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(f.sg->cell(3, 1), "");
    QTest::keyClick(f.CbbBillType, Qt::Key_Down); // 销售单
    EXPECT_EQ(f.billRows(), 3);
    QTest::keyClick(f.CbbBillType, Qt::Key_End);
    EXPECT_EQ(f.CbbBillType->currentText(), "期初应付款");
    EXPECT_EQ(rows(f), QStringList{"期初应付/丁批发|600"});
    QTest::keyClick(f.CbbBillType, Qt::Key_Up);
    EXPECT_EQ(rows(f), QStringList{"期初应收/丙超市|500"});

    // A partner condition keeps every opening; the dates bound the bills.
    QTest::keyClick(f.CbbBillType, Qt::Key_Home);
    f.Condition.btypeId = "B2";
    f.Condition.endDate = "2024-03-04";
    EXPECT_EQ(f.LoadBillBalances(), 2);
    f.Condition.endDate = "2024-03-31";
    f.LoadBillBalances();
    EXPECT_EQ(rows(f), (QStringList{code(p1) + "|500", code(p2) + "|400", "期初应收/丙超市|500", "期初应付/丁批发|600"}));
}

TEST_F(SettlementQuery, HistoryOfARow)
{
    TQryBillBalanceFrm f(nullptr, cond);
    EXPECT_TRUE(f.FormShow());
    showAndWait(f);
    struct Seen {
        QString flag, wjs;
        QStringList rows; // code | 本次结算
        QString footer;
    } seen;
    hooks.onWindow("TFrmBalanceProcess", [&](QDialog* d) {
        auto* p = static_cast<TFrmBalanceProcess*>(d);
        p->FormShow();
        seen = {p->LblFlag->text(), p->LabWjs->text(), {}, {}};
        const int n = p->sg->rowCount();
        for (int r = 1; r < n - 1; ++r) {
            seen.rows << p->sg->cell(2, r) + "|" + p->sg->cell(4, r);
            // Red bills' rows in red, the others in the grid's black.
            const bool red = p->sg->cell(4, r).startsWith('-');
            EXPECT_EQ(settleFontColor(*p->sg, 4, r), red ? QColor(Qt::red) : QColor()) << r;
        }
        seen.footer = n > 1 ? p->sg->cell(0, n - 1) + p->sg->cell(4, n - 1) : QString();
        EXPECT_TRUE(p->sg->hasFrozenLastRow()); // the footer stays in view
        // The footer is the exact sum of the settlements shown above it.
        QStringList shown;
        for (int r = 1; r < n - 1; ++r)
            shown << p->sg->cell(4, r);
        if (n > 2) {
            EXPECT_EQ(plat::num::trimZeros(exactDecimalSum(shown)), plat::num::trimZeros(p->sg->cell(4, n - 1)));
        }
        return 0;
    });
    struct Case {
        QString row;
        QString flag;
        QStringList rows;
        QString footer;
    };
    const Case cases[] = {
        {code(s1), "结算已完成", {code(s1) + "|1000"}, "合计：1000"},
        {code(p1), "结算未完成", {code(pay1) + "|300"}, "合计：300"},
        {code(s2), "结算未完成", {}, ""},
        // The reversed payment is still listed, its red bill against it:
        // the footer is what was really settled.
        {code(p2), "结算未完成", {code(pay2) + "|400", code(pay2) + "|-400"}, "合计：0"},
        {code(s3), "结算已完成", {code(s3 + 1) + "|0.1", code(s3 + 2) + "|0.2"}, "合计：0.3"},
        {"丁批发", "结算未完成", {code(s3 + 3) + "|200", code(s3 + 4) + "|-200", code(s3 + 5) + "|100"}, "合计：100"},
    };
    for (const Case& c : cases) {
        const int r = rowOf(f, c.row);
        ASSERT_GT(r, 0) << c.row.toStdString();
        f.selectRow(r);
        QPushButton* process = f.button("BtnProcess");
        process->setFocus();
        QTest::keyClick(process, Qt::Key_Space);
        EXPECT_EQ(seen.flag, c.flag) << c.row.toStdString();
        EXPECT_EQ(seen.wjs, f.sg->cell(8, r)) << c.row.toStdString();
        EXPECT_EQ(seen.rows, c.rows) << c.row.toStdString();
        EXPECT_EQ(seen.footer, c.footer) << c.row.toStdString();
    }
    EXPECT_EQ(std::count(hooks.modalsShown.begin(), hooks.modalsShown.end(), "TFrmBalanceProcess"), 6);

    // "原始单据&S" opens a bill row's bill; an opening row's type is no bill type.
    QStringList opened;
    for (const char* t : {"21", "13"})
        RegisterBillWindow(t, [&opened, t](const QString& id, TBillFormMode) { opened << QString(t) + ":" + id; });
    f.selectRow(rowOf(f, "丙超市"));
    f.button("btnShowBill")->click();
    f.selectRow(rowOf(f, code(s1)));
    f.button("btnShowBill")->click();
    EXPECT_EQ(opened, QStringList{"21:" + QString::number(s1)});
    ClearBillWindows();
}

TEST_F(SettlementQuery, MenuCommandAsksTheConditionFirst)
{
    RegisterStatisticsCommands(nullptr);
    hooks.onWindow("TBalanceQueryConditionFrm", [](QDialog*) { return 0; });
    EXPECT_TRUE(RunCommand("按单结算查询"));
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>{"TBalanceQueryConditionFrm"});
    hooks.onWindow("TBP_wjs_DetailFrm", [](QDialog*) { return 0; });
    EXPECT_TRUE(RunCommand("客户未结算分布表"));
    EXPECT_EQ(hooks.modalsShown.back(), "TBP_wjs_DetailFrm");
    CommandTable::instance().reset();
}

// ---- unsettled sales ----

class UnsettledSales : public SettleFixture {
protected:
    void SetUp() override
    {
        SettleFixture::SetUp();
        // 2 钢笔 for 20 and 1 铅笔 for 15, nothing received.
        x1 = goodsBill("21", {{"1", 2, 10}, {"2", 1, 15}}, 0, "B2");
        // Received at once, or by a receipt: not listed.
        goodsBill("21", {{"1", 5, 10}}, 50, "B1");
        const long long x3 = goodsBill("21", {{"1", 5, 10}}, 0, "B1");
        moneyBill("23", 1, {{x3, 1}}, "B1", AtypeCash, false); // a draft's allocation counts
        // A return of 1 钢笔.
        r1 = goodsBill("22", {{"1", 1, 10}}, 0, "B1");
        // Two equal lines of 铅笔 on one bill.
        x4 = goodsBill("21", {{"2", 1, 15}, {"2", 1, 15}}, 0, "B3");
    }
    // Columns 1, 3 and the four figures of 钢笔 and 铅笔, per row.
    static QStringList rows(const TBP_wjs_DetailFrm& f)
    {
        QStringList out;
        for (int r = 2; r < f.table().rowCount(); ++r) {
            QStringList cells = {f.cell(0, r), f.cell(1, r)};
            for (int c = 7; c <= 10; ++c)
                cells << f.cell(c, r);
            out << cells.join("|");
        }
        return out;
    }
    long long x1 = 0, r1 = 0, x4 = 0;
};

TEST_F(UnsettledSales, OneRowPerUnsettledBill)
{
    TBP_wjs_DetailFrm f;
    showAndWait(f);
    const UnsettledTable& t = f.table();
    EXPECT_EQ(t.colCount(), 2 * 3 + 9);
    EXPECT_EQ(f.cell(7, 0), "钢笔");
    EXPECT_EQ(f.cell(8, 1), "金额");
    EXPECT_EQ(f.cell(3, 0), "单据编号");
    struct Case {
        const char* order;
        QStringList rows;
    };
    const QString X1 = "乙工厂|2|20|1|15", R1 = "甲商行|-1|-10||", X4 = "丙超市|||2|30", T = "合计：||1|10|3|45";
    const Case cases[] = {
        {"单据录入顺序", {"1|" + X1, "2|" + R1, "3|" + X4, T}},
        {"往来单位顺序", {"1|" + X4, "2|" + X1, "3|" + R1, T}}, // by name in code order
        {"经手人顺序", {"1|" + X4, "2|" + X1, "3|" + R1, T}},
    };
    f.cbb1->setFocus();
    for (const Case& c : cases) {
        EXPECT_EQ(f.cbb1->currentText(), c.order);
        EXPECT_EQ(rows(f), c.rows) << c.order;
        QTest::keyClick(f.cbb1, Qt::Key_Down);
    }
    // Typed text is no order: the item stays.
    f.cbb1->lineEdit()->selectAll();
    QTest::keyClicks(f.cbb1, "xyz");
    QTest::keyClick(f.cbb1, Qt::Key_Return);
    EXPECT_EQ(f.cbb1->currentIndex(), 2);
    EXPECT_EQ(rows(f), cases[2].rows);

    // Bill id and type in the hidden columns; 橡皮's pair hidden while ticked.
    EXPECT_EQ(f.cell(t.billIdCol(), 3), QString::number(x1));
    EXPECT_EQ(f.cell(t.billTypeCol(), 4), "22");
    for (int c : {11, 12, t.billIdCol(), t.billTypeCol()})
        EXPECT_EQ(f.colWidth(c), 0) << c;
    for (int c : {7, 8, 9, 10})
        EXPECT_GT(f.colWidth(c), 0) << c;
    EXPECT_EQ(f.sg->model()->columnCount(), 11);
    // Figures stand at the right from the first pair on, texts at the left.
    auto align = [&f](int viewCol) {
        return f.sg->model()->index(2, viewCol).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask;
    };
    for (int c : {7, 8, 9, 10})
        EXPECT_EQ(align(c), Qt::AlignRight) << c;
    EXPECT_EQ(align(1), Qt::AlignLeft);
    f.ChbHideCol->setFocus();
    QTest::keyClick(f.ChbHideCol, Qt::Key_Space);
    EXPECT_GT(f.colWidth(11), 0);
    EXPECT_EQ(f.sg->model()->columnCount(), 13);
    QTest::keyClick(f.ChbHideCol, Qt::Key_Space);
    EXPECT_EQ(f.colWidth(12), 0);

    // 查看单据 opens the current bill row; a title row opens nothing.
    QStringList opened;
    RegisterBillWindow("22", [&opened](const QString& id, TBillFormMode) { opened << id; });
    f.sg->setFocus();
    f.sg->setCurrentIndex(f.sg->model()->index(0, 1));
    f.btnShowBill->click();
    f.sg->setCurrentIndex(f.sg->model()->index(4, 1)); // 甲商行 under the employee order
    f.btnShowBill->click();
    EXPECT_EQ(opened, QStringList{QString::number(r1)});
    ClearBillWindows();
}

// The two title rows and the serial column stay while the table scrolls
// both ways on the shown window of the screen's size.
TEST_F(UnsettledSales, TitleRowsAndFirstColumnStayWhenScrolled)
{
    // 30 more goods and 60 more unsettled sales, each with lines of them.
    for (int g = 4; g <= 33; ++g)
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                  {QString("00001%1").arg(g, 5, 10, QChar('0')), QString("G%1").arg(g), QString("商品%1").arg(g)});
    const long long first = db().scalar("select max(billid)+1 from billindex").toLongLong();
    for (long long id = first; id < first + 60; ++id) {
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ifcheck, total) "
                  "values(?, ?, '21', '2024-03-05', 'B3', 1, 10)",
                  {id, QString("XS-%1").arg(id)});
        for (int l = 0; l < 3; ++l)
            db().exec("insert into inout(billid, orderid, billtype, ptypeid, qty, total) values(?,?,'21',?,-1,-10)",
                      {id, l + 1, QString("00001%1").arg(int(4 + (id * 7 + l * 11) % 30), 5, 10, QChar('0'))});
    }
    TBP_wjs_DetailFrm f;
    f.resize(1280, 800);
    showAndWait(f);
    plat::FrozenTableView* sg = f.sg;
    ASSERT_EQ(sg->frozenRowCount(), 2);
    ASSERT_EQ(sg->frozenColCount(), 1);
    // Scrolled with the wheel, down and right.
    auto wheel = [&](QPoint angle) {
        const QPointF at = sg->viewport()->rect().center();
        QWheelEvent e(at, sg->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(sg->viewport(), &e);
    };
    for (int i = 0; i < 8; ++i) {
        wheel(QPoint(0, -120));
        wheel(QPoint(-120, 0));
    }
    ASSERT_GT(sg->verticalScrollBar()->value(), 200);
    ASSERT_GT(sg->horizontalScrollBar()->value(), 200);
    // What the table shows at a point of the viewport: its text and grid row.
    auto shown = [&](int x, int y) -> std::pair<QString, int> {
        const QPoint at = sg->viewport()->mapTo(sg, QPoint(x, y));
        QWidget* w = sg->childAt(at);
        auto* view = w ? qobject_cast<QAbstractItemView*>(w->parentWidget()) : nullptr;
        if (!view) return {};
        const QModelIndex i = view->indexAt(view->viewport()->mapFrom(sg, at));
        return {i.data().toString(), i.row()};
    };
    const int numberW = sg->columnWidth(0), titleH = sg->rowHeight(0) + sg->rowHeight(1);
    EXPECT_EQ(shown(5, 5).first, "序号");
    for (int x : {numberW + 20, 600, sg->viewport()->width() - 20}) {
        // Row 0 names the goods of the column below, row 1 says which figure.
        // A pair's name stands over both its columns.
        const int col = sg->columnAt(x);
        const int first = sg->model()->index(0, col).data().toString().isEmpty() ? col - 1 : col;
        const QString goods = sg->model()->index(0, first).data().toString();
        EXPECT_FALSE(goods.isEmpty());
        EXPECT_EQ(shown(x, 5).first, goods) << x;
        EXPECT_EQ(shown(x, titleH - 5).first, sg->model()->index(1, col).data().toString()) << x;
        EXPECT_GT(col, 7);
    }
    const int rowH = sg->rowHeight(2), foot = sg->viewport()->height() - rowH;
    for (int y : {titleH + 5, 400, foot - 5}) {
        // The serial number of the bill row beside it.
        const int row = sg->rowAt(y);
        EXPECT_EQ(shown(10, y), std::make_pair(QString::number(row - 1), row)) << y;
        EXPECT_GT(row, 8);
    }
    // The totals stay at the foot, beside their frozen title, each under its
    // column.
    const int last = sg->model()->rowCount() - 1;
    for (int y : {foot, foot + rowH - 1}) {
        EXPECT_EQ(shown(10, y), std::make_pair(QStringLiteral("合计："), last)) << y;
        for (int x : {numberW + 20, 600})
            EXPECT_EQ(shown(x, y), std::make_pair(sg->model()->index(last, sg->columnAt(x)).data().toString(), last))
                << x;
    }
    EXPECT_FALSE(sg->model()->index(last, sg->columnAt(600)).data().toString().isEmpty());
    const QString dir = qEnvironmentVariable("CORVANE_GRID_SHOTS");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(f.grab().save(QDir(dir).filePath("unsettledsales.png")));
    }
}

TEST_F(UnsettledSales, NoUnsettledSale)
{
    db().exec("delete from billindex where billtype in ('21','22')");
    TBP_wjs_DetailFrm f;
    showAndWait(f);
    EXPECT_EQ(f.table().rowCount(), 3);
    EXPECT_EQ(f.cell(0, 2), "合计：");
    EXPECT_EQ(f.cell(7, 2), "0");
    EXPECT_EQ(f.sg->model()->columnCount(), 7);
}

QString pythonWithXlrd()
{
    for (const QString& py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (QProcess::execute(py, {QStringLiteral("-c"), QStringLiteral("import xlrd")}) == 0) return py;
    return QString();
}

TEST_F(UnsettledSales, ExportReadBack)
{
    const QString python = pythonWithXlrd();
    if (python.isEmpty()) GTEST_SKIP() << "python3-xlrd is not installed";
    RegisterService(kGridXlsExport, ExportGridSourceToXls);
    TBP_wjs_DetailFrm f;
    showAndWait(f);
    for (const char* name : {"out", "out.xls"}) {
        QFile::remove(path("/out.xls"));
        hooks.expect(Expect::file("", path("/") + name));
        f.btnExp->click();
        ASSERT_TRUE(hooks.verify());
        ASSERT_TRUE(QFile::exists(path("/out.xls"))) << name;
        EXPECT_FALSE(QFile::exists(path("/out.xls.xls")));
    }
    QProcess py;
    py.start(python, {QStringLiteral("-c"),
                      QStringLiteral("import sys, json, xlrd\n"
                                     "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                     "print(json.dumps([[s.cell_value(r, c) for c in range(s.ncols)] "
                                     "for r in range(s.nrows)]))"),
                      path("/out.xls")});
    ASSERT_TRUE(py.waitForFinished(-1));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 6); // two title rows, three bills, the total
    auto row = [&](int r) {
        QStringList out;
        for (const auto& v : rows[r].toArray())
            out << v.toString();
        return out;
    };
    // Seven bill columns and the two shown pairs; 橡皮 and the ids are left out.
    EXPECT_EQ(row(0), (QStringList{"序号", "单位名称", "单据日期", "单据编号", "经手人", "摘要", "附加说明", "钢笔", "",
                                   "铅笔", ""}));
    EXPECT_EQ(row(1).mid(7), (QStringList{"数量", "金额", "数量", "金额"}));
    EXPECT_EQ(row(2), (QStringList{"1", "乙工厂", "2024-03-05", code(x1), "张三", "摘要" + QString::number(x1),
                                   "说明" + QString::number(x1), "2", "20", "1", "15"}));
    EXPECT_EQ(row(5), (QStringList{"合计：", "", "", "", "", "", "", "1", "10", "3", "45"}));
}

// 130 more goods sold on credit give more columns than a .xls sheet takes:
// "*.XLS" is refused with the advice, in the window's full-width
// punctuation, and "*.HTML", which the dialog offers, writes every column.
TEST_F(UnsettledSales, ExportTooWideForXlsGoesToHtml)
{
    RegisterService(kGridXlsExport, ExportGridSourceToXls);
    const long long id = header("21", "B4", 130 * 7.5, 0, 0, 130, "2024-03-05", "0000100001");
    for (int i = 0; i < 130; ++i) {
        const QString goods = QStringLiteral("09%1").arg(i, 3, 10, QLatin1Char('0'));
        db().exec("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                  {goods, goods, QStringLiteral("货品𪚥%1").arg(i)});
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total, lastprice) "
                  "values('0000100001', ?, 1000, 5, 5000, 5)",
                  {goods});
        db().exec("insert into salebill(billid, orderid, ptypeid, qty, price, total, comment) values(?,?,?,1,7.5,7.5,'')",
                  {id, i + 1, goods});
    }
    ASSERT_TRUE(PostBill(QString::number(id), "21"));
    TBP_wjs_DetailFrm f;
    showAndWait(f);
    int shown = 0;
    for (int c = 0; c < f.table().colCount(); ++c)
        if (f.colWidth(c) != 0) ++shown;
    ASSERT_GT(shown, 256);
    hooks.expect(Expect::file("数据导出", path("/wide")));
    hooks.expect(Expect::notice(QStringLiteral("表格共%1列，超过了.xls文件每个工作表最多256列的限制，请导出为.html文件！").arg(shown)));
    f.btnExp->click();
    EXPECT_FALSE(QFile::exists(path("/wide.xls")));
    hooks.expect(Expect::file("数据导出", path("/wide"), "*.HTML"));
    f.btnExp->click();
    ASSERT_TRUE(hooks.verify());
    QFile sheet(path("/wide_files/Sheet0.htm"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(sheet.readAll());
    for (const char* goods : {"货品𪚥0<", "货品𪚥129<"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(goods))) << goods;
}

// ---- business report over posted bills ----

class BusinessDay : public SettleFixture { };

TEST_F(BusinessDay, MoneyMeasuresAndTheRowsOfADay)
{
    moneyBill("23", 500, {}, "B1", "000010000400001"); // received into the bank
    moneyBill("13", 300, {}, "B2");                   // paid from cash
    cashExpense(100);
    const long long sale = goodsBill("21", {{"1", 10, 17.979}}, 0, "B1"); // 179.79 at cost 50
    goodsBill("21", {{"2", 1, 9}}, 0, "B1", false);                        // a draft
    const long long gone = goodsBill("21", {{"3", 2, 30}}, 0, "B3");
    reverse(gone, "21");
    const long long copied = copy(sale, "21");

    const std::vector<BusinessRow> rows = DailyBusiness("2024-03-05");
    struct Case {
        long long id;
        double total, lr, hk, fk, fy;
    };
    const Case cases[] = {
        {1, 0, 0, 500, 0, 0},   {2, 0, 0, 0, 300, 0},     {3, 0, 0, 0, 100, 100}, {sale, 179.79, 129.79, 0, 0, 0},
        {5, 0, 0, 0, 0, 0},     {gone, 0, 0, 0, 0, 0},    {gone + 1, 0, 0, 0, 0, 0}, // the red pair
        {copied, 0, 0, 0, 0, 0}, // the copy carries the sale's code
    };
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(rows[i].key, code(c.id)) << i;
        EXPECT_EQ(rows[i].m.total, plat::num::Decimal(c.total)) << i;
        EXPECT_EQ(rows[i].m.lr, plat::num::Decimal(c.lr)) << i;
        EXPECT_EQ(rows[i].m.hk, plat::num::Decimal(c.hk)) << i;
        EXPECT_EQ(rows[i].m.fk, plat::num::Decimal(c.fk)) << i;
        EXPECT_EQ(rows[i].m.fy, plat::num::Decimal(c.fy)) << i;
    }

    // The day's total counts the sale once.
    TQrySaleYMDStatFrm f;
    f.Mode = "D";
    f.Day = "2024-03-05";
    showAndWait(f);
    const int last = f.sg->rowCount() - 1;
    EXPECT_EQ(f.sg->cell(0, last), "合计");
    EXPECT_EQ(f.sg->cell(2, last), "179.79");
    EXPECT_EQ(f.sg->cell(6, last), "500");
    EXPECT_EQ(f.sg->cell(7, last), "400");
    EXPECT_EQ(f.sg->cell(8, last), "100");
}

TEST_F(BusinessDay, RateOfTheTotalsAndMonthlyNetProfit)
{
    goodsBill("21", {{"1", 10, 10}}, 0, "B1");             // 100 at cost 50
    goodsBill("21", {{"2", 10, 6}}, 0, "B1", true, "2024-03-06"); // 60 at cost 50
    cashExpense(30);
    TQrySaleYMDStatFrm f;
    f.Mode = "M";
    f.BeginDate = "2024-03-01";
    f.EndDate = "2024-03-31";
    showAndWait(f);
    ASSERT_EQ(f.sg->rowCount(), 4);
    EXPECT_EQ(f.sg->cell(5, 1), "0.50");
    EXPECT_EQ(f.sg->cell(5, 2), "0.17");
    EXPECT_EQ(f.sg->cell(4, 3), "60");
    EXPECT_EQ(f.sg->cell(5, 3), "0.38"); // 60 / 160, not 0.5 + 0.17
    EXPECT_EQ(f.sg->cell(10, 3), "30");  // 60 - 30

    f.Mode = "Y";
    f.FormShow();
    EXPECT_EQ(f.sg->cell(5, 13), "0.38");
    EXPECT_EQ(f.sg->cell(10, 13), "30");
}

} // namespace
