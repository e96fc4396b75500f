// The goods bill types as descriptions of the goods bill window.
#include "bills/goods/goodsbill.h"

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// Fills the print header slots for the four bills with a partner and money row. Position matters,
// because the values land in fixed slots: partner at index 2, warehouse at 3, bank and payment at
// 9 and 10. The closing pair is free for the caller, either the payable label or, with an empty
// name, the second employee under its own caption.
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

// BalanceRule copies these signs when a description is first built, so descriptions should first
// be asked for after static initialization. The two signs are different characters, and any code
// comparing or parsing a balance label has to expect both.
const QString kFullMinus = QStringLiteral("－");
const QString kMinus = QStringLiteral("-");

} // namespace

const GoodsBillDesc& BuyBillDesc()
{
    // Built by the lambda on the first call and kept until the program ends. The window stores a
    // reference to the description, not a copy, so it must have this lifetime and must not change
    // once built.
    static const GoodsBillDesc d = [] {
        GoodsBillDesc d;
        d.frame = BillFrameOf(btBuyBill, "  进货单  ", "进货管理\\进货单", "BuyBill", "buybill", "Ap");
        // Derived from the frame, so the frame has to be assigned first.
        d.detailTable = DetailTableOf(d.frame);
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
        // After a pick the payable is tried first and shown unsigned, then the receivable with a
        // full-width minus: payable 120 shows as 120, while payable 0 with receivable 50 shows as
        // －50. On loading, the receivable is tried first with an ASCII minus, then the payable
        // unsigned. The order decides what shows when both balances are nonzero.
        d.balanceOnPick = {true, QString(), kFullMinus, QString()};
        d.balanceOnLoad = {false, kMinus, QString(), QString()};
        d.lines.priceDefault = GoodsGridRules::PriceDefault::PartnerBuy;
        d.lines.arith = GoodsGridRules::Arith::Purchase;
        d.lines.refuseDuplicateGoods = true;
        d.lines.stockMode = QStringLiteral("goods");
        // The window fills the placeholders. With partner A, first goods X and employee Y the
        // summary reads 从【A】购进【X】等: Y.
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
        d.frame = BillFrameOf(btSaleBill, "  销 售 单  ", "销售管理\\销售单", "Salebill", "salebill", "Ar");
        d.detailTable = DetailTableOf(d.frame);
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
        // Money received with the bill goes to intotal. The purchase description leaves this
        // false, so its payment goes to outtotal.
        d.moneyIn = true;
        // Signs are mirrored against the purchase bill, since a receivable is the normal case
        // here: payable 30 shows as -30, and with payable 0 a receivable of 80 shows as 80.
        // Picking and loading use the same rule.
        d.balanceOnPick = {true, kMinus, QString(), QString()};
        d.balanceOnLoad = {true, kMinus, QString(), QString()};
        d.lines.priceDefault = GoodsGridRules::PriceDefault::PartnerSale;
        d.lines.arith = GoodsGridRules::Arith::Sale;
        // The same goods may stand on several lines of a sale, unlike on the purchase and the two
        // return bills.
        d.lines.refuseDuplicateGoods = false;
        d.lines.right87Lock = true;
        d.lines.enterCol2Picks = true;
        d.lines.stockMode = QStringLiteral("qry");
        d.autoSummary = QStringLiteral("销售【{G}】等给【{B}】: {E}");
        // Lets ClearForNextBill empty the lines after a sale, while the head may stay for the next
        // customer's bill.
        d.clearForNextBill = true;
        // The last slot has no name of its own, so it prints the second employee under the Etype2
        // caption instead of a balance.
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
        d.frame = BillFrameOf(btBuybackBill, "  进货退货单  ", "进货管理\\进货退货单", "BuyBackBill", "buybackbill",
                              "Ap", false);
        d.detailTable = DetailTableOf(d.frame);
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
        // Returning goods to a supplier brings money in, so this is the opposite of the purchase
        // bill although both use the payable label.
        d.moneyIn = true;
        d.balanceOnPick = {true, QString(), kFullMinus, QString()};
        // Copied, so it has to follow the line above. Taken earlier, it would hold the default
        // rule, which has no sign for the receivable.
        d.balanceOnLoad = d.balanceOnPick;
        // Returns start from the preset prices, not from the partner's last price as purchases and
        // sales do. The cell arithmetic is the sale's, even though this bill belongs to
        // purchasing.
        d.lines.priceDefault = GoodsGridRules::PriceDefault::Preset;
        d.lines.arith = GoodsGridRules::Arith::Sale;
        d.lines.refuseDuplicateGoods = true;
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
        d.frame = BillFrameOf(btSalebackBill, "  销售退货单  ", "销售管理\\销售退货单", "SaleBackBill", "salebackbill",
                              "Ar", false);
        d.detailTable = DetailTableOf(d.frame);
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
        // A refund to the customer is money paid out, so it is stored in outtotal, the reverse of
        // the sale.
        d.moneyIn = false;
        d.balanceOnPick = {true, kMinus, QString(), QString()};
        d.balanceOnLoad = d.balanceOnPick;
        d.lines.priceDefault = GoodsGridRules::PriceDefault::Preset;
        d.lines.arith = GoodsGridRules::Arith::Sale;
        d.lines.refuseDuplicateGoods = true;
        d.autoSummary = QStringLiteral("从【{B}】退回【{G}】等: {E}");
        d.printPairs = pairs(QStringLiteral("退货单位"), QStringLiteral("收货仓库"), QStringLiteral("付款账户"),
                             QStringLiteral("付款金额"), QString(), QStringLiteral("EdtEtype2"));
        return d;
    }();
    return d;
}

