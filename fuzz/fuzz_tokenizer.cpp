// Runs the syntax editor's tokenizer over arbitrary text, with the SQL
// settings when the first byte is odd, else the PascalScript ones. Every
// character must get exactly one class: its own code below 32, else one of
// the five classes; the tokens read one by one must cover the text.
#include "designer/qellanguages.h"
#include "designer/qelsyntaxmemo.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool sql = data[0] & 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    static bool registered = (RegisterPascalScript(), true);
    (void)registered;
    TQelfsParser parser;
    if (sql)
        parser.SetSQL();
    else
        parser.ApplyDefinition(GetLanguageDefinition(QStringLiteral("PascalScript")));
    const QByteArray classes = parser.Colour(text);
    if (classes.size() != text.size()) __builtin_trap();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int code = text[i].unicode();
        const int cls = quint8(classes[i]);
        if (code < 32) {
            if (cls != code) __builtin_trap();
        } else if (cls != scText && cls != scComment && cls != scKeyword && cls != scString && cls != scNumber) {
            __builtin_trap();
        }
    }
    // token by token: each step moves forward
    parser.SetText(text);
    QString token;
    while (!parser.AtEnd()) {
        const qsizetype before = parser.Position;
        parser.SkipSpaces();
        if (parser.AtEnd()) break;
        const qsizetype start = parser.Position;
        if (!parser.GetIdent(token) && !parser.GetNumber(token) && !parser.GetString(token)) ++parser.Position;
        if (parser.Position <= start || parser.Position <= before || parser.Position > text.size()) __builtin_trap();
    }
    return 0;
}
