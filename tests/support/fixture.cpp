/*
 * Runs the program inside a test: each test gets its own copy of the delivered databases in a
 * temporary directory, with a fixed clock and computer name, and its windows are driven by
 * simulated keys and mouse. SetUp points the process-wide settings, the dialog hooks and the
 * globals dm and MainFrm at that copy, and TearDown takes them back. FailOnQtWarnings has to be
 * called before SetUp, and UseClerkScreen before the QApplication is built, since Qt picks its
 * platform there. The grid helpers count columns and rows with the fixed ones included and
 * translate them to model indexes.
 */
#include "fixture.h"

#include "common/registry.h"
#include "platform/env.h"
#include "platform/password.h"
#include "platform/settings.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool& failOnWarnings()
{
    // Inside the function, the flag is ready even for a call made while another file's statics are
    // initialised.
    static bool on = false;
    return on;
}

// Non-null while the collecting handler is installed; SetUp and TearDown test it for that.
QStringList* qtWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

void collectQtWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& text)
{
    // What the offscreen platform cannot do (a pop-up menu raises itself
    // and grabs the keyboard) is no fault of the program.
    const bool platformNote = (ctx.category && QByteArray(ctx.category).startsWith("qt.qpa")) ||
        text.startsWith(QLatin1String("This plugin does not support"));
    // Debug and info messages are not collected, but the line below still passes them on, so the
    // usual output stays complete.
    if (qtWarnings && type != QtDebugMsg && type != QtInfoMsg && !platformNote) qtWarnings->append(text);
    if (previousHandler) previousHandler(type, ctx, text);
}

} // namespace

bool FailOnQtWarnings()
{
    failOnWarnings() = true;
    return true;
}

// False when another platform was chosen or the file cannot be made. A second call is also false,
// because the variable then no longer reads plain "offscreen".
bool UseClerkScreen()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return false;
    // Static, so the file outlives this call and is still there when Qt reads it.
    static QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) return false;
    config.write(R"({"windowFrameMargins": false, "screens": [{"name": "clerk", "x": 0, "y": 0, "width": 1280,)"
                 R"( "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    return true;
}

void ProgramFixture::SetUp()
{
    if (failOnWarnings() && !qtWarnings) {
        qtWarnings = new QStringList;
        previousHandler = qInstallMessageHandler(collectQtWarnings);
    }
    tmp = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tmp->isValid());
    QDir(tmp->path()).mkpath(QStringLiteral("data"));
    for (const char* f : {"kvrdb.fdb", "rpt.mdb"}) {
        const QString src = QStringLiteral(CORVANE_DATA_DIR "/") + QLatin1String(f);
        const QString dst = dir() + QStringLiteral("data/") + QLatin1String(f);
        ASSERT_TRUE(QFile::copy(src, dst)) << "missing delivered database " << src.toStdString();
        // QFile::copy carries the permissions over, so a read-only source would give a database
        // that cannot be written.
        QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    plat::env::setProgramDir(dir());
    plat::env::setComputerName(QStringLiteral("TESTPC"));
    setNow(QStringLiteral("2024-03-05 10:20:30"));
    plat::settings::setStoreFile(dir() + QStringLiteral("settings.ini"));
    plat::ui::setTestHooks(&hooks);
    data = std::make_unique<Tdm>();
    // dm and MainFrm only borrow; the fixture's unique_ptrs own the objects.
    dm = data.get();
    state = std::make_unique<TMainFrmState>();
    MainFrm = state.get();
    // A failed ASSERT skips the test body, yet TearDown still runs, so it must cope with members
    // not yet made.
    ASSERT_TRUE(data->Connect());
    // The delivered administrator hash is costly to check; tests use a cheap one.
    db().exec(QStringLiteral("update loginuser set password=? where etypeid='00000'"),
              {plat::password::hash(QString())});
}

void ProgramFixture::TearDown()
{
    if (qtWarnings) {
        // The handler is put back before the list is read and deleted, as it writes through
        // qtWarnings.
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(qtWarnings->isEmpty()) << qtWarnings->join('\n').toStdString();
        delete qtWarnings;
        qtWarnings = nullptr;
    }
    hooks.verify(); // every scripted dialog was shown
    ClearRegistry();
    // Each global is cleared before its object dies, and the state goes before the data, the
    // reverse of SetUp.
    MainFrm = nullptr;
    state.reset();
    dm = nullptr;
    data.reset();
    plat::ui::setTestHooks(nullptr);
    plat::settings::setStoreFile(QString());
    plat::env::setProgramDir(QString());
    plat::env::setNow(QDateTime());
    plat::env::setComputerName(QString());
    // Deletes the directory, so it comes after the Tdm connected to the databases in it is gone.
    tmp.reset();
}

QString ProgramFixture::dir() const
{
    return tmp->path() + QLatin1Char('/');
}

