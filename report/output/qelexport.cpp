/*
 * Runs an export over a report's prepared pages, shows its progress and keeps the registry of
 * export filters. TQelExport::Execute drives it: BeginExport, then for each page in range
 * BeginPage, the cell hooks and EndPage, and at last EndExport. The progress window holds a
 * pointer to the export's Aborted flag; its button sets the flag and the loop tests it after each
 * row and page. A click can arrive during the loop because the window processes events when it
 * redraws.
 */
#include "qelexport.h"

#include "report/common/qelerror.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <ctime>

namespace {

// Milliseconds of a monotonic clock a few milliseconds coarse: cheap enough
// to be read for every row.
qint64 coarseMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    // 12 s and 345678901 ns give 12345.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

// ---- TQelExportProgrForm

TQelExportProgrForm::TQelExportProgrForm(QWidget* owner) : QDialog(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("TQelExportProgrForm"));
    setWindowTitle(u8("导出Zelquin软件报表"));
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(u8("正在处理0/0页"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(Label1, 0, 0, 1, 2);
    auto* label2 = new QLabel(u8("处理对象数:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    CntLab = new QLabel(QStringLiteral("0    "), this);
    CntLab->setObjectName(QStringLiteral("CntLab"));
    grid->addWidget(label2, 1, 0);
    grid->addWidget(CntLab, 1, 1);
    auto* label4 = new QLabel(u8("当前页进度"), this);
    label4->setObjectName(QStringLiteral("Label4"));
    PrgBarPg = new QProgressBar(this);
    PrgBarPg->setObjectName(QStringLiteral("PrgBarPg"));
    grid->addWidget(label4, 2, 0);
    grid->addWidget(PrgBarPg, 2, 1);
    auto* label5 = new QLabel(u8("全部进度"), this);
    label5->setObjectName(QStringLiteral("Label5"));
    PrgBarAll = new QProgressBar(this);
    PrgBarAll->setObjectName(QStringLiteral("PrgBarAll"));
    grid->addWidget(label5, 3, 0);
    grid->addWidget(PrgBarAll, 3, 1);
    BitBtn1 = new QPushButton(u8("中止"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    grid->addWidget(BitBtn1, 4, 1, Qt::AlignRight);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Only raises the flag; the export itself stops at its next test. The pointer is null
        // until Start has been called.
        if (m_aborted) *m_aborted = true;
        close();
    });
}

TQelExportProgrForm::~TQelExportProgrForm()
{
    // Covers a window destroyed without having been closed.
    enableOwner();
}

void TQelExportProgrForm::Start(int totalPages, bool* aborted)
{
    m_total = totalPages;
    // Not owned: the flag must live as long as the button can be pressed.
    m_aborted = aborted;
    m_count = 0;
    // A total of 0 gives the range 0 to 0, which Qt shows as a busy bar.
    PrgBarAll->setRange(0, std::max(totalPages, 0));
    PrgBarAll->setValue(0);
    if (m_owner) m_owner->setEnabled(false);
    setModal(false);
    show();
}

void TQelExportProgrForm::ShowPage(int pageNo, int rowCount)
{
    Label1->setText(u8("正在处理第") + QString::number(pageNo) + QLatin1Char('/') + QString::number(m_total) +
                    u8("页"));
    // Stored even when the drawing below is skipped, so that the next ShowRow that is due shows
    // the right page and row range.
    m_pageNo = pageNo;
    m_pageRows = std::max(rowCount, 0);
    // The bars paint themselves at once: set them when the window is drawn.
    if (!due()) return;
    showBars(0);
    QApplication::processEvents();
}

void TQelExportProgrForm::showBars(int rowNo)
{
    PrgBarAll->setValue(std::min(m_pageNo, PrgBarAll->maximum()));
    if (PrgBarPg->maximum() != m_pageRows) PrgBarPg->setRange(0, m_pageRows);
    PrgBarPg->setValue(std::min(rowNo, m_pageRows));
}

bool TQelExportProgrForm::due()
{
    const qint64 now = coarseMilliseconds();
    // The -1 start value lets the first call through. After a drawing at 1000, a call at 1039 is
    // refused and one at 1040 passes. Pages and rows share this one clock.
    if (m_drawnAt >= 0 && now - m_drawnAt < 40) return false;
    m_drawnAt = now;
    return true;
}

void TQelExportProgrForm::ShowRow(int rowNo)
{
    if (!due()) return;
    showBars(rowNo);
    // Paints the window now; the events let through next include a click on the abort button.
    repaint();
    QApplication::processEvents();
}

void TQelExportProgrForm::AddCount(int n)
{
    m_count += n;
    CntLab->setText(QString::number(m_count)); // drawn with the window
}

void TQelExportProgrForm::closeEvent(QCloseEvent* e)
{
    enableOwner();
    e->accept();
}

void TQelExportProgrForm::enableOwner()
{
    if (m_owner) m_owner->setEnabled(true);
}

// ---- TQelExport

TQelExport::TQelExport(TQelReport* report) : Report(report) { }

TQelExport::~TQelExport()
{
    HideProgress();
}

int TQelExport::ExportPageCount() const
{
    // Both ends count: 3 to 5 is 3 pages, and a reversed range such as 5 to 3 gives 0.
    if (RangeFrom > 0 && RangeTo > 0) return std::max(RangeTo - RangeFrom + 1, 0);
    return Report ? Report->PreparedPages.size() : 0;
}

void TQelExport::ShowProgress(int totalPages)
{
    // A window already open is kept together with its total and its Aborted state.
    if (ProgressShown) return;
    Aborted = false;
    m_progress = new TQelExportProgrForm(QApplication::activeWindow());
    // The window must outlive its closing, since HideProgress still uses it after close().
    m_progress->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!Caption.isEmpty()) m_progress->setWindowTitle(Caption);
    m_progress->Start(totalPages, &Aborted);
    ProgressShown = true;
}

void TQelExport::ProgressPage(int pageNo, int rowCount)
{
    if (ProgressShown && m_progress) m_progress->ShowPage(pageNo, rowCount);
}

void TQelExport::ProgressLine(int rowNo)
{
    if (ProgressShown && m_progress) m_progress->ShowRow(rowNo);
}

void TQelExport::ProgressStep(int count)
{
    if (ProgressShown && m_progress) m_progress->AddCount(count);
}

void TQelExport::HideProgress()
{
    if (!ProgressShown) return;
    ProgressShown = false;
    if (m_progress) {
        m_progress->close();
        m_progress->deleteLater();
    }
    m_progress = nullptr;
}

namespace {

int textX(TQelReportCell& cell, const TQelRect& textRect)
{
    // Left-aligned text starts at the text rectangle, the others are measured against the cell.
    // Right is inclusive, hence the + 1: with Left 10, Right 109 and a width of 40, centred text
    // starts at 40 and right-aligned text at 70.
    if (cell.HAlign == 0) return textRect.Left;
    const QFontMetrics fm(cell.GetFont());
    const int w = fm.horizontalAdvance(cell.GetText());
    const TQelRect& r = cell.CellRect;
    if (cell.HAlign == 1) return r.Left + (r.Right - r.Left + 1 - w) / 2;
    return r.Right + 1 - w;
}

} // namespace

void TQelExport::Execute(const QString& fileName)
{
    if (!Report) return;
    ShowProgress(ExportPageCount());
    FileName = fileName;
    PagesDone = 0;
    RowsDone = 0;
    try {
        QelPageReader pages(Report->PreparedPages);
        BeginExport();
        const int count = Report->PreparedPages.size();
        for (int n = 1; n <= count; ++n) {
            // Skipped pages are not counted: with a range of 3 to 5, page 4 has PagesDone 2.
            if (RangeFrom > 0 && (n < RangeFrom || n > RangeTo)) continue;
            ++PagesDone;
            TQelReport* page = pages.page(n - 1);
            ProgressPage(PagesDone, int(page->Rows.size()));
            int pageCells = 0;
            BeginPage(*page);
            for (int r = 0; r < page->Rows.size(); ++r) {
                const QList<TQelReportCell*> cells = page->Rows[r]->Cells;
                for (TQelReportCell* cell : cells) {
                    // A cell with a Master reaches no hook, yet it is included in the object count
                    // below.
                    if (!cell->Master) {
                        ExportCell(r, *cell);
                        if (WantsText) {
                            const TQelRect tr = cell->TextRect;
                            ExportText(tr, textX(*cell, tr), *cell, cell->GetAsText(), tr.Top);
                        }
                    }
                }
                pageCells += int(cells.size());
                ++RowsDone;
                if (RowProgress) ProgressLine(r + 1);
                // Leaves the row loop only; EndPage still runs for the cut page, so it can close
                // what BeginPage opened.
                if (Aborted) break;
            }
            ProgressStep(pageCells);
            EndPage(*page);
            // Runs before the test below, so setting Aborted in it ends the export with this page.
            if (AfterPage) AfterPage(PagesDone);
            if (Aborted) break;
        }
    } catch (...) {
        HideProgress();
        throw;
    }
    HideProgress();
    // Also reached after an abort, but not after an exception; a filter that cares has to look at
    // Aborted.
    EndExport();
}

// ---- registry

void TQELExportManager::RegisterExport(const QString& description, const QString& mask, TQelExportClass cls)
{
    // An item is replaced only when mask, ignoring case, and description both match, and it keeps
    // its place. The same mask with another description is added as a further item.
    for (TQELExportItem& item : m_items)
        if (item.ExtName.compare(mask, Qt::CaseInsensitive) == 0 && item.Expla == description) {
            item.Class = std::move(cls);
            return;
        }
    m_items.append(TQELExportItem{description, mask, std::move(cls)});
}

const TQELExportItem* TQELExportManager::FindByMask(const QString& mask) const
{
    // The first item registered for a mask wins. The pointer goes into the list, so do not keep it
    // across a RegisterExport.
    for (const TQELExportItem& item : m_items)
        if (item.ExtName.compare(mask, Qt::CaseInsensitive) == 0) return &item;
    return nullptr;
}

const TQELExportItem& TQELExportManager::ItemByMask(const QString& mask) const
{
    const TQELExportItem* item = FindByMask(mask);
    if (!item) throw EQelError(u8("数据列表参数错误！"));
    return *item;
}

TQELExportManager& QelExportManager()
{
    // Created on first use, so registering works from static initialisers too, and not deleted, so
    // it stays valid during shutdown.
    static TQELExportManager* manager = new TQELExportManager;
    return *manager;
}
