// The preview control and the preview window.
#include "qelpreview.h"

#include "platform/ui.h"
#include "qeledit.h"
#include "qelexportxls.h"
#include "qelpgopt.h"
#include "qelprintjob.h"
#include "qelreportctrl.h"
#include "report/common/qelerror.h"
#include "report/common/qelutils.h"
#include "report/model/qelcell.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelprint.h"
#include "report/model/qelreport.h"
#include "report/model/qeluibase.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr int kWheelStep = 24;

QString sizeChangedText()
{
    return QString::fromUtf8("改变单元格大小");
}

// The grid control as the preview uses it: pages drawn as printed, and a
// zoom the control resets itself (a click at another zoom) reported.
class TQelPreviewCtrl : public TQelReportCtrl {
public:
    using TQelReportCtrl::TQelReportCtrl;
    std::function<void()> OnZoomReset;
    // A double click on the page asks to edit it.
    std::function<void()> OnEditRequest;

protected:
    void PaintView(QPainter& p) override
    {
        const bool was = QelPrintMode;
        QelPrintMode = true;
        TQelReportCtrl::PaintView(p);
        QelPrintMode = was;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const int zoom = GetZoom();
        TQelReportCtrl::mousePressEvent(e);
        if (GetZoom() != zoom && OnZoomReset) OnZoomReset();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && OnEditRequest)
            OnEditRequest();
        else
            TQelReportCtrl::mouseDoubleClickEvent(e);
    }
};

int rightEdge(const TQelReportCell* cell)
{
    return cell->CellLeft + cell->CellWidth;
}

// The column border changed on the shown page against a prepared page: the
// first cell, in row order, whose width differs while the earlier cells of
// its row agree in left edge and width, both rows having as many cells.
bool findChangedBorder(const TQelReport& page, const TQelReport& shown, int& oldRight, int& newRight)
{
    const qsizetype rows = std::min(page.Rows.size(), shown.Rows.size());
    for (qsizetype r = 0; r < rows; ++r) {
        const auto& a = page.Rows.at(r)->Cells;
        const auto& b = shown.Rows.at(r)->Cells;
        if (a.size() != b.size()) continue;
        for (qsizetype k = 0; k < a.size(); ++k) {
            if (a.at(k)->CellLeft != b.at(k)->CellLeft) break;
            if (a.at(k)->CellWidth != b.at(k)->CellWidth) {
                oldRight = rightEdge(a.at(k));
                newRight = rightEdge(b.at(k));
                return true;
            }
        }
    }
    return false;
}

// Cells that print something (a text or a line) and reach past the
// paper's width, the most in one row.
int cellsBeyondPaper(const TQelReport& page)
{
    int most = 0;
    for (const TQelReportLine* row : page.Rows) {
        int n = 0;
        for (const TQelReportCell* cell : row->Cells) {
            if (cell->Master || rightEdge(cell) <= page.PageWidth + 1) continue;
            bool lined = false;
            for (int side = 0; side < 4; ++side)
                lined = lined || cell->HasBorder(side);
            if (lined || !cell->GetText().isEmpty()) ++n;
        }
        most = std::max(most, n);
    }
    return most;
}

} // namespace

// ---- TQelPreview

TQelPreview::TQelPreview(QWidget* parent)
    : QScrollArea(parent), m_canvas(new QWidget), m_ctrl(new TQelPreviewCtrl(m_canvas))
{
    setObjectName(QStringLiteral("QelPreview"));
    resize(100, 150);
    setFrameShape(QFrame::NoFrame);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::gray);
    m_canvas->setPalette(pal);
    m_canvas->setAutoFillBackground(true);
    setPalette(pal);
    setBackgroundRole(QPalette::Window);
    setWidgetResizable(false);
    setWidget(m_canvas);
    m_ctrl->hide();
    static_cast<TQelPreviewCtrl*>(m_ctrl)->OnZoomReset = [this] {
        Relayout();
        if (AfterZoomChanged) AfterZoomChanged();
    };
    static_cast<TQelPreviewCtrl*>(m_ctrl)->OnEditRequest = [this] { EditPage(); };
    m_ctrl->AfterDocChanged = [this](TQelReportCtrl*, const QString& info) {
        if (info == sizeChangedText()) columnsChanged();
    };
}

