#include "shell/backup.h"

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "platform/dates.h"
#include "platform/env.h"
#include "platform/errortext.h"
#include "platform/filewriter.h"
#include "platform/longwork.h"
#include "platform/safety.h"
#include "platform/ui.h"
#include "platform/visibleline.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

bool failWith(QString* error, const QString& reason)
{
    if (error) *error = reason;
    return false;
}

// The working connection, or one of its own when that is closed.
plat::Database* liveDatabase(plat::Database& own, QString* error)
{
    plat::Database* db = &dm->adocon;
    if (!db->isOpen()) {
        if (!own.open(plat::env::databaseFile(), error)) return nullptr;
        db = &own;
    }
    if (db->inTransaction()) {
        failWith(error, QStringLiteral("事务未结束"));
        return nullptr;
    }
    return db;
}

// A fault of the working database in words naming the file, and what was
// not done.
QString damagedText(plat::Database& db, const QString& fault, const QString& notDone)
{
    return plat::damagedFileText(QDir::toNativeSeparators(db.path()), fault) + QLatin1Char('\n') + notDone;
}

// Long work on the books, in a window with the program's title.
void runShown(const QString& firstStep, const std::function<void(plat::LongWork&)>& work)
{
    plat::RunLongWork(QString::fromUtf8(kAppTitle), firstStep, work);
}

// Side folders of safety copies and backups that a killed run left in the
// backup folder (and part files of older versions). One written in the
// last minutes may be another run's.
void removeLeftOverParts()
{
    const QString dir = plat::env::backupDir();
    const qint64 before = QDateTime::currentSecsSinceEpoch() - 600;
    plat::RemoveLeftovers(dir, {QStringLiteral("*.db.part"), QStringLiteral("*.db.part-journal")}, before, false);
    plat::RemoveLeftovers(dir, {QStringLiteral("*.db.*.side-??????")}, before, true);
}

} // namespace

QString DefaultBackupName()
{
    return plat::env::backupDir() + QStringLiteral("db") + plat::env::stampText() + QStringLiteral(".db");
}

QString RestoreSafetyCopyName()
{
    return plat::env::backupDir() + plat::env::stampText() + QStringLiteral("恢复前数据.db");
}

bool BackupDatabase(const QString& fileName, QString* error, bool* damaged)
{
    if (damaged) *damaged = false;
    const QString target = fileName.isEmpty() ? DefaultBackupName() : fileName;
    try {
        plat::CheckRegularFile(target, false);
    } catch (const plat::FileError& e) {
        return failWith(error, e.message());
    }
    // Only the program's own backup folder is made on demand.
    const QString folder = QFileInfo(target).absolutePath();
    if (QDir::cleanPath(folder) == QDir::cleanPath(plat::env::backupDir()) && !QDir().mkpath(folder))
        return failWith(error,
                        QStringLiteral("不能建立文件夹 %1").arg(plat::VisibleLine(QDir::toNativeSeparators(folder))));
    removeLeftOverParts();
    plat::Database own;
    plat::Database* live = liveDatabase(own, error);
    if (!live) return false;
    if (live->isOwnFile(target) || plat::isProtectedFile(target, {live->path()}))
        return failWith(error, QStringLiteral("不能备份到正在使用的数据库文件"));
    // The copy is made as a new file of its own and put in the target's
    // place only when whole and checked, so an old backup of the name
    // survives a failure and a damaged file is never copied over a good one.
    int diskFault = 0;
    QString fault;
    bool copied = false;
    runShown(QStringLiteral("正在备份数据……"),
             [&](plat::LongWork&) { copied = live->backupTo(target, error, &diskFault, &fault); });
    if (copied) return true;
    if (!fault.isEmpty()) {
        if (damaged) *damaged = true;
        return failWith(error, damagedText(*live, fault, QStringLiteral("没有备份，原有的备份文件都没有改动。")));
    }
    // A fault of the disk in the words of the file writer, naming the
    // backup the user chose.
    if (diskFault) failWith(error, plat::FileErrorText(diskFault, target, QFileInfo::exists(target)));
    return false;
}

