#include "bills/register.h"

#include "bills/goods/goodsbill.h"
#include "bills/money/moneybill.h"
#include "common/billwindows.h"
#include "platform/ui.h"

#include <memory>

namespace {

// Registers the opener of a type: the window made by `make`, handed the bill
// and the mode, shown modally and released.
template <class Make> void registerOpener(const QString& type, Make make)
{
    RegisterBillWindow(type, [make](const QString& billId, TBillFormMode mode) {
        auto w = make();
        w->BillMode = mode;
        w->BillId = billId;
        plat::ui::execModal(w.get());
    });
}

template <class Window> void registerWindow(const QString& type)
{
    registerOpener(type, [] { return std::make_unique<Window>(); });
}

void registerGoodsWindow(const QString& type)
{
    registerOpener(type, [type] { return MakeGoodsBillWindow(type); });
}

// The account bills whose windows are only a description.
void registerMoneyWindow(const QString& type)
{
    registerOpener(type, [type] { return std::make_unique<TMoneyBillFrm>(*FindMoneyBillDesc(type)); });
}

} // namespace

void RegisterBillWindows()
{
    for (const char* type : {"11", "12", "21", "22", "31", "32", "33", "34", "35", "36", "37", "38"})
        registerGoodsWindow(QString::fromLatin1(type));
    registerWindow<TPayBillFrm>(QStringLiteral("13"));
    registerWindow<TgatheringBillFrm>(QStringLiteral("23"));
    registerWindow<TCashExpenseBillFrm>(QStringLiteral("41"));
    registerWindow<TExpenseBillFrm>(QStringLiteral("42"));
    registerWindow<TInComeBillFrm>(QStringLiteral("44"));
    for (const char* type : {"43", "45", "46", "51", "52", "53", "54", "55", "56", "57", "58", "59"})
        registerMoneyWindow(QString::fromLatin1(type));
}
