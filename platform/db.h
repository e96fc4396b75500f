#pragma once
// The database layer: one SQLite connection with nested transactions,
// bound parameters and results read whole into memory.

#include "numbers.h"
#include "sqlfrag.h"

#include <QAnyStringView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

namespace plat {

class PrivateCopy;

class DbError : public std::runtime_error {
public:
    // code: the engine's (extended) result code, 0 for the layer's own errors;
    // statement: the text that failed, when there was one; systemError: the
    // system's errno under a failed read or write of a file. Control
    // characters in msg are written out (VisibleText), so none cuts it.
    explicit DbError(const QString& msg, int code = 0, const QString& statement = QString(), int systemError = 0);
    QString text() const { return QString::fromUtf8(what()); }
    int code() const { return code_; }
    int systemError() const { return systemError_; }
    // The primary result code (SQLITE_BUSY, SQLITE_FULL, ...).
    int primaryCode() const { return code_ & 0xff; }
    const QString& statement() const { return statement_; }
    // A text, blob or row larger than the connection allows.
    bool tooBig() const;
    // The engine could not use the file's journal: a node that is no
    // regular file (a FIFO, socket, folder or link) is at its name, which
    // text() names with its kind.
    bool foreignJournal() const { return foreignJournal_; }

private:
    int code_ = 0;
    QString statement_;
    int systemError_ = 0;
    bool foreignJournal_ = false;
};

// Values (Params) are bound to '?' in order. A QDate binds as "yyyy-MM-dd",
// a QDateTime as "yyyy-MM-dd hh:mm:ss", a QTime as "hh:mm:ss"; an invalid
// one binds as NULL.

// One column of a row to insert: a fixed identifier from code and its value.
struct Field {
    Field(QAnyStringView col, QVariant val) : column(col.toString()), value(std::move(val)) { }
    QString column;
    QVariant value;
};

// Tables by lower-case name, each with its lower-case column names.
using Schema = QMap<QString, QStringList>;

// What a statement typed by a person would do, found by compiling it
// without running it.
struct StatementInfo {
    bool empty = false;       // nothing but blanks and comments
    bool returnsRows = false; // it has result columns
    bool readOnly = false;    // it changes nothing in the database
    bool transaction = false; // begin, commit, end, rollback, savepoint or release
    bool moreText = false;    // another statement follows the first
    // The engine compiles it to nothing: it neither reads nor changes the
    // database, nor writes a file (VACUUM of the temporary database, with
    // or without INTO).
    bool doesNothing = false;
    // A pragma that sets how a connection works (query_only=1, locking_mode,
    // journal_mode=wal, max_page_count=n, ...), a temporary table, view,
    // trigger or index, which would hide or watch the database's own tables
    // for as long as the connection lives, an attached database, or a
    // function that changes the connection (fts3_tokenizer, load_extension).
    bool setsConnection = false;
    int parameters = 0;       // '?' and named parameters in it
    // VACUUM INTO: the name the copy of the database would be written to,
    // as the statement gives it, and the file the engine makes of that name
    // (a "file:" URI taken apart to its path, a relative name under the
    // working folder; empty for ":memory:", a URI without a path, or one the
    // engine refuses).
    QString copyTo;
    QString copyFile;
    bool copies = false;     // VACUUM INTO, whatever name it gives (an empty one too)
    // The copy is a file written on disk: not kept in memory ("mode=memory",
    // "vfs=memdb"), nor opened only to read ("mode=ro", "immutable=1").
    bool copyWritten = false;
    // A pragma the engine does not know (a misspelt name), which it passes
    // over without a word; the statement then does nothing.
    QString unknownPragma;
};

// One row of a result: values by position or by column name (case-insensitive).
class Row {
public:
    Row() = default;
    // The column names are shared with the result, so a row stays valid
    // after the result it came from is gone.
    Row(const QStringList* cols, QVariantList values) : cols_(cols ? *cols : QStringList()), values_(std::move(values))
    {
    }

