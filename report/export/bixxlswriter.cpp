/*
 * Turns a workbook into the BIFF8 stream of an .xls file and hands it to the compound file writer.
 * Cells go out first, in blocks of 32 rows, to one scratch file and their texts to another, while
 * fonts, formats, XFs and colours are gathered on the way. The records that open the stream are
 * built last, because they list those styles and hold the stream offsets of the sheets. A writer
 * is therefore used in a fixed order: rows handed over any number of times, then finish() once,
 * then put(), which joins the pieces. A streaming writer and a one-go writer both take this path.
 */
#include "report/export/bixxlswriter.h"

#include "platform/visibleline.h"
#include "report/common/qelerror.h"
#include "report/export/bixcompound.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// The most data one BIFF8 record may hold. With the 4-byte header a full record is 8228 bytes, the
// figure StringSpool::left() counts from.
constexpr int kMaxData = 8224;

// Default palette as Windows colour values ($00BBGGRR), entries 0 to 55.
constexpr quint32 rgb(quint32 r, quint32 g, quint32 b)
{
    return r | (g << 8) | (b << 16);
}
// A colour's index in the file is its position here plus 8. Some colours occur twice and the
// search takes the first: blue is at entries 4 and 31 and gets index 12.
const std::array<quint32, 56> kDefaultPalette = {
    rgb(0, 0, 0),       rgb(255, 255, 255), rgb(255, 0, 0),     rgb(0, 255, 0),     rgb(0, 0, 255),
    rgb(255, 255, 0),   rgb(255, 0, 255),   rgb(0, 255, 255),   rgb(128, 0, 0),     rgb(0, 128, 0),
    rgb(0, 0, 128),     rgb(128, 128, 0),   rgb(128, 0, 128),   rgb(0, 128, 128),   rgb(192, 192, 192),
    rgb(128, 128, 128), rgb(153, 153, 255), rgb(153, 51, 102),  rgb(255, 255, 204), rgb(204, 255, 255),
    rgb(102, 0, 102),   rgb(255, 128, 128), rgb(0, 102, 204),   rgb(204, 204, 255), rgb(0, 0, 128),
    rgb(255, 0, 255),   rgb(255, 255, 0),   rgb(0, 255, 255),   rgb(128, 0, 128),   rgb(128, 0, 0),
    rgb(0, 128, 128),   rgb(0, 0, 255),     rgb(0, 204, 255),   rgb(204, 255, 255), rgb(204, 255, 204),
    rgb(255, 255, 153), rgb(153, 204, 255), rgb(255, 153, 204), rgb(204, 153, 255), rgb(255, 204, 153),
    rgb(51, 102, 255),  rgb(51, 204, 204),  rgb(153, 204, 0),   rgb(255, 204, 0),   rgb(255, 153, 0),
    rgb(255, 102, 0),   rgb(102, 102, 153), rgb(150, 150, 150), rgb(0, 51, 102),    rgb(51, 153, 102),
    rgb(0, 51, 0),      rgb(51, 51, 0),     rgb(153, 51, 0),    rgb(153, 51, 102),  rgb(51, 51, 153),
    rgb(51, 51, 51)};
// Palette entries with one of these colours are never given up for another colour, see
// colorIndex().
const quint32 kStandardColours[16] = {rgb(255, 255, 255), rgb(0, 0, 0),   rgb(192, 192, 192), rgb(128, 128, 128),
                                      rgb(255, 0, 0),     rgb(128, 0, 0), rgb(255, 255, 0),   rgb(128, 128, 0),
                                      rgb(0, 255, 0),     rgb(0, 128, 0), rgb(0, 255, 255),   rgb(0, 128, 128),
                                      rgb(0, 0, 255),     rgb(0, 0, 128), rgb(255, 0, 255),   rgb(128, 0, 128)};

// Fill pattern code of the model to the format's pattern number.
const quint8 kFillPattern[20] = {0, 1, 9, 10, 7, 18, 17, 4, 2, 3, 15, 5, 13, 11, 14, 12, 16, 1, 8, 6};

// UTF-8 texts, paired by position with kBuiltinFormatIndex. A workbook format that matches one of
// them takes its number instead of a new one.
const char* const kBuiltinFormats[8] = {
    "#,##0\"\xEF\xBF\xA5.\";\\-#,##0\"\xEF\xBF\xA5.\"",
    "#,##0\"\xEF\xBF\xA5.\";[Red]\\-#,##0\"\xEF\xBF\xA5.\"",
    "#,##0.00\"\xEF\xBF\xA5.\";\\-#,##0.00\"\xEF\xBF\xA5.\"",
    "#,##0.00\"\xEF\xBF\xA5.\";[Red]\\-#,##0.00\"\xEF\xBF\xA5.\"",
    "_-* #,##0\"\xEF\xBF\xA5.\"_-;\\-* #,##0\"\xEF\xBF\xA5.\"_-;_-* \"-\"\"\xEF\xBF\xA5.\"_-;_-@_-",
    "_-* #,##0_\xEF\xBF\xA5_._-;\\-* #,##0_\xEF\xBF\xA5_._-;_-* \"-\"_\xEF\xBF\xA5_._-;_-@_-",
    "_-* #,##0.00\"\xEF\xBF\xA5.\"_-;\\-* #,##0.00\"\xEF\xBF\xA5.\"_-;_-* \"-\"??\"\xEF\xBF\xA5.\"_-;_-@_-",
    "_-* #,##0.00_\xEF\xBF\xA5_._-;\\-* #,##0.00_\xEF\xBF\xA5_._-;_-* \"-\"??_\xEF\xBF\xA5_._-;_-@_-"};
// The workbook's own formats are numbered from 50, above all of these, so the two sets can't
// clash.
const quint16 kBuiltinFormatIndex[8] = {5, 6, 7, 8, 42, 41, 44, 43};

// Position i becomes XF 15 + i, after the 15 records writeGlobals() puts out itself. The first is
// thus XF 15, which rows, columns and RangeData name as their default, so the order must stay.
const char* const kStyleXFs[6] = {"00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",
                                  "01 00 2C 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
                                  "01 00 2A 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
                                  "01 00 09 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
                                  "01 00 2B 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20",
                                  "01 00 29 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20"};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Little-endian record data builder.
struct Bytes {
    QByteArray b;
    Bytes& u8(int v)
    {
        b.append(char(v));
        return *this;
    }
    // Keeps only the low 16 bits. Callers must keep values in range; for rows and columns
    // Writer::check() does that.
    Bytes& u16(int v)
    {
        char d[2];
        qToLittleEndian(quint16(v), d);
        b.append(d, 2);
        return *this;
    }
    Bytes& u32(quint32 v)
    {
        char d[4];
        qToLittleEndian(v, d);
        b.append(d, 4);
        return *this;
    }
    Bytes& f64(double v)
    {
        char d[8];
        qToLittleEndian(v, d);
        b.append(d, 8);
        return *this;
    }
    Bytes& zeros(int n)
    {
        b.append(n, '\0');
        return *this;
    }
    // Writes two bytes for each UTF-16 unit, so a surrogate pair counts as two in the lengths
    // written before a string.
    Bytes& utf16(const QString& s)
    {
        b.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        return *this;
    }
    // Character count (1 byte), flag 1, UTF-16.
    Bytes& shortString(const QString& s)
    {
        // The count is a single byte, so a longer text is cut to what it can express.
        const QString t = s.left(255);
        return u8(int(t.size())).u8(1).utf16(t);
    }
    // Character count (2 bytes), flag 1, UTF-16.
    Bytes& longString(const QString& s) { return u16(int(s.size())).u8(1).utf16(s); }
};

