// Datasets, variables, value resolution and the script environment.
#include "fakereport.h"

#include "report/data/dataset.h"

#include "platform/db.h"
#include "platform/env.h"

#include <optional>

using rpt::Variant;

namespace {

Variant dataTxt(const char* s)
{
    return Variant(QString::fromUtf8(s));
}

// 表头字段 with one record; 表体字段 with three.
struct DataFixture : ReportEnvFixture {
    void SetUp() override
    {
        ReportEnvFixture::SetUp();
        head.addField(QStringLiteral("billno"), u8("单据编号"));
        head.addField(QStringLiteral("memo"));
        head.addField(QStringLiteral("amount"), u8("金额"), rpt::QelFieldKind::Number);
        head.addField(QStringLiteral("pic"), QString(), rpt::QelFieldKind::Blob);
        head.append(QList<Variant>{dataTxt("XS-001"), Variant::null(), Variant::null(), dataTxt("bytes")});
        body.addField(QStringLiteral("qty"), u8("数量"), rpt::QelFieldKind::Number);
        for (int q : {2, 5, 7})
            body.append(QList<Variant>{Variant(q)});
        body.first();
        report.data.AddDataSet(u8("表头字段"), &head);
        report.data.AddDataSet(u8("表体字段"), &body);
    }
    rpt::QelMemDataSet head{QStringLiteral("qHead")};
    rpt::QelMemDataSet body{QStringLiteral("qBody")};
};

} // namespace

