// The money bill types as descriptions of the money bill window.
#include "bills/money/moneybill.h"

#include "common/pub.h"

namespace {

using Pairs = std::vector<MoneyPrintPair>;

const QString kMinus = QStringLiteral("-");

// Titles hold Chinese text and so are read as UTF-8, while widget names are plain ASCII. A title
// passed through the Latin-1 side would come out garbled.
MoneyPrintPair pair(const char* name, const char* widget)
{
    return {QString::fromUtf8(name), QString::fromLatin1(widget)};
}

// Holds a place in a pair list, so that the pairs after it keep their numbers.
const MoneyPrintPair kEmptyPair{};

// Pairs 1 to 11 of a bill with a partner and an amount at once.
Pairs partnerPairs(const char* partner, const char* bank, const char* amount)
{
    // The place in this list is the pair's number: index 2 is the partner, index 3 is kept empty,
    // indexes 9 and 10 are the money account and the amount. CashExpenseBillDesc and accountPairs
    // blank or cut entries by these indexes, so a pair inserted here would shift what they remove.
    return {pair("单据编号", "EdtBillcode"), pair("单据日期", "billdate"),
            pair(partner, "EdtBtype"),       kEmptyPair,
            pair("经手人", "EdtEtype"),      {kPairEtype2, QStringLiteral("EdtEtype2")},
            pair("合计金额", "totalsum"),    pair("附加说明", "EdtComment"),
            pair("摘要", "EdtSummary"),      pair(bank, "EdtBank"),
            pair(amount, "EdtPayMoney")};
}

} // namespace

// Shows one of the two balances: the preferred one unless it is the text "0", then the other, each
// with its own sign. With the rule {true, "", "-"}, payable 0 and receivable 50 give minus 50, and
// payable 30 with receivable 50 gives a plain 30. The test compares texts, so a zero has to arrive
// as exactly "0" to be passed over.
QString MoneyBalanceRule::text(const QString& receivable, const QString& payable) const
{
    const QString& first = payableFirst ? payable : receivable;
    const QString& second = payableFirst ? receivable : payable;
    // An empty balance (a cancelled pick) stays empty.
    const auto amount = [](const QString& v) { return v.isEmpty() ? v : FormatAmount(v); };
    if (first != QLatin1String("0")) return firstSign + amount(first);
    if (second != QLatin1String("0")) return secondSign + amount(second);
    return QStringLiteral("0");
}

// Built once on the first call and never changed afterwards, so the returned reference stays good
// for the whole run. The cash expense and income descriptions start as copies of this one; a field
// altered here reaches both unless they set it again.
const MoneyBillDesc& ExpenseBillDesc()
{
    static const MoneyBillDesc d = [] {
        MoneyBillDesc d;
        d.frame = BillFrameOf(btExpenseBill, "一般费用单  ", "财务管理\\一般费用单", "ExpenseBill", "expensebill");
        // Worked out from the frame, so it has to follow the frame's assignment. Descriptions that
        // copy this one and replace the frame must work it out again, or they would keep the
        // expense bill's table.
        d.detailTable = DetailTableOf(d.frame);
        d.partnerLabel = QStringLiteral("收费单位：");
        d.partnerPicker = QStringLiteral("选择收费单位");
        d.balanceLabel = QStringLiteral("应付账款： ");
        d.balanceOnPick = {true, QString(), kMinus};
        // On load the receivable is asked first, on a pick the payable. With a single open side
        // both rules agree: receivable 50 alone reads as minus 50 either way. They part when both
        // sides are open: payable 30 and receivable 50 show 30 after a pick but minus 50 after a
        // load.
        d.balanceOnLoad = {false, kMinus, QString()};
        d.account = MoneyBillDesc::Account::Visible;
        d.accountLabel = QStringLiteral("付款账户：");
        d.accountPicker = QStringLiteral("选择付款账户");
        d.missingAccount = QStringLiteral("付款账户为空！");
        d.atOnce = MoneyBillDesc::AtOnce::Out;
        d.amountLabel = QStringLiteral("付款金额：");
        d.badAmount = QStringLiteral("付款金额输入的内容不合法！");
        d.lineKind = QStringLiteral("expense");
        d.linePicker = QStringLiteral("选择费用类型");
        d.col1Title = QStringLiteral("费用编号");
        d.col2Title = QStringLiteral("费用名称");
        d.autoSummary = QStringLiteral("【{L}】等费用共计{T}元:{E}");
        d.printPairs = partnerPairs("收费单位", "付款账户", "付款金额");
        return d;
    }();
    return d;
}

