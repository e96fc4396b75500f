/*
 * Exercises the SQLite wrapper on small database files, each made fresh in a temporary directory.
 * Most tests share a fixture that opens one connection, creates the table t and records the begin,
 * commit and roll-back callbacks with their levels. From there they go through nested
 * transactions, binding and reading of values, the reuse of prepared statements, error codes,
 * backup and the refusals of a guarded connection. A second fixture adds a journal of known size,
 * so that the choice between index and scan for a date range can be worked out by hand. Many tests
 * run the same statement again after a failure, because a prepared statement is kept and must come
 * back without old bindings or state.
 */
#include "../support/fixture.h"
#include "platform/db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <sqlite3.h>

using plat::Database;
using plat::DbError;

namespace {

// A small database of its own, with a trace of the transaction events.
class DbTest : public TempDirFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as path() needs its temporary directory.
        TempDirFixture::SetUp();
        file = path(QStringLiteral("t.db"));
        {
            // The file has to exist because open() refuses an absent one. The inner block closes
            // it before the database opens it.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // empty file: a valid empty database
        }
        ASSERT_TRUE(db.open(file));
        // The table is made before the callbacks are hooked up, so the events hold only what a
        // test itself does.
        db.execScript(QStringLiteral("create table t (k text, v real)"));
        db.onBegin = [this](int lv) { events << QStringLiteral("begin%1").arg(lv); };
        db.onCommit = [this](int lv) { events << QStringLiteral("commit%1").arg(lv); };
        db.onRollback = [this](int lv) { events << QStringLiteral("rollback%1").arg(lv); };
    }
    // Goes through the cached statement path like any other query, and throws if t is gone, which
    // some tests rely on.
    int count() { return db.scalar(QStringLiteral("select count(*) from t")).toInt(); }
    void add(const QString& k) { db.exec(QStringLiteral("insert into t(k, v) values(?, 1)"), {k}); }

    QString file;
    Database db;
    QStringList events;
};

TEST_F(DbTest, NestedTransactionsReportTheirLevels)
{
    // begin() returns the level it has just opened, counted from 1.
    EXPECT_EQ(db.begin(), 1);
    EXPECT_EQ(db.begin(), 2);
    EXPECT_EQ(db.begin(), 3);
    db.commit();
    db.commit();
    db.commit();
    EXPECT_EQ(db.level(), 0);
    // A commit reports the level it closes, so the numbers run down from 3 and end at 1 for the
    // outermost.
    EXPECT_EQ(events, QStringList({"begin1", "begin2", "begin3", "commit3", "commit2", "commit1"}));
}

TEST_F(DbTest, InnerRollbackKeepsTheOuterWork)
{
    db.begin();
    add("outer");
    db.begin();
    add("inner");
    // Only the innermost level is undone; the outer transaction stays open and takes the next
    // insert.
    db.rollback();
    add("after");
    db.commit();
    const plat::Rows r = db.query(QStringLiteral("select k from t order by rowid"));
    ASSERT_EQ(r.count(), 2);
    EXPECT_EQ(r.row(0).str("k"), "outer");
    // The column was selected as k: names are looked up without regard to case.
    EXPECT_EQ(r.row(1).str("K"), "after");
}

TEST_F(DbTest, OuterRollbackUndoesCommittedInnerWork)
{
    db.begin();
    add("a");
    db.begin();
    add("b");
    // An inner commit only closes its level. The row becomes lasting with the outermost commit, so
    // the roll-back that follows still removes it.
    db.commit();
    db.rollback();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(events.last(), "rollback1");
    EXPECT_EQ(db.level(), 0);
}

TEST_F(DbTest, TextIsStoredLiterally)
{
    // The last one, QString(), is a null string; it must be found by comparison like the others,
    // which a stored NULL never would be.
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
    // An invalid QVariant is the way to bind NULL, in contrast to the null QString above.
    db.exec(QStringLiteral("insert into t(k) values(?)"), {QVariant()});
    EXPECT_EQ(db.query(QStringLiteral("select k from t where k is null")).count(), 1);
}

