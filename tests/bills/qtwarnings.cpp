// The bill windows print no Qt warning in any test, and show on a screen of
// 1280×800 as a clerk's.
#include "../support/fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
const bool failOnQtWarnings = FailOnQtWarnings();

// Runs before the application object is made.
const bool screenSet = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return false;
    static QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) return false;
    config.write(R"({"windowFrameMargins": false, "screens": [{"name": "clerk", "x": 0, "y": 0, "width": 1280,)"
                 R"( "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    return true;
}();
} // namespace
