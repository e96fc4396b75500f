#pragma once
// The functions that report expressions and scripts call by name, with the
// texts of the designer's function picker. Plain functions get their
// arguments evaluated; aggregates walk a report dataset; built-ins get the
// argument texts.

#include "report/common/variant.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rpt {

class QelReportHost;

enum class TQelDataType : quint8 {
    dtString = 0,
    dtInteger = 1,
    dtBoolean = 2,
    dtFloat = 3,
    dtDatetime = 4,
    dtVariant = 5
};

// Categories: the index is the item's Category.
enum QelFunctionCategory : quint8 {
    catString = 0,
    catMath = 1,
    catDateTime = 2,
    catAggregate = 3,
    catAggregateIf = 4,
    catSystem = 5,
    catOther = 6
};
QStringList functionCategoryNames();

// Aggregator: one object per kind, shared by a function and its
// conditional twin; reset before every call.
class TAggrFunc {
public:
    virtual ~TAggrFunc();
    virtual void Reset() = 0;
    virtual void AddValue(const Variant& value) = 0;
    virtual void GetResult(Variant& result) = 0;
    // A copy holding the values added so far.
    virtual std::unique_ptr<TAggrFunc> Clone() const = 0;
};

// Plain functions: the evaluated arguments in order.
using TQelFunctionProc = std::function<void(const std::vector<Variant>& args, Variant& result)>;
// Built-ins: the argument texts as the parser hands them over.
using TQelBuiltInProc = std::function<void(const Variant& p1, const Variant& p2, const Variant& p3, Variant& result)>;

struct TQelFunctionItem {
    QString Name;
    TQelFunctionProc Callback;            // plain functions
    std::shared_ptr<TAggrFunc> Aggregate; // categories 3 and 4
    TQelBuiltInProc BuiltIn;              // functions without callback
    QString ArgHelp;
    std::vector<TQelDataType> ArgTypes; // aggregates: without the dataset
    TQelDataType ResultType = TQelDataType::dtVariant;
    quint8 Category = catOther;
    QString Description;

    int ArgCount() const { return int(ArgTypes.size()); }
};

class TQelFunctionManger {
public:
    TQelFunctionManger();
    ~TQelFunctionManger();
    TQelFunctionManger(const TQelFunctionManger&) = delete;
    TQelFunctionManger& operator=(const TQelFunctionManger&) = delete;

    // Appends an item; a later item of a name already present is never
    // reached by name.
    TQelFunctionItem& Register(const QString& name, TQelFunctionProc callback, const QString& argHelp,
                               std::vector<TQelDataType> argTypes, TQelDataType resultType, quint8 category,
                               const QString& description);
    TQelFunctionItem& RegisterAggregate(const QString& name, std::shared_ptr<TAggrFunc> aggregate,
                                        const QString& argHelp, std::vector<TQelDataType> argTypes,
                                        TQelDataType resultType, quint8 category, const QString& description);
    TQelFunctionItem& RegisterBuiltIn(const QString& name, TQelBuiltInProc builtIn, const QString& argHelp,
                                      std::vector<TQelDataType> argTypes, TQelDataType resultType, quint8 category,
                                      const QString& description);

    int Count() const { return int(m_items.size()); }
    // The item at that position, resolved to the first item of its name.
    const TQelFunctionItem& Items(int index) const;
    const TQelFunctionItem* FindByName(const QString& name) const;
    // Absent throws "数据列表参数错误！".
    const TQelFunctionItem& ItemByName(const QString& name) const;
    void GetCategories(QStringList* list) const;
    // Names and "ArgHelp~Description" of a category ("" for all) in
    // registration order; an unknown category lists nothing.
    void GetFunctionList(const QString& category, QStringList* names, QStringList* help) const;

    // False when no function has the name (the result untouched); errors of
    // evaluation and of the function travel on.
    bool CallFunction(QelReportHost* report, const QString& name, const Variant& p1, const Variant& p2,
                      const Variant& p3, Variant& result);

    // The report of the call being dispatched.
    QelReportHost* CurrentReport() const { return m_report; }

    // While measuring (nested calls count), an aggregate called again over
    // the same records and more goes on from its last call instead of
    // walking them all again: a page footer measured with each record the
    // style places costs one record a measure.
    void BeginMeasure() { ++m_measuring; }
    void EndMeasure();
    // A report generated inside a measure (a sub-report) calculates what
    // it prints afresh: the measure is set aside and given back.
    int SetMeasureAside() { return std::exchange(m_measuring, 0); }
    void TakeMeasureBack(int depth) { m_measuring = depth; }
    // Drops what was measured: a new generation of a report starts afresh.
    void ForgetMeasures();

private:
    struct Memo;
    void aggregate(const TQelFunctionItem& item, const Variant& p1, const Variant& p2, const Variant& p3,
                   Variant& result);

    std::vector<TQelFunctionItem> m_items;
    QelReportHost* m_report = nullptr;
    int m_measuring = 0;
    std::vector<std::unique_ptr<Memo>> m_memos; // the latest last
};

// Measuring while it lives.
class QelAggregateMeasure {
public:
    QelAggregateMeasure();
    ~QelAggregateMeasure();
    QelAggregateMeasure(const QelAggregateMeasure&) = delete;
    QelAggregateMeasure& operator=(const QelAggregateMeasure&) = delete;
};

// The registry with the function library, created on first use.
TQelFunctionManger& QelFunctionManager();
// Registers the library's 72 functions.
void RegisterReportFunctions(TQelFunctionManger& manager);

// The amount in Chinese capitals, as bills print it ("壹仟零壹圆整").
// Throws VariantError beyond 13 integer digits.
QString GetCMoney(double amount);
// FormatDate's markers, replaced one after another.
QString FormatDateText(const QString& format, const QDateTime& value);
// A number under a numeric format ("0", "#", ".", ",", "E+", quoted text,
// ";" sections). With the value's exact digits (Variant::exactDigits()) the
// text is made from them instead of the double.
QString FormatFloatText(const QString& format, double value, const QString& exact = QString());

} // namespace rpt
