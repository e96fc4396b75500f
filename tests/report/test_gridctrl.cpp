// The grid control driven with the mouse and keyboard: zoom on click, row
// and column border drags, rectangle selection with and without Shift, the
// right button, read-only mode and in-place editing.
#include "pagefixture.h"
#include "report/common/qelengine.h"
#include "report/model/qeldraw.h"
#include "report/output/qeledit.h"
#include "report/output/qelreportctrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

// Shows a 3 x 3 page in the control and records the texts of both change notifications. The
// helpers turn cell positions into mouse events.
class GridCtrl : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        buildGrid(*ctrl.Page(), 3, 3);
        // The helpers below aim by CellRect, so the layout is brought up to date before any event
        // is sent.
        ctrl.UpdateLayout();
        ctrl.AfterDocChanged = [this](TQelReportCtrl*, const QString& s) { after << s; };
        ctrl.BeforeDocChanged = [this](TQelReportCtrl*, const QString& s) { before << s; };
        ctrl.show();
    }
    // Looks the cell up by its place in the row on each call, so positions are current after a
    // drag. A merged cell is still returned itself, not its master.
    TQelReportCell* cell(int r, int c) { return ctrl.Page()->Rows[r]->Cells[c]; }
    QRect rect(int r, int c) { return QelToQRect(cell(r, c)->CellRect); }
    QPoint centre(int r, int c) { return rect(r, c).center(); }
    // Inside the cell, `dx` and `dy` pixels left of and above its right and bottom edges.
    QPoint nearEdge(int r, int c, int dx, int dy)
    {
        const TQelRect& cr = cell(r, c)->CellRect;
        // A zero distance means the middle of that axis: nearEdge(1, 1, 0, 2) is halfway across
        // the cell and 2 pixels above its bottom. The result fits a zoom of 100.
        return {dx ? cr.Right - dx : (cr.Left + cr.Right) / 2, dy ? cr.Bottom - dy : (cr.Top + cr.Bottom) / 2};
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        QTest::mousePress(&ctrl, b, m, p);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        QTest::mouseRelease(&ctrl, b, m, p);
    }
    void move(QPoint p, Qt::MouseButtons held = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        // Built by hand because QTest::mouseMove takes neither held buttons nor modifiers. A move
        // event has no button of its own, hence NoButton, with the held ones passed separately.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), ctrl.mapToGlobal(QPointF(p)), Qt::NoButton, held, m);
        QApplication::sendEvent(&ctrl, &e);
    }
    void drag(QPoint from, QPoint to)
    {
        press(from);
        move(to);
        release(to);
    }
    QList<TQelReportCell*> cells(std::initializer_list<std::pair<int, int>> rc)
    {
        QList<TQelReportCell*> out;
        // Keeps the order given, which matters when the list is compared with Selection.
        for (auto [r, c] : rc)
            out << cell(r, c);
        return out;
    }
    TQelReportCtrl ctrl;
    QStringList before, after;
};

TEST_F(GridCtrl, AClickAtAnotherZoomOnlyResetsTheZoom)
{
    ctrl.SetZoom(150);
    // The scaled width is rounded to the nearest pixel.
    EXPECT_EQ(ctrl.width(), int(ctrl.Page()->PageWidth * 1.5 + 0.5));
    // Cell rectangles are unscaled, so the point is multiplied by 1.5 to hit the cell on the
    // zoomed page.
    press(QPoint(centre(0, 0).x() * 3 / 2, centre(0, 0).y() * 3 / 2));
    EXPECT_EQ(ctrl.GetZoom(), 100);
    EXPECT_EQ(ctrl.width(), ctrl.Page()->PageWidth);
    EXPECT_FALSE(ctrl.HasSelection());
}

