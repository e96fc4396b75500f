// The list style.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/expr/environment.h"
#include "report/model/qelcell.h"
#include "report/model/qelstream.h"

#include <QHash>
#include <QSet>
#include <optional>

QEL_DEFINE_CLASS(TQELStylerList, TQelStyle)

namespace {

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
    return QelPixels(qint64(rows.last()->Top) + rows.last()->GetHeight() - rows.first()->Top + 1);
}

struct ListBands {
    QelBandRange rptHead, pageHead, detail, pageFoot, rptFoot;
    void lookUp(TQelReport& work)
    {
        TQelBandedStyle::LookUpBands(work, {&rptHead, &pageHead, &detail, &pageFoot, &rptFoot});
    }
};

// The record each placed detail row was calculated for (counted from 1),
// to name a record that cannot be printed.
using RecordRows = QHash<const TQelReportLine*, int>;

// The rows leave the work page: they are no longer looked up.
void forgetRows(RecordRows& records, const TQelReport& w)
{
    if (records.isEmpty()) return;
    for (const TQelReportLine* line : std::as_const(w.Rows))
        records.remove(line);
}

// The record of the row (counted from 1); 0 for a row of no record.
int recordAt(const TQelReport& w, const RecordRows& records, int row)
{
    return row >= 0 && row < w.Rows.size() ? records.value(w.Rows.at(row)) : 0;
}

int rowBottom(const TQelReport& w, int row)
{
    return row < 0 ? w.MarginPixels[1] : QelPixels(qint64(w.Rows.at(row)->Top) + w.Rows.at(row)->GetHeight());
}

// Moves rows above cutRow that do not fit to carried. True when the block
// starting at row m was moved whole. The rows up to `lowest` (the page
// header and the first row below it) stay, so every page makes progress;
// on the page with the report header (headerPage) the first row may go too
// when it does not fit there, since the next page has more room.
// A row taller than the page's body is split by lines rather than carried
// whole: what fits stays, the rest is carried; one that cannot be split
// raises, naming its record, rather than being cut at the paper's edge.
bool trimOverflow(TQelReport& w, int cutRow, int m, int lowest, bool headerPage, QList<TQelReportLine*>& carried,
                  RecordRows& records, int pageNo)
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
    // A record's rows stay on one page: a cut inside the record moves up
    // to its first row, unless the record starts the page's body (one
    // taller than the body is cut where the page ends).
    if (last - s + 2 < bottom && i < cutRow) {
        int start = i;
        while (recordAt(w, records, start) > 0 && recordAt(w, records, start - 1) == recordAt(w, records, start))
            --start;
        if (start < i && start > lowest) {
            for (int r = start; r < i; ++r)
                s += w.Rows.at(r)->GetHeight();
            i = start;
            moved = moved || i <= m;
        }
    }
    // The rows above cutRow must end above this line.
    const int foot = cutRow < w.Rows.size() ? last - w.Rows.at(cutRow)->Top : 0;
    const int limit = bottom - 3 - foot;
    const int body = std::max(lowest, 0);
    const auto split = [&](int r) {
        if (!QelSplitRow(w, r, limit - w.Rows.at(r)->Top)) return false;
        if (records.contains(w.Rows.at(r))) records.insert(w.Rows.at(r + 1), records.value(w.Rows.at(r)));
        i = r + 1;
        ++cutRow;
        moved = false;
        return true;
    };
    if (last - s + 2 >= bottom) {
        // Still over: the row crossing the line is split, or starts the
        // next page when it is not the first below the page header (or the
        // report header above leaves it too little room).
        if (body >= cutRow || rowBottom(w, body - 1) > limit)
            throw EQelError(QelNoRoomText(pageNo));
        int r = i - 1;
        while (r > body && rowBottom(w, r - 1) > limit)
            --r;
        if (!split(r)) {
            if (r > body || headerPage) {
                i = r;
                moved = m >= i;
            } else if (const int record = records.value(w.Rows.at(r)); record > 0) {
                throw EQelError(QelRecordTooTallText(record));
            } else {
                throw EQelError(QString::fromUtf8("报表第%1页的内容超出纸张高度，无法打印!").arg(pageNo));
            }
        }
    } else if (body < cutRow) {
        // A carried row that no page body holds begins here instead.
        const int room = limit - w.Rows.at(body)->Top;
        for (int g = i; g < cutRow; ++g) {
            if (w.Rows.at(g)->GetHeight() <= room) continue;
            if (rowBottom(w, g - 1) < limit) split(g);
            break;
        }
    }
    if (i < cutRow) w.ExtractLines(i, cutRow - 1, carried);
    return moved;
}

