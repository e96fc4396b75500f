#pragma once
// The datasets of a report: each host dataset under the display name that
// expressions use, with the working state of the report styles (a kept
// bookmark, a record selection, a cache of expression values).

#include "report/common/variant.h"
#include "report/data/dataset.h"
#include "report/data/exprcalc.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rpt {


class TQelDataItem {
public:
    QelDataSet* DataSet() const { return m_dataSet; }
    // A display name that is empty or still the old dataset's name follows
    // the new dataset's name.
    void SetDataSet(QelDataSet* ds);
    QString DispName() const { return m_dispName; }
    // An empty name becomes the dataset's name.
    void SetDispName(const QString& name);

    // The bookmark the aggregates start from.
    void SaveBookmark();
    void FreeBookmark() { m_bookmark.reset(); }
    std::optional<QelDataSet::Bookmark> SavedBookmark() const { return m_bookmark; }

    // Selects the records where expr is true (value Null) or equals value.
    // The values of expr are cached per record: a second selection with the
    // same expression (any letter case) does not evaluate it again.
    void SelectRecords(QelExprCalc& parser, const QString& expr, const Variant& value);
    // As above, the values compared with `equal`.
    void SelectRecords(QelExprCalc& parser, const QString& expr, const Variant& value,
                       const std::function<bool(const Variant&, const Variant&)>& equal);
    // The selected records, in order; SetSelection replaces them.
    const std::vector<QelDataSet::Bookmark>& Selection() const { return m_selection; }
    void SetSelection(std::vector<QelDataSet::Bookmark> records);
    // Forgets the cached expression values.
    void ClearCache()
    {
        m_cache.clear();
        m_cacheExpr.clear();
    }
    void ClearSelection();
    bool HasSelection() const { return m_hasSelection; }
    int SelectionCount() const { return int(m_selection.size()); }
    int SelectionIndex() const { return m_selIndex; }
    void SetSelectionIndex(int i) { m_selIndex = i; }
    bool GotoSelected(int index);
    // With a selection: its records; otherwise the dataset's.
    void First();
    void Next();
    bool Eof() const;

    // Clears the working flag, the kept bookmark, the selection and the cache.
    void Reset();

    bool Temporary = false;
    // Set while a report style walks the dataset: aggregates then run up to
    // the current record.
    bool Working = false;

private:
    QelDataSet* m_dataSet = nullptr;
    QString m_dispName;
    std::optional<QelDataSet::Bookmark> m_bookmark;
    bool m_hasSelection = false;
    std::vector<QelDataSet::Bookmark> m_selection;
    int m_selIndex = 0;
    QString m_cacheExpr;
    std::vector<std::pair<QelDataSet::Bookmark, Variant>> m_cache;
};

class TQelDataList {
public:
    int Count() const { return int(m_items.size()); }
    TQelDataItem& GetItem(int index) { return *m_items.at(size_t(index)); }
    // The item found by name or a new one, with the name and the dataset.
    TQelDataItem& AddDataSet(const QString& dispName, QelDataSet* ds);
    // The same, the item marked temporary: preparation removes it.
    TQelDataItem& AddTempDataSet(const QString& dispName, QelDataSet* ds);
    void RemoveTempItems();
    void ResetAll();
    void Clear() { m_items.clear(); }
    // The first item whose display name or dataset name equals the name (any
    // letter case); items without a dataset are skipped.
    TQelDataItem* FindItem(const QString& name);
    // As FindItem; absent throws "数据列表参数错误！".
    TQelDataItem& ItemByName(const QString& name);
    QStringList GetNames() const;
    // The display labels of the fields of the named dataset.
    QStringList GetFieldNames(const QString& dataSetName);
    // "dataset.field": the dataset and the field index, or nullptr.
    QelDataSet* FindField(const QString& name, int& field);
    // Switches the controls of every dataset; switching off keeps the
    // masters of detail queries following.
    void SetControlsEnabled(bool enable);

private:
    std::vector<std::unique_ptr<TQelDataItem>> m_items;
};

} // namespace rpt
