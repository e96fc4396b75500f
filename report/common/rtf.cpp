/*
 * Converts between RTF bytes and a QTextDocument. Reading is one pass: run() takes the bytes in
 * turn, braces push and pop a State, control() hands control words to keyword(), and text bytes
 * gather in m_bytes until flush() decodes and inserts them. They must be flushed before the state
 * changes, or they would get the wrong font or colour. Writing goes over the document twice, first
 * to gather the font and colour tables that stand ahead of the text, then to write the paragraphs
 * with the codes that changed.
 */
#include "rtf.h"

#include "platform/textcodec.h"

#include <QColor>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// ---- Reading

enum class Dest { Text, FontTable, ColorTable, Skip };

// What a group inherits and gives back: "{" saves a copy and "}" restores it. The destination is
// part of it, so a skipped group ends by itself at its closing brace.
struct State {
    Dest dest = Dest::Text;
    int font = -1; // font number; -1 the default
    int size = 24; // half points
    bool bold = false, italic = false, underline = false;
    int color = 0;
    Qt::Alignment align = Qt::AlignLeft;
    int uc = 1;
};

struct FontEntry {
    int number = 0;
    int charset = 134;
    QString name;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Used for one run. It keeps a reference to the input, which must outlive it.
class Reader {
public:
    Reader(const QByteArray& in, QTextDocument& doc) : m_in(in), m_doc(doc), m_cursor(&doc) { }

