/*
 * Loads, copies, measures and draws pictures kept as a class name plus the undecoded bytes of
 * their file. The extension selects the class, and the class in turn selects the Qt decoder, so
 * the content is never used to guess a format. Loading decodes a raster image once just to prove
 * it valid; drawing decodes it again from the stored bytes. Metafiles are checked and measured by
 * their headers alone and are drawn as a crossed frame.
 */
#include "qelgraphic.h"

#include "qeldraw.h"
#include "report/common/qelerror.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QVariant>
#include <cmath>

namespace {

const QString kBitmap = QStringLiteral("TBitmap");
const QString kJpeg = QStringLiteral("TJPEGImage");
const QString kMetafile = QStringLiteral("TMetafile");
const QString kIcon = QStringLiteral("TIcon");

quint32 u32(const QByteArray& b, int at)
{
    // Each byte goes through quint8 first, as a signed char of 0x80 or more would otherwise spread
    // its sign over the upper bits. The caller must make sure that at + 3 lies within the data.
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16) |
        (quint32(quint8(b[at + 3])) << 24);
}

qint16 i16(const QByteArray& b, int at)
{
    return qint16(quint16(quint8(b[at])) | (quint16(quint8(b[at + 1])) << 8));
}

bool isEmf(const QByteArray& b)
{
    // The length is tested first so that the reads stay inside the array; it also covers the frame
    // fields QelPictureSize() takes from offsets 24 to 39.
    return b.size() >= 88 && u32(b, 0) == 1 && u32(b, 40) == 0x464D4520;
}

bool isPlaceableWmf(const QByteArray& b)
{
    return b.size() >= 22 && u32(b, 0) == 0x9AC6CDD7;
}

QImage decode(const QByteArray& data, const char* format)
{
    if (data.isEmpty()) return {};
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, format);
    // With detection off, JPEG bytes under a bmp extension fail to decode instead of being stored
    // under the wrong class.
    reader.setDecideFormatFromContent(false);
    // A small file may claim a huge image: refused beyond this many MB.
    reader.setAllocationLimit(QelPictureAllocationLimitMB);
    return reader.read();
}

const char* formatOf(const QString& cls)
{
    if (cls == kBitmap) return "BMP";
    if (cls == kJpeg) return "JPEG";
    if (cls == kIcon) return "ICO";
    // Null stands for a class with no raster decoder, metafiles among them; callers must test for
    // it before decoding.
    return nullptr;
}

} // namespace

const QList<TFileFormat>& TQELFileFormatsList::Formats()
{
    static const QList<TFileFormat> formats = {
        {kMetafile, QStringLiteral("wmf"), QStringLiteral("Metafiles"), 0},
        {kMetafile, QStringLiteral("emf"), QStringLiteral("Enhanced Metafiles"), 0},
        {kIcon, QStringLiteral("ico"), QStringLiteral("Icons"), 0},
        {kBitmap, QStringLiteral("bmp"), QStringLiteral("Bitmaps"), 0},
        {kJpeg, QStringLiteral("jpg"), QStringLiteral("jpg;jpeg"), 0},
    };
    return formats;
}

QString TQELFileFormatsList::FindExtension(const QString& ext)
{
    const QString lower = ext.toLower();
    for (const TFileFormat& f : Formats())
        if (f.Extension == lower) return f.GraphicClass;
    return {};
}

void TQELFileFormatsList::GetExtensions(QStringList& list)
{
    list.clear();
    for (const TFileFormat& f : Formats())
        list << f.Extension;
}

