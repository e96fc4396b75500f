// Grid operations of a report page: building, copying, moving and deleting
// rows and cells, merging, row layout and calculation.

#include "qelcell.h"
#include "qelreport.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace {

// Ties go to the even number under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
qint32 roundHalfEven(double v)
{
    return qint32(std::nearbyint(v));
}

// The copy gets the source's class, or is a plain cell when CreateCellOfClass returns null. It
// only notes the row in Line; the caller still has to put it into the row's Cells.
TQelReportCell* copyCell(TQelReportCell& source, TQelReportLine* line)
{
    TQelReportCell* cell = CreateCellOfClass(source.ClassType());
    if (!cell) cell = new TQelReportCell;
    cell->Line = line;
    cell->AssignCell(source, true, false, true);
    return cell;
}

// Takes the cell out of any merge it joined.
void leaveMerge(TQelReportCell* cell)
{
    if (cell->Master) cell->Master->Merged.removeAll(cell);
    cell->Master = nullptr;
}

// Master and the master's Merged list change together. Leaving the old merge comes first because
// the old master is found through Master.
void joinMerge(TQelReportCell* master, TQelReportCell* cell)
{
    leaveMerge(cell);
    cell->Master = master;
    if (!master->Merged.contains(cell)) master->Merged.append(cell);
}

} // namespace

// Re-measures the rows of the range, then repositions the rows from its start to the page's end.
// Bounds are clamped, so callers may pass from - 1 to include the row above a change.
void TQelReport::UpdateLines(int from, int to)
{
    const int count = int(Rows.size());
    if (count == 0) return;
    to = std::min(to, count - 1);
    from = std::max(from, 0);
    for (int i = from; i <= to; ++i)
        for (TQelReportCell* cell : std::as_const(Rows.at(i)->Cells))
            if (!cell->Merged.isEmpty()) cell->CalcHeight();
    for (int i = from; i <= to; ++i)
        Rows.at(i)->UpdateLine();
    // Runs past the range because one changed height shifts the rows below. With a top margin of
    // 20 and heights 30 and 40, the tops become 20, 50 and 90.
    for (int i = from; i < count; ++i) {
        TQelReportLine* line = Rows.at(i);
        line->LineIndex = i;
        const qint32 top = i == 0 ? MarginPixels[1] : Rows.at(i - 1)->Top + Rows.at(i - 1)->GetHeight();
        if (line->Top != top) {
            line->InvalidateLine();
            line->SetTop(top);
            line->InvalidateLine();
        }
    }
    if (!(State & psPreparing) && Style) Style->UpdateBands();
}

void TQelReport::UpdateView()
{
    InvalidateRect({0, 0, PageWidth, PageHeight});
}

void TQelReport::NewTable(int cols, int rows)
{
    ClearPage();
    if (cols > 0 && rows > 0) {
        const qint32 printable = PageWidth - MarginPixels[0] - MarginPixels[2];
        // Each column gets the same rounded width, so the sum may differ slightly from the
        // printable width: 1000 pixels over 7 columns give 143 each, 1001 together.
        const qint32 w = roundHalfEven(double(printable) / cols);
        auto* line = new TQelReportLine(this);
        line->Top = MarginPixels[1];
        for (int i = 0; i < cols; ++i) {
            TQelReportCell* cell = line->AddCell(new TQelReportCell);
            cell->CellIndex = i;
            cell->SetCellLeft(MarginPixels[0] + w * i);
            cell->SetCellWidth(w);
        }
        Rows.append(line);
        line->UpdateLine();
        for (int r = 1; r < rows; ++r)
            AddLine();
    }
    RecalcLines();
    UpdateView();
    FileName.clear();
}

