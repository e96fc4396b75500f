// Backup, restore, compaction, the automatic backup and the data upgrade.
#include "../support/fixture.h"
#include "../support/fulldisk.h"
#include "../support/ordinaryuser.h"
#include "common/billtypes.h"
#include "platform/env.h"
#include "platform/errortext.h"
#include "platform/fskind.h"
#include "platform/longwork.h"
#include "shell/backup.h"
#include "shell/upgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class Backup : public ProgramFixture {
protected:
    QStringList backups()
    {
        return QDir(path("backup")).entryList({"*.db"}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    }
    QString company() { return sysdata("company"); }
    // A copy of backup/good.db in the backup folder, changed by the script.
    QString variant(const char* name, const char* script)
    {
        const QString f = path(QStringLiteral("backup/%1.db").arg(name));
        EXPECT_TRUE(QFile::copy(path("backup/good.db"), f));
        plat::Database d;
        EXPECT_TRUE(d.open(f));
        d.execScript(QString::fromUtf8(script));
        return f;
    }
    // 8 KB of junk in the backup folder.
    QString junkFile()
    {
        QFile junk(path("backup/junk.db"));
        EXPECT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'z'));
        return junk.fileName();
    }
    static QByteArray fileBytes(const QString& f)
    {
        QFile file(f);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Folders of restores' own copies left in the backup folder.
    QStringList copyFolders() { return QDir(path("backup")).entryList({"*.side-*"}, QDir::Dirs | QDir::Hidden); }
};

// While it lives, long work shows its window at once.
struct LongWorkShownAtOnce {
    int kept = std::exchange(plat::LongWorkShowAfterMs(), 0);
    ~LongWorkShownAtOnce() { plat::LongWorkShowAfterMs() = kept; }
};

