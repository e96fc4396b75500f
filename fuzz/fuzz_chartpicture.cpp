// Feeds arbitrary bytes to the chart picture reader: it must decode them or
// refuse them with an empty image, and a decoded picture must write and read
// back to the same image and to the same bytes as its first writing.
#include "report/cells/qelchart.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QImage image;
    if (!QelDecodeChartMetafile(bytes, image)) {
        if (!image.isNull()) __builtin_trap();
        return 0;
    }
    if (image.isNull()) __builtin_trap();
    const QByteArray once = QelChartMetafile(image);
    QImage again;
    if (!QelDecodeChartMetafile(once, again) || again != image) __builtin_trap();
    if (QelChartMetafile(again) != once) __builtin_trap();
    return 0;
}