// boundsheetField is the position in globals_ of the sheet's stream offset, which is written as 0
// and filled in by finish().
struct SheetPlace {
    qsizetype bof = 0, boundsheetField = 0;
};

// The shared strings as they come, into a scratch file: the SST record and
// its CONTINUE records, each held until it is full.
class StringSpool {
public:
    explicit StringSpool(const QString& shown) : shown_(shown) { }
    void add(const QString& t);
    // Ends the last record.
    void end();
    quint32 count() const { return count_; }
    // Counts only records already written out, so it is the full size only after end().
    qint64 size() const { return done_; }
    // The records to `out`.
    void copy(const BixSink& out);
    // The EXTSST data for the records placed at `base` in the stream.
    Bytes extsst(qint64 base) const;

private:
    // What still fits in the current record: 4 bytes of header plus 8224 of data, less what is
    // there.
    qsizetype left() const { return 8228 - rec_.size(); }
    void flushRecord();
    void startContinue();
    QString shown_;
    std::unique_ptr<BixScratch> file_;
    QByteArray rec_;  // the record being filled, with its header
    qint64 done_ = 0; // bytes of the records written out
    quint32 count_ = 0;
    // Data length of the SST record itself, kept because copy() writes that record's header anew.
    quint16 firstLength_ = 0;
    // For each eighth string, its distance from the start of the SST record and its distance from
    // the start of the record it lies in.
    QList<QPair<quint32, quint16>> buckets_; // from the SST's start
};

// Keeps references to the workbook and the compiler, so both must outlive it. Sheets are written
// in workbook order, and a sheet that is done takes no more rows.
class Writer {
public:
    Writer(const TBixXLSWorkbook& book, TBixExcelFormulaCompiler& compiler, const QString& shown);
    // Writes the whole row blocks of sheet `index` before `row`; returns the
    // first row not written.
    int rowsDone(const TBixXLSWorksheet& sheet, int row);
    // Writes out every sheet; returns the size of the stream.
    qint64 finish();
    // The stream to `out`, after finish().
    void put(const BixSink& out);
    int textsCut = 0; // cell texts cut to BixMaxTextLength

private:
    const TBixXLSWorkbook& book_;
    TBixExcelFormulaCompiler& compiler_;
    QString shown_;
    // Work buffer that the short forms of record() append to. Each step clears it before use and
    // takes the result out or writes it away, so nothing may be left in it across steps.
    QByteArray s_;

    // What see() found out about a range, kept while rows of the range are still to be written. An
    // sst of -1 means there is no text to store, as for an empty string.
    struct RangeData {
        quint16 xf = 15;
        qint32 sst = -1;     // shared string
        qint32 formula = -1; // in formulas_
    };
    // Points at a range in the sheet. It stays valid between blocks because the sheet drops only
    // ranges that end before the first unwritten row, and carried ranges reach that row or beyond.
    struct Active {
        const TBixXLSRange* range;
        RangeData d;
    };
    // What of a sheet is written: its part of the cells file, from its first
    // row block to its EOF, and the DBCELL offsets in it.
    struct SheetOut {
        qint64 from = -1, to = -1;
        std::vector<quint32> dbcells;
        int next = -1; // first row of the next block
        bool done = false;
        QByteArray merges;         // MERGEDCELLS records
        std::vector<Active> carry; // ranges going on below the last block
    };
    QList<QByteArray> formulas_;
    // All that makeXF() reads from a range, packed into three numbers, so that equal styles are
    // found without building the XF bytes. Whatever is added to makeXF() must be added to the key
    // as well.
    struct StyleKey {
        quint64 a = 0, b = 0, c = 0;
        bool operator==(const StyleKey&) const = default;
    };
    struct StyleHash {
        size_t operator()(const StyleKey& k) const
        {
            return size_t(k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull) * 31 ^ k.c);
        }
    };
    std::unordered_map<StyleKey, quint16, StyleHash> styles_;
    StyleKey lastKey_;
    quint16 lastXf_ = 0;
    bool anyKey_ = false;

    std::array<quint32, 56> palette_ = kDefaultPalette;
    bool paletteChanged_ = false;
    // Colours already given an index. Palette entries holding one of them are not replaced, so
    // indices written into earlier XFs stay right.
    QList<quint32> used_;
    QHash<quint32, int> colourCache_;

    QList<TBixFont> fonts_;           // FONT records
    // One entry for each workbook font mapped so far, so its size also tells mapStyles() where to
    // go on.
    QList<int> fontIndex_;            // workbook font id -> FONT index
    QList<QString> formats_;          // FORMAT texts
    QList<quint16> formatNumbers_;    // their indices
    QList<int> formatIndex_;          // workbook format id -> format index
    int formatsAdded_ = 0;
    QList<QByteArray> xfs_;           // cell and style XFs from 15
    QHash<QByteArray, int> xfLookup_; // XF bytes -> index
    StringSpool strings_;
    std::unique_ptr<BixScratch> cells_;
    std::vector<SheetOut> sheets_;
    // Sheets below it are done; it only moves forward.
    int current_ = 0; // the sheet being written
    // Running counts that give pictures and drawings their numbers while sheets are written. They
    // must come out the same as the order preparePictures() uses later.
    int picturesBefore_ = 0, drawingsBefore_ = 0; // of the sheets done
    QByteArray globals_, globalsEnd_; // before and after the SST
    QList<SheetPlace> places_;

    void record(int id, const QByteArray& data) { record(s_, id, data); }
    void record(int id, const Bytes& data) { record(s_, id, data.b); }
    static void record(QByteArray& out, int id, const QByteArray& data);
    int colorIndex(quint32 colour);
    QByteArray makeXF(const TBixXLSRange& r);
    void mapStyles();
    RangeData see(const TBixXLSRange& r, SheetOut& out);
    BixScratch& cells();
    int indexOf(const TBixXLSWorksheet& sheet);
    void begin(int index);
    void check(const TBixXLSWorksheet& sheet) const;
    void writeBlock(const TBixXLSWorksheet& sh, SheetOut& out, int r0, int r1);
    void finishSheet(int index);
    QByteArray sheetHead(int index, qint64 bof);
    void writeGlobals();
    void writeExternals();
    // Pictures: PNG data per picture of all sheets, and the drawing group.
    QList<QByteArray> pngs_;
    QList<int> drawingIds_; // per sheet, 0 without pictures
    void preparePictures();
    void writeDrawingGroup();
    void writePictures(int index, int firstPicture, int drawing);
};

// Splits data over 8224 bytes: 10,000 bytes become a record of 8224 under the id and a CONTINUE
// record of 1776. Code that later patches a field by its offset therefore relies on the record not
// having been split.
void Writer::record(QByteArray& out, int id, const QByteArray& data)
{
    qsizetype at = 0;
    // Runs at least once, so that a record without data still gets its header.
    do {
        const qsizetype n = std::min<qsizetype>(kMaxData, data.size() - at);
        Bytes h;
        h.u16(at == 0 ? id : 0x003C).u16(int(n));
        out.append(h.b);
        out.append(data.constData() + at, n);
        at += n;
    } while (at < data.size());
}

// Gives the palette index of a colour, changing the palette when the colour isn't in it. The first
// entry that is neither a standard colour nor in use is replaced. Entries 0 to 15 are all
// standard, so the first foreign colour normally takes entry 16 and gets index 24. With no entry
// left to replace, the result is 8, the first entry.
int Writer::colorIndex(quint32 colour)
{
    if (colour & 0x80000000u) colour &= 0xFFFFFF; // system colours are not resolved here
    const auto cached = colourCache_.constFind(colour);
    if (cached != colourCache_.constEnd()) return *cached;
    // Entered before the search, so that a palette entry found for this colour is protected from
    // later replacement too.
    used_.append(colour);
    int index = 8;
    const auto it = std::find(palette_.begin(), palette_.end(), colour);
    if (it != palette_.end()) {
        index = 8 + int(it - palette_.begin());
    } else {
        for (size_t e = 0; e < palette_.size(); ++e) {
            const quint32 c = palette_[e];
            if (std::find(std::begin(kStandardColours), std::end(kStandardColours), c) != std::end(kStandardColours) ||
                used_.contains(c))
                continue;
            palette_[e] = colour;
            paletteChanged_ = true;
            index = 8 + int(e);
            break;
        }
    }
    colourCache_.insert(colour, index);
    return index;
}

