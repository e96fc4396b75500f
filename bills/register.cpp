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

void registerGoodsWindow(const QString& type)
{
    RegisterBillWindow(type, [type](const QString& billId, TBillFormMode mode) {
        auto w = MakeGoodsBillWindow(type);
        w->BillMode = mode;
        w->BillId = billId;
        plat::ui::execModal(w.get());
    });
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
}
