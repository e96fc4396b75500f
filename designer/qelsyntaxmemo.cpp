/*
 * Splits source text into identifiers, numbers, strings and comments, and edits it in a fixed-grid
 * text control coloured by those tokens. A line is held as cells: a character from 0x80 up that is
 * not a surrogate is followed by a Filler cell, so string indexes match screen columns. Caret and
 * selection count columns and rows from 1, while m_top, m_left and the bookmarks count from 0. An
 * edit calls snapshot() before it touches m_lines and changed() afterwards, which recolours the
 * whole text; SetCaretPos() then clamps the caret and scrolls to it. toCells() and fromCells()
 * convert wherever text enters or leaves, including the text handed to the parser.
 */
#include "qelsyntaxmemo.h"
#include "qellanguages.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// ASCII digits only, unlike QChar::isDigit(), so digits of other scripts do not start a number.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

const QColor clNavy(0x00, 0x00, 0x80);
const QColor clGreen(0x00, 0x80, 0x00);
const QColor clMaroon(0x80, 0x00, 0x00);

// Shifted digits of the usual keyboard, for Ctrl+Shift+digit.
int digitOfKey(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
    // The index is the digit. Qt reports the symbol that Shift produces, so Ctrl+Shift+5 arrives
    // as Key_Percent, which is found at index 5.
    static const int shifted[10] = {Qt::Key_ParenRight, Qt::Key_Exclam,    Qt::Key_At,         Qt::Key_NumberSign,
                                    Qt::Key_Dollar,     Qt::Key_Percent,   Qt::Key_AsciiCircum, Qt::Key_Ampersand,
                                    Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    for (int i = 0; i < 10; ++i)
        if (shifted[i] == key) return i;
    return -1;
}

} // namespace

// ---- TQelfsParser