namespace {

using PD = GoodsGridRules::PriceDefault;
using LC = GoodsGridRules::LineCheck;

// Lines priced at the picker's cost, which the user cannot change.
GoodsGridRules costLines(const QString& stockMode, LC check = LC::Qty)
{
    // Starts from the struct defaults, so whatever is not set below keeps them, such as the
    // refusal of duplicate goods. Callers adjust the returned copy.
    GoodsGridRules r;
    r.priceHeader = QStringLiteral("成本单价");
    r.priceDefault = PD::Cost;
    r.arith = GoodsGridRules::Arith::CostPriced;
    // The amount follows the price: 3 pieces at 2.50 give 7.50. With this off, an edited amount
    // would drive the price instead, which does not fit a price taken from cost.
    r.amountFromPrice = true;
    r.priceLocked = true;
    r.pricePicker = false;
    // Enter in the quantity cell skips the read-only price and amount and goes to the comment. A
    // caller that unlocks the price has to set this back to the price column too, as transfer and
    // ProduceBillDesc do.
    r.afterQty = goodscol::Comment;
    // By default just the quantity is checked. Loss, overflow and gift bills rely on this together
    // with costPrompt, which asks at saving for the cost of lines that have no positive price.
    r.lineCheck = check;
    // Without a mode the stock item would do nothing, so an empty mode also leaves it out of the
    // menu.
    r.stockItem = !stockMode.isEmpty();
    r.stockMode = stockMode;
    r.addItems = false;
    return r;
}

// A bill of the business's own warehouses: no partner, no money.
GoodsBillDesc stockBill(BillFrameDesc frame)
{
    // Common base of the stock bills. The builders below call it first and then override, so a
    // change here reaches losses, overflows, transfers, gifts, cost adjustments and production.
    GoodsBillDesc d;
    d.frame = std::move(frame);
    // Reads d.frame and not the parameter, which has been moved from by now.
    d.detailTable = DetailTableOf(d.frame);
    d.partner = false;
    d.partnerFillsComment = false;
    d.moneyRow = false;
    d.headerDoubleClick = false;
    // Object name of the warehouse field. The print pairs look widgets up by object name, so a
    // type that changes this must name the same widget in its pairs, as gift and AdPriceBillDesc
    // do.
    d.warehouseEdit = QStringLiteral("EdtOutKtype");
    d.warehouseButton = QStringLiteral("SbOutKtype");
    d.missingWarehouse = QStringLiteral("发货仓库为空！");
    return d;
}

Pairs stockPairs(const QString& warehouse, const QString& widget, const QString& amount = QStringLiteral("金额"))
{
    // The empty pair at index 2 leaves the partner slot unset but holds its place, so the
    // warehouse stays at index 3 as in pairs(). Transfers and gifts overwrite index 2 later.
    // Dropping the empty pair would shift each slot after it.
    return {{QStringLiteral("单据编号"), QStringLiteral("EdtBillcode")},
            {QStringLiteral("单据日期"), QStringLiteral("billdate")},
            {QString(), QString()},
            {warehouse, widget},
            {QStringLiteral("经手人"), QStringLiteral("EdtEtype")},
            {QStringLiteral("数量合计"), QStringLiteral("qtysum")},
            {amount, QStringLiteral("totalsum")},
            {QStringLiteral("附加说明"), QStringLiteral("EdtComment")},
            {QStringLiteral("摘要"), QStringLiteral("EdtSummary")}};
}

// Loss and overflow.
GoodsBillDesc lossOrOverflow(bool loss)
{
    GoodsBillDesc d = loss
        ? stockBill(BillFrameOf(btLossBill, "  报损单  ", "库存管理\\报损单", "LossBill", "lossbill"))
        : stockBill(BillFrameOf(btOverflowBill, "  报溢单  ", "库存管理\\报溢单", "OverflowBill", "overflowbill"));
    d.warehouseLabel = loss ? QStringLiteral("出货仓库：") : QStringLiteral("收货仓库：");
    d.warehousePicker = loss ? QStringLiteral("选择出货仓库") : QStringLiteral("选择收货仓库");
    d.blankCode = loss ? QStringLiteral("单据编号不能为空！,系统将自动生成") : QStringLiteral("单据编号不能为空！");
    d.regenerateBlankCode = true;
    d.lines = costLines(loss ? QStringLiteral("good") : QStringLiteral("qry"));
    // Both checks are on by default, and each type keeps one: a loss checks the quantity total, an
    // overflow the amount total.
    d.checkQtyTotal = loss;
    d.checkAmountTotal = !loss;
    // Lines without a positive cost are priced in a prompt at saving. The header's quantity and
    // total are then summed from the stored lines, so they match what was written after the
    // prompt.
    d.costPrompt = true;
    // Loaded lines get the stock quantity in column 22 but not the prices in 23 to 27, which a
    // cost-priced line does not offer.
    d.loadExtras = GoodsBillDesc::LoadExtras::Stock;
    d.loadQtySuffix = true;
    d.autoSummary = loss ? QStringLiteral("报损【{G}】等：{E}") : QStringLiteral("报溢【{G}】等：{E}");
    d.printPairs =
        stockPairs(loss ? QStringLiteral("出货仓库") : QStringLiteral("收货仓库"), QStringLiteral("EdtOutKtype"));
    return d;
}

// The two transfers.
GoodsBillDesc transfer(bool same)
{
    GoodsBillDesc d = same ? stockBill(BillFrameOf(btMoveSameBill, "  同价调拨单  ", "库存管理\\同价调拨单",
                                                   "MoveSameBill", "movesamebill"))
                           : stockBill(BillFrameOf(btMoveDiffBill, "  变价调拨单  ", "库存管理\\变价调拨单",
                                                   "MoveDiffBill", "MoveDiffbill"));
    // Adds the receiving warehouse, stored as Ktype2Id. It also supplies {K2} in the summary.
    d.secondWarehouse = true;
    d.warehouseLabel = QStringLiteral("发货仓库：");
    d.warehousePicker = QStringLiteral("选择发货仓库");
    d.warehouse2Label = QStringLiteral("收货仓库：");
    d.warehouse2Picker = same ? QStringLiteral("选择入货仓库") : QStringLiteral("选择收货仓库");
    d.regenerateBlankCode = same;
    // A same-price transfer moves goods at cost, so the price stays locked and a missing cost is
    // asked for at saving. A changed-price transfer only starts from the formatted cost: the price
    // cell is open, Enter leads to it, and the line check covers the price as well.
    if (same) {
        d.lines = costLines(QStringLiteral("qry"), LC::QtyAmount);
        d.costPrompt = true;
    } else {
        d.lines = costLines(QString(), LC::QtyPriceAmount);
        d.lines.priceHeader = QStringLiteral("单价");
        d.lines.priceDefault = PD::CostFormatted;
        d.lines.priceLocked = false;
        d.lines.afterQty = goodscol::Price;
    }
    d.checkAmountTotal = false;
    d.autoSummary =
        (same ? QStringLiteral("同价调拨") : QStringLiteral("变价调拨")) + QStringLiteral("【{G}】等到 【{K2}】：{E}");
    d.printPairs = stockPairs(QStringLiteral("发货仓库"), QStringLiteral("EdtOutKtype"), QStringLiteral("金额合计"));
    // Transfers have no partner, so its slot takes the sending warehouse and index 3 the receiving
    // one. Both assignments rely on the slot order of stockPairs.
    d.printPairs[2] = {QStringLiteral("发货仓库"), QStringLiteral("EdtOutKtype")};
    d.printPairs[3] = {QStringLiteral("收货仓库"), QStringLiteral("EdtKtype")};
    return d;
}

// Gifts received and given.
GoodsBillDesc gift(bool received)
{
    GoodsBillDesc d = received
        ? stockBill(BillFrameOf(btGiveMeBill, "  获 赠 单  ", "库存管理\\获赠单", "GiveMeBill", "givemeBill"))
        : stockBill(BillFrameOf(btGiveBill, "  赠 送 单  ", "库存管理\\赠送单", "GiveBill", "givebill"));
    // Turns back on what stockBill switched off: gifts name a partner but still have no money row.
    // The warehouse field also returns to the object name used on purchases and sales, which the
    // print pairs below repeat.
    d.partner = true;
    d.headerDoubleClick = true;
    d.warehouseEdit = QStringLiteral("edtktype");
    d.warehouseButton = QStringLiteral("SbKtype");
    d.partnerLabel = QStringLiteral("往来单位：");
    d.partnerPicker = QStringLiteral("选择往来单位");
    d.balanceLabel = QStringLiteral("应付账款：");
    d.warehouseLabel = received ? QStringLiteral("收货仓库：") : QStringLiteral("发货仓库：");
    d.warehousePicker = received ? QStringLiteral("选择收货仓库") : QStringLiteral("选择发货仓库");
    d.missingWarehouse = received ? QStringLiteral("收货仓库为空！") : QStringLiteral("发货仓库为空！");
    d.regenerateBlankCode = false;
    // A payable shows unsigned and a receivable with a minus, so a receivable of 25 alone reads
    // -25 both ways. Loading tries the receivable first and adds five blanks after the figure.
    d.balanceOnPick = {true, QString(), kMinus, QString()};
    d.balanceOnLoad = {false, kMinus, QString(), QStringLiteral("     ")};
    d.lines = costLines(QString());
    d.checkAmountTotal = false;
    d.costPrompt = true;
    // Loaded gift lines get neither stock quantity nor preset prices.
    d.loadExtras = GoodsBillDesc::LoadExtras::None;
    d.loadQtySuffix = true;
    d.loadExactRows = received;
    d.autoSummary =
        received ? QStringLiteral("从【{B}】获赠【{G}】等: {E}") : QStringLiteral("向【{B}】赠送【{G}】等: {E}");
    d.printPairs =
        stockPairs(received ? QStringLiteral("收货仓库") : QStringLiteral("发货仓库"), QStringLiteral("edtktype"));
    // Puts the partner into the slot that stockPairs leaves empty.
    d.printPairs[2] = {QStringLiteral("往来单位"), QStringLiteral("EdtBtype")};
    return d;
}

} // namespace