TEST_F(DbTest, FailedStatementInsideTransaction)
{
    db.begin();
    add("kept");
    EXPECT_THROW(db.exec(QStringLiteral("insert into nosuchtable values(1)")), DbError);
    // A failed statement does not close the level, so the caller still has to commit or roll back.
    EXPECT_EQ(db.level(), 1);
    // the transaction is still usable and a roll-back undoes everything
    add("more");
    EXPECT_EQ(count(), 2);
    db.rollback();
    EXPECT_EQ(count(), 0);

    // the guard rolls back when the work throws
    try {
        // The exception leaves the block before commit() is reached, so the guard's destructor
        // rolls back and x is lost.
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
    // The count is checked both ways. SQLite itself would take an unbound parameter as NULL and
    // insert a row without complaint.
    EXPECT_THROW(db.exec(QStringLiteral("insert into t(k) values(?)"), {}), DbError);
    EXPECT_THROW(db.exec(QStringLiteral("insert into t(k) values(?)"), {1, 2}), DbError);
}

TEST_F(DbTest, NumbersReadBackInTheGeneralFormat)
{
    db.exec(QStringLiteral("insert into t(k, v) values('a', ?)"), {150.0});
    // The sum is 0.30000000000000004 as a double; reading it as text with 15 significant digits
    // gives 0.3.
    db.exec(QStringLiteral("insert into t(k, v) values('b', ?)"), {0.1 + 0.2});
    db.exec(QStringLiteral("insert into t(k, v) values('c', ?)"), {-2.5});
    const plat::Rows r = db.query(QStringLiteral("select v from t order by k"));
    EXPECT_EQ(r.row(0).str("v"), "150");
    EXPECT_EQ(r.row(1).str("v"), "0.3");
    EXPECT_EQ(r.row(2).str("v"), "-2.5");
    // A misspelt column name throws and does not read as an empty value.
    EXPECT_THROW(r.row(0).str("nosuch"), DbError);
}

TEST_F(DbTest, EachReadsRowsAsQueryDoes)
{
    // Column v has no declared type, so SQLite converts nothing on the way in and the integer 7
    // and the text 7 stay different kinds of value.
    db.execScript(QStringLiteral("create table m (k text, v)"));
    // Integers, figures and texts of the same digits follow one another.
    for (const QVariant& v :
         {QVariant(150.0), QVariant(-2.5), QVariant(7), QVariant(7), QVariant(QStringLiteral("7")), QVariant(150),
          QVariant(150.0), QVariant(qlonglong(-9223372036854775807LL)), QVariant(QStringLiteral("12x")),
          QVariant(QStringLiteral("3.5")), QVariant(), QVariant(QStringLiteral("甲"))})
        db.exec(QStringLiteral("insert into m(k, v) values('a', ?)"), {v});
    // The alias is written with a capital, so the lookups by value below also show that case does
    // not count.
    const QString sql = QStringLiteral("select k, v as Value from m order by rowid");
    const plat::Rows rows = db.query(sql);
    QStringList texts, want;
    QList<double> numbers, wantNumbers;
    // The rows read by query() are the yardstick for all the ways of reading that follow.
    for (const plat::Row r : rows) {
        want << r.str(1);
        wantNumbers << r.num("value");
    }
    int row = 0;
    db.each(plat::Sql(sql), [&](const plat::Cursor& c) {
        EXPECT_EQ(c.count(), 2);
        EXPECT_EQ(c.name(1), "Value");
        EXPECT_EQ(c.indexOf(u"value"), 1);
        EXPECT_EQ(c.indexOf(u"none"), -1);
        // row is raised here, once for each callback, and so keeps in step with the rows read
        // before.
        EXPECT_EQ(c.isNull(1), rows.row(row++).isNull("value"));
        texts << c.text(1);
        numbers << c.number(1);
    });
    EXPECT_EQ(texts, want);
    EXPECT_EQ(texts, QStringList({"150", "-2.5", "7", "7", "7", "150", "150", "-9223372036854775807", "12x", "3.5",
                                  "", "甲"}));
    EXPECT_EQ(numbers, wantNumbers);

    // A reader hands back the text of the row before when the value repeats.
    QStringList shared, values;
    // A reader remembers the row before, so there is one for each column and it lives outside the
    // callback.
    plat::ColumnReader key(0), value(1);
    const QChar* first = nullptr;
    db.each(plat::Sql(sql), [&](const plat::Cursor& c) {
        const QString& k = key.text(c);
        // The address of the first text's characters is kept; the same address on later rows
        // proves that the text was shared and not copied.
        if (!first) first = k.constData();
        shared << (k.constData() == first ? QStringLiteral("same") : k);
        values << value.text(c);
    });
    // Column k holds a in all 12 rows, so every row must give back the first buffer.
    EXPECT_EQ(shared, QStringList(12, QStringLiteral("same")));
    EXPECT_EQ(values, want);

    // A sharing reader hands back any text met before, shared, and reads
    // every value as Cursor::text does, also once a column of texts that do
    // not recur has made it stop looking.
    const plat::Sql mixed(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<2000) select case i%4 when 0 then 'n' "
        "|| (i%3) when 1 then null when 2 then 'n' || (i%3) else 'n' || (i%3) || '.' end, 'u' || i, "
        "case when i%5=0 then 1.5 else 'n1' end from n"));
    // The flag turns on sharing with any earlier text. Of the 2000 rows, every fourth is NULL in
    // column 0, leaving 1500 texts of six kinds: n0, n1, n2 and the same with a dot. Column 1
    // never repeats, and column 2 mixes the number 1.5 with a text.
    plat::ColumnReader recurring(0, true), unique(1, true), mixedKinds(2, true);
    // The key is a shared copy of the text, which keeps its buffer alive, so the stored address
    // cannot be reused for another text.
    QHash<QString, const QChar*> firstSeen;
    int readAsText = 0, sharedRows = 0;
    db.each(mixed, [&](const plat::Cursor& c) {
        const QString& r = recurring.text(c);
        const QString& u = unique.text(c);
        const QString& m = mixedKinds.text(c);
        // A row counts only if all three columns agree with the cursor. For column 0, NULL and an
        // empty text must also be told apart.
        readAsText += r == c.text(0) && r.isNull() == c.isNull(0) && u == c.text(1) && m == c.text(2);
        // The 500 NULL rows have no text to share and are left out of the count.
        if (r.isEmpty()) return;
        const auto it = firstSeen.constFind(r);
        if (it == firstSeen.cend())
            firstSeen.insert(r, r.constData());
        else
            sharedRows += it.value() == r.constData();
    });
    EXPECT_EQ(readAsText, 2000);
    EXPECT_EQ(firstSeen.size(), 6);
    // The first sight of each of the six texts is put in the hash and not counted, which leaves
    // 1494 shared rows.
    EXPECT_EQ(sharedRows, 1500 - 6);

    // Viewing readers read every value as Cursor::text does, the sharing
    // ones also once they stopped looking, and say a text is unchanged
    // only when it reads as the row before's. Bytes that are no UTF-8,
    // blobs and the least integer too.
    const plat::Sql odd(QStringLiteral(
        "select 1, x'ff41', cast(x'e4b8' as text), -9223372036854775807-1, 0.1+0.2, '甲' union all "
        "select 2, x'ff41', cast(x'e4b8' as text), -9223372036854775807-1, 0.1+0.2, '甲' union all "
        "select 3, 'A', '乙x', 0, -0.0, null union all select 4, 'A', 'x', 0, 1e300, ''"));
    // The first query repeats texts and has a column that never does, the second holds the odd
    // values, and the third has kinds that change from row to row.
    for (const plat::Sql& q : {mixed, odd, plat::Sql(sql)}) {
        std::vector<plat::ColumnReader> viewers;
        QStringList before;
        int rowsRead = 0, wrong = 0;
        db.each(q, [&](const plat::Cursor& c) {
            const plat::Cursor::Held held(c);
            // The number of columns is known only once a row is there, so the readers are made on
            // the first one. Even columns share texts, odd ones do not.
            if (viewers.empty())
                for (int i = 0; i < c.count(); ++i)
                    viewers.emplace_back(i, i % 2 == 0);
            QStringList now;
            for (int i = 0; i < c.count(); ++i) {
                const QStringView v = viewers[size_t(i)].view(c);
                now << v.toString();
                // Equal text is not enough: a null view and an empty one compare equal, so being
                // null is checked on its own.
                wrong += v != c.text(i) || v.isNull() != c.isNull(i);
                // On the first row there is nothing to be unchanged from, so every reader must
                // report a change.
                if (rowsRead == 0) wrong += !viewers[size_t(i)].changed();
                // The rule goes one way only. Reporting a change for an equal text is allowed, as
                // it costs no more than extra work; missing a real change would leave a stale
                // value in use.
                if (rowsRead > 0 && !viewers[size_t(i)].changed()) wrong += now[i] != before[i];
            }
            before = now;
            ++rowsRead;
        });
        // Guards against a query that gives too few rows to test anything; the smallest of the
        // three has four.
        EXPECT_GT(rowsRead, 3);
        EXPECT_EQ(wrong, 0) << qPrintable(q.text().left(60));
    }
    // The column does not exist, so the error comes from preparing the statement and not from a
    // row.
    EXPECT_THROW(db.each(plat::Sql(QStringLiteral("select nosuch from m")), [](const plat::Cursor&) {}), DbError);
}

