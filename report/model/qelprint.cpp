// Printing prepared pages.
#include "qelprint.h"

#include "qelcell.h"
#include "qeldraw.h"
#include "qelgraphic.h"
#include "qellayout.h"
#include "qelprinter.h"
#include "qelreport.h"
#include "report/common/qelthreads.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>
#include <typeinfo>

QString QelPrintJobTitle()
{
    return QString::fromUtf8("Zelquin软件报表");
}

bool TQelPageList::LoadPage(int index, TQelReport& page) const
{
    QByteArray record = Page(index);
    QBuffer buffer(&record);
    buffer.open(QIODevice::ReadOnly);
    return page.LoadFromStream(buffer);
}

bool TQelStorePageList::LoadPage(int index, TQelReport& page) const
{
    return m_store.load(index, page);
}

TQelReport* TQelStorePageList::ReadPage(int index)
{
    if (index < 0 || index >= m_store.size()) return nullptr;
    if (!m_reader) m_reader = std::make_unique<QelPageReader>(m_store);
    return m_reader->page(index);
}

bool QelLoadPreparedPage(const TQelPageList& pages, int index, TQelReport& page)
{
    if (index < 0 || index >= pages.Count()) return false;
    return pages.LoadPage(index, page);
}

namespace {

// Clears the print-mode flag however the job ends, and drops the text
// widths a large report left.
struct PrintModeGuard {
    PrintModeGuard() { QelPrintMode = true; }
    ~PrintModeGuard()
    {
        QelPrintMode = false;
        QelReadSharedTextWidths({});
        QelTrimTextWidths();
        QelForgetShapedTexts();
    }
};

int& apartPages()
{
    static int pages = 40;
    return pages;
}

} // namespace

// A run of pages drawn on a thread of its own.
struct TQelPrinting::Part {
    int from = 0, to = -1;
    std::unique_ptr<TQelPrintTarget> target;
    std::unique_ptr<TQelPageList> pages;
    // The widths the job's thread measured while the report was prepared.
    std::shared_ptr<const QelSharedTextWidths> widths;
    std::thread thread;
    std::atomic<bool> finished = false;
    std::atomic<bool>* stop = nullptr;
    bool ended = false; // its job ended with every page in its file
    std::exception_ptr error;
};

int TQelPrinting::ApartPages()
{
    return apartPages();
}

void TQelPrinting::SetApartPages(int pages)
{
    apartPages() = std::max(1, pages);
}

int TQelPrinting::startParts(int from, int to, std::vector<std::unique_ptr<Part>>& parts, std::atomic<bool>& stop)
{
    // A few threads, each with a run of tens of pages at least: a part's
    // fonts and file cost little beside them.
    const int count = to - from + 1;
    // The cores this process may run on, not all the machine's.
    const int cores = std::max(1, QThread::idealThreadCount());
    const int runs = std::min({cores, 6, count / apartPages()});
    if (runs < 2) return to;
    std::vector<std::pair<int, int>> spans;
    for (int r = 1; r < runs; ++r)
        spans.emplace_back(from + int(qint64(count) * r / runs), from + int(qint64(count) * (r + 1) / runs) - 1);
    for (const auto& [first, last] : spans) {
        auto part = std::make_unique<Part>();
        part->target = m_target.NewPart();
        part->pages = m_pages.Apart();
        if (!part->target || !part->pages) {
            parts.clear();
            return to;
        }
        part->from = first;
        part->to = last;
        part->stop = &stop;
        parts.push_back(std::move(part));
    }
    // The parts read the widths measured while preparing until they end,
    // and so does the job's own run, whatever it keeps of them itself.
    const std::shared_ptr<const QelSharedTextWidths> widths = QelShareTextWidths();
    QelTrimTextWidths();
    QelReadSharedTextWidths(widths);
    m_target.PartsStart();
    // A part whose thread the system refuses, and every part after it, is
    // finished without having ended: the job then draws the parts' pages
    // itself.
    bool refused = false;
    for (std::unique_ptr<Part>& part : parts) {
        part->widths = widths;
        if (!refused) part->thread = QelStartThread([this, p = part.get()] { drawPart(*p); });
        if (!part->thread.joinable()) {
            refused = true;
            part->finished = true;
        }
    }
    return spans.front().first - 1;
}

