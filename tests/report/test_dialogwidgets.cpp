// The dialogs' edit widgets (numeric edit, completion, linked font boxes,
// scroll control, lookup edit) and the expression builder with its pickers,
// worked with real key and mouse events.

#include "platform/db.h"
#include "platform/ui.h"
#include "report/data/dataset.h"
#include "report/data/variables.h"
#include "report/expr/functions.h"
#include "report/model/qelreport.h"
#include "report/output/qelexprform.h"
#include "report/output/qelflat.h"
#include "report/output/qellistedit.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Types the text with key events; characters without a key of their own
// (Chinese) go as the text of a key press, as an input method sends them.
void typeText(QWidget* w, const QString& text)
{
    // The loop takes one UTF-16 unit at a time, so a character outside the basic plane would
    // arrive as two key presses.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
            continue;
        }
        // Key_unknown carries no usable key code, so the edit has to take the character from the
        // event's text. The events go straight to the widget, which therefore need not have the
        // focus for them.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Installs a fresh set of UI hooks for each test, so that messages, beeps and dialogs end up in
// the hooks and can be checked. gtest builds a new fixture object per test, so counts start from
// nothing. The pointer is taken back in TearDown because the hooks die with the fixture.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override { plat::ui::setTestHooks(&hooks); }
    void TearDown() override { plat::ui::setTestHooks(nullptr); }
    plat::ui::TestHooks hooks;
};

// ---- numeric edit

TEST_F(Widgets, FloatEditKeystrokes)
{
    struct Case {
        int digits;
        double min;
        const char* start; // text before typing, caret at its end
        const char* keys;
        const char* text;     // after typing
        const char* selected; // selected text after typing
    };
    // A bare separator or minus is completed with a selected 0, which the next digit overwrites.
    // That is how "-5-" works: the minus gives "-0" with "0" selected, 5 makes it "-5", and the
    // second minus is refused. In the last row four backspaces turn "7.000" into "7", and the 1
    // makes "71".
    const Case cases[] = {
        {2, 0, "", ".", "0.0", "0"},          // the bare separator
        {2, -10, "", "-", "-0", "0"},         // the bare minus
        {2, 0, "", "1.234", "1.23", ""},      // a third decimal refused
        {2, 0, "", "-5", "5", ""},            // no minus with Min 0
        {2, -10, "", "5-", "5", ""},          // minus only first
        {2, -10, "", "-5-", "-5", ""},        // one minus
        {2, 0, "", "1..5", "1.5", ""},        // one separator
        {0, 0, "", "1.5", "15", ""},          // no separator without decimals
        {2, 0, "", "1a2b", "12", ""},         // letters swallowed
        {1, 0, "", "12.5", "12.5", ""},
        {3, 0, "7.000", "\b\b\b\b1", "71", ""}, // backspace passes
    };
    for (const Case& c : cases) {
        TQELFloatEdit e;
        e.SetMin(c.min);
        e.SetDigits(c.digits);
        // Set after the limits and decimals, so that it replaces whatever text those setters leave
        // in the edit.
        e.setText(u8(c.start));
        e.show();
        e.setFocus();
        QApplication::setActiveWindow(&e);
        // Puts the caret at the end and drops any selection made on taking the focus; otherwise
        // the first key would replace the start text instead of following it.
        e.end(false);
        for (const char ch : std::string(c.keys)) {
            // Backspace is sent by its key code, the other characters as typed text.
            if (ch == '\b')
                QTest::keyClick(&e, Qt::Key_Backspace);
            else
                QTest::keyClicks(&e, QString(QChar(ch)));
        }
        EXPECT_EQ(e.text(), u8(c.text)) << c.keys;
        EXPECT_EQ(e.selectedText(), u8(c.selected)) << c.keys;
    }
}

