// The purchase statistics: purchases per goods and partner level with the
// status-bar totals, purchases against returns per partner, the drill into
// the detail list and the menu commands.
#include "common/commands.h"
#include "common/querywindows.h"
#include "platform/stringgrid.h"
#include "shell/mainfrm.h"
#include "statfixture.h"
#include "statistics/buystatfrm.h"
#include "statistics/register.h"
#include "statistics/salerankfrm.h"
#include "query/conditionfrm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the purchase statistics windows over one small set of journal lines and compares the grid
// and status bar with figures that can be added up by hand. SetUp builds the goods, the partner
// tree, the lines and a condition for 2026. The tests hand that condition, or one drilled from it,
// to the windows they build themselves and read them back through rows() and status(). Others
// replace the detail window or the dialogs with handlers that record what was opened.
class BuyStat : public StatFixture {
protected:
    QueryCondition cond; // the windows' condition
    void SetUp() override
    {
        StatFixture::SetUp();
        tree("b_ptype", "00001", "00000", 0, "甲");
        tree("b_ptype", "00002", "00000", 0, "乙");
        // Partners: folder 华东 with A and B, and C on its own.
        tree("b_btype", "00001", "00000", 2, "华东");
        tree("b_btype", "0000100001", "00001", 0, "A");
        tree("b_btype", "0000100002", "00001", 0, "B");
        tree("b_btype", "00002", "00000", 0, "C");
        // A: purchases 100, returns 10; B: purchases 200; a sale to C.
        fact("2026-03-01", "11", "00001", "0000100001", 20, 100);
        fact("2026-03-02", "12", "00001", "0000100001", -2, -10);
        fact("2026-03-03", "11", "00002", "0000100002", 40, 200);
        fact("2026-03-04", "21", "00001", "00002", -5, -50);
        cond.beginDate = "2026-01-01";
        cond.endDate = "2026-12-31";
        // Types 11 and 12 are counted together, so returns reduce purchases, while the type 21
        // line stays out and leaves C at zero.
        cond.billTypes = plat::Sql::in(u"billtype", QStringList{"11", "12"});
    }
    // Columns 0, 2 and 7 to 9 of each row below the titles.
    static QStringList rows(const TTreeLevelFrm& f)
    {
        // Row 0 holds the titles, so reading starts at 1. In the first column a folder's number
        // carries an arrow, as in "1...↘", and a leaf shows the number alone.
        QStringList out;
        for (int r = 1; r < f.sg->rowCount(); ++r)
            out << QStringList(
                       {f.sg->cell(0, r), f.sg->cell(2, r), f.sg->cell(7, r), f.sg->cell(8, r), f.sg->cell(9, r)})
                       .join('|');
        return out;
    }
    static QString status(const TTreeLevelFrm& f) { return f.stb[1]->text() + "|" + f.stb[2]->text(); }
};

// Returns are posted negative, so 甲 reads 20 - 2 = 18 pieces and 100 - 10 = 90, with a price of 90
// / 18 = 5. The status bar adds both rows: 18 + 40 = 58 and 90 + 200 = 290.
TEST_F(BuyStat, GoodsPurchasesNetOfReturnsWithStatusTotals)
{
    TQryPtypeBuyStatFrm f(nullptr, cond);
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "商品进货统计");
    EXPECT_EQ(f.sg->colCount(), 17);
    EXPECT_EQ(f.sg->cell(7, 0), "进货数量");
    EXPECT_EQ(f.sg->cell(13, 0), "typeid");
    EXPECT_EQ(rows(f), QStringList({"1|甲|18|5|90", "2|乙|40|5|200"}));
    EXPECT_EQ(status(f), "数量合计：58|金额合计：290");
    // Purchases only, then no bill type.
    f.Condition.billTypes = plat::Sql::in(u"billtype", QStringList{"11"});
    // A changed Condition shows in the grid only after the level is loaded again.
    f.LoadLevel(f.CurParId);
    EXPECT_EQ(rows(f), QStringList({"1|甲|20|5|100", "2|乙|40|5|200"}));
    // An empty type list matches no bill, yet both goods keep their rows, and the price over a
    // zero quantity reads 0.
    f.Condition.billTypes = plat::Sql::in(u"billtype", QStringList{});
    f.LoadLevel(f.CurParId);
    EXPECT_EQ(rows(f), QStringList({"1|甲|0|0|0", "2|乙|0|0|0"}));
    EXPECT_EQ(status(f), "数量合计：0|金额合计：0");
}