// When the report footer was cut, the part left behind follows the rest
// onto the next page, so the footer's rows (a total row and its page line)
// stay together; unless that would leave the page without a body row. A
// footer going on alone, cut whole from row `at`, takes the last record
// above it with it.
void keepFootTogether(TQelReport& w, const QSet<const TQelReportLine*>& foot, QList<TQelReportLine*>& carried,
                      const RecordRows& records, int lowest, int at)
{
    if (carried.isEmpty() || !foot.contains(carried.first())) return;
    int first = -1, last = -1;
    for (int r = 0; r < w.Rows.size(); ++r)
        if (foot.contains(w.Rows.at(r))) {
            if (first < 0) first = r;
            last = r;
        }
    if (first < 0) {
        first = at;
        last = at - 1;
    }
    if (first <= lowest) return;
    const int record = recordAt(w, records, first - 1);
    int start = first;
    while (record > 0 && recordAt(w, records, start - 1) == record)
        --start;
    if (start <= lowest) start = first;
    if (start > last) return;
    QList<TQelReportLine*> rest;
    w.ExtractLines(start, last, rest);
    carried = rest + carried;
}

int firstBodyRow(const TQelReport& w, const QelBandRange& pageHead)
{
    const int last = w.BandLast(pageHead);
    return last >= 0 ? last + 1 : 0;
}

} // namespace

const std::vector<TQelStyleField>& TQELStylerList::FieldTable()
{
    using F = TQelStyleField;
    static const std::vector<F> fields = {
        F::band(&TQELStylerList::RptHeadStart, "表头", "RptHeadCBX", "RptHeadEd"),
        F::band(&TQELStylerList::PageHeadStart, "页头", "PageHeadCBX", "PageHeadEd"),
        F::band(&TQELStylerList::RptDtStart, "明细", "RptDtCBX", "RptDtEd"),
        F::band(&TQELStylerList::PageFootStart, "页尾", "PageFootCBX", "PageFootEd"),
        F::band(&TQELStylerList::RptFootStart, "表尾", "RptFootCBX", "RptFootEd"),
        F::text(&TQELStylerList::DetailDataSet),
        F::flag(&TQELStylerList::AutoFillEmpty),
        F::byte(&TQELStylerList::DisableFootAtLast, 3),
        F::number(&TQELStylerList::DtCount, 4),
    };
    return fields;
}

