#include "masterdata/opening.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/stockmove.h"
#include "masterdata/balances.h"
#include "platform/dates.h"

#include <QDate>

namespace {

QString normalDate(const QString& text)
{
    const QDate d = plat::parseLooseDate(text);
    if (d.isValid()) return plat::dateText(d);
    throw ConversionError(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
}

void setSys(const QString& key, const QString& value)
{
    AppDb().exec(QStringLiteral("update sysdata set subvalue=? where subname=?"), {value, key});
}

} // namespace

void RefuseOpeningsOffTheUnit()
{
    const auto check = [](const plat::Row& r, const QString& column, const QString& where) {
        const double v = r.num(column);
        if (ReadsAsItsUnit(v)) return;
        throw AmountNotWhole(where + QStringLiteral("为") + BookDecimal(v).text() + QStringLiteral("，") +
                             QString::fromUtf8(kTooManyAmountDecimals));
    };
    const auto name = [](const plat::Row& r, const char* nameColumn, const char* id) {
        return r.str(nameColumn).isEmpty() ? r.str(id) : r.str(nameColumn);
    };
    // Only figures that are not their unit's double are read again.
    const auto off = [](const char* column) {
        return AmountSql(QLatin1String(column)) + QStringLiteral("<>") + QLatin1String(column);
    };
    for (const plat::Row r :
         AppDb().query(QStringLiteral("select i.ptypeid, i.ktypeid, i.total, p.fullname as pname, k.fullname as kname "
                                      "from inigoodsstocks i left join b_ptype p on p.typeid=i.ptypeid "
                                      "left join b_ktype k on k.typeid=i.ktypeid where %1 order by i.rowid")
                           .arg(off("i.total"))))
        check(r, QStringLiteral("total"),
              QStringLiteral("商品【") + name(r, "pname", "ptypeid") + QStringLiteral("】在仓库【") +
                  name(r, "kname", "ktypeid") + QStringLiteral("】的期初成本金额"));
    for (const plat::Row r :
         AppDb().query(QStringLiteral("select typeid, fullname, artotalini, aptotalini from b_btype "
                                      "where %1 or %2 order by rowid")
                           .arg(off("artotalini"), off("aptotalini")))) {
        const QString partner = QStringLiteral("单位【") + name(r, "fullname", "typeid") + QStringLiteral("】的");
        check(r, QStringLiteral("artotalini"), partner + QStringLiteral("期初应收款"));
        check(r, QStringLiteral("aptotalini"), partner + QStringLiteral("期初应付款"));
    }
    // The accounts' own openings; the derived ones are derived again.
    for (const plat::Row r :
         AppDb().query(QStringLiteral("select typeid, fullname, totalini from b_atype where sonsum=0 and "
                                      "typeid not in (?, ?, ?, ?) and %1 order by typeid")
                           .arg(off("totalini")),
                       {AtypeStock, AtypeReceivable, AtypePayable, AtypeCapital}))
        check(r, QStringLiteral("totalini"),
              QStringLiteral("科目【") + name(r, "fullname", "typeid") + QStringLiteral("】的期初金额"));
}

void BeginAccounts(const QString& date)
{
    const QString d = normalDate(date);
    plat::Transaction t(AppDb());
    RefuseOpeningsOffTheUnit();
    // The opening column is derived inside the same transaction, so the
    // books open on exactly the values derived.
    RecalcIniAtypeTotals();
    // Each stock row opens as a move into an empty warehouse, through the
    // one rule of a stock row: its value as the books read it (binary noise
    // of older books, 0.30000000000000004, opens as the figure on the unit),
    // its rate its value over its quantity (StockRate), so the picker, the
    // cost check and the costing read one figure; a row at quantity 0 keeps
    // the price it had.
    ClearStockRows();
    for (const plat::Row r : AppDb().query(QStringLiteral("select ptypeid, ktypeid, qty, price, total "
                                                          "from inigoodsstocks order by rowid"))) {
        const MovedStock m = MoveStockFigures({}, BookDecimal(r.num("qty")), BookAmount(r.num("total")),
                                              StockRateRule::Set, BookDecimal(r.num("price")));
        WriteStockRow(r.str("ktypeid"), r.str("ptypeid"),
                      StoredStock{false, false, BookDouble(m.qty), BookDouble(m.total), BookDouble(m.price), {}});
    }
    AppDb().exec(QStringLiteral("update b_btype set artotal=artotalini, aptotal=aptotalini"));
    PutAmountsOnUnit(QStringLiteral("b_btype"), QStringLiteral("artotal"));
    PutAmountsOnUnit(QStringLiteral("b_btype"), QStringLiteral("aptotal"));
    PutAmountsOnUnit(QStringLiteral("b_atype"), QStringLiteral("totalini"));
    AppDb().exec(QStringLiteral("update b_atype set total=totalini"));
    AppDb().exec(QStringLiteral("update b_atype set totalsum=totalini"));
    setSys(QStringLiteral("sysbegindate"), d);
    AppDb().exec(QStringLiteral("update monthproc set monthname=?, begindate=? where period=1"),
                 {QStringLiteral("本期"), d});
    setSys(QStringLiteral("period"), QStringLiteral("1"));
    setSys(QStringLiteral("ifbegin"), QStringLiteral("1"));
    setSys(QStringLiteral("SearchBeginDate"), d);
    setSys(QStringLiteral("SearchEndDate"), d);
    t.commit();
}

void UnbeginAccounts(const QString& date)
{
    plat::Transaction t(AppDb());
    ClearStockRows();
    AppDb().exec(QStringLiteral("update b_btype set artotal=0, aptotal=0"));
    AppDb().exec(QStringLiteral("update b_atype set total=0"));
    setSys(QStringLiteral("sysbegindate"), date);
    setSys(QStringLiteral("period"), QStringLiteral("0"));
    setSys(QStringLiteral("ifbegin"), QStringLiteral("0"));
    t.commit();
}

bool HasPostedBills()
{
    return AppDb().exists(QStringLiteral("select 1 from billindex where ifcheck=1"));
}
