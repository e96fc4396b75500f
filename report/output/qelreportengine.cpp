// The report engine as the program uses it.

#include "qelreportengine.h"

#include "qelexportxls.h"
#include "qelfielduses.h"
#include "qelgridxls.h"
#include "qelprintjob.h"
#include "qelreportpreview.h"
#include "qelui.h"

#include "report/cells/qelcellkinds.h"
#include "report/common/qelerror.h"
#include "report/data/variables.h"
#include "report/model/qelpagestore.h"
#include "report/export/bixworkbook.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"

#include <QPrinter>

// The template record the designer reads, writes and posts.
class TQelReportEngine::Store : public TQelBlobField {
public:
    QByteArray Read() override { return record; }
    // Marks the record as changed, which lets the next Post hand it on. A record put in by Load
    // sets the field directly and clears the mark, so loading alone is never posted.
    void Write(const QByteArray& bytes) override
    {
        record = bytes;
        editing = true;
    }
    void Post() override
    {
        // Without a Write since the last Post or Load there is nothing to hand on. The mark is
        // cleared before the callback runs, so a Post made from inside it does nothing.
        if (!editing) return;
        editing = false;
        if (post) post(record);
    }

    QByteArray record;
    bool editing = false;
    std::function<void(const QByteArray&)> post;
};

TQelReportEngine::TQelReportEngine(const QString& name)
    : m_report(std::make_unique<TQelReport>()), m_store(std::make_unique<Store>())
{
    m_report->Name = name;
}

// Members go in reverse order of declaration, so the store dies before the report. Its pointer is
// taken out first, as are the datasets, which the engine does not own.
TQelReportEngine::~TQelReportEngine()
{
    m_report->BlobField = nullptr;
    m_report->DataList().Clear();
}

void TQelReportEngine::Initialize()
{
    InstallReportParser();
    QelRegisterStyles();
    QelRegisterCellKinds();
    // Page folders of runs that ended without removing theirs go with the
    // next run, whether or not it makes one.
    QelRemoveStalePageFolders();
}

// The smaller of the present budget and `bytes` wins, so repeated calls can only lower it: 50
// after 80 gives 50, and a later 70 leaves it at 50.
void TQelReportEngine::KeepPageObjectsWithin(qint64 bytes)
{
    QelPageStore::setObjectBudget(std::min(QelPageStore::objectBudget(), bytes));
}

void TQelReportEngine::RemoveTemporaryFiles()
{
    QelRemovePageFolder();
}

void TQelReportEngine::Initialize(TQelUi& ui)
{
    Initialize();
    QelInstallUi(ui);
}

bool TQelReportEngine::CanDesign()
{
    return QelUiOffers(TQelUi::Designer);
}

void TQelReportEngine::NewTemplate()
{
    m_report->Loaded();
}

// The bytes are kept in the store even when the report cannot read them. A null record counts as
// success and leaves the report as it is; an empty record that is not null still goes to the
// reader.
bool TQelReportEngine::Load(const QByteArray& record)
{
    m_store->record = record;
    m_store->editing = false;
    return record.isNull() || m_report->LoadFromBlob(record);
}

QByteArray TQelReportEngine::Save()
{
    return m_report->SaveToBlob();
}

void TQelReportEngine::BuildList(const QelListTemplate& t)
{
    QelBuildListTemplate(*m_report, t);
}

void TQelReportEngine::SetTemplateName(const QString& name)
{
    m_report->FileName = name;
}

void TQelReportEngine::SetStore(std::function<void(const QByteArray& record)> post)
{
    // The argument has been moved from after this line, so the next one tests the stored callback.
    // An empty callback detaches the store from the report.
    m_store->post = std::move(post);
    m_report->BlobField = m_store->post ? m_store.get() : nullptr;
}

void TQelReportEngine::AddDataSet(const QString& name, rpt::QelDataSet* data)
{
    m_report->DataList().AddDataSet(name, data);
}

void TQelReportEngine::ClearDataSets()
{
    m_report->DataList().Clear();
}

void TQelReportEngine::SetVariable(const QString& name, const QString& value)
{
    m_report->Variables().SetValue(name, rpt::Variant(value));
}

QelFieldUses TQelReportEngine::FieldUses(const QString& dataSet) const
{
    return QelFindFieldUses(*m_report, dataSet);
}

// Field names come from the datasets registered with this engine's own report, while the layout
// changes in `page`, which may be a copy of it. A dataset that is not registered gives an empty
// field list, and a missing body is passed on as null.
bool TQelReportEngine::fit(TQelReport& page, bool kept)
{
    rpt::TQelDataList& list = m_report->DataList();
    rpt::TQelDataItem* header = list.FindItem(QString::fromUtf8(QelHeaderDataSet));
    rpt::TQelDataItem* body = list.FindItem(QString::fromUtf8(QelBodyDataSet));
    QStringList headerFields, bodyFields;
    for (int i = 0; header && i < header->DataSet()->fieldCount(); ++i)
        headerFields << header->DataSet()->field(i).name;
    for (int i = 0; body && i < body->DataSet()->fieldCount(); ++i)
        bodyFields << body->DataSet()->field(i).name;
    return QelFitListTemplate(page, headerFields, bodyFields, m_widths, m_right, body ? body->DataSet() : nullptr,
                              m_totals, kept);
}

