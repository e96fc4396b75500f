/*
 * Empties the books back to their state before the first period, inside a single transaction.
 * Posted bills, stock, journals and balances go in every run, while the four flags decide whether
 * drafts, opening values, master data and the log go too. What is kept of the openings is then put
 * on the amount unit and the account openings are derived from it, before the period settings are
 * reset.
 */
#include "posting/rebuild.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "masterdata/balances.h"
#include "masterdata/opening.h"
#include "posting/periodclose.h"

#include <QStringList>

namespace {

void run(const QStringList& statements)
{
    for (const QString& s : statements)
        AppDb().exec(s);
}

} // namespace

void RebuildBooks(bool clearDrafts, bool clearOpening, bool clearMasterData, bool clearLog)
{
    // Everything below belongs to this transaction, so a refused opening near the end also undoes
    // the deletes made before it.
    plat::Transaction t(AppDb());
    if (clearOpening)
        run({QStringLiteral("delete from inigoodsstocks"),
             QStringLiteral("update b_btype set artotalini=0, aptotalini=0"),
             QStringLiteral("update b_atype set totalini=0")});
    if (clearMasterData) {
        for (const char* table : {"b_ptype", "b_btype", "b_ktype", "b_employee"}) {
            // The row '00000' stays in each table, and its child counts drop to 0 because nothing
            // is left below it. A table name cannot be a bound parameter, so it is put into the
            // text from the fixed list.
            AppDb().exec(QStringLiteral("delete from %1 where typeid<>'00000'").arg(QLatin1String(table)));
            AppDb().exec(QStringLiteral("update %1 set sonsum=0, soncount=0").arg(QLatin1String(table)));
        }
        AppDb().exec(QStringLiteral("delete from loginuser where etypeid<>'00000'"));
        AppDb().exec(QStringLiteral("delete from b_atype where sysrow=0"));
        // The preset folders get their delivered child counts back.
        const struct {
            const QString& folder;
            int sonsum;
        } folders[] = {{AtypeFixedAssets, 1}, {AtypeBank, 1}, {AtypeIncomeTypes, 2}, {AtypeExpenseTypes, 3}};
        for (const auto& f : folders)
            AppDb().exec(QStringLiteral("update b_atype set sonsum=?, soncount=200 where typeid=?"),
                         {f.sonsum, f.folder});
    }
    if (clearLog) AppDb().exec(QStringLiteral("delete from syslog"));
    // After this, billindex holds no row with ifcheck=1, so the headers left when the detail
    // tables are handled are those of unposted bills.
    run({QStringLiteral("delete from inout"), QStringLiteral("delete from listtable"),
         QStringLiteral("delete from billindex where ifcheck=1")});
    for (const QString& table : BillDetailTables())
        DeleteBillRows(table, clearDrafts);
    run({QStringLiteral("delete from checkdetail"), QStringLiteral("delete from checkindex"),
         QStringLiteral("delete from checkdetailhis"), QStringLiteral("delete from goodsbakindex"),
         QStringLiteral("delete from goodsbakdetail"), QStringLiteral("delete from pricefollow"),
         QStringLiteral("delete from goodsstocks"), QStringLiteral("update b_btype set aptotal=0, artotal=0")});
    // One statement clears both totals and the twelve period columns, the loop appending ",
    // <column>=0" for periods 1 to 12.
    QString zero = QStringLiteral("update b_atype set total=0, totalsum=0");
    for (int p = 1; p <= 12; ++p)
        zero += QStringLiteral(", ") + PeriodColumn(p) + QStringLiteral("=0");
    AppDb().exec(zero);
    if (clearDrafts) AppDb().exec(QStringLiteral("delete from billindex"));
    // The opening values kept go on the unit, and the opening accounts are
    // derived from them again. Only binary noise is put on it: an opening
    // off the unit is refused, naming its line, and nothing changes.
    RefuseOpeningsOffTheUnit();
    PutAmountsOnUnit(QStringLiteral("inigoodsstocks"), QStringLiteral("total"));
    PutAmountsOnUnit(QStringLiteral("b_btype"), QStringLiteral("artotalini"));
    PutAmountsOnUnit(QStringLiteral("b_btype"), QStringLiteral("aptotalini"));
    PutAmountsOnUnit(QStringLiteral("b_atype"), QStringLiteral("totalini"));
    RecalcIniAtypeTotals();
    // The monthproc rows are blanked, not deleted, and the current period returns to 1.
    run({QStringLiteral("delete from goodswarn"),
         QStringLiteral("update monthproc set monthname='', begindate='', enddate='', billcount=0"),
         QStringLiteral("update sysdata set subvalue='1' where subname='period'"),
         QStringLiteral("update sysdata set subvalue='' where subname='sysbegindate'"),
         QStringLiteral("update sysdata set subvalue='0' where subname='ifbegin'")});
    t.commit();
}
