// The page record: a page built in code round-trips byte for byte, records
// of every version load with the defaults of what they lack, damaged records
// raise the library's error and never crash.
#include "../support/fixture.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/model/qelcell.h"
#include "report/model/qelreport.h"
#include "report/model/qelstream.h"
#include "rowcells.h"
#include "streamtest.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <cmath>
#include <functional>

namespace {

// A cell kind with its own tail, registered as the kinds will be.
class TTestAmountCell : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    double Amount = 0;
    QString Unit;

protected:
    void SaveKindTail(QIODevice& s) override
    {
        // The tail holds the amount first and the unit second, with no tags or lengths of its own
        // beyond what the write calls add. LoadKindTail has to read in the same order, so a new
        // field needs a matching change in both.
        WriteDouble(s, Amount);
        WriteString(s, Unit);
    }
    void LoadKindTail(QIODevice& s) override
    {
        Amount = ReadDouble(s);
        Unit = ReadString(s);
    }
};
QEL_DEFINE_CLASS(TTestAmountCell, TQelReportCell)

// A style with a record of its own.
class TTestListStyle : public TQelStyle {
    QEL_DECLARE_CLASS
public:
    qint32 DetailStart = -1;
    QString DataSet;
    void SaveToStream(QIODevice& s) override
    {
        // The style writes its own fields in a fixed order that LoadFromStream repeats. A mismatch
        // would shift the reading of everything that follows the style in the page record.
        WriteInt32(s, DetailStart);
        WriteString(s, DataSet);
    }
    void LoadFromStream(QIODevice& s) override
    {
        DetailStart = ReadInt32(s);
        DataSet = ReadString(s);
    }
};
QEL_DEFINE_CLASS(TTestListStyle, TQelStyle)

class PageRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registries outlive a single test, so they are emptied before the fixture fills them
        // and again in TearDown. A test may then drop or replace classes without affecting its
        // neighbours.
        QelClearRegistries();
        QelClearStyleClasses();
        RegisterCellKind(TQelReportCell::StaticClass());
        RegisterCellKind(TTestAmountCell::StaticClass());
        // TQelView is the only class registered for free objects. The plain report cell is
        // registered only as a cell kind, yet buildPage also puts one into Objects and the round
        // trip expects it back.
        RegisterObjectClass(TQelView::StaticClass(), QString(), QString());
        RegisterStyleClass(TQELStyleLabel::StaticClass());
        RegisterStyleClass(TTestListStyle::StaticClass());
        plat::ui::setTestHooks(&hooks);
    }
    void TearDown() override
    {
        // The hooks are a member of the fixture, so the platform layer must let go of the pointer
        // before the fixture is destroyed.
        plat::ui::setTestHooks(nullptr);
        QelClearRegistries();
        QelClearStyleClasses();
    }
    plat::ui::TestHooks hooks;
};

// Appends a row of plain cells 24 pixels high below the rows already there. The cells start at the
// page's left pixel margin, so margins have to be set before the first row is added.
TQelReportLine* addRow(TQelReport& page, int cells)
{
    auto* row = new TQelReportLine(&page);
    // Taken before the append, so the index equals the row's position in Rows: the third row gets
    // 2 and, further down, a Top of 48.
    row->LineIndex = int(page.Rows.size());
    page.Rows.append(row);
    addCells(*row, page.MarginPixels[0], cells, 150);
    row->FixedHeight = 24;
    row->Top = 24 * row->LineIndex;
    row->GetRect();
    return row;
}

