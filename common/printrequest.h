#pragma once
// What a window hands the print front end: the template key, the header
// pairs, the grid and the partner card. The shell installs the front end;
// lower layers reach it through here.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace plat {
class StringGrid;
}

struct PrintRequest {
    QString key;                                    // template key
    std::vector<std::pair<QString, QString>> pairs; // header pairs 1.. in order; an empty name is skipped
    // The body; none gives an empty body. A grid with a total row
    // (StringGrid::hasTotalRow) gives it as the report's total row.
    plat::StringGrid* grid = nullptr;
    QString partnerKind;                            // "Ar", "Ap" or "": no partner card
    QString partnerId;
    // Show the window on a key that had no template yet (the account list).
    bool showOnNewKey = false;
};

using PrintFrontEnd = std::function<void(QWidget* owner, const PrintRequest& request)>;
void SetPrintFrontEnd(PrintFrontEnd frontEnd);
// Hands the request to the print front end; nothing when none is installed.
void RunPrintFrontEnd(QWidget* owner, const PrintRequest& request);
// A list's grid with the one empty header pair "空".
PrintRequest ListGridRequest(const QString& key, plat::StringGrid* grid);
void PrintListGrid(QWidget* owner, const QString& key, plat::StringGrid* grid, bool showOnNewKey = false);
