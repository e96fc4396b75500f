/*
 * Keeps named values in a plain list searched from the front in any letter case, and computes a
 * few built-in names on request. GetValue tries the built-ins before the items, but only when
 * asked to. The page numbers and the global set are made on first use and shared by the whole
 * process.
 */
#include "variables.h"


#include "platform/env.h"

#include <cmath>

namespace rpt {

QString listParameterError()
{
    return QStringLiteral("数据列表参数错误！");
}

void TQelVariants::SetValue(const QString& name, const Variant& value)
{
    // An overwritten item keeps its place and its first spelling. Appending may move the items in
    // memory, so a pointer from FindItem or a reference from ItemByName must not be kept across
    // this call.
    if (TQelVarItem* item = FindItem(name))
        item->Value = value;
    else
        m_items.push_back({name, value});
}

TQelVarItem* TQelVariants::FindItem(const QString& name)
{
    for (TQelVarItem& item : m_items)
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0) return &item;
    return nullptr;
}

TQelVarItem& TQelVariants::ItemByName(const QString& name)
{
    if (TQelVarItem* item = FindItem(name)) return *item;
    throw VariantError(listParameterError());
}

QStringList TQelVariants::Names() const
{
    QStringList names;
    for (const TQelVarItem& item : m_items)
        names << item.Name;
    return names;
}

// A false return leaves `value` untouched. Built-in names must match exactly, unlike item names.
bool TQelVariants::GetValue(const QString& name, Variant& value, bool builtIns) const
{
    if (builtIns) {
        // The clock is read only for the names that need it: it is not cheap.
        if (name == QStringLiteral("日期")) {
            value = Variant::fromDate(plat::env::now().date());
            return true;
        }
        if (name == QStringLiteral("时间")) {
            const double days = daysFromDateTime(plat::env::now());
            // Keeps the fraction of the day: 0.75 is 18:00.
            value = Variant::dateTime(days - std::floor(days));
            return true;
        }
        if (name == QStringLiteral("日期时间")) {
            value = Variant::fromDateTime(plat::env::now());
            return true;
        }
        if (name == QStringLiteral("页码#")) {
            value = Variant(QelGlobalVar().PageNo);
            return true;
        }
        if (name == QStringLiteral("总页数#")) {
            value = Variant(QelGlobalVar().PageCount);
            return true;
        }
    }
    for (const TQelVarItem& item : m_items)
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0) {
            value = item.Value;
            return true;
        }
    return false;
}

TQELGlobalVar& QelGlobalVar()
{
    // Never deleted, so the reference stays valid even while other static objects are destroyed at
    // exit.
    static TQELGlobalVar* globals = new TQELGlobalVar;
    return *globals;
}

TQelVariants& GlobalVariants()
{
    static TQelVariants* globals = [] {
        auto* g = new TQelVariants;
        // Empty placeholders that make Names list the built-ins; GetValue without `builtIns`
        // returns this empty value.
        for (const char* name : {"日期", "时间", "日期时间", "页码#", "总页数#"})
            g->SetValue(QString::fromUtf8(name), Variant());
        g->SetValue(QStringLiteral("工作路径"), Variant(plat::env::programDir()));
        return g;
    }();
    return *globals;
}

} // namespace rpt
