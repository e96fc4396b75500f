#pragma once
// A picture as templates store it: the graphic class ("TBitmap",
// "TJPEGImage", "TMetafile" or "TIcon") and its file bytes, kept as they
// are, and the picture block of the template format.

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

class TQelPicture {
public:
    bool isEmpty() const { return className.isEmpty(); }
    void clear()
    {
        className.clear();
        data.clear();
    }
    bool operator==(const TQelPicture& o) const { return className == o.className && data == o.data; }

    // The graphic class, empty for no picture.
    QString className;
    // The file as the class writes it (a BMP or JPEG file, the metafile or
    // the icon file), without the block's byte counts.
    QByteArray data;
};

// The picture block: a present byte, the class name (one length byte, at
// most 63 characters) and the class's data. A damaged block raises the
// library's format error.
void ReadPictureBlock(QIODevice& s, TQelPicture& picture);
void WritePictureBlock(QIODevice& s, const TQelPicture& picture);
