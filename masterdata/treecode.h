#pragma once
// Tree codes of the five master tables: 5-digit segments, one per level,
// at most five levels; "00000" is the root of every tree. Subtree
// conditions, literal search patterns and the two writes that change a
// folder's counters live here, in one place.

#include "common/treenav.h"
#include "platform/db.h"

#include <QString>

namespace treecode {

inline const QString& kRoot = TreeNavigator::kRoot;
constexpr int kSegment = 5;
constexpr int kMaxLength = 25;      // five levels
constexpr int kMaxChildren = 99999; // segments 00001 to 99999

// Codes of the subtree of `code` are >= code and < SubtreeEnd(code).
QString SubtreeEnd(const QString& code);
// " and <column> >= ? and <column> < ?" with its two values appended to params;
// nothing for the root (the whole tree).
QString SubtreeCondition(const QString& column, const QString& code, plat::Params& params);

// A text matched literally inside `like ? escape '\'`: %, _ and \ escaped,
// wrapped in % on both sides.
QString LikeContains(const QString& text);

// The code of the n-th child of a folder (n from 1).
QString ChildCode(const QString& parent, int n);

// The user code proposed after `s`: the number plus one with leading zeros
// to the length of s (99 gives 00); empty when s is not a whole number.
QString NextUserCode(const QString& s);

enum class AddResult { Added, ParentGone, Duplicate, Full };

struct NewChild {
    QString table;       // b_ptype, b_btype, ...
    QString parent;      // the folder (or leaf) that receives the child
    QStringList columns; // further columns of the row
    plat::Params values;
    QString usercode; // for the unique pair test, as typed
    QString fullname;
};

// Adds the child and the parent's counters in one transaction that reads
// the counters inside it; the unique pair (usercode, fullname) among live
// rows is tested in it too. Shows nothing. `code` receives the new code.
AddResult AddChild(plat::Database& db, const NewChild& child, QString* code = nullptr);

// Whether a live row other than `exceptId` has this user code and name.
bool PairTaken(plat::Database& db, const QString& table, const QString& usercode, const QString& fullname,
               const QString& exceptId = QString());

} // namespace treecode
