/*
 * Runs a database read on a worker thread while the calling thread keeps painting, and lets the
 * user stop it. RunLongRead starts the worker, then alternates between pending events and a short
 * wait until Shared reports the end. The worker passes its step and its end through Shared under a
 * mutex; a stop travels the other way, from LongReadWindow through an atomic flag that the
 * progress check asks for. An exception of the read is kept and thrown again in the caller.
 */
#include "query/longread.h"

#include "common/datamodule.h"
#include "platform/db.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The window does not close itself: the button, Esc and the close box only set the shared flag,
// and RunLongRead takes the window away once the read has ended.
class LongReadWindow : public QDialog {
public:
    explicit LongReadWindow(QWidget* parent, std::atomic<bool>& cancelled) : QDialog(parent), cancelled_(cancelled)
    {
        setObjectName(QStringLiteral("LongRead"));
        setWindowTitle(QStringLiteral("查询"));
        setWindowModality(Qt::ApplicationModal);
        auto* v = new QVBoxLayout(this);
        text = new QLabel(QStringLiteral("正在查询，请稍候..."), this);
        text->setObjectName(QStringLiteral("lblProgress"));
        v->addWidget(text);
        step = new QLabel(this);
        step->setObjectName(QStringLiteral("lblStep"));
        step->setTextFormat(Qt::PlainText);
        v->addWidget(step);
        seconds = new QLabel(this);
        seconds->setObjectName(QStringLiteral("lblSeconds"));
        v->addWidget(seconds);
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->setAutoDefault(false);
        v->addWidget(cancel, 0, Qt::AlignHCenter);
        setMinimumWidth(300);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    }
    void report(const QString& stepText, qint64 ms)
    {
        // Called on each turn of the waiting loop, so a label is touched only when its text
        // changes; 2750 ms reads as 2 seconds.
        if (step->text() != stepText) step->setText(stepText);
        const QString s = QStringLiteral("已用%1秒").arg(ms / 1000);
        if (seconds->text() != s) seconds->setText(s);
    }
    QLabel* text;
    QLabel* step;
    QLabel* seconds;

protected:
    // Esc and the close button are "取消" too.
    void reject() override { cancelled_ = true; }

private:
    std::atomic<bool>& cancelled_;
};

// What the reading thread and the waiting one share.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    QString step;
    bool done = false;
    std::exception_ptr error;

    void setStep(const QString& text)
    {
        std::lock_guard lock(mutex);
        step = text;
    }
    QString currentStep()
    {
        std::lock_guard lock(mutex);
        return step;
    }
    void finish(std::exception_ptr e)
    {
        {
            std::lock_guard lock(mutex);
            done = true;
            error = std::move(e);
        }
        wake.notify_all();
    }
    bool waitDone(int ms)
    {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups and an end that came before the wait; false means
        // the time ran out.
        return wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
};

std::atomic<bool> g_reading{false};
thread_local Shared* t_read = nullptr;

} // namespace

int& LongReadShowAfterMs()
{
    static int ms = 400;
    return ms;
}

std::function<void()>& LongReadTestDelay()
{
    static std::function<void()> delay;
    return delay;
}

void LongReadStep(const QString& text)
{
    if (t_read) t_read->setStep(text);
}

bool RunLongRead(QWidget* parent, const std::function<void()>& read)
{
    // Inside a read, or while another one is under way, the work runs on the calling thread with
    // no window of its own. The exchange tests and claims the flag in one step; Reset gives it
    // back only for the call that claimed it.
    if (t_read || g_reading.exchange(true)) {
        read();
        return true;
    }
    struct Reset {
        ~Reset() { g_reading = false; }
    } reset;
    std::atomic<bool> cancelled{false};
    Shared shared;
    // The statement asks between its steps, on the reading thread.
    plat::ProgressCheck check(AppDb(), [&cancelled] { return !cancelled.load(); });
    const std::function<void()> delay = LongReadTestDelay();
    const auto body = [&] {
        t_read = &shared;
        std::exception_ptr error;
        try {
            if (delay) delay();
            read();
        } catch (...) {
            error = std::current_exception();
        }
        // When no thread was granted this is the caller's own thread, whose next read would
        // otherwise pass for a nested one.
        t_read = nullptr;
        shared.finish(error);
    };

    std::unique_ptr<LongReadWindow> window;
    QElapsedTimer clock;
    clock.start();
    const int after = std::max(0, LongReadShowAfterMs());
    const auto showNow = [&] {
        if (!window) {
            window = std::make_unique<LongReadWindow>(parent, cancelled);
            window->report(shared.currentStep(), clock.elapsed());
            window->show();
        } else {
            window->report(shared.currentStep(), clock.elapsed());
        }
    };
    if (after == 0) showNow();
    std::thread worker;
    // Joins however the function is left: the worker uses locals by reference, and destroying a
    // joinable std::thread ends the program.
    struct Join {
        std::thread& t;
        ~Join()
        {
            if (t.joinable()) t.join();
        }
    } join{worker};
    try {
        worker = std::thread(body);
    } catch (const std::system_error&) {
        body(); // no thread granted: read here
    }
    // Paint events and timers go on; keys and clicks only once the modal
    // window is there to take them.
    do {
        if (clock.elapsed() >= after) showNow();
        QCoreApplication::processEvents(window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    } while (!shared.waitDone(15));
    // The done flag is set shortly before the thread leaves finish, so it is joined before shared
    // goes.
    if (worker.joinable()) worker.join();
    window.reset();
    if (shared.error) {
        try {
            std::rethrow_exception(shared.error);
        } catch (const plat::DbError&) {
            // A stopped statement surfaces as a DbError; it counts as the user's stop only when
            // the check did stop it, any other one goes to the caller.
            if (check.stopped()) return false;
            throw;
        }
    }
    // A stop asked for while the read ended drops what it read too.
    return !check.stopped() && !cancelled;
}
