#include "db.h"

#include <sqlite3.h>

#include <QFile>
#include <cmath>

namespace plat {

QString numberText(double v)
{
    if (std::isnan(v) || std::isinf(v)) return QStringLiteral("0");
    if (v == 0) return QStringLiteral("0");
    QString s = QString::number(v, 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e < 0) return s;
    // 1.5e+20 -> 1.5E20, 1e-05 -> 1E-5
    QString mant = s.left(e);
    QString ex = s.mid(e + 1);
    bool neg = ex.startsWith(QLatin1Char('-'));
    if (ex.startsWith(QLatin1Char('+')) || neg) ex.remove(0, 1);
    while (ex.size() > 1 && ex.startsWith(QLatin1Char('0')))
        ex.remove(0, 1);
    return mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + ex;
}

QString valueText(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return QString();
    if (v.typeId() == QMetaType::Double) return numberText(v.toDouble());
    return v.toString();
}

int Row::indexOf(QAnyStringView name) const
{
    if (!cols_) return -1;
    for (int i = 0; i < cols_->size(); ++i)
        if (QAnyStringView::compare(cols_->at(i), name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant Row::value(QAnyStringView name) const
{
    const int i = indexOf(name);
    if (i < 0) throw DbError(QStringLiteral("no column %1").arg(name.toString()));
    return value(i);
}

QString Row::str(QAnyStringView name) const
{
    return valueText(value(name));
}
QString Row::str(int i) const
{
    return valueText(value(i));
}

double Row::num(QAnyStringView name) const
{
    const QVariant v = value(name);
    if (v.isNull()) return 0;
    bool ok = false;
    double d = v.toDouble(&ok);
    return ok ? d : 0;
}

long long Row::integer(QAnyStringView name) const
{
    const QVariant v = value(name);
    if (v.isNull()) return 0;
    if (v.typeId() == QMetaType::Double) return static_cast<long long>(std::llround(v.toDouble()));
    bool ok = false;
    long long n = v.toLongLong(&ok);
    return ok ? n : 0;
}

Database::Database() = default;

Database::~Database()
{
    close();
}

bool Database::open(const QString& path, QString* error)
{
    close();
    if (!QFile::exists(path)) {
        if (error) *error = QStringLiteral("file not found: %1").arg(path);
        return false;
    }
    sqlite3* h = nullptr;
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(h ? sqlite3_errmsg(h) : "cannot open");
        if (h) sqlite3_close(h);
        return false;
    }
    sqlite3_busy_timeout(h, kBusyTimeoutMs);
    sqlite3_extended_result_codes(h, 1);
    db_ = h;
    path_ = path;
    level_ = 0;
    try {
        run(QStringLiteral("pragma foreign_keys=off"));
        // Make sure the file really is a database.
        query(QStringLiteral("select count(*) from sqlite_master"));
    } catch (const DbError& e) {
        if (error) *error = e.text();
        close();
        return false;
    }
    return true;
}

void Database::close()
{
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    level_ = 0;
}

void Database::run(const QString& sql)
{
    if (!db_) throw DbError(QStringLiteral("database not open"));
    char* err = nullptr;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_exec(db_, s.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        throw DbError(msg, sqlite3_extended_errcode(db_), sql);
    }
}

int Database::begin()
{
    if (level_ == 0)
        run(QStringLiteral("BEGIN IMMEDIATE"));
    else
        run(QStringLiteral("SAVEPOINT sp%1").arg(level_ + 1));
    ++level_;
    if (onBegin) onBegin(level_);
    return level_;
}

void Database::commit()
{
    if (level_ <= 0) throw DbError(QStringLiteral("no transaction to commit"));
    const int lv = level_;
    if (sqlite3_get_autocommit(db_)) {
        // The engine already ended the transaction after a severe error.
        level_ = 0;
        throw DbError(QStringLiteral("transaction was rolled back"));
    }
    if (lv == 1)
        run(QStringLiteral("COMMIT"));
    else
        run(QStringLiteral("RELEASE sp%1").arg(lv));
    --level_;
    if (onCommit) onCommit(lv);
}

void Database::rollback()
{
    if (level_ <= 0) throw DbError(QStringLiteral("no transaction to roll back"));
    const int lv = level_;
    --level_;
    if (lv == 1) {
        // After some errors SQLite has already ended the transaction itself.
        if (!sqlite3_get_autocommit(db_)) run(QStringLiteral("ROLLBACK"));
    } else if (!sqlite3_get_autocommit(db_)) {
        run(QStringLiteral("ROLLBACK TO sp%1").arg(lv));
        run(QStringLiteral("RELEASE sp%1").arg(lv));
    }
    if (onRollback) onRollback(lv);
}

namespace {

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt()
    {
        if (s) sqlite3_finalize(s);
    }
};

void bindAll(sqlite3* db, sqlite3_stmt* st, const Params& params)
{
    const int n = sqlite3_bind_parameter_count(st);
    if (n != params.size())
        throw DbError(QStringLiteral("statement takes %1 values, %2 given").arg(n).arg(params.size()));
    for (int i = 0; i < n; ++i) {
        const QVariant& v = params[i];
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

// The first word of a statement, after blanks and comments.
QString leadingWord(const QString& sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype e = sql.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    return sql.mid(i, j - i);
}

QVariant columnValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        return QVariant();
    }
}

} // namespace

Rows Database::query(const QString& sql, const Params& params)
{
    if (!db_) throw DbError(QStringLiteral("database not open"));
    Stmt st;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, s.constData(), int(s.size()), &st.s, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_extended_errcode(db_), sql);
    if (!st.s) return {};
    bindAll(db_, st.s, params);
    Rows out;
    const int nc = sqlite3_column_count(st.s);
    for (int i = 0; i < nc; ++i)
        out.columns << QString::fromUtf8(sqlite3_column_name(st.s, i));
    for (;;) {
        int rc = sqlite3_step(st.s);
        if (rc == SQLITE_ROW) {
            QVariantList row;
            row.reserve(nc);
            for (int i = 0; i < nc; ++i)
                row << columnValue(st.s, i);
            out.data.push_back(std::move(row));
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_extended_errcode(db_), sql);
        }
    }
    return out;
}

