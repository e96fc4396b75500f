#include "posting/billcopy.h"

#include "common/billtypes.h"
#include "common/datamodule.h"
#include "common/errorboundary.h"
#include "common/syslog.h"
#include "posting/billwriter.h"
#include "posting/postframe.h"

using namespace posting;

namespace {

enum class Totals { Both, OutOnly, None };

struct Copier {
    TBillType type;      // its detail table is copied; written as the copy's type
    bool keepsType;      // the copy keeps the source's type instead
    const char* columns; // line columns besides billid
    Totals totals;
};

const char* const kGoods = "orderid, ptypeid, qty, price, total, comment";
const char* const kMoney = "orderid, atypeid, total, comment";

// The copy in one transaction with its log row; a bill that is not posted
// writes the log row alone.
bool copy(const Copier& c, const QString& billId, const PostLog& log, long long* newBillId)
{
    plat::Database& d = AppDb();
    bool ok = false;
    const long long id = billId.trimmed().toLongLong(&ok);
    plat::Transaction t(d);
    writePostLog(id, log);
    const plat::Rows src = ok
        ? d.query(QStringLiteral("select billtype from billindex where billid=? and ifcheck=1"), {id})
        : plat::Rows{};
    if (src.empty()) {
        t.commit();
        return false;
    }
    const QString type = c.keepsType ? src.first().str(0) : typeCode(c.type);
    const QString in = c.totals == Totals::Both ? QStringLiteral("intotal") : QStringLiteral("0");
    const QString out = c.totals == Totals::None ? QStringLiteral("0") : QStringLiteral("outtotal");
    // Its own code (the writer's), so its first post is not refused as a duplicate.
    BillWriter w(d, type);
    w.writeHeader(BillWriter::columnsOf(
        d.query(QStringLiteral("select billdate, btypeid, ktypeid, ktypeid2, etypeid, etypeid2, bille, total, qty, "
                               "atypeid, comment, period, summary, cast(detailcount as integer) as detailcount, "
                               "%1 as intotal, %2 as outtotal from billindex where billid=?")
                    .arg(in, out),
                {id})));
    w.copyLines(detailTableOf(c.type), QString::fromLatin1(c.columns).split(QStringLiteral(", ")), id);
    const long long n = w.id();
    t.commit();
    if (newBillId) *newBillId = n;
    return true;
}

const Copier kBuy{btBuyBill, false, kGoods, Totals::Both};
const Copier kBuyback{btBuybackBill, false, kGoods, Totals::Both};
const Copier kPay{btPayBill, false, kMoney, Totals::OutOnly};
const Copier kSale{btSaleBill, false, kGoods, Totals::Both};
const Copier kSaleback{btSalebackBill, false, kGoods, Totals::Both};
const Copier kGathering{btGatheringBill, false, kMoney, Totals::Both};
const Copier kOverflow{btOverflowBill, false, kGoods, Totals::None};
const Copier kLoss{btLossBill, false, kGoods, Totals::None};
const Copier kMoveSame{btMoveSameBill, false, kGoods, Totals::None};
const Copier kMoveDiff{btMoveDiffBill, false, kGoods, Totals::None};
const Copier kGiveMe{btGiveMeBill, false, kGoods, Totals::None};
const Copier kGive{btGiveBill, false, kGoods, Totals::None};
const Copier kAdPrice{btAdPriceBill, false,
                      "orderid, ptypeid, qty, oldprice, oldtotal, newprice, newtotal, total, comment", Totals::None};
const Copier kProduce{btProduceBill, false, "orderid, direction, ptypeid, qty, price, total, comment", Totals::None};
const Copier kCashExpense{btCashExpenseBill, false, kMoney, Totals::OutOnly};
// Shared by the types of one detail table; each copy keeps its type.
const Copier kExpense{btExpenseBill, true, kMoney, Totals::OutOnly};
const Copier kBankChange{btBankChangeBill, true, kMoney, Totals::OutOnly};
const Copier kIncome{btIncomeBill, false, kMoney, Totals::Both};
const Copier kAdjust{btArIncBill, true, kMoney, Totals::Both};
const Copier kFixed{btFixedBuyBill, true, kMoney, Totals::Both};

const Copier* copierOf(const QString& type)
{
    static const struct {
        const char* code;
        const Copier* copier;
    } table[] = {
        {"11", &kBuy},       {"12", &kBuyback},    {"13", &kPay},     {"21", &kSale},     {"22", &kSaleback},
        {"23", &kGathering}, {"31", &kOverflow},   {"32", &kLoss},    {"33", &kMoveSame}, {"34", &kMoveDiff},
        {"35", &kGiveMe},    {"36", &kGive},       {"37", &kAdPrice}, {"38", &kProduce},  {"41", &kCashExpense},
        {"42", &kExpense},   {"43", &kBankChange}, {"44", &kIncome},  {"45", &kExpense},  {"46", &kExpense},
        {"51", &kAdjust},    {"52", &kAdjust},     {"53", &kAdjust},  {"54", &kAdjust},   {"55", &kAdjust},
        {"56", &kAdjust},    {"57", &kFixed},      {"58", &kFixed},   {"59", &kFixed},
    };
    for (const auto& e : table)
        if (type == QLatin1String(e.code)) return e.copier;
    return nullptr;
}

} // namespace

bool CopyBill(const QString& billId, const QString& billType, long long* newBillId)
{
    const PostLog log{QStringLiteral("单据复制billid:") + billId + QStringLiteral(" billtype:") + billType,
                      std::nullopt};
    AppendSysLogLine(log.summary);
    const Copier* c = copierOf(billType);
    if (!c) {
        bool ok = false;
        commitPostLog(billId.trimmed().toLongLong(&ok), log);
        return false;
    }
    return copy(*c, billId, log, newBillId);
}

CopyOutcome CopyBillOutcome(const QString& billId, const QString& billType, QString* error, long long* newBillId)
{
    try {
        return CopyBill(billId, billType, newBillId) ? CopyOutcome::Copied : CopyOutcome::Refused;
    } catch (const std::exception& e) {
        if (error) *error = ErrorMessageText(e);
        return CopyOutcome::Error;
    }
}

