#include "shell/backup.h"

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "common/syslog.h"
#include "platform/env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

const QStringList kRequiredTables = {
    QStringLiteral("sysdata"),     QStringLiteral("syscon"),    QStringLiteral("loginuser"),
    QStringLiteral("b_employee"),  QStringLiteral("b_atype"),   QStringLiteral("b_ptype"),
    QStringLiteral("b_btype"),     QStringLiteral("b_ktype"),   QStringLiteral("billindex"),
    QStringLiteral("listtable"),   QStringLiteral("inout"),     QStringLiteral("monthproc"),
    QStringLiteral("goodsstocks"), QStringLiteral("colconfig"),
};

// Replaces target by source in one step.
bool replaceFile(const QString& source, const QString& target)
{
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

QString DefaultBackupName()
{
    return plat::env::backupDir() + QStringLiteral("db") + plat::env::stampText() + QStringLiteral(".db");
}

bool BackupDatabase(const QString& fileName)
{
    if (!QDir().mkpath(plat::env::backupDir())) return false;
    const QString target = fileName.isEmpty() ? DefaultBackupName() : fileName;
    // Copy to a side file first, so an old backup of the name survives a failure.
    const QString tmp = target + QStringLiteral(".part");
    bool ok = false;
    if (dm->adocon.isOpen()) {
        ok = dm->adocon.backupTo(tmp);
    } else {
        plat::Database src;
        ok = src.open(plat::env::databaseFile()) && src.backupTo(tmp);
    }
    if (ok) ok = replaceFile(tmp, target);
    if (!ok) QFile::remove(tmp);
    return ok;
}

bool RestoreDatabase(const QString& fileName)
{
    dm->adocon.close();
    if (!plat::checkDatabaseFile(fileName, kRequiredTables).isEmpty()) return false;
    const QString db = plat::env::databaseFile();
    const QString tmp = db + QStringLiteral(".restore");
    QFile::remove(tmp);
    if (!QFile::copy(fileName, tmp)) return false;
    QFile(tmp).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!replaceFile(tmp, db)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

bool CompactAndRepairDatabase(const QString& path)
{
    const QString work = QFileInfo(path).absolutePath() + QStringLiteral("/Temp.mdb");
    if (QFile::exists(work)) return false;
    const bool wasOpen = dm->adocon.isOpen();
    dm->adocon.close();
    bool ok = false;
    {
        plat::Database src;
        if (src.open(path)) {
            try {
                src.exec(QStringLiteral("vacuum into ?"), {work});
                ok = true;
            } catch (const plat::DbError&) {
                ok = false;
            }
        }
    }
    ok = ok && plat::checkDatabaseFile(work, kRequiredTables).isEmpty() && replaceFile(work, path);
    if (!ok) QFile::remove(work);
    if (wasOpen || ok) dm->Connect();
    return ok;
}

bool BackupGoodsStock(const QString& comment)
{
    try {
        plat::Transaction tr(dm->adocon);
        dm->adocon.exec(QStringLiteral("insert into goodsbakindex(bakdate, comment, user) values(?,?,?)"),
                        {plat::env::nowText(), comment, MainFrm->CurrentUserName});
        const long long bakid = dm->adocon.lastInsertId();
        dm->adocon.exec(QStringLiteral("insert into goodsbakdetail(bakid, ptypeid, ktypeid, qty, price, total) "
                                       "select ?, ptypeid, ktypeid, qty, price, total from goodsstocks"),
                        {bakid});
        tr.commit();
        return true;
    } catch (const plat::DbError&) {
        return false;
    }
}

void RunAutoBackup()
{
    if (MainFrm->AutoBackupConfig == QLatin1String("0")) return;
    const QString today = plat::env::todayText();
    if (MainFrm->LastBackupDate > today) return;
    if (BackupDatabase()) {
        WriteSysLog(QStringLiteral("成功执行自动数据备份"));
        const QString next = plat::env::today().addDays(MainFrm->AutoBackupDays).toString(QStringLiteral("yyyy-MM-dd"));
        SetSysData(QStringLiteral("LastBackupDate"), next);
    } else {
        WriteSysLog(QStringLiteral("自动数据备份失败"));
    }
}
