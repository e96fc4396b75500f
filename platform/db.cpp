#include "db.h"
#include "longwork.h"

#include "booksguard.h"
#include "dates.h"
#include "errortext.h"
#include "filewriter.h"
#include "fskind.h"
#include "safety.h"
#include "sqlsum.h"
#include "visibleline.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <bit>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {
// Why the books' write fence refused this thread's last write to them.
thread_local QString t_fenceRefusal;
// A write the fence refused fails as the books' check's refusal.
bool fenced(int code)
{
    return (code & 0xff) == SQLITE_IOERR && !t_fenceRefusal.isEmpty();
}
// Why the engine's last open of a journal on this thread failed: a node
// that is no regular file at its name, named with its kind.
thread_local QString t_journalRefusal;
} // namespace

DbError::DbError(const QString& msg, int code, const QString& statement, int systemError)
    : std::runtime_error(VisibleText(fenced(code) ? t_fenceRefusal : msg).toStdString()),
      code_(fenced(code) ? SQLITE_CONSTRAINT_COMMITHOOK : code), statement_(statement),
      systemError_(fenced(code) ? 0 : systemError)
{
    // A failure to open or use a file right after such a refusal is that.
    const int primary = code & 0xff;
    if (code_ == code && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && !t_journalRefusal.isEmpty()) {
        std::runtime_error::operator=(std::runtime_error(VisibleText(t_journalRefusal).toStdString()));
        t_journalRefusal.clear();
        foreignJournal_ = true;
        systemError_ = 0;
    }
}

bool DbError::tooBig() const
{
    return primaryCode() == SQLITE_TOOBIG;
}

QString valueText(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return QString();
    if (v.typeId() == QMetaType::Double) return num::plainText(v.toDouble());
    return v.toString();
}

int Row::indexOf(QAnyStringView name) const
{
    for (int i = 0; i < cols_.size(); ++i)
        if (QAnyStringView::compare(cols_.at(i), name, Qt::CaseInsensitive) == 0) return i;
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

// Prepared statements by text. An entry in use is not handed out again nor
// evicted; the least recently used one goes when the cache is full.
struct Database::StatementCache {
    struct Entry {
        sqlite3_stmt* st = nullptr;
        quint64 used = 0;
        bool busy = false;
    };
    // Entries stay where they are while others come and go, so a statement
    // in use keeps its entry without looking it up again.
    QHash<QString, std::shared_ptr<Entry>> map;
    quint64 tick = 0;
    // Counts clear(): an entry handed out before it is gone.
    quint64 generation = 0;
    int capacity = kStatementCacheSize;

    void clear()
    {
        for (const auto& e : std::as_const(map))
            sqlite3_finalize(e->st);
        map.clear();
        ++generation;
    }
    // Makes room for one more entry; false when every entry is in use.
    bool makeRoom()
    {
        while (!map.isEmpty() && map.size() >= capacity) {
            auto victim = map.end();
            for (auto it = map.begin(); it != map.end(); ++it)
                if (!(*it)->busy && (victim == map.end() || (*it)->used < (*victim)->used)) victim = it;
            if (victim == map.end()) return false;
            sqlite3_finalize((*victim)->st);
            map.erase(victim);
        }
        return capacity > 0;
    }
};

namespace {

// Every connection: no writes to the schema table or shadow tables, no
// tokenizer pointers through fts3_tokenizer(), no extensions loaded.
void harden(sqlite3* h)
{
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

// The errno of the last failed read or write of the connection's main file
// or its journal. The engine keeps it on the file; on the connection only
// for some failures (not for one met while committing).
int lastFileErrno(sqlite3* h)
{
    int e = 0;
    sqlite3_file_control(h, "main", SQLITE_FCNTL_LAST_ERRNO, &e);
    sqlite3_file* journal = nullptr;
    if (e == 0 && sqlite3_file_control(h, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK && journal &&
        journal->pMethods)
        journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &e);
    return e;
}

// The system's errno under the connection's last failure, when that was a
// read or write of a file; the size limit wherever it was met.
int systemErrorOf(sqlite3* h, int code)
{
    const int primary = code & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN && primary != SQLITE_FULL) return 0;
    const int onConnection = primary == SQLITE_FULL ? 0 : sqlite3_system_errno(h);
    const int onFile = lastFileErrno(h);
    if (onConnection == EFBIG || onFile == EFBIG) return EFBIG;
    return onConnection ? onConnection : onFile;
}

// The system's errno right after a step of the backup interface into `dst`
// failed reading or writing a file (it records no error on a connection).
int stepSystemError(sqlite3* dst, int rc)
{
    const int primary = rc & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_FULL) return 0;
    const int now = primary == SQLITE_IOERR ? errno : 0;
    const int onFile = lastFileErrno(dst);
    if (now == EFBIG || onFile == EFBIG) return EFBIG;
    return now ? now : onFile;
}

struct BooksGuard {
    int id;
    dev_t dev;
    ino_t ino;
    std::function<bool(QString*)> check;
    std::function<bool(QString*)> mayWrite;
    std::function<qint64()> lapses;
    QString outlasted;
    QByteArray path; // the books' name as the holder took them
};
std::mutex g_guardMutex;
std::vector<BooksGuard> g_guards;

// The node of guarded books a node stands for: its own, or, when another
// file was put at the books' name (their takeover by a copy), the node the
// guard was set for, so the holder that lost them stays fenced. Called
// with g_guardMutex held.
void guardedNodeLocked(dev_t* dev, ino_t* ino)
{
    for (const BooksGuard& g : g_guards)
        if (g.dev == *dev && g.ino == *ino) return;
    for (const BooksGuard& g : g_guards) {
        struct stat st { };
        if (!g.path.isEmpty() && ::stat(g.path.constData(), &st) == 0 && st.st_dev == *dev && st.st_ino == *ino) {
            *dev = g.dev;
            *ino = g.ino;
            return;
        }
    }
}
// Guards with a write fence: none, and no write looks further.
std::atomic<int> g_fences{0};
int g_nextGuard = 0;
std::mutex g_openMutex;
QList<sqlite3*> g_openConnections;
// Why the books' check stopped this thread's last commit.
thread_local QString t_commitRefusal;

// The books' check for the connection's file; true when none applies.
bool booksMayCommit(sqlite3* h, QString* why)
{
    std::vector<std::function<bool(QString*)>> checks;
    {
        std::lock_guard lock(g_guardMutex);
        if (g_guards.empty()) return true;
        const char* file = sqlite3_db_filename(h, "main");
        struct stat st { };
        if (!file || !*file || ::stat(file, &st) != 0) return true;
        guardedNodeLocked(&st.st_dev, &st.st_ino);
        for (const BooksGuard& g : g_guards)
            if (g.dev == st.st_dev && g.ino == st.st_ino) checks.push_back(g.check);
    }
    try {
        for (const auto& check : checks)
            if (!check(why)) return false;
    } catch (...) {
        *why = QStringLiteral("cannot check who holds the books");
        return false;
    }
    return true;
}

// Throws the books' check's reason when a write of the connection may not
// be committed.
void checkBooksBeforeWrite(sqlite3* h)
{
    QString why;
    if (!booksMayCommit(h, &why)) throw DbError(why, SQLITE_CONSTRAINT_COMMITHOOK);
}

extern "C" int booksCommitHook(void* h)
{
    QString why;
    if (booksMayCommit(static_cast<sqlite3*>(h), &why)) return 0;
    t_commitRefusal = why;
    return 1; // rolled back
}

// The engine's words for a failure, the books' check's for its refusal.
QString engineMessage(sqlite3* h, int code)
{
    if (code == SQLITE_CONSTRAINT_COMMITHOOK && !t_commitRefusal.isEmpty()) return t_commitRefusal;
    return QString::fromUtf8(sqlite3_errmsg(h));
}

// The connection's last failure.
DbError engineError(sqlite3* h, const QString& sql = QString())
{
    const int code = sqlite3_extended_errcode(h);
    return DbError(engineMessage(h, code), code, sql, systemErrorOf(h, code));
}

QString journalRefusal(const QString& file, bool writing = false);

// Set while the engine opens a journal: a link at its name is refused, not
// followed to wherever it points.
thread_local bool t_openingJournal = false;

// The mode of the node the engine's last open on this thread refused (a
// FIFO, a device, a socket); 0 when none.
thread_local unsigned t_refusedMode = 0;

// Every open of the engine: without waiting (a FIFO put in a file's place
// after its check is not waited on), and only a regular file or a folder
// (the engine opens one to sync it; a journal is a regular file) is kept;
// the file opened is checked, not its name.
int checkedOpen(const char* path, int flags, int mode)
{
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | (t_openingJournal ? O_NOFOLLOW : 0), mode_t(mode));
    if (fd < 0) return fd;
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode) && (!S_ISDIR(st.st_mode) || t_openingJournal)) {
        t_refusedMode = unsigned(st.st_mode);
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A connection's file layer as the default one, but a name under
// "/proc/self/fd/" (a folder or file this process holds open) is taken as
// it stands: resolved, its link would give the folder's name again, which
// whoever may write beside it can point elsewhere. One for each default
// layer met (a test's layer too), kept for the process's life.
constexpr char kHeldPrefix[] = "/proc/self/fd/";

// Standard layout: a pointer to it is a pointer to its first member.
struct HeldVfs {
    sqlite3_vfs vfs;
    sqlite3_vfs* base;
    char name[96];
};
static_assert(std::is_standard_layout_v<HeldVfs>);

// The write fence of the books: every write, truncation and removal of the
// books file or of its journal asks the books' holder first, so a program
// that was stopped past its lease and lost the books meanwhile (another
// computer took them and may have rolled back its journal) writes nothing
// more, not even its own rollback.
bool mayWriteBooks(dev_t dev, ino_t ino)
{
    if (!t_fenceRefusal.isEmpty()) t_fenceRefusal.clear();
    if (g_fences.load(std::memory_order_acquire) == 0 || (dev == 0 && ino == 0)) return true;
    std::vector<std::function<bool(QString*)>> fences;
    {
        std::lock_guard lock(g_guardMutex);
        for (const BooksGuard& g : g_guards)
            if (g.mayWrite && g.dev == dev && g.ino == ino) fences.push_back(g.mayWrite);
    }
    for (const auto& fence : fences) {
        QString why;
        bool ok = false;
        try {
            ok = fence(&why);
        } catch (...) {
            why = QStringLiteral("cannot check who holds the books");
        }
        if (!ok) {
            t_fenceRefusal = why;
            errno = EPERM;
            return false;
        }
    }
    return true;
}

// The books file a database or journal name belongs to, by its node.
void booksNode(const char* dbName, dev_t* dev, ino_t* ino)
{
    struct stat st { };
    if (dbName && *dbName && ::stat(dbName, &st) == 0) {
        *dev = st.st_dev;
        *ino = st.st_ino;
        if (g_fences.load(std::memory_order_acquire) > 0) {
            std::lock_guard lock(g_guardMutex);
            guardedNodeLocked(dev, ino);
        }
    }
}

// A file opened through the layer: the base layer's file follows it.
struct FencedFile {
    sqlite3_file file;
    dev_t dev;
    ino_t ino;
    const char* journal; // a main journal's name (the engine keeps it while open)
    int mainDb;          // the database file itself
    int unused;
};
static_assert(std::is_standard_layout_v<FencedFile> && sizeof(FencedFile) % 8 == 0);

// Tests: a named point of the books' writes ("books-write": a page write
// of the books file after the fence said yes; "journal-remove": the
// journal's removal after every check).
std::atomic<bool> g_pointHookSet{false};
std::function<void(const char*)>& booksPointHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}
void booksPoint(const char* point)
{
    if (g_pointHookSet.load(std::memory_order_acquire)) booksPointHook()(point);
}

// A journal of guarded books: the books file it was made for (by node) and
// the head of its first header (magic, record count, nonce, sizes). The
// nonce is drawn afresh for every journal, so a journal at the name is told
// from another program's by its head.
constexpr int kJournalHead = 28;
struct JournalMark {
    dev_t dev = 0;
    ino_t ino = 0;
    bool headKnown = false;
    unsigned char head[kJournalHead] = {};
};
std::mutex g_journalMutex;
std::map<std::string, JournalMark> g_journals;

// Whether two journal heads are one journal's: its nonce and sizes (the
// magic and the record count are written once the records are synced).
bool sameJournalHead(const unsigned char* a, const unsigned char* b)
{
    return std::memcmp(a + 12, b + 12, kJournalHead - 12) == 0;
}

// Opens a journal and reads its head: the open file, or -1.
int openJournalHead(const char* name, unsigned char* head)
{
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && ::pread(fd, head, kJournalHead, 0) == kJournalHead) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

sqlite3_file* realOf(sqlite3_file* f)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<FencedFile*>(f) + 1);
}

int fClose(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int fWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    auto* ff = reinterpret_cast<FencedFile*>(f);
    if (!mayWriteBooks(ff->dev, ff->ino)) return SQLITE_IOERR_WRITE;
    if (ff->mainDb && (ff->dev != 0 || ff->ino != 0)) booksPoint("books-write");
    if (ff->journal && o == 0 && n >= kJournalHead) {
        // A header written at the start: the journal's head from now on.
        std::lock_guard lock(g_journalMutex);
        const auto it = g_journals.find(ff->journal);
        if (it != g_journals.end()) {
            std::memcpy(it->second.head, b, kJournalHead);
            it->second.headKnown = true;
        }
    }
    sqlite3_file* r = realOf(f);
    return r->pMethods->xWrite(r, b, n, o);
}
int fTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    auto* ff = reinterpret_cast<FencedFile*>(f);
    if (!mayWriteBooks(ff->dev, ff->ino)) return SQLITE_IOERR_TRUNCATE;
    sqlite3_file* r = realOf(f);
    return r->pMethods->xTruncate(r, size);
}

// Every other method passes to the base layer's file as it is.
template <typename Method>
struct Forward;
template <typename R, typename... A>
struct Forward<R (*)(sqlite3_file*, A...)> {
    template <auto M>
    static R call(sqlite3_file* f, A... a)
    {
        sqlite3_file* r = realOf(f);
        return (r->pMethods->*M)(r, a...);
    }
};
template <auto M>
constexpr auto forwardTo =
    &Forward<std::remove_reference_t<decltype(std::declval<sqlite3_io_methods&>().*M)>>::template call<M>;

// One table of methods for each version the base layer's files have.
const sqlite3_io_methods* fencedMethods(int version)
{
    static const auto make = [](int v) {
        sqlite3_io_methods m{};
        m.iVersion = v;
        using M = sqlite3_io_methods;
        m.xClose = fClose;
        m.xRead = forwardTo<&M::xRead>;
        m.xWrite = fWrite;
        m.xTruncate = fTruncate;
        m.xSync = forwardTo<&M::xSync>;
        m.xFileSize = forwardTo<&M::xFileSize>;
        m.xLock = forwardTo<&M::xLock>;
        m.xUnlock = forwardTo<&M::xUnlock>;
        m.xCheckReservedLock = forwardTo<&M::xCheckReservedLock>;
        m.xFileControl = forwardTo<&M::xFileControl>;
        m.xSectorSize = forwardTo<&M::xSectorSize>;
        m.xDeviceCharacteristics = forwardTo<&M::xDeviceCharacteristics>;
        if (v >= 2) {
            m.xShmMap = forwardTo<&M::xShmMap>;
            m.xShmLock = forwardTo<&M::xShmLock>;
            m.xShmBarrier = forwardTo<&M::xShmBarrier>;
            m.xShmUnmap = forwardTo<&M::xShmUnmap>;
        }
        if (v >= 3) {
            m.xFetch = forwardTo<&M::xFetch>;
            m.xUnfetch = forwardTo<&M::xUnfetch>;
        }
        return m;
    };
    static const sqlite3_io_methods table[] = {make(1), make(2), make(3)};
    return &table[std::clamp(version, 1, 3) - 1];
}

// The lease's lapses when this thread's transaction on the books began
// (its journal was made): one since means the commit outlasted its lease.
struct CommitLapses {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 lapses = -1;
};
thread_local CommitLapses t_commitLapses;

