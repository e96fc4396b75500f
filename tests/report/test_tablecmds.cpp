// The grid control's table commands on small pages: splitting, automatic
// splitting, edge alignment, borders over a range, the cell clipboard,
// column and row deletion, new tables and the design printout.
#include "pagefixture.h"
#include "report/model/qelprinter.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelreportctrl.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

// Runs the table commands of a TQelReportCtrl on pages built for each test and compares the
// widths, left edges, merges, borders and texts they leave. Pages come from row(), which takes
// exact cell widths, or from grid(), which makes equal cells; select() then marks cells by row and
// column, and the command works on that selection. Results are looked up by index again through
// cell(), widths() and text(), since a command may add, move or delete cells and the same index
// can then mean another cell.
class TableCmds : public PageFixture {
protected:
    TQelReport& page() { return *ctrl.Page(); }
    // Appends a row whose cells have the widths given.
    TQelReportLine* row(std::initializer_list<int> widths)
    {
        auto* line = new TQelReportLine(&page());
        page().Rows.append(line);
        line->FixedHeight = 24;
        for (int w : widths)
            line->AddCell(new TQelReportCell)->CellWidth = w;
        // CellWidth is written straight to the field, so the layout is brought up to date before a
        // test reads left edges or runs a command.
        ctrl.UpdateLayout();
        return line;
    }
    TQelReportCell* cell(int r, int c) { return page().Rows[r]->Cells[c]; }
    // A new empty page: the selection lets go of the cells first.
    void clearPage()
    {
        // Selection is a list of plain cell pointers; freeing the lines first would leave it
        // pointing at deleted cells.
        ctrl.ClearSelection();
        page().FreeLines();
    }
    QList<int> widths(int r)
    {
        QList<int> out;
        // as_const keeps the loop from detaching the shared list.
        for (const TQelReportCell* c : std::as_const(page().Rows[r]->Cells))
            out << c->CellWidth;
        return out;
    }
    QList<int> lefts(int r)
    {
        QList<int> out;
        for (const TQelReportCell* c : std::as_const(page().Rows[r]->Cells))
            out << c->CellLeft;
        return out;
    }
    void select(std::initializer_list<std::pair<int, int>> rc)
    {
        // The cells are added in the order given, which counts for commands that go by the first
        // selected cell, such as AddColumn.
        ctrl.ClearSelection();
        for (auto [r, c] : rc)
            ctrl.SelectCell(cell(r, c));
    }
    // Each cell's text is its own address, "row,column", so after a paste or a deletion the text
    // tells which cell it came from.
    void grid(int rows, int cols)
    {
        buildGrid(page(), rows, cols);
        ctrl.UpdateLayout();
    }
    QString text(int r, int c) { return cell(r, c)->GetText(); }
    TQelReportCtrl ctrl;
};

TEST_F(TableCmds, SplitGivesOnePartPer12PixelsAtMostAndTheRestToTheCell)
{
    struct Case {
        int width, parts;
        QList<int> want;
    };
    // 100 pixels hold at most 8 parts of 12 (96), so 20 parts become 8: seven take 12 each and the
    // first cell keeps 100 - 84 = 16. In 3 parts, two take 33 and the first keeps 34.
    const Case cases[] = {
        {100, 3, {34, 33, 33}},
        {100, 20, {16, 12, 12, 12, 12, 12, 12, 12}},
        {5, 3, {5}}, // too narrow for one part: unchanged
    };
    for (const Case& c : cases) {
        clearPage();
        row({c.width});
        select({{0, 0}});
        ctrl.SplitCell(c.parts);
        EXPECT_EQ(widths(0), c.want) << c.width << " in " << c.parts;
    }
}

TEST_F(TableCmds, SplittingACellMergedOverTwoRowsSplitsBothAndMergesEachPair)
{
    row({100});
    row({100});
    TQelReportCell* master = page().MergeCells({cell(0, 0), cell(1, 0)});
    ASSERT_EQ(master, cell(0, 0));
    // Only the master is selected; the split has to reach the cell merged under it by itself.
    select({{0, 0}});
    ctrl.SplitCell(2);
    EXPECT_EQ(widths(0), (QList<int>{50, 50}));
    EXPECT_EQ(widths(1), (QList<int>{50, 50}));
    EXPECT_EQ(cell(0, 0)->Merged, QList<TQelReportCell*>{cell(1, 0)});
    EXPECT_EQ(cell(0, 1)->Merged, QList<TQelReportCell*>{cell(1, 1)});
    EXPECT_EQ(cell(1, 1)->Master, cell(0, 1));
}

