#include "platform/stringgrid.h"
#include "platform/ui.h"

#include <QApplication>
#include <QTest>
#include <functional>

#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using plat::StringGrid;

// Counts the model's change signals.
struct ModelSignals {
    int resets = 0, inserted = 0, removed = 0, changed = 0, header = 0;
    explicit ModelSignals(QAbstractItemModel* m)
    {
        QObject::connect(m, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(m, &QAbstractItemModel::rowsInserted, [this] { ++inserted; });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, [this] { ++removed; });
        QObject::connect(m, &QAbstractItemModel::dataChanged, [this] { ++changed; });
        QObject::connect(m, &QAbstractItemModel::headerDataChanged, [this] { ++header; });
    }
};

QString viewText(const StringGrid& g, int viewRow, int viewCol)
{
    return g.model()->index(viewRow, viewCol).data().toString();
}

// Column `col` of the body rows, top to bottom.
QStringList column(const StringGrid& g, int col)
{
    QStringList r;
    for (int row = g.fixedRows(); row < g.rowCount(); ++row)
        r << g.cell(col, row);
    return r;
}

TEST(StringGrid, CellsAndCounts)
{
    StringGrid g;
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.fixedCols(), 1);
    g.setColCount(4);
    g.setRowCount(3);
    EXPECT_EQ(g.model()->columnCount(), 3);
    EXPECT_EQ(g.model()->rowCount(), 2);

    g.setCell(1, 1, QStringLiteral("苹果"));
    g.setCell(9, 1, QStringLiteral("id-7")); // beyond colCount: kept, not shown
    EXPECT_EQ(g.cell(1, 1), "苹果");
    EXPECT_EQ(g.cell(9, 1), "id-7");
    EXPECT_EQ(g.cell(5, 1), "");
    EXPECT_EQ(g.cell(1, 2), "");
    EXPECT_EQ(viewText(g, 0, 0), "苹果");
    EXPECT_EQ(g.rowTexts(1), QStringList({"", "苹果", "", "", "", "", "", "", "", "id-7"}));
    EXPECT_EQ(g.rowTexts(2), QStringList({"", "", "", ""}));

    // Below the last row a cell reads empty. A write outside the rows or a
    // negative index is a caller's fault, which stops the program where
    // assertions are on; otherwise the write is ignored and the read empty.
    EXPECT_EQ(g.cell(1, 3), "");
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    EXPECT_DEATH(g.setCell(1, 3, QStringLiteral("x")), "out of range");
    EXPECT_DEATH(g.setCell(-1, 1, QStringLiteral("x")), "out of range");
    EXPECT_DEATH(g.cell(1, -1), "out of range");
#else
    g.setCell(1, 3, QStringLiteral("x"));
    g.setCell(-1, 1, QStringLiteral("x"));
    EXPECT_EQ(g.cell(1, 3), "");
    EXPECT_EQ(g.cell(1, -1), "");
#endif
    EXPECT_EQ(g.rowCount(), 3);

    // Growing adds empty rows; shrinking drops rows for good.
    g.setCell(2, 2, QStringLiteral("gone"));
    g.setRowCount(6);
    EXPECT_EQ(g.model()->rowCount(), 5);
    EXPECT_EQ(g.cell(1, 5), "");
    g.setRowCount(2);
    g.setRowCount(3);
    EXPECT_EQ(g.cell(2, 2), "");
    EXPECT_EQ(g.cell(9, 1), "id-7");
    g.setRowCount(0); // never below the fixed rows
    EXPECT_EQ(g.rowCount(), 1);

    // Shrinking colCount hides cells without dropping them.
    g.setRowCount(2);
    g.setCell(3, 1, QStringLiteral("c3"));
    g.setColCount(3);
    EXPECT_EQ(g.model()->columnCount(), 2);
    EXPECT_EQ(g.cell(3, 1), "c3");
    g.setColCount(4);
    EXPECT_EQ(viewText(g, 0, 2), "c3");

    g.setCell(1, 1, QStringLiteral("a"));
    g.setCell(9, 1, QStringLiteral("id"));
    g.clearRow(1);
    EXPECT_EQ(g.cell(1, 1), "");
    EXPECT_EQ(g.cell(9, 1), "");
}

