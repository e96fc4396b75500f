// Every designer test starts with the editor options at their defaults, as
// a newly started program has them. Tests then pass in any order.
// The headless screen is an author's 1280 x 800 one.
#include "designer/qeleditoptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FreshDesignerState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QelEditorOptions().SetDefaults();
    }
};

// Runs before the application object is made.
const bool screenSet = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return false;
    static QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) return false;
    config.write(R"({"windowFrameMargins": false, "screens": [{"name": "author", "x": 0, "y": 0, "width": 1280, "height": 800,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    return true;
}();

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDesignerState);
    return true;
}();

} // namespace
