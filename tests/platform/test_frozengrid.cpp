// Frozen rows and columns of the string grid on a shown window of the real
// screen size: scrolled with the wheel and the keys, the frozen cells stay
// where they were, line up with the rows and columns that scroll, take
// clicks and edits, and keep their titles.
#include "../support/fixture.h"
#include "platform/stringgrid.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using plat::StringGrid;

constexpr int kCols = 31, kRows = 202; // with the number column and the title row

class FrozenGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1280, 800);
        new QVBoxLayout(&window);
        // The first two body rows and the two columns after the numbers.
        makeGrid(kRows, 2, 2);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        g->setFocus();
    }
    // A grid of `rows` rows (the title row with them) in place of the one
    // shown, cells "column-row", frozen as given.
    void makeGrid(int rows, int frozenRows, int frozenCols)
    {
        delete g;
        g = new StringGrid(&window);
        window.layout()->addWidget(g);
        g->setColCount(kCols);
        g->setRowCount(rows);
        g->setCell(0, 0, QStringLiteral("序号"));
        for (int c = 1; c < kCols; ++c) {
            g->setCell(c, 0, QStringLiteral("列%1").arg(c));
            g->setColWidth(c, 90);
        }
        for (int r = 1; r < rows; ++r) {
            g->setCell(0, r, QString::number(r));
            for (int c = 1; c < kCols; ++c)
                g->setCell(c, r, QStringLiteral("%1-%2").arg(c).arg(r));
        }
        g->setColWidth(2, 120);
        g->setFrozen(frozenRows, frozenCols);
        g->setEditable(true);
        g->show();
        window.layout()->activate();
    }

    // The grid cell (col, row) shown at a point of the grid, whichever pane
    // shows it; (-1, -1) for none.
    std::pair<int, int> cellAt(QPoint at) const { return GridCellAt(*g, at); }
    // A point of the grid inside its viewport.
    QPoint inView(int x, int y) const { return g->viewport()->geometry().topLeft() + QPoint(x, y); }

    void wheel(QPoint angle)
    {
        const QPointF at = g->viewport()->rect().center();
        QWheelEvent e(at, g->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &e);
    }

    QDialog window;
    StringGrid* g = nullptr;
};

