// The designer's small dialogs driven on screen: sizes in pixels and 0.1 mm,
// page names, the header and footer editor, the background picture and the
// tips with their search.
#include "../report/pagefixture.h"
#include "testdesigner.h"
#include "designer/dialogs/qelbkpic.h"
#include "designer/dialogs/qelpgheaded.h"
#include "designer/qeldesignbase.h"
#include "designer/qeldialogs.h"
#include "platform/env.h"
#include "report/common/qelutils.h"
#include "report/model/qelheadfoot.h"
#include "report/output/qellistedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Drives small modal and modeless dialogs with synthetic keys and clicks, then checks the fields,
// the message boxes and the data that come out. A modal dialog blocks its caller, so a test first
// registers a handler through onShown and then calls Execute or the command that opens the window.
// The handler works the widgets and closes the dialog, and its result decides what the caller
// sees. The inherited hooks object is the shared state: it holds the handlers, the queued file
// answers and the messages shown. Helpers type and click as a user would, so focus, validation and
// signals run too.
class Dialogs : public PageFixture {
protected:
    // Shows the dialog, works it and answers what it was closed with.
    template <class D>
    void onShown(const char* name, std::function<void(D&)> drive)
    {
        // The name must belong to the same class as D, because the handler gets a plain QDialog
        // and casts it without a check. The drive function is captured by value, since it runs
        // later, when the window opens.
        hooks.onWindow(QString::fromLatin1(name), [drive](QDialog* dlg) {
            auto* d = static_cast<D*>(dlg);
            d->show();
            // Without an active window setFocus has no visible effect, and dialogs that react to
            // gaining or losing focus would not do so.
            QApplication::setActiveWindow(d);
            drive(*d);
            // Whatever accept or reject stored while drive ran is handed back as the outcome of
            // the modal run, so drive itself has to press the button or key that closes the
            // dialog.
            const int result = d->result();
            d->hide();
            return result;
        });
    }
    // Key by key, Chinese too.
    static void typeText(QWidget* field, const QString& text)
    {
        // A digit gets its real key code, for example 7 gives Key_0 + 7 = Key_7. Other characters
        // go out as Key_unknown and count only through the text of the event, which is what makes
        // Chinese input possible.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, field, c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    }
    // Replaces the content: select all, delete, then type. Spin boxes validate while typing, so
    // the old number must be gone before the first new digit arrives.
    static void typeOver(QWidget* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        typeText(field, text);
    }
    // Check and radio buttons on their box, which is all they take clicks on
    // when their layout stretches them.
    static void click(QAbstractButton* b)
    {
        const bool box = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
        // The box is hit 6 pixels from the left edge at half height. The centre of a stretched
        // check box can lie to the right of its label, where a click does nothing.
        QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(6, b->height() / 2) : b->rect().center());
    }
};

// ---- Sizes

TEST_F(Dialogs, SizesConvertBetweenPixelsAndTenthsOfAMillimetre)
{
    TQELSetLinesHForm dlg;
    dlg.Setup(QString::fromUtf8("设置单元格宽度"), QString::fromUtf8("宽度:"), 24, false);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("设置单元格宽度"));
    EXPECT_EQ(dlg.Label1->text(), QString::fromUtf8("宽度:"));
    EXPECT_EQ(dlg.GetPixels(), 24);
    click(dlg.RBMM);
    EXPECT_EQ(dlg.LineHUD->value(), 64); // 63.5 to the even neighbour
    click(dlg.RBPixels);
    // 64 tenths are 64 * 96 / 254 = 24.19 pixels at 96 dpi, so the way back lands on 24 again
    // despite the rounding up.
    EXPECT_EQ(dlg.LineHUD->value(), 24);

    // The upper bound is the screen width divided by 1.5, cut to a whole number. On a screen 1920
    // wide 1280 is still taken and 1281 is not; on one 800 wide the limit is 533.
    const int screen = QGuiApplication::primaryScreen()->geometry().width();
    // A size that comes to zero pixels or exceeds the bound is answered with 50 instead of being
    // clamped. One tenth of a millimetre is 0.38 pixels, rounds to 0 and therefore gives 50.
    struct Case {
        bool mm;
        int typed;
        int pixels;
    } cases[] = {
        {true, 100, 38},                                 // 37.8 up
        {true, 1, 50},                                   // 0 pixels
        {true, 10000, 50},                               // 3780 pixels: beyond the screen
        {false, 10, 10},
        {false, int(screen / 1.5), int(screen / 1.5)},   // at the bound
        {false, int(screen / 1.5) + 1, 50},
    };
    // One dialog serves all rows, so the unit is chosen first: switching converts the number left
    // from the previous row, and only then is it typed over.
    for (const Case& c : cases) {
        click(c.mm ? dlg.RBMM : dlg.RBPixels);
        typeOver(dlg.LineHUD, QString::number(c.typed));
        EXPECT_EQ(dlg.GetPixels(), c.pixels) << c.typed;
    }

    // Enter closes with OK, Esc with Cancel.
    TQELSetLinesHForm keys;
    keys.show();
    QTest::keyClick(keys.LineHUD, Qt::Key_Return);
    EXPECT_EQ(keys.result(), QDialog::Accepted);
    // The result is still Accepted from the first close, so Rejected below can only come from Esc.
    keys.show();
    QTest::keyClick(keys.LineHUD, Qt::Key_Escape);
    EXPECT_EQ(keys.result(), QDialog::Rejected);
}