TEST(StringGrid, HeadersFromFixedRowsAndColumnZero)
{
    StringGrid g;
    g.setColCount(3);
    g.setFixedRows(2);
    g.setRowCount(4);
    g.setCell(0, 0, QStringLiteral("序号"));
    g.setCell(1, 0, QStringLiteral("数量"));
    g.setCell(1, 1, QStringLiteral("进货"));
    g.setCell(2, 1, QStringLiteral("退货"));
    g.setCell(0, 2, QStringLiteral("1"));
    g.setCell(0, 3, QStringLiteral("2"));
    const QAbstractItemModel* m = g.model();
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "数量\n进货");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "\n退货");
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), "1");
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), "2");
    EXPECT_EQ(viewText(g, 0, 0), ""); // row 2 is the first body row

    g.setColWidth(0, 40);
    EXPECT_FALSE(g.verticalHeader()->isHidden());
    EXPECT_EQ(g.verticalHeader()->maximumWidth(), 40);
    g.setColWidth(0, 0);
    EXPECT_TRUE(g.verticalHeader()->isHidden());
    g.setColWidth(0, 40);
    EXPECT_FALSE(g.verticalHeader()->isHidden());

    // No fixed column: column 0 is a body column, no row header.
    g.setFixedCols(0);
    EXPECT_TRUE(g.verticalHeader()->isHidden());
    EXPECT_EQ(m->columnCount(), 3);
    EXPECT_EQ(viewText(g, 0, 0), "1");
    g.setFixedRows(0);
    EXPECT_TRUE(g.horizontalHeader()->isHidden());
    EXPECT_EQ(viewText(g, 0, 0), "序号");
}

TEST(StringGrid, ZeroWidthHidesColumnAcrossResets)
{
    StringGrid g;
    g.setColCount(4);
    g.setRowCount(3);
    g.setColWidth(2, 0);
    g.setColWidth(3, 90);
    EXPECT_TRUE(g.isColumnHidden(1));
    EXPECT_EQ(g.colWidth(2), 0);
    EXPECT_EQ(g.columnWidth(2), 90);

    // A bulk load resets the model; widths and hidden columns stay.
    g.beginUpdate();
    g.setRowCount(50);
    g.endUpdate();
    EXPECT_TRUE(g.isColumnHidden(1));
    EXPECT_EQ(g.columnWidth(2), 90);
    g.setColCount(5);
    EXPECT_TRUE(g.isColumnHidden(1));
    EXPECT_EQ(g.columnWidth(2), 90);

    g.setColWidth(2, 70);
    EXPECT_FALSE(g.isColumnHidden(1));
    EXPECT_EQ(g.columnWidth(1), 70);

    // A user resizing a column is seen by colWidth.
    g.horizontalHeader()->resizeSection(2, 120);
    EXPECT_EQ(g.colWidth(3), 120);
}

TEST(StringGrid, EditThroughViewEmitsCellEditedCodeDoesNot)
{
    StringGrid g;
    g.setColCount(4);
    g.setRowCount(3);
    std::vector<std::pair<int, int>> edited;
    QObject::connect(&g, &StringGrid::cellEdited, [&](int c, int r) { edited.emplace_back(c, r); });
    QAbstractItemModel* m = g.model();

    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(0, 0), QStringLiteral("x")));
    EXPECT_EQ(g.cell(1, 1), "");

    g.setEditable(true);
    g.setColReadOnly(3, true);
    EXPECT_TRUE(m->setData(m->index(1, 1), QStringLiteral("12.5")));
    EXPECT_EQ(g.cell(2, 2), "12.5");
    EXPECT_FALSE(m->setData(m->index(1, 2), QStringLiteral("9"))); // read-only column 3
    EXPECT_EQ(g.cell(3, 2), "");

    g.setCell(1, 1, QStringLiteral("code"));
    g.setCell(2, 2, QStringLiteral("code"));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], std::make_pair(2, 2));

    // a hidden column takes nothing through the view
    g.setColWidth(2, 0);
    EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(1, 1), QStringLiteral("7")));
    EXPECT_EQ(g.cell(2, 2), "code");
}

TEST(StringGrid, CurrentCellAndDoubleClickInGridCoordinates)
{
    StringGrid g;
    g.setColCount(4);
    g.setRowCount(4);
    EXPECT_EQ(g.currentRow(), -1);
    std::vector<std::pair<int, int>> current, dbl;
    QObject::connect(&g, &StringGrid::currentCellChanged, [&](int c, int r) { current.emplace_back(c, r); });
    QObject::connect(&g, &StringGrid::cellDoubleClicked, [&](int c, int r) { dbl.emplace_back(c, r); });

    g.setCurrentCell(2, 3);
    EXPECT_EQ(g.currentCol(), 2);
    EXPECT_EQ(g.currentRow(), 3);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0], std::make_pair(2, 3));
    g.setCurrentCell(0, 3); // the row-number column is no cell of the view
    g.setCurrentCell(1, 0); // nor is a title row
    EXPECT_EQ(g.currentCol(), 2);
    EXPECT_EQ(g.currentRow(), 3);

    emit g.doubleClicked(g.model()->index(0, 2));
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0], std::make_pair(3, 1));
}

