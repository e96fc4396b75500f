// The undo and redo buffers and the object clipboard through a small
// designer: snapshots of the grid, steps of free objects, the page a step
// belongs to, cutting, and objects the designer never records.
#include "../report/pagefixture.h"
#include "testdesigner.h"
#include "designer/qeldesignbase.h"
#include "report/model/qelregistry.h"
#include "report/model/qelobject.h"

namespace {

// Puts four free objects, A to D, on a page with a 3 by 3 grid. Each left edge is taken from the
// list size before appending, which gives 0, 10, 20 and 30, so a test can tell both the order and
// the origin of an object.
class Undo : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        buildGrid(page, 3, 3);
        for (const char* name : {"A", "B", "C", "D"}) {
            TQelView* v = CreateReportObject(2, QStringLiteral("TQelView"));
            v->Name = QString::fromLatin1(name);
            v->SetLeft(10 * int(page.Objects.size()));
            page.Objects.append(v);
        }
        designer.SetReport(&page);
    }
    // Joins the names in list order, so one comparison checks which objects are there and where
    // they stand.
    QString names()
    {
        QString out;
        for (const TQelView* v : std::as_const(page.Objects))
            out += v->Name;
        return out;
    }
    // Replaces the whole selection: an object not named in which is deselected. It matches by
    // substring, which works because the names are single letters. Only the flags are written, not
    // the designer's own count.
    void select(const QString& which)
    {
        for (TQelView* v : std::as_const(page.Objects))
            v->Selected = which.contains(v->Name);
    }
    TQelView* object(const QString& name) { return page.FindObject(name); }
    // Declared before designer and so destroyed after it, since the designer holds a pointer to
    // this page.
    TQelReport page;
    TestDesigner designer;
};

TEST_F(Undo, ThirtyStepsAtMostAndThirtyUndosEmptyTheBuffer)
{
    // Records 31 steps, "0" to "30". The limit of 30 pushes out the oldest, so "1" is now at index
    // 0 and "30" gives the caption.
    for (int i = 0; i <= 30; ++i)
        designer.RecordUndo(QString::number(i), true);
    ASSERT_EQ(designer.UndoBuffer.Count(), 30);
    EXPECT_EQ(designer.UndoBuffer.Items(0)->ActionName, "1");
    EXPECT_EQ(designer.UndoBuffer.Items(30), nullptr);
    EXPECT_EQ(designer.UndoCaption, QString::fromUtf8("撤消-30"));
    // Each undo takes one step off this buffer and puts one on the redo buffer, so 30 rounds turn
    // 30 and 0 into 0 and 30.
    for (int i = 0; i < 30; ++i)
        designer.Undo();
    EXPECT_EQ(designer.UndoBuffer.Count(), 0);
    EXPECT_EQ(designer.RedoBuffer.Count(), 30);
    EXPECT_FALSE(designer.UndoEnabled);
    EXPECT_TRUE(designer.RedoEnabled);
}

TEST_F(Undo, ASnapshotUndoneAndRedoneGivesThePageBytesBack)
{
    const QByteArray before = pageRecord(page);
    // The step is recorded before the edit, as it holds the state to go back to. The state after
    // the edit is captured only when Undo runs, which is what lets Redo reach it.
    designer.RecordUndo(QString::fromUtf8("改变单元格大小"), true);
    page.Rows[1]->Cells[1]->SetText(QStringLiteral("new"));
    page.DeleteLines(2, 2);
    const QByteArray after = pageRecord(page);
    designer.Undo();
    EXPECT_EQ(pageRecord(page), before);
    EXPECT_EQ(designer.RedoCaption, QString::fromUtf8("重复-改变单元格大小"));
    designer.Redo();
    EXPECT_EQ(pageRecord(page), after);
    EXPECT_EQ(designer.UndoBuffer.Count(), 1);
    EXPECT_EQ(designer.RedoBuffer.Count(), 0);
}