TEST_F(GridCtrl, PressNearABottomEdgeDragsTheRow)
{
    const int top = cell(1, 1)->GetLineTop();
    const QPoint at = nearEdge(1, 1, 0, 2);
    drag(at, at + QPoint(0, 20));
    // The border goes to the pointer; it isn't moved by the drag distance. Starting 2 pixels above
    // the edge and dragging 20 down places it 18 below the old edge.
    EXPECT_EQ(ctrl.Page()->Rows[1]->FixedHeight, at.y() + 20 - top);
    EXPECT_EQ(cell(2, 0)->GetLineTop(), top + at.y() + 20 - top);
    EXPECT_EQ(before, QStringList{QString::fromUtf8("改变单元格大小")});
    EXPECT_EQ(after, QStringList{QString::fromUtf8("改变单元格大小")});
    EXPECT_FALSE(ctrl.HasSelection());

    after.clear();
    press(nearEdge(1, 1, 0, 5)); // 5 above: a selection
    release(nearEdge(1, 1, 0, 5));
    EXPECT_EQ(ctrl.Selection, cells({{1, 1}}));
    EXPECT_TRUE(after.isEmpty());
}

TEST_F(GridCtrl, ColumnBorderThroughTheWholePageWidensTheTable)
{
    // QRect::right() is the last pixel inside, while CellRect.Right lies one past it.
    const int right1 = rect(0, 1).right() + 1;
    // With nothing selected the border moves in all rows. The drag starts 1 pixel inside the edge,
    // so 31 pixels widen the column by 30, from 100 to 130.
    drag(nearEdge(0, 0, 1, 0), nearEdge(0, 0, 1, 0) + QPoint(31, 0));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(r, 0)->CellWidth, 130) << r;
        // The next column keeps its width and shifts right, so the whole table grows.
        EXPECT_EQ(cell(r, 1)->CellWidth, 100) << r;
        EXPECT_EQ(cell(r, 1)->CellRect.Right, right1 + 30) << r;
    }
    // Three rows change, but the drag is reported once.
    EXPECT_EQ(after.size(), 1);
}

TEST_F(GridCtrl, ColumnBorderOfASelectionKeepsTheNeighboursRightEdge)
{
    // Selecting the cell first limits the border drag to its row.
    press(centre(1, 0));
    release(centre(1, 0));
    const int right1 = cell(1, 1)->CellRect.Right;
    drag(nearEdge(1, 0, 1, 0), nearEdge(1, 0, 1, 0) + QPoint(21, 0));
    EXPECT_EQ(cell(1, 0)->CellWidth, 120);
    // The 20 pixels gained on the left are taken from the neighbour, 100 to 80, so its right edge
    // and the rows above and below stay put.
    EXPECT_EQ(cell(1, 1)->CellWidth, 80);
    EXPECT_EQ(cell(1, 1)->CellRect.Right, right1);
    EXPECT_EQ(cell(0, 0)->CellWidth, 100);
    EXPECT_EQ(cell(2, 0)->CellWidth, 100);
}

TEST_F(GridCtrl, DragCuttingThroughATallerMergeIsDropped)
{
    cell(0, 1)->AddMergedCell(cell(1, 1));
    cell(0, 1)->AddMergedCell(cell(2, 1));
    // The merge was made directly on the cells, so the control's layout has to be refreshed.
    ctrl.UpdateLayout();
    press(centre(0, 0));
    release(centre(0, 0));
    before.clear();
    // The selection limits the move to row 0, but the cell to the right spans all three rows. Its
    // left edge can't move in one row alone, so nothing changes.
    drag(nearEdge(0, 0, 1, 0), nearEdge(0, 0, 1, 0) + QPoint(20, 0));
    EXPECT_EQ(cell(0, 0)->CellWidth, 100);
    // The refusal comes after BeforeDocChanged has run, so a handler can't count on
    // AfterDocChanged following it.
    EXPECT_EQ(before.size(), 1);
    EXPECT_TRUE(after.isEmpty());
    // A merged cell answers its master.
    EXPECT_EQ(ctrl.CellAt(centre(2, 1)), cell(0, 1));
}

