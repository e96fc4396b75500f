/*
 * Reads and writes a picture as a block in a binary stream: a flag byte, then, if it is not 0, a
 * length byte, a class name and the picture's bytes. The class name decides how the end of the
 * bytes is found, so reader and writer must keep the same layout for each class.
 */
#include "report/model/qelpicture.h"

#include "report/model/qelstream.h"

#include <QIODevice>
#include <algorithm>

namespace {

const char* const kPicBitmap = "TBitmap";
const char* const kPicJpeg = "TJPEGImage";
const char* const kPicMetafile = "TMetafile";
const char* const kPicIcon = "TIcon";

// An icon file: header, then its directory of images; its length is the end
// of the last image the directory names.
QByteArray readIconFile(QIODevice& s)
{
    NeedBytes(s, 6);
    const QByteArray head = ReadBytes(s, 6);
    const int count = quint8(head[4]) | (quint8(head[5]) << 8);
    if (count <= 0 || count > 256) QelStreamError();
    const QByteArray dir = ReadBytes(s, qint64(count) * 16);
    // Starts at the end of the directory, so the rest below cannot be negative. One image of 100
    // bytes at offset 22 gives an end of 122 and a rest of 100.
    qint64 end = 6 + qint64(count) * 16;
    for (int i = 0; i < count; ++i) {
        const auto u32 = [&](int at) {
            return quint32(quint8(dir[at])) | (quint32(quint8(dir[at + 1])) << 8) |
                (quint32(quint8(dir[at + 2])) << 16) | (quint32(quint8(dir[at + 3])) << 24);
        };
        // Held in 64 bits so that the sum of two large 32-bit values does not wrap.
        const qint64 size = u32(i * 16 + 8), offset = u32(i * 16 + 12);
        end = std::max(end, offset + size);
    }
    const qint64 rest = end - (6 + qint64(count) * 16);
    NeedBytes(s, rest);
    return head + dir + ReadBytes(s, rest);
}

} // namespace

void ReadPictureBlock(QIODevice& s, TQelPicture& picture)
{
    picture.clear();
    if (ReadByte(s) == 0) return;
    const int n = ReadByte(s);
    if (n > 63) QelStreamError();
    const QString cls = QString::fromLatin1(ReadBytes(s, n));
    if (cls == QLatin1String(kPicBitmap) || cls == QLatin1String(kPicJpeg)) {
        const qint32 size = ReadInt32(s);
        if (size < 0) QelStreamError();
        picture.data = ReadBytes(s, size);
    } else if (cls == QLatin1String(kPicMetafile)) {
        const qint32 size = ReadInt32(s);
        // The stored size counts its own four bytes: 104 means 100 bytes of data.
        if (size < 4) QelStreamError();
        picture.data = ReadBytes(s, size - 4);
    } else if (cls == QLatin1String(kPicIcon)) {
        picture.data = readIconFile(s);
    } else {
        QelStreamError();
    }
    picture.className = cls;
}

void WritePictureBlock(QIODevice& s, const TQelPicture& picture)
{
    if (picture.isEmpty()) {
        WriteByte(s, 0);
        return;
    }
    WriteByte(s, 1);
    // The reader refuses names longer than 63 bytes.
    const QByteArray cls = picture.className.toLatin1().left(63);
    WriteByte(s, quint8(cls.size()));
    WriteBytes(s, cls);
    if (picture.className == QLatin1String(kPicMetafile)) {
        WriteInt32(s, qint32(picture.data.size() + 4));
        WriteBytes(s, picture.data);
    } else if (picture.className == QLatin1String(kPicIcon)) {
        // No size goes before an icon; the reader works it out from the icon's directory.
        WriteBytes(s, picture.data);
    } else {
        WriteInt32(s, qint32(picture.data.size()));
        WriteBytes(s, picture.data);
    }
}
