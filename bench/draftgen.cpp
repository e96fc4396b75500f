/*
 * Fills a database with random bill drafts, most of them meant to post and some meant to be
 * refused, and returns the answers that posting them will need. generate() works in one
 * transaction: Gen::setUp() adds the goods, partners, warehouses and stock, then each step calls
 * valid() or refused(), and both store their draft through write(). setUp() must run first,
 * because it also finds the last bill id in use. Random choices all draw on one seeded generator,
 * so an added or dropped draw changes the drafts that follow.
 */
#include "draftgen.h"

#include "common/billtypes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <random>

namespace draftgen {

namespace {

// Goods whose every movement is at one fixed cost, so the cost-checked bills
// always find the average they carry; and trade goods with drifting costs.
const char* kFixed[] = {"F1", "F2", "F3", "F4"};
// Matched to kFixed by index. These costs are exact in binary, so a whole quantity times one has
// no rounding error: 3 * 2.5 is 7.5. generate() also hands them out as the default cost answers.
const double kFixedCost[] = {2, 2.5, 4, 8};
// The leading G matters: valid() tells trade lines from fixed-cost ones by it.
const char* kTrade[] = {"G1", "G2", "G3", "G4"};
// Working warehouses; R1 to R3 serve only the drafts that must be refused.
const char* kWarehouses[] = {"W1", "W2", "W3"};
const char* kPartners[] = {"C1", "C2", "C3"};
// For type 43 valid() puts the first on the lines and the second on the header, so their order
// counts.
const char* kMoney[] = {"0000100003", "000010000400001"};
const char* kExpense[] = {"000040000300001", "000040000300003"};
const char* kIncome[] = {"000030000300001", "000030000300002"};
const char* kAsset = "000010000200001";

// A line of goods or of an account. A qty of 0 marks an account line, and write() then stores id
// as atypeid and leaves out quantity and price. The direction also decides the bill's total: lines
// with 0 are left out of it, and the default of -1 keeps ordinary lines in.
struct Line {
    QString id;
    double qty = 0, price = 0, total = 0;
    int direction = -1; // production only
};

class Gen {
public:
    Gen(plat::Database& db, unsigned seed, const Options& o) : db_(db), rng_(seed), o_(o) { }

    // From 0 to n - 1, both included; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // Rounded to two decimals, so 3.14159 becomes 3.14.
    double price(double lo, double hi)
    {
        return std::round(std::uniform_real_distribution<double>(lo, hi)(rng_) * 100) / 100;
    }
    QString warehouse() { return QLatin1String(kWarehouses[pick(3)]); }
    // Draws until the warehouse differs from k, which ends because there are three to choose from;
    // the number of draws varies.
    QString otherWarehouse(const QString& k)
    {
        QString k2;
        do
            k2 = warehouse();
        while (k2 == k);
        return k2;
    }
    QString partner() { return QLatin1String(kPartners[pick(3)]); }
    QString money() { return QLatin1String(kMoney[pick(2)]); }
    // Paid or received at once: nothing, all, or a part.
    double settled(double total)
    {
        // The part is 40 percent, rounded to two decimals: 12.35 gives round(494) / 100 = 4.94.
        switch (pick(3)) {
        case 0:
            return 0;
        case 1:
            return total;
        default:
            return std::round(total * 40) / 100;
        }
    }
    Line fixedLine(int qmax = 5)
    {
        const int i = pick(4);
        const double q = 1 + pick(qmax);
        return {QLatin1String(kFixed[i]), q, kFixedCost[i], q * kFixedCost[i]};
    }
    // The total is rounded again because a two-decimal price is not exact in binary.
    Line tradeLine(double lo, double hi)
    {
        const double q = 1 + pick(5);
        const double p = price(lo, hi);
        return {QLatin1String(kTrade[pick(4)]), q, p, std::round(q * p * 100) / 100};
    }
    // Leaves qty and price at 0, which sends the line to the account form of the insert in
    // write().
    Line accountLine(const char* const* ids, int n)
    {
        const double t = price(10, 500);
        return {QLatin1String(ids[pick(n)]), 0, 0, t};
    }
    std::vector<Line> lines(int n, const std::function<Line()>& make)
    {
        std::vector<Line> out;
        for (int i = 0; i < n; ++i)
            out.push_back(make());
        return out;
    }

