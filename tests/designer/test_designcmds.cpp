// The designer window's tool bars "格式" and "编辑", the colour panel, the
// cell text bar and the popups opened by a press on the surface, driven with
// the mouse and keys on the shown window.
#include "../report/pagefixture.h"
#include "designer/qeldesignform.h"
#include "designer/qelpickers.h"
#include "designer/qelworkspace.h"
#include "report/model/qeldraw.h"
#include "report/output/qelflat.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Sets the style alone; the other fields keep the values a new TQelCellBorder starts with.
TQelCellBorder borderOf(quint8 style)
{
    TQelCellBorder b;
    b.Style = style;
    return b;
}

class DesignCmds : public PageFixture {
public:
    // A fresh window on a 3 x 3 grid, shown and active.
    void open()
    {
        // The old window holds a plain pointer to the old report, so it has to go before the next
        // line destroys that report.
        form.reset();
        report = std::make_unique<TQelReport>();
        buildGrid(*report, 3, 3);
        form = std::make_unique<TQelDesignForm>();
        form->SetReport(report.get());
        form->resize(1280, 800);
        form->show();
        form->activateWindow();
        // Focus and key events depend on the window being active, so nothing is typed or clicked
        // before that. The fatal checks are also why open() returns void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // A tool bar hides what does not fit behind its extension button. These two checks make
        // sure that 1280 pixels leave the controls where the mouse can reach them.
        ASSERT_TRUE(form->FontSizeBox->isVisible());
        ASSERT_TRUE(form->AutoFontBtn->isVisible());
    }

    // Looks the cell up anew on each call, so it also works after Undo has reloaded the page. A
    // pointer kept across an Undo would be stale.
    TQelReportCell* cell(int r, int c) const { return report->Rows.at(r)->Cells.at(c); }

    void clickCell(int r, int c, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        // Computed at each click from the cell's current rectangle, so it follows the present
        // layout and zoom of the surface.
        const QPoint at = form->WorkSpace->ToControl(cell(r, c)->CellRect).center();
        QTest::mouseClick(form->WorkSpace, button, mods, at);
        QCoreApplication::processEvents(); // the press's deferred part
    }

    static void click(QAction* a)
    {
        // An action can sit in several menus and bars; the first tool bar found supplies the
        // button. Pressing the real button instead of triggering the action means that a disabled
        // command does not run, as for a user.
        for (QObject* o : a->associatedObjects())
            if (auto* bar = qobject_cast<QToolBar*>(o)) {
                QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
                return;
            }
        FAIL() << "not on a tool bar";
    }

    // The main part of a colour button, away from its arrow.
    static void click(TQelColorToolButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2)); }

    static void openArrow(TQelColorToolButton* b)
    {
        // The arrow's place is asked of the style rather than assumed. The option must carry
        // MenuButtonPopup, since a style reserves a separate arrow area only for that kind of
        // button.
        QStyleOptionToolButton opt;
        opt.initFrom(b);
        opt.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        opt.features = QStyleOptionToolButton::MenuButtonPopup;
        const QRect arrow = b->style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, b);
        QTest::mouseClick(b, Qt::LeftButton, {}, arrow.center());
    }

    // Chooses a list entry of a box with the keyboard on its open list.
    static void choose(QComboBox* box, int index)
    {
        // The list must be open: the view's setCurrentIndex only moves the highlight, and Return
        // then takes the entry the way a user does, which also sends the box's activation signal.
        // Setting the index on the box itself would skip that.
        box->showPopup();
        QAbstractItemView* view = box->view();
        view->setCurrentIndex(box->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
    }

    static void typeInto(QWidget* w, const QString& text, bool enter)
    {
        // Replaces the whole text of the box. A combo box must be editable, as its line edit is
        // used without a check; other widgets get Ctrl+A. The text then arrives key by key, so
        // handlers run after each character, and without enter the last state is left as typed.
        w->setFocus();
        if (auto* box = qobject_cast<QComboBox*>(w))
            box->lineEdit()->selectAll();
        else
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
        if (enter) QTest::keyClick(w, Qt::Key_Return);
    }

    // Declared before the window so that it is destroyed after it; the window points to this
    // report without owning it.
    std::unique_ptr<TQelReport> report;
    std::unique_ptr<TQelDesignForm> form;
};