TQelPreview::~TQelPreview()
{
    detachGeneration();
}

bool TQelPreview::Generating() const
{
    return m_generation && m_generation->Generating();
}

void TQelPreview::detachGeneration()
{
    if (!m_generation) return;
    m_generation->SetFeed(nullptr);
    m_generation = nullptr;
}

void TQelPreview::ShowReport(TQelReport* report, TQelPageList* pages, TQelGeneration* generation)
{
    detachGeneration();
    m_current = -1;
    m_count = 0;
    m_beyondPaper = 0;
    m_fitPending = false;
    m_ctrl->hide();
    const int zoom = m_ctrl->GetZoom();
    m_ctrl->SetReport(nullptr);
    m_ctrl->SetZoom(zoom);
    m_report = report;
    m_pages = report ? pages : nullptr;
    if (!report) {
        Relayout();
        return;
    }
    switch (report->PreviewOptions.ZoomType) {
    case qztPageSize:
        m_fitPending = true;
        break;
    case qztCustom:
        SetZoom(report->PreviewOptions.ZoomScale);
        break;
    case qztDefault:
        break;
    }
    Relayout();
    if (generation && generation->Generating()) {
        m_generation = generation;
        generation->SetFeed(this);
        pagesChanged();
    } else {
        prepareEnded();
    }
}

void TQelPreview::PagesAppended()
{
    pagesChanged();
}

void TQelPreview::GenerationEnded()
{
    prepareEnded();
}

void TQelPreview::pagesChanged()
{
    m_count = m_pages ? m_pages->Count() : 0;
    if (m_count == 0) return;
    if (m_current < 0) {
        m_ctrl->PreviewMode = true;
        m_ctrl->ReadOnly = true;
        m_ctrl->GridReset = m_report->AdjustGridLines;
        m_ctrl->show();
        ShowPage(1);
        if (m_fitPending && isVisible()) {
            m_fitPending = false;
            FitPageHeight();
        }
    }
    if (OnShowReport) OnShowReport();
}

void TQelPreview::prepareEnded()
{
    detachGeneration();
    pagesChanged();
    if (OnPrepareEnd) OnPrepareEnd();
    if (m_current > 0) ShowPage(m_current);
}

bool TQelPreview::ShowPage(int page)
{
    if (!m_pages || page < 1 || page > m_count) return false;
    TQelReport& scratch = *m_ctrl->Page();
    const int zoom = m_ctrl->GetZoom();
    m_ctrl->EndCellEdit();
    m_ctrl->ClearSelection();
    setUpdatesEnabled(false);
    bool loaded = false;
    try {
        loaded = QelLoadPreparedPage(*m_pages, page - 1, scratch);
    } catch (const EQelError& err) {
        setUpdatesEnabled(true);
        MsgWarning(err.message());
        return false;
    }
    if (loaded && OnLoadPage) OnLoadPage(page - 1, scratch);
    scratch.Zoom = zoom;
    m_ctrl->UpdateSize();
    m_ctrl->UpdateLayout();
    Relayout();
    setUpdatesEnabled(true);
    m_ctrl->update();
    if (!loaded) return false;
    m_current = page;
    if (AfterPageChanged) AfterPageChanged();
    return true;
}

int TQelPreview::GetZoom() const
{
    return m_ctrl->GetZoom();
}

void TQelPreview::SetZoom(int percent)
{
    if (percent == m_ctrl->GetZoom()) return;
    const bool shown = m_current > 0;
    m_ctrl->hide();
    m_ctrl->SetZoom(percent);
    Relayout();
    if (shown) m_ctrl->show();
    if (AfterZoomChanged) AfterZoomChanged();
}

void TQelPreview::FitPageHeight()
{
    const int height = m_ctrl->height();
    const int zoom = m_ctrl->GetZoom();
    const int box = viewport()->height();
    if (height <= 0 || zoom <= 0 || (height < box && zoom >= 100)) return;
    SetZoom(int(std::trunc(box / (height / (zoom / 100.0)) * 100)));
}

