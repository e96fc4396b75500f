// Report model: stream primitives, class ids, views, rows and cells and
// their records, merges, borders, properties, the value protocol, helpers.
#include "../support/fixture.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/model/qelregistry.h"
#include "report/common/qelutils.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qelpagebase.h"
#include "report/model/qelpagestore.h"
#include "report/model/qelreport.h"
#include "report/model/qelstream.h"
#include "platform/textcodec.h"
#include "rowcells.h"
#include "streamtest.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

namespace {

// A small engine: sums of integers, "bad" fails, anything else echoes.
class EngineTest : public ::testing::Test {
protected:
    // Installs the two global engine hooks the model calls. Expressions are logged in evaluated
    // and joined scripts in scripts, so a test can check that something ran, how often, and with
    // which exact text.
    void SetUp() override
    {
        QelEngine().evaluate = [this](const QString& e) -> QVariant {
            // The text is logged untrimmed and before any error is raised, so failing expressions
            // are recorded as well and leading blanks stay visible to the test.
            evaluated << e;
            if (e.trimmed() == QLatin1String("bad")) throw EQelError(u8("表达式错误"));
            // Digits, blanks and plus signs count as a sum: "1+2" gives the integer 3. A text such
            // as "x" does not match and comes back as "<x>", which shows that it went through the
            // engine.
            if (QRegularExpression(QStringLiteral("^[0-9+ ]+$")).match(e).hasMatch()) {
                int sum = 0;
                for (const QString& part : e.split(QLatin1Char('+')))
                    sum += part.trimmed().toInt();
                return sum;
            }
            return QStringLiteral("<%1>").arg(e);
        };
        QelEngine().runScript = [this](TQelView* obj, const QStringList& script) {
            scripts << script.join(QLatin1Char('|'));
            // While a script runs, the current view must be the object that owns it; script code
            // reaches its object through that global.
            EXPECT_EQ(QelCurView(), obj);
            if (script.join(QString()).contains(QLatin1String("fail"))) throw EQelError(u8("脚本错误"));
        };
    }
    void TearDown() override
    {
        // The hooks capture this fixture by pointer and the context may point at a test's local
        // page or cell, so both globals are reset before the next test can touch them.
        QelEngine() = {};
        rpt::EvalContext().cell = nullptr;
        rpt::EvalContext().report = nullptr;
        rpt::EvalContext().page = nullptr;
    }
    QStringList evaluated, scripts;
};

using Model = EngineTest;

// Appends a row of cells, each 100 wide and starting at 0. LineIndex is taken from the list size
// before the append, so it equals the row's position in Rows, which CellAt and the merge indexes
// depend on.
TQelReportLine* addRow(TQelPageBase& page, int cells)
{
    auto* row = new TQelReportLine(&page);
    row->LineIndex = int(page.Rows.size());
    page.Rows.append(row);
    addCells(*row, 0, cells, 100);
    return row;
}

// Writes the rows back to back with no row count in front. A reader therefore has to know the
// shape of the page in advance; see loadRows.
QByteArray saveRows(TQelPageBase& page)
{
    return written([&](QIODevice& s) {
        for (TQelReportLine* row : std::as_const(page.Rows))
            row->SaveToStream(s);
    });
}

// Fills rows that already exist; it creates none. The caller must first build a page with the same
// number of rows and cells, and the same cell classes, as the page that was saved.
void loadRows(TQelPageBase& page, QIODevice& s)
{
    for (TQelReportLine* row : std::as_const(page.Rows))
        row->LoadFromStream(s);
    // Links are checked after the last row is in, because a merge may name a cell in a row further
    // down that has not been read when its master is.
    QelCheckMergeLinks(page);
}

// A page of rows x cells whose cells carry every field.
void fillPage(TQelPageBase& page, int rows, int cells)
{
    for (int r = 0; r < rows; ++r) {
        TQelReportLine* row = addRow(page, cells);
        // Values depend on the row number so that mixed-up rows show: row 1 gets a fixed height of
        // 21 and a top of 30.
        row->FixedHeight = 20 + r;
        row->Top = 30 * r;
        row->GetRect();
        for (TQelReportCell* c : std::as_const(row->Cells)) {
            c->Name = QStringLiteral("C%1_%2").arg(r).arg(c->CellIndex);
            c->Memo = {u8("第%1行").arg(r), QStringLiteral("x")};
            c->Script = {QStringLiteral("begin end")};
            c->ScriptCode = {QStringLiteral("code")};
            c->FrameWidth = 2.5f;
            c->Borders[2] = {3, lsDouble, 0x123456};
            c->Diagonal = {0x101, 0xFF, 2, lsDot};
            c->HAlign = 2;
            c->TextMode = 1;
            c->DisplayFormat = QStringLiteral("#,##0.00");
            c->LogFont = MakeLogFont(u8("黑体"), 12);
            c->LogFont.SetStyle(fsBold | fsUnderline);
            c->FillColor = 0xC0C0C0;
        }
    }
}

// ---- Stream primitives

TEST(QelStream, PrimitivesAreLittleEndianAndRoundTrip)
{
    // The expected bytes split as ab, 01, feff (-2), 04030201, 000000000000f83f (1.5), then
    // 03000000 d6d061 and 00000000. The string count is in encoded bytes, not characters: "中a" is
    // two characters but three bytes in GBK, and an empty string is a bare zero count.
    const QByteArray bytes = written([](QIODevice& s) {
        WriteByte(s, 0xAB);
        WriteBool(s, true);
        WriteInt16(s, -2);
        WriteInt32(s, 0x01020304);
        WriteDouble(s, 1.5);
        WriteString(s, u8("中a"));
        WriteString(s, QString());
    });
    EXPECT_EQ(bytes.toHex(), QByteArray("ab01feff04030201000000000000f83f03000000d6d06100000000"));
    readAll(bytes, [](QIODevice& s) {
        EXPECT_EQ(ReadByte(s), 0xAB);
        EXPECT_TRUE(ReadBool(s));
        EXPECT_EQ(ReadInt16(s), -2);
        EXPECT_EQ(ReadInt32(s), 0x01020304);
        EXPECT_EQ(ReadDouble(s), 1.5);
        EXPECT_EQ(ReadString(s), u8("中a"));
        EXPECT_EQ(ReadString(s), QString());
    });
}

TEST(QelStream, ShortOrImpossibleInputRaisesTheLibraryError)
{
    // Each entry pairs too few bytes with the reader that needs more. Strings can fail in two
    // places: inside the four-byte count, or after it when the announced bytes are not there.
    struct Case {
        const char* hex;
        std::function<void(QIODevice&)> read;
    } cases[] = {
        {"", [](QIODevice& s) { ReadByte(s); }},
        {"01", [](QIODevice& s) { ReadInt16(s); }},
        {"010203", [](QIODevice& s) { ReadInt32(s); }},
        {"00000000000000", [](QIODevice& s) { ReadDouble(s); }},
        {"05000000616263", [](QIODevice& s) { ReadString(s); }}, // 5 bytes announced, 3 there
        {"ffffff7f", [](QIODevice& s) { ReadString(s); }},       // 2 GB announced
        {"020000", [](QIODevice& s) { ReadString(s); }},         // the count itself cut short
        {"", [](QIODevice& s) { ReadString(s); }},
        {"0000", [](QIODevice& s) { ReadLogFont(s); }},
        {"010203", [](QIODevice& s) { ReadCellBorder(s); }},
    };
    for (const Case& c : cases) {
        QBuffer buf;
        buf.setData(QByteArray::fromHex(c.hex));
        buf.open(QIODevice::ReadOnly);
        // The type matters: callers that load reports catch EQelError, so a short read must not
        // surface as some other exception or as a default value.
        EXPECT_THROW(c.read(buf), EQelError) << c.hex;
    }
    // A negative count is the empty text and reads nothing further.
    readAll(QByteArray::fromHex("feffffff"), [](QIODevice& s) { EXPECT_EQ(ReadString(s), QString()); });
}

// ---- Class ids

// A record collected in memory is the bytes of its fields, in one write at
// done(); texts of every kind, and more than its inline room.
TEST(QelStream, RecordOutWritesWhatTheFieldsWrite)
{
    // The mix covers an empty text, plain ASCII, two-byte characters, a character that takes two
    // QChar units, and two long runs. 700 times U+4E2D makes 1400 bytes, so character count and
    // byte count differ widely.
    const QStringList texts = {QString(), QStringLiteral("abc 123"), u8("中a"), u8("商品𪚥名称"),
                               QString(3000, QLatin1Char('x')), QString(700, QChar(0x4E2D))};
    const QByteArray fields = written([&](QIODevice& s) {
        for (const QString& t : texts) {
            WriteByte(s, 0xAB);
            WriteInt16(s, -2);
            WriteUInt16(s, 0xFFFE);
            WriteInt32(s, 0x01020304);
            // A text: its byte count, then its code page 936 bytes.
            const QByteArray gbk = plat::codec::toGbk(t);
            WriteInt32(s, qint32(gbk.size()));
            WriteBytes(s, gbk);
            WriteRaw(s, "\x01\x02", 2);
        }
    });
    QByteArray collected;
    QBuffer device(&collected);
    device.open(QIODevice::WriteOnly);
    QelRecordOut out(device);
    for (const QString& t : texts) {
        out.byte(0xAB);
        out.int16(-2);
        out.uint16(0xFFFE);
        out.int32(0x01020304);
        out.string(t);
        out.raw("\x01\x02", 2);
    }
    // Nothing may reach the device before done(). A collector that flushed early would still
    // produce the right bytes in the end, so this has to be checked here, between the last field
    // and done().
    EXPECT_TRUE(collected.isEmpty());
    out.done();
    EXPECT_EQ(collected, fields);
    // The device position must have moved past the record as well, since whatever is written next
    // continues from there.
    EXPECT_EQ(device.pos(), fields.size());
}

TEST(QelStream, ClassIdsAreByteSums)
{
    // One id sums the bytes of the upper-cased name, the other the name as spelled. TQELBarC in
    // capitals is 84+81+69+76+66+65+82+67 = 590; its two lower-case letters add 32 each, which
    // gives 654.
    struct Case {
        const char* name;
        qint16 upper, exact;
    } cases[] = {
        {"TQelReportCell", 1074, 1394}, {"TQELNumeric", 841, 1033}, {"TQELDateTime", 899, 1091},
        {"TQELRichText", 929, 1121},    {"TQELPicture", 850, 1042}, {"TQELBarC", 590, 654},
        {"TQelChart", 680, 872},        {"TQELMoney", 702, 830},    {"TQELSubReport", 1020, 1244},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassIdOf(c.name), c.upper) << c.name;
        EXPECT_EQ(ClassIdOfExact(c.name), c.exact) << c.name;
    }
    // ClassIdOfName keeps the case: TQELReportCell is 1394, the exact sum of TQelReportCell, less
    // 32 for each of the capitals E and L, so 1330. FindCellClass has to know this id too.
    EXPECT_EQ(ClassIdOfName("TQELReportCell"), 1330);
    EXPECT_EQ(StyleClassId("TQELStyleLabel"), 1319);
    // The sum wraps at 65536 and is read as a signed 16-bit id.
    EXPECT_EQ(ClassIdOfName(QByteArray(300, '\xFF')), qint16(quint16((300 * 255) % 65536)));
}

