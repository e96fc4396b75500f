#pragma once
// A temporary program folder with copies of the delivered databases, a set
// clock and computer name, the test hooks, the data module and the state.
// Dialogs a test expects go into hooks' script; TearDown fails the test for
// any scripted dialog that was not shown.

#include "common/datamodule.h"
#include "common/mainstate.h"
#include "platform/ui.h"
#include "printers.h"

#include <QPoint>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <utility>


// Makes every ProgramFixture test of the test program fail on a warning Qt
// prints while it runs (the offscreen platform's notes aside). A test
// program turns it on from a static initializer; returns true.
bool FailOnQtWarnings();

// Gives the offscreen platform one screen of 1280×800, a clerk's. A test
// program calls it from a static initializer, before the application
// object is made; returns whether it did.
bool UseClerkScreen();

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Paths inside the temporary program folder.
    QString dir() const;
    QString path(const QString& rel) const { return dir() + rel; }
    // The working database.
    plat::Database& db() { return data->adocon; }
    // Sets the clock ("YYYY-MM-DD HH:MM:SS").
    void setNow(const QString& stamp);
    // Reads one sysdata value.
    QString sysdata(const QString& key);

    std::unique_ptr<QTemporaryDir> tmp;
    plat::ui::TestHooks hooks;
    std::unique_ptr<Tdm> data;
    std::unique_ptr<TMainFrmState> state;
};

class QAbstractItemView;
namespace plat {
class StringGrid;
}

// Shows the window of `w` and makes it the active one.
void ShowActive(QWidget* w);
// Walks an editor's Enter chain as a clerk does, on the shown, active
// window: from `first` each text typed over its field and Enter after it.
// The widget that has the focus after the last Enter.
QWidget* EnterThrough(QWidget* first, const QStringList& typed);
// Types the text into the grid's cell as a clerk does, on the shown,
// active window: the cell made current, the text typed over it (an empty
// text deletes it through F2) and the editor left as a click elsewhere
// leaves it. False when the cell takes no typing.
bool typeInGrid(plat::StringGrid* g, int col, int row, const QString& text);
// Presses the key in the grid's cell (col, row) on the shown, active
// window, the grid focused, as a clerk does.
void keyInGrid(plat::StringGrid* g, int col, int row, Qt::Key key);

// The centre of a grid cell in its viewport, and a double-click on it as
// the mouse gives one (a click, then the second press), where the clerk
// sees the cell: a frozen one in its own pane.
QPoint GridCellCenter(const plat::StringGrid& g, int col, int row);
void DoubleClickCell(plat::StringGrid& g, int col, int row);
// A click on the cell where the clerk sees it.
void ClickCell(plat::StringGrid& g, int col, int row);
// The view that shows the cell (the grid or a frozen pane) and the cell's
// centre in that view's viewport.
std::pair<QAbstractItemView*, QPoint> GridCellSeen(const plat::StringGrid& g, int col, int row);
// A right click on the cell where the clerk sees it, and the item of the
// pop-up menu that opens chosen with the keyboard; false when no menu
// opened or it has no such item.
bool GridMenuItem(plat::StringGrid& g, int col, int row, const QString& item);
// The grid cell (col, row) shown at a point of the grid (in its own
// coordinates), in whichever pane shows it: the frozen panes lie over the
// view. (-1, -1) where no cell is shown.
std::pair<int, int> GridCellAt(const plat::StringGrid& g, QPoint at);

// Types the text into the date field of a shown window as a clerk does:
// the field entered, the keys typed, Tab to leave it.
void typeDateField(QWidget* field, const QString& text);

// A temporary folder only, with no database (platform tests).
class TempDirFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
    // An empty file in the folder (an empty database opens on it); its path.
    QString emptyFile(const QString& rel) const
    {
        QFile f(path(rel));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << rel.toStdString();
        return f.fileName();
    }
    QTemporaryDir tmp;
};
