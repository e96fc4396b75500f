// The cell format dialog worked with the mouse and keys over a grid control
// with a selection and a small designer: what OK stores in the cells, the
// kind conversions and their defaults, the border buttons, and one undo step.
#include "../report/pagefixture.h"
#include "testdesigner.h"
#include "designer/qeldesignbase.h"
#include "designer/qelformatform.h"
#include "designer/qelpickers.h"
#include "report/cells/qelcellkinds.h"
#include "report/model/qelregistry.h"
#include "report/output/qelflat.h"
#include "platform/utf8.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Switches pages with a real click on the tab bar, so that the controls of the page are visible
// before a test clicks them. The pages are 0 kind, 1 alignment, 2 font, 3 borders and 4 fill. A
// failed assertion leaves only this helper; the calling test goes on.
void clickTab(TQELFormatForm& f, int index)
{
    QTabBar* bar = f.Tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(f.Tabs->currentIndex(), index);
}

// Clicks the single entry with exactly this text; none or several fail the assertion before
// found.first() is used. The list is scrolled first, because an entry out of view has a rectangle
// outside the viewport and the click would miss it.
void formatClickItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

void click(QAbstractButton* b)
{
    // A check box takes clicks on its box and text only.
    const QPoint at = qobject_cast<QCheckBox*>(b) ? QPoint(6, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, {}, at);
}

// Replaces the text of an edit by typing.
void typeInto(QWidget* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    // Deletes backwards from the end, so at most 30 characters are removed; a longer old text
    // would leave its beginning in front of the new one. Further backspaces in an empty edit do
    // nothing.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Chooses an entry of a combo box with the keyboard.
void chooseByKeys(QComboBox* box, int index)
{
    box->setFocus();
    // Home gives a known start at entry 0, whatever was selected before, and each Down then moves
    // one entry on: index 3 takes three presses.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), index);
}

void chooseLineStyle(TQELLineStyleBox* box, int entry)
{
    // EntryPos counts from the contents rectangle, so its corner is added; 20 pixels more to the
    // right put the click inside the entry.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->contentsRect().topLeft() + box->EntryPos(entry) + QPoint(20, 0));
    ASSERT_EQ(box->Selected(), entry);
}

// Each test prepares cells of a 3 x 3 grid, selects some of them and calls run, which works the
// dialog from inside Execute. The outcome is then read from the cells, from the control's
// selection and from the designer's undo buffer.
class FormatDialog : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        QelRegisterCellKinds();
        buildGrid(page, 3, 3);
        // The control and the designer get the same page: the selection is kept by the control,
        // while undo and redo go through the designer.
        ctrl.SetReport(&page);
        ctrl.resize(600, 300);
        designer.SetReport(&page);
    }
    TQelReportCell* cell(int r, int c) { return page.Rows[r]->Cells[c]; }
    // Callers go on with the cell answered here, cast to its new kind, and not with a pointer
    // fetched before the conversion.
    TQelReportCell* convert(int r, int c, const TQelClass& cls) { return page.Rows[r]->ChangeCellClass(c, cls); }
    // Cells enter the selection in the order given, which matters where a test looks at
    // Selection.last() or at a position in it.
    void select(std::initializer_list<std::pair<int, int>> cells)
    {
        ctrl.ClearSelection();
        for (auto [r, c] : cells)
            ctrl.SelectCell(cell(r, c));
    }
    // Opens the dialog on the cell, works it while it is shown, then
    // presses OK or Cancel; answers what Execute returned.
    TQelReportCell* run(TQelReportCell* edited, const std::function<void(TQELFormatForm&)>& work, bool ok = true)
    {
        // The hook has to be set before Execute, which returns only after the dialog has been
        // answered. It captures work and ok by reference; both outlive the call.
        hooks.onWindow(QStringLiteral("TQELFormatForm"), [&](QDialog* d) {
            auto* f = static_cast<TQELFormatForm*>(d);
            f->show();
            // The clicks are aimed at widget geometry, so the window must be laid out and on
            // screen first.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
            work(*f);
            click(ok ? f->BtnOk : f->BtnCancel);
            // The click on OK or Cancel has already set the result; the hook only hands it on.
            return f->result();
        });
        TQELFormatForm form;
        return form.Execute(&ctrl, edited);
    }
    // Declared before the control and the designer, so the page is destroyed after both of them.
    TQelReport page;
    TQelReportCtrl ctrl;
    TestDesigner designer;
};

