// The stock movement statement: the figures of each movement kind over
// posted journal rows and the current stock, the stock before the period,
// the warehouse condition, red pairs and cost adjustments, the hidden empty
// columns, the keys and the menu command.
#include "../support/fixture.h"
#include "../support/picks.h"
#include "../support/printedtotals.h"
#include "../support/scopedui.h"
#include "common/commands.h"
#include "common/printrequest.h"
#include "common/pub.h"
#include "masterdata/selectfrm.h"
#include "platform/numbers.h"
#include "platform/stringgrid.h"
#include "query/conditionfrm.h"
#include "report/output/qelui.h"
#include "shell/mainfrm.h"
#include "stock/qryquannengjxcfrm.h"
#include "stock/register.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <map>
#include <random>

namespace {

class QuanNeng : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        hooks.strictNotices = true;
        MainFrm->IsAdmin = true;
        MainFrm->LoadSysData();
        // Goods: folder 食品 with 甲 and 乙, 丙 on its own, and 空 whose
        // only child was deleted.
        tree("00001", "00000", 2, 2, "食品");
        tree("0000100001", "00001", 0, 0, "甲");
        tree("0000100002", "00001", 0, 0, "乙");
        tree("00002", "00000", 0, 0, "丙");
        tree("00003", "00000", 0, 1, "空");
        tree("0000300001", "00003", 0, 0, "旧", 1);
        db().exec("insert into b_ktype(typeid, parid, sonsum, soncount, usercode, fullname) values('00001','00000',0,0,"
                  "'00001','总库'),('00002','00000',0,0,'00002','分库')");
        cond.beginDate = "2026-01-01";
        cond.endDate = "2026-06-30";
        cond.ktypeName = "全部仓库";
    }
    QueryCondition cond;
    void tree(const QString& id, const QString& par, int sonsum, int soncount, const QString& name, int deleted = 0)
    {
        db().exec("insert into b_ptype(typeid, parid, sonsum, soncount, usercode, fullname, standard, deleted) "
                  "values(?,?,?,?,?,?,'',?)",
                  {id, par, sonsum, soncount, id, name, deleted});
    }
    // A posted bill with its journal rows {goods, warehouse, qty, cost amount}.
    struct Line {
        const char* goods;
        const char* ktype;
        double qty, cost;
    };
    void bill(int id, const QString& type, const QString& date, std::initializer_list<Line> lines, int red = 0)
    {
        db().exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, etypeid, ifcheck, "
                  "redword) values(?,?,?,?,'','00001','00001',1,?)",
                  {id, QString("B%1").arg(id), type, date, red});
        int order = 0;
        for (const Line& l : lines)
            db().exec("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, etypeid, ktypeid, qty, "
                      "price, total, costprice, costtotal) values(?,?,?,?,?,'','00001',?,?,?,?,?,?)",
                      {id, ++order, date, type, l.goods, l.ktype, l.qty, l.cost / l.qty, l.cost, l.cost / l.qty,
                       l.cost});
    }
    void stock(const QString& k, const QString& p, double qty, double total)
    {
        db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                  {k, p, qty, total / qty, total});
    }
    // Per row from row 2: the number, the name and every figure column that
    // is not "0" as column=text; the total row last.
    static QStringList rows(const TQryQuanNengJXCFrm& f)
    {
        QStringList out;
        for (int r = 2; r < f.sg->rowCount(); ++r) {
            QStringList cells{f.sg->cell(0, r), f.sg->cell(2, r)};
            for (int c = 4; c <= 39; ++c)
                if (f.sg->cell(c, r) != "0") cells << QString("%1=%2").arg(c).arg(f.sg->cell(c, r));
            out << cells.join('|');
        }
        return out;
    }
    static QList<int> hidden(const TQryQuanNengJXCFrm& f)
    {
        QList<int> out;
        for (int c = 4; c <= 39; ++c)
            if (f.sg->colWidth(c) == 0) out << c;
        return out;
    }
};

