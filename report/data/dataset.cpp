/*
 * Stores records in memory and moves a cursor over them, with a filter or a sorted list of records
 * deciding which are visited. QelPackedRows keeps each row as packed bytes; QelRowDataSet
 * navigates by row number, which gotoBookmark() takes as the bookmark, with the row count as the
 * end position. QelMemDataSet is filled row by row and can be edited, while QelQueryDataSet copies
 * a finished query result. Edits and a new filter or record list call changed(), so a different
 * generation number shows that data derived earlier is stale.
 */
#include "dataset.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/db.h"

namespace rpt {

namespace {

QelFieldKind kindOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QelFieldKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return QelFieldKind::Number;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return QelFieldKind::DateTime;
    case QMetaType::QByteArray:
        return QelFieldKind::Blob;
    default:
        return QelFieldKind::Text;
    }
}

// The kind of each column from its first non-null value.
std::vector<QelFieldKind> columnKinds(const std::vector<QVariantList>& rows, int columns)
{
    std::vector<QelFieldKind> kinds(size_t(columns), QelFieldKind::Text);
    std::vector<bool> known(size_t(columns), false);
    for (const QVariantList& row : rows)
        for (int c = 0; c < columns && c < row.size(); ++c)
            if (!known[size_t(c)] && row[c].isValid() && !row[c].isNull()) {
                kinds[size_t(c)] = kindOf(row[c]);
                known[size_t(c)] = true;
            }
    return kinds;
}

// Both cases give Null here, whereas fromQVariant() would turn an invalid value into the empty
// value.
Variant fromDatabase(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return Variant::null();
    return Variant::fromQVariant(v);
}

} // namespace

QelDataSet::QelDataSet()
{
    changed();
}

QelDataSet::~QelDataSet() = default;

void QelDataSet::changed()
{
    // One counter serves all datasets, so no two share a generation number, even when one is
    // created at the address of a destroyed one; the atomic keeps this true across threads.
    static std::atomic<quint64> last{0};
    m_generation = ++last;
}

QString QelDataSet::displayText(int field) const
{
    const Variant v = value(field);
    return v.isNull() ? QString() : v.toText();
}