int Database::exec(const QString& sql, const Params& params)
{
    query(sql, params);
    return sqlite3_changes(db_);
}

QVariant Database::scalar(const QString& sql, const Params& params)
{
    Rows r = query(sql, params);
    if (r.empty() || r.data[0].isEmpty()) return QVariant();
    return r.data[0][0];
}

bool Database::exists(const QString& sql, const Params& params)
{
    return !query(sql, params).empty();
}

StatementInfo Database::inspect(const QString& sql)
{
    if (!db_) throw DbError(QStringLiteral("database not open"));
    StatementInfo info;
    Stmt st;
    const QByteArray s = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, s.constData(), int(s.size()), &st.s, &tail) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)), sqlite3_extended_errcode(db_), sql);
    if (!st.s) {
        info.empty = true;
        return info;
    }
    info.returnsRows = sqlite3_column_count(st.s) > 0;
    info.parameters = sqlite3_bind_parameter_count(st.s);
    // The engine counts transaction statements as read-only; they are told
    // apart by their first word.
    static const char* const kTransactionWords[] = {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"};
    const QString first = leadingWord(QString::fromUtf8(sqlite3_sql(st.s))).toUpper();
    for (const char* w : kTransactionWords)
        if (first == QLatin1String(w)) info.transaction = true;
    info.readOnly = sqlite3_stmt_readonly(st.s) && !info.transaction;
    if (tail && *tail) {
        Stmt next;
        const char* rest = tail;
        // Blanks and comments after the statement are no further statement.
        if (sqlite3_prepare_v2(db_, rest, int(s.constData() + s.size() - rest), &next.s, nullptr) != SQLITE_OK ||
            next.s)
            info.moreText = true;
    }
    return info;
}

void Database::execScript(const QString& sql)
{
    run(sql);
}

long long Database::lastInsertId() const
{
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

bool Database::backupTo(const QString& file, QString* error)
{
    if (!db_) {
        if (error) *error = QStringLiteral("database not open");
        return false;
    }
    QFile::remove(file);
    sqlite3* dst = nullptr;
    const QByteArray p = file.toUtf8();
    if (sqlite3_open_v2(p.constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(dst ? sqlite3_errmsg(dst) : "cannot create");
        if (dst) sqlite3_close(dst);
        return false;
    }
    sqlite3_busy_timeout(dst, kBusyTimeoutMs);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", db_, "main");
    bool ok = false;
    if (b) {
        int rc;
        do {
            rc = sqlite3_backup_step(b, -1);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        ok = (rc == SQLITE_DONE);
        sqlite3_backup_finish(b);
    }
    if (!ok && error) *error = QString::fromUtf8(sqlite3_errmsg(dst));
    sqlite3_close(dst);
    if (!ok) QFile::remove(file);
    return ok;
}

QString checkDatabaseFile(const QString& path, const QStringList& requiredTables)
{
    if (!QFile::exists(path)) return QStringLiteral("file not found");
    sqlite3* h = nullptr;
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (h) sqlite3_close(h);
        return QStringLiteral("cannot open");
    }
    QString reason;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "pragma integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        reason = QString::fromUtf8(sqlite3_errmsg(h));
    } else {
        if (sqlite3_step(st) != SQLITE_ROW)
            reason = QString::fromUtf8(sqlite3_errmsg(h));
        else {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (!t || QString::fromUtf8(t) != QLatin1String("ok")) reason = QStringLiteral("integrity check failed");
        }
        sqlite3_finalize(st);
    }
    for (const QString& t : requiredTables) {
        if (!reason.isEmpty()) break;
        st = nullptr;
        if (sqlite3_prepare_v2(h, "select 1 from sqlite_master where type='table' and name=? collate nocase", -1, &st,
                               nullptr) != SQLITE_OK) {
            reason = QString::fromUtf8(sqlite3_errmsg(h));
            break;
        }
        const QByteArray n = t.toUtf8();
        sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_ROW) reason = QStringLiteral("missing table %1").arg(t);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return reason;
}

} // namespace plat
