/*
 * Holds a cell's font as a LOGFONT-like structure and converts it to and from the 60-byte record,
 * a QFont and the values scripts use. Writing and reading go through one pair of helpers for both
 * kinds of stream, so the layout is fixed in one place for each direction. Face names are stored
 * in GBK, and the last name converted is remembered per thread in each direction. Finished QFonts
 * are kept in a small per-thread cache.
 */
#include "qelfont.h"

#include "platform/textcodec.h"
#include "qelstream.h"
#include "report/common/qelutils.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <cstring>
#include <cmath>
#include <utility>
#include <vector>

int TQelLogFont::Size() const
{
    // At 96 pixels per inch, 10 points give 13.33 and so Height -13; back again, 13 * 72 / 96 =
    // 9.75 rounds to 10. The sign of Height does not matter here.
    return int(std::nearbyint(std::abs(Height) * 72.0 / QelPixelsPerInch));
}

void TQelLogFont::SetSize(int points)
{
    Height = -int(std::nearbyint(points * double(QelPixelsPerInch) / 72));
}

int TQelLogFont::Style() const
{
    int st = 0;
    if (Weight >= 700) st |= fsBold;
    if (Italic) st |= fsItalic;
    if (Underline) st |= fsUnderline;
    if (StrikeOut) st |= fsStrikeOut;
    return st;
}

void TQelLogFont::SetStyle(int style)
{
    // The exact weight is not kept: a font of weight 900 reads as bold and comes back as 700.
    Weight = (style & fsBold) ? 700 : 400;
    Italic = (style & fsItalic) ? 1 : 0;
    Underline = (style & fsUnderline) ? 1 : 0;
    StrikeOut = (style & fsStrikeOut) ? 1 : 0;
}

namespace {

// The face name in at most 31 bytes, never cutting a character.
QByteArray faceBytes(const QString& name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is converted as a unit, since its halves mean nothing alone.
        const qsizetype n = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QByteArray ch = plat::codec::toGbk(name.mid(i, n));
        // Fifteen two-byte characters take 30 bytes; a sixteenth would make 32, so the name ends
        // before it.
        if (out.size() + ch.size() > 31) break;
        out += ch;
        i += n;
    }
    return out;
}

// A page holds few faces, cell after cell: the last one converted is kept.
const QByteArray& faceRecord(const QString& name)
{
    thread_local QString lastName;
    thread_local QByteArray lastBytes;
    // Kept bytes are 32 long after the first call, so the empty test catches just that call, when
    // an empty name would already equal lastName. The reference returned holds until the next call
    // on this thread.
    if (lastBytes.isEmpty() || name != lastName) {
        lastBytes = faceBytes(name);
        lastBytes.append(32 - lastBytes.size(), '\0');
        lastName = name;
    }
    return lastBytes;
}

QString faceName(const char* bytes)
{
    // At most 31 bytes are read, so a field without a closing zero does not run past its end.
    const QByteArrayView face(bytes, qsizetype(qstrnlen(bytes, 31)));
    thread_local QByteArray lastBytes;
    thread_local QString lastName;
    if (face != lastBytes || lastName.isNull()) {
        lastBytes = face.toByteArray();
        lastName = plat::codec::fromGbk(lastBytes);
    }
    return lastName;
}

} // namespace

// The record is put together and read in one piece.
namespace {

void logFontRecord(const TQelLogFont& f, char* rec)
{
    // Five 32-bit numbers fill bytes 0 to 19, eight single bytes 20 to 27, and the face name 28 to
    // 59. logFontOf() reads the same offsets, so the two must change together.
    const qint32 ints[] = {f.Height, f.Width, f.Escapement, f.Orientation, f.Weight};
    for (int i = 0; i < 5; ++i)
        qToLittleEndian(ints[i], rec + 4 * i);
    const quint8 bytes[] = {f.Italic,       f.Underline,     f.StrikeOut, f.CharSet,
                            f.OutPrecision, f.ClipPrecision, f.Quality,   f.PitchAndFamily};
    std::memcpy(rec + 20, bytes, sizeof bytes);
    std::memcpy(rec + 28, faceRecord(f.FaceName).constData(), 32);
}

} // namespace

void WriteLogFont(QIODevice& s, const TQelLogFont& f)
{
    char rec[TQelLogFont::RecordSize];
    logFontRecord(f, rec);
    WriteRaw(s, rec, sizeof rec);
}

void WriteLogFont(QelRecordOut& out, const TQelLogFont& f)
{
    char rec[TQelLogFont::RecordSize];
    logFontRecord(f, rec);
    out.raw(rec, sizeof rec);
}