// While it lives, every restore runs the hook after the chosen file passed
// its checks, before it is copied into the books.
class RestoreHook {
public:
    explicit RestoreHook(std::function<void(const QString& file)> hook)
    {
        plat::testing::SetRestoreHook(std::move(hook));
    }
    ~RestoreHook() { plat::testing::SetRestoreHook({}); }
    RestoreHook(const RestoreHook&) = delete;
    RestoreHook& operator=(const RestoreHook&) = delete;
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

namespace {

// Runs a script on a closed file with a raw connection of its own, the
// schema writable.
void onRawFile(const QString& file, const char* script)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(h, (std::string("pragma writable_schema=1;") + script).c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << script << ": " << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

// Runs `script` on the file while the index is out of the schema, then gives
// the index its b-tree back as it was: its entries no longer follow the rows
// the script changed.
void withIndexHidden(const QString& file, const std::string& index, const char* script)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "select tbl_name, rootpage, sql from sqlite_master where name=?", -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, index.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const int root = sqlite3_column_int(st, 1);
    const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    sqlite3_finalize(st);
    sqlite3_close(h);
    char* drop = sqlite3_mprintf("delete from sqlite_master where name=%Q", index.c_str());
    onRawFile(file, drop);
    sqlite3_free(drop);
    onRawFile(file, script);
    char* put = sqlite3_mprintf("insert into sqlite_master(type, name, tbl_name, rootpage, sql) "
                                "values('index', %Q, %Q, %d, %Q)",
                                index.c_str(), table.c_str(), root, sql.c_str());
    onRawFile(file, put);
    sqlite3_free(put);
}

} // namespace

// The copy a backup makes is checked for all the full check finds, by its
// scans and not by a lookup per row: books with one index or constraint
// damaged in each way are refused at login, at exit and to a file the user
// names, each older backup left byte for byte, the message naming the books
// and the fault; the tables damaged were never handed to the full check.
// On a network folder the copy is made and checked in memory before it is
// written: sound books are backed up whole, damaged ones refused the same.
TEST_F(Backup, EveryDamageTheFullCheckFindsRefusesTheBackup)
{
    const QString books = path("data/kvrdb.fdb");
    const QString dated = path("backup/db20240305102030.db"), named = path("backup/mine.bak");
    struct Local {
        ~Local() { plat::fs::setNetworkFolder(QString()); }
    } local;
    db().exec("insert into listtable(billid, billdate, billtype, btypeid) values(7, '2024-03-01', '11', 'B7')");
    db().exec("insert into goodsstocks(ktypeid, ptypeid, qty) values('K1', 'P1', 3)");
    // sound indexes in every order the check compares: descending, integers
    // and reals, text folded or trimmed, equal keys by row id
    db().exec("create table mix(a, b text)");
    db().exec("create index mix_a on mix(a desc, b collate nocase)");
    db().exec("create index mix_b on mix(b collate nocase)");
    db().exec("create unique index mix_u on mix(b collate rtrim, a desc)");
    db().exec("insert into mix values(2, 'x'), (1.5, 'X'), (2.0, '_'), (null, 'A'), (null, 'a'), ('t', 'y '), "
              "('u', 'y'), (x'00', 'Z'), (-1e20, 'é'), (9223372036854775807, 'b'), (1e19, 'B'), (null, 'q'), "
              "(null, 'q '), (-3, ''), (-2.5, ' ')");
    plat::fs::setNetworkFolder(path("backup"));
    ASSERT_TRUE(BackupDatabase());
    ASSERT_TRUE(BackupDatabase(named));
    plat::fs::setNetworkFolder(QString());
    for (const QString& f : {dated, named}) {
        EXPECT_EQ(plat::checkDatabaseFile(f, {"sysdata"}), QString());
        plat::Database copy;
        ASSERT_TRUE(copy.open(f));
        EXPECT_EQ(copy.scalar("select btypeid from listtable where billid=7").toString(), "B7");
        EXPECT_EQ(copy.scalar("select count(*) from listtable").toInt(), db().scalar("select count(*) from listtable").toInt());
    }
    EXPECT_TRUE(copyFolders().isEmpty());
    const QByteArray goodDated = fileBytes(dated), goodNamed = fileBytes(named);
    data->Disconnect();
    const QByteArray goodBooks = fileBytes(books);
    QStringList wholeTables;
    std::mutex wholeMutex;
    plat::testing::SetTableCheckHook([&](const QString& t) {
        std::lock_guard lock(wholeMutex);
        wholeTables << t;
    });
    struct Unhook {
        ~Unhook() { plat::testing::SetTableCheckHook({}); }
    } unhook;
    const std::function<void()> damages[] = {
        // an entry missing from an index
        [&] { withIndexHidden(books, "listtable_btype", "insert into listtable(billid, btypeid) values(8, 'B8')"); },
        // an entry of a row that is gone
        [&] { withIndexHidden(books, "listtable_btype", "delete from listtable where billid=7"); },
        // an entry under another key, as many entries as rows
        [&] { withIndexHidden(books, "listtable_btype", "update listtable set btypeid='B9' where billid=7"); },
        // a key twice in a unique index whose entries follow the rows
        [&] {
            onRawFile(books, "drop index goodsstocks_key;"
                             "insert into goodsstocks(ktypeid, ptypeid, qty) values('K1', 'P1', 4);"
                             "create index goodsstocks_key on goodsstocks(ktypeid, ptypeid)");
            onRawFile(books, "update sqlite_master set sql='create unique index goodsstocks_key on "
                             "goodsstocks(ktypeid, ptypeid)' where name='goodsstocks_key'");
        },
        // entries in another order than the index's: built under NOCASE,
        // the schema naming BINARY
        [&] {
            onRawFile(books, "create table t(a text); insert into t values('a'), ('B'), ('c');"
                             "create index t_a on t(a collate nocase)");
            onRawFile(books, "update sqlite_master set sql='create index t_a on t(a)' where name='t_a'");
        },
        // a NULL in a NOT NULL column
        [&] {
            onRawFile(books, "update sqlite_master set sql=replace(sql, 'ptypeid text not null', 'ptypeid text') "
                             "where name='goodsstocks'");
            onRawFile(books, "insert into goodsstocks(ktypeid, ptypeid) values('K2', null)");
            onRawFile(books, "update sqlite_master set sql=replace(sql, 'ptypeid text,', 'ptypeid text not null,') "
                             "where name='goodsstocks'");
        },
    };
    const char* const faults[] = {
        "wrong # of entries in index listtable_btype",
        "wrong # of entries in index listtable_btype",
        "entries of index listtable_btype differ from the rows of table listtable",
        "non-unique entry in index goodsstocks_key",
        "entries of index t_a out of order",
        "NULL value in goodsstocks.ptypeid",
    };
    const QString head = "数据库文件" + books + "没有通过完整性检查：";
    const QString tail = "\n没有备份，原有的备份文件都没有改动。";
    for (size_t k = 0; k < std::size(damages); ++k) {
        SCOPED_TRACE(faults[k]);
        {
            QFile f(books);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(goodBooks);
        }
        damages[k]();
        {
            // the damage is one the full check finds
            plat::Database raw;
            ASSERT_TRUE(raw.open(books));
            EXPECT_NE(raw.scalar("pragma integrity_check").toString(), "ok");
        }
        ASSERT_TRUE(data->Connect());
        for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network folder" : "local disk");
        plat::fs::setNetworkFolder(network ? path("backup") : QString());
        wholeTables.clear();
        // at login
        state->AutoBackupConfig = "1";
        state->LastBackupDate = "2024-03-05";
        SetSysData("LastBackupDate", "2024-03-05");
        hooks.messages.clear();
        RunAutoBackup();
        ASSERT_NE(hooks.last(), nullptr);
        EXPECT_EQ(hooks.last()->text, head + faults[k] + tail);
        EXPECT_EQ(sysdata("LastBackupDate"), "2024-03-05");
        // at exit
        hooks.messages.clear();
        RunExitBackup();
        ASSERT_NE(hooks.last(), nullptr);
        EXPECT_EQ(hooks.last()->text, head + faults[k] + tail);
        // to a file of the user's
        QString why;
        bool damaged = false;
        EXPECT_FALSE(BackupDatabase(named, &why, &damaged));
        EXPECT_TRUE(damaged);
        EXPECT_EQ(why, head + faults[k] + tail);
        EXPECT_EQ(fileBytes(dated), goodDated);
        EXPECT_EQ(fileBytes(named), goodNamed);
        EXPECT_EQ(backups(), QStringList({"db20240305102030.db"}));
        EXPECT_TRUE(copyFolders().isEmpty());
        EXPECT_FALSE(wholeTables.contains("listtable") || wholeTables.contains("goodsstocks")) << wholeTables.join(",").toStdString();
        }
        plat::fs::setNetworkFolder(QString());
        data->Disconnect();
    }
}

