// Bill copy: a posted bill becomes a draft with the same header and lines
// under a code of its own.
#include "platform/env.h"
#include "posting/billcopy.h"
#include "posting/redreverse.h"
#include "postingfixture.h"

namespace {

// Reads a bill back as lists of values, so that a source and its copy can be compared whole.
// CopyBill reports just success or failure, so the tests find the copy as the highest billid, and
// top() must be read before another bill is written.
class BillCopy : public PostingFixture {
protected:
    long long top() { return db().scalar("select max(billid) from billindex").toLongLong(); }
    QString code(long long id) { return db().scalar("select billcode from billindex where billid=?", {id}).toString(); }
    // Holds the columns that a copy must share with its source, the date included. Code, type,
    // posting and reversal marks and the in and out totals are left out, because they may differ;
    // the tests check them apart.
    QVariantList header(long long id)
    {
        return db()
            .query("select billdate, btypeid, ktypeid, ktypeid2, etypeid, etypeid2, bille, total, qty, "
                   "atypeid, comment, period, summary, detailcount from billindex where billid=?",
                   {id})
            .first()
            .values();
    }
    // The rows come in the order they were written, so comparing two results also compares the
    // order of the lines. Callers leave billid out of cols when they compare two bills, as it
    // differs between them.
    QStringList lines(const QString& table, const QString& cols, long long id)
    {
        QStringList out;
        for (const plat::Row r :
             db().query(QStringLiteral("select %1 from %2 where billid=? order by rowid").arg(cols, table), {id})) {
            QStringList f;
            for (int i = 0; i < r.size(); ++i)
                f << r.str(i);
            out << f.join('|');
        }
        return out;
    }
    // A bill marked posted without posting it (the copy reads rows only).
    long long posted(const QString& type, double total, double in, double out, const std::vector<DraftLine>& l)
    {
        const long long id = draft(type, total, in, out, l);
        // The header fields that draft leaves unset get values here, so that they hold something a
        // copy could lose. No journal or stock row is written.
        db().exec("update billindex set ifcheck=1, summary='摘要', comment='附注', bille='E9', qty=3 where billid=?",
                  {id});
        return id;
    }
};

TEST_F(BillCopy, PurchaseBecomesADraftWithTheSameHeaderAndLines)
{
    setStock("K1", "P1", 10, 5, 50);
    const long long id = draft("11", 95, 0, 30, {{"P2", 3, 5, 15}, {"P1", 10, 8, 80}});
    // The order numbers become 5 and 6, so a copy that numbered its lines from 1 again would be
    // noticed.
    db().exec("update buybill set orderid=orderid+4, comment='行' where billid=?", {id});
    db().exec("update billindex set summary='进货' where billid=?", {id});
    ASSERT_TRUE(post(id, "11"));
    // Two lines but a count of 7: the copy has to carry the stored value, and one that counted the
    // lines would give 2.
    db().exec("update billindex set detailcount=7 where billid=?", {id});
    // The whole header row is taken after the last edit, so any change the copy makes to its
    // source shows up at the end.
    const QString source = lines("billindex", "*", id).join("");
    const int logs = count("select count(*) from syslog");
    const long long n = top() + 1;
    ASSERT_TRUE(CopyBill(QString::number(id), "11"));
    EXPECT_EQ(db().scalar("select summary from syslog order by id desc limit 1").toString(),
              "单据复制billid:" + QString::number(id) + " billtype:11");
    EXPECT_EQ(count("select count(*) from syslog"), logs + 1);
    EXPECT_EQ(top(), n);
    EXPECT_EQ(header(n), header(id));
    // A code of its own, the type's next one.
    EXPECT_TRUE(code(n).startsWith("JH-" + plat::env::todayText() + "-")) << code(n).toStdString();
    EXPECT_EQ(count("select count(*) from billindex where billcode=?", {code(n)}), 1);
    EXPECT_EQ(db().query("select billtype, ifcheck, redword, redold, passtime, intotal, outtotal from billindex "
                         "where billid=?",
                         {n})
                  .first()
                  .values(),
              QVariantList({"11", 0, 0, 0, QVariant(), 0.0, 30.0}));
    const QString cols = "orderid, ptypeid, qty, price, total, comment";
    EXPECT_EQ(lines("buybill", cols, n), lines("buybill", cols, id));
    EXPECT_EQ(lines("buybill", "orderid", n), QStringList({"5", "6"}));
    // The source is untouched and nothing is journalled for the draft.
    EXPECT_EQ(lines("billindex", "*", id).join(""), source);
    EXPECT_EQ(count("select count(*) from inout where billid=?", {n}), 0);
    EXPECT_EQ(count("select count(*) from listtable where billid=?", {n}), 0);
    checkBooks();
}

TEST_F(BillCopy, MembersDifferInTypeTotalsAndSettlement)
{
    struct Case {
        const char* type;
        const char* table;
        double in, out; // expected in the copy from a source with 7 and 9
    };
    // A 0 where the source has 7 or 9 means that the copy of this type drops that total.
    const std::vector<Case> cases = {
        {"12", "buybill", 7, 9},       {"13", "paybill", 0, 9},      {"21", "salebill", 7, 9},
        {"23", "gatheringbill", 7, 9}, {"31", "overflowbill", 0, 0}, {"33", "movebill", 0, 0},
        {"41", "expensebill", 0, 9},   {"45", "expensebill", 0, 9},  {"43", "bankchangebill", 0, 9},
        {"44", "incomebill", 7, 9},    {"54", "adjustbill", 7, 9},   {"59", "fixedbill", 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Chooses between goods and account ids for the lines, and between ptypeid and atypeid
        // when they are read back.
        const bool goods = QStringList({"11", "12", "21", "22", "31", "33"}).contains(c.type);
        long long id;
        // Stock bills need stockDraft, because draft would give them account lines. It takes no in
        // and out totals, so 7 and 9 are set by the update.
        if (QString(c.type).startsWith('3')) {
            id = stockDraft(c.type, {{"P1", 2, 3, 6}, {"P2", 1, 4, 4}});
            db().exec("update billindex set ifcheck=1, intotal=7, outtotal=9 where billid=?", {id});
        } else {
            id = posted(c.type, 10, 7, 9, {{goods ? "P1" : AtypeCash, 2, 3, 6}, {goods ? "P2" : AtypeBank, 1, 4, 4}});
        }
        // Payments and receipts get two allocation rows, adding up to the bill's 10, so that the
        // check for none in the copy has something to find.
        for (const char* t : {"13", "23"})
            if (QString(c.type) == t)
                db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                          "values(?, -1, 'B1', 6, 2, 1), (?, 5, 'B1', 4, 2, 2)",
                          {id, id});
        const long long n = top() + 1;
        ASSERT_TRUE(CopyBill(QString::number(id), c.type));
        EXPECT_EQ(db().query("select billtype, intotal, outtotal from billindex where billid=?", {n}).first().values(),
                  QVariantList({c.type, c.in, c.out}));
        const QString cols =
            goods ? "orderid, ptypeid, qty, price, total, comment" : "orderid, atypeid, total, comment";
        EXPECT_EQ(lines(c.table, cols, n), lines(c.table, cols, id));
        // Without this, two empty lists would pass as equal lines.
        EXPECT_EQ(lines(c.table, cols, n).size(), 2);
        // A payment or receipt copy starts without allocations.
        EXPECT_EQ(count("select count(*) from balance where billid=?", {n}), 0);
    }
}

// A copied payment posted again pays again: it must not settle the purchase
// its source settled a second time.
TEST_F(BillCopy, CopiedPaymentSettlesNothing)
{
    const long long buy = draft("11", 200, 0, 0, {{"P1", 40, 5, 200}});
    ASSERT_TRUE(post(buy, "11"));
    const long long pay = draft("13", 200, 0, 0, {{AtypeCash, 0, 0, 200}});
    // oldbillid ties the payment to the purchase; this row is what the copy must not repeat.
    db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
              "values(?, ?, 'B1', 200, 1, 1)",
              {pay, buy});
    ASSERT_TRUE(post(pay, "13"));
    ASSERT_TRUE(CopyBill(QString::number(pay), "13"));
    const long long copy = top();
    ASSERT_TRUE(post(copy, "13")); // its own code: the first post goes through
    // Adds up what bills other than reversals have settled on the purchase. The first payment
    // accounts for the 200; a copy that kept the allocation would bring it to 400.
    EXPECT_EQ(db().scalar("select sum(s.total) from balance s join billindex o on o.billid=s.billid "
                          "where s.oldbillid=? and o.redword=0",
                          {buy})
                  .toDouble(),
              200.0);
    // Paid twice for 200: the partner owes the 200 back.
    EXPECT_EQ(arap("B1"), std::make_pair(200.0, 0.0));
}

