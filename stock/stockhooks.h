#pragma once
// Windows the stock queries open that are built elsewhere: the stock ledger
// of one goods item and the single-goods search. Start-up installs them;
// without one the command does nothing.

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

void SetStockLedgerOpener(StockLedgerOpener opener);
void SetOneGoodsSearchOpener(OneGoodsSearchOpener opener);

void OpenStockLedger(QWidget* owner, const StockLedgerRequest& request);
void OpenOneGoodsSearch(QWidget* owner, const QString& ktypeId, const QString& ktypeName);