// Derives from the view directly and not from the cell, so the registry tests have a class that
// must go in through RegisterObjectClass.
class FreeObject : public TQelView {
    QEL_DECLARE_CLASS
};
QEL_DEFINE_CLASS(FreeObject, TQelView)

class KindCell : public TQelReportCell {
    QEL_DECLARE_CLASS
public:
    // The default differs from the 42 the round-trip test stores, so a tail that was not read back
    // would be noticed.
    qint32 Extra = 7;

protected:
    // The two tail hooks must handle the same bytes in the same order. The record carries no
    // length for the tail here, so a mismatch would shift everything read after this cell.
    void SaveKindTail(QIODevice& s) override { WriteInt32(s, Extra); }
    void LoadKindTail(QIODevice& s) override { Extra = ReadInt32(s); }
};
QEL_DEFINE_CLASS(KindCell, TQelReportCell)

TEST(QelRegistry, FindCellClassAcceptsBothSpellingsAndRefusesUnknownIds)
{
    // The registries are global, so the test empties them before it starts and again at the end;
    // otherwise classes left by another test could change the counts and lookups.
    QelClearRegistries();
    RegisterCellKind(KindCell::StaticClass());
    RegisterObjectClass(FreeObject::StaticClass(), QString(), u8("对象"));
    // Registering the same class again under another caption adds nothing, which is why the list
    // still holds one entry.
    RegisterObjectClass(FreeObject::StaticClass(), QString(), u8("又一次"));
    ASSERT_EQ(QelObjectClasses().size(), 1);
    // An object registered without an icon resource gets the default icon's name instead of an
    // empty one.
    EXPECT_EQ(QelObjectClasses().first().ResName, QStringLiteral("QEL_DEFAULTICON"));

    // KindCell sums to 582 in capitals and to 774 as spelled. Both ids have to lead to the same
    // class, because a stored id may have been formed either way.
    EXPECT_EQ(FindCellClass(ClassIdOf("KindCell")), &KindCell::StaticClass());
    EXPECT_EQ(FindCellClass(ClassIdOfExact("KindCell")), &KindCell::StaticClass());
    EXPECT_EQ(FindCellClass(ClassIdOfExact("FreeObject")), &FreeObject::StaticClass());
    // The plain cell is found although this test never registered it, under 1330 (the exact sum of
    // TQELReportCell) and under 1074 (the upper-case sum of TQelReportCell).
    EXPECT_EQ(FindCellClass(1330), &TQelReportCell::StaticClass());
    EXPECT_EQ(FindCellClass(1074), &TQelReportCell::StaticClass());
    // An unknown id yields null, not the plain cell as a fallback, so callers must check the
    // result.
    EXPECT_EQ(FindCellClass(1), nullptr);
    QelClearRegistries();
}

TEST(QelRegistry, ObjectFactory)
{
    QelClearRegistries();
    TQelReport page;
    // The factory takes the page for a new cell from the evaluation context, not from an argument.
    // Without this line the new cell could not point at the page checked below.
    rpt::EvalContext().page = &page.PageHost();
    std::unique_ptr<TQelView> cell(CreateReportObject(0, QString()));
    auto* c = dynamic_cast<TQelReportCell*>(cell.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Page, &page);
    EXPECT_EQ(c->KindCode, 0);
    EXPECT_EQ(CreateReportObject(1, QString()), nullptr); // no picture cell registered

    // Code 2 creates by class name. A name that is not registered raises an error whose whole text
    // is the name and a carriage return, whereas code 1 above answers a missing class with null.
    try {
        CreateReportObject(2, QStringLiteral("TNothing"));
        ADD_FAILURE();
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("TNothing\r"));
    }
    RegisterObjectClass(KindCell::StaticClass(), QString(), QString());
    std::unique_ptr<TQelView> obj(CreateReportObject(2, QStringLiteral("KindCell")));
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->KindCode, 10);
    // Ids run on without a gap: the null result and the exception between these two creations used
    // up no number.
    EXPECT_EQ(obj->ObjectId, cell->ObjectId + 1);
    // The context still points at the local page, which is about to go out of scope.
    rpt::EvalContext().page = nullptr;
    QelClearRegistries();
}

// ---- Views

TEST(QelView, FrameWidthAsStored)
{
    // Whole widths up to 10 are stored as they are, the others times 1000: 3 stays 3, while 2.5
    // becomes 2500, 0.5 becomes 500 and 12 becomes 12000. The cases put the switch for whole
    // numbers between 10 and 12, so that the reader can tell the two forms apart by size.
    struct Case {
        float width;
        qint32 stored;
        float back;
    } cases[] = {{2.5f, 2500, 2.5f}, {3, 3, 3}, {12, 12000, 12}, {0, 0, 0}, {10, 10, 10}, {0.5f, 500, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeFrameWidth(c.width), c.stored) << c.width;
        EXPECT_EQ(DecodeFrameWidth(c.stored), c.back) << c.width;
    }
}