    // Stores one bill header and its lines and returns the new bill id. A negative total asks for
    // it to be worked out from the lines. The type must be one that FindBillType() knows, since
    // its prefix and detail table are used here.
    long long write(const QString& type, const QString& b, const QString& k, const QString& k2, const QString& a,
                    double intotal, double outtotal, const std::vector<Line>& lines, double total = -1)
    {
        const BillTypeInfo* info = FindBillType(type);
        const long long id = ++last_;
        // A single date takes nothing from the random sequence.
        const qint64 days = o_.first.daysTo(o_.last);
        // The + 1 makes the last day possible: from the 1st to the 31st is 30 days, and pick(31)
        // adds 0 to 30.
        const QDate date = days > 0 ? o_.first.addDays(pick(int(days) + 1)) : o_.first;
        if (total < 0) {
            // A cost adjustment's total is the sum of its adjustments, which
            // are all 0 here; otherwise the sum of the amounts (products only
            // for production).
            total = 0;
            if (type != "37")
                for (const Line& l : lines)
                    if (l.direction != 0) total += l.total;
        }
        // The values list has fixed entries between k2 and total, so the bound values must keep
        // this order. The id is part of the bill code, which keeps the codes apart within a type.
        db_.exec("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, etypeid, "
                 "etypeid2, bille, ifcheck, total, atypeid, intotal, outtotal, period, detailcount) "
                 "values(?,?,?,?,?,?,?,'E1','E2','00000',0,?,?,?,?,?,?)",
                 {id, QString::fromLatin1(info->prefix) + "-G" + QString::number(id), type, date.toString(Qt::ISODate),
                  b, k, k2, total, a, intotal, outtotal, o_.period, int(lines.size())});
        const QString table = QLatin1String(info->detailTable);
        int order = 0;
        // Types 37 and 38 have tables with columns of their own; the others share the detail table
        // of their type, as goods or account lines. Order numbers start at 1.
        for (const Line& l : lines) {
            ++order;
            if (type == "37")
                db_.exec("insert into adpricebill(billid, orderid, ptypeid, qty, oldprice, oldtotal, newprice, "
                         "newtotal, total) values(?,?,?,?,?,?,?,?,0)",
                         {id, order, l.id, l.qty, l.price, l.total, l.price, l.total});
            else if (type == "38")
                db_.exec("insert into producebill(billid, orderid, ptypeid, qty, price, total, direction) "
                         "values(?,?,?,?,?,?,?)",
                         {id, order, l.id, l.qty, l.price, l.total, l.direction});
            else if (l.qty != 0)
                db_.exec("insert into " + table + "(billid, orderid, ptypeid, qty, price, total) values(?,?,?,?,?,?)",
                         {id, order, l.id, l.qty, l.price, l.total});
            else
                db_.exec("insert into " + table + "(billid, orderid, atypeid, total) values(?,?,?,?)",
                         {id, order, l.id, l.total});
        }
        return id;
    }