TQelfsParser::TQelfsParser()
    : CommentLine1(u"//"_s), CommentBlock1(u"{,}"_s), CommentBlock2(u"(*,*)"_s), HexSequence(u"$"_s),
      StringQuotes(u"'"_s)
{
    // Digits belong to the set because they may follow the first character; GetIdent() bars them
    // from the first place.
    SetIdentChars(u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_"_s);
}

// Replaces the whole set. ASCII characters go into a table for a direct lookup, the rest into a
// string that IsIdentChar() searches.
void TQelfsParser::SetIdentChars(const QString& chars)
{
    m_ascii.fill(false);
    m_otherIdent.clear();
    for (QChar c : chars) {
        if (c.unicode() < 128)
            m_ascii[c.unicode()] = true;
        else
            m_otherIdent += c;
    }
}

bool TQelfsParser::IsIdentChar(QChar c) const
{
    return c.unicode() < 128 ? m_ascii[c.unicode()] : m_otherIdent.contains(c);
}

// Replaces markers and keywords but leaves the identifier characters as they are. With the double
// quote as string quote, GetString() reads backslash escapes instead of doubled quotes.
void TQelfsParser::SetSQL()
{
    CommentLine1 = u"--"_s;
    CommentLine2.clear();
    CommentBlock1 = u"/*,*/"_s;
    CommentBlock2.clear();
    StringQuotes = u"\""_s;
    HexSequence = u"0x"_s;
    static const char* const words[] = {
        "active", "after", "all", "alter", "and", "any", "as", "asc", "ascending", "at", "auto", "base_name",
        "before", "begin", "between", "by", "cache", "call", "cast", "check", "column", "commit", "committed",
        "computed", "conditional", "constraint", "containing", "count", "create", "current", "cursor",
        "database", "debug", "declare", "default", "delete", "desc", "descending", "distinct", "do", "domain",
        "drop", "else", "end", "entry_point", "escape", "exception", "execute", "exists", "exit", "external",
        "extract", "filter", "for", "foreign", "from", "full", "function", "generator", "grant", "group",
        "having", "if", "in", "inactive", "index", "inner", "insert", "into", "is", "isolation", "join", "key",
        "left", "level", "like", "merge", "names", "no", "not", "null", "of", "on", "only", "or", "order",
        "outer", "parameter", "password", "plan", "position", "primary", "privileges", "procedure",
        "protected", "read", "retain", "returns", "revoke", "right", "rollback", "schema", "select", "set",
        "shadow", "shared", "snapshot", "some", "suspend", "table", "then", "to", "transaction", "trigger",
        "uncommitted", "union", "unique", "update", "user", "using", "values", "view", "wait", "when",
        "where", "while", "with", "work"};
    m_keywords.clear();
    for (const char* w : words) m_keywords.insert(QString::fromLatin1(w));
}

// Keywords come from the names of the items under "keywords", the other settings from each item's
// "text" property. Keywords are added to those already present, which is why SetLanguage() clears
// them first.
void TQelfsParser::ApplyDefinition(const QString& xml)
{
    TQelXMLDocument doc;
    doc.LoadFromText(xml);
    TQelXMLItem* parser = doc.Root()->FindItem(u"parser"_s);
    TQelXMLItem* keywords = parser->FindItem(u"keywords"_s);
    for (int i = 0; i < keywords->Count(); ++i) AddKeyword(keywords->Item(i)->Name);
    for (int i = 0; i < parser->Count(); ++i) {
        const TQelXMLItem* item = parser->Item(i);
        const QString name = item->Name.toLower();
        const QString value = item->Prop(u"text"_s);
        if (name == u"identchars")
            SetIdentChars(value);
        else if (name == u"commentline1")
            CommentLine1 = value;
        else if (name == u"commentline2")
            CommentLine2 = value;
        else if (name == u"commentblock1")
            CommentBlock1 = value;
        else if (name == u"commentblock2")
            CommentBlock2 = value;
        else if (name == u"stringquotes")
            StringQuotes = value.left(1);
        else if (name == u"hexsequence")
            HexSequence = value;
    }
}

void TQelfsParser::SetText(const QString& text)
{
    m_text = text;
    Position = 0;
}

bool TQelfsParser::startsAt(qsizetype i, const QString& marker) const
{
    // An empty marker means that the comment kind is not in use. Without this test startsWith()
    // would accept it at every position, and SetSQL() does leave CommentLine2 empty.
    return !marker.isEmpty() && QStringView(m_text).mid(i).startsWith(marker);
}

// The block holds the opening and closing marker with a comma between. The result is the index
// after the comment, or -1 when none begins at i. With "{,}" and the text "x = {a} y", i = 4 finds
// the close at 6 and gives 7.
qsizetype TQelfsParser::skipBlockComment(qsizetype i, const QString& block) const
{
    const qsizetype comma = block.indexOf(u',');
    // Covers both an empty block, where indexOf() gives -1, and one without an opening marker.
    if (comma <= 0) return -1;
    const QString open = block.left(comma);
    const QString close = block.mid(comma + 1);
    if (!startsAt(i, open)) return -1;
    if (close.isEmpty()) return i + open.size();
    // The search starts behind the opening marker, so in "(*)" the star of the opener is not taken
    // for the start of "*)". An unclosed comment runs to the end of the text.
    const qsizetype end = m_text.indexOf(close, i + open.size());
    return end < 0 ? m_text.size() : end + close.size();
}

// Blanks and comments can alternate, so the loop goes round until neither is found at Position or
// the text ends.
void TQelfsParser::SkipSpaces()
{
    const qsizetype n = m_text.size();
    for (;;) {
        while (Position < n) {
            const QChar c = m_text[Position];
            // Everything up to code 32 is blank, line breaks and tabs included.
            if (c.unicode() > 32) break;
            ++Position;
        }
        if (Position >= n) return;
        if (startsAt(Position, CommentLine1) || startsAt(Position, CommentLine2)) {
            const qsizetype lf = m_text.indexOf(u'\n', Position);
            // Stops on the line feed itself, which the next round skips as a blank.
            Position = lf < 0 ? n : lf;
            continue;
        }
        qsizetype end = skipBlockComment(Position, CommentBlock1);
        if (end < 0) end = skipBlockComment(Position, CommentBlock2);
        if (end < 0) return;
        Position = end;
    }
}

// On failure token and Position stay untouched, so the caller can try another token kind. In
// "12ab" a digit comes first and this refuses; GetNumber() then takes "12" and the next call here
// "ab".
bool TQelfsParser::GetIdent(QString& token)
{
    const QChar c = at(Position);
    if (Position >= m_text.size() || isDigit(c) || !IsIdentChar(c)) return false;
    qsizetype p = Position + 1;
    while (p < m_text.size() && IsIdentChar(m_text[p])) ++p;
    token = m_text.mid(Position, p - Position);
    Position = p;
    return true;
}

// Returns the index after the number or -1 and does not move Position, so GetString() can also use
// it for the code behind a #.
qsizetype TQelfsParser::scanNumber(qsizetype i, QString& token) const
{
    // Tested before the decimal form, or the 0 of a "0x" marker would be read as a number by
    // itself. The token gets "$" in place of the marker: "0x1F" gives "$1F".
    if (!HexSequence.isEmpty() && startsAt(i, HexSequence) && isHexDigit(at(i + HexSequence.size()))) {
        qsizetype p = i + HexSequence.size();
        while (isHexDigit(at(p))) ++p;
        token = u"$"_s + m_text.mid(i + HexSequence.size(), p - i - HexSequence.size());
        return p;
    }
    if (!isDigit(at(i))) return -1;
    qsizetype p = i;
    while (isDigit(at(p))) ++p;
    // The point belongs to the number only when a digit follows, so "1..5" gives "1" and leaves
    // both points.
    if (at(p) == u'.' && isDigit(at(p + 1))) {
        p += 2;
        while (isDigit(at(p))) ++p;
    }
    if (at(p) == u'e' || at(p) == u'E') {
        // The exponent is tried with a second index. "2e+" has no digit after the sign, so p stays
        // behind the 2 and the token is "2".
        qsizetype q = p + 1;
        if (at(q) == u'+' || at(q) == u'-') ++q;
        if (isDigit(at(q))) {
            while (isDigit(at(q))) ++q;
            p = q;
        }
    }
    token = m_text.mid(i, p - i);
    return p;
}

bool TQelfsParser::GetNumber(QString& token)
{
    const qsizetype end = scanNumber(Position, token);
    if (end < 0) return false;
    Position = end;
    return true;
}

// Quoted pieces and # character codes that touch each other form one token: with the single quote,
// 'a'#13'b' gives a, carriage return, b. token and Position change only when at least one piece is
// complete.
bool TQelfsParser::GetString(QString& token)
{
    const QChar quote = StringQuotes.isEmpty() ? QChar() : StringQuotes[0];
    const qsizetype n = m_text.size();
    qsizetype p = Position;
    QString text;
    bool any = false;
    for (;;) {
        const qsizetype pieceStart = p;
        const qsizetype textStart = text.size();
        if (!quote.isNull() && p < n && m_text[p] == quote) {
            ++p;
            bool closed = false;
            while (p < n) {
                QChar c = m_text[p];
                // A string cannot run over a line break or another control character; the piece
                // then counts as unclosed.
                if (c.unicode() < 32) break;
                if (c == quote) {
                    // Doubling stands for the quote itself only with the single quote: 'it''s'
                    // gives it's. Strings with another quote use the backslash branch below.
                    if (quote == u'\'' && at(p + 1) == quote) {
                        text += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                if (quote != u'\'' && c == u'\\') {
                    ++p;
                    if (p >= n || m_text[p].unicode() < 32) break;
                    c = m_text[p];
                    if (c == u'n' || c == u'N') {
                        text += u'\n';
                    } else if (c == u'r' || c == u'R') {
                        text += u'\r';
                    } else if (c == u'x' || c == u'X') {
                        uint code = 0;
                        // Looks one character ahead, so p ends on the last hex digit and the
                        // shared ++p below steps past it. \x41 gives 4 * 16 + 1 = 65, the letter
                        // A; the mask keeps a longer run of digits within 16 bits.
                        while (isHexDigit(at(p + 1))) {
                            code = (code * 16 + uint(QString(at(p + 1)).toUInt(nullptr, 16))) & 0xFFFF;
                            ++p;
                        }
                        text += QChar(char16_t(code));
                    } else {
                        text += c;
                    }
                    ++p;
                    continue;
                }
                text += c;
                ++p;
            }
            if (!closed) {
                // Gives up the unclosed piece with the text it added, but keeps the pieces before
                // it. For 'a'#13'b without an end, the token is a and carriage return, and
                // Position stops at the last quote.
                p = pieceStart;
                text.truncate(textStart);
                break;
            }
            any = true;
        } else if (p < n && m_text[p] == u'#') {
            QString number;
            const qsizetype end = scanNumber(p + 1, number);
            if (end < 0) break;
            bool ok = false;
            // scanNumber() marks hex with "$" whatever the language's own marker is. A code that
            // toUInt() refuses, such as 1.5, becomes character 0.
            const uint code = number.startsWith(u'$') ? number.mid(1).toUInt(&ok, 16) : number.toUInt(&ok);
            text += QChar(char16_t(ok ? code & 0xFFFF : 0));
            p = end;
            any = true;
        } else {
            break;
        }
    }
    if (!any) return false;
    token = text;
    Position = p;
    return true;
}

// Returns one byte for each UTF-16 unit of the text. Characters below 32 hold their own code there
// instead of a token class, so users of the result must expect values that are no class. SetText()
// restarts the parser, so a scan in progress is lost.
QByteArray TQelfsParser::Colour(const QString& text)
{
    SetText(text);
    const qsizetype n = text.size();
    QByteArray classes(n, char(scText));
    for (qsizetype i = 0; i < n; ++i)
        if (text[i].unicode() < 32) classes[i] = char(text[i].unicode());
    auto mark = [&](qsizetype from, qsizetype to, quint8 cls) {
        // Control characters inside a token or comment keep the code set above.
        for (qsizetype i = from; i < to; ++i)
            if (text[i].unicode() >= 32) classes[i] = char(cls);
    };
    QString token;
    while (Position < n) {
        qsizetype start = Position;
        SkipSpaces();
        // SkipSpaces() passes blanks and comments in one go, so blanks get the comment class too.
        // That does not show, as paintEvent() draws no glyph for a space.
        mark(start, Position, scComment);
        if (Position >= n) break;
        start = Position;
        quint8 cls = scText;
        // Whatever no scanner accepts is passed one character at a time, so Position advances on
        // each round and the loop ends.
        if (GetIdent(token))
            cls = IsKeyword(token) ? scKeyword : scText;
        else if (GetNumber(token))
            cls = scNumber;
        else if (GetString(token))
            cls = scString;
        else
            ++Position;
        mark(start, Position, cls);
    }
    return classes;
}

// ---- TQelSyntaxMemo

TQelSyntaxMemo::TQelSyntaxMemo(QWidget* parent) : TQelScrollControl(parent)
{
    // -1 marks a bookmark that is not set; set ones hold a row counted from 0.
    m_bookmarks.fill(-1);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(QFont(u"Courier New"_s, 10));
    // Has to come before updateBars(), whose page sizes are divided by the cell width and height
    // set here.
    measure();
    recolour();
    updateBars();
}

// True for the second cell of a two-cell character. The caret must not stand in front of such a
// cell, and deleting has to take both cells together.
bool TQelSyntaxMemo::isTrail(QChar c)
{
    return c == Filler || c.isLowSurrogate();
}

bool TQelSyntaxMemo::isWordChar(QChar c)
{
    return isDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// A character from 0x80 up takes two cells: "aé" becomes a, é, Filler. A surrogate pair fills two
// cells already and gets none. Line feeds pass through unchanged, which replaceRange() relies on
// to split lines.
QString TQelSyntaxMemo::toCells(const QString& text)
{
    QString cells;
    cells.reserve(text.size() * 2);
    for (QChar c : text) {
        // A Filler in the incoming text would be dropped by fromCells(), so it becomes a visible
        // question mark.
        if (c == Filler) c = u'?';
        cells += c;
        if (c.unicode() >= 0x80 && !c.isSurrogate()) cells += Filler;
    }
    return cells;
}

QString TQelSyntaxMemo::fromCells(const QString& cells)
{
    QString text = cells;
    text.remove(Filler);
    return text;
}

// The cell size is taken from the bold font because keywords are drawn bold in the same grid. The
// minimum of 1 keeps the divisions in VisibleColumns(), VisibleRows() and cellAt() valid.
void TQelSyntaxMemo::measure()
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    m_charW = std::max(1, fm.horizontalAdvance(u'W'));
    m_charH = std::max(1, fm.boundingRect(u"Wg"_s).height() + 1);
    for (int c = 0; c < 7; ++c) m_fonts[size_t(c)] = font();
    m_fonts[scComment].setItalic(true);
    m_fonts[scKeyword].setBold(true);
}

void TQelSyntaxMemo::changeEvent(QEvent* e)
{
    TQelScrollControl::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        measure();
        updateBars();
        viewport()->update();
    }
}

int TQelSyntaxMemo::VisibleColumns() const
{
    // Counts whole columns only; paintEvent() adds one for a column cut off at the edge.
    return std::max(0, (viewport()->width() - GutterWidth()) / m_charW);
}

int TQelSyntaxMemo::VisibleRows() const
{
    return std::max(0, viewport()->height() / m_charH);
}

// The length in cells without trailing blanks. This is where a line ends for the End key, Delete
// and word jumps, although the stored line may be longer.
int TQelSyntaxMemo::trimmedLength(int row) const
{
    const QString& s = line(row);
    int n = int(s.size());
    while (n > 0 && s[n - 1] == u' ') --n;
    return n;
}

// The column counted from 1, or 0 for a blank line, so callers test for 0 before they use it as an
// indent.
int TQelSyntaxMemo::firstNonBlank(int row) const
{
    const QString& s = line(row);
    for (int i = 0; i < s.size(); ++i)
        if (s[i] != u' ') return i + 1;
    return 0;
}

// Also cuts the trailing blanks from the stored lines. The caret may then stand beyond the end of
// its line, which is allowed: the edits that need cells up to the caret pad the line with blanks.
QStringList TQelSyntaxMemo::Lines()
{
    QStringList out;
    for (int r = 1; r <= lineCount(); ++r) {
        line(r).truncate(trimmedLength(r));
        out << fromCells(line(r));
    }
    return out;
}

void TQelSyntaxMemo::SetLines(const QStringList& lines)
{
    m_lines.clear();
    for (const QString& l : lines) {
        // a line break inside an entry makes more lines
        const QStringList parts = QString(l).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').split(u'\n');
        for (const QString& p : parts) m_lines << toCells(p);
    }
    // There has to be at least one line, as the caret starts in row 1 and the editing methods read
    // its line without a check.
    if (m_lines.isEmpty()) m_lines << QString();
    m_col = m_row = 1;
    m_top = m_left = 0;
    m_anchor = m_moving = Pos();
    m_undo.clear();
    m_undoArmed = true;
    SetHorzPos(0);
    SetVertPos(0);
    recolour();
    updateBars();
    viewport()->update();
}

// "SQL" in any case selects the built-in settings, even if a language of that name is registered.
// A name that is neither ends up without keywords.
void TQelSyntaxMemo::SetLanguage(const QString& name)
{
    m_parser.ClearKeywords();
    if (name.compare(u"SQL"_s, Qt::CaseInsensitive) == 0)
        m_parser.SetSQL();
    else if (IsLanguageRegistered(name))
        m_parser.ApplyDefinition(GetLanguageDefinition(name));
    recolour();
    viewport()->update();
}

// The lines are coloured as one text, so that a block comment can span rows, and the classes are
// then dealt out again to the cells. This covers the whole text on each change.
void TQelSyntaxMemo::recolour()
{
    QString joined;
    for (int r = 1; r <= lineCount(); ++r) {
        if (r > 1) joined += u"\r\n"_s;
        joined += fromCells(line(r));
    }
    const QByteArray classes = m_parser.Colour(joined);
    m_attrs.clear();
    qsizetype i = 0;
    for (int r = 1; r <= lineCount(); ++r) {
        const QString& cells = line(r);
        QByteArray a;
        a.reserve(cells.size());
        for (QChar c : cells) {
            // A Filler is not part of the coloured text, so it copies the class of its character
            // and does not advance i.
            if (c == Filler) {
                a += a.isEmpty() ? char(scText) : a.back();
                continue;
            }
            a += i < classes.size() ? classes[i] : char(scText);
            ++i;
        }
        // Steps over the two characters of the line break. With the lines "é" and "b", i goes from
        // 0 to 1 on the first row and then to 3, the index of b.
        i += 2;
        m_attrs << a;
    }
    m_attrs << QByteArray(" ");
}

// Column and row count from 1. Positions outside the text give scText, so callers need no range
// check.
int TQelSyntaxMemo::ClassAt(int column, int row) const
{
    if (row < 1 || row > int(m_attrs.size()) || column < 1) return scText;
    const QByteArray& a = m_attrs[row - 1];
    return column <= a.size() ? int(quint8(a[column - 1])) : int(scText);
}

void TQelSyntaxMemo::updateBars()
{
    SetVertRange(lineCount());
    SetVertPage(VisibleRows());
    SetHorzRange(MaxColumns);
    SetHorzPage(VisibleColumns());
}

void TQelSyntaxMemo::HorzScrolled()
{
    m_left = HorzPos();
    viewport()->update();
}

void TQelSyntaxMemo::VertScrolled()
{
    m_top = VertPos();
    viewport()->update();
}

void TQelSyntaxMemo::resizeEvent(QResizeEvent* e)
{
    TQelScrollControl::resizeEvent(e);
    updateBars();
}

void TQelSyntaxMemo::clearErrorText()
{
    if (m_errorText.isEmpty()) return;
    m_errorText.clear();
    viewport()->update();
}

void TQelSyntaxMemo::SetErrorText(const QString& text)
{
    m_errorText = text;
    viewport()->update();
}

// The caret may stand beyond the end of a line, up to MaxColumns, but its row has to exist.
// Callers that change lines therefore do so first and call this last. Any error text disappears
// with the call.
void TQelSyntaxMemo::SetCaretPos(int column, int row, bool exact)
{
    clearErrorText();
    column = std::clamp(column, 1, MaxColumns);
    row = std::clamp(row, 1, lineCount());
    const QString& s = line(row);
    if (column - 1 < s.size() && isTrail(s[column - 1])) {
        // never between the halves of a character
        if (exact || column < m_col || column == MaxColumns)
            --column;
        else
            ++column;
    }
    m_col = column;
    m_row = row;
    // After a deletion m_top could lie beyond the last line.
    m_top = std::min(m_top, std::max(0, lineCount() - 1));
    const int vc = VisibleColumns();
    const int vr = VisibleRows();
    if (vc > 0 && vr > 0) { // laid out: scroll just enough to show the caret
        if (m_col - 1 < m_left)
            m_left = m_col - 1;
        else if (m_col > m_left + vc)
            m_left = m_col - vc;
        if (m_row - 1 < m_top)
            m_top = m_row - 1;
        else if (m_row > m_top + vr)
            m_top = m_row - vr;
    }
    // The ranges are updated before the positions are set, as the number of lines may have
    // changed. The positions are then read back, so that painting agrees with what the bars hold.
    updateBars();
    SetHorzPos(m_left);
    SetVertPos(m_top);
    m_left = HorzPos();
    m_top = VertPos();
    viewport()->update();
}

// Must run before the text changes. Only the first call after arming stores anything, so a run of
// typed characters becomes one undo step; caret keys, a mouse press and keys such as Enter arm it
// again.
void TQelSyntaxMemo::snapshot()
{
    if (!m_undoArmed) return;
    m_undoArmed = false;
    QString text;
    for (int r = 1; r <= lineCount(); ++r) {
        if (r > 1) text += u"\r\n"_s;
        text += line(r);
    }
    // Column and row take five places each, where Undo() cuts them off again: column 3, row 12
    // gives "    3   12". The text behind them is stored as cells, and the oldest steps go once
    // MaxUndo is passed.
    m_undo << QString::asprintf("%5d%5d", m_col, m_row) + text;
    while (m_undo.size() > MaxUndo) m_undo.removeFirst();
}

// The stored text is already in cells, so it goes back without toCells(). Lines are restored
// before the caret, because SetCaretPos() clamps to the lines present.
void TQelSyntaxMemo::Undo()
{
    if (m_undo.isEmpty()) return;
    const QString snap = m_undo.takeLast();
    const int col = snap.left(5).trimmed().toInt();
    const int row = snap.mid(5, 5).trimmed().toInt();
    m_lines = snap.mid(10).split(u"\r\n"_s);
    clearSelection();
    // Armed again so that the next edit stores the restored text as a step of its own.
    m_undoArmed = true;
    changed();
    SetCaretPos(col, row, true);
}

void TQelSyntaxMemo::changed()
{
    m_modified = true;
    recolour();
    updateBars();
    viewport()->update();
}

void TQelSyntaxMemo::clearSelection()
{
    // Columns count from 1, so an anchor column of 0 means that there is no selection.
    if (m_anchor.col != 0) viewport()->update();
    m_anchor = m_moving = Pos();
}

// Gives the ends in text order, since m_moving lies before m_anchor after selecting backwards. The
// column of the later end is exclusive.
void TQelSyntaxMemo::selectionRange(Pos& from, Pos& to) const
{
    from = m_anchor;
    to = m_moving;
    if (key(to) < key(from)) std::swap(from, to);
}

void TQelSyntaxMemo::SetSelection(int col1, int row1, int col2, int row2)
{
    m_anchor = {std::clamp(col1, 1, MaxColumns), std::clamp(row1, 1, lineCount())};
    SetCaretPos(col2, row2);
    // Read from the caret after the move, because SetCaretPos() may have clamped the position or
    // moved it off the second half of a character.
    m_moving = {m_col, m_row};
    viewport()->update();
}

void TQelSyntaxMemo::SelectAll()
{
    SetSelection(1, 1, trimmedLength(lineCount()) + 1, lineCount());
}

// With "abcd" and "ef" selected from column 3 of row 1 to column 2 of row 2, the parts are "cd"
// and "e". Either end may lie beyond its line, hence the limits on the length.
QString TQelSyntaxMemo::SelText() const
{
    if (!HasSelection()) return QString();
    Pos from, to;
    selectionRange(from, to);
    QStringList parts;
    for (int r = from.row; r <= to.row; ++r) {
        const QString& s = line(r);
        const int a = r == from.row ? from.col - 1 : 0;
        const int b = r == to.row ? to.col - 1 : int(s.size());
        parts << fromCells(s.mid(a, std::max(0, std::min<int>(b, int(s.size())) - a)));
    }
    return parts.join(u"\r\n"_s);
}

// row0, counted from 0, is the row in which the edit began; the removed and added rows follow it.
// With row0 = 2, removed = 1 and added = 3, a bookmark on 3 is cleared and one on 5 moves to 7.
// Pass the row above to drop a whole line.
void TQelSyntaxMemo::moveBookmarks(int row0, int removed, int added)
{
    for (int& b : m_bookmarks) {
        if (b < 0 || b <= row0) continue;
        if (b <= row0 + removed)
            b = -1;
        else
            b += added - removed;
    }
}

// Expects from before to and a snapshot already taken. In "abXYcd", replacing columns 3 to 5 with
// "1", line feed, "23" gives "ab1" and "23cd", and the caret goes behind the 3, to column 3 of the
// next row.
void TQelSyntaxMemo::replaceRange(Pos from, Pos to, const QString& cells)
{
    // pad the start line up to the caret
    QString& first = line(from.row);
    if (first.size() < from.col - 1) first += QString(from.col - 1 - first.size(), u' ');
    const QString head = first.left(from.col - 1);
    const QString& last = line(to.row);
    const QString tail = to.col - 1 < last.size() ? last.mid(to.col - 1) : QString();
    const QStringList parts = (head + cells).split(u'\n');
    // parts stays without the tail, because the caret position below is measured from the end of
    // the inserted text.
    QStringList newLines = parts;
    newLines.last() += tail;
    const int removed = to.row - from.row;
    // Index from.row is the line after the first one; the following lines move up to it, so the
    // index stays the same.
    for (int i = 0; i < removed; ++i) m_lines.removeAt(from.row);
    m_lines[from.row - 1] = newLines[0];
    for (int i = 1; i < newLines.size(); ++i) m_lines.insert(from.row - 1 + i, newLines[i]);
    moveBookmarks(from.row - 1, removed, int(newLines.size()) - 1);
    m_anchor = m_moving = Pos();
    const int row = from.row + int(parts.size()) - 1;
    const int col = int(parts.last().size()) + 1;
    changed();
    SetCaretPos(col, row, true);
}

void TQelSyntaxMemo::deleteSelection()
{
    Pos from, to;
    selectionRange(from, to);
    snapshot();
    replaceRange(from, to, QString());
}

// Replaces the selection or, without one, inserts at the caret with an empty range. Line breaks
// are reduced to a line feed, the one form replaceRange() splits on. An empty text deletes the
// selection.
void TQelSyntaxMemo::InsertText(const QString& text)
{
    snapshot();
    QString cells = toCells(QString(text).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n'));
    Pos from{m_col, m_row}, to = from;
    if (HasSelection()) selectionRange(from, to);
    replaceRange(from, to, cells);
}

void TQelSyntaxMemo::CopyToClipboard()
{
    if (HasSelection()) QApplication::clipboard()->setText(SelText());
}

void TQelSyntaxMemo::CutToClipboard()
{
    if (!HasSelection()) return;
    CopyToClipboard();
    deleteSelection();
}

void TQelSyntaxMemo::PasteFromClipboard()
{
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard, or one without text, must not reach InsertText(), which would delete the
    // selection.
    if (!text.isEmpty()) InsertText(text);
}

// ---- Keys

bool TQelSyntaxMemo::focusNextPrevChild(bool)
{
    // Refusing to pass the focus on lets the Tab key arrive in keyPressEvent(), where tabKey()
    // handles it.
    return false;
}

// Splits the line at the caret and gives the new line the indent of the left part. With "  abcd"
// and the caret in column 5, the rows become "  ab" and "  cd" and the caret goes to column 3. A
// selection is dropped, its text stays.
void TQelSyntaxMemo::enterKey()
{
    snapshot();
    QString& s = line(m_row);
    if (s.size() < m_col - 1) s += QString(m_col - 1 - s.size(), u' ');
    const QString left = s.left(m_col - 1);
    // When only blanks stand left of the caret, the caret column itself is the indent.
    int indent = m_col - 1;
    for (int i = 0; i < left.size(); ++i) {
        if (left[i] != u' ') {
            indent = i;
            break;
        }
    }
    // Copied before the insert, since s refers to an element of m_lines and must not be used once
    // the list has changed.
    const QString right = s.mid(m_col - 1);
    s = left;
    m_lines.insert(m_row, QString(indent, u' ') + right);
    moveBookmarks(m_row - 1, 0, 1);
    clearSelection();
    changed();
    SetCaretPos(indent + 1, m_row + 1, true);
}

// Aligns the caret with the next word start of the nearest line above that reaches it. Below "ab
// cd" with the caret in column 1, the scan passes "ab" and the two blanks to index 4, so target is
// 5 and four blanks go in.
void TQelSyntaxMemo::tabKey()
{
    int target = 0;
    for (int r = m_row - 1; r >= 1 && !target; --r) {
        const QString& s = line(r);
        // Also ensures that s[m_col - 1] below exists.
        if (trimmedLength(r) < m_col) continue;
        int i = m_col - 1;
        if (s[i] == u' ') {
            while (i < s.size() && s[i] == u' ') ++i;
        } else {
            while (i < s.size() && s[i] != u' ') ++i;
            while (i < s.size() && s[i] == u' ') ++i;
        }
        target = i + 1;
    }
    if (target > m_col) {
        InsertText(QString(target - m_col, u' '));
    } else if (HasSelection()) {
        InsertText(QString());
    }
}

void TQelSyntaxMemo::backspaceKey()
{
    clearErrorText();
    if (HasSelection()) {
        deleteSelection();
        return;
    }
    if (m_col == 1) {
        if (m_row == 1) return;
        snapshot();
        // The line above loses its trailing blanks first, so the two texts meet directly and the
        // caret goes to the seam.
        const int len = trimmedLength(m_row - 1);
        line(m_row - 1).truncate(len);
        line(m_row - 1) += line(m_row);
        m_lines.removeAt(m_row - 1);
        moveBookmarks(m_row - 2, 1, 0);
        changed();
        SetCaretPos(len + 1, m_row - 1, true);
        return;
    }
    const int first = firstNonBlank(m_row);
    const int len = trimmedLength(m_row);
    if (first && m_col != first) {
        // Beyond the end of the text there is nothing to delete, so just the caret moves, without
        // an undo step.
        if (m_col - 1 > len) {
            SetCaretPos(m_col - 1, m_row, true);
            return;
        }
        snapshot();
        int at = m_col - 2;
        QString& s = line(m_row);
        int count = 1;
        // The cell left of the caret may be a second half; then its first half goes too. With a,
        // é, Filler and the caret in column 4, at goes from 2 to 1, two cells are removed and the
        // caret lands in column 2.
        if (at > 0 && isTrail(s[at])) {
            --at;
            count = 2;
        }
        s.remove(at, count);
        changed();
        SetCaretPos(at + 1, m_row, true);
        return;
    }
    // unindent to the nearest line above with a smaller indent
    const int indent = m_col - 1;
    // Reached when the caret is at the first text of its line or the line is blank. With an indent
    // of 6 below lines indented 2 and then 6, target is 2: four blanks go and the caret lands in
    // column 3. Without a smaller indent above, target stays 0.
    int target = 0;
    for (int r = m_row - 1; r >= 1; --r) {
        const int f = firstNonBlank(r);
        if (f && f - 1 < indent) {
            target = f - 1;
            break;
        }
    }
    snapshot();
    QString& s = line(m_row);
    // Both ends are limited to the stored length, as a blank line may be shorter than the caret
    // column. In an empty line the count is 0 and only the caret moves.
    s.remove(target, std::min<int>(indent, int(s.size())) - std::min<int>(target, int(s.size())));
    changed();
    SetCaretPos(target + 1, m_row, true);
}

void TQelSyntaxMemo::deleteKey()
{
    clearErrorText();
    if (HasSelection()) {
        deleteSelection();
        return;
    }
    QString& s = line(m_row);
    // At or beyond the end of the text the next line is pulled up to the caret column; on the last
    // line nothing happens.
    if (m_col > trimmedLength(m_row)) {
        if (m_row == lineCount()) return;
        snapshot();
        // Brings the line to exactly the caret column, by cutting or padding. For "ab" with the
        // caret in column 4, a third cell is added and the next line's text starts in column 4.
        s.truncate(std::min<int>(int(s.size()), std::max(trimmedLength(m_row), m_col - 1)));
        if (s.size() < m_col - 1) s += QString(m_col - 1 - s.size(), u' ');
        QString next = line(m_row + 1);
        next.truncate(trimmedLength(m_row + 1));
        s += next;
        m_lines.removeAt(m_row);
        moveBookmarks(m_row - 1, 1, 0);
        changed();
        SetCaretPos(m_col, m_row, true);
        return;
    }
    snapshot();
    const int at = m_col - 1;
    // The first cell of a two-cell character takes its second with it, or a stray half would
    // remain.
    const int count = at + 1 < s.size() && isTrail(s[at + 1]) ? 2 : 1;
    s.remove(at, count);
    changed();
    SetCaretPos(m_col, m_row, true);
}

void TQelSyntaxMemo::unindentSelection()
{
    if (!HasSelection()) return;
    Pos from, to;
    selectionRange(from, to);
    // A selection that ends in column 1 holds nothing of that row, so the row is left alone.
    const int lastRow = to.col > 1 ? to.row : to.row - 1;
    if (lastRow < from.row) return;
    int remove = 2;
    for (int r = from.row; r <= lastRow; ++r) {
        const int f = firstNonBlank(r);
        // Takes the same number of blanks from the lines, at most two, so their relative indents
        // survive. Indents of 4 and 1 both lose 1; one line without an indent stops the whole
        // action. Blank lines set no limit.
        if (f) remove = std::min(remove, f - 1);
    }
    if (remove <= 0) return;
    snapshot();
    for (int r = from.row; r <= lastRow; ++r) {
        QString& s = line(r);
        int n = 0;
        while (n < remove && n < s.size() && s[n] == u' ') ++n;
        s.remove(0, n);
    }
    changed();
}

void TQelSyntaxMemo::deleteLine()
{
    snapshot();
    clearSelection();
    // The last line is emptied rather than removed, so the text keeps at least one line.
    if (m_row == lineCount()) {
        line(m_row).clear();
        changed();
        SetCaretPos(1, m_row, true);
        return;
    }
    m_lines.removeAt(m_row - 1);
    moveBookmarks(m_row - 2, 1, 0);
    changed();
    // The caret now stands in what was the next line, where its column may fall between the halves
    // of a character; SetCaretPos() corrects that.
    SetCaretPos(m_col, m_row);
}

void TQelSyntaxMemo::toggleBookmark(int n)
{
    const int here = m_row - 1;
    if (m_bookmarks[size_t(n)] == here) {
        m_bookmarks[size_t(n)] = -1;
    } else {
        // A line carries one bookmark at most, so a second number is refused there. A number
        // already set on another line moves here.
        for (int b : m_bookmarks)
            if (b == here) return;
        m_bookmarks[size_t(n)] = here;
    }
    viewport()->update();
}

void TQelSyntaxMemo::gotoBookmark(int n)
{
    const int b = m_bookmarks[size_t(n)];
    if (b < 0) return;
    clearSelection();
    SetCaretPos(1, b + 1);
}

// s[c - 2] is the cell left of column c. In "ab  cd" from column 5, the first loop passes the
// blanks to 3 and the second passes "ab" to 1. The search does not leave the row.
int TQelSyntaxMemo::wordStartBefore(int col, int row) const
{
    const QString& s = line(row);
    int c = std::min<int>(col, int(s.size()) + 1);
    while (c > 1 && !isWordChar(s[c - 2])) --c;
    while (c > 1 && isWordChar(s[c - 2])) --c;
    return c;
}

void TQelSyntaxMemo::handleNavigation(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const Pos before{m_col, m_row};
    int col = m_col, row = m_row;
    switch (e->key()) {
    case Qt::Key_Left:
        if (ctrl)
            col = wordStartBefore(col, row);
        else
            --col;
        break;
    case Qt::Key_Right:
        if (ctrl) {
            const QString* s = &line(row);
            // From the end of the text the jump goes on to the first word of the next row.
            if (col > trimmedLength(row)) {
                if (row < lineCount()) {
                    ++row;
                    col = 1;
                    s = &line(row);
                    while (col <= s->size() && !isWordChar((*s)[col - 1])) ++col;
                }
                break;
            }
            while (col <= s->size() && isWordChar((*s)[col - 1])) ++col;
            while (col <= s->size() && !isWordChar((*s)[col - 1])) ++col;
        } else {
            ++col;
        }
        break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Home:
        col = 1;
        if (ctrl) row = 1;
        break;
    case Qt::Key_End:
        if (ctrl) row = lineCount();
        col = trimmedLength(row) + 1;
        break;
    case Qt::Key_PageUp: {
        const int page = std::max(1, VisibleRows() - 1);
        m_top = std::max(0, m_top - page);
        SetVertPos(m_top);
        m_top = VertPos();
        // The page is scrolled first and the caret pulled into view only if it is now below it;
        // otherwise SetCaretPos() would scroll back.
        if (row > m_top + VisibleRows()) row = std::max(1, m_top + VisibleRows());
        break;
    }
    case Qt::Key_PageDown: {
        const int page = std::max(1, VisibleRows() - 1);
        const int maxTop = std::max(0, lineCount() - VisibleRows());
        if (m_top + page <= maxTop && row + page <= lineCount()) {
            m_top += page;
            row += page;
        } else {
            m_top = maxTop;
            row = lineCount();
        }
        SetVertPos(m_top);
        m_top = VertPos();
        break;
    }
    default: return;
    }
    // Limits what the cases above produced, so Left in column 1 or Up in row 1 may step out of
    // range first.
    SetCaretPos(col, row);
    if (shift) {
        // The first move with Shift fixes the anchor where the caret stood; later ones just move
        // the other end.
        if (!HasSelection()) m_anchor = before;
        m_moving = {m_col, m_row};
        viewport()->update();
    } else {
        clearSelection();
    }
    m_undoArmed = true;
}

// True means that the key was used up. On false keyPressEvent() ignores the event, so that it can
// go on to the parent widget.
bool TQelSyntaxMemo::handleEditing(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int k = e->key();
    if (ctrl && !(mods & Qt::AltModifier)) {
        const int digit = digitOfKey(k);
        if (digit >= 0) {
            if (shift)
                toggleBookmark(digit);
            else
                gotoBookmark(digit);
            return true;
        }
        if (!shift) {
            switch (k) {
            case Qt::Key_C:
            case Qt::Key_Insert: CopyToClipboard(); return true;
            case Qt::Key_X: CutToClipboard(); return true;
            case Qt::Key_V: PasteFromClipboard(); return true;
            case Qt::Key_Z: Undo(); return true;
            case Qt::Key_A: SelectAll(); return true;
            case Qt::Key_U: unindentSelection(); return true;
            case Qt::Key_Y: deleteLine(); return true;
            default: break;
            }
        }
        return false;
    }
    if (shift && !ctrl && (k == Qt::Key_Delete || k == Qt::Key_Insert)) {
        if (k == Qt::Key_Delete)
            CutToClipboard();
        else
            PasteFromClipboard();
        return true;
    }
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift) return false;
        enterKey();
        // Armed after the edit, not before. An Enter that ends a typed run therefore shares its
        // undo step with the run, while the text typed next starts a new one. The same holds for
        // the keys below.
        m_undoArmed = true;
        return true;
    case Qt::Key_Tab:
        if (shift) return false;
        tabKey();
        m_undoArmed = true;
        return true;
    case Qt::Key_Backspace:
        backspaceKey();
        m_undoArmed = true;
        return true;
    case Qt::Key_Delete:
        deleteKey();
        m_undoArmed = true;
        return true;
    case Qt::Key_Insert: m_undoArmed = true; return true;
    default: break;
    }
    const QString text = e->text();
    if (text.isEmpty()) return false;
    // Control characters and DEL are not inserted as text.
    for (QChar c : text)
        if (c.unicode() < 32 || c == QChar(0x7F)) return false;
    InsertText(text);
    return true;
}

void TQelSyntaxMemo::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // With Alt the key falls through to handleEditing(), which refuses it, and so ends up
        // ignored.
        if (e->modifiers() & Qt::AltModifier) break;
        handleNavigation(e);
        e->accept();
        return;
    default: break;
    }
    if (handleEditing(e)) {
        e->accept();
        return;
    }
    e->ignore();
}

