// The one file writer: a part file beside the target moved over it whole,
// links followed, the older file's mode kept, every failure leaving the
// older file and naming its cause.
#include "../support/fulldisk.h"
#include "platform/filewriter.h"
#include "platform/utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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
    if (::geteuid() == 0) GTEST_SKIP() << "run as root: permissions are not checked";
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    writeOld(locked + QStringLiteral("/old.xls"), "older");
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    try {
        plat::WriteFileWhole(locked + QStringLiteral("/old.xls"), "new");
        ADD_FAILURE() << "no error";
    } catch (const plat::FileError& e) {
        EXPECT_TRUE(e.message().startsWith(u8("没有写入权限"))) << e.what();
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    EXPECT_EQ(readAll(locked + QStringLiteral("/old.xls")), QByteArray("older"));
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

} // namespace
