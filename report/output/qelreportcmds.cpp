// The grid control's table commands: rows, columns and cells added,
// inserted and deleted, merged, split and aligned, borders over a range,
// the cell clipboard and the design printout.
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"
#include "report/model/qelprint.h"
#include "report/output/qelreportctrl.h"

#include <QHash>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cstdlib>

namespace {

// A plain cell with the source's format only.
TQelReportCell* plainCellLike(TQelReportCell& source, TQelReportLine* line)
{
    // The cell is only pointed at its row here; the caller must still put it into the row's Cells.
    // Left and width repeat the source's until the caller or a layout changes them.
    auto* cell = new TQelReportCell;
    cell->AssignCell(source, false, true, false);
    cell->Line = line;
    cell->CellLeft = source.CellLeft;
    cell->CellWidth = source.CellWidth;
    return cell;
}

qint32 rectWidth(const TQelRect& r)
{
    return r.Right - r.Left;
}

// Takes a cell out of its row and frees it; its merges are dropped.
void freeRowCell(TQelReportCell* cell)
{
    // Both directions of the merge are undone and the row lets go before the delete, so neither a
    // master, a merged cell nor the row keeps a pointer to freed memory.
    if (cell->Master) cell->Master->RemoveMerged(cell);
    if (!cell->Merged.isEmpty()) cell->ReleaseMerged();
    if (cell->Line) cell->Line->Cells.removeOne(cell);
    delete cell;
}

} // namespace

// CopyList holds plain pointers to cells of the table, so cells deleted after a copy must leave
// it. The pointers are only compared with those of the cells in the rows and not followed, which
// keeps the check valid for cells already freed. The commands that delete rows, columns or cells
// call it, and PasteCells calls it again before reading the list.
void TQelReportCtrl::dropDeadCopies()
{
    if (CopyList.isEmpty()) return;
    QSet<const TQelReportCell*> live;
    for (const TQelReportLine* row : std::as_const(m_page->Rows))
        for (const TQelReportCell* cell : row->Cells)
            live.insert(cell);
    CopyList.removeIf([&live](const TQelReportCell* c) { return !live.contains(c); });
}

// ---- Rows

void TQelReportCtrl::AddLine()
{
    if (!HasLines()) return;
    m_page->AddLine();
    UpdateLayout();
}

void TQelReportCtrl::InsertLine()
{
    if (!HasSelection()) return;
    // With several cells selected, only the first in the list sets the position.
    m_page->InsertLine(Selection.first()->RowIndex());
    UpdateLayout();
    repaint();
}

void TQelReportCtrl::DeleteLines()
{
    if (!HasSelection()) return;
    // Several selected cells may share a row, so each row index is taken once; a negative index is
    // left out.
    QList<int> rows;
    for (const TQelReportCell* cell : std::as_const(Selection))
        if (const int r = cell->RowIndex(); r >= 0 && !rows.contains(r)) rows.append(r);
    // The selection goes before the rows do, so it keeps no pointers to deleted cells.
    ClearSelection();
    std::sort(rows.begin(), rows.end());
    // Bottom up, so the indexes still to come stay right: with rows 2 and 5, deleting 2 first
    // would move row 5 to index 4.
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        m_page->DeleteLines(rows.at(i), rows.at(i));
    dropDeadCopies();
    UpdateLayout();
}

void TQelReportCtrl::SetLineHeight(int value)
{
    // FixedHeight belongs to the row, so one selected cell sets it for the whole row, and further
    // cells of that row write the same value again.
    for (TQelReportCell* cell : std::as_const(Selection))
        if (cell->Line) cell->Line->FixedHeight = value;
    UpdateLayout();
}

// Works only on a page without rows; an existing table is left as it is and the user gets a
// warning.
void TQelReportCtrl::NewTable(int cols, int rows)
{
    if (HasLines()) {
        MsgWarning(QString::fromUtf8("请关闭正在编辑的文件后再新表格！"));
        return;
    }
    m_page->NewTable(cols, rows);
    UpdateLayout();
}

// ---- Cells

QList<TQelReportCell*> TQelReportCtrl::selectedFreeCells() const
{
    // Free cells are those in the page's Objects, not in a row. They are found by their own
    // Selected flag, apart from the Selection list, so commands meant for both kinds walk both.
    QList<TQelReportCell*> out;
    for (TQelView* v : std::as_const(m_page->Objects))
        if (auto* c = dynamic_cast<TQelReportCell*>(v); c && c->Selected) out.append(c);
    return out;
}