// A page with everything a page record carries. Without the test classes
// it uses only what the fuzz target registers.
void buildPage(TQelReport& r, bool testClasses = true)
{
    // Margins come first because addRow places its cells by MarginPixels. The values differ from
    // one another where possible, so that swapped fields show up after a load.
    r.SetMargins(150, 100, 150, 120);
    r.SetPaper(9, 2100, 2970, 1, 0);
    r.PrinterName = u8("财务室打印机");
    r.UseDefaultPrinter = 1;
    r.EditInPreview = 1;
    r.AutoPaperHeight = 1;
    r.Columns = 2;
    r.TwoPass = true;
    r.AdjustGridLines = false;
    r.BackgroundMode = 2;
    r.BackgroundX = 10;
    r.BackgroundY = 20;
    // The length is given explicitly because the data contains zero bytes; without it the array
    // would end after the third byte.
    r.Background = {QStringLiteral("TBitmap"), QByteArray("BM\x08\x00\x00\x00xy", 8)};
    r.PageScript = {QStringLiteral("begin"), u8("  合计 := 0;"), QStringLiteral("end")};
    r.Color = 0x00EEDDCC;
    if (testClasses) {
        auto* style = new TTestListStyle;
        style->DetailStart = 3;
        style->DataSet = u8("明细");
        r.SetStyle(style);
    }
    r.Header.NotFirstPage = true;
    r.Header.RuleLine = true;
    // Only the header gets text. The footer keeps its flags but no Rtf, which lets the round trip
    // check that HasText stays false for it.
    r.Header.Rtf = QByteArray("{\\rtf1\\ansi\\ansicpg936 \\'b5\\'da&[\\'d2\\'b3\\'c2\\'eb]\\'d2\\'b3}");
    r.Footer.RuleLine = true;
    r.Footer.Printed = true;

    for (int i = 0; i < 3; ++i)
        addRow(r, 4);
    for (TQelReportLine* row : std::as_const(r.Rows))
        for (TQelReportCell* c : std::as_const(row->Cells)) {
            // Each memo carries its row and cell index, so a cell that comes back in the wrong
            // place changes the saved bytes or fails a comparison.
            c->Memo = {u8("商品%1-%2").arg(row->LineIndex).arg(c->CellIndex)};
            c->Borders[sdBottom] = {2, lsDouble, 0x0000FF};
            // A width of 1 together with the style for no line checks that the two are stored
            // independently and that neither is derived from the other.
            c->Borders[sdLeft] = {1, lsNone, 0};
        }
    // A character beyond the 16-bit range takes two QChars and has no code in page 936, so a
    // conversion through that code page alone would lose it.
    r.CellAt(0, 3)->Memo = {u8("𠀀字 outside code page 936")};
    r.CellAt(1, 1)->Memo = {QStringLiteral("=1+2")};
    // The formula stays in Memo while its result sits in ValueText; both have to survive the
    // record separately.
    r.CellAt(1, 1)->ValueText = QStringLiteral("3");
    r.CellAt(2, 0)->Diagonal = {0x101, 0x00FF00, 1, lsDash};
    r.CellAt(2, 0)->LogFont = MakeLogFont(u8("黑体"), 14);
    // One merge stays within a row, the other joins row 1 to row 2. The loader therefore has to
    // restore links between cells of different rows as well.
    r.CellAt(0, 0)->AddMergedCell(r.CellAt(0, 1));
    r.CellAt(1, 2)->AddMergedCell(r.CellAt(2, 2));
    if (testClasses) {
        // The cell is replaced by one of another class, so the code goes on with the returned
        // pointer and not with one fetched earlier.
        auto* amount = static_cast<TTestAmountCell*>(r.Rows[2]->ChangeCellClass(3, TTestAmountCell::StaticClass()));
        amount->Amount = 1234.5;
        amount->Unit = u8("元");
    }

    auto* box = new TQelView;
    box->Name = QStringLiteral("Box1");
    box->Left = 40;
    box->Width = 200;
    box->Memo = {u8("自由文本")};
    r.Objects.append(box);
    auto* freeCell = new TQelReportCell;
    freeCell->Name = QStringLiteral("Free1");
    // A free cell belongs to no row, so nothing here but this call tells it which page it is on.
    freeCell->SetPage(&r);
    freeCell->Memo = {u8("签字:")};
    r.Objects.append(freeCell);

    auto* dialog = new TQelPage;
    dialog->PageName = u8("条件");
    dialog->Type = ptDialog;
    dialog->Caption = u8("输入查询条件");
    dialog->Left = 100;
    dialog->Top = 80;
    dialog->Width = 320;
    dialog->Height = 200;
    dialog->Position = 4;
    dialog->BorderStyle = 2;
    dialog->PageScript = {QStringLiteral("ShowMessage('x');")};
    r.AddPage(dialog);
    auto* detail = new TQelPage;
    detail->PageName = u8("明细页");
    // The sub-page gets rows through the same helper, using its own margins, which are still the
    // defaults here.
    addRow(*detail, 2);
    detail->CellAt(0, 0)->Memo = {u8("子页面")};
    r.AddPage(detail);
    auto* nested = new TQelPage;
    nested->PageName = u8("嵌套");
    nested->Background = {QStringLiteral("TMetafile"), QByteArray("\xd7\xcd\xc6\x9a", 4)};
    // This page hangs below a sub-page, not below the root, so saving and loading have to recurse
    // and RootReport has to climb two levels.
    detail->AddPage(nested);
}

