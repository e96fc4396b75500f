#pragma once
// Puts the global parser and interpreter of the script environment behind
// the model's engine seam. Names and calls go wherever the global parser's
// hooks point: a report attaches them with QelReportHost::AttachParser.

// Sets QelEngine().evaluate and QelEngine().runScript; every error of an
// evaluation is raised as EQelError with the original message, a script
// that does not compile raises the compiler's error list.
void InstallReportParser();