void TQelReportCtrl::AddCell()
{
    // Needs exactly one selected cell that is in a row. The row's last cell, not the selected one,
    // is the pattern for the new cell.
    if (Selection.size() != 1 || !Selection.first()->Line) return;
    TQelReportLine* row = Selection.first()->Line;
    TQelReportCell* last = row->Cells.last();
    TQelReportCell* made = plainCellLike(*last, row);
    row->Cells.append(made);
    // When the row ends in a merged cell, the new cell joins the same master, so the merged block
    // takes it in too.
    if (last->Master) last->Master->AddMergedCell(made);
    UpdateLayout();
}

void TQelReportCtrl::InsertCell()
{
    if (Selection.size() != 1 || !Selection.first()->Line) return;
    TQelReportCell* cell = Selection.first();
    // The new cell takes the selected cell's index: inserted at 2, it moves the selected cell to
    // 3.
    cell->Line->Cells.insert(cell->Line->Cells.indexOf(cell), plainCellLike(*cell, cell->Line));
    UpdateLayout();
}

void TQelReportCtrl::ClearSelectionText()
{
    for (TQelReportCell* cell : std::as_const(Selection)) {
        if (!cell->GetText().isEmpty()) cell->SetText(QString());
        cell->ClearContents();
        cell->InvalidateCell();
    }
}

void TQelReportCtrl::SetTextMode(quint8 mode)
{
    for (TQelReportCell* cell : std::as_const(Selection))
        cell->SetTextMode(mode);
    UpdateLayout();
}

void TQelReportCtrl::SetIndent(int value)
{
    for (TQelReportCell* cell : std::as_const(Selection))
        cell->SetIndent(value);
}

void TQelReportCtrl::SetVAlign(quint8 value)
{
    for (TQelReportCell* cell : std::as_const(Selection)) {
        cell->VAlign = value;
        InvalidatePageRect(cell->CellRect);
    }
    // On a report page the selected free cells follow too; on other page types they keep their
    // alignment.
    if (m_page->Type == ptReport)
        for (TQelReportCell* cell : selectedFreeCells()) {
            cell->VAlign = value;
            cell->CalcTextRect();
            cell->InvalidateCell();
        }
    UpdateLayout();
}

void TQelReportCtrl::SetHAlign(quint8 value)
{
    for (TQelReportCell* cell : std::as_const(Selection)) {
        cell->HAlign = value;
        InvalidatePageRect(cell->CellRect);
    }
    if (m_page->Type == ptReport)
        for (TQelReportCell* cell : selectedFreeCells()) {
            cell->HAlign = value;
            cell->InvalidateCell();
        }
    UpdateLayout();
}

void TQelReportCtrl::SetTextColor(TQelColor color)
{
    for (TQelReportCell* cell : std::as_const(Selection)) {
        cell->SetTextColor(color);
        cell->InvalidateCell();
    }
}

void TQelReportCtrl::SetFillColor(TQelColor color)
{
    for (TQelReportCell* cell : std::as_const(Selection)) {
        cell->SetFillColor(color);
        cell->InvalidateCell();
    }
}

void TQelReportCtrl::SetLogFont(const TQelLogFont& font)
{
    for (TQelReportCell* cell : std::as_const(Selection)) {
        cell->SetLogFont(font);
        const TQelRect& r = cell->CellRect;
        // The repaint area reaches one unit past the cell on each side: a cell from 10 to 50
        // repaints 9 to 51, which covers its edge lines.
        InvalidatePageRect({r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1});
    }
    UpdateLayout();
}

void TQelReportCtrl::SetFont(const QFont* font)
{
    // A null font changes nothing.
    if (font) SetLogFont(FontToLogFont(*font));
}

void TQelReportCtrl::SetBorder(int side, const TQelCellBorder& border)
{
    for (TQelReportCell* cell : std::as_const(Selection)) {
        cell->SetBorder(side, border);
        // The frame rectangle is repainted instead of CellRect, because the change is to the lines
        // around the cell.
        InvalidatePageRect(cell->GetFrameRect());
    }
    // Unlike the alignment commands, this one reaches the selected free cells on every page type.
    for (TQelReportCell* cell : selectedFreeCells()) {
        cell->SetBorder(side, border);
        InvalidatePageRect(cell->GetFrameRect());
    }
    UpdateLayout();
}

