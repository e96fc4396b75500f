/*
 * Sets up and drives a grid with titles in row 0 and a tree record in each body row. SetTreeCells
 * fills the four columns that SetTreeTitles names; SortTreeGrid reads the son count back from the
 * cells.
 */
#include "masterdata/treegrid.h"

#include "common/pub.h"
#include "platform/stringgrid.h"

plat::StringGrid* NewTreeGrid(QWidget* owner, int cols, QObject* keyFilter)
{
    auto* sg = new plat::StringGrid(owner);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColCount(cols);
    sg->setRowCount(2);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setContextMenuPolicy(Qt::PreventContextMenu);
    if (keyFilter) {
        // Key events reach the grid and mouse events its viewport, so the filter sits on both.
        sg->installEventFilter(keyFilter);
        sg->viewport()->installEventFilter(keyFilter);
    }
    return sg;
}

void SetTreeTitles(plat::StringGrid* sg)
{
    sg->setCell(kColTypeId, 0, QStringLiteral("typeid"));
    sg->setCell(kColParId, 0, QStringLiteral("parid"));
    sg->setCell(kColSonCount, 0, QStringLiteral("soncount"));
    sg->setCell(kColSonSum, 0, QStringLiteral("sonsum"));
}

int CurrentBodyRow(const plat::StringGrid* sg)
{
    const int r = sg->currentRow();
    return r < 1 ? 1 : r;
}

void SelectBodyRow(plat::StringGrid* sg, int row)
{
    sg->setCurrentCell(1, row);
    // Grid rows count the title row, selectRow counts from the first body row: grid row 1 is its
    // row 0.
    sg->selectRow(row - 1);
}

void SortTreeGrid(plat::StringGrid* sg, int col, bool ascending, int sonSumCol)
{
    plat::sortGridColumn(sg, col, ascending, false);
    for (int r = 1; r < sg->rowCount(); ++r) {
        QString mark = sg->cell(0, r);
        // Stripped first, so repeated sorting never doubles the mark; a count of 3 adds it again.
        mark.remove(kFolderMark);
        const QString sonSum = sg->cell(sonSumCol, r);
        if (!sonSum.isEmpty() && sonSum != QLatin1String("0")) mark += kFolderMark;
        sg->setCell(0, r, mark);
    }
}

void SetTreeCells(plat::StringGrid* sg, int row, const plat::Row& r)
{
    sg->setCell(kColTypeId, row, r.str("typeid"));
    sg->setCell(kColParId, row, r.str("parid"));
    sg->setCell(kColSonCount, row, r.str("soncount"));
    sg->setCell(kColSonSum, row, r.str("sonsum"));
}
