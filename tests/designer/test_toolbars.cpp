// Window places under "Form\" and the tool bars read from "ToolBar\".
#include "../support/fixture.h"
#include "designer/qeltoolbars.h"
#include "platform/settings.h"
#include "report/common/qelsettings.h"

#include <QMainWindow>

using namespace Qt::StringLiterals;

namespace {

// Gives each test a settings store in its own temporary folder. The base set-up runs first, so
// path() is asked for only once the fixture is prepared.
class PlacementTest : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        plat::settings::setStoreFile(path(u"store.ini"_s));
    }
    void TearDown() override { plat::settings::setStoreFile(QString()); }
};

TEST_F(PlacementTest, FormPlaceSavedAndRestored)
{
    QMainWindow a;
    a.setGeometry(40, 50, 300, 200);
    a.show();
    SaveFormPlacement(&a);
    // The key is built from the window's class name, not from the instance, so b below finds what
    // a saved.
    const QString key = u"Form\\QMainWindow"_s;
    EXPECT_EQ(QelRegValue(key, u"XPosition"_s).toInt(), 40);
    EXPECT_EQ(QelRegValue(key, u"Height"_s).toInt(), 200);
    EXPECT_EQ(QelRegValue(key, u"Maximized"_s).toBool(), false);

    // Starts from a different geometry, so the match at the end can only come from the store.
    QMainWindow b;
    b.setGeometry(0, 0, 100, 100);
    RestoreFormPlacement(&b);
    EXPECT_EQ(b.geometry(), QRect(40, 50, 300, 200));
}

TEST_F(PlacementTest, MaximizedAndMissingValues)
{
    const QString key = u"Form\\QMainWindow"_s;
    {
        QMainWindow w; // nothing stored: a maximised window stays so
        w.setWindowState(Qt::WindowMaximized);
        RestoreFormPlacement(&w);
        EXPECT_TRUE(w.isMaximized());
    }
    QelRegSetValue(key, u"Width"_s, 333);
    {
        QMainWindow w; // only the width stored: the rest keeps the current
        w.setGeometry(10, 20, 100, 100);
        RestoreFormPlacement(&w);
        EXPECT_EQ(w.geometry(), QRect(10, 20, 333, 100));
    }
    // The width of 333 from the step before is still stored. A stored false now overrules the
    // maximised state that survived in the first block.
    QelRegSetValue(key, u"Maximized"_s, false);
    QelRegSetValue(key, u"XPosition"_s, 5);
    {
        QMainWindow w;
        w.setWindowState(Qt::WindowMaximized);
        RestoreFormPlacement(&w);
        EXPECT_FALSE(w.isMaximized());
        EXPECT_EQ(w.geometry().x(), 5);
        EXPECT_EQ(w.geometry().width(), 333);
    }
}

TEST_F(PlacementTest, ToolBarsReadTheirDockAndVisibility)
{
    QMainWindow w;
    auto* edit = new TQelToolBar(u"编辑"_s, &w);
    edit->setObjectName(u"EditBar"_s);
    auto* format = new TQelToolBar(u"格式"_s, &w);
    format->setObjectName(u"FormatBar"_s);
    auto* palette = new TQelToolBar(u"控件"_s, &w);
    palette->setObjectName(u"PaletteBar"_s);
    palette->SetCanFloat(false);
    w.addToolBar(Qt::TopToolBarArea, edit);
    w.addToolBar(Qt::TopToolBarArea, format);
    w.addToolBar(Qt::LeftToolBarArea, palette);
    EXPECT_TRUE(edit->CanFloat());
    EXPECT_FALSE(palette->isFloatable());

    // FormatBar moves from top to bottom. EditBar has only its visibility stored and keeps the top
    // area, and the unknown dock name leaves PaletteBar on the left.
    QelRegSetValue(u"ToolBar\\FormatBar"_s, u"DockName"_s, u"BottomDock"_s);
    QelRegSetValue(u"ToolBar\\EditBar"_s, u"isVisible"_s, false);
    QelRegSetValue(u"ToolBar\\PaletteBar"_s, u"DockName"_s, u"NoSuchDock"_s);
    // The window is shown before restoring because a child's isVisible() is true only while its
    // window is visible; isHidden() tells of an explicit hide.
    w.show();
    RestoreToolBars(&w);
    EXPECT_EQ(w.toolBarArea(edit), Qt::TopToolBarArea);
    EXPECT_TRUE(edit->isHidden());
    EXPECT_EQ(w.toolBarArea(format), Qt::BottomToolBarArea);
    EXPECT_TRUE(format->isVisible());
    EXPECT_EQ(w.toolBarArea(palette), Qt::LeftToolBarArea);
    EXPECT_TRUE(palette->isVisible());
}

} // namespace
