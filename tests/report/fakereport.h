/*
 * Lets expressions be evaluated against a report held in plain containers that a test fills
 * directly. The fixture publishes its report through the global evaluation context and attaches
 * the parser, after which calc() evaluates an expression with the global parser. Context, script
 * variables and dialog hooks are shared by the whole process, so they are reset before each test
 * and released after it.
 */
#pragma once
// A report document as value resolution sees it: variables, datasets, named
// objects with properties, pages and a grid of cell values.

#include "report/expr/reporthost.h"
#include "report/expr/environment.h"
#include "variantprint.h"

#include "platform/ui.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>

// An object with a fixed set of properties; methods are recorded.
class FakeObject : public rpt::QelPageHost {
public:
    explicit FakeObject(QString name) : m_name(std::move(name)) { }
    QString objectName() const override { return m_name; }
    // Names are folded to upper case here and in the two accessors below, so a test that fills
    // props directly must use upper-case keys. Reading an absent property throws from at(),
    // whereas setting one creates it.
    bool FindProp(const QString& name) const override { return props.count(name.toUpper()) > 0; }
    rpt::Variant GetPropValue(const QString& name) const override { return props.at(name.toUpper()); }
    void SetPropValue(const QString& name, const rpt::Variant& value) override { props[name.toUpper()] = value; }
    bool ExecMethod(const QString& name, const rpt::Variant& p1, const rpt::Variant& p2, const rpt::Variant&,
                    rpt::Variant& result) override
    {
        // A call of Go with the texts a and b is recorded as "Go|a|b"; the third parameter is not
        // recorded. Any name succeeds with the result 7.
        methods << name + u'|' + p1.toText() + u'|' + p2.toText();
        result = rpt::Variant(7);
        return true;
    }
    int pixelWidth() const override { return 794; }
    int pixelHeight() const override { return 1123; }
    bool isDialogPage() const override { return dialog; }
    void setModalResult(int r) override { modalResult = r; }

    std::map<QString, rpt::Variant> props; // upper-case names
    QStringList methods;
    bool dialog = false;
    int modalResult = 0;

private:
    QString m_name;
};

class FakeReport : public rpt::QelReportHost {
public:
    rpt::TQelVariants& Variables() override { return vars; }
    rpt::TQelDataList& DataList() override { return data; }
    int ReportState() const override { return state; }
    rpt::QelScriptObject* FindScriptObject(const QString& name) override
    {
        // Case is ignored and the first match in order of adding wins, so a second object of the
        // same name is not reached. Pages are not searched.
        for (auto& o : objects)
            if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) return o.get();
        return nullptr;
    }
    rpt::QelScriptObject* PageByNumber(int n) override
    {
        // Pages count from 1: page 1 is pages[0], while 0 or a number past the end gives null.
        return n >= 1 && n <= int(pages.size()) ? pages[size_t(n - 1)].get() : nullptr;
    }
    bool CellValue(int row, int col, rpt::Variant& value) override
    {
        // The grid is 5 x 5, counted from 1; row 2, column 3 reads "R2C3". Outside it the value is
        // left untouched.
        if (row < 1 || col < 1 || row > 5 || col > 5) return false;
        value = rpt::Variant(QStringLiteral("R%1C%2").arg(row).arg(col));
        return true;
    }
    FakeObject& addObject(const QString& name)
    {
        // Objects are held by pointer, so the returned reference stays valid when more are added.
        objects.push_back(std::make_unique<FakeObject>(name));
        return *objects.back();
    }

    rpt::TQelVariants vars;
    rpt::TQelDataList data;
    int state = 0;
    std::vector<std::unique_ptr<FakeObject>> objects;
    std::vector<std::unique_ptr<FakeObject>> pages;
};

// A fresh global environment with a report attached and the dialog hooks.
class ReportEnvFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::ui::setTestHooks(&hooks);
        rpt::ScriptVars().Clear();
        rpt::QelGlobalVar().Reset();
        rpt::EvalContext().cell = nullptr;
        rpt::EvalContext().page = nullptr;
        rpt::EvalContext().report = &report;
        report.AttachParser();
    }
    void TearDown() override
    {
        // The hooks are verified while still installed, and the test fails if verify() returns
        // false.
        EXPECT_TRUE(hooks.verify());
        rpt::ScriptMessages().endRun();
        // The report is a member of the fixture and dies with it, so the global context must not
        // keep pointing to it.
        rpt::EvalContext().report = nullptr;
        rpt::EvalContext().page = nullptr;
        rpt::EvalContext().cell = nullptr;
        rpt::DetachGlobalParser();
        rpt::ScriptVars().Clear();
        plat::ui::setTestHooks(nullptr);
    }
    // The expression is read as UTF-8, so it may hold Chinese names or text.
    rpt::Variant calc(const char* expr) { return rpt::GlobalParser().Calc(QString::fromUtf8(expr)); }

    plat::ui::TestHooks hooks;
    FakeReport report;
};

