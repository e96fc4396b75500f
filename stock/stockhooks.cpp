#include "stock/stockhooks.h"

namespace {

DateSelectDialog& dateDialog()
{
    static DateSelectDialog d;
    return d;
}

StockLedgerOpener& ledger()
{
    static StockLedgerOpener o;
    return o;
}

OneGoodsSearchOpener& search()
{
    static OneGoodsSearchOpener o;
    return o;
}

} // namespace

void SetDateSelectDialog(DateSelectDialog dialog)
{
    dateDialog() = std::move(dialog);
}

void SetStockLedgerOpener(StockLedgerOpener opener)
{
    ledger() = std::move(opener);
}

void SetOneGoodsSearchOpener(OneGoodsSearchOpener opener)
{
    search() = std::move(opener);
}

bool RunDateSelect(QWidget* owner)
{
    return dateDialog() ? dateDialog()(owner) : false;
}

void OpenStockLedger(QWidget* owner, const StockLedgerRequest& request)
{
    if (ledger()) ledger()(owner, request);
}

void OpenOneGoodsSearch(QWidget* owner, const QString& ktypeId, const QString& ktypeName)
{
    if (search()) search()(owner, ktypeId, ktypeName);
}
