// The cross-tab style.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/model/qelcell.h"
#include "report/model/qelstream.h"

#include <QHash>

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
    auto expandCells = [&](QList<TQelReportCell*> x) {
        if (x.isEmpty()) return;
        for (cols->first(); !cols->eof(); cols->next()) {
            QList<TQelReportCell*> made;
            w->InsertCellCopies(x, &made, true);
            w->CalcCells(made);
        }
        for (TQelReportCell* cell : std::as_const(x))
            crossCells.removeAll(cell);
        w->DeleteCells(x);
    };
    // Expands the cross cells of the rows, then calculates the rows that are left.
    auto expandRows = [&](const QList<TQelReportLine*>& lines) {
        QList<TQelReportCell*> x;
        for (TQelReportCell* cell : std::as_const(crossCells))
            if (lines.contains(cell->Line)) x.append(cell);
        expandCells(x);
        for (TQelReportLine* line : lines)
            if (w->Rows.contains(line)) line->CalculateCells();
        w->RecalcLines();
    };
    auto bandRows = [&](const QelBandRange& band) {
        QList<TQelReportLine*> lines;
        const int first = w->BandFirst(band), last = w->BandLast(band);
        for (int i = first; first >= 0 && i <= last; ++i)
            lines.append(w->Rows.at(i));
        return lines;
    };
    auto expandBand = [&](const QelBandRange& band) { expandRows(bandRows(band)); };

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
    expandBand(b.rptHead);
    expandBand(b.pageHead);
    page->PreparedPages.clear();
    w->ExtractBandLines(b.rptFoot, footRows);
    b.rptFoot = {};
    const int bottom = QelPrintableBottom(*w);
    const int n = b.detail.IsEmpty() ? 0 : w->BandLast(b.detail) - w->BandFirst(b.detail) + 1;
    // Records placed, to name one no page holds (sub-pages go into a cell).
    const bool subPage = page->ParentPage() != nullptr;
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
                w->DeleteBandLines(b.detail);
                expandBand(b.pageFoot);
                rowItem->SaveBookmark();
                if (!subPage) QelCheckPageFits(*w, int(page->PreparedPages.size()) + 1);
                QelWritePage(w, *page);
                if (Aborted()) return;
                QelRestartWorkPage(*w, *page);
                findArea();
                w->DeleteBandLines(b.rptHead);
                qDeleteAll(footRows);
                footRows.clear();
                w->ExtractBandLines(b.rptFoot, footRows);
                b.rptFoot = {};
                expandBand(b.pageHead);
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
            blocks.push_back(w->BandFirst(b.detail) - first);
            if (!subPage) QelCheckRecordFits(*w, first, w->BandFirst(b.detail) - 1, ++placed);
            rows->next();
            ProcessMessages();
        }
        w->DeleteBandLines(b.detail);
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
    if (!subPage) {
        const int pageNo = int(page->PreparedPages.size()) + 1;
        QelCheckPageFits(*w, pageNo);
        if (footPage && QelRowsHeight(footPage->Rows) > bottom - w->MarginPixels[1] + 1)
            throw EQelError(QelFooterTooTallText(pageNo + 1));
    }
    QelWritePage(w, *page);
    if (footPage) page->PreparedPages.append(std::move(footPage));
}
