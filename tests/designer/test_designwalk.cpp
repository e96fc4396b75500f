// A walk through the designer from an empty document, driven like a clerk
// drives it: page setup, header and footer, merges, borders, a data field
// dropped from the field list, a number format and fonts; every grid step
// undone and redone; then saved, previewed and printed to a PDF.
#include "../report/pagefixture.h"
#include "testdesigner.h"
#include "designer/dialogs/qelpgheaded.h"
#include "designer/qeldesignform.h"
#include "designer/qelfieldlist.h"
#include "designer/qelformatform.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "report/cells/qelcellkinds.h"
#include "report/data/dataset.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/output/qelpgopt.h"
#include "report/output/qelpreview.h"
#include "report/output/qelprintjob.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Goes through a QTextDocument so that a comparison sees characters alone, without fonts or
// alignment. A page number field stays in the text as its placeholder &[页码].
QString plainText(const TQelPgHeadFoot& hf)
{
    QTextDocument doc;
    QelHeadFootToDocument(hf, doc);
    return doc.toPlainText();
}

// Chinese text comes from the input method.
void typeText(QWidget* w, const QString& text)
{
    QInputMethodEvent ime;
    ime.setCommitString(text);
    QApplication::sendEvent(w, &ime);
}

// Clicks the middle of the tab's own rectangle, so the page changes through the tab bar's mouse
// handling and not by setting an index.
void clickTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// The text must match exactly one item. ASSERT_EQ returns from this helper alone: the caller goes
// on after a miss, with the failure recorded. The item is scrolled into view first because the
// click goes to a viewport position, where an item outside the view cannot be hit.
void clickItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