TEST_F(FrozenGrid, FrozenCellsStayWhenScrolledBothWays)
{
    const int frozenW = 90 + 120, frozenH = 2 * g->defaultRowHeight();
    ASSERT_TRUE(g->frozenColumnPane() && g->frozenRowPane() && g->frozenCornerPane());
    EXPECT_EQ(g->frozenColumnPane()->width(), frozenW);
    EXPECT_EQ(g->frozenRowPane()->height(), frozenH);

    // Down with the wheel and the keys, right with the keys.
    for (int i = 0; i < 10; ++i)
        wheel(QPoint(0, -120));
    EXPECT_GT(g->verticalScrollBar()->value(), 200);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(g->frozenColumnPane()->width() + 20, 300));
    const int clickedRow = g->currentRow();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(g, Qt::Key_Down);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(g, Qt::Key_Right);
    EXPECT_EQ(g->currentRow(), clickedRow + 20);
    EXPECT_EQ(g->currentCol(), 23);
    const int dx = g->horizontalScrollBar()->value(), dy = g->verticalScrollBar()->value();
    ASSERT_GT(dx, 500);
    ASSERT_GT(dy, 200);

    // The corner: body rows 1 and 2 of columns 1 and 2.
    EXPECT_EQ(cellAt(inView(5, 5)), std::make_pair(1, 1));
    EXPECT_EQ(cellAt(inView(frozenW - 5, frozenH - 5)), std::make_pair(2, 2));
    // Frozen columns beside the rows that scrolled, on the same line.
    for (int y : {frozenH + 3, 300, g->viewport()->height() - 3}) {
        const int row = g->rowAt(y) + g->fixedRows();
        EXPECT_EQ(cellAt(inView(40, y)), std::make_pair(1, row)) << y;
        EXPECT_EQ(cellAt(inView(frozenW + 40, y)).second, row) << y;
        EXPECT_GT(row, 8);
    }
    // Frozen rows above the columns that scrolled, in line with them.
    for (int x : {frozenW + 3, 700, g->viewport()->width() - 3}) {
        const int col = g->columnAt(x) + g->fixedCols();
        EXPECT_EQ(cellAt(inView(x, 5)), std::make_pair(col, 1)) << x;
        EXPECT_EQ(cellAt(inView(x, frozenH + 40)).first, col) << x;
        EXPECT_GT(col, 6);
    }
    // The titles of the frozen columns stay over them; the others scrolled.
    QHeaderView* titles = g->frozenColumnPane()->horizontalHeader();
    EXPECT_TRUE(titles->isVisible());
    EXPECT_EQ(titles->height(), g->horizontalHeader()->height());
    EXPECT_EQ(titles->logicalIndexAt(5), 0);
    EXPECT_EQ(titles->logicalIndexAt(frozenW - 5), 1);
    EXPECT_GT(g->horizontalHeader()->logicalIndexAt(frozenW + 5), 5);
    // The row numbers of the frozen rows stay beside them.
    EXPECT_EQ(g->frozenRowPane()->verticalHeader()->width(), g->verticalHeader()->width());
    EXPECT_EQ(g->frozenRowPane()->x(), g->verticalHeader()->x());

    // Left again with the keys: a column that scrolled under the frozen
    // ones comes out right of them; the frozen ones never scroll.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(g, Qt::Key_Left);
    EXPECT_EQ(g->currentCol(), 3);
    EXPECT_GE(g->visualRect(g->currentIndex()).left(), frozenW);
    const int back = g->horizontalScrollBar()->value();
    QTest::keyClick(g, Qt::Key_Left);
    EXPECT_EQ(g->currentCol(), 2);
    EXPECT_EQ(g->horizontalScrollBar()->value(), back);

    // A click on a frozen cell makes it current and scrolls nothing.
    const QPoint at = inView(40, 200);
    const int row = cellAt(at).second;
    QWidget* pane = g->childAt(at);
    QTest::mouseClick(pane, Qt::LeftButton, {}, pane->mapFrom(g, at));
    EXPECT_EQ(g->currentCol(), 1);
    EXPECT_EQ(g->currentRow(), row);
    EXPECT_EQ(g->horizontalScrollBar()->value(), back);
    EXPECT_TRUE(g->hasFocus());
}

TEST_F(FrozenGrid, FrozenCellsAreEditedWithKeys)
{
    std::vector<std::pair<int, int>> edited;
    QObject::connect(g, &StringGrid::cellEdited, [&](int c, int r) { edited.emplace_back(c, r); });
    g->horizontalScrollBar()->setValue(600);
    g->setCurrentCell(2, 30);
    // Typing opens the editor over the frozen cell, in its pane.
    QTest::keyClicks(g, QStringLiteral("a"));
    QWidget* editor = g->cellEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClicks(editor, QStringLiteral("b"));
    EXPECT_TRUE(g->frozenColumnPane()->isAncestorOf(editor));
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(g->cell(2, 30), "ab");
    EXPECT_EQ(edited, (std::vector<std::pair<int, int>>{{2, 30}}));
    EXPECT_EQ(g->cellEditor(), nullptr);
    EXPECT_TRUE(g->hasFocus());
    // Keys from the pane's editor reach the grid: Down moves on.
    QTest::keyClicks(g, QStringLiteral("c"));
    ASSERT_TRUE(g->cellEditor());
    QTest::keyClick(g->cellEditor(), Qt::Key_Down);
    EXPECT_EQ(g->currentRow(), 31);
    EXPECT_EQ(g->cell(2, 30), "c");
    // commitEdit reads an editor open in a pane too.
    QTest::keyClick(g, Qt::Key_F2);
    ASSERT_TRUE(g->cellEditor());
    qobject_cast<QLineEdit*>(g->cellEditor())->setText(QStringLiteral("d"));
    EXPECT_TRUE(g->commitEdit());
    EXPECT_EQ(g->cell(2, 31), "d");
    EXPECT_EQ(g->horizontalScrollBar()->value(), 600);
}