// The books' guard's lapses and text for the node; false when it has none.
bool leaseLapses(dev_t dev, ino_t ino, qint64* lapses, QString* outlasted = nullptr)
{
    std::function<qint64()> count;
    {
        std::lock_guard lock(g_guardMutex);
        for (const BooksGuard& g : g_guards)
            if (g.lapses && g.dev == dev && g.ino == ino) {
                count = g.lapses;
                if (outlasted) *outlasted = g.outlasted;
            }
    }
    if (!count) return false;
    *lapses = count();
    return true;
}

// A journal's name that a network client still shows after the server
// removed it cannot be made again by opening it (the client opens what it
// believes is there): an empty file made under a name of its own is
// renamed onto it. Whether that was the case.
bool remakeShownJournal(sqlite3_filename name)
{
    struct stat st { };
    if (::lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    if (errno != ENOENT) return false;
    struct stat db { };
    const mode_t mode = ::stat(sqlite3_filename_database(name), &db) == 0 ? (db.st_mode & 0777) : 0600;
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".new-%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    const std::string fresh = std::string(name) + suffix;
    const int made = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (made < 0) return false;
    ::close(made);
    if (::rename(fresh.c_str(), name) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

int heldOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    sqlite3_vfs* base = reinterpret_cast<HeldVfs*>(vfs)->base;
    auto* ff = reinterpret_cast<FencedFile*>(f);
    ff->file.pMethods = nullptr;
    ff->dev = 0;
    ff->ino = 0;
    sqlite3_file* r = realOf(f);
    r->pMethods = nullptr;
    const bool journal = name && (flags & SQLITE_OPEN_MAIN_JOURNAL);
    t_journalRefusal.clear();
    t_openingJournal = journal;
    ff->journal = nullptr;
    ff->mainDb = 0;
    int rc = base->xOpen(base, name, r, flags, outFlags);
    if (rc != SQLITE_OK && !r->pMethods && journal && (flags & SQLITE_OPEN_CREATE) && remakeShownJournal(name))
        rc = base->xOpen(base, name, r, flags, outFlags);
    t_openingJournal = false;
    // A journal that could not be opened because another kind of node is at
    // its name: said so, naming it, by the error the engine reports next.
    if (journal && rc != SQLITE_OK)
        t_journalRefusal = journalRefusal(FileNameFromBytes(sqlite3_filename_database(name)), true);
    if (!r->pMethods) return rc;
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        booksNode(name, &ff->dev, &ff->ino);
        ff->mainDb = 1;
    } else if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL)) {
        booksNode(sqlite3_filename_database(name), &ff->dev, &ff->ino);
        if (g_fences.load(std::memory_order_acquire) > 0) {
            // Known by its head when it goes: a hot one by what it holds now.
            JournalMark mark;
            mark.dev = ff->dev;
            mark.ino = ff->ino;
            if (!(flags & SQLITE_OPEN_CREATE))
                mark.headKnown = r->pMethods->xRead(r, mark.head, kJournalHead, 0) == SQLITE_OK;
            ff->journal = name;
            std::lock_guard lock(g_journalMutex);
            g_journals[name] = mark;
        }
        qint64 lapses = 0;
        t_commitLapses = {};
        // Made for a transaction (a hot journal is opened to be rolled back).
        if ((flags & SQLITE_OPEN_CREATE) && g_fences.load(std::memory_order_acquire) > 0 &&
            leaseLapses(ff->dev, ff->ino, &lapses))
            t_commitLapses = {ff->dev, ff->ino, lapses};
    }
    ff->file.pMethods = fencedMethods(r->pMethods->iVersion);
    return rc;
}

// Puts a journal moved aside back at its name, never over one made there
// meanwhile.
void putJournalBack(const char* aside, const char* name)
{
    if (::renameat2(AT_FDCWD, aside, AT_FDCWD, name, RENAME_NOREPLACE) != 0 && (errno == EINVAL || errno == ENOSYS) &&
        ::link(aside, name) == 0)
        ::unlink(aside);
}

int heldDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    sqlite3_vfs* base = reinterpret_cast<HeldVfs*>(vfs)->base;
    // A journal removed by name: it may be the next holder's by now.
    static constexpr char kJournal[] = "-journal";
    const size_t len = name ? std::strlen(name) : 0;
    if (g_fences.load(std::memory_order_acquire) > 0 && len > sizeof kJournal - 1 &&
        std::strcmp(name + len - (sizeof kJournal - 1), kJournal) == 0) {
        JournalMark mark;
        bool marked = false;
        {
            std::lock_guard lock(g_journalMutex);
            const auto it = g_journals.find(name);
            if (it != g_journals.end()) {
                mark = it->second;
                marked = true;
                g_journals.erase(it);
            }
        }
        dev_t dev = 0;
        ino_t ino = 0;
        booksNode(std::string(name, len - (sizeof kJournal - 1)).c_str(), &dev, &ino);
        qint64 lapses = 0;
        QString outlasted;
        if (marked && (mark.dev != dev || mark.ino != ino) && leaseLapses(mark.dev, mark.ino, &lapses, &outlasted)) {
            // Another file is at the books' name now (taken over and rolled
            // back on a copy): nothing of this transaction is in the books.
            t_fenceRefusal = outlasted;
            return SQLITE_IOERR_DELETE;
        }
        if (marked) {
            dev = mark.dev;
            ino = mark.ino;
        }
        // Removing it is the commit: refused, nothing was committed, and the
        // journal is left for the books' holder to roll back.
        if (!mayWriteBooks(dev, ino)) return SQLITE_IOERR_DELETE;
        // A lease that ran out since the transaction began: whoever took
        // the books meanwhile may have rolled back its journal and written
        // over what it wrote, so the commit is never said to be done.
        const CommitLapses began = t_commitLapses;
        t_commitLapses = {};
        const bool watched = began.lapses >= 0 && began.dev == dev && began.ino == ino &&
            leaseLapses(dev, ino, &lapses, &outlasted);
        if (watched && lapses != began.lapses) {
            t_fenceRefusal = outlasted;
            return SQLITE_IOERR_DELETE;
        }
        booksPoint("journal-remove");
        int rc = SQLITE_OK;
        bool guarded = false;
        if (marked && mark.headKnown) {
            std::lock_guard lock(g_guardMutex);
            for (const BooksGuard& g : g_guards)
                guarded = guarded || (g.mayWrite && g.dev == dev && g.ino == ino);
        }
        if (guarded) {
            // Moved aside to a name of its own (one operation on the server)
            // and removed there only when it is this journal: a removal that
            // comes late never takes the next holder's journal.
            char suffix[40];
            std::snprintf(suffix, sizeof suffix, ".done-%016llx",
                          static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
            const std::string aside = std::string(name) + suffix;
            if (::rename(name, aside.c_str()) != 0) return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
            unsigned char head[kJournalHead];
            const int fd = openJournalHead(aside.c_str(), head);
            if (fd < 0 || !sameJournalHead(head, mark.head)) {
                if (fd >= 0) ::close(fd);
                putJournalBack(aside.c_str(), name);
                if (outlasted.isEmpty()) leaseLapses(dev, ino, &lapses, &outlasted);
                t_fenceRefusal = outlasted.isEmpty() ? QStringLiteral("the journal of the books was replaced") : outlasted;
                return SQLITE_IOERR_DELETE;
            }
            // Removed while still open: a network client that keeps a file
            // closed a moment ago open a while longer would leave it hidden.
            rc = base->xDelete(base, aside.c_str(), syncDir);
            ::close(fd);
        } else {
            rc = base->xDelete(base, name, syncDir);
        }
        if (rc == SQLITE_OK && watched && leaseLapses(dev, ino, &lapses) && lapses != began.lapses) {
            t_fenceRefusal = outlasted;
            return SQLITE_IOERR_DELETE;
        }
        return rc;
    }
    return base->xDelete(base, name, syncDir);
}

// A journal that a network client still shows after the server removed it
// is none: whether it is there is asked by opening it.
int heldAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    sqlite3_vfs* base = reinterpret_cast<HeldVfs*>(vfs)->base;
    const int rc = base->xAccess(base, name, flags, out);
    static constexpr char kJournal[] = "-journal";
    const size_t len = name ? std::strlen(name) : 0;
    if (rc == SQLITE_OK && *out && flags == SQLITE_ACCESS_EXISTS && len > sizeof kJournal - 1 &&
        std::strcmp(name + len - (sizeof kJournal - 1), kJournal) == 0) {
        const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        else if (errno == ENOENT)
            *out = 0;
    }
    return rc;
}

int heldFullPathname(sqlite3_vfs* vfs, const char* path, int n, char* out)
{
    if (std::strncmp(path, kHeldPrefix, sizeof kHeldPrefix - 1) == 0) {
        const size_t len = std::strlen(path);
        if (len >= size_t(n)) return SQLITE_CANTOPEN;
        std::memcpy(out, path, len + 1);
        return SQLITE_OK;
    }
    sqlite3_vfs* base = reinterpret_cast<HeldVfs*>(vfs)->base;
    return base->xFullPathname(base, path, n, out);
}

const char* heldVfsName()
{
    static std::mutex lock;
    static std::vector<std::unique_ptr<HeldVfs>> made;
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base) return nullptr;
    const std::lock_guard<std::mutex> hold(lock);
    for (const auto& h : made)
        if (h->base == base) return h->name;
    auto h = std::make_unique<HeldVfs>();
    h->vfs = *base;
    h->base = base;
    std::snprintf(h->name, sizeof h->name, "held-%zu", made.size());
    h->vfs.zName = h->name;
    h->vfs.pNext = nullptr;
    h->vfs.xFullPathname = &heldFullPathname;
    h->vfs.xOpen = &heldOpen;
    h->vfs.xDelete = &heldDelete;
    h->vfs.xAccess = &heldAccess;
    h->vfs.szOsFile = int(sizeof(FencedFile)) + base->szOsFile;
    if (sqlite3_vfs_register(&h->vfs, 0) != SQLITE_OK) return nullptr;
    made.push_back(std::move(h));
    return made.back()->name;
}

void installCheckedOpen()
{
    static const bool installed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        return vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall &&
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&checkedOpen)) == SQLITE_OK;
    }();
    static_cast<void>(installed);
}

// sqlite3_open_v2 of a file name (any bytes) with the connection hardened;
// links at the name are never followed for a file the program makes.
int openConnection(const QString& path, sqlite3** h, int flags)
{
    installCheckedOpen();
    t_refusedMode = 0;
    const QByteArray name = FileNameBytes(path);
    const int rc = sqlite3_open_v2(name.constData(), h, flags, heldVfsName());
    if (rc == SQLITE_OK) harden(*h);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_READWRITE)) sqlite3_commit_hook(*h, booksCommitHook, *h);
    // The books' exact sum, on every connection.
    if (rc == SQLITE_OK) RegisterDecimalSum(*h);
    return rc;
}

// Why openConnection() failed: a node that is no regular file named and
// what it is, else the engine's words.
QString openFailure(sqlite3* h, const QString& path, bool reading, const char* otherwise = "cannot open")
{
    if (t_refusedMode) return NotRegularFileText(path, t_refusedMode, reading);
    return QString::fromUtf8(h ? sqlite3_errmsg(h) : otherwise);
}

// Why the engine may not open the database file `file`: a link, a folder or
// a node that is no regular file at "<file>-journal", which it would take
// for the file's journal. Empty when there is none such.
QString journalRefusal(const QString& file, bool writing)
{
    const QString journal = file + QStringLiteral("-journal");
    struct stat st { };
    if (::lstat(FileNameBytes(journal).constData(), &st) != 0 || S_ISREG(st.st_mode)) return QString();
    QString kind = QStringLiteral("特殊文件");
    if (S_ISLNK(st.st_mode))
        kind = QStringLiteral("一个符号链接");
    else if (S_ISDIR(st.st_mode))
        kind = QStringLiteral("一个文件夹");
    else if (S_ISFIFO(st.st_mode))
        kind = QStringLiteral("命名管道");
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        kind = QStringLiteral("设备");
    else if (S_ISSOCK(st.st_mode))
        kind = QStringLiteral("套接字");
    const auto shown = [](const QString& f) {
        return VisibleLine(QDir::toNativeSeparators(QFileInfo(f).absoluteFilePath()));
    };
    if (writing)
        return QStringLiteral("\"%1\"是%2，不是普通文件；它在\"%3\"旁边，占用了这个文件的日志的位置，"
                              "所以不能写入\"%3\"。请移走它再试。")
            .arg(shown(journal), kind, shown(file));
    return QStringLiteral("\"%1\"是%2，不是普通文件；它在\"%3\"旁边，会被当作这个文件的日志，所以不能读取\"%3\"。")
        .arg(shown(journal), kind, shown(file));
}

// Whether a name is there, a link too (any bytes).
bool nameThere(const QString& path)
{
    struct stat st { };
    return ::lstat(FileNameBytes(path).constData(), &st) == 0;
}

} // namespace

// The rules of a guarded connection and what the statement compiled last did.
struct Database::Guard {
    enum class Phase { Off, Compile, Run };
    bool on = false;
    Phase phase = Phase::Off;
    QSet<QByteArray> queryPragmas; // those whose argument says what to look at
    QSet<QByteArray> knownPragmas; // every pragma the engine knows
    bool probing = false;          // inspect() runs VACUUM INTO up to its copy
    bool copySeen = false;         // the copy VACUUM INTO attached (maybe "")
    QByteArray unknownPragma;
    bool pragma = false;           // the statement is a pragma
    bool changesFile = false;      // a pragma that writes, reindex, analyze
    bool refusedTransaction = false;
    bool refusedConnection = false;
    QByteArray allowedCopy;
    QByteArray refusedCopy;
    void clear()
    {
        pragma = changesFile = refusedTransaction = refusedConnection = copySeen = false;
        refusedCopy.clear();
        unknownPragma.clear();
    }
};

Database::Database() : cache_(std::make_unique<StatementCache>())
{
}

Database::~Database()
{
    close();
}

bool Database::open(const QString& path, QString* error)
{
    close();
    if (!nameThere(path)) {
        if (error) *error = QStringLiteral("file not found: %1").arg(VisibleLine(path));
        return false;
    }
    try {
        CheckRegularFile(path, true);
    } catch (const FileError& e) {
        if (error) *error = e.message();
        return false;
    }
    sqlite3* h = nullptr;
    int rc = openConnection(path, &h, SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK) {
        if (error) *error = openFailure(h, path, true);
        if (h) sqlite3_close(h);
        return false;
    }
    sqlite3_busy_timeout(h, kBusyTimeoutMs);
    sqlite3_extended_result_codes(h, 1);
    db_ = h;
    {
        std::lock_guard lock(g_openMutex);
        g_openConnections.append(h);
    }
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
    cache_->clear();
    guard_.reset();
    if (db_) {
        {
            std::lock_guard lock(g_openMutex);
            g_openConnections.removeAll(db_);
        }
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
        const int code = sqlite3_extended_errcode(db_);
        if (code == SQLITE_CONSTRAINT_COMMITHOOK) msg = engineMessage(db_, code);
        throw DbError(msg, code, sql, systemErrorOf(db_, code));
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
        throw DbError(QStringLiteral("transaction was rolled back"), 0, QStringLiteral("COMMIT"));
    }
    if (lv == 1) {
        if (beforeCommit) beforeCommit();
        run(QStringLiteral("COMMIT"));
    } else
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

// True when only blanks, semicolons and comments remain.
bool onlyBlanks(const char* p, const char* end)
{
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                ++p;
            p += 2;
        } else {
            return false;
        }
    }
    return true;
}

// The UTF-8 of one statement run's text values. It outlives the run's
// bindings (they are cleared when the run ends), so the engine binds the
// texts in place instead of copying each; plain ASCII is narrowed without a
// conversion of its own.
class BindTexts {
public:
    BindTexts() = default;
    BindTexts(const BindTexts&) = delete;
    BindTexts& operator=(const BindTexts&) = delete;

