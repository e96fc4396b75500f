// The cross-tab style.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelstream.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <memory>

QEL_DEFINE_CLASS(TQELStyleCross, TQelStyle)

namespace {

struct CrossBands {
    QelBandRange rptHead, pageHead, detail, pageFoot, rptFoot;
    void lookUp(TQelReport& work)
    {
        TQelBandedStyle::LookUpBands(work, {&rptHead, &pageHead, &detail, &pageFoot, &rptFoot});
    }
};

bool parsePair(const QString& text, int& row, int& cell)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return false;
    bool a = false, b = false;
    row = text.left(colon).trimmed().toInt(&a);
    cell = text.mid(colon + 1, 10).trimmed().toInt(&b);
    return a && b;
}

// Every cell edge of the page, from its left margin.
std::vector<int> cellEdges(const TQelReport& w)
{
    std::vector<int> xs;
    const qint64 margin = w.MarginPixels[0];
    for (const TQelReportLine* line : w.Rows)
        for (const TQelReportCell* c : line->Cells) {
            xs.push_back(QelPixels(c->CellLeft - margin));
            xs.push_back(QelPixels(qint64(c->CellLeft) + c->CellWidth - margin));
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    return xs;
}

// The place in the whole table of a page holding the row titles (left of
// `titles`) and the columns from `from` to `to` of the page widened by
// `extra`, moved to stand right of the titles; `edges` are the page's cell
// edges before it was widened or cut. Cells left of `titles` on a part
// after the first, and the `blanks`, are not the page's own.
std::shared_ptr<QelPagePlace> placeOf(const TQelReport& w, const std::vector<int>& edges,
                                      const QMap<qint64, int>& extra, int part, int titles, int from, int to,
                                      const QList<TQelReportCell*>& blanks)
{
    auto place = std::make_shared<QelPagePlace>();
    place->Part = part;
    place->Titles = titles;
    const qint64 margin = w.MarginPixels[0];
    const QelMovedXs moved(extra);
    for (const int k : edges) {
        const qint64 x = moved(margin + k);
        if (x <= titles)
            place->Edges.emplace_back(QelPixels(x), k);
        else if (x >= from && x <= to)
            place->Edges.emplace_back(QelPixels(x - from + titles), k);
    }
    std::sort(place->Edges.begin(), place->Edges.end());
    for (const TQelReportCell* c : blanks)
        if (c->Line) place->Blanks.emplace_back(int(c->Line->LineIndex), int(c->CellIndex));
    return place;
}

int rightmost(const TQelReport& w)
{
    qint64 right = 0;
    for (const TQelReportLine* line : w.Rows)
        for (const TQelReportCell* c : line->Cells)
            right = std::max(right, qint64(c->CellLeft) + c->CellWidth);
    return QelPixels(right);
}

// The cells each piece of the page keeps: those of the row titles (left of
// `titles`), those starting in the piece's from..to, and the cells merged
// into a kept one. A row that would keep no cell keeps its first one,
// emptied: the blanks. One pass over the page for all pieces; `parts` are
// in order, each from where the one before ends.
struct KeptCells {
    QHash<TQelReportLine*, QList<TQelReportCell*>> rows;
    QList<TQelReportCell*> blanks;
};

std::vector<KeptCells> keptCells(TQelReport& w, int titles, const QList<std::pair<int, int>>& parts)
{
    const int n = int(parts.size());
    std::vector<KeptCells> kept(static_cast<size_t>(n));
    // The piece of a cell by where it starts; -1 for a row title (every
    // piece), n for none.
    const auto pieceAt = [&](qint32 left) {
        if (left < titles) return -1;
        for (int lo = 0, hi = n - 1; lo <= hi;) {
            const int mid = (lo + hi) / 2;
            if (left < parts.at(mid).first)
                hi = mid - 1;
            else if (left >= parts.at(mid).second)
                lo = mid + 1;
            else
                return mid;
        }
        return n;
    };
    QHash<TQelReportCell*, int> pieceOf; // of the cells that are no merged slave
    QHash<TQelReportCell*, QList<int>> blankIn;
    std::vector<char> keeps(static_cast<size_t>(n));
    for (TQelReportLine* line : std::as_const(w.Rows)) {
        std::fill(keeps.begin(), keeps.end(), 0);
        bool all = false;
        TQelReportCell* first = nullptr;
        for (TQelReportCell* c : std::as_const(line->Cells)) {
            if (c->Master) continue;
            const int at = pieceAt(c->CellLeft);
            pieceOf.insert(c, at);
            if (!first) first = c;
            if (at < 0)
                all = true;
            else if (at < n)
                keeps[size_t(at)] = 1;
        }
        if (all || !first) continue;
        // The first cell is outside every piece that keeps none of the row.
        for (int p = 0; p < n; ++p)
            if (!keeps[size_t(p)]) {
                blankIn[first].append(p);
                kept[size_t(p)].blanks.append(first);
            }
    }
    for (TQelReportLine* line : std::as_const(w.Rows)) {
        for (KeptCells& k : kept)
            k.rows[line];
        for (TQelReportCell* c : std::as_const(line->Cells)) {
            TQelReportCell* key = c->Master ? c->Master : c;
            const int at = pieceOf.value(key, n);
            if (at < 0) {
                for (KeptCells& k : kept)
                    k.rows[line].append(c);
                continue;
            }
            if (at < n) kept[size_t(at)].rows[line].append(c);
            if (const auto it = blankIn.constFind(key); it != blankIn.cend())
                for (const int p : *it)
                    kept[size_t(p)].rows[line].append(c);
        }
    }
    return kept;
}

void emptyBlank(TQelReportCell* blank)
{
    blank->ClearContents();
    for (int side = sdLeft; side <= sdBottom; ++side)
        blank->Borders[size_t(side)].Style = lsNone;
    blank->Diagonal.Lines = 0;
    blank->SetFillColor(clNone);
}

// The pieces of the page cut at `parts` (from..to each, beside the row
// titles left of `titles`): each a page of the cells keptCells gives, the
// blanks emptied. The cells all pieces share (the row titles) and the blanks
// come from a record of the page holding only those; every other cell
// belongs to one piece alone and moves into it. The page is left with the
// shared cells only.
std::vector<std::unique_ptr<TQelReport>> piecesOf(TQelReport& w, int titles, const QList<std::pair<int, int>>& parts,
                                                  std::vector<QList<TQelReportCell*>>& blanks)
{
    const int rowCount = int(w.Rows.size());
    const std::vector<KeptCells> kept = keptCells(w, titles, parts);
    // A kept cell is the piece's own unless it or its master is a row title
    // or a blank.
    const auto shared = [&](const KeptCells& k, const TQelReportCell* c) {
        const TQelReportCell* key = c->Master ? c->Master : c;
        return key->CellLeft < titles || k.blanks.contains(const_cast<TQelReportCell*>(key));
    };
    std::vector<std::unique_ptr<TQelReport>> pieces;
    blanks.assign(size_t(parts.size()), {});
    QList<QList<TQelReportCell*>> all;
    for (TQelReportLine* line : std::as_const(w.Rows))
        all.append(line->Cells);
    const auto restore = [&] {
        for (int r = 0; r < rowCount; ++r)
            w.Rows.at(r)->Cells = all.at(r);
    };
    // First every piece's record, from the whole page.
    for (const KeptCells& k : kept) {
        QList<QPair<int, int>> blankAt; // row and index in the shared cells
        for (int r = 0; r < rowCount; ++r) {
            TQelReportLine* line = w.Rows.at(r);
            QList<TQelReportCell*> cells;
            for (TQelReportCell* c : k.rows.value(line))
                if (shared(k, c)) cells.append(c);
            line->Cells = cells;
            for (TQelReportCell* blank : k.blanks)
                if (blank->Line == line) blankAt.append({r, int(cells.indexOf(blank))});
        }
        QByteArray record;
        try {
            record = w.CopyRecord(false);
        } catch (...) {
            restore();
            throw;
        }
        restore();
        auto piece = std::make_unique<TQelReport>();
        piece->ShareDataOf(w);
        piece->CopyFromRecord(record);
        piece->SetState(w.State);
        QList<TQelReportCell*>& own = blanks.at(pieces.size());
        for (const auto& [r, i] : std::as_const(blankAt)) {
            TQelReportCell* blank = piece->Rows.at(r)->Cells.at(i);
            emptyBlank(blank);
            own.append(blank);
        }
        pieces.push_back(std::move(piece));
    }
    // Then each piece takes its own cells, in their places among the shared:
    // the rows are made first, and handed over once nothing can fail.
    all.clear();
    std::vector<QList<QList<TQelReportCell*>>> rows(pieces.size());
    QSet<TQelReportCell*> moved;
    for (size_t p = 0; p < pieces.size(); ++p) {
        rows.at(p).resize(rowCount);
        for (int r = 0; r < rowCount; ++r) {
            const QList<TQelReportCell*>& made = pieces.at(p)->Rows.at(r)->Cells;
            const QList<TQelReportCell*>& keep = kept.at(p).rows.value(w.Rows.at(r));
            QList<TQelReportCell*>& cells = rows.at(p)[r];
            cells.reserve(keep.size());
            qsizetype next = 0;
            for (TQelReportCell* c : keep) {
                if (shared(kept.at(p), c)) {
                    cells.append(made.at(next++));
                } else {
                    moved.insert(c);
                    cells.append(c);
                }
            }
        }
    }
    QList<QList<TQelReportCell*>> left(rowCount);
    for (int r = 0; r < rowCount; ++r)
        for (TQelReportCell* c : std::as_const(w.Rows.at(r)->Cells))
            if (!moved.contains(c)) left[r].append(c);
    for (size_t p = 0; p < pieces.size(); ++p)
        for (int r = 0; r < rowCount; ++r) {
            TQelReportLine* line = pieces.at(p)->Rows.at(r);
            line->Cells.swap(rows.at(p)[r]);
            for (TQelReportCell* c : std::as_const(line->Cells))
                c->Line = line;
        }
    for (int r = 0; r < rowCount; ++r)
        w.Rows.at(r)->Cells.swap(left[r]);
    for (const std::unique_ptr<TQelReport>& piece : pieces) {
        for (qsizetype i = piece->Rows.size() - 1; i >= 0; --i)
            if (piece->Rows.at(i)->Cells.isEmpty()) delete piece->Rows.takeAt(i);
        piece->RecalcLines();
    }
    return pieces;
}

} // namespace