void TQELStylerList::Execute()
{
    if (!Refusal.isEmpty()) throw EQelError(Refusal);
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

    RecordRows records;
    QSet<const TQelReportLine*> footSet; // the report footer's rows
    const auto pageNo = [&] { return int(page->PreparedPages.size()) + 1; };
    const bool intoCell = page->PreparingIntoCell;
    // The page's first record while its values grow the page footer past
    // the page: named when it stays the page's only one.
    int lonely = 0;
    auto writePage = [&] {
        // A page that the calculated rows still overflow is named rather
        // than cut at the paper's edge.
        if (!intoCell) QelFitPage(*w, pageNo(), lonely);
        lonely = 0;
        forgetRows(records, *w);
        for (const TQelReportLine* line : std::as_const(w->Rows))
            footSet.remove(line);
        QelWritePage(w, *page);
    };

    ListBands b;
    b.lookUp(*w);
    w->CalcBand(b.rptHead);
    w->CalcBand(b.pageHead);
    // Calculated headers may have grown: they are laid before any page is.
    w->RecalcLines();
    page->PreparedPages.clear();
    w->ExtractBandLines(b.rptFoot, footRows);
    b.rptFoot = {};
    const int bottom = QelPrintableBottom(*w);

    int n = b.detail.IsEmpty() ? 0 : w->BandLast(b.detail) - w->BandFirst(b.detail) + 1;
    int k = 1;
    int m = -1;
    int placed = 0;
    if (n > 0 && ds) {
        ds->open();
        ds->first();
        if ((recordCount(ds) > 250 || !page->SubPages.isEmpty()) && !intoCell) ShowProgress();
        item->Working = true;
        // The page closes before a record its grown page footer leaves no room for.
        bool footFull = false;
        while (!ds->eof()) {
            const bool full =
                !intoCell && (footFull || QelLastBottom(*w) + 2 >= bottom || (DtCount >= 1 && k > DtCount));
            footFull = false;
            if (full) {
                for (;;) {
                    StepProgress();
                    w->DeleteBandLines(b.detail);
                    const int cutRow = b.pageFoot.IsEmpty() ? int(w->Rows.size()) : w->BandFirst(b.pageFoot);
                    const bool whole = trimOverflow(*w, cutRow, m, firstBodyRow(*w, b.pageHead),
                                                    w->BandFirst(b.rptHead) >= 0, carried, records, pageNo());
                    // The page footer on the page's last record; back by
                    // bookmarks, as a page without records stands on the first.
                    const rpt::QelDataSet::Bookmark resume = ds->bookmark();
                    if (whole) {
                        ds->prior();
                        counter.Dec();
                    }
                    const rpt::QelDataSet::Bookmark nextPage = ds->bookmark();
                    // A page holding only the rest of a record carried over
                    // from the page before, or no record, totals none.
                    const std::optional<rpt::QelDataSet::Bookmark> start = item->SavedBookmark();
                    const bool noRecord = start ? *start == nextPage : k == 1;
                    ds->prior();
                    counter.Dec();
                    if (noRecord) {
                        // Its fields show no record either.
                        item->SetSelection({});
                        while (!ds->eof())
                            ds->next();
                    }
                    w->CalcBand(b.pageFoot);
                    if (noRecord) item->ClearSelection();
                    if (!b.pageFoot.IsEmpty()) w->UpdateLines(w->BandFirst(b.pageFoot), int(w->Rows.size()) - 1);
                    ds->gotoBookmark(nextPage);
                    counter.Inc();
                    item->SaveBookmark();
                    if (whole) {
                        ds->gotoBookmark(resume);
                        counter.Inc();
                    }
                    writePage();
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
                    w->RecalcLines();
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
            // The page footer grows with its values: measured as it would
            // print with this record the page's last. When it leaves no room,
            // the record goes on the next page, unless it is the first of a
            // page without the report header: no page has more room for it.
            bool overFoot = false;
            if (!intoCell && !b.pageFoot.IsEmpty()) {
                const int grown = QelBandGrowth(*w, b.pageFoot, [&](int from, int to) {
                    w->CalcLines(from, to);
                    w->UpdateLines(from, int(w->Rows.size()) - 1);
                });
                overFoot = grown > 0 && qint64(QelLastBottom(*w)) + grown + 2 >= bottom;
                if (overFoot && (m > firstBodyRow(*w, b.pageHead) || w->BandFirst(b.rptHead) >= 0)) {
                    w->DeleteLines(m, w->BandFirst(b.detail) - 1);
                    w->UpdateLines(m, int(w->Rows.size()) - 1);
                    m = -1;
                    footFull = true;
                    continue;
                }
            }
            ++placed;
            lonely = overFoot ? placed : 0;
            for (int r = m; r < w->BandFirst(b.detail); ++r)
                records.insert(w->Rows.at(r), placed);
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
            // Empty blocks fill what is left of the page, keeping the slack
            // of the page breaks, so that none is carried onto a page of its
            // own. A sub-page, which never breaks, takes DtCount blocks.
            const auto fits = [&](int more) {
                const qint64 end = qint64(QelLastBottom(*w)) + more;
                return intoCell ? end <= bottom : end + 2 < bottom;
            };
            if (!intoCell && !fits(0)) {
                w->DeleteBandLines(b.detail);
            } else if (DtCount >= 1) {
                for (; k < DtCount && (intoCell || fits(h)); ++k) {
                    w->CopyLinesBefore(w->BandFirst(b.detail), w->BandLast(b.detail));
                    counter.Inc();
                }
            } else if (h > 0) {
                while (fits(h + hf)) {
                    w->CopyLinesBefore(w->BandFirst(b.detail), w->BandLast(b.detail));
                    ++k;
                    counter.Inc();
                }
            }
        } else {
            w->DeleteBandLines(b.detail);
        }
    }
    // The page footer is calculated here for the page where the records
    // end. Without a footer on the last page, the report footer goes above
    // it and the footer is dropped only from the page that ends the report:
    // when the report footer spills over, the page it leaves keeps its
    // footer.
    const bool footAtLast = DisableFootAtLast != 1;
    // On the page's last record, as on the pages before.
    const bool onLast = ds && placed > 0 && ds->eof();
    if (onLast) ds->prior();
    w->CalcBand(b.pageFoot);
    if (onLast) ds->next();
    w->RecalcLines();
    if (lonely > 0 && footAtLast && QelLastBottom(*w) > bottom)
        throw EQelError(QelRecordAndFooterTooTallText(pageNo(), lonely));
    lonely = 0;
    // Where the page's records begin, for its footer when some of them
    // are carried on below.
    std::optional<rpt::QelDataSet::Bookmark> pageStart = item->SavedBookmark();
    item->FreeBookmark();
    // The dataset on record `n` (counted from 1).
    const auto gotoRecord = [ds](int n) {
        ds->first();
        for (int i = 1; i < n && !ds->eof(); ++i)
            ds->next();
    };
    if (!footRows.isEmpty()) {
        b.rptFoot = {footRows.first(), footRows.last()};
        for (const TQelReportLine* line : std::as_const(footRows))
            footSet.insert(line);
        const int at = footAtLast || b.pageFoot.IsEmpty() ? int(w->Rows.size()) : w->BandFirst(b.pageFoot);
        w->InsertLines(at, footRows);
        w->RecalcLines();
        w->CalcBand(b.rptFoot);
        w->RecalcLines();
    }

    // Final pages: what does not fit continues under the page header.
    while (!w->Rows.isEmpty()) {
        int firstCarried = 0; // the first record carried on to the next page
        const int footFirst = b.pageFoot.IsEmpty() ? -1 : w->BandFirst(b.pageFoot);
        if (!footAtLast && footFirst >= 0 && (intoCell || rowBottom(*w, footFirst - 1) + 2 < bottom)) {
            // The rest fits without the page footer: this page ends the report.
            w->DeleteBandLines(b.pageFoot);
            carried.clear();
        } else if (!intoCell) {
            // The page footer stays at the foot of every page: the rows
            // above it are trimmed, and a report footer below it goes on to
            // the next page whole when the page does not hold them all
            // (held in footRows, emptied when it was inserted, meanwhile).
            if (footFirst >= 0 && QelLastBottom(*w) + 2 >= bottom) {
                const int footLast = w->BandLast(b.pageFoot);
                if (footLast + 1 < w->Rows.size()) w->ExtractLines(footLast + 1, int(w->Rows.size()) - 1, footRows);
            }
            const int cutRow = footFirst >= 0 ? footFirst : int(w->Rows.size());
            trimOverflow(*w, cutRow, -2, std::max(firstBodyRow(*w, b.pageHead), 0), w->BandFirst(b.rptHead) >= 0,
                         carried, records, pageNo());
            carried += footRows;
            footRows.clear();
            keepFootTogether(*w, footSet, carried, records, std::max(firstBodyRow(*w, b.pageHead), 0),
                             b.pageFoot.IsEmpty() ? int(w->Rows.size()) : w->BandFirst(b.pageFoot));
            // Records carried on leave this page: its footer, calculated
            // with them, is calculated again for the records that stay. A
            // record whose first rows stay is this page's, its rest carried.
            QSet<int> staying;
            for (const TQelReportLine* line : std::as_const(w->Rows))
                if (const int record = records.value(line); record > 0) staying.insert(record);
            for (const TQelReportLine* line : std::as_const(carried))
                if (const int record = records.value(line);
                    record > 0 && !staying.contains(record) && (firstCarried == 0 || record < firstCarried))
                    firstCarried = record;
            if (firstCarried > 0 && !staying.isEmpty() && ds && !b.pageFoot.IsEmpty()) {
                // Calculated cells keep their results: the footer's texts
                // are the template's again first.
                ListBands t;
                t.lookUp(*page);
                for (int i = 0, from = page->BandFirst(t.pageFoot), to = w->BandFirst(b.pageFoot);
                     from >= 0 && to >= 0 && from + i <= page->BandLast(t.pageFoot) && to + i <= w->BandLast(b.pageFoot);
                     ++i) {
                    const TQelReportLine* source = page->Rows.at(from + i);
                    TQelReportLine* line = w->Rows.at(to + i);
                    for (int c = 0; c < line->Cells.size() && c < source->Cells.size(); ++c) {
                        line->Cells.at(c)->Memo = source->Cells.at(c)->Memo;
                        line->Cells.at(c)->DataMemo.clear();
                    }
                }
                if (pageStart) {
                    ds->gotoBookmark(*pageStart);
                    item->SaveBookmark();
                }
                gotoRecord(firstCarried - 1);
                w->CalcBand(b.pageFoot);
                w->UpdateLines(w->BandFirst(b.pageFoot), int(w->Rows.size()) - 1);
                item->FreeBookmark();
            }
        }
        writePage();
        StepProgress();
        if (carried.isEmpty()) break;
        QelRestartWorkPage(*w, *page);
        b.lookUp(*w);
        w->DeleteBandLines(b.rptFoot);
        w->DeleteBandLines(b.detail);
        w->DeleteBandLines(b.rptHead);
        if (ds) {
            // The next page's records: from the first carried (or the last
            // record) to the last.
            gotoRecord(firstCarried);
            if (firstCarried == 0) {
                while (!ds->eof())
                    ds->next();
                ds->prior();
            }
            item->SaveBookmark();
            pageStart = item->SavedBookmark();
            while (!ds->eof())
                ds->next();
            ds->prior();
        }
        w->CalcBand(b.pageHead);
        w->InsertLines(b.pageFoot.IsEmpty() ? int(w->Rows.size()) : w->BandFirst(b.pageFoot), carried);
        w->RecalcLines();
        // A page that begins no record (the rest of one, the report
        // footer) totals none.
        const bool noRecord = firstCarried == 0 && ds;
        if (noRecord) {
            item->SetSelection({});
            ds->next();
        }
        w->CalcBand(b.pageFoot);
        if (noRecord) {
            item->ClearSelection();
            ds->prior();
        }
        w->RecalcLines();
        if (Aborted()) return;
    }
}
