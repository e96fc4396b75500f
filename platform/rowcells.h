#pragma once
// One grid row's texts. A row written cell by cell holds a list of strings;
// a row handed over whole (GridRows) is packed into one block: a header,
// each text's end and the texts, with no string of its own, and a change
// to it builds its block again. Long lists of rows read once and then
// shown take a third of the memory this way, and no allocation a cell.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

namespace plat {

class RowCells {
public:
    RowCells() = default;
    explicit RowCells(QStringList cells) : list_(std::move(cells)) { }
    RowCells(RowCells&&) noexcept = default;
    RowCells& operator=(RowCells&&) noexcept = default;
    RowCells(const RowCells&) = delete;
    RowCells& operator=(const RowCells&) = delete;

    // The cells' texts packed: each text copied once.
    static RowCells packed(const QStringList& cells);

    int size() const;
    bool isEmpty() const { return size() == 0; }
    // The text of cell i; i must be below size().
    QStringView at(int i) const;
    // The text of cell i, "" past the last.
    QString value(int i) const
    {
        return i >= 0 && i < size() ? at(i).toString() : QString();
    }
    QStringList toList() const;

    void set(int i, const QString& text); // grows the row to i + 1 cells
    void set(int i, QString&& text);
    void resize(int n);
    void reserve(int n);
    void clear();
    // The text of cell i taken out (left empty); "" past the last.
    QString take(int i);

private:
    static RowCells pack(const QStringView* texts, qsizetype n);
    // A packed row built again with cell i's text (i may be past the end)
    // and n cells.
    void repack(int i, QStringView text, int n);
    // Packed: [count | wide flag][ends, 1 unit each or 2 when wide][texts].
    const char16_t* texts() const;
    qsizetype end(int i) const;

    QStringList list_;
    std::unique_ptr<char16_t[]> packed_;
};

// Body rows for StringGrid::setPackedRows, each packed as it is added.
class GridRows {
public:
    void reserve(size_t n) { rows_.reserve(n); }
    void append(const QStringList& cells) { rows_.push_back(RowCells::packed(cells)); }
    void appendEmpty() { rows_.emplace_back(); }
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const RowCells& operator[](size_t i) const { return rows_[i]; }

private:
    friend class StringGrid;
    std::vector<RowCells> rows_;
};

} // namespace plat
