// The business reports read by grouped passes give, over random books, the
// figures of one subquery per bill and measure, to the last digit.
#include "../support/fixture.h"
#include "../support/randomamounts.h"
#include "common/amounts.h"
#include "common/billtypes.h"
#include "platform/stringgrid.h"
#include "query/longread.h"
#include "statistics/billbalancefrm.h"
#include "statistics/businessreport.h"
#include "statistics/businessreportfrm.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>
#include <random>

namespace {

using plat::num::Decimal;

// The expected side of each comparison: one bill's figures worked out on their own, with what is
// needed to group them by code, day or period.
struct PerBill {
    QString code, day, period;
    BusinessMeasures m;
    // Decides whether the bill gives its day a row in the monthly report. The yearly check adds
    // bills without looking at it.
    bool contributes = false;
};

// Each test fills a book with randomBook and runs the report. The figure tests then work out the
// same figures with perBill, group them with add and compare them with expectSame.
class BusinessGrouped : public ProgramFixture {
protected:
    // A book of `bills` bills of every kind and state over March 2024 in
    // three periods, with stock and account journal rows of random amounts:
    // cents, units of 0.0001 and 15-digit figures whose sums pass 15 digits.
    void randomBook(unsigned seed, int bills)
    {
        // Draws share this one generator in sequence, so a seed gives the same book again, and
        // adding or moving a pick changes what follows it. The braced lists below evaluate left to
        // right, which keeps two amount() calls in a fixed order.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        // 21, 22 and 23 stand twice, so each is drawn 2 times in 20 and sales and returns are
        // common. 31, 33 and 51 belong to no list in perBill; such a bill can count only through
        // expense or income rows. pick(20) below must match the length.
        const char* types[] = {"11", "12", "13", "21", "22", "23", "31", "33", "41", "42",
                               "44", "45", "51", "55", "56", "57", "58", "21", "22", "23"};
        // Bare and longer ids are mixed because perBill compares only the first ten characters:
        // 000010000400001 and 000010000400002 both reduce to 0000100004, which is also here bare.
        const char* accounts[] = {"0000100003",      "000010000400001", "000010000400002", "000040000300001",
                                  "000040000300002", "000030000300001", "0000200001",      "000010000100001",
                                  "0000100004",      "00004000030"};
        auto amount = [&] { return RandomBookAmount(rng); };
        plat::Transaction tr(db());
        for (int id = 1; id <= bills; ++id) {
            const QString type = QString::fromLatin1(types[pick(20)]);
            // The day is padded to two digits (a pick of 4 gives 2024-03-05), since dates are
            // compared and sorted as text.
            QString date = QStringLiteral("2024-03-%1").arg(pick(31) + 1, 2, 10, QLatin1Char('0'));
            // About one date in five carries a time. As text "2024-03-31 10:20:30" is greater than
            // "2024-03-31", so a range over the whole string would lose the last day's timed
            // bills.
            if (pick(5) == 0) date += QStringLiteral(" 10:20:30");
            // The two flags are drawn apart, so about 0.9 * 0.9 = 81% of the bills count, some 324
            // of 400. The rest must show zeros in the daily report.
            const int ifcheck = pick(10) == 0 ? 0 : 1, redword = pick(10) == 0 ? 1 : 0;
            db().exec("insert into billindex(billid, billcode, billtype, billdate, ifcheck, redword, period) "
                      "values(?,?,?,?,?,?,?)",
                      {id, QStringLiteral("B-%1").arg(id), type, date, ifcheck, redword, pick(3) + 1});
            // Between 0 and 4 rows per journal. A sale with no stock row and no matching account
            // row is how a counted bill comes to contribute nothing.
            for (int n = pick(5); n > 0; --n)
                db().exec("insert into inout(billid, billdate, billtype, total, costtotal) values(?,?,?,?,?)",
                          {id, date, type, amount(), amount()});
            for (int n = pick(5); n > 0; --n)
                db().exec("insert into listtable(billid, billdate, billtype, atypeid, total) values(?,?,?,?,?)",
                          {id, date, type, QString::fromLatin1(accounts[pick(10)]), amount()});
        }
        tr.commit();
    }

