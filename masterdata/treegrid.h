#pragma once
// The grid of the windows that browse a master tree level by level: the
// tree fields of each row stand in hidden columns behind the data columns,
// and the number column of a folder row carries the folder mark.

#include "common/treenav.h"
#include "platform/db.h"

#include <QString>

class QObject;
class QWidget;

namespace plat {
class StringGrid;
}

// Grid columns of the tree fields, behind the data columns.
constexpr int kColTypeId = 13;
constexpr int kColParId = 14;
constexpr int kColSonCount = 15;
constexpr int kColSonSum = 16;
constexpr TreeColumns kTreeColumns = {kColTypeId, kColParId, kColSonCount, kColSonSum};

// A grid named "sg" that selects whole rows and shows no context menu; the
// keys and clicks of the grid and its viewport go to keyFilter.
plat::StringGrid* NewTreeGrid(QWidget* owner, int cols, QObject* keyFilter);
// The titles of the tree columns.
void SetTreeTitles(plat::StringGrid* sg);
// The current body row; row 1 when the cursor is on the title row or nowhere.
int CurrentBodyRow(const plat::StringGrid* sg);
// Moves the cursor to the body row and selects it.
void SelectBodyRow(plat::StringGrid* sg, int row);
// Sorts the body rows by a column, as numbers when every filled cell of it
// is one; afterwards the folder mark follows the rows whose son count
// (column sonSumCol) is not 0.
void SortTreeGrid(plat::StringGrid* sg, int col, bool ascending, int sonSumCol);
// The tree fields of a record into grid row `row`.
void SetTreeCells(plat::StringGrid* sg, int row, const plat::Row& r);