TEST_F(DataFixture, FieldsOfTheCurrentRecord)
{
    const struct {
        const char* expr;
        Variant want;
    } cases[] = {
        {"[表头字段.单据编号]", dataTxt("XS-001")},
        {"表头字段.单据编号", dataTxt("XS-001")},
        {"表头字段.billno", dataTxt("XS-001")}, // the field name also works
        {"表头字段.memo", dataTxt("")},         // Null text: empty text
        {"表头字段.金额", Variant::null()}, // Null number stays Null
        {"表头字段.pic", dataTxt("")},          // blob: empty text
        {"表体字段.数量 * 2", Variant(4.0)},
        {"表体字段.数量$", dataTxt("2")}, // display text
        {"qHead.billno", Variant()},  // expressions use the display name
        {"表头字段.nothing", Variant()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calc(c.expr), c.want) << c.expr;
    body.next();
    EXPECT_EQ(calc("表体字段.数量"), Variant(5));
}

TEST_F(DataFixture, ResolutionOrder)
{
    // dataset fields, then report variables, then global variables (built-ins
    // first), then script variables, object properties and constants.
    report.vars.SetValue(u8("操作员"), dataTxt("张三"));
    EXPECT_EQ(calc("操作员"), dataTxt("张三"));

    report.vars.SetValue(u8("表体字段.数量"), Variant(99)); // a field wins
    EXPECT_EQ(calc("表体字段.数量"), Variant(2));

    plat::env::setNow(QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    EXPECT_EQ(calc("日期"), Variant::fromDate(QDate(2024, 3, 5)));
    rpt::GlobalVariants().SetValue(u8("日期"), dataTxt("global")); // a global item does not hide the built-in
    EXPECT_EQ(calc("日期"), Variant::fromDate(QDate(2024, 3, 5)));
    report.vars.SetValue(u8("日期"), dataTxt("report")); // a report variable does
    EXPECT_EQ(calc("日期"), dataTxt("report"));
    rpt::GlobalVariants().SetValue(u8("日期"), Variant());
    plat::env::setNow(QDateTime());

    rpt::QelGlobalVar().PageNo = 2;
    rpt::QelGlobalVar().PageCount = 3;
    EXPECT_EQ(calc("'共' + STR(总页数#) + '页'"), dataTxt("共3页"));
    EXPECT_EQ(calc("页码#"), Variant(2));

    EXPECT_EQ(calc("clRed"), Variant(qint64(255)));
    EXPECT_EQ(calc("clBtnFace"), Variant(qint64(0xFF00000F)));
    EXPECT_EQ(calc("mrok + MROK"), Variant(2));
    EXPECT_EQ(calc("CRLF"), dataTxt("\r\n"));

    FakeObject& cell = report.addObject(QStringLiteral("Cell1"));
    cell.props[QStringLiteral("TEXT")] = dataTxt("abc");
    EXPECT_EQ(calc("Cell1.Text"), dataTxt("abc"));
    rpt::ScriptVars().SetVariable(QStringLiteral("Cell1.Text"), dataTxt("script")); // script variables come first
    EXPECT_EQ(calc("Cell1.Text"), dataTxt("script"));

    rpt::QelGlobalVar().Reset();
    // The host's hook has the last word.
    report.OnGetValue = [](const QString& name, Variant& v) {
        if (name == QLatin1String("HOSTNAME")) v = Variant(1);
    };
    EXPECT_EQ(calc("hostname"), Variant(1));
}

TEST_F(DataFixture, RememberedFieldsFollowChanges)
{
    // Each name is read twice after a change, so that the second read finds
    // what the first one remembered.
    auto twice = [&](const char* expr) {
        const Variant first = calc(expr);
        EXPECT_EQ(calc(expr), first) << expr;
        return first;
    };
    rpt::TQelDataItem& item = *report.data.FindItem(u8("表头字段"));
    EXPECT_EQ(twice("[表头字段.单据编号]"), dataTxt("XS-001"));

    // Another dataset under the item, the field at another place.
    rpt::QelMemDataSet other(QStringLiteral("other"));
    other.addField(QStringLiteral("x"));
    other.addField(QStringLiteral("billno"), u8("单据编号"));
    other.append(QList<Variant>{dataTxt("x1"), dataTxt("XS-002")});
    item.SetDataSet(&other);
    EXPECT_EQ(twice("[表头字段.单据编号]"), dataTxt("XS-002"));

    // A dataset ended and a new one made in its place.
    std::optional<rpt::QelMemDataSet> same;
    same.emplace(QStringLiteral("s"));
    same->addField(QStringLiteral("a"), u8("甲"));
    same->append(QList<Variant>{dataTxt("1")});
    item.SetDataSet(&*same);
    EXPECT_EQ(twice("[表头字段.甲]"), dataTxt("1"));
    same.reset();
    same.emplace(QStringLiteral("s"));
    same->addField(QStringLiteral("b"));
    same->addField(QStringLiteral("a"), u8("甲"), rpt::QelFieldKind::Number);
    same->append(QList<Variant>{dataTxt("x"), Variant::null()});
    item.SetDataSet(&*same);
    EXPECT_EQ(twice("[表头字段.甲]"), Variant::null()); // a Null number, not the empty text of a text field

    // A field relabelled; a field added.
    plat::Rows rows;
    rows.columns = {QStringLiteral("c1"), QStringLiteral("c2")};
    rows.data.push_back({QStringLiteral("v1"), QStringLiteral("v2")});
    rpt::QelQueryDataSet q(QStringLiteral("q"), rows);
    q.setDisplayLabel(0, u8("标签"));
    item.SetDataSet(&q);
    EXPECT_EQ(twice("[表头字段.标签]"), dataTxt("v1"));
    q.setDisplayLabel(0, QString());
    q.setDisplayLabel(1, u8("标签"));
    EXPECT_EQ(twice("[表头字段.标签]"), dataTxt("v2"));
    EXPECT_EQ(twice("[表头字段.乙]"), Variant());
    same->addField(QStringLiteral("c"), u8("乙"));
    same->setValue(2, dataTxt("new"));
    item.SetDataSet(&*same);
    EXPECT_EQ(twice("[表头字段.乙]"), dataTxt("new"));

    // The item renamed: the old name is no dataset any more.
    item.SetDispName(u8("改名"));
    EXPECT_EQ(twice("[表头字段.乙]"), Variant());
    EXPECT_EQ(twice("[改名.乙]"), dataTxt("new"));
    item.SetDispName(u8("表头字段"));
    EXPECT_EQ(twice("[表头字段.乙]"), dataTxt("new"));

    // Two datasets in turn, in either letter case, with the display text
    // and the cursor moving.
    QStringList seen;
    for (body.first(); !body.eof(); body.next())
        for (const char* expr :
             {"[表头字段.乙]", "表体字段.数量", "[表体字段.数量$]", "[表头字段.B]", "[表体字段.QTY]"})
            seen << calc(expr).toText();
    EXPECT_EQ(seen.join(u','), u8("new,2,2,x,2,new,5,5,x,5,new,7,7,x,7"));

    // A temporary item removed and another added at its place.
    rpt::QelMemDataSet t1(QStringLiteral("t")), t2(QStringLiteral("t"));
    t1.addField(QStringLiteral("v"));
    t1.append(QList<Variant>{dataTxt("one")});
    t2.addField(QStringLiteral("w"));
    t2.addField(QStringLiteral("v"));
    t2.append(QList<Variant>{dataTxt("w"), dataTxt("two")});
    report.data.AddTempDataSet(QStringLiteral("t"), &t1);
    EXPECT_EQ(twice("[t.v]"), dataTxt("one"));
    report.data.RemoveTempItems();
    EXPECT_EQ(twice("[t.v]"), Variant());
    report.data.AddTempDataSet(QStringLiteral("t"), &t2);
    EXPECT_EQ(twice("[t.v]"), dataTxt("two"));
    report.data.RemoveTempItems();
}

TEST_F(DataFixture, ObjectsPagesAndPageSize)
{
    report.pages.push_back(std::make_unique<FakeObject>(QStringLiteral("root")));
    report.pages.push_back(std::make_unique<FakeObject>(QStringLiteral("sub")));
    report.pages[1]->props[QStringLiteral("LEFT")] = Variant(12);
    EXPECT_EQ(calc("Page2.Left"), Variant(12));
    EXPECT_EQ(calc("Page3.Left"), Variant());

    rpt::EvalContext().page = report.pages[0].get();
    EXPECT_EQ(calc("PAGEWIDTH"), Variant(794));

    // The current object answers names without a dot.
    FakeObject& current = report.addObject(QStringLiteral("Memo1"));
    current.props[QStringLiteral("WIDTH")] = Variant(40);
    rpt::EvalContext().cell = &current;
    EXPECT_EQ(calc("Width"), Variant(40));
    // Methods: object.method(...) and indexed properties.
    EXPECT_EQ(calc("Memo1.Refresh(1)"), Variant(7));
    calc("SETARRAY(Memo1.Lines, 2, 'x')");
    EXPECT_EQ(current.methods.join(u';'), u8("REFRESH|1|;SETINDEXPROPERTY|LINES|2"));
}

TEST_F(DataFixture, ScriptAssignments)
{
    report.vars.SetValue(u8("操作员"), dataTxt("old"));
    FakeObject& cell = report.addObject(QStringLiteral("Cell1"));
    cell.props[QStringLiteral("TEXT")] = dataTxt("");
    FakeObject dialog(QStringLiteral("dlg"));
    dialog.dialog = true;
    rpt::EvalContext().page = &dialog;

    rpt::TInterpretator& in = rpt::GlobalInterpretator();
    QStringList code, errors;
    in.Compile({u8("begin x := 5; y := x + 1; 操作员 := 'abc'; end")}, code, errors);
    EXPECT_EQ(errors.join(QString()), QString()); // stops silently at the Chinese name
    in.Compile({u8("begin x := 5; y := x + 1; Set('操作员', 'abc'); Cell1.Text := 'x'; Cell1.Foo := 1; "
                   "MODALRESULT := mrOk; inc(x) end")},
               code, errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    in.Run(code);
    EXPECT_EQ(calc("y"), Variant(6.0));
    EXPECT_EQ(calc("x"), Variant(6.0));
    EXPECT_EQ(report.vars.FindItem(u8("操作员"))->Value, dataTxt("abc"));
    EXPECT_EQ(cell.props[QStringLiteral("TEXT")], dataTxt("x"));
    EXPECT_EQ(rpt::ScriptVars().GetVariable(QStringLiteral("Cell1.Foo")), Variant(1.0));
    EXPECT_EQ(dialog.modalResult, 1);

    dialog.dialog = false; // on a report page MODALRESULT does nothing
    in.Compile({QStringLiteral("MODALRESULT := mrCancel")}, code, errors);
    in.Run(code);
    EXPECT_EQ(dialog.modalResult, 1);
    EXPECT_FALSE(rpt::ScriptVars().Contains(QStringLiteral("MODALRESULT")));
}

TEST(ScriptEnvironment, NamedValueLists)
{
    rpt::TQELVariables sorted(true);
    sorted.SetVariable(QStringLiteral("b"), Variant(2));
    sorted.SetVariable(QStringLiteral("A"), Variant(1));
    sorted.SetVariable(QStringLiteral("a"), Variant(3)); // replaces
    EXPECT_EQ(sorted.Count(), 2);
    EXPECT_EQ(sorted.IndexOf(QStringLiteral("B")), 1);
    EXPECT_EQ(sorted.GetVariable(QStringLiteral("a")), Variant(3));
    EXPECT_EQ(sorted.GetVariable(QStringLiteral("zz")), Variant::null());
    Variant v;
    sorted.GetVariableByIndex(-1, v);
    EXPECT_EQ(v, Variant(0));
    sorted.Delete(5);
    sorted.Delete(0);
    EXPECT_EQ(sorted.Name(0), QStringLiteral("b"));

    EXPECT_EQ(rpt::SysConstants().IndexOf(QStringLiteral("mrok")), rpt::SysConstants().IndexOf(QStringLiteral("MROK")));
    EXPECT_EQ(rpt::SysConstants().Count(), 42 + 5 + 2 + 1 + 4 + 5 + 6 + 7 + 6 + 8 + 3);

    rpt::TQelVariants vars;
    vars.SetValue(QStringLiteral("a"), Variant(1));
    EXPECT_THROW(vars.ItemByName(QStringLiteral("b")), rpt::VariantError);
    rpt::TQelDataList list;
    EXPECT_THROW(list.ItemByName(QStringLiteral("b")), rpt::VariantError);
}

TEST(Datasets, CursorFilterAndBookmarks)
{
    rpt::QelMemDataSet d(QStringLiteral("d"));
    d.addField(QStringLiteral("n"), QString(), rpt::QelFieldKind::Number);
    for (int i = 1; i <= 5; ++i)
        d.append(QList<Variant>{Variant(i)});
    int scrolls = 0;
    d.afterScroll = [&] { ++scrolls; };
    d.setFilter([](const rpt::QelDataSet& ds) { return ds.value(0).toInt() % 2 == 1; });
    QList<int> seen;
    for (d.first(); !d.eof(); d.next())
        seen << d.value(0).toInt();
    EXPECT_EQ(seen, (QList<int>{1, 3, 5}));
    const auto mark = d.bookmark(); // at the end
    d.first();
    d.next();
    const auto three = d.bookmark();
    d.gotoBookmark(mark);
    EXPECT_TRUE(d.eof());
    d.gotoBookmark(three);
    EXPECT_EQ(d.value(0), Variant(3));
    d.prior();
    EXPECT_EQ(d.value(0), Variant(1));
    EXPECT_GT(scrolls, 0);
    d.setFilter(nullptr);
    EXPECT_EQ(d.value(0), Variant(1));
    d.next();
    EXPECT_EQ(d.value(0), Variant(2));
}

TEST(Datasets, LabelsValuesByNameAndBookmarks)
{
    rpt::QelMemDataSet ds(QStringLiteral("m"));
    ds.addField(QStringLiteral("name"), QStringLiteral("名称"));
    ds.addField(QStringLiteral("qty"));
    ds.append(QVariantList{QStringLiteral("a"), 1});
    ds.append(QVariantList{QStringLiteral("b")});
    ds.setValue(QStringLiteral("QTY"), Variant(2.5));
    EXPECT_EQ(ds.field(0).label(), "名称");
    EXPECT_EQ(ds.field(1).label(), "qty");
    EXPECT_EQ(ds.fieldIndex(QStringLiteral("name")), 0);
    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.displayText(0) + ds.displayText(1);
    EXPECT_EQ(seen, QStringList({"a1", "b2.5"}));
    ds.first();
    const auto mark = ds.bookmark();
    ds.next();
    ds.gotoBookmark(mark);
    EXPECT_EQ(ds.displayText(0), "a");
    EXPECT_TRUE(ds.value(ds.fieldIndex(QStringLiteral("missing"))).isEmpty());
    ds.next();
    ds.next();
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.value(0).isEmpty());
}

TEST(Datasets, FromHostValuesAndAQueryResult)
{
    rpt::QelMemDataSet mem(QStringLiteral("m"));
    mem.addField(QStringLiteral("code"), QStringLiteral("编码"));
    mem.addField(QStringLiteral("qty"), QString(), rpt::QelFieldKind::Number);
    mem.append(QVariantList{QStringLiteral("A1"), 3});
    mem.append(QVariantList{QStringLiteral("B2"), QVariant()});
    mem.first();
    ASSERT_EQ(mem.recordCount(), 2);
    EXPECT_EQ(mem.fieldIndex(QStringLiteral("编码")), 0);
    EXPECT_EQ(mem.value(1), Variant(3));
    mem.next();
    EXPECT_EQ(mem.value(1), Variant::null());

    plat::Rows rows;
    rows.columns = {QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("qty")};
    rows.data.push_back({QStringLiteral("x"), 1.5, QVariant()});
    rows.data.push_back({QVariant(), 2.0, 3});
    rpt::QelQueryDataSet q(QStringLiteral("q"), rows);
    q.setDisplayLabel(1, QStringLiteral("单价"));
    EXPECT_EQ(q.fieldIndex(QStringLiteral("单价")), 1);
    EXPECT_EQ(q.field(0).kind, rpt::QelFieldKind::Text);
    EXPECT_EQ(q.field(2).kind, rpt::QelFieldKind::Number); // from its first non-null value
    EXPECT_EQ(q.value(1), Variant(1.5));
    q.next();
    EXPECT_EQ(q.value(0), Variant::null());
    EXPECT_EQ(q.displayText(0), QString());
}

TEST_F(DataFixture, DataListAndSelections)
{
    rpt::TQelDataList& list = report.data;
    EXPECT_EQ(list.GetNames(), (QStringList{u8("表头字段"), u8("表体字段")}));
    EXPECT_EQ(list.GetFieldNames(QStringLiteral("qbody")), QStringList{u8("数量")});
    int field = -1;
    EXPECT_EQ(list.FindField(u8("表头字段. 金额"), field), &head);
    EXPECT_EQ(field, 2);

    rpt::QelMemDataSet tmp(QStringLiteral("tmp"));
    list.AddTempDataSet(QStringLiteral("t"), &tmp);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.FindItem(QStringLiteral("t"))->Temporary);
    EXPECT_FALSE(list.FindItem(u8("表体字段"))->Temporary);
    list.RemoveTempItems();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.FindItem(QStringLiteral("t")));

    // Selecting twice with the same expression walks the dataset once.
    rpt::TQelDataItem& item = *list.FindItem(u8("表体字段"));
    int walks = 0;
    report.OnGetValue = [&](const QString& name, Variant&) {
        if (name == QLatin1String("COUNTER")) ++walks;
    };
    item.SelectRecords(rpt::GlobalParser(), QStringLiteral("表体字段.数量 > 3 + 0 * counter"), Variant::null());
    EXPECT_EQ(item.SelectionCount(), 2);
    EXPECT_EQ(walks, 3);
    item.SelectRecords(rpt::GlobalParser(), QStringLiteral("表体字段.数量 > 3 + 0 * COUNTER"), Variant(0));
    EXPECT_EQ(item.SelectionCount(), 1);
    EXPECT_EQ(walks, 3);
    QList<int> seen;
    for (item.First(); !item.Eof(); item.Next())
        seen << body.value(0).toInt();
    EXPECT_EQ(seen, QList<int>{2});
    EXPECT_FALSE(item.GotoSelected(1));
    item.Reset();
    EXPECT_FALSE(item.HasSelection());

    // Controls: off for every dataset, the masters of detail queries back on.
    rpt::QelQueryDataSet detail(QStringLiteral("detail"), plat::Rows{});
    detail.setMaster(&head);
    list.AddDataSet(QStringLiteral("d"), &detail);
    report.SetControlsEnabled(false);
    EXPECT_TRUE(body.controlsDisabled());
    EXPECT_TRUE(detail.controlsDisabled());
    EXPECT_FALSE(head.controlsDisabled());
    report.SetControlsEnabled(true);
    EXPECT_FALSE(body.controlsDisabled());
}

