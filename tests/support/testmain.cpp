// Test entry: a headless application object, dialog script failures as test
// failures, then every test.
#include "platform/password.h"
#include "platform/ui.h"
#include "platform/widgets.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    plat::password::setCheapCost(true);
    plat::installChineseQt(&app);
    plat::installKeyboardConventions(&app);
    plat::ui::setTestFailureReporter([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