// A click on the current cell schedules its editor for a moment later; keys
// typed before then open it at once and are kept, in a frozen pane and in
// the cells that scroll, and no second editor opens afterwards.
TEST_F(FrozenGrid, KeysTypedRightAfterAClickOnTheCurrentCellAreKept)
{
    const struct {
        int col, row;
    } cells[] = {{2, 5}, {6, 5}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.col);
        g->setCurrentCell(c.col, c.row);
        ClickCell(*g, c.col, c.row);
        for (char k : {'a', 'b'})
            QTest::keyClick(QApplication::focusWidget(), k);
        ASSERT_TRUE(g->cellEditor());
        QTest::keyClick(g->cellEditor(), Qt::Key_Return);
        EXPECT_EQ(g->cell(c.col, c.row), "ab");
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        EXPECT_EQ(g->cellEditor(), nullptr);
        EXPECT_TRUE(g->hasFocus());
    }
}

TEST_F(FrozenGrid, PanesFollowWidthsHiddenColumnsAndRows)
{
    // A frozen column hidden and one widened: the panes and the band follow.
    g->setColWidth(1, 0);
    g->setColWidth(2, 150);
    EXPECT_EQ(g->frozenColumnPane()->width(), 150);
    EXPECT_EQ(g->frozenCornerPane()->width(), 150);
    EXPECT_EQ(cellAt(inView(5, 100)).first, 2);
    // A wider column out of the band lines up in the row pane too.
    g->setColWidth(5, 300);
    g->horizontalScrollBar()->setValue(100);
    for (int x : {400, 700}) {
        const int col = g->columnAt(x) + g->fixedCols();
        EXPECT_EQ(cellAt(inView(x, 5)).first, col) << x;
    }
    // A column's own delegate edits its frozen cells too.
    auto* delegate = new QStyledItemDelegate(g);
    g->setItemDelegateForColumn(1, delegate);
    EXPECT_EQ(g->frozenColumnPane()->itemDelegateForColumn(1), delegate);
    EXPECT_EQ(g->frozenCornerPane()->itemDelegateForColumn(1), delegate);
    // A reload keeps the frozen rows and columns.
    std::vector<QStringList> rows(300, QStringList{QString(), QStringLiteral("x"), QStringLiteral("y")});
    g->setRows(std::move(rows));
    EXPECT_EQ(g->frozenColumnPane()->width(), 150);
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    const int y = g->viewport()->height() - 5;
    EXPECT_EQ(cellAt(inView(5, y)).second, g->rowAt(y) + 1);
    EXPECT_EQ(cellAt(inView(5, y)).first, 2);
}

