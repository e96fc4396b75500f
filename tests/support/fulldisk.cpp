/*
 * Simulates a full disk at three levels: a SQLite file layer wrapped around the default one, the
 * process's file-size limit, and the platform file writer's own room. The SQLite wrapper opens
 * each file through the real layer and passes calls on to it, but checks writes against one flag
 * first. That flag belongs to the process, not to a connection, so it affects every file opened
 * through the wrapper. The snapshot lets a test compare a folder before and after a failed write.
 */
#include "fulldisk.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "platform/filewriter.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>

#include <atomic>

namespace {

// Atomic, as a connection on another thread may read it while a test sets it.
std::atomic<bool> g_full{false};
sqlite3_vfs* g_real = nullptr;

// SQLite hands back a pointer to base, so base must stay the first member for the cast in real()
// to hold.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f)
{
    return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off)
{
    return real(f)->pMethods->xRead(real(f), p, n, off);
}
// Growth is judged by where the write ends: in a file of 4096 bytes, 4096 bytes at offset 0 still
// go through, while the same write at offset 4096 would end at 8192 and gets SQLITE_FULL. A size
// that cannot be read refuses the write too.
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off)
{
    if (g_full) {
        sqlite3_int64 size = 0;
        if (real(f)->pMethods->xFileSize(real(f), &size) != SQLITE_OK || off + n > size) return SQLITE_FULL;
    }
    return real(f)->pMethods->xWrite(real(f), p, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags)
{
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int lock)
{
    return real(f)->pMethods->xLock(real(f), lock);
}
int xUnlock(sqlite3_file* f, int lock)
{
    return real(f)->pMethods->xUnlock(real(f), lock);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int pg, int size, int extend, void volatile** pp)
{
    return real(f)->pMethods->xShmMap(real(f), pg, size, extend, pp);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int del)
{
    return real(f)->pMethods->xShmUnmap(real(f), del);
}
// No memory mapping, so every write goes through xWrite.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** pp)
{
    *pp = nullptr;
    // A null page with SQLITE_OK makes SQLite fall back to xRead.
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    // The real layer's file sits directly behind File in the one block SQLite allocates; szOsFile
    // in g_vfs reserves room for both.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // SQLite calls xClose even after a failed open if pMethods is set, so it is cleared first and
    // filled in only once the real file is open.
    file->base.pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    if (rc == SQLITE_OK && file->real->pMethods) file->base.pMethods = &kMethods;
    return rc;
}
int xDelete(sqlite3_vfs*, const char* name, int sync)
{
    return g_real->xDelete(g_real, name, sync);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}
void xDlError(sqlite3_vfs*, int n, char* msg)
{
    g_real->xDlError(g_real, n, msg);
}
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void)
{
    return g_real->xDlSym(g_real, h, sym);
}
void xDlClose(sqlite3_vfs*, void* h)
{
    g_real->xDlClose(g_real, h);
}
int xRandomness(sqlite3_vfs*, int n, char* out)
{
    return g_real->xRandomness(g_real, n, out);
}
int xSleep(sqlite3_vfs*, int us)
{
    return g_real->xSleep(g_real, us);
}
int xCurrentTime(sqlite3_vfs*, double* t)
{
    return g_real->xCurrentTime(g_real, t);
}
int xGetLastError(sqlite3_vfs*, int n, char* msg)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, msg) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t)
{
    return g_real->xCurrentTimeInt64(g_real, t);
}

sqlite3_vfs g_vfs;

} // namespace

FullDisk::FullDisk()
{
    if (!g_real) {
        // Looked up only once: while the wrapper is the default, another lookup would return g_vfs
        // itself and its calls would recurse without end.
        g_real = sqlite3_vfs_find(nullptr);
        // Version 2 ends with xCurrentTimeInt64; the last three entries belong to version 3 and
        // stay null.
        g_vfs = sqlite3_vfs{2,
                            int(sizeof(File)) + g_real->szOsFile,
                            g_real->mxPathname,
                            nullptr,
                            "fulldisk",
                            nullptr,
                            xOpen,
                            xDelete,
                            xAccess,
                            xFullPathname,
                            xDlOpen,
                            xDlError,
                            xDlSym,
                            xDlClose,
                            xRandomness,
                            xSleep,
                            xCurrentTime,
                            xGetLastError,
                            xCurrentTimeInt64,
                            nullptr,
                            nullptr,
                            nullptr};
    }
    g_full = false;
    sqlite3_vfs_register(&g_vfs, 1);
}

FullDisk::~FullDisk()
{
    // The wrapper stays registered, so connections still open through it keep working, and
    // clearing the flag lets their files grow again.
    g_full = false;
    sqlite3_vfs_register(g_real, 1);
}

void FullDisk::setFull(bool full)
{
    g_full = full;
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is saved and changed. The hard one stays, so the process may raise the
    // soft limit again without privileges.
    m_saved = limit.rlim_cur;
    // Ignored before the limit drops, because the default action of SIGXFSZ ends the process.
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_saved);
    // The limit goes back before the signal handling, so no write meets the low limit with the old
    // handling in force.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_signal);
}

FullFolder::FullFolder(long long bytes)
{
    plat::testing::SetFileRoom(bytes);
}

FullFolder::~FullFolder()
{
    // The earlier room is not remembered, so two of these must not overlap.
    plat::testing::SetFileRoom(-1);
}

QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        // Keys are relative to root, so snapshots of two folders with equal contents compare
        // equal.
        out.insert(QDir(root).relativeFilePath(p),
                   it.fileInfo().isDir() || !f.open(QIODevice::ReadOnly) ? QByteArray("<folder>") : f.readAll());
    }
    return out;
}
