/*
 * Connects expressions and scripts to the objects they work on, and holds those objects for the
 * whole process. Reads and calls go from the interpreter through the global parser's two hooks,
 * which start out as the detached functions here and can be put back to them. Assignments bypass
 * the hooks and try a fixed chain of targets, ending in the script variables. The accessors build
 * their object on first use and never delete it, so callers share one state. Message muting works
 * only between beginRun and endRun.
 */
#include "environment.h"

#include "report/expr/reporthost.h"
#include "report/data/variables.h"
#include "report/common/qelcolors.h"
#include "report/expr/functions.h"

#include "platform/ui.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace rpt {

namespace {

// Bisection, insertion and equality all use this one comparison; a sorted list could no longer be
// searched if they disagreed.
int compareNames(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

void fillSystemConstants(TQELVariables& c)
{
    auto add = [&c](const char* name, qint64 value) { c.SetVariable(QString::fromLatin1(name), Variant(value)); };
    // Colour constants as unsigned values: the system colours are $FF0000nn.
    for (const QelNamedColor& k : QelColorNames())
        add(k.Name, qint64(quint32(k.Value)));

    // Values in powers of two can be added in a script: fsBold + fsUnderline is 6, mb_YesNo +
    // mb_IconQuestion is 36.
    static const struct {
        const char* name;
        qint64 value;
    } numbers[] = {{"mrNone", 0},
                   {"mrOk", 1},
                   {"mrCancel", 2},
                   {"mrYes", 6},
                   {"mrNo", 7},
                   {"fsBold", 2},
                   {"fsItalic", 1},
                   {"fsUnderline", 4},
                   {"fsStrikeOut", 8},
                   {"QelftNone", 0},
                   {"QelftRight", 1},
                   {"QelftBottom", 2},
                   {"QelftLeft", 4},
                   {"QelftTop", 8},
                   {"QeltaLeft", 0},
                   {"QeltaRight", 1},
                   {"QeltaCenter", 2},
                   {"QeltaVertical", 4},
                   {"QeltaMiddle", 8},
                   {"QeltaDown", 16},
                   {"baNone", 0},
                   {"baLeft", 1},
                   {"baRight", 2},
                   {"baCenter", 3},
                   {"baWidth", 4},
                   {"baBottom", 5},
                   {"baTop", 6},
                   {"psSolid", 0},
                   {"psDash", 1},
                   {"psDot", 2},
                   {"psDashDot", 3},
                   {"psDashDotDot", 4},
                   {"psDouble", 5},
                   {"mb_Ok", 0},
                   {"mb_OkCancel", 1},
                   {"mb_YesNoCancel", 3},
                   {"mb_YesNo", 4},
                   {"mb_IconError", 16},
                   {"mb_IconQuestion", 32},
                   {"mb_IconWarning", 48},
                   {"mb_IconInformation", 64},
                   {"vaTop", 0},
                   {"vaCenter", 1},
                   {"vaBottom", 2}};
    for (const auto& k : numbers)
        add(k.name, k.value);
    c.SetVariable(QStringLiteral("CRLF"), Variant(QStringLiteral("\r\n")));
    c.SetVariable(QStringLiteral("NewLineChar"), Variant(QStringLiteral("\r\n")));
    // Stored as a real entry so that Contains finds the name and detachedValue does not pass it on
    // to the global variables.
    c.SetVariable(QStringLiteral("Null"), Variant::null());
}

// The hooks of the global parser while no report is attached.
void detachedValue(const QString& name, Variant& value)
{
    // Script variables come first, so one with the name of a system constant hides it.
    const int i = ScriptVars().IndexOf(name);
    if (i >= 0) {
        ScriptVars().GetVariableByIndex(i, value);
        return;
    }
    // Contains has to be asked first: GetVariable gives null for an absent name, which could not
    // be told from the constant Null.
    if (SysConstants().Contains(name)) {
        SysConstants().GetVariable(name, value);
        return;
    }
    GlobalVariants().GetValue(name, value, true);
}

void detachedFunction(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3, Variant& result)
{
    // Script procedures are tried only for names the registry does not know. The null report makes
    // aggregates return without touching the result.
    if (!QelFunctionManager().CallFunction(nullptr, name, p1, p2, p3, result))
        DoScriptProc(nullptr, name, p1, p2, p3, result);
}

} // namespace

// ---- TQELVariables

qsizetype TQELVariables::lowerBound(const QString& name) const
{
    // Entries before lo are less than the name, entries from hi on are not. Looking for "d" in a,
    // c, e: mid 1 is less, so lo becomes 2; mid 2 is not, so hi becomes 2, the place where "d"
    // belongs. The result is the list's size when all names are less.
    qsizetype lo = 0, hi = qsizetype(m_items.size());
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (compareNames(m_items[size_t(mid)].first, name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int TQELVariables::IndexOf(const QString& name) const
{
    // The bisection gives a place, not a match: it may be past the end or hold a greater name, so
    // both are checked.
    if (m_sorted) {
        const qsizetype i = lowerBound(name);
        return i < qsizetype(m_items.size()) && compareNames(m_items[size_t(i)].first, name) == 0 ? int(i) : -1;
    }
    for (size_t i = 0; i < m_items.size(); ++i)
        if (compareNames(m_items[i].first, name) == 0) return int(i);
    return -1;
}

// Name "Total" with the text "abc" counts 32 + 5 + 3 = 40; with a number it counts 37, since only
// texts add their length.
qint64 TQELVariables::entrySize(const QString& name, const Variant& value)
{
    return 32 + name.size() + (value.isText() ? value.toText().size() : 0);
}

void TQELVariables::SetVariable(const QString& name, const Variant& value)
{
    const int i = IndexOf(name);
    // Worked out before anything changes, with the replaced value's share taken off: "abc"
    // replaced by "abcdef" under the same name adds 3, not a whole entry.
    const qint64 size = m_size + entrySize(name, value) - (i >= 0 ? entrySize(name, m_items[size_t(i)].second) : 0);
    if (m_limit > 0 && size > m_limit)
        throw SizeLimitError(QStringLiteral("的变量(%1个)超过 %2 个字符").arg(Count()).arg(m_limit));
    m_size = size;
    if (i >= 0) {
        m_items[size_t(i)].second = value;
    } else if (m_sorted) {
        // The name is known to be absent here, so inserting at its lower bound keeps the order
        // without making a duplicate.
        m_items.insert(m_items.begin() + lowerBound(name), {name, value});
    } else {
        m_items.emplace_back(name, value);
    }
}

void TQELVariables::GetVariable(const QString& name, Variant& value) const
{
    const int i = IndexOf(name);
    value = i >= 0 ? m_items[size_t(i)].second : Variant::null();
}

Variant TQELVariables::GetVariable(const QString& name) const
{
    Variant v;
    GetVariable(name, v);
    return v;
}

void TQELVariables::GetVariableByIndex(int index, Variant& value) const
{
    value = index >= 0 && index < Count() ? m_items[size_t(index)].second : Variant(0);
}

void TQELVariables::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    // The entry's size must be taken off while the entry still exists; otherwise Size() would
    // drift from the contents.
    m_size -= entrySize(m_items[size_t(index)].first, m_items[size_t(index)].second);
    m_items.erase(m_items.begin() + index);
}

// ---- the globals

TQELParser& GlobalParser()
{
    // The hooks are set inside the initializer, so no caller sees the parser without them. As the
    // object is never destroyed, it can still be used while other statics are torn down at exit.
    static TQELParser* parser = [] {
        auto* p = new TQELParser;
        p->OnGetValue = detachedValue;
        p->OnFunction = detachedFunction;
        return p;
    }();
    return *parser;
}

void DetachGlobalParser()
{
    // Only the two hooks change here; the parser's Context stays as it is.
    GlobalParser().OnGetValue = detachedValue;
    GlobalParser().OnFunction = detachedFunction;
}

TInterpretator& GlobalInterpretator()
{
    static TInterpretator* interpreter = new TInterpretator;
    return *interpreter;
}

TQELVariables& SysConstants()
{
    static TQELVariables* constants = [] {
        // Sorted, because constants are looked up by name; the table they come from need not be in
        // order, as SetVariable inserts each at its place.
        auto* c = new TQELVariables(true);
        fillSystemConstants(*c);
        return c;
    }();
    return *constants;
}

TQELVariables& ScriptVars()
{
    static TQELVariables* vars = [] {
        // Unsorted, so new variables are appended and existing ones keep their index until a
        // Delete moves the later ones down.
        auto* v = new TQELVariables(false);
        v->SetSizeLimit(ScriptVarsLimit);
        return v;
    }();
    return *vars;
}

// ---- TInterpretator

void TInterpretator::GetValue(const QString& name, Variant& value)
{
    // With no hook set, the value stays as the caller passed it.
    if (GlobalParser().OnGetValue) GlobalParser().OnGetValue(name, value);
}

void TInterpretator::DoFunction(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                                Variant& result)
{
    if (GlobalParser().OnFunction) GlobalParser().OnFunction(name, p1, p2, p3, result);
}

void TInterpretator::SetVariable(const QString& name, const Variant& value)
{
    // The order of the targets decides which one wins when names coincide: an existing script
    // variable hides a report variable, a global variable, the two special names and an object
    // property.
    if (ScriptVars().Contains(name)) {
        ScriptVars().SetVariable(name, value);
        return;
    }
    const QelEvalContext& context = GlobalParser().Context;
    if (context.report && context.report->Variables().FindItem(name)) {
        context.report->Variables().SetValue(name, value);
        return;
    }
    if (TQelVarItem* global = GlobalVariants().FindItem(name)) {
        global->Value = value;
        return;
    }
    if (name.compare(QLatin1String("MODALRESULT"), Qt::CaseInsensitive) == 0) {
        // Without a dialog page the assignment is dropped; the return below keeps it from creating
        // a script variable called MODALRESULT.
        if (context.page && context.page->isDialogPage()) context.page->setModalResult(value.toInt());
        return;
    }
    if (name.compare(QLatin1String("PROGRESS"), Qt::CaseInsensitive) == 0) {
        // The assigned value is not used. Assigning lets waiting events be handled in the middle
        // of a script, so event handlers can run before this returns.
        QCoreApplication::processEvents();
        return;
    }
    QelScriptObject* object = nullptr;
    QString property;
    ResolveObjectName(context.report, context.cell, name, object, property);
    // Both the object and its property must be found; otherwise the name falls through and becomes
    // a new script variable.
    if (object && object->FindProp(property)) {
        object->SetPropValue(property, value);
        return;
    }
    ScriptVars().SetVariable(name, value);
}

// ---- row numbers

TQelDataRecNoItem* TQelDataRecNo::FindItem(const QString& name)
{
    const QString key = name.trimmed().toLower();
    for (auto& item : m_items)
        if (item->Name.trimmed().toLower() == key) return item.get();
    return nullptr;
}

TQelDataRecNoItem& TQelDataRecNo::GetItem(const QString& name)
{
    if (TQelDataRecNoItem* item = FindItem(name)) return *item;
    // Items are allocated one by one, so references handed out earlier stay valid when the vector
    // grows.
    m_items.push_back(std::make_unique<TQelDataRecNoItem>());
    m_items.back()->Name = name;
    return *m_items.back();
}

int TQelDataRecNo::GetRecNo(const QString& name)
{
    const TQelDataRecNoItem* item = FindItem(name);
    return item ? item->RecNo : 0;
}

TQelDataRecNo& QelDataRecNo()
{
    static TQelDataRecNo* recNo = new TQelDataRecNo;
    return *recNo;
}

// ---- messages

void QelScriptMessages::beginRun()
{
    m_running = true;
    // Cleared at both ends of a run, so neither counts nor muted functions carry over into the
    // next one.
    m_shown.clear();
    m_off.clear();
}

void QelScriptMessages::endRun()
{
    m_running = false;
    m_shown.clear();
    m_off.clear();
}

void QelScriptMessages::notice(const QString& function, Kind kind, const QString& text)
{
    // Muting counts only during a run; outside one each message is shown.
    if (m_running && m_off.contains(function)) return;
    QString caption;
    plat::ui::Icon icon = plat::ui::Icon::None;
    switch (kind) {
    case Kind::Plain:
        caption = QGuiApplication::applicationDisplayName();
        break;
    case Kind::Warning:
        caption = QStringLiteral("提示");
        icon = plat::ui::Icon::Warning;
        break;
    case Kind::Info:
        caption = QStringLiteral("信息");
        icon = plat::ui::Icon::Information;
        break;
    }
    // The count is per function, not per text, and rises only during a run. The first message gets
    // a plain box, the second and later ones offer to ignore. OK is the default button, so muting
    // takes a deliberate choice.
    if (m_running && ++m_shown[function] > 1) {
        const int answer =
            plat::ui::message(nullptr, caption, text + QStringLiteral("\n\n按“忽略”在本次报表生成中不再显示此类信息。"),
                              icon, plat::ui::Ok | plat::ui::Ignore, plat::ui::Ok);
        if (answer == plat::ui::Ignore) m_off.insert(function);
        return;
    }
    plat::ui::message(nullptr, caption, text, icon, plat::ui::Ok);
}

bool QelScriptMessages::confirm(const QString& text)
{
    // Muting does not apply here, since the caller needs an answer; anything but Yes counts as No.
    return plat::ui::message(nullptr, QStringLiteral("操作确认"), text, plat::ui::Icon::Question,
                             plat::ui::Yes | plat::ui::No, plat::ui::No) == plat::ui::Yes;
}

QelScriptMessages& ScriptMessages()
{
    static QelScriptMessages* messages = new QelScriptMessages;
    return *messages;
}

} // namespace rpt