TEST(QelView, RecordRoundTripsAndDropsFrameStyle)
{
    TQelView v;
    v.Name = u8("标题");
    v.Left = 10, v.Top = 20, v.Width = 30, v.Height = 40;
    v.Flags = 6;
    v.FrameTyp = 15;
    v.FrameWidth = 2.5f;
    // A non-zero style is set on purpose: w comes back with 0 and yet saves to identical bytes, so
    // the 5 never influences the record.
    v.FrameStyle = 5;
    v.Memo = {QStringLiteral("a"), QStringLiteral("b")};
    v.Script = {QStringLiteral("x := 1;")};
    v.ScriptCode = {QStringLiteral("compiled")};
    v.Visible = 1;
    v.Tag = QStringLiteral("t");
    const QByteArray bytes = written([&](QIODevice& s) { v.SaveToStream(s); });

    TQelView w;
    readAll(bytes, [&](QIODevice& s) { w.LoadFromStream(s); });
    EXPECT_EQ(w.FrameStyle, 0);
    EXPECT_EQ(w.FrameWidth, 2.5f);
    EXPECT_EQ(w.Memo, v.Memo);
    EXPECT_EQ(w.ScriptCode, v.ScriptCode);
    EXPECT_EQ(written([&](QIODevice& s) { w.SaveToStream(s); }), bytes);

    // A blank script writes no compiled code, and the reader expects none.
    v.Script = {QStringLiteral("  ")};
    const QByteArray blank = written([&](QIODevice& s) { v.SaveToStream(s); });
    // The new script has 2 characters in place of the 7 of "x := 1;", which saves 5 bytes. The
    // missing code field saves its 4-byte count and the 8 bytes of "compiled", so the record is 17
    // bytes shorter.
    EXPECT_EQ(blank.size(), bytes.size() - (7 - 2) - (4 + 8)); // shorter script, no code field
    readAll(blank, [&](QIODevice& s) { w.LoadFromStream(s); });
    // w still held the compiled code from the first load, so this also shows that loading a record
    // without that field clears the old value.
    EXPECT_TRUE(w.ScriptCode.isEmpty());
}