TEST_F(BuyStat, WithoutTheCostRightGoodsTotalsReadStarsPartnerAmountZero)
{
    // Set before either window is built. Quantities in the rows stay readable in both windows, but
    // the status bars differ: the goods window stars even its quantity total, the partner window
    // keeps 58 and shows the amount as 0.
    MainFrm->IsAdmin = false;
    TQryPtypeBuyStatFrm g(nullptr, cond);
    g.FormShow();
    EXPECT_EQ(rows(g), QStringList({"1|甲|18|*|*", "2|乙|40|*|*"}));
    EXPECT_EQ(status(g), "*|*");
    TQryBtypeBuyStatFrm b(nullptr, "buy", cond);
    b.FormShow();
    // The folder sums its partners: A's 18 and B's 40 make 58.
    EXPECT_EQ(rows(b), QStringList({"1...↘|华东|58|*|*", "2|C|0|*|*"}));
    EXPECT_EQ(status(b), "数量合计：58|金额合计：0");
}

// In "buyback" mode columns 7 and 8 hold two amounts in place of quantity and price, column 9
// stays empty, and the return posted as -10 reads as a positive 10.
TEST_F(BuyStat, PurchasesAgainstReturnsPerPartner)
{
    TQryBtypeBuyStatFrm f(nullptr, "buyback", cond);
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "单位进货退货统计");
    EXPECT_FALSE(f.btnDetail->isVisibleTo(&f));
    EXPECT_EQ(f.sg->cell(7, 0), "进货金额");
    EXPECT_EQ(f.sg->cell(8, 0), "退货金额");
    // The bill types of the condition do not apply.
    f.Condition.billTypes = plat::Sql::in(u"billtype", QStringList{"11"});
    // Were the narrowed types applied, the 10 returned under type 12 would vanish from the
    // folder's row.
    f.LoadLevel(f.CurParId);
    EXPECT_EQ(rows(f), QStringList({"1...↘|华东|300|10|", "2|C|0|0|"}));
    EXPECT_EQ(status(f), "进货金额合计：300|退货金额合计：10");
    // Acts on the first row, the folder 华东, and so goes down to A and B.
    f.DoubleClick();
    const QStringList leaves{"1|A|100|10|", "2|B|200|0|"};
    EXPECT_EQ(rows(f), leaves);
    // A leaf opens nothing.
    int opened = 0;
    RegisterWindow(kStatDetailWindow, [&](QWidget*, const StatDetailRequest&) { ++opened; });
    f.DoubleClick();
    EXPECT_EQ(opened, 0);
    f.CbSortType->setCurrentIndex(1);
    EXPECT_EQ(rows(f), leaves);
    // Chosen while inside 华东, index 2 replaces A and B with C alone, numbered again from 1.
    f.CbSortType->setCurrentIndex(2);
    EXPECT_EQ(rows(f), QStringList({"1|C|0|0|"}));
}

TEST_F(BuyStat, DrillHandsTheNameWithItsBlanks)
{
    QStringList opened;
    StatDetailRequest drilled;
    RegisterWindow(kStatDetailWindow, [&](QWidget*, const StatDetailRequest& r) {
        opened << r.mode;
        drilled = r;
    });
    TQryPtypeBuyStatFrm g(nullptr, cond);
    g.FormShow();
    // No row was selected beforehand, so the drill takes the first one, 甲.
    g.Detail();
    EXPECT_EQ(drilled.drillId, "00001");
    EXPECT_EQ(drilled.drillName, "甲     ");
    EXPECT_EQ(drilled.condition.ptypeName, "甲     ");
    // The partner window under the condition that names the drilled goods.
    TQryBtypeBuyStatFrm b(nullptr, "buy", drilled.condition);
    b.FormShow();
    // That the folder opened nothing is proved by the list of modes below, which holds one entry
    // for each leaf drilled.
    b.Detail(); // a folder: nothing
    b.DoubleClick();
    b.Detail();
    EXPECT_EQ(drilled.drillId, "0000100001");
    EXPECT_EQ(drilled.drillName, "A    ");
    EXPECT_EQ(drilled.condition.btypeName, "A    ");
    EXPECT_EQ(opened, QStringList({"ptypebuy", "btypebuy"}));
    // The partner window's second label shows the goods condition.
    EXPECT_EQ(b.LabBtype->text(), "甲     " + QString(4, ' '));
}

