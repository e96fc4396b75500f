// Language definitions, the XML reader, the tokenizer and the script editor's keys.
#include "../support/fixture.h"
#include "designer/qellanguages.h"
#include "designer/qelsyntaxmemo.h"
#include "report/common/qelerror.h"

#include <QApplication>
#include <QBuffer>
#include <QInputMethodEvent>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// ---- XML reader

TEST(XmlReader, ReadsTrees)
{
    // The closing "</A>" of the third row shows that tag names match without regard to case. In
    // the row with ld="0" only that attribute goes and the blank before k stays, hence the text [
    // k="v"]. The last two rows expect an empty string, so Root() must return an item with no name
    // rather than null.
    struct Case {
        const char* xml;
        const char* tree; // name[text](children) depth first
    } cases[] = {
        // comments wherever a tag may stand, a "<" inside one too
        {"<!-- a --><?xml version=\"1.0\"?><!-- b --><a><!-- <b> --><b/><!--x--></a><!-- c -->", "a(b)"},
        // the stream's end closes every open element
        {"<?xml?><a><b><c/>", "a(b(c))"},
        {"<?xml?><a><b></b><c x=\"1\"/></A>", "a(b,c[x=\"1\"])"},
        {"<?xml?><a ><b /></a>", "a(b)"},
        // ld="0" is dropped, other attributes stay
        {"<?xml?><a ld=\"0\" k=\"v\"/>", "a[ k=\"v\"]"},
        {"<?xml?>", ""},
        {"<?xml?>text only", ""},
    };
    // A std::function, not auto, because the lambda calls itself and a lambda held in auto cannot
    // be named inside its own initializer. Text goes in brackets before the children, so
    // <a><b/></a> gives a(b).
    std::function<QString(TQelXMLItem*)> dump = [&](TQelXMLItem* item) {
        QString s = item->Name;
        if (!item->Text.isEmpty()) s += u'[' + item->Text + u']';
        if (item->Count()) {
            QStringList kids;
            for (int i = 0; i < item->Count(); ++i) {
                // Checked at each level, since the dump itself goes only from parent to child and
                // would not show a wrong back pointer.
                EXPECT_EQ(item->Item(i)->Parent, item);
                kids << dump(item->Item(i));
            }
            s += u'(' + kids.join(u',') + u')';
        }
        return s;
    };
    for (const Case& c : cases) {
        TQelXMLDocument doc;
        doc.LoadFromText(QString::fromUtf8(c.xml));
        EXPECT_EQ(dump(doc.Root()), QString::fromUtf8(c.tree)) << c.xml;
    }
}

TEST(XmlReader, InvalidFileFormat)
{
    const char* cases[] = {
        "",                                  // no header
        "<a/>",                              // the first tag is not the header
        "<?xml?><a <b/></a>",                // "<" inside a tag
        "<?xml?><a text=\"x",                // the stream ends inside a tag
        "<?xml?><a><!-- open comment <b/>",  // ... or inside a comment
        "<?xml?><a><b></a></b>",             // end tag of another element
    };
    for (const char* xml : cases) {
        TQelXMLDocument doc;
        // Caught by hand instead of with EXPECT_THROW because the message is compared as well.
        // ADD_FAILURE is reached only when the load returned normally.
        try {
            doc.LoadFromText(QString::fromUtf8(xml));
            ADD_FAILURE() << "loaded: " << xml;
        } catch (const EQelError& e) {
            EXPECT_EQ(e.message(), u"Invalid file format"_s) << xml;
        }
    }
}

