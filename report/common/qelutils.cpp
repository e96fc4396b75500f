/*
 * Converts lengths, splits lists, maps font-style bits, shows message boxes and expands macros.
 * Export lengths use thousandths of a millimetre as their common unit. Both ExpandMacros versions
 * rely on evalMacro, which asks the engine through QelEvaluate and turns an exception into false,
 * so one failing macro does not stop the rest.
 */
#include "qelutils.h"

#include "platform/ui.h"
#include "qelengine.h"
#include "qelerror.h"

#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace {

// Round with halves to the even neighbour.
double roundEven(double v)
{
    // Relies on the default floating-point rounding mode: 2.5 gives 2, 3.5 gives 4.
    return std::nearbyint(v);
}

const double kInchPerMm = 0.03937;

} // namespace

double PixelsToMMX(double pixels)
{
    // An inch is 254 tenths of a millimetre, so 96 pixels give 254.
    return pixels / QelPixelsPerInch * 254;
}

double PixelsToMMY(double pixels)
{
    return pixels / QelPixelsPerInch * 254;
}

int MMToPixelsX(double tenthsOfMm)
{
    // Adding a half before cutting rounds positive sizes to the nearest pixel: 100 tenths are 37.8
    // pixels, 38.3 after the addition, hence 38.
    return int(std::trunc(tenthsOfMm / 254 * QelPixelsPerInch + 0.5));
}

int MMToPixelsY(double tenthsOfMm)
{
    return int(std::trunc(tenthsOfMm / 254 * QelPixelsPerInch + 0.5));
}

double ThousandthsToUnit(double thousandths, int unit)
{
    const double mm = thousandths / 1000;
    switch (unit) {
    case luPixels:
        return roundEven(mm * kInchPerMm * QelPixelsPerInch);
    case luInches:
        return mm * kInchPerMm;
    case luMillimetres:
        return mm;
    default:
        return thousandths;
    }
}

int UnitToThousandths(double value, int unit)
{
    switch (unit) {
    case luPixels:
        // 96 pixels are one inch, 25400.05 thousandths, stored as 25400.
        return int(roundEven(value / QelPixelsPerInch / kInchPerMm * 1000));
    case luInches:
        return int(roundEven(value / kInchPerMm * 1000));
    case luMillimetres:
        return int(roundEven(value * 1000));
    default:
        return int(roundEven(value));
    }
}

double PixelsToUnit(double pixels, int unit)
{
    // Goes through whole thousandths, so the result carries that rounding.
    return ThousandthsToUnit(UnitToThousandths(pixels, luPixels), unit);
}

void NextListItem(const QString& s, int& pos, QString& item)
{
    const int end = s.indexOf(QLatin1Char(';'), pos);
    if (end < 0) {
        item = s.mid(pos);
        pos = int(s.size());
    } else {
        item = s.mid(pos, end - pos);
        pos = end + 1;
    }
}

void SplitList(const QString& s, QStringList& list)
{
    list.clear();
    int pos = 0;
    // Empty items in the middle are kept, but a final ";" adds none: "a;;b;" gives "a", "" and
    // "b".
    while (pos < s.size()) {
        QString item;
        NextListItem(s, pos, item);
        list << item;
    }
}

static int swapFirstBits(int v)
{
    // Swaps bits 0 and 1 and is its own inverse, so it serves both directions: 5 (italic,
    // underline) becomes 6.
    return (v & ~3) | ((v & 1) << 1) | ((v & 2) >> 1);
}

int ScriptToFontStyle(int value)
{
    return swapFirstBits(value) & 15;
}

int FontStyleToScript(int style)
{
    return swapFirstBits(style) & 15;
}

void MsgWarning(const QString& text)
{
    plat::ui::message(nullptr, QString::fromUtf8("提示"), text, plat::ui::Icon::Warning);
}

void MsgInfo(const QString& text)
{
    plat::ui::message(nullptr, QString::fromUtf8("信息"), text, plat::ui::Icon::Information);
}

bool MsgConfirm(const QString& text)
{
    using namespace plat::ui;
    return message(nullptr, QString::fromUtf8("操作确认"), text, Icon::Question, Yes | No, No) == Yes;
}

bool MsgYesNo(const QString& text)
{
    using namespace plat::ui;
    return message(nullptr, QString::fromUtf8("操作确认"), text, Icon::Question, Yes | No, Yes) == Yes;
}

int MsgYesNoCancel(const QString& text)
{
    using namespace plat::ui;
    const int r = message(nullptr, QString::fromUtf8("操作确认"), text, Icon::Question, Yes | No | Cancel, Yes);
    return r == Yes ? 1 : r == No ? 2 : 0;
}

bool OpenDocument(const QString& fileName)
{
    return plat::ui::openWithDesktop(fileName);
}

int FitFontToWidth(int size, int width, const std::function<int(int)>& measure)
{
    // At size 1 the loop stops without measuring, so the text may still be too wide.
    while (size > 1 && measure(size) > width)
        --size;
    return size;
}

namespace {

// The value text of a macro's expression, or nothing when it fails.
bool evalMacro(const QString& expr, QString& out)
{
    try {
        out = QelValueText(QelEvaluate(expr));
        return true;
    } catch (const EQelError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QString ExpandMacros(const QString& text)
{
    QString s = text;
    int from = 0;
    for (;;) {
        const int open = s.indexOf(QStringLiteral("&["), from);
        if (open < 0) break;
        // The first "]" ends the macro, so an expression cannot contain one.
        const int close = s.indexOf(QLatin1Char(']'), open + 2);
        if (close < 0) break;
        QString value;
        if (evalMacro(s.mid(open + 2, close - open - 2), value)) {
            s.replace(open, close - open + 1, value);
            // Goes on behind the inserted value, so macro text inside a value is not expanded
            // again. In "A&[x]B" with the value "12" the search resumes at 3, on the "B".
            from = open + int(value.size());
        } else {
            // Steps over the "&[" alone, so a macro further inside is still found.
            from = open + 2;
        }
    }
    return s;
}

void ExpandMacros(QTextDocument& doc)
{
    int from = 0;
    for (;;) {
        const QTextCursor open = doc.find(QStringLiteral("&["), from);
        if (open.isNull()) break;
        const QTextCursor close = doc.find(QStringLiteral("]"), open.selectionEnd());
        if (close.isNull()) break;
        QTextCursor macro(&doc);
        macro.setPosition(open.selectionStart());
        macro.setPosition(close.selectionEnd(), QTextCursor::KeepAnchor);
        QTextCursor inner(&doc);
        inner.setPosition(open.selectionEnd());
        inner.setPosition(close.selectionStart(), QTextCursor::KeepAnchor);
        QString value;
        if (evalMacro(inner.selectedText(), value)) {
            QTextCursor first(&doc);
            // A cursor reports the format of the character before it, so one place further on
            // gives the format of the "&".
            first.setPosition(open.selectionStart() + 1);
            const QTextCharFormat format = first.charFormat();
            // Taken before the insertion, which replaces the selection.
            const int start = macro.selectionStart();
            macro.insertText(value, format);
            from = start + int(value.size());
        } else {
            from = open.selectionEnd();
        }
    }
}

QString QelTrim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    // Control characters go as well as blanks; a no-break space (0xA0) stays.
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    if (b == 0 && e == s.size()) return s;
    return s.mid(b, e - b);
}
