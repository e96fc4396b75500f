#pragma once
// One grid row's texts. A row written cell by cell holds a list of strings;
// a row handed over whole (GridRows) is packed into one block: a header,
// each text's end and the texts, with no string of its own, and a change
// to it builds its block again. Long lists of rows read once and then
// shown take a third of the memory this way, and no allocation a cell.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>
#include <vector>

#include "bigmemory.h"

namespace plat {

class RowCells {
public:
    RowCells() = default;
    explicit RowCells(QStringList cells) : list_(std::move(cells)) { }
    RowCells(RowCells&& o) noexcept : list_(std::move(o.list_)), packed_(std::exchange(o.packed_, nullptr)) { }
    RowCells& operator=(RowCells&& o) noexcept
    {
        if (this != &o) {
            release();
            list_ = std::move(o.list_);
            packed_ = std::exchange(o.packed_, nullptr);
        }
        return *this;
    }
    RowCells(const RowCells&) = delete;
    RowCells& operator=(const RowCells&) = delete;
    ~RowCells() { release(); }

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
    friend class GridRows;
    // The units a packed block of these texts takes.
    static qsizetype units(const QStringView* texts, qsizetype n);
    // Writes the block at p; `flags` are added to its header.
    static void write(char16_t* p, const QStringView* texts, qsizetype n, quint32 flags);
    static RowCells pack(const QStringView* texts, qsizetype n);
    void release() noexcept;
    // A packed row built again with cell i's text (i may be past the end)
    // and n cells.
    void repack(int i, QStringView text, int n);
    // Packed: [count | wide flag][ends, 1 unit each or 2 when wide][texts].
    const char16_t* texts() const;
    qsizetype end(int i) const;

    QStringList list_;
    // Packed: its own block from new[], or a place in a GridRows slab (the
    // header says which), which it keeps alive.
    char16_t* packed_ = nullptr;
};

// Body rows for StringGrid::setPackedRows, each packed as it is added, the
// blocks side by side in slabs of one big page each. A slab lives while a
// row in it does; the rows of one GridRows are used on one thread at a time.
class GridRows {
public:
    GridRows() = default;
    GridRows(GridRows&& o) noexcept;
    GridRows& operator=(GridRows&& o) noexcept;
    ~GridRows();

    void reserve(size_t n) { rows_.reserve(n); }
    void append(const QStringList& cells);
    void append(const QStringView* cells, qsizetype n);
    void appendEmpty() { rows_.emplace_back(); }
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const RowCells& operator[](size_t i) const { return rows_[i]; }
    // The slabs alive in the process.
    static int slabsInUse();

private:
    friend class StringGrid;
    void leaveSlab() noexcept;
    std::vector<RowCells, BigAllocator<RowCells>> rows_;
    char* slab_ = nullptr; // the slab being filled
    size_t used_ = 0;      // its bytes taken
};

} // namespace plat