void ProgramFixture::setNow(const QString& stamp)
{
    // A stamp in another format gives an invalid QDateTime, the same value TearDown passes.
    plat::env::setNow(QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

QString ProgramFixture::sysdata(const QString& key)
{
    return db().scalar(QStringLiteral("select subvalue from sysdata where subname=?"), {key}).toString();
}

// Focus is asked for anew at each key, so the window's own handling of Return decides which field
// gets the next text. An empty text presses just Return.
QWidget* EnterThrough(QWidget* first, const QStringList& typed)
{
    ShowActive(first);
    first->setFocus();
    for (const QString& text : typed) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    return QApplication::focusWidget();
}

void ShowActive(QWidget* w)
{
    QWidget* window = w->window();
    if (!window->isVisible()) window->show();
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        // qWaitForWindowActive takes a window whose transient parent is
        // active for active: wait for the window itself.
        EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    }
}

bool typeInGrid(plat::StringGrid* g, int col, int row, const QString& text)
{
    ShowActive(g);
    g->setFocus();
    g->setCurrentCell(col, row);
    // The keys go in whether or not the cell takes them: a cell that is not
    // editable opens no editor, and the answer is false.
    if (text.isEmpty()) {
        // There is no key to type for an empty text, so F2 opens the editor and its content is
        // selected and deleted. Focus still on the grid means no editor opened.
        QTest::keyClick(g, Qt::Key_F2);
        if (QApplication::focusWidget() == g) return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    } else {
        // The first key goes to the grid and the later ones to the editor it opened. Characters
        // outside Latin-1 become 0 here, so they cannot be typed this way.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    return g->commitEdit();
}

void keyInGrid(plat::StringGrid* g, int col, int row, Qt::Key key)
{
    ShowActive(g);
    g->setFocus();
    g->setCurrentCell(col, row);
    // Fails if an editor or another widget took the focus when the cell became current.
    EXPECT_EQ(QApplication::focusWidget(), g);
    QTest::keyClick(g, key);
}

QPoint GridCellCenter(const plat::StringGrid& g, int col, int row)
{
    // With one fixed column and one fixed row, cell (3, 2) is model row 1, column 2. The point is
    // in the grid's own viewport, whatever pane covers it.
    return g.visualRect(g.model()->index(row - g.fixedRows(), col - g.fixedCols())).center();
}

// The point holds only in the viewport of the view returned with it. With one fixed and two frozen
// columns, column 2 gives c = 1 and lies in a frozen pane, while column 3 gives c = 2 and does
// not.
std::pair<QAbstractItemView*, QPoint> GridCellSeen(const plat::StringGrid& g, int col, int row)
{
    const int c = col - g.fixedCols(), r = row - g.fixedRows();
    QTableView* pane = nullptr;
    if (c < g.frozenColCount() && r < g.frozenRowCount())
        pane = g.frozenCornerPane();
    else if (c < g.frozenColCount())
        pane = g.frozenColumnPane();
    else if (r < g.frozenRowCount())
        pane = g.frozenRowPane();
    // The last row at the foot of the grid, while the grid shows it there.
    if (g.hasFrozenLastRow() && r == g.rowCount() - 1 - g.fixedRows() && r >= g.frozenRowCount()) {
        // The foot pane overrides the choice above, unless the last row is already among the rows
        // frozen at the top.
        QTableView* foot = c < g.frozenColCount() ? g.frozenLastRowCornerPane() : g.frozenLastRowPane();
        if (foot && foot->isVisible()) pane = foot;
    }
    // A pane that is absent or hidden leaves the cell to the grid itself.
    QAbstractItemView* v =
        pane && pane->isVisible() ? static_cast<QAbstractItemView*>(pane) : const_cast<plat::StringGrid*>(&g);
    return {v, v->visualRect(v->model()->index(r, c)).center()};
}

void ClickCell(plat::StringGrid& g, int col, int row)
{
    const auto [v, at] = GridCellSeen(g, col, row);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
}

void DoubleClickCell(plat::StringGrid& g, int col, int row)
{
    const auto [v, at] = GridCellSeen(g, col, row);
    // The plain click lets the grid finish what it does on a first click before the double click
    // arrives.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
}

bool GridMenuItem(plat::StringGrid& g, int col, int row, const QString& item)
{
    const auto [v, at] = GridCellSeen(g, col, row);
    QTest::mouseClick(v->viewport(), Qt::RightButton, {}, at);
    // QTest's right click brings no context menu event, so it is sent by hand. The menu must be
    // opened without blocking, or sendEvent would not return until it closed.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(v->viewport(), &e);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    // Down is pressed at most once per action, so an item that is not there ends the search. The
    // text must match exactly, any "&" included.
    for (int i = 0; i < menu->actions().size() && (!menu->activeAction() || menu->activeAction()->text() != item); ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    if (!menu->activeAction() || menu->activeAction()->text() != item) {
        // Closed so that no popup is left to catch the input of later steps.
        menu->close();
        return false;
    }
    QTest::keyClick(menu, Qt::Key_Return);
    return true;
}

std::pair<int, int> GridCellAt(const plat::StringGrid& g, QPoint at)
{
    QWidget* w = g.childAt(at);
    // Climbs from the deepest child to a view's direct child, so a point on an open cell editor
    // still leads to the viewport. Scroll bars end at a widget that is not the viewport, and
    // headers yield no valid index; both give {-1, -1}.
    while (w && !qobject_cast<QAbstractItemView*>(w->parentWidget()) && w != &g)
        w = w->parentWidget();
    auto* view = w ? qobject_cast<QAbstractItemView*>(w->parentWidget()) : nullptr;
    if (!view || w != view->viewport()) return {-1, -1};
    const QModelIndex i = view->indexAt(view->viewport()->mapFrom(&g, at));
    if (!i.isValid()) return {-1, -1};
    return {i.column() + g.fixedCols(), i.row() + g.fixedRows()};
}

void typeDateField(QWidget* field, const QString& text)
{
    ShowActive(field);
    field->setFocus();
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    // Tab moves the focus on, so the field sees its entry as finished.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}
