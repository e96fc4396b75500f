#pragma once
// The list mould shared by the posted-bill journal and the draft list: one
// billindex row per grid row with the names of the records it refers to.

#include "platform/sqlfrag.h"

#include <QString>

namespace plat {
class StringGrid;
}

// Grid columns of the bill lists.
enum BillListCol : int {
    BlNo = 0,
    BlDate = 1,
    BlCode = 2,
    BlType = 3,
    BlQty = 9,
    BlTotal = 10,
    BlInTotal = 12,
    BlOutTotal = 13,
    BlPassTime = 16,
    BlBillId = 20,
    BlBillType = 21,
    BlLast = 29, // journal: redword; draft list: the money account's name
    BlColCount = 30,
};

// Shapes the grid (30 columns, one title row) and writes the titles; the
// journal titles column 16 "过账时间" and column 29 "redword".
void SetUpBillGrid(plat::StringGrid* sg, bool posted);
// "select ... from billindex i left join ... where <where> order by i.billid"
// with the aliases i, b, k, k2, e, e2, be and a.
plat::Sql BillListStatement(const plat::Sql& where);
// Empties every row below the titles, then fills one row per record of the
// statement (extraRows more rows below them). Returns the number of records;
// with none the grid keeps its rows, all emptied.
int LoadBillGrid(plat::StringGrid* sg, const plat::Sql& statement, bool posted, int extraRows);
// The bill list's date label: "查询时间：" begin " 至 " end and six blanks.
QString BillListDateLabel(const QString& begin, const QString& end);