void TQelReportCtrl::DeleteCells()
{
    if (!HasSelection()) return;
    // A copy, because Selection is emptied before the page deletes the cells and must not keep
    // pointers to them.
    QList<TQelReportCell*> cells = Selection;
    Selection.clear();
    m_page->DeleteCells(cells);
    dropDeadCopies();
    UpdateLayout();
}

void TQelReportCtrl::SetCellWidth(int value)
{
    for (qsizetype i = Selection.size() - 1; i >= 0; --i) {
        TQelReportCell* cell = Selection.at(i);
        cell->CellWidth = value;
        // Each new width is followed by an update of its own row; the layout of the page runs
        // once, after the loop.
        if (cell->Line) cell->Line->UpdateLine();
    }
    UpdateLayout();
}

// ---- Columns

void TQelReportCtrl::InsertColumnAt(TQelReportCell* cell, bool before)
{
    // Gives every non-empty row one new cell in the format of the given cell. With before set, the
    // place in each row is found by left edge and not by index, because rows may hold different
    // numbers of cells: for a cell at 120, a row with cells at 0, 80 and 150 gets the new one at
    // index 2. Otherwise it goes to the end of the row.
    if (!cell) return;
    for (TQelReportLine* row : std::as_const(m_page->Rows)) {
        if (row->Cells.isEmpty()) continue;
        TQelReportCell* made = plainCellLike(*cell, row);
        if (before) {
            qsizetype at = row->Cells.size() - 1;
            for (qsizetype i = 0; i < row->Cells.size(); ++i)
                if (row->Cells.at(i)->CellLeft >= cell->CellLeft) {
                    at = i;
                    break;
                }
            row->Cells.insert(at, made);
        } else {
            row->Cells.append(made);
        }
    }
    UpdateLayout();
}

void TQelReportCtrl::InsertColumn()
{
    if (HasSelection()) InsertColumnAt(Selection.first(), true);
}

void TQelReportCtrl::AddColumn()
{
    // Without a selection the last cell of the first row serves as the pattern; either way the new
    // cells go to the end of the rows.
    if (HasSelection())
        InsertColumnAt(Selection.first(), false);
    else if (!m_page->Rows.isEmpty() && !m_page->Rows.first()->Cells.isEmpty())
        InsertColumnAt(m_page->Rows.first()->Cells.last(), false);
}

void TQelReportCtrl::DeleteColumn()
{
    if (!HasSelection()) return;
    const TQelReportCell* first = Selection.first();
    // Kept as values, because the first cell may itself be freed while the rows are walked.
    const qint32 colLeft = first->CellLeft, colWidth = first->CellWidth;
    const qint32 left = first->CellRect.Left, right = first->CellRect.Right;
    auto matches = [&](const TQelReportCell* c) { return c->CellLeft == colLeft && c->CellWidth == colWidth; };
    // The column counts as whole when every row has an unmerged cell with exactly this left and
    // width. If not, the user is asked, but only while designing; otherwise the deletion goes on
    // without a question.
    bool whole = true;
    for (const TQelReportLine* row : std::as_const(m_page->Rows)) {
        if (std::none_of(row->Cells.begin(), row->Cells.end(),
                         [&](const TQelReportCell* c) { return !c->Master && matches(c); })) {
            whole = false;
            break;
        }
    }
    if (!whole && (m_page->State & psDesigning)
        && !MsgYesNo(QString::fromUtf8("因为单元格不是处于同一列上，可能不能完整地执行整列删除，是否继续?")))
        return;
    for (TQelReportLine* row : std::as_const(m_page->Rows)) {
        for (TQelReportCell* c : std::as_const(row->Cells)) {
            if (c->Master) continue;
            if (matches(c)) {
                // Merged cells are freed with their master. The list is copied and emptied, and
                // each Master set to null, so that freeRowCell does not edit the merge list being
                // walked.
                const QList<TQelReportCell*> merged = c->Merged;
                c->Merged.clear();
                for (TQelReportCell* m : merged) {
                    m->Master = nullptr;
                    UnselectCell(m);
                    freeRowCell(m);
                }
                UnselectCell(c);
                InvalidatePageRect(c->CellRect);
                freeRowCell(c);
                // freeRowCell has changed row->Cells, so the loop over it must not go on.
                break;
            }
            // A wider cell that covers the column gives up the column's width: one from 40 to 200
            // over a column from 100 to 160 shrinks from 160 to 100.
            if (c->CellRect.Left <= left && c->CellRect.Right >= right) {
                c->CellWidth -= colWidth;
                break;
            }
        }
    }
    // Rows left without cells are removed from the bottom, so takeAt does not shift the indexes
    // still to be visited.
    for (qsizetype i = m_page->Rows.size() - 1; i >= 0; --i)
        if (m_page->Rows.at(i)->Cells.isEmpty()) delete m_page->Rows.takeAt(i);
    dropDeadCopies();
    UpdateLayout();
}

