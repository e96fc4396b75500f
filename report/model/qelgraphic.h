#pragma once
// Pictures: loading by file extension, copying, decoding and drawing.
// Bitmaps, JPEG images and icons are decoded by Qt's image readers;
// metafiles are kept as their bytes and drawn as a placeholder frame, since
// this platform has no metafile renderer.

#include "qelpicture.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QIODevice;
class QPainter;
class QRect;
class QVariant;

struct TFileFormat {
    QString GraphicClass; // "TMetafile", "TIcon", "TBitmap", "TJPEGImage"
    QString Extension;    // lower case
    QString Description;
    int DescriptionResId = 0;
};

class TQELFileFormatsList {
public:
    // wmf, emf, ico, bmp, jpg in this order.
    static const QList<TFileFormat>& Formats();
    // The graphic class of an extension (case-insensitive), empty for none.
    static QString FindExtension(const QString& ext);
    // Clears the list and adds the extensions in table order.
    static void GetExtensions(QStringList& list);
};

// Loads the whole stream as a picture of the class the extension names.
// Nothing without a picture. An unknown extension raises
// "Unknown picture file extension (.ext)", unreadable data raises too; the
// picture is then unchanged.
void LoadPictureFromStream(TQelPicture* picture, QIODevice& stream, const QString& ext);
// The same from a blob field's value; a null or invalid value does nothing.
void LoadPictureFromField(TQelPicture* picture, const QVariant& field, const QString& ext);
// Dest becomes a copy of source; an empty source leaves dest an empty bitmap.
void CopyPicture(TQelPicture* dest, const TQelPicture& source);

// Pictures are decoded only when their pixels need at most this many MB.
inline constexpr int QelPictureAllocationLimitMB = 128;

// The decoded image of a bitmap, JPEG or icon picture; a null image for a
// metafile, an empty picture or damaged data.
QImage QelPictureImage(const TQelPicture& picture);
// Size in pixels: of the image, or of a metafile from its header (EMF
// frame, or the placeable header's box and units per inch); empty when
// unknown.
QSize QelPictureSize(const TQelPicture& picture);
// Draws the picture stretched into the rectangle; a metafile (or a picture
// that cannot be decoded) draws a grey placeholder frame with its diagonals.
void QelDrawPicture(QPainter& painter, const QRect& rect, const TQelPicture& picture);
