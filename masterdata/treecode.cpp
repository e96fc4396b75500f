/*
 * Builds and compares the path-like codes of the catalogue trees and adds new children under a
 * parent. A child's code is its parent's code plus a zero-padded number, so a subtree is a
 * contiguous range of codes. AddChild ties this together: in one transaction it checks the parent
 * and the name pair, derives the code and updates the parent's counters.
 */
#include "masterdata/treecode.h"

#include "platform/sqlfrag.h"

namespace treecode {

QString SubtreeEnd(const QString& code)
{
    return plat::subtreeEnd(code).value_or(QString());
}

// The range is half-open and includes code itself. The fragment starts with "and", so the caller
// needs a condition before it, and must call this at the point where its two values fall in order.
// The root adds neither text nor values.
QString SubtreeCondition(const QString& column, const QString& code, plat::Params& params)
{
    if (code == kRoot) return QString();
    params << code << SubtreeEnd(code);
    return QStringLiteral(" and %1>=? and %1<?").arg(column);
}

QString LikeContains(const QString& text)
{
    return plat::likeContains(text);
}

// Padding does not cut a number wider than kSegment, so callers must keep n in range, as AddChild
// does with kMaxChildren.
QString ChildCode(const QString& parent, int n)
{
    const QString segment = QStringLiteral("%1").arg(n, kSegment, 10, QLatin1Char('0'));
    return parent == kRoot ? segment : parent + segment;
}

QString NextUserCode(const QString& s)
{
    if (s.isEmpty()) return QString();
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > '9') return QString();
    // Add one to the digits from the right; a carry out of the first digit is dropped.
    QString out = s;
    // "0199" becomes "0200" and "999" becomes "000"; the length never changes.
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] == QLatin1Char('9')) {
            out[i] = QLatin1Char('0');
            continue;
        }
        out[i] = QChar(out[i].unicode() + 1);
        break;
    }
    return out;
}

bool PairTaken(plat::Database& db, const QString& table, const QString& usercode, const QString& fullname,
               const QString& exceptId)
{
    QString sql = QStringLiteral("select 1 from %1 where deleted=0 and usercode=? and fullname=?").arg(table);
    plat::Params p = {usercode, fullname};
    // Null means no exception; an empty but non-null id still adds the condition.
    if (!exceptId.isNull()) {
        sql += QStringLiteral(" and typeid<>?");
        p << exceptId;
    }
    return db.exists(sql + QStringLiteral(" limit 1"), p);
}

AddResult AddChild(plat::Database& db, const NewChild& child, QString* code)
{
    plat::Transaction tr(db);
    const plat::Rows parent = db.query(
        QStringLiteral("select typeid, sonsum, soncount from %1 where typeid=? and deleted=0").arg(child.table),
        {child.parent});
    if (parent.empty()) return AddResult::ParentGone;
    if (PairTaken(db, child.table, child.usercode, child.fullname)) return AddResult::Duplicate;
    const long long sonsum = parent.first().integer("sonsum");
    // The new number comes from soncount, not sonsum. With soncount 7 and sonsum 5, the child gets
    // number 8 and the parent ends with 8 and 6.
    const long long next = parent.first().integer("soncount") + 1;
    if (next > kMaxChildren) return AddResult::Full;
    const QString id = ChildCode(child.parent, int(next));

    QStringList cols = {QStringLiteral("typeid"), QStringLiteral("parid"), QStringLiteral("sonsum"),
                        QStringLiteral("soncount"), QStringLiteral("deleted")};
    plat::Params values = {id, child.parent, 0, 0, 0};
    // The caller's columns and values must pair up one to one and not repeat the five above.
    cols << child.columns;
    values << child.values;
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    db.exec(QStringLiteral("insert into %1(%2) values(%3)")
                .arg(child.table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            values);
    db.exec(QStringLiteral("update %1 set sonsum=?, soncount=? where typeid=?").arg(child.table),
            {sonsum + 1, next, child.parent});
    tr.commit();
    if (code) *code = id;
    return AddResult::Added;
}

} // namespace treecode
