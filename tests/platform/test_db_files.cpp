// Whole-file work on a database shared by several connections: compaction,
// restore, backups, the check of a file to restore, and a full disk.
#include "../support/fixture.h"
#include "../support/fulldisk.h"
#include "platform/booksguard.h"
#include "platform/db.h"
#include "platform/env.h"
#include "platform/filewriter.h"
#include "platform/fskind.h"
#include "platform/safety.h"
#include "platform/utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using plat::Database;
using plat::DbError;

namespace {

// One file and two connections to it, as two workstations have.
class SharedDb : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        file = path(QStringLiteral("live.db"));
        create(file,
               QStringLiteral("create table t (k text, v real);"
                              "create table filler (b blob);"
                              "create index t_k on t(k);"));
        ASSERT_TRUE(a.open(file));
        // Pages to move and free, so compaction has real work.
        a.exec(QStringLiteral("insert into filler select randomblob(3000) from "
                              "(with recursive r(n) as (select 1 union all select n+1 from r where n<800) "
                              "select n from r)"));
        a.exec(QStringLiteral("delete from filler where rowid % 3 = 0"));
        ASSERT_TRUE(b.open(file));
    }
    static void create(const QString& f, const QString& script)
    {
        {
            QFile empty(f);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        Database d;
        ASSERT_TRUE(d.open(f));
        d.execScript(script);
    }
    static void add(Database& db, const QString& k)
    {
        db.exec(QStringLiteral("insert into t(k, v) values(?, 1)"), {k});
    }
    static int count(Database& db, const QString& k)
    {
        return db.scalar(QStringLiteral("select count(*) from t where k=?"), {k}).toInt();
    }
    static QString integrity(Database& db) { return db.scalar(QStringLiteral("pragma integrity_check")).toString(); }
    // Both connections can write, see each other's rows, and the file is sound.
    void bothWrite()
    {
        add(a, QStringLiteral("from a"));
        add(b, QStringLiteral("from b"));
        EXPECT_EQ(count(b, QStringLiteral("from a")), 1);
        EXPECT_EQ(count(a, QStringLiteral("from b")), 1);
        EXPECT_EQ(integrity(a), "ok");
        EXPECT_EQ(integrity(b), "ok");
    }
    // The other connection holds a write transaction with one row and
    // commits it a moment later, while this one is already waiting.
    std::thread commitLater(const QString& k)
    {
        b.begin();
        add(b, k);
        return std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            b.commit();
        });
    }

    QString file;
    Database a;
    Database b;
};

TEST_F(SharedDb, CompactionKeepsEveryCommittedRow)
{
    const auto sizeBefore = QFile(file).size();
    add(b, QStringLiteral("before"));
    // a write transaction of the other connection is waited for
    std::thread t = commitLater(QStringLiteral("waited for"));
    a.vacuum();
    t.join();
    EXPECT_EQ(count(a, QStringLiteral("before")), 1);
    EXPECT_EQ(count(a, QStringLiteral("waited for")), 1);
    EXPECT_LT(QFile(file).size(), sizeBefore);

    // the other connection commits a stream of rows while compaction runs
    // again and again: every commit waits its turn and survives
    int committed = 0;
    QString failure;
    std::thread writer([&] {
        try {
            for (int i = 0; i < 150; ++i) {
                plat::Transaction tr(b);
                add(b, QStringLiteral("stream"));
                tr.commit();
                ++committed;
            }
        } catch (const DbError& e) {
            failure = e.text();
        }
    });
    for (int i = 0; i < 4; ++i)
        a.vacuum();
    writer.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(committed, 150);
    EXPECT_EQ(count(a, QStringLiteral("stream")), 150);
    bothWrite();

    a.begin();
    EXPECT_THROW(a.vacuum(), DbError);
    a.rollback();
}

