// The sales rankings: subtree figures per level, the leaf lists, the query
// condition, the drill into the detail list and the menu commands.
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "common/querywindows.h"
#include "platform/stringgrid.h"
#include "shell/mainfrm.h"
#include "statfixture.h"
#include "statistics/register.h"
#include "statistics/salerankfrm.h"
#include "query/conditionfrm.h"
#include "report/output/qelui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Fixture for the rankings by goods, partner, employee, warehouse and second employee. It stores a
// small goods tree and four journal facts; the tests load a ranking over them and compare columns
// 0, 2 and 7 to 13 as text. After returns 甲 comes to 8 pieces, amount 40 and cost 24, and 乙 to 5,
// 20 and 15, which is where most expected strings come from.
class SaleRank : public StatFixture {
protected:
    QueryCondition cond; // the windows' condition
    void SetUp() override
    {
        StatFixture::SetUp();
        // Goods: folder 饮料 with 甲 and 乙, and 丙 on its own.
        tree("b_ptype", "00001", "00000", 2, "饮料");
        // A child's id is its parent's id followed by five more digits, so 0000100001 lies under
        // 00001.
        tree("b_ptype", "0000100001", "00001", 0, "甲");
        tree("b_ptype", "0000100002", "00001", 0, "乙");
        tree("b_ptype", "00002", "00000", 0, "丙");
        tree("b_btype", "00001", "00000", 0, "东方");
        tree("b_btype", "00002", "00000", 0, "西方");
        // 甲: 10 sold at 5 (cost 3) to 东方, 2 returned at 5 (cost 3).
        fact("2026-03-05", "21", "0000100001", "00001", -10, -50, -30);
        // Sales are stored negative and returns positive, so this takes 2 pieces, 10 in amount and
        // 6 in cost off the sale above.
        fact("2026-03-06", "22", "0000100001", "00001", 2, 10, 6);
        // 乙: 5 sold at 4 (cost 3) to 西方, in April.
        fact("2026-04-01", "21", "0000100002", "00002", -5, -20, -15);
        // 丙: a purchase, never a sale.
        fact("2026-03-07", "11", "00002", "00001", 10, 30, 30);
        cond.beginDate = "2026-01-01";
        cond.endDate = "2026-12-31";
        // This condition is what keeps the purchase of 丙 out of the ranking.
        cond.billTypes = plat::Sql::in(u"billtype", QStringList{"21", "22"});
    }
    // Columns 0, 2 and 7 to 13 of each row below the titles.
    static QStringList rows(const TTreeLevelFrm& f)
    {
        QStringList out;
        // Starts below the titles and runs to the end, so the total row comes last in the result.
        for (int r = 1; r < f.sg->rowCount(); ++r) {
            QStringList cells{f.sg->cell(0, r), f.sg->cell(2, r)};
            for (int c = 7; c <= 13; ++c)
                cells << f.sg->cell(c, r);
            out << cells.join('|');
        }
        return out;
    }
};

// The folder row adds up its children: 8 + 5 = 13 pieces, 40 + 20 = 60 and 24 + 15 = 39. Prices
// are worked out from these sums, 60 / 13 = 4.62 and 39 / 13 = 3, and so is the rate, 21 / 60 =
// 0.35. The total row leaves both price columns blank.
TEST_F(SaleRank, GoodsLevelsSumTheirSubtreeNetOfReturns)
{
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "商品销售排行榜");
    EXPECT_EQ(f.sg->cell(7, 0), "销售数量");
    EXPECT_EQ(f.sg->cell(13, 0), "利润率");
    EXPECT_EQ(f.sg->cell(20, 0), "typeid");
    EXPECT_EQ(rows(f),
              QStringList({"1...↘|饮料|13|4.62|60|3|39|21|0.35", "2|丙|0|0|0|0|0|0|0", "合计||13||60||39|21|0.35"}));
    // The first row is the current one after FormShow; being a folder, it opens its level.
    f.DoubleClick();
    EXPECT_EQ(f.CurParId, "00001");
    EXPECT_EQ(rows(f),
              QStringList({"1|甲|8|5|40|3|24|16|0.40", "2|乙|5|4|20|3|15|5|0.25", "合计||13||60||39|21|0.35"}));
    // Sorting by the amount keeps the numbers and the total row in place.
    f.SortBy(9);
    EXPECT_EQ(rows(f),
              QStringList({"1|乙|5|4|20|3|15|5|0.25", "2|甲|8|5|40|3|24|16|0.40", "合计||13||60||39|21|0.35"}));
}

