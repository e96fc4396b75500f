// Every script a template runs while it is prepared (page, band, cell)
// shares one step budget; an endless loop, or an expression that cannot be
// evaluated, ends preparation with an error naming the script.
#include "listreport.h"
#include "memdata.h"
#include "stylefixture.h"
#include "platform/ui.h"
#include "report/common/qelerror.h"
#include "report/data/dataset.h"
#include "report/expr/environment.h"
#include "report/expr/interpreter.h"
#include "report/model/qelreportparser.h"
#include "report/model/qelcell.h"
#include "report/model/qellayout.h"
#include "report/model/qelreport.h"
#include "report/styles/qelstyles.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

class ScriptBudget : public StyledReportTest {
protected:
    void SetUp() override
    {
        budget = rpt::GlobalInterpretator().stepBudget();
        rpt::GlobalInterpretator().setStepBudget(20000);
        StyledReportTest::SetUp();
        ds.addField(QStringLiteral("name"));
        for (int i = 1; i <= 200; ++i)
            ds.append({rpt::Variant(QStringLiteral("n%1").arg(i))});
    }
    void TearDown() override
    {
        StyledReportTest::TearDown();
        rpt::GlobalInterpretator().setStepBudget(budget);
    }
    // A list: title, page head, the record, page foot, report foot.
    void listTemplate(TQelReport& r)
    {
        grid(r, {{"报表"}, {"页头"}, {"'d.name"}, {"页尾"}, {"表尾"}}, 1);
        useListStyle(r, ds);
    }
    qint64 budget = 0;
    TestDataSet ds{QStringLiteral("d")};
};

// An endless page script: preparation ends with the budget error naming it,
// and no pages.
TEST_F(ScriptBudget, EndlessPageScriptEndsPreparation)
{
    TQelReport r;
    listTemplate(r);
    r.PageScript = {QStringLiteral("begin x := 0; while 1 do x := x + 1 end")};
    hooks.expect(plat::ui::Expect::notice(u8("脚本“PageScript”运行超过 20000 步")));
    r.Prepare();
    EXPECT_EQ(r.PreparedPages.size(), 0);
}

// Texts and the script variables have a size budget: a script that doubles
// a text, or makes variables without end, stops within a moment with an
// error naming the script and what grew, instead of taking all memory. A
// replacement that would pass the budget is refused before it is made.
TEST_F(ScriptBudget, GrowingTextsAndVariablesEndPreparation)
{
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"begin x := 'ab'; while 1 do x := x + x end", "脚本“PageScript”生成的文本超过 16777216 个字符，已停止。"},
        {"begin x := StrReplace(Space(1000000), ' ', Space(1000)) end", "脚本“PageScript”生成的文本超过 16777216 个字符"},
        {"begin i := 0; while 1 do begin Set('v' + IntToStr(i), Space(1000000)); i := i + 1 end end",
         "个)超过 33554432 个字符，已停止。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        rpt::ScriptVars().Clear();
        TQelReport r;
        listTemplate(r);
        r.PageScript = {QString::fromUtf8(k.script)};
        hooks.expect(plat::ui::Expect::notice(u8(k.message)));
        r.Prepare();
        EXPECT_TRUE(hooks.verify());
        EXPECT_EQ(r.PreparedPages.size(), 0);
        EXPECT_LE(rpt::ScriptVars().Size(), rpt::ScriptVarsLimit);
    }
    rpt::ScriptVars().Clear();
}

// A script whose expression cannot be evaluated ends preparation with the
// script's name and what is wrong; a formula with what is wrong, its cell
// and itself. Long chains and deep nesting stop at their bounds.
TEST_F(ScriptBudget, ExpressionFaultsNameTheScriptAndTheFault)
{
    const QString missing = u8("表达式的运算符缺少运算对象");
    const QString page = u8("生成报表出错!\r\n具体信息:脚本“PageScript”出错：");
    QString nots, deep;
    for (int i = 0; i < 7000; ++i)
        nots += QStringLiteral("not ");
    for (int i = 0; i < 300; ++i)
        deep += QStringLiteral("IF(1,");
    deep += QStringLiteral("1") + QString(300, u')');
    const struct {
        QString script;
        QString message;
    } cases[] = {
        {QStringLiteral("begin x := --1 end"), page + missing + u8("。")},
        {QStringLiteral("begin x := not not 1 end"), page + missing + u8("。")},
        {QStringLiteral("begin x := ") + nots + QStringLiteral("1 end"), page + missing + u8("。")},
        {QStringLiteral("begin if --1 then x := 1 end"), page + missing + u8("。")},
        {QStringLiteral("begin x := f(1,2,3,4) end"), page + u8("函数的参数超过 3 个。")},
        {QStringLiteral("begin x := ") + deep + QStringLiteral(" end"), page + u8("表达式嵌套超过 200 层。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.left(60).toStdString());
        TQelReport r;
        listTemplate(r);
        r.PageScript = {c.script};
        hooks.expect(plat::ui::Expect::notice(c.message));
        r.Prepare();
        EXPECT_TRUE(hooks.verify());
        ASSERT_TRUE(hooks.last());
        EXPECT_TRUE(hooks.last()->text.endsWith(c.message)) << hooks.last()->text.toStdString();
        EXPECT_EQ(r.PreparedPages.size(), 0);
    }

    // A formula and a script of the title cell.
    TQelReport formula;
    listTemplate(formula);
    formula.CellAt(0, 0)->Memo = {QStringLiteral("=--1")};
    hooks.expect(plat::ui::Expect::notice(missing + u8("\r\n单元格[1行,1格] 表达式: --1")));
    formula.Prepare();
    EXPECT_TRUE(hooks.verify());
    TQelReport script;
    listTemplate(script);
    script.CellAt(0, 0)->Script = {QStringLiteral("begin x := --1 end")};
    hooks.expect(plat::ui::Expect::notice(u8("脚本“单元格[1行,1格]”出错：") + missing));
    script.Prepare();
    EXPECT_TRUE(hooks.verify());
}

// A cell script of the record band that ends on its own after 100 rounds:
// 200 records of it exceed the budget they share, where one run alone would
// not. The next preparation starts with the whole budget again.
TEST_F(ScriptBudget, ScriptsOfOnePreparationShareTheBudget)
{
    TQelReport r;
    listTemplate(r);
    r.CellAt(2, 0)->Script = {QStringLiteral("begin i := 0; while i < 100 do i := i + 1 end")};
    hooks.expect(plat::ui::Expect::notice(u8("运行超过 20000 步")));
    r.Prepare();
    ASSERT_TRUE(hooks.last());
    // The copy of the cell in the record band, by its place.
    EXPECT_TRUE(hooks.last()->text.contains(u8("脚本“单元格["))) << hooks.last()->text.toStdString();
    EXPECT_LT(r.PreparedPages.size(), 7);

    ds.clearRecords();
    for (int i = 1; i <= 20; ++i)
        ds.append({rpt::Variant(QStringLiteral("n%1").arg(i))});
    r.Prepare();
    EXPECT_GT(r.PreparedPages.size(), 0);
    EXPECT_TRUE(hooks.verify());
}

} // namespace