TEST_F(TableCmds, AutoSplitTakesTheEdgesOfTheRowAbove)
{
    // The edges above lie 50 and 80 pixels in, both inside the 100 wide cell below, so it becomes
    // 50, 30 and 20. The return value is the number of parts.
    row({50, 30, 20});
    row({100});
    select({{1, 0}});
    EXPECT_EQ(ctrl.AutoSplitCell(), 3);
    EXPECT_EQ(widths(1), widths(0));
    EXPECT_EQ(lefts(1), lefts(0));
}

TEST_F(TableCmds, AutoSplitChangesNothingWhenTheCellIsTooNarrowForTheParts)
{
    // With 12 pixels as the least width of a part, five parts need 60 and the cell has 30. The
    // command returns 0 rather than making fewer parts.
    row({6, 6, 6, 6, 6});
    row({30});
    select({{1, 0}});
    EXPECT_EQ(ctrl.AutoSplitCell(), 0);
    EXPECT_EQ(widths(1), QList<int>{30});
}

TEST_F(TableCmds, AlignEdgesTakesANearEdgeAboveOrElseBelow)
{
    struct Case {
        int offset;    // left edge of the selected cell past the edge above
        int wantShift; // where its left edge ends, past the edge above
    };
    // Row above: an edge at 100; row below: an edge at 130.
    for (const Case& c : {Case{7, 0}, Case{25, 30}}) {
        clearPage();
        row({100, 100});
        // With offset 7 the edge above is near enough and is taken, giving shift 0. With offset 25
        // it is too far, but the edge below at 130 is only 5 away, giving shift 30.
        row({100 + c.offset, 40, 60});
        row({130, 70});
        const int edge = cell(0, 1)->CellLeft;
        select({{1, 1}});
        ctrl.AlignEdges(false);
        EXPECT_EQ(cell(1, 1)->CellLeft, edge + c.wantShift) << c.offset;
        // The cell to the left takes up the move, so no gap opens: 107 shrinks to 100, and 125
        // grows to 130.
        EXPECT_EQ(cell(1, 0)->CellWidth, 100 + c.wantShift) << c.offset;
    }
}

TEST_F(TableCmds, AlignEdgesOfSeveralCellsTakesTheMostFrequentEdge)
{
    row({100, 50});
    row({100, 50});
    row({90, 60});
    select({{0, 0}, {1, 0}, {2, 0}});
    // true aligns the right edges, false the left ones. Here 100 occurs twice and 90 once, so the
    // third cell is widened by 10.
    ctrl.AlignEdges(true);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cell(r, 0)->CellWidth, 100) << r;
}

