#pragma once
// The report document (TQelReport) and its nested pages (TQelPage): paper,
// margins, style, header and footer, background, page script, dialog
// settings, sub-pages, options and events; the page record of the template
// format; files, blobs and the way into the designer.

#include "qelheadfoot.h"
#include "qeloptions.h"
#include "qelpagebase.h"
#include "qelpagestore.h"
#include "qelpicture.h"
#include "qelstyle.h"
#include "report/expr/reporthost.h"
#include "report/expr/parser.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TQelReport;
class TQelPage;


// A template kept in a field of the host's template store.
class TQelBlobField {
public:
    virtual ~TQelBlobField() = default;
    // The field's bytes; a null QByteArray for a Null field.
    virtual QByteArray Read() = 0;
    // Puts the record into edit state and replaces the field's bytes.
    virtual void Write(const QByteArray& bytes) = 0;
    // Posts the record when it is being edited or inserted.
    virtual void Post() = 0;
};

class QAbstractButton;
class QToolBar;
class QWidget;
class TQelView;

// The designer window as the document, its objects, the surface and the
// inspector reach it. The designer window overrides every operation; the
// bodies here do nothing.
class TQelDesigner {
public:
    virtual ~TQelDesigner() = default;
    // Binds the designer to the report it edits; none unbinds.
    virtual void SetReport(TQelReport* report) = 0;
    // Shows the designer and returns when it is closed.
    virtual void ShowModal() = 0;

    TQelReport* Page = nullptr;  // the page shown
    QWidget* PageForm = nullptr; // hosts the surface while a dialog page is shown
    quint8 PageType = 0;         // the shown page's Type

    virtual bool GetModified() { return false; }
    virtual void SetModified(bool) { }
    virtual QToolBar* GetObjectsBar() { return nullptr; }
    virtual QAbstractButton* GetSelectButton() { return nullptr; }
    virtual QAbstractButton* GetTextButton() { return nullptr; }
    virtual void EditSelected() { }
    // None edits the last selected object.
    virtual void EditMemo(TQelView*) { }
    virtual void BuildSelectionRegion() { }
    virtual void StoreDialogBounds() { }
    virtual void SaveUndoChanged() { }
    virtual void ObjectsChanged() { }
    virtual void RepaintObjects() { }
    virtual void SelectObject(const QString&) { }
    virtual void UpdateToolBars() { }
    // False when the picker was cancelled.
    virtual bool PickDataField(QString& field)
    {
        field.clear();
        return false;
    }
    virtual bool PickExpression(QString& expr)
    {
        expr.clear();
        return false;
    }
    virtual void GetNewObjectSize(int& width, int& height)
    {
        width = 96;
        height = 18;
    }
    virtual void SaveUndo(quint8) { }
    virtual void RefreshStatus() { }
    // Edits one prepared page for the preview; true when it is to be written
    // back.
    virtual bool EditPreparedPage(TQelReport&) { return false; }
};
// The designer that is open, or none: the one opened last of those still
// open.
TQelDesigner* QelOpenDesigner();
// Holds a designer open for its life. Closed in any order, a closed one is
// never left current.
class TQelDesignerOpen {
public:
    explicit TQelDesignerOpen(TQelDesigner& designer);
    ~TQelDesignerOpen();
    TQelDesignerOpen(const TQelDesignerOpen&) = delete;
    TQelDesignerOpen& operator=(const TQelDesignerOpen&) = delete;

private:
    TQelDesigner* m_designer;
};

inline constexpr int QelTemplateVersion = 8;
inline constexpr qint16 QelMagicOfVersion1 = qint16(0xAA88);
// Nested pages deeper than this are damage.
inline constexpr int QelMaxPageDepth = 16;
// The largest paper side, in 0.1 mm, that page setup takes (99999999.9 mm).
inline constexpr qint32 QelMaxPaperTenths = 999999999;
// The largest row height and cell width a template may hold, in pixels: the
// largest paper's side. Rows and cells within it keep every sum of a page's
// layout within 32 bits.
inline constexpr qint32 QelMaxSizePixels = 377952756;

