// The report document: defaults, files and blobs, sub-pages, properties,
// options, the designer entry, header and footer, the parser binding and the
// in-place editor.
#include "../support/fixture.h"
#include "../support/scopedui.h"
#include "pagefixture.h"
#include "platform/ui.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/model/qelprinter.h"
#include "report/model/qelregistry.h"
#include "report/common/rtf.h"
#include "report/expr/environment.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "report/model/qelstream.h"
#include "report/output/qeledit.h"
#include "report/output/qelui.h"
#include "platform/utf8.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <cmath>

namespace {

using plat::ui::Expect;

class Document : public TempDirFixture {
protected:
    void SetUp() override
    {
        TempDirFixture::SetUp();
        // The registries are global. Clearing them and registering the plain cell kind gives each
        // test the same start, whatever ran before.
        QelClearRegistries();
        RegisterCellKind(TQelReportCell::StaticClass());
        plat::ui::setTestHooks(&hooks);
    }
    void TearDown() override
    {
        plat::ui::setTestHooks(nullptr);
        // Global state is put back as well. The evaluation context holds bare pointers to report
        // and cell, which may have been locals of the test and are gone by now; the parser binding
        // is released for the same reason.
        QelEngine() = {};
        rpt::EvalContext().report = nullptr;
        rpt::EvalContext().cell = nullptr;
        rpt::DetachGlobalParser();
    }
    plat::ui::TestHooks hooks;
};

// A page of one row of two cells.
void fill(TQelReport& r, const QString& text)
{
    auto* row = new TQelReportLine(&r);
    // The constructor gets the report, but the row joins the page through this append.
    r.Rows.append(row);
    addCells(*row, 0, 2, 100);
    // The text goes into the first cell; the second stays free, and the parser test puts its
    // expressions there.
    row->Cells[0]->Memo = {text};
}

TEST_F(Document, NewReportDefaults)
{
    TQelReport r;
    EXPECT_EQ(r.PageName, u8("主页面"));
    EXPECT_EQ(r.Version, 8);
    EXPECT_EQ(r.Color, clBtnFace);
    EXPECT_EQ(r.PaperSize, 9);
    EXPECT_EQ(r.PageWidth, 794); // Trunc(2100 x 96 / 254 + 0.5)
    // By the same rounding as the width: 2970 x 96 / 254 + 0.5 = 1123.02, cut to 1123.
    EXPECT_EQ(r.PageHeight, 1123);
    EXPECT_EQ(r.MarginPixels, (std::array<qint32, 4>{76, 76, 76, 76}));
    EXPECT_EQ(&r.Style->ClassType(), &TQELStyleLabel::StaticClass());
    EXPECT_TRUE(r.AdjustGridLines);
    EXPECT_FALSE(r.TwoPass);
    EXPECT_EQ(r.BorderStyle, 3);
    const QSize desk = QGuiApplication::primaryScreen()->size();
    // The designer-independent window size comes from the screen: at 1920 x 1080 it is 800 x 450,
    // placed at Left (1920 - 800) / 2 - 50 = 510 and Top (1080 - 450) / 2 - 30 = 285.
    EXPECT_EQ(r.Width, int(std::trunc(desk.width() / 2.4)));
    EXPECT_EQ(r.Height, int(std::trunc(desk.height() / 2.4)));
    EXPECT_EQ(r.Left, (desk.width() - r.Width) / 2 - 50);
    EXPECT_EQ(r.Top, (desk.height() - r.Height) / 2 - 30);
    EXPECT_TRUE(r.IsEmpty());
    // The button-face colour is the value before loading; Loaded turns it into white.
    r.Loaded();
    EXPECT_EQ(r.Color, clWhite);
}

TEST_F(Document, BlobsAndFiles)
{
    TQelReport source;
    fill(source, u8("单据"));
    const QByteArray bytes = source.SaveToBlob();

    TQelReport r;
    fill(r, u8("原来的"));
    EXPECT_FALSE(r.LoadFromBlob(QByteArray())); // a Null field
    // An empty blob is no error: the call returns false, the page keeps its rows and no message
    // appears.
    EXPECT_EQ(r.CellAt(0, 0)->Memo, QStringList{u8("原来的")});
    EXPECT_TRUE(hooks.messages.empty());
    ASSERT_TRUE(r.LoadFromBlob(bytes));
    EXPECT_EQ(r.CellAt(0, 0)->Memo, QStringList{u8("单据")});
    // Saving what was just loaded has to give the same bytes, so nothing may be lost or reordered
    // on the way.
    EXPECT_EQ(r.SaveToBlob(), bytes);

    // Save goes to the blob field and posts.
    MemoryBlob blob;
    r.BlobField = &blob;
    r.Save();
    EXPECT_EQ(blob.bytes, bytes);
    EXPECT_EQ(blob.posts, 1);
    TQelReport fromField;
    ASSERT_TRUE(fromField.LoadFromBlob(blob));

    // Files: FileName is set by a successful load only.
    const QString good = path(QStringLiteral("good.spt"));
    // Without the blob field the report is back to working with files; SaveToFile also takes over
    // the name.
    r.BlobField = nullptr;
    r.SaveToFile(good);
    EXPECT_EQ(r.FileName, good);
    QFile bad(path(QStringLiteral("bad.spt")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the text would otherwise end at its first zero byte.
    bad.write("\0\0\0\0", 4);
    bad.close();
    TQelReport f;
    // A damaged file makes the load return false, while a missing file throws. FileName stays as
    // it was in both cases.
    EXPECT_FALSE(f.LoadFromFile(bad.fileName()));
    EXPECT_TRUE(f.FileName.isEmpty());
    ASSERT_TRUE(f.LoadFromFile(good));
    EXPECT_EQ(f.FileName, good);
    EXPECT_THROW(f.LoadFromFile(path(QStringLiteral("missing.spt"))), EQelError);
    EXPECT_EQ(f.FileName, good);
}

TEST_F(Document, SaveWithoutBlobOrFileAsksForAName)
{
    TQelReport r;
    fill(r, QStringLiteral("x"));
    // The answers for the file dialogs are queued ahead and used up in order, one for each Save
    // that has to ask.
    hooks.expect(Expect::file(u8("保存Zelquin软件报表"), path(QStringLiteral("bill.SPT"))));
    hooks.expect(Expect::file(QString(), path(QStringLiteral("plain"))));
    r.Save();
    // ".SPT" in capitals is not taken for the extension, so ".spt" is added to it just as to the
    // plain name.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("bill.SPT.spt"))));
    // Save would reuse the name from the first round; without one it has to ask again.
    r.FileName.clear();
    r.Save();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("plain.spt"))));
    r.FileName.clear();
    hooks.expect(Expect::file(QString(), QString())); // cancelled: nothing saved
    r.Save();
    EXPECT_TRUE(r.FileName.isEmpty());
    EXPECT_TRUE(hooks.verify());
}

