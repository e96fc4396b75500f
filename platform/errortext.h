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

// The text as a message shows it: every character that does not show as
// itself is written out ("\0", "\x1B", "\t", "\r", "\u202E", "\U000E0041"),
// so none cuts, blanks or turns the message around: controls (a lone "\r"
// too), format characters (direction marks, zero-width joiners, a soft
// hyphen), line and paragraph separators, private-use, unassigned and
// lone surrogate code points (a byte of a file name that is no UTF-8,
// FileNameFromBytes(), as "\xFF"), and the default-ignorable ones (a combining
// grapheme joiner, the Hangul fillers, variation selectors, tags). Line
// breaks ("\n", "\r\n") stay. Written out twice it reads the same.
QString VisibleText(const QString& text);

// The cause under a failed write when it is the disk itself: ENOSPC (full),
// EFBIG (past the size limit) or EIO; 0 for any other cause.
int DiskFault(const std::exception& e);

} // namespace plat