TEST_F(FormatDialog, UntouchedOkRecordsAStepAndKeepsEveryFormat)
{
    // The edited cell's format: typed by hand, listed, none; the other
    // number cell's format and look must survive each.
    for (const char* own : {"0.0#", ",0.00", ""}) {
        TQelReportCell* a = convert(0, 0, TQELNumeric::StaticClass());
        TQelReportCell* b = convert(0, 1, TQELNumeric::StaticClass());
        a->DisplayFormat = u8(own);
        // The second cell differs from the edited one in format, alignment, border, fill and font.
        // If OK copied the dialog's values without checking what was changed, these would be
        // overwritten and the page bytes would differ.
        b->DisplayFormat = QStringLiteral("0.00");
        b->HAlign = 2;
        b->SetBorder(sdLeft, {2, lsDash, 0xFF});
        b->FillColor = 0x00FFFF;
        b->LogFont.Weight = 700;
        b->TextColor = 0xFF0000;
        a->Diagonal.Lines = 0x101;
        select({{0, 1}, {0, 0}});
        const QByteArray before = pageRecord(page);
        // The three passes share one buffer; emptied here, the count of 1 below belongs to this
        // pass alone.
        designer.UndoBuffer.Clear();

        QString shown;
        TQelReportCell* got = run(a, [&](TQELFormatForm& f) {
            shown = f.Formats->text();
            EXPECT_EQ(f.Notebook->currentWidget()->objectName(), "Default");
        });
        EXPECT_EQ(got, a);
        // An empty format is shown as "无", while the cell itself keeps the empty string, as the
        // byte comparison proves.
        EXPECT_EQ(shown, *own ? u8(own) : u8("无")) << own;
        EXPECT_EQ(pageRecord(page), before) << own;
        // OK records a step even when nothing was changed.
        ASSERT_EQ(designer.UndoBuffer.Count(), 1) << own;
        EXPECT_EQ(designer.UndoCaption, u8("撤消-设置单元格属性"));
    }
}

TEST_F(FormatDialog, CancelRecordsNothing)
{
    const QByteArray before = pageRecord(page);
    select({{1, 1}});
    TQelReportCell* got = run(cell(1, 1), [](TQELFormatForm& f) {
        // Two real changes are made, so the equal page bytes show that they stay in the dialog
        // until OK.
        chooseByKeys(f.HAlign, 2);
        click(f.SBAll);
    }, false);
    EXPECT_EQ(got, cell(1, 1));
    EXPECT_EQ(designer.UndoBuffer.Count(), 0);
    EXPECT_EQ(pageRecord(page), before);
    TQELFormatForm form;
    EXPECT_EQ(form.Execute(&ctrl, nullptr), nullptr);
}

