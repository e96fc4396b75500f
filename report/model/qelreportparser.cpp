#include "qelreportparser.h"

#include "report/expr/environment.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/model/qelcell.h"
#include "report/model/qelobject.h"

#include <QHash>

namespace {

// How a budget error names the script: the page's, an object by its name,
// a cell by its place.
QString scriptName(TQelView* obj)
{
    if (!obj) return QStringLiteral("PageScript");
    if (!obj->Name.isEmpty()) return obj->Name;
    if (auto* cell = dynamic_cast<TQelReportCell*>(obj); cell && cell->Line)
        return QString::fromUtf8("单元格[%1行,%2格]")
            .arg(cell->RowIndex() + 1)
            .arg(cell->Line->Cells.indexOf(cell) + 1);
    return QString::fromLatin1(obj->ClassName());
}

// Compiled scripts by their text: a script that runs for every page,
// record or cell is compiled once. Compiling reads nothing but the text.
struct CompiledScript {
    QStringList code, errors;
    bool pastLimit = false;
};

const CompiledScript& compiled(const QStringList& script)
{
    static QHash<QString, CompiledScript> cache;
    static qsizetype cachedChars = 0;
    const QString key = script.join(u'\r');
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // Bounded: many different texts start the cache afresh.
    if (cache.size() >= 1024 || cachedChars > (qsizetype(8) << 20)) {
        cache.clear();
        cachedChars = 0;
    }
    CompiledScript c;
    rpt::TInterpretator& interpreter = rpt::GlobalInterpretator();
    interpreter.Compile(script, c.code, c.errors);
    c.pastLimit = interpreter.PastLimit();
    cachedChars += key.size();
    return *cache.insert(key, std::move(c));
}

} // namespace

void InstallReportParser()
{
    QelEngine().evaluate = [](const QString& expr) -> QVariant {
        try {
            return rpt::GlobalParser().Calc(expr).toQVariant();
        } catch (const EQelError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw EQelError(QString::fromUtf8(e.what()));
        }
    };
    QelEngine().compileScript = [](TQelView* obj, const QStringList& script, QStringList& code) {
        const CompiledScript& c = compiled(script);
        code = c.code;
        if (c.pastLimit)
            throw EQelError(QStringLiteral("脚本“%1”出错：%2。").arg(scriptName(obj), c.errors.value(0)));
        return c.errors;
    };
    QelEngine().runScript = [](TQelView* obj, const QStringList& script) {
        QStringList code;
        const QStringList errors = QelEngine().compileScript(obj, script, code);
        if (!errors.isEmpty()) throw EQelError(errors.join(QStringLiteral("\r\n")));
        QelEngine().runCode(obj, code);
    };
    QelEngine().runCode = [](TQelView* obj, const QStringList& code) {
        rpt::TInterpretator& interpreter = rpt::GlobalInterpretator();
        // Puts back what a run changes, also when it fails.
        struct Saved {
            rpt::TInterpretator& in;
            rpt::QelScriptObject* cell = rpt::EvalContext().cell;
            qint64* steps = in.sharedSteps();
            QString name = in.scriptName();
            ~Saved()
            {
                rpt::EvalContext().cell = cell;
                in.setSharedSteps(steps);
                in.setScriptName(name);
            }
        } saved{interpreter};
        rpt::EvalContext().cell = obj ? &obj->ScriptObject() : nullptr;
        // Every script of a preparation (page, band, cell, object) draws on
        // one step budget, so scripts that run again and again end too.
        rpt::QelReportHost* report = rpt::EvalContext().report;
        const bool preparing = report && (report->ReportState() & rpt::QelReportHost::Preparing);
        interpreter.setSharedSteps(preparing ? &report->ScriptSteps() : nullptr);
        interpreter.setScriptName(scriptName(obj));
        try {
            interpreter.Run(code);
        } catch (const EQelError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw EQelError(QString::fromUtf8(e.what()));
        }
    };
}