namespace {

TQelLogFont logFontOf(const char* rec)
{
    TQelLogFont f;
    f.Height = qFromLittleEndian<qint32>(rec);
    f.Width = qFromLittleEndian<qint32>(rec + 4);
    f.Escapement = qFromLittleEndian<qint32>(rec + 8);
    f.Orientation = qFromLittleEndian<qint32>(rec + 12);
    f.Weight = qFromLittleEndian<qint32>(rec + 16);
    f.Italic = quint8(rec[20]);
    f.Underline = quint8(rec[21]);
    f.StrikeOut = quint8(rec[22]);
    f.CharSet = quint8(rec[23]);
    f.OutPrecision = quint8(rec[24]);
    f.ClipPrecision = quint8(rec[25]);
    f.Quality = quint8(rec[26]);
    f.PitchAndFamily = quint8(rec[27]);
    f.FaceName = faceName(rec + 28);
    return f;
}

} // namespace

TQelLogFont ReadLogFont(QIODevice& s)
{
    char rec[TQelLogFont::RecordSize];
    ReadRaw(s, rec, sizeof rec);
    return logFontOf(rec);
}

TQelLogFont ReadLogFont(QelRecordIn& in)
{
    char rec[TQelLogFont::RecordSize];
    in.raw(rec, sizeof rec);
    return logFontOf(rec);
}

TQelLogFont MakeLogFont(const QString& name, int points)
{
    TQelLogFont f;
    f.FaceName = name;
    f.SetSize(points);
    return f;
}

TQelLogFont& QelDefaultCellFont()
{
    // One object for the whole program, handed out by reference: a change made through it shows in
    // later calls.
    static TQelLogFont font = MakeLogFont(QString::fromUtf8("宋体"), 10);
    return font;
}

namespace {

QFont makeFont(const TQelLogFont& f)
{
    QFont font(f.FaceName);
    // Height 0 would give a pixel size that QFont rejects, so the least is 1. Width, escapement,
    // orientation and character set are not carried over.
    font.setPixelSize(std::max(1, std::abs(f.Height)));
    font.setBold(f.Weight >= 700);
    font.setItalic(f.Italic != 0);
    font.setUnderline(f.Underline != 0);
    font.setStrikeOut(f.StrikeOut != 0);
    return font;
}

} // namespace

QFont LogFontToFont(const TQelLogFont& f)
{
    // A page draws in a handful of fonts, cell after cell: the last fonts
    // made are kept, so a cell's font shares its data with its neighbours'.
    thread_local std::vector<std::pair<TQelLogFont, QFont>> made;
    thread_local size_t last = 0;
    // The font used last is tried before the search. The bounds test covers the first call, when
    // the list is still empty.
    if (last < made.size() && made[last].first == f) return made[last].second;
    for (size_t i = 0; i < made.size(); ++i)
        if (made[i].first == f) {
            last = i;
            return made[i].second;
        }
    // At 16 fonts the whole list is dropped, which bounds its size without tracking use. Callers
    // get copies, so fonts handed out earlier stay valid.
    if (made.size() >= 16) made.clear();
    made.emplace_back(f, makeFont(f));
    last = made.size() - 1;
    return made[last].second;
}

TQelLogFont FontToLogFont(const QFont& font)
{
    TQelLogFont f;
    f.FaceName = font.family();
    // Qt gives -1 here for a font set in points. Its point size is then rounded to a whole number,
    // with halves going to the even one: 10.5 becomes 10.
    if (font.pixelSize() > 0)
        f.Height = -font.pixelSize();
    else
        f.SetSize(int(std::nearbyint(font.pointSizeF())));
    f.Weight = font.bold() ? 700 : 400;
    f.Italic = font.italic() ? 1 : 0;
    f.Underline = font.underline() ? 1 : 0;
    f.StrikeOut = font.strikeOut() ? 1 : 0;
    return f;
}

void SetFontProp(TQelLogFont& font, qint32& color, const QString& name, const QVariant& value)
{
    // The comparison is exact, so a lower-case key matches nothing. A size that is not a number
    // converts to 0, giving Height 0, which makeFont() raises to one pixel.
    if (name == QLatin1String("FONT.NAME"))
        font.FaceName = value.toString();
    else if (name == QLatin1String("FONT.SIZE"))
        font.SetSize(value.toInt());
    else if (name == QLatin1String("FONT.STYLE"))
        font.SetStyle(ScriptToFontStyle(value.toInt()));
    else if (name == QLatin1String("FONT.COLOR"))
        color = value.toInt();
}

QVariant GetFontProp(const TQelLogFont& font, qint32 color, const QString& name)
{
    if (name == QLatin1String("FONT.NAME")) return font.FaceName;
    if (name == QLatin1String("FONT.SIZE")) return font.Size();
    if (name == QLatin1String("FONT.STYLE")) return FontStyleToScript(font.Style());
    if (name == QLatin1String("FONT.COLOR")) return color;
    return {};
}