TEST_F(FormatDialog, TheFormatBoxStoresWhatIsPickedOrTyped)
{
    // "无" is stored as an empty format, and typed text loses its outer blanks: "  0.000 " becomes
    // "0.000". A null sample means that the sample text is not compared.
    struct Case {
        const char* pick;  // a list entry, or none
        const char* typed; // typed into the box, or none
        const char* stored;
        const char* sample;
    } cases[] = {
        {"无", nullptr, "", "None"},
        {nullptr, "  0.000 ", "0.000", nullptr},
        {",0.000", nullptr, ",0.000", "23.320"},
        {"0.00", nullptr, "0.00", "12.10"},
    };
    for (const Case& c : cases) {
        TQelReportCell* a = convert(1, 0, TQELNumeric::StaticClass());
        TQelReportCell* b = convert(1, 1, TQELNumeric::StaticClass());
        TQelReportCell* plain = cell(1, 2);
        // None of the cases stores "#.##", so a pass cannot succeed on a value left from before.
        a->DisplayFormat = b->DisplayFormat = QStringLiteral("#.##");
        plain->DisplayFormat = QStringLiteral("keep");
        select({{1, 0}, {1, 1}, {1, 2}});
        QString sample, expla;
        run(a, [&](TQELFormatForm& f) {
            if (c.pick) formatClickItem(f.FormatItems, u8(c.pick));
            if (c.typed) typeInto(f.Formats, u8(c.typed));
            sample = f.FormatSample->text();
            expla = f.ExplaMemo->toPlainText();
        });
        EXPECT_EQ(a->DisplayFormat, u8(c.stored)) << c.stored;
        EXPECT_EQ(b->DisplayFormat, u8(c.stored)) << c.stored;
        EXPECT_EQ(plain->DisplayFormat, "keep"); // another kind is left alone
        if (c.sample) {
            EXPECT_EQ(sample, u8(c.sample));
        }
    }
    // "0.00" carries an explanation after its "/".
    TQelReportCell* a = convert(1, 0, TQELNumeric::StaticClass());
    select({{1, 0}});
    QString expla;
    run(a, [&](TQELFormatForm& f) {
        formatClickItem(f.FormatItems, QStringLiteral("0.00"));
        expla = f.ExplaMemo->toPlainText();
    });
    // Only the part after the "/" reaches the memo.
    EXPECT_EQ(expla, u8("总是固定两位小数点，有利于对齐。"));
}

TEST_F(FormatDialog, ThreeCellsConvertedWithTheNewKindsDefaults)
{
    struct Case {
        const char* caption;
        const char* className;
    } cases[] = {{"条形码", "TQELBarC"}, {"图像", "TQELPicture"}, {"中式帐薄", "TQELMoney"}};
    for (const Case& c : cases) {
        // A picture with options of its own, a number and a plain cell.
        auto* pic = static_cast<TQELPicture*>(convert(2, 0, TQELPicture::StaticClass()));
        // These options differ from the defaults on purpose. In the picture case the cell already
        // has the chosen kind, yet it must come out with KeepAspect off and "wmf", like the two
        // cells that are really converted.
        pic->KeepAspect = true;
        pic->FileExt = QStringLiteral("bmp");
        convert(2, 1, TQELNumeric::StaticClass())->DisplayFormat = QStringLiteral("0.00");
        convert(2, 2, TQelReportCell::StaticClass())->SetText(QStringLiteral("keep"));
        // The plain cell is the edited one and is selected last, so Execute's answer can be
        // compared with Selection.last().
        select({{2, 0}, {2, 1}, {2, 2}});
        TQelReportCell* got = run(cell(2, 2), [&](TQELFormatForm& f) {
            formatClickItem(f.CellClasses, u8(c.caption));
            // Each kind's option page is named after its class, which ties the caption in the list
            // to the class.
            EXPECT_EQ(f.Notebook->currentWidget()->objectName(), c.className);
        });
        ASSERT_EQ(ctrl.Selection.size(), 3);
        EXPECT_EQ(got, cell(2, 2)) << c.className;
        EXPECT_EQ(got, ctrl.Selection.last());
        // The text survives the conversion, while the display format is dropped for each of the
        // three cells.
        EXPECT_EQ(got->GetText(), "keep");
        for (int i = 0; i < 3; ++i) {
            TQelReportCell* made = cell(2, i);
            EXPECT_EQ(made->ClassName(), c.className) << i;
            // The selection must name the cells now in the page, in the old order; a pointer to a
            // replaced cell would be left dangling.
            EXPECT_EQ(ctrl.Selection.at(i), made);
            EXPECT_TRUE(made->GridSelected);
            EXPECT_EQ(made->DisplayFormat, "");
            if (auto* bar = dynamic_cast<TQELBarC*>(made)) {
                EXPECT_EQ(bar->BarType, 0);
                EXPECT_TRUE(bar->ShowText);
                EXPECT_FALSE(bar->Checksum);
            } else if (auto* p = dynamic_cast<TQELPicture*>(made)) {
                EXPECT_TRUE(p->Stretch);
                EXPECT_FALSE(p->KeepAspect) << i;
                EXPECT_EQ(p->FileExt, "wmf") << i;
            } else if (auto* m = dynamic_cast<TQELMoney*>(made)) {
                EXPECT_EQ(m->MoneySymbol, u8("￥"));
                EXPECT_EQ(m->ShowHeader, 0);
                EXPECT_EQ(m->DigitCount, 12);
                EXPECT_EQ(m->DecimalCount, 2);
                EXPECT_EQ(m->GridLineWidth, 1);
                EXPECT_EQ(m->GridColor, 0xC0C0C0);
                EXPECT_EQ(m->DecimalColor, 0x0000FF);
                EXPECT_EQ(m->KiloColor, 0);
            }
        }
        EXPECT_EQ(designer.UndoBuffer.Count(), 1);
        ctrl.Selection.clear(); // the snapshot brings other cells
        designer.Undo();
        // The cells are fetched from the page again, because undo has put other objects in their
        // places.
        EXPECT_EQ(cell(2, 0)->ClassName(), "TQELPicture");
        EXPECT_EQ(cell(2, 1)->ClassName(), "TQELNumeric");
        // Undo has moved the step to the redo side. Both buffers are emptied so that the next case
        // counts its own step only.
        designer.UndoBuffer.Clear();
        designer.RedoBuffer.Clear();
    }
}