// Frozen columns alone, as the bill windows have them: the view scrolls up
// and down by pixel as the pane does, so both show the same rows wherever
// the wheel, the scroll bar or the keys leave them.
TEST_F(FrozenGrid, FrozenColumnsStayWithTheirRowsOnLongGrids)
{
    for (int lines : {70, 500}) {
        SCOPED_TRACE(lines);
        makeGrid(lines + 1, 0, 2);
        g->setFocus();
        g->verticalScrollBar()->setValue(0);
        g->setCurrentCell(5, 1);
        const int frozenW = g->frozenColumnPane()->width();
        ASSERT_EQ(frozenW, 90 + 120);
        QScrollBar* bar = g->verticalScrollBar();
        const int rowH = g->defaultRowHeight();
        // Every shown row: its frozen cell and the cell beside it, read at
        // its top and bottom pixel lines, and the current cell in view.
        auto inStep = [&](const char* how, bool currentInView) {
            SCOPED_TRACE(how);
            int checked = 0;
            for (int top = g->rowViewportPosition(g->rowAt(0)); top < g->viewport()->height(); top += rowH) {
                const int row = g->rowAt(std::max(top, 0) + 1) + g->fixedRows();
                for (int y : {top + 1, top + rowH - 2}) {
                    if (y < 0 || y >= g->viewport()->height()) continue;
                    ASSERT_EQ(cellAt(inView(40, y)), std::make_pair(1, row)) << y;
                    ASSERT_EQ(cellAt(inView(frozenW + 40, y)).second, row) << y;
                    ++checked;
                }
            }
            EXPECT_GT(checked, 30);
            if (currentInView) {
                const QRect cur = g->visualRect(g->currentIndex());
                EXPECT_GE(cur.top(), 0);
                EXPECT_LE(cur.bottom(), g->viewport()->height());
            }
        };
        inStep("start", true);

        // The wheel: whole rows at a notch, both ways.
        wheel(QPoint(0, -120));
        EXPECT_EQ(bar->value() % rowH, 0);
        EXPECT_GE(bar->value(), rowH);
        for (int i = 0; i < 12; ++i)
            wheel(QPoint(0, -120));
        EXPECT_GT(bar->value(), 20 * rowH);
        inStep("wheel down", false);
        for (int i = 0; i < 5; ++i)
            wheel(QPoint(0, 120));
        inStep("wheel up", false);

        // The scroll bar: clicked below its handle, and dragged to the end.
        const int before = bar->value();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
        EXPECT_GT(bar->value(), before);
        inStep("scroll bar page", false);
        bar->setSliderPosition(bar->maximum());
        inStep("scroll bar end", false);

        // The keys: to the last row, up again one by one, a page up.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(frozenW + 40, 5));
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(g->currentRow(), lines);
        inStep("last row", true);
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(g, Qt::Key_Up);
            const QRect cur = g->visualRect(g->currentIndex());
            ASSERT_GE(cur.top(), 0) << i;
        }
        EXPECT_EQ(g->currentRow(), lines - 30);
        inStep("up 30", true);
        QTest::keyClick(g, Qt::Key_PageUp);
        inStep("page up", true);
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(g, Qt::Key_Down);
            const QRect cur = g->visualRect(g->currentIndex());
            ASSERT_LE(cur.bottom(), g->viewport()->height()) << i;
        }
        inStep("down 40", true);
    }
}

