/*
 * Holds the table of bill types and answers lookups and code lists from it. Each row combines a
 * type's names, line table and window right with a shared copy rule, a shared reversal rule, the
 * type that settles it and its trade side. The lookups scan the rows for a code, type or name, and
 * the list functions filter them in table order. Settlement is stated once, on the settled type;
 * which types settle others is derived from that by scanning the same rows.
 */
#include "common/billtypes.h"

#include <stdexcept>
#include <string>

namespace {

constexpr const char* kGoodsColumns = "orderid, ptypeid, qty, price, total, comment";
constexpr const char* kMoneyColumns = "orderid, atypeid, total, comment";
// Trade and stock bills copy the same line columns and differ only in the header totals: the
// purchase and sale bills and their returns keep both, while stock bills such as 31 to 36 have
// them written as 0.
constexpr CopyRule kGoodsTrade{kGoodsColumns, CopiedTotals::Both};
constexpr CopyRule kGoodsStock{kGoodsColumns, CopiedTotals::None};
constexpr CopyRule kMoneyBoth{kMoneyColumns, CopiedTotals::Both};
// Used for the payment, expense and internal transfer types, whose copies keep only the outgoing
// header total.
constexpr CopyRule kMoneyOut{kMoneyColumns, CopiedTotals::OutOnly};
// A cost adjustment line carries an old and a new price and total, so the plain goods columns
// would lose half of it.
constexpr CopyRule kAdPriceCopy{"orderid, ptypeid, qty, oldprice, oldtotal, newprice, newtotal, total, comment",
                                CopiedTotals::None};
// Adds the direction column to the goods columns; without it the copied lines would lose that
// mark.
constexpr CopyRule kProduceCopy{"orderid, direction, ptypeid, qty, price, total, comment", CopiedTotals::None};

// Bills whose reversal takes goods back out of stock are guarded against
// negative stock; those giving goods back to stock are not.
constexpr ReversalRule kStockIn{StockReversal::Average, true};
// The fields left out take the defaults of ReversalRule: not guarded, account journal copied, no
// balance rows. The order of the values follows the struct, so a field inserted there shifts the
// meaning of these constants.
constexpr ReversalRule kStockOut{StockReversal::Average};
constexpr ReversalRule kStockMove{StockReversal::Average, true, false}; // no account journal
// Reverses by amount but stays unguarded, unlike production, which shares the amount method and
// also refuses to take stock below 0.
constexpr ReversalRule kCostAdjust{StockReversal::Amount};
constexpr ReversalRule kProduction{StockReversal::Amount, true};
// All defaults: no stock is touched and only the account journal is reversed.
constexpr ReversalRule kAccounts{};
constexpr ReversalRule kPayment{StockReversal::None, false, true, true}; // with its settlement rows

} // namespace

