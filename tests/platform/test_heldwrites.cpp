// Files are committed through the folder they were made in: a folder, a side
// folder or a part file changed under a writer refuses the write, naming
// the cause, and never leaves another's file at the name reported as written.
#include "../support/fixture.h"
#include "../support/ordinaryuser.h"
#include "platform/db.h"
#include "platform/filewriter.h"
#include "platform/utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <fcntl.h>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using plat::Database;
using plat::DbError;
using plat::FileError;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool putBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool renameNode(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The owner of the node at the name (never through a link); -1 when none.
long long ownerOfFile(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_uid;
}

const char* const kFolderChanged = "被移走，换成了另一个文件夹";
const char* const kFolderMoved = "被移走了，文件";
const char* const kPartChanged = "的临时文件被别人移走或换成了另一个文件";
const char* const kSideChanged = "旁边的临时文件夹被别人移走或换成了另一个文件夹";

// Each writer, each swap between the part's creation and the commit: the
// write is refused naming what changed; the older file stays as it was in
// the folder it was in, and another's file stays another's.
TEST(HeldWrites, AChangeBetweenThePartAndTheCommitIsRefused)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("shared")), moved = tmp.filePath(QStringLiteral("moved"));
    const QString name = u8("报表𪚥.xls");
    const QString target = dir + QLatin1Char('/') + name;
    struct Writer {
        const char* name;
        std::function<void()> write;
    };
    const Writer writers[] = {
        {"file writer", [&] { plat::WriteFileWhole(target, "new"); }},
        {"side file",
         [&] {
             plat::SideFile side(target);
             ASSERT_EQ(::write(side.fd(), "new", 3), 3);
             side.commit();
         }},
    };
    struct Swap {
        const char* name;
        std::function<void(const QString& part)> swap;
        const char* said;
        bool sideOnly;
    };
    const Swap swaps[] = {
        {"the folder",
         [&](const QString&) {
             ASSERT_TRUE(renameNode(dir, moved));
             ASSERT_TRUE(QDir().mkpath(dir));
             ASSERT_TRUE(putBytes(target, "theirs"));
         },
         kFolderChanged, false},
        // Only moved: nothing is said to be in its place.
        {"the folder, moved only", [&](const QString&) { ASSERT_TRUE(renameNode(dir, moved)); }, kFolderMoved, false},
        {"the part",
         [&](const QString& part) {
             ASSERT_TRUE(renameNode(part, part + QStringLiteral(".away")));
             ASSERT_TRUE(putBytes(part, "theirs"));
         },
         kPartChanged, false},
        {"the side folder",
         [&](const QString& part) {
             const QString side = QFileInfo(part).absolutePath();
             ASSERT_TRUE(renameNode(side, side + QStringLiteral(".away")));
             ASSERT_TRUE(QDir().mkpath(side));
             ASSERT_TRUE(putBytes(part, "theirs"));
         },
         kSideChanged, true},
    };
    for (const Writer& w : writers)
        for (const Swap& s : swaps) {
            if (s.sideOnly && std::string_view(w.name) != "side file") continue;
            SCOPED_TRACE(std::string(w.name) + ", " + s.name);
            QDir(dir).removeRecursively();
            QDir(moved).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir));
            ASSERT_TRUE(putBytes(target, "older"));
            plat::testing::SetCommitHook(s.swap);
            try {
                w.write();
                ADD_FAILURE() << "written";
            } catch (const FileError& e) {
                EXPECT_TRUE(e.message().contains(u8(s.said))) << e.what();
                EXPECT_TRUE(e.message().contains(u8("原来的文件没有改动"))) << e.what();
            }
            plat::testing::SetCommitHook({});
            if (QFileInfo::exists(moved)) {
                EXPECT_EQ(contentOf(moved + QLatin1Char('/') + name), "older");
                if (QFileInfo::exists(dir)) {
                    EXPECT_EQ(contentOf(target), "theirs");
                }
            } else {
                EXPECT_EQ(contentOf(target), "older");
            }
        }
}

