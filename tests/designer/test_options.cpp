// Editor options: the settings store section and the options dialog.
#include "../support/fixture.h"
#include "designer/qeleditoptions.h"
#include "platform/settings.h"
#include "report/common/qelsettings.h"
#include "report/output/qelflat.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the editor options on two paths: between the options object and the settings store, and
// between that object and the options dialog. The object returned by QelEditorOptions() is shared
// and outlives a test, so the fixture resets it before and after each one and points the store at
// a file in a temporary directory. The dialog tests set the shared object before they create the
// dialog, click its buttons, and then read the object again.
class OptionsTest : public TempDirFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, before path() is asked for a file name; the store is
        // redirected before a test body can load or save.
        TempDirFixture::SetUp();
        plat::settings::setStoreFile(path(u"store.ini"_s));
        QelEditorOptions().SetDefaults();
    }
    void TearDown() override
    {
        plat::settings::setStoreFile(QString());
        QelEditorOptions().SetDefaults();
        // The hook is static, so a lambda installed by one test would otherwise still be called in
        // the next.
        TQelOptionsEditor::ColorDialogHook = nullptr;
    }
    static QString opts() { return QelRegistryKey() + u"\\Options"_s; }
};

TEST_F(OptionsTest, LoadingKeepsMissingKeys)
{
    TQelEditorOptions& o = QelEditorOptions();
    o.LoadFromRegistry();
    EXPECT_EQ(o.GridSizeX, 8);
    EXPECT_EQ(o.CellFontName, u"宋体"_s);
    EXPECT_TRUE(o.ShowPropAlias);
    EXPECT_EQ(o.WorkSpaceColor, clWindow);

    // Only the X step is in the store now. The load must change it to 16 and leave Y at 8, so a
    // missing key keeps the value the object already holds.
    plat::settings::setValue(opts(), u"GridSizeX"_s, 16);
    o.LoadFromRegistry();
    EXPECT_EQ(o.GridSizeX, 16);
    EXPECT_EQ(o.GridSizeY, 8);
    EXPECT_TRUE(o.ShowGrid);
    EXPECT_EQ(o.GridColor, 0x808080);
}

TEST_F(OptionsTest, SavedValuesReadBack)
{
    TQelEditorOptions& o = QelEditorOptions();
    o.ShowGrid = false;
    o.GridSizeX = o.GridSizeY = 4;
    o.ScriptFontName = u"Courier"_s;
    o.CellFontSize = 12;
    o.EditorColor = 0x123456;
    o.WorkSpaceColor = clBtnFace;
    o.EditAfterInsert = true;
    o.SaveToRegistry();
    // System colours have the top bit set and are stored as signed 32-bit numbers: 0xFF00000F
    // reads back as -16777201, not 4278190095.
    EXPECT_EQ(plat::settings::value(opts(), u"WorkSpaceColor"_s).toLongLong(), qint32(0xFF00000F));

    // A separate object does the reading, so the values must have come through the store and not
    // from the shared object changed above.
    TQelEditorOptions back;
    back.LoadFromRegistry();
    EXPECT_FALSE(back.ShowGrid);
    EXPECT_EQ(back.GridSizeY, 4);
    EXPECT_EQ(back.ScriptFontName, u"Courier"_s);
    EXPECT_EQ(back.CellFontSize, 12);
    EXPECT_EQ(back.EditorColor, 0x123456);
    EXPECT_EQ(back.WorkSpaceColor, clBtnFace);
    EXPECT_TRUE(back.EditAfterInsert);
    EXPECT_TRUE(back.ShowPropAlias);
}

