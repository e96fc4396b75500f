// Feeds arbitrary bytes to the RTF reader: it must read them or refuse them,
// and what it read must write, read and write again to the same bytes.
#include "report/common/rtf.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument doc;
    if (!QelReadRtf(bytes, doc)) {
        if (!doc.isEmpty()) __builtin_trap();
        return 0;
    }
    const QByteArray once = QelWriteRtf(doc);
    QTextDocument again;
    if (!QelReadRtf(once, again)) __builtin_trap();
    const QByteArray twice = QelWriteRtf(again);
    if (twice != once) {
        if (qEnvironmentVariableIsSet("FUZZ_RTF_SHOW")) fprintf(stderr, "once:\n%s\ntwice:\n%s\n", once.constData(), twice.constData());
        __builtin_trap();
    }
    return 0;
}