// One row of the table below. prepare, if set, runs on the fresh grid before the selection is made
// and before the page's bytes are taken, so its changes do not count as the command's.
struct Command {
    const char* what;
    QString step; // the undo name; empty: none
    std::function<void(DesignCmds&, TQelDesignForm&)> run;
    std::function<void(DesignCmds&)> prepare = {};
};

// Every command of the two bars: with two selected cells one step under its
// name that one Undo takes back to the page's bytes; without a selection
// nothing at all.
TEST_F(DesignCmds, EachCommandIsOneStepWithASelectionAndNoneWithout)
{
    // The rows are built before any window exists, and each case opens a new one. They therefore
    // store which member to press, and the action itself is read from the window only when the row
    // runs.
    const auto press = [](QAction* TQelDesignForm::*a) {
        return [a](DesignCmds&, TQelDesignForm& f) { click(f.*a); };
    };
    const auto pressIndexed = [](std::array<QAction*, 3> TQelDesignForm::*a, int i) {
        return [a, i](DesignCmds&, TQelDesignForm& f) { click((f.*a)[size_t(i)]); };
    };
    const QString borders = u"设置边框"_s;
    // Takes the borders off the two cells to be selected. The grid's cells start with every side
    // drawn, so a command that draws borders would otherwise change nothing and fail the check
    // that the bytes differ. The four single sides run without it, since there the press is
    // expected to change the drawn side.
    const auto frameless = [](DesignCmds& t) {
        for (int c : {0, 1})
            t.cell(0, c)->Borders.fill(borderOf(lsNone));
    };
    const Command commands[] = {
        {"font name", u"设置字体名称"_s,
         [](DesignCmds&, TQelDesignForm& f) {
             // Picks an entry other than the current one: index 1 if the current font is at 0,
             // else index 0. Choosing the same font again would leave the page as it was.
             const int i = f.FontNameBox->findText(f.FontNameBox->currentText()) == 0 ? 1 : 0;
             choose(f.FontNameBox, i);
         }},
        {"font size typed", u"设置字体大小"_s, [](DesignCmds&, TQelDesignForm& f) { typeInto(f.FontSizeBox, u"20"_s, true); }},
        {"font size chosen", u"设置字体大小"_s,
         [](DesignCmds&, TQelDesignForm& f) { choose(f.FontSizeBox, f.FontSizeBox->findText(u"48"_s)); }},
        {"bold", u"设置字体样式"_s, press(&TQelDesignForm::BoldBtn)},
        {"italic", u"设置字体样式"_s, press(&TQelDesignForm::ItalicBtn)},
        {"underline", u"设置字体样式"_s, press(&TQelDesignForm::UnderlineBtn)},
        {"right aligned", u"设置对齐方式"_s, pressIndexed(&TQelDesignForm::HAlignBtns, 2)},
        {"top aligned", u"设置对齐方式"_s, pressIndexed(&TQelDesignForm::VAlignBtns, 0)},
        {"font colour", u"设置字体颜色"_s,
         [](DesignCmds&, TQelDesignForm& f) {
             // Colours keep red in the lowest byte, so 0xFF is pure red. Setting the button's
             // colour changes no cell; the click on its main part applies it.
             f.FontColorBtn->SetColor(0xFF);
             click(f.FontColorBtn);
         }},
        {"fill colour", u"设置填充颜色"_s,
         [](DesignCmds&, TQelDesignForm& f) {
             f.FillColorBtn->SetColor(0xFF00);
             click(f.FillColorBtn);
         }},
        {"auto font size", u"设置文本控制方式"_s, press(&TQelDesignForm::AutoFontBtn)},
        {"clear", u"清除内容"_s, press(&TQelDesignForm::ClearBtn)},
        {"copy, paste", u"粘贴"_s,
         [](DesignCmds& t, TQelDesignForm& f) {
             // Copying adds no step, so the paste is the single one counted. In the unselected run
             // the click on (2, 2) does select a cell, yet after a copy with nothing selected the
             // paste must still leave no step.
             click(f.CopyBtn);
             t.clickCell(2, 2);
             click(f.PasteCmd);
         }},
        {"cut", QString(), press(&TQelDesignForm::CutBtn)},
        {"copy", QString(), press(&TQelDesignForm::CopyBtn)},
        {"zoom 50%", QString(), [](DesignCmds&, TQelDesignForm& f) { choose(f.ZoomBox, 4); }},
        {"no borders", borders, press(&TQelDesignForm::NoBordersBtn)},
        {"all borders", borders, press(&TQelDesignForm::AllBordersBtn), frameless},
        {"frame borders", borders, press(&TQelDesignForm::FrameBordersBtn), frameless},
        {"inside borders", borders, press(&TQelDesignForm::InsideBordersBtn), frameless},
        {"left border", borders, press(&TQelDesignForm::LeftBorderBtn)},
        {"top border", borders, press(&TQelDesignForm::TopBorderBtn)},
        {"right border", borders, press(&TQelDesignForm::RightBorderBtn)},
        {"bottom border", borders, press(&TQelDesignForm::BottomBorderBtn)},
        {"inner vertical border", borders, press(&TQelDesignForm::InnerVBorderBtn), frameless},
        {"inner horizontal border", borders, press(&TQelDesignForm::InnerHBorderBtn), frameless},
    };
    for (const Command& c : commands) {
        // Both runs start from a new window and grid, so neither steps nor page changes carry over
        // from one row to the next.
        for (bool selected : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (selected ? " selected" : " unselected"));
            open();
            if (c.prepare) c.prepare(*this);
            if (selected) {
                clickCell(0, 0);
                clickCell(0, 1, Qt::ShiftModifier);
                // Stops here if the Shift click did not extend the selection, because the results
                // below would say nothing about the command.
                ASSERT_EQ(form->WorkSpace->Selection.size(), 2);
            }
            // Taken after the preparation and the clicks, so any difference later comes from the
            // command alone.
            const QByteArray before = pageRecord(*report);
            c.run(*this, *form);
            // Rows with an empty step, such as "zoom 50%", must record nothing even with cells
            // selected. The page's bytes are compared only in the unselected run.
            if (!selected || c.step.isEmpty()) {
                EXPECT_EQ(form->UndoBuffer.Count(), 0);
                if (!selected) {
                    EXPECT_EQ(pageRecord(*report), before);
                }
                continue;
            }
            ASSERT_EQ(form->UndoBuffer.Count(), 1);
            // The caption joins a fixed prefix and the step's name, so pasting gives "撤消-粘贴".
            EXPECT_EQ(form->UndoCaption, u"撤消-"_s + c.step);
            EXPECT_TRUE(form->GetModified());
            // Without this, a command that recorded a step but changed nothing would pass, as the
            // comparison after Undo would hold anyway.
            EXPECT_NE(pageRecord(*report), before);
            form->Undo();
            EXPECT_EQ(pageRecord(*report), before);
        }
    }
}

