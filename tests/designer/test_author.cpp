// The designer as a template author meets it: opened the way the report
// opens it (maximised on a 1280 x 800 screen, layout loaded), then driven
// with the mouse and keys on the shown window. Each test checks what the
// author sees (scroll position, focus, handles on screen, tool windows)
// and what ends up in the document.
#include "../report/pagefixture.h"
#include "testdesigner.h"
#include "designer/qeldesignform.h"
#include "designer/qeleditorform.h"
#include "designer/qelfieldlist.h"
#include "designer/qelinspform.h"
#include "designer/qelsyntaxmemo.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "platform/env.h"
#include "platform/settings.h"
#include "report/cells/qelcellkinds.h"
#include "report/data/dataset.h"
#include "report/model/qelregistry.h"
#include "report/common/qelsettings.h"
#include "../support/printers.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

class Author : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        ASSERT_TRUE(tmp.isValid());
        plat::env::setProgramDir(tmp.path());
        plat::settings::setStoreFile(tmp.filePath(u"store.ini"_s));
        QelResetSysWords();
        buildGrid(report, 40, 6);
        cell(2, 1)->SetText(QString());
    }
    void TearDown() override
    {
        form.reset();
        plat::settings::setStoreFile(QString());
        plat::env::setProgramDir(QString());
        QelResetSysWords();
        PageFixture::TearDown();
    }

    // Opens the designer as the report does and runs the sitting while it
    // is shown and active.
    void sitting(const std::function<void()>& body)
    {
        form = std::make_unique<TQelDesignForm>();
        form->SetReport(&report);
        hooks.onWindow(u"TQelDesignForm"_s, [&](QDialog* d) {
            d->show();
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            EXPECT_EQ(d->screen()->geometry(), QRect(0, 0, 1280, 800));
            EXPECT_EQ(d->size(), QSize(1280, 800)); // maximised
            body();
            return 0;
        });
        form->ShowModal();
    }

    TQelWorkSpace& ws() { return *form->WorkSpace; }
    TQelReportCell* cell(int r, int c) { return report.Rows[r]->Cells[c]; }
    QPoint at(int r, int c) { return ws().ToControl(cell(r, c)->CellRect).center(); }
    QScrollBar* vbar() { return form->ScrollBox->verticalScrollBar(); }
    QScrollBar* hbar() { return form->ScrollBox->horizontalScrollBar(); }
    QString selection()
    {
        QStringList out;
        for (const TQelReportCell* c : std::as_const(ws().Selection))
            out << QString::number(c->RowIndex()) + u',' + QString::number(c->CellIndex);
        out.sort();
        return out.join(u' ');
    }

    // The mouse as a person uses it: through the window, at a point of one
    // of its widgets.
    QWindow* window() { return form->windowHandle(); }
    QPoint inWindow(QWidget* w, QPoint p) { return w->mapTo(form.get(), p); }
    void click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(window(), Qt::LeftButton, mods, inWindow(w, p));
    }
    void click(QPoint p) { click(&ws(), p); }
    void doubleClick(QPoint p)
    {
        QTest::mouseDClick(window(), Qt::LeftButton, {}, inWindow(&ws(), p));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(&ws(), p));
    }
    // A drag with the left button held, in steps as a hand moves.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, inWindow(&ws(), from));
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(window(), inWindow(&ws(), from + (to - from) * i / 4));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(&ws(), to));
    }
    // Keys go where the keyboard is, as they do for a person.
    static void type(const QString& text)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k, mods);
    }

    // A free text object on the page.
    TQelReportCell* addTextObject(const QString& name, QRect r)
    {
        auto* cell = new TQelReportCell;
        cell->Name = name;
        cell->SetPage(&report);
        cell->Left = r.x();
        cell->Top = r.y();
        cell->Width = r.width();
        cell->Height = r.height();
        report.Objects.append(cell);
        return cell;
    }
    QPoint centre(const TQelView* v)
    {
        return ws().ToControl(TQelRect{v->Left, v->Top, v->Left + v->Width, v->Top + v->Height}).center();
    }

    // A menu command chosen with the mouse: the menu's title, then its item.
    void choose(QMenu* menu, QAction* item)
    {
        QMenuBar* bar = form->MainMenu;
        click(bar, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    void clickBar(QToolBar* bar, QAction* a)
    {
        QWidget* button = bar->widgetForAction(a);
        click(button, button->rect().center());
    }
    QString inspectorValue(const QString& name)
    {
        for (int i = 0; i < form->Inspector->RowCount(); ++i)
            if (form->Inspector->RowName(i) == name) return form->Inspector->GetRowValue(i).toString();
        return u"(none)"_s;
    }

    // What the screen shows of the surface's area against what a fresh
    // paint of it gives: the pixels that differ.
    int stalePixels(const QRect& area)
    {
        QTest::qWait(20); // pending paints reach the screen
        const QPoint topLeft = inWindow(&ws(), area.topLeft());
        const QImage shown = form->screen()
                                 ->grabWindow(form->winId(), topLeft.x(), topLeft.y(), area.width(), area.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = ws().grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.size(), fresh.size());
        int differ = 0;
        for (int y = 0; y < std::min(shown.height(), fresh.height()); ++y)
            for (int x = 0; x < std::min(shown.width(), fresh.width()); ++x)
                if (shown.pixel(x, y) != fresh.pixel(x, y)) ++differ;
        return differ;
    }

    QTemporaryDir tmp;
    TQelReport report;
    std::unique_ptr<TQelDesignForm> form;
};

TEST_F(Author, DragSelectingScrollsOnlyPastTheVisibleArea)
{
    sitting([&] {
        // From one cell to the one below, and across a row: nothing scrolls.
        drag(at(2, 1), at(3, 1));
        EXPECT_EQ(vbar()->value(), 0);
        EXPECT_EQ(hbar()->value(), 0);
        EXPECT_EQ(selection(), u"2,1 3,1"_s);
        drag(at(4, 0), at(4, 4));
        EXPECT_EQ(vbar()->value(), 0);
        EXPECT_EQ(selection(), u"4,0 4,1 4,2 4,3 4,4"_s);

        // Past the bottom edge the view follows by the distance outside.
        const int bottom = form->ScrollBox->viewport()->height();
        ASSERT_GT(vbar()->maximum(), 40);
        drag(at(5, 1), QPoint(at(5, 1).x(), bottom + 30));
        EXPECT_EQ(vbar()->value(), 30);
    });
}

TEST_F(Author, ACellTypedIntoAfterADoubleClickTakesTheText)
{
    sitting([&] {
        const QPoint p = at(2, 1);
        click(p);
        doubleClick(p);
        ASSERT_NE(ws().Editor(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), ws().Editor());
        EXPECT_FALSE(form->GetModified()); // opening changes nothing

        // The editor covers the cell and shows no scroll bar over it.
        const QRect cellRect = ws().ToControl(cell(2, 1)->CellRect);
        const QRect editor = ws().Editor()->geometry();
        EXPECT_GE(editor.width(), cellRect.width() - 2);
        EXPECT_GE(editor.height(), cellRect.height() - 2);
        EXPECT_TRUE(cellRect.contains(editor.center()));
        EXPECT_FALSE(ws().Editor()->verticalScrollBar()->isVisible());

        type(u"ABC"_s);
        // CORVANE_SHOTS=<folder> keeps a picture of the open editor.
        if (const QString shots = qEnvironmentVariable("CORVANE_SHOTS"); !shots.isEmpty()) {
            const QRect around = cellRect.adjusted(-110, -30, 110, 30);
            EXPECT_TRUE(ws().grab(around).scaled(around.size() * 3).save(shots + u"/cell-editor-x3.png"_s));
        }
        key(Qt::Key_Return);
        EXPECT_EQ(ws().Editor(), nullptr);
        EXPECT_EQ(cell(2, 1)->GetText(), u"ABC"_s);
        EXPECT_EQ(selection(), u"2,1"_s);
        EXPECT_TRUE(form->GetModified());
    });
}

TEST_F(Author, TheCellTextBoxWritesIntoTheCellBeingEdited)
{
    sitting([&] {
        const QPoint p = at(2, 1);
        click(p);
        doubleClick(p);
        ASSERT_NE(ws().Editor(), nullptr);
        type(u"AB"_s);

        QLineEdit* box = form->CellTextBox;
        click(box, QPoint(10, box->height() / 2));
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->text(), u"AB"_s); // what the editor held
        key(Qt::Key_A, Qt::ControlModifier);
        type(u"XYZ"_s);
        key(Qt::Key_Return);
        EXPECT_EQ(cell(2, 1)->GetText(), u"XYZ"_s);
        EXPECT_EQ(cell(2, 2)->GetText(), u"2,2"_s);
    });
}

