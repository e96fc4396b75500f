#pragma once
// SQL fragments: text written by the program together with the values bound
// to its '?' marks, in order. Conditions travel between windows and are
// joined as fragments, so a value is never pasted into SQL text.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace plat {

using Params = QVariantList;

// Whether a text is a fixed identifier, optionally qualified:
// [A-Za-z_][A-Za-z0-9_.]*.
bool isIdentifier(QStringView s);

// The exclusive upper bound of a tree code's subtree. The subtree of a code
// is every code that starts with it (the code itself included); in binary
// text order (SQLite's BINARY collation: UTF-8 bytes, which is code point
// order) these are exactly the codes c with code <= c < bound, where the
// bound is the code with its last character replaced by the next code point
// ("00001" -> "00002", "0009" -> "000:", "A1Z" -> "A1[", surrogates skipped).
// A last character that is the highest code point is dropped and the one
// before it is raised instead. Nothing for an empty code or one made only of
// highest code points: every code from it on belongs to the subtree.
std::optional<QString> subtreeEnd(const QString& code);

// A like pattern matching the text literally anywhere (escape character "\").
QString likeContains(const QString& text);
// The text with "%", "_" and "\\" escaped (escape character "\\"), for
// patterns of other shapes.
QString likeEscaped(const QString& text);

class Sql {
public:
    Sql() = default;
    // Text written by the program, never taken from input, and the values
    // of its '?' marks in order.
    explicit Sql(QString text, Params values = {}) : text_(std::move(text)), values_(std::move(values)) { }

    const QString& text() const { return text_; }
    const Params& values() const { return values_; }
    bool isEmpty() const { return text_.isEmpty(); }

    // Appends text written by the program, and its values, as it stands.
    Sql& append(const QString& text, const Params& values = {});
    Sql& append(const Sql& other);
    // Joins a condition with " and ", its values after those already here.
    // An empty condition changes nothing; on an empty fragment the condition
    // becomes the text. A condition that holds an "or" is put in
    // parentheses, so it stays one condition. The text already here must
    // not hold an "or" outside parentheses.
    Sql& andWhere(const Sql& condition);

    // Conditions on a column. The column is a fixed identifier written by the
    // program (isIdentifier); any other text throws std::invalid_argument.
    //
    // "column in (?, ?, ...)"; for no values "1=0", a condition that holds
    // for no row.
    static Sql in(QStringView column, const Params& values);
    static Sql in(QStringView column, const QStringList& values);
    // The subtree of a tree code: "column >= ? and column < ?" with the code
    // and subtreeEnd(code), so an index on the column serves it; "column >= ?"
    // when there is no end. For columns that compare in binary order (not
    // NOCASE).
    static Sql subtree(QStringView column, const QString& code);
    // "(col like ? escape '\' or ...)": the columns that contain the text
    // literally; "%", "_" and "\" in the text match themselves.
    static Sql contains(const QStringList& columns, const QString& text);

    bool operator==(const Sql& o) const { return text_ == o.text_ && values_ == o.values_; }

private:
    QString text_;
    Params values_;
};

} // namespace plat
