// Printing on the system's printer.
#include "qelprintjob.h"

#include "platform/filewriter.h"
#include "platform/safety.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/common/qelthreads.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelpdftext.h"
#include "report/model/qelreport.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

QStringList TQelQtPrinterDevice::PrinterNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

int TQelQtPrinterDevice::CurrentIndex() const
{
    const QStringList names = PrinterNames();
    if (names.isEmpty()) return -1;
    const qsizetype i = names.indexOf(m_printer.printerName());
    return int(i >= 0 ? i : std::max<qsizetype>(0, names.indexOf(QPrinterInfo::defaultPrinterName())));
}

void TQelQtPrinterDevice::SetCurrentIndex(int index)
{
    const QStringList names = PrinterNames();
    if (index < 0 || index >= names.size()) throw EQelError(QString::fromUtf8("打印机设置错误!"));
    m_printer.setOutputFormat(QPrinter::NativeFormat);
    m_printer.setPrinterName(names.at(index));
    if (!m_printer.isValid()) throw EQelError(QString::fromUtf8("打印机设置错误!"));
}

bool TQelQtPrinterDevice::Printing() const
{
    // A PDF file takes a new paper between pages; a printer job does not.
    return m_printer.printerState() == QPrinter::Active && m_printer.outputFormat() == QPrinter::NativeFormat;
}

bool TQelQtPrinterDevice::ReadCaps(TQelPrinterCaps& caps)
{
    if (!m_printer.isValid() || m_printer.outputFormat() != QPrinter::NativeFormat) return false;
    const QPageLayout layout = m_printer.pageLayout();
    const QPageSize size = layout.pageSize();
    caps.PaperCode = size.windowsId() > 0 ? size.windowsId() : 256;
    const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
    caps.PaperWidth = int(std::lround(mm.width() * 10));
    caps.PaperHeight = int(std::lround(mm.height() * 10));
    for (const QPageSize& s : QPrinterInfo(m_printer).supportedPageSizes()) {
        if (s.windowsId() <= 0 || caps.PaperCodes.contains(s.windowsId())) continue;
        caps.PaperCodes << s.windowsId();
        caps.PaperNames << s.name().left(64);
    }
    caps.Bin = -1;
    caps.Orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    return true;
}

void TQelQtPrinterDevice::WriteSettings(int code, bool custom, int width, int height, int orientation, int)
{
    QPageSize size;
    if (custom) {
        // The page's size as printed; the layout turns it for landscape.
        const QSizeF mm = orientation == 1 ? QSizeF(height / 10.0, width / 10.0) : QSizeF(width / 10.0, height / 10.0);
        size = QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    } else {
        size = QPageSize(QPageSize::id(code));
    }
    if (!size.isValid()) throw EQelError(QString::fromUtf8("打印机不支持该纸张"));
    if (!m_printer.setPageSize(size) && !custom) throw EQelError(QString::fromUtf8("打印机不支持该纸张"));
    m_printer.setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer.setCopyCount(1);
}

TQelDeviceMetrics TQelQtPrinterDevice::Metrics() const
{
    TQelDeviceMetrics d;
    const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
    d.PhysWidth = int(paper.width());
    d.PhysHeight = int(paper.height());
    d.PhysOffsetX = int(page.left());
    d.PhysOffsetY = int(page.top());
    d.PrintWidth = int(page.width());
    d.PrintHeight = int(page.height());
    d.DpiX = m_printer.logicalDpiX();
    d.DpiY = m_printer.logicalDpiY();
    return d;
}

QPrinter& QelSystemPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    static TQelQtPrinterDevice device(printer);
    if (QelPrinter().Device() != &device) QelPrinter().Attach(&device);
    return printer;
}

// ---- The job target

namespace {

// Qt's PDF writer takes two 16 MB buffers to compress each page and frees
// them after it. By default the C library returns them to the system each
// time and maps them again for the next page, faulting their pages in anew;
// kept in the heap they cost nothing after the first page.
void keepPageBuffersInHeap()
{
#if defined(__GLIBC__)
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        return true;
    }();
    (void)once;
#endif
}

