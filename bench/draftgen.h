#pragma once
// Random drafts of all 29 bill types in the bill windows' layout, for the
// postdrafts test, the year run and the posting benchmark. Writes its own
// goods, warehouses, partners and stock, allows negative stock, and mixes in
// drafts that posting must refuse, each for a reason that does not depend on
// the order in which the drafts are posted.

#include "platform/db.h"

#include <QByteArray>
#include <QDate>
#include <QSet>

namespace draftgen {

struct Drafts {
    QSet<long long> refused;    // drafts posting must refuse
    QByteArray answers;         // the postdrafts answers file for them all
    QHash<QString, int> byType; // drafts per bill type
};

struct Options {
    // Bill dates, spread evenly at random over first to last.
    QDate first{2024, 3, 5};
    QDate last{2024, 3, 5};
    int period = 1; // the period stamped on the drafts
    // The stock goes in as opening stock (inigoodsstocks) for opening the
    // books afterwards; otherwise straight into the current stock.
    bool asOpening = false;
    bool refusals = true; // about one draft in 20 made to be refused
};

// Writes n drafts after the bills already there, in one transaction. The
// goods, warehouses, partners and stock are written by the first call only.
Drafts generate(plat::Database& db, int n, unsigned seed, const Options& options = {});

} // namespace draftgen
