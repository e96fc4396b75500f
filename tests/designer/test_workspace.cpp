// The design surface driven with the mouse: selecting with Shift, dragging a
// group, resizing past the opposite side and in proportion, Alt's grid
// steps, insertion from the palette, data fields dropped from the field
// list, the common edge of two objects and the grid's border drag.
#include "../report/pagefixture.h"
#include "testdesigner.h"
#include "designer/qeldesignbase.h"
#include "designer/qeleditoptions.h"
#include "designer/qelfieldlist.h"
#include "designer/qelworkspace.h"
#include "report/model/qelregistry.h"
#include "report/model/qeldraw.h"
#include "report/model/qelobject.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// A designer with an object palette: the arrow (-1), plain text (0),
// picture (1) and the first registered class (10).
class SurfaceDesigner : public TestDesigner {
public:
    // The buttons share one QButtonGroup, which is exclusive by default: checking a palette button
    // releases the arrow, and checking the arrow ends the choice. The arrow is checked last, so a
    // new designer starts with no insertion pending.
    SurfaceDesigner()
    {
        group = new QButtonGroup(&bar);
        arrow = button(-1);
        text = button(0);
        button(1);
        registered = button(10);
        arrow->setChecked(true);
    }
    QToolBar* GetObjectsBar() override { return &bar; }
    QAbstractButton* GetSelectButton() override { return arrow; }
    QAbstractButton* GetTextButton() override { return text; }
    // Counts the calls instead of opening an editor, so tests can tell whether an insertion asked
    // for one.
    void EditSelected() override { ++edits; }
    void UpdateToolBars() override { ++toolBarUpdates; }
    TQelInsFieldsForm* FieldList() const override { return fields; }

    // The tag is kept as the dynamic property "Tag". The tool bar is the parent and owns the
    // button; the returned pointer is only for use by the tests.
    QToolButton* button(int tag)
    {
        auto* b = new QToolButton(&bar);
        b->setCheckable(true);
        b->setProperty("Tag", tag);
        bar.addWidget(b);
        group->addButton(b);
        return b;
    }

    QToolBar bar;
    QButtonGroup* group;
    QToolButton *arrow, *text, *registered;
    int edits = 0;
    int toolBarUpdates = 0;
    // Borrowed, not owned. A test that sets it must clear it before its form goes out of scope,
    // because the designer lives longer than the test body.
    TQelInsFieldsForm* fields = nullptr;
};

// Joins a designer and a visible work space over the same page and drives the work space with
// mouse events. Both are given the page separately, so a test that changes pages has to switch
// both. Positions are in the surface's own coordinates.
class Surface : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        // The editor options are shared by all tests; without this, a grid size or EditAfterInsert
        // set in one test would carry over into the next.
        QelEditorOptions().SetDefaults();
        buildGrid(page, 3, 3);
        designer.SetReport(&page);
        surface = std::make_unique<TQelWorkSpace>(nullptr);
        surface->SetReport(&page);
        surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
    }
    void TearDown() override
    {
        // The surface goes first, while the page and designer it works with still exist.
        surface.reset();
        PageFixture::TearDown();
    }
    TQelView* add(const QString& name, int l, int t, int w, int h, quint16 restrictions = 0)
    {
        return AddTestView(page, name, l, t, w, h, restrictions);
    }
    QRect bounds(const TQelView* v) { return QRect(v->GetLeft(), v->GetTop(), v->GetWidth(), v->GetHeight()); }
    QString selected()
    {
        QString out;
        for (const TQelView* v : std::as_const(page.Objects))
            if (v->Selected) out += v->Name;
        return out;
    }
    void press(QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(surface.get(), Qt::LeftButton, m, p); }
    void release(QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mouseRelease(surface.get(), Qt::LeftButton, m, p); }
    void click(QPoint p, Qt::KeyboardModifiers m = {})
    {
        hover(p);
        press(p, m);
        release(p, m);
    }
    // Builds the event by hand because QTest::mouseMove takes neither held buttons nor modifiers,
    // and dragging and Alt depend on them. sendEvent delivers it at once, so the result can be
    // checked on the next line.
    void move(QPoint p, Qt::MouseButtons held = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), surface->mapToGlobal(QPointF(p)), Qt::NoButton, held, m);
        QApplication::sendEvent(surface.get(), &e);
    }
    void hover(QPoint p) { move(p, Qt::NoButton); }
    // Hovers first, as a real mouse would: the surface picks its cursor and the handle or edge
    // under the mouse from a move without buttons, before the press arrives.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = {})
    {
        hover(from);
        press(from, m);
        move(to, Qt::LeftButton, m);
        release(to, m);
    }
    // The palette button pressed: an insertion begins.
    void pick(QToolButton* b)
    {
        // An insertion needs both the checked button, which says what to insert, and the cross
        // cursor on the surface.
        b->setChecked(true);
        surface->SetDesignCursor(TQelCursor::Cross);
    }
    TQelReport page;
    SurfaceDesigner designer;
    // Declared last and so destroyed before designer and page if a test ends without TearDown
    // having released it.
    std::unique_ptr<TQelWorkSpace> surface;
};