    QByteArrayView add(const QString& text)
    {
        const qsizetype n = text.size();
        const ushort* u = text.utf16();
        qsizetype i = 0;
        while (i < n && u[i] < 0x80)
            ++i;
        if (i == n) {
            char* out = room(n);
            for (qsizetype k = 0; k < n; ++k)
                out[k] = char(u[k]);
            used_ += n;
            return {out, n};
        }
        const QByteArray t = text.toUtf8();
        char* out = room(t.size());
        std::memcpy(out, t.constData(), size_t(t.size()));
        used_ += t.size();
        return {out, t.size()};
    }

private:
    char* room(qsizetype need)
    {
        if (cap_ - used_ < need) {
            const qsizetype size = std::max<qsizetype>(need, 4096);
            blocks_.push_back(std::make_unique<char[]>(size_t(size)));
            cur_ = blocks_.back().get();
            cap_ = size;
            used_ = 0;
        }
        return cur_ + used_;
    }

    char first_[1024];
    char* cur_ = first_;
    qsizetype cap_ = sizeof first_;
    qsizetype used_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
};

int bindText(sqlite3_stmt* st, int i, const QString& text, BindTexts& texts)
{
    const QByteArrayView t = texts.add(text);
    return sqlite3_bind_text(st, i, t.data(), int(t.size()), SQLITE_STATIC);
}

void bindAll(sqlite3* db, sqlite3_stmt* st, const Params& params, const QString& sql, BindTexts& texts)
{
    const int n = sqlite3_bind_parameter_count(st);
    if (n != params.size())
        throw DbError(QStringLiteral("statement takes %1 values, %2 given").arg(n).arg(params.size()), 0, sql);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = params[i];
        int rc = SQLITE_OK;
        // The common types first, without the variant's conversions; none
        // of them is a null variant.
        const int type = v.typeId();
        if (type == QMetaType::QString) {
            rc = bindText(st, i + 1, *static_cast<const QString*>(v.constData()), texts);
        } else if (type == QMetaType::Double) {
            rc = sqlite3_bind_double(st, i + 1, *static_cast<const double*>(v.constData()));
        } else if (type == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(st, i + 1, *static_cast<const qlonglong*>(v.constData()));
        } else if (v.isNull() || !v.isValid()) {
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
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                rc = d.isValid() ? bindText(st, i + 1, dateText(d), texts) : sqlite3_bind_null(st, i + 1);
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime d = v.toDateTime();
                rc = d.isValid() ? bindText(st, i + 1, dateTimeText(d), texts) : sqlite3_bind_null(st, i + 1);
                break;
            }
            case QMetaType::QTime: {
                const QTime t = v.toTime();
                rc = t.isValid() ? bindText(st, i + 1, t.toString(u"hh:mm:ss"), texts) : sqlite3_bind_null(st, i + 1);
                break;
            }
            default:
                rc = bindText(st, i + 1, v.toString(), texts);
                break;
            }
        }
        if (rc != SQLITE_OK) throw engineError(db, sql);
    }
}

// Checks a plain identifier and appends it double-quoted.
void appendName(QString& out, QStringView name)
{
    bool ok = !name.isEmpty();
    for (qsizetype i = 0; ok && i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        ok = c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (i > 0 && c >= u'0' && c <= u'9');
    }
    if (!ok) throw DbError(QStringLiteral("not a plain name: %1").arg(name));
    out += QLatin1Char('"');
    out += name;
    out += QLatin1Char('"');
}

// Finalizes a one-off statement.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt()
    {
        if (s) sqlite3_finalize(s);
    }
};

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

void Database::step(const QString& sql, const Params& params, const std::function<void(sqlite3_stmt*)>& onColumns,
                    const std::function<void(sqlite3_stmt*)>& onRow)
{
    if (!db_) throw DbError(QStringLiteral("database not open"), 0, sql);
    // Before the lease: its texts stay until the lease has cleared the bindings.
    BindTexts texts;
    // A cached statement is reset and cleared after use, a fresh one finalized.
    struct Lease {
        StatementCache* cache = nullptr;
        StatementCache::Entry* entry = nullptr;
        quint64 generation = 0;
        sqlite3_stmt* s = nullptr;
        ~Lease()
        {
            if (!s) return;
            if (entry) {
                // A busy entry is never evicted; clear() finalized it.
                if (cache->generation != generation) return;
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
                entry->busy = false;
                return;
            }
            sqlite3_finalize(s);
        }
    } st;
    // A guarded connection checks the statement as it compiles, and what
    // the engine compiles while it runs; the allowed copy is for this run.
    struct Phase {
        Guard* g = nullptr;
        ~Phase()
        {
            if (!g) return;
            g->phase = Guard::Phase::Off;
            g->allowedCopy.clear();
        }
    } phase;
    if (guard_ && guard_->on) {
        phase.g = guard_.get();
        phase.g->clear();
        phase.g->phase = Guard::Phase::Compile;
    }
    st.cache = cache_.get();
    st.generation = cache_->generation;
    auto it = cache_->map.find(sql);
    if (it != cache_->map.end() && !(*it)->busy) {
        StatementCache::Entry* e = it->get();
        e->busy = true;
        e->used = ++cache_->tick;
        st.s = e->st;
        st.entry = e;
    } else {
        const QByteArray s = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, s.constData(), int(s.size()), &st.s, &tail) != SQLITE_OK)
            throw engineError(db_, sql);
        if (tail && !onlyBlanks(tail, s.constData() + s.size()))
            throw DbError(QStringLiteral("more than one statement"), 0, sql);
        if (!st.s) return;
        if (it == cache_->map.end() && cache_->makeRoom()) {
            auto e = std::make_shared<StatementCache::Entry>(StatementCache::Entry{st.s, ++cache_->tick, true});
            st.entry = e.get();
            cache_->map.insert(sql, std::move(e));
        }
    }
    bindAll(db_, st.s, params, sql, texts);
    if (phase.g) phase.g->phase = Guard::Phase::Run;
    bool first = true;
    for (;;) {
        int rc = sqlite3_step(st.s);
        // Columns after the first step: a kept statement is prepared again
        // there when the schema changed.
        if (first && (rc == SQLITE_ROW || rc == SQLITE_DONE)) {
            first = false;
            if (onColumns) onColumns(st.s);
        }
        if (rc == SQLITE_ROW) {
            onRow(st.s);
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            throw engineError(db_, sql);
        }
    }
}

Rows Database::query(const QString& sql, const Params& params)
{
    Rows out;
    int nc = 0;
    step(
        sql, params,
        [&](sqlite3_stmt* st) {
            nc = sqlite3_column_count(st);
            for (int i = 0; i < nc; ++i)
                out.columns << QString::fromUtf8(sqlite3_column_name(st, i));
        },
        [&](sqlite3_stmt* st) {
            QVariantList row;
            row.reserve(nc);
            for (int i = 0; i < nc; ++i)
                row << columnValue(st, i);
            out.data.push_back(std::move(row));
        });
    return out;
}

void Database::each(const QString& sql, const Params& params, const std::function<void(const Cursor&)>& row)
{
    step(sql, params, {}, [&](sqlite3_stmt* st) { row(Cursor(st)); });
}

void Database::each(const QString& sql, const Params& params, const std::function<void(const Cursor&)>& columns,
                    const std::function<void(const Cursor&)>& row)
{
    step(sql, params, [&](sqlite3_stmt* st) { columns(Cursor(st)); }, [&](sqlite3_stmt* st) { row(Cursor(st)); });
}

bool Database::fewInRange(const QString& table, const QString& column, const QVariant& from, const QVariant& to,
                          bool toIncluded)
{
    // The span of the row ids is at least the number of rows; min() and
    // max() each on its own read one end of the table.
    const QString t = QLatin1Char('"') + table + QLatin1Char('"');
    const QVariant last = scalar(QStringLiteral("select max(rowid) from ") + t);
    if (last.isNull()) return true;
    const long long span = last.toLongLong() - scalar(QStringLiteral("select min(rowid) from ") + t).toLongLong() + 1;
    const long long few = span / kIndexedShare;
    // Counted through the column's index, never past the share.
    const QString c = QLatin1Char('"') + column + QLatin1Char('"');
    QString sql = QStringLiteral("select count(*) from (select 1 from ") + t + QStringLiteral(" where ") + c +
        QStringLiteral(" >= ?");
    Params values{from};
    if (to.isValid()) {
        sql += QStringLiteral(" and ") + c + (toIncluded ? QStringLiteral(" <= ?") : QStringLiteral(" < ?"));
        values << to;
    }
    sql += QStringLiteral(" limit ?)");
    values << few + 1;
    return scalar(sql, values).toLongLong() <= few;
}

Sql Database::rangeCondition(const QString& table, const QString& column, const QVariant& from, const QVariant& to,
                             bool toIncluded)
{
    if (!isIdentifier(table) || table.contains(QLatin1Char('.')) || !isIdentifier(column) || !from.isValid())
        throw std::invalid_argument("not a range on a column: " + table.toStdString() + " " + column.toStdString());
    // Dates only: the scan form "+column" compares without the column's
    // affinity, so a number or a date of another form would select other
    // rows there than through the index.
    const auto needDate = [&column](const QVariant& v) {
        if (v.typeId() != QMetaType::QString || !parseDate(v.toString()).isValid())
            throw std::invalid_argument("not a date (yyyy-MM-dd) for a range on " + column.toStdString() + ": " +
                                        v.toString().toStdString());
    };
    needDate(from);
    if (to.isValid()) needDate(to);
    bool indexed = rangeReading_ == RangeReading::Index;
    if (rangeReading_ == RangeReading::ByShare)
        indexed = fewInRange(table, column.mid(column.lastIndexOf(QLatin1Char('.')) + 1), from, to, toIncluded);
    // "+column" is the same value, but no index serves it.
    const QString c = indexed ? column : QLatin1Char('+') + column;
    if (!to.isValid()) return Sql(c + QStringLiteral(" >= ?"), {from});
    if (toIncluded) return Sql(c + QStringLiteral(" between ? and ?"), {from, to});
    return Sql(c + QStringLiteral(" >= ? and ") + c + QStringLiteral(" < ?"), {from, to});
}

namespace {
// The first column of the single row of a pragma; false when it gave none.
bool pragmaNumber(sqlite3* h, const char* sql, int* value)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && value) *value = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}
} // namespace

WideCache::WideCache(Database& db, int kib) : h_(db.handle())
{
    if (!h_) throw DbError(QStringLiteral("database not open"));
    // A cache already as wide stays as it is.
    if (!pragmaNumber(h_, "pragma cache_size", &kept_)) return;
    int pageSize = 0;
    if (kept_ > 0 && !pragmaNumber(h_, "pragma page_size", &pageSize)) return;
    const qint64 keptKib = kept_ < 0 ? -qint64(kept_) : qint64(kept_) * pageSize / 1024;
    if (keptKib >= kib) return;
    const QByteArray sql = "pragma cache_size=" + QByteArray::number(-qint64(kib));
    widened_ = pragmaNumber(h_, sql.constData(), nullptr);
}

WideCache::~WideCache()
{
    if (!widened_) return;
    const QByteArray sql = "pragma cache_size=" + QByteArray::number(kept_);
    pragmaNumber(h_, sql.constData(), nullptr);
}

ProgressCheck::ProgressCheck(Database& db, std::function<bool()> keepGoing, int steps)
    : h_(db.handle()), keepGoing_(std::move(keepGoing))
{
    if (!h_) throw DbError(QStringLiteral("database not open"));
    sqlite3_progress_handler(h_, std::max(1, steps), &ProgressCheck::call, this);
}

ProgressCheck::~ProgressCheck()
{
    sqlite3_progress_handler(h_, 0, nullptr, nullptr);
}

int ProgressCheck::call(void* self)
{
    auto* p = static_cast<ProgressCheck*>(self);
    bool go = false;
    try {
        go = p->keepGoing_();
    } catch (...) {
        // nothing may pass through the engine
    }
    if (!go) p->stopped_ = true;
    return go ? 0 : 1;
}

BusyCheck::BusyCheck(Database& db, std::function<bool()> keepWaiting, int timeoutMs, int everyMs)
    : h_(db.handle()), keepWaiting_(std::move(keepWaiting)), timeoutMs_(timeoutMs), everyMs_(std::max(1, everyMs))
{
    if (!h_) throw DbError(QStringLiteral("database not open"));
    sqlite3_busy_handler(h_, &BusyCheck::call, this);
}

BusyCheck::~BusyCheck()
{
    sqlite3_busy_timeout(h_, Database::kBusyTimeoutMs);
}

int BusyCheck::call(void* self, int count)
{
    auto* b = static_cast<BusyCheck*>(self);
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (count == 0) b->startedMs_ = now;
    const qint64 left = b->timeoutMs_ - (now - b->startedMs_);
    if (left <= 0) return 0;
    bool go = false;
    try {
        go = b->keepWaiting_();
    } catch (...) {
        // nothing may pass through the engine
    }
    if (!go) {
        b->gaveUp_ = true;
        return 0;
    }
    sqlite3_sleep(int(std::min<qint64>(left, b->everyMs_)));
    return 1;
}

int Cursor::count() const
{
    return sqlite3_column_count(st_);
}

QString Cursor::name(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(st_, i));
}

int Cursor::indexOf(QAnyStringView name) const
{
    const int n = count();
    for (int i = 0; i < n; ++i)
        if (QAnyStringView::compare(QUtf8StringView(sqlite3_column_name(st_, i)), name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Cursor::isNull(int i) const
{
    return sqlite3_column_type(st_, i) == SQLITE_NULL;
}

bool Cursor::isReal(int i) const
{
    return sqlite3_column_type(st_, i) == SQLITE_FLOAT;
}

QString Cursor::text(int i) const
{
    switch (sqlite3_column_type(st_, i)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_FLOAT:
        return num::plainText(sqlite3_column_double(st_, i));
    case SQLITE_INTEGER:
        // The engine's text of an integer is its plain digits.
        return QString::number(sqlite3_column_int64(st_, i));
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return QString::fromUtf8(t, sqlite3_column_bytes(st_, i));
    }
    }
}

// The texts a shared reader has met, by their bytes.
struct ColumnReader::Seen {
    // The texts met, found by their bytes through an open table.
    struct Entry {
        size_t hash;
        std::string bytes;
        QString text;
    };
    std::vector<Entry> entries;
    std::vector<quint32> table = std::vector<quint32>(64, 0); // an entry's index + 1
    qint64 found = 0, missed = 0;
    bool on = true;

    const Entry* lookup(std::string_view key, size_t hash) const
    {
        const size_t mask = table.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const quint32 s = table[i];
            if (!s) return nullptr;
            const Entry& e = entries[s - 1];
            if (e.hash == hash && std::string_view(e.bytes) == key) return &e;
        }
    }
    void place(size_t hash, quint32 index)
    {
        const size_t mask = table.size() - 1;
        size_t i = hash & mask;
        while (table[i])
            i = (i + 1) & mask;
        table[i] = index;
    }
    const QString& insert(std::string_view key, size_t hash, QString text)
    {
        if ((entries.size() + 1) * 2 > table.size()) {
            table.assign(table.size() * 2, 0);
            for (size_t k = 0; k < entries.size(); ++k)
                place(entries[k].hash, quint32(k + 1));
        }
        entries.push_back({hash, std::string(key), std::move(text)});
        place(hash, quint32(entries.size()));
        return entries.back().text;
    }
    // Texts that mostly do not recur, or too many: no more looking.
    bool keepNew()
    {
        if (++missed > 256 && missed > found) on = false;
        if (entries.size() >= 4096) on = false;
        if (!on) {
            entries.clear();
            entries.shrink_to_fit();
            table.assign(64, 0);
        }
        return on;
    }

    // The kept text of these bytes, kept now when new; none when texts are
    // no longer kept. The text's characters stay where they are while kept.
    const QString* find(QUtf8StringView bytes)
    {
        const std::string_view key(bytes.data(), size_t(bytes.size()));
        const size_t hash = std::hash<std::string_view>()(key);
        if (const Entry* e = lookup(key, hash)) {
            ++found;
            return &e->text;
        }
        if (!keepNew()) return nullptr;
        return &insert(key, hash, bytes.toString());
    }

    // The text of these bytes, shared when met before.
    QString take(QUtf8StringView bytes)
    {
        const std::string_view key(bytes.data(), size_t(bytes.size()));
        const size_t hash = std::hash<std::string_view>()(key);
        if (const Entry* e = lookup(key, hash)) {
            ++found;
            return e->text;
        }
        QString t = bytes.toString();
        if (keepNew()) insert(key, hash, t);
        return t;
    }
};

ColumnReader::ColumnReader(int column, bool shared) : col_(column)
{
    if (shared) seen_ = std::make_unique<Seen>();
}

ColumnReader::~ColumnReader() = default;
ColumnReader::ColumnReader(ColumnReader&&) noexcept = default;
ColumnReader& ColumnReader::operator=(ColumnReader&&) noexcept = default;

const QString& ColumnReader::text(const Cursor& c)
{
    sqlite3_stmt* st = c.st_;
    const int type = sqlite3_column_type(st, col_);
    if (type != SQLITE_INTEGER) lastIsInteger_ = false;
    switch (type) {
    case SQLITE_NULL:
        if (!last_.isNull()) last_ = QString();
        lastIsReal_ = false;
        break;
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, col_);
        if (!lastIsReal_ || d != lastReal_ || last_.isNull()) last_ = num::plainText(d);
        lastReal_ = d;
        lastIsReal_ = true;
        break;
    }
    case SQLITE_INTEGER: {
        // The engine's text of an integer is its plain digits.
        const qint64 i = sqlite3_column_int64(st, col_);
        if (!lastIsInteger_ || i != lastInteger_ || last_.isNull()) last_ = QString::number(i);
        lastInteger_ = i;
        lastIsInteger_ = true;
        lastIsReal_ = false;
        return last_;
    }
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col_));
        const QUtf8StringView bytes(t, sqlite3_column_bytes(st, col_));
        if (lastIsReal_ || last_.isNull() || !QAnyStringView::equal(bytes, last_))
            last_ = seen_ && seen_->on ? seen_->take(bytes) : bytes.toString();
        lastIsReal_ = false;
        break;
    }
    }
    return last_;
}

