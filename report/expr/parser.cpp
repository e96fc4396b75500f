#include "parser.h"

#include "platform/numbers.h"
#include "recenttexts.h"

#include <QHash>
#include <cmath>
#include <exception>
#include <vector>

namespace rpt {

namespace {

bool parseIsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Characters that end a name token outside double quotes.
bool endsToken(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\r':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u'-':
    case u'/':
    case u'<':
    case u'=':
    case u'>':
    case u'[':
        return true;
    default:
        return false;
    }
}

bool isOperatorCode(QChar c)
{
    switch (c.unicode()) {
    case OpCode::GreaterEqual:
    case OpCode::LessEqual:
    case OpCode::NotEqual:
    case OpCode::Or:
    case OpCode::And:
    case OpCode::Int:
    case OpCode::Frac:
    case OpCode::Negate:
    case OpCode::Plus:
    case OpCode::Str:
    case OpCode::Not:
    case OpCode::Mod:
    case OpCode::Round:
    case OpCode::Mul:
    case OpCode::Add:
    case OpCode::Sub:
    case OpCode::Div:
    case OpCode::Less:
    case OpCode::Equal:
    case OpCode::Greater:
        return true;
    default:
        return false;
    }
}

QString parseUpperAscii(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return s;
}

// The operator code of a word (any letter case), 0 for any other word.
char16_t keywordCode(const QString& w)
{
    static const struct {
        const char* word;
        char16_t code;
    } words[] = {{"INT", OpCode::Int}, {"FRAC", OpCode::Frac}, {"ROUND", OpCode::Round}, {"OR", OpCode::Or},
                 {"AND", OpCode::And}, {"NOT", OpCode::Not},   {"STR", OpCode::Str},     {"MOD", OpCode::Mod}};
    if (w.size() > 5) return 0;
    for (const auto& k : words)
        if (w.compare(QLatin1String(k.word), Qt::CaseInsensitive) == 0) return k.code;
    return 0;
}

// A name token from pos: a "%" takes the character after it too; the token
// ends before a blank, CR, "(", ")", an operator character or "[" unless an
// odd number of double quotes has been read.
QString readToken(const QString& s, qsizetype& pos)
{
    const qsizetype n = s.size();
    const qsizetype start = pos;
    int quotes = 0;
    if (pos < n && s[pos] == u'%') {
        pos += pos + 1 < n ? 2 : 1;
        for (qsizetype k = start; k < pos; ++k)
            if (s[k] == u'"') ++quotes;
    }
    for (; pos < n; ++pos) {
        const QChar c = s[pos];
        if (c == u'"')
            ++quotes;
        else if (quotes % 2 == 0 && endsToken(c))
            break;
    }
    return s.mid(start, pos - start);
}

// A quoted text from the quote at pos, quotes included; pos after it. Two
// quotes in a row stand for one; an unclosed text runs to the end.
QString readQuoted(const QString& s, qsizetype& pos)
{
    const qsizetype n = s.size();
    const qsizetype start = pos++;
    while (pos < n) {
        if (s[pos] == u'\'') {
            if (pos + 1 < n && s[pos + 1] == u'\'') {
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        ++pos;
    }
    return s.mid(start, pos - start);
}

QString unquote(const QString& quoted)
{
    QString t = quoted.mid(1);
    if (t.endsWith(u'\'')) t.chop(1);
    t.replace(QLatin1String("''"), QLatin1String("'"));
    return t;
}

// The inner text of the bracket reference whose "[" is at pos; pos after the
// matching "]". Brackets inside single or double quotes do not count; an
// unclosed reference runs to the end.
QString readBracket(const QString& s, qsizetype& pos)
{
    const qsizetype n = s.size();
    const qsizetype start = ++pos;
    int depth = 1;
    QChar quote;
    for (; pos < n; ++pos) {
        const QChar c = s[pos];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']' && --depth == 0) {
            break;
        }
    }
    const QString inner = s.mid(start, pos - start);
    if (pos < n) ++pos;
    return inner;
}

// The position after the ")" matching the "(" at pos; single quotes hide
// parentheses. Unbalanced parentheses throw.
qsizetype scanCall(const QString& s, qsizetype pos)
{
    const qsizetype n = s.size();
    int depth = 0;
    bool quoted = false;
    for (; pos < n; ++pos) {
        const QChar c = s[pos];
        if (c == u'\'')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return pos + 1;
    }
    throw ExprError(ExprError::Kind::Unbalanced);
}

// The argument texts of a call's inner text, split at the commas outside
// parentheses and single quotes; at most three.
void splitArguments(const QString& inner, QString args[3])
{
    int k = 0, depth = 0;
    bool quoted = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c == u'\'')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (c == u',' && depth == 0) {
            if (k == 2) throw ExprError(ExprError::Kind::TooManyArguments);
            args[k++] = inner.mid(from, i - from);
            from = i + 1;
        }
    }
    args[k] = inner.mid(from);
}

