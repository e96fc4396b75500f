/*
 * Reads a tree row's fields from the grid and decides where a step up or down leads. A step down
 * needs only the grid, while up and node query the tree table. childSums only builds a statement,
 * which the caller runs. It relies on codes growing by five characters a level, so that a node's
 * code is the prefix of all codes below it.
 */
#include "common/treenav.h"

#include "common/datamodule.h"
#include "common/pub.h"
#include "platform/stringgrid.h"

TreeNavigator::TreeNavigator(QString table, QString kindLetter, const plat::StringGrid* sg, TreeColumns cols)
    : table_(std::move(table)), kindLetter_(std::move(kindLetter)), sg_(sg), cols_(cols)
{
    // The name is joined into the SQL text of up and node, where a placeholder cannot stand, so it
    // must be a plain identifier.
    Q_ASSERT_X(plat::isIdentifier(table_), "TreeNavigator", "the tree table is a plain name");
}

QString TreeNavigator::cell(int col, int row) const
{
    return sg_->cell(col, row);
}

QString TreeNavigator::typeId(int row) const
{
    return cell(cols_.typeId, row);
}

QString TreeNavigator::parId(int row) const
{
    return cell(cols_.parId, row);
}

QString TreeNavigator::sonCount(int row) const
{
    return cell(cols_.sonCount, row);
}

QString TreeNavigator::sonSum(int row) const
{
    return cell(cols_.sonSum, row);
}

std::optional<QString> TreeNavigator::into(int row) const
{
    // Looks for the three dots only, not the whole of kFolderMark.
    if (!cell(0, row).contains(QStringLiteral("..."))) return std::nullopt;
    return typeId(row);
}

TreeNavigator::UpStep TreeNavigator::up(const QString& parent) const
{
    if (parent == kRoot) return {Up::Top, {}};
    // A parent marked deleted gives no row here and counts as Gone, whereas node finds it.
    const plat::Rows r = AppDb().query(
        QStringLiteral("select parid from ") + table_ + QStringLiteral(" where deleted=0 and typeid=?"), {parent});
    if (r.empty()) return {Up::Gone, {}};
    // The parent's own parent: from the level below "0000100002" this is the parid stored with
    // that code, such as "00001".
    return {Up::Folder, r.first().str(0)};
}

std::optional<TreeNode> TreeNavigator::node(const QString& code) const
{
    const plat::Rows r = AppDb().query(
        QStringLiteral("select typeid, sonsum, soncount from ") + table_ + QStringLiteral(" where typeid=?"), {code});
    if (r.empty()) return std::nullopt;
    return TreeNode{r.first().str(0), int(r.first().integer("sonsum")), int(r.first().integer("soncount"))};
}

QString TreeNavigator::pathText(const QString& parent) const
{
    return QStringLiteral("当前路径：\\") + GetTypePath(parent, kindLetter_);
}

int TreeNavigator::childLength(const QString& node)
{
    // The root's code is not a prefix of its children: they have 5 characters like the root
    // itself, while those of "00001" have 10.
    return node == kRoot ? 5 : int(node.size()) + 5;
}

plat::Sql TreeNavigator::childSums(const QString& node, const Facts& f)
{
    Q_ASSERT_X(plat::isIdentifier(f.key) && !f.key.contains(u'.'), "TreeNavigator", "a plain fact key");
    const int len = childLength(node);
    const QString k = QStringLiteral("substr(") + f.key + QStringLiteral(",1,?)");
    QString also;
    for (const QString& a : f.also)
        also += QStringLiteral(", ") + a;
    // The values must follow the order of the placeholders: the length for the select list, then
    // those of the where clause, then the length again for the group by.
    plat::Sql sql(QStringLiteral("select ") + k + QStringLiteral(" as k") + also + QStringLiteral(", ") +
                      f.figures.join(QStringLiteral(", ")) + QStringLiteral(" from ") + f.from,
                  {len});
    plat::Sql where;
    // At the root every key qualifies, so no range is added; if f.where is empty as well, the
    // where clause is left out.
    if (node != kRoot) where = plat::Sql::subtree(f.key, node);
    where.andWhere(f.where);
    if (!where.isEmpty()) sql.append(QStringLiteral(" where ")).append(where);
    sql.append(QStringLiteral(" group by ") + k + also, {len});
    return sql;
}