TEST_F(Author, TheScriptEditorOpensWithBeginInView)
{
    TQelReportCell* note = addTextObject(u"note"_s, QRect(700, 60, 80, 24));
    QStringList firstLines;
    hooks.onWindow(u"TQelEditorForm"_s, [&](QDialog* d) {
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        auto* editor = static_cast<TQelEditorForm*>(d);
        TQelSyntaxMemo* script = editor->ScriptEditor;
        EXPECT_GE(script->VisibleRows(), 3);
        const QStringList lines = script->Lines();
        firstLines << lines.value(script->TopLine());
        EXPECT_EQ(script->CaretRow(), 2);
        EXPECT_EQ(script->CaretColumn(), 3);
        d->hide();
        return int(QDialog::Rejected);
    });
    sitting([&] {
        // Twice: the window is made once and kept.
        for (int i = 0; i < 2; ++i) {
            click(centre(note));
            doubleClick(centre(note));
        }
    });
    EXPECT_EQ(firstLines, QStringList({u"begin"_s, u"begin"_s}));
}

TEST_F(Author, NoHandlesAreLeftBehindAfterASnapAndAnArrow)
{
    TQelReportCell* a = addTextObject(u"a"_s, QRect(100, 100, 80, 30));
    TQelReportCell* b = addTextObject(u"b"_s, QRect(300, 100, 80, 30));
    sitting([&] {
        click(centre(a));
        ASSERT_TRUE(a->Selected);
        const QRect area(60, 60, 400, 120);
        EXPECT_EQ(stalePixels(area), 0);
        key(Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(a->Left, 220); // its right edge on b's left
        EXPECT_EQ(stalePixels(area), 0);
        key(Qt::Key_Right);
        EXPECT_TRUE(b->Selected);
        EXPECT_FALSE(a->Selected);
        EXPECT_EQ(stalePixels(area), 0);
    });
}

TEST_F(Author, TheInspectorShowsThePageAsPageSetupLeftIt)
{
    hooks.onWindow(u"TQELPgOptForm"_s, [](QDialog* d) {
        d->findChild<QRadioButton*>(u"RB2"_s)->setChecked(true); // 横向
        d->accept();
        return int(QDialog::Accepted);
    });
    sitting([&] {
        EXPECT_EQ(inspectorValue(u"Orientation"_s), u"0"_s);
        const QString width = inspectorValue(u"Width"_s);
        choose(form->FileMenu, form->PageSetupCmd);
        EXPECT_EQ(report.Orientation, 1);
        EXPECT_EQ(inspectorValue(u"Orientation"_s), u"1"_s);
        EXPECT_NE(inspectorValue(u"Width"_s), width);
    });
}

TEST_F(Author, TheCellTextBarShowsTheCellOfTheSelectionAfterEveryCommand)
{
    auto* sub = new TQelPage;
    sub->PageName = u"子表1"_s;
    report.AddPage(sub);
    buildGrid(*sub, 3, 3);
    sub->Rows[0]->Cells[0]->SetText(u"sub"_s);
    QLineEdit* box = nullptr;
    const auto typeInBar = [&](const QString& text) {
        click(box, QPoint(10, box->height() / 2));
        key(Qt::Key_A, Qt::ControlModifier);
        type(text);
        key(Qt::Key_Return);
    };
    sitting([&] {
        box = form->CellTextBox;
        click(at(1, 1));
        EXPECT_EQ(box->text(), u"1,1"_s);

        // A command on the cell, its undo and redo.
        clickBar(form->EditBar, form->ClearBtn);
        EXPECT_EQ(cell(1, 1)->GetText(), QString());
        EXPECT_EQ(box->text(), QString());
        clickBar(form->EditBar, form->UndoBtn);
        EXPECT_EQ(cell(1, 1)->GetText(), u"1,1"_s); // a new cell in the old one's place
        EXPECT_EQ(box->text(), u"1,1"_s);
        typeInBar(u"after undo"_s);
        EXPECT_EQ(cell(1, 1)->GetText(), u"after undo"_s);
        clickBar(form->EditBar, form->ClearBtn);
        clickBar(form->EditBar, form->UndoBtn);
        clickBar(form->EditBar, form->RedoBtn);
        EXPECT_EQ(box->text(), QString());
        EXPECT_EQ(cell(1, 1)->GetText(), QString());

        // Another page: nothing of the old one is shown; its own cells are.
        click(form->TabPages, form->TabPages->tabRect(1).center());
        ASSERT_EQ(form->PageIndex, 1);
        sub = static_cast<TQelPage*>(form->PageList.at(1)); // the undo made the pages again
        EXPECT_EQ(box->text(), QString());
        EXPECT_EQ(form->CellPosLabel->text(), QString());
        click(ws().ToControl(sub->Rows[0]->Cells[0]->CellRect).center());
        EXPECT_EQ(box->text(), u"sub"_s);
        typeInBar(u"sub typed"_s);
        EXPECT_EQ(sub->Rows[0]->Cells[0]->GetText(), u"sub typed"_s);

        // A new page.
        hooks.onWindow(u"TDlgPgNew"_s, [](QDialog*) { return int(QDialog::Accepted); });
        choose(form->EditMenu, form->AddPageMenuCmd);
        ASSERT_EQ(form->PageIndex, 2);
        EXPECT_EQ(box->text(), QString());
        TQelReport* fresh = form->PageList.at(2);
        ASSERT_FALSE(fresh->Rows.isEmpty());
        click(ws().ToControl(fresh->Rows[1]->Cells[2]->CellRect).center());
        EXPECT_EQ(form->CellPosLabel->text(), u"第2行第3格"_s);
        typeInBar(u"new page"_s);
        EXPECT_EQ(fresh->Rows[1]->Cells[2]->GetText(), u"new page"_s);
        EXPECT_EQ(cell(1, 1)->GetText(), QString());
    });
}

TEST_F(Author, ToolWindowsOfAFirstSittingLieBesideTheWindowOnScreen)
{
    const auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    int moved = 0;
    for (int sittingNo = 0; sittingNo < 2; ++sittingNo) {
        SCOPED_TRACE(sittingNo);
        sitting([&] {
            QWidget* inspector = form->Inspector;
            QWidget* fields = form->FieldList();
            ASSERT_NE(fields, nullptr);
            ASSERT_TRUE(inspector->isVisible());
            ASSERT_TRUE(fields->isVisible());
            const QRect screen = form->screen()->geometry();
            const QRect window = form->frameGeometry();
            EXPECT_TRUE(form->isMaximized());
            EXPECT_EQ(window, screen);
            const QRect a = inspector->frameGeometry(), b = fields->frameGeometry();
            const QRect view = global(form->ScrollBox->viewport());
            for (const QRect& r : {a, b}) {
                EXPECT_TRUE(screen.contains(r)) << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
                if (sittingNo == 0 || r == a) {
                    EXPECT_EQ(r.right(), view.right()); // at the right edge of the page's view
                    EXPECT_GT(r.right(), window.right() - 40);
                }
                for (QWidget* w : {static_cast<QWidget*>(form->MainMenu), static_cast<QWidget*>(form->ObjectsBar),
                                   static_cast<QWidget*>(form->EditBar), static_cast<QWidget*>(form->TextBar),
                                   static_cast<QWidget*>(form->ScrollBox->verticalScrollBar()),
                                   static_cast<QWidget*>(form->SBar)})
                    EXPECT_FALSE(r.intersects(global(w))) << w->objectName().toStdString();
            }
            EXPECT_GE(b.top(), a.bottom()); // the field list under the inspector
            if (sittingNo == 0) { // the author moves it
                moved = b.x() - 300;
                fields->move(moved, b.y());
            }
        });
        form.reset(); // the placement is stored
    }
    EXPECT_EQ(QelRegValue(u"Form\\TQelInsFieldsForm"_s, u"XPosition"_s).toInt(), moved);
}

// The field list hidden and shown again, as the window manager does when the
// designer is minimised and restored: a field picked in it and dropped on
// a cell still writes its name, not a bare "=".
TEST_F(Author, AFieldDroppedAfterTheListWasHiddenAndShownKeepsItsName)
{
    rpt::QelMemDataSet goods{u"货品"_s};
    goods.addField(u"名称"_s);
    goods.addField(u"单价"_s);
    report.DataList().AddDataSet(u"货品"_s, &goods);
    sitting([&] {
        TQelInsFieldsForm* fields = form->FieldList();
        ASSERT_NE(fields, nullptr);
        ASSERT_TRUE(fields->isVisible());
        const auto pick = [&](QListWidget* list, const QString& text) {
            const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << text.toStdString();
            const QPoint p = list->viewport()->mapTo(fields, list->visualItemRect(found.first()).center());
            QTest::mouseClick(fields->windowHandle(), Qt::LeftButton, {}, p);
        };
        pick(fields->DatasetsLB, u"货品"_s);
        pick(fields->FieldsLB, u"名称"_s);
        EXPECT_TRUE(DragField(*fields, &ws(), at(1, 1)));
        EXPECT_EQ(cell(1, 1)->GetText(), u"=货品.名称"_s);

        fields->hide();
        fields->show();
        pick(fields->DatasetsLB, u"货品"_s);
        pick(fields->FieldsLB, u"单价"_s);
        EXPECT_TRUE(DragField(*fields, &ws(), at(2, 2)));
        EXPECT_EQ(cell(2, 2)->GetText(), u"=货品.单价"_s);
    });
    report.DataList().Clear();
}

// Every object class of the palette and every bar button shows a picture
// with its caption as the tooltip, and nothing is cut off.
TEST_F(Author, PaletteAndBarsShowPicturesWithTheirCaptions)
{
    QelRegisterCellKinds();
    sitting([&] {
        QToolBar* palette = form->ObjectsBar;
        QStringList hints;
        QRect previous;
        for (QAbstractButton* b : form->ObjectsGroup->buttons()) {
            SCOPED_TRACE(b->toolTip().toStdString());
            EXPECT_FALSE(b->icon().isNull());
            EXPECT_TRUE(b->isVisible());
            EXPECT_TRUE(palette->rect().contains(b->geometry()));
            EXPECT_FALSE(b->geometry().intersects(previous));
            EXPECT_GE(b->width(), b->iconSize().width() + 4);
            previous = b->geometry();
            hints << b->toolTip();
        }
        QStringList expected{u"选择"_s, u"普通文本"_s, u"图像"_s};
        for (const TQelObjectClassEntry& e : QelObjectClasses())
            expected << (e.Hint.isEmpty() ? QString::fromLatin1(e.Class->ClassName()) : e.Hint);
        EXPECT_EQ(hints, expected);
        EXPECT_TRUE(hints.contains(u"中国财务帐薄"_s));

        for (QToolBar* bar : {static_cast<QToolBar*>(form->EditBar), static_cast<QToolBar*>(form->FormatBar),
                              static_cast<QToolBar*>(form->TextBar)}) {
            SCOPED_TRACE(bar->windowTitle().toStdString());
            for (QAction* a : bar->actions()) {
                auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
                if (!b || a->isSeparator()) continue;
                SCOPED_TRACE(a->text().toStdString());
                EXPECT_FALSE(b->icon().isNull());
                EXPECT_FALSE(b->toolTip().isEmpty());
                EXPECT_TRUE(b->isVisible()); // not pushed into the overflow
            }
        }

        // CORVANE_SHOTS=<folder> keeps a picture of the window.
        const QString shots = qEnvironmentVariable("CORVANE_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            click(at(1, 1));
            EXPECT_TRUE(form->grab().save(shots + u"/designer-author.png"_s));
            EXPECT_TRUE(palette->grab().scaled(palette->size() * 3).save(shots + u"/palette-x3.png"_s));
            // The screen as the author sees it, tool windows over the designer.
            QImage screen(1280, 800, QImage::Format_RGB32);
            {
                QPainter p(&screen);
                for (QWidget* w : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->Inspector),
                                   static_cast<QWidget*>(form->FieldList())})
                    if (w && w->isVisible()) p.drawPixmap(w->geometry().topLeft(), w->grab());
            }
            EXPECT_TRUE(screen.save(shots + u"/screen.png"_s));
            for (int half = 0; half < 2; ++half)
                EXPECT_TRUE(form->Frame->grab(QRect(half * 420, 20, 420, 90))
                                .scaled(1260, 270)
                                .save(shots + u"/bars-x3-"_s + QString::number(half + 1) + u".png"_s));
        }
    });
}

} // namespace

