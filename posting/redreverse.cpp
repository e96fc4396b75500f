#include "posting/redreverse.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "platform/env.h"
#include "posting/postframe.h"

using namespace posting;

namespace {

// How a stock journal row of the reversed bill is taken back out of stock.
enum class StockRule {
    None,      // money bills: no stock journal
    Average,   // moving-average cost
    Guarded,   // the same, refusing negative stock
    SamePrice, // at the warehouse's unchanged price (transfers)
    Amount,    // by value (cost adjustment, production)
};

struct Member {
    TBillType type; // whose detail table is copied
    StockRule stock;
    bool journal = true;     // copies and applies the account journal
    bool settlement = false; // copies the balance rows
};

QString currentPeriod()
{
    return MainFrm ? MainFrm->CurrentPeriod.trimmed() : QString();
}

bool allowNeg()
{
    return MainFrm && MainFrm->SysAllowNeg;
}

PostPrompt negativeRefusal()
{
    return message(QStringLiteral("提示"), QStringLiteral("红冲以后库存将变成负值，目前系统不允许负库存！"),
                   plat::ui::Icon::Information);
}

struct JournalRow {
    QString ptypeid, ktypeid;
    double qty, costprice, costtotal, price, total;
};

void restoreStock(PostRun& run, StockRule rule, const JournalRow& r)
{
    const QString& k = r.ktypeid;
    const QString& p = r.ptypeid;
    const StockRow s = readStock(k, p);
    const bool average = rule == StockRule::Average || rule == StockRule::Guarded;
    if (!s.found) {
        if (rule == StockRule::Guarded && !allowNeg()) run.refuse(negativeRefusal());
        const double u = average ? r.costprice : r.price;
        insertStock(k, p, neg(r.qty), u, neg(average ? r.costtotal : r.total), u);
        return;
    }
    const double amount = average ? r.costtotal : r.total;
    if (s.qty == r.qty && s.total == amount) {
        deleteStock(k, p);
        return;
    }
    if (rule == StockRule::Guarded && r.qty > s.qty && !allowNeg()) run.refuse(negativeRefusal());
    const double q = s.qty - r.qty;
    if (rule == StockRule::SamePrice) {
        AppDb().exec(QStringLiteral("update goodsstocks set qty=?, total=? where ktypeid=? and ptypeid=?"),
                     {posting::finite(q), posting::finite(s.price * q), k, p});
        return;
    }
    const double t = s.total - amount;
    const double price = q != 0 ? t / q : 0.0;
    const double last = average ? r.costprice : s.lastprice;
    AppDb().exec(
        QStringLiteral("update goodsstocks set qty=?, total=?, price=?, lastprice=? where ktypeid=? and ptypeid=?"),
        {posting::finite(q), posting::finite(t), posting::finite(price), posting::finite(last), k, p});
}

void reverseStock(PostRun& run, const Member& m, long long b, long long n)
{
    const plat::Rows rows = AppDb().query(
        QStringLiteral("select i.orderid, i.ptypeid, i.ktypeid, i.atypeid, i.costprice, i.price, i.comment, i.qty, "
                       "i.costtotal, i.total, h.billdate, h.billtype, h.btypeid, h.etypeid, h.etypeid2 "
                       "from inout i join billindex h on h.billid=i.billid where i.billid=? order by i.rowid"),
        {b});
    if (rows.empty()) run.refuse(plainMessage(QStringLiteral("该单据的明细不存在")));
    for (const plat::Row row : rows) {
        const JournalRow r{row.str("ptypeid"),   row.str("ktypeid"), row.num("qty"),  row.num("costprice"),
                           row.num("costtotal"), row.num("price"),   row.num("total")};
        AppDb().exec(QStringLiteral("insert into inout(billid, orderid, billdate, billtype, atypeid, ptypeid, btypeid, "
                                    "etypeid, etypeid2, ktypeid, qty, costprice, costtotal, price, total, comment) "
                                    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                     {n, row.value("orderid"), row.str("billdate"), row.str("billtype"), row.str("atypeid"), r.ptypeid,
                      row.str("btypeid"), row.str("etypeid"), row.str("etypeid2"), r.ktypeid, neg(r.qty), r.costprice,
                      neg(r.costtotal), r.price, neg(r.total), row.str("comment")});
        restoreStock(run, m.stock, r);
    }
}

void reverse(PostRun& run, const Member& m, long long b)
{
    plat::Database& d = AppDb();
    if (d.query(QStringLiteral("select billid from billindex where billid=? and ifcheck=1"), {b}).empty()) run.stop();
    const long long n = d.scalar(QStringLiteral("select coalesce(max(billid),0)+1 from billindex")).toLongLong();
    d.exec(QStringLiteral("insert into billindex(billid, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, "
                          "ifcheck, etypeid, etypeid2, bille, total, qty, atypeid, intotal, outtotal, comment, "
                          "period, detailcount, redword, redold, summary, passtime) "
                          "select ?, billcode, billtype, billdate, btypeid, ktypeid, ktypeid2, ifcheck, etypeid, "
                          "etypeid2, bille, total, qty, atypeid, intotal, outtotal, comment, period, detailcount, "
                          "1, 0, coalesce(summary,'') || ?, ? from billindex where billid=?"),
           {n, QStringLiteral("-红字反冲"), plat::env::nowText(), b});
    const QString table = detailTableOf(m.type);
    QStringList cols;
    for (const plat::Row c : d.query(QStringLiteral("select name from pragma_table_info(?)"), {table}))
        if (c.str(0) != QLatin1String("billid")) cols << c.str(0);
    const QString list = cols.join(QStringLiteral(", "));
    d.exec(QStringLiteral("insert into %1(billid, %2) select ?, %2 from %1 where billid=? order by orderid, rowid")
               .arg(table, list),
           {n, b});
    if (m.settlement)
        d.exec(QStringLiteral("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                              "select ?, oldbillid, btypeid, total, direction, orderid from balance "
                              "where billid=? order by orderid, rowid"),
               {n, b});
    if (m.stock != StockRule::None) reverseStock(run, m, b, n);
    if (m.journal) {
        d.exec(QStringLiteral("insert into listtable(billid, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                              "total, costtotal) select ?, billdate, billtype, btypeid, etypeid, etypeid2, atypeid, "
                              "0-total, costtotal from listtable where billid=? order by rowid"),
               {n, b});
        applyJournal(n);
    }
    d.exec(QStringLiteral("update billindex set redword=1, redold=1 where billid=?"), {b});
    d.exec(QStringLiteral("update monthproc set billcount=billcount+1 where period=?"), {currentPeriod().toInt()});
}

// One transaction; a refusal is shown after the roll-back. The reversal asks
// nothing, so a run never waits for an answer.
bool runMember(const QString& billId, const Member& m)
{
    bool ok = false;
    const long long b = billId.trimmed().toLongLong(&ok);
    if (!ok) return false;
    PostAnswers answers;
    PostRun run(answers);
    try {
        plat::Transaction t(AppDb());
        reverse(run, m, b);
        t.commit();
        return true;
    } catch (const Refusal&) {
    } catch (const NeedAnswer&) {
    } catch (const std::exception&) {
        return false;
    }
    if (run.refusal()) postDialogs().show(*run.refusal());
    return false;
}

using MemberFn = bool (*)(const QString&);

MemberFn memberOf(const QString& type)
{
    static const struct {
        const char* code;
        MemberFn fn;
    } table[] = {
        {"11", RedReverseBuyBill},
        {"12", RedReverseBuybackBill},
        {"21", RedReverseSaleBill},
        {"22", RedReverseSalebackBill},
        {"13", RedReversePayBill},
        {"23", RedReverseGatheringBill},
        {"31", RedReverseOverflowBill},
        {"32", RedReverseLossBill},
        {"33", RedReverseMoveSameBill},
        {"34", RedReverseMoveDiffBill},
        {"35", RedReverseGiveMeBill},
        {"36", RedReverseGiveBill},
        {"37", RedReverseAdPriceBill},
        {"38", RedReverseProduceBill},
        {"41", RedReverseCashExpenseBill},
        {"42", RedReverseExpenseBill},
        {"43", RedReverseBankChangeBill},
        {"44", RedReverseIncomeBill},
        {"45", RedReverseExpenseHappenBill},
        {"46", RedReverseExpenseAllocateBill},
        {"51", RedReverseArIncBill},
        {"52", RedReverseArDecBill},
        {"53", RedReverseApIncBill},
        {"54", RedReverseApDecBill},
        {"55", RedReverseBankrollIncBill},
        {"56", RedReverseBankrollDecBill},
        {"57", RedReverseFixedBuyBill},
        {"58", RedReverseFixedSaleBill},
        {"59", RedReverseFixedDepreciationBill},
    };
    for (const auto& e : table)
        if (type == QLatin1String(e.code)) return e.fn;
    return nullptr;
}

} // namespace

