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

    // Writes the derived rows; an account's own figure stays as it was
    // stored (read at its unit).
    void save() const
    {
        check();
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
    c.save();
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
    c.save();
}

bool RecalcArApAtype()
{
    const double ar = CheckedBalance(columnSum(QStringLiteral("select artotal from b_btype")),
                                     [] { return accountBalance(AtypeReceivable); });
    const double ap = CheckedBalance(columnSum(QStringLiteral("select aptotal from b_btype")),
                                     [] { return accountBalance(AtypePayable); });
    AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"), {ar, ar, AtypeReceivable});
    AppDb().exec(QStringLiteral("update b_atype set total=?, totalsum=? where typeid=?"), {ap, ap, AtypePayable});
    RecalcAtypeTotals();
    return true;
}

void CheckBillBalances(long long billId)
{
    // Each query returns only the rows whose stored figure comes near the
    // limit (the bounds lie below any figure that reads as the limit); those
    // are read at their unit and checked exactly.
    const double nearBalance = 0.999 * double(kMaxBalance);
    const double nearQuantity = 0.999 * double(kMaxQuantityBalance);
    // The partners of the bill's receivable and payable rows, as
    // ChangeBtypeArAp names them.
    AppDb().each(QStringLiteral("select fullname, artotal, aptotal from b_btype where typeid in "
                                "(select btypeid from listtable where billid=? and atypeid in (?, ?)) "
                                "and (abs(artotal)>=? or abs(aptotal)>=?)"),
                 {billId, AtypeReceivable, AtypePayable, nearBalance, nearBalance}, [](const plat::Cursor& c) {
                     const QString name = c.text(0);
                     const auto partner = [&](const char* side) {
                         return [&name, side] {
                             return QStringLiteral("单位【") + name + QStringLiteral("】的") + QString::fromUtf8(side);
                         };
                     };
                     (void)CheckedBalance(BookAmount(c.number(1)), partner("应收款"));
                     (void)CheckedBalance(BookAmount(c.number(2)), partner("应付款"));
                 });
    // The accounts of its journal and every folder above them, with equity
    // and profit, as the roll-up left them.
    AppDb().each(QStringLiteral("with recursive up(typeid) as (select atypeid from listtable where billid=? "
                                "union select ? union select ? "
                                "union select a.parid from b_atype a join up on a.typeid=up.typeid) "
                                "select a.typeid, a.fullname, a.total from b_atype a join up on a.typeid=up.typeid "
                                "where abs(a.total)>=? order by a.typeid"),
                 {billId, AtypeEquity, AtypeProfit, nearBalance}, [](const plat::Cursor& c) {
                     (void)CheckedBalance(BookAmount(c.number(2)), [&] { return accountBalance(c.text(0), c.text(1)); });
                 });
    // The stock rows of its stock journal.
    AppDb().each(QStringLiteral("select g.ktypeid, g.ptypeid, g.qty, g.total from inout t "
                                "join goodsstocks g on g.ktypeid=t.ktypeid and g.ptypeid=t.ptypeid "
                                "where t.billid=? and (abs(g.qty)>=? or abs(g.total)>=?) order by t.rowid"),
                 {billId, nearQuantity, nearBalance}, [](const plat::Cursor& c) {
                     const QString k = c.text(0), p = c.text(1);
                     const auto name = [&](const char* what) {
                         return [&k, &p, what] {
                             const plat::Rows r = AppDb().query(
                                 QStringLiteral("select (select fullname from b_ktype where typeid=?), "
                                                "(select fullname from b_ptype where typeid=?)"),
                                 {k, p});
                             const QString kn = r.empty() || r.first().str(0).isEmpty() ? k : r.first().str(0);
                             const QString pn = r.empty() || r.first().str(1).isEmpty() ? p : r.first().str(1);
                             return QStringLiteral("仓库【") + kn + QStringLiteral("】商品【") + pn + QStringLiteral("】的") +
                                 QString::fromUtf8(what);
                         };
                     };
                     (void)CheckedQuantity(BookDecimal(c.number(2)), name("库存数量"));
                     (void)CheckedBalance(BookAmount(c.number(3)), name("库存金额"));
                 });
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