TEST_F(DesignCmds, CommandsChangeTheSelectedCells)
{
    open();
    clickCell(0, 0);
    clickCell(0, 1, Qt::ShiftModifier);
    typeInto(form->FontSizeBox, u"20"_s, true);
    click(form->BoldBtn);
    click(form->HAlignBtns[1]);
    click(form->AutoFontBtn);
    click(form->NoBordersBtn);
    // Selecting again makes the bar read the cells, which have no borders by now. The right border
    // button is thus unchecked, and the next press draws the side instead of removing it.
    clickCell(0, 0);
    clickCell(0, 1, Qt::ShiftModifier);
    EXPECT_FALSE(form->RightBorderBtn->isChecked());
    click(form->RightBorderBtn); // the outer right side only
    for (int c : {0, 1}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(cell(0, c)->LogFont.Size(), 20);
        EXPECT_EQ(cell(0, c)->LogFont.Weight, 700);
        EXPECT_EQ(cell(0, c)->HAlign, 1);
        EXPECT_EQ(cell(0, c)->TextMode, 1);
        EXPECT_EQ(cell(0, c)->Borders.at(sdLeft).Style, lsNone);
    }
    // The right side of the first cell lies inside the selection and stays empty; only the last
    // cell, at the selection's edge, gets the line.
    EXPECT_EQ(cell(0, 0)->Borders.at(sdRight).Style, lsNone);
    EXPECT_EQ(cell(0, 1)->Borders.at(sdRight).Style, lsSolid);
    // A cell of the next row, outside the selection, keeps the normal weight of 400 against 700
    // for bold.
    EXPECT_EQ(cell(1, 0)->LogFont.Weight, 400);
    // Size, bold, alignment, auto font, no borders and right border make six; selecting the cells
    // a second time adds none.
    EXPECT_EQ(form->UndoBuffer.Count(), 6);

    // Another zoom (typing into the box goes to the cell text box).
    choose(form->ZoomBox, 1);
    EXPECT_EQ(form->WorkSpace->GetZoom(), 150);
}