TEST(XmlReader, AttributeValues)
{
    TQelXMLDocument doc;
    // In the first element addtext stands before text, so a lookup that merely searched for the
    // letters "text" would return A. The single quotes inside the value must not end it, and &#62;
    // becomes ">" only because its semicolon is there.
    doc.LoadFromText(u"<?xml?><r><e addtext=\"A\" text=\"'&#62;' expected\" n=\"&#20013;&#9\"/>"
                     u"<f addtext=\"only\"/><g TEXT=\"up\" t=\"&#62\"/></r>"_s);
    TQelXMLItem* r = doc.Root();
    ASSERT_EQ(r->Count(), 3);
    EXPECT_EQ(r->Item(0)->Prop(u"text"_s), u"'>' expected"_s);
    EXPECT_EQ(r->Item(0)->Prop(u"addtext"_s), u"A"_s);
    EXPECT_EQ(r->Item(0)->Prop(u"n"_s), u"中&#9"_s); // the second reference has no ";"
    // Prop gives an empty string for an attribute the element lacks; addtext alone does not count
    // as text. QString() compares equal to any empty string.
    EXPECT_EQ(r->Item(1)->Prop(u"text"_s), QString());
    EXPECT_EQ(r->Item(2)->Prop(u"Text"_s), u"up"_s);
    EXPECT_EQ(r->Item(2)->Prop(u"t"_s), u"&#62"_s);
    EXPECT_EQ(r->Find(u"G"_s), 2);
    EXPECT_EQ(r->Find(u"h"_s), -1);
    // FindItem, unlike Find, appends a missing child: the count goes from 3 to 4. For a name that
    // is there it returns the existing item, as the check with "E" shows.
    TQelXMLItem* h = r->FindItem(u"h"_s);
    EXPECT_EQ(r->Count(), 4);
    EXPECT_EQ(h->Count(), 0);
    EXPECT_EQ(r->FindItem(u"E"_s), r->Item(0));
    // moving a child between parents
    h->AddItem(r->Item(1));
    // AddItem took f out of its old parent, so r drops from 4 children to 3. The pointer h stays
    // valid although h itself moved up from index 3 to 2.
    EXPECT_EQ(r->Count(), 3);
    EXPECT_EQ(h->Item(0)->Name, u"f"_s);
    EXPECT_EQ(h->Item(0)->Parent, h);
}

TEST(XmlReader, PutsTheStreamBack)
{
    // The document begins at offset 2, so loading must start at the current position; from offset
    // 0 it would meet "xx". Afterwards the position is 2 again, neither 0 nor the end.
    QByteArray bytes("xx<?xml?><a/>");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(2);
    TQelXMLDocument doc;
    doc.LoadFromStream(buffer);
    EXPECT_EQ(doc.Root()->Name, u"a"_s);
    EXPECT_EQ(buffer.pos(), 2);
}

TEST(Languages, Registry)
{
    RegisterPascalScript();
    const QString first = GetLanguageDefinition(u"PascalScript"_s);
    // A second registration under a known name is ignored: the next check still gets the first
    // definition.
    RegisterLanguage(u"PascalScript"_s, u"<?xml?><language/>"_s);
    EXPECT_EQ(GetLanguageDefinition(u"PascalScript"_s), first);
    RegisterLanguage(u"NoParser"_s, u"<?xml?><language text=\"x\"><other/></language>"_s);
    QStringList names;
    GetLanguageNames(names);
    // Names come in the order of registration. The ignored second registration adds no entry, so
    // NoParser stands directly behind PascalScript.
    EXPECT_EQ(names.indexOf(u"PascalScript"_s) + 1, names.indexOf(u"NoParser"_s)) << names.join(u',').toStdString();
    EXPECT_THROW(GetLanguageDefinition(u"Basic"_s), EQelError);

    // the registered definition: its keywords and messages
    TQelXMLDocument doc;
    doc.LoadFromText(first);
    // FindItem creates what is missing, so a definition without one of these sections fails on a
    // count or a text and not on a null pointer.
    TQelXMLItem* parser = doc.Root()->FindItem(u"parser"_s);
    EXPECT_EQ(doc.Root()->Prop(u"text"_s), u"PascalScript"_s);
    EXPECT_EQ(parser->FindItem(u"keywords"_s)->Count(), 40); // the words listed for the language
    EXPECT_EQ(parser->FindItem(u"errors"_s)->FindItem(u"err20"_s)->Prop(u"text"_s), u"'>' expected"_s);

    // no "parser": no keywords, the other settings kept
    TQelSyntaxMemo memo;
    // The order of the languages matters here. NoParser must clear the 40 keywords left by
    // PascalScript while CommentLine1 keeps the "//" set before it, which only shows when another
    // language was active first.
    memo.SetLanguage(u"PascalScript"_s);
    EXPECT_EQ(memo.Parser().KeywordCount(), 40);
    memo.SetLanguage(u"NoParser"_s);
    EXPECT_EQ(memo.Parser().KeywordCount(), 0);
    EXPECT_EQ(memo.Parser().CommentLine1, u"//"_s);
    memo.SetLanguage(u"sql"_s);
    EXPECT_EQ(memo.Parser().KeywordCount(), 128);
    EXPECT_EQ(memo.Parser().CommentLine1, u"--"_s);
}