    // Gives false for a missing "{\rtf" header or groups nested too deep. Input that breaks off
    // early still counts as read, with the text found so far.
    bool run()
    {
        qsizetype start = 0;
        while (start < m_in.size() && (m_in[start] == ' ' || m_in[start] == '\r' || m_in[start] == '\n'))
            ++start;
        if (!m_in.mid(start, 5).startsWith("{\\rtf")) return false;
        m_pos = start;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (c == '{') {
                // The bytes read so far belong to the outer group and take its format.
                flush();
                m_skip = 0;
                if (m_stack.size() >= QelRtfMaxDepth) return false;
                m_stack.append(m_state);
                m_ignorable = false;
            } else if (c == '}') {
                flush();
                m_skip = 0;
                // Closes a font entry that has no final ";"; after a ";" the entry is already
                // closed and this does nothing.
                endFontEntry();
                if (m_stack.isEmpty()) break;
                if (m_stack.size() == 1) {
                    // The document's group ends: the last paragraph keeps
                    // the alignment set inside it.
                    setAlignment();
                    // Whatever follows the document's closing brace is ignored.
                    return true;
                }
                m_state = m_stack.takeLast();
            } else if (c == '\\') {
                control();
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks only lay out the file; paragraphs come from \par.
                continue;
            } else {
                byte(c);
            }
        }
        flush();
        setAlignment();
        return true;
    }

private:
    void byte(char c)
    {
        // A \'xx escape arrives here as well, so it counts as one fallback character.
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        switch (m_state.dest) {
        case Dest::Text:
            // Collected rather than decoded at once, since a character may take two bytes that
            // arrive one by one.
            m_bytes.append(c);
            break;
        case Dest::FontTable:
            if (c == ';')
                endFontEntry();
            else
                m_fontName.append(c);
            break;
        case Dest::ColorTable:
            if (c == ';') {
                // An entry without components becomes an invalid colour that still takes up an
                // index: after "\colortbl ;\red255;" index 0 is automatic and \cf1 is red.
                m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
            break;
        case Dest::Skip:
            break;
        }
    }

    void control()
    {
        if (m_pos >= m_in.size()) return;
        const char c = m_in[m_pos];
        if (!isLetter(c)) {
            ++m_pos;
            symbol(c);
            return;
        }
        QByteArray word;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]) && word.size() < 32)
            word.append(m_in[m_pos++]);
        while (m_pos < m_in.size() && isLetter(m_in[m_pos])) // an overlong word is cut
            ++m_pos;
        std::optional<int> param;
        bool negative = false;
        // A hyphen belongs to the number only before a digit; otherwise it stays in the input as
        // text.
        if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        if (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            qint64 v = 0;
            int digits = 0;
            while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
                // Digits after the tenth are read but not added, which keeps v far from overflow;
                // the clamp then makes it fit an int.
                if (digits++ < 10) v = v * 10 + (m_in[m_pos] - '0');
                ++m_pos;
            }
            v = std::clamp<qint64>(negative ? -v : v, -1000000000, 1000000000);
            param = int(v);
        }
        // One blank ends the control word and is not text; a second one would be.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
        // Text before the control word must be inserted before the word changes the format.
        flush();
        // A control word counts as one fallback character. \bin is carried out all the same, as
        // its raw bytes would otherwise be parsed as RTF.
        if (m_skip > 0 && word != "bin") {
            --m_skip;
            return;
        }
        keyword(word, param);
    }

    void symbol(char c)
    {
        if (c == '\'') {
            int v = -1;
            if (m_pos + 1 < m_in.size()) {
                const int hi = hexValue(m_in[m_pos]), lo = hexValue(m_in[m_pos + 1]);
                if (hi >= 0 && lo >= 0) v = hi * 16 + lo;
            }
            if (v < 0) return; // a damaged escape is dropped
            m_pos += 2;
            // Goes in without a flush, so that neighbouring escapes join: \'d6 and \'d0 are
            // decoded together as one GBK character.
            byte(char(v));
            return;
        }
        if (c == '*') {
            // Holds for the next control word, which keyword() checks and clears.
            m_ignorable = true;
            return;
        }
        if (c == '\r' || c == '\n') {
            flush();
            // A backslash before a line break means the same as \par.
            keyword("par", std::nullopt);
            return;
        }
        flush();
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        if (c == '\\' || c == '{' || c == '}')
            byte(c);
        else if (c == '~')
            text(QString(QChar(0xA0)));
        else if (c == '_')
            text(QString(QChar(0x2011)));
    }

    void keyword(const QByteArray& w, std::optional<int> param)
    {
        const bool ignorable = m_ignorable;
        m_ignorable = false;
        // Nothing inside a skipped group has an effect, but binary data must still be jumped over,
        // since it may contain braces.
        if (m_state.dest == Dest::Skip) {
            if (w == "bin") skipBinary(param.value_or(0));
            return;
        }
        // Groups whose content is not body text. The test comes before the table and format words,
        // so their text never reaches the document.
        static const char* const kSkipped[] = {"stylesheet",   "info",      "pict",       "object",
                                               "header",       "headerl",   "headerr",    "headerf",
                                               "footer",       "footerl",   "footerr",    "footerf",
                                               "footnote",     "fldinst",   "themedata",  "colorschememapping",
                                               "latentstyles", "datastore", "listtable",  "listoverridetable",
                                               "rsidtbl",      "generator", "pntext",     "pntxta",
                                               "pntxtb",       "xmlnsdecl", "filetbl",    "revtbl",
                                               "mmathPr",      "userprops", "nonshppict", "template",
                                               "comment"};
        if (w == "fonttbl") {
            m_state.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            m_state.dest = Dest::ColorTable;
            return;
        }
        for (const char* s : kSkipped)
            if (w == s) {
                m_state.dest = Dest::Skip;
                return;
            }
        // A destination marked with \* is optional, and one not handled above is skipped to the
        // end of its group.
        if (ignorable && w != "ud" && w != "upr") {
            m_state.dest = Dest::Skip;
            return;
        }
        if (w == "bin") {
            skipBinary(param.value_or(0));
            return;
        }
        // A switch without a number means on, so \b acts as \b1 and \b0 turns bold off.
        const int p = param.value_or(1);
        if (m_state.dest == Dest::FontTable) {
            if (w == "f") {
                endFontEntry();
                // The charset starts from the code page, so \ansicpg has an effect here only if it
                // came before the font table.
                m_font = FontEntry{p, m_codepage == 936 ? 134 : 0, {}};
                m_inFont = true;
            } else if (w == "fcharset") {
                m_font.charset = p;
            }
            return;
        }
        if (m_state.dest == Dest::ColorTable) {
            const int v = std::clamp(p, 0, 255);
            if (w == "red") {
                m_red = v;
                m_colorSet = true;
            } else if (w == "green") {
                m_green = v;
                m_colorSet = true;
            } else if (w == "blue") {
                m_blue = v;
                m_colorSet = true;
            }
            return;
        }
        if (w == "ansicpg")
            m_codepage = p;
        else if (w == "deff")
            m_defaultFont = p;
        else if (w == "f")
            m_state.font = p;
        else if (w == "fs")
            m_state.size = p > 0 && p <= 3276 ? p : 24;
        else if (w == "b")
            m_state.bold = p != 0;
        else if (w == "i")
            m_state.italic = p != 0;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth")
            m_state.underline = p != 0;
        else if (w == "ulnone")
            m_state.underline = false;
        else if (w == "cf")
            m_state.color = p;
        else if (w == "plain") {
            // Resets the character format alone; the alignment stays until \pard or another
            // alignment word.
            m_state.font = -1;
            m_state.size = 24;
            m_state.bold = m_state.italic = m_state.underline = false;
            m_state.color = 0;
        } else if (w == "pard")
            m_state.align = Qt::AlignLeft;
        else if (w == "ql")
            m_state.align = Qt::AlignLeft;
        else if (w == "qc")
            m_state.align = Qt::AlignHCenter;
        else if (w == "qr")
            m_state.align = Qt::AlignRight;
        else if (w == "qj")
            m_state.align = Qt::AlignJustify;
        else if (w == "par") {
            // The alignment in force at the end of a paragraph applies to the whole of it, so it
            // is set just before the next block is opened.
            setAlignment();
            m_cursor.insertBlock();
        } else if (w == "line")
            text(QString(QChar::LineSeparator));
        else if (w == "tab")
            text(QStringLiteral("\t"));
        else if (w == "uc")
            m_state.uc = std::clamp(p, 0, 10);
        else if (w == "u" && param) {
            // The number is a signed 16-bit value: -3 stands for 65533. Zero and values out of
            // range insert nothing, yet their fallback is still skipped.
            const int code = *param < 0 ? *param + 65536 : *param;
            if (code > 0 && code <= 0xFFFF) text(QString(QChar(char16_t(code))));
            m_skip = m_state.uc;
        } else if (w == "emdash")
            text(QString(QChar(0x2014)));
        else if (w == "endash")
            text(QString(QChar(0x2013)));
        else if (w == "bullet")
            text(QString(QChar(0x2022)));
        else if (w == "lquote")
            text(QString(QChar(0x2018)));
        else if (w == "rquote")
            text(QString(QChar(0x2019)));
        else if (w == "ldblquote")
            text(QString(QChar(0x201C)));
        else if (w == "rdblquote")
            text(QString(QChar(0x201D)));
    }

    void skipBinary(int n)
    {
        // A count larger than the rest of the input stops at its end.
        if (n > 0) m_pos += std::min<qsizetype>(n, m_in.size() - m_pos);
    }

    void endFontEntry()
    {
        // May be called when no entry is open, as both ";" and "}" lead here.
        if (!m_inFont) return;
        m_inFont = false;
        QByteArray name = m_fontName.trimmed();
        m_fontName.clear();
        m_font.name = decode(name, m_font.charset);
        // A number defined twice keeps the later definition.
        for (FontEntry& f : m_fonts)
            if (f.number == m_font.number) {
                f = m_font;
                return;
            }
        // The cap bounds the table, which fontOf() searches from the start for each run of text.
        if (m_fonts.size() < 4096) m_fonts.append(m_font);
    }

    const FontEntry* fontOf(int number) const
    {
        for (const FontEntry& f : m_fonts)
            if (f.number == number) return &f;
        return nullptr;
    }

    QString decode(const QByteArray& bytes, int charset) const
    {
        // Charsets 0 and 2 are read as Latin-1 unless the document is in code page 936; any other
        // charset is decoded as GBK.
        if ((charset == 0 || charset == 2) && m_codepage != 936) return QString::fromLatin1(bytes);
        return plat::codec::fromGbk(bytes);
    }

    QTextCharFormat format() const
    {
        QTextCharFormat f;
        const FontEntry* font = fontOf(m_state.font >= 0 ? m_state.font : m_defaultFont);
        if (font && !font->name.isEmpty()) f.setFontFamilies(QStringList{font->name});
        f.setFontPointSize(m_state.size / 2.0);
        f.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(m_state.italic);
        f.setFontUnderline(m_state.underline);
        // Index 0, an index outside the table and an automatic entry leave the foreground unset,
        // so the text takes the default colour.
        if (m_state.color > 0 && m_state.color < m_colors.size() && m_colors.at(m_state.color).isValid())
            f.setForeground(m_colors.at(m_state.color));
        return f;
    }

    void flush()
    {
        if (m_bytes.isEmpty()) return;
        const QByteArray bytes = m_bytes;
        // Emptied first, so the same bytes cannot be inserted twice.
        m_bytes.clear();
        const FontEntry* font = fontOf(m_state.font >= 0 ? m_state.font : m_defaultFont);
        // A font missing from the table is decoded as charset 134, that is as GBK.
        QString s = decode(bytes, font ? font->charset : 134);
        s.remove(QChar(0));
        text(s);
    }

    void text(const QString& s)
    {
        // Characters produced inside tables and skipped groups end here.
        if (m_state.dest != Dest::Text || s.isEmpty()) return;
        m_cursor.insertText(s, format());
    }

    void setAlignment()
    {
        QTextBlockFormat f = m_cursor.blockFormat();
        f.setAlignment(m_state.align);
        m_cursor.setBlockFormat(f);
    }

    const QByteArray& m_in;
    QTextDocument& m_doc;
    QTextCursor m_cursor;
    qsizetype m_pos = 0;
    State m_state;
    QList<State> m_stack;
    bool m_ignorable = false;
    int m_skip = 0;
    QByteArray m_bytes;
    int m_codepage = 936;
    int m_defaultFont = 0;
    QList<FontEntry> m_fonts;
    FontEntry m_font;
    QByteArray m_fontName;
    bool m_inFont = false;
    QList<QColor> m_colors;
    // The colour entry being read; its ";" stores it and clears these.
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
};