// A large table is read in parts side by side: books whose journal spans
// several parts (row ids not from 1, a gap) back up whole, and an entry
// differing from its row in the last part is still found.
TEST_F(Backup, ATableReadInPartsIsCheckedWhole)
{
    const QString books = path("data/kvrdb.fdb"), named = path("backup/mine.bak");
    db().exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 450000) "
              "insert into listtable(billid, btypeid, billdate) select i, 'B' || (i % 50), '2024-03-01' from c");
    db().exec("delete from listtable where rowid < 1000 or rowid between 200000 and 200500");
    ASSERT_TRUE(BackupDatabase(named));
    const QByteArray good = fileBytes(named);
    plat::Database copy;
    ASSERT_TRUE(copy.open(named));
    EXPECT_EQ(copy.scalar("select count(*) from listtable").toInt(), 450000 - 999 - 501);
    copy.close();
    data->Disconnect();
    withIndexHidden(books, "listtable_btype", "update listtable set btypeid='B9' where rowid=449999");
    ASSERT_TRUE(data->Connect());
    QString why;
    bool damaged = false;
    EXPECT_FALSE(BackupDatabase(named, &why, &damaged));
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(why.contains("entries of index listtable_btype differ from the rows of table listtable")) << why.toStdString();
    EXPECT_EQ(fileBytes(named), good);
}

// A FIFO or a link at "<backup>-journal" would be taken for the backup's
// journal: backing up to it and restoring from it are refused, naming it
// and what it is; the older backup and the books stay as they were.
TEST_F(Backup, AJournalThatIsNoFileIsNamed)
{
    SetSysData("company", "甲");
    const QString target = path("backup/kept.db"), journal = target + "-journal";
    ASSERT_TRUE(BackupDatabase(target));
    const QByteArray older = fileBytes(target);
    SetSysData("company", "乙");
    for (const auto& [kind, said] : {std::pair{"fifo", "是命名管道，不是普通文件"}, {"link", "是一个符号链接，不是普通文件"}}) {
        SCOPED_TRACE(kind);
        QFile::remove(journal);
        if (std::string_view(kind) == "fifo")
            ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(path("elsewhere"), journal));
        QString why;
        EXPECT_FALSE(BackupDatabase(target, &why));
        EXPECT_TRUE(why.contains(QString::fromUtf8(said)) && why.contains("kept.db-journal")) << why.toStdString();
        EXPECT_FALSE(RestoreDatabase(target, &why));
        EXPECT_TRUE(why.contains(QString::fromUtf8(said)) && why.contains("kept.db-journal")) << why.toStdString();
        EXPECT_EQ(fileBytes(target), older);
        EXPECT_EQ(company(), "乙");
        EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));
    }
}