// The new cells are plain TQelReportCell objects whatever class the source cells have, unlike
// those of copyCell, and none stays in a merge.
static TQelReportLine* emptyCopyOf(TQelReportLine& source, TQelPageBase* page)
{
    auto* line = new TQelReportLine(page);
    line->FixedHeight = source.FixedHeight;
    for (TQelReportCell* from : std::as_const(source.Cells)) {
        TQelReportCell* cell = line->AddCell(new TQelReportCell);
        cell->AssignCell(*from, false, false, false);
        leaveMerge(cell);
    }
    line->UpdateLine();
    return line;
}

void TQelReport::AddLine()
{
    if (Rows.isEmpty()) return;
    TQelReportLine* last = Rows.last();
    TQelReportLine* line = emptyCopyOf(*last, this);
    line->Top = last->Top + last->GetHeight();
    // The count before the append is the new row's index; UpdateLines is not called here.
    line->LineIndex = int(Rows.size());
    Rows.append(line);
}

void TQelReport::InsertLine(int index)
{
    if (index < 0 || index >= Rows.size()) return;
    Rows.insert(index, emptyCopyOf(*Rows.at(index), this));
    UpdateLines(index, index);
}

// Takes over the rows and empties the caller's list. Top and LineIndex are not updated, so
// UpdateLines has to follow before they are relied on.
void TQelReport::InsertLines(int index, QList<TQelReportLine*>& list)
{
    if (index < 0) index = 0;
    if (index > Rows.size()) index = int(Rows.size());
    for (int i = 0; i < list.size(); ++i) {
        list.at(i)->Page = this;
        Rows.insert(index + i, list.at(i));
    }
    list.clear();
}

void TQelReport::AppendLines(QList<TQelReportLine*>& list)
{
    for (TQelReportLine* line : std::as_const(list)) {
        line->Page = this;
        Rows.append(line);
    }
    list.clear();
}

// Puts the copies ahead of the originals, which move down by the number of rows copied. Without
// recalc, Top and LineIndex stay outdated until UpdateLines runs.
void TQelReport::InsertLineCopies(int from, int to, bool recalc)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    const int n = to - from + 1;
    // Filled for the whole range before merges are linked, because a merged cell may sit in a
    // later row than its master.
    QHash<TQelReportCell*, TQelReportCell*> copyOf;
    QList<TQelReportLine*> copies;
    copies.reserve(n);
    for (int i = from; i <= to; ++i) {
        TQelReportLine* source = Rows.at(i);
        auto* line = new TQelReportLine(this);
        line->FixedHeight = source->FixedHeight;
        line->NeededHeight = source->NeededHeight;
        for (TQelReportCell* cell : std::as_const(source->Cells))
            copyOf.insert(cell, line->AddCell(copyCell(*cell, line)));
        copies.append(line);
    }
    for (int i = from; i <= to; ++i)
        for (TQelReportCell* master : std::as_const(Rows.at(i)->Cells)) {
            if (master->Merged.isEmpty()) continue;
            TQelReportCell* masterCopy = copyOf.value(master);
            // Chooses between lengthening the merge and duplicating it. With a MergedCount() of 1,
            // copying one row gives 2 >= 2 and the master's copy joins the old merge; copying two
            // rows gives 2 < 4 and the copies form a merge of their own.
            if (master->MergedCount() + 1 >= 2 * n) {
                joinMerge(master, masterCopy);
                continue;
            }
            for (TQelReportCell* m : std::as_const(master->Merged))
                if (TQelReportCell* c = copyOf.value(m)) joinMerge(masterCopy, c);
        }
    for (int i = 0; i < n; ++i)
        Rows.insert(from + i, copies.at(i));
    if (recalc) UpdateLines(from - 1, int(Rows.size()) - 1);
}

