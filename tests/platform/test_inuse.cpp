// The kind of a folder's filesystem and the marker that holds books on a
// shared network folder.
#include "../support/files.h"
#include "../support/fixture.h"
#include "platform/dates.h"
#include "platform/db.h"
#include "platform/env.h"
#include "platform/fskind.h"
#include "platform/inuse.h"
#include "platform/safety.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {

TEST(FolderKind, NetworkKindsAndLocalOnes)
{
    for (unsigned long t : {0x6969ul, 0x517Bul, 0xFF534D42ul, 0xFE534D42ul, 0x65735546ul, 0x01021997ul, 0x00C36400ul,
                            0x5346414Ful, 0x6B414653ul, 0x73757245ul, 0x01161970ul, 0x7461636Ful, 0x0BD00BD0ul})
        EXPECT_TRUE(plat::fs::isNetworkKind(t)) << std::hex << t;
    // ext4, tmpfs, btrfs, xfs, overlay, proc
    for (unsigned long t : {0xEF53ul, 0x01021994ul, 0x9123683Eul, 0x58465342ul, 0x794C7630ul, 0x9FA0ul})
        EXPECT_FALSE(plat::fs::isNetworkKind(t)) << std::hex << t;
}

class Marker : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        QDir(tmp.path()).mkpath(QStringLiteral("data/sub"));
        books = path(QStringLiteral("data/kvrdb.fdb"));
        marker = books + QStringLiteral(".inuse");
        plat::env::setComputerName(QStringLiteral("PC-A"));
        plat::env::setNow(plat::parseDateTime(QStringLiteral("2024-03-05 10:20:30")));
    }
    void TearDown() override
    {
        plat::fs::setNetworkFolder(QString());
        plat::env::setComputerName(QString());
        plat::env::setNow(QDateTime());
    }
    // Another program's marker.
    void otherMarker(const QString& computer, qint64 pid, const QString& boot = QString())
    {
        plat::BooksHolder h;
        h.computer = computer;
        h.user = QStringLiteral("clerk");
        h.pid = pid;
        h.boot = boot.isNull() ? plat::BooksMarker::self().boot : boot;
        h.since = plat::parseDateTime(QStringLiteral("2024-03-04 17:05:00"));
        ASSERT_TRUE(plat::BooksMarker::writeMarker(marker, h));
    }
    plat::BooksHolder holder()
    {
        plat::BooksHolder h;
        EXPECT_TRUE(plat::BooksMarker::readHolder(marker, &h));
        return h;
    }
    QString books, marker;
};

TEST_F(Marker, LocalFolderTakesNoMarkerAndTheTestSettingMakesOneNetwork)
{
    EXPECT_FALSE(plat::fs::isNetworkFolder(path(QStringLiteral("data"))));
    plat::BooksMarker m;
    QString refusal;
    EXPECT_EQ(m.take(books, nullptr, &refusal), plat::BooksMarker::Result::Local);
    EXPECT_FALSE(QFile::exists(marker));

    plat::fs::setNetworkFolder(path(QStringLiteral("data")));
    EXPECT_TRUE(plat::fs::isNetworkFolder(path(QStringLiteral("data"))));
    EXPECT_TRUE(plat::fs::isNetworkFolder(path(QStringLiteral("data/sub"))));
    EXPECT_FALSE(plat::fs::isNetworkFolder(tmp.path()));
    plat::fs::setNetworkFolder(QString());
    EXPECT_FALSE(plat::fs::isNetworkFolder(path(QStringLiteral("data"))));
}

