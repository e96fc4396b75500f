#pragma once
// The generation progress window: a page counter, animated dots and the
// cancel button that stops the report.

#include "report/model/qelstyle.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTimer;
class TQelReport;

// The owner is disabled while the window shows, so the window is not its
// child (a child of a disabled widget would be disabled too).
class TQelProgrForm : public QDialog {
    Q_OBJECT
public:
    explicit TQelProgrForm(QWidget* owner = nullptr);
    ~TQelProgrForm() override;

    // Disables the owner and shows the window without waiting.
    void Start(TQelReport* report);
    // One more page: "已处理" n "页".
    void StepPage();
    int Pages() const { return m_pages; }
    QLabel* CounterLabel() const { return m_counter; }
    QLabel* DotsLabel() const { return m_dots; }
    QPushButton* CancelButton() const { return m_cancel; }
    // Redraws the dots: one to five in turn.
    void Animate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void cancel();
    void enableOwner();

    TQelReport* m_report = nullptr;
    QPointer<QWidget> m_owner;
    QLabel* m_counter;
    QLabel* m_dots;
    QPushButton* m_cancel;
    QTimer* m_timer;
    int m_pages = 0;
    int m_dotCount = 0;
};
