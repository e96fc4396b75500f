// The money bill types as descriptions of the money bill window.
#include "bills/money/moneybill.h"

namespace {

using Pairs = std::vector<MoneyPrintPair>;

const QString kMinus = QStringLiteral("-");

MoneyPrintPair pair(const char* name, const char* widget)
{
    return {QString::fromUtf8(name), QString::fromLatin1(widget)};
}

const MoneyPrintPair kEmptyPair{};

// Pairs 1 to 11 of a bill with a partner and an amount at once.
Pairs partnerPairs(const char* partner, const char* bank, const char* amount)
{
    return {pair("单据编号", "EdtBillcode"), pair("单据日期", "billdate"),
            pair(partner, "EdtBtype"),       kEmptyPair,
            pair("经手人", "EdtEtype"),      {kPairEtype2, QStringLiteral("EdtEtype2")},
            pair("合计金额", "totalsum"),    pair("附加说明", "EdtComment"),
            pair("摘要", "EdtSummary"),      pair(bank, "EdtBank"),
            pair(amount, "EdtPayMoney")};
}

} // namespace

QString MoneyBalanceRule::text(const QString& receivable, const QString& payable) const
{
    const QString& first = payableFirst ? payable : receivable;
    const QString& second = payableFirst ? receivable : payable;
    if (first != QLatin1String("0")) return firstSign + first;
    if (second != QLatin1String("0")) return secondSign + second;
    return QStringLiteral("0");
}

