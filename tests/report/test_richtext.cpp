// Rich text: the painter, the rich-text cell's record and macros, the page
// header and footer printed with their page macros, and the editors.
// RICHTEXT_SHOTS=DIR keeps screenshots of the editor and a preview page.

#include "../support/scopedui.h"
#include "pagefixture.h"
#include "pdfwords.h"
#include "platform/db.h"
#include "platform/ui.h"
#include "report/cells/qelrichcell.h"
#include "report/model/qelregistry.h"
#include "report/common/rtf.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qeldraw.h"
#include "report/model/qellayout.h"
#include "report/model/qelprint.h"
#include "report/model/qelprinter.h"
#include "report/model/qelreport.h"
#include "report/model/qelrichtext.h"
#include "report/output/qelexprform.h"
#include "report/output/qelflat.h"
#include "report/output/qelpreview.h"
#include "report/output/qelprintjob.h"
#include "report/output/qelrichform.h"
#include "report/output/qelui.h"
#include "report/styles/qellisttemplate.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Types the text with key events; characters without a key of their own
// (Chinese) go as the text of a key press, as an input method sends them.
void typeText(QWidget* w, const QString& text)
{
    // Iteration goes by UTF-16 unit, so a character outside the basic plane would arrive as two
    // half events; the Chinese texts used here are one unit each.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
            continue;
        }
        // The widget takes the character from the event's text, as the key code says nothing.
        // sendEvent delivers at once, so the text is in the editor before the next character is
        // sent.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Page headers and footers hold their text as RTF bytes, so the tests build one from plain text
// through a throwaway document with default formatting. Macros such as &[页码] go in as ordinary
// characters.
QByteArray rtfOf(const QString& text)
{
    QTextDocument doc;
    doc.setPlainText(text);
    return QelWriteRtf(doc);
}

// Pixels that are not white, inside and outside a rectangle.
std::pair<int, int> inkInOut(const QImage& img, const QRect& r)
{
    // The rectangle is in image pixels and its edges count as inside: QRect(20, 20, 200, 60)
    // covers x 20 to 219 and y 20 to 79. A pixel that differs from pure white at all is ink, so
    // the faint rims of smoothed glyphs count too, and the image must be filled with white before
    // drawing.
    int in = 0, out = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) ++(r.contains(x, y) ? in : out);
    return {in, out};
}

// The cell registries and the interface hooks are global, so each test sets them up afresh and
// clears them afterwards. A test that opens a window registers its handler on hooks, which stands
// in for the user.
class RichText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing comes first so that kinds left by an earlier test are not registered a second
        // time. The plain report cell is registered next to the rich-text one because the tables
        // in these tests mix both.
        QelClearRegistries();
        RegisterCellKind(TQelReportCell::StaticClass());
        QelRegisterRichText();
        plat::ui::setTestHooks(&hooks);
    }
    void TearDown() override
    {
        // The global pointer leads to a member of this fixture, which is destroyed after the test,
        // so it is taken back here.
        plat::ui::setTestHooks(nullptr);
        QelClearRegistries();
    }
    plat::ui::TestHooks hooks;
};

TEST_F(RichText, DrawnIntoItsRectangleOnly)
{
    struct Case {
        const char* name;
        int lines;
        QRect rect;
    };
    const Case cases[] = {
        {"fits", 1, QRect(20, 20, 200, 60)},
        {"longer than the rectangle: drawn over it again", 30, QRect(40, 30, 120, 40)},
    };
    for (const Case& c : cases) {
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QStringLiteral("Line %1 WWWW").arg(i);
        QTextDocument doc;
        doc.setPlainText(lines.join(u'\n'));
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        // The window has the size of the image, so one logical unit is one pixel and c.rect can be
        // compared with the pixels directly.
        p.setWindow(0, 0, 300, 200);
        // Kept to check that the drawing leaves the painter as it found it; a shift or clip left
        // behind would misplace or cut whatever the page draws next.
        const QTransform before = p.combinedTransform();
        DrawRichText(doc, p, c.rect);
        EXPECT_EQ(p.combinedTransform(), before) << c.name;
        EXPECT_FALSE(p.hasClipping()) << c.name;
        p.end();
        const auto [in, out] = inkInOut(img, c.rect);
        // The lower bound matters as much as the zero below: if nothing were drawn at all, no ink
        // would lie outside either.
        EXPECT_GT(in, 50) << c.name;
        EXPECT_EQ(out, 0) << c.name;
    }
}

