// The one file writer: a part file beside the target moved over it whole,
// links followed, the older file's mode kept, every failure leaving the
// older file and naming its cause.
#include "../support/files.h"
#include "../support/fulldisk.h"
#include "../support/ordinaryuser.h"
#include "platform/filewriter.h"
#include "platform/utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstring>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeOld(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// What a failed write leaves: the older file as it was, nothing else, and
// the cause in words.
TEST(FileWriter, AFailedWriteKeepsTheOlderFileAndNamesTheCause)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u8("报表𪚥.xls"));
    writeOld(file, "older");
    const QByteArray big(256 * 1024, 'n');
    struct Case {
        const char* cause;
        std::function<void()> write;
    } cases[] = {
        {"文件太大",
         [&] {
             FileSizeLimit limit(64 * 1024);
             plat::WriteFileWhole(file, big);
         }},
        {"磁盘空间不足",
         [&] {
             FullFolder full(64 * 1024);
             plat::WriteFileWhole(file, big);
         }},
        // A writer that fails after a part of the file: the older one stays.
        {"磁盘空间不足",
         [&] {
             FullFolder full(100);
             plat::FileWriter w(file);
             w.write(big.left(50));
             w.write(big.left(60));
         }},
    };
    for (const Case& c : cases) {
        try {
            c.write();
            ADD_FAILURE() << "no error: " << c.cause;
        } catch (const plat::FileError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.cause))) << e.what();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(file))) << e.what();
            EXPECT_TRUE(e.message().contains(u8("原来的文件没有改动"))) << e.what();
        }
        EXPECT_EQ(readAll(file), QByteArray("older")) << c.cause;
        EXPECT_EQ(entries(dir.path()), QStringList{QFileInfo(file).fileName()}) << c.cause;
    }

    // A writer dropped before its commit leaves the older file too.
    {
        plat::FileWriter w(file);
        w.write(big);
        EXPECT_EQ(entries(dir.path()).size(), 2);
    }
    EXPECT_EQ(readAll(file), QByteArray("older"));
    EXPECT_EQ(entries(dir.path()).size(), 1);

    plat::WriteFileWhole(file, big);
    EXPECT_EQ(readAll(file), big);
    EXPECT_EQ(entries(dir.path()).size(), 1);
}

// A target that cannot be written: refused before anything is made.
TEST(FileWriter, TargetsThatCannotBeWrittenAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.xls")));
    struct Case {
        QString file;
        const char* said;
    } cases[] = {
        {dir.filePath(QStringLiteral("folder.xls")), "是一个文件夹"},
        {dir.filePath(QStringLiteral("missing/out.xls")), "文件夹不存在"},
    };
    for (const Case& c : cases) {
        try {
            plat::WriteFileWhole(c.file, "x");
            ADD_FAILURE() << "no error";
        } catch (const plat::FileError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.said))) << e.what();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.file))) << e.what();
        }
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("folder.xls")});
}

TEST(FileWriter, AFolderWithoutWritePermissionIsNamed)
{
    if (::geteuid() == 0 && !canBecomeOrdinaryUser())
        GTEST_SKIP() << "run as root without setpriv: permissions are not checked";
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    writeOld(locked + QStringLiteral("/old.xls"), "older");
    giveToOrdinaryUser(dir.path());
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    try {
        OrdinaryUser clerk;
        plat::WriteFileWhole(locked + QStringLiteral("/old.xls"), "new");
        ADD_FAILURE() << "no error";
    } catch (const plat::FileError& e) {
        EXPECT_TRUE(e.message().startsWith(u8("没有写入权限"))) << e.what();
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(readAll(locked + QStringLiteral("/old.xls")), QByteArray("older"));
}

// Names of 244 to 255 bytes are written, their part files within the
// limit; a longer one is refused in words before anything is made.
TEST(FileWriter, LongNamesAreWrittenAndTooLongOnesNamed)
{
    QTemporaryDir dir;
    for (const int bytes : {244, 250, 255}) {
        const QString file = dir.filePath(nameOfBytes(bytes, QStringLiteral(".pdf")));
        ASSERT_EQ(QFileInfo(file).fileName().toUtf8().size(), bytes);
        {
            plat::FileWriter w(file);
            EXPECT_LE(QFileInfo(w.partFileName()).fileName().toUtf8().size(), 255) << bytes;
            w.write(QByteArray("bytes ") + QByteArray::number(bytes));
            w.commit();
        }
        plat::WriteFileWhole(file, QByteArray("again ") + QByteArray::number(bytes)); // over the older one
        EXPECT_EQ(readAll(file), QByteArray("again ") + QByteArray::number(bytes));
        QFile::remove(file);
        EXPECT_EQ(entries(dir.path()), QStringList()) << bytes;
    }
    const QString tooLong = dir.filePath(nameOfBytes(256, QStringLiteral(".pdf")));
    try {
        plat::WriteFileWhole(tooLong, "x");
        ADD_FAILURE() << "no error";
    } catch (const plat::FileError& e) {
        EXPECT_TRUE(e.message().startsWith(u8("文件名太长"))) << e.what();
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(tooLong))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("File name"))) << e.what();
    }
    EXPECT_EQ(entries(dir.path()), QStringList());
}

