#include "posting/billcopy.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/syslog.h"
#include "posting/postframe.h"

using namespace posting;

namespace {

enum class Totals { Both, OutOnly, None };

struct Copier {
    TBillType type;      // its detail table is copied; written as the copy's type
    bool keepsType;      // the copy keeps the source's type instead
    const char* columns; // line columns besides billid
    Totals totals;
    bool settlement; // copies the balance rows
};

const char* const kGoods = "orderid, ptypeid, qty, price, total, comment";
const char* const kMoney = "orderid, atypeid, total, comment";

bool copy(const QString& billId, const Copier& c)
{
    try {
        bool ok = false;
        const long long id = billId.trimmed().toLongLong(&ok);
        if (!ok) return false;
        plat::Database& d = AppDb();
        plat::Transaction t(d);
        const plat::Rows src =
            d.query(QStringLiteral("select billtype from billindex where billid=? and ifcheck=1"), {id});
        if (src.empty()) return false;
        const QString type = c.keepsType ? src.first().str(0) : typeCode(c.type);
        const long long n = d.scalar(QStringLiteral("select coalesce(max(billid),0)+1 from billindex")).toLongLong();
        const QString in = c.totals == Totals::Both ? QStringLiteral("intotal") : QStringLiteral("0");
        const QString out = c.totals == Totals::None ? QStringLiteral("0") : QStringLiteral("outtotal");
        d.exec(QStringLiteral("insert into billindex(billid, billtype, ifcheck, billcode, billdate, btypeid, ktypeid, "
                              "ktypeid2, etypeid, etypeid2, bille, total, qty, atypeid, comment, period, summary, "
                              "detailcount, intotal, outtotal) "
                              "select ?, ?, 0, billcode, billdate, btypeid, ktypeid, ktypeid2, etypeid, etypeid2, "
                              "bille, total, qty, atypeid, comment, period, summary, cast(detailcount as integer), "
                              "%1, %2 from billindex where billid=?")
                   .arg(in, out),
               {n, type, id});
        const QString cols = QLatin1String(c.columns);
        d.exec(QStringLiteral("insert into %1(billid, %2) select ?, %2 from %1 where billid=? order by orderid, rowid")
                   .arg(detailTableOf(c.type), cols),
               {n, id});
        if (c.settlement)
            d.exec(QStringLiteral("insert into balance(billid, oldbillid, btypeid, total, direction, orderid) "
                                  "select ?, oldbillid, btypeid, total, direction, orderid from balance "
                                  "where billid=? order by orderid, rowid"),
                   {n, id});
        t.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const Copier kBuy{btBuyBill, false, kGoods, Totals::Both, false};
const Copier kBuyback{btBuybackBill, false, kGoods, Totals::Both, false};
const Copier kPay{btPayBill, false, kMoney, Totals::OutOnly, true};
const Copier kSale{btSaleBill, false, kGoods, Totals::Both, false};
const Copier kSaleback{btSalebackBill, false, kGoods, Totals::Both, false};
const Copier kGathering{btGatheringBill, false, kMoney, Totals::Both, false};
const Copier kOverflow{btOverflowBill, false, kGoods, Totals::None, false};
const Copier kLoss{btLossBill, false, kGoods, Totals::None, false};
const Copier kMoveSame{btMoveSameBill, false, kGoods, Totals::None, false};
const Copier kMoveDiff{btMoveDiffBill, false, kGoods, Totals::None, false};
const Copier kGiveMe{btGiveMeBill, false, kGoods, Totals::None, false};
const Copier kGive{btGiveBill, false, kGoods, Totals::None, false};
const Copier kAdPrice{btAdPriceBill, false,
                      "orderid, ptypeid, qty, oldprice, oldtotal, newprice, newtotal, total, comment", Totals::None,
                      false};
const Copier kProduce{btProduceBill, false, "orderid, direction, ptypeid, qty, price, total, comment", Totals::None,
                      false};
const Copier kCashExpense{btCashExpenseBill, false, kMoney, Totals::OutOnly, false};
// Shared by the types of one detail table; each copy keeps its type.
const Copier kExpense{btExpenseBill, true, kMoney, Totals::OutOnly, false};
const Copier kBankChange{btBankChangeBill, true, kMoney, Totals::OutOnly, false};
const Copier kIncome{btIncomeBill, false, kMoney, Totals::Both, false};
const Copier kAdjust{btArIncBill, true, kMoney, Totals::Both, false};
const Copier kFixed{btFixedBuyBill, true, kMoney, Totals::Both, false};

using CopyFn = bool (*)(const QString&);

CopyFn copierOf(const QString& type)
{
    static const struct {
        const char* code;
        CopyFn fn;
    } table[] = {
        {"11", CopyBuyBill},        {"12", CopyBuybackBill},   {"13", CopyPayBill},         {"21", CopySaleBill},
        {"22", CopySalebackBill},   {"23", CopyGatheringBill}, {"31", CopyOverflowBill},    {"32", CopyLossBill},
        {"33", CopyMoveSameBill},   {"34", CopyMoveDiffBill},  {"35", CopyGiveMeBill},      {"36", CopyGiveBill},
        {"37", CopyAdPriceBill},    {"38", CopyProduceBill},   {"41", CopyCashExpenseBill}, {"42", CopyExpenseBill},
        {"43", CopyBankChangeBill}, {"44", CopyIncomeBill},    {"45", CopyExpenseBill},     {"46", CopyExpenseBill},
        {"51", CopyAdjustBill},     {"52", CopyAdjustBill},    {"53", CopyAdjustBill},      {"54", CopyAdjustBill},
        {"55", CopyAdjustBill},     {"56", CopyAdjustBill},    {"57", CopyFixedBill},       {"58", CopyFixedBill},
        {"59", CopyFixedBill},
    };
    for (const auto& e : table)
        if (type == QLatin1String(e.code)) return e.fn;
    return nullptr;
}

} // namespace

bool CopyBill(const QString& billId, const QString& billType)
{
    try {
        WriteSysLog(QStringLiteral("单据复制billid:") + billId + QStringLiteral(" billtype:") + billType);
    } catch (const std::exception&) {
        return false;
    }
    const CopyFn fn = copierOf(billType);
    return fn && fn(billId);
}

bool CopyBuyBill(const QString& billId)
{
    return copy(billId, kBuy);
}
bool CopyBuybackBill(const QString& billId)
{
    return copy(billId, kBuyback);
}
bool CopyPayBill(const QString& billId)
{
    return copy(billId, kPay);
}
bool CopySaleBill(const QString& billId)
{
    return copy(billId, kSale);
}
bool CopySalebackBill(const QString& billId)
{
    return copy(billId, kSaleback);
}
bool CopyGatheringBill(const QString& billId)
{
    return copy(billId, kGathering);
}
bool CopyOverflowBill(const QString& billId)
{
    return copy(billId, kOverflow);
}
bool CopyLossBill(const QString& billId)
{
    return copy(billId, kLoss);
}
bool CopyMoveSameBill(const QString& billId)
{
    return copy(billId, kMoveSame);
}
bool CopyMoveDiffBill(const QString& billId)
{
    return copy(billId, kMoveDiff);
}
bool CopyGiveMeBill(const QString& billId)
{
    return copy(billId, kGiveMe);
}
bool CopyGiveBill(const QString& billId)
{
    return copy(billId, kGive);
}
bool CopyAdPriceBill(const QString& billId)
{
    return copy(billId, kAdPrice);
}
bool CopyProduceBill(const QString& billId)
{
    return copy(billId, kProduce);
}
bool CopyCashExpenseBill(const QString& billId)
{
    return copy(billId, kCashExpense);
}
bool CopyExpenseBill(const QString& billId)
{
    return copy(billId, kExpense);
}
bool CopyBankChangeBill(const QString& billId)
{
    return copy(billId, kBankChange);
}
bool CopyIncomeBill(const QString& billId)
{
    return copy(billId, kIncome);
}
bool CopyAdjustBill(const QString& billId)
{
    return copy(billId, kAdjust);
}
bool CopyFixedBill(const QString& billId)
{
    return copy(billId, kFixed);
}