void TQELStyleCross::SetDataSetName(int index, const QString& value)
{
    if (index == 0 && !value.isEmpty()) ColDataSet = value;
    if (index == 1 && !value.isEmpty()) RowDataSet = value;
    if (index == 2 && value != CrossArea) {
        OldCrossRect = GetCrossRect();
        CrossArea = value;
        CrossRect = {-1, -1, -1, -1};
        Invalidate();
    }
}

TQelRect TQELStyleCross::GetCrossRect()
{
    if (CrossRect.Left != -1 && CrossRect.Top != -1 && CrossRect.Right != -1 && CrossRect.Bottom != -1)
        return CrossRect;
    const qsizetype comma = CrossArea.indexOf(u',');
    if (comma < 0) return {-1, -1, -1, -1};
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!parsePair(CrossArea.left(comma), r1, c1) || !parsePair(CrossArea.mid(comma + 1, 10), r2, c2))
        return {-1, -1, -1, -1};
    CrossRect = {c1 - 1, r1 - 1, c2 - 1, r2 - 1};
    return CrossRect;
}

const std::vector<TQelStyleField>& TQELStyleCross::FieldTable()
{
    using F = TQelStyleField;
    static const std::vector<F> fields = {
        F::band(&TQELStyleCross::RptHeadStart, "表头", "RptHeadCBX", "RptHeadEd"),
        F::band(&TQELStyleCross::PageHeadStart, "页头", "PageHeadCBX", "PageHeadEd"),
        F::band(&TQELStyleCross::RptDtStart, "明细", "RptDtCBX", "RptDtEd"),
        F::band(&TQELStyleCross::PageFootStart, "页尾", "PageFootCBX", "PageFootEd"),
        F::band(&TQELStyleCross::RptFootStart, "表尾", "RptFootCBX", "RptFootEd"),
        F::text(&TQELStyleCross::ColDataSet),
        F::text(&TQELStyleCross::RowDataSet),
        F::text(&TQELStyleCross::CrossArea, false),
    };
    return fields;
}