// An older file that is read-only, or that the user may not write, is
// refused with its cause and stays as it was; a writable one keeps its mode.
TEST(FileWriter, AnOlderFileTheUserMayNotWriteIsRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u8("对账单.xls"));
    writeOld(file, "older");
    ::chmod(QFile::encodeName(file).constData(), 0444);
    try {
        plat::WriteFileWhole(file, "new");
        ADD_FAILURE() << "no error";
    } catch (const plat::FileError& e) {
        EXPECT_EQ(e.message(),
                  u8("文件\"%1\"是只读的，不能覆盖，原来的文件没有改动。").arg(QDir::toNativeSeparators(file)));
    }
    EXPECT_EQ(readAll(file), QByteArray("older"));
    EXPECT_EQ(fileMode(file), 0444u);
    EXPECT_EQ(entries(dir.path()), QStringList{QFileInfo(file).fileName()});

    if (!canBecomeOrdinaryUser()) GTEST_SKIP() << "not run as root: another user's file is not tried";
    // Someone else's file in the user's own folder: the folder would let the
    // file be replaced, the file says no.
    ::chmod(QFile::encodeName(file).constData(), 0644);
    giveToOrdinaryUser(dir.path());
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
    try {
        OrdinaryUser clerk;
        plat::WriteFileWhole(file, "new");
        ADD_FAILURE() << "no error";
    } catch (const plat::FileError& e) {
        EXPECT_TRUE(e.message().startsWith(u8("没有写入权限"))) << e.what();
    }
    EXPECT_EQ(readAll(file), QByteArray("older"));
    EXPECT_EQ(entries(dir.path()), QStringList{QFileInfo(file).fileName()});
}

// Part files of the target left by killed runs, in the naming of this
// writer and of its earlier version, are removed when the file is next
// written; those of live writers and of other files stay.
TEST(FileWriter, PartFilesOfKilledRunsGoWithTheNextWrite)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("k.pdf"));
    const QString dead = QString::number(endedPid());
    int oldNumber = 245614; // the earlier naming: six digits
    while (::kill(oldNumber, 0) == 0 || errno == EPERM)
        ++oldNumber;
    const QString longFile = dir.filePath(nameOfBytes(250, QStringLiteral(".pdf")));
    QString longStale;
    {
        plat::FileWriter w(longFile);
        longStale = w.partFileName();
    }
    longStale.replace(QStringLiteral(".%1.part").arg(::getpid()), QStringLiteral(".%1.part").arg(dead));
    const QStringList stale = {QStringLiteral("k.pdf.%1.part").arg(dead), QStringLiteral("k.pdf.%1-2.part").arg(dead),
                               QStringLiteral("k.pdf.%1.part").arg(oldNumber), QFileInfo(longStale).fileName()};
    const QStringList kept = {
        QStringLiteral("k.pdf.1.part"),                // its process lives
        QStringLiteral("k.pdf.%1-3.part").arg(dead),   // its writer holds the lock (another computer's)
        QStringLiteral("other.pdf.%1.part").arg(dead), // another file's
        QStringLiteral("k.pdf.%1.part.txt").arg(dead), // not a part file
        QStringLiteral("kk.pdf.%1.part").arg(dead),
    };
    for (const QString& name : stale + kept)
        writeOld(dir.filePath(name), "part");
    const int held = ::open(QFile::encodeName(dir.filePath(kept.at(1))).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // A writer of this process at work on the same file.
    plat::FileWriter live(file);
    live.write("live");

    plat::WriteFileWhole(file, "next");
    plat::WriteFileWhole(longFile, "next");
    QStringList left = entries(dir.path());
    for (const QString& name : stale)
        EXPECT_FALSE(left.contains(name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(left.contains(name)) << name.toStdString();
    EXPECT_TRUE(left.contains(QFileInfo(live.partFileName()).fileName()));
    live.commit();
    EXPECT_EQ(readAll(file), QByteArray("live"));
    ::close(held);
    EXPECT_EQ(readAll(longFile), QByteArray("next"));
}

// A failure, as the user reads it: the cause in Chinese, never the system's
// English alone.
TEST(FileWriter, EveryCauseReadsInChinese)
{
    for (const int error : {ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOENT, ENOTDIR, ENAMETOOLONG,
                            ELOOP, EMFILE, EBUSY, EIO, EINVAL, EXDEV, 0}) {
        const QString said = plat::FileErrorText(error, QStringLiteral("/tmp/a.pdf"), true);
        const QString first = said.section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(first.contains(u8("没有保存")) && first.contains(QStringLiteral("/tmp/a.pdf")))
            << error << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Cannot"))) << said.toStdString();
    }
}

// A link stays a link: the file it points at (through a chain, or not yet
// there) is replaced, with the older file's mode.
TEST(FileWriter, ALinkIsFollowedAndTheModeKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/data.xls"));
    writeOld(real, "older");
    ::chmod(QFile::encodeName(real).constData(), 0640);
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("one.xls"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("one.xls"), dir.filePath(QStringLiteral("two.xls"))));
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("real/new.xls")), dir.filePath(QStringLiteral("dangling.xls"))));

    plat::WriteFileWhole(dir.filePath(QStringLiteral("two.xls")), "newer");
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("two.xls"))).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("one.xls"))).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("newer"));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    plat::WriteFileWhole(dir.filePath(QStringLiteral("dangling.xls")), "made");
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("dangling.xls"))).isSymLink());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("real/new.xls"))), QByteArray("made"));
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("real"))),
              (QStringList{QStringLiteral("data.xls"), QStringLiteral("new.xls")}));
}