    // Each counted bill's figures by a subquery per bill and measure.
    std::map<long long, PerBill> perBill(const QString& from, const QString& to)
    {
        const QString money = QStringLiteral("from listtable l where l.billid=i.billid and "
                                             "(substr(l.atypeid,1,10)=? or substr(l.atypeid,1,10)=?)");
        const QString typed = QStringLiteral("from listtable l where l.billid=i.billid and substr(l.atypeid,1,10)=?");
        // Columns read by position below: 5 to 7 are the stock row count, total and cost; 8 and 9
        // the money sum and count; 10 and 11 expenses; 12 and 13 other income. The counts stand
        // beside the sums because rows that cancel out sum to 0 yet exist.
        const QString sql = "select i.billid, i.billcode, substr(i.billdate,1,10), i.period, i.billtype, "
                            "(select count(*) from inout o where o.billid=i.billid), "
                            "(select coalesce(decsum(o.total),0) from inout o where o.billid=i.billid), "
                            "(select coalesce(decsum(o.costtotal),0) from inout o where o.billid=i.billid), "
                            "(select coalesce(decsum(l.total),0) " +
            money + "), (select count(*) " + money +
            "), "
            "(select coalesce(decsum(l.total),0) " +
            typed + "), (select count(*) " + typed +
            "), "
            "(select coalesce(decsum(l.total),0) " +
            typed + "), (select count(*) " + typed +
            ") "
            "from billindex i where i.ifcheck=1 and i.redword=0 and substr(i.billdate,1,10) between ? and ?";
        // Bound in the order the marks appear in the text: money is used twice with two marks
        // each, typed four times with one, then the two dates, ten in all. Changing a fragment or
        // its place means changing this list.
        const plat::Params params = {
            AtypeCash,         AtypeBank,        AtypeCash,        AtypeBank, AtypeExpenseTypes,
            AtypeExpenseTypes, AtypeIncomeTypes, AtypeIncomeTypes, from,      to};
        // No type stands in both lists, so a bill's money rows count as received or as paid, not
        // both. A sale (21) receives and a return (22) pays.
        const QStringList in = {"12", "21", "23", "44", "55", "58"};
        const QStringList out = {"11", "22", "13", "41", "42", "45", "56", "57"};
        std::map<long long, PerBill> bills;
        db().each(sql, params, [&](const plat::Cursor& c) {
            PerBill& b = bills[(long long)c.number(0)];
            b.code = c.text(1);
            b.day = c.text(2);
            b.period = c.text(3);
            const QString type = c.text(4);
            // The stock journal holds a sale negative, hence the sign changes. With st = -1000 and
            // sc = -600 the total is 1000, the cost 600 and the profit -600 + 1000 = 400; a
            // return's positive rows lower them.
            const bool sale = type == "21" || type == "22";
            if (sale) {
                const Decimal st = BookDecimal(c.number(6)), sc = BookDecimal(c.number(7));
                b.m.total = -st;
                b.m.costTotal = -sc;
                b.m.lr = sc - st;
            }
            if (in.contains(type)) b.m.hk = BookDecimal(c.number(8));
            if (out.contains(type)) b.m.fk = -BookDecimal(c.number(8));
            b.m.fy = BookDecimal(c.number(10));
            b.m.qtsr = BookDecimal(c.number(12));
            // Row counts decide, not sums, so a bill whose rows add up to 0 still contributes.
            // Stock rows matter only for a sale or return, and money rows only for a listed type;
            // expense and income rows count for any type.
            b.contributes = (sale && c.number(5) > 0) ||
                ((in.contains(type) || out.contains(type)) && c.number(9) > 0) || c.number(11) > 0 || c.number(13) > 0;
        });
        return bills;
    }

    // Only the stored measures are added. The rate and the net profit are computed from them on
    // call, so summing them here would be wrong for the rate.
    static void add(BusinessMeasures& to, const BusinessMeasures& m)
    {
        to.total += m.total;
        to.costTotal += m.costTotal;
        to.lr += m.lr;
        to.hk += m.hk;
        to.fk += m.fk;
        to.fy += m.fy;
        to.qtsr += m.qtsr;
    }

    // Each measure compared as stored: exact decimals.
    static void expectSame(const BusinessMeasures& a, const BusinessMeasures& b, const QString& where)
    {
        // The order gives the index printed on a mismatch: 0 is total, 3 is hk, 6 is qtsr.
        const std::pair<const Decimal*, const Decimal*> pairs[] = {{&a.total, &b.total}, {&a.costTotal, &b.costTotal},
                                                                   {&a.lr, &b.lr},       {&a.hk, &b.hk},
                                                                   {&a.fk, &b.fk},       {&a.fy, &b.fy},
                                                                   {&a.qtsr, &b.qtsr}};
        int i = 0;
        for (const auto& [x, y] : pairs)
            EXPECT_EQ(x->text(), y->text()) << where.toStdString() << " measure " << i++;
    }

    // Groups contributing bills by day, then walks both lists in step. The map sorts its keys as
    // text, which for these dates is date order, so the report must return its days ascending.
    void checkMonth(const QString& from, const QString& to)
    {
        std::map<QString, BusinessMeasures> days;
        for (const auto& [id, b] : perBill(from, to))
            if (b.contributes) add(days[b.day], b.m);
        const std::vector<BusinessRow> rows = MonthlyBusiness(from, to);
        // Asserted, because the loop below indexes rows by the number of expected days and would
        // read past the end of a shorter result.
        ASSERT_EQ(rows.size(), days.size()) << from.toStdString();
        size_t i = 0;
        for (const auto& [day, m] : days) {
            EXPECT_EQ(rows[i].key, day);
            expectSame(rows[i].m, m, day);
            ++i;
        }
    }
};

TEST_F(BusinessGrouped, SameFiguresAsPerBillSubqueries)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Bill ids start at 1 for each seed, so the former book has to go first.
        db().exec("delete from billindex");
        db().exec("delete from inout");
        db().exec("delete from listtable");
        randomBook(seed, 400);

