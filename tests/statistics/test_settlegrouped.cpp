// The settlement query and the unsettled sales read the settled sums by one
// pass grouped by bill (and by partner for the openings); over random books
// they give the rows and figures of one subquery per bill, to the last digit.
#include "../support/fixture.h"
#include "../support/randomamounts.h"
#include "common/amounts.h"
#include "statistics/settlement.h"
#include "statistics/unsettledsales.h"

#include <random>

namespace {

// A row as the query gives it: its keys and its figures as exact decimal
// texts.
struct SettleRow {
    // 0 for a bill, 1 for an opening receivable, 2 for an opening payable; an opening carries "-1"
    // as its bill id.
    int grp = 0;
    // js is the settled sum and wjs what remains of total. They are held as text so that a
    // difference in the last digit fails the comparison.
    QString billid, btypeid, billtype, total, js, wjs;
    bool operator==(const SettleRow&) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in SettleRow's namespace;
// without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& o, const SettleRow& r)
{
    return o << r.grp << ' ' << r.billid.toStdString() << ' ' << r.btypeid.toStdString() << ' '
             << r.billtype.toStdString() << ' ' << r.total.toStdString() << ' ' << r.js.toStdString() << ' '
             << r.wjs.toStdString();
}

QString exactFigure(const plat::Cursor& c, int i)
{
    return BookDecimal(c.number(i)).text();
}

// Each test fills a random book with settleBook, then compares the program's result with a plain
// reference: perBill against query, and unsettledPerBill against LoadUnsettledTable.
class SettleGrouped : public ProgramFixture {
protected:
    // Empty books given partners with openings (the deleted one's never
    // settled), goods, and `bills` bills of every type and state over March
    // 2024, settled at once, in part by later bills (some
    // of them drafts, reversed or red, or missing), in full or back to 0;
    // amounts in cents, units of 0.0001 and 15 digits whose sums pass 15
    // digits.
    void settleBook(unsigned seed, int bills)
    {
        // The bills below get the fixed ids 1 to `bills`, so rows left from the fixture would
        // collide with them or add to their sums.
        for (const char* t : {"billindex", "balance", "inout"})
            db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        // The root row '00000' stays in the three base tables, as every row inserted below names
        // it as its parent.
        db().exec("delete from b_btype where typeid<>'00000'");
        db().exec("delete from b_employee where typeid<>'00000'");
        db().exec("delete from b_ptype where typeid<>'00000'");
        // The standard fixes this engine's sequence, and each draw moves the ones after it: adding
        // or reordering a pick() or amount() call changes the whole book of a seed.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        auto amount = [&] { return RandomBookAmount(rng); };
        // Twenty entries, to match pick(20) below. 21 and 22 stand three times each to give enough
        // sales and returns, and 13, 31, 45 and 55 are types that perBill's list leaves out.
        const char* types[] = {"11", "12", "21", "22", "42", "44", "51", "52", "53", "54", "57",
                               "58", "21", "22", "21", "22", "13", "31", "45", "55"};
        plat::Transaction tr(db());
        for (int p = 1; p <= 6; ++p) {
            const QString id = QStringLiteral("0000%1").arg(p);
            // Partner 6 is deleted but has fixed nonzero openings, so both must still be listed.
            // For the others an opening is 0 about one time in three, which the query has to skip.
            db().exec("insert into b_btype(typeid, parid, fullname, deleted, artotalini, aptotalini) "
                      "values(?, '00000', ?, ?, ?, ?)",
                      {id, QStringLiteral("单位%1").arg(p), p == 6 ? 1 : 0, p == 6 ? 500.25 : pick(3) ? amount() : 0.0,
                       p == 6 ? -7.5 : pick(3) ? amount() : 0.0});
            db().exec("insert into b_employee(typeid, parid, fullname) values(?, '00000', ?)",
                      {id, QStringLiteral("职员%1").arg(p)});
            // Goods 5 is deleted, and the lines below also draw 00007, which does not exist; both
            // cases must drop out of the unsettled sales without dropping their bill.
            db().exec("insert into b_ptype(typeid, parid, fullname, sonsum, deleted) values(?, '00000', ?, 0, ?)",
                      {id, QStringLiteral("商品%1").arg(p), p == 5 ? 1 : 0});
        }
        for (int id = 1; id <= bills; ++id) {
            const QString type = QString::fromLatin1(types[pick(20)]);
            QString date = QStringLiteral("2024-03-%1").arg(pick(31) + 1, 2, 10, QLatin1Char('0'));
            // A time of day makes the text longer than the date: "2024-03-31 10:20:30" sorts after
            // "2024-03-31", so a query comparing the whole text would lose the last day's bills.
            if (pick(5) == 0) date += QStringLiteral(" 10:20:30");
            const int ifcheck = pick(10) == 0 ? 0 : 1, redword = pick(10) == 0 ? 1 : 0;
            // A red bill is never also marked redold. The reference queries test redword alone, so
            // a redold bill stays listed and its settlements count.
            const int redold = redword == 0 && pick(10) == 0 ? 1 : 0;
            const QString partner = QStringLiteral("0000%1").arg(pick(7) + 1); // 00007: none
            // Kept in a variable because a settlement in full below must repeat exactly this
            // amount to leave 0.
            const double total = amount();
            // The values stand in a braced list, which C++ evaluates from left to right, so the
            // draws inside it keep a fixed order.
            db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, etypeid, etypeid2, "
                      "ifcheck, redword, redold, total, summary) values(?,?,?,?,?,?,?,?,?,?,?,?)",
                      {id, QStringLiteral("B-%1").arg(id), type, date, partner, QStringLiteral("0000%1").arg(pick(7) + 1),
                       QStringLiteral("0000%1").arg(pick(3) + 1), ifcheck, redword, redold, total,
                       QStringLiteral("摘要%1").arg(id)});
            // None to three lines, so about a quarter of the bills have no goods at all.
            // Quantities run from -25 to 24.75 in steps of 0.25.
            for (int n = pick(4); n > 0; --n)
                db().exec("insert into inout(billid, billdate, billtype, ptypeid, qty, total) values(?,?,?,?,?,?)",
                          {id, date, type, QStringLiteral("0000%1").arg(pick(7) + 1), double(pick(200) - 100) / 4,
                           amount()});
            // Settled at once, in full or in part.
            switch (pick(4)) {
            case 0:
                db().exec("insert into balance(billid, oldbillid, btypeid, total, direction) values(?,?,?,?,1)",
                          {id, id, partner, total});
                break;
            case 1:
                db().exec("insert into balance(billid, oldbillid, btypeid, total, direction) values(?,?,?,?,1)",
                          {id, id, partner, amount()});
                break;
            default:
                break;
            }
        }
        // Later settlements by any bill (ids past the last one are missing),
        // some of them undone by an opposite row; and the openings'.
        for (int n = bills; n > 0; --n) {
            // With 400 bills `by` runs to 420, and the join to billindex drops the rows of 401 to
            // 420. The partner is drawn apart from the bill's own, so a bill's sum must go by
            // oldbillid alone.
            const int by = pick(bills + 20) + 1, of = pick(bills) + 1;
            const double a = amount();
            db().exec("insert into balance(billid, oldbillid, btypeid, total, direction) values(?,?,?,?,2)",
                      {by, of, QStringLiteral("0000%1").arg(pick(7) + 1), a});
            // The pair cancels out only if both settling bills count. If the first is red or
            // missing, -a stays in the sum and the remainder exceeds the total.
            if (pick(4) == 0)
                db().exec("insert into balance(billid, oldbillid, btypeid, total, direction) values(?,?,?,?,2)",
                          {pick(bills) + 1, of, QStringLiteral("00001"), -a});
            // Openings share the id -1, so partner and direction tell them apart: 2 settles a
            // receivable, 1 a payable. Partners stop at 5, which leaves the deleted one unsettled.
            if (pick(3) == 0)
                db().exec("insert into balance(billid, oldbillid, btypeid, total, direction) values(?,-1,?,?,?)",
                          {pick(bills + 20) + 1, QStringLiteral("0000%1").arg(pick(5) + 1), amount(), pick(2) + 1});
        }
        tr.commit();
    }