TEST_F(Backup, BackupTargets)
{
    SetSysData("company", "甲");
    const QString live = plat::env::databaseFile();
    const QByteArray before = fileBytes(live);
    // the working database under any of its names is refused; the session goes on
    ASSERT_TRUE(QFile::link(live, path("alias.db")));
    for (const QString& target : {live, path("data/../data/kvrdb.fdb"), path("alias.db"), live + "-journal"}) {
        QString why;
        EXPECT_FALSE(BackupDatabase(target, &why)) << target.toStdString();
        EXPECT_NE(why, "");
    }
    EXPECT_EQ(fileBytes(live), before);
    SetSysData("company", "乙");
    EXPECT_EQ(company(), "乙");
    EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");

    // a killed backup's side folder gives way to the next backup of the
    // name; files of other names beside it stay as they are
    QDir().mkpath(path("elsewhere/x.db.999999999.side-AbC123"));
    for (const char* left :
         {"elsewhere/x.db.999999999.side-AbC123/part", "elsewhere/x.db.part", "elsewhere/x.db.part-journal"}) {
        QFile f(path(left));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'p'));
    }
    ASSERT_TRUE(BackupDatabase(path("elsewhere/x.db")));
    EXPECT_EQ(QDir(path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"x.db", "x.db.part", "x.db.part-journal"}));

    // "backup" as a regular file stops only backups into that folder
    QFile blocker(path("backup"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    EXPECT_FALSE(BackupDatabase(QString(), &why));
    EXPECT_NE(why, "");
    ASSERT_TRUE(BackupDatabase(path("elsewhere/y.db")));
    plat::Database copy;
    ASSERT_TRUE(copy.open(path("elsewhere/y.db")));
    EXPECT_EQ(copy.scalar("select subvalue from sysdata where subname='company'").toString(), "乙");
}

TEST_F(Backup, TheTemplateStoreIsNoBackupTarget)
{
    const QString store = plat::env::templateStoreFile();
    if (!QFile::exists(store)) {
        QFile f(store);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("templates");
    }
    const QByteArray before = fileBytes(store);
    ASSERT_TRUE(QFile::link(store, path("templates.db")));
    ASSERT_EQ(::link(QFile::encodeName(store).constData(), QFile::encodeName(path("hard.db")).constData()), 0);
    for (const QString& target : {store, path("backup/../data/rpt.mdb"), path("templates.db"), path("hard.db"),
                                  store + "-journal", store + "-wal"}) {
        QString why;
        EXPECT_FALSE(BackupDatabase(target, &why)) << target.toStdString();
        EXPECT_NE(why, "");
    }
    EXPECT_EQ(fileBytes(store), before);
    EXPECT_FALSE(QFile::exists(store + "-journal"));
}

// A killed restore's or backup's side file goes with the next backup or
// restore; one just written may be another run's and stays.
TEST_F(Backup, LeftOverPartsAreRemoved)
{
    QDir().mkpath(path("backup"));
    auto part = [&](const QString& name, int ageSecs) {
        QFile f(path("backup/" + name));
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(1000, 'p'));
        f.flush();
        EXPECT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    };
    part("20240101000000恢复前数据.db.part", 3600);
    part("db20240101000000.db.part", 3600);
    part("db20240101000000.db.part-journal", 3600);
    part("20240305102000恢复前数据.db.part", 5);
    part("db20240305102000.db.part-journal", 5);
    ASSERT_TRUE(BackupDatabase(path("elsewhere.db")));
    EXPECT_EQ(QDir(path("backup")).entryList({"*.part*"}, QDir::Files),
              QStringList({"20240305102000恢复前数据.db.part", "db20240305102000.db.part-journal"}));
    QFile::remove(path("backup/db20240305102000.db.part-journal"));
    part("20240202000000恢复前数据.db.part", 3600);
    ASSERT_TRUE(BackupDatabase(path("backup/good.db")));
    part("20240303000000恢复前数据.db.part", 3600);
    ASSERT_TRUE(RestoreDatabase(path("backup/good.db")));
    EXPECT_EQ(QDir(path("backup")).entryList({"*.part"}, QDir::Files), QStringList({"20240305102000恢复前数据.db.part"}));

    // Side folders of killed runs, under their own names: an old one goes.
    for (const auto& [name, age] : {std::pair{"db20240101000000.db.4242.side-AbCdEf", 3600}, {"db20240305102000.db.4243.side-GhIjKl", 5}}) {
        ASSERT_TRUE(QDir().mkpath(path("backup/") + name));
        QFile f(path("backup/") + name + "/part");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'p'));
        f.close();
        const struct timespec when[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("backup/") + name).constData(), when, 0), 0);
    }
    ASSERT_TRUE(BackupDatabase(path("elsewhere.db")));
    EXPECT_EQ(QDir(path("backup")).entryList({"*.side-*"}, QDir::Dirs), QStringList({"db20240305102000.db.4243.side-GhIjKl"}));
}

