// A template designed from the print front end as a clerk does it: F7, a
// text object from the palette, a cell changed in place by keys, "是" on
// closing; the next print shows both.

#include "../support/fixture.h"
#include "../support/scopedui.h"
#include "../report/pdfwords.h"
#include "../designer/testdesigner.h"
#include "printwindows.h"
#include "common/printrequest.h"
#include "designer/qeldesignerui.h"
#include "designer/qeldesignform.h"
#include "designer/qeleditorform.h"
#include "designer/qelfieldlist.h"
#include "designer/qelinspform.h"
#include "designer/qelsyntaxmemo.h"
#include "designer/qeltoolbars.h"
#include "designer/qelworkspace.h"
#include "platform/stringgrid.h"
#include "report/common/qelsettings.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelprinter.h"
#include "report/output/qelpreview.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelprogress.h"
#include "report/output/qelreportctrl.h"
#include "report/styles/qelstyles.h"
#include "shell/printfrm.h"
#include "platform/utf8.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QScrollArea>
#include <QWindow>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Typed key by key, Chinese characters as an input method sends them.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Shows the window as exec() shows it: modal for the whole program.
void showModally(QWidget* w)
{
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
}

// A click and keys as the window system gives them: into the widget's
// window, which a modal window may block.
void clickThrough(QWidget* w, QPoint p)
{
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, p));
}
void keyThrough(QWidget* w, Qt::Key key)
{
    QTest::keyClick(w->window()->windowHandle(), key);
}
void clickItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    clickThrough(list->viewport(), list->visualItemRect(found.first()).center());
}

class PrintDesign : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        InstallReportParser();
        QelRegisterStyles();
        ui.emplace();
        state->CurrentUserName = u8("张会计");
    }
    void TearDown() override
    {
        ui.reset();
        ProgramFixture::TearDown();
    }
    std::optional<ScopedUiOf<TQelDesignerUi>> ui;

    static TQelReportCell* cellWithText(TQelReport& page, const QString& text)
    {
        for (TQelReportLine* row : std::as_const(page.Rows))
            for (TQelReportCell* cell : std::as_const(row->Cells))
                if (cell->GetText() == text) return cell;
        return nullptr;
    }

    // A cell edited as an author does: a click selects it, Enter opens the
    // editor, the text goes at its end, a click below leaves it.
    static void typeInCell(TQelDesignForm* form, TQelReportCell* cell, const QString& text)
    {
        TQelWorkSpace* surface = form->WorkSpace;
        const QPoint at = surface->ToControl(cell->CellRect).center();
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
        QTest::keyClick(surface, Qt::Key_Return);
        if (QWidget* editor = surface->Editor()) {
            QTest::keyClick(editor, Qt::Key_End);
            typeText(editor, text);
        }
        QTest::mouseClick(surface, Qt::LeftButton, {}, at + QPoint(0, 60));
    }

    // Where the clerk left the inspector and the field list last time.
    static void storeToolPlaces()
    {
        const struct {
            const char* key;
            QRect r;
        } places[] = {{"Form\\TQelInspForm", {930, 140, 340, 400}}, {"Form\\TQelInsFieldsForm", {930, 550, 340, 220}}};
        for (const auto& p : places) {
            const QString key = QString::fromLatin1(p.key);
            QelRegSetValue(key, QStringLiteral("XPosition"), p.r.x());
            QelRegSetValue(key, QStringLiteral("YPosition"), p.r.y());
            QelRegSetValue(key, QStringLiteral("Width"), p.r.width());
            QelRegSetValue(key, QStringLiteral("Height"), p.r.height());
        }
    }

    // The designer with its tool windows where they float over it.
    static void saveShot(TQelDesignForm* form, const QString& file)
    {
        QPixmap shot = form->grab();
        QPainter p(&shot);
        for (QWidget* w : {static_cast<QWidget*>(form->Inspector), static_cast<QWidget*>(form->FieldList())})
            if (w && w->isVisible()) p.drawPixmap(w->geometry().topLeft() - form->geometry().topLeft(), w->grab());
        p.end();
        shot.save(file);
    }
};