void TQelReport::CopyLinesAfter(int from, int to)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    QHash<TQelReportCell*, TQelReportCell*> copyOf;
    QList<TQelReportLine*> copies;
    for (int i = from; i <= to; ++i) {
        TQelReportLine* source = Rows.at(i);
        auto* line = new TQelReportLine(this);
        line->FixedHeight = source->FixedHeight;
        line->NeededHeight = source->NeededHeight;
        for (TQelReportCell* cell : std::as_const(source->Cells))
            copyOf.insert(cell, line->AddCell(copyCell(*cell, line)));
        copies.append(line);
    }
    // A copy is linked to its master's copy only when the master's row was copied too.
    for (auto it = copyOf.cbegin(); it != copyOf.cend(); ++it)
        if (it.key()->Master && copyOf.contains(it.key()->Master))
            joinMerge(copyOf.value(it.key()->Master), it.value());
    for (int i = 0; i < copies.size(); ++i)
        Rows.insert(to + 1 + i, copies.at(i));
    UpdateLines(from - 1, int(Rows.size()) - 1);
}

// Moves the cells themselves to the end of the rows with the same index. Rows of page beyond this
// page's count are not taken over and go with FreeLines.
void TQelReport::AppendColumn(TQelReport& page)
{
    for (int i = 0; i < page.Rows.size() && i < Rows.size(); ++i) {
        TQelReportLine* target = Rows.at(i);
        TQelReportLine* source = page.Rows.at(i);
        for (TQelReportCell* cell : std::as_const(source->Cells))
            cell->Line = target;
        target->Cells.append(source->Cells);
        // Otherwise FreeLines below would still reach the moved cells and cut their merges.
        source->Cells.clear();
    }
    // Merge links between moved cells stay; links to cells that stay behind go.
    for (TQelReportLine* line : std::as_const(page.Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells)) {
            leaveMerge(cell);
            // These cells may have moved, while their master goes with the rows of page.
            for (TQelReportCell* m : std::as_const(cell->Merged))
                m->Master = nullptr;
            cell->Merged.clear();
        }
    page.FreeLines();
    RecalcLines();
}

void TQelReport::CopyRangeBefore(const TQelRect& range)
{
    QList<TQelReportCell*> cells;
    GetCellsInRect(cells, range, false);
    CopyCells(cells, true);
}

// The copies form one block per row, before the first or after the last listed cell of that row.
// Merges are copied whole; newCells may be null and is appended to, not cleared.
void TQelReport::InsertCellCopies(QList<TQelReportCell*> cells, QList<TQelReportCell*>* newCells, bool before)
{
    for (qsizetype i = 0; i < cells.size(); ++i)
        for (TQelReportCell* m : std::as_const(cells.at(i)->Merged))
            if (!cells.contains(m)) cells.append(m);
    // Where each row receives its copies.
    QHash<TQelReportLine*, int> at;
    // For a row A B C D with B and C listed, copying after gives max(2, 3) = 3 and A B C B' C' D;
    // copying before gives min(1, 2) = 1 and A B' C' B C D.
    for (TQelReportCell* cell : std::as_const(cells)) {
        if (!cell->Line) continue;
        const int index = int(cell->Line->Cells.indexOf(cell));
        auto it = at.find(cell->Line);
        if (it == at.end())
            at.insert(cell->Line, before ? index : index + 1);
        else
            *it = before ? std::min(*it, index) : std::max(*it, index + 1);
    }
    QHash<TQelReportCell*, TQelReportCell*> copyOf;
    auto place = [&](TQelReportCell* source) {
        TQelReportLine* line = source->Line;
        TQelReportCell* copy = copyCell(*source, line);
        leaveMerge(copy);
        // A reference, so the increment below makes the row's next copy land to the right of this
        // one.
        int& index = at[line];
        line->Cells.insert(index++, copy);
        copyOf.insert(source, copy);
        if (newCells) newCells->append(copy);
        return copy;
    };
    for (TQelReportCell* cell : std::as_const(cells)) {
        // Merged cells are placed along with their master; one whose master is not listed is not
        // copied.
        if (!cell->Line || cell->Master) continue;
        TQelReportCell* copy = place(cell);
        for (TQelReportCell* m : std::as_const(cell->Merged))
            if (m->Line) joinMerge(copy, place(m));
    }
    RecalcLines();
}