TEST_F(SaleRank, ConditionFiltersByDatePartnerAndBillType)
{
    struct Case {
        const char* name;
        const char* begin;
        const char* end;
        const char* btype;
        // Without returns 甲 shows the full sale of 10; with returns alone it shows -2 and -10, and
        // a rate of 0.40 as both amounts are negative. An empty list matches no bill, which gives
        // zeros and not the full figures.
        QStringList types;
        QStringList rows;
    } cases[] = {
        {"march", "2026-03-01", "2026-03-31", "", {"21", "22"}, {"1|甲|8|5|40|3|24|16|0.40", "2|乙|0|0|0|0|0|0|0"}},
        {"partner",
         "2026-01-01",
         "2026-12-31",
         "00002",
         {"21", "22"},
         {"1|甲|0|0|0|0|0|0|0", "2|乙|5|4|20|3|15|5|0.25"}},
        {"sales only", "2026-03-01", "2026-03-31", "", {"21"}, {"1|甲|10|5|50|3|30|20|0.40", "2|乙|0|0|0|0|0|0|0"}},
        {"returns only", "2026-01-01", "2026-12-31", "", {"22"}, {"1|甲|-2|5|-10|3|-6|-4|0.40", "2|乙|0|0|0|0|0|0|0"}},
        {"no bill type", "2026-01-01", "2026-12-31", "", {}, {"1|甲|0|0|0|0|0|0|0", "2|乙|0|0|0|0|0|0|0"}},
    };
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    f.LoadLevel("00001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.Condition.beginDate = c.begin;
        f.Condition.endDate = c.end;
        f.Condition.btypeId = c.btype;
        f.Condition.billTypes = plat::Sql::in(u"billtype", c.types);
        f.LoadLevel(f.CurParId);
        // The first two rows are the goods; the total row is left out of the comparison.
        EXPECT_EQ(rows(f).mid(0, 2), c.rows);
    }
}

TEST_F(SaleRank, LeafListsAndEmptyTotals)
{
    // A leaf whose rows cancel out has facts (item 1) and a rate of 0.
    fact("2026-05-01", "21", "00002", "00001", -1, -7, -2);
    fact("2026-05-02", "22", "00002", "00001", 1, 7, 2);
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    // Index 1 lists the leaves that have facts, from every folder in one list; index 2 lists those
    // without. 丙 belongs to the first although its figures are 0, because its sale and return both
    // count as facts.
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(rows(f),
              QStringList({"1|甲|8|5|40|3|24|16|0.40", "2|乙|5|4|20|3|15|5|0.25", "3|丙|0|0|0|0|0|0|0",
                           "合计||13||60||39|21|0.35"}));
    f.Condition.beginDate = "2026-03-01";
    f.Condition.endDate = "2026-03-31";
    // The new dates take effect through the change of index. A combo box signals a change only
    // when the index differs, which is why the test moves between 1 and 2. In March 乙 has no sale
    // yet, and the purchase of 丙 does not count.
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(rows(f), QStringList({"1|乙|0|0|0|0|0|0|0", "2|丙|0|0|0|0|0|0|0", "合计||0||0||0|0|"}));
    // No bill type: no leaf has facts; the rows stay, blank, under a total.
    f.Condition.billTypes = plat::Sql::in(u"billtype", QStringList{});
    f.CbSortType->setCurrentIndex(1);
    // The two blank rows are those of the list before, which held 乙 and 丙. With an amount of 0 the
    // total row leaves its rate blank.
    EXPECT_EQ(rows(f), QStringList({"||||||||", "||||||||", "合计||0||0||0|0|"}));
}

TEST_F(SaleRank, QueryConditionReloadsTheLevel)
{
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    f.LoadLevel("00001");
    // The handler fills in the dialog as a user would. With returns unticked the condition is left
    // with type 21 alone, so 甲 goes from 8 to its full 10 while the window stays in the folder.
    hooks.onWindow("TLongQueryConditionFrm", [](QDialog* d) {
        auto* dlg = static_cast<TLongQueryConditionFrm*>(d);
        dlg->FormShow();
        EXPECT_FALSE(dlg->edtPtype->isVisibleTo(dlg));
        dlg->ChkSaleBack->setChecked(false);
        dlg->DtpBegin->setDate(QDate(2026, 1, 1));
        dlg->DtpEnd->setDate(QDate(2026, 12, 31));
        dlg->Ok();
        return int(QDialog::Accepted);
    });
    f.QueryCondition();
    EXPECT_EQ(f.Condition.billTypes, plat::Sql::in(u"billtype", QStringList{"21"}));
    EXPECT_EQ(f.CurParId, "00001");
    EXPECT_EQ(rows(f).first(), "1|甲|10|5|50|3|30|20|0.40");
}