const std::vector<BillTypeInfo>& BillTypes()
{
    // Built on the first call and constant afterwards, so the pointers and references the lookups
    // return stay valid while the program runs. Each code is the number of its enum value as text,
    // and rows stand in code order, which the code lists inherit. Rows without a last value are on
    // no trade side. In row 11, for instance, lines are in buybill, right 1 opens the window, the
    // null caption falls back to the name, and a payment (13) settles the bill.
    static const std::vector<BillTypeInfo> t = {
        {"11", btBuyBill, "进货单", "JH", "buybill", "TBuybillFrm", 1, nullptr, kGoodsTrade, kStockIn, btPayBill,
         TradeSide::Purchase},
        {"12", btBuybackBill, "进货退货单", "JT", "buybill", "TBuybackBillFrm", 2, nullptr, kGoodsTrade, kStockOut,
         btGatheringBill, TradeSide::Purchase},
        {"13", btPayBill, "付款单", "FK", "paybill", "TPayBillFrm", 14, nullptr, kMoneyOut, kPayment, kNotSettled,
         TradeSide::Purchase},
        {"21", btSaleBill, "销售单", "XS", "salebill", "TSalebillFrm", 3, nullptr, kGoodsTrade, kStockOut,
         btGatheringBill, TradeSide::Sale},
        {"22", btSalebackBill, "销售退货单", "XT", "salebill", "TSalebackBillFrm", 4, nullptr, kGoodsTrade, kStockIn,
         btPayBill, TradeSide::Sale},
        {"23", btGatheringBill, "收款单", "SK", "gatheringbill", "TgatheringBillFrm", 13, nullptr, kMoneyBoth,
         kAccounts, kNotSettled, TradeSide::Sale},
        {"31", btOverflowBill, "报溢单", "BY", "overflowbill", "TOverflowBillFrm", 8, nullptr, kGoodsStock, kStockIn,
         kNotSettled},
        {"32", btLossBill, "报损单", "BS", "lossbill", "TLossBillFrm", 7, nullptr, kGoodsStock, kStockOut, kNotSettled},
        {"33", btMoveSameBill, "同价调拨单", "TD", "movebill", "TMoveSamebillFrm", 5, nullptr, kGoodsStock, kStockMove,
         kNotSettled},
        {"34", btMoveDiffBill, "变价调拨单", "CD", "movebill", "TMoveDiffbillFrm", 6, nullptr, kGoodsStock, kStockIn,
         kNotSettled},
        {"35", btGiveMeBill, "获赠单", "HZ", "givebill", "TGiveMeBillFrm", 10, nullptr, kGoodsStock, kStockIn,
         kNotSettled},
        {"36", btGiveBill, "赠送单", "ZS", "givebill", "TGiveBillFrm", 9, nullptr, kGoodsStock, kStockOut, kNotSettled},
        {"37", btAdPriceBill, "成本调价单", "TJ", "adpricebill", "TAdPriceBillFrm", 12, nullptr, kAdPriceCopy,
         kCostAdjust, kNotSettled},
        {"38", btProduceBill, "生产拆装单", "CZ", "producebill", "TProduceBillFrm", 11, nullptr, kProduceCopy,
         kProduction, kNotSettled},
        {"41", btCashExpenseBill, "现金费用单", "XF", "expensebill", "TCashExpenseBillFrm", 15, nullptr, kMoneyOut,
         kAccounts, kNotSettled},
        {"42", btExpenseBill, "一般费用单", "YF", "expensebill", "TExpenseBillFrm", 16, nullptr, kMoneyOut, kAccounts,
         btPayBill, TradeSide::Purchase},
        {"43", btBankChangeBill, "内部转款单", "ZK", "bankchangebill", "TBankChangeBillFrm", 18, nullptr, kMoneyOut,
         kAccounts, kNotSettled},
        {"44", btIncomeBill, "其它收入单", "IC", "incomebill", "TInComeBillFrm", 17, nullptr, kMoneyBoth, kAccounts,
         btGatheringBill, TradeSide::Sale},
        {"45", btExpenseHappenBill, "待摊费用发生", "EH", "expensebill", "TExpenseHappenBillFrm", 19, "待摊费用发生  ",
         kMoneyOut, kAccounts, kNotSettled},
        {"46", btExpenseAllocateBill, "待摊费用摊销", "EA", "expensebill", "TExpenseAllocateBillFrm", 20, nullptr,
         kMoneyOut, kAccounts, kNotSettled},
        {"51", btArIncBill, "应收款增加", "RI", "adjustbill", "TArIncBillFrm", 24, nullptr, kMoneyBoth, kAccounts,
         btGatheringBill, TradeSide::Sale},
        {"52", btArDecBill, "应收款减少", "RD", "adjustbill", "TArDecBillFrm", 25, nullptr, kMoneyBoth, kAccounts,
         btPayBill, TradeSide::Purchase},
        {"53", btApIncBill, "应付款增加", "PI", "adjustbill", "TApIncBillFrm", 26, nullptr, kMoneyBoth, kAccounts,
         btPayBill, TradeSide::Purchase},
        {"54", btApDecBill, "应付款减少", "RI", "adjustbill", "TApDecBillFrm", 27, nullptr, kMoneyBoth, kAccounts,
         btGatheringBill, TradeSide::Sale},
        {"55", btBankrollIncBill, "资金增加", "BI", "adjustbill", "TBankrollIncBillFrm", 28, nullptr, kMoneyBoth,
         kAccounts, kNotSettled},
        {"56", btBankrollDecBill, "资金减少", "BD", "adjustbill", "TBankrollDecBillFrm", 29, nullptr, kMoneyBoth,
         kAccounts, kNotSettled},
        {"57", btFixedBuyBill, "固定资产购置", "FB", "fixedbill", "TFixedBuyBillFrm", 21, "固定资产购买", kMoneyBoth,
         kAccounts, btPayBill, TradeSide::Purchase},
        {"58", btFixedSaleBill, "固定资产变卖", "FS", "fixedbill", "TFixedSaleBillFrm", 23, nullptr, kMoneyBoth,
         kAccounts, btGatheringBill, TradeSide::Sale},
        {"59", btFixedDepreciationBill, "固定资产折旧", "FD", "fixedbill", "TFixedDepreciationBillFrm", 22, nullptr,
         kMoneyBoth, kAccounts, kNotSettled},
    };
    return t;
}

