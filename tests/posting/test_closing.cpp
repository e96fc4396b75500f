// Month end, year end and the rebuild of the books: what each leaves, their
// refusals, one transaction each, and a year run through postdrafts.
#include "draftgen.h"
#include "common/amounts.h"
#include "masterdata/balances.h"
#include "masterdata/opening.h"
#include "platform/env.h"
#include "posting/periodclose.h"
#include "posting/rebuild.h"
#include "postingfixture.h"

#include <QProcess>
#include <set>

using plat::ui::Expect;

namespace {

// Closes months and years and rebuilds the books on a small database filled by hand, then compares
// accounts, partners, stock, bills and system data with the figures that should be left. Because a
// month end compares the loaded state with the database, setPeriod changes both together. For the
// one-transaction rule, failAtEveryWrite makes a routine fail at chosen row writes and compares
// the whole database, as text from everything(), with its text before. A year end puts the books
// back before opening, so BeginAccounts has to run before anything is posted again. The last test
// chains all stages and carries the closing figures of one into the checks of the next.
class Closing : public PostingFixture {
protected:
    QString value(const QString& sql, const plat::Params& p = {}) { return plat::valueText(db().scalar(sql, p)); }
    double num(const QString& sql, const plat::Params& p = {}) { return db().scalar(sql, p).toDouble(); }
    double col(const QString& column, const QString& a)
    {
        return num(QStringLiteral("select %1 from b_atype where typeid=?").arg(column), {a});
    }
    // Copies one balance column for all accounts into a map, so that figures from before a close
    // can still be compared after the close has rewritten the table. The name goes into the SQL
    // text and is also used to read the row, so it must be a plain column name.
    std::map<QString, double> column(const QString& c)
    {
        std::map<QString, double> m;
        for (const plat::Row r : db().query(QStringLiteral("select typeid, %1 from b_atype").arg(c)))
            m[r.str(0)] = r.num(c);
        return m;
    }
    // The state is reloaded after the updates. If it kept the old period, CloseMonth would take
    // the difference for a close made by another workstation and refuse.
    void setPeriod(int p, const QString& begin)
    {
        db().exec("update sysdata set subvalue=? where subname='period'", {QString::number(p)});
        db().exec("update monthproc set monthname='本期', begindate=? where period=?", {begin, p});
        state->LoadSysData();
    }
    // Every row of every table of the working database.
    QString everything()
    {
        QString out;
        // Without a schema name sqlite_master means the main database, so the temporary tables and
        // triggers of failAtEveryWrite don't show up here. The fixed order of tables and rows
        // makes two texts of an unchanged database equal.
        for (const plat::Row t : db().query(
                 "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name")) {
            out += t.str(0) + ":\n";
            for (const plat::Row r : db().query(QStringLiteral("select * from \"%1\" order by rowid").arg(t.str(0)))) {
                for (int i = 0; i < r.size(); ++i)
                    out += r.str(i) + '|';
                out += '\n';
            }
        }
        return out;
    }
    // Fails the k-th row written to any table, for k = 1, 2, ... until the
    // routine succeeds; each failure must leave every row as it was.
    void failAtEveryWrite(const std::function<bool()>& routine, int minWrites)
    {
        db().exec("drop table if exists temp.writes");
        db().exec("drop table if exists temp.failat");
        // The counter and the trigger point are temporary tables, kept apart from the books: the
        // comparison of all tables must see only what the routine itself wrote.
        db().exec("create temp table writes(n integer)");
        db().exec("insert into temp.writes values(0)");
        db().exec("create temp table failat(n integer)");
        // The count starts at 0 and only rises, so -1 is never reached and the triggers stay
        // passive until a real k is set.
        db().exec("insert into temp.failat values(-1)");
        for (const plat::Row t : db().query("select name from main.sqlite_master where type='table' and "
                                            "name not like 'sqlite_%'"))
            for (const char* op : {"insert", "update", "delete"})
                db().exec(QStringLiteral("create temp trigger fail_%1_%2 before %2 on main.\"%1\" begin "
                                         "update writes set n=n+1; select raise(abort, 'injected') "
                                         "where (select n from writes) = (select n from failat); end")
                              .arg(t.str(0), QLatin1String(op)));
        const QString before = everything();
        const TMainFrmState saved = *state;
        // The step 1 + k / 40 uses integer division: it is 1 up to k = 39, 2 from k = 40 and 26 at
        // k = 1000. So each of the first 40 writes is failed in turn, and later ones are sampled.
        int k = 1;
        bool done = false;
        // A stride keeps the number of runs down on routines with many rows.
        for (; k < 20000; k += 1 + k / 40) {
            db().exec("update temp.writes set n=0");
            db().exec("update temp.failat set n=?", {k});
            bool committed = false;
            // Only the database error is expected here; an exception of another type leaves the
            // helper and fails the test. A routine that returns false goes through the same
            // comparison as one that throws.
            try {
                committed = routine();
            } catch (const plat::DbError&) {
            }
            // The first run that succeeds ends the loop, and its changes stay in the database.
            // Later steps of the calling test build on them.
            if (committed) {
                done = true;
                break;
            }
            ASSERT_EQ(everything(), before) << "failure at write " << k;
            EXPECT_EQ(state->CurrentPeriod, saved.CurrentPeriod);
            // The routine has to end its own transaction on failure; one left open would also put
            // the next run inside it.
            EXPECT_FALSE(db().inTransaction());
        }
        EXPECT_TRUE(done);
        // Guards against an empty proof: a routine that wrote hardly anything would succeed at a
        // small k and pass all the comparisons above.
        EXPECT_GT(k, minWrites);
        // Disarms the triggers before they are dropped. They must be gone before the next call,
        // which creates triggers of the same names, and before other steps write to these tables.
        db().exec("update temp.failat set n=-1");
        for (const plat::Row t : db().query("select name from temp.sqlite_master where type='trigger'"))
            db().exec(QStringLiteral("drop trigger temp.%1").arg(t.str(0)));
    }
};

TEST_F(Closing, MonthEndOfPeriodThree)
{
    setPeriod(3, "2024-03-01");
    setStock("K1", "P1", 10, 4, 40);
    setPartner("B1", 100, 0);
    // A sale on credit raises the receivable and income; a draft stays.
    ASSERT_TRUE(post(draft("21", 120, 0, 0, {{"P1", 5, 24, 120}}), "21"));
    ASSERT_TRUE(post(draft("11", 30, 0, 30, {{"P2", 3, 10, 30}}), "11"));
    // Of these two drafts only the first lies in the period being closed. The bill count of 3
    // expected below is the two posted bills plus this draft, so drafts count too.
    db().exec("update billindex set period=3 where billid=?", {draft("11", 10, 0, 0, {{"P1", 1, 10, 10}})});
    db().exec("update billindex set period=2 where billid=?", {draft("11", 10, 0, 0, {{"P1", 1, 10, 10}})});
    // Marks the columns of periods 1 and 2 with known values on all accounts, so that a close
    // writing to the wrong column would show.
    db().exec("update b_atype set total1=7, total2=8");
    const auto before = column("total");
    const double ar = num("select sum(artotal) from b_btype");
    // 100 from the partner's opening figure plus the sale of 120 on credit.
    ASSERT_EQ(ar, 220);
    ASSERT_NE(before.at(AtypeReceivable), ar); // posting leaves it to the partners
    // Fixes the clock, since the close stores the time of processing. The end date is passed below
    // as 2024-3-31 and must be stored as 2024-03-31, while the spaces around the month name are
    // kept.
    setNow("2024-04-02 10:11:12");
    ASSERT_TRUE(CloseMonth("2024-3-31", " 三月 "));
    const auto closed = column("total3");
    // The accounts skipped here are derived in the close, from partners, from the accounts below
    // them or from other totals, so their closed figure may differ from the one before. Those that
    // matter are checked separately after the loop.
    for (const auto& [a, t] : before) {
        SCOPED_TRACE(a.toStdString());
        if (a == AtypeReceivable || a == AtypePayable || a == AtypeAssets || a == AtypeLiabilities ||
            a == AtypeEquity || a == AtypeProfit || a == AtypeRoot)
            continue;
        EXPECT_NEAR(closed.at(a), t, 1e-9);
        // Income, expense and profit accounts, found by the prefix of their id, start the new
        // period at 0. All others carry their total on.
        const bool period = a.startsWith(AtypeIncome) || a.startsWith(AtypeExpenses) || a.startsWith(AtypeProfit);
        EXPECT_NEAR(col("total", a), period ? 0 : t, 1e-9);
    }
    // The receivable account and its folders are true in the closed period.
    EXPECT_EQ(closed.at(AtypeReceivable), 220);
    EXPECT_NEAR(closed.at(AtypeAssets), num("select sum(total) from b_atype where parid='00001'"), 1e-9);
    EXPECT_NEAR(closed.at(AtypeEquity), closed.at(AtypeAssets) - closed.at(AtypeLiabilities), 1e-9);
    EXPECT_EQ(col("total", AtypeProfit), 0);
    EXPECT_EQ(col("total1", AtypeCash), 7); // earlier periods untouched
    EXPECT_EQ(sysdata("period"), "4");
    EXPECT_EQ(value("select monthname||'|'||begindate||'|'||enddate||'|'||billcount||'|'||procdate "
                    "from monthproc where period=3"),
              " 三月 |2024-03-01|2024-03-31|3|2024-04-02 10:11:12");
    // The new period begins on the day after the end date given and has the neutral name until it
    // is closed itself.
    EXPECT_EQ(value("select monthname||'|'||begindate from monthproc where period=4"), "本期|2024-04-01");
    // The test doesn't reload the state here, so CloseMonth must have updated the period, the
    // begin date and the status text on its own.
    EXPECT_EQ(state->CurrentPeriod, "4");
    EXPECT_EQ(state->PeriodBeginDate, "2024-04-01");
    EXPECT_EQ(state->StatusTexts[2], "会计期间：第4期");
}

TEST_F(Closing, MonthEndRefusals)
{
    // Period 11 closes into 12; 12 is refused before any write.
    setPeriod(11, "2024-11-01");
    // The upper edge: closing 11 into 12 still works. In period 12 the next call is refused, and
    // that year has to be ended by a year end.
    ASSERT_TRUE(CloseMonth("2024-11-30", "11月"));
    EXPECT_EQ(state->CurrentPeriod, "12");
    const QString before = everything();
    // The expected notice is registered before the call that shows it.
    hooks.expect(Expect::notice("系统只允许月结存11次，目前已经月结存11次！\n建议备份好数据，做年节存"));
    EXPECT_FALSE(CloseMonth("2024-12-31", "12月"));
    EXPECT_EQ(hooks.last()->caption, "月结存失败！");
    // Another workstation closed the month meanwhile.
    setPeriod(5, "2024-05-01");
    // Only the database moves to period 6, while the loaded state still says 5. The text of the
    // database is taken after this update, so the comparison covers just the refused close.
    db().exec("update sysdata set subvalue='6' where subname='period'");
    const QString moved = everything();
    hooks.expect(Expect::notice("当前会计区间与数据库中内容不符"));
    EXPECT_FALSE(CloseMonth("2024-05-31", "5月"));
    EXPECT_EQ(everything(), moved);
    db().exec("delete from sysdata where subname='period'");
    hooks.expect(Expect::notice("找不见会计区间符号"));
    EXPECT_FALSE(CloseMonth("2024-05-31", "5月"));
    EXPECT_FALSE(db().inTransaction());
    // Before opening (period 0) there is no period column: an error, no message.
    db().exec("insert into sysdata(subname, subvalue) values('period', '0')");
    state->CurrentPeriod = "0";
    // The number of messages is kept to show that period 0 ends in an exception alone, with no
    // notice added. PeriodColumn accepts 1 to 12, and both neighbours, 0 and 13, throw.
    const size_t shown = hooks.messages.size();
    EXPECT_THROW(static_cast<void>(CloseMonth("2024-05-31", "5月")), std::out_of_range);
    EXPECT_EQ(hooks.messages.size(), shown);
    EXPECT_THROW(PeriodColumn(13), std::out_of_range);
    EXPECT_THROW(PeriodColumn(0), std::out_of_range);
    EXPECT_EQ(PeriodColumn(12), "total12");
}

TEST_F(Closing, YearEndCarriesTheClosingStateIntoTheOpening)
{
    setPeriod(12, "2024-12-01");
    // Closing state: cash, bank, fixed assets, prepaid, stock in two
    // warehouses, a receivable and a payable.
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K2', '00000', 'K2', '分仓')");
    db().exec("update b_atype set total=500 where typeid=?", {AtypeCash});
    db().exec("update b_atype set total=800 where typeid='000010000400001'");
    db().exec("update b_atype set total=300 where typeid='000010000200001'");
    db().exec("update b_atype set total=40 where typeid=?", {AtypePrepaid});
    // This income, its period 5 figure and the capital of 11 on the next line must not survive:
    // income opens at 0, and capital is worked out anew from assets and liabilities.
    db().exec("update b_atype set total=99, total5=3 where typeid=?", {AtypeSalesIncome});
    db().exec("update b_atype set total=11 where typeid=?", {AtypeCapital});
    setStock("K1", "P1", 10, 3, 30);
    setStock("K2", "P2", 2, 5, 10);
    // An opening row left from the old year, for goods that have no stock now. The new openings
    // must replace it, so P3 is missing from the list expected below.
    db().exec("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) values('P3', 'K1', 1, 1, 1)");
    setPartner("B1", 500, 0);
    setPartner("B2", 0, 70);
    // A posted bill with its rows, a draft with its lines and settlement, an orphan line.
    ASSERT_TRUE(PostBill(QString::number(draft("23", 20, 0, 0, {{AtypeCash, 0, 0, 20}}, "2024-12-05")), "23"));
    const long long kept = draft("13", 5, 0, 0, {{AtypeCash, 0, 0, 5}}, "2024-12-06");
    // The settlement row belongs to the draft, not to the posted receipt, and so has to stay when
    // the posted bill and its rows are removed.
    db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) values(?, -1, 'B1', 5, 1, 1)",
              {kept});
    // No header has id 999. The line must go all the same, so the clean-up can't work only from
    // the bills it finds in billindex.
    db().exec("insert into salebill(billid, orderid, ptypeid, qty, price, total) values(999, 1, 'P1', 1, 1, 1)");
    db().exec("insert into checkindex(checkdate) values('2024-01-01')");
    // Read after the receipt has been posted, so the figure already holds what that posting did to
    // cash.
    const double cash = col("total", AtypeCash);
    const int logs = count("select count(*) from syslog");
    ASSERT_GT(logs, 0);
    ASSERT_NO_THROW(CloseYear(false, false));
    // Stock became opening stock.
    EXPECT_EQ(value("select group_concat(ktypeid||'/'||ptypeid||'/'||qty||'/'||price||'/'||total, ';') "
                    "from inigoodsstocks"),
              "K1/P1/10.0/3.0/30.0;K2/P2/2.0/5.0/10.0");
    EXPECT_EQ(count("select count(*) from goodsstocks"), 0);
    // Partners.
    EXPECT_EQ(value("select artotalini||'/'||artotal from b_btype where typeid='B1'"), "480.0/0.0");
    EXPECT_EQ(value("select aptotalini from b_btype where typeid='B2'"), "70");
    // Assets and liabilities carried; stock, receivable and payable derived.
    EXPECT_EQ(col("totalini", AtypeCash), cash);
    EXPECT_EQ(col("totalini", "000010000400001"), 800);
    EXPECT_EQ(col("totalini", AtypeBank), 800);
    EXPECT_EQ(col("totalini", "000010000200001"), 300);
    EXPECT_EQ(col("totalini", AtypePrepaid), 40);
    // 30 from K1 and 10 from K2: the account follows the stock rows and not its own earlier total.
    // In the same way the receivable is 500 less the receipt of 20, which is 480.
    EXPECT_EQ(col("totalini", AtypeStock), 40);
    EXPECT_EQ(col("totalini", AtypeReceivable), 480);
    EXPECT_EQ(col("totalini", AtypePayable), 70);
    const double assets = cash + 800 + 300 + 40 + 40 + 480;
    EXPECT_EQ(col("totalini", AtypeAssets), assets);
    // Capital takes the whole difference between assets and the payable of 70, whatever it held
    // before. Equity, the folder above it, shows the same figure.
    EXPECT_EQ(col("totalini", AtypeCapital), assets - 70);
    EXPECT_EQ(col("totalini", AtypeEquity), assets - 70);
    EXPECT_EQ(col("totalini", AtypeSalesIncome), 0);
    // Current totals and periods zeroed; books back before opening.
    EXPECT_EQ(num("select sum(abs(total)+abs(totalsum)+abs(total5)+abs(total12)) from b_atype"), 0);
    EXPECT_EQ(sysdata("ifbegin"), "0");
    EXPECT_EQ(sysdata("period"), "0");
    EXPECT_EQ(count("select count(*) from monthproc where begindate<>'' or monthname<>''"), 0);
    // Posted bill gone with its rows; the draft kept with its lines and settlement.
    EXPECT_EQ(value("select group_concat(billid) from billindex"), QString::number(kept));
    EXPECT_EQ(count("select count(*) from paybill where billid=?", {kept}), 1);
    EXPECT_EQ(count("select count(*) from balance"), 1);
    // The sum is 0 only if each of the four tables is empty, as none of the counts can be
    // negative.
    EXPECT_EQ(count("select count(*) from gatheringbill") + count("select count(*) from salebill") +
                  count("select count(*) from listtable") + count("select count(*) from checkindex"),
              0);
    EXPECT_EQ(count("select count(*) from syslog"), logs);
}