// ---- Merging and splitting

void TQelReportCtrl::MergeSelection()
{
    if (Selection.size() < 2) return;
    // Merging deletes all but the kept cells: the selection lets go first.
    const QList<TQelReportCell*> cells = Selection;
    ClearSelection();
    TQelReportCell* master = m_page->MergeCells(cells);
    if (master) {
        SelectCell(master);
    } else {
        // No merge took place, so the cells are selected again; this relies on MergeCells deleting
        // nothing when it returns null.
        for (TQelReportCell* cell : cells)
            SelectCell(cell);
    }
    UpdateLayout();
}

bool TQelReportCtrl::CanUnmerge() const
{
    return Selection.size() == 1 && !Selection.first()->Merged.isEmpty();
}

void TQelReportCtrl::UnmergeSelection()
{
    if (!CanUnmerge()) return;
    TQelReportCell* cell = Selection.first();
    ClearSelection();
    SelectCell(cell);
    // The merged cells' areas are marked for repaint before the release, while cell->Merged still
    // lists them.
    for (const TQelReportCell* m : std::as_const(cell->Merged))
        InvalidatePageRect(m->CellRect);
    cell->ReleaseMerged();
    UpdateLayout();
}

void TQelReportCtrl::SplitCell(int parts)
{
    if (Selection.size() != 1) return;
    TQelReportCell* cell = Selection.first();
    TQelReportLine* line = cell->Line;
    if (!line) return;
    const qint32 w = rectWidth(cell->CellRect);
    // Each part needs a width of about 12, rounded: a width of 100 allows int(8.83) = 8 parts, so
    // asking for 3 gives 3 and asking for 20 gives 8. Below a width of 6 the result is 0 and
    // nothing is split.
    const int n = std::min(parts, int(w / 12.0 + 0.5));
    if (n < 1) return;
    // Integer division drops the remainder, which the split cell takes at the end: 100 in 3 parts
    // gives two new cells of 33 and leaves 34.
    const qint32 p = w / n;
    InvalidatePageRect(cell->CellRect);
    const bool lastOfRow = line->Cells.last() == cell;
    const QList<TQelReportCell*> merged = cell->Merged;
    for (int k = 1; k < n; ++k) {
        TQelReportCell* part = plainCellLike(*cell, line);
        part->CellWidth = p;
        line->Cells.insert(line->Cells.indexOf(cell) + 1, part);
        // Each merged cell gets a new neighbour too, with the new part as its master, so every
        // part spans as many merged cells as the split cell does.
        for (TQelReportCell* m : merged) {
            TQelReportCell* below = plainCellLike(*m, m->Line);
            below->CellWidth = p;
            if (lastOfRow)
                m->Line->Cells.append(below);
            else
                m->Line->Cells.insert(m->Line->Cells.indexOf(m) + 1, below);
            part->AddMergedCell(below);
        }
    }
    // The split cell and its merged cells keep the rest, so the rows stay alike.
    cell->CellWidth = w - (n - 1) * p;
    for (TQelReportCell* m : merged)
        m->CellWidth = cell->CellWidth;
    UpdateLayout();
}

