#include "qelreportparser.h"

#include "parser.h"
#include "report/common/qelengine.h"
#include "report/common/qelerror.h"
#include "report/model/qelreport.h"

namespace {

TQelReport* currentRoot()
{
    return CurReport ? dynamic_cast<TQelReport*>(CurReport->RootReport()) : nullptr;
}

} // namespace

rpt::TQELParser& ReportParser()
{
    static rpt::TQELParser parser = [] {
        rpt::TQELParser p;
        p.OnGetValue = [](const QString& name, rpt::Variant& value) {
            if (TQelReport* r = currentRoot(); r && r->OnGetValue) r->OnGetValue(name, value);
        };
        p.OnFunction = [](const QString& name, const rpt::Variant& p1, const rpt::Variant& p2, const rpt::Variant& p3,
                          rpt::Variant& result) {
            if (TQelReport* r = currentRoot(); r && r->OnFunction) r->OnFunction(name, p1, p2, p3, result);
        };
        return p;
    }();
    return parser;
}

void InstallReportParser()
{
    QelEngine().evaluate = [](const QString& expr) -> QVariant {
        try {
            return ReportParser().Calc(expr).toQVariant();
        } catch (const EQelError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw EQelError(QString::fromUtf8(e.what()));
        }
    };
}
