// An HTML export over an older one whose folder cannot be taken whole, is a
// link, or is written by another export at the same time, and a swap back
// that fails: the older page and folder stay byte-identical where the
// message says so, and are where it says otherwise.
#include "../support/files.h"
#include "../support/fulldisk.h"
#include "../support/ordinaryuser.h"
#include "platform/filewriter.h"
#include "platform/utf8.h"
#include "report/common/qelerror.h"
#include "report/export/bixworkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exports two sheets of `text` with a picture; the message when refused.
QString exportHtml(const QString& page, const QString& text)
{
    TBixXLSWorkbook book;
    for (int i = 0; i < 2; ++i) {
        TBixXLSWorksheet* s = book.AddSheet();
        for (int c = 0; c < 4; ++c)
            s->AddRange(c, 0, c, 0)->SetValue(text + QString::number(c));
    }
    book.Sheet(0)->AddImage(0, 1, QImage(4, 4, QImage::Format_RGB32), 1, 2);
    try {
        book.SaveAsHTML(page);
        return QString();
    } catch (const EQelError& e) {
        return e.message();
    }
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

void chmodPath(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

void chownToRoot(const QString& path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 0, 0), 0);
}

// An older export with a folder of the user's own in its folder.
class ExportFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exportHtml(page, u8("旧")).isEmpty());
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/mine")));
        writeFile(folder + QStringLiteral("/mine/notes.txt"), "kept");
    }
    void TearDown() override { plat::testing::SetRenameFault({}); }

    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("report.html"));
    const QString folder = dir.filePath(QStringLiteral("report_files"));
};

} // namespace

// As a clerk: a folder in the older folder the clerk cannot read, empty or
// write, and another user's file the clerk cannot read, are refused before
// anything moves, naming the entry and the permission that is missing.
TEST_F(ExportFolder, AnOlderFolderNotReadableWholeIsRefused)
{
    if (!canBecomeOrdinaryUser()) GTEST_SKIP() << "needs root and setpriv to act as a clerk beside another user";
    giveToOrdinaryUser(dir.path());
    struct Case {
        const char* entry;
        std::function<void(const QString&)> make;
        const char* said;
    } cases[] = {
        {"report_files/mine", [](const QString& p) { chmodPath(p, 0); }, "没有读取权限，不能读取"},
        {"report_files/rootfile.txt",
         [](const QString& p) {
             writeFile(p, "root's");
             chownToRoot(p);
             chmodPath(p, 0600);
         },
         "没有读取权限，不能读取"},
        {"report_files/mine", [](const QString& p) { chmodPath(p, 0555); }, "是只读的"},
        {"report_files/theirs",
         [](const QString& p) {
             ASSERT_TRUE(QDir().mkpath(p));
             writeFile(p + QStringLiteral("/a.txt"), "theirs");
             chownToRoot(p + QStringLiteral("/a.txt"));
             chownToRoot(p);
         },
         "没有写入权限"},
    };
    for (const Case& c : cases) {
        const QString entry = dir.filePath(QString::fromLatin1(c.entry));
        c.make(entry);
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        QString said;
        {
            OrdinaryUser clerk;
            said = exportHtml(page, u8("新"));
        }
        EXPECT_TRUE(said.contains(u8(c.said))) << c.entry << " " << said.toStdString();
        EXPECT_TRUE(said.contains(u8("\"%1\"").arg(entry))) << said.toStdString();
        EXPECT_TRUE(said.contains(u8("原来的文件没有改动"))) << said.toStdString();
        EXPECT_EQ(snapshot(dir.path()), before) << c.entry;
        EXPECT_EQ(entries(dir.path()), (QStringList{u8("report.html"), u8("report_files")})) << c.entry;
        // Undone for the next case.
        if (QFileInfo(entry).isDir() && QFileInfo(entry).ownerId() != 0)
            chmodPath(entry, 0755);
        else if (!plat::RemoveFolder(entry).isEmpty())
            QFile::remove(entry);
    }

    // Another user's file the clerk may read but not write is carried as it
    // is: the new export replaces nothing of it.
    const QString theirs = folder + QStringLiteral("/theirs.txt");
    writeFile(theirs, "readable");
    chownToRoot(theirs);
    chmodPath(theirs, 0644);
    {
        OrdinaryUser clerk;
        EXPECT_EQ(exportHtml(page, u8("新")), QString());
    }
    EXPECT_EQ(bytesOf(theirs), QByteArray("readable"));
    EXPECT_EQ(fileMode(theirs), 0644u);
    EXPECT_EQ(bytesOf(folder + QStringLiteral("/mine/notes.txt")), QByteArray("kept"));
    EXPECT_TRUE(bytesOf(folder + QStringLiteral("/Sheet0.htm")).contains(u8("新0").toUtf8()));
    EXPECT_EQ(entries(dir.path()), (QStringList{u8("report.html"), u8("report_files")}));
}

