#pragma once
// The global parser as the model's expression engine: names and calls it
// does not know go to the OnGetValue and OnFunction events of the current
// report's root. The script environment replaces this binding with its own.

namespace rpt {
class TQELParser;
}

// The parser that InstallReportParser puts behind QelEngine().evaluate.
rpt::TQELParser& ReportParser();
// Sets QelEngine().evaluate; every error of an evaluation is raised as
// EQelError with the original message (empty for a malformed expression).
void InstallReportParser();