TEST(QelView, PropertiesByName)
{
    TQelView v;
    v.Memo = {QStringLiteral("A"), QStringLiteral("B")};
    // Property names are matched without regard to case, and DataField is another name for the
    // first memo line. An unknown name reads as an invalid variant and raises nothing.
    EXPECT_EQ(v.GetPropValue(QStringLiteral("memo.count")).toInt(), 2);
    EXPECT_EQ(v.GetPropValue(QStringLiteral("DataField")).toString(), QStringLiteral("A"));
    EXPECT_FALSE(v.GetPropValue(QStringLiteral("NoSuchKey")).isValid());
    v.SetPropValue(QStringLiteral("NoSuchKey"), 1); // ignored

    struct Case {
        quint16 flags;
        bool on;
        quint16 result;
    } cases[] = {{6, true, 7}, {7, false, 6}, {0, true, 1}};
    // Stretched is the lowest bit of Flags. Switching it must leave the others alone: 6 goes to 7
    // and 7 back to 6, where a plain assignment would lose the upper bits.
    for (const Case& c : cases) {
        v.Flags = c.flags;
        v.SetPropValue(QStringLiteral("Stretched"), c.on);
        EXPECT_EQ(v.Flags, c.result);
    }
    v.SetPropValue(QStringLiteral("Left"), 15);
    v.SetPropValue(QStringLiteral("FrameWidth"), 1.5);
    EXPECT_EQ(v.Left, 15);
    EXPECT_EQ(v.GetPropValue(QStringLiteral("FRAMEWIDTH")).toDouble(), 1.5);
    v.ExecMethod(QStringLiteral("Hide"), {}, {}, {});
    EXPECT_FALSE(v.GetPropValue(QStringLiteral("Visible")).toBool());

    v.Memo.clear();
    // With an empty memo there is no first line to return, so the getter must answer with an empty
    // text and not index into the list.
    EXPECT_EQ(v.GetPropValue(QStringLiteral("DATAFIELD")).toString(), QString());

    v.BuildPropList();
    ASSERT_TRUE(v.FindProp(QStringLiteral("memo")));
    EXPECT_EQ(v.FindProp(QStringLiteral("memo"))->Kind, pkDialog | pkSingleOnly);
    // Twelve is the view's own share of the list. The cell test below expects these twelve plus
    // six more, so a property added to the view changes both counts.
    EXPECT_EQ(v.PropList.size(), 12u);
    // Over-long texts are cut, not refused: a 40-character name ends up with 32 characters and a
    // 60-character hint with 50.
    v.AddProp(QString(40, QLatin1Char('n')), pkText, QString(60, QLatin1Char('h')));
    EXPECT_EQ(v.PropList.back().Name.size(), 32);
    EXPECT_EQ(v.PropList.back().Hint.size(), 50);
    v.AddEnumProp(QStringLiteral("Mode"), QStringLiteral("a;b"), QString(), {1, 2});
    EXPECT_EQ(v.PropList.back().EnumNames, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(Model, MemoListMethods)
{
    TQelView v;
    v.ExecMethod(QStringLiteral("Memo.Add"), QStringLiteral("1+2"), {}, {});
    v.ExecMethod(QStringLiteral("MEMO.ADD"), QStringLiteral("x"), {}, {});
    EXPECT_EQ(v.Memo, QStringList({QStringLiteral("3"), QStringLiteral("<x>")}));
    EXPECT_EQ(v.ExecMethod(QStringLiteral("memo.indexof"), QStringLiteral("x"), {}, {}).toInt(), 1);
    // Here the value is stored as given: "z" is read back as "z", not as "<z>", unlike the
    // argument of Memo.Add.
    v.ExecMethod(QStringLiteral("SetIndexProperty"), QStringLiteral("Memo"), QStringLiteral("z"), 0);
    EXPECT_EQ(v.ExecMethod(QStringLiteral("GetIndexProperty"), QStringLiteral("MEMO"), {}, 0).toString(),
              QStringLiteral("z"));
    // Two lines are in the memo, so index 5 is out of range and raises the library error instead
    // of returning an empty text.
    EXPECT_THROW(v.ExecMethod(QStringLiteral("GetIndexProperty"), QStringLiteral("MEMO"), {}, 5), EQelError);
    v.ExecMethod(QStringLiteral("MEMO.DELETE"), QStringLiteral("0"), {}, {});
    EXPECT_EQ(v.Memo.size(), 1);
    v.ExecMethod(QStringLiteral("MEMO.CLEAR"), {}, {}, {});
    EXPECT_TRUE(v.Memo.isEmpty());
}

TEST(QelView, Region)
{
    TQelView v;
    v.Left = 10, v.Top = 10, v.Width = 100, v.Height = 20;
    v.FrameTyp = 15;
    // The rectangle ends one past the size: 10+100+1 = 111 and 10+20+1 = 31. Passing true widens
    // it by 10 on each side, which gives 0, 0, 121, 41.
    EXPECT_EQ(v.GetRegion(false), (TQelRect{10, 10, 111, 31}));
    EXPECT_EQ(v.GetRegion(true), (TQelRect{0, 0, 121, 41}));
    v.FrameWidth = 3;
    v.BeginDraw(); // a = Round(1) = 1, b = Round(1.5) = 2
    // All four sides are framed, so left and top move in by a = 1 and right and bottom by b = 2:
    // 10+1, 10+1, 111-2, 31-2.
    EXPECT_EQ(v.DrawRect, (TQelRect{11, 11, 109, 29}));
    v.FrameWidth = 2;
    // Halves round to the even number, so 0.5 becomes 0 and the left edge stays at 10; rounding up
    // would make it 11. Top and right have no frame and stay put, and the bottom moves from 31 to
    // 30.
    v.FrameTyp = 4 | 2; // left and bottom: a = Round(0.5) = 0, b = Round(1) = 1
    v.BeginDraw();
    v.EndDraw();
    EXPECT_EQ(v.DrawRect, (TQelRect{10, 10, 111, 30}));
}

// A free object's generation step: the script runs on a copy of the memo;
// only a visible object writes its record.
TEST_F(Model, OutputToStreamRunsTheScriptAndWritesVisibleObjects)
{
    TQelView v;
    v.Name = QStringLiteral("V1");
    v.Memo = QStringList{QStringLiteral("text")};
    v.Script = QStringList{QStringLiteral("a := 1;")};
    QBuffer visible;
    visible.open(QIODevice::WriteOnly);
    v.OutputToStream(visible);
    EXPECT_EQ(scripts, QStringList{QStringLiteral("a := 1;")});
    EXPECT_EQ(v.WorkMemo, v.Memo);
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    // Saving the object again after the run must give the same bytes, which means the generation
    // step wrote an ordinary view record and left the stored fields unchanged.
    v.SaveToStream(expected);
    EXPECT_EQ(visible.data(), expected.data());

    v.Visible = 0;
    QBuffer hidden;
    hidden.open(QIODevice::WriteOnly);
    v.OutputToStream(hidden);
    // A hidden object still runs its script, since the script may have effects elsewhere or change
    // the visibility; what it skips is the record.
    EXPECT_EQ(scripts.size(), 2);
    EXPECT_TRUE(hidden.data().isEmpty());

    // A blank script does not run.
    v.Script = QStringList{QStringLiteral("  ")};
    v.OutputToStream(hidden);
    EXPECT_EQ(scripts.size(), 2);
}

TEST(QelView, UniqueNames)
{
    TQelReport page;
    // The names differ in case on purpose. If the search compared case, "Cell2" would look free
    // and be chosen; ignoring case it is taken, so the next name is "Cell3".
    for (const char* n : {"Cell1", "cell2"}) {
        auto* v = new TQelView;
        v->Name = QString::fromLatin1(n);
        page.Objects.append(v);
    }
    // The names already in use are looked up through the report in the evaluation context, because
    // the new cell itself belongs to no page.
    rpt::EvalContext().report = &page;
    TQelReportCell cell;
    SetUniqueName(cell);
    EXPECT_EQ(cell.Name, QStringLiteral("Cell3"));
    rpt::EvalContext().report = nullptr;
}

// ---- Cells: value protocol

TEST_F(Model, CalculateFormulasReferencesAndPlainTexts)
{
    // A reference starts with an apostrophe and needs a dot with something after it: "'ds.name" is
    // evaluated without the apostrophe, while "'abc" and "'abc." stay plain text. Blanks around a
    // formula are dropped, yet "=1" is returned as typed and never reaches the engine.
    struct Case {
        const char* memo;
        const char* value;
        const char* evaluated; // "" when nothing is evaluated
    } cases[] = {
        {"=1+2", "3", "1+2"},     {"=1", "=1", ""},       {"'ds.name", "<ds.name>", "ds.name"},
        {"'abc", "'abc", ""},     {"'abc.", "'abc.", ""}, {"plain", "plain", ""},
        {"  =2+2  ", "4", "2+2"}, {"", "", ""},
    };
    for (const Case& c : cases) {
        TQelReportCell cell;
        // The log is shared by the whole fixture, so it is emptied for each case; otherwise last()
        // could report the expression of an earlier one.
        evaluated.clear();
        cell.SetMemo(QelTextLines(u8(c.memo)));
        EXPECT_EQ(cell.GetAsText(), u8(c.value)) << c.memo;
        EXPECT_EQ(evaluated.isEmpty() ? QString() : evaluated.last(), u8(c.evaluated)) << c.memo;
        EXPECT_FALSE(cell.ValueError);
    }
}

TEST(QelCell, DatesAndTimesPrintInTheEngineForms)
{
    // This test uses the real parser instead of the fixture's small engine. As no TearDown resets
    // the hooks here, the test has to clear the engine itself.
    InstallReportParser();
    const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    TQelReportCell cell;
    cell.SetMemo(QelTextLines(u8("=日期")));
    EXPECT_TRUE(date.match(cell.GetAsText()).hasMatch()) << cell.GetAsText().toStdString();
    cell.SetMemo(QelTextLines(u8("=时间")));
    EXPECT_TRUE(time.match(cell.GetAsText()).hasMatch()) << cell.GetAsText().toStdString();
    QelEngine() = {};

    // A date with time 0:00 prints as a date alone. The day 1899-12-30 is day zero of the Delphi
    // date type, so such a value is a pure time and prints without its date; the 451 milliseconds
    // are cut off.
    struct Case {
        QVariant value;
        const char* text;
    } cases[] = {
        {QDate(2026, 12, 12), "2026-12-12"},
        {QDateTime(QDate(2026, 12, 12), QTime(8, 5, 9)), "2026-12-12 08:05:09"},
        {QDateTime(QDate(2026, 12, 12), QTime(0, 0)), "2026-12-12"},
        {QDateTime(QDate(1899, 12, 30), QTime(23, 16, 10, 451)), "23:16:10"},
        {QTime(7, 0, 1), "07:00:01"},
    };
    for (const Case& c : cases) {
        QelEngine().evaluate = [&c](const QString&) { return c.value; };
        // The hook ignores the expression, so its wording does not matter, but it must be a
        // formula or the engine would not be asked at all.
        cell.SetMemo(QelTextLines(u8("=now")));
        EXPECT_EQ(cell.GetAsText(), u8(c.text)) << c.text;
    }
    QelEngine() = {};
}

TEST_F(Model, CalculationErrorsNameTheCell)
{
    TQelPageBase page;
    for (int r = 0; r < 3; ++r)
        addRow(page, 2);
    // Indexes count from 0 but the message counts from 1, so row 2, cell 1 is reported as row 3,
    // cell 2. The engine's own message comes first, then the place on a new line.
    TQelReportCell* cell = page.CellAt(2, 1);
    try {
        cell->SetText(QStringLiteral("=bad"));
        ADD_FAILURE();
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), u8("表达式错误\r\n单元格[3行,2格] 表达式: bad"));
    }
    // A script runs once while preparing; its error ends with nothing after "表达式: ".
    page.State = psPreparing;
    // The memo still holds "=bad", but the script runs before the formula. Its error therefore
    // stops the calculation while there is no expression to name yet.
    cell->Script = {QStringLiteral("fail")};
    try {
        cell->Calculate();
        ADD_FAILURE();
    } catch (const EQelError& e) {
        EXPECT_TRUE(e.message().endsWith(u8("\r\n单元格[3行,2格] 表达式: "))) << e.message().toStdString();
    }
    // The context must be cleared on the error path too; a pointer left there would make later
    // evaluations refer to this cell.
    EXPECT_EQ(rpt::EvalContext().cell, nullptr);

    // A cell outside any row has no position, so the message names the object. Everything after
    // the equals sign is kept, and the blank in "= bad" therefore shows as a second space after
    // the colon.
    TQelReportCell free;
    free.Name = QStringLiteral("Box");
    try {
        free.SetText(QStringLiteral("= bad"));
        ADD_FAILURE();
    } catch (const EQelError& e) {
        EXPECT_EQ(e.message(), u8("表达式错误\r\n对象:Box,表达式:  bad"));
    }
}

TEST_F(Model, PreparingRunsTheScriptOnceAndFreezesFormulas)
{
    TQelPageBase page;
    addRow(page, 2);
    TQelReportCell* cell = page.CellAt(0, 0);
    TQelReportCell* pageNo = page.CellAt(0, 1);
    page.State = psPreparing;
    cell->Script = {QStringLiteral("run")};
    // SetText calculates at once. While preparing, this first runs the script and empties it, so a
    // later calculation cannot run it again, and then replaces the formula with its result.
    cell->SetText(QStringLiteral("=1+1"));
    EXPECT_EQ(scripts, QStringList({QStringLiteral("run")}));
    EXPECT_TRUE(cell->Script.isEmpty());
    EXPECT_EQ(cell->GetText(), QStringLiteral("2")); // the formula became its value

    // A formula that contains 页码# needs page numbers, which are not settled in the first pass.
    // Freezing it now would lose the formula, so it has to stay in place until the second-pass
    // flag is set.
    pageNo->SetText(u8("=页码#+1"));
    EXPECT_EQ(pageNo->GetText(), u8("=页码#+1")); // kept in the first pass
    page.State = psPreparing | psSecondPass;
    pageNo->Calculate();
    EXPECT_EQ(pageNo->GetText(), u8("<页码#+1>"));
}

