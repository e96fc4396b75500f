// The large memory stream: written past its first mappings and over what it
// holds, read back whole through a memory buffer.

#include "platform/largebuffer.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(LargeBuffer, HoldsWhatWasWrittenAcrossItsGrowth)
{
    plat::LargeBuffer b;
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    EXPECT_TRUE(b.data().isEmpty());
    QByteArray expected;
    // Pieces of odd sizes up to 20 MB: the mapping grows four times.
    for (int i = 0; expected.size() < (20 << 20); ++i) {
        const QByteArray piece(1000 + i % 4093, char('a' + i % 26));
        ASSERT_EQ(b.write(piece), piece.size());
        expected += piece;
    }
    // A place written again, as a record's end positions are.
    ASSERT_TRUE(b.seek(12345));
    ASSERT_EQ(b.write("0123456789", 10), 10);
    expected.replace(12345, 10, "0123456789");
    ASSERT_TRUE(b.seek(b.size()));
    EXPECT_FALSE(b.seek(b.size() + 1));
    EXPECT_EQ(b.size(), expected.size());
    EXPECT_EQ(b.data(), expected);

    QBuffer in;
    in.setData(b.data());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), expected);
}

// Pages are taken ahead of the writer on a thread of its own: what is
// written in large pieces, written again behind, or read while that thread
// still works, reads back as written; a buffer dropped while it works goes.
TEST(LargeBuffer, PagesTakenAheadLeaveWhatIsWritten)
{
    plat::LargeBuffer b;
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    QByteArray expected;
    for (int i = 0; expected.size() < (48 << 20); ++i) {
        QByteArray piece((i % 3 ? 3 << 20 : 70001), Qt::Uninitialized);
        for (qsizetype k = 0; k < piece.size(); ++k)
            piece[k] = char((k * 131 + i * 7) & 0xff);
        ASSERT_EQ(b.write(piece), piece.size());
        expected += piece;
        if (i % 4 == 3) {
            // Behind the writer, across a large page's edge.
            const qint64 at = expected.size() - (5 << 20) + 17;
            ASSERT_TRUE(b.seek(at));
            ASSERT_EQ(b.write("behind", 6), 6);
            expected.replace(at, 6, "behind");
            ASSERT_TRUE(b.seek(b.size()));
        }
        ASSERT_EQ(b.data().size(), expected.size());
    }
    EXPECT_EQ(b.data(), expected);

    for (int i = 0; i < 8; ++i) {
        plat::LargeBuffer dropped;
        ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
        const QByteArray piece((5 << 20) + i, 'x');
        ASSERT_EQ(dropped.write(piece), piece.size());
        EXPECT_EQ(dropped.data(), piece);
    }
}
