// The designer window's keys, sent to the shown window: moving between free
// objects, snapping, moving and resizing them, resizing and walking the
// grid, Esc, Del, pasting, the zoom box and the object popup.
#include "../report/pagefixture.h"
#include "../support/scopedui.h"
#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "testdesigner.h"
#include "designer/qeleditoptions.h"
#include "designer/qelworkspace.h"
#include "report/model/qeldraw.h"
#include "report/model/qelfont.h"
#include "report/model/qelobject.h"
#include "report/output/qelflat.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A free object that adds one item of its own to the object popup.
class MenuView : public TQelView {
public:
    // The action belongs to the menu, which outlives one showing of the popup, so the form has to
    // take it out again before the next one.
    void DefinePopupMenu(QMenu* menu) override { menu->addAction(u"自己的"_s); }
};

// Holds one report and one shown window for the key tests. A test adds its objects first, then
// calls open, which binds, shows, activates and focuses in that order, and then types through key
// and clicks through click. Results are read as short strings from selected, order and
// selectedCell, which is why the objects have one-letter names.
class DesignKeys : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // The options live outside the fixture, so a value changed by an earlier test would
        // otherwise carry over into this one.
        QelEditorOptions().SetDefaults();
        // Two rows of three cells; the grid tests count on 0,0 as the first cell and 1,2 as the
        // last.
        buildGrid(report, 2, 3);
    }
    void TearDown() override
    {
        // The window works on the report and has to go before it and before the base fixture is
        // torn down.
        form.reset();
        PageFixture::TearDown();
    }

    // Shows the window on the report, the surface focused.
    void open(std::unique_ptr<TQelDesignForm> made = nullptr)
    {
        // Takes over a window the caller made, as the test with two windows does, or makes one of
        // its own.
        form = made ? std::move(made) : std::make_unique<TQelDesignForm>();
        form->SetReport(&report);
        // Wide enough for every tool bar control to be on its bar.
        form->resize(2400, 800);
        form->show();
        form->activateWindow();
        // Without an active window no widget has the focus, and the keys would miss the surface. A
        // failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->ToolBarsUpdating = false;
        focusSurface();
    }
    void focusSurface()
    {
        form->WorkSpace->setFocus();
        // On a dialog page the surface lives in the host window, which the
        // test platform does not activate: its keys reach the window anyway.
        if (form->WorkSpace->window() != form.get()) return;
        ASSERT_EQ(QApplication::focusWidget(), form->WorkSpace);
    }
    // The restrictions are bits: the tests use 0x10 against resizing, 0x20 against moving and 0x40
    // against deleting. The default of 0 sets none of them.
    TQelView* add(const QString& name, int l, int t, int w = 40, int h = 20, quint16 restrictions = 0)
    {
        return AddTestView(report, name, l, t, w, h, restrictions);
    }
    // A free cell object.
    TQelReportCell* addCell(const QString& name, int l, int t)
    {
        // The cast relies on type 0 with an empty class name creating a report cell.
        auto* cell = static_cast<TQelReportCell*>(CreateReportObject(0, QString()));
        cell->Name = name;
        cell->SetPage(&report);
        cell->SetLeft(l);
        cell->SetTop(t);
        cell->SetWidth(80);
        cell->SetHeight(24);
        // Size 10 in a known font, so the font test has a definite state to change and to undo
        // back to.
        cell->SetLogFont(MakeLogFont(u"宋体"_s, 10));
        report.Objects.append(cell);
        return cell;
    }
    TQelView* object(const QString& name) { return report.FindObject(name); }

    // Keys go where the focus is, as typed.
    void key(int k, Qt::KeyboardModifiers m = {})
    {
        // Falls back to the window when nothing has the focus, as can happen on a dialog page
        // whose surface sits in a window that is not active.
        QWidget* w = QApplication::focusWidget();
        QTest::keyClick(w ? w : form.get(), Qt::Key(k), m);
    }
    void click(QPoint p, Qt::KeyboardModifiers m = {})
    {
        // The move comes first, as with a real mouse, so the surface has seen the pointer at p
        // before the button goes down.
        hover(p);
        QTest::mousePress(form->WorkSpace, Qt::LeftButton, m, p);
        QTest::mouseRelease(form->WorkSpace, Qt::LeftButton, m, p);
    }
    void clickObject(const QString& name, Qt::KeyboardModifiers m = {})
    {
        // The name must exist, since the result is used unchecked. The centre is passed on as a
        // widget position, which holds while the surface shows the page at 100%.
        const TQelView* v = object(name);
        click(QPoint(v->GetLeft() + v->GetWidth() / 2, v->GetTop() + v->GetHeight() / 2), m);
    }
    void clickCell(int row, int cell)
    {
        click(QelToQRect(report.Rows[row]->Cells[cell]->CellRect).center());
        // Puts the focus on the surface, so that a key sent next walks or resizes the grid.
        focusSurface();
    }
    void hover(QPoint p)
    {
        // Built and sent by hand with no button held, so the surface gets a plain hover whatever
        // the real pointer is doing.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), form->WorkSpace->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::NoButton, {});
        QApplication::sendEvent(form->WorkSpace, &e);
    }
    QString selected() const
    {
        // Names are joined in list order, not in the order of the clicks.
        QString out;
        for (const TQelView* v : std::as_const(report.Objects))
            if (v->Selected) out += v->Name;
        return out;
    }
    QString order() const
    {
        // The list order is also the stacking order: the last name is the front object.
        QString out;
        for (const TQelView* v : std::as_const(report.Objects))
            out += v->Name;
        return out;
    }
    static QRect bounds(const TQelView* v) { return QRect(v->GetLeft(), v->GetTop(), v->GetWidth(), v->GetHeight()); }
    QString selectedCell() const
    {
        // Tells only the first selected cell, as row,cell; a dash means that none is selected.
        const QList<TQelReportCell*>& s = form->WorkSpace->Selection;
        if (s.isEmpty()) return u"-"_s;
        return QString::number(s.first()->RowIndex()) + u","_s + QString::number(s.first()->CellIndex);
    }

    TQelReport report;
    // Declared after the report, so it is also destroyed before it if the fixture goes away
    // without TearDown.
    std::unique_ptr<TQelDesignForm> form;
};

