// The bill-row list mould on a toy list of one account's journal rows:
// columns and hidden cells, the red filter and the running balance, the
// empty result, opening bills by key and mouse, totals, sorting, printing
// and widths.
#include "../support/fixture.h"
#include "common/billwindows.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "common/querycondition.h"
#include "platform/stringgrid.h"
#include "query/billrowlist.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using plat::ui::Expect;

const QString Account = QStringLiteral("09001");

// Columns 1 to 6, colCount 7; the bill id, type and red mark beyond them.
enum { CDate = 1, CCode, CType, CAmount, CBalance, CIncrease, ColCount, CId = 8, CBillType = 9, CRed = 12 };

// The toy list's dates, set by each test.
QueryCondition toyDates;

BillRowListDesc toyDesc()
{
    BillRowListDesc d;
    d.caption = "账户流水";
    d.select = [] {
        return plat::Sql("select i.billid, i.billtype, i.billcode, g.billdate, g.total, i.redword "
                         "from listtable g left join billindex i on i.billid=g.billid");
    };
    d.where = [] {
        plat::Sql w = plat::Sql::subtree(u"g.atypeid", Account);
        w.andWhere(plat::Sql("g.billdate between ? and ?", {toyDates.beginDate, toyDates.endDate}));
        return w;
    };
    d.dates = [] { return std::pair(toyDates.beginDate, toyDates.endDate); };
    d.orderBy = "order by i.billid";
    d.columns = {
        {"日期", "billdate", 90, ListFormat::Date},
        {"编号", "billcode"},
        {"类型", "billtype", -1, ListFormat::BillType},
        {"金额", "total"},
        {"余额", ""},
        {"增加", [](const plat::Row& r) { return r.num("total") > 0 ? r.str("total") : QString(); }, -1, true},
    };
    d.colCount = ColCount;
    d.idCol = CId;
    d.typeCol = CBillType;
    d.redCol = CRed;
    d.redItems = {"全部", "不显示红冲"};
    d.emptyNotice = "没有流水！";
    d.balances = {{CBalance, "total",
                   [] { return plat::Sql("select coalesce(sum(total),0) from b_atype where typeid=?", {Account}); },
                   "listtable", "total", [] { return plat::Sql::subtree(u"atypeid", Account); }}};
    d.openingName = "labOpen";
    d.openingCaption = "此前余额：";
    d.twoLines = true;
    d.buttons = {{"btnOpen", "查看单据&S", ListButtonRole::Open},
                 {"btnPrint", "打印&P", ListButtonRole::Print},
                 {"btnClose", "关闭&X", ListButtonRole::Close}};
    d.totalColumns = {CAmount};
    d.statusTotals = {{"金额合计：", CAmount}};
    d.widthKey = "toylist";
    d.printKey = "ToyList";
    d.printPairs = {{"查询时间", "LabDate"}, {"此前余额", "labOpen"}, {"报表标题", nullptr}};
    d.loadOnShow = true;
    return d;
}

class ToyList : public TBillRowListFrm {
public:
    explicit ToyList(BillRowListDesc d = toyDesc()) : TBillRowListFrm(nullptr, std::move(d))
    {
        setObjectName("ToyList");
    }
};

class BillRowList : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        state->LoadSysData();
        state->IsAdmin = true;
        toyDates.beginDate = "2024-03-01";
        toyDates.endDate = "2024-03-31";
        db().exec("insert into b_atype(typeid, parid, usercode, fullname, total) values(?, '00000', '901', '流水账户', 100)",
                  {Account});
        row("T1", "13", "2024-02-20", 10);      // before the range
        row("T2", "13", "2024-03-02", 9);
        row("T3", "23", "2024-03-05", -20);
        row("T4", "13", "2024-03-10", 10, 1);  // reversed
        row("T5", "13", "2024-03-11", -10, 1); // its red bill
        row("T6", "23", "2024-03-20", 100);
        row("T7", "13", "2024-04-02", 5); // after the range
        row("T8", "13", "2024-03-25", -3, 1); // a red bill in the range
        row("T9", "13", "2024-02-25", 3, 1);  // reversing a bill before it
        ClearBillWindows();
        for (const char* t : {"13", "23"})
            RegisterBillWindow(t, [this, t](const QString& id, TBillFormMode mode) {
                opened << QString(t) + ":" + code(id) + ":" + QString::number(int(mode));
            });
    }
    void TearDown() override
    {
        ClearBillWindows();
        SetPrintFrontEnd({});
        ProgramFixture::TearDown();
    }
    void row(const QString& code, const QString& type, const QString& date, double total, int red = 0)
    {
        const int id = db().scalar("select coalesce(max(billid),0)+1 from billindex").toInt();
        db().exec("insert into billindex(billid, billcode, billtype, billdate, ifcheck, redword) values(?,?,?,?,1,?)",
                  {id, code, type, date, red});
        db().exec("insert into listtable(billid, billdate, billtype, atypeid, total) values(?,?,?,?,?)",
                  {id, date, type, Account, total});
    }
    QString code(const QString& id) { return db().scalar("select billcode from billindex where billid=?", {id}).toString(); }
    // Code, amount and balance of the listed rows, "|" between.
    static QStringList rows(const TBillRowListFrm& f)
    {
        QStringList out;
        for (int r = 1; r <= f.billRows(); ++r)
            out << f.sg->cell(CCode, r) + "|" + f.sg->cell(CAmount, r) + "|" + f.sg->cell(CBalance, r);
        return out;
    }
    // The colour a cell's text shows in: its row's own, else the grid's.
    static QColor fontColor(const plat::StringGrid& g, int col, int row)
    {
        const QVariant own = g.model()->index(row - 1, col - 1).data(Qt::ForegroundRole);
        return own.isValid() ? own.value<QColor>() : g.palette().color(QPalette::Text);
    }
    // Shows the window and waits until it is on screen.
    static void show(QWidget& w)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    static QPoint cellCentre(const plat::StringGrid& g, int col, int row)
    {
        return g.visualRect(g.model()->index(row - 1, col - 1)).center();
    }
    QStringList opened;
};