void TQelPreview::Relayout()
{
    const QSize box = viewport()->size();
    const int w = m_ctrl->width(), h = m_ctrl->height();
    const int left = box.width() - w > 20 ? (box.width() - w) / 2 : 10;
    m_canvas->resize(std::max(box.width(), left + w + 10), std::max(box.height(), h + 1));
    m_ctrl->move(left, 1);
}

void TQelPreview::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    Relayout();
}

void TQelPreview::showEvent(QShowEvent* e)
{
    QScrollArea::showEvent(e);
    Relayout();
    if (m_fitPending && m_current > 0) {
        m_fitPending = false;
        FitPageHeight();
    }
}

void TQelPreview::wheelEvent(QWheelEvent* e)
{
    const int notches = e->angleDelta().y() / 120;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() - notches * kWheelStep);
    e->accept();
}

void TQelPreview::Stop()
{
    if (m_generation) m_generation->RequestStop();
    if (m_printing && m_report) m_report->CancelPrinting();
}

bool TQelPreview::PrintCurrentPage()
{
    if (!m_report || !m_pages || m_current < 1) return false;
    const bool was = m_printing;
    m_printing = true;
    bool done = false;
    try {
        done = QelPrintPages(*m_report, *m_pages, m_current - 1, m_current - 1, 1);
    } catch (const std::exception& err) {
        MsgWarning(QString::fromUtf8(err.what()));
    }
    m_printing = was;
    // A cancel that came after the last page must not hit the next job.
    m_report->CancelFlag = 0;
    return done;
}

bool TQelPreview::PageSetup()
{
    if (!m_report || !m_pages || m_current < 1 || Generating()) return false;
    TQelReport& shown = *m_ctrl->Page();
    if (!QelPageSetup(shown, true, window())) return false;
    // Printing takes the report's printer and paper.
    m_report->PrinterName = shown.PrinterName;
    m_report->UseDefaultPrinter = shown.UseDefaultPrinter;
    const auto takePaper = [&shown](TQelReport& page) {
        page.SetMargins(shown.LeftMargin, shown.TopMargin, shown.RightMargin, shown.BottomMargin);
        page.SetPaper(shown.PaperSize, shown.PaperWidth, shown.PaperHeight, shown.Orientation, shown.Bin);
    };
    takePaper(*m_report);
    if (OnPaperChanged && OnPaperChanged()) {
        // Even a fitted template may need more than the paper holds.
        m_beyondPaper = cellsBeyondPaper(*m_report);
        return true;
    }
    m_beyondPaper = 0;
    for (int i = 0; i < m_pages->Count(); ++i) {
        TQelPage page;
        try {
            if (!QelLoadPreparedPage(*m_pages, i, page)) break;
        } catch (const EQelError& err) {
            MsgWarning(err.message());
            break;
        }
        takePaper(page);
        m_beyondPaper = std::max(m_beyondPaper, cellsBeyondPaper(page));
        m_pages->SetPage(i, QelPageRecord(page));
    }
    ShowPage(m_current);
    return true;
}

bool TQelPreview::ConfirmPrintWidth()
{
    if (m_beyondPaper <= 0) return true;
    return MsgConfirm(
        QString::fromUtf8("报表中有%1列超出纸张宽度，超出的部分将打印不出来，是否继续打印?").arg(m_beyondPaper));
}

bool TQelPreview::EditPage()
{
    if (!m_report || m_current < 1) return false;
    if (!m_report->EditInPreview) {
        MsgWarning(QString::fromUtf8("该报表属性为只读，不允许在预览时修改页面内容!"));
        return false;
    }
    if (!m_pages || !QelUiOffers(TQelUi::Designer) || Generating()) return false;
    TQelPage page;
    try {
        if (!QelLoadPreparedPage(*m_pages, m_current - 1, page)) return false;
    } catch (const EQelError& err) {
        MsgWarning(err.message());
        return false;
    }
    bool edited = false;
    {
        std::unique_ptr<TQelDesigner> designer = QelUi().NewDesigner();
        if (!designer) return false;
        edited = designer->EditPreparedPage(page);
    }
    if (!edited) return false;
    m_pages->SetPage(m_current - 1, QelPageRecord(page));
    ShowPage(m_current);
    return true;
}