TEST_F(DesignKeys, ArrowsMoveToTheNearestObjectAndWrapRoundWhenNoneLiesThatWay)
{
    // a  b  c on one line, d below b.
    add(u"a"_s, 100, 300);
    add(u"b"_s, 200, 300);
    add(u"c"_s, 300, 300);
    add(u"d"_s, 200, 400);
    open();
    clickObject(u"b"_s);
    ASSERT_EQ(selected(), u"b"_s);
    focusSurface();
    const struct {
        int key;
        QString selected;
    } steps[] = {
        {Qt::Key_Right, u"c"_s},
        {Qt::Key_Right, u"a"_s}, // nothing right of c: the farthest left
        {Qt::Key_Left, u"c"_s},  // nothing left of a: the farthest right
        {Qt::Key_Left, u"b"_s},
        {Qt::Key_Down, u"d"_s},
        {Qt::Key_Down, u"a"_s}, // nothing below d: the top-most, first in the list
        {Qt::Key_Up, u"d"_s},
    };
    // Each step starts from the selection the one before left, so the rows of the table cannot be
    // reordered. The walk is b, c, a, c, b, d, a, d.
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(selected(), s.selected) << s.key;
        EXPECT_EQ(form->SelectedObjectCount, 1);
    }
    // Moving the selection is not a change to the document: no undo step, and the objects stay
    // where they are.
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
    EXPECT_EQ(bounds(object(u"a"_s)), QRect(100, 300, 40, 20));
}