TEST_F(OptionsTest, DialogShowsAndTakesTheGridStep)
{
    // The stored X step picks the radio button. A step with no button of its own, here 5 or 0,
    // falls back to 8, and OK then writes that 8 over the odd value.
    struct Case {
        int stored;
        const char* shown;
        int written;
    } cases[] = {{4, "4 X 4 像素", 4}, {16, "16 X 16 像素", 16}, {5, "8 X 8 像素", 8}, {0, "8 X 8 像素", 8}};
    for (const Case& c : cases) {
        QelEditorOptions().SetDefaults();
        QelEditorOptions().GridSizeX = c.stored;
        TQelOptionsEditor dlg;
        dlg.show();
        QRadioButton* checked = nullptr;
        for (QRadioButton* r : {dlg.Grid4, dlg.Grid8, dlg.Grid16})
            if (r->isChecked()) checked = r;
        // ASSERT leaves the test here if no button is checked, before the null pointer is used.
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->text(), QString::fromUtf8(c.shown)) << c.stored;
        // Only X was set, so Y still has its default 8: opening the dialog has not written the
        // step back. After OK both hold the same number, for example X 4 and Y 8 become 4 and 4.
        EXPECT_EQ(QelEditorOptions().GridSizeY, 8);
        QTest::mouseClick(dlg.OkBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(QelEditorOptions().GridSizeX, c.written) << c.stored;
        EXPECT_EQ(QelEditorOptions().GridSizeY, c.written) << c.stored;
    }
}

TEST_F(OptionsTest, DialogEditsTakenOnlyOnOk)
{
    // The same edits run twice from the defaults, first ended by Cancel and then by OK, so each
    // expectation below pairs the edited value with the default.
    for (bool ok : {false, true}) {
        QelEditorOptions().SetDefaults();
        TQelOptionsEditor dlg;
        dlg.show();
        QTest::mouseClick(dlg.Grid16, Qt::LeftButton);
        QTest::mouseClick(dlg.ShowGridCB, Qt::LeftButton);
        QTest::mouseClick(dlg.EditAfterInsertCB, Qt::LeftButton);
        // Selecting the old text makes the typed keys replace it; otherwise 14 would be added to
        // the 10 already there.
        dlg.CellSizeCB->lineEdit()->selectAll();
        QTest::keyClicks(dlg.CellSizeCB->lineEdit(), u"14"_s);
        dlg.CellFontCB->lineEdit()->selectAll();
        QTest::keyClicks(dlg.CellFontCB->lineEdit(), u"Arial"_s);
        // The hook supplies the colour in place of a dialog that would wait for a user. It also
        // checks that the current grid colour, 0x808080, is offered as the starting one.
        TQelOptionsEditor::ColorDialogHook = [](const QColor& initial) -> std::optional<QColor> {
            EXPECT_EQ(initial, QColor(0x80, 0x80, 0x80));
            return QColor(0x12, 0x34, 0x56);
        };
        QTest::mouseClick(dlg.GridColorBtn, Qt::LeftButton);
        // Colours are held as 0xBBGGRR, so red 0x12, green 0x34, blue 0x56 gives 0x563412. The
        // swatch changes at once, the option only on OK.
        EXPECT_EQ(dlg.GridSwatch->Color, 0x563412);
        QTest::mouseClick(ok ? dlg.OkBtn : dlg.CancelBtn, Qt::LeftButton);
        const TQelEditorOptions& o = QelEditorOptions();
        EXPECT_EQ(o.GridSizeX, ok ? 16 : 8);
        EXPECT_EQ(o.ShowGrid, !ok);
        EXPECT_EQ(o.EditAfterInsert, ok);
        EXPECT_EQ(o.CellFontSize, ok ? 14 : 10);
        EXPECT_EQ(o.CellFontName, ok ? u"Arial"_s : u"宋体"_s);
        EXPECT_EQ(o.GridColor, ok ? 0x563412 : 0x808080);
    }
}

TEST_F(OptionsTest, RestoreDefaultsAtOnce)
{
    TQelEditorOptions& o = QelEditorOptions();
    o.GridSizeX = o.GridSizeY = 16;
    o.ShowGrid = false;
    o.CellFontSize = 14;
    TQelOptionsEditor dlg;
    dlg.show();
    EXPECT_TRUE(dlg.Grid16->isChecked());
    QTest::mouseClick(dlg.DefaultsBtn, Qt::LeftButton);
    EXPECT_EQ(o.GridSizeX, 8);
    EXPECT_TRUE(o.ShowGrid);
    EXPECT_TRUE(dlg.Grid8->isChecked());
    EXPECT_TRUE(dlg.ShowGridCB->isChecked());
    EXPECT_EQ(dlg.CellSizeCB->currentText(), u"10"_s);
    // Defaults go straight into the shared object, so Cancel does not bring back the font size 14
    // set above.
    QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(o.CellFontSize, 10);

    dlg.resize(dlg.sizeHint());
    dlg.grab().save(u"/work/shots/designbars/options.png"_s);
}

} // namespace