TEST_F(SaleRank, PartnerRankingAndItsTotalRate)
{
    TQryBtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "客户销售排行榜");
    EXPECT_EQ(f.sg->cell(1, 0), "单位编号");
    EXPECT_EQ(f.sg->cell(3, 0), "单位电话");
    // 东方 bought 10 and returned 2, so it shows 8; the purchase booked under the same partner has
    // another bill type. The total rate is 21 / 60, not the sum or the mean of 0.40 and 0.25.
    EXPECT_EQ(rows(f),
              QStringList({"1|东方|8|5|40|3|24|16|0.40", "2|西方|5|4|20|3|15|5|0.25", "合计||13||60||39|21|0.35"}));
}

// The goods and partner rankings printed through the print front end with
// their delivered templates: the total row holds the window's sums and its
// rate of the totals.
TEST_F(SaleRank, PrintedTotalRowIsTheWindows)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    TQryPtypeSaleStatFrm goods(nullptr, cond);
    TQryBtypeSaleStatFrm partners(nullptr, cond);
    // The list type is spelled out because the two pointers have different types and a plain
    // braced list could not be deduced.
    for (TSaleRankFrm* f : std::initializer_list<TSaleRankFrm*>{&goods, &partners}) {
        f->resize(1280, 800);
        f->show();
        const PrintedTotals p = printThroughFrontEnd(hooks, path(f->objectName() + ".pdf"),
                                                     [&] { QTest::mouseClick(f->btnPrint, Qt::LeftButton); });
        expectWindowTotals(p, *f->sg, f->windowTitle(), {QStringLiteral("利润率")});
    }
}

TEST_F(SaleRank, CostsHiddenWithoutTheRight)
{
    MainFrm->IsAdmin = false;
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    f.LoadLevel("00001");
    // Profit and rate are masked together with the costs, since amount less profit would give the
    // cost away: 40 - 16 = 24. In the total row the same figures read 0.
    EXPECT_EQ(rows(f), QStringList({"1|甲|8|5|40|*|*|*|*", "2|乙|5|4|20|*|*|*|*", "合计||13||60||0|0|0"}));
}

TEST_F(SaleRank, LeafActionDrillsWithTheRowAndItsName)
{
    QStringList opened;
    StatDetailRequest drilled;
    // Collects every request as text to show which actions drilled at all, and keeps the latest
    // one whole for the checks on the partner ranking.
    RegisterWindow(kStatDetailWindow, [&](QWidget*, const StatDetailRequest& r) {
        opened << r.mode + ":" + r.drillId + ":" + r.drillName;
        drilled = r;
    });
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    f.Detail(); // a folder: nothing
    // Row 3 is the total at the top level, after 饮料 and 丙. Detail and a double click must both
    // leave it alone.
    f.SelectRow(3);
    f.Detail(); // the total row: nothing
    f.DoubleClick();
    f.SelectRow(1);
    f.DoubleClick();
    f.SelectRow(2);
    f.Detail();
    // One entry in the list proves that the four actions before it opened nothing. The name
    // arrives with the same trailing blanks as the labels on the window.
    EXPECT_EQ(opened, QStringList({"ptypesale:0000100002:乙    "}));
    EXPECT_EQ(f.CurParId, "00001");

    TQryBtypeSaleStatFrm b(nullptr, cond);
    b.FormShow();
    b.DoubleClick();
    EXPECT_EQ(drilled.drillId, "00001");
    EXPECT_EQ(drilled.drillName, "东方    ");
    // The partner that was drilled into is also written into the condition handed to the detail
    // list.
    EXPECT_EQ(drilled.condition.btypeName, "东方    ");
    EXPECT_TRUE(opened.last().startsWith("btypesale:"));
}