    int size() const { return int(values_.size()); }
    bool has(QAnyStringView name) const { return indexOf(name) >= 0; }
    QVariant value(int i) const { return (i >= 0 && i < values_.size()) ? values_[i] : QVariant(); }
    QVariant value(QAnyStringView name) const;
    QVariant operator[](QAnyStringView name) const { return value(name); }
    // Text of a column; SQL NULL is the empty text, a REAL goes through the
    // general number format without an exponent (num::plainText), never
    // through SQLite's "150.0".
    QString str(QAnyStringView name) const;
    QString str(int i) const;
    double num(QAnyStringView name) const;
    long long integer(QAnyStringView name) const;
    bool isNull(QAnyStringView name) const { return value(name).isNull(); }
    const QVariantList& values() const { return values_; }

private:
    int indexOf(QAnyStringView name) const;
    QStringList cols_;
    QVariantList values_;
};

// A result read whole.
class Rows {
public:
    QStringList columns;
    std::vector<QVariantList> data;

    int count() const { return int(data.size()); }
    bool empty() const { return data.empty(); }
    Row row(int i) const { return Row(&columns, data.at(size_t(i))); }
    Row first() const { return data.empty() ? Row(&columns, {}) : row(0); }
    struct Iter {
        const Rows* r;
        int i;
        Row operator*() const { return r->row(i); }
        Iter& operator++()
        {
            ++i;
            return *this;
        }
        bool operator!=(const Iter& o) const { return i != o.i; }
    };
    Iter begin() const { return {this, 0}; }
    Iter end() const { return {this, count()}; }
};

// The row a statement is on while Database::each() reads it: values straight
// from the engine, without a QVariant, valid only during the call.
class Cursor {
public:
    int count() const;
    QString name(int i) const;
    // Index of a column by name (case-insensitive); -1 when there is none.
    int indexOf(QAnyStringView name) const;
    bool isNull(int i) const;
    // A REAL value (not an integer, text, blob or NULL).
    bool isReal(int i) const;
    // As Row::str and Row::num.
    QString text(int i) const;
    double number(int i) const;
    // As Row::value: the value as stored, NULL an invalid QVariant.
    QVariant value(int i) const;

    // Holds the connection's lock while a row's columns are read: each read
    // then takes it again on this thread without waiting. Nothing that waits
    // for another thread may run while it is held.
    class Held {
    public:
        explicit Held(const Cursor& c);
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        sqlite3_mutex* m_;
    };

private:
    friend class Database;
    friend class ColumnReader;
    explicit Cursor(sqlite3_stmt* st) : st_(st) { }
    sqlite3_stmt* st_;
};

// Reads one column row after row as Cursor::text does, handing back the text
// of the row before, shared, when the value reads the same: codes, flags and
// figures repeat down a list, and each repeat then costs no new string.
// With `shared`, a text met in any earlier row is handed back shared too
// (names and codes of partners, warehouses and people recur all over a
// list), as long as the column's texts mostly recur: a column of texts that
// do not soon stops looking.
class ColumnReader {
public:
    explicit ColumnReader(int column = -1, bool shared = false);
    ~ColumnReader();
    ColumnReader(ColumnReader&&) noexcept;
    ColumnReader& operator=(ColumnReader&&) noexcept;
    int column() const { return col_; }
    const QString& text(const Cursor& c);
    // The same text as text() gives, as a view valid until the next read:
    // a text that does not recur is made in the reader's own buffer, with
    // no string of its own. A reader reads either way, not both. Read with
    // the row held (Cursor::Held).
    QStringView view(const Cursor& c);
    // Whether the last view() read a text other than the one before it.
    bool changed() const { return changed_; }

private:
    struct Seen;
    int col_;
    std::unique_ptr<Seen> seen_;
    QString last_;
    double lastReal_ = 0;
    bool lastIsReal_ = false;
    qint64 lastInteger_ = 0;
    bool lastIsInteger_ = false;
    // view(): the last value's kind and bytes, and the text it gave.
    int lastType_ = -1;
    bool changed_ = true;
    std::string lastBytes_;
    std::vector<char16_t> buffer_;
    QStringView lastView_;
};

// How Database::rangeCondition has a range read.
enum class RangeReading {
    ByShare, // through the column's index when the range holds few rows, else by a scan
    Index,   // always through the index
    Scan,    // always by a scan
};

// Text of a number in the general format (see num::numberText).
using num::numberText;
// Text of a database value as the program shows it (a REAL as
// num::plainText writes it).
QString valueText(const QVariant& v);

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file; never creates one. Returns false with a reason.
    // Every file the engine opens, here and in every function below that
    // opens one, is opened without waiting and checked as opened: a FIFO,
    // a device or a socket put in a file's place after its check by name is
    // refused, naming it. Names are any bytes (FileNameFromBytes).
    [[nodiscard]] bool open(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }

