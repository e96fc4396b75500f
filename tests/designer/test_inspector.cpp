// "对象查看器": value texts by kind, editing keys, toggles, the drop-down
// list and the rows kept across a rebuild.
#include "../support/scopedui.h"
#include "designer/qeleditoptions.h"
#include "designer/qelinspform.h"
#include "platform/numbers.h"
#include "report/model/qelcell.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row of the ValueToText table: a stored value, the kind bits of its property and the text the
// inspector should show for it.
struct TextCase {
    QVariant value;
    quint16 kind;
    QString shown;
};

TEST(InspectorValues, ValueToText)
{
    const QStringList align{u"taLeft"_s, u"taRight"_s, u"taCenter"_s};
    const QVariantList alignValues{0, 1, 2};
    // Floats are rounded to four significant digits and then shown with two decimals: 123.456
    // becomes 123.5 and "123.50", 3.14159 becomes 3.142 and "3.14". A colour without a name is
    // shown in hex, an enumeration value missing from alignValues as its number, and a null value
    // as empty text.
    const TextCase cases[] = {
        {3.14159, pkFloat, u"3.14"_s},
        {2.5, pkFloat | pkDimension, u"2.50"_s},
        {123.456, pkFloat, u"123.50"_s}, // four significant digits
        {u"0.005"_s, pkFloat, u"0.01"_s},
        {0xFF, pkColor, u"clRed"_s},
        {0x123456, pkColor, u"$123456"_s},
        {0xFF, pkColor | pkInteger, u"clRed"_s},
        {clWindow, pkColor, u"clWindow"_s},
        {clNone, pkColor, u"clTransparent"_s},
        {true, pkBoolean, u"True"_s},
        {u"FALSE"_s, pkBoolean, u"False"_s},
        {u"-1"_s, pkBoolean, u"True"_s},
        {u"0"_s, pkBoolean, u"False"_s},
        {u"yes"_s, pkBoolean, u"False"_s},
        {2, pkEnum, u"taCenter"_s},
        {7, pkEnum, u"7"_s},
        {u"abc"_s, pkText, u"abc"_s},
        {QVariant(), pkFloat, QString()},
        {u""_s, pkColor, QString()},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(QelInspValueText(c.value, c.kind, align, alignValues), c.shown) << c.value.toString().toStdString();
    // A plain list of names keeps the text.
    EXPECT_EQ(QelInspValueText(u"A4"_s, pkEnum, {u"A4"_s, u"B5"_s}, {}), u"A4"_s);
    // Text that cannot be read as the kind raises an error, unlike the null value and the empty
    // colour in the table, which just show nothing.
    EXPECT_THROW(QelInspValueText(u"abc"_s, pkFloat, {}, {}), plat::ConversionError);
    EXPECT_THROW(QelInspValueText(u"$zz"_s, pkColor, {}, {}), plat::ConversionError);
}

// One row of the TextToValue table, the way back from typed text to a value.
struct ValueCase {
    QString text;
    quint16 kind;
    QVariant value; // invalid: no value
};

TEST(InspectorValues, TextToValue)
{
    const QStringList align{u"taLeft"_s, u"taRight"_s, u"taCenter"_s};
    const QVariantList alignValues{0, 1, 2};
    // Typed text is false when it is empty, "0" or "false" and true otherwise, so "x" gives true
    // although ValueToText shows a stored "yes" as False. "$FF000005" does not fit a signed 32-bit
    // number and has to wrap to the negative value of clWindow. A dialog property and a bare
    // dimension give no value at all.
    const ValueCase cases[] = {
        {u"3.14"_s, pkFloat, 3.14},
        {u"0"_s, pkBoolean, false},
        {u""_s, pkBoolean, false},
        {u"false"_s, pkBoolean, false},
        {u"TRUE"_s, pkBoolean, true},
        {u"x"_s, pkBoolean, true},
        {u"clred"_s, pkColor, 0xFF},
        {u"$123456"_s, pkColor, 0x123456},
        {u"clWindow"_s, pkColor, clWindow},
        {u"$FF000005"_s, pkColor, clWindow},
        {u"taRight"_s, pkEnum, 1},
        {u"9"_s, pkEnum, 9},
        {u"$FF"_s, pkInteger, 255},
        {u"12"_s, pkInteger | pkFloat, 12},
        {u"abc"_s, pkText | pkSingleOnly, u"abc"_s},
        {u"(Memo)"_s, pkDialog | pkSingleOnly, QVariant()},
        {u"12"_s, pkDimension, QVariant()},
    };
    for (const ValueCase& c : cases) {
        const QVariant v = QelInspTextValue(c.text, c.kind, align, alignValues);
        EXPECT_EQ(v.isValid(), c.value.isValid()) << c.text.toStdString();
        // Doubles are compared with a tolerance, the rest as text, so that the exact integer type
        // inside the variant does not matter.
        if (c.value.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(v.toDouble(), c.value.toDouble()) << c.text.toStdString();
        } else if (c.value.isValid()) {
            EXPECT_EQ(v.toString(), c.value.toString()) << c.text.toStdString();
        }
    }
    // Without a list of values the chosen name is itself the value.
    EXPECT_EQ(QelInspTextValue(u"B5"_s, pkEnum, {u"A4"_s, u"B5"_s}, {}), QVariant(u"B5"_s));
    // Only a point separates decimals; the comma is refused and not cut off to 3.
    EXPECT_THROW(QelInspTextValue(u"3,1"_s, pkFloat, {}, {}), plat::ConversionError);
    EXPECT_THROW(QelInspTextValue(u"blau"_s, pkColor, {}, {}), plat::ConversionError);
}

TEST(InspectorValues, CaptionsIgnoreCase)
{
    EXPECT_EQ(QelPropCaption(u"Left"_s), u"左边位置"_s);
    EXPECT_EQ(QelPropCaption(u"fillcolor"_s), u"填充颜色"_s);
    // A name without a caption gives an empty string, for which the inspector shows the name
    // itself.
    EXPECT_EQ(QelPropCaption(u"GapX"_s), QString());
    EXPECT_EQ(QelColorNames().size(), 42u);
    EXPECT_EQ(QString::fromLatin1(QelColorNames().back().Name), u"clInfoBk"_s);
    EXPECT_EQ(QelColorNames().back().Value, qint32(0xFF000018));
}

// An object with one property of each kind the views lack.
class Sample : public TQelView {
public:
    int Align = 0;
    QString Note;
    // Counts the runs of the "Note" editor, apart from the commits counted by the fixture.
    int Edits = 0;
    void BuildPropList() override
    {
        TQelView::BuildPropList();
        // The names come in one string split at ";", and the values beside them go by position:
        // taCenter is third and stands for 2.
        AddEnumProp(u"Alignment"_s, u"taLeft;taRight;taCenter"_s, QString(), {0, 1, 2});
        AddProp(u"GapX"_s, pkInteger);
        AddProp(u"Note"_s, pkDialog, u"双击编辑"_s, [this](TQelObject* o) {
            EXPECT_EQ(o, this);
            ++Edits;
        });
    }
    void SetPropValue(const QString& name, const QVariant& value) override
    {
        // Only the alignment is kept here. GapX is merely listed by this class; its value is read
        // and written by the base class like any other.
        if (name == u"Alignment"_s)
            Align = value.toInt();
        else
            TQelView::SetPropValue(name, value);
    }
    QVariant GetPropValue(const QString& name) override
    {
        if (name == u"Alignment"_s) return Align;
        if (name == u"Note"_s) return u"(Note)"_s;
        return TQelView::GetPropValue(name);
    }
};

// As the designer fills it: the listed properties sorted by name, a
// dimension as a float, a dialog property as "(name)".
void fillFrom(TQelInspForm& insp, TQelView& obj)
{
    // Old rows are dropped first, as AddProp only adds. The inspector still knows the name of its
    // current property and looks for it again in UpdateRows.
    insp.ClearProps();
    obj.BuildPropList();
    QStringList names;
    // A property with nothing in the low byte of its kind gets no row.
    for (const TQelPropRec& rec : obj.PropList)
        if (rec.Kind & 0xFF) names << rec.Name;
    names.sort();
    for (const QString& name : names) {
        const TQelPropRec* rec = obj.FindProp(name);
        quint16 kind = rec->Kind;
        QVariant v = obj.GetPropValue(name);
        // Applies to dialog properties that are not text as well; those with both bits keep
        // showing their real value.
        if ((kind & pkDialog) && !(kind & pkText)) v = u"("_s + name + u")"_s;
        // A bare dimension gives no value in QelInspTextValue, so without the float bit a typed
        // position such as "25" could never be committed.
        if (kind == pkDimension) kind |= pkFloat;
        insp.AddProp(name, v, rec->Hint, rec->Editor, rec->EnumNames, rec->EnumValues, kind);
    }
    // Object and name are set before UpdateRows, which compares the name to decide whether the
    // object box has to be filled again.
    insp.CurrentObject = &obj;
    insp.CurrentObjectName = obj.Name;
    insp.UpdateRows();
}

// Plays the designer's part around the inspector. A committed edit arrives in OnPropertyChange, is
// written to obj, and fill then rebuilds the rows from the object, so the tests see what was
// really stored and not just what was typed.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options are shared by the whole program and one test switches the captions off, so
        // they are reset before and after each test.
        QelEditorOptions().SetDefaults();
        owner.show();
        insp = new TQelInspForm(&owner);
        insp->resize(240, 420);
        // The rows are rebuilt while the inspector is still inside its commit, so it must not rely
        // on old row data once this call returns.
        insp->OnPropertyChange = [this](int row) {
            ++changes;
            obj.SetPropValue(insp->RowName(row), insp->GetRowValue(row));
            fill();
        };
        obj.Name = u"View1"_s;
        obj.Width = 96;
        obj.Height = 18;
        fill();
        insp->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(insp));
    }
    void TearDown() override
    {
        // The hook is static, and a test may leave one that captures its local variables; it must
        // not outlive that test.
        TQelInspForm::ColorDialogHook = nullptr;
        QelEditorOptions().SetDefaults();
    }

    void fill() { fillFrom(*insp, obj); }
    int rowOf(const QString& name) const
    {
        for (int i = 0; i < insp->RowCount(); ++i)
            if (insp->RowName(i) == name) return i;
        // Reports the missing row but does not stop the test; callers then work with row -1.
        ADD_FAILURE() << name.toStdString();
        return -1;
    }
    void clickRow(const QString& name)
    {
        const int row = rowOf(name);
        // Rows are stacked from the top with equal height, so row 3 is hit at three and a half row
        // heights. The 20 pixels across lie in the name column.
        QTest::mouseClick(insp->PaintBox1, Qt::LeftButton, {},
                          QPoint(20, row * insp->RowHeight + insp->RowHeight / 2));
        ASSERT_EQ(insp->CurrentRow, row);
    }
    // Types into the current row and presses Enter.
    void type(const QString& name, const QString& text)
    {
        clickRow(name);
        // Choosing a row selects its text, so the typed characters replace the old value and need
        // no deleting.
        QTest::keyClicks(insp->Edit1, text);
        QTest::keyClick(insp->Edit1, Qt::Key_Return);
    }
    // Reads the text held in the row, which can differ from unsaved typing in the editor.
    QString text(const QString& name) const { return insp->Row(rowOf(name)).Text; }

    QWidget owner;
    Sample obj;
    TQelInspForm* insp = nullptr; // owned by owner
    int changes = 0;
};

