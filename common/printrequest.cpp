// The installed print front end.

#include "printrequest.h"

namespace {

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
    if (frontEnd()) frontEnd()(owner, request);
}