TEST_F(DbTest, BackupCopyIsConsistentAndChecked)
{
    add("one");
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(db.backupTo(copy));
    // The check returns an empty text when all is well and a message otherwise, and the tables
    // named must be present.
    EXPECT_EQ(plat::checkDatabaseFile(copy, {QStringLiteral("t")}), QString());
    EXPECT_NE(plat::checkDatabaseFile(copy, {QStringLiteral("missing")}), QString());

    QFile junk(path(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite files begin with a fixed header, which 5000 times x is not. Closing the file
    // afterwards writes the bytes out before they are checked.
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    EXPECT_NE(plat::checkDatabaseFile(junk.fileName(), {}), QString());
    Database other;
    EXPECT_FALSE(other.open(junk.fileName()));
    EXPECT_FALSE(other.open(path(QStringLiteral("absent.db"))));
    // SQLite would create a missing file when opening it in its default mode, so a failed open has
    // to be shown to leave nothing behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent.db"))));
}

TEST_F(DbTest, OnlyOneStatementPerText)
{
    const char* refused[] = {
        "insert into t(k) values('a'); insert into t(k) values('b')",
        "insert into t(k) values('a');x",
        "insert into t(k) values('a') -- note\n; delete from t",
        "insert into t(k) values('a') /* c */ insert",
    };
    for (const char* sql : refused) {
        // The second attempt meets whatever the first one left in the statement cache, so a
        // refused text must not have been kept there as usable.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                db.exec(QString::fromUtf8(sql));
                ADD_FAILURE() << "accepted: " << sql;
            } catch (const DbError& e) {
                // The error carries the whole text as given, not just the part up to the first
                // semicolon.
                EXPECT_EQ(e.statement(), QString::fromUtf8(sql));
            }
        }
    }
    // Even the valid first insert of each text has not run: the rest is examined before anything
    // is executed.
    EXPECT_EQ(count(), 0);

    // What may follow the statement is white space, more semicolons and comments. A block comment
    // without its end runs to the end of the text, as in SQLite itself.
    const char* accepted[] = {
        "insert into t(k) values('a');",
        "insert into t(k) values('a') ; ;\n ",
        "insert into t(k) values('a') -- note",
        "insert into t(k) values('a'); /* c */ -- d\n",
        "insert into t(k) values('a') /* unterminated",
    };
    for (const char* sql : accepted)
        EXPECT_NO_THROW(db.exec(QString::fromUtf8(sql))) << sql;
    EXPECT_EQ(count(), 5);

    // scripts still run statement after statement; an error names the failing one
    db.execScript(QStringLiteral("delete from t; insert into t(k) values('x');\n insert into t(k) values('y');"));
    EXPECT_EQ(count(), 2);
    try {
        // The second statement has three values for one column and fails, so the select after it
        // is never reached.
        db.execScript(QStringLiteral("insert into t(k) values('z'); insert into t(k) values(1, 2, 3); select 1;"));
        ADD_FAILURE() << "script accepted";
    } catch (const DbError& e) {
        // Only the beginning is compared, since the text in the error may go on with the rest of
        // the script.
        EXPECT_TRUE(e.statement().startsWith("insert into t(k) values(1, 2, 3);")) << e.statement().toStdString();
        EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
    }
    // z is still there next to x and y: a script is not one transaction, and what ran before the
    // failing statement stays.
    EXPECT_EQ(count(), 3);
}