// ---- Tokenizer

QString classes(TQelfsParser& parser, const QString& text)
{
    QString s;
    // Colour returns one class code per character, and adding it to '0' makes the expectation
    // readable. Codes above 9 run on past the digits: a line feed, code 10, becomes ":". The cast
    // keeps a signed char from going negative.
    for (char c : parser.Colour(text)) s += QChar(u'0' + quint8(c));
    return s;
}

TEST(Tokenizer, Classes)
{
    RegisterPascalScript();
    TQelfsParser pascal;
    pascal.ApplyDefinition(GetLanguageDefinition(u"PascalScript"_s));
    TQelfsParser sql;
    sql.SetSQL();
    // The rows share two parsers, so each also relies on Colour starting afresh after the row
    // before. An unclosed Pascal quote falls back to plain text, as "'open" shows. In "1..2" the
    // first point is not taken into the number because another follows, which gives 6116.
    struct Case {
        TQelfsParser* parser;
        const char* text;
        const char* classes; // 1 text, 3 blank or comment, 4 keyword, 5 string, 6 number
    } cases[] = {
        {&pascal, "begin", "44444"},
        {&pascal, "BEGIN", "44444"},
        {&pascal, "begin_x", "1111111"},
        {&pascal, "{ x }a", "333331"},
        {&pascal, "(* x *)", "3333333"},
        {&pascal, "// x", "3333"},
        {&pascal, "a // x\nb", "133333:1"}, // the line feed keeps its own code
        {&pascal, "$1F", "666"},
        {&pascal, "$G", "11"},
        {&pascal, "0x1F", "6111"},
        {&pascal, "x:=1.5e-3;", "1116666661"},
        {&pascal, "1..2", "6116"},
        {&pascal, "'it''s'", "5555555"},
        {&pascal, "#13#10", "555555"},
        {&pascal, "'a'#13'b';", "5555555551"},
        {&pascal, "'open", "11111"},
        {&pascal, "\"x\"", "111"},
        {&sql, "0x1F", "6666"},
        {&sql, "$1F", "161"},
        {&sql, "select -- note", "44444433333333"},
        {&sql, "/* c */from", "33333334444"},
        {&sql, "{ x }", "13131"},
        {&sql, "\"a\\\"b\"", "555555"},
        {&sql, "\"a\\n\"x", "555551"},
        {&sql, "'x'", "111"},
        {&sql, "BEGIN begin_x", "4444431111111"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classes(*c.parser, QString::fromUtf8(c.text)), QString::fromUtf8(c.classes)) << c.text;
}

TEST(Tokenizer, TokenTexts)
{
    TQelfsParser sql;
    sql.SetSQL();
    QString token;
    sql.SetText(u"0x1F"_s);
    ASSERT_TRUE(sql.GetNumber(token));
    // The token is normalised: the 0x prefix of the SQL form comes back as "$", the Pascal form of
    // the same number.
    EXPECT_EQ(token, u"$1F"_s);
    sql.SetText(u"\"a\\x41\\r\\q\""_s);
    ASSERT_TRUE(sql.GetString(token));
    // \x41 gives A and \r a carriage return; an escape with no meaning of its own, such as \q,
    // leaves just its letter.
    EXPECT_EQ(token, u"aA\rq"_s);
    TQelfsParser pascal;
    pascal.SetText(u"'it''s'#13#$0A'x"_s);
    ASSERT_TRUE(pascal.GetString(token));
    EXPECT_EQ(token, u"it's\r\n"_s);
    // The quoted part takes 7 characters, #13 takes 3 and #$0A takes 4, so 14 is the index of the
    // quote that opens 'x.
    EXPECT_EQ(pascal.Position, 14); // the open piece is not taken
}

// ---- Editor keys

class MemoKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPascalScript();
        memo.resize(600, 400);
        memo.SetLanguage(u"PascalScript"_s);
        // The window has to be active before setFocus, or hasFocus(), which SmartTab checks, would
        // stay false.
        ShowActive(&memo);
        memo.setFocus();
    }
    void set(const QStringList& lines, int col = 1, int row = 1)
    {
        // Lines go in first because SetCaretPos limits the row to the lines present. Column and
        // row count from 1.
        memo.SetLines(lines);
        memo.SetCaretPos(col, row);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1)
    {
        for (int i = 0; i < times; ++i) QTest::keyClick(&memo, k, mods);
    }
    void type(const QString& text) { QTest::keyClicks(&memo, text); }
    // x is the column and y the row, so QPoint(3, 2) means column 3 of the second line.
    QPoint caret() const { return {memo.CaretColumn(), memo.CaretRow()}; }
    TQelSyntaxMemo memo;
};

