/*
 * Finds the current page and view through the evaluation context and manages a page's tree of
 * rows, free objects and sub-pages. The page owns them, so its destructor runs ClearPage, and
 * deleting a sub-page clears that one's contents in turn.
 */
#include "qelpagebase.h"

#include "qelcell.h"

std::atomic<bool> QelPrintMode = false;

TQelPageBase* QelCurReportPage()
{
    // Null both when no report is set and when the report is not a page.
    return dynamic_cast<TQelPageBase*>(rpt::EvalContext().report);
}

TQelView* QelCurView()
{
    auto* binding = dynamic_cast<TQelViewScript*>(rpt::EvalContext().cell);
    return binding ? binding->View : nullptr;
}

QEL_DEFINE_CLASS(TQelPageBase, TQelObject)

TQelPageBase::~TQelPageBase()
{
    ClearPage();
}

TQelPageBase* TQelPageBase::RootReport()
{
    TQelPageBase* p = this;
    while (p->Parent)
        p = p->Parent;
    return p;
}

TQelView* TQelPageBase::FindObject(const QString& name)
{
    for (TQelView* v : std::as_const(Objects))
        if (v->Name.compare(name, Qt::CaseInsensitive) == 0) return v;
    for (TQelPageBase* sub : std::as_const(SubPages))
        if (TQelView* v = sub->FindObject(name)) return v;
    return nullptr;
}

TQelReportCell* TQelPageBase::CellAt(int row, int cell) const
{
    if (row < 0 || row >= Rows.size()) return nullptr;
    const TQelReportLine* line = Rows.at(row);
    // Checked against this row's own count, as rows may differ in length.
    if (cell < 0 || cell >= line->Cells.size()) return nullptr;
    return line->Cells.at(cell);
}

void TQelPageBase::FreeLines()
{
    // Links first: a damaged record may have left them one-sided.
    for (TQelReportLine* line : std::as_const(Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells)) {
            cell->Master = nullptr;
            cell->Merged.clear();
        }
    // takeLast unlinks each row before its delete, so Rows never lists a freed one.
    while (!Rows.isEmpty())
        delete Rows.takeLast();
}

void TQelPageBase::ClearPage()
{
    FreeLines();
    while (!Objects.isEmpty())
        delete Objects.takeLast();
    while (!SubPages.isEmpty())
        delete SubPages.takeLast();
}

void QelCheckMergeLinks(TQelPageBase& page)
{
    for (TQelReportLine* line : std::as_const(page.Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells)) {
            // One pass suffices in any cell order, since a link held at both ends passes both
            // tests. If A lists B but B names C, A drops B.
            if (cell->Master && !cell->Master->Merged.contains(cell)) cell->Master = nullptr;
            cell->Merged.removeIf([cell](TQelReportCell* m) { return m->Master != cell; });
        }
}