TEST_F(PrintDesign, ADesignedChangeIsSavedAndPrinted)
{
    plat::StringGrid g;
    fillAppleLine(g);
    PrintRequest req = buyBillRequest(g);
    const QString pdf = path(QStringLiteral("designed.pdf"));

    storeToolPlaces();

    bool inserted = false, typed = false;
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        auto* f = static_cast<TPrintFrm*>(d);
        d->show();
        QTest::keyClick(d, Qt::Key_F7);
        f->PdfFileName = pdf;
        f->XBtnPrint->click();
        return int(QDialog::Accepted);
    });
    hooks.onWindow(QStringLiteral("TQelEditorForm"), [&](QDialog* d) {
        typeText(static_cast<TQelEditorForm*>(d)->M1, u8("加急件"));
        return 1;
    });
    hooks.onWindow(QStringLiteral("TQelDesignForm"), [&](QDialog* d) {
        auto* form = static_cast<TQelDesignForm*>(d);
        showAtWorkingSize(d);
        TQelWorkSpace* surface = form->WorkSpace;
        const int objects = int(form->Page->Objects.size());

        // The palette's "普通文本", then a click on the page; a double click
        // types its text in the editor.
        QTest::mouseClick(form->TextBtn, Qt::LeftButton);
        const QPoint at = surface->ToControl(TQelRect{420, 20, 421, 21}).center();
        QMouseEvent hover(QEvent::MouseMove, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::NoButton, {});
        QCoreApplication::sendEvent(surface, &hover);
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
        inserted = int(form->Page->Objects.size()) == objects + 1;
        QTest::mouseDClick(surface, Qt::LeftButton, {}, at + QPoint(4, 4));

        // The title cell: selected by a click, Enter edits it in place.
        TQelReportCell* title = cellWithText(*form->Report, u8("进货单"));
        if (title) {
            QTest::mouseClick(surface, Qt::LeftButton, {}, surface->ToControl(title->CellRect).center());
            QTest::keyClick(surface, Qt::Key_Return);
            if (QWidget* editor = surface->Editor()) {
                QTest::keyClick(editor, Qt::Key_End);
                typeText(editor, u8("复核"));
            }
            // A click elsewhere leaves the editor.
            QTest::mouseClick(surface, Qt::LeftButton, {}, surface->ToControl(title->CellRect).center() + QPoint(0, 60));
            typed = title->GetText() == u8("进货单复核");
        }
        const QString shots = qEnvironmentVariable("CORVANE_SHOTS");
        if (!shots.isEmpty()) saveShot(form, shots + QStringLiteral("/designer-buybill.png"));
        d->close(); // the title bar's close button
        return d->result();
    });
    hooks.expect(plat::ui::Expect::question(u8("退出前保存当前的报表文档吗?"), plat::ui::Yes));
    RunPrintFrm(nullptr, req);
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(inserted);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(QFileInfo::exists(pdf));
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    const QString out = pdfText(pdf);
    for (const char* s : {"进货单复核", "加急件", "红富士苹果", "JH-2024-03-05-0001"})
        EXPECT_TRUE(out.contains(u8(s))) << s << "\n" << out.toStdString();
}