enum TQelPageType : quint8 { ptReport = 0, ptDialog = 1 };

// The grid control showing a page, as the page reaches it.
class TQelGridControl {
public:
    virtual ~TQelGridControl() = default;
    virtual void InvalidatePageRect(const TQelRect& r) = 0;
    virtual bool IsEditingCell(const TQelReportCell* cell) const = 0;
    virtual void BeginCellEdit(TQelReportCell* cell) = 0;
    // The page is going away.
    virtual void PageDestroyed(TQelReport* page) = 0;
};

// A page as expressions and scripts see it: its properties, its size and
// its dialog's modal result.
class TQelPageScript final : public rpt::QelPageHost {
public:
    explicit TQelPageScript(TQelReport* page) : Page(page) { }
    TQelReport* Page;
    QString objectName() const override;
    bool FindProp(const QString& name) const override;
    rpt::Variant GetPropValue(const QString& name) const override;
    void SetPropValue(const QString& name, const rpt::Variant& value) override;
    bool ExecMethod(const QString& name, const rpt::Variant& p1, const rpt::Variant& p2, const rpt::Variant& p3,
                    rpt::Variant& result) override;
    int pixelWidth() const override;
    int pixelHeight() const override;
    bool isDialogPage() const override;
    void setModalResult(int result) override;
};

class TQelReport : public TQelPageBase, public rpt::QelReportHost {
    QEL_DECLARE_CLASS
public:
    TQelReport();
    ~TQelReport() override;

    // The report as value resolution sees it. A sub-page answers with its
    // root's variables and datasets; a working page may share another
    // report's lists (ShareDataOf).
    rpt::TQelVariants& Variables() override;
    rpt::TQelDataList& DataList() override;
    int ReportState() const override { return State; }
    rpt::QelScriptObject* FindScriptObject(const QString& name) override;
    rpt::QelScriptObject* PageByNumber(int n) override;
    bool CellValue(int row, int col, rpt::Variant& value) override;
    void ShareDataOf(TQelReport& other);
    rpt::QelPageHost& PageHost() { return m_pageHost; }
    int ModalResult = 0;

    QString Name; // the component's name
    quint8 Type = ptReport;
    QString PageName;
    qint32 Zoom = 100;
    qint32 PageWidth = 0, PageHeight = 0;         // pixels, from the paper
    qint32 PaperSize = 9;                         // Windows paper code; 256 custom
    qint32 PaperWidth = 2100, PaperHeight = 2970; // 0.1 mm
    qint32 Bin = 0;
    quint8 Orientation = 0; // 0 portrait, 1 landscape
    qint32 Columns = 1;
    quint8 AutoPaperHeight = 0;
    qint32 LeftMargin = 200, TopMargin = 200, RightMargin = 200, BottomMargin = 200; // 0.1 mm
    std::array<qint32, 4> MarginPixels{};                                            // left, top, right, bottom
    QString PrinterName;
    quint8 UseDefaultPrinter = 0;
    quint8 EditInPreview = 0;
    bool TwoPass = false;
    bool AdjustGridLines = true;
    std::unique_ptr<TQelStyle> Style;
    TQelPgHeadFoot Header{this};
    TQelPgHeadFoot Footer{this};
    TQelPicture Background;
    quint8 BackgroundMode = 0; // 0 tiled, 1 stretched, 2 at a point
    qint32 BackgroundX = 0, BackgroundY = 0;
    QStringList PageScript;
    TQelColor Color = clBtnFace;
    // Dialog page.
    qint32 Left = 0, Top = 0, Width = 0, Height = 0;
    quint8 Position = 0;    // 0 designed, 4 screen centre
    quint8 BorderStyle = 3; // 3 dialog, 2 sizeable
    QString Caption;
    bool Visible = true;
    TQelReport* TemplatePage = nullptr;
    // The prepared pages with one header and one footer copy each (the
    // root report's; see Prepare).
    QelPageStore PreparedPages;
    QList<TQelPgHeadFoot> PageHeaders, PageFooters;
    quint8 StopFlag = 0, CancelFlag = 0, DialogDone = 0;
    // Set while the page is prepared into a sub-report cell of another:
    // its pages become rows of that page, not pages of their own.
    bool PreparingIntoCell = false;
    // On a prepared page whose columns were widened for its figures: each
    // cell edge's x and its x before, so that its place in the table
    // (QelOwnPlace) stays that of the template's columns.
    std::vector<std::pair<int, int>> WidenedEdges;
    quint8 AllowExport = 1;
    QString FileName;
    TQelBlobField* BlobField = nullptr; // not owned
    TQelPreviewOptions PreviewOptions;
    TQelPrintOptions PrintOptions;
    TQelDesignOptions DesignOptions;
    TQelPaperInfo PaperInfo{this};
    TQelGridControl* GridControl = nullptr; // the control showing the page, not owned