TEST_F(GridCtrl, RectangleSelectionWithAndWithoutShift)
{
    press(centre(0, 0));
    move(centre(1, 1));
    EXPECT_EQ(ctrl.Selection.size(), 4);
    // Columns are x and rows are y, with both corners inclusive.
    EXPECT_EQ(ctrl.GetSelectionRange(), QRect(QPoint(0, 0), QPoint(1, 1)));
    move(centre(0, 1));
    // Without Shift the rectangle is taken afresh from the pressed cell to the pointer, so moving
    // back drops the second row.
    EXPECT_EQ(ctrl.Selection, cells({{0, 0}, {0, 1}}));
    // Shift with the left button keeps what lies outside the rectangle.
    move(centre(1, 1), Qt::LeftButton, Qt::ShiftModifier);
    move(centre(0, 0), Qt::LeftButton, Qt::ShiftModifier);
    // The rectangle has shrunk back to one cell, but the three others it covered on the way stay
    // selected.
    EXPECT_EQ(ctrl.Selection.size(), 4);
    release(centre(0, 0));
    // After the release moves select nothing.
    move(centre(2, 2), Qt::NoButton);
    EXPECT_EQ(ctrl.Selection.size(), 4);
    // Shift on a press keeps the selection and adds the cell.
    press(centre(2, 2), Qt::LeftButton, Qt::ShiftModifier);
    release(centre(2, 2), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(ctrl.Selection.size(), 5);
    ctrl.ClearSelection();
    // With nothing selected the range is inverted, its left and top beyond its right and bottom,
    // so callers should check HasSelection first.
    EXPECT_EQ(ctrl.GetSelectionRange(), QRect(QPoint(999999, 9999999), QPoint(0, 0)));
    // Clearing the list must also reset the flag held by each cell.
    EXPECT_FALSE(cell(2, 2)->GridSelected);
}

TEST_F(GridCtrl, RightButton)
{
    press(centre(0, 0));
    move(centre(0, 1));
    release(centre(0, 1));
    press(centre(0, 1), Qt::RightButton); // selected: the selection stays
    release(centre(0, 1), Qt::RightButton);
    EXPECT_EQ(ctrl.Selection.size(), 2);
    // On a cell outside the selection the right button replaces the selection with that cell.
    press(centre(2, 2), Qt::RightButton);
    release(centre(2, 2), Qt::RightButton);
    EXPECT_EQ(ctrl.Selection, cells({{2, 2}}));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, centre(1, 1), ctrl.mapToGlobal(centre(1, 1)));
    // No press comes before this event, so the context menu handling has to select the cell under
    // the pointer itself.
    QApplication::sendEvent(&ctrl, &menu);
    EXPECT_EQ(ctrl.Selection, cells({{1, 1}}));
}

TEST_F(GridCtrl, ReadOnlySelectsAndEditsNothingButBordersStillMove)
{
    ctrl.ReadOnly = true;
    press(centre(0, 0));
    release(centre(0, 0));
    QTest::mouseDClick(&ctrl, Qt::LeftButton, {}, centre(0, 0));
    EXPECT_FALSE(ctrl.HasSelection());
    EXPECT_EQ(ctrl.Editor(), nullptr);
    drag(nearEdge(0, 0, 1, 0), nearEdge(0, 0, 1, 0) + QPoint(11, 0));
    // ReadOnly blocks selecting and editing but not border drags: 100 - 1 + 11 = 110.
    EXPECT_EQ(cell(0, 0)->CellWidth, 110);
    // GridReset is the switch that stops border drags, so the same drag now leaves 110.
    ctrl.GridReset = false;
    drag(nearEdge(0, 0, 1, 0), nearEdge(0, 0, 1, 0) + QPoint(11, 0));
    EXPECT_EQ(cell(0, 0)->CellWidth, 110);
}

