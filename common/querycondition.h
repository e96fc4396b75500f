#pragma once
// A query condition as the condition dialogs answer it and the query windows
// keep it: a date range, the tree conditions (code and the name shown) and
// the bill types of the long dialog.

#include "platform/sqlfrag.h"

#include <QString>

struct QueryCondition {
    QString beginDate, endDate; // "yyyy-MM-dd"
    // Codes: empty selects all; names as the labels show them.
    QString btypeId, etypeId, etype2Id, ktypeId, ktype2Id, ptypeId;
    QString btypeName, etypeName, etype2Name, ktypeName, ktype2Name, ptypeName;
    // A condition on billtype (Sql::in: no type ticked selects no bill).
    plat::Sql billTypes;
};