class ParseDepthGuard {
public:
    explicit ParseDepthGuard(int& depth) : m_depth(depth)
    {
        if (++m_depth > TQELParser::MaxDepth) {
            --m_depth;
            throw ExprError(ExprError::Kind::TooDeep);
        }
    }
    ~ParseDepthGuard() { --m_depth; }
    ParseDepthGuard(const ParseDepthGuard&) = delete;
    ParseDepthGuard& operator=(const ParseDepthGuard&) = delete;

private:
    int& m_depth;
};

// Within 1e-10 of its rounded value: that value.
double snapped(double x)
{
    const double r = roundEven(x);
    return std::fabs(x - r) < 1e-10 ? r : x;
}

plat::num::Decimal snapped(const plat::num::Decimal& x)
{
    static const plat::num::Decimal near = *plat::num::Decimal::fromText(u"1e-10");
    const plat::num::Decimal r = roundEven(x, 0);
    return (x - r).abs() < near ? r : x;
}

Variant comparison(const Variant& a, const Variant& b, char16_t code)
{
    const int c = compareDigits(a, b);
    bool r = false;
    switch (code) {
    case OpCode::Equal:
        r = c == 0;
        break;
    case OpCode::NotEqual:
        r = c != 0;
        break;
    case OpCode::Less:
        r = c < 0;
        break;
    case OpCode::Greater:
        r = c > 0;
        break;
    case OpCode::LessEqual:
        r = c <= 0;
        break;
    case OpCode::GreaterEqual:
        r = c >= 0;
        break;
    default:
        break;
    }
    return Variant::byte(r ? 1 : 0);
}

Variant applyPrefix(const Variant& v, char16_t code)
{
    switch (code) {
    case OpCode::Int: {
        if (v.isDecimal()) return Variant::fromDecimal(truncated(snapped(v.toDecimal()), 0));
        const double x = v.toDouble();
        const double r = roundEven(x);
        return Variant(std::fabs(x - r) < 1e-10 ? r : std::trunc(x));
    }
    case OpCode::Frac: {
        if (v.isDecimal()) {
            const plat::num::Decimal x = snapped(v.toDecimal());
            return Variant::fromDecimal(x - truncated(x, 0));
        }
        const double x = snapped(v.toDouble());
        return Variant(x - std::trunc(x));
    }
    case OpCode::Round:
        return Variant(roundToInt32(v, QStringLiteral("ROUND")));
    case OpCode::Str:
        return Variant(v.isNull() ? QString() : v.toText());
    case OpCode::Not:
        return Variant::byte(v.equals(Variant::byte(0)) ? 1 : 0);
    case OpCode::Negate:
        return varNeg(v);
    default:
        return v; // unary plus
    }
}

Variant applyBinary(const Variant& a, const Variant& b, char16_t code)
{
    switch (code) {
    case OpCode::Mul:
    case OpCode::And:
        return varMul(a, b);
    case OpCode::Add:
    case OpCode::Or:
        return varAdd(a, b);
    case OpCode::Sub:
        return varSub(a, b);
    case OpCode::Div:
        return varDiv(a, b);
    case OpCode::Mod:
        return varMod(a, b);
    default:
        return comparison(a, b, code);
    }
}