TEST(QelCell, DisplayTextAndContents)
{
    TQelPageBase page;
    addRow(page, 1);
    TQelReportCell* cell = page.CellAt(0, 0);
    cell->Memo = {QStringLiteral("=x")};
    // The value is set directly, without a calculation, to show which text is chosen: a cell on a
    // page displays the trimmed value, a free one its memo.
    cell->ValueText = QStringLiteral(" v ");
    EXPECT_EQ(cell->GetDisplayText(), QStringLiteral("v"));
    TQelReportCell free;
    free.Memo = {QStringLiteral("=x")};
    EXPECT_EQ(free.GetDisplayText(), QStringLiteral("=x"));
    cell->SetValue(QVariant());
    EXPECT_EQ(cell->GetAsText(), QString());
    cell->SetValue(2.50);
    EXPECT_EQ(cell->GetValue().toString(), QStringLiteral("2.5"));
    cell->DisplayFormat = QStringLiteral("0.00");
    // The display format goes together with memo and value; one left behind would format whatever
    // is entered next.
    cell->ClearContents();
    EXPECT_TRUE(cell->Memo.isEmpty() && cell->ValueText.isEmpty() && cell->DisplayFormat.isEmpty());
}

// ---- Cells: format, place, merges

TEST(QelCell, IndentWidthAndLeft)
{
    TQelPageBase page;
    TQelReportLine* row = addRow(page, 3); // 0-100, 100-200, 200-300
    TQelReportCell* a = row->Cells[0];
    TQelReportCell* b = row->Cells[1];
    TQelReportCell* c = row->Cells[2];
    EXPECT_EQ(b->CellLeft, 100);
    EXPECT_EQ(b->CellWidth, 100);
    b->SetCellWidth(5); // raised to 10; the next cell keeps its right edge
    EXPECT_EQ(b->CellWidth, 10);
    // The right edge of the next cell stays at 300: it now starts at 110 and is 190 wide. The gap
    // closes without changing the width of the row.
    EXPECT_EQ(c->CellLeft, 110);
    EXPECT_EQ(c->CellWidth, 190);
    b->SetCellLeft(80); // the previous cell ends where this one starts
    EXPECT_EQ(a->CellWidth, 80);
    // The right edge of the moved cell stays at 110, so starting at 80 makes it 30 wide. The three
    // cells still cover 0 to 300 without gaps, as the row rectangle confirms.
    EXPECT_EQ(b->CellWidth, 30);
    EXPECT_EQ(row->GetRect(), (TQelRect{0, 0, 300, 0}));

    // Indents just outside the range are not clamped to its ends: after -1 and 31 the indent is 5,
    // not 0 or 30. The upper limit itself, 30, is accepted.
    for (int v : {-1, 31})
        a->SetIndent(v);
    EXPECT_EQ(a->Indent, 5);
    a->SetIndent(30);
    EXPECT_EQ(a->Indent, 30);
}

TEST(QelCell, BordersReachTheNeighbourOnlySideways)
{
    TQelPageBase page;
    TQelReportLine* row = addRow(page, 3);
    const TQelCellBorder thick{3, lsDouble, 0xFF};
    // Two neighbours in a row share one edge, so setting the left border here must also set the
    // right border of the cell before it; otherwise the two could be drawn differently.
    row->Cells[1]->SetBorder(sdLeft, thick);
    EXPECT_EQ(row->Cells[0]->Borders[sdRight], thick);
    row->Cells[1]->SetBorder(sdRight, thick);
    EXPECT_EQ(row->Cells[2]->Borders[sdLeft], thick);
    row->Cells[1]->SetBorder(sdTop, thick);
    EXPECT_EQ(row->Cells[0]->Borders[sdTop], TQelCellBorder());
    EXPECT_EQ(row->Cells[2]->Borders[sdTop], TQelCellBorder());
    // Style lsNone switches a border off even though its width is 1, so the width alone does not
    // tell whether a side has a border.
    row->Cells[1]->SetBorder(sdBottom, {1, lsNone, 0});
    EXPECT_FALSE(row->Cells[1]->HasBorder(sdBottom));
    EXPECT_TRUE(row->Cells[1]->HasBorder(sdTop));
    row->Cells[1]->CellRect = {100, 0, 200, 20};
    // Three sides have a border of width 3 and move out by 3, while the bottom has none and still
    // moves out by 1: 20+1 = 21. The inner rectangle mirrors this with 20-1 = 19.
    EXPECT_EQ(row->Cells[1]->GetFrameRect(), (TQelRect{97, -3, 203, 21}));
    EXPECT_EQ(row->Cells[1]->GetRect(crInner), (TQelRect{103, 3, 197, 19}));
}

TEST(QelCell, MergesMoveTextAndLinks)
{
    TQelPageBase page;
    for (int r = 0; r < 3; ++r)
        addRow(page, 1);
    TQelReportCell* a = page.CellAt(0, 0);
    TQelReportCell* b = page.CellAt(1, 0);
    TQelReportCell* c = page.CellAt(2, 0);
    a->SetText(QStringLiteral("A"));
    b->SetText(QStringLiteral("B"));
    c->SetText(QStringLiteral("C"));
    // The order matters: b is already a master when a takes it. The cells b held must move over to
    // a, because links go one level deep and a merged cell keeps no list of its own.
    b->AddMergedCell(c); // B takes C, then A takes B with C
    a->AddMergedCell(b);
    a->AddMergedCell(b); // already merged: nothing
    // The texts are joined in merge order with a line break between them, and the merged cells are
    // left empty so that nothing is stored or printed twice.
    EXPECT_EQ(a->GetText(), QStringLiteral("A\r\nB\r\nC"));
    EXPECT_EQ(b->GetText(), QString());
    EXPECT_EQ(a->Merged, (QList<TQelReportCell*>{b, c}));
    EXPECT_EQ(b->Master, a);
    EXPECT_EQ(c->Master, a);
    EXPECT_TRUE(b->Merged.isEmpty());

    a->RemoveMerged(c);
    EXPECT_EQ(c->Master, nullptr);
    a->ReleaseMerged();
    EXPECT_EQ(b->Master, nullptr);
    EXPECT_EQ(a->MergedCount(), 0);
    EXPECT_EQ(b->GetText(), QString()); // its text stays with A
}

