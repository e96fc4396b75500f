/*
 * Keeps one mutex-guarded start fault for the whole process and trims the heap under glibc.
 */
#include "qelthreads.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::mutex& faultMutex()
{
    static std::mutex m;
    return m;
}

std::function<bool()>& fault()
{
    static std::function<bool()> f;
    return f;
}

} // namespace

bool qelthreads::detail::StartRefused()
{
    std::lock_guard lock(faultMutex());
    // Runs under the lock, so the fault must not call SetStartFault itself.
    return fault() && fault()();
}

void qelthreads::testing::SetStartFault(std::function<bool()> refuse)
{
    std::lock_guard lock(faultMutex());
    fault() = std::move(refuse);
}

void QelReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
