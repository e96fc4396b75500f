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
// lapses, when given, counts the times the lease was found run out: one
// counted between a transaction's first write and the removal of its
// journal fails the commit with outlasted (it may have been overtaken).
int SetBooksGuard(const QString& booksFile, std::function<bool(QString* why)> check,
                  std::function<bool(QString* why)> mayWrite = {}, std::function<qint64()> lapses = {},
                  const QString& outlasted = QString());
void ClearBooksGuard(int id);
// Tests: called at a named point of the books' writes ("books-write": a page
// write of a books file after the fence said yes, before the write;
// "journal-remove": a journal's removal after every check, before it goes)
// or reads ("image-read": a block of the books read for a backup on a
// network folder, under its read lock, before the read).
void SetBooksPointHook(std::function<void(const char* point)> hook);
// Rolls back the open transaction of every connection (from any thread)
// and keeps each from further use: the program is ending on a signal.
void RollBackAllForExit();

} // namespace plat