QStringView ColumnReader::view(const Cursor& c)
{
    // One call under the connection's lock; the value is read under the
    // row's hold (Cursor::Held).
    sqlite3_value* v = sqlite3_column_value(c.st_, col_);
    const int type = sqlite3_value_type(v);
    switch (type) {
    case SQLITE_NULL:
        changed_ = lastType_ != SQLITE_NULL;
        lastView_ = QStringView();
        break;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        changed_ = lastType_ != SQLITE_FLOAT || d != lastReal_;
        if (changed_) {
            last_ = num::plainText(d);
            lastView_ = last_;
        }
        lastReal_ = d;
        break;
    }
    case SQLITE_INTEGER: {
        // The engine's text of an integer is its plain digits.
        const qint64 i = sqlite3_value_int64(v);
        changed_ = lastType_ != SQLITE_INTEGER || i != lastInteger_;
        if (changed_) {
            char digits[24];
            const auto r = std::to_chars(digits, digits + sizeof digits, i);
            const size_t n = size_t(r.ptr - digits);
            buffer_.resize(n);
            std::copy(digits, r.ptr, buffer_.begin());
            lastView_ = QStringView(buffer_.data(), qsizetype(n));
        }
        lastInteger_ = i;
        break;
    }
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const size_t n = size_t(sqlite3_value_bytes(v));
        const std::string_view bytes(t ? t : "", n);
        changed_ = lastType_ != SQLITE_TEXT || bytes != std::string_view(lastBytes_);
        if (!changed_) break;
        lastBytes_.assign(bytes);
        const QString* kept =
            n > 0 && seen_ && seen_->on ? seen_->find(QUtf8StringView(bytes.data(), qsizetype(n))) : nullptr;
        if (n == 0) {
            lastView_ = QStringView(u"", 0); // empty, not NULL
        } else if (kept) {
            lastView_ = *kept;
        } else if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; })) {
            buffer_.resize(n);
            std::copy(bytes.begin(), bytes.end(), buffer_.begin());
            lastView_ = QStringView(buffer_.data(), qsizetype(n));
        } else {
            last_ = QString::fromUtf8(bytes.data(), qsizetype(n));
            lastView_ = last_;
        }
        break;
    }
    }
    // Blobs read as texts do.
    lastType_ = type == SQLITE_BLOB ? SQLITE_TEXT : type;
    return lastView_;
}

Cursor::Held::Held(const Cursor& c) : m_(sqlite3_db_mutex(sqlite3_db_handle(c.st_)))
{
    sqlite3_mutex_enter(m_);
}

Cursor::Held::~Held()
{
    sqlite3_mutex_leave(m_);
}

double Cursor::number(int i) const
{
    switch (sqlite3_column_type(st_, i)) {
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(st_, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st_, i);
    case SQLITE_NULL:
        return 0;
    default: {
        // As a text value converts: 0 unless the whole text is a number.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        bool ok = false;
        const double d = QString::fromUtf8(t, sqlite3_column_bytes(st_, i)).toDouble(&ok);
        return ok ? d : 0;
    }
    }
}

QVariant Cursor::value(int i) const
{
    return columnValue(st_, i);
}

int Database::exec(const QString& sql, const Params& params)
{
    // Rows a statement returns are passed over, not kept.
    step(sql, params, {}, [](sqlite3_stmt*) { });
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

namespace {

bool named(const char* a, const char* b)
{
    return a && qstricmp(a, b) == 0;
}

// Settings that only store a number for applications in the file header;
// they change nothing in how a connection works.
bool storesApplicationNumber(const char* pragma)
{
    return named(pragma, "user_version") || named(pragma, "application_id");
}

// Pragmas that change the file when they are only named: optimize writes
// statistics, the others move or free pages.
bool changesFileWhenRead(const char* pragma)
{
    return named(pragma, "optimize") || named(pragma, "wal_checkpoint") || named(pragma, "incremental_vacuum");
}

// Functions that change the connection they run on.
bool changesConnection(const char* function)
{
    return named(function, "fts3_tokenizer") || named(function, "load_extension");
}

// The authorizer of a guarded connection (see Database::setGuarded).
int guardAction(void* data, int action, const char* a3, const char* a4, const char* database, const char*)
{
    auto* g = static_cast<Database::Guard*>(data);
    using Phase = Database::Guard::Phase;
    if (g->phase == Phase::Off) return SQLITE_OK;
    const bool compiling = g->phase == Phase::Compile;
    auto refuseConnection = [g] {
        g->refusedConnection = true;
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
        return refuseConnection();
    case SQLITE_READ:
        // The table form of a pragma does what the pragma does.
        if (a3 && qstrnicmp(a3, "pragma_", 7) == 0 && changesFileWhenRead(a3 + 7)) g->changesFile = true;
        return SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return changesConnection(a4) ? refuseConnection() : SQLITE_OK;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        // VACUUM runs its own transaction on the connection.
        if (!compiling) return SQLITE_OK;
        g->refusedTransaction = true;
        return SQLITE_DENY;
    case SQLITE_ATTACH:
        // VACUUM attaches its work file ("" for a temporary one), VACUUM
        // INTO the copy.
        if (!compiling && a3) {
            if (!g->probing && (!*a3 || g->allowedCopy == a3)) return SQLITE_OK;
            g->refusedCopy = a3;
            g->copySeen = true;
            return SQLITE_DENY;
        }
        return refuseConnection();
    case SQLITE_DETACH:
        return compiling ? refuseConnection() : SQLITE_OK;
    case SQLITE_PRAGMA: {
        g->pragma = true;
        // The engine passes over a pragma it does not know, without a word:
        // told as a statement that does nothing, whatever its value.
        if (!g->knownPragmas.contains(QByteArray(a3 ? a3 : "").toLower())) {
            if (compiling) g->unknownPragma = a3 ? a3 : "";
            return SQLITE_OK;
        }
        // A pragma given a value sets it, unless the value says what to
        // look at (table_info(t), quick_check(n)).
        const bool looksAt = g->queryPragmas.contains(QByteArray(a3 ? a3 : "").toLower());
        if (a4 && !looksAt && !storesApplicationNumber(a3)) return refuseConnection();
        if (changesFileWhenRead(a3) || (a4 && !looksAt)) g->changesFile = true;
        return SQLITE_OK;
    }
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
        g->changesFile = true;
        break;
    default:
        break;
    }
    // Whatever else writes into the temporary database, whatever its
    // spelling ("create trigger temp.x on main.t" is reported by its table's
    // database, but its row goes into temp's schema table).
    if (named(database, "temp") || (action == SQLITE_ALTER_TABLE && named(a3, "temp"))) return refuseConnection();
    return SQLITE_OK;
}

// The file the engine opens for a database name given in a statement
// (ATTACH, VACUUM INTO); empty for a temporary or in-memory one, or a name
// the engine refuses. A "file:" URI (only in lower case, as the engine
// reads the prefix; "FILE:x" names a file of that name) is read as the
// engine reads it: an
// authority empty or "localhost", the path up to '?' or '#', %XX decoded,
// %00 ending it; its parameters change nothing about which file it names
// (a copy said to be in memory is judged by its name all the same). The
// name is not cleaned: the system walks its "..".
QString fileOfDatabaseName(const QByteArray& name)
{
    if (name.isEmpty() || name == ":memory:") return QString();
    QByteArray path = name;
    if (name.startsWith("file:") && sqlite3_compileoption_used("USE_URI")) {
        const qsizetype n = name.size();
        qsizetype i = 5;
        if (n >= 7 && name[5] == '/' && name[6] == '/') {
            i = 7;
            while (i < n && name[i] != '/')
                ++i;
            if (i != 7 && name.mid(7, i - 7) != "localhost") return QString();
        }
        path.clear();
        auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        while (i < n && name[i] != '?' && name[i] != '#') {
            char c = name[i++];
            if (c == '%' && i + 1 < n && std::isxdigit(uchar(name[i])) && std::isxdigit(uchar(name[i + 1]))) {
                c = char(hex(name[i]) << 4 | hex(name[i + 1]));
                i += 2;
                if (c == 0) break;
            }
            path += c;
        }
        // "file::memory:" is the in-memory database.
        if (path.isEmpty() || path == ":memory:") return QString();
    }
    // A name is a file's, never a Qt resource (":x.db" is a file of that
    // name in the working folder).
    const QString file = FileNameFromBytes(path);
    return file.startsWith(QLatin1Char('/')) ? file : QDir::currentPath() + QLatin1Char('/') + file;
}

// The value of a parameter of a "file:" URI as the engine reads it (%XX
// decoded), or a null text when the name has no such parameter.
QString uriParameter(const QByteArray& name, const char* key)
{
    if (!name.startsWith("file:") || !sqlite3_compileoption_used("USE_URI")) return QString();
    qsizetype at = name.indexOf('?');
    if (at < 0) return QString();
    qsizetype end = name.indexOf('#', at);
    if (end < 0) end = name.size();
    QString found;
    for (const QByteArray& pair : name.mid(at + 1, end - at - 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray k = QByteArray::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        if (k == key) found = QString::fromUtf8(QByteArray::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1)));
    }
    return found;
}

// Whether VACUUM INTO the name writes a file on disk: not one kept in memory
// ("mode=memory", a VFS other than the disk's own such as "memdb"), nor one
// of a shared cache ("cache=shared"), nor one opened only to read
// ("mode=ro", "immutable=1").
bool copyWritesFile(const QByteArray& name)
{
    if (!uriParameter(name, "cache").isNull() && uriParameter(name, "cache") != QLatin1String("private")) return false;
    const QString mode = uriParameter(name, "mode");
    if (!mode.isNull() && mode != QLatin1String("rw") && mode != QLatin1String("rwc")) return false;
    const QString vfs = uriParameter(name, "vfs");
    if (!vfs.isNull() && vfs != QLatin1String("unix") && !vfs.startsWith(QLatin1String("unix-"))) return false;
    const QString immutable = uriParameter(name, "immutable").toLower();
    if (!immutable.isNull()) {
        bool number = false;
        const long long n = immutable.toLongLong(&number);
        if ((number && n != 0) || immutable == QLatin1String("yes") || immutable == QLatin1String("true") ||
            immutable == QLatin1String("on"))
            return false;
    }
    return true;
}

// The first column of every row of a statement (no values).
QList<QByteArray> namesOf(sqlite3* h, const char* sql)
{
    QList<QByteArray> out;
    Stmt st;
    if (sqlite3_prepare_v2(h, sql, -1, &st.s, nullptr) != SQLITE_OK || !st.s) return out;
    while (sqlite3_step(st.s) == SQLITE_ROW)
        out << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0))).toLower();
    return out;
}

} // namespace

Database::Guard& Database::guard()
{
    if (!db_) throw DbError(QStringLiteral("database not open"));
    if (!guard_) {
        guard_ = std::make_unique<Guard>();
        // The pragmas whose table form has an "arg" column: their argument
        // is what to look at, not a value to set.
        for (const QByteArray& name : namesOf(db_, "select name from pragma_pragma_list")) {
            guard_->knownPragmas.insert(name);
            QByteArray sql = "select arg from \"pragma_" + name + '"';
            Stmt st;
            if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &st.s, nullptr) == SQLITE_OK && st.s)
                guard_->queryPragmas.insert(name);
        }
    }
    return *guard_;
}

void Database::setGuarded(bool on)
{
    Guard& g = guard();
    g.on = on;
    sqlite3_set_authorizer(db_, on ? guardAction : nullptr, on ? &g : nullptr);
}

void Database::allowCopyTo(const QString& file)
{
    guard().allowedCopy = file.toUtf8();
}

void Database::setMaxValueBytes(int bytes)
{
    if (!db_) throw DbError(QStringLiteral("database not open"));
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, bytes);
}

StatementInfo Database::inspect(const QString& sql)
{
    Guard& g = guard();
    StatementInfo info;
    // The rules are checked while the statement compiles, before the engine
    // does anything a pragma does at that time; nothing runs.
    const bool installed = g.on;
    if (!installed) sqlite3_set_authorizer(db_, guardAction, &g);
    struct Restore {
        Database* db;
        Guard& g;
        bool installed;
        ~Restore()
        {
            g.phase = Guard::Phase::Off;
            g.probing = false;
            g.allowedCopy.clear();
            if (!installed) sqlite3_set_authorizer(db->db_, nullptr, nullptr);
        }
    } restore{this, g, installed};
    g.clear();
    g.allowedCopy.clear();
    g.phase = Guard::Phase::Compile;
    Stmt st;
    const QByteArray s = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, s.constData(), int(s.size()), &st.s, &tail);
    if (rc != SQLITE_OK) {
        if (g.refusedTransaction) {
            info.transaction = true;
            return info;
        }
        if (g.refusedConnection) {
            info.setsConnection = true;
            return info;
        }
        throw engineError(db_, sql);
    }
    if (!st.s) {
        info.empty = true;
        return info;
    }
    info.returnsRows = sqlite3_column_count(st.s) > 0;
    info.parameters = sqlite3_bind_parameter_count(st.s);
    // The engine counts some pragmas as read-only that change the file all
    // the same, and a pragma that only says its value (journal_mode) as
    // one that writes.
    info.readOnly = !g.changesFile && (g.pragma || sqlite3_stmt_readonly(st.s));
    // EXPLAIN only shows the program of the statement after it.
    if (sqlite3_stmt_isexplain(st.s) > 0) info.readOnly = true;
    const char* end = s.constData() + s.size();
    if (tail && *tail) {
        Stmt next;
        // Blanks and comments after the statement are no further statement.
        if (sqlite3_prepare_v2(db_, tail, int(end - tail), &next.s, nullptr) != SQLITE_OK || next.s)
            info.moreText = true;
    }
    if (!info.returnsRows) {
        // The program the engine made: VACUUM INTO holds the Vacuum operation
        // with the register of the file name; a statement compiled to nothing
        // holds only the start, the end and the jump between them.
        const QByteArray explain = "EXPLAIN " + QByteArray(s.constData(), int((tail ? tail : end) - s.constData()));
        bool into = false;
        bool nothing = true;
        {
            // Finalized before VACUUM runs: it refuses to while another
            // statement of the connection is active.
            Stmt ex;
            if (sqlite3_prepare_v2(db_, explain.constData(), int(explain.size()), &ex.s, nullptr) == SQLITE_OK && ex.s) {
                while (!into && sqlite3_step(ex.s) == SQLITE_ROW) {
                    const char* op = reinterpret_cast<const char*>(sqlite3_column_text(ex.s, 1));
                    into = qstrcmp(op, "Vacuum") == 0 && sqlite3_column_int(ex.s, 3) != 0;
                    nothing = nothing && (qstrcmp(op, "Init") == 0 || qstrcmp(op, "Halt") == 0 || qstrcmp(op, "Goto") == 0);
                }
            } else {
                nothing = false;
            }
        }
        info.unknownPragma = QString::fromUtf8(g.unknownPragma);
        info.doesNothing = (nothing && !into) || !info.unknownPragma.isEmpty();
        if (into) {
            // Runs up to attaching the copy, which is refused: nothing is
            // written, and the name is known however it was written.
            g.clear();
            g.phase = Guard::Phase::Run;
            g.probing = true;
            sqlite3_step(st.s);
            sqlite3_reset(st.s);
            g.probing = false;
            info.copies = g.copySeen;
            info.copyTo = QString::fromUtf8(g.refusedCopy);
            info.copyFile = fileOfDatabaseName(g.refusedCopy);
            info.copyWritten = !info.copyFile.isEmpty() && copyWritesFile(g.refusedCopy);
        }
    }
    return info;
}

