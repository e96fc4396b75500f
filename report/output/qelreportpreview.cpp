#include "report/output/qelreportpreview.h"

#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/model/qelprint.h"
#include "report/model/qelreport.h"
#include "report/output/qelpreview.h"

#include <QTimer>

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

} // namespace

int QelPreviewReport(TQelReport& report)
{
    report.ClearPreparedPages();
    ReportPages pages(report);
    TQelPreviewForm form;
    form.Preview()->OnLoadPage = [&report](int index, TQelReport& page) {
        if (index < report.PageHeaders.size()) page.Header.Assign(report.PageHeaders.at(index));
        if (index < report.PageFooters.size()) page.Footer.Assign(report.PageFooters.at(index));
    };
    QTimer::singleShot(50, &form, [&pages] { pages.Run(); });
    // The window opens at once and shows the first page when it comes.
    const int result = form.ShowReport(&report, &pages, &pages);
    report.ClearPreparedPages();
    return result;
}
