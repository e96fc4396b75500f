// The line painter, colours, frames of views and pictures.
#include "report/common/qelerror.h"
#include "report/model/qeldraw.h"
#include "report/model/qelgraphic.h"
#include "report/model/qelpagebase.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A white image with one line drawn in black by the line painter.
QImage drawLine(int style, QPoint a, QPoint b, int width = 1, QSize size = QSize(40, 40))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // One painter object shared by the program, which keeps canvas, pen and style between calls.
    // Each drawing therefore sets all of them again.
    TQELDraw& d = QelDraw();
    d.Canvas = &p;
    d.GetPen() = QPen(Qt::black, width);
    d.SetLineStyle(quint8(style));
    d.MoveTo(a.x(), a.y());
    d.LineTo(b.x(), b.y());
    // The QPainter is local to this function, so the shared object must let go of it before it is
    // destroyed.
    d.Canvas = nullptr;
    return img;
}

bool dark(const QImage& img, int x, int y)
{
    // The middle of the grey scale: black gives 0 and white 255. The point has to lie inside the
    // image.
    return qGray(img.pixel(x, y)) < 128;
}

// The row y as '#' and '.'.
std::string row(const QImage& img, int y, int from, int to)
{
    // `from` is included and `to` is not, so the text has to - from characters.
    std::string s;
    for (int x = from; x < to; ++x)
        s += dark(img, x, y) ? '#' : '.';
    return s;
}

std::string column(const QImage& img, int x, int from, int to)
{
    std::string s;
    for (int y = from; y < to; ++y)
        s += dark(img, x, y) ? '#' : '.';
    return s;
}

int darkCount(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += dark(img, x, y);
    return n;
}

// The end point is not painted: a solid line from 0 to 30 marks x 0 to 29. Style 2 repeats three
// on, three off five times over these 30 pixels, so its row ends in five dots, three of the last
// gap and two beyond the line. Style 5 draws nothing.
TEST(LinePainter, StylesOnAThirtyPixelLine)
{
    struct Case {
        int style;
        const char* pixels; // x 0..31 of row 5
    } cases[] = {
        {0, "##############################.."}, {1, "#####################..........."},
        {2, "###...###...###...###...###....."}, {3, "###############......###........"},
        {4, "###############...###...###....."}, {5, "................................"},
    };
    for (const Case& c : cases) {
        const QImage img = drawLine(c.style, {0, 5}, {30, 5});
        EXPECT_EQ(row(img, 5, 0, 32), c.pixels) << "style " << c.style;
        // A pen one pixel wide must not spill into the row above.
        EXPECT_EQ(row(img, 4, 0, 32), std::string(32, '.')) << "style " << c.style;
    }
}

TEST(LinePainter, DoubleLineAndDirections)
{
    // A vertical double line lies at x - 1 and x + 1.
    QImage img = drawLine(6, {10, 0}, {10, 20});
    // Twenty marks for a line from 0 to 20, the end point again left out, with the middle column
    // blank.
    EXPECT_EQ(column(img, 9, 0, 22), std::string(20, '#') + "..");
    EXPECT_EQ(column(img, 11, 0, 22), std::string(20, '#') + "..");
    EXPECT_EQ(column(img, 10, 0, 22), std::string(22, '.'));
    img = drawLine(6, {0, 10}, {20, 10});
    EXPECT_EQ(row(img, 9, 0, 22), std::string(20, '#') + "..");
    EXPECT_EQ(row(img, 10, 0, 22), std::string(22, '.'));

    // Right to left: dashes start at the start point.
    img = drawLine(2, {30, 5}, {0, 5});
    // The pattern runs leftwards from x = 30: the first dash covers 30 to 28, the last one 6 to 4,
    // and the gap from 3 to 1 ends the line.
    EXPECT_EQ(row(img, 5, 0, 32), "....###...###...###...###...###.");

    // A dashed vertical line downwards.
    img = drawLine(2, {5, 0}, {5, 30});
    EXPECT_EQ(column(img, 5, 0, 32), "###...###...###...###...###.....");

    // A diagonal from top-right to bottom-left stays on its own course.
    img = drawLine(1, {30, 0}, {0, 30});
    EXPECT_TRUE(dark(img, 30, 0) || dark(img, 29, 1));
    // Swapping the ends into a top-left to bottom-right order would draw the other diagonal, and
    // that one passes through this corner.
    EXPECT_FALSE(dark(img, 0, 0));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (dark(img, x, y)) {
                // On this diagonal x + y is 30, and a pixel may be off by one through rounding.
                EXPECT_LE(std::abs(x + y - 30), 1) << x << "," << y;
            }
    // The loop above would also pass on a blank image, so some pixels must have been drawn.
    EXPECT_GT(darkCount(img), 10);
}