TEST_F(DbTest, DatesBindAsTheProgramsText)
{
    // Milliseconds are cut off, so 10:00:00.250 is stored as 10:00:00, and an invalid date or time
    // becomes NULL, not an empty text.
    const struct {
        QVariant value;
        const char* stored; // nullptr: NULL
    } cases[] = {
        {QDate(2024, 1, 2), "2024-01-02"},
        {QDateTime(QDate(2024, 1, 2), QTime(10, 0, 0, 250)), "2024-01-02 10:00:00"},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), "1999-12-31 23:59:59"},
        {QTime(9, 5, 7), "09:05:07"},
        {QDate(), nullptr},
        {QDateTime(), nullptr},
    };
    for (const auto& c : cases) {
        // The table is emptied on each round so that the one row read back is the value just
        // bound.
        db.exec(QStringLiteral("delete from t"));
        db.exec(QStringLiteral("insert into t(k) values(?)"), {c.value});
        const plat::Rows r = db.query(QStringLiteral("select k, typeof(k) as type from t"));
        ASSERT_EQ(r.count(), 1);
        if (c.stored) {
            EXPECT_EQ(r.first().str("k"), QString::fromLatin1(c.stored));
            // typeof() shows that a text was stored and not a number, which comparisons with other
            // stored texts depend on.
            EXPECT_EQ(r.first().str("type"), "text");
        } else {
            EXPECT_TRUE(r.first().isNull("k")) << r.first().str("k").toStdString();
        }
    }
    // a bound date compares with stored time stamps as text
    db.exec(QStringLiteral("delete from t"));
    for (const char* k : {"2024-01-01 23:59:59", "2024-01-02 00:00:00", "2024-01-02 18:00:00", "2024-01-03 00:00:00"})
        add(QString::fromLatin1(k));
    // A text that goes on after a common beginning sorts after the shorter one, so midnight on 2
    // January is inside the range and midnight on 3 January is not. The stamps at 00:00:00 and
    // 18:00:00 on the 2nd make 2.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from t where k >= ? and k < ?"),
                        {QDate(2024, 1, 2), QDate(2024, 1, 3)})
                  .toInt(),
              2);
}

TEST_F(DbTest, InsertByColumnNames)
{
    db.execScript(QStringLiteral("create table j (id integer primary key, k text, \"right\" text, \"order\" integer, "
                                 "d text, v real default 7)"));
    // right and order are SQL keywords, so the insert works only if the column names are quoted.
    // The value returned is the new row's id.
    const long long first = db.insert(u"j", {{"k", "a"}, {"right", "r1"}, {"order", 3}, {"d", QDate(2024, 5, 6)}});
    const long long second = db.insert(QStringLiteral("j"), {{QStringLiteral("k"), "b"}, {"v", 1.5}});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(db.insert(u"j", {}), 3); // every column its default
    const plat::Rows r = db.query(QStringLiteral("select * from j order by id"));
    ASSERT_EQ(r.count(), 3);
    EXPECT_EQ(r.row(0).str("right"), "r1");
    EXPECT_EQ(r.row(0).integer("order"), 3);
    EXPECT_EQ(r.row(0).str("d"), "2024-05-06");
    // Column v was not given for this row, so it took its default of 7; the second row gave 1.5.
    EXPECT_EQ(r.row(0).num("v"), 7);
    EXPECT_EQ(r.row(1).num("v"), 1.5);
    EXPECT_TRUE(r.row(1).isNull("right"));

    // names are identifiers only; nothing runs when one is not
    const char* bad[] = {"", "1k", "k;drop table t", "k\"", "a-b", "k v", "名"};
    // Each name is tried as a column and as a table, since both are put into the statement's text
    // and cannot be bound as parameters.
    for (const char* name : bad) {
        EXPECT_THROW(db.insert(u"j", {{QString::fromUtf8(name), 1}}), DbError) << name;
        EXPECT_THROW(db.insert(QString::fromUtf8(name), {{"k", 1}}), DbError) << name;
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from j")).toInt(), 3);
    // Counting t would throw if the drop in the third name had run.
    EXPECT_EQ(count(), 0);
    // an unknown column is the engine's error
    try {
        // nosuch is a well-formed name, so it passes the check on names and reaches SQLite, which
        // then reports the missing column.
        db.insert(u"j", {{"nosuch", 1}});
        ADD_FAILURE() << "unknown column accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
        EXPECT_TRUE(e.statement().contains("\"nosuch\""));
    }
}

// Statements alive on the connection (prepared and not finalized).
int liveStatements(Database& db)
{
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s))
        ++n;
    return n;
}