TEST_F(TableCmds, BordersWithFlags0GiveInnerSidesInsideAndOuterOnTheOutline)
{
    grid(3, 3);
    TQelReportCtrl::BorderSet set;
    // Side k gets colour k + 1, so a colour read back names the entry of the set it came from.
    for (int k = 0; k < 6; ++k)
        set.Sides[k] = TQelCellBorder{quint8(k + 1), lsSolid, TQelColor(k + 1)};
    set.Diagonal.Lines = 1;
    select({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    ctrl.SetSelectionBorders(set, 0);
    auto side = [&](int r, int c, int s) { return int(cell(r, c)->Borders[s].Color); };
    // Outline: left 1, top 2, right 5, bottom 6; inside: horizontal 3, vertical 4.
    EXPECT_EQ(side(0, 0, sdLeft), 1);
    EXPECT_EQ(side(0, 0, sdTop), 2);
    EXPECT_EQ(side(0, 0, sdRight), 4);
    EXPECT_EQ(side(0, 0, sdBottom), 3);
    EXPECT_EQ(side(1, 1, sdLeft), 4);
    EXPECT_EQ(side(1, 1, sdTop), 3);
    EXPECT_EQ(side(1, 1, sdRight), 5);
    EXPECT_EQ(side(1, 1, sdBottom), 6);
    EXPECT_EQ(side(0, 2, sdLeft), 5); // the neighbour outside faces the outline
    // The diagonal goes to the first cell of the range, not to its opposite corner.
    EXPECT_EQ(cell(0, 0)->Diagonal.Lines, 1);
    EXPECT_EQ(cell(1, 1)->Diagonal.Lines, 0);
}

TEST_F(TableCmds, PastingA2x2BlockNearTheEdgeSkipsWhatFallsOutside)
{
    grid(3, 3);
    select({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    ctrl.CopySelection();
    select({{2, 2}});
    // The block's top left cell lands on 2,2; its other three cells would need row 3 or column 3,
    // which the grid lacks.
    ctrl.PasteCells();
    EXPECT_EQ(text(2, 2), "0,0");
    EXPECT_EQ(text(2, 1), "2,1");
    EXPECT_EQ(ctrl.Selection, QList<TQelReportCell*>{cell(2, 2)});
}

TEST_F(TableCmds, CopyPastesTwiceAndCutEmptiesItsSourcesAndTheList)
{
    grid(3, 3);
    select({{0, 0}, {0, 1}});
    ctrl.CopySelection();
    select({{2, 0}});
    ctrl.PasteCells();
    select({{1, 1}});
    ctrl.PasteCells();
    EXPECT_EQ((QStringList{text(2, 0), text(2, 1), text(1, 1), text(1, 2)}),
              (QStringList{"0,0", "0,1", "0,0", "0,1"}));
    // A copy stays available after pasting, while a cut is used up by its first paste, as the end
    // of the test checks.
    EXPECT_TRUE(ctrl.CanPaste());

    select({{0, 1}, {0, 2}});
    ctrl.CutSelection();
    select({{2, 1}});
    ctrl.PasteCells();
    EXPECT_EQ(text(2, 1), "0,1");
    EXPECT_EQ(text(2, 2), "0,2");
    EXPECT_EQ(text(0, 1), "");
    EXPECT_EQ(text(0, 2), "");
    EXPECT_FALSE(ctrl.CanPaste());
}

TEST_F(TableCmds, DeletedCellsLeaveTheCopyList)
{
    grid(3, 3);
    select({{0, 0}, {1, 0}});
    ctrl.CopySelection();
    select({{0, 2}});
    ctrl.DeleteLines(); // row 0 and the first copied cell go
    ASSERT_EQ(page().Rows.size(), 2);
    // The old row 1 has moved up, so cell(0, 0) is now the copied cell whose text is "1,0".
    EXPECT_EQ(ctrl.CopyList, QList<TQelReportCell*>{cell(0, 0)});
    select({{1, 2}});
    ctrl.PasteCells();
    EXPECT_EQ(text(1, 2), "1,0");

    select({{0, 0}});
    ctrl.CopySelection();
    ctrl.DeleteCells();
    EXPECT_FALSE(ctrl.CanPaste());
}

TEST_F(TableCmds, DeleteColumnRemovesRowsLeftEmpty)
{
    row({100, 100});
    row({100});
    select({{0, 0}});
    ctrl.DeleteColumn();
    ASSERT_EQ(page().Rows.size(), 1);
    // Row 0 loses one of its two cells; row 1 loses its only cell and goes with it.
    EXPECT_EQ(widths(0), QList<int>{100});
    EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(TableCmds, DeleteColumnAsksWhileDesigningWhenARowSpansIt)
{
    page().State = psDesigning;
    for (const int answer : {plat::ui::No, plat::ui::Yes}) {
        clearPage();
        row({100, 100});
        row({200});
        // The answer is queued before the command, which asks its question while it runs.
        hooks.expect(plat::ui::Expect::question(QString::fromUtf8("整列删除"), answer));
        select({{0, 0}});
        ctrl.DeleteColumn();
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(widths(0), answer == plat::ui::Yes ? QList<int>{100} : (QList<int>{100, 100}));
        // The 200 wide cell covers both columns: after Yes it shrinks by the deleted column's 100,
        // after No it stays.
        EXPECT_EQ(widths(1), QList<int>{answer == plat::ui::Yes ? 100 : 200});
    }
}

TEST_F(TableCmds, InsertColumnPassesOverRowsWithoutCells)
{
    row({100, 100});
    row({});
    row({100, 100});
    select({{0, 1}});
    ctrl.InsertColumn();
    EXPECT_EQ(widths(0), (QList<int>{100, 100, 100}));
    EXPECT_TRUE(page().Rows[1]->Cells.isEmpty());
    EXPECT_EQ(widths(2), (QList<int>{100, 100, 100}));
}

TEST_F(TableCmds, AddColumnAppendsAfterTheSelectionOrTheFirstRowsLastCell)
{
    // Without a selection the first row's last cell gives the new column.
    row({100, 60});
    row({80, 80});
    cell(0, 1)->FillColor = 0x0000FF;
    cell(0, 1)->SetText(QStringLiteral("x"));
    ctrl.AddColumn();
    EXPECT_EQ(widths(0), (QList<int>{100, 60, 60}));
    // Row 1 also gets 60, the width of row 0's last cell, not the 80 of its own.
    EXPECT_EQ(widths(1), (QList<int>{80, 80, 60}));
    EXPECT_EQ(cell(1, 2)->FillColor, 0x0000FF); // the format, not the text
    EXPECT_TRUE(text(1, 2).isEmpty());
    // With a selection its first cell gives it.
    select({{1, 0}, {0, 0}});
    ctrl.AddColumn();
    // The new width is 80, that of cell 1,0, because it was selected first although it lies lower.
    EXPECT_EQ(widths(0), (QList<int>{100, 60, 60, 80}));
    // An empty page: nothing.
    clearPage();
    ctrl.AddColumn();
    EXPECT_TRUE(page().Rows.isEmpty());
}

TEST_F(TableCmds, AddedAndInsertedCellsTakeTheirNeighboursFormat)
{
    grid(2, 2);
    page().MergeCells({cell(0, 1), cell(1, 1)});
    cell(1, 0)->SetFillColor(0x00FF00);
    select({{1, 0}});
    ctrl.AddCell(); // joins the master of the row's last cell
    ASSERT_EQ(widths(1), (QList<int>{100, 100, 100}));
    EXPECT_EQ(cell(1, 2)->Master, cell(0, 1));
    // The new cell goes before the selected one and takes its fill; the old cell moves on to
    // column 1 with its text.
    ctrl.InsertCell();
    ASSERT_EQ(widths(1).size(), 4);
    EXPECT_EQ(cell(1, 0)->FillColor, 0x00FF00);
    EXPECT_TRUE(cell(1, 0)->GetText().isEmpty());
    EXPECT_EQ(text(1, 1), "1,0");

    select({{0, 0}});
    ctrl.ClearSelectionText();
    EXPECT_TRUE(text(0, 0).isEmpty());
}

TEST_F(TableCmds, NewTableOnAPageWithRowsOnlyWarns)
{
    grid(2, 2);
    ctrl.NewTable(5, 5);
    EXPECT_TRUE(hooks.shown(QString::fromUtf8("请关闭正在编辑的文件后再新表格！")));
    EXPECT_EQ(page().Rows.size(), 2);
    EXPECT_EQ(page().Rows[0]->Cells.size(), 2);
}

TEST_F(TableCmds, PrintDesignWritesAPage)
{
    grid(3, 3);
    QTemporaryDir dir;
    // With the variable set the PDF is written to that path and kept; otherwise it goes with the
    // temporary folder.
    const QString file = qEnvironmentVariableIsSet("CORVANE_DESIGN_PDF") ? qEnvironmentVariable("CORVANE_DESIGN_PDF")
                                                                          : dir.filePath("design.pdf");
    // With a real printer installed the job could go to paper, so the test runs only on the
    // virtual one.
    if (!QelPrinter().IsVirtual()) GTEST_SKIP() << "a printer is installed";
    QPrinter printer(QPrinter::HighResolution);
    TQelPrinterTarget target(printer);
    target.PdfFileName = file;
    ctrl.resize(page().PageWidth, page().PageHeight);
    EXPECT_TRUE(ctrl.PrintDesign(target));
    EXPECT_FALSE(target.RepaintPage);
    // Only a rough sign that a page was written; size() is 0 when there is no file.
    EXPECT_GT(QFile(file).size(), 500);
}

} // namespace
