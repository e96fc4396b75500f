#include "threads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProxyStyle>
#include <QSemaphore>
#include <QStyleOptionProgressBar>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
#endif

namespace {

int g_poolThreads = 0;

// Waits until the system has taken back the ended thread `tid`: for a moment
// after its join a thread still counts against the process limit, and a
// start then would be refused.
void awaitTakenBack(pid_t tid)
{
    const QByteArray task = "/proc/self/task/" + QByteArray::number(tid);
    QElapsedTimer waited;
    waited.start();
    struct stat st;
    while (::stat(task.constData(), &st) == 0 && waited.elapsed() < 1000)
        sched_yield();
}

// How many threads the system grants the process at once, up to `most`:
// each is held until the last could start or was refused, then all end and
// are taken back.
int grantedThreads(int most)
{
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    std::vector<pid_t> tids(size_t(most), 0);
    std::vector<std::thread> held;
    held.reserve(size_t(most));
    for (int i = 0; i < most; ++i) {
        try {
            held.emplace_back([&, i] {
                tids[size_t(i)] = ::gettid();
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return ended; });
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    {
        std::lock_guard lock(m);
        ended = true;
    }
    cv.notify_all();
    for (std::thread& t : held)
        t.join();
    for (size_t i = 0; i < held.size(); ++i)
        awaitTakenBack(tids[i]);
    return int(held.size());
}

// Starts up to `count` threads of the pool, each only after a thread was
// seen to start, and keeps them: they never expire, and the most the pool
// runs is the threads it has, so it never starts another. Each first task
// holds its thread until all are started, so that the pool makes a new
// thread for the next. The threads that run.
int keepPoolThreads(QThreadPool* pool, int count)
{
    pool->setExpiryTimeout(-1);
    auto hold = std::make_shared<QSemaphore>();
    auto running = std::make_shared<QSemaphore>();
    int started = 0;
    int missing = 0; // refused after all (another process took the room), or slow to start
    for (int i = 0; i < count; ++i) {
        if (grantedThreads(1) == 0) break;
        pool->setMaxThreadCount(started + 1);
        pool->start([hold, running] {
#if defined(__SANITIZE_THREAD__)
            // Under ThreadSanitizer: the pool runs Qt's own tasks only, handed
            // over and waited for through atomics inside Qt's libraries, which
            // are not built with the sanitizer; it would report the tasks'
            // memory as raced. The pool's threads, kept for the whole run, are
            // left unchecked; every other thread is checked.
            __tsan_ignore_thread_begin();
#endif
            running->release();
            hold->acquire();
        });
        if (!running->tryAcquire(1, 5000)) {
            missing = 1;
            break;
        }
        ++started;
    }
    // A thread the pool holds without running counts as busy for ever: the
    // limit keeps room for it so the others still take work.
    pool->setMaxThreadCount(std::max(started + missing, 1));
    hold->release(started + missing);
    return started;
}

// Progress bars of plain fills: Qt's own drawing of them (wide antialiased
// stripes) is a fill Qt hands to the pool in parts.
class PlainProgressStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (bar && element == CE_ProgressBarGroove) {
            const QRect r = bar->rect;
            painter->fillRect(r, bar->palette.color(QPalette::Mid));
            painter->fillRect(r.adjusted(1, 1, -1, -1), bar->palette.color(QPalette::Base));
            return;
        }
        if (bar && element == CE_ProgressBarContents) {
            painter->fillRect(doneRect(*bar), bar->palette.color(QPalette::Highlight));
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    static QRect doneRect(const QStyleOptionProgressBar& bar)
    {
        const qint64 range = qint64(bar.maximum) - bar.minimum;
        if (range <= 0 || bar.progress <= bar.minimum) return {};
        const qint64 done = std::min<qint64>(qint64(bar.progress) - bar.minimum, range);
        QRect r = bar.rect.adjusted(1, 1, -1, -1);
        if (bar.state & State_Horizontal) {
            const int w = int(r.width() * done / range);
            if (bar.invertedAppearance != (bar.direction == Qt::RightToLeft))
                r.setLeft(r.right() + 1 - w);
            else
                r.setWidth(w);
        } else {
            const int h = int(r.height() * done / range);
            if (bar.invertedAppearance)
                r.setHeight(h);
            else
                r.setTop(r.bottom() + 1 - h);
        }
        return r;
    }
};

} // namespace

namespace plat {

bool ReadyQtThreadPool(int keep)
{
    static bool ready = false;
    if (ready) return g_poolThreads > 0;
    ready = true;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int wanted = std::max(pool->maxThreadCount(), 1);
    // Under a limit, half the threads the system grants go to the pool and
    // the rest, `keep` at least, stay for the program's own; with no limit,
    // as many as cores.
    keep = std::max(keep, 0);
    const int granted = grantedThreads(2 * wanted + keep);
    const int forPool = std::min({wanted, std::max(granted / 2, 1), granted - keep});
    if (forPool > 0) g_poolThreads = keepPoolThreads(pool, forPool);
    if (g_poolThreads > 0) return true;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setStyle(new PlainProgressStyle(QApplication::style()->name()));
    return false;
}

int QtPoolThreads()
{
    return g_poolThreads;
}

bool ThreadsGranted(int count)
{
    return count <= 0 || grantedThreads(count) >= count;
}

QString NoThreadText()
{
    return QStringLiteral("系统不允许本程序启动线程（已到进程的线程数上限），程序无法运行。");
}

} // namespace plat