TEST_F(Backup, RestoreRefusesACraftedSchema)
{
    ASSERT_TRUE(BackupDatabase(path("backup/good.db")));
    const struct {
        const char* name;
        const char* script;
        const char* reason;
    } cases[] = {
        {"trigger.db", "create trigger wipe after insert on billindex begin delete from syslog; end", "trigger wipe"},
        {"view.db", "create view v as select 1", "view v"},
        {"index.db", "drop index if exists x; create unique index x on syslog(summary)", "indexes differ"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::copy(path("backup/good.db"), path(c.name)));
        {
            plat::Database crafted;
            ASSERT_TRUE(crafted.open(path(c.name)));
            crafted.execScript(c.script);
        }
        const QByteArray before = fileBytes(db().path());
        QString why;
        EXPECT_FALSE(RestoreDatabase(path(c.name), &why)) << c.name;
        EXPECT_TRUE(why.contains(c.reason)) << c.name << ": " << why.toStdString();
        EXPECT_EQ(fileBytes(db().path()), before) << c.name;
    }
}

// The safety copy cannot be written (files may not grow past 4 KB once the
// chosen file is checked): the size limit is named, nothing is restored and
// no side file stays.
TEST_F(Backup, SafetyCopyFailureNamesTheReason)
{
    ASSERT_TRUE(BackupDatabase(path("backup/good.db")));
    SetSysData("company", "新");
    const QByteArray before = fileBytes(db().path());
    std::optional<FileSizeLimit> limit;
    QString why;
    bool restored = true;
    {
        RestoreHook hook([&](const QString&) { limit.emplace(4096); });
        restored = RestoreDatabase(path("backup/good.db"), &why);
    }
    limit.reset();
    EXPECT_FALSE(restored);
    EXPECT_TRUE(why.startsWith("文件太大，超过了系统允许的文件大小，数据没有保存。\ncannot write the safety copy: " +
                               QString::fromLocal8Bit(std::strerror(EFBIG))))
        << why.toStdString();
    EXPECT_EQ(fileBytes(db().path()), before);
    EXPECT_EQ(QDir(path("backup")).entryList({"*.part"}, QDir::Files), QStringList());
    EXPECT_EQ(copyFolders(), QStringList());
    EXPECT_EQ(company(), "新");
}

// The restored file is larger than a file may grow (the process's size
// limit): when the working file meets it, or already the restore's own copy
// of the chosen file, the limit is named, the data stays as it was and no
// copy is left.
TEST_F(Backup, RestorePastTheSizeLimitNamesIt)
{
    db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
              "insert into syslog(summary) select hex(randomblob(2000)) from n");
    ASSERT_TRUE(BackupDatabase(path("backup/big.db")));
    db().exec("delete from syslog");
    ASSERT_TRUE(CompactAndRepairDatabase());
    SetSysData("company", "小");
    const QByteArray before = fileBytes(db().path());
    const long long room = (before.size() + QFileInfo(path("backup/big.db")).size()) / 2;
    const QString copyRefused = "文件太大，超过了系统允许的文件大小，不能把文件\"" + path("backup/big.db") +
        "\"复制到文件夹\"" + QFileInfo(path("backup")).canonicalFilePath() + "\"中。";
    for (const bool atTheCopy : {false, true}) {
        SCOPED_TRACE(atTheCopy ? "the restore's copy" : "the working file");
        std::optional<FileSizeLimit> limit;
        if (atTheCopy) limit.emplace(room);
        QString why;
        bool restored = true;
        {
            RestoreHook hook([&](const QString&) {
                if (!limit) limit.emplace(room);
            });
            restored = RestoreDatabase(path("backup/big.db"), &why);
        }
        limit.reset();
        EXPECT_FALSE(restored);
        if (atTheCopy) {
            EXPECT_EQ(why, copyRefused);
        } else {
            EXPECT_TRUE(why.startsWith("文件太大，超过了系统允许的文件大小，数据没有保存。\n")) << why.toStdString();
            EXPECT_FALSE(why.contains("disk I/O error")) << why.toStdString();
            EXPECT_FALSE(why.contains("safety copy")) << why.toStdString(); // that one fits
        }
        EXPECT_EQ(fileBytes(db().path()), before);
        EXPECT_EQ(copyFolders(), QStringList());
        EXPECT_EQ(company(), "小");
        EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
    }
}