    // Nested transactions: the outermost is BEGIN IMMEDIATE, inner ones are
    // savepoints. begin() returns the new level (1 for the outermost).
    int begin();
    void commit();
    void rollback();
    int level() const { return level_; }
    bool inTransaction() const { return level_ > 0; }

    // Transaction events, reported after the step (new level, or the level
    // that ended).
    std::function<void(int level)> onBegin;
    std::function<void(int level)> onCommit;
    std::function<void(int level)> onRollback;
    // Called before the outermost COMMIT: an exception it throws stops the
    // commit and leaves the transaction to be rolled back.
    std::function<void()> beforeCommit;

    // Statements: one each, anything after the first (other than blanks,
    // ";" and comments) is refused. Values are bound to '?' in order.
    // Errors throw DbError. Prepared statements are kept per text and reused.
    Rows query(const QString& sql, const Params& params = {});
    int exec(const QString& sql, const Params& params = {});
    QVariant scalar(const QString& sql, const Params& params = {});
    [[nodiscard]] bool exists(const QString& sql, const Params& params = {});
    // The same with a fragment's text and values.
    Rows query(const Sql& sql) { return query(sql.text(), sql.values()); }
    int exec(const Sql& sql) { return exec(sql.text(), sql.values()); }
    QVariant scalar(const Sql& sql) { return scalar(sql.text(), sql.values()); }
    [[nodiscard]] bool exists(const Sql& sql) { return exists(sql.text(), sql.values()); }
    // Runs a query and hands each row to `row` as it is read; nothing of
    // the result is kept. The fast path for large results.
    void each(const QString& sql, const Params& params, const std::function<void(const Cursor&)>& row);
    void each(const Sql& sql, const std::function<void(const Cursor&)>& row) { each(sql.text(), sql.values(), row); }
    // The same, handing the statement's columns to `columns` first, also
    // when no row follows (its cursor then stands on no row: names only).
    void each(const QString& sql, const Params& params, const std::function<void(const Cursor&)>& columns,
              const std::function<void(const Cursor&)>& row);
    // Compiles the statement on this connection under the rules of a
    // guarded one (below) without running it; what the rules refuse is
    // told in the answer, a statement the engine rejects throws DbError.
    // Of VACUUM INTO only the name of the copy is worked out, by letting
    // it run up to opening the copy, which the rules then refuse.
    StatementInfo inspect(const QString& sql);

    // Statements a person types (the SQL console): while guarded, an
    // authorizer of the engine checks every statement as it is compiled,
    // whatever its spelling, and refuses temporary objects of every kind,
    // ATTACH and DETACH, transaction statements, pragmas that set how the
    // connection works and functions that change it; while it runs, the
    // statements the engine compiles on its behalf (a pragma's table form,
    // VACUUM) are held to the same rules, and the one file VACUUM INTO may
    // write is the one allowed by allowCopyTo. A refused statement throws
    // DbError (SQLITE_AUTH). The table form of a pragma (pragma_optimize)
    // counts as the pragma itself.
    void setGuarded(bool on);
    // Lets the next statement on a guarded connection write its VACUUM INTO
    // copy to this file (as StatementInfo::copyTo names it).
    void allowCopyTo(const QString& file);
    // The largest text or blob value (and row) the connection builds or
    // reads, in bytes; a larger one fails with SQLITE_TOOBIG at once.
    void setMaxValueBytes(int bytes);
    // Runs several statements without parameters (scripts of the build tool).
    void execScript(const QString& sql);
    long long lastInsertId() const;
    // insert into table(columns...) values(?...); returns the new row id.
    // Table and column names must be plain identifiers ([A-Za-z_][A-Za-z0-9_]*);
    // they are quoted, so keywords such as "right" are fine.
    long long insert(QAnyStringView table, const QList<Field>& fields);

