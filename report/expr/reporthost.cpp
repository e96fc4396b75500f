#include "reporthost.h"

#include "report/expr/names.h"
#include "report/expr/environment.h"
#include "report/expr/functions.h"

namespace rpt {

QelEvalContext& EvalContext()
{
    return GlobalParser().Context;
}

namespace {

// The key of an array element: a text index stays text, anything else is
// taken as an integer.
QString elementName(const QString& array, const Variant& index)
{
    const QString key = index.isText() ? index.toText() : QString::number(index.toInt64());
    return QStringLiteral("Arr_") + array + u'_' + key;
}

} // namespace

QelScriptObject::~QelScriptObject() = default;
QelReportHost::~QelReportHost() = default;

void ResolveObjectName(QelReportHost* report, QelScriptObject* current, const QString& name, QelScriptObject*& object,
                       QString& property)
{
    object = current;
    property = name;
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) return;
    const QString objectPart = name.left(dot);
    QelScriptObject* found = nullptr;
    if (report) {
        if (objectPart.size() > 4 && objectPart.left(4).compare(QLatin1String("PAGE"), Qt::CaseInsensitive) == 0 &&
            objectPart[4].isDigit()) {
            bool ok = false;
            const int n = objectPart.mid(4).toInt(&ok);
            if (ok) found = report->PageByNumber(n);
        } else {
            found = report->FindScriptObject(objectPart);
        }
    }
    if (found) {
        object = found;
        property = name.mid(dot + 1).left(255);
    } else if (!(current && current->FindProp(objectPart))) {
        object = nullptr;
    }
}

void QelReportHost::AttachParser()
{
    m_scriptSteps = 0;
    GlobalParser().OnGetValue = [this](const QString& name, Variant& value) { GetValue(name, value); };
    GlobalParser().OnFunction = [this](const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                                       Variant& result) { DoFunction(name, p1, p2, p3, result); };
}

void QelReportHost::GetValue(const QString& name, Variant& value)
{
    Variant v = value;
    bool found = false;
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        const QString dataPart = name.left(dot);
        QString fieldPart = name.mid(dot + 1).left(255);
        const bool displayText = fieldPart.endsWith(u'$');
        if (displayText) fieldPart.chop(1);
        TQelDataList& list = DataList();
        if (m_lastItem < 0 || m_lastItem >= list.Count() || !list.GetItem(m_lastItem).DataSet() ||
            !sameName(list.GetItem(m_lastItem).DispName(), dataPart)) {
            m_lastItem = -1;
            for (int i = 0; i < list.Count(); ++i)
                if (list.GetItem(i).DataSet() && sameName(list.GetItem(i).DispName(), dataPart)) {
                    m_lastItem = i;
                    break;
                }
        }
        if (m_lastItem >= 0) {
            QelDataSet* ds = list.GetItem(m_lastItem).DataSet();
            const int f = ds->fieldIndex(fieldPart);
            if (f >= 0) {
                const QelFieldKind kind = ds->field(f).kind;
                if (displayText) {
                    v = Variant(ds->displayText(f));
                } else if (kind == QelFieldKind::Blob) {
                    v = Variant(QString());
                } else {
                    v = ds->value(f);
                    if (v.isNull() && kind == QelFieldKind::Text) v = Variant(QString());
                }
                found = true;
            }
        }
    }
    if (!found) found = Variables().GetValue(name, v) || GlobalVariants().GetValue(name, v, true);
    if (!found) GetSystemValue(name, v);
    if (OnGetValue) OnGetValue(name, v);
    value = v;
}

void QelReportHost::GetSystemValue(const QString& name, Variant& value)
{
    QelPageHost* page = EvalContext().page;
    if (page && name == QLatin1String("PAGEHEIGHT")) {
        value = Variant(page->pixelHeight());
        return;
    }
    if (page && name == QLatin1String("PAGEWIDTH")) {
        value = Variant(page->pixelWidth());
        return;
    }
    if (ScriptVars().Contains(name)) {
        ScriptVars().GetVariable(name, value);
        return;
    }
    QelScriptObject* object = nullptr;
    QString property;
    ResolveObjectName(this, EvalContext().cell, name, object, property);
    if (object && object->FindProp(property))
        value = object->GetPropValue(property);
    else if (SysConstants().Contains(name))
        SysConstants().GetVariable(name, value);
}

void QelReportHost::DoFunction(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                               Variant& result)
{
    if (QelFunctionManager().CallFunction(this, name, p1, p2, p3, result)) return;
    DoScriptProc(name, p1, p2, p3, result);
    if (OnFunction) OnFunction(name, p1, p2, p3, result);
}

void QelReportHost::DoScriptProc(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                                 Variant& result)
{
    rpt::DoScriptProc(this, name, p1, p2, p3, result);
}

void DoScriptProc(QelReportHost* report, const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                  Variant& result)
{
    if (name == QLatin1String("STOPREPORT") || name == QLatin1String("NEWPAGE") || name == QLatin1String("NEWCOLUMN") ||
        name == QLatin1String("SHOWBAND"))
        return;
    if (name == QLatin1String("INC") || name == QLatin1String("DEC")) {
        const QString var = p1.toText().trimmed();
        Variant v;
        if (GlobalParser().OnGetValue) GlobalParser().OnGetValue(upperAscii(var), v);
        GlobalInterpretator().SetVariable(var,
                                          name == QLatin1String("INC") ? varAdd(v, Variant(1)) : varSub(v, Variant(1)));
        return;
    }
    if (name == QLatin1String("SETARRAY") || name == QLatin1String("GETARRAY")) {
        const bool set = name == QLatin1String("SETARRAY");
        const QString array = p1.toText().trimmed();
        const Variant index = GlobalParser().Calc(p2.toText());
        if (array.contains(u'.')) {
            QelScriptObject* object = nullptr;
            QString property;
            ResolveObjectName(report, EvalContext().cell, array, object, property);
            if (object)
                object->ExecMethod(set ? QStringLiteral("SETINDEXPROPERTY") : QStringLiteral("GETINDEXPROPERTY"),
                                   Variant(upperAscii(property)), index,
                                   set ? GlobalParser().Calc(p3.toText()) : Variant(), result);
            return;
        }
        if (set)
            ScriptVars().SetVariable(elementName(array, index), GlobalParser().Calc(p3.toText()));
        else
            ScriptVars().GetVariable(elementName(array, index), result);
        return;
    }
    QelScriptObject* object = nullptr;
    QString property;
    ResolveObjectName(report, EvalContext().cell, name, object, property);
    if (object) object->ExecMethod(property, p1, p2, p3, result);
}

} // namespace rpt