// Holds one report, its data set and the designer open on them, plus helpers that act through
// mouse and keyboard events. The report is a member declared before the form, and TearDown drops
// the form first, so the form does not outlive the report it was given.
class DesignWalk : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        QelRegisterCellKinds();
        InstallReportParser();
        // Without the variable this is empty, and shot() then does nothing.
        shots = qEnvironmentVariable("CORVANE_SHOTS");
        if (!shots.isEmpty()) QDir().mkpath(shots);
        data.addField(u"名称"_s);
        data.addField(u"金额"_s, QString(), rpt::QelFieldKind::Number);
        // Values follow the order of addField: name, then amount. The 1234.5 comes back in the PDF
        // check as 1,234.50.
        data.append(QVariantList{u"红富士苹果"_s, 1234.5});
        report.DataList().AddDataSet(u"单据"_s, &data);
        form = std::make_unique<TQelDesignForm>();
        form->SetReport(&report);
        form->resize(1280, 800);
        form->show();
        // The helpers compute mouse positions from the laid-out window. A failed assertion here
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        // The hook belongs to the class and not to a form, so what a drag left in it would still
        // be there for the next test.
        TQelWorkSpace::DragSourceHook() = nullptr;
        form.reset();
        PageFixture::TearDown();
    }

    TQelWorkSpace& ws() { return *form->WorkSpace; }
    // The column is an index into the row's own list and shifts with merges: once row 0 is merged
    // it has just cell 0. The cell is looked up at each call, so no pointer is kept across a
    // command that may rebuild the row.
    TQelReportCell* cell(int r, int c) { return report.Rows[r]->Cells[c]; }
    // The cell rectangle is in page coordinates and the mouse events need widget coordinates. It
    // is worked out anew each time, as merges change the rectangles.
    QPoint at(int r, int c) { return ws().ToControl(cell(r, c)->CellRect).center(); }

    // The cells from the first to the last, by a drag with the left button.
    void select(int r1, int c1, int r2, int c2)
    {
        // Both points are taken before the press, so nothing the press does can shift the target.
        // With equal corners, as in select(0, 0, 0, 0), this selects the one cell.
        const QPoint from = at(r1, c1), to = at(r2, c2);
        QTest::mousePress(&ws(), Qt::LeftButton, {}, from);
        // A move has no button of its own, hence NoButton first; the LeftButton after it says the
        // button is held, which makes the move a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), ws().mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&ws(), &move);
        QTest::mouseRelease(&ws(), Qt::LeftButton, {}, to);
    }
    // The action must be on the given bar: widgetForAction returns null for an action that is not.
    void click(QToolBar* bar, QAction* a) { QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton); }

    // Types a text into the cell text bar for the clicked cell.
    void type(int r, int c, const QString& text)
    {
        // Selecting the cell first points the text bar at it. Selecting all of the bar's text then
        // makes the committed text replace the old one instead of joining it.
        select(r, c, r, c);
        QLineEdit* box = form->CellTextBox;
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        typeText(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // One grid command: one step under its name; Undo gives the page's
    // bytes back, Redo the changed ones.
    void step(const QString& name, const std::function<void()>& run)
    {
        // Names the step in each failure message, since every step runs through the same lines.
        SCOPED_TRACE(name.toStdString());
        const int steps = form->UndoBuffer.Count();
        const QByteArray before = pageRecord(report);
        run();
        const QByteArray after = pageRecord(report);
        // A command that changed nothing would make the undo and redo comparisons below pass
        // without proving anything.
        EXPECT_NE(after, before);
        EXPECT_EQ(form->UndoBuffer.Count(), steps + 1);
        EXPECT_EQ(form->UndoBtn->toolTip(), u"撤消-"_s + name);
        click(form->EditBar, form->UndoBtn);
        EXPECT_EQ(pageRecord(report), before);
        EXPECT_EQ(form->RedoCmd->text(), u"重复-"_s + name);
        // The redo is also what leaves the change in place for the next step, so the walk builds
        // on the result of each command.
        click(form->EditBar, form->RedoBtn);
        EXPECT_EQ(pageRecord(report), after);
        // Counts the commands run here; the end of the walk compares it with the undo buffer and
        // uses it as the number of undos and redos.
        ++walked;
    }

    void shot(QWidget* w, const QString& name)
    {
        if (shots.isEmpty()) return;
        // Runs the event loop for a moment so that pending layout and painting are done before the
        // grab.
        QTest::qWait(50);
        EXPECT_TRUE(w->grab().save(shots + u"/"_s + name + u".png"_s));
    }

    TQelReport report;
    rpt::QelMemDataSet data{u"单据"_s};
    std::unique_ptr<TQelDesignForm> form;
    QString shots;
    int walked = 0;
};

TEST_F(DesignWalk, FromAnEmptyTemplateToAPrintedPage)
{
    // The empty document: 8 cells by 6 rows on portrait A4.
    ASSERT_EQ(report.Rows.size(), 6);
    for (TQelReportLine* row : std::as_const(report.Rows))
        ASSERT_EQ(row->Cells.size(), 8);
    EXPECT_EQ(report.PaperSize, 9);
    EXPECT_EQ(report.Orientation, 0);
    shot(form.get(), u"walk-1-empty"_s);

    // 文件 > 页面设置: landscape.
    hooks.onWindow(u"TQELPgOptForm"_s, [this](QDialog* d) {
        // The hook gets the dialog before it is shown, so it shows it, works it, and returns the
        // result that the OK button set.
        auto* f = static_cast<TQELPgOptForm*>(d);
        f->show();
        // A radio button reacts on its indicator and text, not on its whole width, so the click
        // goes near the left edge and not to the centre.
        QTest::mouseClick(f->RB2, Qt::LeftButton, {}, QPoint(6, f->RB2->height() / 2));
        shot(f, u"walk-pagesetup"_s);
        QTest::mouseClick(f->OkBtn, Qt::LeftButton);
        return f->result();
    });
    form->PageSetupCmd->trigger();
    EXPECT_EQ(report.Orientation, 1);
    EXPECT_EQ(report.PaperSize, 9);
    // Tenths of a millimetre: A4 is 210 by 297 mm, and landscape swaps the sides to 2970 by 2100
    // while the paper size stays 9.
    EXPECT_EQ(report.PaperWidth, 2970);
    EXPECT_EQ(report.PaperHeight, 2100);

    // 文件 > 页眉页脚: the page number in both, through "插入页码".
    hooks.onWindow(u"TQELpgHeadEdForm"_s, [this](QDialog* d) {
        auto* f = static_cast<TQELpgHeadEdForm*>(d);
        f->show();
        f->RichEdit1->setFocus();
        typeText(f->RichEdit1, u"商品清单 第"_s);
        // The field goes in at the cursor, so the text typed before and after it ends up around
        // it: 第&[页码]页, printed as 第1页.
        QTest::mouseClick(f->BtnPageNo, Qt::LeftButton);
        typeText(f->RichEdit1, u"页"_s);
        // One editor serves both tabs. After this click RichEdit1 holds the footer, and it needs
        // the focus back from the tab bar.
        clickTab(f->PageControl1, 1);
        f->RichEdit1->setFocus();
        typeText(f->RichEdit1, u"页码 "_s);
        QTest::mouseClick(f->BtnPageNo, Qt::LeftButton);
        shot(f, u"walk-headfoot"_s);
        QTest::mouseClick(f->BtnOk, Qt::LeftButton);
        return f->result();
    });
    form->HeaderFooterCmd->trigger();
    EXPECT_EQ(plainText(report.Header), u"商品清单 第&[页码]页"_s);
    EXPECT_EQ(plainText(report.Footer), u"页码 &[页码]"_s);
    // Page setup and header/footer add no undo step. The count starts from 0 here, which the
    // comparison with walked at the end relies on.
    EXPECT_EQ(form->UndoBuffer.Count(), 0);

    // The title over the whole first row, bold and centred.
    step(u"合并单元格"_s, [this] {
        select(0, 0, 0, 7);
        click(form->FormatBar, form->MergeBtn);
    });
    ASSERT_EQ(report.Rows[0]->Cells.size(), 1);
    type(0, 0, u"商品清单"_s);
    EXPECT_EQ(cell(0, 0)->GetText(), u"商品清单"_s);
    step(u"设置字体样式"_s, [this] {
        select(0, 0, 0, 0);
        click(form->FormatBar, form->BoldBtn);
    });
    EXPECT_EQ(cell(0, 0)->LogFont.Weight, 700);
    step(u"设置对齐方式"_s, [this] {
        select(0, 0, 0, 0);
        click(form->FormatBar, form->HAlignBtns[1]);
    });
    EXPECT_EQ(cell(0, 0)->HAlign, 1);

    // Column titles, and the record's fields dropped from the field list
    // under them.
    type(1, 0, u"名称"_s);
    type(1, 1, u"金额"_s);
    // The list must be open before FieldList() is dereferenced, and the reference is used only
    // until the list is closed again below.
    form->ShowFieldList(true);
    TQelInsFieldsForm& list = *form->FieldList();
    ASSERT_EQ(list.DatasetsLB->count(), 1);
    clickItem(list.DatasetsLB, u"单据"_s);
    const auto drop = [&](const QString& field, int r, int c) {
        clickItem(list.FieldsLB, field);
        EXPECT_TRUE(DragField(list, &ws(), at(r, c)));
    };
    drop(u"名称"_s, 2, 0);
    drop(u"金额"_s, 2, 1);
    // A dropped field becomes a formula of data set and field name, and the last target is left
    // selected.
    EXPECT_EQ(cell(2, 0)->GetText(), u"=单据.名称"_s);
    EXPECT_EQ(cell(2, 1)->GetText(), u"=单据.金额"_s);
    EXPECT_EQ(ws().Selection, QList<TQelReportCell*>{cell(2, 1)});
    form->ShowFieldList(false);

    // 表格 > 单元格属性: the amount as a number with thousands.
    hooks.onWindow(u"TQELFormatForm"_s, [this](QDialog* d) {
        auto* f = static_cast<TQELFormatForm*>(d);
        f->show();
        clickItem(f->CellClasses, u"数值"_s);
        clickItem(f->FormatItems, u",0.00"_s);
        const char* names[5] = {"1-kind", "2-align", "3-font", "4-borders", "5-fill"};
        // Runs backwards so that the dialog ends on its first tab, and not at all without a
        // picture folder. The names are in tab order.
        for (int i = 4; i >= 0 && !shots.isEmpty(); --i) {
            clickTab(f->Tabs, i);
            shot(f, u"walk-format-"_s + QString::fromLatin1(names[i]));
        }
        QTest::mouseClick(f->BtnOk, Qt::LeftButton);
        return f->result();
    });
    step(u"设置单元格属性"_s, [this] {
        select(2, 1, 2, 1);
        form->CellPropsCmd->trigger();
    });
    // The cell is fetched again after the command; its class has changed while its formula is
    // kept.
    EXPECT_EQ(cell(2, 1)->ClassName(), "TQELNumeric");
    EXPECT_EQ(cell(2, 1)->DisplayFormat, u",0.00"_s);
    EXPECT_EQ(cell(2, 1)->GetText(), u"=单据.金额"_s);

    // A note over two rows and two cells at the right of the record.
    step(u"合并单元格"_s, [this] {
        select(1, 6, 2, 7);
        form->MergeCmd->trigger();
    });
    // A block of two by two: each row gives up one of its 8 cells, and the lower row's remaining
    // cell is listed in Merged of the upper one.
    EXPECT_EQ(report.Rows[1]->Cells.size(), 7);
    EXPECT_EQ(report.Rows[2]->Cells.size(), 7);
    EXPECT_EQ(cell(1, 6)->Merged, QList<TQelReportCell*>{cell(2, 6)});
    type(1, 6, u"备注"_s);

    // Lines: none under the table and round the title but one beneath it;
    // the table keeps the new cells' lines.
    step(u"设置边框"_s, [this] {
        select(3, 0, 5, 7);
        click(form->EditBar, form->NoBordersBtn);
    });
    step(u"设置边框"_s, [this] {
        select(0, 0, 0, 0);
        click(form->EditBar, form->NoBordersBtn);
    });
    step(u"设置边框"_s, [this] {
        select(0, 0, 0, 0);
        // Selecting the title again must show the button unchecked after the step before, so that
        // the click sets the line.
        EXPECT_FALSE(form->BottomBorderBtn->isChecked());
        click(form->EditBar, form->BottomBorderBtn);
    });
    const auto lines = [this](int r, int c) {
        QString s;
        for (int side = sdLeft; side <= sdBottom; ++side)
            s += cell(r, c)->GetBorder(side).Style == lsNone ? u'-' : u'x';
        return s;
    };
    EXPECT_EQ(lines(0, 0), u"---x"_s); // left, top, right, bottom
    EXPECT_EQ(lines(1, 0), u"xxxx"_s);
    EXPECT_EQ(lines(1, 6), u"xxxx"_s);
    // Row 2 touches the cleared rows 3 to 5 and still has its bottom line: clearing borders
    // changes the selected cells and not their neighbours.
    EXPECT_EQ(lines(2, 3), u"xxxx"_s);
    EXPECT_EQ(lines(4, 4), u"----"_s);

    // All steps undone give the page as set up; redone, the walked page.
    const QByteArray walkedPage = pageRecord(report);
    // Eight steps by now. Typed texts and dropped fields did not go through step(), so equal
    // counts also show that they add no undo entry.
    ASSERT_EQ(form->UndoBuffer.Count(), walked);
    for (int i = 0; i < walked; ++i)
        form->UndoCmd->trigger();
    EXPECT_FALSE(form->UndoCmd->isEnabled());
    EXPECT_EQ(cell(0, 0)->Merged.size(), 0);
    for (int i = 0; i < walked; ++i)
        form->RedoCmd->trigger();
    EXPECT_FALSE(form->RedoCmd->isEnabled());
    EXPECT_EQ(pageRecord(report), walkedPage);
    select(2, 1, 2, 1);
    form->ScrollBox->verticalScrollBar()->setValue(0); // a drag selection scrolls
    form->ScrollBox->horizontalScrollBar()->setValue(0);
    shot(form.get(), u"walk-2-designed"_s);
    if (!shots.isEmpty()) {
        // popup() returns at once, where exec() would wait for a choice and the picture could not
        // be taken.
        form->TableMenu->popup(form->mapToGlobal(QPoint(120, 30)));
        shot(form->TableMenu, u"walk-3-table-menu"_s);
        form->TableMenu->hide();
    }

    // Saved into the template store's field.
    MemoryBlob store;
    report.BlobField = &store;
    click(form->EditBar, form->SaveBtn);
    EXPECT_EQ(store.posts, 1);
    EXPECT_FALSE(form->GetModified());

    // Previewed: one page; the designer gets its page back.
    QString label;
    hooks.onWindow(u"TQelPreviewForm"_s, [&](QDialog* d) {
        auto* f = static_cast<TQelPreviewForm*>(d);
        f->show();
        QElapsedTimer t;
        t.start();
        // The page total comes in through the event loop, so events are handled in slices of at
        // most 20 ms until the label no longer says zero pages.
        while (f->PageLabel()->text().contains(u"共0页"_s))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        label = f->PageLabel()->text().trimmed();
        f->resize(1280, 800);
        shot(f, u"walk-4-preview"_s);
        return 0;
    });
    form->PreviewReport();
    EXPECT_EQ(label, u"第1页/共1页"_s);
    // The preview must leave the designed page byte for byte as it was and give the surface back
    // to it.
    EXPECT_EQ(pageRecord(report), walkedPage);
    EXPECT_EQ(ws().Page(), &report);

    // Printed from the stored bytes through the engine into a PDF.
    if (!QelPrinter().IsVirtual()) GTEST_SKIP() << "a printer is installed";
    // A second report built from the saved bytes alone, so the data set has to be added to it
    // again before Prepare.
    TQelReport stored;
    ASSERT_TRUE(stored.LoadFromBlob(store.bytes));
    stored.DataList().AddDataSet(u"单据"_s, &data);
    stored.Prepare();
    TQelStorePageList pages(stored.PreparedPages);
    ASSERT_EQ(pages.Count(), 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"walk.pdf"_s);
    ASSERT_TRUE(QelPrintPages(stored, pages, 0, 0, 1, pdf));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read as Latin-1, each byte becomes one character, so the binary parts of the PDF cannot
    // upset the match.
    const QRegularExpressionMatch box =
        QRegularExpression(u"/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"_s).match(QString::fromLatin1(file.readAll()));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble()); // landscape

    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    // A program that cannot be started also makes waitForFinished return false, so a missing
    // pdftotext skips the text checks instead of failing them.
    if (!text.waitForFinished(-1) || text.exitCode() != 0) GTEST_SKIP() << "pdftotext not available";
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& s : {u"商品清单 第1页"_s, u"页码 1"_s, u"名称"_s, u"金额"_s, u"备注"_s, u"红富士苹果"_s,
                             u"1,234.50"_s})
        EXPECT_TRUE(out.contains(s)) << s.toStdString() << "\n" << out.toStdString();
    // A page number field that was not replaced would still show its opening &[ here.
    EXPECT_FALSE(out.contains(u"&["_s)) << out.toStdString();

    // CORVANE_SHOTS=<folder> keeps the PDF and its picture.
    if (!shots.isEmpty()) {
        // QFile::copy does not overwrite, so the PDF of an earlier run has to go first.
        QFile::remove(shots + u"/walk.pdf"_s);
        QFile::copy(pdf, shots + u"/walk.pdf"_s);
        QProcess render;
        render.start(u"pdftoppm"_s, {u"-r"_s, u"80"_s, u"-png"_s, pdf, shots + u"/walk-5-pdf"_s});
        EXPECT_TRUE(render.waitForFinished(-1));
    }
}

} // namespace