// Undo reloads the page: the cells the grid had selected are gone, and the
// next command finds no selection instead of freed cells.
TEST_F(DesignCmds, AfterUndoTheReloadedPageHasNoSelectedCells)
{
    open();
    clickCell(0, 0);
    clickCell(0, 1, Qt::ShiftModifier);
    click(form->BoldBtn);
    // The bytes after the only step, kept to compare with what Redo brings back at the end.
    const QByteArray bold = pageRecord(*report);
    form->Undo();
    EXPECT_TRUE(form->WorkSpace->Selection.isEmpty());
    // Each of the next three actions would change cells if any were selected. With none they must
    // add no step, which leaves the count at 0 after the Undo.
    click(form->ItalicBtn);
    click(form->AllBordersBtn);
    typeInto(form->CellTextBox, u"x"_s, true);
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
    // Getting the bold page back shows that the three actions without a selection did not disturb
    // the step waiting to be redone.
    form->Redo();
    EXPECT_EQ(pageRecord(*report), bold);
}

// "=a" stays in the box until Enter, leaving the box or another cell;
// plain text follows every key.
TEST_F(DesignCmds, AFormulaInTheTextBoxWaitsForEnterLeavingOrAnotherCell)
{
    enum Commit { Enter, LeaveBox, OtherCell };
    // The three ways of committing share the start and the final checks; each begins in a new
    // window, so the text is pending anew.
    for (Commit how : {Enter, LeaveBox, OtherCell}) {
        SCOPED_TRACE(int(how));
        open();
        clickCell(0, 0);
        // The grid gives each cell its row and column as text, counted from 0, which is how the
        // checks here tell cells apart.
        EXPECT_EQ(form->CellTextBox->text(), u"0,0"_s);
        typeInto(form->CellTextBox, u"=a"_s, false);
        EXPECT_EQ(cell(0, 0)->GetText(), u"0,0"_s);
        // The second way commits by losing the focus, which only means something if the box really
        // has it now.
        ASSERT_TRUE(form->CellTextBox->hasFocus());
        if (how == Enter) {
            QTest::keyClick(form->CellTextBox, Qt::Key_Return);
            // Enter also hands the focus back to the surface.
            EXPECT_TRUE(form->WorkSpace->hasFocus());
        } else if (how == LeaveBox) {
            form->FontSizeBox->setFocus();
        } else {
            // The waiting text must go to the cell it was typed for, (0, 0), and not to the newly
            // clicked one, whose own "1,1" then appears in the box.
            clickCell(1, 1);
            EXPECT_EQ(form->CellTextBox->text(), u"1,1"_s);
            // The label counts from 1, so row index 1 and cell index 1 read as row 2, cell 2.
            EXPECT_EQ(form->CellPosLabel->text(), u"第2行第2格"_s);
        }
        EXPECT_EQ(cell(0, 0)->GetText(), u"=a"_s);
        // With the mark cleared, a later loss of focus has nothing left to write.
        EXPECT_FALSE(form->CellTextPending);
        EXPECT_TRUE(form->GetModified());
    }

    open();
    clickCell(2, 1);
    EXPECT_EQ(form->CellPosLabel->text(), u"第3行第2格"_s);
    typeInto(form->CellTextBox, u"ab"_s, false);
    EXPECT_EQ(cell(2, 1)->GetText(), u"ab"_s);
    typeInto(form->CellTextBox, u"'t.f"_s, false); // a field waits from its "."
    // The keys "'" and "t" went straight to the cell. From the "." on the text waits, so ".f" is
    // in the box but not yet in the cell until Return.
    EXPECT_EQ(cell(2, 1)->GetText(), u"'t"_s);
    QTest::keyClick(form->CellTextBox, Qt::Key_Return);
    EXPECT_EQ(cell(2, 1)->GetText(), u"'t.f"_s);

    // A box left untouched does not bring back a cleared text.
    click(form->ClearBtn);
    EXPECT_EQ(form->CellTextBox->text(), QString());
    // Entering and leaving the box is the same path that commits a waiting formula, but nothing
    // was typed since the clearing, so the cell must stay empty.
    form->CellTextBox->setFocus();
    form->FontSizeBox->setFocus();
    EXPECT_EQ(cell(2, 1)->GetText(), QString());
}

