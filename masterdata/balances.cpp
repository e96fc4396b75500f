#include "masterdata/balances.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"
#include "platform/sqlsum.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

using plat::num::Decimal;

// A typed amount by its own digits; an empty text is 0.
Decimal amountOf(const QString& s)
{
    if (s.trimmed().isEmpty()) return {};
    (void)StrToFloatStrict(s); // refuses a text that is no number
    return *Decimal::fromText(s);
}

// How a refusal names an account's balance.
QString accountBalance(const QString& typeId, const QString& name)
{
    return QStringLiteral("科目【") + (name.isEmpty() ? typeId : name) + QStringLiteral("】的余额");
}

QString accountName(const QString& typeId)
{
    return AppDb().scalar(QStringLiteral("select fullname from b_atype where typeid=?"), {typeId}).toString();
}

QString accountBalance(const QString& typeId)
{
    return accountBalance(typeId, accountName(typeId));
}

void setColumn(const QString& column, const QString& typeId, const Decimal& v)
{
    AppDb().exec(QStringLiteral("update b_atype set %1=? where typeid=?").arg(column),
                 {CheckedBalance(v, [&] { return accountBalance(typeId); }), typeId});
}

// One amount column of the account tree, read once, derived in decimal and
// written back where a value changed.
class AccountColumn {
public:
    explicit AccountColumn(const QString& column) : column_(column)
    {
        const plat::Rows rows = AppDb().query(
            QStringLiteral("select typeid, parid, deleted, sonsum, %1, fullname from b_atype order by rowid")
                .arg(column));
        rows_.reserve(size_t(rows.count()));
        for (const plat::Row r : rows) {
            const double stored = r.value(4).toDouble();
            rows_.push_back({r.str(0), r.str(1), r.str(5), r.value(2).toLongLong() == 0, r.value(3).toLongLong() != 0,
                             false, BookAmount(stored), stored});
            const int i = int(rows_.size()) - 1;
            byId_.insert(rows_.back().id, i);
            if (rows_.back().live) children_[rows_.back().parid].push_back(i);
        }
    }

    Decimal value(const QString& typeId, bool liveOnly) const
    {
        const auto it = byId_.constFind(typeId);
        if (it == byId_.constEnd() || (liveOnly && !rows_[size_t(*it)].live)) return {};
        return rows_[size_t(*it)].value;
    }

    void set(const QString& typeId, const Decimal& v)
    {
        const auto it = byId_.constFind(typeId);
        if (it == byId_.constEnd()) return;
        rows_[size_t(*it)].value = v.rounded();
        rows_[size_t(*it)].derived = true;
    }

    // Live folders outside the root (and the equity subtree unless asked),
    // deepest first: the sum of their live children.
    void rollUp(bool withEquity)
    {
        std::vector<int> folders;
        for (int i = 0; i < int(rows_.size()); ++i) {
            const Row& r = rows_[size_t(i)];
            if (!r.folder || !r.live || r.id == AtypeRoot) continue;
            if (!withEquity && r.id.startsWith(AtypeEquity)) continue;
            folders.push_back(i);
        }
        std::stable_sort(folders.begin(), folders.end(), [this](int a, int b) {
            const Row &x = rows_[size_t(a)], &y = rows_[size_t(b)];
            return x.id.size() != y.id.size() ? x.id.size() > y.id.size() : x.id < y.id;
        });
        for (int f : folders) {
            Decimal sum;
            for (int c : children_.value(rows_[size_t(f)].id))
                sum += rows_[size_t(c)].value;
            rows_[size_t(f)].value = sum.rounded();
            rows_[size_t(f)].derived = true;
        }
    }

    // Sum over the rows whose parent is the folder, deleted ones included.
    Decimal sumOfAllChildren(const QString& parent) const
    {
        Decimal sum;
        for (const Row& r : rows_)
            if (r.parid == parent) sum += r.value;
        return sum;
    }

    // Writes the derived rows; an account's own figure stays as it was
    // stored (read at its unit).
    void save(bool checked) const
    {
        if (checked) check();
        const QString sql = QStringLiteral("update b_atype set %1=? where typeid=?").arg(column_);
        for (const Row& r : rows_) {
            const double v = BookDouble(r.value);
            if (r.derived && v != r.stored) AppDb().exec(sql, {v, r.id});
        }
    }