void Database::execScript(const QString& sql)
{
    if (!db_) throw DbError(QStringLiteral("database not open"));
    const QByteArray text = sql.toUtf8();
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, p, int(end - p), &st, &tail) != SQLITE_OK)
            throw engineError(db_, QString::fromUtf8(p, int(end - p)).trimmed());
        const QString one = QString::fromUtf8(p, int((tail ? tail : end) - p)).trimmed();
        p = tail ? tail : end;
        if (!st) continue;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) { }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw engineError(db_, one);
    }
}

long long Database::lastInsertId() const
{
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

long long Database::insert(QAnyStringView table, const QList<Field>& fields)
{
    QString sql;
    sql.reserve(32 + 16 * fields.size());
    sql += QLatin1String("insert into ");
    appendName(sql, table.toString());
    if (fields.isEmpty()) {
        sql += QLatin1String(" default values");
        exec(sql);
        return lastInsertId();
    }
    Params values;
    values.reserve(fields.size());
    sql += QLatin1String(" (");
    for (const Field& f : fields) {
        if (!values.isEmpty()) sql += QLatin1Char(',');
        appendName(sql, f.column);
        values << f.value;
    }
    sql += QLatin1String(") values (?");
    for (qsizetype i = 1; i < fields.size(); ++i)
        sql += QLatin1String(",?");
    sql += QLatin1Char(')');
    exec(sql, values);
    return lastInsertId();
}

void Database::setStatementCacheSize(int n)
{
    cache_->capacity = n < 0 ? 0 : n;
    cache_->makeRoom();
}

namespace {

// The first column of a statement's rows as text; throws DbError.
QStringList textRows(sqlite3* h, const QString& sql, const QString& value = QString())
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) throw engineError(h, sql);
    Stmt guard{st};
    const QByteArray v = value.toUtf8();
    if (sqlite3_bind_parameter_count(st) > 0) sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_STATIC);
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE) throw engineError(h, sql);
    return out;
}

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Tables a backup's check had to give to "pragma integrity_check(table)",
// for the test hook.
std::function<void(const QString&)>& tableCheckHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The check of a backup's copy finds what "pragma integrity_check" finds,
// in scans rather than a lookup per row. "pragma quick_check" reads every
// page and checks its structure, the free pages, every record and the NOT
// NULL and CHECK constraints; what it leaves out is the index entries
// against the rows and the uniqueness of unique indexes. For those, each
// table is read once in its own order (a large one in ranges of row ids,
// side by side) and each index once in its order:
// a digest of the entries (the sum of two 64-bit hashes of each entry's
// values and row id, and their count) must be the digest of the rows, and
// each entry must follow the one before it in the index's order (a key of a
// unique index with no NULL never twice). An index the scans cannot read as
// it stores its entries (on an expression, of some rows only, of a table
// without row ids or with generated columns, under a collation of its own,
// in a file not in UTF-8) has its table checked by integrity_check.
struct Digest {
    quint64 a = 0;
    quint64 b = 0;
    long long n = 0;
    bool operator==(const Digest&) const = default;
};

enum class Collation { Binary, NoCase, RTrim };

// The collation of that name, if it is one of the engine's own.
std::optional<Collation> collationOf(const QString& name)
{
    if (name.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0) return Collation::Binary;
    if (name.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0) return Collation::NoCase;
    if (name.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0) return Collation::RTrim;
    return std::nullopt;
}

inline int bytesOrder(const char* a, qsizetype m, const char* b, qsizetype n)
{
    if (const int r = std::memcmp(a, b, size_t(std::min(m, n)))) return r;
    return m < n ? -1 : m > n ? 1 : 0;
}

// An integer against a real that is no integer: below or above.
inline int intRealOrder(qint64 i, double r)
{
    if (r < -9223372036854775808.0) return 1;
    if (r >= 9223372036854775808.0) return -1;
    return i <= qint64(std::floor(r)) ? -1 : 1;
}

// One value as the engine compares it: an integer and a whole real are one.
struct KeyValue {
    int type = SQLITE_NULL;
    qint64 i = 0;
    double d = 0;
    QByteArray bytes;

    void read(sqlite3_stmt* st, int col)
    {
        type = sqlite3_column_type(st, col);
        if (type == SQLITE_FLOAT) {
            d = sqlite3_column_double(st, col);
            if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                type = SQLITE_INTEGER;
                i = qint64(d);
            }
        } else if (type == SQLITE_INTEGER) {
            i = sqlite3_column_int64(st, col);
        } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            // Kept in the same buffer from entry to entry.
            const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, col))
                                                : sqlite3_column_blob(st, col);
            const int n = sqlite3_column_bytes(st, col);
            bytes.resize(n);
            if (n > 0) std::memcpy(bytes.data(), p, size_t(n));
        }
    }
    // Below, equal to or above the other, as an index orders them: NULL,
    // then numbers by value, then text under the collation, then blobs.
    int order(const KeyValue& o, Collation coll) const
    {
        static constexpr int rank[] = {0, 1, 1, 2, 3, 0}; // by SQLITE_INTEGER .. SQLITE_NULL
        const int r = rank[type], s = rank[o.type];
        if (r != s) return r < s ? -1 : 1;
        if (r == 0) return 0;
        if (r == 1) {
            if (type == SQLITE_INTEGER && o.type == SQLITE_INTEGER) return i < o.i ? -1 : i > o.i ? 1 : 0;
            if (type == SQLITE_FLOAT && o.type == SQLITE_FLOAT) return d < o.d ? -1 : d > o.d ? 1 : 0;
            return type == SQLITE_INTEGER ? intRealOrder(i, o.d) : -intRealOrder(o.i, d);
        }
        qsizetype m = bytes.size(), n = o.bytes.size();
        if (r == 3 || coll == Collation::Binary) return bytesOrder(bytes.constData(), m, o.bytes.constData(), n);
        if (coll == Collation::RTrim) {
            while (m > 0 && bytes[m - 1] == ' ') --m;
            while (n > 0 && o.bytes[n - 1] == ' ') --n;
            return bytesOrder(bytes.constData(), m, o.bytes.constData(), n);
        }
        // NOCASE: ASCII capitals as small letters, nothing else folded.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? uchar(c + ('a' - 'A')) : uchar(c); };
        for (qsizetype k = 0, e = std::min(m, n); k < e; ++k)
            if (const uchar x = lower(bytes[k]), y = lower(o.bytes[k]); x != y) return x < y ? -1 : 1;
        return m < n ? -1 : m > n ? 1 : 0;
    }
};

// A 128-bit hash of one value, as the engine compares it (an integer and
// a whole real are one), read in place.
struct ValueHash {
    quint64 a = 0;
    quint64 b = 0;
};

inline quint64 mix64(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// One word into both halves, each step a bijection of the half for a given
// word and of the word for a given half (two values differing in one word
// never meet); entries are mixed whole before they are summed.
inline void fold(ValueHash& h, quint64 v)
{
    h.a = std::rotl((h.a ^ v) * 0x9e3779b97f4a7c15ULL, 29);
    h.b = std::rotl((h.b + v) * 0xd6e8feb86659fd93ULL, 37) ^ 0x243f6a8885a308d3ULL;
}

ValueHash hashOf(sqlite3_stmt* st, int col)
{
    ValueHash h{0x13198a2e03707344ULL, 0xa4093822299f31d0ULL};
    int type = sqlite3_column_type(st, col);
    if (type == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(st, col);
        if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            fold(h, SQLITE_INTEGER);
            fold(h, quint64(qint64(d)));
        } else {
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            fold(h, SQLITE_FLOAT);
            fold(h, bits);
        }
    } else if (type == SQLITE_INTEGER) {
        fold(h, SQLITE_INTEGER);
        fold(h, quint64(sqlite3_column_int64(st, col)));
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const unsigned char* p = type == SQLITE_TEXT ? sqlite3_column_text(st, col)
                                                     : static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
        const int n = sqlite3_column_bytes(st, col);
        fold(h, quint64(type) << 32 | quint64(quint32(n)));
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            quint64 w;
            std::memcpy(&w, p + k, 8);
            fold(h, w);
        }
        if (k < n) {
            quint64 w = 0;
            std::memcpy(&w, p + k, size_t(n - k));
            fold(h, w);
        }
    } else {
        fold(h, SQLITE_NULL);
    }
    return h;
}

// An entry's hash, its values' in order, added to the digest.
void addEntry(Digest& d, const ValueHash* rowid, const ValueHash* const* values, int count)
{
    ValueHash e{0x082efa98ec4e6c89ULL, 0x452821e638d01377ULL};
    fold(e, rowid->a);
    fold(e, rowid->b);
    for (int k = 0; k < count; ++k) {
        fold(e, values[k]->a);
        fold(e, values[k]->b);
    }
    d.a += mix64(e.a);
    d.b += mix64(e.b);
    ++d.n;
}

struct IndexScan {
    QString name;
    QStringList columns; // the key columns as the statements name them
    std::vector<Collation> colls;
    std::vector<char> desc; // a key column in descending order
    bool unique = false;
    Digest entries;
};

struct TableScan {
    QString name;
    QString rowid; // a name of the row id no column takes
    bool whole = false; // checked by integrity_check(table)
    qint64 first = 0, last = -1; // the least and greatest row id
    std::vector<IndexScan> indexes;
};

struct CheckPlan {
    std::vector<TableScan> tables;
    struct Job {
        Job(int kind, int table, int index) : kind(kind), table(table), index(index) {}
        int kind; // 0 structure, 1 a table's rows, 2 an index's entries, 3 integrity_check(table)
        int table;
        int index;
        // The rows of kind 1: row ids over `from` (or all below) up to
        // `to` (or all above), and their digest for each index.
        bool low = false, high = false;
        qint64 from = 0, to = 0;
        std::vector<Digest> rows;
        double cost = 0; // rows read, to start the longest jobs first
    };
    std::vector<Job> jobs;
};

// The statement that reads an index's entries in its order: its key
// columns, then the row id.
QString indexScanSql(const TableScan& t, const IndexScan& i)
{
    return QStringLiteral("select %1, %2 from %3 indexed by %4")
        .arg(i.columns.join(QLatin1Char(',')), t.rowid, quotedName(t.name), quotedName(i.name));
}

// Whether a statement prepares, and the details of its query plan.
bool planOf(sqlite3* h, const QString& sql, QStringList* details)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = (QStringLiteral("explain query plan ") + sql).toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        return false;
    }
    Stmt guard{st};
    while (sqlite3_step(st) == SQLITE_ROW)
        *details << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    return true;
}