TEST_F(Document, SubPages)
{
    TQelReport r;
    auto* a = new TQelPage;
    auto* b = new TQelPage;
    a->PageName = QStringLiteral("A");
    b->PageName = QStringLiteral("B");
    r.AddPage(a);
    r.AddPage(b);
    auto* c = new TQelPage;
    c->PageName = QStringLiteral("C");
    a->AddPage(c);
    EXPECT_EQ(c->Root(), &r);
    // Names are compared without regard to case, and the search covers a page's direct sub-pages:
    // "C" sits below A and is not found from the report.
    EXPECT_EQ(r.FindPage(QStringLiteral("b")), b);
    EXPECT_EQ(r.FindPage(QStringLiteral("c")), nullptr);
    QList<TQelReport*> all;
    r.GetAllPages(all);
    // Each page comes before its sub-pages, and a branch is finished before the next begins, so c
    // stands ahead of b.
    EXPECT_EQ(all, (QList<TQelReport*>{&r, a, c, b}));

    // "a" clashes with the sibling "A", so b keeps its name and a message appears. The report
    // itself may take the name, as it is no sibling of its sub-pages.
    b->SetPageName(QStringLiteral("a"));
    EXPECT_EQ(b->PageName, QStringLiteral("B"));
    EXPECT_TRUE(hooks.shown(u8("已经存在一个名称为a的页面!")));
    r.SetPageName(QStringLiteral("a"));
    EXPECT_EQ(r.PageName, QStringLiteral("a"));

    // The state is passed down through all levels: c is two below the report.
    r.SetState(psPreparing);
    EXPECT_EQ(c->State, psPreparing);

    // A removed page belongs to the caller, who has to delete it. A page deleted while still
    // linked, like c, takes itself out of its parent's list.
    r.RemovePage(b);
    EXPECT_EQ(r.PageCount(), 1);
    EXPECT_EQ(b->Parent, nullptr);
    delete b;
    delete c; // leaves its parent's list
    EXPECT_EQ(a->PageCount(), 0);

    TQelReport copy;
    fill(r, QStringLiteral("x"));
    // The second argument says whether sub-pages are copied along with the rows.
    copy.CopyFrom(r, false);
    EXPECT_EQ(copy.Rows.size(), 1);
    EXPECT_EQ(copy.PageCount(), 0);
    copy.CopyFrom(r, true);
    EXPECT_EQ(copy.PageCount(), 1);
}

