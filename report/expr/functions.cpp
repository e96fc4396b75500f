/*
 * Registers the functions that expressions can call by name, and runs them. A call goes to a
 * built-in with its parameters as given, to an aggregate that walks a dataset, or to a callback
 * with evaluated arguments. Aggregates evaluate their condition and value texts through the global
 * parser at each record, then put the dataset back where it was. While a QelAggregateMeasure
 * lives, they also keep memos of their state, so a repeated call can go on from the records
 * already taken.
 */
#include "functions.h"

#include "report/expr/names.h"
#include "report/expr/reporthost.h"
#include "report/data/variables.h"
#include "report/expr/environment.h"

#include <algorithm>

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
        // The handlers were copied in the initializer list; clearing them keeps the walk from
        // setting off scroll reactions at each record.
        ds->beforeScroll = nullptr;
        ds->afterScroll = nullptr;
        ds->disableControls();
    }
    ~WalkGuard()
    {
        // Restoring comes first, while the handlers are still off, so the move back sets off none
        // of them either. What the restore function refers to must be declared before the guard,
        // to outlive it.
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
    // An item's Category is a position in this list, so inserting or reordering entries would move
    // functions to another category.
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
    // A name registered twice is stored twice; lookups by name return the first registration.
    m_items.push_back(std::move(item));
    return m_items.back();
}

TQelFunctionItem& TQelFunctionManger::RegisterAggregate(const QString& name, std::shared_ptr<TAggrFunc> aggregate,
                                                        const QString& argHelp, std::vector<TQelDataType> argTypes,
                                                        TQelDataType resultType, quint8 category,
                                                        const QString& description)
{
    // The callback stays empty: CallFunction tells the kinds of function apart by which of
    // BuiltIn, Aggregate and Callback is set.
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
    // An index that holds a repeated name yields the first registration of it, the one a call
    // would run.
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
    // -1 stands for all categories. A category name that is not known leaves both lists empty.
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
    // Kept in a member because aggregate() takes the report from there.
    m_report = report;
    const TQelFunctionItem* item = FindByName(name);
    if (!item) return false;
    // Built-ins get the parameters unevaluated, so they decide themselves whether and when to
    // calculate them.
    if (item->BuiltIn) {
        item->BuiltIn(p1, p2, p3, result);
    } else if (item->Aggregate) {
        aggregate(*item, p1, p2, p3, result);
    } else if (item->Callback) {
        const int n = item->ArgCount();
        std::vector<Variant> args(static_cast<size_t>(n));
        const Variant* texts[3] = {&p1, &p2, &p3};
        // Each parameter is the text of an expression. They are evaluated from last to first but
        // stored in declared order. There are only three texts, so a callback function may declare
        // at most three arguments.
        for (int i = n - 1; i >= 0; --i)
            args[size_t(i)] = GlobalParser().Calc(texts[i]->toText());
        item->Callback(args, result);
    }
    // True means that the name is known, not that a result was set: an aggregate without a report
    // or table leaves the result alone.
    return true;
}

// What an aggregate measured last: its records and the aggregator after them.
struct TQelFunctionManger::Memo {
    // The fields down to running are the key that aggregate() compares; the rest tells how far the
    // walk got and what it gathered.
    const TQelFunctionItem* item = nullptr;
    const TQelDataItem* dataItem = nullptr;
    const QelDataSet* ds = nullptr;
    quint64 generation = 0;
    QString condition, value;
    bool selected = false; // over the item's selection
    bool running = false;
    std::vector<QelDataSet::Bookmark> walked; // the selection taken
    QelDataSet::Bookmark start = 0, last = 0;  // the records from start to last
    bool toEnd = false;                        // ... or to the end
    std::unique_ptr<TAggrFunc> state;
};

TQelFunctionManger::TQelFunctionManger() = default;
TQelFunctionManger::~TQelFunctionManger() = default;

void TQelFunctionManger::EndMeasure()
{
    // Measures may nest: measuring goes on until the count is back at 0. The memos stay, so a
    // later measure can resume them.
    if (m_measuring > 0) --m_measuring;
}

void TQelFunctionManger::ForgetMeasures()
{
    m_memos.clear();
}

QelAggregateMeasure::QelAggregateMeasure()
{
    QelFunctionManager().BeginMeasure();
}

QelAggregateMeasure::~QelAggregateMeasure()
{
    QelFunctionManager().EndMeasure();
}