// Builds the 20 data bytes of an XF record. mapStyles() must have run since the range's font and
// format were added, as their ids are looked up in its lists.
QByteArray Writer::makeXF(const TBixXLSRange& r)
{
    const TBixXLSBorders& bd = r.Borders();
    auto style = [&](int i) { return quint32(bd.B[i].LineStyle & 0x0F); };
    // A border without a line gets colour 0 and doesn't ask for a palette entry, so unseen colours
    // don't use up the palette.
    auto colour = [&](int i) { return bd.B[i].LineStyle ? quint32(colorIndex(bd.B[i].Color)) : 0u; };
    Bytes x;
    x.u16(fontIndex_[r.FontId()]).u16(formatIndex_[r.FormatId()]).u16(1);
    // Horizontal alignment in bits 0 to 2, wrap in bit 3, vertical alignment from bit 4. A range
    // as made, with HAlign 0 and VAlign 2, gives 0x20.
    x.u8((r.HAlign & 7) | (r.Wrap ? 8 : 0) | ((r.VAlign & 7) << 4)).u8(r.Rotation);
    x.u8(r.IsMerged() ? 0x20 : 0).u8(0x7C);
    // Four bits for each line style in the file's order left, right, top, bottom, which differs
    // from the order of the model's border array.
    x.u16(int(style(3) | (style(4) << 4) | (style(5) << 8) | (style(2) << 12)));
    // Seven bits each for the left and right colour; the two top bits switch the diagonals on.
    x.u16(int(colour(3) | (colour(4) << 7) | (bd.B[0].LineStyle ? 0x4000 : 0) | (bd.B[1].LineStyle ? 0x8000 : 0)));
    // The format has one style and colour for both diagonals. When both are set, those of the
    // upward one are used for both.
    const int diag = bd.B[1].LineStyle ? 1 : bd.B[0].LineStyle ? 0 : -1;
    // A pattern code beyond the table counts as no fill.
    const quint32 pattern = r.FillPattern < 20 ? kFillPattern[r.FillPattern] : 0;
    x.u32(colour(5) | (colour(2) << 7) | (diag >= 0 ? (colour(diag) << 14) | (style(diag) << 21) : 0) |
          (pattern << 26));
    // Without a pattern the colour field is the fixed pair 64 and 65, that is 0x20C0, and the
    // range's fill colours are not looked up.
    if (pattern)
        x.u16(colorIndex(r.FillColor) | (colorIndex(r.PatternColor) << 7));
    else
        x.u16(64 | (65 << 7));
    return x.b;
}

Writer::Writer(const TBixXLSWorkbook& book, TBixExcelFormulaCompiler& compiler, const QString& shown)
    : book_(book), compiler_(compiler), shown_(shown), strings_(shown)
{
    // Fonts: four defaults, then each distinct workbook font.
    for (int i = 0; i < 4; ++i)
        fonts_.append(TBixFont());
    // Formats: the built-ins, then each distinct workbook format.
    for (int i = 0; i < 8; ++i) {
        formats_.append(QString::fromUtf8(kBuiltinFormats[i]));
        formatNumbers_.append(kBuiltinFormatIndex[i]);
    }
    // The fixed XFs are entered in the lookup too, so a range whose bytes equal one of them shares
    // it.
    for (const char* x : kStyleXFs)
        xfs_.append(hex(x));
    for (int i = 0; i < xfs_.size(); ++i)
        xfLookup_.insert(xfs_[i], 15 + i);
}

// The workbook's fonts and formats added since the last call.
void Writer::mapStyles()
{
    // Goes on after the fonts mapped before. Each workbook font adds exactly one entry, so a
    // font's id stays its position in fontIndex_.
    for (qsizetype n = fontIndex_.size(); n < book_.Fonts().size(); ++n) {
        const TBixFont& f = book_.Fonts()[n];
        qsizetype i = fonts_.indexOf(f);
        if (i < 0) {
            fonts_.append(f);
            i = fonts_.size() - 1;
        }
        // The format skips font index 4, so the record at position 4 is font 5. For the default
        // font, found at position 0, index 1 is equally right, since the first four records are
        // the same font.
        fontIndex_.append(int(i) + 1);
    }
    for (qsizetype n = formatIndex_.size(); n < book_.Formats().size(); ++n) {
        const QString& f = book_.Formats()[n];
        // An empty text is the general format, which has number 0 and needs no record.
        if (f.isEmpty()) {
            formatIndex_.append(0);
            continue;
        }
        qsizetype i = 0;
        while (i < formats_.size() && formats_[i].compare(f, Qt::CaseInsensitive) != 0)
            ++i;
        if (i == formats_.size()) {
            formats_.append(f);
            // The first format of the workbook's own gets 50, the next 51. The texts were compared
            // without regard to case, so two that differ only in case share one number.
            formatNumbers_.append(quint16(50 + formatsAdded_++));
        }
        formatIndex_.append(formatNumbers_[i]);
    }
}

// A range met for the first time (ranges are met in their order): its
// XF, its string or formula, its merge.
Writer::RangeData Writer::see(const TBixXLSRange& r, SheetOut& out)
{
    RangeData d;
    // Ranges of equal style share one XF, built once.
    StyleKey key;
    // From the low end: 16 bits each for font, border set and number format, then 8 for alignment
    // and wrap and 8 for rotation.
    key.a = quint64(r.FontId()) | quint64(r.BordersId()) << 16 | quint64(r.FormatId()) << 32 |
        quint64(r.HAlign | (r.Wrap ? 8 : 0) | r.VAlign << 4) << 48 | quint64(r.Rotation) << 56;
    // Fill colours count only with a pattern, as makeXF() ignores them otherwise. Unfilled ranges
    // that differ only in FillColor thus share an entry. The merged flag counts because it sets a
    // bit in the XF.
    key.b = quint64(r.IsMerged()) | quint64(r.FillPattern) << 1 | (r.FillPattern ? quint64(r.FillColor) << 32 : 0);
    key.c = r.FillPattern ? r.PatternColor : 0;
    // Neighbouring ranges mostly look alike, so the last style is tried before the hash table.
    if (anyKey_ && key == lastKey_) {
        d.xf = lastXf_;
    } else {
        auto style = styles_.find(key);
        if (style == styles_.end()) {
            // While streaming, the workbook may have gained fonts and formats since the last new
            // style.
            mapStyles();
            const QByteArray xf = makeXF(r);
            // Different keys can still give the same bytes, for example border sets that differ
            // only in the colour of a border without a line. The second lookup keeps such XFs from
            // being written twice.
            auto it = xfLookup_.constFind(xf);
            if (it == xfLookup_.constEnd()) {
                xfs_.append(xf);
                // The first XF after the six fixed ones is at position 6 and gets index 21.
                it = xfLookup_.insert(xf, 15 + int(xfs_.size()) - 1);
            }
            style = styles_.emplace(key, quint16(*it)).first;
        }
        d.xf = style->second;
        lastKey_ = key;
        lastXf_ = d.xf;
        anyKey_ = true;
    }
    const TBixXLSRange::Kind kind = r.kind();
    if (kind == TBixXLSRange::Formula) {
        d.formula = int(formulas_.size());
        formulas_.append(compiler_.Compile(r.FormulaText()));
    } else if (kind == TBixXLSRange::Text) {
        const QVariant& v = r.Value();
        QString text = v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : v.toString();
        // An empty text gets no string; writeBlock() then writes the cell as a blank that carries
        // only the style.
        if (!text.isEmpty()) {
            if (text.size() > BixMaxTextLength) {
                // Never half of a surrogate pair at the end.
                text.truncate(BixMaxTextLength);
                if (text.back().isHighSurrogate()) text.chop(1);
                ++textsCut;
            }
            // The index is the count before the text is added. Equal texts are not looked for, so
            // each text cell has its own string.
            d.sst = qint32(strings_.count());
            strings_.add(text);
        }
    }
    // One record for each merged range, held back until finishSheet() because the merges come
    // after the cells in the sheet.
    if (r.IsMerged()) record(out.merges, 0x00E5, Bytes().u16(1).u16(r.Top).u16(r.Bottom).u16(r.Left).u16(r.Right).b);
    return d;
}