// Saving is not a read-only step: it sets the report's Zoom to 100, which is why the parameter is
// not const. Read Zoom before calling this if the old value matters.
QByteArray saved(TQelReport& r)
{
    return written([&](QIODevice& s) { r.SaveToStream(s); });
}

// Loads the bytes; they must be used up.
bool load(TQelReport& r, const QByteArray& bytes)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    // There are three outcomes: true for a page that was read, false for a magic that is not
    // recognised, and an EQelError for damaged content. The check for leftover bytes applies only
    // to the first.
    const bool ok = r.LoadFromStream(in);
    if (ok) {
        EXPECT_EQ(in.bytesAvailable(), 0);
    }
    return ok;
}

TEST_F(PageRecord, PageBuiltInCodeSavesLoadsAndSavesIdentically)
{
    TQelReport r;
    buildPage(r);
    const QByteArray first = saved(r);
    // The magic is a little-endian 16-bit word: version 8 is 0xAA88 + 8 - 1 = 0xAA8F, stored as 8F
    // AA.
    ASSERT_EQ(first.left(2), QByteArray("\x8f\xaa", 2));

    TQelReport back;
    ASSERT_TRUE(load(back, first));
    // Equal bytes alone would not reveal a field that the writer leaves out, since both saves
    // would lack it. The checks on single fields below cover that.
    EXPECT_EQ(saved(back), first);

    // What came back, not only its bytes.
    EXPECT_EQ(back.PrinterName, u8("财务室打印机"));
    EXPECT_EQ(back.Columns, 2);
    EXPECT_TRUE(back.TwoPass);
    EXPECT_FALSE(back.AdjustGridLines);
    EXPECT_EQ(back.Background, r.Background);
    EXPECT_EQ(back.PageScript, r.PageScript);
    auto* style = dynamic_cast<TTestListStyle*>(back.Style.get());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->DataSet, u8("明细"));
    // The style has to point at the page that was loaded, not at the one it was saved from.
    EXPECT_EQ(style->Report, &back);
    EXPECT_EQ(back.Header.Rtf, r.Header.Rtf);
    EXPECT_TRUE(back.Header.NotFirstPage);
    EXPECT_FALSE(back.Footer.HasText());
    ASSERT_EQ(back.Rows.size(), 3);
    EXPECT_EQ(back.CellAt(0, 3)->Memo, r.CellAt(0, 3)->Memo);
    // The links are compared as pointers into the loaded page, so a merge that still referred to
    // the source page would fail.
    EXPECT_EQ(back.CellAt(0, 1)->Master, back.CellAt(0, 0));
    EXPECT_EQ(back.CellAt(1, 2)->Merged, QList<TQelReportCell*>{back.CellAt(2, 2)});
    EXPECT_EQ(back.CellAt(2, 1)->Borders[sdBottom], (TQelCellBorder{2, lsDouble, 0x0000FF}));
    auto* amount = dynamic_cast<TTestAmountCell*>(back.CellAt(2, 3));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->Amount, 1234.5);
    EXPECT_EQ(amount->Unit, u8("元"));
    ASSERT_EQ(back.Objects.size(), 2);
    // The object was named "Free1", so the lookup ignores case.
    EXPECT_EQ(back.FindObject(QStringLiteral("free1")), back.Objects[1]);
    EXPECT_EQ(static_cast<TQelReportCell*>(back.Objects[1])->Page, &back);
    // Only direct sub-pages count: the dialog and the detail page. The nested one is reached
    // through its parent further down.
    ASSERT_EQ(back.PageCount(), 2);
    TQelPage* dialog = back.FindPage(u8("条件"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(back.SubPages.first(), dialog); // in its place
    EXPECT_EQ(dialog->Type, ptDialog);
    EXPECT_EQ(dialog->Caption, u8("输入查询条件"));
    EXPECT_EQ(dialog->Position, 4);
    TQelPage* nested = back.FindPage(u8("明细页"))->FindPage(u8("嵌套"));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->RootReport(), &back);
    EXPECT_EQ(nested->Background.className, QStringLiteral("TMetafile"));
    EXPECT_EQ(back.Version, 8);
}