QString amt(double v)
{
    return FormatAmount(plat::num::numberText(v));
}

TEST_F(BillRowList, ColumnsHiddenCellsAndRedRows)
{
    ToyList w;
    EXPECT_TRUE(w.FormShow());
    plat::StringGrid* sg = w.sg;
    EXPECT_EQ(w.windowTitle(), "账户流水");
    EXPECT_EQ(sg->colCount(), ColCount);
    EXPECT_EQ(sg->rowTexts(0).mid(0, ColCount), (QStringList{"序号", "日期", "编号", "类型", "金额", "余额", "增加"}));
    EXPECT_EQ(sg->colWidth(CDate), 90);
    EXPECT_EQ(w.LabDate->text(), "查询时间：2024-03-01 至 2024-03-31      ");
    // Row 2: T3, a receipt of -20; its id, type and red mark beyond the columns.
    const QStringList r2 = sg->rowTexts(2);
    EXPECT_EQ(r2.mid(0, ColCount), (QStringList{"2", "2024-03-05", "T3", BillTypeName("23"), "-20", amt(-2), ""}));
    EXPECT_EQ(code(sg->cell(CId, 2)), "T3");
    EXPECT_EQ(sg->cell(CBillType, 2), "23");
    EXPECT_EQ(sg->cell(CRed, 2), "0");
    EXPECT_EQ(w.RowBillType(2), "23");
    // Red pairs in red, the others in black.
    EXPECT_EQ(fontColor(*sg, CCode, 3), QColor(Qt::red));
    EXPECT_EQ(fontColor(*sg, CBalance, 4), QColor(Qt::red));
    EXPECT_EQ(fontColor(*sg, CCode, 2), QColor(Qt::black));

    // Without the cost right a cost column reads "*" where it has text.
    state->IsAdmin = false;
    state->UserRights = QString(100, '1');
    state->UserRights[89] = '0';
    w.LoadList();
    EXPECT_EQ(sg->cell(CIncrease, 1), "*");
    EXPECT_EQ(sg->cell(CIncrease, 2), "");
    EXPECT_EQ(sg->cell(CAmount, 1), "9");
}

