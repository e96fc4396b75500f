/*
 * Shows a progress window while a report is generated and lets the user stop it. NewProgress hands
 * the caller a ProgressWindow, whose constructor builds the form for the active window and starts
 * it; its StepPage then advances the page counter. The dots run on a timer, so they move only
 * while events are processed. The owner window is disabled from Start until the form is closed or
 * destroyed, and cancelling both stops the report and closes the form.
 */
#include "qelprogress.h"
#include "qelui.h"

#include "report/model/qelreport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TQelProgrForm::TQelProgrForm(QWidget* owner) : QDialog(nullptr), m_owner(owner)
{
    setObjectName(QStringLiteral("TQelProgrForm"));
    setWindowTitle(QString::fromUtf8("Zelquin软件报表"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("正在准备报表"), this));
    auto* row = new QHBoxLayout;
    m_counter = new QLabel(QString::fromUtf8("正在统计"), this);
    m_dots = new QLabel(this);
    row->addWidget(m_counter);
    row->addWidget(m_dots);
    row->addStretch();
    layout->addLayout(row);
    m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &TQelProgrForm::cancel);
    m_timer = new QTimer(this);
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &TQelProgrForm::Animate);
}

TQelProgrForm::~TQelProgrForm()
{
    // Covers a form destroyed without being closed; enabling the owner twice does no harm.
    enableOwner();
}

void TQelProgrForm::Start(TQelReport* report)
{
    m_report = report;
    if (m_owner) m_owner->setEnabled(false);
    m_timer->start();
    show();
}

void TQelProgrForm::StepPage()
{
    ++m_pages;
    m_counter->setText(QString::fromUtf8("已处理") + QString::number(m_pages) + QString::fromUtf8("页"));
    // repaint draws at once, where setText alone would wait for the event loop.
    m_counter->repaint();
}

void TQelProgrForm::Animate()
{
    // Runs 1 to 5 and round again: 4 % 5 + 1 is 5, and 5 % 5 + 1 is 1.
    m_dotCount = m_dotCount % 5 + 1;
    m_dots->setText(QString(m_dotCount, u'.'));
}

void TQelProgrForm::cancel()
{
    if (m_report) m_report->StopReport();
    close();
}

void TQelProgrForm::enableOwner()
{
    if (m_owner) m_owner->setEnabled(true);
}

void TQelProgrForm::closeEvent(QCloseEvent* e)
{
    m_timer->stop();
    enableOwner();
    QDialog::closeEvent(e);
}

namespace {

class ProgressWindow : public QelProgress {
public:
    explicit ProgressWindow(TQelReport& report) : m_form(new TQelProgrForm(QApplication::activeWindow()))
    {
        m_form->Start(&report);
    }
    ~ProgressWindow() override { delete m_form.data(); }
    void StepPage() override
    {
        if (m_form) m_form->StepPage();
    }

private:
    // Turns null if the form is destroyed elsewhere, so StepPage and the destructor then do
    // nothing.
    QPointer<TQelProgrForm> m_form;
};

} // namespace

std::unique_ptr<QelProgress> TQelWidgetsUi::NewProgress(TQelReport& report)
{
    return std::make_unique<ProgressWindow>(report);
}