// The page script's editor, opened from the inspector's 打印前事件 row,
// refuses on OK a script past the compiler's limits, pasted in: the window
// stays open with the limit named, and Esc leaves the page's script as it
// was.
TEST_F(Author, TheScriptEditorRefusesAScriptPastTheLimits)
{
    QString longBody;
    while (longBody.size() < 33000)
        longBody += u"  x := 1;\n"_s;
    QString labels;
    for (int i = 1; i <= 102; ++i)
        labels += u"%1: x := 1;\n"_s.arg(i);
    const std::pair<QString, QString> cases[] = {
        {longBody, u" Line 1/1: Script longer than 32000 bytes"_s},
        {labels, u" Line 103/1: More than 101 labels"_s},
        {u"1234567890123456: x := 1;"_s, u" Line 2/3: Label \"1234567890123456:\" longer than 16 characters"_s},
    };
    QString shown;
    hooks.onWindow(u"TQelEditorForm"_s, [&](QDialog* d) {
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        auto* editor = static_cast<TQelEditorForm*>(d);
        EXPECT_EQ(editor->windowTitle(), u"脚本编辑"_s);
        TQelSyntaxMemo* script = editor->ScriptEditor;
        EXPECT_TRUE(script->hasFocus());
        EXPECT_EQ(script->CaretRow(), 2); // on the blank line between begin and end
        QTest::mouseClick(editor->PasteBtn, Qt::LeftButton);
        QTest::keyClick(script, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(d->isVisible());
        shown = script->ErrorText();
        QTest::keyClick(script, Qt::Key_Escape);
        return d->result();
    });
    sitting([&] {
        TQelInspForm* insp = form->Inspector;
        int row = -1;
        for (int i = 0; i < insp->RowCount(); ++i)
            if (insp->RowName(i) == u"OnBeforePrint"_s) row = i;
        ASSERT_GE(row, 0);
        for (const auto& [pasted, error] : cases) {
            SCOPED_TRACE(error.toStdString());
            QApplication::clipboard()->setText(pasted);
            shown.clear();
            QTest::mouseClick(insp->PaintBox1, Qt::LeftButton, {},
                              QPoint(20, row * insp->RowHeight + insp->RowHeight / 2));
            ASSERT_EQ(insp->CurrentRow, row);
            QTest::mouseClick(insp->EditBtn, Qt::LeftButton);
            EXPECT_EQ(shown, error);
        }
    });
    EXPECT_TRUE(report.PageScript.isEmpty());
}