TEST_F(DesignKeys, AltArrowSnapsAgainstTheNextObjectAsOneUndoStep)
{
    add(u"a"_s, 100, 300);
    // Five lower than a but still overlapping it in height (305 to 325 against 300 to 320), so it
    // stands in the way to the right. Its left edge at 300 less a's width of 40 gives the 260
    // expected below.
    add(u"b"_s, 300, 305);
    add(u"c"_s, 100, 500, 40, 20, 0x20); // may not move
    open();
    // The whole page as bytes, so that undo is checked for everything and not just for the
    // position.
    const QByteArray before = pageRecord(report);
    clickObject(u"a"_s);
    focusSurface();
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(bounds(object(u"a"_s)), QRect(260, 300, 40, 20)); // its right edge on b's left
    EXPECT_EQ(selected(), u"a"_s);
    EXPECT_EQ(form->UndoBuffer.Count(), 1);
    key(Qt::Key_Right, Qt::AltModifier); // already there: no step
    EXPECT_EQ(form->UndoBuffer.Count(), 1);
    form->Undo();
    EXPECT_EQ(pageRecord(report), before);

    clickObject(u"c"_s);
    focusSurface();
    // The object a lies straight above and would be the one to snap to, so only the restriction
    // keeps c in place.
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(bounds(object(u"c"_s)), QRect(100, 500, 40, 20));
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
}

TEST_F(DesignKeys, CtrlArrowMovesAndShiftArrowResizesExceptWhatMayNotChange)
{
    // Each row gives the key and the bounds expected of the three objects. With Shift, the object
    // that may not be resized moves by one pixel instead: its left goes from 300 to 301 and its
    // width stays 40.
    const struct {
        Qt::KeyboardModifier mod;
        int key;
        QRect a, fixed, noResize;
    } cases[] = {
        {Qt::ControlModifier, Qt::Key_Right, {101, 300, 40, 20}, {200, 300, 40, 20}, {301, 300, 40, 20}},
        {Qt::ControlModifier, Qt::Key_Up, {100, 299, 40, 20}, {200, 300, 40, 20}, {300, 299, 40, 20}},
        {Qt::ShiftModifier, Qt::Key_Right, {100, 300, 41, 20}, {200, 300, 41, 20}, {301, 300, 40, 20}},
        {Qt::ShiftModifier, Qt::Key_Down, {100, 300, 40, 21}, {200, 300, 40, 21}, {300, 301, 40, 20}},
    };
    add(u"a"_s, 100, 300);
    add(u"f"_s, 200, 300, 40, 20, 0x20); // may not move
    add(u"n"_s, 300, 300, 40, 20, 0x10); // may not be resized
    open();
    const QByteArray before = pageRecord(report);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        clickObject(u"a"_s);
        // Shift adds to the selection, so one key press acts on all three objects.
        clickObject(u"f"_s, Qt::ShiftModifier);
        clickObject(u"n"_s, Qt::ShiftModifier);
        ASSERT_EQ(selected(), u"afn"_s);
        focusSurface();
        key(c.key, c.mod);
        EXPECT_EQ(bounds(object(u"a"_s)), c.a);
        EXPECT_EQ(bounds(object(u"f"_s)), c.fixed);
        EXPECT_EQ(bounds(object(u"n"_s)), c.noResize);
        // Three objects changed by one key press are still one step.
        EXPECT_EQ(form->UndoBuffer.Count(), 1);
        form->Undo();
        EXPECT_EQ(pageRecord(report), before);
        // Undo leaves its step in the redo buffer; both buffers are emptied so that the next case
        // counts from zero.
        form->UndoBuffer.Clear();
        form->RedoBuffer.Clear();
    }
}

