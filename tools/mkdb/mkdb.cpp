// Builds a delivered database from SQL files: mkdb <output> <file.sql>...
// The output is written beside as <output>.tmp and renamed when complete.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Feeds the SQL scripts to SQLite in argument order inside one transaction, so a later script can
// use tables made by an earlier one. The first failure clears ok, which skips the remaining steps
// but still reaches the common close and the removal of the temporary file. Scripts must not begin
// or commit a transaction themselves, since SQLite does not nest them.
static bool run(sqlite3* db, const std::string& sql, const char* what)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "mkdb: %s: %s\n", what, err ? err : "error");
        sqlite3_free(err);
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkdb <output> <file.sql>...\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string tmp = out + ".tmp";
    // A file left by an interrupted run would otherwise be opened with its tables still in it.
    std::remove(tmp.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "mkdb: cannot create %s\n", tmp.c_str());
        return 1;
    }
    bool ok = run(db, "pragma journal_mode=delete; begin;", "begin");
    for (int i = 2; ok && i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "mkdb: cannot read %s\n", argv[i]);
            ok = false;
            break;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        ok = run(db, ss.str(), argv[i]);
    }
    ok = ok && run(db, "commit;", "commit");
    if (ok) {
        sqlite3_stmt* st = nullptr;
        // A sound database yields the single row "ok"; otherwise the rows describe faults, so the
        // first row decides.
        ok = sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
        if (!ok) std::fprintf(stderr, "mkdb: integrity check failed\n");
    }
    // VACUUM fails inside a transaction, so it has to follow the commit.
    ok = ok && run(db, "vacuum;", "vacuum");
    sqlite3_close(db);
    if (!ok) {
        std::remove(tmp.c_str());
        return 1;
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "mkdb: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