TEST_F(Dialogs, NewTableAndSplitStartFromTheirDefaults)
{
    TfrmQELNewTable table;
    EXPECT_EQ(table.windowTitle(), QString::fromUtf8("请输入表格的行列数目"));
    EXPECT_EQ(table.Rows(), 6);
    EXPECT_EQ(table.Cols(), 6);
    table.show();
    typeOver(table.ColsEd, QStringLiteral("8"));
    EXPECT_EQ(table.Cols(), 8);
    typeOver(table.RowsEd, QStringLiteral("0"));
    // Only the lower limit is pinned, not which number replaces the refused 0.
    EXPECT_GE(table.Rows(), 1);

    TQelVSplitForm split;
    EXPECT_EQ(split.SlitCount->value(), 2);
    split.show();
    typeOver(split.SlitCount, QStringLiteral("25"));
    // Passes whether the second digit is refused, which leaves 2, or the number is cut to the
    // maximum of 20.
    EXPECT_LE(split.SlitCount->value(), 20);
}

// ---- Page names

TEST_F(Dialogs, RenameRefusesABlankName)
{
    TDlgPgRename dlg;
    dlg.show();
    // Two spaces rather than an empty text: the check has to ignore white space.
    dlg.Ed->setText(QStringLiteral("  "));
    QTest::keyClick(dlg.Ed, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    // Stops here if no message was shown, since the next line dereferences it.
    ASSERT_TRUE(hooks.last());
    EXPECT_EQ(hooks.last()->text, QString::fromUtf8("请输入名称!"));
    // The refusal must leave the dialog usable, so the second attempt runs in the same window.
    typeOver(dlg.Ed, QString::fromUtf8("明细"));
    QTest::keyClick(dlg.Ed, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

class NewPage : public Dialogs {
protected:
    // Builds one main page with a sub-page and a dialog page below it. After GetAllPages the list
    // holds the root at 0, the sub-page at 1 and the dialog page at 2; the tests pass these
    // indices to Execute.
    void SetUp() override
    {
        Dialogs::SetUp();
        root.PageName = QString::fromUtf8("主页面");
        auto* sub = new TQelPage;
        sub->PageName = QString::fromUtf8("子表1");
        root.AddPage(sub);
        auto* dialog = new TQelPage;
        dialog->Type = ptDialog;
        dialog->PageName = QString::fromUtf8("对话框1");
        root.AddPage(dialog);
        root.GetAllPages(pages);
    }
    TQelReport root;
    QList<TQelReport*> pages;
};

TEST_F(NewPage, ProposesTheNextFreeNameAndRefusesBlankAndTakenNames)
{
    ASSERT_EQ(pages.size(), 3);
    // The steps follow the order of the checks: blank name, taken name, missing parent. Each error
    // is cured before the next is provoked, so the message seen belongs to one cause.
    onShown<TDlgPgNew>("TDlgPgNew", [this](TDlgPgNew& d) {
        // 子表1 is in use, so the number moves on to 2.
        EXPECT_EQ(d.Ed->text(), QString::fromUtf8("子表2"));
        ASSERT_EQ(d.LBPgs->count(), 2); // the dialog page is no parent
        // The selection comes from the index 1 given to Execute below.
        EXPECT_EQ(d.LBPgs->currentItem()->text(), QString::fromUtf8("子表1"));
        typeOver(d.Ed, QStringLiteral(" "));
        QTest::keyClick(d.Ed, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(hooks.last()->text, QString::fromUtf8("请输入名称!"));
        typeOver(d.Ed, QString::fromUtf8("主页面"));
        QTest::keyClick(d.Ed, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(hooks.last()->text, QString::fromUtf8("名称不能与已有的页面重复!"));
        typeOver(d.Ed, QString::fromUtf8("明细"));
        QListWidget* list = d.LBPgs;
        // A click with Ctrl on the selected entry takes the selection away. The name is valid by
        // now, so only the missing parent can stop the dialog.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->currentItem()).center());
        QTest::keyClick(d.Ed, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(hooks.last()->text, QString::fromUtf8("请选择新页面所从属的页面!"));
        // Item rectangles are in viewport coordinates, which is why the click goes to the viewport
        // and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        click(d.OkBtn);
    });
    TDlgPgNew dlg;
    QString name;
    ASSERT_TRUE(dlg.Execute(pages, 1, name));
    EXPECT_EQ(name, QString::fromUtf8("明细"));
    // Execute appends the new page to the caller's list as well as to the page tree.
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pages.last()->PageName, name);
    // Under the page chosen, so sub-pages nest.
    EXPECT_EQ(pages.last()->ParentPage(), pages.at(1));
    EXPECT_EQ(pages.at(1)->PageCount(), 1);
}

TEST_F(NewPage, ADialogPageCurrentSelectsTheFirstEntryAndCancelChangesNothing)
{
    onShown<TDlgPgNew>("TDlgPgNew", [](TDlgPgNew& d) {
        // Index 2 is the dialog page, which is not offered as a parent, so the selection falls
        // back to the first row.
        EXPECT_EQ(d.LBPgs->currentRow(), 0);
        QTest::keyClick(d.Ed, Qt::Key_Escape);
    });
    TDlgPgNew dlg;
    // A recognisable value, to show that a cancelled run does not write to the name.
    QString name = QStringLiteral("x");
    EXPECT_FALSE(dlg.Execute(pages, 2, name));
    EXPECT_EQ(name, QStringLiteral("x"));
    EXPECT_EQ(pages.size(), 3);
    EXPECT_EQ(root.PageCount(), 2);
}

TEST_F(Dialogs, ThePageHostSeesKeysFirstAndResizesOnMoves)
{
    QWidget owner;
    TQelPageForm form(&owner);
    int resizes = 0;
    QList<int> keys;
    form.OnResize = [&] { ++resizes; };
    // Returning true consumes the key. Here only Delete is consumed, so a and b must still reach
    // the line edit after the handler has seen them.
    form.OnKeyDown = [&](QKeyEvent* e) {
        keys << e->key();
        return e->key() == Qt::Key_Delete;
    };
    auto* edit = new QLineEdit(&form);
    form.show();
    // Showing the form may already have reported sizes, so the move is measured against this count
    // and not against zero.
    const int shown = resizes;
    form.move(form.pos() + QPoint(30, 20));
    // Move events can still be queued, and the counter rises only once they are delivered.
    QCoreApplication::processEvents();
    EXPECT_GT(resizes, shown);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_A, Qt::Key_B, Qt::Key_Delete}));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    // A window of its own although it has a parent: the owner does not embed it.
    EXPECT_TRUE(form.isWindow());
    EXPECT_EQ(form.parentWidget(), &owner);
}

TEST_F(Dialogs, TheAboutBoxShowsTheVersion)
{
    Tfrm_About about;
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("版本信息"));
    QStringList texts;
    // Looks through all labels by text, so the check does not depend on which label carries which
    // line.
    for (QLabel* l : about.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("版本: V 2.0")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Zelquin软件打印设计器")));
    about.show();
    click(about.OkBtn);
    EXPECT_FALSE(about.isVisible());
}

// ---- Header and footer

class HeadFoot : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        setText(header, QStringLiteral("head"));
        setText(footer, QStringLiteral("foot"));
        // Header and footer start with different flags, so a dialog that mixed up the two tabs
        // would be noticed.
        footer.RuleLine = true;
    }
    // The model keeps the text as RTF, so plain text takes the way through a document in both
    // directions, using the same converters for writing and reading.
    static void setText(TQelPgHeadFoot& hf, const QString& text)
    {
        QTextDocument doc;
        doc.setPlainText(text);
        QelDocumentToHeadFoot(doc, hf);
    }
    static QString text(const TQelPgHeadFoot& hf)
    {
        QTextDocument doc;
        QelHeadFootToDocument(hf, doc);
        return doc.toPlainText();
    }
    // Clicks the tab itself, 0 for the header and 1 for the footer, so that the change handler
    // runs as it does for a user.
    static void tab(TQELpgHeadEdForm& d, int index)
    {
        QTabBar* bar = d.PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    static void typeAtEnd(TQELpgHeadEdForm& d, const QString& s)
    {
        // One editor serves both tabs and its content is exchanged on a switch, so the caret is
        // sent to the end before typing.
        d.RichEdit1->setFocus();
        QTest::keyClick(d.RichEdit1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(d.RichEdit1, s);
    }
    TQelPgHeadFoot header, footer;
};

TEST_F(HeadFoot, OkOnTheFooterTabKeepsBothTextsAndTheFlags)
{
    onShown<TQELpgHeadEdForm>("TQELpgHeadEdForm", [](TQELpgHeadEdForm& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("页眉页脚定义"));
        EXPECT_EQ(d.PageControl1->currentIndex(), 0);
        EXPECT_EQ(d.RichEdit1->toPlainText(), QStringLiteral("head"));
        EXPECT_FALSE(d.CBH3->isChecked());
        EXPECT_TRUE(d.CBF3->isChecked());
        typeAtEnd(d, QStringLiteral("er"));
        click(d.CBH1);
        tab(d, 1);
        // The same editor now shows the footer. The switch has to put the header text aside first,
        // which the return to tab 0 proves by finding "header".
        EXPECT_EQ(d.RichEdit1->toPlainText(), QStringLiteral("foot"));
        typeAtEnd(d, QStringLiteral("er"));
        click(d.CBF2);
        // The rule line was on from SetUp, so this click switches it off, while the clicks on CBH1
        // and CBF2 switch their flags on.
        click(d.CBF3);
        tab(d, 0);
        EXPECT_EQ(d.RichEdit1->toPlainText(), QStringLiteral("header"));
        tab(d, 1);
        // Typed after the last tab change, so OK must collect the text from the editor itself and
        // not rely on what was put aside on a switch.
        typeAtEnd(d, QStringLiteral("!"));
        click(d.BtnOk);
    });
    TQELpgHeadEdForm dlg;
    ASSERT_TRUE(dlg.Execute(header, footer));
    EXPECT_EQ(text(header), QStringLiteral("header"));
    EXPECT_EQ(text(footer), QStringLiteral("footer!"));
    EXPECT_TRUE(header.NotFirstPage);
    EXPECT_FALSE(header.NotLastPage);
    EXPECT_TRUE(footer.NotLastPage);
    EXPECT_FALSE(footer.RuleLine);
}

TEST_F(HeadFoot, CancelLeavesBothUnchanged)
{
    // Compares the stored bytes instead of the plain text, so even a rewrite with the same wording
    // would fail.
    const QByteArray head = header.Rtf, foot = footer.Rtf;
    onShown<TQELpgHeadEdForm>("TQELpgHeadEdForm", [](TQELpgHeadEdForm& d) {
        typeAtEnd(d, QStringLiteral("x"));
        click(d.CBH3);
        // The switch makes the dialog put the header edit aside; Cancel must still keep it away
        // from the caller's object.
        tab(d, 1);
        typeAtEnd(d, QStringLiteral("y"));
        click(d.BtnCancel);
    });
    TQELpgHeadEdForm dlg;
    EXPECT_FALSE(dlg.Execute(header, footer));
    EXPECT_EQ(header.Rtf, head);
    EXPECT_EQ(footer.Rtf, foot);
    EXPECT_FALSE(header.RuleLine);
}

TEST_F(HeadFoot, TheMacroButtonsReplaceTheSelection)
{
    setText(footer, QString());
    setText(header, QString::fromUtf8("第 X 页"));
    onShown<TQELpgHeadEdForm>("TQELpgHeadEdForm", [](TQELpgHeadEdForm& d) {
        d.RichEdit1->setFocus();
        // Two steps right from the start stand before the X, and one more with Shift selects just
        // that character. The button then replaces it and leaves the spaces around it.
        QTest::keyClick(d.RichEdit1, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(d.RichEdit1, Qt::Key_Right);
        QTest::keyClick(d.RichEdit1, Qt::Key_Right);
        QTest::keyClick(d.RichEdit1, Qt::Key_Right, Qt::ShiftModifier);
        click(d.BtnPageNo);
        tab(d, 1);
        // The footer is empty, so the two macros are inserted at the caret one behind the other,
        // without a separator.
        click(d.BtnPageCount);
        click(d.BtnDate);
        click(d.BtnOk);
    });
    TQELpgHeadEdForm dlg;
    ASSERT_TRUE(dlg.Execute(header, footer));
    EXPECT_EQ(text(header), QString::fromUtf8("第 &[页码] 页"));
    EXPECT_EQ(text(footer), QString::fromUtf8("&[总页数]&[日期]"));
}

// ---- Background picture

QString pictureFile(const QTemporaryDir& dir, int side)
{
    // The side is part of the file name, so pictures of 10 and 600 pixels can lie in the same
    // folder. The folder must outlive the use of the returned path.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("pic%1.bmp").arg(side));
    image.save(file, "BMP");
    return file;
}

TEST_F(Dialogs, BackgroundModesAndPictureSizes)
{
    QTemporaryDir dir;
    TQelBkPicEditor dlg;
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("插入背景图片"));
    dlg.show();
    EXPECT_FALSE(dlg.GBPos->isEnabled());
    struct Case {
        int mode;
        bool position;
    } cases[] = {{2, true}, {1, false}, {2, true}, {0, false}};
    // The order reaches modes 1 and 0 from mode 2, so the position box has to be switched off
    // twice and not merely stay off.
    for (const Case& c : cases) {
        dlg.cbx1->setFocus();
        // Steps one entry at a time towards the wanted mode, for example two times Down from 0 to
        // 2 and one Up from 2 to 1.
        while (dlg.cbx1->currentIndex() != c.mode)
            QTest::keyClick(dlg.cbx1, dlg.cbx1->currentIndex() < c.mode ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(dlg.GBPos->isEnabled(), c.position) << c.mode;
    }
    // Nothing to save without a picture.
    click(dlg.BtnSave);
    EXPECT_TRUE(hooks.unexpected.isEmpty());

    // The answer is queued before the click, because the file dialog opens and closes inside it.
    hooks.expect(plat::ui::Expect::file(QString(), pictureFile(dir, 10)));
    click(dlg.BtnLoad);
    EXPECT_FALSE(dlg.Picture.isEmpty());
    EXPECT_FALSE(dlg.Stretched());
    EXPECT_EQ(dlg.Image1->pixmap().size(), QSize(10, 10));
    hooks.expect(plat::ui::Expect::file(QString(), pictureFile(dir, 600)));
    click(dlg.BtnLoad);
    // The small picture above is shown at its own size; 600 pixels a side makes the preview
    // stretch.
    EXPECT_TRUE(dlg.Stretched());
    // Chosen without an extension: the editor is expected to add .bmp.
    const QString saved = dir.filePath(QStringLiteral("saved"));
    hooks.expect(plat::ui::Expect::file(QString(), saved));
    click(dlg.BtnSave);
    EXPECT_TRUE(QFile::exists(saved + QStringLiteral(".bmp")));
    click(dlg.BtnClear);
    EXPECT_TRUE(dlg.Picture.isEmpty());
    EXPECT_TRUE(hooks.verify());
}

TEST_F(Dialogs, TheBackgroundCommandIsOneUndoStep)
{
    QTemporaryDir dir;
    TQelReport page;
    buildGrid(page, 2, 2);
    page.BackgroundX = 96; // 25.4 mm
    page.BackgroundY = 0;
    TestDesigner designer;
    designer.SetReport(&page);
    // Taken after the position was set, so the undo below has to bring back 96 and not just remove
    // the picture.
    const QByteArray before = pageRecord(page);
    const QString file = pictureFile(dir, 10);
    onShown<TQelBkPicEditor>("TQelBkPicEditor", [&](TQelBkPicEditor& d) {
        // The editor works in whole millimetres, so 25.4 is shown as 25.
        EXPECT_EQ(d.edX->Value(), 25);
        EXPECT_EQ(d.cbx1->currentIndex(), 0);
        hooks.expect(plat::ui::Expect::file(QString(), file));
        click(d.BtnLoad);
        d.cbx1->setFocus();
        // End picks the last entry, mode 2, the one in which the position box is enabled.
        QTest::keyClick(d.cbx1, Qt::Key_End);
        typeOver(d.edX, QStringLiteral("10"));
        typeOver(d.edY, QStringLiteral("5"));
        click(d.BtnOk);
    });
    ASSERT_TRUE(QelEditBackground(designer));
    EXPECT_FALSE(page.Background.isEmpty());
    EXPECT_EQ(page.BackgroundMode, 2);
    // The conversion takes tenths of a millimetre, so the typed 10 mm is passed as 100 and the 5
    // mm as 50.
    EXPECT_EQ(page.BackgroundX, MMToPixelsX(100));
    EXPECT_EQ(page.BackgroundY, MMToPixelsY(50));
    EXPECT_TRUE(designer.modified);
    // Picture, mode and both coordinates change together, yet there is one repaint and one undo.
    EXPECT_EQ(designer.repaints, 1);
    EXPECT_EQ(designer.UndoCaption, QString::fromUtf8("撤消-设置背景图片"));
    designer.Undo();
    EXPECT_EQ(pageRecord(page), before);

    // Cleared on OK; Cancel changes nothing.
    onShown<TQelBkPicEditor>("TQelBkPicEditor", [&](TQelBkPicEditor& d) {
        // The undo above removed the picture, so one is loaded again to have something to clear.
        hooks.expect(plat::ui::Expect::file(QString(), file));
        click(d.BtnLoad);
        click(d.BtnOk);
    });
    ASSERT_TRUE(QelEditBackground(designer));
    onShown<TQelBkPicEditor>("TQelBkPicEditor", [&](TQelBkPicEditor& d) {
        EXPECT_FALSE(d.Picture.isEmpty());
        click(d.BtnClear);
        click(d.BtnOk);
    });
    ASSERT_TRUE(QelEditBackground(designer));
    EXPECT_TRUE(page.Background.isEmpty());
    // Counted after the successful runs, so a cancelled one must not add a step.
    const int steps = designer.UndoBuffer.Count();
    onShown<TQelBkPicEditor>("TQelBkPicEditor", [&](TQelBkPicEditor& d) { click(d.BtnCancel); });
    EXPECT_FALSE(QelEditBackground(designer));
    EXPECT_EQ(designer.UndoBuffer.Count(), steps);
}

// ---- Tips

class Tips : public Dialogs {
protected:
    // Typing over the selection replaces the prompt or the previous key, so no separate delete is
    // needed.
    void find(TQelTipForm& d, const QString& key)
    {
        d.EdFind->setFocus();
        QTest::keyClick(d.EdFind, Qt::Key_A, Qt::ControlModifier);
        typeText(d.EdFind, key);
        click(d.BtnFind);
    }
};

TEST_F(Tips, TheFirstTipFollowsTheSeed)
{
    plat::env::setRandomSeed(7);
    const int first = TQelTipForm().TipIndex();
    plat::env::setRandomSeed(7);
    EXPECT_EQ(TQelTipForm().TipIndex(), first);
    QSet<int> seen;
    // The generator goes on from the seed set above, so the 60 draws are the same in each run and
    // the spread check below cannot fail by chance.
    for (int i = 0; i < 60; ++i)
        seen << TQelTipForm().TipIndex();
    EXPECT_GT(seen.size(), 5);
    for (int i : seen)
        EXPECT_TRUE(i >= 0 && i < 11);
}

TEST_F(Tips, SearchGoesThroughTheMatchesThenSaysItIsDone)
{
    TQelTipForm d;
    d.show();
    // The prompt in the search field depends on focus changes, which need an active window.
    QApplication::setActiveWindow(&d);
    EXPECT_EQ(d.EdFind->text(), QString::fromUtf8("在这里输入关键字进行查找"));
    // The prompt is still in the field and must not be taken for a keyword.
    click(d.BtnFind);
    EXPECT_EQ(hooks.last()->text, QString::fromUtf8("请输入要查找的关键字!"));
    EXPECT_EQ(hooks.last()->caption, QString::fromUtf8("提示"));

    find(d, QString::fromUtf8("单元格"));
    // Tip numbers counted from 1. The dialog opens on a random tip, yet the first match is tip 1,
    // so a new search begins at the start of the list.
    QList<int> found{d.TipIndex() + 1};
    for (int i = 0; i < 4; ++i) {
        click(d.BtnFindNext);
        found << d.TipIndex() + 1;
    }
    EXPECT_EQ(found, (QList<int>{1, 3, 4, 6, 11}));
    EXPECT_EQ(d.TitleLabel->text(), QString::fromUtf8("设置数字和日期的显示格式"));
    hooks.messages.clear();
    // Past the last match the search neither wraps nor moves: the second click gives the same
    // message and tip 11 stays, index 10.
    click(d.BtnFindNext);
    click(d.BtnFindNext);
    ASSERT_EQ(hooks.messages.size(), 2u);
    for (const plat::ui::Message& m : hooks.messages) {
        EXPECT_EQ(m.text, QString::fromUtf8("查找关键字[单元格]完成。"));
        EXPECT_EQ(m.caption, QString::fromUtf8("信息"));
    }
    EXPECT_EQ(d.TipIndex(), 10);

    // Typed in lower case to show that the search ignores case.
    find(d, QStringLiteral("apppath"));
    EXPECT_EQ(d.TipIndex(), 9);
    EXPECT_TRUE(d.Memo->toPlainText().startsWith(QStringLiteral("AppPath()")));

    hooks.messages.clear();
    // A key without a match leaves the tip of the previous search on display.
    find(d, QStringLiteral("zzz"));
    EXPECT_EQ(hooks.last()->text, QString::fromUtf8("查找完成，没有找到相应的信息。"));
    EXPECT_EQ(d.TipIndex(), 9);

    // Leaving the field empty brings the prompt back.
    d.EdFind->setFocus();
    QTest::keyClick(d.EdFind, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(d.EdFind, Qt::Key_Delete);
    // Moving the focus to another button is what restores the prompt; emptying the field alone is
    // not the trigger tested here.
    d.BtnPrior->setFocus();
    EXPECT_EQ(d.EdFind->text(), QString::fromUtf8("在这里输入关键字进行查找"));
}

TEST_F(Tips, PagingStopsAtBothEnds)
{
    TQelTipForm d;
    d.show();
    d.ShowTip(1);
    click(d.BtnPrior);
    EXPECT_EQ(d.TipIndex(), 0);
    EXPECT_EQ(d.TitleLabel->text(), QString::fromUtf8("对单元格的微调操作"));
    EXPECT_FALSE(d.BtnPrior->isEnabled());
    EXPECT_TRUE(d.BtnNext->isEnabled());
    d.ShowTip(9);
    click(d.BtnNext);
    EXPECT_EQ(d.TipIndex(), 10);
    EXPECT_FALSE(d.BtnNext->isEnabled());
    // The last of the 11 tips has index 10, so 11 is out of range and the display stays on the
    // last tip.
    d.ShowTip(11);
    EXPECT_EQ(d.TipIndex(), 10);
    d.ShowTip(8);
    EXPECT_EQ(d.TitleLabel->text(), QString::fromUtf8("关于\"#页码\"和\"#总页数\"变量"));
}

// The header and footer editor as shown, saved when QEL_SHOTS_DIR names a
// folder.
TEST_F(HeadFoot, Screenshot)
{
    const QString shots = qEnvironmentVariable("QEL_SHOTS_DIR");
    if (shots.isEmpty()) GTEST_SKIP() << "QEL_SHOTS_DIR not set";
    setText(header, QString::fromUtf8("销售清单  第&[页码]页 共&[总页数]页"));
    onShown<TQELpgHeadEdForm>("TQELpgHeadEdForm", [&](TQELpgHeadEdForm& d) {
        // Gives the window time to be laid out and painted before it is grabbed.
        QTest::qWait(50);
        d.grab().save(QDir(shots).filePath(QStringLiteral("headfoot.png")));
        click(d.BtnCancel);
    });
    TQELpgHeadEdForm dlg;
    dlg.Execute(header, footer);
}

} // namespace