TEST_F(DesignKeys, ShiftArrowsResizeTheSelectedCellsOneStepEach)
{
    open();
    const QByteArray before = pageRecord(report);
    TQelReportLine* row0 = report.Rows[0];
    // Sizes are noted before the first change, and the expectations are differences from them, so
    // the test does not depend on what buildGrid chooses.
    const int height = row0->GetHeight();
    const int top1 = report.Rows[1]->Top;
    const int width0 = row0->Cells[0]->CellWidth, width1 = row0->Cells[1]->CellWidth;

    // Two cells of one row: the row grows once for each.
    clickCell(0, 0);
    // Joins the first cell in the selection instead of replacing it, which the growth by 2 below
    // confirms.
    form->WorkSpace->SelectCell(row0->Cells[1]);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(row0->GetHeight(), height + 2);
    // The row below is pushed down by the same two pixels.
    EXPECT_EQ(report.Rows[1]->Top, top1 + 2);
    EXPECT_EQ(form->UndoCaption, u"撤消-改变单元格大小"_s);
    EXPECT_EQ(form->UndoBuffer.Count(), 1);
    EXPECT_TRUE(form->GetModified());

    // One cell: it widens and its neighbour gives the pixel.
    clickCell(0, 0);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(row0->Cells[0]->CellWidth, width0 + 1);
    EXPECT_EQ(row0->Cells[1]->CellWidth, width1 - 1);
    // The neighbour starts one pixel further right and is one narrower, so the row as a whole
    // keeps its width.
    EXPECT_EQ(row0->Cells[1]->CellLeft, row0->Cells[0]->CellLeft + width0 + 1);
    EXPECT_EQ(form->UndoBuffer.Count(), 2);
    form->Undo();
    form->Undo();
    EXPECT_EQ(pageRecord(report), before);

    // Nothing selected: no step.
    form->WorkSpace->ClearSelection();
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
}

