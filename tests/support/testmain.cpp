// Test entry: a headless application object, dialog script failures as test
// failures, then every test.
#include "platform/password.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Settings that a test does not keep in a file of its own stay out of
    // the user's: every run has a configuration folder of its own.
    QTemporaryDir config;
    if (config.isValid()) qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    plat::password::setCheapCost(true);
    plat::installChineseQt(&app);
    plat::installKeyboardConventions(&app);
    plat::ui::setTestFailureReporter([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