namespace {

// The restore's steps on the work's thread: the reason it was refused, or
// an empty text once restored.
QString restoreChecked(plat::Database& live, const QString& fileName, plat::LongWork& work)
{
    // The file is opened once and copied into a folder of this run's
    // own beside the backups: the checks and the restore read only that
    // copy, so what is checked is what is restored, whatever is done to
    // the file or its name meanwhile.
    plat::PrivateCopy source(fileName);
    if (live.isOwnFile(source.heldFile())) return QStringLiteral("所选文件就是正在使用的数据库");
    const QString safety = RestoreSafetyCopyName();
    const QString folder = QFileInfo(safety).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("不能保存恢复前数据：不能建立文件夹 %1").arg(plat::VisibleLine(QDir::toNativeSeparators(folder)));
    // The safety copy's folder is walked as its writer will walk it: a
    // link there that another may steer refuses the restore, naming it.
    plat::FileWriteTarget(safety);
    plat::copyDatabaseFile(source, folder, QStringLiteral("恢复文件"));
    work.step(QStringLiteral("正在检查所选文件……"));
    QString reason = plat::checkDatabaseCopy(source.fileName(), live.schema());
    if (reason.isEmpty()) {
        reason = plat::compareSchema(live, source.fileName());
        if (!reason.isEmpty()) reason.prepend(QStringLiteral("所选文件的数据库结构和本程序的不同，不能恢复。\n"));
    }
    if (!reason.isEmpty()) return reason;
    // The safety copy is written under the restore's own write lock, so
    // it holds exactly the data replaced.
    work.step(QStringLiteral("正在保存恢复前数据并恢复数据……"));
    live.restoreFrom(source.fileName(), safety);
    return QString();
}

} // namespace

bool RestoreDatabase(const QString& fileName, QString* error)
{
    removeLeftOverParts();
    plat::Database own;
    plat::Database* live = liveDatabase(own, error);
    if (!live) return false;
    if (live->isOwnFile(fileName)) return failWith(error, QStringLiteral("所选文件就是正在使用的数据库"));
    QString reason;
    try {
        runShown(QStringLiteral("正在读取所选文件……"),
                 [&](plat::LongWork& work) { reason = restoreChecked(*live, fileName, work); });
    } catch (const plat::FileError& e) {
        return failWith(error, e.message());
    } catch (const plat::DbError& e) {
        return failWith(error, plat::ErrorMessageText(e));
    }
    return reason.isEmpty() || failWith(error, reason);
}

bool CompactAndRepairDatabase(QString* error)
{
    plat::Database own;
    plat::Database* live = liveDatabase(own, error);
    if (!live) return false;
    QString fault;
    try {
        runShown(QStringLiteral("正在检查数据……"), [&](plat::LongWork& work) {
            fault = live->integrityFault();
            if (!fault.isEmpty()) return;
            work.step(QStringLiteral("正在压缩修复数据……"));
            live->vacuum();
        });
    } catch (const plat::DbError& e) {
        return failWith(error, plat::ErrorMessageText(e));
    }
    return fault.isEmpty() || failWith(error, damagedText(*live, fault, QStringLiteral("没有压缩修复。")));
}

void RunAutoBackup()
{
    if (MainFrm->AutoBackupConfig == QLatin1String("0")) return;
    const QString today = plat::env::todayText();
    if (MainFrm->LastBackupDate > today) return;
    QString why;
    bool damaged = false;
    if (BackupDatabase(QString(), &why, &damaged)) {
        WriteSysLog(QStringLiteral("成功执行自动数据备份"));
        const QString next = plat::dateText(plat::env::today().addDays(MainFrm->AutoBackupDays));
        SetSysData(QStringLiteral("LastBackupDate"), next);
    } else {
        if (damaged) plat::ui::fail(QStringLiteral("失败"), why);
        WriteSysLog(QStringLiteral("自动数据备份失败"));
    }
}

void RunExitBackup()
{
    QString why;
    bool damaged = false;
    if (!BackupDatabase(QString(), &why, &damaged) && damaged) plat::ui::fail(QStringLiteral("失败"), why);
}
