// The master-detail style.

#include "qelstyles.h"
#include "qelstylework.h"
#include "report/common/qelutils.h"
#include "report/data/datalist.h"
#include "report/expr/environment.h"
#include "report/model/qelcell.h"
#include "report/model/qelstream.h"

QEL_DEFINE_CLASS(TQELStylerMD, TQelStyle)

namespace {

const char* const kMDBands[] = {"表头", "页头", "主项", "细项", "细项合计", "页尾", "表尾"};

struct MDBands {
    QelBandRange rptHead, pageHead, master, detail, detailFoot, pageFoot, rptFoot;
    void lookUp(TQelReport& work)
    {
        TQelStyle& s = *work.Style;
        if (s.Bands.empty()) s.InitBands();
        QelBandRange* all[] = {&rptHead, &pageHead, &master, &detail, &detailFoot, &pageFoot, &rptFoot};
        for (int i = 0; i < 7; ++i)
            s.GetBandLines(QString::fromUtf8(kMDBands[i]), *all[i]);
    }
};

} // namespace

void TQELStylerMD::SetBandStart(int index, qint32 value)
{
    qint32* fields[] = {&RptHeadStart,    &PageHeadStart, &RptMasterStart, &RptDetailStart,
                        &DetailFootStart, &PageFootStart, &RptFootStart};
    if (index >= 0 && index < 7 && *fields[index] != value) *fields[index] = value;
    Invalidate();
}

void TQELStylerMD::SetDataSetName(int index, const QString& value)
{
    QString* fields[] = {&MasterDataSet, &DetailDataSet, &MasterKeyField, &DetailKeyField};
    if (index >= 0 && index < 4 && *fields[index] != value) *fields[index] = value;
}

void TQELStylerMD::SaveToStream(QIODevice& s)
{
    for (qint32 f :
         {RptHeadStart, PageHeadStart, RptMasterStart, RptDetailStart, DetailFootStart, PageFootStart, RptFootStart})
        WriteInt32(s, f);
    for (const QString& t : {MasterDataSet, DetailDataSet, MasterKeyField, DetailKeyField})
        WriteString(s, t);
}

void TQELStylerMD::LoadFromStream(QIODevice& s)
{
    for (qint32* f : {&RptHeadStart, &PageHeadStart, &RptMasterStart, &RptDetailStart, &DetailFootStart, &PageFootStart,
                      &RptFootStart})
        *f = ReadInt32(s);
    for (QString* t : {&MasterDataSet, &DetailDataSet, &MasterKeyField, &DetailKeyField})
        *t = ReadString(s);
}

void TQELStylerMD::Assign(TQelStyle& source)
{
    if (&source.ClassType() != &StaticClass()) return;
    auto& from = static_cast<TQELStylerMD&>(source);
    RptHeadStart = from.RptHeadStart;
    PageHeadStart = from.PageHeadStart;
    RptMasterStart = from.RptMasterStart;
    RptDetailStart = from.RptDetailStart;
    DetailFootStart = from.DetailFootStart;
    PageFootStart = from.PageFootStart;
    RptFootStart = from.RptFootStart;
    MasterDataSet = from.MasterDataSet;
    DetailDataSet = from.DetailDataSet;
    MasterKeyField = from.MasterKeyField;
    DetailKeyField = from.DetailKeyField;
    InitBands();
}

bool TQELStylerMD::InitBands()
{
    SetBands(kMDBands,
             {&RptHeadStart, &PageHeadStart, &RptMasterStart, &RptDetailStart, &DetailFootStart, &PageFootStart,
              &RptFootStart});
    return true;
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
    const bool subPage = page->ParentPage() != nullptr;
    int placed = 0;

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
        // The template detail rows take the page's last record.
        if (!subPage) QelCheckFrameFits(*w, w->BandHeight(b.detail), int(page->PreparedPages.size()) + 1);
    };

    // One master's details; false when the report was stopped.
    auto detailBlock = [&]() -> bool {
        detail->open();
        detail->first();
        detailNo.Reset();
        while (!detail->eof()) {
            if (QelLastBottom(*w) + w->BandHeight(b.detail) > bottom) {
                ProcessMessages();
                StepProgress();
                w->CalcBand(b.detail);
                if (!subPage) QelCheckRecordFits(*w, w->BandFirst(b.detail), w->BandLast(b.detail), ++placed);
                w->CalcBand(b.pageFoot);
                QelWritePage(w, *page);
                if (Aborted()) return false;
                restart(true);
                detail->next();
                detailNo.Inc();
                if (detail->eof()) break;
            }
            const int first = w->BandFirst(b.detail);
            w->CopyLinesBefore(first, first + n - 1);
            w->CalcLines(first, first + n - 1);
            w->UpdateLines(first, int(w->Rows.size()) - 1);
            if (!subPage) QelCheckRecordFits(*w, first, w->BandFirst(b.detail) - 1, ++placed);
            detail->next();
            detailNo.Inc();
        }
        w->CalcBand(b.detailFoot);
        w->DeleteBandLines(b.detail);
        return true;
    };

    master->open();
    master->first();
    if (auto* rows = dynamic_cast<rpt::QelRowDataSet*>(master); rows && rows->recordCount() > 10) ShowProgress();
    while (!master->eof()) {
        w->CalcBand(b.master);
        if (detailKey >= 0 && masterKey >= 0) {
            const rpt::Variant key = master->value(masterKey);
            detail->setFilter(
                [detailKey, key](const rpt::QelDataSet& d) { return rpt::groupCompare(d.value(detailKey), key) == 0; });
        }
        if (!detailBlock()) return;
        master->next();
        masterNo.Inc();
        if (!master->eof()) {
            StepProgress();
            w->CalcBand(b.pageFoot);
            masterItem->SaveBookmark();
            QelWritePage(w, *page);
            if (Aborted()) return;
            restart(false);
        }
    }

    w->CalcBand(b.pageFoot);
    masterItem->FreeBookmark();
    QelWriteLastPage(w, *page, footRows, bottom);
}
