/*
 * Keeps each record exactly as long as the field list, so a checked field index is valid in
 * whichever record the cursor stands on.
 */
#include "dataset.h"
#include "db.h"

namespace plat {

void MemDataset::clear()
{
    fields_.clear();
    records_.clear();
    pos_ = 0;
}

int MemDataset::addField(const QString& name, const QString& displayLabel)
{
    fields_.push_back({name, displayLabel.isEmpty() ? name : displayLabel});
    // Records already there get a null for the new field.
    for (auto& r : records_)
        r.append(QVariant());
    return int(fields_.size()) - 1;
}

int MemDataset::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void MemDataset::append(const QVariantList& values)
{
    QVariantList r = values;
    while (r.size() < int(fields_.size()))
        r.append(QVariant());
    // With three fields, two values gain a null above and four lose the last here.
    r.resize(qsizetype(fields_.size()));
    records_.push_back(std::move(r));
    pos_ = recordCount() - 1;
}

void MemDataset::setValue(int field, const QVariant& v)
{
    // An unknown name arrives as -1 and is dropped here, as is a write past the last record.
    if (eof() || field < 0 || field >= fieldCount()) return;
    records_[size_t(pos_)][field] = v;
}

void MemDataset::setValue(const QString& field, const QVariant& v)
{
    setValue(fieldIndex(field), v);
}

QVariant MemDataset::value(int field) const
{
    // Past the end, or for an unknown field, the answer is a null value, not an error.
    if (eof() || field < 0 || field >= fieldCount()) return QVariant();
    return records_[size_t(pos_)][field];
}

QVariant MemDataset::value(const QString& field) const
{
    return value(fieldIndex(field));
}

QString MemDataset::text(const QString& field) const
{
    return valueText(value(field));
}

} // namespace plat