// A page whose record cannot be written: each step says so with the cause
// and leaves the buffers and their captions as they were.
TEST_F(Undo, ASnapshotThatCannotBeWrittenIsShownWithItsCause)
{
    designer.RecordUndo(QStringLiteral("a"), true);
    designer.Undo();
    ASSERT_EQ(designer.RedoBuffer.Count(), 1);
    designer.RecordUndo(QStringLiteral("b"), false);
    // Set only after "b" was recorded: that step already holds a good snapshot and can still be
    // undone, while each later attempt to write the page fails.
    page.SetStyle(new TUnwritableStyle);
    const QString failed = QString::fromUtf8("无法记录撤消步骤，这一步将不能撤消。\n") + TUnwritableStyle::cause();

    // The expected notice has to be registered before the call that raises it; verify() then
    // checks that it came.
    hooks.expect(plat::ui::Expect::notice(failed));
    designer.RecordUndo(QStringLiteral("c"), true);
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(designer.UndoBuffer.Count(), 1);
    EXPECT_EQ(designer.UndoCaption, QString::fromUtf8("撤消-b"));
    EXPECT_TRUE(designer.UndoEnabled);
    EXPECT_EQ(designer.RedoBuffer.Count(), 0);
    EXPECT_FALSE(designer.RedoEnabled);

    // Undo still goes back; its redo step cannot be kept and says so.
    hooks.expect(plat::ui::Expect::notice(failed));
    designer.Undo();
    EXPECT_TRUE(hooks.verify());
    EXPECT_EQ(designer.UndoBuffer.Count(), 0);
    EXPECT_EQ(designer.RedoBuffer.Count(), 0);
    EXPECT_FALSE(designer.UndoEnabled);
    EXPECT_FALSE(designer.RedoEnabled);
}

TEST_F(Undo, ANewEditClearsRedo)
{
    designer.RecordUndo(QStringLiteral("a"), true);
    designer.Undo();
    ASSERT_EQ(designer.RedoBuffer.Count(), 1);
    select("B");
    // Object steps and page snapshots enter the buffer through different methods, so SaveUndo and,
    // further down, RecordUndo are each checked for clearing redo.
    designer.SaveUndo(ukChanged);
    EXPECT_EQ(designer.RedoBuffer.Count(), 0);
    EXPECT_FALSE(designer.RedoEnabled);

    designer.Undo();
    ASSERT_EQ(designer.RedoBuffer.Count(), 1);
    designer.RecordUndo(QStringLiteral("b"), true);
    EXPECT_EQ(designer.RedoBuffer.Count(), 0);
}

TEST_F(Undo, AStepOfAnotherPageWaitsForItsPage)
{
    TQelReport other;
    select("B");
    designer.SaveUndo(ukDeleted);
    page.DeleteObject(1);
    // Page and index change together, as when the user switches pages. The undo that follows must
    // neither use up the step nor touch the other page.
    designer.Page = &other;
    designer.PageIndex = 1;
    designer.Undo();
    EXPECT_EQ(designer.UndoBuffer.Count(), 1);
    EXPECT_TRUE(other.Objects.isEmpty());
    designer.Page = &page;
    designer.PageIndex = 0;
    designer.Undo();
    EXPECT_EQ(names(), "ABCD");
}

TEST_F(Undo, DeletedObjectsComeBackInPlaceAndRedoDeletesThemAgain)
{
    select("BD");
    // SaveUndo reads the selected objects from the page, so it has to run before they are deleted.
    designer.SaveUndo(ukDeleted);
    // Goes from the highest index down: deleting B at 1 first would move D from 3 to 2.
    page.DeleteObject(3);
    page.DeleteObject(1);
    designer.Undo();
    EXPECT_EQ(names(), "ABCD");
    EXPECT_EQ(object("D")->GetLeft(), 30);
    EXPECT_EQ(designer.SelectedObjectCount, 0);
    designer.Redo();
    EXPECT_EQ(names(), "AC");
    // A second undo shows that Redo put a usable step back on the undo buffer.
    designer.Undo();
    EXPECT_EQ(names(), "ABCD");
}