TEST_F(GridCtrl, InPlaceEditing)
{
    // The engine hooks are global; the copy is put back at the end of the test.
    QelEngineHooks saved = QelEngine();
    // Gives 3 for "1+2" and 0 for anything else, so a displayed 3 also proves that the leading "="
    // was removed.
    QelEngine().evaluate = [](const QString& expr) { return QVariant(expr == QStringLiteral("1+2") ? 3 : 0); };

    // Enter opens the editor on the first selected cell.
    press(centre(1, 1));
    release(centre(1, 1));
    QTest::keyClick(&ctrl, Qt::Key_Return);
    ASSERT_NE(ctrl.Editor(), nullptr);
    EXPECT_EQ(ctrl.EditCell, cell(1, 1));
    EXPECT_FALSE(ctrl.HasSelection());
    EXPECT_EQ(ctrl.Editor()->toPlainText(), QStringLiteral("1,1"));
    // It covers the cell inside its frame lines and the text.
    const QRect inside = QelToQRect(cell(1, 1)->CellRect).adjusted(1, 1, -1, -1);
    // The | of two QRects is the rectangle enclosing both, so the editor grows beyond the cell
    // where the text does.
    EXPECT_EQ(ctrl.Editor()->geometry(), inside | QelToQRect(cell(1, 1)->TextRect));
    EXPECT_EQ(ctrl.Editor()->toolTip(), QString::fromUtf8("按ESC键退出编辑状态"));

    // A formula waits for the editor to close; a plain text is the value at once.
    ctrl.Editor()->setPlainText(QStringLiteral("=1+2"));
    // Typing writes the text to the cell at once, but the formula is evaluated when EndCellEdit
    // runs.
    EXPECT_EQ(cell(1, 1)->GetText(), QStringLiteral("=1+2"));
    EXPECT_NE(cell(1, 1)->GetDisplayText(), QStringLiteral("3"));
    ctrl.EndCellEdit();
    EXPECT_EQ(ctrl.Editor(), nullptr);
    EXPECT_EQ(cell(1, 1)->GetDisplayText(), QStringLiteral("3"));

    ctrl.BeginCellEdit(cell(0, 0));
    ctrl.Editor()->setPlainText(QStringLiteral("新的文字"));
    EXPECT_EQ(cell(0, 0)->GetDisplayText(), QString::fromUtf8("新的文字"));
    // A press elsewhere closes the editor and keeps the text.
    press(centre(2, 2));
    release(centre(2, 2));
    EXPECT_EQ(ctrl.Editor(), nullptr);
    EXPECT_EQ(cell(0, 0)->GetText(), QString::fromUtf8("新的文字"));

    // A double click on a selected cell edits it.
    after.clear();
    // Cell (2, 2) was selected by the press that closed the previous editor.
    QTest::mouseDClick(&ctrl, Qt::LeftButton, {}, centre(2, 2));
    ASSERT_NE(ctrl.Editor(), nullptr);
    EXPECT_EQ(ctrl.EditCell, cell(2, 2));
    // Opening the editor this way is reported once, with an empty text.
    EXPECT_EQ(after, QStringList{QString()});
    ctrl.EndEditAndSelect();
    EXPECT_EQ(ctrl.Selection, cells({{2, 2}}));

    // Showing another page ends editing.
    ctrl.BeginCellEdit(cell(0, 1));
    TQelReport other;
    ctrl.SetReport(&other);
    EXPECT_EQ(ctrl.Editor(), nullptr);
    EXPECT_FALSE(ctrl.OwnsPage());
    EXPECT_EQ(other.GridControl, &ctrl);
    // `other` is destroyed at the end of this test, before the control, so it is detached first;
    // that also clears its GridControl.
    ctrl.SetReport(nullptr);
    EXPECT_EQ(other.GridControl, nullptr);
    QelEngine() = saved;
}

TEST_F(GridCtrl, PaintsCellsThroughTheirPaint)
{
    // This value is green whether read as RGB or BGR.
    cell(0, 0)->SetFillColor(0x00FF00); // green
    QImage img(ctrl.size(), QImage::Format_RGB32);
    ctrl.render(&img);
    // Sampled 8 pixels above the centre, so that the cell's own text is less likely to be hit.
    EXPECT_EQ(img.pixelColor(centre(0, 0) + QPoint(0, -8)), QColor(Qt::green));
    // An unfilled cell in the same row stays white, so the fill isn't spread along the row.
    EXPECT_EQ(img.pixelColor(centre(0, 2) + QPoint(0, -8)), QColor(Qt::white));
}

} // namespace
