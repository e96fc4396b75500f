#pragma once
// Windows the stock queries open that are built elsewhere: the date dialog,
// the stock ledger of one goods item and the single-goods search. Start-up
// installs them; without one the command does nothing.

#include <QString>
#include <functional>

class QWidget;

struct StockLedgerRequest {
    QString ktypeId;    // warehouse prefix ("0": every warehouse)
    QString ptypeId;    // goods code; a folder gives its whole subtree
    QString ktypeLabel; // the warehouse label's text
    QString ptypeLabel; // the goods name
};

// Shows the date dialog; true when its dates were confirmed.
using DateSelectDialog = std::function<bool(QWidget* owner)>;
using StockLedgerOpener = std::function<void(QWidget* owner, const StockLedgerRequest& request)>;
using OneGoodsSearchOpener = std::function<void(QWidget* owner, const QString& ktypeId, const QString& ktypeName)>;

void SetDateSelectDialog(DateSelectDialog dialog);
void SetStockLedgerOpener(StockLedgerOpener opener);
void SetOneGoodsSearchOpener(OneGoodsSearchOpener opener);

// False when no date dialog is installed.
bool RunDateSelect(QWidget* owner);
void OpenStockLedger(QWidget* owner, const StockLedgerRequest& request);
void OpenOneGoodsSearch(QWidget* owner, const QString& ktypeId, const QString& ktypeName);
