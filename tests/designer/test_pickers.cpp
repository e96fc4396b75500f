// Colour box, popup panel, colour button and the line-style box.
#include "designer/qelpickers.h"
#include "report/model/qeldraw.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the colour box, popup panel, colour button and line-style box with simulated mouse
// events, then checks their state, their callbacks and single pixels of a grabbed image. Callbacks
// count into local variables, so a test can tell one notification from two. The popup test also
// follows a child widget as it moves from the panel to the open popup and back, and delivers
// posted events by hand because no event loop is running.
QPoint cellCentre(const TQelColorBox& box, int index)
{
    // Scans row by row, so the first hit is the leftmost pixel of the cell's top row; 6 pixels
    // right and down from there lies inside the cell.
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            if (box.IndexAt({x, y}) == index) return {x + 6, y + 6};
    // No pixel belongs to the index. Callers can detect this by a negative coordinate.
    return {-1, -1};
}

TEST(ColorBox, IndexesAndColours)
{
    TQelColorBox box;
    struct Case {
        int set;
        int index;
        TQelColor color;
    } cases[] = {{0, 0, 0}, {13, 13, 0xFF0000}, {55, 55, 0xFF0000}, {56, -1, clNone}, {100, -1, clNone},
                 {-1, -1, clNone}};
    for (const Case& c : cases) {
        // Starting each case from 5 shows that the -1 for 56 or 100 was really set and is not left
        // over.
        box.SetActiveIndex(5);
        box.SetActiveIndex(c.set);
        EXPECT_EQ(box.ActiveIndex(), c.index) << c.set;
        EXPECT_EQ(box.GetActiveColor(), c.color) << c.set;
    }
    box.SetActiveIndex(3);
    // Unlike -1, which clears the selection, -2 is ignored and index 3 stays.
    box.SetActiveIndex(-2);
    EXPECT_EQ(box.ActiveIndex(), 3);

    // Colours are 0xBBGGRR, so 0xFF0000 is blue. Indexes 13 and 55 both hold it, and the search
    // must stop at 13.
    box.SelectColor(0xFF0000); // blue: the first of three entries
    EXPECT_EQ(box.ActiveIndex(), 13);
    box.SelectColor(0x010203);
    EXPECT_EQ(box.ActiveIndex(), -1);
    box.SelectColor(clNone);
    EXPECT_EQ(box.GetActiveColor(), clNone);
}

TEST(ColorBox, AutoPressedOnThePixels)
{
    TQelColorBox box;
    // 60 is beyond the last cell, so no cell is active and "Auto" is drawn pushed; index 1
    // releases it again.
    box.SetActiveIndex(60);
    QImage on = box.grab().toImage();
    box.SetActiveIndex(1);
    QImage off = box.grab().toImage();
    // the pushed "Auto" button has its dark edge at the top left
    EXPECT_NE(on.pixel(2, 2), off.pixel(2, 2));
    // A point on the "Auto" button belongs to no cell.
    EXPECT_EQ(box.IndexAt({box.width() / 2, 4}), -1);
}

TEST(ColorBox, DraggingFiresOncePerCell)
{
    TQelColorBox box;
    box.show();
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    const QPoint a = cellCentre(box, 0);
    const QPoint b = cellCentre(box, 1);
    QTest::mousePress(&box, Qt::LeftButton, {}, a);
    EXPECT_EQ(box.ActiveIndex(), 0);
    EXPECT_EQ(changes, 1);
    // Moves one pixel at a time along the row shared by cells 0 and 1. The many moves inside a
    // cell must not fire; only reaching cell 1 raises the count to 2.
    for (int x = a.x(); x <= b.x(); ++x) QTest::mouseMove(&box, {x, a.y()});
    EXPECT_EQ(box.ActiveIndex(), 1);
    EXPECT_EQ(changes, 2);
    const QPoint lower = cellCentre(box, 40);
    ASSERT_GE(lower.y(), 0);
    // Releasing on the cell that is already active adds nothing, so the click on cell 40 brings
    // the count to 3.
    QTest::mouseRelease(&box, Qt::LeftButton, {}, b);
    QTest::mouseClick(&box, Qt::LeftButton, {}, lower);
    EXPECT_EQ(box.ActiveIndex(), 40);
    EXPECT_EQ(changes, 3);
}

