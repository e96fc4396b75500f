#pragma once
// Small services shared by the report library: unit conversions, ";" lists,
// font-style bits, message boxes, macro expansion.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QTextDocument;

// Page pixels are fixed at 96 per inch.
inline constexpr int QelPixelsPerInch = 96;

// A place or size in pixels summed in 64 bits, held within 32: layout never
// wraps round to a negative place.
inline qint32 QelPixels(qint64 sum)
{
    return sum > 2147483647 ? 2147483647 : (sum < -2147483647 - 1 ? -2147483647 - 1 : qint32(sum));
}

// Pixels to 0.1 mm and back.
double PixelsToMMX(double pixels);
double PixelsToMMY(double pixels);
int MMToPixelsX(double tenthsOfMm);
int MMToPixelsY(double tenthsOfMm);

// Length units of the spreadsheet export: 0 pixels (96 per inch), 1 inches,
// 2 millimetres, 3 thousandths of a millimetre.
enum QelLengthUnit { luPixels = 0, luInches = 1, luMillimetres = 2, luThousandths = 3 };
double ThousandthsToUnit(double thousandths, int unit);
// The reverse, rounded to whole thousandths.
int UnitToThousandths(double value, int unit);
double PixelsToUnit(double pixels, int unit);

// ";" lists.
void NextListItem(const QString& s, int& pos, QString& item);
void SplitList(const QString& s, QStringList& list);

// Font styles: the library's bits (scripts, templates) and the toolkit's set
// differ in the order of the first two bits.
enum QelStyleFlags { qsItalic = 1, qsBold = 2, qsUnderline = 4, qsStrikeOut = 8 };
enum QelFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
int ScriptToFontStyle(int value);
int FontStyleToScript(int style);

// Message boxes.
void MsgWarning(const QString& text);
void MsgInfo(const QString& text);
bool MsgConfirm(const QString& text);    // No is the default
bool MsgYesNo(const QString& text);      // Yes is the default
int MsgYesNoCancel(const QString& text); // 1 Yes, 2 No, 0 otherwise

inline QVariant IIfVariant(bool cond, const QVariant& ifTrue, const QVariant& ifFalse)
{
    return cond ? ifTrue : ifFalse;
}

// Opens a document with the desktop's program.
bool OpenDocument(const QString& fileName);

// Lowers the size by one point while measure(size) is wider than width, down
// to 1; returns the size reached.
int FitFontToWidth(int size, int width, const std::function<int(int size)>& measure);

// Replaces each "&[expr]" by the text of the expression's value. A macro the
// engine cannot evaluate stays as written.
QString ExpandMacros(const QString& text);
// The same in a rich text, keeping the format of each replaced macro.
void ExpandMacros(QTextDocument& doc);

// Trims characters up to the blank, as the templates' texts are trimmed.
QString QelTrim(const QString& s);
