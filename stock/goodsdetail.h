#pragma once
// What the bill-row details of the stock statistics share: the hidden
// bill id and type columns, the red filter, the empty notice, the goods
// labels and the three buttons. Each window states its columns.

#include "platform/db.h"
#include "query/billrowlist.h"

#include <QString>

// The figure of `field` without its sign, as an amount.
QString AbsAmount(const plat::Row& r, const char* field);

// Fills the frame of a goods statistic's detail (17 columns, bill id in
// 16, type in 17).
void SetGoodsDetailFrame(BillRowListDesc& d);
