#pragma once
// Walking a master tree one level at a time in a grid. Each body row keeps
// its tree fields (typeid, parid, soncount, sonsum) in hidden columns and the
// number of a folder row carries the folder mark. The windows that browse a
// tree keep their own keys and captions; where "up", "into" and the path
// lead is decided here, once.

#include "platform/db.h"
#include "platform/sqlfrag.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace plat {
class StringGrid;
}

// Behind the row number of a folder.
inline const QString kFolderMark = QStringLiteral("...↘");

// The grid columns of a row's tree fields.
struct TreeColumns {
    int typeId = 0;
    int parId = 0;
    int sonCount = 0;
    int sonSum = 0;
};

// The tree row a level stands at.
struct TreeNode {
    QString typeId;
    int sonSum = 0;
    int sonCount = 0;
};

class TreeNavigator {
public:
    // The root of every tree, the parent of the first level.
    static inline const QString kRoot = QStringLiteral("00000");

    // The tree table (b_ptype, b_btype, ...) and its letter for the path.
    TreeNavigator(QString table, QString kindLetter, const plat::StringGrid* sg, TreeColumns cols);

    const QString& table() const { return table_; }
    // The columns move when a window's grid changes its width.
    void setColumns(TreeColumns cols) { cols_ = cols; }
    const TreeColumns& columns() const { return cols_; }

    // The tree fields of a grid row.
    QString typeId(int row) const;
    QString parId(int row) const;
    QString sonCount(int row) const;
    QString sonSum(int row) const;
    // A folder by its sonsum (live children), or by its soncount (ever had
    // one): the cell is neither empty nor "0".
    bool isFolder(int row, bool bySoncount = false) const { return counted(bySoncount ? sonCount(row) : sonSum(row)); }
    static bool counted(const QString& sons) { return !sons.isEmpty() && sons != QLatin1String("0"); }

    // The number cell of body row n (from 1).
    static QString numberText(int n, bool folder) { return QString::number(n) + (folder ? kFolderMark : QString()); }
    // "Into" from a row: its code when its number carries the folder mark.
    std::optional<QString> into(int row) const;

    // "Up" from a level whose rows have `parent` as their parent: at the
    // top (the parent is the root), the parent's row gone, or the folder
    // above.
    enum class Up { Top, Gone, Folder };
    struct UpStep {
        Up kind;
        QString folder;
    };
    UpStep up(const QString& parent) const;

    // The live or deleted tree row of a code; none when it is not there.
    std::optional<TreeNode> node(const QString& code) const;

    // "当前路径：\..." of a level whose rows have this parent.
    QString pathText(const QString& parent) const;

    // One level's facts summed per child of `node`: "select substr(key,1,?)
    // as k[, also], figures from <from> [where subtree and where] group by
    // substr(key,1,?)[, also]". Every child's code has the same length and
    // begins the key of every fact below it; the subtree is a range on key.
    struct Facts {
        QString from;
        QString key; // a plain column name
        plat::Sql where;
        QStringList figures; // "decsum(qty) as qty"
        QStringList also;    // further grouping columns
    };
    static plat::Sql childSums(const QString& node, const Facts& facts);
    // The length of a child code of `node`.
    static int childLength(const QString& node);

private:
    QString cell(int col, int row) const;

    QString table_;
    QString kindLetter_;
    const plat::StringGrid* sg_;
    TreeColumns cols_;
};