TEST(LinePainter, WidePenAndNoCanvas)
{
    // A wide pen draws wide dashes.
    const QImage img = drawLine(2, {2, 10}, {32, 10}, 3);
    // Three pixels wide means rows 9 to 11 around the line's row 10. At x = 7 the first gap must
    // show; a dash stretched to nine pixels from x = 2 would cover it.
    EXPECT_TRUE(dark(img, 3, 9) && dark(img, 3, 10) && dark(img, 3, 11));
    EXPECT_FALSE(dark(img, 7, 10));
    // Without a canvas nothing happens.
    TQELDraw& d = QelDraw();
    // There is nothing to compare here: the test passes if the calls return without a canvas.
    d.Canvas = nullptr;
    d.MoveTo(0, 0);
    d.LineTo(10, 10);
}

TEST(Colours, WindowsValuesConvertOnce)
{
    EXPECT_EQ(QelToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(QelToQColor(0xFF0000), QColor(0, 0, 255));
    // Windows keeps red in the lowest byte, so 0x123456 is red 0x56, green 0x34 and blue 0x12.
    // Converting twice would swap red and blue back.
    EXPECT_EQ(QelToQColor(0x123456), QColor(0x56, 0x34, 0x12));
    // No colour becomes full transparency, and a transparent colour turns back into clNone below,
    // so the value survives the round trip.
    EXPECT_EQ(QelToQColor(clNone).alpha(), 0);
    EXPECT_EQ(QelToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(QelFromQColor(QColor(0x56, 0x34, 0x12)), 0x123456);
    EXPECT_EQ(QelFromQColor(QColor(Qt::transparent)), clNone);
}

TEST(Colours, ShadeDarkensIncludingTheEdges)
{
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // The numbers are left, top, right and bottom, with the last two included: (5, 5) is
        // shaded and (6, 6) is not. As width and height they would reach 6.
        ShadeRect(p, {2, 2, 5, 5});
    }
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(0xCD, 0xD7, 0xE2));
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(0xCD, 0xD7, 0xE2));
    EXPECT_EQ(QColor(img.pixel(6, 6)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(Qt::white));
}

// ---- Pictures

QByteArray encoded(const char* format, QColor color, QSize size = QSize(4, 3))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // A format this Qt cannot write is reported here, not later as a failed load. EXPECT is used
    // because ASSERT works only in functions that return void.
    EXPECT_TRUE(img.save(&buf, format)) << format;
    return out;
}

// An enhanced metafile header whose frame is 2540 x 1270 (0.01 mm).
QByteArray emfHeader()
{
    QByteArray b(88, '\0');
    // Writes the lowest byte first, as Windows files store numbers: 2540 is 0x09EC and goes in as
    // EC 09 00 00.
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(0, 1);
    put(4, 88);
    // The right and bottom of the frame; left and top stay 0. 2540 hundredths of a millimetre are
    // one inch, so the picture measures 96 x 48 pixels at 96 per inch.
    put(32, 2540);
    put(36, 1270);
    put(40, 0x464D4520);
    return b;
}

TQelPicture load(const QByteArray& bytes, const QString& ext)
{
    // QBuffer works on a QByteArray it may change, so the constant argument is copied first.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TQelPicture p;
    LoadPictureFromStream(&p, buf, ext);
    return p;
}

TEST(Pictures, FormatsTableAndExtensions)
{
    // Starts with an entry of its own to show that GetExtensions replaces the list and does not
    // add to it.
    QStringList exts{QStringLiteral("stale")};
    TQELFileFormatsList::GetExtensions(exts);
    EXPECT_EQ(exts.join(QLatin1Char(',')), QStringLiteral("wmf,emf,ico,bmp,jpg"));
    EXPECT_EQ(TQELFileFormatsList::FindExtension(QStringLiteral("JPG")), QStringLiteral("TJPEGImage"));
    EXPECT_EQ(TQELFileFormatsList::FindExtension(QStringLiteral("Emf")), QStringLiteral("TMetafile"));
    // Letter case does not matter, but the spelling does: "jpg" is in the table and "jpeg" is not.
    EXPECT_TRUE(TQELFileFormatsList::FindExtension(QStringLiteral("jpeg")).isEmpty());
}