// The folder writer: the folder it writes in moved, or the new folder
// swapped for another's before it is swapped in, refuses the write; the
// older folder stays whole where it is.
TEST(HeldWrites, AFolderWriterRefusesAChangedFolder)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("shared")), moved = tmp.filePath(QStringLiteral("moved"));
    const QString out = dir + QStringLiteral("/out");
    struct Swap {
        const char* name;
        std::function<void(const QString& built)> swap;
        const char* said;
    } swaps[] = {
        {"the folder it is in",
         [&](const QString&) {
             ASSERT_TRUE(renameNode(dir, moved));
             ASSERT_TRUE(QDir().mkpath(out));
         },
         kFolderChanged},
        {"the new folder",
         [&](const QString& built) {
             ASSERT_TRUE(renameNode(built, built + QStringLiteral(".away")));
             ASSERT_TRUE(QDir().mkpath(built));
             ASSERT_TRUE(putBytes(built + QStringLiteral("/a.html"), "theirs"));
         },
         kSideChanged},
    };
    for (const Swap& s : swaps) {
        SCOPED_TRACE(s.name);
        QDir(dir).removeRecursively();
        QDir(moved).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(putBytes(out + QStringLiteral("/a.html"), "older"));
        // Only at the folder's own commit, not its files'.
        plat::testing::SetCommitHook([&](const QString& built) {
            if (QFileInfo(built).isDir()) s.swap(built);
        });
        try {
            plat::FolderWriter w(out);
            w.write(QStringLiteral("a.html"), "new");
            w.commit();
            w.finish();
            ADD_FAILURE() << "written";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(u8(s.said))) << e.what();
        }
        plat::testing::SetCommitHook({});
        const QString older = QFileInfo::exists(moved) ? moved + QStringLiteral("/out") : out;
        EXPECT_EQ(contentOf(older + QStringLiteral("/a.html")), "older");
    }
}

// A part another put in the place of the one written just before it is
// moved: what came to the name goes back, the older file is there again.
TEST(HeldWrites, AFileThatCameToTheNameInTheMoveGoesBack)
{
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("a.csv"));
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "over a file" : "a new name");
        QFile::remove(target);
        if (existed) {
            ASSERT_TRUE(putBytes(target, "older"));
        }
        plat::testing::SetRenameFault([&](const QString& from, const QString&) {
            if (!renameNode(from, from + QStringLiteral(".away")) || !putBytes(from, "theirs")) return EIO;
            return 0;
        });
        try {
            plat::WriteFileWhole(target, "new");
            ADD_FAILURE() << "written";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(u8(kPartChanged))) << e.what();
        }
        plat::testing::SetRenameFault({});
        if (existed)
            EXPECT_EQ(contentOf(target), "older");
        else
            EXPECT_FALSE(QFileInfo::exists(target));
    }
}

class HeldDb : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        file = path(QStringLiteral("live.db"));
        {
            QFile empty(file);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(db.open(file));
        db.execScript(QStringLiteral("create table t (k text); insert into t values ('live');"));
    }
    int rows() { return db.scalar(QStringLiteral("select count(*) from t")).toInt(); }

    QString file;
    Database db;
};

