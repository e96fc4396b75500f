// The list style.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/expr/environment.h"
#include "report/model/qelcell.h"
#include "report/model/qelstream.h"

QEL_DEFINE_CLASS(TQELStylerList, TQelStyle)

namespace {

const char* const kListBands[] = {"表头", "页头", "明细", "页尾", "表尾"};

int recordCount(rpt::QelDataSet* ds)
{
    auto* rows = dynamic_cast<rpt::QelRowDataSet*>(ds);
    return rows ? rows->recordCount() : 0;
}

void freeRows(QList<TQelReportLine*>& rows)
{
    qDeleteAll(rows);
    rows.clear();
}

int rowsBottom(const QList<TQelReportLine*>& rows)
{
    if (rows.isEmpty()) return 0;
    return rows.last()->Top + rows.last()->GetHeight() - rows.first()->Top + 1;
}

struct ListBands {
    QelBandRange rptHead, pageHead, detail, pageFoot, rptFoot;
    void lookUp(TQelReport& work)
    {
        TQelStyle& s = *work.Style;
        if (s.Bands.empty()) s.InitBands();
        QelBandRange* all[] = {&rptHead, &pageHead, &detail, &pageFoot, &rptFoot};
        for (int i = 0; i < 5; ++i)
            s.GetBandLines(QString::fromUtf8(kListBands[i]), *all[i]);
    }
};

// Moves rows above cutRow that do not fit to carried. True when the block
// starting at row m was moved whole. Rows of the page header (and row 0)
// always stay, and at least one row below them stays, so every page makes
// progress.
bool trimOverflow(TQelReport& w, int cutRow, int m, int lowest, QList<TQelReportLine*>& carried)
{
    carried.clear();
    const int bottom = QelPrintableBottom(w);
    const int last = QelLastBottom(w);
    int i = cutRow, s = 0;
    bool moved = false;
    while (last - s + 2 >= bottom) {
        if (i - 1 <= lowest) break;
        --i;
        s += w.Rows.at(i)->GetHeight();
        if (i == m) {
            moved = true;
            break;
        }
    }
    if (s > 0) w.ExtractLines(i, cutRow - 1, carried);
    return moved;
}

int firstBodyRow(const TQelReport& w, const QelBandRange& pageHead)
{
    const int last = w.BandLast(pageHead);
    return last >= 0 ? last + 1 : 0;
}

} // namespace

void TQELStylerList::SetBandStart(int index, qint32 value)
{
    qint32* fields[] = {&RptHeadStart, &PageHeadStart, &RptDtStart, &PageFootStart, &RptFootStart, &DtCount};
    if (index >= 0 && index < 6 && *fields[index] != value) *fields[index] = value;
    Invalidate();
}

void TQELStylerList::SaveToStream(QIODevice& s)
{
    const int v = Report ? Report->Version : 8;
    for (qint32 f : {RptHeadStart, PageHeadStart, RptDtStart, PageFootStart, RptFootStart})
        WriteInt32(s, f);
    WriteString(s, DetailDataSet);
    WriteBool(s, AutoFillEmpty);
    if (v >= 3) WriteByte(s, DisableFootAtLast);
    if (v >= 4) WriteInt32(s, DtCount);
}

void TQELStylerList::LoadFromStream(QIODevice& s)
{
    const int v = Report ? Report->Version : 8;
    for (qint32* f : {&RptHeadStart, &PageHeadStart, &RptDtStart, &PageFootStart, &RptFootStart})
        *f = ReadInt32(s);
    DetailDataSet = ReadString(s);
    AutoFillEmpty = ReadBool(s);
    DisableFootAtLast = v >= 3 ? ReadByte(s) : 0;
    DtCount = v >= 4 ? ReadInt32(s) : 0;
}

void TQELStylerList::Assign(TQelStyle& source)
{
    auto* from = dynamic_cast<TQELStylerList*>(&source);
    if (!from) return;
    RptHeadStart = from->RptHeadStart;
    PageHeadStart = from->PageHeadStart;
    RptDtStart = from->RptDtStart;
    PageFootStart = from->PageFootStart;
    RptFootStart = from->RptFootStart;
    DetailDataSet = from->DetailDataSet;
    AutoFillEmpty = from->AutoFillEmpty;
    DisableFootAtLast = from->DisableFootAtLast;
    DtCount = from->DtCount;
    InitBands();
}

bool TQELStylerList::InitBands()
{
    SetBands(kListBands, {&RptHeadStart, &PageHeadStart, &RptDtStart, &PageFootStart, &RptFootStart});
    return true;
}

