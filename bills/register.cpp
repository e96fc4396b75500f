#include "bills/register.h"

#include "bills/goods/goodsbill.h"
#include "common/billwindows.h"
#include "platform/ui.h"

#include <memory>

namespace {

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
}