// The tables and indexes of the file, and the scans that check them.
CheckPlan checkPlan(sqlite3* h)
{
    CheckPlan plan;
    plan.jobs.push_back({0, -1, -1});
    // The order of text compared here is that of UTF-8.
    const bool utf8 = textRows(h, QStringLiteral("pragma encoding")) == QStringList{QStringLiteral("UTF-8")};
    const QStringList names = textRows(
        h, QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'"));
    for (const QString& t : names) {
        const QStringList indexes = textRows(h, QStringLiteral("select name from pragma_index_list(?)"), t);
        if (indexes.isEmpty()) continue;
        TableScan table;
        table.name = t;
        const QStringList cols = textRows(h, QStringLiteral("select lower(name) from pragma_table_xinfo(?)"), t);
        for (const char* r : {"rowid", "_rowid_", "oid"})
            if (table.rowid.isEmpty() && !cols.contains(QLatin1String(r))) table.rowid = QLatin1String(r);
        QStringList details;
        table.whole = !utf8 || table.rowid.isEmpty()
            || !textRows(h, QStringLiteral("select 1 from pragma_table_xinfo(?) where hidden in (2,3)"), t).isEmpty()
            || !textRows(h, QStringLiteral("select 1 from pragma_index_list(?) where partial"), t).isEmpty()
            || !planOf(h, QStringLiteral("select %1 from %2").arg(table.rowid, quotedName(t)), &details);
        for (const QString& i : indexes) {
            if (table.whole) break;
            IndexScan index;
            index.name = i;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, "select cid, name, coll, desc from pragma_index_xinfo(?) where key order by seqno", -1,
                                   &st, nullptr)
                != SQLITE_OK)
                throw engineError(h, QStringLiteral("pragma index_xinfo"));
            Stmt guard{st};
            const QByteArray n = i.toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int cid = sqlite3_column_int(st, 0);
                if (cid == -2) table.whole = true;
                index.columns << (cid == -1 ? table.rowid
                                            : quotedName(QString::fromUtf8(
                                                  reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))));
                const auto coll
                    = collationOf(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
                if (!coll) table.whole = true;
                index.colls.push_back(coll.value_or(Collation::Binary));
                index.desc.push_back(sqlite3_column_int(st, 3) != 0);
            }
            {
                sqlite3_stmt* u = nullptr;
                if (sqlite3_prepare_v2(h, "select \"unique\" from pragma_index_list(?) where name=?", -1, &u, nullptr)
                    != SQLITE_OK)
                    throw engineError(h, QStringLiteral("pragma index_list"));
                Stmt uguard{u};
                const QByteArray tn = t.toUtf8();
                sqlite3_bind_text(u, 1, tn.constData(), int(tn.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(u, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                index.unique = sqlite3_step(u) == SQLITE_ROW && sqlite3_column_int(u, 0) != 0;
            }
            // The entries read from the index alone.
            details.clear();
            if (!table.whole
                && (!planOf(h, indexScanSql(table, index), &details) || details.size() != 1
                    || !details.first().contains(QLatin1String("COVERING INDEX"))))
                table.whole = true;
            table.indexes.push_back(std::move(index));
        }
        plan.tables.push_back(std::move(table));
    }
    // The structure's check reads every page: it goes first.
    plan.jobs.front().cost = std::numeric_limits<double>::max();
    for (int k = 0; k < int(plan.tables.size()); ++k) {
        TableScan& t = plan.tables[size_t(k)];
        if (!t.rowid.isEmpty()) {
            const QString ends = QStringLiteral("select %1 from %2 order by %1 %3 limit 1").arg(t.rowid, quotedName(t.name));
            const QStringList first = textRows(h, ends.arg(QStringLiteral("asc")));
            if (!first.isEmpty()) {
                t.first = first.first().toLongLong();
                t.last = textRows(h, ends.arg(QStringLiteral("desc"))).value(0).toLongLong();
            }
        }
        const double span = double(t.last) - double(t.first) + 1;
        if (t.whole) {
            plan.jobs.push_back({3, k, -1});
            plan.jobs.back().cost = t.rowid.isEmpty() ? 1e12 : span * double(t.indexes.size() + 1) * 4;
            continue;
        }
        // The rows in parts of about kRowsAPart row ids, read side by side;
        // the first part takes all below, the last all above.
        constexpr double kRowsAPart = 50000;
        const int parts = span > 1e18 ? 1 : int(std::clamp(std::ceil(span / kRowsAPart), 1.0, 32.0));
        const auto bound = [&](int part) { return t.first + qint64(span * part / parts) - 1; };
        for (int part = 0; part < parts; ++part) {
            CheckPlan::Job job{1, k, -1};
            job.low = part > 0;
            job.high = part < parts - 1;
            if (job.low) job.from = bound(part);
            if (job.high) job.to = bound(part + 1);
            job.rows.resize(t.indexes.size());
            job.cost = span / parts;
            plan.jobs.push_back(std::move(job));
        }
        for (int i = 0; i < int(t.indexes.size()); ++i) {
            plan.jobs.push_back({2, k, i});
            plan.jobs.back().cost = span;
        }
    }
    std::stable_sort(plan.jobs.begin(), plan.jobs.end(),
                     [](const CheckPlan::Job& a, const CheckPlan::Job& b) { return a.cost > b.cost; });
    return plan;
}

// One job of the plan on a connection of its own: the fault it found, or
// an empty text. Digests go into the plan, each job writing its own.
QString runCheckJob(sqlite3* h, CheckPlan& plan, CheckPlan::Job& job, const std::atomic<bool>& stop)
{
    const auto stepAll = [&](const QString& sql, const std::function<QString(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            throw engineError(h, sql);
        Stmt guard{st};
        if (job.kind == 1) {
            sqlite3_bind_int64(st, 1, job.from);
            sqlite3_bind_int64(st, 2, job.to);
        }
        int rc;
        long long n = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (QString f = row(st); !f.isEmpty()) return f;
            if ((++n & 0xffff) == 0 && stop.load()) return QString();
        }
        if (rc != SQLITE_DONE) throw engineError(h, sql);
        return QString();
    };
    try {
        if (job.kind == 0) {
            const QStringList quick = textRows(h, QStringLiteral("pragma quick_check(1)"));
            if (quick != QStringList{QStringLiteral("ok")})
                return quick.isEmpty() ? QStringLiteral("integrity check gave no answer") : quick.first();
            return QString();
        }
        TableScan& t = plan.tables[size_t(job.table)];
        if (job.kind == 3) {
            if (tableCheckHook()) tableCheckHook()(t.name);
            const QStringList r = textRows(h, QStringLiteral("pragma integrity_check(%1)").arg(quotedName(t.name)));
            return r == QStringList{QStringLiteral("ok")} ? QString()
                                                          : r.value(0, QStringLiteral("integrity check gave no answer"));
        }
        if (job.kind == 1) {
            // Every column the indexes hold, read once from the table.
            QStringList cols;
            std::vector<std::vector<int>> at(t.indexes.size());
            for (size_t i = 0; i < t.indexes.size(); ++i)
                for (const QString& c : t.indexes[i].columns) {
                    if (!cols.contains(c)) cols << c;
                    at[i].push_back(int(cols.indexOf(c)) + 1);
                }
            std::vector<ValueHash> values(size_t(cols.size()) + 1);
            std::vector<const ValueHash*> entry(size_t(cols.size()) + 1);
            QString where;
            if (job.low) where = QStringLiteral(" where %1 > ?1").arg(t.rowid);
            if (job.high)
                where += QString::fromLatin1(job.low ? " and %1 <= ?2" : " where %1 <= ?2").arg(t.rowid);
            return stepAll(QStringLiteral("select %1, %2 from %3 not indexed%4")
                               .arg(t.rowid, cols.join(QLatin1Char(',')), quotedName(t.name), where),
                           [&](sqlite3_stmt* st) {
                               for (int c = 0; c <= int(cols.size()); ++c)
                                   values[size_t(c)] = hashOf(st, c);
                               for (size_t i = 0; i < t.indexes.size(); ++i) {
                                   int k = 0;
                                   for (int c : at[i])
                                       entry[size_t(k++)] = &values[size_t(c)];
                                   addEntry(job.rows[i], &values[0], entry.data(), k);
                               }
                               return QString();
                           });
        }
        IndexScan& index = t.indexes[size_t(job.index)];
        const int keys = int(index.columns.size());
        const size_t width = index.columns.size();
        std::vector<KeyValue> last(width), key(width);
        std::vector<ValueHash> values(width + 1);
        std::vector<const ValueHash*> entry(width);
        for (int c = 0; c < keys; ++c)
            entry[size_t(c)] = &values[size_t(c)];
        qint64 lastRowid = 0;
        bool first = true;
        return stepAll(indexScanSql(t, index), [&](sqlite3_stmt* st) {
            for (int c = 0; c <= keys; ++c)
                values[size_t(c)] = hashOf(st, c);
            addEntry(index.entries, &values[size_t(keys)], entry.data(), keys);
            // Each entry after the one before: by its key, an equal key by
            // its row id.
            for (int c = 0; c < keys; ++c)
                key[size_t(c)].read(st, c);
            const qint64 rowid = sqlite3_column_int64(st, keys);
            if (!first) {
                int order = 0;
                for (int c = 0; order == 0 && c < keys; ++c) {
                    order = key[size_t(c)].order(last[size_t(c)], index.colls[size_t(c)]);
                    if (index.desc[size_t(c)]) order = -order;
                }
                if (order == 0 && index.unique
                    && std::none_of(key.begin(), key.end(), [](const KeyValue& v) { return v.type == SQLITE_NULL; }))
                    return QStringLiteral("non-unique entry in index %1").arg(index.name);
                if (order < 0 || (order == 0 && rowid <= lastRowid))
                    return QStringLiteral("entries of index %1 out of order").arg(index.name);
            }
            first = false;
            std::swap(last, key);
            lastRowid = rowid;
            return QString();
        });
    } catch (const DbError& e) {
        return e.text();
    }
}

// The entries of each index against its table's rows, once every job ran.
QString digestFault(const CheckPlan& plan)
{
    for (size_t k = 0; k < plan.tables.size(); ++k) {
        const TableScan& t = plan.tables[k];
        if (t.whole) continue;
        for (size_t i = 0; i < t.indexes.size(); ++i) {
            Digest rows;
            for (const CheckPlan::Job& job : plan.jobs)
                if (job.kind == 1 && job.table == int(k)) {
                    rows.a += job.rows[i].a;
                    rows.b += job.rows[i].b;
                    rows.n += job.rows[i].n;
                }
            const IndexScan& index = t.indexes[i];
            if (index.entries.n != rows.n) return QStringLiteral("wrong # of entries in index %1").arg(index.name);
            if (!(index.entries == rows))
                return QStringLiteral("entries of index %1 differ from the rows of table %2").arg(index.name, t.name);
        }
    }
    return QString();
}

// The whole check on one connection, job after job.
QString copyFault(sqlite3* h)
{
    try {
        CheckPlan plan = checkPlan(h);
        const std::atomic<bool> stop{false};
        for (CheckPlan::Job& job : plan.jobs)
            if (QString f = runCheckJob(h, plan, job, stop); !f.isEmpty()) return f;
        return digestFault(plan);
    } catch (const DbError& e) {
        return e.text();
    }
}

// The check of what a backup copies, beside the copy: readers of its own on
// the live file (or on the copy made in memory) take their lock before the
// copy starts and hold it until all are done, so no commit comes between and
// they read exactly the pages copied, the jobs of the check shared among
// threads while the copy is written.
class CheckBesideCopy {
public:
    // Opens a reader of the file to check.
    using Open = std::function<int(sqlite3**)>;
    explicit CheckBesideCopy(const QString& path)
        // Each reader is used by one thread at a time: no lock per call.
        : CheckBesideCopy(
              [path](sqlite3** h) { return openConnection(path, h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX); })
    {
    }
    explicit CheckBesideCopy(const Open& open)
    {
        const unsigned cores = std::thread::hardware_concurrency();
        parts_.resize(std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 2, 4));
        for (Part& p : parts_)
            if (!p.lock(open)) return;
        try {
            plan_ = checkPlan(parts_[0].h);
        } catch (const DbError& e) {
            planFault_ = e.text();
            planned_ = true;
            return;
        }
        while (parts_.size() > std::max<size_t>(plan_.jobs.size(), 1)) {
            sqlite3_close(parts_.back().h);
            parts_.pop_back();
        }
        try {
            for (Part& p : parts_)
                p.thread = std::thread([this, &p] { work(p); });
            planned_ = true;
        } catch (...) {
            // No thread: the copy is checked afterwards.
            stop_ = true;
            for (Part& p : parts_)
                if (p.thread.joinable()) p.thread.join();
        }
    }
    ~CheckBesideCopy()
    {
        stop_ = true;
        for (Part& p : parts_) {
            if (p.thread.joinable()) p.thread.join();
            if (p.h) sqlite3_close(p.h);
        }
    }
    CheckBesideCopy(const CheckBesideCopy&) = delete;
    CheckBesideCopy& operator=(const CheckBesideCopy&) = delete;
    bool running() const { return planned_; }
    // Waits for the check: the first fault, or an empty text.
    QString fault()
    {
        for (Part& p : parts_)
            if (p.thread.joinable()) p.thread.join();
        if (!planFault_.isEmpty()) return planFault_;
        for (const Part& p : parts_)
            if (!p.fault.isEmpty()) return p.fault;
        return digestFault(plan_);
    }

private:
    struct Part {
        sqlite3* h = nullptr;
        std::thread thread;
        QString fault;
        // Opens a reader and takes its lock.
        bool lock(const Open& open)
        {
            if (open(&h) != SQLITE_OK) return false;
            sqlite3_busy_timeout(h, Database::kBusyTimeoutMs);
            try {
                textRows(h, QStringLiteral("begin"));
                textRows(h, QStringLiteral("select count(*) from sqlite_master"));
                return true;
            } catch (const DbError&) {
                return false;
            }
        }
    };
    void work(Part& p)
    {
        for (size_t k; !stop_ && (k = next_.fetch_add(1)) < plan_.jobs.size();) {
            p.fault = runCheckJob(p.h, plan_, plan_.jobs[k], stop_);
            if (!p.fault.isEmpty()) stop_ = true;
        }
    }
    std::vector<Part> parts_;
    CheckPlan plan_;
    QString planFault_;
    bool planned_ = false;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
};

// A copy of the books in a memory file of this process's own, read by the
// check's connections through a file layer of its own while it fills: read
// only, no locks (nothing changes what is there), each read a pread of the
// file once the part it asks for is there.
class MemoryImage {
public:
    MemoryImage()
        : fd_(::memfd_create("books", MFD_CLOEXEC))
    {
        if (fd_ < 0) return;
        std::lock_guard lock(mutex());
        static unsigned next = 0;
        name_ = "image-" + std::to_string(++next);
        images()[name_] = this;
    }
    ~MemoryImage()
    {
        if (fd_ < 0) return;
        {
            std::lock_guard lock(mutex());
            images().erase(name_);
        }
        ::close(fd_);
    }
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;
    int fd() const { return fd_; }
    sqlite3_int64 size() const { return size_; }
    // The copy's size, once known; then how far it is filled.
    void sized(sqlite3_int64 size)
    {
        std::lock_guard lock(fill_);
        size_ = size;
        known_ = true;
        changed_.notify_all();
    }
    void filledTo(sqlite3_int64 end)
    {
        std::lock_guard lock(fill_);
        filled_ = end;
        changed_.notify_all();
    }
    // Nothing more comes: what is not there by now never will be.
    void finish()
    {
        std::lock_guard lock(fill_);
        finished_ = true;
        changed_.notify_all();
    }
    // Waits for the size: false when it will never be known.
    bool waitSized() const
    {
        std::unique_lock lock(fill_);
        changed_.wait(lock, [this] { return known_ || finished_; });
        return known_;
    }
    // Waits for the first `end` bytes: false when they will never be there.
    bool waitFor(sqlite3_int64 end) const
    {
        std::unique_lock lock(fill_);
        changed_.wait(lock, [&] { return filled_ >= end || finished_; });
        return filled_ >= end;
    }
    // The filler stops at its next block.
    std::atomic<bool> abandoned{false};
    // A read-only connection to the copy.
    int open(sqlite3** h) const
    {
        const char* layer = vfsName();
        if (!layer) {
            *h = nullptr;
            return SQLITE_ERROR;
        }
        const int rc = sqlite3_open_v2(name_.c_str(), h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, layer);
        if (rc == SQLITE_OK) harden(*h);
        return rc;
    }

private:
    struct File {
        sqlite3_file base;
        const MemoryImage* image;
    };
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::map<std::string, MemoryImage*>& images()
    {
        static std::map<std::string, MemoryImage*> m;
        return m;
    }
    static int read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
    {
        const MemoryImage* image = reinterpret_cast<File*>(f)->image;
        if (!image->waitFor(std::min(offset + amount, image->size_))) return SQLITE_IOERR_READ;
        auto* out = static_cast<char*>(buf);
        int done = 0;
        while (done < amount && offset + done < image->size_) {
            const size_t n = size_t(std::min<sqlite3_int64>(amount - done, image->size_ - offset - done));
            const ssize_t r = ::pread(image->fd_, out + done, n, off_t(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return SQLITE_IOERR_READ;
            done += int(r);
        }
        if (done == amount) return SQLITE_OK;
        std::memset(out + done, 0, size_t(amount - done));
        return SQLITE_IOERR_SHORT_READ;
    }
    static const sqlite3_io_methods* methods()
    {
        static const sqlite3_io_methods m = [] {
            sqlite3_io_methods io{};
            io.iVersion = 1;
            io.xClose = [](sqlite3_file*) { return SQLITE_OK; };
            io.xRead = &read;
            io.xWrite = [](sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; };
            io.xTruncate = [](sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; };
            io.xSync = [](sqlite3_file*, int) { return SQLITE_OK; };
            io.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                *size = reinterpret_cast<File*>(f)->image->size_;
                return SQLITE_OK;
            };
            io.xLock = [](sqlite3_file*, int) { return SQLITE_OK; };
            io.xUnlock = [](sqlite3_file*, int) { return SQLITE_OK; };
            io.xCheckReservedLock = [](sqlite3_file*, int* out) {
                *out = 0;
                return SQLITE_OK;
            };
            io.xFileControl = [](sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; };
            io.xSectorSize = [](sqlite3_file*) { return 4096; };
            io.xDeviceCharacteristics = [](sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; };
            return io;
        }();
        return &m;
    }
    // The layer: an image's name opens the image; any other file the
    // engine asks for (a temporary one) is the default layer's.
    static const char* vfsName()
    {
        static sqlite3_vfs* base = sqlite3_vfs_find("unix");
        static sqlite3_vfs vfs;
        static const bool registered = [] {
            if (!base) return false;
            vfs = *base;
            vfs.zName = "books-image";
            vfs.pNext = nullptr;
            vfs.szOsFile = std::max(int(sizeof(File)), base->szOsFile);
            vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
                f->pMethods = nullptr;
                if (!name || !(flags & SQLITE_OPEN_MAIN_DB)) return base->xOpen(base, name, f, flags, outFlags);
                std::lock_guard lock(mutex());
                const auto it = images().find(name);
                if (it == images().end()) return SQLITE_CANTOPEN;
                reinterpret_cast<File*>(f)->image = it->second;
                f->pMethods = methods();
                if (outFlags) *outFlags = SQLITE_OPEN_READONLY;
                return SQLITE_OK;
            };
            vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) { return base->xDelete(base, name, sync); };
            vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
                {
                    std::lock_guard lock(mutex());
                    const std::string_view n(name);
                    for (const auto& [image, _] : images())
                        if (n.starts_with(image)) {
                            *out = 0;
                            return SQLITE_OK;
                        }
                }
                return base->xAccess(base, name, flags, out);
            };
            vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
                if (std::strlen(name) >= size_t(n)) return SQLITE_CANTOPEN;
                std::strcpy(out, name);
                return SQLITE_OK;
            };
            vfs.xSetSystemCall = nullptr;
            vfs.xGetSystemCall = nullptr;
            vfs.xNextSystemCall = nullptr;
            return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
        }();
        return registered ? vfs.zName : nullptr;
    }
    int fd_;
    std::string name_;
    mutable std::mutex fill_;
    mutable std::condition_variable changed_;
    sqlite3_int64 size_ = 0, filled_ = 0;
    bool known_ = false, finished_ = false;
};

// The blocks the books are read and their copy written in.
constexpr int kImageBlock = 4 << 20;