void TQelSyntaxMemo::inputMethodEvent(QInputMethodEvent* e)
{
    // Only committed text enters the document; text still being composed is not shown.
    if (!e->commitString().isEmpty()) InsertText(e->commitString());
    e->accept();
}

QVariant TQelSyntaxMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle)
        return QRect(m_charW * (m_col - m_left - 1) + GutterWidth(), (m_row - m_top - 1) * m_charH, 2, m_charH);
    return TQelScrollControl::inputMethodQuery(query);
}

// ---- Mouse

TQelSyntaxMemo::Pos TQelSyntaxMemo::cellAt(const QPoint& p) const
{
    // Points in the gutter or above the view count as the first visible column or row. With a
    // gutter of 30 and cells 8 wide, x = 50 gives 20 / 8 = 2, which is column 3 at m_left 0. The
    // result may lie beyond the text; SetCaretPos() limits it.
    return {std::max(0, p.x() - GutterWidth()) / m_charW + m_left + 1, std::max(0, p.y()) / m_charH + m_top + 1};
}

void TQelSyntaxMemo::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    clearSelection();
    const Pos p = cellAt(e->position().toPoint());
    SetCaretPos(p.col, p.row);
    m_dragging = true;
    m_undoArmed = true;
}

void TQelSyntaxMemo::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging) return;
    // On the first move the caret still stands where the button went down, which makes that place
    // the anchor.
    const Pos before{m_col, m_row};
    const Pos p = cellAt(e->position().toPoint());
    if (p.col == m_col && p.row == m_row) return;
    // A position outside the view scrolls the text, so a drag can select beyond the visible rows.
    SetCaretPos(p.col, p.row);
    if (!HasSelection()) m_anchor = before;
    m_moving = {m_col, m_row};
    viewport()->update();
}