// Books written in binary: the year's closing figures open the next year as
// the books read them, each exactly the double of its decimal on the unit.
TEST_F(Closing, YearEndWritesItsOpeningsOnTheUnit)
{
    setPeriod(12, "2024-12-01");
    const double noise = 0.1 + 0.2; // 0.30000000000000004
    ASSERT_NE(noise, 0.3);
    // P1's total differs from 0.3 only in the last binary digits, while P2's 2.00004 is a real
    // fraction below the unit. Both must be rounded when the openings are written, giving 0.3 and
    // 2.
    setStock("K1", "P1", 3, 0.1, noise);
    setStock("K1", "P2", 1, 2.00004, 2.00004); // off the unit
    setPartner("B1", noise, 0);
    setPartner("B2", 0, 0.1 + 0.2 - 0.3);                                           // 5.55e-17
    db().exec("update b_atype set total=? where typeid=?", {0.1 + 0.7, AtypeCash}); // 0.7999999999999999
    db().exec("update b_atype set total=? where typeid=?", {noise, AtypePrepaid});
    ASSERT_NO_THROW(CloseYear(false, false));
    // Turns decimal text into its double, so that EXPECT_EQ can demand the very same value. A
    // comparison with a tolerance would let the binary noise pass.
    const auto exact = [](const char* d) { return plat::num::Decimal::fromText(QString::fromLatin1(d))->toDouble(); };
    EXPECT_EQ(num("select total from inigoodsstocks where ptypeid='P1'"), exact("0.3"));
    EXPECT_EQ(num("select total from inigoodsstocks where ptypeid='P2'"), exact("2"));
    EXPECT_EQ(num("select artotalini from b_btype where typeid='B1'"), exact("0.3"));
    EXPECT_EQ(num("select aptotalini from b_btype where typeid='B2'"), exact("0"));
    EXPECT_EQ(col("totalini", AtypeCash), exact("0.8"));
    EXPECT_EQ(col("totalini", AtypePrepaid), exact("0.3"));
    EXPECT_EQ(col("totalini", AtypeStock), exact("2.3"));
    EXPECT_EQ(col("totalini", AtypeReceivable), exact("0.3"));
    EXPECT_EQ(col("totalini", AtypePayable), exact("0"));
    // 0.8 cash + 0.3 prepaid + 2.3 stock + 0.3 receivable = 3.7. The payable is exactly 0, so
    // capital is 3.7 as well.
    EXPECT_EQ(col("totalini", AtypeAssets), exact("3.7"));
    EXPECT_EQ(col("totalini", AtypeCapital), exact("3.7"));
    // The next year opens on exactly these figures.
    ASSERT_NO_THROW(BeginAccounts("2025-01-01"));
    // Opening copies the figures into the current columns, and the noise must not come back
    // through the sums made there.
    EXPECT_EQ(num("select total from goodsstocks where ptypeid='P1'"), exact("0.3"));
    EXPECT_EQ(num("select artotal from b_btype where typeid='B1'"), exact("0.3"));
    EXPECT_EQ(col("total", AtypeAssets), exact("3.7"));
}