    // Throws BalanceTooLarge for the first row that reaches the limit.
    void check() const
    {
        for (const Row& r : rows_)
            (void)CheckedBalance(r.value, [&r] { return accountBalance(r.id, r.name); });
    }

private:
    struct Row {
        QString id, parid, name;
        bool live = false, folder = false;
        bool derived = false; // set or rolled up here
        Decimal value;
        double stored = 0;
    };
    QString column_;
    std::vector<Row> rows_;
    QHash<QString, int> byId_;
    QHash<QString, std::vector<int>> children_;
};

// The sum of an amount column over all rows of a table, in decimal, each
// figure at its unit.
Decimal columnSum(const QString& sql)
{
    Decimal sum;
    AppDb().each(sql, {}, [&sum](const plat::Cursor& c) { sum += BookAmount(c.number(0)); });
    return sum;
}

// How a refusal names a partner's receivable or payable.
QString partnerBalance(const QString& name, const char* side)
{
    return QStringLiteral("单位【") + name + QStringLiteral("】的") + QString::fromUtf8(side);
}

// The rows of the account tree a bill's check reads, with their figures as
// stored.
struct BillTree {
    struct Row {
        QString parid, name;
        bool live = false;
        double total = 0;
    };
    QHash<QString, Row> rows;
    QStringList order;

    // Moves of some accounts carried up as RecalcAtypeTotals rolls the
    // figures up: into each live folder above a live account, outside the
    // root and the equity subtree; equity moves by the assets less the
    // liabilities, profit by equity less capital.
    QHash<QString, Decimal> rolledUp(const QHash<QString, Decimal>& moves) const
    {
        QHash<QString, Decimal> out;
        for (auto it = moves.constBegin(); it != moves.constEnd(); ++it) {
            if (it.value().isZero()) continue;
            out[it.key()] += it.value();
            for (QString id = it.key();;) {
                const auto row = rows.constFind(id);
                if (row == rows.constEnd() || !row->live) break;
                const auto parent = rows.constFind(row->parid);
                if (parent == rows.constEnd() || !parent->live || row->parid == AtypeRoot ||
                    row->parid.startsWith(AtypeEquity))
                    break;
                out[row->parid] += it.value();
                id = row->parid;
            }
        }
        out[AtypeEquity] = out.value(AtypeAssets) - out.value(AtypeLiabilities);
        const auto capital = rows.constFind(AtypeCapital);
        out[AtypeProfit] = out.value(AtypeEquity) -
            (capital != rows.constEnd() && capital->live ? out.value(AtypeCapital) : Decimal());
        return out;
    }
};

// An opening the books cannot hold whole: more than 15 significant
// digits or a digit below the unit.
void refuseUnlessWhole(const QString& typeId, const Decimal& amount)
{
    const char* fault = nullptr;
    if (amount != amount.rounded())
        fault = kTooManyDigits;
    else if (!IsOnAmountUnit(amount))
        fault = kTooManyAmountDecimals;
    if (!fault) return;
    const QString name = accountName(typeId);
    throw AmountNotWhole(QStringLiteral("科目【") + (name.isEmpty() ? typeId : name) + QStringLiteral("】的期初金额") +
                         QString::fromUtf8(fault));
}

} // namespace

void ChangeAtypeTotal(const QString& atypeId, const Decimal& amount)
{
    if (MainFrm && MainFrm->booksOpened()) {
        const plat::Rows r =
            AppDb().query(QStringLiteral("select total, totalsum, fullname from b_atype where typeid=?"), {atypeId});
        if (!r.empty()) {
            const auto name = [&] { return accountBalance(atypeId, r.first().str(2)); };
            AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"),
                         {CheckedBalance(BookAmount(r.first().value(0).toDouble()) + amount, name),
                          CheckedBalance(BookAmount(r.first().value(1).toDouble()) + amount, name), atypeId});
        }
        RecalcAtypeTotals();
    } else if (MainFrm && MainFrm->booksNotOpened()) {
        refuseUnlessWhole(atypeId, amount);
        setColumn(QStringLiteral("totalini"), atypeId, amount);
        RecalcIniAtypeTotals();
    }
}