TEST_F(DataFixture, DisplayNameFollowsTheDataset)
{
    rpt::TQelDataItem item;
    rpt::QelMemDataSet a(QStringLiteral("a")), b(QStringLiteral("b"));
    item.SetDataSet(&a);
    EXPECT_EQ(item.DispName(), QStringLiteral("a"));
    item.SetDataSet(&b);
    EXPECT_EQ(item.DispName(), QStringLiteral("b"));
    item.SetDispName(QStringLiteral("shown"));
    item.SetDataSet(&a);
    EXPECT_EQ(item.DispName(), QStringLiteral("shown"));
    item.SetDispName(QString());
    EXPECT_EQ(item.DispName(), QStringLiteral("a"));
}

// Records are held packed: every kind of value reads back as it was put,
// the exact digits of a number and a text beyond the basic plane included,
// also one longer than a block of records, and a value set later or a field
// added later.
TEST(Datasets, PackedRecordsReadBackEveryKindOfValue)
{
    const QString rare = QString::fromUtf8("商品𪚥 name ");
    const QString wide(3 << 20, QChar(0x4E2D));
    const QList<Variant> values = {Variant(),
                                   Variant::null(),
                                   Variant(true),
                                   Variant(false),
                                   Variant::byte(200),
                                   Variant(qint64(-123456789012345)),
                                   Variant(0.0),
                                   Variant(-2.5),
                                   Variant::writtenNumber(QStringLiteral("100.50")),
                                   Variant::writtenNumber(QStringLiteral("-0.000000001")),
                                   Variant::dateTime(45000.75),
                                   Variant(QString()),
                                   Variant(QStringLiteral("")),
                                   Variant(QString::fromLatin1("caf\xe9")),
                                   Variant(rare),
                                   Variant(wide)};
    rpt::QelMemDataSet ds(QStringLiteral("m"));
    for (qsizetype i = 0; i < values.size(); ++i)
        ds.addField(QStringLiteral("f%1").arg(i));
    for (int r = 0; r < 3; ++r)
        ds.append(values);
    ds.addField(QStringLiteral("later"));
    ds.first();
    ds.next();
    ds.setValue(QStringLiteral("f5"), Variant(QStringLiteral("set")));
    int row = 0;
    for (ds.first(); !ds.eof(); ds.next(), ++row) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            const Variant want = row == 1 && i == 5 ? Variant(QStringLiteral("set")) : values.at(i);
            const Variant got = ds.value(int(i));
            SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(row).arg(i).toStdString());
            EXPECT_EQ(got.type(), want.type());
            EXPECT_EQ(got.exactDigits(), want.exactDigits());
            if (!want.isNull()) {
                EXPECT_EQ(got.toText(), want.toText());
                if (want.isText()) {
                    EXPECT_EQ(got.toText().isNull(), want.toText().isNull());
                }
            }
            if (want.isNumeric()) {
                EXPECT_EQ(got.toDouble(), want.toDouble());
            }
        }
        EXPECT_TRUE(ds.value(int(values.size())).isNull());
    }
    EXPECT_EQ(row, 3);
}

// A number as a file writes it keeps the decimals it is written with in any
// form, shown in its plain form: those of ".50" are 0.50's, those of
// "1.50e1" 15.0's.
TEST(Datasets, ANumberKeepsItsWrittenDecimalsInAnyForm)
{
    const struct {
        const char* written;
        const char* shown;
        int decimals;
    } cases[] = {
        {"100.50", "100.50", 2},     {".50", "0.50", 2},         {"-.5", "-0.5", 1},
        {"5.", "5", 0},              {"1.50e1", "15.0", 1},      {"1.5e3", "1500", 0},
        {"+1.250E+1", "12.50", 2},   {"15166829778e-2", "151668297.78", 2},
        {"2.50e-1", "0.250", 3},     {"-0.00e3", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const Variant v = Variant::writtenNumber(QString::fromLatin1(c.written));
        EXPECT_EQ(v.toText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(rpt::writtenDecimals(QString::fromLatin1(c.written)), c.decimals);
        EXPECT_EQ(rpt::writtenDecimals(v.toText()), c.decimals);
    }
}