TEST_F(BillCopy, AdPriceAndProductionLines)
{
    const long long ad = adpriceDraft({{"P1", 10, 5, 6}});
    const long long pr = produceDraft({{"P2", 3, 2, 6}}, {{"P3", 1, 6, 6}});
    // Marking the bills as posted is enough here, since the test looks at the lines alone; as
    // plain drafts they would be refused.
    db().exec("update billindex set ifcheck=1 where billid in (?, ?)", {ad, pr});
    ASSERT_TRUE(CopyBill(QString::number(ad), "37"));
    const QString adCols = "orderid, ptypeid, qty, oldprice, oldtotal, newprice, newtotal, total, comment";
    EXPECT_EQ(lines("adpricebill", adCols, top()), lines("adpricebill", adCols, ad));
    ASSERT_TRUE(CopyBill(QString::number(pr), "38"));
    // direction is compared as well, since it is what tells a material line from a product line.
    const QString prCols = "orderid, direction, ptypeid, qty, price, total, comment";
    EXPECT_EQ(lines("producebill", prCols, top()), lines("producebill", prCols, pr));
}

TEST_F(BillCopy, RefusalsWriteOnlyTheLogLine)
{
    const long long d = draft("11", 10, 0, 0, {{"P1", 1, 10, 10}});
    const QString before = snapshot();
    const int logs = count("select count(*) from syslog");
    EXPECT_FALSE(CopyBill(QString::number(d), "11")); // a draft
    EXPECT_FALSE(CopyBill("999", "11"));              // gone
    EXPECT_FALSE(CopyBill(QString::number(d), "99")); // no such type
    EXPECT_EQ(snapshot(), before);
    // One log line for each of the three refusals. They are counted separately because snapshot
    // does not cover syslog.
    EXPECT_EQ(count("select count(*) from syslog"), logs + 3);
    EXPECT_TRUE(watch.prompts.empty());
}