// The chosen file is opened once and copied for the restore alone: a file
// with a trigger put at its name after the checks, by another user in a
// folder that user may write (no sticky bit), or the file rewritten in
// place by its owner, reaches nothing. The books hold what was checked;
// the file now at the name, tried alone, is refused.
TEST_F(Backup, WhatIsCheckedIsWhatIsRestored)
{
    const QString shared = path("shared"), chosen = shared + "/good.db", trap = shared + "/trap.db";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::setPermissions(shared,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const struct {
        const char* what;
        bool anotherUser;
        std::function<void()> change;
    } cases[] = {
        {"another user puts a file at the name", true,
         [&] {
             OrdinaryUser other;
             EXPECT_EQ(::rename(QFile::encodeName(trap).constData(), QFile::encodeName(chosen).constData()), 0)
                 << std::strerror(errno);
         }},
        {"the owner rewrites the file in place", false,
         [&] {
             const QByteArray bytes = fileBytes(trap);
             QFile f(chosen);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // same file, cut and written again
             ASSERT_EQ(f.write(bytes), bytes.size());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUser && !canBecomeOrdinaryUser()) continue; // no second user to act as
        QFile::remove(chosen);
        QFile::remove(trap);
        SetSysData("company", "旧");
        ASSERT_TRUE(BackupDatabase(chosen));
        ASSERT_TRUE(QFile::copy(chosen, trap));
        {
            plat::Database crafted;
            ASSERT_TRUE(crafted.open(trap));
            crafted.execScript("update sysdata set subvalue='陷阱' where subname='company';"
                               "create trigger wipe after insert on billindex begin delete from syslog; end");
        }
        if (c.anotherUser) giveToOrdinaryUser(trap);
        const QByteArray trapBytes = fileBytes(trap);
        SetSysData("company", "新");
        QString why;
        bool restored = false;
        {
            RestoreHook hook([&](const QString&) { c.change(); });
            restored = RestoreDatabase(chosen, &why);
        }
        ASSERT_EQ(fileBytes(chosen), trapBytes); // the change was made
        EXPECT_TRUE(restored) << why.toStdString();
        EXPECT_EQ(company(), "旧");
        EXPECT_EQ(db().scalar("select count(*) from sqlite_master where type='trigger'").toInt(), 0);
        EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
        EXPECT_EQ(copyFolders(), QStringList());
        EXPECT_FALSE(RestoreDatabase(chosen, &why));
        EXPECT_TRUE(why.contains("trigger wipe")) << why.toStdString();
        EXPECT_EQ(company(), "旧");
    }
}

// Another program writing the chosen file: a commit under way is waited for
// and restored whole, a transaction still open is not restored, and a
// killed writer's unfinished write (its journal beside the file) refuses
// the file.
TEST_F(Backup, AWriteOnTheChosenFileIsNeverRestoredHalfDone)
{
    db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
              "insert into syslog(summary) select hex(randomblob(2000)) from n");
    SetSysData("company", "旧");
    const QString chosen = path("backup/good.db");
    ASSERT_TRUE(BackupDatabase(chosen));
    SetSysData("company", "新");
    plat::Database writer;
    ASSERT_TRUE(writer.open(chosen));
    const auto run = [&](const char* sql) {
        ASSERT_EQ(sqlite3_exec(writer.handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    const char* change = "update sysdata set subvalue='写完' where subname='company'";

    // open: the committed data is restored, the writer goes on (its journal
    // is marked at once without syncs)
    run("pragma synchronous=off");
    run("begin immediate");
    run(change);
    QString why;
    EXPECT_TRUE(RestoreDatabase(chosen, &why)) << why.toStdString();
    EXPECT_EQ(company(), "旧");
    run("rollback");

    // committing: waited for
    run("begin exclusive");
    run(change);
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(writer.handle(), "commit", nullptr, nullptr, nullptr);
    });
    const bool restored = RestoreDatabase(chosen, &why);
    later.join();
    EXPECT_TRUE(restored) << why.toStdString();
    EXPECT_EQ(company(), "写完");

    // killed halfway: the file and its journal as the writer left them
    run("pragma cache_size=10");
    run("begin");
    run("update syslog set summary=hex(randomblob(2000))");
    const QString killed = path("backup/killed.db");
    ASSERT_TRUE(QFile::copy(chosen, killed));
    ASSERT_TRUE(QFile::copy(chosen + "-journal", killed + "-journal"));
    run("rollback");
    SetSysData("company", "当前");
    const QByteArray before = fileBytes(db().path());
    EXPECT_FALSE(RestoreDatabase(killed, &why));
    EXPECT_NE(why, "");
    EXPECT_EQ(fileBytes(db().path()), before);
    EXPECT_EQ(company(), "当前");
    EXPECT_EQ(copyFolders(), QStringList());
}

TEST_F(Backup, RestoreCopiesIntoTheOpenDatabase)
{
    SetSysData("company", "旧");
    ASSERT_TRUE(BackupDatabase(path("backup/old.db")));
    SetSysData("company", "新");
    // another workstation has the file open with a write transaction
    plat::Database other;
    ASSERT_TRUE(other.open(plat::env::databaseFile()));
    other.begin();
    other.exec("insert into syslog(summary) values('other')");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.commit();
    });
    QString why;
    hooks.progress.clear();
    bool ok = false;
    {
        LongWorkShownAtOnce shown;
        ok = RestoreDatabase(path("backup/old.db"), &why);
    }
    later.join();
    ASSERT_TRUE(ok) << why.toStdString();
    EXPECT_EQ(hooks.progress,
              (std::vector<QString>{"正在读取所选文件……", "正在检查所选文件……", "正在保存恢复前数据并恢复数据……"}));
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(company(), "旧");
    EXPECT_EQ(other.scalar("select subvalue from sysdata where subname='company'").toString(), "旧");
    // the safety copy holds the data as it was, the other workstation's row too
    plat::Database safety;
    ASSERT_TRUE(safety.open(path("backup/20240305102030恢复前数据.db")));
    EXPECT_EQ(safety.scalar("select subvalue from sysdata where subname='company'").toString(), "新");
    EXPECT_EQ(safety.scalar("select count(*) from syslog where summary='other'").toInt(), 1);
    // both go on writing
    other.exec("insert into syslog(summary) values('other after')");
    SetSysData("company", "再");
    EXPECT_EQ(other.scalar("select subvalue from sysdata where subname='company'").toString(), "再");
    EXPECT_EQ(db().scalar("select count(*) from syslog where summary='other after'").toInt(), 1);
    EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
}