TEST_F(RichText, CopyMakesAnEqualDocument)
{
    QTextDocument source;
    QTextCursor c(&source);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The two runs differ in weight, which plain text cannot show; the comparison of the RTF below
    // is what proves that formatting is copied.
    c.insertText(u8("合计："), bold);
    c.insertText(QStringLiteral("&[x]"));
    QTextDocument dest;
    // The target starts with text of its own, so a copy that appended instead of replacing would
    // fail.
    dest.setPlainText(QStringLiteral("old"));
    CopyRichText(&dest, &source);
    EXPECT_EQ(dest.toPlainText(), source.toPlainText());
    EXPECT_EQ(QelWriteRtf(dest), QelWriteRtf(source));
    // With either side null the call must change nothing, so the target still equals the source
    // afterwards.
    CopyRichText(nullptr, &source);
    CopyRichText(&dest, nullptr);
    EXPECT_EQ(dest.toPlainText(), source.toPlainText());
}

// The record of a page holding rich-text cells.
TEST_F(RichText, CellTailSavedLoadedAndSavedAlike)
{
    struct Case {
        const char* name;
        std::function<void(QTextDocument&)> fill;
    };
    const Case cases[] = {
        {"empty", [](QTextDocument&) { }},
        {"plain", [](QTextDocument& d) { d.setPlainText(u8("第一行\n第二行 &[d.amount]")); }},
        {"formatted",
         [](QTextDocument& d) {
             QTextCursor c(&d);
             QTextCharFormat f;
             f.setFontWeight(QFont::Bold);
             f.setFontPointSize(14);
             f.setForeground(QColor(200, 0, 0));
             c.insertText(u8("标题"), f);
             QTextBlockFormat centred;
             centred.setAlignment(Qt::AlignHCenter);
             c.insertBlock(centred);
             c.insertText(QStringLiteral("&[sum(d, d.amount)]"), QTextCharFormat());
         }},
    };
    for (const Case& c : cases) {
        TQelReport page;
        page.NewTable(2, 2);
        // ChangeCellClass takes the column first and CellAt the row first: (1, 0) here is the cell
        // fetched as CellAt(0, 1) after loading.
        auto* cell = static_cast<TQELRichText*>(page.ChangeCellClass(1, 0, TQELRichText::StaticClass()));
        ASSERT_TRUE(cell) << c.name;
        // The cell's own document is filled in place, so what is saved is what the case wrote.
        c.fill(*cell->RichEdit());
        page.CellAt(1, 1)->Memo = QStringList{QStringLiteral("after")};
        const QByteArray first = page.SaveToBlob();
        TQelReport loaded;
        ASSERT_TRUE(loaded.LoadFromBlob(first)) << c.name;
        auto* back = dynamic_cast<TQELRichText*>(loaded.CellAt(0, 1));
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->RichEdit()->toPlainText(), cell->RichEdit()->toPlainText()) << c.name;
        // For the empty case both sides are false: a cell whose document is empty must not claim
        // to have text after loading.
        EXPECT_EQ(back->HasText(), !cell->RichEdit()->isEmpty()) << c.name;
        // The cell after the tail is read where it stands.
        EXPECT_EQ(loaded.CellAt(1, 1)->Memo, QStringList{QStringLiteral("after")}) << c.name;
        // Comparing the bytes of a second save catches what the plain text misses, such as a lost
        // colour or alignment.
        EXPECT_EQ(loaded.SaveToBlob(), first) << c.name;
    }
}