    // A condition that `column` lies in a range, written so that the engine
    // reads the rows the cheaper way. The column, as the statement names it
    // ("g.billdate"), is a column of `table` with an index of its own.
    // Through the index the engine fetches the rows one by one in the
    // index's order; once the table is larger than the page cache and its
    // rows lie out of that order (bills posted out of date order), each
    // fetch costs tens of times a row of a scan, so a wide range read that
    // way takes many times a scan of the whole table. A range that holds at
    // most 1/kIndexedShare of the table's rows (counted through the index,
    // up to that share, against the span of the row ids) is read through the
    // index; a wider one by a scan, the index set aside ("+column", a form
    // of this engine's, kept here). from (required) is the lowest value, to
    // the highest (included unless toIncluded is false); an invalid `to`
    // leaves the range open above. Values are bound.
    Sql rangeCondition(const QString& table, const QString& column, const QVariant& from, const QVariant& to,
                       bool toIncluded = true);
    static constexpr int kIndexedShare = 64;
    // For measuring one way beside the other; ByShare unless set.
    void setRangeReading(RangeReading r) { rangeReading_ = r; }
    RangeReading rangeReading() const { return rangeReading_; }

    // Number of prepared statements kept for reuse (0: none).
    void setStatementCacheSize(int n);
    static constexpr int kStatementCacheSize = 64;

    // Consistent copy of the open database into a new file (backup interface).
    // Refuses the open database's own files. The copy is made as a new file
    // of its own (SideFile: never through a link, under a name nobody can
    // foresee) and put in the file's place only when whole and while the
    // place holds what it held before; a link at the name is refused. A
    // journal a killed writer left beside the name is removed; a link, a
    // FIFO or another node there refuses the copy, naming it. diskFault
    // receives the fault of the disk that stopped it (DiskFault: ENOSPC,
    // EFBIG, EIO), or 0. With `fault` the copy is checked before it is put
    // in place: every page's structure, the indexes of the smaller tables
    // entry by entry against their rows, those of the larger ones by their
    // number of entries; a fault found (the engine's words in *fault) leaves
    // the file as it was.
    bool backupTo(const QString& file, QString* error = nullptr, int* diskFault = nullptr, QString* fault = nullptr);

    // Whole-file work on the open database. Each is one write transaction
    // that other connections wait for and then see; none runs inside a
    // transaction of this connection. Errors throw DbError and leave the
    // database as it was.
    // Compacts the file in place (VACUUM).
    void vacuum();
    // Replaces the content by that of the file through the backup interface;
    // check the file with checkDatabaseCopy() first. A named safety copy gets
    // the current content first, under the same write lock, so it holds
    // exactly the data replaced; when it cannot be written nothing changes.
    // The safety copy is written as backupTo() writes its file. A link or a
    // node that is no regular file at "<file>-journal", which the engine
    // would take for the file's journal, is refused, naming it.
    void restoreFrom(const QString& file, const QString& safetyCopy = QString());
    // The first fault "pragma integrity_check" finds in the open database (it
    // reads every index against its table), or an empty text when it passes.
    // An error that stops the check is its fault.
    QString integrityFault();
    // The tables of the open database with their columns.
    Schema schema();
    // Whether a statement of the connection is running now (a progress
    // callback of one is on the stack).
    bool stepping() const;
    // Whether the path names the open database file or one of its side files.
    bool isOwnFile(const QString& file) const;
    // A count that grows whenever the content may have changed other than
    // through this connection's statements: another connection committed
    // (the engine's data_version) or restoreFrom replaced it. What the
    // connection keeps beside the books (a sum its temporary triggers keep
    // up) is stale once the count moved. Read it inside the transaction
    // whose reads it vouches for.
    long long outsideChanges();

    sqlite3* handle() const { return db_; }

    static constexpr int kBusyTimeoutMs = 10000;

    struct Guard;

private:
    void run(const QString& sql);
    // Whether at most 1/kIndexedShare of the table's rows lie in the range.
    bool fewInRange(const QString& table, const QString& column, const QVariant& from, const QVariant& to,
                    bool toIncluded);
    // Steps a (kept) statement: onColumns once the first step has run,
    // onRow for each row.
    void step(const QString& sql, const Params& params, const std::function<void(sqlite3_stmt*)>& onColumns,
              const std::function<void(sqlite3_stmt*)>& onRow);
    struct StatementCache;
    std::unique_ptr<StatementCache> cache_;
    std::unique_ptr<Guard> guard_;
    Guard& guard();
    sqlite3* db_ = nullptr;
    QString path_;
    int level_ = 0;
    RangeReading rangeReading_ = RangeReading::ByShare;
    long long restores_ = 0;
};