TEST_F(DesignCmds, TheFormatButtonsFollowTheSelection)
{
    open();
    // Holding plain cell pointers is fine in this test because nothing reloads the page. The
    // values below differ from the second cell's in as many properties as possible, so a button
    // that keeps its old state shows up.
    TQelReportCell* a = cell(0, 0);
    a->Borders.fill(borderOf(lsNone));
    a->Borders[sdLeft].Style = lsSolid;
    // A dotted line counts as drawn: the button must be checked for any style but lsNone, not just
    // for a solid one.
    a->Borders[sdBottom].Style = lsDot;
    a->LogFont.Weight = 700;
    a->LogFont.Underline = 1;
    a->LogFont.SetSize(14);
    a->HAlign = 2;
    a->VAlign = 0;
    a->TextMode = 1;
    a->FillColor = 0xFF;
    a->TextColor = 0xFF0000;
    TQelReportCell* b = cell(1, 2); // the defaults, every side drawn
    struct Shown {
        TQelReportCell* cell;
        bool left, top, right, bottom, bold, italic, underline, autoFont;
        int hAlign, vAlign;
        QString size, pos;
    };
    // The first row repeats the values set above. The second reads alignment and size from the
    // cell itself, so it holds whatever defaults a new cell has.
    const Shown cases[] = {
        {a, true, false, false, true, true, false, true, true, 2, 0, u"14"_s, u"第1行第1格"_s},
        {b, true, true, true, true, false, false, false, false, b->HAlign, b->VAlign,
         QString::number(b->LogFont.Size()), u"第2行第3格"_s},
    };
    for (const Shown& s : cases) {
        SCOPED_TRACE(s.pos.toStdString());
        clickCell(s.cell->RowIndex(), s.cell->CellIndex);
        EXPECT_EQ(form->CellPosLabel->text(), s.pos);
        EXPECT_EQ(form->LeftBorderBtn->isChecked(), s.left);
        EXPECT_EQ(form->TopBorderBtn->isChecked(), s.top);
        EXPECT_EQ(form->RightBorderBtn->isChecked(), s.right);
        EXPECT_EQ(form->BottomBorderBtn->isChecked(), s.bottom);
        EXPECT_EQ(form->BoldBtn->isChecked(), s.bold);
        EXPECT_EQ(form->ItalicBtn->isChecked(), s.italic);
        EXPECT_EQ(form->UnderlineBtn->isChecked(), s.underline);
        EXPECT_EQ(form->AutoFontBtn->isChecked(), s.autoFont);
        // The alignment value is the index of its button: HAlign 2 checks the right button, VAlign
        // 0 the top one.
        EXPECT_TRUE(form->HAlignBtns[size_t(s.hAlign)]->isChecked());
        EXPECT_TRUE(form->VAlignBtns[size_t(s.vAlign)]->isChecked());
        EXPECT_EQ(form->FontSizeBox->currentText(), s.size);
        EXPECT_EQ(form->FontNameBox->currentText(), s.cell->LogFont.FaceName);
        EXPECT_EQ(form->FillColorBtn->Color(), s.cell->FillColor);
        EXPECT_EQ(form->FontColorBtn->Color(), s.cell->TextColor);
        EXPECT_TRUE(form->CutBtn->isEnabled());
        EXPECT_TRUE(form->ClearBtn->isEnabled());
        // A selected cell is not enough to enable pasting; this test copies nothing.
        EXPECT_FALSE(form->PasteCmd->isEnabled());
    }
    // Showing changes nothing, nor does passing through the boxes.
    for (QWidget* w : std::initializer_list<QWidget*>{form->FontSizeBox, form->FontNameBox, form->ZoomBox,
                                                      form->CellTextBox, form->WorkSpace})
        w->setFocus();
    // Filling the boxes and buttons from a cell must not be taken for input, or merely clicking a
    // cell would record steps and mark the report as changed.
    EXPECT_EQ(form->UndoBuffer.Count(), 0);
    EXPECT_FALSE(form->GetModified());

    // Two objects selected: style, vertical alignment and the font boxes empty.
    form->SelectedObjectCount = 2;
    form->UpdateToolBars();
    form->SelectedObjectCount = 0;
    EXPECT_FALSE(form->BoldBtn->isChecked());
    EXPECT_FALSE(form->VAlignBtns[0]->isChecked() || form->VAlignBtns[1]->isChecked() ||
                 form->VAlignBtns[2]->isChecked());
    EXPECT_TRUE(form->FontSizeBox->currentText().isEmpty());
    // The flag must be down once the refresh is over.
    EXPECT_FALSE(form->ToolBarsUpdating);
}