TEST_F(DbTest, ReusedStatementsAfterErrorsAndAcrossTransactions)
{
    // The unique index is what makes the second a fail below.
    db.execScript(QStringLiteral("create unique index t_k on t(k)"));
    const QString ins = QStringLiteral("insert into t(k, v) values(?, ?)");
    const QString sel = QStringLiteral("select v from t where k=?");
    db.exec(ins, {"a", 1});
    // a constraint error, then the same text again
    try {
        db.exec(ins, {"a", 2});
        ADD_FAILURE() << "duplicate accepted";
    } catch (const DbError& e) {
        // The full code tells which constraint failed. Its low byte is the primary code: 2067 for
        // the unique constraint gives 19, the general one.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.statement(), ins);
    }
    // The failed run must have been reset, or the kept statement could not be bound and run again.
    db.exec(ins, {"b", 2});
    // a wrong number of values leaves no binding behind
    EXPECT_THROW(db.query(sel, {}), DbError);
    EXPECT_THROW(db.query(sel, {"a", "b"}), DbError);
    EXPECT_EQ(db.scalar(sel, {"b"}).toInt(), 2);
    // k = NULL is never true, so a row found here would mean that b from the call before was still
    // bound.
    EXPECT_FALSE(db.exists(sel, {QVariant()}));

    // a roll-back, then a commit, with the same statements
    db.begin();
    // The insert runs inside a transaction that is undone and then again in one that commits, so
    // the kept statement has to work across both.
    db.exec(ins, {"c", 3});
    EXPECT_EQ(db.scalar(sel, {"c"}).toInt(), 3);
    db.rollback();
    EXPECT_FALSE(db.exists(sel, {"c"}));
    {
        plat::Transaction tr(db);
        db.exec(ins, {"c", 4});
        tr.commit();
    }
    EXPECT_EQ(db.scalar(sel, {"c"}).toInt(), 4);

    // a changed table is seen by a statement prepared before
    const QString all = QStringLiteral("select * from t order by k");
    // Preparing select * fixes its list of columns. After the table is altered, SQLite prepares
    // the statement anew, and the column count has to be read after that, or the new column w
    // would be missed.
    EXPECT_EQ(db.query(all).columns.size(), 2);
    db.execScript(QStringLiteral("alter table t add column w text default 'w'"));
    const plat::Rows r = db.query(all);
    ASSERT_EQ(r.columns.size(), 3);
    // The rows are a, b and c. Those written before the change read the new column's default as
    // well.
    EXPECT_EQ(r.row(2).str("w"), "w");
    EXPECT_EQ(r.count(), 3);
}

TEST_F(DbTest, StatementCacheIsBounded)
{
    db.setStatementCacheSize(4);
    // Taken after the cache was made smaller, so it is the count the loop starts from.
    const int before = liveStatements(db);
    // more texts than the cache holds, each used several times
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(db.scalar(QStringLiteral("select %1 + ?").arg(i), {round}).toInt(), i + round);
    EXPECT_LE(liveStatements(db), 4);
    EXPECT_GE(liveStatements(db), before);
    // Size 0 finalizes what was kept and keeps nothing from then on; statements still work, each
    // prepared for its one use.
    db.setStatementCacheSize(0);
    EXPECT_EQ(liveStatements(db), 0);
    add("x");
    EXPECT_EQ(liveStatements(db), 0);
    EXPECT_EQ(count(), 1);

    // closing finalizes them all; the connection reopens cleanly
    db.setStatementCacheSize(Database::kStatementCacheSize);
    add("y");
    EXPECT_GT(liveStatements(db), 0);
    // SQLite refuses a plain close while statements are alive, so the kept ones must be finalized
    // first.
    db.close();
    ASSERT_TRUE(db.open(file));
    // x and y, both written before the close, are found again.
    EXPECT_EQ(count(), 2);
}

TEST_F(DbTest, EngineErrorsCarryTheirCode)
{
    Database other;
    ASSERT_TRUE(other.open(file));
    // With a timeout of 0, a lock held by the other connection is reported at once instead of
    // being waited for.
    sqlite3_busy_timeout(other.handle(), 0);
    sqlite3_busy_timeout(db.handle(), 0);

    // a second writer is refused at once
    db.begin();
    add("a");
    try {
        other.begin();
        ADD_FAILURE() << "second writer began";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_BUSY);
        EXPECT_EQ(e.statement(), "BEGIN IMMEDIATE");
    }
    // A begin that failed must not raise the level, or a later commit would have no transaction to
    // end.
    EXPECT_EQ(other.level(), 0);
    db.commit();

    // a commit while another connection reads fails and can be repeated
    ASSERT_EQ(sqlite3_exec(other.handle(), "begin; select count(*) from t;", nullptr, nullptr, nullptr), SQLITE_OK);
    db.begin();
    add("b");
    try {
        db.commit();
        ADD_FAILURE() << "commit went through a reader";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_BUSY);
        EXPECT_EQ(e.statement(), "COMMIT");
    }
    // The transaction is still open after the refused commit, with its insert intact, so the
    // caller can commit again once the reader is done.
    EXPECT_EQ(db.level(), 1);
    ASSERT_EQ(sqlite3_exec(other.handle(), "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    db.commit();
    EXPECT_EQ(db.level(), 0);
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from t")).toInt(), 2);

    // a value the engine refuses to bind
    sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, 100);
    const QString ins = QStringLiteral("insert into t(k) values(?)");
    try {
        db.exec(ins, {QString(200, QLatin1Char('x'))});
        ADD_FAILURE() << "long text bound";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_TOOBIG);
        EXPECT_EQ(e.statement(), ins);
    }
    // The same statement accepts a short text straight afterwards, so the failed binding has left
    // no trace.
    db.exec(ins, {"c"});
    EXPECT_EQ(count(), 3);
}

