/*
 * Builds SQL conditions as text with "?" marks and a list of values in the order of those marks.
 * Column names become part of the text and are therefore checked by isIdentifier(), while values
 * stay out of it. in(), subtree() and contains() make single conditions, and andWhere() joins
 * them, adding parentheses where an "or" would otherwise change the meaning.
 */
#include "sqlfrag.h"

#include <QRegularExpression>
#include <stdexcept>

namespace plat {

namespace {

// A column name cannot be bound to a mark, so anything but a plain identifier throws before it
// reaches the text.
QString checkedColumn(QStringView column)
{
    if (!isIdentifier(column))
        throw std::invalid_argument("SQL column is not a fixed identifier: " + column.toString().toStdString());
    return column.toString();
}

bool holdsOr(const QString& text)
{
    // Also finds an "or" inside quotes or parentheses; the cost is just a needless pair of
    // parentheses in andWhere().
    static const QRegularExpression re(QStringLiteral("\\bor\\b"), QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

// Whether the text holds the word "or" outside parentheses and quotes, so
// that " and " after it would bind tighter than the "or".
bool orOutside(const QString& text)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'') {
            // A doubled quote inside a literal flips this twice and so leaves the state as it was.
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c == u'o' || c == u'O') && i + 1 < text.size() &&
                   (text[i + 1] == u'r' || text[i + 1] == u'R')) {
            // Both neighbours are looked at so that "order", "for" or "x_or" do not count as the
            // word.
            const bool startsWord = i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == u'_');
            const bool endsWord = i + 2 >= text.size() || !(text[i + 2].isLetterOrNumber() || text[i + 2] == u'_');
            if (startsWord && endsWord) return true;
        }
    }
    return false;
}

} // namespace

bool isIdentifier(QStringView s)
{
    if (s.isEmpty()) return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        // Digits and dots are accepted after the first character: "t.code" passes, "1a" and ".a"
        // do not.
        const bool more = (c >= u'0' && c <= u'9') || c == u'.';
        if (!(letter || (i > 0 && more))) return false;
    }
    return true;
}

// Gives the first text, by code points, after all those that start with the code: "ab" gives "ac".
// A trailing U+10FFFF cannot be raised, so it is dropped and the character before it is raised
// instead. Nothing is returned when no character is left.
std::optional<QString> subtreeEnd(const QString& code)
{
    constexpr char32_t kLast = 0x10FFFF;
    QList<uint> cps = code.toUcs4();
    while (!cps.isEmpty() && cps.last() >= kLast)
        cps.removeLast();
    if (cps.isEmpty()) return std::nullopt;
    uint& c = cps.last();
    // U+D800 to U+DFFF are surrogates and no characters, so U+D7FF is followed by U+E000.
    c = c + 1 == 0xD800 ? 0xE000 : c + 1;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size());
}

Sql& Sql::append(const QString& text, const Params& values)
{
    // Text and values grow together; adding one without the other would shift later values to the
    // wrong marks.
    text_ += text;
    values_ += values;
    return *this;
}

Sql& Sql::append(const Sql& other)
{
    return append(other.text_, other.values_);
}

Sql& Sql::andWhere(const Sql& condition)
{
    // An empty condition must not leave a dangling " and " behind.
    if (condition.isEmpty()) return *this;
    Q_ASSERT_X(!orOutside(text_), "Sql::andWhere", "the text already here holds an \"or\" outside parentheses");
    const QString text =
        holdsOr(condition.text_) ? QLatin1Char('(') + condition.text_ + QLatin1Char(')') : condition.text_;
    if (!isEmpty()) text_ += QStringLiteral(" and ");
    return append(text, condition.values_);
}

Sql Sql::in(QStringView column, const Params& values)
{
    const QString col = checkedColumn(column);
    // An empty list can match no row, and "in ()" is not standard SQL, hence a condition that is
    // false for each row.
    if (values.isEmpty()) return Sql(QStringLiteral("1=0"));
    QString marks = QStringLiteral("?");
    for (qsizetype i = 1; i < values.size(); ++i)
        marks += QStringLiteral(", ?");
    return Sql(col + QStringLiteral(" in (") + marks + QLatin1Char(')'), values);
}

Sql Sql::in(QStringView column, const QStringList& values)
{
    Params p;
    p.reserve(values.size());
    for (const QString& v : values)
        p << v;
    return in(column, p);
}

Sql Sql::subtree(QStringView column, const QString& code)
{
    const QString col = checkedColumn(column);
    const std::optional<QString> end = subtreeEnd(code);
    // Without an upper end the lower bound alone has to do. Otherwise the range is half open: "ab"
    // gives >= "ab" and < "ac", which takes in "ab" itself and "abz".
    if (!end) return Sql(col + QStringLiteral(" >= ?"), {code});
    return Sql(col + QStringLiteral(" >= ? and ") + col + QStringLiteral(" < ?"), {code, *end});
}

QString likeEscaped(const QString& text)
{
    QString t = text;
    // The backslash goes first, or the ones put before % and _ would be doubled as well. "5%_a"
    // becomes "5\%\_a".
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return t;
}

QString likeContains(const QString& text)
{
    return QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%');
}

Sql Sql::contains(const QStringList& columns, const QString& text)
{
    QStringList parts;
    Params values;
    const QString pattern = likeContains(text);
    for (const QString& c : columns) {
        if (!isIdentifier(c)) throw std::invalid_argument("not a column name: " + c.toStdString());
        // The escape clause names the backslash likeEscaped() uses. Each column has its own mark,
        // so the same pattern is added once per column.
        parts << c + QStringLiteral(" like ? escape '\\'");
        values << pattern;
    }
    return Sql(QLatin1Char('(') + parts.join(QStringLiteral(" or ")) + QLatin1Char(')'), values);
}

} // namespace plat
