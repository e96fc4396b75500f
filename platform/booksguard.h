#pragma once
// The check before every commit that writes the books file, on every
// connection to it (a statement's commit, a restore into it, a compaction),
// and the undoing of every open transaction when the program ends on a
// signal.

#include <QString>
#include <functional>

namespace plat {

// False with the reason stops the commit, which is rolled back and fails
// with that reason. Set by the program that holds the books; the id it
// returns clears it. mayWrite, when given, is asked before every write,
// truncation or removal of the books file and its journal (false fails it
// as a write error with that reason): cheap while the holder's lease runs.
int SetBooksGuard(const QString& booksFile, std::function<bool(QString* why)> check,
                  std::function<bool(QString* why)> mayWrite = {});
void ClearBooksGuard(int id);
// Rolls back the open transaction of every connection (from any thread)
// and keeps each from further use: the program is ending on a signal.
void RollBackAllForExit();

} // namespace plat