// Every connection refuses what would let a statement reach past the
// engine: the schema table written directly, a tokenizer pointer handed to
// fts3_tokenizer(), an extension loaded.
TEST_F(DbTest, ConnectionsAreOpenedDefensive)
{
    const char* refused[] = {
        "select fts3_tokenizer('simple', x'4141414141414141')",
        "select load_extension('libm.so.6')",
        "update sqlite_master set sql = 'create table t (k text)' where name = 't'",
    };
    db.exec(QStringLiteral("pragma writable_schema = 1"));
    for (const char* sql : refused)
        EXPECT_THROW(db.exec(QString::fromUtf8(sql)), DbError) << sql;
    db.exec(QStringLiteral("pragma writable_schema = 0"));
    // the tokenizer is still there for a table that names it
    db.exec(QStringLiteral("create virtual table f using fts3(a, tokenize=simple)"));
    db.exec(QStringLiteral("insert into f values('a b c')"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from f where f match 'b'")).toInt(), 1);
}

// A guarded connection refuses, as each statement is compiled to run, what
// would outlive the statement on the connection, however it is spelt.
TEST_F(DbTest, AGuardedConnectionRefusesWhileCompilingToRun)
{
    db.setGuarded(true);
    // The temporary schema is written here in several ways: by prefix, quoted, in capitals, after
    // if not exists, and by the words temp and temporary. A comparison of the text would miss some
    // of them, while SQLite reports the resolved name as it compiles.
    const char* refused[] = {
        "create trigger temp.wipe after insert on main.t begin delete from t; end",
        "create trigger \"TEMP\".t3 after insert on main.t begin delete from t; end",
        "create trigger if not exists temp.t4 after insert on main.t begin delete from t; end",
        "create temp trigger t5 after insert on t begin delete from t; end",
        "create view temp.v as select 1",
        "create table \"temp\".x(a)",
        "create temporary table x as select * from t",
        "attach ':memory:' as aux",
        "select fts3_tokenizer('simple')",
        "pragma cache_size = 10",
        "pragma main.temp_store(2)",
        "begin",
        "savepoint a",
    };
    for (const char* sql : refused) {
        try {
            db.exec(QString::fromUtf8(sql));
            ADD_FAILURE() << sql << " ran";
        } catch (const DbError& e) {
            // This is SQLite's message when an authorizer denies something. Checking for it tells
            // a refusal from a plain syntax error, which would throw as well.
            EXPECT_TRUE(e.text().startsWith("not authorized")) << sql << ": " << e.text().toStdString();
        }
    }
    // No trigger, view or table got into the temporary schema, and the query after it shows that
    // nothing was attached.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from temp.sqlite_master")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from pragma_database_list where name not in ('main', 'temp')"))
                  .toInt(),
              0);
    // Reading the setting is still allowed, and it shows SQLite's default of 2000 KiB, so the
    // attempt to set 10 had no effect.
    EXPECT_EQ(db.scalar(QStringLiteral("pragma cache_size")).toInt(), -2000);
    add("a");
    EXPECT_EQ(count(), 1);

    // inspect() tells what was refused and runs nothing
    EXPECT_TRUE(db.inspect(QString::fromUtf8(refused[0])).setsConnection);
    EXPECT_TRUE(db.inspect(QStringLiteral("begin")).transaction);
    EXPECT_FALSE(db.inspect(QStringLiteral("select * from pragma_optimize")).readOnly);
    EXPECT_TRUE(db.inspect(QStringLiteral("select * from t")).readOnly);

    // VACUUM INTO writes only the file allowed for the run
    const QString copy = path(QStringLiteral("copy.db"));
    // The target is an expression and not a plain literal, so inspect() has to work out its value
    // to tell which file is meant.
    const QString sql = QStringLiteral("vacuum into '%1' || 'copy.db'").arg(path(QString()));
    EXPECT_EQ(db.inspect(sql).copyTo, copy);
    EXPECT_EQ(db.inspect(sql).copyFile, copy);
    // the file a URI names, as the engine takes it apart
    const struct {
        QString name;
        QString file;
    } uris[] = {
        {"file:" + path(QStringLiteral("a%20b.db")) + "?mode=rwc&cache=private", path(QStringLiteral("a b.db"))},
        {"file://localhost" + path(QStringLiteral("c.db#part")), path(QStringLiteral("c.db"))},
        {"file://" + path(QStringLiteral("d%3Fe.db")), path(QStringLiteral("d?e.db"))},
        {"file:" + path(QStringLiteral("f.db%00g")), path(QStringLiteral("f.db"))},
        {QStringLiteral("file://elsewhere/x.db"), QString()},
        {QStringLiteral("file:?mode=memory"), QString()},
        {QStringLiteral("FILE:x.db"), QDir::currentPath() + QStringLiteral("/FILE:x.db")},
        {QStringLiteral("file:x/../y.db"), QDir::currentPath() + QStringLiteral("/x/../y.db")},
    };
    for (const auto& u : uris) {
        const plat::StatementInfo info = db.inspect("vacuum into '" + u.name + "'");
        EXPECT_EQ(info.copyTo, u.name);
        EXPECT_EQ(info.copyFile, u.file) << u.name.toStdString();
    }
    // Inspecting the statement has not written the copy; running it without leave, just below,
    // must not either.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_THROW(db.exec(sql), DbError);
    EXPECT_FALSE(QFile::exists(copy));
    // Leave is given for the full path that inspect() reported, not for the text of the statement.
    db.allowCopyTo(copy);
    db.exec(sql);
    EXPECT_TRUE(QFile::exists(copy));
    // A plain vacuum has no target file, and it still runs on the guarded connection.
    db.exec(QStringLiteral("vacuum"));
    EXPECT_EQ(count(), 1);
}

// A journal of 64 days, 100 rows a day, written out of date order, and
// three rows without a date; an index on the date.
class RangeTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // i runs from 0 to 6399. As 37 and 64 have no common factor, each run of 64 values meets
        // every day once, so every day gets 100 rows, while neighbours lie far apart: i = 0, 1, 2
        // fall on days 0, 37, 10. The last day, 63 after 1 January, is 5 March.
        db.execScript(
            QStringLiteral("create table j (d text, v real); create index j_d on j(d); "
                           "with recursive n(i) as (select 0 union all select i+1 from n where i<6399) "
                           "insert into j(d, v) select date('2026-01-01', '+'||((i*37)%64)||' days'), i from n; "
                           "insert into j(d, v) values(null, 1), (null, 2), (null, 3)"));
    }
    // The rows the condition picks and the plan of reading them.
    std::pair<QString, QString> read(const plat::Sql& where)
    {
        // The table is given the alias g so that conditions written for g.d can be used as they
        // are.
        const QString sql = QStringLiteral("select count(*), sum(v) from j g where ") + where.text();
        QStringList plan;
        // The plan is asked for with the same values bound, so it is the plan for the very query
        // run next.
        for (const plat::Row r : db.query(QStringLiteral("explain query plan ") + sql, where.values()))
            plan << r.str("detail");
        const plat::Row r = db.query(sql, where.values()).first();
        // Count and sum are joined as count/sum; the sum tells apart two selections that merely
        // have the same number of rows.
        return {r.str(0) + QLatin1Char('/') + r.str(1), plan.join(QLatin1Char('\n'))};
    }
};