TEST_F(Document, PropertiesOfReportAndDialogPages)
{
    TQelReport r;
    // On a report page this Width is tied to the paper, but it is not the pixel width of 794.
    // Writing 756 back has to give exactly 2100 again, without drift from rounding.
    EXPECT_EQ(r.GetPropValue(QStringLiteral("Width")).toInt(), 756);
    r.SetPropValue(QStringLiteral("width"), 756);
    EXPECT_EQ(r.PaperWidth, 2100);
    r.SetPropValue(QStringLiteral("LeftMargin"), 100);
    // 100 x 96 / 254 + 0.5 = 38.3, cut to 38.
    EXPECT_EQ(r.MarginPixels[0], 38);
    r.SetPropValue(QStringLiteral("Left"), 5); // not a dialog: nothing
    EXPECT_FALSE(r.GetPropValue(QStringLiteral("Left")).isValid());
    EXPECT_FALSE(r.GetPropValue(QStringLiteral("Nonsense")).isValid());
    r.BuildPropList();
    EXPECT_NE(r.FindProp(QStringLiteral("OnBeforePrint")), nullptr);
    EXPECT_EQ(r.FindProp(QStringLiteral("Caption")), nullptr);

    // The page type decides what a name refers to: Width now sets the window's width and leaves
    // the paper alone.
    r.Type = ptDialog;
    r.SetPropValue(QStringLiteral("Width"), 300);
    r.SetPropValue(QStringLiteral("CAPTION"), u8("条件"));
    r.SetPropValue(QStringLiteral("Position"), 4);
    EXPECT_EQ(r.Width, 300);
    EXPECT_EQ(r.PaperWidth, 2100);
    EXPECT_EQ(r.GetPropValue(QStringLiteral("caption")).toString(), u8("条件"));
    EXPECT_EQ(r.GetPropValue(QStringLiteral("Type")).toInt(), 1);
    // The list depends on the type, so it has to be built again after the change; the paper's Size
    // is then gone.
    r.BuildPropList();
    const TQelPropRec* border = r.FindProp(QStringLiteral("BorderStyle"));
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->EnumValues, (QVariantList{3, 2}));
    EXPECT_EQ(r.FindProp(QStringLiteral("Size")), nullptr);

    // The page script through the designer's editor.
    struct ScriptUi : TQelUi {
        // Stands in for the script window: adds a line and returns true, on which the changed
        // lines go into PageScript.
        bool EditPageScript(QStringList& lines) override
        {
            lines << QStringLiteral("end;");
            return true;
        }
    };
    ScopedUiOf<ScriptUi> ui;
    r.FindProp(QStringLiteral("OnActivate"))->Editor(&r);
    EXPECT_EQ(r.PageScript, QStringList{QStringLiteral("end;")});
}