// ---- Writing

// A family as the font table carries it: without ";", braces, backslashes
// and control characters, characters outside code page 936 as "?", no
// blanks at either end.
QString tableName(const QString& family)
{
    QString out;
    for (const QChar c : family) {
        const char16_t u = c.unicode();
        // These would end the entry or be taken as RTF syntax when the table is read back.
        if (u == ';' || u == '\\' || u == '{' || u == '}' || u < 0x20 || u == 0x7F) continue;
        if (u < 0x80) {
            out += c;
            continue;
        }
        const QByteArray gbk = c.isSurrogate() ? QByteArray() : plat::codec::toGbk(QString(c));
        out += gbk.size() == 2 && plat::codec::fromGbk(gbk) == QString(c) ? c : QChar(u'?');
    }
    qsizetype b = 0, e = out.size();
    while (b < e && out.at(b) == u' ')
        ++b;
    while (e > b && out.at(e - 1) == u' ')
        --e;
    return out.mid(b, e - b);
}

QString familyOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty()) {
        // Only the first family is written; a name with nothing left after cleaning falls back to
        // the document's font.
        const QString name = tableName(families.first());
        if (!name.isEmpty()) return name;
    }
    return tableName(doc.defaultFont().family());
}

int halfPointsOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    // Fonts sized in pixels report no point size, hence the two fallbacks. 10.5 points give 21,
    // and the upper limit is the one the reader accepts.
    double pt = f.fontPointSize();
    if (pt <= 0) pt = doc.defaultFont().pointSizeF();
    if (pt <= 0) pt = 12;
    return std::clamp(int(std::lround(pt * 2)), 1, 3276);
}