// The designer opened with the print window's button, both modal as the
// program shows them: its inspector and field list lie above it and answer
// the mouse and keys. A property typed in the inspector, the page script
// edited from it and a field dropped from the list reach the template.
TEST_F(PrintDesign, ToolWindowsOfTheDesignerFromPrintingTakeInput)
{
    plat::StringGrid g;
    fillAppleLine(g);
    PrintRequest req = buyBillRequest(g);
    storeToolPlaces();

    int designs = 0;
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        auto* f = static_cast<TPrintFrm*>(d);
        d->setWindowState(Qt::WindowNoState);
        d->resize(1280, 800);
        showModally(d);
        clickThrough(f->XBtnDesign, f->XBtnDesign->rect().center());
        return int(QDialog::Rejected);
    });
    hooks.onWindow(QStringLiteral("TQelEditorForm"), [&](QDialog* d) {
        auto* f = static_cast<TQelEditorForm*>(d);
        showModally(d);
        QTest::keyClicks(f->ScriptEditor, QStringLiteral("x := 1;"));
        clickThrough(f->OkBtn, f->OkBtn->rect().center());
        return d->result();
    });
    hooks.onWindow(QStringLiteral("TQelDesignForm"), [&](QDialog* d) {
        ++designs;
        auto* form = static_cast<TQelDesignForm*>(d);
        showModally(d);
        QTest::qWait(20);
        TQelInspForm* insp = form->Inspector;
        TQelInsFieldsForm* fields = form->FieldList();
        [&] {
            ASSERT_TRUE(insp->isVisible());
            ASSERT_NE(fields, nullptr);
            ASSERT_TRUE(fields->isVisible());
        }();
        if (!fields) return int(QDialog::Rejected);
        // Floating above the designer, which the window manager keeps so.
        for (QWidget* w : {static_cast<QWidget*>(insp), static_cast<QWidget*>(fields)}) {
            EXPECT_TRUE(w->windowHandle() && w->windowHandle()->transientParent() == d->windowHandle());
        }

        // The page's rows: a click on "Columns", "2" and Enter.
        const auto rowOf = [&](const QString& name) {
            for (int i = 0; i < insp->RowCount(); ++i)
                if (insp->RowName(i) == name) return i;
            return -1;
        };
        const auto clickRow = [&](const QString& name) {
            const int row = rowOf(name);
            insp->Box->ensureVisible(20, row * insp->RowHeight + insp->RowHeight / 2);
            clickThrough(insp->PaintBox1, QPoint(20, row * insp->RowHeight + insp->RowHeight / 2));
            EXPECT_EQ(insp->CurrentRow, row) << name.toStdString();
        };
        clickRow(QStringLiteral("Columns"));
        keyThrough(insp, Qt::Key_Backspace);
        QTest::keyClick(insp->windowHandle(), '2');
        keyThrough(insp, Qt::Key_Return);
        EXPECT_EQ(form->Report->Columns, 2);

        // "打印前事件": its button opens the script editor.
        clickRow(QStringLiteral("OnBeforePrint"));
        clickThrough(insp->EditBtn, insp->EditBtn->rect().center());
        EXPECT_EQ(form->Report->PageScript,
                  (QStringList{QStringLiteral("begin"), QStringLiteral("  x := 1;"), QStringLiteral("end")}));

        // A field of the bill's lines dropped onto the title cell.
        clickItem(fields->DatasetsLB, u8("表体字段"));
        clickItem(fields->FieldsLB, u8("商品名称"));
        EXPECT_EQ(fields->FieldsLB->currentItem() ? fields->FieldsLB->currentItem()->text() : QString(),
                  u8("商品名称"));
        TQelReportCell* title = cellWithText(*form->Report, u8("进货单"));
        if (title) {
            EXPECT_TRUE(DragField(*fields, form->WorkSpace, form->WorkSpace->ToControl(title->CellRect).center()));
            EXPECT_EQ(title->GetText(), u8("=表体字段.商品名称"));
        }
        hooks.expect(plat::ui::Expect::question(u8("退出前保存当前的报表文档吗?"), plat::ui::No));
        d->close();
        return d->result();
    });
    RunPrintFrm(nullptr, req);
    EXPECT_EQ(designs, 1);
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();
}