// A file of the process's page folder, made there exclusively (mode 0600)
// and removed with the object; named through the held folder to writers and
// readers that open it by name, and by the folder's own name to the user.
class PageFolderFile {
public:
    explicit PageFolderFile(const QString& pattern)
    {
        const plat::TempFolder& folder = QelPageFolderHeld();
        QelCheckPageFolder();
        ::close(folder.makeFile(pattern, &m_name));
        m_held = folder.heldPath() + QLatin1Char('/') + m_name;
        m_shown = folder.path() + QLatin1Char('/') + m_name;
    }
    ~PageFolderFile() { QelRemovePageFile(m_name); }
    PageFolderFile(const PageFolderFile&) = delete;
    PageFolderFile& operator=(const PageFolderFile&) = delete;
    QString held() const { return m_held; }
    QString shown() const { return m_shown; }

private:
    QString m_name, m_held, m_shown;
};

// A run of a PDF job's pages drawn apart, on the job's paper, into a file
// of the process's page folder that goes with it.
class PdfPart : public TQelPrintTarget {
public:
    PdfPart(const QPrinter& job, std::unique_ptr<PageFolderFile> file)
        : m_file(std::move(file)), m_writer(m_file->held())
    {
        m_writer.setResolution(job.resolution());
        m_writer.setPageLayout(job.pageLayout());
        m_writer.setTitle(job.docName());
        m_writer.setCreator(job.creator());
        m_writer.setPdfVersion(QPagedPaintDevice::PdfVersion(job.pdfVersion()));
    }
    ~PdfPart() override { m_painter.reset(); }
    bool BeginJob(const QString&) override
    {
        m_painter = std::make_unique<QPainter>();
        if (m_painter->begin(&m_writer)) {
            SheetCount = 1;
            return true;
        }
        m_painter.reset();
        return false;
    }
    bool NewSheet() override
    {
        if (!m_writer.newPage()) return false;
        ++SheetCount;
        return true;
    }
    void EndJob() override
    {
        Complete = m_painter && m_painter->end() && plat::PdfFileComplete(m_file->held());
        m_painter.reset();
    }
    void AbortJob() override
    {
        if (m_painter && m_painter->isActive()) m_painter->end();
        m_painter.reset();
        Complete = false;
    }
    bool JobComplete() const override { return Complete; }
    QPainter* Painter() override { return m_painter.get(); }
    QSize CanvasSize() const override { return QSize(m_writer.width(), m_writer.height()); }
    void PageDone(int index) override { Sheets.emplace_back(index, CanvasSize()); }
    QString FileName() const { return m_file->held(); }
    QString ShownName() const { return m_file->shown(); }

    bool Complete = false;
    std::vector<std::pair<int, QSize>> Sheets;
    int SheetCount = 0; // the sheets of its file

private:
    std::unique_ptr<PageFolderFile> m_file;
    QPdfWriter m_writer;
    std::unique_ptr<QPainter> m_painter;
};

} // namespace

TQelPrinterTarget::TQelPrinterTarget(QPrinter& printer) : m_printer(printer)
{
}

TQelPrinterTarget::~TQelPrinterTarget()
{
    if (m_painter && m_painter->isActive()) AbortJob();
}

bool TQelPrinterTarget::BeginJob(const QString& title)
{
    TQELPrinter& pr = QelPrinter();
    if (pr.IsVirtual()) {
        QString file = PdfFileName;
        if (file.isEmpty())
            file = plat::ui::saveFileName(nullptr, QString::fromUtf8("输出到PDF文件"), QString(),
                                          QString::fromUtf8("PDF文件 (*.pdf)"));
        if (file.isEmpty()) return false;
        if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
        if (plat::isProtectedFile(file)) {
            plat::ui::fail(QString::fromUtf8("失败"), QString::fromUtf8("不能覆盖正在使用的数据库文件：") + file);
            return false;
        }
        PdfFileName = file;
        // The printer writes a part file, moved over the PDF only once the
        // job ends cleanly.
        try {
            m_pdf = std::make_unique<plat::FileWriter>(file);
        } catch (const plat::FileError& e) {
            throw EQelError(e.message());
        }
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(m_pdf->heldPartName());
        SetPdfPaper();
    }
    m_printer.setDocName(title);
    m_sheets.clear();
    keepPageBuffersInHeap();
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_printer)) {
        m_painter.reset();
        if (m_pdf) failPdf();
        return false;
    }
    m_sheetCount = 1;
    return true;
}

