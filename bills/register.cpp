#include "bills/register.h"

#include "bills/goods/goodsbill.h"
#include "bills/money/moneybill.h"
#include "common/billwindows.h"
#include "platform/ui.h"

#include <memory>

namespace {

template <class Window> void registerWindow(const QString& type)
{
    RegisterBillWindow(type, [](const QString& billId, TBillFormMode mode) {
        auto w = std::make_unique<Window>();
        w->BillMode = mode;
        w->BillId = billId;
        plat::ui::execModal(w.get());
    });
}

// The account bills whose windows are only a description.
void registerMoneyWindow(const QString& type)
{
    RegisterBillWindow(type, [type](const QString& billId, TBillFormMode mode) {
        auto w = std::make_unique<TMoneyBillFrm>(*FindMoneyBillDesc(type));
        w->BillMode = mode;
        w->BillId = billId;
        plat::ui::execModal(w.get());
    });
}

} // namespace

void RegisterBillWindows()
{
    registerWindow<TBuybillFrm>(QStringLiteral("11"));
    registerWindow<TBuybackBillFrm>(QStringLiteral("12"));
    registerWindow<TSalebillFrm>(QStringLiteral("21"));
    registerWindow<TSalebackBillFrm>(QStringLiteral("22"));
    registerWindow<TPayBillFrm>(QStringLiteral("13"));
    registerWindow<TgatheringBillFrm>(QStringLiteral("23"));
    registerWindow<TCashExpenseBillFrm>(QStringLiteral("41"));
    registerWindow<TExpenseBillFrm>(QStringLiteral("42"));
    registerWindow<TInComeBillFrm>(QStringLiteral("44"));
    for (const char* type : {"43", "45", "46", "51", "52", "53", "54", "55", "56", "57", "58", "59"})
        registerMoneyWindow(QString::fromLatin1(type));
}
