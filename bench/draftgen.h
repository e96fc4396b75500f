#pragma once
// Random drafts of all 29 bill types in the bill windows' layout, for the
// postdrafts test and the posting benchmark. Writes its own goods,
// warehouses, partners and opening stock, allows negative stock, and mixes
// in drafts that posting must refuse, each for a reason that does not depend
// on the order in which the drafts are posted.

#include "platform/db.h"

#include <QByteArray>
#include <QSet>

namespace draftgen {

struct Drafts {
    QSet<long long> refused;    // drafts posting must refuse
    QByteArray answers;         // the postdrafts answers file for them all
    QHash<QString, int> byType; // drafts per bill type
};

// Writes n drafts after the bills already there, in one transaction.
Drafts generate(plat::Database& db, int n, unsigned seed);

} // namespace draftgen