void TQELStylerList::Execute()
{
    TQelReport* page = BeginExecute();
    if (!page) return;
    rpt::TQelDataItem* item = OpenDataItem(DetailDataSet, QString::fromUtf8("报表样式中\"明细数据\"设置错误!"));
    if (!item) return;
    rpt::QelDataSet* ds = item->DataSet();
    rpt::TQelDataRecNoItem& counter = rpt::QelDataRecNo().GetItem(item->DispName());
    counter.Reset();

    std::unique_ptr<TQelReport> w = QelNewWorkPage(*page, true);
    QList<TQelReportLine*> footRows, carried;
    struct CleanUp {
        TQelStyle* style;
        rpt::TQelDataItem* item;
        QList<TQelReportLine*>& footRows;
        QList<TQelReportLine*>& carried;
        ~CleanUp()
        {
            style->HideProgress();
            item->FreeBookmark();
            item->Working = false;
            freeRows(footRows);
            freeRows(carried);
        }
    } cleanUp{this, item, footRows, carried};

    ListBands b;
    b.lookUp(*w);
    w->CalcBand(b.rptHead);
    w->CalcBand(b.pageHead);
    page->PreparedPages.clear();
    w->ExtractBandLines(b.rptFoot, footRows);
    b.rptFoot = {};
    const int bottom = QelPrintableBottom(*w);
    const bool subPage = page->ParentPage() != nullptr;

    int n = b.detail.IsEmpty() ? 0 : w->BandLast(b.detail) - w->BandFirst(b.detail) + 1;
    int k = 1;
    int m = -1;
    if (n > 0 && ds) {
        ds->open();
        ds->first();
        if ((recordCount(ds) > 250 || !page->SubPages.isEmpty()) && !subPage) ShowProgress();
        item->Working = true;
        while (!ds->eof()) {
            const bool full = !subPage && (QelLastBottom(*w) + 2 >= bottom || (DtCount >= 1 && k > DtCount));
            if (full) {
                for (;;) {
                    StepProgress();
                    w->DeleteBandLines(b.detail);
                    const int cutRow = b.pageFoot.IsEmpty() ? int(w->Rows.size()) : w->BandFirst(b.pageFoot);
                    const bool whole = trimOverflow(*w, cutRow, m, firstBodyRow(*w, b.pageHead), carried);
                    if (whole) {
                        ds->prior();
                        counter.Dec();
                    }
                    ds->prior();
                    counter.Dec();
                    w->CalcBand(b.pageFoot);
                    ds->next();
                    counter.Inc();
                    item->SaveBookmark();
                    if (whole) {
                        ds->next();
                        counter.Inc();
                    }
                    QelWritePage(w, *page);
                    if (Aborted()) return;
                    QelRestartWorkPage(*w, *page);
                    k = 1;
                    m = -1;
                    b.lookUp(*w);
                    w->DeleteBandLines(b.rptHead);
                    freeRows(footRows);
                    w->ExtractBandLines(b.rptFoot, footRows);
                    b.rptFoot = {};
                    w->CalcBand(b.pageHead);
                    if (carried.isEmpty()) break;
                    w->InsertLines(firstBodyRow(*w, b.pageHead), carried);
                    w->RecalcLines();
                    if (whole) break;
                    if (QelLastBottom(*w) + 2 < bottom) break;
                }
                ProcessMessages();
            }
            const int first = w->BandFirst(b.detail);
            w->CopyLinesBefore(first, first + n - 1);
            m = w->BandFirst(b.detail) - n;
            w->CalcLines(m, m + n - 1);
            w->UpdateLines(m, int(w->Rows.size()) - 1);
            ds->next();
            ++k;
            counter.Inc();
            ProcessMessages();
        }
    }

    // The last record page: empty blocks or no template detail rows.
    if (!b.detail.IsEmpty()) {
        if (AutoFillEmpty && (DtCount <= 0 || DtCount >= k)) {
            const int h = w->BandHeight(b.detail);
            const int hf = rowsBottom(footRows);
            w->ClearBandContent(b.detail);
            for (int r = w->BandFirst(b.detail); r <= w->BandLast(b.detail); ++r)
                for (int c = 0; c < w->Rows.at(r)->Cells.size(); ++c)
                    w->ChangeCellClass(c, r, TQelReportCell::StaticClass());
            w->UpdateLines(w->BandFirst(b.detail), int(w->Rows.size()) - 1);
            const int first = w->BandFirst(b.detail);
            if (DtCount >= 1) {
                for (; k < DtCount; ++k) {
                    w->CopyLinesBefore(w->BandFirst(b.detail), w->BandLast(b.detail));
                    counter.Inc();
                }
            } else if (h > 0) {
                while (QelLastBottom(*w) + h + hf <= bottom) {
                    w->CopyLinesBefore(w->BandFirst(b.detail), w->BandLast(b.detail));
                    ++k;
                    counter.Inc();
                }
            }
            Q_UNUSED(first);
        } else {
            w->DeleteBandLines(b.detail);
        }
    }
    if (!b.pageFoot.IsEmpty()) {
        if (DisableFootAtLast == 1)
            w->DeleteBandLines(b.pageFoot);
        else
            w->CalcBand(b.pageFoot);
    }
    item->FreeBookmark();
    if (!footRows.isEmpty()) {
        b.rptFoot = {footRows.first(), footRows.last()};
        w->AppendLines(footRows);
        w->RecalcLines();
        w->CalcBand(b.rptFoot);
        w->UpdateLines(0, int(w->Rows.size()) - 1);
    }

    // Final pages: what does not fit continues under the page header.
    while (!w->Rows.isEmpty()) {
        if (!subPage) trimOverflow(*w, int(w->Rows.size()), -2, std::max(firstBodyRow(*w, b.pageHead), 0), carried);
        QelWritePage(w, *page);
        StepProgress();
        if (carried.isEmpty()) break;
        QelRestartWorkPage(*w, *page);
        b.lookUp(*w);
        w->DeleteBandLines(b.rptFoot);
        w->DeleteBandLines(b.detail);
        w->DeleteBandLines(b.rptHead);
        if (ds) {
            ds->first();
            while (!ds->eof())
                ds->next();
            ds->prior();
            item->SaveBookmark();
        }
        w->CalcBand(b.pageHead);
        w->InsertLines(b.pageFoot.IsEmpty() ? int(w->Rows.size()) : w->BandFirst(b.pageFoot), carried);
        w->RecalcLines();
        w->CalcBand(b.pageFoot);
        w->UpdateLines(0, int(w->Rows.size()) - 1);
        if (Aborted()) return;
    }
}
