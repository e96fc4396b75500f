/*
 * Hands out and takes back memory in whole aligned big pages, mapped on Linux and from the C heap
 * elsewhere. Both directions round the size through wholePages, so bigFree releases exactly what
 * bigAlloc kept.
 */
#include "bigmemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace plat {

namespace {

size_t wholePages(size_t bytes)
{
    // Keeps the sum below from wrapping round to a tiny size. One byte gives 2 MiB, 2 MiB stays,
    // one byte more gives 4 MiB.
    if (bytes > size_t(-1) - kBigPage) throw std::bad_alloc();
    return (bytes + kBigPage - 1) & ~(kBigPage - 1);
}

} // namespace

void* bigAlloc(size_t bytes)
{
    const size_t size = wholePages(std::max<size_t>(bytes, 1));
#if defined(__linux__)
    // One page more than asked, then the ends cut off to the alignment.
    void* got = mmap(nullptr, size + kBigPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<uintptr_t>(got);
    const uintptr_t aligned = (at + kBigPage - 1) & ~uintptr_t(kBigPage - 1);
    // For 2 MiB mapped at 3 MiB, the range 3 to 7 loses 1 MiB at each end and 4 to 6 stays.
    if (aligned > at) munmap(got, aligned - at);
    const uintptr_t end = at + size + kBigPage;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, size, MADV_HUGEPAGE); // a hint: small pages without it
    return p;
#else
    void* p = std::aligned_alloc(kBigPage, size);
    if (!p) throw std::bad_alloc();
    return p;
#endif
}

void bigFree(void* p, size_t bytes) noexcept
{
    if (!p) return;
#if defined(__linux__)
    munmap(p, wholePages(std::max<size_t>(bytes, 1)));
#else
    (void)bytes;
    std::free(p);
#endif
}

} // namespace plat