TEST_F(DesignCmds, TheFontColourButtonKeepsItsColourAndThePanelChoosesIt)
{
    open();
    clickCell(0, 0);
    // Found by object name among the window's descendants, though it is shown in a popup of its
    // own.
    auto* box = form->findChild<TQelColorBox*>(u"ColorBox"_s);
    ASSERT_NE(box, nullptr);

    // A colour of the box: the button takes it and is clicked.
    openArrow(form->FontColorBtn);
    EXPECT_EQ(box->GetActiveColor(), form->FontColorBtn->Color()); // starts at the button's
    const int red = 16;
    // Guards the index: if the palette's order changes, the test stops here instead of clicking a
    // different colour.
    ASSERT_EQ(box->Colors[red], TQelColor(0xFF));
    // Collects every pixel that the box assigns to the colour. The union of these single pixels is
    // the field's rectangle, whose centre is then clicked, so the test does not rely on the
    // panel's layout.
    QRect where;
    for (int y = 0; y < box->height(); ++y)
        for (int x = 0; x < box->width(); ++x)
            if (box->IndexAt({x, y}) == red) where |= QRect(x, y, 1, 1);
    ASSERT_FALSE(where.isEmpty());
    QTest::mouseClick(box, Qt::LeftButton, {}, where.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(0, 0)->TextColor, TQelColor(0xFF));
    EXPECT_EQ(form->FontColorBtn->Color(), TQelColor(0xFF));
    EXPECT_EQ(form->UndoCaption, u"撤消-设置字体颜色"_s);

    // Applied again to another cell with its own colour.
    clickCell(1, 1);
    // Selecting a cell loads its own text colour into the button, replacing the red just chosen.
    // This is why the colour is set again before the next click.
    EXPECT_EQ(form->FontColorBtn->Color(), clBlack);
    form->FontColorBtn->SetColor(0xFF);
    click(form->FontColorBtn);
    EXPECT_EQ(cell(1, 1)->TextColor, TQelColor(0xFF));
    EXPECT_EQ(form->FontColorBtn->Color(), TQelColor(0xFF));

    // "Auto" is no colour: the cell gets none, the button shows white.
    form->FontColorBtn->SetColor(clNone);
    click(form->FontColorBtn);
    // Cell and button differ on purpose here: the cell keeps clNone itself, while the button has
    // to show some colour and takes white.
    EXPECT_EQ(cell(1, 1)->TextColor, clNone);
    EXPECT_EQ(form->FontColorBtn->Color(), clWhite);

    // "自定义颜色" opens the colour dialog; OK gives the fill button its colour.
    hooks.onWindow(u"ColorDialog"_s, [](QDialog* dlg) {
        // The answer is registered before the button is pressed, because the dialog is answered
        // while that click is still being handled. The cast is unchecked, so the name must belong
        // to a QColorDialog.
        static_cast<QColorDialog*>(dlg)->setCurrentColor(QColor(1, 2, 3));
        return int(QDialog::Accepted);
    });
    openArrow(form->FillColorBtn);
    auto* custom = form->findChild<QPushButton*>(u"CustomColorBtn"_s);
    ASSERT_NE(custom, nullptr);
    QTest::mouseClick(custom, Qt::LeftButton);
    QCoreApplication::processEvents();
    // The one choice must reach both the selected cell and the button, with the conversion between
    // the two colour types in between.
    EXPECT_EQ(cell(1, 1)->FillColor, QelFromQColor(QColor(1, 2, 3)));
    EXPECT_EQ(form->FillColorBtn->Color(), QelFromQColor(QColor(1, 2, 3)));
    EXPECT_EQ(form->UndoCaption, u"撤消-设置填充颜色"_s);
}