TEST_F(Surface, ShiftClickTogglesAndAGroupDragsTogetherAsOneUndoStep)
{
    TQelView* a = add("A", 100, 300, 100, 40);
    TQelView* b = add("B", 300, 300, 60, 40);
    add("C", 100, 400, 60, 40);
    click({150, 320});
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(designer.LastClickedObject, a);
    click({330, 320}, Qt::ShiftModifier);
    EXPECT_EQ(selected(), "AB");
    EXPECT_EQ(designer.SelectedObjectCount, 2);
    click({150, 320}, Qt::ShiftModifier);
    EXPECT_EQ(selected(), "B");
    click({150, 320}, Qt::ShiftModifier);
    EXPECT_EQ(selected(), "AB");
    // The anchor is the object with the right-most right edge.
    EXPECT_EQ(surface->AnchorIndex, 1);
    EXPECT_TRUE(designer.GroupBoundsValid);

    // A plain press on a selected object keeps the group and drags it.
    drag({330, 320}, {360, 340});
    EXPECT_EQ(selected(), "AB");
    // Both objects move by the mouse's way of 30 across and 20 down: A goes from 100, 300 to 130,
    // 320.
    EXPECT_EQ(bounds(a), QRect(130, 320, 100, 40));
    EXPECT_EQ(bounds(b), QRect(330, 320, 60, 40));
    EXPECT_EQ(designer.UndoBuffer.Count(), 1);
    designer.Undo();
    // Reads the objects through the page instead of a and b, so the check does not rely on undo
    // keeping the same instances.
    EXPECT_EQ(bounds(page.Objects[0]), QRect(100, 300, 100, 40));
    EXPECT_EQ(bounds(page.Objects[1]), QRect(300, 300, 60, 40));

    // A click on empty grid space drops the object selection.
    click(QelToQRect(page.Rows[2]->Cells[2]->CellRect).center());
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(designer.SelectedObjectCount, 0);
}

TEST_F(Surface, AHandleDraggedPastTheOppositeSideTurnsTheObjectRightWayOut)
{
    // In each case the side opposite the handle stays where it was. In the first, the object spans
    // 100 to 200 and the right handle goes to 50, so the old left side at 100 becomes the right
    // one: left 50, width 50. The move to past crosses the side, and the move to further shows
    // that the same drag goes on correctly with the handle swapped.
    const struct {
        QPoint handle;
        TQelCursor cursor;
        QPoint past, further;
        QRect expected;
    } cases[] = {
        // Right middle past the left side, then on to the left.
        {{200, 320}, TQelCursor::SizeWE, {70, 320}, {50, 320}, {50, 300, 50, 40}},
        // Bottom-right past the top-left corner: the drag goes on at the top-left.
        {{200, 340}, TQelCursor::SizeNWSE, {60, 280}, {50, 270}, {50, 270, 50, 30}},
        // Top middle below the bottom.
        {{150, 300}, TQelCursor::SizeNS, {150, 360}, {150, 370}, {100, 340, 100, 30}},
    };
    for (const auto& c : cases) {
        page.Objects.clear();
        TQelView* a = add("A", 100, 300, 100, 40);
        click({150, 320});
        hover(c.handle);
        EXPECT_EQ(surface->DesignCursor(), c.cursor) << c.handle.x();
        press(c.handle);
        move(c.past);
        move(c.further);
        release(c.further);
        EXPECT_EQ(bounds(a), c.expected) << c.handle.x();
        EXPECT_EQ(surface->ResizeCorner, 0);
        delete a;
    }
    // The list still holds the pointer deleted in the last round; it has to be emptied before the
    // page is torn down.
    page.Objects.clear();
}

