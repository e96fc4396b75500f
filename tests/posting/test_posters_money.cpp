// The posters of expenses, income, internal transfers, prepaid expenses,
// receivable, payable and fund adjustments and fixed assets.
#include "postingfixture.h"

namespace {

// Bills that move money, partner balances or fixed assets but no stock are posted here and
// compared with the rows they should write. Most of the work is table-driven: a Case gives the
// header amounts and lines for the draft, then the journal, settlement row and partner change to
// expect. The cases run one after another on the same partner, so balances are compared as
// differences. Further tests cover how receivable and payable net against each other, a failure in
// the middle of posting, and bills that lack their lines or their header.
class MoneyPosters : public PostingFixture { };

const QString Bank = "000010000400001";
const QString Rent = "000040000300001";     // an expense type
const QString Interest = "000030000300001"; // an income type
const QString Office = "000010000200001";   // a fixed asset

// The fields up to atype feed the draft; journal and those after it are expectations. The failure
// test reuses the type for its drafts and leaves the expectations empty.
struct Case {
    const char* name;
    const char* type;
    double total, in, out;
    std::vector<DraftLine> lines;
    // The account the money moves through. It is empty for bill types whose expected journal takes
    // its other side from a fixed account, such as 46 and 51 to 54.
    QString atype;
    QStringList journal;
    // In this table 1 goes with money paid out and 2 with money received.
    int direction; // of the one settlement row; 0 for none
    double settled;
    // An unpaid expense of 100 gives -100, because the partner is then owed more.
    double partnerNet; // change of the partner's artotal - aptotal
};

TEST_F(MoneyPosters, JournalSettlementAndPartner)
{
    // Journal rows are expected in posting order: one per line, then the money row, then the
    // partner row for what is still open. An expense of 100 with 120 paid gives 100, -120 and a
    // payable of -20, so the partner moves by +20. Two lines on the same account stay two rows, as
    // in the transfer and the depreciation. Types 41, 43, 45, 46, 55 and 56 move money without a
    // settlement row or a partner change. At 0, an expense writes its money row, while an asset
    // bill writes its partner row.
    const std::vector<Case> cases = {
        {"expense paid",
         "42",
         100,
         0,
         100,
         {{Rent, 0, 0, 100}},
         AtypeCash,
         {Rent + ":100", AtypeCash + ":-100"},
         1,
         100,
         0},
        {"expense unpaid",
         "42",
         100,
         0,
         0,
         {{Rent, 0, 0, 100}},
         AtypeCash,
         {Rent + ":100", "0000200001:100"},
         0,
         0,
         -100},
        {"expense part paid",
         "42",
         100,
         0,
         30,
         {{Rent, 0, 0, 100}},
         AtypeCash,
         {Rent + ":100", AtypeCash + ":-30", "0000200001:70"},
         1,
         30,
         -70},
        {"expense overpaid",
         "42",
         100,
         0,
         120,
         {{Rent, 0, 0, 100}},
         Bank,
         {Rent + ":100", Bank + ":-120", "0000200001:-20"},
         1,
         120,
         20},
        {"expense of 0", "42", 0, 0, 0, {{Rent, 0, 0, 0}}, AtypeCash, {Rent + ":0", AtypeCash + ":0"}, 0, 0, 0},
        {"income received",
         "44",
         80,
         80,
         0,
         {{Interest, 0, 0, 80}},
         AtypeCash,
         {Interest + ":80", AtypeCash + ":80"},
         2,
         80,
         0},
        {"income on account",
         "44",
         80,
         0,
         0,
         {{Interest, 0, 0, 80}},
         AtypeCash,
         {Interest + ":80", "0000100005:80"},
         0,
         0,
         80},
        {"income part received",
         "44",
         80,
         20,
         0,
         {{Interest, 0, 0, 80}},
         Bank,
         {Interest + ":80", Bank + ":20", "0000100005:60"},
         2,
         20,
         60},
        {"cash expense",
         "41",
         50,
         0,
         50,
         {{Rent, 0, 0, 30}, {"000040000300003", 0, 0, 20}},
         AtypeCash,
         {Rent + ":30", "000040000300003:20", AtypeCash + ":-50"},
         0,
         0,
         0},
        {"internal transfer",
         "43",
         500,
         0,
         500,
         {{Bank, 0, 0, 300}, {Bank, 0, 0, 200}},
         AtypeCash,
         {Bank + ":300", Bank + ":200", AtypeCash + ":-500"},
         0,
         0,
         0},
        {"prepaid incurred",
         "45",
         1200,
         0,
         1200,
         {{AtypeCash, 0, 0, 1200}},
         AtypeCash,
         {AtypeCash + ":-1200", "0000100007:1200"},
         0,
         0,
         0},
        {"prepaid amortised", "46", 100, 0, 100, {{Rent, 0, 0, 100}}, "", {Rent + ":100", "0000100007:-100"}, 0, 0, 0},
        {"receivable increase",
         "51",
         200,
         0,
         0,
         {{Interest, 0, 0, 200}},
         "",
         {Interest + ":200", "0000100005:200"},
         0,
         0,
         200},
        {"receivable decrease", "52", 80, 0, 0, {{Rent, 0, 0, 80}}, "", {Rent + ":80", "0000100005:-80"}, 0, 0, -80},
        {"payable increase", "53", 70, 0, 0, {{Rent, 0, 0, 70}}, "", {Rent + ":70", "0000200001:70"}, 0, 0, -70},
        {"payable decrease",
         "54",
         40,
         0,
         0,
         {{Interest, 0, 0, 40}},
         "",
         {Interest + ":40", "0000200001:-40"},
         0,
         0,
         40},
        {"funds increase",
         "55",
         1000,
         1000,
         0,
         {{Interest, 0, 0, 600}, {"000030000300002", 0, 0, 400}},
         Bank,
         {Interest + ":600", "000030000300002:400", Bank + ":1000"},
         0,
         0,
         0},
        {"funds decrease",
         "56",
         300,
         0,
         300,
         {{Rent, 0, 0, 300}},
         AtypeCash,
         {Rent + ":300", AtypeCash + ":-300"},
         0,
         0,
         0},
        {"adjustment without lines", "51", 0, 0, 0, {}, "", {"0000100005:0"}, 0, 0, 0},
        {"asset bought on account",
         "57",
         5000,
         0,
         0,
         {{Office, 0, 0, 5000}},
         Bank,
         {Office + ":5000", "0000200001:5000"},
         0,
         0,
         -5000},
        {"asset paid",
         "57",
         5000,
         0,
         5000,
         {{Office, 0, 0, 5000}},
         Bank,
         {Office + ":5000", Bank + ":-5000"},
         1,
         5000,
         0},
        {"asset part paid",
         "57",
         5000,
         0,
         2000,
         {{Office, 0, 0, 5000}},
         Bank,
         {Office + ":5000", Bank + ":-2000", "0000200001:3000"},
         1,
         2000,
         -3000},
        {"asset of 0", "57", 0, 0, 0, {{Office, 0, 0, 0}}, Bank, {Office + ":0", "0000200001:0"}, 0, 0, 0},
        {"asset sold",
         "58",
         1500,
         1500,
         0,
         {{Office, 0, 0, 1500}},
         AtypeCash,
         {Office + ":-1500", AtypeCash + ":1500"},
         2,
         1500,
         0},
        {"asset sold part received",
         "58",
         1500,
         500,
         0,
         {{Office, 0, 0, 1500}},
         AtypeCash,
         {Office + ":-1500", AtypeCash + ":500", "0000100005:1000"},
         2,
         500,
         1000},
        {"asset sold for 0", "58", 0, 0, 0, {{Office, 0, 0, 0}}, AtypeCash, {Office + ":0", "0000100005:0"}, 0, 0, 0},
        {"depreciation",
         "59",
         100,
         0,
         0,
         {{Office, 0, 0, 60}, {Office, 0, 0, 40}},
         AtypeCash,
         {Office + ":-60", Office + ":-40", "000040000300002:100"},
         0,
         0,
         0},
    };
    // The opening receivable of 50 makes the cases cross zero. The unpaid expense of 100 uses up
    // the 50 and leaves a payable of 50, which is why the net of both sides is compared.
    setPartner("B1", 50, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [a0, p0] = arap("B1");
        const long long id = draft(c.type, c.total, c.in, c.out, c.lines, "2024-03-05", "B1", c.atype);
        ASSERT_TRUE(post(id, c.type));
        EXPECT_EQ(journal(id), c.journal);
        // Counting by type and partner as well as by bill shows that every journal row carries
        // both.
        EXPECT_EQ(count("select count(*) from listtable where billid=? and billtype=? and btypeid='B1'", {id, c.type}),
                  c.journal.size());
        // This counts all settlement rows of the bill, whatever they hold, so an extra row fails
        // here; the query below then checks the contents of the one expected.
        EXPECT_EQ(count("select count(*) from balance where billid=?", {id}), c.direction ? 1 : 0);
        if (c.direction) {
            EXPECT_EQ(count("select count(*) from balance where billid=? and oldbillid=? and btypeid='B1' and total=? "
                            "and direction=? and orderid=1",
                            {id, id, c.settled, c.direction}),
                      1);
        }
        const auto [a1, p1] = arap("B1");
        EXPECT_NEAR((a1 - p1) - (a0 - p0), c.partnerNet, 1e-12);
        // There is no filter on the bill, so a stock row written by any case so far would show up.
        EXPECT_EQ(count("select count(*) from inout"), 0);
    }
}

// A partner's change is first set against the opposite side, and what is left over goes to the
// other one. The netting happens in the partner's own amounts; the journal rows still carry the
// full change.
TEST_F(MoneyPosters, NettingOfReceivablesAndPayables)
{
    // Decrease of 80 against a receivable of 50: the rest becomes a payable.
    setPartner("B1", 50, 0);
    // 80 - 50 = 30 is left after the receivable is used up.
    ASSERT_TRUE(post(draft("52", 80, 0, 0, {{Rent, 0, 0, 80}}, "2024-03-05", "B1", ""), "52"));
    EXPECT_EQ(arap("B1"), std::make_pair(0.0, 30.0));
    // A payable increase against a receivable lowers the receivable first.
    setPartner("B2", 100, 0);
    // The receivable of 100 covers the whole 30, so no payable appears.
    ASSERT_TRUE(post(draft("53", 30, 0, 0, {{Rent, 0, 0, 30}}, "2024-03-05", "B2", ""), "53"));
    EXPECT_EQ(arap("B2"), std::make_pair(70.0, 0.0));
    // The account totals of the two partner accounts never move.
    EXPECT_EQ(atotal(AtypeReceivable), openTotal[AtypeReceivable]);
    EXPECT_EQ(atotal(AtypePayable), openTotal[AtypePayable]);
    // The sum of both bills, 80 + 30. It is read before the next bill, which books another 100 to
    // the same account.
    EXPECT_EQ(atotal(Rent), 110);
    // Paid all but the last unit: a partial payment with a payable row of one unit.
    const long long late = draft("42", 100, 0, 99.9999, {{Rent, 0, 0, 100}}, "2024-03-05", "B2", AtypeCash);
    ASSERT_TRUE(post(late, "42"));
    ASSERT_EQ(journal(late).size(), 3);
    EXPECT_EQ(db().scalar("select total from listtable where billid=? and atypeid=?", {late, AtypePayable}).toDouble(),
              0.0001);
}

TEST_F(MoneyPosters, InjectedFailureAtAnyWriteLeavesNoRowChanged)
{
    setPartner("B1", 50, 0);
    // Types that can be settled in part (42, 44, 57 and 58) are given a part payment, for example
    // 30 of 100. Such a bill writes a money row, a partner row and a settlement row, so there are
    // more places for a write to fail.
    const std::vector<Case> cases = {
        {"", "41", 50, 0, 50, {{Rent, 0, 0, 50}}, AtypeCash, {}, 0, 0, 0},
        {"", "42", 100, 0, 30, {{Rent, 0, 0, 100}}, AtypeCash, {}, 0, 0, 0},
        {"", "43", 500, 0, 500, {{Bank, 0, 0, 500}}, AtypeCash, {}, 0, 0, 0},
        {"", "44", 80, 20, 0, {{Interest, 0, 0, 80}}, Bank, {}, 0, 0, 0},
        {"", "45", 90, 0, 90, {{AtypeCash, 0, 0, 90}}, AtypeCash, {}, 0, 0, 0},
        {"", "46", 10, 0, 10, {{Rent, 0, 0, 10}}, "", {}, 0, 0, 0},
        {"", "51", 20, 0, 0, {{Interest, 0, 0, 20}}, "", {}, 0, 0, 0},
        {"", "52", 80, 0, 0, {{Rent, 0, 0, 80}}, "", {}, 0, 0, 0},
        {"", "53", 20, 0, 0, {{Rent, 0, 0, 20}}, "", {}, 0, 0, 0},
        {"", "54", 20, 0, 0, {{Interest, 0, 0, 20}}, "", {}, 0, 0, 0},
        {"", "55", 20, 20, 0, {{Interest, 0, 0, 20}}, Bank, {}, 0, 0, 0},
        {"", "56", 20, 0, 20, {{Rent, 0, 0, 20}}, Bank, {}, 0, 0, 0},
        {"", "57", 5000, 0, 2000, {{Office, 0, 0, 5000}}, Bank, {}, 0, 0, 0},
        {"", "58", 1500, 500, 0, {{Office, 0, 0, 1500}}, AtypeCash, {}, 0, 0, 0},
        {"", "59", 100, 0, 0, {{Office, 0, 0, 100}}, AtypeCash, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The names are empty in this table, so the bill type identifies a failing case.
        SCOPED_TRACE(c.type);
        postFailingEachWrite(draft(c.type, c.total, c.in, c.out, c.lines, "2024-03-05", "B1", c.atype), c.type);
    }
    // Runs once after all the types, so it looks at the books with the effects of the whole table
    // in them.
    checkBooks();
}

// Without lines a cash expense would book its money row alone, a journal
// that does not balance: refused, naming the bill; one of 0 posts.
TEST_F(MoneyPosters, CashExpenseWithoutLines)
{
    // The header says 50 while the lines add up to 0, and that mismatch is what the notice
    // reports.
    const long long id = draft("41", 50, 0, 50, {}, "2024-03-05", "B1", AtypeCash);
    const QString before = snapshot();
    hooks.expect(plat::ui::Expect::notice("单据【XF-1】的【金额】与明细合计不一致，不能过账！"));
    EXPECT_FALSE(PostBill(QString::number(id), "41"));
    EXPECT_EQ(snapshot(), before);
    // With a total of 0 the header agrees with the empty sum of lines. The single money row of 0
    // balances by itself.
    const long long zero = draft("41", 0, 0, 0, {}, "2024-03-05", "B1", AtypeCash);
    ASSERT_TRUE(PostBill(QString::number(zero), "41"));
    EXPECT_EQ(journal(zero), QStringList({AtypeCash + ":0"}));
    checkBooks();
}

// A missing header is an error and not a refusal: the poster throws, where a bill that breaks a
// rule gets a notice and a result of false.
TEST_F(MoneyPosters, ABillGoneFailsWithoutCreatingARow)
{
    const long long id = draft("59", 10, 0, 0, {{Office, 0, 0, 10}});
    // Only the header is deleted, after the draft has been saved, so the id handed to the poster
    // was valid a moment before.
    db().exec("delete from billindex where billid=?", {id});
    // The poster is called directly, and the cast discards its result because the exception is
    // what matters here.
    EXPECT_THROW(static_cast<void>(PostFixedDepreciationBill(QString::number(id))), std::runtime_error);
    // An update that falls back to inserting would bring the deleted header back; the count of 0
    // rules that out.
    EXPECT_EQ(count("select count(*) from billindex"), 0);
    EXPECT_EQ(count("select count(*) from listtable"), 0);
}

} // namespace