// Every reset keeps the current cell and its selection on the same row and
// column, clamped to the ones that remain; deleting the current row leaves
// the cell on that row number.
TEST(StringGrid, ResetsKeepTheCurrentCell)
{
    const struct {
        const char* name;
        std::function<void(StringGrid&)> change;
        int col, row; // the current cell after, from (3, 4)
    } cases[] = {
        {"update",
         [](StringGrid& g) {
             g.beginUpdate();
             g.setCell(1, 4, "x");
             g.endUpdate();
         },
         3, 4},
        {"rows fewer",
         [](StringGrid& g) {
             g.setRows({{"", "a"}, {"", "b"}});
         },
         3, 2},
        {"rows none", [](StringGrid& g) { g.setRows({}); }, -1, -1},
        {"columns fewer", [](StringGrid& g) { g.setColCount(3); }, 2, 4},
        {"fixed rows", [](StringGrid& g) { g.setFixedRows(2); }, 3, 4},
        {"group and ungroup",
         [](StringGrid& g) {
             g.groupBy(1, {});
             g.ungroup();
         },
         3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringGrid g;
        g.setColCount(5);
        g.setRowCount(6);
        g.setEditable(true);
        g.setCurrentCell(3, 4);
        c.change(g);
        EXPECT_EQ(g.currentCol(), c.col);
        EXPECT_EQ(g.currentRow(), c.row);
        if (c.row >= 0) {
            EXPECT_TRUE(g.selectionModel()->isSelected(g.currentIndex()));
        }
    }
}

// A double-click opens the cell editor unless a listener took it: one that
// showed a window (a picker, a message) or moved the current cell. Then the
// key typed next opens the editor of the current cell.
TEST(StringGrid, DoubleClickTakenByAListenerOpensNoEditor)
{
    const struct {
        const char* name;
        std::function<void(StringGrid&)> listener;
        bool editor;
        int col, row; // the cell the typed key goes to
    } cases[] = {
        {"none", [](StringGrid&) {}, true, 1, 1},
        {"a message", [](StringGrid&) { plat::ui::info("提示", "x"); }, false, 1, 1},
        {"moved", [](StringGrid& g) { g.setCurrentCell(3, 1); }, false, 3, 1},
    };
    plat::ui::TestHooks hooks;
    plat::ui::setTestHooks(&hooks);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        auto* g = new StringGrid(&w);
        g->setColCount(5);
        g->setRowCount(4);
        g->setEditable(true);
        g->setFrozen(0, 1); // column 1 in its own pane
        w.resize(400, 200);
        g->resize(400, 200);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QObject::connect(g, &StringGrid::cellDoubleClicked, g, [&c, g](int, int) { c.listener(*g); });
        for (QAbstractItemView* v :
             {static_cast<QAbstractItemView*>(g->frozenColumnPane()), static_cast<QAbstractItemView*>(g)}) {
            g->setFocus();
            g->setCurrentCell(2, 2);
            const QPoint at = v->visualRect(g->model()->index(0, 0)).center();
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
            QTest::qWait(QApplication::doubleClickInterval() + 50); // an edit the first click scheduled
            EXPECT_EQ(g->cellEditor() != nullptr, c.editor);
            if (g->cellEditor()) QTest::keyClick(g->cellEditor(), Qt::Key_Escape);
            g->setFocus();
            // The keys go where the focus is.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(g->cell(c.col, c.row), "x");
            g->setCell(c.col, c.row, "");
        }
    }
    plat::ui::setTestHooks(nullptr);
}

struct SortCase {
    const char* name;
    int fixedCols;
    bool ascending, numeric, keepLast;
    QStringList keys;     // body rows' key column, last is the total
    QStringList expected; // key column after sorting
    friend void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }
};

class StringGridSort : public ::testing::TestWithParam<SortCase> { };

