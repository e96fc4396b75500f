#pragma once
// The page grid: rows (TQelReportLine) of cells (TQelReportCell), the cells'
// format, value protocol and merges, and their template records.

#include "qelfont.h"
#include "qelobject.h"

#include <QList>
#include <array>
#include <cstddef>
#include <vector>

class TQelPageBase;
class TQelReportLine;
struct QelCellTexts;

// Border styles; 5 none, 6 a double line.
enum QelLineStyle : quint8 { lsSolid = 0, lsDash, lsDot, lsDashDot, lsDashDotDot, lsNone, lsDouble };
// Sides.
enum QelSide { sdLeft = 0, sdTop = 1, sdRight = 2, sdBottom = 3 };

struct TQelCellBorder { // 8 bytes as stored
    quint8 Width = 1;
    quint8 Style = lsSolid;
    TQelColor Color = clBlack;
    bool operator==(const TQelCellBorder&) const = default;
};

// Diagonal lines: from the top-left corner 1 to the bottom-right corner, 2 to
// the middle of the right edge, 4 to the middle of the bottom edge; from the
// top-right corner $100 to the bottom-left corner, $200 to the middle of the
// left edge, $400 to the middle of the bottom edge.
struct TQelCellDiagonal { // 12 bytes as stored
    qint32 Lines = 0;
    TQelColor Color = clBlack;
    quint8 Width = 1;
    quint8 Style = lsSolid;
    bool operator==(const TQelCellDiagonal&) const = default;
};

TQelCellBorder ReadCellBorder(QIODevice& s);
TQelCellDiagonal ReadCellDiagonal(QIODevice& s);

// Rectangle kinds of a cell.
enum QelCellRectKind { crCell = 0, crInner = 1, crFrame = 2 };

class TQelReportCell : public TQelView {
    QEL_DECLARE_CLASS
public:
    TQelReportCell();
    ~TQelReportCell() override;

    // Plain cells come from a pool: a page of records makes and drops them
    // by the thousand. Cells of other kinds use the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    qint32 Indent = 5;
    TQelReportLine* Line = nullptr; // owning row; none for a free cell
    TQelPageBase* Page = nullptr;   // page of a free cell
    TQelReportCell* Master = nullptr;
    QList<TQelReportCell*> Merged; // cells merged into this one (not owned)
    qint32 CellIndex = -1;
    qint32 CellLeft = 0, CellWidth = 0;
    TQelRect CellRect;
    TQelRect TextRect;
    qint32 MinHeight = 0;
    qint32 NeededHeight = 0;
    qint32 MergedNeededHeight = 0;
    std::array<TQelCellBorder, 4> Borders;
    TQelCellDiagonal Diagonal;
    TQelColor TextColor = clBlack;
    quint8 HAlign = 0;   // 0 left, 1 centre, 2 right
    quint8 VAlign = 1;   // 0 top, 1 centre, 2 bottom
    quint8 TextMode = 0; // 0 wrap, 1 shrink font, 2 cut, 3 none
    QString DisplayFormat;
    QString ValueText;
    // The memo text a calculation left in place of its expression: data
    // (a field's value, a formula's result), never evaluated again although
    // it may begin with "=" or "'". Empty while the memo is the template's.
    QString DataMemo;
    bool ValueError = false;
    TQelLogFont LogFont;
    bool GridSelected = false;
    bool PrintMode = false;

    // Value protocol. Values are QVariant until the engine's value type
    // takes their place; an invalid QVariant is Null.
    QString GetText() const;
    void SetText(const QString& s);
    virtual void ClearContents();
    virtual void SetValue(const QVariant& value);
    virtual void SetAsText(const QString& s);
    virtual void SetAsFloat(double) { }
    virtual void SetAsDateTime(double) { }
    virtual QVariant GetValue();
    virtual QString GetAsText();
    virtual double GetAsFloat() { return 0; }
    virtual double GetAsDateTime() { return 0; }
    virtual void Calculate();
    virtual void AssignCell(TQelReportCell& source, bool copyContent, bool keepPlace, bool mergeInsert);
    virtual QString GetDisplayText();
    // Called once every cell of the row has been calculated; a kind that
    // replaces its row does it here and answers true (the row and the cell
    // are then freed).
    virtual bool ReplaceRowAfterCalculate() { return false; }
    // The sub-page whose rows take this cell's row; empty for none.
    virtual QString SubPageName() const { return {}; }
    // The format of the source without its content and place.
    void AssignFormat(TQelReportCell& source, bool mergeInsert) { AssignCell(source, false, false, mergeInsert); }

    // Layout: the height the text asks for (NeededHeight, and
    // MergedNeededHeight of a master) and the cell and text rectangles. Text
    // is measured with QelMeasurer().
    virtual void CalcHeight();
    virtual void CalcTextRect();

    // Drawing: Paint draws the text into TextRect (or the error mark while
    // designing); DrawFrame draws fill, borders and diagonals as printed.
    void DrawContent(QPainter& p, const TQelRect& r) override;
    void Paint(QPainter& p) override;
    void DrawFrame(QPainter& p) override;