TEST(PopupPanel, OpenedTwiceClosedOnce)
{
    QWidget form;
    form.resize(300, 300);
    auto* anchor = new QLabel(u"anchor"_s, &form);
    anchor->setGeometry(200, 10, 40, 20);
    auto* panel = new TQelPopupPanel(&form);
    panel->resize(150, 160);
    auto* box = new TQelColorBox(panel);
    box->move(3, 3);
    form.show();
    int closes = 0;
    panel->OnClose = [&](TQelPopupPanel* p) {
        EXPECT_EQ(p, panel);
        ++closes;
    };
    panel->Popup(anchor, 1);
    TQelPopup* first = panel->OpenPopup();
    ASSERT_TRUE(first);
    EXPECT_EQ(box->parentWidget(), first);
    // An alignment of 1 lines up the right edges, 0 the left ones. QRect::right() is the last
    // pixel inside, hence width - 1 on the anchor's side.
    EXPECT_EQ(first->geometry().right(), anchor->mapToGlobal(QPoint(anchor->width() - 1, 0)).x());
    EXPECT_EQ(first->y(), anchor->mapToGlobal(QPoint(0, anchor->height())).y());
    // Opening again while open closes the first popup, which counts as one close, and moves the
    // box to the new one.
    panel->Popup(anchor, 0);
    TQelPopup* second = panel->OpenPopup();
    EXPECT_NE(second, first);
    EXPECT_EQ(box->parentWidget(), second);
    EXPECT_EQ(second->x(), anchor->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(closes, 1);

    box->SetActiveIndex(20);
    second->grab().save(u"/work/shots/designbars/colorpopup.png"_s);

    // Two requests before the event is delivered must still end in a single OnClose.
    panel->CloseUp();
    panel->CloseUp();
    EXPECT_TRUE(panel->IsOpen()); // the close is posted
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are held back by the plain call when no event loop runs, so they are
    // asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(closes, 2);
    // The box has to be back under the panel before a popup is destroyed, since a QWidget deletes
    // its children. Reparenting also hides a widget, so its shown state must be restored for the
    // next opening.
    EXPECT_EQ(box->parentWidget(), panel);
    EXPECT_FALSE(box->isHidden());

    panel->Popup(anchor, 1);
    EXPECT_EQ(box->parentWidget(), panel->OpenPopup());
    EXPECT_TRUE(box->isVisible());
    // Hiding the popup directly takes the same posted path as CloseUp and must report its close
    // too.
    panel->OpenPopup()->hide(); // a click elsewhere closes it
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(closes, 3);
}

TEST(ColorToolButton, ColourBarAndDropDown)
{
    TQelColorToolButton btn;
    btn.resize(36, 24);
    btn.show();
    EXPECT_EQ(btn.Color(), clBlack);
    btn.SetColor(0x0000FF);
    QImage img = btn.grab().toImage();
    // 0x0000FF is red in 0xBBGGRR order. The sampled row, 4 pixels above the bottom edge, lies in
    // the colour bar.
    EXPECT_EQ(QColor(img.pixel(10, btn.height() - 4)), QColor(255, 0, 0));
    int drops = 0, clicks = 0;
    btn.OnDropDown = [&] { ++drops; };
    QObject::connect(&btn, &QToolButton::clicked, [&] { ++clicks; });
    // The right edge opens the drop-down, while the click at x 6 is an ordinary one.
    QTest::mouseClick(&btn, Qt::LeftButton, {}, {btn.width() - 3, 12});
    QTest::mouseClick(&btn, Qt::LeftButton, {}, {6, 12});
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(LineStyleBox, ColumnsAndClicks)
{
    TQELLineStyleBox box;
    box.resize(300, 100);
    box.show();
    EXPECT_EQ(box.Selected(), 1);
    // Entries run down in columns of four, 62 pixels apart across and 20 down. The first column
    // sits 2 pixels lower: entry 3 is at 12 + 3 * 20 = 72, entry 7 at 10 + 3 * 20 = 70.
    struct Case {
        int entry;
        QPoint at;
    } cases[] = {{0, {10, 12}}, {3, {10, 72}}, {4, {72, 10}}, {7, {72, 70}}, {8, {134, 10}}, {12, {196, 10}}};
    for (const Case& c : cases) EXPECT_EQ(box.EntryPos(c.entry), c.at) << c.entry;

    // Entry positions count from inside the frame, while mouse and pixel coordinates count from
    // the widget's corner.
    const QPoint off = box.contentsRect().topLeft();
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    // Entry 5 is the second in column two, at (72, 30); the click lands 30 pixels right and 3 down
    // from there.
    QTest::mouseClick(&box, Qt::LeftButton, {}, off + QPoint(72 + 30, 30 + 3));
    EXPECT_EQ(box.Selected(), 5);
    EXPECT_EQ(box.GetLineStyle().Style, 0);
    // A click that hits no entry keeps the selection but still calls OnClick.
    QTest::mouseClick(&box, Qt::LeftButton, {}, off + QPoint(3, 3)); // no entry
    EXPECT_EQ(box.Selected(), 5);
    EXPECT_EQ(clicks, 2);
    QTest::mouseClick(&box, Qt::LeftButton, {}, off + QPoint(134 + 20, 10));
    EXPECT_EQ(box.GetLineStyle().Style, 2);
    EXPECT_EQ(box.GetLineStyle().Width, 2);

    box.SetLineColor(0x0000FF);
    const QImage img = box.grab().toImage();
    // the selected entry's yellow frame, a red sample line of entry 1
    EXPECT_EQ(QColor(img.pixel(off + QPoint(134 - 3, 10 - 3))), QColor(255, 255, 0));
    // Entry 1 starts at (10, 32), so (20, 32) is on its line and 8 pixels lower is bare
    // background.
    EXPECT_EQ(QColor(img.pixel(off + QPoint(20, 32))), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(off + QPoint(20, 40))), QColor(255, 255, 255));
    box.grab().save(u"/work/shots/designbars/linestyles.png"_s);
}

} // namespace