// A total row at the foot of a long grid: however the grid is scrolled, the
// row is shown whole above the horizontal scroll bar, each cell under its
// column's title and beside the frozen ones; the rows scroll out from under
// it, and at the end the grid shows it in its place.
TEST_F(FrozenGrid, TotalRowStaysInViewAboveTheScrollBar)
{
    const struct {
        int lines, frozenRows, frozenCols;
    } cases[] = {{70, 0, 2}, {200, 2, 2}, {70, 0, 0}, {12, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, frozen " << c.frozenRows << "x" << c.frozenCols);
        makeGrid(c.lines + 1, c.frozenRows, c.frozenCols);
        const int last = c.lines;
        g->setCell(0, last, QStringLiteral("合计"));
        for (int col = 1; col < kCols; ++col)
            g->setCell(col, last, QStringLiteral("T%1").arg(col));
        g->setTotalRow(true);
        ASSERT_TRUE(g->frozenLastRowPane());
        EXPECT_EQ(bool(g->frozenLastRowCornerPane()), c.frozenCols > 0);
        g->setFocus();
        QCoreApplication::processEvents();
        QScrollBar* across = g->horizontalScrollBar();
        ASSERT_TRUE(across->isVisible());
        const int rowH = g->defaultRowHeight();
        const int frozenW = c.frozenCols ? g->frozenColumnPane()->width() : 0;
        const bool fits = (c.lines + 1) * rowH < g->viewport()->height();

        // The column shown at x of the viewport, by the titles over it.
        auto titleAt = [&](int x) {
            return (x < frozenW ? g->frozenColumnPane()->columnAt(x) : g->columnAt(x)) + g->fixedCols();
        };
        // Along the total row's top and bottom pixel lines, every column
        // shows its total; the row is whole within the viewport and above the
        // scroll bar; the line above it is another row.
        auto totalInView = [&](const char* how) {
            SCOPED_TRACE(how);
            const auto [v, at] = GridCellSeen(*g, 1, last);
            const QRect viewG(g->viewport()->mapToGlobal(QPoint()), g->viewport()->size());
            const QPoint cellAtG = v->viewport()->mapToGlobal(v->visualRect(v->model()->index(last - 1, 0)).topLeft());
            const QRect cellG(viewG.x(), cellAtG.y(), 1, rowH);
            EXPECT_TRUE(viewG.contains(cellG)) << cellG.y() << " in " << viewG.y() << "+" << viewG.height();
            EXPECT_LT(cellG.bottom(), across->mapToGlobal(QPoint()).y());
            const int top = g->viewport()->mapFromGlobal(cellG.topLeft()).y();
            int checked = 0;
            for (int x = 3; x < g->viewport()->width(); x += 37)
                for (int y : {top, top + rowH - 1}) {
                    const int col = titleAt(x);
                    ASSERT_EQ(cellAt(inView(x, y)), std::make_pair(col, last)) << x << "," << y;
                    ASSERT_EQ(g->cell(col, last), QStringLiteral("T%1").arg(col));
                    ++checked;
                }
            EXPECT_GT(checked, 40);
            if (top > g->frozenRowCount() * rowH) EXPECT_NE(cellAt(inView(frozenW + 5, top - 1)).second, last);
            // The row title beside it.
            if (g->frozenLastRowPane()->isVisible())
                EXPECT_EQ(g->frozenLastRowPane()->verticalHeader()->width(), g->verticalHeader()->width());
        };
        totalInView("start");
        EXPECT_EQ(g->frozenLastRowPane()->isVisible(), !fits);
        if (fits) continue;

        for (int i = 0; i < 3; ++i)
            wheel(QPoint(0, -120));
        ClickCell(*g, 4, g->rowAt(100) + g->fixedRows());
        for (int i = 0; i < 15; ++i)
            QTest::keyClick(g, Qt::Key_Right);
        ASSERT_GT(across->value(), 500);
        totalInView("scrolled right and down");
        across->setSliderPosition(across->maximum());
        totalInView("scroll bar at its end");

        // A click on a total cell makes it current, as on any row.
        ClickCell(*g, 20, last);
        EXPECT_EQ(g->currentRow(), last);
        EXPECT_EQ(g->currentCol(), 20);

        // To the end: the grid shows the row in its place, the pane goes.
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(g->currentRow(), last);
        EXPECT_FALSE(g->frozenLastRowPane()->isVisible());
        totalInView("at the end");
        // Up and down again with the keys: the current row is never under
        // the total row.
        const int paneTop = g->viewport()->height() - rowH;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(g, Qt::Key_Up);
            ASSERT_LT(g->visualRect(g->currentIndex()).bottom(), paneTop) << i;
        }
        totalInView("up 40");
        for (int i = 0; i < 39; ++i) {
            QTest::keyClick(g, Qt::Key_Down);
            ASSERT_LT(g->visualRect(g->currentIndex()).bottom(), paneTop) << i;
            ASSERT_GE(g->visualRect(g->currentIndex()).top(), c.frozenRows * rowH) << i;
        }
        totalInView("down 39");
        QTest::keyClick(g, Qt::Key_PageUp);
        QTest::keyClick(g, Qt::Key_PageDown);
        EXPECT_LT(g->visualRect(g->currentIndex()).bottom(), paneTop);
        totalInView("page up and down");

        // Sorted by a title, the total stays last and at the foot.
        plat::sortGridColumn(g, 3, false, true);
        EXPECT_EQ(g->cell(0, last), QStringLiteral("合计"));
        totalInView("sorted");
    }
}

TEST_F(FrozenGrid, Screenshot)
{
    g->setCell(3, 0, QStringLiteral("合并的标题"));
    g->horizontalScrollBar()->setValue(700);
    g->verticalScrollBar()->setValue(900);
    g->setCurrentCell(6, 40);
    const QString dir = qEnvironmentVariable("CORVANE_GRID_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP() << "CORVANE_GRID_SHOTS not set";
    EXPECT_TRUE(window.grab().save(QDir(dir).filePath(QStringLiteral("frozengrid.png"))));
}

} // namespace
