/*
 * Holds a table in memory with one cursor shared by reading and writing. The cursor runs from 0 to
 * the record count, and that last position means eof. A reader calls first, then next until eof; a
 * writer calls append, which moves the cursor to the new record, then setValue.
 */
#pragma once
// In-memory dataset: named fields with display labels, records, a cursor
// (first/next/eof) and bookmarks. The report engine reads it; the print
// front end fills it.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace plat {

struct DataField {
    QString name;
    QString displayLabel;
};

class MemDataset {
public:
    using Bookmark = int;

    void clear();
    int addField(const QString& name, const QString& displayLabel = QString());
    int fieldCount() const { return int(fields_.size()); }
    const DataField& field(int i) const { return fields_.at(size_t(i)); }
    int fieldIndex(const QString& name) const; // case-insensitive, -1 when absent

    void append(const QVariantList& values = {});
    void setValue(int field, const QVariant& v);
    void setValue(const QString& field, const QVariant& v);
    int recordCount() const { return int(records_.size()); }

    void first() { pos_ = 0; }
    void next()
    {
        if (pos_ < recordCount()) ++pos_;
    }
    void prior()
    {
        if (pos_ > 0) --pos_;
    }
    void last() { pos_ = recordCount() > 0 ? recordCount() - 1 : 0; }
    bool eof() const { return pos_ >= recordCount(); }
    // True on the first record itself, and together with eof when there are no records.
    bool bof() const { return pos_ == 0; }
    int recNo() const { return pos_; }

    Bookmark bookmark() const { return pos_; }
    // The record count is accepted, so a bookmark taken at eof can be restored; other positions
    // outside the records leave the cursor alone.
    void gotoBookmark(Bookmark b) { pos_ = (b >= 0 && b <= recordCount()) ? b : pos_; }

    QVariant value(int field) const;
    QVariant value(const QString& field) const;
    QString text(const QString& field) const;

private:
    std::vector<DataField> fields_;
    std::vector<QVariantList> records_;
    int pos_ = 0;
};

} // namespace plat