TEST_F(Marker, HeldNamesItsHolderRefusesASecondAndGoesAtRelease)
{
    plat::fs::setNetworkFolder(path(QStringLiteral("data")));
    auto first = std::make_unique<plat::BooksMarker>();
    QString refusal;
    ASSERT_EQ(first->take(books, nullptr, &refusal), plat::BooksMarker::Result::Held);
    EXPECT_EQ(first->take(books, nullptr, &refusal), plat::BooksMarker::Result::Held); // again: still ours
    const plat::BooksHolder h = holder();
    EXPECT_EQ(h.computer, "PC-A");
    EXPECT_EQ(h.pid, qint64(::getpid()));
    EXPECT_FALSE(h.user.isEmpty());
    EXPECT_EQ(plat::dateTimeText(h.since), "2024-03-05 10:20:30");

    // Another computer is asked about the holder; No refuses.
    plat::env::setComputerName(QStringLiteral("PC-B"));
    plat::BooksMarker second;
    int asked = 0;
    EXPECT_EQ(second.take(
                  books, [&](const plat::BooksHolder&) { return ++asked, false; }, &refusal),
              plat::BooksMarker::Result::Refused);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(refusal,
              "账本正在被电脑【PC-A】使用（自2024-03-05 10:20起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
    EXPECT_EQ(holder().computer, "PC-A");
    // The same computer with the holder's process alive: refused, not asked.
    plat::env::setComputerName(QStringLiteral("PC-A"));
    asked = 0;
    EXPECT_EQ(second.take(
                  books, [&](const plat::BooksHolder&) { return ++asked, true; }, &refusal),
              plat::BooksMarker::Result::Refused);
    EXPECT_EQ(asked, 0);

    first.reset();
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(second.take(books, nullptr, &refusal), plat::BooksMarker::Result::Held);
}

TEST_F(Marker, GoneProgramOfThisComputerIsRemovedWithoutAsking)
{
    plat::fs::setNetworkFolder(path(QStringLiteral("data")));
    const struct {
        const char* what;
        qint64 pid;
        QString boot;
    } cases[] = {
        {"ended process", qint64(endedPid()), QString()},
        {"computer started again since", qint64(::getppid()), QStringLiteral("another-boot")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        otherMarker(QStringLiteral("PC-A"), c.pid, c.boot);
        plat::BooksMarker m;
        int asked = 0;
        QString refusal;
        EXPECT_EQ(m.take(
                      books, [&](const plat::BooksHolder&) { return ++asked, false; }, &refusal),
                  plat::BooksMarker::Result::Held)
            << refusal.toStdString();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(holder().pid, qint64(::getpid()));
        m.release();
        EXPECT_FALSE(QFile::exists(marker));
    }
    // Nothing is left aside in the folder.
    EXPECT_EQ(QDir(path(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("sub")}));
}

// An empty marker: a program stopped between making it and naming itself,
// or one a client's cache still shows after it went. A holder file that
// cannot be read names nobody: only the question removes it.
TEST_F(Marker, EmptyMarkerIsRemovedAndAnUnreadableOneAsked)
{
    plat::fs::setNetworkFolder(path(QStringLiteral("data")));
    ASSERT_TRUE(QDir().mkdir(marker));
    plat::BooksMarker m;
    QString refusal;
    int asked = 0;
    QString askedAbout;
    const auto ask = [&](const plat::BooksHolder& h) { return askedAbout = h.computer, ++asked, false; };
    EXPECT_EQ(m.take(books, ask, &refusal), plat::BooksMarker::Result::Held) << refusal.toStdString();
    EXPECT_EQ(asked, 0);
    m.release();

    ASSERT_TRUE(QDir().mkdir(marker));
    ASSERT_TRUE(writeBytesTo(marker + QStringLiteral("/holder"), "garbled"));
    EXPECT_EQ(m.take(books, ask, &refusal), plat::BooksMarker::Result::Refused);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedAbout, "?");
    EXPECT_EQ(refusal, "账本正在被电脑【?】使用（自?起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
    EXPECT_EQ(m.take(
                  books, [](const plat::BooksHolder&) { return true; }, &refusal),
              plat::BooksMarker::Result::Held);
    EXPECT_EQ(holder().computer, "PC-A");
}

TEST_F(Marker, AnotherComputersMarkerOnlyAfterTheQuestion)
{
    plat::fs::setNetworkFolder(path(QStringLiteral("data")));
    otherMarker(QStringLiteral("前台"), qint64(endedPid())); // its process number says nothing here
    plat::BooksMarker m;
    QString refusal;
    QString askedAbout;
    EXPECT_EQ(m.take(books, nullptr, &refusal), plat::BooksMarker::Result::Refused);
    EXPECT_EQ(refusal,
              "账本正在被电脑【前台】使用（自2024-03-04 17:05起）。网络文件夹上的账本同一时间只能由一台电脑打开。");
    EXPECT_EQ(m.take(
                  books, [&](const plat::BooksHolder& h) { return askedAbout = h.computer, false; }, &refusal),
              plat::BooksMarker::Result::Refused);
    EXPECT_EQ(askedAbout, "前台");
    EXPECT_EQ(holder().computer, "前台");
    EXPECT_EQ(m.take(
                  books, [&](const plat::BooksHolder&) { return true; }, &refusal),
              plat::BooksMarker::Result::Held);
    EXPECT_EQ(holder().computer, "PC-A");
}

TEST_F(Marker, ReleaseLeavesAMarkerThatIsNotOurs)
{
    plat::fs::setNetworkFolder(path(QStringLiteral("data")));
    plat::BooksMarker m;
    QString refusal;
    ASSERT_EQ(m.take(books, nullptr, &refusal), plat::BooksMarker::Result::Held);
    // Another computer removed ours after its question and took the books.
    ASSERT_TRUE(QDir(marker).removeRecursively());
    otherMarker(QStringLiteral("PC-B"), 4242);
    m.release();
    EXPECT_EQ(holder().computer, "PC-B");
}

TEST_F(Marker, AMarkerThatCannotBeMadeIsRefusedNamingIt)
{
    plat::fs::setNetworkFolder(path(QStringLiteral("data")));
    const QString missing = path(QStringLiteral("data/gone/kvrdb.fdb"));
    plat::BooksMarker m;
    QString refusal;
    EXPECT_EQ(m.take(missing, nullptr, &refusal), plat::BooksMarker::Result::Refused);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("不能在网络文件夹上建立账本的使用标记") + missing +
                                   QStringLiteral(".inuse：")))
        << refusal.toStdString();
}

TEST_F(Marker, IntegrityCheckReadsTheIndexesQuickCheckPassesOver)
{
    const QString file = path(QStringLiteral("books.fdb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_DATA_DIR "/kvrdb.fdb"), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        plat::Database d;
        ASSERT_TRUE(d.open(file));
        const QVariant cache = d.scalar(QStringLiteral("pragma cache_size"));
        EXPECT_EQ(d.integrityFault(), QString());
        EXPECT_EQ(d.scalar(QStringLiteral("pragma cache_size")), cache); // as it was
    }
    ASSERT_TRUE(breakAccountIndex(file));
    EXPECT_EQ(plat::quickCheckDatabaseFile(file, {QStringLiteral("b_atype")}), QString());
    plat::Database d;
    ASSERT_TRUE(d.open(file));
    EXPECT_TRUE(d.integrityFault().contains(QStringLiteral("missing from index b_atype_parid")))
        << d.integrityFault().toStdString();
    d.close();
    EXPECT_EQ(d.integrityFault(), "database not open");
}

} // namespace
