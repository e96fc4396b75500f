// Until the preview window is part of the program the pages are generated
// and dropped.

#include "reportpreview.h"

#include "report/model/qelreport.h"

void ShowReportPreview(TQelReport& report)
{
    if (report.BeforePreview) report.BeforePreview(&report);
    report.Prepare();
    report.ClearPreparedPages();
}