void Writer::writeGlobals()
{
    record(0x0809, Bytes().u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CD).u32(0).u32(0x600));
    record(0x00E1, Bytes().u16(1200));
    record(0x00C1, Bytes().u16(0));
    record(0x00E2, QByteArray());
    {
        // The writer's name, a BIFF8 string padded with spaces.
        Bytes w;
        w.longString(QStringLiteral("BixReport"));
        // The data is 112 bytes long whatever the name: 3 bytes of count and flag and 18 of text
        // here, then 91 spaces.
        w.b.append(112 - w.b.size(), ' ');
        record(0x005C, w);
    }
    record(0x0042, Bytes().u16(1200));
    record(0x0161, Bytes().u16(0));
    record(0x01C0, QByteArray());
    {
        Bytes t;
        for (int i = 0; i < book_.SheetCount(); ++i)
            t.u16(i + 1);
        record(0x013D, t);
    }
    record(0x009C, Bytes().u16(14));
    for (int id : {0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC})
        record(id, Bytes().u16(0));
    record(0x003D, Bytes().u16(360).u16(30).u16(7455).u16(6240).u16(0x38).u16(0).u16(0).u16(1).u16(600));
    const int flags[6][2] = {{0x0040, 0}, {0x008D, 0}, {0x0022, 0}, {0x000E, 1}, {0x01B7, 0}, {0x00DA, 0}};
    for (const auto& f : flags)
        record(f[0], Bytes().u16(f[1]));
    // Font colours get their index only here and may still change the palette, so the palette
    // record has to come after this loop.
    for (const TBixFont& f : fonts_) {
        Bytes b;
        b.u16(f.Height).u16((f.Bold ? 1 : 0) | (f.Italic ? 2 : 0) | (f.Underline ? 4 : 0) | (f.StrikeOut ? 8 : 0));
        b.u16(colorIndex(f.Color)).u16(f.Bold ? 700 : 400).u16(0).u8(f.Underline ? 1 : 0);
        b.u8(f.Pitch).u8(f.Charset).u8(0).shortString(f.Name);
        record(0x0031, b);
    }
    for (qsizetype i = 0; i < formats_.size(); ++i)
        record(0x041E, Bytes().u16(formatNumbers_[i]).longString(formats_[i]));
    // Whole records with their headers, XFs 0 to 14. Exactly 15 must precede those of xfs_, whose
    // numbers start at 15.
    s_.append(hex("e0 00 14 00 00 00 00 00 f5 ff 20 00 00 00 00 00 00 00 00 00 00 00 c0 20"));
    for (int i = 1; i < 15; ++i)
        s_.append(hex(i <= 2       ? "e0 00 14 00 01 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20"
                          : i <= 4 ? "e0 00 14 00 02 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20"
                                   : "e0 00 14 00 00 00 00 00 f5 ff 20 00 00 f4 00 00 00 00 00 00 00 00 c0 20"));
    for (const QByteArray& x : xfs_)
        record(0x00E0, x);
    for (const char* st : {"93 02 04 00 10 80 04 FF", "93 02 04 00 11 80 07 FF", "93 02 04 00 00 80 00 FF",
                           "93 02 04 00 12 80 05 FF", "93 02 04 00 13 80 03 FF", "93 02 04 00 14 80 06 FF"})
        s_.append(hex(st));
    if (paletteChanged_) {
        Bytes p;
        p.u16(56);
        for (quint32 c : palette_)
            p.u8(int(c & 0xFF)).u8(int((c >> 8) & 0xFF)).u8(int((c >> 16) & 0xFF)).u8(0);
        record(0x0092, p);
    }
    record(0x0160, Bytes().u16(0));
    for (int i = 0; i < book_.SheetCount(); ++i) {
        SheetPlace place;
        // The offset is the first field after the 4-byte record header. It stays 0 until finish()
        // knows where the sheet starts.
        place.boundsheetField = s_.size() + 4;
        places_.append(place);
        record(0x0085, Bytes().u32(0).u8(0).u8(0).shortString(book_.Sheet(i)->Name()));
    }
    record(0x008C, Bytes().u16(86).u16(86));
    writeExternals();
    writeDrawingGroup();
}

void Writer::writeExternals()
{
    const TBixExtRefs& x = compiler_.ExtRefs;
    if (x.Sheets.isEmpty()) return;
    record(0x01AE, Bytes().u16(int(x.Sheets.size())).u16(0x0401));
    for (const TBixExtWorkbook& w : x.Workbooks) {
        // An empty name stands for the workbook being written, which the record above already
        // covers.
        if (w.Name.isEmpty()) continue;
        Bytes b;
        // The length is one more than the name's because a character of code 1 is written before
        // it.
        b.u16(int(w.Sheets.size())).u16(int(w.Name.size()) + 1).u8(1).u16(1).utf16(w.Name);
        for (int s : w.Sheets)
            b.longString(x.Sheets[s].Name);
        record(0x01AE, b);
    }
    Bytes e;
    e.u16(int(x.Sheets.size()));
    for (const TBixExtSheet& s : x.Sheets) {
        const int sheet = x.Workbooks[s.Workbook].Name.isEmpty() ? book_.IndexOfSheet(s.Name) : 0;
        e.u16(s.Workbook).u16(sheet).u16(sheet);
    }
    record(0x0017, e);
}

void StringSpool::add(const QString& t)
{
    // Made with the first text, so a workbook without any creates no scratch file and copy()
    // writes nothing.
    if (!file_) {
        file_ = std::make_unique<BixScratch>(shown_);
        rec_ = Bytes().u16(0x00FC).u16(0).zeros(8).b; // counts go in when the records are copied
    }
    // The 3 bytes of count and flag that start a string must not be split between two records.
    if (left() <= 4) startContinue();
    // Noted after a possible new record, so that it points at the string itself. The step of 8
    // must match the number extsst() writes.
    if (count_ % 8 == 0) buckets_.append({quint32(done_ + rec_.size()), quint16(rec_.size())});
    rec_.append(Bytes().u16(int(t.size())).u8(1).b);
    const char* chars = reinterpret_cast<const char*>(t.utf16());
    qsizetype bytes = t.size() * 2, from = 0;
    while (bytes > 0) {
        // A string that goes on in a CONTINUE record repeats the flag byte there, which says that
        // UTF-16 follows. The count is not repeated.
        if (left() <= 4) {
            startContinue();
            rec_.append(char(1));
        }
        // Only whole UTF-16 units go in: with 7 bytes left, 6 are used.
        qsizetype n = std::min(bytes, left() & ~qsizetype(1));
        // A surrogate pair stays in one record: readers decode each
        // record's piece on its own.
        if (n < bytes && n >= 4 && QChar::isHighSurrogate(t.at((from + n) / 2 - 1).unicode())) n -= 2;
        rec_.append(chars + from, n);
        from += n;
        bytes -= n;
    }
    ++count_;
}