// A link in the folder's place, to another folder or to nothing, is refused
// naming it: nothing is written through it.
TEST_F(ExportFolder, ALinkInTheFolderPlaceIsRefused)
{
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    writeFile(elsewhere + QStringLiteral("/Sheet0.htm"), "someone else's page");
    ASSERT_TRUE(plat::RemoveFolder(folder).isEmpty());
    for (const QString& target : {elsewhere, dir.filePath(QStringLiteral("made"))}) {
        QFile::remove(folder);
        ASSERT_TRUE(QFile::link(target, folder));
        const QMap<QString, QByteArray> before = snapshot(dir.path());
        const QString said = exportHtml(page, u8("新"));
        EXPECT_TRUE(said.contains(u8("\"%1\"是一个符号链接").arg(folder))) << said.toStdString();
        EXPECT_TRUE(said.contains(u8("原来的文件没有改动"))) << said.toStdString();
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_EQ(QFileInfo(folder).symLinkTarget(), target);
        EXPECT_EQ(bytesOf(elsewhere + QStringLiteral("/Sheet0.htm")), QByteArray("someone else's page"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("made"))));
    }
}

// Renames failing at each step of the swap: where the older folder goes back
// the message says the older files are unchanged, and they are; where it
// cannot, both folders stay and the message says where the older one is.
TEST_F(ExportFolder, ASwapBackThatFailsKeepsBothFolders)
{
    struct Case {
        const char* what;
        std::map<int, int> faults; // the n-th rename of the page or folder: errno
        bool olderBack;
        const char* said; // %1: the page, or the folder when it names the folder
        bool folderNamed = false;
    } cases[] = {
        {"page fails, swapped back", {{2, EIO}}, true, "读写磁盘出错，文件\"%1\"没有保存。"},
        {"page fails, swap back fails", {{2, EIO}, {3, EIO}}, false, "读写磁盘出错，文件\"%1\"没有保存。"},
        {"no exchange: page fails, moved back", {{1, EINVAL}, {4, EIO}}, true, "读写磁盘出错，文件\"%1\"没有保存。"},
        {"no exchange: page fails, move back fails",
         {{1, EINVAL}, {4, EIO}, {6, EIO}},
         false,
         "读写磁盘出错，文件\"%1\"没有保存。"},
        {"no exchange: folder fails, move back fails",
         {{1, EINVAL}, {3, ENOSPC}, {4, EIO}},
         false,
         "磁盘空间不足，文件\"%1\"没有保存。",
         true},
    };
    for (const Case& c : cases) {
        const QMap<QString, QByteArray> before = snapshot(dir.path()), olderFolder = snapshot(folder);
        const QByteArray olderPage = bytesOf(page);
        int n = 0;
        plat::testing::SetRenameFault([&](const QString& from, const QString& to) {
            if (from != folder && to != folder && to != page) return 0;
            const auto it = c.faults.find(++n);
            return it == c.faults.end() ? 0 : it->second;
        });
        const QString said = exportHtml(page, u8("新"));
        plat::testing::SetRenameFault({});
        EXPECT_TRUE(said.startsWith(u8(c.said).arg(c.folderNamed ? folder : page))) << c.what << ": " << said.toStdString();
        if (c.olderBack) {
            EXPECT_TRUE(said.contains(u8("原来的文件没有改动"))) << said.toStdString();
            EXPECT_EQ(snapshot(dir.path()), before) << c.what;
            continue;
        }
        EXPECT_FALSE(said.contains(u8("原来的文件没有改动"))) << said.toStdString();
        const QStringList olders = QDir(dir.path()).entryList({QStringLiteral("report_files.*.older")}, QDir::Dirs);
        ASSERT_EQ(olders.size(), 1) << c.what << ": " << entries(dir.path()).join(QLatin1Char(' ')).toStdString();
        const QString older = dir.filePath(olders[0]);
        EXPECT_TRUE(said.contains(u8("原来的文件夹没能放回\"%1\"，它现在是\"%2\"。").arg(folder, older)))
            << said.toStdString();
        EXPECT_EQ(snapshot(older), olderFolder) << c.what;
        EXPECT_EQ(bytesOf(page), olderPage) << c.what;
        // Nothing else is left beside them: no part of the page or folder.
        QStringList rest = entries(dir.path());
        rest.removeAll(olders[0]);
        rest.removeAll(QStringLiteral("report_files"));
        EXPECT_EQ(rest, QStringList{u8("report.html")}) << c.what;
        // The older export put back by hand for the next case.
        ASSERT_TRUE(plat::RemoveFolder(folder).isEmpty());
        ASSERT_TRUE(QDir().rename(older, folder));
        ASSERT_EQ(snapshot(dir.path()), before);
    }
}