TEST_F(Backup, RestoreRefusesAndChangesNothing)
{
    SetSysData("company", "保留");
    ASSERT_TRUE(BackupDatabase(path("backup/good.db")));
    const QString junk = junkFile();
    const QString damaged = variant("damaged", "");
    {
        QFile d(damaged);
        ASSERT_TRUE(d.open(QIODevice::ReadWrite));
        d.seek(4096 * 5);
        d.write(QByteArray(4096, '\x11'));
    }
    const QStringList refused = {
        variant("column", "alter table syslog drop column pcname"),
        variant("tables", "drop table syslog; drop table goodsbakindex"),
        variant("renamed", "alter table b_ptype rename to b_ptype2; create table b_ptype(typeid, parid)"),
        junk,
        damaged,
        plat::env::databaseFile(),
    };
    for (const QString& f : refused) {
        QString why;
        EXPECT_FALSE(RestoreDatabase(f, &why)) << f.toStdString();
        EXPECT_NE(why, "") << f.toStdString();
        EXPECT_EQ(company(), "保留");
    }
    EXPECT_EQ(QDir(path("backup")).entryList({"*恢复前数据.db"}, QDir::Files).size(), 0);

    // no safety copy, no restore
    SetSysData("company", "当前");
    QDir(path("backup")).rename("good.db", "../good.db");
    QDir(path("backup")).removeRecursively();
    QFile blocker(path("backup"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    EXPECT_FALSE(RestoreDatabase(path("good.db"), &why));
    EXPECT_TRUE(why.startsWith("不能保存恢复前数据")) << why.toStdString();
    EXPECT_EQ(company(), "当前");
    if (geteuid() != 0) { // the owner of everything writes into a read-only folder
        QFile::remove(path("backup"));
        QDir().mkpath(path("backup"));
        QFile(path("backup")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(RestoreDatabase(path("good.db"), &why));
        EXPECT_EQ(company(), "当前");
        QFile(path("backup")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
}

TEST_F(Backup, Compaction)
{
    db().exec("insert into syslog(summary) select 'x' from sysdata");
    // a work file of an older compaction is no obstacle
    QFile left(path("data/Temp.mdb"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("old");
    left.close();
    // another workstation's write transaction is waited for and kept
    plat::Database other;
    ASSERT_TRUE(other.open(plat::env::databaseFile()));
    other.begin();
    other.exec("insert into syslog(summary) values('other')");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.commit();
    });
    QString why;
    hooks.progress.clear();
    bool ok = false;
    {
        LongWorkShownAtOnce shown;
        ok = CompactAndRepairDatabase(&why);
    }
    later.join();
    ASSERT_TRUE(ok) << why.toStdString();
    EXPECT_EQ(hooks.progress, (std::vector<QString>{"正在检查数据……", "正在压缩修复数据……"}));
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(db().scalar("select count(*) from syslog").toInt(), 20);
    other.exec("insert into syslog(summary) values('other after')");
    db().exec("insert into syslog(summary) values('here after')");
    EXPECT_EQ(other.scalar("select count(*) from syslog").toInt(), 22);
    EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
}

TEST_F(Backup, FullDisk)
{
    db().exec("insert into syslog(summary) select hex(randomblob(500)) from sysdata");
    FullDisk disk;
    ASSERT_TRUE(data->Connect()); // through the disk that fills up
    const QByteArray before = fileBytes(plat::env::databaseFile());
    disk.setFull(true);
    QString why;
    EXPECT_FALSE(CompactAndRepairDatabase(&why));
    EXPECT_NE(why, "");
    EXPECT_FALSE(BackupDatabase(path("backup/full.db"), &why));
    EXPECT_NE(why, "");
    EXPECT_FALSE(QFile::exists(path("backup/full.db")));
    EXPECT_FALSE(QFile::exists(path("backup/full.db.part")));
    EXPECT_FALSE(QFile::exists(path("backup/full.db.part-journal")));
    EXPECT_EQ(fileBytes(plat::env::databaseFile()), before);
    disk.setFull(false);
    EXPECT_EQ(db().scalar("select count(*) from syslog").toInt(), 19);
    EXPECT_EQ(db().scalar("pragma integrity_check").toString(), "ok");
    EXPECT_TRUE(CompactAndRepairDatabase());
    ASSERT_TRUE(data->Connect()); // off the test's file layer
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

// A FIFO or a device node as the backup's target or the file to restore is
// refused before anything opens it, named as what it is, and stays as it
// was; the restore never waits for the FIFO's other end.
TEST_F(Backup, SpecialFilesAreRefusedUnopened)
{
    SetSysData("company", "保留");
    const QByteArray before = fileBytes(db().path());
    ASSERT_TRUE(QDir().mkpath(path("backup")));
    const QString fifo = path("backup/fifo.db");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList nodes{fifo};
    const QString device = path("backup/null.db");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) nodes << device;
    for (const QString& node : nodes) {
        const QString kind = node == fifo ? "命名管道" : "设备";
        QString why;
        EXPECT_FALSE(BackupDatabase(node, &why));
        EXPECT_EQ(why, "\"" + node + "\"是" + kind + "，不是普通文件，不能写入。它没有改动。");
        EXPECT_FALSE(RestoreDatabase(node, &why));
        EXPECT_EQ(why, "\"" + node + "\"是" + kind + "，不是普通文件，不能读取。");
        struct stat st { };
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &st), 0);
        EXPECT_TRUE(node == fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
    }
    EXPECT_EQ(QDir(path("backup")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(fileBytes(db().path()), before);
    EXPECT_EQ(company(), "保留");
}

// A refused restore leads with its cause in Chinese, the engine's words
// after it: a file that is no database of this program, one without a
// table, one whose tables differ, and a full disk.
TEST_F(Backup, ARefusedRestoreLeadsWithItsCause)
{
    ASSERT_TRUE(BackupDatabase(path("backup/good.db")));
    const QString junk = junkFile();
    const struct {
        QString file;
        QString said;
    } cases[] = {
        {junk, "所选文件不是本程序的数据库，或者已经损坏。\nfile is not a database"},
        {variant("wal", "pragma journal_mode=wal"),
         "所选文件不是本程序的数据库，或者已经损坏。\nnot a rollback-journal database"},
        {variant("tables", "drop table adjustbill"), "所选文件缺少数据表adjustbill，不是本程序的数据库。\nmissing table adjustbill"},
        {variant("trigger", "create trigger wipe after insert on billindex begin delete from syslog; end"),
         "所选文件的数据库结构和本程序的不同，不能恢复。\n"},
        {path("backup/none.db"), "文件\"" + path("backup/none.db") + "\"不存在。"},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(RestoreDatabase(c.file, &why)) << c.file.toStdString();
        EXPECT_TRUE(why.startsWith(c.said)) << why.toStdString();
    }

    // The disk fills while the restore writes.
    db().exec("insert into syslog(summary) select hex(randomblob(2000)) from sysdata");
    ASSERT_TRUE(BackupDatabase(path("backup/big.db")));
    db().exec("delete from syslog");
    ASSERT_TRUE(CompactAndRepairDatabase());
    const QByteArray before = fileBytes(plat::env::databaseFile());
    {
        FullDisk disk;
        ASSERT_TRUE(data->Connect()); // through the disk that fills up
        disk.setFull(true);
        QString why;
        EXPECT_FALSE(RestoreDatabase(path("backup/big.db"), &why));
        EXPECT_TRUE(why.startsWith("磁盘空间已满，数据没有保存。\n")) << why.toStdString();
        disk.setFull(false);
        EXPECT_EQ(fileBytes(plat::env::databaseFile()), before);
        ASSERT_TRUE(data->Connect()); // off the test's file layer
    }
    // A safety copy that meets a full disk reads the same.
    const plat::DbError full("cannot write the safety copy: No space left on device", 0, {}, ENOSPC);
    EXPECT_TRUE(plat::ErrorMessageText(full).startsWith("磁盘空间已满，数据没有保存。\ncannot write the safety copy"));
}
