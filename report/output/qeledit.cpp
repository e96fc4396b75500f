/*
 * Sets up a borderless plain-text editor, aligned by the style bits.
 */
#include "qeledit.h"

TQelEdit::TQelEdit(QWidget* owner, int style) : QTextEdit(owner), m_style(style)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Qt::Alignment align = Qt::AlignLeft;
    // Centre is tested first, so a style of 3, both bits, centres the text.
    if (style & esCenter)
        align = Qt::AlignHCenter;
    else if (style & esRight)
        align = Qt::AlignRight;
    setAlignment(align);
    document()->setDefaultTextOption(QTextOption(align));
}