bool isPrefix(char16_t code)
{
    switch (code) {
    case OpCode::Int:
    case OpCode::Frac:
    case OpCode::Round:
    case OpCode::Str:
    case OpCode::Not:
    case OpCode::Negate:
    case OpCode::Plus:
        return true;
    default:
        return false;
    }
}

} // namespace

int operatorRank(char16_t code)
{
    switch (code) {
    case OpCode::Int:
    case OpCode::Frac:
    case OpCode::Round:
    case OpCode::Str:
        return 0;
    case OpCode::Not:
    case OpCode::Mul:
    case OpCode::Div:
    case OpCode::Mod:
    case OpCode::And:
    case OpCode::Or:
        return 1;
    case OpCode::Add:
    case OpCode::Sub:
    case OpCode::Negate:
    case OpCode::Plus:
        return 2;
    case OpCode::Equal:
    case OpCode::NotEqual:
    case OpCode::Less:
    case OpCode::Greater:
    case OpCode::LessEqual:
    case OpCode::GreaterEqual:
        return 3;
    default:
        return 5;
    }
}

QString ExprError::messageOf(Kind kind)
{
    switch (kind) {
    case Kind::Unbalanced:
        return QStringLiteral("表达式的括号不成对");
    case Kind::MissingOperand:
        return QStringLiteral("表达式的运算符缺少运算对象");
    case Kind::StackFull:
        return QStringLiteral("表达式中待运算的值超过 %1 个").arg(TQELParser::StackSize);
    case Kind::TooManyArguments:
        return QStringLiteral("函数的参数超过 3 个");
    case Kind::TooDeep:
        return QStringLiteral("表达式嵌套超过 %1 层").arg(TQELParser::MaxDepth);
    }
    return {};
}

// The steps of the texts a thread ran: the last few, then a table of many.
struct TQELParser::StepsOfText {
    using StepsPtr = std::shared_ptr<const Steps>;
    QelRecentTexts<StepsPtr> recent;
    QHash<QString, StepsPtr> all;

    void keepRecent(const QString& text, const StepsPtr& steps) { recent.add(text) = steps; }
};

void TQELParser::Calc(const QString& expr, Variant& result)
{
    ParseDepthGuard guard(m_depth);
    // A report calculates the same few texts for every record: each is
    // turned into postfix and read into steps once. The table is emptied
    // when it grows large.
    static thread_local StepsOfText known;
    std::shared_ptr<const Steps> steps;
    if (const StepsOfText::StepsPtr* recent = known.recent.find(expr)) {
        steps = *recent;
    } else {
        auto it = known.all.constFind(expr);
        if (it == known.all.cend()) {
            std::shared_ptr<const Steps> read = stepsOf(ToPostfix(expr));
            if (known.all.size() >= 4096) known.all.clear();
            it = known.all.insert(expr, std::move(read));
        }
        known.keepRecent(expr, *it);
        steps = *it;
    }
    // Held here: evaluating may calculate other texts, which may empty the cache.
    run(*steps, result);
}

Variant TQELParser::Calc(const QString& expr)
{
    Variant v;
    Calc(expr, v);
    return v;
}

