#pragma once
// What value resolution needs of a report document, and the resolution
// itself: the value hook (dataset fields, variables, global variables, page
// size, object properties, script variables, system constants) and the
// function hook (the function registry, then the script procedures INC,
// DEC, SETARRAY, GETARRAY and object methods).
//
// The report document derives from QelReportHost and answers its pure
// operations; report objects and pages answer QelScriptObject.

#include "report/common/variant.h"
#include "report/data/datalist.h"
#include "report/data/variables.h"
#include "report/expr/parser.h"

#include <QString>

namespace rpt {

// A report object as scripts see it: named properties and methods.
class QelScriptObject {
public:
    virtual ~QelScriptObject();
    virtual QString objectName() const = 0;
    virtual bool FindProp(const QString& name) const = 0;
    virtual Variant GetPropValue(const QString& name) const = 0;
    virtual void SetPropValue(const QString& name, const Variant& value) = 0;
    // A method call (SETINDEXPROPERTY, GETINDEXPROPERTY or the object's own);
    // false when the object has no such method.
    virtual bool ExecMethod(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                            Variant& result) = 0;
};

// A page: its size for PAGEWIDTH and PAGEHEIGHT, and its dialog.
class QelPageHost : public QelScriptObject {
public:
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    virtual bool isDialogPage() const = 0;
    // The modal result of the page's dialog (scripts assign MODALRESULT).
    virtual void setModalResult(int result) = 0;
};

class QelReportHost {
public:
    enum StateFlag { Designing = 1, Preparing = 2, Recalculating = 8 };

    virtual ~QelReportHost();

    virtual TQelVariants& Variables() = 0;
    virtual TQelDataList& DataList() = 0;
    virtual int ReportState() const = 0;
    // The object of that name in the report, nullptr when none.
    virtual QelScriptObject* FindScriptObject(const QString& name) = 0;
    // Page n (from 1) of the report's pages in depth-first order, the root
    // first; nullptr when there is none.
    virtual QelScriptObject* PageByNumber(int n) = 0;
    // The value of the page grid's cell (row and column from 1); false out
    // of range.
    virtual bool CellValue(int row, int col, Variant& value) = 0;

    bool designing() const { return ReportState() & Designing; }

    // Points the global parser's hooks at GetValue and DoFunction, and
    // starts the step count of the scripts of a new preparation.
    void AttachParser();
    // Steps the scripts of the current preparation have run, together.
    qint64& ScriptSteps() { return m_scriptSteps; }
    void GetValue(const QString& name, Variant& value);
    void GetSystemValue(const QString& name, Variant& value);
    void DoFunction(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3, Variant& result);
    void DoScriptProc(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3, Variant& result);
    void SetControlsEnabled(bool enable) { DataList().SetControlsEnabled(enable); }

    // The host's last word on values and unknown functions.
    TGetPValueEvent OnGetValue;
    TFunctionEvent OnFunction;

private:
    int m_lastItem = -1; // the dataset item found last
    qint64 m_scriptSteps = 0;
};

// The context of the global parser, which reports evaluate with.
QelEvalContext& EvalContext();

// "object.property": the object (`current` when the name has no dot, "PAGEn" page n, otherwise found by name in the report) and the
// property. When nothing is found and the current object has a property
// named by the part before the dot, the current object with the whole name.
void ResolveObjectName(QelReportHost* report, QelScriptObject* current, const QString& name, QelScriptObject*& object,
                       QString& property);

// The script procedures (STOPREPORT, NEWPAGE, NEWCOLUMN, SHOWBAND ignored;
// INC, DEC, SETARRAY, GETARRAY; object methods) for a report or none.
void DoScriptProc(QelReportHost* report, const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                  Variant& result);

} // namespace rpt
