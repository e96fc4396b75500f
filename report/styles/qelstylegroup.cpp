// The group style.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/data/groupindex.h"
#include "report/expr/environment.h"
#include "report/model/qelcell.h"
#include "report/model/qelstream.h"

QEL_DEFINE_CLASS(TQELStyleGroup, TQelStyle)

namespace {

struct GroupBands {
    QelBandRange rptHead, pageHead, groupHead, detail, groupFoot, pageFoot, rptFoot;
    void lookUp(TQelReport& work)
    {
        TQelBandedStyle::LookUpBands(work,
                                     {&rptHead, &pageHead, &groupHead, &detail, &groupFoot, &pageFoot, &rptFoot});
    }
    QelBandRange block() const
    {
        return {groupHead.FirstLine, groupFoot.IsEmpty() ? detail.LastLine : groupFoot.LastLine};
    }
};

} // namespace

QString TQELStyleGroup::GetGroupText() const
{
    return GroupByExpr ? GroupExpr : DetailDataSet + u'.' + GroupField;
}

const std::vector<TQelStyleField>& TQELStyleGroup::FieldTable()
{
    using F = TQelStyleField;
    static const std::vector<F> fields = {
        F::band(&TQELStyleGroup::RptHeadStart, "表头", "RptHeadCBX", "RptHeadEd"),
        F::band(&TQELStyleGroup::PageHeadStart, "页头", "PageHeadCBX", "PageHeadEd"),
        F::band(&TQELStyleGroup::GroupHeadStart, "组头", "GroupHeadCBx", "GroupHeadEd"),
        F::band(&TQELStyleGroup::RptDtStart, "明细", "RptDtCBX", "RptDtEd"),
        F::band(&TQELStyleGroup::GroupFootStart, "组尾", "GroupFootCbx", "GroupFootEd"),
        F::band(&TQELStyleGroup::PageFootStart, "页尾", "PageFootCBX", "PageFootEd"),
        F::band(&TQELStyleGroup::RptFootStart, "表尾", "RptFootCBX", "RptFootEd"),
        F::text(&TQELStyleGroup::DetailDataSet),
        F::byte(&TQELStyleGroup::GroupByExpr),
        F::text(&TQELStyleGroup::GroupField),
        F::text(&TQELStyleGroup::GroupExpr),
        F::byte(&TQELStyleGroup::GroupHeadOnNewPage),
        F::byte(&TQELStyleGroup::GroupStartNewPage, 6),
    };
    return fields;
}