std::optional<QColor> colorOf(const QTextCharFormat& f)
{
    // No value means automatic, written as \cf0. Converting to RGB lets equal colours compare
    // equal.
    if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush) return std::nullopt;
    return f.foreground().color().toRgb();
}

// Text bytes: code page 936 where the character has a two-byte code,
// \uN otherwise.
void appendText(QByteArray& out, const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            // The blank ends the control word; without it a following letter would become part of
            // the word.
            out += "\\tab ";
        } else if (u == QChar::LineSeparator || u == '\n' || u == '\r') {
            out += "\\line ";
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (u < 0x20 || u == 0x7F || u == QChar::ObjectReplacementCharacter) {
            continue;
        } else {
            const QString one(c);
            const QByteArray gbk = c.isSurrogate() ? QByteArray() : plat::codec::toGbk(one);
            if (gbk.size() == 2 && plat::codec::fromGbk(gbk) == one) {
                for (char b : gbk)
                    out += "\\'" + QByteArray::number(quint8(b), 16).rightJustified(2, '0');
            } else {
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
    }
}

} // namespace

bool QelReadRtf(const QByteArray& rtf, QTextDocument& doc)
{
    doc.clear();
    Reader reader(rtf, doc);
    if (reader.run()) return true;
    // Removes what was read before the failure, so false leaves an empty document.
    doc.clear();
    return false;
}

