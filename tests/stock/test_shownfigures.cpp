// The stock windows opened by their commands on a clerk's screen: every
// total is the exact sum of the stored figures rounded once for display, and
// every figure shows whole in its column, 12-digit amounts included.
#include "../support/exactsum.h"
#include "../support/figuresfit.h"
#include "../support/fixture.h"
#include "common/commands.h"
#include "platform/stringgrid.h"
#include "shell/mainfrm.h"
#include "stock/goodsstockallotfrm.h"
#include "stock/goodsstockfrm.h"
#include "stock/register.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {

// Two decimal texts equal as numbers, digit for digit ("0.030" and "0.03").
QString plain(const QString& t)
{
    return plat::num::trimZeros(QString(t).remove(QLatin1Char(',')).trimmed());
}

class ShownFigures : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        auto* w = new TMainFrm;
        state.reset(w);
        w->LoggedIn = true;
        w->IsAdmin = true;
        w->UserRights = QString(100, '1');
        w->LoadSysData();
        RegisterStockCommands(w);
        for (const char* k : {"00001", "00002", "00003"})
            db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)",
                      {k, k, QString("仓库") + k});
    }
    void TearDown() override
    {
        CommandTable::instance().reset();
        ProgramFixture::TearDown();
    }
    void goods(const QString& id, const QString& name)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname) values(?,'00000',0,0,?,?)",
                  {id, id, name});
    }
    void stock(const QString& k, const QString& p, double q, double total)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, q, total / q, total});
    }
    // Opens the window of the command, shown on the clerk's screen
    // (maximised when asked), and runs the check on it.
    void open(const char* command, const char* window, bool maximised, const std::function<void(QDialog*)>& check)
    {
        bool ran = false;
        hooks.onWindow(window, [&](QDialog* d) {
            if (maximised) d->showMaximized();
            ShowActive(d);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            QCoreApplication::processEvents();
            check(d);
            ran = true;
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(RunCommand(command));
        EXPECT_TRUE(ran) << command;
    }
};

// A total is the exact sum of the stored figures rounded once, never the sum
// of the rounded cells: three stocks of 0.3333, 0.3333 and 0.3334 show 0.33
// each and total 1, the stock account's value; three of 0.005 show 0.01 each
// and total 0.02 (0.015); three of 369966923582.515 show .52 each and total
// .55 (.545).
TEST_F(ShownFigures, TotalsAreTheStoredFiguresSummedAndFiguresFit)
{
    const struct {
        const char* name;
        double totals[3];
        const char* shown; // each row's amount as shown
        const char* sum;   // the total as shown
    } sets[] = {
        {"thirds", {0.3333, 0.3333, 0.3334}, "0.33", "1"},
        {"half cents", {0.005, 0.005, 0.005}, "0.01", "0.02"},
        {"12-digit amounts", {369966923582.515, 369966923582.515, 369966923582.515}, "369966923582.52",
         "1109900770747.55"},
    };
    for (const auto& s : sets) {
        SCOPED_TRACE(s.name);
        db().exec("delete from goodsstocks");
        db().exec("delete from b_ptype where typeid<>'00000'");
        db().exec("update b_ptype set sonsum=3, soncount=3 where typeid='00000'");
        goods("00001", "甲");
        goods("00002", "乙");
        goods("00003", QString(30, QChar(0x4E2D)));
        // One goods item in each warehouse.
        stock("00001", "00001", 1, s.totals[0]);
        stock("00002", "00002", 1, s.totals[1]);
        stock("00003", "00003", 1, s.totals[2]);
        for (bool maximised : {false, true}) {
            SCOPED_TRACE(maximised ? "maximised" : "as opened");
            open("库存状况分布表", "TGoodsStockAllotFrm", maximised, [&](QDialog* d) {
                auto* f = static_cast<TGoodsStockAllotFrm*>(d);
                plat::StringGrid* g = f->sg;
                const int total = g->rowCount() - 1;
                ASSERT_EQ(g->cell(0, total), "合计");
                for (int r = 2; r < total; ++r)
                    EXPECT_EQ(plain(g->cell(f->AllColumn() + 2, r)), s.shown);
                EXPECT_EQ(plain(g->cell(f->AllColumn() + 2, total)), s.sum);
                for (int c = 10; c < f->AllColumn(); c += 3) {
                    SCOPED_TRACE(g->cell(c, 0).toStdString());
                    EXPECT_EQ(plain(g->cell(c, total)), "1");
                    EXPECT_EQ(plain(g->cell(c + 2, total)), plain(g->cell(c + 2, 2 + (c - 10) / 3)));
                }
                EXPECT_EQ(cutFigures(*g), QStringList());
            });
        }
        open("库存状况表", "TGoodsStockFrm", false, [&](QDialog* d) {
            auto* f = static_cast<TGoodsStockFrm*>(d);
            plat::StringGrid* g = f->sg;
            for (int r = 1; r < g->rowCount(); ++r)
                EXPECT_EQ(plain(g->cell(12, r)), s.shown);
            EXPECT_EQ(f->stb[2]->text(), QStringLiteral("金额合计：") + QString::fromLatin1(s.sum));
            EXPECT_EQ(cutFigures(*g), QStringList());
        });
    }
}

// Tiny and huge figures show as plain digits under their column's decimals
// (quantities with their 15 significant digits), never in exponent form: in
// every cell, in the totals and in the distribution's columns. A figure
// within binary noise of 0 (4e-15) reads as 0.
TEST_F(ShownFigures, NoFigureInExponentForm)
{
    state->PriceDecimal = "2";
    state->TotalDecimal = "2";
    const QRegularExpression exponent(QStringLiteral("[0-9][eE][-+]?[0-9]"));
    auto noExponent = [&](const plat::StringGrid* g) {
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->colCount(); ++c)
                EXPECT_FALSE(exponent.match(g->cell(c, r)).hasMatch()) << c << "," << r << ": " << g->cell(c, r).toStdString();
    };
    const struct {
        double v;
        const char* qty;   // a stock of v pieces worth 0
        const char* price; // one piece worth v
        const char* amount;
        const char* sale; // the sale price, a text of the catalogue
    } cases[] = {
        {4e-15, "0", "0", "0", "0.000000000000004"},
        {2e-13, "0.0000000000002", "0", "0.00", "0.0000000000002"},
        {1e-5, "0.00001", "0", "0.00", "0.00001"},
        {123456789012.3456, "123456789012.346", "123456789012.35", "123456789012.35", "123456789012.346"},
        {-0.00005, "-0.00005", "0", "0.00", "-0.00005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        db().exec("delete from goodsstocks");
        db().exec("delete from b_ptype where typeid<>'00000'");
        db().exec("update b_ptype set sonsum=2, soncount=2 where typeid='00000'");
        goods("00001", "甲");
        goods("00002", "乙");
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001','00001',1,?,?)",
                  {c.v, c.v});
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00002','00002',?,0,0)",
                  {c.v});
        db().exec("update b_ptype set saleprice1=?, downprice=? where typeid='00001'", {c.v, c.v});
        open("库存状况表", "TGoodsStockFrm", false, [&](QDialog* d) {
            auto* f = static_cast<TGoodsStockFrm*>(d);
            const plat::StringGrid* g = f->sg;
            ASSERT_EQ(g->cell(2, 1), "甲");
            EXPECT_EQ(g->cell(10, 1), "1");
            EXPECT_EQ(g->cell(11, 1), c.price);
            EXPECT_EQ(g->cell(12, 1), c.amount);
            EXPECT_EQ(g->cell(10, 2), c.qty);
            EXPECT_EQ(g->cell(7, 1), c.sale); // a sale price in the general format
            noExponent(g);
            for (QLabel* l : f->stb)
                if (l) {
                    EXPECT_FALSE(exponent.match(l->text()).hasMatch()) << l->text().toStdString();
                }
        });
        open("库存状况分布表", "TGoodsStockAllotFrm", false, [&](QDialog* d) {
            noExponent(static_cast<TGoodsStockAllotFrm*>(d)->sg);
        });
    }
}

} // namespace