    // The bills and openings of the query by one subquery per bill and per
    // partner, filtered and ordered as the query lists them.
    std::vector<SettleRow> perBill(const BillBalanceQuery& q)
    {
        // A settlement counts when its own bill exists and is not red; drafts count too, as
        // ifcheck is not tested. Without coalesce a bill with no settlement would give null
        // instead of 0.
        const QString settled = QStringLiteral("coalesce((select decsum(c.total) from balance c join billindex c2 on "
                                               "c2.billid=c.billid where c.oldbillid=n.billid and c2.redword=0), 0)");
        const QStringList items = BillBalanceTypeItems();
        const QString item = items[q.typeItem];
        const QStringList all = {"11", "12", "21", "22", "42", "44", "51", "52", "53", "54", "57", "58"};
        const std::map<QString, QString> one = {
            {"进货单", "11"},     {"进货退货单", "12"}, {"销售单", "21"},       {"销售退货单", "22"},
            {"一般费用单", "42"}, {"其它收入单", "44"}, {"固定资产购置", "57"}, {"固定资产变卖", "58"},
            {"应收款增加", "51"}, {"应收款减少", "52"}, {"应付款增加", "53"},   {"应付款减少", "54"}};
        // Stays empty when the item is one of the two openings, and then no bill is read at all.
        QStringList types;
        if (q.typeItem == 0) types = all;
        if (one.count(item)) types = {one.at(item)};
        std::vector<SettleRow> rows;
        // Works on the exact texts, so "0" means exactly zero. State 3 differs by group: an
        // untouched bill of 600 passes both 1 and 3, while an untouched opening of 500 passes 1
        // but not 3, which asks an opening to be partly settled. A bill with total 0 and no
        // settlement passes both 1 and 2.
        auto keep = [&](SettleRow r) {
            const bool none = r.js == "0", done = r.wjs == "0";
            const bool wanted = q.stateItem == 1 ? none
                : q.stateItem == 2               ? done
                : q.stateItem == 3               ? !done && (r.grp == 0 || !none)
                                                 : true;
            if (wanted) rows.push_back(std::move(r));
        };
        if (!types.isEmpty()) {
            // The ids are matched as prefixes, so an empty condition becomes "%" and takes every
            // bill. The remainder adds the negated settled sum to the total: 1000 with 300 settled
            // leaves 700.
            plat::Sql s("select n.billid, n.btypeid, n.billtype, n.total, " + settled + ", decsum(n.total, 0-" +
                            settled +
                            ") from billindex n where n.redword=0 and n.ifcheck=1 and "
                            "substr(n.billdate,1,10) between ? and ? and n.btypeid like ? and n.etypeid like ? and "
                            "n.etypeid2 like ? and ",
                        {q.begin, q.end, q.btypeId + "%", q.etypeId + "%", q.etype2Id + "%"});
            s.append(plat::Sql::in(u"n.billtype", types)).append(QStringLiteral(" order by n.billid"));
            db().each(s, [&](const plat::Cursor& c) {
                keep({0, c.text(0), c.text(1), c.text(2), exactFigure(c, 3), exactFigure(c, 4), exactFigure(c, 5)});
            });
        }
        // Receivables come before payables and both after the bills; the rows are compared in
        // order, so this sequence matters. The partner, employee and date conditions are not
        // applied to openings.
        for (const int direction : {2, 1}) {
            const bool ar = direction == 2;
            if (!(q.typeItem == 0 || item == (ar ? "期初应收款" : "期初应付款"))) continue;
            const QString field = ar ? "artotalini" : "aptotalini";
            // Holds one placeholder and goes into the statement twice, which is why direction is
            // bound twice below.
            const QString js = "coalesce((select decsum(c.total) from balance c join billindex c2 on "
                               "c2.billid=c.billid where c.oldbillid=-1 and c.btypeid=b.typeid and c.direction=? and "
                               "c2.redword=0), 0)";
            // An opening that rounds to 0 at four decimals is left out. The deleted mark is not
            // tested, so partner 6 appears.
            db().each(plat::Sql("select b.typeid, b." + field + ", " + js + ", decsum(b." + field + ", 0-" + js +
                                    ") from b_btype b where decround(b." + field + ", 4)<>0 order by b.typeid",
                                {direction, direction}),
                      [&](const plat::Cursor& c) {
                          keep({ar ? 1 : 2, "-1", c.text(0), ar ? "期初应收" : "期初应付", exactFigure(c, 1), exactFigure(c, 2),
                                exactFigure(c, 3)});
                      });
        }
        return rows;
    }