int QelDataSet::fieldIndex(const QString& labelOrName) const
{
    for (int i = 0; i < fieldCount(); ++i) {
        const QelField f = field(i);
        if (f.label().compare(labelOrName, Qt::CaseInsensitive) == 0 ||
            f.name.compare(labelOrName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Misses are remembered too, as -1, so fieldsChanged() must clear the lookup whenever a field is
// added. At 4096 entries nothing more is stored and further names are searched each time.
int QelRowDataSet::fieldIndex(const QString& labelOrName) const
{
    const auto found = m_fieldLookup.constFind(labelOrName);
    if (found != m_fieldLookup.constEnd()) return *found;
    const int index = QelDataSet::fieldIndex(labelOrName);
    if (m_fieldLookup.size() < 4096) m_fieldLookup.insert(labelOrName, index);
    return index;
}

namespace {
constexpr size_t kBlockBytes = size_t(1) << 20;
} // namespace

const char* QelPackedRows::write(const std::vector<Variant>& values)
{
    m_scratch.clear();
    Variant::packCount(m_scratch, values.size());
    for (const Variant& v : values)
        v.pack(m_scratch);
    const size_t bytes = m_scratch.size();
    // Blocks are never resized, so row pointers handed out earlier stay valid; the rest of the old
    // block is left unused. A row over 1 MB gets a block of its own size.
    if (bytes > m_free) {
        const size_t size = std::max(kBlockBytes, bytes);
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_next = m_blocks.back().get();
        m_free = size;
    }
    char* at = m_next;
    std::memcpy(at, m_scratch.data(), bytes);
    m_next += bytes;
    m_free -= bytes;
    // clear() keeps the capacity, so one huge row would otherwise go on holding its memory.
    if (m_scratch.capacity() > kBlockBytes) m_scratch = std::string();
    return at;
}

void QelPackedRows::assign(size_t count)
{
    // A zero count means no values, so an assigned row reads as Null in all fields until replace()
    // gives it bytes.
    static const char noValues[1] = {0};
    m_blocks.clear();
    m_free = 0;
    m_next = nullptr;
    m_at.assign(count, noValues);
    m_at.shrink_to_fit();
}

void QelPackedRows::push(const std::vector<Variant>& values)
{
    m_at.push_back(write(values));
}

void QelPackedRows::replace(size_t row, const std::vector<Variant>& values)
{
    m_at[row] = write(values);
}

Variant QelPackedRows::value(size_t row, int field) const
{
    const char* at = m_at[row];
    const quint64 n = Variant::unpackCount(at);
    if (field < 0 || quint64(field) >= n) return Variant::null();
    // Packed values differ in length, so field 5 is reached by skipping five.
    for (int i = 0; i < field; ++i)
        Variant::skipPacked(at);
    return Variant::unpack(at);
}

std::vector<Variant> QelPackedRows::values(size_t row) const
{
    const char* at = m_at[row];
    const quint64 n = Variant::unpackCount(at);
    std::vector<Variant> out;
    out.reserve(size_t(n));
    for (quint64 i = 0; i < n; ++i)
        out.push_back(Variant::unpack(at));
    return out;
}

void QelRowDataSet::fieldsChanged()
{
    m_fieldLookup.clear();
    changed();
}

// The scroll hooks fire once per move, however many records the filter skips. When it refuses all
// that remain, the cursor ends at the row count.
void QelRowDataSet::moveTo(qint64 pos)
{
    if (beforeScroll) beforeScroll();
    m_pos = pos;
    // skip the records the filter refuses (the filter reads the current record)
    while (m_filter && m_pos < qint64(m_rows.size()) && !m_filter(*this))
        ++m_pos;
    if (afterScroll) afterScroll();
}

void QelDataSet::setRecords(std::vector<Bookmark> records)
{
    std::sort(records.begin(), records.end());
    setFilter([records = std::move(records)](const QelDataSet& d) {
        return std::binary_search(records.begin(), records.end(), d.bookmark());
    });
}

void QelRowDataSet::first()
{
    if (m_listed) {
        gotoBookmark(m_records.empty() ? qint64(m_rows.size()) : m_records.front());
        return;
    }
    moveTo(0);
}

void QelRowDataSet::next()
{
    if (eof()) return;
    if (m_listed) {
        // This also works from a record outside the list: with 2, 5, 9 listed, 3 leads to 5 and 5
        // to 9. A record listed twice is visited once.
        const auto at = std::upper_bound(m_records.begin(), m_records.end(), m_pos);
        gotoBookmark(at == m_records.end() ? qint64(m_rows.size()) : *at);
        return;
    }
    moveTo(m_pos + 1);
}

void QelRowDataSet::prior()
{
    if (m_listed) {
        // With 2, 5, 9 listed, 5 leads back to 2 and the end position to 9; at 2 the cursor stays
        // and only the hooks fire.
        const auto at = std::lower_bound(m_records.begin(), m_records.end(), m_pos);
        if (at != m_records.begin()) {
            gotoBookmark(*(at - 1));
        } else {
            if (beforeScroll) beforeScroll();
            if (afterScroll) afterScroll();
        }
        return;
    }
    qint64 p = m_pos - 1;
    if (beforeScroll) beforeScroll();
    const qint64 here = m_pos;
    while (p >= 0) {
        m_pos = p;
        if (!m_filter || m_filter(*this)) break;
        --p;
    }
    if (p < 0) m_pos = here;
    if (afterScroll) afterScroll();
}

void QelRowDataSet::gotoBookmark(Bookmark b)
{
    // The row count itself is allowed as the end position, which first() and next() rely on.
    // Neither filter nor list is asked, so a refused record can become current.
    if (b < 0 || b > qint64(m_rows.size())) return;
    if (beforeScroll) beforeScroll();
    m_pos = b;
    if (afterScroll) afterScroll();
}

Variant QelRowDataSet::value(int field) const
{
    if (eof() || field < 0 || field >= fieldCount()) return Variant();
    return m_rows.value(size_t(m_pos), field);
}

void QelRowDataSet::setFilter(Predicate keep)
{
    changed();
    // Must be off before first(), which would otherwise follow the old list.
    m_listed = false;
    m_records.clear();
    m_filter = std::move(keep);
    first();
}

void QelRowDataSet::setRecords(std::vector<Bookmark> records)
{
    std::sort(records.begin(), records.end());
    changed();
    m_filter = {};
    m_records = std::move(records);
    m_listed = true;
    first();
}

int QelMemDataSet::addField(const QString& name, const QString& displayLabel, QelFieldKind kind)
{
    m_fields.push_back({name, displayLabel, kind});
    fieldsChanged();
    // Records have their values; a field added later reads as Null.
    return int(m_fields.size()) - 1;
}

void QelMemDataSet::append(const QList<Variant>& values)
{
    std::vector<Variant> row(m_fields.size(), Variant::null());
    for (qsizetype i = 0; i < values.size() && size_t(i) < row.size(); ++i)
        row[size_t(i)] = values[i];
    m_rows.push(row);
    changed();
    // The new record becomes current directly, without hooks or filter, so setValue() can fill it
    // right after.
    m_pos = qint64(m_rows.size()) - 1;
}

void QelMemDataSet::append(const QVariantList& values)
{
    QList<Variant> row;
    for (const QVariant& v : values)
        row << fromDatabase(v);
    append(row);
}

void QelMemDataSet::setValue(int field, const Variant& v)
{
    if (eof() || field < 0 || field >= fieldCount()) return;
    std::vector<Variant> row = m_rows.values(size_t(m_pos));
    // A row written before a field was added is shorter than the field list and must be widened
    // before the value is set.
    if (row.size() < m_fields.size()) row.resize(m_fields.size(), Variant::null());
    row[size_t(field)] = v;
    m_rows.replace(size_t(m_pos), row);
    changed();
}

void QelMemDataSet::setValue(const QString& field, const Variant& v)
{
    setValue(fieldIndex(field), v);
}

QelQueryDataSet::QelQueryDataSet(const QString& name, const plat::Rows& rows) : QelRowDataSet(name)
{
    const auto kinds = columnKinds(rows.data, int(rows.columns.size()));
    for (qsizetype c = 0; c < rows.columns.size(); ++c)
        m_fields.push_back({rows.columns[c], QString(), kinds[size_t(c)]});
    for (const QVariantList& r : rows.data) {
        std::vector<Variant> row;
        // Goes by the columns, not the row's own length, so a short row is filled up with Null.
        for (qsizetype c = 0; c < rows.columns.size(); ++c)
            row.push_back(fromDatabase(c < r.size() ? r[c] : QVariant()));
        m_rows.push(row);
    }
}

} // namespace rpt
