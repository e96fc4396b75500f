#pragma once
// A cross style set on a page: its bands, the row records "r" and the
// column records "c", and the cross area.
#include "report/data/datalist.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"

// The report head starts at row 0; the page head, detail and report foot
// at the rows given.
inline void setCrossStyle(TQelReport& r, int pageHead, int detail, int foot, const QString& area,
                          rpt::QelDataSet* rows, rpt::QelDataSet* cols)
{
    auto* style = new TQELStyleCross;
    style->RptHeadStart = 0;
    style->PageHeadStart = pageHead;
    style->RptDtStart = detail;
    style->RptFootStart = foot;
    style->RowDataSet = QStringLiteral("r");
    style->ColDataSet = QStringLiteral("c");
    style->SetDataSetName(2, area);
    r.SetStyle(style);
    style->InitBands();
    r.DataList().AddDataSet(QStringLiteral("r"), rows);
    r.DataList().AddDataSet(QStringLiteral("c"), cols);
}
