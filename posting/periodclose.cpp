/*
 * Closes a month by moving account balances into that period's column, and a year by turning
 * closing figures into openings and emptying the bill tables. Both work through AppDb() inside one
 * transaction, and their statements depend on order: a figure is copied before the statement that
 * zeroes it. CloseMonth also checks the database's period against the one the main form holds, and
 * updates the form after the commit. CloseYear deletes detail rows through DeleteBillRows, which
 * judges each row by its header in billindex.
 */
#include "posting/periodclose.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/stockmove.h"
#include "masterdata/balances.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/sqlfrag.h"
#include "platform/ui.h"

#include <QDate>
#include <optional>
#include <stdexcept>

namespace {

// Accepts the looser forms parseLooseDate knows; text it cannot read throws ConversionError
// instead of yielding an invalid date.
QDate dateOf(const QString& text)
{
    const QDate d = plat::parseLooseDate(text);
    if (d.isValid()) return d;
    throw ConversionError(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
}

// The income, expense and profit subtrees, folders included.
plat::Sql periodAccounts()
{
    // The three parts are joined by "or" with no outer parentheses. A caller adding an "and"
    // condition must wrap the whole, or it binds to one part alone.
    plat::Sql s(QStringLiteral("("));
    s.append(plat::Sql::subtree(u"typeid", AtypeIncome));
    s.append(QStringLiteral(") or ("));
    s.append(plat::Sql::subtree(u"typeid", AtypeExpenses));
    s.append(QStringLiteral(") or ("));
    s.append(plat::Sql::subtree(u"typeid", AtypeProfit));
    s.append(QStringLiteral(")"));
    return s;
}

// Has no where clause: total, totalsum and total1 to total12 become 0 in all rows of b_atype.
QString zeroPeriodColumns()
{
    QString s = QStringLiteral("update b_atype set total=0, totalsum=0");
    for (int p = 1; p <= 12; ++p)
        s += QStringLiteral(", ") + PeriodColumn(p) + QStringLiteral("=0");
    return s;
}

} // namespace

QString PeriodColumn(int period)
{
    // The result goes into statement text as a column name, so the range is enforced here: 3 gives
    // "total3", while 0 and 13 throw.
    if (period < 1 || period > 12) throw std::out_of_range("period outside 1 to 12");
    return QStringLiteral("total") + QString::number(period);
}

const QStringList& BillDetailTables()
{
    // Built on the first call and kept. Bill types can share a detail table, so a name already
    // listed is skipped.
    static const QStringList tables = [] {
        QStringList l;
        for (const BillTypeInfo& b : BillTypes())
            if (!l.contains(QLatin1String(b.detailTable))) l << QLatin1String(b.detailTable);
        l << QStringLiteral("balance");
        return l;
    }();
    return tables;
}

void DeleteBillRows(const QString& table, bool drafts)
{
    if (!BillDetailTables().contains(table) && table != QLatin1String("inout") && table != QLatin1String("listtable"))
        throw std::invalid_argument("not a bill table");
    // This is the condition for a header that saves its rows. With drafts it never holds, so the
    // whole table is emptied; otherwise rows of a bill with ifcheck 0 stay, while those with
    // ifcheck 1 or no header go.
    const QString kept = drafts ? QStringLiteral("0=1") : QStringLiteral("b.ifcheck<>1");
    AppDb().exec(QStringLiteral("delete from %1 where not exists (select 1 from billindex b "
                                "where b.billid=%1.billid and %2)")
                     .arg(table, kept));
}

bool CloseMonth(const QString& endDate, const QString& monthName)
{
    // Parsed before the transaction opens, so a bad date throws with nothing changed. An end of
    // 2026-01-31 makes the next period begin on 2026-02-01.
    const QDate end = dateOf(endDate);
    const QString endText = plat::dateText(end);
    const QString nextBegin = plat::dateText(end.addDays(1));
    const QString current = MainFrm ? MainFrm->CurrentPeriod : QString();
    const QString failed = QStringLiteral("月结存失败！");
    if (current == QLatin1String("12")) {
        plat::ui::info(failed, QStringLiteral("系统只允许月结存11次，目前已经月结存11次！\n建议备份好数据，做年节存"));
        return false;
    }
    // Filled inside the transaction and shown after its block, so no message box waits on the user
    // while the transaction is open.
    std::optional<QString> refusal;
    int next = 0;
    {
        plat::Transaction t(AppDb());
        const plat::Rows r = AppDb().query(QStringLiteral("select subvalue from sysdata where subname='period'"));
        if (r.empty()) {
            refusal = QStringLiteral("找不见会计区间符号");
        } else if (r.first().str(0) != current) {
            // The database must still hold the period the main form shows; otherwise another close
            // has changed it or the form is out of date.
            refusal = QStringLiteral("当前会计区间与数据库中内容不符");
        } else {
            const int period = StrToIntStrict(r.first().str(0));
            (void)PeriodColumn(period); // refuses a period outside 1 to 12
            next = period + 1;
            // Posting leaves the receivable and payable accounts to the
            // partners; the closed period keeps their true balances.
            try {
                // Must precede the copy of total into the period's column, or that column would
                // keep receivable and payable figures not yet set from the partners. When it
                // throws BalanceTooLarge, the block ends without a commit.
                RecalcArApAtype();
            } catch (const BalanceTooLarge& e) {
                refusal = e.text();
            }
        }
        if (!refusal) {
            const int period = next - 1;
            const QString column = PeriodColumn(period);
            // Runs before income, expense and profit are zeroed, so the column keeps their closing
            // balances. Closing period 3 fills total3 and makes 4 the current period.
            AppDb().exec(QStringLiteral("update b_atype set %1=total").arg(column));
            AppDb().exec(plat::Sql(QStringLiteral("update b_atype set total=0 where ")).append(periodAccounts()));
            AppDb().exec(QStringLiteral("update sysdata set subvalue=? where subname='period'"),
                         {QString::number(next)});
            // There is no test of ifcheck, so drafts dated to this period number are counted too.
            const int count =
                AppDb().scalar(QStringLiteral("select count(*) from billindex where period=?"), {period}).toInt();
            AppDb().exec(QStringLiteral("update monthproc set enddate=?, monthname=?, billcount=?, procdate=? "
                                        "where period=?"),
                         {endText, monthName, count, plat::env::nowText(), period});
            AppDb().exec(QStringLiteral("update monthproc set monthname=?, begindate=? where period=?"),
                         {QStringLiteral("本期"), nextBegin, next});
            t.commit();
        }
    }
    if (refusal) {
        plat::ui::warn(failed, *refusal);
        return false;
    }
    // Reached after the commit, so a failed close leaves the form on the old period.
    if (MainFrm) {
        MainFrm->setCurrentPeriod(next);
        MainFrm->PeriodBeginDate = nextBegin;
        MainFrm->RefreshShown();
    }
    return true;
}

void CloseYear(bool clearDrafts, bool clearLog)
{
    plat::Transaction t(AppDb());
    // Removes posted headers as well. The DeleteBillRows calls below then find no header for any
    // row and clear the drafts' lines too.
    if (clearDrafts) AppDb().exec(QStringLiteral("delete from billindex"));
    AppDb().exec(QStringLiteral("delete from inigoodsstocks"));
    // The openings are written as the books read the closing figures: at
    // their unit, so older books' 0.30000000000000004 opens as 0.3.
    AppDb().exec(QStringLiteral("update b_btype set artotalini=%1, aptotalini=%2")
                     .arg(AmountSql(QStringLiteral("artotal")), AmountSql(QStringLiteral("aptotal"))));
    // Must follow the copy into artotalini and aptotalini above, which reads these two columns.
    AppDb().exec(QStringLiteral("update b_btype set artotal=0, aptotal=0"));
    AppDb().exec(QStringLiteral("update b_atype set totalini=0"));
    // Assets and liabilities carry their closing balances; stock,
    // receivables and payables are derived below, every other account
    // opens at 0.
    for (const QString& part : {AtypeAssets, AtypeLiabilities}) {
        plat::Sql s(QStringLiteral("update b_atype set totalini=%1 where deleted=0 and sonsum=0 and "
                                   "typeid not in (?, ?, ?) and ")
                        .arg(AmountSql(QStringLiteral("total"))),
                    {AtypeStock, AtypeReceivable, AtypePayable});
        // The subtree condition completes the trailing "and", so each pass touches one branch of
        // the accounts.
        AppDb().exec(s.append(plat::Sql::subtree(u"typeid", part)));
    }
    if (clearLog) AppDb().exec(QStringLiteral("delete from syslog"));
    DeleteBillRows(QStringLiteral("inout"), false);
    DeleteBillRows(QStringLiteral("listtable"), false);
    // Posted lines go whether their table is cleared before or after this: DeleteBillRows drops a
    // row with a posted header and one with none alike.
    AppDb().exec(QStringLiteral("delete from billindex where ifcheck=1"));
    for (const QString& table : BillDetailTables())
        DeleteBillRows(table, false);
    AppDb().exec(QStringLiteral("delete from checkdetail"));
    AppDb().exec(QStringLiteral("delete from checkindex"));
    AppDb().exec(QStringLiteral("delete from checkdetailhis"));
    // Reads the closing stock, so it must run before ClearStockRows empties it, and after the old
    // openings were deleted above.
    AppDb().exec(QStringLiteral("insert into inigoodsstocks(ptypeid, ktypeid, qty, price, total) "
                                "select ptypeid, ktypeid, qty, price, %1 from goodsstocks")
                     .arg(AmountSql(QStringLiteral("total"))));
    ClearStockRows();
    AppDb().exec(QStringLiteral("update b_btype set aptotal=0, artotal=0"));
    // Must follow the loop that carries total into totalini; earlier, assets and liabilities would
    // open at 0.
    AppDb().exec(zeroPeriodColumns());
    AppDb().exec(QStringLiteral("update sysdata set subvalue='0' where subname='period'"));
    AppDb().exec(QStringLiteral("update monthproc set monthname='', begindate='', enddate='', billcount=0"));
    AppDb().exec(QStringLiteral("update sysdata set subvalue='0' where subname='ifbegin'"));
    // Comes last, once the stock and partner openings are in place.
    RecalcIniAtypeTotals();
    t.commit();
}