TEST_F(RangeTest, AFewRowsThroughTheIndexManyByAScan)
{
    struct Case {
        const char* from;
        QVariant to;
        bool toIncluded;
        const char* text;
        int rows;
    };
    // With the three undated rows there are 6403, and a 64th of that is about 100.05. One day, 100
    // rows, stays below and uses the index; two days, 200 rows, go over and are scanned. An
    // excluded end takes a day off, so up to but not including 2 January is one day.
    const Case cases[] = {
        // a day is 1/64 of the rows
        {"2026-01-01", "2026-01-01", true, "g.d between ? and ?", 100},
        {"2026-01-01", "2026-01-02", true, "+g.d between ? and ?", 200},
        {"2026-01-01", "2026-03-05", true, "+g.d between ? and ?", 6400},
        {"2026-01-01", "2026-01-02", false, "g.d >= ? and g.d < ?", 100},
        {"2026-01-01", "2026-01-03", false, "+g.d >= ? and +g.d < ?", 200},
        // open above: from the last day on, from the one before
        {"2026-03-05", QVariant(), true, "g.d >= ?", 100},
        {"2026-03-04", QVariant(), true, "+g.d >= ?", 200},
        {"2025-01-01", "2025-12-31", true, "g.d between ? and ?", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const plat::Sql where = db.rangeCondition("j", "g.d", c.from, c.to, c.toIncluded);
        EXPECT_EQ(where.text(), c.text);
        // An open end adds no parameter, so the values always match the question marks in the
        // text.
        EXPECT_EQ(where.values(), c.to.isValid() ? plat::Params({c.from, c.to}) : plat::Params({c.from}));
        const auto [rows, plan] = read(where);
        EXPECT_EQ(rows.section('/', 0, 0).toInt(), c.rows);
        // In SQLite a unary plus leaves the value as it is but keeps the term from using an index,
        // which is all that sets the two forms apart.
        EXPECT_EQ(plan.contains("INDEX j_d"), !where.text().startsWith('+')) << plan.toStdString();
        // Either way the same rows, those without a date never among them.
        db.setRangeReading(plat::RangeReading::Index);
        const plat::Sql indexed = db.rangeCondition("j", "g.d", c.from, c.to, c.toIncluded);
        db.setRangeReading(plat::RangeReading::Scan);
        const plat::Sql scanned = db.rangeCondition("j", "g.d", c.from, c.to, c.toIncluded);
        // Set back to the choice by share, or the next case would be measured with scanning still
        // forced.
        db.setRangeReading(plat::RangeReading::ByShare);
        EXPECT_FALSE(indexed.text().startsWith('+'));
        EXPECT_TRUE(scanned.text().startsWith('+'));
        EXPECT_TRUE(read(indexed).second.contains("INDEX j_d"));
        EXPECT_FALSE(read(scanned).second.contains("INDEX j_d"));
        // Comparing both count and sum shows that the way of reading changes the cost and not the
        // result.
        EXPECT_EQ(read(indexed).first, rows);
        EXPECT_EQ(read(scanned).first, rows);
    }
}

TEST_F(RangeTest, TheShareCountsTheRowsThereAre)
{
    // The first half gone: two days hold 100 of the 3,203 rows left, more
    // than 1/64 of them (though 1/64 of the ids the table once had).
    db.exec(QStringLiteral("delete from j where rowid<=3200"));
    EXPECT_EQ(db.rangeCondition("j", "d", "2026-01-01", "2026-01-01").text(), "d between ? and ?");
    EXPECT_EQ(db.rangeCondition("j", "d", "2026-01-01", "2026-01-02").text(), "+d between ? and ?");
    // An empty table reads nothing either way.
    db.exec(QStringLiteral("delete from j"));
    EXPECT_EQ(db.rangeCondition("j", "d", "2026-01-01", "2026-12-31").text(), "d between ? and ?");
    // Names are the program's own, never a statement's text.
    EXPECT_THROW(db.rangeCondition("j; drop table j", "d", "2026-01-01", "2026-12-31"), std::invalid_argument);
    // A schema prefix is valid SQL, but the name must be a single plain identifier, so it is
    // refused as well.
    EXPECT_THROW(db.rangeCondition("main.j", "d", "2026-01-01", "2026-12-31"), std::invalid_argument);
    EXPECT_THROW(db.rangeCondition("j", "d or 1", "2026-01-01", "2026-12-31"), std::invalid_argument);
    // The lower end is required; only the upper one may be left out.
    EXPECT_THROW(db.rangeCondition("j", "d", QVariant(), "2026-12-31"), std::invalid_argument);
}

// A range is of dates as stored, "yyyy-MM-dd" texts: the scan form compares
// without the column's affinity, so any other value is refused.
TEST_F(RangeTest, OnlyDatesMakeARange)
{
    // The numbers and the QDate are refused for their type, although a QDate can be bound
    // elsewhere. The texts fail on missing zeros, a day that does not exist, a leading space, an
    // added time or being empty, and a byte array is refused even with the right characters.
    const QVariant notDates[] = {QVariant(20260101),       QVariant(2026.0),
                                 QVariant(QDate(2026, 1, 1)), QVariant(QStringLiteral("2026-1-1")),
                                 QVariant(QStringLiteral("2026-02-30")), QVariant(QStringLiteral(" 2026-01-01")),
                                 QVariant(QStringLiteral("2026-01-01 00:00:00")), QVariant(QStringLiteral("")),
                                 QVariant(QByteArray("2026-01-01"))};
    for (const QVariant& v : notDates) {
        SCOPED_TRACE(v.toString().toStdString());
        // Each value is tried as the lower end and as the upper end, included and excluded,
        // because each of these has its own place in the condition.
        EXPECT_THROW(db.rangeCondition("j", "d", v, "2026-12-31"), std::invalid_argument);
        EXPECT_THROW(db.rangeCondition("j", "d", "2026-01-01", v), std::invalid_argument);
        EXPECT_THROW(db.rangeCondition("j", "d", "2026-01-01", v, false), std::invalid_argument);
    }
    // Open above: no end at all.
    EXPECT_EQ(db.rangeCondition("j", "d", "2026-03-05", QVariant()).values(), plat::Params({"2026-03-05"}));
}

} // namespace