    using TQelReportEvent = std::function<void(TQelReport* report)>;
    TQelReportEvent BeforeDesign, BeforePrepare, BeforePrint, BeforePreview, AfterDesign, AfterPrepare, AfterPrint;
    std::function<void(TQelReport* report, int& pageNo)> OnNewPage;
    // The client's fitting of a template to the data and the paper it is
    // printed with (the print front end fits its list templates): run on the
    // page about to be prepared for preview or print, true when it rebuilt
    // it. The designer runs it on a copy of the template it edits; the
    // preview runs it again when its page setup changes the paper.
    std::function<bool(TQelReport& page)> OnFitTemplate;

    // Life cycle and state.
    // The defaults of a report streamed in: colour white, A4 portrait, margins 200.
    void Loaded();
    void SetState(int flags);
    void StopReport() { StopFlag = 1; }
    void CancelPrinting() { CancelFlag = 1; }
    // 0 TwoPass, 1 AdjustGridLines.
    bool GetPageOption(int index) const;
    void SetPageOption(int index, bool value);
    void ClearPreparedPages()
    {
        PreparedPages.clear();
        PageHeaders.clear();
        PageFooters.clear();
    }

    // ---- Preparation: turns the template into PreparedPages with one header
    // and one footer copy per page, and puts the template back exactly as it
    // was, also when generation fails. Not re-entrant: Prepare while a
    // generation runs raises EQelError.
    void Prepare();
    // Generation of this page and its report sub-pages.
    void DoPrepare();
    // Dialog pages: shows the dialog (the interface's RunDialogPage) or runs
    // the page script; report pages compile their scripts.
    void RunDialog();
    void CloseDialog();
    void MergeColumns();
    // Cuts the paper to the rows' end (AutoPaperHeight).
    void FitPaperHeight();
    bool Generating() const;

    // Pages and objects.
    TQelReport* ParentPage() const;
    TQelReport* Root();
    void AddPage(TQelPage* page);
    void RemovePage(TQelPage* page);
    int PageCount() const { return int(SubPages.size()); }
    // Raises EQelError out of range.
    TQelPage* FindPage(const QString& name) const;
    // This page and every sub-page, depth first.
    void GetAllPages(QList<TQelReport*>& list);
    // Refused with a warning on a sub-page when a sibling has the name.
    void SetPageName(const QString& name);
    int IndexOfObjectId(qint32 id) const;
    void DeleteObject(int index);
    void ApplyObjectNames();
    bool IsEmpty() const { return Rows.isEmpty() && Objects.isEmpty() && SubPages.isEmpty(); }
    // Rows, free objects, sub-pages, header and footer text and background go;
    // the style becomes the label style and Columns 1.
    void Clear();
    // Clears this page and loads a copy of the source (without its
    // sub-pages unless asked; without its rows when withRows is false).
    void CopyFrom(TQelReport& source, bool withPages, bool withRows = true);
    // The same in two steps, for many copies of one page: its record taken
    // once, each copy loaded from it.
    QByteArray CopyRecord(bool withPages, bool withRows = true);
    void CopyFromRecord(const QByteArray& record);
    void SetStyle(TQelStyle* style); // takes it