void TQELStyleGroup::Execute()
{
    TQelReport* page = BeginExecute();
    if (!page) return;
    rpt::TQelDataItem* item = OpenDataItem(DetailDataSet, QString::fromUtf8("报表样式中明细数据设置错误!"));
    if (!item) return;
    rpt::QelDataSet* ds = item->DataSet();
    rpt::TQelDataRecNoItem& detailNo = rpt::QelDataRecNo().GetItem(item->DispName());
    detailNo.Reset();

    std::unique_ptr<TQelReport> w = QelNewWorkPage(*page, false);
    GroupBands b;
    b.lookUp(*w);

    // The groups in ascending order of their values, each its records in
    // the dataset's order: the value of each record calculated once.
    const QString g = GetGroupText();
    std::vector<std::vector<rpt::QelDataSet::Bookmark>> groups;
    if (ds && !g.trimmed().isEmpty()) {
        std::vector<rpt::Variant> values;
        std::vector<rpt::QelDataSet::Bookmark> records;
        for (ds->first(); !ds->eof(); ds->next()) {
            values.push_back(rpt::GlobalParser().Calc(g));
            records.push_back(ds->bookmark());
        }
        for (const std::vector<int>& group : rpt::GroupIndex(std::move(values)).groups()) {
            std::vector<rpt::QelDataSet::Bookmark> marks;
            marks.reserve(group.size());
            for (const int i : group)
                marks.push_back(records[size_t(i)]);
            groups.push_back(std::move(marks));
        }
    }
    if (b.groupHead.IsEmpty() || groups.empty()) return;

    QList<TQelReportLine*> footRows;
    std::vector<rpt::QelDataSet::Bookmark> placed;
    struct CleanUp {
        TQelStyle* style;
        rpt::TQelDataItem* item;
        QList<TQelReportLine*>& footRows;
        ~CleanUp()
        {
            style->HideProgress();
            item->ClearCache();
            item->FreeBookmark();
            item->ClearSelection();
            qDeleteAll(footRows);
        }
    } cleanUp{this, item, footRows};

    w->CalcBand(b.rptHead);
    w->CalcBand(b.pageHead);
    page->PreparedPages.clear();
    w->ExtractBandLines(b.rptFoot, footRows);
    b.rptFoot = {};
    if (b.detail.IsEmpty()) return;

    ds->open();
    ds->first();
    if (auto* rows = dynamic_cast<rpt::QelRowDataSet*>(ds); rows && rows->recordCount() > 250) ShowProgress();
    const int bottom = QelPrintableBottom(*w);
    // Records placed, to name one no page holds (sub-pages go into a cell).
    const bool intoCell = page->PreparingIntoCell;
    int recordsPlaced = 0;
    const int hf = w->BandHeight(b.groupFoot);
    rpt::TQelDataRecNoItem& groupNo = rpt::QelDataRecNo().GetItem(g);
    groupNo.Reset();

    int onPage = 0;          // records placed on the current page
    // The page's first record while its values grow the page footer past
    // the page: named when it stays the page's only one.
    int lonely = 0;
    QelBandRange gh, gd, gf; // the rows of the current copy of the group block
    // A band calculated is laid again: its values may have made it taller.
    auto calcBand = [&](const QelBandRange& band) {
        w->CalcBand(band);
        if (!band.IsEmpty()) w->UpdateLines(w->BandFirst(band), int(w->Rows.size()) - 1);
    };
    auto copyBlock = [&] {
        const QelBandRange block = b.block();
        const int first = w->BandFirst(block), last = w->BandLast(block);
        const int offHead = w->BandFirst(b.groupHead) - first, offDetail = w->BandFirst(b.detail) - first;
        const int dCount = w->BandLast(b.detail) - w->BandFirst(b.detail);
        w->CopyLinesBefore(first, last);
        auto row = [&](int i) { return w->Rows.at(first + i); };
        gh = {row(offHead), row(offDetail - 1 >= offHead ? offDetail - 1 : offHead)};
        if (offDetail == offHead) gh = {};
        gd = {row(offDetail), row(offDetail + dCount)};
        gf = {};
        if (!b.groupFoot.IsEmpty()) gf = {row(offDetail + dCount + 1), row(last - first)};
    };
    // What the template block and the copy's template detail rows take on
    // the page: they go before it is written.
    auto unprinted = [&] { return QelRowsSpan(*w, b.block()) + QelRowsSpan(*w, gd); };
    // Rows from..to calculated over the records given, as if they were the
    // page's: its fields show the last of them.
    auto calcPageFoot = [&](const std::vector<rpt::QelDataSet::Bookmark>& records, int from, int to) {
        const bool had = item->HasSelection();
        const std::vector<rpt::QelDataSet::Bookmark> saved = item->Selection();
        const int index = item->SelectionIndex();
        const bool any = !records.empty();
        item->SetSelection(records);
        if (any) item->GotoSelected(int(records.size()) - 1);
        w->CalcLines(from, to);
        w->UpdateLines(from, int(w->Rows.size()) - 1);
        item->ClearSelection();
        if (had) {
            item->SetSelection(saved);
            item->GotoSelected(index);
        }
    };
    auto pageFooter = [&] {
        if (!b.pageFoot.IsEmpty()) calcPageFoot(placed, w->BandFirst(b.pageFoot), w->BandLast(b.pageFoot));
        placed.clear();
    };
    // What the page footer grows by, calculated with these records: a copy
    // of it is calculated and measured (a cell keeps the value it was first
    // calculated with).
    auto footGrowth = [&](const std::vector<rpt::QelDataSet::Bookmark>& records) {
        return QelBandGrowth(*w, b.pageFoot, [&](int from, int to) { calcPageFoot(records, from, to); });
    };
    auto pageBreak = [&](bool inGroup) -> bool {
        StepProgress();
        QelBandRange block = b.block();
        w->DeleteBandLines(block);
        if (inGroup) {
            w->DeleteBandLines(gd);
            w->DeleteBandLines(gf);
        } else {
            calcBand(gf);
        }
        pageFooter();
        item->SaveBookmark();
        if (!intoCell) QelFitPage(*w, int(page->PreparedPages.size()) + 1, lonely);
        lonely = 0;
        QelWritePage(w, *page);
        if (Aborted()) return false;
        QelRestartWorkPage(*w, *page);
        b.lookUp(*w);
        copyBlock();
        onPage = 0;
        if (!inGroup || GroupHeadOnNewPage == 1)
            calcBand(gh);
        else
            w->DeleteBandLines(gh);
        w->DeleteBandLines(b.rptHead);
        qDeleteAll(footRows);
        footRows.clear();
        w->ExtractBandLines(b.rptFoot, footRows);
        b.rptFoot = {};
        w->CalcBand(b.pageHead);
        // The template block and the copy's detail rows are not printed.
        if (!intoCell) QelCheckFrameFits(*w, unprinted(), int(page->PreparedPages.size()) + 1);
        ProcessMessages();
        return true;
    };

    for (size_t i = 0; i < groups.size(); ++i) {
        item->SetSelection(std::move(groups[i]));
        item->First();
        const bool t0 = QelLastBottom(*w) - hf + 15 >= bottom;
        if (t0 || (GroupStartNewPage == 1 && i > 0)) {
            if (!pageBreak(false)) return;
        } else {
            copyBlock();
        }
        const int d = w->BandLast(gd) - w->BandFirst(gd) + 1;
        calcBand(gh);
        detailNo.Reset();
        int groupOnPage = 0; // the group's records on this page
        for (item->First(); !item->Eof(); item->Next()) {
            // The record is placed with its calculated height; when the page
            // then no longer holds it with the group footer, it goes on the
            // next page (with the group header, when it would be alone). The
            // group's last record is measured with the footer calculated, as
            // it will be printed.
            const bool lastOfGroup = item->SelectionIndex() + 1 >= item->SelectionCount();
            int first = -1;
            bool overFoot = false;
            for (bool again = true; again;) {
                again = false;
                first = w->BandFirst(gd);
                w->CopyLinesBefore(first, first + d - 1);
                w->CalcLines(first, first + d - 1);
                w->UpdateLines(first, int(w->Rows.size()) - 1);
                if (lastOfGroup && !gf.IsEmpty()) {
                    detailNo.Inc();
                    calcBand(gf);
                    detailNo.Dec();
                }
                // The page footer grows with its values: measured as it
                // would print with this record the page's last.
                int grown = 0;
                if (!b.pageFoot.IsEmpty()) {
                    std::vector<rpt::QelDataSet::Bookmark> withThis = placed;
                    withThis.push_back(ds->bookmark());
                    grown = footGrowth(withThis);
                }
                const qint64 end = qint64(QelLastBottom(*w)) - unprinted();
                overFoot = !intoCell && end <= bottom && end + grown > bottom;
                if (intoCell || end + grown <= bottom) continue;
                // Alone under the page's headers and footers, no page holds
                // it: the record is named, unless the headers and footers
                // leave no room for a record of the template's height that a
                // page would hold. Only its page footer passing the page, it
                // prints, and is named when no record follows it there.
                if (onPage == 0 && w->BandFirst(b.rptHead) < 0) {
                    if (overFoot) continue;
                    const int record = QelRowsSpan(*w, QelBandRange{w->Rows.at(first), w->Rows.at(w->BandFirst(gd) - 1)});
                    const qint64 room = bottom - (end - record);
                    const int least = QelRowsSpan(*w, gd);
                    if (least > room && least <= bottom - w->MarginPixels[1])
                        throw EQelError(QelNoRoomText(int(page->PreparedPages.size()) + 1));
                    throw EQelError(QelRecordTooTallText(recordsPlaced + 1));
                }
                w->DeleteLines(first, w->BandFirst(gd) - 1);
                if (groupOnPage > 0) {
                    if (!pageBreak(true)) return;
                } else {
                    // No record of the group on this page: it starts on the next.
                    w->DeleteLines(w->BandFirst(gh.IsEmpty() ? gd : gh), w->BandLast(gf.IsEmpty() ? gd : gf));
                    gh = gd = gf = {};
                    if (!pageBreak(false)) return;
                }
                again = true;
            }
            if (!b.pageFoot.IsEmpty()) placed.push_back(ds->bookmark());
            if (!intoCell) QelCheckRecordFits(*w, first, w->BandFirst(gd) - 1, ++recordsPlaced);
            lonely = overFoot ? recordsPlaced : 0;
            ++onPage;
            ++groupOnPage;
            detailNo.Inc();
            ProcessMessages();
        }
        w->DeleteBandLines(gd);
        calcBand(gf);
        groupNo.Inc();
    }
    QelBandRange block = b.block();
    w->DeleteBandLines(block);
    pageFooter();
    if (lonely > 0 && QelLastBottom(*w) > bottom)
        throw EQelError(QelRecordAndFooterTooTallText(int(page->PreparedPages.size()) + 1, lonely));
    item->ClearCache();
    item->ClearSelection();
    item->FreeBookmark();

    QelWriteLastPage(w, *page, footRows, bottom, !intoCell);
}