TEST_F(RichText, MacroPrintsTheDetailSum)
{
    // The measurer is shared by the whole program, so the earlier one is kept here and put back at
    // the end of the test.
    auto previous = SetQelMeasurer(std::make_shared<TQelFixedMeasurer>());
    InstallReportParser();
    QelRegisterStyles();
    rpt::QelMemDataSet ds{QStringLiteral("d")};
    ds.addField(QStringLiteral("name"));
    ds.addField(QStringLiteral("amount"), QString(), rpt::QelFieldKind::Number);
    // The amounts are 2.5, 5, 7.5 and 10, which add up to the 25 expected in the printed macro.
    for (int i = 1; i <= 4; ++i)
        ds.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("n%1").arg(i)), rpt::Variant(i * 2.5)});

    TQelReport r;
    r.NewTable(2, 3);
    // One row for each band: title, detail and foot. The empty text in the foot's second column is
    // the place of the rich-text cell set below.
    const char* texts[3][2] = {{"报表", ""}, {"'d.name", "'d.amount"}, {"表尾", ""}};
    for (int row = 0; row < 3; ++row) {
        r.Rows.at(row)->FixedHeight = 30;
        for (int c = 0; c < 2; ++c)
            r.CellAt(row, c)->Memo = QelTextLines(u8(texts[row][c]));
    }
    auto* rich = static_cast<TQELRichText*>(r.ChangeCellClass(1, 2, TQELRichText::StaticClass()));
    QTextCharFormat red;
    red.setFontWeight(QFont::Bold);
    red.setForeground(QColor(200, 0, 0));
    QTextCursor(rich->RichEdit()).insertText(u8("合计："), red);
    // A new cursor stands at the start of the document, so it must move to the end first. The
    // default format passed with the macro keeps it out of the bold red run, so the text consists
    // of two differently formatted runs.
    QTextCursor at(rich->RichEdit());
    at.movePosition(QTextCursor::End);
    at.insertText(u8("&[sum(d, d.amount)] 元"), QTextCharFormat());
    r.Header.Printed = true;
    r.Header.RuleLine = true;
    r.Header.Rtf = rtfOf(u8("第&[页码]页 共&[总页数]页"));
    r.Footer.Printed = true;
    r.Footer.Rtf = rtfOf(u8("打印日期 &[日期]"));
    auto* style = new TQELStylerList;
    // The band starts are row numbers of the table above: row 0 is the title, row 1 the detail
    // repeated for the data set, row 2 the foot. They are set before InitBands is called.
    style->RptHeadStart = 0;
    style->RptDtStart = 1;
    style->RptFootStart = 2;
    style->DetailDataSet = QStringLiteral("d");
    r.SetStyle(style);
    style->InitBands();
    // The data set is passed by address. It is declared before the report and so outlives it.
    r.DataList().AddDataSet(QStringLiteral("d"), &ds);
    r.RecalcLines();
    r.Prepare();
    ASSERT_EQ(r.PreparedPages.size(), 1);
    TQelReport page;
    // A prepared page is kept as saved bytes, so it is loaded into a report of its own to look at
    // its cells. QBuffer works on the array it is given, which therefore needs a variable that
    // lives as long as the buffer.
    QByteArray bytes = r.PreparedPages.at(0);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    page.LoadFromStream(in);
    // Stays empty if the page has no rich-text cell, which then fails the comparison below.
    QString printed;
    for (TQelReportLine* row : std::as_const(page.Rows))
        for (TQelReportCell* cell : std::as_const(row->Cells))
            if (auto* rt = dynamic_cast<TQELRichText*>(cell)) printed = rt->RichEdit()->toPlainText();
    EXPECT_EQ(printed, u8("合计：25.0 元")); // the decimals of 2.5 and 7.5
    // The template, restored, keeps its macro.
    auto* kept = dynamic_cast<TQELRichText*>(r.CellAt(2, 1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->RichEdit()->toPlainText(), u8("合计：&[sum(d, d.amount)] 元"));
    // Each prepared page has its own copy of the header with the macros already replaced, while
    // the cell's macro was replaced in the page itself.
    ASSERT_EQ(r.PageHeaders.size(), 1);
    QTextDocument head;
    QelReadRtf(r.PageHeaders.at(0).Rtf, head);
    EXPECT_EQ(head.toPlainText(), u8("第1页 共1页"));

    const QString shots = qEnvironmentVariable("RICHTEXT_SHOTS");
    if (!shots.isEmpty()) {
        // The hooks are off while the preview is open and are set again at the end of this block,
        // so the rest of the test runs as before.
        plat::ui::setTestHooks(nullptr);
        r.PreviewOptions.Modal = false;
        TQelStorePageList list(r.PreparedPages);
        auto* form = new TQelPreviewForm;
        // The page's header and footer are taken from the report's lists by page index. The
        // function holds the report by reference, so the form must not load pages after the report
        // is gone.
        form->Preview()->OnLoadPage = [&r](int index, TQelReport& page) {
            page.Header.Assign(r.PageHeaders.at(index));
            page.Footer.Assign(r.PageFooters.at(index));
        };
        form->ShowReport(&r, &list);
        form->resize(1280, 800);
        QTest::qWait(300);
        QDir().mkpath(shots);
        form->grab().save(shots + QStringLiteral("/richtext-preview.png"));
        form->close();
        // Deletions put off until later are carried out now, while the page list and the report
        // that the form was given still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        plat::ui::setTestHooks(&hooks);
    }
    rpt::DetachGlobalParser();
    SetQelMeasurer(previous);
}