TEST_F(SaleRank, LabelsAndPrintPairs)
{
    MainFrm->Etype2Caption = "业务员";
    cond.ktypeName = "全部仓库";
    cond.btypeName = "东方";
    cond.etypeName = "全部职员";
    cond.etype2Name = "全部业务员";
    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.FormShow();
    EXPECT_EQ(f.LabBtype->text(), "东方    ");
    EXPECT_EQ(f.LblEtype2->text(), "业务员:");
    f.Print();
    TQryEtype2SaleStatFrm e2(nullptr, cond);
    e2.FormShow();
    EXPECT_EQ(e2.windowTitle(), "业务员销售排行榜");
    // The second-employee ranking takes its labels when it opens only.
    e2.Condition.btypeName = "西方";
    e2.LoadLevel(e2.CurParId);
    EXPECT_EQ(e2.LabBtype->text(), "东方    ");
    e2.Print();
    // The front end refers to a local of this test, so it is taken out as soon as both prints are
    // done.
    SetPrintFrontEnd(nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].key, "QryPtypeSaleStat");
    using P = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(got[0].pairs,
              P({{"仓库", "全部仓库"}, {"单位", "东方"}, {"经手人", "全部职员"}, {"业务员", "全部业务员"}}));
    EXPECT_EQ(got[1].key, "QryEtype2SaleStat");
    // The second-employee ranking prints the goods in place of its own dimension. The pair is
    // blank because cond sets no goods name.
    EXPECT_EQ(got[1].pairs, P({{"仓库", "全部仓库"}, {"单位", "东方"}, {"经手人", "全部职员"}, {"商品", ""}}));
}

TEST_F(SaleRank, CommandsShowTheirConditionWithTheOwnRowHidden)
{
    struct Case {
        const char* command;
        const char* window;
        // Points to the member for the edit field whose row must be hidden, so that one loop can
        // check a different field for each command.
        QLineEdit* TQueryConditionFrm::*hidden;
    } cases[] = {
        {"商品销售排行榜", "TQryPtypeSaleStatFrm", &TQueryConditionFrm::edtPtype},
        {"客户销售排行榜", "TQryBtypeSaleStatFrm", &TQueryConditionFrm::edtBtype},
        {"职员销售排行榜", "TQryEtypeSaleStatFrm", &TQueryConditionFrm::edtEtype},
        {"仓库销售排行榜", "TQryKtypeSaleStatFrm", &TQueryConditionFrm::edtKtype},
        {"经手人二销售排行榜", "TQryEtype2SaleStatFrm", &TQueryConditionFrm::edtEtype2},
    };
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterStatisticsCommands(w);
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    w->LoadSysData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Starts as false, so the check below also fails when the condition dialog does not open
        // at all.
        bool hidden = false;
        // Registered anew in each round because the lambda refers to this round's flag and case.
        hooks.onWindow("TLongQueryConditionFrm", [&](QDialog* d) {
            auto* dlg = static_cast<TLongQueryConditionFrm*>(d);
            dlg->FormShow();
            hidden = !(dlg->*c.hidden)->isVisibleTo(dlg);
            EXPECT_TRUE(dlg->GbSale->isVisibleTo(dlg));
            dlg->Ok();
            return int(QDialog::Accepted);
        });
        hooks.modalsShown.clear();
        // A missing command stops the test here with a clear message before run() is tried.
        ASSERT_TRUE(CommandTable::instance().find(c.command));
        CommandTable::instance().run(c.command);
        EXPECT_TRUE(hidden);
        EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TLongQueryConditionFrm", c.window}));
    }
    CommandTable::instance().reset();
}

TEST_F(SaleRank, EnterAndDownOpenALeafEscCloses)
{
    QStringList opened;
    RegisterWindow(kStatDetailWindow,
                   [&](QWidget*, const StatDetailRequest& r) { opened << r.mode + ":" + r.drillId; });
    TQryPtypeSaleStatFrm f(nullptr, cond);
    f.show();
    QTest::keyClick(f.sg, Qt::Key_Return); // the folder 饮料 opens
    EXPECT_EQ(f.CurParId, "00001");
    // Opening the folder puts the cursor on its first row, so the same key pressed again acts on
    // 甲.
    QTest::keyClick(f.sg, Qt::Key_Return); // 甲: its detail
    f.SelectRow(2);
    QTest::mouseClick(f.btnDown, Qt::LeftButton); // 乙: its detail
    f.SelectRow(3);
    QTest::keyClick(f.sg, Qt::Key_Return); // the total row: nothing
    EXPECT_EQ(opened, QStringList({"ptypesale:0000100001", "ptypesale:0000100002"}));
    // Esc closes the window, also below the top level.
    QTest::keyClick(f.sg, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    // Esc does not go up one level first: the window closes with the folder still open.
    EXPECT_EQ(f.CurParId, "00001");
}

} // namespace