// While it lives, the connection's page cache may hold `kib` KiB: a long
// read that looks rows up at random in a large table (a journal joined to
// its goods) then reads each page once instead of again and again. The
// cache goes back to its size, and frees what it held above it, afterwards.
class WideCache {
public:
    WideCache(Database& db, int kib);
    ~WideCache();
    WideCache(const WideCache&) = delete;
    WideCache& operator=(const WideCache&) = delete;

private:
    sqlite3* h_;
    int kept_ = 0;
    bool widened_ = false;
};

// While it lives, a statement running on the connection asks `keepGoing`
// every `steps` steps of the engine; a false answer (or an exception) stops
// the statement, which then throws DbError, and a statement that changed rows
// leaves them as they were. One at a time on a connection.
class ProgressCheck {
public:
    ProgressCheck(Database& db, std::function<bool()> keepGoing, int steps = 1000);
    ~ProgressCheck();
    ProgressCheck(const ProgressCheck&) = delete;
    ProgressCheck& operator=(const ProgressCheck&) = delete;
    // Whether keepGoing stopped a statement.
    bool stopped() const { return stopped_; }

private:
    static int call(void* self);
    sqlite3* h_;
    std::function<bool()> keepGoing_;
    bool stopped_ = false;
};

// While it lives, waiting on the connection for another connection's lock
// asks `keepWaiting` about every `everyMs` milliseconds; a false answer gives
// up at once, and the wait ends anyway after timeoutMs. Either way the
// statement then fails with SQLITE_BUSY, as after the plain busy timeout,
// which is back in place when it goes. One at a time on a connection.
class BusyCheck {
public:
    BusyCheck(Database& db, std::function<bool()> keepWaiting, int timeoutMs = Database::kBusyTimeoutMs,
              int everyMs = 20);
    ~BusyCheck();
    BusyCheck(const BusyCheck&) = delete;
    BusyCheck& operator=(const BusyCheck&) = delete;
    // Whether keepWaiting gave up a wait.
    bool gaveUp() const { return gaveUp_; }

private:
    static int call(void* self, int count);
    sqlite3* h_;
    std::function<bool()> keepWaiting_;
    int timeoutMs_;
    int everyMs_;
    bool gaveUp_ = false;
    qint64 startedMs_ = 0;
};

// Transaction guard: begins on construction, rolls back on destruction
// unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) { db_.begin(); }
    ~Transaction()
    {
        if (!done_) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        db_.commit();
        done_ = true;
    }
    void rollback()
    {
        db_.rollback();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& db_;
    bool done_ = false;
};

// Quick integrity checks of a database file that is not open.
// Returns an empty text when the file opens, passes "pragma integrity_check"
// and holds every named table; otherwise the reason.
QString checkDatabaseFile(const QString& path, const QStringList& requiredTables);
// Checks a database file before it is restored: it opens read-only, uses a
// rollback journal and UTF-8, passes "pragma integrity_check" and holds every
// table of the schema with every column; a FIFO, device or socket is refused
// unopened. Returns an empty text or the reason: the cause in Chinese (not a
// database of this program, a table missing, cannot be read), the engine's
// words on the next line.
QString checkDatabaseCopy(const QString& path, const Schema& required);

// "数据库文件<file>没有通过完整性检查：<fault>"
QString damagedFileText(const QString& file, const QString& fault);

// Copies the database file held by `file` with its journal into a folder
// of this process's own in `folder` (PrivateCopy::copyInto), under a
// reader's lock of the engine on it: a write of another is waited for
// (kBusyTimeoutMs) and never copied half done, and an unfinished one left
// in its journal goes along, so the copy is refused as the file would be.
// Checks and restores then read file.fileName(). A journal that is no
// regular file is refused as checkDatabaseCopy() refuses it, and so is a
// file whose writer is not done within kBusyTimeoutMs; FileError names
// what failed.
void copyDatabaseFile(PrivateCopy& file, const QString& folder, const QString& stem);

namespace testing {
// Every restoreFrom() calls `hook` with the file it was given before it
// opens it. An empty function: none.
void SetRestoreHook(std::function<void(const QString& file)> hook);
// A backup's check calls `hook` with each table it checks by "pragma
// integrity_check(table)" rather than by its scans. An empty function: none.
void SetTableCheckHook(std::function<void(const QString& table)> hook);
} // namespace testing

} // namespace plat
