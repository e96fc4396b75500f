// The master-detail style.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/data/groupindex.h"
#include "report/expr/environment.h"
#include "report/model/qelcell.h"
#include "report/model/qelstream.h"

#include <optional>

QEL_DEFINE_CLASS(TQELStylerMD, TQelStyle)

namespace {

struct MDBands {
    QelBandRange rptHead, pageHead, master, detail, detailFoot, pageFoot, rptFoot;
    void lookUp(TQelReport& work)
    {
        TQelBandedStyle::LookUpBands(work, {&rptHead, &pageHead, &master, &detail, &detailFoot, &pageFoot, &rptFoot});
    }
};

} // namespace

const std::vector<TQelStyleField>& TQELStylerMD::FieldTable()
{
    using F = TQelStyleField;
    static const std::vector<F> fields = {
        F::band(&TQELStylerMD::RptHeadStart, "表头", "RptHeadCBX", "RptHeadEd", "报 表 头"),
        F::band(&TQELStylerMD::PageHeadStart, "页头", "PageHeadCBX", "PageHeadEd", "页    头"),
        F::band(&TQELStylerMD::RptMasterStart, "主项", "RptMasterCBX", "RptMasterEd", "主项数据"),
        F::band(&TQELStylerMD::RptDetailStart, "细项", "RptDetailCBX", "RptDetailEd", "细项数据"),
        F::band(&TQELStylerMD::DetailFootStart, "细项合计", "DetailFootCBX", "DetailFootEd"),
        F::band(&TQELStylerMD::PageFootStart, "页尾", "PageFootCBX", "PageFootEd", "页    尾"),
        F::band(&TQELStylerMD::RptFootStart, "表尾", "RptFootCBX", "RptFootEd", "表    尾"),
        F::text(&TQELStylerMD::MasterDataSet),
        F::text(&TQELStylerMD::DetailDataSet),
        F::text(&TQELStylerMD::MasterKeyField),
        F::text(&TQELStylerMD::DetailKeyField),
    };
    return fields;
}

