/*
 * Rich text is painted through a private copy of the document, laid out at the target width and
 * drawn in bands one rectangle high. RTF bytes are first turned into a document by the read hook
 * from QelRichText(), so without that hook they draw nothing. Copying uses the same hooks when
 * both are set, and Qt's document fragments otherwise.
 */
#include "qelrichtext.h"

#include "qelheadfoot.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QPainter>
#include <QTextDocument>
#include <cmath>
#include <memory>

void DrawRichText(const QTextDocument& doc, QPainter& painter, const QRect& rect)
{
    if (doc.isEmpty() || rect.width() <= 0 || rect.height() <= 0) return;
    // Width and margin are layout state of the document, so they are set on a clone and the
    // caller's document keeps its own.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->setDocumentMargin(0);
    copy->setTextWidth(rect.width());
    QAbstractTextDocumentLayout* layout = copy->documentLayout();
    const int total = int(std::ceil(layout->documentSize().height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    // With a text 250 high and a rectangle 100 high, the passes start at 0, 100 and 200. The clip
    // is set before the translation because rect is in the painter's coordinates, while ctx.clip
    // is in the document's.
    painter.save();
    // Each pass draws the next rectangle's height of the text into the
    // same rectangle.
    for (int from = 0; from < std::max(total, 1); from += rect.height()) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
        painter.translate(rect.left(), rect.top() - from);
        ctx.clip = QRectF(0, from, rect.width(), rect.height());
        layout->draw(&painter, ctx);
        painter.restore();
    }
    painter.restore();
}

void DrawRichText(const QByteArray& rtf, QPainter& painter, const QRect& rect)
{
    const QelRichTextHooks& hooks = QelRichText();
    if (rtf.isEmpty() || !hooks.read) return;
    QTextDocument doc;
    if (!hooks.read(rtf, doc)) return;
    DrawRichText(doc, painter, rect);
}

void CopyRichText(QTextDocument* dest, const QTextDocument* source)
{
    if (!dest || !source || dest == source) return;
    const QelRichTextHooks& hooks = QelRichText();
    if (hooks.read && hooks.write) {
        hooks.read(hooks.write(*source), *dest);
        return;
    }
    dest->clear();
    QTextCursor(dest).insertFragment(QTextDocumentFragment(source));
}