// On a network folder the backup reads the books under a read lock of its
// own: the other connection's commits wait for it, and each copy is one
// state the books were in, every commit in it whole and none made before
// the backup began missing.
TEST_F(SharedDb, ANetworkFolderBackupIsOneCommittedState)
{
    ASSERT_TRUE(QDir(path(QString())).mkpath(QStringLiteral("share")));
    struct Local {
        ~Local() { plat::fs::setNetworkFolder(QString()); }
    } local;
    plat::fs::setNetworkFolder(path(QStringLiteral("share")));
    // a commit of the other connection made while the books are read waits
    // for the read: the copy is the books as they were before it
    {
        std::thread late;
        std::atomic<bool> lateDone{false};
        std::atomic<bool> reading{false};
        plat::SetBooksPointHook([&](const char* point) {
            if (std::strcmp(point, "image-read") != 0 || reading.exchange(true)) return;
            late = std::thread([&] {
                add(b, QStringLiteral("late"));
                lateDone = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(lateDone);
        });
        const QString copy = path(QStringLiteral("share/before.db"));
        QString fault;
        const bool copied = a.backupTo(copy, nullptr, nullptr, &fault);
        plat::SetBooksPointHook({});
        if (late.joinable()) late.join();
        ASSERT_TRUE(copied);
        EXPECT_TRUE(reading);
        EXPECT_TRUE(lateDone);
        EXPECT_EQ(count(a, QStringLiteral("late")), 1);
        Database c;
        ASSERT_TRUE(c.open(copy));
        EXPECT_EQ(count(c, QStringLiteral("late")), 0);
    }
    std::atomic<int> committed{0};
    std::atomic<bool> done{false};
    QString failure;
    std::thread writer([&] {
        try {
            while (!done) {
                plat::Transaction tr(b);
                add(b, QStringLiteral("pair"));
                add(b, QStringLiteral("pair"));
                tr.commit();
                ++committed;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } catch (const DbError& e) {
            failure = e.text();
        }
    });
    for (int i = 0; i < 6; ++i) {
        while (committed < 2 * i + 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int before = committed;
        const QString copy = path(QStringLiteral("share/copy%1.db").arg(i));
        QString why, fault;
        int disk = 0;
        EXPECT_TRUE(a.backupTo(copy, &why, &disk, &fault)) << why.toStdString();
        EXPECT_EQ(fault, "");
        Database c;
        ASSERT_TRUE(c.open(copy));
        EXPECT_EQ(integrity(c), "ok");
        const int pairs = count(c, QStringLiteral("pair"));
        EXPECT_EQ(pairs % 2, 0);
        EXPECT_GE(pairs / 2, before);
    }
    done = true;
    writer.join();
    EXPECT_EQ(failure, "");
}

TEST_F(SharedDb, RestoreIsSeenByTheOtherConnection)
{
    add(a, QStringLiteral("old"));
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(a.backupTo(copy));
    add(a, QStringLiteral("new"));
    EXPECT_EQ(count(b, QStringLiteral("new")), 1);

    // the other connection's open write transaction is waited for, then
    // replaced; the safety copy holds exactly what was replaced
    std::thread t = commitLater(QStringLiteral("pending"));
    const QString safety = path(QStringLiteral("safety.db"));
    a.restoreFrom(copy, safety);
    t.join();
    {
        EXPECT_EQ(plat::checkDatabaseFile(safety, {QStringLiteral("t")}), QString());
        Database s;
        ASSERT_TRUE(s.open(safety));
        EXPECT_EQ(count(s, QStringLiteral("pending")), 1);
        EXPECT_EQ(count(s, QStringLiteral("new")), 1);
        EXPECT_FALSE(QFile::exists(safety + QStringLiteral(".part")));
    }
    for (Database* db : {&a, &b}) {
        EXPECT_EQ(count(*db, QStringLiteral("old")), 1);
        EXPECT_EQ(count(*db, QStringLiteral("new")), 0);
        EXPECT_EQ(count(*db, QStringLiteral("pending")), 0);
    }
    bothWrite();

    // a restore into a connection that has the file open elsewhere in a
    // different shape: the other connection reads the new schema
    const QString other = path(QStringLiteral("other.db"));
    create(other, QStringLiteral("create table t (k text, v real, extra text); insert into t(k) values('x');"));
    a.restoreFrom(other);
    EXPECT_EQ(b.scalar(QStringLiteral("select count(extra) + count(*) from t")).toInt(), 1);
    bothWrite();
}

TEST_F(SharedDb, RefusedRestoresChangeNothing)
{
    add(a, QStringLiteral("kept"));
    const QString junk = path(QStringLiteral("junk.db"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'z'));
    }
    EXPECT_THROW(a.restoreFrom(junk), DbError);
    EXPECT_THROW(a.restoreFrom(path(QStringLiteral("absent.db"))), DbError);
    EXPECT_THROW(a.restoreFrom(file), DbError); // itself
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(b.backupTo(copy));
    a.begin();
    EXPECT_THROW(a.restoreFrom(copy), DbError); // inside a transaction
    a.rollback();
    add(a, QStringLiteral("kept too"));
    // no safety copy, no restore
    {
        QFile notAFolder(path(QStringLiteral("plain")));
        ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(a.restoreFrom(copy, path(QStringLiteral("plain/safety.db"))), DbError);
    EXPECT_THROW(a.restoreFrom(copy, file), DbError);
    EXPECT_EQ(count(b, QStringLiteral("kept too")), 1);
    EXPECT_EQ(count(b, QStringLiteral("kept")), 1);
    bothWrite();
}

TEST_F(SharedDb, WaitingEndsWithBusy)
{
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(a.backupTo(copy));
    add(a, QStringLiteral("kept"));
    sqlite3_busy_timeout(a.handle(), 100);
    b.begin();
    add(b, QStringLiteral("b's"));
    for (const auto& work :
         {std::function<void()>([&] { a.vacuum(); }), std::function<void()>([&] { a.restoreFrom(copy); })}) {
        try {
            work();
            ADD_FAILURE() << "no busy error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.primaryCode(), SQLITE_BUSY) << e.text().toStdString();
        }
    }
    b.commit();
    EXPECT_EQ(count(a, QStringLiteral("kept")), 1);
    EXPECT_EQ(count(a, QStringLiteral("b's")), 1);
    bothWrite();
}

TEST_F(SharedDb, BackupRefusesTheOpenFile)
{
    add(a, QStringLiteral("kept"));
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString link = path(QStringLiteral("link.db"));
    ASSERT_TRUE(QFile::link(file, link));
    for (const QString& target : {file, link, file + QStringLiteral("-journal"), path(QStringLiteral("./live.db"))}) {
        QString why;
        EXPECT_FALSE(a.backupTo(target, &why)) << target.toStdString();
        EXPECT_NE(why, "");
        EXPECT_TRUE(a.isOwnFile(target));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(a.isOwnFile(path(QStringLiteral("copy.db"))));
    bothWrite();

    // a killed backup's file and journal give way to the next one of the name
    const QString copy = path(QStringLiteral("copy.db"));
    for (const QString& left : {copy, copy + QStringLiteral("-journal")}) {
        QFile l(left);
        ASSERT_TRUE(l.open(QIODevice::WriteOnly));
        l.write(QByteArray(3000, 'j'));
    }
    ASSERT_TRUE(a.backupTo(copy));
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
    EXPECT_EQ(plat::checkDatabaseFile(copy, {QStringLiteral("t")}), QString());
}

TEST_F(SharedDb, FullDisk)
{
    // a posting-sized write past the page limit
    add(a, QStringLiteral("kept"));
    const int pages = a.scalar(QStringLiteral("pragma page_count")).toInt();
    a.query(QStringLiteral("pragma max_page_count=%1").arg(pages + 5));
    try {
        plat::Transaction tr(a);
        for (int i = 0; i < 5000; ++i)
            a.exec(QStringLiteral("insert into t(k, v) values(hex(randomblob(200)), ?)"), {i});
        tr.commit();
        ADD_FAILURE() << "the write did not fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_FULL);
    }
    EXPECT_EQ(a.level(), 0);
    EXPECT_EQ(a.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
    a.query(QStringLiteral("pragma max_page_count=1000000"));

    // a disk that fills up under compaction, backup and a large write
    FullDisk disk;
    Database c;
    ASSERT_TRUE(c.open(file));
    disk.setFull(true);
    try {
        c.vacuum();
        ADD_FAILURE() << "compaction did not fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_FULL) << e.text().toStdString();
    }
    QString why;
    const QString copy = path(QStringLiteral("copy.db"));
    EXPECT_FALSE(c.backupTo(copy, &why));
    EXPECT_NE(why, "");
    EXPECT_FALSE(QFile::exists(copy));
    try {
        plat::Transaction tr(c);
        for (int i = 0; i < 500; ++i)
            c.exec(QStringLiteral("insert into t(k, v) values(hex(randomblob(200)), ?)"), {i});
        tr.commit();
        ADD_FAILURE() << "the write did not fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_FULL);
    }
    disk.setFull(false);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
    EXPECT_EQ(integrity(c), "ok");
    c.vacuum();
    add(c, QStringLiteral("after"));
    EXPECT_EQ(count(a, QStringLiteral("after")), 1);
    bothWrite();
}

// The check of a file before it is restored, against the schema of t and u.
class CopyCheck : public SharedDb { };

TEST_F(CopyCheck, RefusesWhatDoesNotFit)
{
    a.execScript(QStringLiteral("create table u (id integer, Name text)"));
    const plat::Schema schema = a.schema();
    EXPECT_EQ(schema.value(QStringLiteral("t")), QStringList({"k", "v"}));
    EXPECT_EQ(schema.value(QStringLiteral("u")), QStringList({"id", "name"}));
    EXPECT_FALSE(schema.contains(QStringLiteral("sqlite_sequence")));

    // The reason leads with its cause in Chinese, the engine's words after.
    const QString notOurs = u8("所选文件不是本程序的数据库，或者已经损坏。\n");
    const struct {
        const char* name;
        const char* script; // empty: a file of junk
        QString said;       // how the reason begins; empty: it fits
    } cases[] = {
        {"same", "create table t (k, v); create table u (id, name); create table filler (b);", {}},
        {"more", "create table t (k, V, w); create table U (id, NAME); create table FILLER (b); create table x (y);",
         {}},
        {"missing column", "create table t (k); create table u (id, name); create table filler (b);",
         u8("所选文件的数据表t缺少字段v，不是本程序的数据库。\ntable t has no column v")},
        {"missing table", "create table t (k, v); create table filler (b);",
         u8("所选文件缺少数据表u，不是本程序的数据库。\nmissing table u")},
        {"view in place", "create table t (k, v); create view u as select 1 id, 2 name; create table filler (b);",
         u8("所选文件缺少数据表u")},
        {"empty", "", u8("所选文件缺少数据表")},
        {"junk", nullptr, notOurs + QStringLiteral("file is not a database")},
        {"write-ahead log",
         "create table t (k, v); create table u (id, name); create table filler (b); pragma journal_mode=wal;",
         notOurs + QStringLiteral("not a rollback-journal database")},
    };
    for (const auto& c : cases) {
        const QString f = path(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        if (c.script) {
            create(f, QString::fromLatin1(c.script));
        } else {
            QFile j(f);
            ASSERT_TRUE(j.open(QIODevice::WriteOnly));
            j.write(QByteArray(4096, 'j'));
        }
        const QString why = plat::checkDatabaseCopy(f, schema);
        EXPECT_EQ(why.isEmpty(), c.said.isEmpty()) << c.name;
        EXPECT_TRUE(why.startsWith(c.said)) << c.name << ": " << why.toStdString();
    }
    // A FIFO is refused unopened: opening it would wait for a writer.
    const QString fifo = path(QStringLiteral("fifo.db"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(plat::checkDatabaseCopy(fifo, schema), u8("\"%1\"是命名管道，不是普通文件，不能读取。").arg(fifo));
    plat::Database opened;
    QString why;
    EXPECT_FALSE(opened.open(fifo, &why));
    EXPECT_TRUE(why.contains(u8("是命名管道"))) << why.toStdString();
    EXPECT_TRUE(plat::checkDatabaseFile(fifo, {}).contains(u8("是命名管道")));
    EXPECT_THROW(a.restoreFrom(fifo), DbError);

    // a page damaged in the middle of a real copy
    for (int i = 0; i < 200; ++i)
        add(a, QStringLiteral("row %1").arg(i));
    const QString damaged = path(QStringLiteral("damaged.db"));
    ASSERT_TRUE(a.backupTo(damaged));
    EXPECT_EQ(plat::checkDatabaseCopy(damaged, schema), QString());
    QFile d(damaged);
    ASSERT_TRUE(d.open(QIODevice::ReadWrite));
    const int pageSize = a.scalar(QStringLiteral("pragma page_size")).toInt();
    d.seek(qint64(pageSize) * 3);
    d.write(QByteArray(pageSize, '\x5a'));
    d.close();
    EXPECT_NE(plat::checkDatabaseCopy(damaged, schema), QString());
}

// The files a user's choice may not overwrite, under any name.
TEST_F(TempDirFixture, ProtectedFilesUnderAnyName)
{
    const QString prog = path(QStringLiteral("prog/"));
    ASSERT_TRUE(QDir().mkpath(prog + QStringLiteral("data")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("out/sub"))));
    plat::env::setProgramDir(prog);
    for (const char* f : {"data/kvrdb.fdb", "data/rpt.mdb", "data/rpt.mdb-journal"}) {
        QFile x(prog + QLatin1String(f));
        ASSERT_TRUE(x.open(QIODevice::WriteOnly));
    }
    const QString other = path(QStringLiteral("other.db"));
    {
        QFile x(other);
        ASSERT_TRUE(x.open(QIODevice::WriteOnly));
    }
    auto link = [&](const QString& to, const char* name) {
        EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(QLatin1String(name))).constData()), 0);
    };
    link(prog + QStringLiteral("data/kvrdb.fdb"), "out/db.xls");
    link(prog + QStringLiteral("data/rpt.mdb-wal"), "out/wal.sql"); // a file not there yet
    link(QStringLiteral("../../prog/data"), "out/sub/d");            // a relative link to the folder
    link(prog + QStringLiteral("data/rpt.mdb"), "out/hop1");
    link(path(QStringLiteral("out/hop1")), "out/hop2.bak");
    ASSERT_TRUE(QDir().mkpath(prog + QStringLiteral("data/inner")));
    link(prog + QStringLiteral("data/inner"), "out/in"); // "in/.." is the data folder, not out
    ASSERT_EQ(::link(QFile::encodeName(prog + QStringLiteral("data/rpt.mdb")).constData(),
                     QFile::encodeName(path(QStringLiteral("out/hard.db"))).constData()),
              0);
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("out"))));

    const struct {
        QString file;
        bool refused;
    } cases[] = {
        {prog + QStringLiteral("data/kvrdb.fdb"), true},
        {prog + QStringLiteral("data/rpt.mdb"), true},
        {prog + QStringLiteral("data/kvrdb.fdb-journal"), true},
        {prog + QStringLiteral("data/rpt.mdb-journal"), true},
        {prog + QStringLiteral("data/rpt.mdb-wal"), true},
        {prog + QStringLiteral("data/../data/./kvrdb.fdb"), true},
        {QStringLiteral("../prog/data/rpt.mdb"), true},
        {QStringLiteral("db.xls"), true},
        {path(QStringLiteral("out/wal.sql")), true},
        {path(QStringLiteral("out/sub/d/kvrdb.fdb")), true},
        {QStringLiteral("sub/d/rpt.mdb-shm"), true},
        {path(QStringLiteral("out/hop2.bak")), true},
        {path(QStringLiteral("out/hard.db")), true},
        {QStringLiteral("in/../kvrdb.fdb-wal"), true},
        {path(QStringLiteral("out/in/../rpt.mdb-shm")), true},
        {path(QStringLiteral("out/in/./../kvrdb.fdb")), true},
        {other, true},
        {other + QStringLiteral("-wal"), true},
        // other names stay free, case variants are other files here
        {prog + QStringLiteral("data/KVRDB.FDB"), false},
        {prog + QStringLiteral("data/rpt.mdb.bak"), false},
        {prog + QStringLiteral("data/kvrdb.fdb.part"), false},
        {QStringLiteral("sub/d/x.xls"), false},
        {QStringLiteral("in/../x.xls"), false},
        {path(QStringLiteral("out/new.xls")), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::isProtectedFile(c.file, {other}), c.refused) << c.file.toStdString();
    QDir::setCurrent(cwd);
    plat::env::setProgramDir(QString());
}

// The schema of a file to restore, object by object against the open one.
TEST_F(TempDirFixture, RestoreSchemaComparedObjectByObject)
{
    const QString base = QStringLiteral(
        "create table t (id integer primary key, k text not null, v real default 0 check (v >= 0));"
        "create index t_k on t(k);"
        "create table u (a text, b integer, unique (a), foreign key (b) references t(id));"
        "create trigger keep after delete on t begin delete from u where b=old.id; end;");
    auto make = [&](const QString& name, const QString& script) {
        const QString f = path(name);
        sqlite3* h = nullptr;
        EXPECT_EQ(sqlite3_open(f.toUtf8().constData(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, script.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << name.toStdString() << ": " << sqlite3_errmsg(h);
        sqlite3_close(h);
        return f;
    };
    Database live;
    ASSERT_TRUE(live.open(make(QStringLiteral("live.db"), base)));
    auto swap = [&](const char* from, const char* to) { return QString(base).replace(QLatin1String(from), QLatin1String(to)); };
    const struct {
        const char* name;
        QString script;
        const char* reason; // "" when accepted
    } cases[] = {
        {"same", base, ""},
        {"blanks", QString(base).replace(QLatin1String(", "), QLatin1String(" ,\n  ")), ""},
        {"extracol", base + "alter table t add column note text;", ""},
        {"trigger", base + "create trigger wipe after insert on u begin delete from t; end;", "trigger wipe"},
        {"view", base + "create view vv as select * from t;", "view vv"},
        {"trigger2", swap("delete from u where b=old.id", "delete from u"), "trigger keep differs"},
        {"nopk", swap("id integer primary key", "id integer"), "column id"},
        {"type", swap("v real", "v text"), "column v"},
        {"notnull", swap("k text not null", "k text"), "column k"},
        {"default", swap("default 0", "default 1"), "column v"},
        {"nocheck", swap(" check (v >= 0)", ""), "constraints differ"},
        {"noindex", swap("create index t_k on t(k);", ""), "indexes differ"},
        {"unique", swap("create index t_k", "create unique index t_k"), "indexes differ"},
        {"moreindex", base + "create unique index u_b on u(b);", "indexes differ"},
        {"nounique", swap("unique (a), ", ""), "indexes differ"},
        {"nofk", swap(", foreign key (b) references t(id)", ""), "foreign keys differ"},
        {"notnullcol", base + "alter table u add column c text not null default '';", ""},
        {"notable", QStringLiteral("create table u (a text, b integer, unique (a));"), "missing table t"},
    };
    for (const auto& c : cases) {
        const QString f = make(QString::fromLatin1(c.name) + QStringLiteral(".db"), c.script);
        const QString why = plat::compareSchema(live, f);
        if (*c.reason)
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << c.name << ": " << why.toStdString();
        else
            EXPECT_EQ(why, QString()) << c.name;
    }
}

} // namespace

namespace {

// The names in a folder, links among them, whatever they point at.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool isLink(const QString& name)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

// A backup and a restore's safety copy are written as new files of their
// own: a link planted at any name they were written under before (the
// target, "<target>.part", journals), before or during the run, is never
// written through. A link at the target itself is refused, naming it; a
// link put in the target's place while the copy is made is left as it is
// and the copy refused, naming the cause. The file a link points at stays
// as it was in every case.
TEST_F(SharedDb, BackupsAndSafetyCopiesFollowNoPlantedLink)
{
    add(a, QStringLiteral("live"));
    QDir().mkpath(path(QStringLiteral("shared")));
    const QString victim = path(QStringLiteral("victim.db")), target = path(QStringLiteral("shared/backup.db"));
    create(victim, QStringLiteral("create table v (x); insert into v values ('theirs');"));
    QFile vf(victim);
    ASSERT_TRUE(vf.open(QIODevice::ReadOnly));
    const QByteArray theirs = vf.readAll();
    vf.close();
    auto victimKept = [&] {
        QFile f(victim);
        return f.open(QIODevice::ReadOnly) && f.readAll() == theirs;
    };
    auto plant = [&](const QString& at) {
        QFile::remove(at);
        return QFile::link(victim, at);
    };
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(a.backupTo(copy));

    // Before the run: every side name the copies were once written under.
    for (const QString& suffix : {QStringLiteral(".part"), QStringLiteral(".part-journal")})
        ASSERT_TRUE(plant(target + suffix));
    QString why;
    ASSERT_TRUE(a.backupTo(target, &why)) << why.toStdString();
    EXPECT_FALSE(isLink(target));
    EXPECT_EQ(plat::checkDatabaseFile(target, {QStringLiteral("t")}), QString());
    a.restoreFrom(copy, target + QStringLiteral(".safety"));
    EXPECT_FALSE(isLink(target + QStringLiteral(".safety")));
    EXPECT_TRUE(victimKept());
    EXPECT_EQ(namesIn(path(QStringLiteral("shared"))),
              QStringList({"backup.db", "backup.db.part", "backup.db.part-journal", "backup.db.safety"}));

    // A link at the target: refused, naming it.
    ASSERT_TRUE(plant(target));
    EXPECT_FALSE(a.backupTo(target, &why));
    EXPECT_TRUE(why.contains(u8("是一个符号链接"))) << why.toStdString();
    EXPECT_THROW(a.restoreFrom(copy, target), DbError);
    EXPECT_TRUE(isLink(target));
    EXPECT_TRUE(victimKept());

    // During the run: a link put at the target (not there before, or a
    // file before) just as the copy is put in its place.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over a file" : "a new name");
        QFile::remove(target);
        if (existed) {
            ASSERT_TRUE(a.backupTo(target));
        }
        QString planted;
        plat::testing::SetRenameFault([&](const QString& from, const QString& to) {
            if (to == target && planted.isEmpty()) {
                // The side file is in a folder of this process's own.
                struct stat st { };
                EXPECT_EQ(::stat(QFile::encodeName(QFileInfo(from).absolutePath()).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0700u);
                EXPECT_EQ(::lstat(QFile::encodeName(from).constData(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                planted = to;
                EXPECT_TRUE(plant(to));
            }
            return 0;
        });
        EXPECT_FALSE(a.backupTo(target, &why));
        EXPECT_TRUE(why.contains(u8("被换成了一个符号链接"))) << why.toStdString();
        EXPECT_TRUE(isLink(target));
        EXPECT_TRUE(victimKept());
        QFile::remove(target);
        if (existed) {
            ASSERT_TRUE(a.backupTo(target));
        }
        planted.clear();
        try {
            a.restoreFrom(copy, target);
            ADD_FAILURE() << "the safety copy went through a planted link";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(u8("被换成了一个符号链接"))) << e.text().toStdString();
        }
        plat::testing::SetRenameFault({});
        EXPECT_TRUE(isLink(target));
        EXPECT_TRUE(victimKept());
        // No side folder stays behind.
        EXPECT_TRUE(namesIn(path(QStringLiteral("shared"))).filter(QStringLiteral(".side-")).isEmpty());
    }
    EXPECT_EQ(count(a, QStringLiteral("live")), 1);
}

// Every open of a file to read, or of the books, checks the file it opened:
// a FIFO swapped in for the file just after its check by name is refused
// at once, naming it, never waited on. The swap runs in a loop against the
// checks, the opens and the restore; a reader caught waiting in open() is
// let go by the swapper and counted.
TEST_F(SharedDb, AFifoSwappedInAfterTheCheckIsRefusedAtOnce)
{
    add(a, QStringLiteral("live"));
    const QString name = path(QStringLiteral("swapped.db")), other = path(QStringLiteral("swapped.other"));
    ASSERT_TRUE(a.backupTo(name));
    ASSERT_EQ(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    const plat::Schema schema = a.schema();
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QByteArray n = QFile::encodeName(name), o = QFile::encodeName(other);
        while (!done) {
            ::renameat2(AT_FDCWD, n.constData(), AT_FDCWD, o.constData(), RENAME_EXCHANGE);
            ++swaps;
            // A reader waiting in open() for a writer is let go.
            for (const QByteArray& f : {n, o}) {
                const int fd = ::open(f.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        }
    });
    const QString fifoSaid = u8("是命名管道，不是普通文件，不能读取。");
    QStringList unexpected;
    for (int i = 0; i < 150; ++i) {
        QString why = plat::checkDatabaseCopy(name, schema);
        if (!why.isEmpty() && !why.contains(fifoSaid)) unexpected << QStringLiteral("check: ") + why;
        why = plat::quickCheckDatabaseFile(name, {QStringLiteral("t")});
        if (!why.isEmpty() && !why.contains(fifoSaid)) unexpected << QStringLiteral("quick check: ") + why;
        Database d;
        if (!d.open(name, &why) && !why.contains(fifoSaid)) unexpected << QStringLiteral("open: ") + why;
        try {
            b.restoreFrom(name);
        } catch (const DbError& e) {
            if (!e.text().contains(fifoSaid)) unexpected << QStringLiteral("restore: ") + e.text();
        }
    }
    done = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(unexpected, QStringList()) << unexpected.join(QLatin1Char('\n')).toStdString();
}