TEST_F(PageRecord, ClassIdsAndStylesAsTheReaderFindsThem)
{
    TQelReport r;
    buildPage(r);
    QByteArray bytes = saved(r);
    // The plain cell's id as a writer without upper-casing wrote it.
    const QByteArray upper = written([](QIODevice& s) { WriteInt16(s, ClassIdOf("TQelReportCell")); });
    // The ids are byte sums, and each lower-case letter adds 32 more than its capital. The ten
    // lower-case letters of TQelReportCell make the exact id 1394 against 1074 in upper case.
    const QByteArray exact = written([](QIODevice& s) { WriteInt16(s, ClassIdOfExact("TQelReportCell")); });
    // This finds the first match, so only one cell's id is exchanged and the others stay
    // upper-cased. The page must not contain these two bytes earlier, or the patch would hit
    // another field.
    const qsizetype at = bytes.indexOf(upper);
    ASSERT_GT(at, 0);
    QByteArray lower = bytes;
    lower.replace(at, 2, exact);
    TQelReport a;
    ASSERT_TRUE(load(a, lower));
    EXPECT_EQ(saved(a), bytes); // written back upper-cased

    // A kind that is not registered cannot be opened.
    QelClearRegistries();
    // The style classes have a clearing call of their own and stay registered. With these two put
    // back, the amount cell is the one class the record needs and cannot find.
    RegisterCellKind(TQelReportCell::StaticClass());
    RegisterObjectClass(TQelView::StaticClass(), QString(), QString());
    TQelReport b;
    try {
        load(b, bytes);
        ADD_FAILURE();
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), QelUnknownCellClassText());
    }
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Version, 8);

    // An unregistered style id gives the label style.
    TQelReport plain;
    // Without the test classes the page keeps the label style, so its id is present in the record
    // to be overwritten.
    buildPage(plain, false);
    QByteArray p = saved(plain);
    const QByteArray labelId = written([](QIODevice& s) { WriteInt32(s, StyleClassId("TQELStyleLabel")); });
    const QByteArray unknownId = written([](QIODevice& s) { WriteInt32(s, 424242); });
    p.replace(p.indexOf(labelId), 4, unknownId);
    TQelReport c;
    ASSERT_TRUE(load(c, p));
    EXPECT_EQ(&c.Style->ClassType(), &TQELStyleLabel::StaticClass());

    // Byte sums: the style id is a plain 32-bit sum, cell ids are modulo 65536.
    EXPECT_EQ(StyleClassOfId(StyleClassId("TTestListStyle")).ClassName(), QByteArray("TTestListStyle"));
    // TQELStylerList is a real style name but this fixture does not register it, so its id falls
    // back to the label style just as an unknown number does.
    EXPECT_EQ(StyleClassOfId(StyleClassId("TQELStylerList")).ClassName(), QByteArray("TQELStyleLabel"));
}