void TQELStyleCross::LoadFromStream(QIODevice& s)
{
    TQelBandedStyle::LoadFromStream(s);
    CrossRect = {-1, -1, -1, -1};
}

void TQELStyleCross::Assign(TQelStyle& source)
{
    if (&source.ClassType() != &ClassType()) return;
    TQelBandedStyle::Assign(source);
    SetDataSetName(2, static_cast<TQELStyleCross&>(source).CrossArea);
}

void TQELStyleCross::Execute()
{
    TQelReport* page = BeginExecute();
    if (!page) return;
    rpt::TQelDataList* list = DataSets();
    rpt::TQelDataItem *rowItem = nullptr, *colItem = nullptr;
    for (int i = 0; list && i < list->Count() && !(rowItem && colItem); ++i) {
        rpt::TQelDataItem& item = list->GetItem(i);
        if (!rowItem && item.DispName().compare(RowDataSet, Qt::CaseInsensitive) == 0)
            rowItem = &item;
        else if (!colItem && item.DispName().compare(ColDataSet, Qt::CaseInsensitive) == 0)
            colItem = &item;
    }
    if (!rowItem || !colItem || !rowItem->DataSet() || !colItem->DataSet()) {
        MsgWarning(QString::fromUtf8("报表样式中\"行数据集\"或\"列数据集\"设置错误!"));
        return;
    }
    rpt::QelDataSet* rows = rowItem->DataSet();
    rpt::QelDataSet* cols = colItem->DataSet();
    std::unique_ptr<TQelReport> w = QelNewWorkPage(*page, false);
    list->ResetAll();
    const TQelRect area = GetCrossRect();

    QList<TQelReportCell*> crossCells;  // A
    QList<QPair<int, int>> detailCross; // row offset and cell index of A's cells in the detail rows
    CrossBands b;
    auto findArea = [&] {
        b.lookUp(*w);
        crossCells.clear();
        detailCross.clear();
        if (area.Left >= 0 && area.Top >= 0 && area.Right >= 0 && area.Bottom >= 0)
            w->GetCellsInRect(crossCells, area, true);
        const int first = w->BandFirst(b.detail), last = w->BandLast(b.detail);
        for (TQelReportCell* cell : std::as_const(crossCells)) {
            const int row = int(w->Rows.indexOf(cell->Line));
            if (first >= 0 && row >= first && row <= last)
                detailCross.append({row - first, int(cell->Line->Cells.indexOf(cell))});
        }
    };
    // The copies of every column record go in first; the rows are laid out
    // once after (expandRows).
    auto expandCells = [&](QList<TQelReportCell*> x) {
        if (x.isEmpty()) return;
        for (cols->first(); !cols->eof(); cols->next()) {
            QList<TQelReportCell*> made;
            w->InsertCellCopies(x, &made, true, false);
            w->CalcCells(made);
        }
        for (TQelReportCell* cell : std::as_const(x))
            crossCells.removeAll(cell);
        w->DeleteCells(x, false);
    };
    // Expands the cross cells of the rows, then calculates the rows that are
    // left and lays out the page from the first of them on.
    auto expandRows = [&](const QList<TQelReportLine*>& lines) {
        int from = int(w->Rows.size());
        for (TQelReportLine* line : lines)
            if (const int i = int(w->Rows.indexOf(line)); i >= 0) from = std::min(from, i);
        QList<TQelReportCell*> x;
        for (TQelReportCell* cell : std::as_const(crossCells))
            if (lines.contains(cell->Line)) x.append(cell);
        expandCells(x);
        for (TQelReportLine* line : lines)
            if (w->Rows.contains(line)) line->CalculateCells();
        w->UpdateLines(from, int(w->Rows.size()) - 1);
    };
    auto bandRows = [&](const QelBandRange& band) {
        QList<TQelReportLine*> lines;
        const int first = w->BandFirst(band), last = w->BandLast(band);
        for (int i = first; first >= 0 && i <= last; ++i)
            lines.append(w->Rows.at(i));
        return lines;
    };
    auto expandBand = [&](const QelBandRange& band) { expandRows(bandRows(band)); };
    // Deletes the band's rows; their cells leave A with them.
    auto deleteBand = [&](QelBandRange& band) {
        const QList<TQelReportLine*> lines = bandRows(band);
        crossCells.removeIf([&](const TQelReportCell* cell) { return lines.contains(cell->Line); });
        w->DeleteBandLines(band);
    };

    QList<TQelReportLine*> footRows;
    struct CleanUp {
        TQelStyle* style;
        rpt::TQelDataItem* item;
        QList<TQelReportLine*>& footRows;
        ~CleanUp()
        {
            style->HideProgress();
            item->FreeBookmark();
            item->Working = false;
            qDeleteAll(footRows);
        }
    } cleanUp{this, rowItem, footRows};

    findArea();
    // The column records' edges on the page: the row titles end where the
    // area begins, and each record's copies take the area's width.
    const bool intoCell = page->PreparingIntoCell;
    QList<int> recordEdges;
    if (!crossCells.isEmpty()) {
        const TQelReportCell* first = w->GetCell(area.Top, area.Left);
        const TQelReportCell* last = w->GetCell(area.Bottom, area.Right);
        const qint64 left = first ? first->CellLeft : 0;
        const qint64 width = last ? qint64(last->CellLeft) + last->CellWidth - left : 0;
        int columns = 0;
        for (cols->first(); !cols->eof(); cols->next())
            ++columns;
        if (first && width > 0)
            for (int j = 0; j <= columns; ++j)
                recordEdges.append(QelPixels(left + j * width));
    }
    // Writes the page with every figure on one line. Columns past the
    // paper go on further pages beside the row titles, a column record
    // never parted; one that does not fit beside them is refused.
    auto writePage = [&](std::unique_ptr<TQelReport>& out) {
        if (intoCell) {
            QelWritePage(out, *page);
            return;
        }
        QList<int> edges = recordEdges;
        const std::vector<int> cells = cellEdges(*out);
        const QMap<qint64, int> extra = QelWidenForFigures(*out, edges);
        // Each page written with its place in the whole table; its figures
        // were widened above, with the whole page's.
        const auto write = [&](std::unique_ptr<TQelReport>& p, std::shared_ptr<QelPagePlace> place) {
            QelWritePage(p, *page, true);
            page->PreparedPages.setPlace(page->PreparedPages.size() - 1, std::move(place));
        };
        const int paper = out->PageWidth - out->MarginPixels[2];
        const int end = rightmost(*out);
        if (edges.size() < 2 || end <= paper) {
            write(out, placeOf(*out, cells, extra, 0, 0, 0, std::numeric_limits<int>::max(), {}));
            return;
        }
        // The blocks: each column record, then what stands right of them.
        if (end > edges.last()) edges.append(end);
        const int titles = edges.first(), room = paper - titles;
        QList<std::pair<int, int>> parts;
        int from = titles;
        for (int j = 1; j < edges.size(); ++j) {
            if (edges.at(j) - from <= room) continue;
            if (edges.at(j - 1) != from) {
                parts.append({from, edges.at(j - 1)});
                from = edges.at(j - 1);
            }
            if (edges.at(j) - from > room) {
                const int records = int(recordEdges.size()) - 1;
                int fit = 0;
                while (fit < records && edges.at(fit + 1) <= paper)
                    ++fit;
                throw EQelError(QString::fromUtf8("报表第%1页的交叉列超出纸张宽度：%2个列记录只有%3个能与行标题"
                                                  "排在一页纸上，无法打印!")
                                    .arg(page->PreparedPages.size() + 1)
                                    .arg(records)
                                    .arg(fit));
            }
        }
        parts.append({from, end + 1});
        std::vector<QList<TQelReportCell*>> blanks;
        std::vector<std::unique_ptr<TQelReport>> pieces = piecesOf(*out, titles, parts, blanks);
        for (int i = 0; i < parts.size(); ++i) {
            std::unique_ptr<TQelReport>& piece = pieces.at(size_t(i));
            auto place = placeOf(*piece, cells, extra, i, titles, parts.at(i).first, parts.at(i).second,
                                 blanks.at(size_t(i)));
            write(piece, std::move(place));
        }
        // The page goes on as the empty page the last write left.
        out = std::move(pieces.back());
    };
    expandBand(b.rptHead);
    expandBand(b.pageHead);
    QelFiguresOnOneLine(*w, 0, int(w->Rows.size()) - 1);
    page->PreparedPages.clear();
    w->ExtractBandLines(b.rptFoot, footRows);
    b.rptFoot = {};
    const int bottom = QelPrintableBottom(*w);
    const int n = b.detail.IsEmpty() ? 0 : w->BandLast(b.detail) - w->BandFirst(b.detail) + 1;
    // Records placed, to name one no page holds (sub-pages go into a cell).
    int placed = 0;

    if (n > 0) {
        rows->open();
        rows->first();
        ShowProgress();
        rowItem->Working = true;
        std::vector<int> blocks; // row counts of the blocks placed on the page
        while (!rows->eof()) {
            if (QelLastBottom(*w) + 1 >= bottom) {
                StepProgress();
                const int h = w->BandHeight(b.detail);
                while (!blocks.empty() && QelLastBottom(*w) - h + 1 >= bottom) {
                    const int first = w->BandFirst(b.detail);
                    w->DeleteLines(first - blocks.back(), first - 1);
                    blocks.pop_back();
                    rows->prior();
                    --placed;
                }
                // A page after the first that keeps no record: its headers
                // leave no room, and so would every page after it.
                if (blocks.empty() && !page->PreparedPages.isEmpty())
                    throw EQelError(QelNoRoomText(int(page->PreparedPages.size()) + 1));
                deleteBand(b.detail);
                expandBand(b.pageFoot);
                rowItem->SaveBookmark();
                if (!intoCell) QelCheckPageFits(*w, int(page->PreparedPages.size()) + 1);
                writePage(w);
                if (Aborted()) return;
                QelRestartWorkPage(*w, *page);
                findArea();
                deleteBand(b.rptHead);
                qDeleteAll(footRows);
                footRows.clear();
                w->ExtractBandLines(b.rptFoot, footRows);
                b.rptFoot = {};
                expandBand(b.pageHead);
                QelFiguresOnOneLine(*w, 0, int(w->Rows.size()) - 1);
                blocks.clear();
                ProcessMessages();
            }
            const int first = w->BandFirst(b.detail);
            w->CopyLinesBefore(first, first + n - 1);
            QList<TQelReportLine*> copy;
            for (int i = first; i < first + n; ++i)
                copy.append(w->Rows.at(i));
            QList<TQelReportCell*> x;
            for (const auto& [offset, index] : std::as_const(detailCross))
                if (TQelReportCell* cell = w->GetCell(first + offset, index)) x.append(cell);
            crossCells.append(x);
            expandRows(copy);
            QelFiguresOnOneLine(*w, first, w->BandFirst(b.detail) - 1);
            blocks.push_back(w->BandFirst(b.detail) - first);
            if (!intoCell) QelCheckRecordFits(*w, first, w->BandFirst(b.detail) - 1, ++placed);
            rows->next();
            ProcessMessages();
        }
        deleteBand(b.detail);
    }
    expandBand(b.pageFoot);
    rowItem->FreeBookmark();

    std::unique_ptr<TQelReport> footPage;
    if (!footRows.isEmpty()) {
        const QelBandRange foot{footRows.first(), footRows.last()};
        if (QelLastBottom(*w) + QelRowsHeight(footRows) > bottom) {
            footPage = std::make_unique<TQelReport>();
            footPage->ShareDataOf(*page);
            footPage->SetState(psPreparing);
            footPage->AppendLines(footRows);
            footPage->RecalcLines();
            std::unique_ptr<TQelReport> keep = std::move(w);
            w = std::move(footPage);
            expandRows(QList<TQelReportLine*>(w->Rows));
            w->CalcAll();
            w->RecalcLines();
            footPage = std::move(w);
            w = std::move(keep);
        } else {
            w->AppendLines(footRows);
            w->RecalcLines();
            expandBand(foot);
        }
    }
    if (!intoCell) {
        const int pageNo = int(page->PreparedPages.size()) + 1;
        QelCheckPageFits(*w, pageNo);
        if (footPage && QelRowsHeight(footPage->Rows) > bottom - w->MarginPixels[1] + 1)
            throw EQelError(QelFooterTooTallText(pageNo + 1));
    }
    writePage(w);
    if (footPage) writePage(footPage);
}