int TQelReportCtrl::AutoSplitCell()
{
    // Splits the one selected cell so that its parts line up with the cells of a neighbouring row.
    // Returns the number of parts, or 0 when nothing was changed.
    if (Selection.size() != 1 || m_page->Rows.size() < 2) return 0;
    TQelReportCell* cell = Selection.first();
    const int r = cell->RowIndex();
    if (r < 0) return 0;
    const qint32 selLeft = cell->CellLeft, selRight = cell->CellLeft + cell->CellWidth;
    // Takes the cells of a row that end inside the selected cell's span, including one that starts
    // further left, and stops at the first that reaches the right edge. For a span of 0 to 120,
    // cells at 0 to 30, 30 to 80 and 80 to 120 are taken; one from 80 to 150 is not.
    auto collect = [&](int rowIndex) {
        QList<TQelReportCell*> refs;
        for (TQelReportCell* c : std::as_const(m_page->Rows.at(rowIndex)->Cells)) {
            const qint32 right = c->CellLeft + c->CellWidth;
            if (right <= selRight && (c->CellLeft >= selLeft || right > selLeft)) refs.append(c);
            if (right >= selRight) break;
        }
        return refs;
    };
    // The row above is asked first; the row below is used for the top row, or when the row above
    // offers fewer than two cells.
    QList<TQelReportCell*> refs = collect(r > 0 ? r - 1 : r + 1);
    if (refs.size() <= 1 && r > 0 && r + 1 < m_page->Rows.size()) refs = collect(r + 1);
    const int n = int(refs.size());
    if (n <= 1) return 0;
    // Too narrow for a part per reference cell: nothing changes.
    if (int(rectWidth(cell->CellRect) / 12.0 + 0.5) < n) return 0;
    // The check above uses SplitCell's own rounding, so exactly n parts are made here and not
    // fewer.
    SplitCell(n);
    TQelReportLine* line = cell->Line;
    const qsizetype at = line->Cells.indexOf(cell);
    // The even split is now fitted to the reference cells: three parts of 40 become 30, 50 and 40
    // in the example above. The first part is measured from its own left edge, which stays put
    // even if the reference cell starts further left.
    cell->SetCellWidth(refs.first()->CellLeft + refs.first()->CellWidth - cell->CellLeft);
    for (int k = 1; k < n && at + k < line->Cells.size(); ++k) {
        TQelReportCell* part = line->Cells.at(at + k);
        part->SetCellLeft(refs.at(k)->CellLeft);
        part->SetCellWidth(refs.at(k)->CellWidth);
    }
    UpdateLayout();
    return n;
}

void TQelReportCtrl::AlignEdges(bool right)
{
    if (Selection.isEmpty()) return;
    auto edge = [right](const TQelReportCell* c) { return right ? c->CellRect.Right : c->CellRect.Left; };
    // A right edge is moved by changing the width, with the left edge as the fixed point.
    auto moveTo = [right](TQelReportCell* c, qint32 at) {
        if (right)
            c->SetCellWidth(at - c->CellRect.Left);
        else
            c->SetCellLeft(at);
    };
    if (Selection.size() == 1) {
        TQelReportCell* cell = Selection.first();
        const int r = cell->RowIndex();
        if (r < 0) return;
        const qint32 own = edge(cell);
        // A single cell tries the row above, then the row below, and takes the first whose nearest
        // edge is within half its own width. A cell 80 wide passes over an edge 45 away in the row
        // above and goes on to the row below. An edge already level ends the search without a
        // move.
        for (const int rowIndex : {r - 1, r + 1}) {
            if (rowIndex < 0 || rowIndex >= m_page->Rows.size()) continue;
            const TQelReportCell* nearest = nullptr;
            qint32 best = 0;
            for (const TQelReportCell* c : std::as_const(m_page->Rows.at(rowIndex)->Cells)) {
                const qint32 d = std::abs(edge(c) - own);
                if (!nearest || d < best) {
                    nearest = c;
                    best = d;
                }
            }
            if (!nearest || best > cell->CellWidth / 2) continue;
            if (best != 0) moveTo(cell, edge(nearest));
            return;
        }
        return;
    }
    // Several cells move to the edge that occurs most often among them: 100, 104 and 104 give 104.
    // The edges are listed in selection order, as QHash has no order of its own, and the strict
    // comparison below lets the earliest win a tie.
    QList<qint32> edges;
    QHash<qint32, int> counts;
    for (const TQelReportCell* c : std::as_const(Selection)) {
        if (!counts.contains(edge(c))) edges.append(edge(c));
        ++counts[edge(c)];
    }
    qint32 common = edges.first();
    for (const qint32 e : std::as_const(edges))
        if (counts.value(e) > counts.value(common)) common = e;
    for (TQelReportCell* c : std::as_const(Selection))
        if (edge(c) != common) moveTo(c, common);
}