        checkMonth("2024-03-01", "2024-03-31");
        // A narrower window checks both ends, which are inclusive, with bills lying outside on
        // either side.
        checkMonth("2024-03-10", "2024-03-20");

        // The year: every period, its bills whatever they contribute.
        const std::map<long long, PerBill> all = perBill("0000-00-00", "9999-99-99");
        // Keyed by period as text, like the report's key. The date bounds used above enclose any
        // ten-character date, so no bill is left out by its day.
        std::map<QString, BusinessMeasures> periods;
        for (const auto& [id, b] : all)
            add(periods[b.period], b.m);
        const std::vector<BusinessRow> year = YearlyBusiness();
        ASSERT_FALSE(year.empty());
        // The loop sees only rows the report returned, so a missing period would pass unnoticed.
        // The book uses periods 1 to 3, and all three must be met; other periods are compared with
        // zeros.
        int counted = 0;
        for (const BusinessRow& r : year) {
            const auto it = periods.find(r.key);
            expectSame(r.m, it == periods.end() ? BusinessMeasures{} : it->second, "period " + r.key);
            counted += it != periods.end();
        }
        EXPECT_EQ(counted, 3);

        // A day: each bill its own figures, zeros where it does not count.
        for (const QString day : {"2024-03-01", "2024-03-17"}) {
            const std::map<long long, PerBill> bills = perBill(day, day);
            int matched = 0;
            for (const BusinessRow& r : DailyBusiness(day)) {
                // Stays zero for a draft or reversed bill, which perBill leaves out. Codes are
                // unique in a book, so at most one bill matches a row, and matched then shows that
                // no counted bill is missing.
                BusinessMeasures want;
                for (const auto& [id, b] : bills)
                    if (b.code == r.key) want = b.m, ++matched;
                expectSame(r.m, want, r.key);
            }
            EXPECT_EQ(matched, int(bills.size())) << day.toStdString();
        }
    }
}

// A long read shows its window; "取消" stops it and the report stays with
// its titles alone. Run to its end, the same report lists its periods.
TEST_F(BusinessGrouped, LongReadStopsOnCancel)
{
    randomBook(7, 400);
    const int saved = LongReadShowAfterMs();
    // With no delay the window appears even for a short read. The setting outlives the test, so it
    // is put back below; the checks in between are EXPECTs, which do not return early.
    LongReadShowAfterMs() = 0;
    bool seen = false;
    // Queued before FormShow, which blocks: the timer fires when the read handles events. It fires
    // once, so the second read below is left to finish.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "LongRead" && w->isVisible()) {
                seen = true;
                QTest::mouseClick(w->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
            }
    });
    TQrySaleYMDStatFrm stopped;
    stopped.Mode = "Y";
    stopped.FormShow();
    EXPECT_TRUE(seen);
    EXPECT_EQ(stopped.sg->rowCount(), 2);
    EXPECT_EQ(stopped.sg->cell(1, 0), "会计月份");
    EXPECT_EQ(stopped.sg->cell(1, 1), "");

    TQrySaleYMDStatFrm whole;
    whole.Mode = "Y";
    whole.FormShow();
    LongReadShowAfterMs() = saved;
    // One row per period, plus the title row and the total row.
    EXPECT_EQ(whole.sg->rowCount(), int(YearlyBusiness().size()) + 2);
    EXPECT_EQ(whole.sg->cell(0, whole.sg->rowCount() - 1), "合计");
}

// A list stopped while it reloads keeps the rows of its earlier load.
TEST_F(BusinessGrouped, StoppedListKeepsItsRows)
{
    randomBook(8, 400);
    db().exec("update billindex set total=billid%3"); // a third settled in full
    QueryCondition cond;
    cond.beginDate = "2024-03-01";
    cond.endDate = "2024-03-31";
    TQryBillBalanceFrm f(nullptr, cond);
    // Enough rows must be loaded first, or keeping them would prove nothing.
    ASSERT_GT(f.LoadBillBalances(), 10);
    QStringList before;
    for (int r = 0; r < f.sg->rowCount(); ++r)
        before << f.sg->cell(3, r);

    const int saved = LongReadShowAfterMs();
    LongReadShowAfterMs() = 0;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "LongRead" && w->isVisible()) {
                seen = true;
                // Escape on the window itself is the other way to stop, beside the button used in
                // the test above.
                QTest::keyClick(w, Qt::Key_Escape);
            }
    });
    // The change of index starts the reload inside this call, so the timer and the delay have to
    // be set before it.
    f.CbbQueryType->setCurrentIndex(2); // the reload the user stops
    LongReadShowAfterMs() = saved;
    EXPECT_TRUE(seen);
    QStringList after;
    for (int r = 0; r < f.sg->rowCount(); ++r)
        after << f.sg->cell(3, r);
    EXPECT_EQ(after, before);
    // Run to its end, the same filter lists fewer bills.
    f.LoadBillBalances();
    EXPECT_LT(f.billRows(), before.size() - 2);
}

} // namespace