    // Page setup.
    void SetMargins(qint32 left, qint32 top, qint32 right, qint32 bottom);
    void UpdatePageSize();
    void SetPaper(qint32 code, qint32 width, qint32 height, quint8 orientation, qint32 bin);
    void SetBackground(const TQelPicture* picture);

    // Saving and loading. SaveToStream raises what stops the writing (a
    // stream that refuses bytes: EQelError). LoadFromStream gives false with
    // a warning for a record of unknown format and leaves the page as it
    // was; a damaged record raises EQelError and leaves the page empty.
    void SaveToStream(QIODevice& s);
    // The same, telling where the grid lies in the record.
    void SaveToStream(QIODevice& s, QelGridLayout& layout);
    bool LoadFromStream(QIODevice& s);
    // LoadFromStream for a reader of many pages of one report: rows of
    // plain cells whose classes match the record's are kept and read into,
    // not freed and made again. Nothing may hold the page's cells meanwhile.
    bool ReloadFromStream(QIODevice& s);
    // File and database errors are raised as EQelError.
    void SaveToFile(const QString& fileName);
    bool LoadFromFile(const QString& fileName);
    QByteArray SaveToBlob();
    void SaveToBlob(TQelBlobField& field);
    // A null QByteArray (a Null field) leaves the report unchanged: false.
    // A template whose paper and margins leave nothing to print on (any of
    // its report pages) is refused as the file or blob loads: a warning,
    // false, and the page empty on A4.
    bool LoadFromBlob(const QByteArray& blob);
    bool LoadFromBlob(TQelBlobField& field);
    // Into BlobField (posted), else FileName, else a file chosen in a save
    // dialog. False when the dialog was cancelled: nothing was written.
    bool Save();

    // Opens the designer on this report (loading the template first when the
    // page has no rows). Raises EQelError when no designer is installed.
    void Design();

    // The inspector's editor of OnBeforePrint and OnActivate: the page
    // script through the interface's EditPageScript.
    void EditPageScript();