    // One valid draft of the type.
    void valid(const QString& t)
    {
        // Drawn for each type, whether it uses them or not.
        const QString k = warehouse();
        const QString b = partner();
        const QString a = money();
        // One to three lines, each with an even chance of being fixed-cost or trade goods.
        auto goods = [&](double lo, double hi) {
            return lines(1 + pick(3), [&] { return pick(2) ? fixedLine() : tradeLine(lo, hi); });
        };
        auto fixed = [&] { return lines(1 + pick(3), [&] { return fixedLine(); }); };
        auto sum = [](const std::vector<Line>& ls) {
            double s = 0;
            for (const Line& l : ls)
                s += l.total;
            return s;
        };
        std::vector<Line> ls;
        if (t == "11" || t == "22") {
            // Fixed-cost goods are bought and returned at their cost.
            ls = goods(3, 9);
            // Only the trade lines are drawn anew, at 10 to 20; the fixed-cost lines keep their
            // cost.
            if (t == "22")
                for (Line& l : ls)
                    if (l.id.startsWith('G')) l = tradeLine(10, 20);
            write(t, b, k, {}, a, 0, settled(sum(ls)), ls);
        } else if (t == "12" || t == "21") {
            ls = t == "21" ? lines(1 + pick(3), [&] { return tradeLine(10, 20); }) : goods(3, 9);
            // One fixed-cost line is always added at three times its cost: two of F2 go at 7.5
            // each, 15 in all.
            if (t == "21") {
                Line f = fixedLine();
                f.price *= 3;
                f.total = f.qty * f.price;
                ls.push_back(f);
            }
            write(t, b, k, {}, a, settled(sum(ls)), 0, ls);
        } else if (t == "13" || t == "23") {
            write(t, b, {}, {}, {}, 0, 0, lines(1 + pick(2), [&] { return accountLine(kMoney, 2); }));
        } else if (t == "31" || t == "32" || t == "35" || t == "36") {
            write(t, t == "35" || t == "36" ? b : QString(), k, {}, {}, 0, 0, fixed());
        } else if (t == "33") {
            write(t, {}, k, otherWarehouse(k), {}, 0, 0, fixed());
        } else if (t == "34") {
            write(t, {}, k, otherWarehouse(k), {}, 0, 0, lines(1 + pick(2), [&] { return tradeLine(3, 9); }));
        } else if (t == "37") {
            // Fixed-cost goods adjusted to their own cost: the average stays.
            write(t, {}, k, {}, {}, 0, 0, fixed());
        } else if (t == "38") {
            // Only the product, with direction 1, counts in the header's total. Two of F3 are
            // saved at 5 instead of 4, 10 in all, and left out; a product line of 12.60 makes the
            // total 12.60.
            ls = fixed();
            for (Line& l : ls) {
                l.direction = 0;
                l.price += 1; // saved at another price, posted at the average
                l.total = l.qty * l.price;
            }
            Line p = tradeLine(3, 9);
            p.direction = 1;
            ls.push_back(p);
            write(t, {}, k, otherWarehouse(k), {}, 0, 0, ls);
        } else {
            const bool expenseLines = t == "41" || t == "42" || t == "46" || t == "52" || t == "53" || t == "56";
            const bool moneyLines = t == "43" || t == "45";
            // Compared as text, which puts two-digit codes in numeric order.
            const bool assetLines = t >= "57";
            ls = lines(1 + pick(2), [&] {
                if (assetLines) return Line{QLatin1String(kAsset), 0, 0, price(100, 900)};
                if (moneyLines) return accountLine(kMoney, 2);
                return expenseLines ? accountLine(kExpense, 2) : accountLine(kIncome, 2);
            });
            const double T = sum(ls);
            const bool withPartner = t == "42" || t == "44" || (t >= "51" && t <= "54") || t == "57" || t == "58";
            const QString acc = t == "41" || t == "45" ? AtypeCash : (t == "43" ? QString(kMoney[1]) : a);
            // The header of type 43 carries kMoney[1], so moving its lines to kMoney[0] keeps the
            // two accounts different.
            if (t == "43")
                for (Line& l : ls)
                    l.id = QLatin1String(kMoney[0]);
            // Some types move the whole sum, others what settled() gives, and the rest leave both
            // at 0. With T = 100, type 41 has 100 out, while type 42 has 0, 100 or 40.
            double in = 0, out = 0;
            if (t == "41" || t == "43" || t == "45" || t == "46" || t == "56") out = T;
            if (t == "55") in = T;
            if (t == "42" || t == "57") out = settled(T);
            if (t == "44" || t == "58") in = settled(T);
            write(t, withPartner ? b : QString(), {}, {}, acc, in, out, ls);
        }
    }

    // One draft posting must refuse; its answers, when it needs any.
    void refused(Drafts& d, QJsonObject& bills)
    {
        long long id = 0;
        QJsonObject answers;
        switch (pick(6)) {
        case 0: // a cost price the average does not have
            id = write("32", {}, "R1", {}, {}, 0, 0, {{"F1", 1, 2.5, 2.5}});
            break;
        case 1: // a cost adjustment where there is no stock
            id = write("37", {}, "R2", {}, {}, 0, 0, {{"G1", 1, 4, 4}});
            break;
        case 2: // an amount finer than the unit of 0.0001
            id = write("31", {}, "R3", {}, {}, 0, 0, {{"G1", 1, 0.12345, 0.12345}});
            break;
        case 3: // a short sale answered No
            id = write("21", "C1", "R2", {}, AtypeCash, 0, 0, {{"G2", 1, 15, 15}});
            answers.insert("short_stock", "no");
            break;
        case 4: // a cost prompt given up
            id = write("34", {}, "R2", "W1", {}, 0, 0, {{"G3", 1, 5, 5}});
            answers.insert("cost", "x");
            answers.insert("retry_cost", "no");
            break;
        default: // a goods bill without lines
            // Takes entries 6 to 11 of BillTypes(), so the order of that table decides which types
            // can come up here.
            id = write(BillTypes()[size_t(6 + pick(6))].codeText(), {}, "W1", "W2", {}, 0, 0, {});
            break;
        }
        // Keyed by the bill id as text; a draft without answers of its own gets no entry.
        if (!answers.isEmpty()) bills.insert(QString::number(id), answers);
        d.refused.insert(id);
    }