// Starts from the expense description, keeping its line kind, pickers and column titles, and takes
// away the partner and the visible account. The partner and account labels stay in the copy, so
// the partner flag and the account mode are what tell the two bills apart.
const MoneyBillDesc& CashExpenseBillDesc()
{
    static const MoneyBillDesc d = [] {
        MoneyBillDesc d = ExpenseBillDesc();
        d.frame = BillFrameOf(btCashExpenseBill, "现金费用单  ", "财务管理\\现金费用单", "CashExpenseBill",
                              "cashexpensebill");
        d.detailTable = DetailTableOf(d.frame);
        d.partner = false;
        d.account = MoneyBillDesc::Account::HiddenCash;
        d.atOnce = MoneyBillDesc::AtOnce::OutIsTotal;
        d.autoSummary = QStringLiteral("现金付【{L}】等费用共计{T}元:{E}");
        Pairs p = partnerPairs("", "", "");
        // Without a partner pair 3 is blanked but keeps its place, so the operator remains pair 5.
        // Pairs 10 and 11 are then cut off by the resize, which leaves nine.
        p[2] = p[9] = p[10] = kEmptyPair;
        p.resize(9);
        d.printPairs = p;
        return d;
    }();
    return d;
}

// The receiving counterpart of the expense bill, made from a copy of it. What is not set again,
// such as the visible account mode, is shared with the expense bill.
const MoneyBillDesc& IncomeBillDesc()
{
    static const MoneyBillDesc d = [] {
        MoneyBillDesc d = ExpenseBillDesc();
        d.frame = BillFrameOf(btIncomeBill, "其它收入单  ", "财务管理\\其它收入单", "IncomeBill", "incomebill");
        d.detailTable = DetailTableOf(d.frame);
        d.partnerLabel = QStringLiteral("往来单位：");
        d.partnerPicker = QStringLiteral("选择往来单位");
        d.balanceLabel = QStringLiteral("应收账款： ");
        // The signs are the reverse of the expense bill's because the label here names the
        // receivable: a receivable of 50 shows as 50, a payable of 30 as minus 30.
        d.balanceOnPick = {true, kMinus, QString()};
        d.balanceOnLoad = {false, QString(), kMinus};
        d.accountLabel = QStringLiteral("收款账户：");
        d.accountPicker = QStringLiteral("选择收款账户");
        d.missingAccount = QStringLiteral("收款账户为空！");
        d.enterInAccountOpens = true;
        d.atOnce = MoneyBillDesc::AtOnce::In;
        d.amountLabel = QStringLiteral("收款金额：");
        d.badAmount = QStringLiteral("收款金额输入的内容不合法！");
        d.dateEditableInNew = true;
        d.lineKind = QStringLiteral("income");
        d.linePicker = QStringLiteral("选择收入类型");
        d.col1Title = QStringLiteral("收入编号");
        d.col2Title = QStringLiteral("收入名称");
        d.autoSummary = QStringLiteral("【{L}】等收入共计{T}元:{E}");
        d.printPairs = partnerPairs("往来单位", "收款账户", "收款金额");
        return d;
    }();
    return d;
}