TEST(QelCell, AssignAndChangeClassKeepMerges)
{
    TQelPageBase page;
    addRow(page, 2);
    addRow(page, 2);
    TQelReportCell* master = page.CellAt(0, 0);
    master->AddMergedCell(page.CellAt(1, 0));
    master->SetText(QStringLiteral("M"));
    master->Borders[0] = {2, lsDash, 5};

    // The master changes class: the new cell takes over the merged cell.
    TQelReportCell* kind = page.Rows[0]->ChangeCellClass(0, KindCell::StaticClass());
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->ClassName(), QByteArray("KindCell"));
    EXPECT_EQ(page.CellAt(0, 0), kind);
    EXPECT_EQ(kind->GetText(), QStringLiteral("M"));
    EXPECT_EQ(kind->Borders[0], (TQelCellBorder{2, lsDash, 5}));
    // Links run both ways, so the change has to update the merged cell's Master as well as carry
    // over the list of the new master.
    EXPECT_EQ(page.CellAt(1, 0)->Master, kind);
    EXPECT_EQ(kind->Merged, QList<TQelReportCell*>{page.CellAt(1, 0)});

    // The merged cell changes class: the new one takes its place in the master's list.
    TQelReportCell* merged = page.Rows[1]->ChangeCellClass(0, KindCell::StaticClass());
    EXPECT_EQ(kind->Merged, QList<TQelReportCell*>{merged});
    EXPECT_EQ(merged->Master, kind);
    // An index outside the row gives null, and asking for the class the cell already has returns
    // the same cell without creating a new one.
    EXPECT_EQ(page.Rows[1]->ChangeCellClass(5, KindCell::StaticClass()), nullptr);
    EXPECT_EQ(page.Rows[1]->ChangeCellClass(0, KindCell::StaticClass()), merged);

    TQelReportLine copy(&page);
    copy.AssignLine(*page.Rows[0], true, false, true);
    EXPECT_EQ(copy.Cells[0]->ClassName(), QByteArray("KindCell"));
    EXPECT_EQ(copy.Cells[0]->GetText(), QStringLiteral("M"));
    EXPECT_EQ(copy.Cells[1]->CellLeft, 100);
    // The format alone: borders and colours, not the text.
    TQelReportCell format;
    format.SetText(QStringLiteral("keep"));
    format.AssignFormat(*kind, false);
    EXPECT_EQ(format.Borders[0], kind->Borders[0]);
    EXPECT_EQ(format.GetText(), QStringLiteral("keep"));
    // The width counts as part of the format and is copied along with borders and colours.
    EXPECT_EQ(format.CellWidth, kind->CellWidth);

    TQelReportLine plain(&page);
    // With all three flags off, the copy still gets the same number of cells, but they are plain
    // cells without text, whatever the class of the source cells.
    plain.AssignLine(*page.Rows[0], false, false, false);
    EXPECT_EQ(plain.Cells[0]->ClassName(), QByteArray("TQelReportCell"));
    EXPECT_TRUE(plain.Cells[0]->GetText().isEmpty());
    EXPECT_EQ(plain.Cells.size(), page.Rows[0]->Cells.size());
}

TEST(QelRow, CreateCellsOfEqualWidth)
{
    TQelReport page;
    TQelReportLine row(&page);
    // Widths are whole pixels, so three cells of 33 cover 99 of the 100 and start at 76, 109 and
    // 142. The missing pixel is not given to the last cell.
    row.CreateCells(76, 3, 100); // Trunc(100 / 3 + 0.5) = 33
    ASSERT_EQ(row.Cells.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row.Cells[i]->CellIndex, i);
        EXPECT_EQ(row.Cells[i]->CellLeft, 76 + 33 * i);
        EXPECT_EQ(row.Cells[i]->CellWidth, 33);
    }
    // A request for no cells is ignored and keeps the three existing ones; it does not empty the
    // row.
    row.CreateCells(0, 0, 100);
    EXPECT_EQ(row.Cells.size(), 3);
}

TEST_F(Model, CellPropertiesAndMethods)
{
    TQelPageBase page;
    addRow(page, 2);
    TQelReportCell* cell = page.CellAt(0, 0);
    cell->SetPropValue(QStringLiteral("Font.Name"), u8("楷体"));
    cell->SetPropValue(QStringLiteral("font.size"), 14);
    // Style bits from scripts are a set of their own and are translated on the way in and out.
    // Bold is kept as weight 700 and italic as a flag in the font record, so reading the style
    // puts the bits together again.
    cell->SetPropValue(QStringLiteral("Font.Style"), qsItalic | qsBold);
    cell->SetPropValue(QStringLiteral("Font.Color"), 0xFF);
    EXPECT_EQ(cell->LogFont.FaceName, u8("楷体"));
    EXPECT_EQ(cell->LogFont.Size(), 14);
    EXPECT_EQ(cell->LogFont.Weight, 700);
    EXPECT_EQ(cell->LogFont.Italic, 1);
    // The colour is not part of the font record; Font.Color reads like a font property but lands
    // in the cell's TextColor.
    EXPECT_EQ(cell->TextColor, 0xFF);
    EXPECT_EQ(cell->GetPropValue(QStringLiteral("FONT.STYLE")).toInt(), qsItalic | qsBold);
    EXPECT_EQ(cell->GetPropValue(QStringLiteral("Font.Size")).toInt(), 14);

    cell->SetPropValue(QStringLiteral("Text"), QStringLiteral("abc"));
    EXPECT_EQ(cell->GetPropValue(QStringLiteral("TEXT")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(cell->GetAsText(), QStringLiteral("abc"));
    cell->SetPropValue(QStringLiteral("Color"), 0x00FF00);
    EXPECT_EQ(cell->FillColor, 0x00FF00);
    EXPECT_EQ(cell->GetPropValue(QStringLiteral("color")).toInt(), 0x00FF00);

    // The argument is evaluated to 3 and applied to the row, not just to the cell that was called,
    // so the check looks at the neighbour.
    cell->ExecMethod(QStringLiteral("SetLineColor"), QStringLiteral("1+2"), {}, {});
    EXPECT_EQ(page.CellAt(0, 1)->FillColor, 3);

    cell->BuildPropList();
    EXPECT_EQ(cell->PropList.size(), 12u + 6u);
    EXPECT_EQ(cell->PropList.back().Name, QStringLiteral("Text"));
}

// ---- Records

TEST(QelRecord, PageOfCellsRoundTripsByteForByte)
{
    TQelPageBase page;
    fillPage(page, 3, 2);
    page.CellAt(0, 0)->AddMergedCell(page.CellAt(1, 0));
    page.CellAt(0, 0)->AddMergedCell(page.CellAt(2, 0));
    auto* kind = page.Rows[2]->ChangeCellClass(1, KindCell::StaticClass());
    static_cast<KindCell*>(kind)->Extra = 42;
    // A formula is needed here: a value is stored next to a formula but not next to plain text, so
    // with a plain memo the value could not make the round trip.
    page.CellAt(1, 1)->Memo = {QStringLiteral("=1+2")};
    page.CellAt(1, 1)->ValueText = QStringLiteral("3");
    page.CellAt(1, 1)->ValueError = true;
    const QByteArray first = saveRows(page);

    TQelPageBase copy;
    for (int r = 0; r < 3; ++r)
        addRow(copy, 2);
    // The loader does not create cells from the record, so the copy must have the same class in
    // the same place. A plain cell here would not read the extra number back.
    copy.Rows[2]->ChangeCellClass(1, KindCell::StaticClass());
    readAll(first, [&](QIODevice& s) { loadRows(copy, s); });
    // Saving the copy again and comparing bytes covers every stored field at once; the checks
    // below then show which field is wrong if it fails.
    EXPECT_EQ(saveRows(copy), first);

    TQelReportCell* m = copy.CellAt(0, 0);
    EXPECT_EQ(m->Merged, (QList<TQelReportCell*>{copy.CellAt(1, 0), copy.CellAt(2, 0)}));
    EXPECT_EQ(copy.CellAt(2, 0)->Master, m);
    EXPECT_EQ(static_cast<KindCell*>(copy.CellAt(2, 1))->Extra, 42);
    EXPECT_EQ(copy.CellAt(1, 1)->ValueText, QStringLiteral("3"));
    EXPECT_TRUE(copy.CellAt(1, 1)->ValueError);
    EXPECT_EQ(copy.CellAt(0, 1)->LogFont, page.CellAt(0, 1)->LogFont);
    EXPECT_EQ(copy.CellAt(0, 1)->Borders, page.CellAt(0, 1)->Borders);
    EXPECT_EQ(copy.CellAt(0, 1)->Diagonal, page.CellAt(0, 1)->Diagonal);
    EXPECT_EQ(copy.Rows[1]->FixedHeight, 21);
}

TEST(QelRecord, PlainTextStoresNoValueAndReadsItBack)
{
    TQelReportCell cell;
    cell.Memo = {u8("合计")};
    // The stale value differs from the memo on purpose. It must not appear in the bytes, and after
    // loading, the value of a plain text is the memo itself.
    cell.ValueText = u8("旧值");
    const QByteArray bytes = written([&](QIODevice& s) { cell.SaveToStream(s); });
    EXPECT_FALSE(bytes.contains(QByteArray::fromHex("bec9d6b5"))); // 旧值 in GBK
    TQelReportCell back;
    readAll(bytes, [&](QIODevice& s) { back.LoadFromStream(s); });
    EXPECT_EQ(back.GetAsText(), u8("合计"));

    cell.Memo = {QStringLiteral("=x")};
    const QByteArray formula = written([&](QIODevice& s) { cell.SaveToStream(s); });
    readAll(formula, [&](QIODevice& s) { back.LoadFromStream(s); });
    EXPECT_EQ(back.ValueText, u8("旧值"));
}

// A row written with its cells' texts' places: the memo of each view
// record and the stored texts (StoredTexts, the value only where the memo
// stores one) lie where the row says, for memos of every form.
TEST(QelRecord, CellTextsLieWhereTheRowSays)
{
    // The forms include an empty list, a list with one empty line, an empty first or last line,
    // references, formulas and non-ASCII text, because these decide whether a value is stored and
    // how long each part is.
    const std::vector<QStringList> memos = {
        {}, {QString()}, {QString(), QStringLiteral("'x")}, {QStringLiteral("'a")}, {QStringLiteral("=1")},
        {QStringLiteral("x"), QStringLiteral("y")}, {u8("中文"), QStringLiteral("b")}, {u8("合计")},
        {QStringLiteral("a"), QString()}};
    TQelPageBase page;
    TQelReportLine* row = addRow(page, int(memos.size()));
    for (size_t i = 0; i < memos.size(); ++i) {
        row->Cells[qsizetype(i)]->Memo = memos[i];
        row->Cells[qsizetype(i)]->ValueText = QStringLiteral("v");
    }
    // Offsets in texts count from the start of a cell, and spans gives that start within the row.
    // A place in the row's bytes is therefore the sum of both.
    std::vector<std::pair<qint64, qint64>> spans;
    std::vector<QelCellTexts> texts;
    const QByteArray bytes = written([&](QIODevice& s) { row->SaveToStream(s, &spans, &texts); });
    ASSERT_EQ(texts.size(), memos.size());
    for (size_t i = 0; i < memos.size(); ++i) {
        SCOPED_TRACE(memos[i].join(u'|').toStdString());
        const TQelReportCell* cell = row->Cells[qsizetype(i)];
        const auto [memo, value] = cell->StoredTexts();
        // The measured range includes the byte counts in front of both texts, so it can be
        // compared with two complete strings, not just with their characters.
        const QByteArray stored = written([&](QIODevice& s) {
            WriteString(s, memo);
            WriteString(s, value);
        });
        const QByteArray viewMemo = written([&](QIODevice& s) { WriteString(s, QelLinesJoined(cell->Memo)); });
        const QelCellTexts& at = texts[i];
        ASSERT_TRUE(at.known());
        EXPECT_EQ(bytes.mid(spans[i].first + at.textsFrom, at.textsTo - at.textsFrom), stored);
        // The memo lies in a cell's bytes twice, once in the view part with its lines joined and
        // once among the stored texts, so whoever patches one place has to deal with the other
        // too.
        EXPECT_EQ(bytes.mid(spans[i].first + at.memoFrom, at.memoTo - at.memoFrom), viewMemo);
    }
}

TEST(QelRecord, EveryTruncationRaisesAndNeverCrashes)
{
    TQelPageBase page;
    fillPage(page, 2, 2);
    page.CellAt(0, 0)->AddMergedCell(page.CellAt(1, 0));
    const QByteArray bytes = saveRows(page);
    // Each proper prefix is tried, from no bytes at all to one byte short. The page is rebuilt
    // every time, because a failed load leaves it partly filled.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        TQelPageBase copy;
        addRow(copy, 2);
        addRow(copy, 2);
        QBuffer buf;
        buf.setData(bytes.left(n));
        buf.open(QIODevice::ReadOnly);
        EXPECT_THROW(loadRows(copy, buf), EQelError) << n;
    }
}

TEST(QelRecord, DamagedBytesLoadOrRaiseButNeverCrash)
{
    TQelPageBase page;
    fillPage(page, 2, 2);
    page.CellAt(0, 0)->AddMergedCell(page.CellAt(1, 0));
    const QByteArray bytes = saveRows(page);
    // Counts are little-endian, so 0xFF in the top byte makes one negative and 0x7F makes it huge,
    // while 0x01 gives small values that look plausible. Together they reach different checks in
    // the readers.
    for (char bad : {'\xFF', '\x7F', '\x01'})
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            QByteArray damaged = bytes;
            damaged[i] = bad;
            TQelPageBase copy;
            addRow(copy, 2);
            addRow(copy, 2);
            QBuffer buf(&damaged);
            buf.open(QIODevice::ReadOnly);
            // A damaged byte inside a text or colour may still load, so success is accepted here.
            // An exception of another type is not caught and fails the test.
            try {
                loadRows(copy, buf);
            } catch (const EQelError&) {
            }
        }
}