TEST(Pictures, EachKindLoadsDecodesAndDraws)
{
    struct Case {
        const char* ext;
        QByteArray bytes;
        const char* cls;
        QSize size;
    } cases[] = {
        {"bmp", encoded("BMP", Qt::red), "TBitmap", {4, 3}},
        {"JPG", encoded("JPEG", Qt::red, {16, 16}), "TJPEGImage", {16, 16}},
        {"ico", encoded("ICO", Qt::red, {16, 16}), "TIcon", {16, 16}},
        {"emf", emfHeader(), "TMetafile", {96, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const TQelPicture p = load(c.bytes, QString::fromLatin1(c.ext));
        EXPECT_EQ(p.className, QString::fromLatin1(c.cls));
        // The file's bytes are kept as they came, not encoded again, so saving a template cannot
        // degrade a JPEG.
        EXPECT_EQ(p.data, c.bytes);
        EXPECT_EQ(QelPictureSize(p), c.size);

        QImage canvas(40, 40, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            // The painter ends with this block, before the pixels are read.
            QPainter painter(&canvas);
            QelDrawPicture(painter, QRect(10, 10, 20, 20), p);
        }
        if (p.className == QLatin1String("TMetafile")) {
            // No metafile renderer: a grey placeholder frame.
            EXPECT_TRUE(QelPictureImage(p).isNull());
            EXPECT_EQ(QColor(canvas.pixel(10, 20)), QColor(0x80, 0x80, 0x80));
            EXPECT_EQ(QColor(canvas.pixel(15, 25)), QColor(Qt::white));
        } else {
            const QColor mid(canvas.pixel(20, 20));
            // Limits instead of pure red, because JPEG does not keep colours exactly.
            EXPECT_GT(mid.red(), 200);
            EXPECT_LT(mid.green(), 60);
        }
        EXPECT_EQ(QColor(canvas.pixel(5, 5)), QColor(Qt::white));
    }

    // A placeable Windows metafile: box 0..1440 x 0..720 at 1440 per inch.
    QByteArray wmf = QByteArray::fromHex("d7cdc69a000000000000a005d002a00500000000");
    wmf += QByteArray(8, '\0');
    const TQelPicture p = load(wmf, QStringLiteral("wmf"));
    // The box is one inch by half an inch, which gives 96 x 48 at 96 pixels per inch.
    EXPECT_EQ(QelPictureSize(p), QSize(96, 48));
}

// A load either succeeds or throws and leaves the target as it was. The first two rows hold intact
// pictures and fail on the extension alone; the others have an accepted extension and data that
// cannot be read.
TEST(Pictures, DamageAndUnknownExtensionsRaiseAndLeaveThePicture)
{
    const QByteArray bmp = encoded("BMP", Qt::blue, {8, 8});
    const QByteArray jpg = encoded("JPEG", Qt::blue, {8, 8});
    struct Case {
        const char* ext;
        QByteArray bytes;
    } bad[] = {
        {"jpeg", jpg},
        {"gif", bmp},
        {"bmp", bmp.left(20)},
        {"bmp", QByteArray("BM") + QByteArray(60, '\xff')},
        {"jpg", QByteArray("\xff\xd8\xff\xe0 not a jpeg")},
        {"ico", QByteArray::fromHex("0000010001001010000001002000ffffff7f16000000")},
        {"emf", QByteArray(40, '\x01')},
        {"wmf", QByteArray()},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.ext);
        QByteArray bytes = c.bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        // Filled beforehand, so that a loader which cleared or half wrote the target before
        // failing would be noticed.
        TQelPicture p{QStringLiteral("TBitmap"), bmp};
        EXPECT_THROW(LoadPictureFromStream(&p, buf, QString::fromLatin1(c.ext)), EQelError);
        EXPECT_EQ(p.data, bmp);
    }
    try {
        load(jpg, QStringLiteral("jpeg"));
        // Reached only if load did not throw.
        FAIL();
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown picture file extension (.jpeg)"));
    }

    // Damaged data kept in a template decodes to nothing and draws without harm.
    QImage canvas(20, 20, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (const Case& c : bad) {
        for (const char* cls : {"TBitmap", "TJPEGImage", "TIcon", "TMetafile"}) {
            const TQelPicture p{QString::fromLatin1(cls), c.bytes};
            // The two intact pictures are left out, because under some class name they can still
            // be decoded.
            if (c.bytes != bmp && c.bytes != jpg) {
                EXPECT_TRUE(QelPictureImage(p).isNull()) << cls << " " << c.ext;
            }
            // The size is not checked; the call just has to survive the damaged data.
            QelPictureSize(p);
            QelDrawPicture(painter, QRect(0, 0, 20, 20), p);
        }
    }
}

TEST(Pictures, FieldsAndCopies)
{
    const QByteArray bmp = encoded("BMP", Qt::green);
    TQelPicture p;
    // Neither a null field value nor a null target may raise an error, and p is still empty after
    // both calls.
    LoadPictureFromField(&p, QVariant(), QStringLiteral("bmp"));
    LoadPictureFromField(nullptr, QVariant(bmp), QStringLiteral("bmp"));
    EXPECT_TRUE(p.isEmpty());
    LoadPictureFromField(&p, QVariant(bmp), QStringLiteral("BMP"));
    EXPECT_EQ(p.className, QStringLiteral("TBitmap"));
    EXPECT_EQ(p.data, bmp);

    TQelPicture copy;
    CopyPicture(&copy, p);
    EXPECT_EQ(copy, p);
    TQelPicture fromEmpty;
    CopyPicture(&fromEmpty, TQelPicture());
    // Copying an empty picture still gives the target a class name, so a name alone does not mean
    // that there is a picture.
    EXPECT_EQ(fromEmpty.className, QStringLiteral("TBitmap"));
    EXPECT_TRUE(fromEmpty.data.isEmpty());
}

} // namespace

namespace {

// Puts `v` at (10, 10), 30 x 20, framed right and left, filled green.
void frame(TQelView& v)
{
    // The right edge comes to 40 and the bottom to 30; the pixel checks below count from these.
    v.Left = 10;
    v.Top = 10;
    v.Width = 30;
    v.Height = 20;
    v.FrameTyp = 1 | 4; // right and left
    v.FillColor = 0x00FF00;
}

// What `paint` draws on a 60 x 50 image of `ground`, printing or on screen.
QImage drawn(bool printing, Qt::GlobalColor ground, const std::function<void(QPainter&)>& paint)
{
    // A global switch that the drawing code reads. It is set before painting and turned off again,
    // so the tests that follow draw as on screen.
    QelPrintMode = printing;
    QImage img(60, 50, QImage::Format_RGB32);
    img.fill(ground);
    QPainter p(&img);
    paint(p);
    QelPrintMode = false;
    return img;
}

TEST(ViewDrawing, FrameAndCornerMarks)
{
    TQelView v;
    frame(v);
    v.FrameColor = 0x0000FF;
    auto draw = [&](bool printing) { return drawn(printing, Qt::white, [&](QPainter& p) { v.DrawFrame(p); }); };
    QImage img = draw(true);
    EXPECT_EQ(QColor(img.pixel(10, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(40, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(25, 9)), QColor(Qt::white)); // top not framed

    // The designer's corner marks, nothing of them printed.
    v.FrameTyp = 0;
    img = draw(false);
    // One pixel on each arm of the top-left mark, along the top and down the side. The arm has
    // ended before x = 15.
    EXPECT_EQ(QColor(img.pixel(13, 10)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(10, 12)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(15, 10)), QColor(Qt::white));
    img = draw(true);
    EXPECT_EQ(QColor(img.pixel(13, 10)), QColor(Qt::white));

    // A double frame: frame colour, fill, frame colour.
    v.FrameTyp = 8;
    // Frame styles are numbered differently from the line painter's: here 5 is the double line,
    // while SetLineStyle(5) draws nothing and 6 is double.
    v.FrameStyle = 5;
    v.FillColor = 0x00FF00;
    img = draw(true);
    EXPECT_EQ(QColor(img.pixel(25, 9)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(25, 10)), QColor(Qt::green));
    EXPECT_EQ(QColor(img.pixel(25, 11)), QColor(Qt::red));
}

TEST(ViewDrawing, BackgroundInsideTheFrame)
{
    TQelView v;
    frame(v);
    // The frame's width is split over both sides of the edge: 10 + 1 = 11 on the left and 40 - 2 =
    // 38 on the right. Top and bottom are not framed and keep 10 and 30.
    v.FrameWidth = 3; // a = 1, b = 2
    auto draw = [&](bool printing) {
        // A blue ground tells a white fill from no fill at all, which the clNone checks need.
        return drawn(printing, Qt::blue, [&](QPainter& p) {
            v.BeginDraw();
            v.DrawBackground(p);
            v.EndDraw();
        });
    };
    // On screen the rectangle inside the frame: (11, 10) to (38, 30).
    QImage img = draw(false);
    EXPECT_EQ(QColor(img.pixel(10, 20)), QColor(Qt::blue));
    EXPECT_EQ(QColor(img.pixel(11, 20)), QColor(Qt::green));
    EXPECT_EQ(QColor(img.pixel(38, 20)), QColor(Qt::green));
    EXPECT_EQ(QColor(img.pixel(39, 20)), QColor(Qt::blue));
    EXPECT_EQ(QColor(img.pixel(25, 30)), QColor(Qt::green));
    // Printed: the bounds.
    img = draw(true);
    // In print the frame is not taken off: the fill covers the full width of 30, columns 10 to 39.
    EXPECT_EQ(QColor(img.pixel(10, 20)), QColor(Qt::green));
    EXPECT_EQ(QColor(img.pixel(39, 20)), QColor(Qt::green));
    EXPECT_EQ(QColor(img.pixel(40, 20)), QColor(Qt::blue));
    // clNone: white on screen, nothing printed.
    v.FillColor = clNone;
    EXPECT_EQ(QColor(draw(false).pixel(25, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(draw(true).pixel(25, 20)), QColor(Qt::blue));
}

} // namespace