namespace {

// Builds the payment (pay true) and the receipt (pay false) side by side, so a change to a shared
// field touches both. It starts from a blank description, not from the expense bill; a field left
// out here keeps the default of MoneyBillDesc.
MoneyBillDesc settleDesc(bool pay)
{
    MoneyBillDesc d;
    d.frame = pay
        ? BillFrameOf(btPayBill, "  付 款 单  ", "进货管理\\付款单", "PayBill", "paybill", "Ap")
        : BillFrameOf(btGatheringBill, "  收 款 单  ", "销售管理\\收款单", "GatheringBill", "gatheringbill", "Ar");
    d.detailTable = DetailTableOf(d.frame);
    d.partnerLabel = QStringLiteral("往来单位：");
    d.partnerPicker = QStringLiteral("选择往来单位");
    d.balanceLabel = pay ? QStringLiteral("应付账款： ") : QStringLiteral("应收账款： ");
    // The signs follow the label chosen above: the side named by the label is shown plain, the
    // opposite side with a minus. Label and rules have to be changed together.
    if (pay) {
        d.balanceOnPick = {true, QString(), kMinus};
        d.balanceOnLoad = {false, kMinus, QString()};
    } else {
        d.balanceOnPick = {true, kMinus, QString()};
        d.balanceOnLoad = {false, QString(), kMinus};
    }
    // The money accounts are the lines of these bills (line kind "bank"), so there is neither a
    // single account nor an amount at once beside them.
    d.account = MoneyBillDesc::Account::None;
    d.atOnce = MoneyBillDesc::AtOnce::None;
    d.lineKind = QStringLiteral("bank");
    d.linePicker = pay ? QStringLiteral("选择付款账户") : QStringLiteral("选择收款账户");
    d.col1Title = QStringLiteral("账户编号");
    d.col2Title = QStringLiteral("账户名称");
    d.col3Title = pay ? QStringLiteral("付款金额") : QStringLiteral("收款金额");
    d.col21Title = QStringLiteral("ptypeid");
    d.initialRows = 10;
    // ValidateLines reads this: under NumberOnly a receipt line may be zero or negative, while a
    // payment line must be above zero.
    d.lineCheck = pay ? MoneyBillDesc::LineCheck::Box : MoneyBillDesc::LineCheck::NumberOnly;
    d.plainSum = true;
    d.orderNoticeOnEnter = !pay;
    d.autoSummary = pay ? QStringLiteral("付款【{T}】给【{B}】:{E}") : QStringLiteral("收款【{T}】从【{B}】:{E}");
    // The first nine places match those of partnerPairs, with the empty fourth; 10 and 11 are
    // absent because there is no single account to print.
    d.printPairs = {pair("单据编号", "EdtBillcode"), pair("单据日期", "billdate"),
                    pair("往来单位", "EdtBtype"),    kEmptyPair,
                    pair("经手人", "EdtEtype"),      {kPairEtype2, QStringLiteral("EdtEtype2")},
                    pair("金额", "totalsum"),        pair("附加说明", "EdtComment"),
                    pair("摘要", "EdtSummary")};
    d.settles = true;
    if (pay) {
        d.settle.listedTypes = SettledTypeCodes(btPayBill);
        // Put into the text of the select in openList and viewedList as a column name, so it has
        // to name a column of b_btype and must stay a fixed text of the program.
        d.settle.openingColumn = QStringLiteral("aptotalini");
        d.settle.openingLabel = QStringLiteral("期初应付");
        // Stored with each balance row and used by openList to find what was already settled of
        // the opening balance. Rows already written carry 1 for payments and 2 for receipts; other
        // values here would no longer match them.
        d.settle.direction = 1;
        d.settle.doubleClickOpens = true;
    } else {
        d.settle.listedTypes = SettledTypeCodes(btGatheringBill);
        d.settle.openingColumn = QStringLiteral("artotalini");
        d.settle.openingLabel = QStringLiteral("期初应收");
        d.settle.direction = 2;
        // Puts the settlement list ahead of the line grid in the tab order (see bodyTabs).
        d.settle.settleGridFirst = true;
    }
    return d;
}

} // namespace

const MoneyBillDesc& PayBillDesc()
{
    static const MoneyBillDesc d = settleDesc(true);
    return d;
}

const MoneyBillDesc& GatheringBillDesc()
{
    static const MoneyBillDesc d = settleDesc(false);
    return d;
}