const BillTypeInfo* FindBillType(const QString& code)
{
    // The whole code must match, so an empty text or "1" finds nothing and callers have to test
    // for nullptr.
    for (const auto& b : BillTypes())
        if (code == QLatin1String(b.code)) return &b;
    return nullptr;
}

const BillTypeInfo& BillTypeOf(TBillType type)
{
    for (const auto& b : BillTypes())
        if (b.type == type) return b;
    // Reached for kNotSettled too, since no row has type 0; test settledBy before looking it up
    // here.
    throw std::invalid_argument("bill type outside the table: " + std::to_string(int(type)));
}

const BillTypeInfo* FindBillTypeByName(const QString& name)
{
    // Compares the name, not the window caption, which differs for types 45 and 57.
    for (const auto& b : BillTypes())
        if (name == QString::fromUtf8(b.name)) return &b;
    return nullptr;
}

QString BillTypeCode(TBillType type)
{
    return BillTypeOf(type).codeText();
}

QStringList SettledTypeCodes(TBillType settling)
{
    QStringList out;
    // The first test drops unsettled types, which matters when kNotSettled is passed to mean every
    // settling type. For btPayBill the result is 11, 22, 42, 52, 53 and 57; for btGatheringBill it
    // is 12, 21, 44, 51, 54 and 58.
    for (const auto& b : BillTypes())
        if (b.settledBy != kNotSettled && (settling == kNotSettled || b.settledBy == settling)) out << b.codeText();
    return out;
}

bool SettlesOthers(TBillType type)
{
    // Without this, kNotSettled would match the first row that nothing settles and wrongly count
    // as a settling type.
    if (type == kNotSettled) return false;
    for (const auto& b : BillTypes())
        if (b.settledBy == type) return true;
    return false;
}

QStringList TradeSideCodes(TradeSide side)
{
    QStringList out;
    // The side is independent of who settles the bill: a purchase return (12) is on the purchase
    // side though a receipt settles it. TradeSide::None yields the stock and internal types.
    for (const auto& b : BillTypes())
        if (b.side == side) out << b.codeText();
    return out;
}

QString BillTypeCodeList(const QStringList& codes)
{
    QStringList quoted;
    for (const QString& c : codes) {
        // The codes go into the SQL text unescaped, so the table check is what keeps other text
        // out of the statement. An empty list passes and gives "()".
        if (!FindBillType(c)) throw std::invalid_argument("bill type outside the table: " + c.toStdString());
        quoted << QLatin1Char('\'') + c + QLatin1Char('\'');
    }
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

QStringList SettlingTypeCodes()
{
    QStringList out;
    // Asks the table again for each row, giving 13 and 23 at present; a new settling type appears
    // here once some row names it in settledBy.
    for (const auto& b : BillTypes())
        if (SettlesOthers(b.type)) out << b.codeText();
    return out;
}