TEST_F(Closing, YearEndClearsDraftsAndLogWhenAsked)
{
    draft("13", 5, 0, 0, {{AtypeCash, 0, 0, 5}});
    ASSERT_NO_THROW(CloseYear(true, true));
    EXPECT_EQ(count("select count(*) from billindex") + count("select count(*) from paybill") +
                  count("select count(*) from syslog"),
              0);
}

TEST_F(Closing, RebuildWithEachOption)
{
    struct Case {
        // Passed to RebuildBooks in this order. The expectations below tie d to the drafts, o to
        // the openings, m to the added master data and l to the log.
        bool d, o, m, l;
    };
    for (const Case c : {Case{false, false, false, false}, Case{true, false, false, false},
                         Case{false, true, false, true}, Case{true, true, true, false}}) {
        SCOPED_TRACE(QStringLiteral("%1%2%3%4").arg(c.d).arg(c.o).arg(c.m).arg(c.l).toStdString());
        // Each case needs a fresh database, because a rebuild clears what the next case wants to
        // find. The fixture is therefore taken down and set up again by hand inside the loop.
        TearDown();
        SetUp();
        setStock("K1", "P1", 10, 3, 30);
        db().exec("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) values('P1', 'K1', 10, 3, 30)");
        db().exec("update b_btype set artotalini=9 where typeid='B1'");
        db().exec("update b_atype set totalini=100, total=120, total2=5 where typeid=?", {AtypeCash});
        ASSERT_TRUE(PostBill(QString::number(draft("21", 24, 0, 24, {{"P1", 2, 12, 24}})), "21"));
        const long long d = draft("23", 5, 0, 0, {{AtypeCash, 0, 0, 5}});
        db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                  "values(?, -1, 'B1', 5, 2, 1)",
                  {d});
        db().exec("insert into loginuser(etypeid, password, \"right\", sysid) values('E9', '', '', 0)");
        // An account with sysrow 0, unlike the delivered ones. It and the added user E9 must
        // disappear only when master data is cleared.
        db().exec("insert into b_atype(typeid, parid, usercode, fullname, sysrow) "
                  "values('000010000400201', '0000100004', '9', '新户', 0)");
        db().exec("insert into goodswarn(ktypeid, ptypeid) values('K1', 'P1')");
        db().exec("insert into goodsbakindex(bakdate) values('2024-01-01')");
        ASSERT_NO_THROW(RebuildBooks(c.d, c.o, c.m, c.l));
        // The sale posted above is removed in all cases, so the one bill left without d is the
        // receipt draft, with its line and its settlement.
        EXPECT_EQ(count("select count(*) from billindex"), c.d ? 0 : 1);
        EXPECT_EQ(count("select count(*) from gatheringbill"), c.d ? 0 : 1);
        EXPECT_EQ(count("select count(*) from balance"), c.d ? 0 : 1);
        for (const char* t :
             {"salebill", "inout", "listtable", "goodsstocks", "pricefollow", "goodswarn", "goodsbakindex"})
            EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(t)), 0) << t;
        EXPECT_EQ(num("select sum(abs(total)+abs(totalsum)+abs(total2)) from b_atype"), 0);
        EXPECT_EQ(num("select sum(abs(artotal)+abs(aptotal)) from b_btype"), 0);
        EXPECT_EQ(count("select count(*) from inigoodsstocks"), c.o ? 0 : 1);
        EXPECT_EQ(col("totalini", AtypeCash), c.o ? 0 : 100);
        EXPECT_EQ(count("select count(*) from b_btype where artotalini<>0"), c.o ? 0 : 1);
        EXPECT_EQ(count("select count(*) from b_ptype"), c.m ? 1 : 4);
        EXPECT_EQ(count("select count(*) from loginuser"), c.m ? 1 : 2);
        EXPECT_EQ(count("select count(*) from b_atype where sysrow=0"), c.m ? 0 : 1);
        if (c.m) {
            EXPECT_EQ(value("select sonsum||'/'||soncount from b_atype where typeid=?", {AtypeBank}), "1/200");
        }
        // Compares two truths: the log is empty exactly when l was asked for. A plain check for 0
        // would miss a log cleared without being asked.
        EXPECT_EQ(count("select count(*) from syslog") == 0, c.l);
        // A rebuild leaves period 1, where a year end leaves 0, though both leave the books not
        // opened.
        EXPECT_EQ(sysdata("period"), "1");
        EXPECT_EQ(sysdata("ifbegin"), "0");
        EXPECT_EQ(sysdata("sysbegindate"), "");
        EXPECT_EQ(count("select count(*) from monthproc where begindate<>''"), 0);
    }
}

