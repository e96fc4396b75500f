#include "bills/register.h"

#include "bills/goods/goodsbill.h"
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

} // namespace

void RegisterBillWindows()
{
    registerWindow<TBuybillFrm>(QStringLiteral("11"));
    registerWindow<TBuybackBillFrm>(QStringLiteral("12"));
    registerWindow<TSalebillFrm>(QStringLiteral("21"));
    registerWindow<TSalebackBillFrm>(QStringLiteral("22"));
}
