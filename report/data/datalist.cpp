/*
 * Keeps the datasets of a report under display names and walks each one either whole or along a
 * selection of bookmarks. SelectRecords() fills the selection and a cache of expression values;
 * First(), Next() and Eof() then follow the selection while one is set and otherwise pass through
 * to the dataset. The list finds an item by display name or dataset name. Items hold plain
 * pointers and never delete a dataset, so it must outlive their use of it.
 */
#include "datalist.h"

#include "report/data/variables.h"

namespace rpt {

void TQelDataItem::SetDataSet(QelDataSet* ds)
{
    // The old dataset's name is read here, so that dataset must still exist and the test must come
    // before m_dataSet is replaced.
    if (m_dispName.isEmpty() || (m_dataSet && m_dispName == m_dataSet->name()))
        m_dispName = ds ? ds->name() : QString();
    m_dataSet = ds;
}

void TQelDataItem::SetDispName(const QString& name)
{
    m_dispName = name.isEmpty() && m_dataSet ? m_dataSet->name() : name;
}

void TQelDataItem::SaveBookmark()
{
    m_bookmark.reset();
    if (m_dataSet) m_bookmark = m_dataSet->bookmark();
}

void TQelDataItem::ClearSelection()
{
    m_hasSelection = false;
    m_selection.clear();
    m_selIndex = 0;
}

void TQelDataItem::SelectRecords(QelExprCalc& parser, const QString& expr, const Variant& value)
{
    SelectRecords(parser, expr, value, [](const Variant& a, const Variant& b) { return a.equals(b); });
}

// The dataset is not moved; First() does that. An empty vector still counts as a selection, so a
// walk then ends at once.
void TQelDataItem::SetSelection(std::vector<QelDataSet::Bookmark> records)
{
    m_hasSelection = true;
    m_selection = std::move(records);
    m_selIndex = 0;
}

void TQelDataItem::SelectRecords(QelExprCalc& parser, const QString& expr, const Variant& value,
                                 const std::function<bool(const Variant&, const Variant&)>& equal)
{
    ClearSelection();
    m_hasSelection = true;
    if (!m_dataSet) return;
    auto matches = [&](const Variant& v) {
        // With value Null the expression is a condition, and Null or empty results are refused
        // before toBool() is asked.
        return value.isNull() ? (!v.isNull() && !v.isEmpty() && v.toBool()) : equal(v, value);
    };
    // Only the expression text identifies the cache, so after records change ClearCache() or
    // Reset() must be called before selecting again.
    if (m_cache.empty() || m_cacheExpr.compare(expr, Qt::CaseInsensitive) != 0) {
        m_cache.clear();
        m_cacheExpr = expr;
        // The dataset's own first() and next() are used, because the item's would follow the
        // selection, which is already set and still empty.
        for (m_dataSet->first(); !m_dataSet->eof(); m_dataSet->next()) {
            const Variant v = parser.Calc(expr);
            m_cache.emplace_back(m_dataSet->bookmark(), v);
            if (matches(v)) m_selection.push_back(m_dataSet->bookmark());
        }
    } else {
        for (const auto& [bookmark, v] : m_cache)
            if (matches(v)) m_selection.push_back(bookmark);
    }
    m_selIndex = 0;
    if (!m_selection.empty()) m_dataSet->gotoBookmark(m_selection.front());
}

bool TQelDataItem::GotoSelected(int index)
{
    if (!m_hasSelection || !m_dataSet || index < 0 || index >= int(m_selection.size())) return false;
    m_selIndex = index;
    m_dataSet->gotoBookmark(m_selection[size_t(index)]);
    return true;
}

void TQelDataItem::First()
{
    if (!m_dataSet) return;
    if (m_hasSelection) {
        m_selIndex = 0;
        if (!m_selection.empty()) m_dataSet->gotoBookmark(m_selection.front());
    } else {
        m_dataSet->first();
    }
}

void TQelDataItem::Next()
{
    if (!m_dataSet) return;
    if (m_hasSelection) {
        // The index stops one past the last record: with 3 selected it runs 0, 1, 2, 3, and at 3
        // Eof() is true while the dataset stays on the last selected record.
        if (m_selIndex < int(m_selection.size())) ++m_selIndex;
        if (m_selIndex < int(m_selection.size())) m_dataSet->gotoBookmark(m_selection[size_t(m_selIndex)]);
    } else {
        m_dataSet->next();
    }
}

bool TQelDataItem::Eof() const
{
    if (m_hasSelection) return m_selIndex >= int(m_selection.size());
    return !m_dataSet || m_dataSet->eof();
}

void TQelDataItem::Reset()
{
    Working = false;
    m_bookmark.reset();
    ClearSelection();
    m_cache.clear();
    m_cacheExpr.clear();
}

TQelDataItem& TQelDataList::AddDataSet(const QString& dispName, QelDataSet* ds)
{
    TQelDataItem* item = FindItem(dispName);
    if (!item) {
        m_items.push_back(std::make_unique<TQelDataItem>());
        item = m_items.back().get();
    }
    item->SetDispName(dispName);
    item->SetDataSet(ds);
    return *item;
}

TQelDataItem& TQelDataList::AddTempDataSet(const QString& dispName, QelDataSet* ds)
{
    TQelDataItem& item = AddDataSet(dispName, ds);
    item.Temporary = true;
    return item;
}

void TQelDataList::RemoveTempItems()
{
    std::erase_if(m_items, [](const auto& item) { return item->Temporary; });
}

void TQelDataList::ResetAll()
{
    for (auto& item : m_items)
        item->Reset();
}

// List order decides: an earlier item's dataset name wins over a later item's display name.
TQelDataItem* TQelDataList::FindItem(const QString& name)
{
    for (auto& item : m_items) {
        if (!item->DataSet()) continue;
        if (item->DispName().compare(name, Qt::CaseInsensitive) == 0 ||
            item->DataSet()->name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

TQelDataItem& TQelDataList::ItemByName(const QString& name)
{
    if (TQelDataItem* item = FindItem(name)) return *item;
    throw VariantError(listParameterError());
}

QStringList TQelDataList::GetNames() const
{
    QStringList names;
    for (const auto& item : m_items)
        names << item->DispName();
    return names;
}

QStringList TQelDataList::GetFieldNames(const QString& dataSetName)
{
    QStringList names;
    if (TQelDataItem* item = FindItem(dataSetName))
        for (int f = 0; f < item->DataSet()->fieldCount(); ++f)
            names << item->DataSet()->field(f).label();
    return names;
}

QelDataSet* TQelDataList::FindField(const QString& name, int& field)
{
    field = -1;
    // Only the first dot splits: "Orders.Price.Net" asks dataset "Orders" for field "Price.Net".
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) return nullptr;
    TQelDataItem* item = FindItem(name.left(dot));
    if (!item) return nullptr;
    field = item->DataSet()->fieldIndex(name.mid(dot + 1).trimmed());
    return field < 0 ? nullptr : item->DataSet();
}

void TQelDataList::SetControlsEnabled(bool enable)
{
    for (auto& item : m_items)
        if (QelDataSet* ds = item->DataSet()) enable ? ds->enableControls() : ds->disableControls();
    // A master may stand anywhere in the list, so masters are switched back on in a second pass;
    // in a single one, a master listed after its detail would be switched off last.
    if (!enable)
        for (auto& item : m_items)
            if (QelDataSet* ds = item->DataSet(); ds && ds->masterDataSet()) ds->masterDataSet()->enableControls();
}

} // namespace rpt
