#pragma once
// Amounts for random books: cents, units of 10^-4, 15-digit figures whose
// sums pass 15 digits, and whole numbers, in turn at random.
#include <random>

inline double RandomBookAmount(std::mt19937& rng)
{
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    switch (pick(4)) {
    case 0:
        return double(pick(2000000) - 1000000) / 100;
    case 1:
        return double(pick(2000000) - 1000000) / 10000;
    case 2:
        return (pick(2) ? 1 : -1) * (98765432109.0 + double(pick(10000)) / 10000);
    default:
        return double(pick(1000) - 500);
    }
}