TEST_F(Document, PaperInfoReadsAndWritesThePage)
{
    TQelReport r;
    // The page stores a paper code, PaperInfo gives its own constants. Code 70 has no constant in
    // this table and comes through unchanged; 0 means the default paper.
    struct Case {
        int code, size;
    } cases[] = {{9, qelA4}, {1, qelLetter}, {256, qelCustom}, {70, 70}, {0, qelDefault}};
    for (const Case& c : cases) {
        r.PaperSize = c.code;
        EXPECT_EQ(r.PaperInfo.PaperSize(), c.size) << c.code;
    }
    r.PaperInfo.SetPaperSize(qelA4);
    EXPECT_EQ(r.PaperSize, 9);
    EXPECT_EQ(r.PaperInfo.PaperWidth(), 2100);
    EXPECT_EQ(r.PaperInfo.PaperHeight(), 2970);
    EXPECT_EQ(r.PaperInfo.Orient(), poPortrait);

    // A margin: the pixel margin moves and the paper is applied again with
    // the default bin.
    r.Bin = 3;
    r.PaperInfo.SetLeftMargin(150);
    EXPECT_EQ(r.LeftMargin, 150);
    EXPECT_EQ(r.PaperInfo.LeftMargin(), 150);
    // 150 x 96 / 254 + 0.5 = 57.2, cut to 57.
    EXPECT_EQ(r.MarginPixels[0], 57);
    EXPECT_EQ(r.Bin, QelDefaultBin);
    r.PaperInfo.SetBottomMargin(120);
    EXPECT_EQ(r.BottomMargin, 120);
    EXPECT_EQ(r.PaperInfo.Margin(3), 120);
    // Margins are numbered 0 to 3, with the bottom one last; an index beyond that gives 0.
    EXPECT_EQ(r.PaperInfo.Margin(4), 0);

    r.PaperInfo.SetPaperSize(qelCustom);
    EXPECT_EQ(r.PaperSize, 256);
    r.PaperInfo.SetPaperWidth(1500);
    r.PaperInfo.SetPaperHeight(1000);
    EXPECT_EQ(r.PaperWidth, 1500);
    EXPECT_EQ(r.PaperHeight, 1000);

    // Another page takes code, size, orientation and margins.
    TQelReport other;
    other.PaperInfo.Assign(r.PaperInfo);
    EXPECT_EQ(other.PaperSize, 256);
    EXPECT_EQ(other.PaperWidth, 1500);
    EXPECT_EQ(other.PaperHeight, 1000);
    EXPECT_EQ(other.LeftMargin, 150);
    EXPECT_EQ(other.BottomMargin, 120);
    EXPECT_EQ(other.PaperInfo.Orient(), r.PaperInfo.Orient());
}

TEST_F(Document, Options)
{
    TQelReport r;
    TQelReport other;
    other.PreviewOptions.PreviewFormTitle = QStringLiteral("T");
    other.PreviewOptions.Modal = false;
    other.PreviewOptions.ShowProgress = true;
    other.PreviewOptions.ZoomType = qztCustom;
    other.PreviewOptions.Buttons = 1;
    // Assign copies the title, Modal and ShowProgress. Zoom type and buttons are left out, so r
    // keeps its defaults for these two.
    r.PreviewOptions.Assign(other.PreviewOptions);
    EXPECT_EQ(r.PreviewOptions.PreviewFormTitle, QStringLiteral("T"));
    EXPECT_FALSE(r.PreviewOptions.Modal);
    EXPECT_TRUE(r.PreviewOptions.ShowProgress);
    EXPECT_EQ(r.PreviewOptions.ZoomType, qztDefault);
    EXPECT_EQ(r.PreviewOptions.Buttons, qpsAllButtons);
    EXPECT_EQ(r.DesignOptions.DesignFormTitle, u8("Zelquin软件打印设计器"));
}

class FakeDesigner : public TQelDesigner {
public:
    explicit FakeDesigner(QStringList& log) : log(log) { }
    // A null report means the designer is being released, and is logged as "unbind".
    void SetReport(TQelReport* r) override
    {
        report = r;
        log << (r ? QStringLiteral("bind") : QStringLiteral("unbind"));
    }
    void ShowModal() override
    {
        // Returns at once and writes down what a designer would find while open. It reads the
        // bound report, so SetReport has to come first.
        log << QStringLiteral("show state=%1 current=%2 rows=%3")
                   .arg(report->State)
                   .arg(rpt::EvalContext().report == report)
                   .arg(report->Rows.size());
    }
    // A reference to the test's own list, which has to outlive the designer.
    QStringList& log;
    TQelReport* report = nullptr;
};

TEST_F(Document, DesignLoadsTheTemplateOnlyWhenThePageIsEmpty)
{
    TQelReport r;
    EXPECT_THROW(r.Design(), EQelError); // no designer installed

    QStringList log;
    struct FakeDesignerUi : TQelUi {
        QStringList& log;
        explicit FakeDesignerUi(QStringList& log) : log(log) { }
        int Services() const override { return Designer; }
        // Each call to Design gets a new designer, handed over by unique_ptr; all of them write to
        // the same log.
        std::unique_ptr<TQelDesigner> NewDesigner() override { return std::make_unique<FakeDesigner>(log); }
    };
    ScopedUiOf<FakeDesignerUi> ui(log);
    TQelReport source;
    fill(source, QStringLiteral("t"));
    MemoryBlob blob;
    blob.bytes = source.SaveToBlob();
    r.BlobField = &blob;
    r.BeforeDesign = [&log](TQelReport*) { log << QStringLiteral("before"); };
    r.AfterDesign = [&log](TQelReport* p) { log << QStringLiteral("after state=%1").arg(p->State); };
    r.Design();
    // The log fixes the order: the template is loaded before the window shows, since rows is
    // already 1. During the window the state is 1 and the report is the current one; the state is
    // back at 0 before AfterDesign runs.
    EXPECT_EQ(
        log,
        (QStringList{QStringLiteral("before"), QStringLiteral("bind"), QStringLiteral("show state=1 current=1 rows=1"),
                     QStringLiteral("unbind"), QStringLiteral("after state=0")}));
    EXPECT_EQ(QelOpenDesigner(), nullptr);
    EXPECT_EQ(rpt::EvalContext().report, nullptr);

    // With rows the blob is not read again.
    r.CellAt(0, 0)->Memo = {QStringLiteral("edited")};
    r.Design();
    // The blob still holds "t", so a second load would have overwritten the edited text.
    EXPECT_EQ(r.CellAt(0, 0)->Memo, QStringList{QStringLiteral("edited")});
}