void TQelSyntaxMemo::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void TQelSyntaxMemo::selectWordAt(Pos p)
{
    const int row = std::clamp(p.row, 1, lineCount());
    const QString& s = line(row);
    // One column further, so that the search includes the clicked cell itself. On a blank it finds
    // the word before it: column 4 of "ab  cd" selects "ab".
    int start = wordStartBefore(p.col + 1, row);
    int end = start;
    while (end <= s.size() && isWordChar(s[end - 1])) ++end;
    if (end == start) return;
    SetSelection(start, row, end, row);
}

void TQelSyntaxMemo::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // Keeps small movements after the double click from changing the word selection.
    m_dragging = false;
    selectWordAt(cellAt(e->position().toPoint()));
}

void TQelSyntaxMemo::wheelEvent(QWheelEvent* e)
{
    // Qt reports 120 for a usual wheel notch, which scrolls one line here. The caret stays in its
    // place and may leave the view.
    const int notches = e->angleDelta().y() / 120;
    SetVertPos(VertPos() - notches);
    e->accept();
}

void TQelSyntaxMemo::focusInEvent(QFocusEvent* e)
{
    TQelScrollControl::focusInEvent(e);
    m_focused = true;
    viewport()->update();
}

void TQelSyntaxMemo::focusOutEvent(QFocusEvent* e)
{
    TQelScrollControl::focusOutEvent(e);
    m_focused = false;
    viewport()->update();
}