TEST_F(MemoKeys, EnterIndents)
{
    set({u"  begin"_s});
    key(Qt::Key_End);
    key(Qt::Key_Return);
    // Two blanks of indent put the caret in column 3. Typing the x then fills the columns before
    // it with blanks.
    EXPECT_EQ(caret(), QPoint(3, 2));
    type(u"x"_s);
    EXPECT_EQ(memo.Lines(), (QStringList{u"  begin"_s, u"  x"_s}));
    // split inside a line: the rest keeps the indent
    set({u"    ab cd"_s}, 8, 1);
    key(Qt::Key_Return);
    // The caret stood on the c in column 8. The blank left at the end of the first part is
    // dropped, and the rest gets the four blanks of the line it came from.
    EXPECT_EQ(memo.Lines(), (QStringList{u"    ab"_s, u"    cd"_s}));
    EXPECT_EQ(caret(), QPoint(5, 2));
    // from a blank start: the caret column decides
    set({u""_s}, 6, 1);
    key(Qt::Key_Return);
    EXPECT_EQ(caret(), QPoint(6, 2));
}

TEST_F(MemoKeys, SmartTab)
{
    set({u"if a  then"_s, u""_s}, 1, 2);
    // In "if a  then" the words start at columns 1, 4 and 7 and the text ends at 10. Each Tab goes
    // to the next word start of the line above, then to 11, just past its end, where further Tabs
    // have nowhere to go.
    const int stops[] = {4, 7, 11, 11};
    for (int stop : stops) {
        key(Qt::Key_Tab);
        EXPECT_EQ(memo.CaretColumn(), stop);
    }
    type(u"x"_s);
    EXPECT_EQ(memo.Lines()[1], QString(10, u' ') + u"x"_s);
    // from inside a run of blanks: to its end
    set({u"a    b"_s, u"  "_s}, 3, 2);
    key(Qt::Key_Tab);
    EXPECT_EQ(memo.CaretColumn(), 6);
    EXPECT_TRUE(memo.hasFocus()); // Tab stays in the editor
}