TEST_F(Document, HeaderAndFooterMacrosCopiesAndDrawing)
{
    QTextDocument doc;
    doc.setPlainText(u8("第&[页码]页/共&[总页数]页"));
    ExpandPageMacros(doc, 2, 5);
    EXPECT_EQ(doc.toPlainText(), u8("第2页/共5页"));
    QTextDocument noTotal;
    noTotal.setPlainText(u8("&[页码]/&[总页数]"));
    // A total of 0 means the number of pages is not known: the page number is filled in and the
    // total's macro stays for later.
    ExpandPageMacros(noTotal, 3, 0);
    EXPECT_EQ(noTotal.toPlainText(), u8("3/&[总页数]"));

    // The copies of a one-page report.
    TQelPgHeadFoot header, footer, copy;
    header.NotFirstPage = true;
    header.Rtf = "{\\rtf1 x}";
    // Page 1 of 1 is both first and last, so either exclusion alone keeps the copy from printing,
    // and the copy gets no text.
    copy.AssignPageCopy(header, 1, 1);
    EXPECT_FALSE(copy.Printed);
    EXPECT_FALSE(copy.HasText());
    footer.NotLastPage = true;
    copy.AssignPageCopy(footer, 1, 1);
    EXPECT_FALSE(copy.Printed);
    // The RTF reader and writer are installed: a printed copy's macros expand.
    QTextDocument macros;
    macros.setPlainText(u8("第&[页码]页/共&[总页数]页"));
    header.Rtf = QelWriteRtf(macros);
    // Page 2 is not the first, so NotFirstPage does not hold it back. The macros are replaced in
    // the copy's RTF, which is read back to check.
    copy.AssignPageCopy(header, 2, 3);
    EXPECT_TRUE(copy.Printed);
    QTextDocument read;
    ASSERT_TRUE(QelReadRtf(copy.Rtf, read));
    EXPECT_EQ(read.toPlainText(), u8("第2页/共3页"));

    // A rule line without text.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    TQelPgHeadFoot line;
    line.RuleLine = true;
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        line.Draw(true, p, QRect(0, 0, 40, 20)); // not printed: nothing
    }
    EXPECT_EQ(img.pixel(10, 18), qRgb(255, 255, 255));
    line.Printed = true;
    {
        QPainter p(&img);
        line.Draw(true, p, QRect(0, 0, 40, 20));
    }
    EXPECT_EQ(img.pixel(10, 18), qRgb(0, 0, 0));
    // The line is one pixel thick and lies in row 18 of 20, just above the bottom row; row 17 is
    // still white.
    EXPECT_EQ(img.pixel(10, 17), qRgb(255, 255, 255));
}

// Header text is drawn as rich text with no interface installed and with
// the engine's own windows installed.
TEST_F(Document, HeaderTextIsDrawnWhateverInterfaceIsInstalled)
{
    TQelPgHeadFoot header;
    QTextDocument doc;
    doc.setPlainText(u8("页眉文字"));
    header.Rtf = QelWriteRtf(doc);
    header.Printed = true;
    // Draws the header on a new white image and counts the pixels that changed. The exact number
    // depends on the font, so the checks ask for more than none.
    const auto inkedPixels = [&header] {
        QImage img(200, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            header.Draw(true, p, QRect(0, 0, 200, 40));
        }
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != qRgb(255, 255, 255)) ++inked;
        return inked;
    };
    EXPECT_GT(inkedPixels(), 0);
    ScopedUiOf<TQelWidgetsUi> ui;
    EXPECT_GT(inkedPixels(), 0);
}

