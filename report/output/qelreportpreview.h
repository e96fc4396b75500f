#pragma once
// A report prepared into the preview window: the first page shows as soon as
// it exists, the window follows the generation, and closing it while pages
// are still being made stops the generation first.

#include <memory>

class TQelReport;

// Prepares the report (from a 50 ms timer once the window shows) and shows
// its pages; returns the window's modal result. The prepared pages are freed
// afterwards. A report with OnFitTemplate is fitted first and left fitted;
// when the preview's page setup changes the paper, the template as it was
// before is fitted to the new paper and the pages are made again.
int QelPreviewReport(TQelReport& report);

// The report's OnFitTemplate run on the page; true when it rebuilt it.
bool QelFitTemplate(TQelReport& page);

// A copy of the template for output: its pages, options, events and fitting,
// sharing its datasets and variables. The designer previews and prints such
// a copy, so the template it edits stays as it is.
std::unique_ptr<TQelReport> QelOutputCopy(TQelReport& report);
