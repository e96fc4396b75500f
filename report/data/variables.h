#pragma once
// Named values of a report (set by the host before printing) and the global
// set shared by all reports, whose built-ins are computed: "日期", "时间",
// "日期时间", "页码#", "总页数#".

#include "report/common/variant.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace rpt {

// Page-number globals, written by the report document.
struct TQELGlobalVar {
    int PageNo = 0;
    int PageCount = 0;
    void Reset() { PageNo = PageCount = 0; }
};
TQELGlobalVar& QelGlobalVar();

struct TQelVarItem {
    QString Name;
    Variant Value;
};

class TQelVariants {
public:
    TQelVariants() = default;

    // Overwrites the value of the item of that name (any letter case) or
    // appends a new item.
    void SetValue(const QString& name, const Variant& value);
    // The first item of that name; nullptr when absent.
    TQelVarItem* FindItem(const QString& name);
    // As FindItem; absent throws "数据列表参数错误！".
    TQelVarItem& ItemByName(const QString& name);
    TQelVarItem& GetItem(int index) { return m_items.at(size_t(index)); }
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    QStringList Names() const;

    // The value of a name: the computed built-ins first when `builtIns`,
    // then the items. False when neither knows it.
    bool GetValue(const QString& name, Variant& value, bool builtIns = false) const;

private:
    std::vector<TQelVarItem> m_items;
};

// The global set: "日期", "时间", "日期时间", "页码#", "总页数#" (computed)
// and "工作路径", the program's folder.
TQelVariants& GlobalVariants();

// The error of a name that no list item has.
QString listParameterError();

} // namespace rpt