void StringSpool::flushRecord()
{
    // The length field counts the data without the 4-byte header.
    const quint16 length = quint16(rec_.size() - 4);
    qToLittleEndian(length, rec_.data() + 2);
    // Nothing written out yet means that this is the SST record itself.
    if (done_ == 0) firstLength_ = length;
    file_->Write(rec_);
    done_ += rec_.size();
    rec_.clear();
}

void StringSpool::startContinue()
{
    flushRecord();
    rec_ = Bytes().u16(0x003C).u16(0).b;
}

void StringSpool::end()
{
    if (file_ && !rec_.isEmpty()) flushRecord();
}

void StringSpool::copy(const BixSink& out)
{
    if (!file_) return;
    // The first 12 bytes in the scratch file still have zero counts, so they are written anew and
    // the file is copied from behind them. Both counts are the same, as no string is shared
    // between cells.
    const QByteArray head = Bytes().u16(0x00FC).u16(firstLength_).u32(count_).u32(count_).b;
    out(head.constData(), head.size());
    file_->CopyTo(head.size(), done_ - head.size(), out);
}

Bytes StringSpool::extsst(qint64 base) const
{
    Bytes ext;
    // The number of strings per entry, the same 8 as in add(). The first string lies 12 bytes into
    // the SST, so with the SST at 3000 its entry is 3012 and 12.
    ext.u16(8);
    for (const auto& b : buckets_)
        ext.u32(quint32(base + b.first)).u16(b.second).u16(0);
    return ext;
}

BixScratch& Writer::cells()
{
    // Made on first use. finishSheet() calls this for each sheet, even an empty one, so the file
    // exists whenever put() has a sheet to copy.
    if (!cells_) cells_ = std::make_unique<BixScratch>(shown_);
    return *cells_;
}

int Writer::indexOf(const TBixXLSWorksheet& sheet)
{
    // Rows come sheet after sheet, so the search starts at the current one. An earlier sheet falls
    // through to its own Index(), and begin() then refuses it.
    for (int i = current_; i < book_.SheetCount(); ++i)
        if (book_.Sheet(i) == &sheet) return i;
    return sheet.Index();
}

// Sheets before `index` are written whole.
void Writer::begin(int index)
{
    // Sheets may be added to the workbook while it is streamed. Resizing can move the entries, so
    // references into sheets_ must be taken after this call.
    if (sheets_.size() < size_t(book_.SheetCount())) sheets_.resize(size_t(book_.SheetCount()));
    if (index < current_ || sheets_[size_t(index)].done)
        throw EQelError(QString::fromUtf8("工作表%1已经写完，不能再写入").arg(book_.Sheet(index)->Name()));
    // Also writes sheets that were passed over without any rows handed in.
    for (; current_ < index; ++current_)
        if (!sheets_[size_t(current_)].done) finishSheet(current_);
}

void Writer::check(const TBixXLSWorksheet& sh) const
{
    // Row and column numbers are 16-bit and 8-bit fields: never wrap them.
    if (sh.LastRow >= BixMaxRows || sh.LastCol >= BixMaxCols)
        throw EQelError(QString::fromUtf8("工作表%1超出了.xls文件的范围: 每个工作表最多%2行, %3列")
                            .arg(sh.Name())
                            .arg(BixMaxRows)
                            .arg(BixMaxCols));
}

int Writer::rowsDone(const TBixXLSWorksheet& sh, int row)
{
    const int index = indexOf(sh);
    begin(index);
    check(sh);
    // A sheet without ranges has no first row to count blocks from yet, so nothing is written.
    if (sh.FirstRow < 0) return 0;
    SheetOut& out = sheets_[size_t(index)];
    // Blocks are counted from the sheet's first used row. That row is fixed from here on, so a
    // range added above it later would not be written.
    if (out.next < 0) out.next = sh.FirstRow;
    // Only blocks whose rows are all there: the last block ends at the last row.
    while (out.next + 31 < row && out.next + 31 <= sh.LastRow) {
        // With first row 0, last row 69 and `row` 70, blocks 0 to 31 and 32 to 63 are written and
        // 64 is returned. Rows 64 to 69 wait, as only finishSheet() may write a short block.
        writeBlock(sh, out, out.next, out.next + 31);
        out.next += 32;
    }
    return out.next;
}

// Row blocks of 32 rows: the ROW records, the cells, then a DBCELL.
void Writer::writeBlock(const TBixXLSWorksheet& sh, SheetOut& out, int r0, int r1)
{
    BixScratch& file = cells();
    if (out.from < 0) out.from = file.Size();
    // Ranges that began in an earlier block and reach into this one. see() has dealt with them
    // already and must not run again, or their text and merge would be written twice.
    std::vector<Active> active = std::move(out.carry);
    out.carry.clear();
    std::vector<const Active*> row;
    // The ranges not met yet start at the first of row r0 or after.
    int next = sh.FirstRangeFrom(r0);
    s_.clear();
    // The block's ROW records are filled in place before its cells.
    s_.resize(20 * qsizetype(r1 - r0 + 1));
    QByteArray& cells = s_;
    QList<qsizetype> cellStarts;
    for (int r = r0; r <= r1; ++r) {
        // Ranges are in order of their top row, so those starting in this row are next in line.
        while (next < sh.RangeCount() && sh.Range(next)->Top <= r) {
            const TBixXLSRange* x = sh.Range(next++);
            active.push_back({x, see(*x, out)});
        }
        // What is left covers row r: it starts on it or above and ends on it or below.
        std::erase_if(active, [&](const Active& a) { return a.range->Bottom < r; });
        row.clear();
        for (const Active& a : active)
            row.push_back(&a);
        // Cells must go out in column order, while `active` is in order of top row. Ranges share
        // no cell, so no two in a row have the same Left, and the first and last give the row's
        // extent.
        std::sort(row.begin(), row.end(), [](const Active* x, const Active* y) { return x->range->Left < y->range->Left; });
        const TBixXLSRow* obj = sh.FindRow(r);
        Bytes rr;
        rr.u16(r).u16(row.empty() ? 0 : row.front()->range->Left);
        rr.u16(row.empty() ? 0 : row.back()->range->Right + 1);
        rr.u16(obj ? obj->Height : 285).u16(0).u16(0).u16(obj ? 0x0140 | (obj->Height == 0 ? 0x20 : 0) : 0).u16(15);
        // Taken anew for each row, because appending cells may move the buffer.
        char* rowAt = s_.data() + 20 * (r - r0);
        qToLittleEndian(quint16(0x0208), rowAt);
        qToLittleEndian(quint16(16), rowAt + 2);
        std::memcpy(rowAt + 4, rr.b.constData(), 16);
        cellStarts.append(cells.size());
        for (const Active* a : row) {
            const TBixXLSRange& x = *a->range;
            const RangeData& d = a->d;
            int c = x.Left;
            // The part each cell record starts with. It reads c when called, so a blank after a
            // value gets the column after it.
            auto head = [&](int id, int len) {
                char h[10];
                qToLittleEndian(quint16(id), h);
                qToLittleEndian(quint16(len), h + 2);
                qToLittleEndian(quint16(r), h + 4);
                qToLittleEndian(quint16(c), h + 6);
                qToLittleEndian(quint16(d.xf), h + 8);
                cells.append(h, 10);
            };
            // Only the top left cell of a range holds its value; the other cells are written as
            // blanks of the same style.
            if (r == x.Top) {
                const TBixXLSRange::Kind kind = x.kind();
                if (kind == TBixXLSRange::Number) {
                    head(0x0203, 14);
                    char v[8];
                    const QVariant& value = x.Value();
                    qToLittleEndian(value.typeId() == QMetaType::Double ? *static_cast<const double*>(value.constData())
                                                                        : value.toDouble(),
                                    v);
                    cells.append(v, 8);
                    ++c;
                } else if (kind == TBixXLSRange::Formula) {
                    const QByteArray& tokens = formulas_[d.formula];
                    // 22 is 6 bytes of row, column and XF, 8 of result, 2 of flags, 4 unused and 2
                    // for the length of the tokens. The result is stored as 0 with the flag that
                    // has it calculated on loading.
                    head(0x0006, 22 + int(tokens.size()));
                    cells.append(Bytes().zeros(8).u16(1).u32(0).u16(int(tokens.size())).b);
                    cells.append(tokens);
                    ++c;
                } else if (d.sst >= 0) {
                    head(0x00FD, 10);
                    char v[4];
                    qToLittleEndian(quint32(d.sst), v);
                    cells.append(v, 4);
                    ++c;
                }
            }
            // Two or more blanks go into one record, a single one into the short form below. For a
            // number in columns 2 to 5, c is 3 by now, n is 3 and the length is 12.
            if (x.Right > c) {
                const int n = x.Right - c + 1;
                head(0x00BE, 6 + 2 * n);
                Bytes m;
                for (int k = 1; k < n; ++k)
                    m.u16(d.xf); // the first is in the head
                m.u16(x.Right);
                cells.append(m.b);
            } else if (x.Right == c) {
                head(0x0201, 6);
            }
        }
    }
    const qsizetype firstCell = 20 * qsizetype(r1 - r0 + 1);
    const qsizetype dbcell = s_.size();
    // Counted from the start of the sheet's part of the cells file, as its place in the stream
    // isn't known yet; sheetHead() adds that.
    out.dbcells.push_back(quint32(file.Size() - out.from + dbcell));
    Bytes db;
    // The distance back to the block's first ROW record. That record starts the buffer, so the
    // distance equals the position of the DBCELL.
    db.u32(quint32(dbcell));
    // First: from the end of the first ROW record to the first cell; then
    // from each row's first cell to the next row's.
    db.u16(int(firstCell - 20));
    for (qsizetype i = 1; i < cellStarts.size(); ++i)
        db.u16(int(cellStarts[i] - cellStarts[i - 1]));
    record(0x00D7, db);
    file.Write(s_);
    s_.clear();
    // Ranges that reach below the block are handed to the next one, with their XF and string
    // already settled.
    for (Active& a : active)
        if (a.range->Bottom > r1) out.carry.push_back(a);
}