TEST_F(MemoKeys, BackspaceUnindentsAndJoins)
{
    set({u"begin"_s, u"  if a then"_s, u"    b := 1;"_s}, 5, 3);
    key(Qt::Key_Backspace);
    // With only blanks to its left the caret goes back to the nearest smaller indent above: 4 goes
    // to 2 for "  if a then", and the next press goes to 0 for "begin".
    EXPECT_EQ(memo.Lines()[2], u"  b := 1;"_s);
    EXPECT_EQ(caret(), QPoint(3, 3));
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo.Lines()[2], u"b := 1;"_s);
    EXPECT_EQ(caret(), QPoint(1, 3));
    key(Qt::Key_Backspace); // joins
    EXPECT_EQ(memo.Lines(), (QStringList{u"begin"_s, u"  if a thenb := 1;"_s}));
    // The line joined to has 11 characters, so the caret lands in column 12, at the seam. From
    // there Backspace removes a single character again, the n of "then".
    EXPECT_EQ(caret(), QPoint(12, 2));
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo.Lines()[1], u"  if a theb := 1;"_s);
    // a blank line unindents to the line above with a smaller indent
    set({u"  a"_s, u"      b"_s, u""_s}, 7, 3);
    key(Qt::Key_Backspace);
    // The line directly above has an indent of 6, which is not smaller than the caret's 6 blanks,
    // so it is skipped and "  a" gives column 3.
    EXPECT_EQ(caret(), QPoint(3, 3));
}

TEST_F(MemoKeys, DeleteJoins)
{
    set({u"ab  "_s, u"  cd  "_s, u"e"_s}, 1, 1);
    key(Qt::Key_End);
    EXPECT_EQ(caret(), QPoint(3, 1)); // after the last non-blank
    key(Qt::Key_Delete);
    // Two trailing and two leading blanks meet at the seam, yet only two remain, and the blanks
    // after cd are gone too.
    EXPECT_EQ(memo.Lines(), (QStringList{u"ab  cd"_s, u"e"_s}));
    EXPECT_EQ(caret(), QPoint(3, 1));
    set({u"ab"_s, u"cd"_s}, 6, 1);
    key(Qt::Key_Delete);
    // Three blanks are filled in, so that cd starts in column 6, where the caret stood beyond the
    // end of ab.
    EXPECT_EQ(memo.Lines(), (QStringList{u"ab   cd"_s}));
    key(Qt::Key_End);
    key(Qt::Key_Delete); // the last line: nothing to join
    EXPECT_EQ(memo.Lines(), (QStringList{u"ab   cd"_s}));
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(memo.Lines(), (QStringList{u"b   cd"_s}));
}

TEST_F(MemoKeys, CtrlUAndCtrlY)
{
    set({u"    a"_s, u"      b"_s, u"c"_s});
    key(Qt::Key_Down, Qt::ShiftModifier, 2); // ends at column 1 of the third line
    key(Qt::Key_U, Qt::ControlModifier);
    // Each press takes two columns. The third line stays out of it because the selection ends
    // before its first character.
    EXPECT_EQ(memo.Lines(), (QStringList{u"  a"_s, u"    b"_s, u"c"_s}));
    key(Qt::Key_U, Qt::ControlModifier);
    key(Qt::Key_U, Qt::ControlModifier);
    // The second press brings a to indent 0. The third finds nothing left to take from a and
    // therefore leaves b alone too, which keeps their relative indent.
    EXPECT_EQ(memo.Lines(), (QStringList{u"a"_s, u"  b"_s, u"c"_s}));
    set({u"  a"_s, u" b"_s});
    memo.SelectAll();
    key(Qt::Key_U, Qt::ControlModifier); // the smaller indent bounds it
    EXPECT_EQ(memo.Lines(), (QStringList{u" a"_s, u"b"_s}));

    set({u"a"_s, u"b"_s, u"c"_s}, 1, 2);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(memo.Lines(), (QStringList{u"a"_s, u"c"_s}));
    set({u"a"_s, u"b"_s}, 2, 2);
    key(Qt::Key_Y, Qt::ControlModifier);
    // Deleting the last line leaves an empty line in its place, and the caret returns to column 1.
    EXPECT_EQ(memo.Lines(), (QStringList{u"a"_s, u""_s}));
    EXPECT_EQ(caret(), QPoint(1, 2));
}