    // Columns are found by name, so their order in the statement is free, but the rows are kept as
    // they come, so their order is checked too.
    std::vector<SettleRow> query(const BillBalanceQuery& q)
    {
        std::vector<SettleRow> rows;
        db().each(BillBalanceStatement(q), [&](const plat::Cursor& c) {
            rows.push_back({int(c.number(c.indexOf("grp"))), c.text(c.indexOf("billid")),
                            c.text(c.indexOf("btypeid")), c.text(c.indexOf("billtype")),
                            exactFigure(c, c.indexOf("total")), exactFigure(c, c.indexOf("js")), exactFigure(c, c.indexOf("wjs"))});
        });
        return rows;
    }

    // The unsettled sales by one subquery per bill: each bill with its
    // goods' summed quantities and amounts, as "billid goods qty total".
    QStringList unsettledPerBill()
    {
        QStringList out;
        QString bill;
        bool cells = false;
        // Writes the bare id of a bill that gave no goods row. Before the first bill the id is
        // empty and nothing is written.
        auto close = [&] {
            if (!bill.isEmpty() && !cells) out << bill;
        };
        // The left joins keep a bill without lines or with unlisted goods. A bill is unsettled
        // when its settled sum is 0, so settlements that cancel out leave it listed. Quantities
        // and amounts are negated because a sale stores them as negative.
        db().each("select n.billid, p.typeid, decsum(-i.qty), decsum(-i.total) from billindex n "
                  "left join inout i on i.billid=n.billid "
                  "left join b_ptype p on p.typeid=i.ptypeid and p.sonsum=0 and p.deleted=0 "
                  "where n.redword=0 and n.ifcheck=1 and n.billtype in ('21','22') and "
                  "coalesce((select decsum(c.total) from balance c join billindex c2 on c2.billid=c.billid "
                  "where c.oldbillid=n.billid and c2.redword=0), 0)=0 "
                  "group by n.billid, i.ptypeid order by n.billid, p.typeid",
                  {}, [&](const plat::Cursor& c) {
                      // The previous bill must be closed before its id and flag are overwritten.
                      if (c.text(0) != bill) {
                          close();
                          bill = c.text(0);
                          cells = false;
                      }
                      // The bill was already taken up above, so leaving here still lets close()
                      // list it by its id alone.
                      if (c.isNull(1)) return; // no line, or goods not listed
                      out << bill + ' ' + c.text(1) + ' ' + exactFigure(c, 2) + ' ' + exactFigure(c, 3);
                      cells = true;
                  });
        // No further row follows to close the last bill, so it is done here.
        close();
        return out;
    }
};

// Runs every bill type with every state over three books, and compares rows, figures and order
// with the reference.
TEST_F(SettleGrouped, SettlementQuerySameAsPerBillSubqueries)
{
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        settleBook(seed, 400);
        int listed = 0, settledInFull = 0, partly = 0;
        for (int type = 0; type < int(BillBalanceTypeItems().size()); ++type)
            for (int state = 0; state < int(BillBalanceStateItems().size()); ++state) {
                SCOPED_TRACE(QStringLiteral("type %1 state %2").arg(type).arg(state).toStdString());
                BillBalanceQuery q;
                q.begin = "2024-03-01";
                // The conditions vary with the combination: state 3 ends on the 20th, type 3 takes
                // one partner, and type 0 with state 1 one employee, so each filter is tried
                // without multiplying the runs.
                q.end = state == 3 ? "2024-03-20" : "2024-03-31";
                q.btypeId = type == 3 ? "00002" : "";
                q.etypeId = type == 0 && state == 1 ? "00003" : "";
                q.typeItem = type;
                q.stateItem = state;
                const std::vector<SettleRow> want = perBill(q);
                EXPECT_EQ(query(q), want);
                // The counts add up over all combinations, so one bill is counted several times;
                // they are no number of distinct rows.
                listed += int(want.size());
                for (const SettleRow& r : want) {
                    settledInFull += r.wjs == "0" && r.js != "0";
                    partly += r.wjs != "0" && r.js != "0";
                }
            }
        // The books reach every kind of row.
        EXPECT_GT(listed, 400);
        // Guards against a book so poor that the comparisons above would pass on empty or
        // one-sided lists.
        EXPECT_GT(settledInFull, 5);
        EXPECT_GT(partly, 50);
    }
}

// Flattens the loaded table into the same texts as unsettledPerBill, so a missing bill, an extra
// goods cell or a changed digit shows up as a differing line.
TEST_F(SettleGrouped, UnsettledSalesSameAsPerBillSubqueries)
{
    for (unsigned seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        settleBook(seed, 400);
        // Entry order is needed here, since the reference lists its bills by ascending id.
        const UnsettledTable t = LoadUnsettledTable(UnsettledOrder::Entry);
        QStringList got;
        for (const UnsettledBill& b : t.bills) {
            if (b.cells.empty()) got << b.billid;
            // A cell holds an index into the table's goods, not an id, so the type id is looked up
            // there before comparing.
            for (const UnsettledCell& c : b.cells)
                got << b.billid + ' ' + t.goods[size_t(c.goods)].typeId + ' ' + BookDecimal(c.qty).text() + ' ' +
                        BookDecimal(c.total).text();
        }
        const QStringList want = unsettledPerBill();
        EXPECT_EQ(got, want);
        EXPECT_GT(t.bills.size(), 20u);
    }
}

} // namespace
