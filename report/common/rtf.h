#pragma once
// Our reader and writer of the rich-text format (RTF), for the rich texts
// that templates carry. The subset: font table, colour table, font, size,
// bold, italic, underline, colour, paragraph alignment, tabs and line
// breaks; text in code page 936 through \'hh escapes and \uN. Destinations
// outside the subset (style sheets, pictures, fields' instructions, ...)
// are skipped.

#include <QByteArray>

class QTextDocument;

// Deepest group nesting the reader follows.
inline constexpr int QelRtfMaxDepth = 100;

// Replaces the document's content by the RTF document. False, with an
// empty document, when the bytes are not RTF or nest deeper than
// QelRtfMaxDepth; other damage (unbalanced groups, a truncated end, bad
// numbers or indexes) is read as far as it goes.
bool QelReadRtf(const QByteArray& rtf, QTextDocument& doc);

// The document as RTF. Writing what QelReadRtf read gives the same bytes.
QByteArray QelWriteRtf(const QTextDocument& doc);
