#pragma once
// Backup, restore and compaction of the working database; the automatic
// backup at start-up.

#include <QString>

// Copies the working database (a consistent copy) to the file, or to
// backup/db<YYYYMMDDHHMMSS>.db when the name is empty. Only the backup folder
// is created on demand; the working database file itself is refused. What
// is copied is checked before the copy takes its place (Database::backupTo);
// a damaged database (*damaged set) writes no backup and older ones stay as
// they are. The work runs in a window with its steps (RunLongWork), as do
// the restore and the compaction.
bool BackupDatabase(const QString& fileName = QString(), QString* error = nullptr, bool* damaged = nullptr);
// The default backup name.
QString DefaultBackupName();
// The copy of the current data written before a restore.
QString RestoreSafetyCopyName();
// Copies the file into the working database on the open connection, after
// checking it (it opens read-only, passes the integrity check and holds every
// table and column of the working database) and after writing the safety
// copy. The file is read once, into a copy of this run's own beside the
// backups (removed afterwards): the checks and the restore read that copy,
// so what is checked is what is restored. A refused file or an unwritten
// safety copy changes nothing.
bool RestoreDatabase(const QString& fileName, QString* error = nullptr);
// Compacts the working database in place after it passed the integrity
// check; a failure leaves it as it was.
bool CompactAndRepairDatabase(QString* error = nullptr);
// The automatic backup when it is due.
void RunAutoBackup();
// The backup made when the program is left: silent, but a database that
// fails the integrity check is said.
void RunExitBackup();