    // Format and place.
    void SetIndent(qint32 v);
    void SetCellLeft(qint32 v);
    void SetCellWidth(qint32 v);
    void SetLeft(qint32 v) override;
    void SetTop(qint32 v) override;
    void SetWidth(qint32 v) override;
    void SetHeight(qint32 v) override;
    void SetMemo(const QStringList& lines) override;
    TQelCellBorder GetBorder(int side) const { return Borders.at(side); }
    void SetBorder(int side, const TQelCellBorder& border);
    bool HasBorder(int side) const { return Borders.at(side).Style != lsNone; }
    TQelRect GetFrameRect() const;
    TQelRect GetRect(int kind) const;
    // Where a kind that draws its own content draws it: inside the borders
    // of a row cell, the bounds of a free cell.
    TQelRect PaintRect() const;
    void SetDisplayFormat(const QString& f);
    void SetTextMode(quint8 mode);
    void SetFillColor(TQelColor c) { FillColor = c; }
    void SetTextColor(TQelColor c) { TextColor = c; }
    void SetLogFont(const TQelLogFont& f);
    QFont GetFont() const { return LogFontToFont(LogFont); }

    TQelPageBase* GetReport() const;
    void SetPage(TQelPageBase* page) { Page = page; }
    int RowIndex() const; // -1 for a free cell
    bool IsEditing() const;
    void InvalidateCell();
    qint32 GetLineHeight() const;
    qint32 GetLineTop() const;
    qint32 GetRowNeededHeight() const;
    void Edit() override;

    // Merging.
    void AddMergedCell(TQelReportCell* cell);
    void ReleaseMerged();
    void RemoveMerged(TQelReportCell* cell);
    int MergedCount() const { return int(Merged.size()); }

    // The memo and value texts as the cell record holds them, and the cell
    // as reading them from its record leaves it.
    std::pair<QString, QString> StoredTexts() const;
    void SetStoredTexts(const QString& memo, const QString& value);

    // The cell record; the version is the page's (8 without a page).
    void SaveToStream(QIODevice& s) override;
    void LoadFromStream(QIODevice& s) override;

    void SetPropValue(const QString& name, const QVariant& value) override;
    QVariant GetPropValue(const QString& name) override;
    QVariant ExecMethod(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3) override;
    void BuildPropList() override;

protected:
    // The record's fields after the view record: the place, borders and
    // alignment of older versions, then the text, font and merge.
    void readPlace(QIODevice& s, int version);
    void readTail(QelRecordIn& in, TQelPageBase* page);
    // The cell kind's own fields after the record; nothing for a plain cell.
    virtual void SaveKindTail(QIODevice&) { }
    virtual void LoadKindTail(QIODevice&) { }
    // "单元格[r行,c格] 表达式: " or "对象:name,表达式: " after a line break.
    QString ErrorPlace() const;
};

// Fill, selection shade, borders and diagonals of a cell. For the screen,
// sides without a border show as light grey guides; printing draws only the
// borders. A cell merged into a master draws nothing.
void DrawCellFrame(TQelReportCell& cell, QPainter& p, bool printing);

class TQelReportLine {
public:
    explicit TQelReportLine(TQelPageBase* page = nullptr) : Page(page) { }
    virtual ~TQelReportLine();
    TQelReportLine(const TQelReportLine&) = delete;
    TQelReportLine& operator=(const TQelReportLine&) = delete;

    TQelPageBase* Page;
    QList<TQelReportCell*> Cells; // owned
    qint32 LineIndex = 0;
    qint32 NeededHeight = 0;
    qint32 FixedHeight = 0;
    qint32 Top = 0;
    TQelRect LineRect;

    // Appends a cell owned by this row.
    TQelReportCell* AddCell(TQelReportCell* cell);
    // count plain cells of equal width from left.
    void CreateCells(qint32 left, int count, qint32 totalWidth);
    // A copy of each cell of the source row (its class or a plain cell),
    // with the source's heights and page.
    void AssignLine(TQelReportLine& source, bool sameClasses, bool mergeInsert, bool copyContent);
    TQelReportCell* ChangeCellClass(int index, const TQelClass& cls);

    qint32 GetHeight() const { return std::max(FixedHeight, NeededHeight); }
    void SetHeight(qint32 v) { FixedHeight = v; }
    void SetTop(qint32 v);
    // Row layout: NeededHeight from the cells, cell indexes and lefts (from
    // the page's left margin when the row has a page), text rectangles.
    void UpdateLine();
    TQelRect GetRect();
    void InvalidateLine();
    void SetFillColor(TQelColor c);
    // Calculates the cells from the last to the first; true when a cell
    // replaced the row, which is then freed.
    bool CalculateCells();
    void ClearCells();

    // The row record with its cells' records.
    virtual void SaveToStream(QIODevice& s);
    virtual void LoadFromStream(QIODevice& s);
    // The record, noting where each cell's record starts and ends, and
    // where its texts lie in it.
    void SaveToStream(QIODevice& s, std::vector<std::pair<qint64, qint64>>* cellSpans,
                      std::vector<QelCellTexts>* cellTexts = nullptr);
    // The bytes of the row's own fields in front of its cells' records.
    static constexpr int RecordSize = 32;
};

// Makes a cell of a class reference (none when the class is no cell).
TQelReportCell* CreateCellOfClass(const TQelClass& cls);
