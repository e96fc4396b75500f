#pragma once
// The windows that the query windows open through the registry, with their
// requests, and the stock snapshot writer. The libraries that build them
// register them at start-up.

#include "common/querycondition.h"
#include "common/registry.h"

#include <QString>
#include <functional>

// The stock ledger of one goods item between two dates.
struct StockLedgerRequest {
    QString ktypeId;    // warehouse prefix ("0": every warehouse)
    QString ptypeId;    // goods code; a folder gives its whole subtree
    QString ktypeLabel; // the warehouse label's text
    QString ptypeLabel; // the goods name
    QString beginDate, endDate;
};
inline constexpr WindowKey<StockLedgerRequest> kStockLedgerWindow{"StockLedger"};

// The single-goods search of one warehouse.
struct OneGoodsSearchRequest {
    QString ktypeId;
    QString ktypeName;
};
inline constexpr WindowKey<OneGoodsSearchRequest> kOneGoodsSearchWindow{"OneGoodsSearch"};

// The ledger of one account between two dates; name is the account's name
// without indentation (the ledger labels itself with the name and six
// blanks and takes the caption "【" name "】 明细账本").
struct AccountLedgerRequest {
    QString atypeId;
    QString name;
    QString beginDate, endDate;
};
inline constexpr WindowKey<AccountLedgerRequest> kAccountLedgerWindow{"AccountLedger"};

// The statistics detail list of a drilled row of a sales ranking or a
// purchase statistics window, within the window's query condition (whose
// name of the drilled dimension is the row's).
struct StatDetailRequest {
    QString mode;      // "ptypesale", "btypesale", "ptypebuy", ...
    QString drillId;   // the drilled leaf's code, in place of the condition's
    QString drillName; // its name as the list shows it, blanks and all
    QueryCondition condition;
};
inline constexpr WindowKey<StatDetailRequest> kStatDetailWindow{"StatDetailList"};

// A grid as the spreadsheet export reads it: its columns of width 0 are left
// out, every row is written.
struct ExportGridSource {
    int cols = 0, rows = 0;
    std::function<int(int col)> width;
    std::function<QString(int col, int row)> cell;
};
// Writes the grid as a spreadsheet under the name with exactly one ".xls",
// or as HTML to a name ending in ".html" or ".htm"; returns the file
// written, empty when it was refused.
inline constexpr ServiceKey<QString(const ExportGridSource& grid, const QString& fileName)> kGridXlsExport{
    "GridXlsExport"};
