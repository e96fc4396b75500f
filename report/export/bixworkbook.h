#pragma once
// In-memory spreadsheet workbook that the export filter fills and the file
// writers read. Styling values are the spreadsheet format's own codes.
// Fonts, border sets and number formats are small values kept once per
// workbook; a range holds their indices.

#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

class TBixXLSWorkbook;
class TBixXLSWorksheet;
class TBixStreamWriter;

// Fixed screen resolution of the conversions.
constexpr int BixPixelsPerInch = 96;

// What one sheet of a spreadsheet file holds: rows 0 to 65,535, columns 0
// to 255, at most 32,767 characters in a cell.
constexpr int BixMaxRows = 65536;
constexpr int BixMaxCols = 256;
constexpr int BixMaxTextLength = 32767;
// The message of a report or grid too wide for a spreadsheet file.
QString BixTooManyColumnsText(int columns);
// What the user is told when a spreadsheet file got cell texts cut to
// BixMaxTextLength characters.
QString BixTextsCutText(int cells);
// Whether the character is a control character no file keeps (every C0
// character but tab, line feed and carriage return; DEL; C1).
constexpr bool BixIsControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}
// The text with each such control character as U+FFFD, as both the .xls and
// the HTML writer write it.
QString BixCleanText(QString text);

struct TBixFont {
    QString Name = QStringLiteral("Arial");
    quint16 Height = 200; // twips (points × 20)
    quint32 Color = 0;    // Windows colour value
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    quint8 Charset = 0, Pitch = 0;
    bool operator==(const TBixFont&) const = default;
};

struct TBixXLSBorder {
    quint32 Color = 0;
    quint8 LineStyle = 0; // 0 none, 1 thin … 13 slanted dash-dot
    quint8 Weight = 0;
    bool operator==(const TBixXLSBorder&) const = default;
};

// 0 diagonal down, 1 diagonal up, 2 bottom, 3 left, 4 right, 5 top.
struct TBixXLSBorders {
    TBixXLSBorder B[6];
    bool operator==(const TBixXLSBorders&) const = default;
};

class TBixXLSRange {
public:
    enum Kind { Number = 0, Text = 1, Formula = 2 };

    TBixXLSWorksheet* Sheet() const { return sheet_; }
    int Left, Top, Right, Bottom;
    quint8 HAlign = 0, VAlign = 2, Rotation = 0, FillPattern = 0;
    bool Wrap = false;
    quint32 FillColor = 0xFFFFFF, PatternColor = 0xFFFFFF;

    const QVariant& Value() const { return value_; }
    // Text values get every CR LF replaced by LF.
    void SetValue(const QVariant& value);
    void SetValue(QString text);
    Kind kind() const;
    bool IsMerged() const { return Right > Left || Bottom > Top; }

    // Formula text without a leading "="; kept by the workbook.
    const QString& FormulaText() const;
    void SetFormulaText(const QString& formula);

    const TBixFont& Font() const;
    void SetFont(const TBixFont& font);
    const TBixXLSBorders& Borders() const;
    void SetBorders(const TBixXLSBorders& borders);
    void SetNumberFormat(const QString& format);
    // How a range looks (alignment, rotation, wrap, fill, font, borders,
    // number format): taken from one range and given to another of the
    // same workbook.
    struct Looks {
        quint8 HAlign, VAlign, Rotation, FillPattern;
        bool Wrap;
        quint32 FillColor, PatternColor;
        quint16 Font, Borders, Format;
    };
    Looks GetLooks() const
    {
        return {HAlign, VAlign, Rotation, FillPattern, Wrap, FillColor, PatternColor, font_, borders_, format_};
    }
    void SetLooks(const Looks& l)
    {
        HAlign = l.HAlign, VAlign = l.VAlign, Rotation = l.Rotation, FillPattern = l.FillPattern, Wrap = l.Wrap;
        FillColor = l.FillColor, PatternColor = l.PatternColor;
        font_ = l.Font, borders_ = l.Borders, format_ = l.Format;
    }
    quint16 FontId() const { return font_; }
    quint16 BordersId() const { return borders_; }
    quint16 FormatId() const { return format_; }

private:
    friend class TBixXLSWorksheet;
    TBixXLSRange() : Left(0), Top(0), Right(0), Bottom(0), sheet_(nullptr) { }
    TBixXLSRange(TBixXLSWorksheet* sheet, int l, int t, int r, int b)
        : Left(l), Top(t), Right(r), Bottom(b), sheet_(sheet)
    {
    }
    // A range of the sheet at that place, as made; its value already none.
    void reset(int l, int t, int r, int b)
    {
        Left = l, Top = t, Right = r, Bottom = b;
        HAlign = 0, VAlign = 2, Rotation = 0, FillPattern = 0;
        Wrap = false;
        FillColor = 0xFFFFFF, PatternColor = 0xFFFFFF;
        font_ = 0, borders_ = 0, format_ = 0;
        formula_ = 0;
    }
    TBixXLSWorksheet* sheet_;
    QVariant value_;
    quint16 font_ = 0, borders_ = 0, format_ = 0;
    quint32 formula_ = 0; // index in the workbook's formulas, 0 none
};

