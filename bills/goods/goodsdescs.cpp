// The goods bill types as descriptions of the goods bill window.
#include "bills/goods/goodsbill.h"

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

Pairs pairs(const QString& partner, const QString& warehouse, const QString& bank, const QString& pay,
            const QString& last, const QString& lastWidget)
{
    return {{QStringLiteral("单据编号"), QStringLiteral("EdtBillcode")},
            {QStringLiteral("单据日期"), QStringLiteral("billdate")},
            {partner, QStringLiteral("EdtBtype")},
            {warehouse, QStringLiteral("edtktype")},
            {QStringLiteral("经手人"), QStringLiteral("EdtEtype")},
            {QStringLiteral("数量合计"), QStringLiteral("qtysum")},
            {QStringLiteral("金额"), QStringLiteral("totalsum")},
            {QStringLiteral("附加说明"), QStringLiteral("EdtComment")},
            {QStringLiteral("摘要"), QStringLiteral("EdtSummary")},
            {bank, QStringLiteral("EdtBank")},
            {pay, QStringLiteral("EdtPayMoney")},
            {last, lastWidget}};
}

const QString kFullMinus = QStringLiteral("－");
const QString kMinus = QStringLiteral("-");

} // namespace

const GoodsBillDesc& BuyBillDesc()
{
    static const GoodsBillDesc d = [] {
        GoodsBillDesc d;
        d.frame = {QStringLiteral("11"),          QStringLiteral("JH"),
                   QStringLiteral("TBuybillFrm"), QStringLiteral("进货单"),
                   QStringLiteral("  进货单  "),  QStringLiteral("进货管理\\进货单"),
                   QStringLiteral("BuyBill"),     QStringLiteral("buybill"),
                   QStringLiteral("Ap"),          true};
        d.detailTable = QStringLiteral("buybill");
        d.partnerLabel = QStringLiteral("供货单位：");
        d.partnerPicker = QStringLiteral("选择供货单位");
        d.warehouseLabel = QStringLiteral("收货仓库：");
        d.warehousePicker = QStringLiteral("选择收货仓库");
        d.balanceLabel = QStringLiteral("应付账款：");
        d.bankLabel = QStringLiteral("付款账户：");
        d.bankPicker = QStringLiteral("选择付款账户");
        d.payLabel = QStringLiteral("付款金额：");
        d.missingWarehouse = QStringLiteral("收货仓库为空！");
        d.missingBank = QStringLiteral("付款账户为空！");
        d.badPayMoney = QStringLiteral("付款金额输入的内容不合法！");
        d.regenerateBlankCode = true;
        d.headerDoubleClick = true;
        d.moneyIn = false;
        d.balanceOnPick = {true, QString(), kFullMinus};
        d.balanceOnLoad = {false, kMinus, QString()};
        d.priceDefault = GoodsBillDesc::PriceDefault::PartnerBuy;
        d.arith = GoodsBillDesc::Arith::Purchase;
        d.refuseDuplicateGoods = true;
        d.stockModeN2 = QStringLiteral("goods");
        d.autoSummary = QStringLiteral("从【{B}】购进【{G}】等: {E}");
        d.printPairs = pairs(QStringLiteral("进货单位"), QStringLiteral("收货仓库"), QStringLiteral("付款账户"),
                             QStringLiteral("付款金额"), QStringLiteral("应付账款"), QStringLiteral("lblAp"));
        return d;
    }();
    return d;
}

const GoodsBillDesc& SaleBillDesc()
{
    static const GoodsBillDesc d = [] {
        GoodsBillDesc d;
        d.frame = {QStringLiteral("21"),           QStringLiteral("XS"),
                   QStringLiteral("TSalebillFrm"), QStringLiteral("销售单"),
                   QStringLiteral("  销 售 单  "), QStringLiteral("销售管理\\销售单"),
                   QStringLiteral("Salebill"),     QStringLiteral("salebill"),
                   QStringLiteral("Ar"),           true};
        d.detailTable = QStringLiteral("salebill");
        d.partnerLabel = QStringLiteral("销售单位：");
        d.partnerPicker = QStringLiteral("选择销售单位");
        d.warehouseLabel = QStringLiteral("发货仓库：");
        d.warehousePicker = QStringLiteral("选择发货仓库");
        d.balanceLabel = QStringLiteral("应收账款：");
        d.bankLabel = QStringLiteral("收款账户：");
        d.bankPicker = QStringLiteral("选择收款账户");
        d.payLabel = QStringLiteral("收款金额：");
        d.missingWarehouse = QStringLiteral("发货仓库为空！");
        d.missingBank = QStringLiteral("收款账户不能为空！");
        d.badPayMoney = QStringLiteral("收款金额输入的内容不合法！");
        d.regenerateBlankCode = false;
        d.headerDoubleClick = true;
        d.moneyIn = true;
        d.balanceOnPick = {true, kMinus, QString()};
        d.balanceOnLoad = {true, kMinus, QString()};
        d.priceDefault = GoodsBillDesc::PriceDefault::PartnerSale;
        d.arith = GoodsBillDesc::Arith::Sale;
        d.refuseDuplicateGoods = false;
        d.right87Lock = true;
        d.enterCol2Picks = true;
        d.stockModeN2 = QStringLiteral("qry");
        d.autoSummary = QStringLiteral("销售【{G}】等给【{B}】: {E}");
        d.clearForNextBill = true;
        d.printPairs = pairs(QStringLiteral("销售单位"), QStringLiteral("发货仓库"), QStringLiteral("收款账户"),
                             QStringLiteral("收款金额"), QString(), QStringLiteral("EdtEtype2"));
        return d;
    }();
    return d;
}