void TQELStylerMD::Execute()
{
    TQelReport* page = BeginExecute();
    if (!page) return;
    rpt::TQelDataItem* detailItem = OpenDataItem(DetailDataSet, QString::fromUtf8("报表样式中\"细表数据\"设置错误!"));
    if (!detailItem) return;
    detailItem->Working = true;
    rpt::QelDataSet* detail = detailItem->DataSet();
    rpt::TQelDataRecNoItem& detailNo = rpt::QelDataRecNo().GetItem(detailItem->DispName());
    detailNo.Reset();
    const int detailKey = detail->fieldIndex(DetailKeyField);
    rpt::TQelDataItem* masterItem = FindDataItem(MasterDataSet);
    if (!masterItem) {
        detailItem->Working = false;
        MsgWarning(QString::fromUtf8("报表样式中\"主表数据\"设置错误!"));
        return;
    }
    masterItem->Reset();
    masterItem->Working = true;
    rpt::QelDataSet* master = masterItem->DataSet();
    rpt::TQelDataRecNoItem& masterNo = rpt::QelDataRecNo().GetItem(masterItem->DispName());
    masterNo.Reset();
    const int masterKey = master->fieldIndex(MasterKeyField);

    std::unique_ptr<TQelReport> w = QelNewWorkPage(*page, false);
    QList<TQelReportLine*> footRows;
    struct CleanUp {
        TQelStyle* style;
        rpt::TQelDataItem* detailItem;
        rpt::TQelDataItem* masterItem;
        QList<TQelReportLine*>& footRows;
        ~CleanUp()
        {
            detailItem->DataSet()->setFilter({});
            style->HideProgress();
            detailItem->Working = false;
            masterItem->Working = false;
            masterItem->FreeBookmark();
            qDeleteAll(footRows);
        }
    } cleanUp{this, detailItem, masterItem, footRows};

    MDBands b;
    b.lookUp(*w);
    w->CalcBand(b.rptHead);
    w->CalcBand(b.pageHead);
    page->PreparedPages.clear();
    w->ExtractBandLines(b.rptFoot, footRows);
    b.rptFoot = {};
    if (b.detail.IsEmpty() || b.master.IsEmpty()) return;
    const int n = w->BandLast(b.detail) - w->BandFirst(b.detail) + 1;
    if (n <= 0 || w->BandLast(b.master) < w->BandFirst(b.master)) return;
    const int bottom = QelPrintableBottom(*w);
    // Records placed, to name one no page holds (sub-pages go into a cell).
    const bool intoCell = page->PreparingIntoCell;
    int placed = 0;
    // The page's first record while its values grow the page footer past
    // the page: named when it stays the page's only one.
    int lonely = 0;
    auto fitPage = [&] {
        if (!intoCell) QelFitPage(*w, int(page->PreparedPages.size()) + 1, lonely);
        lonely = 0;
    };

    // The page footer calculated is laid again: its values may have made it taller.
    auto calcPageFoot = [&] {
        w->CalcBand(b.pageFoot);
        if (!b.pageFoot.IsEmpty()) w->UpdateLines(w->BandFirst(b.pageFoot), int(w->Rows.size()) - 1);
    };
    auto restart = [&](bool dropMaster) {
        QelRestartWorkPage(*w, *page);
        b.lookUp(*w);
        w->DeleteBandLines(b.rptHead);
        if (dropMaster) w->DeleteBandLines(b.master);
        qDeleteAll(footRows);
        footRows.clear();
        w->ExtractBandLines(b.rptFoot, footRows);
        b.rptFoot = {};
        w->CalcBand(b.pageHead);
        // The template detail rows are not printed.
        if (!intoCell) QelCheckFrameFits(*w, QelRowsSpan(*w, b.detail), int(page->PreparedPages.size()) + 1);
    };

    // One master's details; false when the report was stopped. Each record
    // is placed with its calculated height, in front of the template detail
    // rows. When one more block of template height would not fit, the
    // record placed ends the page, which closes before the next record. A
    // record the page does not hold with the rows below it goes on to the
    // next page instead, unless the page holds nothing that the next would
    // not (no record, no master band).
    bool endsOnRecord = false; // the last page of the details holds one
    auto detailBlock = [&]() -> bool {
        detail->open();
        detail->first();
        detailNo.Reset();
        int onPage = 0;
        bool masterHere = true, endsPage = false;
        auto closePage = [&]() -> bool {
            ProcessMessages();
            StepProgress();
            w->DeleteBandLines(b.detail);
            // The master's details go on: its detail total, still the
            // template's, stands empty here rather than be calculated later
            // over every detail.
            w->ClearBandContent(b.detailFoot);
            // The page footer on the page's last record.
            const rpt::QelDataSet::Bookmark next = detail->bookmark();
            if (onPage > 0) {
                detail->prior();
                detailNo.Dec();
            } else {
                // A page without a record: its footer shows none.
                while (!detail->eof())
                    detail->next();
            }
            calcPageFoot();
            if (onPage == 0) detail->gotoBookmark(next);
            if (onPage > 0) {
                detail->gotoBookmark(next);
                detailNo.Inc();
            }
            fitPage();
            QelWritePage(w, *page);
            if (Aborted()) return false;
            restart(true);
            onPage = 0;
            masterHere = endsPage = false;
            return true;
        };
        while (!detail->eof()) {
            if (endsPage && !closePage()) return false;
            const bool full = QelLastBottom(*w) + w->BandHeight(b.detail) > bottom;
            const int first = w->BandFirst(b.detail);
            w->CopyLinesBefore(first, first + n - 1);
            w->CalcLines(first, first + n - 1);
            w->UpdateLines(first, int(w->Rows.size()) - 1);
            // The page footer grows with its values: measured as it would
            // print with this record the page's last.
            const int grown = intoCell ? 0 : QelBandGrowth(*w, b.pageFoot, [&](int from, int to) {
                w->CalcLines(from, to);
                w->UpdateLines(from, int(w->Rows.size()) - 1);
            });
            const bool over = !intoCell && qint64(QelLastBottom(*w)) + grown - QelRowsSpan(*w, b.detail) > bottom;
            if (over && (onPage > 0 || masterHere)) {
                w->DeleteLines(first, w->BandFirst(b.detail) - 1);
                if (!closePage()) return false;
                continue;
            }
            if (!intoCell) QelCheckRecordFits(*w, first, w->BandFirst(b.detail) - 1, ++placed);
            // Alone on its page, it prints; named when no record follows it there.
            lonely = over ? placed : 0;
            ++onPage;
            endsPage = full;
            detail->next();
            detailNo.Inc();
        }
        w->CalcBand(b.detailFoot);
        w->DeleteBandLines(b.detail);
        endsOnRecord = onPage > 0;
        return true;
    };
    // The page footer after a master's details, on the page's last record
    // as on the pages before.
    auto calcLastPageFoot = [&] {
        const bool back = endsOnRecord && detail->eof();
        if (back) detail->prior();
        calcPageFoot();
        if (back) detail->next();
    };

    // The details of each key, found through an index made once.
    std::optional<rpt::GroupIndex> index;
    std::vector<rpt::QelDataSet::Bookmark> detailRecords;
    if (detailKey >= 0 && masterKey >= 0) {
        detail->open();
        detail->setFilter({});
        std::vector<rpt::Variant> keys;
        for (detail->first(); !detail->eof(); detail->next()) {
            keys.push_back(detail->value(detailKey));
            detailRecords.push_back(detail->bookmark());
        }
        index.emplace(std::move(keys));
    }

    master->open();
    master->first();
    if (auto* rows = dynamic_cast<rpt::QelRowDataSet*>(master); rows && rows->recordCount() > 10) ShowProgress();
    while (!master->eof()) {
        w->CalcBand(b.master);
        if (index) {
            std::vector<rpt::QelDataSet::Bookmark> records;
            for (const int i : index->find(master->value(masterKey)))
                records.push_back(detailRecords[size_t(i)]);
            detail->setRecords(std::move(records));
        }
        if (!detailBlock()) return;
        master->next();
        masterNo.Inc();
        if (!master->eof()) {
            StepProgress();
            calcLastPageFoot();
            masterItem->SaveBookmark();
            fitPage();
            QelWritePage(w, *page);
            if (Aborted()) return;
            restart(false);
        }
    }

    calcLastPageFoot();
    masterItem->FreeBookmark();
    // The report footer sums the whole report: every master's details, not
    // the last master's. Its fields stay past the last record.
    const rpt::QelDataSet::Bookmark end = detail->bookmark();
    detail->setFilter({});
    detail->gotoBookmark(end);
    detailItem->Working = false;
    if (lonely > 0 && QelLastBottom(*w) > bottom)
        throw EQelError(QelRecordAndFooterTooTallText(int(page->PreparedPages.size()) + 1, lonely));
    QelWriteLastPage(w, *page, footRows, bottom, !intoCell);
}