struct TBixXLSCol {
    int Index;
    int Width = 2304; // 1/256 of the average character width
    int WidthPixels() const;
    void SetWidthPixels(int pixels);
};

struct TBixXLSRow {
    int Index;
    int Height = 285; // twips
    int HeightPixels() const;
    void SetHeightPixels(int pixels);
};

struct TBixXLSPageSetup {
    bool BlackAndWhite = false;
    QString LeftHeader, CenterHeader, RightHeader;
    QString LeftFooter, CenterFooter, RightFooter;
    bool CenterHorizontally = false, CenterVertically = false, Draft = false;
    int FirstPageNumber = 1;
    int FitToPagesTall = 1, FitToPagesWide = 1;
    quint8 PageOrder = 0; // 1 across then down
    bool Landscape = false;
    quint8 PaperSize = 9;
    bool PrintGridLines = false, PrintHeadings = false, PrintNotes = false;
    double LeftMargin = 2.0, RightMargin = 2.0, TopMargin = 2.5, BottomMargin = 2.5;
    double HeaderMargin = 0, FooterMargin = 0;
    int Scale = 100;
    int Copies = 0;
};

struct TBixImage {
    int Left = 0, LeftOffset = 0, Top = 0, TopOffset = 0;         // offsets in 1/1024 col, 1/256 row
    int Right = 0, RightOffset = 0, Bottom = 0, BottomOffset = 0; // bottom-right anchor
    QImage Picture;
    quint32 BorderColor = 0xFFFFFF;
    quint8 BorderLineStyle = 0, BorderWeight = 0;
    int ScaleX = 0, ScaleY = 0; // percent; above 0 sizes the picture from its own dimensions
};

class TBixXLSWorksheet {
public:
    TBixXLSWorkbook* Workbook() const { return book_; }
    int Index() const;
    const QString& Name() const { return name_; }
    void SetName(const QString& name);
    TBixXLSPageSetup PageSetup;
    QList<TBixImage> Pictures;

    int RangeCount() const { return int(ranges_.size()); }
    // The index of the first range whose top row is `row` or below it.
    int FirstRangeFrom(int row) const;
    TBixXLSRange* Range(int i) const { return ranges_[size_t(i)]; }
    // Returns the range of exactly this rectangle if present; otherwise
    // removes every range sharing a cell with it and inserts a new one.
    TBixXLSRange* AddRange(int left, int top, int right, int bottom);
    // A new range of the rectangle; none, with nothing changed, when it
    // shares a cell with a range already there.
    TBixXLSRange* AddNewRange(int left, int top, int right, int bottom);

    int ColCount() const { return int(cols_.size()); }
    TBixXLSCol& ColAt(int i) { return cols_[size_t(i)]; }
    const TBixXLSCol& ColAt(int i) const { return cols_[size_t(i)]; }
    TBixXLSCol& Cols(int index);
    const TBixXLSCol* FindCol(int index) const;
    int RowObjCount() const { return int(rows_.size()); }
    TBixXLSRow& RowAt(int i) { return rows_[size_t(i)]; }
    const TBixXLSRow& RowAt(int i) const { return rows_[size_t(i)]; }
    TBixXLSRow& Rows(int index);
    const TBixXLSRow* FindRow(int index) const;

    TBixImage& AddImage(int col, int row, const QImage& picture, int bottomRow, int rightCol);
    // A break before the row, once; the breaks keep the order they came in.
    void AddPageBreak(int row);
    const QList<int>& PageBreaks() const { return breaks_; }

    // Removes the ranges that end before `row`, and the row objects before
    // it unless a picture sized from its own height still needs them.
    void DropRowsBefore(int row);

    int DefaultColWidthPixels() const;
    int DefaultRowHeightPixels() const;

