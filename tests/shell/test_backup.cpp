// Backup, restore, compaction, stock snapshots, the automatic backup and the
// data upgrade.
#include "../support/fixture.h"
#include "common/billtypes.h"
#include "platform/env.h"
#include "shell/backup.h"
#include "shell/upgrade.h"

#include <QDir>
#include <QFile>

namespace {

class Backup : public ProgramFixture {
protected:
    QStringList backups()
    {
        return QDir(path("backup")).entryList({"*.db"}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    }
    QString company() { return sysdata("company"); }
};

TEST_F(Backup, DefaultNameAndConsistentCopy)
{
    SetSysData("company", "甲");
    ASSERT_TRUE(BackupDatabase());
    EXPECT_EQ(backups(), QStringList({"db20240305102030.db"}));
    EXPECT_EQ(plat::checkDatabaseFile(path("backup/db20240305102030.db"), {"sysdata"}), QString());
    // a second backup in the same second overwrites the first
    SetSysData("company", "乙");
    ASSERT_TRUE(BackupDatabase());
    EXPECT_EQ(backups().size(), 1);
    plat::Database copy;
    ASSERT_TRUE(copy.open(path("backup/db20240305102030.db")));
    EXPECT_EQ(copy.scalar("select subvalue from sysdata where subname='company'").toString(), "乙");
    // the connection stays usable
    EXPECT_EQ(company(), "乙");
    // a folder that cannot be written
    EXPECT_FALSE(BackupDatabase(path("nosuchdir/x.db")));
}

TEST_F(Backup, RestoreReplacesTheDatabase)
{
    SetSysData("company", "旧");
    ASSERT_TRUE(BackupDatabase(path("backup/old.db")));
    SetSysData("company", "新");
    ASSERT_TRUE(RestoreDatabase(path("backup/old.db")));
    EXPECT_FALSE(db().isOpen());
    ASSERT_TRUE(data->Connect());
    EXPECT_EQ(company(), "旧");
}

TEST_F(Backup, RestoreRefusesADamagedFile)
{
    SetSysData("company", "保留");
    QFile bad(path("backup/bad.db"));
    QDir().mkpath(path("backup"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(8192, 'z'));
    bad.close();
    EXPECT_FALSE(RestoreDatabase(bad.fileName()));
    // a real database without the system's tables is refused too
    {
        QFile f(path("backup/empty.db"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    plat::Database other;
    ASSERT_TRUE(other.open(path("backup/empty.db")));
    other.execScript("create table t(x)");
    other.close();
    EXPECT_FALSE(RestoreDatabase(path("backup/empty.db")));
    ASSERT_TRUE(data->Connect());
    EXPECT_EQ(company(), "保留");
}

TEST_F(Backup, Compaction)
{
    db().exec("insert into syslog(summary) select 'x' from sysdata");
    ASSERT_TRUE(CompactAndRepairDatabase(plat::env::databaseFile()));
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(db().scalar("select count(*) from syslog").toInt(), 19);
    EXPECT_FALSE(QFile::exists(path("data/Temp.mdb")));

    // a left-over work file makes it fail and keeps the database
    QFile left(path("data/Temp.mdb"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("old");
    left.close();
    EXPECT_FALSE(CompactAndRepairDatabase(plat::env::databaseFile()));
    ASSERT_TRUE(data->Connect());
    EXPECT_EQ(db().scalar("select count(*) from syslog").toInt(), 19);
    EXPECT_EQ(plat::checkDatabaseFile(plat::env::databaseFile(), {"sysdata"}), QString());
}

TEST_F(Backup, StockSnapshot)
{
    state->CurrentUserName = "张三";
    ASSERT_TRUE(BackupGoodsStock("月底"));
    EXPECT_EQ(db().scalar("select count(*) from goodsbakindex").toInt(), 1);
    EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail").toInt(), 0);
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00001', 2, 5, 10)");
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty, price, total) values('00001', '00002', 1, 3, 3)");
    ASSERT_TRUE(BackupGoodsStock("再次"));
    const plat::Rows h = db().query("select bakid, bakdate, comment, user from goodsbakindex order by bakid");
    ASSERT_EQ(h.count(), 2);
    EXPECT_EQ(h.row(1).str("bakdate"), "2024-03-05 10:20:30");
    EXPECT_EQ(h.row(1).str("user"), "张三");
    EXPECT_EQ(db().scalar("select count(*) from goodsbakdetail where bakid=?", {h.row(1).value("bakid")}).toInt(), 2);
}

TEST_F(Backup, AutomaticBackupDates)
{
    state->SysSysLog = true;
    state->LoadSysData();
    const struct {
        const char* config;
        const char* last;
        int days;
        bool made;
        const char* stored;
    } cases[] = {
        {"1", "2024-03-05", 7, true, "2024-03-12"},  // due today
        {"1", "", 7, true, "2024-03-12"},            // empty date is due
        {"1", "2024-03-06", 7, false, "2024-03-06"}, // not yet
        {"0", "2024-01-01", 7, false, "2024-01-01"}, // switched off
        {"1", "2024-01-01", 0, true, "2024-03-05"},  // every start
    };
    for (const auto& c : cases) {
        QDir(path("backup")).removeRecursively();
        state->AutoBackupConfig = c.config;
        state->LastBackupDate = c.last;
        state->AutoBackupDays = c.days;
        SetSysData("LastBackupDate", c.last);
        RunAutoBackup();
        EXPECT_EQ(backups().size(), c.made ? 1 : 0) << c.last;
        EXPECT_EQ(sysdata("LastBackupDate"), QString::fromLatin1(c.stored)) << c.last;
        EXPECT_EQ(state->LastBackupDate, QString::fromLatin1(c.last)); // memory is not updated
    }
    EXPECT_EQ(db().scalar("select count(*) from syslog where summary='成功执行自动数据备份'").toInt(), 3);

    // a second start on the same day after a backup makes none
    QDir(path("backup")).removeRecursively();
    state->AutoBackupDays = 7;
    SetSysData("LastBackupDate", "2024-03-05");
    state->LoadSysData();
    RunAutoBackup();
    state->LoadSysData();
    RunAutoBackup();
    EXPECT_EQ(backups().size(), 1);
}

class Upgrade : public ProgramFixture {
protected:
    void addBill(int id, const char* type, std::initializer_list<std::pair<QString, double>> lines)
    {
        db().exec(
            "insert into billindex(billid, billtype, billdate, etypeid, ifcheck) values(?, ?, '2024-01-05', 'E', 1)",
            {id, type});
        for (const auto& [atype, total] : lines)
            db().exec(
                "insert into listtable(billid, billdate, billtype, atypeid, total) values(?, '2024-01-05', ?, ?, ?)",
                {id, type, atype, total});
    }
    double total(const QString& id) { return db().scalar("select total from b_atype where typeid=?", {id}).toDouble(); }
};

TEST_F(Upgrade, OldDataIsRepairedOnce)
{
    SetSysData("version", "3.1.0.6");
    SetSysData("ifbegin", "1");
    state->LoadSysData();
    db().exec("insert into b_btype(typeid, parid, fullname, artotal) values('00001', '00000', 'p', 50)");
    addBill(1, "32", {{AtypeLossExpense, 120}});                 // loss: stock line -120
    addBill(2, "31", {{AtypeOverflowGain, 30}});                 // overflow: +30
    addBill(3, "34", {{AtypeStock, 5}, {AtypeMoveDiffGain, 5}}); // already has its stock line
    addBill(4, "11", {{AtypeCash, -10}});                        // other types are left alone
    UpgradeData();
    EXPECT_EQ(hooks.last()->text, "数据自动升级成功！");
    EXPECT_EQ(sysdata("version"), "3.4.0.0");
    EXPECT_EQ(db().scalar("select total from listtable where billid=1 and atypeid=?", {AtypeStock}).toDouble(), -120);
    EXPECT_EQ(db().scalar("select total from listtable where billid=2 and atypeid=?", {AtypeStock}).toDouble(), 30);
    EXPECT_EQ(db().scalar("select count(*) from listtable where billid=3").toInt(), 2);
    EXPECT_EQ(db().scalar("select count(*) from listtable where atypeid=?", {AtypeStock}).toInt(), 3);
    EXPECT_EQ(total(AtypeStock), -90);
    EXPECT_EQ(total(AtypeReceivable), 50);

    // the next start does nothing
    state->LoadSysData();
    hooks.messages.clear();
    UpgradeData();
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(db().scalar("select count(*) from listtable where atypeid=?", {AtypeStock}).toInt(), 3);
}

TEST_F(Upgrade, NewerDataIsLeftAlone)
{
    for (const char* v : {"3.2.0.0", "3.10.0.0", "3.1.0.7"}) {
        SetSysData("version", v);
        state->LoadSysData();
        UpgradeData();
        EXPECT_EQ(sysdata("version"), QString::fromLatin1(v));
        EXPECT_TRUE(hooks.messages.empty()) << v;
    }
    // text order decides whether the gate calls the upgrade at all
    EXPECT_TRUE(QStringLiteral("3.10.0.0") < QStringLiteral("3.4.0.0"));
}

} // namespace