// ---- Painting

void TQelSyntaxMemo::paintEvent(QPaintEvent*)
{
    // Paints from back to front: background and gutter, the text cells, bookmarks, caret and last
    // the error bar, which covers the rows at the bottom.
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    p.fillRect(client, palette().color(QPalette::Base));
    const int gw = GutterWidth();
    if (gw) {
        p.fillRect(QRect(0, 0, gw - 2, client.height()), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(gw - 4, 0, gw - 4, client.height());
    }
    Pos selFrom, selTo;
    const bool sel = HasSelection();
    if (sel) selectionRange(selFrom, selTo);
    auto selected = [&](int col, int row) {
        if (!sel) return false;
        const int k = key({col, row});
        // The end is exclusive, as in SelText(), so the cell at the later end is not highlighted.
        return k >= key(selFrom) && k < key(selTo);
    };
    const QColor hl = palette().color(QPalette::Highlight);
    const QColor hlText = palette().color(QPalette::HighlightedText);
    // One row and one column more than fit completely, for those cut off at the edge.
    const int rows = VisibleRows() + 1;
    const int cols = VisibleColumns() + 1;
    p.setClipRect(QRect(gw, 0, client.width() - gw, client.height()));
    for (int i = 0; i < rows; ++i) {
        const int row = m_top + 1 + i;
        if (row > lineCount()) break;
        const int y = i * m_charH;
        const QString& s = line(row);
        // A row selected from its first column is highlighted beyond its text up to the right
        // edge, so empty lines in a selection show too.
        const bool pad = selected(1, row);
        for (int j = 0; j < cols; ++j) {
            const int col = m_left + 1 + j;
            const int x = gw + j * m_charW;
            if (col > s.size()) {
                if (pad) p.fillRect(QRect(x, y, client.width() - x, m_charH), hl);
                break;
            }
            const QChar c = s[col - 1];
            int cls = ClassAt(col, row);
            // The classes can also hold codes of control characters, such as 9 for a tab, which
            // must not be used as an index into m_fonts.
            if (cls != scComment && cls != scKeyword && cls != scString && cls != scNumber) cls = scText;
            const bool on = selected(col, row);
            if (isTrail(c)) {
                // The second half is drawn along with the first. Only when the view begins at the
                // second half does its highlight have to be filled here.
                if (j == 0 && on) p.fillRect(QRect(x, y, m_charW, m_charH), hl);
                continue;
            }
            const int w = col < s.size() && isTrail(s[col]) ? 2 * m_charW : m_charW;
            if (on) p.fillRect(QRect(x, y, w, m_charH), hl);
            if (c == u' ') continue;
            QColor color = palette().color(QPalette::Text);
            if (cls == scComment || cls == scString) color = clNavy;
            if (cls == scNumber) color = clGreen;
            p.setPen(on ? hlText : color);
            p.setFont(m_fonts[size_t(cls)]);
            QString glyph(c);
            // The two halves of a surrogate pair must be drawn as one string to give a glyph.
            if (c.isHighSurrogate() && col < s.size()) glyph += s[col];
            p.drawText(QRect(x, y, w, m_charH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, glyph);
        }
    }
    p.setClipping(false);
    // bookmarks in the gutter
    if (gw) {
        QFont mark(u"Tahoma"_s, 7);
        mark.setBold(true);
        p.setFont(mark);
        for (int n = 0; n < 10; ++n) {
            const int b = m_bookmarks[size_t(n)];
            // Bookmarks and m_top both count rows from 0, so they compare directly.
            if (b < m_top || b >= m_top + rows) continue;
            const int y = (b - m_top) * m_charH;
            const int h = std::max(4, m_charH - 3);
            p.fillRect(QRect(13, y + 2, 11, h), Qt::black);
            p.fillRect(QRect(12, y + 1, 11, h), clGreen);
            p.setPen(Qt::white);
            p.drawText(QRect(14, y + 1, 9, h), Qt::AlignLeft | Qt::AlignVCenter, QString::number(n));
        }
    }
    // the caret
    if (m_focused && m_col > m_left) {
        const int x = m_charW * (m_col - m_left - 1) + gw;
        const int y = (m_row - m_top - 1) * m_charH;
        p.fillRect(QRect(x, y, 2, m_charH), palette().color(QPalette::Text));
    }
    if (!m_errorText.isEmpty()) {
        QFont f(u"Tahoma"_s, 8);
        f.setBold(true);
        const int h = QFontMetrics(f).boundingRect(u"|"_s).height() + 6;
        const QRect bar(0, client.height() - h, client.width(), h);
        p.fillRect(bar, clMaroon);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(bar.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_errorText);
    }
}
