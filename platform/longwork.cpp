/*
 * Runs a piece of work on a second thread while the calling thread waits and shows how far it is:
 * in a modal window under a QApplication, otherwise as lines on stderr, and in both cases once a
 * set delay has passed. The two threads share one mutex-guarded object, into which the work puts
 * its step texts and at last its end, with any exception it threw. The waiting thread polls that
 * object, processes events in between, and rethrows the exception to its caller. Long work started
 * from within long work runs directly on the same thread and reports into the outer one.
 */
#include "longwork.h"

#include "ui.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace plat {

namespace {

std::atomic<int> g_running{0};
// Set only in the thread that is running the work, and null elsewhere. A step reported from
// another thread is therefore dropped, even one the work itself started.
thread_local LongWork* t_current = nullptr;

// The state the work's thread and the waiting one share.
class Shared : public LongWork {
public:
    void step(const QString& text) override
    {
        std::lock_guard lock(mutex_);
        step_ = text;
        // The number, not the text, marks a new step, so the same text reported twice still counts
        // as two.
        ++serial_;
        if (shown_) record(text);
    }
    // The step and its serial number.
    QString current(int* serial)
    {
        std::lock_guard lock(mutex_);
        *serial = serial_;
        return step_;
    }
    // From now on every step is shown (and recorded for the tests).
    void shown()
    {
        std::lock_guard lock(mutex_);
        // The stderr path calls this for each new step it prints; only the first call records,
        // since step() records the later ones itself.
        if (shown_) return;
        shown_ = true;
        record(step_);
    }
    void finish(std::exception_ptr e)
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
            error_ = std::move(e);
        }
        wake_.notify_all();
    }
    // Waits up to `ms` for the end; whether it came.
    bool waitDone(int ms)
    {
        std::unique_lock lock(mutex_);
        // The condition also catches an end that came before the wait began, and ignores spurious
        // wake-ups.
        return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
    }
    std::exception_ptr error()
    {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    static void record(const QString& text)
    {
        if (ui::TestHooks* h = ui::testHooks()) h->progress.push_back(text);
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    QString step_;
    int serial_ = 0;
    bool shown_ = false;
    bool done_ = false;
    std::exception_ptr error_;
};

class LongWorkWindow : public QDialog {
public:
    LongWorkWindow(QWidget* parent, const QString& caption) : QDialog(parent)
    {
        setObjectName(QString::fromLatin1(kLongWorkWindow));
        setWindowTitle(caption);
        setWindowModality(Qt::ApplicationModal);
        // Without the close button, and with reject() empty for Esc, the window stays until
        // RunLongWork hides it.
        setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
        auto* v = new QVBoxLayout(this);
        stepText = new QLabel(this);
        stepText->setObjectName(QStringLiteral("lblStep"));
        stepText->setTextFormat(Qt::PlainText);
        seconds = new QLabel(this);
        seconds->setObjectName(QStringLiteral("lblSeconds"));
        v->addWidget(stepText);
        v->addWidget(seconds);
        setMinimumWidth(360);
    }
    void showStep(const QString& step, qint64 ms)
    {
        stepText->setText(step);
        seconds->setText(QStringLiteral("已用%1秒").arg(ms / 1000));
    }
    QLabel* stepText;
    QLabel* seconds;

protected:
    // Not closed before the work is done.
    void reject() override { }
};

} // namespace

int& LongWorkShowAfterMs()
{
    static int ms = 400;
    return ms;
}

void LongWorkStep(const QString& text)
{
    if (t_current) t_current->step(text);
}

bool LongWorkRunning()
{
    return g_running.load() > 0;
}

void RunLongWork(const QString& caption, const QString& firstStep, const std::function<void(LongWork&)>& work)
{
    // Within long work: on at once, as a step of it.
    if (t_current) {
        // The inner caption goes unused, and an exception from the inner work passes straight up
        // through the outer.
        t_current->step(firstStep);
        work(*t_current);
        return;
    }
    ++g_running;
    // Destroyed after the join below, so the count falls only when the thread has ended, also on
    // an exception.
    struct Running {
        ~Running() { --g_running; }
    } running;
    auto shared = std::make_shared<Shared>();
    shared->step(firstStep);
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    const int after = std::max(0, LongWorkShowAfterMs());
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<LongWorkWindow> window;
    int shownSerial = -1;
    qint64 shownSecond = -1;
    const auto showNow = [&] {
        int serial = 0;
        const QString step = shared->current(&serial);
        const qint64 ms = clock.elapsed();
        if (gui) {
            if (!window) {
                window = std::make_unique<LongWorkWindow>(QApplication::activeWindow(), caption);
                shared->shown();
                window->showStep(step, ms);
                // Polling is far more frequent than change: 1985 ms and 1999 ms both show 1
                // second, and 2000 ms redraws with 2.
                window->show();
            } else if (serial != shownSerial || ms / 1000 != shownSecond) {
                window->showStep(step, ms);
            }
        } else if (serial != shownSerial) {
            shared->shown();
            std::fprintf(stderr, "%s\n", step.toLocal8Bit().constData());
            std::fflush(stderr);
        }
        shownSerial = serial;
        shownSecond = ms / 1000;
    };
    if (after == 0) showNow();

    const auto body = [shared, &work] {
        t_current = shared.get();
        std::exception_ptr error;
        try {
            work(*shared);
        } catch (...) {
            error = std::current_exception();
        }
        // When no thread was granted this is the caller's own thread; a pointer left here would
        // make its next RunLongWork pass for a nested one, using a destroyed object.
        t_current = nullptr;
        shared->finish(error);
    };
    std::thread worker;
    // Whatever leaves this call, the work is waited for.
    struct Join {
        // The thread uses `work` by reference, and destroying a std::thread that is still joinable
        // ends the program.
        std::thread& t;
        ~Join()
        {
            if (t.joinable()) t.join();
        }
    } join{worker};
    try {
        worker = std::thread(body);
    } catch (const std::system_error&) {
        // No thread granted: the work runs here, the window as it stood.
        if (gui && window) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // This returns with the end already set, so the loop below stops at its first check.
        body();
    }
    // With the delay at 400 ms, work that takes 300 ms never opens a window.
    while (!shared->waitDone(gui ? 15 : 50)) {
        if (clock.elapsed() >= after) showNow();
        if (gui) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (worker.joinable()) worker.join();
    if (window) {
        window->hide();
        window.reset();
    }
    // Thrown last, so the caller handles the error with the thread joined and the window gone.
    if (std::exception_ptr e = shared->error()) std::rethrow_exception(e);
}

} // namespace plat