void TQelFunctionManger::aggregate(const TQelFunctionItem& item, const Variant& p1, const Variant& p2,
                                   const Variant& p3, Variant& result)
{
    // Copied at once, since evaluating an expression below can lead back into CallFunction, which
    // overwrites the member.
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
    // The dataset stays open after the call.
    if (!ds->isOpen()) ds->open();
    const bool conditional = item.Category == catAggregateIf;
    // The conditional functions take table, condition, value; the others take table, value.
    const QString condition = conditional ? p2.toText() : QString();
    const QString valueText = conditional ? p3.toText() : p2.toText();
    const bool selected = dataItem->HasSelection();
    const bool running = dataItem->Working;

    // While measuring, the aggregator is the memo's own, which goes on from
    // the records it has taken; the memo is out of the list while it walks,
    // so an error leaves none half walked.
    std::unique_ptr<Memo> memo;
    bool resumed = false; // a memo of an earlier measure
    if (m_measuring > 0) {
        for (auto at = m_memos.begin(); at != m_memos.end(); ++at) {
            const Memo& m = **at;
            // A difference in any of these would make the gathered state belong to another
            // calculation, so a new memo is started instead.
            if (m.item == &item && m.dataItem == dataItem && m.ds == ds && m.generation == ds->generation() &&
                m.selected == selected && m.running == running && m.condition == condition && m.value == valueText) {
                memo = std::move(*at);
                m_memos.erase(at);
                resumed = true;
                break;
            }
        }
        if (!memo) {
            memo = std::make_unique<Memo>();
            memo->item = &item;
            memo->dataItem = dataItem;
            memo->ds = ds;
            memo->generation = ds->generation();
            memo->selected = selected;
            memo->running = running;
            memo->condition = condition;
            memo->value = valueText;
            // A clone, because the item's own aggregator is reset and reused by calls outside a
            // measure, and each memo needs its own state.
            memo->state = item.Aggregate->Clone();
            memo->state->Reset();
        }
    }
    TAggrFunc& agg = memo ? *memo->state : *item.Aggregate;
    // One record: the condition must equal 1; count takes no value.
    auto take = [&] {
        if (conditional && GlobalParser().Calc(condition).compare(Variant(1)) != 0) return;
        agg.AddValue(valueText.trimmed().isEmpty() && item.ArgCount() < (conditional ? 2 : 1)
                         ? Variant()
                         : GlobalParser().Calc(valueText));
    };
    auto keep = [&] {
        if (!memo) return;
        // Used memos go to the back, so beyond 32 the one unused for longest is dropped. The move
        // empties memo, so it must be filled in before keep() is called.
        m_memos.push_back(std::move(memo));
        if (m_memos.size() > 32) m_memos.erase(m_memos.begin());
    };

    if (selected) {
        const int index = dataItem->SelectionIndex();
        WalkGuard guard(ds, [&] { dataItem->GotoSelected(index); });
        const std::vector<QelDataSet::Bookmark>& records = dataItem->Selection();
        size_t from = 0;
        // Resuming needs the records taken before to be the beginning of the present selection.
        // After records 3 and 5, a selection of 3, 5, 9 takes only 9; a selection of 3, 7 starts
        // afresh.
        if (resumed && memo->walked.size() <= records.size() &&
            std::equal(memo->walked.begin(), memo->walked.end(), records.begin()))
            from = memo->walked.size();
        else
            agg.Reset();
        for (size_t i = from; i < records.size(); ++i) {
            dataItem->GotoSelected(int(i));
            take();
        }
        agg.GetResult(result);
        if (memo) memo->walked = records;
        keep();
        return;
    }

    // Both are read before the walk moves the dataset: they tell where a running total has to stop
    // and where the guard returns to.
    const bool atEnd = ds->eof();
    const QelDataSet::Bookmark current = ds->bookmark();
    WalkGuard guard(ds, [&] { ds->gotoBookmark(current); });
    if (const auto saved = dataItem->SavedBookmark())
        ds->gotoBookmark(*saved);
    else
        ds->first();
    const QelDataSet::Bookmark start = ds->bookmark();
    // True when the walk stopped at the current record.
    auto walk = [&] {
        // The record is taken before the comparison, so a running total includes the current
        // record. Other aggregates go on to the end.
        for (; !ds->eof(); ds->next()) {
            take();
            if (running && ds->bookmark() == current) return true;
        }
        return false;
    };
    bool met = false;
    bool done = false;
    if (resumed && memo->start == start) {
        if (memo->toEnd) {
            // A state that covers all records serves a full total, or a running one asked for at
            // the end; for a record in between it holds too much.
            done = !running || atEnd;
        } else if (running && current == memo->last) {
            // The same record as last time: the state already holds the answer and nothing is
            // taken twice.
            met = done = true;
        } else if (running) {
            // On from the last record taken; a current record not after it
            // is not met, and the records are walked again from the start.
            ds->gotoBookmark(memo->last);
            // Steps past the last record taken, which is already in the state. With last at the
            // 4th record and current at the 7th, the 5th to 7th are added; with current at the
            // 2nd, the walk reaches the end without meeting it.
            ds->next();
            met = walk();
            done = met || atEnd;
            if (!done) ds->gotoBookmark(start);
        }
    }
    if (!done) {
        // Also throws away what a resumed walk added without meeting the current record.
        agg.Reset();
        met = walk();
    }
    agg.GetResult(result);
    if (memo) {
        memo->start = start;
        // An unmet walk has reached the end, and then toEnd decides about resuming rather than
        // last.
        memo->toEnd = !met;
        memo->last = current;
    }
    keep();
}

TQelFunctionManger& QelFunctionManager()
{
    static TQelFunctionManger* manager = [] {
        auto* m = new TQelFunctionManger;
        // Registration gets the manager as a parameter and must not call QelFunctionManager()
        // itself, as the static is still being initialized at this point.
        RegisterReportFunctions(*m);
        return m;
    }();
    return *manager;
}

} // namespace rpt