const GoodsBillDesc& OverflowBillDesc()
{
    // The flag picks the side: false builds the overflow bill, true the loss bill.
    static const GoodsBillDesc d = lossOrOverflow(false);
    return d;
}

const GoodsBillDesc& LossBillDesc()
{
    static const GoodsBillDesc d = lossOrOverflow(true);
    return d;
}

const GoodsBillDesc& MoveSameBillDesc()
{
    static const GoodsBillDesc d = transfer(true);
    return d;
}

const GoodsBillDesc& MoveDiffBillDesc()
{
    static const GoodsBillDesc d = transfer(false);
    return d;
}

const GoodsBillDesc& GiveMeBillDesc()
{
    static const GoodsBillDesc d = gift(true);
    return d;
}

const GoodsBillDesc& GiveBillDesc()
{
    static const GoodsBillDesc d = gift(false);
    return d;
}

const GoodsBillDesc& AdPriceBillDesc()
{
    static const GoodsBillDesc d = [] {
        GoodsBillDesc d =
            stockBill(BillFrameOf(btAdPriceBill, "成本调价单", "库存管理\\成本调价单", "AdPriceBill", "adpricebill"));
        d.secondEmployee = false;
        // Object names are case-sensitive: EdtKtype is the receiving warehouse on transfers, but
        // here it is the bill's single warehouse. The print pair below uses the same spelling.
        d.warehouseEdit = QStringLiteral("EdtKtype");
        d.warehouseButton = QStringLiteral("SbKtype");
        d.warehouseLabel = QStringLiteral("调价仓库：");
        d.warehousePicker = QStringLiteral("选择调价仓库");
        d.missingWarehouse = QStringLiteral("调价仓库为空！");
        d.regenerateBlankCode = false;
        // The locked price and amount columns hold the old cost here. The new price, new amount
        // and adjustment columns are handled by the overrides in TAdPriceBillFrm, not by these
        // rules.
        d.lines = costLines(QString());
        d.lines.priceDefault = PD::CostFormatted;
        // The same goods may be adjusted on more than one line.
        d.lines.refuseDuplicateGoods = false;
        d.checkAmountTotal = false;
        d.loadExactRows = true;
        d.loadQtySuffix = true;
        d.autoSummary = QStringLiteral("部分调整【{G}】等的成本价：{E}");
        d.commentMovesCell = 1;
        d.printPairs = stockPairs(QStringLiteral("调价仓库"), QStringLiteral("EdtKtype"));
        return d;
    }();
    return d;
}