void TQelPreview::columnsChanged()
{
    if (!m_pages || m_current < 1) return;
    const TQelReport& shown = *m_ctrl->Page();
    const int count = m_pages->Count();
    if (ProgressBar) {
        ProgressBar->setRange(0, count);
        ProgressBar->setValue(0);
        ProgressBar->show();
    }
    bool found = false;
    int oldRight = 0, newRight = 0;
    for (int i = 0; i < count; ++i) {
        TQelPage page;
        try {
            if (!QelLoadPreparedPage(*m_pages, i, page)) break;
        } catch (const EQelError& err) {
            MsgWarning(err.message());
            break;
        }
        if (!found && !(found = findChangedBorder(page, shown, oldRight, newRight))) break;
        for (TQelReportLine* row : std::as_const(page.Rows))
            for (TQelReportCell* cell : std::as_const(row->Cells))
                if (rightEdge(cell) == oldRight) cell->CellWidth = newRight - cell->CellLeft;
        m_pages->SetPage(i, QelPageRecord(page));
        if (ProgressBar) ProgressBar->setValue(i + 1);
    }
    if (ProgressBar) ProgressBar->hide();
    ShowPage(m_current);
}

// ---- TQelPreviewForm

TQelPreviewForm::TQelPreviewForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQelPreviewForm"));
    setWindowTitle(QString::fromUtf8("打印预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1024, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("ToolBar1"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_bar);

    QToolButton* pageSetup = addButton(QStringLiteral("PgSetupBtn"), qpsPagesetup, QString::fromUtf8("页面设置"));
    QToolButton* exportXls =
        addButton(QStringLiteral("ExpExcelCmd"), qpsExportXls, QString::fromUtf8("导出为Excel文件"));
    addSeparator();
    QToolButton* print = addButton(QStringLiteral("PrintBtn"), qpsPrint, QString::fromUtf8("打印全部"));
    QToolButton* printThis = addButton(QStringLiteral("PrintThisCmd"), qpsPrintCur, QString::fromUtf8("打印本页"));
    QToolButton* cancel = addButton(QStringLiteral("CancelPrnCmd"), qpsCancel, QString::fromUtf8("中止打印"));
    cancel->setEnabled(false);
    addSeparator();
    QToolButton* pageSize = addButton(QStringLiteral("PageSizeCmd"), qpsPageSize, QString::fromUtf8("页面大小"));
    QToolButton* zoomIn = addButton(QStringLiteral("ZoomInCmd"), qpsZoomIn, QString::fromUtf8("放大"));
    QToolButton* zoomOut = addButton(QStringLiteral("ZoomOutCmd"), qpsZoomOut, QString::fromUtf8("缩小"));
    m_scale = new QComboBox(this);
    m_scale->setObjectName(QStringLiteral("ScaleComboBox"));
    for (const char* item : {"200%", "150%", "100%", "75%", "50%", "25%"})
        m_scale->addItem(QString::fromLatin1(item));
    m_scale->setCurrentIndex(2);
    m_scale->setEditable(true);
    m_scale->setInsertPolicy(QComboBox::NoInsert);
    m_bar->addWidget(m_scale);
    addSeparator();
    QToolButton* first = addButton(QStringLiteral("But1"), qpsFirst, QString::fromUtf8("首页"));
    QToolButton* prior = addButton(QStringLiteral("PrevPageBtn"), qpsPrior, QString::fromUtf8("上一页"));
    QToolButton* next = addButton(QStringLiteral("NextPageBtn"), qpsNext, QString::fromUtf8("下一页"));
    QToolButton* last = addButton(QStringLiteral("But2"), qpsLast, QString::fromUtf8("最后一页"));
    m_pageLabel = new QLabel(QString::fromUtf8("第0页/共0页    "), this);
    m_pageLabel->setObjectName(QStringLiteral("PageLabel"));
    m_bar->addWidget(m_pageLabel);
    m_goto = new QLineEdit(QStringLiteral("1"), this);
    m_goto->setObjectName(QStringLiteral("GotoEd"));
    m_goto->setToolTip(QString::fromUtf8("输入页码后按Enter键快速转到指定的页面"));
    m_goto->setMaximumWidth(60);
    m_goto->installEventFilter(this);
    m_bar->addWidget(m_goto);
    addSeparator();
    QToolButton* closeBtn =
        addButton(QStringLiteral("CloseBtn"), -1, QString::fromUtf8("退出"), QString::fromUtf8("退出"));

    m_preview = new TQelPreview(this);
    layout->addWidget(m_preview, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->hide();
    layout->addWidget(m_progress);
    m_preview->ProgressBar = m_progress;

    m_preview->OnShowReport = [this, cancel] {
        updatePageLabel();
        m_gotoMax = m_preview->PageCount();
        cancel->setEnabled(true);
    };
    m_preview->OnPrepareEnd = [this, cancel] {
        cancel->setEnabled(m_preview->Printing());
        if (m_preview->PageCount() > 0 && !m_closePending) return;
        m_closePending = false;
        if (isVisible())
            close();
        else
            m_endedEmpty = m_preview->PageCount() == 0;
    };
    m_preview->AfterZoomChanged = [this] {
        m_scaleLocked = true;
        const QString text = QString::number(m_preview->GetZoom()) + QLatin1Char('%');
        m_scale->setCurrentIndex(m_scale->findText(text));
        // A zoom outside the list shows without an item selected.
        m_scale->setEditText(text);
        m_scaleLocked = false;
    };
    m_preview->AfterPageChanged = [this] {
        updatePageLabel();
        m_goto->setText(QString::number(m_preview->CurrentPage()));
        setWindowTitle(QString::fromUtf8("Zelquin软件打印预览"));
    };

    connect(exportXls, &QToolButton::clicked, this, [this] {
        TQelReport* report = m_preview->Report();
        if (!report || !report->AllowExport) return;
        try {
            TQELExportXls(report).Execute(QString());
        } catch (const EQelError& e) {
            MsgWarning(e.message());
        }
    });
    connect(pageSetup, &QToolButton::clicked, m_preview, &TQelPreview::PageSetup);
    connect(print, &QToolButton::clicked, this, &TQelPreviewForm::printAll);
    connect(printThis, &QToolButton::clicked, this, &TQelPreviewForm::printThis);
    connect(cancel, &QToolButton::clicked, this, &TQelPreviewForm::cancelPrint);
    connect(pageSize, &QToolButton::clicked, m_preview, &TQelPreview::FitPageHeight);
    connect(zoomIn, &QToolButton::clicked, this, [this] { stepZoom(-1); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { stepZoom(1); });
    connect(m_scale, &QComboBox::currentIndexChanged, this, [this] { zoomChosen(m_scale->currentText()); });
    connect(first, &QToolButton::clicked, m_preview, &TQelPreview::FirstPage);
    connect(prior, &QToolButton::clicked, m_preview, &TQelPreview::PriorPage);
    connect(next, &QToolButton::clicked, m_preview, &TQelPreview::NextPage);
    connect(last, &QToolButton::clicked, m_preview, &TQelPreview::LastPage);
    connect(closeBtn, &QToolButton::clicked, this, &TQelPreviewForm::reject);

    setWindowTitle(QString::fromUtf8("Zelquin软件打印预览"));
}

TQelPreviewForm::~TQelPreviewForm() = default;

QToolButton* TQelPreviewForm::addButton(const QString& name, int tag, const QString& hint, const QString& text)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text.isEmpty() ? hint : text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setProperty("tag", tag);
    QAction* action = m_bar->addWidget(button);
    action->setProperty("tag", tag);
    return button;
}

void TQelPreviewForm::addSeparator()
{
    m_bar->addSeparator()->setProperty("tag", int(qpsOpen));
}

QToolButton* TQelPreviewForm::Button(const QString& name) const
{
    return findChild<QToolButton*>(name);
}

int TQelPreviewForm::ShowReport(TQelReport* report, TQelPageList* pages, TQelGeneration* generation)
{
    m_endedEmpty = false;
    m_closePending = false;
    m_preview->ShowReport(report, pages, generation);
    if (!report || m_endedEmpty) return QDialog::Rejected;
    const TQelPreviewButtons buttons = report->PreviewOptions.Buttons;
    for (QAction* action : m_bar->actions()) {
        const QVariant tag = action->property("tag");
        if (!tag.isValid()) continue;
        const int t = tag.toInt();
        if (t > 14)
            action->setVisible(false);
        else if (t >= 0)
            action->setVisible(buttons & (1u << t));
    }
    Button(QStringLiteral("ExpExcelCmd"))->setEnabled(report->AllowExport != 0);
    if (report->PreviewOptions.Modal) return plat::ui::execModal(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!isVisible()) show();
    return QDialog::Rejected;
}

void TQelPreviewForm::reject()
{
    if (m_preview->Generating()) {
        m_closePending = true;
        m_preview->Stop();
        return;
    }
    m_preview->Stop();
    QDialog::reject();
}

void TQelPreviewForm::updatePageLabel()
{
    m_pageLabel->setText(
        QString::fromUtf8("第%1页/共%2页").arg(std::max(m_preview->CurrentPage(), 0)).arg(m_preview->PageCount()));
}

void TQelPreviewForm::zoomChosen(const QString& text)
{
    if (m_scaleLocked) return;
    if (m_scale->findText(text) < 0 || !text.endsWith(QLatin1Char('%'))) return;
    bool ok = false;
    int percent = text.chopped(1).toInt(&ok);
    if (!ok) percent = 100;
    m_preview->SetZoom(percent);
}

void TQelPreviewForm::stepZoom(int direction)
{
    int index = m_scale->currentIndex();
    if (index < 0) {
        // A zoom that is not in the list: the nearest item that way.
        const int zoom = m_preview->GetZoom();
        const int count = m_scale->count();
        for (int i = direction < 0 ? count - 1 : 0; i >= 0 && i < count; i += direction)
            if (direction < 0 ? m_scale->itemText(i).chopped(1).toInt() > zoom
                              : m_scale->itemText(i).chopped(1).toInt() < zoom) {
                m_scale->setCurrentIndex(i);
                return;
            }
        return;
    }
    index += direction;
    if (index >= 0 && index < m_scale->count()) m_scale->setCurrentIndex(index);
}

void TQelPreviewForm::printAll()
{
    TQelReport* report = m_preview->Report();
    TQelPageList* pages = m_preview->Pages();
    if (!report || !pages || pages->Count() == 0 || !m_preview->ConfirmPrintWidth()) return;
    QToolButton* cancel = Button(QStringLiteral("CancelPrnCmd"));
    QToolButton* printThis = Button(QStringLiteral("PrintThisCmd"));
    QToolButton* closeBtn = Button(QStringLiteral("CloseBtn"));
    const bool cancelWas = cancel->isEnabled();
    cancel->setEnabled(true);
    printThis->setEnabled(false);
    closeBtn->setEnabled(false);
    m_preview->SetPrinting(true);
    try {
        QelPrintWithDialog(*report, *pages);
    } catch (const std::exception& err) {
        MsgWarning(QString::fromUtf8(err.what()));
    }
    m_preview->SetPrinting(false);
    report->CancelFlag = 0;
    cancel->setEnabled(cancelWas && m_preview->Generating());
    printThis->setEnabled(true);
    closeBtn->setEnabled(true);
}

void TQelPreviewForm::printThis()
{
    if (plat::ui::message(this, QString::fromUtf8("操作确认"), QString::fromUtf8("您确认要打印当前页吗？"),
                          plat::ui::Icon::Question, plat::ui::Yes | plat::ui::No, plat::ui::Yes) != plat::ui::Yes)
        return;
    if (!m_preview->ConfirmPrintWidth()) return;
    m_preview->PrintCurrentPage();
}

void TQelPreviewForm::cancelPrint()
{
    m_preview->Stop();
}

void TQelPreviewForm::gotoEntered()
{
    bool ok = false;
    const int page = m_goto->text().trimmed().toInt(&ok);
    if (ok && page >= 1 && page <= m_preview->PageCount()) m_preview->ShowPage(page);
    m_goto->selectAll();
}

bool TQelPreviewForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_goto) {
        switch (e->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                gotoEntered();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
        case QEvent::MouseButtonRelease:
            QTimer::singleShot(0, m_goto, &QLineEdit::selectAll);
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}