// The sheet's rows left, then what follows them up to its EOF.
void Writer::finishSheet(int index)
{
    const TBixXLSWorksheet& sh = *book_.Sheet(index);
    SheetOut& out = sheets_[size_t(index)];
    check(sh);
    if (sh.FirstRow >= 0 && sh.LastRow >= sh.FirstRow) {
        if (out.next < 0) out.next = sh.FirstRow;
        for (; out.next <= sh.LastRow; out.next += 32)
            writeBlock(sh, out, out.next, std::min(sh.LastRow, out.next + 31));
    }
    BixScratch& file = cells();
    // A sheet without rows still has records to write here, so its part starts now.
    if (out.from < 0) out.from = file.Size();
    s_.clear();
    if (!sh.Pictures.isEmpty()) {
        // Drawing numbers start at 1 and count only sheets with pictures.
        writePictures(index, picturesBefore_, ++drawingsBefore_);
        picturesBefore_ += int(sh.Pictures.size());
    }
    record(0x023E, Bytes().u16(index == 0 ? 0x06B6 : 0x04B6).u16(0).u16(0).u32(64).u16(0).u16(0).u32(0));
    record(0x001D, Bytes().u8(3).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u8(0).u8(0));
    s_.append(out.merges);
    record(0x000A, QByteArray());
    file.Write(s_);
    s_.clear();
    out.to = file.Size();
    out.merges = QByteArray();
    out.carry = {};
    // From now on begin() refuses the sheet.
    out.done = true;
}

// The sheet's records up to DIMENSIONS, its INDEX pointing at its row
// blocks written after them; the sheet starts at `bof` in the stream.
QByteArray Writer::sheetHead(int index, qint64 bof)
{
    const TBixXLSWorksheet& sh = *book_.Sheet(index);
    const SheetOut& out = sheets_[size_t(index)];
    const TBixXLSPageSetup& ps = sh.PageSetup;
    s_.clear();
    record(0x0809, Bytes().u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CD).u32(0).u32(0));

    const bool hasRows = sh.FirstRow >= 0 && sh.LastRow >= sh.FirstRow;
    const int blocks = int(out.dbcells.size());
    // Where the INDEX data starts. Its block offsets follow four 32-bit fields, hence the 16 added
    // below. At most 65,536 / 32 = 2048 blocks make 8208 bytes, so the record isn't split and the
    // offsets lie in one piece.
    const qsizetype indexAt = s_.size() + 4;
    {
        Bytes b;
        b.u32(0)
            .u32(hasRows ? quint32(sh.FirstRow) : 0)
            .u32(hasRows ? quint32(sh.LastRow + 1) : 0)
            .u32(0)
            .zeros(4 * blocks);
        record(0x020B, b);
    }
    record(0x000D, Bytes().u16(1));
    record(0x000C, Bytes().u16(100));
    record(0x000F, Bytes().u16(1));
    record(0x0011, Bytes().u16(0));
    s_.append(hex("10 00 08 00 fc a9 f1 d2 4d 62 50 3f"));
    record(0x005F, Bytes().u16(1));
    record(0x002A, Bytes().u16(ps.PrintHeadings ? 1 : 0));
    record(0x002B, Bytes().u16(ps.PrintGridLines ? 1 : 0));
    record(0x0082, Bytes().u16(1));
    record(0x0080, Bytes().zeros(8));
    record(0x0225, Bytes().u16(0).u16(285));
    {
        // A break after the sheet's last possible row has no row to go before.
        QList<int> breaks = sh.PageBreaks();
        breaks.removeIf([](int r) { return r < 0 || r >= BixMaxRows; });
        if (!breaks.isEmpty()) {
            Bytes b;
            b.u16(int(breaks.size()));
            for (int r : breaks)
                b.u16(r).u16(0).u16(255);
            record(0x001B, b);
        }
    }
    record(0x0081, Bytes().u16(0x04C1));
    auto headFoot = [&](int id, const QString& l, const QString& c, const QString& r) {
        // Without any text the record is still written, but empty.
        if (l.isEmpty() && c.isEmpty() && r.isEmpty()) {
            record(id, QByteArray());
            return;
        }
        QString t;
        // The codes &L, &C and &R tell the reader which part the following text belongs to.
        if (!l.isEmpty()) t += QStringLiteral("&L") + l;
        if (!c.isEmpty()) t += QStringLiteral("&C") + c;
        if (!r.isEmpty()) t += QStringLiteral("&R") + r;
        record(id, Bytes().longString(t));
    };
    headFoot(0x0014, ps.LeftHeader, ps.CenterHeader, ps.RightHeader);
    headFoot(0x0015, ps.LeftFooter, ps.CenterFooter, ps.RightFooter);
    record(0x0083, Bytes().u16(ps.CenterHorizontally ? 1 : 0));
    record(0x0084, Bytes().u16(ps.CenterVertically ? 1 : 0));
    record(0x0026, Bytes().f64(ps.LeftMargin));
    record(0x0027, Bytes().f64(ps.RightMargin));
    record(0x0028, Bytes().f64(ps.TopMargin));
    record(0x0029, Bytes().f64(ps.BottomMargin));
    {
        // Bit 1 is set for portrait, not for landscape. The first page number is marked as in use
        // only when it isn't 1.
        const int flags = (ps.PageOrder == 1 ? 1 : 0) | (ps.Landscape ? 0 : 2) | (ps.BlackAndWhite ? 8 : 0) |
            (ps.Draft ? 0x10 : 0) | (ps.PrintNotes ? 0x20 : 0) | (ps.FirstPageNumber != 1 ? 0x80 : 0);
        record(0x00A1,
               Bytes()
                   .u16(ps.PaperSize)
                   .u16(ps.Scale)
                   .u16(ps.FirstPageNumber)
                   .u16(ps.FitToPagesWide)
                   .u16(ps.FitToPagesTall)
                   .u16(flags)
                   .u16(0)
                   .u16(0)
                   .f64(ps.HeaderMargin)
                   .f64(ps.FooterMargin)
                   .u16(ps.Copies));
    }
    record(0x0055, Bytes().u16(8));
    for (int i = 0; i < sh.ColCount(); ++i) {
        const TBixXLSCol& c = sh.ColAt(i);
        // One record for each column object, covering that column alone. Width 0 also sets the
        // hidden bit.
        record(0x007D, Bytes().u16(c.Index).u16(c.Index).u16(c.Width).u16(15).u16(2 | (c.Width == 0 ? 1 : 0)).u16(2));
    }
    {
        Bytes b;
        // The fields for the last row and column hold the one after it.
        if (sh.FirstCol >= 0 && sh.FirstRow >= 0)
            b.u32(quint32(sh.FirstRow)).u32(quint32(sh.LastRow + 1)).u16(sh.FirstCol).u16(sh.LastCol + 1).u16(0);
        else
            b.zeros(14);
        record(0x0200, b);
    }
    // The cells follow the head directly. For a sheet at 10,000 with a head of 900 bytes, a DBCELL
    // at 700 in its part lies at 11,600. Only the values depend on `bof`, never the length, which
    // is what lets finish() measure heads before the offsets are final.
    const qint64 base = bof + s_.size();
    for (int b = 0; b < blocks; ++b)
        qToLittleEndian(quint32(base + out.dbcells[size_t(b)]), s_.data() + indexAt + 16 + 4 * b);
    QByteArray head = s_;
    s_.clear();
    return head;
}