TEST_F(DesignKeys, ArrowsWalkTheGridAndSelectNothingPastItsEdge)
{
    open();
    // Right from the end of a row goes on to the start of the next, and Left goes back the same
    // way. Beyond the first or last cell, or above and below the grid, the selection becomes
    // empty.
    const struct {
        int row, cell, key;
        QString after;
    } cases[] = {
        {0, 0, Qt::Key_Right, u"0,1"_s}, {0, 2, Qt::Key_Right, u"1,0"_s}, {1, 2, Qt::Key_Right, u"-"_s},
        {1, 0, Qt::Key_Left, u"0,2"_s},  {0, 0, Qt::Key_Left, u"-"_s},    {0, 1, Qt::Key_Down, u"1,1"_s},
        {1, 2, Qt::Key_Up, u"0,2"_s},    {0, 1, Qt::Key_Up, u"-"_s},      {1, 1, Qt::Key_Down, u"-"_s},
    };
    // Every case clicks its own start cell, so unlike the walk between free objects these do not
    // depend on one another.
    for (const auto& c : cases) {
        clickCell(c.row, c.cell);
        ASSERT_EQ(selectedCell(), QString::number(c.row) + u","_s + QString::number(c.cell));
        key(c.key);
        EXPECT_EQ(selectedCell(), c.after) << c.row << "," << c.cell << " " << c.key;
    }
    // The scroll box stays where it was; Page Down and Up move it 200.
    QScrollBar* bar = form->ScrollBox->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    // A scroll bar stops at its maximum; with less than 200 to go, the Page Down check would fail
    // for a reason that has nothing to do with the key.
    ASSERT_GE(bar->maximum(), 200);
    key(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 200);
    key(Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);

    // Enter edits the cell in place; Esc ends the edit with the cell selected
    // and leaves the window open.
    clickCell(0, 1);
    key(Qt::Key_Return);
    ASSERT_EQ(form->WorkSpace->EditCell, report.Rows[0]->Cells[1]);
    key(Qt::Key_Escape);
    EXPECT_EQ(form->WorkSpace->EditCell, nullptr);
    EXPECT_EQ(selectedCell(), u"0,1"_s);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(DesignKeys, PastingTwiceGivesTwoCopiesWithNamesOfTheirOwnOneStepEach)
{
    add(u"a"_s, 100, 300);
    // Lies 60 right of and 40 below a; the pasted pair must show the same distance.
    add(u"b"_s, 160, 340);
    open();
    clickObject(u"a"_s);
    clickObject(u"b"_s, Qt::ShiftModifier);
    focusSurface();
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(form->ObjectClipboard().size(), 2u);
    // Taken after the copy, so undoing both pastes has to lead back to exactly this state.
    const QByteArray before = pageRecord(report);
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(report.Objects.size(), 6);
    // The names a and b are taken in this report, so each copy gets the next free View number.
    EXPECT_EQ(order(), u"abView1View2View3View4"_s);
    // Only the newest copies are selected; the first pair is dropped from the selection by the
    // second paste.
    EXPECT_EQ(selected(), u"View3View4"_s);
    EXPECT_EQ(form->SelectedObjectCount, 2);
    // The group keeps its arrangement at the page's top-left.
    for (int i : {2, 4}) {
        EXPECT_EQ(bounds(report.Objects[i]), QRect(0, 0, 40, 20));
        EXPECT_EQ(bounds(report.Objects[i + 1]), QRect(60, 40, 40, 20));
    }
    EXPECT_EQ(form->UndoBuffer.Count(), 2);
    form->Undo();
    EXPECT_EQ(order(), u"abView1View2"_s);
    form->Undo();
    EXPECT_EQ(pageRecord(report), before);
}

TEST_F(DesignKeys, DelDeletesWhatMayGoButNotWhileTheFontSizeBoxIsActive)
{
    add(u"a"_s, 100, 300);
    add(u"k"_s, 200, 300, 40, 20, 0x40); // may not be deleted
    open();
    const QByteArray before = pageRecord(report);
    clickObject(u"a"_s);
    clickObject(u"k"_s, Qt::ShiftModifier);
    form->FontSizeBox->setFocus();
    // The box may pass the focus to the edit field inside it, so either of the two counts.
    ASSERT_TRUE(form->FontSizeBox->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == form->FontSizeBox);
    key(Qt::Key_Delete);
    // Both objects are still selected here, but the key belongs to the box and must not reach
    // them.
    EXPECT_EQ(order(), u"ak"_s);
    EXPECT_EQ(form->UndoBuffer.Count(), 0);

    // From the cell text box the window's own Delete deletes; from the
    // surface the popup's shortcut does.
    for (bool fromSurface : {false, true}) {
        SCOPED_TRACE(fromSurface);
        // Selected anew in each round, because deleting clears the selection.
        clickObject(u"a"_s);
        clickObject(u"k"_s, Qt::ShiftModifier);
        if (fromSurface)
            focusSurface();
        else
            form->CellTextBox->setFocus();
        key(Qt::Key_Delete);
        // The restricted object survives even though it was selected together with a, and the
        // lines below show that it does not stay selected.
        EXPECT_EQ(order(), u"k"_s);
        EXPECT_EQ(selected(), QString());
        EXPECT_EQ(form->SelectedObjectCount, 0);
        EXPECT_EQ(form->UndoBuffer.Count(), 1);
        form->Undo();
        EXPECT_EQ(pageRecord(report), before);
        form->UndoBuffer.Clear();
        form->RedoBuffer.Clear();
    }
}

TEST_F(DesignKeys, EscDropsTheSelectionAndTheInsertionButNotDuringADrag)
{
    add(u"a"_s, 100, 300);
    open();
    clickObject(u"a"_s);
    // The centre of a: 100 + 40 / 2 and 300 + 20 / 2.
    const QPoint p(120, 310);
    // Pressed without a release, which leaves the surface in the middle of a drag while Esc
    // arrives.
    QTest::mousePress(form->WorkSpace, Qt::LeftButton, {}, p);
    ASSERT_TRUE(form->WorkSpace->ButtonDown);
    focusSurface();
    key(Qt::Key_Escape);
    EXPECT_EQ(selected(), u"a"_s);
    // Released where it was pressed, so the drag ends without moving the object.
    QTest::mouseRelease(form->WorkSpace, Qt::LeftButton, {}, p);

    // A palette button pressed: an insertion is under way.
    QTest::mouseClick(form->TextBtn, Qt::LeftButton);
    EXPECT_EQ(form->WorkSpace->DesignCursor(), TQelCursor::Cross);
    EXPECT_TRUE(form->TextBtn->isChecked());
    focusSurface();
    key(Qt::Key_Escape);
    // One Esc does both: the palette returns to its select button with the normal cursor, and the
    // selected object is dropped.
    EXPECT_TRUE(form->SelectBtn->isChecked());
    EXPECT_EQ(form->WorkSpace->DesignCursor(), TQelCursor::Default);
    EXPECT_EQ(selected(), QString());
    EXPECT_EQ(form->SelectedObjectCount, 0);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(DesignKeys, OnADialogPageEveryKeyStopsAfterTheObjectSteps)
{
    report.Rows.clear();
    // The page is turned into a dialog before open, so the window is bound to a dialog page from
    // the start.
    report.Type = ptDialog;
    report.Width = 400;
    report.Height = 300;
    add(u"a"_s, 10, 10);
    add(u"b"_s, 100, 10);
    open();
    const QByteArray before = pageRecord(report);
    // With nothing selected none of these may do anything; on a grid page the same keys would
    // walk, edit or scroll.
    for (int k : {Qt::Key_Right, Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Down})
        key(k);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(pageRecord(report), before);
    EXPECT_EQ(form->ScrollBox->horizontalScrollBar()->value(), 0);

    clickObject(u"a"_s);
    focusSurface();
    // An object step still works: Ctrl moves a by one pixel, and the plain arrow after it goes to
    // the next object.
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(bounds(object(u"a"_s)), QRect(11, 10, 40, 20));
    key(Qt::Key_Right);
    EXPECT_EQ(selected(), u"b"_s);

    // The host window's keys: Ctrl+A selects all, Ctrl+X becomes Shift+Del.
    const struct {
        int key;
        QString selected, order;
    } cases[] = {
        {Qt::Key_A, u"ab"_s, u"ab"_s},
        {Qt::Key_X, QString(), QString()},
        {Qt::Key_Q, QString(), QString()},
    };
    // The events are handed straight to the handler, and true means that it took the key, even for
    // Ctrl+Q, which changes nothing. The cases build on one another: Ctrl+X removes what Ctrl+A
    // selected.
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::ControlModifier);
        EXPECT_TRUE(form->PageFormKeyDown(&e)) << c.key;
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(order(), c.order);
    }
}

