// Feeds arbitrary bytes to the language definitions' XML reader: each input
// must load or raise "Invalid file format", leave the stream where it was,
// and give a tree whose attributes read; a definition applied to the
// tokenizer must do the same.
#include "designer/qellanguages.h"
#include "designer/qelsyntaxmemo.h"
#include "report/common/qelerror.h"

#include <QBuffer>
#include <cstdint>

namespace {

void walk(TQelXMLItem* item, int& seen)
{
    if (++seen > 1'000'000) __builtin_trap();
    (void)item->Prop(QStringLiteral("text"));
    (void)item->Prop(item->Name);
    for (int i = 0; i < item->Count(); ++i) {
        if (item->Item(i)->Parent != item) __builtin_trap();
        walk(item->Item(i), seen);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(0);
    TQelXMLDocument doc;
    try {
        doc.LoadFromStream(buffer);
        int seen = 0;
        walk(doc.Root(), seen);
    } catch (const EQelError& e) {
        if (e.message() != QStringLiteral("Invalid file format")) __builtin_trap();
    }
    if (buffer.pos() != 0) __builtin_trap();

    TQelfsParser parser;
    try {
        parser.ApplyDefinition(QString::fromUtf8(bytes));
    } catch (const EQelError& e) {
        if (e.message() != QStringLiteral("Invalid file format")) __builtin_trap();
    }
    return 0;
}