qint64 Writer::finish()
{
    // All sheets are checked again first, so that one too large is reported before the rest of the
    // rows are written out.
    for (int i = 0; i < book_.SheetCount(); ++i)
        check(*book_.Sheet(i));
    if (book_.SheetCount() > 0) {
        // Finishes all sheets before the last one, which is then finished itself.
        begin(book_.SheetCount() - 1);
        if (!sheets_.back().done) finishSheet(book_.SheetCount() - 1);
    }
    // These three come before writeGlobals(): the string size counts only ended records, fonts and
    // formats that no cell used still have to be mapped, and the drawing group needs the picture
    // data.
    strings_.end();
    mapStyles();
    preparePictures();
    s_.clear();
    writeGlobals();
    globals_ = s_;
    s_.clear();
    // The strings are placed right after globals_, so its size is their position in the stream.
    if (strings_.count() > 0) record(0x00FF, strings_.extsst(globals_.size()));
    record(0x000A, QByteArray());
    globalsEnd_ = s_;
    qint64 at = globals_.size() + strings_.size() + globalsEnd_.size();
    for (int i = 0; i < book_.SheetCount(); ++i) {
        qToLittleEndian(quint32(at), globals_.data() + places_[i].boundsheetField);
        const SheetOut& out = sheets_[size_t(i)];
        // The head is built here only for its size; put() builds it again at the same position, so
        // it need not be kept for each sheet.
        at += sheetHead(i, at).size() + (out.to - out.from);
    }
    // Offsets in the stream are 32-bit fields.
    if (at > qint64(0xFFFFFFFFu))
        throw EQelError(
            QString::fromUtf8("文件%1超过了.xls文件4 GB的上限，没有保存，请分页导出").arg(plat::VisibleLine(shown_)));
    return at;
}

void Writer::put(const BixSink& out)
{
    out(globals_.constData(), globals_.size());
    strings_.copy(out);
    out(globalsEnd_.constData(), globalsEnd_.size());
    // Must add up exactly as in finish(), or the sheet offsets already stored in globals_ would
    // point elsewhere.
    qint64 at = globals_.size() + strings_.size() + globalsEnd_.size();
    for (int i = 0; i < book_.SheetCount(); ++i) {
        const SheetOut& sheet = sheets_[size_t(i)];
        const QByteArray head = sheetHead(i, at);
        out(head.constData(), head.size());
        cells_->CopyTo(sheet.from, sheet.to - sheet.from, out);
        at += head.size() + (sheet.to - sheet.from);
    }
}

// Office drawing records: a header of version and instance, type and length.
Bytes& escher(Bytes& b, int ver, int instance, int type, qsizetype length)
{
    // Version in the low 4 bits, instance above: 2 and 6 give 0x62. The length doesn't count these
    // 8 bytes of header.
    return b.u16(ver | (instance << 4)).u16(type).u32(quint32(length));
}

void Writer::preparePictures()
{
    int drawing = 0;
    for (int i = 0; i < book_.SheetCount(); ++i) {
        const TBixXLSWorksheet& sh = *book_.Sheet(i);
        // Must number the drawings as finishSheet() did. The pictures go into one list over all
        // sheets, and a shape refers to its picture by the position there.
        drawingIds_.append(sh.Pictures.isEmpty() ? 0 : ++drawing);
        for (const TBixImage& img : sh.Pictures) {
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.Picture.save(&buf, "PNG");
            pngs_.append(png);
        }
    }
}

void Writer::writeDrawingGroup()
{
    if (pngs_.isEmpty()) return;
    // Clusters: one per drawing, each drawing's shapes numbered from 1024 × id.
    Bytes dgg;
    int clusters = 0, shapes = 0, spidMax = 0;
    for (int i = 0; i < book_.SheetCount(); ++i) {
        const int n = int(book_.Sheet(i)->Pictures.size());
        if (!n) continue;
        ++clusters;
        // One more than the pictures, for the group shape that holds them.
        shapes += n + 1;
        // Drawing numbers rise with the sheets, so the last one leaves the highest value: drawing
        // 2 with 3 pictures gives 2048 + 4 = 2052.
        spidMax = 1024 * drawingIds_[i] + n + 1;
    }
    escher(dgg, 0, 0, 0xF006, 16 + 8 * clusters).u32(quint32(spidMax)).u32(quint32(clusters + 1));
    dgg.u32(quint32(shapes)).u32(quint32(clusters));
    for (int i = 0; i < book_.SheetCount(); ++i)
        if (const int n = int(book_.Sheet(i)->Pictures.size())) dgg.u32(quint32(drawingIds_[i])).u32(quint32(n + 1));
    Bytes store;
    for (const QByteArray& png : pngs_) {
        const QByteArray uid = QCryptographicHash::hash(png, QCryptographicHash::Md5);
        // An 8-byte header, the 16-byte digest, one marker byte and the PNG data.
        const qsizetype blip = 8 + 17 + png.size();
        escher(store, 2, 6, 0xF007, 36 + blip).u8(6).u8(6);
        store.b.append(uid);
        store.u16(0xFF).u32(quint32(blip)).u32(1).u32(0).u8(0).u8(0).u8(0).u8(0);
        escher(store, 0, 0x6E0, 0xF01E, 17 + png.size());
        store.b.append(uid);
        store.u8(0xFF);
        store.b.append(png);
    }
    Bytes bstore;
    // Only the header of the store; the entries themselves are in `store` and are appended after
    // it.
    escher(bstore, 0xF, int(pngs_.size()), 0xF001, store.b.size());
    Bytes all;
    escher(all, 0xF, 0, 0xF000, dgg.b.size() + bstore.b.size() + store.b.size());
    all.b.append(dgg.b + bstore.b + store.b);
    // With pictures in it this often exceeds one record; record() then splits it into CONTINUE
    // records.
    record(0x00EB, all);
}