TEST_F(InspectorTest, TypedValuesAreCommittedOnceAndShownByKind)
{
    struct Case {
        QString prop, typed, shown;
    } cases[] = {
        {u"FrameWidth"_s, u"3.14159"_s, u"3.14"_s},
        {u"FillColor"_s, u"$FF"_s, u"clRed"_s},
        {u"FillColor"_s, u"$123456"_s, u"$123456"_s},
        {u"FillColor"_s, u"clblue"_s, u"clBlue"_s},
        {u"Left"_s, u"25"_s, u"25.00"_s},
        {u"GapX"_s, u"$10"_s, u"16"_s},
        {u"Tag"_s, u"note 1"_s, u"note 1"_s},
    };
    for (const Case& c : cases) {
        changes = 0;
        type(c.prop, c.typed);
        // Enter commits, and the rebuild it sets off must not commit a second time.
        EXPECT_EQ(changes, 1) << c.prop.toStdString();
        EXPECT_EQ(text(c.prop), c.shown) << c.typed.toStdString();
        // The committed row stays current after the rebuild, its text selected.
        EXPECT_EQ(insp->CurrentRow, rowOf(c.prop));
        EXPECT_EQ(insp->Edit1->text(), c.shown);
        EXPECT_EQ(insp->Edit1->selectedText(), c.shown);
        EXPECT_FALSE(insp->Edit1->isModified());
    }
    // The object holds 3.14159 although the row shows 3.14. This is why an untouched editor must
    // not commit: just visiting the row would round the value.
    EXPECT_FLOAT_EQ(obj.FrameWidth, 3.14159f);
    EXPECT_EQ(obj.FillColor, 0xFF0000);
    EXPECT_EQ(obj.Left, 25);
    EXPECT_EQ(obj.GapX, 16);

    // Enter again without typing, moving away and back: nothing more.
    changes = 0;
    QTest::keyClick(insp->Edit1, Qt::Key_Return);
    QTest::keyClick(insp->Edit1, Qt::Key_Up);
    QTest::keyClick(insp->Edit1, Qt::Key_Down);
    EXPECT_EQ(changes, 0);
}

