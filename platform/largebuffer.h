#pragma once
// A memory stream for a record of tens of megabytes that is written once and
// read back (the template kept while a report is prepared). Its memory is
// mapped in large pages where the system gives them, so that it is not
// faulted in 4 KB at a time; it goes back to the system with the buffer.
// A write the system has no memory for fails (write returns -1).
// Past the first mappings, the pages ahead of the writer are taken from the
// system on a thread of its own, a little ahead of where it writes: the
// system's first touch of a page, which the writer would otherwise wait for,
// then happens beside it.

#include <QByteArray>
#include <QIODevice>
#include <atomic>
#include <cstddef>
#include <thread>

namespace plat {

class LargeBuffer final : public QIODevice {
public:
    LargeBuffer() = default;
    ~LargeBuffer() override;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // The bytes written, without a copy: valid while the buffer lives and
    // is not written to.
    QByteArray data() const;
    qint64 size() const override { return qint64(m_size); }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool reserve(size_t bytes);
    void fillAhead(size_t from);
    void stopFilling();
    char* m_base = nullptr;
    size_t m_mapped = 0; // bytes mapped
    size_t m_size = 0;   // bytes written
    std::thread m_filler;
    // Where the writer is, told to the filler at each large page; kStop
    // ends it.
    std::atomic<size_t> m_reach{0};
    size_t m_nextReach = 0;
};

} // namespace plat
