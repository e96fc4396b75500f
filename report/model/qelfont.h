#pragma once
// The text font of cells: the 60-byte LOGFONT record of the templates and its
// properties for scripts. Sizes are points at 96 pixels per inch.

#include <QFont>
#include <QString>
#include <QVariant>

class QIODevice;
class QelRecordIn;
class QelRecordOut;

struct TQelLogFont {
    qint32 Height = 0; // negative: character height in pixels
    qint32 Width = 0;
    qint32 Escapement = 0;
    qint32 Orientation = 0;
    qint32 Weight = 400;
    quint8 Italic = 0;
    quint8 Underline = 0;
    quint8 StrikeOut = 0;
    quint8 CharSet = 134; // GB2312
    quint8 OutPrecision = 0;
    quint8 ClipPrecision = 0;
    quint8 Quality = 0;
    quint8 PitchAndFamily = 0;
    QString FaceName; // at most 31 bytes in code page 936

    static constexpr int RecordSize = 60;

    int Size() const;         // points
    void SetSize(int points); // Height := -Round(points x 96 / 72)
    int Style() const;        // toolkit style bits (QelFontStyle)
    void SetStyle(int style); // Weight 700 for bold, 400 otherwise

    bool operator==(const TQelLogFont&) const = default;
};

// One fixed rule: the face name cut at a character boundary to 31 bytes,
// padded with zeros.
void WriteLogFont(QIODevice& s, const TQelLogFont& f);
void WriteLogFont(QelRecordOut& out, const TQelLogFont& f);
TQelLogFont ReadLogFont(QIODevice& s);
TQelLogFont ReadLogFont(QelRecordIn& in);

// A font of this name and size with no style.
TQelLogFont MakeLogFont(const QString& name, int points);
// The default font of new cells (the designer's options may replace it).
TQelLogFont& QelDefaultCellFont();

QFont LogFontToFont(const TQelLogFont& f);
TQelLogFont FontToLogFont(const QFont& font);

// Font keys of scripts: "FONT.NAME", "FONT.SIZE", "FONT.STYLE" (the
// library's style bits) and "FONT.COLOR"; name upper-cased. Other keys do
// nothing / give Null.
void SetFontProp(TQelLogFont& font, qint32& color, const QString& name, const QVariant& value);
QVariant GetFontProp(const TQelLogFont& font, qint32 color, const QString& name);
