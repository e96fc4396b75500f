#pragma once
// Grid column widths kept per grid key in colconfig; help topics.

#include <QString>

namespace plat {
class StringGrid;
}

// Stores the widths of grid columns 1 to colCount-1 under the key.
void SaveColWidths(plat::StringGrid* grid, const QString& key);
// Restores them; a key without a row keeps the grid's designed widths.
void LoadColWidths(plat::StringGrid* grid, const QString& key);
// Opens help/<topic>.htm beside the program with the desktop's viewer when
// the help folder exists; nothing otherwise.
void ShowHelpTopic(const QString& topic);

// The number of width columns of colconfig.
constexpr int kColConfigWidths = 40;
