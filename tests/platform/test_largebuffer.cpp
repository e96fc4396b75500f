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