TEST_F(Closing, AFailureMidwayLeavesEverythingUnchanged)
{
    setPeriod(3, "2024-03-01");
    setStock("K1", "P1", 10, 4, 40);
    setPartner("B1", 100, 0);
    ASSERT_TRUE(post(draft("21", 120, 0, 0, {{"P1", 5, 24, 120}}), "21"));
    draft("13", 5, 0, 0, {{AtypeCash, 0, 0, 5}});
    {
        SCOPED_TRACE("month end");
        // The run that finally succeeds does close the month, so the year end below starts from
        // period 4 with the posted sale and the draft still there.
        failAtEveryWrite([] { return CloseMonth("2024-03-31", "3月"); }, 40);
    }
    {
        SCOPED_TRACE("year end");
        // CloseYear returns nothing and reports failure by throwing, so the wrapper returns true
        // once it comes back normally. The rebuild below is wrapped the same way.
        failAtEveryWrite(
            [] {
                CloseYear(false, true);
                return true;
            },
            100);
    }
    ASSERT_NO_THROW(BeginAccounts("2025-01-01"));
    // Opening changes the period in the database; the state must follow before a bill is posted.
    // That bill gives the rebuild current rows to clear.
    state->LoadSysData();
    ASSERT_TRUE(PostBill(QString::number(draft("21", 24, 0, 0, {{"P1", 2, 12, 24}}, "2025-01-05")), "21"));
    {
        SCOPED_TRACE("rebuild");
        failAtEveryWrite(
            [] {
                RebuildBooks(true, true, true, true);
                return true;
            },
            100);
    }
}