// A PDF cut anywhere before its end is not taken for whole.
TEST(FileWriter, APdfCutShortIsIncomplete)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.pdf"));
    {
        QPdfWriter pdf(file);
        QPainter p(&pdf);
        for (int i = 0; i < 3; ++i) {
            if (i) pdf.newPage();
            p.drawText(100, 100, u8("第%1页").arg(i + 1));
        }
    }
    EXPECT_TRUE(plat::PdfFileComplete(file));
    const QByteArray whole = readAll(file);
    // Cut short, or a block in the middle lost with the tail written.
    const std::pair<qsizetype, qsizetype> losses[] = {
        {whole.size() - 3, 3}, {whole.size() - 30, 30}, {100, whole.size() - 100}, {whole.size() / 2, 1024}};
    for (const auto& [at, n] : losses) {
        const QString part = dir.filePath(QStringLiteral("b.pdf"));
        writeOld(part, QByteArray(whole).remove(at, n));
        EXPECT_FALSE(plat::PdfFileComplete(part)) << at << "+" << n;
    }
}

// The one folder remover: links in the folder go as links, what they point
// at stays; a link or a relative name given as the folder is left.
TEST(RemoveFolder, RemovesOnlyWhatIsInsideTheFolder)
{
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top")), outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/sub/deeper")));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeOld(outside + QStringLiteral("/keep.txt"), "outside");
    writeOld(top + QStringLiteral("/a.txt"), "a");
    writeOld(top + QStringLiteral("/sub/deeper/b.txt"), "b");
    ASSERT_TRUE(QFile::link(outside, top + QStringLiteral("/sub/to-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), top + QStringLiteral("/to-file")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), top + QStringLiteral("/dangling")));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(outside, link));

    EXPECT_EQ(plat::RemoveFolder(link), QStringList{link});
    EXPECT_EQ(plat::RemoveFolder(QStringLiteral("outside")), QStringList{QStringLiteral("outside")});
    EXPECT_EQ(plat::RemoveFolder(dir.filePath(QStringLiteral("missing"))), QStringList());
    EXPECT_EQ(plat::RemoveFolder(top), QStringList());
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("link"), QStringLiteral("outside")}));
    EXPECT_EQ(entries(outside), QStringList{QStringLiteral("keep.txt")});
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep.txt")), QByteArray("outside"));
}

// What the user may not remove stays and is named; a folder of another
// user is left whole when only the user's own may go.
TEST(RemoveFolder, WhatCannotBeRemovedIsNamed)
{
    if (!canBecomeOrdinaryUser()) GTEST_SKIP() << "needs root and setpriv to act as a clerk";
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top"));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/locked")));
    writeOld(top + QStringLiteral("/free.txt"), "free");
    writeOld(top + QStringLiteral("/locked/c.txt"), "c");
    giveToOrdinaryUser(dir.path());
    EXPECT_EQ(plat::RemoveFolder(top, true), QStringList{top});
    EXPECT_TRUE(QFileInfo::exists(top + QStringLiteral("/free.txt")));

    ::chmod(QFile::encodeName(top + QStringLiteral("/locked")).constData(), 0555);
    QStringList left;
    {
        OrdinaryUser clerk;
        left = plat::RemoveFolder(top);
    }
    EXPECT_EQ(left, QStringList{top + QStringLiteral("/locked/c.txt")});
    EXPECT_EQ(readAll(top + QStringLiteral("/locked/c.txt")), QByteArray("c"));
    EXPECT_EQ(entries(top), QStringList{QStringLiteral("locked")});
}

