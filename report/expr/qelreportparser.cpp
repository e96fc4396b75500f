#include "qelreportparser.h"

#include "environment.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/model/qelobject.h"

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
    QelEngine().compileScript = [](const QStringList& script, QStringList& code) {
        QStringList errors;
        code.clear();
        rpt::GlobalInterpretator().Compile(script, code, errors);
        return errors;
    };
    QelEngine().runScript = [](TQelView* obj, const QStringList& script) {
        QStringList code;
        const QStringList errors = QelEngine().compileScript(script, code);
        if (!errors.isEmpty()) throw EQelError(errors.join(QStringLiteral("\r\n")));
        QelEngine().runCode(obj, code);
    };
    QelEngine().runCode = [](TQelView* obj, const QStringList& code) {
        rpt::TInterpretator& interpreter = rpt::GlobalInterpretator();
        rpt::QelScriptObject* saved = rpt::CurCell;
        rpt::CurCell = obj ? &obj->ScriptObject() : nullptr;
        try {
            interpreter.Run(code);
        } catch (const EQelError&) {
            rpt::CurCell = saved;
            throw;
        } catch (const std::runtime_error& e) {
            rpt::CurCell = saved;
            throw EQelError(QString::fromUtf8(e.what()));
        }
        rpt::CurCell = saved;
    };
}