TEST_F(RichText, HeaderAndFooterTextsAreDrawn)
{
    TQelReport page;
    page.Header.Printed = true;
    page.Header.Rtf = rtfOf(u8("第3页"));
    page.Footer.Printed = true;
    // The footer gets a rule line but no text, so that the line can be measured alone.
    page.Footer.RuleLine = true;
    QImage img(page.PageWidth, page.PageHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The bands are rectangles on the page, and the image has the page's size, so they serve both
    // for drawing and for cutting out the results.
    const QRect head = QelHeaderBand(page), foot = QelFooterBand(page);
    page.Header.Draw(true, p, head);
    page.Footer.Draw(false, p, foot);
    p.end();
    // The rectangle covers the whole cut-out, so the first number is all the ink in the header
    // band.
    EXPECT_GT(inkInOut(img.copy(head), img.copy(head).rect()).first, 20);
    // The footer without text: only its rule line.
    const QImage f = img.copy(foot);
    int ink = 0;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x)
            if (f.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
    // Ink equal to the width fits a line one pixel thick across the whole band; a shorter or
    // thicker line, or any stray mark, changes the count.
    EXPECT_EQ(ink, f.width());
}

// A delivered bill template with a header "第&[页码]页" and a footer date,
// printed to PDF over enough rows for several pages.
TEST_F(RichText, DeliveredBillPrintsHeaderAndFooterOnEveryPage)
{
    InstallReportParser();
    QelRegisterStyles();
    plat::Database db;
    ASSERT_TRUE(db.open(QStringLiteral(CORVANE_DATA_DIR "/rpt.mdb")));
    // The order by orderid and id makes the choice of template the same on every run, even when
    // several belong to this form class.
    const plat::Rows rows = db.query(
        QStringLiteral("select RptDoc from printdbf where FormClass = ? order by orderid, id limit 1"), {QStringLiteral("BuyBill")});
    ASSERT_FALSE(rows.empty());
    TQelReport report;
    ASSERT_TRUE(report.LoadFromBlob(rows.first().value("RptDoc").toByteArray()));

    // The data sets carry the names from the shared constants and are added to the report under
    // those same names below.
    rpt::QelMemDataSet head(u8(QelHeaderDataSet));
    rpt::QelMemDataSet body(u8(QelBodyDataSet));
    for (const char* f : {"单据编号", "日期"})
        head.addField(u8(f));
    head.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("JH-0001")), rpt::Variant(QStringLiteral("2024-03-05"))});
    body.addField(u8("商品名称"));
    body.addField(u8("数量"), QString(), rpt::QelFieldKind::Number);
    body.addField(u8("金额"), QString(), rpt::QelFieldKind::Number);
    // 120 detail rows are meant to overflow the first page; the test insists on at least two
    // pages, since page numbers prove little on one.
    for (int i = 1; i <= 120; ++i)
        body.append(QList<rpt::Variant>{rpt::Variant(QStringLiteral("item%1").arg(i)), rpt::Variant(i), rpt::Variant(i * 3.0)});
    head.first();
    body.first();
    report.DataList().AddDataSet(head.name(), &head);
    report.DataList().AddDataSet(body.name(), &body);
    // The header and footer texts set on the template before it is fitted
    // to the fields.
    report.Header.Rtf = rtfOf(u8("第&[页码]页"));
    report.Header.Printed = true;
    report.Footer.Rtf = rtfOf(u8("打印日期 &[日期]"));
    report.Footer.Printed = true;
    // Fitting changes the template, so it has to come before Prepare, which makes the pages from
    // it.
    ASSERT_TRUE(
        QelFitListTemplate(report, {u8("单据编号"), u8("日期")}, {u8("商品名称"), u8("数量"), u8("金额")}, {}));
    report.Prepare();
    const int pages = report.PreparedPages.size();
    ASSERT_GE(pages, 2);
    ASSERT_EQ(report.PageHeaders.size(), pages);
    {
        QTextDocument d;
        // The second page is the telling one: a number worked out once for the whole report would
        // read 1 here as well.
        QelReadRtf(report.PageHeaders.at(1).Rtf, d);
        EXPECT_TRUE(report.PageHeaders.at(1).Printed);
        EXPECT_EQ(d.toPlainText(), u8("第2页"));
    }

    QTemporaryDir dir;
    QString pdf = qEnvironmentVariable("RICHTEXT_PDF_OUT");
    // Without the variable the PDF goes into the temporary directory and is removed with it; a
    // path given in RICHTEXT_PDF_OUT keeps the file.
    if (pdf.isEmpty()) pdf = dir.filePath(QStringLiteral("bill.pdf"));
    QelPrinter().Attach(nullptr);
    QPrinter printer(QPrinter::HighResolution);
    TQelPrinterTarget target(printer);
    target.PdfFileName = pdf;
    TQelStorePageList list(report.PreparedPages);
    TQelPrinting printing(report, list, target);
    // Page numbers count from 0 and the last one is included, so 0 to pages - 1 prints the whole
    // report.
    ASSERT_TRUE(printing.PrintPages(0, pages - 1, 1));
    rpt::DetachGlobalParser();

    // The skip stands after the printing, so a machine without pdftotext still checks that the job
    // succeeds and leaves out only the reading of the text.
    if (!pdftotextInstalled()) GTEST_SKIP() << "pdftotext not available";
    // pdftotext ends each page with a form feed, which would leave an empty piece after the last
    // page; dropping it makes the count equal the number of pages.
    const QStringList texts = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(texts.size(), pages);
    // The footer shows the day of printing, not the date 2024-03-05 in the bill's own data.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < pages; ++i) {
        // The header's "第n页" besides the template's own "第n页/共m页".
        EXPECT_GE(texts[i].count(u8("第%1页").arg(i + 1)), 2) << i << texts[i].toStdString();
        EXPECT_TRUE(texts[i].contains(u8("打印日期 ") + today)) << i << texts[i].toStdString();
    }
}

