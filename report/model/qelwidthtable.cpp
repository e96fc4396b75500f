#include "qelwidthtable.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Tables from this size on are mapped pages of their own.
constexpr size_t kMappedBytes = 256 * 1024;
constexpr size_t kLargePage = size_t(2) << 20;

} // namespace

TQelWidthTable::Data::~Data()
{
#ifdef __linux__
    if (mapped) {
        munmap(block, mapped);
        return;
    }
#endif
    std::free(block);
}

quint32 TQelWidthTable::slotsFor(qsizetype n)
{
    // The slot's tag keeps bit 31 set: the index takes at most 31 bits.
    constexpr quint32 kMaxSlots = 0x80000000u;
    quint32 count = 16;
    while (qsizetype(count) / 4 * 3 < n) {
        if (count == kMaxSlots) throw std::length_error("text width table: more widths than 1,610,612,736");
        count *= 2;
    }
    return count;
}

void TQelWidthTable::own(quint32 count)
{
    if (d && d->refs.load(std::memory_order_acquire) == 1 && d->mask + 1 >= count) return;
    // Fresh slots, zero as the allocator gives them, aligned to a cache
    // line so that no slot straddles two.
    auto* data = new Data;
    const size_t bytes = size_t(count) * sizeof(Slot);
#ifdef __linux__
    // A large table takes pages of its own, given back whole when it grows
    // or is dropped: from the allocator, they would stay with the process
    // and make it hand later large blocks out of its heap as well.
    if (bytes >= kMappedBytes) {
        // From 2 MB on, aligned so that the system may back the table with
        // large pages: lookups all over it then miss the address cache
        // less, and filling it costs few page faults.
        const size_t align = bytes >= kLargePage ? kLargePage : 0;
        void* pages = mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            delete data;
            throw std::bad_alloc();
        }
        if (align) {
            auto* start = static_cast<char*>(pages);
            auto* aligned =
                reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + align - 1) & ~(align - 1));
            if (aligned > start) munmap(start, size_t(aligned - start));
            if (aligned + bytes < start + bytes + align) munmap(aligned + bytes, size_t(start + align - aligned));
            pages = aligned;
            madvise(pages, bytes, MADV_HUGEPAGE);
        }
        data->block = pages;
        data->mapped = bytes;
    }
#endif
    if (!data->block) {
        data->block = std::calloc(1, bytes + 64);
        if (!data->block) {
            delete data;
            throw std::bad_alloc();
        }
    }
    data->array = reinterpret_cast<Slot*>((reinterpret_cast<std::uintptr_t>(data->block) + 63) & ~std::uintptr_t(63));
    data->mask = count - 1;
    if (d) {
        data->size = d->size;
        data->longTexts = d->longTexts;
        for (quint32 i = 0; i <= d->mask; ++i) {
            const Slot& s = d->array[i];
            if (s.tag == 0) continue;
            quint32 at = s.tag & data->mask;
            while (data->array[at].tag != 0)
                at = (at + 1) & data->mask;
            data->array[at] = s;
        }
    }
    release(d);
    d = data;
}

void TQelWidthTable::reserve(qsizetype n)
{
    const quint32 count = slotsFor(n);
    if (!d || d->mask + 1 < count) own(count);
}

void TQelWidthTable::insert(const Key& key, int width)
{
    if (!d || d->refs.load(std::memory_order_acquire) != 1 || qsizetype(d->mask + 1) / 4 * 3 < d->size + 1)
        own(slotsFor(size() + 1));
    Slot* array = d->array;
    const quint32 mask = d->mask;
    for (quint32 i = key.m_tag & mask;; i = (i + 1) & mask) {
        Slot& s = array[i];
        if (s.tag == key.m_tag) {
            if (key.m_body.length != kLong ? std::memcmp(&s.body, &key.m_body, sizeof(Body)) == 0
                                           : s.body.length == kLong && d->longTexts.at(longIndex(s)) == *key.m_text) {
                s.width = width;
                return;
            }
        } else if (s.tag == 0) {
            Body body = key.m_body;
            if (body.length == kLong) {
                const auto index = quint32(d->longTexts.size());
                d->longTexts.append(*key.m_text);
                std::memcpy(body.units, &index, sizeof index);
            }
            s.body = body;
            s.width = width;
            s.tag = key.m_tag;
            ++d->size;
            return;
        }
    }
}