TEST_F(MemoKeys, BookmarksFollowTheirLines)
{
    set({u"a"_s, u"b"_s, u"c"_s}, 1, 3);
    key(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
    // Bookmark returns the line's index from 0, or -1 when unset, whereas the caret row counts
    // from 1: row 3 is index 2.
    EXPECT_EQ(memo.Bookmark(1), 2);
    key(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier); // the line already carries one
    EXPECT_EQ(memo.Bookmark(2), -1);
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_End);
    key(Qt::Key_Return);
    // Enter at the end of the first line pushed c from index 2 to 3. The two Ctrl+Y below delete
    // the new blank line and then b, each pulling the mark up by one.
    EXPECT_EQ(memo.Bookmark(1), 3);
    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(memo.Bookmark(1), 1);
    EXPECT_EQ(memo.Lines(), (QStringList{u"a"_s, u"c"_s}));
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(caret(), QPoint(1, 2));
    key(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier); // again on its line: removed
    EXPECT_EQ(memo.Bookmark(1), -1);
    // pasting lines above it
    key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Home, Qt::ControlModifier);
    memo.InsertText(u"x\ny\n"_s);
    // The inserted text holds two line feeds, so the marked line moves from index 1 to 3.
    EXPECT_EQ(memo.Bookmark(3), 3);
}

TEST_F(MemoKeys, CaretLimits)
{
    set({u"ab   "_s, u"x"_s});
    key(Qt::Key_End);
    EXPECT_EQ(caret(), QPoint(3, 1));
    memo.SetCaretPos(2000, 0);
    // Column 1024 is the right limit, and row 0 is raised to 1. The view scrolls to keep the caret
    // visible, and LeftColumn is 0 when it is not scrolled.
    EXPECT_EQ(caret(), QPoint(1024, 1));
    EXPECT_GT(memo.LeftColumn(), 0);
    memo.SetCaretPos(0, 5);
    EXPECT_EQ(caret(), QPoint(1, 2));
    EXPECT_EQ(memo.LeftColumn(), 0);
    // the caret may stand past the end; typing there pads the line
    memo.SetCaretPos(5, 2);
    type(u"y"_s);
    EXPECT_EQ(memo.Lines()[1], u"x   y"_s);
}

TEST_F(MemoKeys, ChineseTakesTwoColumns)
{
    set({u"a中b"_s});
    key(Qt::Key_Right);
    // The wide character fills columns 2 and 3, so the caret can stand at 2 or 4 but not at 3. For
    // a request of 3 the side depends on where the caret was before.
    EXPECT_EQ(memo.CaretColumn(), 2);
    key(Qt::Key_Right);
    EXPECT_EQ(memo.CaretColumn(), 4);
    key(Qt::Key_Left);
    EXPECT_EQ(memo.CaretColumn(), 2);
    memo.SetCaretPos(3, 1); // from the left: past it
    EXPECT_EQ(memo.CaretColumn(), 4);
    memo.SetCaretPos(3, 1); // from the right: before it
    EXPECT_EQ(memo.CaretColumn(), 2);
    key(Qt::Key_End);
    EXPECT_EQ(memo.CaretColumn(), 5);
    key(Qt::Key_Left);
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo.Lines(), (QStringList{u"ab"_s}));
    // Input methods deliver text as an event of their own, not as key presses. Two wide characters
    // inserted at column 2 move the caret by four columns, to 6.
    QInputMethodEvent ime; // what an input method commits
    ime.setCommitString(u"文字"_s);
    QApplication::sendEvent(&memo, &ime);
    EXPECT_EQ(memo.CaretColumn(), 6);
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    key(Qt::Key_Delete);
    EXPECT_EQ(memo.Lines(), (QStringList{u"a字b"_s}));
}