void ChangeAtypeTotal(const QString& atypeId, const QString& amount)
{
    ChangeAtypeTotal(atypeId, amountOf(amount));
}

DecimalArAp NetArAp(const Decimal& a, const Decimal& p, bool receivable, const Decimal& x)
{
    const Decimal zero;
    if (a.isZero() && p.isZero()) {
        if (receivable) return x > zero ? DecimalArAp{x, zero} : DecimalArAp{zero, -x};
        return x > zero ? DecimalArAp{zero, x} : DecimalArAp{-x, zero};
    }
    if (a.isZero()) { // holds a payable
        if (!receivable) {
            if (x > zero || (x < zero && -x < p)) return {zero, p + x};
            if (x < zero) return {-x - p, zero};
            return {a, p};
        }
        if (x < zero || (x > zero && x < p)) return {zero, p - x};
        if (x > zero) return {x - p, zero};
        return {a, p};
    }
    if (p.isZero()) { // holds a receivable
        if (!receivable) {
            if (x < zero || (x > zero && x < a)) return {a - x, zero};
            if (x > zero) return {zero, x - a};
            return {a, p};
        }
        if (x > zero || (x < zero && -x < a)) return {a + x, zero};
        if (x < zero) return {zero, -x - a};
        return {a, p};
    }
    return {a, p};
}

void ChangeBtypeArAp(const QString& atypeId, const QString& btypeId, const Decimal& amount)
{
    const bool receivable = atypeId == AtypeReceivable;
    if (!receivable && atypeId != AtypePayable) return;
    const plat::Rows r =
        AppDb().query(QStringLiteral("select artotal, aptotal, fullname from b_btype where typeid=?"), {btypeId});
    if (r.empty()) return;
    const double a = r.first().num("artotal"), p = r.first().num("aptotal");
    const DecimalArAp n = NetArAp(BookAmount(a), BookAmount(p), receivable, amount);
    const auto partner = [&](const char* side) {
        return QStringLiteral("单位【") + r.first().str(2) + QStringLiteral("】的") + QString::fromUtf8(side);
    };
    const double na = CheckedBalance(n.ar, [&] { return partner("应收款"); });
    const double np = CheckedBalance(n.ap, [&] { return partner("应付款"); });
    if (na == a && np == p) return;
    AppDb().exec(QStringLiteral("update b_btype set artotal=?, aptotal=? where typeid=?"), {na, np, btypeId});
}

void RecalcAtypeTotals()
{
    AccountColumn c(QStringLiteral("total"));
    c.rollUp(false);
    c.set(AtypeEquity, c.value(AtypeAssets, false) - c.value(AtypeLiabilities, false));
    c.set(AtypeProfit, c.value(AtypeEquity, true) - c.value(AtypeCapital, true));
    c.save(false);
}

void RecalcIniStockAtype()
{
    // Without opening stock the stock account opens at 0.
    setColumn(QStringLiteral("totalini"), AtypeStock, columnSum(QStringLiteral("select total from inigoodsstocks")));
}

void RecalcIniArApAtype()
{
    setColumn(QStringLiteral("totalini"), AtypeReceivable, columnSum(QStringLiteral("select artotalini from b_btype")));
    setColumn(QStringLiteral("totalini"), AtypePayable, columnSum(QStringLiteral("select aptotalini from b_btype")));
}

void RecalcIniAtypeTotals()
{
    RecalcIniStockAtype();
    RecalcIniArApAtype();
    AccountColumn c(QStringLiteral("totalini"));
    c.rollUp(true);
    c.set(AtypeCapital, c.value(AtypeAssets, true) - c.value(AtypeLiabilities, true));
    c.set(AtypeEquity, c.sumOfAllChildren(AtypeEquity));
    c.save(true);
}

bool RecalcArApAtype()
{
    // The partners' balances as the books hold them, past the limit too:
    // older books may hold such sums, and month end still closes them.
    const double ar = BookDouble(columnSum(QStringLiteral("select artotal from b_btype")));
    const double ap = BookDouble(columnSum(QStringLiteral("select aptotal from b_btype")));
    AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"), {ar, ar, AtypeReceivable});
    AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"), {ap, ap, AtypePayable});
    RecalcAtypeTotals();
    return true;
}