QByteArray QelWriteRtf(const QTextDocument& doc)
{
    QStringList fonts;
    QList<QColor> colors;
    // Must skip the same fragments and derive fonts and colours in the same way as the second
    // pass, which looks up their indexes here.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QByteArray text;
            appendText(text, it.fragment().text());
            if (text.isEmpty()) continue; // written as nothing, see below
            const QTextCharFormat f = it.fragment().charFormat();
            const QString family = familyOf(f, doc);
            if (!fonts.contains(family)) fonts << family;
            if (const auto c = colorOf(f); c && !colors.contains(*c)) colors << *c;
        }
    // \deff0 refers to font 0, so the table needs one entry even without text.
    if (fonts.isEmpty()) fonts << tableName(doc.defaultFont().family());

    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
        appendText(out, fonts.at(i));
        out += ";}";
    }
    out += "}\r\n";
    if (!colors.isEmpty()) {
        // The leading ";" is the automatic colour, so the first real colour has index 1.
        out += "{\\colortbl ;";
        for (const QColor& c : std::as_const(colors))
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                QByteArray::number(c.blue()) + ';';
        out += "}\r\n";
    }
    out += "\\viewkind4\\uc1";

    // Empty at first, so the first fragment differs in everything and writes the full set of
    // codes.
    std::optional<int> font, size, color;
    std::optional<bool> bold, italic, underline;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Written between paragraphs and not after the last, which would add an empty one on
        // reading.
        if (b != doc.begin()) out += "\\par\r\n";
        // Resets the alignment but not the character format, so the values remembered above stay
        // valid across paragraphs.
        out += "\\pard";
        const Qt::Alignment align = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        else if (align & Qt::AlignRight)
            out += "\\qr";
        bool first = true;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // A fragment of characters the format leaves out writes nothing.
            QByteArray text;
            appendText(text, frag.text());
            if (text.isEmpty()) continue;
            const QTextCharFormat f = frag.charFormat();
            QByteArray codes;
            const int fi = int(fonts.indexOf(familyOf(f, doc)));
            if (font != fi) codes += "\\f" + QByteArray::number(*(font = fi));
            const int hp = halfPointsOf(f, doc);
            if (size != hp) codes += "\\fs" + QByteArray::number(*(size = hp));
            // Weights above Medium count as bold, so a semi-bold text reads back as bold.
            const bool fb = f.fontWeight() > QFont::Medium;
            if (bold != fb) codes += (bold = fb).value() ? "\\b" : "\\b0";
            const bool fit = f.fontItalic();
            if (italic != fit) codes += (italic = fit).value() ? "\\i" : "\\i0";
            const bool fu = f.fontUnderline();
            if (underline != fu) codes += (underline = fu).value() ? "\\ul" : "\\ulnone";
            const auto c = colorOf(f);
            // Shifted by one for the automatic entry: the first colour in the list is \cf1, no
            // colour \cf0.
            const int ci = c ? int(colors.indexOf(*c)) + 1 : 0;
            if (color != ci) codes += "\\cf" + QByteArray::number(*(color = ci));
            if (!codes.isEmpty()) {
                // The reader takes this blank as the end of the last code, so it does not show up
                // in the text.
                out += codes + ' ';
            } else if (first) {
                // Text that would run on into the paragraph's control word.
                const char c = text.at(0);
                // "Hello" straight after \pard would read as the word "pardHello", and a leading
                // blank would be lost as its delimiter.
                if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-') out += ' ';
            }
            first = false;
            out += text;
        }
    }
    out += "\r\n}\r\n";
    return out;
}