const GoodsBillDesc& BuybackBillDesc()
{
    static const GoodsBillDesc d = [] {
        GoodsBillDesc d;
        d.frame = {QStringLiteral("12"),
                   QStringLiteral("JT"),
                   QStringLiteral("TBuybackBillFrm"),
                   QStringLiteral("进货退货单"),
                   QStringLiteral("  进货退货单  "),
                   QStringLiteral("进货管理\\进货退货单"),
                   QStringLiteral("BuyBackBill"),
                   QStringLiteral("buybackbill"),
                   QStringLiteral("Ap"),
                   false};
        d.detailTable = QStringLiteral("buybill");
        d.partnerLabel = QStringLiteral("往来单位：");
        d.partnerPicker = QStringLiteral("选择退货单位");
        d.warehouseLabel = QStringLiteral("发货仓库：");
        d.warehousePicker = QStringLiteral("选择发货仓库");
        d.balanceLabel = QStringLiteral("应付账款：");
        d.bankLabel = QStringLiteral("收款账户：");
        d.bankPicker = QStringLiteral("选择收款账户");
        d.payLabel = QStringLiteral("收款金额：");
        d.missingWarehouse = QStringLiteral("发货仓库为空！");
        d.missingBank = QStringLiteral("收款账户不能为空！");
        d.badPayMoney = QStringLiteral("收款金额输入的内容不合法！");
        d.regenerateBlankCode = false;
        d.headerDoubleClick = false;
        d.moneyIn = true;
        d.balanceOnPick = {true, QString(), kFullMinus};
        d.balanceOnLoad = d.balanceOnPick;
        d.priceDefault = GoodsBillDesc::PriceDefault::Preset;
        d.arith = GoodsBillDesc::Arith::Sale;
        d.refuseDuplicateGoods = true;
        d.loadExactRows = true;
        d.autoSummary = QStringLiteral("向【{B}】退回【{G}】等: {E}");
        d.printPairs = pairs(QStringLiteral("退货单位"), QStringLiteral("发货仓库"), QStringLiteral("收款账户"),
                             QStringLiteral("收款金额"), QStringLiteral("应付账款"), QStringLiteral("lblAp"));
        return d;
    }();
    return d;
}

const GoodsBillDesc& SalebackBillDesc()
{
    static const GoodsBillDesc d = [] {
        GoodsBillDesc d;
        d.frame = {QStringLiteral("22"),
                   QStringLiteral("XT"),
                   QStringLiteral("TSalebackBillFrm"),
                   QStringLiteral("销售退货单"),
                   QStringLiteral("  销售退货单  "),
                   QStringLiteral("销售管理\\销售退货单"),
                   QStringLiteral("SaleBackBill"),
                   QStringLiteral("salebackbill"),
                   QStringLiteral("Ar"),
                   false};
        d.detailTable = QStringLiteral("salebill");
        d.partnerLabel = QStringLiteral("退货单位：");
        d.partnerPicker = QStringLiteral("选择退货单位");
        d.warehouseLabel = QStringLiteral("发货仓库：");
        d.warehousePicker = QStringLiteral("选择发货仓库");
        d.balanceLabel = QStringLiteral("应收账款：");
        d.bankLabel = QStringLiteral("付款账户：");
        d.bankPicker = QStringLiteral("选择付款账户");
        d.payLabel = QStringLiteral("付款金额：");
        d.missingWarehouse = QStringLiteral("发仓库为空！");
        d.missingBank = QStringLiteral("付款账户不能为空！");
        d.badPayMoney = QStringLiteral("付款金额输入的内容不合法！");
        d.regenerateBlankCode = false;
        d.headerDoubleClick = false;
        d.moneyIn = false;
        d.balanceOnPick = {true, kMinus, QString()};
        d.balanceOnLoad = d.balanceOnPick;
        d.priceDefault = GoodsBillDesc::PriceDefault::Preset;
        d.arith = GoodsBillDesc::Arith::Sale;
        d.refuseDuplicateGoods = true;
        d.autoSummary = QStringLiteral("从【{B}】退回【{G}】等: {E}");
        d.printPairs = pairs(QStringLiteral("退货单位"), QStringLiteral("收货仓库"), QStringLiteral("付款账户"),
                             QStringLiteral("付款金额"), QString(), QStringLiteral("EdtEtype2"));
        return d;
    }();
    return d;
}
