#pragma once
// What rows, cells and free objects need of their page, and the library's
// run state. The report document derives from TQelPageBase.

#include "qelobject.h"

#include <QList>
#include <atomic>

class TQelReportLine;
class TQelReportCell;

// A band: its first and last row; both none when the band is absent.
struct QelBandRange {
    TQelReportLine* FirstLine = nullptr;
    TQelReportLine* LastLine = nullptr;
    bool IsEmpty() const { return !FirstLine || !LastLine; }
};

// Page state flags.
enum QelPageState { psDesigning = 1, psPreparing = 2, psSecondPass = 8 };

class TQelPageBase : public TQelObject {
    QEL_DECLARE_CLASS
public:
    TQelPageBase() = default;
    ~TQelPageBase() override;

    int Version = 8; // of the record being read; 8 otherwise
    int State = 0;   // QelPageState bits; sub-pages carry the root's
    TQelPageBase* Parent = nullptr;
    QList<TQelReportLine*> Rows;   // owned
    QList<TQelView*> Objects;      // free objects, owned
    QList<TQelPageBase*> SubPages; // owned

    TQelPageBase* RootReport();
    // Free object by name without regard to case, here and then in the
    // sub-pages depth first.
    TQelView* FindObject(const QString& name);
    // The cell at a row and cell index, or none.
    TQelReportCell* CellAt(int row, int cell) const;
    // Frees rows, free objects and sub-pages.
    void ClearPage();
    // Frees the rows only.
    void FreeLines();

    // Where the first cell of every row begins, in page pixels.
    virtual qint32 GetLeftMarginPixels() const { return 0; }

    // A grid control showing this page: repaints, in-place editing.
    virtual void InvalidateRect(const TQelRect&) { }
    virtual bool IsEditingCell(const TQelReportCell*) const { return false; }
    virtual void BeginCellEdit(TQelReportCell*) { }
};

// Makes the merge links of a page's rows agree: a cell keeps its master only
// when the master lists it, and a master keeps only the cells that name it.
void QelCheckMergeLinks(TQelPageBase& page);

// The evaluation context is rpt::EvalContext() (report/expr/reporthost.h);
// these give the model's objects behind it.
TQelPageBase* QelCurReportPage(); // the page of its report, or none
TQelPageBase* QelCurPage();       // the page of its page, or none
TQelView* QelCurView();           // the object of its current object, or none
// Objects draw for output: no design marks, no guides. Read by the threads
// that draw a job's runs of pages while the job sets it.
extern std::atomic<bool> QelPrintMode;
