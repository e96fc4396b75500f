/*
 * Keeps a header's or footer's flags and RTF bytes, fills in its macros for a page, stores it and
 * draws it. AssignPageCopy copies the template and expands the copy: the RTF is read into a
 * document through the hooks, edited there and written back. Draw paints the rule line itself and
 * leaves the text to the interface.
 */
#include "qelheadfoot.h"

#include "qelrichtext.h"
#include "qelstream.h"
#include "qeluibase.h"
#include "report/common/qelutils.h"
#include "report/common/rtf.h"

#include <QDate>
#include <QIODevice>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

QelRichTextHooks& QelRichText()
{
    static QelRichTextHooks hooks{QelReadRtf, QelWriteRtf};
    return hooks;
}

static void replaceAll(QTextDocument& doc, const QString& what, const QString& with)
{
    QTextCursor c(&doc);
    while (true) {
        c = doc.find(what, c);
        if (c.isNull()) return;
        // The cursor ends up behind the inserted text, so a replacement is not searched again.
        c.insertText(with, c.charFormat());
    }
}

void ExpandPageMacros(QTextDocument& doc, int pageNo, int total)
{
    if (pageNo > 0) replaceAll(doc, QString::fromUtf8("&[页码]"), QString::number(pageNo));
    if (total <= 0) return;
    replaceAll(doc, QString::fromUtf8("&[总页数]"), QString::number(total));
    replaceAll(doc, QString::fromUtf8("&[日期]"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Must come last: it would take the page macros above for expressions.
    ExpandMacros(doc);
}

void TQelPgHeadFoot::Assign(const TQelPgHeadFoot& source)
{
    Printed = source.Printed;
    NotFirstPage = source.NotFirstPage;
    NotLastPage = source.NotLastPage;
    RuleLine = source.RuleLine;
    Rtf = source.Rtf;
}

void TQelPgHeadFoot::AssignPageCopy(const TQelPgHeadFoot& source, int pageNo, int total)
{
    // On a one-page report page 1 is both first and last, so either flag suppresses it.
    if ((source.NotFirstPage && pageNo == 1) || (source.NotLastPage && pageNo == total)) {
        Printed = NotFirstPage = NotLastPage = RuleLine = false;
        Rtf.clear();
        return;
    }
    Assign(source);
    ExpandPageMacros(pageNo, total);
    Printed = true;
}

void TQelPgHeadFoot::ExpandPageMacros(int pageNo, int total)
{
    const QelRichTextHooks& rtf = QelRichText();
    if (!HasText() || !rtf.read || !rtf.write) return;
    QTextDocument doc;
    // Unreadable text stays as it was, macros included.
    if (!rtf.read(Rtf, doc)) return;
    ::ExpandPageMacros(doc, pageNo, total);
    Rtf = rtf.write(doc);
}

void TQelPgHeadFoot::SaveToStream(QIODevice& s) const
{
    WriteBool(s, Printed);
    WriteBool(s, NotFirstPage);
    WriteBool(s, NotLastPage);
    WriteBool(s, RuleLine);
    WriteBool(s, HasText());
    // The end position is known only after the text, so it is patched in afterwards.
    const qint64 at = WriteEndPosPlaceholder(s);
    if (HasText()) WriteBytes(s, Rtf);
    PatchEndPos(s, at);
}

void TQelPgHeadFoot::LoadFromStream(QIODevice& s)
{
    Printed = ReadByte(s) != 0;
    NotFirstPage = ReadByte(s) != 0;
    NotLastPage = ReadByte(s) != 0;
    RuleLine = ReadByte(s) != 0;
    const bool hasText = ReadByte(s) != 0;
    const qint64 end = ReadEndPos(s);
    Rtf.clear();
    // The text is everything up to the end position, whatever a rich-text
    // loader would take of it.
    if (hasText) Rtf = ReadBytes(s, end - s.pos());
    SeekTo(s, end);
}

void TQelPgHeadFoot::Draw(bool isHeader, QPainter& painter, const QRect& rect) const
{
    if (!Printed) return;
    QRect textRect = rect;
    if (RuleLine) {
        painter.save();
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        // For a header with bottom 39 the line is at 38 and the text ends at 37; for a footer with
        // top 100 they are at 101 and 102.
        const int y = isHeader ? rect.bottom() - 1 : rect.top() + 1;
        painter.drawLine(rect.left(), y, rect.right(), y);
        painter.restore();
        if (isHeader)
            textRect.setBottom(textRect.bottom() - 2);
        else
            textRect.setTop(textRect.top() + 2);
    }
    if (HasText()) QelUi().PaintHeadFoot(*this, painter, textRect);
}