// A link or a FIFO at "<backup>-journal" would be taken for the new file's
// journal by whoever opens it: the backup and the safety copy are refused,
// naming it, and the older file stays.
TEST_F(HeldDb, ALinkOrFifoAtTheJournalIsNamed)
{
    const QString target = path(QStringLiteral("backup.db")), journal = target + QStringLiteral("-journal");
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(db.backupTo(target));
    ASSERT_TRUE(db.backupTo(copy));
    const QByteArray older = contentOf(target);
    struct Case {
        const char* name;
        std::function<bool()> plant;
        const char* said;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(journal).constData(), 0600) == 0; }, "是命名管道，不是普通文件"},
        {"a link", [&] { return QFile::link(elsewhere, journal); }, "是一个符号链接，不是普通文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(journal);
        ASSERT_TRUE(c.plant());
        QString why;
        EXPECT_FALSE(db.backupTo(target, &why));
        EXPECT_TRUE(why.contains(u8(c.said))) << why.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("backup.db-journal"))) << why.toStdString();
        // As the safety copy, and as the file restored from.
        for (const auto& [from, safety] : {std::pair{copy, target}, std::pair{target, QString()}}) {
            try {
                db.restoreFrom(from, safety);
                ADD_FAILURE() << "restored";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.text().contains(u8(c.said))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QStringLiteral("backup.db-journal"))) << e.text().toStdString();
            }
        }
        EXPECT_TRUE(plat::checkDatabaseCopy(target, db.schema()).contains(u8(c.said)));
        EXPECT_EQ(contentOf(target), older);
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
        EXPECT_EQ(rows(), 1);
    }
    EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral("*.side-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Another user who may write the shared folder (no sticky bit) moves away
// every side folder and part file it sees and puts its own in their place,
// in a loop, while backups, safety copies and the file writer run: none is
// ever reported written with another's file at the name, a refused one
// names the cause and leaves the older file, and the books stay as they were.
TEST_F(HeldDb, AnotherUserSwappingSideNamesNeverPassesForAWrite)
{
    if (!canBecomeOrdinaryUser()) GTEST_SKIP() << "not run as root: there is no second user to swap names as";
    const QString shared = path(QStringLiteral("shared")), stop = path(QStringLiteral("stop"));
    ASSERT_TRUE(QDir().mkpath(shared));
    giveToOrdinaryUser(shared);
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
    const QString copy = path(QStringLiteral("copy.db"));
    ASSERT_TRUE(db.backupTo(copy));
    const char* swapper = R"(
import os, sys, time
d, stop = sys.argv[1], sys.argv[2]
n = 0
while not os.path.exists(stop):
    time.sleep(0.002)
    try:
        names = os.listdir(d)
    except OSError:
        continue
    for e in names:
        p = os.path.join(d, e)
        try:
            if e.startswith('x-') or os.lstat(p).st_uid == os.getuid():
                continue
            if '.side-' in e:
                os.rename(p, os.path.join(d, 'x-%d' % n))
                n += 1
                os.mkdir(p, 0o777)
                os.chmod(p, 0o777)
                os.close(os.open(os.path.join(p, 'part'), os.O_CREAT | os.O_WRONLY, 0o666))
                os.chmod(os.path.join(p, 'part'), 0o666)
            elif e.endswith('.part'):
                os.rename(p, os.path.join(d, 'x-%d' % n))
                n += 1
                os.close(os.open(p, os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o666))
                os.chmod(p, 0o666)
        except OSError:
            pass
print(n)
)";
    const QStringList command =
        asOrdinaryUser(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(swapper), shared, stop});
    QProcess other;
    other.start(command.first(), command.mid(1));
    ASSERT_TRUE(other.waitForStarted());

    const QString backup = shared + QStringLiteral("/backup.db"), safety = shared + QStringLiteral("/safety.db");
    const QString sheet = shared + QStringLiteral("/sheet.xls");
    const QStringList causes = {u8(kFolderChanged), u8(kFolderMoved), u8(kPartChanged), u8(kSideChanged),
                                u8("没有写入；它和它可能指向的文件都没有改动"), u8("被别人移走或删除了，没有写入")};
    const auto namesCause = [&](const QString& why) {
        return std::any_of(causes.begin(), causes.end(), [&](const QString& c) { return why.contains(c); });
    };
    // Another's file, or one not of the books as they were (`rows` rows).
    const auto ourDatabase = [](const QString& f, int rows) {
        if (ownerOfFile(f) != ::geteuid() || !plat::checkDatabaseFile(f, {QStringLiteral("t")}).isEmpty()) return false;
        sqlite3* h = nullptr;
        int n = -1;
        if (sqlite3_open_v2(QFile::encodeName(f).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(
                h, "select count(*) from t", [](void* out, int, char** v, char**) {
                    *static_cast<int*>(out) = std::atoi(v[0]);
                    return 0;
                },
                &n, nullptr);
        sqlite3_close(h);
        return n == rows;
    };
    // The books hold two rows, the copy restored from one.
    db.exec(QStringLiteral("insert into t values ('more')"));
    int written[3] = {0, 0, 0}, refused[3] = {0, 0, 0};
    QStringList wrong;
    QByteArray lastSheet;
    for (int i = 0; i < 40; ++i) {
        QString why;
        if (db.backupTo(backup, &why)) {
            ++written[0];
            if (!ourDatabase(backup, 2)) wrong << QStringLiteral("backup %1 written, another's file at the name").arg(i);
        } else {
            ++refused[0];
            if (!namesCause(why)) wrong << QStringLiteral("backup %1: %2").arg(i).arg(why);
            if (written[0] > 0 && !ourDatabase(backup, 2)) wrong << QStringLiteral("backup %1: older lost").arg(i);
        }
        try {
            db.restoreFrom(copy, safety);
            ++written[1];
            if (!ourDatabase(safety, 2)) wrong << QStringLiteral("safety copy %1: not the books replaced").arg(i);
            if (rows() != 1) wrong << QStringLiteral("restore %1 reported, the books not restored").arg(i);
            db.exec(QStringLiteral("insert into t values ('more')"));
        } catch (const DbError& e) {
            ++refused[1];
            if (!namesCause(e.text())) wrong << QStringLiteral("safety copy %1: %2").arg(i).arg(e.text());
            if (rows() != 2) wrong << QStringLiteral("restore %1 refused, the books changed").arg(i);
        }
        const QByteArray bytes = "sheet " + QByteArray::number(i);
        try {
            plat::WriteFileWhole(sheet, bytes);
            ++written[2];
            lastSheet = bytes;
            if (ownerOfFile(sheet) != ::geteuid() || contentOf(sheet) != bytes)
                wrong << QStringLiteral("sheet %1 written, another's file at the name").arg(i);
        } catch (const FileError& e) {
            ++refused[2];
            if (!namesCause(e.message())) wrong << QStringLiteral("sheet %1: %2").arg(i).arg(e.message());
            if (!lastSheet.isEmpty() && contentOf(sheet) != lastSheet) wrong << QStringLiteral("sheet %1: older lost").arg(i);
        }
    }
    ASSERT_TRUE(putBytes(stop, ""));
    if (!other.waitForFinished(20000)) {
        other.kill();
        other.waitForFinished();
    }
    const int swaps = other.readAllStandardOutput().trimmed().toInt();
    std::printf("swaps %d; backups %d written %d refused; safety copies %d/%d; sheets %d/%d\n", swaps, written[0],
                refused[0], written[1], refused[1], written[2], refused[2]);
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(wrong, QStringList()) << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows(), 2);
}

} // namespace