void TQelPrinting::drawPart(Part& part)
{
    QelKeepFewTextWidths(std::move(part.widths));
    try {
        TQelPrintTarget& target = *part.target;
        if (target.BeginJob(QelPrintJobTitle())) {
            bool drawn = true;
            for (int i = part.from; i <= part.to && drawn; ++i) {
                drawn = !part.stop->load() && (i == part.from || target.NewSheet());
                QPainter* painter = drawn ? target.Painter() : nullptr;
                if (!painter) {
                    drawn = false;
                    break;
                }
                std::unique_ptr<TQelPage> loaded;
                if (TQelReport* page = pageOf(*part.pages, i, true, loaded))
                    paintPage(i, *page, *painter, target.CanvasSize());
                target.PageDone(i);
            }
            if (drawn) {
                target.EndJob();
                part.ended = target.JobComplete();
            } else {
                target.AbortJob();
            }
        }
    } catch (...) {
        part.error = std::current_exception();
        try {
            part.target->AbortJob();
        } catch (...) {
        }
    }
    QelForgetShapedTexts();
    part.finished = true;
}

bool TQelPrinting::PrintPages(int from, int to, int copies)
{
    if (m_pages.Count() == 0) return false;
    from = std::max(from, 0);
    to = std::min(to, m_pages.Count() - 1);
    if (from > to) return false;
    if (m_report.BeforePrint) m_report.BeforePrint(&m_report);
    PrintModeGuard printMode;
    struct RepaintGuard {
        TQelPrintTarget& target;
        ~RepaintGuard() { target.RepaintPage = nullptr; }
    } repaint{m_target};
    m_target.RepaintPage = [this](int index, QPainter& painter, QSize canvas) {
        if (index < 0 || index >= m_pages.Count()) return;
        std::unique_ptr<TQelPage> loaded;
        if (TQelReport* page = pageAt(index, loaded)) paintPage(index, *page, painter, canvas);
    };
    QelApplyPrinterSettings(m_report);
    if (!m_target.BeginJob(QelPrintJobTitle())) return false;
    m_inJob = true;
    m_failed = false;
    m_sheetsInJob = 0;
    m_paperShortened = false;
    // Long runs of a single copy are drawn on threads of their own, the job
    // drawing the first; the parts follow its pages when it ends. However
    // the job ends, the threads stop before it returns.
    std::vector<std::unique_ptr<Part>> parts;
    std::atomic<bool> stop = false;
    const auto stopParts = [&parts, &stop] {
        stop = true;
        for (std::unique_ptr<Part>& part : parts)
            if (part->thread.joinable()) part->thread.join();
    };
    const auto joinParts = qScopeGuard(stopParts);
    // Page i on the job after the pages before it; false when the job is
    // over (cancelled or failed).
    const auto drawHere = [this](int i) {
        const bool shortened = m_report.AutoPaperHeight && i == m_pages.Count() - 1;
        if (m_sheetsInJob > 0 && !shortened) {
            if (m_paperShortened) {
                // Back to the report's paper after a shortened last page.
                QelApplyPrinterSettings(m_report);
                if (!m_target.NewSheetOnCurrentPaper()) {
                    m_target.EndJob();
                    m_inJob = false;
                    if (!m_target.BeginJob(QelPrintJobTitle())) return false;
                    m_inJob = true;
                    m_sheetsInJob = 0;
                }
                m_paperShortened = false;
            } else if (!m_target.NewSheet()) {
                throw std::runtime_error("new sheet");
            }
        }
        if (m_report.CancelFlag) {
            m_report.CancelFlag = 0;
            m_target.AbortJob();
            m_inJob = false;
            return false;
        }
        PrintPage(i);
        if (!m_inJob || m_failed) {
            if (m_inJob) m_target.AbortJob();
            m_inJob = false;
            return false;
        }
        return true;
    };
    try {
        if (copies == 1 && !m_report.AutoPaperHeight) to = startParts(from, to, parts, stop);
        for (int copy = 1; copy <= copies; ++copy)
            for (int i = from; i <= to; ++i)
                if (!drawHere(i)) return false;
        // The parts in order, the message loop running while they are
        // drawn. When a part's file could not be written, the job draws
        // every part's pages itself.
        size_t drawn = 0;
        for (; drawn < parts.size(); ++drawn) {
            Part& part = *parts[drawn];
            while (!part.finished.load()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                if (m_report.CancelFlag) stop = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (part.thread.joinable()) part.thread.join();
            if (part.error) std::rethrow_exception(part.error);
            if (!part.ended) break;
        }
        if (drawn < parts.size()) {
            stopParts();
            const int first = parts.front()->from, last = parts.back()->to;
            parts.clear();
            for (int i = first; i <= last; ++i)
                if (!drawHere(i)) return false;
        } else if (m_report.CancelFlag) {
            m_report.CancelFlag = 0;
            m_target.AbortJob();
            m_inJob = false;
            return false;
        }
        for (std::unique_ptr<Part>& part : parts)
            m_target.AddPart(std::move(part->target));
    } catch (...) {
        if (m_inJob) m_target.AbortJob();
        m_inJob = false;
        throw;
    }
    m_target.EndJob();
    m_inJob = false;
    QelPrintMode = false;
    if (m_report.AfterPrint) m_report.AfterPrint(&m_report);
    return true;
}

TQelReport* TQelPrinting::pageAt(int index, std::unique_ptr<TQelPage>& loaded)
{
    // The shortened last page, whose paper goes to the printer, is read
    // from its record.
    const bool shortened = m_report.AutoPaperHeight && index == m_pages.Count() - 1;
    return pageOf(m_pages, index, !shortened, loaded);
}

TQelReport* TQelPrinting::pageOf(TQelPageList& pages, int index, bool asKept, std::unique_ptr<TQelPage>& loaded)
{
    // A page kept as an object is drawn as it is.
    if (asKept) {
        if (TQelReport* page = pages.PageObject(index)) return page;
        if (TQelReport* read = pages.ReadPage(index)) return read;
    }
    loaded = std::make_unique<TQelPage>();
    if (!QelLoadPreparedPage(pages, index, *loaded)) return nullptr;
    return loaded.get();
}

void TQelPrinting::paintPage(int index, TQelReport& page, QPainter& painter, QSize canvas)
{
    // The page's own copies of the header and footer, macros expanded.
    const TQelPgHeadFoot& header = index < m_report.PageHeaders.size() ? m_report.PageHeaders.at(index) : page.Header;
    const TQelPgHeadFoot& footer = index < m_report.PageFooters.size() ? m_report.PageFooters.at(index) : page.Footer;
    painter.save();
    QelSetCanvasScale(painter, page.PageWidth, page.PageHeight, canvas.width(), canvas.height());
    QelPaintBackground(page, painter);
    QelPaintPage(page, painter);
    header.Draw(true, painter, QelHeaderBand(page));
    footer.Draw(false, painter, QelFooterBand(page));
    painter.restore();
}

void TQelPrinting::PrintPage(int index)
{
    if (index < 0 || index >= m_pages.Count()) return;
    const bool shortened = m_report.AutoPaperHeight && index == m_pages.Count() - 1;
    std::unique_ptr<TQelPage> loaded;
    TQelReport* page = pageAt(index, loaded);
    if (!page) return;
    if (shortened && m_inJob) {
        // The last page on a paper as high as its contents: in the same job
        // when the target can, else in a job of its own.
        QelApplyPrinterSettings(*page);
        if (m_sheetsInJob == 0) {
            m_target.AbortJob();
            m_inJob = false;
        } else if (!m_target.NewSheetOnCurrentPaper()) {
            m_target.EndJob();
            m_inJob = false;
        }
        if (!m_inJob) {
            if (!m_target.BeginJob(QelPrintJobTitle())) {
                m_failed = true;
                return;
            }
            m_inJob = true;
            m_sheetsInJob = 0;
        }
        m_paperShortened = true;
    }
    QPainter* painter = m_target.Painter();
    if (!painter) {
        m_failed = true;
        return;
    }
    paintPage(index, *page, *painter, m_target.CanvasSize());
    loaded.reset();
    ++m_sheetsInJob;
    m_target.PageDone(index);
}

void QelSetCanvasScale(QPainter& painter, int pageWidth, int pageHeight, int width, int height)
{
    if (pageWidth <= 0 || pageHeight <= 0) return;
    const double scale = std::min(double(width) / pageWidth, double(height) / pageHeight);
    painter.setWindow(0, 0, pageWidth, pageHeight);
    painter.setViewport(0, 0, int(std::lround(pageWidth * scale)), int(std::lround(pageHeight * scale)));
}

void QelPaintBackground(TQelReport& page, QPainter& painter)
{
    if (page.Background.isEmpty()) return;
    const TQelPicture& pic = page.Background;
    if (page.BackgroundMode == 2) {
        const QSize size = QelPictureSize(pic);
        QelDrawPicture(painter, QRect(QPoint(page.BackgroundX, page.BackgroundY), size), pic);
    } else if (page.BackgroundMode == 1) {
        QelDrawPicture(painter, QRect(0, 0, page.PageWidth, page.PageHeight), pic);
    } else {
        const QSize size = QelPictureSize(pic);
        if (size.width() <= 0 || size.height() <= 0) return;
        const qint64 across = qint64(page.PageWidth) / size.width() + 1;
        const qint64 down = qint64(page.PageHeight) / size.height() + 1;
        if (across * down > 4096) {
            // Many tiles (a large paper): the tile is drawn once and
            // repeated as a pattern, not drawn tile by tile.
            QPixmap tile(size);
            tile.fill(Qt::transparent);
            {
                QPainter tp(&tile);
                QelDrawPicture(tp, QRect(QPoint(0, 0), size), pic);
            }
            painter.drawTiledPixmap(QRect(0, 0, page.PageWidth + 1, page.PageHeight + 1), tile);
            return;
        }
        // 64 bits: a step past the last tile must not wrap round.
        for (qint64 y = 0; y <= page.PageHeight; y += size.height())
            for (qint64 x = 0; x <= page.PageWidth; x += size.width())
                QelDrawPicture(painter, QRect(QPoint(int(x), int(y)), size), pic);
    }
}

void QelPaintPage(TQelReport& page, QPainter& painter)
{
    {
        QelRuleBatch rules(painter);
        QelCellState state(painter);
        for (TQelReportLine* row : std::as_const(page.Rows))
            for (TQelReportCell* cell : std::as_const(row->Cells)) {
                if (cell->Master) continue;
                // A plain cell draws only its text, within the cell, in its
                // text colour; another kind may draw anything, from the
                // painter's state as the page has it.
                const TQelReportCell& kind = *cell;
                const bool plain = typeid(kind) == typeid(TQelReportCell);
                if (!plain) {
                    state.reset();
                    state.pause(true);
                }
                DrawCellFrame(*cell, painter, true);
                if (plain)
                    rules.flush(QRectF(QelToQRect(cell->CellRect)).adjusted(-2, -2, 3, 3),
                                QelToQColor(cell->TextColor));
                else
                    rules.flush(QRectF());
                cell->Paint(painter);
                if (!plain) {
                    state.pause(false);
                    state.reset();
                }
            }
    }
    for (TQelView* view : std::as_const(page.Objects)) {
        if (!view->IsVisible()) continue;
        view->DrawFrame(painter);
        view->Paint(painter);
    }
}

QRect QelHeaderBand(const TQelReport& page)
{
    const auto& m = page.MarginPixels;
    return QRect(QPoint(m[0], m[1] / 4), QPoint(page.PageWidth - m[2] - 1, m[1] - 1));
}

QRect QelFooterBand(const TQelReport& page)
{
    const auto& m = page.MarginPixels;
    const int t = int(std::nearbyint(m[3] / 8.0 * 7));
    const int top = page.PageHeight - t;
    return QRect(QPoint(m[0], top), QPoint(page.PageWidth - m[2] - 1, top + t - 1));
}
