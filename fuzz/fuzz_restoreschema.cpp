// Feeds arbitrary candidates to the restore checks: the first byte picks
// whether the rest is a schema script run into a scratch database or the raw
// bytes of a database file. The checks must return without crashing, and a
// candidate they accept must hold every table of the working schema and no
// trigger or view of its own.
#include "platform/db.h"
#include "platform/safety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <sqlite3.h>

namespace {

plat::Database* live = nullptr;
QString scratch;

// Runs a script into a new database file; errors are the fuzzer's business.
// Attached files are refused so a script writes nowhere else.
void runScript(const QString& path, const QByteArray& script)
{
    sqlite3* h = nullptr;
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_exec(h, "pragma synchronous=off; pragma journal_mode=memory", nullptr, nullptr, nullptr);
        sqlite3_set_authorizer(
            h, [](void*, int action, const char*, const char*, const char*, const char*) {
                return action == SQLITE_ATTACH ? SQLITE_DENY : SQLITE_OK;
            },
            nullptr);
        sqlite3_exec(h, script.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(h);
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Scratch files in memory where the system has a memory file system.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    scratch = dir.filePath(QStringLiteral("candidate.db"));
    QDir::setCurrent(dir.path());
    const QString livePath = dir.filePath(QStringLiteral("live.db"));
    const QDir sql(QStringLiteral(CORVANE_SCHEMA_DIR));
    QByteArray script;
    for (const QString& name : {QStringLiteral("10_tables.sql"), QStringLiteral("20_indexes.sql")})
        script += readAll(sql.filePath(name)).toUtf8() + '\n';
    runScript(livePath, script);
    static plat::Database db;
    if (!db.open(livePath)) __builtin_trap();
    live = &db;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    QFile::remove(scratch);
    QFile::remove(scratch + QStringLiteral("-journal"));
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        QFile f(scratch);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(body);
    } else {
        runScript(scratch, body);
    }
    const QString copy = plat::checkDatabaseCopy(scratch, live->schema());
    const QString schema = plat::compareSchema(*live, scratch);
    if (copy.isEmpty() && schema.isEmpty()) {
        plat::Database cand;
        if (!cand.open(scratch)) __builtin_trap();
        const auto mine = live->schema();
        for (auto t = mine.begin(); t != mine.end(); ++t)
            if (cand.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and lower(name)=lower(?)"),
                            {t.key()}).toInt() != 1)
                __builtin_trap();
        const int own = cand.scalar(QStringLiteral("select count(*) from sqlite_master where type in ('trigger','view')"))
                            .toInt();
        const int ours = live->scalar(QStringLiteral("select count(*) from sqlite_master where type in ('trigger','view')"))
                             .toInt();
        if (own > ours) __builtin_trap();
    }
    return 0;
}
