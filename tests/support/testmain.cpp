// Test entry: a headless application object, dialog script failures as test
// failures, then every test.
#include "platform/password.h"
#include "platform/threads.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();

namespace {

// Under ThreadSanitizer (scripts/tsan.sh): Qt's global thread pool runs
// Qt's own tasks only (the raster engine's long span fills, smooth scaling
// of large images); no code of ours puts a task on it. Qt hands each task
// over and waits for it with QSemaphore and QWaitCondition, whose fast paths
// are atomics inside Qt's libraries, which are not built with the
// sanitizer: it would report the tasks' memory as raced between the pool's
// threads and the painting thread. Every thread of the pool is made now,
// kept for the whole run, and ignored by the sanitizer; every other thread
// (the drawing runs are std::threads) is checked.
void ignoreQtPoolThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    QSemaphore started, go, finished;
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            __tsan_ignore_thread_begin();
            started.release();
            go.acquire(); // each task holds its own thread until all started
            finished.release();
        });
    started.acquire(threads);
    go.release(threads);
    finished.acquire(threads);
}

} // namespace
#endif

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Settings that a test does not keep in a file of its own stay out of
    // the user's: every run has a configuration folder of its own.
    QTemporaryDir config;
    if (config.isValid()) qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    plat::ReadyQtThreadPool();
    plat::password::setCheapCost(true);
    plat::installChineseQt(&app);
    plat::installKeyboardConventions(&app);
    plat::installPlainTextLabels(&app);
#if defined(__SANITIZE_THREAD__)
    ignoreQtPoolThreads();
#endif
    plat::ui::setTestFailureReporter([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