TEST_F(Surface, AGroupResizesInProportionAndAFixedSizeObjectKeepsItsBounds)
{
    TQelView* a = add("A", 100, 300, 100, 40);
    // The last argument sets the restriction that makes B keep its bounds while the others scale.
    TQelView* b = add("B", 200, 300, 50, 40, 0x10);
    TQelView* c = add("C", 100, 360, 150, 20);
    click({150, 320});
    click({225, 320}, Qt::ShiftModifier);
    click({150, 370}, Qt::ShiftModifier);
    ASSERT_EQ(selected(), "ABC");
    // Equal right edges: the lower bottom makes C the anchor.
    EXPECT_EQ(surface->AnchorIndex, 2);
    // Built from two corner points, so right() and bottom() are 250 and 380, the outer edges of
    // the group, and not one less as with a width and height.
    EXPECT_EQ(designer.TrackRect, QRect(QPoint(100, 300), QPoint(250, 380)));
    hover({250, 380});
    ASSERT_EQ(surface->DesignCursor(), TQelCursor::SizeNWSE);
    drag({250, 380}, {400, 460});
    // The group grows from 150 by 80 to 300 by 160, a factor of 2 both ways, measured from its
    // top-left corner. C's top goes from 300 + 60 to 300 + 120 = 420. B would move to left 300 if
    // it were scaled, but stays at 200.
    EXPECT_EQ(bounds(a), QRect(100, 300, 200, 80));
    EXPECT_EQ(bounds(b), QRect(200, 300, 50, 40));
    EXPECT_EQ(bounds(c), QRect(100, 420, 300, 40));
    EXPECT_EQ(designer.UndoBuffer.Count(), 1);
}

TEST_F(Surface, AGroupWithoutWidthScalesOnlyItsHeight)
{
    TQelView* a = add("A", 100, 300, 0, 40);
    TQelView* b = add("B", 100, 360, 0, 20);
    click({100, 320});
    click({100, 370}, Qt::ShiftModifier);
    ASSERT_EQ(selected(), "AB");
    hover({100, 380});
    ASSERT_EQ(surface->DesignCursor(), TQelCursor::SizeNWSE);
    // The group is 0 wide, so there is no ratio to scale widths by and the 50 pixels across have
    // no effect. The height goes from 80 to 160, which doubles the heights and puts B's top at 300
    // + 2 * 60 = 420.
    drag({100, 380}, {150, 460});
    EXPECT_EQ(bounds(a), QRect(100, 300, 0, 80));
    EXPECT_EQ(bounds(b), QRect(100, 420, 0, 40));
}

