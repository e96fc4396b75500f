#include "../support/fixture.h"
#include "platform/db.h"

#include <QFile>

using plat::Database;
using plat::DbError;

namespace {

// A small database of its own, with a trace of the transaction events.
class DbTest : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        file = path(QStringLiteral("t.db"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // empty file: a valid empty database
        }
        ASSERT_TRUE(db.open(file));
        db.execScript(QStringLiteral("create table t (k text, v real)"));
        db.onBegin = [this](int lv) { events << QStringLiteral("begin%1").arg(lv); };
        db.onCommit = [this](int lv) { events << QStringLiteral("commit%1").arg(lv); };
        db.onRollback = [this](int lv) { events << QStringLiteral("rollback%1").arg(lv); };
    }
    int count() { return db.scalar(QStringLiteral("select count(*) from t")).toInt(); }
    void add(const QString& k) { db.exec(QStringLiteral("insert into t(k, v) values(?, 1)"), {k}); }

    QString file;
    Database db;
    QStringList events;
};

TEST_F(DbTest, NestedTransactionsReportTheirLevels)
{
    EXPECT_EQ(db.begin(), 1);
    EXPECT_EQ(db.begin(), 2);
    EXPECT_EQ(db.begin(), 3);
    db.commit();
    db.commit();
    db.commit();
    EXPECT_EQ(db.level(), 0);
    EXPECT_EQ(events, QStringList({"begin1", "begin2", "begin3", "commit3", "commit2", "commit1"}));
}

TEST_F(DbTest, InnerRollbackKeepsTheOuterWork)
{
    db.begin();
    add("outer");
    db.begin();
    add("inner");
    db.rollback();
    add("after");
    db.commit();
    const plat::Rows r = db.query(QStringLiteral("select k from t order by rowid"));
    ASSERT_EQ(r.count(), 2);
    EXPECT_EQ(r.row(0).str("k"), "outer");
    EXPECT_EQ(r.row(1).str("K"), "after");
}

TEST_F(DbTest, OuterRollbackUndoesCommittedInnerWork)
{
    db.begin();
    add("a");
    db.begin();
    add("b");
    db.commit();
    db.rollback();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(events.last(), "rollback1");
    EXPECT_EQ(db.level(), 0);
}

TEST_F(DbTest, TextIsStoredLiterally)
{
    const QStringList texts = {QStringLiteral("O'Brien \"x\""), QStringLiteral("100%"), QStringLiteral("a_b"),
                               QStringLiteral("苹果 ' or 1=1 --"), QString()};
    for (const QString& t : texts)
        add(t);
    for (const QString& t : texts)
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from t where k=?"), {t}).toInt(), 1) << t.toStdString();
    // like with a bound pattern matches the literal text only where intended
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from t where k like ?"), {QStringLiteral("苹果%")}).toInt(), 1);
    // an empty text is stored as text; only an empty value is NULL
    EXPECT_EQ(db.query(QStringLiteral("select k from t where k is null")).count(), 0);
    db.exec(QStringLiteral("insert into t(k) values(?)"), {QVariant()});
    EXPECT_EQ(db.query(QStringLiteral("select k from t where k is null")).count(), 1);
}

TEST_F(DbTest, FailedStatementInsideTransaction)
{
    db.begin();
    add("kept");
    EXPECT_THROW(db.exec(QStringLiteral("insert into nosuchtable values(1)")), DbError);
    EXPECT_EQ(db.level(), 1);
    // the transaction is still usable and a roll-back undoes everything
    add("more");
    EXPECT_EQ(count(), 2);
    db.rollback();
    EXPECT_EQ(count(), 0);

    // the guard rolls back when the work throws
    try {
        plat::Transaction tr(db);
        add("x");
        db.exec(QStringLiteral("select nosuchcolumn from t"));
        tr.commit();
    } catch (const DbError&) {
    }
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(db.level(), 0);
}

TEST_F(DbTest, WrongParameterCountIsAnError)
{
    EXPECT_THROW(db.exec(QStringLiteral("insert into t(k) values(?)"), {}), DbError);
    EXPECT_THROW(db.exec(QStringLiteral("insert into t(k) values(?)"), {1, 2}), DbError);
}

TEST_F(DbTest, NumbersReadBackInTheGeneralFormat)
{
    db.exec(QStringLiteral("insert into t(k, v) values('a', ?)"), {150.0});
    db.exec(QStringLiteral("insert into t(k, v) values('b', ?)"), {0.1 + 0.2});
    db.exec(QStringLiteral("insert into t(k, v) values('c', ?)"), {-2.5});
    const plat::Rows r = db.query(QStringLiteral("select v from t order by k"));
    EXPECT_EQ(r.row(0).str("v"), "150");
    EXPECT_EQ(r.row(1).str("v"), "0.3");
    EXPECT_EQ(r.row(2).str("v"), "-2.5");
    EXPECT_THROW(r.row(0).str("nosuch"), DbError);
}

TEST_F(DbTest, BackupCopyIsConsistentAndChecked)
{
    add("one");
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(db.backupTo(copy));
    EXPECT_EQ(plat::checkDatabaseFile(copy, {QStringLiteral("t")}), QString());
    EXPECT_NE(plat::checkDatabaseFile(copy, {QStringLiteral("missing")}), QString());

    QFile junk(path(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    EXPECT_NE(plat::checkDatabaseFile(junk.fileName(), {}), QString());
    Database other;
    EXPECT_FALSE(other.open(junk.fileName()));
    EXPECT_FALSE(other.open(path(QStringLiteral("absent.db"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent.db"))));
}

} // namespace