TEST_P(StringGridSort, SortsBodyRows)
{
    const SortCase& t = GetParam();
    StringGrid g;
    g.setFixedCols(t.fixedCols);
    g.setColCount(3);
    g.setRowCount(1 + int(t.keys.size()));
    const int keyCol = 1;
    for (int i = 0; i < t.keys.size(); ++i) {
        const int row = i + 1;
        g.setCell(0, row, QString::number(row));
        g.setCell(keyCol, row, t.keys[i]);
        g.setCell(2, row, QStringLiteral("v") + t.keys[i]);
        g.setCell(7, row, QStringLiteral("id") + t.keys[i]); // hidden, travels
        g.setRowColor(row, QColor(0, 0, row));               // travels too
    }
    g.sortByColumn(keyCol, t.ascending, t.numeric, t.keepLast);

    EXPECT_EQ(column(g, keyCol), t.expected);
    for (int row = 1; row < g.rowCount(); ++row) {
        const QString key = g.cell(keyCol, row);
        EXPECT_EQ(g.cell(2, row), "v" + key);
        EXPECT_EQ(g.cell(7, row), "id" + key);
        const int from = int(t.keys.indexOf(key)) + 1;
        EXPECT_EQ(g.model()->index(row - 1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, from));
        // Column 0 keeps its numbers when it is the fixed column.
        EXPECT_EQ(g.cell(0, row), QString::number(t.fixedCols == 1 ? row : from));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringGridSort,
    ::testing::Values(
        SortCase{"NumericKeepsTotal",
                 1,
                 true,
                 true,
                 true,
                 {"10", "9", "-2.5", "1,200", "100"},
                 {"-2.5", "9", "10", "1,200", "100"}},
        SortCase{"TextOrderOfNumbers", 1, true, false, false, {"10", "9", "100", "2"}, {"10", "100", "2", "9"}},
        SortCase{"NumericDescending",
                 1,
                 false,
                 true,
                 false,
                 {"3", "abc", "12", "-1", "nan", " 7 ", "+2", "1e1", "0x10", "+-4"},
                 {"12", "1e1", " 7 ", "3", "+2", "abc", "nan", "0x10", "+-4", "-1"}},
        SortCase{"TextPinyinOrderIgnoringCase",
                 1,
                 true,
                 false,
                 true,
                 {"香蕉", "b", "苹果", "A", "合计"},
                 {"A", "b", "苹果", "香蕉", "合计"}},
        SortCase{"NoFixedColumnMovesColumnZero", 0, true, true, false, {"5", "1", "3"}, {"1", "3", "5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringGrid, SortIsStableAndKeepsOneRowAlone)
{
    StringGrid g;
    g.setColCount(3);
    g.setRowCount(5);
    const QStringList keys = {"2", "1", "2", "1"};
    for (int i = 0; i < 4; ++i) {
        g.setCell(1, i + 1, keys[i]);
        g.setCell(2, i + 1, QString::number(i));
    }
    g.sortByColumn(1, false, true, false);
    EXPECT_EQ(column(g, 2), QStringList({"0", "2", "1", "3"}));

    // A text holding a NUL still sorts by its own key.
    const QString nul = QString::fromUtf8("a\0z", 3);
    g.setCell(1, 1, QStringLiteral("香"));
    g.setCell(1, 2, nul);
    g.setCell(1, 3, QStringLiteral("B"));
    g.setCell(1, 4, QStringLiteral("a"));
    g.sortByColumn(1, true, false, false);
    EXPECT_EQ(column(g, 1), QStringList({"a", nul, "B", "香"}));

    StringGrid one;
    one.setRowCount(3);
    one.setCell(1, 1, QStringLiteral("9"));
    one.setCell(1, 2, QStringLiteral("合计"));
    one.sortByColumn(1, true, true, true);
    EXPECT_EQ(column(one, 1), QStringList({"9", "合计"}));
}

TEST(StringGrid, RowColoursAndAlignmentReachTheModel)
{
    StringGrid g;
    g.setColCount(3);
    g.setRowCount(3);
    const QAbstractItemModel* m = g.model();
    g.setRowColor(2, Qt::yellow);
    g.setRowFontColor(2, Qt::red);
    EXPECT_EQ(m->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(m->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(m->index(0, 0).data(Qt::BackgroundRole).isValid());
    // A cell's font colour comes before its row's.
    g.setCellFontColor(2, 2, Qt::blue);
    EXPECT_EQ(m->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(m->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    g.setColAlignment(2, Qt::AlignRight);
    g.setCellAlignment(2, 2, Qt::AlignHCenter);
    EXPECT_EQ(m->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(m->index(1, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    EXPECT_EQ(m->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));

    g.clearRowColors();
    EXPECT_FALSE(m->index(1, 1).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m->index(1, 1).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(m->index(1, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
}

// A group row's title spans survive a reset and go with clearAll.
TEST(StringGrid, GroupTitleSpansFollowRows)
{
    StringGrid g;
    g.setColCount(5);
    g.setRows({{"1", "a", "x", "1"}, {"2", "b", "x", "2"}, {"3", "c", "y", "3"}});
    StringGrid::Grouping how;
    how.sumCols = {4};
    g.groupBy(2, how);
    // x, a, b, y, c: the titles span from the name to the sum
    EXPECT_EQ(g.columnSpan(0, 0), 3);
    EXPECT_EQ(g.columnSpan(3, 0), 3);
    g.beginUpdate();
    g.endUpdate();
    EXPECT_EQ(g.columnSpan(3, 0), 3);
    g.clearAll();
    EXPECT_EQ(g.columnSpan(0, 0), 1);
    EXPECT_EQ(g.columnSpan(3, 0), 1);
}

TEST(StringGrid, BulkLoadIsOneReset)
{
    StringGrid g;
    g.setColCount(4);
    g.setCell(1, 0, QStringLiteral("名称"));
    ModelSignals sig(g.model());
    g.beginUpdate();
    g.beginUpdate();
    g.setRowCount(101);
    for (int r = 1; r <= 100; ++r)
        g.setCell(1, r, QString::number(r));
    g.setRowCount(100);
    g.sortByColumn(1, false, true, false);
    g.endUpdate();
    EXPECT_EQ(sig.resets, 0);
    g.endUpdate();
    EXPECT_EQ(sig.resets, 1);
    EXPECT_EQ(sig.inserted + sig.removed + sig.changed + sig.header, 0);
    EXPECT_EQ(g.model()->rowCount(), 99);
    EXPECT_EQ(viewText(g, 0, 0), "99");
    g.endUpdate(); // unbalanced: ignored
    EXPECT_EQ(sig.resets, 1);

    g.setRowColor(3, Qt::blue);
    g.clearAll();
    EXPECT_EQ(g.rowCount(), 100);
    EXPECT_EQ(g.cell(1, 2), "");
    EXPECT_EQ(g.cell(1, 0), "名称");
    EXPECT_FALSE(g.model()->index(2, 0).data(Qt::BackgroundRole).isValid());
    g.clearAll(false);
    EXPECT_EQ(g.cell(1, 0), "");
}

TEST(StringGrid, SetRowsReplacesTheBodyInOneReset)
{
    StringGrid g;
    g.setColCount(3);
    g.setRowCount(4);
    g.setCell(1, 0, QStringLiteral("名称"));
    g.setCell(1, 3, QStringLiteral("old"));
    g.setRowColor(2, Qt::blue);
    g.groupBy(2, StringGrid::Grouping{}); // a group title spans two columns
    ASSERT_EQ(g.columnSpan(0, 0), 2);
    ModelSignals sig(g.model());
    std::vector<QStringList> rows{
        {QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("5"), QStringLiteral("id")},
        {QStringLiteral("2")},
        {}};
    g.setRows(std::move(rows));
    EXPECT_EQ(sig.resets, 1);
    EXPECT_EQ(sig.inserted + sig.removed + sig.changed, 0);
    EXPECT_EQ(g.rowCount(), 4);
    EXPECT_EQ(g.cell(1, 0), "名称");
    EXPECT_EQ(g.rowTexts(1), QStringList({"1", "甲", "5", "id"})); // the hidden cell stays with its row
    EXPECT_EQ(column(g, 1), QStringList({"甲", "", ""}));
    EXPECT_EQ(viewText(g, 0, 1), "5");
    EXPECT_FALSE(g.model()->index(1, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(g.columnSpan(0, 0), 1);
    // Cells written afterwards grow a short row.
    g.setCell(2, 2, QStringLiteral("x"));
    EXPECT_EQ(g.rowTexts(2), QStringList({"2", "", "x"}));
    g.setRows({});
    EXPECT_EQ(g.rowCount(), 1);
}

TEST(StringGrid, PaintsMergedTitles)
{
    StringGrid g;
    g.setColCount(6);
    g.setFixedRows(2);
    g.setRowCount(5);
    g.setCell(2, 0, QStringLiteral("数量"));
    g.setCell(2, 1, QStringLiteral("进货"));
    g.setCell(4, 1, QStringLiteral("退货"));
    g.setColWidth(3, 0);
    g.mergeHeader(2, 3);
    g.mergeHeader(5, 4); // runs past the last column
    g.resize(500, 200);
    const QImage shot = g.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

} // namespace

TEST(StringGridCorner, ShowsTheTitleOfTheNumberColumn)
{
    plat::StringGrid g;
    g.setColCount(3);
    g.setCell(0, 0, "序号");
    auto* title = g.findChild<QLabel*>("cornerTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "序号");
    g.setRowCount(5); // a reshape keeps it
    EXPECT_EQ(g.findChild<QLabel*>("cornerTitle")->text(), "序号");
    g.setCell(0, 0, "");
    EXPECT_EQ(title->text(), "");
}

// Folding on a shown grid with frozen columns: the frozen pane hides and
// shows the same rows as the grid, so both show one row at one height; a
// current cell folded away goes up to its group's row, where the keys go on
// from it.
TEST(StringGridGrouping, FoldingKeepsFrozenPaneAndCurrentCell)
{
    StringGrid g;
    g.resize(900, 500);
    g.setColCount(6);
    std::vector<QStringList> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({QString::number(i + 1), QStringLiteral("SP%1").arg(i), QStringLiteral("名%1").arg(i % 4),
                        QString::number(i), QString::number(i * 2), QStringLiteral("x")});
    g.setRows(std::move(rows));
    g.setFrozen(0, 2);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    StringGrid::Grouping how;
    how.sumCols = {4};
    g.groupBy(2, how); // four groups of ten
    QTableView* pane = g.frozenColumnPane();
    ASSERT_NE(pane, nullptr);
    const auto samePane = [&] {
        for (int r = 0; r + 1 < g.rowCount(); ++r) {
            if (pane->isRowHidden(r) != g.isRowHidden(r)) return false;
            if (!g.isRowHidden(r) && pane->rowViewportPosition(r) != g.rowViewportPosition(r)) return false;
        }
        return true;
    };

    g.setFocus();
    g.setCurrentCell(4, 15); // the fourth row of the second group (row 12)
    ASSERT_TRUE(g.isGroupRow(12));
    g.setGroupsExpanded(false);
    EXPECT_TRUE(samePane());
    for (int r = 1; r < g.rowCount(); ++r)
        EXPECT_EQ(g.isRowHidden(r - 1), !g.isGroupRow(r)) << r;
    EXPECT_EQ(g.currentRow(), 12);
    EXPECT_EQ(g.currentCol(), 4);
    EXPECT_TRUE(g.selectionModel()->isSelected(g.currentIndex()));
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.currentRow(), 23); // the next group's row
    QTest::keyClick(&g, Qt::Key_Up);
    EXPECT_EQ(g.currentRow(), 12);

    g.setGroupsExpanded(true);
    EXPECT_TRUE(samePane());
    for (int r = 1; r < g.rowCount(); ++r)
        EXPECT_FALSE(g.isRowHidden(r - 1)) << r;
    EXPECT_EQ(g.currentRow(), 12);
    // Folded again with the current cell on a group row: it stays.
    g.setGroupsExpanded(false);
    EXPECT_EQ(g.currentRow(), 12);
    g.ungroup();
    EXPECT_TRUE(samePane());
}

TEST(StringGridGrouping, GroupRowsCarryCountAndSumsAndGoAgain)
{
    StringGrid g;
    g.setColCount(5);
    g.setColWidth(1, 80);
    // Number, name, kind, quantity, amount; an id beyond colCount.
    g.setRows({{"1", "b", "10", "2", "*", "id1"},
               {"2", "a", "9", "3", "4", "id2"},
               {"3", "c", "10", "-1", "1.5", "id3"},
               {"4", "d", "", "7", "", "id4"}});
    const QStringList shown{"1", "2", "3", "4"};
    g.setRowColor(2, Qt::yellow);

    StringGrid::Grouping how;
    how.sumCols = {3, 4};
    how.sumColor = Qt::magenta;
    how.underline = true;
    g.groupBy(2, how);
    EXPECT_EQ(g.groupColumn(), 2);
    EXPECT_EQ(g.colWidth(2), 0);
    // Numbers sort as numbers, blanks last; the title stands in the first
    // shown column, drawn up to the first sum; a cell without a number
    // counts 0.
    QStringList rows;
    for (int r = 1; r < g.rowCount(); ++r)
        rows << g.rowTexts(r).join('|');
    EXPECT_EQ(rows,
              QStringList({"-|9 (1)||3|4", "1|a|9|3|4|id2", "-|10 (2)||1|1.5", "2|b|10|2|*|id1", "3|c|10|-1|1.5|id3",
                           "-| (1)||7|0", "4|d||7||id4"}));
    EXPECT_EQ(g.columnSpan(0, 0), 2);
    EXPECT_TRUE(g.isGroupRow(3));
    EXPECT_FALSE(g.isGroupRow(4));
    EXPECT_EQ(g.model()->index(2, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::magenta));
    EXPECT_EQ(g.model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_TRUE(g.model()->index(2, 0).data(Qt::FontRole).value<QFont>().underline());
    EXPECT_FALSE(g.model()->index(1, 0).data(Qt::FontRole).isValid());

    // Collapsed, only the group rows show, and a reset keeps it so.
    g.setGroupsExpanded(false);
    g.setColCount(6);
    g.setColCount(5);
    for (int r = 1; r < g.rowCount(); ++r)
        EXPECT_EQ(g.isRowHidden(r - 1), !g.isGroupRow(r)) << r;
    EXPECT_EQ(g.cell(0, 1), "+");
    g.setGroupsExpanded(true);
    for (int r = 1; r < g.rowCount(); ++r)
        EXPECT_FALSE(g.isRowHidden(r - 1)) << r;

    // Ungrouped, the rows keep the grouped order and the column its width.
    g.setGroupsExpanded(false);
    g.ungroup();
    EXPECT_EQ(g.groupColumn(), -1);
    EXPECT_EQ(g.colWidth(2), 64);
    EXPECT_EQ(column(g, 5), QStringList({"id2", "id1", "id3", "id4"}));
    EXPECT_EQ(column(g, 0), shown);
    for (int r = 1; r < g.rowCount(); ++r)
        EXPECT_FALSE(g.isRowHidden(r - 1)) << r;

    // New rows end a grouping.
    g.groupBy(1, how);
    EXPECT_EQ(g.colWidth(1), 0);
    g.setRows({{"1", "x"}});
    EXPECT_EQ(g.groupColumn(), -1);
    EXPECT_EQ(g.colWidth(1), 80);
    EXPECT_EQ(g.rowCount(), 2);
}

// Grids destroyed while shown, alone and with the window that holds them:
// grouped and folded, two title rows, frozen rows and columns, an editor
// open in a frozen pane. Nothing they leave behind reads the cells or the
// panes once those are gone.
TEST(StringGridGrouping, DestroyedWhileShown)
{
    const auto make = [](QWidget* parent) {
        auto* g = new StringGrid(parent);
        g->setColCount(6);
        g->setFixedRows(2);
        g->setRowCount(42);
        for (int c = 0; c < 6; ++c) {
            g->setCell(c, 0, QStringLiteral("标题%1").arg(c));
            g->setCell(c, 1, QStringLiteral("第二行%1").arg(c));
        }
        for (int r = 2; r < 42; ++r)
            for (int c = 0; c < 6; ++c)
                g->setCell(c, r, c == 2 ? QStringLiteral("名%1").arg(r % 4) : QString::number(r * 10 + c));
        g->setFrozen(1, 2);
        g->setEditable(true);
        StringGrid::Grouping how;
        how.sumCols = {4};
        g->groupBy(2, how);
        g->setGroupsExpanded(false);
        return g;
    };

    {
        StringGrid* g = make(nullptr);
        g->resize(1280, 800);
        g->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
        QCoreApplication::processEvents();
        delete g;
    }
    {
        auto* window = new QWidget;
        window->resize(1280, 800);
        auto* layout = new QVBoxLayout(window);
        StringGrid* g = make(window);
        layout->addWidget(g);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        g->setGroupsExpanded(true);
        g->setFocus();
        g->setCurrentCell(1, 3);
        QTest::keyClick(g, Qt::Key_F2);
        ASSERT_NE(g->cellEditor(), nullptr);
        ASSERT_EQ(g->cellEditor()->parentWidget(), g->frozenColumnPane()->viewport());
        delete window;
    }
}

// A row packed whole reads as the list it came from, whatever its texts:
// none, empty ones, a surrogate pair, and more text than 16-bit ends hold.
TEST(RowCells, PackedRowsReadAndChangeAsTheirLists)
{
    const QString rare = QStringLiteral("𪚥");
    const QString longText(70000, QLatin1Char('x'));
    const std::vector<QStringList> rows = {
        {},
        {QString()},
        {"", "a", "", rare + "名", ""},
        {"1", longText, rare, "", "2"},
    };
    for (const QStringList& r : rows) {
        plat::RowCells c = plat::RowCells::packed(r);
        EXPECT_EQ(c.size(), r.size());
        EXPECT_EQ(c.toList(), r);
        for (int i = 0; i < r.size(); ++i)
            EXPECT_EQ(c.at(i), r[i]) << i;
        EXPECT_EQ(c.value(int(r.size())), "");
        // Changes rebuild it and keep the other cells.
        QStringList want = r;
        want.resize(std::max<qsizetype>(want.size(), 7));
        want[6] = rare;
        c.set(6, rare);
        EXPECT_EQ(c.toList(), want);
        if (!r.isEmpty()) {
            EXPECT_EQ(c.take(0), r[0]);
            want[0] = "";
            EXPECT_EQ(c.toList(), want);
        }
        c.resize(2);
        want.resize(2);
        EXPECT_EQ(c.toList(), want);
        c.resize(0);
        EXPECT_TRUE(c.isEmpty());
    }
}

// A long list's rows lie side by side in several slabs, a row too long
// for one on its own; they read whole after their maker is gone, through
// changes, sorting and a new list, and the slabs go with the last row.
TEST(GridRows, RowsAcrossSlabsReadWholeAndGoWithTheirLastRow)
{
    const int before = plat::GridRows::slabsInUse();
    const QString name = QStringLiteral("𪚥") + QString(29, QChar(0x4e59));
    auto rowOf = [&](int i) {
        if (i == 7000) return QStringList{QString::number(i), QString(70000, QLatin1Char('x')), "", "", ""};
        return QStringList{QString::number(i), name, QStringLiteral("%1").arg(qlonglong(i) * 1000000007LL % 999999999999LL),
                           QString(), QStringLiteral("B%1").arg(i)};
    };
    constexpr int n = 30000;
    auto grid = std::make_unique<StringGrid>();
    grid->setColCount(5);
    {
        plat::GridRows rows;
        for (int i = 0; i < n; ++i)
            rows.append(rowOf(i));
        EXPECT_GE(plat::GridRows::slabsInUse() - before, 2);
        grid->setPackedRows(std::move(rows));
    }
    ASSERT_EQ(grid->rowCount(), n + 1);
    int wrong = 0;
    for (int i = 0; i < n; ++i)
        wrong += grid->rowTexts(i + 1) != rowOf(i);
    EXPECT_EQ(wrong, 0);
    // Written, taken and sorted rows.
    grid->setCell(1, 1, QStringLiteral("新"));
    grid->clearRow(2);
    plat::sortGridColumn(grid.get(), 4, false, false);
    QStringList codes;
    for (int r = 1; r <= n; ++r)
        codes << grid->cell(4, r);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end(), std::greater<>())) << "sorted down by text";
    EXPECT_EQ(codes.count(QString()), 2); // the cleared row and the long row
    // A new list in its place: the old rows' slabs go.
    plat::GridRows again;
    again.append(rowOf(1));
    grid->setPackedRows(std::move(again));
    EXPECT_EQ(plat::GridRows::slabsInUse() - before, 1);
    EXPECT_EQ(grid->rowTexts(1), rowOf(1));
    grid.reset();
    EXPECT_EQ(plat::GridRows::slabsInUse(), before);
}

// Rows handed over packed behave in the grid as rows handed over as lists:
// read, shown, sorted, grouped, folded and written.
TEST(StringGrid, PackedRowsBehaveAsListRows)
{
    const std::vector<QStringList> body = {{"1", "b", "10", "2", "*", "id1"},
                                           {"2", "a", "9", "3", "4", "id2"},
                                           {"3", "𪚥", "10", "-1", "1.5"},
                                           {"4", "d", "", "7", "", "id4"},
                                           {}};
    StringGrid lists, packed;
    for (StringGrid* g : {&lists, &packed}) {
        g->setColCount(5);
        g->setColWidth(1, 80);
    }
    lists.setRows(std::vector<QStringList>(body));
    plat::GridRows rows;
    for (const QStringList& r : body)
        rows.append(r);
    packed.setPackedRows(std::move(rows));
    auto same = [&](const char* step) {
        ASSERT_EQ(packed.rowCount(), lists.rowCount()) << step;
        for (int r = 0; r < lists.rowCount(); ++r) {
            EXPECT_EQ(packed.rowTexts(r), lists.rowTexts(r)) << step << " row " << r;
            for (int c = 0; c < 7; ++c)
                EXPECT_EQ(packed.cellView(c, r), lists.cellView(c, r)) << step << " " << c << "," << r;
        }
        for (int r = 0; r < lists.model()->rowCount(); ++r)
            for (int c = 0; c < lists.model()->columnCount(); ++c)
                EXPECT_EQ(viewText(packed, r, c), viewText(lists, r, c)) << step;
    };
    same("set");
    struct Step {
        const char* name;
        std::function<void(StringGrid&)> act;
    };
    const Step steps[] = {
        {"sort by number", [](StringGrid& g) { plat::sortGridColumn(&g, 3, true, true); }},
        {"sort by text", [](StringGrid& g) { plat::sortGridColumn(&g, 1, false, false); }},
        {"group", [](StringGrid& g) { g.groupBy(2, StringGrid::Grouping{{3, 4}, true, {}, false}); }},
        {"fold", [](StringGrid& g) { g.setGroupsExpanded(false); }},
        {"unfold and ungroup",
         [](StringGrid& g) {
             g.setGroupsExpanded(true);
             g.ungroup();
         }},
        {"write", [](StringGrid& g) {
             g.setCell(2, 1, QStringLiteral("新"));
             g.setCell(9, 2, QStringLiteral("hidden"));
             g.setCell(1, 5, QStringLiteral("x"));
             g.clearRow(3);
         }}};
    for (const Step& s : steps) {
        s.act(lists);
        s.act(packed);
        same(s.name);
    }
}
