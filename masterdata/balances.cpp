#include "masterdata/balances.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/pub.h"

#include <QHash>
#include <algorithm>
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
            QStringLiteral("select typeid, parid, deleted, sonsum, %1, fullname from b_atype order by rowid").arg(column));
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

    // The same tree with every figure 0: the moves of a bill, rolled up
    // as the figures are.
    AccountColumn zeroed() const
    {
        AccountColumn z = *this;
        for (Row& r : z.rows_)
            r.value = Decimal();
        return z;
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

    // Throws BalanceTooLarge for the first row the moves take farther from
    // zero to the limit or beyond; a row they leave nearer zero passes.
    void checkMoved(const AccountColumn& moves) const
    {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (GrowsPastLimit(rows_[i].value, rows_[i].value - moves.rows_[i].value))
                throw BalanceTooLarge(accountBalance(rows_[i].id, rows_[i].name), rows_[i].value);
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

// Whether the sum of an amount column, each figure at its unit as
// columnSum() adds them, stays below the limit or nearer zero than before
// the bill's move of it. One decimal sum of the figures as stored decides
// it: each lies within half a unit of its unit, and the sum comes back
// rounded to 15 digits, within another half unit below the limit. Only a
// sum that close to the limit is added again at the unit; the exact sum is
// thrown with the account's name.
void checkColumnSum(const QString& column, const QString& table, const QString& account, const Decimal& move)
{
    const plat::Rows r =
        AppDb().query(QStringLiteral("select coalesce(decsum(%1), 0), count(*) from %2").arg(column, table));
    const Decimal read = BookDecimal(r.first().value(0).toDouble());
    const Decimal halfUnits = Decimal(r.first().value(1).toLongLong() + 1) * *Decimal::fromText(u"0.00005");
    if (IsBalanceWithinLimit(read.abs() + halfUnits)) return;
    const Decimal exact = columnSum(QStringLiteral("select %1 from %2").arg(column, table));
    if (GrowsPastLimit(exact, exact - move)) throw BalanceTooLarge(accountBalance(account), exact);
}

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

void CheckRecomputedBalances(const BalanceMoves& moves)
{
    if (moves.reversal) return;
    const auto moveOf = [&moves](const QString& account) { return moves.accounts.value(account); };
    // The receivable and payable accounts as RecalcArApAtype derives them,
    // naming the exact figure.
    const plat::Rows p =
        AppDb().query(QStringLiteral("select coalesce(decsum(%1), 0), coalesce(decsum(%2), 0) "
                                     "from b_btype")
                          .arg(AmountSql(QStringLiteral("artotal")), AmountSql(QStringLiteral("aptotal"))));
    const Decimal ar = BookDecimal(p.first().value(0).toDouble());
    const Decimal ap = BookDecimal(p.first().value(1).toDouble());
    if (GrowsPastLimit(ar, ar - moveOf(AtypeReceivable)))
        throw BalanceTooLarge(accountBalance(AtypeReceivable),
                              columnSum(QStringLiteral("select artotal from b_btype")));
    if (GrowsPastLimit(ap, ap - moveOf(AtypePayable)))
        throw BalanceTooLarge(accountBalance(AtypePayable), columnSum(QStringLiteral("select aptotal from b_btype")));
    // The stock account stands for the stock rows.
    checkColumnSum(QStringLiteral("total"), QStringLiteral("goodsstocks"), AtypeStock, moveOf(AtypeStock));
    // Their folders, equity and profit as RecalcAtypeTotals rolls them up,
    // beside the same roll-up of the bill's moves.
    AccountColumn c(QStringLiteral("total"));
    AccountColumn m = c.zeroed();
    for (auto it = moves.accounts.constBegin(); it != moves.accounts.constEnd(); ++it)
        m.set(it.key(), it.value());
    for (AccountColumn* col : {&c, &m}) {
        if (col == &c) {
            c.set(AtypeReceivable, ar);
            c.set(AtypePayable, ap);
        }
        col->rollUp(false);
        col->set(AtypeEquity, col->value(AtypeAssets, false) - col->value(AtypeLiabilities, false));
        col->set(AtypeProfit, col->value(AtypeEquity, true) - col->value(AtypeCapital, true));
    }
    c.checkMoved(m);
}

void ApplyJournalRows(const std::vector<JournalMove>& rows, bool reversal)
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
    BalanceMoves moves;
    moves.reversal = reversal;
    const auto refuse = [reversal](const Decimal& after, const Decimal& before) {
        return !reversal && GrowsPastLimit(after, before);
    };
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
        const auto partner = [&](const char* side) {
            return QStringLiteral("单位【") + r.first().str(2) + QStringLiteral("】的") + QString::fromUtf8(side);
        };
        if (refuse(n.ar, a)) throw BalanceTooLarge(partner("应收款"), n.ar);
        if (refuse(n.ap, p)) throw BalanceTooLarge(partner("应付款"), n.ap);
        const double na = BookDouble(n.ar), np = BookDouble(n.ap);
        if (na != storedAr || np != storedAp)
            AppDb().exec(QStringLiteral("update b_btype set artotal=?, aptotal=? where typeid=?"), {na, np, id});
        moves.accounts[AtypeReceivable] += n.ar - a;
        moves.accounts[AtypePayable] += n.ap - p;
    }
    RecalcAtypeTotals();
    CheckRecomputedBalances(moves);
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
