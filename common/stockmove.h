#pragma once
// How a stock row moves: its quantity by the quantity moved, its value by
// the cost moved, and its price, the moving-average rate, by one rule. A
// move that brings goods in sets the rate to the row's value over its
// quantity after the move; a move that takes goods out keeps it, as does a
// move in at the row's own rate; a row at quantity 0 keeps its rate. The
// rounding of one issue's cost therefore never becomes the rate.

#include "platform/numbers.h"

#include <optional>

// A stock row's quantity, moving-average rate and value.
struct StockFigures {
    bool found = false;
    plat::num::Decimal qty, price, total;
};

// A value over a quantity (15 significant digits); none at quantity 0.
// The only place a stock value is divided by its quantity.
[[nodiscard]] std::optional<plat::num::Decimal> StockRate(const plat::num::Decimal& total,
                                                          const plat::num::Decimal& qty);

// What a line taking q out of the row r at the unit cost `price` costs:
// price times q on the amount unit, except the row's whole quantity, which
// takes its whole value. q negative: goods into the row.
[[nodiscard]] plat::num::Decimal StockIssueCost(const StockFigures& r, const plat::num::Decimal& q,
                                                const plat::num::Decimal& price);

// Whether a move sets the rate (goods in) or keeps it (goods out, or in at
// the row's own rate); Restore: goods coming back at the rate they left at
// (a reversal), which an existing row keeps and a new row takes.
enum class StockRateRule { Set, Keep, Restore };

// The row a move leaves.
struct MovedStock {
    bool removed = false; // quantity and value both 0, where the bill removes such a row
    plat::num::Decimal qty, price, total;
};

// Moves the row r by exactly q and cost (both signed, positive into stock).
// A new row takes its value over its quantity, or `priceAtZero` at quantity
// 0 or by the rule Restore. An existing row sets its rate by `rule` (Set: the value over the
// quantity after the move) and keeps it otherwise and at quantity 0. A row
// whose quantity and value both come to 0 goes when `removeEmpty`.
[[nodiscard]] MovedStock MoveStockFigures(const StockFigures& r, const plat::num::Decimal& q,
                                          const plat::num::Decimal& cost, StockRateRule rule,
                                          const plat::num::Decimal& priceAtZero, bool removeEmpty = true);

class QString;

// The one writer of the stock rows (goodsstocks), given the figures to
// store as the caller checked them: a row that did not exist (`existed`
// false) is inserted with its price and last price; a removed row is
// deleted; otherwise its quantity and value are updated, with its price and
// last price where given.
struct StoredStock {
    bool existed = false, removed = false;
    double qty = 0, total = 0;
    std::optional<double> price, lastprice;
};
void WriteStockRow(const QString& ktypeId, const QString& ptypeId, const StoredStock& s);
// Removes every stock row (the openings write them again).
void ClearStockRows();
