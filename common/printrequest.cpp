// The installed print front end.

#include "printrequest.h"

namespace {

// The static is built at the first call, so a front end can be installed during start-up whatever
// the order of initialisation.
PrintFrontEnd& frontEnd()
{
    static PrintFrontEnd f;
    return f;
}

} // namespace

void SetPrintFrontEnd(PrintFrontEnd f)
{
    frontEnd() = std::move(f);
}

void RunPrintFrontEnd(QWidget* owner, const PrintRequest& request)
{
    // Calling an empty std::function throws, so the test is what makes a missing front end
    // harmless.
    if (frontEnd()) frontEnd()(owner, request);
}

PrintRequest ListGridRequest(const QString& key, plat::StringGrid* grid)
{
    PrintRequest req;
    req.key = key;
    req.pairs.emplace_back(QString::fromUtf8("空"), QString());
    req.grid = grid;
    return req;
}

void PrintListGrid(QWidget* owner, const QString& key, plat::StringGrid* grid, bool showOnNewKey)
{
    PrintRequest req = ListGridRequest(key, grid);
    req.showOnNewKey = showOnNewKey;
    RunPrintFrontEnd(owner, req);
}