    void setUp()
    {
        // Read before the early return, because new ids must follow the existing ones in a
        // database that is already set up too.
        last_ = db_.scalar("select coalesce(max(billid),0) from billindex").toLongLong();
        // F1 stands for the whole set: when it is there, no goods, warehouses, partners or stock
        // are added again.
        if (db_.scalar("select count(*) from b_ptype where typeid='F1'").toInt()) return;
        for (const char* g : kFixed)
            db_.exec("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)", {g, g, g});
        for (const char* g : kTrade)
            db_.exec("insert into b_ptype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)", {g, g, g});
        for (const char* k : {"W1", "W2", "W3", "R1", "R2", "R3"})
            db_.exec("insert into b_ktype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)", {k, k, k});
        for (const char* b : kPartners)
            db_.exec("insert into b_btype(typeid, parid, usercode, fullname) values(?, '00000', ?, ?)", {b, b, b});
        // Stock deep enough that no working row ever comes to 0.
        for (const char* k : kWarehouses) {
            for (int i = 0; i < 4; ++i)
                stock(k, kFixed[i], 1e5, kFixedCost[i], 1e5 * kFixedCost[i]);
            // The price of 6 is the middle of the 3 to 9 range that many trade lines are drawn
            // from.
            for (const char* g : kTrade)
                stock(k, g, 1e5, 6, 6e5);
        }
        // Meant for refused(): its first case needs F1 at exactly 2 here. R2 is left without rows
        // on purpose of the cases that need empty stock.
        stock("R1", "F1", 1e6, 2, 2e6);
        stock("R3", "G1", -3, 2, -5);
        db_.exec("update syscon set subvalue=1 where subid='Sys_AllowNeg'");
    }

private:
    // Writes to the opening stock table or the current one, as the options say; only the current
    // one has a last price, which starts equal to the price.
    void stock(const char* k, const char* p, double qty, double price, double total)
    {
        if (o_.asOpening)
            db_.exec("insert into inigoodsstocks(ktypeid, ptypeid, qty, price, total) values(?,?,?,?,?)",
                     {k, p, qty, price, total});
        else
            db_.exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total, lastprice) values(?,?,?,?,?,?)",
                     {k, p, qty, price, total, price});
    }

    plat::Database& db_;
    std::mt19937 rng_;
    const Options o_;
    // The last bill id given out; write() raises it before use.
    long long last_ = 0;
};

} // namespace

// Makes n drafts in all, refused ones included, and commits them together with the setup data.
Drafts generate(plat::Database& db, int n, unsigned seed, const Options& options)
{
    Drafts d;
    QJsonObject bills;
    plat::Transaction t(db);
    Gen g(db, seed, options);
    g.setUp();
    for (int i = 0; i < n; ++i) {
        // The draw stands before the option so that it is taken either way; with refusals off,
        // that step makes a valid draft instead. About one step in twenty comes here.
        if (g.pick(20) == 0 && options.refusals) {
            g.refused(d, bills);
            continue;
        }
        const QString type = BillTypes()[size_t(g.pick(int(BillTypes().size())))].codeText();
        // Counts valid drafts only; the refused ones are known by their ids in d.refused.
        ++d.byType[type];
        g.valid(type);
    }
    t.commit();
    // The default cost for each fixed-cost item is its own, F2 giving "2.5"; "*" holds the figure
    // for other goods.
    QJsonObject cost;
    for (int i = 0; i < 4; ++i)
        cost.insert(kFixed[i], QString::number(kFixedCost[i]));
    cost.insert("*", "5");
    QJsonObject defaults{{"short_stock", "yes"}, {"cost", cost}};
    d.answers = QJsonDocument(QJsonObject{{"default", defaults}, {"bills", bills}}).toJson(QJsonDocument::Compact);
    return d;
}

} // namespace draftgen