void TQelReportCtrl::SetSelectionBorders(const BorderSet& borders, int flags)
{
    if (m_page->Type == ptDialog) return;
    // For the grid selection, flags of 0 mean every border. Sides holds left, top, inner
    // horizontal, inner vertical, right and bottom, in this order.
    const bool all = flags == 0;
    auto on = [flags](int flag) { return (flags & flag) != 0; };
    for (TQelView* v : std::as_const(m_page->Objects)) {
        auto* c = dynamic_cast<TQelReportCell*>(v);
        if (!c || !c->Selected) continue;
        // A free cell has no neighbours in a range, so only the four outer sides apply to it.
        if (on(bfLeft)) c->SetBorder(sdLeft, borders.Sides[0]);
        if (on(bfRight)) c->SetBorder(sdRight, borders.Sides[4]);
        if (on(bfTop)) c->SetBorder(sdTop, borders.Sides[1]);
        if (on(bfBottom)) c->SetBorder(sdBottom, borders.Sides[5]);
    }
    if (Selection.isEmpty()) return;
    // The diagonal goes to the first selected cell only.
    if (all || on(bfDiagonal)) {
        Selection.first()->Diagonal = borders.Diagonal;
        Selection.first()->InvalidateCell();
    }
    // Inner lines are first put on every selected cell, also on sides at the rim, and the last
    // loop then overwrites the rim. In the other order the inner lines would replace the outer
    // frame.
    for (TQelReportCell* c : std::as_const(Selection)) {
        if (all || on(bfInnerH)) {
            c->SetBorder(sdTop, borders.Sides[2]);
            c->SetBorder(sdBottom, borders.Sides[2]);
        }
        if (all || on(bfInnerV)) {
            c->SetBorder(sdLeft, borders.Sides[3]);
            c->SetBorder(sdRight, borders.Sides[3]);
        }
    }
    int topRow = INT_MAX, bottomRow = -1;
    for (const TQelReportCell* c : std::as_const(Selection)) {
        topRow = std::min(topRow, c->RowIndex());
        bottomRow = std::max(bottomRow, c->RowIndex());
    }
    for (TQelReportCell* c : std::as_const(Selection)) {
        const int r = c->RowIndex();
        // A cell is at the left rim when no selected cell of its row has a lower CellIndex, and at
        // the right rim when none has a higher one. Each row is judged by itself: with indexes 1
        // and 2 selected in one row and only 2 in the next, the lone cell gets both side borders.
        bool before = false, after = false;
        for (const TQelReportCell* o : std::as_const(Selection)) {
            if (o == c || o->RowIndex() != r) continue;
            if (o->CellIndex < c->CellIndex) before = true;
            if (o->CellIndex > c->CellIndex) after = true;
        }
        if (r == topRow && (all || on(bfTop))) c->SetBorder(sdTop, borders.Sides[1]);
        if (!before && (all || on(bfLeft))) c->SetBorder(sdLeft, borders.Sides[0]);
        if (!after && (all || on(bfRight))) c->SetBorder(sdRight, borders.Sides[4]);
        if (r == bottomRow && (all || on(bfBottom))) c->SetBorder(sdBottom, borders.Sides[5]);
    }
}

// ---- Cell clipboard

void TQelReportCtrl::CopySelection()
{
    if (!HasSelection()) return;
    // Only pointers are kept, not contents: a paste takes what the cells hold at that time.
    CopyList = Selection;
    CutMode = false;
}

void TQelReportCtrl::CutSelection()
{
    if (!HasSelection()) return;
    CopyList = Selection;
    // Nothing is removed yet; a source cell is emptied when PasteCells has filled its target.
    CutMode = true;
}

