/*
 * Holds one replaceable callback each for the ledger, the search and the snapshot writer, in
 * function-local statics created on first use. Setting a callback overwrites the earlier one, and
 * an empty one is tested for before the call, since calling an empty std::function throws.
 */
#include "stock/stockhooks.h"

namespace {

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

StockSnapshotWriter& snapshot()
{
    static StockSnapshotWriter w;
    return w;
}

} // namespace

void SetStockSnapshotWriter(StockSnapshotWriter writer)
{
    snapshot() = std::move(writer);
}

bool WriteStockSnapshot(const QString& comment)
{
    return snapshot() ? snapshot()(comment) : false;
}

void SetStockLedgerOpener(StockLedgerOpener opener)
{
    ledger() = std::move(opener);
}

void SetOneGoodsSearchOpener(OneGoodsSearchOpener opener)
{
    search() = std::move(opener);
}

void OpenStockLedger(QWidget* owner, const StockLedgerRequest& request)
{
    if (ledger()) ledger()(owner, request);
}

void OpenOneGoodsSearch(QWidget* owner, const QString& ktypeId, const QString& ktypeName)
{
    if (search()) search()(owner, ktypeId, ktypeName);
}
