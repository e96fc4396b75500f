#pragma once
// A report prepared into the preview window: the first page shows as soon as
// it exists, the window follows the generation, and closing it while pages
// are still being made stops the generation first.

class TQelReport;

// Prepares the report (from a 50 ms timer once the window shows) and shows
// its pages; returns the window's modal result. The prepared pages are freed
// afterwards.
int QelPreviewReport(TQelReport& report);
