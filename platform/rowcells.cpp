/*
 * Keeps a grid row either as a list of strings or as one packed block of UTF-16 units; whether
 * packed_ is null decides which form a method works on. Reading a packed cell slices the block by
 * its table of ends, while a change goes through repack(), which writes a new block before letting
 * go of the old one. GridRows places packed rows next to each other in slabs, and leave() frees a
 * slab once its last user is gone.
 */
#include "rowcells.h"

#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace plat {

namespace {

// The top two bits of the 32-bit header are flags, which leaves the lower 30 for the cell count.
constexpr quint32 kWide = 0x80000000u;
constexpr quint32 kInSlab = 0x40000000u;
constexpr quint32 kFlags = kWide | kInSlab;

quint32 header(const char16_t* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 16);
}

// A slab: one big page, its count of users at its start (the GridRows
// filling it and each row in it), the rows' blocks after it.
struct SlabHead {
    std::atomic<int> users;
};
// Rounded up to a multiple of 16, so a 4-byte head puts the first block at byte 16.
constexpr size_t kSlabStart = (sizeof(SlabHead) + 15) & ~size_t(15);
// Larger rows get blocks of their own.
constexpr size_t kSlabRowMost = kBigPage / 16;

SlabHead* slabOf(const void* p)
{
    // Clearing the low address bits finds the head only because a slab starts at a multiple of
    // kBigPage and a row's block lies wholly inside it.
    return reinterpret_cast<SlabHead*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBigPage - 1));
}

std::atomic<int> g_slabs{0};

void leave(SlabHead* s) noexcept
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last user. acq_rel
    // makes what other threads did with the slab visible before it is freed.
    if (s->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    s->~SlabHead();
    bigFree(s, kBigPage);
    g_slabs.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

RowCells RowCells::packed(const QStringList& cells)
{
    QVarLengthArray<QStringView, 64> views;
    views.reserve(cells.size());
    for (const QString& t : cells)
        views.append(t);
    return pack(views.constData(), views.size());
}

qsizetype RowCells::units(const QStringView* texts, qsizetype n)
{
    qsizetype chars = 0;
    for (qsizetype i = 0; i < n; ++i)
        chars += texts[i].size();
    // Two header units, the ends, then the texts: 3 cells with 10 characters in all take 2 + 3 +
    // 10 = 15 units. Past 65535 characters an end no longer fits one unit, so each takes two.
    // write() must choose the width by the same test.
    return 2 + (chars > 0xffff ? 2 * n : n) + chars;
}

void RowCells::write(char16_t* p, const QStringView* texts, qsizetype n, quint32 flags)
{
    qsizetype chars = 0;
    for (qsizetype i = 0; i < n; ++i)
        chars += texts[i].size();
    const bool wide = chars > 0xffff;
    const qsizetype ends = wide ? 2 * n : n;
    const quint32 h = quint32(n) | (wide ? kWide : 0) | flags;
    p[0] = char16_t(h & 0xffff);
    p[1] = char16_t(h >> 16);
    char16_t* e = p + 2;
    char16_t* t = p + 2 + ends;
    // Ends are running totals within the text area: "ab", "", "c" give 2, 2, 3. An empty cell
    // repeats the end before it.
    qsizetype at = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView s = texts[i];
        // An empty view may hold a null pointer, which memcpy must not be given.
        if (!s.isEmpty()) std::memcpy(t + at, s.utf16(), size_t(s.size()) * sizeof(char16_t));
        at += s.size();
        if (wide) {
            e[2 * i] = char16_t(quint32(at) & 0xffff);
            e[2 * i + 1] = char16_t(quint32(at) >> 16);
        } else {
            e[i] = char16_t(at);
        }
    }
}

RowCells RowCells::pack(const QStringView* texts, qsizetype n)
{
    RowCells r;
    // A row without cells has no block and stays an empty list.
    if (n == 0) return r;
    r.packed_ = new char16_t[size_t(units(texts, n))];
    write(r.packed_, texts, n, 0);
    return r;
}

void RowCells::release() noexcept
{
    if (!packed_) return;
    // The header flag tells how the block was obtained, and so whether to give up a slab place or
    // delete the array.
    if (header(packed_) & kInSlab)
        leave(slabOf(packed_));
    else
        delete[] packed_;
    packed_ = nullptr;
}

// With i = -1 no cell is replaced and only the count changes. Cells past the old size become
// empty. The new block is always the row's own, so a changed row gives up its place in the slab.
void RowCells::repack(int i, QStringView text, int n)
{
    const int had = size();
    QVarLengthArray<QStringView, 64> views(n);
    for (int k = 0; k < n; ++k)
        views[k] = k == i ? text : k < had ? at(k) : QStringView();
    // The old block still holds the views' texts while the new one is made.
    RowCells r = pack(views.constData(), n);
    release();
    packed_ = std::exchange(r.packed_, nullptr);
    // For n = 0 pack() returns no block, and the row goes on as an empty list.
    if (!packed_) list_.clear();
}

