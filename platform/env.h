#pragma once
// The clock, the computer's name and the program's folder, read through one
// place so tests can set them.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace plat::env {

QDateTime now();
QDate today();
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "YYYYMMDDHHMMSS"
QString todayText();
QString nowText();
QString stampText();

QString computerName();
// The system's identity of this computer (/etc/machine-id) and of its
// current start (the kernel's boot id); empty when the system has none.
QString machineId();
QString bootId();
// The program's folder, with a trailing '/'.
QString programDir();
QString dataDir();           // programDir() + "data/"
QString backupDir();         // programDir() + "backup/"
QString databaseFile();      // dataDir() + "kvrdb.fdb"
QString templateStoreFile(); // dataDir() + "rpt.mdb"

// A random number from 0 to bound - 1 (0 for a bound below 1), from the
// program's one generator; seeded from the system unless a test set a seed.
int randomBelow(int bound);
void setRandomSeed(quint32 seed);

// Test settings: an invalid time, an empty name or folder returns to the system's.
void setNow(const QDateTime& t);
void setComputerName(const QString& name);
void setMachineId(const QString& id);
void setBootId(const QString& id);
void setProgramDir(const QString& dir);

} // namespace plat::env