void TQelReport::DeleteLines(int from, int to)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    // From the bottom up, so that the indexes still to be deleted stay valid.
    for (int i = to; i >= from; --i) {
        TQelReportLine* line = Rows.at(i);
        line->InvalidateLine();
        for (TQelReportCell* cell : std::as_const(line->Cells)) {
            // The other end of a merge may be in a row that stays, so links are cut in both
            // directions before the row goes.
            if (cell->Master) cell->Master->RemoveMerged(cell);
            if (!cell->Merged.isEmpty()) cell->ReleaseMerged();
        }
        Rows.removeAt(i);
        delete line;
    }
    UpdateLines(from - 1, int(Rows.size()) - 1);
}

// Bands hold row pointers, looked up on each call because indexes shift. The result is -1 for an
// unset row or one no longer on the page.
int TQelReport::BandFirst(const QelBandRange& band) const
{
    return band.FirstLine ? int(Rows.indexOf(band.FirstLine)) : -1;
}

int TQelReport::BandLast(const QelBandRange& band) const
{
    return band.LastLine ? int(Rows.indexOf(band.LastLine)) : -1;
}

void TQelReport::DeleteBandLines(QelBandRange& band)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) DeleteLines(first, last);
    // Reset even when nothing was deleted, so the band keeps no pointer to a removed row.
    band = {};
}

// Works on whole merges: a listed master takes its merged cells along, while a listed merged cell
// is skipped unless its master is listed. Rows left without cells are deleted too.
void TQelReport::DeleteCells(QList<TQelReportCell*>& cells)
{
    QList<TQelReportCell*> doomed;
    for (TQelReportCell* cell : std::as_const(cells)) {
        if (cell->Master || doomed.contains(cell)) continue;
        doomed.append(cell);
        for (TQelReportCell* m : std::as_const(cell->Merged))
            if (!doomed.contains(m)) doomed.append(m);
    }
    cells.clear();
    // Links are cut for the whole set before the first delete, so unlinking does not touch a freed
    // cell.
    for (TQelReportCell* cell : std::as_const(doomed)) {
        leaveMerge(cell);
        for (TQelReportCell* m : std::as_const(cell->Merged))
            if (m->Master == cell) m->Master = nullptr;
        cell->Merged.clear();
    }
    for (TQelReportCell* cell : std::as_const(doomed)) {
        if (cell->Line) cell->Line->Cells.removeAll(cell);
        delete cell;
    }
    for (qsizetype i = Rows.size() - 1; i >= 0; --i)
        if (Rows.at(i)->Cells.isEmpty()) delete Rows.takeAt(i);
    RecalcLines();
}

// The rows leave the page alive, with their merges untouched, and are the caller's until
// InsertLines or AppendLines takes them in.
void TQelReport::ExtractLines(int from, int to, QList<TQelReportLine*>& list)
{
    if (from < 0 || to < from || to >= Rows.size()) return;
    for (int i = from; i <= to; ++i)
        list.append(Rows.at(i));
    Rows.remove(from, to - from + 1);
    UpdateLines(from - 1, int(Rows.size()) - 1);
}

void TQelReport::ExtractBandLines(const QelBandRange& band, QList<TQelReportLine*>& list)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) ExtractLines(first, last, list);
}

void TQelReport::FreeLines()
{
    // Links are dropped on the whole page first, so that no remaining cell refers to one already
    // deleted.
    for (TQelReportLine* line : std::as_const(Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells)) {
            cell->Master = nullptr;
            cell->Merged.clear();
        }
    while (!Rows.isEmpty())
        delete Rows.takeLast();
}

void TQelReport::ClearLinesContent(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(Rows.size()) - 1);
    for (int i = from; i <= to; ++i)
        Rows.at(i)->ClearCells();
}

void TQelReport::ClearBandContent(const QelBandRange& band)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) ClearLinesContent(first, last);
}

