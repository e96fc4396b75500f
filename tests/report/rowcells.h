#pragma once
// Plain cells for a test row: `count` cells `width` wide from `left`.
#include "report/model/qelcell.h"

inline void addCells(TQelReportLine& row, qint32 left, int count, qint32 width)
{
    for (int i = 0; i < count; ++i) {
        TQelReportCell* cell = row.AddCell(new TQelReportCell);
        cell->CellIndex = i;
        cell->SetCellLeft(left + width * i);
        cell->SetCellWidth(width);
    }
}