    // Forwarded to the grid control showing the page.
    void InvalidateRect(const TQelRect& r) override
    {
        if (GridControl) GridControl->InvalidatePageRect(r);
    }
    bool IsEditingCell(const TQelReportCell* cell) const override
    {
        return GridControl && GridControl->IsEditingCell(cell);
    }
    void BeginCellEdit(TQelReportCell* cell) override
    {
        if (GridControl) GridControl->BeginCellEdit(cell);
    }
    // ---- Grid operations. A cell range is a TQelRect of grid indexes: Left
    // and Right cell indexes, Top and Bottom row indexes.
    qint32 GetLeftMarginPixels() const override { return MarginPixels[0]; }
    void RecalcLines() { UpdateLines(0, int(Rows.size()) - 1); }
    // Re-lays rows: merged heights, cell places and row heights from `from`
    // to `to`, then indexes and tops from `from` on.
    void UpdateLines(int from, int to);
    void UpdateView();
    void NewTable(int cols, int rows);
    void AddLine();
    void InsertLine(int index);
    // The page takes the rows.
    void InsertLines(int index, QList<TQelReportLine*>& list);
    void AppendLines(QList<TQelReportLine*>& list);
    void InsertLineCopies(int from, int to, bool recalc);
    void CopyLinesBefore(int from, int to) { InsertLineCopies(from, to, true); }
    void CopyLinesAfter(int from, int to);
    // Puts the page's rows beside this page's rows, from the top: every row
    // edge of either page becomes a row edge here, and a row that the other
    // page's edges cut keeps its cells whole, merged over the rows it spans.
    // The page's rows are freed; this page is laid out again.
    void AppendColumn(TQelReport& page);
    void CopyRangeBefore(const TQelRect& range);
    void CopyCells(QList<TQelReportCell*> cells, bool before) { InsertCellCopies(std::move(cells), nullptr, before); }
    // layOut false leaves the rows to be laid out by the caller, once after
    // many insertions (UpdateLines).
    void InsertCellCopies(QList<TQelReportCell*> cells, QList<TQelReportCell*>* newCells, bool before,
                          bool layOut = true);
    void DeleteLines(int from, int to);
    void DeleteBandLines(QelBandRange& band);
    void DeleteCells(QList<TQelReportCell*>& cells, bool layOut = true);
    // The rows leave the page without being freed. layOut false leaves the
    // rows after them where they were, to be laid out by the caller.
    void ExtractLines(int from, int to, QList<TQelReportLine*>& list, bool layOut = true);
    void ExtractBandLines(const QelBandRange& band, QList<TQelReportLine*>& list);
    void ClearLinesContent(int from, int to);
    void ClearBandContent(const QelBandRange& band);
    TQelReportCell* GetCell(int row, int index) const { return CellAt(row, index); }
    void GetCellsInRect(QList<TQelReportCell*>& list, const TQelRect& range, bool noSlaves) const;
    // From the top-left corner cell's rectangle of the kind to the
    // bottom-right one's; empty when a corner cell is missing.
    TQelRect GetRangeRect(const TQelRect& range, int kind) const;
    TQelRect GetRangeBounds(const TQelRect& range) const { return GetRangeRect(range, 0); }
    // Cell x of row y becomes a cell of the class; none for a bad row.
    TQelReportCell* ChangeCellClass(int x, int y, const TQelClass& cls);
    TQelReportCell* MergeCells(QList<TQelReportCell*> cells);
    int BandHeight(const QelBandRange& band) const;
    int BandFirst(const QelBandRange& band) const;
    int BandLast(const QelBandRange& band) const;
    void CalcLines(int from, int to);
    void CalcBand(const QelBandRange& band);
    void CalcCells(const QList<TQelReportCell*>& cells);
    void CalcObjects();
    void CalcAll();
    // Compiles and runs the lines; compile errors are not reported.
    void RunScript(const QStringList& lines);
    void RunPageScript() { RunScript(PageScript); }
    // Compiles every non-blank script of the free objects and the cells;
    // the first that fails raises its errors.
    void CompileScripts();

    // Properties for scripts and the inspector.
    void SetPropValue(const QString& name, const QVariant& value) override;
    QVariant GetPropValue(const QString& name) override;
    void BuildPropList() override;

private:
    void writeRecord(QIODevice& s, bool withPages, QelGridLayout* layout = nullptr, bool withRows = true);
    bool readRecord(QIODevice& s, int depth);
    void readBody(QIODevice& s, int depth);
    void clearForReading();
    // A kept row of the same plain cells as `classes`, taken; none else.
    TQelReportLine* takeSpareRow(int index, const QList<const TQelClass*>& classes);
    void freeSpareRows();
    QList<TQelReportLine*> m_spareRows; // rows kept while ReloadFromStream reads
    bool m_keepRows = false;

    TQelPageScript m_pageHost{this};
    std::shared_ptr<rpt::TQelVariants> m_variants = std::make_shared<rpt::TQelVariants>();
    std::shared_ptr<rpt::TQelDataList> m_dataList = std::make_shared<rpt::TQelDataList>();
};

class TQelPage : public TQelReport {
    QEL_DECLARE_CLASS
};


// Bottom of the last row (the top margin when there are none).
int QelLastBottom(const TQelReport& work);

// The message of a grid layout naming a class that is not loaded.
QString QelUnknownCellClassText();

// Why the page's paper and margins cannot be printed on (a size of 0, a
// negative or one beyond the largest paper, margins that meet or cross),
// naming the paper or the margins; empty when they leave a printable area.
QString QelPaperFault(qint32 width, qint32 height, qint32 left, qint32 top, qint32 right, qint32 bottom);
QString QelPaperFault(const TQelReport& page);
// Why the page's grid cannot be laid out: a row height, a cell's width or
// height negative or beyond QelMaxSizePixels, or rows or a row's cells that
// together pass it; naming the row and cell. Empty when every size is in range.
QString QelSizeFault(const TQelReport& page);
