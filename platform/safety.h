#pragma once
// Checks that keep the program's own files and its connection safe from what
// a user types or chooses.

#include <QString>
#include <QStringList>

namespace plat {

class Database;

// True when writing `file` would overwrite the working database, the template
// store, a file in `others` or a journal of one of them, under any name
// (symbolic link, hard link, relative path, "..").
bool isProtectedFile(const QString& file, const QStringList& others = {});

// checkDatabaseFile() with "pragma quick_check", given up after
// kQuickCheckMs (a check cut short finds nothing), in place of the full check.
inline constexpr int kQuickCheckMs = 3000;
QString quickCheckDatabaseFile(const QString& path, const QStringList& requiredTables);

// Compares the schema of the database file `path` with the open database's,
// object by object: every table with its columns (names, types, NOT NULL,
// defaults, primary key), foreign keys, checks and indexes, and no trigger or
// view the open database lacks. Returns an empty text or the reason.
QString compareSchema(Database& live, const QString& path);

} // namespace plat
