#include "report/output/qelreportpreview.h"

#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/model/qelprint.h"
#include "report/model/qelreport.h"
#include "report/output/qelpreview.h"

#include <QTimer>
#include <array>

namespace {

// The report's prepared pages and its generation, as the preview sees them.
class ReportPages final : public TQelPageList, public TQelGeneration {
public:
    explicit ReportPages(TQelReport& report) : m_report(report)
    {
        m_report.PreparedPages.onAppend = [this] {
            if (m_feed) m_feed->PagesAppended();
        };
    }
    ~ReportPages() override { m_report.PreparedPages.onAppend = nullptr; }

    int Count() const override { return m_report.PreparedPages.size(); }
    QByteArray Page(int index) const override { return m_report.PreparedPages.at(index); }
    void SetPage(int index, const QByteArray& record) override { m_report.PreparedPages.replace(index, record); }

    bool Generating() const override { return m_running || m_report.Generating(); }
    // The pages are to be made again: the preparation is on its way.
    void Restart() { m_running = true; }
    void RequestStop() override { m_report.StopReport(); }
    void SetFeed(TQelGenerationFeed* feed) override { m_feed = feed; }

    // Runs the preparation and reports its end, also when it fails.
    void Run()
    {
        QString failure;
        try {
            m_report.Prepare();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        m_running = false;
        if (TQelGenerationFeed* feed = m_feed) {
            m_feed = nullptr;
            feed->GenerationEnded();
        }
        if (!failure.isEmpty()) MsgWarning(failure);
    }

private:
    TQelReport& m_report;
    TQelGenerationFeed* m_feed = nullptr;
    bool m_running = true; // from the start: the preparation is on its way
};

// The template as it was before fitting, fitted again to the paper and
// margins the report holds now.
void refit(TQelReport& report, const QByteArray& unfitted)
{
    const qint32 code = report.PaperSize, width = report.PaperWidth, height = report.PaperHeight, bin = report.Bin;
    const quint8 orientation = report.Orientation;
    const std::array<qint32, 4> margins{report.LeftMargin, report.TopMargin, report.RightMargin, report.BottomMargin};
    const QString printer = report.PrinterName;
    const quint8 useDefault = report.UseDefaultPrinter;
    report.LoadFromBlob(unfitted);
    report.PrinterName = printer;
    report.UseDefaultPrinter = useDefault;
    report.SetMargins(margins[0], margins[1], margins[2], margins[3]);
    report.SetPaper(code, width, height, orientation, bin);
    QelFitTemplate(report);
}

} // namespace

bool QelFitTemplate(TQelReport& page)
{
    return page.OnFitTemplate && page.OnFitTemplate(page);
}

std::unique_ptr<TQelReport> QelOutputCopy(TQelReport& report)
{
    auto copy = std::make_unique<TQelReport>();
    copy->Name = report.Name;
    copy->CopyFrom(report, true);
    copy->ShareDataOf(report);
    copy->FileName = report.FileName;
    copy->AllowExport = report.AllowExport;
    copy->PreviewOptions = report.PreviewOptions;
    copy->PrintOptions = report.PrintOptions;
    copy->BeforePrepare = report.BeforePrepare;
    copy->AfterPrepare = report.AfterPrepare;
    copy->BeforePrint = report.BeforePrint;
    copy->AfterPrint = report.AfterPrint;
    copy->BeforePreview = report.BeforePreview;
    copy->OnNewPage = report.OnNewPage;
    copy->OnFitTemplate = report.OnFitTemplate;
    return copy;
}

int QelPreviewReport(TQelReport& report)
{
    report.ClearPreparedPages();
    QByteArray unfitted;
    if (report.OnFitTemplate) {
        unfitted = report.SaveToBlob();
        if (!QelFitTemplate(report)) unfitted.clear();
    }
    ReportPages pages(report);
    TQelPreviewForm form;
    TQelPreview* preview = form.Preview();
    preview->OnLoadPage = [&report](int index, TQelReport& page) {
        if (index < report.PageHeaders.size()) page.Header.Assign(report.PageHeaders.at(index));
        if (index < report.PageFooters.size()) page.Footer.Assign(report.PageFooters.at(index));
    };
    // A fitted template is laid out again for a new paper.
    preview->OnPaperChanged = [&] {
        if (unfitted.isEmpty()) return false;
        refit(report, unfitted);
        report.ClearPreparedPages();
        pages.Restart();
        preview->ShowReport(&report, &pages, &pages);
        QTimer::singleShot(50, &form, [&pages] { pages.Run(); });
        return true;
    };
    QTimer::singleShot(50, &form, [&pages] { pages.Run(); });
    // The window opens at once and shows the first page when it comes.
    const int result = form.ShowReport(&report, &pages, &pages);
    report.ClearPreparedPages();
    return result;
}