TEST_F(BillCopy, CopyOfAReversedAndARedBillIsAnOrdinaryDraft)
{
    const long long id = draft("42", 100, 0, 100, {{"000040000300001", 0, 0, 100}});
    ASSERT_TRUE(post(id, "42"));
    ASSERT_TRUE(RedReverseBill(QString::number(id), "42"));
    // The reversal is the newest bill at this point. Its id has to be kept now, as the copies made
    // below move top() on.
    const long long red = top();
    const QString source = code(id);
    QStringList codes;
    for (const long long src : {id, red}) {
        ASSERT_TRUE(CopyBill(QString::number(src), "42"));
        EXPECT_EQ(db().query("select redword, redold, ifcheck from billindex where billid=?", {top()}).first().values(),
                  QVariantList({0, 0, 0}));
        codes << code(top());
    }
    // Each copy has a code of its own, so each posts at once.
    EXPECT_EQ(count("select count(*) from billindex where billcode=?", {source}), 2);
    EXPECT_NE(codes[0], codes[1]);
    for (const QString& c : codes)
        EXPECT_EQ(count("select count(*) from billindex where billcode=?", {c}), 1);
}

TEST_F(BillCopy, FailureAtAnyWriteLeavesNoRow)
{
    const long long pay = posted("13", 10, 0, 10, {{AtypeCash, 0, 0, 6}, {AtypeBank, 0, 0, 4}});
    db().exec("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
              "values(?, -1, 'B1', 6, 1, 1), (?, 5, 'B1', 4, 1, 2)",
              {pay, pay});
    bool done = false;
    int k = 1;
    // Here k is stepped once more after the successful copy: with N writes it ends at N + 2, so
    // the check below asks for at least two writes that failed first.
    for (; k < 50 && !done; ++k) {
        failWriteAt(k);
        const QString before = snapshot();
        // The error text is not looked at. Whether CopyBill throws or returns false, done stays
        // false and the rows must be as they were.
        errorOf([&] { done = CopyBill(QString::number(pay), "13"); });
        if (!done) {
            EXPECT_EQ(snapshot(), before) << "failure at write " << k;
        }
    }
    // Takes the failure target away again, so that no later write can meet it.
    failWriteAt(-1);
    EXPECT_TRUE(done);
    EXPECT_GT(k, 3);
    EXPECT_EQ(count("select count(*) from balance where billid=?", {top()}), 0);
    EXPECT_EQ(count("select count(*) from paybill where billid=?", {top()}), 2);
}

} // namespace