TEST_F(BuyStat, CommandsShowTheirConditionDialogs)
{
    struct Case {
        const char* command;
        const char* dialog;
        // Points to the edit that the dialog must hide for this command: the goods edit for
        // statistics by goods, the partner edit for those by partner.
        QLineEdit* TQueryConditionFrm::*hidden;
        const char* title;
    } cases[] = {
        {"商品进货统计", "TLongQueryConditionFrm", &TQueryConditionFrm::edtPtype, "商品进货统计"},
        {"供货商进货统计", "TLongQueryConditionFrm", &TQueryConditionFrm::edtBtype, "供货商进货统计"},
        {"单位进货退货统计", "TQueryConditionFrm", &TQueryConditionFrm::edtBtype, "单位进货退货统计"},
    };
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterStatisticsCommands(w);
    // Must come before LoadSysData, which would otherwise load the old values.
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    w->LoadSysData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        bool hidden = false;
        QString title;
        hooks.windows.clear();
        hooks.onWindow(c.dialog, [&](QDialog* d) {
            auto* dlg = static_cast<TQueryConditionFrm*>(d);
            dlg->FormShow();
            // Noted while the dialog exists and checked only after the command has returned.
            hidden = !(dlg->*c.hidden)->isVisibleTo(dlg);
            // The cast gives null for the plain dialog of the third case, so the purchase box is
            // checked only in the long one.
            if (auto* l = qobject_cast<TLongQueryConditionFrm*>(d)) {
                EXPECT_TRUE(l->GbBuy->isVisibleTo(l));
            }
            dlg->Ok();
            return int(QDialog::Accepted);
        });
        // Both result windows get a handler in each round, so the title tells which one the
        // command opened.
        hooks.onWindow("TQryPtypeBuyStatFrm", [&](QDialog* d) {
            title = d->windowTitle();
            return int(QDialog::Rejected);
        });
        hooks.onWindow("TQryBtypeBuyStatFrm", [&](QDialog* d) {
            title = d->windowTitle();
            return int(QDialog::Rejected);
        });
        hooks.modalsShown.clear();
        CommandTable::instance().run(c.command);
        EXPECT_TRUE(hidden);
        EXPECT_EQ(title, c.title);
        // The condition dialog and then the statistics window, nothing more.
        EXPECT_EQ(hooks.modalsShown.size(), 2u);
    }
    // Clears the shared command table, which outlives this test and would keep commands registered
    // for this main window.
    CommandTable::instance().reset();
}

TEST_F(BuyStat, EnterAndDownOpenALeafExceptInTheReturnsMode)
{
    QStringList opened;
    RegisterWindow(kStatDetailWindow,
                   [&](QWidget*, const StatDetailRequest& r) { opened << r.mode + ":" + r.drillId; });
    // Both modes go through the same keys and clicks. Return opens the folder in either, but only
    // "buy" may add to the list, hence two entries and not four.
    for (const char* mode : {"buy", "buyback"}) {
        SCOPED_TRACE(mode);
        TQryBtypeBuyStatFrm f(nullptr, mode, cond);
        f.show();
        QTest::keyClick(f.sg, Qt::Key_Return); // the folder 华东 opens
        EXPECT_EQ(f.CurParId, "00001");
        QTest::keyClick(f.sg, Qt::Key_Return); // A
        // Inside the folder A is row 1 and B row 2.
        f.SelectRow(2);
        QTest::mouseClick(f.btnDown, Qt::LeftButton); // B
        QTest::keyClick(f.sg, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
    EXPECT_EQ(opened, QStringList({"btypebuy:0000100001", "btypebuy:0000100002"}));
}

} // namespace