TEST(DbRow, OutlivesItsResult)
{
    plat::Database db;
    QTemporaryDir dir;
    const QString file = dir.path() + "/r.db";
    {
        // The wrapper does not create files, so SQLite's own open call makes the empty one and the
        // handle is closed again at once.
        sqlite3* h = nullptr;
        sqlite3_open(file.toUtf8().constData(), &h);
        sqlite3_close(h);
    }
    ASSERT_TRUE(db.open(file));
    // The result is a temporary and is gone at the end of this line, so the row must keep hold of
    // both its values and its column names by itself.
    const plat::Row r = db.query("select 7 as seven, 'x' as ex").first();
    EXPECT_EQ(r.integer("seven"), 7);
    EXPECT_EQ(r.str("EX"), "x");
}

// A long read widens the page cache for its time only; a cache already as
// wide is left as it is.
TEST(DbWideCache, WidensForItsTimeOnly)
{
    plat::Database db;
    QTemporaryDir dir;
    const QString file = dir.path() + "/c.db";
    {
        sqlite3* h = nullptr;
        sqlite3_open(file.toUtf8().constData(), &h);
        sqlite3_close(h);
    }
    ASSERT_TRUE(db.open(file));
    const auto size = [&db] { return db.scalar(QStringLiteral("pragma cache_size")).toInt(); };
    // A negative cache size counts KiB and a positive one counts pages. The start is set here so
    // that the test does not depend on the size a new connection comes with.
    db.exec(QStringLiteral("pragma cache_size=-2000"));
    {
        const plat::WideCache wide(db, 65536);
        // The width is given in KiB, so it shows as a negative number.
        EXPECT_EQ(size(), -65536);
    }
    // Leaving the block restores the former size through the guard's destructor.
    EXPECT_EQ(size(), -2000);
    db.exec(QStringLiteral("pragma cache_size=100000")); // pages
    {
        const plat::WideCache wide(db, 65536);
        // 100000 pages of SQLite's usual 4096 bytes are 400000 KiB, more than the 65536 asked for,
        // so comparing the bare numbers is not enough: the page size has to be taken into account.
        EXPECT_EQ(size(), 100000);
    }
    EXPECT_EQ(size(), 100000);
    db.exec(QStringLiteral("pragma cache_size=10")); // pages, narrower
    {
        const plat::WideCache wide(db, 65536);
        EXPECT_EQ(size(), -65536);
    }
    // The size comes back as 10 pages, in the unit it was set in and not converted to KiB.
    EXPECT_EQ(size(), 10);
}