    int FirstCol = -1, FirstRow = -1, LastCol = -1, LastRow = -1;
    int TallestRange() const { return tallest_; }

private:
    friend class TBixXLSWorkbook;
    explicit TBixXLSWorksheet(TBixXLSWorkbook* book) : book_(book) { }
    void extend(int l, int t, int r, int b)
    {
        if (FirstCol < 0 || l < FirstCol) FirstCol = l;
        if (FirstRow < 0 || t < FirstRow) FirstRow = t;
        LastCol = std::max(LastCol, r);
        LastRow = std::max(LastRow, b);
    }
    // The entry of the row index in rowAt_, made when missing.
    int& rowSlot(int index);
    TBixXLSRange* placeRange(int left, int top, int right, int bottom, bool replace);
    // A range of the rectangle, not in ranges_ yet: a free one or a new one.
    TBixXLSRange* takeRange(int left, int top, int right, int bottom);
    // A range of the rectangle put in at that place of ranges_, after
    // `removed` ranges left it.
    TBixXLSRange* newRange(size_t insertAt, bool removed, int left, int top, int right, int bottom);
    TBixXLSWorkbook* book_;
    QString name_;
    std::vector<std::unique_ptr<TBixXLSRange[]>> store_; // ranges live here, in blocks
    size_t storeUsed_ = 0;                               // in the last block
    std::vector<TBixXLSRange*> ranges_;                  // in order of top row
    std::vector<TBixXLSRange*> free_;                    // removed, their values cleared, for reuse
    std::vector<TBixXLSCol> cols_;
    std::vector<TBixXLSRow> rows_;
    // By row index from rowBase_ on: 1 + the row's position in rows_, 0
    // for none.
    std::vector<int> rowAt_;
    int rowBase_ = 0;
    QList<int> breaks_;
    std::unordered_set<int> breakRows_; // the rows of breaks_
    int tallest_ = 1;
    // No range starts below lastTop_, none that starts on it reaches right
    // of lastRight_.
    int lastTop_ = std::numeric_limits<int>::min(), lastRight_ = std::numeric_limits<int>::min();
};

class TBixXLSWorkbook {
public:
    TBixXLSWorkbook();
    ~TBixXLSWorkbook();
    TBixXLSWorkbook(const TBixXLSWorkbook&) = delete;
    TBixXLSWorkbook& operator=(const TBixXLSWorkbook&) = delete;

    TBixXLSWorksheet* AddSheet();
    int SheetCount() const { return int(sheets_.size()); }
    TBixXLSWorksheet* Sheet(int i) const { return sheets_[size_t(i)].get(); }
    int IndexOfSheet(const QString& name) const;

    // Returns how many cell texts were cut to BixMaxTextLength characters.
    int SaveAsXLS(const QString& fileName) const;
    void SaveAsHTML(const QString& fileName) const;
    // Writers of the file that take the workbook's rows as they become
    // final (see TBixStreamWriter).
    std::unique_ptr<TBixStreamWriter> StreamAsXLS(const QString& fileName);
    std::unique_ptr<TBixStreamWriter> StreamAsHTML(const QString& fileName);

    // Shared style values; index 0 of each is the default.
    const QList<TBixFont>& Fonts() const { return fonts_; }
    const QList<TBixXLSBorders>& BorderSets() const { return borders_; }
    const QList<QString>& Formats() const { return formats_; }
    const QList<QString>& FormulaTexts() const { return formulas_; }
    quint16 InternFont(const TBixFont& f);
    quint16 InternBorders(const TBixXLSBorders& b);
    quint16 InternFormat(const QString& f);

private:
    std::vector<std::unique_ptr<TBixXLSWorksheet>> sheets_;
    QList<TBixFont> fonts_;
    QList<TBixXLSBorders> borders_;
    QList<QString> formats_;
    QList<QString> formulas_;
    quint16 lastFont_ = 0, lastBorders_ = 0, lastFormat_ = 0; // interned the time before
    friend class TBixXLSRange;
};

// Base of the writers that turn a workbook into a file.
class TBixCustomWriter {
public:
    virtual ~TBixCustomWriter() = default;
    virtual void Save(const TBixXLSWorkbook& book, const QString& fileName)
    {
        Q_UNUSED(book)
        Q_UNUSED(fileName)
    }
};

// Writes a workbook's file while the workbook is filled: rows handed over
// as final are written to private scratch files and leave the workbook, so
// a workbook of any size is held a page at a time. Sheets are filled one
// after another: handing over rows of a later sheet ends the earlier ones.
// Failures raise EQelError naming the file and the cause; scratch files go
// with the writer, and an older file stays as it was.
class TBixStreamWriter {
public:
    virtual ~TBixStreamWriter() = default;
    // Rows of the sheet before `row` are final: nothing later lands in them
    // or changes them, nor the sheet's columns.
    virtual void RowsDone(TBixXLSWorksheet& sheet, int row) = 0;
    // Writes the rest and puts the file in its place.
    virtual void Finish() = 0;
    // How many cell texts were cut to BixMaxTextLength characters.
    int TextsCut = 0;
};

// Average character width in pixels of 10-point Arial, plus 1.
int BixAverageCharWidth();