// The cell editor: typed text made bold, an expression put in as a macro,
// OK copies the document back into the cell.
TEST_F(RichText, CellEditorWritesBackOnOk)
{
    ScopedUiOf<TQelWidgetsUi> ui;
    TQelReport page;
    page.NewTable(1, 1);
    auto* cell = static_cast<TQELRichText*>(page.ChangeCellClass(0, 0, TQELRichText::StaticClass()));
    // The trailing space makes the old text four characters long; the positions checked further
    // down count on that.
    QTextCursor(cell->RichEdit()).insertText(QStringLiteral("old "));
    const QString shots = qEnvironmentVariable("RICHTEXT_SHOTS");
    // The expression window opens from within the handler of the editor below, when its button is
    // clicked, so its handler must be in place before the cell is edited. The returned value is
    // the dialog's result.
    hooks.onWindow(QStringLiteral("TQELExprForm"), [](QDialog* d) {
        auto* f = static_cast<TQELExprForm*>(d);
        QTest::keyClicks(f->Memo, QStringLiteral("sum(d, d.amount)"));
        return int(QDialog::Accepted);
    });
    hooks.onWindow(QStringLiteral("TQELRichEdForm"), [&](QDialog* d) {
        auto* f = static_cast<TQELRichEdForm*>(d);
        f->resize(1280, 800);
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        EXPECT_TRUE(f->ExprBtn->isVisible());
        f->RichEdit1->moveCursor(QTextCursor::End);
        typeText(f->RichEdit1, u8("合计"));
        // Two steps to the left with the anchor kept select exactly the two characters just typed,
        // so bold must reach them and not the old text.
        f->RichEdit1->moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);
        f->RichEdit1->moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);
        QTest::mouseClick(f->BoldButton, Qt::LeftButton);
        EXPECT_TRUE(f->BoldButton->isChecked());
        // Moving to the end drops the selection; otherwise the inserted macro would replace the
        // bold text.
        f->RichEdit1->moveCursor(QTextCursor::End);
        QTest::mouseClick(f->ExprBtn, Qt::LeftButton);
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            f->grab().save(shots + QStringLiteral("/richtext-editor.png"));
        }
        QTest::mouseClick(f->OkBtn, Qt::LeftButton);
        // The click on OK has already set the result, and the handler passes it on, so the test
        // goes through the real button.
        return f->result();
    });
    cell->Edit();
    EXPECT_EQ(cell->RichEdit()->toPlainText(), u8("old 合计&[sum(d, d.amount)]"));
    QTextCursor c(cell->RichEdit());
    // charFormat describes the character before the cursor. Position 1 looks at the "o" of "old";
    // position 6 lies after four old characters and two typed ones and looks at the second bold
    // character.
    c.setPosition(1);
    EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(6);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);

    // Cancel leaves the cell as it was.
    hooks.onWindow(QStringLiteral("TQELRichEdForm"), [](QDialog* d) {
        auto* f = static_cast<TQELRichEdForm*>(d);
        // The text is changed before the rejection, so a cell that took over the document
        // regardless of the result would show "other".
        f->RichEdit1->setPlainText(QStringLiteral("other"));
        return int(QDialog::Rejected);
    });
    cell->Edit();
    EXPECT_EQ(cell->RichEdit()->toPlainText(), u8("old 合计&[sum(d, d.amount)]"));
    TQELRichEdForm form;
    // Without a document to edit, Execute must report false.
    EXPECT_FALSE(form.Execute(nullptr, nullptr));
}