TEST_F(BillRowList, RunningBalanceStartsFromTheLiveBalanceWhateverTheFilter)
{
    const struct {
        const char* name;
        const char* begin;
        const char* end;
        int filter;
        const char* opening;
        QStringList rows;
    } cases[] = {
        // 100 now, less 9 - 20 + 10 - 10 + 100 - 3 + 5 since the begin date;
        // the row after the end date is not listed, so the last balance is
        // the one at the end date.
        {"range", "2024-03-01", "2024-03-31", 0, "9",
         {"T2|9|" + amt(18), "T3|-20|" + amt(-2), "T4|10|" + amt(8), "T5|-10|" + amt(-2), "T6|100|" + amt(98),
          "T8|-3|" + amt(95)}},
        // Red rows leave the list, not the opening (T8's partner is before it).
        {"red filter", "2024-03-01", "2024-03-31", 1, "9",
         {"T2|9|" + amt(18), "T3|-20|" + amt(-2), "T6|100|" + amt(98)}},
        {"to the end", "2024-03-01", "2024-12-31", 1, "9",
         {"T2|9|" + amt(18), "T3|-20|" + amt(-2), "T6|100|" + amt(98), "T7|5|" + amt(103)}},
        {"earlier begin", "2024-02-01", "2024-03-04", 0, "-4",
         {"T1|10|" + amt(6), "T2|9|" + amt(15), "T9|3|" + amt(18)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toyDates.beginDate = c.begin;
        toyDates.endDate = c.end;
        ToyList w;
        w.CbSearchType->setCurrentIndex(c.filter);
        w.FormShow();
        EXPECT_EQ(w.label("labOpen")->text(), c.opening);
        EXPECT_DOUBLE_EQ(w.openingBalance(0), QString(c.opening).toDouble());
        EXPECT_EQ(rows(w), c.rows);
    }
    // A change of the filter reloads at once.
    toyDates.beginDate = "2024-03-01";
    toyDates.endDate = "2024-03-31";
    ToyList w;
    w.FormShow();
    w.CbSearchType->setCurrentIndex(1);
    EXPECT_EQ(w.billRows(), 3);
    w.CbSearchType->setCurrentIndex(0);
    EXPECT_EQ(w.billRows(), 6);
}

TEST_F(BillRowList, EmptyResultSaysSoAndClearsKeepsOrClosesAsDescribed)
{
    const struct {
        EmptyResult rule;
        bool keepsRows;
        bool shownEmpty;
    } cases[] = {
        {EmptyResult::Cleared, false, true},
        {EmptyResult::Kept, true, true},
        {EmptyResult::ClosedAtOpening, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.rule));
        BillRowListDesc d = toyDesc();
        d.empty = c.rule;
        toyDates.beginDate = "2024-03-01";
        toyDates.endDate = "2024-03-31";
        ToyList w(d);
        ASSERT_TRUE(w.FormShow());
        toyDates.beginDate = "2025-01-01";
        toyDates.endDate = "2025-01-31";
        hooks.expect(Expect::notice("没有流水！"));
        EXPECT_EQ(w.LoadList(), 0);
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(w.sg->cell(CCode, 1), c.keepsRows ? "T2" : "");
        EXPECT_EQ(w.billRows(), c.keepsRows ? 6 : 0);
        EXPECT_EQ(w.sg->cell(0, 7), c.keepsRows ? "合计" : "");
        EXPECT_EQ(w.label("labOpen")->text(), "100"); // nothing moved since

        // Opening on an empty range.
        hooks.modalsShown.clear();
        hooks.expect(Expect::notice("没有流水！"));
        ToyList fresh(d);
        ShowBillRowList(fresh);
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(hooks.modalsShown.size(), c.shownEmpty ? 1u : 0u);
    }
}

TEST_F(BillRowList, BillsOpenFromTheButtonDoubleClickAndEnter)
{
    enum How { Button, DoubleClick, Enter };
    const struct {
        const char* name;
        How how;
        bool enterOpens;
        int row;
        const char* opened; // "" for nothing
    } cases[] = {
        {"button", Button, false, 2, "23:T3:2"},
        {"double-click", DoubleClick, false, 1, "13:T2:2"},
        {"enter where it opens", Enter, true, 3, "13:T4:2"},
        {"enter where it does not", Enter, false, 3, ""},
        {"double-click on the total row", DoubleClick, false, 7, ""},
        {"enter on the total row", Enter, true, 7, ""},
        {"button on the total row", Button, true, 7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        BillRowListDesc d = toyDesc();
        d.enterOpens = c.enterOpens;
        ToyList w(d);
        show(w);
        ASSERT_EQ(w.billRows(), 6);
        QTest::mouseClick(w.sg->viewport(), Qt::LeftButton, {}, cellCentre(*w.sg, CCode, c.row));
        ASSERT_EQ(w.sg->currentRow(), c.row);
        switch (c.how) {
        case Button:
            QTest::mouseClick(w.button("btnOpen"), Qt::LeftButton);
            break;
        case DoubleClick:
            QTest::mouseDClick(w.sg->viewport(), Qt::LeftButton, {}, cellCentre(*w.sg, CCode, c.row));
            break;
        case Enter:
            QTest::keyClick(w.sg, Qt::Key_Return);
            break;
        }
        EXPECT_EQ(opened, *c.opened ? QStringList{c.opened} : QStringList{});
        EXPECT_TRUE(w.isVisible()); // Enter presses no button
        w.reject();
    }
}

TEST_F(BillRowList, TotalsAndSortingByANumberColumn)
{
    BillRowListDesc d = toyDesc();
    d.sortable = true;
    ToyList w(d);
    show(w);
    plat::StringGrid* sg = w.sg;
    ASSERT_EQ(sg->rowCount(), 8);
    EXPECT_EQ(sg->cell(0, 7), "合计");
    EXPECT_EQ(sg->cell(CAmount, 7), "86");
    EXPECT_EQ(sg->cell(CCode, 7), "");
    EXPECT_EQ(sg->model()->index(6, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0x95));
    EXPECT_EQ(w.findChild<QLabel*>("stb0")->text(), "金额合计：86");

    // A click on the amount title sorts by number, not by text; the row
    // numbers and the total row stay, the hidden cells and colours travel.
    QHeaderView* header = sg->horizontalHeader();
    const QPoint title(header->sectionViewportPosition(CAmount - 1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    auto column = [sg](int col) {
        QStringList out;
        for (int r = 1; r < sg->rowCount(); ++r)
            out << sg->cell(col, r);
        return out;
    };
    EXPECT_EQ(column(CAmount), (QStringList{"-20", "-10", "-3", "9", "10", "100", "86"}));
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", "4", "5", "6", "合计"}));
    EXPECT_EQ(code(sg->cell(CId, 1)), "T3");
    EXPECT_EQ(fontColor(*sg, CCode, 2), QColor(Qt::red));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(column(CAmount), (QStringList{"100", "10", "9", "-3", "-10", "-20", "86"}));
    // A column with text in it sorts as text.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(CCode - 1) + 5, header->height() / 2));
    EXPECT_EQ(column(CCode), (QStringList{"T2", "T3", "T4", "T5", "T6", "T8", ""}));
}

// Amounts shown to the amount decimals total as the exact sum of their
// figures rounded once: three rows of 0.3333 (one 0.3334) show 0.33 each
// and total 1, not 0.99.
TEST_F(BillRowList, TotalsAreTheFiguresSummedNotTheirRoundedTexts)
{
    db().exec("delete from listtable");
    db().exec("delete from billindex");
    row("R1", "13", "2024-03-02", 0.3333);
    row("R2", "13", "2024-03-03", 0.3333);
    row("R3", "13", "2024-03-04", 0.3334);
    BillRowListDesc d = toyDesc();
    d.columns[CAmount - 1].format = ListFormat::Amount;
    ToyList w(d);
    w.resize(1280, 800);
    show(w);
    plat::StringGrid* sg = w.sg;
    ASSERT_EQ(sg->rowCount(), 5);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(sg->cell(CAmount, r), "0.33");
    EXPECT_EQ(sg->cell(0, 4), "合计");
    EXPECT_EQ(sg->cell(CAmount, 4), "1");
    EXPECT_EQ(w.findChild<QLabel*>("stb0")->text(), "金额合计：1");
}

// Figures, summed columns and balances stand right; any other column only
// while every filled cell in it is a number, the last row too.
TEST_F(BillRowList, ColumnsOfNumbersAloneStandRight)
{
    auto alignments = [](BillRowListDesc d) {
        ToyList w(std::move(d));
        w.resize(1280, 800);
        show(w);
        QString out;
        for (int c : {CDate, CCode, CType, CAmount, CBalance, CIncrease})
            out += (w.sg->colAlignment(c) & Qt::AlignHorizontal_Mask) == Qt::AlignRight ? 'R' : 'L';
        return out;
    };
    EXPECT_EQ(alignments(toyDesc()), "LLLRRR");
    BillRowListDesc words = toyDesc();
    words.columns[CIncrease - 1].text = [](const plat::Row& r) {
        return r.str("billcode") == "T8" ? QStringLiteral("n/a") : r.str("total");
    };
    EXPECT_EQ(alignments(words), "LLLRRL");
    // The same text down every row: looked at once, and a word.
    BillRowListDesc same = toyDesc();
    same.columns[CIncrease - 1].text = [](const plat::Row&) { return QStringLiteral("同"); };
    EXPECT_EQ(alignments(same), "LLLRRL");
}

TEST_F(BillRowList, PrintPairsAndWidthsUnderTheirKeys)
{
    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    db().exec("insert into colconfig(billtype, w1, w2, w6) values('toylist', 90, 111, 50)");
    BillRowListDesc d = toyDesc();
    d.hideFrom = CIncrease;
    ToyList w(d);
    show(w);
    EXPECT_EQ(w.sg->colWidth(CCode), 111);
    EXPECT_EQ(w.sg->colWidth(CIncrease), 0);
    QTest::mouseClick(w.button("btnPrint"), Qt::LeftButton);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "ToyList");
    EXPECT_EQ(got[0].grid, w.sg);
    using P = std::pair<QString, QString>;
    EXPECT_EQ(got[0].pairs, (std::vector<P>{{"查询时间", "查询时间：2024-03-01 至 2024-03-31"},
                                            {"此前余额", "9"},
                                            {"报表标题", "账户流水"}}));
    // Esc closes and keeps the widths.
    w.sg->setColWidth(CCode, 77);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(db().scalar("select w2 from colconfig where billtype='toylist'").toInt(), 77);
}

} // namespace
