#pragma once
// The database layer: one SQLite connection with nested transactions,
// bound parameters and results read whole into memory.

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace plat {

class DbError : public std::runtime_error {
public:
    // code: the engine's (extended) result code, 0 for the layer's own errors;
    // statement: the text that failed, when there was one.
    explicit DbError(const QString& msg, int code = 0, const QString& statement = QString())
        : std::runtime_error(msg.toStdString()), code_(code), statement_(statement)
    {
    }
    QString text() const { return QString::fromStdString(what()); }
    int code() const { return code_; }
    // The primary result code (SQLITE_BUSY, SQLITE_FULL, ...).
    int primaryCode() const { return code_ & 0xff; }
    const QString& statement() const { return statement_; }

private:
    int code_ = 0;
    QString statement_;
};

using Params = QVariantList;

// What a statement typed by a person would do, found by compiling it
// without running it.
struct StatementInfo {
    bool empty = false;       // nothing but blanks and comments
    bool returnsRows = false; // it has result columns
    bool readOnly = false;    // it changes nothing in the database
    bool transaction = false; // begin, commit, end, rollback, savepoint or release
    bool moreText = false;    // another statement follows the first
    int parameters = 0;       // '?' and named parameters in it
};

// One row of a result: values by position or by column name (case-insensitive).
class Row {
public:
    Row() = default;
    Row(const QStringList* cols, QVariantList values) : cols_(cols), values_(std::move(values)) { }

    int size() const { return int(values_.size()); }
    bool has(QAnyStringView name) const { return indexOf(name) >= 0; }
    QVariant value(int i) const { return (i >= 0 && i < values_.size()) ? values_[i] : QVariant(); }
    QVariant value(QAnyStringView name) const;
    QVariant operator[](QAnyStringView name) const { return value(name); }
    // Text of a column; SQL NULL is the empty text, a REAL goes through the
    // general number format, never through SQLite's "150.0".
    QString str(QAnyStringView name) const;
    QString str(int i) const;
    double num(QAnyStringView name) const;
    long long integer(QAnyStringView name) const;
    bool isNull(QAnyStringView name) const { return value(name).isNull(); }
    const QVariantList& values() const { return values_; }

private:
    int indexOf(QAnyStringView name) const;
    const QStringList* cols_ = nullptr;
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

// Text of a number in the general format: up to 15 significant digits,
// no trailing zeros, no exponent for ordinary magnitudes.
QString numberText(double v);
// Text of a database value as the program shows it.
QString valueText(const QVariant& v);

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file; never creates one. Returns false with a reason.
    bool open(const QString& path, QString* error = nullptr);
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

    // Statements. Values are bound to '?' in order. Errors throw DbError.
    Rows query(const QString& sql, const Params& params = {});
    int exec(const QString& sql, const Params& params = {});
    QVariant scalar(const QString& sql, const Params& params = {});
    bool exists(const QString& sql, const Params& params = {});
    // Compiles the statement without running it; a statement the engine
    // rejects throws DbError.
    StatementInfo inspect(const QString& sql);
    // Runs several statements without parameters (scripts of the build tool).
    void execScript(const QString& sql);
    long long lastInsertId() const;

    // Consistent copy of the open database into a new file (backup interface).
    bool backupTo(const QString& file, QString* error = nullptr);

    sqlite3* handle() const { return db_; }

    static constexpr int kBusyTimeoutMs = 10000;

private:
    void run(const QString& sql);
    sqlite3* db_ = nullptr;
    QString path_;
    int level_ = 0;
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

} // namespace plat