TEST_F(RichText, ExpressionIsWrappedOnce)
{
    // Only the missing parts of the wrapping are added: "d.amount" gets both ends, "&[x" gets just
    // the closing bracket, a complete macro stays as it is and an empty expression inserts
    // nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"d.amount", "&[d.amount]"},
        {"&[d.amount]", "&[d.amount]"},
        {"&[x", "&[x]"},
        {"", ""},
    };
    for (const auto& [expr, expected] : cases) {
        // A new form for each case, since the inserted texts would otherwise pile up in one
        // editor.
        TQELRichEdForm f;
        f.InsertExpression(u8(expr));
        EXPECT_EQ(f.RichEdit1->toPlainText(), u8(expected)) << expr;
    }
}

TEST_F(RichText, EditorToolBarFollowsTheCaret)
{
    TQELRichForm f;
    f.show();
    // This cursor is separate from the editor's visible caret, so the text can be built without
    // using the tool bar.
    QTextCursor c(f.RichEdit1->document());
    QTextCharFormat big;
    big.setFontPointSize(20);
    big.setFontItalic(true);
    c.insertText(QStringLiteral("plain"));
    c.insertText(QStringLiteral("big"), big);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    // Both runs stand in one paragraph, so the right alignment covers "plain" as well as "big".
    c.setBlockFormat(right);
    // The caret may already be at the end after the insertions, and a move that goes nowhere
    // signals no change. Going to the start first makes sure the tool bar is brought up to date.
    f.RichEdit1->moveCursor(QTextCursor::Start);
    f.RichEdit1->moveCursor(QTextCursor::End);
    EXPECT_TRUE(f.ItalicButton->isChecked());
    EXPECT_TRUE(f.RightAlign->isChecked());
    EXPECT_FALSE(f.LeftAlign->isChecked());
    EXPECT_EQ(f.FontSize->currentText(), QStringLiteral("20"));
    f.RichEdit1->moveCursor(QTextCursor::Start);
    // One step in, the caret follows the "p" of the plain run, so italic must go off again.
    f.RichEdit1->moveCursor(QTextCursor::Right);
    EXPECT_FALSE(f.ItalicButton->isChecked());
    // The centre button centres the paragraph.
    QTest::mouseClick(f.CenterAlign, Qt::LeftButton);
    EXPECT_EQ(f.RichEdit1->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(f.CenterAlign->isChecked());
    // Indents: the marks stand where the paragraph's indents say.
    f.SetIndents(30, 15, 0);
    f.RefreshFromText();
    EXPECT_EQ(f.FirstIndent(), 30);
    EXPECT_EQ(f.LeftIndent(), 15);
    EXPECT_EQ(f.FirstInd->x(), 42);
    EXPECT_EQ(f.LeftInd->x(), 62);
}

} // namespace