// A cell record of any version, written by hand after the table of fields.
void writeOldCell(QIODevice& s, int v, const QString& memo, TQelColor fill)
{
    // The fill colour is stored once: from version 8 inside the leading view record, before that
    // as a plain integer further down. Writing it in both places would shift all later fields.
    if (v >= 8) {
        TQelView view;
        view.FillColor = fill;
        view.WriteViewRecord(s);
    }
    for (qint32 x : {5, 0, 0, 100})
        WriteInt32(s, x);
    for (int i = 0; i < 11; ++i)
        WriteInt32(s, 0); // two rectangles and three heights
    // Version 4 packed the borders: each side takes 1 + 1 + 2 + 4 = 8 bytes instead of four
    // integers, 16 bytes. The diagonal shrinks from 16 bytes to 12 in the same way.
    if (v >= 4) {
        for (int i = 0; i < 4; ++i) { // width, style, two spare bytes, colour
            WriteByte(s, 1);
            WriteByte(s, lsSolid);
            WriteBytes(s, QByteArray(2, 0));
            WriteInt32(s, 0);
        }
        const TQelCellDiagonal none;
        WriteInt32(s, none.Lines);
        WriteInt32(s, none.Color);
        WriteByte(s, none.Width);
        WriteByte(s, none.Style);
        WriteBytes(s, QByteArray(2, 0));
    } else {
        for (int i = 0; i < 4; ++i)
            for (qint32 x : {1, 1, 0, 0})
                WriteInt32(s, x);
        for (int i = 0; i < 4; ++i)
            WriteInt32(s, 0);
    }
    WriteInt32(s, 0);
    if (v < 8) WriteInt32(s, fill);
    // The alignments narrow from integers to bytes at the same version. The first of the two is
    // what the version test reads back as HAlign 2.
    if (v >= 4) {
        WriteByte(s, 2);
        WriteByte(s, 1);
    } else {
        WriteInt32(s, 2);
        WriteInt32(s, 1);
    }
    WriteString(s, memo);
    WriteString(s, QString());
    WriteString(s, QString());
    WriteByte(s, 0);
    WriteByte(s, 0);
    WriteLogFont(s, MakeLogFont(u8("宋体"), 9));
    WriteInt32(s, -1);
    WriteInt32(s, -1);
    WriteInt32(s, 0);
}

void writeHeadFoot(QIODevice& s, bool rule)
{
    // Four flag bytes, of which the last is the rule line; the others stay 0.
    for (int i = 0; i < 4; ++i)
        WriteByte(s, i == 3 && rule);
    WriteByte(s, 0);
    // The number is an absolute stream position, just past this integer itself: written at 200, it
    // holds 204. The helper therefore has to write straight into the page's stream, not into a
    // buffer copied in later.
    WriteInt32(s, qint32(s.pos() + 4));
}

// A page record of version v with one row of one cell, after the table.
QByteArray oldRecord(int v)
{
    return written([v](QIODevice& s) {
        // Version 1 gives 0xAA88 and version 8 gives 0xAA8F, so the magic alone tells the reader
        // which fields to expect.
        WriteInt16(s, qint16(0xAA88 + v - 1));
        WriteInt32(s, 150); // zoom
        // The pixel sizes 1 and 2 are deliberately wrong. A reader that used them instead of the
        // paper size would miss the expected 378 by 189.
        WriteInt32(s, 1);   // pixel sizes: recomputed
        WriteInt32(s, 2);
        WriteString(s, u8("旧打印机"));
        WriteByte(s, 1);
        WriteByte(s, 0);
        WriteInt32(s, 256);
        WriteInt32(s, 1000);
        WriteInt32(s, 500);
        WriteByte(s, 1);
        if (v >= 5) WriteByte(s, 1);
        for (int i = 0; i < 4; ++i)
            WriteInt32(s, 7); // pixel margins: recomputed
        for (qint32 m : {100, 110, 120, 130})
            WriteInt32(s, m);
        // The optional values here differ from the defaults: 3 columns against 1, two-pass on
        // against off, grid adjustment off against on. The test can thus tell a field that was
        // read from one that was filled in.
        if (v >= 2) WriteInt32(s, 3);
        if (v >= 7) {
            WriteByte(s, 1);
            WriteByte(s, 0);
        }
        if (v >= 8) {
            WriteByte(s, 0);
            WritePictureBlock(s, {QStringLiteral("TJPEGImage"), QByteArray("\xff\xd8", 2)});
            WriteString(s, QStringLiteral("x := 1;"));
        }
        WriteInt32(s, StyleClassId("TQELStyleLabel"));
        writeHeadFoot(s, true);
        writeHeadFoot(s, false);
        WriteInt32(s, 1); // one row of one plain cell
        WriteInt32(s, 1);
        // This spelling sums to 1330, not to the upper-cased 1074 that the current writer uses, so
        // these records also exercise the other id the reader accepts.
        WriteInt16(s, ClassIdOfName("TQELReportCell"));
        for (int i = 0; i < 8; ++i)
            WriteInt32(s, 0); // row record
        writeOldCell(s, v, u8("旧格式"), 0xABCDEF);
        // The version 8 fields stand before the page name, although the name came in with version
        // 6. The order in the record does not follow the order of the versions.
        if (v >= 8) {
            WriteInt16(s, 0);
            WriteInt32(s, 0x123456);
            WriteInt32(s, 0);
        }
        if (v >= 6) {
            WriteString(s, u8("第二页"));
            WriteInt32(s, 0);
        }
    });
}