void TQelReportCtrl::PasteCells()
{
    dropDeadCopies();
    if (CopyList.isEmpty() || !HasSelection()) return;
    // The anchor is the topmost copied cell, and the leftmost within that row, whatever the order
    // of CopyList.
    const TQelReportCell* anchor = nullptr;
    for (const TQelReportCell* c : std::as_const(CopyList))
        if (!anchor || c->RowIndex() < anchor->RowIndex()
            || (c->RowIndex() == anchor->RowIndex() && c->CellIndex < anchor->CellIndex))
            anchor = c;
    const TQelReportCell* origin = Selection.first();
    // The anchor lands on the first selected cell and the others keep their offset. An anchor at
    // row 2, index 1 and an origin at row 5, index 3 give dr 3 and dc 2, so a cell from row 2,
    // index 2 goes to row 5, index 4.
    const int dc = origin->CellIndex - anchor->CellIndex, dr = origin->RowIndex() - anchor->RowIndex();
    // Targets by position, found before any cell changes its class.
    struct Move {
        qsizetype copied;
        int row, index;
    };
    QList<Move> moves;
    for (qsizetype i = 0; i < CopyList.size(); ++i) {
        const TQelReportCell* c = CopyList.at(i);
        const int row = c->RowIndex() + dr, index = c->CellIndex + dc;
        const TQelReportCell* target = nullptr;
        // One selected cell lets the paste spread over the page; with several, only the selected
        // cells are filled and the rest is dropped.
        if (Selection.size() == 1) {
            target = m_page->CellAt(row, index);
        } else {
            for (const TQelReportCell* s : std::as_const(Selection))
                if (s->RowIndex() == row && s->CellIndex == index) target = s;
        }
        // Positions without a cell are passed over, and so are the copied cells themselves, so no
        // source is overwritten before it has been read.
        if (!target || CopyList.contains(target)) continue;
        moves.append({i, row, index});
    }
    ClearSelection();
    QList<TQelReportCell*> pasted;
    for (const Move& m : std::as_const(moves)) {
        TQelReportCell* source = CopyList.at(m.copied);
        // The target takes on the source's class first. From here on only the returned pointer
        // counts, as the cell at that position may now be another object.
        TQelReportCell* target = m_page->Rows.at(m.row)->ChangeCellClass(m.index, source->ClassType());
        if (!target) continue;
        target->AssignCell(*source, true, true, false);
        target->CalcTextRect();
        pasted.append(target);
        if (CutMode) {
            // A cut source keeps its place in the row but loses its contents and goes back to the
            // basic cell class. CopyList takes the cell returned, so that one is repainted below.
            source->ClearContents();
            if (source->Line)
                CopyList[m.copied] =
                    source->Line->ChangeCellClass(source->CellIndex, TQelReportCell::StaticClass());
            CopyList.at(m.copied)->InvalidateCell();
        }
    }
    // A cut can be pasted once: with the list empty, the next PasteCells returns early.
    if (CutMode) CopyList.clear();
    for (TQelReportCell* c : std::as_const(pasted))
        SelectCell(c);
}

// ---- Printing

bool TQelReportCtrl::PrintDesign(TQelPrintTarget& target)
{
    // The callback holds this, so the guard drops it on every way out, a thrown exception
    // included, and the target cannot call into the control later.
    target.RepaintPage = [this](int, QPainter& p, QSize canvas) { PaintDesign(p, canvas); };
    struct RepaintGuard {
        TQelPrintTarget& target;
        ~RepaintGuard() { target.RepaintPage = nullptr; }
    } repaint{target};
    if (!target.BeginJob(QString::fromUtf8("Zelquin软件报表"))) return false;
    // An exception while painting aborts the job before it travels on to the caller, so the job is
    // not left open.
    try {
        PaintDesign(*target.Painter(), target.CanvasSize());
        target.PageDone(0);
    } catch (...) {
        target.AbortJob();
        throw;
    }
    target.EndJob();
    return true;
}

void TQelReportCtrl::PaintDesign(QPainter& p, QSize canvas)
{
    p.save();
    // One scale for both directions keeps the proportions: a control of 800 by 600 on a canvas of
    // 1600 by 900 takes min(2, 1.5) = 1.5 and fills 1200 by 900. The max calls prevent a division
    // by zero.
    const double scale =
        std::min(double(canvas.width()) / std::max(1, width()), double(canvas.height()) / std::max(1, height()));
    p.setWindow(0, 0, width(), height());
    p.setViewport(0, 0, int(width() * scale), int(height() * scale));
    // The zoom comes on top of the window mapping: at 150 percent, a cell 100 wide takes 150
    // window units.
    p.scale(GetZoom() / 100.0, GetZoom() / 100.0);
    for (TQelReportLine* row : std::as_const(m_page->Rows))
        for (TQelReportCell* cell : std::as_const(row->Cells)) {
            if (cell->Master) continue;
            // The selection mark is cleared for the drawing and put back afterwards, so the cell
            // is drawn as unselected and the user's selection is kept. PrintMode is likewise on
            // only around these calls.
            const bool selected = cell->GridSelected;
            cell->GridSelected = false;
            cell->PrintMode = true;
            DrawCellFrame(*cell, p, true);
            cell->Paint(p);
            cell->PrintMode = false;
            cell->GridSelected = selected;
        }
    p.restore();
}
