// A link on the way to a file written, or at its name, is followed only
// when its owner may steer it: this process's user, or the owner of the
// folder it sits in. Another's link refuses the write, naming it; nothing
// is written where it points, nor anything changed there.
#include "../support/ordinaryuser.h"
#include "platform/filewriter.h"
#include "platform/utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using plat::FileError;

namespace {

QByteArray linkTestBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool linkTestPut(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

uid_t nobodyUid(gid_t* gid)
{
    const passwd* pw = ::getpwnam("nobody");
    *gid = pw ? pw->pw_gid : 65534;
    return pw ? pw->pw_uid : 65534;
}

// A link at `at` to `to`, owned by nobody (lchown: as root only).
bool linkOfNobody(const QString& to, const QString& at)
{
    gid_t gid = 0;
    const uid_t uid = nobodyUid(&gid);
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0 &&
        ::lchown(QFile::encodeName(at).constData(), uid, gid) == 0;
}

bool chownToNobody(const QString& path)
{
    gid_t gid = 0;
    const uid_t uid = nobodyUid(&gid);
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

struct Writer {
    const char* name;
    std::function<void(const QString& file)> write;
};

const Writer kWriters[] = {
    {"file writer", [](const QString& f) { plat::WriteFileWhole(f, "new"); }},
    {"side file",
     [](const QString& f) {
         plat::SideFile side(f);
         ASSERT_EQ(::write(side.fd(), "new", 3), 3);
         side.commit();
     }},
    {"folder writer",
     [](const QString& f) {
         plat::FolderWriter w(f);
         w.write(QStringLiteral("a.htm"), "new");
         w.commit();
         w.finish();
     }},
};

// Another user's link as a folder on the way, in a folder that user may
// write (no sticky bit), is never followed; the same link in a folder of
// its owner, and this user's own links, are.
TEST(SteeredLinks, AnotherUsersLinkOnTheWayIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "not run as root: no link of another user can be made";
    QTemporaryDir tmp;
    const QString shared = tmp.filePath(QStringLiteral("shared")), theirs = tmp.filePath(QStringLiteral("theirs"));
    const QString mine = tmp.filePath(QStringLiteral("mine"));
    for (const QString& d : {shared, theirs, mine}) ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    ASSERT_TRUE(chownToNobody(theirs));
    struct Case {
        const char* name;
        QString folder; // the folder named in the write
        bool followed;
    };
    // The link "d" in the shared folder (root's) is nobody's: refused.
    ASSERT_TRUE(linkOfNobody(theirs, shared + QStringLiteral("/d")));
    // Nobody's link in nobody's own folder: its owner steers the folder too.
    const QString inTheirs = theirs + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(theirs + QStringLiteral("/real")));
    ASSERT_TRUE(linkOfNobody(theirs + QStringLiteral("/real"), inTheirs));
    // This user's own link in the shared folder.
    ASSERT_EQ(::symlink(QFile::encodeName(mine).constData(), QFile::encodeName(shared + QStringLiteral("/own")).constData()),
              0);
    const Case cases[] = {
        {"another's link in a shared folder", shared + QStringLiteral("/d"), false},
        {"a link in its owner's folder", inTheirs, true},
        {"this user's own link", shared + QStringLiteral("/own"), true},
    };
    for (const Writer& w : kWriters)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            const QString file = c.folder + QStringLiteral("/out.xls");
            const QString real = QFileInfo(c.folder).canonicalFilePath() + QStringLiteral("/out.xls");
            QFile::remove(real);
            QDir(real).removeRecursively();
            try {
                w.write(file);
                EXPECT_TRUE(c.followed) << "written through another's link";
                EXPECT_TRUE(QFileInfo::exists(real));
            } catch (const FileError& e) {
                EXPECT_FALSE(c.followed) << e.what();
                EXPECT_TRUE(e.message().contains(u8("是另一个用户的符号链接，不能通过它写入"))) << e.what();
                EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(shared + QStringLiteral("/d")))) << e.what();
            }
        }
    // Nothing of a refused write came to the folder the link points at.
    EXPECT_FALSE(QFileInfo::exists(theirs + QStringLiteral("/out.xls")));
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("real"), QStringLiteral("sub")}));
}