namespace {

// A bill without partner, money account or amount at once.
MoneyBillDesc plainDesc(BillFrameDesc frame, QSize size)
{
    MoneyBillDesc d;
    // The frame is moved out of the parameter, so the detail table on the next line must be taken
    // from d.frame and not from the parameter.
    d.frame = std::move(frame);
    d.detailTable = DetailTableOf(d.frame);
    d.size = size;
    // Partner, account and amount at once start switched off. Callers that need them switch them
    // on afterwards, as adjustDesc does with the partner and moneyAccount with the other two.
    d.partner = false;
    d.account = MoneyBillDesc::Account::None;
    d.atOnce = MoneyBillDesc::AtOnce::None;
    return d;
}

// Sets the line kind together with the texts that go with it. The amount column is titled 金额
// unless a caller gives its own, as the bank transfer does.
void lines(MoneyBillDesc& d, const char* kind, const char* picker, const char* col1, const char* col2,
           const char* col3 = "金额")
{
    d.lineKind = QString::fromLatin1(kind);
    d.linePicker = QString::fromUtf8(picker);
    d.col1Title = QString::fromUtf8(col1);
    d.col2Title = QString::fromUtf8(col2);
    d.col3Title = QString::fromUtf8(col3);
}

// The visible money account and the amount paid ("付款") or received
// ("收款") at once.
void moneyAccount(MoneyBillDesc& d, bool in, const char* picker)
{
    // Overwrites the account and amount settings of plainDesc with the wording for paying or
    // receiving. A caller with wording of its own has to set it after this call, or it is lost.
    d.account = MoneyBillDesc::Account::Visible;
    d.accountLabel = in ? QStringLiteral("收款账户：") : QStringLiteral("付款账户：");
    d.accountPicker = QString::fromUtf8(picker);
    d.missingAccount = in ? QStringLiteral("收款账户为空！") : QStringLiteral("付款账户为空！");
    d.atOnce = in ? MoneyBillDesc::AtOnce::In : MoneyBillDesc::AtOnce::Out;
    d.amountLabel = in ? QStringLiteral("收款金额：") : QStringLiteral("付款金额：");
    d.badAmount = in ? QStringLiteral("收款金额输入的内容不合法！") : QStringLiteral("付款金额输入的内容不合法！");
}

// Pairs 1, 2 and 5 to 9, with 10 and 11 for a money account.
Pairs accountPairs(const char* bank = nullptr, const char* amount = nullptr)
{
    // A null bank means a bill without a money account: the list is built with empty titles and
    // then cut to nine, so the untitled pairs 10 and 11 do not get out. An amount given without a
    // bank is cut with them. Pair 3 is blanked because it would still name the partner's edit
    // field.
    Pairs p = partnerPairs("", bank ? bank : "", amount ? amount : "");
    p[2] = kEmptyPair;
    if (!bank) p.resize(9);
    return p;
}

// A transfer between own accounts: the account above the lines is the one the money leaves, the
// lines are the accounts it enters.
MoneyBillDesc bankChangeDesc()
{
    MoneyBillDesc d = plainDesc(
        BillFrameOf(btBankChangeBill, "内部转款单", "财务管理\\内部转款单", "BankChangeBill", "bankchangebill"),
        {860, 600});
    moneyAccount(d, false, "选择转出账户");
    // Replaces the general label set by moneyAccount just before. The messages for a missing
    // account and a bad amount are not replaced and keep the 付款 wording.
    d.accountLabel = QStringLiteral("转出账户：");
    d.amountLabel = QStringLiteral("转出金额：");
    d.accountCancelKeeps = false;
    d.enterInAccountOpens = true;
    d.amountNotTotal = QStringLiteral("付款金额与收款总金额不一致！");
    d.amountZero = QStringLiteral("付款金额不能等于0！");
    lines(d, "bank", "选择银行账户", "转入账户编号", "转入账户名称", "转入金额");
    d.autoSummary = QStringLiteral("转款到【{L}】等共计{T}元:{E}");
    d.printPairs = accountPairs("付款账户", "付款金额");
    return d;
}

// One builder for the prepaid expense as it arises (happen true) and for its allocation. The first
// has bank accounts as lines and a hidden cash account, the second has expenses as lines and no
// account; both set the amount at once to OutIsTotal.
MoneyBillDesc prepaidDesc(bool happen)
{
    MoneyBillDesc d = happen ? plainDesc(BillFrameOf(btExpenseHappenBill, "待摊费用发生  ", "财务管理\\待摊费用发生",
                                                     "ExpenseHappenBill", "expensehappenbill"),
                                         {710, 480})
                             : plainDesc(BillFrameOf(btExpenseAllocateBill, "待摊费用摊销  ", "财务管理\\待摊费用发生",
                                                     "ExpenseAllocateBill", "expenseallocatebill"),
                                         {696, 480});
    d.account = happen ? MoneyBillDesc::Account::HiddenCash : MoneyBillDesc::Account::None;
    d.atOnce = MoneyBillDesc::AtOnce::OutIsTotal;
    if (happen)
        lines(d, "bank", "选择银行账户", "支付账户编号", "支付账户名称", "支付金额");
    else
        lines(d, "expense", "选择待摊费用", "费用编号", "摊销费用名称");
    d.autoSummary = happen ? QStringLiteral("待摊费用共计{T}元:{E}") : QStringLiteral("费用摊销共计{T}元:{E}");
    d.printPairs = accountPairs();
    return d;
}

// The four adjustments of receivables and payables differ only in the values of the table below,
// so the rest is written once. A type that is not in the table yields a default description.
MoneyBillDesc adjustDesc(TBillType type)
{
    const struct {
        TBillType type;
        const char *title, *printKey, *widthKey, *card, *balance, *pickMinus;
        int w, h;
        bool income, gain;
    } rows[] = {
        {btArIncBill, "应收款增加  ", "ArIncBill", "arincbill", "Ar", "应收账款： ", "－", 710, 480, true, true},
        {btArDecBill, "应收款减少  ", "ArDecBill", "arDecbill", "Ar", "应收账款： ", "－", 722, 471, false, false},
        {btApIncBill, "应付款增加  ", "ApIncBill", "ApIncbill", "Ap", "应收账款： ", "－", 710, 480, false, false},
        {btApDecBill, "应付款减少  ", "ApDecBill", "ApDecbill", "Ap", "应付账款： ", "-", 710, 480, true, true},
    };
    for (const auto& r : rows) {
        if (r.type != type) continue;
        MoneyBillDesc d =
            plainDesc(BillFrameOf(r.type, r.title, "财务管理\\调账管理", r.printKey, r.widthKey, r.card), {r.w, r.h});
        // plainDesc has switched the partner off. An adjustment is made on a partner's account, so
        // it is switched on again before the partner texts are set.
        d.partner = true;
        d.partnerLabel = QStringLiteral("往来单位：");
        d.partnerPicker = QStringLiteral("选择往来单位");
        d.balanceLabel = QString::fromUtf8(r.balance);
        d.balanceOnPick = {true, QString(), QString::fromUtf8(r.pickMinus)};
        d.balanceOnLoad = {false, QStringLiteral("－"), QString()};
        if (r.income)
            lines(d, "income", "选择收入类型", "收入编号", "收入名称");
        else
            lines(d, "expense", "选择费用类型", "费用编号", "费用名称");
        d.rowBands = true;
        // True for the receivable decrease alone. The frame holds the type as a text code, hence
        // the conversion of the enum value before the comparison.
        d.printNeedsBillId = d.frame.billType == BillTypeCode(btArDecBill);
        d.autoSummary = r.gain ? QStringLiteral("调账：在【{B}】的往来账上盈利{T}元:{E}")
                               : QStringLiteral("调账：在【{B}】的往来账上亏损{T}元:{E}");
        // Eight pairs with no empty fourth: the operator is pair 4 here and the summary pair 8,
        // against 5 and 9 in partnerPairs. That is why the list is written out and not taken from
        // there.
        d.printPairs = {pair("单据编号", "EdtBillcode"),
                        pair("单据日期", "billdate"),
                        pair("往来单位", "EdtBtype"),
                        pair("经手人", "EdtEtype"),
                        {kPairEtype2, QStringLiteral("EdtEtype2")},
                        pair("金额", "totalsum"),
                        pair("附加说明", "EdtComment"),
                        pair("摘要", "EdtSummary")};
        return d;
    }
    return {};
}

// An increase receives into the account and has income lines; a decrease pays out of it and has
// expense lines. The flag has to reach moneyAccount, the lines and the print pairs alike, or
// labels and printout would disagree.
MoneyBillDesc bankrollDesc(bool inc)
{
    MoneyBillDesc d = inc ? plainDesc(BillFrameOf(btBankrollIncBill, "资金增加  ", "财务管理\\调账管理",
                                                  "BankrollIncBill", "bankrollincbill"),
                                      {710, 510})
                          : plainDesc(BillFrameOf(btBankrollDecBill, "资金减少  ", "财务管理\\调账管理",
                                                  "BankrollDecBill", "bankrollDecbill"),
                                      {715, 485});
    moneyAccount(d, inc, inc ? "选择收款账户" : "选择收付款账户");
    d.enterInAccountOpens = true;
    d.amountNotTotal = QStringLiteral("付款总金额应该等于单据金额");
    if (inc)
        lines(d, "income", "选择收入类型", "收入编号", "收入名称");
    else
        lines(d, "expense", "选择费用类型", "费用编号", "费用名称");
    d.autoSummary = inc ? QStringLiteral("调账：:调账收入盘点：{E}") : QStringLiteral("调账：:调账亏损盘点：{E}");
    d.printPairs = inc ? accountPairs("收款账户", "收款金额") : accountPairs("付款账户", "付款金额");
    return d;
}

// Expects one of the three fixed asset types. The frame's last branch takes whatever is neither
// purchase nor sale, while the later test asks for depreciation by name, so a further type would
// need a branch of its own in both places.
MoneyBillDesc fixedDesc(TBillType type)
{
    MoneyBillDesc d;
    if (type == btFixedBuyBill) {
        d = plainDesc(BillFrameOf(type, "固定资产购买  ", "财务管理\\固定资产购买", "FixedBuyBill", "fixedbuybill"),
                      {710, 480});
        d.autoSummary = QStringLiteral("购置【{L}】等固定资产，共计{T}元:{E}");
    } else if (type == btFixedSaleBill) {
        d = plainDesc(BillFrameOf(type, "固定资产变卖  ", "财务管理\\固定资产变卖", "FixedSaleBill", "fixedsalebill"),
                      {720, 480});
        d.autoSummary = QStringLiteral("变卖【{L}】等固定资产，共计{T}元:{E}");
    } else {
        d = plainDesc(BillFrameOf(type, "固定资产折旧  ", "财务管理\\固定资产折旧", "FixedDepreciationBill",
                                  "fixeddepreciationbill"),
                      {696, 480});
        d.autoSummary = QStringLiteral("折旧【{L}】等固定资产，共计{T}元:{E}");
    }
    lines(d, "fix", "选择固定资产", "固定资产编号", "固定资产名称");
    // Depreciation ends here: it has no partner and no balance, its account is hidden and its
    // amount at once stays None from plainDesc. Settings below this point apply to purchase and
    // sale only.
    if (type == btFixedDepreciationBill) {
        d.account = MoneyBillDesc::Account::HiddenCash;
        d.keepsHiddenIds = true;
        d.printPairs = accountPairs();
        return d;
    }
    const bool sale = type == btFixedSaleBill;
    d.partner = true;
    d.partnerLabel = sale ? QStringLiteral("收购单位：") : QStringLiteral("往来单位：");
    d.partnerPicker = QStringLiteral("选择往来单位");
    d.balanceLabel = QStringLiteral("应付账款： ");
    d.balanceOnPick = {true, QString(), kMinus};
    d.balanceOnLoad = {false, kMinus, QString()};
    // A sale receives money and a purchase pays it, so the sale flag serves directly as the
    // direction.
    moneyAccount(d, sale, "选择付款账户");
    d.printPairs =
        sale ? partnerPairs("往来单位", "收款账户", "收款金额") : partnerPairs("往来单位", "付款账户", "付款金额");
    return d;
}

// The descriptions of the account bills without settlement beyond the first three.
const std::vector<MoneyBillDesc>& moreDescs()
{
    // Filled once, on the first call, and not changed again. FindMoneyBillDesc hands out pointers
    // into this vector, and adding an element later could move them all.
    static const std::vector<MoneyBillDesc> v{
        bankChangeDesc(),          prepaidDesc(true),          prepaidDesc(false),
        adjustDesc(btArIncBill),   adjustDesc(btArDecBill),    adjustDesc(btApIncBill),
        adjustDesc(btApDecBill),   bankrollDesc(true),         bankrollDesc(false),
        fixedDesc(btFixedBuyBill), fixedDesc(btFixedSaleBill), fixedDesc(btFixedDepreciationBill),
    };
    return v;
}

} // namespace

// Looks through the five descriptions with functions of their own, then the twelve in moreDescs.
// The result points to a static object: the caller does not own it and may keep it. An unknown
// type gives a null pointer, which the caller has to test.
const MoneyBillDesc* FindMoneyBillDesc(const QString& billType)
{
    for (const MoneyBillDesc* d :
         {&ExpenseBillDesc(), &CashExpenseBillDesc(), &IncomeBillDesc(), &PayBillDesc(), &GatheringBillDesc()})
        if (d->frame.billType == billType) return d;
    // Bound by reference because the address is returned; a copy would be gone at the end of the
    // loop step.
    for (const MoneyBillDesc& d : moreDescs())
        if (d.frame.billType == billType) return &d;
    return nullptr;
}
