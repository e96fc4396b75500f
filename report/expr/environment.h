#pragma once
// The global objects through which expressions and scripts reach a report:
// the global parser and interpreter, the system constants, the script
// variables, the page-number globals, the row numbers per dataset and the
// message boxes of the script functions.

#include "report/common/variant.h"
#include "report/expr/interpreter.h"
#include "report/expr/parser.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace rpt {

// Named values; names compare without regard to letter case. A sorted list
// finds names by bisection and ignores a second entry of a name.
class TQELVariables {
public:
    explicit TQELVariables(bool sorted = false) : m_sorted(sorted) { }

    void Clear()
    {
        m_items.clear();
        m_size = 0;
    }
    // The size the list may hold, in characters of its names and texts and
    // 32 for each entry; 0 (the default) for no limit. An assignment that
    // would pass it raises SizeLimitError and changes nothing.
    void SetSizeLimit(qint64 limit) { m_limit = limit; }
    qint64 Size() const { return m_size; }
    // Adds the name when absent, otherwise replaces its value.
    void SetVariable(const QString& name, const Variant& value);
    // Null when absent.
    void GetVariable(const QString& name, Variant& value) const;
    Variant GetVariable(const QString& name) const;
    // The integer 0 out of range.
    void GetVariableByIndex(int index, Variant& value) const;
    int IndexOf(const QString& name) const;
    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }
    void Delete(int index);
    int Count() const { return int(m_items.size()); }
    QString Name(int index) const { return m_items.at(size_t(index)).first; }

private:
    qsizetype lowerBound(const QString& name) const;
    static qint64 entrySize(const QString& name, const Variant& value);
    bool m_sorted;
    qint64 m_limit = 0;
    qint64 m_size = 0;
    std::vector<std::pair<QString, Variant>> m_items;
};

// The report binding of the interpreter: names and calls go to the global
// parser's hooks, assignments to script variables, report and global
// variables, the dialog's modal result and object properties.
class TInterpretator : public TQelInterpretator {
public:
    void GetValue(const QString& name, Variant& value) override;
    void SetVariable(const QString& name, const Variant& value) override;
    void DoFunction(const QString& name, const Variant& p1, const Variant& p2, const Variant& p3,
                    Variant& result) override;
};

TQELParser& GlobalParser();
TInterpretator& GlobalInterpretator();
TQELVariables& SysConstants();
// The variables scripts make (assigned names, Set, SetArray), within
// ScriptVarsLimit.
TQELVariables& ScriptVars();
inline constexpr qint64 ScriptVarsLimit = qint64(1) << 25;
// Gives the global parser back its hooks of no report: script variables,
// system constants and global variables; the function registry and the
// script procedures.
void DetachGlobalParser();

// Row numbers per dataset, kept in step by the report styles.
class TQelDataRecNoItem {
public:
    QString Name;
    int RecNo = 1;
    void Reset() { RecNo = 1; }
    void Inc() { ++RecNo; }
    void Dec() { --RecNo; }
    void SetRecNo(int value) { RecNo = value; }
};

class TQelDataRecNo {
public:
    // The item whose name equals the name, both trimmed and in ASCII lower
    // case; nullptr when none.
    TQelDataRecNoItem* FindItem(const QString& name);
    // FindItem, or a new item with row number 1.
    TQelDataRecNoItem& GetItem(const QString& name);
    // 0 when no item has the name.
    int GetRecNo(const QString& name);

private:
    std::vector<std::unique_ptr<TQelDataRecNoItem>> m_items;
};
TQelDataRecNo& QelDataRecNo();

// The message boxes of the script functions. During a run (report
// generation) a message shown again by the same function offers "忽略",
// which turns that function's messages off for the rest of the run.
class QelScriptMessages {
public:
    enum class Kind { Plain, Warning, Info };

    void beginRun();
    void endRun();
    bool running() const { return m_running; }

    void notice(const QString& function, Kind kind, const QString& text);
    // Yes/No with No as the default; true for Yes.
    bool confirm(const QString& text);

private:
    bool m_running = false;
    std::map<QString, int> m_shown;
    QSet<QString> m_off;
};
QelScriptMessages& ScriptMessages();

} // namespace rpt
