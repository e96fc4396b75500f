#include "common/billtypes.h"

#include <stdexcept>
#include <string>

const std::vector<BillTypeInfo>& BillTypes()
{
    static const std::vector<BillTypeInfo> t = {
        {"11", btBuyBill, "进货单", "JH", "buybill", "TBuybillFrm", 1},
        {"12", btBuybackBill, "进货退货单", "JT", "buybill", "TBuybackBillFrm", 2},
        {"13", btPayBill, "付款单", "FK", "paybill", "TPayBillFrm", 14},
        {"21", btSaleBill, "销售单", "XS", "salebill", "TSalebillFrm", 3},
        {"22", btSalebackBill, "销售退货单", "XT", "salebill", "TSalebackBillFrm", 4},
        {"23", btGatheringBill, "收款单", "SK", "gatheringbill", "TgatheringBillFrm", 13},
        {"31", btOverflowBill, "报溢单", "BY", "overflowbill", "TOverflowBillFrm", 8},
        {"32", btLossBill, "报损单", "BS", "lossbill", "TLossBillFrm", 7},
        {"33", btMoveSameBill, "同价调拨单", "TD", "movebill", "TMoveSamebillFrm", 5},
        {"34", btMoveDiffBill, "变价调拨单", "CD", "movebill", "TMoveDiffbillFrm", 6},
        {"35", btGiveMeBill, "获赠单", "HZ", "givebill", "TGiveMeBillFrm", 10},
        {"36", btGiveBill, "赠送单", "ZS", "givebill", "TGiveBillFrm", 9},
        {"37", btAdPriceBill, "成本调价单", "TJ", "adpricebill", "TAdPriceBillFrm", 12},
        {"38", btProduceBill, "生产拆装单", "CZ", "producebill", "TProduceBillFrm", 11},
        {"41", btCashExpenseBill, "现金费用单", "XF", "expensebill", "TCashExpenseBillFrm", 15},
        {"42", btExpenseBill, "一般费用单", "YF", "expensebill", "TExpenseBillFrm", 16},
        {"43", btBankChangeBill, "内部转款单", "ZK", "bankchangebill", "TBankChangeBillFrm", 18},
        {"44", btIncomeBill, "其它收入单", "IC", "incomebill", "TInComeBillFrm", 17},
        {"45", btExpenseHappenBill, "待摊费用发生", "EH", "expensebill", "TExpenseHappenBillFrm", 19, "待摊费用发生  "},
        {"46", btExpenseAllocateBill, "待摊费用摊销", "EA", "expensebill", "TExpenseAllocateBillFrm", 20},
        {"51", btArIncBill, "应收款增加", "RI", "adjustbill", "TArIncBillFrm", 24},
        {"52", btArDecBill, "应收款减少", "RD", "adjustbill", "TArDecBillFrm", 25},
        {"53", btApIncBill, "应付款增加", "PI", "adjustbill", "TApIncBillFrm", 26},
        {"54", btApDecBill, "应付款减少", "RI", "adjustbill", "TApDecBillFrm", 27},
        {"55", btBankrollIncBill, "资金增加", "BI", "adjustbill", "TBankrollIncBillFrm", 28},
        {"56", btBankrollDecBill, "资金减少", "BD", "adjustbill", "TBankrollDecBillFrm", 29},
        {"57", btFixedBuyBill, "固定资产购置", "FB", "fixedbill", "TFixedBuyBillFrm", 21, "固定资产购买"},
        {"58", btFixedSaleBill, "固定资产变卖", "FS", "fixedbill", "TFixedSaleBillFrm", 23},
        {"59", btFixedDepreciationBill, "固定资产折旧", "FD", "fixedbill", "TFixedDepreciationBillFrm", 22},
    };
    return t;
}

const BillTypeInfo* FindBillType(const QString& code)
{
    for (const auto& b : BillTypes())
        if (code == QLatin1String(b.code)) return &b;
    return nullptr;
}

const BillTypeInfo& BillTypeOf(TBillType type)
{
    for (const auto& b : BillTypes())
        if (b.type == type) return b;
    throw std::invalid_argument("bill type outside the table: " + std::to_string(int(type)));
}

const BillTypeInfo* FindBillTypeByName(const QString& name)
{
    for (const auto& b : BillTypes())
        if (name == QString::fromUtf8(b.name)) return &b;
    return nullptr;
}