TEST_F(MemoKeys, UndoKeepsThe32Newest)
{
    set({u"x"_s}, 2, 1);
    type(u"abc"_s); // one step
    // Characters typed in a row share one step, and set() leaves no step behind, otherwise the
    // count would be higher.
    EXPECT_EQ(memo.UndoCount(), 1);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.Lines(), (QStringList{u"x"_s}));
    EXPECT_EQ(caret(), QPoint(2, 1));
    // Every Enter is a step of its own, so 33 of them exceed the limit by one and the state before
    // the first can no longer be reached.
    for (int i = 0; i < 33; ++i) key(Qt::Key_Return);
    EXPECT_EQ(memo.UndoCount(), 32); // the 33rd dropped the first
    key(Qt::Key_Z, Qt::ControlModifier, 32);
    EXPECT_EQ(memo.Lines().size(), 2); // the state after the first Enter
    EXPECT_EQ(caret(), QPoint(1, 2));
    // With the steps used up, a further undo changes nothing.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.Lines().size(), 2);
}

TEST_F(MemoKeys, ColoursFollowTyping)
{
    set({u""_s});
    type(u"begin x := $1F; // c"_s);
    // Columns count from 1: x is at 7, "$" at 12 and the second slash at 18.
    EXPECT_EQ(memo.ClassAt(1, 1), scKeyword);
    EXPECT_EQ(memo.ClassAt(7, 1), scText);
    EXPECT_EQ(memo.ClassAt(12, 1), scNumber);
    EXPECT_EQ(memo.ClassAt(18, 1), scComment);
    EXPECT_EQ(memo.ClassAt(40, 1), scText); // past the end
    memo.SetLanguage(u"SQL"_s);
    // The same text is coloured anew by the language switch alone, without an edit.
    EXPECT_EQ(memo.ClassAt(12, 1), scText); // "$" is no hex prefix there
    EXPECT_TRUE(memo.Modified());
}

TEST_F(MemoKeys, SelectionAndClipboard)
{
    set({u"one two"_s, u"three"_s});
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(memo.CaretColumn(), 5);
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(memo.SelText(), u"two"_s);
    key(Qt::Key_X, Qt::ControlModifier);
    // The cut leaves "one " and the trailing blank is dropped.
    EXPECT_EQ(memo.Lines()[0], u"one"_s);
    key(Qt::Key_Down);
    key(Qt::Key_Home);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.Lines()[1], u"twothree"_s);
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(memo.CaretColumn(), 1);
    // An error text lasts only until the caret is moved by a key.
    memo.SetErrorText(u" boom"_s);
    key(Qt::Key_Right);
    EXPECT_TRUE(memo.ErrorText().isEmpty());
}

TEST_F(MemoKeys, MouseSetsCaretAndSelects)
{
    set({u"one two"_s, u"three four"_s});
    auto cell = [&](int col, int row) {
        // One pixel inside the upper left corner of the cell, so rounding cannot land in a
        // neighbour. It holds only while the view is not scrolled, as neither offset is taken into
        // account.
        return QPoint(memo.GutterWidth() + (col - 1) * memo.CharWidth() + 1, (row - 1) * memo.CharHeight() + 1);
    };
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, cell(3, 2));
    EXPECT_EQ(caret(), QPoint(3, 2));
    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, cell(1, 1));
    // Built by hand so that the left button is reported as held, which marks a drag. The button
    // argument is NoButton because a move is caused by no button.
    QMouseEvent move(QEvent::MouseMove, cell(5, 1), memo.viewport()->mapToGlobal(cell(5, 1)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo.viewport(), &move);
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, cell(5, 1));
    // The drag covers columns 1 to 4; the cell it ends on, column 5, is not included.
    EXPECT_EQ(memo.SelText(), u"one "_s);
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, cell(8, 2));
    EXPECT_EQ(memo.SelText(), u"four"_s);
    // far below the text: the last line
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, cell(2, 12));
    // Row 12 does not exist and becomes 2, while the column is kept. The plain click also drops
    // the word selected by the double click.
    EXPECT_EQ(caret(), QPoint(2, 2));
    EXPECT_FALSE(memo.HasSelection());
}

} // namespace