TEST_F(Surface, WithAltSmallMovesWaitForAFullGridStep)
{
    // The positions expected below are worked out for a step of 8.
    ASSERT_EQ(QelEditorOptions().GridSizeX, 8);
    TQelView* a = add("A", 100, 300, 100, 40);
    click({150, 320});
    hover({150, 320});
    press({150, 320}, Qt::AltModifier);
    // The distance counts from the press, not from the last move: 3 and 5, then 7 and 7, all short
    // of 8.
    move({153, 325}, Qt::LeftButton, Qt::AltModifier);
    move({157, 327}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(bounds(a), QRect(100, 300, 100, 40));
    move({159, 322}, Qt::LeftButton, Qt::AltModifier); // 9 across: one step, down stays
    EXPECT_EQ(bounds(a), QRect(108, 300, 100, 40));
    move({167, 337}, Qt::LeftButton, Qt::AltModifier); // 9 and 17 from the last step
    // The reference point advances by whole steps and does not jump to the mouse. After the first
    // step it is 158, 320, so the mouse at 167, 337 is 9 and 17 away: one step across and two
    // down.
    EXPECT_EQ(bounds(a), QRect(116, 316, 100, 40));
    release({167, 337}, Qt::AltModifier);
    // Without Alt every pixel counts.
    drag({120, 320}, {123, 321});
    EXPECT_EQ(bounds(a), QRect(119, 317, 100, 40));
}

TEST_F(Surface, InsertionByAClickAndByDragsBothWays)
{
    // A click without a drag gives the default size of 96 by 18 with its top-left corner at the
    // mouse. A drag gives the same rectangle whichever corner it starts from.
    const struct {
        QPoint from, to;
        QRect expected;
    } cases[] = {
        {{400, 400}, {400, 400}, {400, 400, 96, 18}},
        {{400, 400}, {500, 460}, {400, 400, 100, 60}},
        {{500, 460}, {400, 400}, {400, 400, 100, 60}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Needed in each round, because an insertion puts the palette back to the arrow.
        pick(designer.text);
        hover(c.from);
        EXPECT_EQ(surface->DesignCursor(), TQelCursor::Cross);
        drag(c.from, c.to);
        // Objects from earlier rounds stay on the page, so the second round presses where one
        // already lies; with an insertion pending it is not selected or dragged instead.
        ASSERT_EQ(page.Objects.size(), ++n);
        TQelView* v = page.Objects.last();
        EXPECT_EQ(bounds(v), c.expected) << n;
        EXPECT_TRUE(dynamic_cast<TQelReportCell*>(v));
        EXPECT_EQ(selected(), v->Name);
        EXPECT_EQ(v->FrameWidth, 0.0f);
        EXPECT_EQ(designer.UndoBuffer.Last()->Kind, ukInserted);
        EXPECT_TRUE(designer.arrow->isChecked());
        EXPECT_EQ(surface->DesignCursor(), TQelCursor::Default);
    }
    EXPECT_EQ(page.Objects[0]->Name, "Cell1");
    EXPECT_EQ(page.Objects[1]->Name, "Cell2");

    // A registered class keeps its frame; the editor opens when asked.
    QelEditorOptions().EditAfterInsert = true;
    pick(designer.registered);
    click({600, 600});
    EXPECT_EQ(page.Objects.last()->ClassName(), "TQelView");
    EXPECT_EQ(page.Objects.last()->FrameWidth, 1.0f);
    // One call in all: the three insertions made before EditAfterInsert was set asked for no
    // editor.
    EXPECT_EQ(designer.edits, 1);
}

TEST_F(Surface, ADataFieldBecomesACellFormulaOrANewTextObject)
{
    TQelInsFieldsForm form(nullptr, nullptr);
    form.CurrentFieldText = QString::fromUtf8("ds.数量");
    designer.fields = &form;
    QelEditorOptions().EditAfterInsert = true;
    auto dropAt = [&](QPoint p) { EXPECT_TRUE(DragField(form, surface.get(), p)); };
    TQelReportCell* cell = page.Rows[1]->Cells[1];
    // Over a grid cell the field goes into that cell as a formula, with "=" put in front, and the
    // cell becomes the selection; no object is created.
    dropAt(QelToQRect(cell->CellRect).center());
    EXPECT_EQ(cell->Memo, QStringList{QString::fromUtf8("=ds.数量")});
    EXPECT_EQ(surface->Selection, QList<TQelReportCell*>{cell});
    EXPECT_TRUE(page.Objects.isEmpty());

    dropAt({404, 404});
    ASSERT_EQ(page.Objects.size(), 1);
    TQelView* v = page.Objects[0];
    // Dropped at 404, 404 but placed at 400, 400, which is a multiple of the default grid step: 50
    // * 8.
    EXPECT_EQ(bounds(v), QRect(400, 400, 96, 18));
    EXPECT_EQ(v->Memo, QStringList{QString::fromUtf8("=ds.数量")});
    EXPECT_TRUE(v->Selected);
    // Stays 0 although EditAfterInsert is on: a dropped field already has its content and opens no
    // editor.
    EXPECT_EQ(designer.edits, 0);
    EXPECT_TRUE(designer.arrow->isChecked());
    designer.fields = nullptr;

    // Not from a list box: refused.
    QMimeData mime;
    QDragEnterEvent enter(QPoint(404, 404), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Surface, TheCommonEdgeMovesUnlessAWidthWouldReachZero)
{
    // The field to is where the common edge should end up. A starts at 100 and B ends at 280, and
    // both of these stay fixed, so the two widths add up to 180 in each row: 131 + 49, 50 + 130. A
    // refused move leaves both objects as they were.
    const struct {
        int to, leftWidth, rightLeft, rightWidth;
    } cases[] = {
        {231, 131, 231, 49},
        {150, 50, 150, 130},
        {100, 100, 200, 80}, // the left object at width 0: refused
        {280, 100, 200, 80}, // the right object at width 0: refused
    };
    for (const auto& c : cases) {
        page.Objects.clear();
        TQelView* a = add("A", 100, 300, 100, 40);
        TQelView* b = add("B", 200, 300, 80, 40);
        click({150, 320});
        click({240, 320}, Qt::ShiftModifier);
        // Grabs the edge one pixel to the right of 200. The drag ends at to + 1 for the same
        // reason, so the edge moves by exactly to - 200.
        hover({201, 320});
        ASSERT_EQ(surface->DesignCursor(), TQelCursor::HSplit);
        EXPECT_EQ(surface->EdgeLeftObject, a);
        EXPECT_EQ(surface->EdgeRightObject, b);
        drag({201, 320}, {c.to + 1, 320});
        EXPECT_EQ(a->GetWidth(), c.leftWidth) << c.to;
        EXPECT_EQ(b->GetLeft(), c.rightLeft) << c.to;
        EXPECT_EQ(b->GetWidth(), c.rightWidth) << c.to;
        EXPECT_EQ(a->GetLeft(), 100);
        delete a;
        delete b;
    }
    page.Objects.clear();
}

TEST_F(Surface, AGridBorderDragIsOneUndoStep)
{
    TQelReportCell* cell = page.Rows[0]->Cells[0];
    const QRect r = QelToQRect(cell->CellRect);
    // Qt's right() is left + width - 1, which is 99 from the left edge of a cell 100 wide.
    // Dragging 31 further ends at 130, the width expected below.
    const QPoint border(r.right(), r.center().y());
    drag(border, border + QPoint(31, 0));
    EXPECT_EQ(cell->CellWidth, 130);
    EXPECT_TRUE(designer.modified);
    ASSERT_EQ(designer.UndoBuffer.Count(), 1);
    EXPECT_EQ(designer.UndoCaption, QString::fromUtf8("撤消-改变单元格大小"));
    designer.Undo();
    // Fetched through the page again and not through cell, since undoing a grid change may put
    // other cell objects in place.
    EXPECT_EQ(page.Rows[0]->Cells[0]->CellWidth, 100);
}

TEST_F(Surface, ADialogPageShowsGridDotsAndNoInsertionFrame)
{
    TQelReport dialog;
    dialog.Type = ptDialog;
    dialog.Width = 200;
    dialog.Height = 100;
    dialog.Color = clWhite;
    designer.Page = &dialog;
    surface->SetReport(&dialog);
    const QColor grey(0x80, 0x80, 0x80), white(Qt::white);
    QImage shot = surface->grab().toImage();
    // Dots lie on multiples of the grid step: with a step of 8, 16 is one and 17 is not.
    EXPECT_EQ(shot.pixelColor(16, 16), grey);
    EXPECT_EQ(shot.pixelColor(17, 16), white);
    QelEditorOptions().GridSizeX = 2;
    shot = surface->grab().toImage();
    // With a step of 2, 16 would still be a grid point, but no dots are drawn for a step this
    // small.
    EXPECT_EQ(shot.pixelColor(16, 16), white);

    pick(designer.text);
    hover({50, 50});
    EXPECT_EQ(surface->DesignCursor(), TQelCursor::Cross);
    // A frame for the default text size, starting at 50, 50, would pass through this pixel along
    // its top edge.
    EXPECT_EQ(surface->grab().toImage().pixelColor(60, 50), white);
    // On a report page the frame follows the mouse.
    designer.Page = &page;
    // Also takes the surface off the local dialog page before that goes out of scope. The
    // insertion picked above is still pending, which is why the frame shows here.
    surface->SetReport(&page);
    hover({400, 400});
    EXPECT_NE(surface->grab().toImage().pixelColor(410, 400), white);
}

// CORVANE_SHOTS=<folder> saves the surface with two objects selected.
TEST_F(Surface, Screenshot)
{
    const QByteArray dir = qgetenv("CORVANE_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP();
    // The fixture's surface is replaced by one made inside a scroll area, so the picture shows it
    // as a scrolled page.
    surface.reset();
    QScrollArea area;
    area.resize(1280, 800);
    surface = std::make_unique<TQelWorkSpace>(&area);
    area.setWidget(surface.get());
    surface->SetReport(&page);
    page.Rows[0]->Cells[0]->SetText(QString::fromUtf8("进货单"));
    const struct {
        const char* text;
        QRect at;
    } cells[] = {{"供应商", {120, 260, 160, 40}}, {"=cgd.供应商", {280, 260, 120, 40}}, {"合计", {500, 330, 140, 60}}};
    for (const auto& c : cells) {
        // The cast relies on type 0 being created as a TQelReportCell.
        auto* cell = static_cast<TQelReportCell*>(CreateReportObject(0, QString()));
        cell->SetPage(&page);
        cell->SetLeft(c.at.x());
        cell->SetTop(c.at.y());
        cell->SetWidth(c.at.width());
        cell->SetHeight(c.at.height());
        cell->Memo = QStringList{QString::fromUtf8(c.text)};
        cell->ValueText = cell->Memo.first();
        page.Objects.append(cell);
    }
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    click({200, 280});
    click({340, 280}, Qt::ShiftModifier);
    click({560, 350}, Qt::ShiftModifier);
    QApplication::processEvents();
    // QPixmap's save() does not create missing folders.
    QDir().mkpath(QString::fromLocal8Bit(dir));
    EXPECT_TRUE(area.grab().save(QString::fromLocal8Bit(dir) + "/surface.png"));
    // setWidget made the scroll area the owner. Taking the widget back leaves the unique_ptr as
    // its only owner; otherwise both would delete it.
    area.takeWidget();
}

} // namespace