// The designer opened from the print window (F7) shows the delivered bill
// laid out for the bill's data, as the print window prints it, and previews
// and prints it so: an edited title and a text typed beside the header's
// pairs both print.
TEST_F(PrintDesign, PreviewAndPrintFromTheDesignerFitTheDeliveredBill)
{
    QelSystemPrinter();
    if (QelPrinter().InstalledCount() > 0) GTEST_SKIP() << "a printer is installed";
    plat::StringGrid g;
    g.setColCount(6);
    g.setRowCount(3);
    const char* cells[][6] = {{"序号", "商品编号", "商品名称", "数量", "单价", "金额"},
                              {"1", "0001", "红富士苹果", "10", "3.5", "35"},
                              {"2", "0002", "雪花梨", "4", "2.25", "9"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            g.setCell(c, r, u8(cells[r][c]));
    db().exec(QStringLiteral("insert into b_btype(typeid, parid, usercode, fullname, artotal, aptotal) "
                             "values('0000100001', '00000', 'S01', ?, 0, 30)"),
              {u8("华联超市")});
    PrintRequest req = buyBillRequest(g);
    req.pairs.emplace_back(u8("进货单位"), u8("华联超市"));
    req.partnerKind = QStringLiteral("Ap");
    req.partnerId = QStringLiteral("0000100001");
    const QString pdf = path(QStringLiteral("designer.pdf"));

    QStringList shown;
    QString label;
    bool laidOut = false;
    hooks.onWindow(QStringLiteral("TPrintFrm"), [&](QDialog* d) {
        d->show();
        QTest::keyClick(d, Qt::Key_F7);
        return int(QDialog::Accepted);
    });
    hooks.onWindow(QStringLiteral("TQelPreviewForm"), [&](QDialog* d) {
        auto* form = static_cast<TQelPreviewForm*>(d);
        d->resize(1280, 800);
        d->show();
        waitForPreviewPages(form);
        label = form->PageLabel()->text().trimmed();
        for (TQelReportLine* row : std::as_const(form->Preview()->Control()->Page()->Rows))
            for (TQelReportCell* cell : std::as_const(row->Cells))
                if (!cell->GetText().isEmpty()) shown << cell->GetText();
        QTest::mouseClick(form->Button(QStringLiteral("CloseBtn")), Qt::LeftButton);
        return d->result();
    });
    hooks.onWindow(QStringLiteral("TQelDesignForm"), [&](QDialog* d) {
        auto* form = static_cast<TQelDesignForm*>(d);
        showAtWorkingSize(d);
        // The bill as it prints: its fields laid out, no marks to fit.
        laidOut = !cellWithText(*form->Report, u8("'表头字段.*")) && !cellWithText(*form->Report, u8("'表体字段.*")) &&
                  cellWithText(*form->Report, u8("'表体字段.商品名称")) && cellWithText(*form->Report, u8("单据编号："));
        TQelReportCell* title = cellWithText(*form->Report, u8("进货单"));
        TQelReportCell* pair = cellWithText(*form->Report, u8("单据编号："));
        if (!title || !pair) return int(QDialog::Rejected);
        typeInCell(form, title, u8("复核"));
        // The empty cell at the end of the header's row.
        typeInCell(form, pair->Line->Cells.last(), u8("制单："));

        QTest::mouseClick(form->EditBar->widgetForAction(form->PreviewBtn), Qt::LeftButton);
        hooks.expect(plat::ui::Expect::file(QString(), pdf));
        QTest::mouseClick(form->EditBar->widgetForAction(form->PrintBtn), Qt::LeftButton);
        hooks.expect(plat::ui::Expect::question(u8("退出前保存当前的报表文档吗?"), plat::ui::No));
        d->close();
        return d->result();
    });
    RunPrintFrm(nullptr, req);
    EXPECT_TRUE(hooks.verify());
    EXPECT_TRUE(hooks.unexpected.isEmpty()) << hooks.unexpected.join(QLatin1Char('\n')).toStdString();
    for (const auto& m : hooks.messages) {
        EXPECT_FALSE(m.text.contains(u8("生成报表出错"))) << m.text.toStdString();
        // Nothing typed is lost to a fitting.
        EXPECT_FALSE(m.text.contains(u8("单元格["))) << m.text.toStdString();
    }
    EXPECT_TRUE(laidOut);

    EXPECT_EQ(label, u8("第1页/共1页"));
    for (const char* s : {"进货单复核", "单据编号：", "JH-2024-03-05-0001", "进货单位：", "华联超市", "商品名称",
                          "单价", "红富士苹果", "雪花梨", "合计", "应付款："})
        EXPECT_TRUE(shown.contains(u8(s))) << s << "\n" << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(u8("制单："))) << shown.join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(QFileInfo::exists(pdf));
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    const QString out = pdfText(pdf);
    for (const char* s : {"进货单复核", "制单：", "JH-2024-03-05-0001", "红富士苹果", "雪花梨", "单价", "金额", "第1页/共1页"})
        EXPECT_TRUE(out.contains(u8(s))) << s << "\n" << out.toStdString();
}

} // namespace