TEST_F(InspectorTest, EscapeUndoesTypingAndArrowsCommitTheEdit)
{
    type(u"Tag"_s, u"abc"_s);
    // The commit left "abc" selected, so this replaces it; Escape must bring back the committed
    // text and clear the modified mark, or the Up key below would commit.
    QTest::keyClicks(insp->Edit1, u"xyz"_s);
    QTest::keyClick(insp->Edit1, Qt::Key_Escape);
    EXPECT_EQ(insp->Edit1->text(), u"abc"_s);
    EXPECT_FALSE(insp->Edit1->isModified());
    changes = 0;
    QTest::keyClick(insp->Edit1, Qt::Key_Up);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(insp->CurrentRow, rowOf(u"Tag"_s) - 1);

    // Typed text is committed when another row is chosen.
    QTest::keyClick(insp->Edit1, Qt::Key_Down);
    // Going back down to "Tag" has selected its text again, so "def" replaces "abc".
    QTest::keyClicks(insp->Edit1, u"def"_s);
    QTest::keyClick(insp->Edit1, Qt::Key_Down);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(obj.Tag, u"def"_s);
    // The commit rebuilds the rows before the move, so the step down must start from "Tag" and not
    // from row 0.
    EXPECT_EQ(insp->CurrentRow, rowOf(u"Tag"_s) + 1);
}