TEST_F(PageRecord, RecordsOfEveryVersionLoadWithTheDefaultsOfWhatTheyLack)
{
    for (int v = 1; v <= 8; ++v) {
        SCOPED_TRACE(v);
        TQelReport r;
        ASSERT_TRUE(load(r, oldRecord(v)));
        EXPECT_EQ(r.Version, 8);
        EXPECT_EQ(r.PrinterName, u8("旧打印机"));
        EXPECT_EQ(r.PaperSize, 256);
        EXPECT_EQ(r.PageWidth, 378); // from 1000 x 0.1 mm at 96 per inch
        EXPECT_EQ(r.PageHeight, 189);
        // Margins are tenths of a millimetre at 96 pixels per inch: 100 * 96 / 254 = 37.8 gives
        // 38, and 130 gives 49.1, so 49. The stored 7s must not appear.
        EXPECT_EQ(r.MarginPixels, (std::array<qint32, 4>{38, 42, 45, 49}));
        EXPECT_EQ(r.Orientation, 1);
        EXPECT_EQ(r.Columns, v >= 2 ? 3 : 1);
        EXPECT_EQ(r.AutoPaperHeight, v >= 5 ? 1 : 0);
        EXPECT_EQ(r.TwoPass, v >= 7);
        EXPECT_EQ(r.AdjustGridLines, v < 7);
        EXPECT_EQ(r.Background.isEmpty(), v < 8);
        EXPECT_EQ(r.PageScript.isEmpty(), v < 8);
        EXPECT_EQ(r.Color, v >= 8 ? 0x123456 : clBtnFace);
        EXPECT_EQ(r.PageName, v >= 6 ? u8("第二页") : u8("主页面"));
        EXPECT_TRUE(r.Header.RuleLine);
        EXPECT_TRUE(r.Objects.isEmpty());
        EXPECT_EQ(r.PageCount(), 0);
        ASSERT_EQ(r.Rows.size(), 1);
        EXPECT_EQ(r.CellAt(0, 0)->Memo, QStringList{u8("旧格式")});
        EXPECT_EQ(r.CellAt(0, 0)->FillColor, 0xABCDEF);
        EXPECT_EQ(r.CellAt(0, 0)->HAlign, 2);
        EXPECT_TRUE(hooks.messages.empty()); // converted silently when not designing

        // Written again as version 8, with Zoom 100, stable from then on.
        EXPECT_EQ(r.Zoom, 150);
        // Zoom is checked on both sides of this call because the save itself resets it from 150 to
        // 100.
        const QByteArray now = saved(r);
        EXPECT_EQ(r.Zoom, 100);
        EXPECT_EQ(now.left(2), QByteArray("\x8f\xaa", 2));
        TQelReport again;
        ASSERT_TRUE(load(again, now));
        EXPECT_EQ(saved(again), now);
    }
}

TEST_F(PageRecord, OldRecordsTellTheDesignerAndUnknownMagicsAreRefused)
{
    TQelReport r;
    r.SetState(psDesigning);
    ASSERT_TRUE(load(r, oldRecord(3)));
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_TRUE(hooks.shown(u8("您要打开的报表文档是旧版本的格式，将被转换为最新的存储格式!")));
    ASSERT_TRUE(load(r, oldRecord(8)));
    // Still one message: version 8 is current, so loading it announces no conversion.
    EXPECT_EQ(hooks.messages.size(), 1u);

    // 0xAA87 and 0xAA90 lie directly below and above the accepted range 0xAA88 to 0xAA8F, so an
    // off-by-one in the range check is caught.
    for (qint16 magic : {qint16(0), qint16(0xAA87), qint16(0xAA90)}) {
        QByteArray bytes = oldRecord(8);
        bytes.replace(0, 2, written([magic](QIODevice& s) { WriteInt16(s, magic); }));
        hooks.messages.clear();
        EXPECT_FALSE(load(r, bytes));
        EXPECT_TRUE(hooks.shown(u8("打开文档错误, 要打开的文档是不可识别的格式!")));
        // An unknown magic is refused before the page is touched, so the earlier content survives.
        // Damage found after the magic empties the page instead, as the truncation test requires.
        ASSERT_EQ(r.Rows.size(), 1); // left as it was
        EXPECT_EQ(r.PageName, u8("第二页"));
    }
}

