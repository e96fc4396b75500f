#include "bills/register.h"

#include "bills/goods/goodsbill.h"
#include "bills/money/moneybill.h"
#include "common/billtypes.h"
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

} // namespace

// Every type of the bill-type table with a description.
void RegisterBillWindows()
{
    for (const BillTypeInfo& b : BillTypes()) {
        const QString type = QString::fromLatin1(b.code);
        if (FindGoodsBillDesc(type))
            registerOpener(type, [type] { return MakeGoodsBillWindow(type); });
        else if (FindMoneyBillDesc(type))
            registerOpener(type, [type] { return MakeMoneyBillWindow(type); });
    }
}