// Two exports to one target at once, the second run whole while the first
// writes its folder: the second's export stands, and the first names the
// other export as the cause.
TEST_F(ExportFolder, TwoExportsToOneTargetNameEachOther)
{
    for (const bool older : {true, false}) {
        if (!older) {
            ASSERT_TRUE(plat::RemoveFolder(folder).isEmpty());
            ASSERT_TRUE(QFile::remove(page));
        }
        QString second = QStringLiteral("not run");
        bool running = false;
        plat::testing::SetRenameFault([&](const QString&, const QString& to) {
            if (!running && second == QStringLiteral("not run") && to.endsWith(QStringLiteral("/header.htm"))) {
                running = true;
                second = exportHtml(page, u8("乙"));
            }
            return 0;
        });
        const QString first = exportHtml(page, u8("甲"));
        plat::testing::SetRenameFault({});
        EXPECT_EQ(second, QString()) << older;
        EXPECT_TRUE(first.startsWith(u8("另一次导出同时写入了文件夹\"%1\"").arg(folder))) << first.toStdString();
        EXPECT_FALSE(first.contains(u8("一个同名的文件"))) << first.toStdString();
        EXPECT_TRUE(bytesOf(folder + QStringLiteral("/Sheet0.htm")).contains(u8("乙0").toUtf8()));
        EXPECT_TRUE(bytesOf(folder + QStringLiteral("/Sheet1.htm")).contains(u8("乙0").toUtf8()));
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/mine/notes.txt")), older);
        EXPECT_EQ(entries(dir.path()), (QStringList{u8("report.html"), u8("report_files")}));
    }
}

// A swap back that fails once the new folder is in: by renames failing
// from the page on, and by the parent made read-only during the export (as
// a clerk, so the system itself refuses the renames). The older folder
// stays where the message says, and later exports to the same target leave
// it as it is.
TEST_F(ExportFolder, AnOlderFolderKeptAsideOutlivesLaterExports)
{
    // Root passes a read-only folder's permission: a clerk stands in.
    const bool asClerk = ::geteuid() == 0;
    const QMap<QString, QByteArray> olderFolder = snapshot(folder);
    const QByteArray olderPage = bytesOf(page);
    for (const bool readOnlyParent : {false, true}) {
        const char* what = readOnlyParent ? "parent made read-only" : "renames fail from the page on";
        if (readOnlyParent && asClerk) {
            if (!canBecomeOrdinaryUser()) GTEST_SKIP() << "needs setpriv to act as a clerk";
            giveToOrdinaryUser(dir.path());
        }
        std::optional<OrdinaryUser> clerk;
        if (readOnlyParent && asClerk) clerk.emplace();
        bool failing = false;
        plat::testing::SetRenameFault([&](const QString&, const QString& to) {
            if (to == page && !failing) {
                failing = true;
                if (readOnlyParent) chmodPath(dir.path(), 0555);
            }
            return failing && !readOnlyParent ? EIO : 0;
        });
        const QString said = exportHtml(page, u8("新"));
        plat::testing::SetRenameFault({});
        chmodPath(dir.path(), 0755);
        const QStringList olders = QDir(dir.path()).entryList({QStringLiteral("report_files.*.older")}, QDir::Dirs);
        ASSERT_EQ(olders.size(), 1) << what << ": " << entries(dir.path()).join(QLatin1Char(' ')).toStdString();
        const QString older = dir.filePath(olders[0]);
        EXPECT_TRUE(said.contains(u8("原来的文件夹没能放回\"%1\"，它现在是\"%2\"。").arg(folder, older)))
            << what << ": " << said.toStdString();
        EXPECT_EQ(bytesOf(page), olderPage) << what;
        for (const char* text : {"再", "又"})
            EXPECT_EQ(exportHtml(page, u8(text)), QString()) << what;
        EXPECT_EQ(snapshot(older), olderFolder) << what;
        EXPECT_TRUE(bytesOf(folder + QStringLiteral("/Sheet0.htm")).contains(u8("又0").toUtf8())) << what;
        EXPECT_EQ(entries(dir.path()), (QStringList{u8("report.html"), u8("report_files"), olders[0]})) << what;
        // Put back by hand for the next case.
        ASSERT_TRUE(plat::RemoveFolder(folder).isEmpty());
        ASSERT_TRUE(QDir().rename(older, folder));
        QFile::remove(page);
        writeFile(page, olderPage);
    }
}