TEST_F(PageRecord, EveryTruncationRaisesAndLeavesAnEmptyPage)
{
    TQelReport r;
    buildPage(r);
    const QByteArray bytes = saved(r);
    TQelReport target;
    // The cuts start at 0, so an empty input and half a magic must raise too, not return false.
    // The same target is reused to show that a failed load does not spoil the next one.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        try {
            load(target, bytes.left(cut));
            ADD_FAILURE() << "cut at " << cut;
        } catch (const EQelError&) {
        }
        ASSERT_TRUE(target.IsEmpty()) << cut;
        ASSERT_EQ(target.Version, 8);
    }
    ASSERT_TRUE(load(target, bytes));
    EXPECT_EQ(saved(target), bytes);
}

TEST_F(PageRecord, DamagedBytesLoadOrRaiseButNeverCrash)
{
    TQelReport r;
    buildPage(r);
    const QByteArray bytes = saved(r);
    int raised = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at)
        for (char mask : {char(0xFF), char(0x80), char(0x01)}) {
            QByteArray damaged = bytes;
            damaged[at] = char(damaged[at] ^ mask);
            TQelReport target;
            try {
                // The helper load() is not used because it insists that all bytes are consumed,
                // and a damaged record may load with some left over.
                QBuffer in(&damaged);
                in.open(QIODevice::ReadOnly);
                // A page that did load is also saved, so the writer has to cope with whatever odd
                // values the reader let through.
                if (target.LoadFromStream(in)) target.SaveToBlob();
            } catch (const EQelError&) {
                ++raised;
                EXPECT_TRUE(target.IsEmpty());
            }
        }
    // Guards the test itself: if no damage were ever detected, the loop would pass without having
    // checked a single error path.
    EXPECT_GT(raised, 0);
}

TEST_F(PageRecord, CountsAndNestingAreBounded)
{
    // A row count far beyond the bytes that follow.
    QByteArray bytes = oldRecord(8);
    // The pattern is the row count, the cell count and the first cell id, so a match puts the row
    // count at its start and the cell count 4 bytes on.
    const QByteArray oneRow = written([](QIODevice& s) {
        WriteInt32(s, 1);
        WriteInt32(s, 1);
        WriteInt16(s, ClassIdOfName("TQELReportCell"));
    });
    const qsizetype at = bytes.indexOf(oneRow);
    ASSERT_GT(at, 0);
    // The counts cover a huge value, a negative one, and 2, which is plausible but asks for one
    // row more than the record holds.
    for (qint32 rows : {0x7FFFFFFF, -1, 2}) {
        QByteArray d = bytes;
        d.replace(at, 4, written([rows](QIODevice& s) { WriteInt32(s, rows); }));
        TQelReport target;
        EXPECT_THROW(load(target, d), EQelError) << rows;
    }
    QByteArray manyCells = bytes;
    manyCells.replace(at + 4, 4, written([](QIODevice& s) { WriteInt32(s, 100000); }));
    TQelReport target;
    EXPECT_THROW(load(target, manyCells), EQelError);

    // Pages nest 16 deep, no deeper.
    for (int depth : {16, 17}) {
        TQelReport root;
        TQelReport* page = &root;
        // The root counts as the first level, so depth 16 adds 15 sub-pages and loads, while depth
        // 17 adds 16 and is refused. The limit shows on loading; saving the deeper page still
        // works.
        for (int i = 1; i < depth; ++i) {
            auto* sub = new TQelPage;
            sub->PageName = QStringLiteral("P%1").arg(i);
            page->AddPage(sub);
            page = sub;
        }
        const QByteArray nested = saved(root);
        TQelReport back;
        if (depth == 16) {
            ASSERT_TRUE(load(back, nested));
            EXPECT_EQ(saved(back), nested);
        } else {
            EXPECT_THROW(load(back, nested), EQelError);
        }
    }
}