TEST_F(QuanNeng, FiguresOfTheLevel)
{
    // 甲: stock 10 at 2 today after a purchase of 4 and a sale of 3.
    const auto purchaseAndSale = [this] {
        stock("00001", "0000100001", 10, 20);
        bill(1, "11", "2026-03-01", {{"0000100001", "00001", 4, 8}});
        bill(2, "21", "2026-03-05", {{"0000100001", "00001", -3, -6}});
    };
    // Ten pieces of 甲 at 2 adjusted to the amount given on the date given.
    const auto adjustment = [this](const char* date, double after) {
        return [=, this] {
            stock("00001", "0000100001", 10, after);
            bill(7, "37", date, {{"0000100001", "00001", -10, -20}, {"0000100001", "00001", 10, after}});
        };
    };
    const struct Case {
        const char* name;
        std::function<void()> setup;
        const char* ktype;
        QStringList level; // the rows of 食品
    } cases[] = {
        {"purchase and sale", purchaseAndSale, "",
         {"1|甲|4=9|5=18|6=4|7=8|20=4|21=8|22=3|23=6|36=3|37=6|38=10|39=20", "2|乙",
          "合计||4=9|5=18|6=4|7=8|20=4|21=8|22=3|23=6|36=3|37=6|38=10|39=20"}},
        // A purchase after the end date is in today's stock and taken out
        // of the stock before, as every movement from the begin date on;
        // the stock at the end date leaves it out too.
        {"purchase after the end date",
         [&] {
             purchaseAndSale();
             db().exec("update goodsstocks set qty=12, total=24");
             bill(3, "11", "2026-07-02", {{"0000100001", "00001", 2, 4}});
         },
         "",
         {"1|甲|4=9|5=18|6=4|7=8|20=4|21=8|22=3|23=6|36=3|37=6|38=10|39=20", "2|乙",
          "合计||4=9|5=18|6=4|7=8|20=4|21=8|22=3|23=6|36=3|37=6|38=10|39=20"}},
        // A same-price transfer of 5 乙 at 3 from 总库 to 分库.
        {"transfer, every warehouse",
         [&] {
             stock("00001", "0000100002", 5, 15);
             stock("00002", "0000100002", 5, 15);
             bill(4, "33", "2026-04-01", {{"0000100002", "00001", -5, -15}, {"0000100002", "00002", 5, 15}});
         },
         "", {"1|甲", "2|乙|4=10|5=30|12=5|13=15|20=5|21=15|28=5|29=15|36=5|37=15|38=10|39=30",
              "合计||4=10|5=30|12=5|13=15|20=5|21=15|28=5|29=15|36=5|37=15|38=10|39=30"}},
        {"transfer, receiving warehouse",
         [&] {
             stock("00001", "0000100002", 5, 15);
             stock("00002", "0000100002", 5, 15);
             bill(4, "33", "2026-04-01", {{"0000100002", "00001", -5, -15}, {"0000100002", "00002", 5, 15}});
         },
         "00002", {"1|甲", "2|乙|12=5|13=15|20=5|21=15|38=5|39=15", "合计||12=5|13=15|20=5|21=15|38=5|39=15"}},
        // A sale and its red bill: in no column.
        {"red pair",
         [&] {
             stock("00001", "0000100001", 10, 20);
             bill(5, "21", "2026-03-01", {{"0000100001", "00001", -3, -6}}, 1);
             bill(6, "21", "2026-03-02", {{"0000100001", "00001", 3, 6}}, 1);
         },
         "", {"1|甲|4=10|5=20|38=10|39=20", "2|乙", "合计||4=10|5=20|38=10|39=20"}},
        // Ten pieces at 2, a cost adjustment to 3: dated before the period
        // it is in both stocks; inside it, in the inflow amount; after the
        // end date, in neither.
        {"cost adjustment before the period", adjustment("2025-12-01", 30), "",
         {"1|甲|4=10|5=30|38=10|39=30", "2|乙", "合计||4=10|5=30|38=10|39=30"}},
        {"cost adjustment in the period", adjustment("2026-03-01", 30), "",
         {"1|甲|4=10|5=20|21=10|38=10|39=30", "2|乙", "合计||4=10|5=20|21=10|38=10|39=30"}},
        {"cost lowered in the period", adjustment("2026-03-01", 15), "",
         {"1|甲|4=10|5=20|21=-5|38=10|39=15", "2|乙", "合计||4=10|5=20|21=-5|38=10|39=15"}},
        {"cost adjustment after the end date", adjustment("2026-07-05", 30), "",
         {"1|甲|4=10|5=20|38=10|39=20", "2|乙", "合计||4=10|5=20|38=10|39=20"}},
        // Production, gifts, loss, overflow and the returns, each in its
        // own pair; a gift received at no cost shows its quantity only.
        {"the other kinds",
         [&] {
             stock("00001", "0000100001", 20, 40);
             bill(8, "38", "2026-02-01", {{"0000100001", "00001", -1, -2}, {"0000100002", "00001", 1, 5}});
             bill(9, "35", "2026-02-02", {{"0000100001", "00001", 2, 0}});
             bill(10, "36", "2026-02-03", {{"0000100001", "00001", -1, -2}});
             bill(11, "31", "2026-02-04", {{"0000100001", "00001", 3, 6}});
             bill(12, "32", "2026-02-05", {{"0000100001", "00001", -2, -4}});
             bill(13, "22", "2026-02-06", {{"0000100001", "00001", 1, 2}});
             bill(14, "12", "2026-02-07", {{"0000100001", "00001", -1, -2}});
             bill(15, "34", "2026-02-08", {{"0000100001", "00001", -1, -2}, {"0000100001", "00002", 1, 3}});
         },
         "00001",
         {"1|甲|4=20|5=44|8=1|9=2|10=3|11=6|16=2|20=6|21=8|24=1|25=2|26=2|27=4|30=1|31=2|32=1|33=2|34=1|35=2|36=6|"
          "37=12|38=20|39=40",
          "2|乙|4=-1|5=-5|18=1|19=5|20=1|21=5", "合计||4=19|5=39|8=1|9=2|10=3|11=6|16=2|18=1|19=5|20=7|21=13|24=1|25=2|"
                                              "26=2|27=4|30=1|31=2|32=1|33=2|34=1|35=2|36=6|37=12|38=20|39=40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("delete from inout");
        db().exec("delete from billindex");
        db().exec("delete from goodsstocks");
        c.setup();
        cond.ktypeId = c.ktype;
        TQryQuanNengJXCFrm f(nullptr, cond);
        f.FormShow();
        f.LoadLevel("00001");
        EXPECT_EQ(rows(f), c.level);
    }
}

// A generated book: opening stock in both warehouses, then bills of every
// kind and cost adjustments before, inside and after the period, red pairs
// among them, the stock following every journal row. Every row of every
// level, for every warehouse condition, reconciles: before + inflows -
// outflows is the stock at the end date. The stock before is the opening
// with the journal before the begin date, the stock at the end date the
// opening with the journal up to it.
TEST_F(QuanNeng, EveryRowReconcilesOnAGeneratedBook)
{
    const QStringList goodsIds = {"0000100001", "0000100002", "00002"};
    const QStringList ktypes = {"00001", "00002"};
    std::mt19937 rnd(45);
    auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
    // Opening stock: qty and amount per (warehouse, goods).
    std::map<std::pair<QString, QString>, std::pair<double, double>> stockNow, opening;
    for (const QString& k : ktypes)
        for (const QString& g : goodsIds)
            stockNow[{k, g}] = opening[{k, g}] = {double(10 + pick(20)), double(100 + pick(100))};
    struct Row {
        QString date, goods, ktype;
        double qty, cost;
        bool red;
    };
    std::vector<Row> journal;
    const char* dates[] = {"2025-12-20", "2026-01-01", "2026-02-14", "2026-06-30", "2026-07-01", "2026-08-09"};
    int id = 0;
    for (int n = 0; n < 80; ++n) {
        const char* types[] = {"11", "12", "21", "22", "31", "32", "33", "34", "35", "36", "37", "38"};
        const QString type = types[pick(12)];
        const QString date = dates[pick(6)];
        const QString g = goodsIds[pick(3)], k = ktypes[pick(2)];
        const double q = 1 + pick(5), c = q * (1 + pick(4));
        std::vector<Line> legs;
        QByteArray gs = g.toLatin1(), ks = k.toLatin1(), other = ktypes[1 - ktypes.indexOf(k)].toLatin1(),
                   g2 = goodsIds[(goodsIds.indexOf(g) + 1) % 3].toLatin1();
        if (type == "33" || type == "34") // from one warehouse to the other
            legs = {{gs.constData(), ks.constData(), -q, -c}, {gs.constData(), other.constData(), q, c + 1}};
        else if (type == "38") // one goods made of another
            legs = {{gs.constData(), ks.constData(), -q, -c}, {g2.constData(), ks.constData(), q, c}};
        else if (type == "37") // the cost raised or lowered
            legs = {{gs.constData(), ks.constData(), -q, -c}, {gs.constData(), ks.constData(), q, c + pick(7) - 3}};
        else {
            const bool in = QStringList({"11", "22", "31", "35"}).contains(type);
            legs = {{gs.constData(), ks.constData(), in ? q : -q, in ? c : -c}};
        }
        // Every fifth bill is reversed: it and its red bill both marked.
        const bool red = n % 5 == 4;
        for (int copy = 0; copy < (red ? 2 : 1); ++copy) {
            const double sign = copy == 0 ? 1 : -1;
            std::vector<Line> signedLegs = legs;
            for (Line& l : signedLegs) {
                l.qty *= sign;
                l.cost *= sign;
            }
            bill(++id, type, date, {}, red ? 1 : 0);
            int order = 0;
            for (const Line& l : signedLegs) {
                db().exec("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, etypeid, "
                          "ktypeid, qty, price, total, costprice, costtotal) values(?,?,?,?,?,'','00001',?,?,?,?,?,?)",
                          {id, ++order, date, type, l.goods, l.ktype, l.qty, l.cost / l.qty, l.cost, l.cost / l.qty,
                           l.cost});
                auto& st = stockNow[{l.ktype, l.goods}];
                st.first += l.qty;
                st.second += l.cost;
                journal.push_back({date, l.goods, l.ktype, l.qty, l.cost, red});
            }
        }
    }
    for (const auto& [key, v] : stockNow)
        stock(key.first, key.second, v.first, v.second);

    for (const QString& ktype : {QString(), QString("00001"), QString("00002")}) {
        cond.ktypeId = ktype;
        TQryQuanNengJXCFrm f(nullptr, cond);
        f.FormShow();
        for (const QString& level : {QString("00000"), QString("00001")}) {
            f.LoadLevel(level);
            const int last = f.sg->rowCount() - 2;
            ASSERT_GE(last, 2);
            double sums[4] = {};
            for (int r = 2; r <= last; ++r) {
                const QString code = f.sg->cell(41, r);
                SCOPED_TRACE((ktype + "/" + code).toStdString());
                // The stock at a date from the opening and the journal.
                auto stockUpTo = [&](const QString& last) {
                    double qty = 0, amount = 0;
                    for (const auto& [key, v] : opening)
                        if ((ktype.isEmpty() || key.first == ktype) && key.second.startsWith(code)) {
                            qty += v.first;
                            amount += v.second;
                        }
                    for (const Row& j : journal)
                        if (!j.red && j.date <= last && (ktype.isEmpty() || j.ktype == ktype) &&
                            j.goods.startsWith(code)) {
                            qty += j.qty;
                            amount += j.cost;
                        }
                    return std::pair(qty, amount);
                };
                const auto [beforeQty, beforeAmount] = stockUpTo("2025-12-31");
                const auto [qty, amount] = stockUpTo("2026-06-30");
                auto at = [&](int c) { return f.sg->cell(c, r).toDouble(); };
                EXPECT_NEAR(at(4) + at(20) - at(36), at(38), 1e-6);
                EXPECT_NEAR(at(5) + at(21) - at(37), at(39), 1e-6);
                EXPECT_NEAR(at(4), beforeQty, 1e-6);
                EXPECT_NEAR(at(5), beforeAmount, 1e-6);
                EXPECT_NEAR(at(38), qty, 1e-6);
                EXPECT_NEAR(at(39), amount, 1e-6);
                for (int i = 0; i < 4; ++i)
                    sums[i] += at(i % 2 == 0 ? 4 + i / 2 * 34 : 5 + i / 2 * 34);
            }
            // The total row follows.
            const int total = f.sg->rowCount() - 1;
            EXPECT_NEAR(f.sg->cell(4, total).toDouble(), sums[0], 1e-6);
            EXPECT_NEAR(f.sg->cell(38, total).toDouble(), sums[2], 1e-6);
            EXPECT_NEAR(f.sg->cell(39, total).toDouble(), sums[3], 1e-6);
        }
    }
}

// Random books: bills of every type (zero quantities and red pairs among
// them) before, inside and after the period, in both warehouses; every
// figure of every row of the top level, for each warehouse condition,
// equals its sum taken here exactly, row by row, and the total row the sum
// of the rows.
TEST_F(QuanNeng, TopLevelIsTheExactSumOfTheJournal)
{
    using plat::num::Decimal;
    const QStringList goodsIds = {"0000100001", "0000100002", "00002"};
    const QStringList ktypes = {"00001", "00002"};
    const char* types[] = {"11", "12", "21", "22", "31", "32", "33", "34", "35", "36", "37", "38", "41"};
    const char* dates[] = {"2025-12-31", "2026-01-01", "2026-03-14", "2026-06-30", "2026-07-01"};
    // The kind column (the quantity's; the amount's is next) of a row: its
    // type and sign, outflows negated; 0 for none.
    auto column = [](const QString& type, const Decimal& qty, bool& out) {
        const bool pos = qty > Decimal(0), neg = qty < Decimal(0);
        out = false;
        const std::map<QString, int> in = {{"11", 6}, {"22", 8}, {"31", 10}, {"35", 16}};
        const std::map<QString, int> outs = {{"21", 22}, {"12", 24}, {"32", 26}, {"36", 32}};
        if (in.count(type)) return in.at(type);
        if (outs.count(type)) return out = true, outs.at(type);
        const std::map<QString, std::pair<int, int>> signed_ = {{"33", {12, 28}}, {"34", {14, 30}}, {"38", {18, 34}}};
        if (!signed_.count(type)) return 0;
        if (pos) return signed_.at(type).first;
        if (neg) return out = true, signed_.at(type).second;
        return 0;
    };
    for (unsigned seed : {7u, 8u, 9u}) {
        SCOPED_TRACE(seed);
        db().exec("delete from inout");
        db().exec("delete from billindex");
        db().exec("delete from goodsstocks");
        std::mt19937 rnd(seed);
        auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
        // A figure of cents, sometimes 0.
        auto cents = [&](int most) { return Decimal(pick(2 * most) - most) * *Decimal::fromText(u"0.01"); };
        struct Row {
            QString date, type, goods, ktype;
            Decimal qty, cost;
            bool red;
        };
        std::vector<Row> journal;
        plat::Transaction tr(db());
        for (int id = 1; id <= 120; ++id) {
            const QString type = types[pick(13)], date = dates[pick(5)];
            const bool red = pick(6) == 0;
            bill(id, type, date, {}, red);
            for (int n = 1 + pick(3), order = 1; order <= n; ++order) {
                const Decimal qty = pick(8) == 0 ? Decimal(0) : cents(900);
                Row r{date, type, goodsIds[pick(3)], ktypes[pick(2)], qty, cents(99999), red};
                db().exec("insert into inout(billid, orderid, billdate, billtype, ptypeid, btypeid, etypeid, "
                          "ktypeid, qty, price, total, costprice, costtotal) values(?,?,?,?,?,'','00001',?,?,0,0,0,?)",
                          {id, order, date, type, r.goods, r.ktype, r.qty.toDouble(), r.cost.toDouble()});
                journal.push_back(r);
            }
        }
        std::map<std::pair<QString, QString>, std::pair<Decimal, Decimal>> stockNow;
        for (const QString& k : ktypes)
            for (const QString& g : goodsIds) {
                stockNow[{k, g}] = {cents(5000), cents(999999)};
                db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,0,?)",
                          {k, g, stockNow[{k, g}].first.toDouble(), stockNow[{k, g}].second.toDouble()});
            }
        tr.commit();
        for (const QString& ktype : {QString(), QString("00001"), QString("00002")}) {
            cond.ktypeId = ktype;
            TQryQuanNengJXCFrm f(nullptr, cond);
            f.FormShow();
            f.LoadLevel("00000");
            const int total = f.sg->rowCount() - 1;
            ASSERT_EQ(total, 5); // 食品, 丙, 空 under the titles
            Decimal totals[40];
            for (int r = 2; r < total; ++r) {
                const QString code = f.sg->cell(41, r);
                SCOPED_TRACE((ktype + "/" + code).toStdString());
                Decimal want[40];
                for (const auto& [key, v] : stockNow)
                    if ((ktype.isEmpty() || key.first == ktype) && key.second.startsWith(code)) {
                        for (int c : {4, 38}) {
                            want[c] += v.first;
                            want[c + 1] += v.second;
                        }
                    }
                for (const Row& j : journal) {
                    if (j.red || j.date < cond.beginDate || !(ktype.isEmpty() || j.ktype == ktype) ||
                        !j.goods.startsWith(code))
                        continue;
                    want[4] -= j.qty;
                    want[5] -= j.cost;
                    if (j.date > cond.endDate) {
                        want[38] -= j.qty;
                        want[39] -= j.cost;
                        continue;
                    }
                    if (j.type == "37") want[21] += j.cost;
                    bool out = false;
                    const int c = column(j.type, j.qty, out);
                    if (c == 0) continue;
                    const Decimal q = out ? -j.qty : j.qty, a = out ? -j.cost : j.cost;
                    want[c] += q;
                    want[c + 1] += a;
                    want[out ? 36 : 20] += q;
                    want[out ? 37 : 21] += a;
                }
                for (int c = 4; c <= 39; ++c) {
                    const QString cell = f.sg->cell(c, r);
                    const std::optional<Decimal> got = Decimal::fromText(cell.isEmpty() ? u"0" : QStringView(cell));
                    ASSERT_TRUE(got) << c << " " << cell.toStdString();
                    EXPECT_EQ(got->text(), want[c].text()) << "column " << c;
                    totals[c] += *got;
                }
            }
            for (int c = 4; c <= 39; ++c) {
                const QString cell = f.sg->cell(c, total);
                EXPECT_EQ(Decimal::fromText(cell.isEmpty() ? u"0" : QStringView(cell)).value_or(Decimal(1)).text(),
                          totals[c].text())
                    << "total column " << c;
            }
        }
    }
}