QString TQELParser::ToPostfix(const QString& expr)
{
    const QString& s = expr;
    const qsizetype n = s.size();
    QString out;
    QString stack; // top first
    bool operand = false;

    auto pushOperator = [&](char16_t code) {
        const int rank = operatorRank(code);
        if (!stack.isEmpty() && rank >= operatorRank(stack[0].unicode())) {
            while (!stack.isEmpty() && rank >= operatorRank(stack[0].unicode())) {
                out += stack[0];
                stack.remove(0, 1);
            }
        }
        stack.prepend(QChar(code));
        operand = false;
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\r') {
            ++i;
            continue;
        }
        if (c == u';') break;
        if (c == u'(') {
            stack.prepend(c);
            operand = false;
            ++i;
            continue;
        }
        if (c == u')') {
            const qsizetype open = stack.indexOf(u'(');
            if (open >= 0) {
                out += stack.left(open);
                stack.remove(0, open + 1);
            }
            ++i;
            continue;
        }
        if (c == u'*' || c == u'+' || c == u'-' || c == u'/' || c == u'<' || c == u'=' || c == u'>') {
            char16_t code = c.unicode();
            const QChar next = i + 1 < n ? s[i + 1] : QChar();
            ++i;
            if (c == u'<' && next == u'>') {
                code = OpCode::NotEqual;
                ++i;
            } else if (c == u'<' && next == u'=') {
                code = OpCode::LessEqual;
                ++i;
            } else if (c == u'>' && next == u'=') {
                code = OpCode::GreaterEqual;
                ++i;
            } else if (!operand && c == u'-') {
                code = OpCode::Negate;
            } else if (!operand && c == u'+') {
                code = OpCode::Plus;
            }
            pushOperator(code);
            continue;
        }

        // An operand.
        if (c == u'\'') {
            out += readQuoted(s, i) + u' ';
            operand = true;
            continue;
        }
        if (c == u'[') {
            out += u'[' + readBracket(s, i) + u']' + u' ';
            operand = true;
            continue;
        }
        if (c < u' ') { // control characters before an operand
            ++i;
            continue;
        }
        QString token = readToken(s, i);
        if (i < n && s[i] == u'[') token += u'[' + readBracket(s, i) + u']';

        const QChar first = token[0];
        if (first == u',' || first == u'.' || parseIsDigit(first)) {
            out += token + u' ';
            operand = true;
        } else if (const char16_t code = keywordCode(token)) {
            pushOperator(code);
        } else if (i < n && s[i] == u'(') {
            const qsizetype end = scanCall(s, i);
            out += token + s.mid(i, end - i);
            i = end;
            operand = true;
        } else {
            out += token + u' ';
            operand = true;
        }
    }
    return out + stack;
}

// The steps of a postfix text, read as evaluating it would read it.
struct TQELParser::Steps {
    enum Kind : quint8 {
        Operator, // code
        Value,    // the value of the name `text`
        Constant, // value
        Element,  // the value of the expression `text`
        Call,     // the function `text` of args
        Raise,    // reading stopped here: error
    };
    struct Step {
        Kind kind = Value;
        char16_t code = 0;
        QString text;
        Variant value;
        QString args[3];
        std::exception_ptr error;
    };
    std::vector<Step> steps;
};

std::shared_ptr<const TQELParser::Steps> TQELParser::stepsOf(const QString& postfix)
{
    // The last texts run, each read once: a report runs the same few for
    // every record, a script its lines.
    static thread_local StepsOfText known;
    if (const StepsOfText::StepsPtr* recent = known.recent.find(postfix)) return *recent;
    if (const auto it = known.all.constFind(postfix); it != known.all.cend()) {
        known.keepRecent(postfix, *it);
        return *it;
    }

    auto read = std::make_shared<Steps>();
    std::vector<Steps::Step>& out = read->steps;
    const QString& s = postfix;
    const qsizetype n = s.size();
    qsizetype i = 0;
    try {
        while (i < n) {
            const QChar c = s[i];
            if (c == u' ') {
                ++i;
                continue;
            }
            Steps::Step step;
            if (isOperatorCode(c)) {
                step.kind = Steps::Operator;
                step.code = c.unicode();
                ++i;
            } else if (c == u'[') {
                step.text = readBracket(s, i);
            } else if (c == u'\'') {
                step.kind = Steps::Constant;
                step.value = Variant(unquote(readQuoted(s, i)));
            } else {
                const QString token = readToken(s, i);
                const bool call = i < n && s[i] == u'(';
                const bool element = i < n && s[i] == u'[';
                if (token.isEmpty() && !call && !element) {
                    ++i; // a stray character between operands
                    continue;
                }
                const QChar first = token.isEmpty() ? QChar() : token[0];
                if (first == u',' || first == u'.' || parseIsDigit(first)) {
                    QString number = token;
                    number.replace(u',', u'.');
                    step.kind = Steps::Constant;
                    step.value = Variant(plat::num::toNumberStrict(number));
                } else if (token.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
                    step.kind = Steps::Constant;
                    step.value = Variant(true);
                } else if (token.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                    step.kind = Steps::Constant;
                    step.value = Variant(false);
                } else if (element) {
                    const QString index = readBracket(s, i);
                    step.kind = Steps::Element;
                    step.text = QStringLiteral("GETARRAY(") + token + QStringLiteral(", ") + index + u')';
                } else if (call) {
                    const qsizetype end = scanCall(s, i);
                    splitArguments(s.mid(i + 1, end - i - 2), step.args);
                    i = end;
                    step.kind = Steps::Call;
                    step.text = parseUpperAscii(token);
                } else {
                    step.text = parseUpperAscii(token);
                }
            }
            out.push_back(std::move(step));
        }
    } catch (...) {
        // Raised when evaluating gets here, after the steps before it ran.
        Steps::Step step;
        step.kind = Steps::Raise;
        step.error = std::current_exception();
        out.push_back(std::move(step));
    }
    if (known.all.size() >= 4096) known.all.clear();
    known.all.insert(postfix, read);
    known.keepRecent(postfix, read);
    return read;
}