bool RedReverseBill(const QString& billId, const QString& billType)
{
    try {
        WriteSysLog(QStringLiteral("单据红冲billid:") + billId + QStringLiteral(" billtype:") + billType);
        bool ok = false;
        const long long b = billId.trimmed().toLongLong(&ok);
        const plat::Rows r =
            ok ? AppDb().query(QStringLiteral("select period from billindex where billid=?"), {b}) : plat::Rows{};
        if (r.empty()) {
            postDialogs().show(message(QStringLiteral("失败"),
                                       QStringLiteral("说明：\n\n系统没有找见所有过账的单据，可能已经被删掉！"),
                                       plat::ui::Icon::Information));
            return false;
        }
        if (r.first().str(0).trimmed() != currentPeriod()) {
            postDialogs().show(message(QStringLiteral("失败"),
                                       QStringLiteral("说明：\n\n已经做过月结存的单据不能被红冲！"),
                                       plat::ui::Icon::Information));
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    const MemberFn fn = memberOf(billType);
    return fn && fn(billId);
}

namespace {
const Member kBuy{btBuyBill, StockRule::Guarded};
const Member kBuyback{btBuybackBill, StockRule::Average};
const Member kSale{btSaleBill, StockRule::Average};
const Member kSaleback{btSalebackBill, StockRule::Guarded};
const Member kPay{btPayBill, StockRule::None, true, true};
const Member kGathering{btGatheringBill, StockRule::None};
const Member kOverflow{btOverflowBill, StockRule::Average};
const Member kLoss{btLossBill, StockRule::Average};
const Member kMoveSame{btMoveSameBill, StockRule::SamePrice, false};
const Member kMoveDiff{btMoveDiffBill, StockRule::SamePrice};
// The members below serve every type of their detail table.
const Member kGive{btGiveBill, StockRule::Average};
const Member kAdPrice{btAdPriceBill, StockRule::Amount};
const Member kProduce{btProduceBill, StockRule::Amount};
const Member kExpense{btExpenseBill, StockRule::None};
const Member kBankChange{btBankChangeBill, StockRule::None};
const Member kIncome{btIncomeBill, StockRule::None};
const Member kAdjust{btArIncBill, StockRule::None};
const Member kFixed{btFixedBuyBill, StockRule::None};
} // namespace

bool RedReverseBuyBill(const QString& billId)
{
    return runMember(billId, kBuy);
}
bool RedReverseBuybackBill(const QString& billId)
{
    return runMember(billId, kBuyback);
}
bool RedReverseSaleBill(const QString& billId)
{
    return runMember(billId, kSale);
}
bool RedReverseSalebackBill(const QString& billId)
{
    return runMember(billId, kSaleback);
}
bool RedReversePayBill(const QString& billId)
{
    return runMember(billId, kPay);
}
bool RedReverseGatheringBill(const QString& billId)
{
    return runMember(billId, kGathering);
}
bool RedReverseOverflowBill(const QString& billId)
{
    return runMember(billId, kOverflow);
}
bool RedReverseLossBill(const QString& billId)
{
    return runMember(billId, kLoss);
}
bool RedReverseMoveSameBill(const QString& billId)
{
    return runMember(billId, kMoveSame);
}
bool RedReverseMoveDiffBill(const QString& billId)
{
    return runMember(billId, kMoveDiff);
}
bool RedReverseGiveMeBill(const QString& billId)
{
    return runMember(billId, kGive);
}
bool RedReverseGiveBill(const QString& billId)
{
    return runMember(billId, kGive);
}
bool RedReverseAdPriceBill(const QString& billId)
{
    return runMember(billId, kAdPrice);
}
bool RedReverseProduceBill(const QString& billId)
{
    return runMember(billId, kProduce);
}
bool RedReverseCashExpenseBill(const QString& billId)
{
    return runMember(billId, kExpense);
}
bool RedReverseExpenseBill(const QString& billId)
{
    return runMember(billId, kExpense);
}
bool RedReverseBankChangeBill(const QString& billId)
{
    return runMember(billId, kBankChange);
}
bool RedReverseIncomeBill(const QString& billId)
{
    return runMember(billId, kIncome);
}
bool RedReverseExpenseHappenBill(const QString& billId)
{
    return runMember(billId, kExpense);
}
bool RedReverseExpenseAllocateBill(const QString& billId)
{
    return runMember(billId, kExpense);
}
bool RedReverseArIncBill(const QString& billId)
{
    return runMember(billId, kAdjust);
}
bool RedReverseArDecBill(const QString& billId)
{
    return runMember(billId, kAdjust);
}
bool RedReverseApIncBill(const QString& billId)
{
    return runMember(billId, kAdjust);
}
bool RedReverseApDecBill(const QString& billId)
{
    return runMember(billId, kAdjust);
}
bool RedReverseBankrollIncBill(const QString& billId)
{
    return runMember(billId, kAdjust);
}
bool RedReverseBankrollDecBill(const QString& billId)
{
    return runMember(billId, kAdjust);
}
bool RedReverseFixedBuyBill(const QString& billId)
{
    return runMember(billId, kFixed);
}
bool RedReverseFixedSaleBill(const QString& billId)
{
    return runMember(billId, kFixed);
}
bool RedReverseFixedDepreciationBill(const QString& billId)
{
    return runMember(billId, kFixed);
}