// The books' file as it stands under a read lock of the live connection,
// read through the connection's own handle in large blocks (no other
// descriptor of it opened and closed, which would drop the connection's
// locks) into a memory file of this process's own: the committed books,
// whole. The memory file's pages are the system's, so it fills as fast as
// one file is copied to another, where a buffer of the process's own as
// large as the books costs a fault for each of its pages. The image is told
// its size once the lock is held and how far it is filled after each block.
// No value when this way cannot be taken (a transaction open on the
// connection, the write-ahead log, no memory file or no room in it): the
// books are then copied the direct way. False with the reason when they
// cannot be read.
std::optional<bool> readBooksImage(sqlite3* live, MemoryImage& image, QString* error)
{
    if (!sqlite3_get_autocommit(live)) return std::nullopt;
    sqlite3_mutex_enter(sqlite3_db_mutex(live));
    struct Unlock {
        sqlite3* h;
        bool reading = false;
        ~Unlock()
        {
            if (reading) sqlite3_exec(h, "rollback", nullptr, nullptr, nullptr);
            sqlite3_mutex_leave(sqlite3_db_mutex(h));
        }
    } unlock{live};
    const auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    sqlite3_int64 size = 0;
    try {
        if (textRows(live, QStringLiteral("pragma journal_mode")) == QStringList{QStringLiteral("wal")})
            return std::nullopt;
        // The read lock: no commit comes between until it is let go.
        for (;;) {
            unlock.reading = true;
            const int rc = sqlite3_exec(live, "begin; select count(*) from sqlite_master", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) break;
            const QString why = QString::fromUtf8(sqlite3_errmsg(live));
            sqlite3_exec(live, "rollback", nullptr, nullptr, nullptr);
            unlock.reading = false;
            if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return failed(why);
            sqlite3_sleep(50);
        }
        const qint64 pages = textRows(live, QStringLiteral("pragma page_count")).value(0).toLongLong();
        const qint64 pageSize = textRows(live, QStringLiteral("pragma page_size")).value(0).toLongLong();
        if (pages <= 0 || pageSize <= 0 || pages > (qint64(1) << 46) / pageSize)
            return failed(QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
        size = pages * pageSize;
    } catch (const DbError& e) {
        return failed(e.text());
    }
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(live, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return std::nullopt;
    if (image.fd() < 0 || ::ftruncate(image.fd(), off_t(size)) != 0) return std::nullopt;
    std::unique_ptr<char[]> block(new (std::nothrow) char[kImageBlock]);
    if (!block) return std::nullopt;
    image.sized(size);
    for (sqlite3_int64 off = 0; off < size;) {
        if (image.abandoned) return false;
        booksPoint("image-read");
        const int n = int(std::min<sqlite3_int64>(kImageBlock, size - off));
        if (const int rc = f->pMethods->xRead(f, block.get(), n, off); rc != SQLITE_OK)
            return failed(QString::fromUtf8(sqlite3_errstr(rc)));
        for (int done = 0; done < n;) {
            const ssize_t w = ::pwrite(image.fd(), block.get() + done, size_t(n - done), off_t(off + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return std::nullopt;
            done += int(w);
        }
        off += n;
        image.filledTo(off);
    }
    return true;
}

// The backup on a network folder: the books read into memory in large
// blocks, checked there as they come and written to the side file, so they
// cross the network once, read in file order, and the check reads nothing
// through it. No value when the books cannot be read so (see above): they
// are copied the direct way. Throws FileError when the file cannot be
// written.
std::optional<bool> stagedBackup(sqlite3* live, SideFile& side, QString* error, QString* fault)
{
    MemoryImage image;
    // The books are read on a thread of their own, the check and the
    // side file following them.
    std::optional<bool> read;
    QString readError;
    struct Filler {
        MemoryImage& image;
        std::thread thread;
        ~Filler()
        {
            image.abandoned = true;
            if (thread.joinable()) thread.join();
        }
    } filler{image, {}};
    const auto fill = [&] {
        read = readBooksImage(live, image, &readError);
        image.finish();
    };
    try {
        filler.thread = std::thread(fill);
    } catch (const std::system_error&) {
        // No thread: the books are read first, then checked.
        fill();
    }
    const auto readFailed = [&]() -> std::optional<bool> {
        if (filler.thread.joinable()) filler.thread.join();
        if (read && !*read && error) *error = readError;
        if (!read) {
            // The direct way writes the side file afresh.
            if (::ftruncate(side.fd(), 0) != 0) {
                const int e = errno;
                throw FileError(e, QString::fromLocal8Bit(std::strerror(e)));
            }
            return std::nullopt;
        }
        return false;
    };
    if (!image.waitSized()) return readFailed();
    // The copy is checked while it comes and is written, by readers of the
    // memory file; the side file takes its place only when the check found
    // nothing. Whatever way this ends, the filler stops before the readers
    // are closed.
    std::optional<CheckBesideCopy> check;
    struct Abandon {
        MemoryImage& image;
        ~Abandon() { image.abandoned = true; }
    } abandon{image};
    check.emplace([&image](sqlite3** h) { return image.open(h); });
    std::unique_ptr<char[]> block(new char[kImageBlock]);
    for (sqlite3_int64 off = 0; off < image.size();) {
        const size_t n = size_t(std::min<sqlite3_int64>(kImageBlock, image.size() - off));
        if (!image.waitFor(off + sqlite3_int64(n))) return readFailed();
        const ssize_t r = ::pread(image.fd(), block.get(), n, off_t(off));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            const int e = r < 0 ? errno : EIO;
            if (error) *error = QString::fromLocal8Bit(std::strerror(e));
            return false;
        }
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::pwrite(side.fd(), block.get() + done, size_t(r - done), off_t(off + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const int e = w < 0 ? errno : ENOSPC;
                throw FileError(e, QString::fromLocal8Bit(std::strerror(e)));
            }
            done += w;
        }
        off += r;
    }
    if (filler.thread.joinable()) filler.thread.join();
    if (!read || !*read) return readFailed();
    // Synced while the check goes on; the commit's sync then finds nothing
    // left to write.
    if (::fsync(side.fd()) != 0) {
        const int e = errno;
        throw FileError(e, QString::fromLocal8Bit(std::strerror(e)));
    }
    LongWorkStep(QStringLiteral("正在检查备份文件……"));
    if (check->running()) {
        *fault = check->fault();
    } else {
        sqlite3* one = nullptr;
        *fault = image.open(&one) == SQLITE_OK ? copyFault(one)
                                               : QString::fromUtf8(one ? sqlite3_errmsg(one) : "cannot open the copy");
        sqlite3_close(one);
    }
    if (!fault->isEmpty()) {
        if (error) *error = *fault;
        return false;
    }
    side.commit();
    return true;
}

} // namespace

bool Database::backupTo(const QString& file, QString* error, int* diskFault, QString* fault)
{
    if (diskFault) *diskFault = 0;
    if (fault) fault->clear();
    if (!db_) {
        if (error) *error = QStringLiteral("database not open");
        return false;
    }
    if (isOwnFile(file)) {
        if (error) *error = QStringLiteral("the file is the open database itself");
        return false;
    }
    // A new file of this process's own, put in the file's place when done.
    // The engine opens it through the side folder's handle while this
    // descriptor stays open, so nothing done to a name meanwhile reaches it.
    std::optional<SideFile> side;
    const auto failed = [&](const FileError& e) {
        if (error) *error = e.message();
        if (diskFault) *diskFault = DiskFault(e);
        return false;
    };
    try {
        side.emplace(file);
        // A journal left beside the name would be taken for the new
        // file's; a link or a FIFO there refuses the copy.
        side->removeBeside(QStringLiteral("-journal"));
    } catch (const FileError& e) {
        return failed(e);
    }
    if (fault
        && (fs::isNetworkFolder(QFileInfo(file).absolutePath()) || fs::isNetworkFolder(QFileInfo(path_).absolutePath()))) {
        try {
            if (const std::optional<bool> done = stagedBackup(db_, *side, error, fault)) return *done;
        } catch (const FileError& e) {
            return failed(e);
        }
    }
    sqlite3* dst = nullptr;
    if (openConnection(side->fileName(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW) != SQLITE_OK) {
        if (error) *error = openFailure(dst, file, false, "cannot create");
        if (dst) sqlite3_close(dst);
        return false;
    }
    sqlite3_busy_timeout(dst, kBusyTimeoutMs);
    std::optional<CheckBesideCopy> check;
    if (fault) check.emplace(path_);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", db_, "main");
    int rc = SQLITE_ERROR;
    int system = 0;
    if (b) {
        do {
            rc = sqlite3_backup_step(b, -1);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        system = stepSystemError(dst, rc);
        sqlite3_backup_finish(b);
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(dst));
        if (diskFault) *diskFault = DiskFault(DbError(QString(), b ? rc : sqlite3_extended_errcode(dst), {}, system));
    }
    // What is copied is checked before it takes the place of anything; a
    // damaged copy goes with its side folder.
    if (ok && fault) {
        LongWorkStep(QStringLiteral("正在检查备份文件……"));
        *fault = check->running() ? check->fault() : copyFault(dst);
    }
    check.reset();
    sqlite3_close(dst);
    if (!ok) return false;
    if (fault && !fault->isEmpty()) {
        if (error) *error = *fault;
        return false;
    }
    try {
        side->removeBeside(QStringLiteral("-journal"));
        side->commit();
    } catch (const FileError& e) {
        return failed(e);
    }
    return true;
}

namespace {

enum class FileCheck { Full, Quick };

QString checkFile(const QString& path, const QStringList& requiredTables, FileCheck check)
{
    if (!nameThere(path)) return QStringLiteral("file not found");
    try {
        CheckRegularFile(path, true);
    } catch (const FileError& e) {
        return e.message();
    }
    if (const QString why = journalRefusal(path); !why.isEmpty()) return why;
    sqlite3* h = nullptr;
    if (openConnection(path, &h, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        const QString why = t_refusedMode ? openFailure(h, path, true) : QStringLiteral("cannot open");
        if (h) sqlite3_close(h);
        return why;
    }
    // A file locked by another connection is waited for as the program does.
    sqlite3_busy_timeout(h, Database::kBusyTimeoutMs);
    QString reason;
    sqlite3_stmt* st = nullptr;
    // The quick check stops after its time; a check cut short finds nothing.
    QElapsedTimer clock;
    clock.start();
    if (check == FileCheck::Quick)
        sqlite3_progress_handler(
            h, 10000, [](void* c) { return static_cast<QElapsedTimer*>(c)->elapsed() > kQuickCheckMs ? 1 : 0; },
            &clock);
    const char* checkSql = check == FileCheck::Quick ? "pragma quick_check" : "pragma integrity_check";
    if (sqlite3_prepare_v2(h, checkSql, -1, &st, nullptr) != SQLITE_OK) {
        reason = QString::fromUtf8(sqlite3_errmsg(h));
    } else {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_INTERRUPT && check == FileCheck::Quick) {
        } else if (rc != SQLITE_ROW) {
            reason = QString::fromUtf8(sqlite3_errmsg(h));
        } else {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (!t || QString::fromUtf8(t) != QLatin1String("ok")) reason = QStringLiteral("integrity check failed");
        }
        sqlite3_finalize(st);
    }
    sqlite3_progress_handler(h, 0, nullptr, nullptr);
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
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            reason = QStringLiteral("missing table %1").arg(t);
        else if (rc != SQLITE_ROW)
            reason = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return reason;
}

} // namespace

QString checkDatabaseFile(const QString& path, const QStringList& requiredTables)
{
    return checkFile(path, requiredTables, FileCheck::Full);
}

QString quickCheckDatabaseFile(const QString& path, const QStringList& requiredTables)
{
    return checkFile(path, requiredTables, FileCheck::Quick);
}

// Compaction, restore and the checks around them.

namespace {

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa { };
    struct stat sb { };
    if (::stat(FileNameBytes(a).constData(), &sa) != 0 || ::stat(FileNameBytes(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The first column of every row of a statement with at most one text value.
QStringList firstColumn(sqlite3* h, const char* sql, const QString& value = QString())
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        throw engineError(h, QString::fromUtf8(sql));
    Stmt guard{st};
    if (sqlite3_bind_parameter_count(st) > 0) {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE)
        throw engineError(h, QString::fromUtf8(sql));
    return out;
}

// Writes the main file of the connection as it is on disk to target, through
// a side file renamed into place. The file's own handle is read, so no other
// descriptor of it is opened and closed (that would drop the connection's
// locks). Consistent only while the connection holds the write lock and has
// changed nothing yet.
void copyLockedFile(sqlite3* h, const QString& target)
{
    // The system's own reason (errno) goes with it: a full disk or the size
    // limit reads as such.
    auto fail = [](const QString& why, int code = 0, int system = 0) {
        throw DbError(QStringLiteral("cannot write the safety copy: %1").arg(why), code, {}, system);
    };
    auto failSystem = [&](int system) { fail(QString::fromLocal8Bit(std::strerror(system)), 0, system); };
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        fail(QStringLiteral("no file handle"));
    sqlite3_int64 size = 0;
    int rc = f->pMethods->xFileSize(f, &size);
    if (rc != SQLITE_OK) fail(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    // A new file of this process's own, put in the target's place when done.
    std::optional<SideFile> side;
    try {
        side.emplace(target);
        side->removeBeside(QStringLiteral("-journal"));
    } catch (const FileError& e) {
        fail(e.message(), 0, e.error());
    }
    const int fd = side->fd();
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (sqlite3_int64 off = 0; off < size;) {
        const int n = int(std::min<sqlite3_int64>(buf.size(), size - off));
        rc = f->pMethods->xRead(f, buf.data(), n, off);
        if (rc != SQLITE_OK) fail(QString::fromUtf8(sqlite3_errstr(rc)), rc);
        for (int done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) failSystem(w < 0 ? errno : ENOSPC);
            done += int(w);
        }
        off += n;
    }
    try {
        side->commit();
    } catch (const FileError& e) {
        fail(e.message(), 0, e.error());
    }
}

const char* const kTablesSql =
    "select lower(name) from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'";
const char* const kColumnsSql = "select lower(name) from pragma_table_info(?)";

} // namespace

bool Database::stepping() const
{
    if (!db_) return false;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
        if (sqlite3_stmt_busy(st)) return true;
    return false;
}

bool Database::isOwnFile(const QString& file) const
{
    if (!db_) return false;
    if (sameFile(file, path_)) return true;
    const QFileInfo f(file);
    const QFileInfo own(path_);
    if (!sameFile(f.absolutePath(), own.absolutePath())) return false;
    for (const char* side : {"-journal", "-wal", "-shm"})
        if (f.fileName() == own.fileName() + QLatin1String(side)) return true;
    return false;
}

QString Database::integrityFault()
{
    if (!db_) return QStringLiteral("database not open");
    // The check looks every row up in each of its table's indexes: with the
    // indexes of a large table held in memory it takes half the time or less
    // (a million journal lines: 2 to 4 s in place of 7). The cache goes
    // back to its size afterwards.
    QByteArray kept;
    QString fault;
    try {
        kept = "pragma cache_size=" + firstColumn(db_, "pragma cache_size").value(0).toLatin1();
        firstColumn(db_, "pragma cache_size=-131072");
        const QStringList r = firstColumn(db_, "pragma integrity_check(1)");
        if (r != QStringList{QStringLiteral("ok")})
            fault = r.isEmpty() ? QStringLiteral("integrity check gave no answer") : r.first();
    } catch (const DbError& e) {
        fault = e.text();
    }
    try {
        if (!kept.isEmpty()) firstColumn(db_, kept.constData());
    } catch (const DbError&) {
    }
    return fault;
}

int SetBooksGuard(const QString& booksFile, std::function<bool(QString* why)> check,
                  std::function<bool(QString* why)> mayWrite, std::function<qint64()> lapses,
                  const QString& outlasted)
{
    struct stat st { };
    if (::stat(FileNameBytes(booksFile).constData(), &st) != 0) return -1;
    std::lock_guard lock(g_guardMutex);
    const int id = g_nextGuard++;
    if (mayWrite) g_fences.fetch_add(1, std::memory_order_release);
    g_guards.push_back({id, st.st_dev, st.st_ino, std::move(check), std::move(mayWrite), std::move(lapses), outlasted,
                        FileNameBytes(booksFile)});
    return id;
}

void SetBooksPointHook(std::function<void(const char* point)> hook)
{
    g_pointHookSet = false;
    booksPointHook() = std::move(hook);
    g_pointHookSet = bool(booksPointHook());
}

void ClearBooksGuard(int id)
{
    std::lock_guard lock(g_guardMutex);
    for (const BooksGuard& g : g_guards)
        if (g.id == id && g.mayWrite) g_fences.fetch_sub(1, std::memory_order_release);
    std::erase_if(g_guards, [id](const BooksGuard& g) { return g.id == id; });
}

void RollBackAllForExit()
{
    std::lock_guard lock(g_openMutex);
    for (sqlite3* h : g_openConnections)
        sqlite3_interrupt(h);
    // Each connection stays locked afterwards: nothing begins again on it
    // before the program ends.
    for (sqlite3* h : g_openConnections) {
        if (sqlite3_mutex* m = sqlite3_db_mutex(h)) sqlite3_mutex_enter(m);
        if (!sqlite3_get_autocommit(h)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

QString damagedFileText(const QString& file, const QString& fault)
{
    return QStringLiteral("数据库文件%1没有通过完整性检查：%2").arg(VisibleLine(file), fault);
}

void Database::vacuum()
{
    if (level_ > 0) throw DbError(QStringLiteral("cannot compact inside a transaction"));
    if (db_) checkBooksBeforeWrite(db_);
    run(QStringLiteral("VACUUM"));
}

namespace {

std::function<void(const QString&)>& restoreHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

} // namespace

namespace testing {
void SetTableCheckHook(std::function<void(const QString& table)> hook)
{
    tableCheckHook() = std::move(hook);
}

void SetRestoreHook(std::function<void(const QString& file)> hook)
{
    restoreHook() = std::move(hook);
}
} // namespace testing

namespace {

// The lock bytes of a database file, as the engine's unix layer places them.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

// A lock of the open file `fd` itself (not of the process), so the engine's
// locks on the file meet it, those of this process too.
int fileLock(int fd, short type, off_t start, off_t length)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock);
}

// Takes a reader's lock on the database file `file` open as `fd` as the
// engine's readers take it: a writer that is committing, or waits to, is
// waited for (kBusyTimeoutMs), then refused, naming the file. False on a
// disk without locks.
bool lockAsReader(int fd, const QString& file)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int error = 0;
        if (fileLock(fd, F_RDLCK, kPendingByte, 1) == 0) {
            const bool shared = fileLock(fd, F_RDLCK, kSharedFirst, kSharedSize) == 0;
            error = errno;
            fileLock(fd, F_UNLCK, kPendingByte, 1);
            if (shared) return true;
        } else {
            error = errno;
        }
        if (error != EAGAIN && error != EACCES) return false;
        if (waited.elapsed() >= Database::kBusyTimeoutMs)
            throw FileError(EBUSY,
                            QStringLiteral("文件\"%1\"正被别的程序写入，等待超时，没有读取。请稍后再试。")
                                .arg(VisibleLine(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()))));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Whether the journal beside the database file open as `fd` holds a write
// never finished, as the engine decides it: one with a first byte that is
// not 0 while no writer holds the file's reserved lock (one that does is
// still writing, and the journal is its own). Without a reader's lock on
// the file (`locked`), and for one that cannot be read (named when it is
// copied), a journal there counts as unfinished.
bool unfinishedJournal(int fd, bool locked, const QString& journal)
{
    const int j = ::open(FileNameBytes(journal).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (j < 0) return errno != ENOENT;
    char first = 0;
    const ssize_t n = ::pread(j, &first, 1, 0);
    ::close(j);
    if (!locked || n < 0) return true;
    if (n == 0 || first == 0) return false;
    struct flock writer { };
    writer.l_type = F_WRLCK;
    writer.l_whence = SEEK_SET;
    writer.l_start = kReservedByte;
    writer.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &writer) != 0) return true;
    return writer.l_type == F_UNLCK;
}

} // namespace

void copyDatabaseFile(PrivateCopy& file, const QString& folder, const QString& stem)
{
    if (const QString why = journalRefusal(file.source()); !why.isEmpty()) throw FileError(EINVAL, why);
    // No writer changes the file while it is copied.
    const bool locked = lockAsReader(file.fd(), file.source());
    struct Unlock {
        int fd;
        bool locked;
        ~Unlock()
        {
            if (locked) fileLock(fd, F_UNLCK, kSharedFirst, kSharedSize);
        }
    } unlock{file.fd(), locked};
    // A journal with an unfinished write goes along, so the copy is refused
    // as the file would be.
    QStringList along;
    if (unfinishedJournal(file.fd(), locked, file.source() + QStringLiteral("-journal")))
        along << QStringLiteral("-journal");
    file.copyInto(folder, stem, along);
}

void Database::restoreFrom(const QString& file, const QString& safetyCopy)
{
    if (const auto& hook = restoreHook()) hook(file);
    if (!db_) throw DbError(QStringLiteral("database not open"));
    if (level_ > 0) throw DbError(QStringLiteral("cannot restore inside a transaction"));
    if (isOwnFile(file)) throw DbError(QStringLiteral("the file is the open database itself"));
    if (!safetyCopy.isEmpty() && isOwnFile(safetyCopy))
        throw DbError(QStringLiteral("the safety copy would overwrite the open database"));
    if (!nameThere(file)) throw DbError(QStringLiteral("file not found: %1").arg(VisibleLine(file)));
    try {
        CheckRegularFile(file, true);
    } catch (const FileError& e) {
        throw DbError(e.message());
    }
    if (const QString why = journalRefusal(file); !why.isEmpty()) throw DbError(why);
    struct Copy {
        sqlite3* src = nullptr;
        sqlite3_backup* b = nullptr;
        ~Copy()
        {
            if (b) sqlite3_backup_finish(b);
            sqlite3_close(src);
        }
    } copy;
    int rc = openConnection(file, &copy.src, SQLITE_OPEN_READONLY);
    if (rc != SQLITE_OK) throw DbError(openFailure(copy.src, file, true, sqlite3_errstr(rc)), rc);
    sqlite3_busy_timeout(copy.src, kBusyTimeoutMs);
    // An empty source would be copied by the first step already.
    if (firstColumn(copy.src, "pragma page_count").value(0).toLongLong() < 1)
        throw DbError(QStringLiteral("the file holds no database"));
    copy.b = sqlite3_backup_init(db_, "main", copy.src, "main");
    if (!copy.b) throw engineError(db_);
    // Pages copied in through the backup leave this connection's
    // data_version as it was.
    ++restores_;
    // The first step takes the locks and copies nothing; the busy handlers
    // do the waiting, and what is not done then is a failure.
    rc = sqlite3_backup_step(copy.b, 0);
    if (rc != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errstr(rc)), rc, {}, stepSystemError(db_, rc));
    if (!safetyCopy.isEmpty()) copyLockedFile(db_, safetyCopy);
    checkBooksBeforeWrite(db_);
    rc = sqlite3_backup_step(copy.b, -1);
    const int system = stepSystemError(db_, rc);
    const int finish = sqlite3_backup_finish(copy.b);
    copy.b = nullptr;
    if (rc != SQLITE_DONE) throw DbError(QString::fromUtf8(sqlite3_errstr(rc)), rc, {}, system);
    if (finish != SQLITE_OK) throw DbError(QString::fromUtf8(sqlite3_errstr(finish)), finish);
}

long long Database::outsideChanges()
{
    return scalar(QStringLiteral("pragma data_version")).toLongLong() + restores_;
}

Schema Database::schema()
{
    if (!db_) throw DbError(QStringLiteral("database not open"));
    Schema out;
    for (const QString& t : firstColumn(db_, kTablesSql))
        out.insert(t, firstColumn(db_, kColumnsSql, t));
    return out;
}

QString checkDatabaseCopy(const QString& path, const Schema& required)
{
    // The cause in words first, the engine's after it.
    const auto notOurs = [](const QString& why) {
        return QStringLiteral("所选文件不是本程序的数据库，或者已经损坏。\n") + why;
    };
    QByteArray head;
    try {
        head = ReadUserFile(path, 100);
    } catch (const FileError& e) {
        return e.message();
    }
    if (const QString why = journalRefusal(path); !why.isEmpty()) return why;
    if (!head.isEmpty() && !QByteArray("SQLite format 3\0", 16).startsWith(head.left(16)))
        return notOurs(QStringLiteral("file is not a database"));
    // Bytes 18 and 19 are 2 in a write-ahead-log file; copied into the working
    // database they would switch every workstation to that mode.
    if (head.size() == 100 && (head[18] != 1 || head[19] != 1))
        return notOurs(QStringLiteral("not a rollback-journal database"));
    sqlite3* h = nullptr;
    if (openConnection(path, &h, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        const QString msg = openFailure(h, path, true);
        sqlite3_close(h);
        return QStringLiteral("不能打开所选文件。\n") + msg;
    }
    QString reason;
    try {
        const QStringList check = firstColumn(h, "pragma integrity_check");
        if (check != QStringList{QStringLiteral("ok")})
            reason = notOurs(QStringLiteral("integrity check failed: %1").arg(check.value(0)));
        else if (firstColumn(h, "pragma encoding") != QStringList{QStringLiteral("UTF-8")})
            reason = notOurs(QStringLiteral("not a UTF-8 database"));
        const QStringList tables = reason.isEmpty() ? firstColumn(h, kTablesSql) : QStringList();
        for (auto t = required.begin(); reason.isEmpty() && t != required.end(); ++t) {
            if (!tables.contains(t.key(), Qt::CaseInsensitive)) {
                reason = QStringLiteral("所选文件缺少数据表%1，不是本程序的数据库。\nmissing table %1").arg(t.key());
                break;
            }
            const QStringList cols = firstColumn(h, kColumnsSql, t.key());
            for (const QString& c : t.value()) {
                if (!cols.contains(c, Qt::CaseInsensitive)) {
                    reason = QStringLiteral("所选文件的数据表%1缺少字段%2，不是本程序的数据库。\ntable %1 has no column %2")
                                 .arg(t.key(), c);
                    break;
                }
            }
        }
    } catch (const DbError& e) {
        switch (e.primaryCode()) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_ERROR:
            reason = notOurs(e.text());
            break;
        default:
            reason = QStringLiteral("不能读取所选文件。\n") + e.text();
            break;
        }
    }
    sqlite3_close(h);
    return reason;
}

namespace {

QString normalizedSql(const QString& sql)
{
    return sql.simplified().toLower();
}

// Rows of a statement on one text value, each row's columns joined.
QStringList rowsOf(sqlite3* h, const char* sql, const QString& value = QString())
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        throw engineError(h, QString::fromUtf8(sql));
    Stmt guard{st};
    if (sqlite3_bind_parameter_count(st) > 0) {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            cols << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
        }
        out << cols.join(QLatin1Char('|'));
    }
    if (rc != SQLITE_DONE)
        throw engineError(h, QString::fromUtf8(sql));
    return out;
}

struct SchemaObject {
    QString type, table, sql;
};

QMap<QString, SchemaObject> objectsOf(sqlite3* h)
{
    QMap<QString, SchemaObject> out;
    sqlite3_stmt* st = nullptr;
    const char* sql = "select type, lower(name), lower(tbl_name), coalesce(sql,'') from sqlite_master "
                      "where name not like 'sqlite\\_%' escape '\\'";
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        throw engineError(h, QString::fromUtf8(sql));
    Stmt guard{st};
    auto text = [&](int i) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
    while (sqlite3_step(st) == SQLITE_ROW)
        out.insert(text(1), {text(0), text(2), normalizedSql(text(3))});
    return out;
}

// The indexes of a table: name (automatic ones by their number), unique,
// origin, partial, key columns with collation and order, and the text.
QStringList indexesOf(sqlite3* h, const QString& table, const QMap<QString, SchemaObject>& objects)
{
    QStringList out;
    for (const QString& row :
         rowsOf(h, "select lower(name), \"unique\", origin, partial from pragma_index_list(?)", table)) {
        const QString name = row.section(QLatin1Char('|'), 0, 0);
        const QStringList cols = rowsOf(
            h, "select coalesce(lower(name), '<expr>'), lower(coll), \"desc\" from pragma_index_xinfo(?) where key=1 "
               "order by seqno",
            name);
        out << row.section(QLatin1Char('|'), 1) + QLatin1Char('|') + cols.join(QLatin1Char(',')) + QLatin1Char('|') +
                objects.value(name).sql + QLatin1Char('|') +
                (name.startsWith(QLatin1String("sqlite_autoindex_")) ? QString() : name);
    }
    out.sort();
    return out;
}

int checkCount(const QString& normalized)
{
    static const QRegularExpression re(QStringLiteral(R"(\bcheck\s*\()"));
    return int(normalized.count(re));
}

} // namespace

QString compareSchema(Database& live, const QString& path)
{
    if (!live.isOpen()) return QStringLiteral("database not open");
    sqlite3* h = nullptr;
    if (openConnection(path, &h, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        const QString msg = openFailure(h, path, true);
        sqlite3_close(h);
        return msg;
    }
    struct Closer {
        sqlite3* h;
        ~Closer() { sqlite3_close(h); }
    } closer{h};
    sqlite3_busy_timeout(h, Database::kBusyTimeoutMs);
    sqlite3* l = live.handle();
    try {
        const QMap<QString, SchemaObject> mine = objectsOf(l);
        const QMap<QString, SchemaObject> theirs = objectsOf(h);
        for (auto o = theirs.begin(); o != theirs.end(); ++o) {
            if (o->type != QLatin1String("trigger") && o->type != QLatin1String("view")) continue;
            const auto m = mine.find(o.key());
            if (m == mine.end() || m->type != o->type)
                return QStringLiteral("%1 %2 is not in the working database").arg(o->type, o.key());
            if (m->sql != o->sql) return QStringLiteral("%1 %2 differs").arg(o->type, o.key());
        }
        const char* columnsSql = "select lower(name), upper(type), \"notnull\", dflt_value, pk, hidden "
                                 "from pragma_table_xinfo(?)";
        for (auto t = mine.begin(); t != mine.end(); ++t) {
            if (t->type != QLatin1String("table")) continue;
            const auto c = theirs.find(t.key());
            if (c == theirs.end() || c->type != QLatin1String("table"))
                return QStringLiteral("missing table %1").arg(t.key());
            const QStringList ours = rowsOf(l, columnsSql, t.key());
            const QStringList cols = rowsOf(h, columnsSql, t.key());
            for (const QString& col : ours)
                if (!cols.contains(col))
                    return QStringLiteral("table %1: column %2 differs").arg(t.key(), col.section(QLatin1Char('|'), 0, 0));
            for (const QString& col : cols) {
                if (ours.contains(col)) continue;
                // An extra column is fine while every insert of the program still fits it.
                const QStringList f = col.split(QLatin1Char('|'));
                if ((f.value(2) == QLatin1String("1") && f.value(3) == QLatin1String("<null>")) ||
                    f.value(4) != QLatin1String("0") || f.value(5) != QLatin1String("0"))
                    return QStringLiteral("table %1: extra column %2").arg(t.key(), f.value(0));
            }
            const char* fkSql = "select \"table\", lower(\"from\"), lower(\"to\"), on_update, on_delete, \"match\" "
                                "from pragma_foreign_key_list(?)";
            QStringList fa = rowsOf(l, fkSql, t.key()), fb = rowsOf(h, fkSql, t.key());
            fa.sort();
            fb.sort();
            if (fa != fb) return QStringLiteral("table %1: foreign keys differ").arg(t.key());
            if (checkCount(t->sql) != checkCount(c->sql) ||
                t->sql.contains(QLatin1String("without rowid")) != c->sql.contains(QLatin1String("without rowid")) ||
                t->sql.contains(QLatin1String(" strict")) != c->sql.contains(QLatin1String(" strict")))
                return QStringLiteral("table %1: constraints differ").arg(t.key());
            if (indexesOf(l, t.key(), mine) != indexesOf(h, t.key(), theirs))
                return QStringLiteral("table %1: indexes differ").arg(t.key());
        }
    } catch (const DbError& e) {
        return e.text();
    }
    return QString();
}

} // namespace plat
