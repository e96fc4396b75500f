#pragma once
// The preview of a report, as the print front end calls it.

class TQelReport;

// Generates the pages and shows them in the preview window, modally; the
// prepared pages are dropped afterwards.
void ShowReportPreview(TQelReport& report);
