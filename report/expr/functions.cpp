#include "functions.h"

#include "report/expr/names.h"
#include "report/expr/reporthost.h"
#include "report/data/variables.h"
#include "report/expr/environment.h"

namespace rpt {

namespace {

// Restores the dataset after a walk, also when an error escapes.
struct WalkGuard {
    QelDataSet* ds;
    std::function<void()> before, after;
    std::function<void()> restore;
    WalkGuard(QelDataSet* d, std::function<void()> r)
        : ds(d), before(d->beforeScroll), after(d->afterScroll), restore(std::move(r))
    {
        ds->beforeScroll = nullptr;
        ds->afterScroll = nullptr;
        ds->disableControls();
    }
    ~WalkGuard()
    {
        restore();
        ds->beforeScroll = before;
        ds->afterScroll = after;
        ds->enableControls();
    }
};

} // namespace

TAggrFunc::~TAggrFunc() = default;

QStringList functionCategoryNames()
{
    return {QStringLiteral("字符串"),   QStringLiteral("数学"), QStringLiteral("日期/时间"), QStringLiteral("合计"),
            QStringLiteral("条件合计"), QStringLiteral("系统"), QStringLiteral("其它")};
}

TQelFunctionItem& TQelFunctionManger::Register(const QString& name, TQelFunctionProc callback, const QString& argHelp,
                                               std::vector<TQelDataType> argTypes, TQelDataType resultType,
                                               quint8 category, const QString& description)
{
    TQelFunctionItem item;
    item.Name = name;
    item.Callback = std::move(callback);
    item.ArgHelp = argHelp;
    item.ArgTypes = std::move(argTypes);
    item.ResultType = resultType;
    item.Category = category;
    item.Description = description;
    m_items.push_back(std::move(item));
    return m_items.back();
}

TQelFunctionItem& TQelFunctionManger::RegisterAggregate(const QString& name, std::shared_ptr<TAggrFunc> aggregate,
                                                        const QString& argHelp, std::vector<TQelDataType> argTypes,
                                                        TQelDataType resultType, quint8 category,
                                                        const QString& description)
{
    TQelFunctionItem& item = Register(name, nullptr, argHelp, std::move(argTypes), resultType, category, description);
    item.Aggregate = std::move(aggregate);
    return item;
}

TQelFunctionItem& TQelFunctionManger::RegisterBuiltIn(const QString& name, TQelBuiltInProc builtIn,
                                                      const QString& argHelp, std::vector<TQelDataType> argTypes,
                                                      TQelDataType resultType, quint8 category,
                                                      const QString& description)
{
    TQelFunctionItem& item = Register(name, nullptr, argHelp, std::move(argTypes), resultType, category, description);
    item.BuiltIn = std::move(builtIn);
    return item;
}

const TQelFunctionItem& TQelFunctionManger::Items(int index) const
{
    const TQelFunctionItem& item = m_items.at(size_t(index));
    return *FindByName(item.Name);
}

const TQelFunctionItem* TQelFunctionManger::FindByName(const QString& name) const
{
    for (const TQelFunctionItem& item : m_items)
        if (sameName(item.Name, name)) return &item;
    return nullptr;
}

const TQelFunctionItem& TQelFunctionManger::ItemByName(const QString& name) const
{
    if (const TQelFunctionItem* item = FindByName(name)) return *item;
    throw VariantError(listParameterError());
}

void TQelFunctionManger::GetCategories(QStringList* list) const
{
    if (!list) return;
    *list = functionCategoryNames();
}

void TQelFunctionManger::GetFunctionList(const QString& category, QStringList* names, QStringList* help) const
{
    if (!names || !help) return;
    names->clear();
    help->clear();
    int wanted = -1;
    if (!category.isEmpty()) {
        const QStringList categories = functionCategoryNames();
        for (int i = 0; i < categories.size() && wanted < 0; ++i)
            if (sameName(categories[i], category)) wanted = i;
        if (wanted < 0) return;
    }
    for (int i = 0; i < Count(); ++i) {
        const TQelFunctionItem& item = Items(i);
        if (wanted >= 0 && m_items[size_t(i)].Category != wanted) continue;
        *names << item.Name;
        *help << item.ArgHelp + u'~' + item.Description;
    }
}

bool TQelFunctionManger::CallFunction(QelReportHost* report, const QString& name, const Variant& p1, const Variant& p2,
                                      const Variant& p3, Variant& result)
{
    m_report = report;
    const TQelFunctionItem* item = FindByName(name);
    if (!item) return false;
    if (item->BuiltIn) {
        item->BuiltIn(p1, p2, p3, result);
    } else if (item->Aggregate) {
        aggregate(*item, p1, p2, p3, result);
    } else if (item->Callback) {
        const int n = item->ArgCount();
        std::vector<Variant> args(static_cast<size_t>(n));
        const Variant* texts[3] = {&p1, &p2, &p3};
        for (int i = n - 1; i >= 0; --i)
            args[size_t(i)] = GlobalParser().Calc(texts[i]->toText());
        item->Callback(args, result);
    }
    return true;
}

void TQelFunctionManger::aggregate(const TQelFunctionItem& item, const Variant& p1, const Variant& p2,
                                   const Variant& p3, Variant& result)
{
    QelReportHost* report = m_report;
    if (!report) return;
    const QString dataName = p1.toText().trimmed();
    TQelDataItem* dataItem = report->DataList().FindItem(dataName);
    if (!dataItem) {
        if (report->designing())
            ScriptMessages().notice(item.Name, QelScriptMessages::Kind::Warning,
                                    item.Name + QStringLiteral("函数第一个参数必须是一个存在的表名！"));
        return;
    }
    QelDataSet* ds = dataItem->DataSet();
    if (!ds->isOpen()) ds->open();
    TAggrFunc& agg = *item.Aggregate;
    const bool conditional = item.Category == catAggregateIf;
    const QString condition = conditional ? p2.toText() : QString();
    const QString valueText = conditional ? p3.toText() : p2.toText();
    // One record: the condition must equal 1; count takes no value.
    auto take = [&] {
        if (conditional && GlobalParser().Calc(condition).compare(Variant(1)) != 0) return;
        agg.AddValue(valueText.trimmed().isEmpty() && item.ArgCount() < (conditional ? 2 : 1)
                         ? Variant()
                         : GlobalParser().Calc(valueText));
    };

    if (dataItem->HasSelection()) {
        const int index = dataItem->SelectionIndex();
        WalkGuard guard(ds, [&] { dataItem->GotoSelected(index); });
        agg.Reset();
        for (dataItem->First(); !dataItem->Eof(); dataItem->Next())
            take();
        agg.GetResult(result);
        return;
    }

    const QelDataSet::Bookmark current = ds->bookmark();
    WalkGuard guard(ds, [&] { ds->gotoBookmark(current); });
    const bool running = dataItem->Working;
    if (const auto saved = dataItem->SavedBookmark())
        ds->gotoBookmark(*saved);
    else
        ds->first();
    agg.Reset();
    while (!ds->eof()) {
        take();
        if (running && ds->bookmark() == current) break;
        ds->next();
    }
    agg.GetResult(result);
}

TQelFunctionManger& QelFunctionManager()
{
    static TQelFunctionManger* manager = [] {
        auto* m = new TQelFunctionManger;
        RegisterReportFunctions(*m);
        return m;
    }();
    return *manager;
}

} // namespace rpt
