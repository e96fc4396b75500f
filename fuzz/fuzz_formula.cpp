// Feeds arbitrary text to the spreadsheet formula compiler: every input
// gives tokens or one of its nine messages.
#include "report/common/qelerror.h"
#include "report/export/bixformula.h"

#include <QRegularExpression>
#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The placeholder's text may hold a NUL, where the error's text ends.
    static const QRegularExpression known(QStringLiteral(
        "^(Invalid range reference \\[|Invalid cell reference \\[|Unknown operator \\[|Unknown function \\[|"
        "Invalid brackets$|Parameter without function$|Invalid number \\[|Invalid symbol \\[|Invalid string$)"));
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TBixExcelFormulaCompiler compiler;
    try {
        compiler.Compile(formula);
    } catch (const EQelError& e) {
        if (!known.match(e.message()).hasMatch()) __builtin_trap();
    }
    return 0;
}
