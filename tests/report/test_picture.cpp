// The picture block of the template format.
#include "report/common/qelerror.h"
#include "report/model/qelpicture.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray write(const TQelPicture& p)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    WritePictureBlock(b, p);
    return out;
}

// Taken by value: QBuffer needs an array it may modify, and callers can pass temporaries.
TQelPicture read(QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    TQelPicture p;
    ReadPictureBlock(b, p);
    // A reader that stops short of the block's end fails here, even if the picture compares equal.
    EXPECT_EQ(b.bytesAvailable(), 0);
    return p;
}

TEST(PictureBlock, EveryClassRoundTripsAndDamageRaises)
{
    QByteArray icon = QByteArray::fromHex("000001000100" // header, one image
                                          "10100000010020000400000016000000") +
        QByteArray(4, 'x');
    // The explicit lengths keep embedded zeros: without the 6, the bitmap's data would end at its
    // first zero, after 3 bytes.
    const TQelPicture cases[] = {
        {},
        {QStringLiteral("TBitmap"), QByteArray("BM\x06\x00\x00\x00", 6)},
        {QStringLiteral("TJPEGImage"), QByteArray()},
        {QStringLiteral("TMetafile"), QByteArray("\xd7\xcd\xc6\x9a meta", 9)},
        {QStringLiteral("TIcon"), icon},
    };
    for (const TQelPicture& p : cases) {
        const QByteArray bytes = write(p);
        EXPECT_EQ(read(bytes), p) << p.className.toStdString();
        EXPECT_EQ(write(read(bytes)), bytes);
        // Each proper prefix must raise; the empty picture is 1 byte long, so its loop has no
        // rounds.
        for (int cut = 1; cut < bytes.size(); ++cut)
            EXPECT_THROW(read(bytes.left(cut)), EQelError) << p.className.toStdString() << " cut at " << cut;
    }
    EXPECT_EQ(write({}), QByteArray(1, '\0'));
    // A class name not among the cases above, with nothing after it, raises too.
    EXPECT_THROW(read(QByteArray("\x01\x04TFoo", 6)), EQelError);
}

} // namespace