namespace {

// The stock rows a bill moved, as it left them, against their figures
// before the bill: refused where it took one farther from zero to the limit
// (quantity 10^13) or beyond. Reads only the rows near the limit.
void checkStockRows(const std::vector<StockMove>& stock)
{
    const double nearBalance = 0.999 * double(kMaxBalance);
    const double nearQuantity = 0.999 * double(kMaxQuantityBalance);
    for (const StockMove& sm : stock) {
        // The condition of the query below on the figures as stored.
        if (sm.stored && std::abs(sm.storedQty) < nearQuantity && std::abs(sm.storedTotal) < nearBalance) continue;
        const plat::Rows r =
            AppDb().query(QStringLiteral("select qty, total from goodsstocks where ktypeid=? and ptypeid=? and "
                                         "(abs(qty)>=? or abs(total)>=?)"),
                          {sm.ktypeid, sm.ptypeid, nearQuantity, nearBalance});
        if (r.empty()) continue;
        const Decimal qty = BookDecimal(r.first().num("qty")), total = BookAmount(r.first().num("total"));
        if (GrowsPastLimit(qty, qty - sm.qty, kMaxQuantityBalance))
            throw BalanceTooLarge(StockRowName(sm.ktypeid, sm.ptypeid) + QStringLiteral("库存数量"), qty,
                                  kMaxQuantityBalance);
        if (GrowsPastLimit(total, total - sm.total))
            throw BalanceTooLarge(StockRowName(sm.ktypeid, sm.ptypeid) + QStringLiteral("库存金额"), total);
    }
}

} // namespace

void ApplyJournalRows(const std::vector<JournalMove>& rows, const std::vector<StockMove>& stock)
{
    // The net of the bill's rows per account, and per partner on the
    // receivable side (a payable row counts negative), in the rows' order.
    std::vector<std::pair<QString, Decimal>> accounts, partners;
    const auto add = [](std::vector<std::pair<QString, Decimal>>& nets, const QString& id, const Decimal& v) {
        for (auto& [key, net] : nets)
            if (key == id) {
                net += v;
                return;
            }
        nets.emplace_back(id, v);
    };
    for (const JournalMove& r : rows) {
        if (r.atypeId == AtypeReceivable)
            add(partners, r.btypeId, r.total);
        else if (r.atypeId == AtypePayable)
            add(partners, r.btypeId, -r.total);
        else
            add(accounts, r.atypeId, r.total);
    }
    // A stock row is named before the stock account that sums it.
    checkStockRows(stock);
    BalanceMoves moves;
    // The rows written here are refused before they are written, on their
    // exact figures; the folders and the derived accounts after the roll-up.
    const auto refuse = [](const Decimal& after, const Decimal& before) { return GrowsPastLimit(after, before); };
    if (MainFrm && MainFrm->booksOpened()) {
        for (const auto& [id, net] : accounts) {
            const plat::Rows r =
                AppDb().query(QStringLiteral("select total, totalsum, fullname from b_atype where typeid=?"), {id});
            if (r.empty()) continue;
            const Decimal total = BookAmount(r.first().value(0).toDouble());
            const Decimal totalsum = BookAmount(r.first().value(1).toDouble());
            if (refuse(total + net, total)) throw BalanceTooLarge(accountBalance(id, r.first().str(2)), total + net);
            if (refuse(totalsum + net, totalsum))
                throw BalanceTooLarge(accountBalance(id, r.first().str(2)), totalsum + net);
            AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"),
                         {BookDouble(total + net), BookDouble(totalsum + net), id});
            moves.accounts[id] += net;
        }
    }
    for (const auto& [id, net] : partners) {
        const plat::Rows r =
            AppDb().query(QStringLiteral("select artotal, aptotal, fullname from b_btype where typeid=?"), {id});
        if (r.empty()) continue;
        const double storedAr = r.first().num("artotal"), storedAp = r.first().num("aptotal");
        const Decimal a = BookAmount(storedAr), p = BookAmount(storedAp);
        const DecimalArAp n = NetArAp(a, p, true, net);
        if (refuse(n.ar, a)) throw BalanceTooLarge(partnerBalance(r.first().str(2), "应收款"), n.ar);
        if (refuse(n.ap, p)) throw BalanceTooLarge(partnerBalance(r.first().str(2), "应付款"), n.ap);
        const double na = BookDouble(n.ar), np = BookDouble(n.ap);
        if (na != storedAr || np != storedAp)
            AppDb().exec(QStringLiteral("update b_btype set artotal=?, aptotal=? where typeid=?"), {na, np, id});
        PartnerMove& m = moves.partners[id];
        m.ar += n.ar - a;
        m.ap += n.ap - p;
        moves.accounts[AtypeReceivable] += n.ar - a;
        moves.accounts[AtypePayable] += n.ap - p;
    }
    RecalcAtypeTotals();
    CheckBillBalances(moves);
}

