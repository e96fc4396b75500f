/*
 * Repairs an older database: RecalcArApAtype runs first, then the missing stock-account lines are
 * added, and the version stamp comes last. RepairStockJournal opens no transaction of its own;
 * UpgradeData supplies it and commits after both steps.
 */
#include "shell/upgrade.h"

#include "common/amounts.h"
#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "masterdata/balances.h"
#include "platform/ui.h"

void UpgradeData()
{
    if (!(MainFrm->DataVersion < QLatin1String("3.1.0.7"))) return;
    // The whole repair and the version stamp are one transaction.
    plat::Transaction tr(dm->adocon);
    RecalcArApAtype();
    RepairStockJournal();
    tr.commit();
    ShowMessage(QStringLiteral("数据自动升级成功！"));
}

// Adds one stock line for each line such a bill has on another account, so a bill with two gets
// two. Bills that already have a stock line are passed over, so a second run adds nothing to them.
bool RepairStockJournal()
{
    // Bills of these types that have no line on the stock account yet.
    plat::Sql q(QStringLiteral("select b.billid, b.billdate, b.billtype, b.etypeid, b.etypeid2, l.total "
                               "from billindex b join listtable l on b.billid=l.billid where "));
    q.append(plat::Sql::in(u"b.billtype", QStringList{BillTypeCode(btOverflowBill), BillTypeCode(btLossBill),
                                                      BillTypeCode(btMoveDiffBill)}));
    q.append(QStringLiteral(" and l.atypeid<>? "
                            "and not exists (select 1 from listtable s where s.billid=b.billid and s.atypeid=?) "
                            "order by b.billid, l.rowid"),
             {AtypeStock, AtypeStock});
    const plat::Rows rows = dm->adocon.query(q);
    const QString loss = BillTypeCode(btLossBill);
    for (const plat::Row r : rows) {
        // A loss takes value out of stock: a line of 80 becomes -80 on the stock account, while
        // the other two types give +80. The account total and the journal line both come from this
        // amount.
        const double total = r.str("billtype") == loss ? -r.num("total") : r.num("total");
        ChangeAtypeTotal(AtypeStock, BookDecimal(total));
        dm->adocon.exec(QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, "
                                       "atypeid, total, costtotal) values(?,?,?,'',?,?,?,?,0)"),
                        {r.value("billid"), r.value("billdate"), r.value("billtype"), r.value("etypeid"),
                         r.value("etypeid2"), AtypeStock, total});
    }
    dm->adocon.exec(QStringLiteral("update sysdata set subvalue=? where subname='version'"),
                    {QString::fromUtf8(kProgramVersion)});
    return true;
}
