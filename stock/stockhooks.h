#pragma once
// What the stock windows use that is built elsewhere: the stock ledger of
// one goods item, the single-goods search and the stock snapshot writer.
// Start-up installs them; without one the command does nothing.

#include <QString>
#include <functional>

class QWidget;

struct StockLedgerRequest {
    QString ktypeId;    // warehouse prefix ("0": every warehouse)
    QString ptypeId;    // goods code; a folder gives its whole subtree
    QString ktypeLabel; // the warehouse label's text
    QString ptypeLabel; // the goods name
};

using StockLedgerOpener = std::function<void(QWidget* owner, const StockLedgerRequest& request)>;
using OneGoodsSearchOpener = std::function<void(QWidget* owner, const QString& ktypeId, const QString& ktypeName)>;

// Writes one stock snapshot with its comment; true when written. The
// snapshot routine lives with the backups above this layer.
using StockSnapshotWriter = std::function<bool(const QString& comment)>;

void SetStockLedgerOpener(StockLedgerOpener opener);
void SetStockSnapshotWriter(StockSnapshotWriter writer);
void SetOneGoodsSearchOpener(OneGoodsSearchOpener opener);

void OpenStockLedger(QWidget* owner, const StockLedgerRequest& request);
void OpenOneGoodsSearch(QWidget* owner, const QString& ktypeId, const QString& ktypeName);
// False when no writer is installed.
bool WriteStockSnapshot(const QString& comment);