TEST_F(FormatDialog, LedgerOptionsGoToEveryLedgerCell)
{
    for (int c = 0; c < 3; ++c)
        convert(0, c, TQELMoney::StaticClass());
    auto* edited = static_cast<TQELMoney*>(cell(0, 1));
    // The edited cell gets values unlike the defaults of its neighbours (9 digits against 12), so
    // the dialog must have read this cell and not the first of the selection.
    edited->DigitCount = 9;
    edited->ShowHeader = 1;
    edited->GridColor = 0x123456;
    // The fourth cell is a plain one: ledger options must pass it by and leave its kind alone.
    select({{0, 0}, {0, 1}, {0, 2}, {1, 0}});
    run(edited, [](TQELFormatForm& f) {
        EXPECT_EQ(f.DigitalEd->value(), 9);
        EXPECT_TRUE(f.ShowHeaderBox->isChecked());
        typeInto(f.SymbolEd, QStringLiteral("$"));
        typeInto(f.DigitalEd, QStringLiteral("10"));
        typeInto(f.DecimalEd, QStringLiteral("3"));
        // The box was on because ShowHeader is 1, so this click turns it off and 0 is stored in
        // the three ledger cells.
        click(f.ShowHeaderBox);
        // Blue from the popup under the grid colour's drop button.
        click(f.GridColorEd->DropButton);
        ASSERT_TRUE(f.ColorPopup->IsOpen());
        EXPECT_EQ(f.PopupColors->ActiveIndex(), -1); // not a colour of the table
        // Tries the popup pixel by pixel, row by row, until IndexAt answers 13. The first hit lies
        // on the upper left edge of that colour, so the click goes 6 pixels further in.
        for (int y = 0; y < f.PopupColors->height(); ++y)
            for (int x = 0; x < f.PopupColors->width(); ++x)
                if (f.PopupColors->IndexAt({x, y}) == 13) {
                    QTest::mouseClick(f.PopupColors, Qt::LeftButton, {}, {x + 6, y + 6});
                    // Pushes both counters past their limits and so ends both loops after a single
                    // click.
                    x = y = 10000;
                }
        // Delivers what the click has posted before the state of the popup is read.
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(f.ColorPopup->IsOpen());
        // Colours keep red in the low byte and blue in the high one, so blue is 0xFF0000.
        EXPECT_EQ(f.GridColorEd->Color(), 0xFF0000);
    });
    for (int c = 0; c < 3; ++c) {
        auto* m = static_cast<TQELMoney*>(cell(0, c));
        EXPECT_EQ(m->MoneySymbol, "$") << c;
        EXPECT_EQ(m->DigitCount, 10) << c;
        EXPECT_EQ(m->DecimalCount, 3) << c;
        EXPECT_EQ(m->ShowHeader, 0) << c;
        EXPECT_EQ(m->GridColor, 0xFF0000) << c;
    }
    EXPECT_EQ(cell(1, 0)->ClassName(), "TQelReportCell");
}