// A private copy holds the file as it was copied: whole (a file of several
// pieces), with its journal, in a folder only this process may enter; what
// is done to the file or its name afterwards reaches none of it, and the
// folder goes with the copy, as does one a killed run left. A link beside
// the file in the journal's place is refused, naming it.
TEST(PrivateCopy, HoldsTheFileAsCopied)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u8("账套𪚥.db")), folder = dir.filePath(QStringLiteral("copies"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray bytes(5 * 1024 * 1024 / 2 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    writeOld(file, bytes);
    writeOld(file + QStringLiteral("-journal"), "journal");
    const QString stale = QStringLiteral("copy.%1.side-AbCdEf").arg(endedPid());
    ASSERT_TRUE(QDir(folder).mkdir(stale));
    {
        plat::PrivateCopy copy(file);
        copy.copyInto(folder, QStringLiteral("copy"), {QStringLiteral("-journal"), QStringLiteral("-wal")});
        writeOld(file, "rewritten");
        ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".old")));
        writeOld(file, "another");
        EXPECT_EQ(readAll(copy.fileName()), bytes);
        EXPECT_EQ(readAll(copy.fileName() + QStringLiteral("-journal")), QByteArray("journal"));
        EXPECT_FALSE(QFileInfo::exists(copy.fileName() + QStringLiteral("-wal")));
        const QStringList made = entries(folder);
        ASSERT_EQ(made.size(), 1);
        EXPECT_TRUE(made.first().startsWith(QStringLiteral("copy.%1.side-").arg(::getpid())))
            << made.first().toStdString();
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(folder + QLatin1Char('/') + made.first()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    EXPECT_EQ(entries(folder), QStringList());

    ASSERT_TRUE(QFile::remove(file + QStringLiteral("-journal")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), file + QStringLiteral("-journal")));
    try {
        plat::PrivateCopy copy(file);
        copy.copyInto(folder, QStringLiteral("copy"), {QStringLiteral("-journal")});
        ADD_FAILURE() << "copied";
    } catch (const plat::FileError& e) {
        EXPECT_EQ(e.message(), u8("\"%1-journal\"是一个符号链接，不是普通文件，不能读取。").arg(file));
    }
    EXPECT_EQ(entries(folder), QStringList());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

} // namespace

// A FIFO, a device node and a socket, and a link to one, as the target of
// a write or the file read: refused before anything opens them, naming
// them and what they are; each stays what it was, and nothing is left
// beside it. Opening never waits for the other end of a FIFO.
TEST(FileWriter, SpecialFilesAreRefusedUnopened)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u8("管道𪚥.xls"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socket = dir.filePath(QStringLiteral("s.xls"));
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, QFile::encodeName(socket).constData(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sfd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    const QString link = dir.filePath(QStringLiteral("link.xls"));
    ASSERT_TRUE(QFile::link(fifo, link));
    struct Case {
        QString file;
        const char* kind;
    };
    std::vector<Case> cases{{fifo, "命名管道"}, {socket, "套接字"}, {link, "命名管道"}};
    // A device node as root makes one (the null device's numbers).
    const QString device = dir.filePath(QStringLiteral("null.xls"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({device, "设备"});
    const QStringList before = entries(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString name = u8("\"%1\"是%2，不是普通文件，").arg(QDir::toNativeSeparators(c.file), u8(c.kind));
        try {
            plat::WriteFileWhole(c.file, "x");
            ADD_FAILURE() << "written";
        } catch (const plat::FileError& e) {
            EXPECT_EQ(e.message(), name + u8("不能写入。它没有改动。"));
        }
        try {
            plat::ReadUserFile(c.file);
            ADD_FAILURE() << "read";
        } catch (const plat::FileError& e) {
            EXPECT_EQ(e.message(), name + u8("不能读取。"));
        }
        EXPECT_THROW(plat::CheckRegularFile(c.file, false), plat::FileError);
        EXPECT_EQ(entries(dir.path()), before);
    }
    ::close(sfd);
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A regular file reads whole, or its first bytes; a folder or a name
    // that is not there is named.
    const QString file = dir.filePath(QStringLiteral("a.csv"));
    writeOld(file, "0123456789");
    EXPECT_EQ(plat::ReadUserFile(file), QByteArray("0123456789"));
    EXPECT_EQ(plat::ReadUserFile(file, 4), QByteArray("0123"));
    EXPECT_NO_THROW(plat::CheckRegularFile(dir.filePath(QStringLiteral("none.csv")), true));
    for (const auto& [name, said] : {std::pair{QStringLiteral("none.csv"), "不存在"}, {QString(), "是一个文件夹"}}) {
        try {
            plat::ReadUserFile(dir.filePath(name));
            ADD_FAILURE() << said;
        } catch (const plat::FileError& e) {
            EXPECT_TRUE(e.message().contains(u8(said))) << e.what();
        }
    }
}