namespace {

// The partners' receivables and payables summed, as RecalcArApAtype sums
// them into the receivable and payable accounts.
struct PartnerSums {
    Decimal ar, ap;
};

// Temporary triggers on this connection keep the two sums of b_btype in a
// temporary table as whole counts of the amount unit (decunits), so a bill
// reads them at once on books of any size. The books file is not changed;
// the table and triggers live as long as the connection (a rolled back
// transaction takes back what it wrote to them, or their making). `wide`
// counts the figures a count cannot hold (past 64 bits, or no number) that
// the connection wrote since the sums were taken; sums taken over such a
// figure hold no counts. `stamp` is the connection's outsideChanges() when
// the sums were taken.

// A figure's count in the trigger's row, and whether it is wide.
QString unitsOf(const QString& column)
{
    return QStringLiteral("coalesce(decunits(%1, %2), 0)").arg(column).arg(kAmountDecimals);
}
QString wideOf(const QString& column)
{
    return QStringLiteral("(%1 is not null and decunits(%1, %2) is null)").arg(column).arg(kAmountDecimals);
}

void makePartnerSums(plat::Database& db)
{
    // No type, so a sum that passed 64 bits stays the REAL it became.
    db.exec(QStringLiteral("create temp table if not exists partner_sums(ar, ap, wide, stamp)"));
    // Sums kept without the triggers are taken afresh.
    db.exec(QStringLiteral("delete from temp.partner_sums"));
    // What a row adds (new) or takes away (old).
    const auto change = [](const QString& added, const QString& taken) {
        QStringList sets;
        for (const auto& [sum, column] : {std::pair{"ar", "artotal"}, {"ap", "aptotal"}}) {
            QString set = QStringLiteral("%1=%1").arg(QLatin1String(sum));
            if (!added.isEmpty()) set += QLatin1Char('+') + unitsOf(added + QLatin1Char('.') + QLatin1String(column));
            if (!taken.isEmpty()) set += QLatin1Char('-') + unitsOf(taken + QLatin1Char('.') + QLatin1String(column));
            sets << set;
        }
        QString wide = QStringLiteral("wide=wide");
        for (const char* column : {"artotal", "aptotal"}) {
            if (!added.isEmpty()) wide += QLatin1Char('+') + wideOf(added + QLatin1Char('.') + QLatin1String(column));
            if (!taken.isEmpty()) wide += QLatin1Char('-') + wideOf(taken + QLatin1Char('.') + QLatin1String(column));
        }
        return QStringLiteral("update partner_sums set %1, %2;").arg(sets.join(QStringLiteral(", ")), wide);
    };
    db.exec(QStringLiteral("create temp trigger if not exists partner_sums_delete after delete on main.b_btype "
                           "begin %1 end")
                .arg(change({}, QStringLiteral("old"))));
    db.exec(QStringLiteral("create temp trigger if not exists partner_sums_insert after insert on main.b_btype "
                           "begin %1 end")
                .arg(change(QStringLiteral("new"), {})));
    // Made last: its presence tells that all are there.
    db.exec(QStringLiteral("create temp trigger if not exists partner_sums_update after update of artotal, aptotal "
                           "on main.b_btype when new.artotal is not old.artotal or new.aptotal is not old.aptotal "
                           "begin %1 end")
                .arg(change(QStringLiteral("new"), QStringLiteral("old"))));
}

// Takes the sums afresh in one pass, each figure counted as the triggers
// count it (decunits). Where a figure has no count or a sum passes 64
// bits, the row holds no counts and the sums are taken again each time.
void takePartnerSums(plat::Database& db, long long stamp)
{
    const QString sums = db.scalar(QStringLiteral("select %1(artotal, aptotal, %2) from b_btype")
                                       .arg(QLatin1String(plat::kDecimalUnitSumsName))
                                       .arg(kAmountDecimals))
                             .toString();
    const QStringList counts = sums.split(QLatin1Char(' '));
    QVariant ar, ap;
    if (counts.size() == 2) {
        ar = counts[0].toLongLong();
        ap = counts[1].toLongLong();
    }
    db.exec(QStringLiteral("delete from temp.partner_sums"));
    db.exec(QStringLiteral("insert into temp.partner_sums(ar, ap, wide, stamp) values(?, ?, 0, ?)"), {ar, ap, stamp});
}

// The sums as the partners hold them now, exact: from the triggers' row
// where it is current, else taken afresh (first use on the connection,
// after another connection committed, after a restore). Where a figure
// is past what a count holds, the partners are summed as month end sums
// them.
PartnerSums partnerSums()
{
    plat::Database& db = AppDb();
    if (!db.exists(QStringLiteral("select 1 from temp.sqlite_master where type='trigger' and name=?"),
                   {QStringLiteral("partner_sums_update")}))
        makePartnerSums(db);
    const long long stamp = db.outsideChanges();
    const QString read = QStringLiteral(
        "select ar, ap, wide, stamp=? and typeof(ar)='integer' and typeof(ap)='integer' from temp.partner_sums");
    plat::Rows r = db.query(read, {stamp});
    if (r.empty() || r.first().value(3).toLongLong() == 0) {
        takePartnerSums(db, stamp);
        r = db.query(read, {stamp});
    }
    const plat::Row row = r.first();
    if (row.value(2).toLongLong() != 0 || row.value(3).toLongLong() == 0)
        return {columnSum(QStringLiteral("select artotal from b_btype")),
                columnSum(QStringLiteral("select aptotal from b_btype"))};
    static const Decimal unit = *Decimal::fromText(u"0.0001");
    return {Decimal(row.value(0).toLongLong()) * unit, Decimal(row.value(1).toLongLong()) * unit};
}

} // namespace

