#pragma once
// Memory for large arrays that live long, such as a long list's rows. The
// first touch of each fresh 4 KiB page costs a fault of several
// microseconds; these are backed by whole 2 MiB pages where the system
// offers them, one fault each.

#include <cstddef>
#include <memory>
#include <new>

namespace plat {

inline constexpr size_t kBigPage = size_t(2) << 20;
// Arrays from this size on are taken in big pages.
inline constexpr size_t kBigFrom = size_t(1) << 20;

// At least `bytes` (rounded up to whole big pages), aligned to kBigPage;
// throws std::bad_alloc.
void* bigAlloc(size_t bytes);
// Memory from bigAlloc(bytes), with the same `bytes`.
void bigFree(void* p, size_t bytes) noexcept;

// An allocator for std::vector and the like: large arrays in big pages,
// small ones from the heap.
template <class T> class BigAllocator {
public:
    using value_type = T;
    BigAllocator() noexcept = default;
    template <class U> BigAllocator(const BigAllocator<U>&) noexcept { }
    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= kBigFrom) return static_cast<T*>(bigAlloc(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n * sizeof(T) >= kBigFrom) return bigFree(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    friend bool operator==(const BigAllocator&, const BigAllocator&) { return true; }
};

} // namespace plat