TEST_F(FormatDialog, SubReportCellsOfferTheSubPagesOfTheirPage)
{
    for (const char* name : {"子表1", "子表2"}) {
        auto* sub = new TQelPage;
        sub->PageName = u8(name);
        page.AddPage(sub);
    }
    // SetUp handed the page over before it had sub-pages, so it is handed over again.
    designer.SetReport(&page);
    auto* own = static_cast<TQELSubReport*>(convert(0, 0, TQELSubReport::StaticClass()));
    // The second name is used because a box that simply showed its first entry would pass with the
    // first.
    own->SubReportName = u8("子表2");
    select({{0, 0}});
    run(own, [](TQELFormatForm& f) {
        ASSERT_EQ(f.CBSubReport->count(), 2);
        EXPECT_EQ(f.CBSubReport->currentText(), u8("子表2"));
        chooseByKeys(f.CBSubReport, 0);
    });
    EXPECT_EQ(own->SubReportName, u8("子表1"));

    // A plain cell made a sub-report takes the first sub-page.
    select({{1, 0}});
    TQelReportCell* made = run(cell(1, 0), [](TQELFormatForm& f) { formatClickItem(f.CellClasses, u8("子报表")); });
    ASSERT_EQ(made->ClassName(), "TQELSubReport");
    // The plain cell brought no name, so the box stood on its first entry and OK stored that.
    EXPECT_EQ(static_cast<TQELSubReport*>(made)->SubReportName, u8("子表1"));
}

TEST_F(FormatDialog, BorderButtonsFollowTheCellAndTheLineStyle)
{
    struct Case {
        bool leftBefore;
        int entry; // of the line-style box
        bool downAfter;
        quint8 styleAfter;
    } cases[] = {
        {false, 0, false, lsNone}, // "无": the button stays up
        {true, 0, false, lsNone},  // pressed again with "无": the line goes
        {false, 8, true, lsDot},   // a dotted line two pixels wide
    };
    for (const Case& c : cases) {
        TQelReportCell* a = cell(1, 1);
        // The grid comes with solid borders and the cases share one cell, so its four sides are
        // cleared before the case sets its own left line.
        for (int side = 0; side < 4; ++side)
            a->SetBorder(side, {1, lsNone, 0});
        if (c.leftBefore) a->SetBorder(sdLeft, {1, lsSolid, 0});
        select({{1, 1}});
        run(a, [&](TQELFormatForm& f) {
            clickTab(f, 3);
            EXPECT_EQ(f.BorderButtons[0]->isChecked(), c.leftBefore);
            EXPECT_FALSE(f.BorderButtons[4]->isChecked()); // no right border
            // The style is chosen first because a border button applies whatever the box holds at
            // the moment of the click.
            chooseLineStyle(f.LineStyle, c.entry);
            click(f.BorderButtons[0]);
            EXPECT_EQ(f.BorderButtons[0]->isChecked(), c.downAfter);
            EXPECT_EQ(f.Borders.Sides[0].Style, c.styleAfter);
            // Set by the click itself, even in the first case, where the line was none before and
            // is none afterwards.
            EXPECT_TRUE(f.BordersChanged);
        });
        EXPECT_EQ(a->GetBorder(sdLeft).Style, c.styleAfter);
        if (c.downAfter) {
            EXPECT_EQ(a->GetBorder(sdLeft).Width, 2);
        }
        EXPECT_EQ(a->GetBorder(sdRight).Style, lsNone);
    }
}