void TQelPrinterTarget::failPdf()
{
    m_painter.reset();
    const std::unique_ptr<plat::FileWriter> pdf = std::move(m_pdf);
    try {
        pdf->failIncomplete();
    } catch (const plat::FileError& e) {
        throw EQelError(e.message());
    }
}

bool TQelPrinterTarget::NewSheet()
{
    if (m_printer.newPage()) {
        ++m_sheetCount;
        return true;
    }
    if (m_pdf) failPdf();
    return false;
}

void TQelPrinterTarget::SetPdfPaper()
{
    const TQELPrinter& pr = QelPrinter();
    const bool landscape = pr.Orientation == 1;
    const int w = landscape ? pr.PaperHeight : pr.PaperWidth;
    const int h = landscape ? pr.PaperWidth : pr.PaperHeight;
    QPageLayout layout = m_printer.pageLayout();
    if (w > 0 && h > 0) {
        layout.setPageSize(QPageSize(QSizeF(w / 10.0, h / 10.0), QPageSize::Millimeter, QString(),
                                     QPageSize::ExactMatch));
        layout.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    layout.setUnits(QPageLayout::Millimeter);
    m_printer.setPageLayout(layout);
}

bool TQelPrinterTarget::NewSheetOnCurrentPaper()
{
    // A PDF file takes a new paper size from the next page on.
    if (m_printer.outputFormat() != QPrinter::PdfFormat || !m_painter || !m_painter->isActive()) return false;
    SetPdfPaper();
    if (!m_printer.newPage()) return false;
    ++m_sheetCount;
    return true;
}

void TQelPrinterTarget::EndJob()
{
    const bool ended = !m_painter || m_painter->end();
    if (!ended) Failed = true;
    m_painter.reset();
    const std::vector<std::unique_ptr<TQelPrintTarget>> parts = std::move(m_parts);
    if (!m_pdf) return;
    if (!ended || !plat::PdfFileComplete(m_pdf->heldPartName())) failPdf();
    QStringList files{m_pdf->heldPartName()}, shown{m_pdf->partFileName()};
    int sheets = m_sheetCount;
    for (const std::unique_ptr<TQelPrintTarget>& target : parts) {
        const auto* part = dynamic_cast<const PdfPart*>(target.get());
        if (!part || !part->Complete) failPdf();
        files << part->FileName();
        shown << part->ShownName();
        sheets += part->SheetCount;
        m_sheets.insert(m_sheets.end(), part->Sheets.begin(), part->Sheets.end());
    }
    try {
        // The parts joined and the text made whole: once every file is read,
        // the job's own part file gives way to a new one the result is
        // written into, made by the same writer in the folder it has held
        // since the job began. The join holds every file open and reads
        // their streams as it writes, the job's own file too once it has no
        // name: the parts stay until it is done.
        if (files.size() > 1) {
            // The parts came through the page folder held since the job
            // began: one moved or replaced meanwhile refuses the job.
            try {
                QelCheckPageFolder();
            } catch (const EQelError& e) {
                m_pdf->fail(e.message());
            }
        }
        if (files.size() > 1 || RepaintPage) {
            const auto anew = [this] { m_pdf->startAnew(); };
            QString why;
            if (!QelJoinPdfFiles(
                    files, RepaintPage ? std::function<QStringList(int)>(textOfSheet()) : nullptr, anew,
                    [this](const QByteArray& bytes) { m_pdf->write(bytes); }, &why, nullptr, shown))
                m_pdf->fail(why);
            // The read back below reads on threads of its own.
            QelReturnFreedMemory();
        }
        // Read back whole before it replaces the older file.
        QString why;
        if (!QelCheckPdfFile(m_pdf->heldPartName(), sheets, &why))
            m_pdf->fail(why.replace(m_pdf->heldPartName(), m_pdf->partFileName()));
        const std::unique_ptr<plat::FileWriter> pdf = std::move(m_pdf);
        pdf->commit();
    } catch (const plat::FileError& e) {
        m_pdf.reset();
        Failed = true;
        throw EQelError(e.message());
    }
}

std::function<QStringList(int)> TQelPrinterTarget::textOfSheet()
{
    const int dpiX = m_printer.logicalDpiX(), dpiY = m_printer.logicalDpiY();
    return [this, dpiX, dpiY](int sheet) {
        if (sheet < 0 || size_t(sheet) >= m_sheets.size()) return QStringList();
        const auto& [index, canvas] = m_sheets[size_t(sheet)];
        QelTextRecorder recorder(canvas, dpiX, dpiY);
        QPainter painter(&recorder);
        RepaintPage(index, painter, canvas);
        painter.end();
        return recorder.Items();
    };
}

std::unique_ptr<TQelPrintTarget> TQelPrinterTarget::NewPart()
{
    if (!m_pdf || !m_painter || !m_painter->isActive()) return nullptr;
    // Without a page folder (none can be made, or the temporary folder is
    // one another user may steer) the job draws every page itself.
    try {
        QelPageFolderHeld();
    } catch (const EQelError&) {
        return nullptr;
    }
    std::unique_ptr<PageFolderFile> file;
    try {
        file = std::make_unique<PageFolderFile>(QStringLiteral("qelpart-XXXXXX.pdf"));
    } catch (const plat::FileError&) {
        return nullptr;
    }
    return std::make_unique<PdfPart>(m_printer, std::move(file));
}

void TQelPrinterTarget::PartsStart()
{
    // What preparing and the job freed goes back to the system before the
    // parts' threads take memory of their own: the process then holds no
    // more than it uses.
    QelReturnFreedMemory();
}

void TQelPrinterTarget::AddPart(std::unique_ptr<TQelPrintTarget> part)
{
    m_parts.push_back(std::move(part));
}

void TQelPrinterTarget::AbortJob()
{
    m_parts.clear();
    m_printer.abort();
    if (m_painter && m_painter->isActive()) m_painter->end();
    m_painter.reset();
    m_pdf.reset();
}

QPainter* TQelPrinterTarget::Painter()
{
    return m_painter.get();
}

QSize TQelPrinterTarget::CanvasSize() const
{
    return m_printer.pageRect(QPrinter::DevicePixel).size().toSize();
}

void TQelPrinterTarget::PageDone(int index)
{
    m_sheets.emplace_back(index, CanvasSize());
    QCoreApplication::processEvents();
}

// ---- Commands

bool QelPrintPages(TQelReport& report, TQelPageList& pages, int from, int to, int copies, const QString& pdfFileName)
{
    QPrinter& printer = QelSystemPrinter();
    TQelPrinterTarget target(printer);
    target.PdfFileName = pdfFileName;
    TQelPrinting printing(report, pages, target);
    return printing.PrintPages(from, to, copies) && !target.Failed;
}

bool QelPrintWithDialog(TQelReport& report, TQelPageList& pages)
{
    QPrinter& printer = QelSystemPrinter();
    if (pages.Count() == 0) return false;
    if (QelPrinter().InstalledCount() == 0) return QelPrintPages(report, pages, 0, pages.Count() - 1, 1);
    QelApplyPrinterSettings(report);
    QPrintDialog dialog(&printer);
    dialog.setObjectName(QStringLiteral("QelPrintDialog"));
    dialog.setMinMax(1, pages.Count());
    dialog.setFromTo(1, pages.Count());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    printer.setCopyCount(1);
    if (plat::ui::execModal(&dialog) != QDialog::Accepted) return false;
    int from = 1, to = pages.Count();
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(1, printer.fromPage());
        to = std::min(pages.Count(), printer.toPage() > 0 ? printer.toPage() : pages.Count());
    }
    const int copies = std::max(1, printer.copyCount());
    printer.setCopyCount(1);
    QelPrinter().ReadPrinterCaps();
    return QelPrintPages(report, pages, from - 1, to - 1, copies);
}