void TQELParser::run(const Steps& steps, Variant& result)
{
    ParseDepthGuard guard(m_depth);
    Variant values[StackSize];
    int count = 0;

    auto push = [&](Variant v) {
        if (count == StackSize) throw ExprError(ExprError::Kind::StackFull);
        values[count++] = std::move(v);
    };

    for (const Steps::Step& step : steps.steps) {
        switch (step.kind) {
        case Steps::Operator:
            if (isPrefix(step.code)) {
                if (count < 1) throw ExprError(ExprError::Kind::MissingOperand);
                values[count - 1] = applyPrefix(values[count - 1], step.code);
            } else {
                if (count < 2) throw ExprError(ExprError::Kind::MissingOperand);
                values[count - 2] = applyBinary(values[count - 2], values[count - 1], step.code);
                values[--count] = Variant();
            }
            break;
        case Steps::Value: {
            Variant v;
            if (OnGetValue) OnGetValue(step.text, v);
            push(std::move(v));
            break;
        }
        case Steps::Constant:
            push(step.value);
            break;
        case Steps::Element:
            push(Calc(step.text));
            break;
        case Steps::Call: {
            bool known = false;
            Variant v = callBuiltIn(step.text, step.args[0], step.args[1], step.args[2], known);
            if (!known && OnFunction)
                OnFunction(step.text, Variant(step.args[0]), Variant(step.args[1]), Variant(step.args[2]), v);
            push(std::move(v));
            break;
        }
        case Steps::Raise:
            std::rethrow_exception(step.error);
        }
    }
    if (count == 0)
        result = Variant(0);
    else
        result = std::move(values[0]);
}

void TQELParser::EvalPostfix(const QString& postfix, Variant& result)
{
    // Held here: evaluating may run other texts, which may empty the cache.
    const std::shared_ptr<const Steps> steps = stepsOf(postfix);
    run(*steps, result);
}

Variant TQELParser::EvalPostfix(const QString& postfix)
{
    Variant v;
    EvalPostfix(postfix, v);
    return v;
}

Variant TQELParser::callBuiltIn(const QString& name, const QString& a1, const QString& a2, const QString& a3,
                                bool& known)
{
    known = true;
    if (name == QLatin1String("COPY")) {
        const int from = plat::num::toIntStrict(Calc(a2).toText());
        const int count = plat::num::toIntStrict(Calc(a3).toText());
        return Variant(gbkCut(Calc(a1).toText(), from, count));
    }
    if (name == QLatin1String("IF")) {
        const double c = plat::num::toNumberStrict(Calc(a1).toText());
        return Calc(std::trunc(c) > 0 ? a2 : a3);
    }
    if (name == QLatin1String("STRTODATE")) return Variant::dateTime(textToDate(Calc(a1).toText()));
    if (name == QLatin1String("STRTOTIME")) return Variant::dateTime(textToTime(Calc(a1).toText()));
    known = false;
    return Variant();
}

} // namespace rpt