TEST_F(FormatDialog, NoBorderRemovesTheSixLinesButKeepsTheDiagonals)
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            for (int side = 0; side < 4; ++side)
                cell(r, c)->SetBorder(side, {1, lsSolid, 0});
    // Lines is a set of bits. The two in 0x101 show as diagonal buttons 0 and 3 down, with button
    // 1 up.
    cell(0, 0)->Diagonal = {0x101, 0xFF, 2, lsDash};
    select({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    run(cell(0, 0), [](TQELFormatForm& f) {
        clickTab(f, 3);
        EXPECT_TRUE(f.DiagonalButtons[0]->isChecked());
        EXPECT_TRUE(f.DiagonalButtons[3]->isChecked());
        EXPECT_FALSE(f.DiagonalButtons[1]->isChecked());
        click(f.SBGrid);
        for (QToolButton* b : f.BorderButtons)
            EXPECT_FALSE(b->isChecked());
    });
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            for (int side = 0; side < 4; ++side)
                EXPECT_EQ(cell(r, c)->GetBorder(side).Style, lsNone) << r << c << side;
    // The whole record is compared, so colour, width and style of the diagonals must survive as
    // well as the bits.
    EXPECT_EQ(cell(0, 0)->Diagonal, (TQelCellDiagonal{0x101, 0xFF, 2, lsDash}));
    EXPECT_EQ(cell(0, 2)->GetBorder(sdRight).Style, lsSolid); // outside the selection
}

TEST_F(FormatDialog, ClicksInThePreviewToggleTheLineUnderThem)
{
    for (int side = 0; side < 4; ++side)
        cell(0, 0)->SetBorder(side, {1, lsNone, 0});
    select({{0, 0}});
    run(cell(0, 0), [](TQELFormatForm& f) {
        clickTab(f, 3);
        TQelBorderPreview* p = f.Preview;
        // A third of the way across and 5 pixels down: on the top line, but far enough from the
        // corner not to take the left line too.
        const QPoint top(p->width() / 3, 5);
        QTest::mouseClick(p, Qt::LeftButton, {}, top);
        EXPECT_TRUE(f.BorderButtons[1]->isChecked());
        // No style was picked in the box, so a new line comes out solid.
        EXPECT_EQ(f.Borders.Sides[1].Style, lsSolid);
        QTest::mouseClick(p, Qt::LeftButton, {}, top); // the same line again: off
        EXPECT_FALSE(f.BorderButtons[1]->isChecked());
        EXPECT_EQ(f.Borders.Sides[1].Style, lsNone);
        QTest::mouseClick(p, Qt::LeftButton, {}, {5, 5}); // the corner: top and left
        EXPECT_TRUE(f.BorderButtons[1]->isChecked());
        EXPECT_TRUE(f.BorderButtons[0]->isChecked());
        click(f.DiagonalButtons[2]);
    });
    EXPECT_EQ(cell(0, 0)->GetBorder(sdTop).Style, lsSolid);
    EXPECT_EQ(cell(0, 0)->GetBorder(sdLeft).Style, lsSolid);
    // Diagonal button 2 stands for the bit with the value 4.
    EXPECT_EQ(cell(0, 0)->Diagonal.Lines, 4);
}

TEST_F(FormatDialog, OneUndoGivesThePageBytesBackAfterAChangedOk)
{
    convert(0, 0, TQELNumeric::StaticClass());
    // One number cell and three plain ones: the edited cell is plain, so the kind has to be
    // clicked before the formats for numbers can be chosen.
    select({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    const QByteArray before = pageRecord(page);
    run(cell(1, 1), [](TQELFormatForm& f) {
        formatClickItem(f.CellClasses, u8("数值"));
        formatClickItem(f.FormatItems, QStringLiteral(",0.00"));
        clickTab(f, 1);
        chooseByKeys(f.HAlign, 1);
        // The entry index is what the cell stores: entry 3 gives TextMode 3, as entry 1 above
        // gives HAlign 1.
        chooseByKeys(f.WrapMode, 3);
        typeInto(f.IndentEdit, QStringLiteral("12"));
        clickTab(f, 2);
        formatClickItem(f.FontStyle, u8("粗斜体"));
        click(f.UnderlineBox);
        clickTab(f, 3);
        click(f.SBAll);
        clickTab(f, 4);
        QTest::mouseClick(f.FillColor, Qt::LeftButton, {}, {f.FillColor->width() / 2, f.FillColor->height() - 8});
        // The changed flags are set by the controls of their own pages, so each page worked above
        // must have raised its flag by now.
        EXPECT_TRUE(f.AlignChanged && f.FontChanged && f.BordersChanged && f.FillChanged);
    });
    const QByteArray after = pageRecord(page);
    // Read through the selection, which by now holds the converted cells.
    for (TQelReportCell* c : std::as_const(ctrl.Selection)) {
        EXPECT_EQ(c->ClassName(), "TQELNumeric");
        EXPECT_EQ(c->DisplayFormat, ",0.00");
        EXPECT_EQ(c->HAlign, 1);
        EXPECT_EQ(c->TextMode, 3);
        EXPECT_EQ(c->Indent, 12);
        EXPECT_EQ(c->LogFont.Weight, 700);
        EXPECT_EQ(c->LogFont.Italic, 1);
        EXPECT_EQ(c->LogFont.Underline, 1);
        EXPECT_NE(c->FillColor, clWhite);
        for (int side = 0; side < 4; ++side)
            EXPECT_EQ(c->GetBorder(side).Style, lsSolid);
    }
    // Kind, format, alignment, font, borders and fill of four cells make one step together, so a
    // single undo must bring back the exact bytes.
    ASSERT_EQ(designer.UndoBuffer.Count(), 1);
    ctrl.Selection.clear(); // the snapshot brings other cells
    designer.Undo();
    EXPECT_EQ(pageRecord(page), before);
    designer.Redo();
    EXPECT_EQ(pageRecord(page), after);
}

TEST_F(FormatDialog, FontAndAlignmentChangesReachEverySelectedCell)
{
    // Only the second cell is red, and the colour is not touched in the dialog. A font change
    // writes the whole font page of the edited cell, so the red turns black as well.
    cell(0, 1)->TextColor = 0xFF;
    select({{0, 0}, {0, 1}});
    run(cell(0, 0), [](TQELFormatForm& f) {
        clickTab(f, 2);
        // Merely opening the page does not count as a change.
        EXPECT_FALSE(f.FontChanged);
        click(f.StrikeBox);
        typeInto(f.FontSize, QStringLiteral("20"));
    });
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(cell(0, c)->LogFont.StrikeOut, 1);
        EXPECT_EQ(cell(0, c)->LogFont.Size(), 20);
        EXPECT_EQ(cell(0, c)->TextColor, clBlack); // the edited cell's colour for all
        // The alignment page was not used, so its values stay out of the cells.
        EXPECT_EQ(cell(0, c)->HAlign, 0);
    }
}

// Screenshots of the five tabs on a 1280 x 800 screen, when a folder is given.
TEST_F(FormatDialog, Screenshots)
{
    const QString dir = qEnvironmentVariable("FMTDLG_SHOTS");
    if (dir.isEmpty()) GTEST_SKIP() << "FMTDLG_SHOTS not set";
    QDir().mkpath(dir);
    auto* money = static_cast<TQELMoney*>(convert(0, 0, TQELMoney::StaticClass()));
    money->SetBorder(sdLeft, {2, lsSolid, 0});
    money->Diagonal = {0x101, 0, 1, lsSolid};
    select({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    ctrl.setWindowTitle(QStringLiteral("grid"));
    ctrl.resize(1280, 800);
    ctrl.show();
    run(money, [&](TQELFormatForm& f) {
        f.move(380, 170);
        const char* names[5] = {"1-kind", "2-align", "3-font", "4-borders", "5-fill"};
        for (int i = 0; i < 5; ++i) {
            clickTab(f, i);
            if (i == 3) chooseLineStyle(f.LineStyle, 7);
            // Gives the windows time to paint before the screen is read.
            QTest::qWait(150);
            QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            // Without a screen of the expected size only the dialog itself is pictured.
            if (shot.isNull() || shot.size() != QSize(1280, 800)) shot = f.grab();
            shot.save(dir + QStringLiteral("/fmtdlg-%1.png").arg(QString::fromLatin1(names[i])));
        }
        clickTab(f, 0);
        formatClickItem(f.CellClasses, u8("数值"));
        QTest::qWait(100);
        // Taken after changing the kind, to show the number page; run then presses Cancel, so the
        // ledger cell is not converted.
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/fmtdlg-1-numeric.png"));
    }, false);
}

} // namespace
