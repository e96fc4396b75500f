// What the styles with a field table share: their record, the copy, the
// bands and the setters, all read from the table.

#include "qelstyles.h"
#include "report/model/qelpagebase.h"
#include "report/model/qelreport.h"
#include "report/model/qelstream.h"

// Drives a style's storage, copying and bands from the table that Fields() returns, so a subclass
// describes its members once. Table order matters throughout: it fixes the stream layout, the
// indexes the setters take and the order of the bands. InitBands turns the start values into
// bands, and LookUpBands later resolves those bands to line ranges on a work page.
std::vector<const TQelStyleField*> TQelBandedStyle::BandFields() const
{
    std::vector<const TQelStyleField*> out;
    for (const TQelStyleField& f : Fields())
        if (f.Band) out.push_back(&f);
    return out;
}

int TQelBandedStyle::version() const
{
    return Report ? Report->Version : QelTemplateVersion;
}

// The index counts only Int32 entries, since i advances only when the type matches: in a table of
// Int32, Text, Int32, index 1 reaches the third entry. An index past the last one writes nothing
// but still invalidates.
void TQelBandedStyle::SetBandStart(int index, qint32 value)
{
    int i = 0;
    for (const TQelStyleField& f : Fields())
        if (f.Type == TQelStyleField::Int32 && i++ == index) {
            this->*f.Int = value;
            break;
        }
    Invalidate();
}

qint32 TQelBandedStyle::BandStart(int index) const
{
    int i = 0;
    for (const TQelStyleField& f : Fields())
        if (f.Type == TQelStyleField::Int32 && i++ == index) return this->*f.Int;
    return -1;
}

void TQelBandedStyle::SetDataSetName(int index, const QString& value)
{
    int i = 0;
    for (const TQelStyleField& f : Fields())
        if (f.Type == TQelStyleField::Text && i++ == index) {
            if (this->*f.Str != value) this->*f.Str = value;
            return;
        }
}

// No tags or counts are written, so LoadFromStream must walk the same table with the same version
// to stay aligned.
void TQelBandedStyle::SaveToStream(QIODevice& s)
{
    const int v = version();
    for (const TQelStyleField& f : Fields()) {
        if (v < f.Since) continue;
        switch (f.Type) {
        case TQelStyleField::Int32:
            WriteInt32(s, this->*f.Int);
            break;
        case TQelStyleField::Text:
            WriteString(s, this->*f.Str);
            break;
        case TQelStyleField::Byte:
            WriteByte(s, this->*f.Small);
            break;
        case TQelStyleField::Flag:
            WriteBool(s, this->*f.Bool);
            break;
        }
    }
}

void TQelBandedStyle::LoadFromStream(QIODevice& s)
{
    const int v = version();
    for (const TQelStyleField& f : Fields()) {
        // A field newer than the report consumes no bytes and is reset, so no earlier value
        // survives: with Since 6, a version 5 report yields zero.
        const bool stored = v >= f.Since;
        switch (f.Type) {
        case TQelStyleField::Int32:
            this->*f.Int = stored ? ReadInt32(s) : 0;
            break;
        case TQelStyleField::Text:
            this->*f.Str = stored ? ReadString(s) : QString();
            break;
        case TQelStyleField::Byte:
            this->*f.Small = stored ? ReadByte(s) : 0;
            break;
        case TQelStyleField::Flag:
            this->*f.Bool = stored ? ReadBool(s) : false;
            break;
        }
    }
}

void TQelBandedStyle::Assign(TQelStyle& source)
{
    // The member pointers belong to this class's table and must not be applied to an object of
    // another class.
    if (&source.ClassType() != &ClassType()) return;
    for (const TQelStyleField& f : Fields()) {
        if (!f.Assigned) continue;
        switch (f.Type) {
        case TQelStyleField::Int32:
            this->*f.Int = source.*f.Int;
            break;
        case TQelStyleField::Text:
            this->*f.Str = source.*f.Str;
            break;
        case TQelStyleField::Byte:
            this->*f.Small = source.*f.Small;
            break;
        case TQelStyleField::Flag:
            this->*f.Bool = source.*f.Bool;
            break;
        }
    }
    InitBands();
}

bool TQelBandedStyle::InitBands()
{
    // Clearing first keeps a repeated call from adding the bands twice.
    ClearBands();
    for (const TQelStyleField* f : BandFields())
        AddBand(QString::fromUtf8(f->Band), this->*f->Int);
    return true;
}

// Ranges pair with band fields by position, so callers list them in table order; surplus ranges
// stay untouched.
void TQelBandedStyle::LookUpBands(TQelReport& work, std::initializer_list<QelBandRange*> ranges)
{
    auto& s = static_cast<TQelBandedStyle&>(*work.Style);
    if (s.Bands.empty()) s.InitBands();
    const std::vector<const TQelStyleField*> bands = s.BandFields();
    size_t i = 0;
    for (QelBandRange* range : ranges)
        if (i < bands.size()) s.GetBandLines(QString::fromUtf8(bands.at(i++)->Band), *range);
}
