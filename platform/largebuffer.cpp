#include "largebuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <sys/mman.h>

namespace plat {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// A small record is not worth zeroing 2 MB at a time.
constexpr size_t kLargeFrom = size_t(4) << 20;
// How far ahead of the writer the filler takes pages.
constexpr size_t kFillAhead = size_t(16) << 20;
constexpr size_t kStop = SIZE_MAX;

size_t roundUp(size_t n)
{
    return (n + kLargePage - 1) / kLargePage * kLargePage;
}

} // namespace

LargeBuffer::~LargeBuffer()
{
    stopFilling();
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
    if (m_filler.joinable() && at + size_t(len) >= m_nextReach) {
        m_nextReach = (at + size_t(len)) / kLargePage * kLargePage + kLargePage;
        m_reach.store(at + size_t(len));
        m_reach.notify_one();
    }
    return len;
}

// Room for `bytes`: the mapping doubles as it grows, moved by the system
// without copying.
bool LargeBuffer::reserve(size_t bytes)
{
    if (bytes <= m_mapped) return true;
    const size_t want = roundUp(std::max(bytes, m_mapped * 2));
    // The filler works in the mapping: it ends before the mapping moves.
    stopFilling();
    void* p = m_base ? mremap(m_base, m_mapped, want, MREMAP_MAYMOVE)
                     : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const size_t had = m_mapped;
    m_base = static_cast<char*>(p);
    m_mapped = want;
    if (m_mapped >= kLargeFrom) {
        madvise(m_base, m_mapped, MADV_HUGEPAGE);
        fillAhead(had);
    }
    return true;
}

// Takes the pages from `from` to the mapping's end from the system, staying
// within kFillAhead of the writer. Taking a page leaves what it holds as it
// is, so the filler and the writer may meet on one. Without the thread, or
// on a system that cannot take pages so, the writer takes them itself.
void LargeBuffer::fillAhead(size_t from)
{
#ifdef MADV_POPULATE_WRITE
    m_reach.store(m_size);
    m_nextReach = m_size / kLargePage * kLargePage + kLargePage;
    try {
        m_filler = std::thread([this, base = m_base, from, end = m_mapped] {
            for (size_t at = from; at < end;) {
                const size_t reach = m_reach.load();
                if (reach == kStop) return;
                if (at >= reach + kFillAhead) {
                    m_reach.wait(reach);
                    continue;
                }
                const size_t n = std::min(kLargePage, end - at);
                if (madvise(base + at, n, MADV_POPULATE_WRITE) != 0 && errno != EINTR) return;
                at += n;
            }
        });
    } catch (const std::system_error&) {
        // No thread: the writer takes its pages as it goes.
    }
#else
    (void)from;
#endif
}

void LargeBuffer::stopFilling()
{
    if (!m_filler.joinable()) return;
    m_reach.store(kStop);
    m_reach.notify_all();
    m_filler.join();
}

} // namespace plat
