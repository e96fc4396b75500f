#pragma once
// The operation log (table syslog) and the scrambled trace file
// backup/Log.DB.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The computer's name, trimmed; empty when it cannot be read.
QString GetPcName();

// Appends a syslog row and a trace line while the switch Sys_SysLog is on;
// does nothing otherwise. Database errors propagate.
void WriteSysLog(const QString& summary);
// The two halves of WriteSysLog, for a caller that writes the row inside a
// transaction of its own: the row, and the trace line.
void InsertSysLogRow(const QString& summary);
void AppendSysLogLine(const QString& summary);

// Scrambles a trace line: each code page 936 byte XOR the key, as two
// upper-case hexadecimal digits.
QString EncodeLogLine(const QString& text);
// The inverse; false on a pair that is not hexadecimal. An odd last
// character is ignored.
bool DecodeLogLine(const QString& line, QString* text);

// Builds the trace line (time, computer, operator, text), scrambles it and
// appends it to backup/Log.DB, creating the folder and file when missing.
// The file stays open for the next lines. A failure is reported by the
// result and never thrown.
bool AppendLogFile(const QString& text);

// The trace file's path, and all its lines decoded (for the log viewer).
// Lines that do not decode are shown as they stand.
QString LogFilePath();
QStringList ReadLogFile();