const MoneyBillDesc& ExpenseBillDesc()
{
    static const MoneyBillDesc d = [] {
        MoneyBillDesc d;
        d.frame = {QStringLiteral("42"),
                   QStringLiteral("YF"),
                   QStringLiteral("TExpenseBillFrm"),
                   QStringLiteral("一般费用单"),
                   QStringLiteral("一般费用单  "),
                   QStringLiteral("财务管理\\一般费用单"),
                   QStringLiteral("ExpenseBill"),
                   QStringLiteral("expensebill"),
                   QString(),
                   true};
        d.detailTable = QStringLiteral("expensebill");
        d.partnerLabel = QStringLiteral("收费单位：");
        d.partnerPicker = QStringLiteral("选择收费单位");
        d.balanceLabel = QStringLiteral("应付账款： ");
        d.balanceOnPick = {true, QString(), kMinus};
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

const MoneyBillDesc& CashExpenseBillDesc()
{
    static const MoneyBillDesc d = [] {
        MoneyBillDesc d = ExpenseBillDesc();
        d.frame = {QStringLiteral("41"),
                   QStringLiteral("XF"),
                   QStringLiteral("TCashExpenseBillFrm"),
                   QStringLiteral("现金费用单"),
                   QStringLiteral("现金费用单  "),
                   QStringLiteral("财务管理\\现金费用单"),
                   QStringLiteral("CashExpenseBill"),
                   QStringLiteral("cashexpensebill"),
                   QString(),
                   true};
        d.partner = false;
        d.account = MoneyBillDesc::Account::HiddenCash;
        d.atOnce = MoneyBillDesc::AtOnce::OutIsTotal;
        d.autoSummary = QStringLiteral("现金付【{L}】等费用共计{T}元:{E}");
        Pairs p = partnerPairs("", "", "");
        p[2] = p[9] = p[10] = kEmptyPair;
        p.resize(9);
        d.printPairs = p;
        return d;
    }();
    return d;
}

const MoneyBillDesc& IncomeBillDesc()
{
    static const MoneyBillDesc d = [] {
        MoneyBillDesc d = ExpenseBillDesc();
        d.frame = {QStringLiteral("44"),
                   QStringLiteral("IC"),
                   QStringLiteral("TInComeBillFrm"),
                   QStringLiteral("其它收入单"),
                   QStringLiteral("其它收入单  "),
                   QStringLiteral("财务管理\\其它收入单"),
                   QStringLiteral("IncomeBill"),
                   QStringLiteral("incomebill"),
                   QString(),
                   true};
        d.detailTable = QStringLiteral("incomebill");
        d.partnerLabel = QStringLiteral("往来单位：");
        d.partnerPicker = QStringLiteral("选择往来单位");
        d.balanceLabel = QStringLiteral("应收账款： ");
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

MoneyBillDesc settleDesc(bool pay)
{
    MoneyBillDesc d;
    d.frame = pay ? BillFrameDesc{QStringLiteral("13"),           QStringLiteral("FK"),
                                  QStringLiteral("TPayBillFrm"),  QStringLiteral("付款单"),
                                  QStringLiteral("  付 款 单  "), QStringLiteral("进货管理\\付款单"),
                                  QStringLiteral("PayBill"),      QStringLiteral("paybill"),
                                  QStringLiteral("Ap"),           true}
                  : BillFrameDesc{QStringLiteral("23"),
                                  QStringLiteral("SK"),
                                  QStringLiteral("TgatheringBillFrm"),
                                  QStringLiteral("收款单"),
                                  QStringLiteral("  收 款 单  "),
                                  QStringLiteral("销售管理\\收款单"),
                                  QStringLiteral("GatheringBill"),
                                  QStringLiteral("gatheringbill"),
                                  QStringLiteral("Ar"),
                                  true};
    d.detailTable = pay ? QStringLiteral("paybill") : QStringLiteral("gatheringbill");
    d.partnerLabel = QStringLiteral("往来单位：");
    d.partnerPicker = QStringLiteral("选择往来单位");
    d.balanceLabel = pay ? QStringLiteral("应付账款： ") : QStringLiteral("应收账款： ");
    if (pay) {
        d.balanceOnPick = {true, QString(), kMinus};
        d.balanceOnLoad = {false, kMinus, QString()};
    } else {
        d.balanceOnPick = {true, kMinus, QString()};
        d.balanceOnLoad = {false, QString(), kMinus};
    }
    d.account = MoneyBillDesc::Account::None;
    d.atOnce = MoneyBillDesc::AtOnce::None;
    d.lineKind = QStringLiteral("bank");
    d.linePicker = pay ? QStringLiteral("选择付款账户") : QStringLiteral("选择收款账户");
    d.col1Title = QStringLiteral("账户编号");
    d.col2Title = QStringLiteral("账户名称");
    d.col3Title = pay ? QStringLiteral("付款金额") : QStringLiteral("收款金额");
    d.col21Title = QStringLiteral("ptypeid");
    d.initialRows = 10;
    d.lineCheck = pay ? MoneyBillDesc::LineCheck::Box : MoneyBillDesc::LineCheck::NumberOnly;
    d.plainSum = true;
    d.orderNoticeOnEnter = !pay;
    d.autoSummary = pay ? QStringLiteral("付款【{T}】给【{B}】:{E}") : QStringLiteral("收款【{T}】从【{B}】:{E}");
    d.printPairs = {pair("单据编号", "EdtBillcode"), pair("单据日期", "billdate"),
                    pair("往来单位", "EdtBtype"),    kEmptyPair,
                    pair("经手人", "EdtEtype"),      {kPairEtype2, QStringLiteral("EdtEtype2")},
                    pair("金额", "totalsum"),        pair("附加说明", "EdtComment"),
                    pair("摘要", "EdtSummary")};
    d.settles = true;
    if (pay) {
        d.settle.listedTypes = {QStringLiteral("11"), QStringLiteral("22"), QStringLiteral("42"),
                                QStringLiteral("52"), QStringLiteral("53"), QStringLiteral("57")};
        d.settle.openingColumn = QStringLiteral("aptotalini");
        d.settle.openingLabel = QStringLiteral("期初应付");
        d.settle.direction = 1;
        d.settle.doubleClickOpens = true;
    } else {
        d.settle.listedTypes = {QStringLiteral("12"), QStringLiteral("21"), QStringLiteral("44"),
                                QStringLiteral("51"), QStringLiteral("54"), QStringLiteral("58")};
        d.settle.openingColumn = QStringLiteral("artotalini");
        d.settle.openingLabel = QStringLiteral("期初应收");
        d.settle.direction = 2;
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

const MoneyBillDesc* FindMoneyBillDesc(const QString& billType)
{
    for (const MoneyBillDesc* d :
         {&ExpenseBillDesc(), &CashExpenseBillDesc(), &IncomeBillDesc(), &PayBillDesc(), &GatheringBillDesc()})
        if (d->frame.billType == billType) return d;
    return nullptr;
}
