#include "largebuffer.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>

namespace plat {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// A small record is not worth zeroing 2 MB at a time.
constexpr size_t kLargeFrom = size_t(4) << 20;

size_t roundUp(size_t n)
{
    return (n + kLargePage - 1) / kLargePage * kLargePage;
}

} // namespace

LargeBuffer::~LargeBuffer()
{
    if (m_base) munmap(m_base, m_mapped);
}

QByteArray LargeBuffer::data() const
{
    return m_base ? QByteArray::fromRawData(m_base, qsizetype(m_size)) : QByteArray();
}

bool LargeBuffer::seek(qint64 pos)
{
    if (pos < 0 || pos > qint64(m_size)) return false;
    return QIODevice::seek(pos);
}

qint64 LargeBuffer::readData(char* data, qint64 maxSize)
{
    const qint64 at = pos();
    const qint64 n = std::min<qint64>(maxSize, qint64(m_size) - at);
    if (n <= 0) return 0;
    std::memcpy(data, m_base + at, size_t(n));
    return n;
}

qint64 LargeBuffer::writeData(const char* data, qint64 len)
{
    if (len < 0) return -1;
    const size_t at = size_t(pos());
    if (size_t(len) > SIZE_MAX - at || !reserve(at + size_t(len))) return -1;
    std::memcpy(m_base + at, data, size_t(len));
    m_size = std::max(m_size, at + size_t(len));
    return len;
}

// Room for `bytes`: the mapping doubles as it grows, moved by the system
// without copying.
bool LargeBuffer::reserve(size_t bytes)
{
    if (bytes <= m_mapped) return true;
    const size_t want = roundUp(std::max(bytes, m_mapped * 2));
    void* p = m_base ? mremap(m_base, m_mapped, want, MREMAP_MAYMOVE)
                     : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    m_base = static_cast<char*>(p);
    m_mapped = want;
    if (m_mapped >= kLargeFrom) madvise(m_base, m_mapped, MADV_HUGEPAGE);
    return true;
}

} // namespace plat