TEST_F(DesignKeys, CtrlIAndEnterInTheSizeBoxSetTheSelectedCellsFontAndNewObjects)
{
    TQelReportCell* cell = addCell(u"t"_s, 100, 300);
    open();
    const QByteArray before = pageRecord(report);
    EXPECT_EQ(form->NewObjectFontStyle, 0);
    clickObject(u"t"_s);
    focusSurface();
    key(Qt::Key_I, Qt::ControlModifier);
    // One key changes three things together: the button, the font of the selected cell and the
    // style kept for new objects, where italic alone is 2.
    EXPECT_TRUE(form->ItalicBtn->isChecked());
    EXPECT_EQ(cell->LogFont.Italic, 1);
    EXPECT_EQ(form->NewObjectFontStyle, 2);
    EXPECT_EQ(form->UndoBuffer.Count(), 1);

    form->FontSizeBox->setFocus();
    // Setting the text alone applies nothing; Return takes the value over and then gives the focus
    // back to the surface.
    form->FontSizeBox->setEditText(u"14"_s);
    key(Qt::Key_Return);
    EXPECT_EQ(cell->LogFont.Size(), 14);
    EXPECT_EQ(form->NewObjectFontSize, 14);
    EXPECT_EQ(form->UndoBuffer.Count(), 2);
    EXPECT_EQ(QApplication::focusWidget(), form->WorkSpace);
    // One undo for the size and one for the italic style.
    form->Undo();
    form->Undo();
    EXPECT_EQ(pageRecord(report), before);

    // Nothing selected: kept for new objects only.
    key(Qt::Key_Escape);
    form->FontSizeBox->setFocus();
    form->FontSizeBox->setEditText(u"12"_s);
    key(Qt::Key_Return);
    // Without a selected cell the size changes only this default, so there is nothing to undo.
    EXPECT_EQ(form->NewObjectFontSize, 12);
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
}