// A rich-text cell of three lines in a row tall enough for them, printed:
// the lines come out one below the other inside the cell.
TEST_F(RichText, ThreeLinesPrintApartInsideTheCell)
{
    if (!pdftotextInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    if (!withoutPrinters()) GTEST_SKIP() << "a printer is installed";
    TQelReport page;
    page.NewTable(2, 2);
    // The height and the cell's width are set before RecalcLines, because the cell rectangle read
    // afterwards depends on both.
    page.Rows[0]->FixedHeight = 90;
    auto* cell = static_cast<TQELRichText*>(page.ChangeCellClass(0, 0, TQELRichText::StaticClass()));
    cell->SetCellWidth(200);
    cell->RichEdit()->setPlainText(u8("第一行\n第二行\n第三行"));
    // CellAt takes the row first, so this text goes into the row under the rich-text cell, in the
    // same column.
    page.CellAt(1, 0)->Memo = QStringList{QStringLiteral("beside")};
    page.RecalcLines();
    // The cell's rectangle is in pixels and the word boxes from the PDF are in points, so it is
    // converted before the two are compared.
    const QRectF frame = pixelsToPoints(QelToQRect(cell->CellRect));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rich.pdf"));
    ASSERT_TRUE(printToPdf(page, pdf));

    const QList<PdfWord> words = pdfWords(pdf);
    QList<QRectF> lines;
    for (const char* text : {"第一行", "第二行", "第三行"}) {
        // None of the three lines contains a space, so each is looked up as one whole word of the
        // PDF.
        const auto at = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == u8(text); });
        // Checked before the iterator is used, as a missing line leaves it at the end of the list.
        ASSERT_NE(at, words.end()) << text;
        lines << at->box;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(frame.contains(lines[i])) << i << ": " << lines[i].top() << " in " << frame.top() << "-"
                                              << frame.bottom();
        if (i > 0) {
            // Tops and bottoms grow down the page. Half a point of overlap is allowed for
            // rounding: if the line above ends at 40, this one may start at 39.5 but no higher.
            EXPECT_GE(lines[i].top(), lines[i - 1].bottom() - 0.5) << "line " << i << " overlaps the one above";
        }
    }
}
