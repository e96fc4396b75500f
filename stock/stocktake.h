#pragma once
// The writes of a stocktake: starting one over a warehouse, deleting an open
// one, saving counts and processing it into a loss and an overflow draft.
// Each runs in one transaction and throws plat::DbError on a database fault,
// with everything rolled back; none shows anything.

#include <QString>
#include <stdexcept>
#include <vector>

namespace plat {
class Database;
}

// The open stocktake of a warehouse.
struct OpenStocktake {
    QString id;   // empty: none is open
    QString date; // its stored date text
};
OpenStocktake FindOpenStocktake(plat::Database& db, const QString& ktypeId);

// Starts a stocktake of the warehouse dated `date` with one line per goods
// item that never had children: book and counted quantity its stock there (0
// without a stock row), its cost price. Returns the new id.
QString CreateStocktake(plat::Database& db, const QString& ktypeId, const QString& date);

// Removes an open stocktake with its lines.
void DeleteStocktake(plat::Database& db, const QString& checkId);

// One line's count, entered in grid row `row`.
struct StocktakeCount {
    QString ptypeId;
    double realQty = 0;
    double diff = 0;
    int flag = 1;
    int row = 0;
};
// Writes the counts into their lines, all or none. A live goods item the
// open stocktake has no line for (entered after the start) is given one:
// book quantity and cost price from its stock row in the warehouse now (0
// and none without one), the difference against that book quantity.
// Returns 0 when every count reached its line; otherwise the `row` of the
// first that did not, with nothing written.
int SaveStocktakeCounts(plat::Database& db, const QString& checkId, const std::vector<StocktakeCount>& counts);

// The refusal of a save whose count in grid row `row` reached no line.
QString NoLineMessage(int row);

// The refusal of a save whose count in grid row `row` is not a number.
QString BadCountMessage(int row);

enum class StocktakeMode { Full, Partial };

struct StocktakeDrafts {
    qint64 lossId = 0;     // 0: no loss draft
    qint64 overflowId = 0; // 0: no overflow draft
};

// A draft amount, a line's or the total, the books cannot hold
// (IsBookAmount): processing stops with nothing written; text() names the
// draft and the goods.
class StocktakeAmountTooLarge : public std::runtime_error {
public:
    explicit StocktakeAmountTooLarge(const QString& text) : std::runtime_error(text.toStdString()) { }
    QString text() const { return QString::fromUtf8(what()); }
};

// Turns the differences into a loss draft (type "32") and an overflow draft
// ("31") dated `date` on the stocktake's warehouse, moves the lines to the
// history and marks the stocktake processed. Full mode first takes every
// uncounted line as counted 0. Throws StocktakeAmountTooLarge for an amount
// past the books' limit.
StocktakeDrafts ProcessStocktake(plat::Database& db, const QString& checkId, const QString& ktypeId,
                                 const QString& date, StocktakeMode mode);