// Openings, three months of drafts of all 29 bill types posted by postdrafts
// with some refused, three month ends and a year end.
TEST_F(Closing, YearRunThroughPostdrafts)
{
    // Back to the state before opening, then openings: the generator's goods
    // and stock, and some of our own.
    ASSERT_NO_THROW(UnbeginAccounts(""));
    state->LoadSysData();
    const unsigned seed = 2024;
    draftgen::Options o;
    o.asOpening = true;
    // A count of 0 asks for no drafts, only for goods and stock, and asOpening puts that stock
    // into the openings. The check that goodsstocks is empty confirms it.
    draftgen::generate(db(), 0, seed, o);
    ASSERT_EQ(count("select count(*) from goodsstocks"), 0);
    db().exec("insert into b_ktype(typeid, parid, usercode, fullname) values('K2', '00000', 'K2', '分仓')");
    db().exec("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) values"
              "('P1', 'K1', 500, 4, 2000), ('P2', 'K1', 300, 2.5, 750), ('P3', 'K2', 100, 1.2, 120)");
    db().exec("update b_btype set artotalini=600 where typeid='B1'");
    db().exec("update b_btype set aptotalini=400 where typeid='B2'");
    db().exec("update b_btype set artotalini=250 where typeid='C1'");
    db().exec("update b_btype set aptotalini=90 where typeid='C2'");
    for (const auto& [a, v] : std::vector<std::pair<QString, double>>{
             {AtypeCash, 5000}, {"000010000400001", 20000}, {"000010000200001", 3000}, {AtypePrepaid, 600}}) {
        plat::Transaction t(db());
        ChangeAtypeTotal(a, BookDecimal(v));
        t.commit();
    }
    const double iniStock = num("select sum(total) from inigoodsstocks");
    ASSERT_NO_THROW(BeginAccounts("2024-01-01"));
    state->LoadSysData();
    state->LoadSysCon();
    EXPECT_NEAR(col("total", AtypeStock), iniStock, 1e-6);
    // Capital balances the openings: the four accounts, the stock and receivables of 600 + 250 =
    // 850, less payables of 400 + 90 = 490.
    EXPECT_NEAR(col("total", AtypeCapital), 5000 + 20000 + 3000 + 600 + iniStock + 850 - 490, 1e-6);
    // The books are checked against the openings and the journals.
    openQty.clear();
    for (const plat::Row r : db().query("select ktypeid, ptypeid, qty from goodsstocks"))
        openQty[{r.str(0), r.str(1)}] = r.num("qty");
    // The starting point for checkBooks. After each month end the entries for income and expenses
    // are set to minus their journal sum so far, so that opening plus journals gives 0 again.
    openTotal = column("total");
    openArAp = num("select sum(artotal-aptotal) from b_btype");

    const QDate ends[] = {{2024, 1, 31}, {2024, 2, 29}, {2024, 3, 31}};
    const int perMonth = 1000;
    // Collected over all months, because a refused draft stays a draft and is found again in the
    // following months.
    QSet<long long> refused;
    QHash<QString, int> byType;
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m + 1);
        o.first = QDate(2024, m + 1, 1);
        o.last = ends[m];
        o.period = m + 1;
        // Each month has its own seed, 2024 to 2026, so the drafts differ from month to month but
        // are the same in each run.
        const draftgen::Drafts d = draftgen::generate(db(), perMonth, seed + m, o);
        refused += d.refused;
        for (auto i = d.byType.begin(); i != d.byType.end(); ++i)
            byType[i.key()] += i.value();
        QFile f(path("answers.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.answers);
        // Closed before the program starts, so that the answers are fully written when it reads
        // them.
        f.close();
        QProcess p;
        // The program works on the same database file in a process of its own, with its clock set
        // to the evening of the month's last day.
        p.start(POSTDRAFTS_EXE,
                {db().path(), "--answers", path("answers.json"), "--now", ends[m].toString(Qt::ISODate) + " 18:00:00"});
        ASSERT_TRUE(p.waitForFinished(-1));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // Only the drafts made to be refused stay drafts, this month's and
        // earlier months'.
        std::set<long long> drafts;
        // Both directions count: a draft that should have been posted and one that should have
        // been refused but was posted each make the sets differ.
        for (const plat::Row r : db().query("select billid from billindex where ifcheck=0"))
            drafts.insert(r.integer("billid"));
        ASSERT_EQ(drafts, std::set<long long>(refused.begin(), refused.end()))
            << p.readAllStandardOutput().toStdString();
        checkBooks();
        EXPECT_NEAR(col("total", AtypeStock), num("select sum(total) from goodsstocks"), 1e-6);
        // Another process has written to the database, so the state is loaded again before
        // CloseMonth compares the two.
        state->LoadSysData();
        ASSERT_TRUE(CloseMonth(ends[m].toString(Qt::ISODate), QStringLiteral("%1月").arg(m + 1)));
        // The count includes the refused drafts of the month, so it is the full 1000 and not just
        // the bills posted.
        EXPECT_EQ(count("select billcount from monthproc where period=?", {m + 1}), perMonth);
        // Income and expenses start the next month from 0.
        for (const plat::Row r : db().query("select typeid from b_atype where sonsum=0 and "
                                            "(typeid like '00003%' or typeid like '00004%')"))
            openTotal[r.str(0)] = -num("select coalesce(sum(total),0) from listtable where atypeid=?", {r.str(0)});
    }
    ASSERT_EQ(byType.size(), 29);
    // 3000 drafts over 29 types make about 103 for each on average; more than 60 shows that no
    // type is covered only in passing.
    for (auto i = byType.begin(); i != byType.end(); ++i)
        EXPECT_GT(i.value(), 60) << i.key().toStdString();
    EXPECT_EQ(state->CurrentPeriod, "4");
    // The closing balance sheet of the old year is period 3's column.
    const auto closing = column("total3");
    // Stock and partner figures are copied now, because the year end empties goodsstocks and sets
    // the partners' current amounts to 0.
    std::map<std::pair<QString, QString>, std::pair<double, double>> stockBefore;
    for (const plat::Row r : db().query("select ktypeid, ptypeid, qty, total from goodsstocks"))
        stockBefore[{r.str(0), r.str(1)}] = {r.num("qty"), r.num("total")};
    std::map<QString, std::pair<double, double>> partnersBefore;
    for (const plat::Row r : db().query("select typeid, artotal, aptotal from b_btype"))
        partnersBefore[r.str(0)] = {r.num("artotal"), r.num("aptotal")};
    EXPECT_NEAR(closing.at(AtypeStock), num("select sum(total) from goodsstocks"), 1e-6);
    EXPECT_NEAR(closing.at(AtypeReceivable), num("select sum(artotal) from b_btype"), 1e-6);
    EXPECT_NEAR(closing.at(AtypePayable), num("select sum(aptotal) from b_btype"), 1e-6);
    ASSERT_NO_THROW(CloseYear(false, false));
    // The refused drafts stay drafts.
    EXPECT_EQ(count("select count(*) from billindex"), refused.size());
    // The new opening balances, and for every carried account it equals the
    // old year's closing.
    const auto opening = column("totalini");
    // Only assets and liabilities are carried one to one. Capital is checked apart, as it is
    // worked out again from their difference and so takes in the year's result.
    for (const plat::Row r : db().query("select typeid from b_atype where deleted=0 and "
                                        "(typeid like '00001%' or typeid like '00002%')")) {
        const QString a = r.str(0);
        EXPECT_NEAR(opening.at(a), closing.at(a), 1e-6) << a.toStdString();
    }
    EXPECT_NEAR(opening.at(AtypeCapital), opening.at(AtypeAssets) - opening.at(AtypeLiabilities), 1e-6);
    EXPECT_NEAR(opening.at(AtypeEquity), opening.at(AtypeCapital), 1e-6);
    EXPECT_NEAR(opening.at(AtypeAssets), num("select sum(totalini) from b_atype where parid='00001'"), 1e-6);
    EXPECT_EQ(count("select count(*) from inigoodsstocks"), int(stockBefore.size()));
    for (const auto& [key, qt] : stockBefore) {
        const plat::Rows r =
            db().query("select qty, total from inigoodsstocks where ktypeid=? and ptypeid=?", {key.first, key.second});
        ASSERT_EQ(r.count(), 1) << key.first.toStdString() << "/" << key.second.toStdString();
        // Compared exactly, unlike the account totals: quantity and total of one stock row are
        // carried over, not summed up again.
        EXPECT_EQ(r.first().num("qty"), qt.first);
        EXPECT_EQ(r.first().num("total"), qt.second);
    }
    // SQLite joins the numbers into text on both sides, so equal values are formatted alike and
    // one comparison covers both amounts.
    for (const auto& [b, arap] : partnersBefore)
        EXPECT_EQ(value("select artotalini||'/'||aptotalini from b_btype where typeid=?", {b}),
                  value("select ?||'/'||?", {arap.first, arap.second}))
            << b.toStdString();
    // Opening the new year gives current values equal to the old closing.
    ASSERT_NO_THROW(BeginAccounts("2025-01-01"));
    for (const plat::Row r : db().query("select typeid, total from b_atype where deleted=0 and "
                                        "(typeid like '00001%' or typeid like '00002%')"))
        EXPECT_NEAR(r.num("total"), closing.at(r.str(0)), 1e-6) << r.str(0).toStdString();
    // Capital must match the old year's assets less liabilities rather than its own closing
    // figure, which did not yet contain the year's result.
    EXPECT_NEAR(col("total", AtypeCapital), closing.at(AtypeAssets) - closing.at(AtypeLiabilities), 1e-6);
    EXPECT_NEAR(num("select sum(total) from goodsstocks"), closing.at(AtypeStock), 1e-6);
}

} // namespace
