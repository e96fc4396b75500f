#include "qelfont.h"

#include "platform/textcodec.h"
#include "qelstream.h"
#include "report/common/qelutils.h"

#include <QBuffer>
#include <QIODevice>
#include <cmath>
#include <utility>
#include <vector>

int TQelLogFont::Size() const
{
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
        const qsizetype n = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QByteArray ch = plat::codec::toGbk(name.mid(i, n));
        if (out.size() + ch.size() > 31) break;
        out += ch;
        i += n;
    }
    return out;
}

} // namespace

void WriteLogFont(QIODevice& s, const TQelLogFont& f)
{
    WriteInt32(s, f.Height);
    WriteInt32(s, f.Width);
    WriteInt32(s, f.Escapement);
    WriteInt32(s, f.Orientation);
    WriteInt32(s, f.Weight);
    for (quint8 b :
         {f.Italic, f.Underline, f.StrikeOut, f.CharSet, f.OutPrecision, f.ClipPrecision, f.Quality, f.PitchAndFamily})
        WriteByte(s, b);
    QByteArray face = faceBytes(f.FaceName);
    face.append(32 - face.size(), '\0');
    WriteBytes(s, face);
}

TQelLogFont ReadLogFont(QIODevice& s)
{
    NeedBytes(s, TQelLogFont::RecordSize);
    TQelLogFont f;
    f.Height = ReadInt32(s);
    f.Width = ReadInt32(s);
    f.Escapement = ReadInt32(s);
    f.Orientation = ReadInt32(s);
    f.Weight = ReadInt32(s);
    f.Italic = ReadByte(s);
    f.Underline = ReadByte(s);
    f.StrikeOut = ReadByte(s);
    f.CharSet = ReadByte(s);
    f.OutPrecision = ReadByte(s);
    f.ClipPrecision = ReadByte(s);
    f.Quality = ReadByte(s);
    f.PitchAndFamily = ReadByte(s);
    QByteArray face = ReadBytes(s, 32);
    const qsizetype nul = face.indexOf('\0');
    face.truncate(nul < 0 ? 31 : std::min<qsizetype>(nul, 31));
    f.FaceName = plat::codec::fromGbk(face);
    return f;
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
    static TQelLogFont font = MakeLogFont(QString::fromUtf8("宋体"), 10);
    return font;
}

namespace {

QFont makeFont(const TQelLogFont& f)
{
    QFont font(f.FaceName);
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
    if (last < made.size() && made[last].first == f) return made[last].second;
    for (size_t i = 0; i < made.size(); ++i)
        if (made[i].first == f) {
            last = i;
            return made[i].second;
        }
    if (made.size() >= 16) made.clear();
    made.emplace_back(f, makeFont(f));
    last = made.size() - 1;
    return made[last].second;
}

TQelLogFont FontToLogFont(const QFont& font)
{
    TQelLogFont f;
    f.FaceName = font.family();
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