TEST_F(Undo, AChangedObjectTakesItsPropertiesBack)
{
    select("C");
    designer.SaveUndoChanged();
    // The object is looked up by name each time, so the checks do not depend on undo keeping the
    // same instance.
    object("C")->SetLeft(55);
    designer.Undo();
    EXPECT_EQ(object("C")->GetLeft(), 20);
    designer.Redo();
    EXPECT_EQ(object("C")->GetLeft(), 55);
}

TEST_F(Undo, ACutRecordsOneStepAndFillsTheClipboard)
{
    select("BC");
    // CutObjects records its own step, so no SaveUndo comes first. Two objects make one step, and
    // the clipboard keeps page order: B at 0, C at 1.
    designer.CutObjects();
    EXPECT_EQ(names(), "AD");
    EXPECT_EQ(designer.UndoBuffer.Count(), 1);
    ASSERT_EQ(designer.ObjectClipboard().size(), 2u);
    EXPECT_EQ(ObjectFromClipboard(*designer.ObjectClipboard().at(1))->Name, "C");
    designer.Undo();
    EXPECT_EQ(names(), "ABCD");
}

TEST_F(Undo, ObjectsFlaggedNoUndoAreNeverRecorded)
{
    object("B")->Flags |= QelFlagNoUndo;
    select("B");
    designer.SaveUndo(ukChanged);
    // With nothing left to record no empty step is added, yet the page still counts as modified.
    EXPECT_EQ(designer.UndoBuffer.Count(), 0);
    EXPECT_TRUE(designer.modified);

    select("BC");
    designer.SaveUndo(ukChanged);
    ASSERT_EQ(designer.UndoBuffer.Count(), 1);
    // In a mixed selection only the flagged object is left out: B and C are selected, and the one
    // node carries C's id.
    ASSERT_EQ(designer.UndoBuffer.Last()->Nodes.size(), 1u);
    EXPECT_EQ(designer.UndoBuffer.Last()->Nodes[0].ObjectId, object("C")->ObjectId);
}

TEST_F(Undo, AStepWhoseObjectLeftThePageIsPassedOver)
{
    select("BC");
    designer.SaveUndoChanged();
    // The step now has nodes for B and C, but only C is still there. Undoing a change does not
    // bring B back, and the redo step gets a node for C alone.
    page.DeleteObject(1); // B
    designer.Undo();
    EXPECT_EQ(names(), "ACD");
    EXPECT_EQ(designer.RedoBuffer.Last()->Nodes.size(), 1u);
}

TEST(DesignerBase, ADesignerPutsThePreviousCurrentDesignerBack)
{
    // Kept for comparison instead of expecting null, so the test holds even when a designer is
    // already open.
    TQelDesigner* const before = QelOpenDesigner();
    {
        TestDesigner outer;
        EXPECT_EQ(QelOpenDesigner(), &outer);
        {
            TestDesigner inner;
            EXPECT_EQ(QelOpenDesigner(), &inner);
        }
        EXPECT_EQ(QelOpenDesigner(), &outer);
    }
    EXPECT_EQ(QelOpenDesigner(), before);
}

TEST(DesignerBase, ClosingDesignersOutOfOrderLeavesNoClosedOneCurrent)
{
    TQelDesigner* const before = QelOpenDesigner();
    auto first = std::make_unique<TestDesigner>();
    auto second = std::make_unique<TestDesigner>();
    // Closes the older designer while the newer one is current. When second closes in turn, the
    // designer put back must not be first, which is gone, but the one before both.
    first.reset();
    EXPECT_EQ(QelOpenDesigner(), second.get());
    second.reset();
    EXPECT_EQ(QelOpenDesigner(), before);
}

} // namespace
