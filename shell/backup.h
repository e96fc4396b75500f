#pragma once
// Backup, restore and compaction of the working database; stock snapshots;
// the automatic backup at start-up.

#include <QString>

// Copies the working database (a consistent copy) to the file, or to
// backup/db<YYYYMMDDHHMMSS>.db when the name is empty.
bool BackupDatabase(const QString& fileName = QString());
// The default backup name.
QString DefaultBackupName();
// Replaces the working database by the file after checking it: it must open
// as a database, pass the integrity check and hold the system's tables.
// Leaves the connection closed. A refused file changes nothing.
bool RestoreDatabase(const QString& fileName);
// Compacts the database file through "Temp.mdb" beside it; a failure leaves
// the database as it was. The connection is open again afterwards.
bool CompactAndRepairDatabase(const QString& path);
// One stock snapshot of the current stock.
bool BackupGoodsStock(const QString& comment);
// The automatic backup when it is due.
void RunAutoBackup();