// The range names cells by index, but the selection compares pixel edges, since rows may be
// divided differently. A missing corner cell leaves the list empty.
void TQelReport::GetCellsInRect(QList<TQelReportCell*>& list, const TQelRect& range, bool noSlaves) const
{
    list.clear();
    const TQelReportCell* topLeft = GetCell(range.Top, range.Left);
    const TQelReportCell* bottomRight = GetCell(range.Bottom, range.Right);
    if (!topLeft || !bottomRight) return;
    const qint32 left = topLeft->CellLeft;
    const qint32 right = bottomRight->CellLeft + bottomRight->CellWidth;
    for (int r = range.Top; r <= range.Bottom; ++r)
        for (TQelReportCell* cell : std::as_const(Rows.at(r)->Cells)) {
            // With edges 100 and 300, a cell at 50 to 150 is skipped, one at 200 to 300 is taken
            // and one at 250 to 350 ends the row. Stopping there relies on cells being ordered
            // left to right.
            if (cell->CellLeft + cell->CellWidth > right) break;
            if (cell->CellLeft < left) continue;
            if (noSlaves && cell->Master) continue;
            list.append(cell);
        }
}

TQelRect TQelReport::GetRangeRect(const TQelRect& range, int kind) const
{
    const TQelReportCell* topLeft = GetCell(range.Top, range.Left);
    const TQelReportCell* bottomRight = GetCell(range.Bottom, range.Right);
    if (!topLeft || !bottomRight) return {};
    const TQelRect a = topLeft->GetRect(kind), b = bottomRight->GetRect(kind);
    return {a.Left, a.Top, b.Right, b.Bottom};
}

TQelReportCell* TQelReport::ChangeCellClass(int x, int y, const TQelClass& cls)
{
    if (y < 0 || y >= Rows.size()) return nullptr;
    return Rows.at(y)->ChangeCellClass(x, cls);
}

// Joins the listed cells within each row, then merges the results under the top row's cell.
// Returns null with nothing changed for fewer than two cells or when the rows' outer edges differ.
// The caller's own list may afterwards name deleted cells.
TQelReportCell* TQelReport::MergeCells(QList<TQelReportCell*> cells)
{
    if (cells.size() < 2) return nullptr;
    for (qsizetype i = 0; i < cells.size(); ++i)
        for (TQelReportCell* m : std::as_const(cells.at(i)->Merged))
            if (!cells.contains(m)) cells.append(m);
    // The rows with listed cells, top to bottom, and their spans.
    QList<TQelReportLine*> rows;
    for (TQelReportCell* cell : std::as_const(cells))
        if (cell->Line && !rows.contains(cell->Line)) rows.append(cell->Line);
    // The list may come in any order, and the top row must be first because its cell becomes the
    // master.
    std::sort(rows.begin(), rows.end(),
              [this](TQelReportLine* a, TQelReportLine* b) { return Rows.indexOf(a) < Rows.indexOf(b); });
    qint32 spanLeft = 0, spanRight = 0;
    for (int r = 0; r < rows.size(); ++r) {
        qint32 left = INT32_MAX, right = INT32_MIN;
        for (TQelReportCell* cell : std::as_const(cells))
            if (cell->Line == rows.at(r)) {
                left = std::min(left, cell->CellLeft);
                right = std::max(right, cell->CellLeft + cell->CellWidth);
            }
        if (r == 0) {
            spanLeft = left;
            spanRight = right;
        } else if (left != spanLeft || right != spanRight) {
            return nullptr;
        }
    }
    QList<TQelReportCell*> rowCells;
    for (TQelReportLine* row : std::as_const(rows)) {
        QList<TQelReportCell*> listed;
        for (TQelReportCell* cell : std::as_const(row->Cells))
            if (cells.contains(cell)) listed.append(cell);
        TQelReportCell* keep = nullptr;
        // Prefers a cell that is not itself merged into another; if there is none, the row's first
        // listed cell stays.
        for (TQelReportCell* cell : std::as_const(listed))
            if (!cell->Master) {
                keep = cell;
                break;
            }
        if (!keep) keep = listed.first();
        for (TQelReportCell* cell : std::as_const(listed)) {
            if (cell == keep) continue;
            keep->CellWidth += cell->CellWidth;
            leaveMerge(cell);
            // These cells lose a master that is about to be deleted; the ones kept are linked
            // again below.
            for (TQelReportCell* m : std::as_const(cell->Merged))
                if (m->Master == cell) m->Master = nullptr;
            cell->Merged.clear();
            cell->GridSelected = false;
            row->Cells.removeAll(cell);
            cells.removeAll(cell);
            delete cell;
        }
        rowCells.append(keep);
    }
    TQelReportCell* master = rowCells.first();
    leaveMerge(master);
    for (qsizetype i = 1; i < rowCells.size(); ++i) {
        leaveMerge(rowCells.at(i));
        master->AddMergedCell(rowCells.at(i));
    }
    RecalcLines();
    return master;
}