TEST(ClassIds, EveryCellKindAndStyle)
{
    // The first number is the sum of the upper-cased name, the second that of the name as spelled.
    // For TQELBarC they differ by 64, 32 for each of its two lower-case letters.
    struct Kind {
        const char* name;
        qint16 id, exact;
    } kinds[] = {
        {"TQelReportCell", 1074, 1394}, {"TQELNumeric", 841, 1033}, {"TQELDateTime", 899, 1091},
        {"TQELRichText", 929, 1121},    {"TQELPicture", 850, 1042}, {"TQELBarC", 590, 654},
        {"TQelChart", 680, 872},        {"TQELMoney", 702, 830},    {"TQELSubReport", 1020, 1244},
    };
    for (const Kind& k : kinds) {
        EXPECT_EQ(ClassIdOf(k.name), k.id) << k.name;
        EXPECT_EQ(ClassIdOfExact(k.name), k.exact) << k.name;
    }
    EXPECT_EQ(ClassIdOfName("TQELReportCell"), 1330); // the literal the reader also accepts
    // Style ids keep the case of the name, unlike the ids that are written for cells. Changing the
    // spelling of a class name changes its id and breaks stored records.
    struct Style {
        const char* name;
        qint32 id;
    } styles[] = {{"TQELStylerList", 1365},
                  {"TQELStylerMD", 1098},
                  {"TQELStyleCross", 1361},
                  {"TQELStyleGroup", 1364},
                  {"TQELStyleLabel", 1319}};
    for (const Style& st : styles)
        EXPECT_EQ(StyleClassId(st.name), st.id) << st.name;
    EXPECT_EQ(TQELStyleLabel().StyleId(), 1319);
}

TEST(ViewRecord, FrameWidthsOutsideTheRangeAreDamageAndNeverWritten)
{
    TQelView view;
    view.FrameWidth = 2.5f;
    const QByteArray bytes = written([&](QIODevice& s) { view.WriteViewRecord(s); });
    // The stored width follows the empty name, the bounds and three words.
    for (qint32 stored : {-1, -100663296, QelMaxFrameWidth * 1000 + 1}) {
        QByteArray d = bytes;
        // Offset 26 holds only while the view's name is empty; a name would push the width further
        // back.
        d.replace(26, 4, written([stored](QIODevice& s) { WriteInt32(s, stored); }));
        QBuffer in(&d);
        in.open(QIODevice::ReadOnly);
        TQelView back;
        EXPECT_THROW(back.ReadViewRecord(in), EQelError) << stored;
    }
    struct Case {
        float width;
        qint32 stored;
    } cases[] = {{-3.0f, 0}, {std::nanf(""), 0}, {1e9f, QelMaxFrameWidth * 1000}, {2.5f, 2500}};
    for (const Case& c : cases)
        EXPECT_EQ(EncodeFrameWidth(c.width), c.stored) << c.width;
}

// Writes the seed corpus of the page-record fuzz target into the folder
// named by QEL_SEED_CORPUS; does nothing without it.
// Writes the fuzzer's seed records: into QEL_SEED_CORPUS when it is set,
// otherwise into a temporary folder, so the seeds are always made.
TEST_F(PageRecord, SeedCorpus)
{
    // The folder is deleted when this object goes out of scope, so it has to live until the last
    // seed is written.
    QTemporaryDir tmp;
    const QString dir = qEnvironmentVariable("QEL_SEED_CORPUS", tmp.path());
    ASSERT_TRUE(QDir().mkpath(dir));
    auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + QLatin1Char('/') + name);
        // The assertion leaves only the lambda, so a file that cannot be opened fails the test but
        // the remaining seeds are still attempted.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    TQelReport full;
    buildPage(full, false);
    put(QStringLiteral("page-full"), saved(full));
    TQelReport empty;
    put(QStringLiteral("page-empty"), saved(empty));
    for (int v = 1; v <= 8; ++v)
        put(QStringLiteral("page-v%1").arg(v), oldRecord(v));
}

} // namespace