int RowCells::size() const
{
    if (!packed_) return int(list_.size());
    return int(header(packed_) & ~kFlags);
}

const char16_t* RowCells::texts() const
{
    const quint32 h = header(packed_);
    const quint32 n = h & ~kFlags;
    return packed_ + 2 + ((h & kWide) ? 2 * n : n);
}

qsizetype RowCells::end(int i) const
{
    const char16_t* p = packed_;
    if (header(p) & kWide) return qsizetype(quint32(p[2 + 2 * i]) | (quint32(p[3 + 2 * i]) << 16));
    return p[2 + i];
}

// The view points into the row's own storage, so it must not be used after the row is changed or
// destroyed.
QStringView RowCells::at(int i) const
{
    if (!packed_) return list_.at(i);
    const qsizetype from = i == 0 ? 0 : end(i - 1);
    return QStringView(texts() + from, end(i) - from);
}

QStringList RowCells::toList() const
{
    if (!packed_) return list_;
    QStringList l;
    const int n = size();
    l.reserve(n);
    for (int i = 0; i < n; ++i)
        l.append(at(i).toString());
    return l;
}

void RowCells::set(int i, const QString& text)
{
    if (packed_) return repack(i, text, std::max(i + 1, size()));
    if (i >= list_.size()) list_.resize(i + 1);
    list_[i] = text;
}

void RowCells::set(int i, QString&& text)
{
    // A packed row copies the characters into its new block, so there is nothing to move here.
    if (packed_) return repack(i, text, std::max(i + 1, size()));
    if (i >= list_.size()) list_.resize(i + 1);
    list_[i] = std::move(text);
}

void RowCells::resize(int n)
{
    if (packed_) return repack(-1, {}, n);
    list_.resize(n);
}

void RowCells::reserve(int n)
{
    if (!packed_) list_.reserve(n);
}

void RowCells::clear()
{
    release();
    list_.clear();
}

QString RowCells::take(int i)
{
    if (i < 0 || i >= size()) return {};
    if (!packed_) return std::exchange(list_[i], QString());
    // Copied out first, since repack() frees the block that at(i) points into.
    QString t = at(i).toString();
    repack(i, {}, size());
    return t;
}

GridRows::GridRows(GridRows&& o) noexcept
    : rows_(std::move(o.rows_)), slab_(std::exchange(o.slab_, nullptr)), used_(std::exchange(o.used_, 0))
{
}

GridRows& GridRows::operator=(GridRows&& o) noexcept
{
    if (this != &o) {
        leaveSlab();
        rows_ = std::move(o.rows_);
        slab_ = std::exchange(o.slab_, nullptr);
        used_ = std::exchange(o.used_, 0);
    }
    return *this;
}

GridRows::~GridRows()
{
    // The rows give up their counts first, then leaveSlab() gives up the one held for filling.
    // Slabs whose rows were moved elsewhere live on.
    rows_.clear();
    leaveSlab();
}

int GridRows::slabsInUse()
{
    return g_slabs.load(std::memory_order_relaxed);
}

void GridRows::leaveSlab() noexcept
{
    if (slab_) leave(reinterpret_cast<SlabHead*>(slab_));
    slab_ = nullptr;
    used_ = 0;
}

void GridRows::append(const QStringList& cells)
{
    QVarLengthArray<QStringView, 64> views;
    views.reserve(cells.size());
    for (const QString& t : cells)
        views.append(t);
    append(views.constData(), views.size());
}

void GridRows::append(const QStringView* cells, qsizetype n)
{
    if (n == 0) return appendEmpty();
    const size_t bytes = size_t(RowCells::units(cells, n)) * sizeof(char16_t);
    if (bytes > kSlabRowMost) return rows_.push_back(RowCells::pack(cells, n));
    // The old slab stays alive through its rows; only the filler's count is given up, and the
    // unused space at its end stays empty.
    if (!slab_ || used_ + bytes > kBigPage) {
        leaveSlab();
        slab_ = static_cast<char*>(bigAlloc(kBigPage));
        // The count starts at 1 for this GridRows, so the slab stays while it is being filled even
        // if its rows go.
        new (slab_) SlabHead{1};
        g_slabs.fetch_add(1, std::memory_order_relaxed);
        used_ = kSlabStart;
    }
    auto* p = reinterpret_cast<char16_t*>(slab_ + used_);
    RowCells::write(p, cells, n, kInSlab);
    used_ += bytes;
    // Counted before r takes the block, so that r's destructor gives back exactly this count if
    // push_back throws. Relaxed is enough because this GridRows already holds a count.
    reinterpret_cast<SlabHead*>(slab_)->users.fetch_add(1, std::memory_order_relaxed);
    RowCells r;
    r.packed_ = p;
    rows_.push_back(std::move(r));
}

} // namespace plat