// Tops of 20 and 50 with a last height of 40 give 50 + 40 - 20 + 1 = 71. The result depends on Top
// values being up to date.
int TQelReport::BandHeight(const QelBandRange& band) const
{
    if (band.IsEmpty()) return 0;
    return band.LastLine->Top + band.LastLine->GetHeight() - band.FirstLine->Top + 1;
}

void TQelReport::CalcLines(int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, int(Rows.size()) - 1);
    for (int i = from; i <= to && i < Rows.size(); ++i) {
        const int before = int(Rows.size());
        // A row replaced by other rows: go on after them.
        if (Rows.at(i)->CalculateCells()) {
            // If row 3 of the range 3 to 5 becomes four rows, added is 3: i goes to 6 and then 7,
            // where the old row 4 now stands, and the end moves to 8.
            const int added = int(Rows.size()) - before;
            i += added;
            to += added;
        }
    }
}

void TQelReport::CalcBand(const QelBandRange& band)
{
    const int first = BandFirst(band), last = BandLast(band);
    if (first >= 0 && last >= first) CalcLines(first, last);
}

void TQelReport::CalcCells(const QList<TQelReportCell*>& cells)
{
    for (TQelReportCell* cell : cells)
        cell->Calculate();
}

// Cells among the objects are calculated only on a ptReport page; the page script runs for the
// other types as well.
void TQelReport::CalcObjects()
{
    if (Type == ptReport)
        for (TQelView* obj : std::as_const(Objects))
            if (auto* cell = dynamic_cast<TQelReportCell*>(obj)) cell->Calculate();
    RunPageScript();
}

void TQelReport::CalcAll()
{
    CalcLines(0, int(Rows.size()) - 1);
    CalcObjects();
}

void TQelReport::RunScript(const QStringList& lines)
{
    if (QelTrim(QelLinesJoined(lines)).isEmpty()) return;
    if (!QelEngine().compileScript || !QelEngine().runCode) return;
    // The page script belongs to no cell, so no earlier current cell carries over into it.
    rpt::CurCell = nullptr;
    QStringList code;
    QelEngine().compileScript(lines, code);
    QelEngine().runCode(nullptr, code);
}

// The first script with errors ends the run by raising them; objects and cells before it keep
// their compiled code. Blank scripts are passed over, and without a compiler nothing happens.
void TQelReport::CompileScripts()
{
    if (!QelEngine().compileScript) return;
    auto compile = [](TQelView& obj) {
        if (QelTrim(QelLinesJoined(obj.Script)).isEmpty()) return;
        const QStringList errors = QelEngine().compileScript(obj.Script, obj.ScriptCode);
        if (!errors.isEmpty()) throw EQelError(QelLinesText(errors));
    };
    for (TQelView* obj : std::as_const(Objects))
        compile(*obj);
    for (TQelReportLine* line : std::as_const(Rows))
        for (TQelReportCell* cell : std::as_const(line->Cells))
            if (!cell->Master) compile(*cell);
}
