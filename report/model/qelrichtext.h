#pragma once
// Rich texts drawn into a rectangle of any painter, and copied.

#include <QByteArray>

class QPainter;
class QRect;
class QTextDocument;

// Draws the whole document into the rectangle (page units), wrapped at its
// width. Text that does not fit is drawn again over the same rectangle,
// from where the previous pass stopped; nothing lands outside it.
void DrawRichText(const QTextDocument& doc, QPainter& painter, const QRect& rect);
// The same for RTF bytes; unreadable bytes draw nothing.
void DrawRichText(const QByteArray& rtf, QPainter& painter, const QRect& rect);

// The destination's document becomes a copy of the source's (nothing when
// either is missing).
void CopyRichText(QTextDocument* dest, const QTextDocument* source);
