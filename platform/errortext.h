#pragma once
// How an error reads to the user, in every layer: the system's message for
// what failed, then its cause.

#include <QString>
#include <exception>

namespace plat {

// The text shown for an error: a Chinese line for the common database
// faults, then the technical text on a second line.
QString ErrorMessageText(const std::exception& e);

// The text shown for a statement a person typed that failed: the database's
// own words, after the Chinese line only for a fault of the file or its
// place (locked, full, read-only, damaged), never advice about the books.
QString StatementErrorText(const std::exception& e);

// The system's message for an action that failed, followed on the next
// lines by its cause (ErrorMessageText).
QString FailureText(const QString& message, const std::exception& cause);

// The text as a message shows it: control characters a quoted value may
// carry (a NUL, an escape, a tab, a lone "\r") are written out ("\0",
// "\x1B", "\t", "\r", "\u0085") so none cuts or blanks the message, and
// so are the characters that hide themselves while they change what the
// text around them shows: direction marks, embeddings, overrides and
// isolates ("\u202E"), zero-width spaces and joiners ("\u200B", "\uFEFF").
// Line breaks ("\n", "\r\n") stay. Written out twice reads the same.
QString VisibleText(const QString& text);

// The cause under a failed write when it is the disk itself: ENOSPC (full),
// EFBIG (past the size limit) or EIO; 0 for any other cause.
int DiskFault(const std::exception& e);

} // namespace plat
