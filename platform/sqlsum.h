#pragma once
// The exact sum of the books in SQL: the aggregate decsum(x).
//
// Each value counts as the books read a stored figure: a REAL as its 15
// significant digits (plat::num::Decimal::fromDouble(v, 15)), an integer as
// it is, a text that isNumber() accepts as its own digits (as DecimalSum
// reads a cell). The digits are added exactly and the sum is returned as the
// books store a figure: rounded to 15 significant digits, the nearest double.
// A sum of integers only stays an integer. No value (every one NULL) gives
// NULL, as sum() does. A text that is no number, a blob, an infinite or NaN
// REAL, an integer sum past 64 bits and a sum past the largest double stop
// the statement with an error naming the cause.
//
// decsum(a, b), a plain function, adds two values in the same way (NULL when
// either is NULL): the exact difference of two figures is decsum(a, 0-b).
//
// decsumgroups(n, k1, ..., kn, v1, ..., vm), an aggregate, groups its rows
// by their n keys (each a text, a whole number or NULL; anything else stops
// the statement) and sums each value per group as decsum does, in one pass
// without sorting the rows. It returns the groups as a JSON array, in the
// order first met, each [k1, ..., kn, s1, ..., sm]: a sum as decsum would
// return it, a whole number, null, or (a sum of REALs) the text of its 15
// significant digits, which decsum reads back as those digits. So
// decsum(json_extract(value, '$[i]'), 0) over json_each of it is each sum as
// decsum under GROUP BY returns it, type and bits.
//
// decround(x, n) reads x as decsum does and rounds it to n decimals (0 to
// 15), halves away from zero, giving the nearest double (an integer stays
// as it is; NULL gives NULL): a stored figure at a unit, so 5.55e-17 at 4
// decimals is 0. What decsum refuses, and n outside 0 to 15, stop the
// statement with an error naming the cause.
//
// decunits(x, n) is decround(x, n) as a whole number of 10^-n, an INTEGER
// (decunits(1.25, 4) is 12500), so figures on the unit add up exactly in
// 64-bit integers. It is NULL for NULL and where decround would stop or the
// count passes 64 bits (a text that is no number, a blob, NaN, infinities,
// 10^15 at 4 decimals): a running sum kept with it tells those apart
// instead of failing the write that fired it. n outside 0 to 15 stops the
// statement.
//
// decunitsums(a, b, n) is the aggregate of decunits(a, n) and decunits(b, n)
// over the rows as the text "<sum of a> <sum of b>" (0 0 over no rows),
// each added exactly; NULL where a value that is not NULL has no count or
// a sum passes 64 bits. It reads both columns in one pass.

#include <optional>

struct sqlite3;

namespace plat {

inline constexpr const char* kDecimalSumName = "decsum";
inline constexpr const char* kDecimalRoundName = "decround";
inline constexpr const char* kDecimalUnitsName = "decunits";
// decrate(value, qty): a value over a quantity, each read at its decimal
// digits, to 15 significant digits (as StockRate divides); NULL at quantity
// 0 or where either is NULL.
inline constexpr const char* kDecimalRateName = "decrate";

// decunits(v, n) of a REAL, for sums taken outside SQL that must agree
// with one kept by it; nothing where decunits gives NULL or n is not 0 to 15.
std::optional<long long> DecimalUnits(double v, int places);

inline constexpr const char* kDecimalUnitSumsName = "decunitsums";
inline constexpr const char* kDecimalGroupsName = "decsumgroups";

// Registers decsum(x), decsum(a, b), decround(x, n), decunits(x, n),
// decrate(v, q), decunitsums(a, b, n) and decsumgroups on the connection.
void RegisterDecimalSum(sqlite3* h);

} // namespace plat