void TQelReportEngine::FitListBeforeOutput(const QList<int>& widths, const QStringList& right,
                                           const QStringList& totals)
{
    m_widths = widths;
    m_right = right;
    m_totals = totals;
    // The hook holds a bare `this`, and QelOutputCopy copies it into other reports, so the engine
    // must outlive each report that carries it. Widths and totals are read when the hook runs, not
    // when it is set.
    m_report->OnFitTemplate = [this](TQelReport& page) { return fit(page); };
}

// Replaces the widths and alignments kept by FitListBeforeOutput and drops its totals, so a hook
// set earlier works with these values from then on.
bool TQelReportEngine::FitList(const QList<int>& widths, const QStringList& right)
{
    m_widths = widths;
    m_right = right;
    m_totals.clear();
    return fit(*m_report);
}

void TQelReportEngine::SetShowProgress(bool show)
{
    m_report->PreviewOptions.ShowProgress = show;
    m_report->PrintOptions.ShowProgress = show;
}

int TQelReportEngine::Prepare()
{
    m_report->Prepare();
    return PageCount();
}

int TQelReportEngine::PageCount() const
{
    return int(m_report->PreparedPages.size());
}

bool TQelReportEngine::PrintPreparedToPdf(const QString& fileName)
{
    QelPrinter().Attach(nullptr); // the virtual printer: a PDF file
    QPrinter printer(QPrinter::HighResolution);
    TQelPrinterTarget target(printer);
    target.PdfFileName = fileName;
    TQelStorePageList list(m_report->PreparedPages);
    TQelPrinting printing(*m_report, list, target);
    // Page indexes count from zero and the last is included. Success needs both the run's own
    // result and a target that has not marked itself failed.
    return printing.PrintPages(0, PageCount() - 1, 1) && !target.Failed;
}

QelExportOutcome TQelReportEngine::ExportPrepared(const QString& fileName)
{
    // The exporter shows no messages and opens nothing here; the caller gets the failure and
    // notice texts and decides what to tell the user.
    TQELExportXls exporter(m_report.get());
    exporter.OpenWhenDone = false;
    exporter.ShowMessages = false;
    exporter.Run(fileName);
    return {exporter.Saved, exporter.Failure, exporter.Notice};
}

void TQelReportEngine::Print(const QString& pdfFileName)
{
    // Fitting must come before preparing, since the pages are made from the fitted template. A
    // report that yields no pages skips the printing step but is still cleared.
    QelFitTemplate(*m_report);
    m_report->Prepare();
    TQelStorePageList pages(m_report->PreparedPages);
    if (pages.Count() > 0) QelPrintPages(*m_report, pages, 0, pages.Count() - 1, 1, pdfFileName);
    m_report->ClearPreparedPages();
}

void TQelReportEngine::Preview()
{
    // The handler runs before the preview fits and prepares, so its changes to the report reach
    // the pages. Modal is set after it and therefore holds whatever the handler chose.
    if (m_report->BeforePreview) m_report->BeforePreview(m_report.get());
    m_report->PreviewOptions.Modal = true;
    // The preview fits the template, and fits it again for a new paper.
    QelPreviewReport(*m_report);
}

bool TQelReportEngine::Design()
{
    m_lastError.clear();
    bool done = true;
    try {
        // Calls fit directly because the hook would pass `kept` as false, and the window's totals
        // would then be written into a layout that is to be saved.
        if (m_report->OnFitTemplate) fit(*m_report, true);
        m_report->Design();
    } catch (const EQelError& e) {
        m_lastError = e.message();
        done = false;
    }
    // Reached after an EQelError too, so a save made before the error is still posted. Any other
    // exception leaves the method before this step.
    m_store->Post();
    return done;
}

// The header repeats the sheet's column limit as a plain number; the build stops here if the two
// ever differ.
static_assert(TQelReportEngine::XlsMaxColumns == BixMaxCols);

bool TQelReportEngine::ExportsAsHtml(const QString& fileName)
{
    return QelGridFileIsHtml(fileName);
}

QString TQelReportEngine::ExportGrid(const plat::StringGrid& grid, const QString& fileName, bool open)
{
    return ExportGridToXlsFile(grid, fileName, open);
}

namespace {

// Adapts two callbacks to the grid interface of the spreadsheet writer, asking them anew at each
// call and storing no cell text.
class QelEngineGridSource : public TQelXlsGrid {
public:
    QelEngineGridSource(int cols, int rows, const std::function<int(int)>& width,
                        const std::function<QString(int, int)>& cell)
        : m_cols(cols), m_rows(rows), m_width(width), m_cell(cell)
    {
    }
    int ColCount() const override { return m_cols; }
    int RowCount() const override { return m_rows; }
    int ColWidth(int col) const override { return m_width(col); }
    QString Cell(int col, int row) const override { return m_cell(col, row); }

private:
    int m_cols, m_rows;
    // References, not copies: both callbacks must live as long as this object. ExportGrid meets
    // that by using it as a temporary within a single call.
    const std::function<int(int)>& m_width;
    const std::function<QString(int, int)>& m_cell;
};

} // namespace

QString TQelReportEngine::ExportGrid(int cols, int rows, const std::function<int(int col)>& width,
                                     const std::function<QString(int col, int row)>& cell, const QString& fileName,
                                     bool open)
{
    return ExportGridToXlsFile(QelEngineGridSource(cols, rows, width, cell), fileName, open);
}