QString StockRowName(const QString& ktypeId, const QString& ptypeId)
{
    const plat::Rows r = AppDb().query(QStringLiteral("select (select fullname from b_ktype where typeid=?), "
                                                      "(select fullname from b_ptype where typeid=?)"),
                                       {ktypeId, ptypeId});
    const QString kn = r.empty() || r.first().str(0).isEmpty() ? ktypeId : r.first().str(0);
    const QString pn = r.empty() || r.first().str(1).isEmpty() ? ptypeId : r.first().str(1);
    return QStringLiteral("仓库【") + kn + QStringLiteral("】商品【") + pn + QStringLiteral("】的");
}

void CheckBillBalances(const BalanceMoves& moves)
{
    // The queries and the tree below read at their unit only the figures
    // that come near the limit (the bounds lie below any figure that reads
    // as the limit); those are checked exactly.
    const double nearBalance = 0.999 * double(kMaxBalance);
    // The partners the bill moved, each read by its key (a list of keys
    // would have the engine build a temporary table each time), checked in
    // the order of their rows.
    if (!moves.partners.isEmpty()) {
        struct Near {
            long long rowid;
            QString id, name;
            double ar, ap;
        };
        std::vector<Near> near;
        static const QString sql = QStringLiteral("select rowid, fullname, artotal, aptotal from b_btype where "
                                                  "typeid=? and (abs(artotal)>=? or abs(aptotal)>=?)");
        for (auto it = moves.partners.constBegin(); it != moves.partners.constEnd(); ++it)
            AppDb().each(sql, {it.key(), nearBalance, nearBalance}, [&](const plat::Cursor& c) {
                near.push_back({c.value(0).toLongLong(), it.key(), c.text(1), c.number(2), c.number(3)});
            });
        std::sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.rowid < b.rowid; });
        for (const Near& n : near) {
            const PartnerMove m = moves.partners.value(n.id);
            const Decimal ar = BookAmount(n.ar), ap = BookAmount(n.ap);
            if (GrowsPastLimit(ar, ar - m.ar)) throw BalanceTooLarge(partnerBalance(n.name, "应收款"), ar);
            if (GrowsPastLimit(ap, ap - m.ap)) throw BalanceTooLarge(partnerBalance(n.name, "应付款"), ap);
        }
    }
    checkStockRows(moves.stock);
    // The accounts the bill moved, the receivable, payable, capital, equity
    // and profit accounts, and every folder above them, each read by its key
    // and then its folder's.
    QStringList pending{AtypeReceivable, AtypePayable, AtypeCapital, AtypeEquity, AtypeProfit};
    for (auto it = moves.accounts.constBegin(); it != moves.accounts.constEnd(); ++it)
        pending << it.key();
    BillTree tree;
    QSet<QString> asked;
    static const QString account = QStringLiteral("select parid, fullname, deleted, total from b_atype where typeid=?");
    while (!pending.isEmpty()) {
        const QString id = pending.takeLast();
        if (asked.contains(id)) continue;
        asked.insert(id);
        AppDb().each(account, {id}, [&](const plat::Cursor& c) {
            tree.rows.insert(id, {c.text(0), c.text(1), c.number(2) == 0, c.number(3)});
            if (!c.isNull(0)) pending << c.text(0);
        });
    }
    for (auto it = tree.rows.constBegin(); it != tree.rows.constEnd(); ++it)
        tree.order << it.key();
    // Deepest first, an account before the folders that hold it; equity and
    // profit, derived from them, last.
    std::sort(tree.order.begin(), tree.order.end(), [](const QString& x, const QString& y) {
        const auto rank = [](const QString& id) { return id == AtypeEquity ? 1 : id == AtypeProfit ? 2 : 0; };
        if (rank(x) != rank(y)) return rank(x) < rank(y);
        return x.size() != y.size() ? x.size() > y.size() : x < y;
    });
    const QHash<QString, Decimal> moved = tree.rolledUp(moves.accounts);
    // The first figure the bill's moves take farther from zero to the limit
    // or beyond, each figure as held moved by `adjust` rolled up.
    const auto firstRefusal = [&](const QHash<QString, Decimal>& adjust) -> std::optional<std::pair<QString, Decimal>> {
        const QHash<QString, Decimal> up = tree.rolledUp(adjust);
        for (const QString& id : tree.order) {
            const Decimal m = moved.value(id), a = up.value(id);
            if (m.isZero()) continue;
            const double held = tree.rows.value(id).total;
            if (a.isZero() && std::abs(held) < nearBalance) continue;
            const Decimal after = BookAmount(held) + a;
            if (GrowsPastLimit(after, after - m)) return std::make_pair(id, after);
        }
        return std::nullopt;
    };
    // Posting leaves the receivable and payable accounts to the partners:
    // the figures the books hold for them date from the last month end or
    // statement. Where a figure the bill moved rolls either of them up, it
    // is checked with the partners' sums as they are now.
    const Decimal one(1);
    const QHash<QString, Decimal> ar = tree.rolledUp({{AtypeReceivable, one}});
    const QHash<QString, Decimal> ap = tree.rolledUp({{AtypePayable, one}});
    QHash<QString, Decimal> adjust;
    for (auto it = moved.constBegin(); it != moved.constEnd(); ++it)
        if (!it.value().isZero() && (!ar.value(it.key()).isZero() || !ap.value(it.key()).isZero())) {
            const PartnerSums sums = partnerSums();
            adjust = {{AtypeReceivable, sums.ar - BookAmount(tree.rows.value(AtypeReceivable).total)},
                      {AtypePayable, sums.ap - BookAmount(tree.rows.value(AtypePayable).total)}};
            break;
        }
    if (const auto refusal = firstRefusal(adjust))
        throw BalanceTooLarge(accountBalance(refusal->first, tree.rows.value(refusal->first).name), refusal->second);
}

void PutAmountsOnUnit(const QString& table, const QString& column)
{
    const plat::Rows rows =
        AppDb().query(QStringLiteral("select rowid, %1 from %2 where typeof(%1)='real'").arg(column, table));
    const QString update = QStringLiteral("update %2 set %1=? where rowid=?").arg(column, table);
    for (const plat::Row r : rows) {
        const double stored = r.value(1).toDouble();
        const double unit = BookDouble(BookAmount(stored));
        if (unit != stored) AppDb().exec(update, {unit, r.value(0)});
    }
}