TEST_F(QuanNeng, TopLevelAndTitles)
{
    stock("00001", "0000100001", 10, 20);
    stock("00002", "00002", 7, 14);
    bill(1, "11", "2026-03-01", {{"0000100001", "00001", 4, 8}});
    cond.ktypeName = "全部仓库";
    TQryQuanNengJXCFrm f(nullptr, cond);
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "全能进销存变动表");
    // Two title rows: the groups over their columns, then each column's.
    EXPECT_EQ(f.sg->fixedRows(), 2);
    QStringList groups, titles;
    for (int c : {0, 1, 4, 6, 18, 20, 22, 34, 36, 38})
        groups << f.sg->cell(c, 0);
    EXPECT_EQ(groups, QStringList({"序号", "商品信息", "此前库存", "进货", "拆装入库", "入库合计", "销售", "拆装出库",
                                   "出库合计", "期末库存"}));
    for (int c : {1, 2, 3, 4, 5, 38, 39})
        titles << f.sg->cell(c, 1);
    EXPECT_EQ(titles, QStringList({"编号", "名称", "规格", "数量", "金额", "数量", "金额"}));
    // Folder rows by their child counter; stock without movements is the
    // stock before as well.
    EXPECT_EQ(rows(f), QStringList({"1...↘|食品|4=6|5=12|6=4|7=8|20=4|21=8|38=10|39=20", "2|丙|4=7|5=14|38=7|39=14",
                                    "3...↘|空", "合计||4=13|5=26|6=4|7=8|20=4|21=8|38=17|39=34"}));
    EXPECT_EQ(f.sg->cell(40, 2), "00000");
    EXPECT_EQ(f.sg->cell(41, 2), "00001");
    // A click on a title sorts the rows; the numbers stay, the marks follow
    // the folders and the total row stays last.
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QHeaderView* head = f.sg->horizontalHeader();
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {},
                      QPoint(head->sectionViewportPosition(37) + 5, head->height() - 5));
    EXPECT_EQ(rows(f), QStringList({"1...↘|空", "2|丙|4=7|5=14|38=7|39=14",
                                    "3...↘|食品|4=6|5=12|6=4|7=8|20=4|21=8|38=10|39=20",
                                    "合计||4=13|5=26|6=4|7=8|20=4|21=8|38=17|39=34"}));
    f.LoadLevel("00000");
    EXPECT_EQ(f.LabKtype->text(), "全部仓库     ");
    EXPECT_EQ(f.LblSearchDate->text(), "2026-01-01  至   2026-06-30          ");

    std::vector<PrintRequest> got;
    SetPrintFrontEnd([&](QWidget*, const PrintRequest& r) { got.push_back(r); });
    f.btnPrint->click();
    SetPrintFrontEnd({});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "QryQuanNeng");
    EXPECT_EQ(got[0].pairs, (std::vector<std::pair<QString, QString>>{{"查询仓库", "全部仓库"},
                                                                       {"查询时间", "2026-01-01  至   2026-06-30"}}));
}