void LoadPictureFromStream(TQelPicture* picture, QIODevice& stream, const QString& ext)
{
    if (!picture) return;
    // Done before the checks that can throw, so an empty picture has this class even after a
    // failed load.
    if (picture->isEmpty()) picture->className = kBitmap;
    const QString cls = TQELFileFormatsList::FindExtension(ext);
    if (cls.isEmpty()) throw EQelError(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    // The stream must be seekable: it is read from its beginning, wherever its position was.
    if (!stream.isOpen() || stream.isSequential() || !stream.seek(0))
        throw EQelError(QStringLiteral("Stream read error"));
    const QByteArray data = stream.readAll();
    if (cls == kMetafile) {
        if (!isEmf(data) && !isPlaceableWmf(data)) throw EQelError(QStringLiteral("Metafile is not valid"));
    } else if (decode(data, formatOf(cls)).isNull()) {
        if (cls == kBitmap) throw EQelError(QStringLiteral("Bitmap image is not valid"));
        if (cls == kIcon) throw EQelError(QStringLiteral("Icon image is not valid"));
        throw EQelError(QStringLiteral("JPEG error #53"));
    }
    // Set only after the data has passed its check, so a picture that already had content keeps it
    // when loading throws.
    picture->className = cls;
    picture->data = data;
}

void LoadPictureFromField(TQelPicture* picture, const QVariant& field, const QString& ext)
{
    if (!picture || !field.isValid() || field.isNull()) return;
    // The buffer works on this array without owning it, so the array must outlive the buffer.
    QByteArray bytes = field.toByteArray();
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    LoadPictureFromStream(picture, buf, ext);
}

void CopyPicture(TQelPicture* dest, const TQelPicture& source)
{
    if (!dest) return;
    if (dest->isEmpty()) {
        dest->className = kBitmap;
        dest->data.clear();
    }
    // An empty source never wipes a filled destination; an empty destination is left as a TBitmap
    // without data.
    if (source.isEmpty()) return;
    *dest = source;
}

QImage QelPictureImage(const TQelPicture& picture)
{
    const char* format = formatOf(picture.className);
    return format ? decode(picture.data, format) : QImage();
}

QSize QelPictureSize(const TQelPicture& picture)
{
    if (picture.className == kMetafile) {
        const QByteArray& b = picture.data;
        if (isEmf(b)) {
            // The frame in 0.01 mm.
            const double w = qint32(u32(b, 32)) - qint32(u32(b, 24));
            const double h = qint32(u32(b, 36)) - qint32(u32(b, 28));
            // 2540 units of 0.01 mm make an inch, so a frame 21000 units wide gives 793.7, rounded
            // to 794 pixels at 96 per inch.
            return QSize(int(std::lround(w * 96 / 2540)), int(std::lround(h * 96 / 2540)));
        }
        if (isPlaceableWmf(b)) {
            // Read as unsigned, so values above 32767 stay positive. Zero would divide by nothing
            // below and gives an empty size instead.
            const int inch = quint16(i16(b, 14));
            if (inch <= 0) return {};
            const double w = i16(b, 10) - i16(b, 6), h = i16(b, 12) - i16(b, 8);
            // A box 2880 units wide at 1440 units per inch gives 192 pixels.
            return QSize(int(std::lround(w * 96 / inch)), int(std::lround(h * 96 / inch)));
        }
        return {};
    }
    if (const char* format = formatOf(picture.className)) {
        QBuffer buf;
        buf.setData(picture.data);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, format);
        reader.setDecideFormatFromContent(false);
        const QSize size = reader.size();
        // The reader can often tell the size without decoding the pixels; the full decode is the
        // fallback when it cannot.
        return size.isValid() ? size : QelPictureImage(picture).size();
    }
    return {};
}

void QelDrawPicture(QPainter& painter, const QRect& rect, const TQelPicture& picture)
{
    if (picture.isEmpty() || rect.isEmpty()) return;
    const QImage image = QelPictureImage(picture);
    if (!image.isNull()) {
        painter.drawImage(rect, image);
        return;
    }
    // Reached when there are bytes but no image, as with a metafile: a grey frame with both
    // diagonals marks the place.
    if (picture.data.isEmpty()) return;
    painter.save();
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(Qt::NoBrush);
    const QPoint tl = rect.topLeft(), br = rect.bottomRight();
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so both are
    // reduced by 1 to stay inside rect.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    QelDrawLine(painter, tl, br);
    QelDrawLine(painter, QPoint(br.x(), tl.y()), QPoint(tl.x(), br.y()));
    painter.restore();
}