TEST_F(Widgets, FloatEditClampsAndRestores)
{
    TQELFloatEdit e;
    e.SetDigits(2);
    e.SetMax(100);
    EXPECT_EQ(e.text(), QStringLiteral("0.00"));
    // 250 lies above the Max of 100 and is pulled back to it, then written with two decimals. With
    // no ErrorMessage set this happens silently.
    e.SetValue(250);
    EXPECT_EQ(e.text(), QStringLiteral("100.00"));
    EXPECT_TRUE(hooks.messages.empty()); // "[No Text]": no message
    e.ErrorMessage = u8("超出范围");
    // The same clamping at the lower end, now with an ErrorMessage: -3 becomes the Min of 0, and
    // the text is reported exactly once.
    e.SetValue(-3);
    EXPECT_EQ(e.text(), QStringLiteral("0.00"));
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages.back().text, u8("超出范围"));
    EXPECT_DOUBLE_EQ(e.Value(), 0);
    // Text set directly is not clamped, so Value has to cope with it: a lone minus counts as 0,
    // and text that is no number gives Min.
    e.setText(QStringLiteral("-"));
    EXPECT_DOUBLE_EQ(e.Value(), 0);
    e.setText(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(e.Value(), e.Min());

    // Max below Min, Min above Max, too many digits.
    e.SetMin(10);
    // A limit that would cross the other one lands on it. Max goes from 100 to the Min of 10, not
    // to 5, and the later Min of 20 becomes 10 as well, each with its own message.
    e.SetMax(5);
    EXPECT_DOUBLE_EQ(e.Max(), 10);
    EXPECT_TRUE(hooks.shown(QStringLiteral("Max-Value has to be greater than or equal to Min-Value !")));
    e.SetMin(20);
    EXPECT_DOUBLE_EQ(e.Min(), 10);
    EXPECT_TRUE(hooks.shown(QStringLiteral("Min-Value has to be less than or equal to Max-Value !")));
    e.SetDigits(25);
    EXPECT_EQ(e.Digits(), 18);

    // Leaving with a value out of range brings back the one at entering.
    QWidget w;
    // Two edits in one window, so that the focus has somewhere to go. Both are declared after
    // their parent and so are destroyed before it, which keeps the parent from deleting objects
    // that live on the stack.
    TQELFloatEdit f(&w);
    QLineEdit other(&w);
    f.SetMax(50);
    f.SetValue(12);
    w.show();
    QApplication::setActiveWindow(&w);
    f.setFocus();
    f.selectAll();
    // 80 is above the Max of 50 but stays while it is being typed. The range is checked on
    // leaving, since a number half typed may well be out of range.
    QTest::keyClicks(&f, QStringLiteral("80"));
    EXPECT_EQ(f.text(), QStringLiteral("80"));
    f.ErrorMessage = u8("不对");
    // Leaving is refused: the value from entering returns, the focus comes back to the edit, and
    // the whole text is selected for typing over.
    other.setFocus();
    EXPECT_EQ(f.text(), QStringLiteral("12.0"));
    EXPECT_TRUE(f.hasFocus());
    EXPECT_EQ(f.selectedText(), QStringLiteral("12.0"));
    // 7 replaces the selected text, and Escape undoes it. The next 7 again has to replace
    // everything to end as "7.0", so Escape must leave the text selected too.
    QTest::keyClicks(&f, QStringLiteral("7"));
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_EQ(f.text(), QStringLiteral("12.0"));
    QTest::keyClicks(&f, QStringLiteral("7"));
    // 7 is within range, so this time the edit lets the focus go and writes the value in its own
    // format, "7.0".
    other.setFocus();
    EXPECT_EQ(f.text(), QStringLiteral("7.0"));
    EXPECT_DOUBLE_EQ(f.Value(), 7);
}

// ---- completion and the font boxes

TEST_F(Widgets, PickListCompletes)
{
    TQelPickList box;
    box.addItems({QStringLiteral("Arial"), QStringLiteral("Arial Black"), QStringLiteral("Courier")});
    // The text is emptied first; an item's text left in the edit would mix with the typed letters.
    box.setEditText(QString());
    box.show();
    QApplication::setActiveWindow(&box);
    box.setFocus();
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    QTest::keyClicks(&box, QStringLiteral("Ari"));
    // Runs events still queued, so that completion work or a click notice posted by the keys is
    // done before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(box.currentText(), QStringLiteral("Arial"));
    // "Ari" fits both "Arial" and "Arial Black"; the earlier item wins. The added "al" stays
    // selected, so further typing overwrites it.
    EXPECT_EQ(box.lineEdit()->selectedText(), QStringLiteral("al"));
    EXPECT_GE(clicks, 1);
    // Backspace removes the completion and does not complete again.
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(box.currentText(), QStringLiteral("Ari"));
    // No item starts with "Arix", so the text remains as typed.
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCoreApplication::processEvents();
    EXPECT_EQ(box.currentText(), QStringLiteral("Arix"));
}