TEST_F(DesignKeys, TypingInTheZoomBoxGoesToTheCellTextBox)
{
    open();
    form->CellTextBox->setText(u"ab"_s);
    form->ZoomBox->setFocus();
    // Sent to whatever holds the focus inside the zoom box. The digit must end up after the
    // existing text of the other box, with the focus moved there too and the zoom unchanged.
    QTest::keyClicks(QApplication::focusWidget(), u"7"_s);
    EXPECT_EQ(form->CellTextBox->text(), u"ab7"_s);
    EXPECT_TRUE(form->CellTextBox->hasFocus());
    EXPECT_EQ(form->ZoomBox->currentText(), u"100%"_s);
}

TEST_F(DesignKeys, CtrlFBringsTheSelectedObjectToTheFront)
{
    add(u"a"_s, 100, 300);
    add(u"b"_s, 200, 300);
    add(u"c"_s, 300, 300);
    open();
    clickObject(u"a"_s);
    focusSurface();
    key(Qt::Key_F, Qt::ControlModifier);
    // The front is the end of the list: abc becomes bca.
    EXPECT_EQ(order(), u"bca"_s);
    // Restacking adds no undo step.
    EXPECT_EQ(form->UndoBuffer.Count(), 0);

    // Two neighbours both go, in their order.
    clickObject(u"b"_s);
    clickObject(u"c"_s, Qt::ShiftModifier);
    focusSurface();
    key(Qt::Key_F, Qt::ControlModifier);
    // From bca, b and c move behind a in the list and keep their own order. Moving them one by one
    // with a fixed index could skip the neighbour, which is why two adjacent objects are tested.
    EXPECT_EQ(order(), u"abc"_s);
}

TEST_F(DesignKeys, ThePopupDropsTheItemsObjectsAddedLastTime)
{
    addCell(u"a"_s, 100, 300);
    auto* m = new MenuView;
    m->Name = u"m"_s;
    m->SetLeft(200);
    m->SetTop(300);
    m->SetWidth(40);
    m->SetHeight(20);
    report.Objects.append(m);
    open();
    // The popup's own items; the counts below are this number with and without the one item of
    // MenuView.
    ASSERT_EQ(form->Popup1->actions().size(), 9);
    clickObject(u"m"_s);
    // The second round would give 11 if the item from the first were still there.
    for (int i = 0; i < 2; ++i) {
        // The signal is emitted by hand, so the menu is rebuilt without opening a popup that would
        // hold the mouse and keyboard.
        Q_EMIT form->Popup1->aboutToShow();
        ASSERT_EQ(form->Popup1->actions().size(), 10);
        EXPECT_EQ(form->Popup1->actions().last()->text(), u"自己的"_s);
    }
    // Objects of different kinds add nothing.
    clickObject(u"a"_s, Qt::ShiftModifier);
    Q_EMIT form->Popup1->aboutToShow();
    // Back to the form's own items: the one added for m is gone and none has taken its place.
    EXPECT_EQ(form->Popup1->actions().size(), 9);
}