const GoodsBillDesc& ProduceBillDesc()
{
    static const GoodsBillDesc d = [] {
        GoodsBillDesc d =
            stockBill(BillFrameOf(btProduceBill, "生产拆装单", "库存管理\\生产拆装单", "ProduceBill", "producebill"));
        d.secondWarehouse = true;
        d.twoGrids = true;
        // A separate key keeps the product grid's column widths apart from those of the materials
        // grid.
        d.widthKey2 = QStringLiteral("producebill1");
        d.warehouseLabel = QStringLiteral("发货仓库：");
        d.warehousePicker = QStringLiteral("选择发货仓库");
        d.warehouse2Label = QStringLiteral("收货仓库：");
        d.warehouse2Picker = QStringLiteral("选择入货仓库");
        d.regenerateBlankCode = false;
        // Materials at their cost in the out warehouse; products at a typed cost.
        d.lines = costLines(QStringLiteral("qry"), LC::QtyAmount);
        d.lines.nameHeader = QStringLiteral("出库商品名称");
        d.lines.priceHeader = QStringLiteral("成本价");
        // Replaces the cost-priced arithmetic of costLines, but the price lock stays: materials
        // leave at their cost and the user types the quantity.
        d.lines.arith = GoodsGridRules::Arith::Purchase;
        // Both grids can refuse a line with the same message, so the prefix tells the user which
        // grid is meant.
        d.lines.linePrefix = QStringLiteral("出库商品：");
        d.lines2 = costLines(QStringLiteral("qry"), LC::QtyPriceAmount);
        d.lines2.nameHeader = QStringLiteral("入库商品名称");
        d.lines2.priceHeader = QStringLiteral("成本价");
        d.lines2.arith = GoodsGridRules::Arith::Purchase;
        // Products have no cost yet, so the price is typed. Unlocking it goes together with
        // sending Enter from quantity to price and with the stricter line check above.
        d.lines2.priceLocked = false;
        d.lines2.afterQty = goodscol::Price;
        d.lines2.linePrefix = QStringLiteral("入库商品：");
        d.loadQtySuffix = true;
        d.autoSummary = QStringLiteral("用原料【{G}】等拆装成【{G2}】等：{E}");
        // The summary is filled in even when the automatic summary switch is off.
        d.autoSummaryAlways = true;
        d.commentMovesCell = 0;
        // A list of its own instead of stockPairs, because two warehouses and a quantity and
        // amount for each grid have to fit. The order is the slot order, and the pair without a
        // name prints the second employee under its caption.
        d.printPairs = {{QStringLiteral("单据编号"), QStringLiteral("EdtBillcode")},
                        {QStringLiteral("单据日期"), QStringLiteral("billdate")},
                        {QStringLiteral("出库仓库"), QStringLiteral("EdtOutKtype")},
                        {QStringLiteral("入库仓库"), QStringLiteral("EdtKtype")},
                        {QStringLiteral("经手人"), QStringLiteral("EdtEtype")},
                        {QString(), QStringLiteral("EdtEtype2")},
                        {QStringLiteral("出库数量"), QStringLiteral("OutQtySum")},
                        {QStringLiteral("出库金额"), QStringLiteral("OutTotalSum")},
                        {QStringLiteral("入库数量"), QStringLiteral("InQtySum")},
                        {QStringLiteral("入库金额"), QStringLiteral("InTotalSum")},
                        {QStringLiteral("附加说明"), QStringLiteral("EdtComment")},
                        {QStringLiteral("摘要"), QStringLiteral("EdtSummary")}};
        return d;
    }();
    return d;
}

const GoodsBillDesc* FindGoodsBillDesc(const QString& billType)
{
    // The list calls all the accessors before the loop starts, so the first search builds every
    // description. A new goods bill type has to be added here to be found. The pointer refers to a
    // static object: callers must not delete it.
    for (const GoodsBillDesc* d : {&BuyBillDesc(), &BuybackBillDesc(), &SaleBillDesc(), &SalebackBillDesc(),
                                   &OverflowBillDesc(), &LossBillDesc(), &MoveSameBillDesc(), &MoveDiffBillDesc(),
                                   &GiveMeBillDesc(), &GiveBillDesc(), &AdPriceBillDesc(), &ProduceBillDesc()})
        if (d->frame.billType == billType) return d;
    // Not a goods bill type, so callers have to test the result before using it.
    return nullptr;
}