// Printed through the print front end with its delivered template: the
// total row holds the window's totals, each the sum of its printed column.
TEST_F(QuanNeng, PrintedTotalRowIsTheWindows)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    stock("00001", "0000100001", 10, 20.5);
    stock("00002", "00002", 7, 14.25);
    bill(1, "11", "2026-03-01", {{"0000100001", "00001", 4, 8.5}, {"00002", "00001", 3, 6.75}});
    bill(2, "21", "2026-03-05", {{"0000100001", "00001", -3, -6}});
    bill(3, "31", "2026-03-06", {{"00002", "00001", 2, 4}});
    TQryQuanNengJXCFrm f(nullptr, cond);
    f.resize(1280, 800);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ScopedUiOf<TQelWidgetsUi> ui;
    for (bool hide : {true, false}) {
        if (f.ChbHideCol->isChecked() != hide) QTest::mouseClick(f.ChbHideCol, Qt::LeftButton);
        const PrintedTotals p = printThroughFrontEnd(hooks, path("quanneng.pdf"),
                                                     [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
        expectWindowTotals(p, *f.sg, hide ? "hidden" : "shown");
        expectPrintReadsWhole(p, *f.sg, true, hide ? "hidden" : "shown");
    }
}

// The total row writes FormatAmount of each column's sum ("19.20" under
// rows of "x.x0"), and prints at 1, 25 and 300 rows of 30-character names
// and 11-digit amounts, its 40 columns shown or the empty ones hidden: in
// the table's font, each total whole and equal to the window's.
TEST_F(QuanNeng, TotalRowInTheAmountFormatPrintedWholeAtAUsersSizes)
{
    const QString name = QStringLiteral("𪚥") + QStringLiteral("华联超市股份有限公司杭州市西湖区文三路第一百二十八号分店");
    int made = 0;
    auto grow = [&](int to) {
        plat::Transaction t(db());
        for (int r = made + 1; r <= to; ++r) {
            const QString id = QStringLiteral("%1").arg(r + 10, 5, 10, QLatin1Char('0'));
            tree(id, "00000", 0, 0, name + QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0')));
            const QByteArray g = id.toLatin1();
            stock("00001", id, 9, 12345678901.1);
            bill(100 + r, "11", "2026-03-01", {{g.constData(), "00001", 4, 12345678900.1}});
            bill(1000 + r, "21", "2026-03-05", {{g.constData(), "00001", -3, -0.1}});
        }
        t.commit();
        made = to;
    };
    grow(1);
    TQryQuanNengJXCFrm f(nullptr, cond);
    f.resize(1280, 800);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const int total = f.sg->rowCount() - 1;
    ASSERT_EQ(f.sg->cell(0, total), "合计");
    // A purchase of 12345678900.1 and a sale of 0.1: the sums written as
    // the rows are, "x.10".
    EXPECT_EQ(f.sg->cell(7, total), "12345678900.10");
    EXPECT_EQ(f.sg->cell(23, total), "0.10");
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    for (int n : {1, 25, 300}) {
        grow(n);
        for (bool hide : {false, true}) {
            if (f.ChbHideCol->isChecked() != hide) QTest::mouseClick(f.ChbHideCol, Qt::LeftButton);
            f.LoadLevel("00000");
            const QString what = QStringLiteral("%1 rows, %2").arg(n).arg(hide ? "hidden" : "40 columns");
            const PrintedTotals p = printThroughFrontEnd(hooks, path("quanneng.pdf"),
                                                         [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
            expectWindowTotals(p, *f.sg, what);
            expectPrintReadsWhole(p, *f.sg, true, what);
            if (HasFailure()) return;
        }
    }
}

// 300 goods, each with a purchase of 12,345,678,900.10 and a stock of
// 12,345,678,901.10: every total of the window and of its print is its
// column's sum to the cent (3703703670030, not the .02 of adding doubles).
TEST_F(QuanNeng, TotalsAreTheColumnsSumsToTheCent)
{
    {
        plat::Transaction t(db());
        for (int r = 1; r <= 300; ++r) {
            const QString id = QStringLiteral("%1").arg(r + 10, 5, 10, QLatin1Char('0'));
            tree(id, "00000", 0, 0, QStringLiteral("商品%1").arg(r));
            const QByteArray g = id.toLatin1();
            stock("00001", id, 9, 12345678901.1);
            bill(100 + r, "11", "2026-03-01", {{g.constData(), "00001", 4, 12345678900.1}});
        }
        t.commit();
    }
    TQryQuanNengJXCFrm f(nullptr, cond);
    f.resize(1280, 800);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const int total = f.sg->rowCount() - 1;
    ASSERT_EQ(f.sg->cell(0, total), "合计");
    auto column = [&](int c) {
        QStringList texts;
        for (int r = 2; r < total; ++r)
            texts << f.sg->cell(c, r);
        return texts;
    };
    ASSERT_EQ(column(7).size(), 303); // and the fixture's 食品, 丙 and 空
    EXPECT_EQ(f.sg->cell(7, total), "3703703670030");  // 进货金额, a whole sum as FormatAmount writes it
    EXPECT_EQ(f.sg->cell(39, total), "3703703670330"); // 期末库存金额
    for (int c = 4; c <= 39; ++c)
        EXPECT_EQ(plat::num::trimZeros(f.sg->cell(c, total)), plat::num::trimZeros(exactDecimalSum(column(c))))
            << "column " << c;
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not installed";
    ScopedUiOf<TQelWidgetsUi> ui;
    const PrintedTotals p =
        printThroughFrontEnd(hooks, path("quanneng.pdf"), [&] { QTest::mouseClick(f.btnPrint, Qt::LeftButton); });
    ASSERT_TRUE(p.printed);
    for (const QString& field : {QStringLiteral("进货金额"), QStringLiteral("期末库存金额")}) {
        const std::optional<QString> sum = p.exactSumOf(field);
        ASSERT_TRUE(sum) << field.toStdString();
        EXPECT_TRUE(p.totalHas(sum->toDouble()))
            << field.toStdString() << " " << sum->toStdString() << ": " << p.totals.join(' ').toStdString();
        EXPECT_TRUE(p.xlsTotalHas(sum->toDouble()))
            << field.toStdString() << ": " << p.xlsTotals.join(' ').toStdString();
    }
}

TEST_F(QuanNeng, EmptyColumnsHiddenWhileTicked)
{
    stock("00001", "0000100001", 10, 20);
    bill(1, "11", "2026-03-01", {{"0000100001", "00001", 4, 8}});
    bill(2, "35", "2026-03-02", {{"0000100001", "00001", 2, 0}});
    TQryQuanNengJXCFrm f(nullptr, cond);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_TRUE(f.ChbHideCol->isChecked());
    // Shown: before, purchase, the gift's quantity, the inflow sums and the
    // current stock; every other pair hidden, the total row included.
    QList<int> expectHidden;
    for (int c = 4; c <= 39; ++c)
        if (!QList<int>({4, 5, 6, 7, 16, 20, 21, 38, 39}).contains(c)) expectHidden << c;
    EXPECT_EQ(hidden(f), expectHidden);
    // Unticked: all back, each at its content's width and 20 more.
    QTest::mouseClick(f.ChbHideCol, Qt::LeftButton, {}, QPoint(4, f.ChbHideCol->height() / 2));
    EXPECT_FALSE(f.ChbHideCol->isChecked());
    EXPECT_TRUE(hidden(f).isEmpty());
    const QFontMetrics fm(f.sg->font());
    EXPECT_EQ(f.sg->colWidth(17), fm.horizontalAdvance("金额") + 20);
    // A reload keeps them shown; ticked again they go.
    f.LoadLevel(f.CurParId);
    EXPECT_TRUE(hidden(f).isEmpty());
    QTest::mouseClick(f.ChbHideCol, Qt::LeftButton, {}, QPoint(4, f.ChbHideCol->height() / 2));
    EXPECT_EQ(hidden(f), expectHidden);
}

TEST_F(QuanNeng, KeysOnTheShownWindow)
{
    stock("00001", "0000100001", 10, 20);
    TQryQuanNengJXCFrm f(nullptr, cond);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    auto rowPoint = [&](int row) {
        const QModelIndex i = f.sg->model()->index(row - 2, 1);
        return f.sg->visualRect(i).center();
    };
    EXPECT_EQ(f.CurParId, "00000");
    QTest::keyClick(f.sg, Qt::Key_Return); // 食品
    EXPECT_EQ(f.CurParId, "00001");
    QTest::keyClick(f.sg, Qt::Key_Return); // 甲, a leaf: nothing
    EXPECT_EQ(f.CurParId, "00001");
    f.btnDown->click(); // nothing either
    EXPECT_EQ(f.CurParId, "00001");
    QTest::mouseClick(f.sg->viewport(), Qt::RightButton, {}, rowPoint(2)); // up
    EXPECT_EQ(f.CurParId, "00000");
    // 空: a folder by its child counter, empty now: the total row alone.
    // Press and release, then the double-click and its release.
    QTest::mouseClick(f.sg->viewport(), Qt::LeftButton, {}, rowPoint(4));
    QTest::mouseDClick(f.sg->viewport(), Qt::LeftButton, {}, rowPoint(4));
    QTest::mouseRelease(f.sg->viewport(), Qt::LeftButton, {}, rowPoint(4));
    EXPECT_EQ(f.CurParId, "00003");
    EXPECT_EQ(rows(f), QStringList({"合计|"}));
    EXPECT_EQ(f.sg->cell(4, 2), "0");
    // Going up from an empty level does nothing.
    f.btnUp->click();
    EXPECT_EQ(f.CurParId, "00003");
    f.LoadLevel("00001");
    f.btnUp->click();
    EXPECT_EQ(f.CurParId, "00000");
    // From the top nothing; a parent that is gone closes the window.
    f.btnUp->click();
    EXPECT_EQ(f.CurParId, "00000");
    EXPECT_TRUE(f.isVisible());
    f.LoadLevel("00001");
    db().exec("update b_ptype set deleted=1 where typeid='00001'");
    f.btnUp->click();
    EXPECT_FALSE(f.isVisible());

    // Esc closes below the top level.
    TQryQuanNengJXCFrm g(nullptr, cond);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.LoadLevel("00003");
    QTest::keyClick(g.sg, Qt::Key_Escape);
    EXPECT_FALSE(g.isVisible());
}

TEST_F(QuanNeng, CommandAsksTheWarehouseAndDates)
{
    auto* w = new TMainFrm;
    state.reset(w);
    w->LoggedIn = true;
    w->IsAdmin = true;
    RegisterStockCommands(w);
    db().exec("update sysdata set subvalue='1' where subname in ('ifbegin','period')");
    w->LoadSysData();
    w->SysSysLog = true;
    stock("00002", "0000100001", 3, 6);
    QString shownRows;
    hooks.onWindow("TJXCQueryConditionFrm", [&](QDialog* d) {
        auto* dlg = static_cast<TJXCQueryConditionFrm*>(d);
        dlg->FormShow();
        dlg->Ok();
        return int(QDialog::Accepted);
    });
    hooks.onWindow("TQryQuanNengJXCFrm", [&](QDialog* d) {
        auto* f = static_cast<TQryQuanNengJXCFrm*>(d);
        f->show();
        shownRows = rows(*f).join(';');
        // "选择条件&S" with a warehouse: the same level again.
        hooks.onWindow("TJXCQueryConditionFrm", [&](QDialog* d) {
            auto* dlg = static_cast<TJXCQueryConditionFrm*>(d);
            dlg->FormShow();
            hooks.onWindow("TSelectFrm", [](QDialog* p) {
                static_cast<TSelectFrm*>(p)->Choice = PickedRow("00001", "总库");
                return int(QDialog::Accepted);
            });
            dlg->PickRow(ConditionRow::Warehouse);
            dlg->Ok();
            return int(QDialog::Accepted);
        });
        f->btnSelKtype->click();
        shownRows += "/" + rows(*f).join(';');
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(RunCommand("全功能进销存变动表"));
    EXPECT_EQ(shownRows, "1...↘|食品|4=3|5=6|38=3|39=6;2|丙;3...↘|空;合计||4=3|5=6|38=3|39=6/1...↘|食品;2|丙;3...↘|空;合计|");
    EXPECT_EQ(db().scalar("select summary from syslog order by rowid desc limit 1").toString(), "打开全能进销存变动表");
    // A cancelled condition opens nothing.
    hooks.modalsShown.clear();
    hooks.onWindow("TJXCQueryConditionFrm", [](QDialog*) { return int(QDialog::Rejected); });
    RunCommand("全功能进销存变动表");
    EXPECT_EQ(hooks.modalsShown, std::vector<QString>({"TJXCQueryConditionFrm"}));
    CommandTable::instance().reset();
}

} // namespace