// Two windows open at once, as the program makes them: objects copied in one
// paste in the other; selection, steps and the font of new objects stay
// with their window.
TEST_F(DesignKeys, TwoWindowsShareTheObjectClipboardAndNothingElse)
{
    ScopedUiOf<TQelDesignerUi> ui;
    const auto made = [] {
        std::unique_ptr<TQelDesigner> d = QelUi().NewDesigner();
        // Ownership passes from the base pointer to one of the window's own type; the cast relies
        // on the designer made here being a TQelDesignForm.
        return std::unique_ptr<TQelDesignForm>(static_cast<TQelDesignForm*>(d.release()));
    };
    add(u"a"_s, 100, 300);
    add(u"b"_s, 160, 340);
    open(made());
    TQelReport otherReport;
    buildGrid(otherReport, 2, 3);
    // Declared after its report, so it is destroyed first even if an assertion ends the test
    // early.
    std::unique_ptr<TQelDesignForm> other = made();
    other->SetReport(&otherReport);
    other->resize(1280, 800);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    // Compares addresses: both windows use one clipboard object, not two with equal contents.
    EXPECT_EQ(&other->ObjectClipboard(), &form->ObjectClipboard());

    // Showing the second window may have taken the activation, and the keys sent through the
    // fixture follow the focus.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    clickObject(u"a"_s);
    clickObject(u"b"_s, Qt::ShiftModifier);
    focusSurface();
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(form->ObjectClipboard().size(), 2u);

    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
    other->ToolBarsUpdating = false;
    other->WorkSpace->setFocus();
    // Sent straight to the second window's surface, because the fixture's key and click helpers
    // work on the first one's.
    QTest::keyClick(other->WorkSpace, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(otherReport.Objects.size(), 2);
    // The names are free in this report, so the copies keep them; compare the new View names when
    // pasting into the source report.
    EXPECT_EQ(otherReport.Objects[0]->Name + otherReport.Objects[1]->Name, u"ab"_s);
    EXPECT_EQ(other->SelectedObjectCount, 2);
    EXPECT_EQ(other->UndoBuffer.Count(), 1);
    other->FontSizeBox->setFocus();
    other->FontSizeBox->setEditText(u"14"_s);
    QTest::keyClick(other->FontSizeBox, Qt::Key_Return);
    EXPECT_EQ(other->NewObjectFontSize, 14);
    QTest::keyClick(other->WorkSpace, Qt::Key_Escape);
    EXPECT_EQ(other->SelectedObjectCount, 0);

    // The first window is looked at only now, after the other has pasted, set a font size and
    // dropped its selection, so a shared state would show here.
    EXPECT_EQ(report.Objects.size(), 2);
    EXPECT_EQ(selected(), u"ab"_s);
    EXPECT_EQ(form->SelectedObjectCount, 2);
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
    EXPECT_EQ(form->NewObjectFontSize, 10);

    // A window made on its own keeps a clipboard of its own.
    other.reset();
    // Built directly and not through NewDesigner, so nothing hands it the shared clipboard.
    TQelDesignForm lone;
    EXPECT_TRUE(lone.ObjectClipboard().empty());
}

// CORVANE_SHOTS=<folder> saves the window at 1280 x 800 with the object popup open.
TEST_F(DesignKeys, Screenshot)
{
    const QByteArray dir = qgetenv("CORVANE_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP();
    add(u"a"_s, 100, 300, 120, 30);
    add(u"b"_s, 300, 300, 120, 30);
    open();
    // Narrower than the width open uses, to give the picture its fixed size.
    form->resize(1280, 800);
    clickObject(u"a"_s);
    focusSurface();
    // Moves the selection from a to b; the popup then opens at 360,320, which lies inside b.
    key(Qt::Key_Right);
    form->Popup1->popup(form->WorkSpace->mapToGlobal(QPoint(360, 320)));
    QTest::qWait(50);
    const QString folder = QString::fromLocal8Bit(dir);
    // Grabs the window alone: the popup is a top-level window of its own and has to be painted in
    // afterwards.
    QPixmap shot = form->grab();
    {
        // The block ends the painter before the picture is saved.
        QPainter p(&shot);
        // The popup's position is in screen coordinates and is mapped back into the window to land
        // where it was opened.
        p.drawPixmap(form->mapFromGlobal(form->Popup1->pos()), form->Popup1->grab());
    }
    EXPECT_TRUE(shot.save(folder + u"/designer-keys.png"_s));
    form->Popup1->close();
}

} // namespace