void Writer::writePictures(int index, int firstPicture, int dg)
{
    const TBixXLSWorksheet& sh = *book_.Sheet(index);
    if (sh.Pictures.isEmpty()) return;
    const int n = int(sh.Pictures.size());
    const int avg = BixAverageCharWidth();
    auto colPixels = [&](int c) {
        const TBixXLSCol* col = sh.FindCol(c);
        // A column without an object has the default width of 9 characters, the same as 2304 / 256
        // in TBixXLSCol.
        return col ? col->WidthPixels() : 9 * avg;
    };
    auto rowPixels = [&](int r) {
        const TBixXLSRow* row = sh.FindRow(r);
        return row ? row->HeightPixels() : sh.DefaultRowHeightPixels();
    };
    // The far edge of a picture sized from its own dimensions: whole cells
    // while the rest stays positive, the remainder as the offset.
    auto span = [](int first, int offset, int size, int unit, const auto& pixels, int& last, int& lastOffset) {
        // The picture starts `offset` into its first cell, so that part is added and the walk can
        // begin at the cell's edge.
        double w = size + double(pixels(first)) * offset / unit;
        int c = first;
        // With columns of 64 pixels, no offset and a size of 150, two columns are passed and 22
        // pixels remain: offset 22 × 1024 / 64 = 352. An exact fit stops in the last cell with the
        // full offset of 1024. A cell of no size ends the walk.
        while (pixels(c) > 0 && w - pixels(c) > 0) {
            w -= pixels(c);
            ++c;
        }
        last = c;
        lastOffset = pixels(c) > 0 ? int(std::lround(w * unit / pixels(c))) : 0;
    };
    // The bytes of one picture's shape: container header, shape, properties, anchor and client
    // data, 72 in all. It must change with the records written below.
    constexpr int spContainer = 8 + 16 + 14 + 26 + 8;
    for (int p = 0; p < n; ++p) {
        const TBixImage& img = sh.Pictures[p];
        int right = img.Right, rightOff = img.RightOffset, bottom = img.Bottom, bottomOff = img.BottomOffset;
        // A scale above 0 replaces the given far edge; the anchor's Right and RightOffset are then
        // not used.
        if (img.ScaleX > 0)
            span(img.Left, img.LeftOffset, img.Picture.width() * img.ScaleX / 100, 1024, colPixels, right, rightOff);
        if (img.ScaleY > 0)
            span(img.Top, img.TopOffset, img.Picture.height() * img.ScaleY / 100, 256, rowPixels, bottom, bottomOff);
        Bytes d;
        // The first record also opens the containers of the whole drawing. Their lengths cover the
        // shapes of all n pictures, although the later ones come in records of their own: for two
        // pictures 16 + 8 + 48 + 144 = 216.
        if (p == 0) {
            const qsizetype group = 8 + 24 + 16;
            escher(d, 0xF, 0, 0xF002, 16 + 8 + group + qsizetype(n) * spContainer);
            escher(d, 0, dg, 0xF008, 8).u32(quint32(n + 1)).u32(quint32(1024 * dg + n));
            escher(d, 0xF, 0, 0xF003, group + qsizetype(n) * spContainer);
            escher(d, 0xF, 0, 0xF004, 24 + 16);
            escher(d, 1, 0, 0xF009, 16).zeros(16);
            escher(d, 2, 0, 0xF00A, 8).u32(quint32(1024 * dg)).u32(0x0005);
        }
        escher(d, 0xF, 0, 0xF004, spContainer - 8);
        // Shape numbers follow that of the group, which is 1024 × dg itself.
        escher(d, 2, 75, 0xF00A, 8).u32(quint32(1024 * dg + p + 1)).u32(0x0A00);
        // The picture's number counts from 1 over all sheets, in the order preparePictures() lists
        // them.
        escher(d, 3, 1, 0xF00B, 6).u16(0x4104).u32(quint32(firstPicture + p + 1));
        escher(d, 0, 0, 0xF010, 18).u16(0).u16(img.Left).u16(img.LeftOffset).u16(img.Top).u16(img.TopOffset);
        d.u16(right).u16(rightOff).u16(bottom).u16(bottomOff);
        escher(d, 0, 0, 0xF011, 0);
        record(0x00EC, d);
        // OBJ: a picture (type 8), then its clipboard format and options.
        Bytes obj;
        obj.u16(0x15).u16(0x12).u16(8).u16(p + 1).u16(0x6011).zeros(12);
        obj.u16(0x07).u16(2).u16(0xFFFF).u16(0x08).u16(2).u16(1).u32(0);
        record(0x005D, obj);
    }
}

// The workbook's writer while it is filled.
class XlsStream : public TBixStreamWriter {
public:
    XlsStream(const TBixXLSWorkbook& book, const QString& fileName)
        : m_file(fileName), m_writer(book, m_compiler, fileName)
    {
    }
    void RowsDone(TBixXLSWorksheet& sheet, int row) override
    {
        // Only rows already written leave the sheet. Those of an unfinished block stay until a
        // later call or Finish() writes them.
        sheet.DropRowsBefore(m_writer.rowsDone(sheet, row));
        TextsCut = m_writer.textsCut;
    }
    void Finish() override
    {
        // The compound file needs the size of the stream up front. If finish() throws, writing of
        // the file hasn't begun.
        const qint64 size = m_writer.finish();
        TextsCut = m_writer.textsCut;
        BixWriteCompoundFile(m_file, QStringLiteral("Workbook"), size, [&](const BixSink& out) { m_writer.put(out); });
    }

private:
    QString m_file;
    // Declared before m_writer, which keeps a reference to it and so must be built after and
    // destroyed before it.
    TBixExcelFormulaCompiler m_compiler;
    Writer m_writer;
};

} // namespace

QByteArray TBixExcelWriter::Stream(const TBixXLSWorkbook& book)
{
    // The compiler is kept between calls, so it is cleared first as well: a run that threw didn't
    // reach the clearing at the end.
    compiler_.Clear();
    Writer w(book, compiler_, QString());
    QByteArray s;
    // finish() runs here and has to come before put(); its result spares the array from growing
    // piece by piece.
    s.reserve(qsizetype(w.finish()));
    w.put([&](const char* data, qsizetype n) { s.append(data, n); });
    TextsCut = w.textsCut;
    compiler_.Clear();
    return s;
}

void TBixExcelWriter::Save(const TBixXLSWorkbook& book, const QString& fileName)
{
    compiler_.Clear();
    Writer w(book, compiler_, fileName);
    const qint64 size = w.finish();
    TextsCut = w.textsCut;
    // The compiler may be cleared only after finish(), which compiles the formulas and writes out
    // the compiler's external references.
    BixWriteCompoundFile(fileName, QStringLiteral("Workbook"), size, [&](const BixSink& out) { w.put(out); });
    compiler_.Clear();
}

int TBixXLSWorkbook::SaveAsXLS(const QString& fileName) const
{
    TBixExcelWriter writer;
    writer.Save(*this, fileName);
    return writer.TextsCut;
}

std::unique_ptr<TBixStreamWriter> TBixXLSWorkbook::StreamAsXLS(const QString& fileName)
{
    // The writer keeps a reference to this workbook, which must therefore outlive it.
    return std::make_unique<XlsStream>(*this, fileName);
}
