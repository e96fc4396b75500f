#pragma once
// The page header and footer: a rich text with page macros drawn in the top
// and bottom margins, and its template record.

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;
class QPainter;
class QRect;
class QTextDocument;
class TQelPageBase;
class TQelPgHeadFoot;

// Rich texts (headers, footers, rich-text cells) are kept as the RTF bytes of
// the template; the RTF reader and writer turn them into a document and back
// through these hooks, which start out as our RTF reader and writer. Without
// them a rich text is carried as it is and its macros stay unexpanded.
struct QelRichTextHooks {
    std::function<bool(const QByteArray& rtf, QTextDocument& doc)> read;
    std::function<QByteArray(const QTextDocument& doc)> write;
};
QelRichTextHooks& QelRichText();

// Replaces "&[页码]" by the page number when it is positive; when the total
// is positive "&[总页数]" by it, "&[日期]" by today's date and every other
// "&[expression]" by the text of its value. Each replacement keeps the
// format of the macro it replaces.
void ExpandPageMacros(QTextDocument& doc, int pageNo, int total);

class TQelPgHeadFoot {
public:
    explicit TQelPgHeadFoot(TQelPageBase* page = nullptr) : Page(page) { }

    bool Printed = false;
    bool NotFirstPage = false;
    bool NotLastPage = false;
    bool RuleLine = false;
    QByteArray Rtf; // the rich text; empty for none
    TQelPageBase* Page;

    bool HasText() const { return !Rtf.isEmpty(); }
    void ClearText() { Rtf.clear(); }
    // The four flags and the text.
    void Assign(const TQelPgHeadFoot& source);
    // The copy for one prepared page: empty and not printed when the
    // template is suppressed on that page, else the template with its page
    // macros expanded, printed.
    void AssignPageCopy(const TQelPgHeadFoot& source, int pageNo, int total);
    void ExpandPageMacros(int pageNo, int total);

    // The record: four flags, has-text, the end position, the RTF.
    void SaveToStream(QIODevice& s) const;
    void LoadFromStream(QIODevice& s);

    // Nothing when not printed; the rule line, then the text through the
    // interface's PaintHeadFoot.
    void Draw(bool isHeader, QPainter& painter, const QRect& rect) const;
};