TEST(QelRecord, FreeCellReadsMergeIndexesWithoutResolving)
{
    TQelPageBase page;
    addRow(page, 2);
    TQelReportCell free;
    // The cell knows the page but stands in none of its rows. That is the case under test: the
    // indexes must be read past, but no links made from them.
    free.SetPage(&page);
    QByteArray bytes = written([&](QIODevice& s) { free.SaveToStream(s); });
    bytes.chop(4); // merged count 0
    QBuffer tail(&bytes);
    tail.open(QIODevice::WriteOnly | QIODevice::Append);
    // The new tail says two merged cells, at (0, 0) and (0, 1). Both exist on the page, so the
    // list does not stay empty because of bad indexes.
    for (qint32 v : {2, 0, 0, 0, 1})
        WriteInt32(tail, v);
    tail.close();
    readAll(bytes, [&](QIODevice& s) { free.LoadFromStream(s); });
    EXPECT_EQ(free.Master, nullptr);
    EXPECT_TRUE(free.Merged.isEmpty());
}

TEST(QelRecord, MergeIndexesAreRangeChecked)
{
    TQelPageBase page;
    addRow(page, 1);
    addRow(page, 1);
    page.CellAt(0, 0)->AddMergedCell(page.CellAt(1, 0));
    QByteArray bytes = saveRows(page);
    // The first cell's record (after the 32-byte row header) ends with its one
    // merged cell's row and cell index.
    TQelReportCell* first = page.CellAt(0, 0);
    const qsizetype firstEnd = 32 + written([&](QIODevice& s) { first->SaveToStream(s); }).size();
    for (qint32 badRow : {5, -2, 0}) { // outside, negative, the cell itself
        QByteArray damaged = bytes;
        QBuffer patch(&damaged);
        patch.open(QIODevice::ReadWrite);
        patch.seek(firstEnd - 8);
        // This overwrites the row index and leaves the cell index at 0. Row 0 then means the
        // master itself, which lies within the page and so passes a pure range test, yet must be
        // refused.
        WriteInt32(patch, badRow);
        patch.close();
        TQelPageBase copy;
        addRow(copy, 1);
        addRow(copy, 1);
        QBuffer buf(&damaged);
        buf.open(QIODevice::ReadOnly);
        EXPECT_THROW(loadRows(copy, buf), EQelError) << badRow;
    }
}

// Writes an old (version 1 to 3) cell record by hand.
QByteArray oldCellRecord(qint32 topShown, qint32 topStyle)
{
    return written([&](QIODevice& s) {
        // Fifteen integers open the record. The first is the indent; the rest are zero here and
        // just have to be read past in the right number.
        for (int i = 0; i < 2 + 2 + 4 + 4 + 3; ++i)
            WriteInt32(s, i == 0 ? 7 : 0); // indent 7, then places
        // A side is stored as four integers: shown, width, style and colour. Only the low byte of
        // the first three counts, so 0x102 means width 2 and 0x103 style 3; the upper bytes are
        // filled to prove they are ignored.
        for (int side = 0; side < 4; ++side) {
            WriteInt32(s, side == 1 ? topShown : 1);
            WriteInt32(s, 0x102); // width: low byte 2
            WriteInt32(s, side == 1 ? topStyle : 0x103);
            WriteInt32(s, 0x55);
        }
        // The same rule holds for the last two values, 0x203 and 0x104, which are read as 3 and 4.
        for (qint32 v : {1, 0x66, 0x203, 0x104})
            WriteInt32(s, v); // diagonal
        WriteInt32(s, 0x11);  // text colour
        WriteInt32(s, 0x22);  // fill colour (before version 8)
        WriteInt32(s, 0x102); // HAlign 2
        WriteInt32(s, 0x100); // VAlign 0
        WriteString(s, u8("文本"));
        WriteString(s, QString());
        WriteString(s, QString());
        WriteByte(s, 0);
        WriteByte(s, 2);
        WriteLogFont(s, MakeLogFont(u8("宋体"), 9));
        // The record ends with two indexes of -1 and a merged count of 0: this cell belongs to no
        // merge and has none merged into it.
        for (qint32 v : {-1, -1, 0})
            WriteInt32(s, v);
    });
}