// Another user's link planted at the name, pointing at a file only this
// user may read: the write is refused and that file stays as it was. This
// user's own link at the name is followed: the file it points at is
// replaced and the link stays.
TEST(SteeredLinks, AnotherUsersLinkAtTheNameIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "not run as root: no link of another user can be made";
    QTemporaryDir tmp;
    const QString shared = tmp.filePath(QStringLiteral("shared")), secret = tmp.filePath(QStringLiteral("root/secret.xls"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(secret).absolutePath()));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(secret).absolutePath()).constData(), 0700), 0);
    const QString target = shared + u8("/报表𪚥.xls");
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "this user's own link" : "another's link");
        ASSERT_TRUE(linkTestPut(secret, "secret"));
        QFile::remove(target);
        if (own) {
            ASSERT_TRUE(QFile::link(secret, target));
        } else {
            ASSERT_TRUE(linkOfNobody(secret, target));
        }
        try {
            plat::WriteFileWhole(target, "new");
            EXPECT_TRUE(own) << "written through another's link";
            EXPECT_EQ(linkTestBytes(secret), "new");
            EXPECT_TRUE(QFileInfo(target).isSymLink());
        } catch (const FileError& e) {
            EXPECT_FALSE(own) << e.what();
            EXPECT_TRUE(e.message().contains(u8("是另一个用户的符号链接"))) << e.what();
            EXPECT_EQ(linkTestBytes(secret), "secret");
        }
        // The export's target: the file a link points at, under the same rule.
        if (own) {
            EXPECT_EQ(plat::FileWriteTarget(target), QFileInfo(secret).canonicalFilePath());
        } else {
            EXPECT_THROW(plat::FileWriteTarget(target), FileError);
        }
    }
}

// A refusal says the older file is unchanged only while its name still
// holds it; otherwise it says what the name holds now.
TEST(SteeredLinks, ARefusalSaysWhatBecameOfTheOlderFile)
{
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("a.xls"));
    struct Case {
        const char* name;
        std::function<void()> meanwhile; // besides the part taken away
        const char* said;
    } cases[] = {
        {"the older file stays", [] {}, "原来的文件没有改动"},
        {"the older file taken away", [&] { ASSERT_TRUE(QFile::remove(target)); }, "原来的文件已经被别人从"},
        {"another file at the name",
         [&] {
             ASSERT_TRUE(QFile::remove(target));
             ASSERT_TRUE(linkTestPut(target, "theirs"));
         },
         "现在是另一个文件，不是原来的文件"},
        {"a folder at the name",
         [&] {
             ASSERT_TRUE(QFile::remove(target));
             ASSERT_TRUE(QDir().mkpath(target));
         },
         "现在是一个文件夹，不是原来的文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(target).removeRecursively();
        QFile::remove(target);
        ASSERT_TRUE(linkTestPut(target, "older"));
        plat::testing::SetCommitHook([&](const QString& part) {
            ASSERT_TRUE(QFile::remove(part));
            c.meanwhile();
        });
        try {
            plat::WriteFileWhole(target, "new");
            ADD_FAILURE() << "written";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.message().contains(u8(c.said))) << e.what();
            if (std::string_view(c.said) != "原来的文件没有改动") {
                EXPECT_FALSE(e.message().contains(u8("原来的文件没有改动"))) << e.what();
            }
        }
        plat::testing::SetCommitHook({});
    }
}

// The folder writer builds its new folder for this user alone and opens it
// to others only as it takes the older one's place; a folder carried from
// the older one gets its mode on its own handle.
TEST(SteeredLinks, TheNewFolderIsClosedToOthersWhileItIsBuilt)
{
    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("out_files"));
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/keep")));
    ASSERT_TRUE(linkTestPut(out + QStringLiteral("/keep/k.txt"), "kept"));
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(out + QStringLiteral("/keep")).constData(), 0777), 0);
    unsigned built = 0;
    plat::testing::SetCommitHook([&](const QString& part) {
        struct stat st { };
        if (QFileInfo(part).isDir() && ::stat(QFile::encodeName(part).constData(), &st) == 0) built = st.st_mode & 0777;
    });
    {
        plat::FolderWriter w(out);
        w.write(QStringLiteral("Sheet0.htm"), "new");
        w.keep(QStringLiteral("keep"));
        w.commit();
        w.finish();
    }
    plat::testing::SetCommitHook({});
    EXPECT_EQ(built, 0700u);
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(out + QStringLiteral("/keep")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(linkTestBytes(out + QStringLiteral("/keep/k.txt")), "kept");
    EXPECT_EQ(linkTestBytes(out + QStringLiteral("/Sheet0.htm")), "new");
}

} // namespace
