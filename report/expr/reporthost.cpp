#include "reporthost.h"

#include "recenttexts.h"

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

namespace {

// A "dataset.field" name as resolved last: the dataset item, its display
// name and dataset then, and the field. It stands while the item at that
// place still holds the same display name text and the same dataset, whose
// generation (changed with its fields, never the same for two datasets) is
// the same, and the host's last item is that item.
struct FieldRef {
    QString dispName; // held, so that its data pointer names this text alone
    QelDataSet* dataSet = nullptr;
    quint64 generation = 0;
    int item = -1;
    int field = -1;
    QelFieldKind kind = QelFieldKind::Text;
    bool displayText = false;
};

bool sameText(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

void QelReportHost::GetValue(const QString& name, Variant& value)
{
    static thread_local QelRecentTexts<FieldRef> fieldRefs;
    Variant v = value;
    bool found = false;
    QelDataSet* ds = nullptr;
    int f = -1;
    QelFieldKind kind = QelFieldKind::Text;
    bool displayText = false;
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
        TQelDataList& list = DataList();
        FieldRef* ref = fieldRefs.find(name);
        bool resolved = false;
        if (ref && ref->item == m_lastItem && m_lastItem < list.Count()) {
            const TQelDataItem& item = list.GetItem(m_lastItem);
            resolved = item.DataSet() == ref->dataSet && ref->dataSet->generation() == ref->generation &&
                sameText(item.DispName(), ref->dispName);
        }
        if (resolved) {
            ds = ref->dataSet;
            f = ref->field;
            kind = ref->kind;
            displayText = ref->displayText;
        } else {
            const QStringView dataPart = QStringView(name).left(dot);
            QStringView fieldPart = QStringView(name).mid(dot + 1).left(255);
            displayText = fieldPart.endsWith(u'$');
            if (displayText) fieldPart.chop(1);
            auto named = [&](int i) {
                const TQelDataItem& item = list.GetItem(i);
                return item.DataSet() && QStringView(item.DispName()).compare(dataPart, Qt::CaseInsensitive) == 0;
            };
            if (m_lastItem < 0 || m_lastItem >= list.Count() || !named(m_lastItem)) {
                m_lastItem = -1;
                for (int i = 0; i < list.Count(); ++i)
                    if (named(i)) {
                        m_lastItem = i;
                        break;
                    }
            }
            if (m_lastItem >= 0) {
                const TQelDataItem& item = list.GetItem(m_lastItem);
                ds = item.DataSet();
                if (ref && ref->dataSet == ds && ref->generation == ds->generation()) {
                    // Another item was current: the field of this dataset as found before.
                    f = ref->field;
                    kind = ref->kind;
                } else {
                    f = ds->fieldIndex(fieldPart.toString());
                    if (f >= 0) kind = ds->field(f).kind;
                }
                FieldRef& r = ref ? *ref : fieldRefs.add(name);
                r.dispName = item.DispName();
                r.dataSet = ds;
                r.generation = ds->generation();
                r.item = m_lastItem;
                r.field = f;
                r.kind = kind;
                r.displayText = displayText;
            }
        }
    }
    if (ds && f >= 0) {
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
    if (!found) found = Variables().GetValue(name, v) || GlobalVariants().GetValue(name, v, true);
    if (!found) GetSystemValue(name, v);
    if (OnGetValue) OnGetValue(name, v);
    value = std::move(v);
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