TEST(QelRecord, OldVersionBordersAndAlignment)
{
    // In the second case the integer is not zero but its low byte is, so the border is hidden and
    // its style becomes lsNone. In the last one 0x302 is cut to 2, which is lsDot.
    struct Case {
        qint32 shown, style;
        quint8 expected;
    } cases[] = {{0, 2, lsNone}, {0x100, 2, lsNone}, {1, 0x302, lsDot}};
    for (const Case& c : cases) {
        TQelPageBase page;
        // The version must be set before loading: the cell record does not contain one, and the
        // reader picks the layout from the page.
        page.Version = 3;
        addRow(page, 1);
        TQelReportCell* cell = page.CellAt(0, 0);
        readAll(oldCellRecord(c.shown, c.style), [&](QIODevice& s) { cell->LoadFromStream(s); });
        EXPECT_EQ(cell->Borders[sdTop].Style, c.expected) << c.shown;
        EXPECT_EQ(cell->Borders[sdLeft], (TQelCellBorder{2, 3, 0x55}));
        EXPECT_EQ(cell->Diagonal, (TQelCellDiagonal{1, 0x66, 3, 4}));
        EXPECT_EQ(cell->Indent, 7);
        EXPECT_EQ(cell->FillColor, 0x22);
        EXPECT_EQ(cell->HAlign, 2);
        EXPECT_EQ(cell->VAlign, 0);
        EXPECT_EQ(cell->TextMode, 2);
        EXPECT_EQ(cell->GetAsText(), u8("文本"));
    }
}

TEST(QelRecord, LogFontIsWrittenByOneRule)
{
    TQelLogFont f = MakeLogFont(u8("一二三四五六七八九十一二三四五六七"), 9); // 34 bytes in GBK
    const QByteArray bytes = written([&](QIODevice& s) { WriteLogFont(s, f); });
    // The size is fixed at 28 bytes of numbers and 32 bytes of face name, whatever the length of
    // the name.
    ASSERT_EQ(bytes.size(), 60);
    EXPECT_EQ(bytes.at(28 + 30), '\0'); // cut to 15 characters (30 bytes), then zeros
    EXPECT_EQ(bytes.at(59), '\0');
    TQelLogFont back;
    readAll(bytes, [&](QIODevice& s) { back = ReadLogFont(s); });
    EXPECT_EQ(back.FaceName, f.FaceName.left(15));
    // The height is negative as in a Windows LOGFONT, where that means character height: 9 points
    // at 96 dots per inch are 9 * 96 / 72 = 12 pixels.
    EXPECT_EQ(back.Height, -12);
    // The shortened name must be stable: writing it again gives the same bytes, so a report does
    // not change each time it is saved.
    EXPECT_EQ(written([&](QIODevice& s) { WriteLogFont(s, back); }), bytes);
}

// ---- Helpers

TEST(QelHelpers, UnitConversions)
{
    // Lengths are in tenths of a millimetre at 96 pixels to the inch, so 96 pixels are 254 units.
    EXPECT_DOUBLE_EQ(PixelsToMMX(96), 254);
    EXPECT_DOUBLE_EQ(PixelsToMMY(48), 127);
    struct Case {
        double mm10;
        int pixels;
    } cases[] = {{254, 96}, {2100, 794}, {0, 0}, {1.3229, 0}, {1.3230, 1}};
    // The last two cases sit on either side of half a pixel: 1.3229 * 96 / 254 is just under 0.5
    // and gives 0, while 1.3230 is just over and gives 1.
    for (const Case& c : cases) {
        EXPECT_EQ(MMToPixelsX(c.mm10), c.pixels) << c.mm10;
        EXPECT_EQ(MMToPixelsY(c.mm10), c.pixels) << c.mm10;
    }
    EXPECT_EQ(ThousandthsToUnit(25400, luPixels), 96);
    // The result in inches falls slightly short of 1, so it is compared with a tolerance, while
    // the way back from 1 inch gives exactly 25400.
    EXPECT_NEAR(ThousandthsToUnit(25400, luInches), 0.99999, 1e-5);
    EXPECT_EQ(ThousandthsToUnit(25400, luMillimetres), 25.4);
    EXPECT_EQ(ThousandthsToUnit(25400, luThousandths), 25400);
    EXPECT_EQ(UnitToThousandths(25.4, luMillimetres), 25400);
    EXPECT_EQ(UnitToThousandths(1, luInches), 25400);
    EXPECT_EQ(PixelsToUnit(96, luMillimetres), 25.4);
}

TEST(QelHelpers, ListsAndFontStyles)
{
    struct Case {
        const char* text;
        QStringList items;
    } cases[] = {
        {"a;;b;", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"", {}},
        {"a", {QStringLiteral("a")}},
        {";", {QString()}},
    };
    for (const Case& c : cases) {
        // The list starts with an old entry to show that SplitList replaces the contents and does
        // not append. A separator at the end closes the last item without opening another, so ";"
        // is one empty item and "a;;b;" three items.
        QStringList items{QStringLiteral("old")};
        SplitList(QString::fromLatin1(c.text), items);
        EXPECT_EQ(items, c.items) << c.text;
    }
    EXPECT_EQ(ScriptToFontStyle(qsItalic | qsBold), fsBold | fsItalic);
    EXPECT_EQ(ScriptToFontStyle(qsBold), fsBold);
    EXPECT_EQ(ScriptToFontStyle(qsUnderline | qsStrikeOut | qsItalic), fsUnderline | fsStrikeOut | fsItalic);
    EXPECT_EQ(FontStyleToScript(fsBold), qsBold);
    EXPECT_EQ(FontStyleToScript(fsItalic | fsUnderline), qsItalic | qsUnderline);
    // The measure takes 5 units per point, so size 10 needs 50 and fits into 100. For 30 the size
    // drops to 6, as an exact fit is allowed, and for 0 it stops at 1 though that does not fit
    // either.
    EXPECT_EQ(FitFontToWidth(10, 100, [](int size) { return size * 5; }), 10);
    EXPECT_EQ(FitFontToWidth(10, 30, [](int size) { return size * 5; }), 6);
    EXPECT_EQ(FitFontToWidth(10, 0, [](int size) { return size * 5; }), 1);
}

TEST_F(Model, MacroExpansion)
{
    // A macro without a closing bracket stays as it is. One that raises an error also keeps its
    // text, and the search goes on behind it, so "a&[bad]b&[2+2]" still becomes "a&[bad]b4".
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"&[1+2]元", "3元"},    {"&[1+2", "&[1+2"}, {"a&[bad]b&[2+2]", "a&[bad]b4"},
        {"&[x]&[y]", "<x><y>"}, {"无宏", "无宏"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandMacros(u8(c.text)), u8(c.expanded)) << c.text;

    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cur.insertText(u8("共"));
    // The macro has a format of its own between two plain pieces, so a result inserted with the
    // wrong format can be told apart.
    cur.insertText(u8("&[1+2]"), bold);
    cur.insertText(u8("元&[bad]"));
    ExpandMacros(doc);
    EXPECT_EQ(doc.toPlainText(), u8("共3元&[bad]"));
    QTextCursor three(&doc);
    // A cursor reports the format of the character before it. Position 2 is behind the "3", so
    // this reads the format that the result took over from the macro.
    three.setPosition(2);
    EXPECT_EQ(three.charFormat().fontWeight(), QFont::Bold);
}

} // namespace