TEST_F(InspectorTest, LeavingTheWindowCommitsTypedText)
{
    // A typed boolean is the exception: leaving the window drops it, and the 0 commits no change.
    struct Case {
        QString prop, typed;
        int changes;
    } cases[] = {{u"Tag"_s, u"abc"_s, 1}, {u"GapX"_s, u"7"_s, 1}, {u"Visible"_s, u"0"_s, 0}};
    for (const Case& c : cases) {
        changes = 0;
        insp->activateWindow();
        // The window system activates windows with a delay, so the loop allows up to 50 waits of
        // 10 ms.
        for (int i = 0; i < 50 && !insp->isActiveWindow(); ++i)
            QTest::qWait(10);
        ASSERT_TRUE(insp->isActiveWindow());
        clickRow(c.prop);
        QTest::keyClicks(insp->Edit1, c.typed);
        owner.activateWindow();
        for (int i = 0; i < 50 && insp->isActiveWindow(); ++i)
            QTest::qWait(10);
        EXPECT_EQ(changes, c.changes) << c.prop.toStdString();
    }
    EXPECT_EQ(obj.Tag, u"abc"_s);
    EXPECT_EQ(obj.GapX, 7);
    EXPECT_NE(obj.Visible, 0);
}

TEST_F(InspectorTest, BooleanTogglesAndZeroIsFalse)
{
    clickRow(u"Visible"_s);
    EXPECT_EQ(insp->Edit1->text(), u"True"_s);
    EXPECT_FALSE(insp->ComboPanel->isHidden());
    EXPECT_TRUE(insp->EditPanel->isHidden());

    // A click on the row and a quick click on the editor make a double click.
    QTest::mouseClick(insp->Edit1, Qt::LeftButton);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(obj.Visible, 0);
    EXPECT_EQ(text(u"Visible"_s), u"False"_s);
    QTest::mouseDClick(insp->Edit1, Qt::LeftButton);
    EXPECT_EQ(changes, 2);
    EXPECT_NE(obj.Visible, 0);
    // The second press of a double click that began on the row is followed
    // by the double-click event: still one toggle.
    clickRow(u"Visible"_s);
    QTest::mousePress(insp->Edit1, Qt::LeftButton);
    // Sent by hand, because QTest::mouseDClick would add presses of its own to the one above and
    // blur the count.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), insp->Edit1->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(insp->Edit1, &dbl);
    QTest::mouseRelease(insp->Edit1, Qt::LeftButton);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(obj.Visible, 0);
    QTest::mouseDClick(insp->Edit1, Qt::LeftButton);
    EXPECT_EQ(changes, 4);
    EXPECT_NE(obj.Visible, 0);

    // Chosen from the list.
    QTest::mouseClick(insp->ComboBtn, Qt::LeftButton);
    ASSERT_TRUE(insp->PopupList->isVisible());
    ASSERT_EQ(insp->PopupList->count(), 2);
    EXPECT_EQ(insp->PopupList->currentItem()->text(), u"True"_s);
    // Narrower than the name column: from the divider to the grid's right edge.
    EXPECT_EQ(insp->PopupList->width(), insp->PaintBox1->width() - insp->NameWidth);
    // Item 0 is False, so choosing it turns the visible object off and makes the fifth change.
    QTest::mouseClick(insp->PopupList->viewport(), Qt::LeftButton, {},
                      insp->PopupList->visualItemRect(insp->PopupList->item(0)).center());
    EXPECT_FALSE(insp->PopupList->isVisible());
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(obj.Visible, 0);

    // The editor may hold a value already, so all of it is selected to make the digit replace it.
    QTest::keyClick(insp->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(insp->Edit1, u"1"_s);
    QTest::keyClick(insp->Edit1, Qt::Key_Return);
    EXPECT_NE(obj.Visible, 0);
    EXPECT_EQ(text(u"Visible"_s), u"True"_s);
    QTest::keyClick(insp->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(insp->Edit1, u"0"_s);
    QTest::keyClick(insp->Edit1, Qt::Key_Return);
    EXPECT_EQ(obj.Visible, 0);
    EXPECT_EQ(text(u"Visible"_s), u"False"_s);
}

TEST_F(InspectorTest, EnumerationWrapsOnDoubleClick)
{
    clickRow(u"Alignment"_s);
    // Starting at taLeft, each double click takes the next name, and after taCenter comes taLeft
    // again. Four steps therefore end on taRight, the value 1, with one commit for each.
    const char* expected[] = {"taRight", "taCenter", "taLeft", "taRight"};
    for (const char* name : expected) {
        QTest::mouseDClick(insp->Edit1, Qt::LeftButton);
        EXPECT_EQ(insp->Edit1->text(), QString::fromLatin1(name));
    }
    EXPECT_EQ(obj.Align, 1);
    EXPECT_EQ(changes, 4);
}

TEST_F(InspectorTest, ColourFromListAndDialog)
{
    clickRow(u"FillColor"_s);
    EXPECT_EQ(insp->Edit1->text(), u"clWhite"_s);
    QTest::mouseClick(insp->ComboBtn, Qt::LeftButton);
    ASSERT_TRUE(insp->PopupList->isVisible());
    EXPECT_EQ(insp->PopupList->count(), 42);
    // The list opens on the current value; clWhite is the first name.
    EXPECT_EQ(insp->PopupList->currentRow(), 0);
    // At most eight items show.
    EXPECT_LE(insp->PopupList->height(), 8 * insp->PopupList->visualItemRect(insp->PopupList->item(0)).height() + 4);
    const QListWidgetItem* red = insp->PopupList->item(10);
    // Only eight of the 42 entries show at a time, so the eleventh must be scrolled into view
    // before it can be clicked.
    insp->PopupList->scrollToItem(red);
    QTest::mouseClick(insp->PopupList->viewport(), Qt::LeftButton, {}, insp->PopupList->visualItemRect(red).center());
    EXPECT_EQ(obj.FillColor, 0xFF);
    EXPECT_EQ(changes, 1);

    // The dialog starts at the current colour; Cancel changes nothing.
    QColor started;
    // Takes the place of the modal colour dialog, which would block the test. An empty answer
    // means Cancel.
    TQelInspForm::ColorDialogHook = [&](const QColor& c) -> std::optional<QColor> {
        started = c;
        return std::nullopt;
    };
    QTest::mouseDClick(insp->Edit1, Qt::LeftButton);
    EXPECT_EQ(started, QColor(255, 0, 0));
    EXPECT_EQ(changes, 1);
    // Red goes into the low byte, so red 0x56, green 0x34 and blue 0x12 become 0x123456.
    TQelInspForm::ColorDialogHook = [](const QColor&) -> std::optional<QColor> { return QColor(0x56, 0x34, 0x12); };
    QTest::mouseDClick(insp->Edit1, Qt::LeftButton);
    EXPECT_EQ(obj.FillColor, 0x123456);
    EXPECT_EQ(text(u"FillColor"_s), u"$123456"_s);
    EXPECT_EQ(changes, 2);
}

TEST_F(InspectorTest, CaptionsAndHints)
{
    const int left = rowOf(u"Left"_s);
    EXPECT_EQ(insp->ShownName(left), u"左边位置"_s);
    EXPECT_EQ(insp->ShownName(rowOf(u"GapX"_s)), u"GapX"_s);
    // Read whenever a name is shown, so it takes effect without filling the rows again.
    QelEditorOptions().ShowPropAlias = false;
    EXPECT_EQ(insp->ShownName(left), u"Left"_s);

    // The three sources of the comment: a fixed sentence when there is neither hint nor caption,
    // the caption for "Left", and the property's own hint for "Tag". The caption serves as comment
    // even while captions are switched off in the rows.
    struct Case {
        QString prop, name, comment;
    } cases[] = {
        {u"GapX"_s, u"GapX"_s, u"该属性没有更多说明"_s},
        {u"Left"_s, u"Left"_s, u"左边位置"_s},
        {u"Tag"_s, u"Tag"_s, u"这是一个预留属性"_s},
    };
    for (const Case& c : cases) {
        clickRow(c.prop);
        EXPECT_EQ(insp->PropNameLabel->text(), c.name);
        EXPECT_EQ(insp->PropCommentMem->text(), c.comment);
    }
}

TEST_F(InspectorTest, DialogRowRunsItsEditor)
{
    clickRow(u"Note"_s);
    // The text only stands for the real content, so it cannot be typed over.
    EXPECT_TRUE(insp->Edit1->isReadOnly());
    EXPECT_FALSE(insp->EditPanel->isHidden());
    EXPECT_TRUE(insp->ComboPanel->isHidden());
    EXPECT_EQ(insp->Edit1->text(), u"(Note)"_s);
    QTest::keyClick(insp->Edit1, Qt::Key_Return); // the editor, no commit
    EXPECT_EQ(obj.Edits, 1);
    EXPECT_EQ(changes, 0);
    // Unlike Enter, a double click also commits after the editor has run, which refills the rows.
    QTest::mouseDClick(insp->Edit1, Qt::LeftButton); // the editor and a commit
    EXPECT_EQ(obj.Edits, 2);
    EXPECT_EQ(changes, 1);
    QTest::mouseClick(insp->EditBtn, Qt::LeftButton);
    EXPECT_EQ(obj.Edits, 3);
    EXPECT_EQ(insp->CurrentRow, rowOf(u"Note"_s));
}

TEST_F(InspectorTest, RebuildKeepsTheCurrentProperty)
{
    clickRow(u"Top"_s);
    // The designer lists another set: the row follows the name.
    insp->ClearProps();
    insp->AddProp(u"Height"_s, 1, {}, {}, {}, {}, pkInteger);
    insp->AddProp(u"Name"_s, u"x"_s, {}, {}, {}, {}, pkText);
    insp->AddProp(u"Top"_s, 2, {}, {}, {}, {}, pkInteger);
    insp->UpdateRows();
    // "Top" is now third; keeping the old index instead of the name would land on another
    // property.
    EXPECT_EQ(insp->CurrentRow, 2);
    EXPECT_EQ(insp->Edit1->text(), u"2"_s);
    // Gone: row 0.
    insp->ClearProps();
    insp->AddProp(u"Caption"_s, u"c"_s, {}, {}, {}, {}, pkText);
    insp->AddProp(u"Width"_s, 3, {}, {}, {}, {}, pkInteger);
    insp->UpdateRows();
    // A vanished name falls back to the first row, and CurrentPropName moves with it, so the next
    // rebuild looks for "Caption".
    EXPECT_EQ(insp->CurrentRow, 0);
    EXPECT_EQ(insp->CurrentPropName, u"Caption"_s);
    // No rows: no editor.
    insp->ClearProps();
    insp->UpdateRows();
    EXPECT_EQ(insp->CurrentRow, -1);
    EXPECT_FALSE(insp->Edit1->isVisible());
}

TEST_F(InspectorTest, LockedIgnoresInput)
{
    clickRow(u"Visible"_s);
    insp->Locked = true;
    insp->UpdateRows();
    EXPECT_FALSE(insp->Edit1->isVisible());
    EXPECT_EQ(insp->CB1->currentIndex(), -1);
    // The click, the double click and the direct commit reach the inspector by separate ways that
    // do not need the hidden editor, so each has to respect Locked by itself.
    QTest::mouseClick(insp->PaintBox1, Qt::LeftButton, {}, QPoint(20, insp->RowHeight / 2));
    insp->EditorDoubleClick();
    insp->CommitRow(0, u"x"_s);
    EXPECT_EQ(changes, 0);
    insp->Locked = false;
    insp->UpdateRows();
    EXPECT_TRUE(insp->Edit1->isVisible());
    // The click on the first row while locked has not moved the current row.
    EXPECT_EQ(insp->CurrentRow, rowOf(u"Visible"_s));
}

TEST_F(InspectorTest, ObjectBoxNamesAndChoice)
{
    QStringList asked;
    insp->OnGetObjectNames = [](QStringList& names) { names = {u"Cell1"_s, u"View1"_s, u"View2"_s}; };
    insp->OnSelectObject = [&](const QString& name) { asked << name; };
    insp->CurrentObjectName = u"Cell1"_s; // a different object: the box is filled again
    insp->UpdateRows();
    EXPECT_EQ(insp->CB1->count(), 3);
    EXPECT_EQ(insp->CB1->currentText(), u"Cell1"_s);
    insp->CB1->setFocus();
    QTest::keyClick(insp->CB1, Qt::Key_Down);
    // One entry only: filling the box and setting its text must not be reported as a choice, or
    // the designer would be asked to select an object nobody picked.
    EXPECT_EQ(asked, QStringList{u"View1"_s});
}

TEST_F(InspectorTest, DividerDragsAndRollingUp)
{
    const int y = insp->RowHeight / 2;
    // One pixel beside the divider still grabs it. Dragged to 120, the editor starts two pixels
    // further right, at 122.
    QTest::mousePress(insp->PaintBox1, Qt::LeftButton, {}, QPoint(insp->NameWidth + 1, y));
    QTest::mouseMove(insp->PaintBox1, QPoint(120, y));
    QTest::mouseRelease(insp->PaintBox1, Qt::LeftButton, {}, QPoint(120, y));
    EXPECT_EQ(insp->NameWidth, 120);
    EXPECT_EQ(insp->Edit1->x(), 122);

    int rolled = 0;
    insp->OnRollChanged = [&] { ++rolled; };
    const int h = insp->height();
    insp->ToggleRoll();
    EXPECT_TRUE(insp->RolledUp());
    EXPECT_TRUE(insp->CB1->isHidden());
    // Showing a rolled-up inspector also unrolls it to its old height, which counts as the second
    // roll.
    insp->ShowInspector();
    EXPECT_FALSE(insp->RolledUp());
    EXPECT_EQ(insp->height(), h);
    EXPECT_FALSE(insp->CB1->isHidden());
    EXPECT_EQ(rolled, 2);
}

// The inspector over a window of 1280 x 800, showing a cell; saved as a
// picture when QEL_SHOTS_DIR names a folder (run under a real X server).
TEST(InspectorShot, CellProperties)
{
    const QString shots = qEnvironmentVariable("QEL_SHOTS_DIR");
    // Skipped in ordinary runs, since it writes files and wants a screen of a fixed size.
    if (shots.isEmpty()) GTEST_SKIP() << "QEL_SHOTS_DIR not set";
    QelEditorOptions().SetDefaults();
    QWidget owner;
    owner.setGeometry(0, 0, 1280, 800);
    QPalette pal = owner.palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    owner.setPalette(pal);
    owner.setAutoFillBackground(true);
    owner.show();
    TQelReportCell cell;
    cell.Name = u"Cell3"_s;
    cell.Left = 96;
    cell.Top = 40;
    cell.Width = 120;
    cell.Height = 24;
    cell.FrameTyp = 15;
    cell.FillColor = 0xC0C0C0;
    cell.Tag = u"合计"_s;
    cell.Memo = QStringList{u"=[商品.单价]*[商品.数量]"_s};
    // A memo editor that does nothing: the "Memo" row gets its button.
    struct MemoUi : TQelUi {
        int Services() const override { return MemoEditor; }
    };
    // Has to be in force before fillFrom builds the property list, or the "Memo" row would come
    // without its button.
    ScopedUiOf<MemoUi> ui;
    TQelInspForm insp(&owner);
    insp.OnGetObjectNames = [](QStringList& names) { names = {u"Cell1"_s, u"Cell2"_s, u"Cell3"_s}; };
    insp.setGeometry(980, 60, 240, 420);
    insp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&insp));
    fillFrom(insp, cell);
    const int row = [&] {
        for (int i = 0; i < insp.RowCount(); ++i)
            if (insp.RowName(i) == u"FillColor"_s) return i;
        return 0;
    }();
    auto save = [&](const QString& name) {
        QTest::qWait(200);
        QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        if (shot.isNull() || shot.size() != QSize(1280, 800)) {
            // No real screen: the windows composed by hand.
            shot = owner.grab();
            QPainter p(&shot);
            // The owner sits at 0, 0, so window positions on the screen are also positions in its
            // picture. The drop-down list is drawn last because it lies on top.
            p.drawPixmap(insp.pos(), insp.grab());
            if (insp.PopupList->isVisible()) p.drawPixmap(insp.PopupList->pos(), insp.PopupList->grab());
        }
        EXPECT_TRUE(shot.save(shots + u"/"_s + name));
    };
    // Five rows below the colour, so the first picture shows another row being edited; the colour
    // row and its open list follow in the second.
    QTest::mouseClick(insp.PaintBox1, Qt::LeftButton, {}, QPoint(20, (row + 5) * insp.RowHeight + 4));
    save(u"inspector-cell.png"_s);
    QTest::mouseClick(insp.PaintBox1, Qt::LeftButton, {}, QPoint(20, row * insp.RowHeight + 4));
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    save(u"inspector-cell-colours.png"_s);
    insp.PopupList->hide();
}

} // namespace
