#pragma once
// The datasets a report reads: a cursor over records (first, next, eof),
// bookmarks, fields with a display label and a display text, a predicate
// filter and the switch of the data-aware controls. The host fills an
// in-memory dataset (QelMemDataSet) or hands over a query result
// (QelQueryDataSet).

#include "report/common/variant.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class Rows;
} // namespace plat

namespace rpt {

enum class QelFieldKind { Text, Number, Boolean, DateTime, Blob };

struct QelField {
    QString name;
    QString displayLabel; // "" shows the name
    QelFieldKind kind = QelFieldKind::Text;
    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

class QelDataSet {
public:
    using Bookmark = qint64;
    using Predicate = std::function<bool(const QelDataSet&)>;

    QelDataSet();
    virtual ~QelDataSet();

    // The component name; expressions may use it where no display name is set.
    virtual QString name() const = 0;
    virtual bool isOpen() const = 0;
    virtual void open() = 0;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual void prior() = 0;
    virtual bool eof() const = 0;
    // The current record; a bookmark taken at the end goes back to the end.
    virtual Bookmark bookmark() const = 0;
    virtual void gotoBookmark(Bookmark b) = 0;

    virtual int fieldCount() const = 0;
    virtual QelField field(int i) const = 0;
    // The current record's value (Null for a SQL NULL; empty at the end).
    virtual Variant value(int field) const = 0;
    // The text a grid shows: "" for Null, numbers in the general form.
    virtual QString displayText(int field) const;

    // Records the predicate refuses are skipped by the cursor; an empty
    // predicate shows every record. The cursor goes to the first record.
    virtual void setFilter(Predicate keep) = 0;
    // Only the records of these bookmarks go by the cursor, in the
    // dataset's order; setFilter({}) shows every record again. The cursor
    // goes to the first record. This base filters by the bookmarks.
    virtual void setRecords(std::vector<Bookmark> records);

    // The master of a detail query, whose controls keep following while
    // this dataset's controls are off.
    virtual QelDataSet* masterDataSet() const { return nullptr; }

    // Data-aware controls: counted, so nested switches balance.
    void disableControls() { ++m_controlsOff; }
    void enableControls()
    {
        if (m_controlsOff > 0) --m_controlsOff;
    }
    bool controlsDisabled() const { return m_controlsOff > 0; }

    // The first field whose display label or name equals the text (any
    // letter case); -1 when none.
    virtual int fieldIndex(const QString& labelOrName) const;

    // Changes whenever the records, their values, the fields or the filter
    // change; never the same for two datasets.
    quint64 generation() const { return m_generation; }

    // Called around every move of the cursor when set.
    std::function<void()> beforeScroll;
    std::function<void()> afterScroll;

protected:
    void changed();

private:
    int m_controlsOff = 0;
    quint64 m_generation = 0;
};

// Records held packed in large blocks, a record's values one after another
// (Variant::pack): a short text costs its characters, not a string of its
// own. Blocks never move, so a record stays where it was written.
class QelPackedRows {
public:
    size_t size() const { return m_at.size(); }
    bool empty() const { return m_at.empty(); }
    void push(const std::vector<Variant>& values);
    // Writes the record again with these values (the old bytes stay unused).
    void replace(size_t row, const std::vector<Variant>& values);
    // Null past the record's values.
    Variant value(size_t row, int field) const;
    std::vector<Variant> values(size_t row) const;
    // `count` records of no values, in place of every record.
    void assign(size_t count);
    void clear() { assign(0); }

private:
    const char* write(const std::vector<Variant>& values);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_free = 0; // bytes left in the last block
    char* m_next = nullptr;
    std::vector<const char*> m_at;
    std::string m_scratch;
};

// Records held in memory: the common cursor of both implementations.
class QelRowDataSet : public QelDataSet {
public:
    explicit QelRowDataSet(QString name = QString()) : m_name(std::move(name)) { }

    QString name() const override { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool isOpen() const override { return m_open; }
    void open() override { m_open = true; }
    void close() { m_open = false; }

    void first() override;
    void next() override;
    void prior() override;
    bool eof() const override { return m_pos >= qint64(m_rows.size()); }
    Bookmark bookmark() const override { return m_pos; }
    void gotoBookmark(Bookmark b) override;

    int fieldCount() const override { return int(m_fields.size()); }
    QelField field(int i) const override { return m_fields.at(size_t(i)); }
    Variant value(int field) const override;
    void setFilter(Predicate keep) override;
    // The cursor steps from one record of the list to the next, never
    // reading the records between.
    void setRecords(std::vector<Bookmark> records) override;

    int recordCount() const { return int(m_rows.size()); }
    // Looked up once per text.
    int fieldIndex(const QString& labelOrName) const override;

protected:
    void moveTo(qint64 pos);
    void fieldsChanged();

    QString m_name;
    bool m_open = true;
    std::vector<QelField> m_fields;
    QelPackedRows m_rows;
    qint64 m_pos = 0;
    Predicate m_filter;
    bool m_listed = false;
    std::vector<Bookmark> m_records; // ascending, when m_listed
    mutable QHash<QString, int> m_fieldLookup;
};

// A dataset the host fills: the print front end builds its datasets from
// its grids.
class QelMemDataSet : public QelRowDataSet {
public:
    using QelRowDataSet::QelRowDataSet;

    int addField(const QString& name, const QString& displayLabel = QString(), QelFieldKind kind = QelFieldKind::Text);
    // Appends a record (missing values are Null) and makes it current.
    void append(const QList<Variant>& values = {});
    void append(const QVariantList& values);
    // Sets a value of the current record.
    void setValue(int field, const Variant& v);
    void setValue(const QString& field, const Variant& v);
};

// A query result of the database layer, read whole.
class QelQueryDataSet : public QelRowDataSet {
public:
    // Field kinds from the first non-null value of each column; labels may
    // be set afterwards.
    QelQueryDataSet(const QString& name, const plat::Rows& rows);
    void setDisplayLabel(int field, const QString& label)
    {
        m_fields.at(size_t(field)).displayLabel = label;
        fieldsChanged();
    }
    void setMaster(QelDataSet* master) { m_master = master; }
    QelDataSet* masterDataSet() const override { return m_master; }

private:
    QelDataSet* m_master = nullptr;
};

} // namespace rpt