TEST_F(DesignCmds, ARightPressOpensTheGridPopupOverASelectedCellElseTheObjectPopup)
{
    open();
    QAction* copy = form->GridCopyCmd;
    QAction* paste = form->GridPasteCmd;

    clickCell(1, 1);
    // The cell was selected by the left click before; the right press on it opens the popup and
    // must keep it selected, as the enabled copy command shows.
    clickCell(1, 1, {}, Qt::RightButton);
    EXPECT_TRUE(form->GridPopup->isVisible());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(paste->isEnabled());
    const QPoint at = form->WorkSpace->ToControl(cell(1, 1)->CellRect).center();
    // The window remembers where the press was, in the surface's own coordinates.
    EXPECT_EQ(QPoint(form->DragX, form->DragY), at);
    // An open popup takes the next mouse press for itself, so it is closed before the surface is
    // clicked again.
    form->GridPopup->hide();

    // No cell under a right press with nothing selected: no popup.
    form->WorkSpace->ClearSelection();
    QTest::mouseClick(form->WorkSpace, Qt::RightButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->GridPopup->isVisible());
    EXPECT_FALSE(form->Popup1->isVisible());
    // With the selection cleared, the commands that act on cells are switched off as well.
    EXPECT_FALSE(form->ClearBtn->isEnabled());

    // A selected object: the object popup.
    auto* v = new TQelView;
    // The name is what SelectObject is given below, so it is set before the object joins the
    // report.
    v->Name = u"v"_s;
    v->Left = 400;
    v->Top = 200;
    v->Width = 60;
    v->Height = 20;
    report->Objects.append(v);
    form->SelectObject(u"v"_s);
    // The press starts from page position (410, 205), inside the object, which covers 400 to 460
    // across and 200 to 220 down. ToControl turns it into a position on the surface.
    QTest::mouseClick(form->WorkSpace, Qt::RightButton, {}, form->WorkSpace->ToControl({410, 205, 411, 206}).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->Popup1->isVisible());
    form->Popup1->hide();
    EXPECT_FALSE(form->GridPopup->isVisible());
}

// CORVANE_SHOTS=<folder> saves the window with a cell selected and the
// colour panel.
TEST_F(DesignCmds, Screenshot)
{
    const QByteArray dir = qgetenv("CORVANE_SHOTS");
    // Leaves the test at once and reports it as skipped, so ordinary runs write no files.
    if (dir.isEmpty()) GTEST_SKIP();
    open();
    form->resize(1280, 800);
    // Set before the click, so that selecting the cell already shows the bars with centre and bold
    // checked.
    cell(0, 1)->HAlign = 1;
    cell(0, 1)->LogFont.Weight = 700;
    clickCell(0, 1);
    openArrow(form->FontColorBtn);
    // Gives the window and the panel time to paint before they are captured.
    QTest::qWait(50);
    const QString folder = QString::fromLocal8Bit(dir);
    // The folder has to exist already: save() does not create it, returns false, and the check
    // fails.
    EXPECT_TRUE(form->grab().save(folder + u"/designer-bars.png"_s));
    // The panel is a window of its own and does not appear in the first picture. window() climbs
    // from the colour box to that popup, so the picture holds the whole panel.
    QWidget* popup = form->findChild<TQelColorBox*>(u"ColorBox"_s)->window();
    EXPECT_TRUE(popup->grab().save(folder + u"/colour-panel.png"_s));
}

} // namespace
