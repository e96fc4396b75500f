/*
 * Turns the text of a script into a flat list of coded strings and runs such a list. Compile joins
 * the source, a recursive-descent pass checks it and collects instructions whose expressions are
 * still source text, and each instruction then becomes one string with a postfix expression and
 * numeric jump targets. Run steps through those strings and hands the expressions to the parser,
 * which calls back for variables and functions. The layout written by the one is read by the
 * other, so both must change together. A compilation that fails midway still leaves the code
 * collected before the failure.
 */
#include "interpreter.h"

#include "report/expr/names.h"
#include "platform/textcodec.h"

#include <map>
#include <vector>

namespace rpt {

namespace {

// Targets are stored in two bytes, so this is the highest value that fits. A goto to an unknown
// label keeps it, and so does a condition whose construct broke off before it was patched;
// runLines leaves its loop there as long as the code list is shorter than this.
constexpr int NoTarget = 0xFFFF; // beyond every code list: ends the run

bool isLatin(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isIdentChar(QChar c)
{
    return isLatin(c) || isDigit(c) || c == u'.' || c == u'_';
}

// One instruction while compiling: expressions stay source text until the
// end, gotos keep their label until labels are resolved.
struct Line {
    char16_t kind = 0; // 1 conditional, 2 jump, 3 call, 0 assignment
    int target = NoTarget;
    QString name; // assignment: the variable
    QString text; // expression source, or the label of a goto
    bool gotoLabel = false;
};

// Carries nothing itself: fail() puts the message and the offset into the Compiler before
// throwing, and run() turns the exception into false.
struct CompileFailure { };

// Works on buf with p as the reading position. The expression methods only check syntax and move
// p; the statement methods copy the checked text out of buf and emit Lines. The peek methods skip
// blanks and comments first, so afterwards p stands on the word they returned.
class Compiler {
public:
    explicit Compiler(QString text) : buf(std::move(text)) { }

    // Compiles the whole text as one statement; false on an error (the
    // message, when there is one, in `message` at `errorOffset`).
    bool run()
    {
        try {
            statement();
            return true;
        } catch (const CompileFailure&) {
            return false;
        }
    }

    QString buf;
    qsizetype p = 0;
    // The starts are offsets in buf after the cuts, not in the joined source, which is why Compile
    // has to add the lengths back for an error position.
    std::vector<std::pair<qsizetype, qsizetype>> comments; // start, length
    // The key is the digits with their colon, such as "10:", the same form a goto keeps in its
    // text. Labels compare as text, so "010:" is another label.
    std::map<QString, int> labels;
    std::vector<Line> code;
    QString message; // empty for a silent failure
    bool pastLimit = false;
    qsizetype errorOffset = 0;

private:
    qsizetype n() const { return buf.size(); }
    // Past the end this gives the null character, which equals no token, so lookahead such as at(p
    // + 1) needs no bounds check.
    QChar at(qsizetype i) const { return i < buf.size() ? buf[i] : QChar(); }

    // Skips blanks and control characters, cutting out comments met on the
    // way. A "//" comment keeps the line end that closes it.
    void skip()
    {
        // Repeats because blanks or another comment may follow a cut. Cuts happen only at p, so an
        // offset noted earlier, such as the start of an expression, stays valid and the text
        // copied from there is free of the comments met. Quoted text and the content read by
        // bracket() are scanned without this method and keep such characters.
        for (;;) {
            while (p < n() && buf[p] <= u' ')
                ++p;
            if (at(p) == u'{') {
                qsizetype close = buf.indexOf(u'}', p + 1);
                // An unclosed "{" takes the rest of the text with it.
                const qsizetype len = (close < 0 ? n() : close + 1) - p;
                comments.emplace_back(p, len);
                buf.remove(p, len);
            } else if (at(p) == u'/' && at(p + 1) == u'/') {
                qsizetype eol = buf.indexOf(u'\r', p);
                const qsizetype len = (eol < 0 ? n() : eol) - p;
                comments.emplace_back(p, len);
                buf.remove(p, len);
            } else {
                return;
            }
        }
    }

    // The next word in upper case: a run of characters above the blank;
    // " " at the end of the text. Only its first characters are read (the
    // words it is compared with are short), so a long run such as ";;;;"
    // costs no more than a short one.
    QString peekWord()
    {
        skip();
        constexpr qsizetype longest = 8;
        qsizetype e = p;
        while (e < n() && buf[e] > u' ' && e - p <= longest)
            ++e;
        return e == p ? QStringLiteral(" ") : upperAscii(buf.mid(p, e - p));
    }

    // The name at the position in upper case: a Latin letter, then letters,
    // digits, "." and "_"; "" when none starts there.
    QString peekIdent()
    {
        skip();
        if (!isLatin(at(p))) return QString();
        qsizetype e = p + 1;
        while (e < n() && isIdentChar(buf[e]))
            ++e;
        return upperAscii(buf.mid(p, e - p));
    }

    [[noreturn]] void fail(const QString& msg)
    {
        // Moves to the next token first, so the error points at what was found instead of the
        // blanks before it.
        skip();
        message = msg;
        errorOffset = p;
        throw CompileFailure();
    }

    // A factor that is none of the known forms: the error state without a
    // message.
    [[noreturn]] void failSilently() { fail(QString()); }
    // A script past one of the compiler's limits.
    [[noreturn]] void failPastLimit(const QString& msg)
    {
        pastLimit = true;
        fail(msg);
    }

    // Returns the index of the new line, which callers keep to patch its target later.
    // MaxCodeLines has to stay below NoTarget, or a real index could no longer be told from the
    // end mark or fit in two bytes.
    int addLine(Line line)
    {
        if (int(code.size()) >= TQelInterpretator::MaxCodeLines)
            failPastLimit(QStringLiteral("Script longer than %1 code lines").arg(TQelInterpretator::MaxCodeLines));
        code.push_back(std::move(line));
        return int(code.size()) - 1;
    }
    int emitCondition(const QString& text) { return addLine(Line{1, NoTarget, {}, text, false}); }
    int emitJump(int target) { return addLine(Line{2, target, {}, {}, false}); }
    void emitCall(const QString& text) { addLine(Line{3, NoTarget, {}, text, false}); }
    void emitAssignment(const QString& name, const QString& text) { addLine(Line{0, NoTarget, name, text, false}); }

    // Runs an expression's syntax check; returns its source text. On a
    // silent failure `onSilent` is called with the text read so far before
    // the failure travels on.
    template <typename OnSilent> QString expressionText(OnSilent onSilent)
    {
        skip();
        const qsizetype start = p;
        try {
            expression();
        } catch (const CompileFailure&) {
            // An empty message marks the silent failure. The callback gets the text up to the
            // failing token, so for "foo(1, ?" it receives "foo(1,".
            if (message.isEmpty()) onSilent(buf.mid(start, errorOffset - start).trimmed());
            throw;
        }
        return buf.mid(start, p - start);
    }
    QString expressionText()
    {
        return expressionText([](const QString&) {});
    }

    void expectKeyword(const char* keyword, const char* shown)
    {
        // The whole name is compared, so "then1" does not pass for "then". peekIdent() has left p
        // on the word, so adding the keyword's length steps exactly over it.
        if (peekIdent() != QLatin1String(keyword)) fail(QStringLiteral("Need \"%1\" here").arg(QLatin1String(shown)));
        p += qsizetype(qstrlen(keyword));
    }

    // Counts the constructs open around the position; past MaxNesting the
    // text is refused before the recursion can exhaust the stack.
    class Nesting {
    public:
        explicit Nesting(Compiler& c) : m_c(c)
        {
            // Throwing from the constructor means the destructor does not run, so the count is
            // raised only after the check and stays balanced.
            if (m_c.nesting == TQelInterpretator::MaxNesting)
                m_c.failPastLimit(QStringLiteral("Nested deeper than %1 levels").arg(TQelInterpretator::MaxNesting));
            ++m_c.nesting;
        }
        ~Nesting() { --m_c.nesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Compiler& m_c;
    };
    // Shared by statement() and expression(), so a deep expression inside deep statements counts
    // both depths together.
    int nesting = 0;

    void expression()
    {
        Nesting level(*this);
        simpleExpression();
        expressionRest();
    }

    // What follows the first simple expression of an expression.
    void expressionRest()
    {
        skip();
        const QString two = buf.mid(p, 2);
        // The two-character operators are tried first; otherwise "<=" would be read as "<" and the
        // "=" would fail as a factor. One comparison is taken per expression, so in "a < b < c"
        // the second "<" is left to the caller.
        if (two == QLatin1String("<=") || two == QLatin1String(">=") || two == QLatin1String("<>")) {
            p += 2;
            simpleExpression();
        } else if (at(p) == u'<' || at(p) == u'=' || at(p) == u'>') {
            ++p;
            simpleExpression();
        }
    }

    void simpleExpression()
    {
        term();
        simpleExpressionRest();
    }

    void simpleExpressionRest()
    {
        for (;;) {
            skip();
            if (at(p) == u'+' || at(p) == u'-') {
                // "or" binds like "+" and "-", while "and" and "mod" bind like "*" in termRest().
                // Whole names are compared, so a name such as "order" is not taken for "or".
                ++p;
            } else if (peekIdent() == QLatin1String("OR")) {
                p += 2;
            } else {
                return;
            }
            term();
        }
    }

    void term()
    {
        factor();
        termRest();
    }

    void termRest()
    {
        for (;;) {
            skip();
            if (at(p) == u'*' || at(p) == u'/') {
                ++p;
            } else {
                const QString id = peekIdent();
                if (id == QLatin1String("AND") || id == QLatin1String("MOD"))
                    p += 3;
                else
                    return;
            }
            factor();
        }
    }

    // From the "[" at p to after its "]"; brackets in quotes do not count.
    void bracket()
    {
        // Counts nested brackets and ignores those inside single or double quotes: in "['x]y']"
        // the first "]" is skipped and the last one closes. p moves only on success, so the error
        // is reported at the opening bracket.
        int depth = 0;
        QChar quote;
        for (qsizetype i = p; i < n(); ++i) {
            const QChar c = buf[i];
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']' && --depth == 0) {
                p = i + 1;
                return;
            }
        }
        fail(QStringLiteral("Need \"]\" here")); // at the "["
    }

    void factor()
    {
        skip();
        const QChar c = at(p);
        if (c == u'(') {
            ++p;
            expression();
            skip();
            if (at(p) != u')') fail(QStringLiteral("Need \")\" here"));
            ++p;
        } else if (c == u'[') {
            bracket();
        } else if (c == u'+' || c == u'-' || peekIdent() == QLatin1String("NOT")) {
            // Each sign or "not" takes the expression after it. A run of
            // them is read in a loop rather than one call deeper each:
            // the innermost expression, then what closes each outer level.
            int signs = 0;
            for (;; ++signs) {
                skip();
                if (at(p) == u'+' || at(p) == u'-')
                    ++p;
                else if (peekIdent() == QLatin1String("NOT"))
                    p += 3;
                else
                    break;
            }
            // The innermost expression takes everything it can, and each further sign then gets
            // the chance to continue at all three levels, just as returning from nested calls
            // would. With "--a < b < c" there are two signs: expression() reads "a < b" and the
            // single round below reads "< c".
            expression();
            for (int i = 1; i < signs; ++i) {
                termRest();
                simpleExpressionRest();
                expressionRest();
            }
        } else if (isLatin(c)) {
            while (p < n() && isIdentChar(buf[p]))
                ++p;
            // The "(" or "[" must follow the name directly; after a blank the name counts as a
            // plain value and the bracket is left to the caller.
            if (at(p) == u'(') {
                ++p;
                skip();
                if (at(p) == u')') {
                    ++p;
                    return;
                }
                for (;;) {
                    expression();
                    skip();
                    if (at(p) == u',') {
                        ++p;
                    } else if (at(p) == u')') {
                        ++p;
                        return;
                    } else {
                        fail(QStringLiteral("Need \",\" or \")\" here"));
                    }
                }
            } else if (at(p) == u'[') {
                ++p;
                expression();
                skip();
                if (at(p) != u']') fail(QStringLiteral("Need \"]\" here"));
                ++p;
            }
        } else if (isDigit(c)) {
            while (isDigit(at(p)))
                ++p;
            // The point is taken only with a digit behind it, so "1.5" is one number while "1."
            // stops after the 1.
            if (at(p) == u'.' && isDigit(at(p + 1))) {
                ++p;
                while (isDigit(at(p)))
                    ++p;
            }
        } else if (c == u'\'') {
            qsizetype i = p + 1;
            for (;;) {
                // p still stands on the opening quote here, so the partial text given to a
                // silent-failure callback ends before the unclosed string.
                if (i >= n()) failSilently();
                if (buf[i] == u'\'') {
                    // A doubled quote stands for one quote inside the text and does not end it.
                    if (at(i + 1) == u'\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            p = i + 1;
        } else {
            failSilently();
        }
    }

    // Reads statements separated by ";" and consumes the closing word. The word is "END" for begin
    // blocks; any other value is treated as "UNTIL", whose condition the caller reads next.
    void statementList(const char* closing)
    {
        for (;;) {
            statement();
            const qsizetype wordStart = (skip(), p);
            const QString w = peekWord();
            if (w.startsWith(u';')) {
                // Steps over one ";" only; the next of a run is met by statement() as an empty
                // statement.
                p = wordStart + 1;
                continue;
            }
            if (qstrcmp(closing, "END") == 0) {
                if (w == QLatin1String("END") || w == QLatin1String("END;")) {
                    // Leaves a ";" behind "end" in place, since it separates the block from what
                    // follows in the enclosing list.
                    p = wordStart + 3;
                    return;
                }
                fail(QStringLiteral("Need \";\" or \"end\" here"));
            }
            if (peekIdent() == QLatin1String("UNTIL")) {
                p = wordStart + 5;
                return;
            }
            fail(QStringLiteral("Need \";\" or \"until\" here"));
        }
    }

    // Compiles one statement and leaves the token after it unread. Words that end a list are left
    // too, so that statementList() can act on them.
    void statement()
    {
        Nesting level(*this);
        skip();
        if (p >= n()) return;
        const QString w = peekWord();
        const QString id = peekIdent();
        if (w.startsWith(u';') || w == QLatin1String("END") || w == QLatin1String("END;") ||
            id == QLatin1String("UNTIL"))
            return; // an empty statement: the enclosing construct goes on

        if (id == QLatin1String("BEGIN")) {
            p += 5;
            statementList("END");
        } else if (id == QLatin1String("IF")) {
            p += 2;
            const QString cond = expressionText();
            expectKeyword("THEN", "then");
            // The target is unknown until the branch is compiled, so it is patched afterwards. "if
            // a then x(1) else y(1)" gives 0: condition to 3, 1: x, 2: jump to 4, 3: y. Without
            // the jump at 2 the first branch would run on into the second.
            const int ci = emitCondition(cond);
            statement();
            if (peekIdent() == QLatin1String("ELSE")) {
                p += 4;
                const int ji = emitJump(NoTarget);
                code[size_t(ci)].target = int(code.size());
                statement();
                code[size_t(ji)].target = int(code.size());
            } else {
                code[size_t(ci)].target = int(code.size());
            }
        } else if (id == QLatin1String("REPEAT")) {
            p += 6;
            const int a = int(code.size());
            statementList("UNTIL");
            const QString cond = expressionText();
            const int ci = emitCondition(cond);
            // A conditional line jumps when its value is 0, so the loop goes back to its first
            // line until the condition holds, and the body runs at least once.
            code[size_t(ci)].target = a;
        } else if (id == QLatin1String("WHILE")) {
            p += 5;
            const int a = int(code.size());
            const QString cond = expressionText();
            expectKeyword("DO", "do");
            const int ci = emitCondition(cond);
            statement();
            // Returns to the condition, so it is evaluated before every round; its own target is
            // the line after this jump.
            emitJump(a);
            code[size_t(ci)].target = int(code.size());
        } else if (id == QLatin1String("FOR")) {
            p += 3;
            skip();
            if (!isLatin(at(p))) failSilently();
            const qsizetype vs = p;
            while (p < n() && isIdentChar(buf[p]))
                ++p;
            const QString var = buf.mid(vs, p - vs);
            skip();
            if (buf.mid(p, 2) != QLatin1String(":=")) fail(QStringLiteral("Need \":=\" here"));
            p += 2;
            const QString from = expressionText();
            expectKeyword("TO", "to");
            const QString to = expressionText();
            expectKeyword("DO", "do");
            // "for i := 1 to 3 do x(i)" gives 0: i = 1, 1: condition "i <= 3" to 5, 2: x, 3: i =
            // i+1, 4: jump to 1. The upper bound is part of the condition text and is evaluated
            // again each round, so a body that changes it changes the loop. Afterwards i is 4.
            emitAssignment(var, from);
            const int ci = emitCondition(var + QStringLiteral(" <= ") + to);
            const int a = ci;
            statement();
            emitAssignment(var, var + QStringLiteral("+1"));
            emitJump(a);
            code[size_t(ci)].target = int(code.size());
        } else if (id == QLatin1String("GOTO")) {
            p += 4;
            skip();
            if (!isDigit(at(p))) fail(QStringLiteral("\"goto\" label must be a number"));
            const qsizetype ds = p;
            while (isDigit(at(p)))
                ++p;
            // The label may lie further on, so its text is kept here and looked up in Compile once
            // all code is collected.
            Line jump{2, NoTarget, {}, buf.mid(ds, p - ds) + u':', true};
            addLine(std::move(jump));
        } else if (isDigit(at(p)) && labelAhead()) {
            const qsizetype ds = p;
            while (isDigit(at(p)))
                ++p;
            const QString label = buf.mid(ds, p - ds) + u':';
            if (label.size() > TQelInterpretator::MaxLabelLength) {
                p = ds;
                failPastLimit(QStringLiteral("Label \"%1\" longer than %2 characters")
                                  .arg(label)
                                  .arg(TQelInterpretator::MaxLabelLength));
            }
            // The first place of a label counts; a repeated one is read over without an error. The
            // value is the index of the next line to be emitted, which may equal the final code
            // size and then ends the run.
            if (!labels.count(label)) {
                if (int(labels.size()) >= TQelInterpretator::MaxLabels) {
                    p = ds;
                    failPastLimit(QStringLiteral("More than %1 labels").arg(TQelInterpretator::MaxLabels));
                }
                labels[label] = int(code.size());
            }
            ++p; // the colon
            statement();
        } else if (!id.isEmpty() && at(p + id.size()) != u'(') {
            variableStatement();
        } else {
            // A call that breaks off silently is still emitted with what was read of it, unless
            // that is nothing.
            const QString text = expressionText([this](const QString& partial) {
                if (!partial.isEmpty()) emitCall(partial);
            });
            emitCall(text);
        }
    }

    // Digits followed directly by ":" (not ":=").
    bool labelAhead() const
    {
        qsizetype e = p;
        while (isDigit(at(e)))
            ++e;
        return at(e) == u':' && at(e + 1) != u'=';
    }

    void variableStatement()
    {
        const qsizetype vs = p;
        while (p < n() && isIdentChar(buf[p]))
            ++p;
        const QString var = buf.mid(vs, p - vs);
        QString index;
        // Reads the index of an array element. index stays null without a bracket, and that is how
        // store tells the two kinds of assignment apart.
        if (at(p) == u'[') {
            ++p;
            index = expressionText();
            skip();
            if (at(p) != u']') fail(QStringLiteral("Need \"]\" here"));
            ++p;
        }
        skip();
        if (buf.mid(p, 2) == QLatin1String(":=")) {
            p += 2;
            auto store = [&](const QString& value) {
                if (index.isNull())
                    emitAssignment(var, value);
                else
                    emitCall(QStringLiteral("SETARRAY(%1, %2, %3)").arg(var, index, value));
            };
            // The same lambda serves both outcomes: called inside expressionText() with the
            // partial text on a silent failure, or here with the complete one.
            store(expressionText(store));
            return;
        }
        const QString w = peekWord();
        if (w == QLatin1String(";") || w == QLatin1String("END") || w == QLatin1String("ELSE")) {
            // A bare name is a call with the argument 0, so "exit" becomes "exit(0)", the text
            // runLines stops at.
            emitCall(var + QStringLiteral("(0)"));
            return;
        }
        fail(QStringLiteral("Need \":=\" here"));
    }
};

// Line and column (from 1) of an offset in the joined text.
QString position(const QString& joined, qsizetype offset)
{
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset && i < joined.size(); ++i) {
        if (joined[i] == u'\r') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("Line %1/%2: ").arg(line).arg(offset - lineStart + 1);
}

QString targetChars(int target)
{
    // Low byte first, one character per byte: 300 becomes the characters 44 and 1, and targetOf()
    // gives back 44 + 1 * 256.
    return QString(QChar(char16_t(target & 0xFF))) + QChar(char16_t((target >> 8) & 0xFF));
}

int targetOf(const QString& line)
{
    return int(line[1].unicode() & 0xFF) | int(line[2].unicode() & 0xFF) << 8;
}

} // namespace

ScriptError::ScriptError(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

TQelInterpretator::TQelInterpretator()
{
    // Both callbacks hold this, so the object must stay at its address for as long as the parser
    // can call them.
    m_parser.OnGetValue = [this](const QString& name, Variant& value) { GetValue(name, value); };
    m_parser.OnFunction = [this](const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                                 Variant& result) { DoFunction(name, p1, p2, p3, result); };
}

TQelInterpretator::~TQelInterpretator() = default;

// Leaves the value as the parser passed it.
void TQelInterpretator::GetValue(const QString&, Variant&)
{
}

void TQelInterpretator::SetVariable(const QString&, const Variant&)
{
}

void TQelInterpretator::DoFunction(const QString&, const Variant&, const Variant&, const Variant&, Variant&)
{
}

// Fills code and at most one error. A silent failure adds no error, so an empty error list does
// not prove that the whole script was compiled.
void TQelInterpretator::Compile(const QStringList& source, QStringList& code, QStringList& errors)
{
    code.clear();
    errors.clear();
    m_pastLimit = false;
    QString joined;
    for (const QString& line : source)
        joined += line + u'\r';
    // One character for one, so columns in error messages stay right.
    joined.replace(u'\t', u' ');
    if (plat::codec::gbkLength(joined) > MaxSourceBytes) {
        m_pastLimit = true;
        errors << QStringLiteral("Line 1/1: Script longer than %1 bytes").arg(MaxSourceBytes);
        return;
    }

    Compiler c(joined);
    if (!c.run() && !c.message.isEmpty()) {
        m_pastLimit = c.pastLimit;
        qsizetype offset = c.errorOffset;
        for (const auto& [start, length] : c.comments)
            if (start <= c.errorOffset) offset += length;
        errors << position(joined, offset) + c.message;
    }

    for (const Line& line : c.code) {
        switch (line.kind) {
        case 1:
            // Layout: the kind, two target characters, then the expression from index 3.
            code << QChar(char16_t(1)) + targetChars(line.target) + TQELParser::ToPostfix(line.text);
            break;
        case 2: {
            int target = line.target;
            if (line.gotoLabel) {
                const auto it = c.labels.find(line.text);
                target = it == c.labels.end() ? NoTarget : it->second;
            }
            code << QChar(char16_t(2)) + targetChars(target);
            break;
        }
        case 3:
            code << QChar(char16_t(3)) + TQELParser::ToPostfix(line.text);
            break;
        default:
            // No kind character is needed: a variable name starts with a Latin letter, so it
            // cannot be mistaken for 1, 2 or 3, and it holds no blank, so the first blank ends it.
            code << line.name + u' ' + TQELParser::ToPostfix(line.text);
        }
    }
}

// Wraps the parser's errors in a ScriptError naming the script; the step budget error from
// runLines is one already and passes through unchanged.
void TQelInterpretator::Run(const QStringList& code)
{
    const QString shown = m_scriptName.isEmpty() ? QString() : QStringLiteral("“%1”").arg(m_scriptName);
    try {
        runLines(code, shown);
    } catch (const SizeLimitError& e) {
        throw ScriptError(ScriptError::Kind::SizeBudget,
                          QStringLiteral("脚本%1%2，已停止。").arg(shown, QString::fromUtf8(e.what())));
    } catch (const ExprError& e) {
        throw ScriptError(ScriptError::Kind::BadExpression,
                          QStringLiteral("脚本%1出错：%2。").arg(shown, QString::fromUtf8(e.what())));
    }
}

void TQelInterpretator::runLines(const QStringList& code, const QString& shown)
{
    qint64 own = 0;
    // With a shared counter the steps of several runs add up against the budget; otherwise each
    // run starts at 0.
    qint64& steps = m_sharedSteps ? *m_sharedSteps : own;
    qsizetype i = 0;
    const qsizetype n = code.size();
    while (i < n) {
        // Counted before the line is looked at, so jumps and empty lines cost a step too and an
        // endless goto is stopped. A budget of 5 lets five lines run and throws at the sixth.
        if (++steps > m_budget)
            throw ScriptError(
                ScriptError::Kind::StepBudget,
                QStringLiteral("脚本%1运行超过 %2 步，已停止（可能是死循环）。").arg(shown).arg(m_budget));
        const QString& line = code[i];
        if (line.isEmpty()) {
            ++i;
            continue;
        }
        switch (line[0].unicode()) {
        case 1: {
            const Variant v = m_parser.EvalPostfix(line.mid(3));
            // Zero jumps, anything else goes on with the next line. targetOf() reads indexes 1 and
            // 2 unchecked, so the lines must have the layout Compile writes.
            i = v.compare(Variant(0)) == 0 ? targetOf(line) : i + 1;
            break;
        }
        case 2:
            i = targetOf(line);
            break;
        case 3: {
            const QString text = line.mid(1);
            // Ends the run without evaluating the call; letter case does not matter.
            if (upperAscii(text) == QLatin1String("EXIT(0)")) return;
            m_parser.EvalPostfix(text);
            ++i;
            break;
        }
        default: {
            const qsizetype blank = line.indexOf(u' ');
            const Variant v = m_parser.EvalPostfix(line.mid(blank + 1));
            SetVariable(line.left(blank), v);
            ++i;
        }
        }
    }
}

} // namespace rpt