TEST_F(Document, HeaderRecordEndsWhereItsEndPositionSays)
{
    // A header whose text runs to its end position, then the footer record.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    TQelPgHeadFoot h, f;
    h.RuleLine = true;
    h.Rtf = "{\\rtf1 long text}";
    f.NotLastPage = true;
    h.SaveToStream(buf);
    f.SaveToStream(buf);
    const QByteArray bytes = buf.data();
    // Each record has 9 fixed bytes, the last four of them the end position. The text follows; the
    // footer has none.
    EXPECT_EQ(bytes.size(), 9 + h.Rtf.size() + 9);
    buf.seek(0);
    TQelPgHeadFoot h2, f2;
    // Reading the header has to stop exactly at its end position, or the footer would start in the
    // wrong place and lose its flag.
    h2.LoadFromStream(buf);
    f2.LoadFromStream(buf);
    EXPECT_EQ(h2.Rtf, h.Rtf);
    EXPECT_TRUE(f2.NotLastPage);
    EXPECT_FALSE(f2.HasText());
    // An end position outside the stream is damage.
    for (qint32 end : {3, 1000}) {
        // The end position sits at offset 5 in little-endian order: 1000 becomes E8 03 00 00. 3
        // lies inside the record's own fixed part, 1000 far behind the 35 bytes of the buffer.
        QByteArray d = bytes;
        const char le[4] = {char(end & 0xFF), char((end >> 8) & 0xFF), 0, 0};
        d.replace(5, 4, QByteArray(le, 4));
        QBuffer in(&d);
        in.open(QIODevice::ReadOnly);
        TQelPgHeadFoot x;
        EXPECT_THROW(x.LoadFromStream(in), EQelError) << end;
    }
}

TEST_F(Document, ParserBindingResolvesThroughTheCurrentReport)
{
    InstallReportParser();
    TQelReport r;
    fill(r, QString());
    // Supplies a value for PRICE and leaves v alone for other names.
    r.OnGetValue = [](const QString& name, rpt::Variant& v) {
        if (name == QLatin1String("PRICE")) v = rpt::Variant(21);
    };
    r.OnFunction = [](const QString& name, const rpt::Variant& p1, const rpt::Variant&, const rpt::Variant&,
                      rpt::Variant& result) {
        if (name == QLatin1String("TWICE")) result = rpt::Variant(p1.toText() + p1.toText());
    };
    auto* sub = new TQelPage;
    r.AddPage(sub);
    r.AttachParser();
    // The sub-page is current, but the handlers are set on the report above it, so names have to
    // be resolved up to the root.
    rpt::EvalContext().report = sub;
    TQelReportCell* cell = r.CellAt(0, 1);
    cell->SetText(QStringLiteral("=PRICE*2"));
    EXPECT_EQ(cell->GetAsText(), QStringLiteral("42"));
    // No value is supplied for ab, so it arrives as the text "ab", and TWICE joins it to itself.
    cell->SetText(QStringLiteral("=TWICE(ab)"));
    EXPECT_EQ(cell->GetAsText(), QStringLiteral("abab"));

    // Errors of the parser and of values carry the cell's place.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"=COPY('a',1", "\r\n单元格[1行,2格] 表达式: COPY('a',1"},
        {"=5 mod 0", "\r\n单元格[1行,2格] 表达式: 5 mod 0"},
    };
    for (const Case& c : cases) {
        try {
            // The error already comes from SetText, not when the value is read. Row and cell count
            // from 1 in the message, so CellAt(0, 1) is row 1, cell 2.
            cell->SetText(QString::fromUtf8(c.text));
            ADD_FAILURE() << c.text;
        } catch (const EQelError& e) {
            // Only the end is compared; in front of it stands the wording of the error itself.
            EXPECT_TRUE(e.message().endsWith(u8(c.message))) << e.message().toStdString();
        }
    }
    // Cleared while the sub-page still exists; the report goes away at the end of the test, before
    // TearDown runs.
    rpt::EvalContext().report = nullptr;
}

TEST(QelEdit, AlignmentFromTheStyleBits)
{
    // The style passed to the constructor sets the default alignment of the whole document, so
    // text entered later follows it.
    TQelEdit centre(nullptr, esCenter);
    EXPECT_EQ(centre.document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(centre.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(centre.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    TQelEdit right(nullptr, esRight);
    EXPECT_EQ(right.document()->defaultTextOption().alignment(), Qt::AlignRight);
    TQelObjEditorForm form;
    // With no object to edit, Execute returns 1 at once and does not wait for input.
    EXPECT_EQ(form.Execute(nullptr), 1);
}

} // namespace