TEST_F(Widgets, FontBoxesKeepInStep)
{
    TQelFontBox font;
    TQelFontSizeBox size;
    TQelFontOutlineBox outline;
    font.show();
    size.show();
    outline.show();
    // Linking from the font box sets the way back as well: the size box then knows its font box.
    font.SetSizeBox(&size);
    font.SetOutlineBox(&outline);
    EXPECT_EQ(size.FontBox(), &font);
    int changes = 0;
    font.OnFontChange = [&] { ++changes; };

    QFont f(QStringLiteral("DejaVu Sans"), 14);
    f.setUnderline(true);
    // One call fills all three boxes but counts as one change. The style box shows "Regular"
    // although the font is underlined, because underline is not among its styles.
    font.SetSelFont(f);
    EXPECT_EQ(size.currentText(), QStringLiteral("14"));
    EXPECT_EQ(outline.currentText(), QStringLiteral("Regular"));
    EXPECT_EQ(font.currentText(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(changes, 1);

    // "Bold Italic" chosen in the style box: bold and italic, underline kept.
    outline.setFocus();
    // End moves to the last entry of the style box, and the new style goes from there into the
    // font box's font.
    QTest::keyClick(&outline, Qt::Key_End);
    EXPECT_TRUE(font.SelFont().bold());
    EXPECT_TRUE(font.SelFont().italic());
    EXPECT_TRUE(font.SelFont().underline());
    // The mask leaves out the higher bits, so the check holds whether or not the underline is
    // reported there too.
    EXPECT_EQ(outline.FontStyles() & 3, 3);

    // The size box: digits only; an empty text leaves the size; 0 becomes 1.
    size.setFocus();
    QApplication::setActiveWindow(&size);
    size.lineEdit()->clear();
    // The x is swallowed, leaving "20"; Return then passes the size on to the font box.
    QTest::keyClicks(&size, QStringLiteral("2x0"));
    QTest::keyClick(&size, Qt::Key_Return);
    EXPECT_EQ(size.FontSize(), 20);
    EXPECT_EQ(font.SelFont().pointSize(), 20);
    size.lineEdit()->clear();
    QTest::keyClick(&size, Qt::Key_Return);
    EXPECT_EQ(size.FontSize(), 20);
    size.SetFontSize(0);
    EXPECT_EQ(size.FontSize(), 1);

    // A linked box that goes away is unlinked.
    {
        TQelFontSizeBox other;
        // Linking a second size box releases the first. When the second is destroyed at the end of
        // the block, it has to clear the font box's pointer to it.
        font.SetSizeBox(&other);
        EXPECT_EQ(size.FontBox(), nullptr);
    }
    EXPECT_EQ(font.SizeBox(), nullptr);
    // Would reach into the destroyed size box if the link were still there.
    font.SetSelFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

TEST_F(Widgets, FontListMarksTrueTypeFonts)
{
    TQelFontBox all, tt;
    // The filter is set before Rebuild, which fills the box from the font list.
    tt.SetTTOnly(true);
    all.Rebuild();
    tt.Rebuild();
    int raster = 0;
    for (const auto& [name, bits] : QelFontList()) {
        EXPECT_NE(name, QStringLiteral("Default"));
        if (!(bits & ffTrueType)) {
            // Counts the fonts without the TrueType bit; these have to be missing from the
            // filtered box, and the filtered box has to be shorter by just this number.
            ++raster;
            EXPECT_EQ(tt.findText(name), -1) << name.toStdString();
        }
    }
    EXPECT_EQ(all.count(), int(QelFontList().size()));
    EXPECT_EQ(tt.count(), all.count() - raster);
}

// ---- scroll control

class CountingScroll : public TQelScrollControl {
public:
    // Count the notifications per direction, so a test can tell a real move from a call that
    // changed nothing.
    int horz = 0, vert = 0;

protected:
    void HorzScrolled() override { ++horz; }
    void VertScrolled() override { ++vert; }
};

TEST_F(Widgets, ScrollPositionsHeldInRange)
{
    CountingScroll s;
    s.SetVertRange(100);
    s.SetVertPage(30);
    // The highest position is range less page, 100 - 30 = 70, so 90 is cut to 70.
    s.SetVertPos(90);
    EXPECT_EQ(s.VertPos(), 70);
    EXPECT_EQ(s.vert, 1);
    s.SetVertPos(70);
    EXPECT_EQ(s.vert, 1); // unchanged: no notification
    s.SetVertPos(-5);
    EXPECT_EQ(s.VertPos(), 0);
    // Here the page is larger than the range. 20 - 50 would be negative, so the highest position
    // is 0; the position does not move and no notification comes.
    s.SetHorzRange(20);
    s.SetHorzPage(50);
    s.SetHorzPos(10);
    EXPECT_EQ(s.HorzPos(), 0);
    EXPECT_EQ(s.horz, 0);
    // An arrow click moves by the line step, the track by the page step.
    s.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(s.VertPos(), 1);
    // The track moves by a page step of 10, from 1 to 11, which is not the page size of 30 used
    // for the limit.
    s.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(s.VertPos(), 11);
    s.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(s.VertPos(), 70);
}

// ---- lookup edit

class Lookup : public Widgets {
protected:
    void SetUp() override
    {
        Widgets::SetUp();
        const QString file = dir.filePath(QStringLiteral("l.db"));
        // Makes an empty file for the database to open. The temporary QFile closes it again at the
        // end of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        ASSERT_TRUE(db.open(file));
        // Chosen so that one letter decides the outcome: B fits one record, A two and Z none. The
        // SQL itself has no wildcard, yet a single typed letter has to find the codes that begin
        // with it.
        db.execScript(QStringLiteral("create table goods(code text, name text);"
                                     "insert into goods values('A01', 'apple');"
                                     "insert into goods values('A02', 'apricot');"
                                     "insert into goods values('B01', 'banana');"));
        query.Db = &db;
        query.Sql = QStringLiteral("select code, name from goods where code like ? order by code");
        query.Params = {QStringLiteral("code")};
    }
    // The order of these members matters: they are destroyed from the bottom up, so the query goes
    // before the database it points to, and the database before the directory holding its file.
    QTemporaryDir dir;
    plat::Database db;
    TQelLookupQuery query;
};

TEST_F(Lookup, OwnerActionReplacesTheLookup)
{
    TQELListEdit e;
    e.SetHelpQuery(&query);
    e.SetResultFieldName(QStringLiteral("name"));
    int clicks = 0;
    e.OnBtnClick = [&](TQELListEdit* sender) {
        EXPECT_EQ(sender, &e);
        ++clicks;
    };
    e.show();
    QApplication::setActiveWindow(&e);
    e.setFocus();
    // Insert, Return and the button are three ways to start a lookup. With OnBtnClick set, each
    // one calls the handler instead, and neither the list nor the query is opened.
    QTest::keyClick(&e, Qt::Key_Insert);
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::mouseClick(e.Button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(e.PullDowned());
    EXPECT_FALSE(query.IsOpen());
}

TEST_F(Lookup, OneRecordFillsSeveralOpenTheList)
{
    TQELListEdit e;
    e.SetHelpQuery(&query);
    e.SetResultFieldName(QStringLiteral("name"));
    e.SetParamName(QStringLiteral("code"));
    int taken = 0;
    e.OnAfterGetData = [&](TQelLookupQuery*) { ++taken; };
    e.resize(120, 24);
    e.show();
    QApplication::setActiveWindow(&e);
    e.setFocus();
    // A single match goes straight into the edit: the name field of record B01, without a list.
    QTest::keyClicks(&e, QStringLiteral("B"));
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(e.text(), QStringLiteral("banana"));
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(e.PullDowned());

    // Nothing found: a beep, the text stays.
    e.selectAll();
    QTest::keyClicks(&e, QStringLiteral("Z"));
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(hooks.beeps, 1);
    EXPECT_EQ(e.text(), QStringLiteral("Z"));

    // Two records: the list, at least 50 wide and 70 high, and as wide as the edit.
    e.GridWidth = 40;
    e.GridHeight = 60;
    // The typed letter has to replace the old text; added to it, it would find nothing.
    e.selectAll();
    QTest::keyClicks(&e, QStringLiteral("A"));
    QTest::keyClick(&e, Qt::Key_Return);
    ASSERT_TRUE(e.PullDowned());
    TfrmQelEdList* list = e.ListWindow();
    // The wanted 40 by 60 is below the minimum of 50 by 70. The width then grows to the edit's
    // 120, while the height stays at the minimum.
    EXPECT_EQ(list->width(), 120);
    EXPECT_EQ(list->height(), 70);
    EXPECT_EQ(list->UpDBGrid->rowCount(), 2);
    // Rows come ordered by code, so the second one is A02, apricot.
    list->UpDBGrid->setCurrentCell(1, 0);
    QTest::keyClick(list->UpDBGrid, Qt::Key_Return);
    // A window closed with deleteLater goes away when its DeferredDelete event is delivered, which
    // is forced here. The list pointer must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(e.PullDowned());
    EXPECT_EQ(e.text(), QStringLiteral("apricot"));
    // One for banana and one for apricot; the search that found nothing did not count. Text filled
    // in by a lookup does not mark the edit as edited.
    EXPECT_EQ(taken, 2);
    EXPECT_FALSE(e.Edited());
}

TEST_F(Lookup, NamesTheQueryLacksAreRefused)
{
    TQELListEdit e;
    e.SetResultFieldName(QStringLiteral("nothing"));
    e.SetParamName(QStringLiteral("nope"));
    // Names given before the query cannot be checked yet. Setting the query checks both, reports
    // each bad one and empties it.
    e.SetHelpQuery(&query);
    EXPECT_TRUE(e.ResultFieldName().isEmpty());
    EXPECT_TRUE(e.ParamName().isEmpty());
    EXPECT_TRUE(hooks.shown(u8("[ResultFieldName]设置错误!")));
    EXPECT_TRUE(hooks.shown(u8("[ParamName]设置错误!")));
    e.SetResultFieldName(QStringLiteral("missing"));
    EXPECT_TRUE(hooks.shown(u8("该字段不存在!")));
    e.SetParamName(QStringLiteral("missing"));
    EXPECT_TRUE(hooks.shown(u8("该参数不存在!")));
    // The field is found whatever its case, but the name is kept as it was given.
    e.SetResultFieldName(QStringLiteral("NAME"));
    EXPECT_EQ(e.ResultFieldName(), QStringLiteral("NAME"));
    EXPECT_EQ(hooks.messages.back().caption, u8("提示"));
    e.setText(QStringLiteral("12"));
    EXPECT_EQ(e.GetIntValue(), 12);
    // Text that is no number reads as 0 and raises no error.
    e.setText(QStringLiteral("x"));
    EXPECT_EQ(e.GetIntValue(), 0);
}

// ---- expression builder and pickers

class Builder : public Widgets {
protected:
    void SetUp() override
    {
        Widgets::SetUp();
        body.addField(QStringLiteral("amount"), u8("金额"), rpt::QelFieldKind::Number);
        body.addField(QStringLiteral("qty"), u8("数量"), rpt::QelFieldKind::Number);
        report.DataList().AddDataSet(u8("表体字段"), &body);
        // An entry with neither name nor dataset, which the pickers have to leave out of their
        // lists.
        report.DataList().AddDataSet(QString(), nullptr);
        report.Variables().SetValue(u8("操作员"), rpt::Variant(QStringLiteral("x")));
        // This name outlives a single test. Left over from an earlier one, it could make the field
        // picker open on another dataset.
        QelLastDataSetName().clear();
    }
    // The field picker answers with the field of that label.
    void pickField(const char* label)
    {
        // The handler stands in for the user of the modal dialog and returns its result code. A
        // label that is not found rejects the dialog, so the test fails on its result text and not
        // on an empty list.
        hooks.onWindow(QStringLiteral("TQELDataFieldsForm"), [label](QDialog* d) {
            auto* f = static_cast<TQELDataFieldsForm*>(d);
            const auto items = f->Fields->findItems(u8(label), Qt::MatchExactly);
            if (items.isEmpty()) return int(QDialog::Rejected);
            f->Fields->setCurrentItem(items.first());
            return int(QDialog::Accepted);
        });
    }
    // Declared before the report, which keeps a pointer to it, so it is destroyed after the
    // report.
    rpt::QelMemDataSet body{QStringLiteral("qBody")};
    TQelReport report;
};

TEST_F(Builder, PickedTextsGetABlankUnlessAtTheStart)
{
    struct Case {
        const char* before;
        const char* result;
    };
    const Case cases[] = {
        {"", "表体字段.金额"},
        {"1+", "1+ 表体字段.金额"},
    };
    for (const Case& c : cases) {
        pickField("金额");
        QString result;
        // The two handlers nest: this one clicks the field button, which opens the field picker,
        // and that is answered by the handler set in pickField.
        hooks.onWindow(QStringLiteral("TQELExprForm"), [](QDialog* d) {
            auto* f = static_cast<TQELExprForm*>(d);
            QTest::mouseClick(f->FieldBtn, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        TQELExprForm f;
        f.Execute(u8(c.before), &report, result);
        EXPECT_EQ(result, u8(c.result)) << c.before;
    }
}

TEST_F(Builder, OperatorsCancelAndTheOtherPickers)
{
    QString result;
    hooks.onWindow(QStringLiteral("TQELGetVarForm"), [](QDialog* d) {
        auto* f = static_cast<TQELGetVarForm*>(d);
        f->VarList->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    hooks.onWindow(QStringLiteral("TQELGetTableForm"), [](QDialog* d) {
        auto* f = static_cast<TQELGetTableForm*>(d);
        EXPECT_EQ(f->Tables->count(), 1); // the item without a name and dataset is left out
        f->Tables->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    hooks.onWindow(QStringLiteral("TQELExprForm"), [](QDialog* d) {
        auto* f = static_cast<TQELExprForm*>(d);
        QTest::mouseClick(f->VarBtn, Qt::LeftButton);
        for (QPushButton* b : f->OperatorButtons)
            if (b->text() == QStringLiteral("And")) QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseClick(f->TableBtn, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    TQELExprForm f;
    f.Execute(QString(), &report, result);
    // The variable stands at the start and gets no blank. "And" brings a blank after itself but
    // none before, and the table name adds one in front, hence two blanks.
    EXPECT_EQ(result, u8("操作员And  表体字段"));

    hooks.onWindow(QStringLiteral("TQELExprForm"), [](QDialog* d) {
        QTest::keyClicks(static_cast<TQELExprForm*>(d)->Memo, QStringLiteral("1+2"));
        return int(QDialog::Rejected);
    });
    TQELExprForm g;
    // result still holds the text of the first run, so finding it empty shows that cancelling
    // overwrites it and drops the typed "1+2".
    EXPECT_FALSE(g.Execute(QString(), &report, result));
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(Builder, CountIfArgumentTexts)
{
    struct Case {
        const char* arg1;
        const char* arg2;
        const char* call;
    };
    // An empty argument at the end is left out together with its comma; an empty one before a
    // filled one keeps its place, as in "countIf(, 1)".
    const Case cases[] = {
        {"表体字段", "", "countIf(表体字段)"},
        {"", "1", "countIf(, 1)"},
        {"表体字段", "表体字段.数量>1", "countIf(表体字段, 表体字段.数量>1)"},
    };
    for (const Case& c : cases) {
        hooks.onWindow(QStringLiteral("TQELGetFuncForm"), [](QDialog* d) {
            auto* f = static_cast<TQELGetFuncForm*>(d);
            const auto items = f->FuncList->findItems(QStringLiteral("countIf"), Qt::MatchExactly);
            EXPECT_EQ(items.size(), 1);
            f->FuncList->setCurrentItem(items.first());
            EXPECT_EQ(f->UpperLabel->text(), u8("countIf(表名, 条件表达式)"));
            return int(QDialog::Accepted);
        });
        // c is captured by value, so the handler has its own copy of the pointers when the
        // argument form opens inside Execute.
        hooks.onWindow(QStringLiteral("TQELFuncArgForm"), [c](QDialog* d) {
            auto* f = static_cast<TQELFuncArgForm*>(d);
            // Widgets in a dialog that is not shown report isVisible as false, so without this the
            // checks on the edits would say nothing.
            f->show();
            EXPECT_EQ(f->ArgLabels[0]->text(), u8("表名"));
            // The leading blank is the one after the comma in "表名, 条件表达式": the help text is split
            // at the comma and not trimmed.
            EXPECT_EQ(f->ArgLabels[1]->text(), u8(" 条件表达式"));
            EXPECT_TRUE(f->ArgEdits[1]->isVisible());
            EXPECT_FALSE(f->ArgEdits[2]->isVisible());
            typeText(f->ArgEdits[0], u8(c.arg1));
            typeText(f->ArgEdits[1], u8(c.arg2));
            // Goes through the form's own accept and returns the result it left, so a refusal by
            // the form would show.
            f->accept();
            return f->result();
        });
        TQELGetFuncForm f;
        QString result;
        f.Execute(&report, result);
        EXPECT_EQ(result, u8(c.call));
    }
}

TEST_F(Builder, FunctionTreeAndHelpTexts)
{
    TQELGetFuncForm f;
    QStringList categories;
    rpt::QelFunctionManager().GetCategories(&categories);
    ASSERT_EQ(f.Tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = f.Tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), u8("所有函数"));
    EXPECT_EQ(root->childCount(), categories.size());
    EXPECT_EQ(f.FuncList->count(), rpt::QelFunctionManager().Count());
    EXPECT_EQ(f.FuncList->currentRow(), 0);
    // A function without arguments gives its name and "()".
    for (int i = 0; i < f.FuncList->count(); ++i) {
        const QString name = f.FuncList->item(i)->text();
        // Functions with arguments would open the argument form as well. The first one without
        // arguments is tried, and the loop ends there.
        if (rpt::QelFunctionManager().ItemByName(name).ArgCount() > 0) continue;
        hooks.onWindow(QStringLiteral("TQELGetFuncForm"), [i](QDialog* d) {
            static_cast<TQELGetFuncForm*>(d)->FuncList->setCurrentRow(i);
            return int(QDialog::Accepted);
        });
        QString result;
        TQELGetFuncForm g;
        g.Execute(&report, result);
        EXPECT_EQ(result, name + QStringLiteral("()"));
        break;
    }
}

TEST_F(Builder, FieldPickerRemembersTheDataSet)
{
    rpt::QelMemDataSet head{QStringLiteral("qHead")};
    head.addField(QStringLiteral("no"), u8("单据编号"));
    report.DataList().AddDataSet(u8("表头字段"), &head);
    hooks.onWindow(QStringLiteral("TQELDataFieldsForm"), [](QDialog* d) {
        auto* f = static_cast<TQELDataFieldsForm*>(d);
        // The lists need a layout before the item rectangles used for the clicks below mean
        // anything.
        f->show();
        EXPECT_EQ(f->DataSets->count(), 2);
        // No dataset is remembered yet, so the picker starts on the first one and shows its fields
        // in the order they were added.
        EXPECT_EQ(f->DataSets->currentRow(), 0);
        QStringList fields;
        for (int i = 0; i < f->Fields->count(); ++i)
            fields << f->Fields->item(i)->text();
        EXPECT_EQ(fields, (QStringList{u8("金额"), u8("数量")}));
        QListWidgetItem* item = f->DataSets->item(1);
        // Item views take mouse events on their viewport, and visualItemRect gives its rectangle
        // in the viewport's coordinates.
        QTest::mouseClick(f->DataSets->viewport(), Qt::LeftButton, {}, f->DataSets->visualItemRect(item).center());
        EXPECT_EQ(f->Fields->count(), 1);
        // OK without a chosen field does nothing.
        f->accept();
        EXPECT_EQ(f->result(), int(QDialog::Rejected));
        QTest::mouseClick(f->Fields->viewport(), Qt::LeftButton, {}, f->Fields->visualItemRect(f->Fields->item(0)).center());
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
        return f->result();
    });
    TQELDataFieldsForm f;
    QString result;
    f.Execute(&report, result);
    EXPECT_EQ(result, u8("表头字段.单据编号"));
    // The picker stores the name of the chosen dataset in the shared variable, where the next
    // picker can find it.
    EXPECT_EQ(QelLastDataSetName(), u8("表头字段"));
}

} // namespace
