#pragma once
// The picker's answer as a hook hands it back: an id and a name.

#include "masterdata/selectfrm.h"

inline TPickedRecord PickedRow(const QString& id, const QString& name)
{
    TPickedRecord r;
    r.id = id;
    r.name = name;
    return r;
}
